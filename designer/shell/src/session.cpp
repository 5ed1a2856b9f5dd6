// The local session: the client library's session without the session
// manager of applications.
#include <kx/paths.h>
#include <kx/uihelp.h>
#include <shell/session.h>
#include <softdlg/softdlg.h>
#include <win/help.h>

#include "clientcalls.h"
#include "modelcalls.h"

#include <cstdio>
#include <cstring>

using namespace kxshell;

namespace {
// Runs a session straight on the client library, with no current application to offer to commands.
// InitSession passes numbered command-line values to the client, then asks the server for its
// version, which feeds the title and the later version check. TermSession ends only a session that
// started. In local mode no server values are passed and no version is asked for.
constexpr int kUnsupportedServerVersion = 74;
constexpr int kMsgServerNotAvailable = 8115;
constexpr int kMsgUnsupportedVersion = 8116;

// "a.bb.cc" compared part by part as numbers.
bool VersionAtLeast(const std::string& have, int major, int minor, int patch) {
  // Parts not given count as 0, so "1.7" passes for 1.6.4, and "1.10.0" does too because 10 is
  // compared with 6 as a number. Text that does not start with a number fails.
  int v[3] = {0, 0, 0};
  if (std::sscanf(have.c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]) < 1) return false;
  const int want[3] = {major, minor, patch};
  for (int i = 0; i < 3; ++i)
    if (v[i] != want[i]) return v[i] > want[i];
  return true;
}
}  // namespace

KXLocalSession::KXLocalSession(HINSTANCE module, HWND (*mainWindow)()) : m_hModule(module), m_mainWindow(mainWindow) {}

int KXLocalSession::InitSession(const kxshell::CommandLine& line, int logLevel, int logInterval) {
  m_bLocalMode = line.localMode;
  if (HWND main = GetMainWindow()) SetParent(main);
  client::InitArgs a;
  a.unused1 = line.Number(6);
  a.customerId = line.Number(10);
  a.completeFlag = line.Number(5);
  a.unused7 = line.Number(17);
  a.userId = line.Text(8).c_str();
  a.logLevel = logLevel;
  a.logInterval = logInterval;
  if (!m_bLocalMode) {
    a.credential = line.Text(12).c_str();
    a.loginText = line.Text(2).c_str();
    a.serverAddress = line.Text(4).c_str();
    a.contextId = line.Text(14).c_str();
    a.locationId = line.Text(13).c_str();
    a.sslPort = line.Number(15);
    a.sslLevel = line.Number(16);
  }
  const int status = client::Init(a);
  if (status != 0) {
    MessageBoxId(status == kUnsupportedServerVersion ? kMsgUnsupportedVersion : kMsgServerNotAvailable, nullptr,
                 MB_OK | MB_ICONEXCLAMATION);
    // m_bStarted is still false here, so a later TermSession has nothing to end and returns 0.
    return status;
  }
  m_bStarted = true;
  m_title = line.Text(2).substr(0, 254);
  if (!m_bLocalMode) {
    std::string version;
    // A failed version query does not fail the start: the plain title stays and m_version is left
    // as it was.
    if (client::ServerVersion(line.Number(5), line.Text(4).c_str(), version) == 0) {
      m_version = version.substr(0, 31);
      model::UpdateDefinitions(m_version.c_str());
      char title[255];
      std::snprintf(title, sizeof title, "%s (Wendrel Server Version %s)", line.Text(2).c_str(), m_version.c_str());
      m_title = title;
    }
  }
  return 0;
}

int KXLocalSession::TermSession() {
  if (!m_bStarted) return 0;
  // Cleared before the call, so a second TermSession does nothing even when the first one failed.
  m_bStarted = false;
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  int failed = client::Term() != 0 ? 1 : 0;
  ::SetCursor(old);
  return failed;
}

int KXLocalSession::CheckServerVersion() const {
  // Local mode has no server and passes; otherwise 1.6.4 is the lowest version accepted.
  return m_bLocalMode || VersionAtLeast(m_version, 1, 6, 4) ? 1 : 0;
}

void KXLocalSession::FillCommandContext(KXCommandContext& c) {
  c.hasCurrentApp = false;
  c.blockClipboardEmpty = true;
}

int KXLocalSession::RunSoftDlg(WORD wDialogID, KXSoftRec* pRec, WORD wHelpID) {
  return KXRunSoftDialog(wDialogID, pRec, wHelpID);
}

int KXLocalSession::RunPropertySheet(WORD wSheetID, KXSoftRec* pRec) { return KXRunSoftPropSheet(wSheetID, pRec); }

void KXLocalSession::ShowHelp(WORD wHelpID) {
  char dir[MAX_PATH] = {};
  GetHelpDir(dir);
  // The folder is joined without a separator, so it must end in one. WinHelp takes the part after
  // '>' as the name of the window to use.
  std::string file = std::string(dir) + "kxdesk.hlp>proc4";
  ::WinHelpA(nullptr, file.c_str(), wHelpID ? HELP_CONTEXT : HELP_CONTENTS, wHelpID);
}
