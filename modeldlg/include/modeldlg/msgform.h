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
