// Typed items of the buffers: their byte images, signed words, strings and
// short input.
#include <gtest/gtest.h>

#include <kxbuf/buffer.h>

#include <cstdio>
#include <string>

namespace {

TEST(Buffer, ItemsAreLittleEndianAndWordsReadSigned) {
  kxbuf::MemoryBuffer out;
  ASSERT_TRUE(out.write_word(-100));
  ASSERT_TRUE(out.write_long(0x01020304));
  ASSERT_TRUE(out.write_byte(0xFE));
  ASSERT_TRUE(out.write_string("Main"));
  ASSERT_TRUE(out.write_word(-1));
  const std::string image(reinterpret_cast<const char*>(out.data()), out.size());
  // The explicit length 15 keeps the bytes after the embedded zero. -100 is 0xFF9C, stored as 9c
  // ff; "Main" is the length word 04 00 and its four bytes.
  EXPECT_EQ(image, std::string("\x9c\xff\x04\x03\x02\x01\xfe\x04\x00Main\xff\xff", 15));

  kxbuf::MemoryBuffer in(out.data(), out.size());
  std::int16_t w = 0;
  std::int32_t l = 0;
  std::uint8_t b = 0;
  char* s = nullptr;
  ASSERT_TRUE(in.read_word(w));
  EXPECT_EQ(w, -100);
  ASSERT_TRUE(in.read_long(l));
  EXPECT_EQ(l, 0x01020304);
  ASSERT_TRUE(in.read_byte(b));
  EXPECT_EQ(b, 0xFE);
  ASSERT_TRUE(in.read_string(s));
  EXPECT_STREQ(s, "Main");
  delete[] s;
  ASSERT_TRUE(in.read_word(w));
  EXPECT_EQ(w, -1);
  EXPECT_FALSE(in.read_word(w));  // end of input
}

TEST(Buffer, ShortOrNegativeStringsFail) {
  // The length word says 5 but only two bytes follow, so reading the text fails.
  const unsigned char cut[] = {5, 0, 'a', 'b'};
  kxbuf::MemoryBuffer a(cut, sizeof cut);
  // Starts non-null, so the check below proves that read_string stored null itself.
  char* s = reinterpret_cast<char*>(1);
  EXPECT_FALSE(a.read_string(s));
  EXPECT_EQ(s, nullptr);
  const unsigned char negative[] = {0xff, 0xff};
  kxbuf::MemoryBuffer b(negative, sizeof negative);
  EXPECT_FALSE(b.read_string(s));
}

TEST(FileBuffer, OpensReadsWritesAndSeeks) {
  const std::string path = ::testing::TempDir() + "/kxbuf_file.bin";
  {
    kxbuf::FileBuffer f(path.c_str(), "w+b");
    ASSERT_NE(f.stream(), nullptr);
    ASSERT_TRUE(f.write_long(356));
    // A C update stream needs a repositioning call between writing and reading; this one also
    // returns to the item's first byte.
    ASSERT_TRUE(f.seek(0));
    std::int32_t v = 0;
    ASSERT_TRUE(f.read_long(v));
    EXPECT_EQ(v, 356);
  }
  // The first buffer is closed by now, as its scope has ended. A failed open leaves a buffer whose
  // reads return 0.
  kxbuf::FileBuffer missing((path + ".none").c_str(), "rb");
  EXPECT_EQ(missing.stream(), nullptr);
  std::int32_t v = 0;
  EXPECT_FALSE(missing.read_long(v));
  std::remove(path.c_str());
}

}  // namespace
