// The commands' road to the session (kept apart from the flow document's
// headers, which the session's soft-dialog headers do not mix with).
#include <shell/framecmds.h>
#include <shell/session.h>
#include <shell/uiapp.h>

namespace kxshell {

KXSession* CurrentSession() {
  UIApp* app = UIApp::Current();
  return app ? app->Session() : nullptr;
}

int SessionFileCommand(KXSession* session, UINT id, const char* entry) {
  return session ? session->RunFileCommand(id, entry) : -1;
}

bool SessionItemCommand(KXSession* session, UINT id) {
  return session && session->RunSessionCommand(id) != -2;
}

}  // namespace kxshell
