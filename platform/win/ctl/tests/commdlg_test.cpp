// Common dialogs driven by scripted answers.
#include "fixture.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>

namespace {

// Runs the common dialogs without a user. A test first queues the message boxes and dialogs it
// expects, with a callback that types and presses buttons, and then calls the dialog function,
// which runs the callback before returning. Results are checked in the caller's own structure.
// Find and replace are modeless, so that test drives their windows directly and reads the messages
// recorded for the owner. The fixture rebuilds its directory and the open-file structure before
// each test.
std::string Work() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  return w ? w : "/tmp";
}

void Touch(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // A fatal assertion returns from the function it stands in, which must therefore return void; it
  // ends Touch, not the calling test.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

class CommDlgTest : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    dir = Work() + "/files";
    // Leftovers of an earlier run would change the file counts. mkpath then creates the directory
    // together with its sub directory.
    QDir(QString::fromStdString(dir)).removeRecursively();
    QDir().mkpath(QString::fromStdString(dir + "/sub"));
    Touch(dir + "/a.txt");
    Touch(dir + "/b.log");
    Touch(dir + "/c.txt");
    // The buffer is also input, the initial file name, so it has to start empty.
    std::memset(file, 0, sizeof file);
    ofn = OPENFILENAMEA{};
    ofn.lStructSize = sizeof ofn;
    // The filter is pairs of label and pattern, each ended by a zero. The literal's own terminator
    // supplies the extra zero that ends the list.
    ofn.lpstrFilter = "Text files\0*.txt\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // The structure points into dir, so dir must not be changed while ofn is in use.
    ofn.lpstrInitialDir = dir.c_str();
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  }
  std::string dir;
  char file[512];
  OPENFILENAMEA ofn;
};

TEST_F(CommDlgTest, OpenListsByFilterChecksExistenceAndAddsTheDefaultExtension) {
  // The box is queued before the dialog is run, because it appears inside the callback below.
  // Typing "missing" names missing.txt through the default extension.
  wintest::ExpectBox("Open", "missing.txt\nFile not found.\nPlease verify the correct file name was given.", IDOK);
  wintest::ExpectDialog("FileOpen", [](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageA(dlg, lst1, LB_GETCOUNT, 0, 0), 2) << "a.txt and c.txt";
    wintest::ChooseItem(dlg, cmb1, 1);
    // The second filter shows a.txt, b.log and c.txt; the sub directory is not counted. Index 2 is
    // therefore c.txt below.
    EXPECT_EQ(SendDlgItemMessageA(dlg, lst1, LB_GETCOUNT, 0, 0), 3);
    wintest::TypeText(dlg, edt1, "missing");
    wintest::PressButton(dlg, IDOK);  // the box, and the dialog stays
    wintest::ChooseItem(dlg, lst1, 2);
    char buf[64];
    GetDlgItemTextA(dlg, edt1, buf, sizeof buf);
    EXPECT_STREQ(buf, "c.txt");
    wintest::TypeText(dlg, edt1, "a");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  std::string got = file;
  EXPECT_EQ(got, dir + "/a.txt");
  EXPECT_STREQ(file + ofn.nFileOffset, "a.txt");
  EXPECT_STREQ(file + ofn.nFileExtension, "txt");
  // The filter index counts from 1, so the entry chosen as item 1 comes back as 2.
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
}

TEST_F(CommDlgTest, SaveAsksBeforeReplacingAFile) {
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  std::strcpy(file, "b.log");
  // The two answers are used in order: the first press of OK gets No, the second gets Yes.
  wintest::ExpectBox("Save As", "b.log already exists.\nDo you want to replace it?", IDNO);
  wintest::ExpectBox("Save As", "b.log already exists.\nDo you want to replace it?", IDYES);
  wintest::ExpectDialog("FileSave", [](HWND dlg) {
    char buf[64];
    GetDlgItemTextA(dlg, edt1, buf, sizeof buf);
    EXPECT_STREQ(buf, "b.log") << "the initial name";
    wintest::PressButton(dlg, IDOK);  // No: stays open
    wintest::PressButton(dlg, IDOK);  // Yes
  });
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir + "/b.log");
  // The flag is set because "log" is not the default extension "txt".
  EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
}

TEST_F(CommDlgTest, CancelTooSmallBufferAndBadStructures) {
  wintest::ExpectDialog("FileOpen", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  // A cancelled dialog fails as well, and an error code of 0 tells it from a real failure.
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  char small[6] = "";
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof small;
  wintest::ExpectDialog("FileOpen", [](HWND dlg) {
    wintest::TypeText(dlg, edt1, "a.txt");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  // When the path does not fit, the first two bytes of the buffer hold the size needed.
  WORD need;
  std::memcpy(&need, small, 2);
  // The 7 is the slash, the five characters of "a.txt" and the terminator.
  EXPECT_EQ(need, dir.size() + 7) << "the size the path needs";

  ofn.lStructSize = 0;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
  EXPECT_FALSE(GetOpenFileNameA(nullptr));

  char title[16];
  EXPECT_EQ(GetFileTitleA("C:\\x\\name.txt", title, sizeof title), 0);
  EXPECT_STREQ(title, "name.txt");
  // A buffer too small yields the size needed: 8 characters and the terminator make 9. A path
  // ending in a separator has no title and gives -1.
  EXPECT_EQ(GetFileTitleA("C:\\x\\name.txt", title, 4), 9);
  EXPECT_EQ(GetFileTitleA("C:\\x\\", title, sizeof title), -1);
}

TEST_F(CommDlgTest, FindAndReplaceReportToTheOwner) {
  HWND owner = ctltest::MakeRecorder();
  char what[32] = "old", with[32] = "";
  FINDREPLACEA fr{};
  fr.lStructSize = sizeof fr;
  fr.hwndOwner = owner;
  fr.Flags = FR_DOWN;
  fr.lpstrFindWhat = what;
  fr.wFindWhatLen = sizeof what;
  fr.lpstrReplaceWith = with;
  fr.wReplaceWithLen = sizeof with;
  UINT msg = RegisterWindowMessageA(FINDMSGSTRING);
  // The log holds pointers to fr, not copies, so the flags read are those of the moment. The
  // lambda must therefore be called after each button press; it also empties the log for the next
  // one.
  auto flags = [&]() {
    std::vector<DWORD> out;
    for (auto& s : ctltest::Log())
      if (s.msg == msg) {
        EXPECT_EQ(reinterpret_cast<FINDREPLACEA*>(s.lp), &fr);
        out.push_back(reinterpret_cast<FINDREPLACEA*>(s.lp)->Flags);
      }
    ctltest::Log().clear();
    return out;
  };

  HWND find = FindTextA(&fr);
  ASSERT_NE(find, nullptr);
  char buf[32];
  GetDlgItemTextA(find, edt1, buf, sizeof buf);
  EXPECT_STREQ(buf, "old");
  wintest::TypeText(find, edt1, "needle");
  CheckDlgButton(find, chx2, BST_CHECKED);
  wintest::PressButton(find, IDOK);
  EXPECT_EQ(flags(), std::vector<DWORD>{FR_FINDNEXT | FR_MATCHCASE | FR_DOWN});
  EXPECT_STREQ(what, "needle");
  wintest::PressButton(find, rad1);  // up
  // With the direction set to up, FR_DOWN disappears while the case setting stays.
  wintest::PressButton(find, IDOK);
  EXPECT_EQ(flags(), std::vector<DWORD>{FR_FINDNEXT | FR_MATCHCASE});
  wintest::PressButton(find, IDCANCEL);
  // The final message carries FR_DIALOGTERM alone, telling the owner that fr is no longer used.
  EXPECT_EQ(flags(), std::vector<DWORD>{FR_DIALOGTERM});
  EXPECT_FALSE(IsWindow(find));

  fr.Flags = FR_DOWN | FR_MATCHCASE;
  HWND rep = ReplaceTextA(&fr);
  ASSERT_NE(rep, nullptr);
  wintest::TypeText(rep, edt2, "pin");
  wintest::PressButton(rep, psh1);
  EXPECT_EQ(flags(), std::vector<DWORD>{FR_REPLACE | FR_MATCHCASE | FR_DOWN});
  wintest::PressButton(rep, psh2);
  EXPECT_EQ(flags(), std::vector<DWORD>{FR_REPLACEALL | FR_MATCHCASE | FR_DOWN});
  EXPECT_STREQ(with, "pin");
  SendMessageA(rep, WM_CLOSE, 0, 0);
  EXPECT_EQ(flags(), std::vector<DWORD>{FR_DIALOGTERM});

  // A find buffer of length 0 is refused before a window is made.
  fr.wFindWhatLen = 0;
  EXPECT_EQ(FindTextA(&fr), nullptr);
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FRERR_BUFFERLENGTHZERO));
  DestroyWindow(owner);
}

TEST_F(CommDlgTest, PrintDialogReturnsThePrinterAndItsDc) {
  std::string out = Work() + "/office.pdf";
  // The default printer entry is name, driver and port, joined by commas; the port here is the
  // path of the output file.
  WriteProfileStringA("windows", "device", ("Office," "winspool," + out).c_str());
  WriteProfileStringA("devices", "Lab", "winspool,FILE:");
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  // PD_RETURNDEFAULT answers with the default printer and shows no dialog, so none is queued for
  // this call.
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_TRUE(winprint::IsPrinterDC(pd.hDC));
  auto* dn = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
  ASSERT_NE(dn, nullptr);
  // The offsets in DEVNAMES count from the start of the structure.
  EXPECT_STREQ(reinterpret_cast<char*>(dn) + dn->wDeviceOffset, "Office");
  EXPECT_STREQ(reinterpret_cast<char*>(dn) + dn->wOutputOffset, out.c_str());
  EXPECT_EQ(dn->wDefault, 1);
  GlobalUnlock(pd.hDevNames);
  DeleteDC(pd.hDC);

  // The dialog: the second printer, three copies.
  PRINTDLGA p2{};
  p2.lStructSize = sizeof p2;
  p2.Flags = PD_RETURNDC;
  p2.hDevNames = pd.hDevNames;
  // The box belongs to the first OK, pressed with 0 copies; the dialog stays open for the second
  // try.
  wintest::ExpectBox("Print", "The number of copies must be between 1 and 9999.", IDOK);
  wintest::ExpectDialog("Print", [](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageA(dlg, cmb1, CB_GETCOUNT, 0, 0), 2);
    wintest::ChooseItem(dlg, cmb1, 1);
    wintest::TypeText(dlg, edt1, "0");
    wintest::PressButton(dlg, IDOK);
    wintest::TypeText(dlg, edt1, "3");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_TRUE(PrintDlgA(&p2));
  EXPECT_EQ(p2.nCopies, 3);
  dn = static_cast<DEVNAMES*>(GlobalLock(p2.hDevNames));
  EXPECT_STREQ(reinterpret_cast<char*>(dn) + dn->wDeviceOffset, "Lab");
  GlobalUnlock(p2.hDevNames);
  GlobalFree(p2.hDevNames);
  DeleteDC(p2.hDC);
  // A null value removes one key, and a null key removes the whole section, so later tests do not
  // find these printers.
  WriteProfileStringA("windows", "device", nullptr);
  WriteProfileStringA("devices", nullptr, nullptr);
}

TEST_F(CommDlgTest, FontDialogFillsTheLogFont) {
  LOGFONTA lf{};
  std::strcpy(lf.lfFaceName, "Serif");
  // A negative height is the character height in pixels: at 96 dots per inch, 16 pixels are 12
  // points, the size the dialog shows first.
  lf.lfHeight = -16;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
  cf.nSizeMin = 6;
  cf.nSizeMax = 48;
  // The size 99 lies outside the limits and brings up this box; 18 is then accepted.
  wintest::ExpectBox("Font", "Size must be between 6 and 48 points.", IDOK);
  wintest::ExpectDialog("Font", [](HWND dlg) {
    char buf[32];
    GetDlgItemTextA(dlg, cmb3, buf, sizeof buf);
    EXPECT_STREQ(buf, "12");
    wintest::TypeText(dlg, cmb1, "Sans");
    wintest::TypeText(dlg, cmb3, "99");
    wintest::PressButton(dlg, IDOK);
    wintest::TypeText(dlg, cmb3, "18");
    wintest::PressButton(dlg, chx1);
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_TRUE(ChooseFontA(&cf));
  EXPECT_STREQ(lf.lfFaceName, "Sans");
  // 18 points are 24 pixels at 96 dots per inch, and iPointSize counts tenths of a point, hence
  // 180.
  EXPECT_EQ(lf.lfHeight, -24);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(cf.iPointSize, 180);
}

}  // namespace
