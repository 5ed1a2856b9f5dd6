/*
 * Drives the row-based editing of a block's parameters: a table of PBV rows, the
 * TDazozEroruEntries object that reads and writes a block through it, and the change rules one row
 * can set off in another. Most tests take a block, a hand-built table and a variable from the
 * fixture, set rows by label, then look at the text read back, the raw slot or word, and the table
 * in force. A rule that alters row properties gives the block a private table, which later reads
 * use. Expected message boxes are queued before the call that shows them, and teardown checks that
 * queue.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <win/msgbox.h>
#include <win/testhook.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>

#include "test_util.h"

namespace {

// Sets of variable types, one bit per type number. 62 has bits 1 to 5, so it admits the integer
// variable "a" of type 3; 1048640 is 64 + 1048576, bits 6 and 20. Allowed2 goes on from type 32,
// so the 4 given to "Next" is type 34, the type under which blocks are kept.
constexpr std::uint32_t kNumbers = 62, kStrings = 1048640;

// Starts from a zeroed row, so a property not passed here, such as the rule list or the initial
// value, is null or zero until a test sets it. The label must fit Name together with its end mark.
PBV Row(const char* name, int control, int rep, int type, int offset) {
  PBV r{};
  std::strcpy(r.Name, name);
  r.UIElement = static_cast<std::uint8_t>(control);
  r.FieldRepresentation = static_cast<std::uint8_t>(rep);
  r.ScalarType = static_cast<std::int16_t>(type);
  r.FieldOffset = static_cast<std::int16_t>(offset);
  return r;
}

// Gives an action neutral starting values; a test then fills in just the parts its rule is about.
// A row of -1 makes the action the end mark of its list.
ChangeAction Action(int row) {
  ChangeAction a{};
  a.Row = static_cast<std::int16_t>(row);
  a.ValueText = "^";
  a.Caption = "^";
  a.BlankRule = -1;
  return a;
}

// A table with one row of every control and value kind, and change rules on
// the combo box, the check box and the name field.
struct EntriesFixture : ::testing::Test {
  // Has to stay ahead of p, which is bound to the program inside it while the members are
  // initialised in order.
  ProgramFixture f;
  TProgram& p = *f.program;
  PBV rows[9];
  // Actions and conditions live in the fixture because the rows hold plain pointers to the
  // conditions, and the conditions to the actions. They must last as long as the table is used.
  ChangeAction fast[2], slow[2], enabled[2], named[2];
  ChangeCondition mode_rules[3], enabled_rules[2], name_rules[2];
  PBInstance* block = nullptr;
  Symbol* a = nullptr;

  void SetUp() override {
    // The offsets follow the block's layout: edit and combo rows own reference slots 18 bytes
    // apart from 80 on (80, 98, 116 up to 170), while "Enabled" and "Level" are plain words at 0
    // and 980.
    rows[0] = Row("Mode", PBV_COMBO, 1, 6, 80);
    rows[0].NumRadioInArray = 10;
    rows[1] = Row("Enabled", PBV_CHECKBOX, 1, 2, 0);
    rows[1].RadioCheckBase = 1;
    rows[2] = Row("Count", PBV_EDIT, 3, 3, 98);
    rows[2].Allowed1 = kNumbers;
    rows[3] = Row("Next", PBV_EDIT, 2, 34, 116);
    rows[3].Allowed2 = 4;
    rows[3].CanFieldBeWrong = 1;
    rows[3].GotoStrs = "Next";
    rows[4] = Row("Name", PBV_EDIT, 2, 6, 134);
    rows[4].Allowed1 = kStrings;
    rows[4].CanFieldBeBlank = 1;
    rows[5] = Row("Other", PBV_EDIT, 2, 3, 152);
    rows[5].Allowed1 = kNumbers;
    rows[5].CanFieldBeBlank = 1;
    rows[6] = Row("Level", PBV_RADIO, 1, 2, 980);
    rows[6].NumRadioInArray = -3;
    rows[6].RadioCheckBase = 1;
    rows[7] = Row("Label", PBV_EDIT, 1, 6, 170);
    rows[7].StrSize = 10;
    rows[7].CanFieldBeBlank = 1;
    // A row with an empty label ends the table.
    rows[8] = PBV{};

    fast[0] = Action(2);
    fast[0].ValueKind = 3;
    fast[0].ValueText = "'5";
    fast[0].BlankRule = 1;
    fast[1] = Action(-1);
    slow[0] = Action(2);
    slow[0].BlankRule = 0;
    slow[1] = Action(-1);
    // The first number of a condition picks its test: 1 fires when the value equals the text, 2 is
    // the "otherwise" case, and -1 ends the list. So "Fast" runs the first list and "Slow" the
    // second.
    mode_rules[0] = {1, "Fast", fast};
    mode_rules[1] = {2, "", slow};
    mode_rules[2] = {-1, nullptr, nullptr};

    enabled[0] = Action(3);
    enabled[0].ChangeMask = CHG_EXITFLAGS | CHG_RANGE;
    enabled[0].GotoNotOnIcon = 8;
    enabled[0].MinValRange = 1;
    enabled[0].MaxValRange = 9;
    enabled[1] = Action(-1);
    enabled_rules[0] = {1, "1", enabled};
    enabled_rules[1] = {-1, nullptr, nullptr};

    named[0] = Action(5);
    named[0].ChangeMask = CHG_MAKE_EXIT;
    named[1] = Action(-1);
    name_rules[0] = {0, "1", named};  // fires when the field is not empty
    name_rules[1] = {-1, nullptr, nullptr};

    rows[0].GrayTab = mode_rules;
    rows[1].GrayTab = enabled_rules;
    rows[4].GrayTab = name_rules;

    block = AddBlock(p, "Blk", 25);
    a = AddVariable(p, "a", 3);
    ASSERT_TRUE(block && a);
  }
  // Runs after each test of this fixture, so a box that was expected but not shown, or shown
  // without being expected, fails the test that caused it.
  void TearDown() override { EXPECT_EQ(wintest::Verify(), ""); }

  std::string Text(TDazozEroruEntries& e, const char* name) {
    // The preset text tells a read that wrote nothing from one that gave an empty value; Number
    // uses -99 for the same purpose.
    char out[200] = "?";
    e.GetByName(name, out, sizeof out);
    return out;
  }
  int Number(TDazozEroruEntries& e, const char* name) {
    int v = -99;
    e.GetByName(name, &v, sizeof v);
    return v;
  }
};

// A file can leave a number where a text field's constant belongs: read as
// text it gives its own bytes and nothing past them.
TEST_F(EntriesFixture, ANumberInATextFieldIsReadNoFurtherThanItsBytes) {
  struct Case {
    const char* row;
    int const_type;
    std::size_t width;
  };
  const Case cases[] = {
      {"Mode", 1, 1}, {"Mode", 2, 2}, {"Mode", 3, 4}, {"Mode", 4, 4}, {"Mode", 5, 8},
      {"Name", 1, 1}, {"Name", 3, 4}, {"Name", 5, 8}, {"Name", 53, 2},
  };
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  for (const Case& c : cases) {
    SymbolRef* slot = InstanceSlot(block, rows[e.FindRow(c.row)].FieldOffset);
    ASSERT_NE(slot, nullptr);
    ReleaseSymbolRefData(*slot);
    *slot = SymbolRef{};
    // The buffer has exactly the width of the type, so reading on for an end mark would leave the
    // allocation. Type 5 must give eight letters, type 53 two.
    char* value = static_cast<char*>(std::malloc(c.width));
    std::memset(value, 'A', c.width);  // no end mark
    slot->ConstType = static_cast<std::int16_t>(c.const_type);
    slot->ConstPtr = value;
    EXPECT_EQ(Text(e, c.row), std::string(c.width, 'A')) << c.row << " type " << c.const_type;
    ReleaseSymbolRefData(*slot);
    *slot = SymbolRef{};
  }
}

TEST_F(EntriesFixture, SetAndGetByLabelForEveryKind) {
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  const std::string too_long(60, 'x');
  const int on = 1, off = 0, second = 2;
  EXPECT_EQ(e.SetByName("Enabled", &on), 1);
  EXPECT_EQ(ReadInstanceWord(block, 0), 1);
  EXPECT_EQ(Number(e, "Enabled"), 1);
  EXPECT_EQ(e.SetByName("Enabled", &off), 1);
  EXPECT_EQ(Number(e, "Enabled"), 0);
  // A radio row is set and read by a choice number counted from 1 but stored counted from 0:
  // choice 2 is kept as the word 1 and read back as 2.
  EXPECT_EQ(e.SetByName("Level", &second), 1);
  EXPECT_EQ(ReadInstanceWord(block, 980), 1);
  EXPECT_EQ(Number(e, "Level"), 2);

  struct EditCase {
    const char* row;
    const char* value;
    int stored;
    const char* got;
    bool reference;
  } cases[] = {
      {"Count", "'12", 1, "'12", false},
      {"Count", "a", 1, "a", true},
      {"Count", "nothere", 1, "'nothere", false},
      {"Other", "a", 1, "a", true},
      {"Other", "later", 1, "later", false},
      {"Label", "'hi", 1, "'hi", false},
      {"Label", "'much too long", -151, "'hi", false},  // too long: its own code, value kept
      {"Mode", "Slow", 1, "Slow", false},
      {"Mode", too_long.c_str(), -151, "Slow", false},
  };
  // The cases share one block and depend on their order: the refused texts for "Label" and "Mode"
  // must read back what the case before them stored.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " = " + c.value);
    EXPECT_EQ(e.SetByName(c.row, c.value), c.stored);
    EXPECT_EQ(Text(e, c.row), c.got);
    const SymbolRef* slot = FindInstanceSlot(block, rows[e.FindRow(c.row)].FieldOffset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->SymbolPtr != nullptr, c.reference);
  }
  // The last value given to "Count" was "nothere", which names no variable. It is kept as a
  // constant of type 0 instead of the row's type 3, and reads back with an apostrophe because this
  // row takes constants too.
  const SymbolRef* count = FindInstanceSlot(block, 98);
  EXPECT_EQ(count->ConstType, 0);  // an unresolved name
  // Both rows let their references to "a" go when they were set again.
  EXPECT_EQ(a->RefCnt, 0);
  EXPECT_EQ(e.SetByName("Nope", "x"), 0);
  EXPECT_EQ(e.GetByName("Nope", nullptr, 0), nullptr);
}

TEST_F(EntriesFixture, ConstantsCarryTheRowType) {
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  ASSERT_EQ(e.SetByName("Count", "'12"), 1);
  // The text after the apostrophe is converted when it is set, so the slot holds the 4-byte number
  // 12 and not the characters.
  const SymbolRef* slot = FindInstanceSlot(block, 98);
  EXPECT_EQ(slot->ConstType, 3);
  std::int32_t v;
  std::memcpy(&v, slot->ConstPtr, 4);
  EXPECT_EQ(v, 12);
  // Not a number: refused with the number check's code (0 would read as
  // "Out of memory"), and the value it would have replaced stays.
  EXPECT_EQ(e.SetByName("Count", "'12x"), -134);
  EXPECT_STREQ(ModelErrorText(e.SetByName("Count", "'12x")),
               "The format specified for the number is invalid");
  EXPECT_EQ(Text(e, "Count"), "'12");
}

TEST_F(EntriesFixture, VerifyByLabel) {
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  // Just a non-null value: with a window a refusal is reported in a box, with null the same check
  // answers through its result alone.
  HWND window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(e.VerifyByName("Count", "'12", nullptr), 1);
  EXPECT_EQ(e.VerifyByName("Count", "a", nullptr), 1);
  // Empty and null texts pass although "Count" is not marked as allowed to be blank. This check
  // judges a text that is given, not whether a required one is still to come.
  EXPECT_EQ(e.VerifyByName("Count", "", nullptr), 1);
  EXPECT_EQ(e.VerifyByName("Count", nullptr, nullptr), 1);
  EXPECT_EQ(e.VerifyByName("Nope", "x", nullptr), 0);
  wintest::ExpectBox("", "The value in the entry field must be a valid symbol\n Field: Other Value: '5", IDOK);
  EXPECT_EQ(e.VerifyByName("Other", "'5", window), 0);
  wintest::ExpectBox("", "The variable does not exist or is not a valid type\n Field: Other Value: zz", IDOK);
  EXPECT_EQ(e.VerifyByName("Other", "zz", window), 0);
  wintest::ExpectBox("", "The number specified is out of range or invalid\n Field: Count Value: '99999999999",
                     IDOK);
  // The row's type holds 32 bits, so 99999999999 is far above the largest value, 2147483647.
  EXPECT_EQ(e.VerifyByName("Count", "'99999999999", window), 0);
  wintest::ExpectBox("", "The DazozEroru does not exist yet, do you want to continue?\n Field: Next DazozEroru: Later",
                     IDYES);
  EXPECT_EQ(e.VerifyByName("Next", "Later", window), 1);
  wintest::ExpectBox("", "", IDNO);
  EXPECT_EQ(e.VerifyByName("Next", "Later", window), 0);
  // With no window the question cannot be put to the user, and an unknown block name counts as
  // refused.
  EXPECT_EQ(e.VerifyByName("Next", "Later", nullptr), 0);
  EXPECT_EQ(e.VerifyByName("Next", "Blk", nullptr), 1);
  EXPECT_EQ(e.VerifyByName("Next", "1bad", nullptr), 0);
  EXPECT_EQ(e.VerifyByName("Label", "hello", nullptr), 1);  // constant-only: no quote needed
}

// A label longer than its field is stored cut to 31 characters; the full
// label still finds its row, a label that only shares the cut does not match
// a shorter row.
TEST(FindRow, LabelsLongerThanTheirField) {
  const PBV* entry = ModelHeldTable(2);
  ASSERT_NE(entry, nullptr);
  // Looking up labels needs the table alone, so neither a block nor a program is given.
  TDazozEroruEntries e(static_cast<PBInstance*>(nullptr), 0, entry, 0);
  struct Case {
    const char* name;
    const char* found;  // label of the row found, null for none
  } cases[] = {
      {"Last Wrong Answer Voice Sentence", "Last Wrong Answer Voice Sentenc"},
      {"Last Wrong Answer Voice Sentenc", "Last Wrong Answer Voice Sentenc"},
      {"Last Wrong Answer Voice SentencX", "Last Wrong Answer Voice Sentenc"},
      {"Last Wrong Answer Voice Senten", nullptr},
      {"Wrong Answer Voice Sentence", "Wrong Answer Voice Sentence"},
      {"Wrong Answer Voice Sentence and more text", nullptr},
  };
  for (const Case& c : cases) {
    // A name of 32 characters is compared by its first 31, which is why "SentencX" still finds the
    // row. A name of 30 characters is compared whole and misses it, and the cut of the last case
    // ends in " and", so it differs from the 27-character label.
    const int r = e.FindRow(c.name);
    if (!c.found) {
      EXPECT_EQ(r, -1) << c.name;
    } else {
      ASSERT_GE(r, 0) << c.name;
      EXPECT_STREQ(entry[r].Name, c.found);
    }
  }
}

TEST_F(EntriesFixture, ChangeRulesFireAndCopyTheTableOnFirstChange) {
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  ASSERT_EQ(e.SetByName("Mode", "Fast"), 1);
  EXPECT_EQ(Text(e, "Count"), "'5");
  ASSERT_NE(block->Tab, nullptr);  // the blank rule needed a private table
  EXPECT_EQ(block->Tab->Rows[2].CanFieldBeBlank, 1);
  EXPECT_EQ(rows[2].CanFieldBeBlank, 0);  // the shared table is untouched
  // The entries object has moved on to the private table by itself; a caller that kept the old row
  // pointer would still see the shared rows.
  EXPECT_EQ(e.Table(), block->Tab->Rows);
  ASSERT_EQ(e.SetByName("Mode", "Other"), 1);  // the "otherwise" condition
  EXPECT_EQ(block->Tab->Rows[2].CanFieldBeBlank, 0);
  EXPECT_EQ(DazozEroruVerifyTable(block->FuncType, block), block->Tab->Rows);

  // The rules of "Mode" have by now changed a value and a blank flag, and that does not count as a
  // change here. The rule of "Enabled", which touches exit flags and the range, does.
  EXPECT_FALSE(e.Changed());
  const int on = 1;
  ASSERT_EQ(e.SetByName("Enabled", &on), 1);
  EXPECT_TRUE(e.Changed());
  EXPECT_EQ(block->Tab->Rows[3].GotoNotOnIcon, 8);
  // The range part of the rule also switches the range check on, besides storing the limits 1 and
  // 9.
  EXPECT_EQ(block->Tab->Rows[3].NeedItBeInRange, 1);
  EXPECT_EQ(block->Tab->Rows[3].MaxValRange, 9);

  // An edit condition with test 0 and "1" fires when the field is not empty.
  EXPECT_EQ(block->Tab->Rows[5].GotoStrs, nullptr);
  ASSERT_EQ(e.SetByName("Name", ""), 1);
  EXPECT_EQ(block->Tab->Rows[5].GotoStrs, nullptr);
  Symbol* s = AddVariable(p, "title", 6, 16);
  ASSERT_NE(s, nullptr);
  // The rule turns row 5 into an exit whose label is the text just entered in "Name".
  ASSERT_EQ(e.SetByName("Name", "title"), 1);
  ASSERT_NE(block->Tab->Rows[5].GotoStrs, nullptr);
  EXPECT_STREQ(block->Tab->Rows[5].GotoStrs, "title");
  EXPECT_EQ(e.ExecuteChangeTables(), 1);
  EXPECT_EQ(ApplyRowDependencies(e), 1);
  TDazozEroruEntries unbound(static_cast<PBInstance*>(nullptr), 0, nullptr, 0, &p);
  EXPECT_EQ(ApplyRowDependencies(unbound), 0);  // no table
}

TEST_F(EntriesFixture, InitValuesAndExits) {
  rows[1].InitValue = "1";
  rows[6].InitValue = "3";
  rows[2].InitValue = "'-1";
  rows[0].InitValue = "None";
  rows[5].InitValue = "a";
  // "Enabled" as 1 and "Mode" as "None" would both meet a condition of their rules if they were
  // set by label. Initial values are stored without running the rules, so the block keeps the
  // shared table.
  ASSERT_EQ(ApplyInitValues(block, rows, &p), 1);
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  EXPECT_EQ(Number(e, "Enabled"), 1);
  EXPECT_EQ(ReadInstanceWord(block, 980), 2);
  EXPECT_EQ(Text(e, "Count"), "'-1");
  EXPECT_EQ(Text(e, "Mode"), "None");
  EXPECT_EQ(Text(e, "Other"), "a");
  EXPECT_EQ(a->RefCnt, 1);
  EXPECT_EQ(block->Tab, nullptr);  // no change table ran
}

TEST_F(EntriesFixture, FinishedTest) {
  // Type 25 has one required exit, "Goto".
  block->JustGotosLeft = 1;
  EXPECT_EQ(IsDazozEroruUnfinished(block, &p), 1);
  PBInstance* other = AddBlock(p, "Other", 25);
  // Output 0 is the block's first exit. A result of 0 means it was stored, and the target's symbol
  // gains a reference that clearing the output must give back.
  ASSERT_EQ(SetBlockOutput("Other", 0, block, &p), 0);
  EXPECT_EQ(IsDazozEroruUnfinished(block, &p), 0);
  // A connected exit is not enough: the block counts as finished when JustGotosLeft is set as
  // well, meaning that nothing but exits was left to fill.
  block->JustGotosLeft = 0;
  EXPECT_EQ(IsDazozEroruUnfinished(block, &p), 1);
  block->JustGotosLeft = 1;
  block->LineMask = 1;
  ClearBlockOutput(block, 0, &p);
  EXPECT_EQ(block->LineMask, 0);
  EXPECT_EQ(IsDazozEroruUnfinished(block, &p), 1);
  EXPECT_EQ(p.FindSymbol("Other", 34)->RefCnt, 0);
  // An exit name not drawn yet is kept as text and does not finish the block.
  ASSERT_EQ(SetBlockOutput("Later", 0, block, &p), 0);
  EXPECT_EQ(IsDazozEroruUnfinished(block, &p), 1);
  EXPECT_EQ(SetBlockOutput("Other", 5, block, &p), -1);
  (void)other;
}

TEST_F(EntriesFixture, RecordBlockSupervisionRule) {
  PBInstance* rec = AddBlock(p, "Rec", 3);
  ASSERT_NE(rec, nullptr);
  const PBV* table = DazozEroruVerifyTable(3, rec);
  ASSERT_NE(table, nullptr);
  // With no table passed, the entries object uses the one that belongs to the block's type.
  TDazozEroruEntries e(rec, 0, nullptr, 0, &p);
  Symbol* rp = AddVariable(p, "rp", 15);
  Symbol* sil = AddVariable(p, "T1", 3);
  ASSERT_TRUE(rp && sil);
  // Fill every required edit row that is no exit, except the supervised ones.
  const char* filled[] = {"Max Record Length (Sec)", "Record Parameters", "File Name"};
  EXPECT_EQ(e.SetByName(filled[0], "'30"), 1);
  EXPECT_EQ(e.SetByName(filled[1], "rp"), 1);
  EXPECT_EQ(e.SetByName(filled[2], "'A.WAV"), 1);
  EXPECT_EQ(IsDazozEroruUnfinished(rec, &p), 1);  // exits missing
  EXPECT_EQ(rec->JustGotosLeft, 1);
  const int on = 1;
  ASSERT_EQ(e.SetByName("Menu Supervision", &on), 1);
  // The result is not looked at because the exits are still open and it would be 1 either way.
  // JustGotosLeft is what shows that the supervised rows now count as required.
  IsDazozEroruUnfinished(rec, &p);
  EXPECT_EQ(rec->JustGotosLeft, 0);  // supervised rows are required now
}

}  // namespace

namespace {

// The sender is a plain function with no context argument, so what it receives has to be kept in a
// global. The test clears it first, so that counts from an earlier run do not add up.
struct Seen {
  int code = 0;
  int count = 0;
};
Seen g_seen;
void Record(HWND, UINT, WPARAM code, LPARAM) {
  g_seen.code = static_cast<int>(code);
  ++g_seen.count;
}

TEST_F(EntriesFixture, ExitChangesNotifyWhenAsked) {
  g_seen = {};
  SetModelNotifySender(Record);
  const int on = 1;
  {
    // The second argument asks for notifications: 0 here, 1 for the object below. The inner scope
    // ends this object before the private table it works on is deleted.
    TDazozEroruEntries quiet(block, 0, rows, 0, &p);
    ASSERT_EQ(quiet.SetByName("Enabled", &on), 1);
    EXPECT_EQ(g_seen.count, 0);
  }
  // Puts the block back on the shared rows, so that the second run makes the same exit change from
  // the same starting point. The pointer is cleared because the table behind it is gone.
  DeletePrivateTable(block->Tab);
  block->Tab = nullptr;
  TDazozEroruEntries loud(block, 1, rows, 0, &p);
  ASSERT_EQ(loud.SetByName("Enabled", &on), 1);
  EXPECT_EQ(g_seen.count, 1);
  EXPECT_EQ(g_seen.code, 8);
  // The sender is shared by the whole process, so it is taken out again before other tests run.
  SetModelNotifySender(nullptr);
}

TEST_F(EntriesFixture, CircularChangeTablesFail) {
  ChangeAction back[2] = {Action(0), Action(-1)};
  back[0].ValueKind = 3;
  back[0].ValueText = "Fast";
  ChangeAction forth[2] = {Action(1), Action(-1)};
  forth[0].ValueKind = 1;
  forth[0].ValueText = "1";
  ChangeCondition on_enabled[2] = {{1, "1", back}, {-1, nullptr, nullptr}};
  ChangeCondition on_mode[2] = {{1, "Fast", forth}, {-1, nullptr, nullptr}};
  rows[0].GrayTab = on_mode;
  rows[1].GrayTab = on_enabled;
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  // "Fast" in "Mode" sets "Enabled" to 1, whose rule sets "Mode" to "Fast" again. The chain has to
  // be broken off and reported as 0 instead of running on without end.
  EXPECT_EQ(e.SetByName("Mode", "Fast"), 0);
}

TEST_F(EntriesFixture, RefreshRunsEveryBlocksRules) {
  block->Tab = NewPrivateTable(rows);
  ASSERT_NE(block->Tab, nullptr);
  TDazozEroruEntries e(block, 0, nullptr, 0, &p);
  ASSERT_EQ(e.SetByName("Mode", "Slow"), 1);
  // Spoils by hand what the rule had set, so that the 0 checked below can come only from the rules
  // being run again by the refresh.
  block->Tab->Rows[2].CanFieldBeBlank = 1;
  RefreshBlockTree(p.Trees[34], &p);  // "Slow": the otherwise rule makes Count required
  EXPECT_EQ(block->Tab->Rows[2].CanFieldBeBlank, 0);
}

}  // namespace

namespace {

TEST_F(EntriesFixture, KindsFollowTheSourceReference) {
  ChangeAction derive[2] = {Action(5), Action(-1)};
  // The target row takes its value type and allowed types from the variable named in the source
  // row, here "Name", instead of from fixed numbers in the action.
  derive[0].ChangeMask = CHG_DERIVE_KINDS;
  ChangeCondition any[2] = {{0, "1", derive}, {-1, nullptr, nullptr}};
  rows[4].GrayTab = any;  // "Name": a string variable
  Symbol* title = AddVariable(p, "title", 6, 16);
  Symbol* stamp = AddVariable(p, "stamp", 20);
  ASSERT_TRUE(title && stamp);
  rows[4].Allowed1 = kStrings;
  TDazozEroruEntries e(block, 0, rows, 0, &p);
  ASSERT_EQ(e.SetByName("Other", "stamp"), 1);  // unresolved for a number row: kept as text
  ASSERT_EQ(e.SetByName("Name", "title"), 1);
  ASSERT_NE(block->Tab, nullptr);
  const PBV& other = block->Tab->Rows[5];
  EXPECT_EQ(other.ScalarType, 6);
  // "stamp" resolves with the source's kinds (strings), so the target takes
  // the kinds of the source's type.
  EXPECT_EQ(other.Allowed1, kStrings);
  EXPECT_EQ(other.Allowed2, 0u);
  ASSERT_EQ(e.SetByName("Other", "nothing"), 1);
  ASSERT_EQ(e.SetByName("Name", "title"), 1);
  // "nothing" names no variable, so the target gets a wider set: 1572990 is 62 + 1048640 + 524288,
  // the number and string bits plus bit 19, and 2097152 is bit 21 of the second word, type 53.
  EXPECT_EQ(block->Tab->Rows[5].Allowed1, 1572990u);
  EXPECT_EQ(block->Tab->Rows[5].Allowed2, 2097152u);
}

}  // namespace

namespace {

// Every row of every type's table takes its initial value, gives it back as
// text, accepts that text again and keeps it; a block of every type is then
// released without leaving anything behind.
TEST(EveryTypesRows, InitValuesReadBackAndVerify) {
  if (!DazozEroruType(7)->VerifyTable) GTEST_SKIP() << "the editor library's tables are not linked";
  ProgramFixture f;
  TProgram& p = *f.program;
  // Visits type -100 first and then jumps to 0, since the numbers between are not used. Adding 100
  // keeps the names free of a minus sign: B0, then B100, B101 and so on.
  for (int t = -100; t < kDazozEroruTypeCount; t = t == -100 ? 0 : t + 1) {
    const std::string name = "B" + std::to_string(t + 100);
    PBInstance* block = AddBlock(p, name.c_str(), t);
    ASSERT_NE(block, nullptr);
    // The custom type's block gets a zeroed comment buffer before its rows are read, so its text
    // starts out empty.
    if (t == kCustomDazozEroruType) block->Comment = static_cast<char*>(std::calloc(87, 1));
    const PBV* table = DazozEroruVerifyTable(t, block);
    ASSERT_EQ(ApplyInitValues(block, table, &p), 1) << t;
    TDazozEroruEntries e(block, 0, nullptr, 0, &p);
    for (int r = 0; r < e.RowCount(); ++r) {
      // Fetched anew for each row, because setting an earlier row may have run a rule that moved
      // the block to a private table.
      const PBV& row = e.Table()[r];
      SCOPED_TRACE(std::to_string(t) + " " + row.Name);
      char before[300] = "";
      ASSERT_NE(e.GetAsText(r, before, sizeof before), nullptr);
      // A row with no initial value has just to be readable; there is nothing to compare it with.
      if (!row.InitValue) continue;
      if (row.UIElement == PBV_EDIT && row.FieldRepresentation != PBV_CONSTANT && !before[0]) {
        // A variable name that the new program does not have stays text.
        continue;
      }
      if (row.UIElement == PBV_EDIT && row.FieldRepresentation == PBV_CONSTANT) {
        // Shown without its apostrophe: the initial text itself must pass.
        EXPECT_EQ(e.Verify(r, row.InitValue, nullptr), 1) << row.InitValue;
        continue;
      }
      EXPECT_EQ(e.Verify(r, before, nullptr), 1) << before;
      ASSERT_EQ(e.SetFromText(r, before), 1) << before;
      char after[300] = "";
      e.GetAsText(r, after, sizeof after);
      EXPECT_STREQ(after, before);
    }
    if (t == kCustomDazozEroruType) {
      // The test allocated this buffer and frees it itself. The pointer is cleared so that the
      // release of the program does not meet freed memory.
      std::free(block->Comment);
      block->Comment = nullptr;
    }
  }
  EXPECT_EQ(wintest::Verify(), "");
}

}  // namespace
