// Imported block libraries end to end on a server root of the test's own: an
// application with a DirezEdevo page is exported as a library, another one
// imports it through File > Import's dialog and calls the page from a block
// of the palette's library group, its complete save builds the call into
// its run file (read back with wkldump), the import cannot be removed while
// a block calls the library, and a missing or damaged library file imports
// nothing.
#include "imports_testapps.h"
#include "libraries_testapps.h"
#include "sessiontest.h"

#include <session/imports.h>
#include <session/winapp.h>
#include <softdlg/softrec.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kxsessiontest;

constexpr int kList = 2008;  // the application dialog's list
const char kInUse[] = "The imported application: Beta.3001\ncannot be removed because it is currently in use.";
const char kNotAccessible[] = "Error importing application.  Imported application 'BETA.3001' will not be accessible.";

std::vector<std::string> Names(HWND list) {
  std::vector<std::string> out;
  const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[256] = {};
    LVITEMA item{};
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&item));
    out.push_back(buf);
  }
  return out;
}

// The application dialog: the row of that name chosen and OK pressed.
void ChooseInDialog(const std::string& name) {
  wintest::ExpectDialog("#10001", [name](HWND dlg) {
    HWND list = ::GetDlgItem(dlg, kList);
    const std::vector<std::string> names = Names(list);
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    LVITEMA on{};
    on.state = LVIS_SELECTED | LVIS_FOCUSED;
    on.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(at - names.begin()), LPARAM(&on));
    wintest::PressButton(dlg, IDOK);
  });
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LibrariesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    KXWinApp& a = StartAs("2001", "a pass");
    KXSoftObj::Initialize(&a);
    wintest::ResetDialogs();
  }
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    KXSoftObj::Initialize(nullptr);
    SessionTest::TearDown();
  }
  // The library file an export leaves in the work folder's "Export".
  std::string LibraryFile(const char* id) const { return prog() + "Export/" + id + ".rll"; }
  KXUserApp& New(const char* name, int id) {
    KXUserApp* app = app_->NewApplication(name, id);
    if (!app) throw std::runtime_error(std::string("no application ") + name);
    return *app;
  }
  // Beta with the page Greet (parameter Who, exits Bye and Hello), exported
  // and closed.
  void ExportBeta() {
    KXUserApp& beta = New("Beta", 3001);
    ASSERT_TRUE(AddGreetPage(beta));
    ASSERT_TRUE(MakeComplete(beta));
    ASSERT_EQ(app_->SaveApplication(beta, 1), 0);
    wintest::ExpectBox("", "The application has been exported and saved successfully.", IDOK);
    ASSERT_EQ(app_->ExportApplication(beta), 0);
    ASSERT_EQ(app_->CloseApplication(beta), 0);
  }
  // Alpha importing Beta through File > Import's dialog.
  KXUserApp& ImportingAlpha() {
    KXUserApp& alpha = New("Alpha", 3002);
    ChooseInDialog("Beta");
    EXPECT_EQ(app_->ImportApplications(), 0);
    return alpha;
  }
};

TEST_F(LibrariesTest, AnImportedPageIsCalledBuiltAndItsImportKeptWhileCalled) {
  KXWinApp& a = *app_;
  ExportBeta();
  if (HasFatalFailure()) return;
  // The library file: the library form with the page, its parameter and
  // its exits (in name order) as named Done codes.
  EXPECT_EQ(LibraryExports(LibraryFile("3001")), "L# Greet(Greet$Who) Bye=100 Hello=101");

  KXUserApp& alpha = ImportingAlpha();
  ASSERT_EQ(alpha.Links().GetImportCount(), 1);
  EXPECT_EQ(LibraryIcons(alpha), (std::vector<std::string>{"BETA.3001", "BETA.3001.Greet"}))
      << "the library and its page";
  EXPECT_EQ(LibraryIconKind(alpha, "BETA.3001"), "409 End Continue");
  EXPECT_EQ(LibraryIconKind(alpha, "BETA.3001.Greet"), "-101 Bye Hello");

  ASSERT_TRUE(CallGreet(alpha, "CallGreet"));
  ASSERT_TRUE(alpha.IsComplete());
  ASSERT_EQ(a.SaveApplication(alpha, 1), 0);
  EXPECT_EQ(LibraryCalls(alpha.GetRunFilePath()), std::vector<std::string>{"3001.RLL Greet 5"});
  // The call's parameter and its exits as drawn.
  const std::string work = alpha.GetWorkFilePath();
  const std::string source = ReadAll(work.substr(0, work.rfind('.')) + ".wkl");
  EXPECT_NE(source.find("Done := $$_3001.Greet(CurMailbox,CurMessage,CurAddress,CurBody , Total )"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("if(Done = D_TDL_SUCCESS) goto UserApp$Leave"), std::string::npos);
  EXPECT_NE(source.find("if(Done = D_TDL_CANCEL) goto UserApp$Stay"), std::string::npos);

  // Opened again, the import, its page and the call are back and build.
  ASSERT_EQ(a.CloseApplication(alpha), 0);
  KXUserApp* again = a.OpenApplication("Alpha", 3002);
  ASSERT_NE(again, nullptr);
  KXUserApp& reopened = *again;
  EXPECT_EQ(reopened.Links().GetImportCount(), 1);
  EXPECT_EQ(LibraryIcons(reopened), (std::vector<std::string>{"BETA.3001", "BETA.3001.Greet"}));
  ::unlink(reopened.GetRunFilePath().c_str());
  ASSERT_EQ(a.SaveApplication(reopened, 1), 0);
  EXPECT_EQ(LibraryCalls(reopened.GetRunFilePath()), std::vector<std::string>{"3001.RLL Greet 5"});

  // Remove Import is refused while the block calls the library.
  ChooseInDialog("Beta");
  wintest::ExpectBox("", kInUse, IDOK);
  EXPECT_EQ(a.RemoveImports(), 0);
  EXPECT_EQ(reopened.Links().GetImportCount(), 1);

  ASSERT_TRUE(DeleteBlock(reopened, "CallGreet"));
  ChooseInDialog("Beta");
  EXPECT_EQ(a.RemoveImports(), 0);
  EXPECT_EQ(reopened.Links().GetImportCount(), 0);
  EXPECT_TRUE(LibraryIcons(reopened).empty());
  EXPECT_FALSE(HasPage(reopened, "BETA.3001.Greet"));
  EXPECT_EQ(wintest::Verify(), "");
}

// A library file that is not there, or damaged, imports nothing and tells
// the import's message; the server keeps no link.
TEST_F(LibrariesTest, AMissingOrDamagedLibraryFileImportsNothing) {
  ExportBeta();
  if (HasFatalFailure()) return;
  const std::string file = LibraryFile("3001");
  const std::string good = ReadAll(file);
  ASSERT_GT(good.size(), 40u);
  KXUserApp& alpha = New("Alpha", 3002);
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
  } const cases[] = {{"missing", ""},
                     {"a run file", "R#" + good.substr(2)},
                     {"cut short", good.substr(0, good.size() / 2)},
                     {"garbage", "L#\x01\x02"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    if (!c.bytes.empty()) std::ofstream(file, std::ios::binary) << c.bytes;
    ChooseInDialog("Beta");
    wintest::ExpectBox("", kNotAccessible, IDOK);
    EXPECT_EQ(app_->ImportApplications(), 0);
    EXPECT_EQ(alpha.Links().GetImportCount(), 0);
    EXPECT_TRUE(LibraryIcons(alpha).empty());
    EXPECT_EQ(wintest::Verify(), "");
  }
}

// A copy of the calling block into a third application brings the import
// with it, and that application builds.
TEST_F(LibrariesTest, ACopiedCallBringsItsImportAndTheCopyBuilds) {
  ExportBeta();
  if (HasFatalFailure()) return;
  KXUserApp& alpha = ImportingAlpha();
  ASSERT_TRUE(CallGreet(alpha, "CallGreet"));
  KXUserApp& gamma = New("Gamma", 3003);
  ASSERT_EQ(CopyCall(alpha, gamma, "CallGreet"), 0);
  // What the page's paste then asks of the session: the clipboard's imports
  // and lists join the application pasted into.
  ASSERT_EQ(app_->CurrentUserApp(), &gamma);
  app_->PasteClipboardLinks();
  // The clipboard imports the library of a called page by its file name,
  // the page's name up to its last '.'.
  ASSERT_TRUE(HasPage(gamma, "BETA.3001.Greet"));
  ASSERT_EQ(app_->SaveApplication(gamma, 1), 0);
  EXPECT_EQ(LibraryCalls(gamma.GetRunFilePath()), std::vector<std::string>{"3001.RLL Greet 5"});
  ASSERT_EQ(gamma.Links().GetImportCount(), 1);
  EXPECT_EQ(gamma.Links().Imports()[0].id, 3001);
}

}  // namespace
