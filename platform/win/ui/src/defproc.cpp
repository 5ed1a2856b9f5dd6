// The default window procedure.
#include "wndimpl.h"

#include <win/qtext.h>

#include <algorithm>
#include <cstring>

using namespace winui;

// Carries out the default handling of a window message on the Wnd record found from the handle; a
// handle with no record yields 0. Some cases read or store a field, such as the text or the font,
// while others send a further message: WM_SYSCOMMAND can lead to WM_CLOSE, WM_CLOSE destroys the
// window, and WM_WINDOWPOSCHANGED is the source of WM_MOVE and WM_SIZE. A window procedure that
// keeps such a message to itself therefore also stops what would follow from it. The title and the
// icon reach the Qt widget only for a window without a parent.
LRESULT DefWindowProcA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Wnd* w = WndFromHandle(h);
  if (!w) return 0;
  switch (m) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // The name may be an integer resource id packed into the pointer, which must not be read as
      // a string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r) {
        RECT nc = NonClient(w->style, w->exStyle);
        if (!w->parent) nc = RECT{0, 0, 0, 0};  // top-level frames belong to Qt
        r->left += nc.left;
        r->top += nc.top;
        r->right -= nc.right;
        r->bottom -= nc.bottom;
        // A rectangle smaller than its borders collapses to zero width instead of turning inside
        // out: left 0 and right 3 with borders of 2 become 2 and 1, and right is then set back to
        // 2.
        if (r->right < r->left) r->right = r->left;
        if (r->bottom < r->top) r->bottom = r->top;
      }
      return 0;
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT wr;
      GetWindowRect(h, &wr);
      if (!PtInRect(&wr, p)) return HTNOWHERE;
      POINT screen = p;
      ScreenToClient(h, &p);
      if (p.x >= 0 && p.y >= 0 && p.x < w->clientW() && p.y < w->clientH()) return HTCLIENT;
      return FrameHitTest(h, screen);
    }
    case WM_SETCURSOR: {
      if (HCURSOR sizing = SizingCursor(short(LOWORD(lp)))) {
        SetCursor(sizing);
        return TRUE;
      }
      // A child asks its parent first; a non-zero answer ends the search before the child's own
      // class cursor is set.
      if (w->parent && IsWindow(w->parent) && SendMessageA(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
      short hit = short(LOWORD(lp));
      if (hit == HTCLIENT && w->cls->wc.hCursor) {
        SetCursor(w->cls->wc.hCursor);
        return TRUE;
      }
      if (hit != HTCLIENT && !w->parent) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls->wc.hbrBackground;
      if (!br) return 0;
      // A class may hold a system colour index plus one in place of a brush handle: 6 stands for
      // COLOR_WINDOW, index 5.
      if (uintptr_t(br) <= 31) br = GetSysColorBrush(int(uintptr_t(br)) - 1);
      // The clip box, in the DC's logical units: the whole client whatever
      // origin a window's own DC keeps.
      HDC dc = reinterpret_cast<HDC>(wp);
      RECT r;
      if (GetClipBox(dc, &r) == ERROR) GetClientRect(h, &r);
      FillRect(dc, &r, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* p = reinterpret_cast<WINDOWPOS*>(lp);
      if (p && !(p->flags & SWP_NOMOVE)) {
        QPoint o = w->parent ? QPoint(w->wr.left + w->nc.left, w->wr.top + w->nc.top) : ClientOriginOnScreen(w);
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(o.x(), o.y()));
      }
      // The WM_MOVE handler may have destroyed the window, so the handle is tested again before w
      // is read.
      if (p && !(p->flags & SWP_NOSIZE) && IsWindow(h)) {
        w->sizeSent = true;
        SendMessageA(h, WM_SIZE, (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(w->clientW(), w->clientH()));
      }
      return 0;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lp);
      int n = int(wp);
      if (!buf || n <= 0) return 0;
      // One byte is kept for the terminator: "hello" in a 4-byte buffer gives "hel" and returns 3.
      int len = std::min<int>(int(w->text.size()), n - 1);
      memcpy(buf, w->text.data(), size_t(len));
      buf[len] = 0;
      return len;
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SETTEXT: {
      auto* s = reinterpret_cast<const char*>(lp);
      w->text = s ? s : "";
      if (w->widget && !w->parent) w->widget->setWindowTitle(wintext::ToQt(w->text));
      RedrawCaption(h);
      return TRUE;
    }
    case WM_SETICON:
      // A window of its own shows the icon (a child window's is not shown).
      if (w->widget && !w->parent) w->widget->setWindowIcon(IconOfHandle(reinterpret_cast<HICON>(lp)));
      return 0;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return LRESULT(w->font);
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_DISABLED)) SetFocus(h);
      return 0;
    case WM_MOUSEACTIVATE: return 1;
    case WM_NCACTIVATE:
      RedrawCaption(h);
      return TRUE;
    case WM_NCLBUTTONDOWN:
      if (CaptionPress(h, LRESULT(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, false)) return 0;
      SizingLoop(h, LRESULT(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_NCLBUTTONDBLCLK:
      CaptionPress(h, LRESULT(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, true);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so they are masked off
      // before the comparison.
      if ((wp & 0xFFF0) == 0xF060) SendMessageA(h, WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return LRESULT(GetSysColorBrush(m == WM_CTLCOLOREDIT || m == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE));
    default: return 0;
  }
}

