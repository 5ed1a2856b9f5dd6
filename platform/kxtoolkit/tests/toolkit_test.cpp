// The log file and registry values of the toolkit.
#include <gtest/gtest.h>
#include <kxtoolkit/kxtoolkit.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

TEST(ToolkitLog, IsPrivateAndKeepsEntriesOnOneLine) {
  std::string path;
  {
    CLog log("toolkit-test");
    path = log.Path();
    ASSERT_TRUE(log.Good());
    // Tab, CR and LF each become one blank, so the text is written as "a b  c", with two blanks
    // before the c. The end of this block closes the log before the file is examined.
    log << CLogEntry("a\tb\r\nc");
  }
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("] a b  c\n"), std::string::npos) << s.str();
  std::remove(path.c_str());
}

TEST(ToolkitLog, UnsafeNameFallsBackToTheDefaultFile) {
  // The constructor replaces the whole name rather than cleaning it, so no part of "../escape"
  // remains in the path.
  CLog log("../escape");
  EXPECT_EQ(log.Path().substr(log.Path().rfind('/') + 1), "kxlogin.log");
}

TEST(ToolkitRegistry, ReadsTextValuesOnly) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\KxToolkitTest", &k), ERROR_SUCCESS);
  DWORD n = 7;
  // Written through the API directly because CRegistryKey::SetValue stores text only.
  RegSetValueExA(k, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
  RegCloseKey(k);
  {
    CRegistryKey key(HKEY_CURRENT_USER, "Software\\KxToolkitTest", KEY_ALL_ACCESS);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetValue("Text", "hello"));
    std::string v;
    // Stored as "Text" and read as "TEXT" to show that case is ignored.
    EXPECT_TRUE(key.GetValue("TEXT", v));
    EXPECT_EQ(v, "hello");
    EXPECT_FALSE(key.GetValue("Number", v));
    EXPECT_FALSE(key.GetValue("Missing", v));
  }
  // The key was not created, so reads on the unopened object must return false.
  CRegistryKey missing(HKEY_CURRENT_USER, "Software\\NoSuchKeyHere");
  std::string v;
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.GetValue("x", v));
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KxToolkitTest");
}

TEST(ToolkitDialer, FailsClearlyWithoutADialer) {
  CRAS ras;
  EXPECT_EQ(ras.Dial(""), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD rc = ras.Dial("Office");
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(ras.GetLatestErrorText(), CRAS::GetErrorText(rc));
  EXPECT_FALSE(ras.IsConnected());
  // Starts with an entry to prove that EnumEntries empties the list rather than leaving it
  // untouched.
  std::vector<std::string> names{"stale"};
  EXPECT_TRUE(ras.Initialize());
  EXPECT_TRUE(ras.EnumEntries(names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(ras.GetEntryProperties("Office"));
  EXPECT_FALSE(ras.CreatePhonebookEntry(nullptr));
  EXPECT_FALSE(ras.GetLatestErrorText().empty());
}

}  // namespace
