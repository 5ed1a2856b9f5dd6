/*
 * Turns a described program or library into the bytes of a little-endian file image. Code gathers
 * instruction bytes, CodeOne puts a start address before them, Minimal wraps the result in four
 * segments, and Build writes the layout out in file order. A caller can edit the FileLayout
 * between Minimal and Build. Nothing here checks that the layout is consistent, which lets tests
 * describe faulty files as easily as good ones.
 */
#include "image_builder.h"

#include <cstring>

namespace wkltest {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// An empty name still takes one zero byte, although its length field says 0.
void PutName(std::vector<std::uint8_t>& out, const std::string& name) {
  if (name.empty()) out.push_back(0);
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

Code& Code::U16(std::uint16_t v) {
  Put16(bytes, v);
  return *this;
}

Code& Code::U32(std::uint32_t v) {
  Put32(bytes, v);
  return *this;
}

// Copies the bit pattern and writes the low half first, so 2.5 (0x4004000000000000) ends in the
// bytes 04 40.
Code& Code::F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Put32(bytes, static_cast<std::uint32_t>(bits));
  Put32(bytes, static_cast<std::uint32_t>(bits >> 32));
  return *this;
}

std::vector<std::uint8_t> CodeOne(std::uint16_t startSeg, std::uint16_t startOff, const Code& body) {
  std::vector<std::uint8_t> out;
  Put16(out, startSeg);
  Put16(out, startOff);
  out.insert(out.end(), body.bytes.begin(), body.bytes.end());
  return out;
}

FileLayout Minimal(const Code& body, char magic) {
  FileLayout layout;
  layout.magic = magic;
  layout.segs.push_back({0, {}, "", std::nullopt});
  // A segment's number is its position in segs, so the order of these calls matters. A program
  // starts at 1:4, just past the 4-byte start address; a library has zeros there.
  layout.segs.push_back({1, magic == 'R' ? CodeOne(1, 4, body) : CodeOne(0, 0, body), "", std::nullopt});
  std::vector<std::uint8_t> system(468, 0);
  system[40] = 1;  // HandleErr
  layout.segs.push_back({2, system, "", std::nullopt});
  layout.segs.push_back({3, std::vector<std::uint8_t>(4, 0), "", std::nullopt});
  return layout;
}

std::vector<std::uint8_t> Build(const FileLayout& layout) {
  // The entries are built apart because their total length is written ahead of them.
  std::vector<std::uint8_t> entries;
  for (const ExportLayout& e : layout.exports) {
    Put16(entries, static_cast<std::uint16_t>(e.name.size()));
    Put16(entries, static_cast<std::uint16_t>(e.params.size()));
    Put16(entries, static_cast<std::uint16_t>(e.values.size()));
    Put16(entries, e.returnType);
    Put16(entries, e.seg);
    Put16(entries, e.off);
    PutName(entries, e.name);
    for (const auto& p : e.params) {
      Put16(entries, static_cast<std::uint16_t>(p.name.size()));
      Put16(entries, p.type);
      Put16(entries, p.size);
      PutName(entries, p.name);
    }
    for (const auto& v : e.values) {
      Put16(entries, static_cast<std::uint16_t>(v.name.size()));
      Put16(entries, static_cast<std::uint16_t>(v.value));
      PutName(entries, v.name);
    }
  }
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(layout.magic));
  out.push_back('#');
  Put32(out, layout.version);
  Put32(out, layout.timestamp);
  Put16(out, static_cast<std::uint16_t>(layout.exports.size()));
  Put32(out, layout.exportBytes.value_or(static_cast<std::uint32_t>(entries.size())));
  out.insert(out.end(), entries.begin(), entries.end());
  Put16(out, static_cast<std::uint16_t>(layout.segs.size()));
  for (const SegLayout& s : layout.segs) {
    Put16(out, s.size.value_or(static_cast<std::uint16_t>(s.image.size())));
    // The length counts the terminator: "G:" gives 3, no name gives 0.
    Put16(out, static_cast<std::uint16_t>(s.name.empty() ? 0 : s.name.size() + 1));
    Put16(out, s.kind);
    if (!s.name.empty()) {
      out.insert(out.end(), s.name.begin(), s.name.end());
      out.push_back(0);
    }
  }
  // The first pass writes the other segments, the second the code (kind 1), so Minimal's images
  // come out as 2, 3, 1. Reserved and empty segments get no image, though they keep their
  // descriptors.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < layout.segs.size(); ++i) {
      const SegLayout& s = layout.segs[i];
      bool code = s.kind == 1;
      if (code != (pass == 1) || s.kind == 0 || s.image.empty()) continue;
      Put16(out, static_cast<std::uint16_t>(i));
      out.insert(out.end(), s.image.begin(), s.image.end());
    }
  }
  out.insert(out.end(), layout.trailer.begin(), layout.trailer.end());
  return out;
}

}  // namespace wkltest
