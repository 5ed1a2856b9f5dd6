// The model's message table: the text of library code c (-100..-197) is
// entry -c; other codes give the empty text.
#pragma once

#include <kxmodel/codes.h>

const char* ModelErrorText(int code);

// Hooks to the window half. Message boxes go to the platform's MessageBoxA;
// notifications (window message set by the designer) go to the installed
// sender, none until the window half installs one.
#include <win/types.h>

int ModelMessageBox(HWND owner, const char* text, const char* caption, UINT type);

using ModelNotifySender = void (*)(HWND window, UINT message, WPARAM code, LPARAM record);
void SetModelNotifySender(ModelNotifySender sender);
ModelNotifySender GetModelNotifySender();
// The notification message number (qrbSetNotificationMessage); 0 until set.
void SetModelNotificationMessage(UINT message);
UINT ModelNotificationMessage();
void SendModelNotification(HWND window, int code, void* record);
