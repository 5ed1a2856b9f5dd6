// Little-endian field access for stored images.
#pragma once

#include <cstdint>
#include <cstring>

namespace le {

inline void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint16_t Get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t GetS16(const unsigned char* p) { return static_cast<std::int16_t>(Get16(p)); }
inline std::uint32_t Get32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// A text field of width bytes: copied up to its terminator, zero-padded.
inline void PutText(unsigned char* p, const char* s, int width) {
  std::memset(p, 0, width);
  if (!s) return;
  for (int i = 0; i < width - 1 && s[i]; ++i) p[i] = static_cast<unsigned char>(s[i]);
}
// Reads a text field into dst (width bytes), always terminated.
inline void GetText(const unsigned char* p, char* dst, int width) {
  std::memcpy(dst, p, width);
  dst[width - 1] = 0;
}

}  // namespace le
