// The dialog module kxdlg and the Help of the model's dialogs.
#pragma once

#include <windows.h>

// The help file and window the model's dialogs open, after the help folder.
inline constexpr const char* kModelHelpFile = "kxdesk.hlp>proc4";

// The dialog module kxdlg, loaded once; null when it cannot be loaded.
HINSTANCE ModelDialogModule();

// The help id of a help key (0 for an unknown or missing key).
int ModelHelpID(const char* key);
// Opens the model's help for owner at help_id, or at its index for 0;
// "Could not load WinHelp program." when the viewer cannot open it.
void OpenModelHelp(HWND owner, int help_id);
