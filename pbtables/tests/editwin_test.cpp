// The script editor window: buffer hand-over, caret moves, copy back and
// the close paths.
#include <kxedit/editwin.h>
#include <owl/owl.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/uiqt.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Copies with malloc, since the editor releases the caller's text with std::free.
char* Dup(const char* s) {
  char* p = static_cast<char*>(std::malloc(std::strlen(s) + 1));
  std::strcpy(p, s);
  return p;
}

// Handles at most 200 messages, so a window that keeps posting to itself cannot hang the test.
void Pump() {
  winui::ProcessQtEvents();
  MSG m;
  for (int i = 0; i < 200 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
    if (!TApplication::ProcessAppMsg(m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
}

// Relies on the edit control being the frame's first child window.
HWND EditOf(HWND frame) { return GetWindow(frame, GW_CHILD); }

std::string TextOf(HWND h) {
  int n = GetWindowTextLengthA(h);
  // One extra character makes room for the terminator that GetWindowTextA writes; the resize below
  // drops it again.
  std::string s(size_t(n) + 1, '\0');
  GetWindowTextA(h, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

// Reads both ends of the selection and expects them to be equal, so a leftover selection fails the
// test instead of passing as a caret position.
DWORD Caret(HWND edit) {
  DWORD a = 0, b = 0;
  SendMessageA(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
  EXPECT_EQ(a, b);
  return b;
}

// The lines start at offsets 0, 7 and 15, as each line break counts as two characters. The caret
// checks below use these numbers.
const char kText[] = "first\r\nsecond\r\nthird";

class EditWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    buffer = Dup(kText);
  }
  void TearDown() override {
    // Reset first, so that a failing allocator set by one test cannot reach the cleanup or the
    // next test.
    kxedit::SetAllocatorForTest(nullptr);
    // The open flag is tested before win is used: after a normal close the flag is 0 and the frame
    // object may already be deleted.
    if (win && open && IsWindow(win->GetHandle())) DestroyWindow(win->GetHandle());
    Pump();
    // The editor may have replaced the buffer or set it to null by now; free accepts either.
    std::free(buffer);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  // The ASSERT macros return from this helper alone, so a test carries on after a failure here.
  void Make(int line = 0, const char* title = "Custom DazozEroru / Test") {
    ASSERT_EQ(MakeFileWindow(nullptr, title, &buffer, &open, &win, line), 0);
    ASSERT_NE(win, nullptr);
    open = 1;  // the caller's part
  }
  char* buffer = nullptr;
  int open = 0;
  TWindow* win = nullptr;
};

TEST_F(EditWinTest, ShowsTheTextTitleMenuAndStartLine) {
  Make(2);
  HWND h = win->GetHandle();
  EXPECT_TRUE(IsWindowVisible(h));
  char cls[64];
  GetClassNameA(h, cls, sizeof cls);
  EXPECT_STREQ(cls, "MYFileSpecWndClass");
  EXPECT_EQ(win->GetCaption(), "Custom DazozEroru / Test");
  HWND edit = EditOf(h);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TextOf(edit), kText);
  EXPECT_EQ(Caret(edit), 7u) << "the start of line 2";
  EXPECT_EQ(GetFocus(), edit);
  HMENU m = GetMenu(h);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 3);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(m, 0)), 6);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(m, 1)), 6);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(m, 2)), 3);
  char item[32];
  GetMenuStringA(m, 24353, item, sizeof item, MF_BYCOMMAND);
  EXPECT_STREQ(item, "&Next\bF3");
  // The edit control fills the client area below the menu bar.
  RECT c, e;
  GetClientRect(h, &c);
  GetClientRect(edit, &e);
  EXPECT_EQ(e.right, c.right);
  // The frame's client rectangle still includes the menu bar here, so its height is taken off
  // before comparing.
  EXPECT_EQ(e.bottom, c.bottom - winctl::MenuBarHeight(h));
}

TEST_F(EditWinTest, GotoLineMovesTheCaretAndIgnoresOtherObjects) {
  Make();
  HWND edit = EditOf(win->GetHandle());
  SendMessageA(edit, EM_SETSEL, 3, 3);
  struct {
    int line;
    DWORD caret;
  } cases[] = {{0, 3}, {1, 0}, {3, 15}, {2, 7}, {9, 7}};
  for (auto& c : cases) {
    EXPECT_EQ(CGotoLine(win, c.line), 0);
    EXPECT_EQ(Caret(edit), c.caret) << "line " << c.line;
  }
  // A window of another class and a null pointer are both ignored and answered with 0.
  TWindow other(static_cast<TWindow*>(nullptr));
  EXPECT_EQ(CGotoLine(&other, 1), 0);
  EXPECT_EQ(CUpdateBuffer(&other), 0);
  EXPECT_EQ(CGotoLine(nullptr, 1), 0);
  EXPECT_EQ(CUpdateBuffer(nullptr), 0);
}

TEST_F(EditWinTest, UpdateBufferReplacesTheTextWithAFreshCopy) {
  Make();
  HWND edit = EditOf(win->GetHandle());
  SetWindowTextA(edit, "changed\r\ntext");
  char* old = buffer;
  ASSERT_EQ(CUpdateBuffer(win), 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "changed\r\ntext");
  (void)old;  // freed; the caller holds only the new pointer
  // Goes from a text to null and back to a text, which also covers freeing a null buffer on the
  // last update.
  SetWindowTextA(edit, "");
  ASSERT_EQ(CUpdateBuffer(win), 0);
  EXPECT_EQ(buffer, nullptr) << "an empty text gives a null pointer";
  SetWindowTextA(edit, "again");
  ASSERT_EQ(CUpdateBuffer(win), 0);
  EXPECT_STREQ(buffer, "again");
}

TEST_F(EditWinTest, OutOfMemoryKeepsTheOldTextAndTheWindowOpen) {
  Make();
  HWND h = win->GetHandle(), edit = EditOf(h);
  SetWindowTextA(edit, "new text");
  char* before = buffer;
  // Makes the next copy fail without using up real memory.
  kxedit::SetAllocatorForTest([](std::size_t) -> void* { return nullptr; });
  // Announced before the call, because the message box comes up inside CUpdateBuffer.
  wintest::ExpectBox("", "Out of Memory", IDOK);
  EXPECT_EQ(CUpdateBuffer(win), 1) << "the failure is reported";
  EXPECT_EQ(buffer, before);
  EXPECT_STREQ(buffer, kText) << "the caller's text is kept";
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  EXPECT_EQ(wintest::BoxesSeen()[0].type, UINT(MB_ICONSTOP));
  // Closing tries the copy again and shows a second box, so it needs its own expectation.
  wintest::ExpectBox("", "Out of Memory", IDOK);
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(h)) << "a failed copy keeps the window open";
  EXPECT_EQ(open, 1);
  kxedit::SetAllocatorForTest(nullptr);
}

// One way for a user to close the window; the test below must see the same result for each of
// them.
struct CloseCase {
  const char* name;
  std::function<void(HWND)> close;
};

class EditWinClose : public EditWinTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(EditWinClose, CopiesBackAndClearsTheOpenFlag) {
  Make();
  // The handle is kept because win must not be used once the window has closed and deleted its
  // object.
  HWND h = win->GetHandle();
  SendMessageA(EditOf(h), EM_SETMODIFY, TRUE, 0);  // no save question on this path
  SetWindowTextA(EditOf(h), "edited");
  GetParam().close(h);
  // The CloseBox case posts its message instead of sending it, so nothing happens until the queue
  // is pumped.
  Pump();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(open, 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "edited");
  EXPECT_TRUE(wintest::BoxesSeen().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EditWinClose,
    ::testing::Values(CloseCase{"SystemMenu", [](HWND h) { SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
                      CloseCase{"FileExit", [](HWND h) { winctl::ChooseMenuCommand(h, 24310); }},
                      CloseCase{"CloseBox", [](HWND h) { PostMessageA(h, WM_CLOSE, 0, 0); }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(EditWinTest, KeysGoThroughTheAccelerators) {
  Make();
  HWND edit = EditOf(win->GetHandle());
  SendMessageA(edit, EM_SETSEL, 0, 5);  // "first"
  // Key events go to the widget inside the edit control, so they take the route of real typing,
  // accelerators included.
  QWidget* box = winui::InnerWidgetOf(edit);
  ASSERT_NE(box, nullptr);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
  QCoreApplication::sendEvent(box, &tab);
  EXPECT_EQ(TextOf(edit), "\t\r\nsecond\r\nthird") << "Tab replaces the selection";
  // Selects the tab and the line break, three characters, so Delete joins the text up to "second".
  SendMessageA(edit, EM_SETSEL, 0, 3);  // "\t\r\n"
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &del);
  EXPECT_EQ(TextOf(edit), "second\r\nthird");
  QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
  QCoreApplication::sendEvent(box, &undo);
  // Undo brings back just the deletion; the tab typed earlier stays.
  EXPECT_EQ(TextOf(edit), "\t\r\nsecond\r\nthird");
}

// Creating the second window leaves the first one's caption alone; the new shared title shows
// there once Save As sets the caption again.
TEST_F(EditWinTest, OneTitleTextForEveryWindow) {
  Make(0, "Custom DazozEroru / One");
  char* second = Dup("x");
  int secondOpen = 0;
  TWindow* w2 = nullptr;
  ASSERT_EQ(MakeFileWindow(nullptr, "DLL Function Definitions", &second, &secondOpen, &w2, 0), 0);
  std::string target = std::string(std::getenv("CORVALA_TEST_WORK") ? std::getenv("CORVALA_TEST_WORK") : "/tmp") +
                       "/saved.txt";
  // The dialog's answers are set up first, because the menu command does not return until the
  // dialog is done.
  wintest::ExpectDialog("FileSave", [&](HWND dlg) {
    wintest::TypeText(dlg, 0x0480, target.c_str());
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectBox("", "", IDYES);  // replace an older file of a previous run
  winctl::ChooseMenuCommand(win->GetHandle(), 24334);
  EXPECT_EQ(win->GetCaption(), "DLL Function Definitions");
  // The replace question comes up only if the file already exists, so its expectation may be left
  // over; it is cleared before TearDown verifies.
  wintest::Reset();
  std::string longTitle(300, 'T');
  TWindow* w3 = nullptr;
  char* third = nullptr;
  int thirdOpen = 0;
  ASSERT_EQ(MakeFileWindow(nullptr, longTitle.c_str(), &third, &thirdOpen, &w3, 0), 0);
  // 300 characters are cut to 127, which leaves one place in the 128-byte title for the
  // terminator.
  EXPECT_EQ(std::string(kxedit::SharedTitle()), std::string(127, 'T'));
  EXPECT_EQ(TextOf(EditOf(w3->GetHandle())), "") << "a null buffer opens an empty text";
  // These two windows and their texts belong to this test, not the fixture. The windows go first
  // because they hold pointers to the local buffers.
  DestroyWindow(w2->GetHandle());
  DestroyWindow(w3->GetHandle());
  std::free(second);
  std::free(third);
}

TEST_F(EditWinTest, AWindowThatCannotBeMadeIsReported) {
  // Starts as a non-null value so that the check below proves the call cleared it; the flag's 5
  // likewise shows that it was not written.
  TWindow* w = reinterpret_cast<TWindow*>(1);
  int flag = 5;
  EXPECT_NE(MakeFileWindow(reinterpret_cast<HWND>(0x7fff0000), "x", &buffer, &flag, &w, 0), 0);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(flag, 5);
  EXPECT_STREQ(buffer, kText);
}

// The owner is made with the plain Windows call, so it has no TWindow of its own and the editor
// has to supply one.
TEST_F(EditWinTest, AForeignParentGetsAnObjectReleasedWithTheEditor) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ForeignOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "ForeignOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_EQ(MakeFileWindow(owner, "t", &buffer, &open, &win, 0), 0);
  open = 1;
  EXPECT_NE(TWindow::FromHandle(owner), nullptr);
  EXPECT_EQ(GetWindow(win->GetHandle(), GW_OWNER), owner);
  SendMessageA(win->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(open, 0);
  // This editor was the last user of the parent object, so closing it deleted that object. The
  // owner window itself remains and is destroyed below.
  EXPECT_EQ(TWindow::FromHandle(owner), nullptr);
  DestroyWindow(owner);
}

}  // namespace
