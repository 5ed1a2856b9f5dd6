// What the common controls share: the notification to the parent, the
// control font, and each control's window procedure, which commctrl.cpp
// registers.
#pragma once
#include "uiimpl.h"

namespace winui::commctl {

// Sends WM_NOTIFY with hdr, its sender and code filled in, to h's parent.
LRESULT Notify(HWND h, UINT code, NMHDR* hdr);
// The font the control was given, else the default GUI font.
HFONT ControlFont(HWND h);

LRESULT TabProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT LvProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

}  // namespace winui::commctl
