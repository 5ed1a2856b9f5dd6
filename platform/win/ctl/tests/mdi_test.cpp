// The MDI client: children, activation, the window menu and arrangement.
#include "fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace {

// Points at the running test's list; ChildProc records nothing while it is null.
std::vector<std::string>* gEvents = nullptr;
// Null until the client exists. The frame gets messages while it is being created, and FrameProc
// passes this value on with each of them.
HWND gClient = nullptr;

std::string Title(HWND h) {
  char t[64] = "";
  GetWindowTextA(h, t, sizeof t);
  return t;
}

// Both the child losing activation and the one gaining it get WM_MDIACTIVATE, with the gaining
// window in lParam. Going from One to Two therefore logs "One:off" and then "Two:on". The message
// still goes on to the default procedure.
LRESULT ChildProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_MDIACTIVATE && gEvents)
    gEvents->push_back(Title(h) + (reinterpret_cast<HWND>(lp) == h ? ":on" : ":off"));
  return DefMDIChildProcA(h, m, wp, lp);
}

LRESULT FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(h, gClient, m, wp, lp); }

class MdiTest : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    gEvents = &events;
    // Window classes last for the whole process, so they are registered by the first test only; a
    // second registration of the same name would fail.
    static bool reg = false;
    if (!reg) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ChildProc;
      wc.lpszClassName = "MdiTestChild";
      RegisterClassA(&wc);
      wc.lpfnWndProc = FrameProc;
      wc.lpszClassName = "MdiTestFrame";
      RegisterClassA(&wc);
      reg = true;
    }
    menu = CreateMenu();
    windowMenu = CreatePopupMenu();
    // An item of the program's own, so the tests can see that the child list is added after it,
    // behind a separator.
    AppendMenuA(windowMenu, MF_STRING, 90, "&Tile");
    AppendMenuA(menu, MF_POPUP, UINT_PTR(windowMenu), "&Window");
    frame = CreateWindowExA(0, "MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                            menu, nullptr, nullptr);
    SetMenu(frame, menu);
    // The client lists its children in windowMenu and numbers them from 1000, so the second child
    // has id 1001.
    CLIENTCREATESTRUCT ccs{windowMenu, 1000};
    RECT r;
    GetClientRect(frame, &r);
    gClient = client = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right,
                                       r.bottom, frame, nullptr, nullptr, &ccs);
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    // The frame takes the client and the children with it. The globals are cleared afterwards,
    // because the window procedures still use them during the destruction.
    DestroyWindow(frame);
    gEvents = nullptr;
    gClient = nullptr;
    ctltest::Test::TearDown();
  }
  // The client creates the child from this structure and answers with its window; the default
  // values leave place and size to it.
  HWND Make(const char* title) {
    MDICREATESTRUCTA mcs{"MdiTestChild", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, LPARAM(&mcs)));
  }
  // `max`, if given, receives whether the active child is maximised.
  HWND Active(BOOL* max = nullptr) { return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, LPARAM(max))); }
  std::vector<std::string> MenuTexts() {
    std::vector<std::string> v;
    // Reads by position, since a separator has no useful id; it comes out as an empty string. A
    // checked item gets "*" at its end.
    for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
      char t[64] = "";
      GetMenuStringA(windowMenu, UINT(i), t, sizeof t, MF_BYPOSITION);
      bool checked = GetMenuState(windowMenu, UINT(i), MF_BYPOSITION) & MF_CHECKED;
      v.push_back(std::string(t) + (checked ? "*" : ""));
    }
    return v;
  }
  std::vector<std::string> events;
  HMENU menu, windowMenu;
  HWND frame, client;
};

using V = std::vector<std::string>;

TEST_F(MdiTest, ChildrenActivateAndAreListedInTheWindowMenu) {
  HWND a = Make("One"), b = Make("Two"), c = Make("Three");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(GetDlgCtrlID(b), 1001);
  EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_MDICHILD);
  EXPECT_EQ(Active(), c);
  EXPECT_EQ(events, (V{"One:on", "One:off", "Two:on", "Two:off", "Three:on"}));
  EXPECT_EQ(MenuTexts(), (V{"&Tile", "", "&1 One", "&2 Two", "&3 Three*"}));
  events.clear();
  // A last argument of 0 asks for the next child and a nonzero one for the previous. From Three,
  // the last, next leads round to One.
  SendMessageA(client, WM_MDINEXT, 0, 0);
  EXPECT_EQ(Active(), a) << "next wraps around";
  SendMessageA(client, WM_MDINEXT, 0, 1);
  EXPECT_EQ(Active(), c);
  // Choosing a child in the window menu activates it through the frame.
  EXPECT_TRUE(winctl::ChooseMenuCommand(frame, 1001));
  EXPECT_EQ(Active(), b);
  EXPECT_EQ(MenuTexts().back(), "&3 Three");
  // Closing renumbers the rest and activates a neighbour.
  SendMessageA(b, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(Active(), c);
  // Three had id 1002; the gap left by Two is closed, so ids stay consecutive in the order of the
  // menu.
  EXPECT_EQ(GetDlgCtrlID(c), 1001);
  EXPECT_EQ(MenuTexts(), (V{"&Tile", "", "&1 One", "&2 Three*"}));
  DestroyWindow(c);  // without WM_MDIDESTROY
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(MenuTexts(), (V{"&Tile", "", "&1 One*"}));
  SetWindowTextA(a, "Renamed");
  EXPECT_EQ(MenuTexts().back(), "&1 Renamed*");
}

TEST_F(MdiTest, MaximizeTileAndCascade) {
  HWND a = Make("A"), b = Make("B");
  RECT area;
  GetClientRect(client, &area);
  // A child's outer rectangle in the client's coordinates, so that it can be compared with `area`,
  // which starts at 0,0.
  auto rectOf = [&](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT p{r.left, r.top};
    ScreenToClient(client, &p);
    return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
  };
  SendMessageA(client, WM_MDITILE, MDITILE_VERTICAL, 0);
  RECT ra = rectOf(a), rb = rectOf(b);
  EXPECT_EQ(ra.left, 0);
  // The first child's right edge is exclusive, so equality means the two touch without a gap or an
  // overlap.
  EXPECT_EQ(ra.right, rb.left) << "side by side";
  EXPECT_EQ(rb.right, area.right);
  EXPECT_EQ(ra.bottom - ra.top, area.bottom);
  SendMessageA(client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  ra = rectOf(a);
  rb = rectOf(b);
  EXPECT_EQ(ra.bottom, rb.top) << "one above the other";
  EXPECT_EQ(ra.right - ra.left, area.right);
  SendMessageA(client, WM_MDICASCADE, 0, 0);
  ra = rectOf(a);
  rb = rectOf(b);
  EXPECT_GT(rb.left, ra.left);
  EXPECT_GT(rb.top, ra.top);

  BOOL max = FALSE;
  SendMessageA(client, WM_MDIMAXIMIZE, WPARAM(a), 0);
  EXPECT_EQ(Active(&max), a);
  EXPECT_TRUE(max);
  EXPECT_EQ(rectOf(a).right - rectOf(a).left, area.right);
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(b), 0);
  EXPECT_EQ(rectOf(b).right - rectOf(b).left, area.right) << "the next child is maximised too";
  // `ra` still holds the place from the cascade, which is where the child must return when it
  // gives up the maximised state.
  EXPECT_EQ(rectOf(a).left, ra.left) << "the first is restored";
  SendMessageA(client, WM_MDIRESTORE, WPARAM(b), 0);
  Active(&max);
  EXPECT_FALSE(max);
  EXPECT_EQ(rectOf(b).left, rb.left);
}

// The pre-translate hook takes a plain function, so the client has to come from the global.
bool MdiKeys(MSG* m) { return TranslateMDISysAccel(gClient, m); }

TEST_F(MdiTest, TheFrameCaptionNamesTheMaximisedChild) {
  HWND a = Make("Alpha"), b = Make("Beta *");
  EXPECT_EQ(Title(frame), "Frame") << "no child is maximised";
  SendMessageA(client, WM_MDIMAXIMIZE, WPARAM(a), 0);
  EXPECT_EQ(Title(frame), "Frame - [Alpha]");
  // The frame's own text changes under the child's title, and the child's
  // title follows a rename.
  SetWindowTextA(frame, "Corvala - Lab");
  EXPECT_EQ(Title(frame), "Corvala - Lab - [Alpha]");
  SetWindowTextA(a, "Alpha *");
  EXPECT_EQ(Title(frame), "Corvala - Lab - [Alpha *]");
  // Renames the child that is not maximised; its new title shows up in the caption only once it is
  // activated below.
  SetWindowTextA(b, "Gamma");
  EXPECT_EQ(Title(frame), "Corvala - Lab - [Alpha *]") << "a child in the background is not shown";
  // Activating the other child maximises it in its place.
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(b), 0);
  EXPECT_EQ(Title(frame), "Corvala - Lab - [Gamma]");
  SendMessageA(client, WM_MDIRESTORE, WPARAM(b), 0);
  EXPECT_EQ(Title(frame), "Corvala - Lab");
  SendMessageA(client, WM_MDIMAXIMIZE, WPARAM(b), 0);
  // The child is maximised just before this, so the plain caption afterwards proves that arranging
  // has restored it.
  SendMessageA(client, WM_MDICASCADE, 0, 0);
  EXPECT_EQ(Title(frame), "Corvala - Lab") << "arranging restores the children";
  // Closing the last maximised child leaves the frame's own text.
  SendMessageA(client, WM_MDIMAXIMIZE, WPARAM(b), 0);
  // Destroying the maximised child hands its state to the remaining one, so the caption changes to
  // that title and does not fall back to the frame's own text.
  SendMessageA(client, WM_MDIDESTROY, WPARAM(b), 0);
  EXPECT_EQ(Title(frame), "Corvala - Lab - [Alpha *]") << "the next child takes the maximised place";
  SendMessageA(client, WM_MDIDESTROY, WPARAM(a), 0);
  EXPECT_EQ(Title(frame), "Corvala - Lab");
}

TEST_F(MdiTest, ControlF4AndF6) {
  HWND a = Make("A"), b = Make("B");
  ASSERT_EQ(Active(), b);
  // Placed inside the active child, so a key typed here has to find its way from a nested control
  // to the MDI client.
  HWND edit = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, b, nullptr, nullptr, nullptr);
  // F6 moves on only with Ctrl held. The layer reads the modifier state
  // from Qt, where an event of another test may have left Ctrl down.
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  MSG f6{b, WM_KEYDOWN, VK_F6, 0, 0, {0, 0}};
  EXPECT_EQ(TranslateMDISysAccel(client, &f6), ctrl ? TRUE : FALSE);
  // If Ctrl was down, the F6 above has moved to the other child; this makes B active again in
  // either case.
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(b), 0);
  // Without a client the key is not taken, whatever the state of Ctrl.
  EXPECT_FALSE(TranslateMDISysAccel(nullptr, &f6));
  // Keys typed into a hosted edit control of a child carry their modifiers.
  winctl::AddPreTranslateHandler(MdiKeys);
  QKeyEvent next(QEvent::KeyPress, Qt::Key_F6, Qt::ControlModifier);
  QCoreApplication::sendEvent(winui::InnerWidgetOf(edit), &next);
  EXPECT_EQ(Active(), a);
  // The program reads the keys as they were held with the control's keys.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  // The release event itself still carries the Ctrl modifier, so the state must follow the key
  // that was let go and not the modifier flags.
  QKeyEvent letGo(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendEvent(winui::InnerWidgetOf(edit), &letGo);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  // Ctrl+F4 closes the active child, so B has to be active again before the key is sent.
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(b), 0);
  QKeyEvent close(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
  QCoreApplication::sendEvent(winui::InnerWidgetOf(edit), &close);
  // Removed before the checks, so that the handler does not stay installed for later tests with a
  // client that no longer exists.
  winctl::RemovePreTranslateHandler(MdiKeys);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(Active(), a);
}

}  // namespace
