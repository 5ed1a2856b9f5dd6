// The program file's write alone, apart from the session manager's headers.
#include <flow/progfile.h>
#include <flow/program.h>

int WriteProgramCopy(flow::Program* program, const char* path) { return flow::WriteProgramFile(path, program); }
