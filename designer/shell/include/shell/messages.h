// The designer's own window messages of the main frame.
#pragma once
#include <windows.h>

enum : UINT {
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

// Codes of ModelNotification.
enum : int {
  kNotifyBlockChanged = 1,
  kNotifyBuildStarted = 3,
  kNotifyBuildFinished = 4,
  kNotifyStatusText = 5,
  kNotifyPagesChanged = 6,
  kNotifyBlockDataChanged = 8,
  kNotifyShowPage = 10,
  kNotifyPageParameters = 11,
};

// The auto-save timer of the main frame.
inline constexpr UINT kAutoSaveTimer = 7;
