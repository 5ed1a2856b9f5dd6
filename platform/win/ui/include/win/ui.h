// The window half of the Windows API subset: windows and messages, drawing,
// bitmaps and the common controls.
#pragma once
#include <win/user.h>
#include <win/gdi.h>
#include <win/commctrl.h>
