// The designer's own window messages, one list for every window of the
// designer: the flow objects send some of them, the page views and the main
// frame answer them.
#pragma once
#include <windows.h>

enum : UINT {
  UM_PALETTE_DROP = 1230,
  UM_PALETTE_DRAGOVER = 1231,
  UM_SELECTGROUP = 1232,
  UM_GETACTIVEPAGEVIEW = 1234,
  UM_RELAYOUT = 2024,
  UM_MODELNOTIFICATION = 2025,  // ModelNotification: wParam the code
  UM_GETDRAWFLAGS = 2026,
  UM_SHOWBLOCK = 2027,
  UM_MODELCHANGED_NOTICE = 2029,  // the model library's UM_MODELCHANGED
  UM_BUSYTEXT = 2030,
  UM_ARRANGE = 2031,
};
