// Form field transfer: validation of the controls' texts, reading them into
// a block's parameter data, and showing the data in the controls.
#include <kxmodel/forms.h>

#include <corvala/cnum.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <win/msgbox.h>
#include <win/user.h>
#include <win/controls.h>

#include <kxmodel/constants.h>
#include <kxmodel/entries.h>
#include <kxmodel/types.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>

namespace {

constexpr int kControlTextSize = 1024;  // at most this many characters are read
// Includes the terminator, so 47 characters of a combo entry are kept.
constexpr int kComboTextSize = 48;
constexpr int kMessageSize = 1400;
constexpr int kControlKind4 = 4;  // passed over like check boxes

bool IsQuoted(const char* t) { return t[0] == '\'' || t[0] == '"'; }

// A row without a window reads as empty text. The extra byte leaves room for the terminator after
// 1024 characters.
std::string ControlText(const PBV& row) {
  char text[kControlTextSize + 1] = {};
  if (row.ControlPtr) GetWindowTextA(static_cast<HWND>(row.ControlPtr), text, sizeof text);
  return text;
}

// The character filter comes before the parse so that forms such as "1e5" or "inf" are refused
// whatever the parser accepts.
bool IsNumberText(const char* t, double* out) {
  if (!*t) return false;
  // Digits, sign and point only, read in the C locale whatever the process's.
  for (const char* p = t; *p; ++p)
    if (!(*p >= '0' && *p <= '9') && *p != '-' && *p != '+' && *p != '.') return false;
  return cnum::ParseDouble(t, *out);
}

// The use is counted down while the slot still names its symbol; only then is the slot's data
// released and the slot zeroed for new contents.
void ReleaseSlot(TProgram* p, SymbolRef* slot) {
  if (slot->SymbolPtr && p) p->CountSymbolRef(slot, 0);
  ReleaseSymbolRefData(*slot);
  *slot = SymbolRef{};
}

// A field that takes a constant or a variable holds a constant as it shows
// it, without the quote, unless its text names a variable the row accepts
// or already starts with a quote.
bool TakesQuote(TProgram* p, const PBV& row, const std::string& text) {
  if (text.empty()) return false;
  // A constant row gets the quote even when the text already starts with one, so a typed quote is
  // kept as part of the value: 'A becomes ''A.
  if (row.FieldRepresentation == PBV_CONSTANT) return true;
  if (row.FieldRepresentation != PBV_EITHER || IsQuoted(text.c_str())) return false;
  // Without a program no name can be looked up, so the text counts as a constant.
  if (!p) return true;
  // A trial parse: only whether a symbol was found matters, and the data it gathered is released
  // at once.
  SymbolRef parsed{};
  const SymbolKindMask kinds = RowKinds(row);
  p->ParseSymbolRef(text.c_str(), &parsed, &kinds, nullptr);
  const bool variable = parsed.SymbolPtr != nullptr;
  ReleaseSymbolRefData(parsed);
  return !variable;
}

// Steps through the sibling windows after the first button, so a group's buttons must follow one
// another in window order. Null when the siblings run out.
HWND RadioButton(HWND first, int index) {
  HWND h = first;
  for (int i = 0; h && i < index; ++i) h = GetWindow(h, GW_HWNDNEXT);
  return h;
}

}  // namespace

// Returns 0 for acceptable text, else an error code. The listed cases hand the text to their own
// check; other values of SpecialRange mean a numeric range, applied only to scalar types 1 to 5,
// and null text passes.
int CheckSpecialRange(const PBV& row, const char* text) {
  if (!text) return 0;
  switch (row.SpecialRange) {
    case 1: return CheckMonthDayYear(text);
    case 2: return CheckMonthDay(text);
    case 3: return CheckLettersOrDigits(text);
    case 4: return CheckLetters(text);
    case 5: return CheckDigits(text);
    case 8: return CheckWeekday(text);
    case 9: return CheckDayOfMonth(text);
    case 10: return CheckYear(text);
    case 11: return CheckPathText(text, 0);
    default: {
      if (row.ScalarType < 1 || row.ScalarType > 5) return 0;
      // Skips the quote that ValidateFormFields may have put in front: "'12" is read as 12. Both
      // limits are inclusive, so with a range of 1 to 12 it passes and 13 gives
      // kErrValueOutOfRange.
      const char* t = IsQuoted(text) ? text + 1 : text;
      double v = 0;
      if (!IsNumberText(t, &v)) return kErrNumberFormat;
      return v < row.MinValRange || v > row.MaxValRange ? kErrValueOutOfRange : 0;
    }
  }
}

// Returns 1 when the form can be accepted and 0 after the first refused field. Required blanks do
// not stop it; they set *incomplete, and the caller decides. *only_exits_missing starts at 1 and
// falls to 0 on a required blank that is a constant or may not be wrong. The rows end at an empty
// Name.
int ValidateFormFields(TProgram* p, const PBV* rows, int* incomplete, int* only_exits_missing, HWND window) {
  *incomplete = 0;
  *only_exits_missing = 1;
  for (int i = 0; rows && rows[i].Name[0]; ++i) {
    const PBV& r = rows[i];
    if (r.SkipMe || r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO || r.UIElement == kControlKind4 ||
        r.UIElement == PBV_COMBO)
      continue;
    std::string text = ControlText(r);
    const int kind = r.FieldRepresentation;
    // ReadFormFields applies the same rule, so the text judged here is the text stored later.
    if (TakesQuote(p, r, text)) text = "'" + text;
    if (text.empty()) {
      if (!r.CanFieldBeBlank) {
        *incomplete = 1;
        if (kind == PBV_CONSTANT || !r.CanFieldBeWrong) *only_exits_missing = 0;
      }
      continue;
    }
    int error = 0;
    if (kind == PBV_VARIABLE && IsQuoted(text.c_str())) {
      error = kErrNotSymbol;
    } else if (IsQuoted(text.c_str())) {
      // With a null destination nothing is stored; ReadFormFields parses the text again into the
      // block's data.
      error = ParseConstant(text.c_str(), nullptr, r.ScalarType, r.StrSize, 0);
      if (!error && r.NeedItBeInRange) error = CheckSpecialRange(r, text.c_str());
    } else if (p) {
      SymbolRef parsed{};
      const SymbolKindMask kinds = RowKinds(r);
      p->ParseSymbolRef(text.c_str(), &parsed, &kinds, nullptr);
      const Symbol* s = parsed.SymbolPtr;
      // Worked out before the release because it reads parsed. A bracket in the text also counts
      // as an index, even when the parse left ArrayIndex null.
      const bool indexed = parsed.ArrayIndex != nullptr || std::strchr(text.c_str(), '[');
      ReleaseSymbolRefData(parsed);
      if (s) {
        // A row that does not take whole arrays needs one element: for an array of 10, "A" gives
        // -191 while "A[2]" passes.
        if (r.WholeArray <= 0 && s->ArraySize > 1 && !indexed) error = -191;
      } else {
        // Tells a malformed name from one that is merely unknown. kErrNameInUse is not reported as
        // such, since the name itself is well formed; it goes on to the choice below.
        const int rc = p->CheckNewName(text.c_str(), 30, '_');
        if (rc && rc != kErrNameInUse) {
          error = rc;
        } else if (r.CanFieldBeWrong) {
          *incomplete = 1;
          error = kAskBlockMissing;
        } else {
          error = kErrNoSuchVariable;
        }
      }
    } else {
      error = kErrNoSuchVariable;
    }
    if (!error) continue;
    char message[kMessageSize];
    // A question and not a refusal: Yes goes on to the next row with *incomplete set, No returns 0
    // and leaves the focus where it is.
    if (error == kAskBlockMissing) {
      std::snprintf(message, sizeof message, "%s\n Field: %s DazozEroru: %s", ModelErrorText(error), r.Name,
                    text.c_str());
      if (ModelMessageBox(window, message, "", MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
      continue;
    }
    std::snprintf(message, sizeof message, "%s\n Field: %s Value: %s", ModelErrorText(error), r.Name, text.c_str());
    ModelMessageBox(window, message, "", MB_ICONSTOP);
    if (r.ControlPtr) SetFocus(static_cast<HWND>(r.ControlPtr));
    return 0;
  }
  return 1;
}

// Run ValidateFormFields first: the results of ParseConstant are not looked at here. Returns 0 or
// kErrOutOfMemory; in the latter case the rows before the failing one have already been written.
int ReadFormFields(TProgram* p, const PBV* rows, PBInstance* data) {
  for (int i = 0; rows && data && rows[i].Name[0]; ++i) {
    const PBV& r = rows[i];
    if (r.SkipMe) continue;
    HWND control = static_cast<HWND>(r.ControlPtr);
    switch (r.UIElement) {
      case PBV_CHECKBOX: {
        const bool on = control && SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // A checked box stores the row's RadioCheckBase, not simply 1; an unchecked box or a
        // missing control stores 0.
        WriteInstanceWord(data, r.FieldOffset, static_cast<std::int16_t>(on ? r.RadioCheckBase : 0));
        break;
      }
      case PBV_RADIO: {
        // The sign is ignored when reading, so -3 and 3 both look at three buttons. ShowFormFields
        // passes over a negative count.
        const int count = r.NumRadioInArray < 0 ? -r.NumRadioInArray : r.NumRadioInArray;
        for (int b = 0; b < count; ++b) {
          HWND button = RadioButton(control, b);
          if (button && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) {
            // With a base of 1, the third button (b = 2) stores 3. When no button is checked the
            // old word stays.
            WriteInstanceWord(data, r.FieldOffset, static_cast<std::int16_t>(r.RadioCheckBase + b));
            break;
          }
        }
        break;
      }
      case PBV_COMBO: {
        SymbolRef* slot = InstanceSlot(data, r.FieldOffset);
        if (!slot || !control) break;
        // The buffer is made once and reused. It is zeroed and at most 47 characters are copied,
        // so its last byte always ends the text. With no selection the earlier text stays.
        if (!slot->ConstPtr) {
          slot->ConstPtr = std::calloc(1, kComboTextSize);
          if (!slot->ConstPtr) return kErrOutOfMemory;
        }
        const LRESULT sel = SendMessageA(control, CB_GETCURSEL, 0, 0);
        if (sel < 0) break;
        const LRESULT len = SendMessageA(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
        // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes, hence the extra
        // byte.
        std::string entry(static_cast<std::size_t>(len > 0 ? len : 0) + 1, '\0');
        SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(entry.data()));
        std::strncpy(static_cast<char*>(slot->ConstPtr), entry.c_str(), kComboTextSize - 1);
        break;
      }
      case PBV_EDIT: {
        std::string text = ControlText(r);
        const int kind = r.FieldRepresentation;
        if (TakesQuote(p, r, text)) text = "'" + text;
        if (kind == PBV_CONSTANT) {
          // A constant row keeps its value directly at FieldOffset; the other edit rows keep a
          // SymbolRef there.
          unsigned char* value = InstanceWord(data, r.FieldOffset);
          if (!value || !p) break;
          if (text.empty())
            p->ClearValue(value, r.ScalarType);
          else
            ParseConstant(text.c_str(), value, r.ScalarType, r.StrSize, 1);
          break;
        }
        SymbolRef* slot = InstanceSlot(data, r.FieldOffset);
        if (!slot) break;
        // The old reference goes before the new text is examined, so an emptied field ends as an
        // empty slot and its symbol's use is not counted twice.
        ReleaseSlot(p, slot);
        if (text.empty()) break;
        if (IsQuoted(text.c_str())) {
          // A string row without a size gets 1026 bytes: 1024 characters, the added quote and the
          // terminator. The allocation is never below 8 bytes, so a StrSize of 5 still gets 8.
          const int size = r.ScalarType == TYPE_STRING ? (r.StrSize > 0 ? r.StrSize : kControlTextSize + 2)
                                                       : ValueSize(r.ScalarType) + 1;
          void* buffer = std::calloc(1, static_cast<std::size_t>(size > 8 ? size : 8));
          if (!buffer) return kErrOutOfMemory;
          ParseConstant(text.c_str(), buffer, r.ScalarType, r.StrSize, 1);
          slot->ConstPtr = buffer;
          // ShowFormFields formats the constant by this type.
          if (kind == PBV_EITHER) slot->ConstType = r.ScalarType;
        } else if (p) {
          const SymbolKindMask kinds = RowKinds(r);
          p->ParseSymbolRef(text.c_str(), slot, &kinds, nullptr);
          if (slot->SymbolPtr) {
            // Counted only once the name has resolved; ReleaseSlot takes the same count back.
            p->CountSymbolRef(slot, 1);
          } else {
            // An unresolved name is kept as plain text with ConstType 0, so the form can show it
            // again. Whatever the parse left in the slot has to be released before the slot is
            // reused.
            ReleaseSymbolRefData(*slot);
            *slot = SymbolRef{};
            char* name = static_cast<char*>(std::calloc(1, text.size() + 1));
            if (!name) return kErrOutOfMemory;
            std::memcpy(name, text.c_str(), text.size());
            slot->ConstPtr = name;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

// The reverse of ReadFormFields. Rows without a control are passed over, and the block's data is
// only read.
void ShowFormFields(TProgram* p, const PBV* rows, PBInstance* data) {
  for (int i = 0; rows && data && rows[i].Name[0]; ++i) {
    const PBV& r = rows[i];
    HWND control = static_cast<HWND>(r.ControlPtr);
    if (!control) continue;
    switch (r.UIElement) {
      case PBV_CHECKBOX:
        SendMessageA(control, BM_SETCHECK, RowWord(data, r) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case PBV_RADIO: {
        // A zero or negative count leaves the buttons as they are.
        if (r.NumRadioInArray <= 0) break;
        // Undoes the base added on reading: a stored 3 with base 1 selects index 2. A word outside
        // the group matches no index and clears every button.
        const int chosen = RowWord(data, r) - r.RadioCheckBase;
        for (int b = 0; b < r.NumRadioInArray; ++b)
          if (HWND button = RadioButton(control, b))
            SendMessageA(button, BM_SETCHECK, b == chosen ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      }
      case PBV_COMBO: {
        const SymbolRef* slot = RowSlot(data, r);
        // The search covers the whole list and takes the first entry that begins with the stored
        // text, ignoring case.
        if (slot && slot->ConstPtr)
          SendMessageA(control, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(slot->ConstPtr));
        break;
      }
      case PBV_EDIT: {
        char text[kControlTextSize + 2] = {};
        const int kind = r.FieldRepresentation;
        if (kind == PBV_CONSTANT) {
          const unsigned char* value = InstanceWord(data, r.FieldOffset);
          if (value) FormatConstant(text, sizeof text, value, r.ScalarType);
        } else {
          SymbolRef* slot = InstanceSlot(data, r.FieldOffset);
          // A resolved symbol is shown by its current name and takes precedence over a constant.
          if (slot && slot->SymbolPtr && p) {
            p->FormatSymbolRef(text, sizeof text, slot);
          } else if (slot && slot->ConstPtr) {
            // A constant is shown by its own type; type 0 is a text (an
            // unresolved name), never read as the row's number.
            const int type = slot->ConstType ? slot->ConstType : static_cast<int>(TYPE_STRING);
            if (kind == PBV_VARIABLE && type == TYPE_STRING)
              std::strncpy(text, static_cast<const char*>(slot->ConstPtr), sizeof text - 1);
            else
              FormatConstant(text, sizeof text, slot->ConstPtr, type);
          }
        }
        const char* shown = text;
        // Drops the quote TakesQuote adds, and only that one: a stored ''A is shown as 'A, which
        // reads back unchanged for a constant row.
        if ((kind == PBV_CONSTANT || kind == PBV_EITHER) && text[0] == '\'') ++shown;
        SetWindowTextA(control, shown);
        break;
      }
      default:
        break;
    }
  }
}
