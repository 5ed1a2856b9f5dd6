// The application commands that build and publish an application on the
// server: Save complete (the run file generated, compiled and sent), Export
// and Undo Export, the Locks list, Properties with the telset password, Save
// As over an existing application, and New refused at the server's
// application limit.
#include "sessiontest.h"

#include <session/serverrec.h>
#include <session/winapp.h>
#include <softdlg/softbase.h>
#include <win/testhook.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kxsessiontest::AddBlock;
using kxsessiontest::BlockNames;
using kxsessiontest::FindBlock;
using kxsessiontest::MakeComplete;
using kxsessiontest::ProfileOf;


// Who the Open list shows holding the application ("<none>" when it is not
// listed): the server's list of all applications as the dialog reads it.
// The applications one of the application dialogs lists, as its server
// record reads them (file-list mode 1 the Open dialog's, 5 the Locks
// dialog's): name, id and who holds each.
struct Listed {
  std::string name, holder;
  int id = 0;
};
std::vector<Listed> ListedApplications(KXWinApp& session, int mode) {
  KXSoftObj::Initialize(&session);
  std::vector<Listed> out;
  {
    KXServerRec rec(mode, false);
    rec.LoadFilesToDisplay(0);
    KXRecArray list(*KXFieldValue(KXServerRec::kApplications, &rec).GetRecArray());
    for (int i = 0; i < list.GetSize(); ++i)
      out.push_back({static_cast<const char*>(KXFieldValue(25256, list.GetAt(i)).GetText()),
                     static_cast<const char*>(KXFieldValue(25259, list.GetAt(i)).GetText()),
                     int(KXFieldValue(25255, list.GetAt(i)).GetInt32())});
  }
  KXSoftObj::Initialize(nullptr);
  return out;
}
std::vector<Listed> Locks(KXWinApp& session) { return ListedApplications(session, 5); }

std::string OpenListHolder(KXWinApp& session, const std::string& name) {
  std::string holder = "<none>";
  for (const Listed& l : ListedApplications(session, 1))
    if (l.name == name) holder = l.holder;
  return holder;
}

class AppsTest : public SessionTest {
 protected:
  // The file the server keeps at the path of the application's profile.
  std::string OnServer(const std::string& serverPath) { return root_->ServerFile(serverPath); }
};

// A new application starts with its Start block "Begin" and its End block
// "End" on Main; the user cannot delete either. Begin led to End is a
// whole program: it builds, its end is the End block's label.
TEST_F(AppsTest, ANewApplicationStartsWithItsStartAndEndBlocks) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* fresh = a.NewApplication("Fresh", 0);
  ASSERT_NE(fresh, nullptr);
  for (const auto& [name, type] : {std::pair{"Begin", 142}, std::pair{"End", 396}}) {
    EXPECT_EQ(kxsessiontest::TypeOfBlock(*fresh, name), type) << name;
    EXPECT_FALSE(kxsessiontest::CanDeleteBlock(*fresh, name)) << name;
  }
  EXPECT_FALSE(fresh->IsComplete()) << "the Start block leads nowhere yet";
  ASSERT_TRUE(kxsessiontest::JoinBlocks(*fresh, "Begin", "End"));
  ASSERT_TRUE(kxsessiontest::FinishAll(*fresh));
  ASSERT_EQ(a.SaveApplication(*fresh, 1), 0);
  EXPECT_TRUE(ProfileOf(*fresh).complete);
  // (A jump to a label the code does not define would have failed the build.)
  EXPECT_FALSE(kxsessiontest::ReadText(fresh->GetRunFilePath()).empty());
}

// Save complete generates and compiles the run file beside the work file and
// sends it with the design: the server marks the application complete and
// holds the same run file. An incomplete one goes without a run file.
TEST_F(AppsTest, SaveCompleteSendsTheRunFileTheBuildMade) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(MakeComplete(*alpha, 2));
  ASSERT_EQ(a.SaveApplication(*alpha, 1), 0);
  EXPECT_TRUE(ProfileOf(*alpha).complete);
  const std::string local = kxsessiontest::ReadText(alpha->GetRunFilePath());
  ASSERT_FALSE(local.empty()) << alpha->GetRunFilePath();
  const std::string server = OnServer(ProfileOf(*alpha).runFile);
  ASSERT_FALSE(server.empty()) << ProfileOf(*alpha).runFile;
  EXPECT_EQ(kxsessiontest::ReadText(server), local);
  const int id = alpha->Id();
  ASSERT_EQ(a.CloseApplication(*alpha), 0);

  // Another designer sees it complete.
  KXWinApp& b = StartAs("2002", "b pass");
  KXUserApp* seen = b.OpenApplication("Alpha", id);
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(ProfileOf(*seen).complete);
  EXPECT_EQ(BlockNames(*seen), "End0,End1,Quit");
  // Read back, its blocks keep the finished state they were saved with.
  EXPECT_TRUE(seen->IsComplete());

  // Made incomplete again (an unconnected block), the save sends no run file
  // and the server knows it incomplete.
  ASSERT_TRUE(AddBlock(*seen, 393, "Hello", 500, 100));
  ASSERT_FALSE(seen->IsComplete());
  wintest::ExpectBox("", "You are making a complete application incomplete, do you want to continue?", IDYES);
  ASSERT_EQ(b.SaveApplication(*seen, 1), 0);
  EXPECT_FALSE(ProfileOf(*seen).complete);
  EXPECT_FALSE(kxsessiontest::Exists(seen->GetRunFilePath()));
  EXPECT_EQ(b.CloseApplication(*seen), 0);
}

// A build that cannot write its run file saves the application incomplete,
// with the build's report and the alert, instead of sending an old run file.
TEST_F(AppsTest, AFailedBuildSavesIncomplete) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(MakeComplete(*alpha));
  ASSERT_EQ(::mkdir(alpha->GetRunFilePath().c_str(), 0700), 0);  // in the run file's way
  wintest::ExpectBox("", "", IDOK);                                // the build's own report
  wintest::ExpectBox("Corvala Alert", "Incomplete applications cannot be put into service.", IDOK);
  ASSERT_EQ(a.SaveApplication(*alpha, 1), 0);
  EXPECT_FALSE(ProfileOf(*alpha).complete);
  ::rmdir(alpha->GetRunFilePath().c_str());
  EXPECT_EQ(a.CloseApplication(*alpha), 0);
}

// Export builds, adds the "Continue" block and sends the run and library
// files; Undo Export takes the block away again. The refusals come before
// anything is sent, and a block of the user's own named "Continue" stays.
TEST_F(AppsTest, ExportAndUndoExport) {
  KXWinApp& a = StartAs("2001", "a pass");
  wintest::ExpectBox("", "Select an application window before attempting to export.", IDOK);
  EXPECT_EQ(a.ExportApplication(), -1);
  wintest::ExpectBox("", "Select an application window before attempting to undo export.", IDOK);
  EXPECT_EQ(a.UndoExport(), -1);
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));
  wintest::ExpectBox("", "This application is incomplete.  It must be made complete before it can be exported.", IDOK);
  EXPECT_EQ(a.ExportApplication(*alpha), -1);
  wintest::ExpectBox("", "The application is not exported.", IDOK);
  EXPECT_EQ(a.UndoExport(*alpha), -1);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);

  alpha = a.NewApplication("Beta", 0);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(MakeComplete(*alpha));
  wintest::ExpectBox("", "The application has been exported and saved successfully.", IDOK);
  ASSERT_EQ(a.ExportApplication(), 0);  // the current application
  EXPECT_TRUE(alpha->IsExported());
  EXPECT_FALSE(alpha->IsModified());
  int x = -1, y = -1;
  ASSERT_TRUE(FindBlock(*alpha, "Continue", &x, &y));
  EXPECT_EQ(x % 34, 0);  // on the drop grid
  EXPECT_EQ(y % 17, 0);
  EXPECT_TRUE(ProfileOf(*alpha).exported);
  const std::string rll = OnServer(ProfileOf(*alpha).rllFile);
  ASSERT_FALSE(rll.empty()) << ProfileOf(*alpha).rllFile;
  EXPECT_FALSE(kxsessiontest::ReadText(rll).empty());
  wintest::ExpectBox("", "The application is already exported.", IDOK);
  EXPECT_EQ(a.ExportApplication(*alpha), -1);

  wintest::ExpectBox("", "Undo export completed successfully. The application has been saved.", IDOK);
  ASSERT_EQ(a.UndoExport(*alpha), 0);
  EXPECT_FALSE(alpha->IsExported());
  EXPECT_FALSE(FindBlock(*alpha, "Continue"));
  EXPECT_EQ(BlockNames(*alpha), "Quit");
  const int id = alpha->Id();
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  KXUserApp* again = a.OpenApplication("Beta", id);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->IsExported());
  EXPECT_EQ(a.CloseApplication(*again), 0);
}

// A failed export puts everything back: no "Continue" block, not exported,
// still modified. An export closed and opened again is undone on the block
// the export made, found by its name: gone from the page and from the
// server's copy.
TEST_F(AppsTest, AFailedExportLeavesNoTraceAndUndoExportAfterAReopenTakesTheBlock) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  ASSERT_TRUE(MakeComplete(*alpha));
  ASSERT_EQ(::mkdir(alpha->GetRunFilePath().c_str(), 0700), 0);  // the build cannot write
  wintest::ExpectBox("", "", IDOK);                                // the build's own report
  wintest::ExpectBox("",
                     "The system could not export the application on the server.\nPlease check the connection to the "
                     "server and try again.",
                     IDOK);
  EXPECT_EQ(a.ExportApplication(*alpha), 1);
  ::rmdir(alpha->GetRunFilePath().c_str());
  EXPECT_FALSE(alpha->IsExported());
  EXPECT_FALSE(FindBlock(*alpha, "Continue"));
  EXPECT_TRUE(alpha->IsModified());

  wintest::ExpectBox("", "The application has been exported and saved successfully.", IDOK);
  ASSERT_EQ(a.ExportApplication(*alpha), 0);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  KXUserApp* again = a.OpenApplication("Alpha", id);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsExported());
  ASSERT_TRUE(FindBlock(*again, "Continue"));
  wintest::ExpectBox("", "Undo export completed successfully. The application has been saved.", IDOK);
  ASSERT_EQ(a.UndoExport(*again), 0);
  EXPECT_FALSE(FindBlock(*again, "Continue"));
  ASSERT_EQ(a.CloseApplication(*again), 0);
  KXUserApp* third = a.OpenApplication("Alpha", id);
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(third->IsExported());
  EXPECT_FALSE(FindBlock(*third, "Continue")) << "the server's copy still has the block";
  EXPECT_EQ(BlockNames(*third), "Quit");
  EXPECT_EQ(a.CloseApplication(*third), 0);
}

// The Locks list and the Open list show an application another user holds,
// with who holds it, and no holder once it is closed.
TEST_F(AppsTest, TheLocksListShowsWhoHoldsAnApplication) {
  KXWinApp& a = StartAs("2001", "a pass");
  const int id = SavedApplication(a, "Alpha");
  ASSERT_NE(id, 0);
  EXPECT_TRUE(Locks(a).empty());

  kxsessiontest::Peer b("2002", "b pass", "Alpha", id);
  ASSERT_EQ(b.result(), 0);
  std::vector<Listed> locks = Locks(a);
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].name, "Alpha");
  EXPECT_EQ(locks[0].id, id);
  EXPECT_EQ(locks[0].holder, "2002");
  EXPECT_EQ(OpenListHolder(a, "Alpha"), "2002");
  EXPECT_EQ(b.Release(), 0);
  EXPECT_TRUE(Locks(a).empty());
  // The Open list too shows the lock as the server holds it: none.
  EXPECT_EQ(OpenListHolder(a, "Alpha"), "");
}

// The telset password reaches the server only as the client library's check
// value; a mismatch, a password below the server's minimum or a minimum that
// cannot be read refuses the change before anything is sent, and the typed
// texts are wiped every time.
TEST_F(AppsTest, PropertiesKeepOnlyThePasswordsCheckValue) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  const char kTooShort[] = "The password for 'Telset maintenance password' is shorter than the minimum password length.";
  struct Case {
    const char* password;
    const char* confirmation;
    bool profile;  // a security profile on the server (minimum 4)
    const char* message;
  };
  const Case refused[] = {
      {"4711", "4712", false, "The password entered does not match the confirmation for 'Telset maintenance password'."},
      {"4711", "4711", false, kTooShort},  // no minimum can be read
      {"47", "47", true, kTooShort},
      {"12345678901234567", "12345678901234567", true, kTooShort},  // past the field's 16
  };
  bool profile = false;
  for (const Case& c : refused) {
    if (c.profile && !profile) {
      profile = root_->AddEntry("secprofid=1", "secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~4");
      ASSERT_TRUE(profile);
    }
    KXUserApp::Properties p = alpha->GetProperties();
    p.passwordEnabled = true;
    p.password = c.password;
    p.confirmation = c.confirmation;
    wintest::ExpectBox("", c.message, IDOK);
    EXPECT_EQ(a.EditApplicationProperties(*alpha, p), -1) << c.password;
    EXPECT_EQ(p.password, KXUserApp::kPasswordPlaceholder);
    EXPECT_EQ(p.confirmation, KXUserApp::kPasswordPlaceholder);
  }
  const std::string zero(8, '\0');
  EXPECT_EQ(ProfileOf(*alpha).check, zero) << "nothing was sent";

  KXUserApp::Properties p = alpha->GetProperties();
  p.description = "Front desk";
  p.passwordEnabled = true;
  p.password = p.confirmation = "4711";
  ASSERT_EQ(a.EditApplicationProperties(*alpha, p), 0);
  EXPECT_EQ(p.password, KXUserApp::kPasswordPlaceholder);
  const std::string check = kxsessiontest::CheckValueOf("4711");
  ASSERT_EQ(check.size(), 8u);
  EXPECT_NE(check, zero);
  EXPECT_EQ(ProfileOf(*alpha).check, check);
  ASSERT_EQ(a.SaveApplication(*alpha, 1), 0);
  const std::string work = kxsessiontest::ReadText(alpha->GetWorkFilePath());
  EXPECT_EQ(work.find("4711"), std::string::npos) << "the clear text is in no file";
  ASSERT_EQ(a.CloseApplication(*alpha), 0);

  KXWinApp& b = StartAs("2002", "b pass");
  KXUserApp* seen = b.OpenApplication("Alpha", id);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(ProfileOf(*seen).description, "Front desk");
  EXPECT_TRUE(ProfileOf(*seen).passwordEnabled);
  EXPECT_EQ(ProfileOf(*seen).check, check);
  // Unchanged (the placeholder) keeps the check value the server has.
  KXUserApp::Properties same = seen->GetProperties();
  same.description = "Back office";
  ASSERT_EQ(b.EditApplicationProperties(*seen, same), 0);
  EXPECT_EQ(ProfileOf(*seen).check, check);
  EXPECT_EQ(ProfileOf(*seen).description, "Back office");
  EXPECT_EQ(b.CloseApplication(*seen), 0);
}

// Save As onto an application of the same name and id asks before it
// replaces it: No keeps both as they were, Yes gives the target the
// application's blocks.
TEST_F(AppsTest, SaveAsOverAnExistingApplicationAsksFirst) {
  KXWinApp& a = StartAs("2001", "a pass");
  const int takenId = SavedApplication(a, "Taken", "Old");
  ASSERT_NE(takenId, 0);
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int alphaId = alpha->Id();
  ASSERT_TRUE(AddBlock(*alpha, 393, "New", 100, 100));
  const char kReplace[] = "The application 'Taken' already exists. \nDo you wish to replace it?";

  wintest::ExpectBox("", kReplace, IDNO);
  EXPECT_EQ(a.SaveApplicationAs(*alpha, "Taken", takenId), 1);
  EXPECT_EQ(alpha->Name(), "Alpha");
  EXPECT_EQ(alpha->Id(), alphaId);
  EXPECT_TRUE(alpha->IsModified());
  {
    kxsessiontest::Peer b("2002", "b pass", "Taken", takenId);
    ASSERT_EQ(b.result(), 0);
    EXPECT_EQ(b.blocks(), "Old");
    EXPECT_EQ(b.Release(), 0);
  }

  wintest::ExpectBox("", kReplace, IDYES);
  ASSERT_EQ(a.SaveApplicationAs(*alpha, "Taken", takenId), 0);
  EXPECT_EQ(alpha->Name(), "Taken");
  EXPECT_EQ(alpha->Id(), takenId);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  kxsessiontest::Peer b("2002", "b pass", "Taken", takenId);
  ASSERT_EQ(b.result(), 0);
  EXPECT_EQ(b.blocks(), "New");
  EXPECT_EQ(b.Release(), 0);
}

// A server at its application limit refuses New with 8109 and keeps no
// entry of the refused application.
TEST_F(AppsTest, NewAtTheApplicationLimitIsRefused) {
  const std::string conf = root_->path() + "/server.conf";
  const std::string settings = kxsessiontest::ReadText(conf);
  ASSERT_FALSE(settings.empty());
  kxsessiontest::WriteFile(conf, settings + "applimit=1\n");
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* first = a.NewApplication("First", 0);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(a.CloseApplication(*first), 0);
  wintest::ExpectBox("",
                     "The application could not be created because the maximum application \nlimit has been reached "
                     "for this server.",
                     IDOK);
  EXPECT_EQ(a.NewApplication("Second", 0), nullptr);
  EXPECT_EQ(a.UserAppCount(), 0u);
  EXPECT_TRUE(Locks(a).empty());
}

}  // namespace

namespace {

// An exported application left by a killed designer comes back exported,
// with its Continue block, and its export is undone on the server from the
// restored session (the lock of the killed one taken over).
TEST_F(AppsTest, ARecoveredExportedApplicationKeepsItsExport) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  ASSERT_TRUE(MakeComplete(*alpha));
  wintest::ExpectBox("", "The application has been exported and saved successfully.", IDOK);
  ASSERT_EQ(a.ExportApplication(*alpha), 0);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  {
    kxsessiontest::Peer crashed("2001", "a pass", "Alpha", id, /*edit=*/true);
    ASSERT_EQ(crashed.result(), 0);
    EXPECT_EQ(crashed.ReadLine(), "saved");
    crashed.Kill();
  }
  KXWinApp& again = StartAs("2001", "a pass");
  wintest::ExpectBox("", "A recovery version of the application 'Alpha' was found.\nDo you wish to restore the application now?",
                     IDYES);
  again.RecoverApplications();
  KXUserApp* restored = again.FindUserAppByName("Alpha");
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->IsExported());
  EXPECT_TRUE(ProfileOf(*restored).exported);
  EXPECT_TRUE(FindBlock(*restored, "Continue"));
  EXPECT_EQ(BlockNames(*restored), "Continue,Edited,Quit");
  // The restored edit is unfinished: the server asks before it takes the
  // application out of service.
  wintest::ExpectBox("", "You are making a complete application incomplete, do you want to continue?", IDYES);
  wintest::ExpectBox("", "Undo export completed successfully. The application has been saved.", IDOK);
  ASSERT_EQ(again.UndoExport(*restored), 0);
  ASSERT_EQ(again.CloseApplication(*restored), 0);
  KXUserApp* seen = again.OpenApplication("Alpha", id);
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(seen->IsExported());
  EXPECT_EQ(BlockNames(*seen), "Edited,Quit");
  EXPECT_EQ(again.CloseApplication(*seen), 0);
}

}  // namespace
