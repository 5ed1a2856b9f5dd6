// Common controls: the helpers the tab control and the list view share, and
// their registration. Image lists, the tab control and the list view are in
// files of their own.
#include "commctrl_impl.h"

namespace winui {
namespace commctl {

LRESULT Notify(HWND h, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = h;
  hdr->idFrom = UINT_PTR(GetDlgCtrlID(h));
  hdr->code = code;
  HWND parent = GetParent(h);
  if (!parent) return 0;
  return SendMessageA(parent, WM_NOTIFY, WPARAM(hdr->idFrom), LPARAM(hdr));
}

HFONT ControlFont(HWND h) {
  HFONT f = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace commctl

void RegisterCommonControlClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSystemClass(WC_TABCONTROLA, commctl::TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, nullptr);
  RegisterSystemClass(WC_LISTVIEWA, commctl::LvProc, CS_DBLCLKS, 0, nullptr);
}

}  // namespace winui

void InitCommonControls() { winui::RegisterCommonControlClasses(); }
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  winui::RegisterCommonControlClasses();
  return TRUE;
}
