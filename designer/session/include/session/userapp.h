// One application open in the designer: its identity and profile as the
// server keeps them, its local work file and the designer program read from
// it. Opening takes the application's lock on the server; closing gives it
// back.
#pragma once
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
  enum OpenType { kOpen = 0, kNew = 1, kRecover = 2 };

  KXUserApp(const KXSessionInfo& session, const std::string& name, int id = 0, int volumeId = 1);
  ~KXUserApp();
  KXUserApp(const KXUserApp&) = delete;
  KXUserApp& operator=(const KXUserApp&) = delete;

  // 0 open; 1 failed (reported; silent for status 29); -1 already open in
  // this designer (reported). A failure after the server took the lock
  // closes the application on the server again.
  int Open(int type);
  // 0 closed on the server (the work files are removed then); otherwise the
  // client library's refusal, the application still open and saveable.
  int Close();
  // Writes the work file and, with build, saves it on the server. 0 done,
  // 1 failed (reported; the program stays modified).
  int Save(int build);
  // Stores the application on the server under a new identity: 0 done (the
  // files of the old name removed); 1 failed (reported; the files of the new
  // name removed, the old identity back, the program modified).
  int SaveAs(const std::string& name, int id, int volumeId);
  // Writes the work file only.
  int AutoSave();

  const std::string& Name() const { return m_Name; }
  int Id() const { return m_nId; }
  int VolumeId() const { return m_nVolumeId; }
  const KXAppRecord& Profile() const { return *m_pProfile; }
  bool IsExported() const;
  int ModificationNumber() const;
  flow::Program* GetProgram() const { return m_pProgram.get(); }
  bool IsModified() const;
  void SetModified();
  // Whether every block of the program is finished.
  bool IsComplete() const;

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
  // Reads the work file (or, with orBackup, its backup when it is damaged).
  int OpenWorkFile(bool orBackup);
  // Writes the work file; false (reported by the writer) when it failed.
  bool WriteWorkFile();
  void WriteOwner() const;

  const KXSessionInfo& m_Session;
  std::string m_Name;
  int m_nId;
  int m_nVolumeId;
  std::unique_ptr<KXAppRecord> m_pProfile;
  std::unique_ptr<flow::Program> m_pProgram;
  bool m_bLockHeld = false;
};
