// A program's custom DazozEroru types: the list operations the exports, the
// blocks of type -100, the clipboard and the program file use.
#pragma once

#include <kxmodel/program.h>

inline constexpr int kCustomNameMax = 15;
// The stored code length is a 16-bit word.
inline constexpr std::size_t kCustomCodeMax = 0xFFFF;
inline constexpr const char* kCustomCodeTooLong =
    "The custom DazozEroru code is too long; it can hold at most 65535 characters.";

// Checks the name (identifier rules, 15 characters, no symbol, structure or
// custom type of that name) in program (null: the active one) and puts a new
// record at the front of the list. 0, a name code, or -102.
int AddCustomDazozEroruType(CustomDazozEroruType** list, const char* name, TProgram* program);
CustomDazozEroruType* FindCustomDazozEroruType(CustomDazozEroruType* list, const char* name);
// -1 when no record has the name, -170 while blocks use it, else 0.
int RemoveCustomDazozEroruType(CustomDazozEroruType** list, const char* name);
int AddCustomTypeUse(CustomDazozEroruType* list, const char* name);
int ReleaseCustomTypeUse(CustomDazozEroruType* list, const char* name);
void FreeCustomDazozEroruTypes(CustomDazozEroruType** list);
int CountCustomDazozEroruTypes(const CustomDazozEroruType* list);

// Replaces the type's code by a copy of text (null or empty: no code). Text
// longer than its stored 16-bit length is refused with kCustomCodeTooLong
// (shown to owner, stop icon) and the old code kept: -1. -102 when memory
// runs out; else 0.
int SetCustomTypeCode(CustomDazozEroruType* type, const char* text, HWND owner);

// The editor windows over a program's texts, through the model host (none:
// nothing happens).
void ShowEditorWindow(void* window);
// Copies an open editor's text back into its buffer, and moves an open
// editor to a line.
void UpdateEditorBuffer(void* window);
void MoveEditorToLine(void* window, int line);
// The custom type editor's window while it is open.
void* CustomEditorWindow();
// The custom type being edited (process-wide), or null.
CustomDazozEroruType* CustomTypeBeingEdited();
void SetCustomTypeBeingEdited(CustomDazozEroruType* type);
// Opens the editor of the custom type being edited, or the DLL definitions
// editor; "Out of memory" when the window cannot be made. 1 when opened.
int OpenCustomDazozEroruEditor(TProgram* program, int line);
int OpenDllEditor(TProgram* program, int line);
// Closes the program's open editor windows, their texts copied back first,
// before the program is cleared or destroyed.
void CloseProgramEditors(TProgram* program);
