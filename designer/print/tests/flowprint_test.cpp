// Print Flow of real pages through the print view to the platform's PDF
// printer: the printer pages made, their headers and the flow on paper (the
// first page's picture kept and read back), a text note's font across a job,
// a page without objects, the printer set-up and the printed page's size.
#include "viewtest.h"

#include <win/commdlg.h>
#include <win/dlgtesthook.h>
#include <win/print.h>

#include <kxbuf/printstate.h>
#include <print/flowprint.h>
#include <print/tiles.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using viewtest::AddBlock;

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int PdfPages(const fs::path& pdf) {
  const std::string info = Shell("/usr/bin/pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The ink (non-white pixels) of a part of a page picture: its bounding box,
// empty when the part is blank.
RECT Ink(const QImage& img, const RECT& part) {
  RECT box{part.right, part.bottom, part.left, part.top};
  for (int y = std::max(0L, long(part.top)); y < std::min<long>(img.height(), part.bottom); ++y)
    for (int x = std::max(0L, long(part.left)); x < std::min<long>(img.width(), part.right); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  return box;
}
bool IsBlank(const RECT& r) { return r.right <= r.left; }

class PrintFlowTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    dir_ = fs::temp_directory_path() / ("kxprint_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    UsePrinter("Test PDF", "flow.pdf");
  }
  void TearDown() override {
    kxbuf::PrintState::SetTestPageLimit(0);
    print::ReleasePrinter(frame_->HWindow);
    WriteProfileStringA("windows", "device", nullptr);
    WriteProfileStringA("devices", nullptr, nullptr);
    if (!HasFailure()) fs::remove_all(dir_);
    viewtest::ViewTest::TearDown();
  }
  void UsePrinter(const char* name, const char* file) {
    WriteProfileStringA("windows", "device", (std::string(name) + ",winspool," + (dir_ / file).string()).c_str());
  }
  // The printable tile of the default paper in view units of the print
  // view (one unit a printer dot).
  void TileSize(int& w, int& h, int& dx, int& dy, int& hb) {
    kxbuf::PrintState job(frame_->HWindow);
    print::PrintEdit view(job, program_.get(), main_, nullptr, nullptr);
    HDC dc = view.PrinterDC();
    ASSERT_NE(dc, nullptr);
    dx = GetDeviceCaps(dc, LOGPIXELSX);
    dy = GetDeviceCaps(dc, LOGPIXELSY);
    hb = view.HeaderBandHeight();
    w = print::TileWidth(GetDeviceCaps(dc, HORZRES), dx);
    h = print::TileHeight(GetDeviceCaps(dc, VERTRES), dy, hb);
  }
  // The first page of the PDF as a picture at the printer's resolution,
  // kept beside the test's outputs under the name.
  QImage FirstPage(const fs::path& pdf, const char* name) {
    const char* work = std::getenv("CORVALA_TEST_WORK");
    const fs::path shots = fs::path(work ? work : dir_.string()) / "shots";
    fs::create_directories(shots);
    const fs::path stem = shots / name;
    Shell("/usr/bin/pdftoppm -png -r 96 -f 1 -l 1 '" + pdf.string() + "' '" + stem.string() + "'");
    fs::path png = stem.string() + "-1.png";
    if (!fs::exists(png)) png = stem.string() + "-01.png";
    return QImage(QString::fromStdString(png.string()));
  }
  fs::path dir_;
};

// A page whose flow spans three printer pages across and two down, the
// middle one of the first row empty: five printer pages, lettered by row
// and numbered by column, each with the flow inside its margins and the
// header above it.
TEST_F(PrintFlowTest, AFlowOfThreeByTwoPagesPrintsFivePagesWithTheirHeaders) {
  int w = 0, h = 0, dx = 0, dy = 0, hb = 0;
  TileSize(w, h, dx, dy, hb);
  EditChild* e = Open();
  ASSERT_NE(e, nullptr);
  // At the printer's 96 dots an inch the print font is the screen font:
  // the screen editor's page units are the print view's.
  flow::DazozEroru* blocks[2][3] = {};
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      if (row == 0 && col == 1) continue;
      const std::string name = "Block" + std::string(1, char('A' + row)) + std::to_string(col + 1);
      blocks[row][col] =
          AddBlock(main_, 393, name.c_str(), e->ScaleXToPage(col * w + 200), e->ScaleYToPage(row * h + 150));
    }
  // Lines that stay inside their printer pages' columns and rows.
  ASSERT_NE(blocks[1][0]->CreateGoto(blocks[1][1], blocks[1][0]->GotoBlockAt(0)->GetLabel(), false), nullptr);
  ASSERT_NE(blocks[0][2]->CreateGoto(blocks[1][2], blocks[0][2]->GotoBlockAt(0)->GetLabel(), false), nullptr);
  e->BuildDisplayObjects();
  const bool was_modified = program_->IsModified();

  EXPECT_EQ(print::PrintFlowCommand(frame_->HWindow, *e), "");
  const fs::path pdf = dir_ / "flow.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(PdfPages(pdf), 5);
  // The screen view has its display objects again; printing alone does not
  // mark the application modified.
  EXPECT_EQ(Count(e, kDazozEroruObjectId), 5);
  EXPECT_EQ(program_->IsModified(), was_modified);

  // The first page: its picture kept beside the test's outputs.
  const QImage page = FirstPage(pdf, "printflow-page1");
  ASSERT_FALSE(page.isNull());
  // The header line: centred across its band at the top of the page.
  const RECT header = Ink(page, RECT{0, dy / 4, page.width(), dy / 4 + hb});
  ASSERT_FALSE(IsBlank(header));
  const int band_centre = (dx / 2 + w) / 2, ink_centre = (header.left + header.right) / 2;
  EXPECT_LE(std::abs(ink_centre - band_centre), 4) << header.left << ".." << header.right;
  // The flow inside the drawing area: nothing in the left margin, the block
  // at its place moved by the half-inch margins.
  EXPECT_TRUE(IsBlank(Ink(page, RECT{0, dy / 4 + hb, dx / 2, page.height()})));
  const RECT flow = Ink(page, RECT{dx / 2, dy / 2, dx / 2 + w, dy / 2 + h});
  ASSERT_FALSE(IsBlank(flow));
  EXPECT_GE(flow.left, dx / 2 + 100);
  EXPECT_GE(flow.top, dy / 2 + 100);
  // Below the drawing area the page is blank.
  EXPECT_TRUE(IsBlank(Ink(page, RECT{0, dy / 2 + h + 1, page.width(), page.height()})));
}

// With the option Print Frame on, the drawing area of each printed page is
// framed.
TEST_F(PrintFlowTest, PrintFrameFramesTheDrawingArea) {
  int w = 0, h = 0, dx = 0, dy = 0, hb = 0;
  TileSize(w, h, dx, dy, hb);
  AddBlock(main_, 393, "Hello", 100, 100);
  EditChild* e = Open();
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame);
    host_.options = frame ? print::kOptPrintFrame : 0;
    EXPECT_EQ(print::PrintFlowCommand(frame_->HWindow, *e), "");
    const QImage page = FirstPage(dir_ / "flow.pdf", frame ? "printflow-frame" : "printflow-noframe");
    ASSERT_FALSE(page.isNull());
    // The frame's left and bottom edges, away from the block.
    const RECT left = Ink(page, RECT{dx / 2 - 1, dy / 2 + h / 2, dx / 2 + 2, dy / 2 + h - 10});
    const RECT bottom = Ink(page, RECT{dx / 2 + w / 2, dy / 2 + h - 2, dx / 2 + w - 10, dy / 2 + h + 1});
    EXPECT_EQ(!IsBlank(left), frame);
    EXPECT_EQ(!IsBlank(bottom), frame);
  }
}

// The page loop on the print view itself: the tiles printed, what a job of
// a page without objects does, and a printer that stops taking pages.
TEST_F(PrintFlowTest, ThePageLoopPrintsTheTilesWithObjectsOnly) {
  int w = 0, h = 0, dx = 0, dy = 0, hb = 0;
  TileSize(w, h, dx, dy, hb);
  EditChild* e = Open();
  struct Case {
    const char* what;
    std::vector<POINT> at;  // view units
    std::string pages;
    int page_limit;  // the printer takes no page past it (0: none)
  } cases[] = {
      {"no objects", {}, "", 0},
      {"one block", {{100, 100}}, "A-1", 0},
      {"a block across a column edge", {{0, 0}}, "A-1 A-2", 0},
      {"the second row only", {{100, 0}}, "B-1", 0},
      {"a printer that stops taking pages", {{0, 0}}, "A-1", 1},
  };
  cases[2].at[0] = POINT{w - 40, 100};
  cases[3].at[0] = POINT{100, h + 100};
  cases[4].at[0] = POINT{w - 40, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (flow::DazozEroru* b : main_->Blocks()) main_->DeleteDazozEroru(b);
    int n = 0;
    for (const POINT& p : c.at)
      AddBlock(main_, 393, ("B" + std::to_string(++n)).c_str(), e->ScaleXToPage(p.x), e->ScaleYToPage(p.y));
    kxbuf::PrintState::SetTestPageLimit(c.page_limit);
    kxbuf::PrintState job(frame_->HWindow);
    print::PrintEdit view(job, program_.get(), main_, &e->Layers(), &e->GetGrid());
    ASSERT_NE(job.begin_job(print::kJobName), 0);
    std::string pages;
    for (const print::Tile& t : view.PrintFlowPages()) {
      if (!pages.empty()) pages += ' ';
      pages += print::PageHeader("", "", t.column, t.row).substr(std::string(" ()     Page ").size());
    }
    EXPECT_EQ(pages, c.pages);
    // The print view keeps no views after its loop; the screen's were taken.
    EXPECT_EQ(view.ObjectCount(), 0);
    EXPECT_EQ(e->ObjectCount(), 0);
    // A page the printer refused ends the pages, not the job.
    EXPECT_NE(job.end_job(), 0);
    kxbuf::PrintState::SetTestPageLimit(0);
  }
}

TEST_F(PrintFlowTest, ATextNoteKeepsItsFontAcrossAJob) {
  AddBlock(main_, 393, "Hello", 100, 100);
  auto* font = new FontObject("default_textnotes", "arial", -15, 400, 0, nullptr);
  const int char_height = font->m_nCharHeight;
  auto* note = new flow::KXTextUI(main_, 400, 700, 100, 200, font);
  note->SetText("A note on the flow");
  main_->AddTextNote(note);
  auto* blank = new flow::KXTextUI(main_, 400, 700, 300, 400, nullptr);
  blank->SetText("  \t ");
  main_->AddTextNote(blank);
  EditChild* e = Open();
  program_->ClearModified();

  EXPECT_EQ(print::PrintFlowCommand(frame_->HWindow, *e), "");
  ASSERT_NE(note->GetFont(), nullptr);
  EXPECT_EQ(note->GetFont()->m_nRequestedHeight, -15);
  EXPECT_EQ(note->GetFont()->m_nCharHeight, char_height);
  EXPECT_STREQ(note->GetFont()->m_pszFace, "arial");
  EXPECT_EQ(note->Base().font, note->GetFont()->m_hFont);
  EXPECT_FALSE(program_->IsModified());
  EXPECT_EQ(PdfPages(dir_ / "flow.pdf"), 1);
}

// The printer set-up's choice is the printer of the following jobs and of
// measuring; a cancelled set-up keeps it; the release at shutdown goes back
// to the default printer.
TEST_F(PrintFlowTest, PrintSetupChoosesThePrinterOfLaterJobs) {
  WriteProfileStringA("devices", "Second PDF", ("winspool," + (dir_ / "second.pdf").string()).c_str());
  AddBlock(main_, 393, "Hello", 100, 100);
  EditChild* e = Open();
  HDC measure = print::GetPrinterDC(frame_->HWindow);
  ASSERT_NE(measure, nullptr);
  EXPECT_TRUE(winprint::IsPrinterDC(measure));  // it outlives the print state
  EXPECT_EQ(print::GetPrinterDC(frame_->HWindow), measure);

  wintest::ExpectDialog("PrintSetup", [](HWND dlg) {
    wintest::ChooseItem(dlg, cmb1, 1);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_TRUE(print::ShowPrintSetup(frame_->HWindow));
  EXPECT_EQ(kxbuf::PrintState::printer().rfind("Second PDF,", 0), 0u) << kxbuf::PrintState::printer();
  EXPECT_NE(print::GetPrinterDC(frame_->HWindow), nullptr);
  wintest::ExpectDialog("PrintSetup", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_FALSE(print::ShowPrintSetup(frame_->HWindow));
  EXPECT_EQ(print::PrintFlowCommand(frame_->HWindow, *e), "");
  EXPECT_EQ(PdfPages(dir_ / "second.pdf"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "flow.pdf"));

  print::ReleasePrinter(frame_->HWindow);
  EXPECT_EQ(kxbuf::PrintState::printer(), "");
  EXPECT_EQ(print::PrintFlowCommand(frame_->HWindow, *e), "");
  EXPECT_EQ(PdfPages(dir_ / "flow.pdf"), 1);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

TEST_F(PrintFlowTest, ThePrintedPageSizeIsEightPageUnitsToACharacter) {
  EditChild* e = Open();
  int columns = 0, rows = 0;
  ASSERT_TRUE(print::GetPrintedPageSize(frame_->HWindow, *e, columns, rows, true));
  HDC dc = print::GetPrinterDC(frame_->HWindow);
  FontObject* f = e->GetFont();
  ASSERT_NE(f, nullptr);
  // The printer's 96 dots an inch are the screen's: the print font measures
  // as the screen font does.
  int want_columns = 0, want_rows = 0;
  print::PrintedPageSize(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
                         GetDeviceCaps(dc, LOGPIXELSY), f->m_nAveCharWidth, f->m_nCharHeight, want_columns,
                         want_rows);
  EXPECT_EQ(columns, want_columns);
  EXPECT_EQ(rows, want_rows);
  EXPECT_GT(columns, 0);
  // The frame's answer for every page editor is the same.
  int frame_columns = 0, frame_rows = 0;
  ASSERT_TRUE(print::GetPrintedPageSize(frame_->HWindow, frame_columns, frame_rows, false));
  EXPECT_EQ(frame_columns, columns);
  EXPECT_EQ(frame_rows, rows);
  // A printer whose output cannot be written refuses the job: nothing is
  // printed and no message shown.
  UsePrinter("Test PDF", "missing/flow.pdf");
  print::ReleasePrinter(frame_->HWindow);
  EXPECT_EQ(print::PrintFlowCommand(frame_->HWindow, *e), "");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
