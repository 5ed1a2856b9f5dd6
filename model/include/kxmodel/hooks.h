// Entry points that later parts of the model plug into the library: the
// program file reader and writer, the build, the page interface rows, the
// editor windows and the model dialogs and forms. Until one is installed the
// export that needs it returns its documented failure.
#pragma once

#include <cstdio>
#include <iosfwd>

#include <win/types.h>

class KXRecordStream;
class TProgram;
struct PBInstance;
struct PBType;
struct Symbol;
struct SymbolRef;
struct SymbolKindMask;
class TWindow;
namespace kxbuf {
class PrintState;
}

struct ModelHooks {
  // Program file: 0, 9754 when the user stopped, or a library code.
  int (*ReadProgramContents)(TProgram*, FILE*, KXRecordStream*, short mode) = nullptr;
  int (*WriteProgramContents)(TProgram*, FILE*, KXRecordStream*, short mode) = nullptr;
  // Voice sentence conversion of files older than 2.0: 0 or a library code.
  int (*ConvertVoiceSentences)(TProgram*) = nullptr;
  void (*ScanPromptNumbers)(TProgram*) = nullptr;
  void (*ResetPromptNumbers)() = nullptr;
  // User-defined sentence types of the INI file.
  int (*LoadUserDefinedSentenceTypes)() = nullptr;
  int (*FreeUserDefinedSentenceTypes)() = nullptr;

  // Build: 0 success, 1 failure.
  int (*Build)(TProgram*, const char* path, int customer_id, int application_id, int library,
               int type, std::ofstream* log, int trace, int option, int stub) = nullptr;

  // Editor windows of a program: closed (their text copied back first)
  // before the program is cleared or destroyed.
  void (*CloseEditors)(TProgram*) = nullptr;

  // Page interface rows of End Blocks: 0 or a library code.
  int (*AddPageInterfaceRow)(TProgram*, Symbol* page, const char* exit_name) = nullptr;
  int (*DeletePageInterfaceRow)(TProgram*, Symbol* page, const char* exit_name) = nullptr;
  int (*RenamePageInterfaceRow)(TProgram*, Symbol* page, const char* old_name, const char* new_name) = nullptr;
  // Number of exit rows of a page's interface.
  int (*CountPageExits)(TProgram*, Symbol* page) = nullptr;
  // Connects every block whose output names the new block as text (the
  // library's own relinking when none is installed).
  void (*RelinkGotoOutputs)(TProgram*, PBInstance*) = nullptr;

  // Voice sentence components: whether one refers to a symbol of that exact
  // name, and whether one's comment contains the text (without regard to case).
  int (*SentenceUsesSymbol)(TProgram*, Symbol* sentence, const char* name) = nullptr;
  int (*SentenceCommentContains)(Symbol* sentence, const char* text) = nullptr;

  // Property forms: 1 when the form ended with OK.
  int (*RunBlockForm)(TProgram*, PBInstance*, const PBType*, HWND owner) = nullptr;
  // Variable picker: 1 when it ended with OK; the choice is stored in ref.
  int (*RunVariablePicker)(TProgram*, HWND window, const SymbolKindMask&, SymbolRef* ref) = nullptr;
  void (*RunFaxDocumentList)(TProgram*) = nullptr;
  void (*RunStructureEditor)(TProgram*) = nullptr;
  void (*RunVoiceFileList)(TProgram*) = nullptr;
  Symbol* (*RunVoiceSentenceDialog)(TProgram*, TWindow* parent, const char* name) = nullptr;
  void (*PrintVoiceSentences)(TProgram*) = nullptr;
  void (*PrintBlockReport)(TProgram*) = nullptr;
  int (*PrintAppBlock)(const char* block_name, HDC, kxbuf::PrintState* state, int* y, int* page) = nullptr;
  int (*SetupComboStrings)(int mode, void* const combos[5]) = nullptr;
};

// The installed hooks (all null at load).
ModelHooks& Hooks();
