// Shared helpers of the dialog half.
#pragma once
#include <windows.h>
#include <win/qtext.h>
#include <win/uiqt.h>

#include <QString>

#include <string>

class QWidget;

namespace winctl {

// Copies text into a caller's buffer of n characters (truncating, always
// terminated when n > 0); returns the characters copied.
int CopyOut(const std::string& s, LPSTR buf, int n);

// WM_COMMAND from a control to its parent.
void NotifyParent(HWND ctl, UINT code);

// The application-wide key filter that gives hosted widgets' keys to the
// pre-translation handlers; installed once a QApplication exists.
void EnsureKeyFilter();
// The virtual key of a Qt key (0 when none).
UINT VirtualKeyOf(int qtKey, const QString& text);

// Whether scripted answers are on (tests): no modal UI is shown.
bool Scripted();

// True for a dialog window of this layer.
bool IsLayerDialog(HWND h);

// The menu-state check accelerators use: -1 when the id is not in the
// window's menu, else its MF_ flags.
int MenuStateOfCommand(HWND hwnd, UINT id, bool sendInit);

// True when the item at that position is the menu's default item
// (SetMenuDefaultItem; menu_default.cpp).
bool IsDefaultMenuItem(HMENU h, int position);

}  // namespace winctl

#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif

namespace wintpl {
struct DialogTemplate;
}
namespace winctl {
INT_PTR RunNamedDialog(const char* name, const wintpl::DialogTemplate& t, HWND parent, DLGPROC proc,
                       LPARAM param);
}

namespace winctl {
// The default-button look of a dialog follows the focus: a push button that
// takes the focus looks default; any other control gives the look back to
// the dialog's default button.
void DefaultFollowsFocus(HWND focus);
// Controls that show their parent's pixels through them paint again after
// the parent painted.
void ParentPainted(HWND parent);
}
