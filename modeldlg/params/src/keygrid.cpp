// The key-grid parameter forms.
#include <modeldlg/keygrid.h>

#include <cstdlib>

#include <windows.h>

#include <kxmodel/codes.h>
#include <kxmodel/messages.h>
#include <kxmodel/records.h>
#include <modeldlg/varpick.h>

namespace {

// A click on a grid radio: the other buttons of the same key go off, so a
// key stays in one action whatever the control grouping does.
void KeepOneRow(TParamForm* form, HWND dlg, int id, const int* row_base, int rows, int keys, int stride = 0) {
  // Row bases need not be contiguous, so every row is tried until id falls within its keys. In the
  // record form id 435 fails row 0 (offset 34) and row 1 (offset 18), then matches row 2 with k =
  // 2, and 403, 419, 451, 503 and 469 are cleared.
  for (int r = 0; r < rows; ++r) {
    // With a stride only row_base[0] is read and the rows are evenly spaced: base 601 and stride
    // 12 put id 626 in row 2 (base 625) as key 1.
    const int base = stride ? row_base[0] + stride * r : row_base[r];
    const int k = id - base;
    // An id that belongs to no row runs through the loop without any change, so a form may pass on
    // clicks of its other controls.
    if (k < 0 || k >= keys) continue;
    for (int other = 0; other < rows; ++other) {
      const int oid = (stride ? row_base[0] + stride * other : row_base[other]) + k;
      if (other != r) ::CheckDlgButton(dlg, oid, BST_UNCHECKED);
    }
    ::CheckDlgButton(dlg, id, BST_CHECKED);
    return;
  }
}

// A negative bit number means the key has no place in the map; it is tested first because shifting
// by a negative count is undefined.
bool InMap(std::uint32_t mask, int k) {
  const int bit = GridKeyMapBit(k);
  return bit >= 0 && ((mask >> bit) & 1u) != 0;
}

// The marker bit is left out of the comparison, so sharing only the marker does not count as
// holding the key.
bool InDigits(std::uint32_t mask, int k) { return (mask & GridKeyDigitValue(k) & ~kKeyDigitMarker) != 0; }

}  // namespace

// ToneParm ---------------------------------------------------------------

namespace {
const ParamRowSpec kToneRows[] = {{"Ignore Previous Type-Ahead", 465, 1, 2, 0, 0, 0, 0, nullptr}};
constexpr int kToneBase[4] = {401, 417, 433, 449};  // Accept, Ignore, Terminate, Terminate && Save
// Value offsets of the masks, in the same row order as kToneBase; both are indexed by the same r.
constexpr int kToneOffsets[4] = {2, 6, 10, 14};
}  // namespace

TToneParmForm::TToneParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, 18, read_only, kToneRows, 1) {}

// The Accept mask at offset 2 is not read: a key found in none of the other three shows as
// Accepted. When a key is in several masks, the first of Ignore, Terminate and Terminate && Save
// wins.
void TToneParmForm::ShowOwn() {
  const std::uint32_t ignore = Get32(6), term = Get32(10), keep = Get32(14);
  for (int k = 0; k < kGridKeyCount; ++k) {
    int row = 0;
    if (InMap(ignore, k))
      row = 1;
    else if (InMap(term, k))
      row = 2;
    else if (InMap(keep, k))
      row = 3;
    for (int r = 0; r < 4; ++r) Check(kToneBase[r] + k, r == row);
  }
  SetHelpID("ToneParms");
}

// All four masks are rebuilt from the buttons, Accept included, so the stored Accept mask follows
// the grid even though ShowOwn does not read it.
void TToneParmForm::StoreOwn() {
  Put16(0, Checked(465) ? 1 : 0);
  std::uint32_t masks[4] = {0, 0, 0, 0};
  for (int k = 0; k < kGridKeyCount; ++k)
    for (int r = 0; r < 4; ++r)
      if (Checked(kToneBase[r] + k)) masks[r] |= 1u << GridKeyMapBit(k);
  for (int r = 0; r < 4; ++r) Put32(kToneOffsets[r], masks[r]);
}

void TToneParmForm::Clicked(int id) { KeepOneRow(this, HWindow, id, kToneBase, 4, kGridKeyCount); }

// RecordParm -------------------------------------------------------------

namespace {
const ParamRowSpec kRecRows[] = {
    {"Min Record Length to Keep:", 571, 3, 3, 10, 0, 2147483647.0, 1, nullptr},
    {"Times to Play Menu; -1=Infinite", 572, 3, 2, 34, -1, 2147483647.0, 1, nullptr},
};
// Accept, Listen, Re-record, Continue Recording, Abort, Ignore.
constexpr int kRecBase[6] = {401, 417, 433, 449, 501, 467};
// Five offsets for six button rows: Ignore, the last row, has no mask of its own and stands for a
// key that is in none of the five.
constexpr int kRecOffsets[5] = {14, 18, 22, 26, 30};
// The order in which set-up looks for a key's row.
constexpr int kRecShowOrder[5] = {0, 2, 3, 1, 4};
// Boxes 486 to 497 choose the termination keys. They are independent of the action grid, so a key
// may terminate and also have an action.
constexpr int kRecTermBase = 486;
constexpr int kGridKeys12 = 12;
}  // namespace

TRecParmForm::TRecParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, 36, read_only, kRecRows, 2) {}

// Each key gets its termination box and exactly one action row. Row 5, Ignore, is the fallback; a
// key in both the Listen and the Re-record mask shows as Re-record, because kRecShowOrder tries
// row 2 before row 1.
void TRecParmForm::ShowOwn() {
  Check(484, Get16(2) != 0);
  Check(485, Get16(8) != 0);
  const std::uint32_t term = Get32(4);
  for (int k = 0; k < kGridKeys12; ++k) {
    Check(kRecTermBase + k, InDigits(term, k));
    int row = 5;
    for (int r : kRecShowOrder)
      if (InDigits(Get32(kRecOffsets[r]), k)) {
        row = r;
        break;
      }
    for (int r = 0; r < 6; ++r) Check(kRecBase[r] + k, r == row);
  }
}

// Only rows 0 to 4 are collected, so a key on Ignore ends up in no mask. As the grid shows one row
// per key, a key that was in two masks is stored in one.
void TRecParmForm::StoreOwn() {
  std::uint32_t masks[5] = {0, 0, 0, 0, 0};
  Put16(2, Checked(484) ? 1 : 0);
  Put16(8, Checked(485) ? 1 : 0);
  std::uint32_t term = 0;
  for (int k = 0; k < kGridKeys12; ++k) {
    if (Checked(kRecTermBase + k)) term |= GridKeyDigitValue(k);
    for (int r = 0; r < 5; ++r)
      if (Checked(kRecBase[r] + k)) masks[r] |= GridKeyDigitValue(k);
  }
  Put32(4, term);
  for (int r = 0; r < 5; ++r) Put32(kRecOffsets[r], masks[r]);
}

void TRecParmForm::Clicked(int id) { KeepOneRow(this, HWindow, id, kRecBase, 6, kGridKeys12); }

// MulMailParm ------------------------------------------------------------

namespace {
const ParamRowSpec kMulRows[] = {{"Number of Msgs to Play", 571, 3, 2, 46, -1, 2147483647.0, 1, nullptr}};
constexpr int kMulBase[1] = {601};
constexpr int kMulRowsCount = 11;  // ten masks and Ignore
constexpr int kMulOrderFirst = 733;
}  // namespace

TMulParmForm::TMulParmForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, 50, read_only, kMulRows, 1) {}

// The ten masks lie at offsets 4 to 40, four bytes each, and end right before the order number at
// 44. A key in none of them goes to row 10, Ignore; in several, the lowest row wins.
void TMulParmForm::ShowOwn() {
  Check(484, Get16(2) != 0);
  Check(485, Get16(48) != 0);
  for (int k = 0; k < kGridKeys12; ++k) {
    int row = 10;
    for (int r = 0; r < 10; ++r)
      if (InDigits(Get32(4 + 4 * r), k)) {
        row = r;
        break;
      }
    for (int r = 0; r < kMulRowsCount; ++r) Check(601 + 12 * r + k, r == row);
  }
  // Orders 1 to 7 select radios 733 to 739; any other number leaves all seven off.
  const int order = Get16(44);
  for (int i = 0; i < 7; ++i) Check(kMulOrderFirst + i, order == i + 1);
}

void TMulParmForm::StoreOwn() {
  std::uint32_t masks[10] = {};
  Put16(2, Checked(484) ? 1 : 0);
  Put16(48, Checked(485) ? 1 : 0);
  // The order is written only for a checked radio, so with none checked the stored number stays as
  // it was.
  for (int i = 0; i < 7; ++i)
    if (Checked(kMulOrderFirst + i)) Put16(44, static_cast<std::int16_t>(i + 1));
  for (int k = 0; k < kGridKeys12; ++k)
    for (int r = 0; r < 10; ++r)
      if (Checked(601 + 12 * r + k)) masks[r] |= GridKeyDigitValue(k);
  for (int r = 0; r < 10; ++r) Put32(4 + 4 * r, masks[r]);
}

// Eleven rows of twelve buttons take ids 601 to 732; the order radios start right after, at 733.
void TMulParmForm::Clicked(int id) {
  if (id >= 601 && id < 601 + 12 * kMulRowsCount) KeepOneRow(this, HWindow, id, kMulBase, kMulRowsCount, 12, 12);
}

// MsgParm ----------------------------------------------------------------

namespace {
// Key boxes in grid order "1".."9", "0", "*", "#".
constexpr int kMsgKeyIds[12] = {198, 199, 200, 201, 202, 203, 204, 205, 206, 197, 207, 208};
constexpr std::uint32_t kSaveKeyForTypeAhead = 0x10001;
constexpr int kMsgValueSize = 12;

// Called while the base class is being constructed, so the value must be found or made here.
// SetupSymbol takes precedence over ChosenSymbol. A new value is attached to the symbol at once
// and stays there however the form ends. Null results when the parent is no TVarPick, no symbol is
// chosen or memory runs out.
void* ValueOfPickerChoice(TWindow* parent) {
  auto* picker = dynamic_cast<TVarPick*>(parent);
  Symbol* s = picker ? (picker->SetupSymbol ? picker->SetupSymbol : picker->ChosenSymbol) : nullptr;
  if (!s) return nullptr;
  if (!s->Variable) {
    auto* v = static_cast<unsigned char*>(std::calloc(kMsgValueSize, 1));
    if (!v) {
      ModelMessageBox(nullptr, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP);
      return nullptr;
    }
    InitParamValue(13, v, kMsgValueSize);
    s->Variable = v;
  }
  return s->Variable;
}
}  // namespace

TMsgParm::TMsgParm(TWindow* parent, const char* name)
    : TParamForm(parent, name, ValueOfPickerChoice(parent), kMsgValueSize, 0, nullptr, 0) {}

void TMsgParm::EnableKeys(bool on) {
  for (int id : kMsgKeyIds) EnableItem(id, on);
}

// Three masks have a radio of their own and are tested before any key is decoded: all keys (191),
// zero (192) and kSaveKeyForTypeAhead (194). For these the key boxes are disabled; any other mask
// selects 193 and fills the boxes.
void TMsgParm::ShowOwn() {
  Check(195, Get16(2) != 0);
  Check(196, Get16(6) != 0);
  for (int id = 191; id <= 194; ++id) Check(id, false);
  const std::uint32_t term = Get32(8);
  if (term == kAllKeyDigits || term == 0 || term == kSaveKeyForTypeAhead) {
    Check(term == kAllKeyDigits ? 191 : term == 0 ? 192 : 194, true);
    EnableKeys(false);
    return;
  }
  Check(193, true);
  EnableKeys(true);
  for (int k = 0; k < 12; ++k) Check(kMsgKeyIds[k], InDigits(term, k));
}

// Only the enabling of the key boxes changes; their check marks are left alone, so going back to
// 193 brings back the earlier choice.
void TMsgParm::Clicked(int id) {
  if (id == 191 || id == 192 || id == 194) EnableKeys(false);
  if (id == 193) EnableKeys(true);
}

// The key boxes count only when none of 191, 192 and 194 is checked. With 193 and no key checked
// the mask is 0, which ShowOwn shows as 192 the next time.
void TMsgParm::StoreOwn() {
  Put16(2, Checked(195) ? 1 : 0);
  Put16(6, Checked(196) ? 1 : 0);
  std::uint32_t term = 0;
  if (Checked(191)) {
    term = kAllKeyDigits;
  } else if (Checked(192)) {
    term = 0;
  } else if (Checked(194)) {
    term = kSaveKeyForTypeAhead;
  } else {
    for (int k = 0; k < 12; ++k)
      if (Checked(kMsgKeyIds[k])) term |= GridKeyDigitValue(k);
  }
  Put32(8, term);
}
