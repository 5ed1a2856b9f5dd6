// A test's own server root and a client session on it, through the exports.
#pragma once
#include "fixture.h"

#include <kxclient/kxclient.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kxtest {

// The program directory of this process: a fresh folder with the default
// design file, written to the registry with the designer's version.
std::string MakeProgramDir(const std::string& tag);
// Writes a text value of the designer's registry key.
void SetValue(const char* name, const std::string& value);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);

// A logged-in context of `user` (the administrator by default).
std::string ContextOf(const std::string& user = wdtest::kAdmin, const std::string& password = wdtest::kPassword);

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the client session as `user`; the result of KXInitCorvala.
  int Start(const std::string& user = wdtest::kAdmin, const std::string& password = wdtest::kPassword);
  // Creates (and leaves open) an application; its record.
  KXAppRecord NewApp(int id, const char* name);
  void Close(int id);
  std::string Log() const;  // CorvalaLog.txt so far
  std::string MmfsFile(const KXAppRecord& r, const std::string& record) const;

  std::unique_ptr<wdtest::TempRoot> root_;
  std::string prog_;
  std::vector<int> open_;
  bool started_ = false;
  int sizeLimit_ = 500;
  int dbSizeMb_ = 64;
};

KXOpenRequest Request(int id, const char* name, int volume = 1);

// A child process of the lock holder helper: opens an application as a user
// and holds it until told to close, or is killed.
class Holder {
 public:
  Holder(const std::string& user, const std::string& password, int appId, const char* name);
  ~Holder();
  int result() const { return result_; }  // KXFileOpen's status in the child
  void Release();                          // closes the application and ends
  void Kill();                             // ends at once, the lock left over

 private:
  int pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  int result_ = -1;
};

}  // namespace kxtest
