// Device contexts, drawing, text, bitmaps, DIBs and blits on known pixels.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/uiqt.h>

#include <QImage>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A memory DC with a bitmap of its own, 32-bit or one bit per pixel. Unlike a white page it starts
// with whatever a new bitmap holds; tests that need a ground fill it themselves.
struct MemDC {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  MemDC(int w, int h, bool mono = false) {
    dc = CreateCompatibleDC(nullptr);
    bm = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
  }
  ~MemDC() {
    // The bitmap has to leave the DC before it can be deleted, which ClippingAndSelectionRules
    // checks on its own.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  COLORREF px(int x, int y) { return GetPixel(dc, x, y); }
};

TEST(Gdi, Rop3CodesOnKnownPixels) {
  // Destination 0x00F0F0 (in RGB bytes), source 0x0F0F0F, pattern black or white.
  struct Case {
    DWORD rop;
    COLORREF want;
  } cases[] = {
      {SRCCOPY, RGB(0x0F, 0x0F, 0x0F)},   {SRCAND, RGB(0x00, 0x00, 0x00)},   {SRCPAINT, RGB(0x0F, 0xFF, 0xFF)},
      {SRCINVERT, RGB(0x0F, 0xFF, 0xFF)}, {NOTSRCCOPY, RGB(0xF0, 0xF0, 0xF0)}, {DSTINVERT, RGB(0xFF, 0x0F, 0x0F)},
      {MERGEPAINT, RGB(0xF0, 0xF0, 0xF0)}, {SRCERASE, RGB(0x0F, 0x0F, 0x0F)}, {BLACKNESS, RGB(0, 0, 0)},
      {WHITENESS, RGB(255, 255, 255)},    {PATCOPY, RGB(255, 255, 255)},     {PATINVERT, RGB(0xFF, 0x0F, 0x0F)},
  };
  for (auto& c : cases) {
    // A fresh pair for each code, since the blit overwrites the destination that the next one
    // needs.
    MemDC dst(4, 4), src(4, 4);
    RECT all{0, 0, 4, 4};
    HBRUSH d = CreateSolidBrush(RGB(0x00, 0xF0, 0xF0)), s = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F));
    FillRect(dst.dc, &all, d);
    FillRect(src.dc, &all, s);
    // The brush selected in the destination is the pattern of the blit. As only a stock brush is
    // selected, d and s stay free to be deleted below.
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.px(2, 2), c.want) << std::hex << c.rop;
    DeleteObject(d);
    DeleteObject(s);
  }
}

TEST(Gdi, MonochromeConversionsUseBackgroundAndTextColours) {
  MemDC colour(4, 1), mono(4, 1, true);
  SetPixel(colour.dc, 0, 0, RGB(255, 0, 255));
  // Neither black nor the background colour: it must still turn black, because the conversion asks
  // only whether a pixel equals the background, not how dark it is.
  SetPixel(colour.dc, 1, 0, RGB(10, 20, 30));
  // Colour to mono: pixels of the source's background colour become white.
  SetBkColor(colour.dc, RGB(255, 0, 255));
  BitBlt(mono.dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mono.px(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(mono.px(1, 0), RGB(0, 0, 0));
  // Mono to colour: white takes the destination's background, black its text colour.
  SetBkColor(colour.dc, RGB(1, 2, 3));
  SetTextColor(colour.dc, RGB(200, 100, 50));
  // The blit goes back into the bitmap the colours came from, so the values checked prove that
  // both pixels were overwritten with the new pair of colours.
  BitBlt(colour.dc, 0, 0, 4, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(colour.px(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(colour.px(1, 0), RGB(200, 100, 50));
}

TEST(Gdi, MonoBitLayoutIsTopRowFirstMsbLeftOneIsWhite) {
  // 10 pixels wide: two bytes per row (rows are WORD aligned).
  const BYTE bits[] = {0x80, 0x40, 0x01, 0x00};
  HBITMAP bm = CreateBitmap(10, 2, 1, 1, bits);
  BITMAP info;
  ASSERT_EQ(GetObjectA(bm, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidthBytes, 2);
  EXPECT_EQ(info.bmBitsPixel, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 9, 0), RGB(255, 255, 255));  // 0x40 of the second byte
  EXPECT_EQ(GetPixel(dc, 7, 1), RGB(255, 255, 255));
  SelectObject(dc, old);
  BYTE back[4] = {};
  EXPECT_EQ(GetBitmapBits(bm, sizeof back, back), 4);
  // All four bytes can be compared, because the six spare bits at the end of each row were zero
  // going in.
  EXPECT_EQ(0, memcmp(back, bits, 4));
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(Gdi, DibRoundTrips) {
  // One bitmap serves both passes, so the second also shows that rows are stored from the other
  // end over what the first one left.
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  for (int topDown : {0, 1}) {
    // A header followed by room for 16 palette entries, laid out as a BITMAPINFO with a longer
    // colour table. The 24-bit calls need no table; the 4-bit calls below do.
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD pal[16];
    } bi{};
    bi.h.biSize = sizeof bi.h;
    bi.h.biWidth = 3;
    // A negative height means that the rows in the buffer run from the top down.
    bi.h.biHeight = topDown ? -2 : 2;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 24;
    // 24-bit rows are padded to 4 bytes: 9 bytes + 3.
    BYTE rows[24] = {};
    for (int i = 0; i < 9; ++i) rows[i] = BYTE(10 + i);
    for (int i = 0; i < 9; ++i) rows[12 + i] = BYTE(100 + i);
    ASSERT_EQ(SetDIBits(nullptr, bm, 0, 2, rows, (BITMAPINFO*)&bi, DIB_RGB_COLORS), 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // The first stored row is the bottom row unless the height is negative.
    COLORREF first = RGB(12, 11, 10);
    EXPECT_EQ(GetPixel(dc, 0, topDown ? 0 : 1), first);
    SelectObject(dc, old);
    DeleteDC(dc);
    BYTE out[24] = {};
    ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, out, (BITMAPINFO*)&bi, DIB_RGB_COLORS), 2);
    // Nine bytes of each row are pixels; the three bytes of padding are left out of the
    // comparison.
    EXPECT_EQ(0, memcmp(out, rows, 9));
    EXPECT_EQ(0, memcmp(out + 12, rows + 12, 9));
    // 4-bit with a palette: indexes of the standard colours.
    bi.h.biBitCount = 4;
    BYTE four[8] = {};
    // This first read is made for its palette: it fills bi.pal, and the write below looks its
    // indexes up there. Without it all 16 entries would still be zero and every index would mean
    // black.
    ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, four, (BITMAPINFO*)&bi, DIB_RGB_COLORS), 2);
    // Two pixels to a byte with the left one in the high half, so 0x9F 0x70 is 9, 15, 7. Three
    // pixels take two bytes, padded to four for each row.
    BYTE back[8] = {0x9F, 0x70, 0, 0, 0x07, 0xC0, 0, 0};  // red, white, grey / black, grey, blue
    ASSERT_EQ(SetDIBits(nullptr, bm, 0, 2, back, (BITMAPINFO*)&bi, DIB_RGB_COLORS), 2);
    ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, four, (BITMAPINFO*)&bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(0, memcmp(four, back, 2));
    EXPECT_EQ(0, memcmp(four + 4, back + 4, 2));
    EXPECT_EQ(bi.pal[9].rgbRed, 255);
  }
  // Describing the bitmap with a null buffer and a zero bit count.
  BITMAPINFO q{};
  // Only the size is set. A bit count of 0 turns the call into a question about the bitmap, and
  // the header comes back filled in.
  q.bmiHeader.biSize = sizeof q.bmiHeader;
  EXPECT_EQ(GetDIBits(nullptr, bm, 0, 0, nullptr, &q, DIB_RGB_COLORS), 1);
  EXPECT_EQ(q.bmiHeader.biWidth, 3);
  EXPECT_EQ(q.bmiHeader.biBitCount, 32);
  DeleteObject(bm);
}

TEST(Gdi, PaletteIndexColourTableIsWordsInOrder) {
  HBITMAP bm = CreateBitmap(2, 1, 1, 32, nullptr);
  struct {
    BITMAPINFOHEADER h;
    unsigned char table[256 * 4];
  } bi{};
  // The filler shows where writing stopped. 256 indexes of two bytes take 512 bytes, so byte 512
  // must still hold it, although a table of RGBQUADs would have used all 1024.
  std::memset(bi.table, 0xEE, sizeof bi.table);
  bi.h.biSize = sizeof bi.h;
  bi.h.biWidth = 2;
  bi.h.biHeight = 1;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 8;
  BYTE row[4] = {};
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 1, row, reinterpret_cast<BITMAPINFO*>(&bi), DIB_PAL_COLORS), 1);
  // 256 little-endian WORD indexes where the RGBQUADs would be, and nothing after them.
  for (int i : {0, 1, 2, 255})
    EXPECT_EQ(bi.table[2 * i] | (bi.table[2 * i + 1] << 8), i) << i;
  EXPECT_EQ(bi.table[512], 0xEE);
  DeleteObject(bm);
}

TEST(Gdi, LinesExcludeEndPointAndXorRubberBandsUndo) {
  MemDC m(10, 10);
  RECT all{0, 0, 10, 10};
  FillRect(m.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  MoveToEx(m.dc, 1, 1, nullptr);
  // Draws x = 1 to 4 and leaves the current position on the undrawn end, from where a following
  // line would start.
  LineTo(m.dc, 5, 1);
  EXPECT_EQ(m.px(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(m.px(4, 1), RGB(0, 0, 0));
  EXPECT_EQ(m.px(5, 1), RGB(255, 255, 255));
  POINT pos;
  GetCurrentPositionEx(m.dc, &pos);
  EXPECT_EQ(pos.x, 5);
  // R2_NOTXORPEN with a black pen inverts; drawing twice restores.
  SetROP2(m.dc, R2_NOTXORPEN);
  // Three points with a corner at (8, 5), so the checks cover a pixel on each of the two segments.
  POINT pts[] = {{0, 5}, {8, 5}, {8, 8}};
  Polyline(m.dc, pts, 3);
  EXPECT_EQ(m.px(3, 5), RGB(0, 0, 0));
  EXPECT_EQ(m.px(8, 6), RGB(0, 0, 0));
  Polyline(m.dc, pts, 3);
  EXPECT_EQ(m.px(3, 5), RGB(255, 255, 255));
  EXPECT_EQ(m.px(8, 6), RGB(255, 255, 255));
  // Goes back to plain drawing first; with the inverting mix the outline and the fill below would
  // depend on the pixels beneath.
  SetROP2(m.dc, R2_COPYPEN);
  // Rectangle covers left..right-1 with the pen outline and the brush inside.
  SelectObject(m.dc, GetStockObject(GRAY_BRUSH));
  // Covers 2 to 5 both ways: (5, 5) is the last outline pixel and (6, 6) lies outside.
  Rectangle(m.dc, 2, 2, 6, 6);
  EXPECT_EQ(m.px(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(m.px(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(m.px(3, 3), RGB(128, 128, 128));
  EXPECT_EQ(m.px(6, 6), RGB(255, 255, 255));
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
}

TEST(Gdi, PatternBrushTilesFromTheOriginWithDcColours) {
  // Each row takes two bytes, so every pattern byte is followed by a zero. 0xAA starts with a set
  // bit and 0x55 with a clear one, which makes a checkerboard.
  const BYTE rows[] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH br = CreatePatternBrush(pat);
  MemDC m(16, 2);
  // The brush holds no colours of its own; the DC's text and background colours at the time of the
  // fill decide what its bits look like.
  SetTextColor(m.dc, RGB(255, 0, 0));
  SetBkColor(m.dc, RGB(0, 0, 255));
  RECT r{0, 0, 16, 2};
  FillRect(m.dc, &r, br);
  EXPECT_EQ(m.px(0, 0), RGB(0, 0, 255));  // bit 1: background colour
  EXPECT_EQ(m.px(1, 0), RGB(255, 0, 0));  // bit 0: text colour
  EXPECT_EQ(m.px(8, 0), RGB(0, 0, 255));  // tiled
  EXPECT_EQ(m.px(0, 1), RGB(255, 0, 0));
  DeleteObject(br);
  DeleteObject(pat);
}

TEST(Gdi, StretchModesCombineShrunkPixels) {
  // Two source pixels, black and white, fall into one. BLACKONWHITE ands them, so black wins;
  // WHITEONBLACK ors them, so white wins; COLORONCOLOR drops one and keeps the first, black.
  struct Case {
    int mode;
    COLORREF want;
  } cases[] = {{BLACKONWHITE, RGB(0, 0, 0)}, {WHITEONBLACK, RGB(255, 255, 255)}, {COLORONCOLOR, RGB(0, 0, 0)}};
  for (auto& c : cases) {
    MemDC src(2, 1), dst(1, 1);
    SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
    SetPixel(src.dc, 1, 0, RGB(255, 255, 255));
    SetStretchBltMode(dst.dc, c.mode);
    StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.px(0, 0), c.want) << c.mode;
  }
  // Enlarging replicates; a negative width mirrors.
  MemDC src(2, 1), dst(4, 1);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc, 1, 0, RGB(0, 255, 0));
  // Each source pixel covers two: red at 0 and 1, green at 2 and 3. The checks sit on either side
  // of the change.
  StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.px(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.px(2, 0), RGB(0, 255, 0));
  // Starting at 3 with width -4, the drawing runs back to 0, where the source's last pixel, green,
  // now ends up.
  StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.px(0, 0), RGB(0, 255, 0));
}

TEST(Gdi, AnisotropicMappingAndConversions) {
  MemDC m(100, 100);
  SetMapMode(m.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(m.dc, 10, 10, nullptr);
  SetWindowExtEx(m.dc, 100, 100, nullptr);
  SetViewportOrgEx(m.dc, 5, 5, nullptr);
  // Device = (logical - window origin) * viewport extent / window extent + viewport origin. For x
  // = 110 that is 100 * 50 / 100 + 5 = 55. The negative extent turns y round: for 60 it is 50 *
  // -50 / 100 + 5 = -20.
  SetViewportExtEx(m.dc, 50, -50, nullptr);
  POINT p[] = {{10, 10}, {110, 60}};
  LPtoDP(m.dc, p, 2);
  EXPECT_EQ(p[0].x, 5);
  EXPECT_EQ(p[0].y, 5);
  EXPECT_EQ(p[1].x, 55);
  EXPECT_EQ(p[1].y, -20);
  // Converts the results in place, so the way back starts from the device values just checked.
  DPtoLP(m.dc, p, 2);
  EXPECT_EQ(p[1].x, 110);
  EXPECT_EQ(p[1].y, 60);
}

TEST(Gdi, TextMetricsMatchWhatIsDrawn) {
  struct Case {
    const char* face;
    int height;
    int weight;
  } cases[] = {{"Arial", -11, 400}, {"MS Sans Serif", -13, 700}, {"Helv", -10, 700}, {"Courier New", 16, 400}};
  for (auto& c : cases) {
    MemDC m(300, 60);
    RECT all{0, 0, 300, 60};
    FillRect(m.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    HFONT f = CreateFontA(c.height, 0, 0, 0, c.weight, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, 0, c.face);
    HGDIOBJ old = SelectObject(m.dc, f);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // A negative height asks for the size of the characters without the internal leading and has
    // to be met exactly. A positive one asks for the whole cell, where one pixel of rounding is
    // allowed.
    if (c.height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << c.face;
    } else {
      EXPECT_NEAR(tm.tmHeight, c.height, 1) << c.face;
    }
    EXPECT_EQ(tm.tmWeight, c.weight);
    SIZE sz;
    const char* text = "Wait for Call";
    GetTextExtentPoint32A(m.dc, text, int(strlen(text)), &sz);
    EXPECT_EQ(sz.cy, tm.tmHeight);
    SetBkMode(m.dc, TRANSPARENT);
    TextOutA(m.dc, 10, 10, text, int(strlen(text)));
    // Ink stays inside the extent box and reaches near both ends.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 300; ++x)
        if (m.px(x, y) != RGB(255, 255, 255)) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    EXPECT_GE(minX, 10);
    EXPECT_LE(maxX, 10 + sz.cx);
    // The last letter may leave some room on its right, but less than an average character.
    // Without this lower bound, text drawn much narrower than it was measured would pass.
    EXPECT_GE(maxX, 10 + sz.cx - tm.tmAveCharWidth);
    EXPECT_GE(minY, 10);
    EXPECT_LT(maxY, 10 + sz.cy);
    // Takes the font out of the DC before it is deleted, since the DC lives until the end of the
    // loop body.
    SelectObject(m.dc, old);
    DeleteObject(f);
  }
}

TEST(Gdi, DrawTextBreaksWordsExpandsTabsAndMeasures) {
  MemDC m(200, 100);
  HFONT f = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(m.dc, f);
  TEXTMETRICA tm;
  GetTextMetricsA(m.dc, &tm);
  SIZE one;
  // The width of the longer word is the measure for the cases below: at two pixels more, either
  // word fits on a line but not both.
  GetTextExtentPoint32A(m.dc, "Transfer", 8, &one);
  // The first case breaks between its words; the last has room for both. DT_SINGLELINE stays on
  // one line even at width 10. In the third text both the bare newline and the CR LF pair count as
  // one break, which makes three lines.
  struct Case {
    const char* text;
    UINT fmt;
    int width;
    int lines;
  } cases[] = {
      {"Call Transfer", DT_WORDBREAK, one.cx + 2, 2},
      {"Call Transfer", DT_SINGLELINE, 10, 1},
      {"one\ntwo\r\nthree", 0, 200, 3},
      {"Call Transfer", DT_WORDBREAK, 200, 1},
  };
  for (auto& c : cases) {
    // The bottom starts at 0, and DT_CALCRECT moves it without drawing, so afterwards it equals
    // the height returned.
    RECT r{0, 0, c.width, 0};
    int h = DrawTextA(m.dc, c.text, -1, &r, c.fmt | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(h, c.lines * tm.tmHeight) << c.text;
    EXPECT_EQ(r.bottom, h);
  }
  SIZE a, b;
  RECT r{0, 0, 200, 0};
  DrawTextA(m.dc, "a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE | DT_NOPREFIX);
  GetTextExtentPoint32A(m.dc, "a", 1, &a);
  GetTextExtentPoint32A(m.dc, "b", 1, &b);
  // Default tab stops are eight average characters apart, so whatever follows the tab begins no
  // further left than that.
  EXPECT_GE(r.right, 8 * tm.tmAveCharWidth);
  // A broken text keeps its runs of blanks and its tabs (a note's columns):
  // the wider the gap typed, the wider the line.
  {
    const UINT wrap = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    RECT single{0, 0, 400, 0}, triple{0, 0, 400, 0}, tabbed{0, 0, 400, 0};
    DrawTextA(m.dc, "a b", -1, &single, wrap);
    DrawTextA(m.dc, "a   b", -1, &triple, wrap);
    DrawTextA(m.dc, "a\tb", -1, &tabbed, wrap);
    SIZE blank;
    GetTextExtentPoint32A(m.dc, " ", 1, &blank);
    EXPECT_EQ(triple.right - single.right, 2 * blank.cx) << "three blanks are three";
    EXPECT_GE(tabbed.right, 8 * tm.tmAveCharWidth) << "the tab reaches its stop";
    // Where the line breaks the blanks go.
    RECT narrow{0, 0, int(one.cx) + 2, 0};
    // Both words fit only on lines of their own. The three blanks at the break must not widen the
    // first line, so the measured right edge is exactly the width of the word.
    const int h = DrawTextA(m.dc, "Transfer   Transfer", -1, &narrow, wrap);
    EXPECT_EQ(h, 2 * tm.tmHeight);
    EXPECT_EQ(narrow.right, one.cx);
  }
  // Without DT_NOPREFIX the ampersand is dropped.
  RECT p{0, 0, 200, 0}, q{0, 0, 200, 0};
  DrawTextA(m.dc, "&File", -1, &p, DT_CALCRECT | DT_SINGLELINE);
  DrawTextA(m.dc, "File", -1, &q, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(p.right, q.right);
  // Puts another font into the DC so that the test's own can be deleted while the DC is still
  // there.
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Gdi, TabbedTextMovesToTheTabStops) {
  MemDC m(300, 40);
  HFONT f = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(m.dc, f);
  TEXTMETRICA tm;
  GetTextMetricsA(m.dc, &tm);
  // Width of a piece of text in the selected font, so the expectations hold whatever font the
  // system supplies for the name.
  auto w = [&](const char* s) {
    SIZE z;
    GetTextExtentPoint32A(m.dc, s, int(strlen(s)), &z);
    return int(z.cx);
  };
  struct Case {
    const char* name;
    const char* text;
    int x, origin;
    std::vector<INT> stops;
    int width;  // what the call reports drawn, from x
  };
  // The width counts from x, the stops from the origin. One distance of 30 repeats, so c stands at
  // 60. From x = 10 a stop at 40 is 30 away. Behind the last position a tab is worth one blank.
  // With the origin at 20 and text starting at 0, the origin itself is the first stop reached.
  const Case cases[] = {
      {"default stops", "a\tb", 0, 0, {}, 8 * tm.tmAveCharWidth + w("b")},
      {"one distance", "a\tb\tc", 0, 0, {30}, 60 + w("c")},
      {"positions", "a\tb\tc", 0, 0, {40, 90}, 90 + w("c")},
      {"from the origin", "a\tb", 10, 0, {40, 90}, 30 + w("b")},
      {"past the last position", "a\tb\tc\td", 0, 0, {20, 40}, 40 + w("c") + w(" ") + w("d")},
      {"text left of the origin", "a\tb", 0, 20, {30}, 20 + w("b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG r = TabbedTextOutA(m.dc, c.x, 5, c.text, int(strlen(c.text)), int(c.stops.size()),
                            c.stops.empty() ? nullptr : c.stops.data(), c.origin);
    // One value carries both results, the width in the low word and the height in the high word.
    EXPECT_EQ(LOWORD(r), c.width);
    EXPECT_EQ(HIWORD(r), tm.tmHeight);
  }
  SelectObject(m.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Gdi, ClippingAndSelectionRules) {
  MemDC m(10, 10);
  RECT all{0, 0, 10, 10};
  // Allows pixels 2 and 3 in each direction; right and bottom are excluded as in a rectangle. The
  // pixel at (5, 5) keeps the black of a new bitmap.
  IntersectClipRect(m.dc, 2, 2, 4, 4);
  FillRect(m.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(m.px(3, 3), RGB(255, 255, 255));
  EXPECT_EQ(m.px(5, 5), RGB(0, 0, 0));
  // A null region removes the clip; the line drawn later along row 9 would not show otherwise.
  SelectClipRgn(m.dc, nullptr);
  // A bitmap selected in one DC cannot go into another or be deleted.
  HDC other = CreateCompatibleDC(nullptr);
  // Refusing returns null and leaves the other DC with the bitmap it had.
  EXPECT_EQ(SelectObject(other, m.bm), nullptr);
  EXPECT_FALSE(DeleteObject(m.bm));
  // A pen deleted while selected stays usable until deselected.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(m.dc, pen);
  // Reports success although the DC still holds the pen. The real end comes when another pen is
  // selected, and only then does the handle stop having a type.
  EXPECT_TRUE(DeleteObject(pen));
  MoveToEx(m.dc, 0, 9, nullptr);
  LineTo(m.dc, 3, 9);
  EXPECT_EQ(m.px(1, 9), RGB(255, 0, 0));
  SelectObject(m.dc, oldPen);
  EXPECT_EQ(GetObjectType(pen), 0u);
  DeleteDC(other);
  // Deleting a stock object succeeds and does nothing, so code that deletes whatever brush or pen
  // it was given does no harm.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  EXPECT_TRUE(GetObjectType(GetStockObject(BLACK_PEN)) == OBJ_PEN);
}

TEST(Gdi, WindowDcDrawsIntoTheClientImageAtAnyTime) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GdiTestPlain";
  // The class flag gives the window one DC for life. Release and GetDC return the same one with
  // its colours kept, while a shared DC would start again from the defaults.
  wc.style = CS_OWNDC;
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "GdiTestPlain", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  HDC a = GetDC(h);
  SetTextColor(a, RGB(1, 2, 3));
  ReleaseDC(h, a);
  HDC b = GetDC(h);
  EXPECT_EQ(a, b);  // own-DC class: the same DC, attributes kept
  EXPECT_EQ(GetTextColor(b), RGB(1, 2, 3));
  SetPixel(b, 4, 4, RGB(9, 8, 7));
  ReleaseDC(h, b);
  // The window was never shown, yet the pixel is in its image. The mask drops the alpha byte, and
  // a QImage pixel has red on top where a COLORREF has it lowest, so RGB(9, 8, 7) reads as
  // 0x090807.
  EXPECT_EQ(winui::ClientImage(h)->pixel(4, 4) & 0xFFFFFF, 0x090807u);
  DestroyWindow(h);
}

// The class background erases the whole client, in whatever logical
// coordinates the window's own DC was left (a scrolled view keeps its
// origin there).
TEST(Gdi, TheBackgroundEraseCoversTheClientUnderAMovedOrigin) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GdiTestErase";
  wc.style = CS_OWNDC;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "GdiTestErase", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(h);
  RECT all{0, 0, 40, 40};
  // Black first, so that any part the erase misses stands out against the class's white brush.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Logical row 25 is now at the top. An erase of logical rows 0 to 39 would reach only device row
  // 14 and leave the points at 20 and 37 black.
  SetWindowOrgEx(dc, 0, 25, nullptr);  // scrolled down by 25
  ReleaseDC(h, dc);
  // TRUE asks for the background to be erased, and UpdateWindow has the paint done at once,
  // without waiting for the message loop.
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  for (POINT p : {POINT{2, 2}, POINT{20, 20}, POINT{37, 37}})
    EXPECT_EQ(winui::ClientImage(h)->pixel(p.x, p.y) & 0xFFFFFF, 0xFFFFFFu) << p.x << "," << p.y;
  DestroyWindow(h);
}

}  // namespace

namespace {

// A DC, a window and a pen used just before they went are refused after:
// the layer's lookups must not hand out what was deleted.
TEST(Gdi, HandlesUsedJustBeforeTheyWentAreRefused) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, 3, 1);
  // Reading and drawing just before the deletes means that the DC and the pen are the ones looked
  // up last, the case in which a remembered lookup could outlive its object.
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(1, 2, 3));
  SelectObject(dc, oldPen);
  EXPECT_TRUE(DeleteObject(pen));
  LOGPEN lp{};
  EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), 0);
  EXPECT_EQ(SelectObject(dc, pen), nullptr);
  SelectObject(dc, oldBm);
  EXPECT_TRUE(DeleteDC(dc));
  // The pixel was readable a moment ago; for a DC that is gone the answer is CLR_INVALID, not the
  // old colour.
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(dc));
  DeleteObject(bm);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GdiTestGone";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "GdiTestGone", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(h));
  RECT r;
  // Uses the window handle once more right before it goes, as the drawing above did for the DC.
  EXPECT_TRUE(GetClientRect(h, &r));
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(GetClientRect(h, &r));
  EXPECT_EQ(winui::ClientImage(h), nullptr);
}

TEST(Gdi, WidePensAndFilledShapes) {
  MemDC m(40, 40);
  RECT all{0, 0, 40, 40};
  FillRect(m.dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(m.dc, pen);
  MoveToEx(m.dc, 5, 20, nullptr);
  // A three pixel pen is centred on the line, so it covers rows 19 to 21.
  LineTo(m.dc, 35, 20);
  EXPECT_EQ(m.px(20, 19), RGB(255, 0, 0));
  EXPECT_EQ(m.px(20, 21), RGB(255, 0, 0));
  EXPECT_EQ(m.px(20, 24), RGB(255, 255, 255));
  // The same wide line drawn twice with XOR leaves no trace.
  SetROP2(m.dc, R2_XORPEN);
  MoveToEx(m.dc, 5, 5, nullptr);
  LineTo(m.dc, 30, 12);
  // At x = 17 the line is at 5 + 12 * 7 / 25, about 8.4, so (17, 8) lies inside the wide stroke.
  // The slanted line also checks that no pixel is mixed twice within one drawing.
  EXPECT_NE(m.px(17, 8), RGB(255, 255, 255));
  MoveToEx(m.dc, 5, 5, nullptr);
  LineTo(m.dc, 30, 12);
  EXPECT_EQ(m.px(17, 8), RGB(255, 255, 255));
  SetROP2(m.dc, R2_COPYPEN);
  // Without a pen the ellipse has no outline. This also takes the wide pen out of the DC, so it
  // can be deleted at the end.
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(m.dc, 10, 26, 30, 38);
  EXPECT_EQ(m.px(20, 32), RGB(0, 0, 0));
  // The corner of the bounding box lies outside the curve and must stay white.
  EXPECT_EQ(m.px(10, 26), RGB(255, 255, 255));
  SelectObject(m.dc, old);
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
}

}  // namespace

namespace {

// A timer procedure is a plain callback without a pointer of its own, so it counts in a global
// that the test sets back to zero.
int g_timerCalls = 0;
void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timerCalls; }

TEST(Gdi, LockedWindowsTakeOnlyLockUpdateDrawing) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GdiTestLock";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "GdiTestLock", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  // One window can be locked at a time. Ordinary DCs lose their drawing while it lasts, and only a
  // DC asked for with DCX_LOCKWINDOWUPDATE still reaches the image.
  ASSERT_TRUE(LockWindowUpdate(h));
  HDC plain = GetDC(h), rubber = GetDCEx(h, nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  SetPixel(plain, 1, 1, RGB(255, 0, 0));
  SetPixel(rubber, 2, 2, RGB(0, 255, 0));
  EXPECT_NE(winui::ClientImage(h)->pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(winui::ClientImage(h)->pixel(2, 2) & 0xFFFFFF, 0x00FF00u);
  ReleaseDC(h, plain);
  ReleaseDC(h, rubber);
  LockWindowUpdate(nullptr);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));  // unlocking repaints
  // A timer with a procedure calls it from DispatchMessage.
  g_timerCalls = 0;
  // Without a window the id passed in is ignored and a new one returned; that value is what
  // KillTimer needs.
  UINT_PTR id = SetTimer(nullptr, 0, 10, OnTimer);
  ASSERT_NE(id, 0u);
  // The loop handles one message at a time and tests the count before fetching the next, so it
  // stops at exactly two calls.
  MSG m;
  while (g_timerCalls < 2 && GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_EQ(g_timerCalls, 2);
  DestroyWindow(h);
}

}  // namespace

namespace {

// Fast paths against the general per-pixel paths: the same random drawing
// done both ways must leave the same pixels.
class FastPathTest : public ::testing::TestWithParam<bool> {
 protected:
  // The switch is global and outlives the test, so it is turned on again here whichever way the
  // body left it.
  void TearDown() override { winui::SetFastDrawing(true); }
};

// A bitmap of random pixels (black and white only when mono).
HBITMAP RandomBitmap(std::mt19937& rng, int w, int h, bool mono) {
  HBITMAP bm = CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // A few colours, so that masks and equal pixels occur.
  const COLORREF kColours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 255), RGB(12, 200, 77),
                               RGB(128, 128, 128)};
  // One random number is used for each pixel, so the same seed gives the same picture and leaves
  // the generator at the same place in both passes.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(dc, x, y, kColours[rng() % 5]);
  // Taken out of this DC, since a bitmap can be selected into only one at a time and the caller
  // selects it elsewhere. The caller also has to delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

// Draws a random page of blits, fills, frames, lines, icons and labels into
// dc.
void RandomPage(std::mt19937& rng, HDC dc, HDC src, HDC monoSrc, HIMAGELIST icons) {
  // A number from lo to hi, both included: r(0, 2) gives 0, 1 or 2. All choices must come from
  // this one generator, or the two passes of a seed would no longer draw the same page.
  auto r = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
  // The draws below pick with rng() % 11, the length of this table. The next one goes with % 8, so
  // a change in length has to be made in both places.
  const DWORD kRops[] = {SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS,
                         MERGECOPY, NOTSRCCOPY};
  const int kRop2[] = {R2_COPYPEN, R2_NOTXORPEN, R2_XORPEN, R2_MASKPEN, R2_MERGEPEN, R2_NOT, R2_BLACK, R2_NOP};
  HBRUSH brush = CreateSolidBrush(RGB(r(0, 255), r(0, 255), r(0, 255)));
  // The styles 0 to 2 are solid, dashed and dotted, all one pixel wide; the wide pens follow in a
  // loop of their own.
  HPEN pen = CreatePen(r(0, 2), 1, RGB(r(0, 255), r(0, 255), r(0, 255)));
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  SetTextColor(dc, RGB(r(0, 255), 0, r(0, 255)));
  SetBkColor(dc, RGB(0, r(0, 255), r(0, 255)));
  // Read when a colour source is drawn on a one-bit page: pixels of this colour become white and
  // the rest black.
  SetBkColor(src, RGB(255, 0, 255));
  // A clip of one or several rectangles, or none.
  int clipKind = r(0, 2);
  if (clipKind >= 1) IntersectClipRect(dc, r(-5, 20), r(-5, 20), r(30, 90), r(30, 90));
  if (clipKind == 2) ExcludeClipRect(dc, r(10, 40), r(10, 40), r(40, 70), r(40, 70));
  for (int i = 0; i < 40; ++i) {
    // The page is 80 by 80, so some shapes start before its edge and others run past it; the fast
    // paths have to cut these off just as the general ones do.
    int x = r(-20, 70), y = r(-20, 70), w = r(1, 40), h = r(1, 40);
    switch (r(0, 8)) {
      case 0:
      case 1: {
        HDC from = r(0, 2) == 0 ? monoSrc : src;
        if (r(0, 3) == 0) {
          SetStretchBltMode(dc, r(0, 1) ? COLORONCOLOR : BLACKONWHITE);
          // The sources are 40 by 40, so a part starting at 20 and up to 40 long, or starting at
          // -5, reaches outside them as well.
          StretchBlt(dc, x, y, w, h, from, r(-5, 20), r(-5, 20), r(1, 40), r(1, 40), kRops[rng() % 11]);
        } else {
          BitBlt(dc, x, y, w, h, from, r(-10, 40), r(-10, 40), kRops[rng() % 11]);
        }
        break;
      }
      case 2: {
        RECT rc{x, y, x + w, y + h};
        FillRect(dc, &rc, brush);
        break;
      }
      case 3: {
        RECT rc{x, y, x + w, y + h};
        FrameRect(dc, &rc, brush);
        break;
      }
      case 4:
        // The mix stays set for later shapes until another case changes it, in the same way in
        // both passes.
        SetROP2(dc, kRop2[rng() % 8]);
        Rectangle(dc, x, y, x + w, y + h);
        break;
      case 5: {
        SetROP2(dc, kRop2[rng() % 8]);
        // Two straight sides and then a segment to a random point, usually slanted, so that level,
        // upright and sloping lines meet in one shape.
        POINT pts[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {r(-30, 100), r(-30, 100)}};
        Polyline(dc, pts, 4);
        break;
      }
      case 6: PatBlt(dc, x, y, w, h, kRops[rng() % 11]); break;
      case 7: ImageList_Draw(icons, r(0, 1), dc, x, y, r(0, 1) ? ILD_TRANSPARENT : ILD_NORMAL); break;
      case 8: {
        // Labels, most of them again and again (the fast path keeps their
        // glyphs), plain, clipped or on an opaque background.
        const char* kLabels[] = {"Welcome", "Done", "Announcement", "Transfer 2", "a\tb"};
        const char* t = kLabels[rng() % 5];
        SetBkMode(dc, r(0, 1) ? OPAQUE : TRANSPARENT);
        RECT rc{x, y, x + w, y + h};
        if (r(0, 1))
          TextOutA(dc, x, y, t, int(strlen(t)));
        else
          ExtTextOutA(dc, x, y, r(0, 1) ? ETO_CLIPPED : ETO_CLIPPED | ETO_OPAQUE, &rc, t, UINT(strlen(t)), nullptr);
        break;
      }
    }
  }
  // Wide pens: frames and open polylines, mostly with the copy mix, some
  // crossing themselves or running outside the page.
  for (int i = 0; i < 6; ++i) {
    HPEN wide = CreatePen(PS_SOLID, r(2, 5), RGB(r(0, 255), r(0, 255), r(0, 255)));
    HGDIOBJ before = SelectObject(dc, wide);
    SetROP2(dc, r(0, 3) ? R2_COPYPEN : kRop2[rng() % 8]);
    int x = r(-20, 70), y = r(-20, 70), w = r(1, 50), h = r(1, 50);
    if (r(0, 1)) {
      POINT frame[5] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
      Polyline(dc, frame, 5);
    } else {
      POINT open[4] = {{x, y}, {r(-30, 100), r(-30, 100)}, {r(-30, 100), r(-30, 100)}, {x + w, y}};
      Polyline(dc, open, 4);
    }
    // The pen has to leave the DC before its deletion takes effect, as a new one is made in each
    // round.
    SelectObject(dc, before);
    DeleteObject(wide);
  }
  // The same stretch again after its source changed: a kept copy of the
  // stretched source must not be used.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 5, 5, 30, 25, src, 2, 3, 20, 20, SRCCOPY);
  // The part stretched covers columns 2 to 21 and rows 3 to 22, so (6, 6) is inside it. No colour
  // in RandomBitmap has green 1 and blue 2, so the pixel really changes.
  SetPixel(src, 6, 6, RGB(r(0, 255), 1, 2));
  StretchBlt(dc, 40, 40, 30, 25, src, 2, 3, 20, 20, SRCINVERT);
  // Removes the clip and puts the old brush and pen back, so that the test's own can be deleted.
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

TEST_P(FastPathTest, RandomPagesDrawTheSamePixelsBothWays) {
  bool monoTarget = GetParam();
  for (unsigned seed = 1; seed <= 40; ++seed) {
    QImage result[2];
    // The general path draws first and is the reference; result is indexed by the switch.
    for (int fast : {0, 1}) {
      winui::SetFastDrawing(fast != 0);
      // Made anew from the same seed in each pass, and it drives the bitmaps and the page alike.
      // Sharing one generator between the passes would compare two different drawings.
      std::mt19937 rng(seed);
      HBITMAP target = RandomBitmap(rng, 80, 80, monoTarget);
      HBITMAP srcBm = RandomBitmap(rng, 40, 40, false), monoBm = RandomBitmap(rng, 40, 40, true);
      HBITMAP iconBm = RandomBitmap(rng, 32, 16, false);
      HIMAGELIST icons = ImageList_Create(16, 16, ILC_MASK, 2, 1);
      // Two images of 16 by 16 cut from one strip. The transparent colour is among those
      // RandomBitmap uses, so each icon is likely to have holes.
      ImageList_AddMasked(icons, iconBm, RGB(255, 0, 255));
      HDC dc = CreateCompatibleDC(nullptr), src = CreateCompatibleDC(nullptr), monoSrc = CreateCompatibleDC(nullptr);
      HGDIOBJ o1 = SelectObject(dc, target), o2 = SelectObject(src, srcBm), o3 = SelectObject(monoSrc, monoBm);
      RandomPage(rng, dc, src, monoSrc, icons);
      // A deep copy, because the bitmap that owns the pixels is deleted a few lines below.
      result[fast] = winui::BitmapImage(target)->copy();
      // The order matters here: the bitmaps leave their DCs, then the DCs go, and only then can
      // the bitmaps be deleted.
      SelectObject(dc, o1);
      SelectObject(src, o2);
      SelectObject(monoSrc, o3);
      DeleteDC(dc);
      DeleteDC(src);
      DeleteDC(monoSrc);
      ImageList_Destroy(icons);
      for (HBITMAP b : {target, srcBm, monoBm, iconBm}) DeleteObject(b);
    }
    // Compares whole images, so one differing pixel fails the test; the seed in the message is
    // enough to draw that page again.
    ASSERT_EQ(result[0], result[1]) << "seed " << seed;
  }
}

// Draws the shapes a page repeats (the same wide frame around every icon,
// pattern fills of outputs) at many places, partly off the page and through
// clips of one and of several rectangles, mixed with shapes of the same box
// but another course and with other pen widths, so that a shape drawn from
// what an earlier one left behind must still be its own.
void RepeatedShapes(std::mt19937& rng, HDC dc, HBRUSH patterns[2]) {
  auto r = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
  // Picked from with % 6 below, the length of this table.
  const int kRop2[] = {R2_COPYPEN, R2_NOTXORPEN, R2_XORPEN, R2_MASKPEN, R2_MERGEPEN, R2_NOT};
  int clipKind = r(0, 2);
  if (clipKind >= 1) IntersectClipRect(dc, r(-5, 20), r(-5, 20), r(40, 95), r(40, 95));
  if (clipKind == 2) ExcludeClipRect(dc, r(10, 40), r(10, 40), r(40, 70), r(40, 70));
  for (int i = 0; i < 60; ++i) {
    int x = r(-15, 85), y = r(-15, 85);
    switch (r(0, 3)) {
      case 0:
      case 1: {
        // Two rounds of three use the same magenta, so that equal shapes with an equal pen come up
        // again; the third takes another colour, which must not be answered with a shape kept from
        // before. The widths 2 and 3 vary in the same way.
        HPEN wide = CreatePen(PS_SOLID, r(2, 3), i % 3 ? RGB(255, 0, 255) : RGB(r(0, 255), 0, 77));
        HGDIOBJ before = SelectObject(dc, wide);
        SetROP2(dc, R2_COPYPEN);
        // Fixed, so all wide shapes share one box and differ only in course, pen or place.
        const int w = 18, h = 14;
        switch (r(0, 3)) {
          case 0: {  // the frame, drawn as the page's blocks draw it
            POINT f[5] = {{x + w, y}, {x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
            Polyline(dc, f, 5);
            break;
          }
          case 1: {  // the same box, the other way round
            POINT f[5] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
            Polyline(dc, f, 5);
            break;
          }
          case 2: {  // the same box, open on one side
            POINT f[4] = {{x + w, y}, {x, y}, {x, y + h}, {x + w, y + h}};
            Polyline(dc, f, 4);
            break;
          }
          default: {  // the same box and points, a corner cut
            POINT f[5] = {{x + w, y}, {x, y}, {x, y + h}, {x + w, y + h}, {x + w - 6, y + 5}};
            Polyline(dc, f, 5);
            break;
          }
        }
        SelectObject(dc, before);
        DeleteObject(wide);
        break;
      }
      case 2: {
        RECT rc{x, y, x + r(1, 30), y + r(1, 20)};
        // Moves the pattern by up to 9 pixels either way, more than the 8 by 8 hatch and the 5 by
        // 3 pattern measure, so negative shifts and shifts beyond one tile both occur.
        SetBrushOrgEx(dc, r(-9, 9), r(-9, 9), nullptr);
        FillRect(dc, &rc, patterns[r(0, 1)]);
        break;
      }
      default: {
        SetBrushOrgEx(dc, r(-9, 9), r(-9, 9), nullptr);
        SetROP2(dc, kRop2[rng() % 6]);
        HGDIOBJ before = SelectObject(dc, patterns[r(0, 1)]);
        // At least 3 by 3, so there is always an inside for the pattern brush to fill within the
        // one pixel outline.
        Rectangle(dc, x, y, x + r(3, 30), y + r(3, 20));
        SelectObject(dc, before);
        break;
      }
    }
  }
  // Puts the origin, mix and clip back to their starting values, so nothing random stays behind in
  // the DC.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  SetROP2(dc, R2_COPYPEN);
  SelectClipRgn(dc, nullptr);
}

TEST_P(FastPathTest, RepeatedFramesAndPatternFillsDrawTheSamePixelsBothWays) {
  bool monoTarget = GetParam();
  // A one-bit hatch (drawn in the text and background colours) and a
  // colour pattern of an odd size.
  const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP hatch = CreateBitmap(8, 8, 1, 1, rows);
  // A separate generator with a fixed seed, so the pattern is the same for every page and making
  // it takes no numbers from the pages' own sequences.
  std::mt19937 patternRng(99);
  HBITMAP colour = RandomBitmap(patternRng, 5, 3, false);
  // Made once, before the loops, so the same two brushes are used in turn by both ways of drawing,
  // and anything kept with them has to stay right across the switch.
  HBRUSH patterns[2] = {CreatePatternBrush(hatch), CreatePatternBrush(colour)};
  for (unsigned seed = 1; seed <= 15; ++seed) {
    QImage result[2];
    for (int fast : {0, 1}) {
      winui::SetFastDrawing(fast != 0);
      std::mt19937 rng(seed);
      HBITMAP target = RandomBitmap(rng, 90, 90, monoTarget);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, target);
      // Set hatch bits are drawn in the background grey and clear ones in the magenta, which is
      // also the colour of most wide pens.
      SetTextColor(dc, RGB(255, 0, 255));
      SetBkColor(dc, RGB(212, 208, 200));
      RepeatedShapes(rng, dc, patterns);
      result[fast] = winui::BitmapImage(target)->copy();
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(target);
    }
    ASSERT_EQ(result[0], result[1]) << "seed " << seed;
  }
  // The brushes go before the bitmaps they were made from, after the last page has been drawn.
  for (HBRUSH b : patterns) DeleteObject(b);
  DeleteObject(hatch);
  DeleteObject(colour);
}

// Runs each FastPathTest twice: false draws on a 32-bit page and true on a one-bit page, where
// colours also have to be turned into black and white. The lambda names the runs Colour and Mono
// in the output.
INSTANTIATE_TEST_SUITE_P(Targets, FastPathTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mono" : "Colour"; });

}  // namespace
