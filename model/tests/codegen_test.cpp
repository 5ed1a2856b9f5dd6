// Code generation and the build: the source file, block code, event
// template, the build through the compiler and its error mapping.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <tuple>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <kxcomp.h>
#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/host.h>
#include <kxclient/kxclient.h>
#include <kxmodel/qrb.h>
#include <kxmodel/program.h>
#include <kx/fault.h>
#include <win/testhook.h>

#include "codegen_internal.h"
#include "qrb_custom.h"
#include "test_util.h"

namespace {

// A scratch folder under the test's temporary directory, mapped as drive C.
struct TempTree {
  std::string root;
  TempTree() {
    // mkdtemp replaces the six X characters in place, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/cgtestXXXXXX";
    root = mkdtemp(tmpl);
  }
  ~TempTree() { std::system(("rm -rf '" + root + "'").c_str()); }
  std::string Local(const std::string& name) const { return root + "/" + name; }
};

// The result of the read is not passed on. Tests take an empty text to mean that no file was
// written, so use it for files whose absence and emptiness may be treated alike.
std::string ReadFile(const std::string& path) {
  std::string s;
  cvfs::ReadWholeFile(path, s);
  return s;
}

// Generated files end their lines in CR LF; dropping the CR lets the expected texts be written
// with plain newlines.
std::string WithoutCr(const std::string& text) {
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  return lf;
}

// Gives a test an empty program with the page Main and a scratch folder. Tests add blocks with
// Block, fill rows with Set, connect exits with Join, then call Generate and, where the result
// must be accepted, Compile on the same base name.
struct CodegenFixture : ::testing::Test {
  ProgramFixture f;
  // Refers into f, so f must stay declared before it.
  TProgram& p = *f.program;
  TempTree tmp;
  Symbol* main_page = nullptr;

  void SetUp() override {
    // The generator's state is global and would carry options or a target version over from an
    // earlier test.
    codegen::Generator() = codegen::GeneratorState{};
    // Replaces the current time in the generated text, which could not be compared with a stored
    // file otherwise.
    codegen::FixedTimeForTests() = "(date)";
    ASSERT_EQ(p.CreateSymbol(main_page, "Main", TYPE_DIREZEDEVO, 1, 0, 1, 0, 0, 0), 0);
    p.ScopedLookup = 0;
  }
  void TearDown() override {
    codegen::FixedTimeForTests().clear();
    // An empty answer means that the expected message boxes came and no others, so a test that
    // triggers an unannounced box fails here.
    EXPECT_EQ(wintest::Verify(), "");
  }

  // Applies the initial values of the type's rows after the block is added, so a test sets just
  // the rows it cares about. A type without a table is left as AddBlock made it.
  PBInstance* Block(const char* name, int type) {
    PBInstance* b = AddBlock(p, name, type);
    const PBV* table = DazozEroruVerifyTable(type, b);
    if (table) ApplyInitValues(b, table, &p);
    return b;
  }
  // Enters text as a user would type it, by row number. A leading apostrophe marks a constant: '5
  // is the value 5, while Count names a variable. The result 1 means the row accepted the text.
  void Set(PBInstance* b, int row, const char* text) {
    TDazozEroruEntries e(b, 0, nullptr, 0, &p);
    ASSERT_EQ(e.SetFromText(row, text), 1) << b->Name << " row " << row << " " << text;
  }
  // Begin, a database connect with the password "Secret99", and the end.
  void PasswordProgram();
  // The number counts the block's exits from 0, not its rows. SetCount has its two value rows
  // first, yet its single exit is number 0.
  void Join(PBInstance* b, int exit_number, const char* target) {
    ASSERT_EQ(SetBlockOutput(target, exit_number, b, &p), 0) << b->Name << " exit " << exit_number;
  }
  // Begin -> SetCount (Count := 5) -> Quit, Count a global.
  void MakeSmallProgram() {
    AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
    PBInstance* begin = Block("Begin", 142);
    PBInstance* set = Block("SetCount", 27);
    Block("Quit", 126);
    Join(begin, 0, "SetCount");
    Set(set, 0, "Count");
    Set(set, 1, "'5");
    Join(set, 0, "Quit");
  }
  // Generates into the temporary tree; the source's text with LF line ends.
  std::string Generate(const std::string& base = "DEMO", int library = 0, int* rc_out = nullptr) {
    // Without rc_out a failed generation fails the test; with it the caller gets the code and
    // judges it, as the tests of refused programs do.
    const std::string path = tmp.Local(base + ".wkl");
    const int rc = codegen::WriteBlockScriptSource(&p, path.c_str(), 7, 9, library, nullptr);
    if (rc_out) *rc_out = rc;
    else EXPECT_EQ(rc, 0);
    return WithoutCr(ReadFile(path));
  }
  // Compiles the source with the system include files; 0 or the error code,
  // with its text and location in *message.
  int Compile(const std::string& base, int library, std::string* message, std::string* out_path = nullptr) {
    const std::string dir = KXMODEL_INCLUDE_FILES;
    std::string inc = dir + (library ? "/sysinc.wkl" : "/qembainc.wkl");
    std::string fun = dir + (library ? "/sysfuncs.wkl" : "/qembafunc.wkl");
    std::string src = tmp.Local(base + ".wkl");
    // The order matters to the compiler: the declarations, then the generated source, then the
    // function bodies, with an empty string to end the list. The entries are non-const pointers,
    // hence the local strings.
    char* list[4] = {inc.data(), src.data(), fun.data(), const_cast<char*>("")};
    char output[512];
    std::snprintf(output, sizeof output, "%s", tmp.Local(base + (library ? ".rll" : ".run")).c_str());
    if (out_path) *out_path = output;  // the file is made under the path as passed
    const int e = KxCompileInto(output, sizeof output, list, 1, 1, 0);
    if (e && message) {
      char fn[64] = "", label[64] = "", text[128] = "";
      short line = 0, label_line = 0;
      // The place and the text of the error are fetched before the further KxCompile call below,
      // and the message combines the error number, its text, the line in the file and the line
      // counted from the last label.
      KxGetErrorLocInfo(fn, &line, label, &label_line);
      KxUErrorMess(e, text, sizeof text);
      *message = std::to_string(e) + " " + text + " at line " + std::to_string(line) + " label " + label +
                 " +" + std::to_string(label_line);
      char nul[] = "NUL";
      char* none[1] = {const_cast<char*>("")};
      KxCompile(nul, const_cast<char*>(""), none, 0, 1, 1, 0);
    }
    return e;
  }
};

TEST_F(CodegenFixture, SmallProgramCompiles) {
  MakeSmallProgram();
  const std::string text = Generate();
  if (std::getenv("CG_DUMP")) std::printf("%s", text.c_str());
  KxInitCompiler();
  std::string msg;
  EXPECT_EQ(Compile("DEMO", 0, &msg), 0) << msg;
}

}  // namespace


#include <wkldump.h>

namespace {

// Fills a block's rows that must not stay blank with values its rows
// accept: exits go to the block "Quit", variables are made as needed.
struct Filler {
  // Makes a block complete enough to compile without knowing its type, going by what the rows say
  // they accept. A block named Quit must exist in the program, as exit rows are pointed at it.
  TProgram& p;
  std::string Variable(const PBV& row) {
    // A row that takes a sentence variable gets one straight away, before the search by ascending
    // type number could settle on another type.
    if ((row.Allowed2 >> (TYPE_VSENTENCEVAR - 32)) & 1) {
      if (!p.FindSymbol("VarSent", TYPE_VSENTENCEVAR)) AddVariable(p, "VarSent", TYPE_VSENTENCEVAR)->Scope = 3;
      return "VarSent";
    }
    for (int t = 1; t < 64; ++t) {
      // Types 0 to 31 are the bits of Allowed1 and types 32 to 63 those of Allowed2, so type 34 is
      // bit 2 of the second mask. The lowest type that is allowed and usable wins.
      const bool ok = t < 32 ? (row.Allowed1 >> t) & 1 : (row.Allowed2 >> (t - 32)) & 1;
      if (ok && t == TYPE_VOICESENTENCE) {
        if (!p.FindSymbol("Sentence1", t)) AddVariable(p, "Sentence1", t);
        return "Sentence1";
      }
      // These types are passed over even when the row allows them, and so is one that AddVariable
      // refuses; the search then goes on to the next number.
      if (!ok || t == TYPE_DAZOZERORU || t == TYPE_DIREZEDEVO || t == TYPE_VERIFICATIONBLOCK || t == 33 ||
          t == 30 || t == 35 || t == TYPE_MAILBOX || t == TYPE_LABEL)
        continue;
      // Named by type, so rows that take the same type share one variable: the first request for
      // type 3 makes Var3 and later ones find it.
      const std::string name = "Var" + std::to_string(t);
      if (!p.FindSymbol(name.c_str(), t)) {
        Symbol* s = AddVariable(p, name.c_str(), t, t == TYPE_STRING ? 40 : 1);
        if (!s) continue;
        s->Scope = 3;
      }
      return name;
    }
    return "";
  }
  // Picks a constant by the row's ScalarType. An unlisted type gives empty text, which makes Fill
  // turn to a variable instead.
  std::string Constant(const PBV& row) {
    switch (row.ScalarType) {
      case 1: return "'a'";
      case 2: case 3: case 11: case 21: case 23: case 25: case 53: return "1";
      case 4: case 5: return "1.5";
      case 19: return "1";
      case 20: return "19990101120000";
      case 6: return "x";
      default: return "";
    }
  }
  // Exit rows go to Quit whatever they hold. Of the others, just blank edit rows are filled:
  // checkboxes and radios have a value already, and a combo keeps its initial one.
  void Fill(PBInstance* b) {
    TDazozEroruEntries e(b, 0, nullptr, 0, &p);
    for (int r = 0; r < e.RowCount(); ++r) {
      const PBV& row = e.Table()[r];
      char now[300] = "";
      e.GetAsText(r, now, sizeof now);
      if (row.GotoStrs) {
        e.SetFromText(r, "Quit");
        continue;
      }
      if (row.UIElement != PBV_EDIT && row.UIElement != PBV_COMBO) continue;
      if (now[0]) continue;
      if (row.UIElement == PBV_COMBO) continue;
      std::string v;
      // A row that demands a variable skips the constant. Otherwise the constant is tried with
      // Verify first, and a variable takes its place when there is none or the row refuses it; if
      // neither is found, the row stays blank.
      if (row.FieldRepresentation != PBV_VARIABLE) v = Constant(row);
      if (v.empty() || e.Verify(r, v.c_str(), nullptr) != 1) v = Variable(row);
      if (!v.empty()) e.SetFromText(r, v.c_str());
    }
  }
};

void CodegenFixture::PasswordProgram() {
  PBInstance* begin = Block("Begin", 142);
  PBInstance* sql = Block("Connect", 163);
  Block("Quit", 126);
  Join(begin, 0, "Connect");
  Filler{p}.Fill(sql);
  // Row 3 is the password row; this replaces whatever Fill put there with a text the tests can
  // search for.
  Set(sql, 3, "Secret99");
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::string s = ReadFile(path);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A called page: its interface table as the page interface code keeps it
// (parameters first, then exits, each group in name order; an exit row's
// goto text is its own name).
struct PageInterface {
  // Program records point into this vector after Finish, so it must neither grow nor be destroyed
  // while a page still uses it as its interface.
  std::vector<PBV> rows;
  void Parameter(const char* name, int type, int size = 0) {
    PBV r{};
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    r.UIElement = PBV_EDIT;
    r.FieldRepresentation = PBV_EITHER;
    r.ScalarType = static_cast<std::int16_t>(type);
    r.StrSize = static_cast<std::int16_t>(size);
    r.NumRadioInArray = type == TYPE_VOICESENTENCE ? 1 : 0;
    // The mask 0x8003E has bits 1 to 5 and 19 set, so an integer parameter accepts those types,
    // and 0x100040 has bits 6 and 20 for a string. Another type accepts itself alone, through
    // whichever mask holds its bit.
    if (type == TYPE_INTEGER) r.Allowed1 = 0x8003E;
    else if (type == TYPE_STRING) r.Allowed1 = 0x100040;
    else if (type < 32) r.Allowed1 = 1u << type;
    else r.Allowed2 = 1u << (type - 32);
    rows.push_back(r);
  }
  void Exit(const char* name) {
    PBV r{};
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    r.UIElement = PBV_EDIT;
    r.FieldRepresentation = PBV_VARIABLE;
    r.ScalarType = 3;
    // This value is also the mark by which Finish tells exit rows from parameters.
    r.Allowed2 = 4;
    rows.push_back(r);
  }
  // The end row, offsets and goto texts; call once all rows are in.
  const PBV* Finish() {
    // An empty row ends the table, as Rows and the table's other readers expect. Its own Name is
    // empty, which keeps it from getting a goto text below.
    rows.push_back(PBV{});
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Slots of 18 bytes from 80: the first row lies at 80, the second at 98, the third at 116.
      rows[i].FieldOffset = static_cast<std::int16_t>(80 + 18 * i);
      // Points into the row's own Name. This must wait until the last push_back, because a growing
      // vector moves its rows and would leave earlier pointers behind in freed memory.
      if (rows[i].Allowed2 == 4 && rows[i].Name[0]) rows[i].GotoStrs = rows[i].Name;
    }
    return rows.data();
  }
};

// Builds a small program around one block of each type, fills the block's rows, then generates,
// compiles and validates the run file. Failures are collected and reported together, so one bad
// type does not hide the others.
TEST_F(CodegenFixture, EveryTypeCompiles) {
  if (!DazozEroruType(7)->VerifyTable) GTEST_SKIP() << "the editor library's tables are not linked";
  KxInitCompiler();
  std::vector<std::string> failures;
  // Setting CG_ONLY to a type number runs just that type and prints its source when it does not
  // compile.
  const char* only = std::getenv("CG_ONLY");
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    if (only && std::atoi(only) != t) continue;
    // A new program per type, so that variables and blocks made for one type cannot help or
    // disturb the next.
    ProgramFixture g;
    TProgram& q = *g.program;
    q.ScopedLookup = 0;
    Symbol* page = nullptr;
    ASSERT_EQ(q.CreateSymbol(page, "Main", TYPE_DIREZEDEVO, 1, 0, 1, 0, 0, 0), 0);
    Filler fill{q};
    PBInstance* begin = AddBlock(q, "Begin", 142);
    AddBlock(q, "Quit", 126);
    // An End Block stands on a called page, whose exit it is.
    PageInterface iface;
    Symbol* sub = nullptr;
    // Holds a reference to the pointer, because the page is created later and may not be created
    // at all. Declared after iface and the program, it is destroyed before them, so the page stops
    // pointing at the local rows while both still exist.
    struct Unhook {
      Symbol*& page;
      ~Unhook() {
        if (page) static_cast<PageRecord*>(page->Variable)->Interface = EmptyInterfaceTable();
      }
    } unhook{sub};
    // The End Block is placed on page Sub, reached through Sub$Begin. Its Comment names the exit
    // Out, which the page's interface must list, and a call block on Main whose Comment names Sub
    // leads to the page.
    if (t == 181) {
      ASSERT_EQ(q.CreateSymbol(sub, "Sub", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 1), 0);
      iface.Exit("Out");
      static_cast<PageRecord*>(sub->Variable)->Interface = iface.Finish();
      TDazozEroruEntries(AddBlock(q, "Sub$Begin", 142), 0, nullptr, 0, &q).SetFromText(0, "Sub$Block");
    }
    PBInstance* b = AddBlock(q, t == 181 ? "Sub$Block" : "Block", t);
    if (t == 181) {
      b->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
      std::strcpy(b->Comment, "Out");
      PBInstance* call = AddBlock(q, "Block", kPageCallType);
      call->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
      std::strcpy(call->Comment, "Sub");
      // The call's rows come from the called page's interface, not from the catalogue, so they are
      // passed in. Row 0 is the exit Out, as this interface has no parameters.
      TDazozEroruEntries(call, 0, iface.rows.data(), 0, &q).SetFromText(0, "Quit");
    }
    if (t == 409) {
      // An imported application: its library page and the block's reference.
      Symbol* lib = nullptr;
      ASSERT_EQ(q.CreateSymbol(lib, "Lib.App", TYPE_DIREZEDEVO, 1, 0, 1, 0, 0, 2), 0);
      b->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
      std::strcpy(b->Comment, "Lib.App");
    }
    const PBV* table = DazozEroruVerifyTable(t, b);
    if (table) ApplyInitValues(b, table, &q);
    fill.Fill(b);
    // Start, End and Continue blocks write no code of their own.
    const bool silent = t == 142 || t == 396 || t == 401;
    // Row 0 of a Begin block is its goto. For the silent types it leads straight to Quit, since a
    // jump to the block would name a label that is not written.
    TDazozEroruEntries(begin, 0, nullptr, 0, &q).SetFromText(0, silent ? "Quit" : "Block");
    const std::string path = tmp.Local("T" + std::to_string(t) + ".wkl");
    const int rc = codegen::WriteBlockScriptSource(&q, path.c_str(), 1, 2, 0, nullptr);
    if (rc) {
      failures.push_back(std::to_string(t) + ": generation " + std::to_string(rc));
      continue;
    }
    std::string msg, out;
    if (Compile("T" + std::to_string(t), 0, &msg, &out)) {
      failures.push_back(std::to_string(t) + " " + DazozEroruInternalName(t) + ": " + msg);
      if (only) std::printf("%s", ReadFile(path).c_str());
      continue;
    }
    // A compile without an error is not taken as proof: the run file's structure is checked as
    // well.
    const auto result = wkldump::Validate(ReadBytes(out), wkldump::Kind::Run);
    if (!result.Valid()) failures.push_back(std::to_string(t) + ": run file " + result.Text());
  }
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " types fail:\n" << all;
}

}  // namespace

namespace {

// The fields that vary per build: the build date and time of the header.
std::string MaskBuild(std::string text) {
  // Replaces the rest of the header line after this mark with a fixed word. Text without the mark
  // comes back unchanged, and the comparison with the stored file then shows the difference.
  const std::string mark = "#\tVersion 8.05 - ";
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) {
    const std::size_t end = text.find('\n', at);
    text.replace(at + mark.size(), end - at - mark.size(), "(build)");
  }
  return text;
}

// Points the data and configuration folders at the scratch tree, so that Windows paths such as
// C:\APPS resolve inside it, and puts the variables back afterwards. The tests on it use such
// paths because the generated text is compared as a whole.
struct GoldenFixture : CodegenFixture {
  std::string saved_home, saved_config;
  void SetUp() override {
    CodegenFixture::SetUp();
    if (const char* h = std::getenv("XDG_DATA_HOME")) saved_home = h;
    if (const char* h = std::getenv("XDG_CONFIG_HOME")) saved_config = h;
    setenv("XDG_DATA_HOME", tmp.root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp.root + "/config").c_str(), 1);  // no registry values
    // Comes after the variables are set, since the drive's local folder is derived from them.
    cvfs::MakeDirs(winpath::ToLocal("C:\\APPS"));
  }
  void TearDown() override {
    // An empty saved text stands for a variable that was not set, so it is removed again and not
    // set to an empty value.
    if (saved_home.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
    if (saved_config.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    CodegenFixture::TearDown();
  }
  // Compiles C:\APPS\<base>.wkl with the system include files: "" when the
  // compiler takes it and its run file is valid, else what went wrong.
  std::string CompileAt(const std::string& base) {
    KxInitCompiler();
    const std::string dir = KXMODEL_INCLUDE_FILES;
    std::string inc = dir + "/qembainc.wkl", fun = dir + "/qembafunc.wkl";
    std::string src = winpath::ToLocal(("C:\\APPS\\" + base + ".wkl").c_str());
    char* list[4] = {inc.data(), src.data(), fun.data(), const_cast<char*>("")};
    const std::string run = winpath::ToLocal(("C:\\APPS\\" + base + ".run").c_str());
    char out[512];
    std::snprintf(out, sizeof out, "%s", run.c_str());
    if (const int e = KxCompileInto(out, sizeof out, list, 1, 1, 0); e != 0) {
      char msg[128] = "";
      KxUErrorMess(e, msg, sizeof msg);
      return std::to_string(e) + " " + msg;
    }
    std::string data;
    cvfs::ReadWholeFile(run, data);
    const auto result = wkldump::Validate(std::vector<std::uint8_t>(data.begin(), data.end()), wkldump::Kind::Run);
    return result.Valid() ? "" : result.Text();
  }
  // The generator gets the Windows path as it is, and just the reading back uses the local form. A
  // failure is reported through rc_out alone, so callers assert on it.
  std::string GenerateAt(const char* windows_path, int* rc_out = nullptr) {
    const int rc = codegen::WriteBlockScriptSource(&p, windows_path, 7, 9, 0, nullptr);
    if (rc_out) *rc_out = rc;
    return WithoutCr(ReadFile(winpath::ToLocal(windows_path)));
  }
};

TEST_F(GoldenFixture, SmallProgramByteForByte) {
  MakeSmallProgram();
  int rc = -1;
  const std::string text = GenerateAt("C:\\APPS\\DEMO.wkl", &rc);
  ASSERT_EQ(rc, 0);
  // Read again in raw form, because GenerateAt has already dropped the CR characters this check
  // looks for.
  const std::string raw = ReadFile(winpath::ToLocal("C:\\APPS\\DEMO.wkl"));
  EXPECT_NE(raw.find("\r\n"), std::string::npos) << "lines end in CR LF";
  EXPECT_EQ(MaskBuild(text), ReadFile(std::string(KXMODEL_CODEGEN_GOLDEN) + "/demo.wkl"));
}

}  // namespace

namespace {

// Returns the part from the first mark up to, but without, the second. The second is looked for
// after the whole first mark; if it is missing the rest of the text is returned, and a missing
// first mark gives an empty text, so a search in the result then fails.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const std::size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// The tilde is the escape sign: a quote becomes ~" and a tilde is doubled, so that typed text like
// ~065 is not read as a character code. Control characters are written as three digits, CR as ~013
// and LF as ~010, and a backslash stays as it is.
TEST(CodegenQuote, TextConstantsCannotEndTheLiteral) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a~\"b\""},
      {"~065", "\"~~065\""},
      {"c:\\dir\\", "\"c:\\dir\\\""},
      {"line\r\nnext", "\"line~013~010next\""},
  };
  for (const Case& c : cases) EXPECT_EQ(codegen::QuoteString(c.in), c.out) << c.in;
}

TEST_F(CodegenFixture, UserTextWithQuotesCompilesAsOneLiteral) {
  AddVariable(p, "Name", TYPE_STRING, 40)->Scope = 3;
  PBInstance* begin = Block("Begin", 142);
  PBInstance* set = Block("SetName", 27);
  Block("Quit", 126);
  Join(begin, 0, "SetName");
  Set(set, 0, "Name");
  // Unescaped, this text would close the literal after x and turn the rest into a statement. With
  // a tilde before both of its quotes it stays one value, which the expected line and the compile
  // confirm.
  Set(set, 1, "x\") exit_program (\"");
  Join(set, 0, "Quit");
  const std::string text = Generate("QUOTE");
  EXPECT_NE(text.find("    Name := \"x~\") exit_program (~\"\"\n"), std::string::npos) << text;
  KxInitCompiler();
  std::string msg;
  EXPECT_EQ(Compile("QUOTE", 0, &msg), 0) << msg;
}

// The working copy typed an Assign's constant by the item it is assigned
// to, and the text "100" was then read as the number of its bytes.
TEST_F(CodegenFixture, AssignConstantTypedAsTextIsItsNumber) {
  AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
  PBInstance* set = Block("SetCount", 27);
  PBInstance* cmp = Block("Check", 26);
  Block("Quit", 126);
  Set(set, 0, "Count");
  Set(set, 1, "'100");
  Join(set, 0, "Check");
  Set(cmp, 0, "Count");
  Set(cmp, 1, "'100");
  for (int e = 0; e < 3; ++e) Join(cmp, e, "Quit");
  const std::string text = Generate();
  EXPECT_NE(text.find("    Count := 100\n"), std::string::npos) << text;
  // 3158065 is what the characters 1, 0, 0 give when read as a little-endian number: 49 + 48 x 256
  // + 48 x 65536.
  EXPECT_EQ(text.find("3158065"), std::string::npos);
  EXPECT_NE(text.find("    if(Count = 100) goto UserApp$Quit\n"), std::string::npos);
}

// A name that named no variable is kept as its text; its bytes were read as
// the row's number, past the end of the text.
TEST_F(CodegenFixture, UnresolvedNamesAreWrittenAsNamesNeverAsNumbers) {
  AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
  struct Case {
    const char* block;
    const char* typed;
    const char* line;
  } cases[] = {
      {"Set1", "Lx", "    Count := Lx\n"},
      {"Set2", "x) exit_program (", "    Count := !VALUE!\n"},
  };
  for (const Case& c : cases) {
    PBInstance* set = Block(c.block, 27);
    Set(set, 0, "Count");
    Set(set, 1, c.typed);
  }
  const std::string text = Generate("NAMES");
  // Looks just inside the block's own section, from its label to the next blank line, because both
  // blocks assign to Count and a match elsewhere would prove nothing.
  for (const Case& c : cases)
    EXPECT_NE(Between(text, std::string("UserApp$") + c.block + ":", "\n\n").find(c.line), std::string::npos)
        << c.typed << "\n" << text;
}

// A reference to a member its structure no longer has is reported once
// for its block, and the row is taken as text.
TEST_F(CodegenFixture, AMissingStructureMemberIsReported) {
  KXFaultHandlerObj fault;
  KXFaultHandlerObj* saved = GetFaultHandler();
  SetFaultHandler(&fault);
  Symbol* rec = AddVariable(p, "Rec", 12);
  ASSERT_NE(rec, nullptr);
  rec->Scope = 3;
  AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
  PBInstance* set = Block("SetRec", 27);
  Set(set, 0, "Count");
  Set(set, 1, "'5");
  // Goes to the stored reference directly: the structure member is given by number, and the number
  // 99 makes the reference point at a member that Rec does not have.
  SymbolRef* slot = InstanceSlot(set, DazozEroruVerifyTable(27, set)[0].FieldOffset);
  // The reference is taken out of the counts before its symbol is changed and counted again
  // afterwards, so Count loses a use and Rec gains one.
  p.CountSymbolRef(slot, 0);
  slot->SymbolPtr = rec;
  slot->StructMemNum = 99;
  p.CountSymbolRef(slot, 1);
  // Announced before the generation; a missing box, or a second one for the same block, makes the
  // check in TearDown fail.
  wintest::ExpectBox("Corvala",
                     "The dazozeroru 'SetRec' contains a structure whose member has been truncated.\n"
                     "Codegeneration will not be completed properly.\nPlease fix this block and rebuild.",
                     IDOK);
  Generate("MEMBER");
  // The handler is a local object, so the saved one must be back in place before the test returns.
  SetFaultHandler(saved);
}

// Only scope 3 was declared: a global of another scope that a block uses
// was missing and the source did not compile.
TEST_F(CodegenFixture, UsedSymbolsOfEveryScopeAreDeclared) {
  Symbol* other = AddVariable(p, "Total", TYPE_INTEGER);
  other->Scope = 1;
  // Has the same scope as Total but no block refers to it, so it must stay out of the
  // declarations: use decides, not scope.
  AddVariable(p, "Unused", TYPE_INTEGER)->Scope = 1;
  PBInstance* begin = Block("Begin", 142);
  PBInstance* set = Block("SetTotal", 27);
  Block("Quit", 126);
  Join(begin, 0, "SetTotal");
  Set(set, 0, "Total");
  Set(set, 1, "'1");
  Join(set, 0, "Quit");
  const std::string text = Generate("SCOPE");
  EXPECT_NE(text.find("\tinteger Total\n"), std::string::npos);
  EXPECT_EQ(text.find("Unused"), std::string::npos);
  EXPECT_EQ(text.find("CurMailbox\n"), std::string::npos) << "the page function's parameters are no variables";
  KxInitCompiler();
  std::string msg;
  EXPECT_EQ(Compile("SCOPE", 0, &msg), 0) << msg;
}

bool FakeEncrypt(const char* clear, unsigned char out[8]) {
  std::memset(out, 0, 8);
  for (int i = 0; clear[i]; ++i) out[i % 8] = static_cast<unsigned char>(out[i % 8] * 31 + clear[i]);
  out[7] = 0x3F;  // a finite number
  return true;
}

// A password row built through the library's standard host: the client
// library's encoder with the key of a server root.
TEST_F(CodegenFixture, APasswordRowIsBuiltWithTheClientLibrarysEncoder) {
  // The key is read from a server root in the scratch folder, named by an environment variable.
  // The variable stays set until the expected field has been encoded as well, so both encodings
  // use the same key.
  const std::string root = tmp.Local("server");
  cvfs::MakeDirs(root);
  ASSERT_TRUE(cvfs::WriteFileAtomic(root + "/selvo.key", "000102030405060708090a0b0c0d0e0f\n"));
  setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
  PasswordProgram();
  KXModelHost* previous = qrbModelHost();
  qrbSetModelHost(&StandardModelHost());
  const std::string text = Generate("PWD");
  // Restored before the first assertion that can leave the test, so the standard host does not
  // reach later tests.
  qrbSetModelHost(previous);
  unsigned char field[8] = {};
  ASSERT_EQ(KXEncryptString("Secret99", field), 0);
  unsetenv("CORVALA_SERVER_ROOT");
  double d;
  std::memcpy(&d, field, 8);
  char expect[64];
  // The eight encoded bytes are read as a double and written with 18 digits after the point.
  // to_chars adds no terminator, so one byte of the buffer is kept back for the zero set on the
  // next line.
  auto res = std::to_chars(expect, expect + sizeof expect - 1, d, std::chars_format::scientific, 18);
  *res.ptr = 0;
  EXPECT_EQ(text.find("Secret99"), std::string::npos);
  // Searches the SQLConnect line alone, so the number has to appear as an argument of the call.
  EXPECT_NE(Between(text, "    SQLConnect(", "\n").find(expect), std::string::npos) << text;
}

// A host whose encoder is a test's own; no editor windows.
struct EncoderHost : KXModelHost {
  bool (*encrypt)(const char*, unsigned char[8]) = nullptr;
  // Member initialisers run before the constructor's body, so this holds the earlier host when the
  // body installs the new one. Hosts must therefore be destroyed in the reverse order of their
  // creation.
  KXModelHost* previous = qrbModelHost();
  explicit EncoderHost(bool (*fn)(const char*, unsigned char[8])) : encrypt(fn) { qrbSetModelHost(this); }
  ~EncoderHost() override { qrbSetModelHost(previous); }
  bool MakeEditorWindow(HWND, const char*, char**, std::int32_t*, void**, int) override { return false; }
  void ShowEditorWindow(void*) override {}
  void UpdateEditorBuffer(void*) override {}
  void MoveEditorToLine(void*, int) override {}
  void CloseEditorWindow(void*) override {}
  bool EncryptPassword(const char* clear, unsigned char out[8]) override { return encrypt && encrypt(clear, out); }
};
bool RefusingEncrypt(const char*, unsigned char[8]) { return false; }

TEST_F(CodegenFixture, PasswordsAreEncodedOrTheGenerationStops) {
  PasswordProgram();
  const std::string path = tmp.Local("PWD.wkl");
  // Without a host, or with an encoder that refuses, nothing is written.
  for (bool (*fn)(const char*, unsigned char[8]) : {static_cast<bool (*)(const char*, unsigned char[8])>(nullptr),
                                                    RefusingEncrypt}) {
    // Stays empty in the pass without an encoder, so that one runs with no host of the test's own;
    // the second pass installs one that refuses. It is destroyed at the end of each pass.
    std::unique_ptr<EncoderHost> host;
    if (fn) host = std::make_unique<EncoderHost>(fn);
    EXPECT_EQ(codegen::WriteBlockScriptSource(&p, path.c_str(), 0, 0, 0, nullptr), codegen::kGenEncodeFailed);
    EXPECT_EQ(codegen::EncodeFailedBlock(), "Connect");
    // The refusal must come before the output is written: not even a partial source is left
    // behind.
    EXPECT_EQ(ReadFile(path), "");
  }
  std::string text;
  {
    EncoderHost host(FakeEncrypt);
    text = Generate("PWD");
  }
  EXPECT_EQ(text.find("Secret99"), std::string::npos);
  unsigned char field[8];
  FakeEncrypt("Secret99", field);
  double d;
  std::memcpy(&d, field, 8);
  char expect[64];
  std::snprintf(expect, sizeof expect, "%.18e", d);
  EXPECT_NE(Between(text, "    SQLConnect(", "\n").find(expect), std::string::npos) << text;
}

TEST_F(CodegenFixture, FaxFilesAreCreatedButNeverTruncated) {
  Symbol* kept = AddVariable(p, "Cover", TYPE_FAXDOCUMENT);
  kept->Variable = std::calloc(532, 1);
  Symbol* fresh = AddVariable(p, "Invoice", TYPE_FAXDOCUMENT);
  fresh->Variable = std::calloc(532, 1);
  // Created beforehand with content of its own, to show that generation leaves an existing fax
  // file untouched. The file Invoice.ftl does not exist yet and must appear with length 0.
  ASSERT_TRUE(cvfs::WriteFileAtomic(tmp.Local("Cover.ftl"), "user's fax"));
  Block("Begin", 142);
  const std::string text = Generate("FAX");
  EXPECT_EQ(ReadFile(tmp.Local("Cover.ftl")), "user's fax");
  struct stat st;
  EXPECT_EQ(stat(tmp.Local("Invoice.ftl").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // The variable's value is the folder of the source, a backslash and the variable's name with its
  // extension, even when the folder is a local path with slashes.
  EXPECT_NE(text.find("\tCover := \"" + tmp.root + "\\Cover.ftl\"\n"), std::string::npos) << text;
}

TEST_F(CodegenFixture, LabelsThePartsLeftUndefinedExist) {
  // A setting of the global generator state, put back to 0 right after the generation.
  codegen::Generator().TargetVersion = 5.06f;
  PBInstance* begin = Block("Begin", 142);
  PBInstance* menu = Block("Menu1", 0);
  PBInstance* cp = Block("Channel", 135);
  Block("Quit", 126);
  Join(begin, 0, "Menu1");
  Filler{p}.Fill(menu);
  Filler{p}.Fill(cp);
  const std::string text = Generate("LABELS");
  codegen::Generator().TargetVersion = 0;
  // No bare key flags before the menu's call; the rotary jump has its label.
  const std::string menu_code = Between(text, "UserApp$Menu1:\n", "UserApp$Menu1_$:");
  EXPECT_EQ(menu_code.find("\n1,"), std::string::npos) << menu_code;
  if (std::getenv("CG_DUMP")) std::printf("%s", text.c_str());
  EXPECT_NE(text.find("\nUserApp$Rotary:\n"), std::string::npos);
  EXPECT_NE(text.find("(HandleErr != 0)) goto UserApp$ERROR$$\n"), std::string::npos);
  EXPECT_EQ(text.find("goto ERROR\n"), std::string::npos);
  KxInitCompiler();
  std::string msg;
  EXPECT_EQ(Compile("LABELS", 0, &msg), 0) << msg;
}

struct PageCallFixture : CodegenFixture {
  PageInterface iface;
  Symbol* sales = nullptr;
  void TearDown() override {
    // The page points into iface, which belongs to this class and is destroyed before the base
    // class's program. The page gets the shared empty table back first; sales is still null when
    // creating the page failed.
    if (sales) static_cast<PageRecord*>(sales->Variable)->Interface = EmptyInterfaceTable();
    CodegenFixture::TearDown();
  }
  // Page Sales takes an integer Amount, a string Who and a voice sentence
  // Greet; its End Blocks Done and Failed are its exits. Main calls it with
  // a constant, a variable and a sentence and goes on at Quit or Again.
  void MakeProgram() {
    ASSERT_EQ(p.CreateSymbol(sales, "Sales", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 1), 0);
    for (auto [name, type, size] : {std::tuple{"Sales$Amount", TYPE_INTEGER, 1},
                                    std::tuple{"Sales$Who", TYPE_STRING, 20},
                                    std::tuple{"Sales$Greet", TYPE_VOICESENTENCE, 1}}) {
      Symbol* s = AddVariable(p, name, type, size);
      ASSERT_NE(s, nullptr);
      // Scope 2 marks the page's parameters, in contrast to the globals with scope 3 below. The
      // names carry the page prefix here, while the interface rows have them without it.
      s->Scope = 2;
      s->RefCnt = 1;
    }
    // The order fixes the row numbers used for the call at the end: 0 Amount, 1 Greet, 2 Who, then
    // the exits 3 Done and 4 Failed.
    iface.Parameter("Amount", TYPE_INTEGER);
    iface.Parameter("Greet", TYPE_VOICESENTENCE);
    iface.Parameter("Who", TYPE_STRING, 20);
    iface.Exit("Done");
    iface.Exit("Failed");
    static_cast<PageRecord*>(sales->Variable)->Interface = iface.Finish();
    AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
    AddVariable(p, "Caller", TYPE_STRING, 20)->Scope = 3;
    AddVariable(p, "Hello", TYPE_VOICESENTENCE);

    PBInstance* begin = Block("Sales$Begin", 142);
    PBInstance* add = Block("Sales$Add", 27);
    PBInstance* cmp = Block("Sales$Check", 26);
    for (const char* n : {"Done", "Failed"}) {
      PBInstance* end = Block((std::string("Sales$") + n).c_str(), 181);
      end->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
      std::strcpy(end->Comment, n);
    }
    Set(begin, 0, "Sales$Add");
    Set(add, 0, "Count");
    Set(add, 1, "Sales$Amount");
    Join(add, 0, "Sales$Check");
    Set(cmp, 0, "Sales$Amount");
    Set(cmp, 1, "'10");
    // The compare block has three exits. The first and the third lead to Done and the second to
    // Failed, so both End Blocks are reached.
    Join(cmp, 0, "Sales$Done");
    Join(cmp, 1, "Sales$Failed");
    Join(cmp, 2, "Sales$Done");

    PBInstance* main_begin = Block("Begin", 142);
    PBInstance* call = AddBlock(p, "Order", kPageCallType);
    call->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
    std::strcpy(call->Comment, "Sales");
    Block("Quit", 126);
    Block("Again", 126);
    Join(main_begin, 0, "Order");
    // The rows of a call are those of the page it calls, so the interface is handed over instead
    // of a catalogue table.
    TDazozEroruEntries e(call, 0, iface.rows.data(), 0, &p);
    ASSERT_EQ(e.SetFromText(0, "'5"), 1);
    ASSERT_EQ(e.SetFromText(1, "Hello"), 1);
    ASSERT_EQ(e.SetFromText(2, "Caller"), 1);
    ASSERT_EQ(e.SetFromText(3, "Quit"), 1);
    ASSERT_EQ(e.SetFromText(4, "Again"), 1);
  }
};

TEST_F(PageCallFixture, CalledPageIsAFunctionWithItsParameters) {
  MakeProgram();
  const std::string text = Generate("CALLS");
  // The page's function is declared with its parameters, and they are no
  // global variables.
  EXPECT_NE(text.find("\tinteger Sales(structure MbxStruct CurMailbox, structure  MsgStruct CurMessage, "
                      "structure AddrParm CurAddress, structure BodyStruct CurBody, integer Sales$Amount, "
                      "vsentence Sales$Greet, structure _TemplateStruct _T_Sales$Greet, string(21) Sales$Who)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\tinteger Sales$Amount\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\tSales$Greet\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("import $$_Sales"), std::string::npos) << text;
  // The call passes the four, then each argument; a sentence with its template.
  EXPECT_NE(text.find("UserApp$Order:\n    __PBNAME__ := \"UserApp$Order\"\n"
                      "    Done := Sales(CurMailbox,CurMessage,CurAddress,CurBody , 5, Hello, _T_Hello, Caller )\n"
                      "UserApp$Order_$:\n"),
            std::string::npos)
      << text;
  // The caller compares Done once per exit, in interface order: the first exit row, Done, leads to
  // Quit and the second, Failed, to Again.
  EXPECT_NE(text.find("    if(Done = D_TDL_SUCCESS) goto UserApp$Quit\n"
                      "    if(Done = D_TDL_CANCEL) goto UserApp$Again\n"),
            std::string::npos)
      << text;
  // The page's own function with labels of its own; its End Blocks return
  // their exits' codes.
  const std::string body = Between(text, "Sales {\n", "\n}\n");
  ASSERT_FALSE(body.empty()) << text;
  EXPECT_NE(body.find("UserApp$Sales$Begin:\n    goto UserApp$Sales$Add\n"), std::string::npos) << body;
  EXPECT_NE(body.find("UserApp$Sales$End:\n    __PBNAME__ := \"UserApp$Sales$End\"\n    Error := 0\n    return 101\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("UserApp$Sales$Failed:\n    __PBNAME__ := \"UserApp$Sales$Failed\"\n    Error := 0\n    return 101\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("    Count := Sales$Amount\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\nSales$EVENT$$:\n"), std::string::npos) << body;
  EXPECT_EQ(body.find("InitVoiceDBAddrs"), std::string::npos) << body;

  KxInitCompiler();
  std::string msg, out;
  ASSERT_EQ(Compile("CALLS", 0, &msg, &out), 0) << msg << "\n" << text;
  const auto result = wkldump::Validate(ReadBytes(out), wkldump::Kind::Run);
  EXPECT_TRUE(result.Valid()) << result.Text();
}

TEST_F(PageCallFixture, ALibraryOfTheCalledPageIsALibraryFile) {
  MakeProgram();
  Generate("CALLLIB", 1);
  KxInitCompiler();
  std::string msg, out;
  ASSERT_EQ(Compile("CALLLIB", 1, &msg, &out), 0) << msg;
  const auto bytes = ReadBytes(tmp.Local("CALLLIB.rll"));
  // Guards the two reads of the file's opening characters, which tell a library from a run file.
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 'L');
  EXPECT_EQ(bytes[1], '#');
  const auto result = wkldump::Validate(bytes, wkldump::Kind::Library);
  EXPECT_TRUE(result.Valid()) << result.Text();
}

TEST_F(PageCallFixture, ACallOfAMissingPageStopsTheGeneration) {
  MakeProgram();
  Symbol* call = p.FindSymbol("Order", TYPE_DAZOZERORU);
  ASSERT_NE(call, nullptr);
  // A call block keeps the name of its page in Comment, so overwriting it makes the call refer to
  // a page the program does not have.
  std::strcpy(static_cast<PBInstance*>(call->Variable)->Comment, "Gone");
  // Passing rc keeps Generate from failing the test on the very code that is expected.
  int rc = 0;
  Generate("GONE", 0, &rc);
  EXPECT_EQ(rc, codegen::kGenNoCalledPage);
  EXPECT_EQ(codegen::EncodeFailedBlock(), "Order");
  EXPECT_EQ(codegen::MissingCalledPage(), "Gone");
}

TEST(CodegenTemplate, ExpansionsOfThePages) {
  // Bare symbols are enough, as the expansion is steered by the page's name: Main gets the prefix
  // UserApp and another page its own name.
  Symbol main{}, sales{};
  std::strcpy(main.Name, "Main");
  std::strcpy(sales.Name, "Sales");
  // Options 5 and 4 differ in the lowest bit. With it the expansion holds the __TRACE__ lines, and
  // without it, as in the second half, they are gone.
  codegen::Generator().Options = 5;
  std::string traced;
  ASSERT_EQ(codegen::InstantiateEventTemplate(traced, &main), 0);
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(traced.rfind("UserApp$EVENT$$:\n    __LASTPBNAME__ := __PBNAME__\n    __PBNAME__ := \"UserApp$EVENT$$\"\n"
                         "    if (__TRACE__ = 1)\n        OTrace(__PBNAME__)\n    if (Error != 0) {\n", 0),
            0u);
  EXPECT_NE(traced.find("\nUserApp$HUNGUP$$:\n    return Done\n"), std::string::npos);
  EXPECT_EQ(traced.find("TOnHook"), std::string::npos) << "the Main handlers are never kept";
  codegen::Generator().Options = 4;
  std::string page;
  ASSERT_EQ(codegen::InstantiateEventTemplate(page, &sales), 0);
  EXPECT_EQ(page.rfind("Sales$EVENT$$:\n    __LASTPBNAME__ := __PBNAME__\n    __PBNAME__ := \"Sales$EVENT$$\"\n"
                       "    if (Error != 0) {\n", 0),
            0u);
  for (const char* label : {"goto Sales$ERROR$$", "goto Sales$HUNGUP$$", "\nSales$HUNGUP$$:", "\nSales$ERROR$$:"})
    EXPECT_NE(page.find(label), std::string::npos) << label;
}

}  // namespace

namespace {

CustomDazozEroruType* AddCustomType(TProgram& p, const char* name, const char* code) {
  auto* c = new CustomDazozEroruType{};
  std::strcpy(c->Name, name);
  // Allocated with malloc because the text may be replaced later by an editor's, and that frees
  // the old block with free. The new type goes to the head of the program's list.
  c->Code = static_cast<char*>(std::malloc(std::strlen(code) + 1));
  std::strcpy(c->Code, code);
  c->Next = p.CustomTypes;
  p.CustomTypes = c;
  return c;
}

TEST_F(CodegenFixture, ErrorMappingOfLabelsAndLines) {
  AddCustomType(p, "Count", "x := 1");
  AddCustomType(p, "ERROR", "x := 2");
  PBInstance* counter = Block("Counter", kCustomDazozEroruType);
  counter->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(counter->Comment, "Count");
  PBInstance* err = Block("Handler", kCustomDazozEroruType);
  err->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(err->Comment, "ERROR");
  Block("Plain", 126);
  // The expected line is the line after the label less the lines the generator wrote itself.
  // Ordinary custom code loses one, so 10 becomes 9, and one more with tracing, 8; the code of the
  // type ERROR loses three or four, giving 7 or 6. Prototypes lose one, 3 to 2.
  struct Case {
    const char* label;
    int line, label_line, trace;
    codegen::ErrorMapping::Where where;
    int expect_line;
    const char* message;
  } cases[] = {
      {"funcdefs:", 40, 3, 0, codegen::ErrorMapping::kDllPrototypes, 2,
       "Error on Line 2 of DLL Proto Defn: bad. Edit Now?"},
      {"UserApp$Counter", 80, 10, 0, codegen::ErrorMapping::kCustomCode, 9,
       "Error on line 9 of Custom DazozEroru \"Count\": bad"},
      {"UserApp$Counter", 80, 10, 1, codegen::ErrorMapping::kCustomCode, 8,
       "Error on line 8 of Custom DazozEroru \"Count\": bad"},
      {"UserApp$Handler", 80, 10, 0, codegen::ErrorMapping::kCustomCode, 7,
       "Error on line 7 of Custom DazozEroru \"ERROR\": bad"},
      {"UserApp$Handler", 80, 10, 1, codegen::ErrorMapping::kCustomCode, 6,
       "Error on line 6 of Custom DazozEroru \"ERROR\": bad"},
      {"UserApp$Plain", 81, 2, 0, codegen::ErrorMapping::kGenerated, 81, "Error @ 81 in the .WKL file: bad"},
      {"UserApp$Nobody", 82, 2, 0, codegen::ErrorMapping::kGenerated, 82, "Error @ 82 in the .WKL file: bad"},
      {"variables:", 5, 1, 0, codegen::ErrorMapping::kGenerated, 5, "Error @ 5 in the .WKL file: bad"},
  };
  // Labels that lead to no custom code, such as a plain block, an unknown block or the variables
  // section, keep the line number of the whole file.
  for (const Case& c : cases) {
    const codegen::ErrorMapping m = codegen::MapCompileError(&p, c.label, c.line, c.label_line, "bad", c.trace);
    EXPECT_EQ(m.Place, c.where) << c.label << " " << c.trace;
    EXPECT_EQ(m.Line, c.expect_line) << c.label << " " << c.trace;
    EXPECT_EQ(m.Message, c.message);
  }
}

// Records the editor windows the build opens, by the type they show ("dll"
// for the DLL definitions) and the line; no window is made.
struct RecordingHost : KXModelHost {
  std::vector<std::pair<std::string, int>> opened;
  bool MakeEditorWindow(HWND, const char* caption, char**, std::int32_t*, void** window, int line) override {
    const std::string c = caption;
    const std::string custom = "Custom DazozEroru / ";
    // The caption of a custom type's editor is a fixed beginning and the type's name. The name is
    // recorded; a caption without that beginning is recorded as dll.
    opened.push_back({c.rfind(custom, 0) == 0 ? c.substr(custom.size()) : "dll", line});
    *window = nullptr;
    return true;
  }
  void ShowEditorWindow(void*) override {}
  void UpdateEditorBuffer(void*) override {}
  void MoveEditorToLine(void*, int) override {}
  void CloseEditorWindow(void*) override {}
  bool EncryptPassword(const char*, unsigned char[8]) override { return false; }
};

struct BuildFixture : GoldenFixture {
  RecordingHost host;
  // Names for data kept elsewhere: the host's list and the library's global flag. Both are
  // references, so a check after a build sees the current state.
  std::vector<std::pair<std::string, int>>& moves = host.opened;
  const std::int32_t& error_flags = qrbAppErrorExists;
  void SetUp() override {
    GoldenFixture::SetUp();
    // These two are globals of the library, and an earlier failing build leaves them set.
    qrbAppErrorExists = 0;
    qrbClbFailure = 0;
    qrbSetModelHost(&host);
    // The system include files as first start installs them.
    const std::string inc = tmp.root + "/include";
    cvfs::MakeDirs(inc);
    for (const char* n : {"qembainc.wkl", "qembafunc.wkl", "sysinc.wkl", "sysfuncs.wkl"})
      cvfs::WriteFileAtomic(inc + "/" + n, ReadFile(std::string(KXMODEL_INCLUDE_FILES) + "/" + n));
    // Builds find their include files through this variable, and it names copies in the scratch
    // folder, so the tree's own files are not touched.
    setenv("KXSCE_INCLUDE", inc.c_str(), 1);
    KxInitCompiler();
    Symbol* begin_sym = nullptr;
    (void)begin_sym;
    PBInstance* begin = Block("Begin", 142);
    Block("Quit", 126);
    Join(begin, 0, "Quit");
  }
  void TearDown() override {
    // The host is a member of this fixture, so the library must let go of it before the fixture is
    // destroyed.
    qrbSetModelHost(nullptr);
    SetCustomTypeBeingEdited(nullptr);
    unsetenv("KXSCE_INCLUDE");
    GoldenFixture::TearDown();
  }
  std::string LogOf(const std::string& path) { return ReadFile(path); }
};

TEST_F(BuildFixture, PathsOfTheSourceList) {
  codegen::BuildPaths b;
  setenv("KXSCE_INCLUDE", "D:\\inc\\", 1);
  ASSERT_TRUE(codegen::MakeBuildPaths("C:\\APPS\\LIB.qrb", 1, 0, b));
  EXPECT_EQ(b.Include, "D:\\inc\\sysinc.wkl");
  EXPECT_EQ(b.Functions, "D:\\inc\\sysfuncs.wkl");
  EXPECT_EQ(b.Source, "C:\\APPS\\LIB.wkl");
  EXPECT_EQ(b.Output, "C:\\APPS\\LIB.rll");
  // The last flag picks the second pair of library include files, with st at the end of their
  // names. Source and output keep the program's path and change the extension, to wkl and to rll
  // for a library or run for an application.
  ASSERT_TRUE(codegen::MakeBuildPaths("C:\\APPS\\LIB.qrb", 1, 1, b));
  EXPECT_EQ(b.Include, "D:\\inc\\sysincst.wkl");
  EXPECT_EQ(b.Functions, "D:\\inc\\sysfunst.wkl");
  unsetenv("KXSCE_INCLUDE");
  // Without the variable: the folder of the application build's include
  // files, where first start puts both forms.
  codegen::BuildPaths app;
  ASSERT_TRUE(codegen::MakeBuildPaths("C:\\APPS\\DEMO.qrb", 0, 0, app));
  // Takes the folder from the application's result instead of naming it, because it depends on the
  // environment. Trailing separators are dropped so that exactly one is added back in the
  // comparison.
  std::string folder = app.Include.substr(0, app.Include.size() - std::strlen("qembainc.wkl"));
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  ASSERT_TRUE(codegen::MakeBuildPaths("C:\\APPS\\LIB.qrb", 1, 0, b));
  EXPECT_EQ(b.Include, folder + "\\sysinc.wkl");
  ASSERT_TRUE(codegen::MakeBuildPaths("C:\\APPS\\DEMO.qrb", 0, 0, b));
  EXPECT_EQ(b.Output, "C:\\APPS\\DEMO.run");
  EXPECT_NE(b.Include.find("qembainc.wkl"), std::string::npos);
  // The dot belongs to the folder, not to the file name. A path whose file has no extension is
  // refused instead of being cut at APPS.
  EXPECT_FALSE(codegen::MakeBuildPaths("C:\\APPS.D\\NOEXT", 0, 0, b));
}

TEST_F(BuildFixture, LibraryBuildsGiveALibraryFile) {
  std::ofstream log(tmp.Local("build.log"));
  // The fifth argument asks for a library and the sixth gives the build type, where 0 generates
  // and compiles.
  ASSERT_EQ(codegen::Build(&p, "C:\\APPS\\LIB.qrb", 0, 0, 1, 0, &log, 0, 0, 0), 0) << LogOf(tmp.Local("build.log"));
  const auto bytes = ReadBytes(winpath::ToLocal("C:\\APPS\\LIB.rll"));
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 'L');
  EXPECT_EQ(bytes[1], '#');
  EXPECT_TRUE(wkldump::Validate(bytes, wkldump::Kind::Library).Valid());
}

TEST_F(BuildFixture, TypesOneAndTwoDoOneHalf) {
  std::ofstream log(tmp.Local("build.log"));
  // Type 1 generates and stops, type 2 compiles the source it finds.
  EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\LIB.qrb", 0, 0, 1, 1, &log, 0, 0, 0), 0);
  EXPECT_FALSE(ReadFile(winpath::ToLocal("C:\\APPS\\LIB.wkl")).empty());
  EXPECT_TRUE(ReadFile(winpath::ToLocal("C:\\APPS\\LIB.rll")).empty()) << "type 1 never compiles";
  // Type 2 compiles what is there: a source changed by hand is compiled as it is.
  cvfs::WriteFileAtomic(winpath::ToLocal("C:\\APPS\\LIB.wkl"), "functions:\n");
  EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\LIB.qrb", 0, 0, 1, 2, &log, 0, 0, 0), 0);
  EXPECT_EQ(ReadFile(winpath::ToLocal("C:\\APPS\\LIB.wkl")), "functions:\n") << "type 2 never generates";
}

TEST_F(BuildFixture, DllPrototypeErrorsAreLoggedWithTheirLine) {
  const char* dll = "\tinteger Good1()\n\tinteger Good2()\n\tinteger Bad(nonsense x)\n";
  p.DllText = static_cast<char*>(std::malloc(std::strlen(dll) + 1));
  std::strcpy(p.DllText, dll);
  {
    // The stream has a block of its own, so that it is closed and its text on disk before the log
    // is read.
    std::ofstream log(tmp.Local("build.log"));
    EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\LIB.qrb", 0, 0, 1, 0, &log, 0, 0, 0), 1);
  }
  const std::string text = LogOf(tmp.Local("build.log"));
  EXPECT_EQ(text.rfind("ERROR: Error on Line ", 0), 0u) << text;
  EXPECT_NE(text.find(" of DLL Proto Defn: "), std::string::npos) << text;
  // The flag stays set after the failed build, which is how the rest of the library learns of it.
  EXPECT_EQ(error_flags, 1);
  EXPECT_TRUE(moves.empty()) << "a logged build moves no DLL editor";
  // The compiler was reset: the next build starts clean.
  std::free(p.DllText);
  p.DllText = nullptr;
  std::ofstream log(tmp.Local("build2.log"));
  EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\LIB.qrb", 0, 0, 1, 0, &log, 0, 0, 0), 0);
}

TEST_F(BuildFixture, CustomCodeErrorsMoveItsEditorInteractively) {
  AddCustomType(p, "Count", "this is not code");
  PBInstance* c = Block("Counter", kCustomDazozEroruType);
  c->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(c->Comment, "Count");
  wintest::ExpectBox("Corvala", "", 1);
  // No log is given, which makes the build interactive: it shows a message box and opens the
  // editor on the faulty code instead of writing a line.
  EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\DEMO.qrb", 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, "Count");
  EXPECT_EQ(moves[0].second, 1) << "the code's first line";
}

// The editor windows of the program's texts, as the editor library keeps
// them: the window holds the caller's buffer and writes the typed text back
// into it when asked.
struct FakeEditors : KXModelHost {
  struct Window {
    // The address of the owner's text pointer, not the text, so that writing back can put a new
    // block in its place and the owner sees it.
    char** buffer;
    std::string typed;
    int line = -1;
    int shown = 0;
  };
  // Windows are kept here until the destructor clears the list. The unique_ptr keeps a window's
  // address fixed while the list grows, as the library holds that address.
  static std::vector<std::unique_ptr<Window>>& All() {
    static std::vector<std::unique_ptr<Window>> w;
    return w;
  }
  bool MakeEditorWindow(HWND, const char*, char** buffer, std::int32_t*, void** window, int line) override {
    All().push_back(std::make_unique<Window>(Window{buffer, "", line}));
    *window = All().back().get();
    return true;
  }
  void UpdateEditorBuffer(void* window) override {
    Window* w = static_cast<Window*>(window);
    // The new text is complete before the old block is freed, and both use malloc and free, in
    // keeping with how AddCustomType allocates a code text.
    char* copy = static_cast<char*>(std::malloc(w->typed.size() + 1));
    std::memcpy(copy, w->typed.c_str(), w->typed.size() + 1);
    std::free(*w->buffer);
    *w->buffer = copy;
  }
  void MoveEditorToLine(void* window, int line) override { static_cast<Window*>(window)->line = line; }
  void ShowEditorWindow(void* window) override { ++static_cast<Window*>(window)->shown; }
  void CloseEditorWindow(void*) override {}
  bool EncryptPassword(const char*, unsigned char[8]) override { return false; }
  KXModelHost* previous = qrbModelHost();
  FakeEditors() { qrbSetModelHost(this); }
  ~FakeEditors() override {
    qrbSetModelHost(previous);
    SetCustomTypeBeingEdited(nullptr);
    All().clear();
  }
};

TEST_F(BuildFixture, OpenEditorsTextIsWhatTheBuildCompiles) {
  FakeEditors editors;
  AddCustomType(p, "Bump", "old code");
  PBInstance* c = Block("Counter", kCustomDazozEroruType);
  c->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(c->Comment, "Bump");
  ASSERT_EQ(OpenDllEditor(&p, 0), 1);
  // The custom editor opens on the type that is being edited, so the type is chosen before the
  // editor is opened.
  SetCustomTypeBeingEdited(FindCustomDazozEroruType(p.CustomTypes, "Bump"));
  ASSERT_EQ(OpenCustomDazozEroruEditor(&p, 0), 1);
  ASSERT_EQ(FakeEditors::All().size(), 2u);
  // The windows are in the order of opening: 0 is the DLL text and 1 the custom code.
  FakeEditors::All()[0]->typed = "\tinteger Typed()\n";
  FakeEditors::All()[1]->typed = "Error := 0";
  std::ofstream log(tmp.Local("build.log"));
  ASSERT_EQ(codegen::Build(&p, "C:\\APPS\\DEMO.qrb", 0, 0, 0, 1, &log, 0, 0, 0), 0);
  const std::string text = ReadFile(winpath::ToLocal("C:\\APPS\\DEMO.wkl"));
  // The typed text must be in the source although nothing here saved it, so the build itself has
  // asked the windows for their text. The CR LF is there because this file is read raw.
  EXPECT_NE(text.find("\tinteger Typed()\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Error := 0\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("old code"), std::string::npos);
}

TEST_F(BuildFixture, ErrorsMoveTheEditorsOfTheirText) {
  FakeEditors editors;
  AddCustomType(p, "Bump", "this is not code");
  AddCustomType(p, "Other", "Error := 0");
  PBInstance* c = Block("Counter", kCustomDazozEroruType);
  c->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(c->Comment, "Bump");
  // One box is announced per run, so a build that shows none fails as well.
  auto build = [&] {
    wintest::ExpectBox("Corvala", "", 1);
    EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\DEMO.qrb", 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
  };
  // Open on another type: brought to the front, left where it is.
  SetCustomTypeBeingEdited(FindCustomDazozEroruType(p.CustomTypes, "Other"));
  ASSERT_EQ(OpenCustomDazozEroruEditor(&p, 0), 1);
  // The build writes the window's text back into its type. Left empty, typed would blank the code
  // of Other; this way the type keeps what it had and the error comes from Bump alone.
  FakeEditors::All()[0]->typed = "Error := 0";
  build();
  ASSERT_EQ(FakeEditors::All().size(), 1u);
  EXPECT_EQ(FakeEditors::All()[0]->shown, 1);
  EXPECT_EQ(FakeEditors::All()[0]->line, 0);
  // Closed: the editor opens on the erring type at the line.
  p.CustomEditorOpen = 0;
  build();
  ASSERT_EQ(FakeEditors::All().size(), 2u);
  EXPECT_EQ(FakeEditors::All()[1]->line, 1);
  EXPECT_STREQ(CustomTypeBeingEdited()->Name, "Bump");
  // Open on that type: brought to the front and moved to the line.
  FakeEditors::All()[1]->typed = "still not code";
  FakeEditors::All()[1]->line = -1;
  build();
  EXPECT_EQ(FakeEditors::All().size(), 2u);
  EXPECT_EQ(FakeEditors::All()[1]->shown, 1);
  EXPECT_EQ(FakeEditors::All()[1]->line, 1);
  p.CustomEditorOpen = 0;
}

TEST_F(BuildFixture, FailedGenerationLogsOneLine) {
  PBInstance* end = Block("Stop", 181);  // an End Block whose page has no such exit
  (void)end;
  {
    std::ofstream log(tmp.Local("build.log"));
    EXPECT_EQ(codegen::Build(&p, "C:\\APPS\\LIB.qrb", 0, 0, 0, 0, &log, 0, 0, 0), 1);
  }
  // Compared as a whole, so a second line in the log would fail the test too.
  EXPECT_EQ(LogOf(tmp.Local("build.log")), "ERROR: Internal Error #2, contact the technical support staff\n");
  EXPECT_EQ(error_flags, 1);
}

}  // namespace

namespace {

// The system include files in the tree against what the generator names:
// a routine missing, or declared with another argument count, fails here
// rather than in a user's compile.
TEST(CodegenIncludes, DeclareWhatTheGeneratorNames) {
  const std::string dir = KXMODEL_INCLUDE_FILES;
  for (int library : {0, 1}) {
    const std::string inc = ReadFile(dir + (library ? "/sysinc.wkl" : "/qembainc.wkl"));
    const std::string fun = ReadFile(dir + (library ? "/sysfuncs.wkl" : "/qembafunc.wkl"));
    ASSERT_FALSE(inc.empty());
    std::map<std::string, int> declared;
    // Starts at the function declarations, so that structure members and variables before them are
    // not taken for routines.
    std::istringstream lines(inc.substr(inc.find("\nfuncdefs:\n")));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string head = line.substr(0, open);
      // The name is the last word before the parenthesis, and the parameters are counted by their
      // commas: integer Add(integer a, integer b) is stored as Add with 2. Empty parentheses give
      // 0, which a count of commas plus one would miss.
      const std::string name = head.substr(head.rfind(' ') + 1);
      const std::string params = line.substr(open + 1, close - open - 1);
      declared[name] = params.empty() ? 0 : 1 + static_cast<int>(std::count(params.begin(), params.end(), ','));
    }
    for (const auto& [name, count] : codegen::GeneratedRoutines()) {
      ASSERT_TRUE(declared.count(name)) << name << " is not declared";
      EXPECT_EQ(declared[name], count) << name;
      // A body is recognised by the name on a line of its own with the opening brace below it, so
      // a mere call of the routine does not count.
      EXPECT_NE(fun.find("\n" + name + "\n{\n"), std::string::npos) << name << " has no body";
    }
    // Goes through the built-in structure types and looks for their definitions in the same form.
    // The types listed are left out, and so are those whose name contains a blank, which could not
    // stand as a single word.
    for (int t = 1; t < kBuiltinTypeCount; ++t)
      if (IsStructureType(t) && t != 17 && t != 30 && t != 34 && t != 35 && t != 41 && t != 43 && t != 46 &&
          !std::strchr(TypeNames[t], ' ')) {
        EXPECT_NE(inc.find(std::string("\n") + TypeNames[t] + "\n{\n"), std::string::npos) << TypeNames[t];
      }
    EXPECT_EQ(inc.find("start ") != std::string::npos, library == 0) << "only applications have a start";
    // The files are the generator's own list, so that none drifts from it.
    EXPECT_EQ(inc, codegen::SystemIncludeText(library));
    EXPECT_EQ(fun, codegen::SystemFunctionsText(library));
  }
  EXPECT_EQ(ReadFile(dir + "/sysincst.wkl"), ReadFile(dir + "/sysinc.wkl"));
  EXPECT_EQ(ReadFile(dir + "/sysfunst.wkl"), ReadFile(dir + "/sysfuncs.wkl"));
}

}  // namespace

#include <win/setup.h>

namespace {

TEST(CodegenIncludes, FirstStartInstallsThem) {
  TempTree tmp;
  std::string saved_data, saved_config;
  if (const char* v = std::getenv("XDG_DATA_HOME")) saved_data = v;
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) saved_config = v;
  setenv("XDG_DATA_HOME", (tmp.root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmp.root + "/config").c_str(), 1);
  // With either variable set, the include files could be looked for elsewhere, and this test is
  // about the folder that first start fills.
  unsetenv("KXSCE_INCLUDE");
  unsetenv("QRB");
  std::string error;
  EXPECT_TRUE(winsetup::EnsureFirstStart(&error)) << error;
  // Compares content, so a file that was installed but cut short or changed fails as well.
  for (const char* n : {"qembainc.wkl", "qembafunc.wkl", "sysinc.wkl", "sysfuncs.wkl", "sysincst.wkl", "sysfunst.wkl"})
    EXPECT_EQ(ReadFile(winpath::IncludeDir() + "/" + n), ReadFile(std::string(KXMODEL_INCLUDE_FILES) + "/" + n)) << n;
  codegen::BuildPaths b;
  ASSERT_TRUE(codegen::MakeBuildPaths("C:\\APPS\\DEMO.qrb", 0, 0, b));
  EXPECT_EQ(ReadFile(b.Include), ReadFile(std::string(KXMODEL_INCLUDE_FILES) + "/qembainc.wkl"))
      << "the application pair is found through IncludeDir";
  if (saved_data.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  if (saved_config.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

}  // namespace

#include <kxmodel/report.h>

namespace {

TEST_F(CodegenFixture, ReportTextsOfTheSampleProgram) {
  AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
  PBInstance* begin = Block("Begin", 142);
  PBInstance* set = Block("SetCount", 27);
  PBInstance* sql = Block("Connect", 163);
  Block("Quit", 126);
  Join(begin, 0, "SetCount");
  Set(set, 0, "Count");
  Set(set, 1, "'5");
  Join(set, 0, "Quit");
  Filler{p}.Fill(sql);
  Set(sql, 3, "Secret99");
  const std::vector<std::string> lines = report::BlockInfoReportLines(&p);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_EQ(all.find("Secret99"), std::string::npos) << all;
  // A block's part of the report has its name and type, one line per row with label, value and
  // type between tabs, and the blocks that jump to it. Nothing leads to Begin, so its list is
  // empty; SetCount lists Begin.
  const std::string start = std::string("Begin [") + DazozEroruDisplayName(142) + "]\nGoto : \tSetCount \tDazozEroru\n"
                            "REFERENCES: \n";
  EXPECT_NE(all.find(start), std::string::npos) << all;
  const std::string assign = std::string("SetCount [") + DazozEroruDisplayName(27) +
                             "]\nAssign to : \tCount \tinteger\nThe Value of : \t'5 \t*STRING\nGoto : \tQuit \tDazozEroru\n"
                             "REFERENCES: Begin\n";
  EXPECT_NE(all.find(assign), std::string::npos) << all;
  EXPECT_NE(all.find(std::string("Quit [") + DazozEroruDisplayName(126) + "]\nREFERENCES: "), std::string::npos);
  EXPECT_EQ(lines[0], "DAZOZERORU REPORT");

  report::ReportTables tables;
  auto fields = report::AppReportFields(&p, "Connect", tables);
  bool masked = false;
  for (const auto& [label, value] : fields) {
    EXPECT_NE(value, "Secret99");
    // The row must be present with asterisks. Leaving the password out altogether would pass the
    // checks for the clear text, but not this one.
    masked = masked || (label == "Password" && value == "******");
  }
  EXPECT_TRUE(masked);
  // An unknown name and a block with no values to show still give one entry each, so a caller can
  // read the first one without testing for an empty list.
  EXPECT_EQ(report::AppReportFields(&p, "Nobody", tables)[0].first, "Unknown");
  EXPECT_EQ(report::AppReportFields(&p, "Quit", tables)[0].first, "None");
}

}  // namespace

namespace {

// The application report's coded values and secrets, by the block kind
// the designer sets up.
TEST_F(CodegenFixture, ApplicationReportValuesOfTheKinds) {
  PBInstance* menu = Block("Menu1", 402);
  PBInstance* check = Block("Check", 411);
  Set(menu, 15, "0");
  Set(menu, 16, "5000");
  Set(check, 1, "'abc");
  // Gives item numbers their texts: the 7 stored in row 14 is to be shown as Welcome. The list
  // ends at the entry with kComboEnd.
  static const report::ComboStruct voices[] = {{7, "Welcome"}, {report::kComboEnd, nullptr}};
  Set(menu, 14, "7");
  // The kind decides how a stored value is read. Row 16 holds 5000, which the menu kind shows as
  // Default Prompt, while kind 0 shows the number as it is.
  struct Case {
    const char* block;
    int kind;
    const char* label;
    const char* value;
  } cases[] = {
      {"Menu1", 4, "Menu choices", "Welcome"},
      {"Menu1", 4, "No response", "None Selected"},
      {"Menu1", 4, "Invalid choice", "Default Prompt"},
      {"Menu1", 4, "Max no responses", "Disabled"},
      {"Check", 5, "Password Entry 1", "******"},
      {"Check", 5, "Confirmation Entry 1", ""},
      {"Menu1", 0, "Invalid choice", "5000"},
  };
  for (const Case& c : cases) {
    report::ReportTables tables;
    tables.Kind = c.kind;
    tables.VoiceItems = voices;
    // Without this flag a label that is absent from the report would pass, since the comparison in
    // the loop would not run.
    bool found = false;
    for (const auto& [label, value] : report::AppReportFields(&p, c.block, tables)) {
      if (label != c.label) continue;
      found = true;
      EXPECT_EQ(value, c.value) << c.block << " " << c.label << " kind " << c.kind;
    }
    EXPECT_TRUE(found) << c.label;
  }
}

TEST_F(CodegenFixture, AnExitClearedToEmptyTextWritesNoJump) {
  PBInstance* begin = Block("Begin", 142);
  PBInstance* next = Block("Next", 10);
  Block("Quit", 126);
  Join(begin, 0, "Next");
  Filler{p}.Fill(next);
  const PBV* table = DazozEroruVerifyTable(10, next);
  SymbolRef* exit = InstanceSlot(next, table[1].FieldOffset);
  ASSERT_NE(exit, nullptr);
  // The reference to Quit is taken off the counts while the slot still names it, then its data is
  // released; clearing the slot first would leave the count too high.
  p.CountSymbolRef(exit, 0);
  ReleaseSymbolRefData(*exit);
  *exit = SymbolRef{};
  // One zero byte is an empty text held as a constant. This is not the same as a cleared slot,
  // whose pointer is null, and it must not produce a jump to a label without a name.
  exit->ConstPtr = std::calloc(1, 1);
  const std::string text = Generate("EMPTY");
  EXPECT_EQ(text.find("goto UserApp$\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    if(Done = D_NOTFOUND) goto UserApp$Quit\n"), std::string::npos) << text;
  KxInitCompiler();
  std::string msg;
  EXPECT_EQ(Compile("EMPTY", 0, &msg), 0) << msg;
}

}  // namespace

namespace {

TEST_F(GoldenFixture, EventHandlerAndCustomBlockByteForByte) {
  AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
  AddCustomType(p, "Bump", "Count := Count + 1");
  PBInstance* begin = Block("Begin", 142);
  PBInstance* counter = Block("Counter", kCustomDazozEroruType);
  counter->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(counter->Comment, "Bump");
  // The name of this block is what matters: it supplies the handler for errors on the main page,
  // which the stored text contains.
  Block("ERROR", 126);
  Block("Quit", 126);
  Join(begin, 0, "Counter");
  Join(counter, 0, "Quit");
  // The custom code names Count: a reference the program counts.
  ++p.FindSymbol("Count", TYPE_INTEGER)->RefCnt;
  int rc = -1;
  const std::string text = GenerateAt("C:\\APPS\\EVT.wkl", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(MaskBuild(text), ReadFile(std::string(KXMODEL_CODEGEN_GOLDEN) + "/event_custom.wkl"));
  // And the compiler takes it with the system include files.
  EXPECT_EQ(CompileAt("EVT"), "");
}

}  // namespace

namespace {

// Main: Begin -> Menu1 (keys 1 and 2, the sentence Hello as its menu
// prompt) -> Order, a call of page Sales with the constant 5 and Hello ->
// Quit. Sales: Begin -> Add (Count := its parameter Amount) -> its End Block
// Done. The expected text is worked out from the rules by hand.
TEST_F(GoldenFixture, MenuCalledPageAndSentenceByteForByte) {
  AddVariable(p, "Count", TYPE_INTEGER)->Scope = 3;
  AddVariable(p, "Hello", TYPE_VOICESENTENCE);
  Symbol* sales = nullptr;
  ASSERT_EQ(p.CreateSymbol(sales, "Sales", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 1), 0);
  for (auto [name, type] : {std::pair{"Sales$Amount", TYPE_INTEGER}, std::pair{"Sales$Greet", TYPE_VOICESENTENCE}})
    AddVariable(p, name, type)->Scope = 2;
  PageInterface iface;
  iface.Parameter("Amount", TYPE_INTEGER);
  iface.Parameter("Greet", TYPE_VOICESENTENCE);
  iface.Exit("Done");
  static_cast<PageRecord*>(sales->Variable)->Interface = iface.Finish();
  // Declared after the interface rows, so it runs before they are destroyed and the page is not
  // left pointing at them.
  struct Unhook {
    Symbol* page;
    ~Unhook() { static_cast<PageRecord*>(page->Variable)->Interface = EmptyInterfaceTable(); }
  } unhook{sales};

  PBInstance* begin = Block("Begin", 142);
  PBInstance* menu = Block("Menu1", 402);
  PBInstance* order = AddBlock(p, "Order", kPageCallType);
  order->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(order->Comment, "Sales");
  Block("Quit", 126);
  Join(begin, 0, "Menu1");
  Set(menu, 0, "Order");
  Set(menu, 1, "Quit");
  Set(menu, 14, "Hello");
  // Rows 17 and 18 take constants, hence the apostrophes; the sentence Hello in row 14 and the
  // targets in rows 0 and 1 are names.
  Set(menu, 17, "'3");
  Set(menu, 18, "'2");
  TDazozEroruEntries call(order, 0, iface.rows.data(), 0, &p);
  ASSERT_EQ(call.SetFromText(0, "'5"), 1);
  ASSERT_EQ(call.SetFromText(1, "Hello"), 1);
  ASSERT_EQ(call.SetFromText(2, "Quit"), 1);

  PBInstance* sub_begin = Block("Sales$Begin", 142);
  PBInstance* add = Block("Sales$Add", 27);
  PBInstance* done = Block("Sales$Done", 181);
  done->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(done->Comment, "Done");
  Set(sub_begin, 0, "Sales$Add");
  Set(add, 0, "Count");
  Set(add, 1, "Sales$Amount");
  Join(add, 0, "Sales$Done");

  int rc = -1;
  const std::string text = GenerateAt("C:\\APPS\\MENU.wkl", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(MaskBuild(text), ReadFile(std::string(KXMODEL_CODEGEN_GOLDEN) + "/menu_call.wkl"));
  EXPECT_EQ(CompileAt("MENU"), "");
}

// The block forms store an item row left at "none" as an empty item number:
// such a row is written as holding no value, and the source compiles.
TEST_F(GoldenFixture, AnItemRowLeftAtNoneIsWrittenAsNoValue) {
  PBInstance* begin = Block("Begin", 142);
  PBInstance* welcome = Block("Welcome", 393);
  PBInstance* menu = Block("Menu1", 402);
  Block("Quit", 126);
  Join(begin, 0, "Welcome");
  for (PBInstance* b : {welcome, menu}) {
    const PBV* table = DazozEroruVerifyTable(b->FuncType, b);
    ASSERT_NE(table, nullptr);
    for (int r = 0; table[r].Name[0]; ++r) {
      if (table[r].UIElement != PBV_EDIT || table[r].ScalarType != TYPE_VOICESENTENCE) continue;
      SymbolRef* slot = InstanceSlot(b, table[r].FieldOffset);
      ASSERT_NE(slot, nullptr);
      // Five zero bytes: the size that ScalarSize gives for a voice sentence, holding an empty
      // item number.
      slot->ConstPtr = std::calloc(1, 5);
      slot->ConstType = TYPE_VOICESENTENCE;
    }
  }
  Join(welcome, 0, "Menu1");
  Set(menu, 0, "Quit");
  Set(welcome, 1, "'1");
  Set(menu, 17, "'1");
  Set(menu, 18, "'1");
  int rc = -1;
  const std::string text = GenerateAt("C:\\APPS\\NONE.wkl", &rc);
  ASSERT_EQ(rc, 0);
  // The announcement has one such row in front and the menu three; all of them have to appear as
  // no_value for the call to keep its number of arguments.
  EXPECT_NE(text.find("QEMBA_vB_ANNOUNCE(no_value,"), std::string::npos) << text;
  EXPECT_NE(text.find("QEMBA_vB_MENU(no_value,no_value,no_value,"), std::string::npos) << text;
  EXPECT_EQ(CompileAt("NONE"), "") << text;
}

}  // namespace

#include <QImage>
#include <QProcess>
#include <kxbuf/printstate.h>
#include <win/print.h>
#include <win/profile.h>
#include <win/testpixels.h>

namespace {

using wintest::DarkPixels;

struct PrintFixture : CodegenFixture {
  std::string pdf;
  void SetUp() override {
    CodegenFixture::SetUp();
    pdf = tmp.Local("report.pdf");
    // Makes a file printer the default device, with the scratch path as its port, so a print job
    // ends up in the PDF that the tests read. TearDown removes the entry again.
    WriteProfileStringA("windows", "device", ("Report PDF,winspool," + pdf).c_str());
    kxbuf::PrintState::SetTestPageLimit(0);
  }
  void TearDown() override {
    WriteProfileStringA("windows", "device", nullptr);
    kxbuf::PrintState::SetTestPageLimit(0);
    // The report's tables for the next block are global too and are emptied, so that no later
    // report uses them.
    report::NextBlockTables() = report::ReportTables{};
    CodegenFixture::TearDown();
  }
  // Page n of the printed file as an image; null without the converter.
  QImage Page(int n) {
#ifdef CORVALA_PDFTOPPM
    const std::string prefix = tmp.Local("page" + std::to_string(n));
    QProcess conv;
    // First and last page are the same number, and singlefile keeps the converter from adding a
    // page number, so the image is found under the prefix with .png.
    conv.start(CORVALA_PDFTOPPM, {"-png", "-r", "96", "-f", QString::number(n), "-l", QString::number(n),
                                  "-singlefile", QString::fromStdString(pdf), QString::fromStdString(prefix)});
    if (!conv.waitForFinished(60000) || conv.exitCode() != 0) return QImage();
    QImage img(QString::fromStdString(prefix + ".png"));
    if (const char* keep = std::getenv("CG_REPORT_SHOTS")) img.save(QString(keep) + "/page" + QString::number(n) + ".png");
    return img;
#else
    (void)n;
    return QImage();
#endif
  }
  // A file that was printed begins with the PDF signature; a missing file reads as empty text and
  // gives false.
  bool Printed() { return ReadFile(pdf).rfind("%PDF-", 0) == 0; }
};

TEST_F(PrintFixture, BlockInformationReportPrintsToTheJob) {
  MakeSmallProgram();
  PBInstance* sql = Block("Connect", 163);
  Filler{p}.Fill(sql);
  Set(sql, 3, "Secret99");
  report::PrintBlockInfoReport(&p);
  ASSERT_TRUE(Printed());
  EXPECT_EQ(ReadFile(pdf).find("Secret99"), std::string::npos);
  const QImage page = Page(1);
  if (page.isNull()) GTEST_SKIP() << "pdftoppm not found";
  // Text is looked for as a number of dark pixels in a part of the page, which holds whatever font
  // is used. The first area is the upper left corner, 300 by 80 pixels.
  EXPECT_GT(DarkPixels(page, QRect(0, 0, 300, 80)), 50) << "the title near the top";
  EXPECT_GT(DarkPixels(page, QRect(0, 80, 400, 400)), 300) << "headings and rows";
}

TEST_F(PrintFixture, AJobThatCannotStartAPagePrintsNothing) {
  MakeSmallProgram();
  // The first page cannot be started: nothing is printed, nothing crashes.
  kxbuf::PrintState::SetTestPageLimit(-1);
  // The report must return on its own when its first page is refused, without a file and without a
  // message box, which TearDown would notice.
  report::PrintBlockInfoReport(&p);
  EXPECT_FALSE(Printed());
}

TEST_F(PrintFixture, ApplicationReportFieldsBreakPagesWithAFramedFooter) {
  MakeSmallProgram();
  PBInstance* sql = Block("Connect", 163);
  Filler{p}.Fill(sql);
  Set(sql, 3, "Secret99");
  PBInstance* doc = Block("Document", 149);
  // A long value without a blank gives the line breaking no place to break at, so it has to be cut
  // by width.
  Set(doc, 0, ("'" + std::string(120, 'x')).c_str());
  kxbuf::PrintState job(nullptr);
  ASSERT_NE(job.begin_job("Application report"), 0);
  HDC dc = job.get_printer_dc(0);
  // Both are passed by address and moved on by PrintAppBlock: y to where the next block begins,
  // page to the number of the page it ended on.
  int y = 200, page = 1;
  for (const char* name : {"Begin", "SetCount", "Connect", "Quit", "Nobody"})
    ASSERT_EQ(report::PrintAppBlock(&p, name, dc, &job, &y, &page), 0) << name;
  EXPECT_EQ(job.pages(), 1);
  // A path without blanks is cut into pieces of the column's width: its row
  // takes more lines than one.
  const int before_doc = y;
  // Quit has no values to show and prints a single line, so the distance it moves y is used as the
  // line height from here on.
  ASSERT_EQ(report::PrintAppBlock(&p, "Quit", dc, &job, &y, &page), 0);
  const int none_line = y - before_doc;  // "None": one line
  const int at = y;
  ASSERT_EQ(report::PrintAppBlock(&p, "Document", dc, &job, &y, &page), 0);
  EXPECT_GT(y - at, 0);
  // Near the page's end the next block goes on to a new page, and the page
  // that ends is framed and numbered.
  y = GetDeviceCaps(dc, VERTRES) - 4 * none_line - none_line / 2;
  ASSERT_EQ(report::PrintAppBlock(&p, "SetCount", dc, &job, &y, &page), 0);
  EXPECT_EQ(job.pages(), 2);
  EXPECT_EQ(page, 2);
  EXPECT_LT(y, GetDeviceCaps(dc, VERTRES) / 4) << "the rows went on at the top of the new page";
  // The job has to be ended before the file is read, as the document is completed at that point.
  ASSERT_NE(job.end_job(), 0);
  ASSERT_TRUE(Printed());
  EXPECT_EQ(ReadFile(pdf).find("Secret99"), std::string::npos);
  const QImage first = Page(1);
  if (first.isNull()) GTEST_SKIP() << "pdftoppm not found";
  const int lh = none_line;
  // A strip beside the left edge, half the page high. More dark pixels than a quarter of the
  // page's height means a line that runs through most of it: on a page 1000 high, over 250 in a
  // strip of 500.
  EXPECT_GT(DarkPixels(first, QRect(lh, first.height() / 4, 2 * lh, first.height() / 2)), first.height() / 4)
      << "the frame's left edge";
  EXPECT_GT(DarkPixels(first, QRect(first.width() / 3, first.height() - 2 * lh, first.width() / 3, 2 * lh)), 20)
      << "the footer";
}

TEST_F(PrintFixture, APageThatCannotStartStopsTheCell) {
  MakeSmallProgram();
  // The job may have one page, so the change to a second one, forced by starting 10 units above
  // the bottom, is refused.
  kxbuf::PrintState::SetTestPageLimit(1);
  kxbuf::PrintState job(nullptr);
  ASSERT_NE(job.begin_job("Application report"), 0);
  HDC dc = job.get_printer_dc(0);
  int y = GetDeviceCaps(dc, VERTRES) - 10, page = 1;
  // The result is 0 all the same: the block stops printing without reporting an error. The page
  // number has moved on to 2, while the job still counts one page.
  EXPECT_EQ(report::PrintAppBlock(&p, "SetCount", dc, &job, &y, &page), 0);
  EXPECT_EQ(job.pages(), 1);
  EXPECT_EQ(page, 2) << "the first page was framed and numbered";
}

}  // namespace
