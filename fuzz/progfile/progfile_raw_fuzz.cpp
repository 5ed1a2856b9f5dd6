// Fuzz target: the raw model part of older files. Whatever the bytes, the
// read ends with a code and every value it made is freed; a program it read
// is then written in the named-field form and read back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "progfile_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLayouts(VersionLayouts{});
  std::string written;
  {
    FuzzProgram a;
    SpanByteSource src(std::span<const unsigned char>(data, size));
    const int rc = ReadRawProgramContents(a.p, &src);
    FUZZ_REQUIRE(rc == 0 || rc == kProgReadFailure || rc == kProgOutOfMemory || rc == kProgNewerFile,
                 "a raw read to end with one of its codes");
    if (rc != 0) return 0;
    StringLineSink sink(written);
    FUZZ_REQUIRE(WriteProgramContents(a.p, &sink, &sink, 1) == 0, "a read program to be written");
  }
  FuzzProgram b;
  StringLineSource src(written);
  FUZZ_REQUIRE(ReadProgramContents(b.p, &src, &src, 1) == 0, "the written part to read back");
  return 0;
}
