// The one bounded copy of a text into a fixed-size field: at most size - 1
// bytes of the text (and no more than src_max, for a source field that may
// lack its end), the end mark, and zeros to the end of the field, so a field
// written as bytes never carries what was there before.
#pragma once

#include <cstddef>
#include <cstring>

namespace ctext {

inline void CopyBounded(char* dst, std::size_t size, const char* src, std::size_t src_max = static_cast<std::size_t>(-1)) {
  if (!dst || !size) return;
  const std::size_t limit = size - 1 < src_max ? size - 1 : src_max;
  const std::size_t n = src ? strnlen(src, limit) : 0;
  if (n) std::memcpy(dst, src, n);
  std::memset(dst + n, 0, size - n);
}

template <std::size_t N>
inline void CopyBounded(char (&dst)[N], const char* src) {
  CopyBounded(dst, N, src);
}

// A field from a field of the same record kind, bounded by both.
template <std::size_t N, std::size_t M>
inline void CopyBoundedField(char (&dst)[N], const char (&src)[M]) {
  CopyBounded(dst, N, src, M - 1);
}

}  // namespace ctext
