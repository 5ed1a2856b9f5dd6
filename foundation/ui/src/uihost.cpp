// The program's services to the window half, and the command interface base.
#include <kx/kxassert.h>
#include <kx/uihost.h>

namespace {
kxui::Host g_host;
KXCmdInterface::CommandStateFn g_handler = nullptr;
}  // namespace

namespace kxui {
void SetHost(const Host& host) { g_host = host; }
const Host& GetHost() { return g_host; }
HWND MainWindow() {
  HWND h = g_host.mainWindow ? g_host.mainWindow() : nullptr;
  return ::IsWindow(h) && h != ::GetDesktopWindow() ? h : nullptr;
}
}  // namespace kxui

void KXCmdInterface::UpdateCommands() { KX_ASSERT(0 && "UpdateCommands not overridden"); }

BYTE KXCmdInterface::IsCommandEnabled(int id) {
  KX_ASSERT(g_handler != nullptr);
  return g_handler ? (g_handler(id) == 1 ? 1 : 0) : 0;
}

void KXCmdInterface::SetCommandHandler(CommandStateFn fn) { g_handler = fn; }
