// Helpers shared by the foundation tests.
#pragma once
#include <string>
#include <vector>

namespace ftest {

// Failed precondition checks are test failures unless a ScopedExpectAssert
// is alive; then they are collected.
class ScopedExpectAssert {
 public:
  ScopedExpectAssert();
  ~ScopedExpectAssert();
  // The conditions reported so far.
  const std::vector<std::string>& Seen() const;
};

// A fresh folder under the test's work folder; its local path ends in '/'.
std::string MakeTempDir(const std::string& tag);
// The same folder in Windows form on drive c ("C:\\...\\"), and the folder
// that form maps to.
struct WorkFolder {
  std::string windows;  // with a trailing backslash
  std::string local;    // with a trailing slash
};
WorkFolder MakeWorkFolder(const std::string& tag);

// The product's registry key under the local machine.
void SetRegValue(const char* name, const std::string& value);
void DeleteRegValue(const char* name);
void DeleteRegKey();

// The whole process in a locale with a decimal comma (de_DE.UTF-8), as a Qt
// program sets it from its environment, for the object's life. A missing
// locale fails the test: it must never pass by not running.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ~ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

 private:
  std::string m_saved;
};

std::string ReadFile(const std::string& localPath);
void WriteFile(const std::string& localPath, const std::string& bytes);
bool Exists(const std::string& localPath);

}  // namespace ftest
