// The shell's calls of the client library, kept apart from the soft
// objects' headers (both name a type KXTime).
#pragma once
#include <string>

namespace kxshell::client {

// KXInitCorvala with its fourteen arguments; the client library's status.
struct InitArgs {
  int unused1 = 0, customerId = 0, completeFlag = 0;
  const char* credential = "";
  const char* loginText = nullptr;
  const char* serverAddress = nullptr;
  int unused7 = 0;
  const char* userId = "";
  int logLevel = 3, logInterval = 0;
  const char* contextId = "2";
  const char* locationId = "2";
  int sslPort = 636, sslLevel = 0;
};
int Init(const InitArgs& a);
int Term();
// The server's version text, or the status of the failed query.
int ServerVersion(int unused, const char* address, std::string& version);

}  // namespace kxshell::client
