// The dialog bases of the model library.
#include <modeldlg/basedlg.h>

#include <cstring>
#include <string>

#include <win/module.h>
#include <win/msgbox.h>
#include <win/user.h>

#include <kxedit/kxedit.h>

#include <kxmodel/codes.h>
#include <kxmodel/constants.h>
#include <modeldlg/varpick.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>

#include <kxmodel/library.h>

namespace {

// Carries the dialogs of the model library from finding their template to filling a field through
// a variable picker. TBaseDialog looks for the template in two modules and refuses to run without
// one. TGenericForm adds the picking: PickField builds a filter from the row, ParseFieldRef reads
// the present text into PickedRef, the picker runs, and RunPicker writes the chosen reference back
// to the edit. PickedRef is shared between form and picker and owns its array index. The maker of
// picker dialogs is one pointer for all forms.
constexpr int kRefTextSize = 512;
// While this is null, PickField uses the library's own picker.
TGenericForm::PickerMaker g_picker_maker = nullptr;

// Five characters are compared, the closing zero included, so "fake" matches and "FAKE2" does not.
// The loop leaves at the first difference and thus does not read past a shorter name. Integer
// resource names are no pointers and are refused first.
bool IsFakeName(const char* name) {
  if (!name || IS_INTRESOURCE(name)) return false;
  static const char kFake[] = "FAKE";
  for (int i = 0; i < 5; ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kFake[i]) return false;
  }
  return true;
}

bool HasTemplate(TModule* module, const char* name) {
  return module && module->GetInstance() && name && FindResourceA(module->GetInstance(), name, RT_DIALOG);
}

// The index has data of its own, which must go before the node. The pointer is cleared, so a
// second call does nothing.
void ReleaseIndex(PickedReference& ref) {
  if (ref.Index) {
    ReleaseSymbolRefData(*ref.Index);
    delete ref.Index;
    ref.Index = nullptr;
  }
}

}  // namespace

// Cuts the text to fit and ends it with a zero: size 4 and "abcdef" give "abc". A null text gives
// an empty field.
void CopyBounded(char* field, std::size_t size, const char* text) {
  if (!field || size == 0) return;
  std::size_t n = 0;
  if (text)
    while (n + 1 < size && text[n]) ++n;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

// The module is looked up on the first call and the answer kept, a null one included; the TModule
// lives as long as the program.
TModule* ModelDialogsModule() {
  static TModule* module = [] {
    HINSTANCE h = ModelDialogModule();
    return h ? new TModule("kxdlg", h) : nullptr;
  }();
  return module;
}

TModule* ModelOwnModule() { return qrblib::ModelModule(); }

// TBaseDialog ------------------------------------------------------------

TBaseDialog::TBaseDialog(TWindow* parent, const char* name, TModule* module)
    : TDialog(parent, name, module ? module : ModelOwnModule()) {
  // A fake dialog needs no template: it skips the search and the error box, and Execute later
  // returns -1.
  if (IsFakeName(name)) {
    fake_ = true;
    return;
  }
  // The given module, or else the library's own, goes before the shared dialogs module. Module
  // must end up as the one that holds the template, since the first choice may not have it.
  TModule* first = module ? module : ModelOwnModule();
  if (HasTemplate(first, name)) {
    Module = first;
    found_ = true;
  } else if (HasTemplate(ModelDialogsModule(), name)) {
    Module = ModelDialogsModule();
    found_ = true;
  } else {
    ModelMessageBox(nullptr, "Unable to load dialog.", "Error", MB_OK | MB_ICONEXCLAMATION);
  }
}

int TBaseDialog::SetHelpID(const char* key) {
  HelpId = ModelHelpID(key);
  return HelpId;
}

void TBaseDialog::CmHelp() { OpenModelHelp(HWindow, HelpId); }

void TBaseDialog::SetupWindow() {
  TDialog::SetupWindow();
  if (!Title.empty()) SetWindowTextA(HWindow, Title.c_str());
}

int TBaseDialog::Execute() {
  if (fake_ || !found_) return -1;
  return TDialog::Execute();
}

bool TBaseDialog::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ev.Id == kHelpButtonId && HIWORD(ev.WParam) == BN_CLICKED) {
    CmHelp();
    ev.Result = 0;
    return true;
  }
  return TDialog::Find(ev);
}

void TBaseDialog::GetWindowClass(WNDCLASSA& wc) {
  TDialog::GetWindowClass(wc);
  // Without CS_GLOBALCLASS the window class belongs to the module that registers it, so an equal
  // class name in another module does not clash.
  wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
}

// TGenericForm -----------------------------------------------------------

TGenericForm::TGenericForm(TWindow* parent, const char* name) : TBaseDialog(parent, name, ModelOwnModule()) {}

TGenericForm::~TGenericForm() { ReleaseIndex(PickedRef); }

void TGenericForm::SetPickerMaker(PickerMaker maker) { g_picker_maker = maker; }
TGenericForm::PickerMaker TGenericForm::GetPickerMaker() { return g_picker_maker; }

TProgram* TGenericForm::Program() const { return ActiveProgram(); }

int TGenericForm::RowCount() const {
  int n = 0;
  while (Rows && Rows[n].Name[0]) ++n;
  return n;
}

// The index is released before the record is reset, since the reset would lose the pointer to it.
void TGenericForm::ClearPickedRef() {
  ReleaseIndex(PickedRef);
  PickedRef = PickedReference{};
}

void TGenericForm::ParseFieldRef(HWND edit, const PickFilterRecord& filter) {
  NoSelectionNeeded = 0;
  char text[kRefTextSize + 1] = {};
  if (edit) GetWindowTextA(edit, text, sizeof text);
  // Only the first line of the edit is parsed as a reference.
  if (char* nl = std::strpbrk(text, "\r\n")) *nl = '\0';
  ClearPickedRef();
  double number = 0;
  TProgram* p = Program();
  // Blank text, a constant after a single quote and a plain number name no symbol, so PickedRef
  // stays empty for them.
  if (!text[0] || text[0] == '\'' || IsBlankText(text) || ParseRealText(text, &number) || !p) return;
  SymbolRef parsed{};
  const SymbolKindMask kinds = filter.Kinds();
  p->ParseSymbolRef(text, &parsed, &kinds, nullptr);
  PickedRef.Sym = parsed.SymbolPtr;
  PickedRef.Member = parsed.StructMemNum;
  PickedRef.SubMember = parsed.Struct2MemNum;
  PickedRef.Index = parsed.ArrayIndex;
  // The index now belongs to PickedRef. Clearing it here keeps the release below from freeing it.
  parsed.ArrayIndex = nullptr;
  ReleaseSymbolRefData(parsed);
}

int TGenericForm::RunPicker(HWND edit, TDialog* picker) {
  if (!picker) return IDCANCEL;
  const int rc = picker->Execute();
  if (rc != IDOK) return rc;
  TProgram* p = Program();
  if (!p || !edit) return rc;
  SymbolRef ref{};
  ref.SymbolPtr = PickedRef.Sym;
  ref.StructMemNum = static_cast<std::int16_t>(PickedRef.Member);
  // The index is borrowed for formatting and stays with PickedRef, so ref is not released here.
  ref.ArrayIndex = PickedRef.Index;
  ref.Struct2MemNum = static_cast<std::int16_t>(PickedRef.SubMember);
  char text[kRefTextSize + 1] = {};
  if (ref.SymbolPtr) p->FormatSymbolRef(text, sizeof text, &ref);
  // If the picker closed with IDOK but left no symbol, text is empty and the edit is cleared.
  SetWindowTextA(edit, text);
  return rc;
}

void TGenericForm::PickField(int row, HWND edit, int variable_field) {
  if (row < 0 || row >= RowCount()) return;
  PBV& r = Rows[row];
  TProgram* p = Program();
  if (r.AddStructs == 2 && p) {
    std::uint32_t set[2] = {r.Allowed1, r.Allowed2};
    p->StructTypesOfSize(set, r.StructNum);
    // The widened masks are stored in the row as well, so later checks of the row accept what the
    // picker offers.
    r.Allowed1 = set[0];
    r.Allowed2 = set[1];
  }
  PickFilter = PickFilterRecord{r.Allowed1, r.Allowed2, r.AddStructs, r.StructNum, r.WholeArray, r.MinNumber};
  if (!variable_field) {
    r.Allowed2 = 0x4008;  // types 35 and 46: voice sentences and their variables
    PickFilter.Allowed2 = 0x4008;
  }
  ParseFieldRef(edit, PickFilter);
  PickerMaker maker = g_picker_maker;
  TDialog* picker = maker ? maker(this, r.FieldRepresentation) : nullptr;
  if (!picker) {
    // The library's picker works on a reference of its own. PickedRef's index is not handed over,
    // so releasing ref below cannot free it twice.
    if (!maker && p) {
      // No picker dialog of its own: the library's picker export.
      SymbolRef ref{};
      ref.SymbolPtr = PickedRef.Sym;
      ref.StructMemNum = static_cast<std::int16_t>(PickedRef.Member);
      ref.Struct2MemNum = static_cast<std::int16_t>(PickedRef.SubMember);
      if (RunVariablePicker(p, HWindow, PickFilter.Kinds(), &ref) == 1) {
        char text[kRefTextSize + 1] = {};
        if (ref.SymbolPtr) p->FormatSymbolRef(text, sizeof text, &ref);
        if (edit) SetWindowTextA(edit, text);
      }
      ReleaseSymbolRefData(ref);
      return;
    }
    ModelMessageBox(HWindow, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP);
    return;
  }
  // Picker is set while the dialog runs so that ClosePicker can reach it, and cleared before the
  // delete so that a late UM_CLOSEPICKER finds null.
  Picker = picker;
  RunPicker(edit, picker);
  Picker = nullptr;
  delete picker;
}

int TGenericForm::ClosePicker() {
  // IDOK is the result that RunPicker takes as a choice made, so closing this way writes the
  // reference to the edit.
  if (Picker && Picker->GetHandle()) Picker->CloseWindow(IDOK);
  return 0;
}

LRESULT TGenericForm::EvClosePicker(WPARAM, LPARAM) { return ClosePicker(); }

bool TGenericForm::Find(TEventInfo& ev) {
  if (ev.Msg == UM_CLOSEPICKER) {
    ev.Result = EvClosePicker(ev.WParam, ev.LParam);
    return true;
  }
  return TBaseDialog::Find(ev);
}
