/*
 * Reads, writes and checks the fields of one block instance through a table of PBV rows, where a
 * row gives the field's offset, control kind and value type, and an empty name ends the table. A
 * value passed to Set is stored in the instance first, then the row's change table may set other
 * rows or alter their rules, and at the end the instance may be tested again for completeness.
 * Those rule changes go into a private copy of the table owned by the instance, so the table
 * pointer can change in the middle of a call. The free functions below work on the same rows
 * without an entries object: they fill in initial values, connect or clear exits, and decide
 * whether a block is still unfinished. Most setters return 1 for success, and 0 or an error code
 * for failure.
 */
#include <kxmodel/entries.h>
#include <kxmodel/changerule.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <win/msgbox.h>

#include <kxmodel/codes.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/constants.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>

namespace {

constexpr std::size_t kComboTextSize = 48;
constexpr std::size_t kExitLabelSize = 140;
constexpr std::size_t kTextSize = 1024;

// A null program stands for the active one, which can itself be null, so callers still test the
// result.
TProgram* Prog(TProgram* p) { return p ? p : ActiveProgram(); }

bool IsQuoted(const char* t) { return t && (t[0] == '\'' || t[0] == '"'); }

void CopyOut(char* out, std::size_t size, const char* text) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", text ? text : "");
}

// The bytes a constant of a numeric type holds (its value has no end mark);
// 0 for a text, which ends at its zero.
std::size_t NumericConstantWidth(int type) {
  switch (type) {
    case 1: return 1;
    case 2: case 53: return 2;
    case 3: case 4: case 19: case 21: return 4;
    case 5: return 8;
    default: return 0;
  }
}

// A slot's constant as a text: a numeric value read as one (a file can give
// a text field a number) is read no further than the value's bytes.
void CopyConstantText(char* out, std::size_t size, const SymbolRef* slot) {
  if (!out || size == 0) return;
  const char* text = slot && slot->ConstPtr ? static_cast<const char*>(slot->ConstPtr) : "";
  const std::size_t width = slot ? NumericConstantWidth(slot->ConstType) : 0;
  if (width == 0) return CopyOut(out, size, text);
  // The copy stops at the first zero, at the width of the type or at the end of the buffer,
  // whichever comes first. For type 2 holding the bytes 'A' and 'B' with no zero after them, two
  // bytes are copied and the zero is added below.
  const std::size_t n = std::min(strnlen(text, width), size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

struct BlockNotice {
  TProgram* Program;
  PBInstance* Instance;
};

void ReleaseSlot(TProgram* p, SymbolRef* slot) {
  // The count is updated while the slot still holds its reference; after the release there would
  // be nothing left to count by.
  if (p) p->CountSymbolRef(slot, 0);
  ReleaseSymbolRefData(*slot);
}

// Stores a reference or an unresolved name (value kinds 2 and 3).
int StoreReference(TProgram* p, SymbolRef* slot, const PBV& row, const char* text) {
  if (!p) return 0;
  SymbolRef parsed{};
  const SymbolKindMask kinds = RowKinds(row);
  // Parsing goes into a local first, so the slot's old content is released only once the outcome
  // is known. On success the parsed data moves into the slot and must not be released here as
  // well.
  p->ParseSymbolRef(text, &parsed, &kinds, nullptr);
  ReleaseSlot(p, slot);
  if (parsed.SymbolPtr) {
    *slot = parsed;
    p->CountSymbolRef(slot, 1);
    return 1;
  }
  ReleaseSymbolRefData(parsed);
  // A name that does not resolve is kept as a text in ConstPtr with no SymbolPtr, which is how Get
  // and the unfinished test tell it from a real reference. An empty text just leaves the slot
  // cleared and counts as success.
  if (text && text[0]) {
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) return 0;
    std::memcpy(copy, text, n);
    slot->ConstPtr = copy;
  }
  return 1;
}

// Stores a constant of the row's type: 1; 0 when its buffer cannot be made;
// the code of ParseConstant when the text is refused (the old value stays).
int StoreConstant(TProgram* p, SymbolRef* slot, const PBV& row, const char* text) {
  const int size = ConstantBufferSize(row);
  if (size < 1) return 0;
  void* buf = std::calloc(size, 1);
  if (!buf) return 0;
  if (const int rc = ParseConstant(text, buf, row.ScalarType, row.StrSize, 1); rc != 0) {
    std::free(buf);
    return rc;
  }
  ReleaseSlot(p, slot);
  slot->ConstPtr = buf;
  // The type is kept beside the bytes because the readers choose their format and their read limit
  // from it.
  slot->ConstType = row.ScalarType;
  return 1;
}

// A combo text into the slot's 48-byte buffer: 1; 0 when the buffer cannot
// be made; a text that does not fit is refused as too long.
int StoreComboText(SymbolRef* slot, const char* text) {
  const char* t = text ? text : "";
  // The end zero is counted too: 47 characters fit, 48 are refused.
  if (std::strlen(t) + 1 > kComboTextSize) return kErrStringTooLong;
  // A buffer already in the slot is reused without a size check, so whatever fills a combo slot
  // must give it at least kComboTextSize bytes.
  if (!slot->ConstPtr) {
    slot->ConstPtr = std::calloc(kComboTextSize, 1);
    if (!slot->ConstPtr) return 0;
  }
  std::memcpy(slot->ConstPtr, t, std::strlen(t) + 1);
  return 1;
}

int StoreEdit(TProgram* p, SymbolRef* slot, const PBV& row, const char* text) {
  switch (row.FieldRepresentation) {
    case PBV_VARIABLE:
      return StoreReference(p, slot, row, text);
    case PBV_EITHER:
      // The opening quote alone decides: 'abc' with its quotes is parsed as a constant, while abc
      // or 12 is looked up as a name.
      return IsQuoted(text) ? StoreConstant(p, slot, row, text) : StoreReference(p, slot, row, text);
    case PBV_CONSTANT:
      return StoreConstant(p, slot, row, text);
    default:
      return 0;
  }
}

}  // namespace

// Gives the bytes to allocate for a constant of the row: the declared length for a string,
// otherwise the larger of the two sizes known for the type, and at least 1 so that the allocation
// is never empty.
int ConstantBufferSize(const PBV& row) {
  if (row.ScalarType == TYPE_STRING) return row.StrSize;
  const int s = ScalarSize(row.ScalarType) > ValueSize(row.ScalarType) ? ScalarSize(row.ScalarType)
                                                                         : ValueSize(row.ScalarType);
  return s > 0 ? s : 1;
}

SymbolKindMask RowKinds(const PBV& row) {
  return SymbolKindMask{row.Allowed1, row.Allowed2, row.AddStructs, row.StructNum};
}

TDazozEroruEntries::TDazozEroruEntries(PBInstance* instance, int notify, const PBV* table,
                                       int retest, TProgram* program)
    : instance_(instance), program_(Prog(program)), notify_(notify), retest_(retest) {
  // A table passed in wins over the instance's own. With neither a table nor an instance the
  // pointer stays null, and ValidRow then refuses every row.
  table_ = table ? table : instance ? DazozEroruVerifyTable(instance->FuncType, instance) : nullptr;
}

// Variable is read as a PBInstance only when the symbol's type says it is one. Otherwise both
// instance and table become null, so the object exists but has no rows.
TDazozEroruEntries::TDazozEroruEntries(Symbol* symbol, int notify, const PBV* table, int retest,
                                       TProgram* program)
    : TDazozEroruEntries(symbol && symbol->Type == TYPE_DAZOZERORU
                             ? static_cast<PBInstance*>(symbol->Variable)
                             : nullptr,
                         notify, symbol && symbol->Type == TYPE_DAZOZERORU ? table : nullptr,
                         retest, program) {}

int TDazozEroruEntries::RowCount() const {
  // The count is cached per table pointer. When MakePrivate moves table_ to the copy, the pointers
  // differ and the rows are counted again; changing the number of rows within the same table would
  // leave the cache stale.
  if (table_ && table_ == counted_table_) return counted_rows_;
  int n = 0;
  while (table_ && table_[n].Name[0]) ++n;
  counted_table_ = table_;
  counted_rows_ = n;
  return n;
}

bool TDazozEroruEntries::ValidRow(int row) const {
  return instance_ && table_ && row >= 0 && row < RowCount();
}

int TDazozEroruEntries::FindRow(const char* name) const {
  if (!table_ || !name) return -1;
  // A label longer than the field is stored as its first 31 characters; a
  // name of that length or more is found by them.
  constexpr std::size_t kLabelChars = sizeof(PBV::Name) - 1;
  // A 40-character name therefore matches a row whose 31-character label equals its first 31
  // characters, while a shorter name needs an exact match. The first matching row wins, and -1 is
  // refused later by ValidRow.
  const bool long_name = std::strlen(name) >= kLabelChars;
  for (int r = 0; table_[r].Name[0]; ++r) {
    if (std::strcmp(table_[r].Name, name) == 0) return r;
    if (long_name && std::strncmp(table_[r].Name, name, kLabelChars) == 0 &&
        std::strlen(table_[r].Name) == kLabelChars)
      return r;
  }
  return -1;
}

// The value must point to an int for check boxes and radio groups, and to a zero-ended text for
// edits and combos. A failure in the change table is returned although the new value is already
// stored; nothing is rolled back.
int TDazozEroruEntries::Set(int row, const void* value) {
  if (!value || !ValidRow(row)) return 0;
  const PBV& r = table_[row];
  int ok = 1;
  switch (r.UIElement) {
    case PBV_CHECKBOX:
      // A ticked box stores the row's RadioCheckBase rather than 1, and Get hands back that same
      // word.
      WriteInstanceWord(instance_, r.FieldOffset,
                        static_cast<std::int16_t>(*static_cast<const int*>(value) ? r.RadioCheckBase : 0));
      break;
    case PBV_RADIO: {
      const int v = *static_cast<const int*>(value);
      if (r.NumRadioInArray < 0)
        WriteInstanceWord(instance_, r.FieldOffset, static_cast<std::int16_t>(v - 1));
      else
        WriteInstanceWord(instance_, r.FieldOffset, static_cast<std::int16_t>(v - 1 - r.RadioCheckBase));
      break;
    }
    case PBV_EDIT: {
      if (r.FieldRepresentation == 0) return 0;
      SymbolRef* slot = InstanceSlot(instance_, r.FieldOffset);
      if (!slot) return 0;
      ok = StoreEdit(program_, slot, r, static_cast<const char*>(value));
      break;
    }
    case PBV_COMBO: {
      SymbolRef* slot = InstanceSlot(instance_, r.FieldOffset);
      if (!slot) return 0;
      ok = StoreComboText(slot, static_cast<const char*>(value));
      break;
    }
    default:
      return 0;
  }
  if (ok != 1) return ok;
  // This must follow the store, because RunChangeTable reads the row's value back from the
  // instance.
  if (r.GrayTab) {
    if (const int rc = RunChangeTable(row); rc != 1) return rc;
  }
  if (retest_) {
    PrepareDazozEroruCheck(instance_);
    // The result is dropped on purpose of the call's side effect: it can refresh the instance's
    // JustGotosLeft.
    IsDazozEroruUnfinished(instance_, program_);
  }
  return 1;
}

int TDazozEroruEntries::SetByName(const char* name, const void* value) {
  return Set(FindRow(name), value);
}

int TDazozEroruEntries::SetFromText(int row, const char* text) {
  if (!ValidRow(row) || !text) return 0;
  const PBV& r = table_[row];
  if (r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO) {
    // A text that does not start with a number becomes 0, which clears a check box.
    const int v = std::atoi(text);
    return Set(row, &v);
  }
  return Set(row, text);
}

// Returns the address of the field inside the instance, not of a copy, and null for an invalid
// row. The output is optional; check boxes and radio groups write an int to it without looking at
// out_size, the other rows write a text limited by out_size.
void* TDazozEroruEntries::Get(int row, void* out, std::size_t out_size) {
  if (!ValidRow(row)) return nullptr;
  const PBV& r = table_[row];
  char* text = static_cast<char*>(out);
  switch (r.UIElement) {
    case PBV_CHECKBOX:
      if (out) *static_cast<int*>(out) = ReadInstanceWord(instance_, r.FieldOffset);
      return InstanceWord(instance_, r.FieldOffset);
    case PBV_RADIO: {
      const int w = ReadInstanceWord(instance_, r.FieldOffset);
      // Undoes the shift made by Set: choice 3 is stored as 2 and comes back as 3. A negative word
      // is reported as choice 1.
      if (out && r.NumRadioInArray < 0) *static_cast<int*>(out) = w < 0 ? 1 : w + 1;
      return InstanceWord(instance_, r.FieldOffset);
    }
    case PBV_COMBO: {
      SymbolRef* slot = InstanceSlot(instance_, r.FieldOffset);
      CopyConstantText(text, out_size, slot);
      return slot;
    }
    default: {
      SymbolRef* slot = InstanceSlot(instance_, r.FieldOffset);
      // Cleared first, so an empty slot or an unhandled representation yields an empty text
      // instead of old buffer content.
      CopyOut(text, out_size, "");
      if (!slot || !text) return slot;
      switch (r.FieldRepresentation) {
        case PBV_CONSTANT:
          if (slot->ConstPtr) FormatConstant(text, out_size, slot->ConstPtr, slot->ConstType);
          break;
        case PBV_VARIABLE:
          // A constant without a symbol in a variable row is an unresolved name left by
          // StoreReference, so it is shown as plain text.
          if (slot->ConstPtr && !slot->SymbolPtr)
            CopyConstantText(text, out_size, slot);
          else if (program_)
            program_->FormatSymbolRef(text, out_size, slot);
          break;
        case PBV_EITHER:
          if (slot->SymbolPtr && program_)
            program_->FormatSymbolRef(text, out_size, slot);
          else if (slot->ConstPtr)
            FormatConstant(text, out_size, slot->ConstPtr, slot->ConstType ? slot->ConstType : static_cast<int>(TYPE_STRING));
          break;
        default:
          break;
      }
      return slot;
    }
  }
}

void* TDazozEroruEntries::GetByName(const char* name, void* out, std::size_t out_size) {
  return Get(FindRow(name), out, out_size);
}

void* TDazozEroruEntries::GetAsText(int row, char* out, std::size_t out_size) {
  if (!ValidRow(row)) return nullptr;
  const PBV& r = table_[row];
  if (r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO) {
    int v = 0;
    void* place = Get(row, &v, sizeof v);
    if (out && out_size) std::snprintf(out, out_size, "%d", v);
    return place;
  }
  return Get(row, out, out_size);
}

// Tells whether a text would be acceptable for the row, without storing it: 1 for yes, 0 for no.
// With a null window it stays silent and asks nothing, so a doubtful name is refused.
int TDazozEroruEntries::Verify(int row, const char* text, HWND window) {
  if (!ValidRow(row)) return 0;
  if (!text) return 1;
  const PBV& r = table_[row];
  int error = 0;
  if (IsQuoted(text) || r.FieldRepresentation == PBV_CONSTANT) {
    if (r.FieldRepresentation == PBV_VARIABLE)
      error = kErrNotSymbol;
    else
      error = ParseConstant(text, nullptr, r.ScalarType, r.StrSize, 0);
    if (!error) return 1;
  } else {
    if (!text[0]) return 1;
    if (program_) {
      SymbolRef parsed{};
      const SymbolKindMask kinds = RowKinds(r);
      program_->ParseSymbolRef(text, &parsed, &kinds, nullptr);
      const bool resolved = parsed.SymbolPtr != nullptr;
      // The lookup serves only to learn whether the name resolves, so its data is released at
      // once.
      ReleaseSymbolRefData(parsed);
      if (resolved) return 1;
    }
    const int rc = program_ ? program_->CheckNewName(text, 30, '_') : kErrNoSuchVariable;
    // Both results mean the name is well formed but did not resolve to a kind this row allows. If
    // the row tolerates wrong names the user decides, otherwise it is an error; any other code
    // says what is wrong with the name itself.
    if (rc == 0 || rc == kErrNameInUse) {
      if (r.CanFieldBeWrong) {
        if (!window) return 0;
        char question[kTextSize];
        std::snprintf(question, sizeof question, "%s\n Field: %s DazozEroru: %s", ModelErrorText(kAskBlockMissing),
                      r.Name, text);
        return ModelMessageBox(window, question, "", MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
      }
      error = kErrNoSuchVariable;
    } else {
      error = rc;
    }
  }
  if (window) {
    char message[kTextSize];
    std::snprintf(message, sizeof message, "%s\n Field: %s Value: %s", ModelErrorText(error), r.Name, text);
    ModelMessageBox(window, message, "", MB_ICONSTOP);
  }
  return 0;
}

int TDazozEroruEntries::VerifyByName(const char* name, const char* text, HWND window) {
  return Verify(FindRow(name), text, window);
}

// Gives the instance its own rows to modify, so that a rule change does not reach other users of
// the shared table. An existing copy is reused with its earlier changes. References to rows taken
// before the call still point to the previous table.
PBV* TDazozEroruEntries::MakePrivate() {
  if (!instance_) return nullptr;
  if (!instance_->Tab) {
    instance_->Tab = NewPrivateTable(table_);
    if (!instance_->Tab) return nullptr;
  }
  table_ = instance_->Tab->Rows;
  return instance_->Tab->Rows;
}

void TDazozEroruEntries::NoteExitChange() {
  changed_ = 1;
  if (notify_ && program_) {
    // The notice lives on the stack, so the receiver must not keep its address after the call
    // returns.
    BlockNotice notice{program_, instance_};
    SendModelNotification(program_->Window, 8, &notice);
  }
}

// Compares the row's current value with its conditions and runs the actions of the first match
// only. Having no change table or no match counts as success.
int TDazozEroruEntries::RunChangeTable(int row) {
  if (!ValidRow(row)) return 0;
  const PBV& r = table_[row];
  const ChangeCondition* cond = r.GrayTab;
  if (!cond) return 1;
  // Tables whose actions set each other's rows in a circle fail instead of
  // recursing without end.
  constexpr int kMaxDepth = 16;
  if (depth_ >= kMaxDepth) return 0;
  // The destructor lowers the depth on every way out. The circle it guards runs from here through
  // RunActions and ApplyAction to Set, and back here.
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } depth(depth_);
  int number = 0;
  char text[kTextSize] = "";
  if (r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO) {
    Get(row, &number, sizeof number);
  } else if (r.UIElement == PBV_COMBO) {
    Get(row, text, sizeof text);
  } else {
    Get(row, text, sizeof text);
    // An edit row is judged only by being blank: 1 when empty, 0 when filled. An equality
    // condition with the value "1" thus fires on an empty field.
    number = text[0] ? 0 : 1;
  }
  int result = 1;
  for (; cond->Test != -1; ++cond) {
    bool match;
    if (r.UIElement == PBV_COMBO) {
      // For combos, test 2 matches any text, so conditions placed after it are never reached.
      if (cond->Test == 2) {
        result = RunActions(row, cond->Actions);
        break;
      }
      const bool equal = std::strcmp(text, cond->ValueText ? cond->ValueText : "") == 0;
      match = cond->Test == 0 ? !equal : equal;
    } else {
      const bool equal = number == std::atoi(cond->ValueText ? cond->ValueText : "0");
      // Test 0 means "differs" and other values mean "equals". With number 1 and ValueText "0",
      // test 0 matches and test 1 does not.
      match = cond->Test == 0 ? !equal : equal;
    }
    if (match) {
      result = RunActions(row, cond->Actions);
      break;
    }
  }
  if (retest_) IsDazozEroruUnfinished(instance_, program_);
  return result;
}

// Stops at the first action that fails and passes its code up; actions already applied stay in
// force. A row of -1 ends the list.
int TDazozEroruEntries::RunActions(int source_row, const ChangeAction* actions) {
  for (const ChangeAction* a = actions; a && a->Row != -1; ++a)
    if (const int rc = ApplyAction(source_row, *a); rc != 1) return rc;
  return 1;
}

// Sets the target's value first and then its rules. A text starting with '^' under value kinds 1
// and 2 is not stored, but the rules below still apply.
int TDazozEroruEntries::ApplyAction(int source_row, const ChangeAction& a) {
  const int t = a.Row;
  if (!ValidRow(t)) return 0;
  const char* vt = a.ValueText;
  if ((a.ValueKind == 1 || a.ValueKind == 2) && vt && vt[0] != '^') {
    // A number for check boxes and radio groups; other rows take the text.
    const int v = std::atoi(vt);
    const bool word = table_[t].UIElement == PBV_CHECKBOX || table_[t].UIElement == PBV_RADIO;
    if (const int rc = word ? Set(t, &v) : Set(t, vt); rc != 1) return rc;
  } else if ((a.ValueKind == 3 || a.ValueKind == 5) && vt) {
    if (const int rc = Set(t, vt); rc != 1) return rc;
  }
  if (a.BlankRule == 0 || a.BlankRule == 1 || a.ChangeMask) {
    // Fetched only after the Set above, which may itself have replaced the table through nested
    // change tables. Actions that change no rule leave the shared table in use.
    PBV* rows = MakePrivate();
    if (!rows) return 0;
    PBV& target = rows[t];
    if (a.BlankRule == 0) target.CanFieldBeBlank = 0;
    if (a.BlankRule == 1) target.CanFieldBeBlank = 1;
    const unsigned mask = a.ChangeMask;
    if (ApplyChangeMask(target, a)) NoteExitChange();
    if (mask & CHG_MAKE_EXIT) {
      char label[kExitLabelSize] = "";
      GetAsText(source_row, label, sizeof label);
      // A non-null GotoStrs is what makes a row count as an exit. Comparing first avoids a new
      // buffer and a notification when the label is unchanged; the text buffer comes from the
      // private table, not from this call's stack.
      if (!target.GotoStrs || std::strcmp(target.GotoStrs, label) != 0) {
        char* buf = PrivateTableText(instance_->Tab, kExitLabelSize);
        if (!buf) return 0;
        std::snprintf(buf, kExitLabelSize, "%s", label);
        target.GotoStrs = buf;
        NoteExitChange();
      }
    }
    if ((mask & CHG_DERIVE_KINDS) && program_) {
      const PBV& source = rows[source_row];
      const SymbolRef* src = FindInstanceSlot(instance_, source.FieldOffset);
      // Without a resolved symbol in the source row the type is -1, which matches no branch below
      // and leaves both masks at 0.
      int type = src && src->SymbolPtr ? program_->SymbolRefType(src, nullptr) : -1;
      target.ScalarType = static_cast<std::int16_t>(type);
      char current[kTextSize] = "";
      Get(t, current, sizeof current);
      SymbolRef parsed{};
      const SymbolKindMask kinds = RowKinds(source);
      program_->ParseSymbolRef(current, &parsed, &kinds, nullptr);
      const bool resolved = parsed.SymbolPtr != nullptr;
      ReleaseSymbolRefData(parsed);
      if (resolved) {
        target.Allowed1 = 0;
        target.Allowed2 = 0;
        // Allowed1 holds one bit for each type from 0 to 31, Allowed2 for 32 to 63. So 62 is bits
        // 1 to 5, 1048640 is bits 6 and 20, 524350 is bits 1 to 5 and 19, and 2097152 in Allowed2
        // is bit 21, type 53. A type of 40 would set bit 8 of Allowed2.
        if ((type >= 1 && type <= 5) || type == 21) {
          target.Allowed1 = 62;
        } else if (type == 6 || type == 20) {
          target.Allowed1 = 1048640;
        } else if (type == 19) {
          target.Allowed1 = 524350;
        } else if (type == 53) {
          target.Allowed2 = 2097152;
        } else if (type >= 0 && type < 32) {
          target.Allowed1 = 1u << type;
        } else if (type >= 32 && type < 64) {
          target.Allowed2 = 1u << (type - 32);
        }
      } else {
        // When the target's text does not resolve, the wide set is allowed: bits 1 to 6, 19 and
        // 20, plus type 53.
        target.Allowed1 = 1572990;
        target.Allowed2 = 2097152;
      }
    }
  }
  return 1;
}

int TDazozEroruEntries::ExecuteChangeTables() {
  if (!table_) return 0;
  const int saved = retest_;
  // With retesting off, the many nested Set calls do not each test the whole instance again.
  retest_ = 0;
  // RowCount is asked on each turn because a change table may have switched table_ to the private
  // copy.
  for (int r = 0; r < RowCount(); ++r)
    if (RunChangeTable(r) != 1) return 0;
  retest_ = saved;
  return 1;
}

int ApplyRowDependencies(TDazozEroruEntries& entries) { return entries.ExecuteChangeTables(); }

// Writes the rows' initial values straight into the instance, without running change tables or the
// completeness test. Rows without an initial value keep what they hold; at the first failure it
// returns 0 and the rows before it stay written.
int ApplyInitValues(PBInstance* instance, const PBV* table, TProgram* program) {
  TProgram* p = Prog(program);
  for (int i = 0; table && table[i].Name[0]; ++i) {
    const PBV& r = table[i];
    if (!r.InitValue) continue;
    switch (r.UIElement) {
      case PBV_CHECKBOX:
        WriteInstanceWord(instance, r.FieldOffset,
                          static_cast<std::int16_t>(std::atoi(r.InitValue) ? r.RadioCheckBase : 0));
        break;
      case PBV_RADIO: {
        const int v = std::atoi(r.InitValue);
        WriteInstanceWord(instance, r.FieldOffset,
                          static_cast<std::int16_t>(r.NumRadioInArray < 0 ? v - r.RadioCheckBase : v));
        break;
      }
      case PBV_COMBO: {
        SymbolRef* slot = InstanceSlot(instance, r.FieldOffset);
        if (!slot || StoreComboText(slot, r.InitValue) != 1) return 0;
        break;
      }
      default: {
        SymbolRef* slot = InstanceSlot(instance, r.FieldOffset);
        if (!slot) return 0;
        if (StoreEdit(p, slot, r, r.InitValue) != 1) return 0;
        break;
      }
    }
  }
  return 1;
}

namespace {
// The n-th exit row of a table, or -1.
int ExitRow(const PBV* table, int n) {
  // The counter moves only on exit rows, since && skips it for the others. With exits at rows 2
  // and 5, n = 1 gives row 5.
  for (int i = 0, k = 0; table && table[i].Name[0]; ++i)
    if (table[i].GotoStrs && k++ == n) return i;
  return -1;
}
}  // namespace

// Connects an exit to a target block and returns 0 for success and -1 for failure, unlike the 1
// and 0 used elsewhere here. A name that does not resolve is still stored as text and reported as
// success.
int SetBlockOutput(const char* target, int exit_number, PBInstance* instance, TProgram* program) {
  TProgram* p = Prog(program);
  if (!instance || !p) return -1;
  const PBV* table = DazozEroruVerifyTable(instance->FuncType, instance);
  const int row = ExitRow(table, exit_number);
  if (row < 0) return -1;
  SymbolRef* slot = InstanceSlot(instance, table[row].FieldOffset);
  if (!slot) return -1;
  // Works on a copy of the row, so limiting the lookup to blocks does not change the table. The
  // type's number is reduced by 32 because Allowed2 starts at type 32.
  PBV blocks = table[row];
  blocks.Allowed1 = 0;
  blocks.Allowed2 = 1u << (TYPE_DAZOZERORU - 32);
  blocks.AddStructs = 0;
  blocks.StructNum = 0;
  return StoreReference(p, slot, blocks, target) ? 0 : -1;
}

void ClearBlockOutput(PBInstance* instance, int exit_number, TProgram* program) {
  if (!instance) return;
  const int bit = exit_number % 32;
  instance->LineMask = static_cast<std::int16_t>(instance->LineMask & ~(1 << bit));
  const PBV* table = DazozEroruVerifyTable(instance->FuncType, instance);
  const int row = ExitRow(table, exit_number);
  if (row < 0) return;
  if (SymbolRef* slot = InstanceSlot(instance, table[row].FieldOffset)) ReleaseSlot(Prog(program), slot);
}

void PrepareDazozEroruCheck(PBInstance*) {}

// Returns 1 while something required is missing, also for a null instance. JustGotosLeft is
// recomputed here for two block types only; for the rest the value already in the instance is
// used.
int IsDazozEroruUnfinished(PBInstance* instance, TProgram*) {
  if (!instance) return 1;
  const PBV* table = DazozEroruVerifyTable(instance->FuncType, instance);
  PrivateTable* copy = nullptr;
  if (instance->FuncType == kBlockbVRecord && table) {
    const PBType* type = DazozEroruType(kBlockbVRecord);
    // The blank permissions below depend on the current field values, so they are set on a
    // temporary copy that is dropped at the end. If the copy cannot be made, the block counts as
    // unfinished.
    copy = NewPrivateTable(type ? type->VerifyTable : nullptr);
    if (!copy) return 1;
    const bool supervised = ReadInstanceWord(instance, 2) != 0;
    const SymbolRef* msg = FindInstanceSlot(instance, 78);
    const bool msg_sentence = msg && msg->SymbolPtr;
    static const char* const kSupervised[] = {"File Parameters", "Menu Parameters", "Menu Voice Sent",
                                              "Max No Answer", "Max Wrong Answer", "Max Menu Answered"};
    for (int i = 0; i < copy->Count; ++i) {
      PBV& r = copy->Rows[i];
      if (!supervised)
        for (const char* n : kSupervised)
          if (std::strcmp(r.Name, n) == 0) r.CanFieldBeBlank = 1;
      if (!msg_sentence && std::strcmp(r.Name, "Message Parameters") == 0) r.CanFieldBeBlank = 1;
    }
    table = copy->Rows;
    // Assumed true until a required edit row that is not an exit turns out to hold neither a
    // symbol nor a constant.
    instance->JustGotosLeft = 1;
    for (int i = 0; i < copy->Count; ++i) {
      const PBV& r = copy->Rows[i];
      if (r.UIElement != PBV_EDIT || r.GotoStrs || r.CanFieldBeBlank) continue;
      const SymbolRef* s = FindInstanceSlot(instance, r.FieldOffset);
      if (!s || (!s->SymbolPtr && !s->ConstPtr)) instance->JustGotosLeft = 0;
    }
  }
  if (instance->FuncType == kPageCallType && table) {
    // A page call's rows are the page's parameters and exits: it is left
    // with only its exits to set once every parameter row holds a value.
    instance->JustGotosLeft = 1;
    for (int i = 0; table[i].Name[0]; ++i) {
      const PBV& r = table[i];
      if (r.UIElement != PBV_EDIT || r.GotoStrs || r.CanFieldBeBlank) continue;
      const SymbolRef* s = FindInstanceSlot(instance, r.FieldOffset);
      if (!s || (!s->SymbolPtr && !s->ConstPtr)) instance->JustGotosLeft = 0;
    }
  }
  int result = 0;
  // Exits are looked at only once the parameters are complete.
  if (!instance->JustGotosLeft || !table) {
    result = 1;
  } else {
    for (int i = 0; table[i].Name[0]; ++i) {
      const PBV& r = table[i];
      if (!r.GotoStrs || r.CanFieldBeBlank) continue;
      const SymbolRef* s = FindInstanceSlot(instance, r.FieldOffset);
      // An exit needs a resolved symbol. An unresolved name kept as text satisfies a parameter row
      // above, but not an exit.
      if (!s || !s->SymbolPtr) {
        result = 1;
        break;
      }
    }
  }
  // Must come after the last loop, because table may point into the copy's rows.
  DeletePrivateTable(copy);
  return result;
}
