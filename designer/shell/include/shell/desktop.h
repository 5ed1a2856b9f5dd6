// The designer program's entry: the one running copy, the command line and
// its launch channel, the splash, then the application object's run.
#pragma once
#include <memory>

class KXSession;
class UIApp;

namespace kxshell {
// Makes the program's session manager once the application object exists.
using SessionMaker = std::unique_ptr<KXSession> (*)(UIApp&);
// The process's exit status.
int DesignerMain(int argc, char** argv, SessionMaker makeSession);
}  // namespace kxshell
