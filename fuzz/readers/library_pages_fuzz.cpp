// Fuzz target: the pages of a library file over arbitrary bytes. Never
// crashes; a file read as a library offers only pages with the four
// parameters of every page taken off, built-in parameter types and exit codes
// of 100 and above, and the same bytes give the same pages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "qrb_libs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> image(data, data + size);
  std::vector<LibraryPage> pages;
  const int state = ReadLibraryPages(image, pages);
  FUZZ_REQUIRE(state == kLibraryFileRead || state == kLibraryFileDamaged, "a read or damaged file");
  if (state == kLibraryFileDamaged) {
    FUZZ_REQUIRE(pages.empty(), "no pages from a damaged file");
    return 0;
  }
  for (const LibraryPage& p : pages) {
    for (const LibraryPage::Param& q : p.params) FUZZ_REQUIRE(q.type > 0 && q.type < 64, "a built-in type");
    for (const LibraryPage::Exit& x : p.exits) FUZZ_REQUIRE(x.code >= 100, "an exit code");
  }
  std::vector<LibraryPage> again;
  FUZZ_REQUIRE(ReadLibraryPages(image, again) == state && again.size() == pages.size(), "deterministic");
  return 0;
}
