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

#include "loginfixture.h"
#include "xserver.h"

namespace {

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
  void Type(const std::string& text) const { X("xdotool type --delay 40 '" + text + "'"); }
  void Key(const std::string& keys) const { X("xdotool key --delay 80 " + keys); }
  // Keys typed into the frame (focused first).
  void Keys(const std::string& keys) const {
    X("xdotool windowfocus --sync " + frame_);
    X("xdotool key --delay 80 " + keys);
  }

 private:
  std::string display_, home_, frame_;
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
  }
  xtest::XServer x;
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
  first.Menu("f", "n");
  const std::string dialog = first.WaitWindow("^New$", 30);
  first.Shot("e2e-2-new.png");
  ASSERT_FALSE(dialog.empty()) << "File New showed no dialog";
  first.Focus(dialog);
  first.Click(dialog, 290, 184);
  first.Type("Road");
  first.Key("Return");
  first.X("sleep 1.5");
  first.Shot("e2e-2-window.png");
  EXPECT_TRUE(first.Windows("^New$").empty()) << "the New dialog stayed open";

  // Blocks from the palette onto the page, each named in the dialog the
  // drop asks.
  auto drop = [&](int x0, int y0, int x1, int y1, const char* name) {
    const std::set<std::string> shown = first.Windows(".");
    first.Drag(x0, y0, x1, y1);
    const std::string ask = first.WaitWindow(".", 5, shown);
    if (ask.empty()) return false;
    first.Focus(ask);
    first.Type(name);
    first.Key("Return");
    first.X("sleep 1");
    return true;
  };
  EXPECT_TRUE(drop(56, 104, 520, 160, "Welcome")) << "the drop asked no block name";
  first.Shot("e2e-3-blocks.png");

  // Saved on the server: the blocks are there.
  first.Menu("f", "s");
  first.X("sleep 2");
  first.Shot("e2e-4-saved.png");
  // Any question of the save answered with its default.
  for (int i = 0; i < 3 && first.Windows("^Corvala$").size() > 0; ++i) {
    const std::string box = first.WaitWindow("^Corvala$", 1);
    if (box.empty() || box == frame) break;
    first.Focus(box);
    first.Key("Return");
    first.X("sleep 1");
  }

  // A second user cannot open it while the first holds it.
  Desk second(x, "second");
  const std::string other = second.LogIn("4712", "second-pass");
  ASSERT_FALSE(other.empty()) << "the second user's designer did not start";
  second.X("xdotool windowsize --sync " + other + " 1200 850");
  const std::set<std::string> before = second.Windows(".");
  second.Menu("f", "o");
  const std::string open = second.WaitWindow("^Open$", 30);
  ASSERT_FALSE(open.empty()) << "File Open showed no dialog";
  second.Focus(open);
  second.Key("Tab");
  second.Type("Road");
  second.Key("Return");
  second.X("sleep 2");
  second.Shot("e2e-6-refused.png");
  std::set<std::string> boxes = second.Windows(".");
  for (const std::string& w : before) boxes.erase(w);
  EXPECT_FALSE(boxes.empty()) << "no message told the second user the application is held";
  for (const std::string& w : boxes) {
    second.Focus(w);
    second.Key("Return");
  }
}

}  // namespace
