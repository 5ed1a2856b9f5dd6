// The File menu's application commands through their dialogs on a server
// root of the test's own: New and Open from what the user types or picks,
// the checks that send the dialog back, Delete and Locks.
#include "sessiontest.h"

#include <session/serverrec.h>
#include <softdlg/softobj.h>
#include <win/controls.h>
#include <win/dlgtesthook.h>
#include <win/prsht.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Template 10001 (10003 for the locks): list 2008, name edit 102, id edit
// 2009.
constexpr int kList = 2008, kName = 102, kId = 2009;

std::string ItemText(HWND dlg, int id) {
  char buf[256] = {};
  ::GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

std::vector<std::string> Names(HWND list) {
  std::vector<std::string> out;
  const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[256] = {};
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&item));
    out.push_back(buf);
  }
  return out;
}

void SelectRow(HWND list, int row) {
  LVITEMA on{};
  on.state = LVIS_SELECTED | LVIS_FOCUSED;
  on.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&on));
}

int RowOf(HWND list, const std::string& name) {
  const std::vector<std::string> names = Names(list);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int(i);
  return -1;
}

// The user types into the dialog's edits (null: left as shown) and presses
// the button.
void Answer(const char* tpl, const char* nameText, const char* idText, int button = IDOK,
            std::function<void(HWND)> look = nullptr) {
  const bool hasName = nameText != nullptr, hasId = idText != nullptr;
  const std::string name = hasName ? nameText : "", id = hasId ? idText : "";
  wintest::ExpectDialog(tpl, [=](HWND dlg) {
    if (look) look(dlg);
    if (hasName) {
      wintest::TypeText(dlg, kName, name.c_str());
      ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kName, EN_KILLFOCUS), LPARAM(::GetDlgItem(dlg, kName)));
    }
    if (hasId) {
      wintest::TypeText(dlg, kId, id.c_str());
      ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kId, EN_KILLFOCUS), LPARAM(::GetDlgItem(dlg, kId)));
    }
    wintest::PressButton(dlg, button);
  });
}

class AppDialogs : public SessionTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    KXSoftObj::Initialize(nullptr);
    SessionTest::TearDown();
  }
  KXWinApp& As(const std::string& user, const std::string& password) {
    KXWinApp& a = user.empty() ? StartLocal() : StartAs(user, password);
    KXSoftObj::Initialize(&a);
    return a;
  }
  // Applications made on the server and closed again; their ids.
  std::vector<int> MakeClosed(KXWinApp& a, const std::vector<std::string>& names) {
    std::vector<int> ids;
    for (const std::string& n : names) {
      KXUserApp* app = a.NewApplication(n, 0);
      EXPECT_NE(app, nullptr) << n;
      if (!app) continue;
      ids.push_back(app->Id());
      EXPECT_EQ(a.CloseApplication(*app), 0) << n;
    }
    return ids;
  }
  // The server's applications as the Open dialog lists them.
  std::vector<std::string> Listed(KXWinApp& a) {
    std::vector<std::string> names;
    Answer("#10001", nullptr, nullptr, IDCANCEL, [&](HWND dlg) { names = Names(::GetDlgItem(dlg, kList)); });
    EXPECT_EQ(a.OpenApplication(nullptr), -1);
    return names;
  }
};

// New asks name and id (a free id of the server shown first), makes the
// application on the server and opens it; the other users see it.
TEST_F(AppDialogs, NewMakesTheApplicationOnTheServerAndOpensIt) {
  KXWinApp& a = As("2001", "a pass");
  std::string shownId;
  Answer("#10001", "Alpha", nullptr, IDOK, [&](HWND dlg) {
    EXPECT_EQ(::GetWindowTextLengthA(dlg) > 0, true);
    shownId = ItemText(dlg, kId);
  });
  ASSERT_EQ(a.NewApplication(), 0);
  ASSERT_NE(a.CurrentUserApp(), nullptr);
  EXPECT_EQ(a.CurrentUserApp()->Name(), "Alpha");
  EXPECT_EQ(std::to_string(a.CurrentUserApp()->Id()), shownId);
  EXPECT_GE(a.CurrentUserApp()->Id(), 1000);
  ASSERT_EQ(a.CloseApplication(*a.CurrentUserApp()), 0);

  KXWinApp& b = As("2002", "b pass");
  const std::vector<std::string> seen = Listed(b);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Alpha"), seen.end());
}

// What the New dialog refuses sends it back with the message; Cancel then
// leaves nothing open and nothing new on the server.
TEST_F(AppDialogs, NewRefusesABadIdOrNameAndAsksAgain) {
  KXWinApp& a = As("2001", "a pass");
  const std::vector<int> taken = MakeClosed(a, {"Taken"});
  ASSERT_EQ(taken.size(), 1u);
  struct Case {
    const char* what;
    const char* name;
    std::string id;
    std::string message;
  } cases[] = {
      {"id below the range", "Sales", "999", "The application ID must be in the range 1000-49999 (inclusive)."},
      {"id above the range", "Sales", "50000", "The application ID must be in the range 1000-49999 (inclusive)."},
      {"no id", "Sales", "", "The application ID must be in the range 1000-49999 (inclusive)."},
      {"no name", "", "2000", "Please enter the application name or select an application from the list."},
      {"a slash", "Sa/les", "2000", "A filename cannot contain any of the following characters:\n  \\ / : * ? \" < > |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer("#10001", c.name, c.id.c_str());
    wintest::ExpectBox("", c.message, IDOK);
    Answer("#10001", nullptr, nullptr, IDCANCEL);
    EXPECT_EQ(a.NewApplication(), -1);
    EXPECT_EQ(a.UserAppCount(), 0u);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  // The edges of the range pass.
  for (const char* id : {"1000", "49999"}) {
    Answer("#10001", (std::string("Edge") + id).c_str(), id);
    ASSERT_EQ(a.NewApplication(), 0) << id;
    EXPECT_EQ(std::to_string(a.CurrentUserApp()->Id()), id);
    ASSERT_EQ(a.CloseApplication(*a.CurrentUserApp()), 0);
  }
  const std::vector<std::string> listed = Listed(a);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Sales"), 0);
}

// The server refuses an id or a name it already has: reported, nothing
// opened, and the application that holds it unchanged.
TEST_F(AppDialogs, NewWithATakenIdOrNameIsRefused) {
  KXWinApp& a = As("2001", "a pass");
  const std::vector<int> taken = MakeClosed(a, {"Taken"});
  ASSERT_EQ(taken.size(), 1u);
  struct Case {
    const char* what;
    std::string name, id;
  } cases[] = {
      {"taken id", "Other", std::to_string(taken[0])},
      {"taken name", "Taken", std::to_string(taken[0] + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer("#10001", c.name.c_str(), c.id.c_str());
    wintest::ExpectBox("", "", IDOK);
    EXPECT_EQ(a.NewApplication(), 1);
    EXPECT_EQ(a.UserAppCount(), 0u);
    EXPECT_EQ(wintest::Verify(), "");
  }
  const std::vector<std::string> listed = Listed(a);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Taken"), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Other"), 0);
}

// Open lists the server's applications and opens the one picked; a name
// typed (with any case) is looked up, one the server does not have is told
// and the dialog comes back with nothing opened.
TEST_F(AppDialogs, OpenListsTheServersApplicationsAndOpensTheChosenOne) {
  KXWinApp& a = As("2001", "a pass");
  const std::vector<int> ids = MakeClosed(a, {"Alpha", "Beta"});
  ASSERT_EQ(ids.size(), 2u);

  wintest::ExpectDialog("#10001", [](HWND dlg) {
    HWND list = ::GetDlgItem(dlg, kList);
    const int row = RowOf(list, "Beta");
    ASSERT_GE(row, 0);
    EXPECT_GE(RowOf(list, "Alpha"), 0);
    SelectRow(list, row);
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(a.OpenApplication(nullptr), 0);
  ASSERT_NE(a.CurrentUserApp(), nullptr);
  EXPECT_EQ(a.CurrentUserApp()->Name(), "Beta");
  EXPECT_EQ(a.CurrentUserApp()->Id(), ids[1]);
  ASSERT_EQ(a.CloseApplication(*a.CurrentUserApp()), 0);

  // Typed: the first name matches but for case, the second matches none.
  Answer("#10001", "\"alpha\" \"Nowhere\"", nullptr);
  wintest::ExpectBox("",
                     "The application with the name 'Nowhere' could not be found.\nPlease enter a different name or "
                     "select an application from the list.",
                     IDOK);
  Answer("#10001", nullptr, nullptr, IDCANCEL);
  EXPECT_EQ(a.OpenApplication(nullptr), -1);
  EXPECT_EQ(a.UserAppCount(), 0u);

  // Typed alone, with another case: opened under the server's name.
  Answer("#10001", "aLPHA", nullptr);
  ASSERT_EQ(a.OpenApplication(nullptr), 0);
  ASSERT_NE(a.CurrentUserApp(), nullptr);
  EXPECT_EQ(a.CurrentUserApp()->Id(), ids[0]);
}

// A recent-list text opens its application; without "|" the whole text is
// the name.
TEST_F(AppDialogs, ARecentTextOpensItsApplication) {
  KXWinApp& a = As("2001", "a pass");
  const std::vector<int> ids = MakeClosed(a, {"Alpha"});
  ASSERT_EQ(ids.size(), 1u);
  const std::string text = "Alpha|" + std::to_string(ids[0]) + "|1";
  ASSERT_EQ(a.OpenApplication(text.c_str()), 0);
  ASSERT_NE(a.CurrentUserApp(), nullptr);
  EXPECT_EQ(a.CurrentUserApp()->Id(), ids[0]);
  EXPECT_EQ(a.OpenApplication(text.c_str()), 0) << "already open: it is made current";
  EXPECT_EQ(a.UserAppCount(), 1u);
}

// Save As refuses the identity of another open application (8024: OK asks
// again, Cancel ends) and a name with a forbidden character; an accepted
// identity stores the current application under it on the server.
TEST_F(AppDialogs, SaveAsThroughTheDialog) {
  KXWinApp& a = As("2001", "a pass");
  wintest::ExpectBox("", "Select an application window before attempting to save.", IDOK);
  EXPECT_EQ(a.SaveApplicationAs(), -1) << "no current application";
  KXUserApp* other = a.NewApplication("Other", 0);
  ASSERT_NE(other, nullptr);
  const std::string otherId = std::to_string(other->Id());
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const std::string open = "This file is open for editing and cannot be overwritten.\nPlease use a different name and id.";
  Answer("#10001", "Copy", otherId.c_str());
  wintest::ExpectBox("", open, IDOK);
  Answer("#10001", "Co*py", "2345");
  wintest::ExpectBox("", "A filename cannot contain any of the following characters:\n  \\ / : * ? \" < > |", IDOK);
  Answer("#10001", "Copy", otherId.c_str());
  wintest::ExpectBox("", open, IDCANCEL);
  EXPECT_EQ(a.SaveApplicationAs(), -1);
  EXPECT_EQ(alpha->Name(), "Alpha");

  Answer("#10001", "Copy", "2345");
  EXPECT_EQ(a.SaveApplicationAs(), 0);
  EXPECT_EQ(alpha->Name(), "Copy");
  EXPECT_EQ(alpha->Id(), 2345);
}

// Delete asks first (default No) and deletes the chosen application on the
// server; answered No, it stops with nothing deleted.
TEST_F(AppDialogs, DeleteThroughTheDialog) {
  KXWinApp& a = As("2001", "a pass");
  ASSERT_EQ(MakeClosed(a, {"Gone", "Kept"}).size(), 2u);
  struct Case {
    const char* name;
    int answer, result;
    bool listedAfter;
  } cases[] = {{"Kept", IDNO, 1, true}, {"Gone", IDYES, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer("#10001", c.name, nullptr);
    wintest::ExpectBox("", "Are you sure you want to delete the application '" + std::string(c.name) + "'?", c.answer);
    EXPECT_EQ(a.DeleteApplications(), c.result);
    const std::vector<std::string> listed = Listed(a);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), c.name), c.listedAfter ? 1 : 0);
  }
  Answer("#10001", nullptr, nullptr, IDCANCEL);
  EXPECT_EQ(a.DeleteApplications(), -1);
}

// Locks lists the applications held on the server, and nothing else.
TEST_F(AppDialogs, LocksListsTheHeldApplications) {
  KXWinApp& a = As("2001", "a pass");
  ASSERT_EQ(MakeClosed(a, {"Free"}).size(), 1u);
  KXUserApp* held = a.NewApplication("Held", 0);
  ASSERT_NE(held, nullptr);
  std::vector<std::string> names;
  wintest::ExpectDialog("#10003", [&](HWND dlg) {
    names = Names(::GetDlgItem(dlg, kList));
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(a.ShowLocks(), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Held"}));
}

// Without a server New asks name and id (1000 shown first) and the work
// file is local.
TEST_F(AppDialogs, NewWithoutAServer) {
  KXWinApp& a = As("", "");
  std::string shownId;
  Answer("#10001", "Local", nullptr, IDOK, [&](HWND dlg) { shownId = ItemText(dlg, kId); });
  ASSERT_EQ(a.NewApplication(), 0);
  EXPECT_EQ(shownId, "1000");
  ASSERT_NE(a.CurrentUserApp(), nullptr);
  EXPECT_EQ(a.CurrentUserApp()->Name(), "Local");
  EXPECT_TRUE(kxsessiontest::Exists(a.CurrentUserApp()->GetWorkFilePath()));
}

// Options > Auto Save Options: the settings shown in their dialog and
// written back as the user leaves them; an interval outside 1-60 keeps the
// dialog open with its message; Escape changes nothing.
TEST_F(AppDialogs, AutoSaveOptionsEditTheSettings) {
  KXWinApp& a = As("", "");
  auto Setting = [](const char* key) {
    char buf[64] = {};
    ::GetPrivateProfileStringA("Main", key, "", buf, sizeof buf, "QUERBALT.INI");
    return std::string(buf);
  };
  ::WritePrivateProfileStringA("Main", "Auto Save Enabled", "FALSE", "QUERBALT.INI");
  ::WritePrivateProfileStringA("Main", "Auto Save Interval", "7", "QUERBALT.INI");
  bool shownChecked = true;
  std::string shownMinutes;
  wintest::ExpectBox("", "The save interval must be between 1 and 60 minutes.", IDOK);
  wintest::ExpectDialog("#10015", [&](HWND dlg) {
    shownChecked = ::IsDlgButtonChecked(dlg, 101) == BST_CHECKED;
    shownMinutes = ItemText(dlg, 103);
    wintest::PressButton(dlg, 101);
    wintest::TypeText(dlg, 103, "75");
    wintest::PressButton(dlg, IDOK);  // refused: the dialog stays
    wintest::TypeText(dlg, 103, "25");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(a.EditAutoSaveOptions(), 0);
  EXPECT_FALSE(shownChecked);
  EXPECT_EQ(shownMinutes, "7");
  EXPECT_EQ(Setting("Auto Save Enabled"), "TRUE");
  EXPECT_EQ(Setting("Auto Save Interval"), "25");

  wintest::ExpectDialog("#10015", [](HWND dlg) {
    wintest::PressButton(dlg, 101);
    wintest::TypeText(dlg, 103, "3");
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(a.EditAutoSaveOptions(), 0);
  EXPECT_EQ(Setting("Auto Save Enabled"), "TRUE") << "Escape keeps the settings";
  EXPECT_EQ(Setting("Auto Save Interval"), "25");
}

// Typed text as entries: quoted names, or the whole text.
TEST_F(AppDialogs, TypedTextGivesQuotedNamesOrTheWholeText) {
  As("", "");
  struct Case {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"\"Alpha\" \"Beta\" ", {"Alpha", "Beta"}},
      {"Alpha", {"Alpha"}},
      {" Two words ", {" Two words "}},
      {"\" \" \"\"", {}},
      {"", {}},
      {"\"Alpha\"Tail", {"Alpha", "Tail"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    KXServerRec rec(-1, true);
    KXRecArray list(*KXFieldValue(KXServerRec::kApplications, &rec).GetRecArray());
    EXPECT_EQ(KXWinApp::SplitApplicationNames(c.text, list), int(c.names.size())) << c.text;
    std::vector<std::string> got;
    for (int i = 0; i < list.GetSize(); ++i) got.push_back(static_cast<const char*>(KXFieldValue(25256, list.GetAt(i)).GetText()));
    EXPECT_EQ(got, c.names) << c.text;
  }
}

// ---- properties, imports and what the server refuses ------------------------------

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Typed into an edit of a page, as the user leaves it.
void TypeInto(HWND page, int id, const char* text) {
  wintest::TypeText(page, id, text);
  ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(::GetDlgItem(page, id)));
}

LONG StyleOf(HWND page, int id) { return ::GetWindowLongA(::GetDlgItem(page, id), GWL_STYLE); }

// The placeholder as the password edits (16 characters) show it.
const std::string kShownPlaceholder = std::string(KXUserApp::kPasswordPlaceholder).substr(0, 16);

// File > Properties runs the application's sheet: the identity shown and not
// editable, the telset password typed into hidden edits and checked by the
// sheet (the confirmation must match), and only the password's check value
// reaches the server. Cancel sends nothing.
TEST_F(AppDialogs, PropertiesRunTheApplicationsSheetAndSendOnlyTheCheckValue) {
  KXWinApp& a = As("2001", "a pass");
  wintest::ExpectBox("", "Select an application window before attempting to edit properties.", IDOK);
  EXPECT_EQ(a.EditApplicationProperties(), -1);
  ASSERT_TRUE(root_->AddEntry("secprofid=1", "secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~4"));
  KXUserApp* alpha = a.NewApplication("Alpha", 0);
  ASSERT_NE(alpha, nullptr);
  const std::string zero(8, '\0');

  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND general = CurrentPage(sheet);
    EXPECT_EQ(ItemText(general, 102), "Alpha");
    EXPECT_EQ(ItemText(general, 2009), std::to_string(alpha->Id()));
    EXPECT_NE(StyleOf(general, 102) & ES_READONLY, 0) << "the name is changed by Save As, not here";
    TypeInto(general, 2003, "Never sent");
    wintest::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(a.EditApplicationProperties(), 0);
  EXPECT_EQ(kxsessiontest::ProfileOf(*alpha).description, "");

  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    TypeInto(CurrentPage(sheet), 2003, "Front desk");
    ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    HWND security = CurrentPage(sheet);
    EXPECT_EQ(ItemText(security, 102), kShownPlaceholder);
    for (int edit : {102, 104}) EXPECT_NE(StyleOf(security, edit) & ES_PASSWORD, 0) << "typing shows in edit " << edit;
    wintest::PressButton(security, 101);
    TypeInto(security, 102, "4711");
    TypeInto(security, 104, "4712");
    wintest::ExpectBox("", "The password entered does not match the confirmation for 'Telset maintenance password'.",
                       IDOK);
    wintest::PressButton(sheet, IDOK);
    TypeInto(security, 104, "4711");
    wintest::PressButton(sheet, IDOK);
  });
  EXPECT_EQ(a.EditApplicationProperties(), 0);
  const kxsessiontest::ProfileView sent = kxsessiontest::ProfileOf(*alpha);
  EXPECT_EQ(sent.description, "Front desk");
  EXPECT_TRUE(sent.passwordEnabled);
  EXPECT_EQ(sent.check, kxsessiontest::CheckValueOf("4711"));
  EXPECT_NE(sent.check, zero);

  // Opened again, the sheet shows the placeholder: left alone, or passed
  // through (the edits' text taken as it shows), the check value stays.
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    EXPECT_EQ(ItemText(CurrentPage(sheet), 104), kShownPlaceholder);
    wintest::PressButton(sheet, IDOK);
  });
  EXPECT_EQ(a.EditApplicationProperties(), 0);
  EXPECT_EQ(kxsessiontest::ProfileOf(*alpha).check, sent.check);
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    HWND security = CurrentPage(sheet);
    TypeInto(security, 102, ItemText(security, 102).c_str());
    TypeInto(security, 104, ItemText(security, 104).c_str());
    wintest::PressButton(sheet, IDOK);
  });
  EXPECT_EQ(a.EditApplicationProperties(), 0);
  EXPECT_EQ(kxsessiontest::ProfileOf(*alpha).check, sent.check);
}

// File > Import lists the exported applications other than the current one
// and imports the chosen one; while it is imported the server refuses to
// delete it (69). File > Remove Import lists the current application's
// imports and removes the chosen one.
TEST_F(AppDialogs, ImportAndRemoveImportThroughTheirDialogs) {
  KXWinApp& a = As("2001", "a pass");
  wintest::ExpectBox("", "Select an application window before attempting to import.", IDOK);
  EXPECT_EQ(a.ImportApplications(), -1);
  wintest::ExpectBox("", "Select an application window before attempting to remove an import.", IDOK);
  EXPECT_EQ(a.RemoveImports(), -1);

  KXUserApp* lib = a.NewApplication("Lib", 0);
  ASSERT_NE(lib, nullptr);
  const int libId = lib->Id();
  ASSERT_TRUE(kxsessiontest::MakeComplete(*lib));
  ASSERT_EQ(a.SaveApplication(*lib, 1), 0);
  wintest::ExpectBox("", "The application has been exported and saved successfully.", IDOK);
  ASSERT_EQ(a.ExportApplication(*lib), 0);
  const int libModification = lib->ModificationNumber();
  ASSERT_EQ(a.CloseApplication(*lib), 0);
  ASSERT_EQ(MakeClosed(a, {"Plain"}).size(), 1u);
  KXUserApp* main = a.NewApplication("Main", 0);
  ASSERT_NE(main, nullptr);

  std::vector<std::string> offered;
  wintest::ExpectDialog("#10001", [&](HWND dlg) {
    HWND list = ::GetDlgItem(dlg, kList);
    offered = Names(list);
    const int row = RowOf(list, "Lib");
    ASSERT_GE(row, 0);
    SelectRow(list, row);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(a.ImportApplications(), 0);
  EXPECT_EQ(offered, (std::vector<std::string>{"Lib"})) << "only exported applications other than Main";
  EXPECT_GE(main->Links().FindImport(libId), 0);

  wintest::ExpectBox("", "You cannot delete an application that is imported by another application.", IDOK);
  EXPECT_EQ(a.DeleteApplication("Lib", libId, libModification, false), 1);

  std::vector<std::string> imported;
  wintest::ExpectDialog("#10001", [&](HWND dlg) {
    HWND list = ::GetDlgItem(dlg, kList);
    imported = Names(list);
    ASSERT_EQ(imported.size(), 1u);
    SelectRow(list, 0);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(a.RemoveImports(), 0);
  EXPECT_EQ(imported, (std::vector<std::string>{"Lib"}));
  EXPECT_EQ(main->Links().GetImportCount(), 0);
  // Cancel removes nothing.
  Answer("#10001", nullptr, nullptr, IDCANCEL);
  EXPECT_EQ(a.RemoveImports(), -1);
}

// Each refusal of a delete by the client library has its message, with the
// application's name where the message names it. (This server refuses with
// 25, 26 and 69 itself, tested above; it keeps no service numbers, and the
// client library gives 24 for none of its checks.)
TEST_F(AppDialogs, DeleteRefusalsAreToldByStatus) {
  As("2001", "a pass");
  struct Case {
    int status;
    const char* message;
  } cases[] = {
      {24, "The application 'Beta' cannot be deleted\nbecause it is currently in use on the server."},
      {25, "The application 'Beta' cannot be deleted\nbecause it is opened for edit on another machine."},
      {26, "The application 'Beta' cannot be deleted\nbecause it is opened for edit.  Please close the application and "
           "try again."},
      {69, "You cannot delete an application that is imported by another application."},
      {70, "You cannot delete an application that is assigned to an SDN."},
      {60, "The system could not delete the application from the server.\nPlease check the connection to the server and "
           "try again."},
  };
  for (const Case& c : cases) {
    wintest::ExpectBox("", c.message, IDOK);
    KXWinApp::TellDeleteRefusal(c.status, "Beta");
    EXPECT_EQ(wintest::Verify(), "") << c.status;
  }
}

// Without a server Open lists the applications of the work folder and opens
// the chosen one.
TEST_F(AppDialogs, OpenWithoutAServerListsTheWorkFolder) {
  KXWinApp& a = As("", "");
  for (const char* name : {"One", "Two"}) {
    KXUserApp* app = a.NewApplication(name, 0);
    ASSERT_NE(app, nullptr) << name;
    ASSERT_TRUE(kxsessiontest::AddBlock(*app, 393, name, 100, 100));
    ASSERT_EQ(a.SaveApplication(*app, 0), 0);
    ASSERT_EQ(a.CloseApplication(*app), 0);
  }
  std::vector<std::string> listed = Listed(a);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"One", "Two"}));
  wintest::ExpectDialog("#10001", [](HWND dlg) {
    HWND list = ::GetDlgItem(dlg, kList);
    const int row = RowOf(list, "Two");
    ASSERT_GE(row, 0);
    SelectRow(list, row);
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(a.OpenApplication(nullptr), 0);
  ASSERT_NE(a.CurrentUserApp(), nullptr);
  EXPECT_EQ(a.CurrentUserApp()->Name(), "Two");
  EXPECT_EQ(kxsessiontest::BlockNames(*a.CurrentUserApp()), "Two");
  // A name typed is looked up in the work folder too.
  Answer("#10001", "One", nullptr);
  ASSERT_EQ(a.OpenApplication(nullptr), 0);
  EXPECT_EQ(a.CurrentUserApp()->Name(), "One");
}

// A New on the server never replaces the work file of an application of
// that name: refused before the server makes anything.
TEST_F(AppDialogs, NewOnTheServerKeepsALocalCopyOfThatName) {
  KXWinApp& a = As("2001", "a pass");
  const std::string kept = KXUserApp(a.Info(), "Kept").GetWorkFilePath();
  ASSERT_FALSE(kept.empty());
  kxsessiontest::WriteFile(kept, "unsaved work");
  Answer("#10001", "Kept", "2100");
  wintest::ExpectBox("",
                     "The application could not be created because the specified\napplication name is currently in use.",
                     IDOK);
  EXPECT_EQ(a.NewApplication(), 1);
  EXPECT_EQ(a.UserAppCount(), 0u);
  EXPECT_EQ(kxsessiontest::ReadText(kept), "unsaved work");
  const std::vector<std::string> listed = Listed(a);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Kept"), 0);
}

// The version gate of the "Custom Commands" block: the server's version
// against 1.06.04, as dotted numbers with a letter for the third group.
TEST_F(AppDialogs, TheServerVersionGate) {
  struct Compared {
    const char* first;
    const char* second;
    int result;
  } compared[] = {
      {"1.06.04", "1.06.04", 0}, {"1.6.3", "1.06.04", 2}, {"10.0", "9.9", 1},     {"1.06a", "1.06.1", 1},
      {"05.00.32.04", "1.06.04", 1}, {"", "1.06.04", 2},  {"1.05.99", "1.06.04", 2}, {"01.06.04", "1.06.04", 0},
  };
  for (const Compared& c : compared) EXPECT_EQ(CompareVersionTexts(c.first, c.second), c.result) << c.first << " " << c.second;
  const KXVersion b = ParseVersionText("2.1b");
  EXPECT_EQ((std::vector<int>{b.major, b.minor, b.third, b.letter}), (std::vector<int>{2, 1, 2, 1}));
  const KXVersion z = ParseVersionText("3.2 Z");
  EXPECT_EQ((std::vector<int>{z.major, z.minor, z.third, z.letter}), (std::vector<int>{3, 2, 52, 1}));

  EXPECT_EQ(As("", "").CheckServerVersion(), 1) << "without a server";
  // The server's version as an administrator's tools set it (versions that
  // leave the block definitions as they are).
  for (const auto& [version, gate] : {std::pair<const char*, int>{"1.05.99", 0}, {"1.06.04", 1}}) {
    ASSERT_TRUE(root_->ModifyEntry("sysserviceid=3", std::string("vernum~{value}~") + version));
    KXWinApp& a = As("2001", "a pass");
    EXPECT_EQ(a.GetServerVersion(), version);
    EXPECT_EQ(a.CheckServerVersion(), gate) << version;
  }
}

}  // namespace

namespace {

// An older program file (the raw model part alone, as older releases kept
// it; its blocks were converted from older definitions and hold text
// constants longer than a constant may be) opened, closed and opened again through
// the Open dialog without a server: Open writes the work file in the
// current form at once, and that file opens again with the same blocks.
TEST_F(AppDialogs, AnOlderProgramFileOpensAgainAfterItsFirstSave) {
  KXWinApp& a = As("", "");
  for (const char* input : {"long-text-constant-in-a-converted-block-1.bin",
                            "long-text-constant-in-a-converted-block-3.bin"}) {
    const std::string older = kxsessiontest::ReadText(std::string(KXSESSION_RAW_CASES) + "/" + input);
    ASSERT_FALSE(older.empty()) << input;
    kxsessiontest::WriteFile(prog() + "Older.ed", older);
    std::string first;
    for (int open = 0; open < 2; ++open) {
      Answer("#10001", "Older", nullptr);
      // The first save of what Open read asks about the text it cuts.
      if (open == 0) wintest::ExpectBox("LOAD AND SAVE ERROR", "Load and Save Error!!\n\nIllegal String in Block field.\nContinue Saving?", IDOK);
      ASSERT_EQ(a.OpenApplication(nullptr), 0) << input << " open " << open;
      KXUserApp* app = a.CurrentUserApp();
      ASSERT_NE(app, nullptr);
      const std::string blocks = kxsessiontest::BlockNames(*app);
      if (open == 0) first = blocks;
      EXPECT_FALSE(blocks.empty()) << input;
      EXPECT_EQ(blocks, first) << input;
      ASSERT_EQ(a.CloseApplication(*app), 0);
    }
    EXPECT_EQ(kxsessiontest::ReadText(prog() + "Older.ed").rfind("{FileHeader}", 0), 0u) << "written in the text form";
  }
}

}  // namespace

namespace {

// A program file cut short inside one of its sections (its text notes, its
// gotos; there after a damaged record too, whose question the user answers
// going on) ends its Open with the read error and opens nothing: the end of
// the file is no record to ask about, whatever the warn mode.
TEST_F(AppDialogs, AFileCutShortInASectionEndsItsOpenWithTheReadError) {
  KXWinApp& a = As("", "");
  const std::string repro = KXSESSION_OPEN_CASES;
  const std::string gotos = kxsessiontest::ReadText(repro + "/eof-in-gotos.ED");
  const std::string notes = kxsessiontest::ReadText(repro + "/eof-in-textnotes.ED");
  ASSERT_FALSE(gotos.empty());
  ASSERT_FALSE(notes.empty());
  const struct {
    const char* name;
    std::string text;
    bool damaged;
  } cases[] = {{"Gotos", gotos, false}, {"Notes", notes, false}, {"Damaged", gotos + "[7,0,0,", true}};
  for (const auto& c : cases) {
    kxsessiontest::WriteFile(prog() + c.name + ".ed", c.text);
    Answer("#10001", c.name, nullptr);
    if (c.damaged)
      wintest::ExpectBox("LOAD AND SAVE ERROR", "Load and Save Error!!\n\nCould not connect two blocks properly. \n Continue Loading?", IDOK);
    wintest::ExpectBox("", "Error reading file or unexpected end of file", IDOK);
    EXPECT_NE(a.OpenApplication(nullptr), 0) << c.name;
    EXPECT_EQ(a.UserAppCount(), 0u) << c.name;
    EXPECT_EQ(wintest::Verify(), "") << c.name;
  }
}

}  // namespace
