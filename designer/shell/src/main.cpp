// kxdesk: the designer program, its session manager on the server.
#include <session/winapp.h>
#include <shell/desktop.h>
#include <shell/uiapp.h>

namespace {
std::unique_ptr<KXSession> MakeSessionManager(UIApp&) {
  return std::make_unique<KXWinApp>(::GetModuleHandleA(nullptr), [] {
    UIApp* app = UIApp::Current();
    UIMDIFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->HWindow : HWND(nullptr);
  });
}
}  // namespace

int main(int argc, char** argv) { return kxshell::DesignerMain(argc, argv, MakeSessionManager); }
