// Sizing borders: the hit codes of a sizable window's frame and the modal
// loop that follows the mouse while the user drags one of them.
#include "wndimpl.h"

#include <algorithm>

namespace winui {

namespace {

// How far along an edge from a corner the corner's own hit code reaches.
constexpr int kCornerReach = 16;

bool Sizable(const Wnd* w) { return w && (w->style & WS_THICKFRAME) && !(w->style & (WS_MAXIMIZE | WS_MINIMIZE)); }

// The window rectangle in the coordinates SetWindowPos takes (the parent's
// client area for a child, the screen for a top-level window).
RECT PlacedRect(const Wnd* w) { return w->wr; }

}  // namespace

LRESULT FrameHitTest(HWND h, POINT screen) {
  Wnd* w = WndFromHandle(h);
  if (!w) return HTNOWHERE;
  RECT wr;
  GetWindowRect(h, &wr);
  int x = screen.x - wr.left, y = screen.y - wr.top;
  if (LRESULT cap = CaptionHitTest(w, x, y); cap != HTNOWHERE) return cap;
  if (!Sizable(w)) return HTBORDER;
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  int frame = GetSystemMetrics(SM_CXFRAME);
  bool left = x < w->nc.left, right = x >= width - w->nc.right;
  bool top = y < frame, bottom = y >= height - w->nc.bottom;
  int reach = std::max(kCornerReach, frame);
  if (left || right) {
    if (y < reach) return left ? HTTOPLEFT : HTTOPRIGHT;
    if (y >= height - reach) return left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    return left ? HTLEFT : HTRIGHT;
  }
  if (top || bottom) {
    if (x < reach) return top ? HTTOPLEFT : HTBOTTOMLEFT;
    if (x >= width - reach) return top ? HTTOPRIGHT : HTBOTTOMRIGHT;
    return top ? HTTOP : HTBOTTOM;
  }
  // Between the frame and the client: the caption of a captioned window.
  if ((w->style & WS_CAPTION) == WS_CAPTION && y < w->nc.top) return HTCAPTION;
  return HTBORDER;
}

HCURSOR SizingCursor(int hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursorA(nullptr, IDC_SIZENESW);
    default: return nullptr;
  }
}

namespace {

bool IsInput(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_KEYFIRST && m <= WM_KEYLAST) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMOUSEMOVE + 0x0D);
}

// The rectangle after the mouse moved by (dx, dy) from where the drag began,
// for the edges the hit code names, never smaller than the frame.
RECT Resized(const RECT& start, LRESULT hit, int dx, int dy, const Wnd* w) {
  RECT r = start;
  bool l = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
  bool rt = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
  bool t = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
  bool b = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
  int minW = w->nc.left + w->nc.right + 1, minH = w->nc.top + w->nc.bottom + 1;
  if (l) r.left = std::min<LONG>(start.left + dx, r.right - minW);
  if (rt) r.right = std::max<LONG>(start.right + dx, r.left + minW);
  if (t) r.top = std::min<LONG>(start.top + dy, r.bottom - minH);
  if (b) r.bottom = std::max<LONG>(start.bottom + dy, r.top + minH);
  return r;
}

}  // namespace

// The sizing loop: the window follows the mouse until the left button comes
// up (or Enter); Escape puts the window back where it was. Other input goes
// nowhere while the loop runs; everything else is dispatched as usual.
bool SizingLoop(HWND h, LRESULT hit, POINT start) {
  Wnd* w = WndFromHandle(h);
  if (!Sizable(w) || hit < HTLEFT || hit > HTBOTTOMRIGHT) return false;
  const RECT from = PlacedRect(w);
  SetCapture(h);
  SendMessageA(h, WM_ENTERSIZEMOVE, 0, 0);
  auto place = [&](const RECT& r) {
    RECT want = r;
    SendMessageA(h, WM_SIZING, WPARAM(hit - HTLEFT + 1), LPARAM(&want));
    if (!IsWindow(h)) return;
    SetWindowPos(h, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  MSG m;
  bool done = false;
  while (!done && IsWindow(h) && GetCapture() == h) {
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE:
        place(Resized(from, hit, m.pt.x - start.x, m.pt.y - start.y, w));
        break;
      case WM_LBUTTONUP:
        place(Resized(from, hit, m.pt.x - start.x, m.pt.y - start.y, w));
        done = true;
        break;
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) {
          place(from);
          done = true;
        } else if (m.wParam == VK_RETURN) {
          done = true;
        }
        break;
      default:
        if (IsInput(m.message)) break;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
  }
  if (GetCapture() == h) ReleaseCapture();
  if (IsWindow(h)) SendMessageA(h, WM_EXITSIZEMOVE, 0, 0);
  return true;
}

}  // namespace winui
