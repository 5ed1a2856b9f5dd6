// Shared between the named-field and the raw readers of the model part.
#pragma once
#include <cstddef>

class TProgram;
struct ConversionRule;
struct PBInstance;

// The value a new program gives the system variable of that name and type
// (the default parameter structures, the prompt paths); null for any other
// symbol or when memory runs out. The caller owns it.
void* SystemVariableValue(TProgram& p, const char* name, int type);

namespace progfile {
// Checks a version tag before anything changes: 0 accepted (the program's
// version and the layouts set, *version_out the number), -169 refused.
int AcceptVersionTag(TProgram* p, const char* tag, double* version_out);
// Takes out block symbols left without an instance.
void DropBlocklessSymbols(TProgram* p);
// The conversion rule of a block type read from a file of that version, or
// null when the block is read as it stands.
const ConversionRule* BlockRule(int type, double file_version);
// Makes the converted block of a working block read by the rule's old
// layout: 0 with *out the new block; -188 with *out the block as converted
// so far; -189 or -102 with *out null.
int ConvertBlock(TProgram* p, const ConversionRule* rule, PBInstance* working, PBInstance** out);
// Of the count references an older file stores by its layout, how many the
// block keeps: a block read as it stands keeps one per parameter row of its
// type (the writer writes no more, so any further ones would be lost at the
// next save); a block converted by a rule, a custom block and a page call
// keep them all.
int HeldReferences(int type, const ConversionRule* rule, int count);
// The rule every reader and the writer of a reference's constant share: a
// constant of that type is carried as text (true) or as a number, and a
// text one holds at most TextConstantLimit characters (a type-0 one lives in
// a 48-byte slot value). A longer text is cut to it (the named-field reader
// and the writer ask first), so a reference line that says a value line
// follows always has one.
bool IsTextConstant(int const_type);
std::size_t TextConstantLimit(int const_type);
}  // namespace progfile
