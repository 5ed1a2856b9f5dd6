/*
 * Checks how a program keeps its named custom types: which names it accepts, how use counts block
 * removal, how code text is stored, and how editor windows and a dialog change them. Tests start
 * from a fixture with one variable, one struct and one custom type, whose names later serve as
 * collisions. Process-wide state links the steps: the model host, the type being edited, the
 * active program and the g_made record. Message boxes and dialogs are scripted, so an expectation
 * has to be queued before the call that triggers it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vector>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/dlgtesthook.h>
#include <win/msgbox.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/program.h>

#include <kxmodel/qrb.h>

#include <kxdlg_ids.h>
#include "qrb_custom.h"
#include <kxmodel/host.h>
#include <owl/window.h>
#include "test_util.h"

namespace {

struct CustomTypes : ::testing::Test {
  ProgramFixture f;
  // Must stay below f, because members are initialised in declaration order and this reference
  // binds to the program f holds.
  TProgram& p = *f.program;
  void SetUp() override {
    wintest::Reset();
    // Counter, Order and Existing are the taken names behind -168, -167 and -171 in the name test.
    AddVariable(p, "Counter", 3);
    p.CreateStructDef("Order", 0, 0, 0);
    ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "Existing", &p), 0);
  }
  void TearDown() override {
    // The host is global, so it is cleared here; the editor test relies on starting without one.
    qrbSetModelHost(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
  }
};

// The first two names sit on either side of the length limit: 15 characters pass, 16 give -148.
// Once the first is accepted it heads the list, so the -171 for Existing also shows that the
// duplicate check looks past the first entry.
TEST_F(CustomTypes, AddChecksTheNameAndPutsNewTypesFirst) {
  struct Case {
    const char* name;
    int code;
  } const cases[] = {
      {"Fifteen_chars15", 0},     {"Sixteen_chars_16", -148}, {"1abc", -103},
      {"has space", -103},        {"", -103},                 {"while", -149},
      {"__x", -149},              {"Counter", -168},          {"Order", -167},
      {"Existing", -171},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case because the list grows on the way: 1 before the first case, 2
    // before the others.
    const int before = CountCustomDazozEroruTypes(p.CustomTypes);
    EXPECT_EQ(AddCustomDazozEroruType(&p.CustomTypes, c.name, &p), c.code);
    EXPECT_EQ(CountCustomDazozEroruTypes(p.CustomTypes), before + (c.code == 0 ? 1 : 0));
    if (c.code == 0) {
      EXPECT_STREQ(p.CustomTypes->Name, c.name);
      EXPECT_EQ(p.CustomTypes->UseCount, 0);
      EXPECT_EQ(p.CustomTypes->Code, nullptr);
    }
  }
}

// The list runs Third, Second, Existing, so the loop removes first the head and then the tail.
// Removal takes the address of the list pointer because taking out the head changes it.
TEST_F(CustomTypes, TypesInUseCannotBeRemovedWhereverTheyStandInTheList) {
  ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "Second", &p), 0);
  ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "Third", &p), 0);
  // Third is first in the list, Existing last.
  for (const char* name : {"Third", "Existing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AddCustomTypeUse(p.CustomTypes, name), 0);
    // -170 means the type exists but its use count is above zero; an unknown name gives -1
    // instead.
    EXPECT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, name), -170);
    EXPECT_NE(FindCustomDazozEroruType(p.CustomTypes, name), nullptr);
    EXPECT_EQ(ReleaseCustomTypeUse(p.CustomTypes, name), 0);
    EXPECT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, name), 0);
    EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, name), nullptr);
  }
  EXPECT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, "Nowhere"), -1);
  EXPECT_EQ(AddCustomTypeUse(p.CustomTypes, "Nowhere"), -1);
  EXPECT_EQ(ReleaseCustomTypeUse(p.CustomTypes, "Nowhere"), -1);
  // Names are compared exactly.
  EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, "second"), nullptr);
  // Asserted rather than expected, since the result is dereferenced below.
  ASSERT_NE(FindCustomDazozEroruType(p.CustomTypes, "Second"), nullptr);
  // A release below zero stays at zero.
  EXPECT_EQ(ReleaseCustomTypeUse(p.CustomTypes, "Second"), 0);
  EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, "Second")->UseCount, 0);
}

TEST_F(CustomTypes, CodeLongerThanItsStoredLengthIsRefusedAndTheOldCodeKept) {
  CustomDazozEroruType* t = p.CustomTypes;
  ASSERT_EQ(SetCustomTypeCode(t, "play greeting;", nullptr), 0);
  ASSERT_STREQ(t->Code, "play greeting;");
  // The limit counts characters without the terminating null: exactly kCustomCodeMax is stored
  // whole, one more is refused.
  std::string fits(kCustomCodeMax, 'x');
  EXPECT_EQ(SetCustomTypeCode(t, fits.c_str(), nullptr), 0);
  EXPECT_EQ(std::strlen(t->Code), kCustomCodeMax);
  // A short known text is stored first, so that the check after the refusal can tell kept code
  // from truncated or cleared code.
  ASSERT_EQ(SetCustomTypeCode(t, "short", nullptr), 0);
  std::string too_long(kCustomCodeMax + 1, 'x');
  wintest::ExpectBox("Corvala", kCustomCodeTooLong, IDOK);
  EXPECT_EQ(SetCustomTypeCode(t, too_long.c_str(), nullptr), -1);
  EXPECT_STREQ(t->Code, "short");
  EXPECT_EQ(SetCustomTypeCode(t, "", nullptr), 0);
  EXPECT_EQ(t->Code, nullptr);
}

// An editor window maker that records what it was given.
struct MadeEditor {
  std::string caption;
  char** buffer = nullptr;
  int line = -1;
  bool succeed = true;
} g_made;

// Records its arguments even when told to fail, so tests reset g_made before checking a later
// call. The window it hands out is just the address of g_made, good for comparing but not a real
// window.
int FakeMaker(HWND, const char* caption, char** buffer, std::int32_t*, void** window, int line) {
  g_made.caption = caption;
  g_made.buffer = buffer;
  g_made.line = line;
  *window = &g_made;
  return g_made.succeed ? 1 : 0;
}

// Editor windows through FakeMaker; nothing else.
struct MakerHost : KXModelHost {
  bool MakeEditorWindow(HWND parent, const char* caption, char** buffer, std::int32_t* flag, void** window,
                        int line) override {
    return FakeMaker(parent, caption, buffer, flag, window, line) == 1;
  }
  void ShowEditorWindow(void*) override {}
  void UpdateEditorBuffer(void*) override {}
  void MoveEditorToLine(void*, int) override {}
  void CloseEditorWindow(void*) override {}
  bool EncryptPassword(const char*, unsigned char[8]) override { return false; }
} g_maker_host;

// The editor library's own window through the library's standard host.
TEST_F(CustomTypes, TheStandardHostOpensTheEditorWindowOnTheCode) {
  CustomDazozEroruType* t = p.CustomTypes;
  ASSERT_EQ(SetCustomTypeCode(t, "Error := 0", nullptr), 0);
  qrbSetModelHost(&StandardModelHost());
  // OpenCustomDazozEroruEditor receives only the program and a line, so the type to edit has to be
  // chosen beforehand.
  SetCustomTypeBeingEdited(t);
  ASSERT_EQ(OpenCustomDazozEroruEditor(&p, 0), 1);
  EXPECT_EQ(p.CustomEditorOpen, 1);
  auto* window = static_cast<TWindow*>(CustomEditorWindow());
  ASSERT_NE(window, nullptr);
  char caption[128] = {};
  GetWindowTextA(window->GetHandle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Custom DazozEroru / Existing");
  HWND edit = GetWindow(window->GetHandle(), GW_CHILD);
  char text[128] = {};
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "Error := 0");
  // What the user typed is the program's code once the editors close.
  SetWindowTextA(edit, "Error := 1");
  // Typing alone changes only the edit control; closing the editors copies its text back into the
  // type's Code.
  CloseProgramEditors(&p);
  EXPECT_EQ(p.CustomEditorOpen, 0);
  EXPECT_STREQ(t->Code, "Error := 1");
  // The pointer is global while the type belongs to this test's program, so it is cleared before
  // the fixture goes away.
  SetCustomTypeBeingEdited(nullptr);
}

TEST_F(CustomTypes, EditorsOpenOnTheProgramsTextsOrReportOutOfMemory) {
  g_made = {};
  SetCustomTypeBeingEdited(p.CustomTypes);
  // No host: the seam is named and nothing opens.
  wintest::ExpectBox("Corvala", qrbMissingModelSeams(), IDOK);
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 0), 0);
  EXPECT_EQ(p.CustomEditorOpen, 0);
  // A window that cannot be made.
  qrbSetModelHost(&g_maker_host);
  g_made.succeed = false;
  wintest::ExpectBox("Corvala", "Out of memory", IDOK);
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 0), 0);
  EXPECT_EQ(p.CustomEditorOpen, 0);
  // Resetting the record also turns succeed back on, so the next open works.
  g_made = {};
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 7), 1);
  EXPECT_EQ(p.CustomEditorOpen, 1);
  EXPECT_EQ(g_made.caption, "Custom DazozEroru / Existing");
  // The editor is given the address of the Code pointer, not a copy of the text.
  EXPECT_EQ(g_made.buffer, &p.CustomTypes->Code);
  EXPECT_EQ(g_made.line, 7);

  // Opens although the custom type editor is still marked open: the two editors have separate
  // flags.
  EXPECT_EQ(OpenDllEditor(&p, 0), 1);
  EXPECT_EQ(g_made.caption, "DLL Function Definitions");
  EXPECT_EQ(g_made.buffer, &p.DllText);
  EXPECT_EQ(p.DllEditor, &g_made);
  EXPECT_EQ(p.DllEditorOpen, 1);

  // Removing the type being edited forgets it.
  ASSERT_EQ(RemoveCustomDazozEroruType(&p.CustomTypes, "Existing"), 0);
  EXPECT_EQ(CustomTypeBeingEdited(), nullptr);
  EXPECT_EQ(OpenCustomDazozEroruEditor(&p, 0), 0);
}

}  // namespace

// The exports and the "Custom DazozErorus" dialog.

namespace {

// Reads the rows in display order. LB_GETTEXT is not told the buffer size, so text must hold the
// longest row and its null; type names have at most 15 characters. A count of zero or an LB_ERR of
// -1 skips the loop and gives an empty result.
std::vector<std::string> ListLines(HWND dlg, int id) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendDlgItemMessageA(dlg, id, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[128] = {};
    SendDlgItemMessageA(dlg, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

struct CustomExports : CustomTypes {
  void SetUp() override {
    // The base set-up comes first because it creates the Existing type that these tests use.
    CustomTypes::SetUp();
    wintest::ResetDialogs();
    g_made = {};
    qrbSetModelHost(&g_maker_host);
    // The exported commands take no program argument and work on the active one.
    SetActiveProgram(&p);
  }
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    CustomTypes::TearDown();
  }
};

TEST_F(CustomExports, TheDialogAddsDeletesAndSetsUpTypes) {
  ASSERT_EQ(AddCustomDazozEroruType(&p.CustomTypes, "InUse", &p), 0);
  // Set directly to stand for a type in use, which the dialog must refuse to delete.
  p.CustomTypes->UseCount = 1;
  // The callback is only queued here; it runs while qrbCustomDazozEroruCommand shows the dialog,
  // so the program's own list is checked after that call.
  wintest::ExpectDialog("DIALOG_ADDPB", [](HWND dlg) {
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Custom DazozErorus");
    EXPECT_EQ(ListLines(dlg, IDC_ADDPB_LIST), (std::vector<std::string>{"InUse", "Existing"}));
    // Refused names keep the list as it was.
    wintest::ExpectBox("", "The specified name is either invalid or currently in use.", IDOK);
    // Counter is refused because the fixture already has a variable of that name.
    wintest::TypeText(dlg, IDC_ADDPB_NAME, "Counter");
    wintest::PressButton(dlg, IDC_ADDPB_ADD);
    wintest::TypeText(dlg, IDC_ADDPB_NAME, "Greeting");
    wintest::PressButton(dlg, IDC_ADDPB_ADD);
    // The list box shows a new name last, whereas AddCustomDazozEroruType puts new types first, so
    // a row number is not a position in the program's list.
    EXPECT_EQ(ListLines(dlg, IDC_ADDPB_LIST), (std::vector<std::string>{"InUse", "Existing", "Greeting"}));
    char left[32] = "x";
    GetDlgItemTextA(dlg, IDC_ADDPB_NAME, left, sizeof left);
    EXPECT_STREQ(left, "");
    // A type in use is not deleted; a free one is, after the question.
    wintest::ChooseItem(dlg, IDC_ADDPB_LIST, 0);
    wintest::ExpectBox("", "Can not delete this Custom DazozEroru because it is in use", IDOK);
    wintest::PressButton(dlg, IDC_ADDPB_DELETE);
    wintest::ChooseItem(dlg, IDC_ADDPB_LIST, 1);
    // Answering No must leave the row selected and in place, since the next press asks about
    // Existing again.
    wintest::ExpectBox("", "Delete Existing ?", IDNO);
    wintest::PressButton(dlg, IDC_ADDPB_DELETE);
    wintest::ExpectBox("", "Delete Existing ?", IDYES);
    wintest::PressButton(dlg, IDC_ADDPB_DELETE);
    EXPECT_EQ(ListLines(dlg, IDC_ADDPB_LIST), (std::vector<std::string>{"InUse", "Greeting"}));
    // With Existing gone, Greeting has moved up from row 2 to row 1.
    wintest::ChooseItem(dlg, IDC_ADDPB_LIST, 1);
    wintest::PressButton(dlg, IDC_ADDPB_SETUP);
  });
  qrbCustomDazozEroruCommand();
  EXPECT_EQ(FindCustomDazozEroruType(p.CustomTypes, "Existing"), nullptr);
  ASSERT_NE(FindCustomDazozEroruType(p.CustomTypes, "Greeting"), nullptr);
  // Setup opened the editor of the chosen type at line 0.
  EXPECT_EQ(g_made.caption, "Custom DazozEroru / Greeting");
  EXPECT_EQ(g_made.line, 0);
  EXPECT_EQ(p.CustomEditorOpen, 1);
  // While it is open neither the dialog nor another editor opens.
  wintest::ExpectBox("Corvala", "You must first close the outstanding edit window before performing this operation",
                     IDOK);
  qrbCustomDazozEroruCommand();
  wintest::ExpectBox("", "You must first close the outstanding edit window before performing this operation",
                     IDOK);
  EXPECT_EQ(qrbOpenCustomPB("InUse"), 0);
  // The caption still names Greeting, which shows that the maker was not called for InUse.
  EXPECT_EQ(g_made.caption, "Custom DazozEroru / Greeting");
}

TEST_F(CustomExports, OpenCustomPBNeedsAKnownTypeAndAProgram) {
  EXPECT_EQ(qrbOpenCustomPB("Nowhere"), 0);
  EXPECT_EQ(qrbOpenCustomPB("Existing"), 1);
  EXPECT_EQ(g_made.caption, "Custom DazozEroru / Existing");
  EXPECT_EQ(p.CustomEditorOpen, 1);
  SetActiveProgram(nullptr);
  // The custom editor of p is still open, yet no message box is expected: without an active
  // program the call just returns 0.
  EXPECT_EQ(qrbOpenCustomPB("Existing"), 0);
  qrbCustomDazozEroruCommand();  // no program: nothing happens
  qrbDefineDLLProtoCommand();
  SetActiveProgram(&p);
  qrbDefineDLLProtoCommand();
  EXPECT_EQ(g_made.caption, "DLL Function Definitions");
  EXPECT_EQ(p.DllEditorOpen, 1);
}

}  // namespace
