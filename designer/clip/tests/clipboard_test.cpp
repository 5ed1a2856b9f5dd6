// Copy and paste of blocks, gotos, pages and notes between two applications
// through the designer's clipboard program over the model's clipboard.
#include "cliptest.h"

namespace {

using cliptest::ClipTest;
using flowtest::AddBlock;

// Two blocks travel to another application while a third stays behind. Goto '1' leads to a copied
// block and must survive, '2' leads outside the copy and must go, both in the designer's objects
// and in the model's connections.
TEST_F(ClipTest, PastedBlocksKeepTheirPlacesAndConnections) {
  flow::DazozEroru* end = AddBlock(main_, flow::kEndType, "End", 50, 500);
  (void)end;
  flow::DazozEroru* menu = AddBlock(main_, 402, "Menu1", 100, 60);
  flow::DazozEroru* hello = AddBlock(main_, 393, "Hello", 300, 20);
  flow::DazozEroru* outside = AddBlock(main_, 393, "Outside", 500, 20);
  other_->Activate();
  AddBlock(other_main_, flow::kEndType, "End", 700, 700);
  program_->Activate();
  ASSERT_NE(menu->CreateGoto(hello, "1", false), nullptr);
  ASSERT_NE(menu->CreateGoto(outside, "2", false), nullptr);

  ASSERT_EQ(clip_->CopyBlocks({menu, hello}, main_), 0);
  // left is the x of the End block, which comes along without being named; top is the y of Hello,
  // the highest block copied.
  EXPECT_EQ(clip_->left, 50);
  EXPECT_EQ(clip_->top, 20);
  // The goto to a block outside the copy is dropped; the one inside is kept.
  flow::DazozEroru* copied = clip_->ClipPage()->FindDazozEroru("Menu1");
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->GotoCount(), 1u);
  EXPECT_STREQ(copied->Gotos()[0]->GetLabel(), "1");
  EXPECT_STREQ(copied->Gotos()[0]->GetTarget()->GetName(), "Hello");

  EXPECT_EQ(PasteInto(other_main_, 40, 40), 0);
  flow::DazozEroru* m = other_main_->FindDazozEroru("Menu1");
  flow::DazozEroru* h = other_main_->FindDazozEroru("Hello");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(other_main_->FindDazozEroru("Outside"), nullptr);
  // A pasted place is the old one less the copy's corner plus the paste position: Menu1 goes to
  // 100 - 50 + 40 = 90 and 60 - 20 + 40 = 80, Hello to 300 - 50 + 40 = 290 and 20 - 20 + 40 = 40.
  EXPECT_EQ(m->GetX(), 90);
  EXPECT_EQ(m->GetY(), 80);
  EXPECT_EQ(h->GetX(), 290);
  EXPECT_EQ(h->GetY(), 40);
  // Connected in the designer and in the model alike.
  ASSERT_NE(m->FindGoto("1"), nullptr);
  EXPECT_EQ(m->FindGoto("1")->GetTarget(), h);
  EXPECT_EQ(m->FindGoto("2"), nullptr);
  // PasteInto() leaves program_ active, so the target is made current before its model is asked.
  other_->Activate();
  EXPECT_EQ(qrbGetGotoConnection(m->GetModelHandle(), 0), h->GetModelHandle());
  EXPECT_EQ(qrbGetGotoConnection(m->GetModelHandle(), 1), nullptr);
  // The End block that every copy carries is not pasted as a second End.
  int ends = 0;
  for (flow::DazozEroru* b : other_main_->Blocks()) ends += std::string(b->GetName()) == "End";
  EXPECT_EQ(ends, 1);
  // Menu1 and Hello; the End block is not reported to the view.
  EXPECT_EQ(view_.selected.size(), 2u);
}

// Deleting just what the paste selected must bring the target back to its former state, on its
// page and in the model. This relies on the view having recorded each pasted block, and on
// ModelBlocks() passing over the symbols of deleted blocks.
TEST_F(ClipTest, UndoingAPasteByDeleteLeavesTheTargetAsItWas) {
  AddBlock(main_, 402, "Menu1", 100, 60);
  AddBlock(main_, 393, "Hello", 300, 20);
  main_->Activate();
  main_->Blocks()[1]->CreateGoto(main_->Blocks()[0], "1", false);
  ASSERT_EQ(clip_->CopyBlocks(main_->Blocks(), main_), 0);
  // Taken after the copy and before the paste, so the comparison at the end covers paste and
  // delete only.
  const std::string before = ModelBlocks();
  const std::size_t blocks = other_main_->BlockCount();

  ASSERT_EQ(PasteInto(other_main_, 10, 10), 0);
  ASSERT_EQ(other_main_->BlockCount(), blocks + 2);
  other_->Activate();
  for (flow::UIObject* o : view_.selected)
    if (auto* b = dynamic_cast<flow::DazozEroru*>(o)) other_main_->DeleteDazozEroru(b);
  EXPECT_EQ(other_main_->BlockCount(), blocks);
  EXPECT_EQ(ModelBlocks(), before);
}

// A call block refers to its page by name, so the paste must bring the page and its contents
// along. Two calls of 'Sales' check that the page is not copied twice.
TEST_F(ClipTest, APageCallIsCopiedWithItsPageAndPastedUnderItsName) {
  auto* sales = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
  program_->AddPage(sales);
  AddBlock(sales, 394, "Xfer", 200, 200);
  main_->Activate();
  flow::DazozEroru* call = CallPage(main_, "Sales", "CallSales", 100, 100);
  ASSERT_NE(call, nullptr);
  flow::DazozEroru* call2 = CallPage(main_, "Sales", "CallSales2", 100, 200);
  ASSERT_NE(call2, nullptr);

  ASSERT_EQ(clip_->CopyBlocks({call, call2}, main_), 0);
  // Copied once, also when two blocks call it.
  int pages = 0;
  for (flow::Page* p : clip_->Pages()) pages += std::string(p->GetName()) == "Sales";
  EXPECT_EQ(pages, 1);
  ASSERT_NE(clip_->FindPage("Sales"), nullptr);
  EXPECT_NE(clip_->FindPage("Sales")->FindDazozEroru("Xfer"), nullptr);

  ASSERT_EQ(PasteInto(other_main_, 0, 0), 0);
  flow::Page* pasted = other_->FindPage("Sales");
  ASSERT_NE(pasted, nullptr);
  EXPECT_NE(pasted->FindDazozEroru("Xfer"), nullptr);
  other_->Activate();
  // In the model a block of this page is found under page name, '$' and block name.
  EXPECT_NE(qrbFindDazozEroru("Sales$Xfer", 1, 0), nullptr);
  EXPECT_NE(other_main_->FindDazozEroru("CallSales"), nullptr);
}

// Fills the clipboard with blocks, a called page and a note, so that Clear() has each kind to
// remove. One page must remain, the very object that ClipPage() returns.
TEST_F(ClipTest, ClearLeavesOnlyTheEmptyClipboardPage) {
  AddBlock(main_, 402, "Menu1", 100, 60);
  auto* sales = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
  program_->AddPage(sales);
  main_->Activate();
  ASSERT_NE(CallPage(main_, "Sales", "CallSales", 100, 100), nullptr);
  ASSERT_EQ(clip_->CopyBlocks(main_->Blocks(), main_), 0);
  AddNote(main_, "hello", 10, 10);
  // The last argument matches the number of blocks copied before: 2 here, while the tests with one
  // block and with none pass 1 and 0.
  ASSERT_EQ(clip_->CopyTextNotes(main_->TextNotes(), main_, 2), 0);
  EXPECT_FALSE(clip_->IsEmpty());
  clip_->Clear();
  EXPECT_EQ(clip_->source_id, -1);
  ASSERT_EQ(clip_->Pages().size(), 1u);
  EXPECT_EQ(clip_->Pages()[0], clip_->ClipPage());
  EXPECT_EQ(clip_->ClipPage()->BlockCount(), 0u);
  EXPECT_TRUE(clip_->ClipPage()->TextNotes().empty());
  EXPECT_TRUE(clip_->IsEmpty());
}

TEST_F(ClipTest, NotesArePastedMovedByThePastePosition) {
  AddNote(main_, "first", 100, 50);
  AddNote(main_, "second", 40, 200);
  ASSERT_EQ(clip_->CopyTextNotes(main_->TextNotes(), main_, 0), 0);
  // The corner takes each minimum on its own, x 40 from 'second' and y 50 from 'first', so no note
  // needs to lie on it.
  EXPECT_EQ(clip_->left, 40);
  EXPECT_EQ(clip_->top, 50);
  EXPECT_EQ(PasteInto(other_main_, 0, 0), 0);
  ASSERT_EQ(other_main_->TextNotes().size(), 2u);
  int l, r, t, b;
  for (flow::KXTextUI* n : other_main_->TextNotes()) {
    n->GetRect(l, r, t, b);
    // The notes are told apart by text, so their order does not matter. Pasted at 0, 0, 'first'
    // moves to 100 - 40 = 60 and 50 - 50 = 0, 'second' to 40 - 40 = 0 and 200 - 50 = 150.
    if (std::string(n->GetText()) == "first") {
      EXPECT_EQ(l, 60);
      EXPECT_EQ(t, 0);
    } else {
      EXPECT_EQ(l, 0);
      EXPECT_EQ(t, 150);
    }
  }
}

// Blocks of every kind of page are copied whichever application the model
// has current (after a paste into another one, that one is), and pasted
// onto a page of the same kind elsewhere.
TEST_F(ClipTest, BlocksOfEveryPageAreCopiedWhicheverApplicationIsCurrent) {
  struct Case {
    const char* page;
    int kind;
  } cases[] = {{"Main", flow::Page::kMain}, {"Sales", flow::Page::kDirezEdevo}, {"Check", flow::Page::kVerification}};
  // Both applications live on through the passes, so the block names carry the page name:
  // 'MainMenu' and 'SalesMenu' do not clash, and no conflict dialog comes up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    flow::Page* from = main_;
    if (c.kind != flow::Page::kMain) {
      from = new flow::Page(program_.get(), c.page, c.kind, false);
      program_->AddPage(from);
    }
    flow::DazozEroru* menu = AddBlock(from, 402, (std::string(c.page) + "Menu").c_str(), 100, 60);
    flow::DazozEroru* hello = AddBlock(from, 393, (std::string(c.page) + "Hello").c_str(), 300, 20);
    from->Activate();
    ASSERT_NE(menu->CreateGoto(hello, "1", false), nullptr);
    // The other application is current during the copy, although the copied blocks belong to
    // program_.
    other_->Activate();
    clip_->Clear();
    ASSERT_EQ(clip_->CopyBlocks({menu, hello}, from), 0);
    ASSERT_EQ(clip_->ClipPage()->BlockCount(), 2u);
    flow::DazozEroru* copied = clip_->ClipPage()->FindDazozEroru(menu->GetName());
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GotoCount(), 1u);
    EXPECT_STREQ(copied->Gotos()[0]->GetTarget()->GetName(), hello->GetName());

    flow::Page* into = other_main_;
    // The target's main page exists already; for the other kinds a page of the same kind is added,
    // named 'Sales2' or 'Check2'.
    if (c.kind != flow::Page::kMain) {
      other_->Activate();
      into = new flow::Page(other_.get(), (std::string(c.page) + "2").c_str(), c.kind, false);
      other_->AddPage(into);
    }
    ASSERT_EQ(PasteInto(into, 0, 0), 0);
    flow::DazozEroru* m = into->FindDazozEroru(menu->GetName());
    flow::DazozEroru* h = into->FindDazozEroru(hello->GetName());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(m->FindGoto("1"), nullptr);
    EXPECT_EQ(m->FindGoto("1")->GetTarget(), h);
  }
}

// Paste refusals before anything changes.
TEST_F(ClipTest, AnEndBlockIsRefusedOnMainAndVerificationPages) {
  EXPECT_EQ(clip_->PasteRefusal(*other_main_), "The clipboard is empty!");
  auto* verify = new flow::Page(program_.get(), "Check", flow::Page::kVerification, false);
  program_->AddPage(verify);
  flow::DazozEroru* end = MakeBlock(verify, flow::kVerifyEndType, "End Block", "Done", 10, 10);
  ASSERT_NE(end, nullptr);
  ASSERT_EQ(clip_->CopyBlocks({end}, verify), 0);
  AddNote(verify, "note", 0, 0);
  ASSERT_EQ(clip_->CopyTextNotes(verify->TextNotes(), verify, 1), 0);
  // Copying a note after the block must not lose the mark that an End Block is on the clipboard.
  EXPECT_EQ(clip_->end_block, 1);
  EXPECT_EQ(clip_->PasteRefusal(*other_main_),
            "The clipboard contains an End Block, which cannot be added to Main.");
  auto* other_verify = new flow::Page(other_.get(), "Check2", flow::Page::kVerification, false);
  other_->AddPage(other_verify);
  EXPECT_EQ(clip_->PasteRefusal(*other_verify),
            "The clipboard contains an End Block, which cannot be added to verification blocks.");
  auto* other_page = new flow::Page(other_.get(), "Plain", flow::Page::kDirezEdevo, false);
  other_->AddPage(other_page);
  // An empty text means the paste is allowed: this kind of page takes the End Block that the two
  // others refuse.
  EXPECT_EQ(clip_->PasteRefusal(*other_page), "");
}

// An imported block draws on its application's library group. Its paste in
// another application keeps nothing of that group nor of the clipboard: the
// source is closed and the clipboard emptied while the pasted block lives on
// (read after that, its texts would be freed memory).
TEST_F(ClipTest, APastedImportKeepsItsOwnInformationWhenItsSourceCloses) {
  char library[32] = "Billing.17";
  const char* stored = qrbImportRLL(program_->GetModelHandle(), library, nullptr);
  ASSERT_NE(stored, nullptr);
  // A copy of the text, since the later comparisons run after the program it was imported into is
  // gone.
  const std::string name = stored;
  program_->FillLibraryGroup(stored);
  ASSERT_FALSE(program_->LibraryGroups().empty());
  flow::DazozEroruIcon* icon = nullptr;
  for (flow::DazozEroruIcon* i : program_->LibraryGroups().front()->IconsInGroup())
    if (name == i->GetName()) icon = i;
  ASSERT_NE(icon, nullptr);
  main_->Activate();
  int refused = 0;
  auto* imp = new flow::DazozEroru(main_, "Billing1", icon->GetInfo(), icon, 100, 60, refused);
  ASSERT_NE(imp->GetModelHandle(), nullptr);
  main_->AddDazozEroru(imp);
  ASSERT_EQ(clip_->CopyBlocks({imp}, main_), 0);
  // The source application closes: its library group goes with it.
  program_.reset();
  program_ = std::make_unique<flow::Program>("later.ed", false);
  ASSERT_EQ(PasteInto(other_main_, 40, 40), 0);
  clip_->Clear();

  flow::DazozEroru* pasted = other_main_->FindDazozEroru("Billing1");
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->GetType(), flow::kImportedType);
  ASSERT_NE(pasted->GetInfo(), nullptr);
  ASSERT_NE(pasted->GetInfo()->Name, nullptr);
  EXPECT_EQ(pasted->GetInfo()->Name, name);
  EXPECT_EQ(pasted->GetTypeName(), name);
  ASSERT_NE(pasted->GetIcon(), nullptr);
  EXPECT_NE(pasted->GetIcon()->GetName(), nullptr);
  // An output may have no label; for the others, building the string reads the text to its end, so
  // it must still be alive.
  for (int i = 0; i < pasted->GetInfo()->OutputCount; ++i) {
    if (const char* label = pasted->GetInfo()->Outputs[i].Label) {
      EXPECT_GT(std::string(label).size(), 0u);
    }
  }
  // Connecting reads the same texts.
  if (pasted->GetInfo()->OutputCount > 0 && pasted->GetInfo()->Outputs[0].Label) {
    const std::string first = pasted->GetInfo()->Outputs[0].Label;
    EXPECT_NE(pasted->FindOutput(first.c_str()), nullptr);
  }
  // The icon the page draws it with.
  EXPECT_NE(pasted->GetIcon()->GetInfo(), nullptr);
}

// The library a call of a library page needs: the extension follows the last
// '.' of the called name.
TEST(LibraryFileOf, ReplacesTheExtensionAfterTheLastDot) {
  // 'Billing.V2.DAT' loses only its last part and becomes 'Billing.V2.RLL'; an empty or null name
  // leaves just '.RLL'.
  const struct {
    const char* called;
    const char* file;
  } cases[] = {{"Billing.DAT", "Billing.RLL"}, {"Billing", "Billing.RLL"}, {"Billing.V2.DAT", "Billing.V2.RLL"},
               {"", ".RLL"}, {nullptr, ".RLL"}};
  for (const auto& c : cases) EXPECT_EQ(clip::LibraryFileOf(c.called), c.file) << (c.called ? c.called : "null");
}

}  // namespace
