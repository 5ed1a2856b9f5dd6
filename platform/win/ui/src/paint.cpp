// Painting: the update region, BeginPaint and EndPaint, scrolling and the
// widget that shows a window's client image.
#include "gdiimpl.h"
#include "wndimpl.h"

#include <win/uiqt.h>

#include <QBackingStore>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <utility>

namespace winui {

// --- painting straight into the backing store ----------------------------------
//
// A window's DCs draw into its client image, and its widget copies the image
// into the top-level widget's backing store when Qt paints. Where the window
// shows whole and unobscured (no child widget, nothing stacked over it,
// inside every parent), a paint pass draws into its part of the store
// instead, and the copy is left out: the image lags behind (inStore) until
// something reads it (any other drawing on the window, a scroll, a resize, a
// picture of it) or the widget layout changes, and then takes back from the
// store what the passes drew there (their update regions). Before a pass
// draws there, the store is made to show the image (only what changed since
// it last did).

namespace {

bool g_storePainting = true;
unsigned g_layout = 1;
std::vector<HWND> g_inStore;

// The backing store image of the widget's top-level widget, when it is a
// plain 32-bit image.
QImage* StoreImage(QWidget* widget) {
  if (!widget) return nullptr;
  QBackingStore* bs = widget->window()->backingStore();
  QPaintDevice* dev = bs ? bs->paintDevice() : nullptr;
  if (!dev || dev->devType() != QInternal::Image) return nullptr;
  auto* im = static_cast<QImage*>(dev);
  if (im->format() != QImage::Format_RGB32 || im->devicePixelRatio() != 1.0) return nullptr;
  return im;
}

qint64 SerialOf(const QImage& im) { return im.cacheKey() >> 32; }

bool SameStore(const Wnd* w, const QImage* im) {
  return im && w->store.serial == SerialOf(*im) && w->store.bits == im->constBits() && w->store.size == im->size();
}

QPoint ClientInWidget(const Wnd* w) {
  return w->widget && w->widget->parentWidget() ? QPoint(w->nc.left, w->nc.top) : QPoint(0, 0);
}

// The store a pass of w may paint into and where w's client lies in it; null
// where the window does not show whole and unobscured.
QImage* StoreFor(Wnd* w, QPoint* at) {
  HostWidget* hw = w->widget;
  if (!g_storePainting || !hw || !hw->isVisible() || hw->devicePixelRatioF() != 1.0) return nullptr;
  for (QObject* o : hw->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisible()) return nullptr;
  QRect r(ClientInWidget(w), w->image.size());
  if (!hw->rect().contains(r)) return nullptr;
  QWidget* top = hw->window();
  for (QWidget* cur = hw; cur != top;) {
    QWidget* parent = cur->parentWidget();
    if (!parent) return nullptr;
    r.translate(cur->pos());
    if (!parent->rect().contains(r)) return nullptr;
    const QObjectList& sib = parent->children();
    for (qsizetype i = sib.indexOf(cur) + 1; i > 0 && i < sib.size(); ++i)
      if (auto* s = qobject_cast<QWidget*>(sib[i]); s && !s->isWindow() && s->isVisible() && s->geometry().intersects(r))
        return nullptr;
    cur = parent;
  }
  QImage* im = StoreImage(hw);
  if (!im || !im->isDetached() || !im->rect().contains(r)) return nullptr;
  *at = r.topLeft();
  return im;
}

void CopyPixels(const QImage& from, QPoint fromAt, QImage& to, QPoint toAt, QSize size) {
  const size_t bytes = size_t(size.width()) * 4;
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(to.scanLine(toAt.y() + y) + size_t(toAt.x()) * 4, from.constScanLine(fromAt.y() + y) + size_t(fromAt.x()) * 4,
                bytes);
}

void LeaveStore(Wnd* w) {
  w->inStore = false;
  w->storePass = false;
  w->storeView = QImage();
  g_inStore.erase(std::remove(g_inStore.begin(), g_inStore.end(), w->h), g_inStore.end());
}

// Brings the pixels of w kept in the store back to its image; where the store
// went meanwhile, what the passes drew there is painted again.
void SyncFromStore(Wnd* w) {
  if (!w->inStore) return;
  if (w->storePass) ReleaseTextPainter();
  LeaveStore(w);
  if (w->destroyed || !w->widget) return;
  QImage* im = StoreImage(w->widget);
  const QRegion ahead = std::exchange(w->store.ahead, QRegion()) & w->image.rect();
  if (SameStore(w, im) && im->rect().contains(QRect(w->store.at, w->image.size()))) {
    for (const QRect& r : ahead) CopyPixels(*im, w->store.at + r.topLeft(), w->image, r.topLeft(), r.size());
    return;
  }
  w->store.holds = false;
  if (!ahead.isEmpty()) {
    w->update += ahead;
    w->erase = true;
  }
}

// A paint pass of w over the update region `upd` begins: it draws into the
// store where it may (and, clipped to the region, nowhere else).
void BeginStorePass(Wnd* w, const QRegion& upd) {
  if (w->storePass) return;
  QPoint at;
  QImage* im = StoreFor(w, &at);
  if (!im) return;
  const bool same = w->store.holds && w->store.layout == g_layout && SameStore(w, im) && w->store.at == at;
  if (w->inStore && !same) SyncFromStore(w);
  if (!w->inStore) {
    // The store is made to show the image before the pass draws on it.
    const QRegion behind = same ? w->store.behind & w->image.rect() : QRegion(w->image.rect());
    for (const QRect& r : behind) CopyPixels(w->image, r.topLeft(), *im, at + r.topLeft(), r.size());
  }
  uchar* bits = im->bits();
  uchar* view = bits + qsizetype(at.y()) * im->bytesPerLine() + at.x() * 4;
  QRegion ahead = w->inStore ? w->store.ahead + upd : upd;
  if (ahead.rectCount() > 32) ahead = ahead.boundingRect();
  w->store = Wnd::Store{SerialOf(*im), im->constBits(), view, im->size(), at, g_layout, true, QRegion(), ahead};
  w->storeView = QImage(view, w->image.width(), w->image.height(), im->bytesPerLine(), QImage::Format_RGB32);
  w->storePass = true;
  if (!w->inStore) {
    w->inStore = true;
    g_inStore.push_back(w->h);
  }
}

// The pass ends. Should something have made the view a copy of its own, the
// image takes what was drawn.
void EndStorePass(Wnd* w) {
  if (!w->storePass) return;
  if (w->storeView.constBits() != w->store.view) {
    QImage drawn = w->storeView.copy();
    LeaveStore(w);
    w->image = drawn;
    w->store.holds = false;
    w->store.ahead = QRegion();
    return;
  }
  w->storePass = false;
  w->storeView = QImage();
}

}  // namespace

QImage& ClientPixels(Wnd* w) {
  if (w->inStore) SyncFromStore(w);
  return w->image;
}

QImage* WindowTarget(Wnd* w) { return w->storePass ? &w->storeView : &ClientPixels(w); }

void StoreLayoutChanged(QWidget* changed, const QRect& before) {
  // Qt shifts or paints again in the store the pixels of the widget that
  // changed, of what lies in it and of what lies under it, where it was and
  // where it is: those windows' store records no longer hold. Windows of
  // the top level elsewhere keep theirs.
  if (!changed) {
    ++g_layout;
  } else {
    QWidget* top = changed->window();
    QRect area = changed->isWindow() ? QRect() : QRect(changed->mapTo(top, QPoint(0, 0)), changed->size());
    if (!before.isNull() && changed->parentWidget())
      area |= QRect(changed->parentWidget()->mapTo(top, before.topLeft()), before.size());
    auto forget = [&](QWidget* x) {
      auto* hw = dynamic_cast<HostWidget*>(x);
      if (!hw) return;
      Wnd* w = WndFromHandle(hw->hwnd());
      if (!w || !w->store.holds) return;
      const bool inside = x == changed || changed->isAncestorOf(x);
      if (inside || changed->isWindow() || QRect(x->mapTo(top, QPoint(0, 0)), x->size()).intersects(area))
        w->store.holds = false;
    };
    forget(top);
    for (QWidget* x : top->findChildren<QWidget*>()) forget(x);
  }
  if (g_inStore.empty()) return;
  const std::vector<HWND> kept = g_inStore;
  for (HWND h : kept)
    if (Wnd* w = WndFromHandle(h))
      SyncFromStore(w);
    else
      g_inStore.erase(std::remove(g_inStore.begin(), g_inStore.end(), h), g_inStore.end());
}

bool SetStorePainting(bool on) {
  const bool was = g_storePainting;
  g_storePainting = on;
  if (!on) StoreLayoutChanged(nullptr, QRect());
  return was;
}

bool HostWidget::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Move: {
      const QPoint old = static_cast<QMoveEvent*>(e)->oldPos();
      StoreLayoutChanged(this, QRect(old, size()));
      break;
    }
    case QEvent::Resize: {
      const QSize old = static_cast<QResizeEvent*>(e)->oldSize();
      StoreLayoutChanged(this, QRect(pos(), old.isValid() ? old : size()));
      break;
    }
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
    case QEvent::ParentAboutToChange:
    case QEvent::ParentChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved: StoreLayoutChanged(this, QRect()); break;
    default: break;
  }
  return QWidget::event(e);
}

void HostWidget::paintEvent(QPaintEvent* e) {
  Wnd* w = WndFromHandle(hwnd_);
  QPainter p(this);
  if (!w) return;
  QImage* const store = StoreImage(this);
  const bool toStore = store && p.paintEngine() && p.paintEngine()->paintDevice() == store;
  // A pass drew the client into this store already; a picture of the widget
  // (or a new store) takes the image brought up to date.
  const bool drawn = w->inStore && toStore && SameStore(w, store);
  if (w->inStore && !drawn) SyncFromStore(w);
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
  if (drawn) return;
  // Only what Qt asks for is copied, one rectangle at a time.
  const QRegion copied = e->region() & client;
  for (const QRect& r : copied) p.drawImage(r.topLeft(), w->image, r.translated(-ox, -oy));
  if (toStore) w->store.behind -= copied.translated(-ox, -oy);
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
  // What the store lacks (or, while the pixels are there, has and the image
  // lacks); many parts become one rectangle.
  QRegion& track = w->inStore ? w->store.ahead : w->store.behind;
  if (w->inStore || w->store.holds) {
    track += r;
    if (track.rectCount() > 32) track = track.boundingRect();
  }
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
  BeginStorePass(w, upd);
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
    Wnd* w = WndFromHandle(h);
    if (w) EndStorePass(w);
    // What the pass drew is shown in one update.
    if (w && !d->dirty.isEmpty()) ShowChanged(w, d->dirty);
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
  QImage& image = ClientPixels(w);
  QImage copy = image.copy();
  QRect area = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) : image.rect();
  QPainter p(&image);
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

