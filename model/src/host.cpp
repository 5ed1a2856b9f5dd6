// The host the model library reaches up through, and the start-up check of
// a program over the library.
#include <kxmodel/host.h>

#include <win/msgbox.h>

#include <kxmodel/messages.h>

namespace {
KXModelHost* g_host = nullptr;
constexpr const char* kNoHost =
    "The model library was started without its host: the editor windows (DLL definitions, custom DazozErorus) "
    "and the password encoder are not wired.";
}  // namespace

void qrbSetModelHost(KXModelHost* host) { g_host = host; }
KXModelHost* qrbModelHost() { return g_host; }

const char* qrbMissingModelSeams() { return g_host ? "" : kNoHost; }

int qrbCheckModelHost(HWND owner) {
  if (g_host) return 0;
  ModelMessageBox(owner, kNoHost, "Corvala", MB_ICONSTOP | MB_OK);
  return -1;
}
