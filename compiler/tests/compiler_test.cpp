// Tests of the block-script compiler: golden programs, errors and their
// locations, limits, scale and the console build.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "kxcomp.h"
#include "parser.h"

#ifdef KXCOMP_HAVE_WKLDUMP
#include "wkldump.h"
#endif

namespace fs = std::filesystem;

namespace {

// Gives the folder the tests write to, creating it when needed. Nothing empties it, and names such
// as PROG.wkl are reused from test to test, so two test processes running at the same time need
// different CORVALA_TEST_WORK folders.
std::string WorkDir() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  std::string d = w ? w : "/tmp/kxcomp_tests";
  fs::create_directories(d);
  return d;
}

// Returns the bytes of a file, or an empty vector when it cannot be opened; a caller that depends
// on the file existing has to check for emptiness itself.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Same as ReadFile but as a string, with line ends left as they are; a missing file reads as "".
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the file's contents. Binary mode and the string's own length keep CR LF pairs and
// embedded NUL bytes exactly as the test wrote them.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// What one compile left behind. code stays -1 until the compiler has returned, and run or dbg is
// empty when the file was not written or not asked for.
struct Result {
  int code = -1;
  std::vector<uint8_t> run;
  std::vector<uint8_t> dbg;
  std::string outPath;  // the output buffer after the compile
};

// Compiles `source` (one user file) as the model library does.
Result Compile(const std::string& source, bool debug = false, const std::string& name = "PROG") {
  std::string dir = WorkDir();
  std::string src = dir + "/" + name + ".wkl";
  WriteText(src, source);
  std::string out = dir + "/" + name + ".TMP";
  // Old outputs are removed first, so that a compile that writes nothing cannot be mistaken for a
  // success by finding the files of the test before.
  std::remove(out.c_str());
  std::remove((dir + "/" + name + ".dbg").c_str());
  std::vector<char> buf(out.begin(), out.end());
  // The added zero bytes end the path and leave room for the compiler to change the extension in
  // place.
  buf.resize(out.size() + 64, '\0');
  std::string s0 = src;
  // The list of sources ends with an empty string, not with a null pointer.
  char* list[] = {s0.data(), const_cast<char*>("")};
  Result r;
  // The last two arguments select a fresh start (1 here, 0 in ContinuedCompileKeepsItsOwnCode) and
  // the debug file.
  r.code = KxCompile(buf.data(), const_cast<char*>(""), list, 0, 1, 1, debug ? 1 : 0);
  r.outPath = buf.data();
  // The program is read from the .TMP name that was passed in. The compiler rewrites the extension
  // in the buffer but leaves the file under its old name, as OutputPathExtension checks.
  r.run = ReadFile(out);
  if (debug) r.dbg = ReadFile(dir + "/" + name + ".dbg");
  return r;
}

// The "NUL" reset the model library does after a failed compile.
int ResetCompile() {
  char out[] = "NUL";
  // A list holding just its end marker: there is no source to read, so the call does nothing but
  // start afresh.
  char* list[] = {const_cast<char*>("")};
  return KxCompile(out, const_cast<char*>(""), list, 0, 1, 1, 0);
}

// Clears bytes 6 to 9 of a run file, which may differ between two compiles of the same source.
// Both sides of a comparison must be masked; shorter inputs are left within their bounds.
void MaskTime(std::vector<uint8_t>& run) {
  for (int i = 6; i < 10 && i < (int)run.size(); ++i) run[i] = 0;
}

// Reads a 16-bit value with the low byte first: 34 12 gives 0x1234. The index is not checked, so
// callers must know that at + 1 lies inside the bytes.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// Returns the findings of the file checker as text, with "" meaning none. A build without
// KXCOMP_HAVE_WKLDUMP returns "" for any input, so there the expectations on it pass without
// checking anything.
std::string Validate(const std::vector<uint8_t>& bytes, bool debugFile = false) {
#ifdef KXCOMP_HAVE_WKLDUMP
  // A first byte of 'L' marks a library; everything else that is not a debug file is checked as a
  // run file.
  wkldump::Kind kind = debugFile ? wkldump::Kind::Debug
                                 : (bytes.size() > 1 && bytes[0] == 'L' ? wkldump::Kind::Library : wkldump::Kind::Run);
  return wkldump::Validate(bytes, kind).Text();
#else
  (void)bytes;
  (void)debugFile;
  return "";
#endif
}

// A located code segment image: its descriptor number and bytes.
struct CodeImage {
  // Number of the descriptor in the segment table. It is not the position among the code images:
  // the second code segment is usually number 4, because 2 and 3 are data and voice.
  int number;
  std::vector<uint8_t> bytes;
};

// Decodes the segment table and code images of a run file.
std::vector<CodeImage> CodeImages(const std::vector<uint8_t>& run, std::vector<std::pair<int, int>>* table = nullptr) {
  size_t p = 12;
  // The 32-bit length of the export section stands at byte 12, and the segment table follows that
  // section. Without exports the table's count is therefore at byte 16.
  uint32_t exportBytes = run[12] | (run[13] << 8) | (run[14] << 16) | (uint32_t(run[15]) << 24);
  p = 16 + exportBytes;
  int n = U16(run, p);
  p += 2;
  std::vector<std::pair<int, int>> segs;  // size, kind
  for (int i = 0; i < n; ++i) {
    int size = U16(run, p), nameLen = U16(run, p + 2), kind = U16(run, p + 4);
    // A descriptor is three 16-bit words followed by its name, so the step depends on the name's
    // length.
    p += 6 + nameLen;
    segs.push_back({size, kind});
  }
  std::vector<CodeImage> code;
  // data images first, then code images, each in descriptor order
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < n; ++i) {
      int size = segs[i].first, kind = segs[i].second;
      bool data = kind == 2 || kind == 3 || kind == 4;
      // Descriptors of size 0 have no image in the file. They must be skipped before p moves, or
      // the images after them would be read from the wrong place.
      if (size == 0 || (pass == 0 ? !data : kind != 1)) continue;
      // Each image is preceded by its descriptor number in two bytes, which the descriptor's size
      // does not include.
      int num = U16(run, p);
      p += 2;
      if (kind == 1) code.push_back({num, std::vector<uint8_t>(run.begin() + p, run.begin() + p + size)});
      p += size;
    }
  }
  if (table) *table = segs;
  return code;
}

// The code of segment 1 after the start address, as 16-bit words.
std::vector<uint8_t> FirstCode(const std::vector<uint8_t>& run) {
  auto imgs = CodeImages(run);
  if (imgs.empty()) return {};
  // The first four bytes of segment 1 hold the start address. Dropping them makes offset 1:4 index
  // 0 of the result.
  return std::vector<uint8_t>(imgs[0].bytes.begin() + 4, imgs[0].bytes.end());
}

// Builds expected bytes from 16-bit values, low byte first. Larger or negative values are cut to
// 16 bits, so 0xFFFE becomes FE FF.
std::vector<uint8_t> Words(std::initializer_list<int> w) {
  std::vector<uint8_t> b;
  for (int x : w) {
    b.push_back(uint8_t(x));
    b.push_back(uint8_t(x >> 8));
  }
  return b;
}

// An address in the code is the segment word followed by the offset word: Addr(2, 468) gives 02 00
// D4 01.
std::vector<uint8_t> Addr(int seg, int off) { return Words({seg, off}); }
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Copies the bit pattern of the double and writes it low byte first, so the expected bytes do not
// depend on the byte order of the machine running the test.
std::vector<uint8_t> F64(double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  std::vector<uint8_t> b;
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

// The smallest program with a start function. It begins with its own funcdefs section, so a test
// can put complete sections such as variables or vsentencedefs in front of it.
const char* kMain = "funcdefs:\n  start integer main()\nfunctions:\nmain\n{\n  return 0\n}\n";

// Shared fixture. The Kx functions work on one state inside the library, so each test first
// initialises it; tests that need a compiler of their own create a kxc::State instead.
class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KxInitCompiler(), 0); }
};

// ---- golden programs -------------------------------------------------------------

#ifdef KXCOMP_HAVE_WKLDUMP
struct Golden {
  std::string name;
  bool debug;
};

// Lists the sample programs by their .wkl files; a missing folder gives an empty list, which makes
// the tests skip. A .dbg.expect.hex file beside a program is what requests the debug comparison.
std::vector<Golden> Goldens() {
  std::vector<Golden> g;
  std::string dir = KXCOMP_GOLDEN_DIR;
  if (!fs::exists(dir)) return g;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".wkl") continue;
    std::string name = e.path().stem().string();
    bool dbg = fs::exists(dir + "/" + name + ".dbg.expect.hex");
    g.push_back({name, dbg});
  }
  // A directory is listed in no fixed order; sorting keeps the sequence of compiles, and with it
  // any effect of one on the next, the same on each run.
  std::sort(g.begin(), g.end(), [](const Golden& a, const Golden& b) { return a.name < b.name; });
  return g;
}

TEST_F(CompilerTest, GoldenProgramsThroughTheLibrary) {
  std::string dir = KXCOMP_GOLDEN_DIR;
  auto goldens = Goldens();
  if (goldens.empty()) GTEST_SKIP() << "no golden programs yet";
  // a failed compile first: later outputs must not depend on it
  EXPECT_NE(Compile("variables:\n  integer x\n  integer x\n").code, 0);
  for (const Golden& gd : goldens) {
    SCOPED_TRACE(gd.name);
    std::string work = WorkDir();
    std::string out = work + "/" + gd.name + ".TMP";
    std::remove(out.c_str());
    std::vector<char> buf(out.begin(), out.end());
    buf.resize(300, '\0');
    std::string inc = dir + "/include/sysinc.wkl", src = dir + "/" + gd.name + ".wkl",
                fun = dir + "/include/sysfuncs.wkl";
    // The order matters: the system declarations come before the program and the system functions
    // after it, as three sources compiled into one program.
    char* list[] = {inc.data(), src.data(), fun.data(), const_cast<char*>("")};
    int r = KxCompile(buf.data(), const_cast<char*>(""), list, 0, 1, 1, gd.debug ? 1 : 0);
    ASSERT_EQ(r, 0);
    auto run = ReadFile(out);
    auto expected = wkldump::ParseHexImage(ReadText(dir + "/" + gd.name + ".expect.hex"));
    // The comparison returns a description of the differences, so an empty string means that the
    // images match and a failure prints where they do not.
    EXPECT_EQ(wkldump::CompareWithImage(expected, run), "");
    EXPECT_EQ(Validate(run), "");
    // The expected extension is taken from the file itself: 'L' in the first byte means a library
    // and so RLL, anything else RUN.
    std::string ext = run.size() > 0 && run[0] == 'L' ? "RLL" : "RUN";
    EXPECT_EQ(std::string(buf.data()), work + "/" + gd.name + "." + ext);
    if (gd.debug) {
      auto dbg = ReadFile(work + "/" + gd.name + ".dbg");
      auto dexp = wkldump::ParseHexImage(ReadText(dir + "/" + gd.name + ".dbg.expect.hex"));
      EXPECT_EQ(wkldump::CompareWithImage(dexp, dbg), "");
      EXPECT_EQ(Validate(dbg, true), "");
    }
  }
}

// Compiles the same samples through the separate program named by KXCOMP_CONSOLE, checking its
// exit status, its closing message and its files against the same expected images as the library
// test.
TEST_F(CompilerTest, GoldenProgramsThroughTheConsole) {
  const char* exe = std::getenv("KXCOMP_CONSOLE");
  if (!exe) GTEST_SKIP() << "console program not given";
  std::string dir = KXCOMP_GOLDEN_DIR;
  auto goldens = Goldens();
  if (goldens.empty()) GTEST_SKIP() << "no golden programs yet";
  for (const Golden& gd : goldens) {
    SCOPED_TRACE(gd.name);
    std::string work = WorkDir() + "/console";
    fs::create_directories(work);
    // The source is copied into a work folder because the console writes its outputs beside the
    // source, and the sample folder must stay unchanged.
    fs::copy_file(dir + "/" + gd.name + ".wkl", work + "/" + gd.name + ".wkl", fs::copy_options::overwrite_existing);
    std::string cmd = "KXSCE_INCLUDE='" + dir + "/include' '" + exe + "' '" + work + "/" + gd.name +
                      ".wkl' > '" + work + "/out.txt' 2>&1";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status; the exit code can be taken from it only after WIFEXITED
    // has confirmed a normal end.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(work + "/out.txt");
    EXPECT_NE(ReadText(work + "/out.txt").find("No errors.  Compile finished."), std::string::npos);
    auto run = ReadFile(work + "/" + gd.name + ".run");
    auto expected = wkldump::ParseHexImage(ReadText(dir + "/" + gd.name + ".expect.hex"));
    EXPECT_EQ(wkldump::CompareWithImage(expected, run), "");
    if (gd.debug) {
      auto dbg = ReadFile(work + "/" + gd.name + ".dbg");
      auto dexp = wkldump::ParseHexImage(ReadText(dir + "/" + gd.name + ".dbg.expect.hex"));
      EXPECT_EQ(wkldump::CompareWithImage(dexp, dbg), "");
    }
  }
}
#endif

// ---- tokenizer ----------------------------------------------------------------------

// The tokens of the given files, each as "code" or "code:text/value"; an
// error ends the list with "E<code>".
std::vector<std::string> Tokens(const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.push_back(WorkDir() + "/tok" + std::to_string(i) + ".wkl");
    WriteText(paths.back(), files[i]);
  }
  std::vector<char*> list;
  for (auto& p : paths) list.push_back(p.data());
  list.push_back(const_cast<char*>(""));
  // The tokenizer is driven directly on a state of its own, so the exported compiler is not
  // touched. The list and the paths it points to live until the function returns, as the state
  // keeps only a pointer.
  kxc::State cs;
  cs.sources = list.data();
  std::vector<std::string> out;
  // Stops after 100 tokens, so a tokenizer that fails to move forward produces a wrong list
  // instead of hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    int r = kxc::NextToken(cs);
    if (r) {
      out.push_back("E" + std::to_string(r));
      break;
    }
    int t = cs.lx.token;
    if (t == kxc::T_END) break;
    std::string s = std::to_string(t);
    std::string value;
    if (t == kxc::T_IDENT || t == kxc::T_LABEL || t == kxc::T_STRCONST) value = cs.lx.text;
    if (t == kxc::T_INTCONST || t == kxc::T_CHARCONST) value = std::to_string(cs.lx.tint);
    if (t == kxc::T_FLOATCONST) value = std::to_string(cs.lx.tfloat);
    // An empty string constant still gets its colon, "63:", which tells it apart from a token
    // without a value; the other kinds get a colon only when there is a value.
    if (!value.empty() || t == kxc::T_STRCONST) s.append(1, ':').append(value);
    out.push_back(s);
  }
  // Needed because an error leaves the loop in the middle of a file, with the source still open.
  kxc::CloseSource(cs);
  return out;
}

using TokenList = std::vector<std::string>;

// Each case gives a source text and the exact token list. Between them they fix the edges of the
// notation: comments, continuation by '~', escapes, number ranges, operators and the 512-character
// limit on names and strings.
TEST_F(CompilerTest, TokenizerCases) {
  struct Case {
    std::string text;
    TokenList expected;
  };
  // In strings '~' followed by three digits gives a character code, so ~065 is A, while a '~' at
  // the end of a line joins it to the next. Constants are 32-bit patterns: 4294967295 is accepted
  // and read as -1, and one more is out of range. A character constant is signed, so byte 0xE9
  // gives 233 - 256 = -23.
  const Case cases[] = {
      {"x:=5", {"22:x", "7", "61:5"}},
      {"x :=5", {"22:x", "7", "61:5"}},
      {"main:", {"62:main:"}},
      {"variables:", {"52"}},
      {"Variables:", {"62:Variables:"}},
      {"p~ rest\nq", {"22:p", "22:q"}},
      {"# note\nx", {"1", "22:x"}},
      {"\"pq~065r\"", {"63:pqAr"}},
      {"\"p~\nq\"", {"63:pq"}},
      {"\"p~ note\nq\"", {"63:pq"}},
      {"\"a~\"b~~\"", {"63:a\"b~"}},
      {"\"a~1x2\"", {"E10082"}},
      {"\"~300\"", {"E10082"}},
      {"\"open\nx", {"E10029"}},
      {"'~~'", {"59:126"}},
      {"'~065'", {"59:65"}},
      {"'~256'", {"E10080"}},
      {"'pq'", {"E10034"}},
      {"' '", {"E10029"}},
      {"''", {"59:0"}},
      {"'\xe9'", {"59:-23"}},
      {"0x10", {"61:16"}},
      {"010", {"61:10"}},
      {"1.5e ", {"E10025"}},
      {"1e3", {"60:1000.000000"}},
      {"2.", {"60:2.000000"}},
      {"0e5", {"E10002"}},
      {"4294967295", {"61:-1"}},
      {"0xFFFFFFFF", {"61:-1"}},
      {"4294967296", {"E10002"}},
      {"0x100000000", {"E10002"}},
      {"1e999", {"E10002"}},
      {"0x1F.5", {"61:31", "10", "61:5"}},
      {"_", {"E10004"}},
      {"_12", {"E10004"}},
      {"_a1 $b", {"22:_a1", "22:$b"}},
      {"a @", {"22:a", "E10001"}},
      {"\x80", {"E10001"}},
      {"a<=b<c>=d>e!=f!g", {"22:a", "14", "22:b", "13", "22:c", "16", "22:d", "15", "22:e", "12", "22:f", "18", "22:g"}},
      {"x\r\ny", {"22:x", "1", "22:y"}},
      {"\"a\r\n\"", {"E10029"}},
      {std::string("\"") + std::string(512, 'a') + "\"", {"63:" + std::string(512, 'a')}},
      {std::string("\"") + std::string(513, 'a') + "\"", {"E10003"}},
      {std::string(513, 'a'), {"E10003"}},
      {std::string(512, 'a') + " b", {"22:" + std::string(512, 'a'), "22:b"}},
      {"\"a\rb\" \t \t x", {"63:a\rb", "22:x"}},
      {"\"p~\"q~~r~065\"", {"63:p\"q~rA"}},
      {std::string(600, '7'), {"E10003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(Tokens({c.text}), c.expected);
  }
  // the end of a file produces no token; the next file goes on
  EXPECT_EQ(Tokens({"x", "y\n"}), (TokenList{"22:x", "22:y", "1"}));
  // a comment or continuation at the end of a file ends there
  EXPECT_EQ(Tokens({"a # note", "b"}), (TokenList{"22:a", "22:b"}));
  EXPECT_EQ(Tokens({"a ~", "b"}), (TokenList{"22:a", "22:b"}));
  // Without any source the end is reported at once, and no error.
  EXPECT_EQ(Tokens({}), TokenList{});
}

// Lookups distinguish upper and lower case and return 0 for an unknown word. Section keywords
// include their colon, so "variables" alone is not one. Type names live in a second table with
// numbers of their own: "integer" is 3 there.
TEST_F(CompilerTest, KeywordAndTypeNameLookup) {
  EXPECT_EQ(kxc::LookupKeyword("boolean"), 44);
  EXPECT_EQ(kxc::LookupKeyword("smallinteger"), 44);
  EXPECT_EQ(kxc::LookupKeyword("Integer"), 0);
  EXPECT_EQ(kxc::LookupKeyword("variables:"), 52);
  EXPECT_EQ(kxc::LookupKeyword("variables"), 0);
  EXPECT_EQ(kxc::LookupKeyword("windll"), 76);
  EXPECT_EQ(kxc::LookupTypeName("MenuParm"), 25);
  EXPECT_EQ(kxc::LookupTypeName("menuparm"), 0);
  EXPECT_EQ(kxc::LookupTypeName("integer"), 3);
  EXPECT_EQ(kxc::LookupTypeName("addr"), 0);
  EXPECT_EQ(kxc::LookupTypeName("VSentenceVar"), 46);
}

// ---- errors, their locations and messages ---------------------------------------------

struct ErrorCase {
  std::string source;
  int code;
  int line;
  const char* function;
  const char* label;
  int labelLine;
  const char* message;
};

// Fetches the text for a code. The buffer starts filled with 'Z' and is a little longer than the
// stated length, so a text that was not ended within that length would show up as stray letters in
// the comparison.
std::string Message(int code, int length = 128) {
  std::vector<char> b(length + 8, 'Z');
  KxUErrorMess(code, b.data(), length);
  return b.data();
}

// Table of faulty programs with the full report expected for each: code, line, function, nearest
// label, distance from it and message. The cases run one after another in the same process, each
// followed by a reset, so they also show that one error leaves nothing behind for the next.
TEST_F(CompilerTest, ErrorTable) {
  const std::string body = "funcdefs:\n  start integer main()\nfunctions:\nmain\n{\n";
  const std::string longName(41, 'n');
  // clang-format off
  const ErrorCase cases[] = {
    {"constants:\n  integer x\n", 10006, 3, "", "constants:", 2, "Assignment operator expected."},
    {"variables:\n  character c := 300\n", 10080, 2, "", "variables:", 1,
     "A number being assigned to a variable is out of range for the variable."},
    {"variables:\n  integer a[3] := { 1, 2 }\n", 10010, 2, "", "variables:", 1, "Comma or end of line expected."},
    {"variables:\n  integer x\n  integer x\n", 10031, 4, "", "variables:", 3, "Identifier already defined."},
    {"structdefs:\n  S {\n    integer x\n    integer x\n  }\n", 10000, 5, "", "structdefs:", 4,
     "An identifier was declared which was previously defined."},
    {"structdefs:\n  S {\n    integer i, string(4) t\n  }\n", 10018, 3, "", "structdefs:", 2, "Identifier expected."},
    {"funcdefs:\n  start integer main()\n  start integer other()\n", 10064, 3, "", "funcdefs:", 2,
     "Keyword \"start\" found on more than one function definition."},
    {"funcdefs:\n  start integer main(integer x)\n", 10066, 2, "", "funcdefs:", 1,
     "The function containing the \"start\" keyword cannot have parameters."},
    {"funcdefs:\n  dll KERNEL32X integer f()\n", 10072, 2, "", "funcdefs:", 1,
     "DLL filename cannot be more than 8 characters in length."},
    {"funcdefs:\n  dll32 \"K.DLL\" integer f()\n", 10071, 2, "", "funcdefs:", 1,
     "DLL filename expected after \"dll\" keyword."},
    {"funcdefs:\n  integer f(integer a, addrof integer b)\n", 10021, 2, "", "funcdefs:", 1, "Type specifier expected."},
    {"variables:\n  integer x\n", 10012, 3, "", "variables:", 2, "Declaration section expected."},
    {"integer x\n", 10012, 1, "", "", 0, "Declaration section expected."},
    // the location of errors inside a function: function, label and the distance from it
    {"variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  x := 1\nTop:\n  x := 2\n  x := @\n}\n",
     10001, 11, "main", "Top", 2, "Bad input character."},
    {"constants:\n  integer k := 1\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  k := 2\n}\n",
     10062, 8, "main", "main", 2, "Assigning a value to a constant is not allowed."},
    // an undefined label names the line of the reference, with no label text
    {(body + "  goto Nowhere\nL2:\n  return 0\n}\n"), 10068, 6, "main", "", 0,
     "A label was referenced but not defined."},
    // ... and the function it stands in, though a later function was compiled since
    {"funcdefs:\n  integer a()\n  start integer main()\nfunctions:\na\n{\n  goto Nowhere\n}\nmain\n{\n"
     "  return 0\n}\n", 10068, 7, "a", "", 0, "A label was referenced but not defined."},
    {"funcdefs:\n  integer a()\n  start integer main()\n  integer never()\nfunctions:\na\n{\n  never()\n}\n"
     "main\n{\n  return 0\n}\n", 10068, 8, "a", "", 0, "A label was referenced but not defined."},
    // a start function or an export without a body would leave the file pointing
    // nowhere: refused at the end of the input, naming that function
    {"funcdefs:\n  start integer main()\n  integer g()\nfunctions:\ng\n{\n  return 0\n}\n", 10068, 9, "main", "", 0,
     "A label was referenced but not defined."},
    {"funcdefs:\n  export integer e(integer p)\n  integer g()\nfunctions:\ng\n{\n  return 0\n}\n", 10068, 9, "e", "",
     0, "A label was referenced but not defined."},
    // library arguments are written right to left, after the later ones were read
    {"funcdefs:\n  start integer main()\n  dll KRN integer g(addr p, integer n)\nfunctions:\nmain\n{\n"
     "  g(Nowhere,\n    1)\n  return 0\n}\n", 10068, 7, "main", "", 0, "A label was referenced but not defined."},
    {"funcdefs:\n  start integer main()\n  integer b()\nfunctions:\nmain\n{\n  goto X\n}\nb\n{\n  goto X\n}\n"
     "main\n{\nX:\n  return 0\n}\n", 10069, 11, "b", "", 0,
     "Attempt to goto a label which is outside the current function."},
    {"variables:\n  string(8) s\n  integer n\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  if (s = 5) { n := 1 }\n}\n",
     10046, 9, "main", "main", 2, "Incompatible types in comparison expression."},
    {"variables:\n  string(8) s\n  string(8) t\n  string(8) u\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  u := s + t\n}\n",
     10044, 11, "main", "main", 3, "Invalid term in expression."},
    {"variables:\n  integer a[5]\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  a[6] := 1\n}\n",
     10060, 8, "main", "main", 2, "Array subscript is out of bounds."},
    {"variables:\n  integer a[5]\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  a[0] := 1\n}\n",
     10060, 8, "main", "main", 2, "Array subscript is out of bounds."},
    {"variables:\n  integer a[5]\n  string(4) s\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  a[s] := 1\n}\n",
     10051, 9, "main", "main", 2, "Invalid type conversion attempted."},
    {"funcdefs:\n  start integer main()\n  integer f(integer a)\nfunctions:\nmain\n{\n  f()\n}\n", 10070, 7, "main", "main", 2,
     "Not enough arguments specified in function call."},
    {"funcdefs:\n  start integer main()\n  integer f(integer a)\nfunctions:\nmain\n{\n  f(1, 2)\n}\n", 10023, 7, "main", "main", 2,
     "Right parenthesis expected."},
    {"funcdefs:\n  start string main()\nfunctions:\nmain\n{\n  return\n}\n", 10134, 7, "main", "main", 3,
     "Compiler error, Type 3, Code 2."},
    {"variables:\n  faxdocument d\n  integer n\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  n := d\n}\n",
     10052, 2, "", "variables:", 1, "Invalid type for variable or constant."},
    {"vsentencedefs:\n  s := \"^F ! x\"\n", 10101, 2, "", "vsentencedefs:", 1,
     "Last path was referenced but hasn't been initialized in a voice sentence definition."},
    {"vsentencedefs:\n  s := \"^X\"\n", 10091, 2, "", "vsentencedefs:", 1,
     "Invalid group specifier in a voice sentence definition."},
    {"vsentencedefs:\n  s := \" x\"\n", 10092, 2, "", "vsentencedefs:", 1, "Voice sentence group specifier expected."},
    {"vsentencedefs:\n  s := \"^F @c:\\v x\"\n", 10102, 2, "", "vsentencedefs:", 1,
     "Directory specifier in voice sentence must end in backslash."},
    // limits: nothing is cut, an over-long item is refused
    {("variables:\n  integer " + longName + "\n"), 10063, 2, "", "variables:", 1, "Variable name is too long."},
    {("structdefs:\n  " + longName + " {\n  integer i\n  }\n"), 10063, 2, "", "structdefs:", 1,
     "Variable name is too long."},
    {(body + "  " + std::string(39, 'L') + ":\n}\n"), 10063, 6, "main", "main", 2, "Variable name is too long."},
    {("globalseg " + std::string(39, 'G') + ":\n  integer k\n"), 10063, 1, "", "globalseg", 0,
     "Variable name is too long."},
    {"variables:\n  integer a[0]\n", 10005, 2, "", "variables:", 1, "Array size value expected."},
    {"variables:\n  string(0) s\n", 10019, 2, "", "variables:", 1, "Integer value expected."},
    {"variables:\n  string(70000) s\n", 10089, 2, "", "variables:", 1,
     "Compiled program is larger than the maximum allowable size."},
    {"variables:\n  integer a[16379]\n", 10089, 2, "", "variables:", 1,
     "Compiled program is larger than the maximum allowable size."},
    {"variables:\n  integer a[4294967295]\n", 10089, 2, "", "variables:", 1,
     "Compiled program is larger than the maximum allowable size."},
    {"structdefs:\n  S {\n    string(40000) a\n    string(40000) b\n  }\n", 10089, 5, "", "structdefs:", 4,
     "Compiled program is larger than the maximum allowable size."},
    // a label never takes over the address of another name
    {"funcdefs:\n  start integer main()\n  integer g()\nfunctions:\nmain\n{\ng:\n  return 0\n}\n", 10031, 7, "main",
     "main", 2, "Identifier already defined."},
    {"funcdefs:\n  windll \"" + std::string(41, 'w') + "\" integer w()\n", 10063, 2, "", "funcdefs:", 1,
     "Variable name is too long."},
    {"funcdefs:\n  import LIB integer LIB." + longName + "()\n", 10063, 2, "", "funcdefs:", 1,
     "Variable name is too long."},
    // line numbers count continuation lines
    {"variables:\n  integer a, ~\n    b\n  integer @\n", 10001, 4, "", "variables:", 3, "Bad input character."},
    {"variables:\n  string(9) s := \"ab~\ncd\"\n  integer @\n", 10001, 4, "", "variables:", 3, "Bad input character."},
    {"variables:\n  integer a, ~ note\n    b ~\n    , c\n  integer @\n", 10001, 5, "", "variables:", 4, "Bad input character."},
  };
  // clang-format on
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    Result r = Compile(c.source);
    EXPECT_EQ(r.code, c.code);
    // The "?" and -1 starting values are not valid answers. An expected empty name or zero
    // distance therefore passes only if the call really wrote it.
    char function[64] = "?", label[64] = "?";
    short line = -1, labelLine = -1;
    KxGetErrorLocInfo(function, &line, label, &labelLine);
    EXPECT_EQ(line, c.line);
    EXPECT_STREQ(function, c.function);
    EXPECT_STREQ(label, c.label);
    EXPECT_EQ(labelLine, c.labelLine);
    EXPECT_EQ(Message(r.code), c.message);
    // The reset has to succeed after each kind of error, including those raised in the middle of a
    // function or a structure.
    EXPECT_EQ(ResetCompile(), 0);
  }
}

// A failed compile must not influence later output. The same good program is compiled first in a
// clean state and again after several failures, and the run files must match byte for byte apart
// from the masked bytes.
TEST_F(CompilerTest, SameBytesAfterAFailedCompile) {
  const std::string good =
      "variables:\n  integer x := 4\n  string(6) s := \"ab\"\nfuncdefs:\n  start integer main()\n"
      "functions:\nmain\n{\n  x := x + 1\n  s := \"cd\"\n  return x\n}\n";
  Result fresh = Compile(good);
  ASSERT_EQ(fresh.code, 0);
  MaskTime(fresh.run);
  EXPECT_EQ(Validate(fresh.run), "");
  // The three failures stop in different places: inside a function body, inside a structure that
  // is never closed, and at a sentence name defined twice, after a sentence was already stored.
  for (const char* bad : {"variables:\n  integer y\nfuncdefs:\n  start integer m()\nfunctions:\nm\n{\n  y := @\n}\n",
                          "structdefs:\n  S {\n    integer i\n", "vsentencedefs:\n  v := \"^F c:\\x\\ a\"\n  v\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(Compile(bad).code, 0);
    EXPECT_EQ(ResetCompile(), 0);
    Result again = Compile(good);
    ASSERT_EQ(again.code, 0);
    MaskTime(again.run);
    EXPECT_EQ(again.run, fresh.run);
  }
  // without the reset a fresh start is just as clean
  EXPECT_NE(Compile("funcdefs:\n  start integer m()\nfunctions:\nm\n{\n  goto Z\n}\n").code, 0);
  Result third = Compile(good);
  MaskTime(third.run);
  EXPECT_EQ(third.run, fresh.run);
}

TEST_F(CompilerTest, ContinuedCompileKeepsItsOwnCode) {
  // a compile without fresh start goes on with the dictionary; the jumps of
  // the previous compile are never patched into its code again
  std::string dir = WorkDir();
  // This first program has a forward goto at 1:4, the very place where the second program's first
  // instruction will stand.
  WriteText(dir + "/first.wkl",
            "variables:\n  integer x\nfuncdefs:\n  integer g()\nfunctions:\ng\n{\n  goto Out$$\nOut$$:\n  return x\n}\n");
  WriteText(dir + "/second.wkl",
            "funcdefs:\n  start integer main()\nfunctions:\nmain\n{\n  x := 1\n  x := g()\n  return x\n}\n");
  std::string a = dir + "/first.wkl", b = dir + "/second.wkl";
  std::string outA = dir + "/first.TMP", outB = dir + "/second.TMP";
  char* la[] = {a.data(), const_cast<char*>("")};
  char* lb[] = {b.data(), const_cast<char*>("")};
  ASSERT_EQ(KxCompile(outA.data(), const_cast<char*>(""), la, 0, 1, 1, 0), 0);
  // A fresh-start argument of 0 keeps the dictionary, which is why second.wkl can use x and g
  // without declaring them.
  ASSERT_EQ(KxCompile(outB.data(), const_cast<char*>(""), lb, 0, 1, 0, 0), 0);
  auto run = ReadFile(dir + "/second.TMP");
  EXPECT_EQ(Validate(run), "");
  auto code = FirstCode(run);
  ASSERT_GE(code.size(), 12u);
  // These 12 bytes are x := 1: the constant pushed in six bytes and stored at 2:468 in six more. A
  // leftover jump from first.wkl patched in at offset 4 would overwrite the first half of them.
  EXPECT_EQ(std::vector<uint8_t>(code.begin(), code.begin() + 12), Cat({Words({13}), U32(1), Words({17}), Addr(2, 468)}));
}

TEST_F(CompilerTest, MessageTexts) {
  // The length includes the closing zero, so 10 leaves room for nine letters.
  EXPECT_EQ(Message(10030, 10), "Identifie");
  EXPECT_EQ(Message(10200), "Invalid error code: 10200\n");
  EXPECT_EQ(Message(5), "Invalid error code: 5\n");
  EXPECT_EQ(Message(11500), "Error code: 11500\n");
  EXPECT_EQ(Message(10143), "");
  EXPECT_EQ(Message(10103), "Compiler error, Type 1, Code 1.");
  EXPECT_EQ(Message(10132), "Compiler error, Type 2, Code 14.");
  EXPECT_EQ(Message(10139), "Compiler error, Type 3, Code 7.");
  EXPECT_EQ(Message(12345), "Generic database error: 12345\n");
  EXPECT_EQ(Message(30001), "Unexpected Done code: 30001\n");
  EXPECT_EQ(Message(-8), "Generic voice hardware or driver error: -8" + std::string(26, ' ') + "  Hardware failure.\n");
  // The two texts differ only in the digit: "Generic voice hardware or driver error: -" is 41
  // characters long, which puts the digit at index 41.
  EXPECT_EQ(Message(-4), Message(-8).replace(41, 1, "4"));
  EXPECT_EQ(Message(-50), "Generic voice hardware or driver error: -50" + std::string(26, ' ') + "  \n");
  EXPECT_EQ(Message(-12), "Generic voice hardware or driver error: -12" + std::string(26, ' ') +
                              " %s voice system already initialized.\n");
  EXPECT_EQ(Message(11003), "Another copy of  is already running voice programs.");
  EXPECT_EQ(Message(11110), "The Mail or MailBox database File is missing (\\QRB\\DB\\MAIL)");
  EXPECT_EQ(Message(11090), "Langauge Table Entry NotValid.");
  EXPECT_EQ(Message(10536), "");
  // buffers of any length are respected
  char b[4] = {'x', 'x', 'x', 'x'};
  // Length 0 must leave the buffer untouched, while length 1 has room for the closing zero and
  // nothing else.
  KxUErrorMess(10030, b, 0);
  EXPECT_EQ(b[0], 'x');
  KxUErrorMess(10030, b, 1);
  EXPECT_EQ(b[0], '\0');
  EXPECT_EQ(b[1], 'x');
  // Passing a null buffer only has to return; there is no result to compare.
  KxUErrorMess(10030, nullptr, 10);
}

// Runs `fn` with the standard output going to a file; returns what it printed.
template <typename Fn>
std::string CaptureStdout(Fn fn) {
  std::string path = WorkDir() + "/stdout.txt";
  // Text already buffered must be written before descriptor 1 is redirected, or it would land in
  // the file. For the same reason the output of fn is flushed before the old descriptor is put
  // back.
  std::fflush(stdout);
  int saved = dup(1);
  FILE* f = std::fopen(path.c_str(), "w");
  dup2(fileno(f), 1);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(f);
  return ReadText(path);
}

// KxPrintErr takes the code, line and file name from its arguments, but the label line from the
// last failed compile. The test prints the same error before and after a reset to separate the two
// sources.
TEST_F(CompilerTest, PrintErrLocations) {
  EXPECT_NE(Compile("variables:\n  integer x\n  integer x\n").code, 0);
  std::string withLabel = CaptureStdout([] { KxPrintErr(10030, 12, "prog.wkl"); });
  EXPECT_EQ(withLabel,
            "Error.\nCode was: 10030\nMessage: Identifier not found.\n\nAt line: 12 in file prog.wkl\n"
            "At line: 3 from label variables:\n");
  // After the reset there is no stored label, so the next output lacks its last line though the
  // arguments are the same.
  EXPECT_EQ(ResetCompile(), 0);
  EXPECT_EQ(CaptureStdout([] { KxPrintErr(10030, 12, "prog.wkl"); }),
            "Error.\nCode was: 10030\nMessage: Identifier not found.\n\nAt line: 12 in file prog.wkl\n");
  // For code 11000 no location is printed even though a file and line are given; a null file name
  // has the same effect on a compile error.
  EXPECT_EQ(CaptureStdout([] { KxPrintErr(11000, 12, "prog.wkl"); }),
            "Error.\nCode was: 11000\nMessage: Invalid executable file format.\n\n");
  EXPECT_EQ(CaptureStdout([] { KxPrintErr(10030, 12, nullptr); }),
            "Error.\nCode was: 10030\nMessage: Identifier not found.\n\n");
  // Negative codes print just the driver message, without the "Error." heading and the code line.
  EXPECT_EQ(CaptureStdout([] { KxPrintErr(-4, 0, nullptr); }),
            "Generic voice hardware or driver error: -4\n  Hardware failure.\n");
  EXPECT_EQ(CaptureStdout([] { KxPrintErr(11500, 0, nullptr); }), "Invalid error code: 11500\n");
  EXPECT_EQ(CaptureStdout([] { KxPrintErr(11003, 0, nullptr); }),
            "Error.\nCode was: 11003\nMessage: Another copy of %s is already running voice programs.\n\n");
}

// Compiles `source` in a state of the caller's, as the exported interface
// does in its own.
Result CompileIn(kxc::State& cs, const std::string& source, const std::string& name) {
  std::string dir = WorkDir();
  std::string src = dir + "/" + name + ".wkl";
  WriteText(src, source);
  std::string out = dir + "/" + name + ".TMP";
  // As in Compile, an old output must not survive into the result.
  std::remove(out.c_str());
  std::vector<char> buf(out.begin(), out.end());
  buf.resize(out.size() + 64, '\0');
  char* list[] = {src.data(), const_cast<char*>("")};
  Result r;
  // Unlike KxCompile, this call is told the size of the path buffer, so it can tell whether a new
  // extension fits.
  r.code = kxc::CompileSources(cs, buf.data(), (int)buf.size(), list, 1, 1, 0);
  r.outPath = buf.data();
  r.run = ReadFile(out);
  return r;
}

// Two compilers side by side: each keeps its own dictionary, code and error
// location, and gives the bytes the exported interface gives.
TEST_F(CompilerTest, StatesAreIndependent) {
  auto a = std::make_unique<kxc::State>(), b = std::make_unique<kxc::State>();
  kxc::InitCompiler(*a);
  kxc::InitCompiler(*b);
  const std::string progA = std::string("variables:\n  integer alpha\n") + kMain;
  // The 8-byte pad moves beta to offset 476, whereas alpha stands at 468. If the two states shared
  // a dictionary or a data segment, either the names or the addresses would come out wrong.
  const std::string progB = std::string("variables:\n  string(8) pad\n  integer beta\n") + kMain;
  Result ra = CompileIn(*a, progA, "STATEA");
  ASSERT_EQ(ra.code, 0);
  Result rb = CompileIn(*b, progB, "STATEB");
  ASSERT_EQ(rb.code, 0);
  Result viaExport = Compile(progA, false, "STATEX");
  ASSERT_EQ(viaExport.code, 0);
  MaskTime(ra.run);
  MaskTime(viaExport.run);
  EXPECT_EQ(ra.run, viaExport.run);

  // One lookup: the state asked, the name, and the result expected. An address packs the segment
  // in the low 16 bits and the offset in the high 16 bits.
  struct Case {
    kxc::State* cs;
    const char* name;
    int code;
    int32_t address;
  };
  const Case cases[] = {
      {a.get(), "alpha", 0, 2 | (468 << 16)},
      {a.get(), "beta", kxc::E_IdentifierNotFound, 0},
      {b.get(), "beta", 0, 2 | (476 << 16)},
      {b.get(), "alpha", kxc::E_IdentifierNotFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t addr = 0;
    EXPECT_EQ(kxc::GetVarAddr(*c.cs, c.name, &addr), c.code);
    if (c.code == 0) {
      EXPECT_EQ(addr, c.address);
    }
  }

  // an error in one leaves the other's location as it was
  short lineA = 0, lineB = 0;
  char fn[64], label[64];
  short labelLine = 0;
  kxc::GetErrorLocInfo(*a, fn, &lineA, label, &labelLine);
  // The blank lines move the error further down than in the other error programs, so its line
  // differs from the one held by state a.
  const std::string bad = "variables:\n  integer x\n\n\n  integer x\n";
  EXPECT_EQ(CompileIn(*b, bad, "STATEB").code, kxc::E_IdentifierAlreadyDefined);
  kxc::GetErrorLocInfo(*b, fn, &lineB, label, &labelLine);
  // The same faulty program goes through the exported interface as well, to show that a separate
  // state reports the same line.
  EXPECT_EQ(Compile(bad, false, "STATEX").code, kxc::E_IdentifierAlreadyDefined);
  short lineExport = 0;
  KxGetErrorLocInfo(fn, &lineExport, label, &labelLine);
  EXPECT_EQ(lineB, lineExport);
  EXPECT_NE(lineB, lineA);
  short lineAfter = 0;
  kxc::GetErrorLocInfo(*a, fn, &lineAfter, label, &labelLine);
  // State a was read before the two failures and is read again after them; its location and,
  // below, its dictionary must be unchanged.
  EXPECT_EQ(lineAfter, lineA);
  int32_t addr = 0;
  EXPECT_EQ(kxc::GetVarAddr(*a, "alpha", &addr), 0);
}

TEST_F(CompilerTest, VariableAddresses) {
  ASSERT_EQ(Compile(std::string("variables:\n  integer k\n  string(6) s\n") + kMain).code, 0);
  int32_t a = 0;
  EXPECT_EQ(KxGetVarAddr("", &a), -1);
  EXPECT_EQ(KxGetVarAddr(nullptr, &a), -1);
  ASSERT_EQ(KxGetVarAddr("k", &a), 0);
  // The first variable of a program starts at offset 468 of segment 2, behind the predefined data;
  // many expected addresses in these tests are counted from there.
  EXPECT_EQ(a, 2 | (468 << 16));
  // Members of predefined structures can be asked for in the same way as the program's own
  // variables.
  ASSERT_EQ(KxGetVarAddr("ProgramInfo.MiscInteger2", &a), 0);
  EXPECT_EQ(a, 2 | (388 << 16));
  EXPECT_EQ(KxGetVarAddr("nothing", &a), 10030);
  // qualified names: subscripts count from 1, members add their offsets
  ASSERT_EQ(Compile("structdefs:\n  C {\n    smallinteger a\n    integer c\n  }\n  S {\n    integer lead\n"
                    "    structure C b[2]\n  }\nvariables:\n  integer pad\n  structure S s\n  integer arr[10]\n" +
                    std::string(kMain))
                .code,
            0);
  // C takes 2 + 4 = 6 bytes and s starts at 472, behind pad. Skipping lead (4), the first element
  // b[1] (6) and member a (2) leads to 472 + 12 = 484.
  ASSERT_EQ(KxGetVarAddr("s.b[2].c", &a), 0);
  EXPECT_EQ(a, 2 | ((472 + 4 + 6 + 2) << 16));
  // s is 16 bytes long, so arr starts at 488; subscripts count from 1, which puts arr[3] two
  // integers further on, at 496.
  ASSERT_EQ(KxGetVarAddr("arr[3]", &a), 0);
  EXPECT_EQ(a, 2 | ((488 + 8) << 16));
  // Each faulty name has its own code: a subscript above the size, one of zero, one that is not a
  // number, a missing bracket, a subscript on a plain variable, a member of a plain variable, and
  // text after a closed bracket.
  EXPECT_EQ(KxGetVarAddr("arr[11]", &a), 10059);
  EXPECT_EQ(KxGetVarAddr("arr[0]", &a), 10060);
  EXPECT_EQ(KxGetVarAddr("arr[x]", &a), 10061);
  EXPECT_EQ(KxGetVarAddr("arr[1", &a), 10024);
  EXPECT_EQ(KxGetVarAddr("pad[1]", &a), 10032);
  EXPECT_EQ(KxGetVarAddr("pad.x", &a), 10033);
  EXPECT_EQ(KxGetVarAddr("s.b[1]x", &a), 10039);
  EXPECT_EQ(KxGetVarAddr(std::string(40, 'k').c_str(), &a), 10063);
  EXPECT_EQ(KxGetVarAddr("ghost$k", &a), 10030);
}

TEST_F(CompilerTest, OutputPathExtension) {
  Result run = Compile(kMain);
  ASSERT_EQ(run.code, 0);
  // A program with a start function gets RUN and one without gets RLL. Only the text in the
  // caller's buffer changes; the file itself keeps the .TMP name, and giving it the final name is
  // left to the caller.
  EXPECT_EQ(run.outPath, WorkDir() + "/PROG.RUN");
  EXPECT_TRUE(fs::exists(WorkDir() + "/PROG.TMP"));
  Result lib = Compile("funcdefs:\n  integer f()\nfunctions:\nf\n{\n  return 1\n}\n");
  ASSERT_EQ(lib.code, 0);
  EXPECT_EQ(lib.outPath, WorkDir() + "/PROG.RLL");
  EXPECT_EQ(lib.run[0], 'L');
  // a path without extension is never rewritten past its buffer
  std::string src = WorkDir() + "/PROG.wkl";
  std::string out = WorkDir() + "/NOEXT";
  // This string has exactly the path and its closing zero, with no space for an extension.
  // KxCompile is not told the size, so it has to leave the path as it is.
  std::string exact = out;
  char* list[] = {src.data(), const_cast<char*>("")};
  WriteText(src, kMain);
  ASSERT_EQ(KxCompile(exact.data(), const_cast<char*>(""), list, 0, 1, 1, 0), 0);
  EXPECT_EQ(exact, out);
  std::vector<char> roomy(out.begin(), out.end());
  // Five extra bytes are just enough for ".RUN" and the closing zero, and KxCompileInto is told
  // that they are there.
  roomy.resize(out.size() + 5, '\0');
  ASSERT_EQ(KxCompileInto(roomy.data(), (int)roomy.size(), list, 1, 1, 0), 0);
  EXPECT_EQ(std::string(roomy.data()), out + ".RUN");
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(CompilerTest, OutputFailuresAreReported) {
  std::string src = WorkDir() + "/PROG.wkl";
  WriteText(src, kMain);
  char* list[] = {src.data(), const_cast<char*>("")};
  std::string missing = WorkDir() + "/no/such/dir/P.TMP";
  EXPECT_EQ(KxCompile(missing.data(), const_cast<char*>(""), list, 0, 1, 1, 0), 10501);
  // Linux accepts opening /dev/full but fails writes to it for lack of space. Buffering decides
  // whether that shows while writing or at the end, so either code is accepted.
  if (fs::exists("/dev/full")) {
    std::string full = "/dev/full";
    int r = KxCompile(full.data(), const_cast<char*>(""), list, 0, 1, 1, 0);
    EXPECT_TRUE(r == 10504 || r == 10507) << r;
  }
  std::string missingSource = WorkDir() + "/absent.wkl";
  char* list2[] = {missingSource.data(), const_cast<char*>("")};
  std::string out = WorkDir() + "/P.TMP";
  EXPECT_EQ(KxCompile(out.data(), const_cast<char*>(""), list2, 0, 1, 1, 0), 10503);
  // the reset compiles nothing and succeeds; "nul" is the null device too
  char nul[] = "nul";
  char* none[] = {const_cast<char*>("")};
  EXPECT_EQ(KxCompile(nul, const_cast<char*>(""), none, 0, 1, 1, 0), 0);
  // The null device has no extension to change, and no file called "nul" may appear in the current
  // folder.
  EXPECT_STREQ(nul, "nul");
  EXPECT_FALSE(fs::exists("nul"));
}

// The files of a folder whose names begin with a point: left-over temporary files.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  // Collects names beginning with a point in the given folder itself; folders below it are not
  // searched.
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
  return out;
}

TEST_F(CompilerTest, AFailedCompileLeavesTheOldFiles) {
  std::string dir = WorkDir() + "/keep";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string src = dir + "/P.wkl";
  std::string out = dir + "/P.TMP";
  auto compile = [&](const std::string& text) {
    // An empty text means that the source already on disk is compiled, which the child process
    // below relies on.
    if (!text.empty()) WriteText(src, text);
    std::vector<char> buf(out.begin(), out.end());
    buf.resize(out.size() + 8, '\0');
    char* list[] = {src.data(), const_cast<char*>("")};
    return KxCompileInto(buf.data(), (int)buf.size(), list, 1, 1, 1);
  };
  ASSERT_EQ(compile(kMain), 0);
  // These first outputs are the reference for the whole test: after each failure both files must
  // still hold exactly these bytes, and no temporary file may remain.
  const auto run = ReadFile(out), dbg = ReadFile(dir + "/P.dbg");
  ASSERT_FALSE(run.empty());
  ASSERT_FALSE(dbg.empty());
  // errors before and after the run file's contents were written
  const char* bad[] = {
      "variables:\n  integer x\n  integer x\n",
      "funcdefs:\n  start integer main()\nfunctions:\nmain\n{\n  goto Nowhere\n}\n",
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_NE(compile(b), 0);
    EXPECT_EQ(ReadFile(out), run);
    EXPECT_EQ(ReadFile(dir + "/P.dbg"), dbg);
    EXPECT_TRUE(HiddenFiles(dir).empty());
  }
  // a write that fails part way (the file-size limit) reports the failure and keeps the old file
  std::string big = "variables:\n";
  // 200 strings of 200 bytes make about 40,000 bytes of data, far more than the 4096 bytes a file
  // may have in the child.
  for (int i = 0; i < 200; ++i) big += "  string(200) s" + std::to_string(i) + " := \"x\"\n";
  big += kMain;
  WriteText(src, big);
  // The size limit is set in a child process because it could not be undone afterwards: the hard
  // limit is lowered too, and it would apply to the files of the later tests.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exceeding the limit normally kills the process with this signal; when it is ignored, the
    // write returns an error that the compiler can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    int r = compile("");
    // _exit ends the child without running the test framework's exit code a second time. Status 0
    // means the expected write error, 1 that the compile succeeded, and 2 any other error.
    _exit(r == 10504 || r == 10507 ? 0 : r == 0 ? 1 : 2);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child ended with " << st;
  EXPECT_EQ(ReadFile(out), run);
  EXPECT_TRUE(HiddenFiles(dir).empty());
}

// CR LF line ends read as LF, also where a CR ends one block of the reader and
// its LF begins the next; a lone CR stays a blank.
TEST_F(CompilerTest, CrLfSourcesReadAsLf) {
  std::string body;
  // Enough statements for more than three 64 KB blocks, so line ends are read both inside blocks
  // and across their borders.
  for (int i = 0; body.size() < 3 * 65536; ++i) body += "  x := x + " + std::to_string(i % 10) + "\n";
  const std::string lf = "variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n" + body +
                         "  x := 1 \r+ 2\n  return 0\n}\n";
  Result ref = Compile(lf);
  ASSERT_EQ(ref.code, 0);
  MaskTime(ref.run);
  // A CR goes in front of each LF, while the lone CR already in the text stays without one.
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // a comment line in front puts a CR on each of the last bytes of the first
  // 64 KB block and the first of the next (the code stays the same)
  const size_t cr = crlf.find('\r');
  // With at = 65535 the CR is the last byte of the first block and its LF the first byte of the
  // second; the neighbouring values cover the positions just before that and the first byte of the
  // second block.
  for (size_t at = 65530; at <= 65536; ++at) {
    SCOPED_TRACE(at);
    // The comment line is at - cr bytes long with its line end, so the CR that stood at cr moves
    // to exactly at. The two assertions below confirm this arithmetic before the compile is
    // judged.
    std::string shifted = std::string(at - cr - 2, '#') + "\r\n" + crlf;
    ASSERT_EQ(shifted[at], '\r');
    ASSERT_EQ(shifted[at + 1], '\n');
    Result r = Compile(shifted);
    ASSERT_EQ(r.code, 0);
    MaskTime(r.run);
    EXPECT_EQ(r.run, ref.run);
  }
  // a folder is no source file
  std::string dir = WorkDir() + "/a_folder.wkl";
  // The folder has the name of a source file, so the failure must come from what it is and not
  // from a missing name.
  fs::create_directories(dir);
  char* list[] = {dir.data(), const_cast<char*>("")};
  std::string out = WorkDir() + "/FOLDER.TMP";
  EXPECT_EQ(KxCompile(out.data(), const_cast<char*>(""), list, 0, 1, 1, 0), kxc::E_ErrorOpeningSourceFile);
}

// A source whose reading fails part-way is refused as one that cannot be
// read, whatever the part read before makes of it; the old run file stays.
// The source is a terminal: once the compiler has taken the text, its other
// side closes, and the next read fails.
TEST_F(CompilerTest, ReadFailurePartWayThroughASource) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string head = "variables:\n  integer x\n  string(9) s\nfuncdefs:\n  start integer main()\nfunctions:\n";
  const Case cases[] = {
      {"cut inside a function", head + "main\n{\n  x := 1\n"},
      {"cut inside a string constant", head + "main\n{\n  s := \"par"},
      {"cut after a whole program", head + "main\n{\n  return 0\n}\n"},
  };
  const std::string dir = WorkDir();
  const std::string out = dir + "/PTY.TMP";
  // The text stands for the result of an earlier compile; finding it unchanged afterwards shows
  // that the failed one did not replace the file.
  WriteText(out, "old run file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no terminals here";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    // Keeping the source side open here allows its settings to be changed, keeps the written text
    // waiting until the compiler opens it, and lets the test ask how much is still unread.
    int held = open(name, O_RDWR | O_NOCTTY);  // the test's own hold of the source side
    ASSERT_GE(held, 0);
    termios raw;
    ASSERT_EQ(tcgetattr(held, &raw), 0);
    // Raw mode switches off line editing, echo and line-end conversion. Without it the terminal
    // would alter the text and hold back a last line that has no line end, as in the case cut
    // inside a string.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(held, TCSANOW, &raw), 0);
    ASSERT_EQ(write(master, c.text.data(), c.text.size()), (ssize_t)c.text.size());
    // Number of bytes written to the terminal that nobody has read yet, or -1 when the question
    // fails, which also ends both waiting loops.
    auto pending = [&] {
      int n = 0;
      return ioctl(held, FIONREAD, &n) == 0 ? n : -1;
    };
    int n;
    while ((n = pending()) >= 0 && n != (int)c.text.size()) std::this_thread::yield();  // the text is there
    ASSERT_EQ(n, (int)c.text.size());

    // The compile runs in a second thread, so it gets a state of its own instead of the one behind
    // the exported interface.
    auto cs = std::make_unique<kxc::State>();
    kxc::InitCompiler(*cs);
    std::vector<char> buf(out.begin(), out.end());
    buf.resize(out.size() + 16, '\0');
    std::string source = name;
    char* list[] = {source.data(), const_cast<char*>("")};
    int code = -1;
    // Lets the waiting loop end if the compiler stops before it has read everything. code itself
    // is a plain int and is read only after join.
    std::atomic<bool> done{false};
    std::thread compile([&] {
      code = kxc::CompileSources(*cs, buf.data(), (int)buf.size(), list, 1, 1, 0);
      done = true;
    });
    while (!done && pending() > 0) std::this_thread::yield();  // the compiler took it all
    // Closing the other side after the text was taken makes the next read fail, where an ordinary
    // file would report its end. The thread must be joined before held is closed, as the compiler
    // may still be reading.
    close(master);
    compile.join();
    close(held);
    EXPECT_EQ(code, kxc::E_ErrorOpeningSourceFile);
    EXPECT_EQ(ReadText(out), "old run file");
  }
}

// Numbers are read in the C locale whatever the process locale says.
TEST_F(CompilerTest, NumbersUnderADecimalCommaLocale) {
  const std::string src =
      "variables:\n  number x := 1.5\n  smallnumber y := 2.25e1\nfuncdefs:\n  start integer main()\n"
      "functions:\nmain\n{\n  x := x * 0.5\n  return 0\n}\n";
  // The reference is compiled before the locale changes, so any difference in the bytes comes from
  // the locale.
  Result ref = Compile(src);
  ASSERT_EQ(ref.code, 0);
  // The test fails rather than skips when the locale is not installed, so the machine running it
  // has to provide de_DE.UTF-8.
  ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the de_DE.UTF-8 locale is not installed";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1,5");  // the locale is in force
  Result r = Compile(src);
  // The locale is put back before any assertion that could leave the test, since it applies to the
  // whole process and would affect the tests after it.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(r.code, 0);
  MaskTime(ref.run);
  MaskTime(r.run);
  EXPECT_EQ(r.run, ref.run);
  // 1.5 as a 64-bit value in the data image, 0.5 in the code
  auto has = [&](const std::vector<uint8_t>& v) {
    // Searches the whole run file for a byte sequence; both values have to appear in full, so a
    // number cut at its point, such as 1 for 1.5, would not be found.
    return std::search(r.run.begin(), r.run.end(), v.begin(), v.end()) != r.run.end();
  };
  EXPECT_TRUE(has(F64(1.5)));
  EXPECT_TRUE(has(Cat({Words({14}), F64(0.5)})));
}

// An empty string as the program's first constant (the constant pool had no
// block yet and was read past its end).
TEST_F(CompilerTest, AnEmptyStringAsTheFirstConstant) {
  Result r = Compile(
      "variables:\n  string(10) s\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  s := \"\"\n"
      "  return 0\n}\n");
  EXPECT_EQ(r.code, 0);
  // Beyond the success code, the run file must really have been written.
  EXPECT_FALSE(r.run.empty());
}

// Nested parentheses, conditions and statement bodies stop at the nesting
// limit with their own error, never with the stack.
TEST_F(CompilerTest, NestingLimit) {
  const std::string head = "variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n";
  auto parens = [](int n) { return "  x := " + std::string(n, '(') + "1" + std::string(n, ')') + "\n"; };
  auto conds = [](int n) { return "  if " + std::string(n, '(') + "x = 1" + std::string(n, ')') + " { x := 2 }\n"; };
  // Each condition stands on a line of its own and is the body of the one before, so the line of
  // the error also shows how deep the compiler went.
  auto ifs = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "  if (x = 1)\n";
    return s + "  x := 2\n";
  };
  struct Case {
    std::string body;
    int code;
    int line;  // of the error
  };
  // Each form is tried just below the limit, where it must compile, and far above it. The last
  // case is a long row of minus signs, which is refused as an invalid term and not as nesting, and
  // so does not use up the stack either.
  const Case cases[] = {
      {parens(kxc::kMaxNesting - 1), 0, 0},
      {parens(kxc::kMaxNesting), kxc::kErrNesting, 8},
      {parens(200000), kxc::kErrNesting, 8},
      {conds(kxc::kMaxNesting - 1), 0, 0},
      {conds(200000), kxc::kErrNesting, 8},
      {ifs(kxc::kMaxNesting - 1), 0, 0},
      {ifs(100000), kxc::kErrNesting, 8 + kxc::kMaxNesting},
      {"  x := " + std::string(100000, '-') + "1\n", 10044, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    Result r = Compile(head + c.body + "  return 0\n}\n");
    EXPECT_EQ(r.code, c.code);
    if (c.code == kxc::kErrNesting) {
      char fn[64], label[64];
      short line = 0, labelLine = 0;
      KxGetErrorLocInfo(fn, &line, label, &labelLine);
      EXPECT_STREQ(fn, "main");
      EXPECT_EQ(line, c.line);
    }
  }
  // structures inside structures: their values, images and debug records are built level by level
  auto structs = [](int n) {
    // Builds n structure types, S0 with an integer and each later one holding a variable of the
    // type before, then declares a variable of the last. Compiling with the debug file makes the
    // records pass through all the levels as well.
    std::string s = "structdefs:\n  S0 {\n    integer i\n  }\n";
    for (int i = 1; i < n; ++i)
      s += "  S" + std::to_string(i) + " {\n    structure S" + std::to_string(i - 1) + " a\n  }\n";
    return s + "variables:\n  structure S" + std::to_string(n - 1) + " v\n" + kMain;
  };
  EXPECT_EQ(Compile(structs(kxc::kMaxNesting), true).code, 0);
  Result deep = Compile(structs(20000), true);
  EXPECT_EQ(deep.code, kxc::kErrNesting);
  // The limit has a message of its own, so a user can tell it from an internal compiler error.
  EXPECT_EQ(Message(kxc::kErrNesting), "Expressions or blocks nested too deeply.");
}

// ---- generated code ---------------------------------------------------------------------

TEST_F(CompilerTest, StatementCode) {
  // x at 2:468, y at 2:472, si at 2:476, s at 2:478 (string(8)), f1/f2 smallnumber at 2:486/2:490
  const std::string decls =
      "variables:\n  integer x, y\n  smallinteger si\n  string(8) s\n  smallnumber f1, f2\n";
  // A statement with the code expected for it. funcdefs holds extra declarations for the cases
  // that call a library function and is empty otherwise.
  struct Case {
    std::string funcdefs;
    std::string body;
    std::vector<uint8_t> code;  // main's code, before its closing 80
  };
  // Addresses follow from the declarations: 468 and 472 for the integers, 476 for the 2-byte si,
  // 478 for the 8-byte string. The variables end at 494, which is where the first constant of a
  // case, such as "ab" or a library name, is placed.
  const auto X = Addr(2, 468), Y = Addr(2, 472), SI = Addr(2, 476), S = Addr(2, 478);
  // Operators are applied from left to right without precedence: 2 + 3 * 4 adds (53) before it
  // multiplies (55) and gives 20, and only parentheses make it 14. The conditional jump 69 carries
  // a distance from its own start: 18 covers its 6 bytes and the 12 bytes of y := 2. Library
  // arguments are written last to first, so 2.5 comes before 1.
  const Case cases[] = {
      {"", "x := 2 + 3 * 4",
       Cat({Words({13}), U32(2), Words({13}), U32(3), Words({53, 13}), U32(4), Words({55, 17}), X})},
      {"", "x := 2 + (3 * 4)",
       Cat({Words({13}), U32(2), Words({13}), U32(3), Words({13}), U32(4), Words({55, 53, 17}), X})},
      {"", "x := -y", Cat({Words({13}), U32(0), Words({3}), Y, Words({54, 17}), X})},
      {"", "if (x = 1) { y := 2 }",
       Cat({Words({3}), X, Words({13}), U32(1), Words({82, 69, 0xFFFE, 18}), Words({13}), U32(2), Words({17}), Y})},
      {"", "if (f1 < f2) { y := 2 }",
       Cat({Words({3}), Addr(2, 486), Words({3}), Addr(2, 490), Words({87, 69, 0xFFFE, 18}), Words({13}), U32(2),
            Words({17}), Y})},
      {"", "if (s = \"ab\") { y := 2 }",
       Cat({Words({13}), S, Words({13}), Addr(2, 494), Words({94, 69, 0xFFFE, 18}), Words({13}), U32(2), Words({17}),
            Y})},
      {"", "Start_$:\nLoop$$:\nPlain:",
       Cat({Words({163, 13}), Addr(1, 4), Words({17}), Addr(2, 24), Words({166, 161})})},
      {"dll KRN integer g(integer p, number q)\n", "g(1, 2.5)",
       Cat({Words({13}), U32(0), Words({44}), F64(2.5), Words({43}), U32(1), Words({76}), Addr(2, 494), Addr(2, 498),
            Addr(0xFFFE, 0xFFFC), Words({23})})},
      {"dll KRN integer g(smallinteger p)\n", "g(si)",
       Cat({Words({13}), U32(0), Words({34}), SI, Words({76}), Addr(2, 494), Addr(2, 498), Addr(0xFFFE, 0xFFFC),
            Words({23})})},
      {"dll32 KRN integer g(smallinteger p)\n", "g(si)",
       Cat({Words({13}), U32(0), Words({152}), SI, Words({172}), Addr(2, 494), Addr(2, 498), Words({1}),
            Addr(0xFFFE, 0xFFFC), Words({23})})},
      {"dll KRN integer g(smallinteger p)\n", "g('a')",
       Cat({Words({13}), U32(0), Words({13}), U32(97), Words({46, 76}), Addr(2, 494), Addr(2, 498),
            Addr(0xFFFE, 0xFFFC), Words({23})})},
      {"dll32 KRN integer g(smallinteger p)\n", "g('a')",
       Cat({Words({13}), U32(0), Words({13}), U32(97), Words({146, 172}), Addr(2, 494), Addr(2, 498), Words({1}),
            Addr(0xFFFE, 0xFFFC), Words({23})})},
      {"", "gosub Sub$$\nSub$$:",
       Cat({Words({13}), U32(0), Words({29, 0xFFFC, 126, 72, 0xFFFE, 10, 23, 23})})},
      {"", "exit_program", Words({160})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string src = decls + "funcdefs:\n  start integer main()\n" + c.funcdefs + "functions:\nmain\n{\n" + c.body +
                      "\n}\n";
    Result r = Compile(src);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Validate(r.run), "");
    auto code = FirstCode(r.run);
    ASSERT_GE(code.size(), 2u);
    // The function's closing 80 is two bytes long and the same in each case, so it is left out of
    // the expected code; the assertion before makes sure those two bytes exist.
    std::vector<uint8_t> body(code.begin(), code.end() - 2);  // without the closing 80
    EXPECT_EQ(body, c.code);
  }
  // an operand of kind faxdocument is refused by the load emitter
  EXPECT_EQ(Compile(decls + "funcdefs:\n  integer f(faxdocument d)\nfunctions:\nf\n{\n  x := d\n}\n").code, 10133);
}

// The emitter families straight into a code segment: the member chosen by
// kind and by-reference flag, the internal kind errors that write nothing,
// and the room check that chains a segment.
TEST_F(CompilerTest, EmittersAndTheRoomCheck) {
  using namespace kxc;
  auto state = std::make_unique<State>();
  State& cs = *state;
  // The emitters are called without any source, so the test itself does what a compile would do
  // first: switch code generation on, set up the segment table and open the first code segment.
  cs.generateCode = 1;
  InitSegmentTable(cs);
  ASSERT_EQ(StartCodeGeneration(cs), 0);
  // The bytes of segment 1 from the given offset up to the write position.
  auto written = [&](size_t from) {
    const Segment& s = cs.seg[1];
    return std::vector<uint8_t>(s.base.get() + from, s.base.get() + s.cursor);
  };
  // One emitter call with the code it must return and the bytes it must write; a refused kind
  // expects an error together with no bytes.
  struct Case {
    const char* what;
    std::function<int()> emit;
    int code;
    std::vector<uint8_t> bytes;
  };
  const auto A = Addr(2, 10);
  // Opcodes follow the size of the kind: loads are 1 to 4 for character, small integer, 4-byte
  // value and number, and reading by reference adds 4. Strings differ: a direct one has its
  // address pushed as a constant with 13, while by reference that address is first loaded with 3.
  // Kinds that cannot be loaded or stored give an internal error.
  const Case cases[] = {
      {"load character", [&] { return EmitLoad(cs, K_CHAR, 2, 10, 0); }, 0, Cat({Words({1}), A})},
      {"load smallinteger", [&] { return EmitLoad(cs, K_SMALLINT, 2, 10, 0); }, 0, Cat({Words({2}), A})},
      {"load label", [&] { return EmitLoad(cs, K_LABEL, 2, 10, 0); }, 0, Cat({Words({3}), A})},
      {"load any_value", [&] { return EmitLoad(cs, K_ANYVALUE, 2, 10, 0); }, 0, Cat({Words({3}), A})},
      {"load number", [&] { return EmitLoad(cs, K_NUMBER, 2, 10, 0); }, 0, Cat({Words({4}), A})},
      {"load character by reference", [&] { return EmitLoad(cs, K_CHAR, 2, 10, F_BYREF); }, 0, Cat({Words({5}), A})},
      {"load integer by reference", [&] { return EmitLoad(cs, K_INTEGER, 2, 10, F_BYREF); }, 0, Cat({Words({7}), A})},
      {"load number by reference", [&] { return EmitLoad(cs, K_NUMBER, 2, 10, F_BYREF); }, 0, Cat({Words({8}), A})},
      {"load vsentence", [&] { return EmitLoad(cs, K_VSENTENCE, 2, 10, 0); }, 0, Cat({Words({3}), A})},
      {"load vsentence by reference", [&] { return EmitLoad(cs, K_VSENTENCE, 2, 10, F_BYREF); }, 0,
       Cat({Words({178}), A})},
      {"load string", [&] { return EmitLoad(cs, K_STRING, 2, 10, 0); }, 0, Cat({Words({13}), A})},
      {"load string by reference", [&] { return EmitLoad(cs, K_STRING, 2, 10, F_BYREF); }, 0, Cat({Words({3}), A})},
      {"load string of an export", [&] { return EmitLoad(cs, K_STRING, 0xFFFD, 0xFFF0, 0); }, 0,
       Cat({Words({3}), Addr(0xFFFD, 0xFFF0)})},
      {"load marked structure", [&] { return EmitLoad(cs, K_STRUCT, 2, 10, 0x400); }, 0, Cat({Words({13}), A, Words({176, 0})})},
      {"load voice-sentence definition", [&] { return EmitLoad(cs, K_VSDEF, 3, 4, 0); }, 0, Cat({Words({13}), Addr(3, 4)})},
      {"load function", [&] { return EmitLoad(cs, K_FUNCTION, 1, 4, 0); }, 10133, {}},
      {"load structure definition", [&] { return EmitLoad(cs, K_STRUCTDEF, 2, 10, 0); }, 10133, {}},
      {"load faxdocument", [&] { return EmitLoad(cs, K_FAXDOC, 2, 10, 0); }, 10133, {}},
      {"load through stack, smallinteger", [&] { return EmitLoadThroughStack(cs, K_SMALLINT); }, 0, Words({10})},
      {"load through stack, label variable", [&] { return EmitLoadThroughStack(cs, K_LABELVAR); }, 0, Words({11})},
      {"load through stack, string", [&] { return EmitLoadThroughStack(cs, K_STRING); }, 0, {}},
      {"store character", [&] { return EmitStore(cs, K_CHAR, 2, 10, 0); }, 0, Cat({Words({15}), A})},
      {"store vsentence", [&] { return EmitStore(cs, K_VSENTENCE, 2, 10, 0); }, 0, Cat({Words({17}), A})},
      {"store number", [&] { return EmitStore(cs, K_NUMBER, 2, 10, 0); }, 0, Cat({Words({18}), A})},
      {"store smallinteger by reference", [&] { return EmitStore(cs, K_SMALLINT, 2, 10, F_BYREF); }, 0,
       Cat({Words({20}), A})},
      {"store label", [&] { return EmitStore(cs, K_LABEL, 2, 10, 0); }, 10134, {}},
      {"store any_value", [&] { return EmitStore(cs, K_ANYVALUE, 2, 10, 0); }, 10134, {}},
      {"store string", [&] { return EmitStore(cs, K_STRING, 2, 10, 0); }, 10134, {}},
      {"store through stack, character", [&] { return EmitStoreThroughStack(cs, K_CHAR); }, 0, Words({24})},
      {"store through stack, number", [&] { return EmitStoreThroughStack(cs, K_NUMBER); }, 0, Words({27})},
      {"store through stack, string", [&] { return EmitStoreThroughStack(cs, K_STRING); }, 10138, {}},
      {"drop 4", [&] { return EmitDrop(cs, 4); }, 0, Words({23})},
      {"drop 8", [&] { return EmitDrop(cs, 8); }, 0, Words({28, 0xFFF8})},
      {"frame -12", [&] { return EmitFrame(cs, -12); }, 0, Words({29, 0xFFF4})},
      {"number plus", [&] { return EmitArith(cs, T_PLUS, K_NUMBER); }, 0, Words({61})},
      {"smallnumber divide", [&] { return EmitArith(cs, T_SLASH, K_SMALLNUMBER); }, 0, Words({60})},
      {"integer times", [&] { return EmitArith(cs, T_STAR, K_CHAR); }, 0, Words({55})},
      {"bitwise and", [&] { return EmitArith(cs, T_AND, K_SMALLNUMBER); }, 0, Words({102})},
      {"bitwise or on numbers", [&] { return EmitArith(cs, T_OR, K_NUMBER); }, 0, Words({106})},
      {"number constant", [&] { return EmitNumber(cs, 2.5); }, 0, Cat({Words({14}), F64(2.5)})},
      {"integer constant", [&] { return EmitPushInt(cs, -1); }, 0, Cat({Words({13}), U32(0xFFFFFFFFu)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again behind the 4-byte start address, so the comparison sees the bytes of
    // this one call.
    cs.seg[1].cursor = 4;
    EXPECT_EQ(c.emit(), c.code);
    EXPECT_EQ(written(4), c.bytes);
  }
  // without code generation nothing is written and no kind error arises
  cs.generateCode = 0;
  cs.seg[1].cursor = 4;
  EXPECT_EQ(EmitLoad(cs, K_FUNCTION, 1, 4, 0), 0);
  EXPECT_EQ(EmitStore(cs, K_STRING, 2, 10, 0), 0);
  EXPECT_EQ(EmitPushInt(cs, 7), 0);
  // With generation off the calls succeed even for kinds that are refused above, and the write
  // position does not move.
  EXPECT_EQ(cs.seg[1].cursor, 4);
  cs.generateCode = 1;

  // 40 bytes left: a 14-byte instruction goes to a new segment, the old one
  // ends with the jump to it; 41 bytes left: it fits
  const std::vector<uint8_t> ins(14, 0x5A);
  // After 14 of the 40 bytes 26 would remain, which is too few; with 41 bytes 27 remain and the
  // instruction stays. The test fixes this border from both sides.
  cs.seg[1].cursor = kSegCapacity - 40;
  ASSERT_EQ(Put(cs, 14, ins.data(), 14), 0);
  // The new segment is number 4 because 1, 2 and 3 are already taken by code, data and voice.
  EXPECT_EQ(cs.currentCodeSegment, 4);
  // The old segment grows by the 6-byte jump only, from 40 to 34 bytes before its end; the 14
  // bytes themselves stand at the start of segment 4.
  EXPECT_EQ(cs.seg[1].cursor, kSegCapacity - 34);
  EXPECT_EQ(written(kSegCapacity - 40), Cat({Words({65}), Addr(4, 0)}));
  EXPECT_EQ(cs.seg[4].cursor, 14);
  EXPECT_EQ(cs.seg[4].kind, 1);

  // The segments are released and the table is set up anew, so the 41-byte case starts again with
  // a single code segment.
  ReleaseCodeSegments(cs);
  InitSegmentTable(cs);
  ASSERT_EQ(StartCodeGeneration(cs), 0);
  cs.seg[1].cursor = kSegCapacity - 41;
  ASSERT_EQ(Put(cs, 14, ins.data(), 14), 0);
  EXPECT_EQ(cs.currentCodeSegment, 1);
  EXPECT_EQ(cs.seg[1].cursor, kSegCapacity - 27);

  // the room check of the largest emitter is made even when it writes less
  cs.seg[1].cursor = kSegCapacity - 46;
  // Two bytes would easily fit, but the check uses the 20 bytes asked for: 46 - 20 leaves 26, the
  // same remainder that moved the instruction above.
  ASSERT_EQ(Put(cs, 20, ins.data(), 2), 0);
  EXPECT_EQ(cs.currentCodeSegment, 4);

  // the 50th code segment is refused
  cs.codeSegmentCount = kMaxCodeSegments;
  // So close to the end this write needs another segment, and since the count already stands at
  // its maximum, the error for a program that is too large is returned.
  cs.seg[4].cursor = kSegCapacity - 20;
  EXPECT_EQ(Put(cs, 6, ins.data(), 6), 10089);

  ReleaseCodeSegments(cs);
}

// The emitter's contract: write at most the room reserved, patch only jumps
// that were written; either fault is an internal error, and nothing is written.
TEST_F(CompilerTest, CodeRoomContract) {
  using namespace kxc;
  auto state = std::make_unique<State>();
  State& cs = *state;
  cs.generateCode = 1;
  InitSegmentTable(cs);
  ASSERT_EQ(StartCodeGeneration(cs), 0);
  const uint8_t eight[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  const uint32_t before = cs.seg[1].cursor;
  // Eight bytes with room for six are refused before anything is copied, which the unchanged write
  // position confirms.
  EXPECT_EQ(Put(cs, 6, eight, 8), kErrEmitContract);
  EXPECT_EQ(cs.seg[1].cursor, before);
  EXPECT_EQ(Put(cs, 8, eight, 8), 0);
  uint16_t js = 0, jo = 0;
  const uint8_t jump[6] = {OP_JUMP, 0, 0, 0, 0, 0};
  // The two extra arguments receive the segment and offset where the jump was written, which is
  // what PatchJump needs later to fill in its target.
  ASSERT_EQ(Put(cs, 6, jump, 6, &js, &jo), 0);
  // With the last argument false the target is stored as a plain segment and offset; the opcode in
  // front of it is left alone.
  EXPECT_EQ(PatchJump(cs, js, jo, js, 4, false), 0);
  EXPECT_EQ(std::vector<uint8_t>(cs.seg[1].base.get() + jo, cs.seg[1].base.get() + jo + 6),
            Cat({Words({OP_JUMP}), Addr(js, 4)}));
  // A 6-byte jump starting two bytes later would end two bytes beyond the code written so far.
  EXPECT_EQ(PatchJump(cs, js, (uint16_t)(jo + 2), js, 4, false), kErrEmitContract);  // past the code written
  EXPECT_EQ(PatchJump(cs, 2, 0, js, 4, false), kErrEmitContract);                    // a data segment
  // Segment numbers run from 0 to kSegmentSlots - 1, so this is the first number outside the
  // table.
  EXPECT_EQ(PatchJump(cs, kSegmentSlots, 0, js, 4, false), kErrEmitContract);
  EXPECT_EQ(Message(kErrEmitContract), "Compiler error, Type 2, Code 1.");

  // held code (a call's arguments) takes one instruction a write, and is
  // written as it was held when replayed
  std::vector<Captured> held;
  // One byte more than a held piece can take. The error must come from holding it, and the list
  // must stay empty.
  const std::vector<uint8_t> big(Captured::kMaxBytes + 1, 7);
  EXPECT_EQ(CaptureInto(cs, held, [&] { return Put(cs, (int)big.size(), big.data(), (int)big.size()); }),
            kErrEmitContract);
  EXPECT_TRUE(held.empty());
  ASSERT_EQ(CaptureInto(cs, held, [&] { return Put(cs, 8, eight, 8); }), 0);
  ASSERT_EQ(held.size(), 1u);
  // Holding wrote nothing to the segment, so this position is where Replay begins.
  const uint32_t at = cs.seg[1].cursor;
  ASSERT_EQ(Replay(cs, held), 0);
  EXPECT_EQ(std::vector<uint8_t>(cs.seg[1].base.get() + at, cs.seg[1].base.get() + cs.seg[1].cursor),
            std::vector<uint8_t>(eight, eight + 8));
  ReleaseCodeSegments(cs);
}

TEST_F(CompilerTest, CallsAndWriteBacks) {
  // f and e have the same body but e is exported, so the calls differ in their opcode, 78 against
  // 177, and in the address. main comes last, which fixes where its code begins.
  const std::string head =
      "variables:\n  integer x\n  smallinteger si\nfuncdefs:\n  start integer main()\n  integer f(integer a)\n"
      "  export integer e(integer a)\nfunctions:\nf\n{\n  return a\n}\ne\n{\n  return a\n}\nmain\n{\n";
  struct Case {
    std::string call;
    std::vector<uint8_t> code;
  };
  // f's body is at 1:4 (7 at frame -20, store 21, 80, end 80), e's at 1:20
  const Case cases[] = {
      {"f(x)", Cat({Words({13}), U32(0), Words({13}), Addr(2, 468), Words({29, 0xFFF8, 78}), Addr(1, 4), Words({8, 23})})},
      {"e(x)", Cat({Words({13}), U32(0), Words({13}), Addr(2, 468), Words({29, 0xFFF8, 177}), Addr(1, 20), Words({8, 23})})},
      {"f(si)", Cat({Words({13}), U32(0), Words({2}), Addr(2, 472), Words({29, 0xFFFC, 29, 0xFFF4, 78}), Addr(1, 4),
                     Words({12, 174, 1, 4, 1, 2}), U32(0), Addr(2, 472), Words({0, 23})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Result r = Compile(head + "  " + c.call + "\n}\n");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Validate(r.run), "");
    auto imgs = CodeImages(r.run);
    ASSERT_FALSE(imgs.empty());
    auto& seg = imgs[0].bytes;
    // 36 is the 4-byte start address plus two bodies of 16 bytes; what follows, without the
    // closing 80, is the call alone.
    std::vector<uint8_t> body(seg.begin() + 36, seg.end() - 2);
    EXPECT_EQ(body, c.code);
  }
}

TEST_F(CompilerTest, NumberIntoByReferenceString) {
  // the string's address comes from the parameter's slot and lies below the value
  Result r = Compile("funcdefs:\n  integer f(string(8) s)\nfunctions:\nf\n{\n  s := 5\n  s := \"ab\"\n}\n");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Validate(r.run), "");
  auto code = FirstCode(r.run);
  // 0xFFFE with 0xFFEC is the first parameter's slot, 20 bytes below the frame's base. The program
  // has no variables, so its constant "ab" is the first thing after the predefined data, at 2:468.
  EXPECT_EQ(code, Cat({Words({3}), Addr(0xFFFE, 0xFFEC), Words({13}), U32(5), Words({128}), Addr(0xFFFE, 0xFFEC),
                       Words({8, 13}), Addr(2, 468), Words({175}), Addr(0xFFFE, 0xFFEC), Words({3, 80})}));
}

// A library entry is kept in upper case; its functions are called through
// the library's name as the import wrote it, in any case.
TEST_F(CompilerTest, ImportedFunctionsCalledByTheLibraryAsWritten) {
  // The third spelling has the "$$_" prefix, which stands for the name without it; the import and
  // the call must still agree.
  for (const char* lib : {"Sales", "SALES", "$$_Sales"}) {
    const std::string src = std::string("funcdefs:\n  import ") + lib + " integer " + lib +
                            ".Run(integer n)\n  integer f()\nfunctions:\nf\n{\n  return " + lib + ".Run(1)\n}\n";
    Result r = Compile(src);
    EXPECT_EQ(r.code, 0) << lib;
    if (r.code == 0) {
      EXPECT_EQ(Validate(r.run), "") << lib;
    }
  }
  // The counterpart: the library is known, but a function it was not declared with must be
  // refused.
  Result wrong = Compile("funcdefs:\n  import Sales integer Sales.Run()\n  integer f()\nfunctions:\nf\n{\n  return Sales.Stop()\n}\n");
  EXPECT_NE(wrong.code, 0) << "a function the library does not import";
}

TEST_F(CompilerTest, ParametersHideGlobals) {
  Result r = Compile("variables:\n  integer x\nfuncdefs:\n  integer f(integer x)\nfunctions:\nf\n{\n  return x\n}\n");
  ASSERT_EQ(r.code, 0);
  // The value comes from the parameter's slot with the by-reference load 7. Had the global x been
  // taken, the address would be 2:468. The first 80 belongs to the return and the second closes
  // the function.
  EXPECT_EQ(FirstCode(r.run), Cat({Words({7}), Addr(0xFFFE, 0xFFEC), Words({21}), Addr(0xFFFE, 0xFFF0), Words({80, 80})}));
}

TEST_F(CompilerTest, DataImages) {
  // One variable of each kind with a starting value. Their offsets follow from the sizes, starting
  // at 468: 5 bytes for s, 1 for c, 8 for f, 8 for v, 15 for d, 12 for a and 6 for sa.
  const std::string src =
      "structdefs:\n  S {\n    integer i\n    string(4) t\n  }\nvariables:\n  string(5) s := \"hello\"\n"
      "  character c := -200\n  smallnumber f[2] := { 1.5, 2 }\n  structure S v := { 7, \"xyz\" }\n"
      "  datestring d := \"12345678901234567\"\n  integer a[3] := { 1,\n 2, 3 }\n  string(3) sa[2] := { \"ab\", \"c\" }\n" +
      std::string(kMain);
  Result r = Compile(src);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Validate(r.run), "");
  // the image of segment 2 follows the segment table
  std::vector<std::pair<int, int>> table;
  CodeImages(r.run, &table);
  // Four descriptors: the empty number 0, code, data and voice. The voice segment has 4 reserved
  // bytes even though no sentence is defined.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], std::make_pair(0, 0));
  EXPECT_EQ(table[3], std::make_pair(4, 3));
  // Holds because this program has neither exports nor segment names: the 2-byte count and four
  // descriptors of 6 bytes follow byte 16 directly, and the first image is that of segment 2.
  size_t p = 16 + 2 + 4 * 6;
  ASSERT_EQ(U16(r.run, p), 2);
  std::vector<uint8_t> img(r.run.begin() + p + 2, r.run.begin() + p + 2 + table[2].first);
  auto at = [&](size_t off, size_t n) { return std::vector<uint8_t>(img.begin() + off, img.begin() + off + n); };
  EXPECT_EQ(at(40, 2), Words({1}));                                          // HandleErr
  EXPECT_EQ(at(468, 5), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 0}));      // four letters kept
  // -200 is 0xFF38 in 16 bits; a character keeps the low byte.
  EXPECT_EQ(at(473, 1), (std::vector<uint8_t>{0x38}));                       // -200, low byte
  float f15 = 1.5f, f2 = 2.0f;
  std::vector<uint8_t> fl(8);
  std::memcpy(fl.data(), &f15, 4);
  std::memcpy(fl.data() + 4, &f2, 4);
  EXPECT_EQ(at(474, 8), fl);
  EXPECT_EQ(at(482, 8), Cat({U32(7), std::vector<uint8_t>{'x', 'y', 'z', 0}}));
  // A datestring keeps 14 characters and a closing zero, so the last three digits of the constant
  // are dropped.
  EXPECT_EQ(at(490, 15), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', 0}));
  EXPECT_EQ(at(505, 12), Cat({U32(1), U32(2), U32(3)}));
  EXPECT_EQ(at(517, 6), (std::vector<uint8_t>{'a', 'b', 0, 'c', 0, 0}));
  // A single string that is too long is shortened, as s shows above, but inside an array list the
  // same excess is an error.
  EXPECT_EQ(Compile("variables:\n  string(3) sa[2] := { \"abcd\", \"c\" }\n").code, 10057);
  // The number of values must match the array size, and a line may be broken after a comma but not
  // before one.
  EXPECT_EQ(Compile("variables:\n  integer a[3] := { 1, 2 }\n").code, 10010);
  EXPECT_EQ(Compile("variables:\n  integer a[3] := { 1\n, 2, 3 }\n").code, 10010);
  EXPECT_EQ(Compile("structdefs:\n  S {\n    integer i\n    string(4) t\n  }\nvariables:\n  structure S v := { 7 }\n").code,
            10010);
}

// The image of data descriptor `number`, empty when it has none.
std::vector<uint8_t> DataImage(const std::vector<uint8_t>& run, int number) {
  std::vector<std::pair<int, int>> table;
  CodeImages(run, &table);
  uint32_t exportBytes = run[12] | (run[13] << 8) | (run[14] << 16) | (uint32_t(run[15]) << 24);
  size_t p = 16 + exportBytes + 2;
  // Walks over the whole table first, as the images begin only behind its last descriptor.
  for (int i = 0; i < (int)table.size(); ++i) p += 6 + U16(run, p + 2);
  for (int i = 0; i < (int)table.size(); ++i) {
    int size = table[i].first, kind = table[i].second;
    // Looks at data and voice kinds only. That is enough because their images stand before the
    // code images, so no code has to be skipped.
    if (size == 0 || !(kind == 2 || kind == 3 || kind == 4)) continue;
    int num = U16(run, p);
    if (num == number) return std::vector<uint8_t>(run.begin() + p + 2, run.begin() + p + 2 + size);
    p += 2 + size;
  }
  return {};
}

// Looks up a variable of the last compile and returns segment | offset << 16. A failed lookup is
// reported as a test failure with the name, and the test goes on with whatever the call left in
// the result.
int32_t VarAddr(const char* name) {
  int32_t a = -1;
  EXPECT_EQ(KxGetVarAddr(name, &a), 0) << name;
  return a;
}

TEST_F(CompilerTest, VoiceSentences) {
  // n and the 8-byte string take offsets 468 to 479, so the constants of a sentence start at 480.
  // The string _PR_USER is declared because a sentence may refer to a group specifier only through
  // a variable.
  const std::string head = "variables:\n  integer n\n  string(8) _PR_USER\nvsentencedefs:\n";
  // a file group with a path and two file names; nothing indexed
  Result r = Compile(head + "  s := \"^F @c:\\v\\ a b\"\n" + kMain);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Validate(r.run), "");
  auto voice = DataImage(r.run, 3);
  // 4 reserved bytes of the voice segment, then the sentence: 8 bytes of header and four blocks of
  // 22 for the offset table, two items and the closing record.
  ASSERT_EQ(voice.size(), 4u + 96u);
  // Builds the 22 bytes of one record in the order Compile writes them; the word after ucode is
  // zero.
  auto element = [](int type, int kind, std::vector<uint8_t> off, std::vector<uint8_t> len, std::vector<uint8_t> path,
                    std::vector<uint8_t> value, int ucode) {
    std::vector<uint8_t> e = {uint8_t(type), uint8_t(kind)};
    for (auto* part : {&off, &len, &path, &value}) e.insert(e.end(), part->begin(), part->end());
    auto u = Words({ucode, 0});
    e.insert(e.end(), u.begin(), u.end());
    return e;
  };
  // The sentence starts with its own offset, 4. The word 22 says that the records begin 22 bytes
  // after the table does, and since file items are not indexed the table holds nothing else.
  std::vector<uint8_t> expected = Cat({U32(4), U32(0), Words({22, 0}), std::vector<uint8_t>(18, 0),
                                       element(11, 22, Addr(0xFFFF, 0), Addr(0xFFFF, 0), Addr(2, 480), Addr(2, 486), 0),
                                       element(11, 22, Addr(0xFFFF, 0), Addr(0xFFFF, 0), Addr(2, 480), Addr(2, 488), 0),
                                       std::vector<uint8_t>(22, 0)});
  EXPECT_EQ(std::vector<uint8_t>(voice.begin() + 4, voice.end()), expected);
  auto data = DataImage(r.run, 2);
  // The path takes six bytes with its closing zero, which puts the two names at 486 and 488. The
  // length 10 is given explicitly because the text contains zeros.
  EXPECT_EQ(std::string(data.begin() + 480, data.begin() + 490), std::string("c:\\v\\\0a\0b\0", 10));
  EXPECT_EQ(VarAddr("s"), 3 | (4 << 16));

  struct Case {
    // Text of the sentence, placed between quotes in the source.
    std::string sentence;
    size_t size;
    std::vector<uint8_t> start;  // the sentence's bytes from offset 4 on
  };
  // With one item a sentence has 8 + 3 * 22 = 74 bytes. Number and unit items are indexed, so
  // their table has a second 22, the distance to the first record. In the third case 480 holds
  // "x", 482 the offset 100 and 486 the length 200, each constant in four bytes.
  const Case cases[] = {
      // an indexed number group with a variable
      {"^fN %n", 74, Cat({U32(0), Words({22, 22, 0}), std::vector<uint8_t>(16, 0),
                          element(1, 17, Addr(0xFFFF, 0), Addr(0xFFFF, 0), Addr(0, 0), Addr(2, 468), 0)})},
      {"^UT05 x", 74, Cat({U32(0), Words({22, 22, 0}), std::vector<uint8_t>(16, 0),
                           element(41, 22, Addr(0xFFFF, 0), Addr(0xFFFF, 0), Addr(0, 0), Addr(2, 480), 2005)})},
      // offset and length as nameless integer constants
      {"^F x +100 #200", 74, Cat({U32(0), Words({22, 0}), std::vector<uint8_t>(18, 0),
                                  element(11, 22, Addr(2, 482), Addr(2, 486), Addr(0, 0), Addr(2, 480), 0)})},
      // a group specifier as the path
      {"^F @%_PR_USER a", 74, Cat({U32(0), Words({22, 0}), std::vector<uint8_t>(18, 0),
                                   element(11, 22, Addr(0xFFFF, 0), Addr(0xFFFF, 0), Addr(0, 1), Addr(2, 480), 0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    Result v = Compile(head + "  s := \"" + c.sentence + "\"\n" + kMain);
    ASSERT_EQ(v.code, 0);
    EXPECT_EQ(Validate(v.run), "");
    auto img = DataImage(v.run, 3);
    ASSERT_EQ(img.size(), 4u + c.size);
    // Skips the segment's 4 reserved bytes and the first 4 bytes of the sentence, which hold its
    // own offset.
    EXPECT_EQ(std::vector<uint8_t>(img.begin() + 8, img.begin() + 8 + c.start.size()), c.start);
  }
  // a vsentence variable takes 4 bytes in the current data segment
  ASSERT_EQ(Compile(head + "  v\n" + kMain).code, 0);
  // A sentence variable is ordinary data: it lies in segment 2 behind the other variables and not
  // in the voice segment.
  EXPECT_EQ(VarAddr("v"), 2 | (480 << 16));
}

// ---- scale ---------------------------------------------------------------------------------

std::string Repeat(const std::string& line, int n) {
  // Repeats a line n times; the space is reserved at once because some programs built here are
  // more than a megabyte long.
  std::string s;
  s.reserve(line.size() * n);
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

TEST_F(CompilerTest, CodePastOneSegmentIsChained) {
  // Each statement takes 12 bytes, so 6000 of them need 72,000 bytes, more than one segment holds
  // but less than two.
  Result r = Compile("variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n" +
                     Repeat("  x := 1\n", 6000) + "}\n");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Validate(r.run), "");
  auto imgs = CodeImages(r.run);
  ASSERT_EQ(imgs.size(), 2u);
  EXPECT_EQ(imgs[0].number, 1);
  EXPECT_EQ(imgs[1].number, 4);
  // the first segment ends with the jump to the start of the next one
  auto& first = imgs[0].bytes;
  ASSERT_GT(first.size(), 65512u - 40u);
  EXPECT_EQ(std::vector<uint8_t>(first.end() - 6, first.end()), Cat({Words({65}), Addr(4, 0)}));
  // Nothing may be lost or doubled at the change of segment: the start address, 6000 statements,
  // one 6-byte jump and the closing 80 account for each byte.
  EXPECT_EQ(first.size() + imgs[1].bytes.size(), 4u + 6000u * 12u + 6u + 2u);
}

TEST_F(CompilerTest, FortyNineCodeSegmentsAndNoMore) {
  // each line is 164 bytes of code: about 399 lines a segment
  const std::string line = "  x := 1" + Repeat(" + 1", 19) + "\n";
  auto program = [&](int lines) {
    return "variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n" + Repeat(line, lines) +
           "}\n";
  };
  // At 399 lines a segment, 19,300 lines need 49 segments and 19,700 would need a fiftieth, which
  // is refused.
  Result fits = Compile(program(19300));
  ASSERT_EQ(fits.code, 0);
  EXPECT_EQ(CodeImages(fits.run).size(), 49u);
  EXPECT_EQ(Validate(fits.run), "");
  EXPECT_EQ(Compile(program(19700)).code, 10089);
  // After running out of segments the compiler must still accept a reset.
  EXPECT_EQ(ResetCompile(), 0);
}

TEST_F(CompilerTest, ManyForwardJumpsAreAllPatched) {
  // All the jumps lead to one label defined after the last of them, so each has to be remembered
  // and filled in once the label's address is known.
  for (int n : {3639, 3640, 6000}) {
    SCOPED_TRACE(n);
    Result r = Compile("funcdefs:\n  start integer main()\nfunctions:\nmain\n{\n" + Repeat("  goto End$$\n", n) +
                       "End$$:\n  return 0\n}\n");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Validate(r.run), "");
    auto code = CodeImages(r.run)[0].bytes;
    uint32_t end = 4 + 6 * n;
    for (int i = 0; i < n; ++i) {
      size_t at = 4 + 6 * i;
      ASSERT_EQ(U16(code, at), 65);
      int d = (int)end - (int)at;
      // A jump stores its distance with segment word 0xFFFE as long as that fits in a signed
      // 16-bit number, and otherwise the target's segment and offset. With n = 6000 the target is
      // at 36004: the first 539 jumps are too far away and use the second form.
      if (d <= 32767) {
        ASSERT_EQ(U16(code, at + 2), 0xFFFE) << i;
        ASSERT_EQ(U16(code, at + 4), (uint16_t)d) << i;
      } else {
        ASSERT_EQ(U16(code, at + 2), 1) << i;
        ASSERT_EQ(U16(code, at + 4), end) << i;
      }
    }
  }
}

TEST_F(CompilerTest, LargeItemsAndTheirLimits) {
  // a voice sentence holds 185 items and its closing element
  auto sentence = [](int items) { return "vsentencedefs:\n  s := \"^F" + Repeat(" a", items) + "\"\n" + kMain; };
  Result v = Compile(sentence(185));
  ASSERT_EQ(v.code, 0);
  EXPECT_EQ(Validate(v.run), "");
  // File items are not indexed, so one block is enough for the table; 185 items and the closing
  // record follow it.
  EXPECT_EQ(DataImage(v.run, 3).size(), 4u + (1 + 185 + 1) * 22u + 8u);
  EXPECT_EQ(Compile(sentence(186)).code, 10058);
  // Item text may have 127 characters, as the next line shows; with 128 it is refused, not
  // shortened.
  EXPECT_EQ(Compile("vsentencedefs:\n  s := \"^F " + std::string(128, 'f') + "\"\n").code, 10058);
  ASSERT_EQ(Compile("vsentencedefs:\n  s := \"^F " + std::string(127, 'f') + "\"\n" + kMain).code, 0);

  // a windll parameter descriptor holds 170 elements
  auto windll = [](int params) {
    // Builds a library function with the given number of integer parameters and a call that passes
    // 1 for each, so both the declaration and the call reach the limit.
    std::string p;
    for (int i = 0; i < params; ++i) p += (i ? ", integer p" : "integer p") + std::to_string(i);
    std::string args = "1";
    args += Repeat(", 1", params - 1);
    return "funcdefs:\n  start integer main()\n  windll \"W.DLL\" integer w(" + p + ")\nfunctions:\nmain\n{\n  w(" +
           args + ")\n}\n";
  };
  Result w = Compile(windll(170));
  ASSERT_EQ(w.code, 0);
  EXPECT_EQ(Validate(w.run), "");
  EXPECT_EQ(Compile(windll(171)).code, 10057);

  // frame offsets are signed 16-bit: a parameter list reaching past them is refused
  auto frame = [](int params) {
    // Each array parameter takes 12 bytes of frame, and the n-th starts at -8 - 12 * n. Taking
    // sizeof of an element makes the code read the size kept with the last parameter, which lies
    // furthest from the frame's base.
    std::string p;
    for (int i = 0; i < params; ++i) p += (i ? ", character c" : "character c") + std::to_string(i) + "[1]";
    return "funcdefs:\n  start integer main()\n  integer f(" + p + ")\nfunctions:\nf\n{\n  return sizeof c" +
           std::to_string(params - 1) + "[1]\n}\nmain\n{\n  return 0\n}\n";
  };
  // -8 - 12 * 2729 = -32756, and the element size 8 bytes below it is still above -32768. One more
  // parameter would put it at -32776, which 16 bits cannot hold.
  Result fr = Compile(frame(2729));  // the last one at -32756, its element size at -32764
  ASSERT_EQ(fr.code, 0);
  EXPECT_EQ(Validate(fr.run), "");
  auto frCode = FirstCode(fr.run);
  ASSERT_GE(frCode.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(frCode.begin(), frCode.begin() + 6), Cat({Words({3}), Addr(0xFFFE, (uint16_t)-32764)}));
  EXPECT_EQ(Compile(frame(2730)).code, 10089);
  // so are the stack moves of a call whose arguments take more than 32,760 bytes
  auto call = [](int args) {
    std::string p, a;
    for (int i = 0; i < args; ++i) {
      p += (i ? ", any_value v" : "any_value v") + std::to_string(i);
      a += i ? ", 1" : "1";
    }
    return "funcdefs:\n  start integer main()\n  integer f(" + p + ")\nfunctions:\nf\n{\n  return 0\n}\nmain\n{\n  f(" +
           a + ")\n}\n";
  };
  // 2047 * 16 = 32,752 bytes stay within the limit of 32,760, while 2048 arguments need 32,768.
  Result cl = Compile(call(2047));  // 16 bytes an argument
  ASSERT_EQ(cl.code, 0);
  EXPECT_EQ(Validate(cl.run), "");
  EXPECT_EQ(Compile(call(2048)).code, 10089);

  // data fills one segment exactly, then goes on in the next
  ASSERT_EQ(Compile("variables:\n  character pad[65044]\n  integer a[16378]\n  character c\n" + std::string(kMain)).code, 0);
  // 468 + 65,044 = 65,512 fills segment 2 to its last byte. The 16,378 integers take 65,512 bytes
  // as well and fill segment 4, so the single character opens segment 5.
  EXPECT_EQ(VarAddr("pad"), 2 | (468 << 16));
  EXPECT_EQ(VarAddr("a"), 4 | (0 << 16));
  EXPECT_EQ(VarAddr("c"), 5 | (0 << 16));

  // a full voice segment goes on in a new voice segment, after its 4 reserved bytes
  std::string many = "vsentencedefs:\n";
  // A sentence of 180 items has 8 + 182 * 22 = 4012 bytes. Sixteen of them fit into one segment
  // with its 4 reserved bytes, and the seventeenth does not.
  for (int i = 0; i < 17; ++i) many += "  s" + std::to_string(i) + " := \"^F" + Repeat(" a", 180) + "\"\n";
  Result m = Compile(many + kMain);
  ASSERT_EQ(m.code, 0);
  EXPECT_EQ(Validate(m.run), "");
  int32_t last = VarAddr("s16");
  // An offset of 4 shows that the new segment also begins with its reserved bytes, and kind 3 in
  // the table below that it really is a voice segment.
  EXPECT_EQ(last >> 16, 4);
  std::vector<std::pair<int, int>> table;
  CodeImages(m.run, &table);
  EXPECT_EQ(table[last & 0xFFFF].second, 3);
}

// ---- libraries, exports and debug files ------------------------------------------------------

TEST_F(CompilerTest, LibraryExports) {
  Result one = Compile("funcdefs:\n  export integer e()\nfunctions:\ne\n{\n  return 1\n}\n");
  ASSERT_EQ(one.code, 0);
  EXPECT_EQ(one.run[0], 'L');
  // Byte 10 holds the number of exports and byte 12 the length of their section: 12 fixed bytes
  // and the one letter of the name.
  EXPECT_EQ(U16(one.run, 10), 1);
  EXPECT_EQ(U16(one.run, 12), 13);
  EXPECT_EQ(Validate(one.run), "");
  Result vals = Compile(
      "funcdefs:\n  export integer ex(integer a, string(8) b) : version := 3, level := 1\n  export number n() :\n"
      "functions:\nex\n{\n  return a\n}\nn\n{\n  return 1.5\n}\n");
  ASSERT_EQ(vals.code, 0);
  EXPECT_EQ(Validate(vals.run), "");
  // ex: 12 + 2, two parameters (6 + 1 each), two values (4 + 7, 4 + 5); n: 12 + 1
  EXPECT_EQ(U16(vals.run, 12), 14 + 14 + 20 + 13);
  // The section begins at byte 16. The first entry is 14 bytes long, 12 fixed bytes and the name
  // ex, and its parameters follow immediately.
  std::vector<uint8_t> exEntry(vals.run.begin() + 16, vals.run.begin() + 30);
  EXPECT_EQ(exEntry, Cat({Words({2, 2, 2, 3, 1, 4}), std::vector<uint8_t>{'e', 'x'}}));
  std::vector<uint8_t> params(vals.run.begin() + 30, vals.run.begin() + 44);
  // Each parameter is three words and its name, without a closing zero; the first word is the
  // name's length.
  EXPECT_EQ(params, Cat({Words({1, 3, 4}), std::vector<uint8_t>{'a'}, Words({1, 6, 8}), std::vector<uint8_t>{'b'}}));
}

TEST_F(CompilerTest, DebugFileRecords) {
  Result r = Compile(
      "structdefs:\n  S {\n    integer i\n    string(4) t\n  }\nvariables:\n  integer k\n  structure S v\n"
      "funcdefs:\n  start integer main()\n  integer f(integer x)\nfunctions:\nmain\n{\n  f(\"lit\")\n}\nf\n{\n  return x\n}\n",
      true);
  ASSERT_EQ(r.code, 10053);  // a string constant for an integer parameter
  r = Compile(
      "structdefs:\n  S {\n    integer i\n    string(4) t\n  }\nvariables:\n  integer k\n  structure S v\n"
      "funcdefs:\n  start integer main()\n  integer f(integer x)\nfunctions:\nmain\n{\n  f(k)\n}\nf\n{\n  return x\n}\n",
      true);
  ASSERT_EQ(r.code, 0);
  ASSERT_FALSE(r.dbg.empty());
  EXPECT_EQ(Validate(r.dbg, true), "");
  const auto& d = r.dbg;
  EXPECT_EQ(U16(d, 0), 0xFF9D);
  // The title is 29 characters long after a 2-byte mark, so the record count stands at byte 31 and
  // the records begin at 33.
  EXPECT_EQ(std::string(d.begin() + 2, d.begin() + 31), "SYMBOL_TABLESNAMETOADDRSYMTBL");
  int count = U16(d, 31);
  // Set when the record for f's parameter is met. Without it the loop would pass even if that
  // record were missing.
  bool sawParam = false;
  for (int i = 0; i < count; ++i) {
    // Records have a fixed size of 96 bytes and begin with the name, which ends with a zero.
    size_t at = 33 + 96 * (size_t)i;
    std::string name(reinterpret_cast<const char*>(&d[at]));
    // Names beginning with "~_" must not reach the debug file.
    EXPECT_NE(name.substr(0, 2), "~_");
    // A parameter is recorded as function$parameter. Its address is a frame slot, segment word
    // 0xFFFE and offset -20, the same as in the generated code, not a place in a data segment.
    if (name == "f$x") {
      sawParam = true;
      EXPECT_EQ(U16(d, at + 41), 17);
      EXPECT_EQ(U16(d, at + 43), 0xFFFE);
      EXPECT_EQ(U16(d, at + 45), 0xFFEC);
      EXPECT_EQ(U16(d, at + 47), 4);
    }
    if (name == "v") {
      EXPECT_EQ(U16(d, at + 49), 2);   // members
      EXPECT_EQ(U16(d, at + 51), 14);  // S follows ProgramRecord and its 13 members
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[at + 53])), "S");
    }
  }
  EXPECT_TRUE(sawParam);
  // an over-long parameter record name is refused, not cut
  std::string fn(30, 'f'), pn(12, 'p');
  EXPECT_EQ(Compile("funcdefs:\n  start integer main()\n  integer " + fn + "(integer " + pn +
                        ")\nfunctions:\nmain\n{\n  return 0\n}\n" + fn + "\n{\n  return 1\n}\n",
                    true)
                .code,
            10063);
}

TEST_F(CompilerTest, SharedLibraryExports) {
  const char* lib = std::getenv("KXCOMP_SHARED");
  if (!lib) GTEST_SKIP() << "shared library not given";
  // RTLD_NOW makes a library with unresolved symbols fail here instead of at its first call, and
  // RTLD_LOCAL keeps its names apart from those of libraries loaded later.
  void* h = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"_InitCompiler", "_Compile", "_PrintErr", "_UErrorMess", "_GetErrorLocInfo", "_wklGetVarAddr"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  auto init = reinterpret_cast<int (*)()>(dlsym(h, "_InitCompiler"));
  // dlsym returns an untyped address, so the types written here must match the library's own
  // declarations; the compiler cannot check them.
  auto compile = reinterpret_cast<int (*)(char*, char*, char**, int, int, int, short)>(dlsym(h, "_Compile"));
  auto mess = reinterpret_cast<void (*)(int, char*, int)>(dlsym(h, "_UErrorMess"));
  // A missing name has already been reported above; this test only prevents a call through a null
  // pointer.
  if (init && compile && mess) {
    EXPECT_EQ(init(), 0);
    char nul[] = "NUL";
    char* none[] = {const_cast<char*>("")};
    EXPECT_EQ(compile(nul, const_cast<char*>(""), none, 0, 1, 1, 0), 0);
    char b[64];
    mess(10030, b, sizeof b);
    EXPECT_STREQ(b, "Identifier not found.");
  }
  dlclose(h);
}

// ---- the console build -------------------------------------------------------------------------

struct ConsoleRun {
  // Exit code of the console, or -1 when it did not end normally, for instance through a signal.
  int status;
  std::string out;
};

// Runs the console through the shell with its messages and errors in one file. args and env are
// inserted as they are, so callers quote their paths, and they check first that KXCOMP_CONSOLE is
// set, because exe is used without a test here.
ConsoleRun Console(const std::string& args, const std::string& env) {
  const char* exe = std::getenv("KXCOMP_CONSOLE");
  std::string outFile = WorkDir() + "/console.txt";
  std::string cmd = env + " '" + std::string(exe) + "' " + args + " > '" + outFile + "' 2>&1";
  int st = std::system(cmd.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadText(outFile)};
}

TEST_F(CompilerTest, ConsoleBuild) {
  if (!std::getenv("KXCOMP_CONSOLE")) GTEST_SKIP() << "console program not given";
  std::string dir = WorkDir() + "/cons";
  fs::create_directories(dir + "/inc");
  // The console compiles two include files around the user's program, so both must exist even
  // where they are empty.
  WriteText(dir + "/inc/sysinc.wkl", "variables:\n  integer sysvar\n");
  WriteText(dir + "/inc/sysfuncs.wkl", "");
  std::string env = "KXSCE_INCLUDE='" + dir + "/inc'";

  ConsoleRun usage = Console("", env);
  EXPECT_NE(usage.status, 0);
  EXPECT_EQ(usage.out, "Usage: wkl <infile>\n\n");

  // given prog it compiles prog.wkl into prog.run
  WriteText(dir + "/prog.wkl", kMain);
  ConsoleRun ok = Console("'" + dir + "/prog'", env);
  EXPECT_EQ(ok.status, 0) << ok.out;
  // The exact text also shows that a successful run prints nothing else, as errors go to the same
  // file.
  EXPECT_EQ(ok.out, "\nNo errors.  Compile finished.\n");
  auto run = ReadFile(dir + "/prog.run");
  EXPECT_EQ(Validate(run), "");
  // The console writes the debug file without being asked for it.
  EXPECT_TRUE(fs::exists(dir + "/prog.dbg"));

  // given prog.src it compiles prog.src into prog.run
  fs::remove(dir + "/prog.run");
  WriteText(dir + "/other.src", kMain);
  EXPECT_EQ(Console("'" + dir + "/other.src'", env).status, 0);
  EXPECT_TRUE(fs::exists(dir + "/other.run"));

  // an error: its code, message and location, a failing status and no output left
  WriteText(dir + "/bad.wkl", "variables:\n  integer x\n  integer x\n");
  ConsoleRun bad = Console("'" + dir + "/bad.wkl'", env);
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(bad.out, "Error.\nCode was: 10031\nMessage: Identifier already defined.\n\nAt line: 4 in file " + dir +
                         "/bad.wkl\nAt line: 3 from label variables:\n");
  // No run file existed before under this name, so this shows that a failed compile does not leave
  // a partial one.
  EXPECT_FALSE(fs::exists(dir + "/bad.run"));

  // missing files fail and say why
  ConsoleRun missing = Console("'" + dir + "/absent'", env);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("File " + dir + "/absent.wkl not found.\n"), std::string::npos);
  EXPECT_NE(missing.out.find("Code was: 10503"), std::string::npos);
  ConsoleRun noInclude = Console("'" + dir + "/prog'", "KXSCE_INCLUDE='" + dir + "/none'");
  EXPECT_NE(noInclude.status, 0);
  EXPECT_NE(noInclude.out.find("not found.  Check QRB environment variable."), std::string::npos);
  // without KXSCE_INCLUDE the include folder is QRB's INCLUDE
  fs::create_directories(dir + "/qrb/INCLUDE");
  fs::copy_file(dir + "/inc/sysinc.wkl", dir + "/qrb/INCLUDE/sysinc.wkl", fs::copy_options::overwrite_existing);
  fs::copy_file(dir + "/inc/sysfuncs.wkl", dir + "/qrb/INCLUDE/sysfuncs.wkl", fs::copy_options::overwrite_existing);
  // env -u removes KXSCE_INCLUDE from the environment, even if the test process was started with
  // it, so that QRB alone decides.
  EXPECT_EQ(Console("'" + dir + "/prog'", "env -u KXSCE_INCLUDE QRB='" + dir + "/qrb'").status, 0);
  // names are looked up without regard to case, as the platform maps every path
  fs::create_directories(dir + "/upper");
  fs::copy_file(dir + "/inc/sysinc.wkl", dir + "/upper/SYSINC.WKL", fs::copy_options::overwrite_existing);
  fs::copy_file(dir + "/inc/sysfuncs.wkl", dir + "/upper/SysFuncs.Wkl", fs::copy_options::overwrite_existing);
  // Both the program, given as PROG for prog.wkl, and the two include files are found although
  // their case differs.
  ConsoleRun upper = Console("'" + dir + "/PROG'", "KXSCE_INCLUDE='" + dir + "/upper'");
  EXPECT_EQ(upper.status, 0) << upper.out;
  // without QRB the root is the platform's run-time tree (under XDG_DATA_HOME)
  std::string data = dir + "/xdg";
  fs::create_directories(data + "/corvala/include");
  fs::copy_file(dir + "/inc/sysinc.wkl", data + "/corvala/include/sysinc.wkl", fs::copy_options::overwrite_existing);
  fs::copy_file(dir + "/inc/sysfuncs.wkl", data + "/corvala/include/sysfuncs.wkl", fs::copy_options::overwrite_existing);
  // Both variables are removed, which leaves the data folder as the place to find the include
  // files; the copies made above are in its corvala/include folder.
  ConsoleRun byDefault = Console("'" + dir + "/prog'", "env -u KXSCE_INCLUDE -u QRB XDG_DATA_HOME='" + data + "'");
  EXPECT_EQ(byDefault.status, 0) << byDefault.out;
}

// Past line 32,767 the console still gives the true line (the location
// export holds it in 16 bits), and a source that is a pipe is refused at
// once rather than waited on.
TEST_F(CompilerTest, ConsoleGivesLongLinesWholeAndRefusesPipes) {
  if (!std::getenv("KXCOMP_CONSOLE")) GTEST_SKIP() << "console program not given";
  const std::string dir = WorkDir() + "/conslong";
  // Starting from an empty folder matters here: mkfifo fails when a pipe is left over from an
  // earlier run.
  fs::remove_all(dir);
  fs::create_directories(dir + "/inc");
  WriteText(dir + "/inc/sysinc.wkl", "");
  WriteText(dir + "/inc/sysfuncs.wkl", "");
  const std::string env = "KXSCE_INCLUDE='" + dir + "/inc'";
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "#\n";
  text += "variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  x := @\n  return 0\n}\n";
  WriteText(dir + "/long.wkl", text);
  ConsoleRun r = Console("'" + dir + "/long.wkl'", env);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("At line: 40008 in file " + dir + "/long.wkl\n"), std::string::npos) << r.out;

  // A NUL byte is a bad character where it stands; a source named "nul.wkl"
  // is the null device, as on Windows, and no source file.
  const char kWithNul[] =
      "variables:\n  integer x\nfuncdefs:\n  start integer main()\nfunctions:\nmain\n{\n  x := 1\0  x := 2\n"
      "  return 0\n}\n";
  // The length comes from the array's size without its closing zero; built from the pointer alone,
  // the string would end at the NUL in the middle.
  const std::string withNul(kWithNul, sizeof kWithNul - 1);
  WriteText(dir + "/withnul.wkl", withNul);
  ConsoleRun nul = Console("'" + dir + "/withnul.wkl'", env);
  EXPECT_NE(nul.out.find("Code was: 10001"), std::string::npos) << nul.out;
  EXPECT_NE(nul.out.find("At line: 8 in file " + dir + "/withnul.wkl\n"), std::string::npos) << nul.out;
  WriteText(dir + "/nul.wkl", withNul);
  ConsoleRun device = Console("'" + dir + "/nul.wkl'", env);
  EXPECT_NE(device.status, 0);
  EXPECT_NE(device.out.find("Code was: 10503"), std::string::npos) << device.out;

  // Nobody writes to this pipe, so opening it in the usual way would wait for ever; a console that
  // did so would make the test hang.
  ASSERT_EQ(::mkfifo((dir + "/pipe.wkl").c_str(), 0600), 0);
  ConsoleRun pipe = Console("'" + dir + "/pipe.wkl'", env);
  EXPECT_NE(pipe.status, 0);
  EXPECT_NE(pipe.out.find("Code was: 10503"), std::string::npos) << pipe.out;
  WriteText(dir + "/prog.wkl", kMain);
  // The same check for an include file, with a valid program, so that the refusal can come only
  // from the pipe.
  fs::remove(dir + "/inc/sysfuncs.wkl");
  ASSERT_EQ(::mkfifo((dir + "/inc/sysfuncs.wkl").c_str(), 0600), 0);
  ConsoleRun include = Console("'" + dir + "/prog.wkl'", env);
  EXPECT_NE(include.status, 0);
  EXPECT_NE(include.out.find("Code was: 10503"), std::string::npos) << include.out;
}

// After a failed compile the console deletes the run and list files of its
// base name, and nothing else: not a folder, pipe or source of that name, nor
// the other files beside them.
TEST_F(CompilerTest, ConsoleDeletesOnlyItsOutputsAfterAFailure) {
  if (!std::getenv("KXCOMP_CONSOLE")) GTEST_SKIP() << "console program not given";
  const std::string dir = WorkDir() + "/consdel";
  fs::remove_all(dir);
  fs::create_directories(dir + "/inc");
  WriteText(dir + "/inc/sysinc.wkl", "");
  WriteText(dir + "/inc/sysfuncs.wkl", "");
  const std::string env = "KXSCE_INCLUDE='" + dir + "/inc'";
  const std::string bad = "variables:\n  integer x\n  integer x\n";
  enum Make { kFile, kFolder, kPipe };
  // Something placed under a name before the run, and whether the console is expected to have
  // deleted it afterwards.
  struct Present {
    const char* name;
    Make make;
    bool deleted;
  };
  struct Case {
    const char* what;
    const char* arg;     // what the console is given
    const char* source;  // the source it reads
    int code;
    std::vector<Present> present;
  };
  // In the second case the source is just as faulty, yet the expected error is that of the run
  // file: prog.run is a folder and cannot be opened, and that is found before the duplicate name.
  // In the last two the source itself bears the name of an output and must survive.
  const Case cases[] = {
      {"old outputs are deleted, the rest stays", "prog", "prog.wkl", kxc::E_IdentifierAlreadyDefined,
       {{"prog.run", kFile, true}, {"prog.lst", kFile, true}, {"prog.dbg", kFile, false},
        {"prog.txt", kFile, false}, {"prog2.run", kFile, false}}},
      {"a folder or pipe of an output's name stays", "prog", "prog.wkl", kxc::E_ErrorOpeningRunFile,
       {{"prog.run", kFolder, false}, {"prog.lst", kPipe, false}}},
      {"a source named as the run file stays", "prog.run", "prog.run", kxc::E_IdentifierAlreadyDefined, {{"prog.lst", kFile, true}}},
      {"a source named as the list file stays", "prog.lst", "prog.lst", kxc::E_IdentifierAlreadyDefined, {{"prog.run", kFile, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the case before left under these names; remove_all is used because one of them
    // may be a folder.
    for (const char* n : {"prog.run", "prog.lst", "prog.dbg", "prog.txt", "prog2.run", "prog.wkl"})
      fs::remove_all(dir + "/" + n);
    for (const Present& p : c.present) {
      const std::string path = dir + "/" + p.name;
      if (p.make == kFile) WriteText(path, "kept");
      if (p.make == kFolder) fs::create_directories(path);
      if (p.make == kPipe) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      }
    }
    // Written after the prepared files, so that the source has its text even where its name is
    // also that of an output.
    WriteText(dir + "/" + c.source, bad);
    ConsoleRun r = Console("'" + dir + "/" + c.arg + "'", env);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Code was: " + std::to_string(c.code) + "\n"), std::string::npos) << r.out;
    // The source must be there with its contents unchanged, not merely still exist.
    EXPECT_EQ(ReadText(dir + "/" + c.source), bad);
    for (const Present& p : c.present) {
      SCOPED_TRACE(p.name);
      // Looks at the name itself without following links, which works for the folder and the pipe
      // as well as for files.
      EXPECT_EQ(fs::exists(fs::symlink_status(dir + "/" + p.name)), !p.deleted);
    }
  }
  fs::remove_all(dir);
}

TEST_F(CompilerTest, GoodCompileAfterFailuresMatchesAFreshProcess) {
  if (!std::getenv("KXCOMP_CONSOLE")) GTEST_SKIP() << "console program not given";
  // Uses a forward goto, a call, a starting value and string constants, so leftovers in jumps,
  // code, data or dictionary would change its bytes.
  const std::string good =
      "variables:\n  integer x := 4\n  string(6) s := \"ab\"\nfuncdefs:\n  start integer main()\n"
      "  integer f(integer a)\nfunctions:\nf\n{\n  if (a > 1) { goto Out$$ }\n  a := a * 2\nOut$$:\n  return a\n}\n"
      "main\n{\n  x := f(x)\n  s := \"cd\"\n  return x\n}\n";
  // the reference comes from a process that compiled nothing before
  std::string dir = WorkDir() + "/freshproc";
  fs::create_directories(dir + "/inc");
  // The include files are empty, so the console compiles the same text as the single-file Compile
  // helper and the two run files can be compared.
  WriteText(dir + "/inc/sysinc.wkl", "");
  WriteText(dir + "/inc/sysfuncs.wkl", "");
  WriteText(dir + "/PROG.wkl", good);
  ConsoleRun ref = Console("'" + dir + "/PROG'", "KXSCE_INCLUDE='" + dir + "/inc'");
  ASSERT_EQ(ref.status, 0) << ref.out;
  auto expected = ReadFile(dir + "/PROG.run");
  ASSERT_FALSE(expected.empty());
  // The reference was made by another process at another time, so its time bytes have to be
  // cleared like those of the later results.
  MaskTime(expected);
  const char* bad[] = {
      "variables:\n  integer y\nfuncdefs:\n  start integer m()\nfunctions:\nm\n{\n  y := @\n}\n",
      "funcdefs:\n  start integer m()\nfunctions:\nm\n{\n  goto Z\n}\n",
      "structdefs:\n  S {\n    integer i\n",
      "variables:\n  string(70000) big\n",
  };
  // The first round goes straight from the failure to the good compile and the second puts a reset
  // between them; both must give the bytes of the fresh process.
  for (int withReset = 0; withReset < 2; ++withReset) {
    for (const char* b : bad) {
      SCOPED_TRACE(b);
      EXPECT_NE(Compile(b).code, 0);
      if (withReset) {
        EXPECT_EQ(ResetCompile(), 0);
      }
      Result again = Compile(good);
      ASSERT_EQ(again.code, 0);
      MaskTime(again.run);
      EXPECT_EQ(again.run, expected);
    }
  }
}

}  // namespace
