// The clipboard's dialogs: "Name Conflicts" and "Clipboard Contents", on
// templates of the dialog module kxdlg.
#pragma once

#include <string>
#include <vector>

#include <kxmodel/clipboard.h>
#include <kxmodel/help.h>

// The display of a type in a line: the built-in type's name, a user
// structure's definition name, or "User Defined".
std::string ClipTypeName(TProgram* program, int type);

// One line of the name conflicts list for an item (tab-separated: item,
// what it clashes with, resolution).
std::string ConflictLine(TQrbClipboard& clip, TProgram* target, TClipInfo* item, bool page_mode,
                         const char* page_new_name);
// One line of the clipboard contents list, empty for an invisible symbol.
std::string ContentsLine(TQrbClipboard& clip, const TClipInfo* item);

// Runs "Name Conflicts" for the target: mode 0 over every conflict of the
// clipboard, mode 1 for one page whose name name_buffer holds (the new name
// is returned there, at most size - 1 characters). IDOK or IDCANCEL.
INT_PTR RunNameConflicts(HWND parent, TProgram* target, int page_mode, char* name_buffer, int size);
INT_PTR RunClipContents(HWND parent);
