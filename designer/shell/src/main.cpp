// kxdesk: the designer program.
#include <shell/desktop.h>

int main(int argc, char** argv) { return kxshell::DesignerMain(argc, argv); }
