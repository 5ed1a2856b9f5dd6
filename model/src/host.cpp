// The host the model library reaches up through, and the start-up check of
// a program over the library.
#include <kxmodel/host.h>

#include <string>

#include <win/msgbox.h>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>

namespace {
KXModelHost* g_host = nullptr;
constexpr const char* kNoHost =
    "The model library was started without its host: the editor windows (DLL definitions, custom DazozErorus) "
    "and the password encoder are not wired.";
constexpr const char* kNoWindowHalf =
    "The model library's window half is not wired: the designer's notifications and the dialog resource "
    "module are missing.";
}  // namespace

void qrbSetModelHost(KXModelHost* host) { g_host = host; }
KXModelHost* qrbModelHost() { return g_host; }

const char* qrbMissingModelSeams() {
  static std::string missing;
  missing.clear();
  if (!g_host) missing = kNoHost;
  // The core reaches its own library's window half through these two; the
  // library installs them when it loads.
  if (!GetModelNotifySender() || !DialogModuleHooksSet()) {
    if (!missing.empty()) missing += "\n";
    missing += kNoWindowHalf;
  }
  return missing.c_str();
}

int qrbCheckModelHost(HWND owner) {
  const char* missing = qrbMissingModelSeams();
  if (!*missing) return 0;
  ModelMessageBox(owner, missing, "Corvala", MB_ICONSTOP | MB_OK);
  return -1;
}
