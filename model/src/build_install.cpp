// The build plugged into the model library's exports.
#include <kxmodel/build.h>
#include <kxmodel/hooks.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/report.h>

namespace codegen {
namespace {

int BuildHook(TProgram* p, const char* path, int customer_id, int application_id, int library, int type,
              std::ofstream* log, int trace, int option, int stub) {
  return Build(p, path, customer_id, application_id, library, type, log, trace, option, stub);
}

void SetErrorFlags() {
  qrbAppErrorExists = 1;
  qrbClbFailure = 1;
}

// The hook's signature carries no program, so the one active at the moment of printing is used.
int PrintAppBlockHook(const char* name, HDC dc, kxbuf::PrintState* state, int* y, int* page) {
  return report::PrintAppBlock(ActiveProgram(), name, dc, state, y, page);
}

}  // namespace

void InstallBuild() {
  Hooks().Build = BuildHook;
  Editors().SetErrorFlags = SetErrorFlags;
  // The three window entries are taken over one by one, which leaves the SetErrorFlags entry set
  // just above in place.
  const EditorHooks editors = EditorWindowHooks();
  Editors().CopyBackEditors = editors.CopyBackEditors;
  Editors().ShowDllEditor = editors.ShowDllEditor;
  Editors().ShowCustomEditor = editors.ShowCustomEditor;
  Hooks().PrintAppBlock = PrintAppBlockHook;
  Hooks().PrintBlockReport = report::PrintBlockInfoReport;
  Hooks().SetupComboStrings = report::SetupComboTables;
}

}  // namespace codegen

namespace {
// The build is part of the library from its load on.
struct InstallAtLoad {
  // Runs during static initialisation, whose order relative to globals in other source files is
  // not fixed, so nothing InstallBuild reaches may count on such globals being constructed
  // already.
  InstallAtLoad() { codegen::InstallBuild(); }
} g_install_build;
}  // namespace
