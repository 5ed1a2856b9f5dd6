// The main frame's codes of the model's notification, beside the designer's messages.
#pragma once
#include <windows.h>

#include <flow/messages.h>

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
