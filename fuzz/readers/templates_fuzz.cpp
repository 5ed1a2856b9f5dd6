// Fuzz target: the dialog, menu and accelerator template readers. Whatever
// one accepts is written again, must parse again to the same template and
// must write to the same bytes. Every field of these forms is stored in one
// way only, except the header's flag word, of which only bit 0 is kept: so
// the written bytes equal the accepted input with that word reduced to bit 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <win/templates.h>

#include "fuzz_check.h"

namespace {

// The one form of an accepted dialog or menu: the flag word (bytes 2 and 3)
// keeps only its DIALOGEX/MENUEX bit.
std::vector<BYTE> CanonicalFlags(const uint8_t* data, size_t size) {
  std::vector<BYTE> v(data, data + size);
  if (v.size() >= 4) {
    v[2] &= 1;
    v[3] = 0;
  }
  return v;
}

template <typename T, typename Parse, typename Write>
void RoundTrip(const uint8_t* data, size_t size, Parse parse, Write write, bool hasFlagWord) {
  T first;
  std::string error;
  if (!parse(data, size, first, &error)) {
    FUZZ_REQUIRE(!error.empty(), "a reason for a refused template");
    return;
  }
  std::vector<BYTE> written = write(first);
  std::vector<BYTE> expected = hasFlagWord ? CanonicalFlags(data, size) : std::vector<BYTE>(data, data + size);
  FUZZ_REQUIRE(written == expected, "the accepted bytes written back (only the flag word's unused bits cleared)");
  T second;
  std::string again;
  FUZZ_REQUIRE(parse(written.data(), written.size(), second, &again), "a written template to parse again");
  FUZZ_REQUIRE(second == first, "the same template after a round trip");
  FUZZ_REQUIRE(write(second) == written, "the same bytes when written twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip<wintpl::DialogTemplate>(data, size, wintpl::ParseDialog, wintpl::WriteDialog, true);
  RoundTrip<wintpl::MenuTemplate>(data, size, wintpl::ParseMenu, wintpl::WriteMenu, true);
  RoundTrip<std::vector<wintpl::AccelEntry>>(data, size, wintpl::ParseAccelerators,
                                             wintpl::WriteAccelerators, false);
  return 0;
}
