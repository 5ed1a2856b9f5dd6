// The shell's calls of the client library.
#include <kxclient/kxclient.h>

#include "clientcalls.h"

namespace kxshell::client {

// Passes the shell's calls straight to the client library and hands back its status unchanged, so
// that callers need none of the library's own headers.
int Init(const InitArgs& a) {
  return KXInitCorvala(a.unused1, a.customerId, a.completeFlag, a.credential, a.loginText, a.serverAddress,
                       a.unused7, a.userId, a.logLevel, a.logInterval, a.contextId, a.locationId, a.sslPort,
                       a.sslLevel);
}

int Term() { return KXTermCorvala(); }

int ServerVersion(int unused, const char* address, std::string& version) {
  char text[32] = {};
  int status = KXGetServerVersion(unused, address, text);
  // Ends the text within the buffer whatever the library wrote there.
  text[sizeof text - 1] = '\0';
  version = status == 0 ? text : "";
  return status;
}

}  // namespace kxshell::client
