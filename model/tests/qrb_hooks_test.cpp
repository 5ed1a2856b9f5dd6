// The exports that stand on parts plugged in later: the program file
// reader and writer and the editor windows.
#include <kxmodel/hooks.h>
#include <kxmodel/records.h>

#include "qrb_fixture.h"

namespace {

using qrbtest::Notices;
using qrbtest::QrbTest;
using qrbtest::QrbWindowTest;

struct Seen {
  int closes = 0;
  bool page_there_at_close = false;
  int read_result = 0;
  int convert_result = 0;
  int converts = 0;
} g_seen;

class QrbHookTest : public QrbTest {
 protected:
  void SetUp() override {
    g_seen = Seen{};
    saved_ = Hooks();
    Hooks() = ModelHooks{};
    Hooks().CloseEditors = [](TProgram*) {
      ++g_seen.closes;
      g_seen.page_there_at_close = qrbFindPage("Old") != nullptr;
    };
    Hooks().ReadProgramContents = [](TProgram*, FILE*, KXRecordStream*, short) {
      if (g_seen.read_result == 0) qrbCreatePage("FromFile", 1, 0);
      return g_seen.read_result;
    };
    Hooks().ConvertVoiceSentences = [](TProgram*) {
      ++g_seen.converts;
      return g_seen.convert_result;
    };
    QrbTest::SetUp();
  }
  void TearDown() override {
    QrbTest::TearDown();
    Hooks() = saved_;  // the library's own hooks for the tests that follow
  }
  ModelHooks saved_;
};

TEST_F(QrbHookTest, ReadClosesEditorsBeforeClearing) {
  qrbCreatePage("Old", 1, 0);
  EXPECT_EQ(qrbReadProgram(nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(g_seen.closes, 1);
  EXPECT_TRUE(g_seen.page_there_at_close);
  EXPECT_EQ(qrbFindPage("Old"), nullptr);
  EXPECT_NE(qrbFindPage("FromFile"), nullptr);
  EXPECT_EQ(g_seen.converts, 1);  // a new program's version is below 2.0
}

TEST_F(QrbHookTest, ReadResults) {
  g_seen.read_result = qrbUserStopped;
  EXPECT_EQ(qrbReadProgram(nullptr, nullptr, 0, nullptr), qrbUserStopped);
  g_seen.read_result = -158;
  wintest::ExpectBox("", "The (.ED) file is corrupt or invalid", IDOK);
  EXPECT_EQ(qrbReadProgram(nullptr, nullptr, 0, nullptr), qrbFileError);
  EXPECT_EQ(qrbAppErrorExists, 0);
  g_seen.read_result = 0;
  g_seen.convert_result = -102;
  wintest::ExpectBox("", "Out of memory", IDOK);
  EXPECT_EQ(qrbReadProgram(nullptr, nullptr, 0, nullptr), qrbNoMemory);
}

TEST_F(QrbHookTest, RemovingAProgramClosesItsEditors) {
  qrbHandleType other = qrbAddProgram(nullptr, 0);
  qrbCreatePage("Old", 1, 0);
  EXPECT_EQ(qrbRemoveProgram(other), 0);
  EXPECT_EQ(g_seen.closes, 1);
  EXPECT_TRUE(g_seen.page_there_at_close);
  qrbActivateProgram(program_);
}

int g_exits = 0;
std::vector<std::string> g_exit_log;

TEST_F(QrbHookTest, EndBlocksAndTheirPageExits) {
  g_exits = 0;
  g_exit_log.clear();
  Hooks().CountPageExits = [](TProgram*, Symbol*) { return g_exits; };
  Hooks().AddPageInterfaceRow = [](TProgram*, Symbol*, const char* name) {
    ++g_exits;
    g_exit_log.push_back(std::string("add ") + name);
    return 0;
  };
  Hooks().DeletePageInterfaceRow = [](TProgram*, Symbol*, const char* name) {
    --g_exits;
    g_exit_log.push_back(std::string("delete ") + name);
    return 0;
  };
  Hooks().RenamePageInterfaceRow = [](TProgram*, Symbol*, const char* from, const char* to) {
    g_exit_log.push_back(std::string("rename ") + from + " " + to);
    return 0;
  };
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  qrbCreatePage("Check", 2, 0);
  qrbHandleType yes = Block(181, "Yes");
  Block(181, "No");
  Block(181, "Maybe");
  int failed = 0;
  wintest::ExpectBox("Corvala", "End Block DazozErorus may not be added or deleted on verify DirezEdevo", IDOK);
  EXPECT_EQ(qrbCreateDazozEroru(181, "Fourth", failed, nullptr), nullptr);
  EXPECT_EQ(failed, 0);
  int out = 0;
  EXPECT_EQ(qrbRenameDazozEroru(yes, "Sure", out), 0);
  EXPECT_EQ(qrbDeleteDazozEroru(yes, 0), nullptr);
  EXPECT_EQ(g_exit_log, (std::vector<std::string>{"add Yes", "add No", "add Maybe", "rename Yes Sure", "delete Sure"}));

  g_exits = 40;
  qrbCreatePage("Sub", 1, 0);
  wintest::ExpectBox("Corvala", "A maximum of 40 End Block DazozErorus are allowed in a DirezEdevo", IDOK);
  EXPECT_EQ(qrbCreateDazozEroru(181, "Exit41", failed, nullptr), nullptr);
  g_exits = 39;
  EXPECT_NE(Block(181, "Exit40"), nullptr);
  (void)main;
}

TEST_F(QrbHookTest, VariablesUsedThroughAVoiceSentence) {
  Hooks().SentenceUsesSymbol = [](TProgram*, Symbol*, const char* name) {
    return std::strcmp(name, "Count") == 0 ? 1 : 0;
  };
  Hooks().SentenceCommentContains = [](Symbol*, const char* text) { return std::strcmp(text, "hello") == 0 ? 1 : 0; };
  qrbCreatePage("Main", 1, 0);
  qrbHandleType sentence = nullptr;
  ASSERT_EQ(qrbAddSymbol(sentence, "Greeting", 35, 1, 0, 1, 0, nullptr), 1);
  qrbHandleType block = Block(393, "Welcome");
  ASSERT_EQ(qrbSetDazozEroruEntry(block, "Custom voice file", const_cast<char*>("Greeting")), 0);
  qrbHandleType syms[2] = {};
  ASSERT_EQ(qrbGetAllPBSymbols(syms, 2), 1);
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Count"), 1);
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Other"), 0);
  EXPECT_EQ(qrbIsTextInVSentence(sentence, "hello"), 1);
  EXPECT_EQ(qrbIsTextInVSentence(sentence, "bye"), 0);
}

SymbolKindMask g_kinds{};
int g_pick_answer = 0;
int g_fax_lists = 0;

TEST_F(QrbHookTest, VariablePickerGetsTheKindFilterOfItsFlags) {
  Hooks().RunVariablePicker = [](TProgram*, HWND, const SymbolKindMask& kinds, SymbolRef*) {
    g_kinds = kinds;
    return g_pick_answer;
  };
  Hooks().RunFaxDocumentList = [](TProgram*) { ++g_fax_lists; };
  qrbCreatePage("Main", 1, 0);
  HWND window = qrbtest::MakeRecordingWindow();
  const struct {
    int flags;
    long mask, mask2;
    std::uint32_t kinds1, kinds2;
    int struct_mode;
  } rows[] = {
      {-1, 0x12, 0x34, 0x12u, 0x34u, 0},
      {1, 0, 0, (1u << 6) | (1u << 20), 0, 0},
      {2, 0, 0, 0x3Eu, 0, 0},
      {8, 0, 0, (1u << 19) | (1u << 20), 0, 0},
      {4, 0, 0, 0, 1u << 2, 0},
      {16, 0, 0, ~1u, ~((1u << 1) | (1u << 2) | (1u << 3) | (1u << 8) | (1u << 9) | (1u << 11)), -1},
  };
  g_pick_answer = 2;
  for (const auto& r : rows) {
    EXPECT_EQ(qrbSelectVariable(nullptr, r.flags, r.mask, r.mask2, window), nullptr) << r.flags;
    EXPECT_EQ(g_kinds.Kinds1, r.kinds1) << r.flags;
    EXPECT_EQ(g_kinds.Kinds2, r.kinds2) << r.flags;
    EXPECT_EQ(g_kinds.StructMode, r.struct_mode) << r.flags;
  }
  g_pick_answer = 1;
  SymbolRef* chosen = qrbSelectVariable(nullptr, 2, 0, 0, window);
  EXPECT_NE(chosen, nullptr);
  EXPECT_EQ(qrbSelectVariable(nullptr, 2, 0, 0, window), chosen);  // one static reference
  g_fax_lists = 0;
  EXPECT_EQ(qrbSelectVariable(nullptr, 2, 0, 0, nullptr), nullptr);
  EXPECT_EQ(g_fax_lists, 1);
  DestroyWindow(window);
}

int g_form_answer = 0;

TEST_F(QrbWindowTest, PropertyFormEndingWithOkTellsTheWindow) {
  const ModelHooks saved = Hooks();
  Hooks() = ModelHooks{};
  Hooks().RunBlockForm = [](TProgram*, PBInstance*, const PBType*, HWND) { return g_form_answer; };
  qrbCreatePage("Main", 1, 0);
  qrbHandleType b = Block(5, "Form");
  Notices().clear();
  g_form_answer = 2;
  qrbModifyDazozEroru(b);
  EXPECT_TRUE(Notices().empty());
  g_form_answer = 1;
  qrbModifyDazozEroru(b);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].message, UM_MODELCHANGED);
  Hooks() = saved;
}

}  // namespace
