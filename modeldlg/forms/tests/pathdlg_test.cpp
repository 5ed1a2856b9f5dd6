// The directory chooser over folders of the mapped drive c.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <corvala/paths.h>

#include <win/controls.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/user.h>

#include <modeldlg/pathdlg.h>

#include "form_checks.h"

namespace {

namespace fs = std::filesystem;
using formtest::ControlText;

// Runs BrowseForDirectory over real folders made below the root of drive c. The fixture builds the
// tree and registers a filler, which reads the list box, moves about by double clicks and closes
// the dialog. One path buffer carries the start directory in and the result out: OK overwrites it
// and Cancel leaves it alone.
std::vector<std::string> Entries(HWND dlg) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dlg, TPathDialog::kListId);
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[300] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}
// Matches the whole entry, brackets included, and gives -1 when it is absent, so the tests read 0
// or more as present. The list is read afresh on each call because a double click refills it.
int IndexOf(HWND dlg, const std::string& entry) {
  const std::vector<std::string> e = Entries(dlg);
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i] == entry) return static_cast<int>(i);
  return -1;
}
void DoubleClick(HWND dlg, const std::string& entry) {
  HWND list = GetDlgItem(dlg, TPathDialog::kListId);
  // LB_SETCURSEL sends no notification to the dialog, so the double click is sent by hand on the
  // next line. An entry that is not found gives -1, which clears the selection.
  SendMessageA(list, LB_SETCURSEL, IndexOf(dlg, entry), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(TPathDialog::kListId, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
}

struct PathDialog : ::testing::Test {
  // DriveRoot gives the host folder behind drive c, so this folder appears in the dialog as
  // C:\PathDialogTest.
  fs::path root = fs::path(winpath::DriveRoot('c')) / "PathDialogTest";
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    fs::create_directories(root / "Prompts" / "English");
    fs::create_directories(root / "Prompts" / "French");
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw out of TearDown.
    fs::remove_all(root, ec);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  int Run(char* path, wintest::DialogFiller fill) {
    wintest::ExpectDialog("DIALOG_PATH", fill);
    return BrowseForDirectory(nullptr, path);
  }
};

TEST_F(PathDialog, ListsTheGivenDirectoryWithItsParentAndDrives) {
  // The file pattern at the end is not part of the directory: the dialog shows
  // C:\PathDialogTest\Prompts.
  char path[TPathDialog::kPathSize] = "C:\\PathDialogTest\\Prompts\\*.*";
  EXPECT_EQ(Run(path,
                [](HWND dlg) {
                  EXPECT_EQ(ControlText(GetDlgItem(dlg, TPathDialog::kShownId)), "C:\\PathDialogTest\\Prompts");
                  const std::vector<std::string> e = Entries(dlg);
                  EXPECT_GE(IndexOf(dlg, "[..]"), 0);
                  EXPECT_GE(IndexOf(dlg, "[English]"), 0);
                  EXPECT_GE(IndexOf(dlg, "[French]"), 0);
                  // Drives stand in the same list as folders and are told apart by the dashes
                  // inside the brackets.
                  EXPECT_GE(IndexOf(dlg, "[-c-]"), 0);
                  EXPECT_EQ(formtest::LayoutProblems(dlg), "");
                  DoubleClick(dlg, "[French]");
                  EXPECT_EQ(ControlText(GetDlgItem(dlg, TPathDialog::kShownId)),
                            "C:\\PathDialogTest\\Prompts\\French");
                  wintest::PressButton(dlg, IDOK);
                }),
            1);
  EXPECT_STREQ(path, "C:\\PathDialogTest\\Prompts\\French");
}

TEST_F(PathDialog, TheParentEntryMovesUpAndCancelKeepsThePath) {
  char path[TPathDialog::kPathSize] = "C:\\PathDialogTest\\Prompts\\English";
  EXPECT_EQ(Run(path,
                [](HWND dlg) {
                  // Three steps up lead from English to Prompts, then to PathDialogTest, then to
                  // C:\.
                  DoubleClick(dlg, "[..]");
                  EXPECT_EQ(ControlText(GetDlgItem(dlg, TPathDialog::kShownId)), "C:\\PathDialogTest\\Prompts");
                  DoubleClick(dlg, "[..]");
                  DoubleClick(dlg, "[..]");
                  EXPECT_EQ(ControlText(GetDlgItem(dlg, TPathDialog::kShownId)), "C:\\");
                  EXPECT_LT(IndexOf(dlg, "[..]"), 0);  // the root has no parent
                  wintest::PressButton(dlg, IDCANCEL);
                }),
            0);
  EXPECT_STREQ(path, "C:\\PathDialogTest\\Prompts\\English");
}

TEST_F(PathDialog, APathThatCannotBeListedFallsBackToTheCurrentDirectory) {
  // One character less than the buffer leaves room for the closing null, so this is the longest
  // start path that fits.
  const std::string longest(TPathDialog::kPathSize - 1, 'x');
  for (const std::string& start : {std::string("C:\\NoSuchFolder\\*.*"), std::string("not a path"), longest}) {
    char path[TPathDialog::kPathSize] = {};
    CopyBounded(path, sizeof path, start.c_str());
    Run(path, [](HWND dlg) {
      // The fallback is expected to be the root of drive c, where the fixture's own folder must be
      // listed. OK then replaces the unusable start path with C:\.
      EXPECT_EQ(ControlText(GetDlgItem(dlg, TPathDialog::kShownId)), "C:\\");
      EXPECT_GE(IndexOf(dlg, "[PathDialogTest]"), 0);
      wintest::PressButton(dlg, IDOK);
    });
    EXPECT_STREQ(path, "C:\\") << start;
  }
}

}  // namespace
