// The session manager on a server root of the test's own, with two users:
// applications made, saved, closed and opened again from another designer,
// the lock of one designer refusing the other, recovery after a crash, and
// what stays safe on the way (names, the default design, failed writes).
#include "sessiontest.h"

#include <session/winapp.h>
#include <win/testhook.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using kxsessiontest::AddBlock;
using kxsessiontest::BlockNames;

const char kLocked[] =
    "The application could not be opened because it is currently being\nupdated by another administrator.\nPlease "
    "try again later.";

TEST_F(SessionTest, AnApplicationMadeByOneUserIsOpenedByAnotherAndLockedAgainstTheFirst) {
  KXWinApp& a = StartAs("2001", "a pass");
  EXPECT_TRUE(kxsessiontest::Exists(prog() + "default/default.ed")) << "made at the first start";
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  EXPECT_GT(id, 0);
  EXPECT_EQ(a.CurrentUserApp(), alpha);
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));
  ASSERT_TRUE(AddBlock(*alpha, 394, "Xfer", 300, 100));
  ASSERT_EQ(a.SaveApplication(*alpha, 1), 0);
  EXPECT_FALSE(alpha->IsModified());
  const std::string work = alpha->GetWorkFilePath();
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  EXPECT_EQ(a.UserAppCount(), 0u);
  EXPECT_FALSE(kxsessiontest::Exists(work)) << "the work file goes with the close";

  {
    kxsessiontest::Peer b("2002", "b pass", "Alpha", id);
    ASSERT_EQ(b.result(), 0);
    EXPECT_EQ(b.blocks(), "Hello,Xfer");
    wintest::ExpectBox("", kLocked, IDOK);
    EXPECT_EQ(a.OpenApplication("Alpha", id), nullptr);
    EXPECT_EQ(a.UserAppCount(), 0u);
    EXPECT_EQ(b.Release(), 0);
  }
  KXUserApp* again = a.OpenApplication("Alpha", id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BlockNames(*again), "Hello,Xfer");
  EXPECT_FALSE(again->IsModified());
  EXPECT_EQ(a.CloseApplication(*again), 0);
}

TEST_F(SessionTest, AnApplicationOpenHereIsNotOpenedTwice) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  wintest::ExpectBox("", "The requested application is already open in the workspace.", IDOK);
  EXPECT_EQ(a.OpenApplication("Alpha", alpha->Id()), nullptr);
  EXPECT_EQ(a.UserAppCount(), 1u);
  EXPECT_EQ(a.CloseApplication(*alpha), 0);
}

// Names that cannot be a file's are refused before anything reaches the
// server; a name with a dot keeps its whole self.
TEST_F(SessionTest, NamesAreCheckedBeforeTheyBecomeFiles) {
  KXWinApp& a = StartAs("2001", "a pass");
  const char kBadName[] = "A filename cannot contain any of the following characters:\n  \\ / : * ? \" < > |";
  for (const char* name : {"a/b", "a|b", "..", "a\"b", "a:b", ""}) {
    wintest::ExpectBox("", kBadName, IDOK);
    EXPECT_EQ(a.NewApplication(name, 0), nullptr) << name;
  }
  EXPECT_EQ(a.UserAppCount(), 0u);

  KXUserApp* dotted = a.NewApplication("v1.2", 0);
  ASSERT_NE(dotted, nullptr);
  const std::string work = dotted->GetWorkFilePath();
  ASSERT_GE(work.size(), 7u);
  EXPECT_EQ(work.substr(work.size() - 7, 5), "v1.2.");  // the client writes ".ED"
  // A file of the shorter name is not one of the application's.
  const std::string other = prog() + "v1.ed";
  kxsessiontest::WriteFile(other, "someone else's");
  EXPECT_EQ(a.CloseApplication(*dotted), 0);
  EXPECT_FALSE(kxsessiontest::Exists(work));
  EXPECT_TRUE(kxsessiontest::Exists(other));
}

// A save whose work file cannot be written sends nothing and leaves the
// application modified.
TEST_F(SessionTest, AFailedWriteStopsTheSave) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));
  kxsessiontest::SetProgDir("/proc/no-such-folder/");
  wintest::ExpectBox("", "", IDOK);  // the writer's own report
  EXPECT_EQ(a.SaveApplication(*alpha, 1), 1);
  kxsessiontest::SetProgDir(prog());
  EXPECT_TRUE(alpha->IsModified());
  EXPECT_EQ(a.CloseApplication(*alpha), 0);

  // Nothing of the failed save reached the server.
  KXUserApp* again = a.OpenApplication("Alpha", id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BlockNames(*again), "");
  EXPECT_EQ(a.CloseApplication(*again), 0);
}

// Unsaved work of a designer killed after an auto-save tick comes back at
// the next start: asked for, restored modified, and saved on the server.
TEST_F(SessionTest, WorkLeftByAKilledDesignerIsRecoveredAndSaved) {
  KXWinApp& a = StartAs("2001", "a pass");
  const int id = SavedApplication(a, "Alpha", "Hello");
  ASSERT_NE(id, 0);
  {
    kxsessiontest::Peer crashed("2001", "a pass", "Alpha", id, /*edit=*/true);
    ASSERT_EQ(crashed.result(), 0);
    EXPECT_EQ(crashed.ReadLine(), "saved");
    crashed.Kill();
  }
  KXWinApp& again = StartAs("2001", "a pass");
  wintest::ExpectBox("", "A recovery version of the application 'Alpha' was found.\nDo you wish to restore the application now?",
                     IDYES);
  // The killed designer's lock is taken over without a question.
  again.RecoverApplications();
  ASSERT_EQ(again.UserAppCount(), 1u);
  KXUserApp* restored = again.FindUserAppByName("Alpha");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(BlockNames(*restored), "Edited,Hello");
  EXPECT_TRUE(restored->IsModified());
  ASSERT_EQ(again.SaveApplication(*restored, 1), 0);
  ASSERT_EQ(again.CloseApplication(*restored), 0);

  KXUserApp* reopened = again.OpenApplication("Alpha", id);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(BlockNames(*reopened), "Edited,Hello");
  EXPECT_EQ(again.CloseApplication(*reopened), 0);
}

// Save As stores the application under a new identity that another
// designer then opens; a forbidden character or a target open here is
// refused before the server is asked; a name taken on the server fails and
// keeps the old identity.
TEST_F(SessionTest, SaveAsStoresANewIdentityOrKeepsTheOld) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* taken = a.NewApplication("Taken", 0);
  ASSERT_NE(taken, nullptr);
  const int takenId = taken->Id();
  ASSERT_EQ(a.CloseApplication(*taken), 0);
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int alphaId = alpha->Id();
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));

  wintest::ExpectBox("", "A filename cannot contain any of the following characters:\n  \\ / : * ? \" < > |", IDOK);
  EXPECT_EQ(a.SaveApplicationAs(*alpha, "Be|ta", 0), -1);
  wintest::ExpectBox("", "This file is open for editing and cannot be overwritten.\nPlease use a different name and id.",
                     IDOK);
  EXPECT_EQ(a.SaveApplicationAs(*alpha, "Alpha", 0), -1);
  wintest::ExpectBox("", "", IDOK);  // the server's refusal of a taken name
  EXPECT_EQ(a.SaveApplicationAs(*alpha, "Taken", 0), 1);
  EXPECT_EQ(alpha->Name(), "Alpha");
  EXPECT_EQ(alpha->Id(), alphaId);
  EXPECT_TRUE(alpha->IsModified());

  ASSERT_EQ(a.SaveApplicationAs(*alpha, "Beta", 0), 0);
  EXPECT_EQ(alpha->Name(), "Beta");
  const int betaId = alpha->Id();
  EXPECT_NE(betaId, alphaId);
  EXPECT_NE(betaId, takenId);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  kxsessiontest::Peer b("2002", "b pass", "Beta", betaId);
  ASSERT_EQ(b.result(), 0);
  EXPECT_EQ(b.blocks(), "Hello");
  EXPECT_EQ(b.Release(), 0);
}

// Delete asks first (No keeps it), refuses an application open here or on
// another machine with its message, and deletes one nobody holds.
TEST_F(SessionTest, DeleteAsksAndReportsWhoHoldsTheApplication) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  const int mod = alpha->ModificationNumber();
  const char kAsk[] = "Are you sure you want to delete the application 'Alpha'?";

  wintest::ExpectBox("", kAsk, IDNO);
  EXPECT_EQ(a.DeleteApplication("Alpha", id, mod, true), 1);
  wintest::ExpectBox("", kAsk, IDYES);
  wintest::ExpectBox("",
                     "The application 'Alpha' cannot be deleted\nbecause it is opened for edit.  Please close the "
                     "application and try again.",
                     IDOK);
  EXPECT_EQ(a.DeleteApplication("Alpha", id, mod, true), 1);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);
  {
    kxsessiontest::Peer b("2002", "b pass", "Alpha", id);
    ASSERT_EQ(b.result(), 0);
    wintest::ExpectBox("", "The application 'Alpha' cannot be deleted\nbecause it is opened for edit on another machine.",
                       IDOK);
    EXPECT_EQ(a.DeleteApplication("Alpha", id, mod, false), 1);
    EXPECT_EQ(b.Release(), 0);
  }
  EXPECT_EQ(a.DeleteApplication("Alpha", id, mod, false), 0);
  wintest::ExpectBox("", "", IDOK);  // gone: the open fails with its message
  EXPECT_EQ(a.OpenApplication("Alpha", id), nullptr);
}

// The auto-save interval of the settings file is kept to 1-60 minutes; a
// tick during another command writes nothing.
TEST_F(SessionTest, AutoSaveSettingsAndBusyTicks) {
  struct Case {
    const char* enabled;
    const char* minutes;
    bool on;
    int kept;
  };
  for (const Case& c : {Case{"true", "0", true, 1}, Case{"TRUE", "61", true, 60}, Case{"no", "5", false, 5},
                        Case{"TRUE", "-3", true, 1}, Case{"TRUE", "abc", true, 1}}) {
    ::WritePrivateProfileStringA("Main", "Auto Save Enabled", c.enabled, "QUERBALT.INI");
    ::WritePrivateProfileStringA("Main", "Auto Save Interval", c.minutes, "QUERBALT.INI");
    const KXWinApp::AutoSaveSettings s = KXWinApp::ReadAutoSaveSettings();
    EXPECT_EQ(s.enabled, c.on) << c.enabled;
    EXPECT_EQ(s.minutes, c.kept) << c.minutes;
  }
  ::WritePrivateProfileStringA("Main", "Auto Save Enabled", nullptr, "QUERBALT.INI");
  ::WritePrivateProfileStringA("Main", "Auto Save Interval", nullptr, "QUERBALT.INI");

  KXWinApp& a = StartAs("2001", "a pass");
  EXPECT_EQ(a.OnAutoSaveTimer(), -1) << "no current application";
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));
  const std::string work = alpha->GetWorkFilePath();
  ::unlink(work.c_str());
  {
    KXWinApp::Busy busy(a);
    EXPECT_EQ(a.OnAutoSaveTimer(), -1);
    EXPECT_FALSE(kxsessiontest::Exists(work));
  }
  EXPECT_EQ(a.OnAutoSaveTimer(), 0);
  EXPECT_TRUE(kxsessiontest::Exists(alpha->GetWorkFilePath()));
  EXPECT_TRUE(alpha->IsModified());
  EXPECT_EQ(a.CloseApplication(*alpha), 0);
}

// A work file cut short (a crash while it was written by something other than
// the atomic writer) gives way to its backup, the state before the last
// write.
TEST_F(SessionTest, ADamagedWorkFileIsRecoveredFromItsBackup) {
  KXWinApp& a = StartAs("2001", "a pass");
  const int id = SavedApplication(a, "Alpha", "Hello");
  ASSERT_NE(id, 0);
  std::string work;
  {
    kxsessiontest::Peer crashed("2001", "a pass", "Alpha", id, /*edit=*/true);
    ASSERT_EQ(crashed.result(), 0);
    EXPECT_EQ(crashed.ReadLine(), "saved");
    crashed.Kill();
  }
  KXWinApp& again = StartAs("2001", "a pass");
  for (const auto& e : std::filesystem::directory_iterator(prog()))
    if (e.path().filename().string().rfind("Alpha.", 0) == 0 && e.path().extension() != ".own" &&
        e.path().extension() != ".BAK")
      work = e.path().string();
  ASSERT_FALSE(work.empty());
  ASSERT_TRUE(kxsessiontest::Exists(work.substr(0, work.size() - 3) + ".BAK"));
  kxsessiontest::WriteFile(work, "{FileHeader}\r\nV9.0");  // cut short
  wintest::ExpectBox("", "A recovery version of the application 'Alpha' was found.\nDo you wish to restore the application now?",
                     IDYES);
  // The reader's report of the damaged file; the backup carries the profile
  // the killed designer held the lock under, which is taken over.
  wintest::ExpectBox("LOAD AND SAVE ERROR", "Load and Save Error!!\n\nInvalid file header found.\n Continue Loading?",
                     IDCANCEL);
  again.RecoverApplications();
  KXUserApp* restored = again.FindUserAppByName("Alpha");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(BlockNames(*restored), "Hello");
  EXPECT_TRUE(restored->IsModified());
  EXPECT_EQ(again.CloseApplication(*restored), 0);
}

// A work file another user or another system left is not offered for the
// server, only for opening in this designer: asked (No keeps it as it is),
// opened without a server, and closed with its file and owner kept.
TEST_F(SessionTest, OnlyThisUsersWorkOnThisSystemIsOffered) {
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));
  ASSERT_EQ(a.SaveApplication(*alpha, 0), 0);  // the work file only, as a crash leaves it
  // What A's crash would leave: the work file with its owner, and one
  // without.
  const std::string work = alpha->GetWorkFilePath();
  const std::string base = work.substr(0, work.size() - 3);
  std::filesystem::copy_file(work, prog() + "Beta.ed");
  std::filesystem::copy_file(base + ".own", prog() + "Beta.own");
  std::filesystem::copy_file(work, prog() + "Gamma.ed");
  (void)id;
  KXWinApp& b = StartAs("2002", "b pass");
  // A's own Alpha went with A's session; Beta (A's) and Gamma (no owner)
  // are asked about, in the folder's order.
  const std::string owner = kxsessiontest::ReadText(prog() + "Beta.own");
  ASSERT_FALSE(owner.empty());
  for (int i = 0; i < 2; ++i) wintest::ExpectBox("", "", IDNO);
  b.RecoverApplications();
  EXPECT_EQ(b.UserAppCount(), 0u);
  EXPECT_TRUE(kxsessiontest::Exists(prog() + "Beta.ed")) << "left alone";

  for (int i = 0; i < 2; ++i) wintest::ExpectBox("", "", IDYES);
  b.RecoverApplications();
  ASSERT_EQ(b.UserAppCount(), 2u);
  KXUserApp* beta = b.FindUserAppByName("Beta");
  ASSERT_NE(beta, nullptr);
  EXPECT_TRUE(beta->IsLocalCopy());
  EXPECT_EQ(BlockNames(*beta), "Hello");
  EXPECT_TRUE(beta->IsModified());
  EXPECT_EQ(b.SaveApplication(*beta, 1), 0);  // the work file only
  EXPECT_EQ(b.CloseApplication(*beta), 0);
  EXPECT_TRUE(kxsessiontest::Exists(prog() + "Beta.ed"));
  EXPECT_EQ(kxsessiontest::ReadText(prog() + "Beta.own"), owner) << "still A's";
  // Nothing of it reached the server.
  wintest::ExpectBox("", "", IDOK);
  EXPECT_EQ(b.OpenApplication("Beta", 0), nullptr);
}

}  // namespace

namespace {

// A save ended by a kill -9 of the designer before any of its directory
// requests (the commit and the steps around it among them) is finished or
// undone by what comes next: a new login opens the application, saves it
// and opens it again, each time.
TEST_F(SessionTest, ASaveKilledAtAnyOfItsStepsLeavesAnApplicationThatOpensAndSaves) {
  KXWinApp& a = StartAs("2001", "a pass");
  const int id = SavedApplication(a, "Alpha", "Hello");
  ASSERT_NE(id, 0);
  long requests = 0;
  {
    kxsessiontest::Peer whole("2001", "a pass", "Alpha", id, "save");
    ASSERT_EQ(whole.result(), 0);
    whole.Send("0");
    const std::string line = whole.ReadLine();
    ASSERT_EQ(line.rfind("saved=0 requests=", 0), 0u) << line;
    requests = std::atol(line.c_str() + 17);
    EXPECT_EQ(whole.Release(), 0);
  }
  ASSERT_GE(requests, 20);
  for (int point = 0; point < 20; ++point) {
    const long at = 1 + point * (requests - 1) / 19;
    {
      kxsessiontest::Peer cut("2001", "a pass", "Alpha", id, "save");
      ASSERT_EQ(cut.result(), 0) << at;
      cut.Send(std::to_string(at));
      EXPECT_EQ(cut.WaitEnded(), SIGKILL) << at;
    }
    KXWinApp& next = StartAs("2001", "a pass");
    // The killed designer's lock is this user's own: the user opens anyway.
    wintest::ExpectBox("",
                       "Application is locked. If opened, it can no longer be recovered from another copy. Do you want "
                       "to open this application?",
                       IDYES);
    KXUserApp* app = next.OpenApplication("Alpha", id);
    ASSERT_NE(app, nullptr) << "killed at request " << at << " of " << requests;
    const std::string block = "After" + std::to_string(point);
    ASSERT_TRUE(AddBlock(*app, 393, block.c_str(), 100 + 20 * point, 300));
    ASSERT_EQ(next.SaveApplication(*app, 1), 0) << "killed at request " << at << " of " << requests;
    ASSERT_EQ(next.CloseApplication(*app), 0) << at;
    KXUserApp* again = next.OpenApplication("Alpha", id);
    ASSERT_NE(again, nullptr) << at;
    const std::string names = BlockNames(*again);
    EXPECT_NE(names.find(block), std::string::npos) << at << ": " << names;
    ASSERT_EQ(next.CloseApplication(*again), 0) << at;
  }

  // A request of the commit and the steps after it refused by the
  // directory: a save that fails changed nothing another login sees, and
  // the application still opens and saves.
  KXWinApp& b = StartAs("2001", "a pass");
  std::string committed;
  {
    KXUserApp* app = b.OpenApplication("Alpha", id);
    ASSERT_NE(app, nullptr);
    committed = BlockNames(*app);
    ASSERT_EQ(b.CloseApplication(*app), 0);
  }
  for (long at = requests - 11; at <= requests; ++at) {
    kxsessiontest::Peer refused("2001", "a pass", "Alpha", id, "refuse");
    ASSERT_EQ(refused.result(), 0) << at;
    refused.Send(std::to_string(at));
    const std::string line = refused.ReadLine();
    ASSERT_EQ(line.rfind("saved=", 0), 0u) << at << ": " << line;
    const bool saved = line.rfind("saved=0 ", 0) == 0;
    EXPECT_EQ(refused.Release(), 0) << at;
    KXUserApp* app = b.OpenApplication("Alpha", id);
    ASSERT_NE(app, nullptr) << "refused at request " << at;
    const std::string names = BlockNames(*app);
    if (saved) {
      EXPECT_NE(names.find("Edited"), std::string::npos) << at << ": " << names;
      committed = names;
    } else {
      EXPECT_EQ(names, committed) << "a refused save changed the application (request " << at << ")";
    }
    ASSERT_EQ(b.SaveApplication(*app, 1), 0) << at;
    ASSERT_EQ(b.CloseApplication(*app), 0) << at;
  }
}

}  // namespace

namespace {

// A designer user who is not an administrator saves the applications it
// makes and opens them again, save after save (the commit shows the saved
// version as the server, whose alone a shown version is).
TEST_F(SessionTest, ADesignerWhoIsNotAnAdministratorSaves) {
  ASSERT_TRUE(root_->AddEntry("userid=2003",
                              "usermailboxnum~{value}~2003~{attrib}~locationid~{value}~2~{attrib}~isadministrator~{value}~0"
                              "~{attrib}~mailboxid~{value}~2003~{attrib}~userPassword~{value}~c pass"));
  KXWinApp& a = StartAs("2003", "c pass");
  KXUserApp* app = a.NewApplication("Plain", 0);
  ASSERT_NE(app, nullptr);
  const int id = app->Id();
  for (const char* block : {"One", "Two"}) {
    ASSERT_TRUE(AddBlock(*app, 393, block, 100, 100 + 100 * (block[0] == 'T')));
    ASSERT_EQ(a.SaveApplication(*app, 1), 0) << block;
  }
  ASSERT_EQ(a.CloseApplication(*app), 0);
  KXUserApp* again = a.OpenApplication("Plain", id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BlockNames(*again), "One,Two");
  ASSERT_TRUE(AddBlock(*again, 393, "Three", 300, 300));
  ASSERT_EQ(a.SaveApplication(*again, 1), 0);
  ASSERT_EQ(a.CloseApplication(*again), 0);
  KXUserApp* third = a.OpenApplication("Plain", id);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(BlockNames(*third), "One,Three,Two");
  EXPECT_EQ(a.CloseApplication(*third), 0);
}

}  // namespace

namespace {

const char kRecoveryQuestion[] =
    "A recovery version of the application 'Alpha' was found.\nDo you wish to restore the application now?";

// A killed designer's work: the peer opens the application, adds "Edited",
// lets the auto-save tick write the work file and is killed holding the lock.
void LeaveKilledWork(int id) {
  kxsessiontest::Peer crashed("2001", "a pass", "Alpha", id, /*edit=*/true);
  ASSERT_EQ(crashed.result(), 0);
  EXPECT_EQ(crashed.ReadLine(), "saved");
  crashed.Kill();
}

}  // namespace

// The work file carries the application's profile in its own record
// (customer, id, name, description, fax number, the password's check
// value): a recovered application keeps what the server gave the killed
// designer, and saves it back.
TEST_F(SessionTest, TheProfileTravelsWithTheWorkFileThroughARecovery) {
  ASSERT_TRUE(root_->AddEntry("secprofid=1", "secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~4"));
  KXWinApp& a = StartAs("2001", "a pass");
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const int id = alpha->Id();
  ASSERT_TRUE(AddBlock(*alpha, 393, "Hello", 100, 100));
  KXUserApp::Properties p = alpha->GetProperties();
  p.description = "Front desk";
  p.faxNumber = "5551234";
  p.passwordEnabled = true;
  p.password = p.confirmation = "4711";
  ASSERT_EQ(a.EditApplicationProperties(*alpha, p), 0);
  ASSERT_EQ(a.SaveApplication(*alpha, 1), 0);
  const std::string check = kxsessiontest::CheckValueOf("4711");
  ASSERT_EQ(check.size(), 8u);
  const kxsessiontest::ProfileView saved = kxsessiontest::ProgramRecordOf(alpha->GetWorkFilePath());
  EXPECT_EQ(saved.customer, 1);
  EXPECT_EQ(saved.id, id);
  EXPECT_EQ(saved.name, "Alpha");
  EXPECT_EQ(saved.volume, 1);
  EXPECT_EQ(saved.description, "Front desk");
  EXPECT_EQ(saved.faxNumber, "5551234");
  EXPECT_TRUE(saved.passwordEnabled);
  EXPECT_EQ(saved.check, check);
  ASSERT_EQ(a.CloseApplication(*alpha), 0);

  LeaveKilledWork(id);
  if (HasFatalFailure()) return;
  KXWinApp& again = StartAs("2001", "a pass");
  wintest::ExpectBox("", kRecoveryQuestion, IDYES);
  again.RecoverApplications();
  KXUserApp* restored = again.FindUserAppByName("Alpha");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(BlockNames(*restored), "Edited,Hello");
  const kxsessiontest::ProfileView kept = kxsessiontest::ProfileOf(*restored);
  EXPECT_EQ(kept.id, id);
  EXPECT_EQ(kept.description, "Front desk");
  EXPECT_EQ(kept.faxNumber, "5551234");
  EXPECT_TRUE(kept.passwordEnabled);
  EXPECT_EQ(kept.check, check);
  ASSERT_EQ(again.SaveApplication(*restored, 1), 0);
  ASSERT_EQ(again.CloseApplication(*restored), 0);

  KXWinApp& b = StartAs("2002", "b pass");
  KXUserApp* seen = b.OpenApplication("Alpha", id);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(BlockNames(*seen), "Edited,Hello");
  EXPECT_EQ(kxsessiontest::ProfileOf(*seen).description, "Front desk");
  EXPECT_EQ(kxsessiontest::ProfileOf(*seen).check, check);
  EXPECT_EQ(b.CloseApplication(*seen), 0);
}

// An application restored on the server carries the marker description:
// the auto-save tick and Save clear it and send the properties before
// anything else, so the server no longer holds it.
TEST_F(SessionTest, TheRestoredMarkerIsClearedBeforeTheApplicationIsSaved) {
  const std::string marker = "This application is newly restored. Administrator must reopen and resave.";
  KXWinApp& a = StartAs("2001", "a pass");
  for (const char* name : {"Ticked", "Saved"}) {
    const bool tick = std::string(name) == "Ticked";
    KXUserApp* app = a.NewApplication(name, 0);
    ASSERT_NE(app, nullptr);
    const int id = app->Id();
    KXUserApp::Properties p = app->GetProperties();
    p.description = marker;
    ASSERT_EQ(a.EditApplicationProperties(*app, p), 0);
    ASSERT_EQ(kxsessiontest::ProfileOf(*app).description, marker);
    ASSERT_TRUE(AddBlock(*app, 393, "Hello", 100, 100));
    if (tick) {
      EXPECT_EQ(a.OnAutoSaveTimer(), 0);
      EXPECT_TRUE(app->IsModified()) << "the tick leaves the application unsaved";
    } else {
      ASSERT_EQ(a.SaveApplication(*app, 1), 0);
    }
    EXPECT_EQ(kxsessiontest::ProfileOf(*app).description, "") << name;
    EXPECT_EQ(kxsessiontest::ProgramRecordOf(app->GetWorkFilePath()).description, "") << name;
    ASSERT_EQ(a.CloseApplication(*app), 0);
    KXUserApp* again = a.OpenApplication(name, id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(kxsessiontest::ProfileOf(*again).description, "") << name << ": the server still has the marker";
    ASSERT_EQ(a.CloseApplication(*again), 0);
  }
}

// Work this user left when someone else has taken the application
// meanwhile (the user took it back from another designer, closed it, and
// another user opened it): the open is refused (8060), the work file stays
// to be offered again, and the server keeps the other's copy.
TEST_F(SessionTest, WorkOfAnApplicationSomeoneElseHoldsNowIsKept) {
  KXWinApp& a = StartAs("2001", "a pass");
  const int id = SavedApplication(a, "Alpha", "Hello");
  ASSERT_NE(id, 0);
  LeaveKilledWork(id);
  if (HasFatalFailure()) return;
  {
    // The same user at another work folder: the client's question about the
    // user's own lock is answered Yes, and the application closed there.
    kxsessiontest::SetProgDir(kxsessiontest::MakeProgramDir("elsewhere"));
    KXWinApp& elsewhere = StartAs("2001", "a pass");
    wintest::ExpectBox("",
                       "Application is locked. If opened, it can no longer be recovered from another copy. Do you "
                       "want to open this application?",
                       IDYES);
    KXUserApp* taken = elsewhere.OpenApplication("Alpha", id);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(BlockNames(*taken), "Hello");
    ASSERT_EQ(elsewhere.CloseApplication(*taken), 0);
    kxsessiontest::SetProgDir(prog());
  }
  kxsessiontest::Peer other("2002", "b pass", "Alpha", id);
  ASSERT_EQ(other.result(), 0);

  KXWinApp& again = StartAs("2001", "a pass");
  wintest::ExpectBox("", kRecoveryQuestion, IDYES);
  wintest::ExpectBox("", kLocked, IDOK);
  again.RecoverApplications();
  EXPECT_EQ(again.UserAppCount(), 0u);
  wintest::ExpectBox("", kRecoveryQuestion, IDNO);
  again.RecoverApplications();  // still offered
  // The work file still holds the edits.
  std::string work;
  for (const auto& e : std::filesystem::directory_iterator(prog()))
    if (e.path().stem() == "Alpha" && (e.path().extension() == ".ED" || e.path().extension() == ".ed"))
      work = e.path().string();
  ASSERT_FALSE(work.empty());
  EXPECT_NE(kxsessiontest::ReadText(work).find("Edited"), std::string::npos);
  EXPECT_EQ(other.Release(), 0);
}

