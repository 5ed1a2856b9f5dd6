// Linked into every test program that uses the platform: after each test, a
// message box that was not scripted, or a scripted one that never came,
// fails that test with the box's text.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <win/setup.h>
#include <win/testhook.h>

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace {

class ScriptedBoxCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { wintest::Reset(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::string problems = wintest::Verify();
    // End events reach the listeners in reverse order, so this one, appended last, adds its
    // failure before the default printer reports the test.
    if (!problems.empty()) ADD_FAILURE() << "message boxes: " << problems;
  }
};

// The constant exists for its initialiser, which registers the listener during static
// initialisation, before the tests run. The listener list takes ownership of the object.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScriptedBoxCheck);
  return true;
}();

}  // namespace

namespace wintest {

bool InstallHelpFiles() {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  // readlink writes no terminating zero, so the length it returns sets the end of the path.
  std::string from(exe, size_t(n));
  from = from.substr(0, from.find_last_of('/')) + "/../share/corvala/help";
  const std::string to = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/help/";
  if (!cvfs::MakeDirs(to)) return false;
  DIR* d = opendir(from.c_str());
  if (!d) return false;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string data;
    // After the first failure ok stays false and the remaining files are skipped, but the loop
    // still ends normally so that the folder is closed.
    ok = ok && cvfs::ReadWholeFile(from + "/" + name, data) && cvfs::WriteFileAtomic(to + name, data);
  }
  closedir(d);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The size passed for REG_SZ includes the terminating zero, hence the extra byte.
  ok = ok && RegSetValueExA(key, "HelpDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(to.c_str()),
                            DWORD(to.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace wintest
