// The framework classes: dialogs with bound controls, response tables,
// frames with a client, menu and accelerators, and object lifetimes.
#include <owl/owl.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/uiqt.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

#include <string>
#include <vector>

namespace {

// ExpectDialog below names the same template as the string "#100", so a new value for IDD_FORM
// must be carried into those strings too.
constexpr int IDD_FORM = 100, IDC_NAME = 101, IDC_FLAG = 102, IDC_KIND = 103, IDC_MORE = 104;

// Logs each hook it goes through, so a test can check the order of calls. The control values are
// copied into plain fields in CanClose, which lets a test read them after Execute has returned and
// the dialog's window is gone.
class TForm : public TDialog {
 public:
  explicit TForm(TWindow* parent) : TDialog(parent, MAKEINTRESOURCEA(IDD_FORM)) {
    // The limit of 20 counts the closing zero, so 19 characters fit; StaticTextLimitCutsLongTexts
    // relies on this.
    Name = new TEdit(this, IDC_NAME, 20);
    Flag = new TCheckBox(this, IDC_FLAG);
    Kind = new TComboBox(this, IDC_KIND);
  }
  // The controls are already bound to their windows here, so they can be filled before the base
  // class runs. Selecting entry 0 gives the combo box a known start, and a later result of 1 then
  // proves that a choice was made.
  bool EvInitDialog(HWND focus) override {
    Kind->AddString("alpha");
    Kind->AddString("beta");
    Kind->SetSelIndex(0);
    Name->SetText("start");
    events.push_back("init");
    return TDialog::EvInitDialog(focus);
  }
  // The form's own table is searched first and the base class gets only what it does not match. A
  // true result ends the search, so an entry here takes precedence over the same command in
  // TDialog.
  bool Find(TEventInfo& ev) override {
    static const TResponseEntry<TForm> table[] = {{0, IDC_MORE, &TForm::CmMore, nullptr}};
    return FindInTable(this, table, ev) || TDialog::Find(ev);
  }
  void CmMore() { events.push_back("more"); }
  // The fields are filled before the answer is given, so a refused close updates them as well.
  // Each attempt adds its own "canclose" to the log.
  bool CanClose() override {
    name = Name->GetText();
    flag = Flag->GetCheck();
    kind = Kind->GetSelIndex();
    events.push_back("canclose");
    return allowClose;
  }
  TEdit* Name;
  TCheckBox* Flag;
  TComboBox* Kind;
  std::vector<std::string> events;
  std::string name;
  UINT flag = 0;
  // Stays -1 until CanClose has run, which no entry of the list can be mistaken for.
  int kind = -1;
  bool allowClose = true;
};

class OwlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
  }
  // Pending Qt events run first, so the two checks see the state those events leave behind. An
  // empty string from either check means there is nothing to report.
  void TearDown() override {
    winui::ProcessQtEvents();
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    EXPECT_EQ(wintest::Verify(), "");
  }
};

TEST_F(OwlTest, ModalDialogBindsItsControlsAndClosesThroughCanClose) {
  TForm form(nullptr);
  // The callback must be registered before Execute, because Execute does not return until the
  // dialog has ended. The callback plays the user while the dialog is up.
  wintest::ExpectDialog("#100", [](HWND dlg) {
    // The cast holds because the only dialog run in this test is the TForm above.
    TForm* f = static_cast<TForm*>(TWindow::FromHandle(dlg));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name->GetHandle(), GetDlgItem(dlg, IDC_NAME)) << "bound by id";
    SendDlgItemMessageA(dlg, IDC_NAME, EM_LIMITTEXT, 0, 0);  // typing limit is the framework's
    wintest::TypeText(dlg, IDC_NAME, "Ada");
    wintest::PressButton(dlg, IDC_FLAG);
    wintest::ChooseItem(dlg, IDC_KIND, 1);
    wintest::PressButton(dlg, IDC_MORE);
    f->allowClose = false;
    wintest::PressButton(dlg, IDOK);  // refused: stays open
    EXPECT_TRUE(IsWindow(dlg));
    f->allowClose = true;
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(form.Execute(), IDOK);
  // There are two "canclose" entries for two presses of OK: the first was refused through
  // allowClose and the second let through.
  EXPECT_EQ(form.events, (std::vector<std::string>{"init", "more", "canclose", "canclose"}));
  EXPECT_EQ(form.name, "Ada");
  EXPECT_EQ(form.flag, UINT(BST_CHECKED));
  EXPECT_EQ(form.kind, 1);
  EXPECT_EQ(form.GetHandle(), nullptr) << "the object outlives its window";
}

// WM_CLOSE ends the dialog with IDCANCEL. A log holding only "init" shows that CanClose was not
// asked, so the result fields keep their defaults.
TEST_F(OwlTest, CancelAndEscapeSkipCanClose) {
  TForm form(nullptr);
  wintest::ExpectDialog("#100", [](HWND dlg) { SendMessageA(dlg, WM_CLOSE, 0, 0); });
  EXPECT_EQ(form.Execute(), IDCANCEL);
  EXPECT_EQ(form.events, std::vector<std::string>{"init"});
}

TEST_F(OwlTest, StaticTextLimitCutsLongTexts) {
  TForm form(nullptr);
  // Create opens the form without a modal loop, so no ExpectDialog is needed and the test itself
  // must take the window down with Destroy.
  ASSERT_TRUE(form.Create());
  // 50 characters go in and 19 come back: the limit of 20 given in TForm's constructor, less one
  // for the closing zero.
  form.Name->SetText(std::string(50, 'x').c_str());
  EXPECT_EQ(form.Name->GetText(), std::string(19, 'x'));
  form.Destroy();
  EXPECT_EQ(form.GetHandle(), nullptr);
}

class TClient : public TWindow {
 public:
  explicit TClient(TWindow* parent) : TWindow(parent) {}
  // Catches the raw message before any table is searched. Result is what the sender of the message
  // gets back, and returning true keeps the base class from handling the click again.
  bool Find(TEventInfo& ev) override {
    if (ev.Msg == WM_LBUTTONDOWN) {
      ++clicks;
      ev.Result = 0;
      return true;
    }
    return TWindow::Find(ev);
  }
  int clicks = 0;
};

// A frame that deletes itself when it closes, so it must be made with new and its pointer must not
// be used after the close. The destructor reports through a bool owned by the test, which has to
// outlive the frame.
class TMain : public TFrameWindow {
 public:
  // The base class is given no client at first, because the client needs this frame as its parent;
  // SetClientWindow supplies it once it exists. The menu and accelerator names are set here
  // because Create reads them.
  TMain(bool* deleted, TModule* module) : TFrameWindow(nullptr, "Main", nullptr, false, module), deleted_(deleted) {
    Client = new TClient(this);
    SetClientWindow(Client);
    Attr.Menu = "#200";
    Attr.AccelTable = "#300";
    SetFlag(wfDeleteOnClose);
  }
  ~TMain() override { *deleted_ = true; }
  bool Find(TEventInfo& ev) override {
    // The first command 501 is only counted, which leaves a live frame for the test to examine.
    // The second also closes it, so a test that sends 501 twice must not touch the object
    // afterwards.
    if (ev.Msg == WM_COMMAND && ev.Id == 501) {
      ++go;
      // Closing from inside a command: the object goes after the message.
      if (go == 2) CloseWindow();
      return true;
    }
    return TFrameWindow::Find(ev);
  }
  TClient* Client;
  int go = 0;
  bool* deleted_;
};

TEST_F(OwlTest, FrameLaysOutItsClientAndTranslatesItsKeys) {
  TModule app("test", nullptr);
  bool deleted = false;
  auto* main = new TMain(&deleted, &app);  // the module supplies the menu and keys
  main->Attr.W = 400;
  main->Attr.H = 300;
  // The client was given no module of its own, so it must find the one belonging to its parent
  // frame.
  EXPECT_EQ(main->Client->GetModule(), &app);
  ASSERT_TRUE(main->Create());
  HWND h = main->GetHandle();
  ASSERT_NE(GetMenu(h), nullptr);
  TRect c = main->GetClientRect(), cl = main->Client->GetWindowRect();
  EXPECT_EQ(cl.Width(), c.Width());
  // The menu bar takes its height out of the frame's client rectangle here, so the client window
  // gets what is left below it.
  EXPECT_EQ(cl.Height(), c.Height() - winctl::MenuBarHeight(h));
  // Resizing from outside the framework checks that the client follows the frame, not just that
  // the first layout was right.
  MoveWindow(h, 10, 10, 500, 350, TRUE);
  EXPECT_EQ(main->Client->GetClientRect().Width(), main->GetClientRect().Width());
  // A key for the client reaches the frame's accelerators.
  MSG key{main->Client->GetHandle(), WM_KEYDOWN, VK_F2, 0, 0, {0, 0}};
  // True means the message was used up as an accelerator; false, as for F3 below, means the caller
  // still has to dispatch it.
  EXPECT_TRUE(TApplication::ProcessAppMsg(key));
  EXPECT_EQ(main->go, 1);
  MSG other{main->Client->GetHandle(), WM_KEYDOWN, VK_F3, 0, 0, {0, 0}};
  EXPECT_FALSE(TApplication::ProcessAppMsg(other));
  SendMessageA(main->Client->GetHandle(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(main->Client->clicks, 1);
  EXPECT_EQ(TWindow::FromHandle(main->Client->GetHandle()), main->Client);
  // The second F2 raises go to 2 and closes the frame. From here main points to a deleted object,
  // so the checks use only the saved handle and the bool.
  EXPECT_TRUE(TApplication::ProcessAppMsg(key));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(deleted);
}

TEST_F(OwlTest, AnAliasNeverDestroysTheForeignWindow) {
  WNDCLASSA wc{};
  // The window belongs to a plain class with the system's default procedure, so no framework
  // object is bound to it before the alias is made.
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "OwlForeign";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "OwlForeign", "F", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  {
    TWindow alias(h);
    // With no other object on the handle, the alias itself becomes the one that FromHandle finds.
    // Over a frame that already has its object, the later tests expect the frame instead.
    EXPECT_EQ(TWindow::FromHandle(h), &alias);
    alias.Destroy();
    EXPECT_TRUE(IsWindow(h));
  }
  EXPECT_TRUE(IsWindow(h));
  // The binding must go with the alias; otherwise FromHandle would return the address of an object
  // that has left its scope.
  EXPECT_EQ(TWindow::FromHandle(h), nullptr);
  // The test made this window directly, and the alias leaves it standing, so the test has to
  // destroy it.
  DestroyWindow(h);
}

// A modal dialog over the frame, owned through an alias of the frame's
// handle as a library without the frame's object makes one: while it runs
// and after it has gone, the frame's messages reach the frame's own table.
TEST_F(OwlTest, AnAliasOfAFrameLeavesTheFrameItsMessages) {
  TModule app("test", nullptr);
  bool deleted = false;
  auto* main = new TMain(&deleted, &app);
  ASSERT_TRUE(main->Create());
  HWND h = main->GetHandle();
  {
    TWindow alias(h);
    EXPECT_EQ(alias.GetHandle(), h);
    // Declared after the alias, so the form is destroyed first and its parent object is still
    // there while it goes.
    TForm form(&alias);
    wintest::ExpectDialog("#100", [h, main](HWND dlg) {
      EXPECT_EQ(TWindow::FromHandle(h), main);
      // Sent while the modal dialog is up, this is the frame's first 501, so it counts without
      // closing. The command after the block is then the second.
      SendMessageA(h, WM_COMMAND, 501, 0);
      SendMessageA(dlg, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(form.Execute(), IDCANCEL);
  }
  EXPECT_EQ(main->go, 1) << "the command sent while the dialog ran";
  EXPECT_EQ(TWindow::FromHandle(h), main) << "the frame keeps its object after the alias went";
  SendMessageA(h, WM_COMMAND, 501, 0);  // the second one closes the frame
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(h));
}

// A dialog run over a handle (an alias of the frame as its parent) leaves the
// frame bound to its own object: its menu choices and keys still reach it.
TEST_F(OwlTest, AnAliasOverAFrameLeavesTheFrameItsObject) {
  TModule app("test", nullptr);
  bool deleted = false;
  auto* main = new TMain(&deleted, &app);
  ASSERT_TRUE(main->Create());
  HWND h = main->GetHandle();
  {
    TWindow alias(h);
    EXPECT_EQ(alias.GetHandle(), h);
    EXPECT_EQ(TWindow::FromHandle(h), main) << "while the alias lives";
    TForm form(&alias);
    wintest::ExpectDialog("#100", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
    EXPECT_EQ(form.Execute(), IDOK);
  }
  EXPECT_EQ(TWindow::FromHandle(h), main) << "after the alias went";
  EXPECT_TRUE(IsWindow(h)) << "the alias destroys no window it did not make";

  // File > Go chosen on the Qt menu bar, through the message loop's path.
  QMenuBar* bar = winui::WidgetOf(h)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(bar->actions().isEmpty());
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  ASSERT_FALSE(file->actions().isEmpty());
  // Triggering the action is not enough by itself: the loop below has to take the resulting
  // message from the queue before go changes.
  file->actions()[0]->trigger();
  MSG m;
  // Each message is offered to ProcessAppMsg first and dispatched only if not used there.
  // PeekMessage returns zero once the queue is empty, so the loop ends instead of waiting for
  // more.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (!TApplication::ProcessAppMsg(m)) DispatchMessageA(&m);
  EXPECT_EQ(main->go, 1) << "the menu's command reached the frame";
  // And its accelerator.
  MSG key{h, WM_KEYDOWN, VK_F2, 0, 0, {0, 0}};
  EXPECT_TRUE(TApplication::ProcessAppMsg(key));
  EXPECT_FALSE(IsWindow(h)) << "the second Go closes the frame";
  EXPECT_TRUE(deleted);
}

// Each child counts command 601 in its own counter, which shows who received it, while one refuse
// flag is shared by the children. Both are pointers to the test's locals, which must outlive the
// children.
class TDoc : public TMDIChild {
 public:
  TDoc(TMDIClient& c, const char* title, int* said, bool* refuse) : TMDIChild(c, title), said_(said), refuse_(refuse) {}
  bool Find(TEventInfo& ev) override {
    if (ev.Msg == WM_COMMAND && ev.Id == 601) {
      ++*said_;
      return true;
    }
    return TMDIChild::Find(ev);
  }
  bool CanClose() override { return !*refuse_; }
  int* said_;
  bool* refuse_;
};

TEST_F(OwlTest, MdiFrameRoutesCommandsToTheActiveChild) {
  TModule app("test", nullptr);
  // Made before the frame because the frame's constructor takes it by reference.
  auto* client = new TMDIClient(&app);
  TMDIFrame frame("Designer", MAKEINTRESOURCEA(210), *client, &app);
  frame.Attr.W = 600;
  frame.Attr.H = 400;
  ASSERT_TRUE(frame.Create());
  int said1 = 0, said2 = 0;
  bool refuse = false;
  auto* d1 = new TDoc(*client, "One", &said1, &refuse);
  auto* d2 = new TDoc(*client, "Two", &said2, &refuse);
  ASSERT_TRUE(d1->Create());
  ASSERT_TRUE(d2->Create());
  EXPECT_EQ(client->GetActiveMDIChild(), d2);
  // The command goes to the frame, not to a child. The newest child, d2, is active, so only said2
  // may rise.
  SendMessageA(frame.GetHandle(), WM_COMMAND, 601, 0);
  EXPECT_EQ(said2, 1);
  EXPECT_EQ(said1, 0);
  // The window menu lists the children; choosing one activates it.
  HMENU win = GetSubMenu(GetMenu(frame.GetHandle()), 1);
  EXPECT_EQ(GetMenuItemCount(win), 4);
  // IDW_FIRSTMDICHILD stands for the first child in the list, d1, so this moves activation away
  // from d2 and the next 601 must raise said1.
  winctl::ChooseMenuCommand(frame.GetHandle(), IDW_FIRSTMDICHILD);
  EXPECT_EQ(client->GetActiveMDIChild(), d1);
  SendMessageA(frame.GetHandle(), WM_COMMAND, 601, 0);
  EXPECT_EQ(said1, 1);
  // A client command from the frame's menu.
  winctl::ChooseMenuCommand(frame.GetHandle(), CM_TILECHILDREN);
  EXPECT_EQ(d1->GetWindowRect().Width(), d2->GetWindowRect().Width());
  // Both children read this flag through their pointers, so one assignment makes each of them
  // refuse to close.
  refuse = true;
  EXPECT_FALSE(client->CloseChildren());
  EXPECT_TRUE(d1->IsWindow());
  refuse = false;
  // The handle is saved first because d1 may not be used once CloseChildren has succeeded.
  HWND h1 = d1->GetHandle();
  EXPECT_TRUE(client->CloseChildren());
  EXPECT_FALSE(IsWindow(h1));
  EXPECT_EQ(client->GetActiveMDIChild(), nullptr);
}

}  // namespace

namespace {

// Counts the filled columns along the gauge's middle row. The pixel near the right edge is taken
// as the empty colour, so the result is meaningful only while the bar stops short of that edge.
// For a gauge 100 wide the loop visits 98 columns, which matches the Width() - 2 used by the
// caller; 35 percent of that is 34.
int GaugeFilled(HWND h, const TRect& g) {
  const QImage* img = winui::ClientImage(h);
  int n = 0;
  int y = (g.top + g.bottom) / 2;
  QRgb face = img->pixel(g.right - 2, y);
  for (int x = g.left + 1; x < g.right - 1; ++x)
    if (img->pixel(x, y) != face) ++n;
  return n;
}

TEST_F(OwlTest, SplashWindowShowsPictureTextAndProgress) {
  HBITMAP pic = CreateBitmap(120, 90, 1, 32, nullptr);  // black
  TSplashWindow splash(pic, 800, 600, 11, 0, nullptr);
  ASSERT_TRUE(splash.Create());
  HWND h = splash.GetHandle();
  EXPECT_TRUE(IsWindowVisible(h));
  TRect c = splash.GetClientRect();
  EXPECT_EQ(c.Width(), 120) << "shrunk to the picture";
  EXPECT_EQ(splash.PictureRect().Height(), 90);
  EXPECT_FALSE(splash.TextRect().IsEmpty());
  splash.SetText("");
  splash.SetPercent(5);
  // Two steps are made so that the check covers a bar that has grown from an earlier value, not
  // only a first drawing.
  splash.SetPercent(35);
  TRect g = splash.GaugeRect();
  int full = g.Width() - 2;
  // The tolerance of two pixels allows for rounding in how the bar is drawn.
  EXPECT_NEAR(GaugeFilled(h, g), full * 35 / 100, 2);
  // A value above the range is held at 100 and not stored as given.
  splash.SetPercent(250);
  EXPECT_EQ(splash.GetPercent(), 100);
  const QImage* img = winui::ClientImage(h);
  // The point (60, 45) is the middle of the 120 x 90 picture, well away from the text and gauge.
  EXPECT_EQ(qGray(img->pixel(60, 45)), 0) << "the picture";
  DeleteObject(pic);
}

TEST_F(OwlTest, SplashWindowClosesAtItsTimeOut) {
  auto* splash = new TSplashWindow(nullptr, 50, 40, TSplashWindow::MakeGauge, 50, nullptr);
  splash->SetFlag(wfDeleteOnClose);
  ASSERT_TRUE(splash->Create());
  HWND h = splash->GetHandle();
  // The time-out needs messages to be dispatched, so the test pumps them itself. The limit of 200
  // rounds with 5 ms of sleep, about a second, makes a missed time-out fail instead of hanging.
  // The loop tests the handle, since the splash object deletes itself.
  for (int i = 0; i < 200 && IsWindow(h); ++i) {
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    QThread::msleep(5);
  }
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace

// --- property sheets -----------------------------------------------------------------

namespace {

constexpr int IDD_PAGE1 = 110, IDD_PAGE2 = 111, IDC_PAGETEXT = 112;
// One log shared by the sheet and its pages, so the order of calls between different objects can
// be compared. It must be cleared before each sheet that is checked.
std::vector<std::string> g_sheetLog;

class TLogPage : public TPropertyPage {
 public:
  TLogPage(TPropertySheet* sheet, int resId, std::string name)
      : TPropertyPage(sheet, MAKEINTRESOURCEA(resId), nullptr, PSP_HASHELP), name_(std::move(name)) {
    Text = new TEdit(this, IDC_PAGETEXT, 40);
  }
  bool EvInitDialog(HWND focus) override {
    g_sheetLog.push_back("init " + name_);
    return TPropertyPage::EvInitDialog(focus);
  }
  int SetActive(PSHNOTIFY&) override {
    g_sheetLog.push_back("active " + name_);
    return 0;
  }
  // True refuses to let the page be left, both when another page is selected and when OK is
  // pressed. It is logged before the answer, so refused attempts show up too.
  bool KillActive(PSHNOTIFY&) override {
    g_sheetLog.push_back("leave " + name_);
    return keep;
  }
  // The text is read from the live control. An untouched edit gives an entry ending in a space,
  // such as "apply two ", and the expected lists depend on that.
  int Apply(PSHNOTIFY&) override {
    g_sheetLog.push_back("apply " + name_ + " " + Text->GetText());
    return PSNRET_NOERROR;
  }
  // False raises no objection, so the cancel goes ahead and the pages are then told to reset.
  bool QueryCancel(PSHNOTIFY&) override {
    g_sheetLog.push_back("cancel? " + name_);
    return false;
  }
  void Reset(PSHNOTIFY&) override { g_sheetLog.push_back("reset " + name_); }
  void Help(PSHNOTIFY&) override { g_sheetLog.push_back("help " + name_); }
  TEdit* Text;
  bool keep = false;

 private:
  std::string name_;
};

// A sheet that, like the designer's, vets OK itself before the sheet's own handling.
class TVetSheet : public TPropertySheet {
 public:
  explicit TVetSheet(TWindow* owner) : TPropertySheet(owner, "Block", 0, false, PSH_HASHELP) {
    // Pages join the sheet in the order they are constructed, so First is page 0 and Second is the
    // page that SelectPage(1) shows.
    First = new TLogPage(this, IDD_PAGE1, "one");
    Second = new TLogPage(this, IDD_PAGE2, "two");
  }
  // Logged after the base class has finished, and still ahead of "init one" in the expected lists:
  // the first page is made only after this returns.
  void SetupWindow() override {
    TPropertySheet::SetupWindow();
    g_sheetLog.push_back("sheet set up");
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // The counter comes last in the condition, so only a real OK command uses it up. With refuseOk
    // at 1, the first OK is refused and leaves 0; the next finds 0 and passes to the base class. A
    // refused OK returns at once, so no page hears of it.
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK && HIWORD(wp) == 0 && refuseOk-- > 0) {
      g_sheetLog.push_back("ok refused");
      return 0;
    }
    return TPropertySheet::WindowProc(msg, wp, lp);
  }
  TLogPage* First;
  TLogPage* Second;
  int refuseOk = 0;
};

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sheetLog.clear();
    wintest::ResetDialogs();
  }
  void TearDown() override { EXPECT_EQ(wintest::VerifyDialogs(), ""); }
};

TEST_F(PropertySheetTest, PagesAreMadeWhenShownAndHearTheSheetInOrder) {
  // Each case gives only what follows the common start. In the second one, showing page two logs
  // "leave one", "init two", "active two"; OK then leaves page two and applies both, first page
  // first.
  struct {
    const char* name;
    bool showSecond;
    int button;
    int result;
    std::vector<std::string> tail;  // after the first page's init and activation
  } cases[] = {
      {"OK on the first page applies only the page made", false, IDOK, 1, {"leave one", "apply one typed"}},
      {"OK after both pages applies both in page order",
       true,
       IDOK,
       1,
       {"leave one", "init two", "active two", "leave two", "apply one typed", "apply two "}},
      {"Cancel asks the current page, then resets every page made", true, IDCANCEL, 0,
       {"leave one", "init two", "active two", "cancel? two", "reset one", "reset two"}},
  };
  for (auto& c : cases) {
    g_sheetLog.clear();
    TVetSheet sheet(nullptr);
    wintest::ExpectDialog("PropertySheet", [&](HWND h) {
      EXPECT_EQ(TWindow::FromHandle(h), &sheet) << "the sheet object is bound to its window";
      // Only the first page has a window at this point; the second gets one when SelectPage(1)
      // shows it.
      wintest::TypeText(sheet.First->HWindow, IDC_PAGETEXT, "typed");
      if (c.showSecond) {
        EXPECT_TRUE(sheet.SelectPage(1));
      }
      wintest::PressButton(h, c.button);
    });
    EXPECT_EQ(sheet.Execute(), c.result) << c.name;
    std::vector<std::string> want{"sheet set up", "init one", "active one"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(g_sheetLog, want) << c.name;
    EXPECT_EQ(sheet.HWindow, nullptr) << c.name;
  }
}

TEST_F(PropertySheetTest, SheetAndPagesCanKeepItOpen) {
  TVetSheet sheet(nullptr);
  sheet.refuseOk = 1;
  wintest::ExpectDialog("PropertySheet", [&](HWND h) {
    wintest::PressButton(h, IDOK);  // refused by the sheet object
    EXPECT_TRUE(IsWindow(h));
    sheet.First->keep = true;
    EXPECT_FALSE(sheet.SelectPage(1)) << "the page refuses to be left";
    EXPECT_EQ(sheet.GetCurrentPageHandle(), sheet.First->HWindow);
    wintest::PressButton(h, IDOK);  // the page refuses again
    EXPECT_TRUE(IsWindow(h));
    sheet.First->keep = false;
    wintest::PressButton(h, IDHELP);
    wintest::PressButton(h, IDOK);
  });
  EXPECT_EQ(sheet.Execute(), 1);
  // The three "leave one" entries come from the refused SelectPage, the refused OK and the final
  // accepted OK. The first OK adds only "ok refused", since the sheet stopped it before the page
  // was asked.
  std::vector<std::string> want{"sheet set up", "init one", "active one", "ok refused", "leave one",
                                "leave one",    "help one", "leave one",  "apply one "};
  EXPECT_EQ(g_sheetLog, want);
}

TEST_F(PropertySheetTest, ASheetWithoutPagesFailsAndPagesGoWithTheSheet) {
  TPropertySheet empty(nullptr, "Empty");
  EXPECT_EQ(empty.Execute(), -1);
  auto* sheet = new TPropertySheet(nullptr, "Two");
  // The result is not kept because the page registers itself with the sheet, which then owns it.
  new TPropertyPage(sheet, MAKEINTRESOURCEA(IDD_PAGE1));
  auto* second = new TPropertyPage(sheet, MAKEINTRESOURCEA(IDD_PAGE2), "Mine");
  EXPECT_EQ(sheet->GetPageCount(), 2);
  delete second;  // a page deleted early leaves the sheet
  EXPECT_EQ(sheet->GetPageCount(), 1);
  // No template has the id 999, so Execute must fail as a whole, although the other page is good,
  // and without showing any dialog.
  auto* missing = new TPropertyPage(sheet, MAKEINTRESOURCEA(999));
  EXPECT_EQ(sheet->Execute(), -1) << "a page without a template";
  EXPECT_TRUE(wintest::DialogsSeen().empty());
  (void)missing;
  delete sheet;  // deletes its pages
}

}  // namespace

namespace {

TEST(DecoratedMdiFrame, DecorationsTakeTheEdgesAndTheClientTheRest) {
  TModule app("test", nullptr);
  auto* client = new TMDIClient(&app);
  TDecoratedMDIFrame frame("Designer", MAKEINTRESOURCEA(210), *client, &app);
  frame.Attr.W = 600;
  frame.Attr.H = 400;
  // Makes a plain window with a wished size. The layout uses only one side of it: the height for
  // top and bottom, the width for left, while the other side is stretched to fit.
  auto strip = [&](int w, int h) {
    auto* d = new TWindow(static_cast<TWindow*>(nullptr), "", &app);
    d->Attr.W = w;
    d->Attr.H = h;
    return d;
  };
  TWindow* top = strip(10, 31);
  TWindow* bottom = strip(10, 20);
  TWindow* left = strip(40, 10);
  frame.Insert(*top, TDecoratedMDIFrame::Top);
  frame.Insert(*bottom, TDecoratedMDIFrame::Bottom);
  ASSERT_TRUE(frame.Create());
  // Inserted once the frame has its window, so Insert has to create the decoration's window as
  // well; the two before it were created along with the frame.
  frame.Insert(*left, TDecoratedMDIFrame::Left);  // after the frame exists
  ASSERT_TRUE(left->IsWindow());
  // The second, narrower width checks that a resize lays everything out again and that the strips
  // keep their thickness.
  for (int width : {600, 500}) {
    frame.MoveWindow(TRect(0, 0, width, 400), true);
    TRect usable = frame.GetUsableClientRect();
    TRect t = top->GetWindowRect(), b = bottom->GetWindowRect(), l = left->GetWindowRect(),
          c = client->GetWindowRect();
    EXPECT_EQ(t.Height(), 31) << width;
    EXPECT_EQ(t.Width(), usable.Width()) << width;
    EXPECT_EQ(b.Height(), 20) << width;
    EXPECT_EQ(l.Width(), 40) << width;
    EXPECT_EQ(c.top, t.bottom) << width;
    EXPECT_EQ(c.bottom, b.top) << width;
    EXPECT_EQ(c.left, l.right) << width;
    EXPECT_EQ(l.top, t.bottom) << width;
    // 51 is the top strip's 31 plus the bottom strip's 20; the left strip takes nothing from the
    // height, only its 40 from the width.
    EXPECT_EQ(c.Height(), usable.Height() - 51) << width;
    EXPECT_EQ(c.Width(), usable.Width() - 40) << width;
    EXPECT_EQ(frame.GetClientArea().Height(), c.Height()) << width;
  }
  // A hidden decoration gives its room back.
  bottom->ShowWindow(SW_HIDE);
  // Layout is asked for explicitly after the hiding. Only the top strip's 31 is then missing from
  // the client's height, as the bottom 20 have come back.
  frame.Layout();
  EXPECT_EQ(client->GetWindowRect().Height(), frame.GetUsableClientRect().Height() - 31);
}

}  // namespace
