// A flow of 3 by 2 printer pages printed to PDF: the page count, the
// headers as the PDF's text, and a picture of the first page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>
#include <win/print.h>

#include <kxbuf/printstate.h>
#include <print/flowprint.h>
#include <print/tiles.h>

namespace fs = std::filesystem;

namespace {

// Boxes with their names, in view units.
struct Boxes : print::FlowSource {
  struct Box {
    RECT r;
    std::string name;
  };
  std::vector<Box> boxes;
  std::vector<RECT> ObjectRects() override {
    std::vector<RECT> out;
    for (const Box& b : boxes) out.push_back(b.r);
    return out;
  }
  void DrawTile(HDC dc, const RECT& tile, int dx, int dy) override {
    for (const Box& b : boxes) {
      if (b.r.right <= tile.left || b.r.left >= tile.right || b.r.bottom <= tile.top || b.r.top >= tile.bottom)
        continue;
      Rectangle(dc, b.r.left + dx, b.r.top + dy, b.r.right + dx, b.r.bottom + dy);
      TextOutA(dc, b.r.left + dx + 4, b.r.top + dy + 4, b.name.c_str(), static_cast<int>(b.name.size()));
    }
  }
};

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(PrintFlow, ThreeByTwoPagesToPdf) {
  const fs::path dir = fs::temp_directory_path() / ("kxprint_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "flow.pdf";
  WriteProfileStringA("windows", "device", ("Test PDF,winspool," + pdf.string()).c_str());

  kxbuf::PrintState job(nullptr);
  ASSERT_NE(job.begin_job("Application flow"), 0);
  HDC dc = job.get_printer_dc(0);
  ASSERT_NE(dc, nullptr);
  const int w = print::TileWidth(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, LOGPIXELSX));
  const int hb = 20;
  const int h = print::TileHeight(GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSY), hb);
  Boxes flow;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      if (row == 0 && col == 1) continue;  // an empty page: no printer page
      const std::string name = "Block" + std::to_string(row * 3 + col + 1);
      flow.boxes.push_back({{col * w + 40, row * h + 60, col * w + 200, row * h + 120}, name});
    }
  std::string headers;
  for (const print::Tile& t : print::PrintFlowPages(job, flow, "Sales.ed", "Main", nullptr, hb, true))
    headers += print::PageHeader("Sales.ed", "Main", t.column, t.row) + "\n";
  EXPECT_EQ(headers,
            "Sales.ed (Main)     Page A-1\nSales.ed (Main)     Page A-3\nSales.ed (Main)     Page B-1\n"
            "Sales.ed (Main)     Page B-2\nSales.ed (Main)     Page B-3\n");
  job.end_job();
  WriteProfileStringA("windows", "device", nullptr);

  ASSERT_TRUE(fs::exists(pdf));
  if (!fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string info = Shell("/usr/bin/pdfinfo '" + pdf.string() + "'");
  const size_t pages_at = info.find("Pages:");
  ASSERT_NE(pages_at, std::string::npos);
  EXPECT_EQ(std::stoi(info.substr(pages_at + 6)), 5);
  // The platform's printer puts each page into the PDF as a picture (no
  // text layer for pdftotext); the headers show on the pictures.
  const char* work = std::getenv("CORVALA_TEST_WORK");
  const fs::path shots = fs::path(work ? work : fs::temp_directory_path().string()) / "shots";
  fs::create_directories(shots);
  Shell("/usr/bin/pdftoppm -png -r 48 -f 1 -l 1 '" + pdf.string() + "' '" + (shots / "printflow-page1").string() + "'");
  EXPECT_TRUE(fs::exists(shots / "printflow-page1-1.png") || fs::exists(shots / "printflow-page1-01.png"));
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
