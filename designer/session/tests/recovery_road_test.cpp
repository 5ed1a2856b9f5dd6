// Work that survives a killed designer, walked as users meet it on a real X
// server: the launcher's login, a new application with auto-save at one
// minute, a change, the work file rewritten by the frame's timer, kill -9,
// a new login that offers the work back, the window with the change, and a
// Save that another session reads back from the server. Two users walk it
// side by side: one with the work folder the installation names (a Windows
// path), one with a POSIX work folder.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <windows.h>

#include "loginfixture.h"
#include "roadcheck.h"
#include "sessionfixture.h"
#include "xserver.h"

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// One user at the machine: a home of their own (settings as the test made
// them, the run-time tree), the launcher started there, and the designer's
// frame once it shows.
class Desk {
 public:
  Desk(const xtest::XServer& x, const std::string& name) : display_(x.Display()) {
    home_ = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/recovery-" + name;
    EXPECT_EQ(std::system(("rm -rf '" + home_ + "'").c_str()), 0);
    EXPECT_TRUE(cvfs::MakeDirs(home_ + "/config"));
    EXPECT_TRUE(cvfs::MakeDirs(home_ + "/data"));
    EXPECT_EQ(std::system(("cp -a '" + winpath::ConfigDir() + "' '" + home_ + "/config/corvala'").c_str()), 0);
    env_ = {"DISPLAY=" + display_,          "QT_QPA_PLATFORM=xcb",
            "HOME=" + home_,                "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_DATA_HOME=" + home_ + "/data", "CORVALA_SCRIPTED_ANSWERS=0",
            "ASAN_OPTIONS=detect_leaks=0"};
  }
  const std::string& home() const { return home_; }
  std::string X(const std::string& command) const {
    return Trim(xtest::Capture("DISPLAY=" + display_ + " " + command));
  }
  void Shot(const std::string& name) const {
    const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
    std::system(("DISPLAY=" + display_ + " import -window root '" + dir + "/" + name + "' 2>/dev/null").c_str());
  }
  std::set<std::string> Windows(const std::string& pattern) const {
    std::set<std::string> out;
    std::istringstream ids(X("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
    for (std::string id; ids >> id;) out.insert(id);
    return out;
  }
  std::string WaitWindow(const std::string& pattern, int seconds, const std::set<std::string>& known = {}) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      for (const std::string& id : Windows(pattern))
        if (!known.count(id)) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return {};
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
  void Focus(const std::string& window) const {
    X("xdotool windowfocus --sync " + window);
    X("sleep 0.2");
  }
  struct Pt {
    int x, y;
  };
  Pt Origin(const std::string& window) const {
    std::istringstream in(X("xdotool getwindowgeometry --shell " + window));
    Pt p{0, 0};
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("X=", 0) == 0) p.x = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0) p.y = std::atoi(line.c_str() + 2);
    }
    return p;
  }
  void Click(const std::string& window, int x, int y) const {
    const Pt o = Origin(window);
    X("xdotool mousemove --sync " + std::to_string(o.x + x) + " " + std::to_string(o.y + y) + " click 1");
    X("sleep 0.4");
  }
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
  void Menu(const std::string& menu, const std::string& item) const {
    Focus(frame_);
    X("xdotool key alt+" + menu);
    X("sleep 0.4");
    X("xdotool key " + item);
    X("sleep 0.6");
  }
  void Type(const std::string& text) const { X("xdotool type --delay 40 '" + text + "'"); }
  void Key(const std::string& keys) const { X("xdotool key --delay 80 " + keys); }
  // Answers the boxes that came after `known` with their defaults until
  // none has come for a while; how many there were.
  int AnswerBoxes(std::set<std::string> known, int quietSeconds) const {
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
      const std::string box = WaitWindow(".", quietSeconds, known);
      if (box.empty()) break;
      Focus(box);
      Key("Return");
      X("sleep 0.5");
      ++answered;
      known.insert(box);
    }
    return answered;
  }
  bool LooksLikeBlockAt(const std::string& window, int x, int y) const {
    const Pt o = Origin(window);
    const std::string mean = X("import -window root -crop 36x36+" + std::to_string(o.x + x - 18) + "+" +
                               std::to_string(o.y + y - 18) + " -colorspace Gray -format '%[fx:mean]' info:");
    return !mean.empty() && std::atof(mean.c_str()) < 0.97;
  }
  // The designer behind the frame, ended as a crash would end it.
  bool KillDesigner() const {
    const int pid = std::atoi(X("xdotool getwindowpid " + frame_).c_str());
    if (pid <= 1) return false;
    if (::kill(pid, SIGKILL) != 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return WaitGone(frame_, 20);
  }
  bool WaitGone(const std::string& window, int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Windows("^Corvala - ").count(window)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }

 private:
  std::string display_, home_, frame_;
  std::vector<std::string> env_;
  std::unique_ptr<xtest::Process> launcher_;
};

// The work file of an application in a folder (the client names it ".ED"):
// its text, empty when there is none.
std::string WorkFileText(const std::string& folder, const std::string& name) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return {};
  std::string text;
  while (dirent* e = ::readdir(d))
    if (::strcasecmp(e->d_name, (name + ".ed").c_str()) == 0) cvfs::ReadWholeFile(folder + "/" + e->d_name, text);
  ::closedir(d);
  return text;
}

// One user's walk: who, the work folder the designer reads from its
// registry, where that is on this machine, and the application.
struct Road {
  std::string user, password, progDir, name;
  int id;
  std::unique_ptr<Desk> desk;
  std::string workFolder;  // local
};

class RecoveryRoad : public logintest::LoginServer {
 protected:
  void SetUp() override {
    LoginServer::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    AddUser("4711", "first-pass", true);
    AddUser("4712", "second-pass", true);
    AddSystem("Lab");
    // Auto-save every minute, as Options > Auto Save Options leaves it.
    ASSERT_TRUE(::WritePrivateProfileStringA("Main", "Auto Save Enabled", "TRUE", "QUERBALT.INI"));
    ASSERT_TRUE(::WritePrivateProfileStringA("Main", "Auto Save Interval", "1", "QUERBALT.INI"));
  }
  xtest::XServer x;
};

// New application with its first block dropped and named: the frame's
// timer then has a modified application to save.
void MakeAndChange(Road& r) {
  Desk& d = *r.desk;
  d.X("xdotool windowsize --sync " + d.frame() + " 1200 850");
  d.X("sleep 0.5");
  std::string dialog;
  for (int i = 0; i < 6 && dialog.empty(); ++i) {
    d.Menu("f", "n");
    dialog = d.WaitWindow("^New$", 10);
  }
  ASSERT_FALSE(dialog.empty()) << r.user << ": File New showed no dialog";
  d.Focus(dialog);
  d.Click(dialog, 290, 184);
  d.Type(r.name);
  d.Key("Tab ctrl+a");
  d.Type(std::to_string(r.id));
  d.Key("Return");
  d.X("sleep 1.5");
  ASSERT_FALSE(d.WaitWindow("\\[" + r.name, 20).empty()) << r.user << ": no window of the new application";
  d.Click(d.frame(), 26, 68);
  const std::set<std::string> known = d.Windows(".");
  d.Drag(56, 103, 400, 220);
  const std::string naming = d.WaitWindow("^Add Announcement Block$", 20, known);
  ASSERT_FALSE(naming.empty()) << r.user << ": the drop asked no name";
  d.Focus(naming);
  d.Type("Welcome");
  d.Key("Return");
  d.X("sleep 0.5");
}

TEST_F(RecoveryRoad, AutoSavedWorkComesBackAfterAKillAndIsSavedOnTheServer) {
  Road roads[2] = {
      {"4711", "first-pass", "", "Road", 4242, nullptr, ""},
      {"4712", "second-pass", "C:\\Tavrin\\Qemba\\Uprog\\", "Lane", 4243, nullptr, ""},
  };
  // A POSIX work folder for the first; the installation's own for the
  // second (under that user's drive c).
  roads[0].progDir = kxsessiontest::MakeProgramDir("recovery-posix");
  ASSERT_FALSE(roads[0].progDir.empty());
  roads[0].workFolder = roads[0].progDir;
  for (Road& r : roads) {
    kxsessiontest::SetProgDir(r.progDir);
    r.desk = std::make_unique<Desk>(x, r.user);
    if (r.workFolder.empty()) r.workFolder = r.desk->home() + "/data/corvala/drives/c/Tavrin/Qemba/Uprog";
  }
  for (Road& r : roads) {
    ASSERT_FALSE(r.desk->LogIn(r.user, r.password).empty()) << r.user << ": the designer's frame did not appear";
    MakeAndChange(r);
    if (HasFatalFailure()) return;
  }
  // The tick of the frame's timer writes the change into the work file
  // within the minute.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  bool saved[2] = {false, false};
  while (!(saved[0] && saved[1]) && std::chrono::steady_clock::now() < end) {
    for (int i = 0; i < 2; ++i)
      saved[i] = saved[i] || WorkFileText(roads[i].workFolder, roads[i].name).find("Welcome") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(saved[i]) << roads[i].user << ": the work file in " << roads[i].workFolder
                          << " never held the change";
    roads[i].desk->Shot("recovery-" + roads[i].user + "-1-autosaved.png");
    ASSERT_TRUE(roads[i].desk->KillDesigner()) << roads[i].user << ": the designer could not be killed";
  }

  for (Road& r : roads) {
    Desk& d = *r.desk;
    const std::string frame = d.LogIn(r.user, r.password);
    ASSERT_FALSE(frame.empty()) << r.user << ": the designer did not start again";
    // The question of the left work: the user's own, offered for the server
    // with Yes as its default (the question of work someone else left says
    // No by default and opens nothing).
    const std::string question = d.WaitWindow("^Corvala$", 60);
    d.Shot("recovery-" + r.user + "-2-question.png");
    ASSERT_FALSE(question.empty()) << r.user << ": no question about the left work";
    std::set<std::string> known = d.Windows(".");
    d.Focus(question);
    d.Key("Return");
    d.X("sleep 3");
    d.Shot("recovery-" + r.user + "-3-restored.png");
    // No question about the user's own lock follows.
    EXPECT_TRUE(d.Windows("^Corvala$").empty()) << r.user << ": another question came";
    const std::string window = d.WaitWindow("\\[" + r.name, 30);
    ASSERT_FALSE(window.empty()) << r.user << ": no window of the restored application";
    EXPECT_NE(d.Name(window).find("*"), std::string::npos) << "restored work counts as unsaved: " << d.Name(window);
    d.X("xdotool windowsize --sync " + frame + " 1200 850");
    d.X("sleep 1");
    EXPECT_TRUE(d.LooksLikeBlockAt(frame, 400, 220)) << r.user << ": the changed block is not on the page";

    // File Save puts it on the server; Close gives it back.
    known = d.Windows(".");
    d.Menu("f", "s");
    d.AnswerBoxes(known, 8);
    d.Shot("recovery-" + r.user + "-4-saved.png");
    EXPECT_FALSE(d.Windows("\\[" + r.name + "\\]$").empty()) << r.user << ": the save left the application changed";
    known = d.Windows(".");
    d.Menu("f", "c");
    d.AnswerBoxes(known, 4);
  }
  // Another session reads what the server holds.
  for (Road& r : roads) {
    e2echeck::Checker check(r.user, r.password);
    ASSERT_TRUE(check.Open(r.name, r.id)) << r.user << ": the saved application could not be opened";
    EXPECT_EQ(check.BlockNames(), "Welcome") << r.user;
  }
}

}  // namespace
