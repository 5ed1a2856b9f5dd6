// The parameter-structure form base and the forms that are a row table
// with at most one control of their own, and the address-type filter.
#include <modeldlg/paramform.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <windows.h>
#include <win/help.h>

#include <corvala/bytes.h>

#include <kx/paths.h>
#include <kxmodel/codes.h>
#include <kxmodel/forms.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/records.h>

namespace {

// Row limits are doubles; these are the largest signed 32-bit and 16-bit values.
constexpr double kIntMax = 2147483647.0;
constexpr double kSmallMax = 32767.0;

// Columns run name, control id, UI element, scalar type, offset, minimum, maximum, range flag and
// initial text. Scalar type 2 takes two bytes and type 3 takes four, so the wait time at offset 4
// ends where the next row starts at 8, and the last row at 12 ends the 14-byte value.
const ParamRowSpec kVRecRows[] = {
    {"No Ans Repeat", 601, 3, 2, 0, -1, kSmallMax, 1, "'3"},
    {"Time To Wait (msecs)", 602, 3, 3, 4, -1, kIntMax, 1, "'4000"},
    {"Wrong Ans Repeat", 603, 3, 2, 2, -1, kSmallMax, 1, "'3"},
    {"Wrong Ans Resets No Ans", 441, 1, 2, 8, 0, 0, 0, "'1"},
    {"Ignore File Errors", 442, 1, 2, 10, 0, 0, 0, "'1"},
    {"Dont Repeat Main Prompt", 443, 1, 2, 12, 0, 0, 0, "'0"},
};

// Rows stand in display order, not offset order. No row covers offsets 0 and 18 of the 24-byte
// value; those bytes survive an edit because ReadRows starts from a copy of the whole value.
const ParamRowSpec kMenuRows[] = {
    {"No Ans Repeat", 471, 3, 2, 2, -1, kSmallMax, 1, "'3"},
    {"Time Between Prompt", 472, 3, 3, 6, -1, kIntMax, 1, "'4000"},
    {"Wrong Ans Repeat", 474, 3, 2, 4, -1, kSmallMax, 1, "'3"},
    {"Wrong Ans Resets No Ans", 475, 1, 2, 10, 0, 0, 0, "'0"},
    {"Ignore Previous Type-Ahead", 476, 1, 2, 20, 0, 0, 0, "'0"},
    {"Ignore File Errors", 477, 1, 2, 12, 0, 0, 0, "'0"},
    {"Interrupt Main Prompt", 478, 1, 2, 16, 0, 0, 0, "'0"},
    {"Interrupt Err Msgs", 479, 1, 2, 14, 0, 0, 0, "'0"},
    {"Don't Repeat Prompt on Error", 480, 1, 2, 22, 0, 0, 0, "'0"},
};

// Two names occur twice, so a row is tied to its control by id and never by name. The flag at
// offset 16 has no row here; ShowOwn and StoreOwn handle it.
const ParamRowSpec kPlayRows[] = {
    {"Forward", 601, 3, 3, 0, 0, 1000000, 1, "'0"},
    {"Backward", 602, 3, 3, 4, 0, kIntMax, 1, "'0"},
    {"Forward", 603, 3, 3, 8, 0, kIntMax, 1, "'0"},
    {"Backward", 604, 3, 3, 12, 0, kIntMax, 1, "'0"},
};

// Offset 12 is left out on purpose of the table: it is the flag behind the two radio controls,
// which TPlaySParm shows and stores itself.
const ParamRowSpec kPlaySRows[] = {
    {"Confidence Th", 601, 3, 3, 0, 0, kIntMax, 1, "'0"},
    {"Minimum Conf", 602, 3, 3, 4, 0, kIntMax, 1, "'0"},
    {"Vocabulary ID", 603, 3, 2, 8, 0, kIntMax, 1, "'0"},
    {"Subvocabulary", 604, 3, 2, 10, 0, kIntMax, 1, "'0"},
    {"Command to ", 606, 3, 2, 14, 0, kIntMax, 1, "'0"},
    {"Command to  ", 607, 3, 2, 16, 0, kIntMax, 1, "'0"},
    {"Command to ", 605, 3, 2, 18, 0, kIntMax, 1, "'0"},
    {"Command to ", 608, 3, 2, 20, 0, kIntMax, 1, "'0"},
    {"Command to ", 609, 3, 2, 22, 0, kIntMax, 1, "'0"},
};

// Takes the table by reference so the length comes from its type; a plain pointer would not
// compile here.
template <std::size_t N>
constexpr int Count(const ParamRowSpec (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

const ParamRowSpec* ParamFormRows(const char* form_class, int* count);

// TParamForm -------------------------------------------------------------

TParamForm::TParamForm(TWindow* parent, const char* name, void* value, int value_size, int read_only,
                       const ParamRowSpec* rows, int row_count)
    : TGenericForm(parent, name),
      Value(static_cast<unsigned char*>(value)),
      ValueBytes(value_size),
      ReadOnly(read_only) {
  // A form without rows leaves Rows null, and every row method then has nothing to do. The
  // address-type filter is built this way.
  if (row_count <= 0 || !rows) return;
  Rows = new (std::nothrow) PBV[static_cast<std::size_t>(row_count) + 1];
  if (!Rows) {
    Built = false;
    ModelMessageBox(nullptr, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP);
    return;
  }
  // The extra entry past the last row stays all zero. The field functions are given Rows without a
  // count, so this entry has to remain in place after the real rows.
  std::memset(static_cast<void*>(Rows), 0, sizeof(PBV) * (static_cast<std::size_t>(row_count) + 1));
  for (int i = 0; i < row_count; ++i) {
    PBV& r = Rows[i];
    CopyBounded(r.Name, rows[i].Name);
    r.UIElement = static_cast<std::uint8_t>(rows[i].UIElement);
    r.FieldRepresentation = PBV_CONSTANT;
    r.ScalarType = static_cast<std::int16_t>(rows[i].ScalarType);
    r.RadioCheckBase = 1;
    r.FieldOffset = static_cast<std::int16_t>(rows[i].Offset);
    r.MinValRange = rows[i].Min;
    r.MaxValRange = rows[i].Max;
    r.NeedItBeInRange = static_cast<std::uint8_t>(rows[i].InRange);
    r.CanFieldBeBlank = 1;
    r.InitValue = rows[i].InitValue;
    // Control ids are kept in the same order as Rows, because BindRows pairs the two by index.
    RowControls.push_back(rows[i].Control);
  }
}

TParamForm::~TParamForm() {
  delete[] Rows;
  Rows = nullptr;
}

// Needs the window to exist, since control handles are looked up through HWindow; the constructor
// can therefore only note the ids.
void TParamForm::BindRows() {
  for (std::size_t i = 0; Rows && i < RowControls.size(); ++i)
    Rows[i].ControlPtr = ::GetDlgItem(HWindow, RowControls[i]);
}

// The order matters: the base setup comes first, then the rows get their control handles, and only
// then are values shown through them. The snapshot is taken before the user can change anything,
// so CmCancel can put it back.
void TParamForm::SetupWindow() {
  TGenericForm::SetupWindow();
  BindRows();
  if (ReadOnly) EnableItem(IDOK, false);
  if (Value) {
    opened_with_.assign(Value, Value + ValueBytes);
    ShowRows();
    ShowOwn();
  }
}

bool TParamForm::Checked(int id) const { return ::IsDlgButtonChecked(HWindow, id) == BST_CHECKED; }
void TParamForm::Check(int id, bool on) { ::CheckDlgButton(HWindow, id, on ? BST_CHECKED : BST_UNCHECKED); }
void TParamForm::EnableItem(int id, bool on) { ::EnableWindow(::GetDlgItem(HWindow, id), on ? TRUE : FALSE); }
std::string TParamForm::ItemText(int id) const {
  // Text longer than 1099 characters is cut to fit, with the terminator kept.
  char text[1100] = {};
  ::GetDlgItemTextA(HWindow, id, text, sizeof text);
  return text;
}
void TParamForm::SetItemText(int id, const char* text) { ::SetDlgItemTextA(HWindow, id, text); }

// Reads outside the value give 0 instead of touching other memory. With 18 bytes, offset 16 is the
// last that can be read and 17 gives 0.
std::int16_t TParamForm::Get16(int offset) const {
  return Value && offset >= 0 && offset + 2 <= ValueBytes ? le::GetS16(Value + offset) : 0;
}
std::uint32_t TParamForm::Get32(int offset) const {
  return Value && offset >= 0 && offset + 4 <= ValueBytes ? le::Get32(Value + offset) : 0;
}
// Writes that would not fit wholly inside the value are dropped without a report.
void TParamForm::Put16(int offset, std::int16_t v) {
  if (Value && offset >= 0 && offset + 2 <= ValueBytes) le::Put16(Value + offset, static_cast<std::uint16_t>(v));
}
void TParamForm::Put32(int offset, std::uint32_t v) {
  if (Value && offset >= 0 && offset + 4 <= ValueBytes) le::Put32(Value + offset, v);
}

// Shows from a temporary instance holding a copy of the value, so displaying can't alter the
// caller's bytes. The instance's Data must have room for ValueBytes.
void TParamForm::ShowRows() {
  if (!Rows || !Value) return;
  PBInstance* work = NewInstance();
  if (!work) return;
  std::memcpy(work->Data, Value, static_cast<std::size_t>(ValueBytes));
  ShowFormFields(Program(), Rows, work);
  DeleteInstance(work);
}

// Only a result of 1 counts as valid. The two output flags are required by the call but not used
// here.
bool TParamForm::ValidateRows() {
  if (!Rows) return true;
  int incomplete = 0, only_exits = 0;
  return ValidateFormFields(Program(), Rows, &incomplete, &only_exits, HWindow) == 1;
}

void TParamForm::ReportStoreError(int code) {
  ModelMessageBox(HWindow, ModelErrorText(code), "", MB_OK | MB_ICONSTOP);
}

// Reads the controls into a copy and writes the copy back only when the result is 0, so a failed
// read never leaves the value half changed. Copying the current value in first preserves bytes
// that no row covers. Negative results are reported to the user before they are returned.
int TParamForm::ReadRows() {
  if (!Rows || !Value) return 0;
  PBInstance* work = NewInstance();
  if (!work) {
    ReportStoreError(kErrOutOfMemory);
    return kErrOutOfMemory;
  }
  std::memcpy(work->Data, Value, static_cast<std::size_t>(ValueBytes));
  const int rc = ReadFormFields(Program(), Rows, work);
  if (rc == 0) std::memcpy(Value, work->Data, static_cast<std::size_t>(ValueBytes));
  DeleteInstance(work);
  if (rc < 0) ReportStoreError(rc);
  return rc;
}

// Own controls are stored first; ReadRows then copies the value including those fields, so writing
// the copy back keeps them.
void TParamForm::DoneSteps() {
  StoreOwn();
  ReadRows();
}

// Validation runs before anything is written, so rejected input leaves the value as it was. A form
// without a value refuses to close this way.
bool TParamForm::CanClose() {
  if (!Value) return false;
  if (!ValidateRows()) return false;
  DoneSteps();
  return true;
}

void TParamForm::CmCancel() {
  // The snapshot is empty until SetupWindow has run with a value; the size test then skips the
  // copy.
  if (Value && opened_with_.size() == static_cast<std::size_t>(ValueBytes))
    std::memcpy(Value, opened_with_.data(), opened_with_.size());
  TGenericForm::CmCancel();
}

// Passes button clicks to Clicked before the base class sees the event, and still forwards the
// event afterwards. OK, Cancel and Help are left out because they have handling of their own.
bool TParamForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && HIWORD(ev.WParam) == BN_CLICKED && ev.Id != IDOK && ev.Id != IDCANCEL &&
      ev.Id != static_cast<UINT>(kHelpButtonId)) {
    Clicked(static_cast<int>(ev.Id));
  }
  return TGenericForm::Find(ev);
}

// The table-driven forms ---------------------------------------------------

TVRecParmForm::TVRecParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, 14, read_only, kVRecRows, Count(kVRecRows)) {}

// The size must agree with the one listed for the form in the type table, as that many bytes are
// copied to and from the caller's value.
TMenuParmForm::TMenuParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, 24, read_only, kMenuRows, Count(kMenuRows)) {}

TPlayParm::TPlayParm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, 18, read_only, kPlayRows, Count(kPlayRows)) {}

void TPlayParm::ShowOwn() { Check(441, Get16(16) != 0); }
// Stores exactly 1 or 0, so another nonzero value that was shown as checked becomes 1.
void TPlayParm::StoreOwn() { Put16(16, Checked(441) ? 1 : 0); }

TPlaySParm::TPlaySParm(TWindow* parent, const char* name, void* value)
    : TParamForm(parent, name, value, 24, 0, kPlaySRows, Count(kPlaySRows)) {}

// A nonzero flag selects control 702 and zero selects 701, so one of the two is always checked.
void TPlaySParm::ShowOwn() {
  const bool discrete = Get16(12) != 0;
  Check(702, discrete);
  Check(701, !discrete);
}

// Reverses the base order: rows are read first and the flag is written only if that did not fail.
// ReadRows writes back all 24 bytes, and the flag goes on top of them.
void TPlaySParm::DoneSteps() {
  if (ReadRows() < 0) return;  // reported; the flag stays as it was
  Put16(12, Checked(701) ? 0 : 1);
}

// The address-type filter ----------------------------------------------------

TAdrTypeFilterDialog::TAdrTypeFilterDialog(TWindow* parent, const char* name, void* value)
    : TParamForm(parent, name, value, 30, 0, nullptr, 0) {}

// The value is fifteen 16-bit flags, flag i at offset 2 * i with control 442 + i. Control 441
// stands for all of them: a single zero flag leaves it unchecked and the separate boxes enabled.
void TAdrTypeFilterDialog::ShowOwn() {
  bool all = true;
  for (int i = 0; i < 15; ++i) {
    const bool on = Get16(2 * i) != 0;
    Check(442 + i, on);
    all = all && on;
  }
  Check(441, all);
  for (int i = 0; i < 15; ++i) EnableItem(442 + i, !all);
}

// Checking 441 checks and locks the fifteen boxes; unchecking it clears them and unlocks them, so
// an earlier selection is not restored.
void TAdrTypeFilterDialog::Clicked(int id) {
  if (id != 441) return;
  const bool all = Checked(441);
  for (int i = 0; i < 15; ++i) {
    Check(442 + i, all);
    EnableItem(442 + i, !all);
  }
}

// While 441 is checked, every flag is stored as 1. The flags are put together locally and replace
// the 30 bytes in one copy.
void TAdrTypeFilterDialog::StoreOwn() {
  unsigned char work[30] = {};
  const bool all = Checked(441);
  for (int i = 0; i < 15; ++i) le::Put16(work + 2 * i, all || Checked(442 + i) ? 1 : 0);
  if (Value) std::memcpy(Value, work, sizeof work);
}

// Handles the Help click here and returns before the base class can act on it; every other event
// goes on to TParamForm.
bool TAdrTypeFilterDialog::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ev.Id == static_cast<UINT>(kHelpButtonId) && HIWORD(ev.WParam) == BN_CLICKED) {
    char dir[MAX_PATH] = {};
    GetHelpDir(dir);
    // No separator is added, so the directory has to end in one.
    const std::string path = std::string(dir) + "pbhelp.hlp";
    if (!WinHelpA(HWindow, path.c_str(), HELP_CONTEXT, 10030))
      ModelMessageBox(HWindow, "Could not load WinHelp program.", "Error", MB_OK | MB_ICONEXCLAMATION);
    ev.Result = 0;
    return true;
  }
  return TParamForm::Find(ev);
}

// Finds a row table by exact, case-sensitive class name. The result points to static data that the
// caller must not free.
const ParamRowSpec* ParamFormRows(const char* form_class, int* count) {
  struct Entry {
    const char* Class;
    const ParamRowSpec* Rows;
    int Count;
  };
  static const Entry kEntries[] = {
      {"TVRecParmForm", kVRecRows, Count(kVRecRows)},
      {"TMenuParmForm", kMenuRows, Count(kMenuRows)},
      {"TPlayParm", kPlayRows, Count(kPlayRows)},
      {"TPlaySParm", kPlaySRows, Count(kPlaySRows)},
  };
  // Cleared first, so an unknown or null class gives a null table together with a count of 0.
  if (count) *count = 0;
  for (const Entry& e : kEntries)
    if (form_class && std::strcmp(form_class, e.Class) == 0) {
      if (count) *count = e.Count;
      return e.Rows;
    }
  return nullptr;
}
