// Window placement (the normal rectangle with the shown state) and MulDiv.
#include "wndimpl.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t p = int64_t(number) * numerator;
  int64_t d = denominator;
  // Rounded half away from zero.
  bool negative = (p < 0) != (d < 0);
  int64_t ap = p < 0 ? -p : p, ad = d < 0 ? -d : d;
  int64_t q = (ap + ad / 2) / ad;
  if (negative) q = -q;
  if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
  return int(q);
}

BOOL GetWindowPlacement(HWND h, WINDOWPLACEMENT* wp) {
  winui::Wnd* w = winui::WndFromHandle(h);
  if (!w || !wp) return FALSE;
  wp->length = sizeof(WINDOWPLACEMENT);
  wp->flags = 0;
  wp->showCmd = IsIconic(h) ? SW_SHOWMINIMIZED : IsZoomed(h) ? SW_SHOWMAXIMIZED
                : ReallyVisible(w)                           ? SW_SHOWNORMAL
                                                             : SW_HIDE;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  // Children: the parent's client coordinates; top-level windows: the screen.
  wp->rcNormalPosition = w->wr;
  return TRUE;
}

BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT* wp) {
  if (!IsWindow(h) || !wp || wp->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  if (r.right < r.left || r.bottom < r.top) return FALSE;
  SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (IsWindow(h)) ShowWindow(h, int(wp->showCmd));
  return TRUE;
}
