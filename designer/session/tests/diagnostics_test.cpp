// Program diagnostics: loops and unreachable blocks of a designer program at
// each level, with the boxes' texts, and a chain of blocks longer than any
// call stack would take.
#include "flowtest.h"

#include <session/diagnostics.h>
#include <shell/settings.h>

#include <string>
#include <vector>

namespace {

using flowtest::AddBlock;

constexpr int kPlain = 393;
constexpr int kMenu = 402;

// The first output label of a block.
const char* FirstOutput(const flow::DazozEroru* b) {
  const DazozEroruInfo* info = b->GetInfo();
  if (!info) return nullptr;
  for (int i = 0; i < info->OutputCount; ++i)
    if (info->Outputs[i].Label && !(info->Outputs[i].Flags & flow::kGroupOutput)) return info->Outputs[i].Label;
  return nullptr;
}

class DiagnosticsTest : public flowtest::FlowTest {
 protected:
  flow::DazozEroru* Block(const char* name, int type = kPlain) {
    flow::DazozEroru* b = AddBlock(main_, type, name, 100 + 60 * static_cast<int>(main_->BlockCount()), 100);
    blocks_.push_back(b);
    return b;
  }
  void Connect(flow::DazozEroru* from, flow::DazozEroru* to, const char* label = nullptr) {
    const char* l = label ? label : FirstOutput(from);
    ASSERT_NE(l, nullptr) << from->GetName();
    ASSERT_NE(from->CreateGoto(to, l, false), nullptr) << from->GetName() << " -> " << to->GetName();
  }
  std::vector<flow::DazozEroru*> blocks_;
};

std::string Loops(const KXBlockGraph& g) {
  std::string s;
  g.FormatLoops(s);
  return s;
}

std::string Unreachable(const KXBlockGraph& g) {
  std::string s;
  g.FormatUnreachable(s);
  return s;
}

// Begin -> A <-> B, a Menu block going back to itself, X and Y left without
// incoming gotos, a Rotary entry.
TEST_F(DiagnosticsTest, LoopAndUnreachableBlocksAtEachLevel) {
  flow::DazozEroru* begin = Block("Begin");
  flow::DazozEroru* a = Block("A");
  flow::DazozEroru* b = Block("B");
  flow::DazozEroru* menu = Block("Choice", kMenu);
  Block("X");
  Block("Y");
  Block("Rotary");  // "Continue" is a word the model keeps for itself
  Connect(begin, a);
  Connect(a, b);
  Connect(b, a);
  ASSERT_NO_FATAL_FAILURE(Connect(menu, menu));

  KXBlockGraph graph(*program_);
  graph.FindLoops();
  graph.FindUnreachable();
  EXPECT_EQ(Loops(graph), "\"  A  B\"\n");
  // The Menu block's goto to itself is not a loop; Choice has no incoming
  // goto but its own, which counts as one. Nodes are numbered in the page's
  // list order, the newest block first.
  EXPECT_EQ(Unreachable(graph), "\"Y\"\"X\"\n ");

  const std::string loopBox =
      "\nWARNING\tWARNING\tWARNING\tWARNING\tWARNING\n\n"
      "Description:\nWhen building applications, each output of a block should proceed to a new block.\n"
      "Creating loops in an application can cause serious problems for the system and should be avoided.\n"
      "System problems may include system slow down, high CPU usage or ring-no-answer.\n\n"
      "These areas of the program contain loops: \n\"  A  B\"\n"
      "\n\nTo disable program diagnostics, select Options->Program Diagnostics->None\n\n";
  const std::string unreachableBox =
      "Description:  This analysis has determined that some blocks in your application\n"
      "are unreachable.  This could indicate that a connection to a block has been\n"
      "deleted or that an unused block is present in an application.\n\n"
      "The following blocks are unreachable in this application:\n\n\"Y\"\"X\"\n ";

  struct Level {
    DWORD mask;
    bool loops, unreachable;
  };
  for (const Level& l : std::vector<Level>{{kxshell::kDiagNone, false, false},
                                           {kxshell::kDiagLow, true, false},
                                           {kxshell::kDiagMedium, true, true},
                                           {kxshell::kDiagHigh, true, true}}) {
    SCOPED_TRACE(l.mask);
    wintest::Reset();
    if (l.loops) wintest::ExpectBox("Corvala Program Diagnostics - Dazozeroru Loop Analysis", loopBox, IDOK);
    if (l.unreachable) wintest::ExpectBox("Corvala Program Diagnostics", unreachableBox, IDOK);
    kxsession::RunDiagnostics(*program_, l.mask);
    EXPECT_EQ(wintest::Verify(), "");
  }
}

TEST_F(DiagnosticsTest, BoxIconsAndBlocksOfOtherPagesShareTheirNode) {
  flow::DazozEroru* begin = Block("Begin");
  flow::DazozEroru* self = Block("Again");
  Connect(begin, self);
  Connect(self, self);
  // A block of another page with the name of one on Main is the same node:
  // its incoming goto makes Lonely reachable.
  auto* other = new flow::Page(program_.get(), "Other", flow::Page::kDirezEdevo, false);
  program_->AddPage(other);
  flow::DazozEroru* lonelyMain = Block("Lonely");
  (void)lonelyMain;
  flow::DazozEroru* from = AddBlock(other, kPlain, "From", 100, 100);
  flow::DazozEroru* lonely = AddBlock(other, kPlain, "Lonely", 200, 100);
  Connect(from, lonely);
  main_->Activate();

  wintest::Reset();
  wintest::ExpectBox("", "", IDOK);
  wintest::ExpectBox("", "", IDOK);
  kxsession::RunDiagnostics(*program_, kxshell::kDiagMedium);
  const auto seen = wintest::BoxesSeen();
  EXPECT_EQ(wintest::Verify(), "");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].text.find("\"  Again\"\n"), std::string::npos);
  EXPECT_EQ(seen[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(seen[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
  EXPECT_EQ(seen[1].caption, "Corvala Program Diagnostics");
  EXPECT_EQ(seen[1].type & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_OK));
  EXPECT_NE(seen[1].text.find("\"From\"\n "), std::string::npos);
  EXPECT_EQ(seen[1].text.find("Lonely"), std::string::npos);
}

// Graphs by node names: "a>b" edges, "*m" a Menu node; the loops and the
// unreachable nodes in the order the search gives them.
TEST(BlockGraph, LoopsInSearchOrderAndUnreachableNodes) {
  struct Case {
    const char* what;
    std::vector<const char*> names;  // nodes in index order
    std::vector<std::pair<int, int>> edges;
    std::vector<int> menus;
    const char* loops;
    const char* unreachable;
  };
  const std::vector<Case> cases = {
      {"no Begin: nothing searched", {"A", "B"}, {{0, 1}, {1, 0}}, {}, "", "\n "},
      {"a loop away from Begin is not reported", {"Begin", "A", "B", "C"}, {{0, 1}, {2, 3}, {3, 2}}, {}, "",
       "\n "},
      {"one-block loop, Menu self-goto ignored",
       {"Begin", "M", "S"},
       {{0, 1}, {1, 1}, {1, 2}, {2, 2}},
       {1},
       "\"  S\"\n",
       "\n "},
      {"a circle through another is one loop",
       {"Begin", "A", "B", "C", "D"},
       {{0, 1}, {1, 2}, {2, 3}, {3, 2}, {3, 4}, {4, 1}},
       {},
       "\"  A  B  C  D\"\n",
       "\n "},
      {"two loops, the deeper one first",
       {"Begin", "A", "B", "C", "D"},
       {{0, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 4}, {4, 3}},
       {},
       "\"  C  D\"\n\"  A  B\"\n",
       "\n "},
      {"targets taken in node order",
       {"Begin", "A", "B", "C"},
       {{0, 3}, {0, 1}, {3, 0}, {1, 0}},
       {},
       "\"  Begin  A  C\"\n",
       "\"B\"\n "},
      {"entries never unreachable",
       {"Begin", "Rotary", "Continue", "X", "Y", "Z"},
       {{3, 4}},
       {},
       "",
       "\"X\"\"Z\"\n "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KXBlockGraph g(static_cast<int>(c.names.size()));
    for (const char* n : c.names) g.GetIndex(n);
    for (auto [a, b] : c.edges) g.AddEdge(a, b);
    for (int m : c.menus) g.AddMenuNode(m);
    g.FindLoops();
    g.FindUnreachable();
    EXPECT_EQ(Loops(g), c.loops);
    EXPECT_EQ(g.LoopsFound(), *c.loops != 0);
    EXPECT_EQ(Unreachable(g), c.unreachable);
    EXPECT_EQ(g.UnreachableFound(), std::string(c.unreachable) != "\n ");
  }
}

// Names are told apart by case; the search follows a chain of 10,000 blocks
// whose last goto leads back to its middle without running out of stack.
TEST(BlockGraph, LongChainAndCaseSensitiveNames) {
  KXBlockGraph names(2);
  EXPECT_EQ(names.GetIndex("begin"), 0);
  EXPECT_EQ(names.GetIndex("Begin"), 1);
  EXPECT_EQ(names.GetIndex("begin"), 0);
  EXPECT_EQ(names.FindIndex("BEGIN"), -1);

  constexpr int kBlocks = 10000;
  KXBlockGraph g(kBlocks);
  g.GetIndex("Begin");
  for (int i = 1; i < kBlocks; ++i) g.GetIndex("B" + std::to_string(i));
  for (int i = 0; i + 1 < kBlocks; ++i) g.AddEdge(i, i + 1);
  g.AddEdge(kBlocks - 1, kBlocks / 2);
  g.FindLoops();
  g.FindUnreachable();
  ASSERT_EQ(g.Loops().size(), 1u);
  EXPECT_EQ(g.Loops()[0].size(), static_cast<size_t>(kBlocks / 2));
  EXPECT_EQ(g.Loops()[0].front(), kBlocks / 2);
  EXPECT_EQ(g.Loops()[0].back(), kBlocks - 1);
  EXPECT_FALSE(g.UnreachableFound());
}

}  // namespace
