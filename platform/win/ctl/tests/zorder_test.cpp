// Windows in front: the z-order of MDI children as activation, drawing,
// hit testing and the mouse see it, and the child windows' captions with
// their title and buttons.
#include "fixture.h"

#include <win/mdi.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace {

HWND gClient = nullptr;
std::vector<std::pair<HWND, UINT>>* gInput = nullptr;

LRESULT ChildProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (gInput && (m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN)) gInput->push_back({h, m});
  return DefMDIChildProcA(h, m, wp, lp);
}

LRESULT FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(h, gClient, m, wp, lp); }

class ZOrderTest : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    static bool reg = false;
    if (!reg) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ChildProc;
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      wc.lpszClassName = "ZOrderChild";
      RegisterClassA(&wc);
      wc.lpfnWndProc = FrameProc;
      wc.lpszClassName = "ZOrderFrame";
      RegisterClassA(&wc);
      reg = true;
    }
    gInput = &input;
    menu = CreateMenu();
    windowMenu = CreatePopupMenu();
    AppendMenuA(windowMenu, MF_STRING, 90, "&Cascade");
    AppendMenuA(menu, MF_POPUP, UINT_PTR(windowMenu), "&Window");
    frame = CreateWindowExA(0, "ZOrderFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, menu,
                            nullptr, nullptr);
    SetMenu(frame, menu);
    CLIENTCREATESTRUCT ccs{windowMenu, 1000};
    RECT r;
    GetClientRect(frame, &r);
    gClient = client = CreateWindowExA(0, WC_MDICLIENTA, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right,
                                       r.bottom, frame, nullptr, nullptr, &ccs);
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    DestroyWindow(frame);
    gInput = nullptr;
    gClient = nullptr;
    ctltest::Test::TearDown();
  }
  HWND Make(const std::string& title) {
    MDICREATESTRUCTA mcs{"ZOrderChild", title.c_str(), nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, 0, 0};
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, LPARAM(&mcs)));
  }
  HWND Active(BOOL* max = nullptr) {
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, LPARAM(max)));
  }
  // A point of the MDI client in screen coordinates.
  POINT Screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(client, &p);
    return p;
  }
  // The window whose widget Qt shows (and delivers the mouse to) at a
  // screen point.
  HWND Shown(POINT p) {
    ctltest::Pump();
    QWidget* top = winui::WidgetOf(frame);
    QWidget* w = top->childAt(top->mapFromGlobal(QPoint(p.x, p.y)));
    for (; w; w = w->parentWidget())
      for (HWND h : shown)
        if (winui::WidgetOf(h) == w) return h;
    return nullptr;
  }
  // A left click as the window system delivers it: to the widget under the
  // point.
  void Click(POINT p, bool twice = false) {
    QWidget* top = winui::WidgetOf(frame);
    QWidget* w = top->childAt(top->mapFromGlobal(QPoint(p.x, p.y)));
    ASSERT_NE(w, nullptr);
    QPointF local = w->mapFromGlobal(QPointF(p.x, p.y));
    QPointF global(p.x, p.y);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    if (twice) {
      QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &dbl);
      QCoreApplication::sendEvent(w, &release);
    }
    ctltest::Pump();
  }
  RECT Placed(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    POINT p{r.left, r.top};
    ScreenToClient(client, &p);
    return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
  }
  std::vector<std::pair<HWND, UINT>> input;
  std::vector<HWND> shown;
  HMENU menu, windowMenu;
  HWND frame, client;
};

// With two, three and four overlapping children, whichever way a child is
// brought forward (activation, the window menu, a click on a part of it that
// shows, cascading) the one in front is the one drawn there, the one hit
// testing finds and the one a click reaches.
TEST_F(ZOrderTest, TheChildInFrontIsTheOneDrawnHitAndClicked) {
  for (int n : {2, 3, 4}) {
    SCOPED_TRACE(n);
    shown.clear();
    for (int i = 0; i < n; ++i) shown.push_back(Make("Child " + std::to_string(i + 1)));
    // Children open cascaded from the corner: every one covers this point,
    // and the first child alone shows its client near the corner.
    const POINT common = Screen(120, 140), firstOnly = Screen(10, 30);
    auto expectFront = [&](HWND want, const char* how) {
      SCOPED_TRACE(how);
      EXPECT_EQ(Active(), want);
      EXPECT_EQ(GetTopWindow(client), want);
      EXPECT_EQ(WindowFromPoint(common), want);
      EXPECT_EQ(Shown(common), want) << "drawn in front";
      input.clear();
      Click(common);
      ASSERT_FALSE(input.empty());
      EXPECT_EQ(input.front().first, want) << "clicked";
      EXPECT_EQ(Active(), want);
    };
    expectFront(shown.back(), "the newest child");
    for (int i = 0; i < n; ++i) {
      SendMessageA(client, WM_MDIACTIVATE, WPARAM(shown[size_t(i)]), 0);
      expectFront(shown[size_t(i)], "activated");
    }
    for (int i = n - 1; i >= 0; --i) {
      EXPECT_TRUE(winctl::ChooseMenuCommand(frame, UINT(1000 + i)));
      expectFront(shown[size_t(i)], "chosen in the window menu");
    }
    SendMessageA(client, WM_MDIACTIVATE, WPARAM(shown.back()), 0);
    input.clear();
    Click(firstOnly);
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input.front().first, shown.front());
    expectFront(shown.front(), "clicked where it shows");
    SendMessageA(client, WM_MDICASCADE, 0, 0);
    expectFront(shown.front(), "cascaded");
    // Cascading lays each child over the one before it: every child's
    // caption shows and reaches that child.
    for (HWND h : shown) {
      RECT r = Placed(h);
      POINT caption = Screen(r.left + 30, r.top + 10);
      EXPECT_EQ(WindowFromPoint(caption), h);
      EXPECT_EQ(Shown(caption), h);
    }
    SendMessageA(client, WM_MDITILE, MDITILE_VERTICAL, 0);
    for (HWND h : shown) {
      RECT r = Placed(h);
      POINT inside = Screen((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      EXPECT_EQ(Shown(inside), h);
      input.clear();
      Click(inside);
      EXPECT_EQ(Active(), h) << "tiled children activate on a click";
    }
    for (HWND h : shown) SendMessageA(client, WM_MDIDESTROY, WPARAM(h), 0);
  }
}

// The caption shows the title in the active or inactive colours and offers
// maximise (restore once maximised) and close; dragging it moves the child.
TEST_F(ZOrderTest, ChildCaptionsShowTheTitleAndTheirButtonsWork) {
  HWND a = Make("Alpha"), b = Make("Beta");
  shown = {a, b};
  ctltest::Pump();
  RECT ra;
  GetWindowRect(a, &ra);
  const int border = GetSystemMetrics(SM_CXFRAME);
  const int capMid = border + GetSystemMetrics(SM_CYCAPTION) / 2;
  const int width = ra.right - ra.left;
  auto hit = [](HWND h, int x, int y) {
    RECT r;
    GetWindowRect(h, &r);
    return SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(r.left + x, r.top + y));
  };
  struct Case {
    int x, y;
    LRESULT want;
  } cases[] = {
      {width / 3, capMid, HTCAPTION},
      {width - border - 10, capMid, HTCLOSE},
      {width - border - 10 - 18, capMid, HTMAXBUTTON},
      {width - border - 10 - 34, capMid, HTMINBUTTON},
      {1, 40, HTLEFT},
  };
  for (const Case& c : cases) EXPECT_EQ(hit(a, c.x, c.y), c.want) << c.x << "," << c.y;

  auto captionColour = [&](HWND h) {
    ctltest::Pump();
    QImage shot = winui::WidgetOf(h)->grab().toImage();
    return shot.pixel(width / 2, border + 2) & 0xFFFFFF;
  };
  const QRgb activeCap = QRgb(GetSysColor(COLOR_ACTIVECAPTION)), inactiveCap = QRgb(GetSysColor(COLOR_INACTIVECAPTION));
  auto rgb = [](QRgb bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); };
  EXPECT_EQ(captionColour(b), rgb(activeCap));
  EXPECT_EQ(captionColour(a), rgb(inactiveCap));
  // The title is drawn: the caption holds pixels of the text colour.
  {
    QImage shot = winui::WidgetOf(b)->grab().toImage();
    int ink = 0;
    for (int x = border; x < width / 2; ++x)
      for (int y = border; y < border + GetSystemMetrics(SM_CYCAPTION) - 1; ++y)
        if ((shot.pixel(x, y) & 0xFFFFFF) != rgb(activeCap)) ++ink;
    EXPECT_GT(ink, 20);
  }
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(a), 0);
  EXPECT_EQ(captionColour(a), rgb(activeCap));
  EXPECT_EQ(captionColour(b), rgb(inactiveCap));

  // Maximise from the caption's button, restore from the same place.
  const RECT before = Placed(a);
  Click(POINT{ra.left + width - border - 10 - 18, ra.top + capMid});
  BOOL max = FALSE;
  EXPECT_EQ(Active(&max), a);
  EXPECT_TRUE(max);
  RECT area;
  GetClientRect(client, &area);
  EXPECT_EQ(Placed(a).right - Placed(a).left, area.right);
  GetWindowRect(a, &ra);
  Click(POINT{ra.right - border - 10 - 18, ra.top + capMid});
  Active(&max);
  EXPECT_FALSE(max);
  EXPECT_EQ(Placed(a).left, before.left);
  EXPECT_EQ(Placed(a).right, before.right);
  // A double click on the caption maximises, another restores.
  GetWindowRect(a, &ra);
  Click(POINT{ra.left + width / 3, ra.top + capMid}, true);
  Active(&max);
  EXPECT_TRUE(max);
  GetWindowRect(a, &ra);
  Click(POINT{ra.left + width / 3, ra.top + capMid}, true);
  Active(&max);
  EXPECT_FALSE(max);

  // Dragging the caption moves the child by as much as the mouse moved.
  GetWindowRect(a, &ra);
  POINT start{ra.left + width / 3, ra.top + capMid};
  SetCursorPos(start.x + 40, start.y + 25);
  PostMessageA(a, WM_MOUSEMOVE, MK_LBUTTON, 0);
  PostMessageA(a, WM_LBUTTONUP, 0, 0);
  SendMessageA(a, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(start.x, start.y));
  EXPECT_EQ(Placed(a).left, before.left + 40);
  EXPECT_EQ(Placed(a).top, before.top + 25);
  EXPECT_EQ(GetCapture(), nullptr);

  // Close.
  GetWindowRect(b, &ra);
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(b), 0);
  Click(POINT{ra.right - border - 10, ra.top + capMid});
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(Active(), a);
}

}  // namespace
