// The Edit and View commands on a page window the test opens, the program
// file's save, the recent list and the safe forms of the Help commands.
#include <clip/clipboard.h>
#include <corvala/paths.h>
#include <flow/progfile.h>
#include <kx/fault.h>
#include <kx/paths.h>
#include <kxdesk_ids.h>
#include <shell/framecmds.h>
#include <shell/globals.h>
#include <shell/recent.h>
#include <shell/settings.h>
#include <view/textnoteview.h>
#include <win/dlgtesthook.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "viewtest.h"

namespace {

using namespace kxshell;

// Runs the commands directly on a page view, without the frame. The base fixture supplies the
// program and its main page; a test adds its blocks, calls Open and passes the state to a command
// through Target.
class PageCommands : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    wintest::ResetDialogs();
    // The earlier handler is kept because handler_ dies with the fixture, and TearDown must put
    // the old one back before that.
    previous_ = GetFaultHandler();
    SetFaultHandler(&handler_);
    clipboard_ = std::make_unique<clip::ClipboardProgram>();
    program_->Activate();
  }
  void TearDown() override {
    clipboard_.reset();
    // Empties the clipboard as well, so that a cut or copy in one test is not there to paste in
    // the next.
    qrbEmptyClipboard();
    SetFaultHandler(previous_);
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    viewtest::ViewTest::TearDown();
  }
  // Takes the pointers as they are at the call, so call it after Open; before that the view is
  // still null.
  CommandTarget Target() {
    CommandTarget t;
    t.hasEditWindow = true;
    t.view = editor_;
    t.program = program_.get();
    t.page = main_;
    t.clipboard = clipboard_.get();
    return t;
  }
  // Replaces the selection rather than adding to it; an empty list leaves nothing selected.
  void Select(std::initializer_list<flow::UIObject*> objects) {
    editor_->ClearSelection();
    for (flow::UIObject* o : objects) editor_->Selection().Add(o);
  }
  // Reuses the page's own start block when there is one and adds one only otherwise, so a test
  // never ends up with two.
  flow::DazozEroru* Start() {
    for (flow::DazozEroru* b : main_->Blocks())
      if (b->GetType() == flow::kBeginType) return b;
    return viewtest::AddBlock(main_, flow::kBeginType, "Entry", 40, 40);
  }
  // Keeps the opened view in editor_, which Target and Select rely on.
  void Open() { editor_ = ViewTest::Open(); }

  KXFaultHandlerObj handler_;
  KXFaultHandlerObj* previous_ = nullptr;
  std::unique_ptr<clip::ClipboardProgram> clipboard_;
  EditChild* editor_ = nullptr;
};

TEST_F(PageCommands, GuardWithoutWindowOrPageView) {
  CommandTarget none;
  EXPECT_FALSE(PageCommandGuard(none));  // a beep and the status text, no box
  CommandTarget noView;
  // An edit window without a view is a different case from no window: the guard inside the command
  // puts up a box, and the delete must return without touching the null view.
  noView.hasEditWindow = true;
  wintest::ExpectBox("", "Edit child window not found in Edit MDI window.", IDOK);
  CmDelete(noView);
}

TEST_F(PageCommands, ProtectedStartBlockIsRefusedForEachEdit) {
  flow::DazozEroru* start = Start();
  flow::DazozEroru* a = viewtest::AddBlock(main_, 393, "Greeting", 300, 100);
  Open();
  struct {
    const char* what;
    void (*run)(CommandTarget&);
    const char* message;
    // Copy and rename leave the refused block selected, whereas cut drops it from the selection
    // even though the block stays on the page.
    bool stillSelected;
  } cases[] = {
      {"copy", CmCopy, "You cannot copy the Start Block.", true},
      {"rename", CmRename, "You can not rename the Start Block.", true},
      {"cut", CmCut, "You cannot cut the Start Block.", false},
  };
  for (const auto& c : cases) {
    Select({start});
    // Made afresh for each case, as the commands take the target by reference.
    CommandTarget t = Target();
    wintest::ExpectBox("", c.message, IDOK);
    c.run(t);
    EXPECT_EQ(wintest::Verify(), "") << c.what;
    EXPECT_EQ(editor_->IsSelected(start) != 0, c.stillSelected) << c.what;
    EXPECT_TRUE(main_->HasBlock(start)) << c.what;
  }
  // Delete with the Start block and an ordinary one: the refusal, and the
  // other one goes.
  Select({start, a});
  CommandTarget t = Target();
  wintest::ExpectBox("", "You cannot delete the Start Block.", IDOK);
  CmDelete(t);
  EXPECT_TRUE(main_->HasBlock(start));
  EXPECT_FALSE(main_->HasBlock(a));
}

TEST_F(PageCommands, CutThenPasteBringsTheBlocksAndTheirGotoBack) {
  flow::DazozEroru* a = viewtest::AddBlock(main_, 393, "Greeting", 100, 100);
  flow::DazozEroru* b = viewtest::AddBlock(main_, 393, "Second", 600, 300);
  // The goto is what the test follows: it must survive the cut and lead to the pasted copy of its
  // target.
  ASSERT_NE(a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false), nullptr);
  Open();
  CommandTarget t = Target();
  wintest::ExpectBox("", "The clipboard is empty!", IDOK);
  CmPaste(t);

  // Both ends of the goto are taken, since the line is expected back between the two pasted
  // blocks.
  Select({a, b});
  CmCut(t);
  EXPECT_EQ(main_->FindDazozEroru("Greeting"), nullptr);
  EXPECT_EQ(main_->FindDazozEroru("Second"), nullptr);
  EXPECT_FALSE(clipboard_->IsEmpty());

  CmPaste(t);
  EXPECT_EQ(editor_->GetMouseMode(), kMousePastePlacement) << "the next click places the paste";
  // Cancelling only ends the placement mode. The clipboard keeps its contents, so the next paste
  // command still finds them.
  CmCancelPaste(t);
  EXPECT_EQ(editor_->GetMouseMode(), 0);
  CmPaste(t);
  // The paste reports each new object to a view for selecting; this one ignores it, as only the
  // model is checked here.
  struct : clip::PasteView {
    void SelectPasted(flow::UIObject*) override {}
  } view;
  // CmPaste only waits for a click, so the blocks are placed by calling the paste itself.
  ASSERT_EQ(clip::PasteFromClipboard(*clipboard_, main_, &view), 0);
  flow::DazozEroru* back = main_->FindDazozEroru("Greeting");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(main_->FindDazozEroru("Second"), nullptr);
  ASSERT_EQ(back->Gotos().size(), 1u);
  // The target must be the pasted block found on the page now, not the one that was cut.
  EXPECT_EQ(back->Gotos()[0]->GetTarget(), main_->FindDazozEroru("Second"));
}

// The fonts the user set (the shell's named fonts, filled from the
// settings) are the ones the page draws with: a note drawn after Create
// Text Note takes the user's default note font.
TEST_F(PageCommands, ANoteDrawnOnThePageTakesTheUsersDefaultNoteFont) {
  // The named fonts are shared by the whole process, so the set in place before is remembered and
  // put back at the end.
  Fonts* before = NamedFonts();
  auto fonts = std::make_unique<Fonts>(g_FontTable);
  fonts->Add(new FontObject("default_textnotes", "courier", -20, 700, 0, nullptr), 1);
  SetNamedFonts(fonts.get());
  Open();
  CommandTarget t = Target();
  CmCreateTextNote(t);
  // The view expects mouse positions in device units, so the logical corners are converted with
  // its current scroll and zoom.
  auto at = [&](int x, int y) {
    POINT p{x, y};
    editor_->LogicalToDevice(&p, 1);
    return MAKELPARAM(p.x, p.y);
  };
  // Press, move and release draw the note's rectangle, here from 100,100 to 300,180.
  SendMessageA(editor_->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, at(100, 100));
  SendMessageA(editor_->HWindow, WM_MOUSEMOVE, MK_LBUTTON, at(300, 180));
  SendMessageA(editor_->HWindow, WM_LBUTTONUP, 0, at(300, 180));
  // The new note is left open for typing, and that edit has to end before the note is looked at.
  editor_->EndInPlaceEdit();
  ASSERT_EQ(main_->TextNotes().size(), 1u);
  const FontObject* font = main_->TextNotes()[0]->GetFont();
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->m_pszFace, "courier");
  EXPECT_EQ(font->m_nWeight, 700);
  // The window goes before the set its panes draw with.
  window_->Destroy();
  // Cleared so that the teardown does not use the destroyed window or its view.
  window_ = nullptr;
  editor_ = nullptr;
  Drain();
  // Must come before the local set is destroyed at the end of the test, or the global pointer
  // would be left dangling.
  SetNamedFonts(before);
}

TEST_F(PageCommands, CutAndCopyWithNothingToTakeSaySo) {
  Open();
  CommandTarget t = Target();
  // With nothing selected, cut and copy each have their own wording, so both are checked.
  Select({});
  wintest::ExpectBox("", "You must select the blocks you wish to cut.", IDOK);
  CmCut(t);
  wintest::ExpectBox("", "You must select the dazozerorus you wish to copy!", IDOK);
  CmCopy(t);
}

TEST_F(PageCommands, DeleteAsksFirstWhenConfirmationIsOn) {
  flow::DazozEroru* a = viewtest::AddBlock(main_, 393, "Greeting", 100, 100);
  Open();
  // The question depends on this option; the other delete tests leave it off and get no box.
  host_.options = kOptConfirmDeletes;
  CommandTarget t = Target();
  // No comes first because the block has to survive that round to be asked about again.
  for (int answer : {IDNO, IDYES}) {
    Select({a});
    wintest::ExpectBox("", "Are you sure you want to remove the selected objects?", answer);
    CmDelete(t);
    EXPECT_EQ(main_->HasBlock(a), answer == IDNO);
  }
}

TEST_F(PageCommands, RenameChecksTheSelectionAndCleansTheName) {
  flow::DazozEroru* a = viewtest::AddBlock(main_, 393, "Greeting", 100, 100);
  flow::DazozEroru* b = viewtest::AddBlock(main_, 393, "Second", 600, 100);
  Open();
  CommandTarget t = Target();
  Select({});
  // Rename needs exactly one block. None and two are refused with different messages, and in
  // neither case does the name dialog open.
  wintest::ExpectBox("", "Select a DazozEroru before using this command.", IDOK);
  CmRename(t);
  Select({a, b});
  wintest::ExpectBox("", "Only one DazozEroru can be configured at a time.", IDOK);
  CmRename(t);

  Select({a});
  wintest::ExpectDialog("NAMEPB", [](HWND dlg) {
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Rename Block Greeting");
    // The blanks around the text are dropped and the inner one becomes an underscore, the same
    // cleaning the dialog's own test checks.
    wintest::TypeText(dlg, IDC_NAMEPB_NAME, "  Play welcome  ");
    wintest::PressButton(dlg, IDOK);
  });
  CmRename(t);
  EXPECT_STREQ(a->GetName(), "Play_welcome");

  // Cancel leaves the name.
  wintest::ExpectDialog("NAMEPB", [](HWND dlg) {
    wintest::TypeText(dlg, IDC_NAMEPB_NAME, "Other");
    wintest::PressButton(dlg, IDCANCEL);
  });
  CmRename(t);
  EXPECT_STREQ(a->GetName(), "Play_welcome");
}

TEST_F(PageCommands, HideAndShowOutputs) {
  flow::DazozEroru* a = viewtest::AddBlock(main_, 394, "Xfer", 100, 100);
  // The test shows the output at index 1, so the block type must have at least two.
  ASSERT_GE(a->GotoBlocks().size(), 2u);
  Open();
  CommandTarget t = Target();
  Select({a});
  // Reads the flags from the model in output order, so each command can be compared with a whole
  // expected pattern.
  auto shown = [&] {
    std::vector<bool> v;
    for (flow::GotoBlock* gb : a->GotoBlocks()) v.push_back(gb->shown);
    return v;
  };
  const size_t n = a->GotoBlocks().size();
  Select({a});  // the views made again leave the selection
  CmOutputs(t, CM_OUTPUTS_HIDEALL);
  EXPECT_EQ(shown(), std::vector<bool>(n, false));
  Select({a});  // the views made again leave the selection
  // The command id carries the output's index as its distance from CM_OUTPUT_FIRST, so this one
  // means the second output. Starting from all hidden, it must be the only one shown.
  CmOutputs(t, CM_OUTPUT_FIRST + 1);
  std::vector<bool> one(n, false);
  one[1] = true;
  EXPECT_EQ(shown(), one);
  Select({a});  // the views made again leave the selection
  CmOutputs(t, CM_OUTPUTS_SHOWALL);
  EXPECT_EQ(shown(), std::vector<bool>(n, true));
  // An output index past the block's outputs changes nothing.
  Select({a});  // the views made again leave the selection
  CmOutputs(t, CM_OUTPUT_LAST);
  EXPECT_EQ(shown(), std::vector<bool>(n, true));
}

TEST_F(PageCommands, StubRestoreAndRerouteOfGotoLines) {
  flow::DazozEroru* a = viewtest::AddBlock(main_, 394, "Xfer", 100, 100);
  flow::DazozEroru* b = viewtest::AddBlock(main_, 393, "Target", 900, 400);
  ASSERT_GE(a->GotoBlocks().size(), 3u);
  std::vector<flow::Goto*> g;
  // Each goto leaves from an output of its own, hence the check for at least three.
  for (int i = 0; i < 3; ++i) g.push_back(a->CreateGoto(b, a->GotoBlockAt(i)->GetLabel(), false));
  for (flow::Goto* x : g) ASSERT_NE(x, nullptr);
  Open();
  CommandTarget t = Target();
  Select({a});
  // A block is selected, but neither command counts it as a goto line, so both give the message
  // for a missing selection.
  wintest::ExpectBox("", "Select a goto line before using this command.", IDOK);
  CmStubLine(t);
  wintest::ExpectBox("", "Select a goto line before using this command.", IDOK);
  CmRerouteLine(t);

  // One line is stubbed, one routed by hand and one plain. The command decides for each line
  // separately: the first is restored and the other two become stubs, the second losing its hand
  // routing on the way.
  g[0]->SetFlags(flow::kStubbed);
  g[1]->SetFlags(flow::kHandRouted);
  Select({g[0], g[1], g[2]});
  CmStubLine(t);
  EXPECT_FALSE(g[0]->TestFlags(flow::kStubbed | flow::kLabelStub)) << "the stubbed one is restored";
  EXPECT_TRUE(g[1]->TestFlags(flow::kStubbed));
  EXPECT_TRUE(g[2]->TestFlags(flow::kStubbed));
  EXPECT_FALSE(g[1]->TestFlags(flow::kHandRouted));

  host_.options = kOptLabelStubGotos;
  // This line was restored just before, so the command stubs it again, this time as a label
  // because of the option.
  Select({g[0]});
  CmStubLine(t);
  EXPECT_TRUE(g[0]->TestFlags(flow::kLabelStub));

  g[2]->SetFlags(flow::kHandRouted);
  Select({g[2]});
  CmRerouteLine(t);
  EXPECT_FALSE(g[2]->TestFlags(flow::kHandRouted));
}

TEST_F(PageCommands, DeletingAHiddenGotoKeepsIt) {
  flow::DazozEroru* a = viewtest::AddBlock(main_, 393, "Greeting", 100, 100);
  flow::DazozEroru* b = viewtest::AddBlock(main_, 393, "Second", 600, 300);
  flow::Goto* shownGoto = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(shownGoto, nullptr);
  Open();
  CommandTarget t = Target();
  // The first delete meets a goto that is hidden but selected. The model must keep it, or a line
  // the user cannot see would vanish from the program.
  shownGoto->SetFlags(flow::kHidden);
  Select({shownGoto});
  CmDelete(t);
  EXPECT_EQ(a->GotoCount(), 1u) << "a hidden goto only loses its views";
  shownGoto->ClearFlags(flow::kHidden);
  // Selected again because the first delete took the goto's views away. No longer hidden, it is
  // now removed from the block.
  Select({shownGoto});
  CmDelete(t);
  EXPECT_EQ(a->GotoCount(), 0u);
}

TEST_F(PageCommands, ZoomCommandsStepThroughTheElevenZooms) {
  Open();
  CommandTarget t = Target();
  struct {
    // Step 1 is 35 percent and step 11 is 100, and neither end is passed. Step 0 goes with a free
    // percentage: from 50 with step 0, zooming in lands on 55, step 6. A percentage that does not
    // match its step, 100 with step 1, goes down a single percent to 99 and becomes free.
    int percent, step;
    UINT id;
    int wantPercent, wantStep;
  } cases[] = {
      {100, 11, CM_ZOOMIN, 100, 11}, {50, 0, CM_ZOOMIN, 55, 6},   {37, 2, CM_ZOOMOUT, 35, 1},
      {35, 1, CM_ZOOMOUT, 35, 1},    {100, 1, CM_ZOOMOUT, 99, 0}, {62, 7, CM_ZOOMNORMAL, 100, 11},
      {89, 10, CM_ZOOMIN, 100, 11},  {44, 4, CM_ZOOMOUT, 40, 3},
  };
  for (const auto& c : cases) {
    // Sets percentage and step separately, so that pairs which do not belong together can be tried
    // too.
    editor_->SetZoom(c.percent, c.step);
    CmZoom(t, c.id);
    EXPECT_EQ(editor_->GetZoom(), c.wantPercent) << c.percent << " " << c.step << " " << c.id;
    EXPECT_EQ(editor_->GetZoomStep(), c.wantStep) << c.percent << " " << c.step << " " << c.id;
  }
  // Set Zoom: a free percentage; Cancel keeps the zoom.
  editor_->SetZoom(70, 8);
  wintest::ExpectDialog("SCALE", [](HWND dlg) {
    wintest::TypeText(dlg, IDC_SCALE_NEW, "66%");
    wintest::PressButton(dlg, IDOK);
  });
  CmZoom(t, CM_SETZOOM);
  EXPECT_EQ(editor_->GetZoom(), 66);
  // 66 was typed rather than reached by stepping, so the step falls back to 0 even though it was 8
  // before.
  EXPECT_EQ(editor_->GetZoomStep(), 0);
  wintest::ExpectDialog("SCALE", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  CmZoom(t, CM_SETZOOM);
  EXPECT_EQ(editor_->GetZoom(), 66);
}

TEST_F(PageCommands, ScrollCommandsMoveTheViewOrTheEditedNotesCaret) {
  // Placed far out so that the page is larger than the window and both scroll bars exist.
  viewtest::AddBlock(main_, 393, "Far", 14000, 6000);
  Open();
  CommandTarget t = Target();
  ASSERT_NE(editor_->VBar(), nullptr);
  ASSERT_NE(editor_->HBar(), nullptr);
  CmScroll(t, CM_LINEDOWN);
  CmScroll(t, CM_LINEDOWN);
  CmScroll(t, CM_LINERIGHT);
  const int v = editor_->GetVScrollPos(), h = editor_->GetHScrollPos();
  // Each line command moves its bar by one: two down and one right give 2 and 1.
  EXPECT_EQ(v, 2);
  EXPECT_EQ(h, 1);
  CmScroll(t, CM_LINEUP);
  EXPECT_EQ(editor_->GetVScrollPos(), 1);
  CmScroll(t, CM_PAGEDOWN);
  // Only the direction is checked, as the length of a page step depends on the window's size.
  EXPECT_GT(editor_->GetVScrollPos(), 1);
  CmScroll(t, CM_SCROLLTOP);
  EXPECT_EQ(editor_->GetVScrollPos(), 0);
  EXPECT_EQ(editor_->GetHScrollPos(), 1) << "Ctrl+Home moves the vertical bar only";
  // Moves down once more, so that going home has both bars to reset.
  CmScroll(t, CM_LINEDOWN);
  CmScroll(t, CM_SCROLLHOME);
  EXPECT_EQ(editor_->GetVScrollPos(), 0);
  EXPECT_EQ(editor_->GetHScrollPos(), 0);

  // While a note is edited in place the arrows move its caret and the
  // page keys of the horizontal bar do nothing.
  flow::KXTextUI* note = editor_->CreateTextNoteAt(RECT{40, 40, 240, 120});
  ASSERT_NE(note, nullptr);
  editor_->BeginNoteEdit(note);
  HWND edit = kxview::NoteEditWindow(note->Base());
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "abc");
  // Puts the caret after the last letter, at 3, so that one step left must give 2.
  SendMessageA(edit, EM_SETSEL, 3, 3);
  CmScroll(t, CM_LINELEFT);
  CmScroll(t, CM_PAGERIGHT);
  DWORD from = 0, to = 0;
  SendMessageA(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
  EXPECT_EQ(from, 2u) << "Left moved the caret";
  EXPECT_EQ(editor_->GetHScrollPos(), 0);
  // Line down goes to the note as well, so the page behind it must not scroll.
  CmScroll(t, CM_LINEDOWN);
  EXPECT_EQ(editor_->GetVScrollPos(), 0);
  editor_->EndNoteEdit();
}

TEST_F(PageCommands, SaveProgramFileReportsAFailedWriteAndStaysModified) {
  Open();
  const std::string dir = std::string(std::getenv("CORVALA_TEST_WORK")) + "/save";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  const std::string path = dir + "/app.ed";
  // The program's name is the full path that the save writes to.
  program_->SetName(path.c_str());
  program_->SetModified();
  CommandTarget t = Target();
  // The save returns 1 when the file was written and 0 when it was not; only success clears the
  // modified mark.
  EXPECT_EQ(SaveProgramFile(t), 1);
  EXPECT_FALSE(program_->IsModified());

  // A write that fails (the file-size limit stops it): said, and the
  // application stays modified.
  program_->SetModified();
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with an error the save can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. The hard one stays as it was, so the old value can be set
  // again without special rights.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  wintest::ExpectBox("", "", IDOK);
  const int rc = SaveProgramFile(t);
  // The limit holds for the whole process, files written by the test runner included, so it is
  // lifted before any check is made.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(program_->IsModified());
  ASSERT_FALSE(wintest::BoxesSeen().empty());

  // A file set to read only is not written over, whoever the user is.
  ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
  // The mode bits have to be looked at, because merely trying to open the file would succeed for
  // root.
  wintest::ExpectBox("Error!", "Program is set to read only cannot save over.", IDOK);
  EXPECT_EQ(SaveProgramFile(t), 0);
  EXPECT_TRUE(program_->IsModified());
  ::chmod(path.c_str(), 0600);
}

// The recent list --------------------------------------------------------

TEST(RecentApplications, ElevenOpensKeepTheLastTenInOrderAcrossARestart) {
  {
    RecentList r;
    r.Read();
    HMENU menu = CreatePopupMenu();
    r.SetMenu(menu);
    // Adds no entry: after the same call on the list read back, exactly ten are shown.
    r.Add(nullptr);
    // App1 to App11 get the ids 1001 to 1011. The eleventh pushes out the oldest, App1.
    for (int i = 1; i <= 11; ++i) r.Add(RecentList::MakeEntry("App" + std::to_string(i), 1000 + i, 1).c_str());
    r.Write();
    DestroyMenu(menu);
  }
  // A second object takes over from what the first one wrote, which stands for the restart.
  RecentList back;
  back.Read();
  HMENU menu = CreatePopupMenu();
  back.SetMenu(menu);
  back.Add(nullptr);
  EXPECT_EQ(back.Shown(), 10);
  for (int n = 1; n <= 10; ++n) {
    std::string name;
    int id = 0, volume = 0;
    ASSERT_TRUE(RecentList::ParseEntry(back.Entry(n), name, id, volume)) << back.Entry(n);
    // The newest comes first: entry 1 is App11 with id 1011 and entry 10 is App2 with id 1002.
    EXPECT_EQ(name, "App" + std::to_string(12 - n));
    EXPECT_EQ(id, 1012 - n);
    EXPECT_EQ(volume, 1);
  }
  char label[64] = {};
  // The tenth item has the id nine past the first. Its mnemonic is the 0 of "10", since 1 already
  // belongs to the first item.
  GetMenuStringA(menu, CM_RECENT1 + 9, label, sizeof label, MF_BYCOMMAND);
  EXPECT_STREQ(label, "1&0 App2");
  DestroyMenu(menu);
}

TEST(RecentApplications, EntryTextsThatWouldBreakTheListAreRefusedOrShownSafely) {
  // An entry is name, id and volume with bars between them, so a bar in the name would shift the
  // fields: "Sales|2001|1" could pass for a whole entry. An ampersand is allowed here and dealt
  // with when the menu label is made.
  struct {
    const char* name;
    bool made;
  } names[] = {{"Sales", true}, {"Sales|2001|1", false}, {"A|B", false}, {"", false},
               {"Tab\there", false}, {"R&D", true}, {"dots.in.name", true}};
  for (const auto& c : names) {
    const std::string entry = RecentList::MakeEntry(c.name, 2001, 1);
    EXPECT_EQ(!entry.empty(), c.made) << c.name;
    if (!c.made) continue;
    std::string name;
    int id = 0, volume = 0;
    ASSERT_TRUE(RecentList::ParseEntry(entry, name, id, volume));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(id, 2001);
  }
  EXPECT_EQ(RecentList::MakeEntry(std::string(130, 'x'), 1, 1), "") << "longer than an entry holds";
  // Texts read from the settings file that are not entries never open.
  for (const char* text : {"A|B|2001|1", "Sales|x|1", "Sales|2001", "Sales", "|1|1", "Sales|2001|1|"}) {
    std::string name;
    int id = 0, volume = 0;
    EXPECT_FALSE(RecentList::ParseEntry(text, name, id, volume)) << text;
  }
  // The ampersand is doubled because a single one in a menu text underlines the next letter
  // instead of being shown.
  EXPECT_EQ(RecentList::Label(1, "R&D|1|1"), "&1 R&&D") << "no mnemonic from the name";
  RecentList r;
  r.Read();
  // The stored list may already hold entries from another test, so the count is compared with its
  // own earlier value rather than with zero.
  const int before = r.Shown();
  r.Add(RecentList::MakeEntry("A|B", 1, 1).c_str());
  EXPECT_EQ(r.Shown(), before) << "a refused entry is not added";
}

// Help, tutorial and the online documentation ---------------------------

TEST(HelpCommands, OnlineDocumentationAddressOnlyForAHostAndPort) {
  // The host is the part of the session title before the blank, with its port if given; an empty
  // title means localhost. Ports 0 and 65536 lie just outside the valid range. A leading dash is
  // refused because the opening program would take it for an option, and so are shell characters,
  // paths, user parts and empty name parts.
  struct {
    const char* title;
    const char* address;  // "" nothing opened
  } cases[] = {
      {"wendrel1 (Wendrel Server Version 1.06.04)", "http://wendrel1/wdmgr/wdaa/en-us/default.asp"},
      {"voice.example.com:8080 (Wendrel Server Version 2)", "http://voice.example.com:8080/wdmgr/wdaa/en-us/default.asp"},
      {"", "http://localhost/wdmgr/wdaa/en-us/default.asp"},
      {"host;rm", ""},
      {"$(reboot)", ""},
      {"evil.com/x?", ""},
      {"a@b", ""},
      {"-oProxyCommand=x", ""},
      {"host:0", ""},
      {"host:65536", ""},
      {"host:", ""},
      {"ho..st", ""},
      {"--help", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OnlineDocumentationAddress(c.title), c.address) << c.title;
}

// Starts real programs, with small scripts in their place that record how they were called.
// MakeRecorder writes such a script, the test starts it, and Recorded waits for its output.
class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(std::getenv("CORVALA_TEST_WORK")) + "/start";
    // The folder is emptied first, or Recorded would find an earlier test's output and return it
    // at once.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
    out_ = dir_ + "/args.txt";
  }
  // A program that writes each of its arguments on a line of its own.
  void MakeRecorder(const std::string& path) {
    // The first line written is the script's own path, then each argument in brackets, so that
    // empty ones show too. The text goes to a temporary name and is then renamed, so Recorded
    // never reads a half-written file.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out_
                        << ".tmp' && mv '" << out_ << ".tmp' '" << out_ << "'\n";
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  std::string Recorded() {
    // The program runs on its own after it has been started, so its file is polled for: 500 tries
    // of 10 milliseconds, about five seconds in all.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(out_);
      if (in) {
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
      ::usleep(10000);
    }
    return "<never started>";
  }
  std::string dir_, out_;
};

TEST_F(ProgramStart, ArgumentsReachTheProgramAsTheyAre) {
  MakeRecorder(dir_ + "/recorder");
  // Separators, substitutions, a pipe and a redirection would each act if a shell read this text.
  // It must arrive as one argument, and the empty one after it must arrive as well.
  const std::string tricky = "x; touch " + dir_ + "/pwned $(id) `id` | & >";
  ASSERT_TRUE(StartProgram({dir_ + "/recorder", tricky, ""}));
  EXPECT_EQ(Recorded(), "[" + dir_ + "/recorder]\n[" + tricky + "]\n[]\n");
  struct stat st {};
  EXPECT_NE(::stat((dir_ + "/pwned").c_str(), &st), 0) << "no shell read the argument";
  // A program that does not exist is reported by the return value, not only by the absence of
  // output.
  EXPECT_FALSE(StartProgram({dir_ + "/missing"}));
}

TEST_F(ProgramStart, OnlineDocumentationOpensThroughXdgOpenWithOneArgument) {
  // The recorder takes the name of the desktop's opener and its folder goes first in PATH, so no
  // browser is started.
  MakeRecorder(dir_ + "/xdg-open");
  const char* old = std::getenv("PATH");
  // Copied at once, since the pointer from getenv need not stay valid after PATH is set. PATH is
  // restored before the checks, so a failure does not carry over to later tests.
  const std::string saved = old ? old : "";
  ::setenv("PATH", (dir_ + ":" + saved).c_str(), 1);
  CommandTarget t;  // local mode: no session title
  EXPECT_EQ(CmHelpCommand(t, CM_ONLINEDOCS), 0);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(Recorded(), "[" + dir_ + "/xdg-open]\n[http://localhost/wdmgr/wdaa/en-us/default.asp]\n");
}

TEST_F(ProgramStart, TutorialStartsOnlyWhenItsProgramExists) {
  // HelpDir names the help folder; the tutorial lies in it.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KX_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string help = dir_ + "/";
  // The size counts the terminating zero, as a REG_SZ value requires.
  ASSERT_EQ(RegSetValueExA(key, "HelpDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(help.c_str()),
                           DWORD(help.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  CommandTarget t;
  EXPECT_EQ(TutorialProgram(help), dir_ + "/crvtutor.EXE");
  // The registry names the folder but the program is not in it yet, so the command must return
  // something other than 0.
  EXPECT_NE(CmHelpCommand(t, CM_TUTORIAL), 0) << "no program, nothing started";
  MakeRecorder(dir_ + "/crvtutor.EXE");
  EXPECT_EQ(CmHelpCommand(t, CM_TUTORIAL), 0);
  // The tutorial is started with two empty arguments after its own path.
  EXPECT_EQ(Recorded(), "[" + dir_ + "/crvtutor.EXE]\n[]\n[]\n");
}

}  // namespace
