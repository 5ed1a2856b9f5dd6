// Fuzz target: the dialog, menu and accelerator template readers. Whatever
// one accepts is written again, must parse again to the same template and
// must write to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <win/templates.h>

#include "fuzz_check.h"

namespace {

template <typename T, typename Parse, typename Write>
void RoundTrip(const uint8_t* data, size_t size, Parse parse, Write write) {
  T first;
  std::string error;
  if (!parse(data, size, first, &error)) {
    FUZZ_REQUIRE(!error.empty(), "a reason for a refused template");
    return;
  }
  std::vector<BYTE> written = write(first);
  T second;
  std::string again;
  FUZZ_REQUIRE(parse(written.data(), written.size(), second, &again), "a written template to parse again");
  FUZZ_REQUIRE(second == first, "the same template after a round trip");
  FUZZ_REQUIRE(write(second) == written, "the same bytes when written twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip<wintpl::DialogTemplate>(data, size, wintpl::ParseDialog, wintpl::WriteDialog);
  RoundTrip<wintpl::MenuTemplate>(data, size, wintpl::ParseMenu, wintpl::WriteMenu);
  RoundTrip<std::vector<wintpl::AccelEntry>>(data, size, wintpl::ParseAccelerators,
                                             wintpl::WriteAccelerators);
  return 0;
}
