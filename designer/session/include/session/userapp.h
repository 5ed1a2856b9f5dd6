// One application open in the designer: its identity and profile as the
// server keeps them, its local work file and the designer program read from
// it. Opening takes the application's lock on the server; closing gives it
// back.
#pragma once
#include <session/imports.h>

#include <memory>
#include <string>

namespace flow {
class Program;
}
struct KXAppRecord;
struct KXOpenRequest;

// What an application needs of the session it is open in.
struct KXSessionInfo {
  bool localMode = true;
  std::string user, system;  // the owner written beside a work file
};

class KXUserApp {
 public:
  // kLocalCopy: a work file another user or system left, opened in this
  // designer only; nothing of it goes to the server and closing it keeps
  // the file.
  enum OpenType { kOpen = 0, kNew = 1, kRecover = 2, kLocalCopy = 3 };

  KXUserApp(const KXSessionInfo& session, const std::string& name, int id = 0, int volumeId = 1);
  ~KXUserApp();
  KXUserApp(const KXUserApp&) = delete;
  KXUserApp& operator=(const KXUserApp&) = delete;

  // 0 open; 1 failed (reported; silent for status 29); -1 already open in
  // this designer (reported). A failure after the server took the lock
  // closes the application on the server again.
  int Open(int type);
  // 0 closed on the server (the work files are removed then, unless
  // keepWork); otherwise the client library's refusal, the application
  // still open and saveable.
  int Close(bool keepWork = false);
  // Writes the work file and, with build, saves it on the server. 0 done,
  // 1 failed (reported; the program stays modified).
  int Save(int build);
  // Stores the application on the server under a new identity: 0 done (the
  // files of the old name removed); 1 failed (reported; the files of the new
  // name removed, the old identity back, the program modified).
  int SaveAs(const std::string& name, int id, int volumeId);
  // Writes the work file only.
  int AutoSave();
  // Writes the work file and, with build, generates and compiles the run
  // file beside it when the program is complete (copied to ".rll" while the
  // application is exported): kWriteFailed (reported by the writer),
  // kWritten (no build asked or the program incomplete), kBuilt, or
  // kBuildFailed (reported by the build).
  // A build flag of kBuildEvenIncomplete builds an incomplete program too.
  enum BuildResult { kWriteFailed = -1, kWritten = 0, kBuilt = 1, kBuildFailed = 2 };
  static constexpr int kBuildEvenIncomplete = 2;
  BuildResult WriteAndBuild(int build);
  // Export and undo export, built and saved on the server with the "Continue"
  // block added to or taken from the active page: 0 done, 1 failed (reported;
  // the block and the export mark as before).
  int Export();
  int UndoExport();

  // What the property sheet edits. The telset password is a secret: it
  // travels only as the client library's check value and the texts are
  // wiped once they have been used, sent or not.
  struct Properties {
    std::string description;
    std::string faxNumber, contact;  // the fax verification's number and contact
    bool faxNumberModifiable = false, faxConfirmationModifiable = false;
    bool passwordEnabled = false;
    std::string password, confirmation;  // kPasswordPlaceholder: unchanged
    ~Properties();
  };
  static constexpr const char* kPasswordPlaceholder = "ABCDEFGHIJKLMNOPQR";
  // The properties as they stand (the password fields the placeholder).
  Properties GetProperties() const;
  // Checks and sends the properties: 0 sent, 1 failed (reported), -1
  // refused by a check before anything was sent (reported).
  int UpdateProperties(Properties& p);

  const std::string& Name() const { return m_Name; }
  int Id() const { return m_nId; }
  int VolumeId() const { return m_nVolumeId; }
  const KXAppRecord& Profile() const { return *m_pProfile; }
  bool IsExported() const;
  bool IsLocalCopy() const { return m_bLocalCopy; }
  // Opened from a work file a designer left behind, with its edits.
  bool IsRecovered() const { return m_bRecovered; }
  // The application's run file beside the work file ("<name>.run").
  std::string GetRunFilePath() const;
  int ModificationNumber() const;
  flow::Program* GetProgram() const { return m_pProgram.get(); }
  bool IsModified() const;
  void SetModified();
  // Whether every block of the program is finished.
  bool IsComplete() const;

  // The imported applications and the restriction/permission lists in use.
  KXAppLinks& Links() { return *m_pLinks; }
  const KXAppLinks& Links() const { return *m_pLinks; }

  // The work folder followed by the name and ".ed"; empty when the name is
  // not one a file may carry.
  std::string GetWorkFilePath() const;
  // Removes the work files of the name (the application's own when empty):
  // exactly "<name>.<extension>", never a file of a longer name.
  void DeleteLocalFiles(const std::string& name) const;

  // Makes the default design of new applications (the work folder's
  // "default\\default.ed", an empty program with its main page) when it is
  // missing.
  static void EnsureDefaultDesign();

 private:
  void FillOpenRequest(KXOpenRequest& request) const;
  void TakeProfile(const KXAppRecord& record);
  // The profile as the server is sent it (properties, recovery): customer
  // 1, this application's name, id and volume, no lock time.
  void FillPropertiesRecord(KXAppRecord& record) const;
  // The profile into the program's own record (saved with its file), and
  // back from it for an application restored from its work file.
  void CopyProfileToProgram();
  void CopyProfileFromProgram();
  // An application restored on the server carries a marker description:
  // it is cleared and the properties sent before the application is saved.
  // 0 done or nothing to do; 1 the send failed (reported).
  int ClearRestoredMarker();
  // The recovery of a work file on the server: the killed session's lock is
  // taken over when the server still holds it for this user on that system;
  // otherwise the application is opened as usual (the client library asks
  // about a lock of this user's own). 0 open; else as Open.
  int OpenForRecovery();
  // Reads the work file (or, with orBackup, its backup when it is damaged;
  // *fromBackup tells which).
  int OpenWorkFile(bool orBackup, bool* fromBackup = nullptr);
  // Writes the work file; false (reported by the writer) when it failed.
  bool WriteWorkFile();
  void WriteOwner() const;
  // The "Continue" block of an exported application on the page of the active application window (Main without one).
  bool AddContinueBlock();
  void RemoveContinueBlock();
  // The main frame's program-file operations (userapp_frame.cpp): the work
  // file opened in a window of the frame and the program saved through it.
  // False when the designer has no frame (the file is read or written here
  // then); otherwise the frame's answer: the program it shows (null: not
  // read, the reader said why), and whether the program was written.
  bool OpenInFrame(const std::string& path, flow::Program*& shown);
  bool SaveInFrame(bool& written);
  // The frame's windows on the program close before it goes.
  void CloseFrameWindows();
  // Save with build without a server (userapp_frame.cpp): the build and its
  // question on an incomplete program, the status line saying what came of
  // it. 0 done, 1 the work file could not be written (reported).
  int SaveLocalBuild();
  // A save of the given type on the server after the build; the status.
  int SaveOnServer(int saveType, int complete);

  const KXSessionInfo& m_Session;
  std::string m_Name;
  int m_nId;
  int m_nVolumeId;
  std::unique_ptr<KXAppRecord> m_pProfile;
  std::unique_ptr<flow::Program> m_pProgram;
  bool m_bLockHeld = false;
  bool m_bLocalCopy = false;
  bool m_bRecovered = false;
  // The links read from the program once it is open, and sent to the
  // server (userapp_links.cpp).
  void OpenLinks();
  std::unique_ptr<KXAppLinks> m_pLinks = std::make_unique<KXAppLinks>(*this);
};
