// The conversion table of older program files: structure value conversions,
// read from the table data once and linked into the built-in type records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <corvala/bytes.h>
#include <corvala/cnum.h>

#include <kxedit/kxedit.h>
#include <kxedit/pbv.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/convert.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/records.h>
#include <kxmodel/types.h>

// The table as lines of tab-separated fields. Build reads it once; the first field of a line
// decides whether it belongs to the block rules or to a value conversion.
extern const char* const kConversionTableText;

namespace {
// Returned by ApplyConversionRule when an argument is null, or when the rule's flags or its
// callback refuse the block.
constexpr int kBlockNotConvertible = -188;
constexpr int kProgOutOfMemoryCode = -102;
constexpr int kToneParmsType = 54;
// The least size of the value KeyFlagsToToneParmCallback fills: its last field is 4 bytes at
// offset 14, which ends at 18.
constexpr int kToneParmsSize = 18;
}  // namespace

namespace {

// One block rule as the data gives it, before its rows are resolved.
struct RuleData {
  // The name other lines use: row, rows and act lines add to the rule with this key, and "as KEY"
  // borrows its resolved rows or actions.
  std::string key;
  ConversionRule rule{};
  std::string rows_source;     // given, current, table N, as KEY
  std::string actions_source;  // given, none, copyall, as KEY
  std::string layout;
  struct RowSpec {
    std::string kind, label;
    // A row of the new type's table to start from; with -1 a row of kind "new" is left out when
    // the rows are resolved.
    int new_row = -1;
  };
  std::vector<RowSpec> row_specs;
  std::vector<ConversionAction> given_actions;
  std::vector<PBV> rows;  // resolved, end row included
  std::vector<ConversionAction> actions;  // resolved, end entry included
};

struct Table {
  // Deques, because adding at the end does not move the elements already there. Addresses of rules
  // and definitions and the c_str() pointers of texts are handed out while the table still grows,
  // and the registered lists keep them.
  std::deque<StructConversion> conversions;
  std::deque<std::vector<StructConversionEntry>> entries;
  std::deque<std::string> texts;
  std::deque<TypeConversionRule> rules;
  std::deque<RuleData> block_rules;
  std::deque<DefinitionVersion> definitions;
};

// After all entries of bRecordEditParms: the masks of the new members.
void RecordEditMasks(const unsigned char*, unsigned char* v, const StructConversion*) {
  // Reads the new value rather than the old one, so the entries must have filled offset 56 before
  // this runs.
  const std::uint32_t term = le::Get32(v + 56);
  if (term == 0xFFFFF) {
    le::Put32(v + 130, 0);
    le::Put32(v + 56, 0);
    le::Put32(v + 134, 0x1FFFF);
  } else {
    le::Put32(v + 134, 0);
    // Turns the low 16 bits over and sets bit 16 whatever it was: 0x3 becomes 0x1FFFC. The write
    // at 134 above ends at byte 138, which is why ApplyStructConversion asks for that size before
    // calling.
    le::Put32(v + 130, (term ^ 0x1FFFFu) | 0x10000u);
  }
}

// Empty fields are kept, so positions stay fixed, and there is at least one field even for a line
// without a tab; f[0] can be read without a test. The views point into the table text.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) return out;
    pos = tab + 1;
  }
}

// The parse result is not tested; a caller that must tell a bad number from a good one uses
// RowIndex instead.
int Int(std::string_view s) {
  long long v = 0;
  cnum::ParseInt(s, v);
  return static_cast<int>(v);
}

// ---- block rules ----

const std::int16_t kRuleLayoutStd[] = {1, 0, 80, 2, 80, 40, 1, 980, 40, 0, 0, 0};
// These lists are triples of kind, start and size, ended by kind 0. Kind 1 is a range of bytes and
// kind 2 a count of 18-byte slots: here 40 slots start at byte 80, the last of them at 80 + 39 *
// 18 = 782.
const std::int16_t kRuleLayoutFax[] = {1, 0, 80, 2, 80, 40, 1, 980, 20, 0, 0, 0};
// The ranges meet: 25 slots from byte 24 end at 24 + 25 * 18 = 474, where the second byte range
// starts.
const std::int16_t kRuleLayoutEntry[] = {1, 0, 24, 2, 24, 25, 1, 474, 12, 0, 0, 0};
// With a single byte range, PlaceRows puts the radio groups right after the first check box word,
// at byte 2.
const std::int16_t kRuleLayoutMenu[] = {1, 0, 4, 2, 4, 20, 0, 0, 0};
const std::int16_t kRuleLayoutVEntry[] = {1, 0, 4, 2, 4, 17, 0, 0, 0};

// An unknown name gives null, and ResolveBlockRules then leaves the rule out of the lists.
const std::int16_t* RuleLayout(std::string_view name) {
  if (name == "std") return kRuleLayoutStd;
  if (name == "fax") return kRuleLayoutFax;
  if (name == "entry") return kRuleLayoutEntry;
  if (name == "menu") return kRuleLayoutMenu;
  if (name == "ventry") return kRuleLayoutVEntry;
  return nullptr;
}

RuleCallback RuleCallbackNamed(std::string_view name) {
  if (name == "KeepVEntry") return KeepVEntryCallback;
  if (name == "KeyFlagsToToneParm") return KeyFlagsToToneParmCallback;
  if (name == "SpeedVolumeKeys") return SpeedVolumeKeysCallback;
  return nullptr;
}

// The kind is the position in the list plus one, so the order of the names must stay in step with
// the kinds RunAction switches on. 0 means unknown and is also what ends an action list.
int ActionKindNamed(std::string_view name) {
  static const char* const kNames[] = {"copy",   "scale",  "ccopy",  "ecopy", "scopy",
                                       "const",  "cconst", "sconst", "econst"};
  for (int i = 0; i < 9; ++i)
    if (name == kNames[i]) return i + 1;
  return 0;
}

// A row index of the data: -1 for "-" or anything that is not a number at
// or above 0 (such an action is never carried out).
int RowIndex(std::string_view s) {
  if (s == "-" || s.empty()) return -1;
  long long v = -1;
  if (!cnum::ParseInt(s, v) || v < 0 || v > 255) return -1;
  return static_cast<int>(v);
}

bool RowRange(std::string_view s, int& first, int& last) {
  // The search starts at the second character so that a lone "-" is read as no row, not as a
  // range. "3-7" gives 3 and 7, "5" gives 5 twice, and "7-3" fails.
  const std::size_t dash = s.find('-', 1);
  if (dash == std::string_view::npos) {
    first = last = RowIndex(s);
  } else {
    first = RowIndex(s.substr(0, dash));
    last = RowIndex(s.substr(dash + 1));
  }
  return first >= 0 && last >= first;
}

RuleData* FindRuleData(Table& t, std::string_view key) {
  for (RuleData& r : t.block_rules)
    if (r.key == key) return &r;
  return nullptr;
}

// Two double quotes in the data stand for an empty text, since a "-" there means no text. The
// returned pointer stays good as long as the table.
const char* Keep(Table& t, std::string_view text) {
  t.texts.emplace_back(text == "\"\"" ? std::string() : std::string(text));
  return t.texts.back().c_str();
}

// Takes one line of the block rules. A line with too few fields, or with a key that no earlier
// rule line gave, is dropped without a message, so a rule must come before its rows and actions.
void BlockRuleLine(Table& t, const std::vector<std::string_view>& f) {
  if (f[0] == "definition") {
    if (f.size() < 5) return;
    double v = 0;
    cnum::ParseDouble(f[2], v);
    t.definitions.push_back(DefinitionVersion{});
    DefinitionVersion& d = t.definitions.back();
    const int type = Int(f[1]);
    const unsigned id = static_cast<unsigned>(Int(f[3]));
    const PBType* pt = DazozEroruType(type);
    // Definitions are registered at once, as they refer to no other line. Rules have to wait until
    // the whole table is read, because one may borrow from another further down.
    RegisterDefinitionVersion(&d, type, static_cast<float>(v), id,
                              static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(id), nullptr)),
                              pt ? pt->ArgumentLayout : nullptr, Keep(t, f[4]));
    return;
  }
  if (f[0] == "rule") {
    if (f.size() < 10) return;
    t.block_rules.emplace_back();
    RuleData& r = t.block_rules.back();
    r.key = std::string(f[1]);
    r.rule.OldType = Int(f[2]);
    // 0 here means the type stays the same; NewTypeRows and RegisterConversionRule both put the
    // old type in its place.
    r.rule.NewType = Int(f[3]);
    double v = 0;
    cnum::ParseDouble(f[4], v);
    r.rule.Version = static_cast<float>(v);
    r.rule.Flags = static_cast<std::uint32_t>(Int(f[5]));
    r.layout = std::string(f[6]);
    r.rule.OldLayout = RuleLayout(f[6]);
    r.rule.Callback = RuleCallbackNamed(f[7]);
    r.rows_source = std::string(f[8]);
    r.actions_source = std::string(f[9]);
    return;
  }
  if (f.size() < 3) return;
  RuleData* r = FindRuleData(t, f[1]);
  if (!r) return;
  if (f[0] == "row" && f.size() >= 4) {
    RuleData::RowSpec wanted{std::string(f[2]), std::string(f[3]), -1};
    if (wanted.kind == "new") wanted.new_row = f.size() >= 5 ? RowIndex(f[4]) : -1;
    r->row_specs.push_back(wanted);
  } else if (f[0] == "rows" && f.size() >= 4) {
    int first = 0, last = 0;
    if (f[2] != "new" || !RowRange(f[3], first, last)) return;
    // A range is shorthand for single rows: "new" with 3-7 adds five rows that keep the names of
    // the new table.
    for (int i = first; i <= last; ++i) r->row_specs.push_back({"new", "-", i});
  } else if (f[0] == "act" && f.size() >= 8) {
    const int kind = ActionKindNamed(f[2]);
    if (!kind) return;
    // The fields of an action are its kind, source rows, text, destination rows, condition row and
    // the text to compare with. A "-" as source leaves the source row at -1, as constants need
    // none.
    int s0 = -1, s1 = -1, d0 = -1, d1 = -1;
    const bool has_source = f[3] != "-";
    if (has_source && !RowRange(f[3], s0, s1)) return;
    if (!RowRange(f[5], d0, d1)) return;
    // Source and destination must be equally long, because they are paired one to one below.
    if (has_source && s1 - s0 != d1 - d0) return;
    const char* text = f[4] == "-" ? nullptr : Keep(t, f[4]);
    const char* compare = f[7] == "-" ? nullptr : Keep(t, f[7]);
    // Rows 3-5 to 10-12 become three actions, 3 to 10, 4 to 11 and 5 to 12, which share the
    // condition, the text and the compare text.
    for (int i = 0; i <= d1 - d0; ++i)
      r->given_actions.push_back(ConversionAction{kind, has_source ? s0 + i : -1, text, d0 + i,
                                                  RowIndex(f[6]), compare, nullptr});
  }
}

// A fresh old row of a kind the data names.
bool FreshRow(const std::string& kind, PBV& row) {
  // Cleared first, so members a kind does not mention are zero. The field offset is among them;
  // PlaceRows gives it later.
  row = PBV{};
  if (kind == "check") {
    row.UIElement = PBV_CHECKBOX;
    row.FieldRepresentation = PBV_CONSTANT;
    row.ScalarType = TYPE_SMALLINTEGER;
    row.RadioCheckBase = 1;
    row.MaxValRange = 1;
  } else if (kind == "radio") {
    row.UIElement = PBV_RADIO;
    row.FieldRepresentation = PBV_CONSTANT;
    row.ScalarType = TYPE_SMALLINTEGER;
    // A negative count makes IntValue take the stored word as counted from 0, without
    // RadioCheckBase.
    row.NumRadioInArray = -2;
  } else if (kind == "combo") {
    row.UIElement = PBV_COMBO;
    row.FieldRepresentation = PBV_CONSTANT;
    row.ScalarType = TYPE_STRING;
    row.StrSize = 48;
  } else if (kind == "num") {
    row.UIElement = PBV_EDIT;
    row.FieldRepresentation = PBV_EITHER;
    row.ScalarType = TYPE_INTEGER;
    row.Allowed1 = 62;
    row.MinValRange = -2147483648.0;
    row.MaxValRange = 2147483647.0;
  } else if (kind == "str") {
    row.UIElement = PBV_EDIT;
    row.FieldRepresentation = PBV_EITHER;
    row.ScalarType = TYPE_STRING;
    row.Allowed1 = 1048640;
    row.StrSize = 81;
  } else if (kind == "exit") {
    row.UIElement = PBV_EDIT;
    row.FieldRepresentation = PBV_VARIABLE;
    row.ScalarType = TYPE_DAZOZERORU;
    row.Allowed2 = 4;
    row.CanFieldBeWrong = 1;
    row.CanFieldBeBlank = 1;
  } else if (kind == "voice") {
    row.UIElement = PBV_EDIT;
    row.FieldRepresentation = PBV_VARIABLE;
    row.ScalarType = TYPE_VOICESENTENCE;
    row.Allowed2 = 16392;
    row.CanFieldBeBlank = 1;
  } else if (kind == "parms") {
    row.UIElement = PBV_EDIT;
    row.FieldRepresentation = PBV_VARIABLE;
    row.CanFieldBeBlank = 1;
  } else {
    return false;
  }
  return true;
}

void SetLabel(PBV& row, const std::string& label) {
  // Clearing the name and copying one byte less than it holds keeps it terminated. An empty label
  // would end the table at this row, since an empty name marks the end row.
  std::memset(row.Name, 0, sizeof row.Name);
  std::strncpy(row.Name, label.c_str(), sizeof row.Name - 1);
}

// Compares the contents, not the addresses. A null layout matches nothing, not even another null.
bool SameLayout(const std::int16_t* a, const std::int16_t* b) {
  if (!a || !b) return false;
  for (;; a += 3, b += 3) {
    if (a[0] != b[0]) return false;
    if (!a[0]) return true;
    if (a[1] != b[1] || a[2] != b[2]) return false;
  }
}

// Places the fields of the rows in a layout as the current tables place
// theirs: check boxes one word apart from the first byte range, radio groups
// one word apart from the second (after the check boxes' first word when
// there is none), every other row one slot apart in the slot range.
void PlaceRows(std::vector<PBV>& rows, const std::int16_t* layout) {
  // In the std layout check boxes start at 0, slots at 80 and radio groups at 980. The third check
  // box then lies at 2 * 2 = 4, the second radio group at 982 and the third other row at 80 + 2 *
  // 18 = 116.
  int check = 0, slots = 0, radio = -1;
  bool first_bytes = true;
  for (const std::int16_t* l = layout; l && l[0]; l += 3) {
    if (l[0] == 2) slots = l[1];
    else if (first_bytes) check = l[1], first_bytes = false;
    else radio = l[1];
  }
  if (radio < 0) radio = check + 2;
  int nc = 0, nr = 0, ns = 0;
  for (PBV& r : rows) {
    if (!r.Name[0]) break;
    if (r.UIElement == PBV_CHECKBOX) r.FieldOffset = static_cast<std::int16_t>(check + 2 * nc++);
    else if (r.UIElement == PBV_RADIO) r.FieldOffset = static_cast<std::int16_t>(radio + 2 * nr++);
    else r.FieldOffset = static_cast<std::int16_t>(slots + 18 * ns++);
  }
}

// Whether a row's field lies in a range of the layout for its kind.
bool FitsLayout(const PBV& r, const std::int16_t* layout) {
  const bool word = r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO;
  for (const std::int16_t* l = layout; l && l[0]; l += 3) {
    // The whole two-byte word must fit: in a range of 20 bytes from 980, offset 998 fits and 1000
    // does not.
    if (word && l[0] == 1 && r.FieldOffset >= l[1] && r.FieldOffset + 2 <= l[1] + l[2]) return true;
    // A slot row must also begin exactly on a slot, so the distance from the range's start has to
    // be a multiple of 18.
    if (!word && l[0] == 2 && r.FieldOffset >= l[1] && (r.FieldOffset - l[1]) % 18 == 0 &&
        (r.FieldOffset - l[1]) / 18 < l[2])
      return true;
  }
  return false;
}

// Rows placed in a smaller older layout end before the first that does not
// fit it: the older form held no value for them.
void CutToLayout(std::vector<PBV>& rows, const std::int16_t* layout) {
  // The last element is the end row and is not tested. After a cut a new end row is added, because
  // readers of the table rely on it.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (!FitsLayout(rows[i], layout)) {
      rows.resize(i);
      rows.push_back(PBV{});
      return;
    }
  }
}

const PBV* NewTypeRows(const ConversionRule& rule) {
  // Asked before RegisterConversionRule has filled in NewType, so 0 must be read as the old type
  // here.
  return DazozEroruVerifyTable(rule.NewType ? rule.NewType : rule.OldType, nullptr);
}

// Rows already present mean the work is done, which lets rules be resolved in whatever order the
// "as" references need. The depth limit ends references that run in a circle; the rows then stay
// empty.
void ResolveRows(Table& t, RuleData& r, int depth) {
  if (!r.rows.empty() || depth > 8) return;
  std::vector<PBV> rows;
  const std::string& src = r.rows_source;
  if (src == "given") {
    const PBV* fresh_from = NewTypeRows(r.rule);
    const int n = static_cast<int>(VerifyTableRowCount(fresh_from));
    for (const RuleData::RowSpec& wanted : r.row_specs) {
      PBV row{};
      if (wanted.kind == "new") {
        // A row the new table does not have is left out, and the rows after it move up by one.
        if (wanted.new_row < 0 || wanted.new_row >= n) continue;
        row = fresh_from[wanted.new_row];
        if (wanted.label != "-") SetLabel(row, wanted.label);
      } else {
        if (!FreshRow(wanted.kind, row)) continue;
        SetLabel(row, wanted.label);
        // GotoStrs is a pointer, so the label is copied into the table's texts; the row
        // description could not be relied on to outlast the row's use.
        if (wanted.kind == "exit") row.GotoStrs = Keep(t, wanted.label);
      }
      rows.push_back(row);
    }
    rows.push_back(PBV{});
    // Must follow the end row above, which is where PlaceRows stops. Offsets copied from the new
    // table are overwritten, as the old block had its fields elsewhere.
    PlaceRows(rows, r.rule.OldLayout);
  } else if (src.rfind("as ", 0) == 0) {
    RuleData* other = FindRuleData(t, std::string_view(src).substr(3));
    if (!other || other == &r) return;
    ResolveRows(t, *other, depth + 1);
    rows = other->rows;
    // Borrowed rows keep their offsets if both rules have the same layout. Otherwise they are
    // placed anew and those without room are cut off.
    if (!rows.empty() && !SameLayout(r.rule.OldLayout, other->rule.OldLayout)) {
      PlaceRows(rows, r.rule.OldLayout);
      CutToLayout(rows, r.rule.OldLayout);
    }
  } else {
    const PBV* from = nullptr;
    if (src.rfind("table ", 0) == 0) {
      from = static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(Int(std::string_view(src).substr(6))), nullptr));
    } else {
      // Any other source, such as "current", starts from the old type's present table.
      from = DazozEroruVerifyTable(r.rule.OldType, nullptr);
    }
    for (int i = 0; from && from[i].Name[0]; ++i) rows.push_back(from[i]);
    rows.push_back(PBV{});
    const PBType* old_type = DazozEroruType(r.rule.OldType);
    // Rows of a numbered table keep the offsets they have. The present table's rows keep theirs
    // only if the type's layout today equals the old one.
    if (src.rfind("table ", 0) != 0 && !(old_type && SameLayout(old_type->InstanceLayout, r.rule.OldLayout))) {
      PlaceRows(rows, r.rule.OldLayout);
      CutToLayout(rows, r.rule.OldLayout);
    }
  }
  // The old rows are only read: no change table runs on them.
  for (PBV& row : rows) {
    row.GrayTab = nullptr;
    row.ControlPtr = nullptr;
  }
  r.rows = std::move(rows);
}

// A resolved list holds at least its end entry, so an empty one means not yet done. A source such
// as "none" ends up with that entry alone.
void ResolveActions(Table& t, RuleData& r, int depth) {
  if (!r.actions.empty() || depth > 8) return;
  std::vector<ConversionAction> acts;
  const std::string& src = r.actions_source;
  if (src == "given") {
    acts = r.given_actions;
  } else if (src == "copyall") {
    // Depends on the rows being resolved already; the end row is not counted. Rows are paired by
    // position up to the shorter of the two tables.
    const int n_old = static_cast<int>(r.rows.empty() ? 0 : r.rows.size() - 1);
    const int n_new = static_cast<int>(VerifyTableRowCount(NewTypeRows(r.rule)));
    for (int i = 0; i < n_old && i < n_new; ++i)
      acts.push_back(ConversionAction{kActCopy, i, nullptr, i, -1, nullptr, nullptr});
  } else if (src.rfind("as ", 0) == 0) {
    RuleData* other = FindRuleData(t, std::string_view(src).substr(3));
    if (!other || other == &r) return;
    ResolveActions(t, *other, depth + 1);
    acts = other->actions;
    // The borrowed list brings its own end entry, which goes away here so that the one added below
    // is not the second.
    if (!acts.empty()) acts.pop_back();
  }
  acts.push_back(ConversionAction{});
  r.actions = std::move(acts);
}

void ResolveBlockRules(Table& t) {
  // Rows of every rule come first, because "copyall" counts them when the actions are resolved.
  for (RuleData& r : t.block_rules) ResolveRows(t, r, 0);
  for (RuleData& r : t.block_rules) ResolveActions(t, r, 0);
  for (RuleData& r : t.block_rules) {
    if (!r.rule.OldLayout) continue;  // a rule without a known layout is not filed
    // A size of 1 is an end row or entry alone and is passed as null. For the rows, registration
    // then falls back to the type's present table. The vectors must not change after this, since
    // the rule keeps their data pointers.
    RegisterConversionRule(&r.rule, r.rule.OldType, r.rule.NewType, r.rule.Version, r.rule.Flags,
                           r.rows.size() > 1 ? r.rows.data() : nullptr, 0,
                           r.actions.size() > 1 ? r.actions.data() : nullptr, r.rule.OldLayout,
                           r.rule.Callback);
  }
}

// Reads the table line by line. Value conversions are gathered by type and version and linked once
// the text is used up, because their entries may be spread over many lines.
Table& Build() {
  static Table t;
  std::map<std::pair<int, std::string>, std::size_t> index;  // (type, version) -> conversion
  std::string_view text(kConversionTableText);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a line feed this goes one past the text, which ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const auto f = Split(line);
    if (f[0] == "rule" || f[0] == "row" || f[0] == "rows" || f[0] == "act" || f[0] == "definition") {
      BlockRuleLine(t, f);
      continue;
    }
    if (f.size() < 4) continue;
    const int type = Int(f[1]);
    const std::string version(f[2]);
    // The version is compared as text, so "3.1" and "3.10" would make two conversions with equal
    // numbers.
    auto key = std::make_pair(type, version);
    auto it = index.find(key);
    if (it == index.end()) {
      double v = 0;
      cnum::ParseDouble(version, v);
      // Conversions and entries grow together, so one index serves both.
      t.conversions.push_back(StructConversion{type, static_cast<float>(v), nullptr, nullptr});
      t.entries.emplace_back();
      it = index.emplace(key, t.conversions.size() - 1).first;
    }
    StructConversion& c = t.conversions[it->second];
    if (f[0] == "callback") {
      // An unknown callback name leaves the conversion as it is. The line still creates the
      // conversion if it is the first for its type and version.
      if (f[3] == "RecordEditMasks") c.Callback = RecordEditMasks;
      continue;
    }
    if (f.size() < 10) continue;
    StructConversionEntry e{};
    // The numbers are those ApplyStructConversion tests for; 0 is also its mark for the end of the
    // list.
    e.Kind = f[3] == "copy" ? 1 : f[3] == "scale" ? 2 : f[3] == "const" ? 3 : f[3] == "text" ? 4 : 0;
    e.SourceOffset = Int(f[4]);
    e.SourceLength = Int(f[5]);
    if (e.Kind == 2 || e.Kind == 3) e.Value = Int(f[6]);
    if (e.Kind == 4) {
      t.texts.emplace_back(f[6] == "\"\"" ? std::string() : std::string(f[6]));
      e.Text = t.texts.back().c_str();
    }
    e.DestOffset = Int(f[7]);
    e.DestLength = Int(f[8]);
    e.Options = Int(f[9]);
    t.entries[it->second].push_back(e);
  }
  for (std::size_t i = 0; i < t.conversions.size(); ++i) {
    // The data pointer is taken after the end entry is added, since a vector may move its elements
    // whenever it grows.
    t.entries[i].push_back(StructConversionEntry{});
    t.conversions[i].Entries = t.entries[i].data();
    t.rules.push_back(TypeConversionRule{nullptr, t.conversions[i].Version, &t.conversions[i]});
    RegisterTypeConversion(&t.rules.back(), t.conversions[i].DataType, &t.conversions[i]);
  }
  ResolveBlockRules(t);
  return t;
}

}  // namespace

// The static makes the first call build the tables and later calls do nothing. Code run by Build
// must not come back here, because entering the initialisation of a static again is undefined; the
// registration functions therefore go to the type record directly.
void RegisterConversionTables() { static Table& t = Build(); (void)t; }

// Takes the first rule in the type's list whose version is not below v, with both compared as
// floats. Null means there is nothing to convert.
const StructConversion* FindStructConversion(int type, float v) {
  RegisterConversionTables();
  for (TypeConversionRule* r = ConversionRules(type); r; r = r->Next)
    if (static_cast<float>(r->Version) >= v) return static_cast<const StructConversion*>(r->Data);
  return nullptr;
}

// Runs the entries in their order over a cleared new value, so members no entry names are zero and
// a later entry may overwrite an earlier one. Reads stay within old_size and writes of the entries
// within new_size.
int ApplyStructConversion(const StructConversion* c, const unsigned char* old_value, std::size_t old_size,
                          unsigned char* new_value, std::size_t new_size) {
  std::memset(new_value, 0, new_size);
  for (const StructConversionEntry* e = c->Entries; e && e->Kind; ++e) {
    if (e->DestOffset < 0 || e->DestLength <= 0 ||
        static_cast<std::size_t>(e->DestOffset) + e->DestLength > new_size)
      continue;  // not carried out past the new value
    unsigned char* dst = new_value + e->DestOffset;
    if (e->Kind == 4) {
      const std::size_t n = std::strlen(e->Text);
      if (n >= static_cast<std::size_t>(e->DestLength)) {
        // A text that does not fit is cut to leave room for the terminator: a field of 8 bytes
        // takes 7 characters.
        std::memcpy(dst, e->Text, e->DestLength - 1);
        dst[e->DestLength - 1] = 0;
      } else {
        std::memcpy(dst, e->Text, n + 1);
      }
      continue;
    }
    // The source bytes: a field of the old value (zeros past its end), or
    // the constant itself.
    unsigned char src[4096] = {};
    int src_len = e->SourceLength;
    if (src_len < 0) continue;
    if (src_len > static_cast<int>(sizeof src)) src_len = sizeof src;
    if (e->Kind == 3) {
      // A constant has four bytes, lowest first; a source length of 2 with the value 300 gives
      // 0x2C 0x01.
      if (src_len > 4) src_len = 4;
      le::Put32(src, static_cast<std::uint32_t>(e->Value));
    } else {
      for (int i = 0; i < src_len; ++i) {
        const std::size_t at = static_cast<std::size_t>(e->SourceOffset) + i;
        if (e->SourceOffset >= 0 && at < old_size) src[i] = old_value[at];
      }
    }
    if (e->DestLength > src_len) {
      std::memset(dst, 0, e->DestLength);
      // The rest of a wider field is zero, with no sign carried over. Option bit 1 puts the source
      // at the field's end instead of its start: 2 bytes in a field of 4 go to bytes 2 and 3.
      std::memcpy(dst + ((e->Options & 1) ? e->DestLength - src_len : 0), src, src_len);
    } else {
      // Bytes are stored lowest first, so a narrower field keeps the low part of the number.
      std::memcpy(dst, src, e->DestLength);
    }
    // Scaling works on the value already in place, with the destination's width. The product wraps
    // to that width: 100 * 10 in one byte leaves 1000 - 768 = 232. A field of 3 bytes stays
    // unscaled.
    if (e->Kind == 2) {
      if (e->DestLength == 1) dst[0] = static_cast<unsigned char>(dst[0] * e->Value);
      else if (e->DestLength == 2) le::Put16(dst, static_cast<std::uint16_t>(le::Get16(dst) * e->Value));
      else if (e->DestLength >= 4)
        le::Put32(dst, static_cast<std::uint32_t>(static_cast<std::int64_t>(le::GetS32(dst)) * e->Value));
    }
  }
  if (c->Callback && new_size >= 138) c->Callback(old_value, new_value, c);
  return 1;
}

// ---- block rules: registration, lookup and the engine ----

namespace {

// Returns a reference to the type record's own member, so FileByVersion can put a record at the
// front of the list.
ConversionRule*& RuleHead(PBType* t) { return reinterpret_cast<ConversionRule*&>(t->ConversionRules); }
DefinitionVersion*& DefinitionHead(PBType* t) {
  return reinterpret_cast<DefinitionVersion*&>(t->OlderDefinitions);
}

// Files a record in front of the first one whose version is not below its own.
template <typename T>
void FileByVersion(T*& head, T* record) {
  // at points to the link to be changed, so the head needs no case of its own. The list stays in
  // rising version order: 4 goes between 3 and 5. A record with an equal version goes in front of
  // the older one and is found first.
  T** at = &head;
  while (*at && record->Version > (*at)->Version) at = &(*at)->Next;
  record->Next = *at;
  *at = record;
}

// The first record of a version list whose version is not below v.
template <typename T>
const T* FirstFromVersion(const T* first, float v) {
  // The list rises by version, so the first hit is the nearest one: with records for 3 and 4, a
  // version of 3.5 gets the one for 4.
  for (const T* r = first; r; r = r->Next)
    if (r->Version >= v) return r;
  return nullptr;
}

// A type's version list, the built-in tables registered first.
template <typename T>
const T* VersionListOf(int type, T*& (*head)(PBType*)) {
  // Must come before the head is read, or the first question asked would find an empty list.
  RegisterConversionTables();
  PBType* t = MutableDazozEroruType(type);
  return t ? head(t) : nullptr;
}

// The size of every row text buffer here. RowText and ScaledText print up to this length into the
// pointer they get, so a caller may not pass a smaller one.
constexpr std::size_t kText = 512;

bool IntRow(const PBV& r) { return r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO; }

// The stored value of a check box (its word) or radio group (the button
// counted from 1, as Set takes it).
int IntValue(TDazozEroruEntries& e, int row) {
  const PBV& r = e.Table()[row];
  const int w = ReadInstanceWord(e.Instance(), r.FieldOffset);
  if (r.UIElement == PBV_CHECKBOX) return w;
  // The two radio forms count differently. Here word 2 is button 3 and a negative word, with no
  // button chosen, is taken as button 1; the other form adds RadioCheckBase as well.
  if (r.NumRadioInArray < 0) return w < 0 ? 1 : w + 1;
  return w + 1 + r.RadioCheckBase;
}

bool ValidRow(TDazozEroruEntries& e, int row) { return row >= 0 && row < e.RowCount(); }

// The row's text: decimal for check boxes and radio groups. False for a row
// outside the table.
bool RowText(TDazozEroruEntries& e, int row, char* out) {
  // Cleared first, so a caller that goes on after false still has an empty text.
  out[0] = 0;
  if (!ValidRow(e, row)) return false;
  if (IntRow(e.Table()[row])) {
    std::snprintf(out, kText, "%d", IntValue(e, row));
    return true;
  }
  e.Get(row, out, kText);
  return true;
}

// A lone quote is a constant without content and counts as empty.
bool Empty(const char* text) { return !text[0] || std::strcmp(text, "'") == 0; }

void PutText(TDazozEroruEntries& n, int row, const char* text) {
  if (ValidRow(n, row)) n.SetFromText(row, text);
}

// Kind 2: a numeric constant of the row scaled; anything else as it is.
void ScaledText(TDazozEroruEntries& o, int row, const char* multiplier, char* text) {
  const SymbolRef* slot = FindInstanceSlot(o.Instance(), o.Table()[row].FieldOffset);
  // Only a constant is scaled. A slot that refers to a variable, or a text without the leading
  // quote, stays as it was.
  if (!slot || slot->SymbolPtr || !slot->ConstPtr || text[0] != '\'' || !multiplier) return;
  const int type = slot->ConstType;
  const std::string_view number(text + 1);
  if (type >= 1 && type <= 3) {
    long long v = 0, m = 0, product = 0;
    if (!cnum::ParseInt(number, v) || !cnum::ParseInt(multiplier, m)) return;
    // A product too large for 64 bits leaves the text unscaled. Otherwise "'12" with the
    // multiplier 10 becomes "'120".
    if (__builtin_mul_overflow(v, m, &product)) return;
    std::snprintf(text, kText, "'%s", cnum::FormatInt(product).c_str());
  } else if (type == 4 || type == 5) {
    double v = 0, m = 0;
    if (!cnum::ParseDouble(number, v) || !cnum::ParseDouble(multiplier, m)) return;
    // Real constants come back with six decimals: 1.5 times 10 gives "'15.000000".
    std::snprintf(text, kText, "'%s", cnum::FormatFixed(v * m, 6).c_str());
  }
}

void RunAction(const ConversionAction& a, TDazozEroruEntries& o, TDazozEroruEntries& n) {
  if (!ValidRow(n, a.DestRow)) return;  // nothing stored past the new rows
  char source[kText], cond[kText];
  // Source and condition are read before the kind is looked at. A row index of -1 just gives false
  // here, and the cases below then do nothing if they needed that row.
  const bool has_source = RowText(o, a.SourceRow, source);
  const bool has_cond = RowText(o, a.ConditionRow, cond);
  const char* text = a.Text ? a.Text : "";
  // The texts must be equal to the character: a check box compares as "1", a constant with its
  // quote as "'1".
  const bool matches = has_cond && a.Compare && std::strcmp(cond, a.Compare) == 0;
  switch (a.Kind) {
    case kActCopy:
      if (!has_source) return;
      // Between two check boxes or radio groups the number goes over directly, so different bases
      // are evened out by IntValue and Set. In other cases the value travels as text.
      if (IntRow(o.Table()[a.SourceRow]) && IntRow(n.Table()[a.DestRow])) {
        const int v = IntValue(o, a.SourceRow);
        n.Set(a.DestRow, &v);
      } else {
        PutText(n, a.DestRow, source);
      }
      return;
    case kActScale:
      if (!has_source) return;
      ScaledText(o, a.SourceRow, a.Text, source);
      PutText(n, a.DestRow, source);
      return;
    case kActCopyIf:
      if (has_source && matches) PutText(n, a.DestRow, source);
      return;
    case kActCopyEmpty:
      // The test is on the source itself, not on the condition row: it is carried over when it is
      // empty.
      if (has_source && Empty(source)) PutText(n, a.DestRow, source);
      return;
    case kActCopyIfSet:
      if (has_source && has_cond && !Empty(cond)) PutText(n, a.DestRow, source);
      return;
    case kActConstant:
      PutText(n, a.DestRow, text);
      return;
    case kActConstantIf:
      if (matches) PutText(n, a.DestRow, text);
      return;
    case kActConstantIfSet:
      if (has_cond && !Empty(cond)) PutText(n, a.DestRow, text);
      return;
    case kActConstantIfEmpty:
      if (has_cond && Empty(cond)) PutText(n, a.DestRow, text);
      return;
    default:
      return;
  }
}

// May still give null when no program is active, so callers that need one test the result.
TProgram* Prog(TProgram* p) { return p ? p : ActiveProgram(); }

// The new block takes the old one's parameter area as it is (its own
// initial values given back first).
void MoveParameterArea(PBInstance* old_block, PBInstance* new_block, TProgram* p) {
  for (int i = 0; i < new_block->SlotCount; ++i) {
    // The use is counted off while the reference is still whole; the release that follows gives up
    // its data.
    if (p) p->CountSymbolRef(&new_block->Slots[i].Ref, 0);
    ReleaseSymbolRefData(new_block->Slots[i].Ref);
  }
  std::memcpy(new_block->Data, old_block->Data, sizeof new_block->Data);
  std::memcpy(new_block->Slots, old_block->Slots, sizeof new_block->Slots);
  new_block->SlotCount = old_block->SlotCount;
  new_block->SlotTop = old_block->SlotTop;
  new_block->SlotTopCount = old_block->SlotTopCount;
  // The references now belong to the new block. Clearing the old slots keeps the same data from
  // being released twice.
  std::memset(old_block->Slots, 0, sizeof old_block->Slots);
  old_block->SlotCount = 0;
  old_block->SlotTop = 0;
  old_block->SlotTopCount = 0;
}

// A key number in an old row: a constant or plain decimal text.
bool KeyNumber(const char* text, long long& k) {
  if (text[0] == '\'') ++text;
  return text[0] && cnum::ParseInt(text, k);
}

}  // namespace

// Fills the caller's record and links that same record into the type's list, so it and the rows,
// actions and layout it points to must outlive the type tables. Returns null, with nothing filed,
// for a null rule or an unknown old type.
ConversionRule* RegisterConversionRule(ConversionRule* rule, int old_type, int new_type, float version,
                                       std::uint32_t flags, const PBV* old_rows, unsigned table_id,
                                       const ConversionAction* actions, const std::int16_t* old_layout,
                                       RuleCallback callback) {
  PBType* t = MutableDazozEroruType(old_type);
  if (!rule || !t) return nullptr;
  rule->OldType = old_type;
  rule->NewType = new_type ? new_type : old_type;
  rule->Version = version;
  rule->Flags = flags;
  rule->TableId = table_id;
  // A table number takes precedence over rows passed in; with neither, the old type's present
  // table is used.
  if (table_id) old_rows = static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(table_id), nullptr));
  rule->OldRows = old_rows ? old_rows : t->VerifyTable;
  rule->Actions = actions;
  rule->OldLayout = old_layout;
  rule->Callback = callback;
  // Comes after Version is set, because the place in the list depends on it.
  FileByVersion(RuleHead(t), rule);
  return rule;
}

const ConversionRule* ConversionRulesOf(int type) { return VersionListOf(type, RuleHead); }

const ConversionRule* FindConversionRule(const ConversionRule* first, float v) {
  return FirstFromVersion(first, v);
}

const PBV* RuleOldRows(const ConversionRule* rule) {
  if (!rule) return nullptr;
  return rule->OldRows ? rule->OldRows : DazozEroruVerifyTable(rule->OldType, nullptr);
}

void ReleaseRuleReferences(const ConversionRule* rule, PBInstance* old_block, TProgram* program) {
  TProgram* p = Prog(program);
  if (!rule || !old_block || !p) return;
  // Walks the slots by the rule's old layout, not by the rows, so slots that no row describes are
  // given back too.
  for (const std::int16_t* l = rule->OldLayout; l && l[0]; l += 3) {
    if (l[0] != 2) continue;
    for (int i = 0; i < l[2]; ++i)
      if (const SymbolRef* slot = FindInstanceSlot(old_block, l[1] + 18 * i)) p->CountSymbolRef(slot, 0);
  }
}

// Makes the new block from the old one: an early callback may settle the matter, then the actions
// run in order, then a late callback. Returns 0 when the new block is usable. The old block's
// variable uses are given back on the way out unless its slots moved to the new block.
int ApplyConversionRule(const ConversionRule* rule, PBInstance* old_block, PBInstance* new_block,
                        TProgram* program) {
  if (!rule || !old_block || !new_block) return kBlockNotConvertible;
  TProgram* p = Prog(program);
  new_block->FuncType = static_cast<std::int16_t>(rule->NewType);
  TDazozEroruEntries o(old_block, 1, RuleOldRows(rule), 0, p);
  TDazozEroruEntries n(new_block, 1, DazozEroruVerifyTable(rule->NewType, nullptr), 0, p);
  if (rule->Flags & kRuleNotConvertible) {
    // A refused block is not taken over, so its uses of variables have to be counted off here as
    // well.
    ReleaseRuleReferences(rule, old_block, p);
    return kBlockNotConvertible;
  }
  if ((rule->Flags & kRuleCallbackFirst) && rule->Callback) {
    // The answer 2 refuses the block, 3 keeps it as the old type, 4 keeps its parameters under the
    // new type, and others let the actions run. For 3 and 4 no uses are given back, because the
    // counted references go over with the slots.
    switch (rule->Callback(old_block, new_block, rule)) {
      case 2:
        ReleaseRuleReferences(rule, old_block, p);
        return kBlockNotConvertible;
      case 3:
        // Undoes the new type set at the start, and the private table made for that type goes with
        // it.
        new_block->FuncType = static_cast<std::int16_t>(rule->OldType);
        if (new_block->Tab) {
          DeletePrivateTable(new_block->Tab);
          new_block->Tab = nullptr;
        }
        MoveParameterArea(old_block, new_block, p);
        return 0;
      case 4:
        MoveParameterArea(old_block, new_block, p);
        return 0;
      default:
        break;
    }
  }
  for (const ConversionAction* a = rule->Actions; a && a->Kind; ++a) {
    RunAction(*a, o, n);
    // Called after the action itself, so it finds the row already stored. It is also called if the
    // action's condition did not hold.
    if (a->Callback) a->Callback(old_block, new_block, rule, a);
  }
  // The result of a late callback is not looked at; answers such as 2 or 3 have an effect only
  // with kRuleCallbackFirst.
  if (!(rule->Flags & kRuleCallbackFirst) && rule->Callback) rule->Callback(old_block, new_block, rule);
  // The new block counted the variables it took over; the old one's uses,
  // counted in the file, are given back.
  ReleaseRuleReferences(rule, old_block, p);
  return 0;
}

// Works like RegisterConversionRule: the caller's record itself joins the list and must last, and
// null comes back for an unknown type.
DefinitionVersion* RegisterDefinitionVersion(DefinitionVersion* entry, int block_type, float version,
                                             unsigned table_id, const PBV* verify_table,
                                             const std::int16_t* argument_layout, const char* dialog_name) {
  PBType* t = MutableDazozEroruType(block_type);
  if (!entry || !t) return nullptr;
  entry->BlockType = block_type;
  entry->Version = version;
  entry->TableId = static_cast<std::uint16_t>(table_id);
  entry->VerifyTable = verify_table;
  entry->ArgumentLayout = argument_layout;
  entry->DialogName = dialog_name;
  FileByVersion(DefinitionHead(t), entry);
  return entry;
}

const DefinitionVersion* DefinitionVersionsOf(int type) { return VersionListOf(type, DefinitionHead); }

const DefinitionVersion* FindDefinitionVersion(const DefinitionVersion* first, float target) {
  return FirstFromVersion(first, target);
}

void ApplyDefinitionVersion(const DefinitionVersion* entry) {
  PBType* t = entry ? MutableDazozEroruType(entry->BlockType) : nullptr;
  if (!t) return;
  // Changes the shared type record, so whoever asks about this type afterwards gets the older
  // table, layout and dialog. The former values are not kept here.
  t->TableId = entry->TableId;
  t->VerifyTable = entry->VerifyTable;
  t->ArgumentLayout = entry->ArgumentLayout;
  t->DialogName = entry->DialogName;
}

void ApplyOlderDefinition(int type, float target_version) {
  // When no definition reaches the target version, the search gives null and the type stays as it
  // is.
  ApplyDefinitionVersion(FindDefinitionVersion(DefinitionVersionsOf(type), target_version));
}

// The program writer's target, set with the definitions of a server release:
// the reader of the same process converts nothing while older definitions
// are in place, so what the writer wrote for that release reads back as is.
namespace {
float g_target_version = 0;
int g_definition_mode = 1;
}  // namespace

// Stores the pair and nothing more; the types themselves change through ApplyOlderDefinition.
void SetWriterTarget(float version, int mode) {
  g_target_version = version;
  g_definition_mode = mode;
}
float WriterTargetVersion() { return g_target_version; }
int DefinitionMode() { return g_definition_mode; }

// ---- the rule table's callbacks ----

int KeepVEntryCallback(PBInstance* old_block, PBInstance*, const ConversionRule* rule) {
  TDazozEroruEntries o(old_block, 0, RuleOldRows(rule), 0, Prog(nullptr));
  // The answer 3 makes ApplyConversionRule keep the block as its old type. That happens if row 1
  // is at 4 or row 5 is filled in.
  if (ValidRow(o, 1) && IntRow(o.Table()[1]) && IntValue(o, 1) == 4) return 3;
  char text[kText];
  if (RowText(o, 5, text) && !Empty(text)) return 3;
  // Not one of the special answers, so the rule's actions go ahead.
  return 1;
}

// Turns the table round: the old rows 1 to 4 each hold a key number, while the new rows from 13 on
// hold, for a key, which of the four it serves.
int SpeedVolumeKeysCallback(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule) {
  TProgram* p = Prog(nullptr);
  TDazozEroruEntries o(old_block, 0, RuleOldRows(rule), 0, p);
  TDazozEroruEntries n(new_block, 1, DazozEroruVerifyTable(rule->NewType, nullptr), 0, p);
  const int seven = 7, zero = 0;
  // Sets the rows to 7 first, so keys that no old row names keep that value after the loop below.
  for (int row = 13; row <= 28; ++row)
    if (ValidRow(n, row)) n.Set(row, &seven);
  for (int i = 1; i <= 4; ++i) {
    char text[kText];
    long long k = 0;
    if (!RowText(o, i, text) || !KeyNumber(text, k)) continue;
    // Keys 1 to 12 select a key row; any other number (a negative one
    // included) names no row and is refused.
    if (k < 1 || k >= 13) continue;
    // Example: old row 2 holding "'5" sets new row 8 to 0 and new row 12 + 5 = 17 to 2. If two old
    // rows name the same key, the later one stays.
    if (ValidRow(n, 6 + i)) n.Set(6 + i, &zero);
    const int row = 12 + static_cast<int>(k);
    if (ValidRow(n, row)) n.Set(row, &i);
  }
  return 0;
}

int KeyFlagsToToneParmCallback(PBInstance* old_block, PBInstance* new_block, const ConversionRule* rule) {
  TProgram* p = Prog(nullptr);
  if (!p) return kProgOutOfMemoryCode;
  TDazozEroruEntries o(old_block, 0, RuleOldRows(rule), 0, p);
  std::uint32_t mask = 0;
  for (int key = 0; key < 12; ++key) {
    const int row = 6 + key;
    // The first key sets bit 1 and the twelfth bit 12; bit 16 is added as soon as one key is set.
    // The first and third key together give 0x1000A.
    if (ValidRow(o, row) && IntValue(o, row)) mask |= 0x10000u | (2u << key);
  }
  char name[kText] = {};
  bool fresh = false;
  for (int i = 1; i <= 999; ++i) {
    std::snprintf(name, sizeof name, "DefToneParm%d", i);
    // A result of 0 means the name can be used, so the search stops at the lowest free number.
    if (p->CheckNewName(name, 30, '_') == 0) {
      fresh = true;
      break;
    }
  }
  if (fresh) {
    Symbol proto;
    if (!SymbolInit(&proto, name, 1, kToneParmsType, 0, 0, 0, 0, 0)) return kProgOutOfMemoryCode;
    SymbolSetIsStructType(&proto, kToneParmsType);
    // At least 18 bytes, even if the program reports a smaller type, since the writes below reach
    // byte 17.
    const int size = p->TypeSize(kToneParmsType) > kToneParmsSize ? p->TypeSize(kToneParmsType) : kToneParmsSize;
    auto* value = static_cast<unsigned char*>(std::calloc(size, 1));
    if (!value) return kProgOutOfMemoryCode;
    le::Put16(value + 0, 0);
    // The low 16 bits are the reverse of the mask stored at offset 10, with bit 16 set in both
    // cases: 0x1000A gives 0x1FFF5. RecordEditMasks uses the same formula.
    le::Put32(value + 2, (mask ^ 0x1FFFFu) | 0x10000u);
    le::Put32(value + 6, 0);
    le::Put32(value + 10, mask);
    le::Put32(value + 14, 0);
    Symbol* s = p->InsertSymbol(proto, kToneParmsType, 1);
    if (!s) {
      // Without a symbol nobody else holds the value, so it is freed here; on success the inserted
      // symbol takes it over below.
      std::free(value);
      return kProgOutOfMemoryCode;
    }
    s->Variable = value;
  }
  TDazozEroruEntries n(new_block, 1, DazozEroruVerifyTable(rule->NewType, nullptr), 0, p);
  // Done last, so that the name already belongs to a variable when the new block refers to it.
  n.SetByName("Parameters", name);
  return 0;
}
