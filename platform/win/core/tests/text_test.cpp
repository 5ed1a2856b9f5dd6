#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Sorted by hand from the documented order: punctuation before digits,
// digits before letters, case ignored first and lower before upper on a tie,
// the plain letter before its accented forms, hyphen and apostrophe only when
// all else is equal.
const std::vector<std::string> kSorted = {
    "",      "-",     " ",     "!",     "#1",    "(a)",   "_x",    "~",     "\xA7" /* section */,
    "0",     "1",     "\xB9" /* superscript 1 */, "10",   "1a",    "2",     "9z",    "a",
    "A",     "\xE1" /* a acute */, "\xC1", "ab",  "a-b",   "Ab",    "b",     "coop",  "co'op",
    "co-op", "Coop",  "cz",    "e",     "E",     "\xE9",  "\xC9",  "\xEA",  "\xE9" "a",
    "ez",    "z",     "Z",     "\x9E" /* z caron */, "zebra", "Zebra",
};

TEST(Compare, HandSortedListIsTotalOrder) {
  for (size_t i = 0; i < kSorted.size(); ++i) {
    EXPECT_EQ(lstrcmpA(kSorted[i].c_str(), kSorted[i].c_str()), 0) << kSorted[i];
    for (size_t j = i + 1; j < kSorted.size(); ++j) {
      EXPECT_EQ(lstrcmpA(kSorted[i].c_str(), kSorted[j].c_str()), -1)
          << "\"" << kSorted[i] << "\" should sort before \"" << kSorted[j] << "\"";
      EXPECT_EQ(lstrcmpA(kSorted[j].c_str(), kSorted[i].c_str()), 1);
    }
  }
}

TEST(Compare, SortingShuffledListGivesHandOrder) {
  std::vector<std::string> v = kSorted;
  std::mt19937 rng(42);
  std::shuffle(v.begin(), v.end(), rng);
  std::sort(v.begin(), v.end(),
            [](const std::string& a, const std::string& b) { return lstrcmpA(a.c_str(), b.c_str()) < 0; });
  EXPECT_EQ(v, kSorted);
}

TEST(Compare, IgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0},       {"Zebra", "zebra", 0},  {"\xC9t\xE9", "\xE9T\xC9", 0},
      {"a", "B", -1},          {"B", "a", 1},          {"e", "\xC9", -1},
      {"coop", "CO-OP", -1},   {"co-op", "CO-OP", 0},  {"9", "a", -1},
      {"_", "0", -1},          {"", "a", -1},          {"\x8A", "\x9A", 0} /* S caron */,
  };
  for (const Case& c : cases) EXPECT_EQ(lstrcmpiA(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Compare, NullPointersSortFirst) {
  EXPECT_EQ(lstrcmpA(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpA(nullptr, ""), -1);
  EXPECT_EQ(lstrcmpiA("a", nullptr), 1);
}

TEST(Text, CaseConversionCovers1252Letters) {
  char s[] = "abz\xE9\xFF\x9A\xDF\xF7-1";
  CharUpperA(s);
  EXPECT_STREQ(s, "ABZ\xC9\x9F\x8A\xDF\xF7-1");  // sharp s and division sign unchanged
  CharLowerA(s);
  EXPECT_STREQ(s, "abz\xE9\xFF\x9A\xDF\xF7-1");
  // A character passed in the pointer.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(ULONG_PTR{'q'}))), ULONG_PTR{'Q'});
}

TEST(Text, CopyHelpersAreBounded) {
  char buf[4];
  lstrcpynA(buf, "abcdef", sizeof buf);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
}

TEST(Text, OemRoundTrip) {
  char s[] = "Caf\xE9 \xC4";
  char oem[sizeof s];
  ASSERT_TRUE(CharToOemA(s, oem));
  EXPECT_EQ(static_cast<unsigned char>(oem[3]), 0x82);  // e acute in code page 850
  EXPECT_EQ(static_cast<unsigned char>(oem[5]), 0x8E);  // A diaeresis
  char back[sizeof s];
  ASSERT_TRUE(OemToCharA(oem, back));
  EXPECT_STREQ(back, s);
  CharToOemA(s, s);  // in place
  EXPECT_STREQ(s, oem);
}

TEST(Text, CodePageConversion) {
  const char* ansi = "\x80 \xE9";  // euro sign, blank, e acute
  WCHAR wide[8];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 8), 4);
  EXPECT_EQ(wide[0], static_cast<WCHAR>(0x20AC));
  EXPECT_EQ(wide[2], static_cast<WCHAR>(0xE9));
  char utf8[16];
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
  ASSERT_EQ(n, 7);
  EXPECT_STREQ(utf8, "\xE2\x82\xAC \xC3\xA9");
  // Back to 1252; a character 1252 lacks takes the default.
  WCHAR other[] = {0x3A9, L'x', 0};
  char out[4];
  BOOL used = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, other, -1, out, sizeof out, nullptr, &used), 3);
  EXPECT_STREQ(out, "?x");
  EXPECT_TRUE(used);
  // Size query and too small a buffer.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Invalid UTF-8 with the strict flag.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3(", -1, wide, 8), 0);
}

TEST(Text, InterlockedCounters) {
  LONG v = 0;
  EXPECT_EQ(InterlockedIncrement(&v), 1);
  EXPECT_EQ(InterlockedIncrement(&v), 2);
  EXPECT_EQ(InterlockedDecrement(&v), 1);
}

}  // namespace
