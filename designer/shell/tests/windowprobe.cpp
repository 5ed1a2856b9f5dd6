#include "windowprobe.h"

#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>

#include <cstring>
#include <view/viewhost.h>

namespace windowprobe {
std::string PageName(const flow::Page* page) { return page ? page->GetName() : "<none>"; }
flow::Page* AddPage(flow::Program* program, const char* name) {
  auto* page = new flow::Page(program, name, flow::Page::kDirezEdevo, false);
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
bool IsShown(const flow::GroupIcon* group) { return group && group->IsShown(); }
std::string GroupName(const flow::GroupIcon* group) { return group && group->GetName() ? group->GetName() : ""; }
std::vector<flow::DazozEroruIcon*> IconsOf(const flow::GroupIcon* group) {
  return group ? group->IconsInGroup() : std::vector<flow::DazozEroruIcon*>{};
}
int TypeOf(const flow::DazozEroruIcon* icon) { return icon ? icon->GetType() : -1; }
flow::GroupIcon* MakeGroup(const char* name) { return new flow::GroupIcon(name, name, "QEMBA_BLOCKFOLDER", false); }
void DeleteGroup(flow::GroupIcon* group) { delete group; }
void* ModelHandle(const flow::Program* program) { return program ? program->GetModelHandle() : nullptr; }
flow::UIObject* FindBlock(const flow::Page* page, const char* name) { return page ? page->FindDazozEroru(name) : nullptr; }
int OpenWindows(const flow::Program* program) { return program ? program->open_windows : -1; }
}  // namespace windowprobe
