// The application windows of the designer started offscreen with the
// session manager kxdesk runs: New and Open show the application's Main
// page, a window's close asks to save and closes the application through
// the session manager (a refused close keeps the window), an application
// in two windows stays open until its last window closes, and a removed
// page takes its window with it.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <shell/appsession.h>
#include <shell/desktop.h>
#include <shell/editmdi.h>
#include <shell/uiapp.h>
#include <win/testhook.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <flow/messages.h>
#include <memory>
#include <string>

#include "appwindows.h"
#include "blockformprobe.h"
#include "sessionfixture.h"
#include "windowprobe.h"

namespace {

using windowprobe::PageName;

// The model's show-page record: the program's handle and the page's name.
struct qrbShowPageNoticeProbe {
  void* program;
  char page[88];
};
// Its record of a changed block: the program's and the block's handles.
struct qrbBlockNoticeProbe {
  void* program;
  void* block;
};

TEST_F(AppWindows, NewAndOpenShowTheMainPageOfTheApplication) {
  Start();
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  EditMDI* w = frame->ActiveEditMDI();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetProgram(), alpha->GetProgram());
  EXPECT_EQ(PageName(w->GetPage()), "Main");
  EXPECT_EQ(Title(w), "Alpha");
  EXPECT_EQ(w->Number(), 1);
  ASSERT_NE(w->ActivePageChild(), nullptr);
  EXPECT_TRUE(w->ActivePageChild()->IsWindow());
  EXPECT_EQ(frame->CurrentProgram(), alpha->GetProgram());
  EXPECT_EQ(frame->CurrentPage(), w->GetPage());
  EXPECT_EQ(session->CurrentUserApp(), alpha);

  // Saved with a block, closed, opened again: the block is on the page.
  RECT area, placed;
  GetClientRect(frame->GetClientWindow()->HWindow, &area);
  GetWindowRect(w->HWindow, &placed);
  EXPECT_EQ(placed.right - placed.left, area.right) << "opened maximised";
  EXPECT_EQ(placed.bottom - placed.top, area.bottom);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Kept", 100, 100));
  EXPECT_EQ(Title(w), "Alpha *") << "modified";
  ASSERT_EQ(session->SaveApplication(*alpha, 0), 0);
  ASSERT_TRUE(session->CloseApplicationWindows(*alpha));
  EXPECT_EQ(session->UserAppCount(), 0u);
  EXPECT_EQ(frame->ActiveEditMDI(), nullptr);
  EXPECT_EQ(frame->CurrentProgram(), nullptr);

  KXUserApp* again = session->OpenApplicationWindow("Alpha", 1500);
  ASSERT_NE(again, nullptr);
  EditMDI* shown = frame->ActiveEditMDI();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(kxsessiontest::BlockNames(*again), "Kept");
  EXPECT_GT(shown->ActivePageChild()->ObjectCount(), 0) << "the block's views";
}

// The save question of a modified application and what each answer does
// to the window, the application and its work file.
TEST_F(AppWindows, ClosingAModifiedApplicationAsksToSaveIt) {
  struct Case {
    int answer;
    bool windowStays;
    const char* blocksAfter;  // read back from the work file when closed
  };
  const Case cases[] = {
      {IDCANCEL, true, nullptr},
      {IDNO, false, ""},
      {IDYES, false, "Added"},
  };
  Start();
  int id = 1600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string name = "Beta" + std::to_string(id);
    EditMDI* w = nullptr;
    KXUserApp* beta = NewShown(name, id++, w);
    ASSERT_NE(beta, nullptr);
    ASSERT_TRUE(kxsessiontest::AddBlock(*beta, 393, "Added", 100, 100));
    ASSERT_TRUE(beta->IsModified());
    wintest::ExpectBox("Corvala", "Save changes to " + name + "?", c.answer);
    CloseByUser(w);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(IsOpen(w), c.windowStays);
    EXPECT_EQ(session->FindUserAppByName(name) != nullptr, c.windowStays);
    if (c.windowStays) {
      EXPECT_EQ(w->GetProgram(), beta->GetProgram());
      ASSERT_EQ(session->SaveApplication(*beta, 0), 0);
      ASSERT_TRUE(session->CloseApplicationWindows(*beta));
      continue;
    }
    KXUserApp* back = session->OpenApplicationWindow(name, id - 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kxsessiontest::BlockNames(*back), c.blocksAfter);
    ASSERT_TRUE(session->CloseApplicationWindows(*back));
  }
}

TEST_F(AppWindows, AnApplicationInTwoWindowsClosesWithItsLastWindow) {
  Start();
  KXUserApp* gamma = session->NewApplicationWindow("Gamma", 1700);
  ASSERT_NE(gamma, nullptr);
  EditMDI* main = frame->ActiveEditMDI();
  flow::Page* sub = windowprobe::AddPage(gamma->GetProgram(), "Sub");
  EditMDI* second = frame->ShowPage(sub);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(frame->ActiveEditMDI(), second);
  EXPECT_EQ(frame->CurrentPage(), sub);
  EXPECT_EQ(second->Number(), 2);
  EXPECT_EQ(frame->OpenWindowCount(gamma->GetProgram()), 2);
  EXPECT_EQ(windowprobe::OpenWindows(gamma->GetProgram()), 2);
  // Showing a page that has a window brings that window forward.
  EXPECT_EQ(frame->ShowPage(windowprobe::MainPage(gamma->GetProgram())), main);
  EXPECT_EQ(frame->ActiveEditMDI(), main);

  // The application is modified (the page added): each close asks.
  wintest::ExpectBox("Corvala", "Save changes to Gamma?", IDNO);
  CloseByUser(main);
  EXPECT_FALSE(IsOpen(main));
  ASSERT_EQ(session->FindUserAppByName("Gamma"), gamma) << "still shown in its other window";
  EXPECT_EQ(second->Number(), 1);
  EXPECT_EQ(windowprobe::OpenWindows(gamma->GetProgram()), 1);
  EXPECT_EQ(frame->ActiveEditMDI(), second);
  EXPECT_EQ(frame->CurrentProgram(), gamma->GetProgram());

  wintest::ExpectBox("Corvala", "Save changes to Gamma?", IDNO);
  CloseByUser(second);
  EXPECT_EQ(session->FindUserAppByName("Gamma"), nullptr);
  EXPECT_TRUE(frame->EditWindows().empty());
  EXPECT_EQ(frame->CurrentProgram(), nullptr);
}

// A block's frame follows its exits: each drawing runs its finished test.
// A new application's End block (no exits, no fields) is finished as it is
// made; its Start block once its exit leads somewhere and it is drawn.
TEST_F(AppWindows, ABlockIsFinishedWhenItIsDrawnWithItsExitsSet) {
  Start();
  KXUserApp* app = session->NewApplicationWindow("Frames", 1900);
  ASSERT_NE(app, nullptr);
  EditMDI* window = frame->ActiveEditMDI();
  ASSERT_NE(window, nullptr);
  auto paint = [&] {
    HWND page = window->ActivePageChild()->HWindow;
    InvalidateRect(page, nullptr, TRUE);
    UpdateWindow(page);
  };
  paint();
  EXPECT_TRUE(kxsessiontest::IsBlockFinished(*app, "End"));
  EXPECT_FALSE(kxsessiontest::IsBlockFinished(*app, "Begin"));
  ASSERT_TRUE(kxsessiontest::JoinBlocks(*app, "Begin", "End"));
  paint();
  EXPECT_TRUE(kxsessiontest::IsBlockFinished(*app, "Begin"));
  EXPECT_TRUE(app->IsComplete());
}

TEST_F(AppWindows, ARemovedPageTakesItsWindowAndAChangedOneIsRebuilt) {
  Start();
  KXUserApp* delta = session->NewApplicationWindow("Delta", 1800);
  ASSERT_NE(delta, nullptr);
  EditMDI* main = frame->ActiveEditMDI();
  flow::Page* sub = windowprobe::AddPage(delta->GetProgram(), "Sub");
  EditMDI* second = frame->ShowPage(sub);
  ASSERT_NE(second, nullptr);
  const int shown = main->ActivePageChild()->ObjectCount();
  ASSERT_TRUE(kxsessiontest::AddBlock(*delta, 393, "Later", 100, 100));
  EXPECT_EQ(main->ActivePageChild()->ObjectCount(), shown) << "not yet shown";
  // Another action on the page rebuilds its window only.
  windowprobe::Notify(windowprobe::MainPage(delta->GetProgram()), 1);
  EXPECT_GT(main->ActivePageChild()->ObjectCount(), shown);
  EXPECT_TRUE(IsOpen(second));
  windowprobe::Notify(sub, 3);
  EXPECT_FALSE(IsOpen(second));
  EXPECT_TRUE(IsOpen(main));
  EXPECT_EQ(session->FindUserAppByName("Delta"), delta) << "the application stays open";
}

// The model asks to show a page, the Find dialog a block ("page$block"):
// the page's window comes forward (opened when there is none) and the block
// is selected in it.
TEST_F(AppWindows, ThePageOrBlockAskedForIsShown) {
  Start();
  KXUserApp* eta = session->NewApplicationWindow("Eta", 2000);
  ASSERT_NE(eta, nullptr);
  flow::Program* program = eta->GetProgram();
  flow::Page* sub = windowprobe::AddPage(program, "Sub");
  ASSERT_TRUE(kxsessiontest::AddBlock(*eta, 393, "Greet", 100, 100));
  frame->ActiveEditMDI()->RebuildPanes();

  // Code 10 with a page name: a window opens on it; an unknown name does
  // nothing.
  qrbShowPageNoticeProbe notice{windowprobe::ModelHandle(program), {}};
  std::snprintf(notice.page, sizeof notice.page, "%s", "Nowhere");
  SendMessageA(frame->HWindow, UM_MODELNOTIFICATION, 10, LPARAM(&notice));
  EXPECT_EQ(frame->OpenWindowCount(program), 1);
  std::snprintf(notice.page, sizeof notice.page, "%s", "Sub");
  SendMessageA(frame->HWindow, UM_MODELNOTIFICATION, 10, LPARAM(&notice));
  ASSERT_NE(frame->ActiveEditMDI(), nullptr);
  EXPECT_EQ(frame->ActiveEditMDI()->GetPage(), sub);
  EXPECT_EQ(frame->OpenWindowCount(program), 2);

  const struct {
    const char* ref;
    const char* page;  // the window that comes forward; null: none moves
    bool selected;
  } cases[] = {
      {"Main$Greet", "Main", true}, {"Greet", "Main", true}, {"A$Main$Greet", "Main", true},
      {"Sub$Greet", "Sub", false},  {"Nope$Greet", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    frame->ShowPage(sub);
    EditChild* mainView = nullptr;
    for (EditMDI* w : frame->EditWindows())
      if (PageName(w->GetPage()) == "Main") mainView = w->ActivePageChild();
    ASSERT_NE(mainView, nullptr);
    mainView->ClearSelection();
    char record[130] = {};
    std::snprintf(record, 128, "%s", c.ref);
    const std::int16_t action = 1;
    std::memcpy(record + 128, &action, sizeof action);
    SendMessageA(frame->HWindow, UM_SHOWBLOCK, 0, LPARAM(record));
    EXPECT_EQ(PageName(frame->ActiveEditMDI()->GetPage()), c.page ? c.page : "Sub");
    flow::UIObject* greet = windowprobe::FindBlock(windowprobe::MainPage(program), "Greet");
    EXPECT_EQ(mainView->IsSelected(greet) != 0, c.selected);
  }
}

// A block the model changed (code 1) or whose data changed (code 8) is shown
// again in both windows of its application: its views are made again, once
// (which drops it from the selection); a changed block with nothing to
// bring in line keeps its views. A connection made in the model alone gets
// the designer's goto. A notice of a program no window shows changes
// nothing.
TEST_F(AppWindows, ABlockTheModelChangedIsShownAgainInBothWindowsOfItsApplication) {
  Start();
  const struct {
    WPARAM code;
    bool madeAgainUnchanged;
  } cases[] = {{1, false}, {8, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string name = "Theta" + std::to_string(n);
    KXUserApp* theta = session->NewApplicationWindow(name, 2200 + n++);
    ASSERT_NE(theta, nullptr);
    flow::Program* program = theta->GetProgram();
    ASSERT_TRUE(kxsessiontest::AddBlock(*theta, 402, "Menu1", 100, 100));
    ASSERT_TRUE(kxsessiontest::AddBlock(*theta, 393, "Hello", 500, 100));
    EditMDI* first = frame->ActiveEditMDI();
    EditMDI* second = frame->CreateEditWindow(program, windowprobe::MainPage(program), name.c_str());
    ASSERT_TRUE(first && second && first != second);
    first->RebuildPanes();
    flow::UIObject* menu = windowprobe::FindBlock(windowprobe::MainPage(program), "Menu1");
    flow::UIObject* hello = windowprobe::FindBlock(windowprobe::MainPage(program), "Hello");
    ASSERT_TRUE(menu && hello);
    const std::vector<EditChild*> views{first->ActivePageChild(), second->ActivePageChild()};
    ASSERT_TRUE(views[0] && views[1]);
    const int shown = windowprobe::ViewCount(menu);
    ASSERT_GE(shown, 2) << "a view in each window";
    auto selectInBoth = [&] {
      for (EditChild* v : views) {
        v->SelectObject(menu, 1, 1);
        ASSERT_TRUE(v->IsSelected(menu));
      }
    };
    auto notify = [&](void* programHandle) {
      qrbBlockNoticeProbe notice{programHandle, windowprobe::BlockHandle(menu)};
      SendMessageA(frame->HWindow, UM_MODELNOTIFICATION, c.code, LPARAM(&notice));
    };

    selectInBoth();
    notify(windowprobe::ModelHandle(program));
    for (EditChild* v : views) EXPECT_EQ(v->IsSelected(menu) == 0, c.madeAgainUnchanged);
    EXPECT_EQ(windowprobe::ViewCount(menu), shown);

    ASSERT_EQ(windowprobe::ConnectInModel(menu, hello, 2), 0);
    selectInBoth();
    notify(windowprobe::BlockHandle(hello));  // no program has this handle
    for (EditChild* v : views) EXPECT_TRUE(v->IsSelected(menu));
    EXPECT_EQ(windowprobe::GotoTarget(menu, "3"), nullptr);
    notify(windowprobe::ModelHandle(program));
    for (EditChild* v : views) EXPECT_FALSE(v->IsSelected(menu));
    EXPECT_EQ(windowprobe::ViewCount(menu), shown) << "made again once, not once per window";
    EXPECT_EQ(windowprobe::GotoTarget(menu, "3"), hello);
  }
}

// The session manager refuses the close (as it does when the server keeps
// the application): the application stays open and so does its window,
// with its page shown again.
class RefusingSession : public KXDeskSession {
 public:
  using KXDeskSession::KXDeskSession;
  int CloseApplication(flow::Program& program) override {
    ++asked;
    return refuse ? 1 : KXDeskSession::CloseApplication(program);
  }
  bool refuse = true;
  int asked = 0;
};

TEST_F(AppWindows, AWindowWhoseCloseWasRefusedStaysOpen) {
  RefusingSession* refusing = nullptr;
  UIApp::Parts parts = kxshell::DesignerParts();
  parts.makeSession = [&refusing](UIApp&) {
    auto s = std::make_unique<RefusingSession>(::GetModuleHandleA(nullptr), [] {
      UIMDIFrame* f = kxshell::DesignerFrame();
      return f ? f->HWindow : HWND(nullptr);
    });
    refusing = s.get();
    return std::unique_ptr<KXSession>(std::move(s));
  };
  app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(""), parts);
  ASSERT_EQ(app->InitInstance(), 0);
  frame = app->GetMainFrame();
  session = refusing;
  EditMDI* w = nullptr;
  KXUserApp* eps = NewShown("Epsilon", 1900, w);
  ASSERT_NE(eps, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*eps, 393, "Unsaved", 100, 100));
  w->RebuildPanes();
  ASSERT_GT(w->ActivePageChild()->ObjectCount(), 0);
  wintest::ExpectBox("Corvala", "Save changes to Epsilon?", IDNO);
  CloseByUser(w);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(refusing->asked, 1);
  ASSERT_TRUE(IsOpen(w));
  ASSERT_EQ(session->FindUserAppByName("Epsilon"), eps);
  EXPECT_EQ(w->GetProgram(), eps->GetProgram());
  EXPECT_GT(w->ActivePageChild()->ObjectCount(), 0) << "its views are back";
  EXPECT_EQ(kxsessiontest::BlockNames(*eps), "Unsaved");
  // Once the close goes through, the window goes with its application.
  refusing->refuse = false;
  wintest::ExpectBox("Corvala", "Save changes to Epsilon?", IDNO);
  CloseByUser(w);
  EXPECT_FALSE(IsOpen(w));
  EXPECT_EQ(session->FindUserAppByName("Epsilon"), nullptr);
}

// A block form whose record cannot be read (a field the model gives no value
// buffer for) ends the command with a message; the designer, the window and
// the block go on as they were.
TEST_F(AppWindows, ABlockFormThatCannotBeReadIsReportedAndTheDesignerGoesOn) {
  Start();
  EditMDI* w = nullptr;
  KXUserApp* iota = NewShown("Iota", 2300, w);
  ASSERT_NE(iota, nullptr);
  const struct {
    int type;
    const char* name;
  } blocks[] = {{393, "Hello"}, {402, "Choice"}};
  for (const auto& b : blocks) ASSERT_TRUE(kxsessiontest::AddBlock(*iota, b.type, b.name, 100, 100));
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.name);
    flow::UIObject* block = windowprobe::FindBlock(windowprobe::MainPage(iota->GetProgram()), b.name);
    ASSERT_NE(block, nullptr);
    std::string description = "as it was";
    const size_t seen = wintest::BoxesSeen().size();
    wintest::ExpectBox("Exception", "", IDOK);
    EXPECT_FALSE(blockformprobe::EditWithoutValueBuffers(windowprobe::BlockHandle(block), b.type, description));
    ASSERT_EQ(wintest::BoxesSeen().size(), seen + 1) << "one message";
    EXPECT_NE(wintest::BoxesSeen().back().text.find("no value buffer for field"), std::string::npos)
        << wintest::BoxesSeen().back().text;
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(description, "as it was");
  }
  EXPECT_TRUE(IsOpen(w));
  EXPECT_EQ(session->FindUserAppByName("Iota"), iota);
  EXPECT_EQ(kxsessiontest::BlockNames(*iota), "Choice,Hello");
}

// Without the session manager of applications a window cannot close.
TEST_F(AppWindows, WithoutTheSessionManagerAWindowCannotClose) {
  UIApp::Parts parts = kxshell::DesignerParts();
  app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(""), parts);
  ASSERT_EQ(app->InitInstance(), 0);
  frame = app->GetMainFrame();
  EXPECT_EQ(kxshell::AppWindowHost(), nullptr);
  flow::Program* program = windowprobe::MakeProgram("Lone.ed");
  EditMDI* w = frame->ShowApplication(program);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(PageName(w->GetPage()), "Main");
  CloseByUser(w);
  EXPECT_TRUE(IsOpen(w));
  app.reset();
  windowprobe::DeleteProgram(program);
}

// Work a killed designer left behind, restored at a start that has no frame
// to show it in: the work file stays as it was, and the next start restores
// it into its window with the edits.
TEST_F(AppWindows, RestoredWorkThatCannotBeShownStaysInItsWorkFile) {
  Start(kxsessiontest::LineFor("2001", "a pass"));
  EditMDI* w = nullptr;
  KXUserApp* made = NewShown("Alpha", 3101, w);
  ASSERT_NE(made, nullptr);
  const int id = made->Id();
  ASSERT_TRUE(kxsessiontest::AddBlock(*made, 393, "Hello", 100, 100));
  wintest::ExpectBox("", "Incomplete applications cannot be put into service.", IDOK);
  ASSERT_EQ(session->SaveApplication(*made, 1), 0);
  CloseByUser(w);
  ASSERT_EQ(session->UserAppCount(), 0u);
  app.reset();
  {
    kxsessiontest::Peer crashed("2001", "a pass", "Alpha", id, /*edit=*/true);
    ASSERT_EQ(crashed.result(), 0);
    EXPECT_EQ(crashed.ReadLine(), "saved");
    crashed.Kill();
  }
  // The killed designer's work file, named as it wrote it.
  std::string work = root->prog() + "/Alpha.ED";
  if (!kxsessiontest::Exists(work)) work = root->prog() + "/Alpha.ed";
  const std::string left = kxsessiontest::ReadText(work);
  ASSERT_FALSE(left.empty());
  const char* const asked =
      "A recovery version of the application 'Alpha' was found.\nDo you wish to restore the application now?";
  {
    KXDeskSession frameless(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
    SetFaultHandler(&frameless);
    ASSERT_EQ(frameless.InitSession(kxshell::ParseCommandLine(kxsessiontest::LineFor("2001", "a pass")), 3, 0), 0);
    wintest::ExpectBox("", asked, IDYES);
    frameless.RecoverApplications();
    EXPECT_EQ(frameless.UserAppCount(), 0u);
    EXPECT_TRUE(kxsessiontest::ReadText(work) == left) << "the work file is kept as it was";
    frameless.TermSession();
    SetFaultHandler(nullptr);
  }
  wintest::ExpectBox("", asked, IDYES);
  Start(kxsessiontest::LineFor("2001", "a pass"));
  KXUserApp* restored = session->FindUserAppByName("Alpha");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(kxsessiontest::BlockNames(*restored), "Edited,Hello");
  EditMDI* shown = frame->ActiveEditMDI();
  ASSERT_NE(shown, nullptr) << "shown in its window";
  wintest::ExpectBox("", "Save changes to Alpha?", IDNO);
  CloseByUser(shown);
}

TEST(AppWindowText, TheSaveQuestionNamesTheFileWithoutFolderAndExtension) {
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"/work/apps/Alpha.ed", "Save changes to Alpha?"},
      {"Beta.ed", "Save changes to Beta?"},
      {"/x/My.App.ed", "Save changes to My.App?"},
      {"", "Save changes to ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(EditMDI::SaveQuestion(c.path), c.text) << c.path;
  // A long name is cut at 120 characters.
  const std::string longName(200, 'n');
  EXPECT_EQ(EditMDI::SaveQuestion(("/d/" + longName + ".ed").c_str()),
            "Save changes to " + std::string(120, 'n') + "?");
}

}  // namespace
