/*
 * Logs a user on to one server and manages the applications open in this process. InitCorvala
 * fills the shared g_session record and connects the directory through CLDAP and then the
 * application server through CAOS; it has to succeed before applications are opened, because the
 * later calls read user, lock address and server values from g_session. fileNew and fileOpen build
 * a KXCorvalaApp, have KXApplication lock it on the server, and let postFileOpen fetch the design
 * file and enter the object in g_open. From then on g_open holds the object until fileClose writes
 * the committed links back, releases the lock and deletes it. The item methods turn an item number
 * into record numbers and act on the application's saved.misafilepath.
 */
#include "session.h"

#include "caos.h"
#include "cldap.h"
#include "clientlog.h"

#include <kxlogin/kxlogin.h>
#include <kxplayer.h>
#include <selvo.h>
#include <traxo.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kxc {
namespace {
SessionValues g_session;
// Owns the objects it points to: fileClose and DestroyOpenApps delete them, whereas RemoveOpenApp
// takes out the pointer and leaves the object alive.
std::vector<KXCorvalaApp*> g_open;

// Versions below this one were made by the previous designer version.
constexpr int kOldVersionLimit = 50100;
// The most imported applications the library follows from one application.
constexpr int kMaxImports = 4096;

// A recording is a voice record, also the spoken confirmation of a fax item.
int SendRecord(const KXPlayerRecord* r, void*) {
  // The player sees a single failure code, KXPLAYER_SEND_FAILED, whatever nonzero result
  // SendMMFSRecord gave. InitCorvala registers this function and TermCorvala takes it out again.
  return CAOS::GetInstance()->SendMMFSRecord(r->recordFile, r->mmfsPath, KX_ITEM_VOICE, r->recordId) == 0
             ? 0
             : KXPLAYER_SEND_FAILED;
}

// The source is read completely before the target is written, so an unreadable source leaves an
// existing target as it was.
bool CopyFile(const std::string& from, const std::string& to) {
  std::string data;
  return cvfs::ReadWholeFile(from, data) && cvfs::WriteFileAtomic(to, data);
}

}  // namespace

SessionValues& Session() { return g_session; }

// The default design file of the program directory as the local design file
// of `name` (with `ext`).
int CopyDefaultDesign(const char* name, const char* ext) {
  std::string dir;
  if (ReadProgDir(dir) != 0) return KX_SESSION_MISSING;
  std::string target;
  if (LocalAppFile(name, ext, target) != 0) return KX_SESSION_MISSING;
  // No separator is added between the two parts, so the directory from ReadProgDir has to end in
  // one. ToLocal then turns the backslash path into a local one.
  std::string source = winpath::ToLocal((dir + "default\\default.ed").c_str());
  return CopyFile(source, target) ? 0 : KX_SESSION_MISSING;
}

// ---- start-up

int InitCorvala(int customerId, int completeFlag, const char* credential, const char* loginText,
                const char* serverAddress, const char* userId, const char* contextId, const char* locationId,
                int sslPort, int sslLevel) {
  SessionValues& s = g_session;
  WriteClientLog(2, "KXCorvalaApp::initCorvala, CustID=%d, ServerIP=%s, UserID=%s, ContextID=%s.\n", customerId,
                 serverAddress ? serverAddress : "", userId ? userId : "", kHidden);
  // Null texts become empty strings, because building a std::string from a null pointer is
  // undefined. The values are stored before the first step that can fail, so they stay set after a
  // failed start, and Relogin later logs on again with them.
  s.customerId = customerId;
  s.credential = credential ? credential : "";
  s.loginText = loginText ? loginText : "";
  s.serverAddress = serverAddress ? serverAddress : "";
  s.userId = userId ? userId : "";
  s.locationId = locationId ? locationId : "";
  s.sslPort = sslPort;
  s.sslLevel = sslLevel;
  // Each buffer is zero-filled and one byte longer than the 16 passed to the calls, so a text of
  // 16 characters still ends in a zero.
  char version[17] = {}, address[17] = {};
  if (KXGetCorvalaVersion(version, 16) != 0 || KXGetClientIP(address, 16) != 0) {
    WriteClientLog(1, "KXCorvalaApp::initCorvala, Failed to get Corvala version or client IP address");
    return KX_FAILED;
  }
  s.lockPc = address;
  CLDAP* l = CLDAP::GetInstance();
  // Init takes neither port nor level as an argument, so both have to be set on the instance
  // before it connects.
  l->SetSSL(sslPort, sslLevel);
  HRESULT hr = l->Init(contextId, serverAddress, userId, locationId, version, address);
  if (FAILED(hr)) {
    WriteClientLog(1, "KXCorvalaApp::initCorvala, Failed init of LDAP server, hr=%x.\n", unsigned(hr));
    return KX_SESSION_FAILED;
  }
  // The user is known here by mailbox number and location, but the application server is
  // initialised with the directory's userid value, so this search has to come before CAOS Init.
  CLdapFilter f("WENDRELUSER");
  f.AddTextCondition("usermailboxnum", s.userId, kEq);
  f.AddTextCondition("locationid", s.locationId, kEq);
  CAttrList attrs;
  // The NextValue calls below take the values out of the result text in this order, userid first
  // and the mail address second.
  attrs.Add({"userid", "usersmtpmailadr"});
  std::string text;
  std::string uid, mail;
  if (FAILED(l->Search(f, attrs, true)) || FAILED(l->GetNext(text)) || text.empty() || !NextValue(text, uid)) {
    WriteClientLog(1, "CAOS::Init - failed to query UUID for User: %s at location: %s, hr = %x.\n", s.userId.c_str(),
                   s.locationId.c_str(), unsigned(E_FAIL));
    return KX_SESSION_FAILED;
  }
  // The result is not checked because a missing address leaves mail empty, which selects the
  // fallback below.
  NextValue(text, mail);
  if (!mail.empty()) {
    s.mailAddress = mail;
  } else {
    // Without a directory address the mailbox number serves, with the location's smtpcode in front
    // if one is found: code 49 and user 1234 give 491234. Location "2" gets no prefix. A failed
    // lookup is logged but does not stop the start-up, and the plain number stays.
    s.mailAddress = s.userId;
    if (s.locationId != "2") {
      CLdapFilter lf("NETWLOCATION");
      lf.AddTextCondition("locationid", s.locationId, kEq);
      CAttrList la;
      la.Add({"smtpcode"});
      std::string t, code;
      if (FAILED(l->Search(lf, la, true)) || FAILED(l->GetNext(t))) {
        WriteClientLog(1, "CAOS::Init Error retrieving VPIM prefix hr = %d\n", int(E_FAIL));
      } else if (!t.empty() && NextValue(t, code)) {
        s.mailAddress = code + s.userId;
      }
    }
  }
  // The context id is taken from CLDAP, not from the parameter, so the directory must be
  // initialised first.
  int rc = CAOS::GetInstance()->Init(l->GetContextID().c_str(), serverAddress, uid.c_str());
  if (rc) {
    WriteClientLog(1, "KXCorvalaApp::initCorvala, Failed init of AOS server, rc=%d.\n", rc);
    return KX_SESSION_FAILED;
  }
  rc = CAOS::GetInstance()->StartVersionManager();
  if (rc) {
    WriteClientLog(1, "KXCorvalaApp::initCorvala, Failed to start Version Manager, rc=%d.\n", rc);
    return KX_SESSION_FAILED;
  }
  // Kept in the session because recordVoice hands it to the player with each recording.
  rc = CAOS::GetInstance()->GetSwitchType(&s.switchType);
  if (rc) {
    WriteClientLog(1, "KXCorvalaApp::initCorvala, Failed to get the switch type, rc=%d.\n", rc);
    return KX_SESSION_FAILED;
  }
  // The callbacks are registered last, so a start that failed above has not registered them. Both
  // reach CAOS, and Relogin also CLDAP, which are ready by now.
  KXcrvPlayer_SetRecordSender(&SendRecord, nullptr);
  SetReloginHook(&Relogin);
  // The whole start-up is done at this point; a nonzero completeFlag changes the return code and
  // nothing else.
  return completeFlag ? KX_INIT_INCOMPLETE_FLAG : 0;
}

// Logs on again with the values InitCorvala stored, then passes the new context first to the
// directory and then to the application server. A failing step ends the call, and the steps before
// it are not undone.
int Relogin() {
  SessionValues& s = g_session;
  WriteClientLog(2, "KXCorvalaApp::Relogin, CustID=%d, ServerIP=%s, UserID=%s\n", s.customerId,
                 s.serverAddress.c_str(), s.userId.c_str());
  char ctx[65] = {}, cred[65] = {};
  std::string cust = std::to_string(s.customerId);
  int rc = KXCorvalaRelogin(s.userId.c_str(), cust.c_str(), s.loginText.c_str(), s.serverAddress.c_str(),
                            s.locationId.c_str(), s.sslLevel, s.sslPort, ctx, cred);
  if (rc) {
    WriteClientLog(1, "KXCorvalaApp::Relogin, Relogin failed\n");
    return rc;
  }
  // Stored before the two servers are set up again, so recordVoice uses the new credential even
  // when one of the next steps fails.
  s.credential = cred;
  HRESULT hr = CLDAP::GetInstance()->ReInit(ctx);
  if (FAILED(hr)) {
    WriteClientLog(1, "KXCorvalaApp::Relogin, Couldn't reinit LDAP rc=%d\n", int(hr));
    return KX_FAILED;
  }
  // GetContextID is read after ReInit, so the application server gets the renewed context.
  // Swapping the two steps would pass on the old one.
  rc = CAOS::GetInstance()->Init(CLDAP::GetInstance()->GetContextID().c_str(), nullptr, nullptr);
  if (rc) {
    WriteClientLog(1, "KXCorvalaApp::Relogin, Couldn't reinit AOS rc=%d\n", rc);
    return rc;
  }
  WriteClientLog(3, "KXCorvalaApp::Relogin, Relogin succesfull, ContextID=%s\n", kHidden);
  return 0;
}

// The hook and the record sender go before the instances are released, since Relogin and
// SendRecord would otherwise still be reachable and call into them. Applications in g_open are not
// closed here.
int TermCorvala() {
  KXStateBehaviour::Destroy();
  SetReloginHook(nullptr);
  KXcrvPlayer_SetRecordSender(nullptr, nullptr);
  CLDAP::ReleaseInstance();
  CAOS::ReleaseInstance();
  return 0;
}

// ---- open list

KXCorvalaApp* FindOpenApp(int customerId, int appId) {
  // Both ids have to match, as the same application number may occur under two customers. The
  // object returned still belongs to the list.
  for (KXCorvalaApp* a : g_open)
    if (a->customerId == customerId && a->appId == appId) return a;
  return nullptr;
}
// Does not look for a duplicate; fileNew and fileOpen have already refused an application that is
// open, through CheckAppRequest.
void AddOpenApp(KXCorvalaApp* app) { g_open.push_back(app); }
void RemoveOpenApp(KXCorvalaApp* app) { g_open.erase(std::remove(g_open.begin(), g_open.end(), app), g_open.end()); }
// Frees the objects without the server steps of fileClose: this function itself neither releases
// locks nor writes links back.
void DestroyOpenApps() {
  for (KXCorvalaApp* a : g_open) delete a;
  g_open.clear();
}

// The same service id, 3, is the search key in postFileOpen and realFileDelete, so the three
// places have to change together.
KXCorvalaApp::KXCorvalaApp() { service.sysserviceid = 3; }

void KXCorvalaApp::fillAppRecord(KXAppRecord& r) const {
  saved.ToRecord(r);
  // Must follow ToRecord, which fills the record from the saved profile; the path in the record is
  // then newPath. fileOpenOnRecovery reads newPath back from this field.
  CopyField(r.designfilepath, sizeof r.designfilepath, newPath);
}

// Stamps the current time into the caller's record as well as into pending. The saved profile
// keeps its values.
void KXCorvalaApp::setProperties(KXAppRecord& r) {
  r.lockingdatetime = LocalTime(std::time(nullptr));
  pending.FromRecord(r);
}

// ---- links

void KXCorvalaApp::setImportLinks(const KXImportLink* committed, const KXImportLink* working) {
  // A null list leaves the stored one unchanged, whereas a list whose first entry is zero empties
  // it.
  if (committed) {
    committedImports.clear();
    // The committed list also ends at an entry whose extra is 0, but the working list keeps such
    // an entry: {5, 7, 0} stops this loop and is copied by the one below.
    for (const KXImportLink* p = committed; p->customerid && p->appid && p->extra; ++p) {
      // Bounds the walk through an array that has no zero entry at its end. Entries after the
      // first 4096 are left out without an error.
      if (committedImports.size() >= size_t(kMaxImports)) break;
      committedImports.push_back({p->customerid, p->appid, p->extra});
    }
  }
  if (working) {
    workingImports.clear();
    for (const KXImportLink* p = working; p->customerid && p->appid; ++p) {
      if (workingImports.size() >= size_t(kMaxImports)) break;
      workingImports.push_back({p->customerid, p->appid, p->extra});
    }
  }
}

void KXCorvalaApp::setResPermLinks(const KXResPermLink* committed, const KXResPermLink* working) {
  if (committed) {
    committedResPerms.clear();
    // Works as in setImportLinks: a committed entry needs v1, v2 and v3, while a working entry
    // needs v1 and v2 and may have v3 at 0.
    for (const KXResPermLink* p = committed; p->v1 && p->v2 && p->v3; ++p) {
      if (committedResPerms.size() >= size_t(kMaxImports)) break;
      committedResPerms.push_back({{p->v1, p->v2, p->v3, p->rplid, p->count}});
    }
  }
  if (working) {
    workingResPerms.clear();
    for (const KXResPermLink* p = working; p->v1 && p->v2; ++p) {
      if (workingResPerms.size() >= size_t(kMaxImports)) break;
      workingResPerms.push_back({{p->v1, p->v2, p->v3, p->rplid, p->count}});
    }
  }
}

// Compares without regard to order: {A, B} and {B, A} count as equal, {A, B} and {A, C} differ
// because B is not found. Equal sizes plus a one-way search are enough as long as a list holds no
// entry twice.
template <class L>
static bool Differ(const L& committed, const L& working) {
  if (committed.size() != working.size()) return true;
  for (const auto& e : committed)
    if (std::find(working.begin(), working.end(), e) == working.end()) return true;
  return false;
}

bool KXCorvalaApp::importLinksDiffer() const { return Differ(committedImports, workingImports); }
bool KXCorvalaApp::resPermLinksDiffer() const { return Differ(committedResPerms, workingResPerms); }

// Sends the working list to the server under the saved version number. The committed list stays as
// it is, so revertLinks and fileClose can still go back to it.
int KXCorvalaApp::writeWorkingImports() {
  return KXAppImpInterface::Update(customerId, appId, saved.appvernum, workingImports);
}
int KXCorvalaApp::writeWorkingResPerms() {
  return KXAppRPLInterface::Update(customerId, appId, saved.appvernum, workingResPerms);
}

int KXCorvalaApp::revertLinks(bool stopOnImportFailure) {
  int rc = 0;
  if (importLinksDiffer()) {
    int r = KXAppImpInterface::Update(customerId, appId, saved.appvernum, committedImports);
    if (r) {
      // Returns before the second list is looked at, so its working entries stay on the server and
      // in memory.
      if (stopOnImportFailure) return r;
    } else {
      // The working list follows only after the server took the write. After a failure the lists
      // still differ, and a later call tries again.
      workingImports = committedImports;
    }
  }
  if (resPermLinksDiffer()) {
    int r = KXAppRPLInterface::Update(customerId, appId, saved.appvernum, committedResPerms);
    if (r)
      rc = r;
    else
      workingResPerms = committedResPerms;
  }
  return rc;
}

// ---- state

int KXCorvalaApp::refreshInUseState() { return CLDAP::GetInstance()->RetrieveInUseState(customerId, appId, state); }

int KXCorvalaApp::refreshState() {
  int rc = refreshInUseState();
  if (rc) return rc;
  // A state for which KXStateBehaviour has no rule is reported here, before a caller tries to run
  // an operation on it.
  return KXStateBehaviour::Instance()->Lookup(state) ? 0 : KX_NO_STATE_RULE;
}

// Does the work of refreshState for an application that need not be open. The profile search and
// the in-use query both work on the same state object, and the rule lookup needs the result of
// both.
int QueryApplicationState(int customerId, int appId, int version, KXState& state) {
  int rc = KXAppProfileInterface::SearchAppProfileState(customerId, appId, version, state, g_session.userId.c_str());
  if (rc) return rc;
  rc = CLDAP::GetInstance()->RetrieveInUseState(customerId, appId, state);
  if (rc) return rc;
  return KXStateBehaviour::Instance()->Lookup(state) ? 0 : KX_NO_STATE_RULE;
}

// ---- new, open, close, delete

// What creating or opening an application starts with: the request logged
// under `method`, then it must not be open already and its name must be a
// safe file name.
static int CheckAppRequest(const char* method, int customerId, int appId, const char* name, int volumeId) {
  WriteClientLog(2, "%s, custID=%d, appID=%d, appName=%s, VolumeID=%d.\n", method, customerId, appId, name,
                 volumeId);
  if (FindOpenApp(customerId, appId)) return KX_ALREADY_OPEN;
  std::string why;
  if (!winpath::IsSafeName(name, &why)) {
    WriteClientLog(1, "%s, refused name: %s\n", method, why.c_str());
    return KX_FAILED;
  }
  return 0;
}

int KXCorvalaApp::fileNew(int customerId, int appId, const char* name, int volumeId) {
  int rc = CheckAppRequest("KXCorvalaApp::fileNew", customerId, appId, name, volumeId);
  if (rc) return rc;
  int version = 0;
  rc = CLDAP::GetInstance()->QueryApplicationExists(customerId, appId, version, name);
  if (rc != KX_NO_APPLICATION) return rc;
  auto* app = new KXCorvalaApp;
  app->customerId = customerId;
  app->appId = appId;
  // Cut to 60 characters, the length fileOpenOnRecovery also allows for the name in a record: of a
  // name with 70 characters the first 60 remain.
  app->name = std::string(name).substr(0, 60);
  app->saved.customerid = customerId;
  app->saved.appprofid = appId;
  CopyField(app->saved.appname, sizeof app->saved.appname, app->name);
  CopyField(app->saved.lockingpc, sizeof app->saved.lockingpc, g_session.lockPc);
  // PC, time and user of the lock are put into the profile before KXApplication::New receives it.
  app->saved.StampLockTime();
  CopyField(app->saved.lockinguser, sizeof app->saved.lockinguser, g_session.userId);
  app->saved.volumeid = volumeId;
  rc = KXApplication::New(app->saved, customerId, appId, app->name, volumeId, g_session.lockPc, g_session.userId,
                          app->currentPath, app->newPath);
  if (rc) {
    delete app;
    return rc;
  }
  // Both profiles start out equal; setProperties later changes pending alone.
  app->pending = app->saved;
  // On success g_open owns the object, so it must not be deleted here. On failure it was never
  // added, and this method has to free it.
  rc = app->postFileOpen(appId, app->name.c_str(), 1);
  if (rc == 0) return 0;
  // A refused new application leaves nothing behind: the entry this call
  // made goes (with its lock and first version).
  DropNewApplication(app->saved, customerId, appId);
  delete app;
  return rc;
}

void KXCorvalaApp::DropNewApplication(const KXAppProfile& saved, int customerId, int appId) {
  // The result of Close is not passed on, so the caller of fileNew gets the code that made
  // postFileOpen fail.
  if (KXApplication::Delete(customerId, appId) != 0) KXApplication::Close(&saved, customerId, appId);
}

// Upper and lower case count: a lock held by "SysAdmin" is not taken for one held by "sysadmin".
static bool IsExactly(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

int KXCorvalaApp::fileOpen(int customerId, int appId, const char* name, int volumeId) {
  int rc = CheckAppRequest("KXCorvalaApp::fileOpen", customerId, appId, name, volumeId);
  if (rc) return rc;
  int version = 0;
  CLDAP::GetInstance()->QueryApplicationExists(customerId, appId, version, name);
  KXState st;
  // When the state can't be read, the lock questions are skipped and the result of
  // KXApplication::Open decides.
  if (KXAppProfileInterface::SearchAppProfileState(customerId, appId, version, st, g_session.userId.c_str()) == 0) {
    std::string pc, user;
    ReadLockHolder(customerId, appId, pc, user);
    if (st.IsLockedByOther()) {
      // A lock of another user ends the call at once, except one held by "sysadmin", which the
      // user may choose to take over.
      if (!IsExactly(user.c_str(), "sysadmin")) return KX_OPEN_LOCKED_BY_OTHER;
      if (!AskYesNo("This application has been locked by the previous version of Corvala. If opened, it can no "
                    "longer be recovered from another copy. Do you want to open this application?"))
        return KX_OPEN_LOCKED_BY_OTHER;
      // The lock goes only where the directory lets this user release it.
      if (KXApplication::Close(nullptr, customerId, appId) != 0) return KX_OPEN_LOCKED_BY_OTHER;
    } else if (st.IsLockedByMe()) {
      // Declining here has its own return code, so the caller can tell the user's own lock from
      // somebody else's.
      if (!AskYesNo("Application is locked. If opened, it can no longer be recovered from another copy. Do you "
                    "want to open this application?"))
        return KX_OPEN_DECLINED_OWN_LOCK;
      if (KXApplication::Close(nullptr, customerId, appId) != 0) return KX_OPEN_LOCKED_BY_OTHER;
    }
  }
  auto* app = new KXCorvalaApp;
  app->saved.volumeid = volumeId;
  rc = KXApplication::Open(app->saved, customerId, appId, volumeId, g_session.lockPc, g_session.userId,
                          app->currentPath, app->newPath);
  if (rc) {
    delete app;
    return rc;
  }
  // Copied after Open, which has filled the saved profile by then.
  app->pending = app->saved;
  app->customerId = customerId;
  app->appId = appId;
  app->name = std::string(name).substr(0, 60);
  // When the previous version lies below the limit, its profile entry also gets this lock's PC and
  // user: 50099 is updated, 50100 is not. Update takes the entry as found and as changed, hence
  // the two copies.
  if (app->saved.apppreviousvernum < kOldVersionLimit) {
    KXAppProfile old;
    KXAppProfileInterface::Search(&old, customerId, appId, app->saved.apppreviousvernum);
    KXAppProfile relocked = old;
    CopyField(relocked.lockingpc, sizeof relocked.lockingpc, g_session.lockPc);
    CopyField(relocked.lockinguser, sizeof relocked.lockinguser, g_session.userId);
    KXAppProfileInterface::Update(old, relocked);
  }
  rc = app->postFileOpen(appId, app->name.c_str(), 0);
  if (rc) {
    // The application existed before this call, so its lock is released but it is not deleted,
    // unlike in fileNew.
    KXApplication::Close(&app->saved, customerId, appId);
    delete app;
    return rc;
  }
  return 0;
}

int KXCorvalaApp::postFileOpen(int id, const char* appName, int flag) {
  WriteClientLog(2, "KXCorvalaApp::postFileOpen, appID=%d, appName=%s, flag=%d.\n", id, appName, flag);
  // The flags come from the profile just loaded, and the lock counts as this user's because New or
  // Open has succeeded before this method is called.
  state.SetComplete(saved.compiledok);
  state.SetExported(saved.importable);
  state.SetLockOwner(LockedByMe);
  // A service entry is looked up for a compiled application; otherwise the service keeps the
  // values of the constructor.
  if (saved.compiledok) {
    int rc = KXAppService::Search(g_session.customerId, id, 3, service);
    if (rc) return rc;
  }
  int rc;
  if (currentPath.empty())
    rc = CopyDefaultDesign(appName, ".ED");  // nothing committed yet: the default design
  else
    rc = CAOS::GetInstance()->SendFileToClient(kRegistryKey, appName, currentPath.c_str(), ".ED");
  if (rc) return rc;
  // Comes last, so after an error return above the object is not in g_open and the caller can
  // delete it.
  AddOpenApp(this);
  return 0;
}

// Rebuilds an open application from a record instead of the server: KXApplication::Open is not
// called, and the state is simply set to locked by this user.
int KXCorvalaApp::fileOpenOnRecovery(const KXRecoveryRecord& record) {
  KXAppRecord first{}, second{};
  // The sizes are those of the record's byte arrays, so these must not be larger than KXAppRecord.
  // What a shorter array doesn't cover stays zero.
  std::memcpy(&first, record.saved, sizeof record.saved);
  std::memcpy(&second, record.pending, sizeof record.pending);
  // The record's text may lack its final zero, so the path, and the name below, are terminated
  // before being read as strings.
  first.designfilepath[103] = 0;
  auto* app = new KXCorvalaApp;
  app->customerId = first.customerid;
  app->appId = first.appprofid;
  first.appname[60] = 0;
  app->name = first.appname;
  app->saved.FromRecord(first);
  app->pending.FromRecord(second);
  // The raw bytes are read as KXImportLink entries, so they need that layout and a zero entry at
  // the end; setImportLinks stops at 4096 in any case.
  app->setImportLinks(reinterpret_cast<const KXImportLink*>(record.committedImports),
                      reinterpret_cast<const KXImportLink*>(record.workingImports));
  app->currentPath.clear();
  app->newPath = first.designfilepath;
  if (app->saved.compiledok) app->service.SetFromProfile(app->saved);
  AddOpenApp(app);
  app->state.SetLockOwner(LockedByMe);
  app->state.SetComplete(app->saved.compiledok);
  app->state.SetExported(app->saved.importable);
  return 0;
}

// The pointer is invalid after this call, whatever it returns. Working links that were not
// committed are given up: the server gets the committed lists back.
int KXCorvalaApp::fileClose(KXCorvalaApp* app) {
  RemoveOpenApp(app);
  int rc = 0;
  if (app->importLinksDiffer()) {
    rc = KXAppImpInterface::Update(app->customerId, app->appId, app->saved.appvernum, app->committedImports);
    if (rc == 0) app->workingImports = app->committedImports;
  }
  // Skipped when the import links could not be written, so rc keeps the first error.
  if (rc == 0 && app->resPermLinksDiffer()) {
    rc = KXAppRPLInterface::Update(app->customerId, app->appId, app->saved.appvernum, app->committedResPerms);
    if (rc == 0) app->workingResPerms = app->committedResPerms;
  }
  // The lock is released whether or not the links could be written back.
  int unlock = KXApplication::Close(&app->saved, app->customerId, app->appId);
  delete app;  // closed in this workspace either way
  // A link error takes precedence over an unlock error: with rc 5 and unlock 7 the caller sees 5.
  return rc ? rc : unlock;
}

int KXCorvalaApp::fileDelete(int customerId, int appId, const char* name, int flag) {
  WriteClientLog(2, "KXCorvalaApp::fileDelete, custID=%d, appID=%d, appName=%s.\n", customerId, appId, name);
  // The refusals go from the local check to those that need the server, and each has its own code,
  // so the caller can name the reason.
  if (FindOpenApp(customerId, appId)) return KX_DELETE_OPEN_HERE;
  int version = 0;
  int rc = CLDAP::GetInstance()->QueryApplicationExists(customerId, appId, version, name);
  if (rc == KX_NO_APPLICATION) return KX_DELETE_NOT_FOUND;
  KXState st;
  rc = QueryApplicationState(customerId, appId, version, st);
  if (rc) return rc;
  if (st.IsAssigned()) return KX_DELETE_ASSIGNED;
  if (st.IsImported()) return KX_DELETE_IMPORTED;
  // The user's own lock also prevents deletion.
  if (st.GetLockOwner() != LockedByNone) return KX_DELETE_LOCKED;
  return realFileDelete(customerId, appId, name);
}

// Deletes without the checks of fileDelete, so a direct caller has to make sure the application is
// neither open, assigned, imported nor locked.
int KXCorvalaApp::realFileDelete(int customerId, int appId, const char* name) {
  int rc = KXApplication::Delete(customerId, appId);
  if (rc) {
    WriteClientLog(2, "KXCorvalaApp::realFileDelete, Error deleting: custID=%d, appID=%d, appName=%s.\n", customerId,
                   appId, name);
    return rc;
  }
  KXAppService svc;
  // A search that finds no service entry counts as success, since the application itself is
  // already gone. If the entry exists but can't be deleted, that error is returned although the
  // application no longer exists.
  if (KXAppService::Search(customerId, appId, 3, svc) != 0) {
    WriteClientLog(3, "KXCorvalaApp::realFileDelete, application has no service entry.\n");
    return 0;
  }
  return KXAppService::Delete(svc);
}

// ---- items

int KXCorvalaApp::manipulateVoiceItem(int operation, int itemId) {
  if (operation != KX_ITEM_ADD && operation != KX_ITEM_DELETE) return KX_FAILED;
  return KXAppMMFSRecord::Manipulate(operation, itemId, KX_ITEM_VOICE, saved.misafilepath);
}

int KXCorvalaApp::manipulateFaxItem(int operation, int itemId) {
  // A fax item has two records, the fax itself and its spoken confirmation: item 12 uses 10012 and
  // 20012. The numbers are kept to 16 bits, so 50000 + 20000 would wrap to 4464.
  uint16_t fax = uint16_t(itemId + 10000), voice = uint16_t(itemId + 20000);
  // Replaces the spoken confirmation and leaves the fax record alone. If the deletion fails, no
  // new record is made.
  if (operation == KX_ITEM_RENEW_CONFIRMATION) {
    int rc = KXAppMMFSRecord::Delete(voice, KX_ITEM_VOICE, saved.misafilepath);
    if (rc) return rc;
    return KXAppMMFSRecord::New(voice, KX_ITEM_VOICE, saved.misafilepath);
  }
  int rc = KXAppMMFSRecord::Manipulate(operation, fax, KX_ITEM_FAX, saved.misafilepath);
  // The voice record is left alone when the fax step fails; a failure of the voice step doesn't
  // undo the fax step.
  if (rc) return rc;
  return KXAppMMFSRecord::Manipulate(operation, voice, KX_ITEM_VOICE, saved.misafilepath);
}

int KXCorvalaApp::recordVoice(const KXItemRecord& item) {
  // Recording for a fax item means its spoken confirmation, hence the offset. A sum above 32767
  // turns negative in the short, 35000 into -30536, and the cast to uint16_t in the log call shows
  // 35000 again.
  short id = item.itemtype == KX_ITEM_FAX ? short(uint16_t(item.itemid + 20000)) : item.itemid;
  WriteClientLog(2, "KXCorvalaApp::recordVoice, itemID=%d, mediaType=%d, MMFSPath=%s, UserID=%s, ServerIP=%s.\n",
                 int(uint16_t(id)), int(item.itemtype), saved.misafilepath, g_session.userId.c_str(),
                 g_session.serverAddress.c_str());
  // An exception from the player ends here as KX_FAILED, so callers have a return code as the one
  // kind of failure to handle.
  try {
    return KXcrvPlayer_RecordVoice(id, item.itemtype, saved.misafilepath, g_session.serverAddress.c_str(),
                                   g_session.userId.c_str(), g_session.credential.c_str(),
                                   g_session.mailAddress.c_str(), g_session.switchType);
  } catch (...) {
    WriteClientLog(2, "KXcrvPlayer_RecordVoice threw an exception.\n");
    return KX_FAILED;
  }
}

int KXCorvalaApp::importMedia(const KXItemRecord& item, const char* path, bool wav) {
  WriteClientLog(2, "KXCorvalaApp::importMedia, itemID=%d, mediaType=%d, fileToImport=%s.\n", int(item.itemid),
                 int(item.itemtype), path ? path : "");
  if (!path) return KX_FAILED;
  // A private temporary file, made and opened at once.
  std::string dir = cvfs::EnvOr("TMPDIR", "/tmp");
  std::string temp = dir + "/MediaItemXXXXXX";
  // mkstemp replaces the six X in place, so it needs the string's own writable buffer. The
  // descriptor is closed at once because the converters and the sender work with the path; the
  // file stays and keeps the name taken.
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    WriteClientLog(1, "KXCorvalaApp::importMedia, Failed to create temporary file name.\n");
    return KX_FAILED;
  }
  ::close(fd);
  int rc;
  int type, record;
  if (wav) {
    type = KX_ITEM_VOICE;
    record = uint16_t(item.itemid);
    // A sound file for a fax item is its spoken confirmation, so item 12 goes to record 20012 and
    // not to 12.
    if (item.itemtype == KX_ITEM_FAX) record = uint16_t(item.itemid + 20000);
    rc = TraxoWavToVoiceblk(path, temp.c_str(), 2, 0, 0xC0320000UL, 1);
    if (rc) {
      WriteClientLog(1, "KXCorvalaApp::importMedia, TraxoWavToVoiceblk() failed. rc = %d\n", rc);
      // Code 43875 is reported as a format problem, and other nonzero codes as a general media
      // failure.
      rc = rc == 43875 ? KX_MEDIA_FORMAT : KX_MEDIA_FAILED;
    }
  } else {
    type = KX_ITEM_FAX;
    record = uint16_t(item.itemid + 10000);
    rc = TraxoTiff2Faxblk(path, temp.c_str(), 1);
    if (rc) {
      WriteClientLog(1, "KXCorvalaApp::importMedia, TraxoTiff2Faxblk() failed. rc = %d\n", rc);
      // Both ends belong to the format range: 43841 gives KX_MEDIA_FORMAT, 43842 gives
      // KX_MEDIA_FAILED.
      rc = rc >= 43828 && rc <= 43841 ? KX_MEDIA_FORMAT : KX_MEDIA_FAILED;
    }
  }
  // Sent only after a successful conversion. There is no return between the conversion and the
  // unlink below, so the temporary file is removed after failures too.
  if (rc == 0) rc = CAOS::GetInstance()->SendMMFSRecord(temp.c_str(), saved.misafilepath, type, record);
  ::unlink(temp.c_str());
  return rc;
}

int KXCorvalaApp::copyItem(int operation, const KXItemRecord& source, int targetCustomerId, int targetAppId,
                           const KXItemRecord& target) {
  // This object is the source; the target must be open in this workspace too, because its file
  // path is taken from the open object.
  KXCorvalaApp* to = FindOpenApp(targetCustomerId, targetAppId);
  if (!to) return KX_NOT_OPEN;
  if (source.itemtype == KX_ITEM_VOICE)
    return KXAppMMFSRecord::Modify(operation, saved.misafilepath, to->saved.misafilepath, uint16_t(source.itemid),
                                   uint16_t(target.itemid));
  if (source.itemtype == KX_ITEM_FAX) {
    // Both records of a fax move with the same offsets: copying item 3 to 8 maps 10003 to 10008
    // and then 20003 to 20008. If the first step fails, the second is not tried.
    int rc = KXAppMMFSRecord::Modify(operation, saved.misafilepath, to->saved.misafilepath,
                                     uint16_t(source.itemid + 10000), uint16_t(target.itemid + 10000));
    if (rc) return rc;
    return KXAppMMFSRecord::Modify(operation, saved.misafilepath, to->saved.misafilepath,
                                   uint16_t(source.itemid + 20000), uint16_t(target.itemid + 20000));
  }
  // Other item types have no records handled here, so there is nothing to do and the call
  // succeeds.
  return 0;
}

}  // namespace kxc
