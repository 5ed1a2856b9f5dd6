// The designer as the login starts it: the launcher corvala on a real X
// server logs in to a server root this test starts, and the kxdesk beside it
// receives the session's fields and the two hidden values of the launch
// channel; it proves them by starting its session with the server, whose
// version it then shows in its caption.
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <string>

#include "loginfixture.h"
#include "xserver.h"

namespace {

class LaunchedByCorvala : public logintest::LoginServer {};

TEST_F(LaunchedByCorvala, ReceivesItsFieldsAndChannelValues) {
  xtest::XServer x;
  ASSERT_TRUE(x.ok());
  const std::string launcher = cvfs::EnvOr("CORVALA_LAUNCHER", "");
  ASSERT_FALSE(launcher.empty());
  AddUser("4711", "s3cret-pass", true);
  AddSystem("Lab");
  auto X = [&x](const std::string& command) { return xtest::Capture("DISPLAY=" + x.Display() + " " + command); };
  xtest::Process corvala({launcher}, {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "CORVALA_SCRIPTED_ANSWERS=0",
                                      "ASAN_OPTIONS=detect_leaks=0"});
  const std::string login = X("timeout 60 xdotool search --sync --onlyvisible --name '^Corvala$' | head -1");
  ASSERT_FALSE(login.empty()) << "the login dialog did not appear";
  X("xdotool windowfocus --sync " + login);
  X("sleep 0.5");
  X("xdotool type --delay 20 4711");
  X("xdotool key Tab");
  X("xdotool type --delay 20 s3cret-pass");
  // The system list, sorted, holds "<new system>" before the stored one.
  X("xdotool key Tab");
  X("xdotool key Down");
  X("sleep 0.3");
  const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
  X("import -window root '" + dir + "/corvala-login.png'");
  X("xdotool key Return");
  const std::string frame = X("timeout 90 xdotool search --sync --onlyvisible --name '^Corvala - ' | head -1");
  X("import -window root '" + dir + "/corvala-launched.png'");
  ASSERT_FALSE(frame.empty()) << "the designer did not start its session";
  const std::string caption = X("xdotool getwindowname " + frame);
  EXPECT_EQ(caption.rfind("Corvala - Lab (Wendrel Server Version ", 0), 0u) << caption;
  EXPECT_EQ(corvala.Wait(30000), 0) << "the launcher ends once the designer runs";
  X("xdotool windowfocus --sync " + frame);
  X("xdotool key --window " + frame + " alt+f");
  X("sleep 0.3");
  X("xdotool key x");
  // The frame goes as the designer ends (slower on a loaded machine).
  std::string left = frame;
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    X("sleep 0.1");
    left = X("xdotool search --onlyvisible --name '^Corvala - '");
  }
  EXPECT_EQ(left, "") << "File > Exit ends the designer";
  EXPECT_EQ(Log().find("s3cret-pass"), std::string::npos) << "the password is never logged";
}

}  // namespace
