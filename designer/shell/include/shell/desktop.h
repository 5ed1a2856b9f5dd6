// The designer program's entry: the one running copy, the command line and
// its launch channel, the splash, then the application object's run.
#pragma once
#include <memory>
#include <string>

class KXSession;
class UIApp;

#include <shell/uiapp.h>

namespace kxshell {
// Makes the program's session manager once the application object exists.
using SessionMaker = std::unique_ptr<KXSession> (*)(UIApp&);
// The process's exit status.
int DesignerMain(int argc, char** argv, SessionMaker makeSession);
// What the program gives its application object: the local session and the
// page views' status line (DesignerMain puts its session manager in place of
// the local session).
UIApp::Parts DesignerParts();
// The refusal when the session cannot start: string 8115 of the program
// (empty when the program holds none).
std::string SessionRefusalText();
}  // namespace kxshell
