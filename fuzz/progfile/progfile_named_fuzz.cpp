// Fuzz target: the named-field model part. The input is read with every
// prompt answered Continue and what was read is written. That part is read
// into a fresh program and written twice more: from the first such read on
// (when the trees hold no dropped symbols any more) the writes are equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "progfile_fuzz_util.h"

namespace {
// Reads text into a fresh program and writes it; false when the read failed.
bool ReadWrite(std::string_view text, std::string& out, bool must_read) {
  FuzzProgram a;
  StringLineSource src(text);
  const int rc = ReadProgramContents(a.p, &src, &src, 1);
  if (must_read) FUZZ_REQUIRE(rc == 0, "a written part to read back");
  if (rc != 0) return false;
  StringLineSink sink(out);
  FUZZ_REQUIRE(WriteProgramContents(a.p, &sink, &sink, 1) == 0, "a read program to be written");
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLayouts(VersionLayouts{});
  std::string first, second, third;
  if (!ReadWrite(std::string_view(reinterpret_cast<const char*>(data), size), first, false)) return 0;
  ReadWrite(first, second, true);
  ReadWrite(second, third, true);
  FUZZ_REQUIRE(second == third, "writing what was read back to give the same lines");
  return 0;
}
