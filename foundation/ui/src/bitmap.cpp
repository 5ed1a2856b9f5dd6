// Bitmaps, masks, fading and the embossed copy.
#include <kx/bitmap.h>
#include <kx/kxassert.h>
#include <kx/wnd.h>

#include <cstring>

namespace {

// Wraps GDI bitmaps, monochrome and colour, and makes scaled copies, transparency masks, faded
// masks and embossed copies of them. Blits go through a MemDC, which keeps a bitmap selected for
// one scope. Pixel access goes through LockBits, which copies the bits into a buffer, and
// UnlockBits, which may write them back. The two must not overlap on one bitmap, because a write
// back replaces what was drawn meanwhile and DIB transfers need the bitmap out of any DC. In a
// mask, a 1 bit means transparent.
HINSTANCE g_hBitmapInstance = nullptr;

// The 8x8 fade patterns by style & 0x7E (rows top to bottom, bit 7 leftmost).
struct FadePattern {
  DWORD style;
  BYTE rows[8];
};
// CreateMask compares the whole fade value, so two fade bits together match no entry.
const FadePattern kFades[] = {
    {0x02, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x04, {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}},
    {0x08, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}},
    {0x10, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {0x20, {0xEE, 0xFF, 0xBB, 0xFF, 0xEE, 0xFF, 0xBB, 0xFF}},
    {0x40, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

// A memory DC with one bitmap selected, restored and deleted on scope exit.
struct MemDC {
  KXDC dc;
  KXBitmap* holder = nullptr;
  // GDI lets a bitmap be selected into one memory DC at a time, so two MemDC objects on the same
  // bitmap must not be alive together.
  explicit MemDC(KXBitmap* b) {
    dc.CreateCompatibleDC(nullptr);
    holder = dc.SelectObject(b);
  }
  // Runs before the dc member is destroyed, so the caller's bitmap is out of the DC by then and
  // can be selected elsewhere or deleted.
  ~MemDC() { dc.SelectObject(holder); }
  HDC h() const { return dc.m_hDC; }
};

// The stretch value of a style: 0 for none, -1 for an unknown one.
int StretchOf(DWORD style) {
  // Bits outside 0x3C0 are ignored, and two stretch bits at once are unknown: 0x140 gives -1.
  DWORD s = style & 0x3C0;
  switch (s) {
    case 0: return 0;
    case 0x40: return BLACKONWHITE;
    case 0x80: return WHITEONBLACK;
    case 0x100: return -2;  // the current mode
    case 0x200: return HALFTONE;
    default: return -1;
  }
}

}  // namespace

HINSTANCE KXBitmapResourceInstance() { return g_hBitmapInstance; }
void KXSetBitmapResourceInstance(HINSTANCE h) { g_hBitmapInstance = h; }

// --- KXBitmap ----------------------------------------------------------------

KXBitmap::~KXBitmap() {
  if (m_hObject) ::DeleteObject(m_hObject);
}

BOOL KXBitmap::CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  m_hObject = ::CreateBitmap(w, h, planes, bpp, bits);
  KX_ASSERT(m_hObject != nullptr);
  return m_hObject != nullptr;
}

BOOL KXBitmap::CreateCompatibleBitmap(KXDC* pDC, int w, int h) {
  m_hObject = ::CreateCompatibleBitmap(pDC->m_hDC, w, h);
  KX_ASSERT(m_hObject != nullptr);
  return m_hObject != nullptr;
}

BOOL KXBitmap::LoadBitmap(UINT id) {
  // With a null instance Windows looks among its own predefined bitmaps, so
  // KXSetBitmapResourceInstance has to come first for a resource of a module.
  m_hObject = ::LoadBitmapA(g_hBitmapInstance, MAKEINTRESOURCEA(WORD(id)));
  KX_ASSERT(m_hObject != nullptr);
  return m_hObject != nullptr;
}

// Takes ownership: the destructor deletes h unless ClearHandle is called before. The object must
// be empty.
HBITMAP KXBitmap::Attach(HBITMAP h) {
  KX_ASSERT(m_hObject == nullptr);
  m_hObject = h;
  return h;
}

// Gives up the handle without deleting it, so whoever else holds it must do so.
KXBitmap* KXBitmap::ClearHandle() {
  m_hObject = nullptr;
  return this;
}

int KXBitmap::GetObject(BITMAP* bm) const { return ::GetObjectA(m_hObject, sizeof(BITMAP), bm); }

int KXBitmap::GetWidth() const {
  // Zeroed first, so a failed query reads as a width of 0.
  BITMAP bm{};
  GetObject(&bm);
  return bm.bmWidth;
}

int KXBitmap::GetHeight() const {
  BITMAP bm{};
  GetObject(&bm);
  return bm.bmHeight;
}

int KXBitmap::GetNbBitsPixel() const {
  BITMAP bm{};
  GetObject(&bm);
  return bm.bmBitsPixel * bm.bmPlanes;
}

LONG KXBitmap::GetBitmapBits(LONG n, LPVOID bits) const { return ::GetBitmapBits(m_hObject, n, bits); }
LONG KXBitmap::SetBitmapBits(DWORD n, const void* bits) { return ::SetBitmapBits(m_hObject, n, bits); }

void KXBitmap::Draw(KXDC* pDC, int x, int y, int nMode, DWORD rop, const RECT*) {
  KX_ASSERT(nMode == 0);
  // Mode 0, the plain copy at full size, is the one mode drawn; the rectangle is not used.
  if (nMode != 0 || !m_hObject || !pDC) return;
  MemDC mem(this);
  ::BitBlt(pDC->m_hDC, x, y, GetWidth(), GetHeight(), mem.h(), 0, 0, rop);
}

// --- KXBitmapEx ----------------------------------------------------------------

KXBitmapEx::~KXBitmapEx() { delete[] m_pbBits; }

// Style 1 exactly is a 1:1 copy to the top left corner. Any other style needs one stretch bit, and
// without it nothing is drawn. A null rectangle stands for the whole bitmap. The source must be
// another bitmap, since both are selected at the same time.
void KXBitmapEx::CopyFrom(KXBitmap* src, DWORD style, const RECT* pDest, const RECT* pSrc) {
  KX_ASSERT(m_hObject != nullptr);
  KX_ASSERT(src && src->m_hObject);
  if (!m_hObject || !src || !src->m_hObject) return;
  KX_ASSERT(!(style & 0x02));
  if (style == 1) {
    KX_ASSERT(pDest == nullptr && pSrc == nullptr);
    MemDC dst(this);
    src->Draw(&dst.dc, 0, 0, 0, SRCCOPY, nullptr);
    return;
  }
  int mode = StretchOf(style);
  KX_ASSERT(mode != -1);
  if (mode == 0 || mode == -1) return;
  RECT d = pDest ? *pDest : RECT{0, 0, GetWidth(), GetHeight()};
  RECT s = pSrc ? *pSrc : RECT{0, 0, src->GetWidth(), src->GetHeight()};
  KX_ASSERT(GetWidth() >= d.right - d.left && GetHeight() >= d.bottom - d.top);
  MemDC dst(this);
  MemDC from(src);
  int oldMode = ::GetStretchBltMode(dst.h());
  HPALETTE pal = nullptr, oldPal = nullptr;
  if (mode == BLACKONWHITE || mode == WHITEONBLACK) {
    ::SetStretchBltMode(dst.h(), mode);
  } else if (mode == HALFTONE) {
    HDC screen = ::GetDC(nullptr);
    // Halftone is set just on displays of 24 bits or more without a palette; elsewhere the stretch
    // still runs, in the mode the DC already has.
    bool trueColour = ::GetDeviceCaps(screen, BITSPIXEL) >= 24 && !(::GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
    ::ReleaseDC(nullptr, screen);
    if (trueColour) {
      pal = ::CreateHalftonePalette(dst.h());
      oldPal = ::SelectPalette(dst.h(), pal, FALSE);
      ::RealizePalette(dst.h());
      ::SetStretchBltMode(dst.h(), HALFTONE);
    }
  }
  ::StretchBlt(dst.h(), d.left, d.top, d.right - d.left, d.bottom - d.top, from.h(), s.left, s.top,
               s.right - s.left, s.bottom - s.top, SRCCOPY);
  ::SetStretchBltMode(dst.h(), oldMode);
  // The palette must leave the DC before it is deleted.
  if (pal) {
    ::SelectPalette(dst.h(), oldPal, FALSE);
    ::DeleteObject(pal);
  }
}

// --- KXBitmapBW -------------------------------------------------------------------

KXBitmapBW::~KXBitmapBW() = default;

// Null bits leave the pixels undefined, so callers that pass null fill or overwrite the bitmap
// before they read it.
BOOL KXBitmapBW::CreateBitmap(int w, int h, const void* bits) { return KXBitmap::CreateBitmap(w, h, 1, 1, bits); }
BOOL KXBitmapBW::LoadBitmap(UINT id) { return KXBitmap::LoadBitmap(id); }

void KXBitmapBW::CopyFrom(KXBitmap* src, DWORD style, const RECT* d, const RECT* s) {
  KXBitmapEx::CopyFrom(src, style, d, s);
}

// Works in two steps: take the transparent pixels from the source, then let a fade pattern make
// more pixels transparent. This object must already hold a 1-bit bitmap of the wanted size. Source
// and target must differ, as both get selected.
void KXBitmapBW::CreateMask(KXBitmap* src, DWORD style) {
  KX_ASSERT(GetNbBitsPixel() == 1);
  if (!src || !src->m_hObject || !m_hObject) return;
  // A monochrome source is taken as a finished mask and copied as it is.
  if (src->GetNbBitsPixel() == 1) {
    CopyFrom(src, 1, nullptr, nullptr);
  } else {
    auto* colour = dynamic_cast<KXBitmapColor*>(src);
    KX_ASSERT(colour && colour->m_crMask != COLORREF(-1));
    if (!colour || colour->m_crMask == COLORREF(-1)) return;
    MemDC from(src);
    MemDC dst(this);
    // Pixels of exactly the mask colour become 1 (white, transparent).
    ::SetBkColor(from.h(), colour->m_crMask);
    ::BitBlt(dst.h(), 0, 0, GetWidth(), GetHeight(), from.h(), 0, 0, SRCCOPY);
  }
  DWORD fade = style & 0x7E;
  // Style 1 has no bit in 0x7E, so it gives the plain mask.
  if (fade == 0) return;
  const FadePattern* p = nullptr;
  for (auto& f : kFades)
    if (f.style == fade) p = &f;
  KX_ASSERT(p != nullptr);
  if (!p) return;
  // Monochrome rows are word aligned: one pattern byte and a pad byte a row.
  BYTE rows[16] = {};
  // Row 3 of the pattern, for example, lands at offset 6.
  for (int i = 0; i < 8; ++i) rows[2 * i] = p->rows[i];
  KXBitmapBW pattern;
  pattern.CreateBitmap(8, 8, rows);
  KXBrush brush;
  brush.CreatePatternBrush(&pattern);
  // The 8x8 brush is first spread over a bitmap as large as the mask, because the final blit
  // combines two bitmaps pixel by pixel.
  KXBitmapBW tiled;
  tiled.CreateBitmap(GetWidth(), GetHeight(), nullptr);
  tiled.Fill(FALSE);
  {
    MemDC t(&tiled);
    KXBrush* old = t.dc.SelectObject(&brush);
    ::PatBlt(t.h(), 0, 0, GetWidth(), GetHeight(), PATCOPY);
    // The brush must be out of the DC before it is destroyed. The scope then ends so that tiled
    // can be selected again below.
    t.dc.SelectObject(old);
  }
  // (NOT pattern) OR mask: pixels whose pattern bit is 0 become transparent.
  MemDC dst(this);
  MemDC from(&tiled);
  ::BitBlt(dst.h(), 0, 0, GetWidth(), GetHeight(), from.h(), 0, 0, MERGEPAINT);
}

LONG KXBitmapBW::GetBitsSize() const {
  BITMAP bm{};
  GetObject(&bm);
  // Rows are padded to 16 bits: 17 pixels take 4 bytes, so a height of 10 gives 40.
  return bm.bmWidthBytes * bm.bmHeight;
}

BYTE* KXBitmapBW::AllocBits() const { return new BYTE[size_t(GetBitsSize())](); }

void KXBitmapBW::FreeBits(BYTE* p) const {
  KX_ASSERT(p != nullptr);
  delete[] p;
}

void KXBitmapBW::ReadBits(BYTE* p) const { ::GetBitmapBits(m_hObject, GetBitsSize(), p); }
void KXBitmapBW::WriteBits(const BYTE* p) { ::SetBitmapBits(m_hObject, DWORD(GetBitsSize()), p); }

void KXBitmapBW::LockBits() {
  KX_ASSERT(m_pbBits == nullptr);
  // A second lock keeps the first buffer, and with it the pixels already changed there.
  if (m_pbBits) return;
  m_pbBits = AllocBits();
  ReadBits(m_pbBits);
}

void KXBitmapBW::UnlockBits(BOOL bWriteBack) {
  if (!m_pbBits) return;
  // Without a write back, changes made through SetPixel are dropped.
  if (bWriteBack) WriteBits(m_pbBits);
  FreeBits(m_pbBits);
  m_pbBits = nullptr;
}

void KXBitmapBW::SetPixel(int row, int col, int value) {
  KX_ASSERT(m_pbBits != nullptr);
  BITMAP bm{};
  GetObject(&bm);
  KX_ASSERT(bm.bmBitsPixel == 1);
  if (!m_pbBits || bm.bmBitsPixel != 1 || row < 0 || col < 0 || row >= bm.bmHeight || col >= bm.bmWidth) return;
  // The leftmost pixel is the highest bit. With 4 bytes a row, row 2, column 10 is byte 2 * 4 + 1
  // = 9 and bit 7 - 2 = 5, so 0x20.
  BYTE* b = m_pbBits + row * bm.bmWidthBytes + col / 8;
  BYTE bit = BYTE(1 << (7 - col % 8));
  // Only the lowest bit of value counts: 2 clears the pixel.
  if (value & 1)
    *b |= bit;
  else
    *b &= BYTE(~bit);
}

void KXBitmapBW::Fill(BOOL bWhite) {
  // A locked buffer written back later would undo the fill.
  KX_ASSERT(m_pbBits == nullptr);
  MemDC dc(this);
  ::PatBlt(dc.h(), 0, 0, GetWidth(), GetHeight(), bWhite ? WHITENESS : BLACKNESS);
}

// --- KXBitmapColor ------------------------------------------------------------------

KXBitmapColor::~KXBitmapColor() = default;

BOOL KXBitmapColor::CreateCompatibleBitmap(KXDC* pDC, int w, int h, COLORREF mask) {
  // COLORREF(-1) stands for no mask colour, which CopyFrom and CreateMask refuse in a colour
  // source.
  m_crMask = mask;
  return KXBitmap::CreateCompatibleBitmap(pDC, w, h);
}

BOOL KXBitmapColor::LoadBitmap(UINT id, COLORREF mask) {
  m_crMask = mask;
  return KXBitmap::LoadBitmap(id);
}

COLORREF KXBitmapColor::GetMaskColor() const {
  KX_ASSERT(m_crMask != COLORREF(-1));
  return m_crMask;
}

// Passing -1 keeps the shade that is set.
void KXBitmapColor::SetShadeColors(COLORREF a, COLORREF b) {
  if (a != COLORREF(-1)) m_crShade1 = a;
  if (b != COLORREF(-1)) m_crShade2 = b;
}

void KXBitmapColor::FillColor(BYTE r, BYTE g, BYTE b) {
  KX_ASSERT(m_pbBits == nullptr);
  // When a monochrome bitmap is copied to a colour one, its 1 bits take the target's background
  // colour. An all-white source therefore paints the whole bitmap in the colour set below.
  KXBitmapBW white;
  white.CreateBitmap(GetWidth(), GetHeight(), nullptr);
  white.Fill(TRUE);
  MemDC dst(this);
  MemDC from(&white);
  COLORREF old = ::SetBkColor(dst.h(), PALETTERGB(r, g, b));
  ::BitBlt(dst.h(), 0, 0, GetWidth(), GetHeight(), from.h(), 0, 0, SRCCOPY);
  ::SetBkColor(dst.h(), old);
}

LONG KXBitmapColor::GetBitsSize() const {
  LONG w = GetWidth(), h = GetHeight();
  // Rounds the row up to a multiple of 16 above 3 * w, which is never less than Stride24. Width 5
  // gives 15 + 16 - 15 = 16 and a stride of 16; width 16 gives 64 against 48.
  return (3 * w + 16 - (3 * w) % 16) * h;
}

BYTE* KXBitmapColor::AllocBits() const { return new BYTE[size_t(GetBitsSize())](); }

void KXBitmapColor::FreeBits(BYTE* p) const {
  KX_ASSERT(p != nullptr);
  delete[] p;
}

namespace {
BITMAPINFO Info24(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}
// DIB rows end on 4 bytes: width 5 gives 18 & ~3 = 16.
int Stride24(int w) { return (3 * w + 3) & ~3; }
}  // namespace

// GDI converts to 24 bits whatever the depth of the bitmap, so the pixel methods deal with one
// layout.
void KXBitmapColor::ReadBits(BYTE* p) const {
  BITMAPINFO bi = Info24(GetWidth(), GetHeight());
  HDC screen = ::GetDC(nullptr);
  ::GetDIBits(screen, m_hObject, 0, UINT(GetHeight()), p, &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
}

void KXBitmapColor::WriteBits(const BYTE* p) {
  BITMAPINFO bi = Info24(GetWidth(), GetHeight());
  HDC screen = ::GetDC(nullptr);
  ::SetDIBits(screen, m_hObject, 0, UINT(GetHeight()), p, &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
}

void KXBitmapColor::LockBits() {
  KX_ASSERT(m_pbBits == nullptr);
  if (m_pbBits) return;
  m_pbBits = AllocBits();
  ReadBits(m_pbBits);
}

void KXBitmapColor::UnlockBits(BOOL bWriteBack) {
  if (!m_pbBits) return;
  if (bWriteBack) WriteBits(m_pbBits);
  FreeBits(m_pbBits);
  m_pbBits = nullptr;
}

COLORREF KXBitmapColor::GetPixel(int row, int col) const {
  KX_ASSERT(m_pbBits != nullptr);
  if (!m_pbBits) return 0;
  // The caller must keep row and col inside the bitmap, since just the lock is tested here. A
  // pixel is stored blue, green, red, hence the reversed indices below.
  const BYTE* px = m_pbBits + row * Stride24(GetWidth()) + 3 * col;
  return RGB(px[2], px[1], px[0]);
}

BOOL KXBitmapColor::IsMaskPixel(int row, int col, COLORREF c) const {
  COLORREF p = GetPixel(row, col);
  // The sum carries the 0x02 high byte of PALETTERGB, so c has to be in that form: grey 192
  // matches 0x02C0C0C0.
  return DWORD(GetRValue(p)) + DWORD(GetGValue(p)) * 256 + DWORD(GetBValue(p)) * 65536 + 0x02000000 == c;
}

int KXBitmapColor::GetLuminance(int row, int col) const {
  KX_ASSERT(m_pbBits != nullptr);
  COLORREF p = GetPixel(row, col);
  // Double constants, extended-precision products and sum, truncated.
  const double kR = 0.3, kG = 0.59, kB = 0.11;
  // Pure red gives 76 and pure green 150, so against the limit of 128 in CopyFrom red counts as
  // dark and green does not.
  long double lum = (long double)kR * GetRValue(p) + (long double)kG * GetGValue(p) + (long double)kB * GetBValue(p);
  return int(lum);
}

// Takes over the source's mask colour, then makes a plain or stretched copy, an embossed one, or
// both in that order. The embossed result replaces the pixels and is built from the source, which
// must have the same size.
void KXBitmapColor::CopyFrom(KXBitmap* src, DWORD style, const RECT* pDest, const RECT* pSrc) {
  KX_ASSERT(m_hObject != nullptr);
  KX_ASSERT(src && src->m_hObject);
  auto* from = dynamic_cast<KXBitmapColor*>(src);
  KX_ASSERT(from && from->m_crMask != COLORREF(-1));
  if (!m_hObject || !from || !from->m_hObject || from->m_crMask == COLORREF(-1)) return;
  m_crMask = from->m_crMask;
  // Strips the emboss bits, which the base copy would reject. Style 0x16 has no stretch bit and is
  // not 1, so it skips this copy.
  if (style == 1 || (style & 0x3C0)) KXBitmapEx::CopyFrom(src, style & ~DWORD(0x3E), pDest, pSrc);
  if (!(style & 0x02)) return;
  BITMAP a{}, b{};
  GetObject(&a);
  from->GetObject(&b);
  KX_ASSERT(a.bmWidth == b.bmWidth && a.bmHeight == b.bmHeight && a.bmWidthBytes == b.bmWidthBytes);
  KX_ASSERT(a.bmBitsPixel > 1);
  if (a.bmWidth != b.bmWidth || a.bmHeight != b.bmHeight || a.bmBitsPixel <= 1) return;
  int w = a.bmWidth, h = a.bmHeight;
  FillColor(GetRValue(m_crMask), GetGValue(m_crMask), GetBValue(m_crMask));
  KXBitmapBW dark, shadow;
  dark.CreateBitmap(w, h, nullptr);
  shadow.CreateBitmap(w, h, nullptr);
  dark.Fill(FALSE);
  shadow.Fill(FALSE);
  // Both buffers are released before the blits below: dark reaches its bitmap only through the
  // write back, and from was merely read.
  dark.LockBits();
  from->LockBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Transparent pixels are neither dark nor a source of shadow.
      if (from->IsMaskPixel(y, x, m_crMask)) continue;
      if (from->GetLuminance(y, x) < 128) dark.SetPixel(y, x, 1);
    }
  dark.UnlockBits(TRUE);
  from->UnlockBits(FALSE);
  if (style & 0x0C) {
    // Style 0x16 gives dx = dy = 1: the dark shape is copied from (0, 0) to (1, 1), one row and
    // column smaller to stay inside.
    int dy = (style & 0x04) ? 1 : -1, dx = (style & 0x10) ? 1 : -1;
    MemDC s(&shadow);
    MemDC d(&dark);
    ::BitBlt(s.h(), dx > 0 ? 1 : 0, dy > 0 ? 1 : 0, w - 1, h - 1, d.h(), dx > 0 ? 0 : 1, dy > 0 ? 0 : 1, SRCCOPY);
    // S AND NOT D: the shifted outline the dark pixels do not cover.
    ::BitBlt(s.h(), 0, 0, w, h, d.h(), 0, 0, 0x00220326);
  }
  MemDC dst(this);
  {
    // Copying monochrome to colour turns 1 bits into the background and 0 bits into the text
    // colour. Shadow pixels thus get the second shade, and the rest gets the mask colour, which
    // keeps it transparent.
    MemDC s(&shadow);
    ::SetBkColor(dst.h(), m_crShade2);
    ::SetTextColor(dst.h(), m_crMask);
    ::BitBlt(dst.h(), 0, 0, w, h, s.h(), 0, 0, SRCCOPY);
  }
  {
    // Two passes lay the first shade on the dark pixels alone. SRCAND blackens them and leaves the
    // others, which meet white; SRCPAINT then adds the shade to the black and leaves the others,
    // which meet black.
    MemDC d(&dark);
    ::SetBkColor(dst.h(), RGB(0, 0, 0));
    ::SetTextColor(dst.h(), RGB(255, 255, 255));
    ::BitBlt(dst.h(), 0, 0, w, h, d.h(), 0, 0, SRCAND);
    ::SetBkColor(dst.h(), m_crShade1);
    ::SetTextColor(dst.h(), RGB(0, 0, 0));
    ::BitBlt(dst.h(), 0, 0, w, h, d.h(), 0, 0, SRCPAINT);
  }
}
