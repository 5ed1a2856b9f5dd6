// Windows, messages, the queue, timers and capture.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/uiqt.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <QtGlobal>

#include <string>
#include <thread>
#include <vector>

namespace {

// One message as LogProc received it. The handle is kept as a plain value, so an entry can still
// be compared with a window that has been destroyed since.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
// Shared by every window whose messages reach LogProc, in order of arrival, so it shows how
// messages of different windows interleave. Tests clear it right before the step they examine;
// otherwise creation messages would mix into the result.
std::vector<Seen> g_log;
// What LogProc answers to WM_CREATE. Zero lets creation go on and -1 makes CreateWindowExA fail.
LRESULT g_createResult = 0;
// FALSE makes LogProc refuse WM_NCCREATE, which ends creation before WM_CREATE is sent.
BOOL g_ncCreateResult = TRUE;

// Logs a message before answering it, so messages that DefWindowProcA sends from inside its own
// handling come later in g_log than the message that caused them. The paint test needs this:
// WM_PAINT is logged ahead of the WM_ERASEBKGND it gives rise to.
LRESULT CALLBACK LogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  g_log.push_back({h, m, wp, lp});
  if (m == WM_CREATE) return g_createResult;
  if (m == WM_NCCREATE && !g_ncCreateResult) return FALSE;
  return DefWindowProcA(h, m, wp, lp);
}

const char* kClass = "WinTestLog";

// The class lives as long as the process while SetUp runs for each test, and registering the same
// name a second time would fail, hence the static flag.
void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = LogProc;
  // Room for two 32-bit values, at offsets 0 and 4. WindowDataAndGeometry writes at offset 4 and
  // expects offset 8 to be past the end.
  wc.cbWndExtra = 8;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour stands in for a brush handle as its index plus one, because index 0 is a valid
  // colour and a null brush means no background.
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassA(&wc), 0);
}

// Picks from g_log the messages of one window that are listed in the filter. Arrival order and
// repeats are kept, so the size of the result also counts messages: two WM_PAINT entries give two
// elements. The order of the filter itself has no effect.
std::vector<UINT> Messages(HWND h, std::initializer_list<UINT> only) {
  std::vector<UINT> r;
  for (auto& s : g_log)
    if (s.hwnd == h)
      for (UINT m : only)
        if (s.msg == m) r.push_back(m);
  return r;
}

class WindowTest : public ::testing::Test {
 protected:
  // The log and the two creation answers are globals that outlive a test, so a test that made
  // creation fail would otherwise spoil the next one.
  void SetUp() override {
    RegisterOnce();
    g_log.clear();
    g_createResult = 0;
    g_ncCreateResult = TRUE;
  }
  // Empties the queue without calling TranslateMessage, so key messages taken here produce no
  // WM_CHAR. Tests that expect characters run their own loop.
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
};

TEST_F(WindowTest, CreationAndDestructionOrder) {
  HWND top = CreateWindowExA(0, kClass, "Top", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top);
  // One filter serves both windows. It includes the two destroy messages, so an early teardown
  // during creation would show up as extra elements.
  const std::initializer_list<UINT> life = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
                                            WM_SIZE,          WM_MOVE,     WM_DESTROY,    WM_NCDESTROY};
  EXPECT_EQ(Messages(top, life), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // For a WS_CHILD window the menu argument carries the control identifier, which GetDlgCtrlID has
  // to return as 7 below.
  HWND child = CreateWindowExA(0, kClass, "Child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, top, (HMENU)7, nullptr, nullptr);
  ASSERT_TRUE(child);
  // A child gets no WM_GETMINMAXINFO; its parent hears of it.
  EXPECT_EQ(Messages(child, life), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // WM_PARENTNOTIFY packs the event into the low word of wParam and the child's handle into
  // lParam. Both are checked, so a notice about another child or event does not count.
  bool notified = false;
  for (auto& s : g_log)
    if (s.hwnd == top && s.msg == WM_PARENTNOTIFY && LOWORD(s.wp) == WM_CREATE && HWND(s.lp) == child) notified = true;
  EXPECT_TRUE(notified);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetParent(child), top);

  g_log.clear();
  ASSERT_TRUE(DestroyWindow(top));
  // Handle and message are stored as pairs because Messages looks at one window at a time and
  // would lose the order between parent and child.
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : g_log)
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.push_back({s.hwnd, s.msg});
  // Destroy goes parent first, non-client destroy children first.
  std::vector<std::pair<HWND, UINT>> want = {{top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, want);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
}

// A window made with no client area (a helper of zero size) is made,
// drawn on and scrolled like any other: its client image is never an empty
// image that painting on is refused for.
TEST_F(WindowTest, AWindowOfZeroSizeHasAClientImageToDrawOn) {
  // Static because a lambda passed as a plain function pointer cannot capture a local. A static
  // also survives a repeated run of the test, so it is cleared first.
  static std::vector<std::string> warnings;
  warnings.clear();
  // (Only the painter's: the first window of a process may bring the
  // platform's own notes.)
  QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.startsWith("QPainter")) warnings.push_back(text.toStdString());
  });
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  HDC dc = GetDC(h);
  // The 10 by 10 fill lies wholly outside the 0 by 0 client. It must still find an image that a
  // painter can be opened on.
  RECT r{0, 0, 10, 10};
  FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(h, dc);
  ScrollWindow(h, 0, 5, nullptr, nullptr);
  DestroyWindow(h);
  // The message handler is global to the process, so the former one goes back before the result is
  // checked.
  qInstallMessageHandler(old);
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

// A window that is not a child is only owned by the parent it was made
// with: a window of its own, at its screen place, that stays usable while
// its owner is disabled (as under a modal dialog it owns).
TEST_F(WindowTest, AnOwnedPopupIsAWindowOfItsOwnThatADisabledOwnerLeavesEnabled) {
  HWND top = CreateWindowExA(0, kClass, "Owner", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  // None of the three styles has WS_CHILD, so the parent argument is expected to become an owner
  // each time. WS_OVERLAPPED is zero, which makes the last case a plain captioned window.
  for (DWORD style : {DWORD(WS_POPUP), DWORD(WS_POPUP | WS_CAPTION), DWORD(WS_OVERLAPPED | WS_CAPTION)}) {
    SCOPED_TRACE(style);
    HWND owned = CreateWindowExA(0, kClass, "Owned", style, 120, 90, 80, 60, top, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    EXPECT_FALSE(IsChild(top, owned));
    ASSERT_NE(winui::WidgetOf(owned), nullptr);
    EXPECT_TRUE(winui::WidgetOf(owned)->isWindow());
    // The owner stands at (10, 10), so a position taken relative to it would come out beyond (120,
    // 90). The exact values show that the coordinates were read as screen coordinates.
    RECT r{};
    GetWindowRect(owned, &r);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 90);
    // Disabling a Qt widget also disables its child widgets that are not windows. The enabled
    // state is therefore checked twice, through the Windows call and on the widget itself.
    EnableWindow(top, FALSE);
    EXPECT_TRUE(IsWindowEnabled(owned));
    EXPECT_TRUE(winui::WidgetOf(owned)->isEnabled()) << "the disabled owner left it usable";
    EnableWindow(top, TRUE);
    DestroyWindow(owned);
  }
  DestroyWindow(top);
}

// Creation can be refused at two points, and how much is torn down depends on how far it got.
// After a refused WM_NCCREATE just WM_NCDESTROY follows; after -1 from WM_CREATE the window gets
// WM_DESTROY as well.
TEST_F(WindowTest, FailedCreationLeavesNoWindow) {
  struct Case {
    BOOL nc;
    LRESULT create;
    // Compared with the whole log rather than a filtered one, so an extra message of any kind
    // fails the case.
    std::vector<UINT> tail;
  } cases[] = {
      {FALSE, 0, {WM_NCCREATE, WM_NCDESTROY}},
      {TRUE, -1, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (auto& c : cases) {
    g_log.clear();
    g_ncCreateResult = c.nc;
    g_createResult = c.create;
    HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(h, nullptr);
    ASSERT_FALSE(g_log.empty());
    // CreateWindowExA returned null, so the handle of the short-lived window can be had just from
    // the first logged message. The assertion before it keeps front() from being called on an
    // empty log.
    HWND made = g_log.front().hwnd;
    EXPECT_FALSE(IsWindow(made));
    std::vector<UINT> got;
    for (auto& s : g_log) got.push_back(s.msg);
    EXPECT_EQ(got, c.tail);
  }
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The class exists here, but a WS_CHILD window cannot be made without a parent.
  EXPECT_EQ(CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Answers WM_USER with wParam n by sending itself n - 1 and adding one to the result, so the
// answer is n + 1 and each level needs the nested send to have finished. For 2 it is 1 + (1 + 1) =
// 3. Other messages go on to LogProc.
LRESULT CALLBACK ReentrantProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    if (wp == 0) return 1;
    return 1 + SendMessageA(h, WM_USER, wp - 1, 0);
  }
  return LogProc(h, m, wp, lp);
}

TEST_F(WindowTest, SendMessageIsSynchronousAndReentrant) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  // The procedure is swapped after creation, and the call hands back the one it replaced.
  WNDPROC old = (WNDPROC)SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)ReentrantProc);
  EXPECT_EQ(old, LogProc);
  EXPECT_EQ(SendMessageA(h, WM_USER, 5, 0), 6);
  // The getter without Ptr in its name must return the same procedure, so its result has to be
  // wide enough for a function address.
  EXPECT_EQ((WNDPROC)GetWindowLongA(h, GWL_WNDPROC), ReentrantProc);
  DestroyWindow(h);
  // The handle no longer names a window, so no procedure runs and the result is 0, where
  // ReentrantProc would have given 2.
  EXPECT_EQ(SendMessageA(h, WM_USER, 1, 0), 0);
}

TEST_F(WindowTest, PostedMessagesKeepOrderAndQuitEndsLoop) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 5; ++i) PostMessageA(h, WM_USER + 1, WPARAM(i), 0);
  PostQuitMessage(3);
  g_log.clear();
  MSG m;
  int got = 0;
  // GetMessageA returns zero for WM_QUIT, which ends the loop with that message still in m. The
  // exit code 3 can therefore be read from wParam afterwards.
  while (GetMessageA(&m, nullptr, 0, 0)) {
    DispatchMessageA(&m);
    if (m.message == WM_USER + 1) ++got;
  }
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // Posted messages come before the quit message, in posting order.
  std::vector<WPARAM> seq;
  for (auto& s : g_log)
    if (s.msg == WM_USER + 1) seq.push_back(s.wp);
  EXPECT_EQ(seq, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(PostMessageA(HWND(0x7777770), WM_USER, 0, 0));
  DestroyWindow(h);
  Drain();
}

TEST_F(WindowTest, TimersArriveThroughTheQueueAndStop) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // For a timer tied to a window the result just reports success, here as exactly 1. It is not the
  // identifier, which stays 42 and comes back in wParam.
  ASSERT_EQ(SetTimer(h, 42, 10, nullptr), 1u);
  int ticks = 0;
  MSG m;
  // Ticks are counted as they are taken from the queue, not in the window procedure, so the test
  // covers delivery through GetMessageA. That call waits until the next tick is due.
  while (ticks < 3 && GetMessageA(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER && m.hwnd == h && m.wParam == 42) ++ticks;
    DispatchMessageA(&m);
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(KillTimer(h, 42));
  // The first call removed the timer, so a second one finds nothing and reports failure.
  EXPECT_FALSE(KillTimer(h, 42));
  // Forty milliseconds span four periods of the 10 ms timer, so one that was still running would
  // have a tick to deliver in the loop below.
  Sleep(40);
  bool more = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_TIMER && m.hwnd == h) more = true;
    DispatchMessageA(&m);
  }
  EXPECT_FALSE(more);
  DestroyWindow(h);
}

TEST_F(WindowTest, CaptureMovesAndReportsChanges) {
  HWND a = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  // Cleared so that the count below covers the handover from a to b and nothing earlier.
  g_log.clear();
  // SetCapture returns the window that held the capture before, and that window is told of its
  // loss with a single WM_CAPTURECHANGED.
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(Messages(a, {WM_CAPTURECHANGED}).size(), 1u);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  SetCapture(a);
  // Destroying the holder has to give up the capture too; otherwise GetCapture would return the
  // handle of a window that is gone.
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(b);
}

TEST_F(WindowTest, MouseCoordinatesAreSignExtended) {
  // Each coordinate is cut to 16 bits: -5 is stored as 65536 - 5 = 65531. GET_X_LPARAM reads the
  // word back as signed, while LOWORD leaves it unsigned and would place the point far to the
  // right.
  LPARAM lp = MAKELPARAM(-5, -300);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), -300);
  EXPECT_EQ(LOWORD(lp), 65531);
}

TEST_F(WindowTest, WindowDataAndGeometry) {
  HWND top = CreateWindowExA(0, kClass, "Geo", WS_POPUP | WS_VISIBLE, 100, 50, 200, 120, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, kClass, "", WS_CHILD | WS_BORDER | WS_VISIBLE, 10, 20, 60, 40, top, (HMENU)3, nullptr, nullptr);
  RECT r;
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 58);  // one-pixel border on each side
  EXPECT_EQ(r.bottom, 38);
  // The top window has no frame and stands at (100, 50), so a child at (10, 20) inside it has its
  // outer corner at (110, 70). Its client area starts one border pixel further in, at (111, 71).
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 111);
  EXPECT_EQ(p.y, 71);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 0);
  // The child covers 110 to 170 across and 70 to 110 down. The point (115, 75) falls inside it,
  // while (105, 55) is over the top window alone.
  EXPECT_EQ(WindowFromPoint(POINT{115, 75}), child);
  EXPECT_EQ(WindowFromPoint(POINT{105, 55}), top);
  char name[32];
  EXPECT_EQ(GetClassNameA(child, name, sizeof name), int(strlen(kClass)));
  EXPECT_STREQ(name, kClass);
  // Extra bytes and user data.
  EXPECT_EQ(SetWindowLongA(child, 4, 0x12345678), 0);
  EXPECT_EQ(GetWindowLongA(child, 4), 0x12345678);
  // Reading a word at the same offset gives the low half of the stored value, as the bytes lie in
  // little-endian order.
  EXPECT_EQ(GetWindowWord(child, 4), 0x5678);
  EXPECT_EQ(GetWindowLongA(child, 8), 0);  // past the end
  int local = 0;
  SetWindowLongPtrA(child, GWLP_USERDATA, (LONG_PTR)&local);
  EXPECT_EQ((int*)GetWindowLongPtrA(child, GWLP_USERDATA), &local);
  SetWindowTextA(top, "Renamed");
  char text[16];
  EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 7);
  EXPECT_STREQ(text, "Renamed");
  // The size counts the terminator: a buffer of 4 takes three characters and a zero, and the
  // result is the 3 characters copied.
  EXPECT_EQ(GetWindowTextA(top, text, 4), 3);
  EXPECT_STREQ(text, "Ren");
  MoveWindow(child, 5, 6, 30, 30, TRUE);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 28);
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // worked. The child is enabled before both calls, so both return FALSE.
  EXPECT_TRUE(EnableWindow(child, TRUE) == FALSE);
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  DestroyWindow(top);
  Drain();
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndValidates) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  // Takes the first paint of the new window out of the way, so that the log holds just the one
  // asked for below.
  Drain();
  g_log.clear();
  // Invalidated before the message is posted, and still painted after it: a paint waits until no
  // posted message is left. TRUE asks for the background to be erased as part of that paint.
  InvalidateRect(h, nullptr, TRUE);
  PostMessageA(h, WM_USER + 2, 0, 0);
  Drain();
  auto seq = Messages(h, {WM_USER + 2, WM_PAINT, WM_ERASEBKGND});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_USER + 2, WM_PAINT, WM_ERASEBKGND}));
  // The background brush (button face) was painted.
  const QImage* img = winui::ClientImage(h);
  ASSERT_TRUE(img);
  // The mask drops the alpha byte, so just the colour is compared.
  EXPECT_EQ(img->pixel(5, 5) & 0xFFFFFF, 0xC0C0C0u);
  RECT u;
  // BeginPaint inside the default handling emptied the update region. If it did not, the queue
  // would keep producing WM_PAINT and Drain would not end.
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  DestroyWindow(h);
}

}  // namespace

// Qt's input arrives as Windows messages: hit test and cursor first, then
// the posted mouse message in client coordinates.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>
#include <QWidget>
#include <QCoreApplication>

namespace {

TEST_F(WindowTest, QtMouseInputBecomesMessagesInWindowsOrder) {
  HWND top = CreateWindowExA(0, kClass, "", WS_POPUP | WS_VISIBLE, 50, 60, 100, 80, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, top, (HMENU)1, nullptr, nullptr);
  Drain();
  g_log.clear();
  QWidget* w = winui::WidgetOf(child);
  ASSERT_TRUE(w);
  QPointF local(5, 7);
  // The screen point is the sum of the top window's place, the child's place in it and the local
  // point, here (65, 77). Neither window has a frame to add.
  QPointF global(50 + 10 + 5, 60 + 10 + 7);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  // sendEvent returns once Qt has handled the event, but the mouse message is then waiting in the
  // queue. The Drain that follows brings it to LogProc.
  QCoreApplication::sendEvent(w, &press);
  Drain();
  auto seq = Messages(child, {WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN}));
  for (auto& s : g_log)
    if (s.hwnd == child && s.msg == WM_LBUTTONDOWN) {
      EXPECT_EQ(GET_X_LPARAM(s.lp), 5);
      EXPECT_EQ(GET_Y_LPARAM(s.lp), 7);
      EXPECT_EQ(s.wp, WPARAM(MK_LBUTTON | MK_SHIFT));
    }
  // With the capture set, a move left of the window arrives with negative x.
  SetCapture(child);
  g_log.clear();
  // The child's client area starts at (60, 70) on screen, so the local point (-20, 3) is (40, 73).
  // A move has no button of its own; the held left button is given in the buttons argument.
  QMouseEvent move(QEvent::MouseMove, QPointF(-20, 3), QPointF(40, 73), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
  Drain();
  // Without this flag the test would pass when no move message arrived, since the check inside the
  // loop would not run.
  bool seen = false;
  for (auto& s : g_log)
    if (s.hwnd == child && s.msg == WM_MOUSEMOVE) {
      seen = true;
      EXPECT_EQ(GET_X_LPARAM(s.lp), -20);
    }
  EXPECT_TRUE(seen);
  ReleaseCapture();
  DestroyWindow(top);
  Drain();
}

}  // namespace

namespace {

TEST_F(WindowTest, TranslateMessagePutsTheCharacterNext) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Drain();
  // The low word is a repeat count of 1 and the high word carries the character 'a'. The expected
  // WM_CHAR holds that lower-case letter although the virtual key is 'A'.
  PostMessageA(h, WM_KEYDOWN, 'A', 1 | (LPARAM('a') << 16));
  // Already queued when the key is translated, so the character has to be placed ahead of it.
  // Adding WM_CHAR at the end of the queue would give the order keydown, user message, character.
  PostMessageA(h, WM_USER + 3, 0, 0);
  g_log.clear();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  auto seq = Messages(h, {WM_KEYDOWN, WM_CHAR, WM_USER + 3});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_USER + 3}));
  for (auto& s : g_log)
    if (s.msg == WM_CHAR) {
      EXPECT_EQ(s.wp, WPARAM('a'));
    }
  DestroyWindow(h);
}

}  // namespace

namespace {

// Windows-1252 bytes and the characters they stand for: the euro sign, a
// letter of the 0x80 row and the five unassigned bytes, which keep their
// C1 code points.
const struct {
  // A string of one byte plus terminator, so it can be appended to a caption. The typing test uses
  // just its first byte.
  const char* bytes;
  char16_t ch;
} kCp1252[] = {{"\x80", 0x20AC}, {"\x8C", 0x0152}, {"\x81", 0x0081}, {"\x8D", 0x008D},
               {"\x8F", 0x008F}, {"\x90", 0x0090}, {"\x9D", 0x009D}, {"\xE9", 0x00E9}};

TEST_F(WindowTest, CaptionsShowWindows1252Text) {
  for (const auto& c : kCp1252) {
    std::string caption = std::string("A") + c.bytes;
    HWND h = CreateWindowExA(0, kClass, caption.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(h);
    QString want = QStringLiteral("A") + QChar(c.ch);
    EXPECT_EQ(winui::WidgetOf(h)->windowTitle(), want) << caption;
    // The new caption starts with another letter, so a title left over from creation cannot pass
    // for the changed one. The text is then read back as bytes to cover the way out as well as the
    // way in.
    std::string again = std::string("B") + c.bytes;
    SetWindowTextA(h, again.c_str());
    EXPECT_EQ(winui::WidgetOf(h)->windowTitle(), QStringLiteral("B") + QChar(c.ch)) << again;
    char back[8] = {};
    GetWindowTextA(h, back, sizeof back);
    EXPECT_EQ(std::string(back), again);
    DestroyWindow(h);
  }
}

TEST_F(WindowTest, TypedCharactersArriveAsWindows1252Bytes) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  SetFocus(h);
  Drain();
  for (const auto& c : kCp1252) {
    Drain();
    SetFocus(h);
    g_log.clear();
    // The key code is unknown, so the character can be told just from the event's text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c.ch)));
    QCoreApplication::sendEvent(winui::WidgetOf(h), &press);
    MSG m;
    // Unlike Drain, this loop calls TranslateMessage, which is what turns a key message into
    // WM_CHAR.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    std::vector<WPARAM> chars;
    for (auto& s : g_log)
      if (s.hwnd == h && s.msg == WM_CHAR) chars.push_back(s.wp);
    // The cast to unsigned char matters for bytes from 0x80 up. Where char is signed, 0x80 would
    // widen to a huge WPARAM instead of 128.
    EXPECT_EQ(chars, std::vector<WPARAM>{WPARAM(static_cast<unsigned char>(c.bytes[0]))}) << int(c.ch);
  }
  // A character Windows-1252 has no byte for types nothing.
  g_log.clear();
  // Neither a key message nor a character may appear. As no WM_KEYDOWN is queued at all, Drain is
  // enough here although it does not translate.
  QKeyEvent han(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x4E2D)));
  QCoreApplication::sendEvent(winui::WidgetOf(h), &han);
  Drain();
  EXPECT_TRUE(Messages(h, {WM_KEYDOWN, WM_CHAR}).empty());
  DestroyWindow(h);
}

// Ctrl+P and Shift+Tab typed and let go while the program was busy (every
// key event in before any message is taken): each key message, when taken
// from the queue, reads the modifiers as they were held when it was typed,
// not as they are by then.
TEST_F(WindowTest, AKeyTypedWhileBusyIsReadWithTheModifiersHeldThen) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  SetFocus(h);
  Drain();
  struct Typed {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
  };
  // The modifiers in this table are those held before the event: pressing Control carries none and
  // releasing it still carries Control. The expected text below shows the state after the event,
  // so a modifier key's own change has to be added.
  const Typed typed[] = {
      {QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier},  {QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier},
      {QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier}, {QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier},
      {QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier},    {QEvent::KeyPress, Qt::Key_Tab, Qt::ShiftModifier},
      {QEvent::KeyRelease, Qt::Key_Tab, Qt::ShiftModifier}, {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier},
      {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier},
  };
  for (const Typed& t : typed) {
    QKeyEvent e(t.type, t.key, t.mods);
    QCoreApplication::sendEvent(winui::WidgetOf(h), &e);
  }
  // Collects one word per key message: + or - for down or up, the key, then ^ if Control and $ if
  // Shift reads as held at that moment.
  std::string seen;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd == h && (m.message == WM_KEYDOWN || m.message == WM_KEYUP)) {
      seen += m.message == WM_KEYDOWN ? "+" : "-";
      seen += m.wParam == VK_CONTROL ? "ctrl"
              : m.wParam == VK_SHIFT ? "shift"
              : m.wParam == VK_TAB   ? "tab"
                                     : std::string(1, char(m.wParam));
      // GetKeyState reports a held key in the top bit of its result, which makes the value
      // negative.
      if (GetKeyState(VK_CONTROL) < 0) seen += "^";
      if (GetKeyState(VK_SHIFT) < 0) seen += "$";
      seen += " ";
    }
    DispatchMessageA(&m);
  }
  // By the time the first message is taken, both modifiers have been let go. Still +P reads ^ and
  // +tab reads $, while -ctrl and -shift read nothing, as their own release is counted in.
  EXPECT_EQ(seen, "+ctrl^ +P^ -P^ -ctrl +shift$ +tab$ -tab$ -shift +A ");
  DestroyWindow(h);
}

// A window inside a child window that has a frame of its own (a document
// window with caption and sizing border): what the screen shows of it and
// where a click on it lands agree with the window's own client coordinates.
TEST_F(WindowTest, AGrandchildSitsInsideItsParentsFrameOnScreenAndForTheMouse) {
  HWND top = CreateWindowExA(0, kClass, "", WS_POPUP | WS_VISIBLE, 40, 30, 500, 400, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_TRUE(top);
  struct Case {
    // The cases differ in how far the client area lies inside the outer edge: no frame, a
    // one-pixel border, and a caption with sizing frame.
    DWORD style;
  } cases[] = {{WS_CHILD | WS_VISIBLE}, {WS_CHILD | WS_VISIBLE | WS_BORDER},
               {WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND doc = CreateWindowExA(0, kClass, "doc", c.style, 20, 10, 300, 250, top, nullptr, nullptr, nullptr);
    HWND pane = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 7, 9, 100, 80, doc, nullptr, nullptr, nullptr);
    ASSERT_TRUE(doc && pane);
    Drain();
    POINT origin{0, 0};
    ClientToScreen(pane, &origin);
    QPoint shown = winui::WidgetOf(pane)->mapToGlobal(QPoint(0, 0));
    // Compares Qt's idea of the pane's place with the Windows one. Without a frame it is (40 + 20
    // + 7, 30 + 10 + 9) = (67, 49), and the one-pixel border makes it (68, 50). No numbers are
    // written here because the caption's frame depends on system sizes.
    EXPECT_EQ(shown, QPoint(origin.x, origin.y));
    // A press on the pane's pixel (5, 6) arrives at its client point (5, 6).
    g_log.clear();
    QPointF global = winui::WidgetOf(pane)->mapToGlobal(QPointF(5, 6));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(winui::WidgetOf(pane), &press);
    // Lets the button go again, so the next case does not start with one held.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 6), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(winui::WidgetOf(pane), &release);
    Drain();
    bool pressed = false;
    // The loop looks at presses of every logged window, so one that lands on the document or the
    // top window fails the handle check instead of going unnoticed.
    for (auto& s : g_log)
      if (s.msg == WM_LBUTTONDOWN) {
        EXPECT_EQ(s.hwnd, pane);
        EXPECT_EQ(GET_X_LPARAM(s.lp), 5);
        EXPECT_EQ(GET_Y_LPARAM(s.lp), 6);
        pressed = true;
      }
    EXPECT_TRUE(pressed);
    DestroyWindow(doc);
  }
  DestroyWindow(top);
}

// While a message box is up, the program's windows still paint what became
// invalid (a frame widened just before its start-up question shows whole).
TEST_F(WindowTest, WindowsPaintWhileAMessageBoxIsUp) {
  HWND top = CreateWindowExA(0, kClass, "", WS_POPUP | WS_VISIBLE, 40, 30, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
  HWND strip = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 30, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && strip);
  Drain();
  // Widening the top window and then the strip leaves newly exposed parts to paint. Nothing is
  // drained afterwards, so that painting is still due when the box opens.
  SetWindowPos(top, nullptr, 0, 0, 600, 200, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(strip, nullptr, 0, 0, 600, 30, SWP_NOMOVE | SWP_NOZORDER);
  g_log.clear();
  const char* before = std::getenv("CORVALA_SCRIPTED_ANSWERS");
  // Copied into a string at once, because the pointer from getenv may no longer be good after
  // setenv.
  const std::string was = before ? before : "";
  setenv("CORVALA_SCRIPTED_ANSWERS", "0", 1);
  bool paintedDuringBox = false;
  // MessageBoxA does not return until the box is closed, so the check and the closing must run
  // from inside its event loop. A timer does that, 300 ms after the loop has had time to paint.
  QTimer::singleShot(300, [&] {
    // Noted before the box is closed. A paint seen after MessageBoxA returned would not show that
    // it happened while the box was up.
    paintedDuringBox = !Messages(strip, {WM_PAINT}).empty();
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* mb = qobject_cast<QMessageBox*>(w)) mb->done(IDOK);
  });
  MessageBoxA(top, "Restore?", "Corvala", MB_OK);
  // A variable that was not set before is removed rather than set to an empty text, as the two are
  // different to code that reads it.
  if (before) setenv("CORVALA_SCRIPTED_ANSWERS", was.c_str(), 1); else unsetenv("CORVALA_SCRIPTED_ANSWERS");
  EXPECT_TRUE(paintedDuringBox) << "the widened strip was painted while the box was up";
  DestroyWindow(top);
}

// Keypad keys arrive as the keypad's own virtual keys (accelerators such as
// keypad plus tell them from the main keyboard's), and still type their
// characters; the same keys of the main keyboard keep theirs.
TEST_F(WindowTest, KeypadKeysHaveTheirOwnVirtualKeys) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  struct Case {
    int key;
    const char* text;
    bool keypad;
    // The key 7 appears twice, as VK_NUMPAD0 + 7 from the keypad and as '7' from the main
    // keyboard. Keypad Enter has no virtual key of its own and is expected as VK_RETURN.
    WPARAM vk;
  } cases[] = {{Qt::Key_Plus, "+", true, VK_ADD},      {Qt::Key_Minus, "-", true, VK_SUBTRACT},
               {Qt::Key_Asterisk, "*", true, VK_MULTIPLY}, {Qt::Key_Slash, "/", true, VK_DIVIDE},
               {Qt::Key_7, "7", true, VK_NUMPAD0 + 7}, {Qt::Key_Period, ".", true, VK_DECIMAL},
               {Qt::Key_Enter, "\r", true, VK_RETURN},  {Qt::Key_7, "7", false, '7'},
               {Qt::Key_Minus, "-", false, '-'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Drain();
    SetFocus(h);
    g_log.clear();
    // Both sevens have the same Qt key and text, so the keypad modifier is the one thing that
    // tells them apart.
    QKeyEvent press(QEvent::KeyPress, c.key, c.keypad ? Qt::KeypadModifier : Qt::NoModifier, QString(c.text));
    QCoreApplication::sendEvent(winui::WidgetOf(h), &press);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    std::vector<WPARAM> downs, chars;
    for (auto& s : g_log) {
      if (s.hwnd == h && s.msg == WM_KEYDOWN) downs.push_back(s.wp);
      if (s.hwnd == h && s.msg == WM_CHAR) chars.push_back(s.wp);
    }
    // Comparing whole lists demands exactly one key message and one character, so a key that typed
    // twice would fail too.
    EXPECT_EQ(downs, std::vector<WPARAM>{c.vk});
    EXPECT_EQ(chars, std::vector<WPARAM>{WPARAM(static_cast<unsigned char>(c.text[0]))});
  }
  DestroyWindow(h);
}

TEST_F(WindowTest, QueueRefusesWhatItCannotDeliver) {
  HWND h = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  Drain();
  // The queue belongs to the UI thread: another thread's post is refused.
  BOOL posted = TRUE;
  DWORD error = 0;
  // The last error is kept per thread, so it is read inside the thread that made the call. The
  // join before the checks ensures that both results have been written.
  std::thread other([&] {
    posted = PostMessageA(h, WM_USER + 5, 0, 0);
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(posted);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  // A key of a window destroyed meanwhile makes no character, and leaves
  // the messages queued for others where they are.
  HWND keep = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Drain();
  // Filled in by hand to stand for a key message that was taken from the queue before its window
  // was destroyed. The window goes away on the next line, before the message is translated.
  MSG key{h, WM_KEYDOWN, 'A', 1 | (LPARAM('a') << 16), 0, {0, 0}};
  DestroyWindow(h);
  PostMessageA(keep, WM_USER + 6, 1, 0);
  PostMessageA(keep, WM_USER + 7, 2, 0);
  EXPECT_FALSE(TranslateMessage(&key));
  g_log.clear();
  Drain();
  // WM_CHAR is in the filter so that a character wrongly handed to the other window would show.
  // The two user messages must still be there, in posting order.
  EXPECT_EQ(Messages(keep, {WM_USER + 6, WM_USER + 7, WM_CHAR}), (std::vector<UINT>{WM_USER + 6, WM_USER + 7}));
  DestroyWindow(keep);
}

}  // namespace

namespace {

// The region Qt is asked to repaint.
class PaintSpy : public QObject {
 public:
  // Grows with each paint event until a test assigns an empty region, so several small repaints
  // add up to their union.
  QRegion painted;
  // Returning false passes the event on, so the widget paints as usual while being watched. The
  // cast to QPaintEvent depends on the type check before it.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

// Paints the whole client area whatever the update region is.
LRESULT CALLBACK FullPainter(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all;
    GetClientRect(h, &all);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, all.right, all.bottom);
    RECT label{0, 0, all.right, 20};
    DrawTextA(dc, "label", -1, &label, DT_SINGLELINE);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

TEST(WindowPaint, OnlyWhatTheClipLetsThroughIsShownAgain) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FullPainter;
  wc.lpszClassName = "WinTestFullPainter";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  // The window's first full paint, and the Qt paint events that follow it, must be over before the
  // filter is installed; otherwise the whole client would count as repainted.
  UpdateWindow(h);
  winui::ProcessQtEvents();
  PaintSpy spy;
  winui::WidgetOf(h)->installEventFilter(&spy);
  // A paint pass for a small rectangle shows that rectangle, though its
  // handler draws everything.
  RECT small{100, 50, 120, 70};
  InvalidateRect(h, &small, FALSE);
  UpdateWindow(h);
  winui::ProcessQtEvents();
  EXPECT_FALSE(spy.painted.isEmpty());
  // Subtracting the allowed area leaves whatever was repainted beyond it. The check for a
  // non-empty region before it is needed, as no repaint at all would pass this one.
  EXPECT_TRUE((spy.painted - QRegion(100, 50, 20, 20)).isEmpty()) << spy.painted.boundingRect().width();
  // Drawing clipped away entirely shows nothing.
  spy.painted = QRegion();
  HDC dc = GetDC(h);
  // The clip ends at 10 in both directions, while the block and the line start at 50, so no pixel
  // can change.
  IntersectClipRect(dc, 0, 0, 10, 10);
  PatBlt(dc, 50, 50, 40, 40, BLACKNESS);
  MoveToEx(dc, 50, 50, nullptr);
  LineTo(dc, 90, 90);
  ReleaseDC(h, dc);
  winui::ProcessQtEvents();
  EXPECT_TRUE(spy.painted.isEmpty());
  winui::WidgetOf(h)->removeEventFilter(&spy);
  DestroyWindow(h);
}

// Text, fills and lines of a paint pass (one painter for its text) leave
// the pixels the general paths leave.
LRESULT CALLBACK LabelPainter(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all;
    GetClientRect(h, &all);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 12; ++i) {
      RECT r{i * 7, i * 15, i * 7 + 90, i * 15 + 14};
      // The alignment goes round with i: left for 0, centred for 1, right for 2, then left again.
      UINT fmt = DT_SINGLELINE | (i % 3 == 1 ? DT_CENTER : i % 3 == 2 ? DT_RIGHT : DT_LEFT);
      DrawTextA(dc, "Block \x80 label", -1, &r, fmt);
      // The change falls between the two text calls of round 6: that round's label is still
      // transparent, and the TextOutA right after it is opaque. A painter kept open for the text
      // has to follow the change.
      if (i == 6) SetBkMode(dc, OPAQUE);
      TextOutA(dc, 150, i * 15, "x\x8Cy", 3);
      MoveToEx(dc, 0, i * 15, nullptr);
      LineTo(dc, 299, 199 - i * 15);
    }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

TEST(WindowPaint, PaintPassDrawsTheGeneralPathsPixels) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = LabelPainter;
  wc.lpszClassName = "WinTestLabelPainter";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_TRUE(h);
  QImage shown[2];
  // The index is also the setting: shown[0] is drawn with fast drawing off and shown[1] with it
  // on, in the same window.
  for (int fast : {0, 1}) {
    winui::SetFastDrawing(fast != 0);
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    // A copy, because the next round paints over the window's own image.
    shown[fast] = winui::ClientImage(h)->copy();
  }
  // The setting belongs to the process, so it is left on for the tests that follow.
  winui::SetFastDrawing(true);
  EXPECT_EQ(shown[0], shown[1]);
  DestroyWindow(h);
}

// Before its first erase a window's client shows its class brush, also
// where it grew while hidden: no white shows through under controls that
// take the parent's pixels, nor in a picture of a window not yet painted.
TEST(WindowPaint, UnpaintedClientShowsTheClassBrush) {
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  struct Case {
    const char* cls;
    // Either a colour index plus one or a real brush handle. The first two cases name the same
    // colour in each form and must look the same; a null brush is expected to give white.
    HBRUSH brush;
    QRgb want;
  } cases[] = {
      {"WinTestBgFace", reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), qRgb(GetRValue(face), GetGValue(face), GetBValue(face))},
      {"WinTestBgSysBrush", GetSysColorBrush(COLOR_BTNFACE), qRgb(GetRValue(face), GetGValue(face), GetBValue(face))},
      {"WinTestBgRed", red, qRgb(200, 0, 0)},
      {"WinTestBgNone", nullptr, qRgb(255, 255, 255)},
  };
  for (const Case& c : cases) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = c.cls;
    wc.hbrBackground = c.brush;
    ASSERT_NE(RegisterClassA(&wc), 0) << c.cls;
    // Made without WS_VISIBLE and not updated, so no erase has run when the image is read.
    HWND h = CreateWindowExA(0, c.cls, "", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h) << c.cls;
    const QImage* img = winui::ClientImage(h);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixel(60, 40) & 0xFFFFFF, c.want & 0xFFFFFF) << c.cls;
    SetWindowPos(h, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The image is asked for again after the resize, since the earlier pointer may refer to one
    // that has been replaced. The pixel (180, 130) lies outside the former 120 by 80 client.
    img = winui::ClientImage(h);
    ASSERT_EQ(img->width(), 200) << c.cls;
    EXPECT_EQ(img->pixel(180, 130) & 0xFFFFFF, c.want & 0xFFFFFF) << "the grown part of " << c.cls;
    DestroyWindow(h);
    UnregisterClassA(c.cls, nullptr);
  }
  DeleteObject(red);
}

// A resize keeps what was drawn where the old and new clients overlap and
// shows the class brush in the rest, whichever way each side changes.
TEST(WindowPaint, AResizeKeepsTheDrawnPixelsAndFillsTheRestWithTheClassBrush) {
  HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "WinTestResizeKeeps";
  wc.hbrBackground = red;
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND h = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  HDC dc = GetDC(h);
  SetPixel(dc, 10, 10, RGB(0, 0, 255));
  SetPixel(dc, 115, 75, RGB(0, 255, 0));
  ReleaseDC(h, dc);
  // Fetches the image on each call because every resize may replace it, and drops the alpha byte
  // to match the masked colours below.
  auto at = [h](int x, int y) { return winui::ClientImage(h)->pixel(x, y) & 0xFFFFFF; };
  const QRgb blue = qRgb(0, 0, 255) & 0xFFFFFF, green = qRgb(0, 255, 0) & 0xFFFFFF, brush = qRgb(200, 0, 0) & 0xFFFFFF;
  ASSERT_EQ(at(10, 10), blue);
  ASSERT_EQ(at(115, 75), green);

  // Wider and lower: the right strip and the strip below are the brush.
  SetWindowPos(h, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The old client was 120 by 80. The pixel (150, 40) lies to its right, (40, 120) below it and
  // (190, 140) beyond both edges, so each part of the new area is sampled once.
  EXPECT_EQ(at(10, 10), blue);
  EXPECT_EQ(at(115, 75), green);
  EXPECT_EQ(at(150, 40), brush);
  EXPECT_EQ(at(40, 120), brush);
  EXPECT_EQ(at(190, 140), brush);
  // Narrower and lower still: the kept part is cut at the new width.
  SetWindowPos(h, nullptr, 0, 0, 100, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(winui::ClientImage(h)->width(), 100);
  EXPECT_EQ(at(10, 10), blue);
  // Row 180 lies below the former height of 150, so it belongs to the part added while the width
  // shrank.
  EXPECT_EQ(at(50, 180), brush);
  // And wider again: what the cut took away is the brush now.
  SetWindowPos(h, nullptr, 0, 0, 130, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(at(10, 10), blue);
  // The green pixel at x = 115 was cut off when the width went down to 100. It lies inside the new
  // width of 130, but its old colour must not come back.
  EXPECT_EQ(at(115, 75), brush);
  DestroyWindow(h);
  UnregisterClassA(wc.lpszClassName, nullptr);
  DeleteObject(red);
}

// A child painted in full (fills, text and lines), or with its update
// region inverted: a pass that reads what the window shows; with
// g_drawAside its pass draws through a window DC outside the region too.
bool g_invertPass = false;
bool g_drawAside = false;
// Has two ways to paint. The normal one draws the same picture each time, so it hides what was
// there before. The inverting one depends on the existing pixels, so a stale pixel or a pass done
// twice stays visible in the result.
LRESULT CALLBACK StorePainter(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    const RECT& u = ps.rcPaint;
    if (g_invertPass) {
      // DSTINVERT reads each pixel and writes its opposite, so inverting the same area twice would
      // bring back the picture.
      PatBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, DSTINVERT);
    } else {
      SetBkMode(dc, TRANSPARENT);
      for (int i = 0; i < 10; ++i) {
        RECT r{i * 13, i * 11, i * 13 + 40, i * 11 + 25};
        FillRect(dc, &r, GetSysColorBrush(i % 2 ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
        TextOutA(dc, i * 9, 100 - i * 7, "Goto", 4);
        MoveToEx(dc, 0, i * 14, nullptr);
        LineTo(dc, 199, 139 - i * 14);
      }
    }
    if (g_drawAside) {
      // A DC from GetDC is not clipped to the update region, unlike dc. The block spans 150 to 180
      // across and 5 to 25 down, beside the 40 by 40 region it is used with, and is drawn while
      // the paint is still open.
      HDC aside = GetDC(h);
      PatBlt(aside, 150, 5, 30, 20, BLACKNESS);
      ReleaseDC(h, aside);
    }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// UpdateWindow sends WM_PAINT before it returns, so the flag covers just this pass and later
// paints draw the normal picture. The rectangle is invalidated without erasing, because an erase
// would destroy the pixels to be inverted.
void InvertPass(HWND h, const RECT& r) {
  g_invertPass = true;
  InvalidateRect(h, &r, FALSE);
  UpdateWindow(h);
  g_invertPass = false;
}

// What the top-level widget's backing store shows of a child window.
QImage StoreShows(HWND top, HWND child) {
  QWidget* t = winui::WidgetOf(top);
  QBackingStore* bs = t ? t->backingStore() : nullptr;
  if (!bs || bs->paintDevice()->devType() != QInternal::Image) return QImage();
  const QImage* store = static_cast<const QImage*>(bs->paintDevice());
  RECT c;
  GetClientRect(child, &c);
  const QPoint at = winui::WidgetOf(child)->mapTo(t, QPoint(0, 0));
  // Cut to the store, so a child that sticks out yields a smaller picture. At (250, 150) in a 360
  // by 260 window, a 200 by 140 child gives 110 by 110.
  return store->copy(QRect(at, QSize(c.right, c.bottom)) & store->rect());
}

// A pass may paint a window that shows whole straight into its top-level
// widget's backing store, the client image taking the pixels back when
// something reads or moves it. Whatever follows the pass, the image and
// what the window shows are those of a pass drawn into the image.
TEST(WindowPaint, PaintingIntoTheBackingStoreLeavesThePixelsOfTheImage) {
  WNDCLASSA top{}, child{}, sibling{};
  top.lpfnWndProc = sibling.lpfnWndProc = DefWindowProcA;
  top.lpszClassName = "WinTestStoreTop";
  top.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  child.lpfnWndProc = StorePainter;
  child.lpszClassName = "WinTestStoreChild";
  child.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  sibling.lpszClassName = "WinTestStoreSibling";
  sibling.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  for (WNDCLASSA* c : {&top, &child, &sibling}) ASSERT_NE(RegisterClassA(c), 0);
  struct Case {
    const char* what;
    // A plain function pointer, which works because the lambdas capture nothing. All of them take
    // the three windows, even where a case uses just one.
    void (*then)(HWND top, HWND child, HWND sibling);
  } cases[] = {
      {"nothing", [](HWND, HWND, HWND) {}},
      {"an inverting line drawn through a window DC",
       [](HWND, HWND c, HWND) {
         HDC dc = GetDC(c);
         SetROP2(dc, R2_NOT);
         // R2_NOT inverts what lies under the line, so the result is right just if the drawing
         // starts from the pixels the last pass left.
         MoveToEx(dc, 5, 130, nullptr);
         LineTo(dc, 190, 3);
         ReleaseDC(c, dc);
       }},
      {"a pass reading what a window DC drew before it showed",
       [](HWND, HWND c, HWND) {
         HDC dc = GetDC(c);
         RECT r{30, 30, 60, 60};
         // This fill has not been shown by Qt when the pass begins. The pass inverts an area that
         // includes it, so it must see the black block and not the older picture.
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         ReleaseDC(c, dc);
         InvertPass(c, RECT{20, 20, 120, 90});
       }},
      {"two passes over parts of it, then a line through a window DC across both",
       [](HWND, HWND c, HWND) {
         HDC dc = GetDC(c);
         SetPixel(dc, 1, 1, RGB(255, 0, 0));
         ReleaseDC(c, dc);
         // The two areas do not touch, and the diagonal line passes through both and the gap
         // between them. It therefore reads pixels from each pass and from the untouched part.
         InvertPass(c, RECT{10, 10, 60, 50});
         InvertPass(c, RECT{100, 60, 180, 130});
         dc = GetDC(c);
         SetROP2(dc, R2_NOT);
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 199, 139);
         ReleaseDC(c, dc);
       }},
      {"a pass drawing through a window DC beside its region, then a line through a window DC",
       [](HWND, HWND c, HWND) {
         HDC dc = GetDC(c);
         SetPixel(dc, 1, 1, RGB(255, 0, 0));
         ReleaseDC(c, dc);
         // On for this one pass. The line drawn afterwards crosses the black block near its lower
         // edge, so it also reads what was drawn outside the update region.
         g_drawAside = true;
         InvertPass(c, RECT{0, 0, 40, 40});
         g_drawAside = false;
         dc = GetDC(c);
         SetROP2(dc, R2_NOT);
         MoveToEx(dc, 0, 139, nullptr);
         LineTo(dc, 199, 0);
         ReleaseDC(c, dc);
       }},
      {"a scroll and the pass for what it uncovered",
       [](HWND, HWND c, HWND) {
         // Moving the picture 7 right and 5 up uncovers a strip at the left and one at the bottom,
         // which UpdateWindow then has painted in the normal way.
         ScrollWindow(c, 7, -5, nullptr, nullptr);
         UpdateWindow(c);
       }},
      {"a sibling shown over it, a pass, the sibling hidden and a pass",
       [](HWND, HWND c, HWND s) {
         // The sibling lies over the child's area from (40, 30) to (120, 90). The first pass runs
         // partly beneath it, and the second covers all of that area once it is hidden again.
         ShowWindow(s, SW_SHOW);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{0, 0, 100, 70});
         ShowWindow(s, SW_HIDE);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{40, 30, 160, 120});
       }},
      {"a sibling shown over it, hidden, and a pass before Qt paints",
       [](HWND, HWND c, HWND s) {
         ShowWindow(s, SW_SHOW);
         winui::ProcessQtEvents();
         // Qt gets no chance to paint between hiding and the pass, so the store may still hold the
         // sibling's pixels when the pass starts.
         ShowWindow(s, SW_HIDE);
         InvertPass(c, RECT{0, 0, 30, 20});
       }},
      {"a sibling moved away from it, shown, a pass, hidden and a pass",
       [](HWND, HWND c, HWND s) {
         // The child ends at (210, 150) in the parent, so a sibling at (250, 170) no longer covers
         // any of it.
         SetWindowPos(s, nullptr, 250, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         ShowWindow(s, SW_SHOW);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{0, 0, 100, 70});
         ShowWindow(s, SW_HIDE);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{40, 30, 160, 120});
       }},
      {"put in front and where it already is, and a pass",
       [](HWND, HWND c, HWND) {
         // The same place and size as at creation, so nothing on screen should change, though the
         // calls still go through.
         SetWindowPos(c, HWND_TOP, 10, 10, 200, 140, SWP_NOACTIVATE);
         BringWindowToTop(c);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{20, 20, 180, 120});
       }},
      {"the top-level resized and a pass",
       [](HWND t, HWND c, HWND) {
         SetWindowPos(t, nullptr, 0, 0, 420, 330, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{10, 10, 150, 100});
       }},
      {"moved inside its parent and a pass",
       [](HWND, HWND c, HWND) {
         SetWindowPos(c, nullptr, 30, 25, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{10, 10, 150, 100});
       }},
      {"moved partly out of its parent and a pass",
       [](HWND, HWND c, HWND) {
         // The child now runs past the right and bottom edges of the 360 by 260 parent, so part of
         // its client has no place in the store.
         SetWindowPos(c, nullptr, 250, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         winui::ProcessQtEvents();
         InvertPass(c, RECT{0, 0, 200, 140});
       }},
  };
  for (const Case& k : cases) {
    QImage image[2], shows[2];
    // Each case runs twice on fresh windows, with painting into the store off and then on. Index 0
    // is the reference for index 1.
    for (int store : {0, 1}) {
      winui::SetStorePainting(store != 0);
      HWND t = CreateWindowExA(0, top.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 360, 260, nullptr, nullptr,
                               nullptr, nullptr);
      HWND c = CreateWindowExA(0, child.lpszClassName, "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 140, t, nullptr,
                               nullptr, nullptr);
      HWND s = CreateWindowExA(0, sibling.lpszClassName, "", WS_CHILD, 50, 40, 80, 60, t, nullptr, nullptr, nullptr);
      ASSERT_TRUE(t && c && s);
      UpdateWindow(t);
      winui::ProcessQtEvents();
      // Inverts the whole child last, so that it leaves a picture different from the one Qt has
      // already shown.
      InvertPass(c, RECT{0, 0, 200, 140});
      // Taken with no Qt events processed since the pass, so it shows whether the pass itself
      // reached the store.
      const QImage early = StoreShows(t, c);
      k.then(t, c, s);
      winui::ProcessQtEvents();
      shows[store] = StoreShows(t, c);
      image[store] = winui::ClientImage(c)->copy();
      // With the store painted into, the window shows the pass before Qt
      // paints.
      ASSERT_FALSE(early.isNull()) << k.what;
      // Checked for the first case alone, whose step changes nothing. The early picture equals the
      // final one if the pass went straight to the store, and differs if the inverted pixels were
      // still waiting for Qt.
      if (&k == cases) {
        EXPECT_EQ(early == shows[store], store != 0);
      }
      DestroyWindow(t);
      winui::ProcessQtEvents();
    }
    // Back to on for the rest of the process before the two runs are compared.
    winui::SetStorePainting(true);
    EXPECT_EQ(image[0], image[1]) << k.what;
    EXPECT_EQ(shows[0], shows[1]) << k.what;
  }
  for (WNDCLASSA* c : {&top, &child, &sibling}) UnregisterClassA(c->lpszClassName, nullptr);
}

}  // namespace
