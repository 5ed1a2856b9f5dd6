// kxdesk: the designer program, its session manager on the server.
#include <shell/appsession.h>
#include <shell/desktop.h>

int main(int argc, char** argv) { return kxshell::DesignerMain(argc, argv, kxshell::MakeSessionManager); }
