// The main frame as the page views' mouse sees it: the image drag of a block
// (the palette's drag service), the context menus, the name of a new block,
// the designer's clipboard and the palette's application.
#pragma once
#include <functional>

#include <windows.h>

class UIMDIFrame;

struct TClipInfo;
template <class T>
class TIListImp;

namespace kxshell::framehost {

struct Parts {
  // The designer's main frame (null before it is made and after it went).
  std::function<UIMDIFrame*()> frame;
  // Pastes the clipboard's imported applications and used lists into the
  // current application.
  std::function<void()> pasteLinks;
};

void Install(const Parts& parts);
// Fills the popup with the outputs of the one block selected in the active
// page view, as the block's context menu lists them; false (the popup left
// alone) unless exactly one block is selected.
bool BuildSelectedOutputsMenu(HMENU popup, UIMDIFrame& frame);
void Remove();

}  // namespace kxshell::framehost
