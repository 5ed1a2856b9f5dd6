// Painting: the update region, BeginPaint and EndPaint, scrolling and the
// widget that shows a window's client image.
#include "gdiimpl.h"
#include "wndimpl.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace winui {

void HostWidget::paintEvent(QPaintEvent* e) {
  Wnd* w = WndFromHandle(hwnd_);
  QPainter p(this);
  if (!w) return;
  RECT nc = w->nc;
  const int ox = parentWidget() ? nc.left : 0, oy = parentWidget() ? nc.top : 0;
  // Where the client image goes: what lies under it is not filled first.
  const QRect client = QRect(QPoint(ox, oy), w->image.size()) & rect();
  if (parentWidget() && (nc.left || nc.top)) {
    QRect all = rect();
    for (const QRect& r : QRegion(all) - QRegion(client)) p.fillRect(r, QColor(ToRgb(SysColor(COLOR_BTNFACE))));
    if (w->style & WS_BORDER) {
      p.setPen(Qt::black);
      p.drawRect(all.adjusted(0, 0, -1, -1));
    }
    PaintCaption(p, w);
    if (w->exStyle & WS_EX_CLIENTEDGE) {
      QRect in = QRect(nc.left - 2, nc.top - 2, w->clientW() + 4, w->clientH() + 4);
      p.setPen(QColor(128, 128, 128));
      p.drawLine(in.topLeft(), in.topRight());
      p.drawLine(in.topLeft(), in.bottomLeft());
      p.setPen(Qt::white);
      p.drawLine(in.bottomLeft(), in.bottomRight());
      p.drawLine(in.topRight(), in.bottomRight());
    }
  }
  // Only what Qt asks for is copied, one rectangle at a time.
  for (const QRect& r : e->region() & client) p.drawImage(r.topLeft(), w->image, r.translated(-ox, -oy));
}

void HostWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  PostMessageA(hwnd_, WM_CLOSE, 0, 0);
}

QBrush ClassBackground(const Wnd* w) {
  const Brush* b = w->cls ? BrushOf(w->cls->wc.hbrBackground) : nullptr;
  if (!b || b->style == BS_NULL) return QBrush(Qt::white);
  if (b->style == BS_PATTERN && !b->pattern.isNull()) return QBrush(b->pattern);
  return QBrush(QColor(ToRgb(b->sysColor >= 0 ? SysColor(b->sysColor) : b->color)));
}

void ShowChanged(Wnd* w, const QRect& r) {
  if (!w->widget) return;
  if (w->widget->parentWidget())
    w->widget->update(r.translated(w->nc.left, w->nc.top));
  else
    w->widget->update(r);
}

}  // namespace winui

using namespace winui;

// --- painting -----------------------------------------------------------------------

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  if (!h) {
    for (HWND t : S().topLevels) InvalidateRect(t, r, erase);
    return TRUE;
  }
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QRect all(0, 0, std::max(0, w->clientW()), std::max(0, w->clientH()));
  QRect q = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) & all : all;
  if (!q.isEmpty()) w->update += q;
  if (erase) w->erase = true;
  return TRUE;
}

BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  Region* r = GdiAs<Region>(rgn, GdiKind::Region);
  if (!r) return InvalidateRect(h, nullptr, erase);
  w->update += r->rgn & QRect(0, 0, w->clientW(), w->clientH());
  if (erase) w->erase = true;
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* r) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  if (!r)
    w->update = QRegion();
  else
    w->update -= QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1));
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT r, BOOL erase) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QRect b = w->update.boundingRect();
  if (r) *r = w->update.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  (void)erase;
  return !w->update.isEmpty();
}

BOOL UpdateWindow(HWND h) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w) return FALSE;
  if (!w->update.isEmpty() && ReallyVisible(w)) SendMessageA(h, WM_PAINT, 0, 0);
  auto kids = w->children;
  for (HWND c : kids) UpdateWindow(c);
  return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* r, HRGN rgn, UINT flags) {
  if (!IsWindow(h)) return FALSE;
  if (flags & RDW_INVALIDATE) {
    if (rgn)
      InvalidateRgn(h, rgn, flags & RDW_ERASE);
    else
      InvalidateRect(h, r, flags & RDW_ERASE);
    if (flags & RDW_ALLCHILDREN)
      if (Wnd* w = WndFromHandle(h))
        for (HWND c : w->children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & RDW_VALIDATE) ValidateRect(h, r);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(h);
  return TRUE;
}

BOOL LockWindowUpdate(HWND h) {
  if (h && S().locked && S().locked != h && IsWindow(S().locked)) return FALSE;
  if (h && !IsWindow(h)) return FALSE;
  HWND old = S().locked;
  S().locked = h;
  // What was drawn away while locked is painted again.
  if (!h && old && IsWindow(old)) RedrawWindow(old, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return TRUE;
}

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Wnd* w = WndFromHandle(h);
  if (!w || !ps) return nullptr;
  HDC dc = GetDCEx(h, nullptr, 0);
  DC* d = DcFromHandle(dc);
  QRegion upd = w->update;
  bool erase = w->erase;
  w->update = QRegion();
  w->erase = false;
  QRect b = upd.boundingRect();
  if (d) {
    d->paintDC = true;
    d->paintClip = upd.isEmpty() ? QRegion() : upd;
    d->dirty = QRect();
  }
  memset(ps, 0, sizeof *ps);
  ps->hdc = dc;
  ps->rcPaint = upd.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  ps->fErase = FALSE;
  if (erase) ps->fErase = SendMessageA(h, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  DC* d = DcFromHandle(ps->hdc);
  if (d) {
    ReleaseTextPainter();
    // What the pass drew is shown in one update.
    if (!d->dirty.isEmpty())
      if (Wnd* w = WndFromHandle(h)) ShowChanged(w, d->dirty);
    d->paintDC = false;
    d->paintClip = QRegion();
    d->dirty = QRect();
  }
  ReleaseDC(h, ps->hdc);
  return TRUE;
}

BOOL ScrollWindow(HWND h, int dx, int dy, const RECT* r, const RECT* clip) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  ReleaseTextPainter();
  QImage copy = w->image.copy();
  QRect area = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) : w->image.rect();
  QPainter p(&w->image);
  p.setClipRect(clip ? QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1)) : area);
  p.drawImage(area.topLeft() + QPoint(dx, dy), copy, area);
  p.end();
  QRegion exposed = QRegion(area) - QRegion(area.translated(dx, dy));
  w->update = w->update.translated(dx, dy) + exposed;
  w->erase = true;
  if (!r)
    for (HWND c : w->children)
      if (Wnd* cw = WndFromHandle(c)) {
        OffsetRect(&cw->wr, dx, dy);
        SyncWidget(cw);
      }
  ShowChanged(w, w->image.rect());
  return TRUE;
}

