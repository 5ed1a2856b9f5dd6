// The File menu's commands in the designer kxdesk makes, started offscreen
// on a program folder or a server root of the test's own, each through the
// frame's command message: an application's program file opened and saved
// through the frame's program-file operations, Save without a server
// building the run file or saying why it did not, the item and block
// reports printing what the application holds (read back with pdftotext),
// a print naming its file on the status line without replacing an earlier
// one, and a drop beside the page changing nothing.
#include <kxdesk_ids.h>
#include <shell/dragwnd.h>
#include <view/panes.h>
#include <win/files.h>
#include <win/profile.h>

#include <sys/stat.h>

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "appwindows.h"
#include "reportapp.h"

namespace {

namespace fs = std::filesystem;

class FileCommands : public AppWindows {
 protected:
  void TearDown() override {
    WriteProfileStringA("windows", "device", nullptr);
    AppWindows::TearDown();
  }
  void Command(UINT id) { SendMessageA(frame->HWindow, WM_COMMAND, id, 0); }
  std::string StatusText() const {
    auto* line = dynamic_cast<StatusLineChild*>(frame->StatusLine()->Window());
    return line ? line->Text() : "";
  }
  // The next print goes to that file.
  static void PrintTo(const fs::path& pdf) {
    WriteProfileStringA("windows", "device", ("Report PDF,winspool," + pdf.string()).c_str());
  }
  static std::string Contents(const std::string& path) { return kxsessiontest::ReadText(path); }
};

// New and Open show the application through the frame's program-file
// operation: one window on its Main page, never a second one for the same
// file. Save writes through the frame's save: a read-only program file is
// refused with the frame's message and nothing written.
TEST_F(FileCommands, AnApplicationsProgramFileOpensAndSavesThroughTheFrame) {
  Start();
  EditMDI* w = nullptr;
  KXUserApp* alpha = NewShown("Alpha", 1500, w);
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(frame->EditWindows().size(), 1u);
  EXPECT_EQ(w->GetProgram(), alpha->GetProgram()) << "the window shows the program the application holds";
  EXPECT_EQ(frame->CurrentProgram(), alpha->GetProgram());

  const std::string work = alpha->GetWorkFilePath();
  EXPECT_EQ(frame->OpenProgramFile(work.c_str()), 0);
  EXPECT_EQ(frame->EditWindows().size(), 1u) << "the file already shown opens no second window";

  // Read only: the frame's message, the file as it was, still modified.
  ASSERT_TRUE(kxsessiontest::AddBlock(*alpha, 393, "Added", 100, 100));
  const std::string before = Contents(work);
  ASSERT_EQ(::chmod(work.c_str(), 0444), 0);
  wintest::ExpectBox("", "There are incomplete DazozErorus, do you still want to build a program?", IDNO);
  wintest::ExpectBox("Error!", "Program is set to read only cannot save over.", IDOK);
  Command(CM_SAVEPROGRAM);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(Contents(work), before);
  EXPECT_TRUE(alpha->IsModified());
  ASSERT_EQ(::chmod(work.c_str(), 0644), 0);
  wintest::ExpectBox("", "There are incomplete DazozErorus, do you still want to build a program?", IDNO);
  Command(CM_SAVEPROGRAM);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_FALSE(alpha->IsModified());
  EXPECT_NE(Contents(work), before);
  EXPECT_NE(Contents(work).find("Added"), std::string::npos);

  // Closed and opened again: through the frame again.
  Command(CM_CLOSEPROGRAM);
  EXPECT_TRUE(frame->EditWindows().empty());
  KXUserApp* again = session->OpenApplicationWindow("Alpha", 1500);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(frame->EditWindows().size(), 1u);
  EXPECT_EQ(frame->EditWindows()[0]->GetProgram(), again->GetProgram());
  EXPECT_TRUE(kxsessiontest::FindBlock(*again, "Added"));

  // A work file that cannot be read: the reader says so, no window opens
  // and the application shown before stays the current one.
  kxsessiontest::WriteFile(fs::path(root->prog()) / "Broken.ed", "not a program file");
  wintest::ExpectBox("", "", IDOK);
  wintest::ExpectBox("", "", IDOK);
  EXPECT_EQ(session->OpenApplicationWindow("Broken", 1501), nullptr);
  std::string seen;
  for (const wintest::BoxSeen& box : wintest::BoxesSeen()) seen += box.text + "\n";
  EXPECT_NE(seen.find("Error reading file or unexpected end of file"), std::string::npos) << seen;
  EXPECT_EQ(session->FindUserAppByName("Broken"), nullptr);
  ASSERT_EQ(frame->EditWindows().size(), 1u);
  EXPECT_EQ(frame->CurrentProgram(), again->GetProgram());
}

// Save without a server builds the run file of a complete application and
// says so; an incomplete one asks first: No, and the status line says the
// build was not run and why; Yes, and the build runs.
TEST_F(FileCommands, SaveWithoutAServerBuildsOrSaysWhyNot) {
  Start();
  EditMDI* w = nullptr;
  KXUserApp* done = NewShown("Done", 1600, w);
  ASSERT_NE(done, nullptr);
  ASSERT_TRUE(kxsessiontest::MakeComplete(*done));
  const std::string run = done->GetRunFilePath();
  std::remove(run.c_str());
  // Built without a question, after the program diagnostics as on a save
  // to the server (the End block is not joined).
  wintest::ExpectBox("Corvala Program Diagnostics", "", IDOK);
  Command(CM_SAVEPROGRAM);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_TRUE(fs::exists(run));
  EXPECT_EQ(StatusText(), "Saved and built " + run + ".");
  EXPECT_FALSE(done->IsModified());

  KXUserApp* open = NewShown("Open", 1601, w);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(kxsessiontest::AddBlock(*open, 393, "Unset", 100, 100));
  ASSERT_FALSE(open->IsComplete());
  wintest::ExpectBox("", "There are incomplete DazozErorus, do you still want to build a program?", IDNO);
  Command(CM_SAVEPROGRAM);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_FALSE(fs::exists(open->GetRunFilePath()));
  EXPECT_EQ(StatusText(), "Saved; the program was not built: it has incomplete DazozErorus.");
  EXPECT_FALSE(open->IsModified()) << "the work file was written";

  // Yes: the build runs on the program as it stands; the compiler's
  // refusal of the unfinished block is its own message, and the status line
  // says the build failed.
  ASSERT_TRUE(kxsessiontest::AddBlock(*open, 393, "Unset2", 300, 100));
  wintest::ExpectBox("", "There are incomplete DazozErorus, do you still want to build a program?", IDYES);
  wintest::ExpectBox("Corvala Program Diagnostics", "", IDOK);
  wintest::ExpectBox("Corvala", "", IDOK);
  Command(CM_SAVEPROGRAM);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(StatusText(), "Saved; the program was not built: the build failed.");
  EXPECT_FALSE(fs::exists(open->GetRunFilePath()));
  EXPECT_FALSE(open->IsModified());
}

// The item printout prints each item's description and a fax item's
// confirmation's from the item lists; the block report names the
// announcement's system prompt and the thru-dial block's list by the
// server's name and its greeting by the voice item's.
TEST_F(FileCommands, TheItemAndBlockReportsPrintWhatTheApplicationHolds) {
  Start(kxsessiontest::LineFor("2001", "a pass"));
  EditMDI* w = nullptr;
  KXUserApp* alpha = NewShown("Alpha", 1500, w);
  ASSERT_NE(alpha, nullptr);
  std::string failure;
  ASSERT_TRUE(reportapp::Fill(*session, *alpha, true, failure)) << failure;

  const fs::path items = fs::path(root->prog()) / "items.pdf";
  PrintTo(items);
  Command(CM_PRINTVOICEFAX);
  ASSERT_TRUE(fs::exists(items));
  const std::string voice = reportapp::PdfWords(items.string(), 1), fax = reportapp::PdfWords(items.string(), 2);
  EXPECT_NE(voice.find("Hello/1 Voice Item Description: \"Says hello\""), std::string::npos) << voice;
  EXPECT_EQ(voice.find("<no description>"), std::string::npos) << voice;
  // (The descriptions are a column of their own in the text.)
  for (const char* want : {"Order/2 Fax Item Description: Fax Confirmation Description:", "\"Order form\"",
                           "\"Read the order back\""})
    EXPECT_NE(fax.find(want), std::string::npos) << want << " in " << fax;
  EXPECT_EQ(StatusText(), "Printed to " + items.string());

  const fs::path details = fs::path(root->prog()) / "details.pdf";
  PrintTo(details);
  Command(CM_PRINTBLOCKDETAILS);
  ASSERT_TRUE(fs::exists(details));
  const std::string blocks = reportapp::PdfWords(details.string());
  // (The fields' values are a column of their own in the text.)
  for (const std::string& want : {std::string("Greet"), std::string("System prompt"),
                                  std::string(reportapp::kSystemPrompt), std::string("Restriction/permission list"),
                                  std::string(reportapp::kListName), std::string("Thru-Dial greeting"),
                                  std::string("Hello")})
    EXPECT_NE(blocks.find(want), std::string::npos) << want << " in " << blocks;
  EXPECT_EQ(blocks.find("RP" + std::to_string(reportapp::kListId)), std::string::npos) << blocks;
}

// A print to the default printer goes to the documents folder under the
// job's name; the status line names the file, and a second print of the
// same report is written beside the first.
TEST_F(FileCommands, APrintNamesItsFileAndKeepsTheEarlierOne) {
  Start();
  EditMDI* w = nullptr;
  ASSERT_NE(NewShown("Print", 1700, w), nullptr);
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const fs::path first = fs::path(docs.toStdString()) / "Printing Blocks.pdf";
  const fs::path second = fs::path(docs.toStdString()) / "Printing Blocks (2).pdf";
  fs::remove(first);
  fs::remove(second);
  Command(CM_PRINTBLOCKDETAILS);
  EXPECT_EQ(StatusText(), "Printed to " + first.string());
  ASSERT_TRUE(fs::exists(first));
  const auto written = fs::last_write_time(first);
  Command(CM_PRINTBLOCKDETAILS);
  EXPECT_EQ(StatusText(), "Printed to " + second.string());
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(fs::last_write_time(first), written) << "the first print stays as it was";
  fs::remove(first);
  fs::remove(second);
}

// The frame's drag image of a block let go just left of the page (on the
// window's border, not on a page) beeps and changes nothing: no message
// about pages. (The walk on a real X server drags a block there.)
TEST_F(FileCommands, ADropBesideThePageChangesNothing) {
  Start();
  EditMDI* w = nullptr;
  KXUserApp* beta = NewShown("Beta", 1800, w);
  ASSERT_NE(beta, nullptr);
  const std::string blocks = kxsessiontest::BlockNames(*beta);
  HWND pane = w->ActivePageChild()->HWindow;
  RECT pr;
  GetWindowRect(pane, &pr);
  KXMainFrame* companion = frame->Companion();
  int item = 0;
  const POINT hot{0, 0};
  companion->BeginDrag(nullptr, pr.left + 5, pr.top + 5, &item, &hot, 1);
  companion->EndDrag(pr.left - 2, pr.top + 40, FALSE);
  EXPECT_EQ(wintest::Verify(), "") << "no message";
  EXPECT_EQ(kxsessiontest::BlockNames(*beta), blocks);
}

}  // namespace
