/*
 * Builds the typed items from the raw write and read calls that each concrete buffer supplies, so
 * byte order and string layout are the same for files and memory. The item calls return non-zero
 * on success and 0 on failure. Reads advance a position, so items must be read in the order they
 * were written unless seek moves it.
 */
#include <kxbuf/buffer.h>

#include <cstring>
#include <new>

#include <corvala/bytes.h>
#include <corvala/paths.h>

namespace kxbuf {

Buffer::~Buffer() = default;

int Buffer::read_byte(std::uint8_t& v) { return read(&v, 1); }

int Buffer::read_word(std::int16_t& v) {
  unsigned char b[2];
  if (!read(b, 2)) return 0;
  v = le::GetS16(b);
  return 1;
}

int Buffer::read_long(std::int32_t& v) {
  unsigned char b[4];
  if (!read(b, 4)) return 0;
  v = le::GetS32(b);
  return 1;
}

int Buffer::read_string(char*& out) {
  // Null is stored first, so each failure path leaves out null. The length is a signed 16-bit
  // value, so refusing negatives already caps it at 32767. A zero length skips the read and yields
  // an allocated empty string.
  out = nullptr;
  std::int16_t len = 0;
  if (!read_word(len) || len < 0) return 0;
  char* text = new (std::nothrow) char[static_cast<std::size_t>(len) + 1];
  if (!text) return 0;
  if (len && !read(text, static_cast<std::size_t>(len))) {
    delete[] text;
    return 0;
  }
  text[len] = '\0';
  out = text;
  return 1;
}

int Buffer::write_byte(std::uint8_t v) { return write(&v, 1); }

int Buffer::write_word(std::int16_t v) {
  unsigned char b[2];
  le::Put16(b, static_cast<std::uint16_t>(v));
  return write(b, 2);
}

int Buffer::write_long(std::int32_t v) {
  unsigned char b[4];
  le::Put32(b, static_cast<std::uint32_t>(v));
  return write(b, 4);
}

int Buffer::write_string(const char* text) {
  const std::size_t len = text ? std::strlen(text) : 0;
  // Checked before the narrowing cast: 32768 would wrap to -32768, which read_string refuses.
  if (len > static_cast<std::size_t>(kMaxString)) return 0;
  return write_word(static_cast<std::int16_t>(len)) && (len == 0 || write(text, len));
}

FileBuffer::FileBuffer(const char* path, const char* mode) {
  if (!path || !*path || !mode) return;
  const std::string local = winpath::ToLocal(path);
  file_ = std::fopen(local.c_str(), mode);
}

FileBuffer::~FileBuffer() {
  if (file_) std::fclose(file_);
}

int FileBuffer::write(const void* data, std::size_t n) {
  return file_ && std::fwrite(data, 1, n, file_) == n ? 1 : 0;
}

int FileBuffer::read(void* data, std::size_t n) {
  return file_ && std::fread(data, 1, n, file_) == n ? 1 : 0;
}

int FileBuffer::seek(long offset) { return file_ && std::fseek(file_, offset, SEEK_SET) == 0 ? 1 : 0; }

MemoryBuffer::MemoryBuffer(const void* data, std::size_t size)
    : bytes_(static_cast<const unsigned char*>(data), size) {}

int MemoryBuffer::write(const void* data, std::size_t n) {
  bytes_.append(static_cast<const unsigned char*>(data), n);
  return 1;
}

int MemoryBuffer::read(void* data, std::size_t n) {
  // at_ never exceeds the size, so the subtraction cannot wrap; a refused read leaves at_ unmoved.
  if (n > bytes_.size() - at_) return 0;
  std::memcpy(data, bytes_.data() + at_, n);
  at_ += n;
  return 1;
}

int MemoryBuffer::seek(long offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) > bytes_.size()) return 0;
  at_ = static_cast<std::size_t>(offset);
  return 1;
}

}  // namespace kxbuf
