// The clipboard: copies of blocks with what they use, pastes into another
// program with each kind of name conflict answered in the dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/dlgtesthook.h>
#include <win/help.h>
#include <win/msgbox.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kx/paths.h>
#include <kxedit/kxedit.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/types.h>

#include <kxdlg_ids.h>
#include <kxmodel/clipboard.h>
#include <kxmodel/clipboard_dialogs.h>
#include "test_util.h"

namespace {

// A block type with an exit row and a row that takes an integer variable;
// the offsets of both.
struct BlockShape {
  // An offset of -1 means that no such row was found, and a type of -1 that no block type fits.
  int type = -1, exit_offset = -1, var_offset = -1;
};
// Searches the catalogue for the first type that has both rows, so the tests do not depend on a
// fixed type number. A type without a table is passed over, and a row with an empty name ends a
// table.
BlockShape FindShape() {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBV* table = DazozEroruVerifyTable(t, nullptr);
    BlockShape s{t};
    for (int i = 0; table && table[i].Name[0]; ++i) {
      const PBV& r = table[i];
      // The "< 0" test keeps the first row of each kind; later rows that also fit do not replace
      // its offset.
      if (r.GotoStrs && s.exit_offset < 0) s.exit_offset = r.FieldOffset;
      // Allowed1 holds one bit for each variable type, so shifting it by TYPE_INTEGER and masking
      // with 1 tells whether the row accepts an integer.
      if (!r.GotoStrs && r.UIElement == PBV_EDIT && r.FieldRepresentation == PBV_VARIABLE &&
          ((r.Allowed1 >> TYPE_INTEGER) & 1) && s.var_offset < 0)
        s.var_offset = r.FieldOffset;
    }
    if (s.exit_offset >= 0 && s.var_offset >= 0) return s;
  }
  return {};
}

// Holds a source and a target program and one clipboard between them. src and dst are references
// into the two fixtures, so the fixtures must stay declared before them.
struct Clipboard : ::testing::Test {
  ProgramFixture source_fixture, target_fixture;
  TProgram& src = *source_fixture.program;
  TProgram& dst = *target_fixture.program;
  TQrbClipboard* clip = CreateModelClipboard(nullptr);
  BlockShape shape = FindShape();

  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    // Without a usable shape the offsets would be -1 and Use and Connect would address slots that
    // are not there, so the test stops here.
    ASSERT_GE(shape.type, 0);
    SetActiveProgram(&src);
  }
  void TearDown() override {
    // The clipboard goes first: the two programs are members of the fixture and live until after
    // TearDown.
    DestroyModelClipboard();
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }

  Symbol* Page(TProgram& p, const char* name) {
    Symbol* page = nullptr;
    EXPECT_EQ(p.CreateSymbol(page, name, TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0);
    return page;
  }
  PBInstance* Block(TProgram& p, const char* name) { return AddBlock(p, name, shape.type); }
  // Puts the variable into the block's slot and counts the reference, as the tests compare RefCnt
  // later. ScopedLookup is off during the search so that the name is taken as written, not
  // relative to the current page. It is switched on again before the assertion, because a failing
  // ASSERT returns at once.
  void Use(TProgram& p, PBInstance* block, const char* variable) {
    SymbolRef* slot = InstanceSlot(block, shape.var_offset);
    p.ScopedLookup = 0;
    slot->SymbolPtr = p.FindSymbolOfKinds(variable, kAllKinds);
    p.ScopedLookup = 1;
    ASSERT_NE(slot->SymbolPtr, nullptr);
    p.CountSymbolRef(slot, 1);
  }
  // Links the exit slot straight to the target's symbol. The lookup is unscoped, so the name must
  // carry its page, as in "Sales$B2". Unlike Use, it adds no reference count.
  void Connect(TProgram& p, PBInstance* from, const char* to) {
    SymbolRef* slot = InstanceSlot(from, shape.exit_offset);
    p.ScopedLookup = 0;
    slot->SymbolPtr = p.FindSymbol(to, TYPE_DAZOZERORU);
    p.ScopedLookup = 1;
    ASSERT_NE(slot->SymbolPtr, nullptr);
  }
  Symbol* Find(TProgram& p, const char* name) { return FindAnySymbol(&p, name); }
  // Gives null both when the name is unknown and when it belongs to something other than a block,
  // so callers can test for either with one check.
  PBInstance* BlockOf(TProgram& p, const char* name) {
    Symbol* s = Find(p, name);
    return s && s->Type == TYPE_DAZOZERORU ? static_cast<PBInstance*>(s->Variable) : nullptr;
  }
  const Symbol* VarOf(PBInstance* b) { return FindInstanceSlot(b, shape.var_offset)->SymbolPtr; }
  const Symbol* GotoOf(PBInstance* b) { return FindInstanceSlot(b, shape.exit_offset)->SymbolPtr; }

  // Source: page Sales with blocks B1 -> B2, both using v (integer).
  void BuildSource() {
    // Sales stays the current page afterwards. That is why the tests can copy the blocks as "B1"
    // and "B2" without the prefix.
    Symbol* sales = Page(src, "Sales");
    src.SetCurrentPage(sales);
    ASSERT_NE(AddVariable(src, "v", TYPE_INTEGER), nullptr);
    PBInstance* b1 = Block(src, "Sales$B1");
    PBInstance* b2 = Block(src, "Sales$B2");
    Use(src, b1, "v");
    Use(src, b2, "v");
    Connect(src, b1, "Sales$B2");
  }
  // Copying reads from the active program, so the source is made active first. The clipboard is
  // emptied before its type is set, so that nothing of an earlier copy mixes in.
  void CopyBlocks(std::initializer_list<const char*> names) {
    SetActiveProgram(&src);
    qrbEmptyClipboard();
    qrbSetClipType(kClipBlocks);
    for (const char* n : names) ASSERT_EQ(qrbCopyDazozerorus(n), 0) << n;
  }
  // Conflicts are settled before the paste, which then uses the answers. A test that expects a
  // clash must register its dialog handler before calling this, since the dialog opens inside
  // qrbResolveNameConflicts.
  void PasteIntoTarget() {
    SetActiveProgram(&dst);
    EXPECT_EQ(qrbResolveNameConflicts(), 0);
    EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);
  }
};

// Reads the list box of either dialog. In the conflicts dialog a line has three parts divided by
// tabs: the copied item, the item it clashes with, and the answer so far.
std::vector<std::string> Lines(HWND dlg) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendDlgItemMessageA(dlg, IDC_CLIP_LIST, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[512] = {};
    SendDlgItemMessageA(dlg, IDC_CLIP_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; }

TEST_F(Clipboard, TwoBlocksSharingAVariableCopyItOnceAndPasteWithTheirGoto) {
  BuildSource();
  CopyBlocks({"B1", "B2"});
  TProgram* cp = clip->Program();
  // The clipboard keeps its copies in a program of its own, where the blocks stand without the
  // prefix "Sales$".
  ASSERT_NE(Find(*cp, "B1"), nullptr);
  ASSERT_NE(Find(*cp, "B2"), nullptr);
  ASSERT_NE(Find(*cp, "v"), nullptr);
  int v_items = 0;
  for (const TClipInfo* i : clip->Items()) v_items += std::strcmp(i->Name, "v") == 0 ? 1 : 0;
  EXPECT_EQ(v_items, 1);
  EXPECT_EQ(clip->SourceSequence, src.SequenceNumber);
  EXPECT_EQ(qrbCanIPaste(0), 1);
  // The argument tells the two modes apart: 0 asks about copied blocks, 1 about a whole copied
  // page.
  EXPECT_EQ(qrbCanIPaste(1), 0);
  // The goto inside the copy leads to the clipboard's own B2.
  EXPECT_EQ(GotoOf(BlockOf(*cp, "B1")), Find(*cp, "B2"));

  PasteIntoTarget();
  PBInstance* b1 = BlockOf(dst, "B1");
  PBInstance* b2 = BlockOf(dst, "B2");
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(GotoOf(b1), Find(dst, "B2"));
  const Symbol* v = Find(dst, "v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VarOf(b1), v);
  EXPECT_EQ(VarOf(b2), v);
  // One reference for each pasted block, although the variable itself was pasted once.
  EXPECT_EQ(v->RefCnt, 2);
  EXPECT_EQ(dst.DazozEroruCount, 2);
  // The source is untouched.
  EXPECT_EQ(Find(src, "v")->RefCnt, 2);
  EXPECT_EQ(src.DazozEroruCount, 2);

  // A second paste clashes for every copied block.
  std::vector<TClipInfo*> conflicts;
  // The three are B1, B2 and v: an equal variable is a conflict too, to be answered in the dialog.
  EXPECT_EQ(clip->CollectNameConflicts(conflicts, &dst), 3);
}

TEST_F(Clipboard, AGotoToABlockLeftOutOfTheCopyStaysEmpty) {
  BuildSource();
  CopyBlocks({"B1"});
  PasteIntoTarget();
  PBInstance* b1 = BlockOf(dst, "B1");
  ASSERT_NE(b1, nullptr);
  // The copied output led to B2, which is not on the clipboard. The goto must not keep pointing at
  // a symbol of the source program.
  EXPECT_EQ(GotoOf(b1), nullptr);
  EXPECT_EQ(Find(dst, "B2"), nullptr);
}

TEST_F(Clipboard, ADifferentVariableRenamedInTheDialogIsFiledBesideIt) {
  BuildSource();
  ASSERT_NE(AddVariable(dst, "v", TYPE_STRING, 20), nullptr);
  CopyBlocks({"B1"});
  // The handler is stored here and runs when PasteIntoTarget opens the dialog, so the source and
  // the copy are already complete by then.
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"v(integer)\tv(*STRING)\tUnresolved Conflict"});
    // A used variable must come along: it cannot be left out, and another
    // type cannot stand in for it.
    EXPECT_FALSE(Enabled(dlg, IDC_CONFLICT_SKIP));
    EXPECT_FALSE(Enabled(dlg, IDC_CONFLICT_EXISTING));
    char shown[64] = {};
    GetDlgItemTextA(dlg, IDC_CONFLICT_NEWNAME, shown, sizeof shown);
    EXPECT_STREQ(shown, "v");
    // Done with a conflict open keeps the dialog.
    wintest::ExpectBox("Warning!", "There are still unresolved conflicts.", IDOK);
    wintest::PressButton(dlg, IDOK);
    // A name in use is refused.
    wintest::ExpectBox("Error", "Name is in use or invalid!", IDOK);
    // The target has no B1 yet, but the clipboard is about to bring one, so a new name is also
    // checked against the copied items.
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "B1");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    wintest::ExpectBox("Error", "Name is in use or invalid!", IDOK);
    // A name that begins with a digit is refused with the same box as a name in use.
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "9w");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "w");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"v(integer)\tv(*STRING)\tRename object to w"});
    wintest::PressButton(dlg, IDOK);
  });
  PasteIntoTarget();
  const Symbol* w = Find(dst, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Type, TYPE_INTEGER);
  EXPECT_EQ(Find(dst, "v")->Type, TYPE_STRING);
  // The target's own variable keeps its type and gains no reference; the use by B1 is counted on w
  // instead.
  EXPECT_EQ(Find(dst, "v")->RefCnt, 0);
  EXPECT_EQ(VarOf(BlockOf(dst, "B1")), w);
  EXPECT_EQ(w->RefCnt, 1);
}

TEST_F(Clipboard, AnEqualVariableIsUsedAndCountedForEachUse) {
  BuildSource();
  ASSERT_NE(AddVariable(dst, "v", TYPE_INTEGER), nullptr);
  CopyBlocks({"B1", "B2"});
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    ASSERT_EQ(Lines(dlg).size(), 1u);
    EXPECT_TRUE(Enabled(dlg, IDC_CONFLICT_EXISTING));
    EXPECT_FALSE(Enabled(dlg, IDC_CONFLICT_SKIP));
    wintest::PressButton(dlg, IDC_CONFLICT_EXISTING);
    // A second answer for the same line does not count twice.
    wintest::ChooseItem(dlg, IDC_CLIP_LIST, 0);
    wintest::PressButton(dlg, IDC_CONFLICT_EXISTING);
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"v(integer)\tv(integer)\tUse Existing Symbol"});
    wintest::PressButton(dlg, IDOK);
  });
  PasteIntoTarget();
  const Symbol* v = Find(dst, "v");
  EXPECT_EQ(v->RefCnt, 2);
  EXPECT_EQ(VarOf(BlockOf(dst, "B1")), v);
  EXPECT_EQ(VarOf(BlockOf(dst, "B2")), v);
  int live = 0;
  // Walks the integer tree and counts the live symbols named v. Exactly one means that the
  // target's variable was used and no second one filed beside it.
  VisitPostOrder(dst.Trees[TYPE_INTEGER], [&](Symbol* s) { live += !s->Deleted && !std::strcmp(s->Name, "v"); });
  EXPECT_EQ(live, 1);
}

TEST_F(Clipboard, ABlockNameInUseIsLeftOutOrRenamedAndItsGotoFollows) {
  BuildSource();
  // Only the block clashes here: this B1 was given no variable, so the target has no v and the
  // dialog shows a single line.
  Block(dst, "B1");
  CopyBlocks({"B1", "B2"});
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    ASSERT_EQ(Lines(dlg), std::vector<std::string>{"B1(DazozEroru)\tB1(DazozEroru)\tUnresolved Conflict"});
    // A block that was copied for its own sake may be left out, unlike a variable that a copied
    // block uses.
    EXPECT_TRUE(Enabled(dlg, IDC_CONFLICT_SKIP));
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "B9");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    wintest::PressButton(dlg, IDOK);
  });
  PasteIntoTarget();
  char name[64];
  // After the dialog the old name can be translated: "B1" gives "B9", the name under which the
  // block was pasted.
  EXPECT_EQ(qrbWhatIsNewName("B1", name, sizeof name), 0);
  EXPECT_STREQ(name, "B9");
  PBInstance* b9 = BlockOf(dst, "B9");
  ASSERT_NE(b9, nullptr);
  EXPECT_EQ(GotoOf(b9), Find(dst, "B2"));
  // The target's own B1, the renamed B9 and B2.
  EXPECT_EQ(dst.DazozEroruCount, 3);

  // Left out: nothing of the block arrives.
  ProgramFixture third;
  // The clipboard still holds the same copy; a paste does not use it up, so it can go into a third
  // program with a new set of answers.
  Block(*third.program, "B1");
  SetActiveProgram(third.program);
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    wintest::PressButton(dlg, IDC_CONFLICT_SKIP);
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"B1(DazozEroru)\tB1(DazozEroru)\tDon't Copy"});
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(qrbResolveNameConflicts(), 0);
  EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);
  // The program's own B1 and the pasted B2. The skipped block adds nothing.
  EXPECT_EQ(third.program->DazozEroruCount, 2);
  EXPECT_NE(BlockOf(*third.program, "B2"), nullptr);
  // Cancel reports that the conflicts were not resolved.
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(qrbResolveNameConflicts(), 1);
}

TEST_F(Clipboard, ABlockCopiedWithThePageItCallsBringsThePageOrItsNewName) {
  Symbol* lookup = nullptr;
  ASSERT_EQ(src.CreateSymbol(lookup, "Lookup", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0);
  // The source page's interface table stays its own in every copy.
  // (The page owns it: the program frees it.)
  const PBV* const kOwnTable = static_cast<PBV*>(std::calloc(2, sizeof(PBV)));
  static_cast<PageRecord*>(lookup->Variable)->Interface = kOwnTable;
  static_cast<PageRecord*>(lookup->Variable)->PageType = 2;
  PBInstance* caller = AddBlock(src, "Caller", kPageCallType);
  // A page-call block keeps the name of the page it calls in its Comment, so this text has to
  // follow when the page is renamed.
  caller->Comment = static_cast<char*>(std::calloc(1, kCommentSize));
  std::strcpy(caller->Comment, "Lookup");
  SetActiveProgram(&src);
  qrbEmptyClipboard();
  qrbSetClipType(kClipBlocks);
  ASSERT_EQ(qrbCopyDazozerorus("Caller"), 0);
  // The page is added as a symbol after its caller and is marked as dependent, which is why the
  // conflicts dialog further down does not let it be left out.
  ASSERT_EQ(qrbAddSymToClipboard("Lookup"), 0);
  ASSERT_NE(clip->FindItem("Lookup"), nullptr);
  EXPECT_EQ(clip->FindItem("Lookup")->Dependent, 1);

  // Into a program without the page: the page comes along.
  PasteIntoTarget();
  Symbol* pasted = dst.FindSymbol("Lookup", TYPE_DIREZEDEVO);
  ASSERT_NE(pasted, nullptr);
  // The source page owns its table and its program frees it. A pasted page that shared the pointer
  // would have the same memory freed twice.
  EXPECT_NE(static_cast<PageRecord*>(pasted->Variable)->Interface, kOwnTable);
  EXPECT_EQ(static_cast<PageRecord*>(pasted->Variable)->PageType, 2);
  ASSERT_NE(BlockOf(dst, "Caller"), nullptr);
  EXPECT_STREQ(BlockOf(dst, "Caller")->Comment, "Lookup");

  // Into a program whose own Lookup differs: renamed, and the call follows.
  ProgramFixture third;
  TProgram& t = *third.program;
  Symbol* theirs = nullptr;
  ASSERT_EQ(t.CreateSymbol(theirs, "Lookup", TYPE_DIREZEDEVO, 1, 0, 0, 0, 0, 0), 0);
  SetActiveProgram(&t);
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    ASSERT_EQ(Lines(dlg), std::vector<std::string>{"Lookup(DirezEdevo)\tLookup(DirezEdevo)\tUnresolved Conflict"});
    // Pages are never shared, and what a block uses cannot be left out.
    EXPECT_FALSE(Enabled(dlg, IDC_CONFLICT_EXISTING));
    EXPECT_FALSE(Enabled(dlg, IDC_CONFLICT_SKIP));
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "Lookup2");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(qrbResolveNameConflicts(), 0);
  EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);
  EXPECT_NE(t.FindSymbol("Lookup2", TYPE_DIREZEDEVO), nullptr);
  // The page that was there before keeps both its name and its symbol; the copied one stands
  // beside it as Lookup2.
  EXPECT_EQ(t.FindSymbol("Lookup", TYPE_DIREZEDEVO), theirs);
  ASSERT_NE(BlockOf(t, "Caller"), nullptr);
  // The call is redirected by rewriting the pasted block's Comment. With the old text it would
  // call the target's own, different Lookup.
  EXPECT_STREQ(BlockOf(t, "Caller")->Comment, "Lookup2");
}

TEST_F(Clipboard, TargetNamesFollowThePageAndThePastePageMode) {
  BuildSource();
  CopyBlocks({"B1"});
  Symbol* orders = Page(dst, "Orders");
  char name[64];
  // Traced for "B1": on Main it stays "B1"; on Orders it becomes "Orders$B1"; on Orders with
  // PastePageMode 1 it stays "B1" again, without a prefix.
  struct Case {
    Symbol* page;
    int mode;
    const char* expected;
  } const cases[] = {{nullptr, 0, "B1"}, {orders, 0, "Orders$B1"}, {orders, 1, "B1"}};
  for (const Case& c : cases) {
    dst.SetCurrentPage(c.page);
    // With a null page the test sets OnMain itself, so that the first case really builds a name
    // for Main.
    if (!c.page) dst.OnMain = 1;
    dst.PastePageMode = c.mode;
    clip->MakeTargetName("B1", name, sizeof name, &dst);
    EXPECT_STREQ(name, c.expected);
  }
  // Names the clipboard does not know stand as they are.
  clip->MakeTargetName("Other$X", name, sizeof name, &dst);
  EXPECT_STREQ(name, "Other$X");
}

TEST_F(Clipboard, CopyingFromAnotherPageMarksTheBlockAndMissingBlocksFail) {
  BuildSource();
  Symbol* orders = Page(src, "Orders");
  // Orders is now current, so Sales is reached only by the full name, and a bare "B1" means
  // "Orders$B1".
  src.SetCurrentPage(orders);
  qrbEmptyClipboard();
  qrbSetClipType(kClipBlocks);
  EXPECT_EQ(qrbCopyDazozerorus("Sales$B1"), 0);
  // The item is filed without its page prefix, and it is marked as dependent because the block
  // came from a page other than the current one.
  ASSERT_NE(clip->FindItem("B1"), nullptr);
  EXPECT_EQ(clip->FindItem("B1")->Dependent, 1);
  EXPECT_EQ(qrbCopyDazozerorus("Nowhere"), 1);
  EXPECT_EQ(qrbCopyDazozerorus("B1"), 1);  // Orders$B1 does not exist
  // Setting the type returns the previous one. With the whole-page type the two answers of
  // qrbCanIPaste change places.
  EXPECT_EQ(qrbSetClipType(kClipWholePage), kClipBlocks);
  EXPECT_EQ(qrbCanIPaste(1), 1);
  EXPECT_EQ(qrbCanIPaste(0), 0);
  qrbEmptyClipboard();
  // Emptying resets the type as well as the items, so neither kind of paste is offered afterwards.
  EXPECT_EQ(clip->ClipType, kClipEmpty);
  EXPECT_TRUE(clip->Items().empty());
  EXPECT_EQ(qrbCanIPaste(0), 0);
}

TEST_F(Clipboard, NoConflictMeansNoDialog) {
  BuildSource();
  CopyBlocks({"B1"});
  SetActiveProgram(&dst);
  EXPECT_EQ(qrbResolveNameConflicts(), 0);
  // The target shares no name with the copy, so the call succeeds without asking the user.
  EXPECT_TRUE(wintest::DialogsSeen().empty());
}

TEST_F(Clipboard, APageClashAskedInPageModeGivesTheNewNameOrNone) {
  BuildSource();
  Page(dst, "Sales");
  CopyBlocks({"B1"});
  SetActiveProgram(&dst);
  char buffer[64] = "Sales";
  // The call takes the address of a pointer, so the buffer needs a pointer variable of its own.
  // The new name is written into the buffer, within the size passed along.
  char* name = buffer;
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    // The first column is empty because the question is about a page name alone and not about an
    // item on the clipboard.
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"\tSales(DirezEdevo)\tUnresolved Conflict"});
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "Sales2");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    EXPECT_EQ(Lines(dlg), std::vector<std::string>{"\tSales(DirezEdevo)\tRename object to Sales2"});
    wintest::PressButton(dlg, IDOK);
  });
  // Returns 1 when the name clashed and the dialog was shown, and 0 when the name is free, as for
  // "Unused" at the end, where no dialog is expected.
  EXPECT_EQ(qrbCheckSuperVerBlockForConf("Sales", &name, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Sales2");
  // The same name kept: an empty new name.
  std::strcpy(buffer, "Sales");
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    wintest::PressButton(dlg, IDC_CONFLICT_SKIP);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(qrbCheckSuperVerBlockForConf("Sales", &name, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(qrbCheckSuperVerBlockForConf("Unused", &name, sizeof buffer), 0);
}

TEST_F(Clipboard, TheContentsDialogListsEveryItem) {
  BuildSource();
  CopyBlocks({"B1"});
  wintest::ExpectDialog("DIALOG_CLIPBOARD", [](HWND dlg) {
    const std::vector<std::string> lines = Lines(dlg);
    // B1 was asked for by name and so is not dependent; v is listed as dependent because it came
    // along with the block.
    EXPECT_EQ(lines, (std::vector<std::string>{"B1(DazozEroru)\tNot Dependent\t0", "v(integer)\tDependent\t1"}));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(qrbDisplayClipboard(), IDOK);
}

// Help of the clipboard's dialogs and of Custom DazozErorus asks the help
// viewer for the model's help file at the dialog's topic (its index when
// the help table has no id for the key).
TEST_F(Clipboard, HelpOfTheModelsOwnDialogsOpensTheirTopics) {
  // The first case needs a page clash, so the target gets a page Sales before the dialogs are
  // opened one after another.
  BuildSource();
  Page(dst, "Sales");
  CopyBlocks({"B1"});
  SetActiveProgram(&dst);
  char buffer[64] = "Sales";
  char* name = buffer;
  struct Case {
    const char* resource;
    const char* key;
    std::function<void()> open;
  } cases[] = {
      {"DIALOG_CONFLICTS", "Name Conflicts", [&] { qrbCheckSuperVerBlockForConf("Sales", &name, sizeof buffer); }},
      {"DIALOG_CLIPBOARD", "Clipboard Contents", [] { qrbDisplayClipboard(); }},
      {"DIALOG_ADDPB", "Custom DazozErorus", [] { qrbCustomDazozEroruCommand(); }},
  };
  ASSERT_TRUE(wintest::InstallHelpFiles());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    std::string key = c.key;
    // FindHelpID takes a writable buffer, hence the copy of the key into a string and the call of
    // data().
    const int id = FindHelpID(key.data());
    // Cleared for each case, so that the single request found below belongs to this dialog.
    winhelp::ClearRequests();
    wintest::ExpectDialog(c.resource, [](HWND dlg) {
      wintest::PressButton(dlg, IDC_MODEL_HELP);
      EXPECT_TRUE(IsWindow(dlg));  // Help leaves the dialog open
      wintest::PressButton(dlg, IDCANCEL);
    });
    c.open();
    ASSERT_EQ(winhelp::Requests().size(), 1u);
    const winhelp::Request& r = winhelp::Requests()[0];
    // An id of 0 means the table has no topic for the key. The viewer is then asked for the index,
    // with 0 as its data.
    EXPECT_EQ(r.command, UINT(id ? HELP_CONTEXT : HELP_INDEX));
    EXPECT_EQ(r.data, ULONG_PTR(id));
    char dir[MAX_PATH] = {};
    GetHelpDir(dir);
    EXPECT_EQ(r.file, std::string(dir) + kModelHelpFile);
  }
  // The conflict topic is one the help table knows.
  std::string conflicts = "Name Conflicts";
  // The loop would also accept an id of 0 for this key, so the conflict topic is checked by
  // itself.
  EXPECT_NE(FindHelpID(conflicts.data()), 0);
  EXPECT_TRUE(wintest::BoxesSeen().empty());
}

TEST_F(Clipboard, SymbolComparisonRules) {
  Symbol a{}, b{};
  SymbolInit(&a, "x", 1, TYPE_INTEGER, 1, 0, 0, 0, 0);
  SymbolInit(&b, "y", 1, TYPE_INTEGER, 1, 0, 0, 1, 0);
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 0);  // ArraySize 0 and 1 are alike
  // The last argument switches on the comparison of names: x and y are alike without it and
  // different with it.
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 1), 1);  // names compared
  b.ArraySize = 2;
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 1);
  b.Size = 2;
  // Invisibility outweighs the rest: a and b now differ in Size and ArraySize and still count as
  // alike, until the flags are cleared again.
  a.Invisible = b.Invisible = 1;
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 0);  // two invisible symbols are alike
  a.Invisible = b.Invisible = 0;
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 1);
  // Values are compared byte for byte.
  b = a;
  std::int32_t one = 1, two = 2;
  a.Variable = &one;
  b.Variable = &one;
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 0);
  // The pointers differ here and so do the values behind them, 1 against 2. In the check before,
  // both symbols pointed at the same value.
  b.Variable = &two;
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 1);
  b.Variable = nullptr;
  // A symbol with a value and one without are different, whichever value it is.
  EXPECT_EQ(SymbolsDiffer(&a, &src, &b, &dst, 0), 1);
}

TEST_F(Clipboard, StructureTypedVariablesBringTheirDefinition) {
  StructDef* order = src.CreateStructDef("Order", 0, 0, 0);
  src.AppendStructMember(order, "Id", TYPE_INTEGER, 1);
  src.AppendStructMember(order, "Note", TYPE_STRING, 20);
  Symbol* o = AddVariable(src, "o", order->TypeNum);
  ASSERT_NE(o, nullptr);
  o->Variable = std::calloc(1, 24);
  SetActiveProgram(&src);
  qrbEmptyClipboard();
  qrbSetClipType(kClipBlocks);
  EXPECT_EQ(qrbAddSymToClipboard("o"), 0);
  EXPECT_NE(clip->Program()->FindStructDefByName("Order"), nullptr);
  // The target has its own Order of another type number.
  dst.CreateStructDef("Filler", 0, 0, 0);
  // Filler was made first and took a type number, so Order gets another number here than in the
  // source. A pasted variable that kept the source's number would name the wrong structure.
  SetActiveProgram(&dst);
  // Calls the clipboard directly, without resolving conflicts first; the target has neither o nor
  // Order, so there is nothing to resolve.
  ASSERT_EQ(clip->Paste(&dst, 0), 0);
  const StructDef* copy = dst.FindStructDefByName("Order");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(StructDefsDiffer(copy, order, 1), 0);
  const Symbol* pasted = Find(dst, "o");
  ASSERT_NE(pasted, nullptr);
  // The variable's type is translated to the target's number for the copied definition, and the
  // definition counts that one use.
  EXPECT_EQ(pasted->Type, copy->TypeNum);
  EXPECT_EQ(copy->RefCnt, 1);
}

}  // namespace

namespace {

TEST_F(Clipboard, NamesWrittenForTheCallerFitItsBufferAndNoProgramMeansFailure) {
  BuildSource();
  CopyBlocks({"B1"});
  SetActiveProgram(&dst);
  // Three bytes just fit "B1" and its terminator. With two bytes the name is cut to "B", still
  // terminated, and the call returns 0 in both cases.
  char small[3] = {'x', 'x', 'x'};
  EXPECT_EQ(qrbWhatIsNewName("B1", small, sizeof small), 0);
  EXPECT_STREQ(small, "B1");
  char tiny[2] = {'x', 'x'};
  EXPECT_EQ(qrbWhatIsNewName("B1", tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "B");
  // A null buffer of size 0 is accepted: nothing is written and the result is still 0.
  EXPECT_EQ(qrbWhatIsNewName("B1", nullptr, 0), 0);

  SetActiveProgram(nullptr);
  char out[16] = "x";
  // The calls run while the array is being filled, from top to bottom, so they have all been made
  // before the first result is checked.
  struct Case {
    const char* what;
    int result, expected;
  } const cases[] = {
      {"copy", qrbCopyDazozerorus("B1"), 1},
      {"paste", qrbPasteDazozerorus(0, 0), 1},
      {"resolve", qrbResolveNameConflicts(), 1},
      {"add symbol", qrbAddSymToClipboard("v"), -1},
      {"new name", qrbWhatIsNewName("B1", out, sizeof out), 0},
      {"called page", qrbCheckForSuperVerInCopy("B1", out, sizeof out), 0},
      {"page clash", qrbCheckSuperVerBlockForConf("Sales", nullptr, 0), 0},
      {"paste mode", qrbSetupPasteSuperVerBlock(1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // out began as "x"; being empty now shows that the name calls clear the caller's buffer even
  // without an active program.
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(wintest::DialogsSeen().empty());
}

}  // namespace

namespace {

TEST_F(Clipboard, RenamingACopiedPageRenamesItsLocalItems) {
  clip->ClipType = kClipWholePage;
  clip->AddItem("Sales", kClipPage, 0);
  clip->AddItem("Sales$x", kClipVariable, 1);
  // Begins with the page's name but lacks the "$", so it is no item of the page and must keep its
  // name.
  clip->AddItem("Salesman", kClipVariable, 1);
  clip->AddPageInfo("Sales");
  // Must come after the items are added: naming the page to copy is followed by the check that
  // "Sales$x" is marked as local to it.
  clip->SetPageToCopy("Sales");
  EXPECT_EQ(clip->FindItem("Sales$x")->PageLocal, 1);
  // Four places have to change together: the page's item, the local items with their prefix, the
  // page info and PageToCopy.
  clip->RenamePageItems("Sales", "Orders");
  EXPECT_NE(clip->FindItem("Orders"), nullptr);
  EXPECT_NE(clip->FindItem("Orders$x"), nullptr);
  EXPECT_EQ(clip->FindItem("Sales$x"), nullptr);
  EXPECT_NE(clip->FindItem("Salesman"), nullptr);
  EXPECT_NE(clip->FindPageInfo("Orders"), nullptr);
  EXPECT_STREQ(clip->PageToCopy, "Orders");
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Runs the work in a child process and waits for it at most the given
// time: its exit status, or -1 when it did not end (it is killed then).
int RunBounded(const std::function<int()>& work, std::chrono::seconds limit) {
  // The child inherits a copy of the stdio buffers, so text still waiting in them could be printed
  // twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  // Ends the child with _exit, which skips exit handlers and static destructors, so the child
  // never goes on into the rest of the test run. The work's result becomes the exit status, of
  // which only the low eight bits arrive.
  if (child == 0) _exit(work());
  // The negative results keep failures of the run apart from those of the work: -2 when no child
  // could be made, -1 for the time limit, -3 when a signal ended it.
  if (child < 0) return -2;
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG the call returns 0 while the child is still running, so the loop can look at the
  // clock between polls.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      // Waits once more, now blocking, so that the killed child is collected and does not stay
      // behind as a zombie.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// An End Block on Main (only an edited or an old program file holds one:
// the model refuses to make one there, and the designer refuses to paste a
// clipboard holding one onto Main) is copied and pasted with the block
// beside it, and the copy ends. A copy that never ended is a failure here,
// not a test run that hangs.
TEST_F(Clipboard, AnEndBlockOnMainIsCopiedAndPastedWithoutHanging) {
  for (TProgram* p : {&src, &dst}) {
    Symbol* main = nullptr;
    ASSERT_EQ(p->CreateSymbol(main, "Main", TYPE_DIREZEDEVO, 1, 0, 1, 0, 1, 0), 0);
    p->SetCurrentPage(main);
  }
  // Adds the block to the program directly, since the interface refuses an End Block on Main.
  PBInstance* stop = AddBlock(src, "Stop", 181);
  ASSERT_NE(stop, nullptr);
  stop->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(stop->Comment, "Stop");
  ASSERT_NE(Block(src, "Hello"), nullptr);
  const int result = RunBounded(
      [&] {
        // Each step that fails sets its own bit: 1 for a copy, 2 for the conflicts, 4 for the
        // paste, 8 for a missing Hello. A result of 5 would mean that a copy and the paste failed.
        int failed = 0;
        // This runs on the child's copy of memory. The parent's programs and clipboard stay as
        // they were, so the check for Hello has to be made in here as well.
        SetActiveProgram(&src);
        qrbEmptyClipboard();
        qrbSetClipType(kClipBlocks);
        for (const char* n : {"Hello", "Stop"}) failed |= qrbCopyDazozerorus(n) ? 1 : 0;
        SetActiveProgram(&dst);
        failed |= qrbResolveNameConflicts() ? 2 : 0;
        failed |= qrbPasteDazozerorus(0, 0) ? 4 : 0;
        failed |= BlockOf(dst, "Hello") ? 0 : 8;
        return failed;
      },
      std::chrono::seconds(60));
  EXPECT_EQ(result, 0);
}

}  // namespace
