// Fuzz target: the resource compiler over arbitrary script text, with a
// file reader that refuses every file. A script is either refused with a
// located error or compiles to resources that the window code can read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <win/templates.h>

#include "compiler.h"
#include "fuzz_check.h"

namespace {

enum : uint16_t { kMenu = 4, kDialog = 5, kStrings = 6, kAccelerators = 9 };

// A string block is sixteen length-prefixed texts filling the data exactly.
bool StringBlockReads(const std::vector<uint8_t>& d) {
  size_t p = 0;
  for (int i = 0; i < 16; ++i) {
    if (p + 2 > d.size()) return false;
    size_t n = d[p] | (d[p + 1] << 8);
    p += 2 + n;
    if (p > d.size()) return false;
  }
  return p == d.size();
}

void CheckResource(const rc::Resource& r) {
  if (!r.typeName.empty()) return;
  std::string why;
  switch (r.typeId) {
    case kDialog: {
      wintpl::DialogTemplate t;
      FUZZ_REQUIRE(wintpl::ParseDialog(r.data.data(), r.data.size(), t, &why), "a compiled dialog to parse");
      FUZZ_REQUIRE(wintpl::WriteDialog(t) == r.data, "a compiled dialog in its written form");
      break;
    }
    case kMenu: {
      wintpl::MenuTemplate t;
      FUZZ_REQUIRE(wintpl::ParseMenu(r.data.data(), r.data.size(), t, &why), "a compiled menu to parse");
      FUZZ_REQUIRE(wintpl::WriteMenu(t) == r.data, "a compiled menu in its written form");
      break;
    }
    case kAccelerators: {
      std::vector<wintpl::AccelEntry> t;
      FUZZ_REQUIRE(wintpl::ParseAccelerators(r.data.data(), r.data.size(), t, &why),
                   "a compiled accelerator table to parse");
      FUZZ_REQUIRE(wintpl::WriteAccelerators(t) == r.data, "a compiled accelerator table in its written form");
      break;
    }
    case kStrings:
      FUZZ_REQUIRE(StringBlockReads(r.data), "a string block of sixteen texts");
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  rc::Options options;
  options.includeDirs = {"/inc"};
  options.readFile = [](const std::string&, std::string&, std::string&) { return false; };
  rc::Result r = rc::CompileText(text, "fuzz.rc", "/src", options);
  if (!r.ok) {
    FUZZ_REQUIRE(!r.error.empty(), "a refused script to say why");
    return 0;
  }
  FUZZ_REQUIRE(r.inputs.empty(), "no input file read when every read is refused");
  for (const rc::Resource& res : r.resources) CheckResource(res);
  std::string source = rc::GenerateSource(r.resources, "fuzz.rc", "fuzz");
  FUZZ_REQUIRE(!source.empty(), "generated source for compiled resources");
  return 0;
}
