// The voice-entry and voice-menu parameter forms.
#include <modeldlg/entryparm.h>

#include <array>
#include <new>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/user.h>

#include <kxmodel/codes.h>
#include <modeldlg/keymap.h>

namespace {

// Key-map masks of the keyboard digit-entry value, in mask order.
constexpr int kMaskOffset[TEntryKParm::kMasks] = {0, 4, 8, 12, 16, 20, 24, 34};
// These flags of 16 bits lie between the mask at 24 and the one at 34, which is why the last mask
// breaks the step of four.
constexpr int kFlagOffset[3] = {28, 30, 32};  // clear type-ahead, verify each, assume silence
// The controls run in step with the masks: mask 2 has field 603 and button 403. The flag boxes are
// 441 to 443.
constexpr int kMaskField = 601, kMaskButton = 401, kFlagBox = 441;

constexpr double kMaxLong = 2147483647.0;
const ParamRowSpec kSpeechRows[] = {
    {"Confidence Th", 601, 3, 3, 0, 0, kMaxLong, 1, nullptr},
    {"Minimum Conf", 602, 3, 3, 4, 0, kMaxLong, 1, nullptr},
    {"Vocabulary ID", 603, 3, 2, 8, 0, kMaxLong, 1, nullptr},
    {"Subvocabulary", 604, 3, 2, 10, 0, kMaxLong, 1, nullptr},
};
// These flags follow the last speech row, at offset 10, in the same value.
constexpr int kCutThrough = 12, kBeepBefore = 14, kDiscrete = 16;
constexpr int kOtherBits = 5;

// The types of these forms; template, caption and help key come from the
// catalogue of the parameter-structure forms.
constexpr int kEntryTypes[] = {9, 10, 11, 23, 24, 25, 36, 37, 14};
constexpr int kEntryTypeCount = sizeof kEntryTypes / sizeof kEntryTypes[0];

}  // namespace

// The table is filled once, on the first call, and the returned pointer into it stays valid. A
// type without a form in the catalogue keeps a null Resource and is answered with null, like an
// unlisted type.
const EntryParamFormInfo* FindEntryParamForm(int type) {
  static const std::array<EntryParamFormInfo, kEntryTypeCount> forms = [] {
    std::array<EntryParamFormInfo, kEntryTypeCount> all{};
    for (int i = 0; i < kEntryTypeCount; ++i) {
      const ParamFormInfo* f = FindParamForm(kEntryTypes[i]);
      all[i] = {kEntryTypes[i], f ? f->Resource : nullptr, f ? f->Caption : nullptr, f ? f->HelpKey : nullptr};
    }
    return all;
  }();
  for (const EntryParamFormInfo& f : forms)
    if (f.Type == type && f.Resource) return &f;
  return nullptr;
}

// The result is a new form, or null for a type without a form, a null value or no memory. Two
// pairs of types share a class, and read_only reaches just the file and entry parameter forms.
TGenericForm* MakeEntryParamForm(int type, TWindow* parent, void* value, int read_only) {
  const EntryParamFormInfo* f = FindEntryParamForm(type);
  if (!f || !value) return nullptr;
  switch (type) {
    case TYPE_ENTRYKPARM: return new (std::nothrow) TEntryKParm(parent, f->Resource, value);
    case TYPE_ENTRYSPARM: return new (std::nothrow) TEntrySParm(parent, f->Resource, value);
    case TYPE_ENTRYPARM:
    case TYPE_MENUPARM: return new (std::nothrow) TOtherParm(parent, f->Resource, value);
    case TYPE_MENUKPARM: return new (std::nothrow) TMenuKParm(parent, f->Resource, value);
    case TYPE_MENUSPARM: return new (std::nothrow) TMenuSParm(parent, f->Resource, value);
    case TYPE_FILEPARMS:
    case TYPE_MAILPARMS: return new (std::nothrow) TFileParmForm(parent, f->Resource, value, read_only);
    case TYPE_ENTRYPARMS: return new (std::nothrow) TEntParmForm(parent, f->Resource, value, read_only);
    default: return nullptr;
  }
}

// TEntryKParm ------------------------------------------------------------

TEntryKParm::TEntryKParm(TWindow* parent, const char* name, void* value)
    : TParamForm(parent, name, value, kValueSize, 0, nullptr, 0) {}

void TEntryKParm::ShowMasks() {
  for (int k = 0; k < kMasks; ++k) SetItemText(kMaskField + k, FormatKeyMask(Masks[k]).c_str());
}

// The masks are copied into Masks, the working set that the key maps edit. The value itself gets
// them back in StoreOwn.
void TEntryKParm::ShowOwn() {
  for (int k = 0; k < kMasks; ++k) Masks[k] = Get32(kMaskOffset[k]);
  ShowMasks();
  for (int i = 0; i < 3; ++i) Check(kFlagBox + i, Get16(kFlagOffset[i]) != 0);
}

void TEntryKParm::Clicked(int id) {
  const int k = id - kMaskButton;
  // Button ids become mask numbers, 403 giving k = 2. Mask 0 is left out and has no key map here.
  if (k < 1 || k >= kMasks) return;
  // The keys held by the other masks are collected first, for the key map to take into account.
  const std::uint32_t used = OtherKeyMasks(Masks, kMasks, k);
  TKboardParm* map = new (std::nothrow) TKboardParm(this, "RZ_VCE_KEYMAP_PARM", &Masks[k], used);
  if (!map) {
    ReportStoreError(kErrOutOfMemory);
    return;
  }
  map->Execute();
  delete map;
  // Runs after the map closes, whatever its result, and settles the whole set around mask k; the
  // fields are then shown anew because other masks may have changed too.
  AssignKeyMasks(Masks, kMasks, k);
  ShowMasks();
}

void TEntryKParm::StoreOwn() {
  for (int k = 0; k < kMasks; ++k) Put32(kMaskOffset[k], Masks[k]);
  // Any nonzero flag was shown as checked and is stored as 1.
  for (int i = 0; i < 3; ++i) Put16(kFlagOffset[i], Checked(kFlagBox + i) ? 1 : 0);
}

// TEntrySParm and TMenuSParm -----------------------------------------------

TEntrySParm::TEntrySParm(TWindow* parent, const char* name, void* value, int value_size)
    : TParamForm(parent, name, value, value_size, 0, kSpeechRows, 4) {}

void TEntrySParm::ShowOwn() {
  Check(441, Get16(kCutThrough) != 0);
  Check(442, Get16(kBeepBefore) != 0);
}

void TEntrySParm::StoreOwn() {
  Put16(kCutThrough, Checked(441) ? 1 : 0);
  Put16(kBeepBefore, Checked(442) ? 1 : 0);
}

void TEntrySParm::DoneSteps() {
  // The check boxes are stored just when ReadRows returns 0, so a refused row does not leave the
  // flags half updated.
  if (ReadRows() == 0) StoreOwn();
}

// The menu value goes beyond the entry value with its flag at offset 16, so it passes its own size
// to the base.
TMenuSParm::TMenuSParm(TWindow* parent, const char* name, void* value) : TEntrySParm(parent, name, value, kValueSize) {}

void TMenuSParm::ShowOwn() {
  TEntrySParm::ShowOwn();
  // Boxes 701 and 702 form a pair, and exactly one is checked: 701 for zero, 702 for anything
  // else.
  const bool discrete = Get16(kDiscrete) != 0;
  Check(701, !discrete);
  Check(702, discrete);
}

void TMenuSParm::StoreOwn() {
  TEntrySParm::StoreOwn();
  // Box 701 alone decides the stored value, 0 when checked and 1 when not.
  Put16(kDiscrete, Checked(701) ? 0 : 1);
}

// TOtherParm and TMenuKParm ------------------------------------------------

TOtherParm::TOtherParm(TWindow* parent, const char* name, void* value)
    : TParamForm(parent, name, value, 4, 0, nullptr, 0) {}

void TOtherParm::ShowOwn() {
  const std::uint32_t v = Get32(0);
  // Bits 0 to 4 belong to boxes 441 to 445, so 0x12 checks 442 and 445.
  for (int i = 0; i < kOtherBits; ++i) Check(441 + i, (v >> i) & 1u);
}

void TOtherParm::StoreOwn() {
  // The word is built from zero, so bits above the fifth are not carried over from the old value.
  std::uint32_t v = 0;
  for (int i = 0; i < kOtherBits; ++i)
    if (Checked(441 + i)) v |= 1u << i;
  Put32(0, v);
}

TMenuKParm::TMenuKParm(TWindow* parent, const char* name, void* value)
    : TParamForm(parent, name, value, 4, 0, nullptr, 0) {}

// Only the exact value 1 shows as checked; any other value shows as unchecked and is stored as 0
// if the box is left alone.
void TMenuKParm::ShowOwn() { Check(441, Get32(0) == 1); }
void TMenuKParm::StoreOwn() { Put32(0, Checked(441) ? 1 : 0); }

// Parm2Form --------------------------------------------------------------

namespace {
constexpr int kGridBase = 401, kAllBox = 578;
constexpr int kTerminateRow = 6;
// The units of 16 bits each follow their two skip amounts: 28 and 32, then 36; 38 and 42, then 46.
constexpr int kLargeUnit = 36, kSmallUnit = 46;
const ParamRowSpec kPlayKeyRows[] = {
    {"Large Skip Forward", 545, 3, 3, 28, 0, kMaxLong, 1, nullptr},
    {"Large Skip Backward", 546, 3, 3, 32, 0, kMaxLong, 1, nullptr},
    {"Small Skip Forward", 547, 3, 3, 38, 0, kMaxLong, 1, nullptr},
    {"Small Skip Backward", 548, 3, 3, 42, 0, kMaxLong, 1, nullptr},
};
// Each row of the grid takes 16 ids: row 6 and key 3 give 401 + 96 + 3 = 500. Row 6 ends at 512,
// just before the unit buttons at 513.
int Cell(int row, int key) { return kGridBase + 16 * row + key; }
// Bit 16 is taken out of the comparison, so a mask and a key that have nothing but that bit in
// common do not match. Storing uses the full key value.
bool KeyIn(std::uint32_t mask, int key) { return (mask & GridKeyDigitValue(key) & ~0x10000u) != 0; }
}  // namespace

Parm2Form::Parm2Form(TWindow* parent, const char* name, void* record)
    : TParamForm(parent, name, record, kRecordSize, 0, kPlayKeyRows, 4) {}

// Switching on leaves the terminate row alone checked and locks the grid. Switching off unlocks it
// but keeps the checks, so the user starts from all keys terminating.
void Parm2Form::AllMode(bool on) {
  for (int key = 0; key < kGridKeyCount; ++key)
    for (int row = 0; row < kMasks; ++row) {
      if (on) Check(Cell(row, key), row == kTerminateRow);
      EnableItem(Cell(row, key), !on);
    }
}

void Parm2Form::ShowOwn() {
  const std::uint32_t terminate = Get32(4 * kTerminateRow);
  // The all state has no flag of its own; it is recognised by the terminate mask being equal to
  // kAllKeys.
  const bool all = terminate == kAllKeys;
  Check(kAllBox, all);
  for (int key = 0; key < kGridKeyCount; ++key)
    for (int row = 0; row < kMasks; ++row) Check(Cell(row, key), !all && KeyIn(Get32(4 * row), key));
  // The loop above has cleared the grid in this case, and AllMode then checks the terminate row
  // and locks the boxes.
  if (all) AllMode(true);
  Check(513, Get16(kLargeUnit) == 0);
  Check(514, Get16(kLargeUnit) != 0);
  Check(515, Get16(kSmallUnit) == 0);
  Check(516, Get16(kSmallUnit) != 0);
}

void Parm2Form::Clicked(int id) {
  if (id == kAllBox) AllMode(Checked(kAllBox));
}

void Parm2Form::StoreOwn() {
  // The masks start at zero, so in the all state the other rows are stored empty. Otherwise a key
  // goes into the mask of each row where it is checked.
  std::uint32_t masks[kMasks] = {};
  if (Checked(kAllBox)) {
    masks[kTerminateRow] = kAllKeys;
  } else {
    for (int key = 0; key < kGridKeyCount; ++key)
      for (int row = 0; row < kMasks; ++row)
        if (Checked(Cell(row, key))) masks[row] |= GridKeyDigitValue(key);
  }
  for (int row = 0; row < kMasks; ++row) Put32(4 * row, masks[row]);
  // Zero belongs to the first button of each pair, and any other unit is stored back as 1.
  Put16(kLargeUnit, Checked(513) ? 0 : 1);
  Put16(kSmallUnit, Checked(515) ? 0 : 1);
}

// Returns 1 when the form closes with IDOK and 0 otherwise, a null record included.
int RunPlayKeyDefinitions(TWindow* parent, unsigned char* record) {
  if (!record) return 0;
  Parm2Form form(parent, "DIALOG_PARM2", record);
  form.SetCaption("Key Definitions for Use While Playing");
  return form.Execute() == IDOK ? 1 : 0;
}

// TFileParmForm ----------------------------------------------------------

namespace {
constexpr int kFileKeys = 12;
// Rows in the order a key's first mask is looked for; ignore has no mask.
constexpr int kFileRowBase[5] = {401, 433, 449, 467, 417};  // top, forward, backward, terminate, ignore
// The offsets go with the first four entries of kFileRowBase. The gap from 14 to 23 holds the two
// skip amounts and the toss flag.
constexpr int kFileMaskOffset[4] = {2, 6, 10, 24};
constexpr int kFileAmountRows = 2;
const ParamRowSpec kFileRows[] = {
    {"Bytes to Skip Forward", 571, 3, 3, 14, 0, kMaxLong, 1, nullptr},
    {"Bytes to Skip Backward", 572, 3, 3, 18, 0, kMaxLong, 1, nullptr},
};
constexpr int kFileAllBox = 483, kFileTossBox = 484, kFileToss = 22;
}  // namespace

TFileParmForm::TFileParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, kValueSize, read_only, kFileRows, kFileAmountRows) {}

void TFileParmForm::AllMode(bool on) {
  for (int key = 0; key < kFileKeys; ++key) {
    // Row 3, terminate, is left out of this list: its boxes are checked below, but their enabled
    // state is not touched.
    for (int row : {0, 1, 2, 4}) {
      if (on) Check(kFileRowBase[row] + key, false);
      EnableItem(kFileRowBase[row] + key, !on);
    }
    if (on) Check(kFileRowBase[3] + key, true);
  }
}

void TFileParmForm::ShowOwn() {
  Check(kFileTossBox, Get16(kFileToss) != 0);
  const bool all = Get32(kFileMaskOffset[3]) == kAllKeys;
  Check(kFileAllBox, all);
  if (all) {
    AllMode(true);
    // AllMode has set the boxes, and the loop below would check just the first matching row.
    return;
  }
  for (int key = 0; key < kFileKeys; ++key) {
    // A key shows in one row, the first whose mask holds it, or in the ignore row if none does. A
    // key in both the forward and the terminate mask shows as forward, and storing the form
    // unchanged then drops it from terminate.
    int chosen = 4;
    for (int row = 0; row < 4 && chosen == 4; ++row)
      if ((Get32(kFileMaskOffset[row]) & GridKeyDigitValue(key) & ~0x10000u) != 0) chosen = row;
    for (int row = 0; row < 5; ++row) Check(kFileRowBase[row] + key, row == chosen);
  }
}

void TFileParmForm::Clicked(int id) {
  if (id == kFileAllBox) AllMode(Checked(kFileAllBox));
}

void TFileParmForm::StoreOwn() {
  std::uint32_t masks[4] = {};
  if (Checked(kFileAllBox)) {
    masks[3] = kAllKeys;
  } else {
    for (int key = 0; key < kFileKeys; ++key)
      for (int row = 0; row < 4; ++row)
        if (Checked(kFileRowBase[row] + key)) masks[row] |= GridKeyDigitValue(key);
  }
  for (int row = 0; row < 4; ++row) Put32(kFileMaskOffset[row], masks[row]);
  Put16(kFileToss, Checked(kFileTossBox) ? 1 : 0);
}

// TEntParmForm -----------------------------------------------------------

namespace {
// Masked rows in the order a key's first mask is looked for; accept last.
constexpr int kEntRowBase[6] = {425, 441, 514, 457, 492, 409};  // ignore, terminate, and save, abort, decimal, accept
// The offsets follow the order of kEntRowBase, not their place in the value. Accept has no entry,
// as it means that no mask holds the key.
constexpr int kEntMaskOffset[5] = {10, 2, 52, 6, 44};
// The first-abort row stands outside the exclusive rows, with its own mask, so a key can be in it
// as well as in one of them.
constexpr int kFirstAbortBase = 474, kFirstAbortOffset = 36;
constexpr int kTextDisplay = 56;
const char* const kTextDisplays[4] = {"Display As Is", "Display As 'X'", "Display As Alphabetic Characters", "No Echo"};
// These rows fill the places between the masks. The upper limit 32767 on the two counts is the
// largest signed 16-bit number.
const ParamRowSpec kEntRows[] = {
    {"Num Times to Repeat Menu", 401, 3, 2, 14, -1, 32767, 1, nullptr},
    {"Num Wrong Ans Allowed", 403, 3, 2, 16, -1, 32767, 1, nullptr},
    {"Time to Wait (mSeconds)", 402, 3, 3, 18, -1, kMaxLong, 1, nullptr},
    {"Wrong Answer Resets No Answer", 404, 1, 2, 22, 0, 0, 0, nullptr},
    {"Ignore 'File Not Found' Errors", 406, 1, 2, 24, 0, 0, 0, nullptr},
    {"Allow Interrupt of Error Messages", 408, 1, 2, 26, 0, 0, 0, nullptr},
    {"Allow Interrupt of Main Prompt", 407, 1, 2, 28, 0, 0, 0, nullptr},
    {"Clear Previous Type-Ahead", 405, 1, 2, 32, 0, 0, 0, nullptr},
    {"Do Verification on Silence", 473, 1, 2, 34, 0, 0, 0, nullptr},
    {"Verify on Each Key Press", 490, 1, 2, 40, 0, 0, 0, nullptr},
    {"Don't Repeat Main Prompt on Errors", 491, 1, 2, 42, 0, 0, 0, nullptr},
};
}  // namespace

TEntParmForm::TEntParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, kValueSize, read_only, kEntRows, sizeof kEntRows / sizeof kEntRows[0]) {}

void TEntParmForm::ShowOwn() {
  HWND list = GetDlgItem(HWindow, 511);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const char* t : kTextDisplays) ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  const int shown = Get16(kTextDisplay);
  // A stored value outside 0 to 3 leaves the list without a selection.
  if (shown >= 0 && shown < 4) ::SendMessageA(list, LB_SETCURSEL, WPARAM(shown), 0);
  // The display list is disabled, and StoreOwn does not write its setting, so the value passes
  // through unchanged.
  for (int id : {511, 512, 530}) EnableItem(id, false);
  for (int id : {401, 402, 403}) SendDlgItemMessageA(HWindow, id, EM_LIMITTEXT, 30, 0);
  for (int key = 0; key < kGridKeyCount; ++key) {
    const std::uint32_t bits = GridKeyDigitValue(key) & ~0x10000u;
    // Starts at the accept row, which stays chosen when no mask holds the key. The search stops at
    // the first match, so a key in both the ignore and the abort mask shows as ignored.
    int chosen = 5;
    for (int row = 0; row < 5 && chosen == 5; ++row)
      if (Get32(kEntMaskOffset[row]) & bits) chosen = row;
    for (int row = 0; row < 6; ++row) Check(kEntRowBase[row] + key, row == chosen);
    Check(kFirstAbortBase + key, (Get32(kFirstAbortOffset) & bits) != 0);
  }
}

// Builds the masks afresh from the boxes. The accept row is not read, so a key checked there alone
// goes into none of the five masks, and first abort is gathered apart from them.
void TEntParmForm::StoreOwn() {
  std::uint32_t masks[5] = {};
  std::uint32_t first = 0;
  for (int key = 0; key < kGridKeyCount; ++key) {
    for (int row = 0; row < 5; ++row)
      if (Checked(kEntRowBase[row] + key)) masks[row] |= GridKeyDigitValue(key);
    if (Checked(kFirstAbortBase + key)) first |= GridKeyDigitValue(key);
  }
  for (int row = 0; row < 5; ++row) Put32(kEntMaskOffset[row], masks[row]);
  Put32(kFirstAbortOffset, first);
}
