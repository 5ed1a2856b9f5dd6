// A new user's whole road, through the real programs on a real X server:
// the launcher's login dialog, the designer's main frame, a new application
// drawn with the mouse, saved complete on the server this test starts,
// closed and opened again, and a second user refused while the first holds
// it.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "loginfixture.h"
#include "sessionfixture.h"
#include "xserver.h"

#include <server/serverroot.h>

#include "desk.h"
#include "roadcheck.h"

namespace {

// The id the road's application is made with.
constexpr int kRoadId = 4242;

using roaddesk::Desk;
using roaddesk::Pt;

class WholeRoad : public logintest::LoginServer {
 protected:
  void SetUp() override {
    LoginServer::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    AddUser("4711", "first-pass", true);
    AddUser("4712", "second-pass", true);
    AddSystem("Lab");
    // The first designer's work folder, fresh for each run (a designer
    // takes it with the settings it copies).
    desksProg_ = kxsessiontest::MakeProgramDir("e2e-desks");
    ASSERT_FALSE(desksProg_.empty());
    kxsessiontest::SetProgDir(desksProg_);
  }
  // Whether the server holds a file at the path of an application's profile.
  bool HasServerFile(const std::string& serverPath) const {
    std::string local, why;
    struct stat st {};
    return wendrel::MapServerPath(root_->path(), serverPath, local, &why) && ::stat(local.c_str(), &st) == 0 &&
           st.st_size > 0;
  }
  xtest::XServer x;
  std::string desksProg_;
};

TEST_F(WholeRoad, LoginShowsTheDesignerForEachUser) {
  Desk first(x, "first");
  const std::string frame = first.LogIn("4711", "first-pass");
  first.Shot("e2e-1-frame.png");
  ASSERT_FALSE(frame.empty()) << "the designer's frame did not appear after the login";
  EXPECT_EQ(first.Name(frame).rfind("Corvala - Lab (", 0), 0u) << first.Name(frame);

  Desk second(x, "second");
  const std::string other = second.LogIn("4712", "second-pass");
  ASSERT_FALSE(other.empty()) << "a second user's designer did not start beside the first";
  EXPECT_NE(other, frame);
}

TEST_F(WholeRoad, ANewApplicationIsDrawnSavedCompleteAndOpenedAgain) {
  Desk first(x, "first");
  const std::string frame = first.LogIn("4711", "first-pass");
  ASSERT_FALSE(frame.empty()) << "the designer's frame did not appear after the login";
  first.X("xdotool windowsize --sync " + frame + " 1200 850");
  first.X("sleep 0.5");

  // File New: the application dialog, a name, New.
  // (A key sent before the frame takes the keyboard is lost on a loaded
  // machine: the menu is asked again.)
  std::string dialog;
  for (int i = 0; i < 6 && dialog.empty(); ++i) {
    first.Menu("f", "n");
    dialog = first.WaitWindow("^New$", 10);
  }
  first.Shot("e2e-2-new.png");
  ASSERT_FALSE(dialog.empty()) << "File New showed no dialog";
  first.Focus(dialog);
  first.Click(dialog, 290, 184);
  first.Type("Road");
  first.Key("Tab ctrl+a");
  first.Type(std::to_string(kRoadId));
  first.Key("Return");
  first.X("sleep 1.5");
  first.Shot("e2e-2-window.png");
  EXPECT_TRUE(first.Windows("^New$").empty()) << "the New dialog stayed open";

  // The new application's page holds its Start block (Begin) and its End
  // block. From the Basic tab an announcement and a menu are dragged onto
  // the page: the first is named in the dialog its drop shows, the other as
  // it is made (Options > Auto Name).
  first.Click(frame, 26, 68);
  first.Shot("e2e-3-basic.png");
  std::set<std::string> known = first.Windows(".");
  first.Drag(56, 103, 400, 220);
  const std::string naming = first.WaitWindow("^Add Announcement Block$", 20, known);
  first.Shot("e2e-3-naming.png");
  ASSERT_FALSE(naming.empty()) << "the drop asked no name";
  first.Focus(naming);
  first.Type("Welcome");
  first.Key("Return");
  EXPECT_TRUE(first.WaitGone("^Add Announcement Block$", 10)) << "the naming dialog stayed open";
  first.Menu("o", "a");
  first.Drag(139, 352, 400, 420);
  first.Shot("e2e-3-blocks.png");
  // Connected by clicking an output, then the block it goes to: Begin to
  // the announcement, its Done to the menu, the menu's choice 1 to End.
  first.Click(frame, 294, 140);
  first.Click(frame, 400, 220);
  first.Click(frame, 445, 220);
  first.Click(frame, 400, 420);
  first.Click(frame, 490, 336);
  first.Click(frame, 467, 607);
  first.Shot("e2e-3-gotos.png");
  // The announcement's form: a system prompt instead of a voice item of
  // its own, picked from its list; OK.
  const std::string announce = first.OpenForm(frame, 400, 220, "Announcement");
  ASSERT_FALSE(announce.empty()) << "Block Properties showed no form";
  first.Click(announce, 42, 149);
  first.Click(announce, 430, 174);
  first.Click(announce, 260, 256);
  first.Shot("e2e-3-form-Announcement.png");
  first.Click(announce, 148, 413);
  EXPECT_TRUE(first.WaitGone("^Announcement$", 10)) << "OK left the announcement's form open";
  // The menu's form: its notes typed on the General page, OK.
  const std::string menu = first.OpenForm(frame, 400, 420, "Menu");
  ASSERT_FALSE(menu.empty()) << "Block Properties showed no form";
  first.Click(menu, 96, 16);
  first.Click(menu, 330, 150);
  first.Type("Road menu");
  first.Shot("e2e-3-form-Menu.png");
  first.Click(menu, 148, 445);
  EXPECT_TRUE(first.WaitGone("^Menu$", 10)) << "OK left the menu's form open";
  first.Shot("e2e-3-finished.png");

  // File Save: the build runs and the application goes to the server. The
  // questions of the save are answered with their defaults.
  std::set<std::string> before = first.Windows(".");
  first.Menu("f", "s");
  first.AnswerBoxes(before, 8);
  first.Shot("e2e-4-saved.png");
  EXPECT_FALSE(first.Windows("\\[Road\\]$").empty()) << "the frame's title still marks the application changed";

  // File Close, then the application as the server keeps it, read by a
  // session of this process.
  before = first.Windows(".");
  first.Menu("f", "c");
  first.AnswerBoxes(before, 4);
  first.Shot("e2e-5-closed.png");
  {
    e2echeck::Checker check("4711", "first-pass");
    ASSERT_TRUE(check.Open("Road", kRoadId)) << "the closed application could not be opened again";
    EXPECT_EQ(check.BlockNames(), "Menu1,Welcome");
    EXPECT_EQ(check.GotoTargets("Begin"), "Welcome");
    EXPECT_EQ(check.GotoTargets("Welcome"), "Menu1");
    EXPECT_EQ(check.GotoTargets("Menu1"), "End");
    EXPECT_EQ(check.Notes("Menu1"), "Road menu");
    // Every block finished: the save was complete, the build made the run
    // file and the server holds it.
    const kxsessiontest::ProfileView profile = check.Profile();
    EXPECT_TRUE(profile.complete) << "the server does not hold the application complete";
    EXPECT_TRUE(HasServerFile(profile.runFile)) << profile.runFile;
  }
  // The second user's designer has a work folder of its own (it takes it
  // with the settings it copies).
  kxsessiontest::SetProgDir(kxsessiontest::MakeProgramDir("e2e-desk-second"));

  // File Open again: the page with its blocks as saved.
  first.Menu("f", "o");
  const std::string open = first.WaitWindow("^Open$", 30);
  ASSERT_FALSE(open.empty()) << "File Open showed no dialog";
  first.Focus(open);
  first.Key("Tab");
  first.Type("Road");
  first.Key("Return");
  first.X("sleep 2");
  first.Shot("e2e-5-reopened.png");
  EXPECT_TRUE(first.LooksLikeBlockAt(frame, 400, 218)) << "no block drawn where the announcement was";
  EXPECT_TRUE(first.LooksLikeBlockAt(frame, 400, 418)) << "no block drawn where the menu was";

  // A second user cannot open it while the first holds it: the lock message.
  Desk second(x, "second");
  const std::string other = second.LogIn("4712", "second-pass");
  ASSERT_FALSE(other.empty()) << "the second user's designer did not start";
  second.X("xdotool windowsize --sync " + other + " 1200 850");
  // File Open of the road by the second user; the windows shown before and
  // the dialog's, or none when no dialog came.
  auto openAsSecond = [&]() {
    std::set<std::string> known = second.Windows(".");
    std::string dlg;
    for (int i = 0; i < 6 && dlg.empty(); ++i) {
      second.Menu("f", "o");
      dlg = second.WaitWindow("^Open$", 10);
    }
    if (dlg.empty()) return std::set<std::string>{};
    known.insert(dlg);
    second.Focus(dlg);
    second.Key("Tab");
    second.Type("Road");
    second.Key("Return");
    return known;
  };
  known = openAsSecond();
  ASSERT_FALSE(known.empty()) << "File Open showed no dialog";
  const std::string refusal = second.WaitNewWindow(known, 20);
  second.Shot("e2e-6-refused.png");
  EXPECT_FALSE(refusal.empty()) << "no message told the second user the application is held";
  second.AnswerBoxes(known, 3);

  // The first closes it; now the second opens it.
  before = first.Windows(".");
  first.Menu("f", "c");
  first.AnswerBoxes(before, 4);
  known = openAsSecond();
  ASSERT_FALSE(known.empty()) << "File Open showed no dialog";
  EXPECT_TRUE(second.WaitNewWindow(known, 5).empty()) << "a message came instead of the application";
  second.X("sleep 1");
  second.Shot("e2e-6-second-opened.png");
  EXPECT_TRUE(second.LooksLikeBlockAt(other, 400, 418)) << "the second user's page shows no menu block";
}

}  // namespace
