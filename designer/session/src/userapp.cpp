// An application open in the designer: open, new, recovery, save and close
// over the client library, the work file through the program file.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/messages.h>
#include <flow/progfile.h>
#include <flow/program.h>
#include <sodium.h>
#include <view/editchild.h>
#include <view/units.h>
#include <kx/paths.h>
#include <kxclient/kxclient.h>
#include <session/diagnostics.h>
#include <session/userapp.h>
#include <session/imports.h>

#include "owner.h"
#include "report.h"
#include "serverside.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The message of a failed open or new (0: none).
UINT OpenMessage(int status, int type, int* result) {
  *result = 1;
  switch (status) {
    case KX_OPEN_LOCKED_BY_OTHER: return 8060;
    case KX_ALREADY_OPEN:
      if (type == KXUserApp::kOpen) {
        *result = -1;
        return 8114;
      }
      return 8057;
    case KX_OPEN_DECLINED_OWN_LOCK: return 0;
    case KX_DISK_FULL: return 8063;
    case KX_DATABASE_FULL: return 8064;
    case KX_MESSAGE_STORE_FULL: return 8065;
    case KX_APPLICATION_LIMIT: return 8109;
    case KX_ID_AND_NAME_EXIST: return 8057;
    case KX_ID_IN_USE: return 8059;
    case KX_NAME_IN_USE: return 8058;
    default: return 8041;
  }
}

// The message of a failed save (0: none) and its severity.
UINT SaveMessage(int status, int* severity) {
  *severity = KXSEV_STOP;
  switch (status) {
    case KX_DISK_FULL: return 8063;
    case KX_DATABASE_FULL: return 8064;
    case KX_MESSAGE_STORE_FULL: return 8065;
    case KX_TARGET_IN_USE: *severity = KXSEV_WARNING; return 8081;
    case KX_ANSWER_NO: return 0;
    default: return 8040;
  }
}

}  // namespace

KXUserApp::KXUserApp(const KXSessionInfo& session, const std::string& name, int id, int volumeId)
    : m_Session(session), m_Name(name), m_nId(id), m_nVolumeId(volumeId), m_pProfile(std::make_unique<KXAppRecord>()) {}

KXUserApp::~KXUserApp() = default;

std::string KXUserApp::GetWorkFilePath() const {
  if (!winpath::IsSafeName(m_Name.c_str())) return "";
  char dir[MAX_PATH] = {};
  if (!GetProgDir(dir)) return "";
  return winpath::ToLocal((std::string(dir) + m_Name + ".ed").c_str());
}

void KXUserApp::DeleteLocalFiles(const std::string& name) const {
  // The path's extension is cut once: a name with a dot keeps its whole self.
  DeleteAppFiles(((name.empty() ? m_Name : name) + ".ed").c_str());
}

bool KXUserApp::IsExported() const { return m_pProfile->importable != 0; }
int KXUserApp::ModificationNumber() const { return m_pProfile->modnum; }
bool KXUserApp::IsModified() const { return m_pProgram && m_pProgram->IsModified(); }
void KXUserApp::SetModified() {
  if (m_pProgram) m_pProgram->SetModified();
}

void KXUserApp::EnsureDefaultDesign() {
  char dir[MAX_PATH] = {};
  if (!GetProgDir(dir) || !*dir) return;
  const std::string folder = std::string(dir) + "default";
  const std::string path = winpath::ToLocal((folder + "\\default.ed").c_str());
  if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  ::CreateDirectoryA(winpath::ToLocal(folder.c_str()).c_str(), nullptr);
  flow::Program program(path.c_str(), false);
  program.Activate();
  auto* main = new flow::Page(&program, "Main", flow::Page::kMain, false);
  program.AddPage(main);
  // A new application starts on Main with its Start block, where a call
  // comes in, and its End block, where it ends: blocks the palette does not
  // offer and the user cannot delete, which the built code's Begin, End and
  // Continue labels stand for. The Start block at the top left, the End
  // block at the bottom right of the first screen: a copy takes the End block
  // along and places what it pastes from the copy's top-left corner, which
  // an End block below and right of the drawing leaves where it was.
  static const struct {
    int type;
    const char* name;
    int x, y;
  } kSystemBlocks[] = {{142, "Begin", 40, 40}, {396, "End", 330, 380}};
  main->Activate();
  flow::Icons* icons = flow::Host().CurrentIcons();
  for (const auto& s : kSystemBlocks) {
    flow::DazozEroruIcon* icon = icons ? icons->FindIcon(s.type) : nullptr;
    if (!icon) continue;
    int x = s.x, y = s.y;
    kxview::SnapToGrid(x, y);
    int refused = -1;
    auto* block = new flow::DazozEroru(main, s.name, icon->GetInfo(), icon, x, y, refused);
    if (refused != 0) {
      delete block;
      continue;
    }
    main->AddDazozEroru(block);
    // The End block has no parameters and no exits: finished as it is made.
    if (s.type == 396) qrbSDOSetIconFinished(block->GetModelHandle(), 1);
  }
  flow::WriteProgramFile(path.c_str(), &program);
}

bool KXUserApp::IsComplete() const { return m_pProgram && m_pProgram->AreBlocksFinished(); }

void KXUserApp::FillOpenRequest(KXOpenRequest& r) const {
  r = KXOpenRequest{};
  r.customerid = 1;
  r.appid = m_nId;
  std::snprintf(r.appname, sizeof r.appname, "%s", m_Name.c_str());
  r.volumeid = m_nVolumeId;
}

void KXUserApp::TakeProfile(const KXAppRecord& record) {
  *m_pProfile = record;
  m_pProfile->appname[sizeof m_pProfile->appname - 1] = '\0';
  m_nId = record.appprofid;
  m_nVolumeId = record.volumeid;
}

void KXUserApp::FillPropertiesRecord(KXAppRecord& r) const {
  r = *m_pProfile;
  r.customerid = 1;
  r.appprofid = m_nId;
  r.volumeid = m_nVolumeId;
  std::snprintf(r.appname, sizeof r.appname, "%s", m_Name.c_str());
  r.lockingdatetime = KXTime{};  // the client library stamps it
}

void KXUserApp::CopyProfileToProgram() {
  if (!m_pProgram) return;
  const KXTime lockTime = m_pProgram->app.lockingdatetime;
  FillPropertiesRecord(m_pProgram->app);
  m_pProgram->app.lockingdatetime = lockTime;
}

void KXUserApp::CopyProfileFromProgram() {
  if (!m_pProgram) return;
  const KXAppRecord& r = m_pProgram->app;
  const KXTime lockTime = m_pProfile->lockingdatetime;
  *m_pProfile = r;
  // Texts of the file end inside their fields, whatever the file held.
  auto end = [](char* field, size_t width) { field[width - 1] = '\0'; };
  KXAppRecord& p = *m_pProfile;
  end(p.appdescr, sizeof p.appdescr);
  end(p.appname, sizeof p.appname);
  end(p.appspokenname, sizeof p.appspokenname);
  end(p.verffaxnum, sizeof p.verffaxnum);
  end(p.verfcontactid, sizeof p.verfcontactid);
  end(p.expansiondigits, sizeof p.expansiondigits);
  end(p.lockingpc, sizeof p.lockingpc);
  end(p.lockinguser, sizeof p.lockinguser);
  end(p.runfilepath, sizeof p.runfilepath);
  end(p.rllfilepath, sizeof p.rllfilepath);
  end(p.misafilepath, sizeof p.misafilepath);
  end(p.designfilepath, sizeof p.designfilepath);
  // The flags read as the record's yes and no.
  p.spokennamerecorded = r.spokennamerecorded != 0;
  p.importable = r.importable != 0;
  p.compiledok = r.compiledok != 0;
  p.mntadnthrudial = 0;
  p.lockingdatetime = lockTime;
  if (r.appprofid > 0) m_nId = r.appprofid;
  if (r.volumeid > 0) m_nVolumeId = r.volumeid;
}

namespace {
constexpr const char* kRestoredMarker = "This application is newly restored. Administrator must reopen and resave.";
}  // namespace

int KXUserApp::ClearRestoredMarker() {
  if (m_Session.localMode || m_bLocalCopy) return 0;
  if (std::strncmp(m_pProfile->appdescr, kRestoredMarker, sizeof m_pProfile->appdescr) != 0) return 0;
  m_pProfile->appdescr[0] = '\0';
  KXAppRecord record{};
  FillPropertiesRecord(record);
  int status;
  {
    kxsession::WaitCursor wait;
    status = KXFileProperties(&record);
  }
  sodium_memzero(&record, sizeof record);
  if (status == 0) return 0;
  UINT msg = 8036;
  if (status == KX_DISK_FULL) msg = 8063;
  if (status == KX_DATABASE_FULL) msg = 8064;
  if (status == KX_MESSAGE_STORE_FULL) msg = 8065;
  kxsession::Tell(msg, KXSEV_WARNING);
  return 1;
}

bool KXUserApp::WriteWorkFile() {
  std::string path = GetWorkFilePath();
  if (path.empty() || !m_pProgram) return false;
  // The file carries the application's profile: a recovery restores it.
  CopyProfileToProgram();
  if (bool written = false; SaveInFrame(written)) {
    if (!written) return false;
  } else if (!flow::WriteProgramFile(path.c_str(), m_pProgram.get())) {
    return false;
  }
  WriteOwner();
  return true;
}

void KXUserApp::WriteOwner() const {
  if (m_Session.localMode || m_bLocalCopy) return;
  kxsession::WorkFileOwner o;
  o.user = m_Session.user;
  o.system = m_Session.system;
  o.id = m_nId;
  o.volumeId = m_nVolumeId;
  kxsession::WriteOwner(GetWorkFilePath(), o);
}

int KXUserApp::OpenWorkFile(bool orBackup, bool* fromBackup) {
  std::string path = GetWorkFilePath();
  if (path.empty()) return 1;
  // Opened for the server: in a window of the frame, as the user sees it.
  if (flow::Program* shown = nullptr; !orBackup && OpenInFrame(path, shown)) {
    if (!shown) return 1;
    if (shown != m_pProgram.get()) m_pProgram.reset(shown);
    return 0;
  }
  flow::Program* program = flow::ReadProgramFile(path.c_str());
  // A work file damaged by a crash during its write: its backup is whole.
  if (!program && orBackup) {
    program = flow::ReadProgramFile(flow::BackupPath(path.c_str()).c_str());
    if (fromBackup) *fromBackup = program != nullptr;
  }
  if (!program) return 1;
  program->SetName(path.c_str());
  m_pProgram.reset(program);
  return 0;
}

int KXUserApp::Open(int type) {
  if (!kxsession::IsFileNameText(m_Name)) {
    kxsession::Tell(8121, KXSEV_WARNING);
    return 1;
  }
  const bool local = m_Session.localMode;
  if (type == kNew) {
    // A New never replaces an application kept in the work folder: not a
    // local one, and not the unsaved work of an application of that name
    // (asked before the server makes anything).
    std::string path = GetWorkFilePath();
    if (!path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      kxsession::Tell(8058, KXSEV_WARNING);
      return 1;
    }
  }
  if (type == kLocalCopy) {
    if (OpenWorkFile(true) != 0) return 1;
    m_bLocalCopy = true;
    m_pProgram->SetModified();
    return 0;
  }
  if (type == kRecover) {
    const int status = OpenForRecovery();
    m_bRecovered = status == 0;
    return status;
  }
  KXOpenRequest request;
  FillOpenRequest(request);
  KXAppRecord record{};
  int status;
  {
    kxsession::WaitCursor wait;
    status = type == kNew ? KXFileNew(&request, &record) : KXFileOpen(&request, &record);
  }
  if (status != 0) {
    int result = 1;
    if (UINT msg = OpenMessage(status, type, &result)) kxsession::Tell(msg, KXSEV_WARNING);
    return result;
  }
  m_bLockHeld = !local;
  if (!local) TakeProfile(record);

  if (OpenWorkFile(false) != 0 || !WriteWorkFile()) {
    // No lock is left behind for an application this designer could not show.
    CloseFrameWindows();
    m_pProgram.reset();
    if (m_bLockHeld) {
      KXFileClose(1, m_nId);
      m_bLockHeld = false;
    }
    if (type == kNew && !local) KXFileDelete(1, m_nId, m_Name.c_str(), 0);
    return 1;
  }
  OpenLinks();
  m_pProgram->ClearModified();
  return 0;
}

int KXUserApp::OpenForRecovery() {
  // The edits of the work file, with the profile it was saved with.
  bool fromBackup = false;
  if (OpenWorkFile(true, &fromBackup) != 0) return 1;
  const int ownerId = m_nId, ownerVolume = m_nVolumeId;
  CopyProfileFromProgram();
  // A file of another application's id (copied or renamed) is not taken
  // for this one.
  if (ownerId > 0 && m_nId != ownerId) {
    *m_pProfile = KXAppRecord{};
    m_nId = ownerId;
    m_nVolumeId = ownerVolume;
  }
  // Whether the server still holds the lock of the session that wrote the
  // work file: this user's, from this machine (the caller offers only this
  // user's work of this system for the server). A lock this user holds
  // from another machine belongs to a designer that may still run.
  bool lockHeld = false;
  const std::string here = m_Session.localMode ? std::string() : kxsession::ClientAddress();
  if (!here.empty() && m_pProfile->appprofid == m_nId) {
    std::vector<kxsession::ListedApp> locked;
    int status;
    {
      kxsession::WaitCursor wait;
      status = kxsession::ListApplications(5, m_nId, locked);
    }
    for (const kxsession::ListedApp& a : locked)
      if (status == 0 && a.id == m_nId) lockHeld = a.lockingUser == m_Session.user && a.lockingPc == here;
  }
  if (lockHeld) {
    KXAppRecord record{};
    FillPropertiesRecord(record);
    // The imports the program's libraries name, as the session that wrote
    // the file last gave them to the server.
    m_pLinks->LoadImports({});
    std::vector<KXImportLink> imports;
    for (const KXImportRec& import : m_pLinks->Imports()) imports.push_back({1, import.id, 0});
    imports.push_back({0, 0, 0});
    KXRecoveryRecord request{};
    std::memcpy(request.saved, &record, sizeof request.saved);
    std::memcpy(request.pending, &record, sizeof request.pending);
    request.committedImports = request.workingImports = reinterpret_cast<int*>(imports.data());
    int status;
    {
      kxsession::WaitCursor wait;
      status = KXFileOpenOnRecovery(&request);
    }
    sodium_memzero(&record, sizeof record);
    if (status != 0) {
      kxsession::Tell(8041, KXSEV_WARNING);
    } else {
      m_bLockHeld = true;
    }
    // The work file holds what was read, unless its backup stood in.
    if (fromBackup && !WriteWorkFile()) {
      Close(true);  // the backup is all there is of the work
      return 1;
    }
    OpenLinks();
    m_pProgram->SetModified();
    return 0;
  } else {
    // The lock went meanwhile (or the file is older than the profile it
    // carries): the application is opened as any open does, and the
    // work file's edits put over the server's copy once it is held. A
    // refusal leaves the work file as it is.
    std::unique_ptr<flow::Program> edits = std::move(m_pProgram);
    KXOpenRequest request;
    FillOpenRequest(request);
    KXAppRecord record{};
    int status;
    {
      kxsession::WaitCursor wait;
      status = KXFileOpen(&request, &record);
    }
    if (status != 0) {
      int result = 1;
      if (UINT msg = OpenMessage(status, kOpen, &result)) kxsession::Tell(msg, KXSEV_WARNING);
      return 1;
    }
    m_bLockHeld = true;
    TakeProfile(record);
    m_pProgram = std::move(edits);
  }
  if (!WriteWorkFile()) {
    Close(true);  // the work file as it was still holds the edits
    return 1;
  }
  OpenLinks();
  m_pProgram->SetModified();
  return 0;
}

namespace {
constexpr int kContinueBlockType = 401;
constexpr int kContinueX = 505, kContinueY = 300;
constexpr int kNotifyRepaint = 1, kNotifyDeleted = 3, kNotifyAdded = 4;

// The page of the active application window when it shows the program,
// else the program's Main page.
flow::Page* ActivePageOf(flow::Program* program) {
  if (!program) return nullptr;
  if (HWND main = flow::Host().MainWindow())
    if (auto* view = reinterpret_cast<EditChild*>(::SendMessageA(main, UM_GETACTIVEPAGEVIEW, 0, 0)))
      if (view->GetProgram() == program && view->GetPage()) return view->GetPage();
  return program->GetMainPage();
}

// The block's window comes to the front scrolled to it, the block selected.
void ShowNewBlock(const flow::Page& page, const char* name) {
  HWND main = flow::Host().MainWindow();
  if (!main) return;
  char record[130] = {};
  std::snprintf(record, 128, "%s$%s", page.GetName(), name);
  const std::int16_t select = 1;
  std::memcpy(record + 128, &select, sizeof select);
  ::SendMessageA(main, UM_SHOWBLOCK, 0, LPARAM(record));
}

// The alert of a save that cannot put the application into service.
void TellIncomplete() {
  ::MessageBoxA(flow::Host().MainWindow(), "Incomplete applications cannot be put into service.", "Corvala Alert",
                MB_OK | MB_ICONINFORMATION);
}
}  // namespace

std::string KXUserApp::GetRunFilePath() const {
  const std::string work = GetWorkFilePath();
  if (work.size() < 3) return "";
  return work.substr(0, work.size() - 2) + "run";
}

KXUserApp::BuildResult KXUserApp::WriteAndBuild(int build) {
  if (!WriteWorkFile()) return kWriteFailed;
  if (!build || (!IsComplete() && build != kBuildEvenIncomplete)) return kWritten;
  kxsession::RunDiagnostics(*this);
  m_pProgram->Activate();
  const std::string work = GetWorkFilePath();
  // An old run file never stands in for the one this build makes.
  const std::string run = GetRunFilePath();
  ::unlink(run.c_str());
  if (qrbBuildProgram(work.c_str(), 1, m_nId, 0, nullptr, 0, 0, 0) != 0 ||
      ::GetFileAttributesA(run.c_str()) == INVALID_FILE_ATTRIBUTES)
    return kBuildFailed;
  // An exported application's library file: its pages in the library form.
  if (IsExported() && !kxsession::BuildLibraryFile(*m_pProgram, work, m_nId)) return kBuildFailed;
  return kBuilt;
}

int KXUserApp::Save(int build) {
  if (ClearRestoredMarker() != 0) return 1;
  if (build && m_Session.localMode && !m_bLocalCopy) return SaveLocalBuild();
  // The application's own program is written, and the write checked, before
  // anything goes to the server.
  const BuildResult built = WriteAndBuild(build && !m_bLocalCopy);
  if (built == kWriteFailed) {
    if (m_pProgram) m_pProgram->SetModified();
    return 1;
  }
  if (!build || m_bLocalCopy) return 0;
  // A program whose build failed goes to the server incomplete: the run file
  // there is never one of an older state.
  const bool complete = built == kBuilt;
  if (built == kBuildFailed || (!complete && kxsession::DiagnosticsOn())) TellIncomplete();
  const int status = SaveOnServer(KX_SAVE, complete ? 1 : 0);
  if (status != 0) {
    m_pProgram->SetModified();
    int severity;
    if (UINT msg = SaveMessage(status, &severity)) kxsession::Tell(msg, severity);
    return 1;
  }
  m_pProgram->ClearModified();
  return 0;
}

int KXUserApp::SaveOnServer(int saveType, int complete) {
  KXAppRecord record{};
  int status;
  {
    kxsession::WaitCursor wait;
    status = KXFileSave(1, m_nId, complete, saveType, &record);
  }
  if (status == 0 && !m_Session.localMode) TakeProfile(record);
  return status;
}

bool KXUserApp::AddContinueBlock() {
  flow::Page* page = ActivePageOf(m_pProgram.get());
  if (!page || page->FindDazozEroru("Continue")) return false;
  page->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons() ? flow::Host().CurrentIcons()->FindIcon(kContinueBlockType)
                                                           : nullptr;
  if (!icon) return false;
  int x = kContinueX, y = kContinueY;
  kxview::SnapToGrid(x, y);
  int refused = -1;
  auto* block = new flow::DazozEroru(page, "Continue", icon->GetInfo(), icon, x, y, refused);
  if (refused != 0) {
    delete block;
    return false;
  }
  page->AddDazozEroru(block);
  // The block has no parameters and no exits: finished as it is made, so the
  // export's build goes ahead.
  qrbSDOSetIconFinished(block->GetModelHandle(), 1);
  flow::Host().NotifyAllWindows(block, kNotifyAdded, 0);
  ShowNewBlock(*page, "Continue");
  flow::Host().NotifyAllWindows(block, kNotifyRepaint, 0);
  return true;
}

void KXUserApp::RemoveContinueBlock() {
  // Found by name: the block an export made may come from the file of an
  // earlier session.
  flow::Page* page = ActivePageOf(m_pProgram.get());
  flow::DazozEroru* block = page ? page->FindDazozEroru("Continue") : nullptr;
  if (!block || block->GetType() != kContinueBlockType) return;
  flow::Host().NotifyAllWindows(block, kNotifyDeleted, 0);
  page->DeleteDazozEroru(block);
  if (HWND main = flow::Host().MainWindow()) ::SendMessageA(main, UM_MODELCHANGED_NOTICE, 0, 1);
}

int KXUserApp::Export() {
  if (!m_pProgram) return 1;
  const int exported = m_pProfile->importable;
  m_pProfile->importable = 1;
  AddContinueBlock();
  if (ClearRestoredMarker() != 0) {
    WriteWorkFile();
    m_pProgram->SetModified();
    return 1;
  }
  const BuildResult built = WriteAndBuild(1);
  int status = KX_FAILED;
  if (built == kBuilt) status = SaveOnServer(KX_SAVE_EXPORT, 1);
  if (status != 0) {
    m_pProfile->importable = exported;
    RemoveContinueBlock();
    if (built == kBuilt || built == kBuildFailed) {
      int severity = KXSEV_STOP;
      UINT msg = 8037;
      if (status == KX_DISK_FULL) msg = 8063;
      if (status == KX_DATABASE_FULL) msg = 8064;
      if (status == KX_MESSAGE_STORE_FULL) msg = 8065;
      kxsession::Tell(msg, severity);
    }
    WriteWorkFile();
    m_pProgram->SetModified();  // after the write, which clears the mark
    return 1;
  }
  kxsession::Tell(8125, KXSEV_INFO);
  m_pProgram->ClearModified();
  return 0;
}

int KXUserApp::UndoExport() {
  if (!m_pProgram) return 1;
  m_pProfile->importable = 0;
  RemoveContinueBlock();
  if (ClearRestoredMarker() != 0) {
    WriteWorkFile();
    m_pProgram->SetModified();
    return 1;
  }
  const BuildResult built = WriteAndBuild(1);
  int status = KX_FAILED;
  if (built != kWriteFailed) status = SaveOnServer(KX_SAVE_UNDO_EXPORT, built == kBuilt ? 1 : 0);
  if (status != 0) {
    m_pProfile->importable = 1;
    AddContinueBlock();
    if (built != kWriteFailed) {
      UINT msg = 8038;
      switch (status) {
        case 22: msg = 8117; break;
        case 23: msg = 8085; break;
        case KX_DISK_FULL: msg = 8063; break;
        case KX_DATABASE_FULL: msg = 8064; break;
        case KX_MESSAGE_STORE_FULL: msg = 8065; break;
        case KX_ANSWER_NO: msg = 0; break;
        default: break;
      }
      if (msg) kxsession::Tell(msg, KXSEV_STOP);
    }
    WriteWorkFile();
    m_pProgram->SetModified();  // after the write, which clears the mark
    return 1;
  }
  kxsession::Tell(8126, KXSEV_INFO);
  m_pProgram->ClearModified();
  return 0;
}

namespace {
// Overwrites a secret's text before it is let go.
void WipeText(std::string& s) {
  sodium_memzero(s.data(), s.size());
  s.clear();
}
}  // namespace

KXUserApp::Properties::~Properties() {
  WipeText(password);
  WipeText(confirmation);
}

KXUserApp::Properties KXUserApp::GetProperties() const {
  Properties p;
  auto text = [](const char* field, size_t width) { return std::string(field, strnlen(field, width)); };
  p.description = text(m_pProfile->appdescr, sizeof m_pProfile->appdescr);
  p.faxNumber = text(m_pProfile->verffaxnum, sizeof m_pProfile->verffaxnum);
  p.contact = text(m_pProfile->verfcontactid, sizeof m_pProfile->verfcontactid);
  p.faxNumberModifiable = m_pProfile->verffaxnummodifiable != 0;
  p.faxConfirmationModifiable = m_pProfile->comfprmtmodifiable != 0;
  p.passwordEnabled = m_pProfile->updatepsswdneeded != 0;
  p.password = p.confirmation = kPasswordPlaceholder;
  return p;
}

int KXUserApp::UpdateProperties(Properties& p) {
  // The texts go whatever happens here.
  struct Wipe {
    Properties& p;
    ~Wipe() {
      WipeText(p.password);
      WipeText(p.confirmation);
      p.password = p.confirmation = kPasswordPlaceholder;
    }
  } wipe{p};
  if (p.description.size() > 100) p.description.resize(100);
  KXAppRecord record = *m_pProfile;
  record.customerid = 1;
  std::snprintf(record.appdescr, sizeof record.appdescr, "%s", p.description.c_str());
  std::snprintf(record.verffaxnum, sizeof record.verffaxnum, "%s", p.faxNumber.c_str());
  std::snprintf(record.verfcontactid, sizeof record.verfcontactid, "%s", p.contact.c_str());
  record.verffaxnummodifiable = p.faxNumberModifiable ? 1 : 0;
  record.comfprmtmodifiable = p.faxConfirmationModifiable ? 1 : 0;
  record.updatepsswdneeded = p.passwordEnabled ? 1 : 0;
  if (p.passwordEnabled && p.password != kPasswordPlaceholder) {
    if (p.password != p.confirmation) {
      kxsession::Tell(8054, KXSEV_WARNING, "Telset maintenance password");
      return -1;
    }
    // The minimum comes from the server's security profile; without one
    // that can be read, no password is accepted.
    int minimum = 0;
    if (m_Session.localMode || !kxsession::MinPasswordLength(minimum) || p.password.size() < size_t(minimum) ||
        p.password.size() > 16) {
      kxsession::Tell(8108, KXSEV_WARNING, "Telset maintenance password");
      return -1;
    }
    if (KXEncryptString(p.password.c_str(), record.updatepsswd) != 0) {
      kxsession::Tell(8036, KXSEV_WARNING);
      return 1;
    }
  }
  int status;
  {
    kxsession::WaitCursor wait;
    status = KXFileProperties(&record);
  }
  if (status != 0) {
    UINT msg = 8036;
    if (status == KX_DISK_FULL) msg = 8063;
    if (status == KX_DATABASE_FULL) msg = 8064;
    if (status == KX_MESSAGE_STORE_FULL) msg = 8065;
    kxsession::Tell(msg, KXSEV_WARNING);
    return 1;
  }
  // Only the check value stays.
  std::memcpy(m_pProfile->updatepsswd, record.updatepsswd, sizeof record.updatepsswd);
  m_pProfile->updatepsswdneeded = record.updatepsswdneeded;
  std::memcpy(m_pProfile->appdescr, record.appdescr, sizeof record.appdescr);
  std::memcpy(m_pProfile->verffaxnum, record.verffaxnum, sizeof record.verffaxnum);
  std::memcpy(m_pProfile->verfcontactid, record.verfcontactid, sizeof record.verfcontactid);
  m_pProfile->verffaxnummodifiable = record.verffaxnummodifiable;
  m_pProfile->comfprmtmodifiable = record.comfprmtmodifiable;
  sodium_memzero(&record, sizeof record);
  WriteWorkFile();
  if (m_pProgram) m_pProgram->SetModified();  // the program's copy is saved with the next save
  return 0;
}

namespace {
UINT SaveAsMessage(int status, int* severity) {
  *severity = KXSEV_STOP;
  switch (status) {
    case 20: return 8082;
    case KX_ANSWER_NO: return 0;
    case KX_DISK_FULL: return 8063;
    case KX_DATABASE_FULL: return 8064;
    case KX_MESSAGE_STORE_FULL: return 8065;
    case KX_TARGET_IMPORTED: return 8080;
    case KX_TARGET_IN_USE: return 8081;
    case KX_ID_IN_USE: *severity = KXSEV_WARNING; return 8059;
    case KX_NAME_IN_USE: *severity = KXSEV_WARNING; return 8058;
    default: return 8040;
  }
}
}  // namespace

int KXUserApp::SaveAs(const std::string& name, int id, int volumeId) {
  if (!m_pProgram) return 1;
  if (ClearRestoredMarker() != 0) return 1;
  const std::string oldName = m_Name;
  const int oldId = m_nId, oldVolume = m_nVolumeId;
  auto restore = [&] {
    m_Name = oldName;
    m_nId = oldId;
    m_nVolumeId = oldVolume;
    m_pProgram->SetName(GetWorkFilePath().c_str());
    m_pProgram->SetModified();
  };
  m_Name = name;
  m_nId = id;
  m_nVolumeId = volumeId;
  m_pProgram->SetName(GetWorkFilePath().c_str());
  const BuildResult built = WriteAndBuild(1);
  if (built == kWriteFailed) {
    restore();
    return 1;
  }
  if (built == kBuildFailed || (built != kBuilt && kxsession::DiagnosticsOn())) TellIncomplete();
  KXAppRecord record{};
  int status;
  {
    kxsession::WaitCursor wait;
    status = KXFileSaveAs(1, oldId, built == kBuilt ? 1 : 0, 1, id, name.c_str(), volumeId, m_pProfile->modnum, &record);
  }
  if (status != 0) {
    int severity;
    if (UINT msg = SaveAsMessage(status, &severity)) kxsession::Tell(msg, severity);
    DeleteLocalFiles(name);
    restore();
    return 1;
  }
  if (!m_Session.localMode) TakeProfile(record);
  WriteWorkFile();
  if (!m_Session.localMode) DeleteLocalFiles(oldName);
  m_pProgram->ClearModified();
  return 0;
}

int KXUserApp::AutoSave() {
  if (ClearRestoredMarker() != 0) return 1;
  return WriteWorkFile() ? 0 : 1;
}

int KXUserApp::Close(bool keepWork) {
  if (m_bLocalCopy) return 0;  // never open on the server; its file stays
  int status = 0;
  if (m_bLockHeld || !m_Session.localMode) {
    kxsession::WaitCursor wait;
    status = KXFileClose(1, m_nId);
  }
  // Closed on the server, or not open there any more: the lock is gone.
  if (status == 0 || status == KX_NOT_OPEN) {
    m_bLockHeld = false;
    if (!m_Session.localMode && !keepWork) DeleteLocalFiles("");
    return 0;
  }
  return status;
}
