// The property forms driven by a block's parameter rows: TGenForm (form
// kind 1 and the base of the others), TGenFormPlus (kind 2: combo boxes and
// run-time radio groups), TGrayForm (kind 4: the change rules), TWholeTab
// (kind 3: radio choices in a word array), TRecForm and TMultiForm (the
// record and multi-message blocks).
//
// Control numbering: the k-th edit row's field is 601 + n, its caption
// 501 + n and its picker button 401 + n, where n counts the edit rows and
// jumps to the output id base at the first output row below it; check box k
// is 441 + k, combo box i 851 + i (caption 501 + edit rows + i), the
// run-time radio buttons 701, 702, ... across all groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <modeldlg/basedlg.h>

struct PBInstance;
struct PBType;

namespace formids {
inline constexpr int kPick = 401, kCheck = 441, kCaption = 501, kEdit = 601, kRadio = 701, kCombo = 851,
                     kGroupBox = 900, kRecordSwitch = 442;
}  // namespace formids

// Counts a table's rows by control kind (3, 1, 5) and its stored byte size
// 102 x (rows + 1). Null outputs are not written.
void CountParmTableRows(const PBV* table, int* bytes, int* edits, int* checks, int* combos);

// A copy of a table's rows and end row (new[]), its row count in *count;
// null and 0 for a null table or when memory runs out.
PBV* CopyRowTable(const PBV* table, int* count);
// Done of a form over bound rows: false when the validator refused (it has
// shown why); else the rows are stored, a storage error shown, and *stored
// tells whether they were.
bool ValidateAndStoreRows(TProgram* program, PBV* rows, PBInstance* instance, HWND window, int* incomplete,
                          int* only_exits, bool* stored);

// Bytes of an output label copy.
inline constexpr int kLabelCopySize = 140;

class TGenEdit : public TEdit {
 public:
  TGenEdit(TWindow* parent, int id) : TEdit(parent, id, 0) {}
  bool Find(TEventInfo& ev) override;
  // Ctrl+I: the field's text goes to the form's parent with UM_BUSYTEXT.
  void EvKeyDown(UINT key, UINT repeat, UINT flags);
  // The key with the Control state given; true when the text was sent.
  bool SendBusyText(UINT key, bool control);
};

class TGenForm : public TGenericForm {
 public:
  static constexpr int kMaxEdits = 40;
  static constexpr int kMaxChecks = 40;
  static constexpr int kMaxCaptions = 96;

  TGenForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int table_bytes,
           int edit_rows, int check_rows, const char* ignored = "", int output_id_base = 0);
  ~TGenForm() override;

  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;
  void PickRow(int button);

  int EditCount() const { return editCount_; }
  int CheckCount() const { return checkCount_; }
  // The table row of the k-th edit row and of the k-th check-box row (-1).
  int EditRow(int k) const { return k >= 0 && k < editCount_ ? editRow_[k] : -1; }
  int CheckRow(int k) const { return k >= 0 && k < checkCount_ ? checkRow_[k] : -1; }
  // The control number n of the k-th edit row (ids 601 + n, 501 + n, 401 + n).
  int EditNumber(int k) const { return k >= 0 && k < editCount_ ? editNumber_[k] : -1; }
  int FirstOutputRow() const { return FirstOutputRow_; }
  int TableRows() const { return rowCount_; }

  TGenEdit* Edits[kMaxEdits] = {};
  TStatic* Captions[kMaxCaptions] = {};
  TCheckBox* Checks[kMaxChecks] = {};
  std::int32_t EditRows = 0;
  std::int32_t CheckRows = 0;
  std::int32_t OutputIdBase = 0;
  std::int32_t FirstOutputRow_ = 0;

 protected:
  // Row ControlPtr fields = the bound controls' windows.
  virtual void BindRowControls();
  // Hides the template's controls that no row of this table uses and closes
  // the gaps they leave, so a template shared by several tables fits each.
  void FitTemplateToRows();
  virtual bool UsesControl(int id) const;
  // False (the form stays open) when the rows refused; the storage error
  // message is shown by this step.
  bool ValidateAndStore();

  int rowCount_ = 0;
  int editCount_ = 0, checkCount_ = 0;
  int editRow_[kMaxEdits] = {};
  int editNumber_[kMaxEdits] = {};
  int checkRow_[kMaxChecks] = {};
  std::vector<char*> labelCopies_;
  bool ownsRows_ = true;
};

class TGenFormPlus : public TGenForm {
 public:
  static constexpr int kMaxCombos = 55;
  static constexpr int kMaxRadios = 128;

  TGenFormPlus(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int table_bytes,
               int edit_rows, int check_rows, int combo_rows, const char* ignored = "");

  void SetupWindow() override;
  bool CanClose() override;
  virtual void ShowData();
  virtual void CreateRadioButtons();
  void ShowRadioGroups();
  void FillCombo(TComboBox* combo, int row);

  int ComboCount() const { return comboCount_; }
  int ComboRow(int i) const { return i >= 0 && i < comboCount_ ? comboRow_[i] : -1; }
  // Run-time radio groups: their rows and the index of their first button.
  int RadioGroupCount() const { return int(radioRows_.size()); }
  int RadioGroupRow(int g) const { return g >= 0 && g < RadioGroupCount() ? radioRows_[size_t(g)] : -1; }
  int RadioGroupFirst(int g) const { return g >= 0 && g < RadioGroupCount() ? radioFirst_[size_t(g)] : -1; }
  int RadioGroupSize(int g) const;

  TComboBox* Combos[kMaxCombos] = {};
  TRadioButton* Radios[kMaxRadios] = {};
  std::int32_t ComboRows = 0;

 protected:
  bool UsesControl(int id) const override;
  void BindRowControls() override;
  // Stores the checked button of each run-time group (1-based).
  void StoreRadioGroups();
  // The run-time radio rows (UIElement 2, no template buttons).
  void CollectRadioGroups();
  static bool IsRunTimeRadio(const PBV& r) { return r.UIElement == PBV_RADIO && r.NumRadioInArray <= 0; }

  int comboCount_ = 0;
  int comboRow_[kMaxCombos] = {};
  std::vector<int> radioRows_, radioFirst_;
  int radioCount_ = 0;
};

class TGrayForm;

// The zero-size group box of one run-time radio group: learns each
// selection change of its buttons.
class TGrayGroupBox : public TGroupBox {
 public:
  TGrayGroupBox(TWindow* parent, int id, int group);
  void SelectionChanged(int button_id);
  std::int16_t GroupNumber;
};

class TGrayForm : public TGenFormPlus {
 public:
  static constexpr int kMaxGroups = 20;

  TGrayForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int table_bytes,
            int edit_rows, int check_rows, int combo_rows, const char* ignored = "");

  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;
  void CreateRadioButtons() override;

  void EditChanged(int edit);    // 1-based
  void CheckChanged(int check);  // 1-based
  void ComboChanged(int combo);  // 1-based
  void RadioClicked(int group, int button_id, int button_index);
  // Carries out one action on the target row; source is the 1-based number
  // of the edit field whose change fired it, 0 for another control.
  void ApplyAction(int target_row, const ChangeAction& action, int source_edit);

  TButton* PickButtons[kMaxEdits] = {};
  TGrayGroupBox* GroupBoxes[kMaxGroups] = {};
  std::int16_t RowsChanged = 0;
  std::int16_t TableBytes = 0;
  std::int16_t OutputsChanged = 0;

 private:
  void FireActions(const ChangeAction* actions, int source_edit);
  HWND RowCaptionWindow(const PBV& r) const;
  bool ready_ = false;
};

class TWholeTab : public TGenForm {
 public:
  // The block data word of group g: the 0-based chosen button.
  static constexpr int kChoiceOffset = 474;

  TWholeTab(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int table_bytes,
            int edit_rows, int check_rows, const char* ignored = "");
  void SetupWindow() override;
  bool CanClose() override;

  std::vector<TRadioButton*> Radios;

 protected:
  bool UsesControl(int id) const override;

 private:
  std::vector<int> groupFirst_, groupSize_;
};

class TRecForm : public TGenForm {
 public:
  static constexpr int kSwitchRow = 22;

  TRecForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int table_bytes,
           int edit_rows, int check_rows, const char* ignored = "");
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;
  void Toggle();
  // Row 2 required when row 3 is filled; the switched rows' blank rule.
  void ApplyBlankRules();

  std::int32_t On = 0;
  TButton* RowButtons[25] = {};

 private:
  void ApplyToggle();
  PBV* RowAt(int i) { return i >= 0 && i < rowCount_ ? &Rows[i] : nullptr; }
};

class TMultiForm : public TGenForm {
 public:
  TMultiForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int table_bytes,
             int edit_rows, int check_rows, const char* ignored = "");
  bool CanClose() override;
  // Row 6 may stay blank while row 5 is empty.
  void ApplyBlankRules();
};

// Opens the property form of a block by its type's form kind; 1 after OK.
// The caption is "<type name> / <block name>", the help key the type's
// display name.
int RunBlockForm(TProgram* program, PBInstance* instance, const PBType* type, HWND owner);
// Gives the prompt dialog its folder browser and the VCR form its play-key
// editor; called by the library's start.
void InstallBlockFormHooks();
// The template a type's form opens on: its own, or for a type without one
// "FORM_" and its internal name.
std::string BlockFormTemplate(const PBType* type);
