// The file descriptions dialog and the description files it reads and
// writes, driven through the scripted answers.
#include "sentence_fixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <windows.h>
#include <win/controls.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>

#include <corvala/paths.h>
#include <modeldlg/viewdesc.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as it is on disk. A file that cannot be opened reads as an empty
// string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> ListLines(HWND dlg) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dlg, kViewDescList);
  const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // LB_GETTEXT is given no buffer size, so the buffer must hold the longest line: a file name, a
    // tab and up to 255 characters.
    char line[600] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    out.push_back(line);
  }
  return out;
}

// A plain prefix match with no delimiter, so callers pass enough of the line to tell entries
// apart: "long" would fit both "long.vox" and the orphan "long".
int LineIndex(HWND dlg, const std::string& prefix) {
  const std::vector<std::string> lines = ListLines(dlg);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

std::string EditText(HWND dlg) {
  // Much larger than the dialog's limit of 501 characters, so any cut seen in a test was made by
  // the dialog.
  char text[4096] = {};
  GetDlgItemTextA(dlg, kViewDescEdit, text, sizeof text);
  return text;
}

// The user's typing: the text, and the field marked changed as typing marks it.
void Type(HWND dlg, const char* text) {
  wintest::TypeText(dlg, kViewDescEdit, text);
  // Has to follow the text, because setting an edit control's text by message clears its modified
  // flag, and leaving an unmodified field saves nothing.
  SendDlgItemMessageA(dlg, kViewDescEdit, EM_SETMODIFY, TRUE, 0);
}

void LeaveEdit(HWND dlg) {
  // Sends the notification directly instead of moving the focus. SendMessage returns after the
  // dialog has handled it, so the result can be checked on the next line.
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kViewDescEdit, EN_KILLFOCUS),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, kViewDescEdit)));
}

class ViewDescTest : public symtest::SentenceTest {
 protected:
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    wintest::ResetDialogs();
    // Gives each test a folder of its own. The name is cut to 20 characters, so test names have to
    // differ within their first 18.
    name_ = std::string("VD") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name_.resize(std::min<std::size_t>(name_.size(), 20));
    win_ = "C:\\" + name_;
    // The same folder as win_, seen from the host's file system; the dialog gets the Windows form
    // of the path.
    dir_ = winpath::DriveRoot('c') + "/" + name_;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ + "/1500") << "audio";
    std::ofstream(dir_ + "/1500.DSC") << "Thanks for calling\r\nsecond line";
    std::ofstream(dir_ + "/OLD.DSC") << "orphan";
    std::ofstream(dir_ + "/menu.vox") << "audio";
    std::ofstream(dir_ + "/long.vox") << "audio";
    // The lower-case extension is deliberate data: the dialog is given ".DSC" and must still find
    // this file as the description of long.vox.
    std::ofstream(dir_ + "/long.dsc") << std::string(600, 'd');
  }
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    symtest::SentenceTest::TearDown();
  }
  int Run(const wintest::DialogFiller& fill, char* result = nullptr, std::size_t size = 0) {
    // Room for 501 characters and the terminator, used by tests that do not look at the result.
    char local[502];
    if (!result) {
      result = local;
      size = sizeof local;
    }
    wintest::ExpectDialog("DIALOG_VIEWDESC", fill);
    ViewDesc dlg(nullptr, "DIALOG_VIEWDESC", win_.c_str(), ".DSC", result, size);
    return dlg.Execute();
  }
  std::string name_, win_, dir_;
};

}  // namespace

TEST_F(ViewDescTest, ListsFilesWithFirstLinesAndDescriptionsWithoutFiles) {
  std::string caption;
  std::vector<std::string> lines;
  std::string shown;
  Run([&](HWND dlg) {
    char c[300] = {};
    GetWindowTextA(dlg, c, sizeof c);
    caption = c;
    lines = ListLines(dlg);
    shown = EditText(dlg);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(caption, "File Descriptions / " + win_);
  // Compared as sets because the order of the lines is not fixed. A set hides repeats, so the line
  // count is compared too.
  const std::set<std::string> got(lines.begin(), lines.end());
  // 1500.DSC is the description of 1500 and is not listed again; long.dsc
  // names no file called "long" and gets its own line, as OLD.DSC does.
  const std::set<std::string> want = {"1500\tThanks for calling", "OLD\torphan", "menu.vox\t",
                                      "long.vox\t" + std::string(255, 'd'), "long\t" + std::string(255, 'd')};
  EXPECT_EQ(got, want);
  EXPECT_EQ(lines.size(), want.size());
  // The first line is selected and its description shown in full, up to the
  // buffer's 501 characters.
  const std::string& first = lines.at(0);
  const std::string name = first.substr(0, first.find('\t'));
  if (name == "long.vox") {
    EXPECT_EQ(shown, std::string(501, 'd'));
  }
  if (name == "1500") {
    EXPECT_EQ(shown, "Thanks for calling\r\nsecond line");
  }
}

TEST_F(ViewDescTest, LongDescriptionShowsItsFirst501Characters) {
  std::string shown;
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kViewDescList, LineIndex(dlg, "long.vox"));
    shown = EditText(dlg);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(shown, std::string(501, 'd'));
  EXPECT_EQ(Slurp(dir_ + "/long.dsc"), std::string(600, 'd')) << "looking changes nothing";
}

TEST_F(ViewDescTest, LeavingTheEditSavesOrDeletesTheDescription) {
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kViewDescList, LineIndex(dlg, "menu.vox"));
    Type(dlg, std::string(200, 'm').c_str());
    LeaveEdit(dlg);
    // Of 200 characters typed, 127 are kept, and the list line is updated while the dialog is
    // open.
    EXPECT_GE(LineIndex(dlg, "menu.vox\t" + std::string(127, 'm')), 0);
    wintest::ChooseItem(dlg, kViewDescList, LineIndex(dlg, "1500"));
    Type(dlg, "");
    LeaveEdit(dlg);
    // Saving an empty text removes the description file but keeps the line, since the file 1500
    // itself still exists.
    EXPECT_GE(LineIndex(dlg, "1500\t"), 0);
    // Leaving an unchanged field writes nothing.
    wintest::ChooseItem(dlg, kViewDescList, LineIndex(dlg, "long.vox"));
    LeaveEdit(dlg);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(Slurp(dir_ + "/menu.DSC"), std::string(127, 'm'));
  EXPECT_FALSE(fs::exists(dir_ + "/1500.DSC"));
  // The field showed just 501 of the 600 characters, so writing it back would have shortened the
  // file.
  EXPECT_EQ(Slurp(dir_ + "/long.dsc"), std::string(600, 'd'));
}

TEST_F(ViewDescTest, DoneNeedsASelectionAndReturnsNameTabDescription) {
  char result[502];
  const int rc = Run(
      [&](HWND dlg) {
        SendDlgItemMessageA(dlg, kViewDescList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        wintest::ExpectBox("", "No File Selected", IDOK);
        wintest::PressButton(dlg, IDOK);
        EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays open";
        wintest::ChooseItem(dlg, kViewDescList, LineIndex(dlg, "1500"));
        Type(dlg, "one\r\ntwo");
        // Done is pressed without leaving the field, so the result must come from the text in the
        // edit.
        wintest::PressButton(dlg, IDOK);
      },
      result, sizeof result);
  EXPECT_EQ(rc, IDOK);
  EXPECT_STREQ(result, "1500\tone\r\ntwo");
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  EXPECT_EQ(wintest::BoxesSeen()[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));

  char small[8];
  Run([&](HWND dlg) {
        wintest::ChooseItem(dlg, kViewDescList, LineIndex(dlg, "1500"));
        wintest::PressButton(dlg, IDOK);
      },
      small, sizeof small);
  // Four characters of name, the tab and two of the description fill 7 of the 8 bytes, with one
  // for the terminator. The text is still the original one: Done alone did not write "one" to the
  // file.
  EXPECT_STREQ(small, "1500\tTh") << "cut to the buffer";
}

TEST_F(ViewDescTest, MissingDirectoryIsReportedAndListsNothing) {
  win_ = "C:\\NoSuchFolderHere";
  wintest::ExpectBox("", "The specified directory or file is invalid", IDOK);
  // Starts with a dummy entry, so an empty list at the end shows that the script really ran.
  std::vector<std::string> lines = {"x"};
  Run([&](HWND dlg) {
    lines = ListLines(dlg);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_TRUE(lines.empty());
}

TEST(DescriptionFiles, OnlyPlainNamesInsideTheFolderAreWritten) {
  const std::string dir = winpath::DriveRoot('c') + "/DescNames";
  fs::remove_all(dir);
  // The subfolder exists, so "sub/inner" is refused for its name and not for want of a folder.
  fs::create_directories(dir + "/sub");
  struct Case {
    const char* file;
    bool written;
  } cases[] = {{"1500", true},       {"prompt.vox", true}, {"../escape", false}, {"sub/inner", false},
               {"..\\escape", false}, {"", false},          {"a:b", false},       {"..", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(WriteDescription(dir, c.file, ".DSC", "text"), c.written) << c.file;
    EXPECT_EQ(ReadDescription(dir, c.file, ".DSC", 100), c.written ? "text" : "") << c.file;
  }
  // Looks in the places where "../escape" and "sub/inner" would have ended up, in case a write
  // happened despite the false result.
  EXPECT_FALSE(fs::exists(winpath::DriveRoot('c') + "/escape.DSC"));
  EXPECT_FALSE(fs::exists(dir + "/sub/inner.DSC"));
  EXPECT_FALSE(WriteDescription(dir + "/missing", "1500", ".DSC", "text"));
  // Only the last extension is replaced; earlier dots belong to the name.
  EXPECT_EQ(DescriptionName("a.b.vox", ".DSC"), "a.b.DSC");
  EXPECT_EQ(FirstLine("one\ntwo"), "one");
  // Working from the left, each "\r\r" turns into a space and one "\r", so "\r\r\n" becomes "
  // \r\n" and four in a row give " \r \r". A single "\r\n" is left alone.
  EXPECT_EQ(JoinSoftBreaks("one\r\r\ntwo\r\nthree\r\r\r\r"), "one \r\ntwo\r\nthree \r \r");
  EXPECT_EQ(FirstLine(std::string(300, 'x')), std::string(255, 'x'));
}
