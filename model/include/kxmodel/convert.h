// Value conversions of built-in structure types stored by older program
// files: each brings the bytes of one type, as written up to a version, into
// the type's current layout. The rows live in the conversion table data.
#pragma once

#include <cstddef>
#include <cstdint>

struct StructConversionEntry {
  int Kind;  // 1 copy, 2 copy and scale, 3 constant, 4 text; 0 ends
  int SourceOffset;
  int SourceLength;
  std::int64_t Value;  // kind 2: multiplier; kind 3: the constant's bytes
  const char* Text;    // kind 4
  int DestOffset;
  int DestLength;
  int Options;  // bit 0: a shorter source at the end of a wider destination
};

struct StructConversion;
using StructConversionCallback = void (*)(const unsigned char* old_value, unsigned char* new_value,
                                          const StructConversion* conversion);

struct StructConversion {
  int DataType;
  float Version;
  const StructConversionEntry* Entries;  // ended by kind 0
  StructConversionCallback Callback;
};

// Registers every conversion of the table once (idempotent).
void RegisterConversionTables();
// The first conversion of the type whose version is not below v, or null.
const StructConversion* FindStructConversion(int type, float v);
// Converts old (old_size bytes) into new_value (new_size bytes, zeroed
// first). Reads past the old value see zeros; writes past the new size are
// not carried out. Returns 1.
int ApplyStructConversion(const StructConversion* c, const unsigned char* old_value, std::size_t old_size,
                          unsigned char* new_value, std::size_t new_size);
