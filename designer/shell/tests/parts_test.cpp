// The session manager's parts in the designer kxdesk makes, started
// offscreen on a server root of the test's own: the soft objects' host and
// the clipboard's host are the item session's, the Define and Print
// commands of the menus reach the current application's items and reports,
// and an application's imports come back with it when it is opened.
#include <clip/cliphost.h>
#include <kxdesk_ids.h>
#include <shell/settings.h>
#include <session/items.h>
#include <session/items_host.h>
#include <softdlg/softobj.h>
#include <win/commctrl.h>
#include <win/dlgtesthook.h>
#include <win/profile.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "appwindows.h"
#include "imports_testapps.h"

namespace {

namespace fs = std::filesystem;

class Parts : public AppWindows {
 protected:
  void SetUp() override {
    AppWindows::SetUp();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    WriteProfileStringA("windows", "device", nullptr);
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    AppWindows::TearDown();
  }
  void StartOnServer() { Start(kxsessiontest::LineFor("2001", "a pass")); }
  // What the menu, the tool bar or an accelerator sends.
  void Command(UINT id) { SendMessageA(frame->HWindow, WM_COMMAND, id, 0); }
  // A voice item of the current application's list, committed.
  static KXItemRec* Voice(const char* name, int id) {
    auto* r = new KXVoiceItem();
    KXFieldValue(r->Fields().name, r).SetText(name);
    KXFieldValue(r->Fields().id, r).SetInt16(short(id));
    KXFieldValue(r->Fields().description, r).SetText("");
    EXPECT_TRUE(r->Commit());
    return r;
  }
  static std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
};

// Without a server and on one, the soft objects ask the item session's host
// and the clipboard asks the item session; the end of the designer takes
// both away again.
TEST_F(Parts, TheDesignerWiresTheItemSessionAsTheSoftObjectsAndTheClipboardsHost) {
  for (const bool onServer : {false, true}) {
    SCOPED_TRACE(onServer ? "on the server" : "without a server");
    if (onServer)
      StartOnServer();
    else
      Start();
    ASSERT_FALSE(HasFatalFailure());
    KXSoftHost* host = KXSoftObj::GetWinApp();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host, session->GetSoftHost());
    EXPECT_NE(dynamic_cast<KXItemHost*>(host), nullptr) << "the item services answer the soft objects";
    EXPECT_EQ(host->GetMainWindow(), frame->HWindow) << "the rest goes to the session manager";
    EXPECT_EQ(KXItemSession::Instance(), &session->Items());
    EXPECT_TRUE(clip::IsClipHostWired());
    EXPECT_EQ(&clip::Services(), &session->Items().ClipHost());
    EXPECT_EQ(session->IsLocalMode(), !onServer);
    app.reset();
    session = nullptr;
    EXPECT_FALSE(clip::IsClipHostWired()) << "no host outlives its session";
    EXPECT_EQ(KXSoftObj::GetWinApp(), nullptr);
  }
}

// Define Voice Items from the menu lists the current application's items;
// without an application window it only beeps.
TEST_F(Parts, DefineVoiceItemsFromTheMenuShowsTheCurrentApplicationsItems) {
  StartOnServer();
  Command(CM_VOICEITEMS);
  EXPECT_EQ(wintest::VerifyDialogs(), "") << "no dialog without an application";
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  KXUserAppItems& list = session->Items().ItemsOf(*alpha);
  ASSERT_TRUE(list.Insert(Voice("Hello", 1)));
  ASSERT_TRUE(list.Insert(Voice("Menu", 2)));
  wintest::ExpectDialog("#10004", [](HWND dlg) {
    HWND view = GetDlgItem(dlg, 101);
    EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 2);
    // The first one deleted: the list keeps the other.
    LVITEMA state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    wintest::PressButton(dlg, 105);
    wintest::PressButton(dlg, IDOK);
  });
  Command(CM_VOICEITEMS);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  EXPECT_FALSE(list.HasVoiceItem(1));
  EXPECT_TRUE(list.HasVoiceItem(2));
}

// File > Print Block Details and Print Voice/Fax Items print the current
// application's report to the printer the profile names.
TEST_F(Parts, ThePrintCommandsOfTheFileMenuPrintTheApplicationsReports) {
  StartOnServer();
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 1500);
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Greet", 100, 100));
  ASSERT_TRUE(session->Items().ItemsOf(*alpha).Insert(Voice("Hello", 1)));
  const struct {
    UINT id;
    const char* file;
    const char* text;
  } cases[] = {
      {CM_PRINTBLOCKDETAILS, "details.pdf", "Greet"},
      {CM_PRINTVOICEFAX, "items.pdf", "Hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path pdf = fs::path(root->prog()) / c.file;
    WriteProfileStringA("windows", "device", ("Report PDF,winspool," + pdf.string()).c_str());
    Command(c.id);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = Capture("/usr/bin/pdftotext '" + pdf.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// An application importing another is opened with that import, named as
// the server names the imported application, and the link stays on the
// server.
TEST_F(Parts, AnApplicationIsOpenedWithTheApplicationsItImports) {
  StartOnServer();
  KXUserApp* beta = session->NewApplicationWindow("Beta", 3001);
  ASSERT_NE(beta, nullptr);
  ASSERT_TRUE(kxsessiontest::ExportApplication(*beta, root->prog()));
  KXUserApp* alpha = session->NewApplicationWindow("Alpha", 3002);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->Links().GetImportCount(), 0);
  ASSERT_EQ(alpha->Links().AddImport({"Beta", 3001}), 0);
  // Saved on the server (incomplete: its Start block leads nowhere yet),
  // closed, opened again from there.
  wintest::ExpectBox("", "Incomplete applications cannot be put into service.", IDOK);
  ASSERT_EQ(session->SaveApplication(*alpha, 1), 0);
  ASSERT_TRUE(session->CloseApplicationWindows(*alpha));

  KXUserApp* again = session->OpenApplicationWindow("Alpha", 3002);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Links().GetImportCount(), 1);
  // File > Remove Import is offered for an application that imports one.
  EXPECT_EQ(GetMenuState(GetMenu(frame->HWindow), CM_REMOVEIMPORT, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(app->Commands().IsEnabled(CM_REMOVEIMPORT), 0);
  EXPECT_EQ(again->Links().Imports()[0].name, "Beta");
  EXPECT_EQ(again->Links().Imports()[0].id, 3001);
  EXPECT_EQ(kxsessiontest::IsImported(3001), 1);
}

// A complete save builds the application after the diagnostics at the
// level of the Options menu: a block no goto reaches is listed from Medium
// on, nothing is looked at with None.
TEST_F(Parts, ACompleteSaveRunsTheDiagnosticsAtTheDesignersLevel) {
  StartOnServer();
  const struct {
    DWORD level;
    bool shown;
  } cases[] = {{kxshell::kDiagNone, false}, {kxshell::kDiagLow, false}, {kxshell::kDiagMedium, true},
               {kxshell::kDiagHigh, true}};
  int id = 1800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    app->SetDiagLevel(c.level);
    KXUserApp* alpha = session->NewApplicationWindow("Diag" + std::to_string(id), id);
    ++id;
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(kxsessiontest::MakeComplete(*alpha, 1));  // "End0" left without a goto to it
    ASSERT_TRUE(alpha->IsComplete());
    wintest::Reset();
    if (c.shown) wintest::ExpectBox("Corvala Program Diagnostics", "", IDOK);
    ASSERT_EQ(session->SaveApplication(*alpha, 1), 0);
    const std::vector<wintest::BoxSeen> seen = wintest::BoxesSeen();
    EXPECT_EQ(wintest::Verify(), "");
    if (c.shown) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NE(seen[0].text.find("The following blocks are unreachable in this application:"), std::string::npos);
      EXPECT_NE(seen[0].text.find("\"End0\""), std::string::npos) << seen[0].text;
    }
    EXPECT_TRUE(kxsessiontest::ProfileOf(*alpha).complete) << "the diagnostics never stop the build";
    ASSERT_TRUE(session->CloseApplicationWindows(*alpha));
  }
}

}  // namespace
