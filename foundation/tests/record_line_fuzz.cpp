// libFuzzer target: a record line parsed into text and number fields, written
// again and parsed again must give the same values and the same line.
#include <kx/records.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../../fuzz/readers/fuzz_check.h"

namespace {

struct Probe : AbstrRecord {
  Probe() {
    Add(new STRING_Field("t", 40));
    Add(new SHORT_Field("s"));
    Add(new LONG_Field("l"));
    Add(new UCHAR_Field("u"));
    Add(new BOOL_Field("b"));
    Add(new FLOAT_Field("f"));
    Add(new DOUBLE_Field("d"));
    Add(new STRING_Field("t2", 8));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  // The stream never hands a line feed to the parser.
  if (line.find('\n') != std::string::npos) return 0;
  Probe first;
  if (first.ParseLine(line, "[", ",", "]") != 1) return 0;
  std::string written = first.MakeLine("[", ",", "]");
  Probe second;
  FUZZ_REQUIRE(second.ParseLine(written, "[", ",", "]") == 1, "a written line to parse again");
  FUZZ_REQUIRE(second == first, "the same values after a round trip");
  FUZZ_REQUIRE(second.MakeLine("[", ",", "]") == written, "the same line when written twice");
  return 0;
}
