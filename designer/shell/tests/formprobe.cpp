/*
 * Drives and reads the flow document for the block form tests, handing back plain numbers and
 * strings so that the callers need none of the model's types. The palette functions depend on the
 * flow host being wired and giving its current icons.
 */
#include "formprobe.h"

#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <session/userapp.h>

namespace formprobe {

// An output without a label, already joined or hidden is skipped and not counted, so 0 can mean
// that nothing was left to join.
int JoinEveryOutput(KXUserApp& app, const char* from, const char* to) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  flow::DazozEroru* a = page ? page->FindDazozEroru(from) : nullptr;
  flow::DazozEroru* b = page ? page->FindDazozEroru(to) : nullptr;
  if (!a || !b) return -1;
  page->Activate();
  int joined = 0;
  for (flow::GotoBlock* out : a->GotoBlocks()) {
    const char* label = out->GetLabel();
    if (!label || a->FindGoto(label) || !a->IsOutputShown(label)) continue;
    if (a->CreateGoto(b, label, false)) ++joined;
  }
  return joined;
}

std::vector<int> PaletteTypes() {
  std::vector<int> types;
  flow::Icons* icons = flow::Host().CurrentIcons();
  if (!icons) return types;
  for (flow::GroupIcon* g : icons->Groups())
    if (g->IsShown())
      for (flow::DazozEroruIcon* i : g->IconsInGroup()) types.push_back(i->GetType());
  return types;
}

std::string TypeName(int type) {
  flow::Icons* icons = flow::Host().CurrentIcons();
  flow::DazozEroruIcon* icon = icons ? icons->FindIcon(type) : nullptr;
  // A type without an icon or name comes back as its number.
  return icon && icon->GetName() ? icon->GetName() : std::to_string(type);
}

}  // namespace formprobe

#include <view/displayobjects.h>
#include <view/editchild.h>

namespace formprobe {
std::string WhatIsAt(EditChild* pane, POINT client) {
  // Hit testing works in logical units; the point is a copy, so the caller's stays in client
  // units.
  pane->DeviceToLogical(&client, 1);
  DisplayObject* hit = pane->HitTest(client.x, client.y);
  if (!hit) return "nothing";
  auto* b = dynamic_cast<flow::DazozEroru*>(hit->m_pModel);
  return b ? std::string("block ") + b->GetName() : "object " + std::to_string(hit->isA());
}
}  // namespace formprobe
