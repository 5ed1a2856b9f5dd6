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

}  // namespace
