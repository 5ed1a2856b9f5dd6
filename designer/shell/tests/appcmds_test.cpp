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
