// The page interface: row order and offsets, the slots of every call kept
// in step, duplicate names, exit maps, and the model's hooks that use it.
#include "sentence_fixture.h"

#include <kxmodel/catalogue.h>
#include <win/dlgtesthook.h>

#include <modeldlg/pageiface.h>

#include <kxmodel/clipboard.h>

namespace {

// Checks the page interface through its own calls: a cursor is opened on a page with
// InitPageInterface, rows are added, renamed or deleted through it, and the table, the return
// codes and the slots of the calls are read back. The slots live in separate block instances that
// the row functions are not handed, so Page and Call first build both sides in the program. A slot
// is addressed by row number, which is why a change of row order has to move slots too.
class PageTest : public symtest::SentenceTest {
 protected:
  void TearDown() override {
    for (int kind : {TYPE_DIREZEDEVO, TYPE_VERIFICATIONBLOCK})
      VisitPostOrder(P()->Trees[kind], [](Symbol* s) { ReleasePageInterface(s); });
    symtest::SentenceTest::TearDown();
  }
  Symbol* Page(const char* name, int kind = TYPE_DIREZEDEVO) {
    Symbol* s = nullptr;
    EXPECT_EQ(P()->CreateSymbol(s, name, kind, 1, 1, 0, 0, 0, 0), 0) << name;
    return s;
  }
  // A call of the page: a block of type -101 whose Comment names it.
  PBInstance* Call(const char* name, const char* page) {
    Symbol* s = P()->CreateDazozEroruSymbol(name);
    PBInstance* inst = NewInstance();
    std::snprintf(inst->Name, sizeof inst->Name, "%s", name);
    inst->FuncType = kDirezEdevoCallType;
    inst->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
    std::snprintf(inst->Comment, kCommentSize, "%s", page);
    // Ties the instance to its symbol. The row functions get only a cursor, so it is through the
    // program's symbols that they can reach this call's slots.
    s->Variable = inst;
    return inst;
  }
  // A goto target symbol, as an exit slot holds it.
  Symbol* Target(const char* name) { return P()->CreateDazozEroruSymbol(name); }
  static Symbol* SlotTarget(PBInstance* inst, int row) {
    const SymbolRef* r = FindInstanceSlot(inst, kPageSlotBase + 18 * row);
    return r ? r->SymbolPtr : nullptr;
  }
  static void SetSlot(PBInstance* inst, int row, Symbol* target) {
    InstanceSlot(inst, kPageSlotBase + 18 * row)->SymbolPtr = target;
  }
  static std::string Rows(const PageInterfaceCursor& c) {
    std::string out;
    // The table ends at the first row with an empty name. A row becomes its name, "(x)" for an
    // exit, and its offset: a parameter Z and then an exit A give "Z@80 A(x)@98 ".
    for (int r = 0; c.Table && c.Table[r].Name[0]; ++r) {
      out += c.Table[r].Name;
      out += c.Table[r].GotoStrs ? "(x)" : "";
      out += "@" + std::to_string(c.Table[r].FieldOffset) + " ";
      if (c.Table[r].GotoStrs) {
        // Compares addresses, not text: an exit's GotoStrs points at the Name in the same row. A
        // row that is moved must have this pointer set anew, or it would refer to another row.
        EXPECT_EQ(c.Table[r].GotoStrs, c.Table[r].Name);
      }
    }
    return out;
  }
};

}  // namespace

TEST_F(PageTest, RowsKeepTheirOrderAndEveryCallItsSlots) {
  Symbol* page = Page("Sales");
  PBInstance* call = Call("Main$Call1", "Sales");
  PBInstance* other = Call("Main$Other", "Orders");
  Symbol* t1 = Target("T1");
  Symbol* t2 = Target("T2");
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  const PBV* shared = EmptyInterfaceTable();
  EXPECT_EQ(c.Table, shared);
  ASSERT_EQ(AddPageInterfaceRow(&c, "B", -1, 0, 0), 0);
  // Both calls get T2 at row 0, where B is now. Adding A pushes B to row 1 and T2 must follow in
  // call, which frees row 0 for T1; the parameter then pushes both down once more, to rows 1 and
  // 2.
  SetSlot(call, 0, t2);
  SetSlot(other, 0, t2);
  ASSERT_EQ(AddPageInterfaceRow(&c, "A", -1, 0, 0), 0);
  SetSlot(call, 0, t1);
  // The page prefix is dropped, so the row is called Z, and as a parameter it goes ahead of the
  // exits although its name sorts after theirs. Offsets grow by 18 a row, the step the slot
  // helpers use.
  ASSERT_EQ(AddPageInterfaceRow(&c, "Sales$Z", TYPE_STRING, 20, 0), 0);
  EXPECT_EQ(Rows(c), "Z@80 A(x)@98 B(x)@116 ");
  EXPECT_EQ(SlotTarget(call, 0), nullptr) << "an empty slot for the parameter";
  EXPECT_EQ(SlotTarget(call, 1), t1);
  EXPECT_EQ(SlotTarget(call, 2), t2);
  EXPECT_EQ(SlotTarget(other, 0), t2) << "calls of other pages are left alone";
  EXPECT_EQ(c.Table[0].StrSize, 20);
  EXPECT_EQ(c.Table[0].Allowed1, 0x100040u);
  EXPECT_EQ(CountPageExits(&c), 2);
  EXPECT_EQ(CountPageParameters(&c), 1);
  EXPECT_EQ(GetPageInterface("Sales"), c.Table);

  // Renaming the last exit to a name that sorts first moves its slot.
  ASSERT_EQ(RenamePageInterfaceRow(&c, "B", "0First"), 0);
  EXPECT_EQ(Rows(c), "Z@80 0First(x)@98 A(x)@116 ");
  EXPECT_EQ(SlotTarget(call, 1), t2);
  EXPECT_EQ(SlotTarget(call, 2), t1);

  // Deleting a row closes its slot in every call.
  ASSERT_EQ(DeletePageInterfaceRow(&c, "Z"), 0);
  EXPECT_EQ(Rows(c), "0First(x)@80 A(x)@98 ");
  EXPECT_EQ(SlotTarget(call, 0), t2);
  EXPECT_EQ(SlotTarget(call, 1), t1);
  EXPECT_EQ(DeletePageInterfaceRow(&c, "Z"), -180);
  EXPECT_EQ(RenamePageInterfaceRow(&c, "Nope", "Other"), -180);
  ASSERT_EQ(DeletePageInterfaceRow(&c, "0First"), 0);
  ASSERT_EQ(DeletePageInterfaceRow(&c, "A"), 0);
  EXPECT_EQ(Rows(c), "");
  EXPECT_NE(c.Table, shared) << "the page keeps its own empty table";
  ASSERT_EQ(AddPageInterfaceRow(&c, "Again", -1, 0, 2), 0);
  EXPECT_EQ(Rows(c), "Again(x)@80 ");
}

TEST_F(PageTest, DuplicateNamesByKind) {
  Symbol* page = Page("Dup");
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  ASSERT_EQ(AddPageInterfaceRow(&c, "Same", TYPE_INTEGER, 0, 0), 0);
  ASSERT_EQ(AddPageInterfaceRow(&c, "Exit", -1, 0, 0), 0);
  // Braced initialisers are evaluated from left to right, so the three adds run in the order
  // listed, before the first check. An exit may share a parameter's name; a clash within one kind
  // gives -179 for exits and -180 for parameters, compared without the page prefix.
  struct Case {
    const char* what;
    int rc;
  } cases[] = {
      {"exit named like a parameter", AddPageInterfaceRow(&c, "Same", -1, 0, 0)},
      {"second exit of a name", AddPageInterfaceRow(&c, "Exit", -1, 0, 0)},
      {"second parameter of a name", AddPageInterfaceRow(&c, "Dup$Same", TYPE_STRING, 5, 0)},
  };
  EXPECT_EQ(cases[0].rc, 0) << cases[0].what;
  EXPECT_EQ(cases[1].rc, -179) << cases[1].what;
  EXPECT_EQ(cases[2].rc, -180) << cases[2].what;
  ASSERT_EQ(AddPageInterfaceRow(&c, "Other", TYPE_NUMBER, 0, 0), 0);
  // Renaming is stricter than adding: a clash with the other kind is refused as well. The code
  // tells which kind already owns the name, -179 for the exit Exit and -180 for the parameter
  // Other.
  EXPECT_EQ(RenamePageInterfaceRow(&c, "Other", "Exit"), -179);
  EXPECT_EQ(RenamePageInterfaceRow(&c, "Exit", "Other"), -180);
  const std::string many(40, 'n');
  EXPECT_EQ(RenamePageInterfaceRow(&c, "Other", many.c_str()), -180) << "a name the row cannot hold";
  EXPECT_EQ(SetPageParameterSize(&c, "Other", 12), 0);
  EXPECT_EQ(c.Table[FindPageInterfaceRow(&c, "Other")].StrSize, 12);
  // An unknown name gives 0 here, unlike deleting or renaming, which return -180 for one.
  EXPECT_EQ(SetPageParameterSize(&c, "Missing", 12), 0);
}

TEST_F(PageTest, ParameterRowsAcceptTheirTypes) {
  Symbol* page = Page("Types");
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  struct Case {
    const char* name;
    int type;
    std::uint32_t a1, a2;
    int add_structs, struct_num, radio;
  } cases[] = {
      {"p06", TYPE_STRING, 0x100040, 0, 0, 0, 0},   {"p20", TYPE_DATESTRING, 0x100040, 0, 0, 0, 0},
      {"p03", TYPE_INTEGER, 0x8003E, 0, 0, 0, 0},   {"p19", TYPE_DATENUMBER, 0x8003E, 0, 0, 0, 0},
      {"p21", TYPE_MAILBOX, 1u << 21, 0, 0, 0, 0},  {"p35", TYPE_VOICESENTENCE, 0, 1u << 3, 0, 0, 1},
      {"p46", TYPE_VSENTENCEVAR, 0, 0x4008, 0, 0, 0}, {"p53", TYPE_BOOLEAN, 0, 1u << 21, 0, 0, 0},
      {"p99", 101, 0, 0, 1, 101, 0},
  };
  // The rows are added before any is examined, since a later add may move them; the second loop
  // finds each one by name. ASSERT stops the test at a failed add, before a row number of -1 could
  // index the table.
  for (const Case& k : cases) ASSERT_EQ(AddPageInterfaceRow(&c, k.name, k.type, 0, 0), 0) << k.name;
  for (const Case& k : cases) {
    const PBV& r = c.Table[FindPageInterfaceRow(&c, k.name)];
    EXPECT_EQ(r.Allowed1, k.a1) << k.name;
    EXPECT_EQ(r.Allowed2, k.a2) << k.name;
    EXPECT_EQ(r.AddStructs, k.add_structs) << k.name;
    EXPECT_EQ(r.StructNum, k.struct_num) << k.name;
    EXPECT_EQ(r.NumRadioInArray, k.radio) << k.name;
    EXPECT_EQ(r.UIElement, PBV_EDIT);
    EXPECT_EQ(r.FieldRepresentation, 3);
  }
}

TEST_F(PageTest, ExitMapsOfPagesVerificationPagesAndMissingPages) {
  Symbol* verify = Page("Check", TYPE_VERIFICATIONBLOCK);
  PageInterfaceCursor c;
  InitPageInterface(&c, verify);
  for (const char* e : {"Success", "Failure", "Other"}) ASSERT_EQ(AddPageInterfaceRow(&c, e, -1, 0, 0), 0);
  // The tail common to the maps below: eight pairs. With the leading pair and three exits a map
  // has 1 + 3 + 8 = 12 pairs, and without a page 1 + 8 = 9.
  const std::vector<std::int16_t> shared = {-1, 0, -3, 0, -2, 0, -10, 0, -30, 0, -31, 0, -278, 0, 0, -101};
  auto map = [](const char* name, int pairs) {
    const std::int16_t* m = BuildPageExitMap(name);
    return std::vector<std::int16_t>(m, m + 2 * pairs);
  };
  // An exit pair holds a code and then a row number. On the verification page Success gets 100
  // although it is the last row, 2, and the others count up from 101. On the ordinary page below
  // the codes follow the rows, which begin at 1 because the parameter takes row 0.
  std::vector<std::int16_t> want = {0, -101, 101, 0, 102, 1, 100, 2};
  want.insert(want.end(), shared.begin(), shared.end());
  EXPECT_EQ(map("Check", 12), want);

  Symbol* page = Page("Menu");
  InitPageInterface(&c, page);
  ASSERT_EQ(AddPageInterfaceRow(&c, "Param", TYPE_INTEGER, 0, 0), 0);
  for (const char* e : {"Yes", "No", "Maybe"}) ASSERT_EQ(AddPageInterfaceRow(&c, e, -1, 0, 0), 0);
  want = {0, -101, 100, 1, 101, 2, 102, 3};
  want.insert(want.end(), shared.begin(), shared.end());
  EXPECT_EQ(map("Menu", 12), want);

  want = {0, -101};
  want.insert(want.end(), shared.begin(), shared.end());
  EXPECT_EQ(map("NoSuchPage", 9), want);
  EXPECT_EQ(map(nullptr, 9), want);
}

TEST_F(PageTest, EndBlocksAndCallsGoThroughThisInterface) {
  Symbol* page = Page("Hooked");
  // Opens a new cursor for each step, so that what one step stored must be found through the page
  // and not in an old cursor.
  const auto cursor = [&] {
    PageInterfaceCursor c;
    InitPageInterface(&c, page, P());
    return c;
  };
  // The End Blocks' exits, as the library's block exports make them.
  PageInterfaceCursor c = cursor();
  EXPECT_EQ(AddPageInterfaceRow(&c, "Done", -1, 0, 0), 0);
  c = cursor();
  EXPECT_EQ(CountPageExits(&c), 1);
  c = cursor();
  EXPECT_EQ(RenamePageInterfaceRow(&c, "Done", "Finished"), 0);
  EXPECT_STREQ(GetPageInterface("Hooked")[0].Name, "Finished");
  c = cursor();
  EXPECT_EQ(DeletePageInterfaceRow(&c, "Finished"), 0);
  c = cursor();
  EXPECT_EQ(CountPageExits(&c), 0);

  // A call's verify table is the page's interface.
  PBInstance* call = Call("Main$C", "Hooked");
  c = cursor();
  EXPECT_EQ(AddPageInterfaceRow(&c, "Out", -1, 0, 0), 0);
  EXPECT_EQ(DazozEroruVerifyTable(kDirezEdevoCallType, call), GetPageInterface("Hooked"));
  // Index 2 starts the second pair, after the leading 0, -101: the code of the page's one exit.
  EXPECT_EQ(PageExitMap(kDirezEdevoCallType, call)[2], 100);
}

TEST_F(PageTest, PageRenameRequalifiesBlocksAndCalls) {
  Page("Sales");
  PBInstance* local = Call("Sales$Hello", "Elsewhere");
  PBInstance* call = Call("Main$Go", "Sales");
  // Two separate matches: a Name starting with "Sales$" gets the new prefix, and a Comment equal
  // to the page name is replaced. So local keeps its Comment while its Name changes.
  RequalifyPageBlocks(P(), "Sales", "Orders");
  EXPECT_STREQ(local->Name, "Orders$Hello");
  EXPECT_STREQ(call->Comment, "Orders");
  EXPECT_STREQ(local->Comment, "Elsewhere");
  // The new name would need 17 + 1 + 22 = 40 characters, against 28 now, so the old one is kept
  // whole and not cut.
  PBInstance* longer = Call("Sales$ABCDEFGHIJKLMNOPQRSTUV", "x");
  RequalifyPageBlocks(P(), "Sales", "AVeryLongPageName");
  EXPECT_STREQ(longer->Name, "Sales$ABCDEFGHIJKLMNOPQRSTUV") << "a name the field cannot hold stays";
}

TEST_F(PageTest, EndPageDialogRelabelsTheExit) {
  Symbol* page = Page("Menu");
  P()->SetCurrentPage(page);
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  ASSERT_EQ(AddPageInterfaceRow(&c, "Other", -1, 0, 0), 0);
  ASSERT_EQ(AddPageInterfaceRow(&c, "Menu$End1", -1, 0, 0), 0);
  PBInstance* end = Call("Menu$End1", "Menu$End1");  // an End Block: its Comment is its label
  end->FuncType = 181;
  wintest::ResetDialogs();
  // A label another exit has is refused; Cancel then keeps the old one.
  wintest::ExpectDialog("DIALOG_END_PAGE", [](HWND d) {
    char text[64] = {};
    GetDlgItemTextA(d, kEndPageEdit, text, sizeof text);
    EXPECT_STREQ(text, "Menu$End1");
    wintest::ExpectBox("", "A goto with this name already exists", IDOK);
    wintest::TypeText(d, kEndPageEdit, "Other");
    wintest::PressButton(d, IDOK);
    wintest::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(RunEndPageDialog(nullptr, end), 0);
  EXPECT_STREQ(end->Comment, "Menu$End1");
  // An empty field labels the exit with the block's own name after '$'.
  wintest::ExpectDialog("DIALOG_END_PAGE", [](HWND d) {
    wintest::TypeText(d, kEndPageEdit, "");
    wintest::PressButton(d, IDOK);
  });
  EXPECT_EQ(RunEndPageDialog(nullptr, end), 1);
  EXPECT_STREQ(end->Comment, "End1");
  InitPageInterface(&c, page);
  EXPECT_GE(FindPageInterfaceRow(&c, "End1"), 0);
  EXPECT_EQ(FindPageInterfaceRow(&c, "Menu$End1"), -1);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}
