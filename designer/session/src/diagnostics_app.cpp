// The diagnostics of an open application at the designer's level. Apart
// from the graph's file: the shell's headers bring the soft objects' types,
// which clash with the flow document's.
#include <session/diagnostics.h>

#include <session/userapp.h>
#include <shell/settings.h>
#include <shell/uiapp.h>

namespace kxsession {

void RunDiagnostics(const KXUserApp& app) {
  const flow::Program* program = app.GetProgram();
  if (!program) return;
  // Without the designer's windows there is no level: nothing is shown, as
  // for the build's incomplete notice.
  const UIApp* ui = UIApp::Current();
  if (!ui) return;
  const DWORD all = kxshell::kDiagNone | kxshell::kDiagLow | kxshell::kDiagMedium | kxshell::kDiagHigh;
  RunDiagnostics(*program, ui->TestDiagLevel(all));
}

}  // namespace kxsession
