// Window placement (the normal rectangle with the shown state), maximising
// top-level windows, and MulDiv.
#include "wndimpl.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace winui {

namespace {

RECT ToRect(const QRect& g, const RECT& nc) {
  return RECT{g.left() - nc.left, g.top() - nc.top, g.left() + g.width() + nc.right, g.top() + g.height() + nc.bottom};
}

// Where a maximised window goes: the work area of its screen, as far as
// the window's own size limits allow.
RECT MaximisedRect(HWND h, Wnd* w) {
  EnsureApp();
  QScreen* screen = w->widget && w->widget->screen() ? w->widget->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry()
                            : QRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  MINMAXINFO mmi{};
  mmi.ptMaxPosition = POINT{area.left(), area.top()};
  mmi.ptMaxSize = POINT{area.width(), area.height()};
  mmi.ptMaxTrackSize = mmi.ptMaxSize;
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  SendMessageA(h, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
  const LONG cx = std::max(mmi.ptMinTrackSize.x, std::min(mmi.ptMaxSize.x, mmi.ptMaxTrackSize.x));
  const LONG cy = std::max(mmi.ptMinTrackSize.y, std::min(mmi.ptMaxSize.y, mmi.ptMaxTrackSize.y));
  return RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + cx, mmi.ptMaxPosition.y + cy};
}

}  // namespace

void ZoomTopLevel(HWND h, bool maximise) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w || w->parent || w->destroyed) return;
  if (bool(w->style & WS_MAXIMIZE) == maximise) return;
  RECT target = w->normal;
  if (maximise) {
    target = MaximisedRect(h, w);
    if (!IsWindow(h)) return;
    w->normal = w->wr;
    w->style |= WS_MAXIMIZE;
  } else {
    w->style &= ~WS_MAXIMIZE;
    // The window manager hears of it first, so that it does not keep the
    // window at its maximised size.
    if (w->widget) w->widget->setWindowState(w->widget->windowState() & ~Qt::WindowMaximized);
    if (!IsWindow(h)) return;
  }
  SetWindowPos(h, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Under a window manager the window takes the place it gives a maximised
  // window (the widget's geometry follows into the window rectangle).
  if (maximise && IsWindow(h) && w->widget) w->widget->setWindowState(w->widget->windowState() | Qt::WindowMaximized);
}

// The user maximised or restored the window through the window manager: the
// style and the normal rectangle follow (the new size arrives as a resize).
void HostWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || parentWidget()) return;
  Wnd* w = WndFromHandle(hwnd_);
  if (!w || w->destroyed) return;
  const bool maximised = isMaximized();
  if (maximised == bool(w->style & WS_MAXIMIZE)) return;
  if (maximised) {
    const QRect n = normalGeometry();
    w->normal = n.isValid() ? ToRect(n, w->nc) : w->wr;
    w->style |= WS_MAXIMIZE;
  } else {
    w->style &= ~WS_MAXIMIZE;
  }
}

}  // namespace winui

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
  // A maximised window's normal rectangle is the one it is restored to.
  wp->rcNormalPosition = !w->parent && (w->style & WS_MAXIMIZE) ? w->normal : w->wr;
  return TRUE;
}

BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT* wp) {
  if (!IsWindow(h) || !wp || wp->length != sizeof(WINDOWPLACEMENT)) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  if (r.right < r.left || r.bottom < r.top) return FALSE;
  winui::Wnd* w = winui::WndFromHandle(h);
  const bool maximise = wp->showCmd == SW_SHOWMAXIMIZED;
  if (w && !w->parent && (w->style & WS_MAXIMIZE)) {
    // The normal rectangle is kept for the restore; a window shown
    // otherwise than maximised goes back to it now.
    w->normal = r;
    if (!maximise) winui::ZoomTopLevel(h, false);
  } else {
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (IsWindow(h)) ShowWindow(h, int(wp->showCmd));
  return TRUE;
}
