// Saving an open application: the dispatch into the state rules and the
// operations the rules call back.
#include "caos.h"
#include "cldap.h"
#include "clientlog.h"
#include "session.h"

#include <corvala/paths.h>

#include <cstring>

namespace kxc {
namespace {
// A save hides the previous version's profile when its number is below this. The profile default
// of 65535 lies above, so a profile still holding it skips that step.
constexpr int kOldVersionLimit = 50100;

int SendDesign(const std::string& name, const std::string& serverPath) {
  return CAOS::GetInstance()->SendFileToServer(kRegistryKey, name.c_str(), serverPath.c_str(), ".ED");
}

// Hides the profile of an old version.
int HideVersion(int customerId, int appId, int version) {
  // Update writes the attribute list as a whole, so the entry is read first and its values are
  // carried over, with visible as the one change.
  KXAppProfile old;
  int rc = KXAppProfileInterface::Search(&old, customerId, appId, version);
  if (rc) return rc;
  KXAppProfile hidden = old;
  hidden.visible = 0;
  return KXAppProfileInterface::Update(old, hidden);
}
}  // namespace

// Expects pending, currentPath and newPath to describe the application that cust and app name;
// copy switches them over before it calls this. Callers cannot tell the causes of a failure apart,
// as each nonzero status becomes the same one.
int KXCorvalaApp::commit(int cust, int app, const std::string& appName) {
  int rc = KXApplication::Commit(pending, cust, app, Session().lockPc, Session().userId, currentPath, newPath);
  return rc ? KX_SAVEAS_TARGET_OPEN : 0;
}

// The state is refreshed first so that the rule decides on current facts; when the refresh fails,
// the rule does not run.
int KXCorvalaApp::runRule(RuleOp op) {
  int rc = refreshState();
  return rc ? rc : KXStateBehaviour::Instance()->Run(op, *this);
}

// The exported flag is cleared before the state is refreshed and the rule runs. If the rule then
// refuses or fails, the flag is set again, since the export was not undone.
int KXCorvalaApp::undoExport(RuleOp op) {
  state.ClearExported();
  int rc = refreshState();
  if (rc) return rc;
  rc = KXStateBehaviour::Instance()->Run(op, *this);
  if (rc) state.SetExported();
  return rc;
}

int KXCorvalaApp::fileSaveIncomplete() { return runRule(OpSaveIncomplete); }
int KXCorvalaApp::fileSaveComplete() { return runRule(OpSaveComplete); }
int KXCorvalaApp::fileExportComplete() { return runRule(OpExport); }
int KXCorvalaApp::fileUndoExportIncomplete() { return undoExport(OpUndoExportIncomplete); }
int KXCorvalaApp::fileUndoExportComplete() { return undoExport(OpUndoExportComplete); }

// Step 10 of a save: the links go back; the status of the failing step, or
// that of a failed write of the committed restriction/permission list.
static int SaveFailed(KXCorvalaApp& app, int status) {
  // A working list falls back to the committed one only after the directory took the write. Only
  // the second write can replace the status: with status 60, a restriction/permission write that
  // returns 36 gives 36, one that returns 0 gives 60, and a failed import write still gives 60.
  int rc = 0;
  if (app.importLinksDiffer()) {
    if (KXAppImpInterface::Update(app.customerId, app.appId, app.saved.appvernum, app.committedImports) == 0)
      app.workingImports = app.committedImports;
  }
  if (app.resPermLinksDiffer()) {
    rc = KXAppRPLInterface::Update(app.customerId, app.appId, app.saved.appvernum, app.committedResPerms);
    if (rc == 0) app.workingResPerms = app.committedResPerms;
  }
  return rc ? rc : status;
}

static void SaveSucceeded(KXCorvalaApp& app) {
  // Runs after the commit, as it makes pending the baseline that the next save compares with.
  // saved is assigned first, so the two link writes below use the version number just saved. Their
  // status does not alter the result of the save.
  app.saved = app.pending;
  app.committedImports = app.workingImports;
  app.committedResPerms = app.workingResPerms;
  KXAppImpInterface::Update(app.customerId, app.appId, app.saved.appvernum, app.committedImports);
  KXAppRPLInterface::Update(app.customerId, app.appId, app.saved.appvernum, app.committedResPerms);
}

// A save whose current or previous version has no profile: 36, logged
// under `method`.
static int VersionMissing(const char* method, const KXAppProfile& saved) {
  WriteClientLog(2, "%s - Cannot save; cannot find current version %i or previous version %i in AppProfile.\n", method,
                 saved.appvernum, saved.apppreviousvernum);
  return KX_DIR_SEARCH;
}

// Files go to the server before the profile entry is changed, and the commit comes last, so a
// failed transfer leaves the current profile entry as it was. Each failing step leaves through
// SaveFailed, which puts the links back.
int KXCorvalaApp::realFileSaveIncomplete(int flag) {
  WriteClientLog(2, "KXCorvalaApp::realFileSaveIncomplete.\n");
  KXAppProfile current;
  int rc = KXAppProfileInterface::Search(&current, customerId, appId, saved.appvernum);
  // Search returns 0 even when nothing matched, so an appprofid still at its default of 0 is what
  // reveals a missing profile.
  if (rc == 0 && current.appprofid == 0) rc = VersionMissing("KXCorvalaApp::realFileSaveIncomplete", saved);
  if (rc) return SaveFailed(*this, rc);
  // With flag 1 the service entry is removed as well, and further down compiledok and importable
  // are cleared to match.
  if (flag == 1) {
    rc = KXAppService::Delete(service);
    if (rc) return SaveFailed(*this, rc);
  }
  rc = SendDesign(name, newPath);
  if (rc) return SaveFailed(*this, rc);
  if (saved.apppreviousvernum < kOldVersionLimit) {
    rc = HideVersion(customerId, appId, saved.apppreviousvernum);
    if (rc) return SaveFailed(*this, rc);
  }
  pending.visible = 1;
  if (flag == 1) {
    pending.compiledok = 0;
    pending.importable = 0;
  }
  // visible and the flags have to be set before this comparison, or a save that changes nothing
  // else would skip the write.
  if (pending != saved) {
    rc = KXAppProfileInterface::Update(saved, pending);
    if (rc) return SaveFailed(*this, rc);
  }
  rc = commit(customerId, appId, name);
  if (rc) return SaveFailed(*this, rc);
  // The service in memory is emptied only after the commit, so a failure before that leaves it as
  // it was.
  if (flag == 1) service = KXAppService();
  SaveSucceeded(*this);
  return 0;
}

// Needs the profiles of both the current and the previous version, where the incomplete save
// checks the current one alone. Besides the design it sends the .RUN file, and for an exported
// application the .RLL file.
int KXCorvalaApp::realFileSaveComplete(int mode) {
  WriteClientLog(2, "KXCorvalaApp::realFileSaveComplete.\n");
  KXAppProfile current, previous;
  int rc = KXAppProfileInterface::Search(&current, customerId, appId, saved.appvernum);
  int rc2 = rc == 0 ? KXAppProfileInterface::Search(&previous, customerId, appId, saved.apppreviousvernum) : rc;
  rc = rc2;
  if (rc == 0 && (current.appprofid == 0 || previous.appprofid == 0))
    rc = VersionMissing("KXCorvalaApp::realFileSaveComplete", saved);
  if (rc) return SaveFailed(*this, rc);
  CAOS* aos = CAOS::GetInstance();
  rc = SendDesign(name, newPath);
  if (rc == 0) rc = aos->SendFileToServer(kRegistryKey, name.c_str(), saved.runfilepath, ".RUN");
  if (rc == 0 && state.GetExported()) rc = aos->SendFileToServer(kRegistryKey, name.c_str(), saved.rllfilepath, ".RLL");
  if (rc) return SaveFailed(*this, rc);
  if (saved.apppreviousvernum < kOldVersionLimit) {
    rc = HideVersion(customerId, appId, saved.apppreviousvernum);
    if (rc) return SaveFailed(*this, rc);
  }
  pending.visible = 1;
  pending.compiledok = 1;
  // compiledok is 1 in each mode; the modes differ in importable. Modes 2 and 3 set it, 4 clears
  // it, and 1 or another value keeps what pending had. With saved.importable at 0, mode 2
  // therefore makes the profiles differ and forces a write.
  switch (mode) {
    case 1: pending.compiledok = 1; break;
    case 2: pending.importable = 1; break;
    case 3:
      pending.compiledok = 1;
      pending.importable = 1;
      break;
    case 4: pending.importable = 0; break;
    default: break;
  }
  // Kept in a variable so that an existing service entry is updated in just those cases where the
  // profile was.
  bool differ = pending != saved;
  if (differ) {
    rc = KXAppProfileInterface::Update(saved, pending);
    if (rc) return SaveFailed(*this, rc);
  }
  rc = KXAppService::Search(customerId, appId, 3, service);
  // A missing service entry is no error here: one is built from pending, which by now holds the
  // final flags, and added.
  if (rc == KX_NO_SERVICE_ENTRY) {
    service.SetFromProfile(pending);
    rc = KXAppService::Add(service);
  } else if (rc == 0) {
    if (differ) rc = KXAppService::Update(service, pending);
  }
  if (rc) return SaveFailed(*this, rc);
  rc = commit(customerId, appId, name);
  if (rc) return SaveFailed(*this, rc);
  SaveSucceeded(*this);
  return 0;
}

int KXCorvalaApp::fileSaveAs(bool complete, const SaveAsTarget& t) {
  if (complete)
    WriteClientLog(2, "KXCorvalaApp::fileSaveAsComplete, NewCustID=%d, NewAppID=%d, appName=%s, VolumeID=%d.\n",
                   t.customerId, t.appId, t.name.c_str(), t.volumeId);
  else
    WriteClientLog(2,
                   "KXCorvalaApp::fileSaveAsIncomplete, NewCustID=%d, NewAppID=%d, NewAppName=%s, NewVolumeID=%d.\n",
                   t.customerId, t.appId, t.name.c_str(), t.volumeId);
  // Saving onto itself is an ordinary save. Another open application as the target is refused
  // before the directory is asked or the user is questioned.
  if (KXCorvalaApp* open = FindOpenApp(t.customerId, t.appId)) {
    if (open == this) return complete ? fileSaveComplete() : fileSaveIncomplete();
    return KX_SAVEAS_TARGET_OPEN;
  }
  std::string why;
  // The name is checked before it reaches the directory query or the file transfers in copy.
  if (!winpath::IsSafeName(t.name.c_str(), &why)) {
    WriteClientLog(1, "KXCorvalaApp::fileSaveAs, refused name: %s\n", why.c_str());
    return KX_FAILED;
  }
  int version = 0;
  int rc = CLDAP::GetInstance()->QueryApplicationExists(t.customerId, t.appId, version, t.name.c_str());
  if (rc == KX_ID_IN_USE || rc == KX_NAME_IN_USE) return rc;
  // A free id and name lead straight to a copy that creates the target, without a question. Past
  // the next test the target is known to exist under both this id and this name, so replacing it
  // needs the user's consent.
  if (rc == KX_NO_APPLICATION)
    return copy(1, t.customerId, t.appId, complete ? version : 0, t.name, t.volumeId, complete ? 1 : 0, 1);
  if (rc != KX_ID_AND_NAME_EXIST) return rc;
  char question[512];
  std::snprintf(question, sizeof question, "The application '%s' already exists. \nDo you wish to replace it?",
                t.name.c_str());
  if (!AskYesNo(question)) return KX_ANSWER_NO;
  KXState target;
  rc = QueryApplicationState(t.customerId, t.appId, version, target);
  if (rc) return rc;
  // A complete save over a target whose state reports it as imported requires this application to
  // be exported; an incomplete one is not held up here.
  if (complete && target.IsImported() && !state.GetExported()) return KX_TARGET_IMPORTED;
  return KXStateBehaviour::Instance()->Run(complete ? OpSaveAsComplete : OpSaveAsIncomplete, *this, &t);
}

// Builds the target in T while pending, the ids and the name still describe the source, and
// switches over only once the target is fully written. The steps between depend on that order,
// since they read the source's ids, version and paths.
int KXCorvalaApp::copy(int create, int targetCustomerId, int targetAppId, int targetVersion,
                       const std::string& targetName, int targetVolumeId, int complete, int isNew) {
  WriteClientLog(2,
                 "KXCorvalaApp::copy, newCustID=%d, newAppID=%d, newVersion=%d, newAppName=%s, NewVolumeID=%d, "
                 "flag=%d, newFlag=%d.\n",
                 targetCustomerId, targetAppId, targetVersion, targetName.c_str(), targetVolumeId, complete, isNew);
  // The target lives under the session's customer id throughout.
  int cust = customerId;
  // appname has 61 bytes, so 60 characters and the terminator fit; a name of 70 characters loses
  // its last 10.
  std::string tname = targetName.substr(0, 60);
  KXAppProfile T = pending;
  T.customerid = cust;
  T.appprofid = targetAppId;
  CopyField(T.appname, sizeof T.appname, tname);
  T.volumeid = targetVolumeId;
  std::string cur = currentPath, nw = newPath;
  KXAppService N;
  bool madeService = false;
  // Used once the target has been created or opened. It does not restore pending, so the one
  // failure that comes after pending was switched has to do that first.
  auto fail = [&](int status) {
    // A refused save as changes nothing: a target this call made goes again.
    if (create) DropNewApplication(T, cust, targetAppId);
    else KXApplication::Close(&T, cust, targetAppId);
    currentPath = cur;
    newPath = nw;
    revertLinks(false);
    return status;
  };
  std::string tc, tn;
  int rc = create ? KXApplication::New(T, cust, targetAppId, tname, targetVolumeId, Session().lockPc,
                                       Session().userId, tc, tn)
                  : KXApplication::Open(T, cust, targetAppId, targetVolumeId, Session().lockPc, Session().userId, tc,
                                        tn);
  if (rc) {
    // Nothing was locked when the create or lock itself failed.
    revertLinks(false);
    return rc;
  }
  // Keeps the target as it stood after the create or open; the later Update takes the keys and
  // modnum from it.
  KXAppProfile R = T;
  // compiledok gets its final value here, as the block that copies from pending further down
  // leaves it out.
  if (complete) {
    T.importable = pending.importable;
    T.compiledok = 1;
  } else {
    T.importable = 0;
    T.compiledok = 0;
  }
  CAOS* aos = CAOS::GetInstance();
  rc = aos->SendFileToServer(kRegistryKey, tname.c_str(), tn.c_str(), ".ED");
  if (rc == 0 && complete) rc = aos->SendFileToServer(kRegistryKey, tname.c_str(), T.runfilepath, ".RUN");
  if (rc == 0 && complete && T.importable) rc = aos->SendFileToServer(kRegistryKey, tname.c_str(), T.rllfilepath, ".RLL");
  if (rc) return fail(rc);
  // The source gets its committed links back under its own id and version. The working lists go to
  // the target at the end, after the ids have changed.
  if (importLinksDiffer()) {
    rc = KXAppImpInterface::Update(customerId, appId, saved.appvernum, committedImports);
    if (rc) return fail(rc);
  }
  if (resPermLinksDiffer()) {
    rc = KXAppRPLInterface::Update(customerId, appId, saved.appvernum, committedResPerms);
    if (rc) return fail(rc);
  }
  rc = KXAppService::Search(cust, targetAppId, 3, N);
  if (rc == KX_NO_SERVICE_ENTRY) {
    // Without this reset an incomplete copy, which needs no service entry, would fail with the
    // status of the lookup.
    rc = 0;
    if (complete) {
      N.SetFromProfile(T);
      rc = KXAppService::Add(N);
      madeService = rc == 0;
    }
  } else if (rc == 0) {
    if (complete && pending != saved) {
      rc = KXAppService::Update(N, T);
    } else if (!complete) {
      rc = KXAppService::Delete(N);
      if (rc == 0) service = KXAppService();
    }
  }
  if (rc) return fail(rc);
  rc = KXAppMMFSFile::Modify(saved.misafilepath, T.misafilepath, appId, saved.appvernum, targetAppId, T.appvernum);
  if (rc) return fail(rc);
  // These values are taken from pending whatever the create or open left in T. The target's keys,
  // volume and file paths are not among them.
  T.visible = 1;
  T.appmediatype = pending.appmediatype;
  T.spokennamerecorded = pending.spokennamerecorded;
  std::memcpy(T.appdescr, pending.appdescr, sizeof T.appdescr);
  std::memcpy(T.verffaxnum, pending.verffaxnum, sizeof T.verffaxnum);
  T.verffaxnummodifiable = pending.verffaxnummodifiable;
  std::memcpy(T.verfcontactid, pending.verfcontactid, sizeof T.verfcontactid);
  std::memcpy(T.updatepsswd, pending.updatepsswd, 8);
  T.updatepsswdneeded = pending.updatepsswdneeded;
  T.mntadnthrudial = pending.mntadnthrudial;
  std::memcpy(T.expansiondigits, pending.expansiondigits, sizeof T.expansiondigits);
  T.enforcedial = pending.enforcedial;
  T.importable = pending.importable;
  T.comfprmtmodifiable = pending.comfprmtmodifiable;
  // Has to follow the copy of spokennamerecorded, which it reads.
  T.ResetSpokenName();
  rc = KXAppProfileInterface::Update(R, T);
  if (rc) return fail(rc);
  // commit works from the members, so they are switched to the target first, with the old profile
  // kept for the way back.
  KXAppProfile oldPending = pending;
  pending = T;
  currentPath = tc;
  newPath = tn;
  rc = commit(cust, targetAppId, tname);
  if (rc) {
    pending = oldPending;
    return fail(rc);
  }
  // The source has to be closed before the lines below overwrite saved and appId, which identify
  // it.
  KXApplication::Close(&saved, customerId, appId);
  customerId = cust;
  appId = targetAppId;
  name = tname;
  saved = pending;
  committedImports = workingImports;
  committedResPerms = workingResPerms;
  KXAppImpInterface::Update(customerId, appId, saved.appvernum, committedImports);
  KXAppRPLInterface::Update(customerId, appId, saved.appvernum, committedResPerms);
  // The new service entry is taken over only when this call added one and the commit went through.
  if (madeService) service = N;
  return 0;
}

}  // namespace kxc
