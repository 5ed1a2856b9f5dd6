// The message and listen block forms.
#include <modeldlg/msgform.h>

#include <cstring>
#include <new>

#include <win/msgbox.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/codes.h>
#include <kxmodel/forms.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/records.h>
#include <modeldlg/sentdlg.h>

namespace {
constexpr int kMessageType = 1;
void OutOfMemory() { ModelMessageBox(nullptr, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP); }
}  // namespace

// TMsgForm ---------------------------------------------------------------

TMsgForm::TMsgForm(TWindow* parent, const char* name, PBInstance* instance) : TGenericForm(parent, name) {
  Instance = instance;
  // The form owns this row array and frees it with delete[]. SetupWindow writes control handles
  // into the rows, so they belong to one open form.
  Rows = CopyRowTable(DazozEroruVerifyTable(kMessageType, instance), &rowCount_);
  if (!Rows) {
    OutOfMemory();
    return;
  }
  // Two limits apply: kRows bounds the control arrays and rowCount_ bounds the rows really
  // present, so a short table gets fewer controls.
  for (int i = 0; i < kRows && i < rowCount_; ++i) {
    Buttons[i] = new (std::nothrow) TButton(this, msgids::kButton[i]);
    // The edit is created only if its button was, so the single test on Fields[i] catches failure
    // of either allocation.
    Fields[i] = Buttons[i] ? new (std::nothrow) TEdit(this, msgids::kField[i], 0) : nullptr;
    if (!Fields[i]) {
      OutOfMemory();
      return;
    }
  }
}

TMsgForm::~TMsgForm() {
  delete[] Rows;
  Rows = nullptr;
}

void TMsgForm::SetupWindow() {
  TGenericForm::SetupWindow();
  // Row i and Fields[i] share an index. Handles are read after the base setup and before
  // ShowFormFields, which receives the rows with ControlPtr filled in; a row without an edit gets
  // null.
  for (int i = 0; i < rowCount_; ++i) Rows[i].ControlPtr = i < kRows && Fields[i] ? Fields[i]->GetHandle() : nullptr;
  ShowFormFields(Program(), Rows, Instance);
}

// Loads PickFilter from the row's limits, passes it with the edit to ParseFieldRef, then opens a
// picker. Row 0 runs its own TSent dialog, and the other rows go through PickField.
void TMsgForm::PickRow(int row) {
  if (row < 0 || row >= kRows || row >= rowCount_ || !Fields[row]) return;
  const PBV& r = Rows[row];
  PickFilter = PickFilterRecord{r.Allowed1, r.Allowed2, r.AddStructs, r.StructNum, r.WholeArray, r.MinNumber};
  HWND field = Fields[row]->GetHandle();
  ParseFieldRef(field, PickFilter);
  if (row == 0) {
    // The voice sentence: the sentence dialog, its choice in PickedRef.
    TSent* picker = new (std::nothrow) TSent(this, "VS_VS1", this);
    if (!picker) {
      OutOfMemory();
      return;
    }
    // Picker points at the dialog only while RunPicker is running. It is cleared before the delete
    // so that it never refers to a destroyed object.
    Picker = picker;
    RunPicker(field, picker);
    Picker = nullptr;
    delete picker;
    return;
  }
  PickField(row, field, 1);
}

// A click on a row button is consumed here even when PickRow returns early; other events go to the
// base class.
bool TMsgForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && HIWORD(ev.WParam) == BN_CLICKED)
    for (int i = 0; i < kRows; ++i)
      if (ev.Id == UINT(msgids::kButton[i])) {
        PickRow(i);
        ev.Result = 0;
        return true;
      }
  return TGenericForm::Find(ev);
}

bool TMsgForm::CanClose() {
  // Without rows there is nothing to validate or store, so the form must still be able to close
  // after a failed allocation.
  if (!Rows) return true;
  int incomplete = 0, only_exits = 0;
  bool stored = false;
  if (!ValidateAndStoreRows(Program(), Rows, Instance, HWindow, &incomplete, &only_exits, &stored)) return false;
  // JustGotosLeft is refreshed after every successful validation, but Finished changes only when
  // something was stored, becoming 1 when no row was reported incomplete.
  if (Instance) Instance->JustGotosLeft = static_cast<std::int16_t>(only_exits);
  if (stored && Instance) Instance->Finished = static_cast<std::int16_t>(incomplete ? 0 : 1);
  return true;
}

// TListenForm ------------------------------------------------------------

TListenForm::TListenForm(TWindow* parent, PBInstance* instance, const PBV* table, int table_bytes)
    : TGrayForm(parent, "DIALOG_LISTEN", instance, table, table_bytes, kEdits, kChecks, 0, "") {
  SetButton = new (std::nothrow) TButton(this, msgids::kListenSet);
  if (!SetButton) OutOfMemory();
}

void TListenForm::SetDefaults() {
  // Finds an edit by its row's Name, skipping rows that have GotoStrs set. A table without that
  // name gives null, and the default is then skipped.
  auto field_of = [&](const char* name) -> HWND {
    for (int j = 0; j < EditCount(); ++j)
      if (!Rows[EditRow(j)].GotoStrs && std::strcmp(Rows[EditRow(j)].Name, name) == 0)
        return Edits[j] ? Edits[j]->GetHandle() : nullptr;
    return nullptr;
  };
  // The constants as a constant field shows them (its quote is implied).
  if (HWND sound = field_of("Sound")) SetWindowTextA(sound, "400");
  if (HWND silence = field_of("Silence")) SetWindowTextA(silence, "1200");
  // The array is offset by one from the boxes: Checks[1] and Checks[2] are set, Checks[3] is
  // cleared, and Checks[0] keeps its state.
  const UINT states[3] = {BST_CHECKED, BST_CHECKED, BST_UNCHECKED};  // a, b, c
  for (int k = 1; k <= 3; ++k)
    if (k < CheckCount() && Checks[k]) Checks[k]->SetCheck(states[k - 1]);
  // Runs after all the boxes are set, so each call sees the final combination and not a
  // half-applied one.
  for (int k = 2; k <= 4; ++k) CheckChanged(k);
}

bool TListenForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ev.Id == UINT(msgids::kListenSet) && HIWORD(ev.WParam) == BN_CLICKED) {
    SetDefaults();
    ev.Result = 0;
    return true;
  }
  return TGrayForm::Find(ev);
}

// TEntryForm -------------------------------------------------------------

namespace {
constexpr int kEntryType = 2;
// These are positions in the entry row table, so reordering that table means changing them too.
// CanClose ties them to the radio buttons.
constexpr int kRangeRows[2] = {2, 3};
constexpr int kDatabaseRow = 16, kUserRow = 17;
}  // namespace

TEntryForm::TEntryForm(TWindow* parent, const char* name, PBInstance* instance) : TGenericForm(parent, name) {
  Instance = instance;
  Rows = CopyRowTable(DazozEroruVerifyTable(kEntryType, instance), &rowCount_);
  if (!Rows) {
    OutOfMemory();
    return;
  }
  for (int i = 0; i < kRows && i < rowCount_; ++i) {
    // Row 1 is a choice shown as four radio buttons, so it gets no edit, and code that uses Fields
    // must allow for the gap.
    if (i == 1) {
      for (int b = 0; b < 4; ++b)
        if (!(Verification[b] = new (std::nothrow) TRadioButton(this, entryids::kRadio[b]))) {
          OutOfMemory();
          return;
        }
      continue;
    }
    if (!(Fields[i] = new (std::nothrow) TEdit(this, entryids::kField[i], 0))) {
      OutOfMemory();
      return;
    }
  }
}

TEntryForm::~TEntryForm() {
  delete[] Rows;
  Rows = nullptr;
}

void TEntryForm::SetupWindow() {
  TGenericForm::SetupWindow();
  for (int i = 0; i < rowCount_ && i < kRows; ++i) {
    // The first radio button's handle stands for the whole group in the row table.
    if (i == 1)
      Rows[i].ControlPtr = Verification[0] ? Verification[0]->GetHandle() : nullptr;
    else
      Rows[i].ControlPtr = Fields[i] ? Fields[i]->GetHandle() : nullptr;
  }
  ShowFormFields(Program(), Rows, Instance);
}

// A zero in entryids::kButton marks a row without a picker button, and the test for it keeps a
// command with id 0 from matching such a row.
bool TEntryForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && HIWORD(ev.WParam) == BN_CLICKED)
    for (int i = 0; i < kRows && i < rowCount_; ++i)
      if (entryids::kButton[i] && ev.Id == UINT(entryids::kButton[i])) {
        // The voice-sentence rows pick sentences and sentence variables only.
        const bool sentence = i >= 7 && i <= 11;
        if (Fields[i]) PickField(i, Fields[i]->GetHandle(), sentence ? 0 : 1);
        ev.Result = 0;
        return true;
      }
  return TGenericForm::Find(ev);
}

bool TEntryForm::CanClose() {
  // The fixed row numbers used below need a full table; with a shorter one the form closes without
  // validating or storing.
  if (!Rows || rowCount_ < kRows) return true;
  auto chosen = [&](int b) { return Verification[b] && Verification[b]->GetCheck() == BST_CHECKED; };
  // Makes a row mandatory when its radio button is chosen. Otherwise the row may be blank and its
  // edit is emptied, so text left from an earlier choice is not validated.
  auto require = [&](int row, bool on) {
    Rows[row].CanFieldBeBlank = on ? 0 : 1;
    if (!on && Fields[row]) SetWindowTextA(Fields[row]->GetHandle(), "");
  };
  // These calls must come before ValidateAndStoreRows, which reads the rows. With button 2
  // checked, row 16 is required while rows 2, 3 and 17 are emptied; with button 0 checked, all
  // four are emptied.
  for (int row : kRangeRows) require(row, chosen(1));
  require(kDatabaseRow, chosen(2));
  require(kUserRow, chosen(3));
  int incomplete = 0, only_exits = 0;
  bool stored = false;
  if (!ValidateAndStoreRows(Program(), Rows, Instance, HWindow, &incomplete, &only_exits, &stored)) return false;
  if (stored && Instance) {
    Instance->Finished = static_cast<std::int16_t>(incomplete ? 0 : 1);
    Instance->JustGotosLeft = static_cast<std::int16_t>(only_exits);
  }
  return true;
}
