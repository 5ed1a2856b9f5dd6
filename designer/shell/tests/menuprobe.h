// What the menu tests do on a page window's flow objects, kept apart from
// the session manager's headers (the model's and the soft objects' headers
// name a block handle differently).
#pragma once

class EditMDI;

namespace menuprobe {
// Selects only the named block of the window's page; false when absent.
bool SelectBlock(EditMDI* window, const char* name);
}  // namespace menuprobe
