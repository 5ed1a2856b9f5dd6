// The designer program's entry: the one running copy, the command line and
// its launch channel, the splash, then the application object's run.
#pragma once

namespace kxshell {
// The process's exit status.
int DesignerMain(int argc, char** argv);
}  // namespace kxshell
