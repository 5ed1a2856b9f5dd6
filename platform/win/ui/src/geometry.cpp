// Window geometry: system metrics, frames, positions, sizes, hit testing
// and rectangles.
#include "wndimpl.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace winui {

namespace {

// Client images of windows whose size changed are kept for the next client
// image that fits: the first layout of a frame resizes several large
// windows one after the other, and memory taken again needs no fresh pages
// from the system. A few buffers are kept, up to a bound.
constexpr size_t kSpareBuffers = 4;
constexpr size_t kSpareBytes = size_t(32) << 20;

struct Spare {
  uchar* data;
  size_t capacity;
};

struct SpareBuffers {
  std::mutex lock;
  std::vector<Spare> free;
  size_t bytes = 0;
};

SpareBuffers& Spares() {
  static auto* s = new SpareBuffers;  // lives to process end: images may outlive statics
  return *s;
}

void GiveBack(void* info) {
  auto* held = static_cast<Spare*>(info);
  SpareBuffers& s = Spares();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.free.size() < kSpareBuffers && s.bytes + held->capacity <= kSpareBytes) {
      s.free.push_back(*held);
      s.bytes += held->capacity;
      held->data = nullptr;
    }
  }
  std::free(held->data);
  delete held;
}

// A client image of w x h pixels, its contents undefined.
QImage ClientImage(int w, int h) {
  const size_t line = size_t(w) * 4, need = line * size_t(h);
  Spare taken{nullptr, 0};
  {
    SpareBuffers& s = Spares();
    std::lock_guard<std::mutex> g(s.lock);
    // The smallest kept buffer that holds the image, unless it is more
    // than twice the size needed.
    auto best = s.free.end();
    for (auto it = s.free.begin(); it != s.free.end(); ++it)
      if (it->capacity >= need && it->capacity / 2 <= need && (best == s.free.end() || it->capacity < best->capacity))
        best = it;
    if (best != s.free.end()) {
      taken = *best;
      s.bytes -= best->capacity;
      s.free.erase(best);
    }
  }
  if (!taken.data) {
    taken.data = static_cast<uchar*>(std::malloc(need));
    taken.capacity = need;
    if (!taken.data) return QImage(w, h, QImage::Format_RGB32);
  }
  return QImage(taken.data, w, h, qsizetype(line), QImage::Format_RGB32, GiveBack, new Spare(taken));
}

}  // namespace

int Metric(int i) { return GetSystemMetrics(i); }

RECT NonClient(DWORD style, DWORD exStyle) {
  int b = 0;
  if (style & WS_THICKFRAME)
    b = Metric(SM_CXFRAME);
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) ||
           (exStyle & WS_EX_DLGMODALFRAME))
    b = Metric(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    b = Metric(SM_CXBORDER);
  int top = b;
  if ((style & WS_CAPTION) == WS_CAPTION) top += Metric(SM_CYCAPTION);
  int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  return RECT{b + edge, top + edge, b + edge, b + edge};
}

void HostWidget::geometryFromQt() {
  if (syncing) return;
  Wnd* w = WndFromHandle(hwnd_);
  if (!w || parentWidget() || w->destroyed) return;
  QRect g = geometry();
  RECT nr{g.left() - w->nc.left, g.top() - w->nc.top, g.left() + g.width() + w->nc.right,
          g.top() + g.height() + w->nc.bottom};
  if (memcmp(&nr, &w->wr, sizeof nr) == 0) return;
  QtDepth d;
  SetWindowPos(hwnd_, nullptr, nr.left, nr.top, nr.right - nr.left, nr.bottom - nr.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

QPoint ClientOriginOnScreen(Wnd* w) {
  QPoint p(w->wr.left + w->nc.left, w->wr.top + w->nc.top);
  HWND par = w->parent;
  while (Wnd* pw = WndFromHandle(par)) {
    p += QPoint(pw->wr.left + pw->nc.left, pw->wr.top + pw->nc.top);
    par = pw->parent;
  }
  return p;
}

void ResizeImage(Wnd* w) {
  int cw = std::max(0, w->clientW()), ch = std::max(0, w->clientH());
  // A client of no size keeps an image of one pixel: an empty image cannot
  // be painted on.
  if (!w->image.isNull() && w->image.width() == std::max(cw, 1) && w->image.height() == std::max(ch, 1)) return;
  ReleaseTextPainter();
  ClientPixels(w);
  QImage n = ClientImage(std::max(cw, 1), std::max(ch, 1));
  const QImage& old = w->image;
  if (old.format() == QImage::Format_RGB32) {
    // What the old image covers is copied; only the rest is filled.
    const int keepW = std::min(n.width(), old.width()), keepH = std::min(n.height(), old.height());
    {
      QPainter p(&n);
      const QBrush background = ClassBackground(w);
      if (keepW < n.width()) p.fillRect(QRect(keepW, 0, n.width() - keepW, n.height()), background);
      if (keepH < n.height()) p.fillRect(QRect(0, keepH, keepW, n.height() - keepH), background);
    }
    for (int y = 0; y < keepH; ++y) {
      const auto* from = reinterpret_cast<const QRgb*>(old.constScanLine(y));
      auto* to = reinterpret_cast<QRgb*>(n.scanLine(y));
      for (int x = 0; x < keepW; ++x) to[x] = from[x] | 0xFF000000u;
    }
  } else {
    QPainter p(&n);
    p.fillRect(n.rect(), ClassBackground(w));
    if (!old.isNull()) p.drawImage(0, 0, old);
  }
  if (cw == 0 || ch == 0) n = QImage(std::max(cw, 1), std::max(ch, 1), QImage::Format_RGB32);
  w->image = n;
}

bool ReallyVisible(Wnd* w) {
  while (w) {
    if (!w->visibleFlag) return false;
    if (!w->parent) return true;
    w = WndFromHandle(w->parent);
  }
  return false;
}

// Where a child's parent's client area begins inside the widget that hosts
// the child: a child window's widget shows its frame as well, so its client
// area lies past the frame; a top-level's widget and a class-supplied inner
// widget are the client area itself.
QPoint ClientOffsetInHost(const Wnd* w) {
  const Wnd* pw = WndFromHandle(w->parent);
  if (!pw || !pw->widget || !w->widget) return QPoint(0, 0);
  if (w->widget->parentWidget() != pw->widget.data() || !pw->widget->parentWidget()) return QPoint(0, 0);
  return QPoint(pw->nc.left, pw->nc.top);
}

// Siblings are kept in one list from the bottom of the z-order to its top:
// windows are drawn in that order (the widgets are stacked to match) and hit
// testing walks it from the top, so what the user sees in front is what a
// click reaches. A new window goes on top, so the list is also the creation
// (tab) order until a window is moved.
namespace {
void Restack(Wnd* w, std::vector<HWND>& sib, HWND after) {
  HWND h = w->h;
  auto it = std::find(sib.begin(), sib.end(), h);
  if (it == sib.end()) return;
  if (after == h) return;
  const std::vector<HWND> was = sib;
  sib.erase(it);
  Wnd* above = nullptr;  // the window now directly over h, if any
  if (after == HWND_BOTTOM) {
    sib.insert(sib.begin(), h);
    if (sib.size() > 1) above = WndFromHandle(sib[1]);
  } else if (after == HWND_TOP || !after) {
    sib.push_back(h);
  } else {
    // Directly beneath `after`.
    auto a = std::find(sib.begin(), sib.end(), after);
    if (a == sib.end()) {
      sib.push_back(h);
    } else {
      above = WndFromHandle(*a);
      sib.insert(a, h);
    }
  }
  if (!w->widget) return;
  // A child window already in front, in the list and among Qt's widgets, is
  // not restacked (activating the window in front asks for the top again).
  if (!above && sib == was) {
    QWidget* parent = w->widget->parentWidget();
    QWidget* front = nullptr;
    if (parent)
      for (QObject* o : parent->children())
        if (auto* x = qobject_cast<QWidget*>(o); x && !x->isWindow()) front = x;
    if (parent && front == w->widget.data()) return;
  }
  StoreLayoutChanged(w->widget.data(), QRect());
  if (!above) {
    w->widget->raise();
  } else if (above->widget && above->widget->parentWidget() == w->widget->parentWidget()) {
    w->widget->stackUnder(above->widget.data());
  } else if (after == HWND_BOTTOM) {
    w->widget->lower();
  }
}
}  // namespace

void SyncWidget(Wnd* w) {
  if (!w->widget) return;
  QRect at;
  if (w->widget->parentWidget()) {
    const QPoint off = ClientOffsetInHost(w);
    at = QRect(w->wr.left + off.x(), w->wr.top + off.y(), std::max<int>(0, w->wr.right - w->wr.left),
               std::max<int>(0, w->wr.bottom - w->wr.top));
  } else {
    at = QRect(w->wr.left + w->nc.left, w->wr.top + w->nc.top, std::max(1, w->clientW()), std::max(1, w->clientH()));
  }
  const QRect inner(0, 0, std::max(0, w->clientW()), std::max(0, w->clientH()));
  // A widget already where the window is is left alone.
  if (w->widget->geometry() == at && (!w->inner || w->inner->geometry() == inner)) return;
  // Before Qt moves pixels in the backing store (or paints there).
  StoreLayoutChanged(w->widget.data(), QRect());
  w->widget->syncing = true;
  w->widget->setGeometry(at);
  if (w->inner) w->inner->setGeometry(inner);
  w->widget->syncing = false;
}

}  // namespace winui

using namespace winui;

// --- geometry ------------------------------------------------------------------

int GetSystemMetrics(int i) {
  switch (i) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
      EnsureApp();
      QScreen* s = QGuiApplication::primaryScreen();
      return s ? s->geometry().width() : 1024;
    }
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: {
      EnsureApp();
      QScreen* s = QGuiApplication::primaryScreen();
      return s ? s->geometry().height() : 768;
    }
    case SM_CXVSCROLL:
    case SM_CXHSCROLL: return 16;
    case SM_CYHSCROLL:
    case SM_CYVSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    default: return 0;
  }
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD ex) {
  if (!r) return FALSE;
  // A window of its own has its frame from the window system, outside the
  // rectangles this layer keeps; only a menu bar lies above its client.
  if (!(style & WS_CHILD)) {
    if (menu) r->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
  }
  RECT nc = NonClient(style, ex);
  r->left -= nc.left;
  r->top -= nc.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  r->right += nc.right;
  r->bottom += nc.bottom;
  return TRUE;
}
BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL GetWindowRect(HWND h, LPRECT r) {
  if (!r) return FALSE;
  if (IsDesktop(h)) {
    *r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QPoint o(0, 0);
  if (Wnd* p = WndFromHandle(w->parent)) o = ClientOriginOnScreen(p);
  *r = RECT{w->wr.left + o.x(), w->wr.top + o.y(), w->wr.right + o.x(), w->wr.bottom + o.y()};
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT r) {
  if (!r) return FALSE;
  if (IsDesktop(h)) return GetWindowRect(h, r);
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  *r = RECT{0, 0, std::max(0, w->clientW()), std::max(0, w->clientH())};
  return TRUE;
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    wp.x = w->wr.left;
    wp.y = w->wr.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->wr.right - w->wr.left;
    wp.cy = w->wr.bottom - w->wr.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(h, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
  if (!IsWindow(h)) return FALSE;
  int oldW = w->clientW(), oldH = w->clientH();
  w->wr = RECT{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
  if (!(wp.flags & SWP_NOZORDER) && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    std::vector<HWND>* sib = &S().topLevels;
    if (Wnd* p = WndFromHandle(w->parent)) sib = &p->children;
    Restack(w, *sib, after);
  }
  ResizeImage(w);
  if (w->clientW() != oldW || w->clientH() != oldH) {
    UINT cs = w->cls->wc.style;
    if ((cs & CS_HREDRAW && w->clientW() != oldW) || (cs & CS_VREDRAW && w->clientH() != oldH))
      InvalidateRect(h, nullptr, TRUE);
    else {
      QRegion add = QRegion(0, 0, w->clientW(), w->clientH()) - QRegion(0, 0, oldW, oldH);
      if (!add.isEmpty()) {
        w->update += add;
        w->erase = true;
      }
    }
  }
  SyncWidget(w);
  if (wp.flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOWNA);
  if (wp.flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  SendMessageA(h, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
  BOOL r = SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
  if (r && repaint) InvalidateRect(h, nullptr, TRUE);
  return r;
}

BOOL ScreenToClient(HWND h, LPPOINT p) {
  if (!p) return FALSE;
  if (IsDesktop(h)) return TRUE;
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QPoint o = ClientOriginOnScreen(w);
  p->x -= o.x();
  p->y -= o.y();
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p) {
  if (!p) return FALSE;
  if (IsDesktop(h)) return TRUE;
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QPoint o = ClientOriginOnScreen(w);
  p->x += o.x();
  p->y += o.y();
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  QPoint a(0, 0), b(0, 0);
  if (Wnd* f = WndFromHandle(from)) a = ClientOriginOnScreen(f);
  if (Wnd* t = WndFromHandle(to)) b = ClientOriginOnScreen(t);
  QPoint d = a - b;
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += d.x();
    pts[i].y += d.y();
  }
  return MAKELONG(WORD(d.x()), WORD(d.y()));
}

namespace {
HWND HitChild(HWND h, QPoint screen) {
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd* c = WndFromHandle(*it);
    if (!c || !c->visibleFlag) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (screen.x() >= r.left && screen.x() < r.right && screen.y() >= r.top && screen.y() < r.bottom)
      return HitChild(*it, screen);
  }
  return h;
}
}  // namespace

namespace winui {
HWND WindowInTopLevelAt(HWND top, POINT pt) {
  Wnd* w = WndFromHandle(top);
  if (!w || !w->visibleFlag) return WindowFromPoint(pt);
  RECT r;
  GetWindowRect(top, &r);
  if (!PtInRect(&r, pt)) return WindowFromPoint(pt);
  return HitChild(top, QPoint(pt.x, pt.y));
}
}  // namespace winui

HWND WindowFromPoint(POINT pt) {
  QPoint s(pt.x, pt.y);
  for (auto it = S().topLevels.rbegin(); it != S().topLevels.rend(); ++it) {
    Wnd* w = WndFromHandle(*it);
    if (!w || !w->visibleFlag) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return HitChild(*it, s);
  }
  return kDesktop;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Wnd* w = WndFromHandle(parent);
  if (!w) return nullptr;
  if (pt.x < 0 || pt.y < 0 || pt.x >= w->clientW() || pt.y >= w->clientH()) return nullptr;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd* c = WndFromHandle(*it);
    if (c && pt.x >= c->wr.left && pt.x < c->wr.right && pt.y >= c->wr.top && pt.y < c->wr.bottom)
      return *it;
  }
  return parent;
}

BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// --- rectangles -------------------------------------------------------------------------------

BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(d);
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *d = *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

