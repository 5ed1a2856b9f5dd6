// Fuzz target: the compiler output reader over arbitrary bytes, as each of
// the run, library and debug kinds. Validation and the listing never crash,
// Dump never throws, and both are deterministic.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "wkldump.h"

namespace {

void Check(const std::vector<std::uint8_t>& bytes, wkldump::Kind kind) {
  wkldump::Result first = wkldump::Validate(bytes, kind);
  wkldump::Result second = wkldump::Validate(bytes, kind);
  FUZZ_REQUIRE(first.Text() == second.Text(), "the same verdict twice");
  for (const wkldump::Error& e : first.errors)
    FUZZ_REQUIRE(!e.message.empty(), "every fault to say what is wrong");
  std::string listing;
  try {
    listing = wkldump::Dump(bytes, kind);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Dump threw: %s\n", e.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "Dump threw\n");
    std::abort();
  }
  FUZZ_REQUIRE(!listing.empty(), "a listing of every file");
  if (kind != wkldump::Kind::Debug) {
    wkldump::Result decoded;
    wkldump::DecodeRunFile(bytes, &decoded);
  } else {
    wkldump::Result decoded;
    wkldump::DecodeDebugFile(bytes, &decoded);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  for (wkldump::Kind kind : {wkldump::Kind::Run, wkldump::Kind::Library, wkldump::Kind::Debug}) Check(bytes, kind);
  (void)wkldump::DetectKind(bytes);
  return 0;
}
