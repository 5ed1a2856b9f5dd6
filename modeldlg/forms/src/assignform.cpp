// The assignment, comparison and arithmetic block forms.
#include <modeldlg/assignform.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <win/controls.h>
#include <win/user.h>

#include <kxmodel/constants.h>
#include <kxmodel/program.h>
#include <kxmodel/records.h>

namespace {

// Keeps the kinds of variable that each field of an assignment, comparison or arithmetic block
// accepts in step with what the other fields hold. When a field loses the focus or is filled by
// the picker, FieldChanged reads the types of the texts and narrows or restores the Allowed masks
// in the shared Rows. On closing, CanClose first writes the types it found into the rows'
// ScalarType, so that the base check in TGenForm works with them. In these masks bit n of Allowed1
// stands for type n and bit n of Allowed2 for type 32 + n.
constexpr std::uint32_t kNumbers = 0x3E, kNumbersOrDateNumber = 0x8003E, kNumbersOrDateString = 0x10003E,
                        kNumbersOrDates = 0x18003E, kDateNumber = 0x80000, kDateString = 0x100000,
                        kStrings = 0x100040, kBooleanBit = 0x200000;

bool IsNumberType(int t) { return (t >= TYPE_CHARACTER && t <= TYPE_NUMBER) || t == TYPE_MAILBOX; }
bool IsQuoted(const std::string& t) { return !t.empty() && (t[0] == '\'' || t[0] == '"'); }

}  // namespace

// TTypedFieldForm -------------------------------------------------------

TTypedFieldForm::TTypedFieldForm(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                                 int edits, int checks, int fields)
    : TGenForm(parent, name, instance, rows, bytes, edits, checks, "", 0) {
  // The kinds as constructed are kept as the baseline that RestoreKinds returns to, so they must
  // be read before any SetKinds call.
  fields_ = std::min(fields, EditCount());
  for (int k = 0; k < fields_; ++k) initial_[k] = Kinds(k);
}

// An index out of range or an edit without a window gives an empty text, which FieldType turns
// into -1; before the window exists, each type is therefore unknown.
std::string TTypedFieldForm::FieldText(int k) const {
  if (k < 0 || k >= fields_ || !Edits[k] || !Edits[k]->GetHandle()) return {};
  char text[32] = {};
  GetWindowTextA(Edits[k]->GetHandle(), text, sizeof text);  // at most 31 characters
  return text;
}

// The whole text is tried first as a symbol's name, then parsed as a reference, whose type can be
// that of a member or an element. The result is -1 for an empty field, a quoted constant, a
// missing program or a text that names no symbol. The parsed reference owns data, so it is
// released after its type is read.
int TTypedFieldForm::FieldType(int k) const {
  const std::string text = FieldText(k);
  TProgram* p = Program();
  if (text.empty() || IsQuoted(text) || !p) return -1;
  if (Symbol* s = p->FindSymbolOfKinds(text.c_str(), kAllKinds)) return s->Type;
  SymbolRef ref{};
  p->ParseSymbolRef(text.c_str(), &ref, &kAllKinds, nullptr);
  const int type = ref.SymbolPtr ? p->SymbolRefType(&ref, nullptr) : -1;
  ReleaseSymbolRefData(ref);
  return type;
}

RowKindsRecord TTypedFieldForm::Kinds(int k) const {
  const int row = EditRow(k);
  if (row < 0) return {};
  const PBV& r = Rows[row];
  return RowKindsRecord{r.Allowed1, r.Allowed2, r.AddStructs, r.StructNum, r.WholeArray, r.MinNumber};
}

// Changes the two masks and leaves the row's structure, array and minimum settings alone;
// RestoreKinds puts back all six values.
void TTypedFieldForm::SetKinds(int k, std::uint32_t a1, std::uint32_t a2) {
  const int row = EditRow(k);
  if (row < 0 || k >= fields_) return;
  Rows[row].Allowed1 = a1;
  Rows[row].Allowed2 = a2;
}

// The test against fields_ also keeps the index inside initial_, which is filled for that many
// fields.
void TTypedFieldForm::RestoreKinds(int k) {
  const int row = EditRow(k);
  if (row < 0 || k >= fields_) return;
  const RowKindsRecord& i = initial_[k];
  PBV& r = Rows[row];
  r.Allowed1 = i.Allowed1;
  r.Allowed2 = i.Allowed2;
  r.AddStructs = i.AddStructs;
  r.StructNum = i.StructNum;
  r.WholeArray = i.WholeArray;
  r.MinNumber = i.MinNumber;
}

bool TTypedFieldForm::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND) {
    const int id = static_cast<int>(ev.Id);
    const UINT code = HIWORD(ev.WParam);
    if (code == EN_KILLFOCUS && id >= formids::kEdit && id < formids::kEdit + fields_) {
      FieldChanged(id - formids::kEdit);
      return true;
    }
    // The picker sets the text by code, which brings no EN_KILLFOCUS for the edit, so the change
    // is passed on here after PickRow returns.
    if (code == BN_CLICKED && id >= formids::kPick && id < formids::kPick + fields_) {
      PickRow(id - formids::kPick);
      FieldChanged(id - formids::kPick);
      return true;
    }
  }
  return TGenForm::Find(ev);
}

void TTypedFieldForm::SetupTwoWay() {
  // A constant second field is shown in the type of the first field's variable.
  if (Instance && EditCount() >= 2) {
    // The slots are read from the stored instance, not from the edits, because the windows are not
    // set up yet. The type has to be in the row before TGenForm::SetupWindow runs.
    const SymbolRef* first = RowSlot(Instance, Rows[EditRow(0)]);
    const SymbolRef* second = RowSlot(Instance, Rows[EditRow(1)]);
    if (SlotHoldsReference(first) && SlotHoldsConstant(second) && Program()) {
      const int t = Program()->SymbolRefType(first, nullptr);
      if (t >= 0) Rows[EditRow(1)].ScalarType = static_cast<std::int16_t>(t);
    }
  }
  TGenForm::SetupWindow();
  // These calls read the edits and so must follow the base set-up. The first fits the second
  // field's kinds to the first field, the next does the reverse.
  FieldChanged(0);
  FieldChanged(1);
}

// TAssign ----------------------------------------------------------------

TAssign::TAssign(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits,
                 int checks, int, const char*)
    : TTypedFieldForm(parent, name, instance, rows, bytes, edits, checks, 2) {}

// Turns the type of one side into the masks for the other side and returns false when the type has
// no rule, which makes the caller restore the row. The boolean result tells FieldChanged that the
// type is TYPE_BOOLEAN.
bool TAssign::KindsFor(int t, std::uint32_t& a1, std::uint32_t& a2, bool& boolean) const {
  a1 = 0;
  a2 = 0;
  boolean = false;
  if (IsNumberType(t)) {
    // 0x8007E sets bits 1 to 6 and bit 19, so a number also goes with types 6 and 19; the boolean
    // kind lies in the second mask.
    a1 = 0x8007E;
    a2 = kBooleanBit;
  } else if (t == TYPE_STRING) {
    a1 = 0x10007E;
  } else if (t == TYPE_DATENUMBER) {
    a1 = kNumbersOrDates;
  } else if (t == TYPE_DATESTRING) {
    a1 = 0x180040;
  } else if ((t >= TYPE_BMAIL && t <= TYPE_APSTATS) || (t >= TYPE_MENUKPARM && t <= TYPE_DISTLIST)) {
    // These types accept just their own type. The shift needs t below 32; types from 32 on take
    // the second mask, where type 35 would be bit 3, or 0x8.
    a1 = 1u << t;
  } else if (t == TYPE_FAXDOCUMENT || t == TYPE_CALLINFOSTRUCT) {
    // Both types lead to the same bit, 30 of the second mask, instead of a bit computed from t.
    a2 = 0x40000000;
  } else if (t == TYPE_NAMEBUFF || (t >= TYPE_FILEPARMS && t <= TYPE_PATHSTRUCT) || t == TYPE_PLAYPARMS ||
             (t >= TYPE_MAILREC && t <= TYPE_FAXREQUEST) || (t >= TYPE_TONEPARMS && t <= TYPE_MBXSTRUCT) ||
             t == TYPE_ALARMSTRUCT) {
    a2 = 1u << (t - 32);
  } else if (t == TYPE_BOOLEAN) {
    a1 = 4;
    a2 = kBooleanBit;
    boolean = true;
  } else {
    return false;
  }
  return true;
}

// The field that changed decides the kinds of the other one. boolean_ follows field 0 alone, so a
// change in field 1 leaves it as it was.
void TAssign::FieldChanged(int k) {
  if (k < 0 || k > 1) return;
  const int other = 1 - k;
  const int t = FieldType(k);
  std::uint32_t a1 = 0, a2 = 0;
  bool boolean = false;
  if (t < 0 || !KindsFor(t, a1, a2, boolean)) {
    RestoreKinds(other);
    if (k == 0) boolean_ = false;
    return;
  }
  SetKinds(other, a1, a2);
  if (k == 0) boolean_ = boolean;
}

void TAssign::SetupWindow() { SetupTwoWay(); }

bool TAssign::CanClose() {
  if (EditCount() < 2) return TGenForm::CanClose();
  PBV& value = Rows[EditRow(1)];
  const int t = FieldType(0);
  // With an unknown type in the first field the row keeps the ScalarType it had.
  if (t >= 0) value.ScalarType = static_cast<std::int16_t>(t);
  const std::uint8_t kind = value.FieldRepresentation;
  // For a boolean target the value row is treated as a variable row during the base check. The
  // former representation is put back whether or not the check passes, so a refused close leaves
  // the row's representation unchanged.
  if (boolean_) value.FieldRepresentation = PBV_VARIABLE;
  const bool ok = TGenForm::CanClose();
  value.FieldRepresentation = kind;
  return ok;
}

// TCompare ---------------------------------------------------------------

TCompare::TCompare(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes, int edits,
                   int checks, int, const char*)
    : TTypedFieldForm(parent, name, instance, rows, bytes, edits, checks, 2) {}

void TCompare::FieldChanged(int k) {
  if (k < 0 || k > 1) return;
  const int other = 1 - k;
  const int t = FieldType(k);
  // The rules depend on the side. A date number first allows numbers or a date number second, but
  // a number first allows numbers alone: 0x8003E against 0x3E. Seen from field 1, a number there
  // admits a date number in field 0, while a date number there admits nothing else. Strings and
  // date strings go together in both directions.
  if (IsNumberType(t))
    SetKinds(other, k == 0 ? kNumbers : kNumbersOrDateNumber);
  else if (t == TYPE_STRING || t == TYPE_DATESTRING)
    SetKinds(other, kStrings);
  else if (t == TYPE_DATENUMBER)
    SetKinds(other, k == 0 ? kNumbersOrDateNumber : kDateNumber);
  else
    RestoreKinds(other);
}

void TCompare::SetupWindow() { SetupTwoWay(); }

bool TCompare::CanClose() {
  if (EditCount() < 2) return TGenForm::CanClose();
  const int t = FieldType(0);
  // The second row takes the first field's type before the base check, so both sides are checked
  // as the same type.
  if (t >= 0) Rows[EditRow(1)].ScalarType = static_cast<std::int16_t>(t);
  return TGenForm::CanClose();
}

// TAdd and TSubtract -------------------------------------------------------

TAddSubtract::TAddSubtract(TWindow* parent, const char* name, PBInstance* instance, const PBV* rows, int bytes,
                           int edits, int checks, bool subtract)
    : TTypedFieldForm(parent, name, instance, rows, bytes, edits, checks, 3), subtract_(subtract) {}

// The fields read as a + b = c, or a - b = c for subtraction. The argument is ignored because one
// change can affect both other fields; all three types are read again. The unknown fields get new
// masks, the known ones keep theirs, and with all three known nothing changes.
void TAddSubtract::FieldChanged(int) {
  if (fields_ < 3) return;
  const int a = FieldType(0), b = FieldType(1), c = FieldType(2);
  const bool ka = a >= 0, kb = b >= 0, kc = c >= 0;
  auto usable = [](int t) { return IsNumberType(t) || t == TYPE_DATENUMBER || t == TYPE_DATESTRING; };
  // Any type but TYPE_DATENUMBER gives the date string kind here, so the branches call it after
  // usable has passed and the number case is gone.
  auto date_kind = [](int t) { return t == TYPE_DATENUMBER ? kDateNumber : kDateString; };
  auto set = [&](int k, std::uint32_t kinds) { SetKinds(k, kinds); };
  const bool sub = subtract_;
  if (!ka && !kb && !kc) {
    for (int k = 0; k < 3; ++k) RestoreKinds(k);
  } else if (ka && !kb && !kc) {
    if (!usable(a)) {
      RestoreKinds(1);
      RestoreKinds(2);
    } else if (IsNumberType(a)) {
      set(1, sub ? kNumbers : kNumbersOrDates);
      set(2, sub ? kNumbers : kNumbersOrDates);
    } else if (!sub) {
      set(1, kNumbers);
      set(2, date_kind(a));
    } else {
      // A date less a number is a date, and a date less a date is a number. With just a known, b
      // and c can each be a number or a date of a's kind.
      const std::uint32_t k = a == TYPE_DATENUMBER ? kNumbersOrDateNumber : kNumbersOrDateString;
      set(1, k);
      set(2, k);
    }
  } else if (!ka && kb && !kc) {
    if (!usable(b)) {
      RestoreKinds(0);
      RestoreKinds(2);
    } else if (IsNumberType(b)) {
      set(0, kNumbersOrDates);
      set(2, kNumbersOrDates);
    } else if (!sub) {
      set(0, kNumbers);
      set(2, date_kind(b));
    } else {
      set(0, date_kind(b));
      set(2, kNumbers);
    }
  } else if (!ka && !kb && kc) {
    // A numeric sum needs two numbers, whereas a numeric difference can also come from two dates.
    // A date as the difference fixes the others: a is a date of that kind and b a number.
    if (!usable(c)) {
      RestoreKinds(0);
      RestoreKinds(1);
    } else if (IsNumberType(c)) {
      set(0, sub ? kNumbersOrDates : kNumbers);
      set(1, sub ? kNumbersOrDates : kNumbers);
    } else if (!sub) {
      const std::uint32_t k = c == TYPE_DATENUMBER ? kNumbersOrDateNumber : kNumbersOrDateString;
      set(0, k);
      set(1, k);
    } else {
      set(0, date_kind(c));
      set(1, kNumbers);
    }
  } else if (ka && kb && !kc) {
    // With a and b known the result follows: number + date number gives a date number, date -
    // number a date of a's kind, and date - date of the same kind a number.
    if (!usable(a)) {
      RestoreKinds(2);
    } else if (IsNumberType(a)) {
      set(2, sub ? kNumbers : b == TYPE_DATENUMBER ? kDateNumber : b == TYPE_DATESTRING ? kDateString : kNumbers);
    } else if (!sub) {
      set(2, date_kind(a));
    } else {
      set(2, b == a ? kNumbers : date_kind(a));
    }
  } else if (ka && !kb && kc) {
    // Solves for b. In a sum, a number in a and a date string in c make b a date string; in a
    // difference, a date in a and the same kind in c make b a number.
    if (!usable(a)) {
      RestoreKinds(1);
    } else if (IsNumberType(a)) {
      set(1, sub ? kNumbers : c == TYPE_DATENUMBER ? kDateNumber : c == TYPE_DATESTRING ? kDateString : kNumbers);
    } else if (!sub) {
      set(1, kNumbers);
    } else {
      set(1, c == a ? kNumbers : date_kind(a));
    }
  } else if (!ka && kb && kc) {
    // Solves for a. When b is a number, a has the kind of c in sums and differences alike.
    if (!usable(b)) {
      RestoreKinds(0);
    } else if (IsNumberType(b)) {
      set(0, c == TYPE_DATENUMBER ? kDateNumber : c == TYPE_DATESTRING ? kDateString : kNumbers);
    } else if (!sub) {
      set(0, kNumbers);
    } else {
      set(0, date_kind(b));
    }
  }
}

void TAddSubtract::SetupWindow() {
  TGenForm::SetupWindow();
  // One call is enough, since it looks at all three fields; it must come after the base set-up,
  // when the edits can be read.
  FieldChanged(0);
}

bool TAddSubtract::CanClose() {
  if (fields_ < 3) return TGenForm::CanClose();
  int type[3] = {-1, -1, -1};
  for (int k = 0; k < 3; ++k) {
    char text[64] = {};
    if (Edits[k] && Edits[k]->GetHandle()) GetWindowTextA(Edits[k]->GetHandle(), text, sizeof text);
    // A constant-capable field holds its constant without the quote (the
    // transfer adds it), so a bare text counts as a constant there too.
    std::string t = text;
    const PBV& r = Rows[EditRow(k)];
    const bool constant_field = r.FieldRepresentation == PBV_CONSTANT || r.FieldRepresentation == PBV_EITHER;
    // One leading quote of either sort and a closing double quote are taken off before the date
    // check, so the quoted and the bare form of a date are recognised alike. A bare text is tested
    // as a date just where the row can hold a constant.
    std::string bare = IsQuoted(t) ? t.substr(1) : t;
    if (!bare.empty() && bare.back() == '"') bare.pop_back();
    if ((IsQuoted(t) || constant_field) && !bare.empty() && CheckDateTime(bare.c_str(), 0) == 0)
      type[k] = TYPE_DATESTRING;
    else if (const int ft = FieldType(k); ft >= 0)
      type[k] = ft;
  }
  // The names are references into type, so the types inferred below reach the loop that writes the
  // rows.
  int& a = type[0];
  int& b = type[1];
  int& c = type[2];
  if (!subtract_) {
    // A date string in a sum must come from one side: with c a date string and a not, b is taken
    // as one. If c is not one but exactly one of a and b is, c becomes a date string.
    if (c == TYPE_DATESTRING && a != TYPE_DATESTRING)
      b = TYPE_DATESTRING;
    else if (c != TYPE_DATESTRING && ((a == TYPE_DATESTRING) != (b == TYPE_DATESTRING)))
      c = TYPE_DATESTRING;
  } else {
    // The order matters, since the next line sees the b set here. With a and c date strings, b
    // becomes a number and a is left alone; with a a date string and c not, b becomes a date
    // string and the next line gives a the type it already has.
    if (a == TYPE_DATESTRING) b = c == TYPE_DATESTRING ? TYPE_NUMBER : TYPE_DATESTRING;
    if (b == TYPE_DATESTRING) a = c == TYPE_DATESTRING ? TYPE_NUMBER : TYPE_DATESTRING;
  }
  // A type still at -1 was neither read nor inferred, and its row keeps the old ScalarType.
  for (int k = 0; k < 3; ++k)
    if (type[k] >= 0) Rows[EditRow(k)].ScalarType = static_cast<std::int16_t>(type[k]);
  return TGenForm::CanClose();
}
