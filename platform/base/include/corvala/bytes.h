// Little-endian byte images: the one way fixed-layout records are written to
// and read from bytes. Readers take a span of the stated size and check every
// access against it, so a short or damaged image is refused instead of read
// past its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace le {

inline void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void Put64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint16_t Get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t GetS16(const unsigned char* p) { return static_cast<std::int16_t>(Get16(p)); }
inline std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetS32(const unsigned char* p) { return static_cast<std::int32_t>(Get32(p)); }
inline std::uint64_t Get64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
// A text field of `width` bytes: the text up to its terminator, cut to
// width - 1 characters, zero-padded (so the field is always terminated).
inline void PutText(unsigned char* p, const char* s, std::size_t width) {
  if (width == 0) return;
  std::memset(p, 0, width);
  if (!s) return;
  for (std::size_t i = 0; i + 1 < width && s[i]; ++i) p[i] = static_cast<unsigned char>(s[i]);
}
// Reads a text field of `width` bytes into dst (width bytes), terminated.
inline void GetText(const unsigned char* p, char* dst, std::size_t width) {
  if (width == 0) return;
  std::memcpy(dst, p, width);
  dst[width - 1] = 0;
}

// Reads fields in order from an image of known size. A read past the end
// yields zeros and makes ok() false for good; callers check ok() once after
// the fields they need.
class Reader {
 public:
  explicit Reader(std::span<const unsigned char> image) : image_(image) {}
  Reader(const void* data, std::size_t size)
      : image_(static_cast<const unsigned char*>(data), size) {}

  std::uint8_t U8() { const unsigned char* p = Take(1); return p ? p[0] : 0; }
  std::uint16_t U16() { const unsigned char* p = Take(2); return p ? Get16(p) : 0; }
  std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() { const unsigned char* p = Take(4); return p ? Get32(p) : 0; }
  std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
  std::uint64_t U64() { const unsigned char* p = Take(8); return p ? Get64(p) : 0; }
  // A text field of `width` bytes into dst (width bytes, terminated).
  void Text(char* dst, std::size_t width) {
    const unsigned char* p = Take(width);
    if (p) GetText(p, dst, width);
    else if (width) std::memset(dst, 0, width);
  }
  // `n` raw bytes; null (and ok() false) when they are not all there.
  const unsigned char* Bytes(std::size_t n) { return Take(n); }
  void Skip(std::size_t n) { Take(n); }
  // Moves to an absolute offset inside the image.
  void Seek(std::size_t offset) {
    if (offset > image_.size()) ok_ = false;
    else pos_ = offset;
  }

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return image_.size(); }
  std::size_t left() const { return image_.size() - pos_; }

 private:
  const unsigned char* Take(std::size_t n) {
    if (!ok_ || n > image_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    const unsigned char* p = image_.data() + pos_;
    pos_ += n;
    return p;
  }
  std::span<const unsigned char> image_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Appends fields in order to a growing image.
class Writer {
 public:
  explicit Writer(std::vector<unsigned char>& out) : out_(out) {}
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) { Put16(Grow(2), v); }
  void U32(std::uint32_t v) { Put32(Grow(4), v); }
  void U64(std::uint64_t v) { Put64(Grow(8), v); }
  void Text(const char* s, std::size_t width) { PutText(Grow(width), s, width); }
  void Bytes(const void* p, std::size_t n) {
    if (n) std::memcpy(Grow(n), p, n);
  }
  void Zeros(std::size_t n) { std::memset(Grow(n), 0, n); }
  std::size_t size() const { return out_.size(); }
  // A field written earlier, for patching a length or an offset.
  unsigned char* At(std::size_t offset) { return out_.data() + offset; }

 private:
  unsigned char* Grow(std::size_t n) {
    std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  std::vector<unsigned char>& out_;
};

}  // namespace le
