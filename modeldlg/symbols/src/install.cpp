// Plugs the variable commands into the variable picker at load.
#include <modeldlg/vardlg.h>
#include <modeldlg/varpick.h>

namespace {

struct InstallVariableCommands {
  InstallVariableCommands() { TVarPick::SetCommandHandler(RunVariableCommand); }
} g_install;

}  // namespace
