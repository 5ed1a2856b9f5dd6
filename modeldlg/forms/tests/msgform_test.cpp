// The message block's form and the listen block's "Set" button.
#include <gtest/gtest.h>

#include <string>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <modeldlg/genform.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/msgform.h>

#include "../../../model/tests/test_util.h"
#include "form_checks.h"

namespace {

using formtest::ControlText;

// Drives the forms of block types 1, 218 and 2 through RunBlockForm, with a scripted filler in
// place of the user. The expected dialog and its filler are registered first, because RunBlockForm
// returns only after the filler has closed the form. What Done stores stays in the block, so a
// later run in the same test reads what an earlier one left. The active program is set before a
// block is made and cleared at the end, and both Verify calls must then return an empty string.
struct MessageForm : ::testing::Test {
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  PBInstance* block = nullptr;
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    SetActiveProgram(&program);
    // Next and Stop exist so that the names typed into the goto fields below belong to real blocks
    // of the program.
    ASSERT_NE(AddBlock(program, "Next", 0), nullptr);
    ASSERT_NE(AddBlock(program, "Stop", 0), nullptr);
    block = AddBlock(program, "Greet", 1);
    ASSERT_NE(block, nullptr);
    ApplyInitValues(block, DazozEroruVerifyTable(1, block), &program);
  }
  void TearDown() override {
    // The fixture member is destroyed only after TearDown, so the active program is cleared while
    // it still exists.
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  // Gives the result of RunBlockForm, which these tests expect to be 1 after Done and 0 after
  // Cancel. Each call registers one dialog and uses it up, so two runs need two calls.
  int Run(wintest::DialogFiller fill) {
    wintest::ExpectDialog("DIALOG_MSG", fill);
    return RunBlockForm(&program, block, DazozEroruType(1), nullptr);
  }
};

TEST_F(MessageForm, DoneRecordsWhatIsMissing) {
  struct Case {
    const char* end_goto;
    const char* stop_goto;
    int finished;
    int only_gotos;
  } cases[] = {
      {"", "", 0, 0},          // nothing given: the sentence is missing too
      {"Next", "Stop", 0, 0},  // both gotos, no voice sentence: a required row that is no goto
  };
  for (const Case& c : cases) {
    // 7 is a value Done would not leave here, so a 0 afterwards proves that Done wrote both flags.
    block->Finished = 7;
    block->JustGotosLeft = 7;
    // Done is accepted with a result of 1 although required rows are empty; the gap shows only in
    // the block's flags.
    EXPECT_EQ(Run([&](HWND dlg) {
                EXPECT_EQ(ControlText(dlg), "VMessage / Greet");
                EXPECT_EQ(formtest::LayoutProblems(dlg), "");
                wintest::TypeText(dlg, msgids::kField[2], c.end_goto);
                wintest::TypeText(dlg, msgids::kField[3], c.stop_goto);
                wintest::PressButton(dlg, IDOK);
              }),
              1);
    EXPECT_EQ(block->Finished, c.finished) << c.end_goto;
    EXPECT_EQ(block->JustGotosLeft, c.only_gotos) << c.end_goto;
  }
  // The gotos given are stored and shown again; Cancel changes nothing.
  Run([](HWND dlg) {
    EXPECT_EQ(ControlText(GetDlgItem(dlg, msgids::kField[2])), "Next");
    // Stop is typed over the stored Next and then cancelled, so the next run must still read Next.
    wintest::TypeText(dlg, msgids::kField[2], "Stop");
    wintest::PressButton(dlg, IDCANCEL);
  });
  Run([](HWND dlg) {
    EXPECT_EQ(ControlText(GetDlgItem(dlg, msgids::kField[2])), "Next");
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(MessageForm, AConstantWhereAVariableGoesIsRefusedWithTheFocusOnIt) {
  Run([](HWND dlg) {
    // The leading apostrophe marks a constant: '12 is the constant 12, not a variable name.
    wintest::TypeText(dlg, msgids::kField[1], "'12");
    // The box opens while PressButton is still running, so its answer has to be registered before
    // the press. Its wording is checked afterwards through BoxesSeen.
    wintest::ExpectBox("", "", IDOK);
    wintest::PressButton(dlg, IDOK);
    // A failed ASSERT leaves only this lambda, which keeps back() from being called on an empty
    // list.
    ASSERT_FALSE(wintest::BoxesSeen().empty());
    EXPECT_NE(wintest::BoxesSeen().back().text.find("Field: Message Parameters"), std::string::npos);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, msgids::kField[1]));
    // The refused Done left the form open, so it still has to be closed.
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST(ListenForm, SetOverwritesSoundAndSilenceAndSetsTheChecks) {
  wintest::Reset();
  wintest::ResetDialogs();
  ProgramFixture fixture;
  SetActiveProgram(fixture.program);
  PBInstance* block = AddBlock(*fixture.program, "Hear", 218);
  ASSERT_NE(block, nullptr);
  ApplyInitValues(block, DazozEroruVerifyTable(218, block), fixture.program);
  wintest::ExpectDialog("DIALOG_LISTEN", [](HWND dlg) {
    auto* form = dynamic_cast<TListenForm*>(TWindow::FromHandle(dlg));
    ASSERT_NE(form, nullptr);
    // The test reads Checks[1] to Checks[3], so fewer than four checks would mean reading past the
    // last one.
    ASSERT_GE(form->CheckCount(), 4);
    EXPECT_EQ(formtest::LayoutProblems(dlg), "");
    HWND sound = nullptr, silence = nullptr;
    // Finds the two edits by row name instead of by position. EditRow gives the index into Rows,
    // while EditNumber gives the offset from formids::kEdit; the two must not be swapped.
    for (int j = 0; j < form->EditCount(); ++j) {
      const PBV& r = form->Rows[form->EditRow(j)];
      if (r.GotoStrs) continue;
      if (std::string(r.Name) == "Sound") sound = GetDlgItem(dlg, formids::kEdit + form->EditNumber(j));
      if (std::string(r.Name) == "Silence") silence = GetDlgItem(dlg, formids::kEdit + form->EditNumber(j));
    }
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(silence, nullptr);
    // 17 and 18 differ from the 400 and 1200 that the button writes, so its effect cannot be
    // mistaken for values already there.
    SetWindowTextA(sound, "17");
    SetWindowTextA(silence, "18");
    // Check 3 is turned on first, so that finding it off later shows the button cleared it.
    form->Checks[3]->Check();
    wintest::PressButton(dlg, msgids::kListenSet);
    EXPECT_EQ(ControlText(sound), "400");
    EXPECT_EQ(ControlText(silence), "1200");
    EXPECT_EQ(form->Checks[1]->GetCheck(), UINT(BST_CHECKED));
    EXPECT_EQ(form->Checks[2]->GetCheck(), UINT(BST_CHECKED));
    EXPECT_EQ(form->Checks[3]->GetCheck(), UINT(BST_UNCHECKED));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(RunBlockForm(fixture.program, block, DazozEroruType(218), nullptr), 1);
  // Reads the block itself after the form has closed. The 400 shown in the edit is stored as a
  // constant, so its text comes back as '400.
  TDazozEroruEntries e(block, 0, nullptr, 0, fixture.program);
  char text[32] = {};
  e.GetAsText(VerifyTableFindRow(DazozEroruVerifyTable(218, block), "Sound"), text, sizeof text);
  EXPECT_STREQ(text, "'400");
  SetActiveProgram(nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace

namespace {

// The digit-entry block: the verification choice decides which of its
// fields are required, and the others are emptied on Done.
TEST(EntryForm, VerificationChoiceDecidesTheDependentFields) {
  wintest::Reset();
  wintest::ResetDialogs();
  ProgramFixture fixture;
  SetActiveProgram(fixture.program);
  PBInstance* block = AddBlock(*fixture.program, "Digits", 2);
  ASSERT_NE(block, nullptr);
  ApplyInitValues(block, DazozEroruVerifyTable(2, block), fixture.program);
  auto run = [&](wintest::DialogFiller fill) {
    wintest::ExpectDialog("DIALOG_ENTRY", fill);
    return RunBlockForm(fixture.program, block, DazozEroruType(2), nullptr);
  };
  EXPECT_EQ(run([](HWND dlg) {
              EXPECT_EQ(ControlText(dlg), "VEntry / Digits");
              EXPECT_EQ(formtest::LayoutProblems(dlg), "");
              // Choice 0 is "None". Field 2 depends on the choice and loses its 5 on Done, while
              // field 0 does not depend on it and keeps its 4.
              wintest::PressButton(dlg, entryids::kRadio[0]);
              wintest::TypeText(dlg, entryids::kField[2], "5");
              wintest::TypeText(dlg, entryids::kField[0], "4");
              wintest::PressButton(dlg, IDOK);
            }),
            1);
  EXPECT_EQ(block->Finished, 0);  // the string, parameters and sentence rows are still empty
  EXPECT_EQ(run([](HWND dlg) {
              EXPECT_EQ(ControlText(GetDlgItem(dlg, entryids::kField[2])), "");  // emptied with "None"
              EXPECT_EQ(ControlText(GetDlgItem(dlg, entryids::kField[0])), "4");
              EXPECT_EQ(SendMessageA(GetDlgItem(dlg, entryids::kRadio[0]), BM_GETCHECK, 0, 0), BST_CHECKED);
              // The same 5 is typed again under choice 1, "Range", so only the choice differs from
              // the first run.
              wintest::PressButton(dlg, entryids::kRadio[1]);
              wintest::TypeText(dlg, entryids::kField[2], "5");
              wintest::PressButton(dlg, IDOK);
            }),
            1);
  EXPECT_EQ(run([](HWND dlg) {
              // Compared as a number, so a display such as 5.00 would pass as well as 5.
              EXPECT_EQ(std::stod(ControlText(GetDlgItem(dlg, entryids::kField[2]))), 5.0);  // kept with "Range"
              EXPECT_EQ(SendMessageA(GetDlgItem(dlg, entryids::kRadio[1]), BM_GETCHECK, 0, 0), BST_CHECKED);
              wintest::PressButton(dlg, IDCANCEL);
            }),
            0);
  SetActiveProgram(nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace
