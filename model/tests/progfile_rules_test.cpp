// Block conversion of older program files: rule lookup, the action kinds,
// the rules of the table with their callbacks, and the older definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <corvala/bytes.h>
#include <kxedit/pbv.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/convert.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include "../src/progfile_internal.h"
#include "test_util.h"

namespace {

// Gives back what each slot's reference holds but keeps the block itself, so it has to run before
// the block or its program is deleted. Null is accepted because a Converted whose rule made no
// block still has a null new_block when it is destroyed.
void ReleaseSlots(PBInstance* inst) {
  if (!inst) return;
  for (int i = 0; i < inst->SlotCount; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
}

// Gives a test a program of its own and makes it the active one while the test runs. Declare it
// before any Converted: locals are destroyed in reverse order, so the blocks then give back their
// references while the program's symbols still exist.
struct Prog {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
  TProgram* previous = ActiveProgram();
  Prog() { SetActiveProgram(p); }
  ~Prog() {
    // The blocks' references go first, while the symbols they may point to are still there; after
    // the delete there would be no tree left to walk.
    VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [](Symbol* s) { ReleaseSlots(static_cast<PBInstance*>(s->Variable)); });
    delete p;
    // Members are initialised in declaration order, so previous is read after the program was
    // built and would be p itself if building it had already made it active. Putting that pointer
    // back would leave the active program pointing at freed memory, hence null in that case.
    SetActiveProgram(previous == p ? nullptr : previous);
  }
};

// An old block and the block a rule makes of it.
struct Converted {
  // The struct owns both blocks: old_block exists from the start, while new_block is handed over
  // by Convert and stays null until then. Each destructor step releases the slots before deleting
  // the block that holds them.
  PBInstance* old_block = NewInstance();
  PBInstance* new_block = nullptr;
  int rc = 0;
  ~Converted() {
    ReleaseSlots(old_block);
    DeleteInstance(old_block);
    ReleaseSlots(new_block);
    DeleteInstance(new_block);
  }
  // An edit row's name text as stored (a name the program does not hold),
  // else the row's text.
  std::string Stored(int row) {
    TDazozEroruEntries e(new_block, 0, nullptr, 0);
    // The range test comes first because the table is indexed right after it. A check box or radio
    // row has no reference slot to look up, so it falls through to Text, as does an edit row whose
    // slot holds a symbol or a typed constant.
    if (row >= 0 && row < e.RowCount() && e.Table()[row].UIElement == PBV_EDIT) {
      const SymbolRef* slot = FindInstanceSlot(new_block, e.Table()[row].FieldOffset);
      if (slot && !slot->SymbolPtr && slot->ConstPtr && slot->ConstType == 0)
        return static_cast<const char*>(slot->ConstPtr);
    }
    return Text(row);
  }
  std::string Text(int row) {
    // The buffer starts zeroed, so a row for which nothing is written reads as an empty string.
    char out[512] = {};
    TDazozEroruEntries e(new_block, 0, nullptr, 0);
    e.GetAsText(row, out, sizeof out);
    return out;
  }
};

// Fills an old block of the type through the rule's old rows, then converts
// it as the reader does.
void Convert(TProgram* p, const ConversionRule* rule, Converted& c,
             const std::function<void(TDazozEroruEntries&)>& fill) {
  // A fatal assertion returns from this helper alone, and gtest allows it only in a function
  // returning void; that is why the outcome goes back through c rather than as a return value.
  ASSERT_NE(rule, nullptr);
  std::strcpy(c.old_block->Name, "Old");
  c.old_block->FuncType = static_cast<std::int16_t>(rule->OldType);
  // The rule's own old rows are passed in place of the catalogue's current table, so the row
  // numbers a test's fill uses are those of the old version, even where the type number has not
  // changed.
  TDazozEroruEntries old_rows(c.old_block, 0, RuleOldRows(rule), 0, p);
  fill(old_rows);
  c.rc = progfile::ConvertBlock(p, rule, c.old_block, &c.new_block);
}

// Asks the type's rule list directly. progfile::BlockRule also weighs the current version and the
// definitions in place, so it would give no rule in some of the situations the tests want to
// convert in.
const ConversionRule* RuleOf(int type, float version) {
  return FindConversionRule(ConversionRulesOf(type), version);
}

TEST(ProgFileRules, LookupTakesTheFirstRuleNotBelowTheFileVersion) {
  struct Case {
    int type;
    float version;
    float found;  // 0: none
  } cases[] = {
      {17, 1.5f, 1.5f},   {17, 1.4f, 1.5f},  {17, 2.0f, 2.03f},  {17, 3.12f, 3.12f}, {17, 3.13f, 0},
      {0, 1.5f, 1.5f},    {0, 3.1f, 3.12f},  {0, 5.06f, 5.06f},  {0, 5.07f, 0},      {302, 8.02f, 8.02f},
      {302, 8.03f, 0},    {307, 4.19f, 4.1907f}, {307, 4.1907f, 4.1907f}, {307, 4.2f, 4.2001f},
      {394, 6.07f, 6.07f}, {3, 1.0f, 0},
  };
  // The list is ascending, and the first rule whose version is at or above the file's is taken.
  // For type 17, version 1.4 gives 1.5, and 2.0 passes 1.5 and gives 2.03; 3.12 matches itself,
  // while 3.13 lies above the last rule and gives none. Type 3 has no rule to find.
  for (const Case& c : cases) {
    const ConversionRule* r = RuleOf(c.type, c.version);
    if (c.found == 0) {
      EXPECT_EQ(r, nullptr) << c.type << " " << c.version;
    } else {
      ASSERT_NE(r, nullptr) << c.type << " " << c.version;
      // The comparison is exact, so the expected versions need their f suffix: 2.03 has no exact
      // binary form, and its double value differs from its float value.
      EXPECT_EQ(r->Version, c.found) << c.type << " " << c.version;
      EXPECT_EQ(r->OldType, c.type);
    }
  }
}

TEST(ProgFileRules, ReaderConvertsOnlyOlderFilesAndNotUnderOlderDefinitions) {
  struct Case {
    int type;
    double version;
    bool converted;
  } cases[] = {
      {302, 8.02, true},  {302, 8.05, false}, {302, 8.0495, false}, {302, 7.5, true},
      {-100, 1.5, false}, {-101, 1.5, false}, {7, 1.4, true},       {3, 1.4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progfile::BlockRule(c.type, c.version) != nullptr, c.converted) << c.type << " " << c.version;
  // Type 7 at 1.4 was converted in the table above, so a null result here comes from the older
  // definitions being in place and from nothing else. The target is process-wide and is put back
  // at the end, or later tests would convert nothing.
  SetWriterTarget(5.06f, 2);
  EXPECT_EQ(progfile::BlockRule(7, 1.4), nullptr);
  SetWriterTarget(0, 1);
}

TEST(ProgFileRules, OfTwoRulesOfOneVersionTheLaterRegisteredIsFound) {
  const ConversionRule* r = RuleOf(271, 3.0f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Version, 3.02f);
  // Both rules carry version 3.02, so only the size of their old row tables tells them apart. The
  // lookup stops at the ten-row rule; the seven-row one is seen only by following Next.
  EXPECT_EQ(VerifyTableRowCount(RuleOldRows(r)), 10u);
  ASSERT_NE(r->Next, nullptr);
  EXPECT_EQ(r->Next->Version, 3.02f);
  EXPECT_EQ(VerifyTableRowCount(RuleOldRows(r->Next)), 7u);
}

TEST(ProgFileRules, RegistrationKeepsVersionsAscendingAndEqualOnesLaterFirst) {
  ConversionRule a{}, b{}, c{};
  ConversionRule* head = nullptr;
  // A private list head stands in for a type's: the records are filed by
  // the same rule as the table's.
  PBType* t = MutableDazozEroruType(5);
  ASSERT_NE(t, nullptr);
  void* saved = t->ConversionRules;
  t->ConversionRules = nullptr;
  RegisterConversionRule(&a, 5, 0, 3.0f, 0, nullptr, 0, nullptr, nullptr, nullptr);
  RegisterConversionRule(&b, 5, 0, 1.5f, 0, nullptr, 0, nullptr, nullptr, nullptr);
  RegisterConversionRule(&c, 5, 0, 3.0f, 0, nullptr, 0, nullptr, nullptr, nullptr);
  head = static_cast<ConversionRule*>(t->ConversionRules);
  // The list is put back before the first assertion on it, because a failing ASSERT leaves the
  // test at once and the catalogue would keep pointing at records on this stack frame. The
  // expected order is b (1.5), c (3.0), a (3.0): c was registered after a and goes in front of it.
  t->ConversionRules = saved;
  ASSERT_EQ(head, &b);
  EXPECT_EQ(b.Next, &c);
  EXPECT_EQ(c.Next, &a);
  EXPECT_EQ(a.NewType, 5);  // 0 registers the old type
  EXPECT_EQ(FindConversionRule(head, 2.0f), &c);
}

// Old rows of a hand-made rule: an integer, a text, a check box, a
// condition text and a real number.
PBV OldRow(const char* name, std::uint8_t ui, std::uint8_t rep, std::int16_t type, std::int16_t offset) {
  // Fields not set here stay zero. Allowed1 is a mask tested by 1 << type: 62 sets bits 1 to 5,
  // which include TYPE_INTEGER. The range spans all 32-bit integers, so an old row does not refuse
  // the integers the cases use; a limit met in a test is then the new row's.
  PBV r{};
  std::strcpy(r.Name, name);
  r.UIElement = ui;
  r.FieldRepresentation = rep;
  r.ScalarType = type;
  r.FieldOffset = offset;
  r.RadioCheckBase = 1;
  r.StrSize = 81;
  r.Allowed1 = 62;
  r.MinValRange = -2147483648.0;
  r.MaxValRange = 2147483647.0;
  return r;
}

// The edit rows sit 18 bytes apart from offset 80, one reference slot each, and the check box uses
// the data word at offset 0. The empty row at the end closes the table. The order counts, since
// the actions below name these rows by index, 0 to 4.
const PBV kOldRows[] = {
    OldRow("Number", PBV_EDIT, PBV_EITHER, TYPE_INTEGER, 80),
    OldRow("Text", PBV_EDIT, PBV_EITHER, TYPE_STRING, 98),
    OldRow("Box", PBV_CHECKBOX, PBV_CONSTANT, TYPE_SMALLINTEGER, 0),
    OldRow("Condition", PBV_EDIT, PBV_EITHER, TYPE_STRING, 116),
    OldRow("Real", PBV_EDIT, PBV_EITHER, TYPE_NUMBER, 134),
    PBV{},
};
// Triples of kind, offset and size, ended by a kind of 0. Kind 1 is a run of data words sized in
// bytes, kind 2 a run of 18-byte reference slots sized by their number. Forty slots from 80 end at
// 800, and the row at 134 is slot (134 - 80) / 18 = 3.
const std::int16_t kOldLayout[] = {1, 0, 80, 2, 80, 40, 1, 980, 40, 0, 0, 0};

// Post Event (271) is the new type: 0, 1, 3 integers, 2 a text, 6 and 7
// check boxes, 8 and 9 combo texts.
TEST(ProgFileRules, ActionKindsAndTheirEdgeCases) {
  Prog prog;
  // The variable must exist before the cases run, so that the text "Count" becomes a reference to
  // it; scaling has to leave such a reference alone.
  AddVariable(*prog.p, "Count", TYPE_INTEGER);
  struct Case {
    const char* what;
    const char* number;
    const char* text;
    int box;
    const char* condition;
    ConversionAction action;
    int row;
    const char* expected;
  } cases[] = {
      {"copy a constant", "'30", "", 0, "", {kActCopy, 0, nullptr, 1, -1, nullptr, nullptr}, 1, "'30"},
      {"copy a check box", "", "", 1, "", {kActCopy, 2, nullptr, 6, -1, nullptr, nullptr}, 6, "1"},
      {"scale an integer constant", "'30", "", 0, "", {kActScale, 0, "1000", 3, -1, nullptr, nullptr}, 3,
       "'30000"},
      {"scale a negative constant", "'-1", "", 0, "", {kActScale, 0, "1000", 3, -1, nullptr, nullptr}, 3,
       "'-1000"},
      {"scale passes a reference", "Count", "", 0, "", {kActScale, 0, "1000", 3, -1, nullptr, nullptr}, 3,
       "Count"},
      {"scale a real constant", "", "", 0, "", {kActScale, 4, "2", 2, -1, nullptr, nullptr}, 2, "'5.000000"},
      {"conditional copy, equal", "", "'abc", 0, "'yes", {kActCopyIf, 1, nullptr, 2, 3, "'yes", nullptr}, 2,
       "'abc"},
      {"conditional copy is case-sensitive", "", "'abc", 0, "'Yes",
       {kActCopyIf, 1, nullptr, 2, 3, "'yes", nullptr}, 2, ""},
      {"copy of an empty text", "", "", 0, "", {kActCopyEmpty, 1, nullptr, 8, -1, nullptr, nullptr}, 8, ""},
      {"copy of a lone mark", "", "'", 0, "", {kActCopyEmpty, 1, nullptr, 2, -1, nullptr, nullptr}, 2, "'"},
      {"no copy of a set text", "", "'x", 0, "", {kActCopyEmpty, 1, nullptr, 8, -1, nullptr, nullptr}, 8,
       "USER EVENT"},
      {"copy when set", "", "'x", 0, "'c", {kActCopyIfSet, 1, nullptr, 2, 3, nullptr, nullptr}, 2, "'x"},
      {"no copy when the condition is a lone mark", "", "'x", 0, "'",
       {kActCopyIfSet, 1, nullptr, 2, 3, nullptr, nullptr}, 2, ""},
      {"constant", "", "", 0, "", {kActConstant, -1, "NONINTERRUPT", 9, -1, nullptr, nullptr}, 9, "NONINTERRUPT"},
      {"conditional constant, equal", "", "", 0, "'a", {kActConstantIf, -1, "'7", 0, 3, "'a", nullptr}, 0, "'7"},
      {"conditional constant, not equal", "", "", 0, "'b", {kActConstantIf, -1, "'7", 0, 3, "'a", nullptr}, 0,
       ""},
      {"constant when set", "", "", 0, "'b", {kActConstantIfSet, -1, "1", 7, 3, nullptr, nullptr}, 7, "1"},
      {"no constant when empty", "", "", 0, "", {kActConstantIfSet, -1, "1", 7, 3, nullptr, nullptr}, 7, "0"},
      {"constant when empty", "", "", 0, "'", {kActConstantIfEmpty, -1, "1", 6, 3, nullptr, nullptr}, 6, "1"},
      {"no constant when set", "", "", 0, "'z", {kActConstantIfEmpty, -1, "1", 6, 3, nullptr, nullptr}, 6, "0"},
      {"destination past the new rows", "'30", "", 0, "", {kActCopy, 0, nullptr, 10, -1, nullptr, nullptr}, 1,
       ""},
      {"negative source row", "'30", "", 0, "", {kActCopy, -1, nullptr, 1, -1, nullptr, nullptr}, 1, ""},
      {"negative condition row", "", "", 0, "", {kActConstantIfEmpty, -1, "1", 6, -5, nullptr, nullptr}, 6, "0"},
  };
  for (const Case& k : cases) {
    // The zeroed second action, with Kind 0, ends the list. The rule is built on the stack and
    // handed straight to Convert without being registered, so the catalogue stays untouched.
    const ConversionAction actions[] = {k.action, ConversionAction{}};
    ConversionRule rule{nullptr, 271, 271, 3.0f, 0, kOldRows, 0, actions, kOldLayout, nullptr};
    Converted c;
    Convert(prog.p, &rule, c, [&](TDazozEroruEntries& e) {
      // An empty text is not set at all, so the row keeps an untouched slot. That differs from the
      // lone mark "'", which is set and holds an empty constant; the cases check that conditions
      // treat both as empty.
      if (k.number[0]) e.SetFromText(0, k.number);
      if (k.text[0]) e.SetFromText(1, k.text);
      e.Set(2, &k.box);
      if (k.condition[0]) e.SetFromText(3, k.condition);
      // Row 4 is the same in each case and matters only to the real scaling: 2.5 times 2 arrives
      // in the text row as '5.000000.
      e.SetFromText(4, "'2.5");
    });
    ASSERT_EQ(c.rc, 0) << k.what;
    EXPECT_EQ(c.new_block->FuncType, 271) << k.what;
    // Where the action does not apply, the row shows its initial value: "USER EVENT" in row 8, 0
    // in the check boxes, nothing in the other rows looked at. A bad row number skips the action,
    // and the conversion still returns 0.
    EXPECT_EQ(c.Text(k.row), k.expected) << k.what;
  }
}

TEST(ProgFileRules, ABlockThatCannotBeConvertedGivesItsReferencesBack) {
  Prog prog;
  Symbol* count = AddVariable(*prog.p, "Count", TYPE_INTEGER);
  const ConversionRule* rule = RuleOf(149, 1.5f);  // Add Fax Document of 1.5
  ASSERT_NE(rule, nullptr);
  Converted c;
  Convert(prog.p, rule, c, [&](TDazozEroruEntries& e) { e.SetFromText(0, "Count"); });
  // The count is checked while c is still alive, so the drop from one use to none is the work of
  // ConvertBlock and not of the destructor. A block of the old type is handed over even on this
  // failure.
  EXPECT_EQ(c.rc, kProgNotConvertible);
  ASSERT_NE(c.new_block, nullptr);
  EXPECT_EQ(c.new_block->FuncType, 149);
  // Filling the old block counted the use once; giving it back leaves none.
  EXPECT_EQ(count->RefCnt, 0);
}

TEST(ProgFileRules, WaitForCallTimeoutIsScaledAndWaitForeverSet) {
  Prog prog;
  struct Case {
    const char* timeout;
    const char* new_timeout;
    const char* forever;
  } cases[] = {
      // -1000 is below the new row's range (from -1): the row keeps its
      // initial -1, and "Wait Forever" says the same.
      {"'-1", "'-1", "1"},
      {"'20", "'20000", "0"},
  };
  for (const Case& k : cases) {
    Converted c;
    Convert(prog.p, RuleOf(7, 1.4f), c, [&](TDazozEroruEntries& e) {
      e.SetFromText(0, k.timeout);
      const int on = 1;
      e.Set(3, &on);
    });
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.Text(0), k.new_timeout) << k.timeout;
    EXPECT_EQ(c.Text(7), k.forever) << k.timeout;
    EXPECT_EQ(c.Text(8), "1") << k.timeout;  // "Answer Call" carried over
  }
}

TEST(ProgFileRules, GetKeyStringKeysBecomeANewToneParmsVariable) {
  Prog prog;
  auto fill = [](TDazozEroruEntries& e) {
    const int on = 1;
    e.Set(6, &on);   // "1"
    e.Set(17, &on);  // "#"
  };
  Converted first, second;
  Convert(prog.p, RuleOf(17, 1.5f), first, fill);
  // The same keys are converted twice on purpose: the second block gets a variable of its own
  // under the next free number and does not share the first one.
  Convert(prog.p, RuleOf(17, 1.5f), second, fill);
  ASSERT_EQ(first.rc, 0);
  ASSERT_EQ(second.rc, 0);
  Symbol* s1 = prog.p->FindSymbol("DefToneParm1", 54);
  Symbol* s2 = prog.p->FindSymbol("DefToneParm2", 54);
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s2, nullptr);
  const auto* v = static_cast<const unsigned char*>(s1->Variable);
  ASSERT_NE(v, nullptr);
  // The record is read byte-wise at fixed offsets, some not aligned for a 32-bit load. The two set
  // keys are bits 1 and 12, together 0x1002. TermMask holds them plus bit 16 (0x11002); Accept is
  // bits 0 to 16 without them, 0x1FFFF - 0x1002 = 0x1EFFD.
  EXPECT_EQ(le::Get32(v + 10), 0x11002u);  // TermMask
  EXPECT_EQ(le::Get32(v + 2), 0x1EFFDu);   // Accept
  EXPECT_EQ(le::Get32(v + 6), 0u);
  EXPECT_EQ(le::Get32(v + 14), 0u);
  EXPECT_EQ(s1->CanDelete, 0);
  EXPECT_EQ(first.Text(6), "DefToneParm1");
  EXPECT_EQ(second.Text(6), "DefToneParm2");
}

TEST(ProgFileRules, VEntryStaysOrBecomesEnterDigits) {
  Prog prog;
  AddVariable(*prog.p, "Digits", TYPE_STRING, 16);
  AddVariable(*prog.p, "Amount", TYPE_INTEGER);
  struct Case {
    const char* what;
    int verification;
    const char* number;
    int type;
  } cases[] = {
      {"user verification keeps the block", 4, "", 2},
      {"a number variable keeps the block", 1, "Amount", 2},
      {"otherwise Enter Digits", 2, "", 180},
  };
  for (const Case& k : cases) {
    Converted c;
    Convert(prog.p, RuleOf(2, 1.5f), c, [&](TDazozEroruEntries& e) {
      e.SetFromText(0, "'4");
      e.Set(1, &k.verification);
      e.SetFromText(4, "Digits");
      if (k.number[0]) e.SetFromText(5, k.number);
    });
    ASSERT_EQ(c.rc, 0) << k.what;
    EXPECT_EQ(c.new_block->FuncType, k.type) << k.what;
    // A kept block has its old row numbers, so "Digits" is still in row 4. Enter Digits has other
    // rows: the first value stays in row 0 and "Digits" moves from row 4 to row 1.
    if (k.type == 2) {
      // The parameter area as it was.
      EXPECT_EQ(std::memcmp(c.new_block->Data, c.old_block->Data, kParamDataSize), 0) << k.what;
      EXPECT_EQ(c.Text(0), "'4") << k.what;
      EXPECT_EQ(c.Text(4), "Digits") << k.what;
    } else {
      EXPECT_EQ(c.Text(0), "'4") << k.what;
      EXPECT_EQ(c.Text(1), "Digits") << k.what;
    }
  }
}

TEST(ProgFileRules, SpeedVolumeKeysMapsKeyNumbersAndRefusesOthers) {
  Prog prog;
  struct Case {
    const char* what;
    const char* key;  // "Raise Rate"
    int set_row;      // key row given 1, -1 none
  } cases[] = {
      {"key 3", "'3", 15}, {"key 12", "'12", 24}, {"key 13 is no key", "'13", -1},
      {"a negative key names no row", "'-20", -1}, {"key 0 names no key row", "'0", -1},
  };
  for (const Case& k : cases) {
    Converted c;
    Convert(prog.p, RuleOf(133, 1.5f), c, [&](TDazozEroruEntries& e) { e.SetFromText(1, k.key); });
    ASSERT_EQ(c.rc, 0) << k.what;
    TDazozEroruEntries n(c.new_block, 0, nullptr, 0, prog.p);
    // A key number k lands in row 12 + k: key 3 in row 15, key 12 in row 24. Key 13 would give row
    // 25, which is inside the range checked here, so the loop proves it is refused and not merely
    // out of sight. Key 0 would give row 12, before the key rows. Untouched rows read 7.
    for (int row = 13; row <= 28; ++row) {
      int v = 0;
      n.Get(row, &v, sizeof v);
      EXPECT_EQ(v, row == k.set_row ? 1 : 7) << k.what << " row " << row;
    }
  }
}

TEST(ProgFileRules, TranslatingRulesOfTheTable) {
  Prog prog;
  // The two tag cases put the same text into the same old row and look at new rows 3 and 4: one
  // old choice fills both a retrieval and an exclusion tag. The "Something Else" case shows that a
  // text without a translation is not carried over.
  struct Case {
    const char* what;
    int type;
    float version;
    int old_row;
    const char* old_text;
    int new_row;
    const char* expected;
  } cases[] = {
      {"Carbon Copy List", 310, 4.04f, 2, "Carbon Copy List", 2, "CC List"},
      {"copied as it is", 310, 4.04f, 2, "Distribution List", 2, "Distribution List"},
      {"an unlisted text keeps the initial value", 310, 4.04f, 2, "Something Else", 2, "To List"},
      {"Copy To", 310, 4.04f, 3, "Current Blank Carbon Copy List", 3, "Current BCC List"},
      {"Post Event class", 271, 3.0f, 9, "INTERRUPT", 9, "NONINTERRUPT"},
      {"retrieval tag", 324, 5.0f, 3, "New Urgent Messages Only", 3, "cSCSM_Urgent"},
      {"exclusion tag", 324, 5.0f, 3, "New Urgent Messages Only", 4, "cSCSM_ReadUnsnt"},
      {"input type moves", 302, 8.0f, 10, "Name", 11, "Name"},
  };
  for (const Case& k : cases) {
    Converted c;
    Convert(prog.p, RuleOf(k.type, k.version), c,
            [&](TDazozEroruEntries& e) { e.SetFromText(k.old_row, k.old_text); });
    ASSERT_EQ(c.rc, 0) << k.what;
    // Stored is used because a result such as a tag may be a name this program has no symbol for,
    // which is then kept as a constant in the slot.
    EXPECT_EQ(c.Stored(k.new_row), k.expected) << k.what;
  }
}

TEST(ProgFileRules, OlderDefinitionsForAnEarlierServerRelease) {
  const DefinitionVersion* d = FindDefinitionVersion(DefinitionVersionsOf(405), 5.06f);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->DialogName, "QEMBA_THRUDIAL");
  EXPECT_EQ(d->TableId, 10294);
  ASSERT_NE(d->VerifyTable, nullptr);
  EXPECT_STREQ(d->VerifyTable[0].Name, "Thru-Dial greeting");
  EXPECT_EQ(FindDefinitionVersion(DefinitionVersionsOf(405), 6.07f), nullptr);
  EXPECT_EQ(DefinitionVersionsOf(406), nullptr);

  PBType* t = MutableDazozEroruType(405);
  // ApplyOlderDefinition changes the live catalogue entry, so the whole record is copied first and
  // put back last. Only EXPECT is used in between: an ASSERT could leave the test before the
  // catalogue is restored.
  const PBType saved = *t;
  ApplyOlderDefinition(405, 5.06f);
  EXPECT_EQ(t->VerifyTable, d->VerifyTable);
  EXPECT_STREQ(t->DialogName, "QEMBA_THRUDIAL");
  EXPECT_EQ(t->InternalName, saved.InternalName);
  *t = saved;
}

}  // namespace

namespace {

// Every rule of the table reads fields that lie in its old layout and names
// rows that its old and new rows have.
TEST(ProgFileRules, EveryRuleOfTheTableFitsItsLayoutAndRows) {
  for (int type = 0; type < kDazozEroruTypeCount; ++type) {
    for (const ConversionRule* r = ConversionRulesOf(type); r; r = r->Next) {
      SCOPED_TRACE("type " + std::to_string(type) + " version " + std::to_string(r->Version));
      ASSERT_NE(r->OldLayout, nullptr);
      const PBV* old_rows = RuleOldRows(r);
      ASSERT_NE(old_rows, nullptr);
      const int n_old = static_cast<int>(VerifyTableRowCount(old_rows));
      const int n_new = static_cast<int>(VerifyTableRowCount(DazozEroruVerifyTable(r->NewType, nullptr)));
      EXPECT_GT(n_old, 0);
      EXPECT_GT(n_new, 0);
      for (int i = 0; i < n_old; ++i) {
        const PBV& row = old_rows[i];
        // Check boxes and radio groups keep their value in a two-byte data word, which must lie
        // wholly inside a kind 1 run. Other rows need a reference slot in a kind 2 run.
        const bool word = row.UIElement == PBV_CHECKBOX || row.UIElement == PBV_RADIO;
        bool inside = false;
        for (const std::int16_t* l = r->OldLayout; l[0]; l += 3) {
          if (word && l[0] == 1)
            inside = inside || (row.FieldOffset >= l[1] && row.FieldOffset + 2 <= l[1] + l[2]);
          // The offset must fall on a slot boundary and the slot must be within the run. With a
          // run of 40 slots from 80, offset 98 is slot 1 and passes, 107 leaves a remainder of 9,
          // and 800 would be slot 40, one past the end.
          if (!word && l[0] == 2)
            inside = inside || (row.FieldOffset >= l[1] && (row.FieldOffset - l[1]) % 18 == 0 &&
                                (row.FieldOffset - l[1]) / 18 < l[2]);
        }
        EXPECT_TRUE(inside) << "old row " << i << " \"" << row.Name << "\" at " << row.FieldOffset;
      }
      for (const ConversionAction* a = r->Actions; a && a->Kind; ++a) {
        EXPECT_LT(a->DestRow, n_new) << "action kind " << a->Kind;
        EXPECT_GE(a->DestRow, 0) << "action kind " << a->Kind;
        // Source and condition rows are -1 where a kind has no use for them, so the upper bound is
        // checked for each action and the lower bound only for the kinds that read the row.
        EXPECT_LT(a->SourceRow, n_old) << "action kind " << a->Kind;
        EXPECT_LT(a->ConditionRow, n_old) << "action kind " << a->Kind;
        // These tests rely on the numeric order of the action kinds: the copying ones come first,
        // up to kActCopyIfSet, and the constants with a condition come last, from kActConstantIf.
        // A kind added elsewhere in the order would be checked for the wrong rows.
        const bool needs_source = a->Kind <= kActCopyIfSet;
        const bool needs_condition = a->Kind == kActCopyIf || a->Kind == kActCopyIfSet || a->Kind >= kActConstantIf;
        if (needs_source) {
          EXPECT_GE(a->SourceRow, 0) << "action kind " << a->Kind;
        }
        if (needs_condition) {
          EXPECT_GE(a->ConditionRow, 0) << "action kind " << a->Kind;
        }
      }
    }
  }
}

}  // namespace
