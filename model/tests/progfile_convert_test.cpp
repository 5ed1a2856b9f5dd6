// Structure value conversions of older program files: lookups by version
// and the byte images each conversion makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <corvala/bytes.h>
#include <kxmodel/convert.h>
#include <kxmodel/types.h>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(ProgFileConvert, LookupTakesTheFirstConversionNotBelowTheVersion) {
  struct Case {
    int type;
    float version;
    float found;  // 0: none
  } cases[] = {
      {14, 1.4f, 1.5f}, {14, 1.5f, 1.5f}, {14, 2.0f, 2.03f}, {14, 2.5f, 3.0f}, {14, 3.01f, 0},
      {12, 1.0f, 1.5f}, {12, 2.0f, 0},    {47, 2.03f, 2.03f}, {60, 3.0f, 3.04f}, {55, 3.06f, 3.06f},
      {55, 3.07f, 0},   {3, 1.0f, 0},
  };
  for (const Case& c : cases) {
    const StructConversion* conv = FindStructConversion(c.type, c.version);
    if (c.found == 0) {
      EXPECT_EQ(conv, nullptr) << c.type << " " << c.version;
    } else {
      ASSERT_NE(conv, nullptr) << c.type << " " << c.version;
      EXPECT_EQ(conv->Version, c.found) << c.type << " " << c.version;
    }
  }
}

Bytes Convert(int type, float version, const Bytes& old) {
  const StructConversion* c = FindStructConversion(type, version);
  EXPECT_NE(c, nullptr);
  Bytes out(StoredSize(type), 0xEE);
  if (c) ApplyStructConversion(c, old.data(), old.size(), out.data(), out.size());
  return out;
}

TEST(ProgFileConvert, MenuParmsScaleAndMove) {
  Bytes old(20, 0);
  for (int i = 0; i < 6; ++i) old[i] = static_cast<unsigned char>(i + 1);
  le::Put16(old.data() + 6, 30);
  for (int i = 8; i < 20; ++i) old[i] = static_cast<unsigned char>(0x40 + i);
  const Bytes v = Convert(12, 1.5f, old);
  ASSERT_EQ(v.size(), 24u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], i + 1);
  EXPECT_EQ(le::Get32(v.data() + 6), 30000u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[10 + i], 0x48 + i);
  EXPECT_EQ(v[22], 0);  // zeroed before the entries
}

TEST(ProgFileConvert, EntryParmsWidenWithoutSignAndAddTexts) {
  Bytes old(58, 0);
  le::Put16(old.data() + 18, 0xFFFF);  // -1 as two bytes
  std::memcpy(old.data() + 52, "ABCDEF", 6);
  const Bytes v = Convert(14, 1.5f, old);
  EXPECT_EQ(le::Get32(v.data() + 18), 65535u * 1000u);
  EXPECT_EQ(v[52], '*');
  EXPECT_EQ(v[53], 0);
  EXPECT_EQ(v[54], 0);
  // 3.0: the text goes after the 58 copied bytes.
  const Bytes w = Convert(14, 3.0f, Bytes(58, 7));
  EXPECT_EQ(w[57], 7);
  EXPECT_EQ(w[58], '*');
}

TEST(ProgFileConvert, RecordEditMasks) {
  struct Case {
    std::uint32_t term, accept, keep, new_term;
  } cases[] = {
      {0xFFFFF, 0, 0x1FFFF, 0},
      {0x11002, (0x11002u ^ 0x1FFFFu) | 0x10000u, 0, 0x11002},
  };
  for (const Case& c : cases) {
    Bytes old(130, 0);
    le::Put32(old.data() + 56, c.term);
    const Bytes v = Convert(47, 2.0f, old);
    EXPECT_EQ(le::Get32(v.data() + 130), c.accept) << std::hex << c.term;
    EXPECT_EQ(le::Get32(v.data() + 134), c.keep) << std::hex << c.term;
    EXPECT_EQ(le::Get32(v.data() + 56), c.new_term) << std::hex << c.term;
    EXPECT_EQ(le::Get32(v.data() + 140), 30000u);
  }
}

TEST(ProgFileConvert, ReadsAndWritesStayInsideBothValues) {
  // An old value shorter than the fields named: the missing bytes read as
  // zeros. PlayParms entries reach past its 18 bytes: only those inside run.
  const Bytes v = Convert(55, 3.0f, Bytes(10, 9));
  EXPECT_EQ(v[9], 9);
  EXPECT_EQ(v[10], 0);
  EXPECT_EQ(v[323], 0);
  const Bytes play = Convert(42, 2.0f, Bytes(60, 3));
  ASSERT_EQ(play.size(), 18u);
  for (unsigned char b : play) EXPECT_EQ(b, 0);  // the 60-byte copy does not fit: not carried out
}

}  // namespace
