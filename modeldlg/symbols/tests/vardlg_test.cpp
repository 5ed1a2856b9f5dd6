// The variable commands of the variable selection dialog: create, rename,
// resize, delete (refused while referenced) and set up, with the default
// values of new variables and the page interface of parameters.
#include "sentence_fixture.h"
#include "dialog_util.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <corvala/bytes.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <modeldlg/pageiface.h>
#include <modeldlg/paramform.h>
#include <modeldlg/structdef.h>
#include <modeldlg/resizedlg.h>
#include <modeldlg/vardlg.h>
#include <modeldlg/varpick.h>

#include <kxmodel/clipboard.h>

using symtest::ItemText;

namespace {

// Returns the index of the first list line that starts with the name followed by a space or by
// "[", or -1 when there is none. The delimiter is part of the match so that a name does not find a
// longer one: "Tone" does not match a line for "Tones". Array variables are the ones shown with
// the bracket.
int LineOf(HWND dlg, const char* name) {
  const std::vector<std::string> lines = symtest::ListBoxLines(dlg, kVarPickList);
  const std::string prefix = std::string(name) + " ";
  const std::string array_prefix = std::string(name) + "[";
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0 || lines[i].rfind(array_prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

class VarCommandTest : public symtest::SentenceTest {
 protected:
  // The base fixture is set up first, and the dialog script is cleared before a test queues
  // anything. The filter stored in owner_ is what the picker works under, so a test that needs
  // other limits changes its fields before calling Run.
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    wintest::ResetDialogs();
    owner_ = std::make_unique<TGenericForm>(nullptr, "FAKE");
    owner_->PickFilter = PickFilterRecord{0xFFFFFFFEu, 0x0FFFFFFBu & ~(1u << 2) & ~(1u << 11), -1, 0, 0, 0};
  }
  // Checks that the dialog script reports nothing amiss, then releases the page interfaces
  // attached to the symbols of the two page types. That walk needs the model's trees, so the base
  // teardown comes last.
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    for (int kind : {TYPE_DIREZEDEVO, TYPE_VERIFICATIONBLOCK})
      VisitPostOrder(P()->Trees[kind], [](Symbol* s) { ReleasePageInterface(s); });
    owner_.reset();
    symtest::SentenceTest::TearDown();
  }
  // Queues the filler before Execute, because the filler runs while the dialog is open and has to
  // close it itself; every script therefore ends by pressing Cancel in the picker. The picker is
  // gone when Run returns, so checks made afterwards look at the model and not at list lines.
  void Run(const wintest::DialogFiller& fill) {
    wintest::ExpectDialog("DIALOG_VAR", fill);
    TVarPick picker(nullptr, "DIALOG_VAR", owner_.get(), 1, 0);
    picker.Execute();
  }
  // Fills Create Variable: type, name, size, count, scope button.
  static void ExpectMake(const char* type, const char* name, const char* size, const char* count, int scope,
                         bool refused = false) {
    // The script runs later, when Add opens the dialog, so the arguments are captured by value.
    // For the strings this copies the pointers alone, and the text must outlive the call; the
    // callers pass literals.
    wintest::ExpectDialog("DIALOG_MAKEVAR", [=](HWND d) {
      // A start index of -1 searches the whole list from the top, and the match is on the full
      // text. A type that is not offered gives LB_ERR, which is -1 and fails the check below.
      const LRESULT i = SendDlgItemMessageA(d, kMakeTypes, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(type));
      ASSERT_GE(i, 0) << type;
      wintest::ChooseItem(d, kMakeTypes, static_cast<int>(i));
      // Zero for the scope, like a null size or count, leaves the control as the dialog set it up.
      if (scope) wintest::PressButton(d, scope);
      wintest::TypeText(d, kMakeName, name);
      if (size) wintest::TypeText(d, kMakeSize, size);
      if (count) wintest::TypeText(d, kMakeCount, count);
      wintest::PressButton(d, IDOK);
      // After a refused OK the dialog is still open, so Cancel is needed to end it. Without it the
      // nested dialog would not return to the picker.
      if (refused) wintest::PressButton(d, IDCANCEL);
    });
  }
  std::unique_ptr<TGenericForm> owner_;
};

}  // namespace

TEST_F(VarCommandTest, CreateChecksSizesCountsAndGivesDefaults) {
  // The program's own default variable, when it has one.
  Symbol* tone_default = Find("DefToneParm", 54);
  if (!tone_default) tone_default = Var("DefToneParm", 54);
  ASSERT_NE(tone_default, nullptr);
  // 18 bytes is the size of one value of type 54, as the DefaultValues test below confirms. The
  // block is zeroed if it has to be made here.
  if (!tone_default->Variable) tone_default->Variable = std::calloc(18, 1);
  // A marker byte that a new variable can show only by copying this default, since zeroed memory
  // would hold 0 there.
  static_cast<unsigned char*>(tone_default->Variable)[5] = 0x5A;
  owner_->PickFilter.MinNumber = 0;
  Run([&](HWND dlg) {
    ExpectMake("*STRING", "Names", "40", "3", 0);
    wintest::PressButton(dlg, kVarPickAdd);
    // The box appears while OK is handled in the create dialog, yet it is queued first: both
    // answers must be in place before Add is pressed. The upper limit fits the element size, as
    // 1600 elements of 40 bytes make 64000 bytes.
    wintest::ExpectBox("", "The index is not within the acceptable range (1 - 1600).", IDOK);
    // The size of 40 is acceptable here, so the count of 2000 is the one value that can cause the
    // refusal.
    ExpectMake("*STRING", "TooMany", "40", "2000", 0, true);
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::ExpectBox("", "Size is not within the acceptable range (2 - 1000)", IDOK);
    // One above the largest accepted size, with a valid count, so the size message is the one to
    // appear.
    ExpectMake("*STRING", "TooLong", "1001", "1", 0, true);
    wintest::PressButton(dlg, kVarPickAdd);
    ExpectMake("ToneParms", "Tones", nullptr, "3", 0);
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::ExpectBox("", "", IDOK);  // the name is in use
    // The existing "Names" is a string and this one is an integer: a name clashes across types,
    // not just within its own.
    ExpectMake("integer", "Names", nullptr, nullptr, 0, true);
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::ExpectBox("", "VSentenceVar variables are not yet supported!", IDOK);
    // The type is present in the list, or the lookup in ExpectMake would fail; it is on OK that
    // the dialog turns it down.
    ExpectMake("VSentenceVar", "Vsv", nullptr, nullptr, 0, true);
    wintest::PressButton(dlg, kVarPickAdd);
    EXPECT_GE(LineOf(dlg, "Tones"), 0);
    wintest::PressButton(dlg, IDCANCEL);
  });
  // Find takes the type as well as the name, so this also shows that the "*STRING" entry produced
  // a symbol of TYPE_STRING.
  Symbol* names = Find("Names", TYPE_STRING);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->Size, 40);
  EXPECT_EQ(names->ArraySize, 3);
  // A refused creation must leave no symbol behind, even though the dialog had a complete name and
  // type.
  EXPECT_EQ(Find("TooMany", TYPE_STRING), nullptr);
  EXPECT_EQ(Find("TooLong", TYPE_STRING), nullptr);
  Symbol* tones = Find("Tones", 54);
  ASSERT_NE(tones, nullptr);
  ASSERT_NE(tones->Variable, nullptr);
  const auto* v = static_cast<const unsigned char*>(tones->Variable);
  // The three elements lie one after another at 18 bytes each, so the marker is expected at bytes
  // 5, 23 and 41. Checking the first alone would not show that the default is copied for the whole
  // array.
  for (int e = 0; e < 3; ++e) EXPECT_EQ(v[e * 18 + 5], 0x5A) << "element " << e << " copies the default";
}

TEST_F(VarCommandTest, MinimumElementCountOfTheField) {
  // The field's minimum replaces 1 as the lower bound in the message. A count of 4 is refused and
  // 5 is accepted, so the bound is inclusive. The upper bound of 16000 differs from the string
  // case because it goes with the element size: 16000 integers of 4 bytes again make 64000.
  owner_->PickFilter.MinNumber = 5;
  Run([&](HWND dlg) {
    wintest::ExpectBox("", "The index is not within the acceptable range (5 - 16000).", IDOK);
    ExpectMake("integer", "Few", nullptr, "4", 0, true);
    wintest::PressButton(dlg, kVarPickAdd);
    ExpectMake("integer", "Enough", nullptr, "5", 0);
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(Find("Few", TYPE_INTEGER), nullptr);
  ASSERT_NE(Find("Enough", TYPE_INTEGER), nullptr);
}

TEST_F(VarCommandTest, ParameterVariablesAreRowsOfThePageUpToTen) {
  Symbol* page = nullptr;
  ASSERT_EQ(P()->CreateSymbol(page, "Calc", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0);
  // The new parameter has to land on this page: its symbol is later looked up as "Calc$Tenth",
  // with the current page's name as prefix.
  P()->SetCurrentPage(page);
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  // Nine rows, p0 to p8, bring the page to one below the limit, so that the next parameter fits
  // and the one after it does not.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(AddPageInterfaceRow(&c, ("p" + std::to_string(i)).c_str(), 3, 0, 0), 0);
  Run([&](HWND dlg) {
    ExpectMake("integer", "Tenth", nullptr, nullptr, kMakeParameter);
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::ExpectBox("", "A maximum of 10 variables and voice sentences may be set on DirezEdevo call", IDOK);
    ExpectMake("integer", "Eleventh", nullptr, nullptr, kMakeParameter, true);
    wintest::PressButton(dlg, kVarPickAdd);
    // Rename a parameter: the row follows; the prefix is kept.
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Calc$Tenth"));
    wintest::ExpectDialog("DIALOG_STRUCTNAME", [](HWND d) {
      // The new name is typed without the page prefix. The symbol is expected as "Calc$Total",
      // while the row in the page interface is called plain "Total".
      wintest::TypeText(d, kStructNameEdit, "Total");
      wintest::PressButton(d, IDOK);
    });
    wintest::PressButton(dlg, kVarPickRename);
    wintest::PressButton(dlg, IDCANCEL);
  });
  // The cursor was set up before the dialog added and renamed rows, so it is initialised again to
  // read the page as it now stands.
  InitPageInterface(&c, page);
  // Nine rows made directly plus "Tenth". The rename changed that row and added none, and the
  // refused "Eleventh" does not count.
  EXPECT_EQ(CountPageParameters(&c), 10);
  EXPECT_GE(FindPageInterfaceRow(&c, "Total"), 0);
  EXPECT_NE(Find("Calc$Total", TYPE_INTEGER), nullptr);
  EXPECT_EQ(Find("Calc$Eleventh", TYPE_INTEGER), nullptr) << "a refused parameter does not remain";
}

TEST_F(VarCommandTest, DeleteRefusesReferencedAndSystemVariables) {
  Symbol* used = Var("Used", TYPE_INTEGER);
  // A count without any real user: the search for users comes up empty, and the dialog asks
  // instead of refusing outright. Cancel answers no, so the variable has to remain.
  used->RefCnt = 1;
  Symbol* fixed = Var("Fixed", TYPE_INTEGER);
  // The flag by itself blocks deletion; the reference count plays no part in this case.
  fixed->CanDelete = 0;
  Var("Spare", TYPE_INTEGER);
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Used"));
    wintest::ExpectBox("", "Reference counter not zero, but can not be found.\n Do You want to delete?", IDCANCEL);
    wintest::PressButton(dlg, kVarPickDelete);
    EXPECT_GE(LineOf(dlg, "Used"), 0);
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Fixed"));
    wintest::ExpectBox("", "This variable can not be deleted because it is a system variable, structure member or "
                           "DazozEroru", IDOK);
    wintest::PressButton(dlg, kVarPickDelete);
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Spare"));
    // An unreferenced variable still needs a confirmation. OK goes through with the deletion, and
    // the line must leave the list at once, while the dialog is open.
    wintest::ExpectBox("", "Delete Spare ?", IDOK);
    wintest::PressButton(dlg, kVarPickDelete);
    EXPECT_EQ(LineOf(dlg, "Spare"), -1);
    // Index -1 clears the list's selection, which gives the Delete command nothing to work on.
    SendDlgItemMessageA(dlg, kVarPickList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    wintest::ExpectBox("", "You must select a variable", IDOK);
    wintest::PressButton(dlg, kVarPickDelete);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_NE(Find("Used", TYPE_INTEGER), nullptr);
  EXPECT_NE(Find("Fixed", TYPE_INTEGER), nullptr);
  EXPECT_EQ(Find("Spare", TYPE_INTEGER), nullptr);
}

TEST_F(VarCommandTest, RenameAndResizeOfAString) {
  Symbol* text = StringVar("Greeting", "HelloWorld", 11);
  // The buffer has 11 bytes for ten characters and their terminator, while Size counts the
  // characters, so the resize dialog must show 10.
  text->Size = 10;
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Greeting"));
    wintest::ExpectDialog("DIALOG_RESIZE", [](HWND r) {
      EXPECT_EQ(ItemText(r, kResizeOldSize), "10");
      // Queued inside the filler, before the OK that raises it. The refused 1001 leaves the same
      // dialog open, so a valid size can be typed straight after it.
      wintest::ExpectBox("", "Size is not within the acceptable range (2 - 1000)", IDOK);
      wintest::TypeText(r, kResizeNewSize, "1001");
      wintest::PressButton(r, IDOK);
      wintest::TypeText(r, kResizeNewSize, "5");
      wintest::PressButton(r, IDOK);
    });
    wintest::PressButton(dlg, kVarPickResize);
    wintest::ExpectDialog("DIALOG_STRUCTNAME", [](HWND d) {
      wintest::ExpectBox("", "", IDOK);
      // The refused name likewise keeps the dialog open, and "Salute" goes into the same edit
      // field.
      wintest::TypeText(d, kStructNameEdit, "_PR_USER");  // in use
      wintest::PressButton(d, IDOK);
      wintest::TypeText(d, kStructNameEdit, "Salute");
      wintest::PressButton(d, IDOK);
    });
    // The line was chosen once, before the resize, so the selection has to survive that command
    // for the rename to act on the same variable.
    wintest::PressButton(dlg, kVarPickRename);
    EXPECT_GE(LineOf(dlg, "Salute"), 0);
    wintest::PressButton(dlg, IDCANCEL);
  });
  // The pointer taken at the start is still used here: rename and resize change the symbol in
  // place and do not replace it.
  EXPECT_STREQ(text->Name, "Salute");
  EXPECT_EQ(text->Size, 5);
  // Shrinking from 10 to 5 keeps the leading characters. The string is built from exactly five
  // bytes, so this check does not rely on a terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(text->Variable), 5), "Hello");
}

TEST_F(VarCommandTest, SetupOfSimpleValuesAndItsRefusals) {
  Symbol* n = Var("Count", TYPE_INTEGER);
  Symbol* flag = Var("Flag", TYPE_BOOLEAN);
  Symbol* arr = Var("Many", TYPE_INTEGER);
  // Being an array is enough for Setup to refuse it, whatever its element type.
  arr->ArraySize = 3;
  Symbol* delay = Var("Wait", 48);
  (void)delay;
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Count"));
    wintest::ExpectDialog("DIALOG_SETUP", [](HWND d) {
      wintest::ExpectBox("", "", IDOK);  // out of the type's range
      // Far above 2147483647, the largest 32-bit signed value. The dialog reports it and stays
      // open for the second attempt.
      wintest::TypeText(d, kSetupEdit, "99999999999");
      wintest::PressButton(d, IDOK);
      wintest::TypeText(d, kSetupEdit, "42");
      wintest::PressButton(d, IDOK);
    });
    wintest::PressButton(dlg, kVarPickSetup);
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Flag"));
    wintest::ExpectDialog("DIALOG_SETUP_BOOLEAN", [](HWND d) {
      // A boolean that has not been given a value is shown as false.
      EXPECT_EQ(IsDlgButtonChecked(d, kSetupFalse), BST_CHECKED);
      wintest::PressButton(d, kSetupTrue);
      wintest::PressButton(d, IDOK);
    });
    wintest::PressButton(dlg, kVarPickSetup);
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Many"));
    wintest::ExpectBox("", "You can not set up an array or a member of an array", IDOK);
    wintest::PressButton(dlg, kVarPickSetup);
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Wait"));
    wintest::ExpectBox("", "This variable cannot be setup. \n Use SetDelay dazozeroru !", IDOK);
    wintest::PressButton(dlg, kVarPickSetup);
    wintest::PressButton(dlg, IDCANCEL);
  });
  ASSERT_NE(n->Variable, nullptr);
  std::int32_t value = 0;
  // Values are raw bytes behind an untyped pointer, so they are copied out at their stored width:
  // 32 bits for an integer, 16 for a boolean.
  std::memcpy(&value, n->Variable, sizeof value);
  EXPECT_EQ(value, 42);
  ASSERT_NE(flag->Variable, nullptr);
  std::int16_t b = 0;
  std::memcpy(&b, flag->Variable, sizeof b);
  EXPECT_EQ(b, 1);
}

TEST(DefaultValues, TableOfTypes) {
  int bytes = 0;
  const char* var = nullptr;
  ASSERT_TRUE(DefaultValueOf(54, &bytes, &var));
  EXPECT_EQ(bytes, 18);
  EXPECT_STREQ(var, "DefToneParm");
  // The type is in the table but names no default variable. The pointer still holds "DefToneParm"
  // from the call before, so null here shows that the function overwrites it.
  ASSERT_TRUE(DefaultValueOf(48, &bytes, &var));
  EXPECT_EQ(var, nullptr);
  EXPECT_FALSE(DefaultValueOf(3, &bytes, &var));
}

// A variable that a block's field names is not deleted, with the model's
// message; the block keeps it.
TEST_F(VarCommandTest, DeleteOfAVariableABlockUsesIsRefused) {
  Symbol* counter = Var("Counter", TYPE_INTEGER);
  PBInstance* inst = nullptr;
  // Looks for a usable block type instead of fixing one, and stops at the first whose field really
  // ends up referring to the variable. A candidate needs a first field that is a plain edit and
  // accepts integers.
  for (int t = 1; t < kDazozEroruTypeCount && !inst; ++t) {
    const PBV* table = DazozEroruVerifyTable(t, nullptr);
    if (!table || !table[0].Name[0] || table[0].UIElement != PBV_EDIT || table[0].GotoStrs ||
        !((table[0].Allowed1 >> TYPE_INTEGER) & 1) || table[0].FieldRepresentation == 1)
      continue;
    // Starts as a failure, so a create call that does not report success is skipped.
    int failed = -1;
    char name[32];
    std::snprintf(name, sizeof name, "Uses%d", t);
    auto* made = static_cast<PBInstance*>(qrbCreateDazozEroru(t, name, failed, nullptr));
    if (!made || failed) continue;
    TDazozEroruEntries entries(made, 0, nullptr, 0, P());
    entries.SetFromText(0, "Counter");
    // Setting the text is not proof enough; the block is taken when the model itself counts it as
    // a user of the variable.
    if (CountBlocksUsingVariable("Counter") > 0) inst = made;
  }
  ASSERT_NE(inst, nullptr) << "a block type whose first field takes an integer variable";
  if (counter->RefCnt == 0) counter->RefCnt = 1;  // as the field's reference counts it
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Counter"));
    // Here the user can be found, so the answer is a flat refusal with OK, unlike the question
    // asked when the count has no user to show for it.
    wintest::ExpectBox("", "This variable can not be deleted because its being used in a DazozEroru or Voice "
                           "Sentence or Dorvane document", IDOK);
    wintest::PressButton(dlg, kVarPickDelete);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_NE(Find("Counter", TYPE_INTEGER), nullptr);
}

// A new variable of a user structure gets the default of each member of a
// parameter-structure type, element by element.
TEST_F(VarCommandTest, NewStructureVariableGetsTheDefaultsOfItsMembers) {
  Symbol* tone_default = Find("DefToneParm", 54);
  if (!tone_default) tone_default = Var("DefToneParm", 54);
  ASSERT_NE(tone_default, nullptr);
  if (!tone_default->Variable) tone_default->Variable = std::calloc(18, 1);
  // Marks the first byte of the default, which falls at the start of the Tone member in each
  // element.
  static_cast<unsigned char*>(tone_default->Variable)[0] = 0x11;
  StructDef* def = CreateStructDef("Holder", 0, 0, P());
  AddStructMember(def, "Before", TYPE_INTEGER, 1);
  AddStructMember(def, "Tone", 54, 1);
  owner_->PickFilter.AddStructs = -1;
  Run([&](HWND dlg) {
    ExpectMake("Holder", "Held", nullptr, "2", 0);
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::PressButton(dlg, IDCANCEL);
  });
  // A variable of a user structure is stored under the number its definition was given, so that
  // number is the type to search by.
  Symbol* held = Find("Held", def->TypeNum);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->Variable, nullptr);
  const int total = StructDefTotalSize(def);
  const int offset = StructDefMemberOffset(def, "Tone", nullptr, P());
  // Before comes first, so Tone cannot start at 0. If it did, the zero check and the marker check
  // below would read the same byte.
  ASSERT_GT(offset, 0);
  const auto* v = static_cast<const unsigned char*>(held->Variable);
  for (int e = 0; e < 2; ++e) {
    // With offset o and total size t, the marker is expected at o and at t + o. Both numbers come
    // from the definition, so the layout is not written into the test.
    EXPECT_EQ(v[e * total + offset], 0x11) << "element " << e;
    EXPECT_EQ(v[e * total], 0) << "the integer member stays zero";
  }
}

// Setup of a new ToneParms variable makes its value with the initial values
// before its form opens; a second Setup keeps what the form stored.
TEST_F(VarCommandTest, SetupOfAParameterStructureOpensItsFormOnANewValue) {
  Symbol* tone = Var("Tone", 54);
  std::int32_t at2 = 0, at10 = 0;
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, "Tone"));
    wintest::ExpectDialog("DIALOG_GETTONEPARMS_NA2", [&](HWND f) {
      char caption[64] = {};
      GetWindowTextA(f, caption, sizeof caption);
      EXPECT_STREQ(caption, "Setup ToneParms / Tone");
      // Checked while the form is still open: the value exists before the user has entered
      // anything. The two numbers are copied out here too, ahead of the Cancel.
      ASSERT_NE(tone->Variable, nullptr);
      // The four bytes start at offset 2, which is not aligned for a 32-bit integer, hence memcpy
      // instead of a cast.
      std::memcpy(&at2, static_cast<const unsigned char*>(tone->Variable) + 2, 4);
      std::memcpy(&at10, static_cast<const unsigned char*>(tone->Variable) + 10, 4);
      wintest::PressButton(f, IDCANCEL);
    });
    wintest::PressButton(dlg, kVarPickSetup);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(at2, -2049);
  EXPECT_EQ(at10, 2048);
}

// Setup of members of a built-in structure variable: a boolean member and a
// number member are stored at their offsets inside the variable's value.
TEST_F(VarCommandTest, SetupOfMembersStoresInsideTheVariablesValue) {
  Symbol* filter = Var("Filter", 56);  // AddrFParm: booleans first
  Symbol* vrec = Var("Recog", 51);     // VRecParm: NumNoAns, NumWrongAns, TimeToWait ...
  // Opens the member dialog on one variable from inside a running picker. The filler queues the
  // setup dialog for the member, so it is called before Setup is pressed.
  auto open_member = [&](Symbol* var, const char* member, const wintest::DialogFiller& fill) {
    Run([&](HWND dlg) {
      auto* picker = dynamic_cast<TVarPick*>(TWindow::FromHandle(dlg));
      ASSERT_NE(picker, nullptr);
      // The picker is told the variable and its structure directly, in place of choosing a line.
      // Both must be set before the member dialog, which is handed this picker, is executed.
      picker->SetupSymbol = var;
      picker->ChosenStruct = P()->FindStructDef(var->Type);
      wintest::ExpectDialog("DIALOG_MEM", [&](HWND m) {
        const LRESULT i = SendDlgItemMessageA(m, kStructMemList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(member));
        ASSERT_GE(i, 0) << member;
        SendDlgItemMessageA(m, kStructMemList, LB_SETCURSEL, i, 0);
        fill(m);
        wintest::PressButton(m, kStructMemSetup);
        wintest::PressButton(m, IDCANCEL);
      });
      TStructMem mem(picker, "DIALOG_MEM", owner_.get(), 1, picker);
      mem.Execute();
      wintest::PressButton(dlg, IDCANCEL);
    });
  };
  open_member(filter, "AllowLocal", [](HWND) {
    wintest::ExpectDialog("DIALOG_SETUP_BOOLEAN", [](HWND d) {
      char caption[64] = {};
      GetWindowTextA(d, caption, sizeof caption);
      EXPECT_STREQ(caption, "Setup variable Filter.AllowLocal");
      wintest::PressButton(d, kSetupTrue);
      wintest::PressButton(d, IDOK);
    });
  });
  ASSERT_NE(filter->Variable, nullptr);
  std::int16_t flag = 0;
  // The member is read from the start of the value, as the booleans come first in this structure.
  std::memcpy(&flag, filter->Variable, sizeof flag);
  EXPECT_EQ(flag, 1);

  open_member(vrec, "TimeToWait", [](HWND) {
    wintest::ExpectDialog("DIALOG_SETUP", [](HWND d) {
      wintest::TypeText(d, kSetupEdit, "1234");
      wintest::PressButton(d, IDOK);
    });
  });
  ASSERT_NE(vrec->Variable, nullptr);
  const int offset = StructDefMemberOffset(P()->FindStructDef(51), "TimeToWait", nullptr, P());
  // A member that is not found must not turn into a read in front of the value.
  ASSERT_GE(offset, 0);
  std::int32_t wait = 0;
  std::memcpy(&wait, static_cast<const unsigned char*>(vrec->Variable) + offset, sizeof wait);
  EXPECT_EQ(wait, 1234);
}

// Setup of a variable of each digit-entry, menu, message, file and mail
// parameter type: the form opens on its template with the variable's name
// in its caption, shows the stored value, keeps an edit on Done and leaves
// the value as it was on Cancel.
TEST_F(VarCommandTest, SetupOfEntryAndMenuParametersOpensTheirForms) {
  // One row per type. The caption is a prefix to which the variable's name is added, and box,
  // offset and width tie a check box to the bytes that hold its state.
  struct Case {
    int type;
    const char* resource;
    const char* caption;
    int box;     // a check box of the form
    int offset;  // the member it stores 1 into
    int width;
    bool const_locks;  // a constant's form has Done disabled
  } cases[] = {
      {9, "RZ_VCE_ENTDIG_KPARM", "Setup Keyboard Digits Entry Param / ", 441, 28, 2, false},
      {10, "RZ_VCE_ENTDIG_SPARM", "Setup Speech Digits Entry Param / ", 441, 12, 2, false},
      {11, "RZ_VCE_ENTDIG_PARM", "Setup Other Param / ", 441, 0, 4, false},
      {13, "DIALOG_MSGPARM", "Setup MessageParms / ", 195, 2, 2, false},
      {14, "DIALOG_ENTRYPARMS", "Setup EntryParms / ", 404, 22, 2, true},
      {23, "RZ_VCE_VCEMNU_KPARM", "Setup Menu Keypad Param / ", 441, 0, 2, false},  // the held bytes
      {24, "RZ_VCE_VCEMNU_SPARM", "Setup Speech Menu Entry Param / ", 442, 14, 2, false},
      {25, "RZ_VCE_ENTDIG_PARM", "Setup Other Param / ", 441, 0, 4, false},
      {36, "DIALOG_FILEPARMS", "Setup FileParms / ", 484, 22, 2, true},
      {37, "DIALOG_FILEPARMS", "Setup MailParms / ", 484, 22, 2, true},
  };
  // Each without a value, and with the default value a new variable gets
  // (a menu keypad value holds 2 bytes of its form's 4).
  for (bool with_default : {false, true})
  for (const Case& c : cases) {
    // The passes share one model, so each gets names of its own: V9, D9 and later K9 for type 9.
    const std::string name = (with_default ? "D" : "V") + std::to_string(c.type);
    SCOPED_TRACE(name);
    Symbol* v = Var(name.c_str(), c.type);
    ASSERT_NE(v, nullptr);
    if (with_default) {
      ASSERT_TRUE(GiveDefaultValue(P(), v, nullptr));
    }
    const ParamFormInfo* info = FindParamForm(c.type);
    ASSERT_NE(info, nullptr);
    // Reads the pointer at the time of the call, since Setup may only then have made the value.
    // For type 9 it takes two bytes at offset 28, for type 11 four bytes at offset 0.
    auto member = [&] {
      const auto* at = static_cast<const unsigned char*>(v->Variable) + c.offset;
      return c.width == 2 ? std::int32_t(le::GetS16(at)) : le::GetS32(at);
    };
    std::vector<unsigned char> after_ok;
    Run([&](HWND dlg) {
      const int line = LineOf(dlg, name.c_str());
      ASSERT_GE(line, 0);
      // A new value: the box is clear; checking it survives Done.
      wintest::ChooseItem(dlg, kVarPickList, line);
      wintest::ExpectDialog(c.resource, [&](HWND f) {
        char caption[96] = {};
        GetWindowTextA(f, caption, sizeof caption);
        EXPECT_EQ(caption, std::string(c.caption) + name);
        EXPECT_EQ(IsDlgButtonChecked(f, c.box), BST_UNCHECKED);
        wintest::PressButton(f, c.box);
        wintest::PressButton(f, IDOK);
      });
      wintest::PressButton(dlg, kVarPickSetup);
      ASSERT_NE(v->Variable, nullptr);
      EXPECT_EQ(member(), 1);
      // Takes the smaller of the form's and the value's size, so the copy stays inside the value:
      // 2 bytes for type 23, not the form's 4.
      after_ok.assign(static_cast<const unsigned char*>(v->Variable),
                      static_cast<const unsigned char*>(v->Variable) + std::min(info->Size, ValueSize(c.type)));
      // Opened again it shows what was stored; clearing the box and
      // cancelling leaves the value.
      wintest::ChooseItem(dlg, kVarPickList, line);
      wintest::ExpectDialog(c.resource, [&](HWND f) {
        EXPECT_EQ(IsDlgButtonChecked(f, c.box), BST_CHECKED);
        wintest::PressButton(f, c.box);
        wintest::PressButton(f, IDCANCEL);
      });
      wintest::PressButton(dlg, kVarPickSetup);
      wintest::PressButton(dlg, IDCANCEL);
    });
    // A failed ASSERT inside the script leaves just the lambda. Without this check the comparison
    // below would then cover zero bytes and pass.
    ASSERT_FALSE(after_ok.empty());
    // Compares the whole saved value, so a cancelled form that altered some other member would
    // show up as well.
    EXPECT_EQ(std::memcmp(v->Variable, after_ok.data(), after_ok.size()), 0);
  }
  // A constant: the forms that take the read-only flag open with Done
  // disabled.
  for (const Case& c : cases) {
    const std::string name = "K" + std::to_string(c.type);
    SCOPED_TRACE(name);
    Symbol* v = Var(name.c_str(), c.type);
    ASSERT_NE(v, nullptr);
    // Set before the picker runs, as the form takes its state from the symbol when it opens.
    v->IsConst = 1;
    Run([&](HWND dlg) {
      wintest::ChooseItem(dlg, kVarPickList, LineOf(dlg, name.c_str()));
      wintest::ExpectDialog(c.resource, [&](HWND f) {
        // Checked both ways: Done must be disabled for types 14, 36 and 37 and must stay enabled
        // for the others.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(f, IDOK)) == FALSE, c.const_locks);
        wintest::PressButton(f, IDCANCEL);
      });
      wintest::PressButton(dlg, kVarPickSetup);
      wintest::PressButton(dlg, IDCANCEL);
    });
  }
}
