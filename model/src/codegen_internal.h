// Shared pieces of the generator's source files.
#pragma once

#include <cstdint>
#include <string>

#include <kxmodel/build.h>

class TProgram;
struct StructDef;
struct PBV;
struct PBInstance;
struct Symbol;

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
// A page call whose page the program does not have; the block's name is in
// EncodeFailedBlock() and the page's name in MissingCalledPage().
inline constexpr int kGenNoCalledPage = -1316;
std::string& MissingCalledPage();
// Forgets what the last generation reported (a structure member that is no
// longer there is reported once for each block).
void StartGenerationReports();

// Called pages. A page is one of the program's DirezEdevo or Verification
// Block pages (looked up by exact name); its interface is the table its
// value holds.
Symbol* FindPage(TProgram* p, const char* name);
const PBV* PageInterfaceOf(const Symbol* page);
// A page call's rows and exit map: the installed hooks' answer, else built
// from the called page's own interface table.
const PBV* PageCallTable(TProgram* p, const PBInstance* call);
const std::int16_t* PageCallExitMap(TProgram* p, const PBInstance* call);
// Whether a page is written as a function of its own (not "Main", not
// hidden).
bool IsFunctionPage(const Symbol* page);
// A page of an imported library ("NAME.ID.PAGE"): the function the library
// file exports for it ("PAGE"), the parameters of its import, and the callee
// of a call ("$$_ID.PAGE"; any other page is called by its name).
std::string LibraryPageFunction(TProgram* p, const Symbol* page);
std::string ImportParameterList(TProgram* p, const Symbol* page);
std::string PageCallTarget(TProgram* p, const char* called);
// The exits of a page that a library exports, as named Done codes
// (" : Name := 100, ..."), empty when it has none.
std::string PageExitValues(const Symbol* page);
// ", <type> <page>$<name>" for each parameter row of a page's interface;
// a voice sentence also passes its template structure.
std::string PageParameterList(TProgram* p, const Symbol* page);
// Whether a symbol is a parameter of a page that is written as a function.
bool IsPageParameter(TProgram* p, const Symbol* s);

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
