// Fuzz target: the resource compiler over arbitrary script text and a small
// file area. The input is the script, then the files, each after a NUL byte;
// file k (from 1) is found as "k" and "k.h" beside the script, and two more
// names stand for what the file system refuses ("pipe", not a regular file,
// and "big", over the size limit). A script is either refused with a located
// error or compiles to resources that the window code can read back, having
// read only files of the area, and every bitmap's pixels lie inside it as
// its header gives them.
#include <cstddef>
#include <cstdint>
#include <map>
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

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return at + 4 <= d.size() ? uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                                  uint32_t(d[at + 3]) << 24
                            : 0;
}

// A model of a bitmap file that may be taken: "BM", a header inside the
// file, the pixels' start after it and inside the file, and for
// uncompressed pixels every row (padded to 4 bytes) inside the file.
bool BitmapFits(const std::vector<uint8_t>& d) {
  if (d.size() < 18 || d[0] != 'B' || d[1] != 'M') return false;
  uint64_t off = Le32(d, 10), info = Le32(d, 14);
  if (info < 12 || 14 + info > d.size() || off < 14 + info || off > d.size()) return false;
  if (info == 12) {
    uint64_t w = d[18] | d[19] << 8, h = d[20] | d[21] << 8, bits = d[24] | d[25] << 8;
    return (w * bits + 31) / 32 * 4 * h <= d.size() - off;
  }
  int32_t w = static_cast<int32_t>(Le32(d, 18)), h = static_cast<int32_t>(Le32(d, 22));
  uint64_t bits = d[28] | d[29] << 8, comp = Le32(d, 30), image = Le32(d, 34);
  if (w < 0) return false;
  uint64_t rows = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
  if (comp != 0 && comp != 3) return image <= d.size() - off;
  unsigned __int128 need = (unsigned __int128)((uint64_t(w) * bits + 31) / 32 * 4) * rows;
  return need <= d.size() - off;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (size_t p = 0;;) {
    size_t nul = input.find('\0', p);
    parts.push_back(input.substr(p, nul == std::string::npos ? std::string::npos : nul - p));
    if (nul == std::string::npos) break;
    p = nul + 1;
  }
  std::map<std::string, std::string> area;
  for (size_t k = 1; k < parts.size(); ++k) {
    area["/src/" + std::to_string(k)] = parts[k];
    area["/src/" + std::to_string(k) + ".h"] = parts[k];
  }
  rc::Options options;
  options.includeDirs = {"/inc"};
  options.readFile = [&area](const std::string& path, std::string& out, std::string& why) {
    if (path == "/src/pipe" || path == "/inc/pipe") {
      why = "not a regular file";
      return false;
    }
    if (path == "/src/big" || path == "/inc/big") {
      why = "larger than the limit of 64 MB a script may read";
      return false;
    }
    auto it = area.find(path);
    if (it == area.end()) return false;
    out = it->second;
    return true;
  };
  rc::Result r = rc::CompileText(parts[0], "fuzz.rc", "/src", options);
  if (!r.ok) {
    FUZZ_REQUIRE(!r.error.empty(), "a refused script to say why");
    FUZZ_REQUIRE(r.error.find("): error: ") != std::string::npos || r.error.find(": error: ") != std::string::npos,
                 "a refusal in the form \"file(line): error: text\"");
    return 0;
  }
  for (const std::string& in : r.inputs) FUZZ_REQUIRE(area.count(in) == 1, "only files of the area read");
  for (const rc::Resource& res : r.resources) {
    CheckResource(res);
    if (res.typeName.empty() && res.typeId == 2) FUZZ_REQUIRE(BitmapFits(res.data), "a bitmap that holds its pixels");
  }
  std::string source = rc::GenerateSource(r.resources, "fuzz.rc", "fuzz");
  FUZZ_REQUIRE(!source.empty(), "generated source for compiled resources");
  return 0;
}
