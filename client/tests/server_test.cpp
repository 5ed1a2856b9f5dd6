// The client library end to end through its exports, each test on a server
// root of its own.
#include "clientfixture.h"
#include "media.h"

#include <win/testhook.h>

#include <cstring>

namespace kxtest {
namespace {

class ClientServer : public ServerTest {};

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
  WriteFile(prog + name + ".RUN", "R#run file");
  WriteFile(prog + name + ".RLL", "L#library file");
}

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
  ASSERT_EQ(KXGetUnusedID(&id), 0);
  ASSERT_GT(id, 0);
  KXAppRecord rec = NewApp(id, "Alpha");
  EXPECT_STREQ(rec.appname, "Alpha");
  EXPECT_EQ(rec.appprofid, id);
  EXPECT_NE(rec.designfilepath[0], 0);
  // The lock records this machine's address, not a fixed text.
  EXPECT_STRNE(rec.lockingpc, "1.1.1.1");
  EXPECT_STREQ(rec.lockinguser, wdtest::kAdmin);
  ASSERT_TRUE(Listed(Apps(), id));

  // Save incomplete with a description, then complete, export and undo it.
  WriteFile(prog_ + "Alpha.ED", "{FileHeader}\r\nAlpha v1\r\n");
  SetFilePaths(id, rec, "first application");
  ASSERT_EQ(KXFileSave(1, id, 0, KX_SAVE, &rec), 0);
  EXPECT_STREQ(rec.appdescr, "first application");
  EXPECT_EQ(rec.compiledok, 0);
  WriteBuildFiles(prog_, "Alpha");
  WriteFile(prog_ + "Alpha.ED", "{FileHeader}\r\nAlpha v2\r\n");
  ASSERT_EQ(KXFileSave(1, id, 1, KX_SAVE, &rec), 0);
  EXPECT_EQ(rec.compiledok, 1);
  ASSERT_EQ(KXFileSave(1, id, 1, KX_SAVE_EXPORT, &rec), 0);
  EXPECT_EQ(rec.importable, 1);
  ASSERT_EQ(KXFileSave(1, id, 1, KX_SAVE_UNDO_EXPORT, &rec), 0);
  EXPECT_EQ(rec.importable, 0);
  EXPECT_EQ(rec.compiledok, 1);

  // Close and reopen: the design file and the profile come back as saved.
  Close(id);
  ::unlink((prog_ + "Alpha.ED").c_str());
  KXOpenRequest req = Request(id, "Alpha");
  KXAppRecord again{};
  ASSERT_EQ(KXFileOpen(&req, &again), 0);
  open_.push_back(id);
  EXPECT_STREQ(again.appdescr, "first application");
  EXPECT_EQ(again.compiledok, 1);
  EXPECT_EQ(ReadFile(prog_ + "Alpha.ED"), "{FileHeader}\r\nAlpha v2\r\n");
  // Opening it twice in this workspace is refused before the server is asked.
  EXPECT_EQ(KXFileOpen(&req, &again), KX_ALREADY_OPEN);
  EXPECT_EQ(wintest::Verify(), "");
}

}  // namespace
}  // namespace kxtest
