// The main frame as the page views' mouse sees it: the image drag of a block
// (the palette's drag service), the context menus, the name of a new block,
// the designer's clipboard and the palette's application.
#pragma once
#include <functional>

class UIMDIFrame;
struct TClipInfo;
template <class T>
class TIListImp;

namespace kxshell::framehost {

struct Parts {
  // The designer's main frame (null before it is made and after it went).
  std::function<UIMDIFrame*()> frame;
  // Pastes the clipboard's voice and fax items into the current
  // application, the name conflicts as the user resolved them.
  std::function<void(TIListImp<TClipInfo>&)> pasteItems;
};

void Install(const Parts& parts);
void Remove();

}  // namespace kxshell::framehost
