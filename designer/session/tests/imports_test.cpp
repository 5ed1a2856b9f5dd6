// Imported applications and used restriction/permission lists on a server
// root of the test's own: an import link on the server that keeps the
// imported application from being deleted, a library in use that cannot be
// removed, Thru-Dial blocks naming lists the server lacks, and the clipboard
// of imports and lists.
#include "imports_testapps.h"
#include "sessiontest.h"

#include <clip/cliphost.h>
#include <session/imports.h>
#include <session/winapp.h>
#include <shell/wiring.h>
#include <softdlg/pbvrec.h>
#include <softdlg/softrec.h>
#include <view/viewhost.h>
#include <win/testhook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kxsessiontest::AddBlock;

const char kImportedNoDelete[] = "You cannot delete an application that is imported by another application.";

std::string UnknownListsText(const std::string& blocks) {
  return "The following blocks reference restriction/permission lists that are not available on this system.\n\n" +
         blocks + "\nPlease verify the restriction/permission list selected for each ThruDial block.";
}

// The list a Thru-Dial block names, written through its values record.
class BlockView : public KXBlockView {
 public:
  const char* GetDescription() override { return ""; }
  void SetDescription(const char*) override {}
  BOOL IsOutputStubVisible(int) override { return TRUE; }
};

// Writes a list field of a block through its values record.
bool SetListField(KXUserApp& app, const char* block, int type, WORD record, WORD field, long value) {
  void* handle = kxsessiontest::BlockHandle(app, block);
  if (!handle) return false;
  try {
    BlockView view;
    KXSoftRecPBV rec(record, &view, static_cast<qrbHandleType*>(handle), type, &kxshell::ModelSDO());
    if (record == 23005)
      KXFieldValue(field, &rec).SetInt16(static_cast<short>(value));
    else
      KXFieldValue(field, &rec).SetInt32(value);
    return rec.Commit() != 0;
  } catch (const KXException& e) {
    CString text;
    ADD_FAILURE() << static_cast<const char*>(e.GetErrorMessage(text));
    return false;
  }
}

bool SetThruDialList(KXUserApp& app, const char* block, long list) {
  return SetListField(app, block, 405, 23003, 28026, list);
}

// The main frame's palette as the page views and the session reach it: the
// programs it was pointed at, in order.
class PaletteFrame : public kxview::FrameHost {
 public:
  PaletteFrame() { prev_ = kxview::SetFrameHost(this); }
  ~PaletteFrame() override { kxview::SetFrameHost(prev_); }
  bool BeginBlockDrag(int, POINT) override { return false; }
  void DragMove(UINT, POINT, ObjectChild*) override {}
  void EndDrag(POINT, bool) override {}
  void ClearPaletteDragging() override {}
  void TrackContextMenu(flow::DazozEroru*, POINT) override {}
  int AskBlockName(const char*, std::string&) override { return 0; }
  clip::ClipboardProgram* Clipboard() override { return nullptr; }
  void PasteClipboardItems() override {}
  void SetPaletteProgram(flow::Program* p) override { shown.push_back(p); }
  std::vector<flow::Program*> shown;

 private:
  kxview::FrameHost* prev_ = nullptr;
};

class ImportsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    KXWinApp& a = StartAs("2001", "a pass");
    KXSoftObj::Initialize(&a);
  }
  void TearDown() override {
    KXSoftObj::Initialize(nullptr);
    SessionTest::TearDown();
  }
  // A new application of this session (the test stops when it is refused).
  KXUserApp& New(const char* name, int id) {
    KXUserApp* app = app_->NewApplication(name, id);
    if (!app) throw std::runtime_error(std::string("no application ") + name);
    return *app;
  }
};

TEST_F(ImportsTest, AnImportLinksTheApplicationsOnTheServerUntilItIsRemoved) {
  KXWinApp& a = *app_;
  KXUserApp* beta = &New("Beta", 3001);
  ASSERT_TRUE(kxsessiontest::ExportApplication(*beta, prog()));
  const int betaModnum = beta->ModificationNumber();
  KXUserApp* alpha = &New("Alpha", 3002);
  KXAppLinks links(*alpha);

  // The application's own id is refused with its message.
  wintest::ExpectBox("",
                     "The import (Imported Application ID = 3002) could not be completed because \nthe ID matches the "
                     "current application.",
                     IDOK);
  EXPECT_EQ(links.AddImport({"Alpha", 3002}), -1);
  EXPECT_EQ(links.GetImportCount(), 0);

  PaletteFrame palette;
  ASSERT_EQ(links.AddImport({"Beta", 3001}), 0);
  // The palette shows the new library's group: pointed at none, then at
  // the program again.
  EXPECT_EQ(palette.shown, (std::vector<flow::Program*>{nullptr, alpha->GetProgram()}));
  EXPECT_EQ(links.FindImport(3001), 0);
  EXPECT_EQ(kxsessiontest::IsImported(3001), 1) << "the server holds the link";
  EXPECT_TRUE(alpha->IsModified());
  EXPECT_EQ(links.AddImport({"Beta", 3001}), -1) << "already imported: no message";
  EXPECT_EQ(links.GetImportCount(), 1);

  // A block calling the library's page keeps the import.
  ASSERT_TRUE(kxsessiontest::AddPageCall(*alpha, "BETA.3001", "CallBeta"));
  wintest::ExpectBox("", "The imported application: Beta.3001\ncannot be removed because it is currently in use.", IDOK);
  EXPECT_EQ(links.RemoveImport(3001), -1);
  EXPECT_EQ(links.GetImportCount(), 1);
  EXPECT_EQ(palette.shown.size(), 2u) << "nothing shown afresh for what was refused";
  EXPECT_EQ(kxsessiontest::IsImported(3001), 1);

  // Beta cannot be deleted while Alpha imports it.
  ASSERT_EQ(a.CloseApplication(*beta), 0);
  wintest::ExpectBox("", kImportedNoDelete, IDOK);
  EXPECT_EQ(a.DeleteApplication("Beta", 3001, betaModnum, false), 1);

  // Without the call the import goes, and with it the link: Beta can go.
  // Opened again, the links are read back from the program's libraries and
  // named as the server lists the applications.
  {
    KXAppLinks reread(*alpha);
    reread.LoadImports({{"Gamma", 3003}, {"Beta (renamed)", 3001}});
    ASSERT_EQ(reread.GetImportCount(), 1);
    EXPECT_EQ(reread.Imports()[0].name, "Beta (renamed)");
    EXPECT_EQ(reread.Imports()[0].id, 3001);
    reread.LoadImports({});
    ASSERT_EQ(reread.GetImportCount(), 1);
    EXPECT_EQ(reread.Imports()[0].name, "BETA") << "the library's name before its last dot";
  }

  ASSERT_TRUE(kxsessiontest::DeleteBlock(*alpha, "CallBeta"));
  palette.shown.clear();
  ASSERT_EQ(links.RemoveImport(3001), 0);
  EXPECT_EQ(palette.shown, (std::vector<flow::Program*>{nullptr, alpha->GetProgram()})) << "the group goes";
  EXPECT_EQ(links.GetImportCount(), 0);
  EXPECT_EQ(a.DeleteApplication("Beta", 3001, betaModnum, false), 0);
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ImportsTest, ThruDialBlocksNamingListsTheServerLacksAreReportedAndTheListsDropped) {
  ASSERT_TRUE(kxsessiontest::AddServerList(7, "Local calls"));
  KXUserApp* alpha = &New("Alpha", 3002);
  KXAppLinks links(*alpha);
  ASSERT_TRUE(AddBlock(*alpha, 405, "Known", 100, 100));
  ASSERT_TRUE(AddBlock(*alpha, 405, "Lost", 100, 200));
  ASSERT_TRUE(AddBlock(*alpha, 405, "NoList", 100, 300));
  ASSERT_TRUE(SetThruDialList(*alpha, "Known", 7));
  ASSERT_TRUE(SetThruDialList(*alpha, "Lost", 9));

  // Two uses of 7 and one of 9: 9 is not on the server and leaves the list.
  EXPECT_EQ(links.AddResPermRef(7), 0);
  EXPECT_EQ(links.AddResPermRef(7), 0);
  EXPECT_EQ(links.AddResPermRef(9), 0);
  EXPECT_EQ(links.AddResPermRef(0), 0);
  ASSERT_EQ(links.UsedResPerms().size(), 2u);
  EXPECT_EQ(links.UsedResPerms()[0].Name(), "RP7");
  EXPECT_EQ(links.UsedResPerms()[0].count, 2);
  wintest::ExpectBox("", UnknownListsText("Lost\n"), IDOK);
  ASSERT_EQ(links.SendResPermUsage(0), 0);
  ASSERT_EQ(links.UsedResPerms().size(), 1u);
  EXPECT_EQ(links.UsedResPerms()[0].listId, 7);
  EXPECT_EQ(kxsessiontest::UsedListsOnServer(3002), "7~{value}~2");

  // Counting down: once leaves one use, again removes the list; a list not
  // used answers 1.
  EXPECT_EQ(links.ReleaseResPermRef(7, false), 0);
  EXPECT_EQ(links.UsedResPerms()[0].count, 1);
  EXPECT_EQ(links.ReleaseResPermRef(7, false), 0);
  EXPECT_TRUE(links.UsedResPerms().empty());
  EXPECT_EQ(links.ReleaseResPermRef(7, false), 1);

  // The block records' services: on the current application's links, and
  // refused with their messages when no application window is current.
  EXPECT_EQ(kxsession::AddResPermRef(&links, 7), 0);
  EXPECT_EQ(links.UsedResPerms().size(), 1u);
  EXPECT_EQ(kxsession::ReleaseResPermRef(&links, 7), 0);
  EXPECT_TRUE(links.UsedResPerms().empty());
  wintest::ExpectBox("", "Select an application window before attempting to import.", IDOK);
  EXPECT_EQ(kxsession::AddResPermRef(nullptr, 7), -1);
  wintest::ExpectBox("", "Select an application window before attempting to remove an import.", IDOK);
  EXPECT_EQ(kxsession::ReleaseResPermRef(nullptr, 7), -1);
  wintest::ExpectBox("", "Select an application window before attempting to import.", IDOK);
  EXPECT_EQ(kxsession::UpdateResPermUsage(nullptr), -1);
  wintest::ExpectBox("", "Select an application window before attempting to import.", IDOK);
  EXPECT_EQ(kxsession::VerifyLanguages(nullptr), -1);
  EXPECT_EQ(kxsession::VerifyLanguages(&links), 0) << "no Language Select blocks: nothing to say";
  EXPECT_EQ(wintest::Verify(), "");

  // Language Select blocks naming languages the server lacks, newest first.
  ASSERT_TRUE(AddBlock(*alpha, 403, "Lang", 500, 100));
  // A new block's language is 0, which is no language of the server either.
  ASSERT_TRUE(AddBlock(*alpha, 403, "NoLang", 500, 200));
  ASSERT_TRUE(SetListField(*alpha, "Lang", 403, 23005, 28121, 999));
  wintest::ExpectBox("",
                     "The following blocks reference a language that is not available on this system.\n\nNoLang\nLang\n"
                     "\nPlease verify the language selected for each SetLanguage block. ",
                     IDOK);
  EXPECT_EQ(kxsession::VerifyLanguages(&links), 0);
  EXPECT_EQ(wintest::Verify(), "");

  // Read from the program: the list symbols with their values and uses.
  ASSERT_TRUE(kxsessiontest::AddResPermSymbol(*alpha, "RP7", 7, 3));
  ASSERT_TRUE(kxsessiontest::AddResPermSymbol(*alpha, "RP12", 12, 1));
  links.LoadResPermRefs();
  std::vector<std::string> loaded;
  for (const KXResPermUse& u : links.UsedResPerms()) loaded.push_back(u.Name() + "=" + std::to_string(u.count));
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"RP12=1", "RP7=3"}));

  // Eleven more blocks with unknown lists: ten names, then "<more blocks>".
  std::vector<std::string> names;
  for (int i = 1; i <= 11; ++i) {
    const std::string name = "Far" + std::to_string(i);
    ASSERT_TRUE(AddBlock(*alpha, 405, name.c_str(), 300, 60 * i));
    ASSERT_TRUE(SetThruDialList(*alpha, name.c_str(), 20 + i));
  }
  // Newest first, as the page lists its blocks; Lost is the twelfth.
  std::string listed;
  for (int i = 11; i >= 2; --i) listed += "Far" + std::to_string(i) + "\n";
  wintest::ExpectBox("", UnknownListsText(listed + "<more blocks>\n"), IDOK);
  links.CheckResPermRefs();
  EXPECT_EQ(wintest::Verify(), "");
}

// The used lists are the program's list symbols: saved with it and read back
// with their counts when the application is opened again; a list whose last
// use went is not read back.
TEST_F(ImportsTest, UsedListsAreSavedWithTheProgramAndReadBackAtTheNextOpen) {
  ASSERT_TRUE(kxsessiontest::AddServerList(7, "Local calls"));
  ASSERT_TRUE(kxsessiontest::AddServerList(8, "Long distance"));
  KXUserApp* alpha = &New("Alpha", 3002);
  const int id = alpha->Id();
  for (int list : {7, 7, 8}) ASSERT_EQ(alpha->Links().AddResPermRef(list), 0);
  // The lists by name (a program gives its symbols back in its trees' order).
  auto listed = [](const KXAppLinks& links) {
    std::vector<std::string> names;
    for (const KXResPermUse& u : links.UsedResPerms()) names.push_back(u.Name() + "=" + std::to_string(u.count));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
  };
  EXPECT_EQ(listed(alpha->Links()), "RP7=2 RP8=1 ");
  auto reopen = [&](KXUserApp*& app) {
    ASSERT_EQ(app_->SaveApplication(*app, 1), 0);
    ASSERT_EQ(app_->CloseApplication(*app), 0);
    app = app_->OpenApplication("Alpha", id);
    ASSERT_NE(app, nullptr);
  };
  reopen(alpha);
  if (HasFatalFailure()) return;
  EXPECT_EQ(listed(alpha->Links()), "RP7=2 RP8=1 ");
  std::string server = kxsessiontest::UsedListsOnServer(id);
  EXPECT_TRUE(server == "7~{value}~2,8~{value}~1" || server == "8~{value}~1,7~{value}~2") << server;

  EXPECT_EQ(alpha->Links().ReleaseResPermRef(7, false), 0);
  EXPECT_EQ(alpha->Links().ReleaseResPermRef(8, false), 0);
  reopen(alpha);
  if (HasFatalFailure()) return;
  EXPECT_EQ(listed(alpha->Links()), "RP7=1 ");
  EXPECT_EQ(app_->CloseApplication(*alpha), 0);
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ImportsTest, ClipboardCarriesImportsAndListsBetweenApplications) {
  ASSERT_TRUE(kxsessiontest::AddServerList(7, "Local calls"));
  KXUserApp* beta = &New("Beta", 3001);
  ASSERT_TRUE(kxsessiontest::ExportApplication(*beta, prog()));
  KXUserApp* alpha = &New("Alpha", 3002);
  KXUserApp* gamma = &New("Gamma", 3003);
  KXAppLinks alphaLinks(*alpha), gammaLinks(*gamma), betaLinks(*beta);
  ASSERT_EQ(alphaLinks.AddImport({"Beta", 3001}), 0);
  ASSERT_EQ(alphaLinks.AddResPermRef(7), 0);

  KXLinksClipboard clip;
  EXPECT_EQ(clip.PasteImports(gammaLinks), -1) << "nothing copied";
  EXPECT_EQ(clip.PasteResPermLists(gammaLinks), -1);
  // The library name is split at its last ".": "Beta.v2" is the name.
  EXPECT_EQ(clip.CopyImport(alphaLinks, "Beta.v2.3001"), 0);
  EXPECT_EQ(clip.CopyImport(alphaLinks, "Beta.3001"), -1) << "that id is held already";
  EXPECT_EQ(clip.CopyImport(alphaLinks, "NoId"), -1);
  EXPECT_EQ(clip.CopyResPermList(alphaLinks, 7, false), 0);
  EXPECT_EQ(clip.CopyResPermList(alphaLinks, 8, false), 0) << "a list Alpha does not use copies nothing";

  EXPECT_EQ(clip.PasteImports(gammaLinks), 0);
  ASSERT_EQ(gammaLinks.GetImportCount(), 1);
  EXPECT_EQ(gammaLinks.Imports()[0].name, "Beta.v2");
  EXPECT_EQ(gammaLinks.Imports()[0].id, 3001);
  EXPECT_EQ(clip.PasteResPermLists(gammaLinks), 0);
  ASSERT_EQ(gammaLinks.UsedResPerms().size(), 1u);
  EXPECT_EQ(kxsessiontest::UsedListsOnServer(3003), "7~{value}~1");
  // Pasting again counts the use again and imports nothing twice.
  EXPECT_EQ(clip.PasteResPermLists(gammaLinks), 0);
  EXPECT_EQ(gammaLinks.UsedResPerms()[0].count, 2);
  EXPECT_EQ(clip.PasteImports(gammaLinks), 0);
  EXPECT_EQ(gammaLinks.GetImportCount(), 1);
  // Into the imported application itself: its own id is skipped quietly.
  EXPECT_EQ(clip.PasteImports(betaLinks), 0);
  EXPECT_EQ(betaLinks.GetImportCount(), 0);
  EXPECT_EQ(wintest::Verify(), "");
}

// What the designer's copy of blocks asks the session manager (the
// clipboard's host and the blocks' records) fills the clipboard's imports
// and used lists; the next copy empties them; the page view's paste gives
// them to the application pasted into.
TEST_F(ImportsTest, ACopyOfBlocksKeepsTheirImportsAndListsForThePaste) {
  ASSERT_TRUE(kxsessiontest::AddServerList(7, "Local calls"));
  KXUserApp* beta = &New("Beta", 3001);
  ASSERT_TRUE(kxsessiontest::ExportApplication(*beta, prog()));
  KXUserApp* alpha = &New("Alpha", 3002);
  KXUserApp* gamma = &New("Gamma", 3003);
  ASSERT_EQ(alpha->Links().AddImport({"Beta", 3001}), 0);
  ASSERT_EQ(alpha->Links().AddResPermRef(7), 0);
  ASSERT_TRUE(clip::IsClipHostWired());

  app_->SetCurrentUserApp(alpha);
  clip::Services().SetBlocksOnClipboard();
  clip::Services().CopyImportToClipboard("Beta.3001");
  EXPECT_EQ(app_->GetSoftHost()->CopyResPermListToClipboard(7, 0), 0);
  EXPECT_TRUE(app_->LinksClipboard().HasImports());
  EXPECT_TRUE(app_->LinksClipboard().HasResPerms());

  app_->SetCurrentUserApp(gamma);
  app_->PasteClipboardLinks();
  EXPECT_EQ(gamma->Links().FindImport(3001), 0) << "the pasted import block's application";
  ASSERT_EQ(gamma->Links().UsedResPerms().size(), 1u);
  EXPECT_EQ(gamma->Links().UsedResPerms()[0].listId, 7);

  // The next Copy starts an empty clipboard.
  clip::Services().SetBlocksOnClipboard();
  EXPECT_FALSE(app_->LinksClipboard().HasImports());
  EXPECT_FALSE(app_->LinksClipboard().HasResPerms());
  EXPECT_EQ(wintest::Verify(), "");
}

TEST(LibraryNames, MadeShorterThanThirtyTwoAndSplitAtTheLastDot) {
  struct Case {
    std::string name;
    int id;
    std::string library;
  };
  for (const Case& c : std::vector<Case>{{"Beta", 3001, "Beta.3001"},
                                         {std::string(30, 'n'), 12345, std::string(24, 'n') + ".12345"},
                                         {std::string(25, 'a'), 12345, std::string(25, 'a') + ".12345"},
                                         {std::string(25, 'a'), 123456, std::string(23, 'a') + ".123456"}}) {
    const std::string lib = MakeLibraryName(c.name, c.id);
    EXPECT_EQ(lib, c.library) << c.name;
    EXPECT_LT(lib.size(), 32u);
  }
  struct Split {
    std::string library;
    bool ok;
    std::string name;
    int id;
  };
  for (const Split& s : std::vector<Split>{{"Beta.3001", true, "Beta", 3001},
                                           {"Sales.v2.3001", true, "Sales.v2", 3001},
                                           {"Beta.", false, "", 0},
                                           {"Beta", false, "", 0},
                                           {"Beta.30x1", false, "", 0}}) {
    std::string name;
    int id = 0;
    EXPECT_EQ(SplitLibraryName(s.library, name, id), s.ok) << s.library;
    if (s.ok) {
      EXPECT_EQ(name, s.name);
      EXPECT_EQ(id, s.id);
    }
  }
}

}  // namespace
