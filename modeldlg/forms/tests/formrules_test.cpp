// The rules of the row-driven forms on small tables of their own: control
// numbering with an output id base, the change rules of the run-time-built
// form, the private table a block gets on OK, the record and multi-message
// forms' dependent rows, the whole-table form's radio words and Ctrl+I.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/genform.h>

#include "../../../model/tests/qrb_fixture.h"
#include "../../../model/tests/test_util.h"
#include "form_checks.h"

namespace {

using formtest::ControlText;
using formtest::Shown;

// A text field row. The struct starts zeroed and the copy stops one short, so Name keeps its
// closing zero. Bit n of Allowed1 admits type n. The offset has to fit in 16 bits.
PBV Edit(const char* name, int offset, int type = TYPE_STRING, int rep = PBV_EITHER) {
  PBV r{};
  std::strncpy(r.Name, name, sizeof r.Name - 1);
  r.UIElement = PBV_EDIT;
  r.FieldRepresentation = static_cast<std::uint8_t>(rep);
  r.ScalarType = static_cast<std::int16_t>(type);
  r.FieldOffset = static_cast<std::int16_t>(offset);
  r.StrSize = 32;
  r.Allowed1 = 0x18007E;
  r.CanFieldBeBlank = 1;
  return r;
}
// An output row. Its type number is 32 or more, so its bit goes into Allowed2 at that number less
// 32. GotoStrs points at the caller's string without copying it, so the name must outlive the row;
// the tests pass literals.
PBV Exit(const char* name, int offset) {
  PBV r = Edit(name, offset, TYPE_DAZOZERORU, PBV_VARIABLE);
  r.Allowed1 = 0;
  r.Allowed2 = 1u << (TYPE_DAZOZERORU - 32);
  r.GotoStrs = name;
  r.CanFieldBeWrong = 1;
  return r;
}
// A positive NumRadioInArray is the number of a combo list. It is narrowed to 8 bits, so the list
// number must not exceed 127.
PBV Combo(const char* name, int offset, int list) {
  PBV r{};
  std::strncpy(r.Name, name, sizeof r.Name - 1);
  r.UIElement = PBV_COMBO;
  r.FieldRepresentation = PBV_CONSTANT;
  r.ScalarType = TYPE_STRING;
  r.FieldOffset = static_cast<std::int16_t>(offset);
  r.NumRadioInArray = static_cast<std::int8_t>(list);
  return r;
}
// The same field holds the negated button count for a radio group: two buttons give -2, which
// tells it from a combo's list number.
PBV Radio(const char* name, int offset, int buttons) {
  PBV r{};
  std::strncpy(r.Name, name, sizeof r.Name - 1);
  r.UIElement = PBV_RADIO;
  r.FieldRepresentation = PBV_CONSTANT;
  r.ScalarType = TYPE_SMALLINTEGER;
  r.FieldOffset = static_cast<std::int16_t>(offset);
  r.NumRadioInArray = static_cast<std::int8_t>(-buttons);
  return r;
}

// An action with neutral values: -1 and "^" ask for no change, so a test sets just the fields it
// is about. ControlState 1 disables the control, 0 enables it and -1 leaves it.
ChangeAction Action(int row, int kind, int state) {
  ChangeAction a{};
  a.Row = static_cast<std::int16_t>(row);
  a.ValueKind = static_cast<std::int16_t>(kind);
  a.ControlState = static_cast<std::int16_t>(state);
  a.Button = -1;
  a.Reserved = -1;
  a.ValueText = "^";
  a.Caption = "^";
  a.BlankRule = -1;
  return a;
}
// Closes each action list; row -1 can't be a real row.
constexpr ChangeAction kEndAction = [] {
  ChangeAction a{};
  a.Row = -1;
  return a;
}();

// A combo list with at least two entries.
int TwoEntryComboList() {
  // Starts at 1, since callers treat 0 and below as no list. The conditions run from left to
  // right, so each pointer is tested before it is read through.
  for (int id = 1; id < kComboTableSize; ++id) {
    const ComboEntry& e = ComboTableEntry(id);
    if (e.Display && e.Display[0] && e.Display[0][0] && e.Display[1] && e.Display[1][0]) return id;
  }
  return -1;
}

// Gives each test a program whose notices go to a recording window, and one block of type 0. The
// fixture must stay declared before the program reference, because members are initialised in that
// order.
struct FormRules : ::testing::Test {
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  HWND recorder = qrbtest::MakeRecordingWindow();
  PBInstance* block = nullptr;
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    // The recorded notices live outside the fixture, so those of an earlier test have to be
    // cleared.
    qrbtest::Notices().clear();
    program.Window = recorder;
    SetModelNotificationMessage(qrbtest::kNotifyMessage);
    SetActiveProgram(&program);
    block = AddBlock(program, "Sample", 0);
    // A fatal failure here makes the framework skip the test body, so the tests may use the block
    // without checking it.
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override {
    // The program must let go of the window before it is destroyed, or a later notice would go to
    // a dead handle.
    program.Window = nullptr;
    DestroyWindow(recorder);
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  // Counts the recorded notices with this code, leaving out other window messages the recorder may
  // have seen.
  int Notices(int code) {
    int n = 0;
    for (const qrbtest::Notice& x : qrbtest::Notices()) n += x.message == qrbtest::kNotifyMessage && int(x.code) == code;
    return n;
  }
};

// The template "ADD_DORVANE_COVER": edits 601-604 (captions 501-504), combo
// 851 with caption 505, one radio group of two (701, 702).
struct GrayTable {
  // The rows point into the condition vectors and these into the action vectors. The object must
  // outlive each form made from it, must not be copied, and its vectors must not grow once they
  // are linked.
  std::vector<ChangeAction> when_empty, when_filled, on_symbol, combo_fallback, combo_first, on_first_radio;
  std::vector<ChangeCondition> row0, row2, row4, row5;
  std::vector<PBV> rows;
  int combo_list = TwoEntryComboList();

  // Built from the inside out: actions, then the conditions that point at them, then the rows.
  // Action lists and condition lists both end with -1.
  GrayTable() {
    // Row 0 empty disables row 1's field and picker; filled enables them.
    ChangeAction disable = Action(1, PBV_EDIT, 1);
    // Reaches the picker button beside the field; without it the action would disable only the
    // field.
    disable.Button = 1;
    when_empty = {disable, kEndAction};
    ChangeAction enable = Action(1, PBV_EDIT, 0);
    enable.Button = 0;
    when_filled = {enable, kEndAction};
    row0 = {{1, "1", when_empty.data()}, {0, "1", when_filled.data()}, {-1, nullptr, nullptr}};
    // Row 2 naming an integer variable: row 3's label follows row 2's text.
    ChangeAction label = Action(3, PBV_EDIT, -1);
    // Makes row 2's text the label of output row 3: typing Counter there changes that row's
    // GotoStrs in the form.
    label.ChangeMask = CHG_MAKE_EXIT;
    on_symbol = {label, kEndAction};
    // The low byte is the kind of condition and the high byte the type the variable must have, so
    // a variable of another type does not fire it.
    row2 = {{static_cast<std::int16_t>(2 | (TYPE_INTEGER << 8)), nullptr, on_symbol.data()}, {-1, nullptr, nullptr}};
    // Combo: the fallback first hides row 1's caption; the entry after it is never read.
    ChangeAction hide = Action(1, PBV_EDIT, -1);
    // The value 2 hides the row's caption, control 502, and leaves the field alone.
    hide.Reserved = 2;
    combo_fallback = {hide, kEndAction};
    ChangeAction blank = Action(0, PBV_EDIT, -1);
    // Would replace row 0's text if the entry after the fallback were ever reached, so the tests
    // can see that it isn't.
    blank.ValueText = "never";
    combo_first = {blank, kEndAction};
    // First radio button: row 0 gets a text; its row may be left blank.
    ChangeAction text = Action(0, PBV_EDIT, -1);
    // The leading quote marks a constant text and is not shown: the field reads Picked.
    text.ValueText = "'Picked";
    text.BlankRule = 0;
    on_first_radio = {text, kEndAction};
    const ComboEntry& list = ComboTableEntry(combo_list);
    // The fallback, kind 2 without a value, stands ahead of the entry for the list's first text on
    // purpose: conditions are tried in order and the first match ends the search.
    row4 = {{2, nullptr, combo_fallback.data()}, {1, list.Display ? list.Display[0] : "", combo_first.data()},
            {-1, nullptr, nullptr}};
    row5 = {{1, "1", on_first_radio.data()}, {-1, nullptr, nullptr}};
    // The zeroed last row ends the table and is not counted, so the table has six rows. The
    // fields' offsets are 18 bytes apart, and the radio group's word is at 0.
    rows = {Edit("Name", 80), Edit("Count", 98, TYPE_INTEGER), Edit("Source", 116, TYPE_INTEGER, PBV_VARIABLE),
            Exit("Goto", 134), Combo("Kind", 152, combo_list), Radio("Choice", 0, 2), PBV{}};
    rows[0].GrayTab = row0.data();
    rows[2].GrayTab = row2.data();
    rows[4].GrayTab = row4.data();
    rows[5].GrayTab = row5.data();
    // Narrows row 2 to integers, in place of the wider set that Edit gives.
    rows[2].Allowed1 = 1u << TYPE_INTEGER;
  }
};

// Counts the controls from the rows, builds the form and runs the script in its dialog. The form
// is local, so the pointer given to the script is valid only until Execute returns. The result is
// optional.
void RunGray(TProgram& p, PBInstance* block, const PBV* rows, std::function<void(HWND, TGrayForm*)> fill,
             int* result = nullptr) {
  int bytes = 0, edits = 0, checks = 0, combos = 0;
  CountParmTableRows(rows, &bytes, &edits, &checks, &combos);
  TGrayForm form(nullptr, "ADD_DORVANE_COVER", block, rows, bytes, edits, checks, combos, "");
  wintest::ExpectDialog("ADD_DORVANE_COVER", [&](HWND dlg) { fill(dlg, &form); });
  const int rc = form.Execute();
  if (result) *result = rc;
}

TEST_F(FormRules, RulesRunOnceAtOpeningAndFollowTheFields) {
  GrayTable t;
  // Without a usable combo list the rules of row 4 could not be tested, so the test stops here.
  ASSERT_GT(t.combo_list, 0);
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm*) {
    // Every rule ran once at opening: the checked first radio button put a
    // text into row 0, whose rule then enabled row 1 and its picker.
    EXPECT_EQ(ControlText(GetDlgItem(dlg, 601)), "Picked");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 602)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 402)));
    // Value 1 with Op 1 fires on the empty field, with Op 0 on a filled one.
    wintest::TypeText(dlg, 601, "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 602)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 402)));
    wintest::TypeText(dlg, 601, "x");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 602)));
    // The combo's fallback entry comes first: it fires, the entry after it never does.
    EXPECT_FALSE(Shown(GetDlgItem(dlg, 502)));
    EXPECT_EQ(ControlText(GetDlgItem(dlg, 601)), "x");
    // A condition on the first radio button compares with 1.
    wintest::TypeText(dlg, 601, "");
    // The second button has no rule, so the emptied field stays empty; going back to the first
    // fills it again.
    wintest::PressButton(dlg, 702);
    EXPECT_EQ(ControlText(GetDlgItem(dlg, 601)), "");
    wintest::PressButton(dlg, 701);
    EXPECT_EQ(ControlText(GetDlgItem(dlg, 601)), "Picked");
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(FormRules, DisabledControlFiresNothing) {
  GrayTable t;
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm* form) {
    wintest::TypeText(dlg, 601, "x");
    // Row 1 was enabled by the x in row 0. The text is then cleared while the field is disabled
    // and the change reported by hand, as edit 1, which is id 601. If the form ignored the
    // disabled state, the empty rule would disable 602.
    EnableWindow(GetDlgItem(dlg, 601), FALSE);
    SetWindowTextA(GetDlgItem(dlg, 601), "");
    form->EditChanged(1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 602)));  // the empty rule did not fire
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(FormRules, LabelRuleRewritesTheExitOnOkOnlyWithOneNotice) {
  ASSERT_NE(AddVariable(program, "Counter", TYPE_INTEGER), nullptr);
  GrayTable t;
  // Without the rules of rows 0 and 5, the label rule is the only one left that can change an
  // output, so the change count and the notice below come from it alone.
  t.rows[0].GrayTab = nullptr;
  t.rows[5].GrayTab = nullptr;
  // Cancel: the block keeps the type's table.
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm* form) {
    // The rule works on the form's own rows as soon as the text is typed. The block gets nothing
    // until OK, which is why Cancel leaves its table null.
    wintest::TypeText(dlg, 603, "Counter");
    EXPECT_STREQ(form->Rows[3].GotoStrs, "Counter");
    EXPECT_EQ(form->OutputsChanged, 1);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(block->Tab, nullptr);
  EXPECT_EQ(Notices(qrbNotifyBlockData), 0);
  // OK: the block's own table holds the new label; one notice.
  int rc = 0;
  RunGray(
      program, block, t.rows.data(),
      [&](HWND dlg, TGrayForm*) {
        wintest::TypeText(dlg, 603, "Counter");
        wintest::PressButton(dlg, IDOK);
      },
      &rc);
  EXPECT_EQ(rc, IDOK);
  ASSERT_NE(block->Tab, nullptr);
  EXPECT_STREQ(block->Tab->Rows[3].GotoStrs, "Counter");
  // The private table outlives the dialog, so it must not keep a pointer to a control that is
  // gone.
  EXPECT_EQ(block->Tab->Rows[3].ControlPtr, nullptr);
  EXPECT_EQ(Notices(qrbNotifyBlockData), 1);
  // The next opening shows the private rows; the type's table is untouched.
  EXPECT_STREQ(t.rows[3].GotoStrs, "Goto");
  // The type's rows are passed in again, so caption 504 reads Goto, while the block's own table
  // still holds Counter.
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm*) {
    EXPECT_EQ(ControlText(GetDlgItem(dlg, 504)), "Goto");
    EXPECT_STREQ(block->Tab->Rows[3].GotoStrs, "Counter");
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(FormRules, OkWithoutRuleChangesStillGivesTheBlockItsTable) {
  GrayTable t;
  // Row 2 keeps its rule, but its field stays empty and the rule does not fire. OK then has no
  // label change to report: the block gets its table without a notice.
  t.rows[0].GrayTab = nullptr;
  t.rows[4].GrayTab = nullptr;
  t.rows[5].GrayTab = nullptr;
  int rc = 0;
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm*) { wintest::PressButton(dlg, IDOK); }, &rc);
  EXPECT_EQ(rc, IDOK);
  ASSERT_NE(block->Tab, nullptr);
  // The six real rows; the zeroed end row is not counted.
  EXPECT_EQ(block->Tab->Count, 6);
  EXPECT_EQ(Notices(qrbNotifyBlockData), 0);
}

TEST_F(FormRules, RadioChoiceIsStoredAsItsPosition) {
  GrayTable t;
  t.rows[0].GrayTab = nullptr;
  t.rows[5].GrayTab = nullptr;
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm*) {
    wintest::PressButton(dlg, 702);
    wintest::PressButton(dlg, IDOK);
  });
  // Reads the block directly through row 5, with no form involved, so the stored number itself is
  // checked: positions count from 1, and button 702 gives 2.
  TDazozEroruEntries e(block, 0, t.rows.data(), 0, &program);
  int v = 0;
  e.Get(5, &v, sizeof v);
  EXPECT_EQ(v, 2);
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm*) {
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 702), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 701), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(FormRules, ActionsOnRowsOutsideTheTableAreIgnored) {
  GrayTable t;
  // The table has six rows, so row 40 lies far beyond it.
  ChangeAction far_row = Action(40, PBV_EDIT, 1);
  ChangeAction negative_index = Action(1, PBV_CHECKBOX, 1);  // row 1 has no check box
  std::vector<ChangeAction> actions = {far_row, negative_index, kEndAction};
  std::vector<ChangeCondition> cond = {{1, "1", actions.data()}, {-1, nullptr, nullptr}};
  t.rows[0].GrayTab = cond.data();
  RunGray(program, block, t.rows.data(), [&](HWND dlg, TGrayForm* form) {
    // Reports from controls that don't exist or don't fit their row: edit 99, check box 0, combo
    // -1, and a radio click on row 0, a text field, where id 650 less 701 gives -51. The click on
    // row 5 is a proper one. None of them may reach outside the form's arrays.
    form->EditChanged(99);
    form->CheckChanged(0);
    form->ComboChanged(-1);
    form->RadioClicked(5, 701, 0);
    form->RadioClicked(0, 650, -51);
    wintest::PressButton(dlg, IDCANCEL);
  });
}

// The generic form's numbering: with output id base 24 the first output row
// at position 3 gets edit 625, caption 525 and picker 425.
TEST_F(FormRules, OutputIdBaseNumbersTheOutputRowsFromIt) {
  std::vector<PBV> rows = {Edit("A", 80), Edit("B", 98), Edit("C", 116), Exit("Done", 134), Exit("Fail", 152), PBV{}};
  // The form is only constructed, never opened, so the template name does not matter. The last
  // argument is the output id base.
  TGenForm form(nullptr, "FAKE", block, rows.data(), 0, 5, 0, "", 24);
  struct Case {
    // k is the position among the edits. Inputs keep their own number; outputs count from the
    // base, so position 4, the second output, gets 24 + 1 = 25. The row stays the position itself.
    int k, number, row;
  } cases[] = {{0, 0, 0}, {2, 2, 2}, {3, 24, 3}, {4, 25, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(form.EditNumber(c.k), c.number) << c.k;
    EXPECT_EQ(form.EditRow(c.k), c.row) << c.k;
  }
  EXPECT_EQ(form.FirstOutputRow(), 3);
  // Positions on either side of the five edits give -1, not a neighbouring row.
  EXPECT_EQ(form.EditRow(5), -1);
  EXPECT_EQ(form.EditRow(-1), -1);
  // The label copies are the form's own, bounded by their buffer.
  EXPECT_NE(form.Rows[3].GotoStrs, rows[3].GotoStrs);
  EXPECT_STREQ(form.Rows[3].GotoStrs, "Done");
  // Buttons 425 and 426 pick rows 3 and 4 and 401..403 rows 0..2; others nothing.
  for (int b : {-1, 40, 99}) form.PickRow(b);
}

TEST_F(FormRules, FieldsWithoutControlsAreNotBoundPastTheFormsLimits) {
  std::vector<PBV> rows;
  for (int i = 0; i < 45; ++i) rows.push_back(Edit(("R" + std::to_string(i)).c_str(), 80 + 18 * (i % 50)));
  rows.push_back(PBV{});
  // The table has 45 fields and the caller states 45, yet the form binds no more than kMaxEdits.
  // With 3 stated, the lower number counts.
  TGenForm form(nullptr, "FAKE", block, rows.data(), 0, 45, 0, "", 0);
  EXPECT_EQ(form.EditCount(), TGenForm::kMaxEdits);
  TGenForm stated(nullptr, "FAKE", block, rows.data(), 0, 3, 0, "", 0);
  EXPECT_EQ(stated.EditCount(), 3);  // never more than the opener counted
}

// The record block's form on its own type's rows and template.
TEST_F(FormRules, RecordFormSwitchesItsRowsAndRowTwoFollowsRowThree) {
  PBInstance* rec = AddBlock(program, "Rec", 3);
  const PBV* table = DazozEroruVerifyTable(3, rec);
  // The test reads rows up to 20, so a shorter table must stop it before any row is indexed.
  ASSERT_GT(VerifyTableRowCount(table), 22u);
  ApplyInitValues(rec, table, &program);
  int bytes = 0, edits = 0, checks = 0;
  CountParmTableRows(table, &bytes, &edits, &checks, nullptr);
  TRecForm form(nullptr, "DIALOG_REC", rec, table, bytes, edits, checks, "");
  wintest::ExpectDialog("DIALOG_REC", [&](HWND dlg) {
    // Finds the control of a table row by searching the bound edits, because a row's number and
    // its control's number need not agree. Gives null when the row has no edit.
    auto field = [&](int row) {
      for (int j = 0; j < form.EditCount(); ++j)
        if (form.EditRow(j) == row) return GetDlgItem(dlg, formids::kEdit + form.EditNumber(j));
      return HWND(nullptr);
    };
    ASSERT_EQ(form.On, 0);
    // While the switch is off these rows are disabled and also marked SkipMe. Both have to change
    // together when the switch is pressed, as checked for row 10 below.
    for (int row : {4, 5, 10, 15, 19}) {
      EXPECT_FALSE(IsWindowEnabled(field(row))) << row;
      EXPECT_EQ(form.Rows[row].SkipMe, 1) << row;
    }
    EXPECT_TRUE(IsWindowEnabled(field(20)));
    // The text goes in while the field is still disabled, so that a refill on enabling would show.
    wintest::TypeText(dlg, GetDlgCtrlID(field(10)), "kept");
    wintest::PressButton(dlg, formids::kRecordSwitch);
    EXPECT_EQ(form.On, 1);
    EXPECT_TRUE(IsWindowEnabled(field(10)));
    EXPECT_EQ(form.Rows[10].SkipMe, 0);
    EXPECT_EQ(ControlText(field(10)), "kept");  // enabled again without being refilled
    // Row 3 empty lets row 2 be empty; filled, row 2 is required.
    wintest::TypeText(dlg, GetDlgCtrlID(field(3)), "");
    // Called by hand to bring CanFieldBeBlank up to date with the text just typed, before it is
    // read.
    form.ApplyBlankRules();
    EXPECT_EQ(form.Rows[2].CanFieldBeBlank, 1);
    wintest::TypeText(dlg, GetDlgCtrlID(field(3)), "Sample");
    form.ApplyBlankRules();
    EXPECT_EQ(form.Rows[2].CanFieldBeBlank, 0);
    EXPECT_EQ(form.Rows[17].CanFieldBeBlank, 0);
    wintest::PressButton(dlg, formids::kRecordSwitch);
    // Switching off empties the field, unlike switching on, which leaves the text. Row 17 may then
    // be blank again.
    EXPECT_EQ(ControlText(field(10)), "");
    form.ApplyBlankRules();
    EXPECT_EQ(form.Rows[17].CanFieldBeBlank, 1);
    wintest::PressButton(dlg, IDCANCEL);
  });
  form.Execute();
}

TEST_F(FormRules, MultiMessageRowSixMayStayBlankWhenFiveIsEmpty) {
  PBInstance* multi = AddBlock(program, "Multi", 21);
  const PBV* table = DazozEroruVerifyTable(21, multi);
  ASSERT_GT(VerifyTableRowCount(table), 6u);
  int bytes = 0, edits = 0, checks = 0;
  CountParmTableRows(table, &bytes, &edits, &checks, nullptr);
  TMultiForm form(nullptr, "DIALOG_MULTI", multi, table, bytes, edits, checks, "");
  wintest::ExpectDialog("DIALOG_MULTI", [&](HWND dlg) {
    // Row 5's control id is looked up through the form's numbering and not written as a constant;
    // 0 means that the row has no edit.
    int five = 0;
    for (int j = 0; j < form.EditCount(); ++j)
      if (form.EditRow(j) == 5) five = formids::kEdit + form.EditNumber(j);
    ASSERT_NE(five, 0);
    wintest::TypeText(dlg, five, "");
    form.ApplyBlankRules();
    EXPECT_EQ(form.Rows[6].CanFieldBeBlank, 1);
    wintest::TypeText(dlg, five, "Sample");
    form.ApplyBlankRules();
    EXPECT_EQ(form.Rows[6].CanFieldBeBlank, 0);
    wintest::PressButton(dlg, IDCANCEL);
  });
  form.Execute();
}

TEST_F(FormRules, WholeTableKeepsEachGroupsChoiceInItsWord) {
  PBInstance* region = AddBlock(program, "Region", 130);
  const PBV* table = DazozEroruVerifyTable(130, region);
  int bytes = 0, edits = 0, checks = 0;
  CountParmTableRows(table, &bytes, &edits, &checks, nullptr);
  // Each run builds a new form on the same block, so the second one shows what the first stored.
  auto run = [&](std::function<void(HWND)> fill) {
    TWholeTab form(nullptr, "DIALOG_1_1", region, table, bytes, edits, checks, "");
    wintest::ExpectDialog("DIALOG_1_1", fill);
    return form.Execute();
  };
  // Groups of eight: buttons 701-708, 709-716, 717-724.
  EXPECT_EQ(run([](HWND dlg) {
              wintest::PressButton(dlg, 703);
              wintest::PressButton(dlg, 709);
              wintest::PressButton(dlg, 724);
              wintest::PressButton(dlg, IDOK);
            }),
            IDOK);
  // Each group has its own 16-bit word, and the choice counts from 0: 703 is 2 in the first group,
  // 709 is 0 in the second, and 724 less 717 is 7 in the third. A radio row of the table-driven
  // form counts from 1 instead.
  EXPECT_EQ(ReadInstanceWord(region, TWholeTab::kChoiceOffset), 2);
  EXPECT_EQ(ReadInstanceWord(region, TWholeTab::kChoiceOffset + 2), 0);
  EXPECT_EQ(ReadInstanceWord(region, TWholeTab::kChoiceOffset + 4), 7);
  run([](HWND dlg) {
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 703), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, 724), BM_GETCHECK, 0, 0), BST_CHECKED);
    // A different button in the first group, so a store on Cancel would turn the 2 into 4.
    wintest::PressButton(dlg, 705);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(ReadInstanceWord(region, TWholeTab::kChoiceOffset), 2);  // Cancel stored nothing
}

}  // namespace

namespace {

// A field for a constant or a variable: a variable's name is a reference, a
// number or a quoted text a constant.
TEST_F(FormRules, EitherFieldTakesAVariableOrAConstant) {
  Symbol* total = AddVariable(program, "Total", TYPE_INTEGER);
  ASSERT_NE(total, nullptr);
  GrayTable t;
  t.rows[0].GrayTab = nullptr;
  t.rows[4].GrayTab = nullptr;
  t.rows[5].GrayTab = nullptr;
  struct Case {
    const char* typed;
    Symbol* reference;
    // A number typed with or without the quote is the same constant and reads back quoted.
    const char* constant;  // as the block's value reads, null for a reference
  } cases[] = {{"Total", total, nullptr}, {"42", nullptr, "'42"}, {"'42", nullptr, "'42"}};
  // The cases share one block and run in this order, so 42 after Total also checks that the
  // earlier reference is cleared from the slot.
  for (const Case& c : cases) {
    int rc = 0;
    RunGray(
        program, block, t.rows.data(),
        [&](HWND dlg, TGrayForm*) {
          wintest::TypeText(dlg, 601, "x");
          wintest::TypeText(dlg, 602, c.typed);
          wintest::PressButton(dlg, IDOK);
        },
        &rc);
    EXPECT_EQ(rc, IDOK) << c.typed;
    // Found by the field's offset, 98 for row 1, not by its position in the table.
    const SymbolRef* slot = FindInstanceSlot(block, t.rows[1].FieldOffset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->SymbolPtr, c.reference) << c.typed;
    if (c.constant) {
      // Reads through the block's own table when OK has given it one, otherwise through the type's
      // rows.
      TDazozEroruEntries e(block, 0, block->Tab ? block->Tab->Rows : t.rows.data(), 0, &program);
      char text[32] = {};
      e.GetAsText(1, text, sizeof text);
      EXPECT_STREQ(text, c.constant) << c.typed;
    }
  }
}

}  // namespace

namespace {

// A function-local static, because the window procedure has no other way to reach the test's data.
std::vector<std::string>& BusyTexts() {
  static std::vector<std::string> texts;
  return texts;
}
LRESULT CALLBACK BusyProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == UM_BUSYTEXT) {
    // Copied into a string at once, so the test does not depend on the sender's buffer after the
    // message returns.
    BusyTexts().push_back(reinterpret_cast<const char*>(lp));
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Ctrl+I in a field sends its text to the form's parent; other keys nothing.
TEST_F(FormRules, ControlIInAFieldSendsItsText) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = BusyProc;
  wc.lpszClassName = "FormRulesBusy";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "FormRulesBusy", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Declared before the form that takes it as parent, so it is destroyed after that form.
  TWindow parent(frame);
  BusyTexts().clear();
  GrayTable t;
  int bytes = 0, edits = 0, checks = 0, combos = 0;
  CountParmTableRows(t.rows.data(), &bytes, &edits, &checks, &combos);
  TGrayForm form(&parent, "ADD_DORVANE_COVER", block, t.rows.data(), bytes, edits, checks, combos, "");
  wintest::ExpectDialog("ADD_DORVANE_COVER", [&](HWND dlg) {
    wintest::TypeText(dlg, 601, "Greeting");
    struct Case {
      UINT key;
      bool control;
      bool sent;
    } cases[] = {{'I', true, true}, {'I', false, false}, {'J', true, false}};
    for (const Case& c : cases) EXPECT_EQ(form.Edits[0]->SendBusyText(c.key, c.control), c.sent) << char(c.key);
    wintest::PressButton(dlg, IDCANCEL);
  });
  form.Execute();
  EXPECT_EQ(BusyTexts(), (std::vector<std::string>{"Greeting"}));
  DestroyWindow(frame);
}

}  // namespace
