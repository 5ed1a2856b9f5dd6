// The designer program on a real X server: its frame, menu bar and tool box
// appear (a screenshot is kept beside the test's outputs), a second start is
// refused, the settings it writes when closed from its File menu come back
// at the next start, and its File menu runs its commands once an
// application's window is open.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "xserver.h"

namespace {

class OnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    program = cvfs::EnvOr("KXDESK_PROGRAM", "");
    ASSERT_FALSE(program.empty());
    work = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/onx";
    ASSERT_EQ(std::system(("rm -rf '" + work + "'").c_str()), 0);
    ASSERT_TRUE(cvfs::MakeDirs(work + "/config"));
    env = {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + work + "/config",
           "XDG_DATA_HOME=" + work + "/data", "HOME=" + work, "CORVALA_SCRIPTED_ANSWERS=0"};
  }
  std::string X(const std::string& command) { return xtest::Capture("DISPLAY=" + x.Display() + " " + command); }
  // The designer's main window, once mapped; empty after 30 seconds.
  std::string FrameWindow() { return X("timeout 30 xdotool search --sync --onlyvisible --name '^Corvala$' | head -1"); }
  void Shot(const std::string& name) {
    const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
    EXPECT_EQ(std::system(("DISPLAY=" + x.Display() + " import -window root '" + dir + "/" + name + "'").c_str()), 0);
  }
  std::string Ini() {
    std::string text;
    cvfs::ReadWholeFile(work + "/config/corvala/QUERBALT.INI", text);
    return text;
  }
  xtest::XServer x;
  std::string program, work;
  std::vector<std::string> env;
};

TEST_F(OnX, FrameAppearsAndTheSettingsItWritesComeBack) {
  xtest::Process first({program}, env);
  const std::string w = FrameWindow();
  ASSERT_FALSE(w.empty()) << "the main window was not mapped";
  std::string geometry = X("xdotool getwindowgeometry " + w);
  EXPECT_NE(geometry.find("Geometry:"), std::string::npos) << geometry;
  X("xdotool windowfocus --sync " + w);
  // Options > Auto Name Dazozerorus through the menu bar's mnemonics.
  X("xdotool key --window " + w + " alt+o");
  X("sleep 0.4");
  Shot("kxdesk-options.png");
  X("xdotool key a");
  X("sleep 0.3");
  X("xdotool key --window " + w + " alt+f");
  X("sleep 0.4");
  Shot("kxdesk-file.png");
  X("xdotool key x");
  EXPECT_EQ(first.Wait(20000), 0) << "File > Exit ends the designer";
  const std::string ini = Ini();
  EXPECT_NE(ini.find("Auto Name=TRUE"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Tool Bar=TRUE"), std::string::npos) << ini;
  EXPECT_NE(ini.find("WinState="), std::string::npos) << ini;

  xtest::Process again({program}, env);
  const std::string w2 = FrameWindow();
  ASSERT_FALSE(w2.empty());
  X("sleep 0.5");
  Shot("kxdesk-start.png");
  X("xdotool windowfocus --sync " + w2);
  X("xdotool key --window " + w2 + " alt+o");
  X("sleep 0.3");
  X("xdotool key a");
  X("sleep 0.3");
  X("xdotool key --window " + w2 + " alt+f");
  X("sleep 0.3");
  X("xdotool key x");
  EXPECT_EQ(again.Wait(20000), 0);
  EXPECT_NE(Ini().find("Auto Name=FALSE"), std::string::npos) << "the option came back on and was turned off";
}

// A frame closed minimised (show state 2) opens maximised over the screen,
// and closed so it writes its normal rectangle with the maximised state.
TEST_F(OnX, AFrameClosedMinimisedOpensMaximised) {
  ASSERT_TRUE(cvfs::MakeDirs(work + "/config/corvala"));
  {
    std::FILE* f = std::fopen((work + "/config/corvala/QUERBALT.INI").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[Main]\r\nleft=60\r\ntop=50\r\nright=760\r\nbottom=550\r\nWinState=2\r\n", f);
    std::fclose(f);
  }
  xtest::Process designer({program}, env);
  const std::string w = FrameWindow();
  ASSERT_FALSE(w.empty()) << "the main window was not mapped";
  X("sleep 0.5");
  Shot("kxdesk-maximised.png");
  const std::string screen = X("xdotool getdisplaygeometry");
  const std::string geometry = X("xdotool getwindowgeometry " + w);
  std::string size = screen;
  for (char& c : size)
    if (c == ' ') c = 'x';
  EXPECT_NE(geometry.find("Geometry: " + size), std::string::npos) << geometry << " on a screen of " << screen;
  X("xdotool windowfocus --sync " + w);
  X("xdotool key --window " + w + " alt+f");
  X("sleep 0.4");
  X("xdotool key x");
  EXPECT_EQ(designer.Wait(20000), 0);
  const std::string ini = Ini();
  for (const char* line : {"WinState=3", "left=60", "top=50", "right=760", "bottom=550"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
}

// With an application's window open, File menu choices made with the mouse
// and with the keyboard run their commands: each shows its dialog.
TEST_F(OnX, FileMenuChoicesRunWithAnApplicationWindowOpen) {
  xtest::Process desk({program}, env);
  const std::string frame = FrameWindow();
  ASSERT_FALSE(frame.empty()) << "the main window was not mapped";
  X("sleep 1");
  auto Visible = [this](const std::string& name) {
    return X("timeout 10 xdotool search --sync --onlyvisible --name '^" + name + "$' | head -1");
  };
  // File > New (Ctrl+N): a key sent before the frame takes the keyboard is
  // lost on a loaded machine, so it is asked again.
  std::string dialog;
  for (int i = 0; i < 6 && dialog.empty(); ++i) {
    X("xdotool windowfocus --sync " + frame);
    X("xdotool key ctrl+n");
    dialog = Visible("New");
  }
  ASSERT_FALSE(dialog.empty()) << "Ctrl+N showed no dialog";
  X("xdotool windowfocus --sync " + dialog);
  X("sleep 0.3");
  X("xdotool key Tab");
  X("xdotool type --delay 20 Alpha");
  X("xdotool key Tab");
  X("xdotool key ctrl+a");
  X("xdotool type --delay 20 1234");
  X("xdotool key Return");
  std::string workFile;
  for (int i = 0; i < 150 && workFile.empty(); ++i) {
    X("sleep 0.2");
    workFile = X("find '" + work + "/data' -name Alpha.ed");
  }
  ASSERT_FALSE(workFile.empty()) << "the application was not made";
  X("sleep 0.5");
  ASSERT_EQ(X("xdotool search --onlyvisible --name '^New$'"), "") << "the dialog is closed";

  // The mouse: File on the menu bar, then its first item, New.
  const std::string where = X("xdotool getwindowgeometry --shell " + frame);
  auto Field = [&where](const std::string& key) {
    const size_t at = where.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(where.c_str() + at + key.size() + 1);
  };
  const int left = Field("X"), top = Field("Y");
  ASSERT_GE(left, 0) << where;
  ASSERT_GE(top, 0) << where;
  X("xdotool mousemove " + std::to_string(left + 20) + " " + std::to_string(top + 8) + " click 1");
  X("sleep 0.6");
  Shot("kxdesk-app-file-menu.png");
  X("xdotool mousemove " + std::to_string(left + 40) + " " + std::to_string(top + 30));
  X("sleep 0.3");
  X("xdotool click 1");
  dialog = Visible("New");
  Shot("kxdesk-app-file-new.png");
  ASSERT_FALSE(dialog.empty()) << "File > New chosen with the mouse showed no dialog";
  X("xdotool windowfocus --sync " + dialog);
  X("xdotool key Escape");
  X("sleep 0.5");
  ASSERT_EQ(X("xdotool search --onlyvisible --name '^New$'"), "") << "Escape closes the dialog";

  // The keyboard: Alt+F, then Properties by its key.
  std::string properties;
  for (int i = 0; i < 3 && properties.empty(); ++i) {
    X("xdotool windowfocus --sync " + frame);
    X("xdotool key alt+f");
    X("sleep 0.4");
    X("xdotool key p");
    properties = Visible("File properties");
  }
  Shot("kxdesk-app-file-properties.png");
  ASSERT_FALSE(properties.empty()) << "File > Properties chosen with the keyboard showed no dialog";
  X("xdotool windowfocus --sync " + properties);
  X("xdotool key Escape");
  X("sleep 0.5");
  EXPECT_EQ(X("xdotool search --onlyvisible --name '^File properties$'"), "");
  EXPECT_TRUE(desk.Running());
}

TEST_F(OnX, ASecondStartIsRefused) {
  xtest::Process first({program}, env);
  ASSERT_FALSE(FrameWindow().empty());
  std::vector<std::string> scripted = env;
  scripted.push_back("CORVALA_SCRIPTED_ANSWERS=1");  // the refusal's box answers itself
  xtest::Process second({program}, scripted);
  EXPECT_EQ(second.Wait(20000), 1);
  EXPECT_TRUE(first.Running()) << "the first copy keeps running";
}

}  // namespace
