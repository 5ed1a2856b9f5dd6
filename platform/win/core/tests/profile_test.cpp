#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <windows.h>

#include "fixture.h"

namespace {

class Profile : public CleanHome {
 protected:
  void Write(const char* name, const std::string& text) {
    std::filesystem::create_directories(ConfigDir());
    std::ofstream(ConfigDir() / name, std::ios::binary) << text;
  }
  std::string Read(const char* name) {
    std::ifstream in(ConfigDir() / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // A list of zero-terminated texts as one string with '|' for each zero.
  static std::string List(const char* buf, DWORD n) {
    std::string s(buf, n);
    for (char& c : s)
      if (c == 0) c = '|';
    return s;
  }
};

TEST_F(Profile, ValuesDefaultsAndQuotes) {
  Write("QUERBALT.INI",
        "; settings\r\n[Main]\r\nDiag Level = 2\r\nTitle=\"  Quoted  \"\r\nSingle='x'\r\nHalf=\"open\r\n"
        "Empty=\r\n\r\n[Edit]\nTab=4\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } cases[] = {
      {"Main", "Diag Level", "9", "2"},  {"MAIN", "diag level", "9", "2"}, {"Main", "Title", "", "  Quoted  "},
      {"Main", "Single", "", "x"},       {"Main", "Half", "", "\"open"},   {"Main", "Empty", "d", ""},
      {"Main", "Missing", "def  ", "def"}, {"Main", "Missing", nullptr, ""}, {"Nowhere", "Tab", "z", "z"},
      {"Edit", "Tab", "", "4"},  // LF-only lines read the same
  };
  for (const Case& c : cases) {
    char buf[64];
    memset(buf, '#', sizeof buf);
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buf, sizeof buf, "querbalt.ini");
    EXPECT_STREQ(buf, c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(n, strlen(c.expected));
  }
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Diag Level", 7, "QUERBALT.INI"), 2u);
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Missing", 7, "QUERBALT.INI"), 7u);
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Title", 7, "QUERBALT.INI"), 0u);
}

// Numbers read the same in a locale with a decimal comma and grouping;
// the value wraps modulo 2^32 as it is read digit by digit.
TEST_F(Profile, NumbersUnderADecimalCommaLocale) {
  ScopedCommaLocale comma;
  Write("n.ini",
        "[N]\r\nbig=1234567\r\nneg=-12\r\nhex=0x1fF\r\nwrap=4294967297\r\nlong=123456789012345678901\r\n"
        "hexwrap=0x123456789\r\nreal=2,5\r\ndot=3.75\r\nnone=0x\r\n");
  struct Case {
    const char* key;
    UINT value;
  } cases[] = {{"big", 1234567u}, {"neg", static_cast<UINT>(-12)}, {"hex", 0x1FFu}, {"wrap", 1u},
               {"long", 792095797u},  // 123456789012345678901 mod 2^32
               {"hexwrap", 0x23456789u}, {"real", 2u}, {"dot", 3u}, {"none", 0u}};
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 99, "n.ini"), c.value) << c.key;
  ASSERT_TRUE(WritePrivateProfileStringA("N", "dot", "4.25", "n.ini"));
  char buf[32];
  GetPrivateProfileStringA("N", "dot", "", buf, sizeof buf, "n.ini");
  EXPECT_STREQ(buf, "4.25");
}

TEST_F(Profile, TruncationAndReturnedLength) {
  Write("t.ini", "[S]\r\nk=abcdefgh\r\nsecond=1\r\nthird=2\r\n");
  char buf[5];
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, sizeof buf, "t.ini"), 4u);
  EXPECT_STREQ(buf, "abcd");
  // Key list: each zero-terminated, one more zero at the end.
  char list[64];
  DWORD n = GetPrivateProfileStringA("S", nullptr, "", list, sizeof list, "t.ini");
  EXPECT_EQ(List(list, n + 1), "k|second|third||");
  // A list that does not fit ends with two zeros and gives size - 2.
  char cut[8];
  n = GetPrivateProfileStringA("S", nullptr, "", cut, sizeof cut, "t.ini");
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(List(cut, 8), "k|seco||");
  // Section list and section body.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, "t.ini");
  EXPECT_EQ(List(list, n + 1), "S||");
  n = GetPrivateProfileSectionA("s", list, sizeof list, "t.ini");
  EXPECT_EQ(List(list, n + 1), "k=abcdefgh|second=1|third=2||");
  // A missing section gives an empty list.
  n = GetPrivateProfileStringA("None", nullptr, "", list, sizeof list, "t.ini");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(list[0], 0);
}

TEST_F(Profile, WritingReplacesAddsAndDeletes) {
  Write("w.ini", "; keep me\r\n[Main]\r\nAutoSave=1\r\n\r\n[Other]\r\nx=1\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("main", "autosave", "5", "w.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Main", "Interval", "10", "w.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("New", "k", "v", "w.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Other", "x", nullptr, "w.ini"));
  EXPECT_EQ(Read("w.ini"),
            "; keep me\r\n[Main]\r\nAutoSave=5\r\nInterval=10\r\n\r\n[Other]\r\n[New]\r\nk=v\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, "w.ini"));
  EXPECT_EQ(Read("w.ini"), "; keep me\r\n[Main]\r\nAutoSave=5\r\nInterval=10\r\n\r\n[New]\r\nk=v\r\n");
  // A name with a folder is a Windows path.
  std::filesystem::create_directories(DataDir() / "drives" / "c" / "Cfg");
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "C:\\cfg\\Other.ini"));
  EXPECT_TRUE(std::filesystem::exists(DataDir() / "drives" / "c" / "Cfg" / "Other.ini"));
  // A new file is created in the settings folder.
  EXPECT_TRUE(WriteProfileStringA("windows", "device", "PDF"));
  char buf[16];
  GetProfileStringA("windows", "device", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "PDF");
}

TEST_F(Profile, AValueWrittenAsItStandsLeavesTheFileAlone) {
  Write("s.ini", "[Main]\r\nAutoSave = 5\r\nTitle=\"x\"\r\n");
  const auto before = std::filesystem::last_write_time(ConfigDir() / "s.ini");
  const auto inode = [&] {
    struct stat st {};
    return ::stat((ConfigDir() / "s.ini").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto ino = inode();
  EXPECT_TRUE(WritePrivateProfileStringA("main", "autosave", "5", "s.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Main", "Title", "\"x\"", "s.ini"));
  // The file was neither replaced nor touched.
  EXPECT_EQ(inode(), ino);
  EXPECT_EQ(std::filesystem::last_write_time(ConfigDir() / "s.ini"), before);
  EXPECT_EQ(Read("s.ini"), "[Main]\r\nAutoSave = 5\r\nTitle=\"x\"\r\n");
  // Another value, or the same text without its quotes, is written.
  EXPECT_TRUE(WritePrivateProfileStringA("Main", "Title", "x", "s.ini"));
  EXPECT_EQ(Read("s.ini"), "[Main]\r\nAutoSave = 5\r\nTitle=x\r\n");
}

// Files read before are not read again while they are unchanged: a change
// of any kind after that is seen at the next read.
TEST_F(Profile, AFileChangedAfterItWasReadIsReadAgain) {
  Write("Old.ini", "[Main]\r\nKey=aaaa\r\n");
  // Only files and folders a few seconds old are taken as unchanged.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  auto get = [](const char* file) {
    char buf[32];
    GetPrivateProfileStringA("Main", "Key", "", buf, sizeof buf, file);
    return std::string(buf);
  };
  EXPECT_EQ(get("old.ini"), "aaaa");
  EXPECT_EQ(get("OLD.INI"), "aaaa");
  // Rewritten in place: the same file, the same size.
  Write("Old.ini", "[Main]\r\nKey=bbbb\r\n");
  EXPECT_EQ(get("old.ini"), "bbbb");
  // A file of a name found before another of the same name in other case.
  Write("OLD.ini", "[Main]\r\nKey=cccc\r\n");
  EXPECT_EQ(get("old.ini"), "cccc");
  // Written through the profile functions.
  EXPECT_TRUE(WritePrivateProfileStringA("Main", "Key", "dddd", "old.ini"));
  EXPECT_EQ(get("Old.ini"), "dddd");
}

TEST_F(Profile, NamesWithBlanksAroundThemAreTheTrimmedNames) {
  // The file's names are read trimmed, so given names are too: a second
  // write replaces the first instead of adding a line that is never read.
  EXPECT_TRUE(WritePrivateProfileStringA(" t ", " k ", "v", "b.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("t", "k ", "w", "b.ini"));
  EXPECT_TRUE(WritePrivateProfileSectionA(" u\t", "a=1\0", "b.ini"));
  EXPECT_EQ(Read("b.ini"), "[t]\r\nk=w\r\n[u]\r\na=1\r\n");
  char buf[8];
  GetPrivateProfileStringA(" t", "\tk", "", buf, sizeof buf, "b.ini");
  EXPECT_STREQ(buf, "w");
  EXPECT_TRUE(WritePrivateProfileStringA("t ", " k", nullptr, "b.ini"));
  EXPECT_EQ(Read("b.ini"), "[t]\r\n[u]\r\na=1\r\n");
}

TEST_F(Profile, TextThatWouldAddLinesIsRefused) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Main", "k", "v\r\n[Evil]"}, {"Main\n", "k", "v"}, {"Ma]in", "k", "v"},
      {"Main", "a=b", "v"},        {"Main", "[x", "v"},  {"Main", "k\n", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, "r.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(std::filesystem::exists(ConfigDir() / "r.ini"));
}

}  // namespace
