// Fuzz target: the named-field model part. The input is read with every
// prompt answered Continue; what was read is written, read into a fresh
// program and written again, and the two writes must be equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "progfile_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SetLayouts(VersionLayouts{});
  std::string first;
  {
    FuzzProgram a;
    StringLineSource src(text);
    const int rc = ReadProgramContents(a.p, &src, &src, 1);
    if (rc != 0) return 0;
    StringLineSink sink(first);
    FUZZ_REQUIRE(WriteProgramContents(a.p, &sink, &sink, 1) == 0, "a read program to be written");
  }
  std::string second;
  {
    FuzzProgram b;
    StringLineSource src(first);
    FUZZ_REQUIRE(ReadProgramContents(b.p, &src, &src, 1) == 0, "a written part to read back");
    StringLineSink sink(second);
    FUZZ_REQUIRE(WriteProgramContents(b.p, &sink, &sink, 1) == 0, "the read-back program to be written");
  }
  FUZZ_REQUIRE(first == second, "writing what was read back to give the same lines");
  return 0;
}
