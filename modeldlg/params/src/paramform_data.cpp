/*
 * Ties each parameter type number to its form class, dialog, title and size, and fills in starting
 * values for new structures. InitParamValue looks the type up, checks the buffer against the
 * listed size and then applies the matching entries of a second table. The key functions turn key
 * characters into mask bits, turn masks into readable text and keep a set of masks from sharing a
 * key. Grid order and key-map order differ in places, so an index must go through GridKeyMapBit
 * before it is used as a key-map bit. The last function counts the blocks that use a variable.
 */
#include <modeldlg/paramform.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <corvala/bytes.h>

#include <kxmodel/qrb.h>

// The model's type table is the one table of built-in names.
const char* const (&BuiltinTypeNames)[kBuiltinTypeCount] = TypeNames;

namespace {

// Type numbers are unique here but form classes are not: 36 and 37 share TFileParmForm, and 11 and
// 25 share TOtherParm. Look up by type, therefore. The size must match what the form class passes
// to its base, such as 18 for TPlayParm, and each title has one %s to be filled in.
const ParamFormInfo kForms[] = {
    {12, "bMenuParms", "MenuParm", 24, "TMenuParmForm", "DIALOG_MENUPARMS_NA2", "Setup MenuParms / %s",
     "MenuParms", 1},
    {13, "bMessageParms", "MsgParm", 12, "TMsgParm", "DIALOG_MSGPARM", "Setup MessageParms / %s",
     "MessageParms", 0},
    {15, "RecordParms", "RecordParm", 36, "TRecParmForm", "DIALOG_RECPARMS", "Setup RecordParms / %s",
     "RecordParms", 2},
    {16, "bMultiMailParms", "MulMailParm", 50, "TMulParmForm", "DIALOG_MULS", "Setup MultiMailParms / %s",
     "MultiMailParms", 1},
    {42, "PlayParms", "PlayParm", 18, "TPlayParm", "RZ_VCE_PLYVCE_PARM", "Setup Play Parameters / %s",
     "PlayParms", 1},
    {47, "bRecordEditParms", "RecEditParm", 146, "TVCRForm", "DIALOG_VCRPARM",
     "Setup RecordEdit Parameters / %s", "RecordEditParms", 1},
    {50, "RecordVoiceParms", "RecVoiceParm", 40, "TRecordSmall", "RZ_VCE_RECVCE_PARM",
     "Setup RecordVoice Parameters / %s", "RecordVoiceParms", 1},
    {51, "bVREntryParms", "VRecParm", 14, "TVRecParmForm", "DIALOG_VRECPARMS", "Setup VREntry Parms / %s",
     "VREntryParms", 1},
    {54, "ToneParms", "ToneParm", 18, "TToneParmForm", "DIALOG_GETTONEPARMS_NA2", "Setup ToneParms / %s",
     "ToneParms", 1},
    {56, "AddrFParm", "AddrFParm", 30, "TAdrTypeFilterDialog", "RZ_ADL_RESADR_PARM", "Setup Filter Type / %s",
     "AddrFParm", 0},
    {57, "PlayKParm", "PlayKParm", 58, "TPlayKParm", "RZ_VCE_PLYVCE_KPARM", "Setup Key Play Parameters / %s",
     "PlayKParms", 0},
    {58, "PlaySParm", "PlaySParm", 24, "TPlaySParm", "RZ_VCE_PLYVCE_SPARM", "Setup Speech Play Parameters / %s",
     "PlaySParms", 0},
    // The digit-entry, menu-key, file and mail parameters (the entry forms);
    // types 11, 23 and 25 are plain 32-bit values without a definition.
    {9, "EntryKParm", "EntryKStruct", 38, "TEntryKParm", "RZ_VCE_ENTDIG_KPARM",
     "Setup Keyboard Digits Entry Param / %s", "EntryKStruct", 0},
    {10, "EntrySParm", "EntrySParm", 16, "TEntrySParm", "RZ_VCE_ENTDIG_SPARM",
     "Setup Speech Digits Entry Param / %s", "EntrySStruct", 0},
    {11, "EntryParm", nullptr, 4, "TOtherParm", "RZ_VCE_ENTDIG_PARM", "Setup Other Param / %s", "EntryParm", 0},
    {14, "bEntryParms", "EntryParm", 139, "TEntParmForm", "DIALOG_ENTRYPARMS", "Setup EntryParms / %s",
     "EntryParms", 1},
    {23, "MenuKParm", nullptr, 4, "TMenuKParm", "RZ_VCE_VCEMNU_KPARM", "Setup Menu Keypad Param / %s", "MenuKParm",
     0},
    {24, "MenuSParm", "MenuSParm", 18, "TMenuSParm", "RZ_VCE_VCEMNU_SPARM", "Setup Speech Menu Entry Param / %s",
     "MenuSStruct", 0},
    {25, "MenuParm", nullptr, 4, "TOtherParm", "RZ_VCE_ENTDIG_PARM", "Setup Other Param / %s", "MenuParm", 0},
    {36, "bFileParms", "FileParm", 28, "TFileParmForm", "DIALOG_FILEPARMS", "Setup FileParms / %s", "FileParms", 1},
    {37, "bMailParms", "MailParm", 28, "TFileParmForm", "DIALOG_FILEPARMS", "Setup MailParms / %s", "MailParms", 1},
};
constexpr int kFormCount = sizeof kForms / sizeof kForms[0];

// Initial members: {offset, width, value}; width 0 is a text.
struct InitialMember {
  int Type;
  int Offset;
  int Width;
  std::uint32_t Value;
  // Used only when Width is 0; numeric entries leave it null and use Value.
  const char* Text = nullptr;
};
// Offsets are those of the form rows: the entry for type 12 at offset 6 puts a 32-bit 4000 where
// the menu form shows its time between prompts.
const InitialMember kInitial[] = {
    {12, 2, 2, 3},          {12, 6, 4, 4000},        {12, 4, 2, 3},
    {51, 0, 2, 3},          {51, 4, 4, 4000},        {51, 2, 2, 3},  {51, 8, 2, 1}, {51, 10, 2, 1},
    {54, 2, 4, 0xFFFFF7FFu}, {54, 10, 4, 0x800},
    {16, 44, 2, 1},
    {13, 6, 2, 1},          {13, 8, 4, kAllKeyDigits},
    {14, 14, 2, 3},         {14, 16, 2, 3},          {14, 18, 4, 4000}, {14, 56, 2, 0},
    {14, 58, 0, 0, "*"},    {14, 74, 0, 0, ""},
};

// The index is the key's bit in a key-map mask. Here "*" is 9 and "0" is 10, the reverse of
// kGridKeys.
const char* const kKeyMapNames[kKeyMapKeyCount] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#", "A", "B",
    "C", "D", "SK1", "SK2", "SK3", "SK4", "SK5", "SK6", "SK7", "SK8", "SK9", "SK10", "SK11", "SK12"};

}  // namespace

const char kGridKeys[kGridKeyCount] = {'1', '2', '3', '4', '5', '6', '7', '8',
                                       '9', '0', '*', '#', 'A', 'B', 'C', 'D'};

// Returns a pointer into the constant table, or null when no form has this type.
const ParamFormInfo* FindParamForm(int type) {
  for (const ParamFormInfo& f : kForms)
    if (f.Type == type) return &f;
  return nullptr;
}

int ParamFormCount() { return kFormCount; }

// An index out of range gives the first entry, so the reference is always valid; callers that need
// to notice the end must compare with ParamFormCount.
const ParamFormInfo& ParamFormAt(int i) { return kForms[i >= 0 && i < kFormCount ? i : 0]; }

// Refuses an unknown type, a null value or a buffer smaller than the listed size before writing
// anything. Only the listed members are written, and the buffer is not cleared, so the other bytes
// keep what the caller left in them.
bool InitParamValue(int type, unsigned char* value, std::size_t size) {
  const ParamFormInfo* f = FindParamForm(type);
  if (!f || !value || size < static_cast<std::size_t>(f->Size)) return false;
  for (const InitialMember& m : kInitial) {
    if (m.Type != type) continue;
    // The extra byte copies the terminator along with the text.
    if (m.Width == 0)
      std::memcpy(value + m.Offset, m.Text, std::strlen(m.Text) + 1);
    else if (m.Width == 2)
      le::Put16(value + m.Offset, static_cast<std::uint16_t>(m.Value));
    else
      le::Put32(value + m.Offset, m.Value);
  }
  return true;
}

// Digits 1 to 9 use the bit of their own number, "0" uses 10 and "D" uses 0. Lowercase letters and
// other characters give -1.
int KeyDigitBit(char key) {
  if (key >= '1' && key <= '9') return key - '0';
  switch (key) {
    case '0': return 10;
    case '*': return 11;
    case '#': return 12;
    case 'A': return 13;
    case 'B': return 14;
    case 'C': return 15;
    case 'D': return 0;
    default: return -1;
  }
}

// Each valid key carries the marker besides its own bit: "5" gives the marker with 0x20. An
// unknown key gives plain 0, without the marker.
std::uint32_t KeyDigitValue(char key) {
  const int bit = KeyDigitBit(key);
  return bit < 0 ? 0 : kKeyDigitMarker | (1u << bit);
}

bool KeyInDigitMask(std::uint32_t mask, char key) {
  // The marker is masked out because all key values share it; left in, it would make any key match
  // a mask that holds the marker.
  return (mask & KeyDigitValue(key) & ~kKeyDigitMarker) != 0;
}

std::uint32_t GridKeyDigitValue(int k) { return k >= 0 && k < kGridKeyCount ? KeyDigitValue(kGridKeys[k]) : 0; }

// Swaps "0" and "*" between the two orders: grid index 9 gives bit 10 and index 10 gives bit 9.
// The other valid indexes stay as they are, and a bad one gives -1.
int GridKeyMapBit(int k) {
  if (k < 0 || k >= kGridKeyCount) return -1;
  if (k < 9) return k;  // "1".."9"
  if (k == 9) return 10;   // "0"
  if (k == 10) return 9;   // "*"
  return k;                // "#", "A".."D"
}

const char* KeyMapKeyName(int i) { return i >= 0 && i < kKeyMapKeyCount ? kKeyMapNames[i] : ""; }

// Walks the keys in bit order and joins three or more neighbours with a hyphen. Bits 0, 1, 2 and 4
// write "1", then "-" at the second key because the third is also set, then "3", then ",5", giving
// "1-3,5". Bits 0 and 1 alone give "1,2".
std::string FormatKeyMask(std::uint32_t mask) {
  // The bound lets the loop look one key ahead at the last key, where the answer is simply no.
  auto bit = [&](int i) { return i < kKeyMapKeyCount && ((mask >> i) & 1u) != 0; };
  std::string text;
  bool open = false, range = false;
  for (int i = 0; i < kKeyMapKeyCount; ++i) {
    // Starting afresh at "*", "0" and "#" keeps these keys out of ranges; each is listed by
    // itself.
    if (i == 9 || i == 10 || i == 11) open = range = false;
    if (open && range) {
      // A range already running is closed at 9 and at D, even when the next key is set.
      if (bit(i) && bit(i + 1) && i != 8 && i != 15) continue;
      text += kKeyMapNames[i];
      open = range = false;
    } else if (open) {
      // A hyphen at 9 would be left without an end, since the next key resets the state. Index 12
      // is excluded so that a preceding "#" can't become the start of a range ending among the
      // letters.
      if (bit(i) && bit(i + 1) && i != 8 && i != 12) {
        text += '-';
        range = true;
      } else {
        open = range = false;
        if (bit(i)) {
          text += ',';
          text += kKeyMapNames[i];
          open = true;
        }
      }
    } else if (bit(i)) {
      if (!text.empty()) text += ',';
      text += kKeyMapNames[i];
      open = true;
    }
  }
  return text;
}

// Entry 0 is never counted, so passing 0 for n gives the union of all the other entries.
std::uint32_t OtherKeyMasks(const std::uint32_t* masks, int count, int n) {
  std::uint32_t used = 0;
  for (int i = 1; masks && i < count; ++i)
    if (i != n) used |= masks[i];
  return used;
}

// Gives entry n sole use of its keys, then makes entry 0 the complement of all the rest. With
// masks[1] = 3, masks[2] = 2 and n = 2, masks[1] becomes 1 and masks[0] becomes 0xFFFFFFFC. Entry
// 0 can't be assigned directly, as it is always derived.
bool AssignKeyMasks(std::uint32_t* masks, int count, int n) {
  if (!masks || n < 1 || n >= count) return false;
  for (int i = 0; i < count; ++i)
    if (i != n) masks[i] &= ~masks[n];
  masks[0] = ~OtherKeyMasks(masks, count, 0);
  return true;
}

// Returns 0 also when the name is null or memory runs out, so 0 alone does not prove that the
// variable is unused.
int CountBlocksUsingVariable(const char* name) {
  const int n = qrbGetNumPBs();
  if (n <= 0 || !name) return 0;
  auto* blocks = static_cast<qrbHandleType*>(std::calloc(static_cast<std::size_t>(n), sizeof(qrbHandleType)));
  if (!blocks) return 0;
  const int got = qrbGetAllPBSymbols(blocks, n);
  int count = 0;
  // Bounded by both the number returned and the room allocated, so a negative or larger result
  // can't run past the array.
  for (int i = 0; i < got && i < n; ++i)
    if (blocks[i] && qrbIsPBUseVariable(blocks[i], name)) ++count;
  std::free(blocks);
  return count;
}
