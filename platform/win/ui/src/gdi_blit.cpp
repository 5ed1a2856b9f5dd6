// Blits: BitBlt, StretchBlt and the DIB blits through the three-operand
// raster operations.
#include "gdiimpl.h"

#include <algorithm>
#include <cstdlib>

using namespace winui;

namespace {

// The source pixels of a blit, already in the destination's form.
struct Source {
  const QImage* img = nullptr;
  bool mono = false;
  COLORREF bk = 0xFFFFFF;
};

QRgb Convert(const Source& s, QRgb p, bool monoDest, DC* dest) {
  if (monoDest && !s.mono) return (Rgb24(p) == Rgb24(ToRgb(s.bk))) ? kWhite : kBlack;
  if (!monoDest && s.mono) return (p & 0xFFFFFF) ? ToRgb(dest->st.bkColor) : ToRgb(dest->st.textColor);
  return Rgb24(p);
}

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
      long n = long(v.size());
      return qRgb(int((R + n / 2) / n), int((Gg + n / 2) / n), int((B + n / 2) / n));
    }
    default: return v[0];
  }
}

// Stretches (or copies) src into the device rectangle dr of dest with a ROP3.
void Blit(DC* dest, const QRect& dr, bool mirrorX, bool mirrorY, const Source* src, const QRect& sr, DWORD rop,
          int stretchMode) {
  QImage* t = dest->target();
  if (!t || dr.isEmpty()) return;
  BYTE code = BYTE(rop >> 16);
  bool useS = UsesSource(code) && src && src->img;
  bool useP = UsesPattern(code);
  bool mono = dest->monoTarget();
  Brush* br = GdiAs<Brush>(dest->st.brush, GdiKind::Brush);
  QImage srcCopy;
  const QImage* simg = useS ? src->img : nullptr;
  if (simg == t) {
    srcCopy = t->copy();
    simg = &srcCopy;
  }
  QRegion clip = dest->clipRegion() & dr;
  int dw = dr.width(), dh = dr.height(), sw = sr.width(), sh = sr.height();
  std::vector<QRgb> samples;
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      int iy = y - dr.top();
      if (mirrorY) iy = dh - 1 - iy;
      for (int x = c.left(); x <= c.right(); ++x) {
        int ix = x - dr.left();
        if (mirrorX) ix = dw - 1 - ix;
        QRgb S = 0, P = 0;
        if (useS) {
          // Source span that maps onto this destination pixel.
          int sx0 = sr.left() + int(int64_t(ix) * sw / dw), sx1 = sr.left() + int(int64_t(ix + 1) * sw / dw);
          int sy0 = sr.top() + int(int64_t(iy) * sh / dh), sy1 = sr.top() + int(int64_t(iy + 1) * sh / dh);
          if (sx1 <= sx0) sx1 = sx0 + 1;
          if (sy1 <= sy0) sy1 = sy0 + 1;
          samples.clear();
          bool one = stretchMode == COLORONCOLOR || (sw <= dw && sh <= dh);
          for (int yy = sy0; yy < sy1; ++yy) {
            for (int xx = sx0; xx < sx1; ++xx) {
              QRgb v = (xx >= 0 && yy >= 0 && xx < simg->width() && yy < simg->height()) ? simg->pixel(xx, yy) : kBlack;
              samples.push_back(Convert(*src, v, mono, dest));
              if (one) break;
            }
            if (one) break;
          }
          S = Combine(stretchMode, samples);
        }
        if (useP) P = (br && br->style != BS_NULL) ? BrushPixel(dest, br, x, y, mono) : kBlack;
        QRgb r = Rop3(code, P, S, line[x]);
        line[x] = mono ? MonoOf(r) : r;
      }
    }
  dest->changed(dr);
}

}  // namespace

BOOL StretchBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
  DC* d = DcFromHandle(hdcDest);
  if (!d) return FALSE;
  DC* s = DcFromHandle(hdcSrc);
  BYTE code = BYTE(rop >> 16);
  if (UsesSource(code) && (!s || !s->target())) return FALSE;
  QPoint a = ToDevice(d, xd, yd), b = ToDevice(d, xd + wd, yd + hd);
  bool mx = (b.x() < a.x()), my = (b.y() < a.y());
  QRect dr(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  Source src;
  QRect sr;
  if (s) {
    QPoint sa = ToDevice(s, xs, ys), sb = ToDevice(s, xs + ws, ys + hs);
    if (sb.x() < sa.x()) mx = !mx;
    if (sb.y() < sa.y()) my = !my;
    sr = QRect(QPoint(std::min(sa.x(), sb.x()), std::min(sa.y(), sb.y())), QSize(std::abs(sb.x() - sa.x()), std::abs(sb.y() - sa.y())));
    src.img = s->target();
    src.mono = s->monoTarget();
    src.bk = s->st.bkColor;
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
  img.fill(kBlack);
  DibToImage(dib, static_cast<const BYTE*>(bits), dib.stride * size_t(dib.height), 0, UINT(dib.height), &img);
  // Source coordinates of a DIB count from its bottom-left corner when bottom-up.
  int top = dib.topDown ? ys : dib.height - ys - hs;
  Source src;
  src.img = &img;
  src.mono = false;
  QPoint a = ToDevice(d, xd, yd), b = ToDevice(d, xd + wd, yd + hd);
  bool mx = (b.x() < a.x()) != (ws < 0), my = (b.y() < a.y()) != (hs < 0);
  QRect dr(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  QRect sr(std::min(xs, xs + ws), std::min(top, top + hs), std::abs(ws), std::abs(hs));
  if (sr.isEmpty()) return 0;
  Blit(d, dr, mx, my, &src, sr, rop, d->st.stretchMode);
  return std::abs(hs);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  (void)start;
  (void)lines;
  return StretchDIBits(hdc, xd, yd, int(w), int(h), xs, ys, int(w), int(h), bits, bmi, usage, SRCCOPY);
}

