// Bitmaps: bit layout, masks and fading, luminance and the embossed copy.
#include "kxtest.h"

namespace {

// Checks the bitmap classes by painting known colors through plain GDI, running one operation and
// reading single pixels back. The helpers below work on the selected handle, so the expected
// values do not depend on the classes' own pixel access. Tests of normal use also require that no
// assertion was recorded. Colors appear in two forms, plain and with 0x02 in the high byte, and
// several cases exist to show that the two are treated differently.
class BitmapTest : public KxTest {};

// Fills the whole bitmap with one colour through a memory DC.
void Paint(KXBitmap* b, COLORREF c, const RECT* r = nullptr) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, b->m_hObject);
  RECT all{0, 0, b->GetWidth(), b->GetHeight()};
  // The brush is deleted at the end without being deselected, because FillRect takes it as an
  // argument and never selects it.
  HBRUSH br = ::CreateSolidBrush(c);
  ::FillRect(dc, r ? r : &all, br);
  ::DeleteObject(br);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
}

// A bitmap can be selected into one DC at a time, so it must not be selected elsewhere when this
// is called.
COLORREF Pixel(KXBitmap* b, int x, int y) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, b->m_hObject);
  COLORREF c = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return c;
}

int CountWhite(KXBitmap* b) {
  int n = 0;
  // Each comparison adds 0 or 1 to the count.
  for (int y = 0; y < b->GetHeight(); ++y)
    for (int x = 0; x < b->GetWidth(); ++x) n += Pixel(b, x, y) == RGB(255, 255, 255);
  return n;
}

TEST_F(BitmapTest, MonochromePixelsAddressBitsMostSignificantFirst) {
  KXBitmapBW bw;
  ASSERT_TRUE(bw.CreateBitmap(20, 3, nullptr));
  EXPECT_EQ(bw.GetBitsSize(), 4 * 3);  // 20 pixels: rows of 4 bytes (even)
  bw.Fill(FALSE);
  bw.LockBits();
  // With 4 bytes a row, the byte is row * 4 + col / 8 and the bit 0x80 >> (col % 8). For row 2,
  // column 19 that is 8 + 2 = 10 and 0x80 >> 3 = 0x10.
  struct Case {
    int row, col;
    int byte;
    BYTE bit;
  } cases[] = {{0, 0, 0, 0x80}, {0, 7, 0, 0x01}, {1, 8, 5, 0x80}, {2, 19, 10, 0x10}};
  for (auto& c : cases) bw.SetPixel(c.row, c.col, 1);
  for (auto& c : cases) EXPECT_EQ(bw.m_pbBits[c.byte] & c.bit, c.bit) << c.row << "," << c.col;
  // Clearing one pixel must leave its neighbours in the same byte: 0x81 becomes 0x80, the bit of
  // column 0.
  bw.SetPixel(0, 7, 0);
  EXPECT_EQ(bw.m_pbBits[0], 0x80);
  bw.UnlockBits(TRUE);
  EXPECT_EQ(bw.m_pbBits, nullptr);
  // Read through GDI after unlocking, which proves that the changed bits reached the bitmap. A set
  // bit shows as white.
  EXPECT_EQ(Pixel(&bw, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(&bw, 8, 1), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(&bw, 7, 0), RGB(0, 0, 0));
  EXPECT_EQ(bw.GetNbBitsPixel(), 1);
}

TEST_F(BitmapTest, FadePatternsKeepTheirShareOfEachCell) {
  // Kept pixels are black in the mask and faded ones white. The cases run from 0 to all 64 pixels
  // of a cell.
  struct Case {
    DWORD style;
    int kept;  // opaque pixels of each 8x8 cell
  } cases[] = {{0x02, 0}, {0x04, 2}, {0x08, 8}, {0x10, 32}, {0x20, 56}, {0x40, 64}, {0x01, 64}};
  for (auto& c : cases) {
    KXBitmapBW src, mask;
    src.CreateBitmap(16, 8, nullptr);
    src.Fill(FALSE);  // all opaque
    mask.CreateBitmap(16, 8, nullptr);
    mask.CreateMask(&src, c.style);
    // A 16x8 bitmap holds two cells, so the black pixels must be twice the share: style 0x04 keeps
    // 2 of 64, giving 128 - 124 = 4.
    EXPECT_EQ(16 * 8 - CountWhite(&mask), 2 * c.kept) << std::hex << c.style;
  }
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(BitmapTest, MaskFromColourTurnsTheMaskColourTransparent) {
  // The same magenta in both forms; the mask must come out alike for each.
  for (COLORREF key : {COLORREF(0x02FF00FF), COLORREF(0x00FF00FF)}) {
    KXDC screen;
    // The wrapper merely borrows the screen's context, so it is released by hand. The handle stays
    // set because the KXDC destructor asserts that it is not null.
    screen.m_hDC = ::GetDC(nullptr);
    KXBitmapColor c;
    c.CreateCompatibleBitmap(&screen, 6, 2, key);
    ::ReleaseDC(nullptr, screen.m_hDC);
    Paint(&c, RGB(255, 0, 255));
    RECT r{0, 0, 2, 2};
    Paint(&c, RGB(10, 20, 30), &r);
    KXBitmapBW m;
    m.CreateBitmap(6, 2, nullptr);
    m.CreateMask(&c, 1);
    // Black marks the opaque block painted at the left, white the transparent mask color.
    EXPECT_EQ(Pixel(&m, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(&m, 4, 1), RGB(255, 255, 255));
  }
}

TEST_F(BitmapTest, LuminanceTruncatesTheExactProducts) {
  // Products are cut, not rounded, and the weighted sum falls just short of the whole number, so
  // the nonzero greys here come out one lower: 128 gives 127 and 1 gives 0.
  struct Case {
    COLORREF c;
    int lum;
  } cases[] = {{RGB(0, 0, 0), 0},         {RGB(127, 127, 127), 126}, {RGB(128, 128, 128), 127},
               {RGB(129, 129, 129), 128}, {RGB(130, 130, 130), 129}, {RGB(192, 192, 192), 191}, {RGB(255, 0, 255), 104},
               {RGB(255, 255, 255), 254}, {RGB(1, 1, 1), 0},         {RGB(100, 0, 0), 29}};  // 0.3 is a hair below
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  KXBitmapColor b;
  b.CreateCompatibleBitmap(&screen, int(std::size(cases)), 1, 0x02FF00FF);
  ::ReleaseDC(nullptr, screen.m_hDC);
  // One pixel per case, so column i holds the color of case i.
  for (size_t i = 0; i < std::size(cases); ++i) {
    RECT r{int(i), 0, int(i) + 1, 1};
    Paint(&b, cases[i].c, &r);
  }
  b.LockBits();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(b.GetPixel(0, int(i)), cases[i].c);
    EXPECT_EQ(b.GetLuminance(0, int(i)), cases[i].lum) << std::hex << cases[i].c;
  }
  // Column 6 is the magenta case. It counts as a mask pixel for the 0x02 form and not for the
  // plain one.
  EXPECT_TRUE(b.IsMaskPixel(0, 6, 0x02FF00FF));
  EXPECT_FALSE(b.IsMaskPixel(0, 6, 0x00FF00FF));
  b.UnlockBits(FALSE);
  // Ten pixels of 3 bytes make 30, padded to the next multiple of 16: 30 + 16 - 14 = 32.
  EXPECT_EQ(b.GetBitsSize(), 3 * 10 + 16 - (3 * 10) % 16);
}

// An 8x8 source: mask colour around a 3x3 block at (2,2) of the given colour.
void Source(KXBitmapColor* src, COLORREF mask, COLORREF block) {
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  src->CreateCompatibleBitmap(&screen, 8, 8, mask);
  ::ReleaseDC(nullptr, screen.m_hDC);
  Paint(src, mask);
  // Right and bottom are exclusive, so this covers pixels 2 to 4 on both axes.
  RECT r{2, 2, 5, 5};
  Paint(src, block, &r);
}

TEST_F(BitmapTest, EmbossedCopyDarkPixelsShadowAndMask) {
  // The grey cases fix the limit: luminance 127 still counts as dark, 128 no longer does. Dark
  // pixels turn mid-grey, while the others show the light grey background.
  struct Case {
    DWORD style;
    COLORREF block;
    bool dark;
    POINT shadow;  // a pixel of the highlight, or -1
  } cases[] = {
      {0x16, RGB(0, 0, 128), true, {5, 5}},     // shadow down and right
      {0x2A, RGB(0, 0, 128), true, {1, 1}},     // up and left
      {0x02, RGB(0, 0, 128), true, {-1, -1}},   // no shadow
      {0x02, RGB(128, 128, 128), true, {-1, -1}},  // luminance 127 is dark
      {0x02, RGB(129, 129, 129), false, {-1, -1}},
      {0x02, RGB(130, 130, 130), false, {-1, -1}},  // luminance 129
  };
  for (auto& c : cases) {
    KXBitmapColor src, dst;
    Source(&src, 0x02C0C0C0, c.block);
    KXDC screen;
    screen.m_hDC = ::GetDC(nullptr);
    dst.CreateCompatibleBitmap(&screen, 8, 8, 0x02C0C0C0);
    ::ReleaseDC(nullptr, screen.m_hDC);
    dst.CopyFrom(&src, c.style, nullptr, nullptr);
    EXPECT_EQ(Pixel(&dst, 3, 3), c.dark ? RGB(128, 128, 128) : RGB(192, 192, 192)) << std::hex << c.style;
    // A corner away from block and shadow must keep the background.
    EXPECT_EQ(Pixel(&dst, 0, 7), RGB(192, 192, 192));
    int white = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) white += Pixel(&dst, x, y) == RGB(255, 255, 255);
    if (c.shadow.x < 0) {
      EXPECT_EQ(white, 0) << std::hex << c.style;
    } else {
      EXPECT_EQ(Pixel(&dst, c.shadow.x, c.shadow.y), RGB(255, 255, 255)) << std::hex << c.style;
      // The shifted 3x3 block overlaps the original in 2x2 pixels, so 9 - 4 = 5 white ones stay
      // visible.
      EXPECT_EQ(white, 5);  // the L-shaped outline of a 3x3 block shifted by one
    }
  }
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(BitmapTest, PlainMaskColourPixelsAreClassifiedByLuminanceInTheEmbossedCopy) {
  // A plain (not palette-relative) magenta is not skipped: luminance 104 is dark.
  KXBitmapColor src, dst;
  Source(&src, 0x00FF00FF, RGB(192, 192, 192));
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  dst.CreateCompatibleBitmap(&screen, 8, 8, 0x00FF00FF);
  ::ReleaseDC(nullptr, screen.m_hDC);
  dst.CopyFrom(&src, 0x02, nullptr, nullptr);
  EXPECT_EQ(Pixel(&dst, 0, 0), RGB(128, 128, 128));  // magenta: dark
  // dst was never painted here, so the mask color expected at this pixel comes from the calls
  // under test.
  EXPECT_EQ(Pixel(&dst, 3, 3), RGB(255, 0, 255));    // light grey 191: not dark
}

TEST_F(BitmapTest, StretchStylesOnlyStretch) {
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  KXBitmapColor src, dst;
  src.CreateCompatibleBitmap(&screen, 8, 8, 0x02FF00FF);
  dst.CreateCompatibleBitmap(&screen, 8, 8, 0x02FF00FF);
  ::ReleaseDC(nullptr, screen.m_hDC);
  Paint(&src, RGB(255, 0, 0));
  Paint(&dst, RGB(0, 0, 255));
  RECT d{0, 0, 4, 4};
  // The whole 8x8 source is squeezed into the 4x4 corner; the blue outside it shows whether
  // anything else was written.
  dst.CopyFrom(&src, 0x41, &d, nullptr);
  EXPECT_EQ(Pixel(&dst, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(&dst, 6, 6), RGB(0, 0, 255));  // no plain copy came first
  // Null rectangles mean the full bitmaps, so the corner that stayed blue turns red as well.
  dst.CopyFrom(&src, 1, nullptr, nullptr);
  EXPECT_EQ(Pixel(&dst, 6, 6), RGB(255, 0, 0));
  // Checked before the next step, which provokes an assertion on purpose.
  EXPECT_TRUE(Asserts().empty());
  // The embossed look is not a plain bitmap's style.
  KXBitmapEx ex;
  ex.CreateBitmap(8, 8, 1, 32, nullptr);
  ex.CopyFrom(&src, 0x02, nullptr, nullptr);
  EXPECT_FALSE(Asserts().empty());
}

TEST_F(BitmapTest, FillColorAndLoadedStrips) {
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  KXBitmapColor c;
  c.CreateCompatibleBitmap(&screen, 3, 3, 0x02FF00FF);
  ::ReleaseDC(nullptr, screen.m_hDC);
  // Three different values would reveal swapped color channels.
  c.FillColor(10, 200, 30);
  EXPECT_EQ(Pixel(&c, 2, 2), RGB(10, 200, 30));
  // The strips come from a resource module; without it the test stops here instead of failing on
  // each load.
  ASSERT_TRUE(BitmapModule());
  KXBitmapColor strip;
  ASSERT_TRUE(strip.LoadBitmap(1001, 0x02C0C0C0));
  EXPECT_EQ(strip.GetWidth(), 240);
  EXPECT_EQ(strip.GetHeight(), 15);
  KXBitmap icons;
  ASSERT_TRUE(icons.LoadBitmap(1000));
  EXPECT_EQ(icons.GetWidth(), 1000);
  EXPECT_EQ(icons.GetHeight(), 40);
}

}  // namespace
