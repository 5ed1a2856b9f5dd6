// One user at the machine for the tests that walk the real programs on a
// real X server (xdotool drives the mouse and the keys).
#pragma once
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xserver.h"

namespace roaddesk {

inline std::string Trim(std::string s) {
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
  // The home is <test work folder>/<prefix><name>.
  Desk(const xtest::XServer& x, const std::string& name, const std::string& prefix = "e2e-")
      : display_(x.Display()) {
    home_ = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/" + prefix + name;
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
  const std::string& home() const { return home_; }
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
  // The designer behind the frame, ended as a crash would end it.
  bool KillDesigner() const {
    const int pid = std::atoi(X("xdotool getwindowpid " + frame_).c_str());
    if (pid <= 1) return false;
    if (::kill(pid, SIGKILL) != 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return WaitWindowGone(frame_, 20);
  }
  // Whether the frame window is no longer shown (bounded poll).
  bool WaitWindowGone(const std::string& window, int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Windows("^Corvala - ").count(window)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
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

}  // namespace roaddesk
