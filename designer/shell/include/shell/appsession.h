// The designer's session manager as kxdesk runs it: the applications on the
// server and the windows that show them. Opening or making an application
// shows its Main page; the last window of an application closes it.
#pragma once
#include <session/winapp.h>
#include <shell/editmdi.h>

#include <memory>
#include <string>

class UIApp;

class KXDeskSession : public KXWinApp, public KXAppWindowHost {
 public:
  KXDeskSession(HINSTANCE module, HWND (*mainWindow)());

  // KXAppWindowHost
  bool HoldsProgram(const flow::Program& program) const override { return FindByProgram(program) != nullptr; }
  bool IsApplicationModified(const flow::Program& program) const override;
  int SaveApplication(flow::Program& program) override;
  int CloseApplication(flow::Program& program) override;
  void ActivateApplication(flow::Program& program) override;
  using KXWinApp::CloseApplication;
  using KXWinApp::SaveApplication;

  KXUserApp* FindByProgram(const flow::Program& program) const;

  // KXSession: the File menu's application commands.
  int RunFileCommand(UINT id, const char* entry) override;

  // New and Open with the application's window on its Main page: the
  // application, or null after the failure was reported (or when its
  // window could not be made: it is closed again then).
  KXUserApp* NewApplicationWindow(const std::string& name, int id, int volumeId = 1);
  KXUserApp* OpenApplicationWindow(const std::string& name, int id, int volumeId = 1);
  // Closes every window of the application (asking to save it), which
  // closes it: false when it stays open.
  bool CloseApplicationWindows(KXUserApp& app);

 protected:
  // The commands through the application dialogs: the window, the recent
  // list, the command states and the delete confirmation of the frame.
  bool ShowOpenedApplication(KXUserApp& app) override { return Show(&app) != nullptr; }
  void AddRecentEntry(const std::string& entry) override;
  void RefreshCommands() override;
  bool ConfirmDeletes() const override;

 private:
  KXUserApp* Show(KXUserApp* app);
};

namespace kxshell {
// The session manager kxdesk runs with.
std::unique_ptr<KXSession> MakeSessionManager(UIApp& app);
}  // namespace kxshell
