// The session manager: the open applications, recovery and the commands on
// an application.
#include <corvala/paths.h>
#include <kx/paths.h>
#include <session/winapp.h>

#include "owner.h"
#include "serverside.h"
#include "report.h"

#include <algorithm>
#include <strings.h>
#include <cstring>

namespace {
// Holds the applications open in the session and runs the commands on them, from creating and
// opening to export, deletion and recovery. An application joins the list through Adopt once its
// Open has succeeded and is destroyed through RemoveUserApp, so that the current pointer is null
// or points into the list. Commands make most of their checks first, telling the user why they
// refuse, and then work inside a Busy scope, which the auto save timer respects. The version
// functions at the end decide whether the server is recent enough.
KXWinApp* g_instance = nullptr;

// The base name of a work file: no folder, and only its last extension cut.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is looked for after the folder is gone, so one in a folder name does not count:
  // "/a.b/Sales" gives "Sales", and "/a.b/Sales.v2.ed" gives "Sales.v2".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

KXWinApp::KXWinApp(HINSTANCE module, HWND (*mainWindow)()) : KXLocalSession(module, mainWindow) {
  g_instance = this;
}

KXWinApp::~KXWinApp() {
  // This has to come before the list is cleared, because it walks the open applications to drop
  // the item lists read from them.
  UnwireParts();
  m_pCurrent = nullptr;
  m_UserApps.clear();
  // A manager constructed later has taken over the pointer, and it must stay registered when this
  // one goes.
  if (g_instance == this) g_instance = nullptr;
}

KXWinApp* KXWinApp::Instance() { return g_instance; }

int KXWinApp::InitSession(const kxshell::CommandLine& line, int logLevel, int logInterval) {
  m_Info.user = line.Text(8);
  m_Info.system = line.Text(2);
  const int status = KXLocalSession::InitSession(line, logLevel, logInterval);
  // Applications are constructed from m_Info, so the mode has to be in it before the first one is
  // made.
  m_Info.localMode = KXLocalSession::IsLocalMode();
  if (status == 0) KXUserApp::EnsureDefaultDesign();
  if (status == 0) WireParts();
  return status;
}

int KXWinApp::TermSession() {
  // What is still open is closed on the server first: no lock outlives the
  // session.
  while (!m_UserApps.empty()) {
    KXUserApp* app = m_UserApps.back().get();
    if (app->Close() != 0) {
      // The server kept it: its local copy stays for the next start.
      app->AutoSave();
    }
    // Runs after a refused Close too, since the loop ends only when the list is empty. It destroys
    // the application, so AutoSave has to come before it.
    RemoveUserApp(app);
  }
  return KXLocalSession::TermSession();
}

KXUserApp* KXWinApp::FindUserAppByName(const std::string& name) const {
  for (const auto& app : m_UserApps)
    if (app->Name() == name) return app.get();
  return nullptr;
}

KXUserApp* KXWinApp::FindUserAppById(int id) const {
  for (const auto& app : m_UserApps)
    if (app->Id() == id) return app.get();
  return nullptr;
}

// Null clears the current application. A pointer that is not in the list is ignored, and the
// current one stays.
void KXWinApp::SetCurrentUserApp(KXUserApp* app) {
  if (!app || std::any_of(m_UserApps.begin(), m_UserApps.end(), [app](const auto& a) { return a.get() == app; }))
    m_pCurrent = app;
}

// Destroys the application, so the pointer is dead for the caller afterwards. The current pointer
// and the item lists let go of it before the erase. If it was current, the last one in the list
// takes over: with A, B and C open and B current, removing B makes C current, while removing A
// leaves B.
void KXWinApp::RemoveUserApp(KXUserApp* app) {
  auto it = std::find_if(m_UserApps.begin(), m_UserApps.end(), [app](const auto& a) { return a.get() == app; });
  if (it == m_UserApps.end()) return;
  if (m_pCurrent == app) m_pCurrent = nullptr;
  m_Items.Forget(app);
  m_UserApps.erase(it);
  if (!m_pCurrent && !m_UserApps.empty()) m_pCurrent = m_UserApps.back().get();
}

// Takes ownership of an application that is already open. The returned pointer holds until
// RemoveUserApp is called for it.
KXUserApp* KXWinApp::Adopt(std::unique_ptr<KXUserApp> app) {
  m_UserApps.push_back(std::move(app));
  m_pCurrent = m_UserApps.back().get();
  return m_pCurrent;
}

KXUserApp* KXWinApp::NewApplication(const std::string& name, int id, int volumeId) {
  if (!kxsession::IsFileNameText(name)) {
    kxsession::Tell(8121, KXSEV_WARNING);
    return nullptr;
  }
  // Id 0 stands for "none chosen" and needs an unused one from the server. In local mode the 0 is
  // passed on as it is.
  if (id == 0 && !IsLocalMode() && !kxsession::UnusedId(id)) {
    kxsession::Tell(8041, KXSEV_WARNING);
    return nullptr;
  }
  Busy busy(*this);
  auto app = std::make_unique<KXUserApp>(m_Info, name, id, volumeId);
  // On failure the unique_ptr discards the application, and the list and the current one are as
  // before.
  if (app->Open(KXUserApp::kNew) != 0) return nullptr;
  StartAutoSave();
  return Adopt(std::move(app));
}

// Null does not always mean failure: an application already open under this name is made current,
// and null is returned for it too.
KXUserApp* KXWinApp::OpenApplication(const std::string& name, int id, int volumeId) {
  if (KXUserApp* open = FindUserAppByName(name)) {
    kxsession::Tell(8114, KXSEV_WARNING);
    SetCurrentUserApp(open);
    return nullptr;
  }
  Busy busy(*this);
  auto app = std::make_unique<KXUserApp>(m_Info, name, id, volumeId);
  if (app->Open(KXUserApp::kOpen) != 0) return nullptr;
  StartAutoSave();
  return Adopt(std::move(app));
}

int KXWinApp::SaveApplication(KXUserApp& app, int build) {
  // Only a build is refused here; an exported application that is incomplete can still be saved
  // without one.
  if (build && app.IsExported() && !app.IsComplete()) {
    kxsession::Tell(8023, KXSEV_QUESTION);
    return -1;
  }
  Busy busy(*this);
  return app.Save(build);
}

// After 0 the application is destroyed and the caller's reference must not be used. After 1 it is
// still open and in the list.
int KXWinApp::CloseApplication(KXUserApp& app) {
  Busy busy(*this);
  if (app.Close() != 0) {
    kxsession::Tell(8071, KXSEV_WARNING);
    app.AutoSave();  // the local copy stays, and the application can be saved again
    return 1;
  }
  RemoveUserApp(&app);
  // Looks for an empty list, so it has to follow the removal.
  StopAutoSaveIfIdle();
  return 0;
}

int KXWinApp::SaveApplicationAs(KXUserApp& app, const std::string& name, int id, int volumeId) {
  if (app.IsExported() && !app.IsComplete()) {
    kxsession::Tell(8023, KXSEV_WARNING);
    return -1;
  }
  if (!kxsession::IsFileNameText(name)) {
    kxsession::Tell(8121, KXSEV_WARNING);
    return -1;
  }
  // Id 0 is not compared, as it names no particular application. The search covers the application
  // being saved as well, so its own present name is refused.
  if ((id && FindUserAppById(id)) || FindUserAppByName(name)) {
    kxsession::Tell(8024, KXSEV_WARNING);
    return -1;
  }
  Busy busy(*this);
  if (id == 0 && !IsLocalMode() && !kxsession::UnusedId(id)) {
    kxsession::Tell(8040, KXSEV_STOP);
    return 1;
  }
  return app.SaveAs(name, id, volumeId) == 0 ? 0 : 1;
}

int KXWinApp::DeleteApplication(const std::string& name, int id, int modificationNumber, bool confirm) {
  if (confirm && !kxsession::AskYes(8112, name, false)) return 1;
  Busy busy(*this);
  int status;
  {
    // The inner block ends the wait cursor before a refusal is told. A deletion the user declines
    // and one that fails both return 1.
    kxsession::WaitCursor wait;
    status = kxsession::DeleteOnServer(id, name.c_str(), modificationNumber);
  }
  if (status == 0) return 0;
  TellDeleteRefusal(status, name);
  return 1;
}

void KXWinApp::TellDeleteRefusal(int status, const std::string& name) {
  switch (status) {
    case 24: kxsession::Tell(8043, KXSEV_WARNING, name); break;
    case 25: kxsession::Tell(8044, KXSEV_WARNING, name); break;
    case 26: kxsession::Tell(8045, KXSEV_WARNING, name); break;
    case 69: kxsession::Tell(8083, KXSEV_WARNING); break;
    case 70: kxsession::Tell(8084, KXSEV_WARNING); break;
    default: kxsession::Tell(8035, KXSEV_WARNING); break;
  }
}

int KXWinApp::ExportApplication(KXUserApp& app) {
  if (!app.IsComplete()) {
    kxsession::Tell(8025, KXSEV_WARNING);
    return -1;
  }
  if (app.IsExported()) {
    kxsession::Tell(8026, KXSEV_WARNING);
    return -1;
  }
  Busy busy(*this);
  return app.Export() == 0 ? 0 : 1;
}

int KXWinApp::UndoExport(KXUserApp& app) {
  if (!app.IsExported()) {
    kxsession::Tell(8027, KXSEV_WARNING);
    return -1;
  }
  Busy busy(*this);
  // Stays false in local mode, where there is no server to ask. With a server, a failed query
  // refuses the undo instead of counting as "not imported".
  bool imported = false;
  if (!IsLocalMode()) {
    kxsession::WaitCursor wait;
    if (kxsession::IsImported(app.Id(), imported) != 0) {
      kxsession::Tell(8038, KXSEV_WARNING);
      return -1;
    }
  }
  if (imported) {
    kxsession::Tell(8085, KXSEV_WARNING);
    return -1;
  }
  return app.UndoExport() == 0 ? 0 : 1;
}

int KXWinApp::ExportApplication() {
  if (!m_pCurrent) {
    kxsession::Tell(8011, KXSEV_WARNING);
    return -1;
  }
  return ExportApplication(*m_pCurrent);
}

int KXWinApp::UndoExport() {
  if (!m_pCurrent) {
    kxsession::Tell(8013, KXSEV_WARNING);
    return -1;
  }
  return UndoExport(*m_pCurrent);
}

int KXWinApp::EditApplicationProperties(KXUserApp& app, KXUserApp::Properties& properties) {
  Busy busy(*this);
  return app.UpdateProperties(properties);
}

void KXWinApp::RecoverApplications() {
  if (IsLocalMode()) return;
  // The search is module-wide: the names are gathered before any is opened.
  std::vector<std::string> found;
  char path[MAX_PATH] = {};
  // Each found path is copied into the list, because the next search call writes to the same
  // buffer.
  for (int more = FindFirstEdFile(path); more; more = FindNextEdFile(path)) found.push_back(path);
  for (const std::string& file : found) {
    const std::string name = BaseName(file);
    if (!kxsession::IsFileNameText(name) || FindUserAppByName(name)) continue;
    // A file whose owner cannot be read is treated like someone else's: it is opened as a local
    // copy, without the id and volume.
    kxsession::WorkFileOwner owner;
    // Only work this user left on this system is offered for the server;
    // anyone else's only for this designer. The search gives the work
    // folder as the registry names it.
    if (!kxsession::ReadOwner(winpath::ToLocal(file.c_str()), owner) || owner.user != m_Info.user ||
        owner.system != m_Info.system) {
      if (!kxsession::AskYes(8127, name, false)) continue;
      auto copy = std::make_unique<KXUserApp>(m_Info, name);
      if (copy->Open(KXUserApp::kLocalCopy) != 0) continue;
      ShowOpenedApplication(*Adopt(std::move(copy)));
      continue;
    }
    if (!kxsession::AskYes(8007, name)) continue;
    auto app = std::make_unique<KXUserApp>(m_Info, name, owner.id, owner.volumeId);
    Busy busy(*this);
    if (app->Open(KXUserApp::kRecover) != 0) continue;
    StartAutoSave();
    ShowOpenedApplication(*Adopt(std::move(app)));
  }
  RefreshCommands();
}

void KXWinApp::FillCommandContext(KXCommandContext& c) {
  KXLocalSession::FillCommandContext(c);
  if (KXUserApp* app = CurrentUserApp()) {
    c.hasCurrentApp = true;
    c.complete = app->IsComplete();
    c.exported = app->IsExported();
    c.importCount = app->Links().GetImportCount();
  }
}

void KXWinApp::UpdateCaption() {
  if (KXUserApp* app = CurrentUserApp()) {
    KXArgList caption(IDS_KX_APPCAPTION, app->Name().c_str());
    SetCaption(caption.GetText());
    return;
  }
  KXLocalSession::UpdateCaption();
}

// False in local mode, with nLength left untouched.
bool KXWinApp::GetMinPasswordLength(int& nLength) {
  if (IsLocalMode()) return false;
  kxsession::WaitCursor wait;
  return kxsession::MinPasswordLength(nLength);
}

KXWinApp::AutoSaveSettings KXWinApp::ReadAutoSaveSettings() {
  AutoSaveSettings out;
  char enabled[128] = {};
  ::GetPrivateProfileStringA("Main", "Auto Save Enabled", "TRUE", enabled, sizeof enabled, "QUERBALT.INI");
  // Only "TRUE", in any case, enables auto save; "1" or "YES" turns it off. A missing entry counts
  // as "TRUE".
  out.enabled = ::strcasecmp(enabled, "TRUE") == 0;
  const int minutes = int(::GetPrivateProfileIntA("Main", "Auto Save Interval", 10, "QUERBALT.INI"));
  // Keeps the timer interval usable: 0 becomes 1 and 90 becomes 60.
  out.minutes = std::clamp(minutes, 1, 60);
  return out;
}

void KXWinApp::StartAutoSave() {
  const AutoSaveSettings s = ReadAutoSaveSettings();
  HWND main = GetMainWindow();
  // Setting a timer with the same id replaces the running one, so each application opened restarts
  // the wait with the settings as they are now. 10 minutes give 600000 ms.
  if (s.enabled && main) ::SetTimer(main, kAutoSaveTimer, UINT(s.minutes) * 60000u, nullptr);
}

void KXWinApp::StopAutoSaveIfIdle() {
  HWND main = GetMainWindow();
  if (m_UserApps.empty() && main) ::KillTimer(main, kAutoSaveTimer);
}

int KXWinApp::OnAutoSaveTimer() {
  KXUserApp* app = CurrentUserApp();
  // A timer message can arrive while a command shows a message box. That tick is skipped, and the
  // next one tries again.
  if (!app || IsBusy()) return -1;
  Busy busy(*this);
  if (app->IsModified()) {
    app->AutoSave();
    app->SetModified();  // still unsaved for Save and Close
  }
  RefreshCommands();
  return 0;
}

KXVersion ParseVersionText(const char* text) {
  KXVersion v;
  if (!text) return v;
  const char* p = text;
  auto digits = [&p](int& into) {
    // Accumulated as they come; a text long enough to overflow is no version.
    unsigned value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10u + unsigned(*p++ - '0');
    // The unsigned sum wraps without undefined behaviour, and the mask keeps the result from being
    // negative: 2147483648 becomes 0.
    into = int(value & 0x7fffffffu);
  };
  digits(v.major);
  if (!*p) return v;
  // Whatever stands between the first number and the next dot is skipped, so "1rc.5" has minor 5.
  const char* dot = std::strchr(p, '.');
  if (!dot) return v;
  p = dot + 1;
  digits(v.minor);
  while (*p == ' ') ++p;
  if (*p == '.') {
    ++p;
    digits(v.third);
  } else if (*p >= 'A' && *p <= 'Z') {
    // Capitals follow the small letters: a to z are 1 to 26, A to Z are 27 to 52. "3.2 Z" gives 25
    // + 27 = 52.
    v.third = *p - 'A' + 27;
    v.letter = 1;
  } else if (*p >= 'a' && *p <= 'z') {
    v.third = *p - 'a' + 1;
    v.letter = 1;
  }
  return v;
}

// Returns 2 if the first is older, 1 if it is newer and 0 if they are equal; the first group that
// differs decides. The letter flag comes last, so "1.06a" is newer than "1.06.1", although both
// have 1 as third group.
int CompareVersionTexts(const char* first, const char* second) {
  const KXVersion a = ParseVersionText(first), b = ParseVersionText(second);
  const int x[] = {a.major, a.minor, a.third, a.letter}, y[] = {b.major, b.minor, b.third, b.letter};
  for (int i = 0; i < 4; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? 2 : 1;
  return 0;
}

// 0 only for a server older than 1.06.04: "1.05.99" fails on 5 against 6, while "1.06.04" itself
// passes. Local mode passes too.
int KXWinApp::CheckServerVersion() const {
  if (KXLocalSession::IsLocalMode()) return 1;
  return CompareVersionTexts(GetServerVersion().c_str(), "1.06.04") == 2 ? 0 : 1;
}
