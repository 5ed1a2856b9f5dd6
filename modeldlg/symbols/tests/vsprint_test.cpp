// The voice sentence printout: its texts, lines and pages, and the PDF the
// print job writes.
#include "sentence_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <windows.h>
#include <win/print.h>
#include <win/profile.h>
#include <kxbuf/printstate.h>

#include <kxmodel/qrb.h>
#include <modeldlg/vsprint.h>

namespace fs = std::filesystem;

namespace {

// Each test prints a program's voice sentences to its own PDF and checks the texts, pages and
// positions collected in trace_, looking at the PDF itself only for its presence and signature.
// SetUp must run before any printing, because it sets both the output path and the trace. Tests
// build sentences through the base fixture, print, then search the trace by exact text.
class PrintTest : public symtest::SentenceTest {
 protected:
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    pdf_ = fs::path(symtest::Work()) /
           ("print_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".pdf");
    fs::remove(pdf_);
    // The value has the form printer, driver, port. The port is the PDF path, which sends the
    // output to a file named after the running test.
    WriteProfileStringA("windows", "device", ("Test PDF,winspool," + pdf_.string()).c_str());
    SetVoicePrintTrace(&trace_);
  }
  // The trace pointer refers to a member of this fixture, so it must be cleared before the object
  // dies. Resetting the page limit here keeps a limit of 1 from cutting short the printouts of
  // later tests, even when a test ends early.
  void TearDown() override {
    SetVoicePrintTrace(nullptr);
    kxbuf::PrintState::SetTestPageLimit(0);
    WriteProfileStringA("windows", "device", nullptr);
    symtest::SentenceTest::TearDown();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const PrintedText& t : trace_) out.push_back(t.Text);
    return out;
  }
  // Returns the first exact match, tabs and quotes included, or null. The pointer goes into
  // trace_, so it is good only until the trace is cleared or grows.
  const PrintedText* Line(const std::string& text) const {
    for (const PrintedText& t : trace_)
      if (t.Text == text) return &t;
    return nullptr;
  }
  fs::path pdf_;
  std::vector<PrintedText> trace_;
};

// Builds the expected lines from the program's own variables, in index order. The skipped index is
// passed over before the lookup, since the result of FindSymbol is used without a null check.
std::vector<std::string> DatabaseLines(TProgram* p, int skip = -1) {
  std::vector<std::string> out;
  for (int i = 0; i < kPromptDatabaseCount; ++i) {
    if (i == skip) continue;
    Symbol* v = p->FindSymbol(PromptDatabaseVariable(i), TYPE_STRING);
    out.push_back(std::string(v->Name) + "    \t" + static_cast<const char*>(v->Variable));
  }
  return out;
}

}  // namespace

TEST_F(PrintTest, ProgramWithoutSentencesPrintsTitleDatabasesAndHeadingIntoAPdf) {
  qrbPrintVoiceSentenceCommand();
  std::vector<std::string> want = {"Printout of Voice Sentences", "Prompt Databases"};
  for (const std::string& l : DatabaseLines(P())) want.push_back(l);
  want.push_back("Voice Sentences");
  EXPECT_EQ(Texts(), want);
  ASSERT_TRUE(fs::exists(pdf_));
  std::ifstream in(pdf_, std::ios::binary);
  // Five bytes are read into six zeroed ones, so the text stays terminated and a shorter file
  // simply compares unequal.
  char head[6] = {};
  in.read(head, 5);
  EXPECT_STREQ(head, "%PDF-");
}

TEST_F(PrintTest, MissingDatabaseVariableLeavesItsLineOut) {
  Find("_PR_DATABASE5", TYPE_STRING)->Deleted = 1;
  PrintVoiceSentences(P());
  const std::vector<std::string> texts = Texts();
  // The index is not the number in the name: _PR_DATABASE5 is entry 6.
  const std::vector<std::string> dbs = DatabaseLines(P(), 6);
  // The 3 are the two headings before the database lines and the one after. Stopping here on a
  // mismatch keeps the iterator arithmetic below within range.
  ASSERT_EQ(texts.size(), dbs.size() + 3);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.end() - 1), dbs);
}

TEST_F(PrintTest, SentencesPrintTheirComponentsAndComments) {
  Var("Amount", TYPE_NUMBER);
  Symbol* a = Sentence("Alpha");
  Append(a, Component(33, nullptr, "Good morning", "Good morning", false, "greet"));
  Append(a, Component(2, "_PR_SYSTEM", nullptr, "Amount", true));
  Sentence("Beta");  // no components: no name, one line
  Symbol* g = Sentence("Gamma");
  Append(g, Component(0, "_PR_USER", nullptr, "1500"));
  PrintVoiceSentences(P());

  const PrintedText* alpha = Line("Alpha");
  ASSERT_NE(alpha, nullptr);
  const PrintedText* tts = Line("\tText to Speech\t\t\"Good morning\"\t");
  ASSERT_NE(tts, nullptr);
  const PrintedText* comment = Line("<greet>");
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(comment->Comment);
  const PrintedText* num = Line("\tDecimal Number\tSYSTEM\tAmount\t");
  ASSERT_NE(num, nullptr);
  const PrintedText* gamma = Line("Gamma");
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(Line("Beta"), nullptr);
  // The line height is measured from two neighbouring lines, which keeps the checks free of font
  // and resolution. With a height of 20 and num at 200, Gamma is expected at 260.
  const int h = tts->Y - alpha->Y;
  ASSERT_GT(h, 0);
  EXPECT_EQ(comment->Y, tts->Y + h);
  EXPECT_GT(num->Y, comment->Y);
  // After Alpha's last line: its blank line, Beta's one line, then Gamma.
  EXPECT_EQ(gamma->Y, num->Y + 3 * h);
  EXPECT_NE(Line("\tRecording\tUSER\t\"1500\"\t"), nullptr);
  // The page as a picture in the test output, to be looked at.
  ASSERT_TRUE(fs::exists(pdf_));
  // The picture is optional: without the tool the step is passed over and the test can still
  // succeed.
  if (fs::exists("/usr/bin/pdftoppm")) {
    const std::string cmd = "/usr/bin/pdftoppm -png -r 96 -f 1 -l 1 '" + pdf_.string() + "' '" +
                            (fs::path(symtest::Work()) / "voice_printout").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST_F(PrintTest, LongCommentStartsOnANewPageAndAPageLimitStopsThePrintout) {
  std::string words;
  for (int i = 0; i < 400; ++i) words += "lorem ipsum ";
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%02d", i);
    // Only S03 gets the comment of 4800 characters. It comes early on page 1, so finding its
    // comment on page 2 shows a page break made for the comment.
    Append(Sentence(name), Component(7, "_PR_SYSTEM", nullptr, "1", false, i == 3 ? words.c_str() : nullptr));
  }
  PrintVoiceSentences(P());
  const PrintedText* big = nullptr;
  for (const PrintedText& t : trace_)
    if (t.Comment) big = &t;
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Page, 2);
  // With the title at 100, a position of 200 still passes and 201 fails.
  EXPECT_LT(big->Y, Line("Printout of Voice Sentences")->Y * 2 + 1) << "at the page top";
  EXPECT_NE(Line("S29"), nullptr);

  // Without this, S29 from the first run would still be found.
  trace_.clear();
  kxbuf::PrintState::SetTestPageLimit(1);
  PrintVoiceSentences(P());
  EXPECT_EQ(Line("S29"), nullptr);
  for (const PrintedText& t : trace_) EXPECT_EQ(t.Page, 1);
  // The name of S03 fits on page 1 although its comment does not, so it must survive the limit.
  EXPECT_NE(Line("S03"), nullptr);
}
