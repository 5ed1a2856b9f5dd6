// Application locks: granted as 60775 with the paths, refused to a second
// user by the directory itself, and safe under two racing processes.
#include "fixture.h"

#include <corvala/atomicfile.h>

#include <gtest/gtest.h>
#include <ldap.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

using namespace wdtest;

namespace {

const int kCust = 1, kApp = 4242;

std::string AppFilter(const std::string& user) {
  return "(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC-" + user + ")(lockinguser=" + user + "))";
}

HRESULT LockApp(ILDAPBean* b, const std::string& user, bool unlock) {
  Bstr base(""), f(unlock ? "(&(objectclass=APPLICATION)(apppreviousvernum=65535))" : AppFilter(user)), c("");
  return b->Lock(base, 2, kCust, kApp, f, unlock ? 1 : 0, c);
}

bool Granted(ILDAPBean* b) {
  for (long c : ErrorCodes(b))
    if (c == 60775) return true;
  return false;
}

class Locks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    admin_ = LoginBean();
    ASSERT_NE(admin_, nullptr);
    ASSERT_TRUE(AddUser(admin_, "2001", "other"));
    suffix_ = root_.Info().suffix;
    // A new application is created locked by its creator.
    Bstr c(""), dn("appid=" + std::to_string(kApp) + "+customerid=1," + suffix_),
        v("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC-1000~{attrib}~lockinguser~{value}~1000~{attrib}~"
          "appname~{value}~Main"),
        r;
    HRESULT hr = admin_->Add(c, dn, v, r.out());
    ASSERT_TRUE(FAILED(hr));  // granted is reported as a failure carrying 60775
    ASSERT_TRUE(Granted(admin_));
    EXPECT_EQ(ErrorText(admin_, "newedfilepath"), "d:\\tavrin\\apps\\1_4242_50100.ed");
    EXPECT_EQ(ErrorText(admin_, "appvernum"), "50100");
    // A second creation of the same application is refused.
    ASSERT_TRUE(FAILED(admin_->Add(c, dn, v, r.out())));
    EXPECT_FALSE(Granted(admin_));
  }
  void TearDown() override {
    if (admin_) admin_->Release();
  }
  TempRoot root_;
  ILDAPBean* admin_ = nullptr;
  std::string suffix_;
};

TEST_F(Locks, TheDirectoryRefusesASecondHolder) {
  ILDAPBean* other = LoginBean("2001", "other");
  ASSERT_NE(other, nullptr);
  // Held by the creator: the other user's lock, unlock, commit and delete fail.
  EXPECT_TRUE(FAILED(LockApp(other, "2001", false)));
  EXPECT_FALSE(Granted(other));
  auto codes = ErrorCodes(other);
  EXPECT_NE(std::find(codes.begin(), codes.end(), 60776), codes.end());
  EXPECT_TRUE(FAILED(LockApp(other, "2001", true)));
  Bstr c(""), dn("appid=" + std::to_string(kApp) + "+customerid=1," + suffix_),
      commit("lockinguser~{value}~2001~{attrib}~lockingpc~{value}~PC-2001"), attack("lockinguser~{value}~2001");
  EXPECT_TRUE(FAILED(other->Modify(dn, commit, c)));
  EXPECT_FALSE(Granted(other));
  EXPECT_TRUE(FAILED(other->Delete(dn, c)));
  // Even the raw lock attribute cannot be written past the holder.
  Bstr raw("applockowner~{value}~userid=2001," + suffix_);
  EXPECT_TRUE(FAILED(other->Modify(dn, raw, c)));

  // The holder commits: granted with the committed and the next paths.
  ASSERT_TRUE(FAILED(admin_->Modify(dn, commit, c)));
  ASSERT_TRUE(Granted(admin_));
  EXPECT_EQ(ErrorText(admin_, "currentedfilepath"), "d:\\tavrin\\apps\\1_4242_50100.ed");
  EXPECT_EQ(ErrorText(admin_, "newedfilepath"), "d:\\tavrin\\apps\\1_4242_50101.ed");
  // The committed version is visible; the next working one hidden, after it.
  Bstr b(""), f("(&(objectClass=APPPROFILE)(appprofid=4242)(customerid=1))"), a("appvernum,visible,apppreviousvernum"),
      s("appvernum");
  ASSERT_TRUE(SUCCEEDED(admin_->Search(b, 2, f, a, 0, s, 0, c)));
  EXPECT_EQ(Drain(admin_), (std::vector<std::string>{"50100~{value}~1~{value}~65535",
                                                     "50101~{value}~0~{value}~50100"}));

  // Unlocked, the other user gets it, with the committed version as current.
  EXPECT_TRUE(SUCCEEDED(LockApp(admin_, "1000", true)));
  EXPECT_TRUE(FAILED(LockApp(other, "2001", false)));
  ASSERT_TRUE(Granted(other));
  EXPECT_EQ(ErrorText(other, "currentedfilepath"), "d:\\tavrin\\apps\\1_4242_50100.ed");
  Bstr paths;
  ASSERT_TRUE(SUCCEEDED(other->GetNext(paths.out())));
  EXPECT_EQ(paths.str(), "d:\\tavrin\\apps\\1_4242_50101.ed~{value}~d:\\tavrin\\apps\\1_4242_50100.ed");
  Bstr lf("(&(objectClass=APPLICATION)(appid=4242))"), la("lockinguser,lockingpc");
  ASSERT_TRUE(SUCCEEDED(admin_->Search(b, 2, lf, la, 0, s, 0, c)));
  EXPECT_EQ(Drain(admin_), std::vector<std::string>{"2001~{value}~PC-2001"});
  other->Release();
}

// A working version goes to the next holder unless it was changed and not
// committed; then the next lock starts a fresh copy.
TEST_F(Locks, AChangedWorkingVersionIsDroppedAtUnlock) {
  ASSERT_TRUE(SUCCEEDED(LockApp(admin_, "1000", true)));
  ASSERT_TRUE(FAILED(LockApp(admin_, "1000", false)));
  EXPECT_EQ(ErrorText(admin_, "appvernum"), "50100");  // unchanged: the same one
  Bstr c(""), prof("appprofid=4242+customerid=1+appvernum=50100," + suffix_), v("appdescr~{value}~edited");
  ASSERT_TRUE(SUCCEEDED(admin_->Modify(prof, v, c)));
  ASSERT_TRUE(SUCCEEDED(LockApp(admin_, "1000", true)));
  ASSERT_TRUE(FAILED(LockApp(admin_, "1000", false)));
  EXPECT_EQ(ErrorText(admin_, "appvernum"), "50101");
  // The edited one is marked deleted.
  Bstr b(""), a("appvernum"), s(""), del("(&(objectClass=APPPROFILE)(appprofid=4242)(appdeleted=1))");
  ASSERT_TRUE(SUCCEEDED(admin_->Search(b, 2, del, a, 0, s, 0, c)));
  EXPECT_EQ(Drain(admin_), std::vector<std::string>{"50100"});
}

TEST_F(Locks, TheApplicationLimitRefusesANewApplication) {
  std::string conf;
  ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/server.conf", conf));
  ASSERT_TRUE(cvfs::WriteFileAtomic(root_.path() + "/server.conf", conf + "applimit=1\n"));
  Bstr c(""), dn("appid=4243+customerid=1," + suffix_), v("volumeid~{value}~1~{attrib}~appname~{value}~Second"), r;
  EXPECT_TRUE(FAILED(admin_->Add(c, dn, v, r.out())));
  EXPECT_EQ(ErrorCodes(admin_), std::vector<long>{60910});
}

// The refusal is the directory's own: a client that talks LDAP directly, as
// the other user, can neither take, drop nor change the held lock.
TEST_F(Locks, RawDirectoryWritesCannotBreakALock) {
  wendrel::RootInfo info = root_.Info();
  LDAP* ld = nullptr;
  ASSERT_EQ(ldap_initialize(&ld, ("ldap://127.0.0.1:" + std::to_string(info.ldapPort)).c_str()), LDAP_SUCCESS);
  int v3 = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
  std::string me = "userid=2001," + suffix_, holder = "userid=1000," + suffix_, pw = "other";
  berval cred{ber_len_t(pw.size()), pw.data()};
  ASSERT_EQ(ldap_sasl_bind_s(ld, me.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr), LDAP_SUCCESS);
  std::string dn = "appid=" + std::to_string(kApp) + "+customerid=1," + suffix_;
  auto modify = [&](int op, const char* attr, std::string value) {
    char* vals[] = {value.data(), nullptr};
    LDAPMod m{op, const_cast<char*>(attr), {vals}};
    LDAPMod* mods[] = {&m, nullptr};
    return ldap_modify_ext_s(ld, dn.c_str(), mods, nullptr, nullptr);
  };
  EXPECT_NE(modify(LDAP_MOD_ADD, "applockowner", me), LDAP_SUCCESS);         // single-valued, held
  EXPECT_NE(modify(LDAP_MOD_REPLACE, "applockowner", me), LDAP_SUCCESS);     // not one's own to drop
  EXPECT_NE(modify(LDAP_MOD_DELETE, "applockowner", holder), LDAP_SUCCESS);  // selfwrite only
  EXPECT_EQ(modify(LDAP_MOD_REPLACE, "lockinguser", "2001"), LDAP_INSUFFICIENT_ACCESS);
  EXPECT_EQ(ldap_delete_ext_s(ld, dn.c_str(), nullptr, nullptr), LDAP_INSUFFICIENT_ACCESS);
  // Once free, taking someone else's name as holder is refused too.
  ASSERT_TRUE(SUCCEEDED(LockApp(admin_, "1000", true)));
  EXPECT_NE(modify(LDAP_MOD_ADD, "applockowner", holder), LDAP_SUCCESS);
  EXPECT_EQ(modify(LDAP_MOD_ADD, "applockowner", me), LDAP_SUCCESS);
  ldap_unbind_ext_s(ld, nullptr, nullptr);
}

// Two processes race lock/unlock rounds on one application; a shared counter
// of holders must never exceed one, and every granted lock is unlocked.
TEST_F(Locks, TwoProcessesRacingNeverBothHoldIt) {
  ASSERT_TRUE(SUCCEEDED(LockApp(admin_, "1000", true)));
  struct Shared {
    std::atomic<int> holders;
    std::atomic<int> overlaps;
    std::atomic<int> rounds[2];
    std::atomic<int> failedUnlocks;
  };
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* sh = new (mem) Shared{};
  const int kRoundsEach = 500;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      std::string user = k == 0 ? kAdmin : "2001";
      ILDAPBean* b = LoginBean(user, k == 0 ? kPassword : "other");
      if (!b) _exit(2);
      for (int attempts = 0; sh->rounds[k] < kRoundsEach && attempts < 200000; ++attempts) {
        LockApp(b, user, false);
        if (!Granted(b)) continue;
        if (sh->holders.fetch_add(1) != 0) sh->overlaps++;
        sh->holders.fetch_sub(1);
        if (FAILED(LockApp(b, user, true))) sh->failedUnlocks++;
        sh->rounds[k]++;
      }
      b->Release();
      _exit(0);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(sh->overlaps.load(), 0);
  EXPECT_EQ(sh->failedUnlocks.load(), 0);
  EXPECT_EQ(sh->rounds[0].load(), kRoundsEach);
  EXPECT_EQ(sh->rounds[1].load(), kRoundsEach);
  // No lost unlock: the lock is free at the end.
  Bstr b(""), f("(&(objectClass=APPLICATION)(appid=4242)(applockowner=*))"), a("appid"), s(""), c("");
  ASSERT_TRUE(SUCCEEDED(admin_->Search(b, 2, f, a, 0, s, 0, c)));
  EXPECT_TRUE(Drain(admin_).empty());
  munmap(mem, sizeof(Shared));
}

}  // namespace
