// The record-edit parameters form and the menu-key definitions.
#include <modeldlg/vcrform.h>

#include <cstring>
#include <new>

#include <windows.h>

#include <corvala/bytes.h>

#include <kxmodel/codes.h>
#include <kxmodel/messages.h>

namespace {

// The constructor passes the number of rows as a literal 9, so a row added here must be counted
// there too. Items 549, 550, 551 and 553 are also enabled and disabled by ShowOwn and Clicked,
// along with the check boxes they depend on.
const ParamRowSpec kVcrRows[] = {
    {"Max Times To Play Menu", 545, 3, 2, 106, -1, 2147483647.0, 1, nullptr},
    {"Max No Answer", 546, 3, 2, 108, -1, 2147483647.0, 1, nullptr},
    {"Max Wrong Answer", 547, 3, 2, 110, -1, 2147483647.0, 1, nullptr},
    {"Time to Wait (mSeconds)", 548, 3, 3, 112, -1, 2147483647.0, 1, nullptr},
    {"Terminate on Silence Timeout ", 549, 3, 3, 88, 0, 2147483647.0, 1, nullptr},
    {"Silence Supression Timeout", 550, 3, 3, 94, 0, 2147483647.0, 1, nullptr},
    {"Wait for Sound Timeout", 551, 3, 3, 100, 0, 2147483647.0, 1, nullptr},
    {"Minimum Record Time/Bytes", 552, 3, 3, 122, 0, 2147483647.0, 1, nullptr},
    {"Warning Tone Lag Time", 553, 3, 3, 140, 0, 2147483647.0, 1, nullptr},
};

// The thirteen option boxes and their members.
struct Option {
  int Box;
  int Offset;
};
// Each box stands for a 16-bit flag at its offset. A nonzero flag ticks the box, and StoreOwn
// writes back exactly 1 or 0. The last flag, at 144, ends at kValueSize.
constexpr Option kOptions[] = {{578, 104}, {579, 82},  {580, 118}, {581, 116}, {582, 120}, {583, 86}, {584, 92},
                               {585, 98},  {586, 128}, {587, 84},  {588, 80},  {606, 138}, {607, 144}};

constexpr int kValueSize = 146;
constexpr int kTermMask = 56, kAcceptMask = 130, kTermKeepMask = 134;
constexpr std::uint32_t kEveryKeyTerminates = 0xFFFFF;
// The box for key k is the column base plus k. The bases lie 16 apart, so kGridKeyCount must not
// exceed 16 or the columns would overlap.
constexpr int kIgnoreColumn = 610, kTermColumn = 626, kKeepColumn = 642;
constexpr int kDisplayStatic = 554, kDisplayBox = 589, kDisplayAll = 605;
// The menu-key masks in the value: six of the copy's nine have a member.
constexpr int kMenuKeyOffset = 32;
constexpr int kMenuKeyMembers = 6;
// The play-key record's parts in the value.
constexpr int kIgnoreRecOffset = 28;  // record bytes 0..3
constexpr int kPlayMasksOffset = 4;   // record bytes 4..27: MaskTop .. MaskTerm
constexpr int kSkipOffset = 60;       // record bytes 28..47: SkipFwd1 .. SkipType2

TVCRForm::PlayKeysRunner g_play_keys = nullptr;

// The marker bit is stripped first, so a mask that holds nothing but the marker has no keys.
bool HasKey(std::uint32_t mask, int k) { return (mask & GridKeyDigitValue(k) & ~kKeyDigitMarker) != 0; }

}  // namespace

void TVCRForm::SetPlayKeysRunner(PlayKeysRunner runner) { g_play_keys = runner; }
TVCRForm::PlayKeysRunner TVCRForm::GetPlayKeysRunner() { return g_play_keys; }

// Copies the menu keys and the play-key record out of the value. The two sub-dialogs change these
// copies, and only StoreOwn writes them back. The 48 bytes of the record come from three places in
// the value: 4 from offset 28, 24 from offset 4 and 20 from offset 60.
TVCRForm::TVCRForm(TWindow* parent, const char* name, void* value, int read_only)
    : TParamForm(parent, name, value, kValueSize, read_only, kVcrRows, 9) {
  if (!Value) return;
  for (int i = 0; i < kMenuKeyMembers; ++i) MenuKeys[i] = le::Get32(Value + kMenuKeyOffset + 4 * i);
  std::memcpy(PlayKeys, Value + kIgnoreRecOffset, 4);
  std::memcpy(PlayKeys + 4, Value + kPlayMasksOffset, 24);
  std::memcpy(PlayKeys + 28, Value + kSkipOffset, 20);
}

void TVCRForm::ShowOwn() {
  const std::uint32_t term = Get32(kTermMask);
  // This one value means that every key terminates. It is turned into three separate masks with
  // all keys in the keep mask, so the last column is ticked for each key below.
  if (term == kEveryKeyTerminates) {
    Put32(kAcceptMask, 0);
    Put32(kTermMask, 0);
    Put32(kTermKeepMask, kAllKeyDigits);
    Check(kDisplayAll, true);
    for (int k = 0; k < kGridKeyCount; ++k) Check(kDisplayBox + k, true);
  } else {
    // The accept mask is derived, not read. For one key, term 0 and keep 0 give 0^1^0 = 1, so it
    // is accepted; with just one of the two bits set the result is 0.
    Put32(kAcceptMask, (term ^ kAllKeyDigits ^ Get32(kTermKeepMask)) | kKeyDigitMarker);
    for (int k = 0; k < kGridKeyCount; ++k) Check(kDisplayBox + k, HasKey(term, k));
  }
  Check(402, Get16(126) != 0);
  Check(401, Get16(126) == 0);
  for (const Option& o : kOptions) Check(o.Box, Get16(o.Offset) != 0);
  // Boxes 583 and 586 exclude each other. If the value has both flags set, 583 wins and 586 is
  // cleared. With 586 alone, 585 is ticked and locked.
  if (Get16(86)) {
    Check(586, false);
    EnableItem(586, false);
  } else {
    EnableItem(549, false);
    if (Get16(128)) {
      Check(583, false);
      EnableItem(583, false);
      Check(585, true);
      EnableItem(585, false);
      EnableItem(551, false);
    }
  }
  if (!Get16(92)) EnableItem(550, false);
  if (!Get16(98)) EnableItem(551, false);
  if (!Get16(138)) EnableItem(553, false);
  const std::uint32_t accept = Get32(kAcceptMask), now_term = Get32(kTermMask), keep = Get32(kTermKeepMask);
  for (int k = 0; k < kGridKeyCount; ++k) {
    // Accept is tested first, then term, then keep, so a key never shows in more than one column;
    // -1 leaves all three boxes empty.
    const int column = HasKey(accept, k) ? 0 : HasKey(now_term, k) ? 1 : HasKey(keep, k) ? 2 : -1;
    Check(kIgnoreColumn + k, column == 0);
    Check(kTermColumn + k, column == 1);
    Check(kKeepColumn + k, column == 2);
  }
  for (int k = 0; k < kGridKeyCount; ++k) {
    EnableItem(kDisplayStatic + k, false);
    EnableItem(kDisplayBox + k, false);
  }
  EnableItem(kDisplayAll, false);
  // Read from the boxes after the rules above have changed them, so that Clicked starts its
  // toggling from what is on screen.
  silence_ = Checked(583);
  suppress_ = Checked(584);
  wait_ = Checked(585);
  talk_ = Checked(586);
  warn_ = Checked(606);
}

void TVCRForm::Clicked(int id) {
  switch (id) {
    // The member holds the state and the box is set from it. Turning this on clears and locks 586;
    // turning it off resets the timeout in 549 to "0" and frees 586 again.
    case 583:
      silence_ = !silence_;
      Check(583, silence_);
      if (silence_) {
        EnableItem(549, true);
        Check(586, false);
        EnableItem(586, false);
        talk_ = false;
      } else {
        SetItemText(549, "0");
        EnableItem(549, false);
        EnableItem(586, true);
      }
      break;
    case 584:
      suppress_ = !suppress_;
      Check(584, suppress_);
      if (!suppress_) SetItemText(550, "0");
      EnableItem(550, suppress_);
      break;
    case 585:
      wait_ = !wait_;
      Check(585, wait_);
      if (!wait_) SetItemText(551, "0");
      EnableItem(551, wait_);
      break;
    case 586:
      talk_ = !talk_;
      Check(586, talk_);
      if (talk_) {
        wait_ = true;
        EnableItem(585, false);
        EnableItem(551, false);
        silence_ = false;
        Check(583, false);
        EnableItem(583, false);
        SetItemText(549, "0");
        EnableItem(549, false);
      } else {
        EnableItem(585, true);
        EnableItem(551, Checked(585));
        EnableItem(583, true);
      }
      break;
    case 606:
      warn_ = !warn_;
      Check(606, warn_);
      EnableItem(553, warn_);
      break;
    case 608: {
      // The key dialog edits a copy, so Cancel leaves MenuKeys as they were. All nine masks are
      // copied because Parm1Form::CanClose writes nine.
      std::uint32_t copy[9];
      std::memcpy(copy, MenuKeys, sizeof copy);
      auto* form = new (std::nothrow) Parm1Form(this, "DIALOG_VCRPARM1", copy);
      if (!form) {
        ReportStoreError(kErrOutOfMemory);
        break;
      }
      form->Caption = "Key Definitions for Use in Record Menu";
      if (form->Execute() == IDOK) std::memcpy(MenuKeys, copy, sizeof copy);
      delete form;
      break;
    }
    case 609:
      // Without an installed runner the button does nothing. The runner works on a copy, which is
      // taken over only if it returns 1.
      if (g_play_keys) {
        unsigned char copy[kPlayKeyRecordSize];
        std::memcpy(copy, PlayKeys, sizeof copy);
        if (g_play_keys(this, copy) == 1) std::memcpy(PlayKeys, copy, sizeof copy);
      }
      break;
    default: {
      // A termination key belongs to one column.
      for (int base : {kIgnoreColumn, kTermColumn, kKeepColumn}) {
        // The column is found by trying each base. Box 628 is key 2 of the column at 626, so 628
        // is ticked and 612 and 644 are cleared.
        const int k = id - base;
        if (k < 0 || k >= kGridKeyCount) continue;
        for (int other : {kIgnoreColumn, kTermColumn, kKeepColumn}) Check(other + k, other == base);
      }
      break;
    }
  }
}

// Rebuilds the three termination masks from the boxes alone, so a key with no box ticked ends up
// in none of them.
void TVCRForm::StoreOwn() {
  std::uint32_t accept = 0, term = 0, keep = 0;
  for (int k = 0; k < kGridKeyCount; ++k) {
    if (Checked(kIgnoreColumn + k)) accept |= GridKeyDigitValue(k);
    if (Checked(kTermColumn + k)) term |= GridKeyDigitValue(k);
    if (Checked(kKeepColumn + k)) keep |= GridKeyDigitValue(k);
  }
  Put32(kAcceptMask, accept);
  Put32(kTermMask, term);
  Put32(kTermKeepMask, keep);
  // Only the six masks that are members go back: the copy's last three
  // would land on TermMask and the skip amounts.
  for (int i = 0; i < kMenuKeyMembers; ++i) Put32(kMenuKeyOffset + 4 * i, MenuKeys[i]);
  if (Value) {
    std::memcpy(Value + kIgnoreRecOffset, PlayKeys, 4);
    std::memcpy(Value + kPlayMasksOffset, PlayKeys + 4, 24);
    std::memcpy(Value + kSkipOffset, PlayKeys + 28, 20);
  }
  for (const Option& o : kOptions) Put16(o.Offset, Checked(o.Box) ? 1 : 0);
  // The flag at 126 is kept as 0 or 1, so any other nonzero value it had becomes 1.
  Put16(126, Checked(401) ? 0 : 1);
}

// Parm1Form --------------------------------------------------------------

namespace {
constexpr int kMenuRows = 6;
constexpr int kMenuRowBase = 401;  // row r, key k: 401 + 16 r + k
}  // namespace

// The masks belong to the caller and are changed in place on OK. The array needs room for nine
// entries, although only the first six have a row of boxes.
Parm1Form::Parm1Form(TWindow* parent, const char* name, std::uint32_t* masks)
    : TBaseDialog(parent, name), masks_(masks) {}

void Parm1Form::SetupWindow() {
  TBaseDialog::SetupWindow();
  if (!Caption.empty()) SetCaption(Caption.c_str());
  for (int r = 0; r < kMenuRows; ++r)
    for (int k = 0; k < kGridKeyCount; ++k)
      ::CheckDlgButton(HWindow, kMenuRowBase + 16 * r + k,
                       masks_ && HasKey(masks_[r], k) ? BST_CHECKED : BST_UNCHECKED);
}

bool Parm1Form::CanClose() {
  if (!masks_) return true;
  // Entries beyond the six rows are cleared as well and stay zero.
  for (int i = 0; i < 9; ++i) masks_[i] = 0;
  for (int k = 0; k < kGridKeyCount; ++k)
    for (int r = 0; r < kMenuRows; ++r)
      if (::IsDlgButtonChecked(HWindow, kMenuRowBase + 16 * r + k) == BST_CHECKED) masks_[r] |= GridKeyDigitValue(k);
  return true;
}

// Makes each key's boxes work as one group across the six rows, so a key has one function at most.
// For box 436, (436 - 401) % 16 is 3: 436 is ticked, while 404, 420, 452, 468 and 484 are cleared.
bool Parm1Form::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && HIWORD(ev.WParam) == BN_CLICKED && ev.Id >= static_cast<UINT>(kMenuRowBase) &&
      ev.Id < static_cast<UINT>(kMenuRowBase + 16 * kMenuRows)) {
    const int id = static_cast<int>(ev.Id), k = (id - kMenuRowBase) % 16;
    for (int r = 0; r < kMenuRows; ++r) {
      const int other = kMenuRowBase + 16 * r + k;
      ::CheckDlgButton(HWindow, other, other == id ? BST_CHECKED : BST_UNCHECKED);
    }
    return true;
  }
  return TBaseDialog::Find(ev);
}
