/*
 * Lets tests read and change flow objects through free functions, so that callers need only
 * forward declarations of the flow classes. The readers accept a null object and answer with a
 * neutral value such as an empty list, null or -1, so a failed lookup shows as a failed comparison
 * and not as a crash. MakeProgram and MakeGroup hand out objects that the caller gives back
 * through DeleteProgram and DeleteGroup.
 */
#include "windowprobe.h"

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <kxmodel/qrb.h>

#include <cstring>
#include <view/viewhost.h>

namespace windowprobe {
std::string PageName(const flow::Page* page) { return page ? page->GetName() : "<none>"; }
// The program must not be null. No window is opened for the new page; a test does that itself
// through the frame.
flow::Page* AddPage(flow::Program* program, const char* name, int kind) {
  auto* page = new flow::Page(program, name, kind, false);
  program->AddPage(page);
  return page;
}
flow::Page* MainPage(const flow::Program* program) { return program ? program->GetMainPage() : nullptr; }
flow::Program* MakeProgram(const char* file) {
  auto* program = new flow::Program(file, false);
  program->Activate();
  program->AddPage(new flow::Page(program, "Main", flow::Page::kMain, false));
  return program;
}
void DeleteProgram(flow::Program* program) { delete program; }
void Notify(flow::Page* page, int action) { kxview::NotifyAllWindows(page, action, 0); }
flow::Icons* ObsoleteIcons() { return flow::Host().ObsoleteIcons(); }
std::vector<flow::GroupIcon*> GroupsOf(const flow::Icons* icons) {
  return icons ? icons->Groups() : std::vector<flow::GroupIcon*>{};
}
bool IsShown(const flow::GroupIcon* group) { return group && group->IsShown(); }
// The name is checked as well as the group, because a std::string cannot be built from a null
// pointer.
std::string GroupName(const flow::GroupIcon* group) { return group && group->GetName() ? group->GetName() : ""; }
std::vector<flow::DazozEroruIcon*> IconsOf(const flow::GroupIcon* group) {
  return group ? group->IconsInGroup() : std::vector<flow::DazozEroruIcon*>{};
}
int TypeOf(const flow::DazozEroruIcon* icon) { return icon ? icon->GetType() : -1; }
flow::GroupIcon* MakeGroup(const char* name) { return new flow::GroupIcon(name, name, "QEMBA_BLOCKFOLDER", false); }
void DeleteGroup(flow::GroupIcon* group) { delete group; }
void* ModelHandle(const flow::Program* program) { return program ? program->GetModelHandle() : nullptr; }
flow::UIObject* FindBlock(const flow::Page* page, const char* name) { return page ? page->FindDazozEroru(name) : nullptr; }
// -1 keeps a missing program apart from one with no open windows, which gives 0.
int OpenWindows(const flow::Program* program) { return program ? program->open_windows : -1; }
int StoredZoom(const flow::Program* program) { return program ? program->zoom : -1; }
void* BlockHandle(const flow::UIObject* block) {
  auto* b = dynamic_cast<const flow::DazozEroru*>(block);
  return b ? b->GetModelHandle() : nullptr;
}
int ViewCount(const flow::UIObject* object) { return object ? int(object->DisplayObjects().size()) : 0; }
// Only the model learns of the connection; the designer's goto appears once a notice reaches the
// frame. The window tests connect output 2 and then find that goto under label "3".
int ConnectInModel(flow::UIObject* from, flow::UIObject* to, int output) {
  return qrbCreateGoto(BlockHandle(from), BlockHandle(to), output);
}
flow::UIObject* GotoTarget(const flow::UIObject* from, const char* label) {
  auto* b = dynamic_cast<const flow::DazozEroru*>(from);
  flow::Goto* g = b ? b->FindGoto(label) : nullptr;
  return g ? g->GetTarget() : nullptr;
}
flow::GroupIcon* LoadVerificationGroup(flow::Program* program) {
  if (!program) return nullptr;
  // Loaded first so that the group returned reflects the model's present pages.
  program->LoadPageGroups();
  return program->VerificationGroup();
}
}  // namespace windowprobe
