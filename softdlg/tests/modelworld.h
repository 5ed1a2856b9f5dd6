// Programs of the model library for the tests that need its clipboard,
// kept apart from the soft objects' headers.
#pragma once

namespace softtest {
// Puts a symbol of that name on the model's clipboard from one program and
// makes a second program, active now, that uses the name already.
void MakeNameConflict(const char* name);
// Removes the programs and empties the clipboard.
void DropPrograms();
}  // namespace softtest
