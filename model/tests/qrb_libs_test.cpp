#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include <win/msgbox.h>
#include <win/testhook.h>

#include <kxmodel/program.h>
#include <kxmodel/types.h>

#include "qrb_libs.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct Libraries : ::testing::Test {
  ProgramFixture f;
  TProgram& p = *f.program;
  void SetUp() override { wintest::Reset(); }
  void TearDown() override { EXPECT_EQ(wintest::Verify(), ""); }
  Symbol* Page(const char* name) {
    p.ScopedLookup = 0;
    Symbol* s = p.FindSymbol(name, TYPE_DIREZEDEVO);
    p.ScopedLookup = 1;
    return s;
  }
  std::vector<std::string> LibraryNames() {
    std::vector<const char*> names;
    CollectLiveNames(p.Libraries, names);
    return {names.begin(), names.end()};
  }
};

TEST_F(Libraries, ImportUpperCasesTheNameAndFilesOneLibraryWithItsPage) {
  char name[32] = "sales.rll";
  char* page = ImportLibrary(&p, name, nullptr);
  EXPECT_STREQ(name, "SALES.RLL");
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page, "SALES.RLL");
  Symbol* lib = p.FindSymbol("SALES.RLL", kLibraryKind);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->Size, 1);
  EXPECT_EQ(lib->CanDelete, 1);
  Symbol* pg = Page("SALES.RLL");
  ASSERT_NE(pg, nullptr);
  EXPECT_EQ(pg->Invisible, 1);
  EXPECT_EQ(pg->CanDelete, 1);
  EXPECT_EQ(static_cast<PageRecord*>(pg->Variable)->PageType, 2);

  char again[32] = "Sales.Rll";
  EXPECT_EQ(ImportLibrary(&p, again, nullptr), again);
  EXPECT_STREQ(again, "SALES.RLL");
  EXPECT_EQ(LibraryNames(), std::vector<std::string>{"SALES.RLL"});
}

TEST_F(Libraries, PageNamesAreCheckedBeforeAnythingIsFiled) {
  struct Case {
    const char* name;
    int code;
  } const cases[] = {
      {"SALES", 0},          {"SALES.RLL", 0},     {"_LIB.V2.RLL", 0},  {"SALES$X", -103},
      {"..\\EVIL", -103},    {"A/B", -103},        {"A B", -103},       {"9LIB", -103},
      {"", -103},            {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", -148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckLibraryPageName(c.name), c.code);
  }
  std::ostringstream log;
  ImportLog l{&log, 0, 0};
  char name[32] = "bad;drop";
  EXPECT_EQ(ImportLibrary(&p, name, &l), nullptr);
  EXPECT_EQ(log.str(), "ERROR: Error importing application.  Imported application 'BAD;DROP' will not be accessible.\n");
  EXPECT_EQ(l.ErrorWritten, 1);
  EXPECT_TRUE(LibraryNames().empty());
  EXPECT_EQ(Page("BAD;DROP"), nullptr);
  // Without a log the failure is shown.
  wintest::ExpectBox("Corvala", "Error importing application.  Imported application 'A-B' will not be accessible.",
                     IDOK);
  char other[32] = "a-b";
  EXPECT_EQ(ImportLibrary(&p, other, nullptr), nullptr);
}

TEST_F(Libraries, RemoveTakesTheLibrarysPagesAndInUseIgnoresCase) {
  char name[32] = "CRM";
  ASSERT_NE(ImportLibrary(&p, name, nullptr), nullptr);
  Symbol* sub = nullptr;
  ASSERT_EQ(p.CreateSymbol(sub, "CRMLookup", TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2), 0);
  Symbol* other = nullptr;
  ASSERT_EQ(p.CreateSymbol(other, "Billing", TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 0), 0);

  EXPECT_EQ(LibraryInUse(&p, "crm"), 0);
  Page("CRM")->RefCnt = 1;
  EXPECT_EQ(LibraryInUse(&p, "crm"), 1);
  EXPECT_EQ(LibraryInUse(&p, "CRMX"), 0);
  Page("CRM")->RefCnt = 0;

  EXPECT_EQ(RemoveLibrary(&p, "CRM"), 0);
  EXPECT_TRUE(LibraryNames().empty());
  EXPECT_EQ(Page("CRM"), nullptr);
  EXPECT_EQ(Page("CRMLookup"), nullptr);
  EXPECT_NE(Page("Billing"), nullptr);
  // An unknown library leaves the pages alone.
  EXPECT_EQ(RemoveLibrary(&p, "Bill"), 0);
  EXPECT_NE(Page("Billing"), nullptr);
}

// Files library symbols as a program file would, pages not yet made; one
// name (as an old or damaged file might hold it) cannot become a page.
void FileLibraries(TProgram& p, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    Symbol proto;
    ASSERT_TRUE(SymbolInit(&proto, n, 1, kLibraryKind, 1, 0, 0, 0, 0));
    ASSERT_NE(p.InsertSymbol(proto, kLibraryKind, 0), nullptr);
  }
}

TEST_F(Libraries, ImportAllReportsAFailureAndStopsOnlyWhenLoggedAndConditional) {
  struct Case {
    bool log;
    int unconditional;
    bool rest_made;
  } const cases[] = {{true, 0, false}, {true, 1, true}, {false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.log << c.unconditional);
    ProgramFixture g;
    TProgram& q = *g.program;
    // Post-order over A-BAD, MLIB, ZLIB visits A-BAD first.
    FileLibraries(q, {"MLIB", "A-BAD", "ZLIB"});
    std::ostringstream out;
    ImportLog l{c.log ? &out : nullptr, c.unconditional, 0};
    if (!c.log) wintest::ExpectBox("Corvala", "", IDOK);
    EXPECT_EQ(ImportAllLibraries(&q, &l), 0);
    q.ScopedLookup = 0;
    EXPECT_EQ(q.FindSymbol("ZLIB", TYPE_DIREZEDEVO) != nullptr, c.rest_made);
    EXPECT_EQ(q.FindSymbol("MLIB", TYPE_DIREZEDEVO) != nullptr, c.rest_made);
    EXPECT_EQ(l.ErrorWritten, c.log ? 1 : 0);
    EXPECT_EQ(wintest::Verify(), "");
  }
  FileLibraries(p, {"MLIB", "ZLIB"});
  EXPECT_EQ(ImportAllLibraries(&p, nullptr), 1);
  EXPECT_NE(Page("MLIB"), nullptr);
  EXPECT_NE(Page("ZLIB"), nullptr);
}

// Header files.
struct Headers : ::testing::Test {
  // Made before QRB points at the test's folder.
  ProgramFixture f;
  fs::path root = fs::path(std::getenv("CORVALA_TEST_WORK") ? std::getenv("CORVALA_TEST_WORK") : "/tmp") /
                  "headers";
  std::string saved_qrb = std::getenv("QRB") ? std::getenv("QRB") : "";
  bool had_qrb = std::getenv("QRB") != nullptr;
  void SetUp() override {
    wintest::Reset();
    fs::remove_all(root);
    fs::create_directories(root / "UPROG");
    fs::create_directories(root / "cwd");
    setenv("QRB", root.c_str(), 1);
  }
  void TearDown() override {
    if (had_qrb)
      setenv("QRB", saved_qrb.c_str(), 1);
    else
      unsetenv("QRB");
    SetHeaderReader(nullptr);
    fs::remove_all(root);
    EXPECT_EQ(wintest::Verify(), "");
  }
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(Headers, NamesArePlainFileNamesFoundAsGivenThenUnderUprog) {
  Write(root / "UPROG" / "COMMON.H", "x");
  Write(root / "cwd" / "LOCAL.H", "x");
  Write(root / "secret.h", "x");
  const fs::path old = fs::current_path();
  fs::current_path(root / "cwd");
  EXPECT_EQ(FindHeaderFile("LOCAL.H"), "LOCAL.H");
  fs::current_path(old);
  EXPECT_EQ(FindHeaderFile("COMMON.H"), (root / "UPROG" / "COMMON.H").string());
  // Lookups ignore case as the names' home did.
  EXPECT_EQ(FindHeaderFile("common.h"), (root / "UPROG" / "COMMON.H").string());
  for (const char* refused : {"..\\secret.h", "../secret.h", "UPROG\\COMMON.H", "C:COMMON.H", "*.H", "", ".."})
    EXPECT_EQ(FindHeaderFile(refused), "") << refused;
  EXPECT_EQ(FindHeaderFile("MISSING.H"), "");
}

std::string g_rest;
int RecordingReader(std::istream& in) {
  std::ostringstream s;
  s << in.rdbuf();
  g_rest = s.str();
  return g_rest.find("corrupt") != std::string::npos ? -158 : 0;
}

TEST_F(Headers, ReadingNeedsTheCommentSectionAndReportsEachFailure) {
  Write(root / "UPROG" / "GOOD.H", "comment line\r\n{EndOfCommentSection}\r\nFields\r\n");
  Write(root / "UPROG" / "NOEND.H", "comment line\r\nFields\r\n");
  Write(root / "UPROG" / "BAD.H", "{EndOfCommentSection}\ncorrupt\n");
  SetHeaderReader(RecordingReader);
  EXPECT_EQ(ReadHeaderFile(f.program, "GOOD.H", nullptr), 0);
  EXPECT_EQ(g_rest, "Fields\r\n");

  struct Case {
    const char* name;
    int result;
    const char* line;
  } const cases[] = {
      {"NOEND.H", 1,
       "SERIOUS WARNING: Could not find include file: NOEND.H. Include file elements will become program native!!!\n"},
      {"..\\GOOD.H", 1,
       "SERIOUS WARNING: Could not find include file: ..\\GOOD.H. Include file elements will become program "
       "native!!!\n"},
      {"BAD.H", -10, "ERROR: The (.ED) file is corrupt or invalid\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream log;
    ImportLog l{&log, 0, 0};
    EXPECT_EQ(ReadHeaderFile(f.program, c.name, &l), c.result);
    EXPECT_EQ(log.str(), c.line);
    EXPECT_EQ(l.ErrorWritten, 1);
  }
  // Without a log the problems are shown.
  wintest::ExpectBox("Error", "", IDOK);
  EXPECT_EQ(ReadHeaderFile(f.program, "NOEND.H", nullptr), 1);
  wintest::ExpectBox("Corvala", "The (.ED) file is corrupt or invalid", IDOK);
  EXPECT_EQ(ReadHeaderFile(f.program, "BAD.H", nullptr), -10);
  // No program-file reader yet: the header cannot be read.
  SetHeaderReader(nullptr);
  std::ostringstream log;
  ImportLog l{&log, 0, 0};
  EXPECT_EQ(ReadHeaderFile(f.program, "GOOD.H", &l), -10);
  EXPECT_EQ(log.str(), "ERROR: Error reading file\n");
}

}  // namespace
