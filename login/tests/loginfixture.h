// A test's own directory server with the login's settings around it: the
// registry values the login reads, a stored system for it, the designer's
// stand-in as BinDir, and helpers to script the login dialogs.
#pragma once
#include <fixture.h>
#include <gtest/gtest.h>
#include <kxinfostructs/kxinfostructs.h>

#include <memory>
#include <string>

namespace logintest {

class LoginServer : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A user of the directory (mailbox number = user id), administrator or
  // not, with an account state (0 normal, 1 locked, 2 expired, 3 expiring).
  void AddUser(const std::string& user, const std::string& password, bool administrator, int state = 0,
               const std::string& locationId = "2");
  // A location of the directory and a special user with its application ids.
  void AddLocation(const std::string& id, const std::string& name);
  void AddSpecialUser(const std::string& mailbox, const std::string& appIds);
  void SetAccountState(const std::string& user, int state);
  void SetServerVersion(const std::string& version);
  // The lowest designer version the directory lets log in.
  void SetDesignerFloor(const std::string& version);
  // A security profile, which puts the directory's password policy in force.
  void AddSecurityProfile(int minLength);
  // Stores a system of the login; sslLevel 0 by default.
  void AddSystem(const std::string& name, int sslLevel = 0, int sslPort = 636, int connectionType = 1);
  // The file the designer's stand-in writes, and its text once written
  // (empty when it did not come).
  std::string StandinReport() const { return work_ + "/standin-report.txt"; }
  std::string WaitForReport() const;
  std::string DataDir() const { return work_ + "/data/"; }
  std::string Log() const;

  std::unique_ptr<wdtest::TempRoot> root_;
  ILDAPBean* admin_ = nullptr;
  std::string work_;
  size_t logStart_ = 0;
};

// Scripts the login dialog: types the user id and password, chooses the
// system by name, and presses OK.
void FillLogin(HWND dlg, const char* user, const char* password, const char* system, const char* location = "");
std::string DlgText(HWND dlg, int id);

}  // namespace logintest
