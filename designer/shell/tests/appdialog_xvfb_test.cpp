// File > New on a real X server with real keys: the designer without a
// server asks the new application's name and id in its dialog, and Return
// opens the application's window (screenshots kept beside the test's
// outputs).
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "xserver.h"

namespace {

TEST(NewOnX, CtrlNTypedNameAndIdOpenTheApplicationWindow) {
  xtest::XServer x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  const std::string program = cvfs::EnvOr("KXDESK_PROGRAM", "");
  ASSERT_FALSE(program.empty());
  const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
  const std::string work = dir + "/newonx";
  ASSERT_EQ(std::system(("rm -rf '" + work + "'").c_str()), 0);
  ASSERT_TRUE(cvfs::MakeDirs(work + "/config"));
  auto X = [&x](const std::string& command) { return xtest::Capture("DISPLAY=" + x.Display() + " " + command); };
  auto Shot = [&](const std::string& name) { X("import -window root '" + dir + "/" + name + "'"); };
  xtest::Process desk({program}, {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + work + "/config",
                                  "XDG_DATA_HOME=" + work + "/data", "HOME=" + work, "CORVALA_SCRIPTED_ANSWERS=0",
                                  "ASAN_OPTIONS=detect_leaks=0"});
  const std::string frame = X("timeout 30 xdotool search --sync --onlyvisible --name '^Corvala$' | head -1");
  ASSERT_FALSE(frame.empty()) << "the main window was not mapped";
  X("xdotool windowfocus --sync " + frame);
  X("sleep 1");
  // A key sent before the frame takes the keyboard is lost (a loaded
  // machine may take a while): asked again, by the accelerator and by the
  // File menu's key in turn.
  std::string dialog;
  for (int i = 0; i < 8 && dialog.empty(); ++i) {
    X("xdotool windowfocus --sync " + frame);
    if (i % 2 == 0) {
      X("xdotool key ctrl+n");
    } else {
      X("xdotool key --window " + frame + " alt+f");
      X("sleep 0.4");
      X("xdotool key n");
    }
    dialog = X("timeout 10 xdotool search --sync --onlyvisible --name '^New$' | head -1");
    if (dialog.empty()) Shot("new-dialog-try-" + std::to_string(i) + ".png");
  }
  Shot("new-dialog.png");
  ASSERT_FALSE(dialog.empty()) << "File > New showed no dialog";
  X("xdotool windowfocus --sync " + dialog);
  X("sleep 0.3");
  // The list has the focus; the name edit follows it, then the id edit
  // (showing a free id, replaced); Return in the id edit.
  X("xdotool key Tab");
  X("xdotool type --delay 20 Alpha");
  X("xdotool key Tab");
  X("xdotool key ctrl+a");
  X("xdotool type --delay 20 1234");
  X("sleep 0.3");
  Shot("new-dialog-filled.png");
  X("xdotool key Return");
  // The application's local work file is written when it is made.
  std::string workFile;
  for (int i = 0; i < 150 && workFile.empty(); ++i) {
    X("sleep 0.2");
    workFile = X("find '" + work + "/data' -name Alpha.ed");
  }
  X("sleep 0.5");
  Shot("new-application-window.png");
  EXPECT_FALSE(workFile.empty()) << "no local work file of the new application";
  EXPECT_EQ(X("xdotool search --onlyvisible --name '^New$'"), "") << "the dialog is closed";
  X("xdotool windowfocus --sync " + frame);
  X("xdotool key --window " + frame + " alt+f");
  X("sleep 0.3");
  X("xdotool key x");
  X("sleep 1");
  X("xdotool key Escape");
}

}  // namespace
