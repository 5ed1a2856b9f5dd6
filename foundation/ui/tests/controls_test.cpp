// The bit button, the tool bar, the list and tab wrappers and image lists.
#include "kxtest.h"

#include <win/uiqt.h>

#include <kx/bitbutton.h>
#include <kx/imagelist.h>
#include <kx/listtab.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>

#include <map>

namespace {

std::vector<std::pair<int, int>> g_commands;  // (id, code)

LRESULT CALLBACK CommandParent(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_commands.push_back({LOWORD(wp), HIWORD(wp)});
  return ::DefWindowProcA(h, m, wp, lp);
}

class ButtonTest : public KxTest {
 protected:
  void SetUp() override {
    KxTest::SetUp();
    ASSERT_TRUE(BitmapModule());
    // Another test program's case may have registered the class first.
    WNDCLASSA known;
    ASSERT_TRUE(RegisterBitButtonClass() != 0 || ::GetClassInfoA(nullptr, "BITBUTTON", &known));
    EXPECT_TRUE(BitButtonInit());
    parent_ = PlainParent(CommandParent);
    g_commands.clear();
  }
  void TearDown() override {
    ::DestroyWindow(parent_);
    KxTest::TearDown();
  }
  HWND Make(int id, DWORD style, LONG image = 0) {
    BitButtonParams p{image, nullptr, 10};
    return ::CreateWindowExA(0, "BITBUTTON", "", WS_CHILD | WS_VISIBLE | style, 10 + 30 * (id % 12), 10, 24, 22,
                             parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, &p);
  }
  static DWORD Flags(HWND b) { return BitButtonGetState(b)->flags; }
  static QRgb Px(HWND b, int x, int y) {
    ::UpdateWindow(b);
    return winui::ClientImage(b)->pixel(x, y) & 0xFFFFFF;
  }
  HWND parent_ = nullptr;
};

TEST_F(ButtonTest, PushButtonStateMachine) {
  HWND b = Make(4130, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(Flags(b), DWORD(BBS_UP));
  // Up face: white top-left, black bottom-right.
  EXPECT_EQ(Px(b, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Px(b, 23, 5), 0x000000u);
  ::SendMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(4130, BBN_HOVER));
  g_commands.clear();
  ::SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(::SendMessageA(b, BM_GETSTATE, 0, 0), 1);
  EXPECT_EQ(::GetCapture(), b);
  // Down face of a push button: grey top-left, white bottom-right.
  EXPECT_EQ(Px(b, 0, 0), 0x808080u);
  EXPECT_EQ(Px(b, 23, 5), 0xFFFFFFu);
  struct Step {
    int x, y;
  } moves[] = {{-5, 4}, {30, 30}, {6, 6}, {-1, -1}, {12, 12}};  // outside, outside, in, out, in
  DWORD want[] = {BBS_UP, BBS_UP, BBS_DOWN, BBS_UP, BBS_DOWN};
  for (size_t i = 0; i < std::size(moves); ++i) {
    ::SendMessageA(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(moves[i].x, moves[i].y));
    EXPECT_EQ(Flags(b), want[i]) << i;
  }
  EXPECT_TRUE(g_commands.empty());  // no hover codes while captured
  ::SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
  EXPECT_EQ(Flags(b), DWORD(BBS_UP));
  EXPECT_EQ(::GetCapture(), nullptr);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(4130, BBN_CLICKED));
  // Released outside: up, and no click.
  g_commands.clear();
  ::SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(-3, 40));
  EXPECT_EQ(Flags(b), DWORD(BBS_UP));
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(ButtonTest, FacesOfEachStateOnSampledPixels) {
  // Buttons are 24 x 22; the image sits in the middle, clear of these points.
  struct Sample {
    int x, y;
    QRgb rgb;
  };
  const QRgb W = 0xFFFFFF, K = 0x000000, G = 0x808080, F = 0xC0C0C0;
  struct Case {
    const char* face;
    DWORD style;
    bool down;
    std::vector<Sample> samples;
  } cases[] = {
      {"up", 0, false, {{0, 0, W}, {0, 20, W}, {22, 0, W}, {22, 1, G}, {1, 20, G}, {23, 0, K}, {0, 21, K}, {3, 3, F}}},
      {"push down", 0, true, {{0, 0, G}, {22, 0, G}, {0, 20, G}, {22, 5, W}, {23, 0, W}, {0, 21, W}, {1, 1, F}}},
      {"toggle down", BBS_TOGGLE, true,
       {{0, 0, K}, {1, 1, K}, {23, 0, K}, {0, 21, K}, {23, 1, W}, {1, 21, W}, {2, 2, G}, {3, 3, G}}},
  };
  int id = 30;
  for (auto& c : cases) {
    HWND b = Make(id++, c.style);
    if (c.down) ::SendMessageA(b, BM_SETSTATE, TRUE, 0);
    for (auto& p : c.samples) EXPECT_EQ(Px(b, p.x, p.y), p.rgb) << c.face << " at " << p.x << "," << p.y;
  }
}

TEST_F(ButtonTest, ADestroyedCapturingButtonLeavesTheOthersReportingMoves) {
  HWND a = Make(20, 0), b = Make(21, 0);
  ::SendMessageA(a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_EQ(::GetCapture(), a);
  ::DestroyWindow(a);
  g_commands.clear();
  ::SendMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(21, BBN_HOVER));
}

TEST_F(ButtonTest, ToggleDisabledAndSetState) {
  HWND t = Make(7, BBS_TOGGLE);
  ::SendMessageA(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(Flags(t), DWORD(BBS_DOWN));
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(Px(t, 0, 0), 0x000000u);  // down toggle: black top-left
  ::SendMessageA(t, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(Flags(t), DWORD(BBS_UP));
  ASSERT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(g_commands[0].second, BBN_DOWN);
  EXPECT_EQ(g_commands[1].second, BBN_UP);

  HWND b = Make(8, 0);
  EXPECT_EQ(::SendMessageA(b, BM_SETSTATE, TRUE, 0), 1);
  EXPECT_EQ(Flags(b), DWORD(BBS_DOWN));
  BitButtonGetState(b)->flags |= BBS_DISABLED;
  EXPECT_EQ(::SendMessageA(b, BM_SETSTATE, FALSE, 0), 1);
  EXPECT_EQ(Flags(b), DWORD(BBS_UP | BBS_DISABLED));
  EXPECT_EQ(::SendMessageA(b, BM_GETSTATE, 0, 0), 0);
  g_commands.clear();
  ::SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(Flags(b), DWORD(BBS_UP | BBS_DISABLED));
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(ButtonTest, DisabledImageIsEmbossed) {
  // Image 10 of the strip (Delete, a red cross) in the middle of the button.
  HWND b = Make(9, 0, 10);
  ::InvalidateRect(b, nullptr, TRUE);
  const QImage* img = winui::ClientImage(b);
  auto count = [&](QRgb c) {
    ::UpdateWindow(b);
    int n = 0;
    for (int y = 0; y < img->height(); ++y)
      for (int x = 0; x < img->width(); ++x) n += (img->pixel(x, y) & 0xFFFFFF) == c;
    return n;
  };
  EXPECT_GT(count(0xFF0000), 10);
  BitButtonGetState(b)->flags |= BBS_DISABLED;
  ::InvalidateRect(b, nullptr, TRUE);
  EXPECT_EQ(count(0xFF0000), 0);
  ::InvalidateRect(b, nullptr, TRUE);
  EXPECT_GT(count(0x808080), 10);
}

TEST_F(ButtonTest, LayoutGivesTheImageTheWholeWidthAtTenTenths) {
  HWND b = Make(10, 0);
  BitButtonState* s = BitButtonGetState(b);
  EXPECT_EQ(s->imageRect.left, 2);
  EXPECT_EQ(s->imageRect.right, 22);
  EXPECT_EQ(s->labelRect.left, 22);
  EXPECT_EQ(s->labelRect.right, 22);
  BitButtonLayout(b, s, 0);
  EXPECT_EQ(s->imageRect.right, 12);
  EXPECT_EQ(s->labelRect.left, 12);
}

std::map<int, BYTE> g_states;
BYTE State(int id) { return g_states.count(id) ? g_states[id] : 0; }

int g_paints = 0;
WNDPROC g_button = nullptr;
LRESULT CALLBACK CountPaints(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) ++g_paints;
  return ::CallWindowProcA(g_button, h, m, wp, lp);
}

TEST_F(ButtonTest, ToolBarFollowsCommandStatesAndRepaintsOnlyOnChange) {
  KXToolBar bar;
  bar.SetOwner(parent_);
  KXCmdInterface::SetCommandHandler(State);
  std::vector<HWND> buttons;
  for (int id : KXToolBar::kCommands) {
    buttons.push_back(Make(id, 0));
    g_states[id] = 1;
  }
  g_states[4141] = 0;  // Delete disabled
  g_button = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(buttons[0], GWLP_WNDPROC));
  for (HWND b : buttons) ::SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints));
  g_paints = 0;
  bar.UpdateCommands();
  EXPECT_EQ(g_paints, 1);  // only the Delete button changed
  EXPECT_FALSE(bar.IsButtonEnabled(4141));
  EXPECT_TRUE(bar.IsButtonEnabled(4130));
  g_paints = 0;
  bar.UpdateCommands();
  EXPECT_EQ(g_paints, 0);
  g_states[4141] = 1;
  g_states[4130] = 2;  // only 1 counts as enabled
  bar.UpdateCommands();
  EXPECT_EQ(g_paints, 2);
  EXPECT_TRUE(bar.IsButtonEnabled(4141));
  EXPECT_FALSE(bar.IsButtonEnabled(4130));
  KXCmdInterface::SetCommandHandler(nullptr);
  EXPECT_TRUE(Asserts().empty());
}

// A platform window object whose window comes after the tool bar is made.
struct LateWindow {
  HWND h = nullptr;
  HWND GetHandle() const { return h; }
};

TEST_F(ButtonTest, ToolBarOwnerObjectIsReadWhenUsed) {
  LateWindow owner;
  KXToolBar bar;
  bar.SetOwner(&owner);  // before the owner has a window
  owner.h = parent_;
  HWND b = Make(4140, 0);
  EXPECT_EQ(bar.GetOwnerHandle(), parent_);
  EXPECT_EQ(bar.GetButton(4140), b);
  bar.SetButtonEnabled(4140, FALSE);
  EXPECT_FALSE(bar.IsButtonEnabled(4140));
  EXPECT_TRUE(Asserts().empty());
  owner.h = nullptr;
  bar.GetOwnerHandle();
  EXPECT_EQ(Asserts().size(), 1u);  // a missing owner window is a programming error
}

class ListTest : public KxTest {};

TEST_F(ListTest, ListAndTabWrappers) {
  HWND parent = PlainParent();
  KXWnd owner;
  owner.m_hWnd = parent;
  KXTabCtrl tab;
  RECT r{0, 0, 200, 150};
  ASSERT_TRUE(tab.Create(WS_CHILD | WS_VISIBLE, r, &owner, 258));
  char name[16];
  ::GetWindowTextA(tab.m_hWnd, name, sizeof name);
  EXPECT_STREQ(name, "Tab Ctrl");
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>("System");
  EXPECT_EQ(tab.InsertItem(0, &item), 0);
  RECT a = r;
  tab.AdjustRect(FALSE, &a);
  EXPECT_GT(a.top, r.top);
  KXListCtrl list;
  ASSERT_TRUE(list.CreateEx(0, WC_LISTVIEWA, "", WS_CHILD | LVS_ICON, 0, 0, 200, 150, parent, nullptr, nullptr));
  KXImageList il;
  ASSERT_TRUE(il.Create(40, 40, ILC_MASK, 4, 4));
  EXPECT_EQ(list.SetImageList(&il, LVSIL_NORMAL), nullptr);
  EXPECT_EQ(list.InsertItem(0, "Menu", 0), 0);
  EXPECT_EQ(list.InsertItem(5, "Wait for Call", 1), 1);
  ::SendMessageA(list.m_hWnd, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);  // the list stays ours
  list.DestroyWindow();
  tab.DestroyWindow();
  owner.m_hWnd = nullptr;
  ::DestroyWindow(parent);
  EXPECT_TRUE(Asserts().empty());
}

class ImageListTest : public KxTest {
 protected:
  void SetUp() override {
    KxTest::SetUp();
    ASSERT_TRUE(BitmapModule());
  }
};

TEST_F(ImageListTest, LoadGrowthAndTransformedCopies) {
  KXImageListEx master;
  ASSERT_TRUE(master.Load(1000, 40, 50, 0xFF00FF));
  EXPECT_EQ(winui::ImageListGrowth(master.m_hImageList), 51);
  EXPECT_EQ(master.GetImageCount(), 25);
  SIZE s;
  master.GetImageSize(&s);
  EXPECT_EQ(s.cx, 40);
  EXPECT_EQ(s.cy, 40);
  EXPECT_EQ(master.GetBkColor(), COLORREF(0xFF00FF));
  KXImageListEx scaled;
  SIZE d{20, 20};
  ASSERT_TRUE(scaled.CreateTransformed(&master, 0x80, &d, COLORREF(-1), COLORREF(-1)));
  EXPECT_EQ(scaled.GetImageCount(), 25);
  EXPECT_EQ(winui::ImageListGrowth(scaled.m_hImageList), 26);
  KXImageListEx same;
  SIZE full{40, 40};
  ASSERT_TRUE(same.CreateTransformed(&master, 0x40, &full, COLORREF(-1), COLORREF(-1)));
  // Drawn from the same-size copy, icon 0 matches the master's pixels.
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  KXBitmapColor a, b;
  a.CreateCompatibleBitmap(&screen, 40, 40, 0xFF00FF);
  b.CreateCompatibleBitmap(&screen, 40, 40, 0xFF00FF);
  ::ReleaseDC(nullptr, screen.m_hDC);
  master.GetImageBitmap(&a, 0, 0);
  same.GetImageBitmap(&b, 0, 0);
  a.LockBits();
  b.LockBits();
  EXPECT_EQ(a.GetPixel(20, 20), b.GetPixel(20, 20));
  EXPECT_EQ(a.GetPixel(0, 0), b.GetPixel(0, 0));
  a.UnlockBits(FALSE);
  b.UnlockBits(FALSE);
  KXImageListEx empty, fromEmpty;
  ASSERT_TRUE(empty.Create(16, 15, ILC_MASK, 0, 0));
  ASSERT_TRUE(fromEmpty.CreateTransformed(&empty, 0x80, &d, COLORREF(-1), COLORREF(-1)));
  EXPECT_EQ(fromEmpty.GetImageCount(), 0);
  EXPECT_EQ(winui::ImageListGrowth(fromEmpty.m_hImageList), 1);
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(ImageListTest, DrawExFramesLeaveTheListAsItWas) {
  KXImageListEx list;
  ASSERT_TRUE(list.Load(1000, 40, 50, 0xFF00FF));
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP target = ::CreateBitmap(40, 40, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, target);
  KXDC wrap;
  wrap.m_hDC = dc;
  auto at = [&](int x, int y) { return ::GetPixel(dc, x, y); };
  RECT all{0, 0, 40, 40};
  struct Case {
    DWORD style;
    COLORREF centre;  // pixel (20, 20) after the draw
  } cases[] = {
      {0, 0},        // plain draw: filled below from icon 0
      {0x10000, 0},  // fade-in ends with the plain image
      {0x20000, RGB(0, 128, 0)},  // silhouette in the first colour stays
  };
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  list.Draw(&wrap, 0, 0, 0, ILD_TRANSPARENT);
  COLORREF plain = at(20, 20);
  cases[0].centre = cases[1].centre = plain;
  for (auto& c : cases) {
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(list.DrawEx(&wrap, 0, 0, 0, ILD_TRANSPARENT, c.style, nullptr, RGB(0, 128, 0), COLORREF(-1), 0));
    EXPECT_EQ(at(20, 20), c.centre) << std::hex << c.style;
    EXPECT_EQ(at(0, 0), RGB(255, 255, 255)) << std::hex << c.style;  // transparent corner
    EXPECT_EQ(list.GetImageCount(), 25);
  }
  // A faded draw keeps only some of the image.
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  list.DrawEx(&wrap, 0, 0, 0, ILD_TRANSPARENT, 0x2000, nullptr, COLORREF(-1), COLORREF(-1), 0);
  int kept = 0;
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) kept += at(x, y) != RGB(255, 255, 255);
  EXPECT_EQ(kept, 32);
  // Embossed with shadow, as disabled buttons draw: the strip's light grey
  // stays transparent (luminance 191 is not dark).
  KXImageListEx tools;
  ASSERT_TRUE(tools.Load(1001, 16, 10, 0xC0C0C0));
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  tools.DrawEx(&wrap, 8, 0, 0, ILD_TRANSPARENT, 0x16, nullptr, COLORREF(-1), COLORREF(-1), 50);
  EXPECT_EQ(at(0, 0), RGB(255, 255, 255));
  int grey = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x) grey += at(x, y) == RGB(128, 128, 128);
  EXPECT_GT(grey, 10);
  // The block icons' plain magenta is classified by luminance (104: dark).
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  list.DrawEx(&wrap, 0, 0, 0, ILD_TRANSPARENT, 0x02, nullptr, COLORREF(-1), COLORREF(-1), 0);
  EXPECT_EQ(at(0, 0), RGB(128, 128, 128));
  wrap.m_hDC = nullptr;
  ::SelectObject(dc, old);
  ::DeleteObject(target);
  ::DeleteDC(dc);
  wrap.m_hDC = dc;  // the wrapper's destructor wants a handle; it never owned this one
  EXPECT_TRUE(Asserts().empty());
}


// Each frame of an animated draw, measured alone: the observer counts the
// image pixels one 8x8 cell of the target received, then clears the target.
struct FrameSeen {
  DWORD style;
  int kept;
  COLORREF colour;  // of the first kept pixel
};
std::vector<FrameSeen> g_frames;

void WatchFrame(DWORD style, KXDC* pDC) {
  FrameSeen f{style, 0, CLR_INVALID};
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) {
      COLORREF c = ::GetPixel(pDC->m_hDC, x, y);
      if (c == RGB(255, 255, 255)) continue;
      if (!f.kept) f.colour = c;
      ++f.kept;
    }
  g_frames.push_back(f);
  RECT all{0, 0, 40, 40};
  ::FillRect(pDC->m_hDC, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
}

TEST_F(ImageListTest, DrawExAnimationFramesFadeInStepByStep) {
  KXImageListEx list;
  ASSERT_TRUE(list.Load(1000, 40, 50, 0xFF00FF));
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP target = ::CreateBitmap(40, 40, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, target);
  KXDC wrap;
  wrap.m_hDC = dc;
  RECT all{0, 0, 40, 40};
  // The plain image's colour in the measured cell (fully opaque there).
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  list.Draw(&wrap, 0, 0, 0, ILD_TRANSPARENT);
  COLORREF plain = ::GetPixel(dc, 8, 8);
  ASSERT_NE(plain, RGB(255, 255, 255));
  const COLORREF green = RGB(0, 128, 0);
  struct Case {
    DWORD style;
    std::vector<FrameSeen> frames;
    bool finalPlain;  // the untransformed image is drawn after the frames
  } cases[] = {
      {0x10000, {{0x1000, 8, plain}, {0x2000, 32, plain}, {0x4000, 56, plain}, {0x8000, 64, plain}}, true},
      {0x20000,
       {{0x0800, 2, green}, {0x1000, 8, green}, {0x2000, 32, green}, {0x4000, 56, green}, {0x8000, 64, green}},
       false},
      {0x00016, {{0x00016, -1, 0}}, false},  // one frame, no animation
  };
  KXDrawExFrameObserver before = KXSetDrawExFrameObserver(WatchFrame);
  for (auto& c : cases) {
    g_frames.clear();
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(list.DrawEx(&wrap, 0, 0, 0, ILD_TRANSPARENT, c.style, nullptr, green, COLORREF(-1), 1));
    ASSERT_EQ(g_frames.size(), c.frames.size()) << std::hex << c.style;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(g_frames[i].style, c.frames[i].style) << std::hex << c.style << " frame " << i;
      if (c.frames[i].kept < 0) continue;
      EXPECT_EQ(g_frames[i].kept, c.frames[i].kept) << std::hex << c.style << " frame " << i;
      EXPECT_EQ(g_frames[i].colour, c.frames[i].colour) << std::hex << c.style << " frame " << i;
    }
    // After the observer's last clear only the final plain draw can remain.
    EXPECT_EQ(::GetPixel(dc, 8, 8), c.finalPlain ? plain : RGB(255, 255, 255)) << std::hex << c.style;
    EXPECT_EQ(list.GetImageCount(), 25);
  }
  KXSetDrawExFrameObserver(before);
  wrap.m_hDC = nullptr;
  ::SelectObject(dc, old);
  ::DeleteObject(target);
  ::DeleteDC(dc);
  wrap.m_hDC = dc;
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(ImageListTest, AFrameTheListRefusesLeavesItsImages) {
  // A list whose image size was never remembered makes empty frames, which
  // the list refuses; its own images must survive the draw.
  KXImageListEx list;
  ASSERT_TRUE(list.KXImageList::Create(16, 15, ILC_MASK, 2, 2));
  KXDC screen;
  screen.m_hDC = ::GetDC(nullptr);
  KXBitmapColor image;
  image.CreateCompatibleBitmap(&screen, 16, 15, 0x02C0C0C0);
  ::ReleaseDC(nullptr, screen.m_hDC);
  KXBitmapBW mask;
  mask.CreateBitmap(16, 15, nullptr);
  mask.Fill(FALSE);
  ASSERT_EQ(list.Add(&image, &mask), 0);
  ASSERT_EQ(list.Add(&image, &mask), 1);
  HDC dc = ::CreateCompatibleDC(nullptr);
  KXDC wrap;
  wrap.m_hDC = dc;
  list.DrawEx(&wrap, 0, 0, 0, ILD_TRANSPARENT, 0x02, nullptr, COLORREF(-1), COLORREF(-1), 0);
  EXPECT_EQ(list.GetImageCount(), 2);
  ::DeleteDC(dc);
}

// A source of 8x8 with a dark 3x3 block at (2, 2) on light grey, its mask,
// and the destination pair, as DrawEx prepares them.
struct TransformFixture {
  KXBitmapColor C, C2;
  KXBitmapBW M, M2;
  KXDC screen;
  explicit TransformFixture(int w = 8, int h = 8) {
    screen.m_hDC = ::GetDC(nullptr);
    C.CreateCompatibleBitmap(&screen, w, h, 0x02C0C0C0);
    C2.CreateCompatibleBitmap(&screen, w, h, 0x02C0C0C0);
    M.CreateBitmap(w, h, nullptr);
    M2.CreateBitmap(w, h, nullptr);
    M2.Fill(TRUE);
  }
  ~TransformFixture() {
    ::ReleaseDC(nullptr, screen.m_hDC);
    screen.m_hDC = ::CreateCompatibleDC(nullptr);  // the wrapper deletes only what it made
    ::DeleteDC(screen.m_hDC);
  }
  static COLORREF At(KXBitmap* b, int x, int y) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, b->m_hObject);
    COLORREF c = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return c;
  }
  static void Paint(KXBitmap* b, COLORREF c, RECT r) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, b->m_hObject);
    HBRUSH br = ::CreateSolidBrush(c);
    ::FillRect(dc, &r, br);
    ::DeleteObject(br);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
};

TEST_F(ImageListTest, TransformShadowDirectionsAndTheEmbossedMask) {
  struct Case {
    DWORD style;
    POINT highlight;  // one pixel of the white shadow, or -1 for none
  } cases[] = {
      {0x16, {5, 5}},    // down and right
      {0x06, {1, 5}},    // down; left when no horizontal bit is set
      {0x0E, {1, 5}},    // down wins over up
      {0x1A, {5, 1}},    // up and right
      {0x2A, {1, 1}},    // up and left
      {0x12, {-1, -1}},  // a horizontal bit alone: no shadow
      {0x02, {-1, -1}},
  };
  for (auto& c : cases) {
    TransformFixture f;
    TransformFixture::Paint(&f.C, RGB(192, 192, 192), RECT{0, 0, 8, 8});
    TransformFixture::Paint(&f.C, RGB(0, 0, 0), RECT{2, 2, 5, 5});
    f.M.CreateMask(&f.C, 1);
    SIZE S{8, 8};
    KXImageListEx::Transform(&f.screen, c.style, &S, nullptr, &f.C, &f.M, &f.C2, &f.M2, COLORREF(-1),
                             COLORREF(-1));
    EXPECT_EQ(TransformFixture::At(&f.C2, 3, 3), RGB(128, 128, 128)) << std::hex << c.style;
    EXPECT_EQ(TransformFixture::At(&f.M2, 3, 3), RGB(0, 0, 0)) << std::hex << c.style;
    EXPECT_EQ(TransformFixture::At(&f.M2, 0, 0), RGB(255, 255, 255)) << std::hex << c.style;
    int white = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) white += TransformFixture::At(&f.C2, x, y) == RGB(255, 255, 255);
    if (c.highlight.x < 0) {
      EXPECT_EQ(white, 0) << std::hex << c.style;
      continue;
    }
    EXPECT_EQ(white, 5) << std::hex << c.style;
    EXPECT_EQ(TransformFixture::At(&f.C2, c.highlight.x, c.highlight.y), RGB(255, 255, 255)) << std::hex << c.style;
    // The highlight is part of the image, not of the transparent background.
    EXPECT_EQ(TransformFixture::At(&f.M2, c.highlight.x, c.highlight.y), RGB(0, 0, 0)) << std::hex << c.style;
  }
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(ImageListTest, TransformStretchBitsChooseTheirStretchModes) {
  // Two pixels, black and white, shrunk into one.
  struct Case {
    DWORD style;
    int low, high;  // range of the red channel of the shrunk pixel
  } cases[] = {
      {0x040, 0, 0},      // the DC's current mode: black-on-white by default
      {0x100, 0, 0},      // black-on-white keeps black
      {0x200, 255, 255},  // white-on-black keeps white
      {0x080, 1, 254},    // halftone mixes them
  };
  for (auto& c : cases) {
    TransformFixture f(2, 1);
    TransformFixture::Paint(&f.C, RGB(0, 0, 0), RECT{0, 0, 1, 1});
    TransformFixture::Paint(&f.C, RGB(255, 255, 255), RECT{1, 0, 2, 1});
    f.M.Fill(FALSE);
    SIZE S{2, 1}, D{1, 1};
    KXImageListEx::Transform(&f.screen, c.style, &S, &D, &f.C, &f.M, &f.C2, &f.M2, COLORREF(-1), COLORREF(-1));
    int red = GetRValue(TransformFixture::At(&f.C2, 0, 0));
    EXPECT_GE(red, c.low) << std::hex << c.style;
    EXPECT_LE(red, c.high) << std::hex << c.style;
    EXPECT_EQ(TransformFixture::At(&f.C2, 1, 0), RGB(192, 192, 192)) << std::hex << c.style;  // mask colour
    EXPECT_EQ(TransformFixture::At(&f.M2, 0, 0), RGB(0, 0, 0)) << std::hex << c.style;        // mask stretched too
  }
  EXPECT_TRUE(Asserts().empty());
}

}  // namespace

namespace {

using ControlTextTest = KxTest;

// Control texts are Windows-1252 both ways: the euro sign, a letter of the
// 0x80 row and the five unassigned bytes, which keep their C1 code points.
TEST_F(ControlTextTest, ControlsShowAndReturnWindows1252Text) {
  const struct {
    const char* bytes;
    char16_t ch;
  } cases[] = {{"\x80", 0x20AC}, {"\x8C", 0x0152}, {"\x81", 0x0081}, {"\x8D", 0x008D},
               {"\x8F", 0x008F}, {"\x90", 0x0090}, {"\x9D", 0x009D}};
  HWND parent = PlainParent();
  for (const auto& c : cases) {
    std::string text = std::string("x") + c.bytes;
    QString shown = QStringLiteral("x") + QChar(c.ch);
    HWND button = ::CreateWindowExA(0, "Button", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 80,
                                    20, parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND edit = ::CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 30, 80, 20, parent,
                                  reinterpret_cast<HMENU>(2), nullptr, nullptr);
    ASSERT_TRUE(button && edit);
    auto* b = qobject_cast<QAbstractButton*>(winui::InnerWidgetOf(button));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), shown) << text;
    ::SetWindowTextA(edit, text.c_str());
    auto* e = qobject_cast<QLineEdit*>(winui::InnerWidgetOf(edit));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), shown) << text;
    // What the user types comes back as the bytes.
    e->setText(QStringLiteral("y") + QChar(c.ch));
    char back[8] = {};
    ::GetWindowTextA(edit, back, sizeof back);
    EXPECT_EQ(std::string(back), std::string("y") + c.bytes);
    ::DestroyWindow(button);
    ::DestroyWindow(edit);
  }
  ::DestroyWindow(parent);
}

}  // namespace
