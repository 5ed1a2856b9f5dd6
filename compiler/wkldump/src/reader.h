// Bounds-checked little-endian reading of a byte image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wkldump.h"

namespace wkldump {

// Reads a byte image either in sequence, where U16 and U32 advance the position, or by absolute
// offset, where U16At and byte leave it alone. A failed sequential read changes neither position
// nor output. The image is held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const std::vector<std::uint8_t>& bytes, Result* result)
      : bytes_(bytes), result_(result) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t byte(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  // The position never passes the end, so the subtraction can't wrap, and a huge n can't overflow
  // as it could in pos_ + n.
  bool Has(std::size_t n) const { return n <= bytes_.size() - pos_; }
  void Skip(std::size_t n) { pos_ = Has(n) ? pos_ + n : bytes_.size(); }

  bool U16(std::uint16_t& v) {
    if (!Has(2)) return false;
    v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (!Has(4)) return false;
    v = static_cast<std::uint32_t>(bytes_[pos_]) | (static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8) |
        (static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16) |
        (static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
  }
  // Bytes past the end read as 0, so callers check the range first where that matters.
  std::uint16_t U16At(std::size_t at) const {
    return static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8));
  }

  void Fail(std::size_t at, std::string message) {
    // Without a result, faults are dropped and decoding goes on the same way.
    if (result_) result_->errors.push_back({at, std::move(message)});
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  Result* result_;
  std::size_t pos_ = 0;
};

}  // namespace wkldump
