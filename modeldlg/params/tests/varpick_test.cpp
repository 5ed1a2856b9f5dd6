// The variable picker: which lines a filter lists, the array index rules,
// Done's refusals, and the descent into structure members, driven through
// the scripted-answer hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <windows.h>


#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/structdef.h>
#include <modeldlg/varpick.h>

#include "../../../model/tests/test_util.h"
#include "params_fixture.h"

namespace {

// Without the system variables, so that the lists hold only what a test
// makes.
struct VarPickTest : paramstest::DialogTest {
  // Lent to the program as its current page by OnPage, so it has to live as long as the test.
  Symbol page{};
  void TearDown() override {
    // The base destructor deletes the program after this fixture's page is gone, so the program
    // must let go of it first.
    program.SetCurrentPage(nullptr);
    DialogTest::TearDown();
  }
  // Fills the picker's lines for a filter and cuts each at its first space, so "Limit
  // \t[Constant]\t" becomes "Limit". The names are sorted, which keeps the expectations
  // independent of the order of collection.
  std::vector<std::string> Lines(const PickFilterRecord& f, int value_kind = 0) {
    std::vector<VarPickLine> lines;
    CollectVarPickLines(&program, f, value_kind, lines);
    std::vector<std::string> out;
    for (const VarPickLine& l : lines) {
      // The flag and the leading "@" must agree, since both mark a line that leads to structure
      // members.
      EXPECT_EQ(l.Structured, l.Text[0] == '@');
      out.push_back(l.Text.substr(0, l.Text.find(' ')));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Only the page's name is filled in; it is what page-local variables are matched with.
  void OnPage(const char* name) {
    std::strcpy(page.Name, name);
    program.SetCurrentPage(&page);
  }
  // A user structure "Rec" {Count integer, Flag boolean} and a variable.
  Symbol* RecordVariable(const char* name, int array_size = 0) {
    StructDef* d = program.FindStructDefByName("Rec");
    // The definition is made once and shared, so a second record variable in a test gets the same
    // type number.
    if (!d) {
      d = CreateStructDef("Rec", 0, 0, &program);
      AddStructMember(d, "Count", TYPE_INTEGER, 1);
      AddStructMember(d, "Flag", TYPE_BOOLEAN, 1);
    }
    // One element takes the whole record: 4 bytes of integer and 2 of boolean, 6 in all.
    return AddVariable(program, name, d->TypeNum, StructDefTotalSize(d), array_size);
  }
  // Searches from the top (-1) for a line that begins with the prefix, ignoring case, and gives
  // LB_ERR when there is none. Callers add the character after the name, as in "Table[", to pin
  // the line down.
  static int Find(HWND dlg, int list, const char* prefix) {
    return static_cast<int>(SendDlgItemMessageA(dlg, list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(prefix)));
  }
  // Sends the dialog the notification a list box gives its parent on a double click. It moves no
  // selection, so a test chooses the line first.
  static void DoubleClick(HWND dlg, int list) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(list, LBN_DBLCLK), reinterpret_cast<LPARAM>(GetDlgItem(dlg, list)));
  }
  // Reads the control's own style bit, because IsWindowVisible would also depend on the parent
  // being visible.
  static bool Shown(HWND dlg, int id) { return (GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0; }
};

// Filters hold one bit for each type number.
constexpr std::uint32_t kInts = 1u << TYPE_INTEGER;
constexpr std::uint32_t kStrings = 1u << TYPE_STRING;

TEST_F(VarPickTest, FilterChoosesTypesArraysAndConstants) {
  AddVariable(program, "Count", TYPE_INTEGER);
  AddVariable(program, "Table", TYPE_INTEGER, 1, 5);
  AddVariable(program, "Text", TYPE_STRING, 40);
  Symbol* limit = AddVariable(program, "Limit", TYPE_INTEGER);
  limit->IsConst = 1;
  Symbol* hidden = AddVariable(program, "Hidden", TYPE_INTEGER);
  hidden->Invisible = 1;
  Symbol* gone = AddVariable(program, "Gone", TYPE_INTEGER);
  gone->Deleted = 1;

  using V = std::vector<std::string>;
  // The fifth filter field steers arrays: 0 lists them along with the rest, -1 drops them and 1
  // keeps nothing else. A value kind of 2 drops the constant Limit. Hidden and Gone match the
  // integer mask too, but must not turn up in any case.
  const struct {
    const char* what;
    PickFilterRecord filter;
    int value_kind;
    V lines;
  } cases[] = {
      {"integers, any", {kInts, 0, 0, 0, 0, 0}, 0, V{"Count", "Limit", "Table[5]"}},
      {"no arrays", {kInts, 0, 0, 0, -1, 0}, 0, V{"Count", "Limit"}},
      {"only arrays", {kInts, 0, 0, 0, 1, 0}, 0, V{"Table[5]"}},
      {"variables only", {kInts, 0, 0, 0, 0, 0}, 2, V{"Count", "Table[5]"}},
      {"strings", {kStrings, 0, 0, 0, 0, 0}, 0, V{"Text"}},
  };
  for (const auto& c : cases) {
    V got = Lines(c.filter, c.value_kind);
    // The system variables of a new program are of other kinds or
    // invisible; keep to the ones made here.
    std::erase_if(got, [](const std::string& s) { return s[0] == '_'; });
    EXPECT_EQ(got, c.lines) << c.what;
  }
  EXPECT_EQ(VarPickLineText(limit), "Limit \t[Constant]\t");
  // Scope 2 adds its remark after the second tab, which is present even when there is nothing to
  // follow it.
  limit->Scope = 2;
  EXPECT_EQ(VarPickLineText(limit), "Limit \t[Constant]\t[Parameter]");
}

TEST_F(VarPickTest, PageLocalNamesFollowTheCurrentPage) {
  AddVariable(program, "Shared", TYPE_INTEGER);
  // The part before the "$" names the page a variable belongs to.
  AddVariable(program, "P1$Mine", TYPE_INTEGER);
  AddVariable(program, "P2$Theirs", TYPE_INTEGER);
  const PickFilterRecord ints{kInts, 0, 0, 0, 0, 0};
  using V = std::vector<std::string>;
  auto mine = [&] {
    V got = Lines(ints);
    std::erase_if(got, [](const std::string& s) { return s[0] == '_'; });
    return got;
  };
  OnPage("Main");
  // On a page with another name neither local variable is listed.
  EXPECT_EQ(mine(), (V{"Shared"}));
  OnPage("P1");
  EXPECT_EQ(mine(), (V{"P1$Mine", "Shared"}));
  // Mode 0 hides page-local variables even though their own page is still the current one.
  program.VarPickMode = 0;
  EXPECT_EQ(mine(), (V{"Shared"}));
  program.VarPickMode = 1;
}

TEST_F(VarPickTest, StructuredVariablesAreListedPlainlyAndAsMemberLines) {
  RecordVariable("Order");
  using V = std::vector<std::string>;
  auto mine = [&](const PickFilterRecord& f) {
    V got = Lines(f);
    std::erase_if(got, [](const std::string& s) { return s[0] == '_' || s.starts_with("@_"); });
    return got;
  };
  // Integers: only the member line; with every user structure also plainly.
  EXPECT_EQ(mine({kInts, 0, 0, 0, 0, 0}), (V{"@Order"}));
  EXPECT_EQ(mine({kInts, 0, -1, 0, 0, 0}), (V{"@Order", "Order"}));
  // The record has no string member, so not even its "@" line is listed.
  EXPECT_EQ(mine({kStrings, 0, 0, 0, 0, 0}), V{});
  // By size (6 bytes) and nothing else in that mode.
  AddVariable(program, "Count", TYPE_INTEGER);
  EXPECT_EQ(mine({kInts, 0, 2, 6, 0, 0}), (V{"Order"}));
  EXPECT_EQ(mine({kInts, 0, 2, 7, 0, 0}), V{});
  // Marks are left at 0 for the next filling.
  for (const StructDef* d = program.Structures->First; d; d = d->NextDef) EXPECT_EQ(d->PutInCurListBox, 0);
}

TEST_F(VarPickTest, ArrayIndexTexts) {
  AddVariable(program, "Pos", TYPE_INTEGER);
  AddVariable(program, "Menu", 12);
  // Typed indexes count from 1 and come back counted from 0, so with five elements "5" gives 4 and
  // "6" is refused. A leading quote is skipped, "2.7" is cut to 2 and gives 1, and the name of a
  // number variable is accepted with index 0.
  const struct {
    const char* text;
    int valid;
    int index;
  } cases[] = {{"", 0, -1},  {"0", 0, -1},   {"1", 1, 0},     {"'3", 1, 2},  {"5", 1, 4},
               {"6", 0, -1}, {"2.7", 1, 1},  {"Pos", 1, 0},   {"Nope", 0, -1}, {"-1", 0, -1}};
  for (const auto& c : cases) {
    // The odd start value shows that a refusal writes -1 too and does not leave the variable
    // alone.
    int index = 99;
    EXPECT_EQ(CheckArrayIndexText(&program, c.text, 5, &index), c.valid) << c.text;
    EXPECT_EQ(index, c.index) << c.text;
  }
}

// An index text and whether Done accepts it.
struct PickCase {
  const char* index;
  bool accepted;
};

TEST_F(VarPickTest, DoneOnAnArrayChecksTheIndex) {
  AddVariable(program, "Table", TYPE_INTEGER, 1, 5);
  AddVariable(program, "Pos", TYPE_INTEGER);
  AddVariable(program, "Menu", 12);
  // "Menu" names an existing variable, but one of a structure type, so it cannot serve as an
  // index.
  const PickCase cases[] = {{"", false}, {"0", false}, {"6", false}, {"Menu", false},
                            {"1", true}, {"Pos", true}};
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.index);
    TGenericForm owner(nullptr, "FAKE");
    // Array setting 2 lists arrays and leaves the choice between one element and the whole to the
    // user.
    owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, 2, 0};
    TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
    // The answer has to be queued before the dialog runs, since the box comes up while Done is
    // being handled.
    if (!c.accepted) wintest::ExpectBox("", "Invalid array index", IDOK);
    wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
      wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "Table["));
      // The details show the bare name, without the size in brackets that the list line has.
      EXPECT_EQ(Text(dlg, kVarPickName), "Table");
      EXPECT_EQ(Text(dlg, kVarPickType), "integer");
      EXPECT_EQ(Text(dlg, kVarPickScope), "Global");
      EXPECT_TRUE(Shown(dlg, kVarPickIndexEdit));
      wintest::TypeText(dlg, kVarPickIndexEdit, c.index);
      wintest::PressButton(dlg, IDOK);
      // A refused Done leaves the dialog open, so the script has to end it with Cancel.
      if (!c.accepted) wintest::PressButton(dlg, IDCANCEL);
    });
    const int rc = picker.Execute();
    EXPECT_EQ(rc, c.accepted ? IDOK : IDCANCEL);
    if (c.accepted) {
      ASSERT_NE(owner.PickedRef.Index, nullptr);
      EXPECT_STREQ(owner.PickedRef.Sym->Name, "Table");
      // A variable index is kept as a reference to its symbol, a typed number as a constant of
      // type smallinteger. For "1" the element index is 0.
      if (std::strcmp(c.index, "Pos") == 0) {
        EXPECT_STREQ(owner.PickedRef.Index->SymbolPtr->Name, "Pos");
      } else {
        EXPECT_EQ(owner.PickedRef.Index->ConstType, TYPE_SMALLINTEGER);
        EXPECT_EQ(picker.ElementIndex, 0);
      }
    }
    if (!c.accepted) {
      ASSERT_FALSE(wintest::BoxesSeen().empty());
      EXPECT_EQ(wintest::BoxesSeen().back().caption, "");
      EXPECT_EQ(wintest::BoxesSeen().back().type & MB_ICONMASK, UINT(MB_ICONSTOP));
    }
    // Checked in every round, so that an unused answer is reported under the index that left it
    // behind.
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
}

TEST_F(VarPickTest, WholeArrayFollowsTheFilter) {
  AddVariable(program, "Table", TYPE_INTEGER, 1, 5);
  // The array setting rules the whole-array box: with 0 it is clear and locked, with 1 ticked and
  // locked, which also shuts off the index button, and with 2 it is clear and free to change.
  const struct {
    int whole;
    bool checked, box_enabled, index_enabled;
  } cases[] = {{0, false, false, true}, {1, true, false, false}, {2, false, true, true}};
  for (const auto& c : cases) {
    TGenericForm owner(nullptr, "FAKE");
    owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, static_cast<std::int16_t>(c.whole), 0};
    TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
    wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
      wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "Table["));
      EXPECT_EQ(IsDlgButtonChecked(dlg, kVarPickWholeArray) == BST_CHECKED, c.checked) << c.whole;
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, kVarPickWholeArray)) != 0, c.box_enabled) << c.whole;
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, kVarPickIndexButton)) != 0, c.index_enabled) << c.whole;
      // Resizing depends on the line being an array, not on the filter.
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kVarPickResize)));
      wintest::PressButton(dlg, IDCANCEL);
    });
    picker.Execute();
  }
}

TEST_F(VarPickTest, StructuredLineIsRefusedAndAMemberIsChosenByDoubleClick) {
  RecordVariable("Order");
  // Done on the member line is refused.
  {
    TGenericForm owner(nullptr, "FAKE");
    owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, 0, 0};
    TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
    wintest::ExpectBox("", "You can not select a structure member reference (@Variable); Double-click on it to see "
                           "the structure members", IDOK);
    wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
      wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "@Order"));
      EXPECT_EQ(Text(dlg, kVarPickName), "@Order");
      EXPECT_EQ(Text(dlg, kVarPickType), "Rec");
      wintest::PressButton(dlg, IDOK);
      // The refusal kept the picker open; Cancel ends it, and Execute reports that.
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(picker.Execute(), IDCANCEL);
  }
  // Through the library's export: a double click descends, a double click on
  // a plain member chooses it and closes both dialogs with OK.
  std::string member_caption;
  // The scripts for both dialogs are queued before the picker starts. The double click opens the
  // member dialog from inside this callback, so the second script runs before the first has
  // returned.
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "@Order"));
    DoubleClick(dlg, kVarPickList);
  });
  wintest::ExpectDialog("DIALOG_MEM", [&](HWND dlg) {
    char caption[128] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    member_caption = caption;
    // Only the member of an accepted type is listed.
    EXPECT_EQ(SendDlgItemMessageA(dlg, kStructMemList, LB_GETCOUNT, 0, 0), 1);
    wintest::ChooseItem(dlg, kStructMemList, 0);
    DoubleClick(dlg, kStructMemList);
  });
  // Receives the choice as a symbol and a member number; it starts zeroed.
  SymbolRef ref{};
  const SymbolKindMask kinds{kInts, 0, 0, 0};
  EXPECT_EQ(RunVariablePicker(&program, nullptr, kinds, &ref), 1);
  // The caption was copied inside the script because the window is gone by now.
  EXPECT_EQ(member_caption, "Choose StructMember / Order");
  ASSERT_NE(ref.SymbolPtr, nullptr);
  EXPECT_STREQ(ref.SymbolPtr->Name, "Order");
  // The reference holds the member's number, which is looked up here by name in the variable's own
  // structure.
  EXPECT_EQ(ref.StructMemNum, StructMemberNum(ref.SymbolPtr->Type, "Count", &program));
  // The caller releases what the picker put into the reference.
  ReleaseSymbolRefData(ref);
}

TEST_F(VarPickTest, SecondLevelMemberOfABuiltInStructureMember) {
  StructDef* d = CreateStructDef("Holder", 0, 0, &program);
  AddStructMember(d, "Name", TYPE_STRING, 10);
  AddStructMember(d, "Menu", 12, 1);  // MenuParm: smallinteger and integer members
  Symbol* var = AddVariable(program, "Box", d->TypeNum, StructDefTotalSize(d));
  ASSERT_NE(var, nullptr);
  std::vector<std::string> level1, level2;
  std::string caption2;
  // Reads the member list in the order shown, so the expectations below also fix that order.
  auto lines = [](HWND dlg) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendDlgItemMessageA(dlg, kStructMemList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buf[64] = {};
      SendDlgItemMessageA(dlg, kStructMemList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      out.emplace_back(buf);
    }
    return out;
  };
  // Three dialogs nest here: the picker, the members of Box and the members of Menu. The two
  // scripts for DIALOG_MEM are used in the order they are queued, so the first must be the outer
  // level.
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "@Box"));
    DoubleClick(dlg, kVarPickList);
  });
  wintest::ExpectDialog("DIALOG_MEM", [&](HWND dlg) {
    level1 = lines(dlg);
    // Done on the "@" line is refused until a member below it is chosen.
    wintest::ChooseItem(dlg, kStructMemList, 0);
    wintest::PressButton(dlg, IDOK);
    DoubleClick(dlg, kStructMemList);
  });
  wintest::ExpectBox("", "You can not select a structure member reference (@Variable); Double-click on it to see "
                         "the structure members", IDOK);
  wintest::ExpectDialog("DIALOG_MEM", [&](HWND dlg) {
    level2 = lines(dlg);
    char caption[96] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    caption2 = caption;
    wintest::ChooseItem(dlg, kStructMemList, 0);
    // Done on a plain member of the inner level ends all three dialogs, and no script presses
    // anything further.
    wintest::PressButton(dlg, IDOK);
  });
  SymbolRef ref{};
  // Only smallintegers are accepted, which keeps the string member Name out of the first level.
  const SymbolKindMask kinds{1u << TYPE_SMALLINTEGER, 0, 0, 0};
  ASSERT_EQ(RunVariablePicker(&program, nullptr, kinds, &ref), 1);
  // Menu appears twice, once as the "@" line to descend by and once plainly.
  EXPECT_EQ(level1, (std::vector<std::string>{"@Menu", "Menu"}));
  ASSERT_FALSE(level2.empty());
  EXPECT_EQ(level2[0], "IntroPause");
  // The caption of the second level carries the whole path so far.
  EXPECT_EQ(caption2, "Choose StructMember / Box.Menu");
  EXPECT_EQ(ref.SymbolPtr, var);
  EXPECT_EQ(ref.StructMemNum, StructMemberNum(d->TypeNum, "Menu", &program));
  // The second number counts within the inner structure, type 12, and not within Holder.
  EXPECT_EQ(ref.Struct2MemNum, StructMemberNum(12, "IntroPause", &program));
  char text[128] = {};
  program.FormatSymbolRef(text, sizeof text, &ref);
  EXPECT_STREQ(text, "Box.Menu.IntroPause");
  ReleaseSymbolRefData(ref);
}

TEST_F(VarPickTest, PreviousChoiceIsSelectedOnOpening) {
  AddVariable(program, "Alpha", TYPE_INTEGER);
  Symbol* beta = AddVariable(program, "Beta", TYPE_INTEGER);
  TGenericForm owner(nullptr, "FAKE");
  owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, 0, 0};
  // The owner's last choice is set by hand; the picker has to find its line without any help from
  // the script.
  owner.PickedRef.Sym = beta;
  TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, kVarPickName), "Beta");
    EXPECT_FALSE(Shown(dlg, kVarPickIndexEdit));
    // A plain variable has no elements, so the index edit is hidden and resizing is off.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kVarPickResize)));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(picker.Execute(), IDOK);
  EXPECT_EQ(owner.PickedRef.Sym, beta);
  // Done without a new choice gives back the same variable, and a plain one gets no index.
  EXPECT_EQ(owner.PickedRef.Index, nullptr);
}

TEST_F(VarPickTest, ListIsInTheListBoxOrder) {
  // The names mix case, digits and underscores because byte order differs from list box order
  // there: by bytes "Zed" comes before "alpha2", while a comparison without case puts it after.
  for (const char* n : {"beta", "Alpha", "alpha2", "Zed", "a_b", "AB", "ab1", "B"}) AddVariable(program, n, TYPE_INTEGER);
  AddVariable(program, "Table", TYPE_INTEGER, 1, 3);
  TGenericForm owner(nullptr, "FAKE");
  owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, 0, 0};
  TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    const int n = static_cast<int>(SendDlgItemMessageA(dlg, kVarPickList, LB_GETCOUNT, 0, 0));
    // Eight plain variables and one array; the loops below rely on this count.
    ASSERT_EQ(n, 9);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
      char buf[80] = {};
      SendDlgItemMessageA(dlg, kVarPickList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      texts.emplace_back(buf);
      // Each line keeps its own symbol.
      auto* s = reinterpret_cast<Symbol*>(SendDlgItemMessageA(dlg, kVarPickList, LB_GETITEMDATA, i, 0));
      ASSERT_NE(s, nullptr);
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // line begins with its symbol's name.
      EXPECT_EQ(texts.back().rfind(s->Name, 0), 0u);
    }
    // Equal neighbours are allowed; only a line that sorts before the one above it fails.
    for (int i = 1; i < n; ++i) EXPECT_LE(lstrcmpiA(texts[i - 1].c_str(), texts[i].c_str()), 0) << texts[i];
    // A line added later by a command goes to its sorted place.
    const LRESULT at = SendDlgItemMessageA(dlg, kVarPickList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Beta0 \t\t"));
    // After the insertion the positions run from 0 to n, so these two checks rule out the top and
    // the end of the list. "Alpha" has to stay above the new line and "Zed" below it.
    EXPECT_GT(at, 0);
    EXPECT_LT(at, n);
    wintest::PressButton(dlg, IDCANCEL);
  });
  picker.Execute();
}

// A form's field: the form runs the picker; a member chosen in the member
// dialog ends the picker through UM_CLOSEPICKER to the form, and the field
// shows the member reference.
TEST_F(VarPickTest, MemberPickedForAFormFieldClosesThePickerThroughTheForm) {
  RecordVariable("Order");
  // The rows live on the stack and are only lent to the form.
  PBV rows[2] = {};
  std::strcpy(rows[0].Name, "Amount");
  rows[0].UIElement = 3;
  rows[0].FieldRepresentation = 2;
  // The field takes integers, so of the record's two members just Count is on offer.
  rows[0].Allowed1 = kInts;
  TGenericForm form(nullptr, "DIALOG_VRECPARMS");
  form.Rows = rows;
  std::string field;
  wintest::ExpectDialog("DIALOG_VRECPARMS", [&](HWND dlg) {
    HWND edit = GetDlgItem(dlg, 601);
    // The call returns after the picker and the member dialog have closed, so the edit can be read
    // on the next line.
    form.PickField(0, edit, 1);
    field = Text(dlg, 601);
    wintest::PressButton(dlg, IDCANCEL);
  });
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "@Order"));
    DoubleClick(dlg, kVarPickList);
  });
  wintest::ExpectDialog("DIALOG_MEM", [&](HWND dlg) {
    wintest::ChooseItem(dlg, kStructMemList, 0);
    wintest::PressButton(dlg, IDOK);
  });
  form.Execute();
  // Taken back before the form is destroyed, as the form does not own the array.
  form.Rows = nullptr;
  EXPECT_EQ(field, "Order.Count");
}

TEST_F(VarPickTest, IndexButtonPicksANumberVariable) {
  AddVariable(program, "Table", TYPE_INTEGER, 1, 5);
  // The only variable the index dialog may offer: Name is a string, and Table and Many are arrays.
  AddVariable(program, "Pos", TYPE_SMALLINTEGER);
  AddVariable(program, "Name", TYPE_STRING, 20);
  AddVariable(program, "Many", TYPE_INTEGER, 1, 4);
  TGenericForm owner(nullptr, "FAKE");
  owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, 2, 0};
  TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "Table["));
    // The index dialog runs inside this press, so the edit is already filled when the next line
    // reads it.
    wintest::PressButton(dlg, kVarPickIndexButton);
    EXPECT_EQ(Text(dlg, kVarPickIndexEdit), "Pos");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("DIALOG_INDEX", [&](HWND dlg) {
    // Numbers only, no arrays, no strings.
    EXPECT_EQ(SendDlgItemMessageA(dlg, kVarPickList, LB_GETCOUNT, 0, 0), 1);
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Select Array Index");
    wintest::PressButton(dlg, kVarPickIndexButton);  // nothing in index mode
    // The script chooses no line first; Done takes the one that is listed.
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(picker.Execute(), IDOK);
  ASSERT_NE(owner.PickedRef.Index, nullptr);
  // The index is the picked variable itself, not a number taken from it.
  EXPECT_STREQ(owner.PickedRef.Index->SymbolPtr->Name, "Pos");
}

// The managing setting: the parent is the program's own window.
std::vector<int> g_commands;
// Takes the place of the command handler and keeps the commands in the order they come.
void RecordCommand(TBaseDialog*, int command) { g_commands.push_back(command); }

TEST_F(VarPickTest, ManagingSettingSetsUpOnDoubleClickAndRefusesStructuredArrays) {
  AddVariable(program, "Count", TYPE_INTEGER);
  RecordVariable("Orders", 3);
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Giving the program the same window as the picker's parent is what turns the managing setting
  // on.
  program.Window = window;
  TWindow parent(window);
  TGenericForm owner(&parent, "FAKE");
  owner.PickFilter = PickFilterRecord{kInts, 0, -1, 0, 0, 0};
  const TVarPick::CommandHandler wired = TVarPick::GetCommandHandler();
  TVarPick::SetCommandHandler(RecordCommand);
  g_commands.clear();
  {
    TVarPick picker(&parent, "DIALOG_VAR", &owner, 1, 0);
    EXPECT_TRUE(picker.Managing());
    // Queued for the double click on "@Orders", a variable with three records.
    wintest::ExpectBox("", "You can not set up an array or a member of an array", IDOK);
    wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
      wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "Count "));
      DoubleClick(dlg, kVarPickList);
      // Outside this setting a double click would choose the variable and close the picker; here
      // it runs the setup command and the dialog stays.
      EXPECT_TRUE(IsWindow(dlg));
      wintest::PressButton(dlg, kVarPickRename);
      wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "@Orders"));
      DoubleClick(dlg, kVarPickList);
      wintest::PressButton(dlg, IDCANCEL);
    });
    picker.Execute();
  }
  // One setup from the double click on Count and one rename from the button. The refused array
  // must not add a second setup.
  EXPECT_EQ(g_commands, (std::vector<int>{kVarPickSetup, kVarPickRename}));
  // The handler is a static setting, so the recording one would otherwise stay for later tests.
  TVarPick::SetCommandHandler(wired);
  // The program is deleted later, in the fixture's destructor, and must not keep the handle of a
  // destroyed window.
  program.Window = nullptr;
  DestroyWindow(window);
}

TEST_F(VarPickTest, ChosenIndexIsShownOnTheNextOpening) {
  AddVariable(program, "Table", TYPE_INTEGER, 1, 5);
  AddVariable(program, "Pos", TYPE_INTEGER);
  TGenericForm owner(nullptr, "FAKE");
  owner.PickFilter = PickFilterRecord{kInts, 0, 0, 0, 2, 0};
  // A typed number and a variable's name are stored differently, so both have to make the round
  // trip.
  for (const char* index : {"3", "Pos"}) {
    SCOPED_TRACE(index);
    {
      // This picker is gone before the next one is made, so the choice can survive only in the
      // owner.
      TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
      wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
        wintest::ChooseItem(dlg, kVarPickList, Find(dlg, kVarPickList, "Table["));
        wintest::TypeText(dlg, kVarPickIndexEdit, index);
        wintest::PressButton(dlg, IDOK);
      });
      ASSERT_EQ(picker.Execute(), IDOK);
    }
    TVarPick again(nullptr, "DIALOG_VAR", &owner, 1, 0);
    wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
      EXPECT_EQ(Text(dlg, kVarPickName), "Table");
      // The edit shows the text as it was typed, counted from 1 for a number.
      EXPECT_EQ(Text(dlg, kVarPickIndexEdit), index);
      EXPECT_FALSE(On(dlg, kVarPickWholeArray));
      wintest::PressButton(dlg, IDCANCEL);
    });
    again.Execute();
  }
  // Without an index the whole array was chosen.
  owner.ClearPickedRef();
  owner.PickedRef.Sym = program.FindSymbol("Table", TYPE_INTEGER);
  TVarPick whole(nullptr, "DIALOG_VAR", &owner, 1, 0);
  wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
    EXPECT_TRUE(On(dlg, kVarPickWholeArray));
    // With the whole array chosen there is no element to name, so the edit is locked.
    EXPECT_FALSE(Enabled(dlg, kVarPickIndexEdit));
    wintest::PressButton(dlg, IDCANCEL);
  });
  whole.Execute();
}

TEST_F(VarPickTest, FormsGetThisPicker) {
  EXPECT_NE(TGenericForm::GetPickerMaker(), nullptr);
  TGenericForm owner(nullptr, "FAKE");
  // The maker takes the owner and the value kind; 2 is passed on so that its arrival can be
  // checked below.
  TDialog* made = TGenericForm::GetPickerMaker()(&owner, 2);
  auto* picker = dynamic_cast<TVarPick*>(made);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->ValueKind, 2);
  // A form's picker does not close on its own; the form closes it, as the test of the form's field
  // shows.
  EXPECT_EQ(picker->CloseItself, 0);
  EXPECT_EQ(picker->Owner(), &owner);
  // The maker hands the dialog over to its caller, who deletes it even if it was never run.
  delete made;
}

}  // namespace
