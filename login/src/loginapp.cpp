// The application object, the login log and the registry values.
#include "loginapp.h"

#include <kxinfostructs/kxinfostructs.h>
#include <kxtoolkit/kxtoolkit.h>
#include <kxwizard/kxwizard.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <win/process.h>

#include "resource.h"

namespace {
// Holds the one application object of the library and the services built on it. The object owns
// the login log, which WriteLoginLog creates on first use and ExitInstance deletes. Registry
// lookups go through ReadDataValue, which first loads the key path from the string table.
CLoginApp theApp;
}

CLoginApp::CLoginApp() : CWinApp("Corvala") {}

CLoginApp* LoginApp() { return &theApp; }

BOOL CLoginApp::InitInstance() {
  InitKXToolkit();
  InitKXSWizard();
  InitKXInfoStructs();
  return TRUE;
}

int CLoginApp::ExitInstance() {
  delete m_pLog;
  // Without the reset, a later WriteLoginLog would use the deleted log instead of making a new
  // one.
  m_pLog = nullptr;
  return CWinApp::ExitInstance();
}

void WriteLoginLog(const char* text) {
  CLoginApp* app = LoginApp();
  if (!app->m_pLog) app->m_pLog = new CLog("");
  *app->m_pLog << CLogEntry(text);
}

void WriteLoginLogF(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mfc::CString s;
  s.FormatV(fmt, ap);
  va_end(ap);
  WriteLoginLog(s);
}

bool LoadDataKeyPath(std::string& out) {
  mfc::CString s;
  // An empty path counts as missing, so ReadDataValue does not go on to open the local machine
  // root itself.
  if (!s.LoadString(IDS_DATA_KEY) || s.IsEmpty()) return false;
  out = static_cast<const char*>(s);
  return true;
}

bool ReadDataValue(const char* name, std::string& out) {
  std::string path;
  if (!LoadDataKeyPath(path)) return false;
  CRegistryKey key(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ);
  return key.GetValue(name, out);
}

void CopyOut(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // The extra one is the terminating zero: "7.1" into a buffer of 10 bytes copies 4 bytes.
  size_t n = std::min(text.size() + 1, static_cast<size_t>(size));
  std::memcpy(buffer, text.c_str(), n);
}

int CLoginApp::GetCorvalaVersion(std::string& out) {
  if (!ReadDataValue("Corvala Version", out)) {
    WriteLoginLog("CLoginApp::GetCorvalaVersion. Could not read Corvala Version from the registry");
    return 0;
  }
  return 1;
}

int CLoginApp::GetClientIP(std::string& out) {
  WSADATA data{};
  ::WSAStartup(MAKEWORD(1, 1), &data);
  char host[256] = {};
  int result = 0;
  if (::gethostname(host, sizeof host) != 0) {
    WriteLoginLogF("CLoginApp::GetClientIP. Call to gethostname() failed. rc=%d ", ::WSAGetLastError());
  } else {
    // gethostname may leave a cut name without a terminator.
    host[sizeof host - 1] = 0;
    std::string address = winproc::ClientAddress();
    if (address.empty()) {
      WriteLoginLogF("CLoginApp::GetClientIP. Call to gethostbyname() failed. rc=%d ",
                     ::WSAGetLastError());
    } else {
      // The output is written on success only; a failure leaves the caller's text as it was.
      out = address;
      result = 1;
    }
  }
  ::WSACleanup();
  return result;
}
