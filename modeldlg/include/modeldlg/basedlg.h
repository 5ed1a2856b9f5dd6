// The bases of the model library's dialogs: TBaseDialog (template look-up
// in the library's module, then in the dialog module kxdlg, and the Help
// button) and TGenericForm (the base of every block and parameter form: a
// field filled by picking a variable, written back as its reference text).
#pragma once

#include <cstdint>

#include <owl/control.h>
#include <owl/dialog.h>

#include <kxedit/pbv.h>
#include <kxmodel/records.h>

#include <kxmodel/help.h>  // kModelHelpFile, the help the Help button opens

class TProgram;

// Sent upward by the fields of the generic forms (Ctrl+I): lParam the text.
inline constexpr UINT UM_BUSYTEXT = 2030;
// Posted by a picker to its owner form to end itself with OK (wParam 1).
inline constexpr UINT UM_CLOSEPICKER = 2032;
// The Help button of the model's dialogs.
inline constexpr int kHelpButtonId = 9;

// The dialog module kxdlg as a framework module (null when it cannot be
// loaded) and the model library's own module.
TModule* ModelDialogsModule();
TModule* ModelOwnModule();

class TBaseDialog : public TDialog {
 public:
  // Looks the template up in module (the model library's when null), then
  // in kxdlg; "Unable to load dialog." when in neither. The name "FAKE" (any
  // case) makes an object that never shows a window.
  TBaseDialog(TWindow* parent, const char* name, TModule* module = nullptr);

  // HelpId = the editor library's id of the key (0 when unknown); returns it.
  int SetHelpID(const char* key);
  int GetHelpID() const { return HelpId; }
  void CmHelp();

  bool IsFake() const { return fake_; }
  bool TemplateFound() const { return found_; }
  // -1 without showing anything for a fake or a template not found.
  int Execute() override;

  // The caption given before the window was made replaces the template's.
  void SetupWindow() override;
  bool Find(TEventInfo& ev) override;
  void GetWindowClass(WNDCLASSA& wc) override;

 protected:
  std::int32_t HelpId = 0;

 private:
  bool fake_ = false;
  bool found_ = false;
};

// The reference a form is picking; the form owns Index.
struct PickedReference {
  Symbol* Sym = nullptr;
  std::int32_t Member = 0;
  SymbolRef* Index = nullptr;
  std::int32_t SubMember = 0;
};

// The filter handed to the variable picker: a row's Allowed1 .. MinNumber.
struct PickFilterRecord {
  std::uint32_t Allowed1 = 0;
  std::uint32_t Allowed2 = 0;
  std::int16_t AddStructs = 0;
  std::int16_t StructNum = 0;
  std::int16_t WholeArray = 0;
  std::int16_t MinNumber = 0;
  SymbolKindMask Kinds() const { return SymbolKindMask{Allowed1, Allowed2, AddStructs, StructNum}; }
};

class TGenericForm : public TBaseDialog {
 public:
  TGenericForm(TWindow* parent, const char* name);
  ~TGenericForm() override;

  // The variable picker of a form: made on "DIALOG_VAR" with the form as
  // parent and owner and the row's value kind; on OK it has stored the
  // choice in the owner's PickedRef and may end itself early by posting
  // UM_CLOSEPICKER. Installed by the library's start; null when none.
  using PickerMaker = TDialog* (*)(TGenericForm* owner, int value_kind);
  static void SetPickerMaker(PickerMaker maker);
  static PickerMaker GetPickerMaker();

  // Reads the edit's text (at most 512 characters) into PickedRef.
  void ParseFieldRef(HWND edit, const PickFilterRecord& filter);
  // Runs the picker; on OK the edit receives the formatted PickedRef.
  int RunPicker(HWND edit, TDialog* picker);
  // The whole pick of a row's edit field (row from Rows).
  void PickField(int row, HWND edit, int variable_field);
  virtual int ClosePicker();
  void ClearPickedRef();

  bool Find(TEventInfo& ev) override;

  // Number of rows in Rows before the end row (0 without rows).
  int RowCount() const;
  TProgram* Program() const;

  PickFilterRecord PickFilter;
  TDialog* Picker = nullptr;
  PickedReference PickedRef;
  std::int32_t NoSelectionNeeded = 0;
  PBV* Rows = nullptr;
  PBInstance* Instance = nullptr;

 private:
  LRESULT EvClosePicker(WPARAM, LPARAM);
};

// Bounded copy of a text into a fixed field of size bytes (terminator
// included): at most size - 1 characters, always terminated.
void CopyBounded(char* field, std::size_t size, const char* text);
template <std::size_t N>
void CopyBounded(char (&field)[N], const char* text) {
  CopyBounded(field, N, text);
}
