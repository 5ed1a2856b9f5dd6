// The system wizard: through the login dialog (add, edit, delete, kept
// across processes) and through its exported class (the pages' checks).
#include <kxlogin/kxlogin.h>
#include <kxwizard/kxwizard.h>
#include <win/dlgtesthook.h>
#include <win/help.h>
#include <win/testhook.h>
#include <windows.h>

#include <cstdio>

#include "loginfixture.h"
#include "resource.h"
#include "wizard/wizres.h"

namespace logintest {
namespace {

// Drives the login dialog and the system wizard as a user would and checks what they show, store
// and return. Each script is handed to ExpectDialog before the call that opens its dialog, runs
// while that dialog is up, and has to end it with a button so that the call can return. The wizard
// is reached in two ways: from the login dialog's Add and Edit button, where the result is read
// back from the store by another process, and directly through CSystemWizard::Edit, where it is
// read from the record passed in.
HWND Page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
// Pages count from 0: the server is on 1, the name on 2 and the SSL settings on 3.
void ShowPage(HWND sheet, int index) { SendMessageA(sheet, PSM_SETCURSEL, WPARAM(index), 0); }
std::string Caption(HWND h) {
  char buf[128] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

// What another process reads from the store.
std::string DumpStore() {
  // The program to run is named by the environment. Without it "false" runs, which prints nothing,
  // so the result is the same empty text as for a store without systems.
  std::string out;
  if (FILE* p = popen(cvfs::EnvOr("KXLOGIN_SYSTEMS_DUMP", "false").c_str(), "r")) {
    // A line longer than the buffer arrives in pieces, which the loop joins again.
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class Wizard : public LoginServer {};

// Choosing a system shows its SSL status from the list the dialog filled:
// a selection reads no file (the file is gone here), however long the list.
TEST_F(Wizard, ASelectionShowsTheListedSystemWithoutReadingTheStore) {
  AddSystem("Lab", 2, 636);
  AddSystem("Annex", 1, 636);
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    // The file may go only now that the dialog is up and has filled its list. Removed before the
    // login call, it would leave no Lab or Annex to choose.
    std::remove(CSystemsRepository(CSystemInfo::kCorvala).Path().c_str());
    struct Choice {
      const char* name;
      const char* status;
    } choices[] = {{"Lab", "Security: SSL enabled for login and password change only."},
                   {"Annex", "Security: SSL enabled for all operations."},
                   {"<new system>", ""}};
    for (const Choice& c : choices) {
      // ChooseItem takes a position, so the name is looked up first. The -1 makes the search start
      // at the top of the list.
      wintest::ChooseItem(
          dlg, IDC_SYSTEM, int(SendDlgItemMessageA(dlg, IDC_SYSTEM, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(c.name))));
      EXPECT_EQ(DlgText(dlg, IDC_SSL_STATUS), c.status) << c.name;
    }
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  // Cancel ends the dialog without a login, and this is the status the call then gives.
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
}

TEST_F(Wizard, CreatesEditsAndDeletesASystemFromTheLoginDialog) {
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    // An empty store: only <new system>, and Add, no Delete, no OK.
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_SYSTEM, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(DlgText(dlg, IDC_ADD_SYSTEM), "&Add System");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_DELETE_SYSTEM)));
    // With user id and password filled in, the chosen <new system> is what keeps OK off below.
    wintest::TypeText(dlg, IDC_USERID, "2001");
    wintest::TypeText(dlg, IDC_PASSWORD, "pw");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGIN_OK))) << "OK stays off for <new system>";

    // This script has to be in place before Add is pressed further down, since the whole wizard
    // runs inside that press.
    wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
      EXPECT_EQ(Caption(sheet), "[New system]");
      HWND p1 = Page(sheet);
      EXPECT_EQ(IsDlgButtonChecked(p1, IDC_LAN), BST_CHECKED);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p1, IDC_ENTRIES))) << "no phonebook for LAN";
      wintest::PressButton(sheet, ID_WIZNEXT);
      HWND p2 = Page(sheet);
      ASSERT_NE(p2, p1);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p2, IDC_VERIFY)));
      wintest::TypeText(p2, IDC_SERVER, "localhost");
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p2, IDC_VERIFY)));
      wintest::TypeText(p2, IDC_CONTACT, "Ops");
      wintest::TypeText(p2, IDC_SYSLOCATION, "Main hall");
      wintest::PressButton(sheet, ID_WIZNEXT);  // looks the name up on the way
      EXPECT_EQ(DlgText(p2, IDC_FOUND), "127.0.0.1");
      HWND p3 = Page(sheet);
      EXPECT_EQ(DlgText(p3, IDC_SYSNAME), "localhost") << "the name is proposed from the server";
      // Going back and forth must give the same page windows again, so that what was typed on them
      // is still there.
      wintest::PressButton(sheet, ID_WIZBACK);
      EXPECT_EQ(Page(sheet), p2);
      wintest::PressButton(sheet, ID_WIZNEXT);
      EXPECT_EQ(Page(sheet), p3);
      wintest::TypeText(p3, IDC_SYSNAME, "Lab");
      wintest::TypeText(p3, IDC_COMMENTS, "first floor");
      wintest::PressButton(sheet, ID_WIZNEXT);
      HWND p4 = Page(sheet);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p4, IDC_SSL_PORT))) << "no port while SSL is never used";
      // This choice is stored as SSL level 2, the last field but one in the store's line below.
      wintest::PressButton(p4, IDC_SSL_LOGIN);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p4, IDC_SSL_PORT)));
      wintest::TypeText(p4, IDC_SSL_PORT, "1636");
      wintest::PressButton(sheet, ID_WIZFINISH);
    });
    wintest::PressButton(dlg, IDC_ADD_SYSTEM);
    EXPECT_EQ(DlgText(dlg, IDC_SYSTEM), "Lab") << "the new system is selected";
    EXPECT_EQ(DlgText(dlg, IDC_ADD_SYSTEM), "&Edit System");
    EXPECT_EQ(DlgText(dlg, IDC_SSL_STATUS), "Security: SSL enabled for login and password change only.");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGIN_OK)));
    // The login dialog is still open, so the wizard's result is already saved by now. The address
    // is the one found for localhost, not the text typed, and the 1 after it is the LAN
    // connection.
    EXPECT_EQ(DumpStore(), "Lab|127.0.0.1|1|Ops|Main hall|first floor|2|1636\n");

    // Edit: a tabbed sheet titled with the name; a rename replaces the entry.
    wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
      EXPECT_EQ(Caption(sheet), "Lab");
      // Tabs can be reached in any order, unlike the wizard steps, and the sheet closes with OK
      // instead of Finish.
      ShowPage(sheet, 2);
      wintest::TypeText(Page(sheet), IDC_SYSNAME, "Annex");
      wintest::PressButton(sheet, IDOK);
    });
    wintest::PressButton(dlg, IDC_ADD_SYSTEM);
    // One line in all: the record went over to the new name and no Lab stayed behind.
    EXPECT_EQ(DumpStore(), "Annex|127.0.0.1|1|Ops|Main hall|first floor|2|1636\n");
    EXPECT_EQ(DlgText(dlg, IDC_SYSTEM), "Annex");

    // A cancelled edit changes nothing.
    wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
      ShowPage(sheet, 1);
      wintest::TypeText(Page(sheet), IDC_CONTACT, "Nobody");
      wintest::PressButton(sheet, IDCANCEL);
    });
    wintest::PressButton(dlg, IDC_ADD_SYSTEM);
    EXPECT_EQ(DumpStore(), "Annex|127.0.0.1|1|Ops|Main hall|first floor|2|1636\n");

    // Delete: "No" keeps it, "Yes" removes it and selects <new system>.
    wintest::ExpectBox("Confirm System Delete", "Are you sure you want to delete 'Annex'?", IDNO);
    wintest::PressButton(dlg, IDC_DELETE_SYSTEM);
    // The store is asked after "No" as well, so that the empty result after "Yes" is known to come
    // from the second press.
    EXPECT_NE(DumpStore(), "");
    wintest::ExpectBox("Confirm System Delete", "Are you sure you want to delete 'Annex'?", IDYES);
    wintest::PressButton(dlg, IDC_DELETE_SYSTEM);
    EXPECT_EQ(DumpStore(), "");
    EXPECT_EQ(DlgText(dlg, IDC_SYSTEM), "<new system>");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_DELETE_SYSTEM)));
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
}

// A finish check that turns down every record by returning 0. It counts its calls through the
// pointer given to Edit, so a test can tell that it was asked.
int Refuse(void* calls, const CSystemInfo*) {
  ++*static_cast<int*>(calls);
  return 0;
}

// One value typed on one page of a sheet that is otherwise valid, with the outcome expected when
// OK is pressed.
struct PageCase {
  const char* what;
  int page;
  int control;
  const char* text;
  int sslChoice;  // -1: as loaded
  const char* message;  // null: accepted
};

// An existing system's pages as tabs: each bad value keeps the sheet open
// on its page with the page's message; good values are stored.
TEST_F(Wizard, PagesRefuseBadValuesWithTheirMessages) {
  // The limits are those of the message: 99999 and -1 lie outside, 0 is a port like others. A
  // blank port is refused with choice 1 but passes with choice 0, where SSL is never used.
  const PageCase cases[] = {
      {"empty server", 1, IDC_SERVER, "", -1, "Please enter a valid name or IP address of the server."},
      {"empty name", 2, IDC_SYSNAME, "", -1, "Please enter a valid system name."},
      {"slash in the name", 2, IDC_SYSNAME, "a/b", -1,
       "The system name contains invalid characters. Please enter a valid system name. The following characters "
       "are not allowed in the system name: \\ / : * ? \" < > |"},
      {"port too big", 3, IDC_SSL_PORT, "99999", 1, "The SSL port must be between 0 and 65535"},
      {"negative port", 3, IDC_SSL_PORT, "-1", 2, "The SSL port must be between 0 and 65535"},
      {"blank port", 3, IDC_SSL_PORT, "", 1, "The SSL port cannot be left blank."},
      {"port 0", 3, IDC_SSL_PORT, "0", 1, nullptr},
      {"port with text after it", 3, IDC_SSL_PORT, "443x", 1, nullptr},
      {"blank port when never used", 3, IDC_SSL_PORT, "", 0, nullptr},
      {"dotted server", 1, IDC_SERVER, "10.20.30.40", -1, nullptr},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Record and wizard are new for each case and start out valid, so a refusal can come from
    // nothing but the typed value.
    CSystemInfo record;
    record.m_name = "Lab";
    record.m_serverAddress = "10.0.0.1";
    record.m_sslLevel = 1;
    record.m_sslPort = 636;
    CSystemWizard wizard;
    bool refusedFirst = false;
    wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
      ShowPage(sheet, c.page);
      HWND page = Page(sheet);
      // Relies on the ids of the SSL buttons following one another from IDC_SSL_NEVER, which is
      // choice 0. Renumbering them would press the wrong control.
      if (c.sslChoice >= 0) wintest::PressButton(page, IDC_SSL_NEVER + c.sslChoice);
      wintest::TypeText(page, c.control, c.text);
      if (c.message) {
        wintest::ExpectBox("", c.message, IDOK);
        // The script asks for the first tab before OK. The bad page being current afterwards then
        // shows that the refusal put or kept it there, not that nobody tried to leave it.
        ShowPage(sheet, 0);
        wintest::PressButton(sheet, IDOK);
        refusedFirst = IsWindow(sheet) && Page(sheet) == page;
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.control) << "the focus goes to the bad value";
        // The refused sheet is still open and must be ended here, or Edit would not return.
        wintest::PressButton(sheet, IDCANCEL);
      } else {
        wintest::PressButton(sheet, IDOK);
      }
    });
    // Edit returns 1 when the sheet was accepted and 0 when it was cancelled, even after a refused
    // OK.
    int rc = wizard.Edit(record, nullptr, nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    if (c.message) {
      EXPECT_TRUE(refusedFirst) << "the refusing page is shown";
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(record.m_serverAddress, "10.0.0.1") << "Cancel keeps the record";
    } else {
      EXPECT_EQ(rc, 1);
    }
  }
}

TEST_F(Wizard, StoredValuesAndTheFinishCheck) {
  CSystemInfo record;
  record.m_name = "Lab";
  record.m_serverAddress = "10.0.0.1";
  CSystemWizard wizard;
  int calls = 0;
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    ShowPage(sheet, 3);
    wintest::PressButton(Page(sheet), IDC_SSL_ALWAYS);
    wintest::TypeText(Page(sheet), IDC_SSL_PORT, "0");
    wintest::PressButton(sheet, IDOK);
    // All pages passed their own checks here, port 0 included, so it is Refuse that holds the
    // sheet back.
    EXPECT_TRUE(IsWindow(sheet)) << "a refusing finish check keeps the sheet open";
    EXPECT_EQ(calls, 1);
    wintest::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(wizard.Edit(record, &Refuse, &calls), 0);
  EXPECT_TRUE(wintest::BoxesSeen().empty()) << "the wizard adds no message of its own";

  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    ShowPage(sheet, 3);
    wintest::PressButton(Page(sheet), IDC_SSL_ALWAYS);
    wintest::TypeText(Page(sheet), IDC_SSL_PORT, "0");
    // Leaves the SSL page before OK, so the level and port checked below come from a page that was
    // no longer in view.
    ShowPage(sheet, 1);
    wintest::TypeText(Page(sheet), IDC_SERVER, "10.9.8.7");
    wintest::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(wizard.Edit(record, nullptr, nullptr), 1);
  EXPECT_EQ(record.m_sslLevel, 1);
  // The typed 0 is stored as it is and not taken for a missing port.
  EXPECT_EQ(record.m_sslPort, 0);
  EXPECT_EQ(record.m_serverAddress, "10.9.8.7");
  EXPECT_EQ(record.m_name, "Lab") << "a page never opened keeps the record's value";
  mfc::CString help;
  wizard.GetHelpPath(help);
  EXPECT_NE(std::string(help).find("kxdesk.hlp"), std::string::npos);
}

TEST_F(Wizard, DialUpWithoutADialerIsRefused) {
  // An empty record opens the sheet as a wizard with Next. The tests that give the record a name
  // get tabs and OK instead.
  CSystemInfo record;
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND p1 = Page(sheet);
    wintest::PressButton(p1, IDC_DIALUP);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p1, IDC_ENTRIES)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p1, IDC_ENTRY_PROPS))) << "no entry to show";
    wintest::ExpectBox("", "Invalid Dial-Up connection. Please select a valid Dial-Up connection.", IDOK);
    wintest::PressButton(sheet, ID_WIZNEXT);
    EXPECT_EQ(Page(sheet), p1);
    wintest::ExpectBox("", "Dial-up networking is not available on this machine.", IDOK);
    wintest::PressButton(p1, IDC_NEW_ENTRY);
    wintest::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(CSystemWizard().Edit(record, nullptr, nullptr), 0);
  // Dial-up was chosen on the page, but after Cancel nothing of it may have reached the record.
  EXPECT_TRUE(record.IsEmpty());
}

// Help opens kxdesk.hlp in window ">proc4" of HelpDir at each dialog's
// context: the login dialog 20000, the pages 20001, 20002, 20003 and again
// 20001 on page 4.
TEST_F(Wizard, HelpOpensEachPagesContext) {
  char helpDir[512] = {};
  HKEY k;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala", &k), ERROR_SUCCESS);
  // The size goes in as the room in the buffer and comes back as the bytes read. The zeroed buffer
  // keeps a shorter text terminated.
  DWORD size = sizeof helpDir, type = 0;
  ASSERT_EQ(RegQueryValueExA(k, "HelpDir", nullptr, &type, reinterpret_cast<BYTE*>(helpDir), &size), ERROR_SUCCESS);
  RegCloseKey(k);
  // No separator is put in between, so the expected name is right when the HelpDir value ends with
  // one.
  std::string file = std::string(helpDir) + "kxdesk.hlp>proc4";
  // Requests pile up across dialogs, so the list is emptied first and once more at the end for the
  // tests that follow.
  winhelp::ClearRequests();
  wintest::ExpectDialog("#102", [&](HWND dlg) {
    wintest::PressButton(dlg, IDC_HELP_LOGIN);
    wintest::PressButton(dlg, IDC_LOGIN_CANCEL);
  });
  EXPECT_EQ(KXCorvalaLogin(), KX_STATUS_FAILED);
  CSystemInfo record;
  // The name makes this a tabbed sheet, which lets the loop open each page without filling in the
  // ones before it.
  record.m_name = "Lab";
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    for (int page = 0; page < 4; ++page) {
      ShowPage(sheet, page);
      wintest::PressButton(sheet, IDHELP);
    }
    wintest::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(CSystemWizard().Edit(record, nullptr, nullptr), 0);
  std::vector<ULONG_PTR> contexts;
  for (const winhelp::Request& r : winhelp::Requests()) {
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.command, static_cast<UINT>(HELP_CONTEXT));
    contexts.push_back(r.data);
  }
  // The order is that of the presses: one from the login dialog, then one for each of the pages 0
  // to 3.
  EXPECT_EQ(contexts, (std::vector<ULONG_PTR>{20000, 20001, 20002, 20003, 20001}));
  winhelp::ClearRequests();
}

}  // namespace
}  // namespace logintest
