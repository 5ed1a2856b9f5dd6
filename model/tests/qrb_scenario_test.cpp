// A program built through the interface only: three pages, blocks of many
// types, gotos, variables, a structure variable and a voice sentence; then
// renames and removals that must keep every goto and reference consistent.
#include <map>
#include <string>

#include "qrb_fixture.h"

namespace {

using qrbtest::QrbTest;

struct Live {
  qrbHandleType instance;
  int type;
};

// Every live block with its type.
std::vector<Live> Blocks(qrbHandleType program) {
  std::vector<Live> out;
  while (qrbBlockIterInfo* info = qrbGetDazozEroruInfo(program))
    if (info->Instance) out.push_back({info->Instance, info->FuncType});
  return out;
}

// Every connected output leads to a live block found under the name the
// output shows; every other output shows "<not connected>".
void ExpectGotosConsistent(qrbHandleType program) {
  const std::vector<Live> blocks = Blocks(program);
  EXPECT_EQ(static_cast<int>(blocks.size()), qrbGetNumPBs());
  for (const Live& b : blocks) {
    for (int n = 0; qrbSDOGetOutputDataName(b.type, n, b.instance); ++n) {
      qrbHandleType to = qrbGetGotoConnection(b.instance, n);
      const char* shown = qrbSDOGetOutputDataConnection(b.type, n, b.instance);
      ASSERT_NE(shown, nullptr);
      if (!to) {
        EXPECT_STREQ(shown, "<not connected>");
        continue;
      }
      EXPECT_EQ(qrbFindDazozEroru(shown, 1, 0), to) << shown;
      bool live = false;
      for (const Live& other : blocks) live |= other.instance == to;
      EXPECT_TRUE(live) << shown;
    }
  }
}

int RefCnt(const char* name) {
  qrbVariableInfo* info = qrbGetVariableInfoText(name, 0);
  return info ? info->RefCnt : -99;
}

qrbHandleType SymbolOfBlock(const char* name) {
  qrbHandleType syms[64] = {};
  const int n = qrbGetAllPBSymbols(syms, 64);
  for (int i = 0; i < n; ++i)
    if (std::string(qrbGetSymbolName(syms[i])) == name) return syms[i];
  return nullptr;
}

TEST_F(QrbTest, ProgramBuiltThroughTheInterface) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(qrbAddVariable("Count", 3, 1, 0, 1, 0), 0);
  ASSERT_EQ(qrbAddVariable("Caller", 6, 21, 0, 1, 0), 0);
  ASSERT_EQ(qrbAddVariable("Inbox", 37, 1, 0, 1, 0), 0);  // a mail parameter structure
  qrbHandleType sentence = nullptr;
  ASSERT_EQ(qrbAddSymbol(sentence, "Greeting", 35, 1, 0, 1, 0, nullptr), 1);

  // Blocks on Main, of twelve types.
  const struct {
    int type;
    const char* name;
  } main_blocks[] = {{393, "Welcome"}, {2, "Digits"},  {10, "Lookup"},  {6, "Bye"},
                     {5, "Jump"},      {20, "ReadMail"},   {1, "Msg"},      {4, "Play"},
                     {8, "Text"},      {9, "Key"},     {11, "OpenIt"},  {12, "CloseIt"}};
  std::map<std::string, qrbHandleType> b;
  for (const auto& r : main_blocks) b[r.name] = Block(r.type, r.name);

  qrbHandleType sales = qrbCreatePage("Sales", 1, 0);
  ASSERT_EQ(qrbAddVariable("Sales$Total", 3, 1, 2, 1, 0), 0);
  b["Sales$Ask"] = Block(2, "Ask");
  b["Sales$Done"] = Block(6, "Done");
  qrbHandleType check = qrbCreatePage("Check", 2, 0);
  ASSERT_NE(check, nullptr);
  b["Check$Test"] = Block(10, "Test");
  qrbActivatePage(main);
  EXPECT_EQ(qrbGetNumPBs(), 15);

  // Gotos along the call flow, one across pages.
  const struct {
    const char* from;
    int output;
    const char* to;
  } gotos[] = {{"Welcome", 0, "Digits"}, {"Digits", 0, "Lookup"}, {"Lookup", 0, "Bye"},
               {"Lookup", 1, "Jump"},    {"Jump", 0, "Sales$Ask"}, {"Sales$Ask", 0, "Sales$Done"},
               {"Check$Test", 0, "Bye"}};
  for (const auto& g : gotos) ASSERT_EQ(qrbCreateGoto(b[g.from], b[g.to], g.output), 0) << g.from;
  ExpectGotosConsistent(program_);

  // Fields that use the variables, the structure and the sentence.
  ASSERT_EQ(qrbSetDazozEroruEntry(b["Digits"], "Number Of Digits", const_cast<char*>("Count")), 0);
  ASSERT_EQ(qrbSetDazozEroruEntry(b["Digits"], "Digits Entered (String)", const_cast<char*>("Caller")), 0);
  ASSERT_EQ(qrbSetDazozEroruEntry(b["ReadMail"], "Mail Parameters", const_cast<char*>("Inbox")), 0);
  ASSERT_EQ(qrbSetDazozEroruEntry(b["Welcome"], "Custom voice file", const_cast<char*>("Greeting")), 0);
  EXPECT_EQ(RefCnt("Count"), 1);
  EXPECT_EQ(RefCnt("Caller"), 1);
  EXPECT_EQ(RefCnt("Inbox"), 1);
  EXPECT_EQ(qrbIsPBUseVariable(SymbolOfBlock("Digits"), "Count"), 1);
  EXPECT_EQ(qrbIsPBUseVariable(SymbolOfBlock("ReadMail"), "Inbox"), 1);
  EXPECT_EQ(qrbIsPBUseVariable(SymbolOfBlock("Lookup"), "Count"), 0);
  EXPECT_EQ(qrbIsPBUseVSentence(SymbolOfBlock("Welcome"), "Greeting"), 1);
  EXPECT_EQ(qrbIsPBUseVSentence(SymbolOfBlock("Digits"), "Greeting"), 0);
  EXPECT_EQ(qrbDeleteVariableText("Count", 0), qrbInUse);

  // Renaming a goto target keeps the goto; the output shows the new name.
  int out = 0;
  ASSERT_EQ(qrbRenameDazozEroru(b["Bye"], "Goodbye", out), 0);
  EXPECT_EQ(qrbGetGotoConnection(b["Lookup"], 0), b["Bye"]);
  EXPECT_STREQ(qrbSDOGetOutputDataConnection(10, 0, b["Lookup"]), "Goodbye");
  EXPECT_EQ(qrbGetGotoConnection(b["Check$Test"], 0), b["Bye"]);
  ExpectGotosConsistent(program_);

  // Renaming a page renames its blocks; gotos into it follow.
  qrbRenamePage(sales, "Orders", 1, 0);
  EXPECT_EQ(qrbFindDazozEroru("Orders$Ask", 1, 0), b["Sales$Ask"]);
  EXPECT_STREQ(qrbSDOGetOutputDataConnection(5, 0, b["Jump"]), "Orders$Ask");
  EXPECT_STREQ(qrbSDOGetOutputDataConnection(2, 0, b["Sales$Ask"]), "Orders$Done");
  qrbActivatePage(sales);
  EXPECT_NE(qrbFindSymbol("Orders$Total"), nullptr);
  qrbActivatePage(main);
  ExpectGotosConsistent(program_);

  // Deleting a block releases the variables it used and the gotos to it.
  qrbDeleteDazozEroru(b["Digits"], 0);
  EXPECT_EQ(qrbGetGotoConnection(b["Welcome"], 0), nullptr);
  EXPECT_EQ(RefCnt("Count"), 0);
  EXPECT_EQ(RefCnt("Caller"), 0);
  ExpectGotosConsistent(program_);
  EXPECT_EQ(qrbDeleteVariableText("Count", 0), 0);

  // Removing a page removes its blocks and the gotos into it.
  qrbRemovePage(sales, 0);
  EXPECT_EQ(qrbGetGotoConnection(b["Jump"], 0), nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Orders$Ask", 1, 0), nullptr);
  EXPECT_EQ(qrbGetNumPBs(), 12);
  ExpectGotosConsistent(program_);
  char* names[4] = {};
  EXPECT_EQ(qrbGetAllPageNames(names, 4), 1);  // Main
}

}  // namespace
