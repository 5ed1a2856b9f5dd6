// What the window half of the foundation needs from the program that uses
// it (the designer's application object and main frame). The program fills
// it at start-up; until then there is no main window and no status line.
#pragma once
#include <windows.h>

#include <kx/object.h>

namespace kxui {

struct Host {
  // The designer's main window, or null.
  HWND (*mainWindow)() = nullptr;
  // Shows a text on the main frame's status line (urgent: level 3), or
  // clears it for a null text.
  void (*setStatusText)(const char* text, BOOL urgent) = nullptr;
  // The designer's bitmap resource module (kxbmp), or null.
  HINSTANCE bitmapModule = nullptr;
};

void SetHost(const Host& host);
const Host& GetHost();
HWND MainWindow();

}  // namespace kxui

// The command interfaces of the designer: each refreshes the look of its
// commands from the enabled states that one command handler keeps.
class KXCmdInterface : public KXObject {
 public:
  KXCmdInterface() = default;
  ~KXCmdInterface() override = default;
  virtual void UpdateCommands();
  // 1 when the handler keeps the command enabled, else 0; the handler must
  // have been set.
  static BYTE IsCommandEnabled(int nCommandId);
  // The class-wide command handler, as a query of one command's state.
  using CommandStateFn = BYTE (*)(int nCommandId);
  static void SetCommandHandler(CommandStateFn fn);
};
