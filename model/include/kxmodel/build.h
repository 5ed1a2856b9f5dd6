// Code generation and the build: the block-script source writer, the code of
// pages and blocks, the event template and the build through the compiler.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <kxedit/pbv.h>
#include <kxmodel/records.h>

class TProgram;

namespace codegen {

// Process-wide generator state.
struct GeneratorState {
  std::uint32_t Options = 4;   // 1 trace, 2 the build's option flag, 4 always
  int Stub = 0;
  float TargetVersion = 0;     // 0 until definitions are chosen for a release
  int MailCount = 0, MBMinCount = 0, MBMaxCount = 0;
  std::string SegmentBase;
  long SegmentBytes = 0;
  int SegmentSuffix = 0;
  std::string SourceNoExt;     // source path up to its last '.'
};
GeneratorState& Generator();

// Result codes of generation.
inline constexpr int kGenWriteFailed = -156;
inline constexpr int kGenTemplateFailed = -157;
inline constexpr int kGenNoExit = -180;

// Writes the whole block-script source of the program at path (Windows form).
// 0, -156, -157, -180, or 1 for an empty path or one without '.'.
int WriteBlockScriptSource(TProgram* program, const char* path, int customer_id, int application_id,
                           int library, std::ostream* log);

// The code of one block of a page, appended to out. 0 or -180.
int WriteBlockCode(TProgram* program, PBInstance* block, Symbol* page, std::string& out);
// The value text of a row (quote_numbers puts an apostrophe before numbers).
std::string RowValueText(TProgram* program, const PBInstance* block, const PBV* table, int row,
                         int quote_numbers);
int RowValueType(TProgram* program, const PBInstance* block, const PBV* table, int row);

// The event template expanded for a page into out: 0, or -157.
int InstantiateEventTemplate(std::string& out, const Symbol* page);

// Type declaration and initial value texts.
std::string TypeDeclText(TProgram* program, int type, int size, bool member);
const char* CompactLayoutOfType(int type);

// A text as a block-script string constant, quotes included: '"' and '~'
// are escaped, control characters are written by their number.
std::string QuoteString(const char* text);

// The build. library: 1 a library build. Returns 0 or 1.
int Build(TProgram* program, const char* path, int customer_id, int application_id, int library,
          int type, std::ofstream* log, int trace, int option, int stub);

// The source list of a build (entries 1 to 3) and the output path; false
// when the path has no extension.
struct BuildPaths {
  std::string Include, Source, Functions, Output;
};
bool MakeBuildPaths(const char* path, int library, int stub, BuildPaths& out);

// What the error mapping decided after a failed compile.
struct ErrorMapping {
  enum Where { kDllPrototypes, kCustomCode, kGenerated } Place = kGenerated;
  int Line = 0;
  std::string Message;
  std::string CustomType;  // kCustomCode: the custom type's name
};
ErrorMapping MapCompileError(TProgram* program, const char* label, int line, int label_line,
                             const char* text, int trace);

}  // namespace codegen
