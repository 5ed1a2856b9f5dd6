// The exports: each body runs inside one frame (module state, local mode,
// the exception guard and the mapping of a full server).
#include "caos.h"
#include "cldap.h"
#include "clientlog.h"
#include "session.h"

#include <kxclient/kxclient.h>
#include <selvo.h>

#include <mfc/afxwin.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

namespace kxc {
namespace {

// The library's MFC application object. ExitInstance closes the log when the module goes, so
// messages after KXTermCorvala still reach the file.
class CorvalaClientApp : public CWinApp {
 public:
  CorvalaClientApp() : CWinApp("Corvala") {}
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override {
    CloseClientLog();
    return 0;
  }
};
CorvalaClientApp theApp;

enum Full { kNoFull, kFull, kFullOrLimit };

// Replaces a general failure code by the reason found in the directory's error list, the first
// match in the order disk, database, message store, limit. A result of 36 with kWdDiskFull in the
// list, for example, becomes KX_DISK_FULL. Success passes unchanged, even when errors were
// recorded on the way.
int MapFull(int rc, Full full) {
  if (rc == 0 || full == kNoFull) return rc;
  CLDAP* l = CLDAP::GetInstance();
  DirectoryError e;
  if (l->FindErrorByCode(kWdDiskFull, &e)) return KX_DISK_FULL;
  if (l->FindErrorByCode(kWdDatabaseFull, &e)) return KX_DATABASE_FULL;
  if (l->FindErrorByCode(kWdMessageStoreFull, &e)) return KX_MESSAGE_STORE_FULL;
  if (full == kFullOrLimit && l->FindErrorByCode(kWdApplicationLimit, &e)) return KX_APPLICATION_LIMIT;
  return rc;
}

// The frame of an export. `local` is the result in local mode (-1: no
// shortcut).
template <class Body>
int Frame(int line, int local, Full full, bool moduleState, Body body) {
  std::optional<AFX_MAINTAIN_STATE2> guard;
  if (moduleState) guard.emplace(AfxGetStaticModuleState());
  // The shortcut skips the body, so output parameters stay as the caller left them. An export that
  // must fill them in local mode passes -1.
  if (local >= 0 && LocalMode()) return local;
  try {
    // Errors of an earlier request never speak for this one.
    if (!LocalMode()) CLDAP::GetInstance()->ClearErrors();
    int rc = body();
    return MapFull(rc, full);
  } catch (...) {
    // An exception must not leave through the C interface, so it ends here as KX_FAILED. The line
    // comes from the export and tells which one threw.
    WriteClientLog(1, "Exception occurred @ File: %s, line %d\n", __FILE__, line);
    return KX_FAILED;
  }
}

// The body is variadic because its commas would otherwise split it into several macro arguments.
// It becomes a lambda, so a return in it leaves only the body and its result still goes through
// MapFull.
#define KX_FRAME(local, full, ...) Frame(__LINE__, local, full, true, [&]() -> int __VA_ARGS__)

// Answers for a local session with the request's own name and id; the other fields are zero. The
// name is read up to 60 characters, so it needs no closing zero when it fills them.
void ClearRecordForLocal(KXAppRecord* out, const KXOpenRequest* req) {
  std::memset(out, 0, sizeof *out);
  CopyField(out->appname, sizeof out->appname, std::string(req->appname, strnlen(req->appname, 60)));
  out->appprofid = req->appid;
}

std::string RequestName(const KXOpenRequest* req) { return std::string(req->appname, strnlen(req->appname, 60)); }

}  // namespace
}  // namespace kxc

using namespace kxc;

extern "C" {

// Starts the session. It has its own state guard and catch, because it sets the local mode that
// Frame asks for. A null server address means a local session: the log is still opened, but COM
// and the login are left out.
KXStatus KXInitCorvala(int, int customerId, int completeFlag, const char* credential, const char* loginText,
                       const char* serverAddress, int, const char* userId, int logLevel, int logInterval,
                       const char* contextId, const char* locationId, int sslPort, int sslLevel) {
  AFX_MAINTAIN_STATE2 guard(AfxGetStaticModuleState());
  try {
    // Each session decides afresh: a local one before leaves nothing behind.
    SetLocalMode(!serverAddress);
    if (logLevel > 0) {
      std::string dir;
      ReadProgDir(dir);
      OpenClientLog(dir, logLevel, logInterval);
    }
    if (LocalMode()) return 0;
    // A repeated CoInitialize gives S_FALSE, which FAILED does not count as an error. It has to
    // come before CoInitializeSecurity.
    if (FAILED(CoInitialize(nullptr))) return KX_FAILED;
    WriteClientLog(3, "COM libraries initialized.\n");
    if (FAILED(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 1, 1, nullptr, 0, nullptr))) return KX_FAILED;
    WriteClientLog(3, "COM security initialized.\n");
    WriteClientLog(3, "WinSock Initialized\n");
    WriteClientLog(2, "SSL Settings:  Port=%d, Level=%d.\n", sslPort, sslLevel);
    return InitCorvala(customerId, completeFlag, credential, loginText, serverAddress, userId, contextId, locationId,
                       sslPort, sslLevel);
  } catch (...) {
    WriteClientLog(1, "Exception occurred @ File: %s, line %d\n", __FILE__, __LINE__);
    return KX_FAILED;
  }
}

// Goes back through the steps of KXInitCorvala: CleanUpDeleted runs while the session still
// stands, then TermCorvala, and COM is released last. A local session skips all of it, having
// never initialized COM.
KXStatus KXTermCorvala(void) {
  return KX_FRAME(0, kNoFull, {
    CAOS::GetInstance()->CleanUpDeleted();
    TermCorvala();
    CoUninitialize();
    WriteClientLog(3, "COM libraries uninitialized.\n");
    return 0;
  });
}

// Reads the version number from the profile of system service 3. Each result overwrites the one
// before, so with several the last one stays; with none the buffer is untouched and the call still
// returns 0.
KXStatus KXGetServerVersion(int, const char*, char* version) {
  return KX_FRAME(0, kNoFull, {
    CLDAP* l = CLDAP::GetInstance();
    CLdapFilter f("SYSTEMSERVICEPROF");
    f.AddCondition("sysserviceid", 3, kEq);
    CAttrList a;
    a.Add({"vernum"});
    if (FAILED(l->Search(f, a, true))) {
      l->LogDirectoryErrors("KXGetServerVersion");
      return KX_SESSION_FAILED;
    }
    for (;;) {
      std::string text, v;
      if (FAILED(l->GetNext(text))) {
        l->LogDirectoryErrors("KXGetServerVersion (2)");
        return KX_SESSION_FAILED;
      }
      if (text.empty()) break;
      // The designer's buffer holds 32 characters.
      if (NextValue(text, v) && version) CopyField(version, 32, v);
    }
    return 0;
  });
}

KXStatus KXGetCustProf(int, short* minLength) {
  return KX_FRAME(0, kNoFull, {
    CLDAP* l = CLDAP::GetInstance();
    CLdapFilter f("SECURITYPROF");
    CAttrList a;
    a.Add({"minpsswdlen"});
    if (FAILED(l->Search(f, a, true))) {
      l->LogDirectoryErrors(nullptr);
      return KX_FAILED;
    }
    for (;;) {
      std::string text;
      int32_t v = 0;
      if (FAILED(l->GetNext(text))) return KX_FAILED;
      if (text.empty()) break;
      if (NextValue(text, v) && minLength) *minLength = short(v);
    }
    return 0;
  });
}

KXStatus KXGetUnusedID(int* id) {
  // Answered before the frame, because the shortcut of Frame could return a status but not set the
  // id.
  if (LocalMode()) {
    if (id) *id = 1000;
    return 0;
  }
  return KX_FRAME(-1, kNoFull, {
    // An id the server hands out is taken only when no application has it.
    int rc = KX_FAILED;
    for (int attempt = 0; attempt < 100; ++attempt) {
      rc = CAOS::GetInstance()->GetUnusedAppID(1, id);
      if (rc) break;
      int version = 0;
      int exists = CLDAP::GetInstance()->QueryApplicationExists(Session().customerId ? Session().customerId : 1, *id,
                                                                version, "");
      // The name asked for is empty, so only the id counts: both codes mean that no application
      // has it, and rc is still 0 from GetUnusedAppID.
      if (exists == KX_NO_APPLICATION || exists == KX_NAME_IN_USE) break;
      // A taken id leads to the next round; any other code is a failed query and is returned as it
      // is.
      if (exists != KX_ID_IN_USE && exists != KX_ID_AND_NAME_EXIST) {
        rc = exists;
        break;
      }
      // Sets the failure again, so that 100 taken ids in a row end in KX_FAILED and not in the 0
      // of the last GetUnusedAppID.
      rc = KX_FAILED;
    }
    if (rc)
      WriteClientLog(3, "Cannot generate unused appID.\n");
    else
      WriteClientLog(3, "Unused appID generates ID: %d.\n", *id);
    return rc;
  });
}

// Local mode only copies the default design under the requested name. With a server, fileNew comes
// first and an incomplete save follows at once; the record is filled before the result of that
// save is tested.
KXStatus KXFileNew(const KXOpenRequest* req, KXAppRecord* out) {
  if (LocalMode()) {
    return KX_FRAME(-1, kNoFull, {
      if (!req || !out) return KX_FAILED;
      ClearRecordForLocal(out, req);
      std::string name = RequestName(req);
      return CopyDefaultDesign(name.c_str(), ".ed") ? KX_SESSION_MISSING : 0;
    });
  }
  return KX_FRAME(-1, kFullOrLimit, {
    if (!req || !out) return KX_FAILED;
    std::string name = RequestName(req);
    int rc = KXCorvalaApp::fileNew(req->customerid, req->appid, name.c_str(), req->volumeid);
    if (rc) return rc;
    KXCorvalaApp* app = FindOpenApp(req->customerid, req->appid);
    if (!app) return KX_SESSION_MISSING;
    rc = app->fileSaveIncomplete();
    app->fillAppRecord(*out);
    if (rc) {
      // A new application that could not be saved is not left open, locked
      // or on the server.
      int mapped = MapFull(rc, kFullOrLimit);
      // The code was mapped before this clean-up, so it rests on the errors of the failed save.
      // The application leaves the open list before it is deleted, so FindOpenApp cannot give out
      // a dead pointer, and the delete comes last because DropNewApplication still reads its
      // fields.
      RemoveOpenApp(app);
      KXCorvalaApp::DropNewApplication(app->saved, app->customerId, app->appId);
      delete app;
      return mapped;
    }
    return 0;
  });
}

// In local mode nothing is opened: the caller gets its own name and id back. With a server,
// fileOpen returns only a status, so the application is then looked up in the open list by
// customer and id.
KXStatus KXFileOpen(const KXOpenRequest* req, KXAppRecord* out) {
  if (LocalMode()) {
    return KX_FRAME(-1, kNoFull, {
      if (!req || !out) return KX_FAILED;
      ClearRecordForLocal(out, req);
      return 0;
    });
  }
  return KX_FRAME(-1, kFull, {
    if (!req || !out) return KX_FAILED;
    std::string name = RequestName(req);
    int rc = KXCorvalaApp::fileOpen(req->customerid, req->appid, name.c_str(), req->volumeid);
    if (rc) return rc;
    KXCorvalaApp* app = FindOpenApp(req->customerid, req->appid);
    if (!app) return KX_SESSION_MISSING;
    app->fillAppRecord(*out);
    return 0;
  });
}

KXStatus KXFileOpenOnRecovery(const KXRecoveryRecord* record) {
  return KX_FRAME(0, kNoFull, {
    if (!record) return KX_FAILED;
    return KXCorvalaApp::fileOpenOnRecovery(*record);
  });
}

KXStatus KXFileClose(int customerId, int appId) {
  return KX_FRAME(0, kFull, {
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    return KXCorvalaApp::fileClose(app);
  });
}

KXStatus KXFileProperties(KXAppRecord* record) {
  return KX_FRAME(0, kNoFull, {
    if (!record) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(record->customerid, record->appprofid);
    if (!app) return KX_NOT_OPEN;
    app->setProperties(*record);
    return 0;
  });
}

KXStatus KXFileDelete(int customerId, int appId, const char* name, int unused) {
  return KX_FRAME(0, kFull, {
    return KXCorvalaApp::fileDelete(customerId, appId, name ? name : "", unused);
  });
}

// The save type and the complete flag choose the operation together. KX_SAVE and
// KX_SAVE_UNDO_EXPORT have a complete and an incomplete form; KX_SAVE_EXPORT takes a complete
// application only and otherwise gives KX_EXPORT_INCOMPLETE. An unknown type gives
// KX_NO_STATE_RULE. The record is filled on success only.
KXStatus KXFileSave(int customerId, int appId, int complete, int saveType, KXAppRecord* out) {
  return KX_FRAME(0, kNoFull, {
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    if (complete) app->state.SetComplete();
    int rc;
    if (saveType == KX_SAVE)
      rc = complete ? app->fileSaveComplete() : app->fileSaveIncomplete();
    else if (saveType == KX_SAVE_EXPORT)
      rc = complete ? app->fileExportComplete() : KX_EXPORT_INCOMPLETE;
    else if (saveType == KX_SAVE_UNDO_EXPORT)
      rc = complete ? app->fileUndoExportComplete() : app->fileUndoExportIncomplete();
    else
      rc = KX_NO_STATE_RULE;
    if (rc == 0 && out) app->fillAppRecord(*out);
    if (rc) {
      // The frame gets kNoFull because the mapping happens here, before CleanUpDeleted. A full
      // server thus returns at once without the clean-up, while other failures still run it and
      // keep their code.
      int mapped = MapFull(rc, kFull);
      if (mapped != rc) return mapped;
    }
    CAOS::GetInstance()->CleanUpDeleted();
    return rc;
  });
}

KXStatus KXFileSaveAs(int customerId, int appId, int complete, int targetCustomerId, int targetAppId,
                      const char* targetName, int targetVolumeId, int value, KXAppRecord* out) {
  return KX_FRAME(0, kFullOrLimit, {
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    SaveAsTarget t;
    t.customerId = targetCustomerId;
    t.appId = targetAppId;
    t.name = targetName ? std::string(targetName).substr(0, 60) : std::string();
    t.volumeId = targetVolumeId;
    t.value = value;
    int rc = app->fileSaveAs(complete != 0, t);
    if (rc == 0 && out) app->fillAppRecord(*out);
    return rc;
  });
}

// ---- items, links, password

KXStatus KXGetDataFromCV(const KXImportLinks* links) {
  // Takes the links over into the application. Missing imports only bring up a message; the links
  // are written all the same, and committedImports follows workingImports only after that write
  // succeeded. An application that is not open counts as success.
  return KX_FRAME(0, kNoFull, {
    if (!links) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(links->customerid, links->appid);
    if (!app) return 0;
    app->setImportLinks(nullptr, links->imports);
    if (KXAppImpInterface::CheckImportedApps(app->workingImports) == KX_IMPORTS_MISSING)
      ShowMessage("Some of the imported applications do not exist or not exported");
    int rc = app->writeWorkingImports();
    if (rc) return rc;
    app->committedImports = app->workingImports;
    return 0;
  });
}

// Same link update as KXGetDataFromCV, but an application that is not open is an error, and
// committedImports is not set here.
KXStatus KXFileImport(const KXImportLinks* links) {
  return KX_FRAME(0, kFull, {
    if (!links) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(links->customerid, links->appid);
    if (!app) return KX_NOT_OPEN;
    app->setImportLinks(nullptr, links->imports);
    return app->writeWorkingImports();
  });
}

// Handles the ResPerm links as KXGetDataFromCV does the imports: written under the saved version
// number first, then committed, so a failed Update leaves committedResPerms as it was.
KXStatus KXGetResPermDataFromCV(int customerId, int appId, const KXResPermLink* links) {
  return KX_FRAME(0, kNoFull, {
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return 0;
    app->setResPermLinks(nullptr, links);
    int rc = KXAppRPLInterface::Update(customerId, appId, app->saved.appvernum, app->workingResPerms);
    if (rc) return rc;
    app->committedResPerms = app->workingResPerms;
    return 0;
  });
}

KXStatus KXResPermUsed(int customerId, int appId, const KXImportLinks* links) {
  return KX_FRAME(0, kFull, {
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    app->setResPermLinks(nullptr, links ? links->resperms : nullptr);
    return app->writeWorkingResPerms();
  });
}

KXStatus KXIsImported(int customerId, int appId, int* imported) {
  return Frame(__LINE__, -1, kNoFull, false, [&]() -> int {
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    // The state is refreshed before it is asked, so the answer does not rest on an old one. Any
    // failure of the refresh becomes KX_IMPORT_QUERY.
    if (app->refreshInUseState() != 0) return KX_IMPORT_QUERY;
    if (imported) *imported = app->state.IsImported() ? 1 : 0;
    return 0;
  });
}

// Voice and fax items share this entry; the item type picks the method, and another type gives
// KX_NO_STATE_RULE.
KXStatus KXManipulateItem(int customerId, int appId, int operation, const KXItemRecord* item) {
  return KX_FRAME(0, kFull, {
    if (!item) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    if (item->itemtype == KX_ITEM_VOICE) return app->manipulateVoiceItem(operation, item->itemid);
    if (item->itemtype == KX_ITEM_FAX) return app->manipulateFaxItem(operation, item->itemid);
    return KX_NO_STATE_RULE;
  });
}

KXStatus KXRecordVoiceItem(int customerId, int appId, const KXItemRecord* item) {
  return KX_FRAME(0, kFull, {
    if (!item) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    return app->recordVoice(*item);
  });
}

KXStatus KXImportVoiceItem(int customerId, int appId, const KXItemRecord* item, const char* wavPath) {
  return KX_FRAME(0, kFull, {
    if (!item) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    return app->importMedia(*item, wavPath, true);
  });
}

KXStatus KXImportFaxItem(int customerId, int appId, const KXItemRecord* item, const char* tiffPath) {
  return KX_FRAME(0, kFull, {
    if (!item) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(customerId, appId);
    if (!app) return KX_NOT_OPEN;
    return app->importMedia(*item, tiffPath, false);
  });
}

KXStatus KXCutCopyPasteItem(int operation, int sourceCustomerId, int sourceAppId, const KXItemRecord* source,
                            int targetCustomerId, int targetAppId, const KXItemRecord* target) {
  return KX_FRAME(0, kFull, {
    if (!source || !target) return KX_FAILED;
    KXCorvalaApp* app = FindOpenApp(sourceCustomerId, sourceAppId);
    std::unique_ptr<KXCorvalaApp> temp;
    if (!app) {
      // The temporary object owns the source for this call only and is not put on the open list
      // here. The plain pointer refers to it, so its owner is declared outside this block.
      temp = std::make_unique<KXCorvalaApp>();
      CLdapFilter f("APPPROFILE");
      f.AddCondition("appprofid", sourceAppId, kEq);
      f.AddCondition("customerid", sourceCustomerId, kEq);
      f.AddCondition("visible", 1, kEq);
      // A search can succeed without a match, so the id is tested too; a source that is missing or
      // not visible gives KX_NOT_OPEN.
      if (KXAppProfileInterface::Search(&temp->saved, f) != 0 || temp->saved.appprofid == 0) return KX_NOT_OPEN;
      temp->customerId = sourceCustomerId;
      temp->appId = sourceAppId;
      app = temp.get();
    }
    return app->copyItem(operation, *source, targetCustomerId, targetAppId, *target);
  });
}

KXStatus KXEncryptString(const char* text, unsigned char* field) {
  return KX_FRAME(0, kFull, {
    if (!text || !field) return KX_ENCRYPT_FAILED;
    short status = 0;
    Selvo_PwdEncrypt(text, field, &status);
    return status ? KX_ENCRYPT_FAILED : 0;
  });
}

// ---- lists

KXStatus KXFilesToDisplay(KXAppListEntry** out, int mode, int customerId, int appId) {
  // No local shortcut here or in the list exports below: the query is called in local mode too,
  // and a null output pointer is refused before it.
  return KX_FRAME(-1, kFull, {
    if (!out) return KX_FAILED;
    return CLDAP::GetInstance()->RetrieveApplicationList(out, mode, customerId, appId);
  });
}

KXStatus KXFilesToPump(KXAppListEntry** out, int) {
  return Frame(__LINE__, -1, kFull, false, [&]() -> int {
    if (!out) return KX_FAILED;
    return CLDAP::GetInstance()->RetrieveApplicationList(out, 1, 1, 0);
  });
}

KXStatus KXVoiceFormsToDisplay(KXVoiceFormEntry** out) {
  return KX_FRAME(-1, kFull, {
    if (!out) return KX_FAILED;
    return CLDAP::GetInstance()->RetrieveVoiceFormList(out);
  });
}

KXStatus KXLanguagesToDisplay(KXLanguageEntry** out) {
  return KX_FRAME(-1, kFull, {
    if (!out) return KX_FAILED;
    return CLDAP::GetInstance()->RetrieveLanguageList(out);
  });
}

KXStatus KXResPermToDisplay(KXResPermEntry** out) {
  return KX_FRAME(-1, kFull, {
    if (!out) return KX_FAILED;
    return CLDAP::GetInstance()->RetrieveResPermList(out);
  });
}

KXStatus KXVolumeToDisplay(KXVolumeEntry** out) {
  return KX_FRAME(-1, kFull, {
    if (!out) return KX_FAILED;
    return CLDAP::GetInstance()->RetrieveVolumeList(out);
  });
}

KXStatus KXFreeAllocatedMemory(void* array) {
  // Frees in local mode as well, where the list exports also call their query.
  return Frame(__LINE__, -1, kNoFull, false, [&]() -> int { return CLDAP::FreeList(array); });
}

KXStatus KXAttachView(void) { return 0; }
KXStatus KXDetachView(void) { return 0; }
KXStatus KXAboutDlg(void) { return 0; }

}  // extern "C"
