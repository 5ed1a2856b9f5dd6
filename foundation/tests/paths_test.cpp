/*
 * Checks the folder values read from the registry and the functions that list, create, describe
 * and delete files in the folders those values name. The fixture makes a work folder and puts its
 * Windows path in "ProgDir"; its tests then pass plain or Windows names to the functions and look
 * at the files through the local path. The functions find the folder through the registry and
 * leave the process standing in it, so the registry and the current folder are shared state that
 * has to be put back. The find-first and find-next pairs also keep a search alive between calls.
 */
#include <gtest/gtest.h>
#include <kx/paths.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using ftest::Exists;
using ftest::ReadFile;
using ftest::WriteFile;

// The slash is added so that the result compares equal to m_work.local, which ends in one. A
// failed getcwd gives an empty text, which matches no folder.
std::string CurrentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) + "/" : std::string();
}

// A work folder of its own under drive c, named by "ProgDir".
class WorkFolderTest : public ::testing::Test {
 protected:
  // The current folder is saved first because the functions under test change it; TearDown needs
  // the old one to return to.
  void SetUp() override {
    char cwd[4096];
    m_savedCwd = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    m_work = ftest::MakeWorkFolder("w");
    ftest::SetRegValue("ProgDir", m_work.windows);
  }
  void TearDown() override {
    ftest::DeleteRegValue("ProgDir");
    ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
  }
  // The result of mkdir is not checked here, so a folder that could not be made shows up later as
  // a failed expectation in the test.
  void MakeSub(const char* sub) { mkdir((m_work.local + sub).c_str(), 0700); }
  std::string m_savedCwd;
  ftest::WorkFolder m_work;
};

// The two results have different senses. GetProgDir gives 1 for a value found and 0 otherwise,
// while GetIncludeDir gives 0 when the key exists, with or without the value, and non-zero when
// the key is missing. An empty buffer is what tells a missing IncludeDir value.
TEST(RegistryFolders, ValuesKeyAndDefaults) {
  ftest::DeleteRegKey();
  char dir[MAX_PATH] = "unchanged";
  EXPECT_EQ(GetProgDir(dir), 0);  // key missing: untouched
  EXPECT_STREQ(dir, "unchanged");
  EXPECT_NE(GetIncludeDir(dir), 0);
  EXPECT_STREQ(dir, "unchanged");
  GetHelpDir(dir);
  EXPECT_STREQ(dir, "unchanged");

  ftest::SetRegValue("Other", "x");  // the key exists, the values do not
  EXPECT_EQ(GetProgDir(dir), 0);
  EXPECT_STREQ(dir, "");
  // Refilled so that an empty text afterwards proves that the next call cleared the buffer, and is
  // not left from the call before.
  strcpy(dir, "unchanged");
  EXPECT_EQ(GetIncludeDir(dir), 0);
  EXPECT_STREQ(dir, "");
  strcpy(dir, "unchanged");
  GetHelpDir(dir);
  EXPECT_STREQ(dir, "");

  ftest::SetRegValue("ProgDir", "D:\\Work\\");
  ftest::SetRegValue("IncludeDir", "/opt/include/");
  ftest::SetRegValue("HelpDir", "C:\\Help\\");
  EXPECT_EQ(GetProgDir(dir), 1);
  EXPECT_STREQ(dir, "D:\\Work\\");
  EXPECT_EQ(GetIncludeDir(dir), 0);
  EXPECT_STREQ(dir, "/opt/include/");
  GetHelpDir(dir);
  EXPECT_STREQ(dir, "C:\\Help\\");

  // 300 characters and the terminator cannot go into MAX_PATH. The buffer must come back empty,
  // neither cut short nor still holding the help folder from the previous call.
  ftest::SetRegValue("ProgDir", std::string(300, 'p'));  // does not fit 260
  EXPECT_EQ(GetProgDir(dir), 0);
  EXPECT_STREQ(dir, "");
  ftest::DeleteRegKey();
}

TEST(RegistryFolders, WithoutProgDirTheDefaultFolderIsSearched) {
  ftest::DeleteRegKey();
  std::string def = winpath::ToLocal("C:\\Tavrin\\Qemba\\Uprog\\");
  // Taken before the search, which leaves the process in the default folder.
  std::string saved = CurrentDir();
  std::filesystem::create_directories(def);
  WriteFile(def + "Recovered.ed", "r");
  char path[MAX_PATH];
  std::vector<std::string> found;
  for (int ok = FindFirstEdFile(path); ok; ok = FindNextEdFile(path)) found.push_back(path);
  // The default folder has a fixed name and may hold other files, so the test looks for its own
  // file in the list and does not compare the whole list.
  EXPECT_NE(std::find(found.begin(), found.end(), "C:\\Tavrin\\Qemba\\Uprog\\Recovered.ed"),
            found.end());
  EXPECT_STREQ(path, "");
  EXPECT_EQ(CurrentDir(), def);
  unlink((def + "Recovered.ed").c_str());
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(WorkFolderTest, EdFilesAreListedWithTheWorkFolder) {
  WriteFile(m_work.local + "Alpha.ed", "a");
  WriteFile(m_work.local + "Beta.ed", "b");
  WriteFile(m_work.local + "Gamma.dsc", "g");
  mkdir((m_work.local + "Folder.ed").c_str(), 0700);  // not a normal file
  char path[MAX_PATH];
  // A set, because the order in which a folder lists its files is not fixed.
  std::set<std::string> found;
  for (int ok = FindFirstEdFile(path); ok; ok = FindNextEdFile(path)) found.insert(path);
  EXPECT_EQ(found, (std::set<std::string>{m_work.windows + "Alpha.ed", m_work.windows + "Beta.ed"}));
  EXPECT_STREQ(path, "");
  EXPECT_EQ(FindNextEdFile(path), 0);  // the search stays ended
  EXPECT_EQ(CurrentDir(), m_work.local);

  // Another searching function ends the enumeration.
  ASSERT_EQ(FindFirstEdFile(path), 1);
  // Beta.ed or Alpha.ed is still to come at this point, so the 0 below means that the search was
  // lost, not that it ran out of files.
  DscFileExists("Gamma");
  EXPECT_EQ(FindNextEdFile(path), 0);
}

TEST_F(WorkFolderTest, ProgDirWithoutTrailingSeparator) {
  // Drops the last backslash. The path found must still have exactly one separator between folder
  // and file name.
  std::string noSep = m_work.windows.substr(0, m_work.windows.size() - 1);
  ftest::SetRegValue("ProgDir", noSep);
  WriteFile(m_work.local + "One.ed", "1");
  char path[MAX_PATH];
  ASSERT_EQ(FindFirstEdFile(path), 1);
  EXPECT_EQ(std::string(path), m_work.windows + "One.ed");
}

TEST_F(WorkFolderTest, DescriptionFilesAreCreatedOnlyOnce) {
  EXPECT_EQ(DscFileExists("App"), 0);
  EXPECT_EQ(CreateDscFile("App", "First description"), 1);
  // The file holds the terminator too: 17 characters and a NUL make 18 bytes. The length is given
  // because a string built from the bare literal would stop before the NUL.
  EXPECT_EQ(ReadFile(m_work.local + "App.dsc"), std::string("First description\0", 18));
  EXPECT_NE(DscFileExists("App"), 0);
  EXPECT_EQ(CreateDscFile("App", "Second"), 0);  // never replaced
  EXPECT_EQ(ReadFile(m_work.local + "App.dsc"), std::string("First description\0", 18));
  EXPECT_EQ(CurrentDir(), m_work.local);
}

TEST_F(WorkFolderTest, DeletingAnApplicationNamesItsOwnFilesOnly) {
  const char* mine[] = {"Sales.ed", "Sales.dsc", "Sales.qrb", "SALES.LOG"};
  const char* others[] = {"Sales.old.ed", "Salesman.ed", "Sales", "XSales.ed", "Sales2.dsc"};
  for (const char* f : mine) WriteFile(m_work.local + f, "m");
  for (const char* f : others) WriteFile(m_work.local + f, "o");
  // The folder in the argument is ignored and just the name "Sales" is used, in the work folder.
  // It matches without regard to case, so SALES.LOG goes, but a single extension must follow it:
  // "Sales.old.ed" and the bare "Sales" stay.
  DeleteAppFiles("D:\\elsewhere\\Sales.ed");
  for (const char* f : mine) EXPECT_FALSE(Exists(m_work.local + f)) << f;
  for (const char* f : others) EXPECT_TRUE(Exists(m_work.local + f)) << f;
}

TEST_F(WorkFolderTest, OutsideNamesAreRefused) {
  WriteFile(m_work.local + "Keep.ed", "k");
  WriteFile(m_work.local + "Keep.dsc", "k");
  // The folders and the template exist so that a 0 below comes from the name being refused and not
  // from a missing folder.
  MakeSub("Voice");
  MakeSub("Fax");
  MakeSub("Export");
  WriteFile(m_work.local + "Export/rll.tpl", "template");
  // Covers an empty name, the parent folder, both separators, a drive, wildcards and a control
  // character. "K?ep" would match the Keep files if it reached a search as a pattern.
  const char* bad[] = {"", "..", "a\\b", "a/b", "C:x", "*", "K?ep", "a\tb", "..\\Keep"};
  for (const char* name : bad) {
    // Cleared so that the error code read below was set by this call and not by the round before.
    SetLastError(0);
    EXPECT_EQ(CreateDscFile(name, "t"), 0) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << name;
    EXPECT_EQ(DscFileExists(name), 0) << name;
    EXPECT_EQ(CreateExportRll(name), 0) << name;
    char desc[100] = "x";
    EXPECT_EQ(ReadItemDescription(name, desc), 0) << name;
    EXPECT_STREQ(desc, "") << name;
    EXPECT_EQ(WriteItemDescription(name, "t"), 0) << name;
    EXPECT_EQ(UpdateItemDescription(name, "t"), 0) << name;
    // There is no result to check; that the Keep files survive the loop is tested at the end.
    DeleteItemDescription(name);
  }
  DeleteAppFiles("*.ed");
  DeleteAppFiles("C:\\w\\*");
  DeleteAppFiles("C:\\w\\..");
  EXPECT_TRUE(Exists(m_work.local + "Keep.ed"));
  EXPECT_TRUE(Exists(m_work.local + "Keep.dsc"));
}

TEST_F(WorkFolderTest, ExportLibraries) {
  MakeSub("Export");
  WriteFile(m_work.local + "Export/rll.tpl", "template");
  EXPECT_EQ(CreateExportRll("Lib.one.txt"), 1);  // cut at the first dot
  EXPECT_EQ(ReadFile(m_work.local + "Export/Lib.rll"), "template");
  WriteFile(m_work.local + "Export/Lib.rll", "edited");
  EXPECT_EQ(CreateExportRll("Lib"), 0);  // the first file stays
  EXPECT_EQ(ReadFile(m_work.local + "Export/Lib.rll"), "edited");
  EXPECT_EQ(CurrentDir(), m_work.local);

  WriteFile(m_work.local + "Export/Other.rll", "o");
  // The description of an export library lies in the work folder, not beside the library in
  // Export. The first line alone is handed back, and Other, which has no such file, gets an empty
  // text.
  WriteFile(m_work.local + "Lib.dsc", std::string("Library one\r\nsecond line\0", 26));
  char name[MAX_PATH], desc[100];
  std::set<std::pair<std::string, std::string>> found;
  for (int ok = FindFirstExportRll(name, desc); ok; ok = FindNextExportRll(name, desc))
    found.insert({name, desc});
  EXPECT_EQ(found, (std::set<std::pair<std::string, std::string>>{{"Lib", "Library one"},
                                                                   {"Other", ""}}));
  // The call that finds nothing more also clears both buffers.
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(desc, "");
  EXPECT_EQ(CurrentDir(), m_work.local);
}

TEST_F(WorkFolderTest, ItemDescriptions) {
  MakeSub("Voice");
  MakeSub("Fax");
  struct Case {
    const char* item;
    const char* folder;
  };
  // A lower-case "v" at the start picks the Voice folder. The test is case-sensitive, so
  // "VGreeting" goes to Fax like the other names.
  const Case cases[] = {{"vGreeting", "Voice/"}, {"VGreeting", "Fax/"}, {"fax1", "Fax/"}};
  for (const Case& c : cases) {
    std::string file = m_work.local + c.folder + c.item + ".dsc";
    char desc[100] = "x";
    EXPECT_EQ(ReadItemDescription(c.item, desc), 0) << c.item;
    EXPECT_STREQ(desc, "");
    // Update changes an existing description and never creates one, while Write below does both.
    EXPECT_EQ(UpdateItemDescription(c.item, "none yet"), 0) << c.item;
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(WriteItemDescription(c.item, "Hello"), 1) << c.item;
    EXPECT_EQ(ReadFile(file), std::string("Hello\0", 6)) << c.item;
    EXPECT_EQ(WriteItemDescription(c.item, "Replaced"), 1) << c.item;
    // Sets a known mode before the update, so that the check below compares with a fixed value.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(UpdateItemDescription(c.item, "Updated"), 1) << c.item;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << c.item;  // the replaced file keeps its access rights
    EXPECT_EQ(ReadItemDescription(c.item, desc), 1) << c.item;
    EXPECT_STREQ(desc, "Updated");
    EXPECT_EQ(CurrentDir(), m_work.local) << c.item;
    DeleteItemDescription(c.item);
    EXPECT_FALSE(Exists(file)) << c.item;
  }
  // At most 99 characters of the first line.
  WriteFile(m_work.local + "Voice/vLong.dsc", std::string(150, 'd') + '\0');
  char desc[100];
  EXPECT_EQ(ReadItemDescription("vLong", desc), 1);
  // The buffer of 100 takes 99 characters and the terminator, so 51 of the 150 are dropped.
  EXPECT_EQ(std::string(desc), std::string(99, 'd'));
  // Has a bare line feed and no NUL at the end, unlike the files the functions write; the line
  // must still end at the feed.
  WriteFile(m_work.local + "Voice/vLines.dsc", "first\nsecond");
  EXPECT_EQ(ReadItemDescription("vLines", desc), 1);
  EXPECT_STREQ(desc, "first");
}

TEST_F(WorkFolderTest, MissingFoldersFailCleanly) {
  EXPECT_EQ(CreateExportRll("Lib"), 0);  // no Export folder
  // A template in the current folder is not copied there in its place.
  WriteFile(m_work.local + "rll.tpl", "stray");
  // Puts the process beside the stray template. If the failed change to Export were ignored, the
  // copy would find rll.tpl here and make Lib.rll in the work folder.
  ASSERT_EQ(chdir(m_work.local.c_str()), 0);
  EXPECT_EQ(CreateExportRll("Lib"), 0);
  EXPECT_FALSE(Exists(m_work.local + "Lib.rll"));
  EXPECT_EQ(CurrentDir(), m_work.local);
  EXPECT_EQ(WriteItemDescription("vx", "t"), 0);  // no Voice folder
  char name[MAX_PATH] = "x", desc[100] = "x";
  EXPECT_EQ(FindFirstExportRll(name, desc), 0);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(desc, "");
}

}  // namespace
