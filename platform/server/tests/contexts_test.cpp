// Login contexts end after the root's idle time without use, and their
// secrets go with them: none stays valid, none accumulates.
#include "fixture.h"

#include "serverdir.h"

#include <corvala/atomicfile.h>
#include <gtest/gtest.h>
#include <ldap.h>

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

using namespace wdtest;

namespace {

class Contexts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    EXPECT_EQ(root_.Info().contextIdleSeconds, 43200) << "the default is 12 hours";
    ILDAPBean* admin = LoginBean();
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(AddUser(admin, "2001", "user-pw"));
    admin->Release();
    std::string conf;
    ASSERT_TRUE(cvfs::ReadWholeFile(root_.path() + "/server.conf", conf));
    ASSERT_TRUE(cvfs::WriteFileAtomic(root_.path() + "/server.conf", conf + "context_idle_seconds=3\n"));
  }
  // Whether the secret of a context id binds straight to the directory.
  bool Binds(const std::string& ctx) {
    LDAP* ld = nullptr;
    if (ldap_initialize(&ld, ("ldap://127.0.0.1:" + std::to_string(root_.Info().ldapPort)).c_str()) != LDAP_SUCCESS)
      return false;
    int v3 = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
    std::string secret = ctx.substr(ctx.find(':') + 1), dn = "userid=2001,o=Wendrel";
    berval cred{ber_len_t(secret.size()), secret.data()};
    int rc = ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    return rc == LDAP_SUCCESS;
  }
  // A directory object logged in with a context id alone, or null.
  ILDAPBean* ByContext(const std::string& ctx) {
    ILDAPBean* b = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
    Bstr server("127.0.0.1"), empty(""), uid("2001"), loc("2"), blank(" "), context(ctx);
    if (b && SUCCEEDED(b->Login(1, server, 389, 636, empty, empty, uid, loc, blank, context, 1, empty, empty))) return b;
    if (b) {
      EXPECT_EQ(ErrorCodes(b), std::vector<long>{49});
      b->Release();
    }
    return nullptr;
  }
  // The user entry's context records and secrets, as the server sees them.
  size_t Stored() {
    std::string why;
    LDAP* srv = wendrel::ServerConnect(root_.Info(), &why);
    EXPECT_NE(srv, nullptr) << why;
    if (!srv) return 0;
    char* attrs[] = {const_cast<char*>("wdcontext"), const_cast<char*>("userPassword"), nullptr};
    LDAPMessage* res = nullptr;
    size_t n = 0;
    if (ldap_search_ext_s(srv, "userid=2001,o=Wendrel", LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr, nullptr,
                          nullptr, 1, &res) == LDAP_SUCCESS) {
      LDAPMessage* e = ldap_first_entry(srv, res);
      berval** ctx = ldap_get_values_len(srv, e, "wdcontext");
      berval** pw = ldap_get_values_len(srv, e, "userPassword");
      n += size_t(ldap_count_values_len(ctx));
      for (int i = 0; pw && pw[i]; ++i) n += std::string(pw[i]->bv_val, pw[i]->bv_len).rfind("{SHA256}", 0) == 0;
      ldap_value_free_len(ctx);
      ldap_value_free_len(pw);
    }
    ldap_msgfree(res);
    ldap_unbind_ext_s(srv, nullptr, nullptr);
    return n;
  }
  TempRoot root_;
};

TEST_F(Contexts, AbandonedContextsEndAfterTheIdleTime) {
  std::vector<std::string> ids(50);
  for (std::string& id : ids) {
    ILDAPBean* b = LoginBean("2001", "user-pw", &id);
    ASSERT_NE(b, nullptr);
    b->Release();  // abandoned: no logout
  }
  EXPECT_TRUE(Binds(ids.front()));
  EXPECT_TRUE(Binds(ids.back()));
  EXPECT_EQ(Stored(), 100u);  // a record and a secret each
  // The watch of the root removes them once the idle time has passed.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Stored() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Stored(), 0u);
  for (const std::string& id : ids) {
    EXPECT_FALSE(Binds(id)) << id;
    ILDAPBean* b = ByContext(id);
    EXPECT_EQ(b, nullptr) << id;
    if (b) b->Release();
  }
  // A new login makes one context; the ended ones do not come back.
  std::string fresh;
  ILDAPBean* b = LoginBean("2001", "user-pw", &fresh);
  ASSERT_NE(b, nullptr);
  b->Release();
  EXPECT_EQ(Stored(), 2u);
  EXPECT_TRUE(Binds(fresh));
}

TEST_F(Contexts, AContextInUseLivesAndAnEndedOneIsRefusedByTheComponents) {
  std::string used, idle;
  ILDAPBean* a = LoginBean("2001", "user-pw", &used);
  ILDAPBean* b = LoginBean("2001", "user-pw", &idle);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->Release();
  ILDAPBean* user = ByContext(used);
  ASSERT_NE(user, nullptr);
  // Requests keep the used one alive well past the idle time.
  Bstr base(""), f("(objectClass=NETWLOCATION)"), attrs("locationid"), sort(""), c("");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(7);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(SUCCEEDED(user->Search(base, 2, f, attrs, 0, sort, 0, c))) << ErrorText(user, "");
    Drain(user);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(Binds(used));
  // The other one, unused, has ended; so has the first object's request
  // after its own idle time.
  EXPECT_FALSE(Binds(idle));
  IFileTransfer* ft = Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
  Bstr ictx(idle), tag("32"), svc("wdfilexfer"), share("_WDAOSFile_"), server("127.0.0.1");
  EXPECT_TRUE(FAILED(ft->Connect(ictx, tag, svc, share, server)));
  TakeComError();
  ft->Release();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_TRUE(FAILED(b->Search(base, 2, f, attrs, 0, sort, 0, c)));
  EXPECT_EQ(ErrorCodes(b), std::vector<long>{49});
  EXPECT_TRUE(FAILED(b->Search(base, 2, f, attrs, 0, sort, 0, c))) << "an ended login went on anonymously";
  b->Release();
  user->Release();
}

// A logout removes its context's record and secret whether the record is as
// its own login wrote it or another object using the context has written its
// last use anew since (each request does at an idle time this short).
TEST_F(Contexts, LogoutEndsTheContextWhoeverWroteItsLastUse) {
  for (bool movedOn : {false, true}) {
    SCOPED_TRACE(movedOn ? "written anew by another object" : "as the login wrote it");
    std::string ctx;
    ILDAPBean* a = LoginBean("2001", "user-pw", &ctx);
    ASSERT_NE(a, nullptr);
    ILDAPBean* other = nullptr;
    if (movedOn) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a later second
      other = ByContext(ctx);
      ASSERT_NE(other, nullptr);
    }
    EXPECT_EQ(Stored(), 2u);
    Bstr c(ctx);
    EXPECT_TRUE(SUCCEEDED(a->Logout(c))) << ErrorText(a, "");
    EXPECT_EQ(Stored(), 0u);
    EXPECT_FALSE(Binds(ctx));
    if (other) {
      Bstr base(""), f("(objectClass=NETWLOCATION)"), attrs("locationid"), sort(""), none("");
      EXPECT_TRUE(FAILED(other->Search(base, 2, f, attrs, 0, sort, 0, none)));
      EXPECT_EQ(ErrorCodes(other), std::vector<long>{49});
      other->Release();
    }
    a->Release();
  }
}

// The server's own connection is kept for the next object of the process,
// and one the directory closed meanwhile is not handed out again: after a
// restart of the server every login and lock still works.
TEST_F(Contexts, TheServersConnectionOutlivesARestartOfTheServer) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string ctx;
    ILDAPBean* b = LoginBean("2001", "user-pw", &ctx);
    ASSERT_NE(b, nullptr);
    Bstr c(ctx);
    EXPECT_TRUE(SUCCEEDED(b->Logout(c))) << ErrorText(b, "");
    b->Release();
    EXPECT_EQ(Stored(), 0u);
    std::string why;
    ASSERT_TRUE(wendrel::StopRoot(root_.path(), &why)) << why;
    ASSERT_TRUE(wendrel::StartRoot(root_.path(), &why)) << why;
  }
}

// Whether a server connection answers a search of the suffix's entry.
bool Answers(LDAP* ld) {
  LDAPMessage* res = nullptr;
  char* none[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
  int rc = ldap_search_ext_s(ld, "o=Wendrel", LDAP_SCOPE_BASE, "(objectClass=*)", none, 0, nullptr, nullptr, nullptr,
                             1, &res);
  ldap_msgfree(res);
  return rc == LDAP_SUCCESS;
}

// A connection given back is the next one taken; one the directory has
// closed meanwhile is dropped, and a new one taken in its place.
TEST_F(Contexts, AKeptServerConnectionIsTakenAgainUnlessTheServerClosedIt) {
  const wendrel::RootInfo info = root_.Info();
  std::string why;
  LDAP* first = wendrel::TakeServerConnection(info, &why);
  ASSERT_NE(first, nullptr) << why;
  ASSERT_TRUE(Answers(first));
  wendrel::GiveBackServerConnection(info, first);
  LDAP* again = wendrel::TakeServerConnection(info, &why);
  ASSERT_EQ(again, first) << "a new connection although one was kept";
  // The directory closes it (at the end of what it was sent).
  int fd = -1;
  ASSERT_EQ(ldap_get_option(again, LDAP_OPT_DESC, &fd), LDAP_OPT_SUCCESS);
  ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
  pollfd p{fd, POLLRDHUP, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "the directory did not close it";
  wendrel::GiveBackServerConnection(info, again);
  LDAP* fresh = wendrel::TakeServerConnection(info, &why);
  ASSERT_NE(fresh, nullptr) << why;
  EXPECT_TRUE(Answers(fresh)) << "a closed connection was handed out";
  wendrel::GiveBackServerConnection(info, fresh);
}

}  // namespace
