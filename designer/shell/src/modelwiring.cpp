// The shell's calls of the model library and the services the model leaves
// to the designer: its editor windows over the editor library, the closing
// of a program's editors, and the password encoder of the client library.
#include <kxclient/kxclient.h>
#include <kxedit/editwin.h>
#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/hooks.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/types.h>
#include <owl/window.h>

#include <cstring>

#include "modelcalls.h"
#include "qrb_custom.h"

namespace kxshell::model {

const char* ProductName() { return qrbGetProductName(); }
void UpdateDefinitions(const char* serverVersion) { qrbUpdateDazozeroruDefinitions(serverVersion); }
void ToggleBackTypes() { qrbToggleBackTypes(); }
void LoadUserDefined() { qrbLoadUserDefINI(); }
void FreeUserDefined() { qrbFreeUserDefINI(); }
void SetNotificationMessage(unsigned message) { qrbSetNotificationMessage(message); }

namespace {

int MakeEditor(HWND parent, const char* caption, char** buffer, std::int32_t* openFlag, void** window, int line) {
  TWindow* made = nullptr;
  int rc = MakeFileWindow(parent, caption, buffer, reinterpret_cast<int*>(openFlag), &made, line);
  *window = made;
  return rc == 0 && made ? 1 : 0;
}

void ShowEditor(void* window) {
  auto* w = static_cast<TWindow*>(window);
  if (w->IsWindow()) {
    ::ShowWindow(w->HWindow, SW_SHOWNORMAL);
    ::SetFocus(w->HWindow);
  }
}

void UpdateEditor(void* window) { CUpdateBuffer(static_cast<TWindow*>(window)); }
void MoveEditor(void* window, int line) { CGotoLine(static_cast<TWindow*>(window), line); }

// An open editor copies its text back and closes (its window clears the
// open flag and deletes itself); a closed one is already gone.
void CloseEditor(void* window, std::int32_t& open) {
  if (window && open) static_cast<TWindow*>(window)->CloseWindow(IDOK);
}

void CloseProgramEditors(TProgram* p) {
  if (!p) return;
  CloseEditor(p->DllEditor, p->DllEditorOpen);
  if (!p->DllEditorOpen) p->DllEditor = nullptr;
  CloseEditor(CustomEditorWindow(), p->CustomEditorOpen);
}

bool EncryptString(const char* clear, unsigned char out[8]) { return KXEncryptString(clear, out) == 0; }

}  // namespace

void InstallEditorsAndEncoder() {
  SetEditorWindowMaker(MakeEditor);
  SetEditorWindowShower(ShowEditor);
  SetEditorBufferUpdater(UpdateEditor);
  SetEditorLineMover(MoveEditor);
  Hooks().CloseEditors = CloseProgramEditors;
  codegen::SetEncryptStringHook(EncryptString);
}

void RemoveEditorsAndEncoder() {
  SetEditorWindowMaker(nullptr);
  SetEditorWindowShower(nullptr);
  SetEditorBufferUpdater(nullptr);
  SetEditorLineMover(nullptr);
  Hooks().CloseEditors = nullptr;
  codegen::SetEncryptStringHook(nullptr);
}

int SdoSymbolOffset(int type, const char* name) { return qrbSDOGetSymbolOffset(type, name); }
char SdoSymbolType(int type, const char* name) { return char(qrbSDOGetSymbolType(type, name)); }
void* SdoSymbolPtr(int type, const char* name, void* block, int offset) {
  return qrbSDOGetSymbolPtr(type, name, block, offset);
}
void* SdoAllocateMem(int type, const char* name, void* block, int offset) {
  return qrbSDOAllocateMem(type, name, block, offset);
}

std::size_t SdoValueSize(int type, const char* name) {
  const PBType* t = DazozEroruType(type);
  for (const PBV* r = t ? t->VerifyTable : nullptr; name && r && r->Name[0]; ++r) {
    if (std::strcmp(r->Name, name) != 0) continue;
    if (r->UIElement == PBV_CHECKBOX || r->UIElement == PBV_RADIO) return sizeof(std::int16_t);
    const int size = r->ScalarType == TYPE_STRING ? r->StrSize : ValueSize(r->ScalarType);
    return size > 0 ? std::size_t(size) : 0;
  }
  return 0;
}

const char* SdoOutputName(int type, int n, void* block) { return qrbSDOGetOutputDataName(type, n, block); }
const char* SdoOutputConnection(int type, int n, void* block) {
  return qrbSDOGetOutputDataConnection(type, n, block);
}
unsigned short SdoOutputApplicable(int type, void* block, const char* label) {
  return qrbSDOIsOutputOptionalApplicable(type, block, label);
}
void SdoSetIconFinished(void* block, int finished) { qrbSDOSetIconFinished(block, finished); }

}  // namespace kxshell::model
