// The assignment, comparison and arithmetic forms: the kinds a field takes
// follow the variables of the others, constants get their conversion type.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <modeldlg/genform.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/assignform.h>

#include "../../../model/tests/test_util.h"

namespace {

// Opens the assignment, comparison and arithmetic forms on blocks of a small program and checks
// which kinds of value each field then accepts. A test makes a block with Block and hands it to
// Run, which scripts the dialog: it types the texts into consecutive fields, lets the test's check
// look at the open form, then presses OK or Cancel. The checks read the Allowed1 and Allowed2 bit
// masks from Kinds, or the constant left in the block after OK. SetUp must make the program active
// and add the variables before a form opens, since the typed names refer to them.
struct ArithmeticForms : ::testing::Test {
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    SetActiveProgram(&program);
    ASSERT_NE(AddVariable(program, "Flag", 53), nullptr);
    ASSERT_NE(AddVariable(program, "Text", TYPE_STRING, 40), nullptr);
    ASSERT_NE(AddVariable(program, "Count", TYPE_INTEGER), nullptr);
    // Type 19 appears in the masks below as bit 19, 0x80000.
    ASSERT_NE(AddVariable(program, "Day", 19), nullptr);
    ASSERT_NE(AddBlock(program, "Next", 0), nullptr);
  }
  // Numbers the blocks B1, B2 and so on, so that a test can add several to one program without a
  // name clash.
  int blocks_ = 0;
  void TearDown() override {
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  PBInstance* Block(int type) {
    PBInstance* b = AddBlock(program, ("B" + std::to_string(++blocks_)).c_str(), type);
    EXPECT_NE(b, nullptr);
    // EXPECT_NE does not leave the function, so a separate instance stands in and the caller has
    // something valid to work on.
    if (!b) return NewInstance();
    ApplyInitValues(b, DazozEroruVerifyTable(type, b), &program);
    return b;
  }
  // Opens the block's form, fills the fields, lets a check look at it.
  int Run(PBInstance* block, std::vector<const char*> texts, std::function<void(HWND, TTypedFieldForm*)> check,
          bool ok = true) {
    const PBType* type = DazozEroruType(block->FuncType);
    wintest::ExpectDialog(BlockFormTemplate(type), [&](HWND dlg) {
      auto* form = dynamic_cast<TTypedFieldForm*>(TWindow::FromHandle(dlg));
      ASSERT_NE(form, nullptr);
      for (size_t k = 0; k < texts.size(); ++k) {
        wintest::TypeText(dlg, formids::kEdit + static_cast<int>(k), texts[k]);
        // Tells the form that the field has lost the focus, with the field's handle in LPARAM as a
        // real edit control sends it, so the form can react to each text before the next is typed.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(formids::kEdit + k, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, formids::kEdit + static_cast<int>(k))));
      }
      // The check runs while the dialog is still open, because the form and its rows are reached
      // through the dialog's window.
      check(dlg, form);
      wintest::PressButton(dlg, ok ? IDOK : IDCANCEL);
    });
    // The tests here expect 1 after OK and 0 after Cancel.
    return RunBlockForm(&program, block, type, nullptr);
  }
};

TEST_F(ArithmeticForms, AssignNarrowsTheValueByTheDestination) {
  PBInstance* block = Block(27);
  struct Case {
    const char* destination;
    // Bit n of a1 stands for type n. For Count, 0x8007E is bits 1 to 6 and bit 19; for Day,
    // 0x18003E is bits 1 to 5, 19 and 20.
    std::uint32_t a1, a2;
    bool boolean;
  } cases[] = {{"Count", 0x8007E, 0x200000, false}, {"Text", 0x10007E, 0, false}, {"Flag", 4, 0x200000, true},
               {"Day", 0x18003E, 0, false}};
  // Each case ends with Cancel, so one block can serve all four.
  for (const Case& c : cases)
    Run(
        block, {c.destination},
        [&](HWND, TTypedFieldForm* form) {
          // Field 0 is the destination that was typed; field 1 is the value whose kinds follow
          // from it.
          EXPECT_EQ(form->Kinds(1).Allowed1, c.a1) << c.destination;
          EXPECT_EQ(form->Kinds(1).Allowed2, c.a2) << c.destination;
          EXPECT_EQ(static_cast<TAssign*>(form)->BooleanDestination(), c.boolean);
        },
        false);
}

TEST_F(ArithmeticForms, AssignToABooleanRefusesAConstant) {
  PBInstance* block = Block(27);
  // The box has to be scripted before Run, because the OK press inside the check brings it up.
  wintest::ExpectBox("", "", IDOK);
  EXPECT_EQ(Run(block, {"Flag", "'1", "Next"},
                [](HWND dlg, TTypedFieldForm*) {
                  // OK is pressed here and not left to Run, so that the refusal can be examined
                  // with the form still open. Run then presses Cancel, which gives the expected 0.
                  wintest::PressButton(dlg, IDOK);
                  ASSERT_FALSE(wintest::BoxesSeen().empty());
                  // rfind with position 0 can match only at the start, so this asks whether the
                  // message begins with the error text and allows more after it.
                  EXPECT_EQ(wintest::BoxesSeen().back().text.rfind(ModelErrorText(-144), 0), 0u)
                      << wintest::BoxesSeen().back().text;
                  EXPECT_TRUE(IsWindow(dlg));
                },
                false),
            0);
}

TEST_F(ArithmeticForms, AssignToAStringStoresTheConstantAsAString) {
  PBInstance* block = Block(27);
  // A constant field holds its constant as it shows it: without the quote.
  EXPECT_EQ(Run(block, {"Text", "12", "Next"}, [](HWND, TTypedFieldForm*) {}), 1);
  const PBV* table = DazozEroruVerifyTable(27, block);
  // The slot is found through the FieldOffset of the row named "The Value of", so the test does
  // not depend on the row's position in the table.
  const SymbolRef* value = FindInstanceSlot(block, table[VerifyTableFindRow(table, "The Value of")].FieldOffset);
  ASSERT_NE(value, nullptr);
  ASSERT_NE(value->ConstPtr, nullptr);
  // The text "12" would also pass as a number; the string destination is what decides the type.
  EXPECT_EQ(value->ConstType, TYPE_STRING);
  EXPECT_NE(std::string(static_cast<const char*>(value->ConstPtr)).find("12"), std::string::npos);
}

TEST_F(ArithmeticForms, AddAndSubtractNarrowTheUnknownFields) {
  struct Case {
    int type;
    std::vector<const char*> texts;
    int field;
    // Expected Allowed1 of the examined field. 0x18003E is bits 1 to 5, 19 and 20; 0x80000 keeps
    // bit 19 alone, and 0x3E drops both 19 and 20.
    std::uint32_t kinds;
  } cases[] = {
      {137, {"", "", ""}, 0, 0x18003E},  // nothing known: numbers or dates everywhere
      {137, {"", "", ""}, 2, 0x18003E},
      {138, {"", "Day", "Count"}, 0, 0x80000},  // B datenumber, C number: A datenumber only
      {137, {"Day", "", ""}, 2, 0x80000},
      {137, {"Count", "", ""}, 1, 0x18003E},
      {138, {"Count", "", ""}, 1, 0x3E},
  };
  for (const Case& c : cases) {
    // The block type changes between cases, so each one gets a block of its own.
    PBInstance* block = Block(c.type);
    Run(
        block, c.texts,
        [&](HWND, TTypedFieldForm* form) { EXPECT_EQ(form->Kinds(c.field).Allowed1, c.kinds) << c.type << "/" << c.field; },
        false);
  }
}

TEST_F(ArithmeticForms, AddWithADateConstantStoresADateString) {
  PBInstance* block = Block(137);
  // Starts at -1 so that the comparison after Run fails if the check did not get as far as reading
  // the result row.
  int result_type = -1;
  Run(block, {"20240301120000", "Count", "", "Next"}, [&](HWND dlg, TTypedFieldForm* form) {
    // CanClose is called by hand so that the types it settles can be read from the rows before Run
    // presses OK.
    EXPECT_TRUE(form->CanClose());
    result_type = form->Rows[form->EditRow(2)].ScalarType;
    EXPECT_EQ(form->Rows[form->EditRow(0)].ScalarType, 20);
    (void)dlg;
  });
  EXPECT_EQ(result_type, 20);
  const PBV* table = DazozEroruVerifyTable(137, block);
  // Row 0 of this table belongs to the first field, where the date was typed.
  const SymbolRef* a = FindInstanceSlot(block, table[0].FieldOffset);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ConstType, 20);
}

TEST_F(ArithmeticForms, CompareNarrowsBothWays) {
  PBInstance* block = Block(26);
  struct Case {
    std::vector<const char*> texts;
    int field;
    // The two directions are not mirror images: Count in field 0 limits field 1 to 0x3E, while
    // Count in field 1 leaves field 0 with 0x8003E, which adds bit 19.
    std::uint32_t kinds;
  } cases[] = {{{"Count", ""}, 1, 0x3E}, {{"", "Count"}, 0, 0x8003E}, {{"Text", ""}, 1, 0x100040},
               {{"", "Day"}, 0, 0x80000}, {{"", ""}, 1, 0x18007E}};
  for (const Case& c : cases)
    Run(
        block, c.texts, [&](HWND, TTypedFieldForm* form) { EXPECT_EQ(form->Kinds(c.field).Allowed1, c.kinds); },
        false);
}

}  // namespace
