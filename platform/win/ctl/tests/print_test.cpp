// Printing to PDF and help requests.
#include "fixture.h"

#include <win/testpixels.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

namespace {

// Print jobs run here from CreatePrinterDC through StartDoc, the pages and EndDoc, and the PDF
// left on disk is then checked; help requests are checked against a small help file written on the
// spot. Files go to the folder Work() reads from an environment variable, or to /tmp if that is
// unset, except for the default printer's, which land in the Documents folder. The fixture clears
// the default printer before each test. A printer DC takes one document at a time, and its output
// path must be read before DeleteDC. Positions are in pixels at 96 per inch.
std::string Work() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  return w ? w : "/tmp";
}

using wintest::DarkPixels;

class PrintTest : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    // A null value deletes the entry, so a default printer written by one test cannot reach the
    // next.
    WriteProfileStringA("windows", "device", nullptr);
  }
};

TEST_F(PrintTest, TestPageBecomesAPdfWithTextAndLines) {
  std::string pdf = Work() + "/testpage.pdf";
  // A file left from an earlier run would let the checks below pass without any printing.
  QFile::remove(QString::fromStdString(pdf));
  // The parts are printer name, driver and port. A path as the port becomes the output file, since
  // the document names none.
  std::string device = "Test PDF,winspool," + pdf;
  HDC dc = winprint::CreatePrinterDC(device.c_str());
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(winprint::IsPrinterDC(dc));
  // Letter is 8.5 by 11 inches: 8.5 * 96 = 816 and 11 * 96 = 1056.
  int w = winprint::DeviceCaps(dc, HORZRES), h = winprint::DeviceCaps(dc, VERTRES);
  EXPECT_EQ(w, 816);  // Letter at 96 dots per inch
  EXPECT_EQ(h, 1056);
  EXPECT_EQ(winprint::DeviceCaps(dc, LOGPIXELSX), 96);
  DOCINFOA di{sizeof di, "Test page", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR) << "one document at a time";
  ASSERT_GT(StartPage(dc), 0);
  HFONT f = CreateFontA(-40, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
  HGDIOBJ old = SelectObject(dc, f);
  TextOutA(dc, 96, 96, "Corvala test page", 17);
  // An object must not be deleted while it is selected into a DC, so the old one goes back first;
  // the pen below follows the same rule.
  SelectObject(dc, old);
  DeleteObject(f);
  HPEN pen = CreatePen(PS_SOLID, 6, RGB(0, 0, 0));
  old = SelectObject(dc, pen);
  MoveToEx(dc, 96, 400, nullptr);
  LineTo(dc, 720, 400);
  MoveToEx(dc, 408, 500, nullptr);
  LineTo(dc, 408, 900);
  SelectObject(dc, old);
  DeleteObject(pen);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);  // a second, blank page
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(winprint::OutputPath(dc), pdf);
  DeleteDC(dc);

  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
  file.close();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf + ".part")));

#ifdef CORVALA_PDFTOPPM
  // The first page as a PNG at the page's own resolution.
  std::string prefix = Work() + "/testpage";
  QProcess p;
  // At 96 dots per inch one PNG pixel is one unit of the DC, so the drawing coordinates can be
  // used on the image. With -singlefile the output is the prefix plus ".png", without a page
  // number.
  p.start(CORVALA_PDFTOPPM, {"-png", "-r", "96", "-f", "1", "-l", "1", "-singlefile",
                             QString::fromStdString(pdf), QString::fromStdString(prefix)});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QImage page(QString::fromStdString(prefix + ".png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 816, 2);
  EXPECT_GT(DarkPixels(page, QRect(96, 96, 400, 50)), 200) << "the text";
  // A pen 6 wide around y = 400 covers rows 397 to 402. The strip has 600 * 6 = 3600 pixels, and
  // 2000 leaves room for soft edges.
  EXPECT_GT(DarkPixels(page, QRect(100, 397, 600, 6)), 2000) << "the horizontal line";
  EXPECT_GT(DarkPixels(page, QRect(405, 510, 6, 380)), 1500) << "the vertical line";
  // This square ends at x = 295, left of the vertical line, and starts well below the horizontal
  // one.
  EXPECT_EQ(DarkPixels(page, QRect(96, 600, 200, 200)), 0) << "paper stays white";
#else
  // The checks on the file itself have already run by now; only the look of the page goes
  // unchecked.
  GTEST_SKIP() << "pdftoppm not found";
#endif
}

TEST_F(PrintTest, PaperSizeComesFromThePrinter) {
  // A4 is 210 by 297 mm: 210 / 25.4 * 96 is 793.7 and 297 / 25.4 * 96 is 1122.5, hence the
  // tolerance of 1 below. Legal is 14 * 96 = 1344 high.
  struct {
    const char* paper;
    int w, h;
  } cases[] = {{"A4", 794, 1123}, {"Legal", 816, 1344}, {"", 816, 1056}};
  for (auto& c : cases) {
    // The empty case deletes the entry, which gives Letter and also leaves no paper size behind
    // after the loop.
    WriteProfileStringA("Paper Printer", "PaperSize", *c.paper ? c.paper : nullptr);
    HDC dc = winprint::CreatePrinterDC("Paper Printer,winspool,FILE:");
    ASSERT_NE(dc, nullptr);
    EXPECT_NEAR(winprint::DeviceCaps(dc, HORZRES), c.w, 1) << c.paper;
    EXPECT_NEAR(winprint::DeviceCaps(dc, VERTRES), c.h, 1) << c.paper;
    // The plain Windows call answers the same for a printer DC.
    for (int index : {HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY, HORZSIZE})
      EXPECT_EQ(GetDeviceCaps(dc, index), winprint::DeviceCaps(dc, index)) << c.paper << " " << index;
    DeleteDC(dc);
  }
  EXPECT_EQ(winprint::DeviceCaps(nullptr, HORZRES), -1);
  // Other DCs keep the screen's answers.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), GetSystemMetrics(SM_CYSCREEN));
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(winprint::CreatePrinterDC("Nowhere"), nullptr) << "an unknown printer name";
}

TEST_F(PrintTest, DefaultPrinterWritesASafeNameInDocuments) {
  EXPECT_EQ(winprint::DefaultPrinter(), "PDF,winspool,FILE:");
  WriteProfileStringA("windows", "device", "Office,winspool,FILE:");
  EXPECT_EQ(winprint::DefaultPrinter(), "Office,winspool,FILE:");
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The expected name drops the leading dots of the title and turns each slash, colon and star
  // into an underscore.
  const QString first = docs + "/_.._outside_Report_ _1_.pdf", second = docs + "/_.._outside_Report_ _1_ (2).pdf";
  // Both must be gone at the start, as a leftover first file would push the first print on to the
  // "(2)" name.
  QFile::remove(first);
  QFile::remove(second);
  // A second print of the same name keeps the first and writes beside it.
  for (const QString& want : {first, second}) {
    HDC dc = winprint::CreatePrinterDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // No output file is given, so the name has to come from the title.
    DOCINFOA di{sizeof di, "../../outside/Report: *1*", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);  // ends the open page too
    QString out = QString::fromStdString(winprint::OutputPath(dc));
    // The slashes in the title must not lead out of the Documents folder.
    EXPECT_EQ(QFileInfo(out).absolutePath(), QDir(docs).absolutePath());
    EXPECT_EQ(QFileInfo(out).fileName(), QFileInfo(want).fileName());
    EXPECT_TRUE(QFile::exists(out));
    DeleteDC(dc);
  }
  EXPECT_TRUE(QFile::exists(first)) << "the first print stays";
  QFile::remove(first);
  QFile::remove(second);
}

TEST_F(PrintTest, CallsOutOfOrderFailAndMissingFoldersAreReported) {
  HDC dc = winprint::CreatePrinterDC("X,winspool,FILE:");
  ASSERT_NE(dc, nullptr);
  // No document has been started, so each of the three calls must fail.
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  std::string bad = Work() + "/no/such/folder/x.pdf";
  DOCINFOA di{sizeof di, "x", bad.c_str(), nullptr, 0};
  // The missing folder is reported at the start of the job, before any page is drawn.
  EXPECT_EQ(StartDocA(dc, &di), SP_ERROR);
  // An aborted job leaves no file.
  std::string out = Work() + "/aborted.pdf";
  DOCINFOA di2{sizeof di2, "x", out.c_str(), nullptr, 0};
  // The same DC takes a new job, so the failures above have not used it up.
  ASSERT_GT(StartDocA(dc, &di2), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out + ".part")));
  DeleteDC(dc);
  EXPECT_FALSE(winprint::IsPrinterDC(dc));
  // The document info is the one that worked before, so the refusal is due to the deleted DC
  // alone.
  EXPECT_EQ(StartDocA(dc, &di2), SP_ERROR);
}

// Help opens its file at the topic asked for, whatever window the name
// ends in; a missing file answers FALSE so that the caller can say so.
TEST_F(PrintTest, HelpOpensTheTopicOfItsFileOrFailsWithoutTheFile) {
  winhelp::ClearRequests();
  std::string file = Work() + "/corvala.hlp";
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A topic starts at "[number] title" and runs to the next such line. Both kinds of line end are
  // mixed in on purpose, and the shown text is expected with plain newlines and a blank line after
  // the title.
  f.write("; remark\r\n[100] Contents\r\nAll topics.\r\n[1234] Printing\r\nHow to print.\r\nSecond line.\n"
          "[77] Menu keys\nKeys.\n");
  f.close();
  // A topic number that is not in the file still answers TRUE with a text saying so; only a
  // missing file or name gives FALSE. HELP_CONTENTS shows the first topic, 100.
  struct Case {
    std::string name;
    UINT command;
    ULONG_PTR data;
    BOOL ok;
    std::string shown;  // the start of the viewer's text
  } cases[] = {
      {file, HELP_CONTEXT, 1234, TRUE, "Printing\n\nHow to print.\nSecond line.\n"},
      {file + ">proc4", HELP_CONTEXT, 77, TRUE, "Menu keys\n\nKeys."},
      {file + ">proc4", HELP_CONTENTS, 0, TRUE, "Contents\n\nAll topics."},
      {file, HELP_FINDER, 0, TRUE, "Contents"},
      {file, HELP_CONTEXT, 5, TRUE, "The topic 5 is not in this help file."},
      {"C:\\missing\\nothing.hlp>proc4", HELP_CONTEXT, 7, FALSE, ""},
      {"", HELP_CONTENTS, 0, FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.data));
    // An empty name stands for a null pointer, which std::string cannot hold.
    EXPECT_EQ(WinHelpA(nullptr, c.name.empty() ? nullptr : c.name.c_str(), c.command, c.data), c.ok);
    ASSERT_FALSE(winhelp::Requests().empty());
    // Failed requests are recorded too, so the last entry belongs to this case either way.
    EXPECT_EQ(winhelp::Requests().back().fileFound, c.ok != FALSE);
    if (c.ok) {
      EXPECT_EQ(winhelp::ShownText().substr(0, c.shown.size()), c.shown);
    }
  }
  EXPECT_TRUE(wintest::BoxesSeen().empty()) << "the layer shows no box of its own";
}

}  // namespace
