// Blits: BitBlt, StretchBlt and the DIB blits through the three-operand
// raster operations.
#include "gdiimpl.h"

#include <win/uiqt.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace winui;

namespace {

// The source pixels of a blit, already in the destination's form.
struct Source {
  // Null when there is nothing to read from. Blit then takes the path that needs no source pixels.
  const QImage* img = nullptr;
  // With mono set, a pixel only says background or foreground, and Convert picks the real colour
  // from the destination DC.
  bool mono = false;
  // Read only when a colour source goes to a mono destination; it decides which pixels turn white.
  COLORREF bk = 0xFFFFFF;
};

// The colours come from different sides depending on direction. Colour to mono compares with the
// source's bk: with a white bk, white pixels become white and a light grey one becomes black. Mono
// to colour uses the destination DC: a nonzero pixel takes its bkColor, a zero pixel its
// textColor. Equal kinds keep their value. BlitConverted repeats these rules for the fast path, so
// change both together.
QRgb Convert(const Source& s, QRgb p, bool monoDest, DC* dest) {
  if (monoDest && !s.mono) return (Rgb24(p) == Rgb24(ToRgb(s.bk))) ? kWhite : kBlack;
  if (!monoDest && s.mono) return (p & 0xFFFFFF) ? ToRgb(dest->st.bkColor) : ToRgb(dest->st.textColor);
  return Rgb24(p);
}

// Reduces the source pixels that fall on one destination pixel to one. v must not be empty, since
// the fallback reads v[0]. Spans guarantees this by making each span at least one wide.
QRgb Combine(int mode, const std::vector<QRgb>& v) {
  if (v.size() == 1) return v[0];
  switch (mode) {
    case BLACKONWHITE: {
      uint32_t r = 0xFFFFFF;
      for (QRgb p : v) r &= p;
      return 0xFF000000u | r;
    }
    case WHITEONBLACK: {
      uint32_t r = 0;
      for (QRgb p : v) r |= p;
      return 0xFF000000u | (r & 0xFFFFFF);
    }
    case HALFTONE: {
      long R = 0, Gg = 0, B = 0;
      for (QRgb p : v) {
        R += qRed(p);
        Gg += qGreen(p);
        B += qBlue(p);
      }
      // Adding n / 2 rounds to nearest: channel values 10 and 13 sum to 23, and (23 + 1) / 2 gives
      // 12 rather than 11.
      long n = long(v.size());
      return qRgb(int((R + n / 2) / n), int((Gg + n / 2) / n), int((B + n / 2) / n));
    }
    default: return v[0];
  }
}

// The column of the source each destination column starts at, and the one
// after its last (a stretch or shrink maps spans of columns onto each other).
struct Spans {
  // Half-open ranges: lo is included, hi is not. Shrinking 5 columns to 2 gives 0..2 and 2..5;
  // stretching 2 to 4 gives lo 0, 0, 1, 1 and hi 1, 1, 2, 2.
  std::vector<int> lo, hi;
  Spans(int dn, int sn, int sstart, bool mirror) : lo(size_t(std::max(dn, 0))), hi(size_t(std::max(dn, 0))) {
    for (int i = 0; i < dn; ++i) {
      // Mirroring walks the same spans from the far end, so shrinking 5 columns to 2 then starts
      // with 2..5.
      int k = mirror ? dn - 1 - i : i;
      // The product is formed in 64 bits so that large sizes do not overflow before the division.
      // The end of one span is computed like the start of the next, so a shrink skips no source
      // column.
      int a = sstart + int(int64_t(k) * sn / dn), b = sstart + int(int64_t(k + 1) * sn / dn);
      lo[size_t(i)] = a;
      // In a stretch a and b can coincide; widening to one column keeps a sample for Combine.
      hi[size_t(i)] = b <= a ? a + 1 : b;
    }
  }
};

// Out of line so that the loop is vectorised (see OverRow in commctrl.cpp).
[[gnu::noinline]] void CopyRow(QRgb* __restrict out, const QRgb* __restrict in, int n) {
  // The OR forces the alpha byte to opaque. Because of __restrict the rows must not overlap, which
  // Blit ensures by copying the source when it is also the target.
  for (int k = 0; k < n; ++k) out[k] = in[k] | 0xFF000000u;
}

// The clip of one blit as rectangles; no region operation when the DC's
// clip is one rectangle.
class ClipSpans {
 public:
  ClipSpans(const QRegion& base, const QRect& dr) {
    // An empty base has no rectangles and also lands here; its empty bounding rectangle leaves
    // one_ empty.
    if (base.rectCount() <= 1) {
      one_ = base.boundingRect() & dr;
      b_ = &one_;
      // For an empty rectangle begin equals end, so loops over the clip do nothing and empty() is
      // true.
      e_ = one_.isEmpty() ? &one_ : &one_ + 1;
    } else {
      region_ = base & dr;
      b_ = region_.begin();
      e_ = region_.end();
    }
  }
  // A copy would keep b_ and e_ pointing into the one_ or region_ of the object it was copied
  // from.
  ClipSpans(const ClipSpans&) = delete;
  ClipSpans& operator=(const ClipSpans&) = delete;
  bool empty() const { return b_ == e_; }
  // b_ pointing at one_ tells which of the two forms is in use.
  QRect bounds() const { return b_ == &one_ ? one_ : region_.boundingRect(); }
  const QRect* begin() const { return b_; }
  const QRect* end() const { return e_; }

 private:
  // Owns the rectangles that b_ and e_ point to in the region case, so it must not change after
  // construction.
  QRegion region_;
  QRect one_;
  const QRect* b_ = nullptr;
  const QRect* e_ = nullptr;
};

// The general path: any ROP3, pattern and stretch mode, pixel by pixel.
void BlitGeneral(DC* dest, QImage* t, const QRect& dr, bool mirrorX, bool mirrorY, const Source* src,
                 const QImage* simg, const QRect& sr, BYTE code, int stretchMode, const ClipSpans& clip) {
  bool useS = simg != nullptr;
  bool useP = UsesPattern(code);
  bool mono = dest->monoTarget();
  Brush* br = GdiAs<Brush>(dest->st.brush, GdiKind::Brush);
  int dw = dr.width(), dh = dr.height(), sw = sr.width(), sh = sr.height();
  // Without a source, sr may be empty. The spans are still built, but the loop does not read them.
  Spans cols(dw, sw, sr.left(), mirrorX), rows(dh, sh, sr.top(), mirrorY);
  // One sample is enough when the mode drops extra pixels or neither axis shrinks. If only one
  // axis shrinks, the whole span is still gathered and combined.
  bool one = stretchMode == COLORONCOLOR || (sw <= dw && sh <= dh);
  std::vector<QRgb> samples;
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      int iy = y - dr.top();
      for (int x = c.left(); x <= c.right(); ++x) {
        int ix = x - dr.left();
        QRgb S = 0, P = 0;
        if (useS) {
          int sx0 = cols.lo[size_t(ix)], sx1 = cols.hi[size_t(ix)];
          int sy0 = rows.lo[size_t(iy)], sy1 = rows.hi[size_t(iy)];
          // Cleared rather than recreated, so the buffer's storage is reused from pixel to pixel.
          samples.clear();
          for (int yy = sy0; yy < sy1; ++yy) {
            bool inY = yy >= 0 && yy < simg->height();
            const QRgb* srow = inY ? reinterpret_cast<const QRgb*>(simg->constScanLine(yy)) : nullptr;
            for (int xx = sx0; xx < sx1; ++xx) {
              // The source rectangle may overhang its image; pixels outside it count as black and
              // still go through Convert.
              QRgb v = (srow && xx >= 0 && xx < simg->width()) ? (srow[xx] | 0xFF000000u) : kBlack;
              samples.push_back(Convert(*src, v, mono, dest));
              if (one) break;
            }
            // The inner break leaves only the column loop, so the row loop has to be left
            // separately.
            if (one) break;
          }
          S = Combine(stretchMode, samples);
        }
        // A missing or null brush counts as black, so the raster operation still has a pattern
        // operand.
        if (useP) P = (br && br->style != BS_NULL) ? BrushPixel(dest, br, x, y, mono) : kBlack;
        QRgb r = Rop3(code, P, S, line[x]);
        line[x] = mono ? MonoOf(r) : r;
      }
    }
}

// Source-and-destination raster ops with one source pixel per destination
// pixel, row by row on scan-line pointers. `conv` brings a source pixel into
// the destination's form, `op` combines it with the destination pixel.
template <bool mono, class Conv, class Op>
void BlitRows(QImage* t, const QRect& dr, const QImage* simg, const QRect& sr, const ClipSpans& clip, Conv conv,
              Op op) {
  // bits() detaches a shared QImage, so it is called once, before any row pointer is derived from
  // it.
  uchar* bits = t->bits();
  const qsizetype bpl = t->bytesPerLine();
  const uchar* sbits = simg->constBits();
  const qsizetype sbpl = simg->bytesPerLine();
  int dw = dr.width(), dh = dr.height(), sw = sr.width(), sh = sr.height();
  bool unstretched = dw == sw && dh == sh;
  Spans cols(unstretched ? 0 : dw, sw, sr.left(), false);
  const int simgW = simg->width(), simgH = simg->height();
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(bits + y * bpl);
      int iy = y - dr.top();
      // The same formula as lo in Spans, worked out per row because only the first source row of
      // each span is needed.
      int sy = unstretched ? sr.top() + iy : sr.top() + int(int64_t(iy) * sh / dh);
      const QRgb* srow = sy >= 0 && sy < simgH ? reinterpret_cast<const QRgb*>(sbits + sy * sbpl) : nullptr;
      int x0 = c.left(), x1 = c.right() + 1;
      if (unstretched) {
        int shift = sr.left() - dr.left();  // source column of destination column x: x + shift
        // Columns whose source pixel lies inside the source image.
        int a = std::clamp(-shift, x0, x1), b = std::clamp(simgW - shift, a, x1);
        // Example: destination columns 10 to 19, shift -12 and a source 5 wide give a = 12 and b =
        // 17. Columns 10, 11 and 17 to 19 take black, 12 to 16 read the image. With no source row,
        // a = b = x1 sends the whole row through the first black loop.
        if (!srow) a = b = x1;
        for (int x = x0; x < a; ++x) {
          QRgb r = op(conv(kBlack), line[x]);
          line[x] = mono ? MonoOf(r) : r;
        }
        // The bounds are settled by now, so this loop needs no test per pixel.
        if (a < b) {
          QRgb* __restrict out = line + a;
          const QRgb* __restrict in = srow + shift + a;
          const int n = b - a;
          for (int k = 0; k < n; ++k) {
            QRgb r = op(conv(in[k] | 0xFF000000u), out[k]);
            out[k] = mono ? MonoOf(r) : r;
          }
        }
        for (int x = std::max(b, a); x < x1; ++x) {
          QRgb r = op(conv(kBlack), line[x]);
          line[x] = mono ? MonoOf(r) : r;
        }
        continue;
      }
      for (int x = x0; x < x1; ++x) {
        int sx = cols.lo[size_t(x - dr.left())];
        QRgb v = (srow && sx >= 0 && sx < simgW) ? (srow[sx] | 0xFF000000u) : kBlack;
        QRgb r = op(conv(v), line[x]);
        line[x] = mono ? MonoOf(r) : r;
      }
    }
}

// Chooses the conversion once per blit instead of once per pixel. Each case gives BlitRows its own
// instantiation, with the conversion and the operation passed as lambdas.
template <class Op>
void BlitConverted(DC* dest, QImage* t, const QRect& dr, const Source* src, const QImage* simg, const QRect& sr,
                   const ClipSpans& clip, Op op) {
  bool mono = dest->monoTarget();
  if (mono && !src->mono) {
    QRgb bk = Rgb24(ToRgb(src->bk));
    BlitRows<true>(t, dr, simg, sr, clip, [bk](QRgb p) { return p == bk ? kWhite : kBlack; }, op);
  } else if (!mono && src->mono) {
    QRgb bk = ToRgb(dest->st.bkColor), fg = ToRgb(dest->st.textColor);
    BlitRows<false>(t, dr, simg, sr, clip, [bk, fg](QRgb p) { return (p & 0xFFFFFF) ? bk : fg; }, op);
  } else if (mono) {
    BlitRows<true>(t, dr, simg, sr, clip, [](QRgb p) { return p; }, op);
  } else {
    BlitRows<false>(t, dr, simg, sr, clip, [](QRgb p) { return p; }, op);
  }
}

// The source rectangle sr of an image stretched to size dw x dh with one
// sample a pixel (black outside the image), kept for the next blit of the
// same image and size: a page stretches the same icons again and again.
// An image's cache key changes whenever its pixels do.
const QImage& Stretched(const QImage* simg, const QRect& sr, int dw, int dh) {
  // Key, source rectangle and size must all match for a hit, since one image can be drawn from
  // several parts or at several sizes.
  struct Entry {
    qint64 key;
    QRect sr;
    QSize size;
    QImage img;
  };
  static std::vector<Entry>* cache = new std::vector<Entry>;
  for (size_t i = 0; i < cache->size(); ++i) {
    Entry& e = (*cache)[i];
    if (e.key == simg->cacheKey() && e.sr == sr && e.size == QSize(dw, dh)) {
      // A hit trades places with the front entry, so entries in use tend to stay away from the
      // end, where eviction happens. The returned reference is good only until the next call,
      // which may swap or move entries.
      if (i) std::swap((*cache)[i], (*cache)[0]);
      return (*cache)[0].img;
    }
  }
  QImage out(dw, dh, QImage::Format_RGB32);
  Spans cols(dw, sr.width(), sr.left(), false), rows(dh, sr.height(), sr.top(), false);
  for (int iy = 0; iy < dh; ++iy) {
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(iy));
    int sy = rows.lo[size_t(iy)];
    const QRgb* srow = sy >= 0 && sy < simg->height() ? reinterpret_cast<const QRgb*>(simg->constScanLine(sy)) : nullptr;
    for (int ix = 0; ix < dw; ++ix) {
      int sx = cols.lo[size_t(ix)];
      o[ix] = (srow && sx >= 0 && sx < simg->width()) ? (srow[sx] | 0xFF000000u) : kBlack;
    }
  }
  const size_t kEntries = 32;
  // Dropping the last entry first keeps the list at 32 or fewer.
  if (cache->size() >= kEntries) cache->pop_back();
  cache->insert(cache->begin(), Entry{simg->cacheKey(), sr, QSize(dw, dh), out});
  return cache->front().img;
}

// Stretches (or copies) src into the device rectangle dr of dest with a ROP3.
void Blit(DC* dest, const QRect& dr, bool mirrorX, bool mirrorY, const Source* src, const QRect& sr, DWORD rop,
          int stretchMode) {
  QImage* t = dest->target();
  if (!t || dr.isEmpty()) return;
  ClipSpans clip(dest->clipRegion(), dr);
  if (clip.empty()) return;
  // The operation is in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
  BYTE code = BYTE(rop >> 16);
  bool useS = UsesSource(code) && src && src->img;
  QImage srcCopy;
  const QImage* simg = useS ? src->img : nullptr;
  // When a DC is blitted onto itself, the loops would read pixels they had already overwritten, so
  // they read from a snapshot instead.
  if (simg == t) {
    srcCopy = t->copy();
    simg = &srcCopy;
  }
  // The same test as in BlitGeneral. The fast paths take one source pixel per destination pixel,
  // so they may run only where the general path would do so too.
  bool oneSample = stretchMode == COLORONCOLOR || (sr.width() <= dr.width() && sr.height() <= dr.height());
  bool fast = g_fastDrawing && simg && !mirrorX && !mirrorY && oneSample && t->format() == QImage::Format_RGB32 &&
              simg->format() == QImage::Format_RGB32;
  auto done = [&] { dest->changed(clip.bounds()); };
  // Copy, AND, OR and XOR of source and destination. None of them involves the pattern, so the
  // fast path needs no brush.
  if (fast && (code == 0xCC || code == 0x88 || code == 0xEE || code == 0x66)) {
    QRect from = sr;
    // A snapshot is left out because each one is a new image with a new cache key and would never
    // be found again. The area limit is 65536 pixels, so 512 x 128 still qualifies.
    if (sr.size() != dr.size() && simg != &srcCopy && int64_t(dr.width()) * dr.height() <= 256 * 256) {
      // A stretch: from the image stretched once to the destination's size.
      simg = &Stretched(simg, sr, dr.width(), dr.height());
      // The stretched image holds just the wanted part at its final size, so what follows is an
      // unstretched blit from its origin.
      from = QRect(QPoint(0, 0), dr.size());
    }
    // No colour conversion, no scaling and nothing outside the source: only then can rows be
    // copied without looking at each pixel.
    if (code == 0xCC && !dest->monoTarget() && !src->mono && from.size() == dr.size() &&
        QRect(QPoint(0, 0), simg->size()).contains(from)) {
      // A plain copy from inside the source: rows of whole pixels.
      uchar* bits = t->bits();
      const qsizetype bpl = t->bytesPerLine(), sbpl = simg->bytesPerLine();
      const uchar* sbits = simg->constBits();
      const int dx = from.left() - dr.left(), dy = from.top() - dr.top();
      for (const QRect& c : clip)
        for (int y = c.top(); y <= c.bottom(); ++y) {
          CopyRow(reinterpret_cast<QRgb*>(bits + y * bpl) + c.left(),
                  reinterpret_cast<const QRgb*>(sbits + (y + dy) * sbpl) + c.left() + dx, c.width());
        }
      return done();
    }
    switch (code) {
      case 0xCC: BlitConverted(dest, t, dr, src, simg, from, clip, [](QRgb s, QRgb) { return s | 0xFF000000u; }); return done();
      case 0x88: BlitConverted(dest, t, dr, src, simg, from, clip, [](QRgb s, QRgb d) { return (s & d) | 0xFF000000u; }); return done();
      case 0xEE: BlitConverted(dest, t, dr, src, simg, from, clip, [](QRgb s, QRgb d) { return (s | d) | 0xFF000000u; }); return done();
      case 0x66: BlitConverted(dest, t, dr, src, simg, from, clip, [](QRgb s, QRgb d) { return (s ^ d) | 0xFF000000u; }); return done();
      default: break;
    }
  }
  BlitGeneral(dest, t, dr, mirrorX, mirrorY, src, simg, sr, code, stretchMode, clip);
  done();
}

}  // namespace

namespace winui {
// Read by Blit; when false, every blit goes through BlitGeneral.
bool g_fastDrawing = true;

// Returns the previous setting so that a caller can restore it.
bool SetFastDrawing(bool on) {
  bool old = g_fastDrawing;
  g_fastDrawing = on;
  return old;
}
}  // namespace winui

BOOL StretchBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
  DC* d = DcFromHandle(hdcDest);
  if (!d) return FALSE;
  DC* s = DcFromHandle(hdcSrc);
  BYTE code = BYTE(rop >> 16);
  // A source DC is required only if the operation reads one; a pattern fill may pass null.
  if (UsesSource(code) && (!s || !s->target())) return FALSE;
  // Both corners are mapped, not the size, so a flipped axis or a negative width shows up as b
  // lying before a.
  QPoint a = ToDevice(d, xd, yd), b = ToDevice(d, xd + wd, yd + hd);
  bool mx = (b.x() < a.x()), my = (b.y() < a.y());
  QRect dr(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  Source src;
  QRect sr;
  if (s) {
    QPoint sa = ToDevice(s, xs, ys), sb = ToDevice(s, xs + ws, ys + hs);
    // Toggled rather than set: a flip on both the source and the destination cancels out.
    if (sb.x() < sa.x()) mx = !mx;
    if (sb.y() < sa.y()) my = !my;
    sr = QRect(QPoint(std::min(sa.x(), sb.x()), std::min(sa.y(), sb.y())), QSize(std::abs(sb.x() - sa.x()), std::abs(sb.y() - sa.y())));
    src.img = s->target();
    src.mono = s->monoTarget();
    src.bk = s->st.bkColor;
    // Nothing to read counts as success without drawing.
    if (sr.isEmpty() && UsesSource(code)) return TRUE;
  }
  Blit(d, dr, mx, my, s ? &src : nullptr, sr, rop, d->st.stretchMode);
  return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int x1, int y1, DWORD rop) {
  return StretchBlt(hdc, x, y, w, h, src, x1, y1, w, h, rop);
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  DC* d = DcFromHandle(hdc);
  Dib dib;
  if (!d || !bits || !ParseHeader(bmi, usage, &dib, nullptr)) return 0;
  QImage img(dib.width, dib.height, QImage::Format_RGB32);
  // Pixels that DibToImage does not write stay black.
  img.fill(kBlack);
  DibToImage(dib, static_cast<const BYTE*>(bits), dib.stride * size_t(dib.height), 0, UINT(dib.height), &img);
  // Source coordinates of a DIB count from its bottom-left corner when bottom-up.
  int top = dib.topDown ? ys : dib.height - ys - hs;
  Source src;
  src.img = &img;
  src.mono = false;
  QPoint a = ToDevice(d, xd, yd), b = ToDevice(d, xd + wd, yd + hd);
  // Comparing the two flips with != mirrors only if exactly one side is reversed.
  bool mx = (b.x() < a.x()) != (ws < 0), my = (b.y() < a.y()) != (hs < 0);
  QRect dr(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  // For a bottom-up DIB 100 rows high, ys 10 and hs 20 give top 70, rows 70 to 89. Negative
  // extents are turned round here: ys 30 and hs -20 give top 90, and the minimum again starts at
  // 70.
  QRect sr(std::min(xs, xs + ws), std::min(top, top + hs), std::abs(ws), std::abs(hs));
  if (sr.isEmpty()) return 0;
  Blit(d, dr, mx, my, &src, sr, rop, d->st.stretchMode);
  // The count is the requested number of source rows, even if clipping hid some of them.
  return std::abs(hs);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  (void)start;
  (void)lines;
  return StretchDIBits(hdc, xd, yd, int(w), int(h), xs, ys, int(w), int(h), bits, bmi, usage, SRCCOPY);
}

