// Keyboard maps and the forms that assign keys to actions with them.
#include <modeldlg/keymap.h>

#include <cstdlib>
#include <new>
#include <string>

#include <windows.h>

#include <kxmodel/codes.h>
#include <kxmodel/messages.h>

namespace {

// A key's box id is this base plus its bit number in the mask: box 444 is bit 3.
constexpr int kFirstKeyBox = 441;
constexpr int kDialPadBox = 469, kLetterBox = 470, kSoftKeyBox = 471;
constexpr const char* kConflictCaption = "Key Already Used";

// Zero means that id is not a group box; SelectionChange relies on this to tell a group from a
// single key.
std::uint32_t GroupMask(int id) {
  return id == kDialPadBox ? kDialPadKeys : id == kLetterBox ? kLetterKeys : id == kSoftKeyBox ? kSoftKeys : 0;
}

bool IsChecked(HWND dlg, int id) { return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
void SetCheck(HWND dlg, int id, bool on) { ::CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace

// MyGroupBox ---------------------------------------------------------------

MyGroupBox::MyGroupBox(HWND dialog, int id, std::uint32_t used) : Used(used), dialog_(dialog), id_(id) {}

// Runs after the box has changed, so refusing means clearing it again. Used is only read here: the
// other masks lose their keys later, in TKeyMaskForm::EditMask, once the map has closed.
void MyGroupBox::SelectionChange(int id) {
  if (suppress_) return;
  if (const std::uint32_t group = GroupMask(id)) {
    // Clearing a group box asks nothing and leaves the key boxes of the group as they are.
    if (!IsChecked(dialog_, id)) return;
    bool take = true;
    // One overlapping key is enough, and a single question covers the whole group.
    if (Used & group) {
      const char* question = id == kDialPadBox
                                 ? "    Some of these keys are used by another mask.\n    Do you want to set new mask "
                                   "and disable old ?"
                                 : "Some of these keys are used by another mask.\n Do you want to set this mask and "
                                   "disable old ?";
      take = ModelMessageBox(dialog_, question, kConflictCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    if (!take) {
      SetCheck(dialog_, id, false);
      return;
    }
    // While the counter is above zero a nested call returns at once, so checking the group's boxes
    // cannot raise a question for each key.
    ++suppress_;
    // Keys outside the group keep their state; a group of bits 0 and 2 would check boxes 441 and
    // 443 only.
    for (int i = 0; i < kKeyMapKeyCount; ++i)
      if ((group >> i) & 1u) SetCheck(dialog_, kFirstKeyBox + i, true);
    --suppress_;
    return;
  }
  const int key = id - kFirstKeyBox;
  if (key < 0 || key >= kKeyMapKeyCount || !IsChecked(dialog_, id)) return;
  // A key that no other mask holds needs no question. With Used = 8, box 444 (key 3) asks and box
  // 443 (key 2) does not.
  if (!((Used >> key) & 1u)) return;
  if (ModelMessageBox(dialog_, "This key is used by another mask.\n Do you want to set this mask and disable old ?",
                      kConflictCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
    SetCheck(dialog_, id, false);
}

// TKboardParm --------------------------------------------------------------

TKboardParm::TKboardParm(TWindow* parent, const char* name, std::uint32_t* mask, std::uint32_t used)
    : TBaseDialog(parent, name), mask_(mask), working_(mask ? *mask : 0), used_(used) {}

TKboardParm::~TKboardParm() { delete group_; }

// An earlier group_ is deleted first, so a repeated set-up does not leak it. If the new one cannot
// be allocated the dialog still works, but without conflict questions, since Find tests group_.
// The group boxes start cleared even when working_ holds all their keys.
void TKboardParm::SetupWindow() {
  TBaseDialog::SetupWindow();
  delete group_;
  group_ = new (std::nothrow) MyGroupBox(HWindow, 10, used_);
  if (!group_) ModelMessageBox(HWindow, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP);
  for (int i = 0; i < kKeyMapKeyCount; ++i) SetCheck(HWindow, kFirstKeyBox + i, (working_ >> i) & 1u);
  for (int id : {kDialPadBox, kLetterBox, kSoftKeyBox}) SetCheck(HWindow, id, false);
}

// The result is the union of the checked key boxes and the full masks of the checked group boxes.
// This is the one place where the caller's mask is written.
bool TKboardParm::CanClose() {
  std::uint32_t mask = 0;
  for (int i = 0; i < kKeyMapKeyCount; ++i)
    if (IsChecked(HWindow, kFirstKeyBox + i)) mask |= 1u << i;
  for (int id : {kDialPadBox, kLetterBox, kSoftKeyBox})
    if (IsChecked(HWindow, id)) mask |= GroupMask(id);
  working_ = mask;
  if (mask_) *mask_ = mask;
  return true;
}

// Ids 441 to 471 cover the key boxes and the three group boxes. Their clicks count as handled even
// without a group_; everything else goes to the base dialog.
bool TKboardParm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && HIWORD(ev.WParam) == BN_CLICKED && ev.Id >= static_cast<UINT>(kFirstKeyBox) &&
      ev.Id <= static_cast<UINT>(kSoftKeyBox)) {
    if (group_) group_->SelectionChange(static_cast<int>(ev.Id));
    return true;
  }
  return TBaseDialog::Find(ev);
}

// TKeyMaskForm -------------------------------------------------------------

TKeyMaskForm::TKeyMaskForm(TWindow* parent, const char* name, void* value, int value_size, int read_only,
                           const ParamRowSpec* rows, int row_count, const MaskSpec* masks, int mask_count)
    : TParamForm(parent, name, value, value_size, read_only, rows, row_count),
      Masks(static_cast<std::size_t>(mask_count), 0u),
      specs_(masks) {}

void TKeyMaskForm::ShowMasks() {
  for (std::size_t i = 0; i < Masks.size(); ++i)
    SetItemText(specs_[i].Edit, FormatKeyMask(Masks[i]).c_str());
}

// Writes the working copies into the form's value. Until then edits of the masks live only in
// Masks.
void TKeyMaskForm::StoreMasks() {
  for (std::size_t i = 0; i < Masks.size(); ++i) Put32(specs_[i].Offset, Masks[i]);
}

// Mask 0 is the ignore set: it is worked out from the others and cannot be edited, hence the lower
// bound of 1.
void TKeyMaskForm::EditMask(int n) {
  const int count = static_cast<int>(Masks.size());
  if (n < 1 || n >= count) return;
  const std::uint32_t used = OtherKeyMasks(Masks.data(), count, n);
  // The map writes straight into the element of Masks, so the vector must not be resized while the
  // dialog exists.
  auto* map = new (std::nothrow) TKboardParm(this, "RZ_VCE_KEYMAP_PARM", &Masks[static_cast<std::size_t>(n)], used);
  if (!map) {
    ModelMessageBox(HWindow, ModelErrorText(kErrOutOfMemory), "", MB_OK | MB_ICONSTOP);
    return;
  }
  map->Execute();
  // Whatever closed the map, the other actions give up the keys and the
  // ignore set takes the rest.
  AssignKeyMasks(Masks.data(), count, n);
  // Assigning the keys may have changed any of the masks, so all the fields are refreshed and not
  // just number n.
  ShowMasks();
  delete map;
}

// Starts at 1 because entry 0 has no button. In TPlayKParm button 404 is entry 3, the mask at
// offset 34.
void TKeyMaskForm::Clicked(int id) {
  for (std::size_t i = 1; i < Masks.size(); ++i)
    if (specs_[i].Button == id) EditMask(static_cast<int>(i));
}

// TPlayKParm ---------------------------------------------------------------

namespace {
// Each entry gives the value offset, the edit field and the button. Entry 0 must stay the ignore
// set, as EditMask treats index 0 specially. The gaps in the offsets hold other fields: 16 and 32
// the two check boxes, 20 the timeout.
const TKeyMaskForm::MaskSpec kPlayKMasks[] = {
    {0, 601, 0},    {8, 602, 402},  {12, 603, 403}, {34, 604, 404}, {38, 605, 405}, {42, 606, 406},
    {46, 607, 407}, {50, 608, 408}, {54, 609, 409}, {24, 610, 410}, {28, 611, 411},
};
const ParamRowSpec kPlayKRows[] = {{"SemiIntTimeout", 612, 3, 3, 20, 0, 2147483647.0, 1, nullptr}};
}  // namespace

// The 58 bytes end with the mask at offset 54.
TPlayKParm::TPlayKParm(TWindow* parent, const char* name, void* value)
    : TKeyMaskForm(parent, name, value, 58, 0, kPlayKRows, 1, kPlayKMasks, 11) {}

// Loads the masks into the working copies that the key map edits. The timeout is read as signed,
// and zero or less shows as an empty field; the field is enabled only while box 442 is checked.
void TPlayKParm::ShowOwn() {
  for (std::size_t i = 0; i < Masks.size(); ++i) Masks[i] = Get32(kPlayKMasks[i].Offset);
  ShowMasks();
  Check(441, Get16(32) != 0);
  Check(442, Get32(16) != 0);
  const std::int32_t timeout = static_cast<std::int32_t>(Get32(20));
  SetItemText(612, timeout > 0 ? std::to_string(timeout).c_str() : "");
  EnableItem(612, Checked(442));
}

// Box 442 is handled first, then every click is passed on so that the mask buttons still open
// their key maps.
void TPlayKParm::Clicked(int id) {
  if (id == 442) EnableItem(612, Checked(442));
  TKeyMaskForm::Clicked(id);
}

bool TPlayKParm::CanClose() {
  if (!Value) return false;
  StoreMasks();
  // The field widths matter: offset 32 holds 16 bits, and a 32-bit write there would run into the
  // mask at 34. The flag at 16 does take 32 bits.
  Put16(32, Checked(441) ? 1 : 0);
  Put32(16, Checked(442) ? 1 : 0);
  // A failed check returns false before ReadRows takes over the timeout.
  if (!ValidateRows()) return false;
  ReadRows();
  return true;
}

// TRecordSmall -------------------------------------------------------------

namespace {
// Entry 0 is again the ignore set without a button; the other two open the key map from 402 and
// 403.
const TKeyMaskForm::MaskSpec kRecVoiceMasks[] = {{0, 604, 0}, {4, 605, 402}, {8, 606, 403}};
const ParamRowSpec kRecVoiceRows[] = {
    {"Warning Tone Lag ", 601, 3, 3, 22, 0, 2147483647.0, 1, nullptr},
    {"Silence Timeout", 602, 3, 3, 28, 0, 2147483647.0, 1, nullptr},
    {"Minimum Recording Length", 603, 3, 3, 34, 0, 2147483647.0, 1, nullptr},
};
}  // namespace

TRecordSmall::TRecordSmall(TWindow* parent, const char* name, void* value, int read_only)
    : TKeyMaskForm(parent, name, value, 40, read_only, kRecVoiceRows, 3, kRecVoiceMasks, 3) {}

void TRecordSmall::ShowOwn() {
  for (std::size_t i = 0; i < Masks.size(); ++i) Masks[i] = Get32(kRecVoiceMasks[i].Offset);
  ShowMasks();
  const int position = Get16(16);
  // Radio 702 is the fallback for any position other than 1 and 2, so one of the three is checked
  // whatever the value holds.
  Check(702, position != 1 && position != 2);
  Check(703, position == 1);
  Check(704, position == 2);
  Check(441, Get16(12) != 0);
  Check(442, Get16(14) != 0);
  Check(443, Get16(18) != 0);
  const int threshold = Get16(20);
  // A threshold from 1 to 99 means the warning is on. 45 checks box 444 and shows "45"; 100 or 0
  // leaves it off, with "0" in field 601, "100" in 607 and both disabled.
  warn_ = threshold >= 1 && threshold <= 99;
  silence_ = Get32(28) != 0;
  discard_ = Get16(32) != 0;
  Check(444, warn_);
  ::SendMessageA(::GetDlgItem(HWindow, 607), EM_LIMITTEXT, 3, 0);
  if (warn_) {
    SetItemText(607, std::to_string(threshold).c_str());
    EnableItem(607, true);
  } else {
    SetItemText(601, "0");
    EnableItem(601, false);
    SetItemText(607, "100");
    EnableItem(607, false);
  }
  Check(445, Get16(26) != 0);
  if (Get32(28) == 0) {
    SetItemText(602, "0");
    EnableItem(602, false);
  }
  Check(446, Get16(32) != 0);
  if (Get16(32) == 0) {
    SetItemText(603, "0");
    EnableItem(603, false);
  }
  Check(447, Get16(38) != 0);
}

void TRecordSmall::Clicked(int id) {
  switch (id) {
    case 444:
      // The member is flipped and the box is then set from it, so the two agree whether or not the
      // control toggles itself. Switching off resets both fields that depend on it.
      warn_ = !warn_;
      Check(444, warn_);
      if (!warn_) {
        SetItemText(601, "0");
        SetItemText(607, "0");
      }
      EnableItem(601, warn_);
      EnableItem(607, warn_);
      break;
    case 445:
      silence_ = !silence_;
      Check(445, silence_);
      if (!silence_) SetItemText(602, "0");
      EnableItem(602, silence_);
      break;
    case 446:
      discard_ = !discard_;
      Check(446, discard_);
      if (discard_) SetItemText(603, "0");
      EnableItem(603, discard_);
      break;
    // Other ids may be mask buttons, which the base class looks up.
    default:
      TKeyMaskForm::Clicked(id);
  }
}

// A negative result of ReadRows ends the steps before the masks, flags and position are written.
void TRecordSmall::DoneSteps() {
  if (ReadRows() < 0) return;
  StoreMasks();
  Put16(12, Checked(441) ? 1 : 0);
  Put16(14, Checked(442) ? 1 : 0);
  Put16(18, Checked(443) ? 1 : 0);
  // With the warning off 100 is stored, which lies outside 1 to 99 and is therefore read as off by
  // ShowOwn.
  if (Checked(444))
    Put16(20, static_cast<std::int16_t>(std::strtol(ItemText(607).c_str(), nullptr, 10)));
  else
    Put16(20, 100);
  Put16(26, Checked(445) ? 1 : 0);
  Put16(32, Checked(446) ? 1 : 0);
  Put16(38, Checked(447) ? 1 : 0);
  // Reverses the mapping in ShowOwn: 702, 703 and 704 store 0, 1 and 2. If none is checked the
  // stored position is kept.
  if (Checked(702))
    Put16(16, 0);
  else if (Checked(703))
    Put16(16, 1);
  else if (Checked(704))
    Put16(16, 2);
}

// The opener's factory ---------------------------------------------------

#include <modeldlg/entryparm.h>
#include <modeldlg/keygrid.h>
#include <modeldlg/vcrform.h>

// Null comes back for a type that FindParamForm does not know and also when memory runs out, so
// callers must test the result. The resource name comes from the form table; the switch only picks
// the class.
TGenericForm* MakeParamForm(int type, TWindow* parent, void* value, int read_only) {
  const ParamFormInfo* f = FindParamForm(type);
  if (!f) return nullptr;
  const char* r = f->Resource;
  switch (type) {
    case TYPE_MENUPARMS: return new (std::nothrow) TMenuParmForm(parent, r, value, read_only);
    // This form gets no value: it finds or makes its own through the parent, which has to be a
    // TVarPick.
    case TYPE_MESSAGEPARMS: return new (std::nothrow) TMsgParm(parent, r);
    case TYPE_RECORDPARMS: return new (std::nothrow) TRecParmForm(parent, r, value, 0);
    case TYPE_MULTIMAILPARMS: return new (std::nothrow) TMulParmForm(parent, r, value, read_only);
    case TYPE_PLAYPARMS: return new (std::nothrow) TPlayParm(parent, r, value, read_only);
    case TYPE_RECORDEDITPARMS: return new (std::nothrow) TVCRForm(parent, r, value, read_only);
    case TYPE_RECORDVOICEPARMS: return new (std::nothrow) TRecordSmall(parent, r, value, read_only);
    case TYPE_VRENTRYPARMS: return new (std::nothrow) TVRecParmForm(parent, r, value, read_only);
    case TYPE_TONEPARMS: return new (std::nothrow) TToneParmForm(parent, r, value, read_only);
    case TYPE_ADDRFPARM: return new (std::nothrow) TAdrTypeFilterDialog(parent, r, value);
    case TYPE_PLAYKPARM: return new (std::nothrow) TPlayKParm(parent, r, value);
    case TYPE_PLAYSPARM: return new (std::nothrow) TPlaySParm(parent, r, value);
    // Types that are in the form table but have no case here are left to MakeEntryParamForm, which
    // gets the type and not the resource name.
    default: return MakeEntryParamForm(type, parent, value, read_only);
  }
}
