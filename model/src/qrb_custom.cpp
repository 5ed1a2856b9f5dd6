/*
 * Keeps linked lists of named custom types, each with a use count and a code text, and opens host
 * editor windows on that text or on a program's DLL text. Callers own the list heads and pass them
 * in. Two file-level pointers, shared across programs, hold the type being edited and its editor
 * window. SetCustomTypeBeingEdited must therefore run before OpenCustomDazozEroruEditor, which
 * otherwise returns 0.
 */
#include "qrb_custom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <win/msgbox.h>

#include <kxmodel/codes.h>
#include <kxmodel/host.h>
#include <kxmodel/messages.h>

namespace {
// Borrowed from a list, not owned. Removing or freeing the type clears it, so it does not dangle.
CustomDazozEroruType* g_editing = nullptr;
void* g_custom_editor = nullptr;

// Returns 1 on success and 0 after showing a message. The open flag is set here only once the host
// has made the window.
int OpenEditor(TProgram* p, const char* caption, char** buffer, std::int32_t* open_flag, void** window,
               int line) {
  KXModelHost* host = qrbModelHost();
  if (!host) {
    ModelMessageBox(p->Window, qrbMissingModelSeams(), "Corvala", MB_ICONSTOP);
    return 0;
  }
  if (!host->MakeEditorWindow(p->Window, caption, buffer, open_flag, window, line)) {
    ModelMessageBox(p->Window, ModelErrorText(kErrOutOfMemory), "Corvala", MB_ICONEXCLAMATION);
    return 0;
  }
  *open_flag = 1;
  return 1;
}
}  // namespace

int AddCustomDazozEroruType(CustomDazozEroruType** list, const char* name, TProgram* program) {
  TProgram* p = program ? program : ActiveProgram();
  if (!list || !p) return kErrInternal1;
  // A non-zero code from the name check goes straight back to the caller, before anything is
  // allocated.
  if (int rc = p->CheckNewName(name, kCustomNameMax, '_')) return rc;
  auto* t = new (std::nothrow) CustomDazozEroruType{};
  if (!t) return kErrOutOfMemory;
  // The struct is zeroed and the copy stops one byte short, so Name always ends in a zero byte.
  std::strncpy(t->Name, name, sizeof t->Name - 1);
  t->Next = *list;
  *list = t;
  return 0;
}

CustomDazozEroruType* FindCustomDazozEroruType(CustomDazozEroruType* list, const char* name) {
  if (!name) return nullptr;
  for (CustomDazozEroruType* t = list; t; t = t->Next)
    if (std::strcmp(t->Name, name) == 0) return t;
  return nullptr;
}

int RemoveCustomDazozEroruType(CustomDazozEroruType** list, const char* name) {
  if (!list || !name) return -1;
  // link is the address of the pointer that leads to the node, so the head and later nodes are
  // unlinked the same way.
  for (CustomDazozEroruType** link = list; *link; link = &(*link)->Next) {
    CustomDazozEroruType* t = *link;
    if (std::strcmp(t->Name, name) != 0) continue;
    // A type still in use stays in the list, and -170 sets this case apart from -1 for not found.
    if (t->UseCount != 0) return -170;
    if (g_editing == t) g_editing = nullptr;
    *link = t->Next;
    std::free(t->Code);
    delete t;
    return 0;
  }
  return -1;
}

int AddCustomTypeUse(CustomDazozEroruType* list, const char* name) {
  CustomDazozEroruType* t = FindCustomDazozEroruType(list, name);
  if (!t) return -1;
  ++t->UseCount;
  return 0;
}

int ReleaseCustomTypeUse(CustomDazozEroruType* list, const char* name) {
  CustomDazozEroruType* t = FindCustomDazozEroruType(list, name);
  if (!t) return -1;
  // The count stops at 0, so an extra release still returns 0 and changes nothing.
  if (t->UseCount > 0) --t->UseCount;
  return 0;
}

// Frees every node whatever its UseCount, unlike RemoveCustomDazozEroruType, and leaves the
// caller's head null.
void FreeCustomDazozEroruTypes(CustomDazozEroruType** list) {
  while (list && *list) {
    CustomDazozEroruType* t = *list;
    *list = t->Next;
    if (g_editing == t) g_editing = nullptr;
    std::free(t->Code);
    delete t;
  }
}

int CountCustomDazozEroruTypes(const CustomDazozEroruType* list) {
  int n = 0;
  for (; list; list = list->Next) ++n;
  return n;
}

int SetCustomTypeCode(CustomDazozEroruType* type, const char* text, HWND owner) {
  if (!type) return -1;
  // Null and empty text both end up as a null Code.
  const std::size_t n = text ? std::strlen(text) : 0;
  if (n > kCustomCodeMax) {
    ModelMessageBox(owner, kCustomCodeTooLong, "Corvala", MB_ICONSTOP);
    return -1;
  }
  char* copy = nullptr;
  if (n) {
    copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return kErrOutOfMemory;
    std::memcpy(copy, text, n + 1);
  }
  // The old text goes only after the new copy exists, so a failed allocation keeps it, and text
  // may even point at the current Code.
  std::free(type->Code);
  type->Code = copy;
  return 0;
}

void ShowEditorWindow(void* window) {
  if (KXModelHost* host = qrbModelHost(); host && window) host->ShowEditorWindow(window);
}
void UpdateEditorBuffer(void* window) {
  if (KXModelHost* host = qrbModelHost(); host && window) host->UpdateEditorBuffer(window);
}
void MoveEditorToLine(void* window, int line) {
  if (KXModelHost* host = qrbModelHost(); host && window) host->MoveEditorToLine(window, line);
}

// Without a host nothing is closed and the flags stay as they are. The shared custom editor
// pointer is touched only if this program has its custom editor flagged open.
void CloseProgramEditors(TProgram* program) {
  KXModelHost* host = qrbModelHost();
  if (!program || !host) return;
  if (program->DllEditorOpen && program->DllEditor) host->CloseEditorWindow(program->DllEditor);
  if (program->CustomEditorOpen && g_custom_editor) host->CloseEditorWindow(g_custom_editor);
  program->DllEditorOpen = 0;
  program->DllEditor = nullptr;
  if (program->CustomEditorOpen) g_custom_editor = nullptr;
  program->CustomEditorOpen = 0;
}
void* CustomEditorWindow() { return g_custom_editor; }
CustomDazozEroruType* CustomTypeBeingEdited() { return g_editing; }
void SetCustomTypeBeingEdited(CustomDazozEroruType* type) { g_editing = type; }

int OpenCustomDazozEroruEditor(TProgram* program, int line) {
  if (!program || !g_editing) return 0;
  char caption[64];
  // The caption is cut at 63 characters if the name is long.
  std::snprintf(caption, sizeof caption, "Custom DazozEroru / %s", g_editing->Name);
  return OpenEditor(program, caption, &g_editing->Code, &program->CustomEditorOpen, &g_custom_editor, line);
}

int OpenDllEditor(TProgram* program, int line) {
  if (!program) return 0;
  return OpenEditor(program, "DLL Function Definitions", &program->DllText, &program->DllEditorOpen,
                    &program->DllEditor, line);
}
