// Dialogs from templates, the standard controls and their notifications.
#include "fixture.h"
#include "ctltest_ids.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QAbstractSlider>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the test dialog's procedure saw and read back.
struct Record {
  // Notes in order of arrival: "init", "ok", "cancel", "hscroll:code" or "id:code".
  std::vector<std::string> events;
  bool allItemsAtInit = false;
  std::string name, notes, combo, dropList, listSel;
  UINT check = 0, three = 0;
  // -1 is no position of the bar, so it shows that nothing was read back.
  int radio = 0, scroll = -1;
};
// A dialog procedure is a plain function, so it reaches the running test's record through this
// pointer. It is null outside DialogTest, which is why its users test it first.
Record* gRec = nullptr;

void Note(const std::string& s) {
  if (gRec) gRec->events.push_back(s);
}

std::string Text(HWND dlg, int id) {
  char buf[256] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Serves modal and modeless dialogs alike. It fills the lists at WM_INITDIALOG, writes incoming
// notifications to the record, and on OK reads the controls back before the dialog ends.
INT_PTR AllProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG: {
      bool all = true;
      // The items must already exist when WM_INITDIALOG arrives, since real procedures fill them
      // there.
      for (int id : {IDC_NAME, IDC_NOTES, IDC_PASSWORD, IDC_CHECK, IDC_THREE, IDC_RADIO1, IDC_RADIO2,
                     IDC_RADIO3, IDC_LIST, IDC_COMBO, IDC_DROPLIST, IDC_SCROLL, IDC_LABEL, IDC_GROUP,
                     IDC_PUSH, IDOK, IDCANCEL})
        all = all && GetDlgItem(dlg, id) != nullptr;
      if (gRec) gRec->allItemsAtInit = all;
      for (const char* s : {"pear", "Apple", "banana"}) SendDlgItemMessageA(dlg, IDC_LIST, LB_ADDSTRING, 0, LPARAM(s));
      for (const char* s : {"Red", "green", "Blue"}) SendDlgItemMessageA(dlg, IDC_COMBO, CB_ADDSTRING, 0, LPARAM(s));
      for (const char* s : {"one", "two", "three"})
        SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_ADDSTRING, 0, LPARAM(s));
      SendDlgItemMessageA(dlg, IDC_SCROLL, SBM_SETRANGE, 0, 10);
      Note("init");
      // Returning FALSE tells the dialog manager not to set the focus itself. Tests ask for that
      // by passing 1 as the parameter.
      return lp == 1 ? FALSE : TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      if (id == IDOK || id == IDCANCEL) {
        Note(id == IDOK ? "ok" : "cancel");
        if (gRec && id == IDOK) {
          gRec->name = Text(dlg, IDC_NAME);
          gRec->notes = Text(dlg, IDC_NOTES);
          gRec->combo = Text(dlg, IDC_COMBO);
          gRec->dropList = Text(dlg, IDC_DROPLIST);
          int sel = int(SendDlgItemMessageA(dlg, IDC_LIST, LB_GETCURSEL, 0, 0));
          char buf[64] = "";
          // With no selection the index is negative, and listSel stays empty.
          if (sel >= 0) SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, WPARAM(sel), LPARAM(buf));
          gRec->listSel = buf;
          gRec->check = IsDlgButtonChecked(dlg, IDC_CHECK);
          gRec->three = IsDlgButtonChecked(dlg, IDC_THREE);
          for (int r = IDC_RADIO1; r <= IDC_RADIO3; ++r)
            if (IsDlgButtonChecked(dlg, r)) gRec->radio = r;
          gRec->scroll = int(SendDlgItemMessageA(dlg, IDC_SCROLL, SBM_GETPOS, 0, 0));
        }
        // 42 differs from IDOK, so a test can tell that the result came from EndDialog and not
        // from the button's id.
        EndDialog(dlg, id == IDOK ? 42 : IDCANCEL);
        return TRUE;
      }
      Note(std::to_string(id) + ":" + std::to_string(code));
      return TRUE;
    }
    case WM_HSCROLL:
      Note("hscroll:" + std::to_string(LOWORD(wp)));
      // The bar does not move by itself; the procedure moves it one step on a line down. The
      // SB_ENDSCROLL that follows is noted but moves nothing.
      if (LOWORD(wp) == SB_LINEDOWN) {
        HWND sb = reinterpret_cast<HWND>(lp);
        SendMessageA(sb, SBM_SETPOS, WPARAM(SendMessageA(sb, SBM_GETPOS, 0, 0) + 1), TRUE);
      }
      return TRUE;
    default: return FALSE;
  }
}

class DialogTest : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    // rec lives in the test object, so the pointer is set after the base is ready and cleared in
    // TearDown before rec goes away.
    gRec = &rec;
  }
  void TearDown() override {
    gRec = nullptr;
    ctltest::Test::TearDown();
  }
  Record rec;
};

// Builds the same "id:code" text that AllProc notes for WM_COMMAND.
std::string Ev(int id, int code) { return std::to_string(id) + ":" + std::to_string(code); }

TEST_F(DialogTest, ModalDialogIsFilledAnsweredAndReadBack) {
  HWND owner = ctltest::MakeRecorder();
  // A template named by a number is expected under "#" and that number. The expectation must stand
  // before DialogBoxParamA, which does not return until the callback has dealt with the dialog.
  wintest::ExpectDialog("#100", [](HWND dlg) {
    EXPECT_FALSE(IsWindowVisible(dlg));
    wintest::TypeText(dlg, IDC_NAME, "Ada");
    SetDlgItemTextA(dlg, IDC_NOTES, "line one\r\nline two");
    wintest::PressButton(dlg, IDC_CHECK);
    wintest::PressButton(dlg, IDC_THREE);
    wintest::PressButton(dlg, IDC_THREE);  // checked, then indeterminate
    wintest::PressButton(dlg, IDC_RADIO2);
    wintest::ChooseItem(dlg, IDC_LIST, 1);
    // "Purple" is not in the list, so this shows that the combo box takes free text.
    wintest::TypeText(dlg, IDC_COMBO, "Purple");
    EXPECT_EQ(Text(dlg, IDC_COMBO), "Purple");
    // Item 2 is "three" because this list keeps the order of adding; sorted, it would be "two".
    wintest::ChooseItem(dlg, IDC_DROPLIST, 2);
    wintest::PressButton(dlg, IDOK);
  });
  INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), owner, AllProc, 0);
  EXPECT_EQ(r, 42);
  EXPECT_TRUE(rec.allItemsAtInit);
  EXPECT_EQ(rec.name, "Ada");
  EXPECT_EQ(rec.notes, "line one\r\nline two");
  EXPECT_EQ(rec.check, UINT(BST_CHECKED));
  EXPECT_EQ(rec.three, UINT(BST_INDETERMINATE));
  EXPECT_EQ(rec.radio, IDC_RADIO2);
  EXPECT_EQ(rec.listSel, "banana");  // sorted: Apple, banana, pear
  EXPECT_EQ(rec.combo, "Purple");
  EXPECT_EQ(rec.dropList, "three");
  ASSERT_EQ(wintest::DialogsSeen().size(), 1u);
  EXPECT_EQ(wintest::DialogsSeen()[0].caption, "Every Control");
  // A modal dialog disables its owner while it runs and must enable it again.
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(DialogTest, UnexpectedOrUnfinishedDialogsAreReported) {
  // No dialog was announced, so the call answers IDCANCEL and the procedure does not even see
  // WM_INITDIALOG.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 0), IDCANCEL);
  EXPECT_TRUE(rec.events.empty()) << "an unexpected dialog is never made";
  // The callback presses nothing. The dialog is made, counts as left open, and the call still
  // returns IDCANCEL.
  wintest::ExpectDialog("#100", [](HWND) {});
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 0), IDCANCEL);
  // This expectation has no call to meet it, so the report must name it as one that did not come.
  wintest::ExpectDialog("OtherName", [](HWND) {});
  std::string v = wintest::VerifyDialogs();
  EXPECT_NE(v.find("unexpected dialog \"#100\""), std::string::npos) << v;
  EXPECT_NE(v.find("was left open"), std::string::npos) << v;
  EXPECT_NE(v.find("\"OtherName\" never came"), std::string::npos) << v;
  // A template that cannot be found gives -1, which differs from the answer to an unexpected
  // dialog.
  EXPECT_EQ(DialogBoxParamA(nullptr, "NoSuchDialog", nullptr, AllProc, 0), -1);
}

TEST_F(DialogTest, ModelessDialogNavigationAndKeys) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(rec.allItemsAtInit);
  char cls[32];
  struct {
    int id;
    const char* cls;
  } kinds[] = {{IDC_NAME, "Edit"},      {IDC_CHECK, "Button"},     {IDC_LIST, "ListBox"},
               {IDC_COMBO, "ComboBox"}, {IDC_SCROLL, "ScrollBar"}, {IDC_LABEL, "Static"}};
  for (auto& k : kinds) {
    GetClassNameA(GetDlgItem(dlg, k.id), cls, sizeof cls);
    // Class names compare without regard to case in Windows, so the test does not fix their
    // spelling.
    EXPECT_EQ(lstrcmpiA(cls, k.cls), 0) << k.id;
  }
  // Items keep the template's order; the first tab stop has the focus.
  EXPECT_EQ(GetWindow(dlg, GW_CHILD), GetDlgItem(dlg, IDC_LABEL));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
  // Tab order follows WS_TABSTOP in template order, wrapping around.
  std::vector<int> order;
  HWND c = GetDlgItem(dlg, IDC_NAME);
  // Twelve steps cover one full round. Of the radio buttons just the first is in it, and the
  // scroll bar is not a stop.
  for (int i = 0; i < 12; ++i) {
    order.push_back(GetDlgCtrlID(c));
    c = GetNextDlgTabItem(dlg, c, FALSE);
  }
  EXPECT_EQ(order, (std::vector<int>{IDC_NAME, IDC_NOTES, IDC_PASSWORD, IDC_CHECK, IDC_THREE, IDC_RADIO1,
                                     IDC_LIST, IDC_COMBO, IDC_DROPLIST, IDC_PUSH, IDOK, IDCANCEL}));
  // Going back from the first stop must reach the last one, which checks the wrap in the other
  // direction.
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDC_NAME), TRUE), GetDlgItem(dlg, IDCANCEL));
  // An arrow in a radio group moves to and checks the next auto radio button.
  SetFocus(GetDlgItem(dlg, IDC_RADIO1));
  // The message is handed straight to IsDialogMessageA, so no queue or message loop takes part.
  MSG down{GetDlgItem(dlg, IDC_RADIO1), WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(dlg, &down));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO2));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO2), UINT(BST_CHECKED));
  // Enter presses the default button, Escape Cancel; a focused push button wins.
  rec.events.clear();
  MSG enter{GetDlgItem(dlg, IDC_NAME), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  MSG esc{GetDlgItem(dlg, IDC_NAME), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  // The same key as in the first message, but aimed at a push button: that button is clicked in
  // place of the default one.
  MSG pushEnter{GetDlgItem(dlg, IDC_PUSH), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(dlg, &enter));
  EXPECT_TRUE(IsDialogMessageA(dlg, &esc));
  EXPECT_TRUE(IsDialogMessageA(dlg, &pushEnter));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ok", "cancel", Ev(IDC_PUSH, BN_CLICKED)}));
  EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), IDOK);
  // A message of another window is not the dialog's.
  HWND other = ctltest::MakeRecorder();
  // The key would press OK if the dialog took it, so FALSE shows that the window is checked before
  // the key.
  MSG foreign{other, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_FALSE(IsDialogMessageA(dlg, &foreign));
  // Tab typed into the hosted line edit moves the focus through the layer.
  SetFocus(GetDlgItem(dlg, IDC_NAME));
  // This event enters on the Qt side, at the inner widget, whereas the messages above came in on
  // the Windows side.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
  QCoreApplication::sendEvent(winui::InnerWidgetOf(GetDlgItem(dlg, IDC_NAME)), &tab);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NOTES));
  // WM_CLOSE answers as Cancel.
  rec.events.clear();
  SendMessageA(dlg, WM_CLOSE, 0, 0);
  EXPECT_EQ(rec.events, std::vector<std::string>{"cancel"});
  DestroyWindow(other);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, NotificationsComeInsideTheCallsThatCauseThem) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  ASSERT_NE(dlg, nullptr);
  // Drops the "init" noted while the dialog was being made.
  rec.events.clear();
  // Each step is one action and the exact notes it must leave by the time it returns. Changes of
  // an edit's text notify even when the program makes them; selections and check marks set by the
  // program do not.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expect;
  } steps[] = {
      {"SetWindowText notifies the change",
       [&] { SetDlgItemTextA(dlg, IDC_NAME, "abc"); },
       {Ev(IDC_NAME, EN_UPDATE), Ev(IDC_NAME, EN_CHANGE)}},
      {"EM_REPLACESEL notifies", [&] { SendDlgItemMessageA(dlg, IDC_NAME, EM_REPLACESEL, 0, LPARAM("d")); },
       {Ev(IDC_NAME, EN_UPDATE), Ev(IDC_NAME, EN_CHANGE)}},
      {"CB_SETCURSEL is silent", [&] { SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_SETCURSEL, 1, 0); }, {}},
      {"CB_SELECTSTRING is silent", [&] { SendDlgItemMessageA(dlg, IDC_COMBO, CB_SELECTSTRING, WPARAM(-1), LPARAM("gr")); }, {}},
      {"LB_SETCURSEL is silent", [&] { SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, 0, 0); }, {}},
      {"BM_SETCHECK is silent", [&] { CheckDlgButton(dlg, IDC_CHECK, BST_CHECKED); }, {}},
      {"a user's choice notifies", [&] { wintest::ChooseItem(dlg, IDC_DROPLIST, 0); },
       {Ev(IDC_DROPLIST, CBN_SELCHANGE), Ev(IDC_DROPLIST, CBN_SELENDOK)}},
      {"a click notifies", [&] { wintest::PressButton(dlg, IDC_RADIO3); }, {Ev(IDC_RADIO3, BN_CLICKED)}},
      {"a disabled button ignores clicks",
       [&] {
         // The button is disabled first, so BM_CLICK must leave no note.
         EnableWindow(GetDlgItem(dlg, IDC_PUSH), FALSE);
         SendDlgItemMessageA(dlg, IDC_PUSH, BM_CLICK, 0, 0);
       },
       {}},
  };
  for (auto& s : steps) {
    rec.events.clear();
    s.act();
    EXPECT_EQ(rec.events, s.expect) << s.what;
  }
  EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_COMBO, CB_GETCURSEL, 0, 0), 1);  // "green" after Blue
  char buf[32];
  GetDlgItemTextA(dlg, IDC_NAME, buf, sizeof buf);
  // The "d" from EM_REPLACESEL was added after the "abc" set one step earlier.
  EXPECT_STREQ(buf, "abcd");
  // Checking one auto radio button of the group clears the others; BM_SETCHECK
  // on its own does not.
  wintest::PressButton(dlg, IDC_RADIO1);
  // Radio 3 was checked by a click in the table above, so this shows that clicking radio 1 cleared
  // it.
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO3), UINT(BST_UNCHECKED));
  // The first two ids give the group and the last the button to check; the rest of the group is
  // cleared.
  CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO3, IDC_RADIO2);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO1), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO2), UINT(BST_CHECKED));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, MultiLineEditCountsCrLfAndEdits) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  HWND e = GetDlgItem(dlg, IDC_NOTES);
  SetWindowTextA(e, "ab\r\ncd\r\nef");
  // Three lines of 2 characters and two line ends of 2 characters make 10.
  EXPECT_EQ(GetWindowTextLengthA(e), 10);
  struct Q {
    UINT msg;
    WPARAM wp;
    LRESULT want;
  } qs[] = {{EM_GETLINECOUNT, 0, 3}, {EM_LINEINDEX, 0, 0},   {EM_LINEINDEX, 1, 4},
            {EM_LINEINDEX, 2, 8},    {EM_LINEINDEX, 3, -1},  {EM_LINELENGTH, 4, 2},
            {EM_LINEFROMCHAR, 8, 2}, {EM_LINEFROMCHAR, 3, 0}, {EM_LINEFROMCHAR, 5, 1}};
  for (auto& q : qs) EXPECT_EQ(SendMessageA(e, q.msg, q.wp, 0), q.want) << q.msg << " " << q.wp;
  // Selects "cd", the characters 4 and 5; the end index is not included.
  SendMessageA(e, EM_SETSEL, 4, 6);
  DWORD a = 0, b = 0;
  SendMessageA(e, EM_GETSEL, WPARAM(&a), LPARAM(&b));
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(b, 6u);
  // TRUE asks for a change that can be undone, which WM_UNDO relies on below.
  SendMessageA(e, EM_REPLACESEL, TRUE, LPARAM("X\r\nY"));
  char buf[64];
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "ab\r\nX\r\nY\r\nef");
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  SendMessageA(e, WM_UNDO, 0, 0);
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "ab\r\ncd\r\nef");
  // Delete key sent by the program removes the selection or the next character.
  SendMessageA(e, EM_SETSEL, 0, 0);
  // With an empty selection at 0 the key removes the "a".
  SendMessageA(e, WM_KEYDOWN, VK_DELETE, 0);
  GetWindowTextA(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "b\r\ncd\r\nef");
  // EM_GETLINE copies without a terminator, at most the given size.
  char line[8];
  std::memset(line, 'z', sizeof line);
  // EM_GETLINE reads the capacity from the first word of the buffer and then overwrites it with
  // text, so it has to be written again before the next call.
  WORD cap = 2;
  std::memcpy(line, &cap, 2);
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, LPARAM(line)), 2);
  EXPECT_EQ(std::string(line, 2), "cd");
  // The untouched "z" proves that no terminator was written after the two characters.
  EXPECT_EQ(line[2], 'z');
  cap = 1;
  std::memcpy(line, &cap, 2);
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 2, LPARAM(line)), 1);
  EXPECT_EQ(line[0], 'e');
  // A truncated read stays terminated.
  EXPECT_EQ(GetWindowTextA(e, buf, 3), 2);
  EXPECT_STREQ(buf, "b\r");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, SingleLineEditPasswordLimitAndClipboard) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  HWND pw = GetDlgItem(dlg, IDC_PASSWORD), name = GetDlgItem(dlg, IDC_NAME);
  EXPECT_EQ(SendMessageA(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
  SetWindowTextA(pw, "secret");
  // The echo mode is a property of the Qt widget, so the test has to look beneath the window.
  auto* le = qobject_cast<QLineEdit*>(winui::InnerWidgetOf(pw));
  ASSERT_NE(le, nullptr);
  EXPECT_EQ(le->echoMode(), QLineEdit::Password);
  SendMessageA(name, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageA(name, EM_GETLIMITTEXT, 0, 0), 3);
  SetWindowTextA(name, "");
  // The limit applies to typing, so the letters are sent as key events to the inner widget and not
  // set as a text.
  for (char ch : std::string("abcdef")) {
    QKeyEvent k(QEvent::KeyPress, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QChar(ch)));
    QCoreApplication::sendEvent(winui::InnerWidgetOf(name), &k);
  }
  char buf[16];
  GetWindowTextA(name, buf, sizeof buf);
  EXPECT_STREQ(buf, "abc") << "typing stops at the limit";
  // An end of -1 selects the whole text.
  SendMessageA(name, EM_SETSEL, 0, -1);
  SendMessageA(name, WM_COPY, 0, 0);
  // Puts the caret at the end with nothing selected, so that the paste appends and does not
  // replace.
  SendMessageA(name, EM_SETSEL, 3, 3);
  // A limit of 0 lifts the restriction; with the limit of 3 still in force the paste could add
  // nothing.
  SendMessageA(name, EM_LIMITTEXT, 0, 0);
  SendMessageA(name, WM_PASTE, 0, 0);
  GetWindowTextA(name, buf, sizeof buf);
  EXPECT_STREQ(buf, "abcabc");
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ListAndComboSearchesAndItemData) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  HWND lb = GetDlgItem(dlg, IDC_LIST), cb = GetDlgItem(dlg, IDC_COMBO);
  // The list holds Apple, banana, pear, and the combo box Blue, green, Red. A search begins after
  // the start index, and -1 begins at the first entry. So an empty prefix after 1 finds 2, and "a"
  // after the last entry comes round to 0.
  struct {
    HWND h;
    UINT msg;
    WPARAM start;
    const char* s;
    LRESULT want;
  } finds[] = {
      {lb, LB_FINDSTRING, WPARAM(-1), "b", 1},       {lb, LB_FINDSTRING, 1, "", 2},
      {lb, LB_FINDSTRINGEXACT, WPARAM(-1), "APPLE", 0}, {lb, LB_FINDSTRINGEXACT, WPARAM(-1), "App", LB_ERR},
      {lb, LB_FINDSTRING, 2, "a", 0},  // wraps around
      {cb, CB_FINDSTRING, WPARAM(-1), "bl", 0},       {cb, CB_FINDSTRINGEXACT, WPARAM(-1), "red", 2},
      {cb, CB_SELECTSTRING, 0, "R", 2},               {cb, CB_SELECTSTRING, WPARAM(-1), "zz", CB_ERR},
  };
  for (auto& f : finds) EXPECT_EQ(SendMessageA(f.h, f.msg, f.start, LPARAM(f.s)), f.want) << f.s;
  char buf[32];
  GetWindowTextA(cb, buf, sizeof buf);
  // "Red" was chosen by the search for "R"; the failed search for "zz" left it in place.
  EXPECT_STREQ(buf, "Red");
  EXPECT_TRUE(SendMessageA(lb, LB_SETITEMDATA, 2, LPARAM(0x1234)));
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 2, 0), 0x1234);
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 0, 0), 5);
  EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 9, LPARAM("x")), LB_ERR);
  // An index of -1 appends, giving position 3 after three entries; 9 lies past the end and is
  // refused above.
  EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, WPARAM(-1), LPARAM("zeta")), 3);
  // Deleting returns the number of entries left, here 3 of 4.
  EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 3);
  // -1 clears the selection, and LB_ERR is the normal answer to that, so the next line checks the
  // effect.
  EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 7, 0), CB_ERR);
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
  // A drop-down list takes WM_SETTEXT only for one of its items.
  HWND dl = GetDlgItem(dlg, IDC_DROPLIST);
  EXPECT_TRUE(SetWindowTextA(dl, "two"));
  EXPECT_EQ(SendMessageA(dl, CB_GETCURSEL, 0, 0), 1);
  // The message is sent directly because its result, CB_ERR, tells more than the success flag of
  // SetWindowTextA.
  EXPECT_EQ(SendMessageA(dl, WM_SETTEXT, 0, LPARAM("nine")), CB_ERR);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ScrollBarLeavesMovingToTheProgram) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  HWND sb = GetDlgItem(dlg, IDC_SCROLL);
  // AllProc gave the bar a range of 0 to 10. The call returns the old position, 0, not the clamped
  // new one.
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, 20, TRUE), 0);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 10) << "clamped to the range";
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 95;
  // 99 - 10 + 1 is 90, so the requested 95 is pulled back.
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 90) << "the last page starts at max - page + 1";
  SetScrollPos(sb, SB_CTL, 5, TRUE);
  rec.events.clear();
  auto* bar = winui::InnerWidgetOf(sb);
  ASSERT_NE(bar, nullptr);
  // Triggers the slider action as a user's click on the arrow would, so the whole path through the
  // parent is run.
  static_cast<QAbstractSlider*>(bar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"hscroll:" + std::to_string(SB_LINEDOWN),
                                                  "hscroll:" + std::to_string(SB_ENDSCROLL)}));
  // The position went from 5 to 6 by AllProc's own step. A 7 would mean that Qt's step had been
  // added to it.
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 6);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, DialogUnitsFollowTheTemplateFont) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  // The rectangle of the name field in dialog units, left, top, right and bottom; MapDialogRect
  // turns it into pixels in place.
  RECT du{50, 6, 150, 18};
  ASSERT_TRUE(MapDialogRect(dlg, &du));
  RECT r;
  HWND e = GetDlgItem(dlg, IDC_NAME);
  GetWindowRect(e, &r);
  POINT tl{r.left, r.top};
  // The window rectangle is in screen coordinates, the mapped one in the dialog's, so the corner
  // is converted before comparing.
  ScreenToClient(dlg, &tl);
  EXPECT_EQ(tl.x, du.left);
  EXPECT_EQ(tl.y, du.top);
  EXPECT_EQ(r.right - r.left, du.right - du.left);
  RECT c;
  GetClientRect(dlg, &c);
  // The template's size, which must become the client area, without the frame and caption.
  RECT whole{0, 0, 240, 180};
  MapDialogRect(dlg, &whole);
  EXPECT_EQ(c.right, whole.right);
  EXPECT_EQ(c.bottom, whole.bottom);
  // 100 units are 25 average characters, so more than 100 pixels means characters wider than 4
  // pixels.
  EXPECT_GT(du.right - du.left, 100) << "a dialog unit is a quarter of an average character";
  DestroyWindow(dlg);
}

TEST(DlgItemInt, ParsesLikeWindows) {
  // This test does not use the DialogTest fixture, so gRec is null and AllProc records nothing.
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_ALL), nullptr, AllProc, 1);
  struct {
    const char* text;
    BOOL sign;
    BOOL ok;
    // The cases sit on the limits: 4294967295 is the greatest unsigned value and one more fails,
    // while signed reading accepts -2147483648 and refuses 2147483648. A failed conversion gives
    // 0.
    UINT value;
  } cases[] = {{"123", FALSE, TRUE, 123},         {" 42 ", FALSE, TRUE, 42},
               {"-5", TRUE, TRUE, UINT(-5)},     {"-5", FALSE, FALSE, 0},
               {"12a", FALSE, FALSE, 0},         {"", FALSE, FALSE, 0},
               {"4294967295", FALSE, TRUE, 4294967295u}, {"4294967296", FALSE, FALSE, 0},
               {"2147483648", TRUE, FALSE, 0},   {"-2147483648", TRUE, TRUE, 0x80000000u}};
  for (auto& c : cases) {
    SetDlgItemTextA(dlg, IDC_NAME, c.text);
    // 7 is neither TRUE nor FALSE, so a flag that was not written would be noticed.
    BOOL ok = 7;
    UINT v = GetDlgItemInt(dlg, IDC_NAME, &ok, c.sign);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  DestroyWindow(dlg);
}

// --- sorted list and combo boxes ----------------------------------------------

// The texts of a list or combo box, in its order.
std::vector<std::string> Entries(HWND box, bool combo) {
  // The same loop serves both kinds of box; combo picks the matching pair of messages.
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char buf[128] = "";
    SendMessageA(box, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), LPARAM(buf));
    out.emplace_back(buf);
  }
  return out;
}

// Where the order rule puts s: after every entry it does not sort before.
size_t RulePlace(const std::vector<std::string>& v, const std::string& s) {
  // Equal texts count as "not before", so a newcomer lands after its equals: "a" put into "A", "b"
  // passes "A", stops at "b" and gets place 1.
  size_t i = 0;
  while (i < v.size() && lstrcmpiA(s.c_str(), v[i].c_str()) >= 0) ++i;
  return i;
}

// One kind of sorted box to test: its class, its style, the message that adds to it, and which
// family of messages reads it back.
struct SortedKind {
  const char* cls;
  DWORD style;
  UINT add;
  bool combo;
};
const SortedKind kSortedKinds[] = {
    {WC_LISTBOXA, LBS_SORT, LB_ADDSTRING, false},
    {WC_LISTBOXA, LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, LB_ADDSTRING, false},
    {WC_COMBOBOXA, CBS_DROPDOWNLIST | CBS_SORT, CB_ADDSTRING, true},
};

TEST(SortedLists, AddedTextsTakeTheirWordSortPlace) {
  HWND owner = ctltest::MakeRecorder(WS_OVERLAPPEDWINDOW);
  // Fixed sets, then a large shuffled one with case twins, punctuation,
  // tabs, digits and Windows-1252 letters.
  std::vector<std::vector<std::string>> sets = {
      {"pear", "Apple", "banana"},
      {"b", "B", "a", "A", "b"},
      {"", "z", ""},
      {"co-op", "coop", "co op", "Co-Op", "it's", "its", "Its"},
      {"Var10", "Var9", "var1", "Var1\tInteger", "Var1"},
      {"\xE9t\xE9", "ete", "\xC9TE", "eta", "\xE6sir", "aesir"},
  };
  // A fixed seed gives the same 600 texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string pool = "aAbBzZ-' 1\t\xE9\xC9";
  std::vector<std::string> big;
  for (int k = 0; k < 600; ++k) {
    std::string t;
    // Texts of 1 to 5 characters from a small pool, so that equal texts and case twins are
    // frequent.
    for (size_t len = 1 + rng() % 5; len; --len) t += pool[rng() % pool.size()];
    big.push_back(t);
  }
  sets.push_back(big);
  for (const SortedKind& kind : kSortedKinds)
    for (const auto& set : sets) {
      HWND box = CreateWindowExA(0, kind.cls, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | kind.style, 0, 0, 200, 150,
                                 owner, HMENU(7), nullptr, nullptr);
      ASSERT_TRUE(box) << kind.cls;
      std::vector<std::string> want;
      for (const std::string& t : set) {
        // The expected place is worked out from the entries so far, before the text is added, and
        // must equal the index the box returns.
        const size_t place = RulePlace(want, t);
        want.insert(want.begin() + long(place), t);
        ASSERT_EQ(SendMessageA(box, kind.add, 0, LPARAM(t.c_str())), LRESULT(place))
            << kind.cls << " style " << std::hex << kind.style << ": '" << t << "'";
      }
      // The returned indexes could be right while the stored order is not, so the whole content is
      // compared too.
      EXPECT_EQ(Entries(box, kind.combo), want) << kind.cls << " style " << std::hex << kind.style;
      // Checks the expectation itself: neighbours must be in order, which would fail if lstrcmpiA
      // did not order these texts consistently.
      for (size_t i = 1; i < want.size(); ++i) ASSERT_LE(lstrcmpiA(want[i - 1].c_str(), want[i].c_str()), 0);
      DestroyWindow(box);
    }
  DestroyWindow(owner);
}

// Owner-drawn list boxes without strings: the parent orders the item data.
std::vector<COMPAREITEMSTRUCT> gCompared;
// Puts greater data first: a negative result places item 1 before item 2. Each call is copied,
// since the structure belongs to the sender.
LRESULT Descending(const COMPAREITEMSTRUCT* c) {
  gCompared.push_back(*c);
  return c->itemData1 > c->itemData2 ? -1 : c->itemData1 < c->itemData2 ? 1 : 0;
}
LRESULT CALLBACK ComparingWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMPAREITEM) return Descending(reinterpret_cast<COMPAREITEMSTRUCT*>(lp));
  return DefWindowProcA(h, m, wp, lp);
}
INT_PTR ComparingDlgProc(HWND, UINT m, WPARAM, LPARAM lp) {
  // For WM_COMPAREITEM a dialog procedure's return value is itself the result, unlike most
  // messages, where it just says whether the message was handled.
  if (m == WM_COMPAREITEM) return Descending(reinterpret_cast<COMPAREITEMSTRUCT*>(lp));
  return m == WM_INITDIALOG;
}

TEST(SortedLists, OwnerDrawnDataIsOrderedByTheParent) {
  static bool registered = false;
  // A class name can be registered once per process, and the test may be repeated within one.
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ComparingWndProc;
    wc.lpszClassName = "CtlComparing";
    RegisterClassA(&wc);
    registered = true;
  }
  // The same checks run under a plain window and under a dialog, since their procedures hand back
  // the comparison in different ways.
  struct Parent {
    const char* name;
    bool dialog;
  } parents[] = {{"window", false}, {"dialog", true}};
  for (const Parent& p : parents) {
    HWND parent = p.dialog ? CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_PICK), nullptr, ComparingDlgProc, 0)
                           : CreateWindowExA(0, "CtlComparing", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                             nullptr, nullptr);
    ASSERT_TRUE(parent) << p.name;
    // Without LBS_HASSTRINGS the value passed to LB_ADDSTRING is kept as the item's data and not
    // read as a text pointer.
    HWND box = CreateWindowExA(0, WC_LISTBOXA, "", WS_CHILD | LBS_SORT | LBS_OWNERDRAWFIXED, 0, 0, 100, 100, parent,
                               HMENU(42), nullptr, nullptr);
    ASSERT_TRUE(box);
    gCompared.clear();
    for (ULONG_PTR d : {5, 1, 9, 3, 7, 5}) SendMessageA(box, LB_ADDSTRING, 0, LPARAM(d));
    std::vector<ULONG_PTR> order;
    for (int i = 0; i < 6; ++i) order.push_back(ULONG_PTR(SendMessageA(box, LB_GETITEMDATA, WPARAM(i), 0)));
    // Descending order, with the two fives next to each other.
    EXPECT_EQ(order, (std::vector<ULONG_PTR>{9, 7, 5, 5, 3, 1})) << p.name;
    ASSERT_FALSE(gCompared.empty()) << p.name;
    for (const COMPAREITEMSTRUCT& c : gCompared) {
      EXPECT_EQ(c.CtlType, UINT(ODT_LISTBOX));
      EXPECT_EQ(c.CtlID, 42u);
      EXPECT_EQ(c.hwndItem, box);
      EXPECT_EQ(c.itemID1, UINT(-1)) << "the new item is not in the list yet";
      EXPECT_LT(c.itemID2, 6u);
      EXPECT_NE(std::find(order.begin(), order.end(), c.itemData2), order.end()) << "item 2 is an entry's data";
    }
    // The data stands for the text: read back and searched for as such.
    ULONG_PTR got = 0;
    EXPECT_EQ(SendMessageA(box, LB_GETTEXTLEN, 0, 0), LRESULT(sizeof got));
    // The entry's data is copied in place of a text, so the buffer is a ULONG_PTR and the length
    // is its size. Index 4 of 9, 7, 5, 5, 3, 1 is 3.
    EXPECT_EQ(SendMessageA(box, LB_GETTEXT, 4, LPARAM(&got)), LRESULT(sizeof got));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(SendMessageA(box, LB_FINDSTRING, WPARAM(-1), LPARAM(7)), 1);
    // The search begins after index 2, the first five, and so finds the second one at 3.
    EXPECT_EQ(SendMessageA(box, LB_FINDSTRINGEXACT, 2, LPARAM(5)), 3);
    EXPECT_EQ(SendMessageA(box, LB_FINDSTRING, WPARAM(-1), LPARAM(4)), LB_ERR);
    // Destroying the parent destroys the list box with it.
    DestroyWindow(parent);
  }
}

}  // namespace
