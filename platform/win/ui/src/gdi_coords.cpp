// Coordinates (mapping modes, origins and extents), clipping and regions.
#include "gdiimpl.h"

#include <algorithm>
#include <cmath>

namespace winui {

namespace {
// Computes v * num / den; a zero den yields 0 instead of a division fault. Example: 5 * 96 / 254
// becomes (480 + 127) / 254 = 2, and -5 gives -2.
long Scale(long v, long num, long den) {
  if (den == 0) return 0;
  // Widened first, because long has 32 bits on some platforms and the product could overflow it.
  long long p = (long long)v * num;
  // Round half away from zero, as the original mapping does.
  long long q = p >= 0 ? (p + std::llabs(den) / 2) / den : (p - std::llabs(den) / 2) / den;
  return long(q);
}
}  // namespace

// Takes off the window origin, scales by viewport over window extent, then adds the viewport
// origin. In MM_LOMETRIC with zero origins, x = 254 gives 96, while y = 254 gives -96 because that
// viewport extent is negative.
QPoint ToDevice(DC* dc, int x, int y) {
  const DcState& s = dc->st;
  long dx = Scale(x - s.winOrg.x, s.vpExt.cx, s.winExt.cx) + s.vpOrg.x;
  long dy = Scale(y - s.winOrg.y, s.vpExt.cy, s.winExt.cy) + s.vpOrg.y;
  return QPoint(int(dx), int(dy));
}

QRect LogicalToDevice(DC* dc, int l, int t, int r, int b) {
  QPoint a = ToDevice(dc, l, t), c = ToDevice(dc, r, b);
  // A negative extent can swap the corners, so they are sorted. The right and bottom edges are
  // exclusive, which makes the plain difference the size.
  int x0 = std::min(a.x(), c.x()), x1 = std::max(a.x(), c.x());
  int y0 = std::min(a.y(), c.y()), y1 = std::max(a.y(), c.y());
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// ToDevice with the extents and origins exchanged. Rounding makes the round trip inexact: in
// MM_LOMETRIC, 4 maps to 2 and 2 maps back to 5.
QPoint ToLogical(DC* dc, int x, int y) {
  const DcState& s = dc->st;
  long lx = Scale(x - s.vpOrg.x, s.winExt.cx, s.vpExt.cx) + s.winOrg.x;
  long ly = Scale(y - s.vpOrg.y, s.winExt.cy, s.vpExt.cy) + s.winOrg.y;
  return QPoint(int(lx), int(ly));
}
// For lengths, not positions: origins are ignored and the extents' signs dropped, so a flipped
// axis does not turn a height negative. The floor of 1 avoids dividing by zero.
int ScaleY(DC* dc, int v) { return int(std::lround(double(v) * std::abs(dc->st.vpExt.cy) / std::max(1, std::abs(int(dc->st.winExt.cy))))); }
int ScaleX(DC* dc, int v) { return int(std::lround(double(v) * std::abs(dc->st.vpExt.cx) / std::max(1, std::abs(int(dc->st.winExt.cx))))); }

}  // namespace winui

using namespace winui;

// --- coordinates ------------------------------------------------------------------------------

int SetMapMode(HDC hdc, int mode) {
  DC* d = DcFromHandle(hdc);
  if (!d) return 0;
  int old = d->st.mapMode;
  d->st.mapMode = mode;
  // we logical units span ve device pixels on both axes. The negative height makes y grow upwards
  // in these modes.
  auto set = [&](int we, int ve) {
    d->st.winExt = SIZE{we, we};
    d->st.vpExt = SIZE{ve, -ve};
  };
  switch (mode) {
    case MM_TEXT:
      d->st.winExt = SIZE{1, 1};
      d->st.vpExt = SIZE{1, 1};
      break;
    case MM_LOMETRIC: set(254, 96); break;
    case MM_HIMETRIC: set(2540, 96); break;
    case MM_LOENGLISH: set(100, 96); break;
    case MM_HIENGLISH: set(1000, 96); break;
    case MM_TWIPS: set(1440, 96); break;
    // The extents stay as the previous mode left them; in these two modes SetWindowExtEx and
    // SetViewportExtEx can change them.
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC && old != MM_TEXT) break;
      break;
    // The new mode was already stored above, so an unknown one has to be undone.
    default: d->st.mapMode = old; return 0;
  }
  return old;
}

int GetMapMode(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  return d ? d->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  // Saved before the assignment, since the caller wants the previous origin.
  if (old) *old = d->st.winOrg;
  d->st.winOrg = POINT{x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  *p = d->st.winOrg;
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.vpOrg;
  d->st.vpOrg = POINT{x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  *p = d->st.vpOrg;
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.vpOrg;
  d->st.vpOrg.x += x;
  d->st.vpOrg.y += y;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.winOrg;
  d->st.winOrg.x += x;
  d->st.winOrg.y += y;
  return TRUE;
}
namespace {
// Shrinks the viewport extent of the axis with the larger scale and leaves the window extents
// alone. Window 100 x 100 with viewport 200 x 100 has scales 2 and 1, so the viewport becomes 100
// x 100. The sign factor keeps a flipped axis flipped. Window extents must not be zero, which the
// setters see to.
void Isotropic(DC* d) {
  if (d->st.mapMode != MM_ISOTROPIC) return;
  // Keep one logical unit the same size on both axes (the smaller scale wins).
  double sx = double(d->st.vpExt.cx) / d->st.winExt.cx, sy = double(d->st.vpExt.cy) / d->st.winExt.cy;
  if (std::abs(sx) > std::abs(sy))
    d->st.vpExt.cx = LONG(std::lround(d->st.winExt.cx * std::abs(sy) * (sx < 0 ? -1 : 1)));
  else
    d->st.vpExt.cy = LONG(std::lround(d->st.winExt.cy * std::abs(sx) * (sy < 0 ? -1 : 1)));
}
}  // namespace
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.winExt;
  // The other modes have fixed extents: the call succeeds and reports the old values but changes
  // nothing.
  if (d->st.mapMode != MM_ISOTROPIC && d->st.mapMode != MM_ANISOTROPIC) return TRUE;
  // Extents serve as divisors in the mapping, so zero is refused. By then old has already been
  // filled in.
  if (x == 0 || y == 0) return FALSE;
  d->st.winExt = SIZE{x, y};
  Isotropic(d);
  return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, LPSIZE s) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s) return FALSE;
  *s = d->st.winExt;
  return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.vpExt;
  if (d->st.mapMode != MM_ISOTROPIC && d->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  d->st.vpExt = SIZE{x, y};
  // Trims the extents just stored, and a later SetWindowExtEx starts from the trimmed values.
  // Setting the window extents first lets the full requested viewport be fitted.
  Isotropic(d);
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, LPSIZE s) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s) return FALSE;
  *s = d->st.vpExt;
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  // Points are converted in place; a count of zero or less leaves them alone and still succeeds.
  for (int i = 0; i < n; ++i) {
    QPoint q = ToLogical(d, p[i].x, p[i].y);
    p[i] = POINT{q.x(), q.y()};
  }
  return TRUE;
}
BOOL LPtoDP(HDC hdc, LPPOINT p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  for (int i = 0; i < n; ++i) {
    QPoint q = ToDevice(d, p[i].x, p[i].y);
    p[i] = POINT{q.x(), q.y()};
  }
  return TRUE;
}

// --- clipping and regions ------------------------------------------------------------------

namespace {
int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return ERROR;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  // Without a clip, st.clip does not describe the drawable area, so it is first set to the whole
  // target; there must be something to intersect with.
  if (!d->st.hasClip) {
    d->st.hasClip = true;
    d->st.clip = QRegion(d->target()->rect());
  }
  // The clip is kept in device pixels, so later changes to the mapping do not move it.
  d->st.clip &= dr;
  return RegionKind(d->clipRegion());
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return ERROR;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  if (!d->st.hasClip) {
    d->st.hasClip = true;
    d->st.clip = QRegion(d->target()->rect());
  }
  d->st.clip -= dr;
  return RegionKind(d->clipRegion());
}

int SelectClipRgn(HDC hdc, HRGN h) {
  DC* d = DcFromHandle(hdc);
  if (!d) return ERROR;
  if (!h) {
    // A null handle removes the clip, after which the next IntersectClipRect or ExcludeClipRect
    // starts from the whole target again.
    d->st.hasClip = false;
    d->st.clip = QRegion();
    return RegionKind(d->clipRegion());
  }
  Region* r = GdiAs<Region>(h, GdiKind::Region);
  if (!r) return ERROR;
  d->st.hasClip = true;
  // The region's coordinates are taken as device pixels, without mapping. It is copied by value,
  // so later changes to the handle's region do not reach the DC.
  d->st.clip = r->rgn;
  return RegionKind(d->clipRegion());
}

int GetClipBox(HDC hdc, LPRECT r) {
  DC* d = DcFromHandle(hdc);
  if (!d || !r) return ERROR;
  QRegion c = d->clipRegion();
  QRect b = c.boundingRect();
  if (c.isEmpty()) {
    *r = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // QRect's right and bottom are the last pixels inside, hence the + 1 for exclusive edges.
  // Sorting in the RECT covers axes that the mapping flips.
  QPoint a = ToLogical(d, b.left(), b.top()), e = ToLogical(d, b.right() + 1, b.bottom() + 1);
  *r = RECT{std::min(a.x(), e.x()), std::min(a.y(), e.y()), std::max(a.x(), e.x()), std::max(a.y(), e.y())};
  return RegionKind(c);
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto r = std::make_unique<Region>();
  // This QRect constructor takes inclusive corners, hence the - 1: 0 to 10 covers pixels 0 to 9.
  // Equal coordinates make the rectangle invalid, and the handle then holds an empty region.
  QRect q = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
  if (q.isValid()) r->rgn = QRegion(q);
  return static_cast<HRGN>(GdiRegister(std::move(r)));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Region* d = GdiAs<Region>(dst, GdiKind::Region);
  Region* ra = GdiAs<Region>(a, GdiKind::Region);
  Region* rb = GdiAs<Region>(b, GdiKind::Region);
  // Only RGN_COPY can do without the second source. The destination must already exist, and it may
  // also be one of the sources, since the result is complete before it is assigned.
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  switch (mode) {
    case RGN_AND: d->rgn = ra->rgn & rb->rgn; break;
    case RGN_OR: d->rgn = ra->rgn | rb->rgn; break;
    case RGN_XOR: d->rgn = ra->rgn ^ rb->rgn; break;
    case RGN_DIFF: d->rgn = ra->rgn - rb->rgn; break;
    case RGN_COPY: d->rgn = ra->rgn; break;
    default: return ERROR;
  }
  return RegionKind(d->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  Region* r = GdiAs<Region>(h, GdiKind::Region);
  // The right and bottom edges lie outside: a region made from 0, 0, 10, 10 contains (9, 9) but
  // not (10, 10).
  return r && r->rgn.contains(QPoint(x, y));
}

int GetRgnBox(HRGN h, LPRECT out) {
  Region* r = GdiAs<Region>(h, GdiKind::Region);
  if (!r || !out) return ERROR;
  QRect b = r->rgn.boundingRect();
  *out = r->rgn.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionKind(r->rgn);
}

