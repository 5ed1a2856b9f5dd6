// Plugs the variable commands into the variable picker; called by the
// library's start.
#include <modeldlg/vardlg.h>
#include <modeldlg/varpick.h>

void InstallVariableCommands() { TVarPick::SetCommandHandler(RunVariableCommand); }
