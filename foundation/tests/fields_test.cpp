/*
 * Checks the typed fields that move a value between text and its raw memory form. The number tests
 * feed text in with FromText, then compare the stored bytes and the text written back, with Memory
 * and Bytes adding two guard bytes to reveal writes past the field. Further tests cover escapes in
 * strings, fixed string widths, and the copying, cloning and comparing of fields with their
 * descriptors.
 */
#include <gtest/gtest.h>
#include <kx/fields.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<BYTE> Memory(const AbstrField& f) {
  // The buffer is two bytes longer than the field and prefilled with 0xAA, so a StoreValue that
  // writes too much changes the tail.
  std::vector<BYTE> m(f.GetWidth() + 2, 0xAA);
  f.StoreValue(m.data());
  m.resize(f.GetWidth() + 2);
  return m;
}

std::vector<BYTE> Bytes(std::initializer_list<int> b) {
  std::vector<BYTE> v;
  for (int x : b) v.push_back(static_cast<BYTE>(x));
  v.push_back(0xAA);  // the bytes after the field are not touched
  v.push_back(0xAA);
  return v;
}

// Text in, the value's memory form, the text written back.
TEST(FieldText, NumbersAtTheirLimits) {
  using Make = std::unique_ptr<AbstrField> (*)();
  // Factories and not shared objects, so every case starts with a fresh field and no value left
  // from the row before.
  Make uchar = [] { return std::unique_ptr<AbstrField>(new UCHAR_Field("u")); };
  Make shrt = [] { return std::unique_ptr<AbstrField>(new SHORT_Field("s")); };
  Make lng = [] { return std::unique_ptr<AbstrField>(new LONG_Field("l")); };
  Make bln = [] { return std::unique_ptr<AbstrField>(new BOOL_Field("b")); };
  struct Case {
    Make make;
    const char* in;
    std::vector<BYTE> memory;
    const char* out;
  };
  // The types treat overflow differently. UCHAR keeps the low byte: 300 - 256 = 44. SHORT takes
  // -32768 to 65535 and gives 0 outside that, so 40000 is stored as 0x9c40 and reads as -25536.
  // LONG stops at its nearest limit, and leading zeros do not count towards it. BOOL turns any
  // other nonzero result into 1, but 65536 gives 0. Parsing ends at the first character that does
  // not fit, and no digits mean 0.
  const Case cases[] = {
      {uchar, "0", Bytes({0}), "0"},
      {uchar, "255", Bytes({255}), "255"},
      {uchar, "300", Bytes({44}), "44"},
      {uchar, "-1", Bytes({255}), "255"},
      {uchar, " 7x", Bytes({7}), "7"},
      {uchar, "abc", Bytes({0}), "0"},
      {shrt, "32767", Bytes({0xff, 0x7f}), "32767"},
      {shrt, "-32768", Bytes({0x00, 0x80}), "-32768"},
      {shrt, "-32769", Bytes({0, 0}), "0"},
      {shrt, "65535", Bytes({0xff, 0xff}), "-1"},
      {shrt, "65536", Bytes({0, 0}), "0"},
      {shrt, "70000", Bytes({0, 0}), "0"},
      {shrt, "40000", Bytes({0x40, 0x9c}), "-25536"},
      {shrt, "-40000", Bytes({0, 0}), "0"},
      {shrt, "+12", Bytes({12, 0}), "12"},
      {lng, "2147483647", Bytes({0xff, 0xff, 0xff, 0x7f}), "2147483647"},
      {lng, "-2147483648", Bytes({0, 0, 0, 0x80}), "-2147483648"},
      {lng, "99999999999", Bytes({0xff, 0xff, 0xff, 0x7f}), "2147483647"},
      {lng, "12abc", Bytes({12, 0, 0, 0}), "12"},
      {lng, "", Bytes({0, 0, 0, 0}), "0"},
      {lng, "-", Bytes({0, 0, 0, 0}), "0"},
      {lng, "-x5", Bytes({0, 0, 0, 0}), "0"},
      {lng, "-99999999999999999999", Bytes({0, 0, 0, 0x80}), "-2147483648"},
      {lng, "000000000000000000000012", Bytes({12, 0, 0, 0}), "12"},
      {lng, "999999999999999999", Bytes({0xff, 0xff, 0xff, 0x7f}), "2147483647"},
      {lng, "-7,", Bytes({0xf9, 0xff, 0xff, 0xff}), "-7"},
      {bln, "1", Bytes({1, 0, 0, 0}), "1"},
      {bln, "2", Bytes({1, 0, 0, 0}), "1"},
      {bln, "-1", Bytes({1, 0, 0, 0}), "1"},
      {bln, "65536", Bytes({0, 0, 0, 0}), "0"},
      {bln, "0", Bytes({0, 0, 0, 0}), "0"},
  };
  for (const Case& c : cases) {
    auto f = c.make();
    // Text without any number also returns TRUE; the only trace of it is the value 0.
    EXPECT_TRUE(f->FromText(c.in));
    EXPECT_EQ(Memory(*f), c.memory) << f->GetName() << " from '" << c.in << "'";
    EXPECT_EQ(f->ToText(), c.out) << f->GetName() << " from '" << c.in << "'";
  }
}

TEST(FieldText, FloatsReadBackAsWritten) {
  struct FloatCase {
    float value;
    const char* text;  // null: any form that reads back
  };
  // Six decimals are used where they read back to the same value. For 1e-7 they would give only
  // zeros, so the exponent form takes over.
  const FloatCase floats[] = {
      {0.25f, "0.250000d"}, {1.5f, "1.500000d"}, {0.1f, "0.100000d"}, {-3.0f, "-3.000000d"},
      {1e-7f, "1e-07d"},    {123456.789f, nullptr}, {3.4e38f, nullptr},
      {std::numeric_limits<float>::denorm_min(), nullptr},
  };
  for (const FloatCase& c : floats) {
    FLOAT_Field f("f", &c.value);
    std::string text = f.ToText();
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.back(), 'd');
    FLOAT_Field back("f");
    back.FromText(text.c_str());
    // Compared exactly, without a tolerance, because the text must restore the very same float.
    EXPECT_EQ(back.Get(), c.value) << text;
  }
  struct DoubleCase {
    double value;
    const char* text;
  };
  // One third needs 16 digits to survive the round trip, while 0.1 comes back from six decimals.
  const DoubleCase doubles[] = {
      {0.1, "0.100000d"},
      {-0.0, "-0.000000d"},
      {1.0 / 3, "0.3333333333333333d"},
      {1e300, nullptr},
      {5e-324, nullptr},
      {123456789.123456789, nullptr},
      {std::numeric_limits<double>::infinity(), "infd"},
      {-std::numeric_limits<double>::infinity(), "-infd"},
      {std::numeric_limits<double>::quiet_NaN(), "nand"},
  };
  for (const DoubleCase& c : doubles) {
    DOUBLE_Field f("d", &c.value);
    std::string text = f.ToText();
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    DOUBLE_Field back("d");
    back.FromText(text.c_str());
    // Compares bytes because == would be wrong twice: NaN is not equal to itself, and -0.0 equals
    // 0.0 although the sign bit differs.
    EXPECT_EQ(memcmp(back.GetValue(), f.GetValue(), 8), 0) << text;
  }
  FLOAT_Field f("f");
  f.FromText("2.5d");  // the form old files hold
  EXPECT_EQ(f.Get(), 2.5f);
  // Unreadable text does not keep the earlier 2.5 but sets the value to 0.
  f.FromText("junk");
  EXPECT_EQ(f.Get(), 0.0f);
  // 0.25 is 0x3e800000 as a float, stored with the lowest byte first.
  EXPECT_EQ(Memory(FLOAT_Field("f", &floats[0].value)), Bytes({0, 0, 0x80, 0x3e}));
  DOUBLE_Field d("d");
  d.FromText("1.500000d");
  EXPECT_EQ(Memory(d), Bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f}));
  EXPECT_EQ(d.ToText(), "1.500000d");
}

TEST(FieldText, StringEscapes) {
  struct Case {
    const char* value;
    const char* text;
  };
  // A comma is written as "~,". A tilde is changed only at the end or before a comma, where it
  // could be mistaken for the start of that escape; inside "mid~dle" it stays. Both kinds of line
  // end become one ^Enter^ mark.
  const Case cases[] = {
      {"plain", "plain"},
      {"a,b", "a~,b"},
      {",,", "~,~,"},
      {"line1\r\nline2", "line1^Enter^line2"},
      {"bare\nfeed", "bare^Enter^feed"},
      {"ends~", "ends~~,"},
      {"~", "~~,"},
      {"ends~,", "ends~~,~,"},
      {"mid~dle", "mid~dle"},
      {"", ""},
  };
  for (const Case& c : cases) {
    STRING_Field f("s", 64, c.value);
    EXPECT_EQ(f.ToText(), c.text) << c.value;
  }
  STRING_Field f("s", 64);
  // The mark reads back as \r\n, so a text that had a bare \n does not return exactly as it was.
  f.FromText("one^Enter^two^Enter^");
  EXPECT_STREQ(f.Get(), "one\r\ntwo\r\n");
}

TEST(FieldMemory, StringWidthAndMemoryForms) {
  STRING_Field f("s", 8);
  EXPECT_EQ(f.GetWidth(), 8);
  EXPECT_EQ(f.GetType(), KXFT_STRING);
  f.FromText("abcdefghij");
  EXPECT_STREQ(f.Get(), "abcdefg");  // width - 1 characters
  char mem[10];
  memset(mem, 'Z', sizeof mem);
  // Writes the full width of eight with the closing zero inside it; the two Z after it must
  // survive.
  f.StoreValue(mem);
  EXPECT_EQ(std::string(mem, 10), std::string("abcdefg\0ZZ", 10));
  // Loading stops at the zero, and the store then fills the rest of the width with zeros, so
  // "garbage" does not leak into memory.
  const char src[] = "xy\0garbage";
  f.LoadValue(src);
  memset(mem, 'Z', sizeof mem);
  f.StoreValue(mem);
  EXPECT_EQ(std::string(mem, 10), std::string("xy\0\0\0\0\0\0ZZ", 10));
  STRING_Field full("s", 4, "abc");
  EXPECT_EQ(full.ToText(), "abc");
}

TEST(FieldMemory, DescriptorsCopiesAndEquality) {
  std::string longName(40, 'N');
  LONG_Field l(longName.c_str());
  // Names are cut to 32 characters.
  EXPECT_EQ(std::string(l.GetName()), std::string(32, 'N'));
  struct Case {
    AbstrField* field;
    int type;
    int width;
  };
  UCHAR_Field u("u");
  SHORT_Field s("s");
  BOOL_Field b("b");
  FLOAT_Field fl("f");
  DOUBLE_Field d("d");
  STRING_Field st("t", 12);
  const Case cases[] = {{&u, 1, 1}, {&s, 2, 2}, {&l, 3, 4}, {&b, 3, 4},
                        {&fl, 6, 4}, {&d, 7, 8}, {&st, 4, 12}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.field->GetType(), c.type) << c.field->GetName();
    EXPECT_EQ(c.field->GetWidth(), c.width) << c.field->GetName();
    // The caller owns the clone, hence the unique_ptr.
    std::unique_ptr<AbstrField> clone(c.field->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(*clone == *c.field);
    EXPECT_EQ(clone->ToText(), c.field->ToText());
  }
  int32_t v = 77;
  LONG_Field a("a", &v);
  LONG_Field other("b");
  EXPECT_FALSE(a == other);
  other = a;  // takes descriptor and value
  EXPECT_TRUE(a == other);
  EXPECT_STREQ(other.GetName(), "a");
  SHORT_Field narrow("n");
  EXPECT_FALSE(a == narrow);  // a narrower other field is never equal
  EXPECT_FALSE(narrow == a);
  int16_t same = 77;
  narrow.SetValue(&same);
  // Only the two bytes of narrow are compared, and the low half of the 32-bit 77 matches them. The
  // reverse comparison would need four bytes from a two-byte value, so it is refused.
  EXPECT_TRUE(narrow == a);   // compared over the first field's width
  EXPECT_FALSE(a == narrow);  // never read past the narrower value
  // The cast selects the base class assignment, which takes the descriptor too. The width grows
  // from two to four, so the value buffer must grow before four bytes are copied.
  static_cast<AbstrField&>(narrow) = a;  // the value buffer follows the width
  EXPECT_EQ(narrow.GetWidth(), 4);
  EXPECT_TRUE(narrow == a);
  // Must exist before probe, whose constructor raises the assertion.
  ftest::ScopedExpectAssert expect;
  struct Probe : AbstrField {
    Probe() : AbstrField(tagELEMENT("p", 0, 3)) {}
    const std::string& ToText() override { return text; }
    BOOL FromText(const char*) override { return TRUE; }
    std::string text;
  } probe;
  EXPECT_EQ(expect.Seen().size(), 1u);
  // Clone makes only the known field types, so a descriptor of another kind gives null.
  EXPECT_EQ(probe.Clone(), nullptr);
}

TEST(FieldMemory, Dump) {
  int16_t v = -5;
  SHORT_Field s("count", &v);
  // Dump prints straight to standard output, so the capture has to start before the call.
  testing::internal::CaptureStdout();
  s.Dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "count = -5 ;\n");
}

}  // namespace
