// The caption of a child window with a title bar (an MDI child): its title,
// its minimise, maximise or restore, and close buttons, and what a press
// on each part does.
#include "gdiimpl.h"
#include "wndimpl.h"

#include <win/qtext.h>

#include <QPainter>

#include <algorithm>

namespace winui {

namespace {

// Painting, hit testing and redrawing each compute the bar and button rectangles afresh through
// Layout, so what is drawn and what can be pressed agree. CaptionState supplies the active and
// zoomed flags that choose colours, glyphs and commands. A hit code from CaptionHitTest is acted
// on by CaptionPress, which sends WM_SYSCOMMAND to the window or runs MoveLoop, a modal loop that
// returns when the drag ends. Windows that fail HasCaption are turned away at each entry point.
constexpr UINT kScMaximize = 0xF030;
constexpr UINT kScClose = 0xF060;
constexpr UINT kScRestore = 0xF120;
constexpr UINT kMdiGetActive = 0x0229;

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a window with
// only a border does not pass.
bool HasCaption(const Wnd* w) { return w && w->parent && (w->style & WS_CAPTION) == WS_CAPTION; }

// Window coordinates (0, 0 at the frame's outer corner).
struct CaptionLayout {
  // A rectangle left null means the button is absent; it contains no point, so hit testing needs
  // no separate check.
  QRect bar, close, max, min;
};

// Places buttons from the right. With width 200, b 4 and bw 16, the bar spans 4 to 195, close
// starts at 178, maximise at 160 and minimise at 144: a two-pixel gap after maximise, none between
// the other two.
CaptionLayout Layout(const Wnd* w) {
  CaptionLayout l;
  int width = w->wr.right - w->wr.left;
  int edge = (w->exStyle & WS_EX_CLIENTEDGE) ? 2 : ((w->exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  // The inner edge is part of nc.left but lies inside the border, so it is taken off: 6 with a
  // client edge gives 4.
  int b = std::max(0, int(w->nc.left) - edge);
  int cap = GetSystemMetrics(SM_CYCAPTION);
  l.bar = QRect(b, b, std::max(0, width - 2 * b), cap - 1);
  int bw = GetSystemMetrics(SM_CXSIZE) - 2, bh = cap - 5;
  int y = b + 2;
  int x = l.bar.right() - 1 - bw;
  if (w->style & WS_SYSMENU) {
    l.close = QRect(x, y, bw, bh);
    x -= bw + 2;
  }
  // Either style brings both buttons; one without its style is still laid out.
  if (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    l.max = QRect(x, y, bw, bh);
    l.min = QRect(x - bw, y, bw, bh);
  }
  return l;
}

// Whether the child is shown active and whether it fills its MDI client.
void CaptionState(const Wnd* w, bool* active, bool* zoomed) {
  *active = S().active == w->h;
  *zoomed = (w->style & WS_MAXIMIZE) != 0;
  // The MDI client knows which child is active, and its maximised flag describes that child alone,
  // hence the test of *active before max is used.
  if ((w->exStyle & WS_EX_MDICHILD) && IsWindow(w->parent)) {
    BOOL max = FALSE;
    HWND a = reinterpret_cast<HWND>(SendMessageA(w->parent, kMdiGetActive, 0, LPARAM(&max)));
    *active = a == w->h;
    *zoomed = *zoomed || (*active && max);
  }
}

// The glyph is a hit code; any other value, such as the 0 PaintCaption passes for a zoomed window,
// draws the restore boxes.
void Button(QPainter& p, const QRect& r, int glyph, bool enabled) {
  QColor face(ToRgb(SysColor(COLOR_BTNFACE)));
  p.fillRect(r, face);
  p.setPen(Qt::white);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(QColor(64, 64, 64));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  QColor ink = enabled ? QColor(Qt::black) : QColor(128, 128, 128);
  p.setPen(QPen(ink, 1));
  QRect g = r.adjusted(4, 3, -4, -3);
  switch (glyph) {
    case HTCLOSE:
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
      // A second pair of strokes, shifted by one pixel, thickens the cross.
      p.drawLine(g.topLeft() + QPoint(1, 0), g.bottomRight() + QPoint(0, -1));
      p.drawLine(g.topRight() + QPoint(-1, 0), g.bottomLeft() + QPoint(0, -1));
      break;
    case HTMAXBUTTON:
      p.drawRect(g.adjusted(0, 0, -1, -1));
      p.drawLine(g.topLeft() + QPoint(0, 1), g.topRight() + QPoint(-1, 1));
      break;
    case HTMINBUTTON:
      p.fillRect(QRect(g.left(), g.bottom() - 1, g.width() - 2, 2), ink);
      break;
    default: {  // restore: two overlapping boxes
      QRect back(g.left() + 2, g.top(), g.width() - 3, g.height() - 3);
      QRect front(g.left(), g.top() + 3, g.width() - 3, g.height() - 3);
      p.drawRect(back);
      // Filling the front box hides the part of the back box behind it.
      p.fillRect(front, face);
      p.drawRect(front);
      p.drawLine(front.topLeft() + QPoint(0, 1), front.topRight() + QPoint(0, 1));
      break;
    }
  }
}

}  // namespace

void PaintCaption(QPainter& p, const Wnd* w) {
  if (!HasCaption(w)) return;
  bool active = false, zoomed = false;
  CaptionState(w, &active, &zoomed);
  CaptionLayout l = Layout(w);
  p.fillRect(l.bar, QColor(ToRgb(SysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION))));
  QRect text = l.bar.adjusted(4, 0, 0, 0);
  // The title stops short of the leftmost button present, and elidedText shortens it to fit.
  if (!l.min.isNull()) text.setRight(l.min.left() - 2);
  else if (!l.close.isNull()) text.setRight(l.close.left() - 2);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(std::max(8, l.bar.height() - 6));
  p.setFont(f);
  p.setPen(QColor(ToRgb(SysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT))));
  QString title = p.fontMetrics().elidedText(wintext::ToQt(w->text), Qt::ElideRight, std::max(0, text.width()));
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
  // Layout sets min and max together, so testing one covers both.
  if (!l.min.isNull()) {
    Button(p, l.min, HTMINBUTTON, false);
    Button(p, l.max, zoomed ? 0 : HTMAXBUTTON, (w->style & WS_MAXIMIZEBOX) != 0);
  }
  if (!l.close.isNull()) Button(p, l.close, HTCLOSE, true);
}

// Takes the same frame-relative coordinates as Layout. HTNOWHERE lets FrameHitTest go on to the
// sizing borders.
LRESULT CaptionHitTest(const Wnd* w, int x, int y) {
  if (!HasCaption(w)) return HTNOWHERE;
  CaptionLayout l = Layout(w);
  QPoint pt(x, y);
  if (!l.bar.contains(pt)) return HTNOWHERE;
  if (l.close.contains(pt)) return HTCLOSE;
  if (l.max.contains(pt)) return HTMAXBUTTON;
  if (l.min.contains(pt)) return HTMINBUTTON;
  return HTCAPTION;
}

namespace {

// Follows the mouse with the whole window until the left button comes up;
// Escape puts it back.
void MoveLoop(HWND h, POINT start) {
  Wnd* w = WndFromHandle(h);
  if (!w) return;
  // A copy of the starting rectangle: each move is measured from it, so steps do not add up. A
  // window at left 50, pressed at x 100 with the mouse now at 130, goes to 80.
  const RECT from = w->wr;
  SetCapture(h);
  SendMessageA(h, WM_ENTERSIZEMOVE, 0, 0);
  auto place = [&](int dx, int dy) {
    // Messages sent or dispatched during the drag can destroy the window.
    if (!IsWindow(h)) return;
    SetWindowPos(h, nullptr, from.left + dx, from.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  MSG m;
  bool done = false;
  // Losing the capture to another window also ends the drag, leaving the window where it is.
  while (!done && IsWindow(h) && GetCapture() == h) {
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      // GetMessageA returned 0 for WM_QUIT, which is posted again so that the outer message loop
      // ends too.
      PostQuitMessage(int(m.wParam));
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE: place(m.pt.x - start.x, m.pt.y - start.y); break;
      case WM_LBUTTONUP:
        place(m.pt.x - start.x, m.pt.y - start.y);
        done = true;
        break;
      case WM_NCLBUTTONUP:  // released before the loop took the mouse
        done = true;
        break;
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) {
          place(0, 0);
          done = true;
        } else if (m.wParam == VK_RETURN) {
          done = true;
        }
        break;
      default:
        // Other mouse and key messages are dropped during the drag; the rest, such as paints and
        // timers, are dispatched as usual.
        if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST))
          break;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
  }
  if (GetCapture() == h) ReleaseCapture();
  if (IsWindow(h)) SendMessageA(h, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

// True means the press was on a caption part and is dealt with, even when nothing happens, as when
// a zoomed window's caption is pressed once.
bool CaptionPress(HWND h, LRESULT hit, POINT screen, bool twice) {
  Wnd* w = WndFromHandle(h);
  if (!HasCaption(w)) return false;
  bool active = false, zoomed = false;
  CaptionState(w, &active, &zoomed);
  switch (hit) {
    case HTCAPTION:
      if (twice) {
        // The window gets a command rather than a direct resize, so its own WM_SYSCOMMAND handling
        // decides.
        if (w->style & WS_MAXIMIZEBOX) SendMessageA(h, WM_SYSCOMMAND, zoomed ? kScRestore : kScMaximize, 0);
      } else if (!zoomed) {
        MoveLoop(h, screen);
      }
      return true;
    case HTMAXBUTTON:
      if (w->style & WS_MAXIMIZEBOX) SendMessageA(h, WM_SYSCOMMAND, zoomed ? kScRestore : kScMaximize, 0);
      return true;
    case HTMINBUTTON: return true;  // a child is not shown as an icon
    case HTCLOSE: SendMessageA(h, WM_SYSCOMMAND, kScClose, 0); return true;
    default: return false;
  }
}

void RedrawCaption(HWND h) {
  Wnd* w = WndFromHandle(h);
  // Only the bar is marked for repainting, and update() schedules the paint instead of painting at
  // once.
  if (HasCaption(w) && w->widget) w->widget->update(Layout(w).bar);
}

}  // namespace winui
