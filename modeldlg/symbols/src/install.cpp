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
