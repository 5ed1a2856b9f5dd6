/*
 * These tests check how libraries and header files are brought into a program, how their use is
 * detected, and how they are taken out again. The first tests call the internal functions on one
 * program. The later ones go through the qrb exports, which read a header into a scratch program
 * before its constants and structures are filed in the real one. Headers are real files in a
 * temporary folder that QRB points at, with UPROG below it. The active program, QRB, the current
 * folder and the qrb error flags are shared by the whole process, so fixtures and helpers set them
 * and put them back in a fixed order.
 */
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
#include <kxmodel/qrb.h>
#include <kxmodel/types.h>

#include <kxmodel/progfile.h>

#include "qrb_libs.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct Libraries : ::testing::Test {
  ProgramFixture f;
  // A reference into f, so f has to be declared before it.
  TProgram& p = *f.program;
  void SetUp() override { wintest::Reset(); }
  void TearDown() override { EXPECT_EQ(wintest::Verify(), ""); }
  Symbol* Page(const char* name) {
    // ScopedLookup is 0 only for this search and is then set to 1, whatever it was before. A test
    // that needs it at 0 must set it after calling Page.
    p.ScopedLookup = 0;
    Symbol* s = p.FindSymbol(name, TYPE_DIREZEDEVO);
    p.ScopedLookup = 1;
    return s;
  }
  std::vector<std::string> LibraryNames() {
    std::vector<const char*> names;
    CollectLiveNames(p.Libraries, names);
    // The names are copied into strings, so the result stays usable after the symbols that own the
    // characters are removed.
    return {names.begin(), names.end()};
  }
};

TEST_F(Libraries, ImportUpperCasesTheNameAndFilesOneLibraryWithItsPage) {
  // Named by its file, the library is the name before the extension.
  char name[32] = "sales.rll";
  char* page = ImportLibrary(&p, name, nullptr);
  // The caller's buffer is rewritten in place: "sales.rll" loses its extension and becomes
  // "SALES". The argument must therefore be a writable array, not a literal.
  EXPECT_STREQ(name, "SALES");
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page, "SALES");
  Symbol* lib = p.FindSymbol("SALES", kLibraryKind);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->Size, 1);
  EXPECT_EQ(lib->CanDelete, 1);
  Symbol* pg = Page("SALES");
  ASSERT_NE(pg, nullptr);
  EXPECT_EQ(pg->Invisible, 1);
  EXPECT_EQ(pg->CanDelete, 1);
  // A page symbol keeps its PageRecord behind Variable, hence the cast.
  EXPECT_EQ(static_cast<PageRecord*>(pg->Variable)->PageType, 2);

  char again[32] = "Sales";
  // Importing a library again is no error. It returns the caller's own buffer and files no second
  // symbol, so the list below still has one name.
  EXPECT_EQ(ImportLibrary(&p, again, nullptr), again);
  EXPECT_STREQ(again, "SALES");
  EXPECT_EQ(LibraryNames(), std::vector<std::string>{"SALES"});
}

TEST_F(Libraries, PageNamesAreCheckedBeforeAnythingIsFiled) {
  // Code 0 accepts the name, and a dot inside it is allowed, as in _LIB.V2.RLL. A forbidden
  // character, a leading digit or an empty name gives -103. The last name has 26 letters and 5
  // digits, and its 31 characters are too many, which gives -148.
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
  // The name is upper-cased before it is checked, so the message shows BAD;DROP. The check comes
  // before any filing, so neither a library nor a page is left behind.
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
  // CRMLookup begins with the library's name and has 2 as its last argument, while Billing has
  // neither. Removing CRM must take the first and leave the second.
  ASSERT_EQ(p.CreateSymbol(sub, "CRMLookup", TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2), 0);
  Symbol* other = nullptr;
  ASSERT_EQ(p.CreateSymbol(other, "Billing", TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 0), 0);

  EXPECT_EQ(LibraryInUse(&p, "crm"), 0);
  // Use is read from the RefCnt of the library's page, so setting it by hand stands for a call of
  // the page.
  Page("CRM")->RefCnt = 1;
  EXPECT_EQ(LibraryInUse(&p, "crm"), 1);
  // Only case is ignored. A longer name that merely starts with CRM is not a match.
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
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(SymbolInit(&proto, n, 1, kLibraryKind, 1, 0, 0, 0, 0));
    ASSERT_NE(p.InsertSymbol(proto, kLibraryKind, 0), nullptr);
  }
}

TEST_F(Libraries, ImportAllReportsAFailureAndStopsOnlyWhenLoggedAndConditional) {
  // The rest of the libraries are skipped only in the first case, with a log and unconditional at
  // 0. A log with unconditional at 1, or no log at all, lets the import go on past A-BAD.
  struct Case {
    bool log;
    int unconditional;
    bool rest_made;
  } const cases[] = {{true, 0, false}, {true, 1, true}, {false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.log << c.unconditional);
    // Each case gets a new program, so pages made in one case cannot satisfy the checks of the
    // next.
    ProgramFixture g;
    TProgram& q = *g.program;
    // Post-order over A-BAD, MLIB, ZLIB visits A-BAD first.
    FileLibraries(q, {"MLIB", "A-BAD", "ZLIB"});
    std::ostringstream out;
    ImportLog l{c.log ? &out : nullptr, c.unconditional, 0};
    if (!c.log) wintest::ExpectBox("Corvala", "", IDOK);
    // The result is 0 in all three cases, even where the other pages were made. It says that
    // something failed, not that the import stopped.
    EXPECT_EQ(ImportAllLibraries(&q, &l), 0);
    q.ScopedLookup = 0;
    EXPECT_EQ(q.FindSymbol("ZLIB", TYPE_DIREZEDEVO) != nullptr, c.rest_made);
    EXPECT_EQ(q.FindSymbol("MLIB", TYPE_DIREZEDEVO) != nullptr, c.rest_made);
    EXPECT_EQ(l.ErrorWritten, c.log ? 1 : 0);
    // Verified within the loop as well, so that a box that was missed is reported under its own
    // case.
    EXPECT_EQ(wintest::Verify(), "");
  }
  // The loop worked on its own programs, so p still holds no libraries here. With good names only,
  // the result is 1.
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
  // Copied into a string because a later setenv may invalidate the pointer getenv returned.
  // had_qrb is kept apart so that an unset variable is unset again and not left empty.
  std::string saved_qrb = std::getenv("QRB") ? std::getenv("QRB") : "";
  bool had_qrb = std::getenv("QRB") != nullptr;
  void SetUp() override {
    wintest::Reset();
    // Clears what an interrupted run may have left, so that a lookup cannot find an old file.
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
    fs::remove_all(root);
    EXPECT_EQ(wintest::Verify(), "");
  }
  // Binary mode keeps the line ends as the test gives them. The temporary stream closes at the end
  // of the statement, so the file is complete before it is read.
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(Headers, NamesArePlainFileNamesFoundAsGivenThenUnderUprog) {
  Write(root / "UPROG" / "COMMON.H", "x");
  Write(root / "cwd" / "LOCAL.H", "x");
  // This file really exists one level above UPROG and cwd. The empty results for "../secret.h" and
  // "..\secret.h" therefore come from refusing the name, not from a missing file.
  Write(root / "secret.h", "x");
  const fs::path old = fs::current_path();
  fs::current_path(root / "cwd");
  // A file in the current folder is returned under the name as given, while one found under UPROG
  // comes back with its full path.
  EXPECT_EQ(FindHeaderFile("LOCAL.H"), "LOCAL.H");
  fs::current_path(old);
  EXPECT_EQ(FindHeaderFile("COMMON.H"), (root / "UPROG" / "COMMON.H").string());
  // Lookups ignore case as the names' home did.
  EXPECT_EQ(FindHeaderFile("common.h"), (root / "UPROG" / "COMMON.H").string());
  for (const char* refused : {"..\\secret.h", "../secret.h", "UPROG\\COMMON.H", "C:COMMON.H", "*.H", "", ".."})
    EXPECT_EQ(FindHeaderFile(refused), "") << refused;
  EXPECT_EQ(FindHeaderFile("MISSING.H"), "");
}

// A header as the designer writes one: comment lines, then a program file's
// named-field part.
std::string HeaderText(const std::string& comment, void (*fill)(TProgram&)) {
  // Making the temporary program changes the active one. The old one is kept here and put back
  // only after the block has destroyed the temporary program.
  TProgram* previous = ActiveProgram();
  std::string out = comment + "{EndOfCommentSection}\r\n";
  {
    // Made without the test's QRB, whose long folder the system variables
    // of a new program could not hold.
    const std::string qrb = std::getenv("QRB") ? std::getenv("QRB") : "";
    unsetenv("QRB");
    ProgramFixture h;  // made active
    if (!qrb.empty()) setenv("QRB", qrb.c_str(), 1);
    fill(*h.program);
    StringLineSink sink(out);
    EXPECT_EQ(WriteProgramContents(h.program, &sink, &sink, 1), 0);
  }
  SetActiveProgram(previous);
  return out;
}

void OneConstant(TProgram& p) {
  Symbol proto;
  SymbolInit(&proto, "LIMIT", 1, TYPE_INTEGER, 0, 0, 0, 0, 1);
  p.InsertSymbol(proto, TYPE_INTEGER, 0);
}

TEST_F(Headers, ReadingNeedsTheCommentSectionAndReportsEachFailure) {
  const std::string good = HeaderText("comment line\r\n", OneConstant);
  Write(root / "UPROG" / "GOOD.H", good);
  // This file can be opened but has no {EndOfCommentSection}, and the cases below expect the same
  // result and message as for a file that is not found.
  Write(root / "UPROG" / "NOEND.H", "comment line\r\nFields\r\n");
  Write(root / "UPROG" / "BAD.H", "{EndOfCommentSection}\ncorrupt\n");
  // Cut inside its symbols: the reader's own error.
  Write(root / "UPROG" / "CUT.H", good.substr(0, good.find("LIMIT")));
  {
    // The program text after the comment section lands in the active program.
    TProgram* previous = ActiveProgram();
    TProgram& scratch = *f.program;
    // The program is made active first because the reader fills the active program.
    SetActiveProgram(&scratch);
    scratch.ScopedLookup = 0;
    EXPECT_EQ(ReadHeaderFile(&scratch, "GOOD.H", nullptr), 0);
    const Symbol* c = scratch.FindSymbol("LIMIT", TYPE_INTEGER);
    ASSERT_NE(c, nullptr);
    // Read from a program file: a header's constant, not yet supplied again.
    EXPECT_EQ(c->IsConst, 2);
    SetActiveProgram(previous);
  }

  // Result 1 stands for a header that is missing, refused by name or without the end of its
  // comment section. Result -10 means that the part after the comments could not be read.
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
      {"CUT.H", -10, "ERROR: The (.ED) file is corrupt or invalid\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what an earlier read put into the program, such as LIMIT from GOOD.H or the part read
    // before CUT.H broke off.
    f.program->Clear();
    std::ostringstream log;
    ImportLog l{&log, 0, 0};
    EXPECT_EQ(ReadHeaderFile(f.program, c.name, &l), c.result);
    // Each case has its own log and the whole text is compared, so a second message would fail the
    // test too.
    EXPECT_EQ(log.str(), c.line);
    EXPECT_EQ(l.ErrorWritten, 1);
  }
  // Without a log the problems are shown.
  wintest::ExpectBox("Error", "", IDOK);
  EXPECT_EQ(ReadHeaderFile(f.program, "NOEND.H", nullptr), 1);
  wintest::ExpectBox("Corvala", "The (.ED) file is corrupt or invalid", IDOK);
  EXPECT_EQ(ReadHeaderFile(f.program, "BAD.H", nullptr), -10);
}

}  // namespace

// Header imports through the exports, of header files written by the
// program-file writer from what the test's header holds.

namespace {

// Kept in a global because HeaderText takes a plain function pointer, which cannot carry captured
// values. Changing a field has no effect on COMMON.H until WriteCommon is called.
struct HeaderContents {
  bool constant = true;      // MAXLEN, integer
  int constant_type = TYPE_INTEGER;
  bool structure = true;     // Rec {Id integer, Name *STRING 20}
  bool extra_member = false; // Rec also has Note
} g_header;

void FillHeader(TProgram& s) {
  if (g_header.structure) {
    StructDef* d = s.CreateStructDef("Rec", 0, 0, 1);
    s.AppendStructMember(d, "Id", TYPE_INTEGER, 1);
    s.AppendStructMember(d, "Name", TYPE_STRING, 20);
    // Appended last, so Note is the third member, which the tests reach as FstMem->Next->Next.
    if (g_header.extra_member) s.AppendStructMember(d, "Note", TYPE_STRING, 10);
  }
  if (g_header.constant) {
    Symbol proto;
    // The symbol and the insertion below must be given the same type.
    SymbolInit(&proto, "MAXLEN", 1, g_header.constant_type, 0, 0, 0, 0, 1);
    s.InsertSymbol(proto, g_header.constant_type, 0);
  }
}

// Both programs are members and so are made before SetUp changes QRB. Headers are read into
// scratch and their contents end up in prog.
struct HeaderImports : Headers {
  ProgramFixture scratch_fixture;
  TProgram& prog = *f.program;
  TProgram& scratch = *scratch_fixture.program;
  void SetUp() override {
    // The order matters: the base makes the UPROG folder and sets QRB, g_header is reset, and only
    // then is COMMON.H written from it. prog is made active after that.
    Headers::SetUp();
    g_header = {};
    WriteCommon();
    SetActiveProgram(&prog);
    qrbAppErrorExists = qrbClbFailure = qrbUnconditionalBuild = 0;
  }
  void TearDown() override {
    // The exports work with the scratch program as well, but must leave prog as the active one.
    EXPECT_EQ(ActiveProgram(), &prog);
    qrbAppErrorExists = qrbClbFailure = qrbUnconditionalBuild = 0;
    Headers::TearDown();
  }
  // COMMON.H as g_header describes it, written through the program file.
  void WriteCommon() { Write(root / "UPROG" / "COMMON.H", HeaderText("// shared\r\n", FillHeader)); }
  Symbol* Constant() {
    prog.ScopedLookup = 0;
    Symbol* s = prog.FindSymbol("MAXLEN", TYPE_INTEGER);
    prog.ScopedLookup = 1;
    return s;
  }
};

TEST_F(HeaderImports, ImportFilesTheHeadersConstantsAndStructuresMarked) {
  // The import exports return 1 on success and 0 on failure, unlike ReadHeaderFile, where 0 is
  // success.
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  Symbol* c = Constant();
  ASSERT_NE(c, nullptr);
  // IsConst is 1 for a constant from an imported header, 2 for one read back from a program file
  // and not yet supplied again, and 0 for the program's own symbol. FromHeader uses the same
  // values for structures.
  EXPECT_EQ(c->IsConst, 1);
  EXPECT_EQ(c->CanDelete, 0);
  // The named-field form carries no value of a constant.
  EXPECT_EQ(c->Variable, nullptr);
  const StructDef* rec = prog.FindStructDefByName("Rec");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->FromHeader, 1);
  EXPECT_EQ(rec->RefCnt, 0);
  prog.ScopedLookup = 0;
  // The header itself is also filed, as a symbol of its own kind under its file name.
  EXPECT_NE(prog.FindSymbol("COMMON.H", kHeaderKind), nullptr);
  prog.ScopedLookup = 1;
  // The scratch program is left empty.
  EXPECT_EQ(scratch.FindStructDefByName("Rec"), nullptr);
  // A second import replaces the header's own constant and keeps its uses.
  c->RefCnt = 2;
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  // Looked up again instead of using c, since the import may have replaced the symbol.
  EXPECT_EQ(Constant()->RefCnt, 2);
  // A header that cannot be found is logged with both flags.
  const fs::path logpath = root / "import.log";
  std::ofstream log(logpath);
  EXPECT_EQ(qrbImportHeader(&prog, &scratch, "MISSING.H", &log), 0);
  log.close();
  EXPECT_EQ(qrbAppErrorExists, 1);
  EXPECT_EQ(qrbClbFailure, 1);
}

TEST_F(HeaderImports, ConflictsWithTheProgramsOwnSymbolsAreReportedAndSkipped) {
  Symbol* own = AddVariable(prog, "MAXLEN", TYPE_INTEGER);
  ASSERT_NE(own, nullptr);
  StructDef* rec = prog.CreateStructDef("Rec", 0, 0, 0);
  wintest::ExpectBox("Corvala",
                     "Couldn't import structure definition Rec from header file due to conflict with existing "
                     "program native symbol.",
                     IDOK);
  wintest::ExpectBox("Corvala",
                     "Couldn't import constant MAXLEN from header file due to conflict with existing symbol.", IDOK);
  // Conflicts are shown and skipped, but the import as a whole still returns 1.
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  EXPECT_EQ(Constant(), own);
  EXPECT_EQ(own->IsConst, 0);
  EXPECT_EQ(rec->FromHeader, 0);
  EXPECT_EQ(rec->FstMem, nullptr);
}

TEST_F(HeaderImports, UsedStructuresKeepTheirMembersInUse) {
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  StructDef* rec = prog.FindStructDefByName("Rec");
  // The use counts are set by hand to stand for code that uses Rec and its Id member.
  rec->RefCnt = 1;
  rec->FstMem->RefCnt = 3;  // Id
  const int id_number = rec->FstMem->ElemNum;
  g_header.extra_member = true;
  WriteCommon();
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  // Fetched again because the import may have put a new definition in place of the old one.
  rec = prog.FindStructDefByName("Rec");
  ASSERT_NE(rec->FstMem->Next->Next, nullptr);
  EXPECT_STREQ(rec->FstMem->Next->Next->Name, "Note");
  // The new definition takes over the member number and use count of Id, although it gained a
  // member.
  EXPECT_EQ(rec->FstMem->ElemNum, id_number);
  EXPECT_EQ(rec->FstMem->RefCnt, 3);
  // A header whose Rec lacks a member in use leaves the definition alone.
  rec->FstMem->Next->Next->RefCnt = 1;  // Note
  g_header.extra_member = false;
  WriteCommon();
  wintest::ExpectBox("Corvala",
                     "Couldn't import structure definition Rec from header file. New structure does not have "
                     "members in use in existing program.",
                     IDOK);
  // Note is in use but no longer in the header, so the old three-member Rec stays. The result is
  // still 1.
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  rec = prog.FindStructDefByName("Rec");
  ASSERT_NE(rec->FstMem->Next->Next, nullptr);
  EXPECT_STREQ(rec->FstMem->Next->Next->Name, "Note");
  // Remove while used: nothing changes.
  EXPECT_EQ(qrbRemoveHeader(&prog, &scratch, "COMMON.H"), 1);
  EXPECT_NE(prog.FindStructDefByName("Rec"), nullptr);
  // Removal returns 0 when done, 1 while something from the header is in use, and 2 for a header
  // the program does not hold.
  EXPECT_EQ(qrbRemoveHeader(&prog, &scratch, "OTHER.H"), 2);
}

TEST_F(HeaderImports, StaleConstantsDisappearOrBecomeTheProgramsOwn) {
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  // As after a program file read: header items are stale until imported again.
  Constant()->IsConst = 2;
  prog.FindStructDefByName("Rec")->FromHeader = 2;
  // COMMON.H is now written without either item. Nothing uses the stale constant or structure, so
  // importing all headers deletes both.
  g_header.constant = false;
  g_header.structure = false;
  WriteCommon();
  EXPECT_EQ(qrbImportAllHeaders(&prog, &scratch, nullptr), 1);
  EXPECT_EQ(Constant(), nullptr);
  EXPECT_EQ(prog.FindStructDefByName("Rec"), nullptr);

  // Used stale items: shown and kept as the program's own.
  g_header = {};
  WriteCommon();
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  Constant()->IsConst = 2;
  // The use count decides the outcome: a stale constant that is still used is kept and turned into
  // the program's own, with IsConst 0.
  Constant()->RefCnt = 2;
  g_header.constant = false;
  WriteCommon();
  wintest::ExpectBox("Corvala",
                     "Constant MAXLEN is being converted to a program native symbol.  A match for it could not be "
                     "found in any include file and it is needed in this program",
                     IDOK);
  // Without a log the conversion is only shown, and the result is still 1.
  EXPECT_EQ(qrbImportAllHeaders(&prog, &scratch, nullptr), 1);
  ASSERT_NE(Constant(), nullptr);
  EXPECT_EQ(Constant()->IsConst, 0);

  // With a log and a conditional build the same is an error.
  Constant()->IsConst = 2;
  // SetUp left qrbUnconditionalBuild at 0, which makes this the conditional build.
  std::ofstream log(root / "all.log");
  EXPECT_EQ(qrbImportAllHeaders(&prog, &scratch, &log), 0);
  // Closing writes out the buffered text before the file is read back.
  log.close();
  std::ifstream back(root / "all.log");
  std::string line;
  std::getline(back, line);
  EXPECT_EQ(line, "ERROR: Constant MAXLEN could not be found in a header file.");
  EXPECT_EQ(qrbAppErrorExists, 1);
  EXPECT_EQ(qrbClbFailure, 1);
}

TEST_F(HeaderImports, RemoveTakesOutWhatTheHeaderGave) {
  ASSERT_EQ(qrbImportHeader(&prog, &scratch, "COMMON.H", nullptr), 1);
  EXPECT_EQ(qrbRemoveHeader(&prog, &scratch, "COMMON.H"), 0);
  EXPECT_EQ(Constant(), nullptr);
  EXPECT_EQ(prog.FindStructDefByName("Rec"), nullptr);
  prog.ScopedLookup = 0;
  EXPECT_EQ(prog.FindSymbol("COMMON.H", kHeaderKind), nullptr);
  prog.ScopedLookup = 1;
  // The header's symbol went with the first removal, so a second one finds nothing.
  EXPECT_EQ(qrbRemoveHeader(&prog, &scratch, "COMMON.H"), 2);
}

TEST_F(HeaderImports, LibraryExportsSetTheErrorFlagsOnALoggedFailure) {
  std::ofstream log(root / "rll.log");
  char bad[32] = "a-b";
  EXPECT_EQ(qrbImportRLL(&prog, bad, &log), nullptr);
  EXPECT_EQ(qrbAppErrorExists, 1);
  EXPECT_EQ(qrbClbFailure, 1);
  char good[32] = "crm";
  EXPECT_STREQ(qrbImportRLL(&prog, good, &log), "CRM");
  // The refused name left no library behind, so only CRM is visited and the result is 1.
  EXPECT_EQ(qrbImportAllRLLs(&prog, &log), 1);
  EXPECT_EQ(qrbRLLInUse(&prog, "Crm"), 0);
  EXPECT_EQ(qrbRemoveRLL(&prog, "CRM"), 0);
}

}  // namespace
