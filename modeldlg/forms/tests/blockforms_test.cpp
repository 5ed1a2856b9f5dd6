// Every block type's property form, opened through the library's hook and
// driven through the scripted answers: it opens on its template with the
// block's values, a changed value is stored on OK only, and a value its row
// refuses keeps the form open with the message and the focus on the field.
// Each opened form is also checked for its layout: no two visible controls
// overlap and no text is wider than its control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <win/gdi.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <modeldlg/genform.h>
#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/genform.h>
#include <modeldlg/pageiface.h>

#include "../../../model/tests/test_util.h"
#include "form_checks.h"

namespace {

using formtest::ControlText;

// One change a user can make on a form, and how the block shows it after.
struct Change {
  // Names the kind of change and its row, for failure messages and the recorded test property.
  std::string what;
  // Takes the dialog as an argument because the change is found in one opened form and applied
  // again in a later one. The functions therefore capture control ids and row numbers by value and
  // no window handles, which would be stale by then.
  std::function<void(HWND)> apply;
  std::function<std::string(TDazozEroruEntries&)> stored;  // the block's value of the changed row
  // Has the same format as the result of stored: "on" or "off", a whole number, or the entry's
  // text.
  std::string expected;
};

// A hidden or disabled control cannot be changed by a user, so the searches below pass over it.
bool Usable(HWND h) { return formtest::Shown(h) && IsWindowEnabled(h); }

std::string StoredText(TDazozEroruEntries& e, int row) {
  char text[256] = {};
  e.GetAsText(row, text, sizeof text);
  return text;
}

// The first change this form offers: a check box, a number or text field, a
// run-time radio button, a combo entry or an exit naming another block.
bool FindChange(TGenForm* form, HWND dlg, Change& out) {
  // The kinds of control are tried in a fixed order, and the first one that can really change
  // wins. The new value must differ from the present one, because the test later tells Cancel from
  // OK by that difference.
  PBV* rows = form->Rows;
  for (int k = 0; k < form->CheckCount(); ++k) {
    const int row = form->CheckRow(k);
    HWND h = static_cast<HWND>(rows[row].ControlPtr);
    if (!Usable(h)) continue;
    // Pressing the button flips the box, so the expected state is the opposite of this one.
    const bool was = SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const int id = GetDlgCtrlID(h);
    out = {"check box " + std::string(rows[row].Name), [id](HWND d) { wintest::PressButton(d, id); },
           [row](TDazozEroruEntries& e) {
             int v = 0;
             e.Get(row, &v, sizeof v);
             return std::string(v ? "on" : "off");
           },
           was ? "off" : "on"};
    return true;
  }
  for (int j = 0; j < form->EditCount(); ++j) {
    const int row = form->EditRow(j);
    const PBV& r = rows[row];
    HWND h = static_cast<HWND>(r.ControlPtr);
    // Exits are left for the last loop, and a field that takes nothing but a variable cannot hold
    // the constants used here.
    if (!Usable(h) || r.GotoStrs || r.FieldRepresentation == PBV_VARIABLE) continue;
    std::string value;
    if (r.ScalarType >= TYPE_CHARACTER && r.ScalarType <= TYPE_NUMBER) {
      double v = 7;
      // 7 is used where the row's range allows it, otherwise the lower limit: a range of 10 to 20
      // gives 10, one of 1 to 5 gives 1.
      if (r.NeedItBeInRange && (v < r.MinValRange || v > r.MaxValRange)) v = r.MinValRange;
      // Character rows fall inside the type range tested above but get no number, so the search
      // goes on.
      if (r.ScalarType == TYPE_CHARACTER) continue;
      value = std::to_string(static_cast<long long>(std::floor(v)));
      // Typing the value already shown would prove nothing, so the next field is tried.
      if (ControlText(h) == value) continue;
    } else if (r.ScalarType == TYPE_STRING && (r.StrSize == 0 || r.StrSize > 3)) {
      value = "Ab";
    } else {
      continue;
    }
    const int id = GetDlgCtrlID(h);
    out = {"field " + std::string(r.Name), [id, value](HWND d) { wintest::TypeText(d, id, value.c_str()); },
           [row, real = r.ScalarType == TYPE_SMALLNUMBER || r.ScalarType == TYPE_NUMBER](TDazozEroruEntries& e) {
             std::string t = StoredText(e, row);
             // The entries give a constant with a leading quote, while the text was typed without
             // one: "'7" has to become "7" before the comparison.
             if (t.size() && t[0] == '\'') t.erase(0, 1);
             // A real shows its decimals: compare its whole value.
             if (real && !t.empty()) t = std::to_string(static_cast<long long>(std::strtod(t.c_str(), nullptr)));
             return t;
           },
           value};
    return true;
  }
  // Radio groups and combos are reached through TGenFormPlus, so a plain TGenForm skips both
  // loops.
  if (auto* plus = dynamic_cast<TGenFormPlus*>(form)) {
    for (int g = 0; g < plus->RadioGroupCount(); ++g) {
      const int first = plus->RadioGroupFirst(g), n = plus->RadioGroupSize(g), row = plus->RadioGroupRow(g);
      for (int b = 0; b < n; ++b) {
        HWND h = GetDlgItem(dlg, formids::kRadio + first + b);
        // The button already checked is passed over, as pressing it would change nothing.
        if (!Usable(h) || SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) continue;
        const int id = formids::kRadio + first + b;
        out = {"radio " + std::string(rows[row].Name), [id](HWND d) { wintest::PressButton(d, id); },
               [row](TDazozEroruEntries& e) {
                 int v = 0;
                 e.Get(row, &v, sizeof v);
                 // The block stores the button's place in its group counted from 1, so the third
                 // button, b = 2, is expected as "3".
                 return std::to_string(v);
               },
               std::to_string(b + 1)};
        return true;
      }
    }
    for (int i = 0; i < plus->ComboCount(); ++i) {
      const int row = plus->ComboRow(i);
      HWND h = static_cast<HWND>(rows[row].ControlPtr);
      // With fewer than two entries there is no other one to choose.
      if (!Usable(h) || SendMessageA(h, CB_GETCOUNT, 0, 0) < 2) continue;
      const int cur = static_cast<int>(SendMessageA(h, CB_GETCURSEL, 0, 0));
      // Takes entry 1 unless that is the current one, in which case entry 0. This also covers a
      // combo with no selection, where cur is negative.
      const int pick = cur == 1 ? 0 : 1;
      char text[128] = {};
      // The text of the chosen entry is what the block must later give back for this row.
      SendMessageA(h, CB_GETLBTEXT, pick, reinterpret_cast<LPARAM>(text));
      const int id = GetDlgCtrlID(h);
      out = {"combo " + std::string(rows[row].Name), [id, pick](HWND d) { wintest::ChooseItem(d, id, pick); },
             [row](TDazozEroruEntries& e) { return StoredText(e, row); }, text};
      return true;
    }
  }
  for (int j = 0; j < form->EditCount(); ++j) {
    const int row = form->EditRow(j);
    HWND h = static_cast<HWND>(rows[row].ControlPtr);
    if (!Usable(h) || !rows[row].GotoStrs) continue;
    const int id = GetDlgCtrlID(h);
    // "Target" is the block that SetUp adds, so the exit names something that exists.
    out = {"exit " + std::string(rows[row].Name), [id](HWND d) { wintest::TypeText(d, id, "Target"); },
           [row](TDazozEroruEntries& e) { return StoredText(e, row); }, "Target"};
    return true;
  }
  // Some forms may offer nothing to change; the test then records "none" and still opens the form
  // and closes it both ways.
  return false;
}

// A text that the row refuses, with the start of the message it gives.
bool FindRefusal(TGenForm* form, int& id, std::string& text) {
  // Value fields come first and exits serve as a fallback. The results are meaningful only when
  // the function returns true, since id can be overwritten by a field that turns out not to fit.
  PBV* rows = form->Rows;
  for (int j = 0; j < form->EditCount(); ++j) {
    const PBV& r = rows[form->EditRow(j)];
    HWND h = static_cast<HWND>(r.ControlPtr);
    if (!Usable(h) || r.SkipMe) continue;
    id = GetDlgCtrlID(h);
    // Exits are excluded here because the second loop has its own text for them.
    if (r.FieldRepresentation == PBV_VARIABLE && !r.GotoStrs) {
      text = "'5";  // a constant where only a variable goes
      return true;
    }
    if ((r.FieldRepresentation == PBV_CONSTANT || r.FieldRepresentation == PBV_EITHER) &&
        (r.ScalarType == TYPE_SMALLINTEGER || r.ScalarType == TYPE_INTEGER) && !r.GotoStrs) {
      text = "99999999999999999999";  // beyond every numeric type
      return true;
    }
    if ((r.FieldRepresentation == PBV_CONSTANT || r.FieldRepresentation == PBV_EITHER) &&
        r.ScalarType == TYPE_STRING && r.StrSize > 1 && !r.GotoStrs) {
      // For a StrSize of 10 this is the quote followed by 14 letters, so the text is too long with
      // or without the quote.
      text = "'" + std::string(static_cast<size_t>(r.StrSize) + 4, 'x');  // longer than the field holds
      return true;
    }
  }
  for (int j = 0; j < form->EditCount(); ++j) {
    const PBV& r = rows[form->EditRow(j)];
    HWND h = static_cast<HWND>(r.ControlPtr);
    if (!Usable(h) || r.SkipMe || !r.GotoStrs) continue;
    id = GetDlgCtrlID(h);
    text = "9 Not A Name";  // no block can have this name
    return true;
  }
  return false;
}

// Runs once for each block type, with a fresh program that holds one "Sample" block of that type,
// set to its initial values.
struct BlockForms : ::testing::TestWithParam<int> {
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  PBInstance* block = nullptr;
  const PBType* type = nullptr;

  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    SetActiveProgram(&program);
    type = DazozEroruType(GetParam());
    ASSERT_NE(type, nullptr);
    // Must exist before a form opens, because FindChange types its name into an exit.
    ASSERT_NE(AddBlock(program, "Target", 0), nullptr);
    block = AddBlock(program, "Sample", GetParam());
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(ApplyInitValues(block, DazozEroruVerifyTable(GetParam(), block), &program), 1);
  }
  void TearDown() override {
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }

  // Gives 1 when the form ended with OK and 0 when it was cancelled.
  int Open() { return RunBlockForm(&program, block, type, nullptr); }
  std::string Template() const { return BlockFormTemplate(type); }
};

// Shows the block's values: every bound field holds what the block stores.
void ExpectShowsBlock(TGenForm* form, PBInstance* block, TProgram& program) {
  // Reads the block directly and not through the form, so a wrong value on the form cannot hide
  // itself.
  TDazozEroruEntries entries(block, 0, nullptr, 0, &program);
  for (int j = 0; j < form->EditCount(); ++j) {
    const int row = form->EditRow(j);
    const PBV& r = form->Rows[row];
    HWND h = static_cast<HWND>(r.ControlPtr);
    ASSERT_NE(h, nullptr) << "edit row " << r.Name << " has no field";
    std::string stored = StoredText(entries, row);
    // A constant is stored with a leading quote but shown without it. Rows that hold only a
    // variable are compared as they are.
    if ((r.FieldRepresentation == PBV_CONSTANT || r.FieldRepresentation == PBV_EITHER) && !stored.empty() &&
        stored[0] == '\'')
      stored.erase(0, 1);
    EXPECT_EQ(ControlText(h), stored) << "row " << r.Name;
    // Rows with an empty name or one that begins with '^' are not checked for a caption. The
    // caption's id follows EditNumber(j), which need not equal j.
    if (r.Name[0] && r.Name[0] != '^') {
      HWND caption = GetDlgItem(form->GetHandle(), formids::kCaption + form->EditNumber(j));
      EXPECT_EQ(ControlText(caption), r.Name);
    }
  }
  for (int k = 0; k < form->CheckCount(); ++k) {
    const int row = form->CheckRow(k);
    HWND h = static_cast<HWND>(form->Rows[row].ControlPtr);
    ASSERT_NE(h, nullptr);
    int v = 0;
    entries.Get(row, &v, sizeof v);
    EXPECT_EQ(SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED, v != 0) << "check box " << form->Rows[row].Name;
  }
}

// Opens the same block's form three times, and the order matters. The first run finds a change and
// cancels it, the second repeats it with OK, and the third tries a refused value. After the OK run
// the block already holds the new value, so the Cancel check could no longer show a difference.
TEST_P(BlockForms, OpensWithTheValuesKeepsAChangeOnOkOnlyAndRefusesABadValue) {
  const std::string name = Template();
  const std::string caption = std::string(type->DisplayName) + " / Sample";
  Change change;
  bool has_change = false;
  std::string layout_problems;

  if (GetParam() == 181 || GetParam() == 1 || GetParam() == 2) {
    // The End Block's form is the End Page dialog, the message block's a form
    // of its own; their own tests drive them.
    wintest::ExpectDialog(name, [&](HWND dlg) {
      EXPECT_EQ(ControlText(dlg), caption);
      EXPECT_EQ(formtest::LayoutProblems(dlg), "");
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(Open(), 0);
    return;
  }
  // Cancel after a change: the block keeps its values.
  wintest::ExpectDialog(name, [&](HWND dlg) {
    auto* form = dynamic_cast<TGenForm*>(TWindow::FromHandle(dlg));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ControlText(dlg), caption);
    ExpectShowsBlock(form, block, program);
    // Measured before the change is applied, so the result describes the form as it opened.
    layout_problems = formtest::LayoutProblems(dlg);
    has_change = FindChange(form, dlg, change);
    if (has_change) change.apply(dlg);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(Open(), 0);
  // Puts into the test report whether this type offered a change at all, since a form without one
  // passes with fewer checks.
  RecordProperty("change", has_change ? change.what : "none");
  EXPECT_EQ(layout_problems, "") << name;
  if (has_change) {
    TDazozEroruEntries e(block, 0, nullptr, 0, &program);
    // Works because FindChange picks a value that differs from the one shown.
    EXPECT_NE(change.stored(e), change.expected) << change.what << " was stored by Cancel";
  }

  // OK after the same change: stored.
  wintest::ExpectDialog(name, [&](HWND dlg) {
    // Replays the change found in the first dialog on this new one.
    if (has_change) change.apply(dlg);
    wintest::PressButton(dlg, IDOK);
  });
  // OK gives 1 even when no change was applied.
  EXPECT_EQ(Open(), 1);
  if (has_change) {
    TDazozEroruEntries e(block, 0, nullptr, 0, &program);
    EXPECT_EQ(change.stored(e), change.expected) << change.what;
  }

  // A refused value: the message, the form stays open, the field has the focus.
  bool refused_checked = false;
  wintest::ExpectDialog(name, [&](HWND dlg) {
    auto* form = dynamic_cast<TGenForm*>(TWindow::FromHandle(dlg));
    ASSERT_NE(form, nullptr);
    int id = 0;
    std::string bad;
    if (FindRefusal(form, id, bad)) {
      wintest::TypeText(dlg, id, bad.c_str());
      // Scripted with empty texts; the box that really appeared is examined in detail below.
      wintest::ExpectBox("", "", IDOK);
      // Counted before the press, so that the later comparison proves this OK brought up exactly
      // one box.
      const size_t boxes = wintest::BoxesSeen().size();
      wintest::PressButton(dlg, IDOK);
      ASSERT_EQ(wintest::BoxesSeen().size(), boxes + 1);
      const wintest::BoxSeen& box = wintest::BoxesSeen().back();
      // The message quotes the value as the field shows it, without the leading quote: "'5"
      // appears as "5".
      const std::string shown = bad[0] == '\'' ? bad.substr(1) : bad;
      EXPECT_NE(box.text.find("\n Field: "), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(shown), std::string::npos) << box.text;
      EXPECT_EQ(box.type & MB_ICONMASK, UINT(MB_ICONSTOP));
      EXPECT_EQ(box.caption, "");
      EXPECT_TRUE(IsWindow(dlg));
      // The focus must be on the refused field, so that the user can correct it at once.
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, id));
      refused_checked = true;
    }
    // The form is still open after a refusal, and also when nothing could be refused, so Cancel
    // ends it in both cases.
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(Open(), 0);
  RecordProperty("refusal", refused_checked ? "checked" : "none");
}

std::vector<int> AllTypes() {
  std::vector<int> v;
  for (int t = 0; t < kDazozEroruTypeCount; ++t) v.push_back(t);
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryType, BlockForms, ::testing::ValuesIn(AllTypes()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // A type may have no internal name; the null test keeps std::string
                           // from being built from a null pointer.
                           std::string n = DazozEroruInternalName(info.param) ? DazozEroruInternalName(info.param) : "";
                           // The type number keeps the test names distinct even if two types share
                           // an internal name or have none.
                           std::string s = "t" + std::to_string(info.param) + "_";
                           // Test names may hold letters, digits and underscores, so other
                           // characters are replaced. The cast is needed because isalnum is
                           // undefined for negative char values.
                           for (char c : n) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return s;
                         });

}  // namespace

namespace {

// A call of a DirezEdevo page opens on the page's parameters; its exits are
// not edited in the form.
TEST(PageCallForm, ShowsTheCalledPagesParametersAndStoresThemOnOk) {
  wintest::Reset();
  wintest::ResetDialogs();
  ProgramFixture fixture;
  TProgram& program = *fixture.program;
  SetActiveProgram(&program);
  Symbol* page = nullptr;
  ASSERT_EQ(program.CreateSymbol(page, "Sub", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0);
  // Gives the page "Sub" three rows: the exit "Done", whose type is -1, an integer "Amount" and a
  // string "Caller" of size 20.
  PageInterfaceCursor cursor;
  InitPageInterface(&cursor, page, &program);
  ASSERT_EQ(AddPageInterfaceRow(&cursor, "Done", -1, 0, 0), 0);
  ASSERT_EQ(AddPageInterfaceRow(&cursor, "Amount", TYPE_INTEGER, 1, 0), 0);
  ASSERT_EQ(AddPageInterfaceRow(&cursor, "Caller", TYPE_STRING, 20, 0), 0);
  PBInstance* call = AddBlock(program, "CallSub", kDirezEdevoCallType);
  ASSERT_NE(call, nullptr);
  call->Comment = static_cast<char*>(std::calloc(1, kCommentSize));
  // The block's Comment names the page it calls; changing it to "Gone" below is enough to make the
  // call lead nowhere.
  std::strcpy(call->Comment, "Sub");
  const PBV* table = GetPageInterface("Sub");
  ASSERT_NE(table, nullptr);
  // Looked up by name because the exit was added ahead of it and the row's position is not fixed
  // by the test.
  const int amount_row = VerifyTableFindRow(table, "Amount");
  ASSERT_GE(amount_row, 0);
  wintest::ExpectDialog("IDD_BLK_DIREZEDEVO", [&](HWND dlg) {
    // The called page's name stands where other forms show the display name of the block type.
    EXPECT_EQ(ControlText(dlg), "Sub / CallSub");
    std::vector<std::string> captions;
    for (int id = formids::kCaption; id < formids::kCaption + 10; ++id)
      if (formtest::Shown(GetDlgItem(dlg, id))) captions.push_back(ControlText(GetDlgItem(dlg, id)));
    // "Done" must be missing from this list.
    EXPECT_EQ(captions, (std::vector<std::string>{"Amount", "Caller"}));
    EXPECT_EQ(formtest::LayoutProblems(dlg), "");
    // Amount is the first field on the form, because the exit gets none.
    wintest::TypeText(dlg, formids::kEdit, "42");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(RunBlockForm(&program, call, nullptr, nullptr), 1);
  const SymbolRef* slot = FindInstanceSlot(call, table[amount_row].FieldOffset);
  ASSERT_NE(slot, nullptr);
  // The page's own table is passed in, since these rows belong to the page and not to a fixed
  // block type.
  TDazozEroruEntries entries(call, 0, table, 0, &program);
  char text[32] = {};
  entries.GetAsText(amount_row, text, sizeof text);
  // The typed 42 comes back as a constant, marked by the leading quote.
  EXPECT_STREQ(text, "'42");
  // A call of a page that is not there opens nothing.
  std::strcpy(call->Comment, "Gone");
  wintest::ExpectBox("", "", IDOK);
  // No dialog is scripted here, so a form opening for the missing page would show up in the final
  // checks.
  EXPECT_EQ(RunBlockForm(&program, call, nullptr, nullptr), 0);
  ReleasePageInterface(page);
  SetActiveProgram(nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace

namespace {

// Password fields hide what is typed; the value is stored all the same.
TEST(SecretFields, PasswordFieldsHideTheirText) {
  wintest::Reset();
  wintest::ResetDialogs();
  for (int type : {65, 163, 190, 191}) {
    // A new program for each type leaves the block name "Sample" free again.
    ProgramFixture fixture;
    SetActiveProgram(fixture.program);
    PBInstance* block = AddBlock(*fixture.program, "Sample", type);
    ASSERT_NE(block, nullptr);
    const PBType* t = DazozEroruType(type);
    wintest::ExpectDialog(BlockFormTemplate(t), [&](HWND dlg) {
      auto* form = dynamic_cast<TGenForm*>(TWindow::FromHandle(dlg));
      ASSERT_NE(form, nullptr);
      for (int j = 0; j < form->EditCount(); ++j) {
        HWND field = static_cast<HWND>(form->Rows[form->EditRow(j)].ControlPtr);
        const bool secret = std::string(form->Rows[form->EditRow(j)].Name) == "Password";
        // Compares both ways: a field named "Password" must have the style, and a field with any
        // other name must not.
        EXPECT_EQ((GetWindowLongA(field, GWL_STYLE) & ES_PASSWORD) != 0, secret)
            << type << " " << form->Rows[form->EditRow(j)].Name;
      }
      wintest::PressButton(dlg, IDCANCEL);
    });
    RunBlockForm(fixture.program, block, t, nullptr);
    // Cleared before the fixture goes out of scope at the end of the loop body, so that no
    // destroyed program stays active.
    SetActiveProgram(nullptr);
  }
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace
