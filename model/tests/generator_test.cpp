// The generator writes a label's Windows-1252 bytes, whatever their value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <kxedit/pbv.h>

namespace labeltest {
extern const PBV kTable0[];
}

namespace {

std::string Bytes(const char* text) { return text ? std::string(text) : std::string("(null)"); }

TEST(Generator, TextsKeepTheirWindows1252Bytes) {
  const PBV* t = labeltest::kTable0;
  EXPECT_EQ(Bytes(t[0].Name), "Preis in \x80");
  EXPECT_EQ(Bytes(t[1].Name), "\x8Cuvre \xE9t\xE9");
  EXPECT_EQ(Bytes(t[1].GotoStrs), "Fin \x99");
  EXPECT_EQ(Bytes(t[2].Name), "W\xE4hrung");
  EXPECT_EQ(Bytes(t[2].RadioNames), "\x80|\xA3");
  EXPECT_EQ(t[3].Name[0], '\0');  // the end row
  // The row data around the texts as written.
  EXPECT_EQ(t[0].FieldOffset, 24);
  EXPECT_EQ(t[1].FieldOffset, 42);
  EXPECT_EQ(t[2].FieldOffset, 474);
}

}  // namespace
