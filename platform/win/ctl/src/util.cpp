// Small helpers of the dialog half.
#include "ctlimpl.h"

#include <cstdlib>
#include <cstring>

namespace winctl {
// Helpers for a bounded, terminated string copy that returns the copied length, a control's
// WM_COMMAND to its parent, and an environment switch.
int CopyOut(const std::string& s, LPSTR buf, int n) {
  if (!buf || n <= 0) return 0;
  int c = std::min<int>(int(s.size()), n - 1);
  std::memcpy(buf, s.data(), size_t(c));
  buf[c] = 0;
  return c;
}

void NotifyParent(HWND ctl, UINT code) {
  HWND p = GetParent(ctl);
  if (!p || !IsWindow(ctl)) return;
  SendMessageA(p, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code), LPARAM(ctl));
}

bool Scripted() {
  const char* v = std::getenv("CORVALA_SCRIPTED_ANSWERS");
  // Unset, empty and "0" mean off.
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace winctl
