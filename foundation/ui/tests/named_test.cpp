// Named fonts, brushes, pens and bitmaps; layout tables and UI helpers.
#include "kxtest.h"

#include <kx/named.h>
#include <kx/uihelp.h>
#include <kx/uihost.h>

#include <cstring>

#if __has_include(<win/dlgtesthook.h>)
#include <win/commdlg.h>
#include <win/dlgtesthook.h>
#endif

namespace {

// Checks the named drawing objects, the pane placing rules and the small UI helpers by calling
// them and comparing the results with fixed numbers. The fixture runs the base set-up first, which
// clears the captured assertions and resets the test hooks, and then makes kxbmp the module of
// bitmaps. Message boxes and dialogs block their caller, so a test announces the ones it expects
// before the call that raises them. Drawing is done into memory DCs and read back pixel by pixel.
class NamedTest : public KxTest {
 protected:
  void SetUp() override {
    KxTest::SetUp();
    BitmapModule();
  }
};

TEST_F(NamedTest, FontsFromTheTable) {
  Fonts fonts(g_FontTable);
  EXPECT_EQ(fonts.GetItemsInContainer(), 4);
  struct Case {
    const char* name;
    int height;
    int weight;
  } cases[] = {{"icon_label", -11, 400}, {"dazozeroru_label", -11, 400}, {"status_line", -10, 700},
               {"default_textnotes", -15, 400}};
  for (auto& c : cases) {
    FontObject* f = fonts.Find(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NE(f->m_hFont, nullptr);
    EXPECT_EQ(f->m_nRequestedHeight, c.height);
    // A negative height asks GDI for the height of the characters without the internal leading, so
    // a request of -11 must come back as a character height of 11.
    EXPECT_EQ(f->m_nCharHeight, -c.height) << c.name;
    EXPECT_EQ(f->m_nWeight, c.weight);
    // The average width depends on the font the system picks, so only a range is checked: for -11,
    // more than 2 and less than 11.
    EXPECT_GT(f->m_nAveCharWidth, 2);
    EXPECT_LT(f->m_nAveCharWidth, -c.height);
    EXPECT_STREQ(f->nameOf(), "FONTOBJECT");
  }
  EXPECT_EQ(fonts.Find("Icon_label"), nullptr);
  struct Height {
    int asked, kept;
  } heights[] = {{0, -8}, {-7, -8}, {5, -8}, {-9, -9}};
  // Requests of 0, -7 and 5 all end up as -8, the smallest size kept, while -9 passes unchanged.
  for (auto& h : heights) {
    FontObject f("x", "Arial", h.asked, 400, 0, nullptr);
    EXPECT_EQ(f.m_nRequestedHeight, h.kept) << h.asked;
  }
  fonts.Add(new FontObject("new_font", "Arial", -12, 400, 0, nullptr), 1);
  EXPECT_EQ(fonts.GetItemsInContainer(), 5);
  // Adding under a name that is already there replaces the entry: the count stays at 5, and the
  // name now leads to the new object instead of the one made from the table.
  auto* bigger = new FontObject("icon_label", "Arial", -14, 700, 1, nullptr);
  fonts.Add(bigger, 1);
  EXPECT_EQ(fonts.GetItemsInContainer(), 5);
  EXPECT_EQ(fonts.Find("icon_label"), bigger);
  // The copy takes its name from the first argument and the rest from the other font, here the
  // replacement (-14, italic, 700) and not the table row of that name.
  FontObject copy("copy", *bigger);
  EXPECT_EQ(copy.m_nRequestedHeight, -14);
  EXPECT_EQ(copy.m_bItalic, 1);
  EXPECT_EQ(copy.m_nWeight, 700);
  EXPECT_STREQ(copy.m_pszFace, "Arial");
}

#if __has_include(<win/dlgtesthook.h>)
TEST_F(NamedTest, ChooseGivesANewFontOfTheSameNameOrNull) {
  FontObject base("dazozeroru_label", "Arial", -11, 400, 0, nullptr);
  wintest::ResetDialogs();
  // The script has to be registered before Choose is called, because the call does not return
  // until the dialog is closed.
  wintest::ExpectDialog("Font", [](HWND dlg) {
    char face[64] = "";
    ::GetDlgItemTextA(dlg, cmb1, face, sizeof face);  // starts from the font's own face
    EXPECT_STREQ(face, "Arial");
    wintest::TypeText(dlg, cmb1, "Liberation Serif");
    wintest::TypeText(dlg, cmb3, "14");
    ::CheckDlgButton(dlg, chx1, BST_CHECKED);
    wintest::PressButton(dlg, IDOK);
  });
  FontObject* chosen = base.Choose(nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->m_pszName, "dazozeroru_label");
  EXPECT_STREQ(chosen->m_pszFace, "Liberation Serif");
  // The size is typed in points: 14 points at 96 dots per inch are 14 * 96 / 72 = 18.67 pixels,
  // rounded to 19 and stored negative.
  EXPECT_EQ(chosen->m_nRequestedHeight, -19);
  EXPECT_EQ(chosen->m_nWeight, 700);
  EXPECT_NE(chosen->m_hFont, nullptr);
  // The chosen font is a separate object that belongs to the caller; base is still usable for the
  // second call.
  delete chosen;
  wintest::ExpectDialog("Font", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(base.Choose(nullptr), nullptr);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}
#endif

TEST_F(NamedTest, BrushesAndPens) {
  Brushes brushes(g_BrushTable);
  EXPECT_EQ(brushes.GetItemsInContainer(), 23);
  // The table ends with a row whose name is null.
  for (const BrushTableRow* r = g_BrushTable; r->name; ++r) {
    BrushObject* b = brushes.Find(r->name);
    ASSERT_NE(b, nullptr) << r->name;
    EXPECT_EQ(b->m_crColor, r->color);
    // The colour is read back from the GDI brush too, so a right member beside a wrong handle
    // would still be noticed.
    LOGBRUSH lb;
    ::GetObjectA(b->m_hBrush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, r->color);
  }
  EXPECT_EQ(brushes.Find("palette_background")->m_crColor, RGB(165, 255, 255));
  // The divider is expected to be as wide as the system's border, which is known only at run time,
  // so this call has to come before the pens are made from the table.
  SetDividerPenWidth(g_PenTable);
  Pens pens(g_PenTable);
  EXPECT_EQ(pens.GetItemsInContainer(), 8);
  struct Case {
    const char* name;
    int width;
    COLORREF color;
  } cases[] = {{"selected_goto", 2, RGB(255, 0, 0)}, {"stub_goto", 1, RGB(255, 0, 255)},
               {"divider", ::GetSystemMetrics(SM_CYBORDER), 0}, {"pink_frame", 2, RGB(255, 0, 255)}};
  for (auto& c : cases) {
    PenObject* p = pens.Find(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    LOGPEN lp;
    ::GetObjectA(p->m_hPen, sizeof lp, &lp);
    EXPECT_EQ(int(lp.lopnWidth.x), c.width) << c.name;
    EXPECT_EQ(lp.lopnColor, c.color);
  }
  EXPECT_EQ(pens.Find("Divider"), nullptr);
}

TEST_F(NamedTest, BitmapsLoadOnceAndKeepFourScaledCopies) {
  kxui::Host host;
  host.bitmapModule = BitmapModule();
  kxui::SetHost(host);
  BitmapList list;
  BitmapObject* menu = list.Get("VOICEMENU2");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->m_entries[0].hBitmap, nullptr);
  // Entry 0 holds the bitmap at its loaded size, and the scaled copies follow from entry 1.
  EXPECT_EQ(menu->m_entries[0].width, 40);
  EXPECT_EQ(menu, list.Get("VOICEMENU2"));
  // A request for the loaded size gives the original handle and uses up no copy.
  EXPECT_EQ(menu->GetScaled(40, 40), menu->m_entries[0].hBitmap);
  HBITMAP first = menu->GetScaled(20, 20);
  // With the 20 above, these sizes fill the four places for copies.
  for (int s : {21, 22, 23}) menu->GetScaled(s, s);
  EXPECT_EQ(menu->GetScaled(20, 20), first);  // still held
  menu->GetScaled(24, 24);  // the fifth size replaces the first copy
  EXPECT_EQ(menu->m_entries[1].width, 24);
  EXPECT_EQ(menu->m_entries[0].width, 40);
  BITMAP bm;
  ::GetObjectA(menu->GetScaled(22, 22), sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 22);
  // A missing bitmap is reported once and never stretched.
  wintest::ExpectBox("Corvala", "Error loading bitmap NO_SUCH_ICON", IDOK);
  // Even a missing name yields an object, and the same one on the next call. The failure shows
  // only in the null handle of entry 0, so a test of the pointer would not find it.
  BitmapObject* missing = list.Get("NO_SUCH_ICON");
  EXPECT_EQ(missing->m_entries[0].hBitmap, nullptr);
  EXPECT_EQ(list.Get("NO_SUCH_ICON"), missing);
  EXPECT_EQ(missing->GetScaled(10, 10), nullptr);
  // Drawn stretched, the loaded bitmap covers the target; the missing one
  // leaves it untouched.
  HDC dc = ::CreateCompatibleDC(nullptr);
  // A new memory DC holds a one-pixel monochrome bitmap, so a colour bitmap must be selected
  // before there is anything to compare.
  HBITMAP target = ::CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, target);
  RECT all{0, 0, 20, 20};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  DrawStretchedBitmap(dc, missing, &all, 0);
  EXPECT_EQ(::GetPixel(dc, 10, 10), RGB(255, 255, 255));
  DrawStretchedBitmap(dc, menu, &all, 0);
  HDC src = ::CreateCompatibleDC(nullptr);
  HGDIOBJ oldSrc = ::SelectObject(src, menu->m_entries[0].hBitmap);
  // The source is 40 pixels wide and the target 20, so target position 10 shows source position
  // 20.
  EXPECT_EQ(::GetPixel(dc, 10, 10), ::GetPixel(src, 20, 20));  // the middle lands in the middle
  ::SelectObject(src, oldSrc);
  ::DeleteDC(src);
  ::SelectObject(dc, old);
  ::DeleteObject(target);
  ::DeleteDC(dc);
  // The host is shared by the whole program, so the default one is put back for the tests that
  // follow.
  kxui::SetHost(kxui::Host());
}

TEST_F(NamedTest, PaneLayoutRules) {
  const int W = 300, H = 500;
  KXWindowAttr palette{WS_CHILD, 0, 0, 0, W, H};
  // The four panes tile the parent of 300 by 500: 258 takes the top 150 rows, 263 the single row
  // 150, 259 the 349 rows from 151 on, and 262 a column 12 wide at x = 288 beside the last two.
  struct Case {
    WORD pane;
    int x, y, w, h;
  } cases[] = {
      {258, 0, 0, W, 150}, {263, 0, 150, W - 12, 1}, {259, 0, 151, W - 12, H - 151}, {262, W - 12, 150, 12, H - 150}};
  for (auto& c : cases) {
    const PaneLayout* p = FindPaneLayout(c.pane);
    ASSERT_NE(p, nullptr);
    KXWindowAttr out{};
    PlacePane(&out, &palette, p);
    EXPECT_EQ(out.X, c.x) << c.pane;
    EXPECT_EQ(out.Y, c.y) << c.pane;
    EXPECT_EQ(out.W, c.w) << c.pane;
    EXPECT_EQ(out.H, c.h) << c.pane;
  }
  const WindowLayout& app = g_LayoutTable.kinds[1];
  // Pane 0 is 286 by 486, with strips 14 thick to its right and below it. The corner of 14 by 14
  // where the strips would meet belongs to none of the three.
  struct AppCase {
    int index;
    int x, y, w, h;
  } appCases[] = {{0, 0, 0, W - 14, H - 14}, {1, W - 14, 0, 14, H - 14}, {2, 0, H - 14, W - 14, 14}};
  for (auto& c : appCases) {
    int x, y, w, h;
    GetPaneRect(&x, &y, &w, &h, &palette, &app.panes[c.index]);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  // A top-level parent loses its frame and caption first.
  KXWindowAttr top{WS_OVERLAPPEDWINDOW, 0, 0, 0, W, H};
  KXWindowAttr out{};
  PlacePane(&out, &top, FindPaneLayout(258));
  // The frame is taken off on the left and on the right, hence twice its width.
  EXPECT_EQ(out.W, W - 2 * ::GetSystemMetrics(SM_CXFRAME));
  // The result points into the table itself and is no copy. An id of 0 gives the fifth row of the
  // first kind, not null; 999 gives null.
  EXPECT_EQ(FindPaneLayout(262), &g_LayoutTable.kinds[0].panes[2]);
  EXPECT_EQ(FindPaneLayout(0), &g_LayoutTable.kinds[0].panes[4]);
  EXPECT_EQ(FindPaneLayout(999), nullptr);
  KXWindowAttr client{WS_CHILD, 0, 0, 0, 800, 600}, win{};
  // The first kind takes a column 200 wide at full height, and the second gets the remaining 800 -
  // 200 = 600 from x = 200 on.
  PlaceWindow(&win, &client, &g_LayoutTable.kinds[0]);
  EXPECT_EQ(win.W, 200);
  EXPECT_EQ(win.H, 600);
  PlaceWindow(&win, &client, &g_LayoutTable.kinds[1]);
  EXPECT_EQ(win.X, 200);
  EXPECT_EQ(win.W, 600);
}

// A framework's attribute block: the same members and more.
struct FrameworkAttr {
  // A child style without a frame lets the parent's W and H count in full in the test below.
  DWORD Style = WS_CHILD | WS_VISIBLE;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, W = 0, H = 0;
  int Id = 0;
  std::string Menu;
};

// The placing functions accept this unrelated type, so they depend on member names shared with
// KXWindowAttr; renaming one on either side breaks the build.
TEST_F(NamedTest, PaneRulesTakeAFrameworksAttributes) {
  FrameworkAttr parent, pane, frameClient, window;
  parent.W = 300;
  parent.H = 500;
  pane.Id = 77;
  PlacePane(&pane, &parent, FindPaneLayout(262));
  EXPECT_EQ(pane.X, 300 - 12);
  EXPECT_EQ(pane.Y, 150);
  EXPECT_EQ(pane.W, 12);
  EXPECT_EQ(pane.H, 500 - 150);
  EXPECT_EQ(pane.Id, 77);  // the rest of the block is left alone
  int x, y, w, h;
  GetPaneRect(&x, &y, &w, &h, &parent, FindPaneLayout(259));
  EXPECT_EQ(w, 300 - 12);
  EXPECT_EQ(h, 500 - 151);
  frameClient.W = 800;
  frameClient.H = 600;
  PlaceWindow(&window, &frameClient, &g_LayoutTable.kinds[1]);
  EXPECT_EQ(window.X, 200);
  EXPECT_EQ(window.W, 600);
  EXPECT_EQ(window.H, 600);
}

TEST_F(NamedTest, CenterRectAndLabelBreaks) {
  RECT outer{10, 10, 110, 60}, out;
  // The outer rectangle is 100 by 50, so left = 10 + (100 - 40) / 2 = 40 and top = 10 + (50 - 20)
  // / 2 = 25.
  CenterRect(&outer, 40, 20, &out);
  EXPECT_EQ(out.left, 40);
  EXPECT_EQ(out.right, 80);
  EXPECT_EQ(out.top, 25);
  EXPECT_EQ(out.bottom, 45);
  // A width of 0, or a height of 200 where only 50 is available, falls back to the whole extent of
  // the outer rectangle.
  CenterRect(&outer, 0, 200, &out);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.bottom, 60);
  RECT self = outer;
  // Input and output are the same rectangle here, so the function must finish reading a side
  // before it overwrites it.
  CenterRect(&self, 50, 0, &self);
  EXPECT_EQ(self.left, 35);
  // A break is a space or an inner capital beyond the minimum: the space at 2 in "ab cd" counts
  // with minimum 1 but not with 2. Where several qualify a later one wins, as 8 over 4 in "Wait
  // for Call" and D over B in "aBcD".
  struct Case {
    const char* label;
    int minimum;
    int at;  // -1: no break
  } cases[] = {{"CallTransfer", 3, 4}, {"Menu", 1, -1}, {"ab cd", 1, 2}, {"aBcD", 0, 3}, {"ab cd", 2, -1},
               {"", 0, -1},           {"Wait for Call", 2, 8}};
  for (auto& c : cases) {
    const char* r = FindLabelBreak(c.label, c.minimum);
    EXPECT_EQ(r ? int(r - c.label) : -1, c.at) << c.label;
  }
}

TEST_F(NamedTest, BevelFrameStrips) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bm = ::CreateBitmap(10, 10, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, bm);
  RECT r{0, 0, 10, 10};
  // With a thickness of 2 the first brush fills rows and columns 0 to 1 and the second 8 to 9, so
  // (5, 5) must keep the bitmap's initial black.
  DrawBevelFrame(dc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)),
                 static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)), &r, 2);
  EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(::GetPixel(dc, 1, 5), RGB(255, 255, 255));
  EXPECT_EQ(::GetPixel(dc, 9, 5), RGB(128, 128, 128));
  EXPECT_EQ(::GetPixel(dc, 5, 8), RGB(128, 128, 128));
  EXPECT_EQ(::GetPixel(dc, 5, 5), RGB(0, 0, 0));
  ::SelectObject(dc, old);
  ::DeleteObject(bm);
  ::DeleteDC(dc);
}

LRESULT CALLBACK Quiet(HWND h, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(h, m, wp, lp); }

TEST_F(NamedTest, PumpSeesEscapeAndLeavesTheQuitMessage) {
  HWND w = PlainParent(Quiet);
  // Creating the window may leave messages in the queue, which would otherwise mix with the keys
  // posted below.
  Drain();
  // Only the press of Escape gives FALSE; its release and other keys do not.
  struct Case {
    UINT msg;
    WPARAM key;
    BOOL result;
  } cases[] = {{WM_KEYDOWN, VK_ESCAPE, FALSE}, {WM_KEYUP, VK_ESCAPE, TRUE}, {WM_KEYDOWN, 'A', TRUE}};
  for (auto& c : cases) {
    ::PostMessageA(w, c.msg, c.key, 1);
    EXPECT_EQ(PumpWaitingMessages(), c.result) << c.msg << " " << c.key;
  }
  ::PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 1);
  ::PostQuitMessage(5);
  ::PostMessageA(w, WM_USER, 0, 0);
  EXPECT_FALSE(PumpWaitingMessages());
  MSG m;
  // GetMessage returns 0 only for WM_QUIT, whose wParam is the exit code given to PostQuitMessage.
  // Taking it out here also keeps it from reaching a later test.
  ASSERT_FALSE(::GetMessageA(&m, nullptr, 0, 0));  // the quit message is still there
  EXPECT_EQ(m.wParam, 5u);
  ::DestroyWindow(w);
  Drain();
}

TEST_F(NamedTest, MessageBoxHelpers) {
  HWND owner = PlainParent(Quiet);
  wintest::ExpectBox("Corvala", "Unable to create font icon_label", IDOK);
  // The caption passed in is not the one shown: the box expected above is titled "Corvala".
  EXPECT_EQ(MessageBoxWndF(owner, "Unable to create font %s", "ignored", MB_ICONEXCLAMATION, "icon_label"), IDOK);
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  EXPECT_EQ(wintest::BoxesSeen()[0].type, UINT(MB_ICONEXCLAMATION));
  // An id without a string gives -1 and raises no box, which the unchanged count of 1 confirms
  // below.
  EXPECT_EQ(MessageBoxId(65000, "x", MB_OK), -1);
  EXPECT_EQ(MessageBoxModuleId(owner, nullptr, 65001, "x", MB_OK), -1);
  EXPECT_EQ(wintest::BoxesSeen().size(), 1u);
  // Texts are cut at 127 characters.
  std::string longText(300, 'x');
  wintest::ExpectBox("Corvala", std::string(127, 'x'), IDOK);
  MessageBoxF("%s", nullptr, MB_OK, longText.c_str());
  EXPECT_EQ(ChangeCursor(3, 0, 32514), 1);
  ::DestroyWindow(owner);
}

}  // namespace
