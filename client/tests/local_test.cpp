// The library without a server (local mode), in a process of its own: the
// local-mode flag is never cleared.
#include "clientfixture.h"

#include <kxclient/kxclient.h>

#include <gtest/gtest.h>

#include <cstring>

namespace kxtest {
namespace {

// The suite sets the library up once, so the tests share its state and one program directory. A
// file made by one test is still there for the next.
class ClientLocal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prog_ = MakeProgramDir("local");
    // No server, credential or user is given, which is the local start. The 3 and the 0 after the
    // null user come back in the log line that the last test looks for.
    ASSERT_EQ(KXInitCorvala(0, 1, 0, nullptr, nullptr, nullptr, 0, nullptr, 3, 0, nullptr, nullptr, 636, 0), 0);
  }
  static std::string prog_;
};
std::string ClientLocal::prog_;

TEST_F(ClientLocal, ShortcutExportsSucceedAndChangeNothing) {
  int id = 0;
  ASSERT_EQ(KXGetUnusedID(&id), 0);
  EXPECT_EQ(id, 1000);
  KXAppRecord rec{};
  // A pattern other than zero, so that a call which merely clears the record is caught by the
  // comparison below.
  std::memset(&rec, 0x5A, sizeof rec);
  KXAppRecord before = rec;
  unsigned char field[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KXItemRecord item{5, KX_ITEM_VOICE, "", ""};
  // The calls run while the array is being filled, in the order written, so all of them are done
  // before the first result is checked.
  struct {
    const char* what;
    int rc;
  } calls[] = {
      {"save", KXFileSave(1, 77, 1, KX_SAVE, &rec)},
      {"save as", KXFileSaveAs(1, 77, 0, 1, 78, "Other", 1, 0, &rec)},
      {"close", KXFileClose(1, 77)},
      {"delete", KXFileDelete(1, 77, "Alpha", 0)},
      {"properties", KXFileProperties(&rec)},
      {"item", KXManipulateItem(1, 77, KX_ITEM_ADD, &item)},
      {"record", KXRecordVoiceItem(1, 77, &item)},
      {"import voice", KXImportVoiceItem(1, 77, &item, "missing.wav")},
      {"encrypt", KXEncryptString("secret", field)},
  };
  for (auto& c : calls) EXPECT_EQ(c.rc, 0) << c.what;
  EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
  // The encrypt call reported success, yet the field still starts with its old 1.
  EXPECT_EQ(field[0], 1);
  EXPECT_EQ(KXFreeAllocatedMemory(nullptr), 0);
}

TEST_F(ClientLocal, NewAndOpenWorkOnTheProgramDirectory) {
  KXOpenRequest req = Request(12, "Local One");
  KXAppRecord rec{};
  ASSERT_EQ(KXFileNew(&req, &rec), 0);
  EXPECT_STREQ(rec.appname, "Local One");
  EXPECT_EQ(rec.appprofid, 12);
  EXPECT_EQ(rec.customerid, 0);
  // A new application starts as an exact copy of the default design file.
  EXPECT_EQ(ReadFile(prog_ + "Local One.ed"), ReadFile(prog_ + "default/default.ed"));
  // A name that leads out of the directory is refused here with KX_SESSION_MISSING; with a server
  // such names give KX_FAILED.
  KXOpenRequest bad = Request(13, "../outside");
  EXPECT_EQ(KXFileNew(&bad, &rec), KX_SESSION_MISSING);
  EXPECT_FALSE(Exists(prog_ + "../outside.ed"));
  KXAppRecord opened{};
  ASSERT_EQ(KXFileOpen(&req, &opened), 0);
  EXPECT_STREQ(opened.appname, "Local One");

  KXAppListEntry* list = nullptr;
  ASSERT_EQ(KXFilesToDisplay(&list, 1, 1, 0), 0);
  bool found = false;
  // An entry with a zero customer or application id ends the list. The record from KXFileNew has
  // customer 0, but its list entry must not, or the walk would stop before it.
  for (KXAppListEntry* e = list; e->customerid && e->appid; ++e) {
    if (std::strcmp(e->appname, "Local One") == 0) found = true;
    EXPECT_EQ(e->volumeid, 1);
  }
  EXPECT_TRUE(found);
  KXFreeAllocatedMemory(list);
}

TEST_F(ClientLocal, FixedListsStandInForTheServersLists) {
  KXLanguageEntry* langs = nullptr;
  ASSERT_EQ(KXLanguagesToDisplay(&langs), 0);
  EXPECT_STREQ(langs[1].locallangname, "French");
  EXPECT_EQ(langs[2].vpromptlangid, 7);
  // Three languages, then a zeroed key as the end mark; the volumes follow the same pattern, and
  // the restriction lists end after two.
  EXPECT_EQ(langs[3].customerid, 0);
  KXFreeAllocatedMemory(langs);
  KXVolumeEntry* vols = nullptr;
  ASSERT_EQ(KXVolumeToDisplay(&vols), 0);
  EXPECT_EQ(vols[2].volumenum, 11);
  EXPECT_STREQ(vols[2].volumetext, "11");
  EXPECT_EQ(vols[3].volumenum, 0);
  KXFreeAllocatedMemory(vols);
  KXResPermEntry* rpl = nullptr;
  ASSERT_EQ(KXResPermToDisplay(&rpl), 0);
  EXPECT_EQ(rpl[0].rplid, 6);
  EXPECT_STREQ(rpl[1].rplname, "RPL 2");
  EXPECT_EQ(rpl[2].rplid, 0);
  KXFreeAllocatedMemory(rpl);
  EXPECT_NE(ReadFile(prog_ + "CorvalaLog.txt").find("Start Logging -> Log Level:3 LogInterval:0"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
