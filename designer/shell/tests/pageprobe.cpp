/*
 * Looks up icons, blocks and their views for the tests and turns places from one coordinate system
 * into another. IconCentre and StubCentre go from a block's name to its view in the pane, then
 * from the middle of a logical rectangle to a client point; PageAt goes back from a client point
 * through logical to page units. A failed lookup gives null, false or -1 for the test to check.
 */
#include "pageprobe.h"

#include <clip/clipboard.h>
#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <view/displayobjects.h>
#include <view/editchild.h>

namespace pageprobe {

// The first match in group order wins.
flow::DazozEroruIcon* PaletteIcon(int type) {
  flow::Icons* icons = flow::Host().CurrentIcons();
  if (!icons) return nullptr;
  for (flow::GroupIcon* g : icons->Groups())
    for (flow::DazozEroruIcon* i : g->IconsInGroup())
      if (i->GetType() == type) return i;
  return nullptr;
}

std::vector<std::string> BlockNames(const flow::Page* page) {
  std::vector<std::string> names;
  if (page)
    for (flow::DazozEroru* b : page->Blocks())
      if (b->GetType() != flow::kBeginType && b->GetType() != flow::kEndType) names.push_back(b->GetName());
  return names;
}

// On false, at is left unchanged.
bool BlockPlace(const flow::Page* page, const char* name, POINT& at) {
  auto* b = page ? dynamic_cast<flow::DazozEroru*>(page->FindDazozEroru(name)) : nullptr;
  if (!b) return false;
  at = POINT{b->GetX(), b->GetY()};
  return true;
}

POINT IconCentre(EditChild* pane, const char* name) {
  flow::Page* page = pane ? pane->GetPage() : nullptr;
  flow::UIObject* b = page ? page->FindDazozEroru(name) : nullptr;
  // The cast relies on the id given to FindView asking for block views.
  auto* v = b ? static_cast<DazozEroruObject*>(ObjectChild::FindView(b, kDazozEroruObjectId, pane)) : nullptr;
  if (!v) return POINT{-1, -1};
  const RECT& r = v->IconRect();
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  pane->LogicalToDevice(&p, 1);
  return p;
}

// Unlike its neighbours it needs a pane that is not null.
POINT PageAt(EditChild* pane, POINT client) {
  pane->DeviceToLogical(&client, 1);
  int px = 0, py = 0;
  pane->ScaleToPage(client.x, client.y, px, py);
  return POINT{px, py};
}

// A block without gotos gives 0, a missing one -1.
int GotoCount(const flow::Page* page, const char* name) {
  auto* b = page ? dynamic_cast<flow::DazozEroru*>(page->FindDazozEroru(name)) : nullptr;
  return b ? int(b->Gotos().size()) : -1;
}

int Zoom(EditChild* pane) { return pane ? pane->GetZoom() : -1; }

POINT StubCentre(EditChild* pane, const char* name, int n) {
  flow::Page* page = pane ? pane->GetPage() : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(name) : nullptr;
  // n counts from zero.
  if (!b || n < 0 || n >= int(b->GotoBlocks().size())) return POINT{-1, -1};
  DisplayObject* v = ObjectChild::FindView(b->GotoBlockAt(n), kGotoBlockObjectId, pane);
  if (!v) return POINT{-1, -1};
  const RECT& r = v->m_rcBounds;
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  pane->LogicalToDevice(&p, 1);
  return p;
}

// No clipboard counts as empty.
bool IsEmpty(const clip::ClipboardProgram* clipboard) { return !clipboard || clipboard->IsEmpty(); }

}  // namespace pageprobe
