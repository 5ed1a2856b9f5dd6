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

#include "desk.h"
#include "loginfixture.h"
#include "roadcheck.h"
#include "sessionfixture.h"
#include "xserver.h"

namespace {

using roaddesk::Desk;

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
    r.desk = std::make_unique<Desk>(x, r.user, "recovery-");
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
