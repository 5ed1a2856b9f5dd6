// Fuzz target: the raw model part of older files. Whatever the bytes, the
// read ends with a code and every value it made is freed. A program it read
// must survive the path Open takes with it: written in the named-field form
// at once, that text reads back with 0, and writing what was read back,
// reading and writing once more give the same text each time (the first
// named save may drop what the named form does not keep).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "progfile_fuzz_util.h"

namespace {

// Reads the named-field text into a fresh program and writes it to out; the
// read's code.
int ReadNamedAndWrite(const std::string& text, std::string& out) {
  FuzzProgram p;
  StringLineSource src(text);
  const int rc = ReadProgramContents(p.p, &src, &src, 1);
  if (rc != 0) {
    std::fprintf(stderr, "code %d reading back:\n%s\n", rc, text.c_str());
    return rc;
  }
  StringLineSink sink(out);
  FUZZ_REQUIRE(WriteProgramContents(p.p, &sink, &sink, 1) == 0, "a read-back program to be written");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLayouts(VersionLayouts{});
  std::string first;
  {
    FuzzProgram a;
    SpanByteSource src(std::span<const unsigned char>(data, size));
    const int rc = ReadRawProgramContents(a.p, &src);
    FUZZ_REQUIRE(rc == 0 || rc == kProgReadFailure || rc == kProgOutOfMemory || rc == kProgNewerFile,
                 "a raw read to end with one of its codes");
    if (rc != 0) return 0;
    // 1. The named-field writer writes what the raw reader accepted.
    StringLineSink sink(first);
    FUZZ_REQUIRE(WriteProgramContents(a.p, &sink, &sink, 1) == 0, "a read program to be written");
  }
  // 2. The named-field reader reads that text back with 0.
  std::string second, third;
  FUZZ_REQUIRE(ReadNamedAndWrite(first, second) == 0, "the written part to read back");
  // 3. From there on every read and write gives the same text.
  FUZZ_REQUIRE(ReadNamedAndWrite(second, third) == 0, "the second written part to read back");
  if (second != third) std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", second.c_str(), third.c_str());
  FUZZ_REQUIRE(second == third, "writing what was read back to give the same text");
  return 0;
}
