// Typed items over a byte stream: the binary program file of older designer
// versions is read through them. Items are little-endian: byte 8 bits, word
// 16 (read signed), long 32; a string is a word with its length followed by
// that many bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kxbuf {

class Buffer {
 public:
  // The longest string read_string accepts; a longer length is a failure.
  static constexpr int kMaxString = 32767;

  virtual ~Buffer();
  // Raw bytes; non-zero on success.
  virtual int write(const void* data, std::size_t n) = 0;
  virtual int read(void* data, std::size_t n) = 0;
  virtual int seek(long offset) = 0;

  int read_byte(std::uint8_t& v);
  int read_word(std::int16_t& v);
  int read_long(std::int32_t& v);
  // Allocates the text (new[], terminated) and stores it through out; the
  // caller owns it. Null is stored on failure.
  int read_string(char*& out);
  int write_byte(std::uint8_t v);
  int write_word(std::int16_t v);
  int write_long(std::int32_t v);
  int write_string(const char* text);
};

// A buffer on a file, opened with a C stream mode ("rb", "w+b"). The open C
// stream is the second member: null when the open failed.
class FileBuffer : public Buffer {
 public:
  FileBuffer(const char* path, const char* mode);
  ~FileBuffer() override;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  int write(const void* data, std::size_t n) override;
  int read(void* data, std::size_t n) override;
  int seek(long offset) override;

  FILE* stream() const { return file_; }

 private:
  [[maybe_unused]] int reserved_ = 0;
  FILE* file_ = nullptr;
};

// A buffer over bytes in memory (reading), or growing bytes (writing).
class MemoryBuffer : public Buffer {
 public:
  MemoryBuffer() = default;
  MemoryBuffer(const void* data, std::size_t size);
  int write(const void* data, std::size_t n) override;
  int read(void* data, std::size_t n) override;
  int seek(long offset) override;
  const unsigned char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::basic_string<unsigned char> bytes_;
  std::size_t at_ = 0;
};

}  // namespace kxbuf
