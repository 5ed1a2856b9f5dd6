// A call of a page, through the interface alone: the called page's name is
// the call's Comment and counts as a use of the page, the call shows the
// page's parameter and exit rows, and the program builds and compiles.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <kx/records.h>
#include <win/dlgtesthook.h>

#include "qrb_parameter.h"
#include "qrb_fixture.h"

namespace {

using qrbtest::QrbTest;

// The variable dialog and its Create Variable dialog.

std::string ReadText(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

class PageCallTest : public QrbTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kxpagecall.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The system include files of the build, and no registry values.
    setenv("KXSCE_INCLUDE", KXMODEL_INCLUDE_FILES, 1);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    wintest::ResetDialogs();
    QrbTest::SetUp();
  }
  void TearDown() override {
    QrbTest::TearDown();
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    unsetenv("KXSCE_INCLUDE");
    unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(PageCallTest, CallOfAPageWithOneParameterAndOneExitBuilds) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(qrbAddVariable("Total", 3, 1, 0, 1, 0), 0);
  qrbHandleType sales = qrbCreatePage("Sales", 1, 0);
  ASSERT_NE(sales, nullptr);
  qrbtest::AddParameterThroughDialog("Amount");
  ASSERT_NE(qrbFindSymbol("Sales$Amount"), nullptr);
  Block(181, "Finished");  // the page's one exit
  EXPECT_EQ(qrbPageInUse(sales), 0);

  qrbActivatePage(main);
  qrbHandleType begin = Block(142, "Begin");
  qrbHandleType call = Block(-101, "CallSales", "Sales");
  qrbHandleType quit = Block(126, "Quit");
  ASSERT_TRUE(begin && call && quit);
  EXPECT_EQ(qrbPageInUse(sales), 1);

  // The Comment names the page; the rows are the page's interface.
  const char* comment = nullptr;
  while (qrbBlockIterInfo* info = qrbGetDazozEroruInfo(program_))
    if (info->Instance == call) comment = info->Comment;
  ASSERT_NE(comment, nullptr);
  EXPECT_STREQ(comment, "Sales");
  DazozEroruInfo info{};
  ASSERT_NE(qrbGetDazozEroruInfoOfInstance(call, &info), nullptr);
  ASSERT_GE(info.OutputCount, 1);
  ASSERT_NE(info.Outputs[0].Label, nullptr);
  EXPECT_STREQ(info.Outputs[0].Label, "Finished");

  // Its parameter row and its exit goto are set.
  ASSERT_EQ(qrbSetDazozEroruEntry(call, "Amount", const_cast<char*>("Total")), 0);
  char shown[64] = "";
  ASSERT_NE(qrbGetDazozEroruEntry(call, "Amount", shown, sizeof shown), nullptr);
  EXPECT_STREQ(shown, "Total");
  ASSERT_EQ(qrbCreateGoto(begin, call, 0), 0);
  ASSERT_EQ(qrbCreateGoto(call, quit, 0), 0);
  EXPECT_EQ(qrbGetGotoConnection(call, 0), quit);

  // Built and compiled: the call passes the variable to the page.
  const std::string path = dir_ + "/SHOP.qrb";
  ASSERT_EQ(qrbBuildProgram(path.c_str(), 1, 2, 0, nullptr, 0, 0, 0), 0);
  const std::string source = ReadText(dir_ + "/SHOP.wkl");
  EXPECT_NE(source.find("Done := Sales(CurMailbox,CurMessage,CurAddress,CurBody , Total )"), std::string::npos)
      << source;
  EXPECT_NE(source.find("if(Done = D_TDL_SUCCESS) goto UserApp$Quit"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat((dir_ + "/SHOP.run").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);

  // Deleting the call gives the use back.
  qrbDeleteDazozEroru(call, 0);
  EXPECT_EQ(qrbPageInUse(sales), 0);
}

// The model part through the record stream alone, as the designer writes it.
std::string WriteModelPart(const std::string& path) {
  KXRecordStream out;
  EXPECT_TRUE(out.Open(2, path.c_str()));
  EXPECT_EQ(qrbWriteProgram(nullptr, &out, 1), 0);
  EXPECT_TRUE(out.Close());
  return ReadText(path);
}

TEST_F(PageCallTest, ACallReadBackKeepsItsRowsAndExitAndIsFinished) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Total", 3, 1, 0, 1, 0), 0);
  qrbHandleType sales = qrbCreatePage("Sales", 1, 0);
  qrbtest::AddParameterThroughDialog("Amount");
  Block(181, "Finished");
  qrbActivatePage(main);
  qrbHandleType begin = Block(142, "Begin");
  qrbHandleType call = Block(-101, "CallSales", "Sales");
  qrbHandleType quit = Block(126, "Quit");
  ASSERT_TRUE(sales && begin && call && quit);
  ASSERT_EQ(qrbSetDazozEroruEntry(call, "Amount", const_cast<char*>("Total")), 0);
  ASSERT_EQ(qrbCreateGoto(begin, call, 0), 0);
  ASSERT_EQ(qrbCreateGoto(call, quit, 0), 0);
  // Every row and the exit set: the call is finished.
  EXPECT_EQ(qrbIsDazozEroruFinished(call), 1);
  const std::string first = WriteModelPart(dir_ + "/first.txt");

  // Read into a fresh program.
  qrbHandleType again = qrbAddProgram(nullptr, 0);
  ASSERT_NE(again, nullptr);
  qrbActivateProgram(again);
  {
    KXRecordStream in;
    ASSERT_TRUE(in.Open(1, (dir_ + "/first.txt").c_str()));
    ASSERT_EQ(qrbReadProgram(nullptr, &in, 1, nullptr), 0);
  }
  qrbHandleType read_call = qrbFindDazozEroru("CallSales", 1, 0);
  qrbHandleType read_quit = qrbFindDazozEroru("Quit", 1, 0);
  ASSERT_TRUE(read_call && read_quit);
  char shown[64] = "";
  ASSERT_NE(qrbGetDazozEroruEntry(read_call, "Amount", shown, sizeof shown), nullptr);
  EXPECT_STREQ(shown, "Total");
  DazozEroruInfo info{};
  ASSERT_NE(qrbGetDazozEroruInfoOfInstance(read_call, &info), nullptr);
  ASSERT_EQ(info.OutputCount, 1);
  EXPECT_STREQ(info.Outputs[0].Label, "Finished");
  EXPECT_EQ(qrbGetGotoConnection(read_call, 0), read_quit);
  EXPECT_EQ(qrbIsDazozEroruFinished(read_call), 1);
  EXPECT_EQ(qrbPageInUse(qrbFindPage("Sales")), 1);
  // The page offered as a block has the exit as its output.
  const PaletteGroup* pages = qrbGetPageDazozErorus(again, 1);
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(pages->Items[0].Name, nullptr);
  EXPECT_STREQ(pages->Items[0].Name, "Sales");
  EXPECT_EQ(pages->Items[0].Type, -101);
  ASSERT_EQ(pages->Items[0].OutputCount, 1);
  EXPECT_STREQ(pages->Items[0].Outputs[0].Label, "Finished");
  EXPECT_EQ(pages->Items[0].Outputs[0].Ordinal, 5);
  // Saved again: the same model part.
  EXPECT_EQ(WriteModelPart(dir_ + "/second.txt"), first);
  qrbRemoveProgram(again);
  qrbActivateProgram(program_);
}

TEST_F(PageCallTest, CallOfAMissingPageIsRefused) {
  ASSERT_NE(qrbCreatePage("Main", 1, 0), nullptr);
  wintest::ExpectBox("", "Internal Error #2, contact the technical support staff", IDOK);
  int failed = -1;
  EXPECT_EQ(qrbCreateDazozEroru(-101, "CallNowhere", failed, "Nowhere"), nullptr);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(qrbFindDazozEroru("CallNowhere", 0, 0), nullptr);
  EXPECT_EQ(qrbGetNumPBs(), 0);
}

}  // namespace
