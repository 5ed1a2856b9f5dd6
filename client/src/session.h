// The session with one server and the sessions of the applications open in
// this workspace.
#pragma once
#include "appobjs.h"
#include "profile.h"
#include "state.h"

#include <kxclient/kxclient.h>

#include <memory>
#include <string>
#include <vector>

namespace kxc {

// Session values, set by the start-up.
struct SessionValues {
  int customerId = 0;
  std::string userId;
  std::string lockPc;  // this machine's address, recorded with every lock
  std::string serverAddress;
  std::string locationId;
  std::string credential;
  std::string loginText;
  int sslPort = 636;
  int sslLevel = 0;
  std::string mailAddress;
  short switchType = 0;
};
SessionValues& Session();

int InitCorvala(int customerId, int completeFlag, const char* credential, const char* loginText,
                const char* serverAddress, const char* userId, const char* contextId, const char* locationId,
                int sslPort, int sslLevel);
int TermCorvala();
int Relogin();
// Copies the program directory's default design file to the local design
// file of `name`; 0 or 33.
int CopyDefaultDesign(const char* name, const char* ext);

class KXCorvalaApp {
 public:
  KXCorvalaApp();
  virtual ~KXCorvalaApp() = default;

  int customerId = 0;
  int appId = 0;
  std::string name;
  ResPermLinks committedResPerms, workingResPerms;
  ImportLinks committedImports, workingImports;
  std::string currentPath, newPath;
  KXAppProfile saved, pending;
  KXState state;
  KXAppService service;

  // sessions
  static int fileNew(int customerId, int appId, const char* name, int volumeId);
  // Takes back an application a refused new or save as made: its entry
  // deleted, or, when that fails, at least its lock let go.
  static void DropNewApplication(const KXAppProfile& saved, int customerId, int appId);
  static int fileOpen(int customerId, int appId, const char* name, int volumeId);
  int postFileOpen(int appId, const char* name, int flag);
  static int fileOpenOnRecovery(const KXRecoveryRecord& record);
  static int fileClose(KXCorvalaApp* app);
  static int fileDelete(int customerId, int appId, const char* name, int flag);
  static int realFileDelete(int customerId, int appId, const char* name);
  void fillAppRecord(KXAppRecord& r) const;
  void setProperties(KXAppRecord& r);

  // links
  void setImportLinks(const KXImportLink* committed, const KXImportLink* working);
  void setResPermLinks(const KXResPermLink* committed, const KXResPermLink* working);
  bool importLinksDiffer() const;
  bool resPermLinksDiffer() const;
  int writeWorkingImports();
  int writeWorkingResPerms();
  // Writes the committed lists back where the working ones differ; the
  // first failing write's code (0 when none failed).
  int revertLinks(bool stopOnImportFailure);

  int refreshState();
  int refreshInUseState();

  // saving
  int fileSaveIncomplete();
  int fileSaveComplete();
  int fileExportComplete();
  int fileUndoExportIncomplete();
  int fileUndoExportComplete();
  // The state read again, then the rule of `op`.
  int runRule(RuleOp op);
  // The exported flag is dropped for the rule of `op` and comes back when
  // the rule fails.
  int undoExport(RuleOp op);
  int realFileSaveIncomplete(int flag);
  int realFileSaveComplete(int mode);
  int fileSaveAs(bool complete, const SaveAsTarget& target);
  int copy(int create, int targetCustomerId, int targetAppId, int targetVersion, const std::string& targetName,
           int targetVolumeId, int complete, int isNew);
  int commit(int cust, int app, const std::string& appName);

  // items
  int manipulateVoiceItem(int operation, int itemId);
  int manipulateFaxItem(int operation, int itemId);
  int recordVoice(const KXItemRecord& item);
  int importMedia(const KXItemRecord& item, const char* path, bool wav);
  int copyItem(int operation, const KXItemRecord& source, int targetCustomerId, int targetAppId,
               const KXItemRecord& target);
};

KXCorvalaApp* FindOpenApp(int customerId, int appId);
void AddOpenApp(KXCorvalaApp* app);
void RemoveOpenApp(KXCorvalaApp* app);
void DestroyOpenApps();
int QueryApplicationState(int customerId, int appId, int version, KXState& state);

}  // namespace kxc
