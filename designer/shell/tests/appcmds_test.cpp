// The File and Edit menus of the designer started offscreen with the session
// manager kxdesk runs: each command arrives at the frame as the menu sends
// it and reaches the active application window or the session manager.
#include <kxdesk_ids.h>
#include <print/flowprint.h>
#include <view/editchild.h>
#include <shell/dragwnd.h>
#include <shell/recent.h>
#include <shell/settings.h>
#include <win/profile.h>

#include <view/panes.h>
#include <win/dlgtesthook.h>
#include <win/help.h>

#include <cstdlib>
#include <cstring>

#include "appwindows.h"
#include "menuprobe.h"

namespace {

class FileMenu : public AppWindows {
 protected:
  void SetUp() override {
    AppWindows::SetUp();
    Start();
  }
  // What the menu, the tool bar or an accelerator sends.
  void Command(UINT id) { SendMessageA(frame->HWindow, WM_COMMAND, id, 0); }
  // Whether the menu bar shows the command enabled.
  bool Offered(UINT id) {
    const UINT flags = GetMenuState(GetMenu(frame->HWindow), id, MF_BYCOMMAND);
    return flags != UINT(-1) && !(flags & MF_GRAYED);
  }
  std::string Status() {
    StatusLineChild* line = StatusLineChild::Current();
    return line ? line->Text() : "";
  }
};

TEST_F(FileMenu, EditCommandsReachTheActiveWindowsPage) {
  // Without an application window a page command only beeps.
  Command(CM_DELETE);
  Command(CM_ZOOMIN);
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Gone", 100, 100));
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Kept", 400, 100));
  EditMDI* w = frame->ActiveEditMDI();
  ASSERT_NE(w, nullptr);
  w->RebuildPanes();
  EditChild* view = w->ActivePageChild();
  ASSERT_TRUE(menuprobe::SelectBlock(w, "Gone"));
  Command(CM_DELETE);
  EXPECT_EQ(kxsessiontest::BlockNames(*alpha), "Kept");
  EXPECT_TRUE(alpha->IsModified());

  view->SetZoom(100, 11);
  Command(CM_ZOOMOUT);
  EXPECT_EQ(view->GetZoom(), 89);

  // Save (the unfinished blocks not built), then Close closes the window
  // and with it the application.
  wintest::ExpectBox("", "There are incomplete DazozErorus, do you still want to build a program?", IDNO);
  Command(CM_SAVEPROGRAM);
  EXPECT_FALSE(alpha->IsModified());
  Command(CM_CLOSEPROGRAM);
  EXPECT_EQ(frame->ActiveEditMDI(), nullptr);
  EXPECT_EQ(session->UserAppCount(), 0u);

  wintest::ExpectBox("", "Select an application window before attempting to save.", IDOK);
  Command(CM_SAVEPROGRAM);
}

// The menu items follow the active window's selection.
TEST_F(FileMenu, CommandStatesFollowTheWindowAndItsSelection) {
  KXCommandHandler& h = app->Commands();
  struct Row {
    UINT id;
    bool none, app, block;  // enabled: no window, a window, one block selected
  };
  const Row rows[] = {
      {CM_SAVEPROGRAM, false, true, true}, {CM_ZOOMIN, false, true, true},  {CM_CUT, false, false, true},
      {CM_DELETE, false, false, true},     {CM_RENAME, false, false, true}, {CM_PASTE, false, false, false},
      {CM_REROUTELINE, false, false, false},
  };
  auto check = [&](const char* state, bool Row::*column) {
    app->RefreshCommands();
    for (const Row& r : rows) {
      EXPECT_EQ(h.IsEnabled(int(r.id)) != 0, r.*column) << state << " " << r.id;
      const UINT flags = GetMenuState(GetMenu(frame->HWindow), r.id, MF_BYCOMMAND);
      if (flags != UINT(-1)) {
        EXPECT_EQ((flags & MF_GRAYED) == 0, r.*column) << state << " menu " << r.id;
      }
    }
  };
  check("no window", &Row::none);
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "One", 100, 100));
  EditMDI* w = frame->ActiveEditMDI();
  ASSERT_NE(w, nullptr);
  w->RebuildPanes();
  check("a window", &Row::app);
  ASSERT_TRUE(menuprobe::SelectBlock(w, "One"));
  check("one block", &Row::block);
  wintest::ExpectBox("", "", IDNO);  // the save question of the closing window
  ASSERT_TRUE(session->CloseApplicationWindows(*alpha));
}

// The menu follows what a command did without anyone asking it to: a Cut
// empties the selection, closing the last window leaves nothing to save,
// print, zoom or paste into.
TEST_F(FileMenu, CommandsLeaveTheMenuShowingTheStatesTheyMade) {
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "One", 100, 100));
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Two", 300, 100));
  EditMDI* w = frame->ActiveEditMDI();
  ASSERT_NE(w, nullptr);
  w->RebuildPanes();
  ASSERT_TRUE(menuprobe::SelectBlock(w, "One"));
  app->RefreshCommands();
  ASSERT_TRUE(Offered(CM_CUT));
  ASSERT_FALSE(Offered(CM_PASTE));
  Command(CM_CUT);
  EXPECT_EQ(kxsessiontest::BlockNames(*alpha), "Two");
  EXPECT_FALSE(Offered(CM_CUT)) << "nothing is selected after the cut";
  EXPECT_FALSE(Offered(CM_DELETE));
  EXPECT_FALSE(Offered(CM_RENAME));
  EXPECT_TRUE(Offered(CM_PASTE)) << "the clipboard holds the block";
  // A cut with nothing selected is refused; the states stay as they are.
  wintest::ExpectBox("", "You must select the blocks you wish to cut.", IDOK);
  Command(CM_CUT);
  EXPECT_FALSE(Offered(CM_CUT));
  EXPECT_TRUE(Offered(CM_SAVEPROGRAM));

  wintest::ExpectBox("", "", IDNO);  // the save question of the closing window
  Command(CM_CLOSEPROGRAM);
  ASSERT_EQ(frame->ActiveEditMDI(), nullptr);
  for (UINT id : {CM_SAVEPROGRAM, CM_PRINTFLOW, CM_ZOOMIN, CM_ZOOMOUT, CM_PASTE, CM_CUT, CM_COPY, CM_DELETE,
                  CM_CLOSEPROGRAM, CM_CREATETEXTNOTE})
    EXPECT_FALSE(Offered(id)) << id << " after the last window closed";
  EXPECT_TRUE(Offered(CM_PALETTE));
  EXPECT_TRUE(Offered(CM_FULLSCREEN));
}

// The status line lies inside the frame's client area, tall enough for its
// text, and stays so when the frame widens.
TEST_F(FileMenu, TheStatusLineFitsInsideTheFrame) {
  StatusLineChild* line = StatusLineChild::Current();
  ASSERT_NE(line, nullptr);
  for (int width : {640, 900}) {
    SetWindowPos(frame->HWindow, nullptr, 0, 0, width, 480, SWP_NOMOVE | SWP_NOZORDER);
    RECT client, r;
    GetClientRect(frame->HWindow, &client);
    GetWindowRect(line->HWindow, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(frame->HWindow, &tl);
    ScreenToClient(frame->HWindow, &br);
    EXPECT_EQ(br.y, client.bottom) << width;
    EXPECT_EQ(br.x, client.right) << width;
    HDC dc = GetDC(line->HWindow);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(line->HWindow, dc);
    EXPECT_GE(br.y - tl.y, 3 + tm.tmHeight) << "the text drawn at 3 fits, " << width;
  }
}

// Print Flow without an application window says so on the status line.
TEST_F(FileMenu, PrintFlowWithoutAWindowShowsStatus33) {
  char want[256] = {};
  ASSERT_GT(LoadStringA(frame->GetModule()->GetInstance(), 33, want, sizeof want), 0);
  Command(CM_PRINTFLOW);
  EXPECT_EQ(Status(), want);
}

// Edit > Hide/Show Outputs lists the outputs of the one selected block, as
// its context menu does; otherwise it says no block is selected.
TEST_F(FileMenu, TheEditMenuListsTheSelectedBlocksOutputs) {
  HMENU edit = nullptr;
  HMENU bar = GetMenu(frame->HWindow);
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    if (GetMenuItemID(GetSubMenu(bar, i), 0) == CM_CUT) edit = GetSubMenu(bar, i);
  ASSERT_NE(edit, nullptr);
  HMENU outputs = GetSubMenu(edit, 6);
  ASSERT_NE(outputs, nullptr);
  auto texts = [&] {
    SendMessageA(frame->HWindow, WM_INITMENUPOPUP, WPARAM(outputs), MAKELPARAM(6, 0));
    std::vector<std::string> v;
    for (int i = 0; i < GetMenuItemCount(outputs); ++i) {
      char t[128] = "";
      GetMenuStringA(outputs, UINT(i), t, sizeof t, MF_BYPOSITION);
      v.push_back(t);
    }
    return v;
  };
  EXPECT_EQ(texts(), std::vector<std::string>{"(No block selected)"});
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "One", 100, 100));
  EditMDI* w = frame->ActiveEditMDI();
  ASSERT_NE(w, nullptr);
  w->RebuildPanes();
  EXPECT_EQ(texts(), std::vector<std::string>{"(No block selected)"});
  ASSERT_TRUE(menuprobe::SelectBlock(w, "One"));
  std::vector<std::string> listed = texts();
  ASSERT_GE(listed.size(), 3u);
  EXPECT_EQ(listed[listed.size() - 2], "&Show all");
  EXPECT_EQ(listed.back(), "&Hide all");
  EXPECT_EQ(texts(), listed) << "opened again, the popup is built again the same way";
  wintest::ExpectBox("", "", IDNO);
  ASSERT_TRUE(session->CloseApplicationWindows(*alpha));
}

// Set Zoom opens centred over the frame and refuses an entry in a box
// titled with the program's name.
TEST_F(FileMenu, SetZoomRefusesAnEntryInABoxOfTheProgram) {
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  frame->ActiveEditMDI()->RebuildPanes();
  wintest::ExpectDialog("SCALE", [&](HWND dlg) {
    // It opens centred over the frame.
    RECT d, f;
    GetWindowRect(dlg, &d);
    GetWindowRect(frame->HWindow, &f);
    EXPECT_LE(std::abs((d.left + d.right) - (f.left + f.right)), 2);
    EXPECT_LE(std::abs((d.top + d.bottom) - (f.top + f.bottom)), 2);
    wintest::TypeText(dlg, IDC_SCALE_NEW, "5");
    wintest::ExpectBox("Corvala", "     Invalid Entry  \n    Please try again", IDOK);
    wintest::PressButton(dlg, IDOK);
    EXPECT_EQ(wintest::Verify(), "");
    wintest::PressButton(dlg, IDCANCEL);
  });
  Command(CM_SETZOOM);
  ASSERT_TRUE(session->CloseApplicationWindows(*alpha));
}

// Menu hints: a plain item's string, a menu bar popup's own hint, and the
// status line cleared when the menu closes, also before a chosen command
// runs.
TEST_F(FileMenu, MenuHintsFollowTheSelectionAndGoWithTheMenu) {
  HMENU bar = GetMenu(frame->HWindow);
  HINSTANCE inst = frame->GetModule()->GetInstance();
  auto select = [&](UINT item, UINT flags, HMENU menu) {
    SendMessageA(frame->HWindow, WM_MENUSELECT, MAKEWPARAM(item, flags), LPARAM(menu));
  };
  select(0, MF_POPUP, GetSubMenu(bar, 0));
  EXPECT_EQ(Status(), "Program management commands.");
  select(1, MF_POPUP, GetSubMenu(bar, 1));
  EXPECT_EQ(Status(), "Program editing operations.");
  select(CM_NEWPROGRAM, 0, GetSubMenu(bar, 0));
  EXPECT_EQ(Status(), "Create a new application.");
  select(0, 0xFFFF, nullptr);
  EXPECT_EQ(Status(), "") << "closing the menu clears the hint";
  // Choosing a command closes the menu first: its hint does not stay.
  for (UINT id : {CM_PALETTE, CM_TOOLBAR, CM_PALETTE, CM_TOOLBAR}) {
    char hint[256] = {};
    ASSERT_GT(LoadStringA(inst, id, hint, sizeof hint), 0) << id;
    ASSERT_TRUE(winctl::ChooseMenuCommand(frame->HWindow, id));
    EXPECT_NE(Status(), hint) << id;
  }
}

// The Help menu opens the designer's help file at each item's topic.
TEST_F(FileMenu, HelpMenuItemsOpenTheHelpFileAtTheirTopics) {
  struct Case {
    UINT id;
    const char* topic;
  } cases[] = {{CM_HELPTOPICS, "Corvala Help Topics"}, {CM_HELPONCORVALA, "Help on Corvala"},
               {CM_USINGHELP, "Corvala Help Topics"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    winhelp::ClearRequests();
    ASSERT_TRUE(winctl::ChooseMenuCommand(frame->HWindow, c.id));
    ASSERT_EQ(winhelp::Requests().size(), 1u);
    EXPECT_TRUE(winhelp::Requests()[0].fileFound) << winhelp::Requests()[0].file;
    EXPECT_EQ(winhelp::ShownText().substr(0, strlen(c.topic) + 1), std::string(c.topic) + "\n");
  }
  EXPECT_EQ(wintest::Verify(), "") << "no box";
}

TEST_F(FileMenu, PaletteAndFullScreenSwitchAndShowTheirCheckMarks) {
  ASSERT_NE(frame->PaletteManager(), nullptr);
  const bool open = frame->PaletteManager()->IsOpen();
  for (bool want : {!open, open}) {
    Command(CM_PALETTE);
    EXPECT_EQ(frame->PaletteManager()->IsOpen(), want);
    EXPECT_EQ(app->Commands().IsChecked(CM_PALETTE) != 0, want);
  }
  for (bool want : {true, false}) {
    Command(CM_FULLSCREEN);
    EXPECT_EQ(frame->Companion()->IsFullScreen() != 0, want);
    EXPECT_EQ(app->Commands().IsChecked(CM_FULLSCREEN) != 0, want);
  }
}

// Page Grid comes on with the printer the print layer gives (its PDF
// printer when no default printer is set; message 8051 is left for a
// printer that cannot be made). Off works always.
TEST_F(FileMenu, PageGridComesOnWithThePrintLayersPrinter) {
  auto checked = [&] { return frame->IsMenuCommandChecked(CM_PAGEGRID) != 0; };
  WriteProfileStringA("windows", "device", nullptr);
  print::ReleasePrinter(frame->HWindow);
  if (checked()) Command(CM_PAGEGRID);
  ASSERT_FALSE(checked());
  ASSERT_NE(session->NewApplicationWindow("Grid", 1501), nullptr);
  EditChild* pane = frame->ActivePageView();
  ASSERT_NE(pane, nullptr);
  Command(CM_PAGEGRID);
  EXPECT_TRUE(checked()) << "the print layer's PDF printer";
  EXPECT_TRUE(app->IsOptionOn(kxshell::kOptPrintGrid));
  // The grid's cells are one printed page of that printer.
  int columns = 0, rows = 0;
  ASSERT_TRUE(print::GetPrintedPageSize(frame->HWindow, columns, rows, false));
  EXPECT_EQ(pane->GridX(), pane->ScaleXToView(columns));
  EXPECT_EQ(pane->GridY(), pane->ScaleYToView(rows));
  Command(CM_PAGEGRID);
  EXPECT_FALSE(checked());
  EXPECT_FALSE(app->IsOptionOn(kxshell::kOptPrintGrid));

  WriteProfileStringA("windows", "device", nullptr);
  print::ReleasePrinter(frame->HWindow);
}

TEST_F(FileMenu, RecentEntryOpensItsApplicationOrLeavesTheList) {
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Kept", 100, 100));
  ASSERT_EQ(session->SaveApplication(*alpha, 0), 0);
  ASSERT_TRUE(session->CloseApplicationWindows(*alpha));

  kxshell::RecentList& recent = frame->Recent();
  const std::string alphaEntry = kxshell::RecentList::MakeEntry("Alpha", 1500, 1);
  recent.Add(alphaEntry.c_str());
  recent.Add("Broken|name|1");  // a text no entry was made of
  ASSERT_EQ(recent.Entry(1), "Broken|name|1");
  ASSERT_EQ(recent.Entry(2), alphaEntry);

  Command(CM_RECENT1);
  EXPECT_EQ(recent.Entry(1), alphaEntry) << "the entry that cannot open leaves the list";
  EXPECT_EQ(session->UserAppCount(), 0u);

  recent.Add(kxshell::RecentList::MakeEntry("Other", 1501, 1).c_str());
  ASSERT_EQ(recent.Entry(2), alphaEntry);
  Command(CM_RECENT1 + 1);
  ASSERT_EQ(session->UserAppCount(), 1u);
  KXUserApp* opened = session->CurrentUserApp();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Name(), "Alpha");
  EXPECT_EQ(kxsessiontest::BlockNames(*opened), "Kept");
  ASSERT_NE(frame->ActiveEditMDI(), nullptr);
  EXPECT_EQ(recent.Entry(1), alphaEntry) << "an opened entry moves to the top";
}

}  // namespace
