// The designer program's entry.
#include <kxlogin/launchchannel.h>
#include <owl/splash.h>
#include <shell/desktop.h>
#include <shell/globals.h>
#include <shell/startup.h>
#include <shell/uiapp.h>
#include <sys/stat.h>
#include <win/setup.h>

#include "modelcalls.h"
#include "viewparts.h"

#include <memory>

namespace kxshell {

namespace {

// Starts the designer, runs it and returns its exit code. DesignerMain claims the single-instance
// event, reads the launch channel and the command line, makes sure the settings exist, shows the
// splash window and only then runs UIApp. A refused step ends the start with a message and an exit
// code of its own. The session comes from the maker the caller passes; the local one here is the
// default in DesignerParts.
std::unique_ptr<KXSession> MakeLocalSession(UIApp&) {
  return std::make_unique<KXLocalSession>(::GetModuleHandleA(nullptr), [] {
    // Looks the frame up at each call, since there may be no application or main window yet.
    UIApp* app = UIApp::Current();
    UIMDIFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->HWindow : HWND(nullptr);
  });
}

int Refuse(const char* text, UINT icon = MB_ICONSTOP) {
  ::MessageBoxA(nullptr, text, "Corvala", MB_OK | icon);
  return 0;
}

}  // namespace

std::string SessionRefusalText() {
  char text[256] = {};
  ::LoadStringA(::GetModuleHandleA(nullptr), 8115, text, sizeof text);
  return text;
}

UIApp::Parts DesignerParts() { return UIApp::Parts{MakeLocalSession, DefaultStatusLine()}; }

int DesignerMain(int argc, char** argv, SessionMaker makeSession) {
  // The first copy holds the event for its whole run.
  bool already = false;
  HANDLE startup = ClaimStartupEvent(&already);
  if (already) {
    ::MessageBoxA(nullptr, "Cannot run more than one instance of Corvala.", "Corvala", MB_OK | MB_ICONSTOP);
    return kExitSecondInstance;
  }

  // The session's two hidden values come once, through the channel; the
  // variable naming it is gone afterwards whatever happens next.
  std::string contextId, encodedPassword;
  const bool channel = kxlogin::ReadLaunchChannel(contextId, encodedPassword);
  const std::string text = JoinArguments(argc, argv);
  // Checked on the joined line, before any of it is parsed.
  if (text.size() > kMaxCommandLine) {
    Refuse("The command line is too long.");
    ::CloseHandle(startup);
    return kExitCommandLine;
  }
  CommandLine line = ParseCommandLine(text);
  if (!FillHiddenFields(line, contextId, encodedPassword, channel)) {
    // Without its values the session cannot start: the session's refusal.
    Refuse(SessionRefusalText().c_str(), MB_ICONEXCLAMATION);
    ::CloseHandle(startup);
    return kExitChannel;
  }

  std::string error;
  const std::string include = ProgramFolder() + "../share/corvala/include";
  struct stat st{};
  // The include folder is optional, but its place must be known before the first start is
  // prepared.
  if (::stat(include.c_str(), &st) == 0) winsetup::SetIncludeSource(include);
  if (!winsetup::EnsureFirstStart(&error)) {
    Refuse(("The settings could not be made: " + error).c_str());
    ::CloseHandle(startup);
    return kExitSettings;
  }

  std::unique_ptr<TSplashWindow> splash;
  HBITMAP picture = LoadSplashBitmap();
  if (picture) {
    splash = std::make_unique<TSplashWindow>(picture, 800, 600,
                                             TSplashWindow::ShrinkToFit | TSplashWindow::MakeGauge |
                                                 TSplashWindow::MakeStatic,
                                             2000);
    // The splash is only decoration: without a picture or a window the start goes on.
    if (splash->Create()) {
      splash->SetText("");
      splash->SetPercent(5);
      ::UpdateWindow(splash->HWindow);
    }
  }
  // Must come before UIApp is made, which takes its title from ProductName.
  SetProductName(model::ProductName());
  if (splash && splash->IsWindow()) splash->SetPercent(35);

  int status;
  {
    // The inner block ends the application before the splash it holds a bare pointer to is
    // destroyed.
    UIApp::Parts parts = DesignerParts();
    parts.makeSession = makeSession;
    UIApp app(ProductName(), line, parts, splash.get());
    status = app.Run();
  }
  splash.reset();
  // Deleted only after the splash window that was given the bitmap is gone.
  if (picture) ::DeleteObject(picture);
  ::CloseHandle(startup);
  return status;
}

}  // namespace kxshell
