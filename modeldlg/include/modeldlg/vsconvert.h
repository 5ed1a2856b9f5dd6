// The conversion of the voice sentences of programs older than 2.0: every
// prompt directory becomes one of the eleven prompt database variables,
// every component carries one prompt, obsolete kinds are replaced. What was
// changed goes to a text log that the user may open in a text editor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <modeldlg/sentence.h>

struct PromptDatabaseSlot {
  const char* VariableName;    // the database variable's name
  char RememberedName[140];    // a variable that took this slot
  char* Directory;             // the variable's value; null for a slot given to a variable
  Symbol* Variable;
};

struct VSConversion {
  PromptDatabaseSlot Slots[kPromptDatabaseCount];
  std::int32_t Total;
  std::int32_t InUse;
  FILE* Log;
  char LogName[64];
  // Where the log is made: the current folder unless set (a local path).
  std::string LogDirectory;
  TProgram* Program;
};

// The obsolete kinds 1 and 17..31: their names in the log, and the kind
// that replaces them (-1 for any other kind).
const char* ObsoleteKindName(int kind);
int ReplacingKind(int kind);

// Fills the slots from the database variables of p.
void InitVSConversion(VSConversion* context, TProgram* p);
// Converts every voice sentence of the context's program; then the log is
// closed and offered. 0 or -102.
int RunVSConversion(VSConversion* context);
// Both, for the model's read of an older program.
int ConvertVoiceSentences(TProgram* p);

// Starts the user's text editor on a file: $VISUAL, else $EDITOR (each
// split into words without a shell), else the desktop's opener; the file is
// one argument. False when nothing could be started.
bool StartTextEditor(const std::string& path);
