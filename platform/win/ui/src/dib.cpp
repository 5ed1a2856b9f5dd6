// Bitmaps and device-independent bitmaps: device bitmap bits, DIB headers,
// rows and colour tables, and bitmap resources.
#include "gdiimpl.h"

#include <corvala/bytes.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace winui {

// Converts between the packed rows of Windows bitmaps and the 32-bit QImage inside a Bitmap, whose
// bpp decides how its bits look to callers, not how they are stored. PackRow writes rows for both
// kinds of bitmap; WriteBits reads device rows and DibPixel reads DIB rows. A DIB first passes
// through ParseHeader, which checks the header and fills a Dib, and DibToImage then relies on that
// Dib for its stride, row order and colours. The bitmaps created here belong to the GDI object
// table, and callers receive handles.
int Nearest(const QRgb* pal, int n, QRgb c) {
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < n; ++i) {
    long dr = qRed(pal[i]) - qRed(c), dg = qGreen(pal[i]) - qGreen(c), db = qBlue(pal[i]) - qBlue(c);
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower index when two entries are equally near.
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// 8-bit device bitmaps use a 6x6x6 colour cube followed by greys.
QRgb Pal8(int i) {
  // The index is 36 * red + 6 * green + blue with six levels per channel, 51 apart: 43 splits into
  // 1, 1, 1 and gives (51, 51, 51).
  if (i < 216) return qRgb((i / 36) * 51, ((i / 6) % 6) * 51, (i % 6) * 51);
  // The remaining forty indexes run evenly from black at 216 to white at 255.
  int g = (i - 216) * 255 / 39;
  return qRgb(g, g, g);
}
int Index8(QRgb c) {
  // Adding 25 rounds to the nearest level: 128 gives 153 / 51 = 3, so mid grey becomes 3 * 36 + 3
  // * 6 + 3 = 129. The largest result is 215, so the greys above the cube are not chosen.
  return (qRed(c) + 25) / 51 * 36 + (qGreen(c) + 25) / 51 * 6 + (qBlue(c) + 25) / 51;
}


}  // namespace winui

namespace {

// 16-bit pixels: five bits each of red, green and blue.
QRgb From555(std::uint16_t v) {
  // Multiplying by 255 / 31 lets the full five-bit value 31 reach 255, where a plain shift by
  // three would stop at 248. The top bit of the word is ignored.
  return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
}
std::uint16_t To555(QRgb p) {
  // The low three bits of a channel are dropped: 131 becomes 16, which From555 turns into 131
  // again.
  return std::uint16_t(((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3));
}

// How a 1-bit row takes a colour: a device bitmap sets the bit for any colour
// but black; a DIB takes the nearer of black and white.
enum class MonoBit { NotBlack, NearerWhite };

// Packs one row of pixels at bpp bits a pixel (1, 4, 8, 16, 24, else 32) into
// row, its stride bytes cleared first: 4 bits index the VGA colours, 8 bits
// the colour cube, 16 bits are 5-5-5, 24 and 32 bits blue, green, red.
void PackRow(const QRgb* line, int w, int bpp, MonoBit mono, BYTE* row, size_t stride) {
  static constexpr QRgb kMono[2] = {winui::kBlack, winui::kWhite};
  // The 1-bit and 4-bit cases OR their pixels into the row, so old contents would show through.
  // Clearing also zeroes the padding and the fourth byte of 32-bit pixels.
  memset(row, 0, stride);
  for (int x = 0; x < w; ++x) {
    QRgb p = line[x];
    switch (bpp) {
      case 1:
        if (mono == MonoBit::NotBlack ? (p & 0xFFFFFF) != 0 : winui::Nearest(kMono, 2, p) != 0)
          row[x / 8] |= BYTE(0x80 >> (x % 8));
        break;
      // Two pixels share a byte, the even one in the high half.
      case 4: row[x / 2] |= BYTE(winui::Nearest(winui::kVga, 16, p) << ((x & 1) ? 0 : 4)); break;
      case 8: row[x] = BYTE(winui::Index8(p)); break;
      case 16: {
        le::Put16(row + 2 * x, To555(p));
        break;
      }
      case 24:
        row[3 * x] = BYTE(qBlue(p));
        row[3 * x + 1] = BYTE(qGreen(p));
        row[3 * x + 2] = BYTE(qRed(p));
        break;
      default:
        row[4 * x] = BYTE(qBlue(p));
        row[4 * x + 1] = BYTE(qGreen(p));
        row[4 * x + 2] = BYTE(qRed(p));
        break;
    }
  }
}

}  // namespace

using namespace winui;

// --- bitmaps ---------------------------------------------------------------------------------

namespace {

// Unpacks device rows into the image, top row first. The first row that does not fit whole within
// size ends the work, and the image keeps its former pixels from there on.
void WriteBits(Bitmap* b, const BYTE* bits, size_t size) {
  int w = b->image.width(), h = b->image.height();
  size_t stride = size_t(b->widthBytes());
  for (int y = 0; y < h; ++y) {
    if ((size_t(y) + 1) * stride > size) break;
    const BYTE* row = bits + size_t(y) * stride;
    QRgb* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      switch (b->bpp) {
        case 1: line[x] = (row[x / 8] & (0x80 >> (x % 8))) ? kWhite : kBlack; break;
        case 4: line[x] = kVga[(row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: line[x] = Pal8(row[x]); break;
        case 16: {
          line[x] = From555(le::Get16(row + 2 * x));
          break;
        }
        case 24: line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: line[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
    }
  }
}

// The reverse of WriteBits, with the same stop at a row that does not fit. It packs under the
// NotBlack rule, whereas GetDIBits packs with NearerWhite.
void ReadBits(const Bitmap* b, BYTE* bits, size_t size) {
  int w = b->image.width(), h = b->image.height();
  size_t stride = size_t(b->widthBytes());
  for (int y = 0; y < h; ++y) {
    if ((size_t(y) + 1) * stride > size) break;
    PackRow(reinterpret_cast<const QRgb*>(b->image.constScanLine(y)), w, b->bpp, MonoBit::NotBlack,
            bits + size_t(y) * stride, stride);
  }
}

int NormalBpp(int bpp) {
  switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: return bpp;
    // Zero and negative depths fall to 1; an unsupported depth such as 2 or 12 is raised to 32.
    default: return bpp <= 1 ? 1 : 32;
  }
}

}  // namespace

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  EnsureApp();
  InitStock();
  // An empty size yields the shared 1x1 monochrome stock bitmap, which DeleteObject leaves alone.
  if (w == 0 || h == 0) return G().monoStock;
  // Planes are folded into the depth, so 4 planes of 1 bit count as 4 bits a pixel.
  int depth = NormalBpp(int(planes * bpp));
  Bitmap* b = NewBitmap(w, std::abs(h), depth);
  if (!b) return nullptr;
  if (bits) WriteBits(b, static_cast<const BYTE*>(bits), size_t(b->widthBytes()) * size_t(b->image.height()));
  return static_cast<HBITMAP>(b->handle);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  DC* d = DcFromHandle(hdc);
  if (!d) return nullptr;
  if (w == 0 || h == 0) return CreateBitmap(0, 0, 1, 1, nullptr);
  // A memory DC starts out holding the monochrome stock bitmap, so asking it for a compatible
  // bitmap gives a monochrome one until a colour bitmap is selected.
  Bitmap* b = NewBitmap(w, h, d->monoTarget() ? 1 : 32);
  return b ? static_cast<HBITMAP>(b->handle) : nullptr;
}

LONG GetBitmapBits(HBITMAP h, LONG cb, LPVOID out) {
  Bitmap* b = GdiAs<Bitmap>(h, GdiKind::Bitmap);
  if (!b || cb <= 0 || !out) return 0;
  size_t total = size_t(b->widthBytes()) * size_t(b->image.height());
  size_t n = std::min(total, size_t(cb));
  // ReadBits works in whole rows while cb may end inside one, so the rows go to a full-size buffer
  // first and n bytes are copied from it.
  std::vector<BYTE> tmp(total);
  ReadBits(b, tmp.data(), total);
  memcpy(out, tmp.data(), n);
  return LONG(n);
}

LONG SetBitmapBits(HBITMAP h, DWORD cb, const void* bits) {
  Bitmap* b = GdiAs<Bitmap>(h, GdiKind::Bitmap);
  if (!b || !bits) return 0;
  size_t total = size_t(b->widthBytes()) * size_t(b->image.height());
  std::vector<BYTE> tmp(total);
  // The present bits are read first so that the pixels beyond cb survive when the whole buffer is
  // written back.
  ReadBits(b, tmp.data(), total);
  size_t n = std::min(total, size_t(cb));
  memcpy(tmp.data(), bits, n);
  WriteBits(b, tmp.data(), total);
  return LONG(n);
}

namespace {

// One pixel of a DIB row.
QRgb DibPixel(const Dib& d, const BYTE* row, int x) {
  switch (d.bpp) {
    case 1: {
      int i = (row[x / 8] >> (7 - x % 8)) & 1;
      // biClrUsed may make the table shorter than the depth allows, so an index can point past its
      // end.
      return size_t(i) < d.colors.size() ? d.colors[size_t(i)] : (i ? kWhite : kBlack);
    }
    case 4: {
      int i = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
      return size_t(i) < d.colors.size() ? d.colors[size_t(i)] : kBlack;
    }
    case 8: return size_t(row[x]) < d.colors.size() ? d.colors[row[x]] : kBlack;
    case 16: return From555(le::Get16(row + 2 * x));
    case 24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

}  // namespace

namespace winui {

// Checks a DIB header and fills out with what the row readers need. A false result may be returned
// without out being touched, so it must not be used then.
bool ParseHeader(const BITMAPINFO* bmi, UINT usage, Dib* out, size_t* headerBytes) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 32 || h.biBitCount == 16)))
    return false;
  // These limits also keep the std::abs below away from the most negative value, which has no
  // positive counterpart.
  if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 || h.biHeight > 32767) return false;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
  }
  out->width = h.biWidth;
  out->height = std::abs(h.biHeight);
  out->topDown = h.biHeight < 0;
  out->bpp = h.biBitCount;
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, and 271 / 32 = 8 words give
  // 32 bytes.
  out->stride = ((size_t(out->width) * out->bpp + 31) / 32) * 4;
  size_t ncolors = 0;
  out->colors.clear();
  if (out->bpp <= 8) {
    // Zero means a full table, and a larger count is capped at what the depth can index.
    ncolors = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << out->bpp) : (size_t(1) << out->bpp);
    if (usage == DIB_PAL_COLORS) {
      // The indexes in the caller's table are not read here; the sixteen standard colours are
      // repeated over the table instead.
      for (size_t i = 0; i < ncolors; ++i) out->colors.push_back(kVga[i % 16]);
    } else {
      // The colour table follows the header: blue, green, red, reserved.
      le::Reader table(reinterpret_cast<const unsigned char*>(bmi) + h.biSize, ncolors * 4);
      for (size_t i = 0; i < ncolors; ++i) {
        const unsigned char* e = table.Bytes(4);
        out->colors.push_back(qRgb(e[2], e[1], e[0]));
      }
    }
  }
  size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
  if (headerBytes) *headerBytes = h.biSize + masks + ncolors * (usage == DIB_PAL_COLORS ? 2 : 4);
  return true;
}

int DibToImage(const Dib& d, const BYTE* bits, size_t avail, UINT start, UINT lines, QImage* dest) {
  int done = 0;
  for (UINT k = 0; k < lines; ++k) {
    size_t src = size_t(k);
    if ((src + 1) * d.stride > avail) break;
    int scan = int(start + k);  // scan line number of the DIB
    if (scan >= d.height) break;
    int y = d.topDown ? scan : d.height - 1 - scan;
    const BYTE* row = bits + src * d.stride;
    QRgb* line = reinterpret_cast<QRgb*>(dest->scanLine(y));
    for (int x = 0; x < d.width; ++x) line[x] = DibPixel(d, row, x);
    ++done;
  }
  return done;
}

}  // namespace winui

namespace {

std::vector<QRgb> StandardColors(int bpp) {
  std::vector<QRgb> c;
  if (bpp == 1) c = {kBlack, kWhite};
  if (bpp == 4) c.assign(kVga, kVga + 16);
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) c.push_back(Pal8(i));
  return c;
}

}  // namespace

// Works in three ways. Without bits and with a zero bit count it describes the bitmap; without
// bits but with a depth it completes the header and colour table; with bits it also packs the rows
// and returns how many it wrote.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  Bitmap* b = GdiAs<Bitmap>(hbm, GdiKind::Bitmap);
  if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  (void)hdc;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (!bits && h.biBitCount == 0) {
    // Describe the bitmap.
    h.biWidth = b->image.width();
    h.biHeight = b->image.height();
    h.biPlanes = 1;
    h.biBitCount = WORD(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4 * size_t(h.biHeight));
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return 1;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (h.biCompression != BI_RGB) return 0;
  int w = b->image.width(), ht = b->image.height();
  if (h.biWidth != 0 && h.biWidth != w) {
    // The caller's width decides the row layout; it must be the bitmap's.
    if (bits) return 0;
  }
  // The sign of the caller's height chooses the row order, so it is noted before the height is
  // overwritten and then put back.
  bool topDown = h.biHeight < 0;
  h.biWidth = w;
  h.biHeight = topDown ? -ht : ht;
  h.biPlanes = 1;
  size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  h.biSizeImage = DWORD(stride * size_t(ht));
  std::vector<QRgb> colors = StandardColors(bpp);
  if (bpp <= 8) {
    for (size_t i = 0; i < colors.size(); ++i) {
      if (usage == DIB_PAL_COLORS) {
        // A table of palette indexes: WORDs where the RGBQUADs would be.
        le::Put16(reinterpret_cast<unsigned char*>(bmi->bmiColors) + 2 * i, WORD(i));
      } else {
        bmi->bmiColors[i] = RGBQUAD{BYTE(qBlue(colors[i])), BYTE(qGreen(colors[i])), BYTE(qRed(colors[i])), 0};
      }
    }
    h.biClrUsed = 0;
  }
  if (!bits) return int(std::min<UINT>(lines, UINT(ht)));
  int done = 0;
  auto* out = static_cast<BYTE*>(bits);
  for (UINT k = 0; k < lines; ++k) {
    int scan = int(start + k);
    if (scan >= ht) break;
    int y = topDown ? scan : ht - 1 - scan;
    PackRow(reinterpret_cast<const QRgb*>(b->image.constScanLine(y)), w, bpp, MonoBit::NearerWhite,
            out + size_t(k) * stride, stride);
    ++done;
  }
  return done;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  Bitmap* b = GdiAs<Bitmap>(hbm, GdiKind::Bitmap);
  Dib d;
  if (!b || !bits || !ParseHeader(bmi, usage, &d, nullptr)) return 0;
  (void)hdc;
  if (d.width != b->image.width() || d.height != b->image.height()) {
    // Rows of another size land at the top-left corner, clipped.
    QImage tmp(d.width, d.height, QImage::Format_RGB32);
    tmp.fill(kBlack);
    // DibToImage needs an image of the DIB's own size, hence the temporary one.
    int n = DibToImage(d, static_cast<const BYTE*>(bits), d.stride * lines, start, lines, &tmp);
    QPainter p(&b->image);
    p.drawImage(0, 0, tmp);
    p.end();
    if (b->mono())
      for (int y = 0; y < b->image.height(); ++y)
        for (int x = 0; x < b->image.width(); ++x) b->image.setPixel(x, y, MonoOf(b->image.pixel(x, y)));
    return n;
  }
  int n = DibToImage(d, static_cast<const BYTE*>(bits), d.stride * lines, start, lines, &b->image);
  // The rows arrive in full colour, so a monochrome bitmap is brought back to black and white
  // afterwards.
  if (b->mono())
    for (int y = 0; y < b->image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
      for (int x = 0; x < b->image.width(); ++x) line[x] = MonoOf(line[x]);
    }
  return n;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage) {
  if (!bmih) return nullptr;
  DC* d = DcFromHandle(hdc);
  int w = bmih->biWidth, h = std::abs(bmih->biHeight);
  // The depth follows the DC, not the header: monochrome for a monochrome target, otherwise 32
  // bits.
  Bitmap* b = NewBitmap(w, h, d && d->monoTarget() ? 1 : 32);
  if (!b) return nullptr;
  HBITMAP hb = static_cast<HBITMAP>(b->handle);
  if ((init & CBM_INIT) && bits && bmi) SetDIBits(hdc, hb, 0, UINT(h), bits, bmi, usage);
  return hb;
}

HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name) {
  HRSRC r = FindResourceA(inst, name, RT_BITMAP);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(inst, r);
  const BYTE* data = static_cast<const BYTE*>(LockResource(g));
  DWORD size = SizeofResource(inst, r);
  if (!data || size < 14 + sizeof(BITMAPINFOHEADER)) return nullptr;
  // The file header (when there is one) and the info header, field by field.
  le::Reader in(data, size);
  size_t off = 0;
  DWORD offBits = 0;
  // A resource may or may not carry the 14-byte file header; if it does, the pixel offset stands
  // at byte 10.
  if (data[0] == 'B' && data[1] == 'M') {
    in.Seek(10);
    offBits = in.U32();
    off = 14;
  }
  in.Seek(off);
  BITMAPINFOHEADER hdr{};
  DWORD hsize = in.U32();
  // The rebuilt header has the basic size because the colour table is copied directly behind it;
  // hsize still locates the table in the resource.
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = in.S32();
  hdr.biHeight = in.S32();
  hdr.biPlanes = in.U16();
  hdr.biBitCount = in.U16();
  hdr.biCompression = in.U32();
  hdr.biSizeImage = in.U32();
  in.Skip(8);  // resolution
  hdr.biClrUsed = in.U32();
  if (!in.ok() || hsize < 40 || hsize > size - off) return nullptr;
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
  memcpy(info.data(), &hdr, sizeof hdr);
  size_t ncolors = hdr.biBitCount <= 8 ? (hdr.biClrUsed ? std::min<size_t>(hdr.biClrUsed, size_t(1) << hdr.biBitCount) : size_t(1) << hdr.biBitCount) : 0;
  size_t ctab = off + hsize;
  in.Seek(ctab);
  const unsigned char* table = in.Bytes(ncolors * 4);
  if (!table) return nullptr;
  if (ncolors) memcpy(info.data() + sizeof hdr, table, ncolors * 4);
  Dib dib;
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  if (!ParseHeader(bmi, DIB_RGB_COLORS, &dib, nullptr)) return nullptr;
  // Without a file header the pixels follow the colour table directly.
  size_t bitsAt = offBits ? offBits : ctab + ncolors * 4;
  // Testing bitsAt first keeps the unsigned subtraction from wrapping.
  if (bitsAt > size || dib.stride * size_t(dib.height) > size - bitsAt) return nullptr;
  // A two-colour black-and-white image becomes a monochrome bitmap.
  bool mono = dib.bpp == 1 && dib.colors.size() == 2 && Rgb24(dib.colors[0]) == kBlack && Rgb24(dib.colors[1]) == kWhite;
  EnsureApp();
  InitStock();
  Bitmap* b = NewBitmap(dib.width, dib.height, mono ? 1 : 32);
  if (!b) return nullptr;
  DibToImage(dib, data + bitsAt, size - bitsAt, 0, UINT(dib.height), &b->image);
  return static_cast<HBITMAP>(b->handle);
}

namespace winui {
const QImage* BitmapImage(HBITMAP h) {
  Bitmap* b = GdiAs<Bitmap>(h, GdiKind::Bitmap);
  return b ? &b->image : nullptr;
}
}  // namespace winui
