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

#include "roadcheck.h"

namespace {

// The id the road's application is made with.
constexpr int kRoadId = 4242;

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

struct Pt {
  int x, y;
};

// One user at the machine: a home of their own (settings, the systems the
// login offers, the run-time tree), the launcher started there, and the
// designer's frame once it shows.
class Desk {
 public:
  Desk(const xtest::XServer& x, const std::string& name) : display_(x.Display()) {
    home_ = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/e2e-" + name;
    EXPECT_EQ(std::system(("rm -rf '" + home_ + "'").c_str()), 0);
    EXPECT_TRUE(cvfs::MakeDirs(home_ + "/config"));
    EXPECT_TRUE(cvfs::MakeDirs(home_ + "/data"));
    // The login's settings and systems as the test made them.
    EXPECT_EQ(std::system(("cp -a '" + winpath::ConfigDir() + "' '" + home_ + "/config/corvala'").c_str()), 0);
    env_ = {"DISPLAY=" + display_,
            "QT_QPA_PLATFORM=xcb",
            "HOME=" + home_,
            "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_DATA_HOME=" + home_ + "/data",
            "CORVALA_SCRIPTED_ANSWERS=0",
            "ASAN_OPTIONS=detect_leaks=0"};
  }
  std::string X(const std::string& command) const {
    return Trim(xtest::Capture("DISPLAY=" + display_ + " " + command));
  }
  void Shot(const std::string& name) const {
    const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
    EXPECT_EQ(std::system(("DISPLAY=" + display_ + " import -window root '" + dir + "/" + name + "'").c_str()), 0);
  }
  // A visible window whose name matches the pattern and is none of `known`,
  // polled for (bounded); empty when none came.
  std::string WaitWindow(const std::string& pattern, int seconds = 60, const std::set<std::string>& known = {}) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      std::istringstream ids(X("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
      for (std::string id; ids >> id;)
        if (!known.count(id)) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
  std::set<std::string> Windows(const std::string& pattern) const {
    std::set<std::string> out;
    std::istringstream ids(X("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
    for (std::string id; ids >> id;) out.insert(id);
    return out;
  }
  std::string Name(const std::string& window) const { return X("xdotool getwindowname " + window); }

  // Starts the launcher and logs in through its dialog; the frame's window.
  std::string LogIn(const std::string& user, const std::string& password) {
    launcher_ = std::make_unique<xtest::Process>(std::vector<std::string>{cvfs::EnvOr("CORVALA_LAUNCHER", "")},
                                                 env_);
    const std::set<std::string> frames = Windows("^Corvala - ");
    const std::string login = WaitWindow("^Corvala$", 60, Windows("^Corvala$"));
    if (login.empty()) return {};
    X("xdotool windowfocus --sync " + login);
    X("sleep 0.5");
    X("xdotool type --delay 20 '" + user + "'");
    X("xdotool key Tab");
    X("xdotool type --delay 20 '" + password + "'");
    X("xdotool key Tab");
    X("xdotool key Down");
    X("sleep 0.3");
    X("xdotool key Return");
    frame_ = WaitWindow("^Corvala - ", 90, frames);
    return frame_;
  }
  const std::string& frame() const { return frame_; }
  // The window's place on the screen.
  Pt Origin(const std::string& window) const {
    std::istringstream in(X("xdotool getwindowgeometry --shell " + window));
    Pt p{0, 0};
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("X=", 0) == 0) p.x = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0) p.y = std::atoi(line.c_str() + 2);
    }
    return p;
  }
  // A click at a point of the window.
  void Click(const std::string& window, int x, int y, int button = 1, int times = 1) const {
    const Pt o = Origin(window);
    X("xdotool mousemove --sync " + std::to_string(o.x + x) + " " + std::to_string(o.y + y) + " click --repeat " +
      std::to_string(times) + " --delay 120 " + std::to_string(button));
    X("sleep 0.4");
  }
  // Presses at one point of the frame, moves there in steps and lets go.
  void Drag(int x0, int y0, int x1, int y1) const {
    const Pt o = Origin(frame_);
    std::string args = "mousemove --sync " + std::to_string(o.x + x0) + " " + std::to_string(o.y + y0) +
                       " sleep 0.2 mousedown 1 sleep 0.2";
    for (int i = 1; i <= 8; ++i)
      args += " mousemove " + std::to_string(o.x + x0 + (x1 - x0) * i / 8) + " " +
              std::to_string(o.y + y0 + (y1 - y0) * i / 8) + " sleep 0.1";
    X("xdotool " + args + " sleep 0.2 mouseup 1");
    X("sleep 0.5");
  }
  void Focus(const std::string& window) const {
    X("xdotool windowfocus --sync " + window);
    X("sleep 0.2");
  }
  // A menu item through the menu bar's mnemonics.
  void Menu(const std::string& menu, const std::string& item) const {
    Focus(frame_);
    X("xdotool key alt+" + menu);
    X("sleep 0.4");
    X("xdotool key " + item);
    X("sleep 0.6");
  }
  // The form of the block at a point of the window: the block clicked, Edit >
  // Block Properties, the form waited for by its title and focused; empty
  // when none came.
  std::string OpenForm(const std::string& window, int x, int y, const std::string& title) const {
    Click(window, x, y);
    Menu("e", "b");
    const std::string form = WaitWindow("^" + title + "$", 20);
    if (!form.empty()) Focus(form);
    return form;
  }
  // Whether no visible window of the name is left (bounded poll).
  bool WaitGone(const std::string& pattern, int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!Windows(pattern).empty()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }
  // A window that came after `known` (a message box or a question), polled
  // for; empty when none came within the time.
  std::string WaitNewWindow(const std::set<std::string>& known, int seconds) const {
    return WaitWindow(".", seconds, known);
  }
  // Answers every message box and question that came after the windows
  // `known` (taken before the step that shows them) with its default
  // (Return), until none has come for a while; how many there were.
  int AnswerBoxes(std::set<std::string> known, int quietSeconds) const {
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
      const std::string box = WaitNewWindow(known, quietSeconds);
      if (box.empty()) break;
      Shot("e2e-box-" + std::to_string(shots_++) + ".png");
      Focus(box);
      Key("Return");
      X("sleep 0.5");
      ++answered;
      known.insert(box);
    }
    return answered;
  }
  // Whether the page shows something other than its white ground in the
  // 36-pixel square around a point of the window.
  bool LooksLikeBlockAt(const std::string& window, int x, int y) const {
    const Pt o = Origin(window);
    const std::string mean = X("import -window root -crop 36x36+" + std::to_string(o.x + x - 18) + "+" +
                               std::to_string(o.y + y - 18) + " -colorspace Gray -format '%[fx:mean]' info:");
    return !mean.empty() && std::atof(mean.c_str()) < 0.97;
  }
  void Type(const std::string& text) const { X("xdotool type --delay 40 '" + text + "'"); }
  void Key(const std::string& keys) const { X("xdotool key --delay 80 " + keys); }
  // Keys typed into the frame (focused first).
  void Keys(const std::string& keys) const {
    X("xdotool windowfocus --sync " + frame_);
    X("xdotool key --delay 80 " + keys);
  }

 private:
  std::string display_, home_, frame_;
  mutable int shots_ = 0;
  std::vector<std::string> env_;
  std::unique_ptr<xtest::Process> launcher_;
};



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
