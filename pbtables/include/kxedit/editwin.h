// The script editor window: a top-level text editor over a caller's text
// buffer (allocated with malloc; the editor replaces it with a fresh copy of
// the edited text) and the caller's open flag, which the editor clears when
// its window closes.
#pragma once
#include <cstddef>

struct HWND__;
class TWindow;

extern "C" {
// Makes and shows an editor window on *buffer; the window object is stored
// through *window before the window is shown. 0 on success; 1 when the
// window object cannot be made, 2 when its window cannot be created (then
// *window is null and nothing is left behind).
int MakeFileWindow(HWND__* parent, const char* title, char** buffer, int* openFlag, TWindow** window,
                   int startLine) __asm__("_MakeFileWindow");
// Puts the caret at the start of a line (1-based; 0 does nothing) of an
// editor window; any other object is ignored. Returns 0.
int CGotoLine(TWindow* window, int line) __asm__("_CGotoLine");
// Copies the edited text into a newly allocated buffer that replaces the
// caller's (an empty text gives a null pointer). 0 on success or for an
// object that is not an editor window; 1 when memory runs out, after an
// "Out of Memory" box, with the caller's old buffer left in place.
int CUpdateBuffer(TWindow* window) __asm__("_CUpdateBuffer");
}

namespace kxedit {
// The allocator of the copies (malloc unless a test replaces it; null
// restores malloc).
using Allocator = void* (*)(std::size_t);
void SetAllocatorForTest(Allocator a);
// The title text shared by every editor window of the process.
const char* SharedTitle();
}  // namespace kxedit
