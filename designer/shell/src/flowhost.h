// The flow document's host: what the designer's program, pages and blocks
// ask of the shell (the main window, option bits, the server version, the
// icon sets, the named bitmaps and the blocks' parameter records).
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace kxshell::flowhost {

struct Parts {
  std::function<HWND()> mainWindow;
  std::function<bool(unsigned)> isOptionOn;
  std::function<std::string()> serverVersion;
  // After a change of a program's modified flag: window titles and commands.
  std::function<void()> modifiedChanged;
};

// Installs the host with the icon sets of the model's palette lists: the
// current blocks (serverVersionOk: the session's server-version flag) and
// the obsolete blocks.
void Install(const Parts& parts, int serverVersionOk);
void Remove();

}  // namespace kxshell::flowhost
