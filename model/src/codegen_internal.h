// Shared pieces of the generator's source files.
#pragma once

#include <string>

#include <kxmodel/build.h>

class TProgram;
struct StructDef;

namespace codegen {

int WritePageFunction(TProgram* p, Symbol* page, std::string& out);
std::string InitialValueText(TProgram* p, const StructDef* def, int type, const void* value,
                             std::size_t size, bool braces);
int StructTotalSize(TProgram* p, const StructDef* def);
// Tests: a fixed date text for the header and 0 as the segment seconds.
std::string& FixedTimeForTests();
// The block whose password could not be encoded in the last generation.
std::string& EncodeFailedBlock();
inline constexpr int kGenEncodeFailed = -1315;

}  // namespace codegen

#include <map>
namespace codegen {
const char* DoneNameForIncludes(int code);
// Every routine generated code calls, with the number of arguments it passes.
std::map<std::string, int> GeneratedRoutines();
// The texts of the include file and the functions file of a build kind.
std::string SystemIncludeText(int library);
std::string SystemFunctionsText(int library);
}  // namespace codegen
