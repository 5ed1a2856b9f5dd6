// The voice file and fax item lists of a program (TVFList) and the dialog
// that creates or edits one item (TVFEdit). An item is a voice-sentence
// symbol named 'v' (voice file) or 'f' (fax item) and its numeric id, with a
// one-line description in its description file.
#pragma once

#include <string>

#include <modeldlg/basedlg.h>

namespace vfids {
inline constexpr int kList = 400, kDelete = 405, kEdit = 406, kNew = 407, kSpare = 409;
inline constexpr int kIdField = 601, kDescriptionField = 602, kRecordedField = 603, kImportedField = 604;
inline constexpr int kRecordButton = 401, kImportButton = 402;
}  // namespace vfids

class TVFList : public TGenericForm {
 public:
  TVFList(TWindow* parent, const char* name, TGenericForm* owner);
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

  void New();
  void EditItem();
  void DeleteItem();
  // Adds the row of an item; with select set it becomes the selection.
  void AddRow(const char* name, bool select);

  std::int32_t IsFax = 0;
  TListBox* List = nullptr;
  TGenericForm* Owner = nullptr;

 private:
  char Prefix() const { return IsFax ? 'f' : 'v'; }
  // The selected row's id (its first field); empty when none is selected.
  std::string SelectedId();
  void RemoveRow(const std::string& id);
  void EnableItemButtons(bool on);
};

class TVFEdit : public TBaseDialog {
 public:
  static constexpr int kNameSize = 64;
  static constexpr int kDescriptionSize = 100;
  // name: the caller's kNameSize buffer, empty to create an item;
  // description: its kDescriptionSize buffer.
  TVFEdit(TWindow* parent, char* name, char* description, int is_fax);
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

  std::int32_t IsFax = 0;
  char* Name = nullptr;
  char* Description = nullptr;
  std::int32_t Creating = 0;
};

// The hooks of the library's voice-sentence and variable commands: the list
// opened for upkeep over the program window.
void RunVoiceFileList(TProgram* program);
void RunFaxItemList(TProgram* program);
