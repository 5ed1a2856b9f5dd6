/*
 * Feeds small resource scripts to the compiler and checks the compiled bytes, the resource names
 * and the error texts. Script tests go through CompileScript, which serves included and referenced
 * files from a map, so paths and contents are fixed by the test. Compiled dialogs and menus are
 * read back with the wintpl parser, which checks the two sides against each other. The RcFiles
 * fixture instead writes real files to a temporary folder, because only then does the default file
 * reader run. The long table tests pair a bad script with its message, and limits are tried from
 * both sides: the last accepted depth and the first refused one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <win/templates.h>

#include "compiler.h"

namespace {

// Compiles a script with in-memory files.
rc::Result CompileScript(const std::string& script, std::map<std::string, std::string> files = {}) {
  // The script is named t.rc and lives in /src, so a plain file name is looked up as /src/name,
  // and /inc is the one extra include folder.
  rc::Options o;
  o.includeDirs = {"/inc"};
  // The map is captured by copy, so the reader owns its files. A missing path returns false with
  // the error string untouched, which the reader's contract takes as "no such file" and lets the
  // search go on to the next folder.
  o.readFile = [files](const std::string& path, std::string& out, std::string&) {
    auto it = files.find(path);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  };
  return rc::CompileText(script, "t.rc", "/src", o);
}

// Matches only resources with a numeric type and a numeric name. The pointer points into
// r.resources, so it lasts no longer than the Result, and null means no match.
const rc::Resource* Find(const rc::Result& r, uint16_t type, uint16_t id) {
  for (const rc::Resource& x : r.resources)
    if (x.typeId == type && x.nameIsId && x.nameId == id) return &x;
  return nullptr;
}

// Walks a string block, where each entry is a 16-bit little-endian length followed by that many
// bytes with no terminator. An empty slot still takes its two length bytes: with slot 0 empty,
// slot 1 starts at byte 2. The index must be one of the block's sixteen slots, since the walk has
// no other end.
std::string StringEntry(const rc::Resource& block, int index) {
  size_t p = 0;
  for (int i = 0;; ++i) {
    size_t n = block.data[p] | (block.data[p + 1] << 8);
    if (i == index) return std::string(block.data.begin() + static_cast<long>(p) + 2,
                                       block.data.begin() + static_cast<long>(p + 2 + n));
    p += 2 + n;
  }
}

// A string id picks block id / 16 + 1 and slot id % 16: 1 goes to block 1 slot 1, 17 to block 2
// slot 1 and 31 to block 2 slot 15. The script also mixes entries with and without a comma, an L
// prefix, adjacent strings that join, and a C prototype in the header that must be passed over.
TEST(ResourceCompiler, StringBlocksOfSixteen) {
  rc::Result r = CompileScript(
      "#include \"ids.h\"\n"
      "STRINGTABLE DISCARDABLE\nBEGIN\n  IDS_A \"first\"\n  17, \"tab\\there \"\"q\"\" \\x41\\101\"\n"
      "  31 L\"wide\" \" joined\"\nEND\n",
      {{"/src/ids.h", "#ifndef IDS_H\n#define IDS_H\n#define IDS_A (0 + 1)\nint f(void);\n#endif\n"}});
  ASSERT_TRUE(r.ok) << r.error;
  const rc::Resource* b0 = Find(r, 6, 1);
  const rc::Resource* b1 = Find(r, 6, 2);
  ASSERT_TRUE(b0 && b1);
  EXPECT_EQ(StringEntry(*b0, 1), "first");
  // Id 0 was not given, yet its slot must exist with length zero, or the later strings would move
  // to other ids.
  EXPECT_EQ(StringEntry(*b0, 0), "");
  // The script text holds a \t escape, a doubled quote for one quote, and the letter A written
  // once in hex (\x41) and once in octal (\101).
  EXPECT_EQ(StringEntry(*b1, 1), "tab\there \"q\" AA");
  EXPECT_EQ(StringEntry(*b1, 15), "wide joined");
  // The script came from memory, so only the header that was really read counts as a build input.
  EXPECT_EQ(r.inputs, (std::vector<std::string>{"/src/ids.h"}));
}

// MODE is 2, so the #elif branch is the one taken. The "broken" lines would be errors if parsed,
// which proves that skipped branches are not read as statements.
TEST(ResourceCompiler, ConditionalsAndIncludeSearch) {
  rc::Result r = CompileScript(
      "#define MODE 2\n"
      "#if MODE == 1\nbroken here\n#elif defined(MODE) && MODE > 1\n#include <more.h>\n"
      "1 RCDATA BEGIN VALUE END\n#else\nbroken\n#endif\n"
      "#ifdef NOT_DEFINED\nbroken\n#endif\n",
      {{"/inc/more.h", "#define VALUE 0x1234\n"}});
  ASSERT_TRUE(r.ok) << r.error;
  // VALUE is defined in /inc/more.h, so this also shows that the include folder was searched. A
  // plain number in RCDATA becomes a 16-bit little-endian word, 0x1234 giving 34 12.
  const rc::Resource* d = Find(r, 10, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->data, (std::vector<uint8_t>{0x34, 0x12}));
}

TEST(ResourceCompiler, DialogExAndControls) {
  rc::Result r = CompileScript(
      "5 DIALOGEX 0, 0, 120, 60, 77\n"
      "STYLE WS_CHILD | DS_CONTROL\nEXSTYLE WS_EX_CONTROLPARENT\nCLASS \"MyDlg\"\nMENU 9\n"
      "FONT 8, \"Arial\", 700, 1, 0\n"
      "BEGIN\n"
      "  CONTROL \"Go\", 10, BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, 1, 2, 30, 10, WS_EX_STATICEDGE, 55\n"
      "  ICON 3, -1, 4, 5\n"
      "  COMBOBOX 11, 1, 20, 50, 80, CBS_DROPDOWNLIST | WS_VSCROLL\n"
      "  CONTROL \"\", 12, \"Custom\", 0, 1, 40, 10, 10 BEGIN 1, \"z\" END\n"
      "END\n");
  ASSERT_TRUE(r.ok) << r.error;
  const rc::Resource* res = Find(r, 5, 5);
  ASSERT_NE(res, nullptr);
  wintpl::DialogTemplate d;
  ASSERT_TRUE(wintpl::ParseDialog(res->data.data(), res->data.size(), d));
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.helpId, 77u);
  // WS_CHILD and DS_CONTROL come from the STYLE line. The last bit, 0x40, is DS_SETFONT, which the
  // script never names: the FONT statement adds it.
  EXPECT_EQ(d.style, 0x40000000u | 0x400u | 0x40u);
  EXPECT_EQ(d.exStyle, 0x10000u);
  EXPECT_EQ(d.windowClass, wintpl::NameOrId::Text("MyDlg"));
  EXPECT_EQ(d.menu, wintpl::NameOrId::Id(9));
  EXPECT_EQ(d.weight, 700);
  EXPECT_EQ(d.italic, 1);
  ASSERT_EQ(d.items.size(), 4u);
  EXPECT_EQ(d.items[0].windowClass, wintpl::NameOrId::Id(wintpl::kClassButton));
  // WS_CHILD, WS_VISIBLE, WS_TABSTOP and the check box type 3. The script gives only the last two,
  // so child and visible are added to controls by default.
  EXPECT_EQ(d.items[0].style, 0x50010003u);
  EXPECT_EQ(d.items[0].exStyle, 0x20000u);
  EXPECT_EQ(d.items[0].helpId, 55u);
  // An ICON control's first operand is the number of an icon resource, kept as an id and not as
  // text. The statement also leaves out width and height.
  EXPECT_EQ(d.items[1].text, wintpl::NameOrId::Id(3));
  EXPECT_EQ(d.items[1].id, 0xFFFFFFFFu);  // DIALOGEX keeps 32-bit ids
  // Child and visible again, plus SS_ICON (3), which comes from the ICON keyword itself.
  EXPECT_EQ(d.items[1].style, 0x50000003u);
  // Child, visible, WS_VSCROLL (0x200000), the default WS_TABSTOP (0x10000) and CBS_DROPDOWNLIST
  // (3).
  EXPECT_EQ(d.items[2].style, 0x50210003u);
  // The number is stored as a 16-bit word and the string as its bare byte, with no terminator
  // added.
  EXPECT_EQ(d.items[3].creationData, (std::vector<BYTE>{1, 0, 'z'}));
}

// The combo box type in a given style replaces the default simple type.
TEST(ResourceCompiler, ComboBoxTypeComesFromTheGivenStyle) {
  // The type is a two-bit value, not a set of flags. Merging the default simple type (1) into
  // CBS_DROPDOWN (2) would give 3, a drop-down list, so the default must give way. It stays when
  // the given style has no type bits, as with WS_VSCROLL alone.
  struct Case {
    const char* style;
    uint32_t type;
  } cases[] = {
      {"", 0x1},  // no style: simple
      {", WS_VSCROLL", 0x1},
      {", CBS_DROPDOWN | CBS_SORT", 0x2},
      {", CBS_DROPDOWNLIST", 0x3},
      {", CBS_SIMPLE", 0x1},
  };
  for (const Case& c : cases) {
    std::string script = std::string("1 DIALOG 0,0,10,10 BEGIN COMBOBOX 11, 1, 2, 50, 80") + c.style + "\nEND\n";
    rc::Result r = CompileScript(script);
    ASSERT_TRUE(r.ok) << script << r.error;
    wintpl::DialogTemplate d;
    const rc::Resource* res = Find(r, 5, 1);
    ASSERT_NE(res, nullptr);
    ASSERT_TRUE(wintpl::ParseDialog(res->data.data(), res->data.size(), d));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].style & 0x3u, c.type) << c.style;
    EXPECT_EQ(d.items[0].style & 0x10000u, 0x10000u) << c.style;  // WS_TABSTOP stays
  }
}

// MENUEX gives type and state as separate operands, and both must end up in the one flags value
// the parser returns. The menu's name M is not a number or a defined symbol, so it stays a text
// name.
TEST(ResourceCompiler, MenuEx) {
  rc::Result r = CompileScript(
      "M MENUEX\nBEGIN\n  POPUP \"&Edit\", 0, 0, 0\n  BEGIN\n    MENUITEM \"&Undo\", 5, MFT_STRING, MFS_GRAYED\n"
      "    MENUITEM \"\", 0, MFT_SEPARATOR\n  END\nEND\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.resources.size(), 1u);
  EXPECT_FALSE(r.resources[0].nameIsId);
  EXPECT_EQ(r.resources[0].name, "M");
  wintpl::MenuTemplate m;
  ASSERT_TRUE(wintpl::ParseMenu(r.resources[0].data.data(), r.resources[0].data.size(), m));
  ASSERT_EQ(m.items.size(), 1u);
  ASSERT_EQ(m.items[0].children.size(), 2u);
  EXPECT_EQ(m.items[0].children[0].flags, wintpl::kMenuGrayed);
  EXPECT_EQ(m.items[0].children[1].flags, wintpl::kMenuSeparator);
}

// A BMP file of w x h pixels of 32 bits: file header, information header,
// pixels. `claimedHeight` sets the height its header gives.
std::string Bmp(int w, int h, int claimedHeight) {
  // 14 bytes of file header, 40 of information header, then the pixels. At 32 bits a pixel the
  // rows need no padding, so 2 x 2 gives 54 + 16 = 70 bytes.
  std::string b(54 + static_cast<size_t>(w) * 4 * static_cast<size_t>(h), '\0');
  // BMP fields are little-endian, so the low byte goes first.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  // Byte 10 holds where the pixels start, and byte 14 the size of the information header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A negative height wraps to its two's complement form, which is how a BMP marks rows stored
  // from the top down.
  put32(22, static_cast<uint32_t>(claimedHeight));
  // One plane and 32 bits a pixel. Both are 16-bit fields whose high byte is already zero.
  b[26] = 1;
  b[28] = 32;
  return b;
}

// Covers a quoted name with an escaped backslash and an unquoted one with a single backslash. Both
// must resolve to forward-slash paths beside the script.
TEST(ResourceCompiler, FilesRelativeToTheScript) {
  std::string bmp = Bmp(2, 1, 1);
  rc::Result r = CompileScript("1 BITMAP \"art\\\\splash.bmp\"\n2 BITMAP img\\b.bmp\n3 RCDATA \"blob.bin\"\n",
                     {{"/src/art/splash.bmp", bmp}, {"/src/img/b.bmp", bmp}, {"/src/blob.bin", "xyz"}});
  ASSERT_TRUE(r.ok) << r.error;
  // The whole file, 54 header bytes and 8 of pixels, so the 14-byte file header is kept in the
  // resource data.
  EXPECT_EQ(Find(r, 2, 1)->data.size(), 62u);
  EXPECT_EQ(Find(r, 2, 2)->data.size(), 62u);
  EXPECT_EQ(Find(r, 10, 3)->data, (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST(ResourceCompiler, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"open\nEND\n", "t.rc(3): error: unterminated string"},
      {"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END\n", "string 1 defined twice"},
      {"\n\n1 DIALOG 0, 0, 10\nBEGIN END\n", "t.rc(4): error: expected ','"},
      {"1 DIALOG 0,0,10,10 BEGIN LTEXT \"x\", UNDEFINED_ID, 0,0,1,1 END\n", "undefined symbol \"UNDEFINED_ID\""},
      {"1 DIALOG 0,0,10,10 BEGIN WIDGET 1 END\n", "unknown control"},
      {"1 DIALOG 0,0,99999,10 BEGIN END\n", "out of range"},
      {"1 MENU BEGIN MENUITEM \"a\", 1\n", "missing END"},
      {"1 VERSIONINFO BEGIN END\n", "unknown resource type"},
      {"#include \"missing.h\"\n", "cannot open include file \"missing.h\""},
      {"1 BITMAP \"none.bmp\"\n", "cannot open file \"none.bmp\""},
      {"1 BITMAP \"text.txt\"\n", "not a BMP file"},
      {"1 BITMAP \"tall.bmp\"\n", "the bitmap file claims 2 x 3 pixels of 32 bits, more than its 16 bytes"},
      {"1 BITMAP \"topdown.bmp\"\n", "the bitmap file claims 2 x 3 pixels of 32 bits"},
      {"1 BITMAP \"nopixels.bmp\"\n", "the bitmap file claims its pixels start at byte 200 of 70"},
      {"1 BITMAP \"short.bmp\"\n", "the bitmap file ends inside its header"},
      {"1 BITMAP \"bighead.bmp\"\n", "the bitmap file claims a header of 296 bytes"},
      {"#if 1\n", "#if without #endif"},
      {"#endif\n", "#endif without #if"},
      {"#define SELF SELF\n1 RCDATA BEGIN SELF END\n", "undefined symbol \"SELF\""},
      {"#define F(x) x\n1 RCDATA BEGIN F(1) END\n", "cannot be used"},
      {"1 RCDATA BEGIN 1/0 END\n", "division by zero"},
      {"1 RCDATA BEGIN 0x1FFFFFFFF END\n", "does not fit 32 bits"},
      {"1 RCDATA BEGIN 1 END\n1 RCDATA BEGIN 2 END\n", "defined twice"},
      {"1 ACCELERATORS BEGIN \"ab\", 1 END\n", "must be one character"},
      {"/* never closed\n", "unterminated comment"},
      {"#include \"loop.h\"\n", "nested too deeply"},
      {"1 RCDATA BEGIN @ END\n", "unexpected character '@'"},
      {"#define A 1\n#define B A A\n#define C B B\n#define D C C\n#define E D D\n#define F E E\n"
       "#define G F F\n#define H G G\n#define I H H\n#define J I I\n#define K J J\n#define L K K\n"
       "#define M L L\n#define N M M\n#define O N N\n#define P O O\n#define Q P P\n#define R Q Q\n"
       "#define S R R\n#define T S S\n1 RCDATA BEGIN T END\n",
       "macro expansion too large"},
  };
  // The text file exists but lacks the BMP mark, so it gets past opening and fails on its content.
  // The header includes itself, so only the nesting limit ends it.
  std::map<std::string, std::string> files = {{"/src/text.txt", "hello there, not a bitmap"},
                                              {"/src/loop.h", "#include \"loop.h\"\n"}};
  // A bitmap whose header claims more than the file holds.
  std::string tall = Bmp(2, 2, 3), topDown = Bmp(2, 2, -3), noPixels = Bmp(2, 2, 2);
  // Moves the claimed pixel start from 54 to 200, past the end of the 70-byte file.
  noPixels[10] = static_cast<char>(200);
  // Sixteen bytes cut the file inside the information header, just after the low half of its size
  // field.
  std::string shortHeader = Bmp(1, 1, 1).substr(0, 16), bigHeader = Bmp(1, 1, 1);
  // Byte 15 is the second byte of the header size, so 40 becomes 40 + 256.
  bigHeader[15] = 1;  // 296 bytes
  files.insert({{"/src/tall.bmp", tall}, {"/src/topdown.bmp", topDown}, {"/src/nopixels.bmp", noPixels},
                {"/src/short.bmp", shortHeader}, {"/src/bighead.bmp", bigHeader}});
  for (const Case& c : cases) {
    rc::Result r = CompileScript(c.script, files);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.script << " gave: " << r.error;
  }
}

// Inputs that once overflowed, trapped, exhausted the stack or ran for
// seconds; each is refused with its line. The same inputs are seeds of the
// resource compiler's fuzz target.
std::string Doubling(const char* leaf, int levels) {
  std::string s = std::string("#define M0 ") + leaf + "\n";
  for (int i = 1; i <= levels; ++i)
    s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string o;
  for (int i = 0; i < n; ++i) o += s;
  return o;
}

TEST(ResourceCompiler, ExpressionsStayInsideTheirLimits) {
  std::string manyElif = Doubling("0 +", 14) + "#if 0\n";
  for (int i = 0; i < 20; ++i) manyElif += "#elif M14 0\n";
  manyElif += "#endif\n";
  // Expressions are computed in signed 64 bits. -0x80000000*0x80000000*2 is exactly the lowest
  // value, so dividing it by -1 or negating it has no result that fits, and negation is reported
  // as 0 minus the value. For #if the 257th level is refused, also inside branches that are being
  // skipped.
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"\n#if 0xFFFFFFFF*0xFFFFFFFF\n#endif\n", "t.rc(2): error: arithmetic overflow in 4294967295 * 4294967295"},
      {"1 RCDATA BEGIN -0x80000000*0x80000000*2/-1 END\n",
       "t.rc(1): error: arithmetic overflow in -9223372036854775808 / -1"},
      {"1 RCDATA BEGIN (-0x80000000*0x80000000*2) % -1 END\n",
       "t.rc(1): error: arithmetic overflow in -9223372036854775808 % -1"},
      {"1 RCDATA BEGIN -(-0x80000000*0x80000000*2) END\n",
       "t.rc(1): error: arithmetic overflow in 0 - -9223372036854775808"},
      {"1 RCDATA BEGIN 0x7FFFFFFF*0x7FFFFFFF*2 + 0x7FFFFFFF*0x7FFFFFFF*2 END\n",
       "t.rc(1): error: arithmetic overflow in 9223372028264841218 + 9223372028264841218"},
      {"#if " + std::string(1400, '(') + "1" + std::string(1400, ')') + "\n#endif\n",
       "t.rc(1): error: expression nested more than 256 levels deep"},
      {"1 RCDATA BEGIN " + std::string(300, '-') + "1 END\n",
       "t.rc(1): error: expression nested more than 256 levels deep"},
      {Doubling("", 40) + "1 RCDATA BEGIN 1 M40 END\n",
       "t.rc(42): error: script too large: macros expand to more than 262144 tokens"},
      {Doubling("(", 15) + "#if M15\n#endif\n", "t.rc(17): error: expression nested more than 256 levels deep"},
      {manyElif, "t.rc(20): error: script too large: macros expand to more than 262144 tokens"},
      {Repeat("#if 1\n", 100000), "t.rc(257): error: #if nested more than 256 levels deep"},
      {Repeat("#ifdef X\n", 300), "t.rc(257): error: #if nested more than 256 levels deep"},
      {Repeat("#if 0\n", 100000), "t.rc(257): error: #if nested more than 256 levels deep"},
      // No macro in sight: the expression's own limit, not the expansion's.
      {"#if " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\n#endif\n",
       "t.rc(1): error: expression nested more than 256 levels deep"},
  };
  for (const Case& c : cases) {
    rc::Result r = CompileScript(c.script);
    // Some scripts run to hundreds of thousands of characters, so only their start is printed.
    EXPECT_FALSE(r.ok) << c.script.substr(0, 80);
    // The whole error is compared here, so the file name, the line and the wording are all fixed.
    EXPECT_EQ(r.error, c.message) << c.script.substr(0, 80);
  }
  // At the limits themselves the values and the nesting are still taken.
  rc::Result r = CompileScript("#if -0x80000000*0x80000000*2 < 0 && 0x7FFFFFFF*0x7FFFFFFF > 0\n"
                               "1 RCDATA BEGIN " + std::string(254, '(') + "-1" + std::string(254, ')') +
                               ", 0xFFFFFFFFL*0x7FFFFFFF END\n#endif\n");
  ASSERT_TRUE(r.ok) << r.error;
  // -1 is stored as the word FF FF. The L suffix asks for 32 bits, and 4294967295 * 2147483647
  // still fits 64 bits; its low half is 0x80000001, stored as 01 00 00 80.
  EXPECT_EQ(Find(r, 10, 1)->data, (std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80}));
  // Conditions nested to the limit are still followed.
  r = CompileScript(Repeat("#if 1\n", 256) + "1 RCDATA BEGIN 7 END\n" + Repeat("#endif\n", 256));
  ASSERT_TRUE(r.ok) << r.error;
  // Reaching the innermost statement proves that all 256 conditions were followed and closed.
  EXPECT_EQ(Find(r, 10, 1)->data, (std::vector<uint8_t>{7, 0}));
}

// The file system's reader: what is not a regular file, or is larger than
// the limit, is refused before anything is read, and the error says which.
class RcFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/rcfiles-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // compiler opens it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // Overwrites t.rc on each call. The empty options leave readFile unset, which selects the file
  // system's reader.
  rc::Result Run(const std::string& script) {
    Write("t.rc", script);
    return rc::Compile(dir_ + "/t.rc", {});
  }
  std::string dir_;
};

TEST_F(RcFiles, WhatIsNotARegularFileOrTooLargeIsRefused) {
  // Nothing ever writes to this pipe, so a plain open for reading would wait forever. A reader
  // that skipped the file type check would hang the test.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.bin").c_str(), 0600), 0);
  {
    // Larger than the limit by one byte; sparse, so nothing is written.
    int fd = ::open((dir_ + "/big.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 64 << 20 is 67108864 bytes, the limit itself; one more byte is the smallest size that must
    // be refused.
    ASSERT_EQ(::ftruncate(fd, (64 << 20) + 1), 0);
    ::close(fd);
  }
  Write("ok.bin", "abc");
  std::string bad = Bmp(2, 2, 2);
  // Bytes 22 to 25 are the height. They become FF FF FF 7F, which is 2147483647, while the width
  // stays 2.
  bad[22] = static_cast<char>(0xFF);
  bad[23] = static_cast<char>(0xFF);
  bad[24] = static_cast<char>(0xFF);
  bad[25] = 0x7F;
  Write("claimed.bmp", bad);
  // A 70-byte file whose headers claim 2 GB, 2147483647 x 2147483647 pixels.
  std::string huge = Bmp(2, 2, 2);
  // Sets the file size, width, height and image size to 0x7FFFFFFF each. Width times height times
  // 4 bytes is more than a signed 64-bit number holds, so the size check must not depend on that
  // product fitting.
  for (size_t at : {2, 18, 22, 34})
    for (size_t i = 0; i < 4; ++i) huge[at + i] = static_cast<char>(i == 3 ? 0x7F : 0xFF);
  Write("small.bmp", huge);
  struct Case {
    std::string script, message;
  } cases[] = {
      {"1 RCDATA \"/dev/zero\"\n", "t.rc(1): error: file \"/dev/zero\" cannot be read: not a regular file"},
      {"#include \"/dev/zero\"\n",
       "t.rc(1): error: include file \"/dev/zero\" cannot be read: not a regular file"},
      {"\n1 RCDATA \"pipe.bin\"\n", "t.rc(2): error: file \"pipe.bin\" cannot be read: not a regular file"},
      {"1 BITMAP \"pipe.bin\"\n", "t.rc(1): error: file \"pipe.bin\" cannot be read: not a regular file"},
      {"1 RCDATA \"big.bin\"\n",
       "t.rc(1): error: file \"big.bin\" cannot be read: larger than the limit of 64 MB a script may read"},
      {"#include \"big.bin\"\n",
       "t.rc(1): error: include file \"big.bin\" cannot be read: larger than the limit of 64 MB a script may read"},
      {"1 BITMAP \"claimed.bmp\"\n",
       "t.rc(1): error: the bitmap file claims 2 x 2147483647 pixels of 32 bits, more than its 16 bytes of pixels "
       "hold"},
      {"1 BITMAP \"small.bmp\"\n",
       "t.rc(1): error: the bitmap file claims 2147483647 x 2147483647 pixels of 32 bits, more than its 16 bytes of "
       "pixels hold"},
  };
  for (const Case& c : cases) {
    rc::Result r = Run(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    // The error starts with the temporary folder, whose name differs on each run, so the
    // comparison begins at the script's own name.
    EXPECT_EQ(r.error.substr(r.error.find("t.rc(")), c.message) << c.script;
  }
  rc::Result ok = Run("1 RCDATA \"ok.bin\"\n");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.resources.at(0).data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  // Here the script itself is the pipe. No line was read, so the error carries no line number.
  rc::Result script = rc::Compile(dir_ + "/pipe.bin", {});
  EXPECT_EQ(script.error, dir_ + "/pipe.bin: error: cannot read the script: not a regular file");
}

TEST(ResourceCompiler, GeneratedSourceListsEveryResource) {
  rc::Result r = CompileScript("1 RCDATA BEGIN 1 END\nNAME RCDATA BEGIN END\n");
  ASSERT_TRUE(r.ok) << r.error;
  std::string src = rc::GenerateSource(r.resources, "t.rc", "res");
  // The count passed at registration must match the two resources in the script.
  EXPECT_NE(src.find("winres::RegisterResources(&res_entries, res_entries, 2)"), std::string::npos);
  // Type 10 (RCDATA) and id 1 are given by number, so both name pointers are null. The final 2 is
  // the size of the single 16-bit word.
  EXPECT_NE(src.find("{nullptr, 10, nullptr, 1, res_data0, 2}"), std::string::npos);
  EXPECT_NE(src.find("res_data1[1] = {0}"), std::string::npos);  // an empty resource still has storage
}

}  // namespace
