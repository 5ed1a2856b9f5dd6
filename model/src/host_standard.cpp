// The standard host: the editor library's script editor windows and the
// client library's password encoder.
#include <kxmodel/host.h>

#include <owl/window.h>
#include <win/user.h>

#include <kxclient/kxclient.h>
#include <kxedit/editwin.h>

namespace {
// The host interface passes windows as void*, so this cast is right only for a pointer that
// started out as a TWindow*, as the one MakeEditorWindow stores does.
TWindow* Editor(void* window) { return static_cast<TWindow*>(window); }
}  // namespace

bool KXModelStandardHost::MakeEditorWindow(HWND parent, const char* caption, char** buffer,
                                           std::int32_t* open_flag, void** window, int line) {
  TWindow* made = nullptr;
  const int rc = MakeFileWindow(parent, caption, buffer, open_flag, &made, line);
  // The out value is written whatever the return code; since made starts as null, a call that
  // creates nothing leaves the caller holding null rather than an old pointer.
  if (window) *window = made;
  return rc == 0 && made;
}

void KXModelStandardHost::ShowEditorWindow(void* window) {
  if (!window) return;
  const HWND h = Editor(window)->GetHandle();
  ShowWindow(h, SW_SHOWNORMAL);
  BringWindowToTop(h);
}

void KXModelStandardHost::UpdateEditorBuffer(void* window) {
  if (window) CUpdateBuffer(Editor(window));
}

void KXModelStandardHost::MoveEditorToLine(void* window, int line) {
  if (window) CGotoLine(Editor(window), line);
}

void KXModelStandardHost::CloseEditorWindow(void* window) {
  if (window) Editor(window)->CloseWindow();
}

bool KXModelStandardHost::EncryptPassword(const char* clear, unsigned char out[8]) {
  return KXEncryptString(clear, out) == 0;
}

// Built on the first call, so the library's start-up constructor can ask for it whatever order
// static objects are initialised in.
KXModelHost& StandardModelHost() {
  static KXModelStandardHost host;
  return host;
}
