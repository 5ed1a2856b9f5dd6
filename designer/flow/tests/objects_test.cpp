// The designer's objects against their model twins: creation and removal,
// ids, list order, default block names, gotos and their model connections.
#include "flowtest.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using flowtest::AddBlock;
using flowtest::FlowTest;

// These tests change the designer's objects and then ask the model, through the qrb calls, whether
// it holds the same blocks, pages and connections. The fixture supplies the program and its main
// page, and AddBlock puts blocks of a given type number on a page. Tests activate a page before
// they make gotos or ask for a free name on it. A message box must be announced with ExpectBox
// before the call that raises it. The later tests leave the model aside and check which lines a
// moved block marks for rerouting, and how a list of blocks is put in page order.
TEST_F(FlowTest, ObjectsCreateAndRemoveTheirModelTwins) {
  auto* sales = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
  ASSERT_NE(sales->GetModelHandle(), nullptr);
  program_->AddPage(sales);
  flow::DazozEroru* menu = AddBlock(main_, 402, "Menu1");
  flow::DazozEroru* hello = AddBlock(main_, 393, "Hello");
  flow::DazozEroru* other = AddBlock(sales, 394, "Xfer");
  // A block on a page other than the main one is known to the model as page name, "$", block name.
  // Blocks of the main page go by their bare name, as "Hello" does below.
  EXPECT_EQ(qrbFindDazozEroru("Sales$Xfer", 1, 0), other->GetModelHandle());
  EXPECT_EQ(other->QualifiedName(), "Sales$Xfer");

  // Newest first.
  ASSERT_EQ(program_->Pages().size(), 2u);
  EXPECT_EQ(program_->Pages()[0], sales);
  EXPECT_EQ(main_->Blocks()[0], hello);
  EXPECT_EQ(program_->FindPage("Sales"), sales);
  EXPECT_EQ(program_->FindPage("sales"), nullptr);
  EXPECT_EQ(program_->GetMainPage(), main_);
  EXPECT_EQ(program_->FindDazozEroruByHandle(other->GetModelHandle()), other);

  main_->Activate();
  flow::Goto* g = menu->CreateGoto(hello, "1", false);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetTarget(), hello);
  // Output labels here count from "1" but the model's connection index counts from 0, so label "1"
  // is index 0 and label "2" is index 1.
  EXPECT_EQ(qrbGetGotoConnection(menu->GetModelHandle(), 0), hello->GetModelHandle());
  flow::Goto* g2 = menu->CreateGoto(menu, "2", false);
  ASSERT_NE(g2, nullptr);

  // A second goto from the same output is refused and changes nothing.
  wintest::ExpectBox("", "A goto already exists from the selected starting point. Please delete the existing goto first.",
                     IDOK);
  // The refusal depends on the output, not the target: "1" already leads to hello, and this call
  // names menu instead. A goto from a block to itself is allowed, as "2" shows.
  EXPECT_EQ(menu->CreateGoto(menu, "1", false), nullptr);
  EXPECT_EQ(menu->GotoCount(), 2u);

  // Deleting the target drops the goto and its model connection.
  main_->DeleteDazozEroru(hello);
  EXPECT_EQ(menu->GotoCount(), 1u);
  EXPECT_EQ(menu->FindGoto("1"), nullptr);
  EXPECT_EQ(qrbGetGotoConnection(menu->GetModelHandle(), 0), nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Hello", 1, 0), nullptr);
  // The loop on output "2" does not reach hello, so it survives, and it keeps index 1 although
  // index 0 is now empty.
  EXPECT_EQ(qrbGetGotoConnection(menu->GetModelHandle(), 1), menu->GetModelHandle());

  // Deleting a page removes its model page and blocks.
  program_->DeletePage(sales);
  EXPECT_EQ(qrbFindPage("Sales"), nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Sales$Xfer", 1, 0), nullptr);
  EXPECT_TRUE(program_->IsModified());
}

TEST_F(FlowTest, IdsComeFromTheCounterOnFirstDemand) {
  flow::DazozEroru* a = AddBlock(main_, 402, "Menu1");
  flow::DazozEroru* b = AddBlock(main_, 402, "Menu2");
  // PeekId reads the id without giving one out; 0 means the block has none yet.
  EXPECT_EQ(a->PeekId(), 0);
  const int first = a->GetId();
  EXPECT_EQ(b->GetId(), first + 1);
  EXPECT_EQ(a->GetId(), first);
  // The counter holds the last id given, not the next one: two ids were handed out, and the
  // repeated GetId on a used up none.
  EXPECT_EQ(program_->IdCounter(), first + 1);
}

TEST_F(FlowTest, DefaultBlockNamesAreFreeAndCutUnderSixteen) {
  flow::DazozEroruIcon* menu_icon = flow::Host().CurrentIcons()->FindIcon(402);
  ASSERT_NE(menu_icon, nullptr);
  char name[20];
  main_->Activate();
  menu_icon->MakeUniqueName(name);
  EXPECT_STREQ(name, "Menu1");
  flow::DazozEroru* m1 = AddBlock(main_, 402, name);
  menu_icon->MakeUniqueName(name);
  EXPECT_STREQ(name, "Menu2");
  main_->DeleteDazozEroru(m1);
  // The lowest free number is taken, so deleting Menu1 makes its name available again.
  menu_icon->MakeUniqueName(name);
  EXPECT_STREQ(name, "Menu1");

  flow::DazozEroruIcon* mm = flow::Host().CurrentIcons()->FindIcon(404);
  ASSERT_NE(mm, nullptr);
  for (int n = 1; n < 100; ++n) {
    // Numbers 1 to 9 are taken at this point. "MultimediaMsg" has 13 characters, so with two
    // digits the name is exactly 15 long and needs no cut.
    if (n == 10) {
      mm->MakeUniqueName(name);
      EXPECT_STREQ(name, "MultimediaMsg10");
    }
    const std::string taken = "MultimediaMsg" + std::to_string(n);
    int refused = 0;
    // These blocks are made in the model alone, with no designer object, so the search for a free
    // name has to see the model's names too.
    ASSERT_NE(qrbCreateDazozEroru(404, taken.c_str(), refused, nullptr), nullptr) << taken;
  }
  mm->MakeUniqueName(name);
  // With 1 to 99 taken the number needs three digits, so the base loses its last letter: 12 + 3 =
  // 15 characters.
  EXPECT_STREQ(name, "MultimediaMs100");
  EXPECT_EQ(std::strlen(name), 15u);
  EXPECT_STREQ(flow::BlockNameBase(1), "Block");
}

TEST_F(FlowTest, SystemGroupsAreHiddenButTheirIconsAreFound) {
  flow::Icons* icons = flow::Host().CurrentIcons();
  bool hidden_seen = false;
  for (flow::GroupIcon* g : icons->Groups()) {
    if (g->IsShown()) continue;
    hidden_seen = true;
    ASSERT_FALSE(g->IconsInGroup().empty());
    const int type = g->IconsInGroup().front()->GetType();
    EXPECT_EQ(icons->FindIcon(type), g->FindIcon(type));
    EXPECT_FALSE(g->CanDrag());
  }
  // Without this check the loop would pass without testing anything if every group were shown.
  EXPECT_TRUE(hidden_seen);
  // Icons of a group come in the record's order.
  for (flow::GroupIcon* g : icons->Groups()) {
    const auto list = g->IconsInGroup();
    // Addresses are compared, not contents: an icon's information is the very item in its group's
    // record.
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->GetInfo(), &g->GetRecord()->Items[i]);
  }
}

TEST_F(FlowTest, UpdateGotosFollowsTheModelConnections) {
  flow::DazozEroru* menu = AddBlock(main_, 402, "Menu1");
  flow::DazozEroru* hello = AddBlock(main_, 393, "Hello");
  flow::DazozEroru* bye = AddBlock(main_, 393, "Bye");
  // A connection the designer has no goto for.
  ASSERT_EQ(qrbCreateGoto(menu->GetModelHandle(), hello->GetModelHandle(), 2), 0);
  program_->ClearModified();
  // With the first argument true the call only reports that designer and model differ. It makes no
  // goto and leaves the program unmodified; the next call, with false, does the work.
  EXPECT_TRUE(menu->UpdateGotos(true, false, false));
  EXPECT_EQ(menu->GotoCount(), 0u);
  EXPECT_FALSE(program_->IsModified());
  EXPECT_TRUE(menu->UpdateGotos(false, false, true));
  flow::Goto* g = menu->FindGoto("3");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetTarget(), hello);
  EXPECT_TRUE(g->TestFlags(flow::kLabelStub | flow::kHidden));
  EXPECT_FALSE(menu->UpdateGotos(true, false, false));

  // The model's connection moves: the goto follows it.
  ASSERT_EQ(qrbCreateGoto(menu->GetModelHandle(), bye->GetModelHandle(), 2), 0);
  EXPECT_TRUE(menu->UpdateGotos(true, false, false));
  EXPECT_TRUE(menu->UpdateGotos(false, false, false));
  ASSERT_NE(menu->FindGoto("3"), nullptr);
  EXPECT_EQ(menu->FindGoto("3")->GetTarget(), bye);
  EXPECT_EQ(qrbGetGotoConnection(menu->GetModelHandle(), 2), bye->GetModelHandle());
}

TEST_F(FlowTest, BlocksThatCannotBeDeleted) {
  flow::DazozEroru* menu = AddBlock(main_, 402, "Menu1");
  EXPECT_TRUE(menu->CanDelete());
  flow::DazozEroru* start = AddBlock(main_, 142, "Begin1");
  EXPECT_FALSE(start->CanDelete());
}

TEST_F(FlowTest, NewBlocksShowEveryOutputAndTakeSavedShownFlags) {
  flow::DazozEroru* menu = AddBlock(main_, 402, "Menu1");
  ASSERT_EQ(menu->GotoBlocks().size(), 15u);
  for (flow::GotoBlock* gb : menu->GotoBlocks()) EXPECT_TRUE(gb->shown);
  EXPECT_FALSE(menu->OutputsChanged());
  EXPECT_TRUE(menu->IsOutputShown("1"));

  bids::Array saved(4, 0, 5);
  // The array deletes its elements when it goes out of scope, so the records made below need no
  // delete of their own.
  saved.ownsElements(true);
  for (int i = 0; i < 3; ++i) {
    // The label "x" names no output of the block, so the saved flags can only be matched by
    // position: the second one, hidden, falls on "Failed".
    auto* gb = new flow::GotoBlock(nullptr, "x");
    gb->shown = i != 1;
    saved.add(gb);
  }
  main_->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(394);
  int refused = 0;
  auto* x = new flow::DazozEroru(main_, "Xfer", icon->GetInfo(), icon, 0, 0, refused, nullptr, false, &saved);
  main_->AddDazozEroru(x);
  ASSERT_EQ(x->GotoBlocks().size(), 3u);
  EXPECT_TRUE(x->GotoBlockAt(0)->shown);
  EXPECT_FALSE(x->GotoBlockAt(1)->shown);
  EXPECT_FALSE(x->IsOutputShown("Failed"));
  EXPECT_EQ(x->CountShownOutputs(), 2);

  // A refused name leaves the block without twin.
  wintest::ExpectBox("", "The specified name is either invalid or currently in use.", IDOK);
  auto* dup = new flow::DazozEroru(main_, "Xfer", icon->GetInfo(), icon, 0, 0, refused);
  EXPECT_EQ(dup->GetModelHandle(), nullptr);
  EXPECT_EQ(refused, 1);
  // This block was never added to the page, so the test deletes it. Having no twin, it must not
  // take the model block of x, which bears the same name, with it.
  delete dup;
  EXPECT_EQ(qrbFindDazozEroru("Xfer", 1, 0), x->GetModelHandle());
}

TEST_F(FlowTest, TextNotesBelongToTheirPage) {
  auto* note = new flow::KXTextUI(main_, 10, 200, 20, 80, nullptr);
  main_->AddTextNote(note);
  // Cleared so that the modified flag checked below can only come from SetText.
  program_->ClearModified();
  note->SetText("Call flow\r\nfor sales");
  EXPECT_TRUE(program_->IsModified());
  int l, r, t, b;
  note->GetRect(l, r, t, b);
  EXPECT_EQ(l + r + t + b, 310);
  EXPECT_EQ(note->GetProgram(), program_.get());
  EXPECT_EQ(main_->TextNotes().size(), 1u);
  main_->DeleteTextNote(note);
  EXPECT_TRUE(main_->TextNotes().empty());
}

}  // namespace

namespace {

// Which gotos of the page wait for a new route, by "from>to" name.
std::set<std::string> Waiting(flow::Page* page) {
  std::set<std::string> out;
  page->ForEachBlock([&](flow::DazozEroru* b) {
    b->ForEachGoto([&](flow::Goto* g) {
      // Two gotos between the same pair of blocks would give one entry, so the tests below use
      // each pair once.
      if (g->IsReroutePending()) out.insert(std::string(b->GetName()) + ">" + g->GetTarget()->GetName());
    });
  });
  return out;
}

// Clears marks left by earlier steps; otherwise Waiting would report them together with those of
// the next move.
void Settle(flow::Page* page) {
  page->ForEachBlock([](flow::DazozEroru* b) { b->ForEachGoto([](flow::Goto* g) { g->ClearFlags(flow::kReroute); }); });
}

TEST_F(FlowTest, AMovedBlockMarksTheLinesThatLeaveOrReachItAndNoOthers) {
  flow::DazozEroru* a = AddBlock(main_, 402, "A");
  flow::DazozEroru* b = AddBlock(main_, 402, "B");
  flow::DazozEroru* c = AddBlock(main_, 402, "C");
  flow::DazozEroru* d = AddBlock(main_, 402, "D");
  main_->Activate();
  ASSERT_NE(a->CreateGoto(b, "1", false), nullptr);
  ASSERT_NE(c->CreateGoto(b, "1", false), nullptr);
  ASSERT_NE(b->CreateGoto(a, "1", false), nullptr);
  ASSERT_NE(b->CreateGoto(b, "2", false), nullptr);
  ASSERT_NE(d->CreateGoto(c, "1", false), nullptr);
  auto move = [&](flow::DazozEroru* which) {
    Settle(main_);
    which->MoveTo(which->GetX() + 10, which->GetY());
    return Waiting(main_);
  };
  using S = std::set<std::string>;
  // D>C is missing because neither of its ends is B. B>B both leaves and reaches B but is listed
  // once.
  EXPECT_EQ(move(b), (S{"A>B", "C>B", "B>A", "B>B"}));
  EXPECT_EQ(move(d), (S{"D>C"}));

  // A goto dropped from its block is no longer a line that reaches B.
  c->DropGoto(c->FindGoto("1"));
  EXPECT_EQ(move(b), (S{"A>B", "B>A", "B>B"}));
  ASSERT_NE(c->CreateGoto(b, "1", false), nullptr);
  EXPECT_EQ(move(b), (S{"A>B", "C>B", "B>A", "B>B"}));

  // A goto that ends elsewhere now follows its new target.
  a->FindGoto("1")->SetTarget(d);
  EXPECT_EQ(move(b), (S{"C>B", "B>A", "B>B"}));
  EXPECT_EQ(move(d), (S{"A>D", "D>C"}));
  // Put back so that A's only goto reaches B again, which is why A has none left after B is
  // deleted.
  a->FindGoto("1")->SetTarget(b);

  // Deleting the block drops every line that reaches it, its own with it.
  main_->DeleteDazozEroru(b);
  EXPECT_EQ(a->GotoCount(), 0u);
  EXPECT_EQ(c->GotoCount(), 0u);
  EXPECT_EQ(move(c), (S{"D>C"}));
  EXPECT_TRUE(c->Incoming().size() == 1 && a->Incoming().empty());
}

TEST_F(FlowTest, BlocksArePutInTheOrderAWalkOfThePageMeetsThem) {
  flow::DazozEroru* a = AddBlock(main_, 402, "A");
  flow::DazozEroru* b = AddBlock(main_, 402, "B");
  flow::DazozEroru* c = AddBlock(main_, 402, "C");
  // A block of another page is left out.
  auto* sales = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
  program_->AddPage(sales);
  flow::DazozEroru* away = AddBlock(sales, 402, "Away");
  // Five entries go in and three come out: the repeated a is kept once and the block of the other
  // page is dropped.
  std::vector<flow::DazozEroru*> some{a, away, c, a, b};
  main_->SortInPageOrder(some);
  EXPECT_EQ(some, main_->Blocks());
  EXPECT_EQ(some, (std::vector<flow::DazozEroru*>{c, b, a}));
  // A deleted block is no longer the page's: the rest keep their order.
  main_->DeleteDazozEroru(b);
  // Given oldest first on purpose; the page lists its newest block first, so c must come out ahead
  // of a.
  some = {a, c};
  main_->SortInPageOrder(some);
  EXPECT_EQ(some, main_->Blocks());
}

}  // namespace
