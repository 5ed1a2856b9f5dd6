/*
 * Finds or loads the kxdlg module and opens the model's help: a key becomes a help number, and
 * WinHelp gets that number, or the index for 0.
 */
#include <kxmodel/help.h>

#include <string>

#include <win/help.h>
#include <win/module.h>
#include <win/msgbox.h>

#include <kx/paths.h>
#include <kxedit/kxedit.h>

#include <kxmodel/messages.h>

HINSTANCE ModelDialogModule() {
  static HINSTANCE module = [] {
    // A module already loaded is reused; the result, even null, is kept for later calls.
    HINSTANCE loaded = GetModuleHandleA("kxdlg");
    return loaded ? loaded : LoadLibraryA("kxdlg");
  }();
  return module;
}

int ModelHelpID(const char* key) {
  std::string copy = key ? key : "";
  return copy.empty() ? 0 : FindHelpID(copy.data());
}

void OpenModelHelp(HWND owner, int help_id) {
  char dir[MAX_PATH] = {};
  GetHelpDir(dir);
  std::string path = dir;
  path += kModelHelpFile;
  const BOOL ok = help_id ? WinHelpA(owner, path.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(help_id))
                          : WinHelpA(owner, path.c_str(), HELP_INDEX, 0);
  if (!ok) ModelMessageBox(owner, "Could not load WinHelp program.", "Error", MB_OK | MB_ICONEXCLAMATION);
}
