/*
 * Checks the Windows file calls and the path helpers against real files on the local disk. Most
 * tests set files up through std::filesystem, act through a call that takes a Windows path, and
 * then look at the result from either side, which shows that both mean the same file. The Files
 * fixture gives the local folder behind each drive letter. Where a call fails, the last error is
 * read straight after it, before another call can change it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <windows.h>

#include "fixture.h"

namespace {

class Files : public CleanHome {
 protected:
  // Each drive is a folder named by its lower-case letter under the data folder, so C:\x is found
  // at drives/c/x.
  std::filesystem::path Drive(char d) const { return DataDir() / "drives" / std::string(1, d); }
  // Creates the missing parent folders and replaces any earlier content. The default text is a
  // single byte, which the size check in FindFirstAndNext relies on.
  static void Touch(const std::filesystem::path& p, const std::string& text = "x") {
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this statement
    // and the next call sees all of it.
    std::ofstream(p, std::ios::binary) << text;
  }
};

TEST_F(Files, PathMapping) {
  // The only file that exists in this test. Its mixed-case spelling is what the lookups below must
  // return; the other results are names without a file behind them.
  Touch(Drive('c') / "Tavrin" / "Qemba" / "Uprog" / "App.ed");
  struct Case {
    const char* windows;
    std::string local;
  } cases[] = {
      {"NUL", "/dev/null"},
      {"nul", "/dev/null"},
      {"C:\\out\\Nul.txt", "/dev/null"},
      {"C:\\Tavrin\\Qemba\\Uprog\\App.ed", (Drive('c') / "Tavrin/Qemba/Uprog/App.ed").string()},
      // Lookup without regard to case finds the existing spelling.
      {"c:\\TAVRIN\\qemba\\UPROG\\app.ED", (Drive('c') / "Tavrin/Qemba/Uprog/App.ed").string()},
      // A missing last part keeps its spelling under the found folder.
      {"C:\\tavrin\\Qemba\\uprog\\New.dsc", (Drive('c') / "Tavrin/Qemba/Uprog/New.dsc").string()},
      {"C:\\tavrin\\", (Drive('c') / "Tavrin").string() + "/"},
      {"D:\\x", (Drive('d') / "x").string()},
      {"\\rooted\\file", (Drive('c') / "rooted/file").string()},
      // ".." never climbs above the drive.
      {"C:\\..\\..\\etc\\passwd", (Drive('c') / "etc/passwd").string()},
      {"rel\\sub\\f.txt", "rel/sub/f.txt"},
      {"/tmp/local/path", "/tmp/local/path"},
  };
  for (const Case& c : cases) EXPECT_EQ(winpath::ToLocal(c.windows), c.local) << c.windows;
}

// Covers names taken as a single path component: separators, "..", wildcards, control characters
// and device names must all be refused with a reason.
TEST_F(Files, UnsafeNamesAreRefused) {
  const char* refused[] = {"", "a/b", "a\\b", "C:x", "..", "a..b", "../x", "*.ed", "wh?t", "tab\there",
                           "bell\x07", "del\x7F", ".",
                           // device names, whatever the case or extension
                           "NUL", "nul.ed", "Con", "prn.dsc", "AUX", "LPT1.txt", "com9", "CLOCK$"};
  for (const char* name : refused) {
    std::string why;
    EXPECT_FALSE(winpath::IsSafeName(name, &why)) << name;
    EXPECT_FALSE(why.empty());
  }
  // Near misses of the refused names. COM10 has one digit too many, LPT has none, and in "my.nul"
  // the device name is only the extension. Windows-1252 letters are accepted too.
  const char* accepted[] = {"App1", "voice item.dsc", "v\xE9rit\xE9", "a.b.c", "name-with_marks~",
                            "CONSOLE", "COM10", "LPT", "NULL", "my.nul"};
  for (const char* name : accepted) EXPECT_TRUE(winpath::IsSafeName(name)) << name;
  std::string joined;
  // The separator is added when the folder lacks one.
  EXPECT_TRUE(winpath::JoinChecked("C:\\dir", "f.ed", joined));
  EXPECT_EQ(joined, "C:\\dir\\f.ed");
  std::string why;
  EXPECT_FALSE(winpath::JoinChecked("C:\\dir\\", "..\\..\\x", joined, &why));
  EXPECT_NE(why.find(".."), std::string::npos);
}

// The cases follow the Windows rules for dots: "App.*" and "*.*" also match names without an
// extension, and "noext." matches only a name without one. Case is ignored throughout.
TEST_F(Files, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ed", "App.ed", true},       {"*.ed", "APP.ED", true},       {"*.ed", "App.edx", false},
      {"*.*", "noext", true},         {"*", ".hidden", true},         {"App.*", "App", true},
      {"App.*", "App.dsc", true},     {"App.*", "Apple.dsc", false},  {"?pp.ed", "App.ed", true},
      {"?pp.ed", "pp.ed", false},     {"a*b*c", "aXXbYYc", true},     {"a*b*c", "aXXbYY", false},
      {"*.rll", "lib.RLL", true},     {"v*.dsc", "voice1.dsc", true}, {"noext.", "noext", true},
      {"noext.", "noext.x", false},   {"**a", "ba", true},            {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(winpath::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(Files, FindFirstAndNext) {
  auto dir = Drive('c') / "work";
  Touch(dir / "b.ed");
  Touch(dir / "A.ED");
  Touch(dir / "c.dsc");
  std::filesystem::create_directories(dir / "Export");
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA("C:\\WORK\\*.ed", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // FindFirstFileA already delivers the first match, so it has to be kept before the loop asks for
  // the next. The vector also fixes the order of the results; the set used further down does not.
  std::vector<std::string> names{fd.cFileName};
  while (FindNextFileA(h, &fd)) names.push_back(fd.cFileName);
  // The loop ends on any failure. Only this error shows that the matches ran out.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(names, (std::vector<std::string>{"A.ED", "b.ed"}));
  EXPECT_FALSE(FindClose(h));  // already closed

  h = FindFirstFileA("C:\\work\\*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::set<std::string> all;
  do {
    all.insert(fd.cFileName);
    if (std::string(fd.cFileName) == "Export") {
      EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (std::string(fd.cFileName) == "c.dsc") {
      EXPECT_EQ(fd.nFileSizeLow, 1u);
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // A plain "*" also lists "." and "..", as on Windows.
  EXPECT_EQ(all, (std::set<std::string>{".", "..", "A.ED", "b.ed", "c.dsc", "Export"}));

  // An existing folder without a match and a missing folder both give an invalid handle. The last
  // error is what tells them apart.
  EXPECT_EQ(FindFirstFileA("C:\\work\\*.none", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\missing\\*.ed", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, DriveRootsExistOnAFreshMachine) {
  // Nothing under the data folder yet: a drive's root is there all the same.
  ASSERT_FALSE(std::filesystem::exists(DataDir() / "drives"));
  EXPECT_TRUE(CreateDirectoryA("D:\\Fresh", nullptr)) << GetLastError();
  EXPECT_TRUE(std::filesystem::is_directory(Drive('d') / "Fresh"));
  // Drive e has not been used before in this test, so its root must be reported as a folder
  // without an earlier call having made it.
  DWORD attributes = GetFileAttributesA("e:\\");
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\"));
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "F:\\new.ini"));
}

TEST_F(Files, CopyMoveDeleteAndFolders) {
  std::filesystem::create_directories(Drive('c'));
  EXPECT_TRUE(CreateDirectoryA("C:\\Export", nullptr));
  // The same folder in another case counts as already there, although the local file system may
  // tell the two spellings apart.
  EXPECT_FALSE(CreateDirectoryA("c:\\export", nullptr));
  EXPECT_EQ(GetLastError(), 183u);
  // Only the last part of a path is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA("C:\\no\\such", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  Touch(Drive('c') / "Export" / "rll.tpl", "template");
  EXPECT_TRUE(CopyFileA("C:\\Export\\rll.tpl", "C:\\Export\\Lib.rll", TRUE));
  // The source now differs from the first copy. If the refused copy below wrote anything, the
  // content check would show it.
  Touch(Drive('c') / "Export" / "rll.tpl", "changed");
  EXPECT_FALSE(CopyFileA("C:\\Export\\rll.tpl", "C:\\Export\\LIB.RLL", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  std::ifstream in(Drive('c') / "Export" / "Lib.rll");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "template");  // the first copy is kept
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(Drive('c') / "Export")) ++entries, (void)e;
  // The two entries are rll.tpl and Lib.rll, so LIB.RLL did not become a second file either.
  EXPECT_EQ(entries, 2u);  // no temporary file left beside them
  EXPECT_TRUE(CopyFileA("C:\\Export\\rll.tpl", "C:\\Export\\Lib.rll", FALSE));

  EXPECT_NE(GetFileAttributesA("C:\\export\\lib.rll"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(GetFileAttributesA("C:\\Export") & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\Export\\none"), INVALID_FILE_ATTRIBUTES);

  EXPECT_TRUE(MoveFileA("C:\\Export\\Lib.rll", "C:\\Export\\Moved.rll"));
  // Unlike a copy with FALSE, a move does not replace an existing target.
  EXPECT_FALSE(MoveFileA("C:\\Export\\rll.tpl", "C:\\Export\\Moved.rll"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  EXPECT_FALSE(DeleteFileA("C:\\Export\\*.rll"));  // never a pattern
  EXPECT_TRUE(std::filesystem::exists(Drive('c') / "Export" / "Moved.rll"));
  EXPECT_TRUE(DeleteFileA("C:\\Export\\moved.RLL"));
  // The same call again fails, which shows that the first one removed the file.
  EXPECT_FALSE(DeleteFileA("C:\\Export\\moved.RLL"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, CurrentFolderAndSplitPath) {
  std::filesystem::create_directories(Drive('c') / "Tavrin" / "Voice");
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\tavrin\\voice"));
  char buf[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  // The current folder is reported as a local path in the spelling on disk, not as the Windows
  // path that was set. The returned length leaves out the terminating zero.
  EXPECT_EQ(std::string(buf, n), (Drive('c') / "Tavrin" / "Voice").string());
  EXPECT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_EQ(std::filesystem::current_path(), Drive('c') / "Tavrin");
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\none"));
  // n was the length with "/Voice" at the end. Moving up took away those 6 characters, and the
  // failed change to C:\none took nothing. The size needed counts the terminating zero, hence the
  // 1.
  EXPECT_EQ(GetCurrentDirectoryA(2, buf), n - 6 + 1);  // too small: the size needed

  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {
      {"C:\\Tavrin\\App.name.ed", "C:", "\\Tavrin\\", "App.name", ".ed"},
      {"file", "", "", "file", ""},
      {"dir/sub/f.txt", "", "dir/sub/", "f", ".txt"},
      {"D:noext", "D:", "", "noext", ""},
  };
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    // Joining the parts again must give the original path, so the separators and the dot have to
    // stay with the parts they were split into.
    char back[_MAX_PATH];
    _makepath(back, drive, dir, fname, ext);
    EXPECT_STREQ(back, c.path);
  }
  char made[_MAX_PATH];
  // Parts given without punctuation get it added: the colon after the drive, the backslash after
  // the folder and the dot before the extension.
  _makepath(made, "c", "Tavrin", "App", "ed");
  EXPECT_STREQ(made, "c:Tavrin\\App.ed");
}

TEST_F(Files, TemporaryFilesAreNewAndPrivate) {
  std::string a, b;
  ASSERT_TRUE(winfile::CreateTempFile(nullptr, "MediaItem", &a));
  ASSERT_TRUE(winfile::CreateTempFile(nullptr, "MediaItem", &b));
  // The same prefix twice must give two different files.
  EXPECT_NE(a, b);
  EXPECT_NE(a.find("MediaItem"), std::string::npos);
  auto perms = std::filesystem::status(a).permissions();
  // Group and others must have no permission bits at all; the owner's bits are not checked.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  // The prefix becomes part of a file name, so one that would lead out of the folder is refused.
  EXPECT_FALSE(winfile::CreateTempFile(nullptr, "../evil", &a));
}

}  // namespace
