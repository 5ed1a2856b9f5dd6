// Plugs the program file's reader and writer into the library at load.
#include <kxmodel/hooks.h>
#include <kxmodel/progfile.h>

void InstallProgramFileHooks() {
  Hooks().ReadProgramContents = ProgramFileReadHook;
  Hooks().WriteProgramContents = ProgramFileWriteHook;
}

namespace {
struct InstallProgramFile {
  InstallProgramFile() { InstallProgramFileHooks(); }
} g_install;
}  // namespace
