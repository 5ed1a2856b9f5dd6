// The DirezEdevo, item and block reports of a sample application printed to
// PDF: page counts, titles, headings and texts read back with pdftotext, and
// a picture of each report's first page kept beside the test's outputs.
#include "flowtest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <kx/paths.h>
#include <kxbuf/printstate.h>
#include <kxmodel/progfile.h>
#include <kxmodel/qrb.h>
#include <print/report.h>

namespace fs = std::filesystem;

namespace {

using flowtest::AddBlock;

// Collects what the command writes to its standard output until the pipe closes. The exit status
// is dropped, so a tool that fails or cannot start shows up as empty or short text, and the
// caller's expectations on that text have to catch it.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The words of a text joined by single blanks (pdftotext's line and column
// layout aside).
std::string Words(const std::string& s) {
  // Reading by words skips line breaks and the form feeds between pages as well as blanks, so an
  // expected phrase is found even where the report wrapped it.
  std::istringstream in(s);
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Fixture for the report tests. A test builds its data, calls PrintTo to point the default printer
// at a PDF of its own, prints, and then reads that PDF back through the poppler tools with Pages,
// Text and Picture.
class ReportTest : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // The process number keeps test runs going on at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("kxreport_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The printer entry and the page limit outlive a test object, so both are put back here;
    // otherwise the next test would print to this one's file or be refused its job. The PDFs stay
    // on disk after a failure so that they can be looked at.
    WriteProfileStringA("windows", "device", nullptr);
    kxbuf::PrintState::SetTestPageLimit(0);
    if (!HasFailure()) fs::remove_all(dir_);
    FlowTest::TearDown();
  }
  // The next job goes to <dir>/<name>.pdf.
  fs::path PrintTo(const std::string& name) {
    const fs::path pdf = dir_ / (name + ".pdf");
    // The device entry holds printer name, driver and port, and the port is the output file. It
    // has to be written before the report starts its job.
    WriteProfileStringA("windows", "device", ("Report PDF,winspool," + pdf.string()).c_str());
    return pdf;
  }
  // Takes the number behind "Pages:" in pdfinfo's output. Without that label, as for a missing or
  // unreadable PDF, the result is -1, which fails every page count expected here.
  static int Pages(const fs::path& pdf) {
    const std::string info = Capture("/usr/bin/pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  // Page 0 stands for the whole document; other numbers, counted from 1, select a single page. The
  // lone dash makes pdftotext write to standard output, where Capture reads it.
  static std::string Text(const fs::path& pdf, int page = 0) {
    std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Capture("/usr/bin/pdftotext" + range + " '" + pdf.string() + "' - 2>/dev/null");
  }
  // A picture of the first page among the kept screenshots.
  static void Picture(const fs::path& pdf, const std::string& name) {
    const char* work = std::getenv("CORVALA_TEST_WORK");
    const fs::path shots = fs::path(work ? work : fs::temp_directory_path().string()) / "shots";
    fs::create_directories(shots);
    // With -singlefile the picture is called name.png, without a page number added, which is the
    // name checked below.
    Capture("/usr/bin/pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + (shots / name).string() +
        "'");
    EXPECT_TRUE(fs::exists(shots / (name + ".png"))) << name;
  }
  // Main with a Begin block and two plain blocks, and a called page "Sales"
  // with its comment and two End blocks.
  void SampleApplication() {
    AddBlock(main_, flow::kBeginType, "Begin", 100, 100);
    flow::DazozEroru* hello = AddBlock(main_, 393, "Hello", 200, 100);
    hello->SetDescription("Greets the caller");
    AddBlock(main_, 393, "Bye", 300, 100);
    sales_ = new flow::Page(program_.get(), "Sales", flow::Page::kDirezEdevo, false);
    program_->AddPage(sales_);
    sales_->SetComment("Takes the order of a caller");
    flow::DazozEroru* ok = EndBlock("Ordered", 100);
    ok->SetDescription("The order was taken");
    EndBlock("Refused", 200);
    // EndBlock activates the Sales page, so Main is made the active page again before a test goes
    // on.
    main_->Activate();
  }
  // An End block: a type no palette offers, made with its own information.
  flow::DazozEroru* EndBlock(const char* name, int y) {
    // A deque leaves its elements in place when it grows, so the address handed to one block stays
    // good while information for later blocks is added. A vector could move them.
    DazozEroruInfo& info = infos_.emplace_back();
    info.Type = 181;
    info.Name = "End Block";
    sales_->Activate();
    int refused = 0;
    auto* b = new flow::DazozEroru(sales_, name, &info, nullptr, 100, y, refused);
    // The block must have found its counterpart in the model; without it the reports would have no
    // model data to show for it.
    EXPECT_NE(b->GetModelHandle(), nullptr) << name;
    sales_->AddDazozEroru(b);
    return b;
  }
  void SetUpPrinter() {
    if (!fs::exists("/usr/bin/pdftotext") || !fs::exists("/usr/bin/pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  }

  fs::path dir_;
  // Null until SampleApplication has made the page; EndBlock needs it set.
  flow::Page* sales_ = nullptr;
  std::deque<DazozEroruInfo> infos_;
};

TEST_F(ReportTest, DirezEdevoReportListsPagesCommentsAndReturnVectors) {
  SetUpPrinter();
  SampleApplication();
  const fs::path pdf = PrintTo("direzedevos");
  ASSERT_TRUE(print::PrintDirezEdevoReport(*program_, nullptr));
  ASSERT_TRUE(fs::exists(pdf));
  // The fixed heights on a 96-dot page: a few lines a page.
  const int pages = Pages(pdf);
  ASSERT_GE(pages, 1);
  const std::string all = Words(Text(pdf));
  // rfind with position 0 matches at the start only, so this checks that the title comes first on
  // the page, not merely that it occurs.
  EXPECT_EQ(Words(Text(pdf, 1)).rfind("Service Creation Environment DirezEdevo Report", 0), 0u) << all;
  for (const char* want : {"\"test.ed\"", "Main", "No DirezEdevo comments", "Return Vectors", "None", "Sales",
                           "Takes the order of a caller", "Ordered", "The order was taken", "Refused"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " in " << all;
  // Sales before Main (the list's order), its End blocks in list order.
  EXPECT_LT(all.find("Sales"), all.find("Main"));
  // The footer count is checked page by page, so a page without its number, or with a wrong one,
  // is named in the failure.
  for (int p = 1; p <= pages; ++p)
    EXPECT_NE(Words(Text(pdf, p)).find("Page " + std::to_string(p)), std::string::npos) << p;
  Picture(pdf, "report-direzedevos");
}

TEST_F(ReportTest, ItemPrintoutHasVoiceThenFaxPagesWithOneFooterCount) {
  SetUpPrinter();
  // An item is its name, number, description and, for fax, confirmation text. vBye has no
  // description, to bring out the placeholder, and the empty fax list must still give a page of
  // its own that says so.
  std::vector<print::ReportItem> voice = {{"vWelcome", 5, "Welcome to the shop", ""}, {"vBye", 6, "", ""}};
  std::vector<print::ReportItem> fax;
  const fs::path pdf = PrintTo("items");
  ASSERT_TRUE(print::PrintVoiceFaxItems({"Alpha", 2001}, voice, fax, nullptr));
  ASSERT_EQ(Pages(pdf), 2);
  const std::string one = Words(Text(pdf, 1)), two = Words(Text(pdf, 2));
  EXPECT_EQ(one.rfind("Corvala Voice Items (Alpha/2001)", 0), 0u) << one;
  for (const char* want : {"vWelcome/5", "Voice Item Description:", "\"Welcome to the shop\"", "vBye/6",
                           "<no description>", "Page 1"})
    EXPECT_NE(one.find(want), std::string::npos) << want << " in " << one;
  EXPECT_EQ(two.rfind("Corvala Fax Items (Alpha/2001)", 0), 0u) << two;
  EXPECT_NE(two.find("No fax items"), std::string::npos) << two;
  EXPECT_NE(two.find("Page 2"), std::string::npos) << two;
  Picture(pdf, "report-items");

  // Enough items to run over pages: the footer goes on counting from the
  // voice section into the fax section.
  voice.clear();
  // Sixty items are meant to fill at least two voice pages, which with the fax section makes the
  // three expected below.
  for (int i = 1; i <= 60; ++i) voice.push_back({"v" + std::to_string(i), i, "Prompt number " + std::to_string(i), ""});
  fax = {{"fOrder", 10001, "Order form", "Read the order back"}, {"fMenu", 10002, "", ""}};
  const fs::path many = PrintTo("items-many");
  ASSERT_TRUE(print::PrintVoiceFaxItems({"Alpha", 2001}, voice, fax, nullptr));
  const int pages = Pages(many);
  ASSERT_GE(pages, 3);
  for (int p = 1; p <= pages; ++p)
    EXPECT_NE(Words(Text(many, p)).find("Page " + std::to_string(p)), std::string::npos) << p;
  const std::string all = Words(Text(many));
  for (int i = 1; i <= 60; ++i)
    EXPECT_NE(all.find("\"Prompt number " + std::to_string(i) + "\""), std::string::npos) << i;
  // The two fax items fit on one page, so the last page must open with the fax title and hold all
  // their texts.
  const std::string last = Words(Text(many, pages));
  EXPECT_EQ(last.rfind("Corvala Fax Items (Alpha/2001)", 0), 0u) << last;
  for (const char* want : {"fOrder/10001", "Fax Item Description:", "\"Order form\"", "Fax Confirmation Description:",
                           "\"Read the order back\"", "fMenu/10002", "<no description>"})
    EXPECT_NE(last.find(want), std::string::npos) << want << " in " << last;
}

// Covers blocks of both pages: Hello and Ordered carry a description that must appear as their
// comment, while Bye has none.
TEST_F(ReportTest, BlockDetailsShowEachBlockWithTheModelsFields) {
  SetUpPrinter();
  SampleApplication();
  const fs::path pdf = PrintTo("blocks");
  ASSERT_TRUE(print::PrintBlockDetails(*program_, {"Alpha", 2001}, {}, nullptr));
  ASSERT_GE(Pages(pdf), 1);
  const std::string all = Words(Text(pdf));
  EXPECT_EQ(all.rfind("Corvala Block Report \"Alpha (2001)\"", 0), 0u) << all;
  for (const char* want : {"Hello", "Block Type", "Completed?", "Comments", "Greets the caller", "Block Fields",
                           "Bye", "None", "Ordered", "The order was taken", "Refused", "Page 1"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " in " << all;
  Picture(pdf, "report-blocks");
}

// Texts longer than a page: a long comment goes on over the next pages with
// every word kept; a word wider than the line is cut by inserted blanks.
TEST_F(ReportTest, LongTextsRunOverPagesAndLongWordsAreBroken) {
  SetUpPrinter();
  std::string comment;
  // Numbered words make each one unique, so a word lost at a page break is reported by its number.
  for (int i = 1; i <= 400; ++i) comment += (i > 1 ? " " : "") + std::string("word") + std::to_string(i);
  const std::string word(200, 'x');
  std::vector<print::ReportItem> voice = {{"vLong", 1, comment, ""}, {"vWide", 2, word, ""}};
  const fs::path pdf = PrintTo("long");
  ASSERT_TRUE(print::PrintVoiceFaxItems({"Alpha", 2001}, voice, {}, nullptr));
  EXPECT_GE(Pages(pdf), 3);
  // The search below wants a blank on both sides, so that word1 is not found inside word10. The
  // outer blanks serve the ends of the text, and the quotes printed around a description are
  // turned into blanks for its first and last word.
  std::string all = " " + Words(Text(pdf)) + " ";
  for (char& c : all)
    if (c == '"') c = ' ';
  for (int i = 1; i <= 400; ++i)
    EXPECT_NE(all.find(" word" + std::to_string(i) + " "), std::string::npos) << i;
  // The part stops before the fax title because "Fax" has an x of its own, which would spoil the
  // count.
  const size_t from = all.find("vWide/2"), to = all.find("Corvala Fax Items");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string wide = all.substr(from, to - from);
  // Counting the letters shows that cutting the word lost and doubled none: 200 must remain
  // however many blanks were put in.
  size_t xs = 0;
  for (char c : wide) xs += c == 'x';
  EXPECT_EQ(xs, word.size()) << wide;
  EXPECT_EQ(wide.find(word), std::string::npos) << "the wide word is printed uncut";
}

TEST_F(ReportTest, RefusedJobPrintsNothing) {
  SampleApplication();
  const fs::path pdf = PrintTo("refused");
  // A limit of -1 makes the printer refuse the job itself, unlike a positive limit, which stops it
  // after that many pages. TearDown takes it off again.
  kxbuf::PrintState::SetTestPageLimit(-1);
  EXPECT_FALSE(print::PrintDirezEdevoReport(*program_, nullptr));
  // Empty lists alone do not cause the false result, since an empty section still prints a page;
  // it comes from the refused job.
  EXPECT_FALSE(print::PrintVoiceFaxItems({"Alpha", 2001}, {}, {}, nullptr));
  EXPECT_FALSE(print::PrintBlockDetails(*program_, {"Alpha", 2001}, {}, nullptr));
  EXPECT_FALSE(fs::exists(pdf));
}

// Pages of 75 or 76 lines of 82 dots keep the fixed heights; others are scaled. In the scaled
// cases the body height is the page height divided by 75 and cut to a whole number: 1056 gives 14,
// 6314 gives 84 and 6600 gives 88.
TEST(ReportFonts, HeightsFixedNearSeventyFiveLinesElseScaled) {
  struct Case {
    int pageHeight;
    print::ReportFontHeights want;
  };
  const print::ReportFontHeights fixed{121, 98, 82, 82, 82};
  for (const Case& c : std::vector<Case>{{1056, {19, 16, 14, 14, 14}},  // Letter at 96 dots an inch
                                         {6150, fixed},                 // 75 lines of 82
                                         {6232, fixed},                 // 76
                                         {6314, {123, 100, 84, 84, 84}}, // 77: |d| = 2
                                         {6600, {129, 105, 88, 88, 88}}}) {
    SCOPED_TRACE(c.pageHeight);
    const print::ReportFontHeights h = print::ScaledFontHeights(c.pageHeight);
    EXPECT_EQ(h.title, c.want.title);
    EXPECT_EQ(h.heading, c.want.heading);
    EXPECT_EQ(h.subheading, c.want.subheading);
    EXPECT_EQ(h.body, c.want.body);
    EXPECT_EQ(h.comment, c.want.comment);
  }
  EXPECT_EQ(print::ComboModeOf("Thru-Dial"), 2);
  EXPECT_EQ(print::ComboModeOf("Fax Select"), 7);
  EXPECT_EQ(print::ComboModeOf("Menu "), 0);
}

}  // namespace
