// The client session against a server that goes away, comes back, forgets
// the session's login, or is reached over TLS: the retry of a failed
// request, the relogin through the login library's password prompt, and
// the secure directory binding.
#include "clientfixture.h"

#include <kxlogin/kxlogin.h>
#include <server/serverroot.h>
#include <win/dlgtesthook.h>
#include <win/registry.h>
#include <win/testhook.h>
#include <windows.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <cstdlib>
#include <cstring>

#include "resource.h"

namespace kxtest {
namespace {

class ClientSession : public ServerTest {
 protected:
  void TearDown() override {
    ServerTest::TearDown();
    wintest::ResetDialogs();
  }
  // Starts the session on a context of the administrator's; that context.
  std::string StartOnContext(int sslLevel = 0, int sslPort = 636) {
    std::string ctx = ContextOf();
    EXPECT_FALSE(ctx.empty());
    started_ = true;
    rc_ = KXInitCorvala(0, 1, 0, "credential", "system", "127.0.0.1", 0, wdtest::kAdmin, 3, 0, ctx.c_str(), "2",
                        sslPort, sslLevel);
    return ctx;
  }
  // The server's version through the session: a directory request that
  // retries.
  int Version(std::string* out = nullptr) {
    char buf[64] = {};
    int rc = KXGetServerVersion(0, nullptr, buf);
    if (out) *out = buf;
    return rc;
  }
  void Restart() {
    std::string why;
    ASSERT_TRUE(wendrel::StopRoot(root_->path(), &why)) << why;
    ASSERT_TRUE(wendrel::StartRoot(root_->path(), &why)) << why;
  }
  // Ends a context at the server, as its own holder would.
  void EndContext(const std::string& ctx) {
    ILDAPBean* b = wdtest::LoginBean();
    ASSERT_NE(b, nullptr);
    wdtest::Bstr c(ctx);
    EXPECT_TRUE(SUCCEEDED(b->Logout(c)));
    b->Release();
  }
  int rc_ = -1;
};

// A request that fails because the server restarted is made again on a new
// directory object with the same login; nothing is asked.
TEST_F(ClientSession, ARestartedServerIsReconnectedWithoutAQuestion) {
  StartOnContext();
  ASSERT_EQ(rc_, 0);
  std::string before, after;
  ASSERT_EQ(Version(&before), 0);
  Restart();
  EXPECT_EQ(Version(&after), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  EXPECT_NE(Log().find("CLDAP::ReInit"), std::string::npos);
  // The session's other requests work on the new object too.
  NewApp(9301, "Alpha");  // its status is checked there
}

// A server that does not answer gets no relogin: the request fails with its
// own status and no dialog is shown.
TEST_F(ClientSession, AStoppedServerFailsTheRequestWithoutARelogin) {
  StartOnContext();
  ASSERT_EQ(rc_, 0);
  ASSERT_EQ(Version(), 0);
  std::string why;
  ASSERT_TRUE(wendrel::StopRoot(root_->path(), &why)) << why;
  EXPECT_EQ(Version(), KX_SESSION_FAILED);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  EXPECT_EQ(Log().find("KXCorvalaApp::Relogin"), std::string::npos);
}

// When the server no longer knows the session's login, the user is asked
// for the password again; the new login carries the request and the rest of
// the session. A wrong password keeps the prompt open for another try;
// Cancel fails the request with its own status.
TEST_F(ClientSession, AForgottenLoginAsksForThePasswordAgain) {
  struct Case {
    const char* what;
    bool answer;
    bool wrongFirst;
    int status;
  };
  const Case cases[] = {{"answered", true, false, 0},
                        {"answered after a wrong password", true, true, 0},
                        {"cancelled", false, false, KX_SESSION_FAILED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::string ctx = StartOnContext();
    ASSERT_EQ(rc_, 0);
    ASSERT_EQ(Version(), 0);
    EndContext(ctx);
    Restart();
    std::string user;
    wintest::ExpectDialog("#135", [&](HWND dlg) {
      char buf[64] = {};
      GetDlgItemTextA(dlg, IDC_RELOGIN_USERID, buf, sizeof buf);
      user = buf;
      if (!c.answer) return wintest::PressButton(dlg, IDC_RELOGIN_CANCEL);
      if (c.wrongFirst) {
        wintest::ExpectBox("", "Login Failed.  Please check log file and try again.", IDOK);
        wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, "wrong");
        wintest::PressButton(dlg, IDC_RELOGIN_OK);
        GetDlgItemTextA(dlg, IDC_RELOGIN_PASSWORD, buf, sizeof buf);
        EXPECT_STREQ(buf, "") << "the failed password stays in the prompt";
      }
      wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, wdtest::kPassword);
      wintest::PressButton(dlg, IDC_RELOGIN_OK);
    });
    EXPECT_EQ(Version(), c.status);
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(user, wdtest::kAdmin);
    std::string log = Log();
    if (c.answer) {
      EXPECT_NE(log.find("KXCorvalaApp::Relogin, Relogin succesfull"), std::string::npos) << log;
      // The rest of the session goes on under the new login, without asking.
      NewApp(9302, "Alpha");  // its status is checked there
      EXPECT_EQ(Version(), 0);
      EXPECT_EQ(wintest::VerifyDialogs(), "");
    } else {
      EXPECT_NE(log.find("KXCorvalaApp::Relogin, Relogin failed"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find(wdtest::kPassword), std::string::npos) << "the password reached the log";
    EXPECT_EQ(log.find(ctx), std::string::npos) << "the context id reached the log";
  }
}

// The customer profile's password minimum comes from the directory's
// security profile; without one the caller's value stays.
TEST_F(ClientSession, CustomerProfileGivesThePasswordMinimum) {
  StartOnContext();
  ASSERT_EQ(rc_, 0);
  short minLength = -5;
  EXPECT_EQ(KXGetCustProf(0, &minLength), 0);
  EXPECT_EQ(minLength, -5);
  ILDAPBean* admin = wdtest::LoginBean();
  ASSERT_NE(admin, nullptr);
  wdtest::Bstr c(""), dn("secprofid=1," + root_->Info().suffix), v("minpsswdlen~{value}~7"), r;
  ASSERT_TRUE(SUCCEEDED(admin->Add(c, dn, v, r.out())));
  admin->Release();
  EXPECT_EQ(KXGetCustProf(0, &minLength), 0);
  EXPECT_EQ(minLength, 7);
}

// With SSL the session binds over TLS, trusting the certificates that the
// login installed when the user logged in securely; without them the
// session is refused.
TEST_F(ClientSession, SecureBindingTrustsTheCertificateTheLoginInstalled) {
  struct Case {
    const char* what;
    int level;
    bool loginFirst;  // a secure login installs the server's certificate
    int status;
  };
  const Case cases[] = {
      {"every request over TLS", 1, true, 0},
      {"the login over TLS", 2, true, 0},
      {"no certificate installed", 1, false, KX_SESSION_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::string work = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
    ASSERT_EQ(std::system(("rm -rf '" + winpath::ConfigDir() + "/certdb' '" + work + "/certs'").c_str()), 0);
    ASSERT_TRUE(cvfs::MakeDirs(work + "/certs"));
    SetValue("datadir", work + "/certs/");
    SetValue("BinDir", prog_);  // the designer's folder holds no certificates
    int port = 636;  // the server root's TLS listener, wherever a restart puts it
    std::string ctx;
    if (c.loginFirst) {
      wintest::ExpectDialog("#135", [](HWND dlg) {
        wintest::ExpectBox("", "", IDYES);  // the new certificate is accepted
        wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, wdtest::kPassword);
        wintest::PressButton(dlg, IDC_RELOGIN_OK);
      });
      char context[64] = {}, encoded[64] = {};
      ASSERT_EQ(KXCorvalaRelogin(wdtest::kAdmin, "1", "Secure", "127.0.0.1", "2", c.level, port, context, encoded),
                KX_STATUS_OK);
      ctx = context;
    } else {
      ctx = ContextOf();
    }
    started_ = true;
    rc_ = KXInitCorvala(0, 1, 0, "credential", "Secure", "127.0.0.1", 0, wdtest::kAdmin, 3, 0, ctx.c_str(), "2", port,
                        c.level);
    EXPECT_EQ(rc_, c.status);
    if (c.status == 0) {
      EXPECT_EQ(Version(), 0);
      NewApp(9303, "Alpha");  // its status is checked there
      // A relogin of the secure session trusts the same database, asking nothing more.
      EndContext(ctx);
      Restart();
      wintest::ExpectDialog("#135", [](HWND dlg) {
        wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, wdtest::kPassword);
        wintest::PressButton(dlg, IDC_RELOGIN_OK);
      });
      EXPECT_EQ(Version(), 0);
      EXPECT_NE(Log().find("KXCorvalaApp::Relogin, Relogin succesfull"), std::string::npos);
    }
    EXPECT_NE(Log().find("SSL Port: " + std::to_string(port) + ", SSL Level: " + std::to_string(c.level)),
              std::string::npos);
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    EXPECT_EQ(wintest::Verify(), "");
  }
}

}  // namespace
}  // namespace kxtest
