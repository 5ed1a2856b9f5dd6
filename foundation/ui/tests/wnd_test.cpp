// The window wrapper: binding, dispatch, the DC cache and the DC wrappers.
#include "kxtest.h"

#include <kx/listtab.h>
#include <kx/wnd.h>

namespace {

// Drives windows through KXWnd and checks how handles, objects and messages find each other.
// LogWnd records each handler call by name with up to three numbers, and the tests compare that
// log with what they sent. During creation the object waits in the static m_pNextWndToConnect
// until the window procedure binds it to the new handle, so the tests keep checking that this
// pointer is null again afterwards. Failed conditions land in the captured list instead of
// stopping the run. The last tests cover device contexts: the cached wrapper, displaced selections
// and who deletes the DC.
struct Call {
  std::string what;
  long a, b, c;
};

class LogWnd : public KXWnd {
 public:
  std::vector<Call> calls;
  // Returned by OnNcHitTest, so that the test can see the handler's value come back as the result
  // of the message.
  LRESULT hit = HTCAPTION;
  LRESULT OnCreate(LPCREATESTRUCT pcs) override {
    // Records whether the handle was already stored, because handlers called during creation may
    // need m_hWnd.
    calls.push_back({"create", long(m_hWnd != nullptr), 0, 0});
    return KXWnd::OnCreate(pcs);
  }
  void OnSize(UINT t, int cx, int cy) override { calls.push_back({"size", long(t), cx, cy}); }
  void OnLButtonDown(UINT k, int x, int y) override { calls.push_back({"down", long(k), x, y}); }
  void OnLButtonUp(UINT k, int x, int y) override { calls.push_back({"up", long(k), x, y}); }
  void OnLButtonDblClk(UINT k, int x, int y) override { calls.push_back({"dbl", long(k), x, y}); }
  void OnMouseMove(UINT k, int x, int y) override { calls.push_back({"move", long(k), x, y}); }
  LRESULT OnNcHitTest(int x, int y) override {
    calls.push_back({"hit", x, y, 0});
    return hit;
  }
  void OnPaint() override {
    calls.push_back({"paint", 0, 0, 0});
    // Nothing is drawn, but the paint DC must still be made: it validates the window, and without
    // that the system would keep sending WM_PAINT.
    KXPaintDC dc(this);
  }
  // Only logs, so WM_CLOSE leaves the window alive for the remaining cases of the table.
  void OnClose() override { calls.push_back({"close", 0, 0, 0}); }
  void OnBeginDrag(LPNMHDR) override { calls.push_back({"drag", 0, 0, 0}); }
  void OnTabSelChange() override { calls.push_back({"tab", 0, 0, 0}); }
  void OnPaletteAddItem(LPARAM l) override { calls.push_back({"additem", long(l), 0, 0}); }
  void OnPaletteClearItems() override { calls.push_back({"clearitems", 0, 0, 0}); }
  void OnPaletteAddTab(WPARAM w, LPARAM l) override { calls.push_back({"addtab", long(w), long(l), 0}); }
  void OnPaletteSelectTab(WPARAM w) override { calls.push_back({"seltab", long(w), 0, 0}); }
  void OnPaletteClear() override { calls.push_back({"clear", 0, 0, 0}); }
};

const char* WrapperClass() {
  // A class name can be registered only once per process, so later calls just return the name.
  static bool done = false;
  if (!done) {
    done = true;
    WNDCLASSA wc{};
    // Without this style the system sends no double-click messages to windows of the class.
    wc.style = CS_DBLCLKS;
    // The wrapper's own procedure does the binding; a window of a class with another procedure
    // gets a handle but no bound object.
    wc.lpfnWndProc = KXWnd::WndProc;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "KxTestWrapped";
    ::RegisterClassA(&wc);
  }
  return "KxTestWrapped";
}

class WndTest : public KxTest {};

TEST_F(WndTest, BindsOnTheFirstMessageAndDispatches) {
  HWND parent = PlainParent();
  LogWnd w;
  // An overlapped window gets WM_GETMINMAXINFO before WM_NCCREATE.
  ASSERT_TRUE(w.CreateEx(0, WrapperClass(), "Palette", WS_OVERLAPPEDWINDOW, 0, 0, 200, 300, parent, nullptr, nullptr));
  ASSERT_NE(w.m_hWnd, nullptr);
  EXPECT_EQ(kxwnd::BoundObject(w.m_hWnd), &w);
  EXPECT_EQ(KXWndImpl::m_pNextWndToConnect, nullptr);
  ASSERT_FALSE(w.calls.empty());
  // Creation may send further messages, so only the first entry is checked, and its 1 means that
  // the handle was set before OnCreate ran.
  EXPECT_EQ(w.calls[0].what, "create");
  EXPECT_EQ(w.calls[0].a, 1);
  EXPECT_EQ(KXWnd::GetInstanceHandle(), ::GetModuleHandleA(nullptr));

  // Two notification codes have handlers of their own; NM_CLICK stands for the rest, which reach
  // none.
  NMHDR tab{w.m_hWnd, 1, TCN_SELCHANGE}, drag{w.m_hWnd, 1, LVN_BEGINDRAG}, other{w.m_hWnd, 1, NM_CLICK};
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    const char* want;  // null: nothing reaches a handler
    long a, b, c;
    LRESULT result;
  } cases[] = {
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 80), "size", 0, 120, 80, 0},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), "down", MK_LBUTTON, 5, 6, 0},
      // Captured moves left of and above the window come signed.
      {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, -40), "move", MK_LBUTTON, -3, -40, 0},
      {WM_LBUTTONUP, 0, MAKELPARAM(-1, 2), "up", 0, -1, 2, 0},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(7, 8), "dbl", MK_LBUTTON, 7, 8, 0},
      {WM_NCHITTEST, 0, MAKELPARAM(30, 40), "hit", 30, 40, 0, HTCAPTION},
      {WM_CLOSE, 0, 0, "close", 0, 0, 0, 0},
      {WM_NOTIFY, 1, LPARAM(&tab), "tab", 0, 0, 0, 0},
      {WM_NOTIFY, 1, LPARAM(&drag), "drag", 0, 0, 0, 0},
      {WM_NOTIFY, 1, LPARAM(&other), nullptr, 0, 0, 0, 0},
      {UM_PALETTE_ADDITEM, 0, 77, "additem", 77, 0, 0, 0},
      {UM_PALETTE_CLEARITEMS, 0, 0, "clearitems", 0, 0, 0, 0},
      {UM_PALETTE_ADDTAB, 11, 22, "addtab", 11, 22, 0, 0},
      {UM_PALETTE_SELECTTAB, 3, 0, "seltab", 3, 0, 0, 0},
      {UM_PALETTE_CLEAR, 0, 0, "clear", 0, 0, 0, 0},
      {WM_USER + 7, 0, 0, nullptr, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    // The log is emptied before each send, and SendMessage returns only after the handler has run,
    // so what is found next belongs to this message alone.
    w.calls.clear();
    LRESULT r = ::SendMessageA(w.m_hWnd, c.msg, c.wp, c.lp);
    EXPECT_EQ(r, c.result) << c.msg;
    if (!c.want) {
      EXPECT_TRUE(w.calls.empty()) << c.msg;
      continue;
    }
    ASSERT_EQ(w.calls.size(), 1u) << c.msg;
    EXPECT_EQ(w.calls[0].what, c.want);
    EXPECT_EQ(w.calls[0].a, c.a) << c.want;
    EXPECT_EQ(w.calls[0].b, c.b) << c.want;
    EXPECT_EQ(w.calls[0].c, c.c) << c.want;
  }
  EXPECT_TRUE(Asserts().empty());
  EXPECT_TRUE(w.DestroyWindow());
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(kxwnd::BoundObject(nullptr), nullptr);
  ::DestroyWindow(parent);
}

TEST_F(WndTest, BaseHandlersOfThePaletteMessagesReportAProgrammingError) {
  HWND parent = PlainParent();
  // A plain KXWnd, not a LogWnd, so that the base handler runs. It reports through the assertion
  // handler, which here only records, so the test goes on.
  KXWnd w;
  ASSERT_TRUE(w.CreateEx(0, WrapperClass(), "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr));
  ::SendMessageA(w.m_hWnd, UM_PALETTE_CLEAR, 0, 0);
  EXPECT_EQ(Asserts().size(), 1u);
  ::DestroyWindow(parent);  // the child goes with it: WM_NCDESTROY clears the handle
  EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST_F(WndTest, CreationPreconditionsNameTheirConditions) {
  HWND parent = PlainParent();
  struct Case {
    bool pending;  // another creation is under way
    bool parentOk;
    const char* report;
  } cases[] = {
      {true, true, "(m_pImpl->m_pNextWndToConnect==0)"},
      {false, false, "(::IsWindow(hwndParent))"},
  };
  KXWnd other;
  for (auto& c : cases) {
    Asserts().clear();
    // Another object in this place imitates a creation that has started but not yet bound its
    // window.
    KXWndImpl::m_pNextWndToConnect = c.pending ? &other : nullptr;
    LogWnd w;
    w.CreateEx(0, WrapperClass(), "", c.parentOk ? WS_CHILD : WS_POPUP, 0, 0, 5, 5, c.parentOk ? parent : HWND(nullptr),
               nullptr, nullptr);
    ASSERT_FALSE(Asserts().empty()) << c.report;
    // The report is the text of the condition itself, so rewording the condition in the wrapper
    // changes what is expected here. Only the first report is compared, since others may follow
    // it.
    EXPECT_EQ(Asserts().front(), c.report);
    // Put back at once: the pointer may still name a local object, and a later creation would fail
    // on it.
    KXWndImpl::m_pNextWndToConnect = nullptr;
    // A report does not necessarily stop the creation, so a window that came into being is
    // destroyed before its wrapper goes out of scope.
    if (w.m_hWnd) w.DestroyWindow();
  }
  ::DestroyWindow(parent);
  Asserts().clear();
}

TEST_F(WndTest, ControlClassesAndFailuresLeaveNothingPending) {
  ::InitCommonControls();
  HWND parent = PlainParent();
  {
    KXWnd control;  // a system class: its handle is stored, nothing bound
    ASSERT_TRUE(control.CreateEx(0, WC_TABCONTROLA, "", WS_CHILD, 0, 0, 50, 20, parent, nullptr, nullptr));
    EXPECT_NE(control.m_hWnd, nullptr);
    // The control's class has its own window procedure, so the wrapper's never runs and CreateEx
    // itself has to clear the pending pointer.
    EXPECT_EQ(kxwnd::BoundObject(control.m_hWnd), nullptr);
    EXPECT_EQ(KXWndImpl::m_pNextWndToConnect, nullptr);
    control.DestroyWindow();
  }
  {
    KXWnd bad;  // no such class: failure, no handle, nothing pending
    EXPECT_FALSE(bad.CreateEx(0, "NoSuchClass", "", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr));
    EXPECT_EQ(bad.m_hWnd, nullptr);
    // If the pointer stayed set, the next window of the wrapper class could be bound to this
    // object after its scope had ended.
    EXPECT_EQ(KXWndImpl::m_pNextWndToConnect, nullptr);
  }
  KXListCtrl list;
  EXPECT_TRUE(list.CreateEx(0, WC_LISTVIEWA, "", WS_CHILD | LVS_ICON, 0, 0, 100, 100, parent, nullptr, nullptr));
  EXPECT_EQ(KXWndImpl::m_pNextWndToConnect, nullptr);
  // Created last to prove that nothing was left over: the handle must lead to this object and to
  // none of the earlier ones.
  LogWnd after;
  EXPECT_TRUE(after.CreateEx(0, WrapperClass(), "", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr));
  EXPECT_EQ(kxwnd::BoundObject(after.m_hWnd), &after);
  EXPECT_TRUE(Asserts().empty());
  ::DestroyWindow(parent);
  EXPECT_EQ(after.m_hWnd, nullptr);
}

TEST_F(WndTest, BindingsNeverOutliveTheirWindowOrObject) {
  HWND parent = PlainParent();
  // Bindings made elsewhere may exist already, so the counts are compared with this starting value
  // and not with zero.
  int before = kxwnd::BindingCount();
  std::vector<HWND> gone;
  // More windows than the first ten slots, each destroyed and deleted.
  for (int i = 0; i < 14; ++i) {
    auto* w = new LogWnd;
    ASSERT_TRUE(w->CreateEx(0, WrapperClass(), "", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr));
    gone.push_back(w->m_hWnd);
    EXPECT_EQ(kxwnd::BindingCount(), before + 1);
    w->DestroyWindow();
    delete w;
    EXPECT_EQ(kxwnd::BindingCount(), before);
  }
  // An entry left behind would lead from a dead handle to a deleted object.
  for (HWND h : gone) EXPECT_EQ(kxwnd::BoundObject(h), nullptr);
  // Twelve live windows at once.
  std::vector<std::unique_ptr<LogWnd>> live;
  for (int i = 0; i < 12; ++i) {
    live.push_back(std::make_unique<LogWnd>());
    ASSERT_TRUE(live.back()->CreateEx(0, WrapperClass(), "", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr));
  }
  for (auto& w : live) EXPECT_EQ(kxwnd::BoundObject(w->m_hWnd), w.get());
  ::DestroyWindow(parent);
  // The reverse order of the loop above: the parent takes the windows down while their objects
  // live on, and each object must learn that its handle is gone.
  for (auto& w : live) EXPECT_EQ(w->m_hWnd, nullptr);
  EXPECT_EQ(kxwnd::BindingCount(), before);
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(WndTest, TheDcCacheHandsOutOneWrapperAndGivesItBack) {
  HWND parent = PlainParent();
  LogWnd w;
  ASSERT_TRUE(w.CreateEx(0, WrapperClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, parent, nullptr, nullptr));
  KXDC* a = w.GetDC();
  // A second request before the release gives the same wrapper, and the single ReleaseDC below
  // ends the use of both pointers.
  KXDC* b = w.GetDC();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // The handle is saved now because it is examined after the wrapper has been given back.
  HDC h = a->m_hDC;
  EXPECT_EQ(::GetObjectType(h), DWORD(OBJ_DC));
  EXPECT_EQ(w.ReleaseDC(a), 1);
  EXPECT_EQ(::GetObjectType(h), 0u);  // released once, by the system
  KXDC* c = w.GetDCEx(nullptr, DCX_CACHE);
  EXPECT_NE(c, nullptr);
  w.ReleaseDC(c);
  // Repeated calls give the same desktop object, and the test does not delete it.
  KXWnd* desk = KXWnd::GetDesktopWindow();
  EXPECT_EQ(desk, KXWnd::GetDesktopWindow());
  EXPECT_EQ(desk->m_hWnd, ::GetDesktopWindow());
  KXDC* d = desk->GetDC();
  EXPECT_NE(d, nullptr);
  desk->ReleaseDC(d);
  // A paint pass through the wrapper validates the window.
  ::InvalidateRect(w.m_hWnd, nullptr, TRUE);
  ::UpdateWindow(w.m_hWnd);
  RECT u;
  // GetUpdateRect returns zero when no part of the window is waiting to be painted, so OnPaint has
  // validated all of it.
  EXPECT_FALSE(::GetUpdateRect(w.m_hWnd, &u, FALSE));
  w.DestroyWindow();
  ::DestroyWindow(parent);
  EXPECT_TRUE(Asserts().empty());
}

TEST_F(WndTest, DcHoldersKeepWhatSelectionsDisplaced) {
  KXBitmap one, two;
  one.CreateBitmap(4, 4, 1, 32, nullptr);
  two.CreateBitmap(4, 4, 1, 32, nullptr);
  HBITMAP first = one.m_hObject;
  {
    KXDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // The returned object is a holder that the next bitmap selection reuses: h1 first stands for
    // the DC's initial bitmap, and after the second selection it holds the handle of one. A caller
    // who needs the earlier value must save it before selecting again.
    KXBitmap* h1 = dc.SelectObject(&one);
    KXBitmap* h2 = dc.SelectObject(&two);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(h2->m_hObject, first);
    KXBrush brush;
    brush.m_hObject = ::CreateSolidBrush(RGB(1, 2, 3));
    KXBrush* bh = dc.SelectObject(&brush);
    // Selecting the holder swaps the two: the DC gets its brush back and the holder now carries
    // the one just displaced.
    dc.SelectObject(bh);  // restores the DC's brush; ours sits in the holder
    EXPECT_EQ(bh->m_hObject, brush.m_hObject);
    // The holder carries the handle of one at this point, so one is selected again and two moves
    // into the holder.
    dc.SelectObject(h2);
    EXPECT_FALSE(dc.CreateCompatibleDC(&dc));
    EXPECT_EQ(Asserts().size(), 2u);  // a second DC, and a non-null argument
  }
  // The destroyed wrapper deleted neither bitmap.
  EXPECT_EQ(::GetObjectType(one.m_hObject), DWORD(OBJ_BITMAP));
  EXPECT_EQ(::GetObjectType(two.m_hObject), DWORD(OBJ_BITMAP));
}

TEST_F(WndTest, AWrapperDeletesOnlyTheDcItMade) {
  // Kept outside the scope so that the handle can be examined once the wrapper is gone;
  // GetObjectType gives 0 for a handle that no longer exists.
  HDC made = nullptr;
  {
    KXDC own;
    ASSERT_TRUE(own.CreateCompatibleDC(nullptr));
    made = own.m_hDC;
  }
  EXPECT_EQ(::GetObjectType(made), 0u);
  HDC lent = ::CreateCompatibleDC(nullptr);
  {
    KXDC borrowed;
    // The handle is assigned directly instead of being made by the wrapper, so the destructor must
    // leave it alone.
    borrowed.m_hDC = lent;  // as around a paint pass or a window's DC
  }
  EXPECT_NE(::GetObjectType(lent), 0u);
  // Deleting succeeds only if the DC still exists, which confirms that the wrapper did not delete
  // it.
  EXPECT_TRUE(::DeleteDC(lent));
  EXPECT_TRUE(Asserts().empty());
}

}  // namespace
