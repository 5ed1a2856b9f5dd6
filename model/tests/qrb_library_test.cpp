// Block libraries through the interface: a program's DirezEdevo page built
// in the library form exports its parameter and exits, another program
// imports the library from its file and calls the page, and its build
// compiles the library call; the run file is read back with wkldump.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <corvala/paths.h>
#include <kx/paths.h>
#include <win/dlgtesthook.h>
#include <wkldump.h>

#include "qrb_parameter.h"
#include "qrb_fixture.h"

namespace fs = std::filesystem;

namespace {

using qrbtest::QrbTest;

constexpr std::uint16_t kCallLibrary = 168;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> b = ReadBytes(path);
  return {b.begin(), b.end()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The text a data image holds at an address, up to its terminator.
std::string TextAt(const std::vector<std::uint8_t>& file, const wkldump::RunFile& run, std::uint64_t address) {
  const auto seg = static_cast<std::uint16_t>(address & 0xFFFF);
  const auto off = static_cast<std::uint16_t>((address >> 16) & 0xFFFF);
  if (seg >= run.segments.size() || !run.segments[seg].imageOffset) return "?";
  std::string out;
  for (std::size_t i = run.segments[seg].imageOffset + off; i < file.size() && file[i]; ++i) out += char(file[i]);
  return out;
}

class LibraryTest : public QrbTest {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kxlibrary.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("KXSCE_INCLUDE", KXMODEL_INCLUDE_FILES, 1);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    wintest::ResetDialogs();
    QrbTest::SetUp();
    char path[MAX_PATH] = "";
    ASSERT_EQ(GetExportRllPath("Beta.3001", path), 1);
    library_file_ = winpath::ToLocal(path);
    fs::remove(library_file_);
  }
  void TearDown() override {
    QrbTest::TearDown();
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    fs::remove(library_file_);
    unsetenv("KXSCE_INCLUDE");
    unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // The library program: Main and the page Greet with the parameter Who and
  // the exits Bye and Hello, built in the library form. Its file's image.
  std::vector<std::uint8_t> BuildLibrary() {
    qrbCreatePage("Main", 1, 0);
    Block(142, "Begin");
    qrbCreatePage("Greet", 1, 0);
    qrbtest::AddParameterThroughDialog("Who");
    Block(181, "Hello");
    Block(181, "Bye");
    const std::string path = dir_ + "/BETA.qrb";
    EXPECT_EQ(qrbBuildLibrary(path.c_str(), 0, nullptr, 0, 0, 0), 0) << ReadText(dir_ + "/BETA.wkl");
    return ReadBytes(dir_ + "/BETA.rll");
  }
  std::string dir_, library_file_;
};

TEST_F(LibraryTest, APageOfAnImportedLibraryIsCalledWithItsParameterAndExits) {
  const std::vector<std::uint8_t> lib = BuildLibrary();
  ASSERT_GT(lib.size(), 16u);
  // The library form: "L#", the page exported with its parameter and its
  // exits as named Done codes (the exits in name order).
  wkldump::Result checked;
  const wkldump::RunFile libFile = wkldump::DecodeRunFile(lib, &checked);
  ASSERT_TRUE(checked.Valid()) << checked.Text();
  EXPECT_EQ(std::string(libFile.magic, 2), "L#");
  ASSERT_EQ(libFile.exports.size(), 1u);
  const wkldump::ExportEntry& greet = libFile.exports[0];
  EXPECT_EQ(greet.name, "Greet");
  ASSERT_EQ(greet.params.size(), 5u);
  EXPECT_EQ(greet.params[4].name, "Greet$Who");
  EXPECT_EQ(greet.params[4].type, 3);
  ASSERT_EQ(greet.values.size(), 2u);
  EXPECT_EQ(greet.values[0].name, "Bye");
  EXPECT_EQ(greet.values[0].value, 100);
  EXPECT_EQ(greet.values[1].name, "Hello");
  EXPECT_EQ(greet.values[1].value, 101);
  WriteBytes(library_file_, lib);

  // The importing program: the library's pages come from its file.
  qrbHandleType app = qrbAddProgram(nullptr, 0);
  ASSERT_NE(app, nullptr);
  qrbActivateProgram(app);
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Total", 3, 1, 0, 1, 0), 0);
  char name[32] = "Beta.3001";
  ASSERT_STREQ(qrbImportRLL(app, name, nullptr), "BETA.3001");
  const PaletteGroup* pages = qrbGetRLLPageDazozErorus(app, "BETA.3001.RLL");
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(pages->Items[0].Name, nullptr);
  EXPECT_STREQ(pages->Items[0].Name, "BETA.3001.Greet");
  EXPECT_EQ(pages->Items[0].Type, -101);
  ASSERT_EQ(pages->Items[0].OutputCount, 2);
  EXPECT_STREQ(pages->Items[0].Outputs[0].Label, "Bye");
  EXPECT_STREQ(pages->Items[0].Outputs[1].Label, "Hello");
  EXPECT_EQ(pages->Items[1].Name, nullptr);
  std::free(const_cast<PaletteGroup*>(pages));

  qrbActivatePage(main);
  qrbHandleType begin = Block(142, "Begin");
  qrbHandleType call = Block(-101, "CallGreet", "BETA.3001.Greet");
  qrbHandleType bye = Block(126, "Leave");
  qrbHandleType hello = Block(126, "Stay");
  ASSERT_TRUE(begin && call && bye && hello);
  ASSERT_EQ(qrbSetDazozEroruEntry(call, "Who", const_cast<char*>("Total")), 0);
  ASSERT_EQ(qrbCreateGoto(begin, call, 0), 0);
  ASSERT_EQ(qrbCreateGoto(call, bye, 0), 0);
  ASSERT_EQ(qrbCreateGoto(call, hello, 1), 0);
  EXPECT_EQ(qrbIsDazozEroruFinished(call), 1);
  EXPECT_EQ(qrbRLLInUse(app, "beta.3001"), 1) << "a call of one of its pages uses the library";

  const std::string path = dir_ + "/ALPHA.qrb";
  ASSERT_EQ(qrbBuildProgram(path.c_str(), 1, 3002, 0, nullptr, 0, 0, 0), 0) << ReadText(dir_ + "/ALPHA.wkl");
  const std::string source = ReadText(dir_ + "/ALPHA.wkl");
  EXPECT_NE(source.find("import $$_3001 integer $$_3001.Greet("), std::string::npos) << source;
  EXPECT_NE(source.find("Done := $$_3001.Greet(CurMailbox,CurMessage,CurAddress,CurBody , Total )"),
            std::string::npos);
  EXPECT_NE(source.find("if(Done = D_TDL_SUCCESS) goto UserApp$Leave"), std::string::npos);
  EXPECT_NE(source.find("if(Done = D_TDL_CANCEL) goto UserApp$Stay"), std::string::npos);

  // The run file's call: the library "3001.RLL", its function "Greet", the
  // five parameters.
  const std::vector<std::uint8_t> run = ReadBytes(dir_ + "/ALPHA.run");
  wkldump::Result runChecked;
  const wkldump::RunFile runFile = wkldump::DecodeRunFile(run, &runChecked);
  ASSERT_TRUE(runChecked.Valid()) << runChecked.Text();
  std::vector<std::string> calls;
  for (const wkldump::Instruction& i : runFile.code)
    if (i.info && i.info->number == kCallLibrary && i.operands.size() >= 3)
      calls.push_back(TextAt(run, runFile, i.operands[0]) + " " + TextAt(run, runFile, i.operands[1]) + " " +
                      std::to_string(i.operands[2]));
  EXPECT_EQ(calls, std::vector<std::string>{"3001.RLL Greet 5"});

  // Deleting the call frees the library; removing it takes its pages.
  qrbDeleteDazozEroru(call, 0);
  EXPECT_EQ(qrbRLLInUse(app, "BETA.3001"), 0);
  EXPECT_EQ(qrbRemoveRLL(app, "BETA.3001"), 0);
  EXPECT_EQ(qrbFindPage("BETA.3001.Greet"), nullptr);
  qrbRemoveProgram(app);
  qrbActivateProgram(program_);
}

// A damaged library file imports nothing, with the import's message; one
// that is not here files the library without pages.
TEST_F(LibraryTest, ADamagedLibraryFileIsRefusedAndAMissingOneGivesNoPages) {
  std::vector<std::uint8_t> lib = BuildLibrary();
  ASSERT_GT(lib.size(), 40u);
  std::vector<std::uint8_t> truncated(lib.begin(), lib.begin() + static_cast<std::ptrdiff_t>(lib.size() / 2));
  std::vector<std::uint8_t> run = lib;
  run[0] = 'R';
  const std::string text = "Error importing application.  Imported application 'BETA.3001' will not be accessible.";
  for (const std::vector<std::uint8_t>& bad :
       {std::vector<std::uint8_t>{'L', '#', 'x'}, truncated, run, std::vector<std::uint8_t>{}}) {
    WriteBytes(library_file_, bad);
    qrbHandleType app = qrbAddProgram(nullptr, 0);
    qrbActivateProgram(app);
    char name[32] = "Beta.3001";
    std::ofstream log(dir_ + "/import.log");
    EXPECT_EQ(qrbImportRLL(app, name, &log), nullptr);
    log.close();
    EXPECT_EQ(ReadText(dir_ + "/import.log"), "ERROR: " + text + "\n");
    TIListImp<char> names;
    qrbGetRLList(app, names);
    EXPECT_EQ(names.GetItemsInContainer(), 0u);
    // Shown without a log.
    wintest::ExpectBox("Corvala", text, IDOK);
    char again[32] = "Beta.3001";
    EXPECT_EQ(qrbImportRLL(app, again, nullptr), nullptr);
    qrbRemoveProgram(app);
  }
  fs::remove(library_file_);
  qrbHandleType app = qrbAddProgram(nullptr, 0);
  qrbActivateProgram(app);
  char name[32] = "Beta.3001";
  EXPECT_STREQ(qrbImportRLL(app, name, nullptr), "BETA.3001");
  EXPECT_EQ(qrbFindPage("BETA.3001.Greet"), nullptr);
  qrbRemoveProgram(app);
  qrbActivateProgram(program_);
}

// Two libraries whose names begin the same way keep apart: a call of one's
// page uses only that library, and removing the other leaves it and its
// page.
TEST_F(LibraryTest, LibrariesWhoseNamesBeginAlikeKeepTheirPages) {
  const std::vector<std::uint8_t> lib = BuildLibrary();
  std::vector<std::string> files;
  for (const char* id : {"1", "11"}) {
    char path[MAX_PATH] = "";
    ASSERT_EQ(GetExportRllPath(id, path), 1);
    files.push_back(winpath::ToLocal(path));
    WriteBytes(files.back(), lib);
  }
  qrbHandleType app = qrbAddProgram(nullptr, 0);
  qrbActivateProgram(app);
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  char one[32] = "A.1", eleven[32] = "A.11";
  ASSERT_STREQ(qrbImportRLL(app, one, nullptr), "A.1");
  ASSERT_STREQ(qrbImportRLL(app, eleven, nullptr), "A.11");
  ASSERT_NE(qrbFindPage("A.1.Greet"), nullptr);
  ASSERT_NE(qrbFindPage("A.11.Greet"), nullptr);
  qrbActivatePage(main);
  ASSERT_NE(Block(-101, "Call", "A.11.Greet"), nullptr);
  EXPECT_EQ(qrbRLLInUse(app, "A.11"), 1);
  EXPECT_EQ(qrbRLLInUse(app, "A.1"), 0);
  EXPECT_EQ(qrbRemoveRLL(app, "A.1"), 0);
  EXPECT_EQ(qrbFindPage("A.1.Greet"), nullptr);
  EXPECT_EQ(qrbFindPage("A.1"), nullptr);
  EXPECT_NE(qrbFindPage("A.11.Greet"), nullptr);
  EXPECT_NE(qrbFindPage("A.11"), nullptr);
  TIListImp<char> names;
  qrbGetRLList(app, names);
  ASSERT_EQ(names.GetItemsInContainer(), 1u);
  qrbRemoveProgram(app);
  qrbActivateProgram(program_);
  for (const std::string& f : files) fs::remove(f);
}

}  // namespace
