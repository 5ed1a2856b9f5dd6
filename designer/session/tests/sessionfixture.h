// The session manager's tests on a server root of their own: the root with
// two users, the launcher's line for a user, the blocks of an open
// application, and a second designer process (the peer). Kept apart from
// the session manager's header, which brings the soft objects' types.
#pragma once
#include <memory>
#include <string>

class KXUserApp;

namespace kxsessiontest {

// A started server root with administrators "2001" ("a pass") and "2002"
// ("b pass")
// and this process's program folder (ProgDir) without a default design.
class ServerRoot {
 public:
  ServerRoot();
  ~ServerRoot();
  bool ok() const;
  std::string error() const;
  const std::string& prog() const { return prog_; }
  // The root's folder.
  std::string path() const;
  // The local file of a server path ("d:\\...") under the root; empty when
  // the path is not one of the root's.
  std::string ServerFile(const std::string& serverPath) const;
  // Adds an entry under the suffix as the root's administrator (what an
  // administrator's tools would do); true when the directory took it.
  bool AddEntry(const std::string& rdn, const std::string& values) const;
  // Replaces values of an entry under the suffix, in the same way.
  bool ModifyEntry(const std::string& rdn, const std::string& values) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string prog_;
};

// The launcher's line for the user with the context of a fresh login.
std::string LineFor(const std::string& user, const std::string& password);
// The program folder of this process (the registry's ProgDir).
void SetProgDir(const std::string& dir);
// A fresh program folder of this process (its ProgDir), with the default
// design file removed.
std::string MakeProgramDir(const std::string& tag);
bool Exists(const std::string& path);
// The whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// Adds a block of the type to the application's main page.
bool AddBlock(KXUserApp& app, int type, const char* name, int x, int y);
// Begin -> Quit on the main page and `between` more End Program blocks
// ("End0", ...), every block finished; false when the program could not be
// made complete.
bool MakeComplete(KXUserApp& app, int between = 0);
// Marks every block finished, as their property sheets would; whether the
// application is complete then.
bool FinishAll(KXUserApp& app);
// The type of the named block of Main, -1 without it; whether the user may
// delete it.
int TypeOfBlock(const KXUserApp& app, const char* name);
bool CanDeleteBlock(const KXUserApp& app, const char* name);
// Whether the named block of Main is finished, as the model keeps it.
bool IsBlockFinished(const KXUserApp& app, const char* name);
// The named block's first output led to the other named block of Main by a
// goto line.
bool JoinBlocks(KXUserApp& app, const char* from, const char* to);
// The main page's block of that name: whether there is one, and where.
bool FindBlock(const KXUserApp& app, const char* name, int* x = nullptr, int* y = nullptr);

// What the tests read of an application's profile as the server gave it.
struct ProfileView {
  bool complete = false, exported = false, passwordEnabled = false;
  std::string runFile, rllFile, description;
  std::string check;  // the 8 bytes of the telset password's check value
  int customer = 0, id = 0, volume = 0;
  std::string name, faxNumber, lockingUser;
};
ProfileView ProfileOf(const KXUserApp& app);
// The profile a program file carries in its own record (the program read
// from the file as the designer reads it); a view of zeros when the file
// cannot be read.
ProfileView ProgramRecordOf(const std::string& programFile);
// The client library's check value of a password (8 bytes; empty when it
// could not be made).
std::string CheckValueOf(const std::string& password);

// The names of the blocks of the application, sorted, joined by ","; the
// Start and End blocks every application has are left out.
std::string BlockNames(const KXUserApp& app);

// A designer process of its own (own HOME and program folder, unless
// `shared`) that opens an application as a user and reports
// "rc=N blocks=a,b". With `edit` it then adds a block "Edited", lets the
// auto-save tick run and reports "saved"; it holds the application until
// told to close (reporting "closed=N") or killed.
class Peer {
 public:
  Peer(const std::string& user, const std::string& password, const std::string& name, int id, bool edit = false);
  // Mode "save": a home of its own; after the open it adds a block
  // "Edited", waits for a line with a number n and saves on the server,
  // killing itself (SIGKILL) at its n-th directory request of the save
  // (0: never); a whole save reports "saved=RC requests=N". Mode "refuse"
  // has the directory refuse that request instead and goes on.
  Peer(const std::string& user, const std::string& password, const std::string& name, int id, const char* mode);
  ~Peer();
  void Send(const std::string& line);
  // Waits for the end of the process: the signal that ended it, or 0.
  int WaitEnded();
  int result() const { return result_; }
  const std::string& blocks() const { return blocks_; }
  std::string ReadLine();
  // Closes the application and ends; the close status of the peer.
  int Release();
  void Kill();

 private:
  int pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  int result_ = -1;
  std::string blocks_;
};

}  // namespace kxsessiontest
