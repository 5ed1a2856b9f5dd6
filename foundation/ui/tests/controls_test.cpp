// The bit button, the tool bar, the list and tab wrappers and image lists.
#include "kxtest.h"

#include <win/uiqt.h>

#include <kx/bitbutton.h>
#include <kx/imagelist.h>
#include <kx/listtab.h>

#include <QImage>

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
    static ATOM atom = RegisterBitButtonClass();
    ASSERT_NE(atom, 0);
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
  // Image 8 of the strip (a red cross) in the middle of the button.
  HWND b = Make(9, 0, 8);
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

}  // namespace
