// The property forms of the message block (TMsgForm, template "DIALOG_MSG")
// and of the listen block (TListenForm, a change-rule form on
// "DIALOG_LISTEN" with its "Set" button).
#pragma once

#include <modeldlg/genform.h>

namespace msgids {
// Picker button and field of each of the message block's four rows.
inline constexpr int kButton[4] = {158, 156, 162, 160};
inline constexpr int kField[4] = {159, 157, 163, 161};
inline constexpr int kListenSet = 399;
}  // namespace msgids

class TMsgForm : public TGenericForm {
 public:
  static constexpr int kRows = 4;
  TMsgForm(TWindow* parent, const char* name, PBInstance* instance);
  ~TMsgForm() override;
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;
  void PickRow(int row);

  TEdit* Fields[kRows] = {};
  TButton* Buttons[kRows] = {};

 private:
  int rowCount_ = 0;
};

class TListenForm : public TGrayForm {
 public:
  static constexpr int kEdits = 21, kChecks = 8;
  TListenForm(TWindow* parent, PBInstance* instance, const PBV* table, int table_bytes);
  bool Find(TEventInfo& ev) override;
  // "Set": the usual sound and silence values, check boxes a and b on, c off.
  void SetDefaults();
  TButton* SetButton = nullptr;
};

namespace entryids {
// Field of each of the digit-entry block's 18 rows (0: the radio row) and
// its picker button (0: none).
inline constexpr int kField[18] = {402, 0, 408, 410, 412, 414, 416, 418, 419, 421, 423, 425, 428, 430, 432, 434, 436, 438};
inline constexpr int kButton[18] = {401, 0, 407, 409, 411, 413, 415, 417, 420, 422, 424, 426, 427, 429, 431, 433, 435, 437};
inline constexpr int kRadio[4] = {403, 404, 405, 406};  // None, Range, Database, User Verify
}  // namespace entryids

// The digit-entry block's form (template "DIALOG_ENTRY").
class TEntryForm : public TGenericForm {
 public:
  static constexpr int kRows = 18;
  TEntryForm(TWindow* parent, const char* name, PBInstance* instance);
  ~TEntryForm() override;
  void SetupWindow() override;
  bool CanClose() override;
  bool Find(TEventInfo& ev) override;

  TEdit* Fields[kRows] = {};
  TRadioButton* Verification[4] = {};

 private:
  int rowCount_ = 0;
};
