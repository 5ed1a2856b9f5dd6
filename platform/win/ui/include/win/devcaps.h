// Device capabilities that a DC kind other than the window layer's own
// answers (the printer DC): GetDeviceCaps asks the hook first. Not part of the
// Windows API.
#pragma once
#include <win/types.h>

namespace winui {

// Answers true with *value set when hdc is a DC the hook owns and index is one
// it knows; false leaves the layer's screen answer.
using DeviceCapsHook = bool (*)(HDC hdc, int index, int* value);
// Installs the hook (null removes it); returns the one it replaces.
DeviceCapsHook SetDeviceCapsHook(DeviceCapsHook hook);

}  // namespace winui
