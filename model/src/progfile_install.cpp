// Plugs the program file's reader and writer into the library at load.
#include <kxmodel/convert.h>
#include <kxmodel/hooks.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>

void InstallProgramFileHooks() {
  Hooks().ReadProgramContents = ProgramFileReadHook;
  Hooks().WriteProgramContents = ProgramFileWriteHook;
  RegisterConversionTables();
  SetOlderDefinitionHook(ApplyOlderDefinition);
}

namespace {
struct InstallProgramFile {
  InstallProgramFile() { InstallProgramFileHooks(); }
} g_install;
}  // namespace
