// Plugs the voice-sentence code into the model library's hooks at load.
#include <kxmodel/hooks.h>

#include <kxmodel/program.h>

#include "clipboard.h"

#include <modeldlg/pageiface.h>
#include <modeldlg/sentdlg.h>
#include <modeldlg/structdlg.h>
#include <modeldlg/vardlg.h>
#include <modeldlg/varpick.h>
#include <modeldlg/sentence.h>
#include <modeldlg/vsconvert.h>
#include <modeldlg/vsprint.h>

namespace {

int CopyValueHook(const void* value, TProgram* from, TProgram* to, void** out) {
  SentenceComponent* made = nullptr;
  const int rc = CopySentenceValue(static_cast<const SentenceComponent*>(value), from, to, &made);
  *out = made;
  return rc;
}

int DifferHook(const void* a, TProgram* pa, const void* b, TProgram* pb) {
  return SentenceValuesDiffer(static_cast<const SentenceComponent*>(a), pa, static_cast<const SentenceComponent*>(b),
                              pb);
}

void FreeValueHook(void* value, TProgram* p) {
  auto* list = static_cast<SentenceComponent*>(value);
  RemoveAllComponents(&list, p);
}

PageInterfaceCursor Cursor(TProgram* p, Symbol* page) {
  PageInterfaceCursor c;
  InitPageInterface(&c, page, p);
  return c;
}

int AddExitHook(TProgram* p, Symbol* page, const char* name) {
  PageInterfaceCursor c = Cursor(p, page);
  return AddPageInterfaceRow(&c, name, -1, 0, 0);
}
int DeleteRowHook(TProgram* p, Symbol* page, const char* name) {
  PageInterfaceCursor c = Cursor(p, page);
  return DeletePageInterfaceRow(&c, name);
}
int RenameRowHook(TProgram* p, Symbol* page, const char* old_name, const char* new_name) {
  PageInterfaceCursor c = Cursor(p, page);
  return RenamePageInterfaceRow(&c, old_name, new_name);
}
int CountExitsHook(TProgram* p, Symbol* page) {
  PageInterfaceCursor c = Cursor(p, page);
  return CountPageExits(&c);
}
int CountParametersOp(Symbol* page) {
  PageInterfaceCursor c = Cursor(nullptr, page);
  return CountPageParameters(&c);
}
int AddRowOp(Symbol* page, const char* name, int type, int size, int mode) {
  PageInterfaceCursor c = Cursor(nullptr, page);
  return AddPageInterfaceRow(&c, name, type, size, mode);
}

struct InstallSentenceHooks {
  InstallSentenceHooks() {
    ModelHooks& h = Hooks();
    h.ConvertVoiceSentences = ConvertVoiceSentences;
    h.ScanPromptNumbers = ScanPromptNumbers;
    h.ResetPromptNumbers = ResetPromptNumbers;
    h.LoadUserDefinedSentenceTypes = LoadUserDefinedSentenceTypes;
    h.FreeUserDefinedSentenceTypes = FreeUserDefinedSentenceTypes;
    h.SentenceUsesSymbol = SentenceUsesSymbol;
    h.SentenceCommentContains = SentenceCommentContains;
    h.CopySentenceValue = CopyValueHook;
    h.SentenceValuesDiffer = DifferHook;
    h.FreeSentenceValue = FreeValueHook;
    h.PrintVoiceSentences = PrintVoiceSentences;
    h.RunVoiceSentenceDialog = PickVoiceSentence;
    h.RunStructureEditor = RunStructureEditor;
    TVarPick::SetCommandHandler(RunVariableCommand);
    // The one page interface: End Blocks, the clipboard and the table look-ups.
    h.AddPageInterfaceRow = AddExitHook;
    h.DeletePageInterfaceRow = DeleteRowHook;
    h.RenamePageInterfaceRow = RenameRowHook;
    h.CountPageExits = CountExitsHook;
    SetPageInterfaceHook(GetPageInterface);
    SetPageExitMapHook(BuildPageExitMap);
    SetPageInterfaceOps(PageInterfaceOps{CountParametersOp, AddRowOp});
  }
} g_install;

}  // namespace
