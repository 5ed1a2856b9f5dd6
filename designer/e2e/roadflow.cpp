// The flow document's side of the road's checks.
#include "roadcheck.h"

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/program.h>
#include <session/userapp.h>

namespace e2echeck {
namespace {
// Looks on the main page alone; null when the application has no program, the program no main
// page, or the page no block of that name.
const flow::DazozEroru* Block(const KXUserApp& app, const char* name) {
  flow::Page* page = app.GetProgram() ? app.GetProgram()->GetMainPage() : nullptr;
  return page ? dynamic_cast<const flow::DazozEroru*>(page->FindDazozEroru(name)) : nullptr;
}
}  // namespace

// Targets stand in the order of Gotos(), newest first and unsorted; two gotos to one block name it
// twice, and a goto without a target gives "?", as in "B,?,B".
std::string GotoTargetsOf(const KXUserApp& app, const char* name) {
  std::string out;
  if (const flow::DazozEroru* b = Block(app, name))
    for (const flow::Goto* g : b->Gotos())
      out += (out.empty() ? "" : ",") + std::string(g->GetTarget() ? g->GetTarget()->GetName() : "?");
  return out;
}

std::string NotesOf(const KXUserApp& app, const char* name) {
  const flow::DazozEroru* b = Block(app, name);
  // A missing block and a block without a description both give "", so a caller cannot tell them
  // apart.
  return b && b->GetDescription() ? b->GetDescription() : "";
}

}  // namespace e2echeck
