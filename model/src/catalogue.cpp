/*
 * Builds one table of type records from the model's source rows and answers lookups by type
 * number, combo id and reserved word. The first lookup that needs the table defines every type:
 * DefineOne picks the kind, layout and rows, DefineDazozEroru stores them and enters the type's
 * names as reserved words, and missing argument layouts are derived from the rows. The records and
 * the word list live in function-local statics for the whole run. Appending a word marks the list
 * unsorted, and EnsureCatalogue sorts it again before a search.
 */
#include <kxmodel/catalogue.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <win/msgbox.h>
#include <win/text.h>

#include <kxmodel/messages.h>
#include <kxmodel/symtree.h>

#include <kxedit/param_layout.h>

#include "model_data.h"

#ifndef KXMODEL_NO_KXEDIT
#include <kxedit/kxedit.h>
#endif

namespace {
using namespace paramlayout;
// Layout triples: kind (1 plain bytes, 2 reference slots), offset, count.
constexpr std::int16_t kModelSlots = (kModelRadioStart - kModelSlotStart) / kSlotSize;  // 25
}  // namespace

// Read as triples: plain bytes from 0 up to kStdSlotStart, then 40 reference slots from there,
// then plain bytes from the radio fields to the end. The closing 0, 0, 0 ends the list.
const std::int16_t kStandardLayout[] = {1, 0, kStdSlotStart, 2, kStdSlotStart, 40,
                                        1, kStdRadioStart, kStdEnd - kStdRadioStart, 0, 0, 0};
// PlaceForModelHeldLayout recognises this layout by its address, not its contents, so a type that
// should follow the model-held rule must point at this very array.
const std::int16_t kModelHeldLayout[] = {1, 0, kModelSlotStart, 2, kModelSlotStart, kModelSlots,
                                         1, kModelRadioStart, kModelEnd - kModelRadioStart, 0, 0, 0};
const std::int16_t kMessageLayout[] = {1, 0, kSmallSlotStart, 2, kSmallSlotStart, 4, 0, 0, 0};
const std::int16_t kEntryLayout[] = {1, 0, kSmallSlotStart, 2, kSmallSlotStart, 17, 0, 0, 0};
const std::int16_t kFaxCoverLayout[] = {1, 0, kStdSlotStart, 2, kStdSlotStart, 50,
                                        1, kStdRadioStart, kStdEnd - kStdRadioStart, 0, 0, 0};
const std::int16_t kEmptyLayout[] = {0, 0, 0};

namespace {

// The type records hold raw pointers into derived_args and placed_rows, so a vector must not be
// changed after its data() has been stored in a record.
struct Catalogue {
  PBType types[kDazozEroruTypeCount] = {};
  const char* internal_names[kDazozEroruTypeCount] = {};
  const char* display_names[kDazozEroruTypeCount] = {};
  ComboEntry combos[kComboTableSize] = {};
  // Argument layouts derived at definition for types whose rows come from
  // the editor library.
  std::vector<std::int16_t> derived_args[kDazozEroruTypeCount];
  // Editor-library rows placed again for a type whose data has the
  // model-held layout (see PlaceForModelHeldLayout).
  std::vector<PBV> placed_rows[kDazozEroruTypeCount];
  // Owns the upper-case name copies. The reserved-word table only borrows them, so they must stay
  // allocated as long as that table is searched.
  ReservedHolder holders[kDazozEroruTypeCount] = {};
  ~Catalogue() {
    // Flag 0 frees only the text; the holders are array elements here and must not be deleted one
    // by one.
    for (ReservedHolder& h : holders) FreeReservedCopy(&h, 0);
  }
};

// Built on first call, so it can be used during static initialisation without depending on the
// order of source files.
Catalogue& Cat() {
  static Catalogue c;
  return c;
}

// Stores borrowed pointers: the text of each word must outlive its entry. The sorted flag must be
// cleared by whoever appends, because the binary search relies on the order.
struct ReservedTable {
  const char* words[kMaxReservedWords] = {};
  int count = 0;
  bool sorted = false;
};

ReservedTable& Reserved() {
  // The initialiser runs once, on the first call, so the built-in words are in the table before
  // any type name or appended word.
  static ReservedTable t = [] {
    ReservedTable r;
    for (int i = 0; i < modeldata::kBuiltinReservedWordCount; ++i)
      r.words[r.count++] = modeldata::kBuiltinReservedWords[i];
    return r;
  }();
  return t;
}

// The one row of a custom DazozEroru: its "Goto" exit.
constexpr PBV CustomGotoRow() {
  PBV r{};
  const char name[] = "Goto";
  // sizeof name is 5, so the loop copies the four letters only; the terminator comes from the
  // value-initialised row.
  for (std::size_t i = 0; i + 1 < sizeof name; ++i) r.Name[i] = name[i];
  r.UIElement = PBV_EDIT;
  r.FieldRepresentation = PBV_VARIABLE;
  r.ScalarType = 3;
  r.FieldOffset = paramlayout::kModelSlotStart;
  r.Allowed2 = 4u;
  r.CanFieldBeWrong = 1;
  r.GotoStrs = "Goto";
  r.GotoNotOnIcon = PBV_EXIT_LIST_FLAG8_16;
  return r;
}

// Loops over rows run until an empty Name, so the end row has to stay last.
constexpr PBV kCustomTable[] = {CustomGotoRow(), paramlayout::kEndRow};

struct OutputLabels {
  int type;
  const char* first;
  const char* second;
};
// A type without an entry keeps null labels in its record, and DazozEroruOutputLabel then supplies
// "Completed*" and "Failed*".
const OutputLabels kOutputLabels[] = {
    {0, "", "Failed*"},
    {7, "Completed*", "Failed*"}, {13, "Completed*", "Failed*"}, {14, "Completed*", "Failed*"},
    {127, "Completed*", "Failed*"}, {218, "Completed*", "Failed*"}, {225, "Completed*", "Failed*"},
    {9, "Got Char*", "No Char*"},
    {17, "Completed*", "Timeout*"}, {22, "Completed*", "Timeout*"}, {206, "Completed*", "Timeout*"},
    {207, "Completed*", "Timeout*"}, {208, "Completed*", "Timeout*"}, {209, "Completed*", "Timeout*"},
    {213, "Completed*", "Timeout*"}, {241, "Completed*", "Timeout*"}, {242, "Completed*", "Timeout*"},
    {109, "Found*", "Not Found*"},
    {110, "Completed*", "Not Found*"}, {224, "Completed*", "Not Found*"},
    {235, "Completed*", "Not Found*"}, {236, "Completed*", "Not Found*"},
    {180, "Valid*", "Invalid*"},
};

int TableKindOf(int type, const modeldata::CatalogueSource& src) {
  switch (type) {
    case kBlockVMessage: return kTableKindMessage;
    case kBlockbVEntry: return kTableKindEntry;
    case kBlockPEndBlock: return kTableKindEndBlock;
    case kBlockTEventContinue: return kTableKindStandard;
    // These five are model-held whatever their TableId says; the default case would make them
    // standard if that id were not zero.
    case kBlockPTestBoolean: case kBlockTUnregisterClientHandler: case kBlockOSetApplicationStatus:
    case kBlockOLECreate: case kBlockOLEDestory:
      return kTableKindModelHeld;
    default: return src.TableId ? kTableKindStandard : kTableKindModelHeld;
  }
}

// Four types have a layout of their own that wins over the table kind. The kind decides only for
// the rest, so TableKindOf has to run first.
const std::int16_t* LayoutOf(int type, int table_kind) {
  switch (type) {
    case kBlockVMessage: return kMessageLayout;
    case kBlockbVEntry: return kEntryLayout;
    case kBlockPEndBlock: return kEmptyLayout;
    case kBlockXFaxAddCover: return kFaxCoverLayout;
    default: return table_kind == kTableKindModelHeld ? kModelHeldLayout : kStandardLayout;
  }
}

// The Done code a block set gives a label for one of its types, -1 when none.
int OwnDoneCode(int type, const char* label) {
  // Unlike ExitDoneCodeFor, this does not fall back to a label's general code, which lets
  // DeriveArguments tell a type's own code from a shared one.
  for (const modeldata::DoneCodeSource* d = modeldata::kExitDoneCodes; d->Label; ++d)
    if (d->Type == type && std::strcmp(d->Label, label) == 0) return d->Code;
  return -1;
}

// The generic argument layout of a type's rows: each row that is no exit
// passes its value in order. The exits follow: a type's own exit list when it
// has one; else each exit compared with the Done code of its label (the
// type's own first), a lone exit without a code of its type's own as a plain
// jump, and a "Goto" beside other exits as the jump after their tests; then
// the type's closing pairs (the End return of the block sets that have one).
std::vector<std::int16_t> DeriveArguments(int type, const PBV* rows) {
  // The result is a flat list of pairs. Take two value rows followed by a lone "Goto" with no code
  // of its own, in a type without listed exits or closing pairs: kArgValue 0, kArgValue 1,
  // kArgValue kArgListEnd, kArgJump 2, kArgValue kArgListEnd. Null rows give just the two end
  // pairs, plus the type's listed pairs if it has some.
  std::vector<std::int16_t> out;
  int exits = 0;
  for (int r = 0; rows && rows[r].Name[0]; ++r) {
    if (rows[r].GotoStrs) {
      ++exits;
      continue;
    }
    out.push_back(kArgValue);
    out.push_back(static_cast<std::int16_t>(r));
  }
  out.push_back(kArgValue);
  out.push_back(kArgListEnd);
  bool listed = false;
  // One matching pair is enough to switch off the derivation below, so an exit list must name all
  // the exits its type needs.
  for (const modeldata::ExitPairSource* e = modeldata::kExitLists; e->Type >= 0; ++e)
    if (e->Type == type) {
      out.push_back(static_cast<std::int16_t>(e->Code));
      out.push_back(static_cast<std::int16_t>(e->Row));
      listed = true;
    }
  int plain = -1;  // a "Goto" beside other exits: the jump after their tests
  for (int r = 0; !listed && rows && rows[r].Name[0]; ++r) {
    if (!rows[r].GotoStrs) continue;
    int code = OwnDoneCode(type, rows[r].GotoStrs);
    // Only the first such "Goto" is held back. With "Failed" in row 3 and "Goto" in row 4, the
    // pair for row 3 is written in this loop and kArgJump 4 after it.
    if (code < 0 && exits > 1 && plain < 0 && std::strcmp(rows[r].GotoStrs, "Goto") == 0) {
      plain = r;
      continue;
    }
    if (code < 0) code = exits == 1 ? kArgJump : ExitDoneCode(rows[r].GotoStrs);
    out.push_back(static_cast<std::int16_t>(code));
    out.push_back(static_cast<std::int16_t>(r));
  }
  if (plain >= 0) {
    out.push_back(kArgJump);
    out.push_back(static_cast<std::int16_t>(plain));
  }
  for (const modeldata::ExitPairSource* e = modeldata::kExitEnds; e->Type >= 0; ++e)
    if (e->Type == type) {
      out.push_back(static_cast<std::int16_t>(e->Code));
      out.push_back(static_cast<std::int16_t>(e->Row));
    }
  out.push_back(kArgValue);
  out.push_back(kArgListEnd);
  return out;
}

// Without the editor library this yields null, so the types that take their rows from it end up
// with no rows; the code that reads them here tests for that.
const PBV* FetchEditorTable(unsigned id) {
#ifndef KXMODEL_NO_KXEDIT
  return static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(id), nullptr));
#else
  (void)id;
  return nullptr;
#endif
}

const char* const* FetchEditorList(int id) {
#ifndef KXMODEL_NO_KXEDIT
  return static_cast<const char* const*>(AssignPtrsInDLL1(static_cast<short>(id), nullptr));
#else
  (void)id;
  return nullptr;
#endif
}

// The model-held rule: check boxes one word apart from the start, edit and
// combo slots one slot apart from kModelSlotStart, radio groups from
// kModelRadioStart.
std::vector<PBV> PlaceByModelHeldRule(const PBV* rows) {
  // The three counters run independently, so the order of the rows between kinds does not matter.
  // A check box, an edit field, a second check box and a radio group get kModelCheckStart,
  // kModelSlotStart, kModelCheckStart + kWordSize and kModelRadioStart.
  std::vector<PBV> out;
  int words = 0, slots = 0, radios = 0;
  for (int i = 0; rows[i].Name[0]; ++i) {
    PBV r = rows[i];
    switch (r.UIElement) {
      case PBV_CHECKBOX:
        r.FieldOffset = static_cast<std::int16_t>(paramlayout::kModelCheckStart +
                                                  paramlayout::kWordSize * words++);
        break;
      case PBV_RADIO:
        r.FieldOffset = static_cast<std::int16_t>(paramlayout::kModelRadioStart +
                                                  paramlayout::kWordSize * radios++);
        break;
      default:
        r.FieldOffset = static_cast<std::int16_t>(paramlayout::kModelSlotStart +
                                                  paramlayout::kSlotSize * slots++);
        break;
    }
    out.push_back(r);
  }
  int end = 0;
  while (rows[end].Name[0]) ++end;
  // The end row is copied too, so loops over the placed rows stop where they did in the source.
  out.push_back(rows[end]);
  return out;
}

// A type whose data has the model-held layout but whose rows come from an
// editor-library table placed for the standard layout (the shared "Object
// Var" table of types 337 and 338) would keep its values where the block's
// data is neither copied nor saved; it gets its own copy of the rows placed
// by the model-held rule. Rows that already follow it are used as they are.
void PlaceForModelHeldLayout(int type) {
  Catalogue& c = Cat();
  PBType& r = c.types[type];
  if (!r.TableId || !r.VerifyTable || r.InstanceLayout != kModelHeldLayout) return;
  std::vector<PBV> placed = PlaceByModelHeldRule(r.VerifyTable);
  bool same = true;
  // The bound leaves out the end row, whose offset was copied and not placed.
  for (std::size_t i = 0; i + 1 < placed.size(); ++i)
    same = same && placed[i].FieldOffset == r.VerifyTable[i].FieldOffset;
  if (same) return;
  // The vector has to be moved into the catalogue before its data() is taken; the local one is
  // gone when this function returns.
  c.placed_rows[type] = std::move(placed);
  r.VerifyTable = c.placed_rows[type].data();
}

void DefineOne(int type) {
  Catalogue& c = Cat();
  const modeldata::CatalogueSource& src = modeldata::kCatalogueSource[type];
  const int kind = TableKindOf(type, src);
  // A negative ModelTable means the type has no table in the model. Its arguments are then derived
  // below, and its rows can come only from the editor library.
  const PBV* rows = src.ModelTable >= 0 ? modeldata::kModelTables[src.ModelTable].Rows : nullptr;
  const std::int16_t* args =
      src.ModelTable >= 0 ? modeldata::kModelTables[src.ModelTable].Arguments : nullptr;
  const char* out1 = nullptr;
  const char* out2 = nullptr;
  for (const OutputLabels& o : kOutputLabels)
    if (o.type == type) {
      out1 = o.first;
      out2 = o.second;
    }
  DefineDazozEroru(&c.holders[type], type, src.InternalName, src.DisplayName, src.Group, "", kind,
                   rows, src.TableId, LayoutOf(type, kind), args, src.FormKind,
                   src.DialogName ? src.DialogName : "", src.BitmapName, out1, out2, 0, nullptr);
  // Has to follow DefineDazozEroru, which fetches the editor rows, and precede the derivation,
  // which reads the table finally chosen.
  PlaceForModelHeldLayout(type);
  if (!args) {
    c.derived_args[type] = DeriveArguments(type, c.types[type].VerifyTable);
    c.types[type].ArgumentLayout = c.derived_args[type].data();
  }
}

void DefineRange(int first, int last) {
  for (int t = first; t <= last; ++t) DefineOne(t);
}

bool g_defined = false;

void DefineAll() {
  if (g_defined) return;
  // Set before the work starts, so a nested call returns at once and does not enter every name
  // twice.
  g_defined = true;
  // The four definition groups, in their order.
  DefineRange(0, 229);
  // Together the ranges cover 0 to 416 without gap or overlap. Their order is also the order in
  // which the names enter the reserved-word table.
  DefineRange(362, 367);
  // Two null lists ask DefineComboList to fetch them from the editor library: list 1 for display
  // and 1001 for names, and likewise 5 with 1005 up to 69 with 1069.
  DefineComboList(1, nullptr, nullptr);
  for (int id = 5; id <= 69; ++id) DefineComboList(id, nullptr, nullptr);
  DefineRange(230, 300);
  DefineRange(336, 340);
  DefineRange(301, 335);
  DefineRange(341, 361);
  DefineRange(368, 392);
  DefineRange(393, 416);
  for (int t : {kBlockSQLConnect, kBlockSQLDefineQuery, kBlockSQLDefineUpdate, kBlockSQLInsert,
                kBlockSQLDefineDelete, kBlockSQLDefineStatement})
    SetDefinitionHooks(t, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// An out-of-range type returns the holder untouched. Hooks set by SetDefinitionHooks are left
// alone, since only the fields assigned here change.
ReservedHolder* DefineDazozEroru(ReservedHolder* holder, int type, const char* internal_name,
                                 const char* display_name, const char* group, const char* text,
                                 int table_kind, const PBV* table, unsigned table_id,
                                 const std::int16_t* instance_layout,
                                 const std::int16_t* argument_layout, int form_kind,
                                 const char* dialog_name, const char* bitmap_name,
                                 const char* output1, const char* output2, int value,
                                 const char* upper_name) {
  if (type < 0 || type >= kDazozEroruTypeCount) return holder;
  Catalogue& c = Cat();
  // The holder must come in owning nothing, because Copy is reset here and not freed.
  if (holder) holder->Copy = nullptr;
  PBType& r = c.types[type];
  r.Type = static_cast<std::int16_t>(type);
  r.InternalName = internal_name;
  r.DisplayName = display_name;
  r.PaletteGroup = group;
  r.Text = text;
  r.BitmapName = bitmap_name;
  r.TableKind = static_cast<std::int16_t>(table_kind);
  r.VerifyTable = table;
  r.TableId = static_cast<std::uint16_t>(table_id);
  r.InstanceLayout = instance_layout;
  r.ArgumentLayout = argument_layout;
  r.FormKind = static_cast<std::int16_t>(form_kind);
  r.DialogName = dialog_name;
  r.OutputLabel1 = output1;
  r.OutputLabel2 = output2;
  r.Value = static_cast<std::int16_t>(value);
  // An editor table id takes precedence over the rows passed in, even when the fetch yields null.
  if (table_id != 0) r.VerifyTable = FetchEditorTable(table_id);
  c.internal_names[type] = internal_name;
  c.display_names[type] = display_name;

  ReservedTable& words = Reserved();
  // Both words must fit with one entry to spare: with a limit of 10, a count of 7 is accepted and
  // 8 is refused.
  if (words.count + 2 < kMaxReservedWords) {
    words.words[words.count++] = internal_name;
    const char* upper = upper_name;
    if (!upper) {
      const std::size_t n = std::strlen(internal_name);
      char* copy = static_cast<char*>(std::malloc(n + 1));
      if (copy) {
        std::memcpy(copy, internal_name, n + 1);
        // A leading lower-case "b" is kept, so "bEntry" is entered as "bENTRY" beside its original
        // spelling.
        CharUpperA(copy[0] == 'b' ? copy + 1 : copy);
        // The holder becomes the owner that FreeReservedCopy releases; the word table keeps only
        // the pointer.
        if (holder) holder->Copy = copy;
        upper = copy;
      }
    }
    if (upper) words.words[words.count++] = upper;
    words.sorted = false;
  } else {
    // The type record is complete by now; only its two reserved words are left out.
    ModelMessageBox(nullptr, "Internal Error:  Too many reserverd words.", "", MB_ICONSTOP);
  }
  return holder;
}

// Writes all four callbacks, so a null argument clears an earlier one. It goes to the table
// directly and not through EnsureCatalogue, because DefineAll calls it while the catalogue is
// being built.
void SetDefinitionHooks(int type, CodeHookFn hook, FormFactoryFn factory, FormActionFn action,
                        TypeCallbackFn callback) {
  if (type < 0 || type >= kDazozEroruTypeCount) return;
  PBType& r = Cat().types[type];
  r.CodeHook = hook;
  r.Factory = factory;
  r.Action = action;
  r.Callback = callback;
}

void DefineComboList(int id, const char* const* display, const char* const* names) {
  if (id < 0 || id >= kComboTableSize) return;
  // The fetch happens only when both lists are null; if one is given, the other is stored as null.
  if (!display && !names) {
    display = FetchEditorList(id);
    names = FetchEditorList(id + 1000);
  }
  Cat().combos[id] = ComboEntry{display, names};
}

void FreeReservedCopy(ReservedHolder* holder, int flags) {
  if (!holder) return;
  // free accepts null and Copy is cleared afterwards, so a holder that was not deleted can be
  // passed again. Bit 0 of flags is only for holders made with new.
  std::free(holder->Copy);
  holder->Copy = nullptr;
  if (flags & 1) delete holder;
}

void EnsureCatalogue() {
  DefineAll();
  // Definition happens once, but the sort is repeated whenever words were appended since the last
  // one.
  if (!Reserved().sorted) SortReservedWords();
}

const PBType* DazozEroruType(int type) { return MutableDazozEroruType(type); }

PBType* MutableDazozEroruType(int type) {
  if (type < 0 || type >= kDazozEroruTypeCount) return nullptr;
  EnsureCatalogue();
  // Points into a static array, so the result stays valid until the program ends.
  return &Cat().types[type];
}

const char* DazozEroruInternalName(int type) {
  const PBType* t = DazozEroruType(type);
  return t ? t->InternalName : nullptr;
}

const char* DazozEroruDisplayName(int type) {
  const PBType* t = DazozEroruType(type);
  return t ? t->DisplayName : nullptr;
}

// Reads the source row directly, so it does not trigger the definition of the catalogue.
const char* DazozEroruFormClass(int type) {
  if (type < 0 || type >= kDazozEroruTypeCount) return nullptr;
  return modeldata::kCatalogueSource[type].FormClass;
}

const char* DazozEroruOutputLabel(int type, int which) {
  const PBType* t = DazozEroruType(type);
  const char* label = t ? (which == 1 ? t->OutputLabel1 : t->OutputLabel2) : nullptr;
  return label ? label : which == 1 ? "Completed*" : "Failed*";
}

const ComboEntry& ComboTableEntry(int id) {
  // A static entry, so the reference returned for an id out of range stays valid.
  static const ComboEntry none{};
  EnsureCatalogue();
  return id >= 0 && id < kComboTableSize ? Cat().combos[id] : none;
}

// Gives the model's own rows, which can differ from VerifyTable when the type takes its table from
// the editor library.
const PBV* ModelHeldTable(int type) {
  if (type < 0 || type >= kDazozEroruTypeCount) return nullptr;
  const int t = modeldata::kCatalogueSource[type].ModelTable;
  return t >= 0 ? modeldata::kModelTables[t].Rows : nullptr;
}

// The same number is the bound in ModelHeldTableRows; the two have to change together.
int ModelHeldTableCount() { return 99; }
int ModelHeldTableRows(int index) {
  return index >= 0 && index < 99 ? modeldata::kModelTables[index].RowCount : 0;
}

const PBV* CustomDazozEroruTable() { return kCustomTable; }
const PBV* EmptyInterfaceTable() {
  const PBType* t = DazozEroruType(126);
  return t ? t->VerifyTable : nullptr;
}

// Type -1 matches no type's own code, so only the general entries, those with a negative Type, can
// answer.
int ExitDoneCode(const char* label) { return ExitDoneCodeFor(-1, label); }

int ExitDoneCodeFor(int type, const char* label) {
  if (!label) return -1;
  int code = -1;
  for (const modeldata::DoneCodeSource* d = modeldata::kExitDoneCodes; d->Label; ++d) {
    if (std::strcmp(d->Label, label) != 0) continue;
    // A code of the type's own ends the search at once; a general one is only remembered, so the
    // order of the source entries does not decide between the two.
    if (type >= 0 && d->Type == type) return d->Code;
    if (d->Type < 0) code = d->Code;
  }
  return code;
}

// Does not define the catalogue, so before the first lookup the count lacks the type names.
int ReservedWordCount() { return Reserved().count; }
const char* ReservedWordAt(int i) {
  ReservedTable& t = Reserved();
  return i >= 0 && i < t.count ? t.words[i] : nullptr;
}

void SortReservedWords() {
  ReservedTable& t = Reserved();
  // Must use the same comparison as IsInReservedTable, or its binary search would miss words.
  std::sort(t.words, t.words + t.count,
            [](const char* a, const char* b) { return NameCompare(a, b) < 0; });
  t.sorted = true;
}

bool IsInReservedTable(const char* name) {
  EnsureCatalogue();
  ReservedTable& t = Reserved();
  int lo = 0, hi = t.count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = NameCompare(t.words[mid], name);
    if (c == 0) return true;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

// Keeps the pointer, not a copy: the text must stay alive until RemoveAppendedReservedWord is
// called with the same pointer.
bool AppendReservedWord(const char* word) {
  ReservedTable& t = Reserved();
  if (t.count + 1 >= kMaxReservedWords) return false;
  t.words[t.count++] = word;
  t.sorted = false;
  return true;
}

void RemoveAppendedReservedWord(const char* word) {
  ReservedTable& t = Reserved();
  // Compares addresses, not text, so an equal word held elsewhere stays in the table. The others
  // keep their order, which leaves a sorted table sorted.
  t.count = static_cast<int>(std::remove(t.words, t.words + t.count, word) - t.words);
  for (int i = t.count; i < kMaxReservedWords; ++i) t.words[i] = nullptr;
}
