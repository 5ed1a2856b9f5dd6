// The dialog half of the Windows API subset: menus and accelerators, dialogs
// and the standard controls, common controls of this half, common dialogs,
// printing and help.
#pragma once
#include <win/menu.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/commdlg.h>
#include <win/print.h>
#include <win/help.h>
#include <win/prsht.h>
#include <win/mdi.h>
#include <win/updown.h>
