// The designer program's entry: the one running copy, the command line and
// its launch channel, the splash, then the application object's run.
#pragma once

#include <shell/uiapp.h>

namespace kxshell {
// The process's exit status.
int DesignerMain(int argc, char** argv);
// What the program gives its application object: the local session and the
// page views' status line.
UIApp::Parts DesignerParts();
}  // namespace kxshell
