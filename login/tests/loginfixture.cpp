// The login tests' server fixture.
#include "loginfixture.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <unistd.h>
#include <win/dlgtesthook.h>
#include <win/setup.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "resource.h"

namespace logintest {

namespace {
// Gives each test its own directory server, registry values, work directory and empty system list,
// and offers helpers to fill them and to read the results. SetUp starts the server and opens an
// administrator session last; the helpers that add or change directory entries write through that
// session, so they work only between SetUp and TearDown and while the server runs. AddSystem
// differs in that it writes the client's local list and needs no server. Log and WaitForReport
// read what the login and the started designer left behind.
void SetValue(const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, &k), ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// A path that does not exist is not an error for rm -f, so this also works on the first run. The
// path is put between single quotes and must not contain one itself.
void RemoveTree(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

bool AdminModify(ILDAPBean* admin, const std::string& dn, const std::string& values) {
  wdtest::Bstr d(dn), v(values), ctx("");
  return SUCCEEDED(admin->Modify(d, v, ctx));
}
}  // namespace

void LoginServer::SetUp() {
  root_ = std::make_unique<wdtest::TempRoot>();
  ASSERT_TRUE(root_->ok()) << root_->error();
  std::string error;
  ASSERT_TRUE(winsetup::EnsureFirstStart(&error)) << error;
  work_ = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/login";
  RemoveTree(work_);
  ASSERT_TRUE(cvfs::MakeDirs(work_ + "/data"));
  // The certificate store and the system list live outside the temporary server and would survive
  // from test to test. A certificate left over would keep the question from being asked.
  RemoveTree(winpath::ConfigDir() + "/certdb");
  std::remove(CSystemsRepository(CSystemInfo::kCorvala).Path().c_str());
  std::string log;
  cvfs::ReadWholeFile(winpath::ConfigDir() + "/kxlogin.log", log);
  // The log is kept across tests, so its present length is remembered. If 500 bytes are there now,
  // Log() returns the text from offset 500 on.
  logStart_ = log.size();
  SetValue("BinDir", cvfs::EnvOr("KXLOGIN_STANDIN_DIR", "/nonexistent") + "/");
  SetValue("datadir", DataDir());
  // Passed on through the environment, which the designer inherits when it is started.
  setenv("KXDESK_STANDIN_REPORT", StandinReport().c_str(), 1);
  admin_ = wdtest::LoginBean();
  ASSERT_NE(admin_, nullptr) << "the administrator cannot log in";
}

// The session is released before its server goes away. Clearing the pointer lets this run after a
// SetUp that stopped early, and lets tests call it themselves before another SetUp.
void LoginServer::TearDown() {
  if (admin_) admin_->Release();
  admin_ = nullptr;
  root_.reset();
  unsetenv("KXDESK_STANDIN_REPORT");
}

void LoginServer::AddUser(const std::string& user, const std::string& password, bool administrator, int state,
                          const std::string& locationId) {
  // Builds one string in which "~{value}~" separates a name from its value and "~{attrib}~"
  // separates attributes, such as "usermailboxnum~{value}~2001~{attrib}~locationid~{value}~2". The
  // password goes in unescaped, so it must not contain a separator.
  std::string suffix = root_->Info().suffix;
  std::string values = "usermailboxnum~{value}~" + user + "~{attrib}~locationid~{value}~" + locationId +
                       "~{attrib}~isadministrator~{value}~" +
                       (administrator ? "1" : "0") + "~{attrib}~mailboxid~{value}~" + user +
                       "~{attrib}~userPassword~{value}~" + password;
  // State 0 writes no attribute at all. The tests use 1 for locked out, 2 for expired and 3 for
  // about to expire.
  if (state) values += "~{attrib}~wduserstate~{value}~" + std::to_string(state);
  wdtest::Bstr ctx(""), dn("userid=" + user + "," + suffix), v(values), result;
  ASSERT_TRUE(SUCCEEDED(admin_->Add(ctx, dn, v, result.out()))) << "user " << user;
}

void LoginServer::AddLocation(const std::string& id, const std::string& name) {
  wdtest::Bstr ctx(""), dn("locationid=" + id + "," + root_->Info().suffix),
      v("locationname~{value}~" + name), result;
  ASSERT_TRUE(SUCCEEDED(admin_->Add(ctx, dn, v, result.out()))) << "location " << id;
}

// Several application ids go into the one string separated by "~{mv}~", as in "132~{mv}~32".
void LoginServer::AddSpecialUser(const std::string& mailbox, const std::string& appIds) {
  wdtest::Bstr ctx(""), dn("specialuserid=" + mailbox + "," + root_->Info().suffix),
      v("wdmappid~{value}~" + appIds), result;
  ASSERT_TRUE(SUCCEEDED(admin_->Add(ctx, dn, v, result.out()))) << "special user " << mailbox;
}

void LoginServer::SetAccountState(const std::string& user, int state) {
  ASSERT_TRUE(AdminModify(admin_, "userid=" + user + "," + root_->Info().suffix,
                          "wduserstate~{value}~" + std::to_string(state)));
}

// Changes the same service entry as SetDesignerFloor but another attribute of it. The entry is
// modified, not added, so it must already exist in a new root.
void LoginServer::SetServerVersion(const std::string& version) {
  ASSERT_TRUE(AdminModify(admin_, "sysserviceid=3," + root_->Info().suffix, "vernum~{value}~" + version));
}

void LoginServer::SetDesignerFloor(const std::string& version) {
  ASSERT_TRUE(AdminModify(admin_, "sysserviceid=3," + root_->Info().suffix, "wdminclientver~{value}~" + version));
}

void LoginServer::AddSecurityProfile(int minLength) {
  wdtest::Bstr ctx(""), dn("secprofid=1," + root_->Info().suffix),
      v("secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~" + std::to_string(minLength)), result;
  ASSERT_TRUE(SUCCEEDED(admin_->Add(ctx, dn, v, result.out())));
}

void LoginServer::AddSystem(const std::string& name, int sslLevel, int sslPort, int connectionType) {
  CSystemsRepository store(CSystemInfo::kCorvala);
  CSystemInfo s;
  s.m_name = name;
  s.m_serverAddress = "127.0.0.1";
  s.m_location = "Main hall";
  s.m_sslLevel = sslLevel;
  s.m_sslPort = sslPort;
  s.m_connectionType = connectionType;
  s.m_phonebookEntry = connectionType == CSystemInfo::kDialUp ? "Office" : "";
  ASSERT_TRUE(store.Set(s)) << store.GetLastErrorText();
  // Set changes only this repository object. Write stores it, so that the login, which uses a
  // repository of its own, can see the system.
  ASSERT_TRUE(store.Write()) << store.GetLastErrorText();
}

std::string LoginServer::WaitForReport() const {
  // The designer runs on its own; its report comes when it has started.
  std::string text;
  // Waits at most 600 times 50 ms, about 30 seconds. The empty string returned after that is how
  // callers learn that no designer started.
  for (int i = 0; i < 600; ++i) {
    if (cvfs::ReadWholeFile(StandinReport(), text)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

std::string LoginServer::Log() const {
  std::string text;
  cvfs::ReadWholeFile(winpath::ConfigDir() + "/kxlogin.log", text);
  // If the log is now shorter than the remembered length, it was started anew, and the whole text
  // belongs to this test.
  return text.size() >= logStart_ ? text.substr(logStart_) : text;
}

std::string DlgText(HWND dlg, int id) {
  char buf[512] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Does not return until the OK press has been handled, so boxes and dialogs that the login may
// bring up have to be queued before the call.
void FillLogin(HWND dlg, const char* user, const char* password, const char* system, const char* location) {
  wintest::TypeText(dlg, IDC_USERID, user);
  wintest::TypeText(dlg, IDC_LOCATION, location);
  wintest::TypeText(dlg, IDC_PASSWORD, password);
  HWND combo = GetDlgItem(dlg, IDC_SYSTEM);
  // Starting at -1 searches the list from its first entry. A missing name gives CB_ERR, which is
  // -1, and the check below then leaves before OK is pressed.
  int at = static_cast<int>(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(system)));
  ASSERT_GE(at, 0) << system << " is not in the list";
  wintest::ChooseItem(dlg, IDC_SYSTEM, at);
  wintest::PressButton(dlg, IDC_LOGIN_OK);
}

}  // namespace logintest
