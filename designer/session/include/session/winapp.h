// The designer's session manager: the client library's session on the
// server, the applications open in the designer, the current one, the
// recovery of work left behind, and the soft dialogs' host for what the
// session knows (the local mode, the password minimum). One exists for the
// life of the designer process.
#pragma once
#include <session/imports.h>
#include <session/items.h>
#include <session/items_host.h>
#include <session/userapp.h>
#include <shell/session.h>

#include <memory>
#include <string>
#include <vector>

class KXServerRec;
class KXSoftRec;
class KXRecArray;

// A dotted version text as four numbers: major, minor, the third group (a
// letter after the minor counts as 1-26 for a-z, 27-52 for A-Z) and whether
// that was a letter.
struct KXVersion {
  int major = 0, minor = 0, third = 0, letter = 0;
};
KXVersion ParseVersionText(const char* text);
// 0 equal, 2 the first is lower, 1 it is higher.
int CompareVersionTexts(const char* first, const char* second);

class KXWinApp : public KXLocalSession {
 public:
  KXWinApp(HINSTANCE module, HWND (*mainWindow)());
  ~KXWinApp() override;

  static KXWinApp* Instance();

  int InitSession(const kxshell::CommandLine& line, int logLevel, int logInterval) override;
  int TermSession() override;
  void RecoverApplications() override;
  void FillCommandContext(KXCommandContext& c) override;
  void UpdateCaption() override;
  // 1 without a server or when its version is not lower than "1.06.04".
  int CheckServerVersion() const override;

  // KXSoftHost
  bool GetMinPasswordLength(int& nLength) override;
  // The server's lists for the soft dialogs (appdialogs.cpp); application
  // records (22004) that keep their own lists.
  KXSoftRec* CreateItemRecord(WORD wRecordID) override;
  void GetRecordSet(WORD wListSourceID, KXFieldValue& out) override;
  void ReloadRecordSet(WORD wListSourceID) override;
  void LoadFilesToPump(WORD wListSourceID, int nStart) override;
  void ReleaseServerRec() override;
  KXListLookup FindResPermList(long nListID) override;
  KXListLookup FindLanguage(int nLanguageID) override;
  void AttachView(HWND hWnd) override { m_hAttachedView = hWnd; }
  void DetachView(HWND hWnd) override {
    if (m_hAttachedView == hWnd) m_hAttachedView = nullptr;
  }
  BOOL HasAttachedView() override { return m_hAttachedView != nullptr; }
  // The cached server record, made with that file-list mode when there is
  // none.
  KXServerRec* GetServerRec(int fileListMode);
  // The current application's lists as the soft dialogs see them (list
  // sources 2301 to 2303 and 2315), kept while it stays current; null
  // without a current application (appdialogs.cpp).
  KXSoftRec* GetCurrentUserApp() override;
  // The block records' services on the current application's used
  // restriction/permission lists and languages: -1 without a current
  // application (told), else 0.
  int AddResPermRef(long nListID) override;
  int ReleaseResPermRef(long nListID) override;
  int UpdateResPermUsage() override;
  void VerifyLanguages() override;

  // The File menu's application commands through their dialogs
  // (appdialogs.cpp): 0 done, 1 the server refused or an application could
  // not be opened or made (reported), -1 nothing done (cancelled, refused by
  // a check, or no current application).
  int NewApplication();
  // With a recent-list text ("name|id|volume") that application, else the
  // ones chosen in the Open dialog.
  int OpenApplication(const char* recentText);
  int SaveApplicationAs();
  // 0 all deleted, 1 stopped (answered No or refused), -1 cancelled.
  int DeleteApplications();
  int ShowLocks();
  // Properties through the application's property sheet, Import of the
  // applications chosen in the Import dialog and Remove Import of those
  // chosen among the current application's imports: -1 without a current
  // application (8009, 8010, 8012) or when cancelled, else 0.
  int EditApplicationProperties();
  int ImportApplications();
  int RemoveImports();
  // Runs one application dialog until its choice passes the checks (1) or
  // it is cancelled (0). The choice goes to the target application record
  // (22004: ID, Name, Volume ID) or to the target server record's
  // application list.
  int RunApplicationDialog(WORD dialogId, WORD helpId, bool prepareNew, bool checkId, bool checkName,
                           KXSoftRec* targetApp, KXServerRec* targetRec);
  // One entry with a free id on volume 1 in the record's (empty) list.
  void PrepareNewApplicationRecord(KXServerRec& rec);
  // 1 valid, 0 refused (told).
  int ValidateApplicationChoice(bool checkId, bool checkName, KXSoftRec& entry);
  // Typed text as application entries: each double-quoted name, or the
  // whole text; the number of entries made.
  static int SplitApplicationNames(const std::string& text, KXRecArray& list);

  // The soft objects' host: the item services over this session's own
  // (winapp_parts.cpp).
  KXSoftHost* GetSoftHost() override { return &m_ItemHost; }
  int RunSessionCommand(UINT id) override;
  void PasteClipboardLinks() override;
  KXItemSession& Items() { return m_Items; }
  KXLinksClipboard& LinksClipboard() { return m_LinksClipboard; }

  // The open applications.
  KXUserApp* FindUserAppByName(const std::string& name) const;
  KXUserApp* FindUserAppById(int id) const;
  // The application of the active window (the one last opened or made
  // current), or null.
  KXUserApp* CurrentUserApp() const { return m_pCurrent; }
  void SetCurrentUserApp(KXUserApp* app);
  // Deletes the application object; nothing when it is not open here.
  void RemoveUserApp(KXUserApp* app);
  size_t UserAppCount() const { return m_UserApps.size(); }

  // The application commands on a given identity: the new or opened
  // application (now current), or null after the failure was reported.
  KXUserApp* NewApplication(const std::string& name, int id, int volumeId = 1);
  KXUserApp* OpenApplication(const std::string& name, int id, int volumeId = 1);
  // Save (with build: on the server) and close of an open application; 0
  // done, else reported. A refused close (8071) leaves it open.
  int SaveApplication(KXUserApp& app, int build);
  int CloseApplication(KXUserApp& app);
  // Save As of an open application under a new name and id (0: a free id
  // of the server): 0 done, 1 failed (reported), -1 refused before the
  // server was asked (a forbidden character, or the target open here).
  int SaveApplicationAs(KXUserApp& app, const std::string& name, int id, int volumeId = 1);
  // Deletes an application on the server, asking first (default No) when
  // confirm is set: 0 deleted, 1 stopped (answered No, or refused and
  // reported). Its local files are not touched.
  int DeleteApplication(const std::string& name, int id, int modificationNumber, bool confirm);
  // The message of the client library's refusal of a delete (status not 0).
  static void TellDeleteRefusal(int status, const std::string& name);
  // Export and Undo Export of an open application: 0 done, 1 failed
  // (reported by the application), -1 refused first (incomplete, already
  // exported, not exported, imported by another application; reported).
  int ExportApplication(KXUserApp& app);
  int UndoExport(KXUserApp& app);
  // The menu commands on the current application: -1 after 8011 or 8013
  // when there is none.
  int ExportApplication();
  int UndoExport();
  // Properties as the sheet left them: 0 sent, 1 failed, -1 refused by a
  // check (each reported). The password texts are wiped either way.
  int EditApplicationProperties(KXUserApp& app, KXUserApp::Properties& properties);

  // Auto-save: the settings of QUERBALT.INI (the interval kept to 1-60
  // minutes), the timer (id 7 on the main window) and its tick. A tick that
  // arrives while a server call or a command is under way is skipped.
  struct AutoSaveSettings {
    bool enabled = true;
    int minutes = 10;
  };
  static AutoSaveSettings ReadAutoSaveSettings();
  static constexpr UINT_PTR kAutoSaveTimer = 7;
  void StartAutoSave();
  void StopAutoSaveIfIdle();
  // The Auto Save Options command: the settings through their dialog, the
  // timer after them. Cancel (Escape) changes nothing. Returns 0.
  int EditAutoSaveOptions();
  // 0, or -1 without a current application or while busy.
  int OnAutoSaveTimer() override;
  // Held around every server call and command.
  class Busy {
   public:
    explicit Busy(KXWinApp& s) : m_s(s) { ++m_s.m_nBusy; }
    ~Busy() { --m_s.m_nBusy; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    KXWinApp& m_s;
  };
  bool IsBusy() const { return m_nBusy > 0; }

  // Who and where this session is: the owner written beside a work file.
  const KXSessionInfo& Info() const { return m_Info; }

 protected:
  // What the windows around the session do for the commands through the
  // dialogs: show an application a command opened or made (false: it could
  // not be shown and is closed again), put a recent-list text on the File
  // menu, refresh the commands' states, and whether deletes are confirmed.
  virtual bool ShowOpenedApplication(KXUserApp&) { return true; }
  virtual void AddRecentEntry(const std::string&) {}
  virtual void RefreshCommands() {}
  virtual bool ConfirmDeletes() const { return true; }

 private:
  KXUserApp* Adopt(std::unique_ptr<KXUserApp> app);
  struct ServerRecDeleter {
    void operator()(KXServerRec* rec) const;
  };
  std::unique_ptr<KXServerRec, ServerRecDeleter> m_pServerRec;
  // The current application's imports as the Remove Import dialog lists
  // them (list source 2314).
  struct SoftRecDeleter {
    void operator()(KXSoftRec* rec) const;
  };
  std::unique_ptr<KXSoftRec, SoftRecDeleter> m_pImportsRec;
  KXSoftRec* ImportsRecord();
  HWND m_hAttachedView = nullptr;

  std::vector<std::unique_ptr<KXUserApp>> m_UserApps;
  KXUserApp* m_pCurrent = nullptr;
  KXSessionInfo m_Info;
  int m_nBusy = 0;

  // The item session and the clipboard's host over it, installed by
  // InitSession and taken back with the session (winapp_parts.cpp).
  void WireParts();
  void UnwireParts();
  KXItemSession m_Items{*this};
  KXItemHost m_ItemHost{*this, m_Items};
  KXLinksClipboard m_LinksClipboard;
  // The current application's lists record (appdialogs.cpp), made on first
  // use; it goes before the item lists it shows.
  std::unique_ptr<KXSoftRec, SoftRecDeleter> m_pListsRec;
  // Empty lists, for a dialog asked for them without a current application.
  std::unique_ptr<KXSoftRec, SoftRecDeleter> m_pEmptyApp;
};
