// The Define Voice Sentence dialog TSent (pick, create, edit, rename,
// delete, copy, paste and search the voice sentences of the active program)
// and TSentName, the small dialog that names a sentence and sets its scope.
#pragma once

#include <cstdint>
#include <string>

#include <modeldlg/basedlg.h>

// Control ids of "VS_VS1" and "DIALOG_SENTNAME".
enum SentDialogControl : int {
  kSentList = 400, kSentComments = 402, kSentRename = 403, kSentCopy = 404, kSentDelete = 405,
  kSentEdit = 406, kSentAdd = 407, kSentSearch = 409, kSentSearchText = 410, kSentPaste = 142,
};
enum SentNameControl : int { kSentNameEdit = 246, kSentGlobal = 190, kSentParameter = 191, kSentLocal = 192 };

inline constexpr int kSentNameSize = 64;

// The comments of a sentence as the dialog shows them.
std::string SentenceCommentsText(const Symbol* sentence);

class TSentName : public TBaseDialog {
 public:
  // name: in rename mode the old short name on input; the new full name on
  // output (kSentNameSize bytes). scope: input and output.
  TSentName(TWindow* parent, const char* resource, std::int16_t* scope, int rename, char* name,
            const char* caption);
  bool EvInitDialog(HWND focus) override;
  bool CanClose() override;

 private:
  std::int16_t* scope_;
  int rename_;
  char* name_;
  std::string caption_;
  std::string old_name_;
};

class TSent : public TGenericForm {
 public:
  // caller: its PickedRef.Sym is the current sentence (in and out), its
  // NoSelectionNeeded the no-pick flag.
  TSent(TWindow* parent, const char* resource, TGenericForm* caller);

  bool EvInitDialog(HWND focus) override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;
  bool CanClose() override;
  // The form's own event search stays callable beside the name search below.
  using TGenericForm::Find;

 private:
  void Fill();
  void SelectCurrent(const char* name);
  void ShowComments();
  void EnableEditing(bool on);
  bool SelectedName(std::string* name, bool* parameter = nullptr) const;
  void RemoveSelectedLine(bool select_first);
  void AddLine(const Symbol* s, bool select);
  void Add();
  void Edit();
  void Delete();
  void Rename();
  void Copy();
  void Paste();
  void Search();
  Symbol* Find(const std::string& name) const;

  TGenericForm* caller_;
  char name_[kSentNameSize] = {};
  std::int16_t edit_result_ = 1;
};

// qrbPickVoiceSentence's dialog: the sentence chosen, or the one named by
// text after Cancel (null when none).
Symbol* PickVoiceSentence(TProgram* p, TWindow* parent, const char* text);
