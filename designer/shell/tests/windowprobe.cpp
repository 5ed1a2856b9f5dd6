#include "windowprobe.h"

#include <flow/program.h>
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
}  // namespace windowprobe
