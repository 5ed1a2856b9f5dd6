// The form bases: template look-up, help, the field reference parse and the
// pick of a row's field through the picker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <win/dlgtesthook.h>
#include <win/help.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/basedlg.h>

#include "../../../model/tests/test_util.h"

namespace {

// Exercises what the forms share: finding a template, opening help, turning a field's text into
// PickedRef, running the picker for a row, and the bounded string copy. Several tests use a form
// named "FAKE", which shows no window, and call its methods directly on an edit control they
// create themselves. Names are looked up in the active program, so SetUp sets it first. The picker
// maker is shared by the whole class, so TearDown puts the saved one back before the next test
// runs.
struct FormBases : ::testing::Test {
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  TGenericForm::PickerMaker wired = TGenericForm::GetPickerMaker();  // the library's own
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    winhelp::ClearRequests();
    SetActiveProgram(&program);
  }
  void TearDown() override {
    TGenericForm::SetPickerMaker(wired);
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
};

TEST_F(FormBases, FakeInAnyCaseLooksNothingUpAndShowsNothing) {
  for (const char* name : {"FAKE", "fake", "FaKe"}) {
    TGenericForm form(nullptr, name);
    EXPECT_TRUE(form.IsFake()) << name;
    // A fake form gives -1 at once and shows no message box, unlike a form whose template is
    // missing.
    EXPECT_EQ(form.Execute(), -1) << name;
  }
  EXPECT_TRUE(wintest::BoxesSeen().empty());
}

TEST_F(FormBases, MissingTemplateIsReportedAndTheFormNeverEndsWithOk) {
  // Scripted before the form is made, so that it is ready whenever the form reports. The count
  // below shows that building and executing the form give one box between them.
  wintest::ExpectBox("Error", "Unable to load dialog.", IDOK);
  TGenericForm form(nullptr, "NO_SUCH_TEMPLATE");
  EXPECT_FALSE(form.TemplateFound());
  EXPECT_NE(form.Execute(), IDOK);
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  EXPECT_EQ(wintest::BoxesSeen()[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
}

TEST_F(FormBases, TemplateOfTheDialogModuleIsFound) {
  TBaseDialog dialog(nullptr, "DIALOG_CLIPBOARD");
  // The dialog has not been executed yet: the template is already looked up during construction.
  EXPECT_TRUE(dialog.TemplateFound());
  EXPECT_EQ(dialog.GetModule(), ModelDialogsModule());
  // The framework module wraps the one loaded dialog module.
  ASSERT_NE(ModelDialogsModule(), nullptr);
  EXPECT_EQ(ModelDialogsModule()->GetInstance(), ModelDialogModule());
}

TEST_F(FormBases, UnknownHelpKeyOpensTheIndex) {
  ASSERT_TRUE(wintest::InstallHelpFiles());
  TBaseDialog dialog(nullptr, "DIALOG_CLIPBOARD");
  EXPECT_EQ(dialog.SetHelpID("No Such Help Topic At All"), 0);
  wintest::ExpectDialog("DIALOG_CLIPBOARD", [](HWND dlg) {
    // Help leaves the dialog open, so a second press is needed to end it.
    wintest::PressButton(dlg, kHelpButtonId);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  ASSERT_FALSE(winhelp::Requests().empty());
  EXPECT_EQ(winhelp::Requests().back().command, UINT(HELP_INDEX));
  const std::string& file = winhelp::Requests().back().file;
  // Compares just the end of the path, because the folder in front of the file name depends on
  // where the help files were installed.
  EXPECT_EQ(file.substr(file.size() - std::strlen(kModelHelpFile)), kModelHelpFile);
}

TEST_F(FormBases, FieldTextsThatNameNoVariableClearThePick) {
  Symbol* counter = AddVariable(program, "Counter", TYPE_INTEGER);
  ASSERT_NE(counter, nullptr);
  TGenericForm form(nullptr, "FAKE");
  HWND edit = CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  // The first mask has one bit set, the one for TYPE_INTEGER, so the filter admits integers.
  const PickFilterRecord ints{1u << TYPE_INTEGER, 0, 0, 0, 0, 0};
  struct Case {
    const char* text;
    Symbol* expected;
  } cases[] = {{"", nullptr}, {"   ", nullptr}, {"'Counter", nullptr}, {"12.5", nullptr},
               {"Counter", counter}, {"Unknown", nullptr}};
  for (const Case& c : cases) {
    // Both members start out set, so a text that names no variable must actively clear the pick,
    // and NoSelectionNeeded must be reset in each case. "'Counter" counts as a constant because of
    // its quote, although a variable of that name exists.
    form.PickedRef.Sym = counter;
    form.NoSelectionNeeded = 1;
    SetWindowTextA(edit, c.text);
    form.ParseFieldRef(edit, ints);
    EXPECT_EQ(form.PickedRef.Sym, c.expected) << "'" << c.text << "'";
    EXPECT_EQ(form.NoSelectionNeeded, 0);
  }
  DestroyWindow(edit);
}

// A picker stand-in on a template of the dialog module that picks the
// variable named in its owner's static choice.
Symbol* g_choice = nullptr;
// A copy of the filter as it was when the picker was made, kept so that the test can look at it
// after the picker has gone.
PickFilterRecord g_seen_filter;
TDialog* MakeChoosingPicker(TGenericForm* owner, int) {
  g_seen_filter = owner->PickFilter;
  struct Picker : TBaseDialog {
    TGenericForm* owner;
    Picker(TGenericForm* o) : TBaseDialog(o, "DIALOG_CLIPBOARD"), owner(o) {}
    // The choice has to reach the owner before the base class ends the dialog, because PickField
    // reads it from there.
    void CmOk() override {
      owner->PickedRef.Sym = g_choice;
      TBaseDialog::CmOk();
    }
  };
  return new Picker(owner);
}

TEST_F(FormBases, VoiceSentenceFieldNarrowsTheFilterAndTheRowKeepsIt) {
  g_choice = AddVariable(program, "Greeting", 35);
  ASSERT_NE(g_choice, nullptr);
  TGenericForm::SetPickerMaker(MakeChoosingPicker);
  // The second row stays zeroed and ends the table, which makes index 1 invalid for PickField
  // further down.
  PBV rows[2] = {};
  std::strcpy(rows[0].Name, "Prompt");
  rows[0].UIElement = PBV_EDIT;
  rows[0].Allowed1 = 0x7E;
  // Starts wide open: 0xFFFF has 16 bits set, and the pick is expected to leave 0x4008, bits 3 and
  // 14. Allowed1 must pass through unchanged.
  rows[0].Allowed2 = 0xFFFF;
  TGenericForm form(nullptr, "FAKE");
  form.Rows = rows;
  HWND edit = CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  wintest::ExpectDialog("DIALOG_CLIPBOARD", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
  form.PickField(0, edit, 0);
  EXPECT_EQ(g_seen_filter.Allowed2, 0x4008u);
  EXPECT_EQ(g_seen_filter.Allowed1, 0x7Eu);
  EXPECT_EQ(rows[0].Allowed2, 0x4008u);
  char text[64] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "Greeting");
  // The form must not hold on to the picker once the pick is over.
  EXPECT_EQ(form.Picker, nullptr);

  // Cancel leaves the field alone.
  SetWindowTextA(edit, "Other");
  wintest::ExpectDialog("DIALOG_CLIPBOARD", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  form.PickField(0, edit, 1);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "Other");
  // A row index outside the rows picks nothing.
  form.PickField(1, edit, 1);
  // No dialog is scripted for these two calls, so neither may open the picker.
  form.PickField(-1, edit, 1);
  DestroyWindow(edit);
}

TEST_F(FormBases, BoundedCopyKeepsTheFieldTerminated) {
  char field[8];
  // Filling the array first means that a missing terminator would show up. Of the 8 bytes, 7 take
  // text and the last takes the zero, which cuts the source to "a text ".
  std::memset(field, 'x', sizeof field);
  CopyBounded(field, "a text far longer than the field");
  EXPECT_STREQ(field, "a text ");
  // A null source counts as an empty text.
  CopyBounded(field, nullptr);
  EXPECT_STREQ(field, "");
}

}  // namespace
