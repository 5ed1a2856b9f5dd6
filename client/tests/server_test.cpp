// The client library end to end through its exports, each test on a server
// root of its own.
#include "clientfixture.h"
#include "media.h"

#include <ldap.h>
#include <win/msgbox.h>
#include <win/testhook.h>

#include <algorithm>
#include <cstring>

namespace kxtest {
namespace {

// Adds nothing to ServerTest; it gives these tests a suite name of their own. Tests further down,
// in other namespace blocks, belong to it too.
class ClientServer : public ServerTest {};

// Copies the library's list into a vector and gives the list back at once, so callers hold no
// library memory. The walk ends at the first entry with a zero customer or application id, and a
// null list yields an empty vector.
std::vector<KXAppListEntry> Apps(int mode = 1, int appId = 0) {
  KXAppListEntry* list = nullptr;
  std::vector<KXAppListEntry> out;
  EXPECT_EQ(KXFilesToDisplay(&list, mode, 1, appId), 0);
  for (KXAppListEntry* e = list; e && e->customerid && e->appid; ++e) out.push_back(*e);
  EXPECT_EQ(KXFreeAllocatedMemory(list), 0);
  return out;
}

bool Listed(const std::vector<KXAppListEntry>& apps, int id) {
  for (auto& a : apps)
    if (a.appid == id) return true;
  return false;
}

// The local files a complete save sends.
void WriteBuildFiles(const std::string& prog, const char* name) {
  // Both files take the application's name and lie beside its .ED file, where the tests put them
  // before they ask for a complete save.
  WriteFile(prog + name + ".RUN", "R#run file");
  WriteFile(prog + name + ".RLL", "L#library file");
}

// The description and the server paths reach the library through KXFileProperties, because the
// save calls use their record for the answer; a following save stores them. Id 2001 gives
// d:\tavrin\apps\2001.run. The ASSERT ends only this helper, not the test that called it.
void SetFilePaths(int id, KXAppRecord& rec, const char* descr) {
  std::snprintf(rec.appdescr, sizeof rec.appdescr, "%s", descr);
  std::snprintf(rec.runfilepath, sizeof rec.runfilepath, "d:\\tavrin\\apps\\%d.run", id);
  std::snprintf(rec.rllfilepath, sizeof rec.rllfilepath, "d:\\tavrin\\apps\\%d.rll", id);
  ASSERT_EQ(KXFileProperties(&rec), 0);
}

TEST_F(ClientServer, ApplicationLifeThroughTheExports) {
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(Apps().empty());
  int id = 0;
  // The id has to come from the server before the application is made; NewApp then uses it as the
  // profile id.
  ASSERT_EQ(KXGetUnusedID(&id), 0);
  ASSERT_GT(id, 0);
  KXAppRecord rec = NewApp(id, "Alpha");
  EXPECT_STREQ(rec.appname, "Alpha");
  EXPECT_EQ(rec.appprofid, id);
  EXPECT_NE(rec.designfilepath[0], 0);
  // The lock records this machine's address, not a fixed text.
  EXPECT_STRNE(rec.lockingpc, "1.1.1.1");
  // Creating an application also locks it for the user who is logged in, so no separate open is
  // needed before the saves below.
  EXPECT_STREQ(rec.lockinguser, wdtest::kAdmin);
  ASSERT_TRUE(Listed(Apps(), id));

  // Save incomplete with a description, then complete, export and undo it.
  WriteFile(prog_ + "Alpha.ED", "{FileHeader}\r\nAlpha v1\r\n");
  SetFilePaths(id, rec, "first application");
  // The third argument says whether the save is complete, and compiledok follows it: 0 here, 1
  // after the complete save further down.
  ASSERT_EQ(KXFileSave(1, id, 0, KX_SAVE, &rec), 0);
  EXPECT_STREQ(rec.appdescr, "first application");
  EXPECT_EQ(rec.compiledok, 0);
  WriteBuildFiles(prog_, "Alpha");
  WriteFile(prog_ + "Alpha.ED", "{FileHeader}\r\nAlpha v2\r\n");
  ASSERT_EQ(KXFileSave(1, id, 1, KX_SAVE, &rec), 0);
  EXPECT_EQ(rec.compiledok, 1);
  // Export and its undo switch importable on and off and leave compiledok at 1. They are asked for
  // with the complete flag set, as an export without it is refused.
  ASSERT_EQ(KXFileSave(1, id, 1, KX_SAVE_EXPORT, &rec), 0);
  EXPECT_EQ(rec.importable, 1);
  ASSERT_EQ(KXFileSave(1, id, 1, KX_SAVE_UNDO_EXPORT, &rec), 0);
  EXPECT_EQ(rec.importable, 0);
  EXPECT_EQ(rec.compiledok, 1);

  // Close and reopen: the design file and the profile come back as saved.
  Close(id);
  ::unlink((prog_ + "Alpha.ED").c_str());
  // The local design file has just been removed, so the v2 text expected below can only have come
  // from the server.
  KXOpenRequest req = Request(id, "Alpha");
  KXAppRecord again{};
  ASSERT_EQ(KXFileOpen(&req, &again), 0);
  // open_ holds the ids this process has open. A direct KXFileOpen does not go through the
  // helpers, so the test adds the id itself.
  open_.push_back(id);
  EXPECT_STREQ(again.appdescr, "first application");
  EXPECT_EQ(again.compiledok, 1);
  EXPECT_EQ(ReadFile(prog_ + "Alpha.ED"), "{FileHeader}\r\nAlpha v2\r\n");
  // Opening it twice in this workspace is refused before the server is asked.
  EXPECT_EQ(KXFileOpen(&req, &again), KX_ALREADY_OPEN);
  // No box was announced in this test, so the empty answer also says that none of the calls asked
  // the user anything.
  EXPECT_EQ(wintest::Verify(), "");
}


// Follows items from creation through import, copy and delete, then links between the two
// applications. Both stay open, since the copy target and the importing application must be open
// here.
TEST_F(ClientServer, ItemsMediaLinksAndSaveAs) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord alpha = NewApp(2001, "Alpha");
  KXAppRecord beta = NewApp(2002, "Beta");
  ASSERT_NE(alpha.misafilepath[0], 0);

  // Voice and fax items: records on the server's multimedia file.
  KXItemRecord voice{5, KX_ITEM_VOICE, "Greeting", ""};
  KXItemRecord fax{7, KX_ITEM_FAX, "Menu", ""};
  ASSERT_EQ(KXManipulateItem(1, 2001, KX_ITEM_ADD, &voice), 0);
  ASSERT_EQ(KXManipulateItem(1, 2001, KX_ITEM_ADD, &fax), 0);
  // Three refusals with three statuses: renewing a confirmation on a voice item, an item type that
  // has no rule, and an application that is not open here.
  EXPECT_EQ(KXManipulateItem(1, 2001, KX_ITEM_RENEW_CONFIRMATION, &voice), KX_FAILED);
  KXItemRecord other{5, 16, "", ""};
  EXPECT_EQ(KXManipulateItem(1, 2001, KX_ITEM_ADD, &other), KX_NO_STATE_RULE);
  EXPECT_EQ(KXManipulateItem(1, 2999, KX_ITEM_ADD, &voice), KX_NOT_OPEN);

  std::string wav = prog_ + "tone.wav", tiff = prog_ + "page.tif", junk = prog_ + "junk.wav";
  ASSERT_TRUE(WriteWav(wav));
  ASSERT_TRUE(WriteTiff(tiff));
  WriteFile(junk, "this is not audio");
  ASSERT_EQ(KXImportVoiceItem(1, 2001, &voice, wav.c_str()), 0);
  ASSERT_EQ(KXImportFaxItem(1, 2001, &fax, tiff.c_str()), 0);
  ASSERT_EQ(KXImportVoiceItem(1, 2001, &fax, wav.c_str()), 0);  // the fax item's spoken confirmation
  // Only the first four characters are compared. They show that the import converted the input to
  // the library's own format, KXVB for voice and KXFB for fax, instead of copying the WAV or TIFF
  // file.
  EXPECT_EQ(ReadFile(MmfsFile(alpha, "R5.voice")).substr(0, 4), "KXVB");
  EXPECT_EQ(ReadFile(MmfsFile(alpha, "R10007.fax")).substr(0, 4), "KXFB");
  EXPECT_EQ(ReadFile(MmfsFile(alpha, "R20007.voice")).substr(0, 4), "KXVB");
  // The same text file is offered to both importers, and each must turn it down as a format error
  // rather than a general failure.
  EXPECT_EQ(KXImportVoiceItem(1, 2001, &voice, junk.c_str()), KX_MEDIA_FORMAT);
  EXPECT_EQ(KXImportFaxItem(1, 2001, &fax, junk.c_str()), KX_MEDIA_FORMAT);

  // Copy both items to the other application under new ids.
  KXItemRecord voiceTo{9, KX_ITEM_VOICE, "Greeting", ""}, faxTo{3, KX_ITEM_FAX, "Menu", ""};
  // The source keeps its items, as the comparisons below still read Alpha's records. The new ids
  // name the copies: voice 9 becomes R9.voice and fax 3 becomes R10003.fax.
  ASSERT_EQ(KXCutCopyPasteItem(0, 1, 2001, &voice, 1, 2002, &voiceTo), 0);
  ASSERT_EQ(KXCutCopyPasteItem(0, 1, 2001, &fax, 1, 2002, &faxTo), 0);
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R9.voice")), ReadFile(MmfsFile(alpha, "R5.voice")));
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R10003.fax")), ReadFile(MmfsFile(alpha, "R10007.fax")));
  EXPECT_EQ(KXCutCopyPasteItem(0, 1, 2001, &voice, 1, 2999, &voiceTo), KX_NOT_OPEN);

  // Delete the fax item: both of its records go.
  ASSERT_EQ(KXManipulateItem(1, 2001, KX_ITEM_DELETE, &fax), 0);
  EXPECT_FALSE(Exists(MmfsFile(alpha, "R10007.fax")));
  EXPECT_FALSE(Exists(MmfsFile(alpha, "R20007.voice")));
  EXPECT_TRUE(Exists(MmfsFile(alpha, "R5.voice")));

  // Beta imports Alpha, which is not exported yet: the user is told, the
  // links are written all the same.
  KXImportLink links[] = {{1, 2001, 1}, {0, 0, 0}};
  KXImportLinks imp{1, 2002, links, nullptr};
  // The box and its answer must be announced before the call that raises it, because the call
  // waits for the answer before it returns.
  wintest::ExpectBox("Corvala", "Some of the imported applications do not exist or not exported", IDOK);
  ASSERT_EQ(KXGetDataFromCV(&imp), 0);
  // Starts at -1 so that an output left unwritten cannot pass for a 0 or a 1.
  int imported = -1;
  ASSERT_EQ(KXIsImported(1, 2001, &imported), 0);
  EXPECT_EQ(imported, 1);
  // The link has a direction: Alpha counts as imported, while Beta, which imports it, does not.
  ASSERT_EQ(KXIsImported(1, 2002, &imported), 0);
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(KXIsImported(1, 2999, &imported), KX_NOT_OPEN);

  // Restriction lists in use by Beta.
  KXResPermLink rpl[] = {{1, 2002, 1, 6, 2}, {0, 0, 0, 0, 0}};
  ASSERT_EQ(KXGetResPermDataFromCV(1, 2002, rpl), 0);
  {
    // Reads the directory through a login of its own, so the check does not depend on what the
    // library itself would report.
    ILDAPBean* b = wdtest::LoginBean();
    ASSERT_NE(b, nullptr);
    wdtest::Bstr base(""), f("(&(objectClass=APPRPL)(apprplid=2002))"), a("rplid,count"), none(""), ctx("");
    ASSERT_TRUE(SUCCEEDED(b->Search(base, 2, f, a, 0, none, 0, ctx)));
    EXPECT_EQ(wdtest::Drain(b), std::vector<std::string>{"6~{value}~2"});
    b->Release();
  }

  // An import that is not saved goes back when the application closes.
  KXImportLink none[] = {{0, 0, 0}};
  KXImportLinks cleared{1, 2002, none, nullptr};
  // An empty list drops the link at once as far as KXIsImported can tell, but the change is still
  // pending. Closing without a save brings the answer back to 1, the state that KXGetDataFromCV
  // had written.
  ASSERT_EQ(KXFileImport(&cleared), 0);
  ASSERT_EQ(KXIsImported(1, 2001, &imported), 0);
  EXPECT_EQ(imported, 0);
  WriteFile(prog_ + "Beta.ED", "{FileHeader}\r\nBeta\r\n");
  Close(2002);
  ASSERT_EQ(KXIsImported(1, 2001, &imported), 0);
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(wintest::Verify(), "");
}

// Tries save-as onto an existing application in the order of the checks: target open here, id and
// name that do not match, then the question answered No and finally Yes. The No part must leave
// the server as it was for the Yes part to start from.
TEST_F(ClientServer, SaveAsOverAnExistingApplicationAsksFirst) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord alpha = NewApp(3001, "Alpha");
  WriteFile(prog_ + "Gamma.ED", "{FileHeader}\r\nGamma as it was\r\n");
  NewApp(3003, "Gamma");
  KXAppRecord gamma{};
  Close(3003);

  // Onto an application open here that is not this one: refused.
  NewApp(3002, "Beta");
  // Application 3002 is open in this process, so it is refused without a question, although its id
  // and name do match.
  EXPECT_EQ(KXFileSaveAs(1, 3001, 0, 1, 3002, "Beta", 1, 0, &alpha), KX_SAVEAS_TARGET_OPEN);
  // An id and a name of two different applications.
  EXPECT_EQ(KXFileSaveAs(1, 3001, 0, 1, 3003, "Beta", 1, 0, &alpha), KX_ID_IN_USE);

  // Answered No or Cancel: nothing is written.
  WriteFile(prog_ + "Gamma.ED", "{FileHeader}\r\nAlpha under the new name\r\n");
  wintest::ExpectBox("Corvala", "The application 'Gamma' already exists. \nDo you wish to replace it?", IDNO);
  EXPECT_EQ(KXFileSaveAs(1, 3001, 0, 1, 3003, "Gamma", 1, 0, &alpha), KX_ANSWER_NO);
  // After No the source is still listed, and the session stays on it, as the second attempt below
  // starts from 3001 again.
  EXPECT_TRUE(Listed(Apps(), 3001));
  {
    KXOpenRequest req = Request(3003, "Gamma");
    ::unlink((prog_ + "Gamma.ED").c_str());
    ASSERT_EQ(KXFileOpen(&req, &gamma), 0);
    // Gamma was closed without a save, so the server still has the default design it was created
    // with. Alpha's text here would mean that the declined save-as had written it.
    EXPECT_EQ(ReadFile(prog_ + "Gamma.ED"), "{FileHeader}\r\ndefault design\r\n");
    // Gamma must be closed again, or the next attempt would be refused because its target is open
    // here.
    Close(3003);
  }

  // Answered Yes: the session moves to the target, the source is unlocked.
  WriteFile(prog_ + "Gamma.ED", "{FileHeader}\r\nAlpha under the new name\r\n");
  wintest::ExpectBox("Corvala", "The application 'Gamma' already exists. \nDo you wish to replace it?", IDYES);
  // Starts zeroed, so the target's id and name found in it afterwards were filled in by the
  // save-as.
  KXAppRecord moved{};
  ASSERT_EQ(KXFileSaveAs(1, 3001, 0, 1, 3003, "Gamma", 1, 0, &moved), 0);
  EXPECT_EQ(moved.appprofid, 3003);
  EXPECT_STREQ(moved.appname, "Gamma");
  // The session has moved, so the list of open ids has to follow: 3001 goes out and 3003 comes in,
  // before 3003 is closed.
  open_.erase(std::remove(open_.begin(), open_.end(), 3001), open_.end());
  open_.push_back(3003);
  Close(3003);
  KXOpenRequest req = Request(3003, "Gamma");
  ::unlink((prog_ + "Gamma.ED").c_str());
  ASSERT_EQ(KXFileOpen(&req, &gamma), 0);
  open_.push_back(3003);
  EXPECT_EQ(ReadFile(prog_ + "Gamma.ED"), "{FileHeader}\r\nAlpha under the new name\r\n");
  // The source is free again: it opens without a question.
  KXOpenRequest src = Request(3001, "Alpha");
  KXAppRecord again{};
  ASSERT_EQ(KXFileOpen(&src, &again), 0);
  open_.push_back(3001);
  EXPECT_EQ(wintest::Verify(), "");
}

// Runs through the reasons for refusing a delete, one at a time: open here, unknown id, imported
// by another application. When the last reason is gone, the same call succeeds.
TEST_F(ClientServer, DeleteRefusesWhatIsOpenLockedOrImported) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord alpha = NewApp(4001, "Alpha");
  NewApp(4002, "Beta");
  // Alpha complete: an incomplete application in use has no rule (30).
  SetFilePaths(4001, alpha, "imported one");
  WriteBuildFiles(prog_, "Alpha");
  // An incomplete save comes first and the complete one after it, the same order as in the other
  // tests that need a complete application.
  ASSERT_EQ(KXFileSave(1, 4001, 0, KX_SAVE, &alpha), 0);
  ASSERT_EQ(KXFileSave(1, 4001, 1, KX_SAVE, &alpha), 0);
  EXPECT_EQ(KXFileDelete(1, 4001, "Alpha", 0), KX_DELETE_OPEN_HERE);
  EXPECT_EQ(KXFileDelete(1, 4999, "Nobody", 0), KX_DELETE_NOT_FOUND);
  KXImportLink links[] = {{1, 4001, 1}, {0, 0, 0}};
  KXImportLinks imp{1, 4002, links, nullptr};
  // Alpha is complete but was not exported, so linking to it raises this notice. The link is made
  // in spite of it.
  wintest::ExpectBox("Corvala", "Some of the imported applications do not exist or not exported", IDOK);
  ASSERT_EQ(KXGetDataFromCV(&imp), 0);
  // With Alpha closed, the only thing left in the way of the delete is Beta's link.
  Close(4001);
  EXPECT_EQ(KXFileDelete(1, 4001, "Alpha", 0), KX_DELETE_IMPORTED);
  KXImportLink none[] = {{0, 0, 0}};
  KXImportLinks cleared{1, 4002, none, nullptr};
  // Clearing the links through KXGetDataFromCV counts without a save of Beta, and the delete right
  // after it relies on that.
  ASSERT_EQ(KXGetDataFromCV(&cleared), 0);
  EXPECT_EQ(KXFileDelete(1, 4001, "Alpha", 0), 0);
  EXPECT_FALSE(Listed(Apps(), 4001));
  EXPECT_TRUE(Listed(Apps(), 4002));
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ClientServer, NamesThatCannotBeLocalFilesAreRefused) {
  ASSERT_EQ(Start(), 0);
  // Covers the parent directory, both kinds of slash, a drive prefix, a wildcard and the empty
  // name. New and open must both refuse each of them with the same status.
  for (const char* name : {"..", "a/b", "a\\b", "c:x", "*", ""}) {
    KXOpenRequest req = Request(5001, name);
    KXAppRecord rec{};
    EXPECT_EQ(KXFileNew(&req, &rec), KX_FAILED) << name;
    EXPECT_EQ(KXFileOpen(&req, &rec), KX_FAILED) << name;
  }
  // The refusals come before anything is created: after twelve calls the server still lists no
  // application.
  EXPECT_TRUE(Apps().empty());
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

// Locks held by another process: of another user, of the same user, and left
// over by a process that was killed.
class ClientLocks : public ServerTest {
 protected:
  // The base set-up comes first, since the login needs its server. The user 2001 plays the
  // stranger, and sysadmin is the user whose lock the library treats as one from the old version.
  // If an ASSERT fails here, the test body does not run.
  void SetUp() override {
    ServerTest::SetUp();
    ILDAPBean* admin = wdtest::LoginBean();
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(wdtest::AddUser(admin, "2001", "other pass"));
    ASSERT_TRUE(wdtest::AddUser(admin, "sysadmin", "old pass"));
    admin->Release();
  }
  // An application made by this process and closed again.
  void MakeApp(int id, const char* name) {
    NewApp(id, name);
    Close(id);
  }
  // The id is noted only after a successful open, so that a refused one is not taken for an
  // application this process holds.
  int Open(int id, const char* name) {
    KXOpenRequest req = Request(id, name);
    KXAppRecord rec{};
    int rc = KXFileOpen(&req, &rec);
    if (rc == 0) open_.push_back(id);
    return rc;
  }
};

// The whole text of each box, to be changed together with the library's wording. The pieces are
// joined without a separator, so the space at the end of a piece is part of the text.
const char* const kOwnLock =
    "Application is locked. If opened, it can no longer be recovered from another copy. Do you want to open this "
    "application?";
const char* const kOldLock =
    "This application has been locked by the previous version of Corvala. If opened, it can no longer be recovered "
    "from another copy. Do you want to open this application?";

TEST_F(ClientLocks, AnotherUsersLockIsRefusedWithoutAQuestion) {
  ASSERT_EQ(Start(), 0);
  MakeApp(6001, "Alpha");
  {
    // The holder is a separate process with its own session. A second open in this process would
    // be stopped as already open before any lock was looked at.
    Holder other("2001", "other pass", 6001, "Alpha");
    ASSERT_EQ(other.result(), 0);
    EXPECT_EQ(Open(6001, "Alpha"), KX_OPEN_LOCKED_BY_OTHER);
    EXPECT_EQ(KXFileDelete(1, 6001, "Alpha", 0), KX_DELETE_LOCKED);
    // On release the holder closes the application and so gives up the lock; the open below
    // succeeds for that reason.
    other.Release();
  }
  EXPECT_EQ(Open(6001, "Alpha"), 0);
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ClientLocks, ALeftOverLockOfAnotherUserStaysRefused) {
  ASSERT_EQ(Start(), 0);
  MakeApp(6002, "Alpha");
  Holder other("2001", "other pass", 6002, "Alpha");
  ASSERT_EQ(other.result(), 0);
  // A killed process does not get as far as closing the application, so its lock stays in the
  // directory. To another user it counts as much as a live one, and no question is asked.
  other.Kill();
  EXPECT_EQ(Open(6002, "Alpha"), KX_OPEN_LOCKED_BY_OTHER);
  EXPECT_EQ(wintest::Verify(), "");
}

// The previous designer version's lock user asks; the directory still has
// the last word, and it does not let this user release another's lock.
TEST_F(ClientLocks, TheOldVersionsLockAsksAndTheDirectoryDecides) {
  ASSERT_EQ(Start(), 0);
  MakeApp(6003, "Alpha");
  Holder old("sysadmin", "old pass", 6003, "Alpha");
  ASSERT_EQ(old.result(), 0);
  // Both answers end in the same status. The lock is still there after No, so the second round
  // meets the same situation as the first.
  for (int answer : {IDNO, IDYES}) {
    wintest::ExpectBox("Corvala", kOldLock, answer);
    EXPECT_EQ(Open(6003, "Alpha"), KX_OPEN_LOCKED_BY_OTHER) << answer;
  }
  EXPECT_EQ(wintest::Verify(), "");
}

// One combination of a lock held by the same user and an answer to the question. The expected
// status depends on the answer alone, not on whether the first process still runs.
struct OwnLockCase {
  const char* what;
  bool killFirst;  // the first process is gone, its lock left over
  int answer;
  int expected;
};

class ClientOwnLocks : public ClientLocks, public ::testing::WithParamInterface<OwnLockCase> {};

TEST_P(ClientOwnLocks, TheSameUserIsAskedAndYesTakesTheLockOver) {
  const OwnLockCase& c = GetParam();
  ASSERT_EQ(Start(), 0);
  MakeApp(6004, "Alpha");
  // Logs in with the same user and password as this process. Unless it is killed, it runs on until
  // the end of the test, so Yes takes the lock from a live session.
  Holder first(wdtest::kAdmin, wdtest::kPassword, 6004, "Alpha");
  ASSERT_EQ(first.result(), 0);
  if (c.killFirst) first.Kill();
  wintest::ExpectBox("Corvala", kOwnLock, c.answer);
  EXPECT_EQ(Open(6004, "Alpha"), c.expected);
  EXPECT_EQ(wintest::Verify(), "");
  if (c.expected == 0) {
    // This process holds it now: a save goes through.
    KXAppRecord rec{};
    WriteFile(prog_ + "Alpha.ED", "{FileHeader}\r\ntaken over\r\n");
    EXPECT_EQ(KXFileSave(1, 6004, 0, KX_SAVE, &rec), 0);
  } else {
    // No leaves the lock where it was: still asked the next time.
    wintest::ExpectBox("Corvala", kOwnLock, IDNO);
    EXPECT_EQ(Open(6004, "Alpha"), KX_OPEN_DECLINED_OWN_LOCK);
    EXPECT_EQ(wintest::Verify(), "");
  }
}

// The last argument builds the test names from the what field. GoogleTest accepts only letters,
// digits and underscores there, hence names such as HeldYes without spaces.
INSTANTIATE_TEST_SUITE_P(Answers, ClientOwnLocks,
                         ::testing::Values(OwnLockCase{"HeldYes", false, IDYES, 0},
                                           OwnLockCase{"HeldNo", false, IDNO, KX_OPEN_DECLINED_OWN_LOCK},
                                           OwnLockCase{"LeftOverYes", true, IDYES, 0},
                                           OwnLockCase{"LeftOverNo", true, IDNO, KX_OPEN_DECLINED_OWN_LOCK}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

// A server that stops every search at 50 entries.
class ClientPaging : public ServerTest {
 protected:
  // The limit is set in the constructor because that runs before SetUp, where the server is
  // prepared.
  ClientPaging() { sizeLimit_ = 50; }
  // Writes the profiles straight into the directory, without locks or design files, which keeps
  // 130 of them cheap. Ids divisible by 3 are marked importable: 1002 is, 1000 is not.
  void AddProfiles(const std::vector<int>& ids) {
    ILDAPBean* b = wdtest::LoginBean();
    ASSERT_NE(b, nullptr);
    for (int id : ids) {
      std::string n = std::to_string(id);
      wdtest::Bstr ctx(""), dn("appprofid=" + n + "+customerid=1+appvernum=1,o=Wendrel"),
          v("objectClass~{value}~APPPROFILE~{attrib}~appprofid~{value}~" + n +
            "~{attrib}~customerid~{value}~1~{attrib}~appvernum~{value}~1~{attrib}~appname~{value}~App" + n +
            "~{attrib}~appdescr~{value}~d~{attrib}~lockingpc~{value}~~{attrib}~lockinguser~{value}~~{attrib}~"
            "lockingdatetime~{value}~-1~{attrib}~volumeid~{value}~1~{attrib}~importable~{value}~" +
            std::string(id % 3 == 0 ? "1" : "0") + "~{attrib}~compiledok~{value}~1~{attrib}~visible~{value}~1"),
          r;
      ASSERT_TRUE(SUCCEEDED(b->Add(ctx, dn, v, r.out()))) << id;
    }
    b->Release();
  }
};

TEST_F(ClientPaging, ListsPastTheSizeLimitComeBackWholeInOrder) {
  ASSERT_EQ(Start(), 0);
  std::vector<int> ids;
  // 37 and 130 share no factor, so the steps reach each of 1000 to 1129 exactly once, beginning
  // 1000, 1037, 1074, 1111, 1018.
  for (int i = 0; i < 130; ++i) ids.push_back(1000 + (i * 37) % 130);  // added out of order
  AddProfiles(ids);
  // The 130 entries need at least three searches of 50. From 1002 to 1128 there are 43 ids
  // divisible by 3, and leaving out 1002 makes 42. Mode -1 is this table's own mark for
  // KXFilesToPump.
  struct Case {
    const char* what;
    int mode;
    int appId;
    size_t count;
  } cases[] = {{"all", 1, 0, 130}, {"importable but 1002", 4, 1002, 42}, {"pump", -1, 0, 130}};
  for (const Case& c : cases) {
    KXAppListEntry* list = nullptr;
    int rc = c.mode < 0 ? KXFilesToPump(&list, 0) : KXFilesToDisplay(&list, c.mode, 1, c.appId);
    ASSERT_EQ(rc, 0) << c.what;
    std::vector<int> got;
    for (KXAppListEntry* e = list; e->customerid && e->appid; ++e) {
      got.push_back(e->appid);
      EXPECT_EQ(std::string(e->appname), "App" + std::to_string(e->appid));
      // A locking time of -1 reads as the start of 1970 in local time.
      EXPECT_TRUE(e->lockingdatetime.tm_year == 70 || e->lockingdatetime.tm_year == 69);
    }
    KXFreeAllocatedMemory(list);
    EXPECT_EQ(got.size(), c.count) << c.what;
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
    // In a sorted list equal ids are neighbours, so this finds an entry that was delivered twice
    // where two pages meet. The count above finds one that was lost.
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << c.what;
    if (c.mode == 4) {
      // 1002 is importable itself, so it is missing only because it was passed as the application
      // to leave out.
      EXPECT_EQ(std::count(got.begin(), got.end(), 1002), 0);
    }
  }
}

TEST_F(ClientServer, ServerListsComeBackAsFixedRecords) {
  ASSERT_EQ(Start(), 0);
  KXLanguageEntry* langs = nullptr;
  ASSERT_EQ(KXLanguagesToDisplay(&langs), 0);
  // Checked with ASSERT, as the rest of the entry means nothing if the list is empty. Each kind of
  // list has its own end mark: a zero customerid, volumenum or rplid, or an empty vfid.
  ASSERT_EQ(langs[0].vpromptlangid, 3);
  EXPECT_STREQ(langs[0].locallangname, "English");
  EXPECT_EQ(langs[1].customerid, 0);
  KXFreeAllocatedMemory(langs);
  KXVolumeEntry* vols = nullptr;
  ASSERT_EQ(KXVolumeToDisplay(&vols), 0);
  EXPECT_EQ(vols[0].volumenum, 1);
  EXPECT_STREQ(vols[0].volumetext, "1");
  EXPECT_EQ(vols[1].volumenum, 0);
  KXFreeAllocatedMemory(vols);
  KXResPermEntry* rpl = nullptr;
  ASSERT_EQ(KXResPermToDisplay(&rpl), 0);
  EXPECT_EQ(rpl[0].rplid, 0);  // none on a new server
  KXFreeAllocatedMemory(rpl);
  KXVoiceFormEntry* vf = nullptr;
  ASSERT_EQ(KXVoiceFormsToDisplay(&vf), 0);
  // An empty list is still an allocated block that holds just the end mark, so it has to be given
  // back like the others.
  EXPECT_EQ(vf[0].vfid[0], 0);
  KXFreeAllocatedMemory(vf);
  char version[32] = {};
  ASSERT_EQ(KXGetServerVersion(0, nullptr, version), 0);
  EXPECT_NE(version[0], 0);
  EXPECT_EQ(KXFreeAllocatedMemory(nullptr), 0);
  // The same text must encrypt to the same eight bytes each time, so there may be nothing random
  // or dated in the result.
  unsigned char field[8] = {}, again[8] = {};
  ASSERT_EQ(KXEncryptString("secret", field), 0);
  ASSERT_EQ(KXEncryptString("secret", again), 0);
  EXPECT_EQ(std::memcmp(field, again, 8), 0);
  // Secrets never reach the log.
  std::string log = Log();
  // Looks for the start of the context, five characters and the colon after them, and for the
  // credential given at start. The last check shows that the context line was logged with its
  // value masked, so the other two do not pass merely for want of a log line.
  EXPECT_EQ(log.find(ContextOf().substr(0, 5) + ":"), std::string::npos);
  EXPECT_EQ(log.find("credential"), std::string::npos);
  EXPECT_NE(log.find("ContextID=(hidden)"), std::string::npos);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

// Has the same Open helper as ClientLocks, but without the extra users and holder processes, which
// these tests do not need.
class ClientMends : public ServerTest {
 protected:
  int Open(int id, const char* name) {
    KXOpenRequest req = Request(id, name);
    KXAppRecord rec{};
    int rc = KXFileOpen(&req, &rec);
    if (rc == 0) open_.push_back(id);
    return rc;
  }
};

// A refused new application or save as leaves nothing on the server: no
// entry, no lock; the same id and name make a new one afterwards.
TEST_F(ClientMends, ARefusedNewOrSaveAsLeavesNothingBehind) {
  ASSERT_EQ(Start(), 0);
  // Searches by appid and by appprofid, so both the lock record and the profile of an application
  // are found. A failed login returns an entry of its own and so cannot pass for an empty
  // directory.
  auto onServer = [](int id) {
    ILDAPBean* b = wdtest::LoginBean();
    if (!b) return std::vector<std::string>{"no login"};
    wdtest::Bstr base(""), f("(|(appid=" + std::to_string(id) + ")(appprofid=" + std::to_string(id) + "))"),
        a("objectClass"), none(""), ctx("");
    std::vector<std::string> found;
    if (SUCCEEDED(b->Search(base, 2, f, a, 0, none, 0, ctx))) found = wdtest::Drain(b);
    b->Release();
    return found;
  };
  // The default design is kept in memory while its file is away. Without the file a new
  // application cannot be completed, which makes KXFileNew fail.
  std::string def = ReadFile(prog_ + "default/default.ed");
  ::unlink((prog_ + "default/default.ed").c_str());
  KXOpenRequest req = Request(8001, "Alpha");
  KXAppRecord rec{};
  EXPECT_EQ(KXFileNew(&req, &rec), KX_SESSION_MISSING);
  EXPECT_EQ(onServer(8001), std::vector<std::string>{});
  WriteFile(prog_ + "default/default.ed", def);
  // The same request works once the file is back, so the failed try left no entry or lock in its
  // way.
  EXPECT_EQ(KXFileNew(&req, &rec), 0);
  open_.push_back(8001);
  // A save as to a new application whose design cannot be sent.
  KXAppRecord moved{};
  // There is no Nowhere.ED in the program directory yet, so the design cannot be sent. The same
  // call succeeds below with the file in place, which also shows that the session had stayed on
  // 8001.
  EXPECT_NE(KXFileSaveAs(1, 8001, 0, 1, 8005, "Nowhere", 1, 0, &moved), 0);
  EXPECT_EQ(onServer(8005), std::vector<std::string>{});
  WriteFile(prog_ + "Nowhere.ED", "{FileHeader}\r\nNowhere\r\n");
  EXPECT_EQ(KXFileSaveAs(1, 8001, 0, 1, 8005, "Nowhere", 1, 0, &moved), 0);
  // The save-as moved the session, so 8005 replaces 8001 in the list.
  open_ = {8005};
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ClientMends, TheLocalDesignFileIsReplacedOnlyByAWholeTransfer) {
  ASSERT_EQ(Start(), 0);
  NewApp(8002, "Alpha");
  WriteFile(prog_ + "Alpha.ED", "saved design");
  KXAppRecord rec{};
  ASSERT_EQ(KXFileSave(1, 8002, 0, KX_SAVE, &rec), 0);
  Close(8002);
  // The server's copy goes missing; the local one must survive the failed open.
  std::string server = root_->path() + "/files/d/tavrin/apps/1_8002_50101.ed";
  // Makes sure the fixed file name is right; otherwise the removal would do nothing and the open
  // would have no reason to fail.
  ASSERT_TRUE(Exists(server));
  ::unlink(server.c_str());
  // This text differs from the saved one, so each read below tells which of the two copies is on
  // disk.
  WriteFile(prog_ + "Alpha.ED", "local work");
  EXPECT_EQ(Open(8002, "Alpha"), KX_FAILED);
  EXPECT_EQ(ReadFile(prog_ + "Alpha.ED"), "local work");
  // The failed open let the lock go.
  WriteFile(server, "saved design");
  EXPECT_EQ(Open(8002, "Alpha"), 0);
  EXPECT_EQ(ReadFile(prog_ + "Alpha.ED"), "saved design");
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ClientMends, ServerPathsFromRecordsStayOnTheServersDrives) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord rec = NewApp(8003, "Alpha");
  WriteFile(prog_ + "Alpha.ED", "design");
  WriteFile(prog_ + "Alpha.RUN", "R#");
  // From files/d/tavrin the three steps up lead to files/d, files and then the root itself, so an
  // unchecked path would create outside.run there. That is the place the last check looks at.
  std::snprintf(rec.runfilepath, sizeof rec.runfilepath, "%s", "d:\\tavrin\\..\\..\\..\\outside.run");
  ASSERT_EQ(KXFileProperties(&rec), 0);
  // The path is not examined when the properties are set or at an incomplete save. It matters at
  // the complete save, which sends the run file, and that one fails.
  ASSERT_EQ(KXFileSave(1, 8003, 0, KX_SAVE, &rec), 0);
  EXPECT_EQ(KXFileSave(1, 8003, 1, KX_SAVE, &rec), KX_FAILED);
  EXPECT_NE(Log().find("refused server path: d:\\tavrin\\..\\..\\..\\outside.run"), std::string::npos);
  EXPECT_FALSE(Exists(root_->path() + "/outside.run"));
}

TEST_F(ClientMends, AnEmptyLockUserIsNotThisUser) {
  ASSERT_EQ(Start(), 0);
  NewApp(8004, "Alpha");
  Close(8004);
  // A lock record with a computer but no user: somebody else's. Written
  // straight into the directory by the server's own name, as the bean's
  // modify of an application is its commit and a user writes no lock record
  // of an application it does not hold.
  wendrel::RootInfo info = root_->Info();
  std::string secret;
  // The secret lets the test log in as the server itself; it must be readable before a connection
  // is opened.
  ASSERT_TRUE(wendrel::ReadServerSecret(info.root, secret, nullptr));
  LDAP* ld = nullptr;
  ASSERT_EQ(ldap_initialize(&ld, ("ldap://127.0.0.1:" + std::to_string(info.ldapPort)).c_str()), LDAP_SUCCESS);
  int version = 3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // The credential points into the string and copies nothing, so secret has to stay alive and
  // unchanged until the bind returns.
  berval cred{ber_len_t(secret.size()), secret.data()};
  int rc = ldap_sasl_bind_s(ld, wendrel::ServerDn(info.suffix).c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr,
                            nullptr);
  char pc[] = "10.0.0.9";
  char* vals[] = {pc, nullptr};
  // Replace sets the value whether or not the attribute was there before. Just the computer is
  // written; the user stays as the close left it. The value list and the list of changes each end
  // with a null pointer.
  LDAPMod mod{LDAP_MOD_REPLACE, const_cast<char*>("lockingpc"), {vals}};
  LDAPMod* mods[] = {&mod, nullptr};
  // Runs only after a successful bind. The connection is closed before the result is asserted, so
  // a failure does not leave it open.
  if (rc == LDAP_SUCCESS) rc = ldap_modify_ext_s(ld, "appid=8004+customerid=1,o=Wendrel", mods, nullptr, nullptr);
  ldap_unbind_ext_s(ld, nullptr, nullptr);
  ASSERT_EQ(rc, LDAP_SUCCESS) << ldap_err2string(rc);
  EXPECT_EQ(Open(8004, "Alpha"), KX_OPEN_LOCKED_BY_OTHER);
  EXPECT_EQ(wintest::Verify(), "");
}

TEST_F(ClientMends, AnUnusedIdIsOneNoApplicationHas) {
  ASSERT_EQ(Start(), 0);
  NewApp(1001, "Taken");  // the server's first id, taken by hand
  int id = 0;
  ASSERT_EQ(KXGetUnusedID(&id), 0);
  EXPECT_NE(id, 1001);
  // Making an application with the id proves that it is really free, beyond being different from
  // 1001.
  KXOpenRequest req = Request(id, "Fresh");
  KXAppRecord rec{};
  EXPECT_EQ(KXFileNew(&req, &rec), 0);
  open_.push_back(id);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

// The return value is a status other than 0, yet the session works. The two requests that follow,
// a profile query and a new application, both need the server.
TEST_F(ClientServer, StartUpWithTheThirdArgumentStillStartsTheSession) {
  std::string ctx = ContextOf();
  ASSERT_EQ(KXInitCorvala(0, 1, 1, "credential", "system", "127.0.0.1", 0, wdtest::kAdmin, 2, 0, ctx.c_str(), "2",
                          636, 0),
            KX_INIT_INCOMPLETE_FLAG);
  // The test calls KXInitCorvala itself instead of Start, so it has to tell the fixture that the
  // library is running.
  started_ = true;
  short minLength = -1;
  EXPECT_EQ(KXGetCustProf(0, &minLength), 0);
  NewApp(9001, "Alpha");
}

TEST_F(ClientServer, SaveRequestsThatNeedNoServer) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord rec = NewApp(9002, "Alpha");
  // Each row differs from a valid save in one point, and the status names that point: export
  // without the complete flag, an unknown type, an id with no session.
  struct {
    const char* what;
    int complete, type, app, expected;
  } cases[] = {{"export of an incomplete application", 0, KX_SAVE_EXPORT, 9002, KX_EXPORT_INCOMPLETE},
               {"an unknown save type", 0, 14, 9002, KX_NO_STATE_RULE},
               {"an application not open here", 0, KX_SAVE, 9099, KX_NOT_OPEN}};
  for (auto& c : cases) EXPECT_EQ(KXFileSave(1, c.app, c.complete, c.type, &rec), c.expected) << c.what;
  EXPECT_EQ(KXFileSaveAs(1, 9099, 0, 1, 9100, "X", 1, 0, &rec), KX_NOT_OPEN);
  // Save-as onto itself is a plain save.
  WriteFile(prog_ + "Alpha.ED", "design");
  // Id and name are those of the open application, so neither the question about replacing nor the
  // refusal of an open target applies. The design file was written first because the save sends
  // it.
  EXPECT_EQ(KXFileSaveAs(1, 9002, 0, 1, 9002, "Alpha", 1, 0, &rec), 0);
}

TEST_F(ClientServer, ItemsCopyFromAnApplicationThatIsNotOpen) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord alpha = NewApp(9003, "Alpha");
  KXAppRecord beta = NewApp(9004, "Beta");
  std::string wav = prog_ + "tone.wav";
  ASSERT_TRUE(WriteWav(wav));
  KXItemRecord voice{4, KX_ITEM_VOICE, "", ""}, to{8, KX_ITEM_VOICE, "", ""};
  ASSERT_EQ(KXManipulateItem(1, 9003, KX_ITEM_ADD, &voice), 0);
  ASSERT_EQ(KXImportVoiceItem(1, 9003, &voice, wav.c_str()), 0);
  // The source is closed on purpose: a copy reads its records from the server and needs no session
  // for it. The target, 9004, stays open.
  Close(9003);
  ASSERT_EQ(KXCutCopyPasteItem(0, 1, 9003, &voice, 1, 9004, &to), 0);
  EXPECT_EQ(ReadFile(MmfsFile(beta, "R8.voice")), ReadFile(MmfsFile(alpha, "R4.voice")));
  // An id that exists nowhere gets the same status as an application that is not open.
  EXPECT_EQ(KXCutCopyPasteItem(0, 1, 9999, &voice, 1, 9004, &to), KX_NOT_OPEN);
}

TEST_F(ClientServer, RecoveryMakesASessionWithoutAskingTheServer) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord rec = NewApp(9005, "Alpha");
  Close(9005);
  KXRecoveryRecord r{};
  // Both halves get the same record, so the recovered session starts with no difference between
  // the saved and the pending state.
  std::memcpy(r.saved, &rec, sizeof r.saved);
  std::memcpy(r.pending, &rec, sizeof r.pending);
  // A flat array read in threes, in the shape of KXImportLink: application 9006, application 9007,
  // then three zeros as the end. The same array serves as committed and working list, so no import
  // change is pending.
  int links[] = {1, 9006, 1, 1, 9007, 0, 0, 0, 0};
  r.committedImports = links;
  r.workingImports = links;
  ASSERT_EQ(KXFileOpenOnRecovery(&r), 0);
  open_.push_back(9005);
  KXOpenRequest req = Request(9005, "Alpha");
  KXAppRecord again{};
  // KX_ALREADY_OPEN is the proof that the recovery made a session, and the accepted properties
  // below show that it can be worked with.
  EXPECT_EQ(KXFileOpen(&req, &again), KX_ALREADY_OPEN);
  EXPECT_EQ(KXFileProperties(&rec), 0);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

// The target does not exist yet, so no question is announced and none may come. The voice record
// is made first so that there is something besides the design to carry over.
TEST_F(ClientServer, SaveAsANewApplicationMovesTheSession) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord rec = NewApp(9101, "Alpha");
  KXItemRecord voice{2, KX_ITEM_VOICE, "", ""};
  std::string wav = prog_ + "tone.wav";
  ASSERT_TRUE(WriteWav(wav));
  ASSERT_EQ(KXManipulateItem(1, 9101, KX_ITEM_ADD, &voice), 0);
  ASSERT_EQ(KXImportVoiceItem(1, 9101, &voice, wav.c_str()), 0);
  WriteFile(prog_ + "Delta.ED", "{FileHeader}\r\nDelta\r\n");
  KXAppRecord moved{};
  ASSERT_EQ(KXFileSaveAs(1, 9101, 0, 1, 9102, "Delta", 1, 0, &moved), 0);
  open_ = {9102};
  EXPECT_EQ(moved.appprofid, 9102);
  EXPECT_STREQ(moved.appname, "Delta");
  // The items went along, and the old application is free and unchanged.
  EXPECT_EQ(ReadFile(MmfsFile(moved, "R2.voice")), ReadFile(MmfsFile(rec, "R2.voice")));
  auto apps = Apps();
  EXPECT_TRUE(Listed(apps, 9101));
  EXPECT_TRUE(Listed(apps, 9102));
  KXOpenRequest req = Request(9101, "Alpha");
  KXAppRecord again{};
  // Succeeds without a question, so the save-as had released the lock on 9101.
  ASSERT_EQ(KXFileOpen(&req, &again), 0);
  open_.push_back(9101);
  EXPECT_EQ(wintest::Verify(), "");
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

TEST_F(ClientServer, RecordingStoresAVoiceRecord) {
  ASSERT_EQ(Start(), 0);
  KXAppRecord rec = NewApp(9201, "Alpha");
  std::string wav = prog_ + "input.wav";
  ASSERT_TRUE(WriteWav(wav));
  KXItemRecord voice{3, KX_ITEM_VOICE, "", ""}, fax{7, KX_ITEM_FAX, "", ""};
  // Clears whatever the machine has set, so that the first recording fails for a known reason.
  unsetenv("CORVALA_AUDIO_INPUT");
  EXPECT_NE(KXRecordVoiceItem(1, 9201, &voice), 0);  // no audio input on this machine
  setenv("CORVALA_AUDIO_INPUT", wav.c_str(), 1);
  EXPECT_EQ(KXRecordVoiceItem(1, 9201, &voice), 0);
  // Fax item 7 stores the recording as R20007.voice and no fax record under that number, as the
  // checks below confirm.
  EXPECT_EQ(KXRecordVoiceItem(1, 9201, &fax), 0);  // the fax item's spoken confirmation
  // The variable belongs to the whole process, so it is removed again before other tests run.
  unsetenv("CORVALA_AUDIO_INPUT");
  EXPECT_EQ(ReadFile(MmfsFile(rec, "R3.voice")).substr(0, 4), "KXVB");
  EXPECT_EQ(ReadFile(MmfsFile(rec, "R20007.voice")).substr(0, 4), "KXVB");
  EXPECT_FALSE(Exists(MmfsFile(rec, "R20007.fax")));
  EXPECT_EQ(KXRecordVoiceItem(1, 9299, &voice), KX_NOT_OPEN);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

TEST_F(ClientPaging, VoiceFormsPastTheSizeLimitWithoutTheIncompleteOnes) {
  ASSERT_EQ(Start(), 0);
  ILDAPBean* b = wdtest::LoginBean();
  ASSERT_NE(b, nullptr);
  int added = 0;
  // 53 and 120 share no factor, so the ids V000 to V119 are each added once, out of order.
  for (int i = 0; i < 120; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "V%03d", (i * 53) % 120);
    std::string v = std::string("objectClass~{value}~VFPROFILE~{attrib}~vfid~{value}~") + id +
                    "~{attrib}~vfcomplete~{value}~1~{attrib}~vfavailable~{value}~1";
    // V003, V013 and so on up to V113 have no title, which makes 12 of 120. They are left out of
    // the list, so 108 remain.
    if ((i * 53) % 120 % 10 != 3) v += std::string("~{attrib}~vftitle~{value}~Title ") + id;  // every tenth: no title
    // A missing description does not drop a form: the expected 108 takes only the missing titles
    // into account.
    if ((i * 53) % 120 % 7 != 0) v += "~{attrib}~vfdescription~{value}~about it";
    wdtest::Bstr ctx(""), dn(std::string("vfid=") + id + ",o=Wendrel"), val(v), r;
    if (SUCCEEDED(b->Add(ctx, dn, val, r.out()))) ++added;
  }
  b->Release();
  ASSERT_EQ(added, 120);
  KXVoiceFormEntry* list = nullptr;
  ASSERT_EQ(KXVoiceFormsToDisplay(&list), 0);
  std::vector<std::string> ids;
  for (KXVoiceFormEntry* e = list; e->vfid[0]; ++e) {
    // The length is bounded by the array, so an id that fills it without a closing zero is still
    // read correctly.
    ids.push_back(std::string(e->vfid, strnlen(e->vfid, sizeof e->vfid)));
    EXPECT_EQ(std::string(e->vftitle), "Title " + ids.back());
  }
  KXFreeAllocatedMemory(list);
  EXPECT_EQ(ids.size(), 108u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_NE(Log().find("Some of the Critical Voice Form Profile fields are empty"), std::string::npos);
}

// A page at the size limit whose entries are all left out moves the paging
// key nowhere: asking again would bring the same page, so the list ends with
// the search status. One entry kept on that page is enough to go on.
struct StallCase {
  const char* what;
  int untitled;  // the first ones in id order have no title
  int rc;
  size_t kept;
};

// GoogleTest finds this by the argument's namespace and prints the case's text instead of its raw
// bytes. These cases have no name generator, so their texts may contain spaces.
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.what; }

class ClientPagingStall : public ClientPaging, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ClientPagingStall, APageThatKeepsNothingEndsTheList) {
  const StallCase& c = GetParam();
  ASSERT_EQ(Start(), 0);
  ILDAPBean* b = wdtest::LoginBean();
  ASSERT_NE(b, nullptr);
  // With 60 forms and a limit of 50, the first page is S000 to S049 and the second S050 to S059.
  for (int i = 0; i < 60; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "S%03d", i);
    std::string v = std::string("objectClass~{value}~VFPROFILE~{attrib}~vfid~{value}~") + id +
                    "~{attrib}~vfcomplete~{value}~1~{attrib}~vfavailable~{value}~1";
    // With 50 untitled forms the whole first page is dropped. With 49, S049 is kept and the ten of
    // the second page follow, which makes 11.
    if (i >= c.untitled) v += std::string("~{attrib}~vftitle~{value}~Title ") + id;
    wdtest::Bstr ctx(""), dn(std::string("vfid=") + id + ",o=Wendrel"), val(v), r;
    ASSERT_TRUE(SUCCEEDED(b->Add(ctx, dn, val, r.out()))) << id;
  }
  b->Release();
  KXVoiceFormEntry* list = nullptr;
  ASSERT_EQ(KXVoiceFormsToDisplay(&list), c.rc) << c.what;
  if (c.rc != 0) {
    // A failed call must leave the pointer null, so there is nothing to walk or to give back.
    EXPECT_EQ(list, nullptr) << c.what;
    return;
  }
  ASSERT_NE(list, nullptr);
  std::vector<std::string> ids;
  for (KXVoiceFormEntry* e = list; e->vfid[0]; ++e) ids.push_back(std::string(e->vfid, strnlen(e->vfid, 6)));
  KXFreeAllocatedMemory(list);
  EXPECT_EQ(ids.size(), c.kept) << c.what;
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << c.what;
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Pages, ClientPagingStall,
                         ::testing::Values(StallCase{"a whole page left out", 50, KX_DIR_SEARCH, 0},
                                           StallCase{"one kept on the first page", 49, 0, 11}));

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

const char* const kReplace = "The application 'Gamma' already exists. \nDo you wish to replace it?";

// First the target is imported by Beta, then held by another user. Yes is answered each time, so
// the refusals come from the state of the target and not from the user.
TEST_F(ClientLocks, SaveAsOverATargetThatOthersUseOrHold) {
  ASSERT_EQ(Start(), 0);
  // Gamma: complete, imported by Beta, closed.
  KXAppRecord gamma = NewApp(6101, "Gamma");
  // The paths have to be set before the complete save below, which sends the run and library
  // files.
  SetFilePaths(6101, gamma, "target");
  WriteBuildFiles(prog_, "Gamma");
  WriteFile(prog_ + "Gamma.ED", "gamma");
  ASSERT_EQ(KXFileSave(1, 6101, 0, KX_SAVE, &gamma), 0);
  ASSERT_EQ(KXFileSave(1, 6101, 1, KX_SAVE, &gamma), 0);
  NewApp(6102, "Beta");
  KXImportLink links[] = {{1, 6101, 1}, {0, 0, 0}};
  KXImportLinks imp{1, 6102, links, nullptr};
  wintest::ExpectBox("Corvala", "Some of the imported applications do not exist or not exported", IDOK);
  ASSERT_EQ(KXGetDataFromCV(&imp), 0);
  // Gamma is closed so that it is not refused as open here. Beta stays open and keeps its link.
  Close(6101);
  KXAppRecord alpha = NewApp(6103, "Alpha");
  struct {
    const char* what;
    int complete, expected;
  } inUse[] = {{"incomplete over an imported target", 0, KX_TARGET_IMPORTED},
               {"complete from an application not exported", 1, KX_TARGET_IMPORTED}};
  // The question comes before the import check, so each round needs its own announced box. A
  // refusal leaves the session on 6103, and the next round can start from there again.
  for (auto& c : inUse) {
    wintest::ExpectBox("Corvala", kReplace, IDYES);
    EXPECT_EQ(KXFileSaveAs(1, 6103, c.complete, 1, 6101, "Gamma", 1, 0, &alpha), c.expected) << c.what;
  }
  EXPECT_EQ(wintest::Verify(), "");

  // Held by another user: refused, the complete save-as says so first.
  Holder other("2001", "other pass", 6101, "Gamma");
  ASSERT_EQ(other.result(), 0);
  KXImportLink none[] = {{0, 0, 0}};
  KXImportLinks cleared{1, 6102, none, nullptr};
  // The link is removed first, so the refusals below can only come from the other user's lock.
  ASSERT_EQ(KXGetDataFromCV(&cleared), 0);
  wintest::ExpectBox("Corvala", kReplace, IDYES);
  EXPECT_EQ(KXFileSaveAs(1, 6103, 0, 1, 6101, "Gamma", 1, 0, &alpha), 20);
  // Two boxes are announced in the order they appear, the question and then the notice. The
  // incomplete save-as above shows only the question, but both end with the same status, 20.
  wintest::ExpectBox("Corvala", kReplace, IDYES);
  wintest::ExpectBox("Corvala", "YOU MUST DO SAVE AS INSTEAD CUZ THE Target App IS Locked by another PC", IDOK);
  EXPECT_EQ(KXFileSaveAs(1, 6103, 1, 1, 6101, "Gamma", 1, 0, &alpha), 20);
  EXPECT_EQ(wintest::Verify(), "");
}

}  // namespace
}  // namespace kxtest
