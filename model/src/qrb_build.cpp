// Build exports: the generator and the compiler.
#include <kxmodel/build.h>

#include <kxmodel/library.h>

extern "C" {

int qrbBuildProgram(const char* path, int customer_id, int application_id, int type, std::ofstream* log,
                    int trace, int option, int stub) {
  TProgram* p = ActiveProgram();
  if (!p || !path) return 1;
  // The fifth argument tells the two exports apart: 0 here for a program, 1 in qrbBuildLibrary. A
  // missing program or path returns 1 before codegen starts.
  return codegen::Build(p, path, customer_id, application_id, 0, type, log, trace, option, stub);
}

int qrbBuildLibrary(const char* path, int type, std::ofstream* log, int trace, int option, int stub) {
  TProgram* p = ActiveProgram();
  if (!p || !path) return 1;
  // Both ids go in as 0, since this export takes none.
  return codegen::Build(p, path, 0, 0, 1, type, log, trace, option, stub);
}

}  // extern "C"
