// Fills, lines and shapes: brush pixels, ROP2 combination, Bresenham lines
// and wide or curved shapes rasterised by Qt as coverage masks.
#include "gdiimpl.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace winui {

// --- pixel primitives ------------------------------------------------------------

QRgb BrushPixel(DC* dc, Brush* b, int x, int y, bool monoDest) {
  if (!b) return kWhite;
  if (b->style == BS_PATTERN && !b->pattern.isNull()) {
    int w = b->pattern.width(), h = b->pattern.height();
    // C++ % keeps the sign of its left side, so the width is added and % taken again to stay in
    // 0..w-1. With w 8, brush origin 3 and x 1: -2 % 8 is -2, plus 8 is 6, and pixel column 6 is
    // read.
    int px = ((x - dc->st.brushOrg.x) % w + w) % w, py = ((y - dc->st.brushOrg.y) % h + h) % h;
    QRgb p = b->pattern.pixel(px, py);
    // A monochrome pattern takes its colours from the DC at the time of drawing: black bits become
    // the text colour and the others the background colour. On a mono target the bits only go
    // through MonoOf.
    if (b->monoPattern && !monoDest) return Rgb24((p & 0xFFFFFF) ? ToRgb(dc->st.bkColor) : ToRgb(dc->st.textColor));
    return monoDest ? MonoOf(p) : Rgb24(p);
  }
  COLORREF c = b->sysColor >= 0 ? SysColor(b->sysColor) : b->color;
  QRgb p = ToRgb(c);
  return monoDest ? MonoOf(p) : p;
}

// Takes r in device pixels and mixes the brush in through rop2. With g_fastDrawing a plain colour
// goes out as whole spans and a pattern as repeated rows; otherwise each pixel asks BrushPixel.
// The three paths keep the same pixel rules, so a change to one has to be made in the others.
void FillRectPixels(DC* dc, const QRect& r, Brush* brush, int rop2) {
  QImage* t = dc->target();
  if (!t || !brush || brush->style == BS_NULL) return;
  bool mono = dc->monoTarget();
  // clipRegion() starts from the target's own rectangle, so after this step the rows and columns
  // used below lie inside the image and scanLine() needs no further test.
  QRegion clip = dc->clipRegion() & r;
  if (clip.isEmpty()) return;
  if (g_fastDrawing && !(brush->style == BS_PATTERN && !brush->pattern.isNull())) {
    // A solid brush: one colour, whole spans.
    QRgb p = BrushPixel(dc, brush, 0, 0, mono);
    SpanOp op(rop2, p, mono);
    for (const QRect& c : clip)
      for (int y = c.top(); y <= c.bottom(); ++y)
        op.apply(reinterpret_cast<QRgb*>(t->scanLine(y)), c.left(), c.right() + 1);
    dc->changed(clip.boundingRect());
    return;
  }
  if (g_fastDrawing) {
    // A pattern: each row's pattern pixels are worked out once and repeated
    // along the row.
    const int pw = std::max(brush->pattern.width(), 1);
    std::vector<QRgb> row(static_cast<size_t>(pw));
    for (const QRect& c : clip)
      for (int y = c.top(); y <= c.bottom(); ++y) {
        // Index 0 of the row stands for x = c.left(), not for the pattern's own column 0, so the
        // row is filled again for each clip rectangle as well as each y.
        for (int i = 0; i < pw; ++i) row[size_t(i)] = BrushPixel(dc, brush, c.left() + i, y, mono);
        QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
        // i runs beside x and falls back to 0 at pw: a pattern 8 wide over 20 pixels gives i 0..7,
        // 0..7, 0..3.
        for (int x = c.left(), i = 0; x <= c.right(); ++x, i = i + 1 == pw ? 0 : i + 1) {
          const QRgb p = row[size_t(i)];
          line[x] = rop2 == R2_COPYPEN ? Rgb24(p) : Rop2(rop2, p, line[x]);
          if (mono) line[x] = MonoOf(line[x]);
        }
      }
    dc->changed(clip.boundingRect());
    return;
  }
  for (const QRect& c : clip) {
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      for (int x = c.left(); x <= c.right(); ++x) {
        QRgb p = BrushPixel(dc, brush, x, y, mono);
        line[x] = rop2 == R2_COPYPEN ? Rgb24(p) : Rop2(rop2, p, line[x]);
        if (mono) line[x] = MonoOf(line[x]);
      }
    }
  }
  dc->changed(clip.boundingRect());
}

namespace {

QRgb PenColor(DC* dc, Pen* pen) {
  QRgb p = ToRgb(pen ? pen->color : 0);
  return dc->monoTarget() ? MonoOf(p) : p;
}

// The slow path's single pixel. The clip must already be cut to the target, because the pixel
// address is formed with no other bounds test.
void Plot(DC* dc, QImage* t, const QRegion& clip, int x, int y, QRgb color, int rop2, bool mono) {
  if (!clip.contains(QPoint(x, y))) return;
  QRgb* px = reinterpret_cast<QRgb*>(t->scanLine(y)) + x;
  *px = Rop2(rop2, color, *px);
  if (mono) *px = MonoOf(*px);
  (void)dc;
}

// A coverage mask of part of the target: the shape's bounds only.
struct Mask {
  QImage img;
  QPoint origin;
};

// Grows the bounds by margin plus one pixel on each side, then cuts them to the target. Bounds at
// 10, 10 of size 20 by 5 with margin 3 give a mask at 6, 6 of size 28 by 13.
Mask NewMask(DC* dc, const QRectF& bounds, int margin) {
  QImage* t = dc->target();
  QRect r = bounds.toAlignedRect().adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1) & t->rect();
  Mask m;
  m.origin = r.topLeft();
  // Bounds wholly off the target leave an empty rectangle; at least 1 by 1 is made so that
  // QPainter can still open the image.
  m.img = QImage(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_ARGB32);
  m.img.fill(Qt::transparent);
  return m;
}

// Combines a coverage mask (any alpha > 127) into the target: each covered
// pixel takes colorAt(x, y) through ROP2.
template <class ColorAt>
void ApplyMask(DC* dc, const Mask& mask, ColorAt colorAt, int rop2) {
  QImage* t = dc->target();
  if (!t) return;
  bool mono = dc->monoTarget();
  QRect area(mask.origin, mask.img.size());
  QRegion clip = dc->clipRegion() & area;
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      const QRgb* m = reinterpret_cast<const QRgb*>(mask.img.constScanLine(y - mask.origin.y()));
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      for (int x = c.left(); x <= c.right(); ++x) {
        if (qAlpha(m[x - mask.origin.x()]) <= 127) continue;
        QRgb v = Rop2(rop2, colorAt(x, y), line[x]);
        line[x] = mono ? MonoOf(v) : v;
      }
    }
  dc->changed(area);
}

// The pixels from a to b, both included.
QRect Box(QPoint a, QPoint b) {
  // QRect built from two corners includes both, so a flat line still has an area: from 5, 2 to 1,
  // 2 gives left 1, right 5, width 5 and height 1.
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The clip rectangles of one drawing call, for pixel tests without a
// region lookup.
struct ClipRects {
  // The region's own rectangles, read in place (the region is held, so
  // they stay).
  struct Rects {
    const QRect* first = nullptr;
    const QRect* last = nullptr;
    const QRect* begin() const { return first; }
    const QRect* end() const { return last; }
    size_t size() const { return size_t(last - first); }
  };
  // Must stay declared ahead of rects, which takes its pointers from this member during
  // construction.
  QRegion region;
  Rects rects;
  QRect bounds;
  explicit ClipRects(const QRegion& r)
      : region(r), rects{region.begin(), region.end()}, bounds(region.boundingRect()) {}
  // A copy's rects would go on pointing at the rectangles of the region it was copied from.
  ClipRects(const ClipRects&) = delete;
  ClipRects& operator=(const ClipRects&) = delete;
  bool covers(const QRect& r) const {
    for (const QRect& c : rects)
      if (c.contains(r)) return true;
    return false;
  }
  static bool in(const QRect& r, int x, int y) {
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
  }
  bool contains(int x, int y) const {
    if (!in(bounds, x, y)) return false;
    if (rects.size() == 1) return true;
    for (const QRect& c : rects)
      if (in(c, x, y)) return true;
    return false;
  }
};

// A one-pixel line through the clip rectangles, tested once for the whole
// line when it lies inside one of them, on one scan-line pointer.
void ThinLine(DC* dc, QImage* t, const ClipRects& clip, QPoint a, QPoint b, int style, QRgb color) {
  SpanOp op(dc->st.rop2, color, dc->monoTarget());
  QRect box = Box(a, b);
  bool inside = clip.covers(box);
  if (!inside && !clip.bounds.intersects(box)) return;
  uchar* bits = t->bits();
  const qsizetype bpl = t->bytesPerLine();
  int x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  // True when exactly one coordinate differs. A line from a point to itself falls to the loop
  // below, which ends at once and draws nothing; dashes and dots need its step count.
  if (style == PS_SOLID && (x0 == x1) != (y0 == y1)) {
    // A solid line along a row or a column: the pixels from a up to b
    // without b, clipped by each clip rectangle (they do not overlap).
    if (y0 == y1) {
      // The end point is left out in either direction. From 2 to 6 gives lo 2, hi 5; from 6 to 2
      // gives lo 3, hi 6.
      const int lo = x0 < x1 ? x0 : x1 + 1, hi = x0 < x1 ? x1 - 1 : x0;
      for (const QRect& c : clip.rects) {
        if (y0 < c.top() || y0 > c.bottom()) continue;
        const int l = std::max(lo, c.left()), r = std::min(hi, c.right());
        if (l <= r) op.apply(reinterpret_cast<QRgb*>(bits + y0 * bpl), l, r + 1);
      }
    } else {
      const int lo = y0 < y1 ? y0 : y1 + 1, hi = y0 < y1 ? y1 - 1 : y0;
      for (const QRect& c : clip.rects) {
        if (x0 < c.left() || x0 > c.right()) continue;
        const int top = std::max(lo, c.top()), bottom = std::min(hi, c.bottom());
        for (int y = top; y <= bottom; ++y) op.apply(reinterpret_cast<QRgb*>(bits + y * bpl), x0, x0 + 1);
      }
    }
    return;
  }
  // Bresenham with dy kept negative, for all directions. From 0, 0 to 4, 2: dx 4, dy -2, err 2,
  // and the pixels are 0, 0 then 1, 1 then 2, 1 then 3, 2; the loop stops on reaching 4, 2 without
  // drawing it.
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int step = 0;
  static const int kDash[] = {18, 6}, kDot[] = {3, 3};
  const QRect& cb = clip.bounds;
  while (!(x0 == x1 && y0 == y1)) {
    // Both coordinates only move one way: past the clip's far edge nothing
    // more can be drawn.
    if (!inside && ((sx > 0 ? x0 > cb.right() : x0 < cb.left()) || (sy > 0 ? y0 > cb.bottom() : y0 < cb.top())))
      break;
    bool on = true;
    // Dashes are 18 pixels on and 6 off: steps 0 to 17 draw, 18 to 23 do not, 24 starts again.
    if (style == PS_DASH) on = step % (kDash[0] + kDash[1]) < kDash[0];
    if (style == PS_DOT) on = step % (kDot[0] + kDot[1]) < kDot[0];
    if (on && (inside || clip.contains(x0, y0))) op.apply(reinterpret_cast<QRgb*>(bits + y0 * bpl), x0, x0 + 1);
    // Counts pixels hidden by the clip or a gap too, so that the dash pattern does not shift when
    // only part of the line is shown.
    ++step;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Draws in device pixels by pen width: thin lines go to ThinLine or, without g_fastDrawing, to the
// Plot loop, both leaving out b; wide ones are stroked by Qt through a mask. A caller with many
// segments passes clipRects so the clip is not built for each.
void Line(DC* dc, QPoint a, QPoint b, const ClipRects* clipRects = nullptr) {
  Pen* pen = GdiAs<Pen>(dc->st.pen, GdiKind::Pen);
  QImage* t = dc->target();
  if (!t || !pen || pen->style == PS_NULL) return;
  QRgb color = PenColor(dc, pen);
  int width = std::max(1, ScaleX(dc, pen->width));
  if (width <= 1 && g_fastDrawing) {
    if (clipRects) {
      ThinLine(dc, t, *clipRects, a, b, pen->style, color);
    } else {
      ClipRects clip(dc->clipRegion());
      ThinLine(dc, t, clip, a, b, pen->style, color);
    }
    dc->changed(Box(a, b));
    return;
  }
  if (width <= 1) {
    bool mono = dc->monoTarget();
    QRegion clip = dc->clipRegion();
    int x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int step = 0;
    static const int kDash[] = {18, 6}, kDot[] = {3, 3};
    while (!(x0 == x1 && y0 == y1)) {
      bool on = true;
      if (pen->style == PS_DASH) on = step % (kDash[0] + kDash[1]) < kDash[0];
      if (pen->style == PS_DOT) on = step % (kDot[0] + kDot[1]) < kDot[0];
      if (on) Plot(dc, t, clip, x0, y0, color, dc->st.rop2, mono);
      ++step;
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
    QRect r = QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
    dc->changed(r);
    return;
  }
  Mask m = NewMask(dc, QRectF(a, b).normalized(), width);
  QPainter p(&m.img);
  p.translate(-m.origin);
  p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(a, b);
  p.end();
  ApplyMask(dc, m, [color](int, int) { return color; }, dc->st.rop2);
}

// Fills with the DC's brush first and strokes on top, each through its own mask, so where the two
// overlap a mix such as XOR is applied twice. Polygon passes stroke false and draws its outline
// itself.
void FillAndStroke(DC* dc, const QPainterPath& path, bool stroke) {
  QImage* t = dc->target();
  if (!t) return;
  Brush* br = GdiAs<Brush>(dc->st.brush, GdiKind::Brush);
  bool mono = dc->monoTarget();
  if (br && br->style != BS_NULL) {
    Mask m = NewMask(dc, path.boundingRect(), 0);
    QPainter p(&m.img);
    p.translate(-m.origin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.end();
    ApplyMask(dc, m, [dc, br, mono](int x, int y) { return BrushPixel(dc, br, x, y, mono); }, dc->st.rop2);
  }
  Pen* pen = GdiAs<Pen>(dc->st.pen, GdiKind::Pen);
  if (stroke && pen && pen->style != PS_NULL) {
    int w = std::max(1, ScaleX(dc, pen->width));
    Mask m = NewMask(dc, path.boundingRect(), w);
    QPainter p(&m.img);
    p.translate(-m.origin);
    p.setPen(QPen(Qt::black, w));
    p.drawPath(path);
    p.end();
    QRgb color = PenColor(dc, pen);
    ApplyMask(dc, m, [color](int, int) { return color; }, dc->st.rop2);
  }
}

}  // namespace

}  // namespace winui

using namespace winui;

// --- drawing --------------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.pos;
  // The position is kept in logical units and goes through ToDevice only when LineTo uses it, so a
  // mapping changed in between applies to both ends.
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  *p = d->st.pos;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  Line(d, ToDevice(d, d->st.pos.x, d->st.pos.y), ToDevice(d, x, y));
  d->st.pos = POINT{x, y};
  return TRUE;
}

namespace {

// Strokes the segments of pts with a round wide pen into a mask whose top
// left pixel is at origin. The points are moved to the mask's own
// coordinates before Qt sees them, so that a shape gives the same mask
// wherever it lies.
void StrokeSegments(QImage& mask, QPoint origin, int width, const std::vector<QPoint>& pts) {
  QPainter painter(&mask);
  painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (size_t i = 1; i < pts.size(); ++i) painter.drawLine(pts[i - 1] - origin, pts[i] - origin);
}

// The masks of the last wide polylines stroked, by pen width and points
// relative to the mask's corner (which also fixes its size), kept as the
// runs of covered pixels of each row.
struct KeptMask {
  struct Run {
    int y, x0, x1;  // x1 is past the run's last pixel
  };
  int width = 0;
  std::vector<QPoint> points;
  QSize size;
  std::vector<Run> runs;  // by row, top to bottom
};

// Looks for a stroke of the same width, box size and points measured from the box corner, and
// makes one if there is none. Colour and place are not part of the key. The reference holds only
// until the next call, which may grow the vector or overwrite the slot.
const KeptMask& KeptStroke(int width, const std::vector<QPoint>& pts, const QRect& box) {
  static std::vector<KeptMask> kept;
  static size_t next = 0;
  constexpr size_t kKept = 64;
  const QPoint o = box.topLeft();
  for (const KeptMask& k : kept) {
    if (k.width != width || k.size != box.size() || k.points.size() != pts.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < pts.size(); ++i) same = k.points[i] == pts[i] - o;
    if (same) return k;
  }
  KeptMask k;
  k.width = width;
  k.size = box.size();
  for (const QPoint& p : pts) k.points.push_back(p - o);
  QImage mask(box.size(), QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  StrokeSegments(mask, o, width, pts);
  // Covered as ApplyMask reads a mask: alpha above one half.
  for (int y = 0; y < mask.height(); ++y) {
    const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < mask.width();) {
      if (qAlpha(m[x]) <= 127) {
        ++x;
        continue;
      }
      int end = x;
      while (end < mask.width() && qAlpha(m[end]) > 127) ++end;
      k.runs.push_back(KeptMask::Run{y, x, end});
      x = end;
    }
  }
  if (kept.size() < kKept) {
    kept.push_back(std::move(k));
    return kept.back();
  }
  // With 64 masks kept, new ones overwrite the slots in turn from 0, so the one made longest ago
  // goes first, however often it is used.
  KeptMask& slot = kept[next];
  next = (next + 1) % kKept;
  slot = std::move(k);
  return slot;
}

// Applies a kept mask whose corner is at origin with one colour and mix, as
// ApplyMask applies the same mask.
void ApplyRuns(DC* dc, const KeptMask& k, QPoint origin, QRgb color, int rop2) {
  QImage* t = dc->target();
  const QRect area(origin, k.size);
  const SpanOp op(rop2, color, dc->monoTarget());
  for (const QRect& c : dc->clipRegion() & area)
    for (const KeptMask::Run& r : k.runs) {
      const int y = origin.y() + r.y;
      if (y < c.top()) continue;
      // Leaving the loop here relies on the runs being stored top to bottom.
      if (y > c.bottom()) break;
      const int x0 = std::max(origin.x() + r.x0, c.left()), x1 = std::min(origin.x() + r.x1, c.right() + 1);
      if (x0 < x1) op.apply(reinterpret_cast<QRgb*>(t->scanLine(y)), x0, x1);
    }
  dc->changed(area);
}

// A wide pen's polyline drawn with the copy mix: every segment is stroked
// as Line strokes it, into one mask that is applied once. A pixel two
// segments cover takes the same colour either way. A polyline whose box is
// much larger than its segments' boxes is left to Line.
bool WideCopyPolyline(DC* dc, const POINT* p, int n) {
  // Returns false before any pixel is touched, so Polyline can then draw the whole shape with
  // Line.
  Pen* pen = GdiAs<Pen>(dc->st.pen, GdiKind::Pen);
  if (!dc->target() || !pen || pen->style == PS_NULL || dc->st.rop2 != R2_COPYPEN) return false;
  const int width = std::max(1, ScaleX(dc, pen->width));
  if (width <= 1) return false;
  std::vector<QPoint> pts;
  pts.reserve(size_t(n));
  for (int i = 0; i < n; ++i) pts.push_back(ToDevice(dc, p[i].x, p[i].y));
  QRectF bounds(pts[0], pts[0]);
  double segments = 0;
  const double grow = 2.0 * (width + 1);
  for (int i = 1; i < n; ++i) {
    const QRectF box = QRectF(pts[size_t(i - 1)], pts[size_t(i)]).normalized();
    bounds |= box;
    segments += (box.width() + grow) * (box.height() + grow);
  }
  const double whole = (bounds.width() + grow) * (bounds.height() + grow);
  // A closed frame 1000 by 1000 with width 3 has grow 8: whole is 1008 * 1008 = 1016064, the four
  // segments sum to 32256, and twice that is under 65536, so the limit is 65536 and Line draws it.
  if (whole > std::max(65536.0, 2 * segments)) return false;
  const QRgb color = PenColor(dc, pen);
  // A small shape is drawn from its kept mask: the same frame around every
  // block of a page is stroked once.
  const QRect box = bounds.toAlignedRect().adjusted(-width - 1, -width - 1, width + 1, width + 1);
  // Multiplied in 64 bits, as two large int sides could overflow. The kept mask is not cut to the
  // target, which keeps it reusable elsewhere.
  if (qint64(box.width()) * box.height() <= 65536) {
    ApplyRuns(dc, KeptStroke(width, pts, box), box.topLeft(), color, R2_COPYPEN);
    return true;
  }
  Mask m = NewMask(dc, bounds, width);
  StrokeSegments(m.img, m.origin, width, pts);
  ApplyMask(dc, m, [color](int, int) { return color; }, R2_COPYPEN);
  return true;
}

}  // namespace

BOOL Polyline(HDC hdc, const POINT* p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p || n < 2) return FALSE;
  if (g_fastDrawing && WideCopyPolyline(d, p, n)) return TRUE;
  ClipRects clip(d->clipRegion());
  for (int i = 1; i < n; ++i) Line(d, ToDevice(d, p[i - 1].x, p[i - 1].y), ToDevice(d, p[i].x, p[i].y), &clip);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p || n < 2) return FALSE;
  QPainterPath path;
  QPolygon poly;
  for (int i = 0; i < n; ++i) poly << ToDevice(d, p[i].x, p[i].y);
  path.addPolygon(poly);
  path.closeSubpath();
  FillAndStroke(d, path, false);
  // The modulo closes the outline: for n 3 the lines are 0 to 1, 1 to 2, 2 to 0. As a thin line
  // leaves out its end, the two lines meeting at a corner draw it once, which matters under XOR.
  for (int i = 0; i < n; ++i) Line(d, poly[i], poly[(i + 1) % n]);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  if (dr.width() <= 0 || dr.height() <= 0) return TRUE;
  Pen* pen = GdiAs<Pen>(d->st.pen, GdiKind::Pen);
  int pw = (pen && pen->style != PS_NULL) ? std::max(1, ScaleX(d, pen->width)) : 0;
  Brush* br = GdiAs<Brush>(d->st.brush, GdiKind::Brush);
  QRect inner = dr.adjusted(pw, pw, -pw, -pw);
  if (br && inner.isValid()) FillRectPixels(d, inner, br, d->st.rop2);
  if (pw > 0) {
    QImage* t = d->target();
    QRgb color = PenColor(d, pen);
    bool mono = d->monoTarget();
    QRegion clip = d->clipRegion();
    // The border is dr without inner, so fill and border share no pixel and each is mixed once. A
    // 5 by 5 rectangle with pw 3 leaves inner invalid, and the border then covers all of dr.
    QRegion frame = QRegion(dr) - QRegion(inner.isValid() ? inner : QRect());
    if (g_fastDrawing) {
      SpanOp op(d->st.rop2, color, mono);
      for (const QRect& c : frame & clip)
        for (int y = c.top(); y <= c.bottom(); ++y) op.apply(reinterpret_cast<QRgb*>(t->scanLine(y)), c.left(), c.right() + 1);
    } else {
      for (const QRect& c : frame)
        for (int y = c.top(); y <= c.bottom(); ++y)
          for (int x = c.left(); x <= c.right(); ++x) Plot(d, t, clip, x, y, color, d->st.rop2, mono);
    }
    d->changed(dr);
  }
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  QPainterPath path;
  // The inset of half a pixel puts the outline through the centres of the edge pixels, so a
  // one-pixel pen stays inside dr; a box 10 wide gives a path 9 wide.
  path.addEllipse(QRectF(dr).adjusted(0.5, 0.5, -0.5, -0.5));
  FillAndStroke(d, path, true);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  QPainterPath path;
  // w and h are the full width and height of the corner ellipse while Qt wants radii, so 16 at a
  // scale of 1 becomes 8.
  path.addRoundedRect(QRectF(dr).adjusted(0.5, 0.5, -0.5, -0.5), ScaleX(d, w) / 2.0, ScaleY(d, h) / 2.0);
  FillAndStroke(d, path, true);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  DC* d = DcFromHandle(hdc);
  Brush* br = BrushOf(hbr);
  if (!d || !r || !br) return 0;
  FillRectPixels(d, LogicalToDevice(d, r->left, r->top, r->right, r->bottom), br, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  DC* d = DcFromHandle(hdc);
  Brush* br = BrushOf(hbr);
  if (!d || !r || !br) return 0;
  QRect dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  if (dr.isEmpty()) return 1;
  // Four strips one device pixel thick, whatever the mapping. They overlap at the corners, which
  // does no harm with a copy.
  FillRectPixels(d, QRect(dr.left(), dr.top(), dr.width(), 1), br, R2_COPYPEN);
  FillRectPixels(d, QRect(dr.left(), dr.bottom(), dr.width(), 1), br, R2_COPYPEN);
  FillRectPixels(d, QRect(dr.left(), dr.top(), 1, dr.height()), br, R2_COPYPEN);
  FillRectPixels(d, QRect(dr.right(), dr.top(), 1, dr.height()), br, R2_COPYPEN);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  return PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  DC* d = DcFromHandle(hdc);
  if (!d || !r || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  QImage* t = d->target();
  QRegion clip = d->clipRegion();
  bool mono = d->monoTarget();
  for (int x = dr.left(); x <= dr.right(); ++x)
    if (((x - dr.left()) & 1) == 0) {
      // XOR with white flips the pixel, so a second call with the same rectangle and clip brings
      // back the former colours.
      Plot(d, t, clip, x, dr.top(), kWhite, R2_XORPEN, mono);
      Plot(d, t, clip, x, dr.bottom(), kWhite, R2_XORPEN, mono);
    }
  // The two corner rows are left to the loop above, since a second XOR would undo their dots.
  for (int y = dr.top() + 1; y < dr.bottom(); ++y)
    if (((y - dr.top()) & 1) == 0) {
      Plot(d, t, clip, dr.left(), y, kWhite, R2_XORPEN, mono);
      Plot(d, t, clip, dr.right(), y, kWhite, R2_XORPEN, mono);
    }
  d->changed(dr);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, x, y, x + w, y + h);
  // Bits 16 to 23 of the code hold the table of results for pattern, source and destination;
  // DSTINVERT, 0x00550009, gives 0x55.
  BYTE code = BYTE(rop >> 16);
  Brush* br = GdiAs<Brush>(d->st.brush, GdiKind::Brush);
  QImage* t = d->target();
  bool mono = d->monoTarget();
  QRegion clip = d->clipRegion() & dr;
  if (clip.isEmpty()) return TRUE;
  bool solid = !br || br->style == BS_NULL || !(br->style == BS_PATTERN && !br->pattern.isNull());
  if (g_fastDrawing && solid) {
    // One pattern colour: the result depends on the destination alone, bit
    // by bit, so it is the destination's bits through two masks.
    QRgb p = (br && br->style != BS_NULL) ? BrushPixel(d, br, 0, 0, mono) : kWhite;
    // The first value is the result where destination bits are 1, the second where they are 0.
    // With DSTINVERT these are 0 and 1 in each colour bit, which flips the target.
    SpanOp op(Rop3(code, p, 0, 0xFFFFFFFFu), Rop3(code, p, 0, 0), mono);
    for (const QRect& c : clip)
      for (int yy = c.top(); yy <= c.bottom(); ++yy) op.apply(reinterpret_cast<QRgb*>(t->scanLine(yy)), c.left(), c.right() + 1);
    d->changed(clip.boundingRect());
    return TRUE;
  }
  for (const QRect& c : clip)
    for (int yy = c.top(); yy <= c.bottom(); ++yy) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(yy));
      for (int xx = c.left(); xx <= c.right(); ++xx) {
        QRgb p = (br && br->style != BS_NULL) ? BrushPixel(d, br, xx, yy, mono) : kWhite;
        line[xx] = Rop3(code, p, 0, line[xx]);
        if (mono) line[xx] = MonoOf(line[xx]);
      }
    }
  d->changed(dr);
  return TRUE;
}

