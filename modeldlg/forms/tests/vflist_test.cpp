// The voice file and fax item lists and the item dialog, driven through the
// scripted answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <modeldlg/vflist.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/vflist.h>

#include "../../../model/tests/test_util.h"
#include "form_checks.h"

namespace {

using formtest::ControlText;

// Runs the two item lists against symbols added to a fresh program. The template name picks the
// list: one shows symbols named v and a number, the other those named f and a number, with the
// number as the row's text up to the first tab. The owner form shares state with the list:
// PickedRef holds the current item and receives the choice, and NoSelectionNeeded lets the list
// close without one. Boxes and inner dialogs are registered inside the outer filler, before the
// button press that opens them.
std::vector<std::string> Rows(HWND dlg) {
  std::vector<std::string> rows;
  HWND list = GetDlgItem(dlg, vfids::kList);
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    rows.push_back(text);
  }
  return rows;
}
// Gives the id of the selected row, the text before the first tab, or an empty string when no row
// is selected. A row without a tab would come back whole, since find then gives npos.
std::string Selected(HWND dlg) {
  HWND list = GetDlgItem(dlg, vfids::kList);
  const int sel = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  if (sel < 0) return "";
  char text[256] = {};
  SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(text));
  std::string s = text;
  return s.substr(0, s.find('\t'));
}

struct ItemLists : ::testing::Test {
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  // This form is never executed; it only carries the fields that the list reads and writes.
  TGenericForm owner{nullptr, "FAKE"};
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    SetActiveProgram(&program);
  }
  void TearDown() override {
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  // Voice and fax items share one symbol type, so the first letter of the name alone decides which
  // list shows them.
  Symbol* Item(const char* name) { return AddVariable(program, name, TYPE_VOICESENTENCE); }
  // Builds a new list for each run, so nothing passes between runs except through the program and
  // the owner.
  int Run(const char* name, wintest::DialogFiller fill) {
    TVFList list(nullptr, name, &owner);
    wintest::ExpectDialog(name, fill);
    return list.Execute();
  }
};

TEST_F(ItemLists, EachListShowsItsOwnLiveItems) {
  Item("v120");
  Item("v7");
  Item("f300");
  Symbol* gone = Item("v9");
  // The symbol stays in the program with its flag set; the list has to skip it, as it does the
  // invisible one below.
  gone->Deleted = 1;
  Symbol* hidden = Item("f4");
  hidden->Invisible = 1;
  // Has the right type but is no letter followed by a number, so it belongs in neither list.
  Item("Greeting");
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    const char* caption;
  } cases[] = {{"QEMBA_VOICE_FILE", {"120", "7"}, "Voice File List"}, {"QEMBA_FAX_FILE", {"300"}, "Fax Item List"}};
  for (const Case& c : cases) {
    Run(c.name, [&](HWND dlg) {
      std::vector<std::string> ids;
      for (const std::string& r : Rows(dlg)) ids.push_back(r.substr(0, r.find('\t')));
      // Row order is not under test here. Sorting is by text, which puts 120 before 7, and the
      // expected ids are written in that order.
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(ids, c.ids) << c.name;
      EXPECT_EQ(ControlText(dlg), c.caption);
      EXPECT_EQ(ControlText(GetDlgItem(dlg, IDOK)), "Select");
      EXPECT_EQ(formtest::LayoutProblems(dlg), "");
      wintest::PressButton(dlg, IDCANCEL);
    });
  }
}

TEST_F(ItemLists, TheOwnersItemIsSelectedElseTheFirstRow) {
  Item("v120");
  Symbol* v7 = Item("v7");
  Symbol other{};
  // v555 is never added to the program, so no row matches it. The first row is selected instead,
  // but the button still reads Done because the owner does have a current item.
  std::strcpy(other.Name, "v555");
  struct Case {
    Symbol* current;
    std::string selected;
    const char* button;
  } cases[] = {{v7, "7", "Done"}, {&other, "", "Done"}, {nullptr, "", "Select"}};  // "": the first row
  for (const Case& c : cases) {
    owner.PickedRef.Sym = c.current;
    Run("QEMBA_VOICE_FILE", [&](HWND dlg) {
      // The first row is read from the dialog, so the test does not depend on how the list is
      // sorted.
      const std::string first = Rows(dlg).at(0).substr(0, Rows(dlg).at(0).find('\t'));
      EXPECT_EQ(Selected(dlg), c.selected.empty() ? first : c.selected);
      EXPECT_EQ(ControlText(GetDlgItem(dlg, IDOK)), c.button);
      wintest::PressButton(dlg, IDCANCEL);
    });
  }
  // The owner outlives this test body but the local symbol does not, so the pointer is cleared
  // here.
  owner.PickedRef.Sym = nullptr;
}

TEST_F(ItemLists, ChoosingPutsTheItemIntoTheOwner) {
  Symbol* v7 = Item("v7");
  owner.NoSelectionNeeded = 0;
  // The filler selects nothing itself: v7 is the only row and is already selected when the list
  // opens.
  EXPECT_EQ(Run("QEMBA_VOICE_FILE", [](HWND dlg) { wintest::PressButton(dlg, IDOK); }), IDOK);
  EXPECT_EQ(owner.PickedRef.Sym, v7);
}


TEST_F(ItemLists, UpkeepListClosesWithoutAChoice) {
  // With the flag set, even an empty list closes with IDOK and leaves the owner without an item.
  owner.NoSelectionNeeded = 1;
  EXPECT_EQ(Run("QEMBA_FAX_FILE",
                [](HWND dlg) {
                  // There is no row to act on, so Edit and Delete are disabled from the start.
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, vfids::kEdit)));
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, vfids::kDelete)));
                  wintest::PressButton(dlg, IDOK);
                }),
            IDOK);
  EXPECT_EQ(owner.PickedRef.Sym, nullptr);
  // The same empty list with the flag off now answers IDOK with a box and stays open, so Cancel
  // has to close it.
  owner.NoSelectionNeeded = 0;
  wintest::ExpectBox("", "No Voice Sentence selected", IDOK);
  Run("QEMBA_FAX_FILE", [](HWND dlg) {
    wintest::PressButton(dlg, IDOK);
    EXPECT_TRUE(IsWindow(dlg));
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(ItemLists, NewItemsTakeTheIdAsTypedOrAreRefused) {
  // Takes the id 12, so the last case below collides with it and is refused.
  Item("v12");
  struct Case {
    // The id is kept as typed: 007 becomes v007, not v7.
    const char* id;
    const char* message;  // null: created
    const char* name;
  } cases[] = {{"007", nullptr, "v007"}, {"12a", "ID must be numeric.", nullptr}, {"", "ID must not be blank.", nullptr},
               {"12", "", nullptr}};
  for (const Case& c : cases) {
    Run("QEMBA_VOICE_FILE", [&](HWND dlg) {
      // The edit dialog opens inside the press of kNew further down, so it has to be registered
      // before that press.
      wintest::ExpectDialog("QEMBA_VF_EDIT", [&](HWND edit) {
        EXPECT_EQ(ControlText(edit), "Create Voice File");
        EXPECT_EQ(ControlText(GetDlgItem(edit, vfids::kRecordedField)), "No");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(edit, vfids::kRecordedField)));
        EXPECT_EQ(formtest::LayoutProblems(edit), "");
        wintest::TypeText(edit, vfids::kIdField, c.id);
        wintest::TypeText(edit, vfids::kDescriptionField, "Opening hours");
        if (c.message) {
          wintest::ExpectBox("", c.message, IDOK);
          wintest::PressButton(edit, IDOK);
          // A refused id leaves the edit dialog open for another try, so this branch closes it
          // with Cancel.
          EXPECT_TRUE(IsWindow(edit)) << c.id;
          wintest::PressButton(edit, IDCANCEL);
        } else {
          wintest::ExpectBox("", "", IDOK);  // a description file the test's folder may refuse
          wintest::PressButton(edit, IDOK);
        }
      });
      wintest::PressButton(dlg, vfids::kNew);
      wintest::PressButton(dlg, IDCANCEL);
    });
    if (c.name) {
      EXPECT_NE(program.FindSymbol(c.name, TYPE_VOICESENTENCE), nullptr) << c.id;
      wintest::Reset();  // the description box may or may not have come
    }
  }
}

TEST_F(ItemLists, AnItemInUseIsNotDeletedAndTheLastDeletionDisablesTheButtons) {
  Symbol* used = Item("v1");
  // A reference count above zero is what marks the item as in use and blocks its deletion.
  used->RefCnt = 1;
  Item("v2");
  Run("QEMBA_VOICE_FILE", [&](HWND dlg) {
    HWND list = GetDlgItem(dlg, vfids::kList);
    // Tries both rows until the id 1 is selected, so the order of the list does not matter.
    for (int i = 0; i < 2; ++i) {
      SendMessageA(list, LB_SETCURSEL, i, 0);
      if (Selected(dlg) == "1") break;
    }
    wintest::ExpectBox("", "Can not delete this Voice Sentence because it is in use", IDOK);
    wintest::PressButton(dlg, vfids::kDelete);
    EXPECT_EQ(Rows(dlg).size(), 2u);
    // With the count back at zero, the item that was just refused can be deleted.
    used->RefCnt = 0;
    // No row is selected between the rounds, so the list itself must select the remaining row
    // after the first deletion. Each deletion brings up a box, answered with IDOK.
    for (int round = 0; round < 2; ++round) {
      wintest::ExpectBox("", "", IDOK);
      wintest::PressButton(dlg, vfids::kDelete);
    }
    EXPECT_TRUE(Rows(dlg).empty());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, vfids::kDelete)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, vfids::kEdit)));
    wintest::PressButton(dlg, IDCANCEL);
  });
  // The deletion must reach the program as well as the list box.
  EXPECT_EQ(program.FindSymbol("v2", TYPE_VOICESENTENCE), nullptr);
}

TEST_F(ItemLists, TheLibrarysCommandsOpenTheListsForUpkeep) {
  Item("f1");
  wintest::ExpectDialog("QEMBA_FAX_FILE", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
  RunFaxItemList(&program);
  // The program holds only f1, so this list is empty. That IDOK still closes it without a box
  // shows that the command asks for no selection.
  wintest::ExpectDialog("QEMBA_VOICE_FILE", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
  RunVoiceFileList(&program);
}

}  // namespace
