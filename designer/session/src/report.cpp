// The session's reports and cursor.
#include <corvala/paths.h>
#include <shell/uiapp.h>

#include "report.h"

#include <cstring>

namespace kxsession {

namespace {
// With no fault handler nothing is shown and the default answer comes back, so AskYes then returns
// its defaultYes.
int Show(int severity, int buttons, int def, KXArgList& msg) {
  KXFaultHandlerObj* handler = GetFaultHandler();
  if (!handler) return def;
  return handler->Report(0, severity, buttons, def, &msg, nullptr, 0, __FILE__, __LINE__);
}
}  // namespace

bool DiagnosticsOn() {
  UIApp* app = UIApp::Current();
  return app && app->TestDiagLevel(1) == 0;
}

int Tell(UINT msgId, int severity) {
  KXArgList msg(msgId);
  return Show(severity, KXBTN_OK, KXANS_OK, msg);
}

int Tell(UINT msgId, int severity, const std::string& insert) {
  KXArgList msg(msgId, insert.c_str());
  return Show(severity, KXBTN_OK, KXANS_OK, msg);
}

bool AskYes(UINT msgId, const std::string& insert, bool defaultYes) {
  KXArgList msg(msgId, insert.c_str());
  // An answer other than KXANS_YES, whatever its code, counts as No.
  return Show(KXSEV_QUESTION, KXBTN_YESNO, defaultYes ? KXANS_YES : KXANS_NO, msg) == KXANS_YES;
}

bool IsFileNameText(const std::string& name) {
  return winpath::IsSafeName(name.c_str()) && name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

// SetCursor returns the cursor it replaces; keeping it lets nested wait cursors unwind in order,
// the outermost putting back the first one.
WaitCursor::WaitCursor() : m_Old(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
WaitCursor::~WaitCursor() { ::SetCursor(m_Old ? m_Old : ::LoadCursorA(nullptr, IDC_ARROW)); }

}  // namespace kxsession
