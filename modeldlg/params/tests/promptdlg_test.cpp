// The prompt databases dialog: variables and the shared directory buffer,
// the closing backslash, and the browse pattern, with every text bounded by
// its 48-byte field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <windows.h>

#include <kxmodel/program.h>
#include <kxmodel/types.h>
#include <modeldlg/promptdlg.h>

#include "params_fixture.h"

namespace {

// Runs the prompt directories dialog through scripted callbacks and checks what its edits show and
// what Done, Cancel and the browse buttons leave behind. A test seeds string variables, opens the
// dialog with Run, and afterwards reads the variables and the shared buffer. The browse stub talks
// to the tests through two globals: it records the path it was offered and hands back the prepared
// answer. The fixture resets the shared buffer on both sides of a test and puts the previous
// browser back, because both outlive a single test.
std::string g_offered;
std::string g_answer;
int BrowseStub(TWindow*, char* path) {
  g_offered = path;
  // An empty answer plays a cancelled browser: the path stays as it was and 0 is returned.
  if (g_answer.empty()) return 0;
  std::strncpy(path, g_answer.c_str(), kBrowsePathSize - 1);
  return 1;
}

struct PromptTest : paramstest::DialogTest {
  void SetUp() override {
    DialogTest::SetUp();
    ResetPromptDirectoryBuffer();
    // The browser is a static setting of the dialog class, so the current one is kept before the
    // stub replaces it.
    wired_ = TPromptDialog::GetPathBrowser();
    TPromptDialog::SetPathBrowser(BrowseStub);
    g_offered.clear();
    g_answer.clear();
  }
  void TearDown() override {
    TPromptDialog::SetPathBrowser(wired_);
    ResetPromptDirectoryBuffer();
    DialogTest::TearDown();
  }
  // Inserts a string symbol with its own zeroed buffer of kPromptDirSize bytes; null means the
  // symbol could not be set up or inserted.
  Symbol* PathVariable(const char* name, const char* text) {
    Symbol proto;
    if (!SymbolInit(&proto, name, kPromptDirSize, TYPE_STRING, 0, 1, 3, 0, 0)) return nullptr;
    Symbol* s = made->InsertSymbol(proto, TYPE_STRING, 0);
    if (!s) return nullptr;
    s->Variable = std::calloc(kPromptDirSize, 1);
    // The copy stops one byte short of the zeroed block, so a text of any length stays terminated.
    std::strncpy(static_cast<char*>(s->Variable), text, kPromptDirSize - 1);
    return s;
  }
  int Run(std::function<void(HWND)> fill) {
    TPromptDialog dialog(nullptr, "DIALOG_PRDBS");
    // The script must be queued before Execute, which runs it. Capturing fill by reference works
    // because Execute returns before Run does.
    wintest::ExpectDialog("DIALOG_PRDBS", [&](HWND dlg) { fill(dlg); });
    return dialog.Execute();
  }
  TPromptDialog::PathBrowser wired_ = nullptr;  // the library's own, given back after
};

TEST_F(PromptTest, MissingVariableUsesTheSharedBuffer) {
  Symbol* system = PathVariable("_PR_SYSTEM", "D:\\VOICE\\");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(Run([&](HWND dlg) {
              EXPECT_EQ(Text(dlg, TPromptDialog::EditOf(0)), "D:\\VOICE\\");
              EXPECT_EQ(Text(dlg, TPromptDialog::EditOf(1)), "\\QRB\\UVOICE\\");
              EXPECT_EQ(Text(dlg, TPromptDialog::EditOf(5)), "\\QRB\\PRMT\\");
              // Field 1 has no variable and field 0 has one, so the same Done must write one text
              // to the buffer and the other to the variable.
              wintest::TypeText(dlg, TPromptDialog::EditOf(1), "E:\\MINE");
              wintest::TypeText(dlg, TPromptDialog::EditOf(0), "D:\\SYS");
              wintest::PressButton(dlg, IDOK);
              // Done closes the directory in the edit as well.
            }),
            IDOK);
  EXPECT_STREQ(static_cast<const char*>(system->Variable), "D:\\SYS\\");
  // Done does not create the missing variable.
  EXPECT_EQ(made->FindSymbol("_PR_USER", TYPE_STRING), nullptr);
  EXPECT_STREQ(PromptDirectoryBuffer()[1], "E:\\MINE\\");
  // The next opening in the process shows what the last one left.
  Run([&](HWND dlg) {
    EXPECT_EQ(Text(dlg, TPromptDialog::EditOf(1)), "E:\\MINE\\");
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(PromptTest, CancelLeavesVariablesAndBuffer) {
  Symbol* user = PathVariable("_PR_USER", "U:\\");
  Run([&](HWND dlg) {
    wintest::TypeText(dlg, TPromptDialog::EditOf(1), "X:\\OTHER\\");
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_STREQ(static_cast<const char*>(user->Variable), "U:\\");
}

TEST_F(PromptTest, BrowsePatternAndLongAnswersAreBounded) {
  Symbol* db1 = PathVariable("_PR_DATABASE1", "C:\\PROMPTS\\");
  const std::string longer = "C:\\" + std::string(124, 'x');  // 127 characters
  g_answer = longer;
  Run([&](HWND dlg) {
    wintest::PressButton(dlg, TPromptDialog::BrowseOf(2));
    EXPECT_EQ(g_offered, "C:\\PROMPTS\\*.*");
    // 47 of the 127 characters fit: the 48-byte field less its terminator.
    EXPECT_EQ(Text(dlg, TPromptDialog::EditOf(2)), longer.substr(0, 47));
    wintest::TypeText(dlg, TPromptDialog::EditOf(3), "F:\\NOSLASH");
    g_answer.clear();  // the browser cancelled: the edit keeps its text
    wintest::PressButton(dlg, TPromptDialog::BrowseOf(3));
    EXPECT_EQ(g_offered, "F:\\NOSLASH\\*.*");
    EXPECT_EQ(Text(dlg, TPromptDialog::EditOf(3)), "F:\\NOSLASH");
    wintest::TypeText(dlg, TPromptDialog::EditOf(4), "");
    wintest::PressButton(dlg, TPromptDialog::BrowseOf(4));
    // An empty directory still gets the backslash that starts the pattern.
    EXPECT_EQ(g_offered, "\\*.*");
    wintest::PressButton(dlg, IDOK);
  });
  const char* stored = static_cast<const char*>(db1->Variable);
  EXPECT_EQ(std::strlen(stored), 47u);
  // The field is already full, so the closing backslash takes the place of the last character: 46
  // kept plus 1 makes 47.
  EXPECT_EQ(std::string(stored), longer.substr(0, 46) + "\\");
  EXPECT_STREQ(PromptDirectoryBuffer()[4], "");  // an empty directory stays empty
}

TEST(JoinPattern, OneBackslashBetween) {
  const struct {
    const char* dir;
    const char* out;
  } cases[] = {{"C:\\A\\", "C:\\A\\*.*"}, {"C:\\A", "C:\\A\\*.*"}, {"", "\\*.*"}};
  for (const auto& c : cases) {
    char out[kBrowsePathSize];
    JoinDirectoryPattern(c.dir, "\\*.*", out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.dir;
  }
  char small[6];
  JoinDirectoryPattern("C:\\LONGER", "\\*.*", small, sizeof small);
  // Six bytes hold five characters and the terminator; the directory is cut and no pattern
  // follows.
  EXPECT_STREQ(small, "C:\\LO");
}

}  // namespace
