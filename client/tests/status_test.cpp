// How server failures reach the exports: a table of failures, each driven on
// a server root of its own, with the status and the log line it must give.
// The file area's full disk and full store cannot be made on demand, so a
// file area that fails on request stands over the real one for those rows.
#include "clientfixture.h"
#include "media.h"

#include <win/msgbox.h>
#include <win/testhook.h>

#include <functional>
#include <string>

namespace kxtest {
namespace {

// Set once, by InstallFaultyTransfer, and kept across tests. The forwarding methods below use it
// unchecked, so it must be set before a FaultyTransfer is registered.
IFileTransfer* g_real = nullptr;
std::wstring g_failWith;  // "code#text" for the next sends; empty: none

// Passes calls on to g_real; only the two sends look at g_failWith first. Connecting and time
// stamps therefore keep working while a failure is set.
class FaultyTransfer : public ComObject<FaultyTransfer, IFileTransfer> {
 public:
  bool Supports(REFIID iid) const { return iid == IID_IFileTransfer; }
  HRESULT Connect(BSTR c, BSTR t, BSTR s, BSTR sh, BSTR sv) override { return g_real->Connect(c, t, s, sh, sv); }
  HRESULT SendFileToClient(BSTR c, BSTR u, BSTR s, BSTR l) override { return g_real->SendFileToClient(c, u, s, l); }
  HRESULT SendFileToServer(BSTR c, BSTR u, BSTR l, BSTR s) override {
    // The failure returns before g_real is called, so a refused send stores nothing in the real
    // file area.
    if (!g_failWith.empty()) return ComSetError(E_FAIL, L"file area", g_failWith.c_str());
    return g_real->SendFileToServer(c, u, l, s);
  }
  HRESULT SendMMFSRecord(BSTR c, BSTR u, BSTR l, BSTR s, LONG r, LONG k, LONG x) override {
    if (!g_failWith.empty()) return ComSetError(E_FAIL, L"file area", g_failWith.c_str());
    return g_real->SendMMFSRecord(c, u, l, s, r, k, x);
  }
  HRESULT FetchTimeStamp(BSTR c, BSTR u, BSTR l, BSTR s) override { return g_real->FetchTimeStamp(c, u, l, s); }
  HRESULT CompareTimeStamp(BSTR c, BSTR u, BSTR l, BSTR s, LONG* same) override {
    return g_real->CompareTimeStamp(c, u, l, s, same);
  }
};

HRESULT CreateFaulty(REFIID iid, void** ppv) { return FaultyTransfer::CreateInstance(iid, ppv); }

// The real object must be created before the class is registered: afterwards the same name would
// yield a FaultyTransfer, and g_real would forward to itself. The null check keeps a second call
// from doing just that.
void InstallFaultyTransfer() {
  if (!g_real) {
    g_real = wdtest::Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    ASSERT_NE(g_real, nullptr);
    CoRegisterInprocClass(L"Wendrel.AOSClient_FileTransfer", CLSID_FileTransfer, &CreateFaulty);
  }
  g_failWith.clear();
}

class ClientStatus : public ServerTest {
 protected:
  // Set in the constructor because googletest runs SetUp after it. The small size lets
  // FillDatabase reach the limit in reasonable time.
  ClientStatus() { dbSizeMb_ = 1; }
  void TearDown() override {
    // Cleared before the base class tears down, so that no send made there meets the failure and
    // none carries over to the next test.
    g_failWith.clear();
    ServerTest::TearDown();
  }
  // An application ready for a complete save.
  KXAppRecord Ready(int id, const char* name) {
    KXAppRecord rec = NewApp(id, name);
    std::snprintf(rec.runfilepath, sizeof rec.runfilepath, "d:\\tavrin\\apps\\%d.run", id);
    EXPECT_EQ(KXFileProperties(&rec), 0);
    // Both files must be in place before KXFileSave, which runs here with the real transfer as
    // long as the caller has not set g_failWith yet.
    WriteFile(prog_ + name + ".ED", "design");
    WriteFile(prog_ + name + ".RUN", "R#");
    EXPECT_EQ(KXFileSave(1, id, 0, KX_SAVE, &rec), 0);
    return rec;
  }
  // Fills the directory's database until it refuses.
  void FillDatabase() {
    ILDAPBean* b = wdtest::LoginBean();
    ASSERT_NE(b, nullptr);
    std::string pad(4000, 'p');
    bool full = false;
    // The first failed Add ends the loop and counts as full. Each i gives a new dn, so a duplicate
    // entry cannot be that failure. The bound allows 4999 entries of 4000 padding characters,
    // nearly 20 million in all.
    for (int i = 1; i < 5000 && !full; ++i) {
      wdtest::Bstr c(""), dn("vfid=F" + std::to_string(i) + ",o=Wendrel"), v("vfdescription~{value}~" + pad), r;
      full = FAILED(b->Add(c, dn, v, r.out()));
    }
    b->Release();
    ASSERT_TRUE(full);
  }
};

struct StatusCase {
  const char* what;
  // Does the row's setup and returns the status of its last call. It takes the base class because
  // ClientStatusTable, which needs this struct, is declared later; rows cast down to it.
  std::function<int(ClientStatus&)> drive;
  int status;
  // Matched as a substring of the whole log, so a row may stop after the code, or before it, where
  // the rest is not fixed.
  const char* logLine;
};

// The using declarations make the fixture's protected members public, since the rows' lambdas and
// ReadyWithTone are not members and reach them through a cast to this class.
class ClientStatusTable : public ClientStatus, public ::testing::WithParamInterface<StatusCase> {
 public:
  using ClientStatus::FillDatabase;
  using ClientStatus::NewApp;
  using ClientStatus::prog_;
  using ClientStatus::Ready;
  using ClientStatus::root_;
};

TEST_P(ClientStatusTable, EachServerFailureGivesItsStatusAndLogLine) {
  const StatusCase& c = GetParam();
  ASSERT_EQ(Start(), 0);
  InstallFaultyTransfer();
  EXPECT_EQ(c.drive(*this), c.status) << c.what;
  EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.what << "\n" << Log();
  EXPECT_EQ(wintest::Verify(), "");
}

int SaveComplete(ClientStatus& t, int id, const char* name) {
  KXAppRecord rec{};
  return KXFileSave(1, id, 1, KX_SAVE, &rec);
}

// An application saved once and a tone file to import into it.
std::string ReadyWithTone(ClientStatus& t, int id) {
  auto& s = static_cast<ClientStatusTable&>(t);
  s.Ready(id, "Alpha");
  std::string wav = s.prog_ + "tone.wav";
  WriteWav(wav);
  return wav;
}

int ImportTone(int id, const std::string& wav) {
  KXItemRecord item{5, KX_ITEM_VOICE, "", ""};
  return KXImportVoiceItem(1, id, &item, wav.c_str());
}

const StatusCase kCases[] = {
    {"full disk",
     [](ClientStatus& t) {
       static_cast<ClientStatusTable&>(t).Ready(7001, "Alpha");
       // Set only after Ready, whose own save has to succeed. The text is split at the #: 60657
       // becomes the logged Code and the rest the logged Text.
       g_failWith = L"60657#the server's disk is full";
       return SaveComplete(t, 7001, "Alpha");
     },
     KX_DISK_FULL, "Module: CAOS::SendFileToServer Code: 60657, Text:the server's disk is full"},
    {"full database",
     [](ClientStatus& t) {
       // No failure is injected here: the directory itself is full, so creating the application's
       // entry is refused.
       static_cast<ClientStatusTable&>(t).FillDatabase();
       KXOpenRequest req = Request(7002, "Alpha");
       KXAppRecord rec{};
       return KXFileNew(&req, &rec);
     },
     KX_DATABASE_FULL, "Code: 60656"},
    {"full message store",
     [](ClientStatus& t) {
       std::string wav = ReadyWithTone(t, 7003);
       g_failWith = L"60658#the message store is full";
       return ImportTone(7003, wav);
     },
     KX_MESSAGE_STORE_FULL, "Module: CAOS::SendMMFSRecord Code: 60658"},
    {"an earlier full store is not this failure",
     [](ClientStatus& t) {
       std::string wav = ReadyWithTone(t, 7004);
       g_failWith = L"60658#the message store is full";
       EXPECT_EQ(ImportTone(7004, wav), KX_MESSAGE_STORE_FULL);
       // The second import fails with another code in the same session. KX_FAILED shows that the
       // status follows the latest failure, not the 60658 still in the log.
       g_failWith = L"5#refused";
       return ImportTone(7004, wav);
     },
     KX_FAILED, "Module: CAOS::SendMMFSRecord Code: 5, Text:refused"},
    {"lock refused by the directory",
     [](ClientStatus& t) {
       auto& s = static_cast<ClientStatusTable&>(t);
       ILDAPBean* admin = wdtest::LoginBean();
       wdtest::AddUser(admin, "sysadmin", "old pass");
       admin->Release();
       s.NewApp(7005, "Alpha");
       // The session gives up its own hold first, so that the second user can take the
       // application. That holder stays in scope until KXFileOpen has returned.
       EXPECT_EQ(KXFileClose(1, 7005), 0);
       Holder old("sysadmin", "old pass", 7005, "Alpha");
       EXPECT_EQ(old.result(), 0);
       wintest::ExpectBox("Corvala", "", IDYES);
       KXOpenRequest req = Request(7005, "Alpha");
       KXAppRecord rec{};
       return KXFileOpen(&req, &rec);
     },
     KX_OPEN_LOCKED_BY_OTHER, "Module: KXApplication::Close Code: 60776"},
    {"missing entry",
     [](ClientStatus&) {
       KXOpenRequest req = Request(7006, "Nobody");
       KXAppRecord rec{};
       return KXFileOpen(&req, &rec);
     },
     KX_FAILED, "Module: KXApplication::Open Code: 60777"},
    {"lost connection",
     [](ClientStatus& t) {
       auto& s = static_cast<ClientStatusTable&>(t);
       // Stopped only after the session has started, so the search fails rather than the login.
       // The expected log line leaves the code open.
       EXPECT_TRUE(wendrel::StopRoot(s.root_->path(), nullptr));
       KXAppListEntry* list = nullptr;
       int rc = KXFilesToDisplay(&list, 1, 1, 0);
       KXFreeAllocatedMemory(list);
       return rc;
     },
     KX_DIR_SEARCH, "Module: CLDAP::RetrieveApplicationList Code: "},
};

// Test names may hold only letters, digits and underscores, so "full disk" becomes full_disk. Row
// texts must still differ after this replacement. The cast keeps isalnum defined for negative
// chars.
INSTANTIATE_TEST_SUITE_P(Failures, ClientStatusTable, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

}  // namespace
}  // namespace kxtest
