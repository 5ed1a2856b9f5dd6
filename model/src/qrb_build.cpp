// Build exports: the generator and the compiler run through the installed
// build.
#include <kxmodel/hooks.h>

#include "qrb_library.h"

extern "C" {

int qrbBuildProgram(const char* path, int customer_id, int application_id, int type, std::ofstream* log,
                    int trace, int option, int stub) {
  TProgram* p = ActiveProgram();
  auto build = Hooks().Build;
  if (!p || !build || !path) return 1;
  return build(p, path, customer_id, application_id, 0, type, log, trace, option, stub);
}

int qrbBuildLibrary(const char* path, int type, std::ofstream* log, int trace, int option, int stub) {
  TProgram* p = ActiveProgram();
  auto build = Hooks().Build;
  if (!p || !build || !path) return 1;
  return build(p, path, 0, 0, 1, type, log, trace, option, stub);
}

}  // extern "C"
