// Sizing borders and their loop, the desktop outline overlay, window
// placement and maximising, MulDiv, DrawEdge and the list view's drag image.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/uiqt.h>

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <vector>

namespace {

// Messages noted by FrameProc in the order they arrive. Both windows of a FrameTest use that
// procedure, so entries of parent and child land in one list, and a test clears it before the part
// it measures.
std::vector<UINT> g_seen;

// Notes four kinds of message and then passes every message on, so the sizing and hit testing
// under test are those of DefWindowProcA. WM_CHAR is among the four so that a key which should
// have been swallowed shows up in the list if it is translated after all.
LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ENTERSIZEMOVE || m == WM_EXITSIZEMOVE || m == WM_CHAR || m == WM_USER + 5) g_seen.push_back(m);
  return DefWindowProcA(h, m, wp, lp);
}

const char* kFrameClass = "FrameExtrasTest";

// Called before each test, but a class name can be registered only once per process, so the static
// flag makes later calls return at once. The list view test calls it too, as it may run without
// the fixture.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = FrameProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour can stand in for a brush handle as its index plus one; the one keeps index 0
  // from looking like no brush.
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = kFrameClass;
  RegisterClassA(&wc);
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOnce();
    g_seen.clear();
    top = CreateWindowExA(0, kFrameClass, "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500, 400, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_TRUE(top);
    // The position is relative to the parent's client area, so the child starts as {20, 30, 120,
    // 110} there. The expected rectangles further down are worked out from these numbers.
    child = CreateWindowExA(0, kFrameClass, "", WS_CHILD | WS_VISIBLE | WS_THICKFRAME, 20, 30, 100, 80, top, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(child);
  }
  // Destroying the parent destroys its children as well, so neither the child nor a further window
  // made inside a test needs its own call.
  void TearDown() override { DestroyWindow(top); }
  // A point of the child's window rectangle, in screen coordinates.
  POINT At(int x, int y) {
    // Offsets count from the outer corner, border included. The right and bottom of a RECT lie one
    // past the last pixel, so for the 100 by 80 child (99, 79) is the last point inside and x =
    // 100 is already outside.
    RECT r;
    GetWindowRect(child, &r);
    return POINT{r.left + x, r.top + y};
  }
  // The counterpart in the parent's coordinates: only the top left corner is converted, and the
  // width and height are added back to it, which gives {20, 30, 120, 110} for the untouched child.
  RECT Placed() {
    RECT r;
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(top, &tl);
    return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
  }
  HWND top = nullptr, child = nullptr;
};

TEST_F(FrameTest, SizableFrameAnswersTheEdgeAndCornerItIsOn) {
  int f = GetSystemMetrics(SM_CXFRAME);
  ASSERT_GT(f, 0);
  // Offsets for At. The points (0, 5), (99, 75) and (5, 79) check that a corner reaches some way
  // along its edges, so the grip for diagonal sizing is larger than the spot where two borders
  // cross.
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {0, 40, HTLEFT},         {99, 40, HTRIGHT},        {50, 0, HTTOP},         {50, 79, HTBOTTOM},
      {0, 0, HTTOPLEFT},       {99, 0, HTTOPRIGHT},      {0, 79, HTBOTTOMLEFT},  {99, 79, HTBOTTOMRIGHT},
      {0, 5, HTTOPLEFT},       {99, 75, HTBOTTOMRIGHT},  {5, 79, HTBOTTOMLEFT},  {50, 40, HTCLIENT},
      {100, 40, HTNOWHERE},
  };
  for (const Case& c : cases) {
    POINT p = At(c.x, c.y);
    // WM_NCHITTEST carries screen coordinates in its lParam, which is why the point goes through
    // At instead of being sent as a client offset.
    EXPECT_EQ(SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), c.hit) << c.x << "," << c.y;
  }
  // A plain border is no sizing border.
  HWND plain = CreateWindowExA(0, kFrameClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 200, 30, 100, 80, top, nullptr,
                               nullptr, nullptr);
  RECT r;
  GetWindowRect(plain, &r);
  // Column 0 at height 40 is the spot that answers HTLEFT on the child with the sizing frame;
  // WS_BORDER alone must give HTBORDER, so no drag starts from it.
  EXPECT_EQ(SendMessageA(plain, WM_NCHITTEST, 0, MAKELPARAM(r.left, r.top + 40)), HTBORDER);
}

// The button press runs a modal loop inside SendMessageA that returns only when the drag has
// ended. All input for a drag is therefore posted first and waits in the queue for that loop;
// posted afterwards it would come too late and the call would hang.
TEST_F(FrameTest, DraggingABorderSizesTheWindowAndEscapePutsItBack) {
  // Each drag starts from {20, 30, 120, 110}. With HTBOTTOMRIGHT and (30, 20) the right edge goes
  // to 150 and the bottom to 130. HTLEFT moves only the left edge, 20 - 15 = 5, and ignores the 99
  // down. HTRIGHT by -500 stops at the least width, two frames and one pixel. Escape brings the
  // first rectangle back.
  struct Case {
    LRESULT hit;
    int dx, dy;
    bool escape;
    RECT want;  // in the parent's client coordinates
  } cases[] = {
      {HTBOTTOMRIGHT, 30, 20, false, {20, 30, 150, 130}},
      {HTLEFT, -15, 99, false, {5, 30, 120, 110}},
      {HTTOP, 0, 10, false, {20, 40, 120, 110}},
      {HTRIGHT, -500, 0, false, {20, 30, 20 + 2 * GetSystemMetrics(SM_CXFRAME) + 1, 110}},
      {HTBOTTOM, 0, 50, true, {20, 30, 120, 110}},
  };
  for (const Case& c : cases) {
    // The previous case left the child at another size, so each one puts it back before measuring.
    // The list is cleared only after this.
    SetWindowPos(child, nullptr, 20, 30, 100, 80, SWP_NOZORDER | SWP_NOACTIVATE);
    g_seen.clear();
    // Only the distance from this point matters to the result. The border being dragged is named
    // by the hit code in the message, so the point need not lie in the middle of that edge.
    POINT start = At(c.hit == HTLEFT ? 0 : 99, c.hit == HTTOP ? 0 : 79);
    SetCursorPos(start.x + c.dx / 2, start.y + c.dy / 2);
    // The lParam is 0, so the drag cannot take its position from there; the cursor position set
    // just before is what has to count.
    PostMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, 0);
    // Input other than the drag's goes nowhere; other messages still arrive.
    PostMessageA(child, WM_KEYDOWN, 'A', 0x001E0001);
    PostMessageA(child, WM_USER + 5, 0, 0);
    SetCursorPos(start.x + c.dx, start.y + c.dy);
    PostMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, 0);
    if (c.escape) PostMessageA(child, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(child, WM_LBUTTONUP, 0, 0);
    // Returns after the release or Escape has been taken from the queue, so the checks below see
    // the finished drag.
    SendMessageA(child, WM_NCLBUTTONDOWN, WPARAM(c.hit), MAKELPARAM(start.x, start.y));
    RECT got = Placed();
    EXPECT_EQ(got.left, c.want.left) << c.hit;
    EXPECT_EQ(got.top, c.want.top) << c.hit;
    EXPECT_EQ(got.right, c.want.right) << c.hit;
    EXPECT_EQ(got.bottom, c.want.bottom) << c.hit;
    EXPECT_EQ(GetCapture(), nullptr);
    // The list shows three things at once: the loop is framed by its enter and exit messages, the
    // WM_USER + 5 posted in between was dispatched from inside it, and the key A left no WM_CHAR.
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_USER + 5, WM_EXITSIZEMOVE})) << c.hit;
    // Empties the queue so that input left over from this drag, such as a release posted behind an
    // Escape, cannot end the next one early.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
}

TEST_F(FrameTest, SizingCursorFollowsTheBorder) {
  POINT p = At(0, 40);
  // The low word of the lParam is the hit code, so the cursor shape is chosen from the code sent
  // here and not from where the pointer is.
  SendMessageA(child, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTLEFT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
  SendMessageA(child, WM_SETCURSOR, WPARAM(child), MAKELPARAM(HTBOTTOMRIGHT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZENWSE));
  (void)p;
}

TEST_F(FrameTest, PlacementRoundTrips) {
  WINDOWPLACEMENT wp{};
  ASSERT_TRUE(GetWindowPlacement(child, &wp));
  // The record went in zeroed, so the length seen here was filled in by the call.
  EXPECT_EQ(wp.length, sizeof wp);
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL));
  EXPECT_EQ(wp.rcNormalPosition.left, 20);
  EXPECT_EQ(wp.rcNormalPosition.top, 30);
  EXPECT_EQ(wp.rcNormalPosition.right, 120);
  EXPECT_EQ(wp.rcNormalPosition.bottom, 110);
  // Rectangle and show state are changed in one record to check that a single call applies both,
  // even though the window ends up hidden.
  wp.rcNormalPosition = RECT{40, 50, 240, 150};
  wp.showCmd = SW_HIDE;
  ASSERT_TRUE(SetWindowPlacement(child, &wp));
  EXPECT_FALSE(IsWindowVisible(child));
  WINDOWPLACEMENT back{};
  GetWindowPlacement(child, &back);
  EXPECT_EQ(back.showCmd, UINT(SW_HIDE));
  EXPECT_EQ(back.rcNormalPosition.left, 40);
  EXPECT_EQ(back.rcNormalPosition.bottom, 150);
  // A record of the wrong length or an inverted rectangle changes nothing.
  WINDOWPLACEMENT bad = back;
  bad.length = 3;
  EXPECT_FALSE(SetWindowPlacement(child, &bad));
  bad = back;
  // Right and bottom 0 lie before left and top 10, so the width and height would be negative.
  bad.rcNormalPosition = RECT{10, 10, 0, 0};
  EXPECT_FALSE(SetWindowPlacement(child, &bad));
  EXPECT_FALSE(GetWindowPlacement(nullptr, &back));
}

// A top-level frame that records its size messages and may limit its
// maximised size.
struct SizeLog {
  // The SIZE_ code from the wParam with the client size from the lParam, one pair for each
  // WM_SIZE, oldest first.
  std::vector<std::pair<WPARAM, SIZE>> sizes;
  POINT maxSize{0, 0};  // 0: no limit of its own
};
// The window procedure is a plain function with no link to the fixture, so the log and the limit
// are shared through this global.
SizeLog g_sizeLog;

// Logs the new client size and lets the message continue. WM_GETMINMAXINFO is answered here only
// while a limit is set; maxSize.x alone is the switch, so a limit with x = 0 counts as none.
LRESULT CALLBACK SizeLogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SIZE) g_sizeLog.sizes.push_back({wp, SIZE{LOWORD(lp), HIWORD(lp)}});
  if (m == WM_GETMINMAXINFO && g_sizeLog.maxSize.x) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
    // The lParam points at the sender's record, and the answer is written into it in place. Size
    // and position together place a maximised window limited to 300 by 200 at {10, 20, 310, 220}.
    mmi->ptMaxSize = g_sizeLog.maxSize;
    mmi->ptMaxPosition = POINT{10, 20};
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

class MaximiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = SizeLogProc;
      wc.lpszClassName = "MaximiseTest";
      // Set from the result, so a registration that failed is tried again by the next test.
      registered = RegisterClassA(&wc) != 0;
    }
    // Comes before the window is made, because creation already sends messages to the procedure
    // and a limit left by an earlier test would apply to them.
    g_sizeLog = SizeLog{};
    top = CreateWindowExA(0, "MaximiseTest", "Frame", WS_OVERLAPPEDWINDOW, 50, 60, 400, 300, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_TRUE(top);
    // Drops what creation logged, so a test sees only the sizes it caused itself.
    g_sizeLog.sizes.clear();
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is left + width - 1, while a RECT's right is one past the last pixel; adding
    // the width avoids being one short.
    work = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    // On a screen no wider than the 400 pixel frame, maximised and normal could not be told apart.
    ASSERT_GT(a.width(), 400);
  }
  void TearDown() override { DestroyWindow(top); }
  RECT Rect() {
    RECT r{};
    GetWindowRect(top, &r);
    return r;
  }
  WINDOWPLACEMENT Placement() {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(top, &wp);
    return wp;
  }
  HWND top = nullptr;
  RECT work{};
};

// RECT is a plain C structure without an equality operator, so EXPECT_EQ cannot compare two of
// them.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(MaximiseTest, ShownMaximisedItFillsTheWorkAreaAndKeepsItsNormalRectangle) {
  // Creation gave a position and a size; as edges that is 50 + 400 = 450 and 60 + 300 = 360.
  const RECT normal{50, 60, 450, 360};
  ShowWindow(top, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_TRUE(Same(Rect(), work));
  ASSERT_FALSE(g_sizeLog.sizes.empty());
  EXPECT_EQ(g_sizeLog.sizes.back().first, WPARAM(SIZE_MAXIMIZED));
  // The logged size is that of the client area, so this also says that a maximised frame loses no
  // width to side borders.
  EXPECT_EQ(g_sizeLog.sizes.back().second.cx, work.right - work.left);
  // What a frame writes at its close: the rectangle it is restored to and
  // the maximised state.
  WINDOWPLACEMENT wp = Placement();
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_TRUE(Same(wp.rcNormalPosition, normal));
  // Shown maximised again: nothing moves, the normal rectangle stays.
  ShowWindow(top, SW_SHOWMAXIMIZED);
  // A second maximise that stored the current rectangle as the normal one would return the work
  // area here, and restoring would then have nowhere to go back to.
  EXPECT_TRUE(Same(Placement().rcNormalPosition, normal));

  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(top));
  EXPECT_TRUE(Same(Rect(), normal));
  EXPECT_EQ(g_sizeLog.sizes.back().first, WPARAM(SIZE_RESTORED));
  EXPECT_EQ(Placement().showCmd, UINT(SW_SHOWNORMAL));
}

TEST_F(MaximiseTest, PlacementOfAMaximisedWindowSetsWhereItIsRestoredTo) {
  ShowWindow(top, SW_SHOWMAXIMIZED);
  WINDOWPLACEMENT saved = Placement();
  // A placement with a new normal rectangle that stays maximised.
  WINDOWPLACEMENT wp = saved;
  wp.rcNormalPosition = RECT{70, 80, 370, 280};
  // While the window stays maximised the new rectangle is only remembered: the window keeps
  // filling the work area, and the change shows in the placement alone.
  ASSERT_TRUE(SetWindowPlacement(top, &wp));
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_TRUE(Same(Rect(), work));
  EXPECT_TRUE(Same(Placement().rcNormalPosition, wp.rcNormalPosition));
  // Shown normally at another rectangle (as full screen does), then the
  // saved placement again: maximised, with the first normal rectangle.
  wp.showCmd = SW_SHOWNORMAL;
  // Edges beyond the work area and negative positions must be taken as they are, without being
  // pulled back onto the screen.
  wp.rcNormalPosition = RECT{-4, -42, work.right + 4, work.bottom + 4};
  ASSERT_TRUE(SetWindowPlacement(top, &wp));
  EXPECT_FALSE(IsZoomed(top));
  EXPECT_TRUE(Same(Rect(), wp.rcNormalPosition));
  ASSERT_TRUE(SetWindowPlacement(top, &saved));
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_TRUE(Same(Rect(), work));
  EXPECT_TRUE(Same(Placement().rcNormalPosition, saved.rcNormalPosition));
}

TEST_F(MaximiseTest, TheWindowsOwnLimitSetsTheMaximisedPlaceAndSize) {
  // Set after SetUp has cleared the log and before the show, which is when the window is asked for
  // its limits.
  g_sizeLog.maxSize = POINT{300, 200};
  ShowWindow(top, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_TRUE(Same(Rect(), RECT{10, 20, 310, 220}));
}

TEST(MulDiv, SixtyFourBitProductRoundedHalfAwayFromZero) {
  // 10 * 3 / 4 is 7.5 and gives 8; -10 / 4 is -2.5 and gives -3. 65536 * 65536 no longer fits 32
  // bits, but the quotient does. 2000000000 * 3 / 2 is 3000000000, above the int range, so the
  // answer is -1, as it is for a divisor of 0.
  struct Case {
    int a, b, c, want;
  } cases[] = {
      {10, 3, 4, 8},           {10, 1, 4, 3},          {-10, 1, 4, -3},   {10, -1, 4, -3},  {7, 1, 2, 4},
      {-7, 1, 2, -4},          {65536, 65536, 65536, 65536},             {2000000000, 3, 2, -1},
      {2000000000, 2, 4, 1000000000},                  {5, 5, 0, -1},     {0, 9, 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// A memory DC with a 32-bit bitmap of its own, filled with white so that a pixel nobody drew on
// reads as RGB(255, 255, 255).
struct MemDC {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  MemDC(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  }
  ~MemDC() {
    // A bitmap cannot be deleted while a DC holds it, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  COLORREF px(int x, int y) { return GetPixel(dc, x, y); }
};

TEST(DrawEdge, RingsTakeTheirSystemColoursAndAdjustShrinks) {
  struct Case {
    UINT edge, flags;
    int outerTL, outerBR, innerTL, innerBR;
  } cases[] = {
      {EDGE_RAISED, BF_RECT, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
      {EDGE_SUNKEN, BF_RECT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
      {EDGE_ETCHED, BF_RECT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
      {EDGE_BUMP, BF_RECT, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
  };
  for (const Case& c : cases) {
    MemDC m(10, 10);
    RECT r{0, 0, 10, 10};
    // Each ring is one pixel wide: the outer at 0 and 9, the inner at 1 and 8. BF_ADJUST thus
    // leaves {2, 2, 8, 8}, the part that BF_MIDDLE fills with the button face colour.
    ASSERT_TRUE(DrawEdge(m.dc, &r, c.edge, c.flags | BF_ADJUST | BF_MIDDLE));
    // The points sampled lie halfway along a side, clear of the corners where the light and dark
    // sides meet.
    EXPECT_EQ(m.px(0, 5), GetSysColor(c.outerTL)) << c.edge;
    EXPECT_EQ(m.px(5, 0), GetSysColor(c.outerTL)) << c.edge;
    EXPECT_EQ(m.px(9, 5), GetSysColor(c.outerBR)) << c.edge;
    EXPECT_EQ(m.px(5, 9), GetSysColor(c.outerBR)) << c.edge;
    EXPECT_EQ(m.px(1, 5), GetSysColor(c.innerTL)) << c.edge;
    EXPECT_EQ(m.px(8, 5), GetSysColor(c.innerBR)) << c.edge;
    EXPECT_EQ(m.px(5, 5), GetSysColor(COLOR_BTNFACE)) << c.edge;
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.bottom, 8);
  }
  // Only the sides asked for, and without BF_ADJUST the rectangle stays.
  MemDC m(10, 10);
  RECT r{0, 0, 10, 10};
  DrawEdge(m.dc, &r, EDGE_RAISED, BF_BOTTOM);
  // The left side was not asked for, so the white from MemDC must still be there.
  EXPECT_EQ(m.px(0, 5), RGB(255, 255, 255));
  EXPECT_EQ(m.px(5, 9), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(r.right, 10);
}

TEST(DesktopOverlay, AnOutlineDrawnOnTheDesktopShowsAndGoesWhenErased) {
  // A null window asks for the DC of the whole screen, so the coordinates drawn at are screen
  // coordinates.
  HDC dc = GetDC(nullptr);
  // With this mix a second identical drawing undoes the first, the usual way to move a rubber
  // band.
  SetROP2(dc, R2_NOTXORPEN);
  // Without a fill only the outline is drawn, so the overlay's region must have a hole inside.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  auto outline = [&] { Rectangle(dc, 100, 120, 180, 170); };
  outline();
  // The overlay is looked at only after pending events have run, both when it appears and when it
  // goes.
  winui::ProcessQtEvents();
  QWidget* o = winui::DesktopOverlayWidget();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->isVisible());
  QRegion mask = winui::DesktopOverlayRegion();
  EXPECT_TRUE(mask.contains(QPoint(100, 140)));
  // Rectangle excludes its right and bottom coordinates, so the outline drawn to 170 has its last
  // row at 169.
  EXPECT_TRUE(mask.contains(QPoint(140, 169)));
  EXPECT_FALSE(mask.contains(QPoint(140, 145)));
  EXPECT_FALSE(mask.contains(QPoint(20, 20)));
  EXPECT_TRUE(o->testAttribute(Qt::WA_TransparentForMouseEvents));
  outline();  // drawn twice: erased
  winui::ProcessQtEvents();
  EXPECT_FALSE(o->isVisible());
  SelectObject(dc, oldBrush);
  ReleaseDC(nullptr, dc);
}

TEST(ListViewDragImage, OneImageOfTheItemAtItsCorner) {
  // Registers the common control classes; the list view cannot be created before that.
  InitCommonControls();
  RegisterOnce();
  HWND p = CreateWindowExA(0, kFrameClass, "P", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_ICON, 0, 0, 300, 200, p, (HMENU)6,
                            nullptr, nullptr);
  ASSERT_TRUE(lv);
  HIMAGELIST il = ImageList_Create(40, 40, ILC_COLOR32, 1, 1);
  HBITMAP red = CreateBitmap(40, 40, 1, 32, nullptr);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ o = SelectObject(dc, red);
    RECT r{0, 0, 40, 40};
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    // The bitmap has to leave this DC before the image list can read it.
    SelectObject(dc, o);
    DeleteDC(dc);
  }
  ImageList_Add(il, red, nullptr);
  ListView_SetImageList(lv, il, LVSIL_NORMAL);
  // Two items, so that the one asked for, index 1, is not simply the first in the list.
  for (int i = 0; i < 2; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = i;
    it.pszText = const_cast<char*>("Menu");
    it.iImage = 0;
    ListView_InsertItem(lv, &it);
  }
  POINT ul{-1, -1};
  HIMAGELIST drag = ListView_CreateDragImage(lv, 1, &ul);
  ASSERT_NE(drag, nullptr);
  RECT b{};
  ListView_GetItemRect(lv, 1, &b, LVIR_BOUNDS);
  EXPECT_EQ(ul.x, b.left);
  EXPECT_EQ(ul.y, b.top);
  EXPECT_EQ(ImageList_GetImageCount(drag), 1);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(drag, &cx, &cy);
  EXPECT_EQ(cx, b.right - b.left);
  EXPECT_EQ(cy, b.bottom - b.top);
  // The icon is in the image where the list draws it.
  RECT icon{};
  ListView_GetItemRect(lv, 1, &icon, LVIR_ICON);
  MemDC m(cx, cy);
  ImageList_Draw(drag, 0, m.dc, 0, 0, ILD_NORMAL);
  // The drag image starts at the corner of the item's bounds, so the icon's place in it is the
  // difference of the two rectangles; 20 further in is the middle of the 40 pixel icon.
  EXPECT_EQ(m.px(icon.left - b.left + 20, icon.top - b.top + 20), RGB(255, 0, 0));
  // Only indexes 0 and 1 exist.
  EXPECT_EQ(ListView_CreateDragImage(lv, 7, &ul), nullptr);
  // The drag image list belongs to the caller, apart from the list view's own.
  ImageList_Destroy(drag);
  DestroyWindow(p);
  ImageList_Destroy(il);
  DeleteObject(red);
}

}  // namespace
