// Builds small run and library file images for the tests, field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wkltest {

// Instruction bytes written one field at a time.
struct Code {
  std::vector<std::uint8_t> bytes;
  Code& Op(std::uint16_t number) { return U16(number); }
  Code& U16(std::uint16_t v);
  Code& U32(std::uint32_t v);
  Code& Addr(std::uint16_t seg, std::uint16_t off) { return U16(seg).U16(off); }
  Code& F64(double v);
  std::uint16_t Here() const { return static_cast<std::uint16_t>(bytes.size()); }
};

struct SegLayout {
  std::uint16_t kind = 2;
  std::vector<std::uint8_t> image;    // contents; its length is the size
  std::string name;                   // written with its terminator when set
  std::optional<std::uint16_t> size;  // listed size when it should differ
};

struct ExportLayout {
  std::string name;
  std::uint16_t returnType = 0;
  std::uint16_t seg = 1, off = 4;
  struct Param { std::string name; std::uint16_t type, size; };
  struct Value { std::string name; std::int16_t value; };
  std::vector<Param> params;
  std::vector<Value> values;
};

struct FileLayout {
  char magic = 'R';
  std::uint32_t version = 256;
  std::uint32_t timestamp = 0x12345678;
  std::vector<ExportLayout> exports;
  std::optional<std::uint32_t> exportBytes;  // as computed unless set
  std::vector<SegLayout> segs;
  std::vector<std::uint8_t> trailer;         // bytes after the images
};

// Segment 0 reserved, 1 code (start address, then `body`), 2 the 468-byte
// system segment, 3 an empty voice segment.
FileLayout Minimal(const Code& body, char magic = 'R');

// Code segment 1 contents: the start address followed by the body.
std::vector<std::uint8_t> CodeOne(std::uint16_t startSeg, std::uint16_t startOff, const Code& body);

std::vector<std::uint8_t> Build(const FileLayout& layout);

}  // namespace wkltest
