// Logins through the login dialog and the relogin prompt against a test's
// own directory server, the designer launch and the certificate question.
#include <kxlogin/kxlogin.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <windows.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <server/valuetext.h>
#include <sys/stat.h>

#include <cstring>

#include "loginfixture.h"
#include "resource.h"

namespace logintest {
namespace {

constexpr const char* kUser = "2001";
constexpr const char* kPassword = "s3cret-Pw";

// One row of the refusal table. The prepare member is a plain function pointer, so its lambdas
// cannot capture anything and receive the fixture as an argument instead. The two defaults let a
// row that is not about the location or the system leave them out.
struct FailureCase {
  const char* what;
  void (*prepare)(LoginServer& t);
  const char* user;
  const char* password;
  const char* message;
  const char* location = "";
  const char* system = "Lab";
};

// The using declarations make these fixture members public, so that the table's lambdas can reach
// them through a LoginFailures reference. The static_cast in the lambdas is valid because the
// object passed is the running test, which TEST_F derives from this class.
class LoginFailures : public LoginServer {
 public:
  using LoginServer::AddSpecialUser;
  using LoginServer::AddUser;
  using LoginServer::SetDesignerFloor;
  using LoginServer::SetServerVersion;
  using LoginServer::root_;
};

// Each failure shows the connection's message, keeps the dialog open with
// the password cleared and OK disabled, and the login reports 60.
TEST_F(LoginFailures, EachRefusalShowsItsMessage) {
  // The password, administrator flag and state are set so that one thing is wrong per row. The
  // locked-out row, for instance, gives the right password for an administrator and differs from a
  // good login in state 1 alone.
  const FailureCase cases[] = {
      {"bad password", [](LoginServer& t) { static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true); }, kUser,
       "wrong", "Login Failed.  Please check log file and try again."},
      {"unknown user", [](LoginServer&) {}, "2999", kPassword, "Login Failed.  Please check log file and try again."},
      {"locked out", [](LoginServer& t) { static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true, 1); }, kUser,
       kPassword, "Login Failed.  Please contact your administrator."},
      {"not an administrator",
       [](LoginServer& t) { static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, false); }, kUser, kPassword,
       "Access Denied for User: 2001"},
      {"server below the version floor",
       [](LoginServer& t) {
         // The account is a valid administrator, so the server version is what gets this login
         // refused.
         static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true);
         static_cast<LoginFailures&>(t).SetServerVersion("02.49.99.99");
       },
       kUser, kPassword,
       "You are connecting to Wendrel Server version 02.49.99.99.\nThis Wendrel release is not supported by your "
       "Corvala client."},
      {"server not answering",
       [](LoginServer& t) {
         // The account has to be written while the server still answers, so stopping the server
         // comes second.
         static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true);
         ASSERT_TRUE(wendrel::StopRoot(static_cast<LoginFailures&>(t).root_->path(), nullptr));
       },
       kUser, kPassword, "Could not connect to AOS server."},
      {"unknown location", [](LoginServer& t) { static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true); },
       kUser, kPassword, "Could not determine a location ID from Location: Nowhere.", "Nowhere"},
      // Unescaped, the star would match every location.
      {"location with filter characters",
       [](LoginServer& t) { static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true); }, kUser, kPassword,
       "Could not determine a location ID from Location: *.", "*"},
      {"special user without the application",
       [](LoginServer& t) {
         // Neither 132 nor 320 is the id 32 that lets a special user in further down, though both
         // contain its digits. The row is refused only if ids are compared whole and not as text
         // within the list.
         static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, false);
         static_cast<LoginFailures&>(t).AddSpecialUser(kUser, "132~{mv}~320");
       },
       kUser, kPassword, "Access Denied for User: 2001"},
      {"designer below the server's floor",
       [](LoginServer& t) {
         static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true);
         static_cast<LoginFailures&>(t).SetDesignerFloor("~");  // above every version text
       },
       kUser, kPassword, "This version of Corvala is not supported by the Wendrel Server."},
      {"dial-up without a dialer",
       [](LoginServer& t) { static_cast<LoginFailures&>(t).AddUser(kUser, kPassword, true); }, kUser, kPassword,
       "Error: Dial-up networking is not available on this machine.", "", "Dial"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already run SetUp once before the body. Tearing down and setting up again
    // gives each row a fresh server, which matters after the row that stops it and for rows that
    // add the same user id with other rights.
    TearDown();
    SetUp();
    AddSystem("Lab");
    // Both systems are present in every round, and the row's system name picks which one is chosen
    // from the list.
    AddSystem("Dial", 0, 636, CSystemInfo::kDialUp);
    c.prepare(*this);
    wintest::ExpectDialog("#102", [&](HWND dlg) {
      // FillLogin ends by pressing OK, and the failure box comes up during that press. Once
      // FillLogin returns, the attempt is over and the dialog can be inspected.
      wintest::ExpectBox("", c.message, IDOK);
      FillLogin(dlg, c.user, c.password, c.system, c.location);
      EXPECT_EQ(DlgText(dlg, IDC_PASSWORD), "") << "the password is cleared";
      EXPECT_EQ(DlgText(dlg, IDC_USERID), c.user) << "the user id stays";
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGIN_OK)));
      // A refused login leaves the dialog running, so it has to be cancelled here for
      // KXCorvalaLogin to return.
      wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
    });
    EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    EXPECT_EQ(wintest::Verify(), "");
    std::string report;
    EXPECT_FALSE(cvfs::ReadWholeFile(StandinReport(), report)) << "no designer after a failed login";
    EXPECT_EQ(Log().find(c.password), std::string::npos) << "the password reached the log";
  }
}

// Follows one good login from the dialog into the started designer: its arguments, the secrets
// handed over separately, the command line the system shows, and finally whether the session it
// was given is usable.
TEST_F(LoginServer, GoodLoginStartsTheDesignerWithTheSessionOffTheCommandLine) {
  AddUser(kUser, kPassword, true);
  // Port 1636 differs from the 636 used by the other tests, so finding it among the arguments
  // shows that it came from this system's entry.
  AddSystem("Lab", 0, 1636);
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    EXPECT_EQ(DlgText(dlg, IDC_SSL_STATUS), "") << "<new system> is selected first";
    FillLogin(dlg, kUser, kPassword, "Lab");
  });
  ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  std::string report = WaitForReport();
  ASSERT_FALSE(report.empty()) << "the designer did not start";

  // Values and their colons are separate arguments, and the report has one "arg" line for each.
  // "Main hall" must therefore arrive as one argument despite its space.
  std::string expectedArgs;
  for (const char* a : {"Corvala", ":", "Main hall", ":", "Lab", ":", "0", ":", "127.0.0.1", ":", "0", ":", "0", ":",
                        "0", ":", kUser, ":", "0", ":", "1", ":", "1", ":", "*", ":", "2", ":", "*", ":", "1636",
                        ":", "0", ":", "10000001"})
    expectedArgs += std::string("arg ") + a + "\n";
  // Only the beginning is compared, because the report goes on with the channel, environment and
  // command line entries checked below.
  EXPECT_EQ(report.substr(0, expectedArgs.size()), expectedArgs) << report;

  // The channel holds the context id and the encoded password.
  size_t c = report.find("channel ");
  ASSERT_NE(c, std::string::npos);
  // "channel " is 8 characters long, so the id begins at c + 8 and runs up to the line's end. A
  // line "channel 2001:abc" yields "2001:abc".
  std::string contextId = report.substr(c + 8, report.find('\n', c) - c - 8);
  // Searching backwards from position 0 can match only at the start, so this checks that the id
  // begins with "2001:".
  EXPECT_EQ(contextId.rfind(std::string(kUser) + ":", 0), 0u) << contextId;
  wdtest::Bstr plain(kPassword), encoded;
  // The expected text is computed with the same encoder rather than written down, which relies on
  // the encoder giving equal output for equal input.
  auto* enc = wdtest::Create<IPwdEncoder>(L"Wendrel.PwdEncoder", IID_IPwdEncoder);
  ASSERT_NE(enc, nullptr);
  ASSERT_TRUE(SUCCEEDED(enc->Encode(plain, encoded.out())));
  enc->Release();
  EXPECT_NE(report.find("encoded " + encoded.str() + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("env gone"), std::string::npos);

  // The kernel's view of the designer's command line holds neither secret.
  size_t k = report.find("cmdline ");
  ASSERT_NE(k, std::string::npos);
  // Takes everything from the "cmdline " entry to the end of the report, which leaves out the
  // channel and encoded entries that precede it if they are printed first.
  std::string cmdline = report.substr(k);
  EXPECT_EQ(cmdline.find(contextId), std::string::npos);
  EXPECT_EQ(cmdline.find(encoded.str()), std::string::npos);
  EXPECT_EQ(cmdline.find(kPassword), std::string::npos);
  // This match shows that a real command line was captured, so the three absence checks above were
  // made on meaningful text.
  EXPECT_NE(cmdline.find(" : Lab : "), std::string::npos);

  // The context the designer got is a live login of the user.
  ILDAPBean* bean = wdtest::Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  ASSERT_NE(bean, nullptr);
  wdtest::Bstr server("127.0.0.1"), empty(""), loc("2"), ctx(contextId), ver("1"), addr("127.0.0.1");
  // The user and password are not passed, so the call can succeed only through the context id
  // taken from the designer's report.
  EXPECT_TRUE(SUCCEEDED(bean->Login(1, server, 389, 636, empty, empty, empty, loc, empty, ctx, 1, ver, addr)));
  bean->Release();
  std::string log = Log();
  EXPECT_NE(log.find("Corvala launched successfully"), std::string::npos);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(contextId), std::string::npos);
}

// While a designer runs (it holds its start-up event) a login says so with
// the dialog still open, and starts nothing; once it ended, the login goes on.
TEST_F(LoginServer, ASecondLoginWhileADesignerRunsSaysSoBeforeTheDialogCloses) {
  AddUser(kUser, kPassword, true);
  AddSystem("Lab", 0, 1636);
  // Stands in for a running designer. The event is created signalled and with automatic reset, and
  // its name is what the login looks for.
  HANDLE designer = CreateEventA(nullptr, FALSE, TRUE, "CorvalaStartupEvent");
  ASSERT_NE(designer, nullptr);
  // If the event had existed already, someone else would hold a handle too, and closing ours below
  // would not make the name disappear.
  ASSERT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::ExpectBox("Corvala", "Cannot run more than one instance of Corvala.", IDOK);
    FillLogin(dlg, kUser, kPassword, "Lab");
    // Verifying inside the handler proves that the box came up while the dialog was still open,
    // and not after the login call had returned.
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays";
    // This is the last handle, so closing it destroys the named event and the next attempt no
    // longer sees a running designer.
    CloseHandle(designer);
    // Nothing is typed again before this press. Unlike a failed login, this refusal must therefore
    // leave the password in the field, since OK is disabled without one.
    wintest::PressButton(dlg, IDC_LOGIN_OK);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  EXPECT_FALSE(WaitForReport().empty()) << "the designer started after the first one ended";
}

// A special user allowed the application, and a user of a location found by
// its name: each logs in, with the location id on the designer's line.
TEST_F(LoginServer, SpecialUsersAndNamedLocationsLogIn) {
  // One row per way of being let in. The administrator flag is false for the special user, so that
  // row can pass only through its list of applications.
  struct Case {
    const char* what;
    bool administrator;
    const char* specialApps;  // null: none
    const char* locationId;
    const char* locationName;
  };
  const Case cases[] = {
      {"special user", false, "132~{mv}~32", "2", ""},
      {"named location", true, nullptr, "7", "North"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddSystem("Lab");
    // The location entry ties the typed name "North" to id 7. The row that uses it must show 7,
    // not the name, on the designer's line.
    AddLocation("7", "North");
    AddUser(kUser, kPassword, c.administrator, 0, c.locationId);
    if (c.specialApps) AddSpecialUser(kUser, c.specialApps);
    wintest::ExpectDialog("#102", [&](HWND dlg) { FillLogin(dlg, kUser, kPassword, "Lab", c.locationName); });
    ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
    std::string report = WaitForReport();
    // Counting the values from zero at "Corvala", without the colons, the location id is number
    // 13, between two stars. Matching the stars as well keeps a 2 or 7 elsewhere in the report
    // from satisfying the check.
    std::string field13 = std::string("arg *\narg :\narg ") + c.locationId + "\narg :\narg *\n";
    EXPECT_NE(report.find(field13), std::string::npos) << report;
  }
}

// A launch that cannot start the designer is shown; the login still counts.
TEST_F(LoginServer, AFailedLaunchIsShownAndTheLoginStillCounts) {
  // One row per reason why the designer cannot start, with the log text that tells them apart. The
  // message box is the same for both.
  struct Case {
    const char* what;
    const char* binDir;  // null: no value
    const char* logged;
  };
  const Case cases[] = {
      {"no BinDir", nullptr, "Corvala Launcher: BinDir registry entry not found!"},
      {"no program there", "/nonexistent/bin/", "Error launching Corvala. errno = 2, Error text: \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddUser(kUser, kPassword, true);
    AddSystem("Lab");
    HKEY k;
    // This must come after SetUp, which writes a usable BinDir that the case then replaces or
    // removes. RegOpenKeyA opens an existing key and does not create one.
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala", &k), ERROR_SUCCESS);
    // Registry strings are stored with their terminating null, hence the length plus one.
    if (c.binDir)
      RegSetValueExA(k, "BinDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.binDir), DWORD(std::strlen(c.binDir) + 1));
    else
      RegDeleteValueA(k, "BinDir");
    RegCloseKey(k);
    wintest::ExpectDialog("#102", [&](HWND dlg) {
      wintest::ExpectBox("", "Failed to launch Corvala.", IDOK);
      FillLogin(dlg, kUser, kPassword, "Lab");
    });
    // The handler presses nothing after the failure box, so the dialog must close by itself once
    // the login has succeeded, even though the launch did not.
    EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
  }
}

// Covers both ends of the relogin contract: on success the caller's two 64-byte buffers are
// filled, and on cancel their contents stay as they were.
TEST_F(LoginServer, ReloginFillsTheBuffersAndCancelLeavesThem) {
  AddUser(kUser, kPassword, true);
  char contextId[64], encoded[64];
  // The buffers are filled with '#' and hold no terminator, so the string checks after the call
  // depend on the relogin writing a terminated string into each.
  std::memset(contextId, '#', sizeof contextId);
  std::memset(encoded, '#', sizeof encoded);
  wintest::ExpectDialog("#135", [&](HWND dlg) {
    EXPECT_EQ(DlgText(dlg, IDC_RELOGIN_USERID), kUser);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_RELOGIN_USERID)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_RELOGIN_OK))) << "OK waits for a password";
    // A wrong password first: the prompt stays with the password cleared.
    wintest::ExpectBox("", "Login Failed.  Please check log file and try again.", IDOK);
    // The same prompt takes both attempts. The second password is typed into the field that the
    // first failure has emptied, and its OK ends the dialog.
    wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, "nope");
    wintest::PressButton(dlg, IDC_RELOGIN_OK);
    EXPECT_EQ(DlgText(dlg, IDC_RELOGIN_PASSWORD), "");
    wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, kPassword);
    wintest::PressButton(dlg, IDC_RELOGIN_OK);
  });
  ASSERT_EQ(KXCorvalaRelogin(kUser, "\x01", "Lab", "127.0.0.1", "2", 0, 636, contextId, encoded), KX_STATUS_OK);
  EXPECT_EQ(std::string(contextId).rfind(std::string(kUser) + ":", 0), 0u);
  EXPECT_GT(std::strlen(encoded), 0u);
  // A length of at most 63 leaves room for the terminator in the 64-byte buffer.
  EXPECT_LT(std::strlen(encoded), 64u);

  // A known text in both buffers makes any write by the cancelled call visible.
  char c2[64] = "keep", e2[64] = "keep";
  wintest::ExpectDialog("#135", [&](HWND dlg) { wintest::PressButton(dlg, IDC_RELOGIN_CANCEL); });
  EXPECT_EQ(KXCorvalaRelogin(kUser, "\x01", "Lab", "127.0.0.1", "2", 0, 636, c2, e2), KX_STATUS_FAILED);
  EXPECT_STREQ(c2, "keep");
  EXPECT_STREQ(e2, "keep");
}

// Starts the designer from given values without the login dialog; only the password is asked for,
// through the relogin prompt. No AddSystem is needed, since the address, port and level come in as
// arguments.
TEST_F(LoginServer, LaunchLogsInAgainThenStartsTheDesigner) {
  AddUser(kUser, kPassword, true);
  // The relogin names the system by its server address, so the certificate
  // of "127.0.0.1" is asked for.
  wintest::ExpectDialog("#135", [&](HWND dlg) {
    wintest::ExpectBox("", "", IDYES);
    wintest::TypeText(dlg, IDC_RELOGIN_PASSWORD, kPassword);
    wintest::PressButton(dlg, IDC_RELOGIN_OK);
  });
  ASSERT_EQ(KXLaunchCorvala("Hall", "Lab", "127.0.0.1", kUser, "1", "unused", "2", "unused", 2, 636), KX_STATUS_OK);
  std::string report = WaitForReport();
  EXPECT_NE(report.find("arg Hall\narg :\narg Lab\n"), std::string::npos) << report;
  // The two numbers before 10000001 are the port 636 and the SSL level 2 from the call, in the
  // reverse of the order in which they were passed.
  EXPECT_NE(report.find("arg 636\narg :\narg 2\narg :\narg 10000001\n"), std::string::npos) << report;
}

// An expired password is changed through the password-change dialog, whose
// checks come first; afterwards only the new password binds.
TEST_F(LoginServer, ExpiredPasswordIsChangedAndTheOldOneNoLongerBinds) {
  // State 2 is what makes the login ask for a new password, even though the current one is
  // correct.
  AddUser(kUser, kPassword, true, 2);
  AddSystem("Lab");
  const char* fresh = "n3w~{mv}~pass";  // separators inside a password stay text
  // One attempt within a single password dialog. The focus member names the control that must have
  // the focus after a refusal and is not looked at in the accepted row.
  struct Step {
    const char* current;
    const char* next;
    const char* again;
    const char* message;  // null: accepted
    int focus;
  };
  // The steps run in this order in the same open dialog. The accepted one has to be last, because
  // it closes the dialog and later typing would have no target.
  const Step steps[] = {
      {"", "a", "a", "The current password must be entered before the account password can be changed.", IDC_PWD_CURRENT},
      {"other", "a", "a", "The old password is not correct.", IDC_PWD_CURRENT},
      {kPassword, "", "a", "The new password must be entered twice before it can be changed.", IDC_PWD_REENTER},
      {kPassword, "abc", "abd", "The two instances of the new password do not match.", IDC_PWD_REENTER},
      {kPassword, kPassword, kPassword, "The new and old passwords are the same.", IDC_PWD_NEW},
      {kPassword, fresh, fresh, nullptr, 0},
  };
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    // Queued from inside the login handler and ahead of FillLogin, because the password dialog
    // opens during the OK press of the login dialog.
    wintest::ExpectDialog("#134", [&](HWND pwd) {
      for (const Step& s : steps) {
        SCOPED_TRACE(s.message ? s.message : "accepted");
        wintest::TypeText(pwd, IDC_PWD_CURRENT, s.current);
        wintest::TypeText(pwd, IDC_PWD_NEW, s.next);
        wintest::TypeText(pwd, IDC_PWD_REENTER, s.again);
        if (s.message) wintest::ExpectBox("Password Change", s.message, IDOK);
        wintest::PressButton(pwd, IDOK);
        // After the accepted step the dialog is gone, so the focus is checked for refusals only.
        if (s.message) {
          EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
        }
      }
    });
    // No second OK follows. The login goes on with the new password within the same press once the
    // change has been accepted.
    FillLogin(dlg, kUser, kPassword, "Lab");
  });
  ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  EXPECT_FALSE(WaitForReport().empty());
  // LoginBean gives null when the login fails. Otherwise the caller owns the bean and has to
  // release it, also on the path where the test has already failed.
  ILDAPBean* old = wdtest::LoginBean(kUser, kPassword);
  EXPECT_EQ(old, nullptr) << "the old password still binds";
  if (old) old->Release();
  // Logging in with the whole text shows that it was stored as one value and not split at "~{mv}~"
  // into "n3w" and "pass".
  ILDAPBean* now = wdtest::LoginBean(kUser, fresh);
  EXPECT_NE(now, nullptr) << "the new password does not bind";
  if (now) now->Release();
  EXPECT_EQ(Log().find(fresh), std::string::npos);
}

// Each password the directory's policy refuses is named in a warning and the
// change is asked for again; the accepted one logs in and binds afterwards.
TEST_F(LoginServer, RefusedNewPasswordsAreAskedForAgain) {
  AddUser(kUser, kPassword, true, 2);
  // The minimum length of 4 separates the two warnings. "k9#" has 3 characters and is too short,
  // while the four trivial passwords have exactly 4 and so get past the length check to be refused
  // for their pattern.
  AddSecurityProfile(4);
  AddSystem("Lab");
  // One password dialog per round: the directory refuses after the dialog has closed, so the
  // change is asked for again in a new one.
  struct Round {
    const char* fresh;
    const char* warning;  // null: accepted
  };
  const Round rounds[] = {
      {"k9#", "The new password was not long enough for this server.  Please try again."},
      {"2001", "A trivial password was entered.  Please try again."},  // the mailbox number
      {"7777", "A trivial password was entered.  Please try again."},
      {"2345", "A trivial password was entered.  Please try again."},
      {"dcba", "A trivial password was entered.  Please try again."},
      {"n3w-Pass-1", nullptr},
  };
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    for (const Round& r : rounds) {
      // The handlers run later, during FillLogin, when this loop is over. Capturing r by reference
      // is still valid because it refers to an element of rounds, which outlives the login call.
      wintest::ExpectDialog("#134", [&r](HWND pwd) {
        wintest::TypeText(pwd, IDC_PWD_CURRENT, kPassword);
        wintest::TypeText(pwd, IDC_PWD_NEW, r.fresh);
        wintest::TypeText(pwd, IDC_PWD_REENTER, r.fresh);
        if (r.warning) wintest::ExpectBox("Password Change", r.warning, IDOK);
        wintest::PressButton(pwd, IDOK);
      });
    }
    FillLogin(dlg, kUser, kPassword, "Lab");
  });
  ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  // An empty result here means that all six password dialogs were opened, one for each round.
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_FALSE(WaitForReport().empty());
  ILDAPBean* now = wdtest::LoginBean(kUser, "n3w-Pass-1");
  EXPECT_NE(now, nullptr) << "the accepted password does not bind";
  if (now) now->Release();
  // The list includes "2001", which is also the user id. The check therefore fails as soon as the
  // log mentions the user id during this login, not just when a password is written.
  for (const Round& r : rounds) EXPECT_EQ(Log().find(r.fresh), std::string::npos) << r.fresh;
}

// A password used before is refused and asked for again; a refusal of any
// other kind ends the change and the login.
TEST_F(LoginServer, ReusedPasswordAndOtherRefusals) {
  AddUser(kUser, kPassword, true);
  AddSecurityProfile(4);
  AddSystem("Lab");
  // A change through the directory puts the first password into the history.
  {
    ILDAPBean* u = wdtest::LoginBean(kUser, kPassword);
    ASSERT_NE(u, nullptr);
    // The user changes their own password here, giving the new value first and the current one
    // second. Afterwards "second-Pw" is the valid password and the original one is history.
    wdtest::Bstr dn("userid=" + std::string(kUser) + "," + root_->Info().suffix),
        v(wendrel::FormatValueString({{"usermailboxpsswd", {"second-Pw", kPassword}}})), c("");
    ASSERT_TRUE(SUCCEEDED(u->Modify(dn, v, c)));
    u->Release();
  }
  // The state is set after the change above, because an account in state 2 could not have logged
  // in to make it.
  SetAccountState(kUser, 2);
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::ExpectDialog("#134", [](HWND pwd) {
      wintest::TypeText(pwd, IDC_PWD_CURRENT, "second-Pw");
      wintest::TypeText(pwd, IDC_PWD_NEW, kPassword);
      wintest::TypeText(pwd, IDC_PWD_REENTER, kPassword);
      wintest::ExpectBox("Password Change", "A previous password cannot be re-used.  Please try again.", IDOK);
      wintest::PressButton(pwd, IDOK);
    });
    // The reuse refusal leads to a second password dialog, which gets its own handler. No third
    // one is queued, since the next failure must not be retried.
    wintest::ExpectDialog("#134", [this](HWND pwd) {
      wintest::TypeText(pwd, IDC_PWD_CURRENT, "second-Pw");
      wintest::TypeText(pwd, IDC_PWD_NEW, "third-Pw");
      wintest::TypeText(pwd, IDC_PWD_REENTER, "third-Pw");
      // The server goes away: no retry, the change fails.
      ASSERT_TRUE(wendrel::StopRoot(root_->path(), nullptr));
      wintest::ExpectBox("", "The password could not be changed.", IDOK);
      wintest::PressButton(pwd, IDOK);
    });
    FillLogin(dlg, kUser, "second-Pw", "Lab");
    // The failed change returns to the login dialog, which stays open until it is cancelled.
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  EXPECT_EQ(wintest::Verify(), "");
}

// Cancelling the password dialog must count as a failed login and leave the login dialog open, so
// the handler cancels that one too.
TEST_F(LoginServer, CancelledPasswordChangeFailsTheLogin) {
  AddUser(kUser, kPassword, true, 2);
  AddSystem("Lab");
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::ExpectDialog("#134", [&](HWND pwd) { wintest::PressButton(pwd, IDCANCEL); });
    wintest::ExpectBox("", "Password change canceled by user.", IDOK);
    FillLogin(dlg, kUser, kPassword, "Lab");
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
  // The null result comes from the account still being in state 2. It does not mean that the
  // password was changed.
  ILDAPBean* old = wdtest::LoginBean(kUser, kPassword);
  EXPECT_EQ(old, nullptr) << "an expired account still reports its state";
  if (old) old->Release();
}

// State 3 is only a warning. No password dialog is queued, and the login has to succeed in one go
// and leave the warning's code in the log.
TEST_F(LoginServer, ExpiringPasswordLogsInWithoutAChange) {
  AddUser(kUser, kPassword, true, 3);
  AddSystem("Lab");
  wintest::ExpectDialog("#102", [&](HWND dlg) { FillLogin(dlg, kUser, kPassword, "Lab"); });
  ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  EXPECT_FALSE(WaitForReport().empty());
  EXPECT_NE(Log().find("Ignoring user pwd expiring warning from LDAP (code #36110)."), std::string::npos);
}

// --- the certificate question -------------------------------------------------------

std::string CertList() {
  std::string out;
  // Lists the NSS database that the login keeps in its configuration directory. Error output is
  // discarded, so a failed listing adds nothing to the result.
  std::string cmd = "certutil -L -d sql:" + winpath::ConfigDir() + "/certdb 2>/dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Three logins share one server and one certificate store, because the second and third depend on
// what the first one installed.
TEST_F(LoginServer, FirstSecureLoginAsksAndTheNextAsksNothing) {
  AddUser(kUser, kPassword, true);
  AddSystem("Secure", 2, 636);
  std::string fingerprintSeen;
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::ExpectBox("", "", IDYES);
    FillLogin(dlg, kUser, kPassword, "Secure");
  });
  ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  ASSERT_FALSE(wintest::BoxesSeen().empty());
  // The fingerprint changes with every server certificate, so the text is examined after the fact
  // instead of being given with the expectation.
  std::string question = wintest::BoxesSeen().front().text;
  EXPECT_NE(question.find("Secure"), std::string::npos) << question;
  EXPECT_NE(question.find("SHA-256 fingerprint:\n"), std::string::npos) << question;
  // The type may carry icon or default-button bits as well, so only the yes/no bits are compared.
  EXPECT_EQ(wintest::BoxesSeen().front().type & MB_YESNO, static_cast<UINT>(MB_YESNO));
  EXPECT_FALSE(WaitForReport().empty());
  // Without removing the first designer's report, the next WaitForReport would find it at once and
  // pass even if no second designer started.
  std::remove(StandinReport().c_str());
  EXPECT_NE(CertList().find("Secure"), std::string::npos) << CertList();
  struct stat st{};
  EXPECT_EQ(stat((DataDir() + "Secure/Wendrel.cer").c_str(), &st), 0);
  EXPECT_EQ(stat((DataDir() + "Secure/Wendrel.ts").c_str(), &st), 0) << "the time stamp is fetched beside it";
  std::string pwdFiles = "ls -a " + winpath::ConfigDir() + "/certdb | grep -c pwd";
  // grep exits with a nonzero status when it counts no matching line, so nonzero is the good
  // result here.
  EXPECT_NE(std::system((pwdFiles + " >/dev/null").c_str()), 0) << "a password file was left behind";
  // Forgets the certificate question, so that the later checks on the boxes seen count only what
  // follows.
  wintest::Reset();

  // The second login trusts what was installed.
  wintest::ExpectDialog("#102", [&](HWND dlg) { FillLogin(dlg, kUser, kPassword, "Secure"); });
  ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
  EXPECT_TRUE(wintest::BoxesSeen().empty());
  EXPECT_FALSE(WaitForReport().empty());

  // A wrong password does not install the certificate again.
  std::string before = CertList();
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::ExpectBox("", "Login Failed.  Please check log file and try again.", IDOK);
    FillLogin(dlg, kUser, "wrong", "Secure");
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
  EXPECT_EQ(wintest::BoxesSeen().size(), 1u) << "only the failure was shown";
  // Log() covers all three logins. The search begins at the first start marker, after the one
  // permitted installation, so an installation during either later login would be found.
  EXPECT_EQ(Log().find("Adding server: Secure", Log().find("Start actual login.")), std::string::npos);
  EXPECT_EQ(CertList(), before);
}

// The user is asked at SSL level 1 as well. Answering No brings up the connection failure as a
// second box, and neither the store nor the data directory may keep anything.
TEST_F(LoginServer, RefusedCertificateLeavesTheStoreUnchanged) {
  AddUser(kUser, kPassword, true);
  AddSystem("Secure", 1, 636);
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::ExpectBox("", "", IDNO);
    wintest::ExpectBox("", "SSL connection could not be established.", IDOK);
    FillLogin(dlg, kUser, kPassword, "Secure");
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
  EXPECT_EQ(CertList().find("Secure"), std::string::npos);
  struct stat st{};
  EXPECT_NE(stat((DataDir() + "Secure/Wendrel.cer").c_str(), &st), 0) << "a refused certificate is not kept";
}

// A renewed server certificate fails the secure login; the forced check
// finds it newer and asks again with the new fingerprint. Accepted, it
// replaces the old one and the login goes through; refused, the old one
// stays and the login fails.
TEST_F(LoginServer, RenewedServerCertificateIsAskedForAgain) {
  // The answer to the second certificate question, and whether the login is then expected to
  // succeed.
  struct Case {
    int answer;
    bool loggedIn;
  };
  for (const Case c : {Case{IDYES, true}, Case{IDNO, false}}) {
    SCOPED_TRACE(c.answer == IDYES ? "accepted" : "refused");
    TearDown();
    SetUp();
    AddUser(kUser, kPassword, true);
    AddSystem("Secure", 2, 636);
    // The first login accepts the original certificate in both cases, so that there is an
    // installed one to replace or to keep.
    wintest::ExpectDialog("#102", [&](HWND dlg) {
      wintest::ExpectBox("", "", IDYES);
      FillLogin(dlg, kUser, kPassword, "Secure");
    });
    ASSERT_EQ(KXCorvalaLogin(), KX_STATUS_OK);
    ASSERT_FALSE(WaitForReport().empty());
    std::remove(StandinReport().c_str());
    // The question has to be copied before Reset, which clears the list of boxes seen.
    std::string firstQuestion = wintest::BoxesSeen().at(0).text;
    wintest::Reset();
    std::string installed;
    ASSERT_TRUE(cvfs::ReadWholeFile(DataDir() + "Secure/Wendrel.cer", installed));

    // The server gets a new certificate.
    const std::string root = root_->path();
    ASSERT_TRUE(wendrel::StopRoot(root, nullptr));
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + root +
                      "/tls/server.key' -out '" + root + "/tls/server.crt' -days 30 -subj /CN=localhost -addext "
                      "subjectAltName=DNS:localhost,IP:127.0.0.1 >/dev/null 2>&1 && cp '" + root +
                      "/tls/server.crt' '" + root + "/files/d/tavrin/ssl/Wendrel.cer'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(wendrel::StartRoot(root, nullptr));

    // Taken after the server's renewal but before the login, so any difference later is the
    // login's doing.
    std::string before = CertList();
    wintest::ExpectDialog("#102", [&](HWND dlg) {
      wintest::ExpectBox("", "", c.answer);
      // Refusing the new certificate is followed by the ordinary failure box and an open dialog.
      // Accepting it goes straight on to the login.
      if (!c.loggedIn) wintest::ExpectBox("", "Login Failed.  Please check log file and try again.", IDOK);
      FillLogin(dlg, kUser, kPassword, "Secure");
      if (!c.loggedIn) wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
    });
    EXPECT_EQ(KXCorvalaLogin(), c.loggedIn ? KX_STATUS_OK : KX_STATUS_FAILED);
    ASSERT_FALSE(wintest::BoxesSeen().empty());
    std::string question = wintest::BoxesSeen().at(0).text;
    EXPECT_NE(question, firstQuestion) << "the question shows the new fingerprint";
    std::string now;
    ASSERT_TRUE(cvfs::ReadWholeFile(DataDir() + "Secure/Wendrel.cer", now));
    if (c.loggedIn) {
      // Compares the file's contents rather than its presence, since a certificate from the first
      // login exists in both cases.
      EXPECT_NE(now, installed);
      EXPECT_FALSE(WaitForReport().empty());
    } else {
      EXPECT_EQ(now, installed) << "a refused certificate does not replace the installed one";
      EXPECT_EQ(CertList(), before);
    }
  }
}

}  // namespace
}  // namespace logintest
