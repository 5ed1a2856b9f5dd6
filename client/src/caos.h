// The client library's one object for the server's administration and
// file-transfer services. Every request runs on a fresh COM object: create,
// connect, call, release. Results: 0, 49 (no program directory) or 60.
#pragma once
#include "comutil.h"

#include <server/wendrel.h>

#include <string>

namespace kxc {

inline constexpr const char* kRegistryKey = "SOFTWARE\\Tavrin\\Wendrel\\Corvala";

class CAOS {
 public:
  static CAOS* GetInstance();
  static void ReleaseInstance();
  virtual ~CAOS() = default;

  // Always replaces the context id (null empties it); the server name and
  // user id only when given.
  int Init(const char* contextId, const char* server, const char* userId);
  int Ping();
  int GetLdapSuffix(std::string& suffix);
  int GetUnusedAppID(int type, int* id);
  int GetSwitchType(short* code);
  int StartVersionManager();
  int CleanUpDeleted();
  // The local file is the program directory, the name and the extension.
  int SendFileToServer(const char* key, const char* name, const char* serverPath, const char* ext);
  int SendFileToClient(const char* key, const char* name, const char* serverPath, const char* ext);
  int SendMMFSRecord(const char* localFile, const char* serverFile, int kind, int record);
  void LogComError(const char* module);

  const std::string& Server() const { return server_; }

 private:
  CAOS() = default;
  template <class Op>
  int AdminRequest(const char* method, const std::string& module, bool emptyContext, Op op);
  template <class Op>
  int TransferRequest(const char* method, const char* createLine, Op op);
  int CheckFileTransfer(const char* method, const char* key, const char* name, const char* serverPath,
                        const char* ext, std::string& local, std::string& path);

  std::string server_, contextId_, userId_;
  std::string tag_;
};

// The program directory (registry value ProgDir of `key` under the local
// machine); 0 or 49.
int ReadProgDir(std::string& folder, const char* key = kRegistryKey);
// The local file of an application: the program directory, the checked
// name and the extension, mapped to a local path; 0, 49 or 60 (a name that
// cannot be a file name, logged).
int LocalAppFile(const char* name, const char* ext, std::string& local);

}  // namespace kxc
