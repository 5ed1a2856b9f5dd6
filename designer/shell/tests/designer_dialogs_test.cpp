// The designer's dialogs answered through the scripted-answer hook: what
// each accepts and refuses, with its messages.
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <kx/paths.h>
#include <kxdesk_ids.h>
#include <shell/dialogs.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace kxshell;

// The buffer is zeroed, so a control without text reads as an empty string; longer text is cut to
// 255 characters.
std::string Text(HWND dlg, int id) {
  char buf[256] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// A dialog runs modally inside Execute, so each test queues its script with ExpectDialog or
// ExpectBox before the call that opens the window. SetUp empties both queues, and TearDown fails
// the test when either hook reports something.
class DesignerDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
};

TEST_F(DesignerDialogs, BlockNameIsTrimmedCutAndUnderscored) {
  // The outer blanks go first, then each inner space becomes one underscore, so "a b  c" keeps its
  // double gap as "a_b__c". Of the 33 characters in the long case 30 stay. Blanks alone give an
  // empty name, which is still accepted with IDOK.
  struct {
    const char* typed;
    const char* want;
  } cases[] = {
      {"  Play greeting \t", "Play_greeting"},
      {"One", "One"},
      {"a b  c", "a_b__c"},
      {"123456789012345678901234567890XYZ", "123456789012345678901234567890"},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    // The buffer carries the proposal in and the result out, so it must have the dialog's own size
    // and is set to "Old" again for each case.
    char name[TNamePBDialog::kBufferSize] = "Old";
    wintest::ExpectDialog("NAMEPB", [&](HWND dlg) {
      EXPECT_EQ(Text(dlg, IDC_NAMEPB_NAME), "Old") << "the proposed name is shown";
      char caption[64] = {};
      GetWindowTextA(dlg, caption, sizeof caption);
      EXPECT_STREQ(caption, "Rename Block Old");
      wintest::TypeText(dlg, IDC_NAMEPB_NAME, c.typed);
      wintest::PressButton(dlg, IDOK);
    });
    TNamePBDialog dlg(nullptr, name, "Rename Block Old", true);
    EXPECT_EQ(dlg.Execute(), IDOK) << c.typed;
    EXPECT_STREQ(name, c.want) << "'" << c.typed << "'";
  }
}

TEST_F(DesignerDialogs, ZoomEntryAcceptsThirtyFiveToHundredWithAnOptionalPercent) {
  // Both ends of the range count: 35 and 100 pass, 34 and 101 do not. One percent sign may follow
  // the digits but not precede or split them, a leading zero is still decimal ("050" is 50), and
  // signs, blanks and fractions are refused.
  struct {
    const char* typed;
    int want;  // 0: refused
  } cases[] = {
      {"35", 35}, {"100%", 100}, {"75", 75},  {"050", 50}, {"34", 0},    {"101", 0}, {"1000", 0},
      {"5%0", 0}, {"%50", 0},    {"50%%", 0}, {"", 0},     {"+50", 0},   {" 50", 0}, {"99.5", 0},
  };
  for (const auto& c : cases) {
    // None of the accepted cases yields 62, so a value left alone can be told from one that was
    // written.
    int percent = 62;
    wintest::ExpectDialog("SCALE", [&](HWND dlg) {
      EXPECT_EQ(Text(dlg, IDC_SCALE_CURRENT), "62");
      EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_SCALE_NEW, CB_GETCOUNT, 0, 0), 6);
      wintest::TypeText(dlg, IDC_SCALE_NEW, c.typed);
      // The box has to be expected before OK is pressed, because the refusal comes up while that
      // press is being handled.
      if (!c.want) wintest::ExpectBox("", "     Invalid Entry  \n    Please try again", IDOK);
      wintest::PressButton(dlg, IDOK);
      // A refused entry keeps the dialog open.
      if (!c.want) wintest::PressButton(dlg, IDCANCEL);
    });
    TScaleDialog dlg(nullptr, &percent);
    EXPECT_EQ(dlg.Execute(), c.want ? IDOK : IDCANCEL) << c.typed;
    EXPECT_EQ(percent, c.want ? c.want : 62) << c.typed;
  }
}

TEST_F(DesignerDialogs, ZoomListEntryGoesIntoTheField) {
  int percent = 100;
  // List indexes start at 0, so 1 picks the second entry. The zoom starts at 100 so that the 60
  // can only come from the list.
  wintest::ExpectDialog("SCALE", [&](HWND dlg) {
    wintest::ChooseItem(dlg, IDC_SCALE_NEW, 1);  // "60"
    EXPECT_EQ(Text(dlg, IDC_SCALE_NEW), "60");
    wintest::PressButton(dlg, IDOK);
  });
  TScaleDialog dlg(nullptr, &percent);
  EXPECT_EQ(dlg.Execute(), IDOK);
  EXPECT_EQ(percent, 60);
}

// Adds a work folder with known contents to the dialog fixture. The files are real ones on disk,
// so a test sees what the dialog lists, deletes and writes.
class SaveAsDialogTest : public DesignerDialogs {
 protected:
  void SetUp() override {
    DesignerDialogs::SetUp();
    // The program folder is a Windows path; the test's own file calls need its local form.
    work_ = winpath::ToLocal(KX_DEFAULT_PROGDIR);
    std::string mk = "mkdir -p '" + work_ + "'";
    // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
    // folder.
    ASSERT_EQ(std::system(mk.c_str()), 0);
    // Files left by an earlier test would add rows to the list or bring up the overwrite question.
    // A file that is not there is no error, so the result of remove is not looked at.
    for (const char* f : {"ALPHA.ed", "ALPHA.dsc", "ALPHA.bak", "ALPHA.old.ed", "BETA.ed", "NEWONE.dsc"})
      std::remove((work_ + "/" + f).c_str());
  }
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before a dialog reads it.
  void Put(const std::string& file, const std::string& text) { std::ofstream(work_ + "/" + file) << text; }
  bool Exists(const std::string& file) {
    struct stat st {};
    return ::stat((work_ + "/" + file).c_str(), &st) == 0;
  }
  // Gives the first line only, or an empty string for a missing file. Going through c_str() cuts
  // at the zero byte, which would otherwise stay in the string and make it differ from the
  // expected literal.
  std::string Read(const std::string& file) {
    std::ifstream in(work_ + "/" + file);
    std::string s;
    std::getline(in, s);
    return s.c_str();  // the description file ends with its terminator
  }
  std::string work_;
};

TEST_F(SaveAsDialogTest, RefusesNamesThatCannotNameAWorkFile) {
  // Reserved device names are refused in either case. The literal with \x01 is split in two
  // because B is a hexadecimal digit and would otherwise become part of the escape.
  for (const char* bad : {"", "A.B", "A:B", "A/B", "A\\B", "A|B", "A*B", "A+B", "A,B", "A;B", "A=B", "A\x01" "B", "CON",
                          "nul", "LPT1", "com9", "A\"B"}) {
    char name[16] = {};
    wintest::ExpectDialog("SAVEAS", [&](HWND dlg) {
      SetDlgItemTextA(dlg, IDC_SAVEAS_NAME, bad);
      wintest::ExpectBox("", "Invalid filename.", IDOK);
      wintest::PressButton(dlg, IDOK);
      wintest::PressButton(dlg, IDCANCEL);  // still open
    });
    // Cancelling after the refusal gives 0, the result for no name chosen.
    EXPECT_EQ(SaveAsDialog(name), 0) << bad;
  }
}

TEST_F(SaveAsDialogTest, ListsTheWorkFilesAndWritesTheDescription) {
  // ALPHA has a description file of two lines and BETA is given none, which covers both kinds of
  // row: name, tab and first line, or name and tab with nothing after it.
  Put("ALPHA.ed", "x");
  Put("ALPHA.dsc", "First line\nsecond line\n");
  Put("BETA.ed", "x");
  char name[16] = {};
  wintest::ExpectDialog("SAVEAS", [&](HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_SAVEAS_LIST);
    std::vector<std::string> entries;
    for (int i = 0, n = int(SendMessageA(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
      char text[256] = {};
      SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
      entries.push_back(text);
    }
    // The rows are searched for rather than compared as a whole list, since the folder may hold
    // other work files.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "ALPHA\tFirst line"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "BETA\t"), entries.end());
    wintest::TypeText(dlg, IDC_SAVEAS_NAME, "NEWONE");
    wintest::TypeText(dlg, IDC_SAVEAS_DESCRIPTION, "The new one");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(SaveAsDialog(name), 1);
  // The name typed without an extension comes back with ".ed" added, while the description goes to
  // the file of the same base name with ".dsc".
  EXPECT_STREQ(name, "NEWONE.ed");
  EXPECT_EQ(Read("NEWONE.dsc"), "The new one");
}

TEST_F(SaveAsDialogTest, OverwriteQuestionAnsweredEachWay) {
  struct {
    int answer;
    int result;            // of SaveAsDialog
    bool filesDeleted;     // the old application's files
    std::string description;
  } cases[] = {
      {IDNO, 0, false, "Old"},      // the dialog stays open; cancelled after
      {IDCANCEL, 1, false, "Old"},  // accepted at once, nothing written
      {IDYES, 1, true, "Fresh"},
  };
  for (const auto& c : cases) {
    // Written anew for each answer, because the Yes round deletes the first two files.
    Put("ALPHA.ed", "x");
    Put("ALPHA.bak", "x");
    Put("ALPHA.old.ed", "another application's");
    std::remove((work_ + "/ALPHA.dsc").c_str());
    Put("ALPHA.dsc", "Old");
    char name[16] = {};
    wintest::ExpectDialog("SAVEAS", [&](HWND dlg) {
      wintest::TypeText(dlg, IDC_SAVEAS_NAME, "ALPHA");
      wintest::TypeText(dlg, IDC_SAVEAS_DESCRIPTION, "Fresh");
      wintest::ExpectBox("Warning", "That file already exists. Do you wish to overwrite it?", c.answer);
      wintest::PressButton(dlg, IDOK);
      if (c.answer == IDNO) wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(SaveAsDialog(name), c.result) << c.answer;
    // After Yes the old program file is gone and SaveAsDialog has put no new one in its place;
    // only the description is written here.
    EXPECT_EQ(Exists("ALPHA.ed"), !c.filesDeleted) << c.answer;
    EXPECT_EQ(Exists("ALPHA.bak"), !c.filesDeleted) << c.answer;
    EXPECT_TRUE(Exists("ALPHA.old.ed")) << "a longer name is another application's";
    EXPECT_EQ(Read("ALPHA.dsc"), c.description) << c.answer;
  }
}

TEST_F(DesignerDialogs, AboutShowsTheBuildFromTheRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KX_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char build[] = "8.05.0042";
  // For REG_SZ the size counts the terminating zero, which sizeof of the array includes.
  ASSERT_EQ(RegSetValueExA(key, "Corvala Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(build), sizeof build),
            ERROR_SUCCESS);
  RegCloseKey(key);
  wintest::ExpectDialog("ABOUT", [](HWND dlg) {
    EXPECT_EQ(Text(dlg, IDC_ABOUT_BUILD), "Corvala for Wendrel (Build 8.05.0042)");
    // STM_GETIMAGE returns the bitmap's handle, or 0 when the control has no image.
    EXPECT_NE(SendDlgItemMessageA(dlg, IDC_ABOUT_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "the program's icon";
    EXPECT_NE(SendDlgItemMessageA(dlg, IDC_ABOUT_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "the maker's logo";
    wintest::PressButton(dlg, IDOK);
  });
  TAboutDialog dlg(nullptr);
  EXPECT_EQ(dlg.Execute(), IDOK);
}

TEST_F(DesignerDialogs, MissingTemplateIsReported) {
  // Queued before the constructor, so the box is answered whether it comes up there or in Execute.
  wintest::ExpectBox("Error", "Unable to load dialog.", IDOK);
  TBaseDialog dlg(nullptr, "NO_SUCH_TEMPLATE");
  EXPECT_FALSE(dlg.TemplateFound());
  EXPECT_EQ(dlg.Execute(), -1);
}

}  // namespace
