// The session manager with the application windows.
#include <shell/appsession.h>
#include <shell/frame.h>
#include <win/files.h>

namespace {
UIMDIFrame* Frame() { return kxshell::DesignerFrame(); }
}  // namespace

KXDeskSession::KXDeskSession(HINSTANCE module, HWND (*mainWindow)()) : KXWinApp(module, mainWindow) {}

KXUserApp* KXDeskSession::FindByProgram(const flow::Program& program) const {
  // A program's name is its application's work file.
  char name[MAX_PATH] = {};
  _splitpath(kxshell::ProgramFileName(program), nullptr, nullptr, name, nullptr);
  KXUserApp* app = FindUserAppByName(name);
  return app && app->GetProgram() == &program ? app : nullptr;
}

bool KXDeskSession::IsApplicationModified(const flow::Program& program) const {
  KXUserApp* app = FindByProgram(program);
  return app && app->IsModified();
}

int KXDeskSession::SaveApplication(flow::Program& program) {
  KXUserApp* app = FindByProgram(program);
  if (!app) return 1;
  // With a server the save stores the application there.
  return KXWinApp::SaveApplication(*app, IsLocalMode() ? 0 : 1);
}

int KXDeskSession::CloseApplication(flow::Program& program) {
  KXUserApp* app = FindByProgram(program);
  if (!app) return 1;
  return KXWinApp::CloseApplication(*app);
}

void KXDeskSession::ActivateApplication(flow::Program& program) {
  if (KXUserApp* app = FindByProgram(program); app && app != CurrentUserApp()) {
    SetCurrentUserApp(app);
    UpdateCaption();
  }
}

KXUserApp* KXDeskSession::Show(KXUserApp* app) {
  if (!app) return nullptr;
  UIMDIFrame* frame = Frame();
  if (!frame || !frame->ShowApplication(app->GetProgram())) {
    // Restored work that cannot be shown stays in its work file, offered
    // again at the next start.
    if (app->IsRecovered()) {
      app->Close(true);
      RemoveUserApp(app);
      StopAutoSaveIfIdle();
    } else {
      KXWinApp::CloseApplication(*app);
    }
    return nullptr;
  }
  UpdateCaption();
  // The commands follow what the shown application holds (its imports are
  // read after its window opened).
  RefreshCommands();
  return app;
}

KXUserApp* KXDeskSession::NewApplicationWindow(const std::string& name, int id, int volumeId) {
  return Show(NewApplication(name, id, volumeId));
}

KXUserApp* KXDeskSession::OpenApplicationWindow(const std::string& name, int id, int volumeId) {
  return Show(OpenApplication(name, id, volumeId));
}

bool KXDeskSession::CloseApplicationWindows(KXUserApp& app) {
  UIMDIFrame* frame = Frame();
  flow::Program* program = app.GetProgram();
  if (!frame || !program || frame->OpenWindowCount(program) == 0) return KXWinApp::CloseApplication(app) == 0;
  return frame->CloseProgramWindows(program);
}

namespace kxshell {
std::unique_ptr<KXSession> MakeSessionManager(UIApp&) {
  return std::make_unique<KXDeskSession>(::GetModuleHandleA(nullptr), [] {
    UIMDIFrame* frame = Frame();
    return frame ? frame->HWindow : HWND(nullptr);
  });
}
}  // namespace kxshell
