/*
 * Gives the tests a shared assertion handler, a switchable process locale, scratch folders,
 * registry values and whole-file access. The handler is installed during static initialisation and
 * either fails the running test or records the condition, depending on a global count of live
 * expectation scopes. Folder names are made unique per call, and nothing here removes the folders
 * afterwards.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <kx/kxassert.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ftest {
namespace {

// Depth of nested scopes, not a flag: with two alive, ending the inner one leaves 1, so conditions
// are still collected.
int g_expecting = 0;
std::vector<std::string> g_seen;

void Handler(const char* condition, const char* file, int line) {
  if (g_expecting > 0) {
    g_seen.push_back(condition);
    return;
  }
  ADD_FAILURE() << "unexpected assertion " << condition << " at " << file << ":" << line;
}

struct Installer {
  Installer() { KXSetAssertHandler(Handler); }
} g_installer;

std::string WorkRoot() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  std::string root = w != nullptr ? w : "/tmp/foundation_tests";
  // The result is ignored, so a root that already exists is fine; only the last path level is
  // created.
  mkdir(root.c_str(), 0700);
  return root;
}

}  // namespace

ScopedCommaLocale::ScopedCommaLocale() {
  const char* old = setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the returned string. It is set
  // before the early return below, so the destructor can restore it either way.
  m_saved = old != nullptr ? old : "C";
  if (setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    ADD_FAILURE() << "the locale de_DE.UTF-8 is missing (scripts/deps.sh generates it)";
    return;
  }
  EXPECT_STREQ(localeconv()->decimal_point, ",");
}

ScopedCommaLocale::~ScopedCommaLocale() { setlocale(LC_ALL, m_saved.c_str()); }

ScopedExpectAssert::ScopedExpectAssert() {
  // Only the outermost scope clears the list; an inner one also sees conditions collected before
  // it began.
  if (g_expecting++ == 0) g_seen.clear();
}
ScopedExpectAssert::~ScopedExpectAssert() { --g_expecting; }
const std::vector<std::string>& ScopedExpectAssert::Seen() const { return g_seen; }

std::string MakeTempDir(const std::string& tag) {
  std::string tmpl = WorkRoot() + "/" + tag + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  char* p = mkdtemp(buf.data());
  EXPECT_NE(p, nullptr);
  return std::string(buf.data()) + "/";
}

WorkFolder MakeWorkFolder(const std::string& tag) {
  static std::atomic<int> n{0};
  std::ostringstream name;
  // Process id and counter keep names distinct: in process 42, a first call with tag "a" gives
  // FTest42_a0.
  name << "FTest" << getpid() << "_" << tag << n++;
  WorkFolder f;
  f.windows = "C:\\" + name.str() + "\\";
  std::string root = winpath::DriveRoot('c');
  mkdir(root.c_str(), 0700);
  f.local = root + "/" + name.str() + "/";
  mkdir(f.local.c_str(), 0700);
  return f;
}

void SetRegValue(const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating null, so "abc" is stored as 4 bytes.
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void DeleteRegValue(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala", 0, KEY_ALL_ACCESS,
                    &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

void DeleteRegKey() {
  for (const char* v : {"ProgDir", "IncludeDir", "HelpDir", "BinDir", "DataDir", "Corvala Version"})
    DeleteRegValue(v);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala");
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& localPath) {
  std::ifstream in(localPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& localPath, const std::string& bytes) {
  std::ofstream out(localPath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Exists(const std::string& localPath) {
  struct stat st;
  return stat(localPath.c_str(), &st) == 0;
}

}  // namespace ftest
