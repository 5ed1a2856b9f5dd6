/*
 * Makes a block found by name the page view's whole selection.
 */
#include "menuprobe.h"

#include <flow/dazozeroru.h>
#include <flow/program.h>
#include <shell/editmdi.h>

namespace menuprobe {
bool SelectBlock(EditMDI* window, const char* name) {
  flow::DazozEroru* block = window->GetPage()->FindDazozEroru(name);
  if (!block) return false;
  EditChild* view = window->ActivePageChild();
  // A failed lookup returns earlier, keeping the old selection.
  view->ClearSelection();
  view->Selection().Add(block);
  return true;
}
}  // namespace menuprobe
