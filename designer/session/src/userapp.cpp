// An application open in the designer: open, new, recovery, save and close
// over the client library, the work file through the program file.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <flow/progfile.h>
#include <flow/program.h>
#include <kx/paths.h>
#include <kxclient/kxclient.h>
#include <session/userapp.h>

#include "owner.h"
#include "report.h"

#include <cstdio>
#include <cstring>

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
  program.AddPage(new flow::Page(&program, "Main", flow::Page::kMain, false));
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

bool KXUserApp::WriteWorkFile() {
  std::string path = GetWorkFilePath();
  if (path.empty() || !m_pProgram) return false;
  if (!flow::WriteProgramFile(path.c_str(), m_pProgram.get())) return false;
  WriteOwner();
  return true;
}

void KXUserApp::WriteOwner() const {
  if (m_Session.localMode) return;
  kxsession::WorkFileOwner o;
  o.user = m_Session.user;
  o.system = m_Session.system;
  o.id = m_nId;
  o.volumeId = m_nVolumeId;
  kxsession::WriteOwner(GetWorkFilePath(), o);
}

int KXUserApp::OpenWorkFile(bool orBackup) {
  std::string path = GetWorkFilePath();
  if (path.empty()) return 1;
  flow::Program* program = flow::ReadProgramFile(path.c_str());
  // A work file damaged by a crash during its write: its backup is whole.
  if (!program && orBackup) program = flow::ReadProgramFile(flow::BackupPath(path.c_str()).c_str());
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
  if (type == kNew && local) {
    // A local New never replaces an application kept in the work folder.
    std::string path = GetWorkFilePath();
    if (!path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      kxsession::Tell(8058, KXSEV_WARNING);
      return 1;
    }
  }
  std::unique_ptr<flow::Program> recovered;
  if (type == kRecover) {
    // The edits of the work file are read before the server's copy takes
    // its place, then put back over it once the lock is held again.
    if (OpenWorkFile(true) != 0) return 1;
    recovered = std::move(m_pProgram);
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

  if (type == kRecover) {
    m_pProgram = std::move(recovered);
    if (!WriteWorkFile()) {
      Close();
      return 1;
    }
    m_pProgram->SetModified();
    return 0;
  }
  if (OpenWorkFile(false) != 0 || !WriteWorkFile()) {
    // No lock is left behind for an application this designer could not show.
    m_pProgram.reset();
    if (m_bLockHeld) {
      KXFileClose(1, m_nId);
      m_bLockHeld = false;
    }
    if (type == kNew && !local) KXFileDelete(1, m_nId, m_Name.c_str(), 0);
    return 1;
  }
  m_pProgram->ClearModified();
  return 0;
}

int KXUserApp::Save(int build) {
  // The application's own program is written, and the write checked, before
  // anything goes to the server.
  if (!WriteWorkFile()) {
    if (m_pProgram) m_pProgram->SetModified();
    return 1;
  }
  if (!build) return 0;
  const bool complete = IsComplete();
  KXAppRecord record{};
  int status;
  {
    kxsession::WaitCursor wait;
    status = KXFileSave(1, m_nId, complete ? 1 : 0, KX_SAVE, &record);
  }
  if (status != 0) {
    m_pProgram->SetModified();
    int severity;
    if (UINT msg = SaveMessage(status, &severity)) kxsession::Tell(msg, severity);
    return 1;
  }
  if (!m_Session.localMode) TakeProfile(record);
  m_pProgram->ClearModified();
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
  if (!WriteWorkFile()) {
    restore();
    return 1;
  }
  KXAppRecord record{};
  int status;
  {
    kxsession::WaitCursor wait;
    status = KXFileSaveAs(1, oldId, IsComplete() ? 1 : 0, 1, id, name.c_str(), volumeId, m_pProfile->modnum, &record);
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

int KXUserApp::AutoSave() { return WriteWorkFile() ? 0 : 1; }

int KXUserApp::Close() {
  int status = 0;
  if (m_bLockHeld || !m_Session.localMode) {
    kxsession::WaitCursor wait;
    status = KXFileClose(1, m_nId);
  }
  // Closed on the server, or not open there any more: the lock is gone.
  if (status == 0 || status == KX_NOT_OPEN) {
    m_bLockHeld = false;
    if (!m_Session.localMode) DeleteLocalFiles("");
    return 0;
  }
  return status;
}
