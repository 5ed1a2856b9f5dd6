// The designer started offscreen in local mode: its frame, menu bar, tool
// box and accelerators, the command states on the menu bar, the menu hints
// and popups, the options written at shutdown, and every service the
// libraries leave to the designer, wired by the start-up itself.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <view/viewhost.h>
#include <kx/bitmap.h>
#include <kx/fault.h>
#include <kx/imagelist.h>
#include <kx/records.h>
#include <kx/uihost.h>
#include <kxdesk_ids.h>
#include <shell/desktop.h>
#include <shell/globals.h>
#include <shell/messages.h>
#include <shell/uiapp.h>
#include <softdlg/softobj.h>
#include <kxmodel/host.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/uiqt.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "qrb_custom.h"
#include "started.h"

namespace {

// The status line as the frame writes to it.
class RecordedStatus : public UIStatusPane {
 public:
  // No window of its own: the tests that need a real pane start with DesignerParts instead.
  TWindow* Window() override { return nullptr; }
  // Null is kept as an empty string, so clearing the line leaves an entry that can be compared.
  void SetText(int level, const char* text, bool) override { texts.push_back({level, text ? text : ""}); }
  void Show(bool on) override { shown = on; }
  bool IsShown() const override { return shown; }
  // Takes 20 pixels off the bottom of the area while shown, so the frame lays out its children
  // around a status line even though there is none to see.
  void Layout(RECT& r) override {
    if (shown) r.bottom -= 20;
  }
  std::vector<std::pair<int, std::string>> texts;
  bool shown = false;
};

// The local session with the active application's state given by the test.
class SessionWithState : public KXLocalSession {
 public:
  using KXLocalSession::KXLocalSession;
  // Overwrites the whole context, so what start-up and RefreshCommands see from the session is the
  // test's state. RefreshCommands then puts the frame's own facts, such as the open palette, on
  // top.
  void FillCommandContext(KXCommandContext& c) override { c = state; }
  KXCommandContext state;
};

class Designer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cvfs::MakeDirs(winpath::ConfigDir()));
    // Without a settings file the designer starts from its default options and placement, whatever
    // the test before left behind.
    std::remove((winpath::ConfigDir() + "/QUERBALT.INI").c_str());
  }
  void TearDown() override {
    // Shut down before Verify, so that a box raised during shutdown is part of what gets checked.
    app.reset();
    EXPECT_EQ(wintest::Verify(), "");
  }
  // The designer as the program makes it.
  void StartAsTheProgram() {
    app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(""), kxshell::DesignerParts());
    ASSERT_EQ(app->InitInstance(), 0);
    frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
  }
  void Start(const std::string& line = "") {
    UIApp::Parts parts;
    parts.makeSession = [this](UIApp&) {
      // The session is made before the frame, so it gets a function that looks the window up
      // later; until then it returns null.
      auto s = std::make_unique<SessionWithState>(::GetModuleHandleA(nullptr), [] {
        return UIApp::Current() && UIApp::Current()->GetMainFrame() ? UIApp::Current()->GetMainFrame()->HWindow
                                                                  : HWND(nullptr);
      });
      // A borrowed pointer, taken before ownership moves to the application. It goes stale at
      // app.reset() and is replaced when a test calls Start a second time.
      session = s.get();
      return std::unique_ptr<KXSession>(std::move(s));
    };
    parts.makeStatusLine = [this](TWindow*) {
      status = new RecordedStatus;
      return status;
    };
    app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(line), parts);
    ASSERT_EQ(app->InitInstance(), 0);
    frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsWindow());
  }
  HMENU Bar() { return GetMenu(frame->HWindow); }
  UINT State(UINT id) {
    HMENU sub = frame->FindCommandSubMenu(id);
    // UINT(-1) is also what GetMenuState returns for an unknown item, so callers need one test for
    // both cases.
    return sub ? GetMenuState(sub, id, MF_BYCOMMAND) : UINT(-1);
  }
  std::string Get(const char* section, const char* key) {
    char buf[256] = {};
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, "QUERBALT.INI");
    return buf;
  }

  // Owns the designer; the frame and session pointers below are borrowed from it.
  std::unique_ptr<UIApp> app;
  UIMDIFrame* frame = nullptr;
  SessionWithState* session = nullptr;
  RecordedStatus* status = nullptr;
};

TEST_F(Designer, ItsFrameHoldsOneEmptyClipboardProgramForTheRun) {
  StartAsTheProgram();
  ASSERT_NE(frame->Clipboard(), nullptr);
  // The model's clipboard program is its twin.
  EXPECT_NE(clip::ClipboardModelProgram(frame->Clipboard()), nullptr);
}

TEST_F(Designer, StartsWithItsMenuBarToolBoxAndAccelerators) {
  Start();
  char caption[128] = {};
  GetWindowTextA(frame->HWindow, caption, sizeof caption);
  EXPECT_STREQ(caption, "Corvala") << "local mode keeps the product name";
  std::vector<std::string> popups;
  // Popups on the bar have no command id, so they are read by position.
  for (int i = 0; i < GetMenuItemCount(Bar()); ++i) {
    char t[64] = {};
    GetMenuStringA(Bar(), UINT(i), t, sizeof t, MF_BYPOSITION);
    popups.push_back(t);
  }
  EXPECT_EQ(popups, (std::vector<std::string>{"&File", "&Edit", "&View", "&Options", "&Define", "&Window", "&Help"}));

  const std::vector<std::pair<WORD, LONG>> buttons = frame->ToolBox()->Buttons();
  const std::vector<WORD> order = {4128, 4129, 4130, 4135, 4142, 4143, 4165, 4138,
                                   4139, 4140, 4141, 4202, 4174, 4221, 4160};
  ASSERT_EQ(buttons.size(), order.size());
  // Each button's image index equals its place in the row, so moving or adding a button means
  // doing the same with the images.
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(buttons[i].first, order[i]);
    EXPECT_EQ(buttons[i].second, LONG(i)) << "image index of button " << order[i];
    EXPECT_TRUE(IsWindow(GetDlgItem(frame->ToolBox()->HWindow, order[i])));
  }
  RECT tb{};
  GetWindowRect(frame->ToolBox()->HWindow, &tb);
  EXPECT_EQ(tb.bottom - tb.top, 31);
  EXPECT_TRUE(frame->ToolBox()->IsShown());
  EXPECT_TRUE(status->IsShown());

  HACCEL keys = app->LoadAccelerators("KEYS");
  ASSERT_NE(keys, nullptr);
  // Larger than the 28 entries expected, so an entry too many shows up as a wrong count instead of
  // being cut off.
  ACCEL table[64];
  ASSERT_EQ(CopyAcceleratorTableA(keys, table, 64), 28);
  std::map<std::pair<WORD, BYTE>, WORD> byKey;
  // Keyed by the key and the Ctrl bit alone; Shift and Alt are dropped. Page Up is thus two
  // entries, paging by itself and returning to full zoom with Ctrl.
  for (int i = 0; i < 28; ++i) byKey[{table[i].key, BYTE(table[i].fVirt & FCONTROL)}] = table[i].cmd;
  EXPECT_EQ((byKey[{VK_DELETE, 0}]), CM_DELETE);
  EXPECT_EQ((byKey[{'L', FCONTROL}]), CM_STUBLINE);
  EXPECT_EQ((byKey[{VK_PRIOR, FCONTROL}]), CM_ZOOMNORMAL);
  EXPECT_EQ((byKey[{VK_PRIOR, 0}]), CM_PAGEUP);
  EXPECT_EQ((byKey[{VK_HOME, FCONTROL}]), CM_SCROLLTOP);
  EXPECT_EQ((byKey[{VK_ADD, 0}]), CM_ZOOMIN);
  EXPECT_EQ((byKey[{VK_F1, 0}]), CM_HELPTOPICS);
  DestroyAcceleratorTable(keys);
}

TEST_F(Designer, MenuItemsGreyAndCheckAsTheCommandStatesSay) {
  Start();
  struct {
    const char* what;
    KXCommandContext state;
  } cases[3];
  cases[0].what = "no application";
  cases[1].what = "one application";
  cases[1].state.hasCurrentApp = true;
  cases[2].what = "a block selected";
  cases[2].state.hasCurrentApp = true;
  cases[2].state.selectionKind = 1;
  cases[2].state.selectionCount = 1;
  cases[2].state.paletteShown = true;
  for (auto& c : cases) {
    // The session's new state has no effect until RefreshCommands reads it. The first case matches
    // what start-up has shown, so that call can return early and the items have to be right
    // already.
    session->state = c.state;
    app->RefreshCommands();
    // View > Palette shows whether the palette really is open (it opens
    // docked at the start).
    KXCommandContext expected = c.state;
    expected.paletteShown = true;
    ASSERT_TRUE(frame->PaletteManager()->IsOpen());
    // A second handler, fed the expected states, gives the answers to compare with. The test
    // therefore shows that menu and tool bar follow the handler, not that its rules are right.
    KXCommandHandler want;
    want.UpdateCommandStates(expected);
    for (WORD id : KXMainMenu::RefreshedIds()) {
      const UINT st = State(id);
      // An item in none of the frame's submenus would give UINT(-1), which has the grey and check
      // bits set and would confuse the tests below.
      ASSERT_NE(st, UINT(-1)) << "menu item " << id;
      EXPECT_EQ((st & MF_GRAYED) == 0, want.IsEnabled(id) == 1) << c.what << ": item " << id;
      EXPECT_EQ((st & MF_CHECKED) != 0, want.IsChecked(id) == 1) << c.what << ": item " << id;
    }
    // The tool bar follows the same states.
    for (int id : KXToolBar::kCommands)
      EXPECT_EQ(frame->ToolBox()->ToolBar().IsButtonEnabled(id), want.IsEnabled(id) == 1) << c.what << ": button " << id;
  }
  // Items outside the table keep what the frame gave them.
  EXPECT_EQ(State(CM_NEWPROGRAM) & MF_GRAYED, 0u);
  // SetUp removed the settings file, so these are the default options: the tool bar, page grid and
  // print frame are on, automatic names and delete confirmation off.
  EXPECT_NE(State(CM_TOOLBAR) & MF_CHECKED, 0u) << "Tool Bar is on by default";
  EXPECT_NE(State(CM_PAGEGRID) & MF_CHECKED, 0u);
  EXPECT_NE(State(CM_PRINTFRAME) & MF_CHECKED, 0u);
  EXPECT_EQ(State(CM_AUTONAME) & MF_CHECKED, 0u);
  EXPECT_EQ(State(CM_CONFIRMDELETES) & MF_CHECKED, 0u);
}

TEST_F(Designer, MenuHintsShowTheCommandsString) {
  Start();
  // With MF_POPUP set, the popup's handle says which hint is wanted; the item argument is 0 in
  // each of these calls.
  EXPECT_EQ(frame->MenuHint(0, MF_POPUP, GetSubMenu(Bar(), 0)), "Program management commands.");
  EXPECT_EQ(frame->MenuHint(0, MF_POPUP, GetSubMenu(Bar(), 3)), "Change interface options.");
  EXPECT_EQ(frame->MenuHint(0, MF_POPUP, GetSubMenu(Bar(), 4)), "Define program elements.");
  EXPECT_EQ(frame->MenuHint(0, MF_POPUP, GetSubMenu(Bar(), 5)), "Window management commands.");
  EXPECT_EQ(frame->MenuHint(0, MF_POPUP, GetSubMenu(Bar(), 6)), "Help access.");
  EXPECT_EQ(frame->MenuHint(0, MF_POPUP, Bar()), "") << "the menu bar is not one of its popups";
  EXPECT_EQ(frame->MenuHint(CM_NEWPROGRAM, 0, GetSubMenu(Bar(), 0)), "Create a new application.");
  EXPECT_EQ(frame->MenuHint(CM_DIAG_MEDIUM, 0, nullptr), "If checked, program diagnostic level will be set to medium.");
  EXPECT_EQ(frame->MenuHint(CM_EXIT, 0, nullptr), "Close Corvala.");
  EXPECT_EQ(frame->MenuHint(CM_RECENT1, 0, nullptr), "") << "no string: cleared";
  // A flag word of 0xFFFF with no menu is how Windows says that a menu has closed.
  EXPECT_EQ(frame->MenuHint(0, 0xFFFF, nullptr), "") << "the menu closed";
  status->texts.clear();
  // The same kind of hint once through the real message, to show that the frame passes it to the
  // status line, at level 0.
  SendMessageA(frame->HWindow, WM_MENUSELECT, MAKEWPARAM(CM_SAVEPROGRAM, 0), LPARAM(GetSubMenu(Bar(), 0)));
  ASSERT_FALSE(status->texts.empty());
  EXPECT_EQ(status->texts.back(), (std::pair<int, std::string>{0, "Save the current application."}));
}

TEST_F(Designer, PopupsAreBuiltWhenTheyOpen) {
  Start();
  // Set without any notice to the menus. The popups can show these levels because they are filled
  // on WM_INITMENUPOPUP, which is sent by hand below in place of opening them.
  app->SetLogLevel(2);
  app->SetDiagLevel(kxshell::kDiagHigh);
  HMENU options = GetSubMenu(Bar(), 3);
  HMENU diag = GetSubMenu(options, 4);
  HMENU log = GetSubMenu(options, 5);
  HMENU outputs = GetSubMenu(GetSubMenu(Bar(), 1), 6);
  ASSERT_TRUE(diag && log && outputs);
  // The low word of the last argument is the popup's position in its parent; the high word 0 says
  // that it is not the window menu.
  SendMessageA(frame->HWindow, WM_INITMENUPOPUP, WPARAM(diag), MAKELPARAM(4, 0));
  SendMessageA(frame->HWindow, WM_INITMENUPOPUP, WPARAM(log), MAKELPARAM(5, 0));
  SendMessageA(frame->HWindow, WM_INITMENUPOPUP, WPARAM(outputs), MAKELPARAM(6, 0));
  auto checked = [](HMENU m) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(m); ++i)
      if (GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_CHECKED) {
        char t[32] = {};
        GetMenuStringA(m, UINT(i), t, sizeof t, MF_BYPOSITION);
        out.push_back(t);
      }
    return out;
  };
  EXPECT_EQ(GetMenuItemCount(diag), 4);
  EXPECT_EQ(checked(diag), (std::vector<std::string>{"High"}));
  EXPECT_EQ(GetMenuItemCount(log), 3);
  EXPECT_EQ(checked(log), (std::vector<std::string>{"Medium"}));
  // With no application open there are no outputs to list, and the popup holds one grey entry.
  ASSERT_EQ(GetMenuItemCount(outputs), 1);
  EXPECT_EQ(GetMenuItemID(outputs, 0), UINT(CM_OUTPUT_FIRST));
  EXPECT_NE(GetMenuState(outputs, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  // The Options commands change the levels the popups show.
  SendMessageA(frame->HWindow, WM_COMMAND, CM_LOG_LOW, 0);
  SendMessageA(frame->HWindow, WM_COMMAND, CM_DIAG_NONE, 0);
  EXPECT_TRUE(app->IsLogLevel(1));
  EXPECT_EQ(app->TestDiagLevel(0xF), DWORD(kxshell::kDiagNone));
}

TEST_F(Designer, PageCommandsWithoutAnApplicationWindowSayWhy) {
  Start();
  status->texts.clear();
  // No view is open, so PageCommandGuard refuses both commands. CmZoom passes it 33 for stepping
  // and 34 for a chosen scale, which is why the two texts differ.
  SendMessageA(frame->HWindow, WM_COMMAND, CM_ZOOMIN, 0);
  SendMessageA(frame->HWindow, WM_COMMAND, CM_SETZOOM, 0);
  ASSERT_EQ(status->texts.size(), 2u);
  EXPECT_EQ(status->texts[0], (std::pair<int, std::string>{3, "Select window containing a program before executing this command."}));
  EXPECT_EQ(status->texts[1], (std::pair<int, std::string>{3, "Select window to Scale before executing command."}));
}

TEST_F(Designer, OptionsAndPlacementWrittenAtShutdownReadBackTheSame) {
  // Written before Start, since ApplyPlacement reads them during start-up. The edges 30 and 830
  // make the width of 800 checked below.
  WritePrivateProfileStringA("Main", "left", "30", "QUERBALT.INI");
  WritePrivateProfileStringA("Main", "top", "40", "QUERBALT.INI");
  WritePrivateProfileStringA("Main", "right", "830", "QUERBALT.INI");
  WritePrivateProfileStringA("Main", "bottom", "640", "QUERBALT.INI");
  Start();
  RECT r{};
  GetWindowRect(frame->HWindow, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right - r.left, 800);
  SendMessageA(frame->HWindow, WM_COMMAND, CM_AUTONAME, 0);
  SendMessageA(frame->HWindow, WM_COMMAND, CM_TOOLBAR, 0);
  SendMessageA(frame->HWindow, WM_COMMAND, CM_DIAG_LOW, 0);
  EXPECT_NE(State(CM_AUTONAME) & MF_CHECKED, 0u);
  EXPECT_EQ(State(CM_TOOLBAR) & MF_CHECKED, 0u);
  EXPECT_FALSE(frame->ToolBox()->IsShown());
  // The default options with automatic naming added. The tool bar's bit is missing because the
  // command above switched it off.
  const DWORD options = kxshell::kOptSmartRouting | kxshell::kOptStatusLine | kxshell::kOptLabelStubGotos |
                        kxshell::kOptSnapToGrid | kxshell::kOptPrintGrid | kxshell::kOptPrintFrame |
                        kxshell::kOptAutoName;
  EXPECT_TRUE(frame->CanClose());
  // The destructor writes the settings, so the file can be read after this line and not before.
  app.reset();
  kxshell::Settings s = kxshell::ReadSettings();
  EXPECT_EQ(s.options, options);
  EXPECT_EQ(s.diagMask, DWORD(kxshell::kDiagLow));
  EXPECT_EQ(Get("Main", "WinState"), "1");
  EXPECT_EQ(Get("Main", "left"), "30");
  EXPECT_EQ(Get("Main", "bottom"), "640");
  EXPECT_EQ(Get("Main", "Auto Name"), "TRUE");
  EXPECT_EQ(Get("Main", "Tool Bar"), "FALSE");
  EXPECT_EQ(Get("Edit", "Font Typeface"), "arial");
  EXPECT_EQ(Get("User Defined Multimedia Sentence Types", "Number of User Defined Types"), "0");
  EXPECT_EQ(Get("Corvala Past Programs Opened", "Number of Past Programs Opened"), "10");

  // A second designer from the file the first one wrote: the options have to reach the menu and
  // the tool box, not just the Settings structure.
  Start();
  EXPECT_EQ(State(CM_TOOLBAR) & MF_CHECKED, 0u) << "the options came back";
  EXPECT_NE(State(CM_AUTONAME) & MF_CHECKED, 0u);
  EXPECT_FALSE(frame->ToolBox()->IsShown());
}

TEST_F(Designer, StartUpWiresEveryServiceTheLibrariesLeaveToIt) {
  StartAsTheProgram();
  // The program's own parts: the local session and the status line pane.
  auto* local = dynamic_cast<KXLocalSession*>(app->Session());
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(local->IsLocalMode());
  ASSERT_NE(frame->StatusLine(), nullptr);
  ASSERT_NE(frame->StatusLine()->Window(), nullptr);
  EXPECT_TRUE(frame->StatusLine()->IsShown());
  char cls[32] = {};
  // The class name tells the program's own pane from the recorded one, which has no window.
  GetClassNameA(frame->StatusLine()->Window()->HWindow, cls, sizeof cls);
  EXPECT_STREQ(cls, "STATUSLINE");
  // The foundation's host, active window and bitmap module.
  EXPECT_EQ(kxui::MainWindow(), frame->HWindow);
  ASSERT_NE(kxui::GetHost().setStatusText, nullptr);
  // Called through the library's host, not the frame, so the text passes through the function that
  // WireLibraries installed.
  kxui::GetHost().setStatusText("Routing...", FALSE);
  ExpectStatusLineText("Routing...");
  EXPECT_NE(app->BitmapModule(), nullptr);
  EXPECT_EQ(kxui::GetHost().bitmapModule, app->BitmapModule());
  EXPECT_EQ(KXBitmapResourceInstance(), app->BitmapModule());
  EXPECT_EQ(KXImageList::m_hResourceInstance, app->BitmapModule());
  // The fault handler, the soft objects' application and the command states.
  EXPECT_EQ(GetFaultHandler(), static_cast<KXFaultHandlerObj*>(local));
  EXPECT_EQ(KXSoftObj::GetWinApp(), static_cast<KXSoftHost*>(local));
  EXPECT_EQ(KXSoftObj::GetWinApp()->GetMainWindow(), frame->HWindow);
  EXPECT_EQ(KXSoftObj::GetWinApp()->GetModuleInstance(), GetModuleHandleA(nullptr));
  EXPECT_EQ(KXCmdView::GetCmdHandler(), &app->Commands());
  // With no application open the palette can be opened or closed, but there is nothing to save.
  EXPECT_EQ(KXCmdInterface::IsCommandEnabled(CM_PALETTE), 1);
  EXPECT_EQ(KXCmdInterface::IsCommandEnabled(CM_SAVEPROGRAM), 0);
  // The load/save question is the designer's dialog.
  EXPECT_EQ(dynamic_cast<KXLoadSaveMessageBox*>(GetLoadSavePrompt()), nullptr);
  // Registered before Ask, which is modal: the function presses the buttons while Ask waits.
  // Pressing the box once turns the answer from 0 to 1, and OK makes Ask return 1.
  wintest::ExpectDialog("QEMBA_LS_MSG", [](HWND dlg) {
    char text[128] = {};
    GetDlgItemTextA(dlg, IDC_LSMSG_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "Record 4 is damaged.");
    wintest::PressButton(dlg, IDC_LSMSG_NOWARN);
    wintest::PressButton(dlg, IDOK);
  });
  WORD warn = 0;
  EXPECT_EQ(GetLoadSavePrompt()->Ask(&warn, "Record 4 is damaged."), 1);
  EXPECT_EQ(warn, 1) << "the box asks not to be warned again";
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  // The flow document's and the page views' hosts (checked where their
  // headers are).
  ExpectFlowHostWired(frame->HWindow);
  ASSERT_NE(kxview::Frame(), nullptr);
  EXPECT_EQ(kxview::Frame()->Clipboard(), frame->Clipboard()) << "a paste takes the frame's own clipboard";
  app.reset();
  // The hosts are global and outlive the application, so what they pointed to has to be cleared by
  // the destructor.
  ExpectFlowHostRemoved();
  EXPECT_EQ(KXSoftObj::GetWinApp(), nullptr);
  EXPECT_EQ(kxui::GetHost().mainWindow, nullptr);
}

TEST_F(Designer, TheModelsEditorsOpenOnTheirTextAndMoveToALine) {
  Start();
  TProgram program(nullptr, frame->HWindow, nullptr, 1);
  ASSERT_EQ(AddCustomDazozEroruType(&program.CustomTypes, "Greeter", &program), 0);
  ASSERT_EQ(SetCustomTypeCode(program.CustomTypes, "first line\r\nsecond line\r\nthird line", nullptr), 0);
  SetCustomTypeBeingEdited(program.CustomTypes);
  ASSERT_EQ(OpenCustomDazozEroruEditor(&program, 0), 1) << "no \"Out of memory\" any more";
  auto* editor = static_cast<TWindow*>(CustomEditorWindow());
  ASSERT_NE(editor, nullptr);
  HWND edit = GetWindow(editor->HWindow, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  char text[128] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "first line\r\nsecond line\r\nthird line");
  // A compile error's line.
  MoveEditorToLine(editor, 3);
  DWORD start = 0;
  SendMessageA(edit, EM_GETSEL, WPARAM(&start), 0);
  EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, WPARAM(start), 0), 2) << "the caret on line 3";
  // The typed text reaches the program when the editors close with it.
  SetWindowTextA(edit, "changed");
  SetCustomTypeBeingEdited(nullptr);
  EXPECT_EQ(program.CustomEditorOpen, 1);
  // Closing carries the edit control's text back into the type's code and clears the open flag,
  // even though no type is marked as being edited any more.
  CloseProgramEditors(&program);
  EXPECT_EQ(program.CustomEditorOpen, 0);
  ASSERT_NE(program.CustomTypes->Code, nullptr);
  EXPECT_STREQ(program.CustomTypes->Code, "changed");
  ASSERT_EQ(OpenDllEditor(&program, 0), 1);
  EXPECT_EQ(program.DllEditorOpen, 1);
  CloseProgramEditors(&program);
  EXPECT_EQ(program.DllEditorOpen, 0);
  EXPECT_EQ(program.DllEditor, nullptr);
}

}  // namespace

// A failed start leaves through ASSERT_EQ without running body. The application is local, so body
// must not keep pointers into it after it returns.
void WithStartedDesigner(const std::function<void()>& body) {
  UIApp app("Corvala", kxshell::ParseCommandLine(""), kxshell::DesignerParts());
  ASSERT_EQ(app.InitInstance(), 0);
  body();
}

namespace {

// A session the server refuses (no server answers at the address): the
// user is told in the session's own words, and the program ends with 0.
TEST_F(Designer, ASessionTheServerRefusesEndsTheRunWithZeroAfterItsMessage) {
  UIApp refused("Corvala",
                kxshell::ParseCommandLine("Corvala : location : system : 0 : 127.0.0.1:1 : 0 : 0 : 0 : 2001 : 0 : 1 : 1 "
                                          ": credential : 2 : ctx : 636 : 0 : 12345678"),
                kxshell::DesignerParts());
  // Expected before Run, since the box comes up inside it. InitSession then returns non-zero, and
  // Run turns kExitSessionRefused into 0 without entering the message loop.
  wintest::ExpectBox("", "Server not available.Please check connection.", IDOK);
  EXPECT_EQ(refused.Run(), 0);
}

// The designer's own icons come from its module: the frame's class carries
// QRBICON; each name gives one handle, a missing name none.
TEST_F(Designer, ItsIconsComeFromTheProgramsModule) {
  Start();
  HINSTANCE module = GetModuleHandleA(nullptr);
  HICON frameIcon = LoadIconA(module, "QRBICON");
  HICON pageIcon = LoadIconA(module, "QRBPAGEICON");
  ASSERT_NE(frameIcon, nullptr);
  ASSERT_NE(pageIcon, nullptr);
  EXPECT_NE(frameIcon, pageIcon);
  EXPECT_EQ(LoadIconA(module, "QRBICON"), frameIcon) << "loaded once";
  EXPECT_EQ(LoadIconA(module, "NOSUCHICON"), nullptr);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr) << "the stock icons stay";
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(frame->HWindow, GCL_HICON)), frameIcon);

  // The frame's window icon holds the icon file's picture as Qt's own icon
  // reader gives it, pixel for pixel.
  HRSRC r = FindResourceA(module, "QRBICON", MAKEINTRESOURCEA(3));
  ASSERT_NE(r, nullptr);
  // The bytes belong to the module and are not freed here.
  const auto* data = static_cast<const uchar*>(LockResource(LoadResource(module, r)));
  QImage expected;
  ASSERT_TRUE(expected.loadFromData(data, int(SizeofResource(module, r)), "ICO"));
  QWidget* shown = winui::WidgetOf(frame->HWindow);
  ASSERT_NE(shown, nullptr);
  // Asked for at the file's own size, so that no scaling changes the pixels.
  const QImage icon = shown->windowIcon().pixmap(expected.size()).toImage();
  ASSERT_EQ(icon.size(), QSize(32, 32));
  // Both pictures go to one format before the comparison. Premultiplied alpha turns fully
  // transparent pixels into 0, whatever colour lay under them, so invisible differences do not
  // count.
  const QImage a = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage b = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Differences are counted, so a wrong picture gives one failure and not up to 1024.
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

}  // namespace
