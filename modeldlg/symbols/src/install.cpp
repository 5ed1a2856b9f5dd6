// Plugs the voice-sentence code into the model library's hooks at load.
#include <kxmodel/hooks.h>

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
  }
} g_install;

}  // namespace
