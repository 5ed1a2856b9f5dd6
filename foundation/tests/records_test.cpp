/*
 * Tests the text format of records, the stream that carries it and the log of load and save
 * problems. A record joins its fields with separators between the delimiters of its section, and
 * escapes what would break the line; reading reverses this. Opening a stream makes it the current
 * one for the whole process, records and tags go through it, and closing clears it, so a test must
 * close one stream before it opens the next. A save replaces the old file when it is closed
 * without error. Message boxes have to be announced to wintest before the call that shows them.
 */
#include <gtest/gtest.h>
#include <kx/records.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/testhook.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kxdetail {
// Declared here so that each log test can start with a fresh count; without it the entries of an
// earlier test would use up the limit of a run.
void ResetLoadSaveLogCount();
}

namespace {

using ftest::ReadFile;
using ftest::WriteFile;

// A record of a text and a number, as the program file's records are made.
struct TextNumber : AbstrRecord {
  // The width counts the terminator, so 16 holds 15 characters. The order of the two fields is
  // what the accessors below rely on.
  explicit TextNumber(WORD width = 16) {
    Add(new STRING_Field("Text", width));
    Add(new LONG_Field("Number"));
  }
  // The text goes in as a pointer to its characters and the number by its address, which must
  // point to a value of the field's own type.
  void Set(const std::string& text, int32_t n) {
    GetField(0)->SetValue(text.c_str());
    GetField(1)->SetValue(&n);
  }
  // The casts are unchecked: they hold as long as field 0 is the text and field 1 the number, as
  // the constructor adds them.
  std::string Text() const { return static_cast<STRING_Field*>(GetField(0))->Get(); }
  int32_t Number() const { return static_cast<LONG_Field*>(GetField(1))->Get(); }
};

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ftest::MakeTempDir("rec");
    m_path = m_dir + "program.txt";
    wintest::Reset();
  }
  // A test stopped by a failed assertion can leave its stream open; closing it here keeps it from
  // being the current stream of the next test.
  void TearDown() override {
    if (GetRecordStream() != nullptr) CloseRecordStream(GetRecordStream());
    EXPECT_EQ(wintest::Verify(), "");
  }
  // Writes the lines (each ended as given) and opens the file for reading.
  void OpenWith(const std::string& bytes) {
    // Mode 1 reads and mode 2 writes. A failed assertion leaves this helper but not the test that
    // called it.
    WriteFile(m_path, bytes);
    ASSERT_NE(OpenRecordStream(1, m_path.c_str()), nullptr);
  }
  std::string m_dir;
  std::string m_path;
};

// The value "a,b" with 5 becomes "[a~,b,5,]": a comma inside a text gets a "~" before it, and a
// separator follows the last field as well. The section code and the explicit delimiters are two
// ways to the same format.
TEST_F(RecordFileTest, LineFormatAndRoundTrip) {
  TextNumber r;
  r.Set("a,b", 5);
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  EXPECT_EQ(WriteSectionTag(4, 0), 1);
  EXPECT_EQ(r.Write(4), 1);
  EXPECT_EQ(r.Write("<<", ",", ">>"), 1);
  EXPECT_EQ(WriteSectionTag(4, 1), 1);
  EXPECT_EQ(CloseRecordStream(GetRecordStream()), 1);
  EXPECT_EQ(ReadFile(m_path), "{Pages}\r\n[a~,b,5,]\r\n<<a~,b,5,>>\r\n{EndofPages}\r\n");

  ASSERT_NE(OpenRecordStream(1, m_path.c_str()), nullptr);
  // The begin tag is an ordinary line that the caller takes off before reading records; Read
  // itself recognizes the end tag.
  std::string line;
  EXPECT_EQ(ReadRecordLine(line), 1);
  EXPECT_EQ(line, "{Pages}");
  TextNumber back;
  EXPECT_EQ(back.Read(4), 1);
  EXPECT_EQ(back.Text(), "a,b");
  EXPECT_EQ(back.Number(), 5);
  TextNumber other;
  EXPECT_EQ(other.Read("<<", ",", ">>", "{EndofPages}"), 1);
  EXPECT_EQ(other.Text(), "a,b");
  // Read gives 1 for a record, 2 for the end tag of the section and 0 for an error or the end of
  // the file.
  EXPECT_EQ(back.Read(4), 2);
  EXPECT_EQ(back.Read(4), 0);  // past the end
}

TEST_F(RecordFileTest, TextValuesRoundTrip) {
  struct Case {
    std::string value;
    std::string readBack;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a,b,,c", "a,b,,c"},
      {"tilde~,comma", "tilde~,comma"},
      {"ends~", "ends~"},
      {"~", "~"},
      {"ends~,", "ends~,"},
      {"ends~,,", "ends~,,"},
      {",", ","},
      {"two\r\nlines", "two\r\nlines"},
      {"bare\nfeed", "bare\r\nfeed"},  // kept on one line; read as a line break
      {"cr\ronly", "cr\ronly"},
      {std::string(31, 'w'), std::string(31, 'w')},  // the full width of 32
      {std::string(31, ','), std::string(31, ',')},
  };
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  WriteSectionTag(13, 0);
  // The running number ties each line to its case, so a line that is lost, doubled or out of order
  // is noticed when reading back.
  int n = 0;
  for (const Case& c : cases) {
    TextNumber r(32);
    r.Set(c.value, ++n);
    EXPECT_EQ(r.Write(13), 1);
  }
  WriteSectionTag(13, 1);
  ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);

  std::string bytes = ReadFile(m_path);
  size_t lines = 0;
  for (char ch : bytes) lines += ch == '\n';
  // 13 cases and the two tags make 15 lines. More would mean that a line feed in a value reached
  // the file unescaped.
  EXPECT_EQ(lines, std::size(cases) + 2) << "a value split a line";

  ASSERT_NE(OpenRecordStream(1, m_path.c_str()), nullptr);
  std::string tag;
  // Steps over the begin tag, so that the first Read meets a record.
  ReadRecordLine(tag);
  n = 0;
  for (const Case& c : cases) {
    TextNumber r(32);
    EXPECT_EQ(r.Read(13), 1) << c.value;
    EXPECT_EQ(r.Text(), c.readBack);
    EXPECT_EQ(r.Number(), ++n);
  }
  TextNumber end;
  EXPECT_EQ(end.Read(13), 2);
}

// Texts made of the characters the escapes are built from read back as
// written (a bare line feed comes back as a line break).
TEST(RecordLine, RandomTextsRoundTrip) {
  // The "^" is here because a line break is stored as "^Enter^". The alphabet has none of those
  // letters, so a random text cannot spell the escape itself and change when read back.
  const char alphabet[] = {'a', ',', '~', '\r', '\n', '^', ' '};
  // A fixed seed gives the same 3000 texts in every run, so a failure can be repeated.
  unsigned seed = 12345;
  auto next = [&seed] {
    // The product wraps, which is defined for unsigned numbers. The result is taken from the upper
    // bits because the low bits of such a generator repeat after a short cycle.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string value;
    // At most 19 characters. Even if all are bare line feeds they read back as 38, which fits the
    // width of 64 below, so no text is cut.
    int len = static_cast<int>(next() % 20);
    for (int k = 0; k < len; ++k) value += alphabet[next() % sizeof alphabet];
    std::string expected;
    for (size_t k = 0; k < value.size(); ++k) {
      // Builds what should come back: "a\nb" becomes "a\r\nb", while a line feed that already
      // follows a carriage return gets no second one.
      if (value[k] == '\n' && (k == 0 || value[k - 1] != '\r')) expected += '\r';
      expected += value[k];
    }
    TextNumber r(64);
    r.Set(value, i);
    std::string line = r.MakeLine("[", ",", "]");
    ASSERT_EQ(line.find('\n'), std::string::npos) << line;
    TextNumber back(64);
    ASSERT_EQ(back.ParseLine(line, "[", ",", "]"), 1) << line;
    EXPECT_EQ(back.Text(), expected) << line;
    EXPECT_EQ(back.Number(), i);
  }
}

TEST_F(RecordFileTest, CrLfAndLfLinesReadAlike) {
  for (const char* eol : {"\r\n", "\n"}) {
    std::string e = eol;
    // The same content with either line ending must give the same text, without a stray carriage
    // return at the end of a line.
    OpenWith("{Symbols}" + e + "[x^Enter^y,7,]" + e + "{EndofSymbols}" + e);
    std::string line;
    ReadRecordLine(line);
    EXPECT_EQ(line, "{Symbols}");
    TextNumber r;
    EXPECT_EQ(r.Read(6), 1);
    EXPECT_EQ(r.Text(), "x\r\ny");
    EXPECT_EQ(r.Number(), 7);
    EXPECT_EQ(r.Read(6), 2);
    CloseRecordStream(GetRecordStream());
  }
  OpenWith("[last,1,]");  // no line break at the end of the file
  TextNumber r;
  EXPECT_EQ(r.Read(6), 1);
  // The file ended without an end tag, so this is 0 and not 2.
  EXPECT_EQ(r.Read(6), 0);
}

// The section code decides which delimiters and which end tag count, so the same line can be right
// in one section and wrong in another. Text outside the delimiters is ignored, but the number of
// fields must match the record exactly and the last one needs its separator.
TEST_F(RecordFileTest, MalformedLinesAreErrors) {
  struct Case {
    const char* line;
    int section;
    int result;
  };
  const Case cases[] = {
      {"{EndofPages}", 4, 2},
      {"{EndofPages}", 3, 0},  // no "["
      {"[a,1,2,]", 4, 0},      // one field too many
      {"[a,]", 4, 0},          // one too few
      {"[a,1]", 4, 0},         // no separator after the last field
      {"[a,1,", 4, 0},         // no closing
      {"[a,1,)", 4, 0},
      {"junk before [a,1,] after", 4, 1},
      {"a,1,", 4, 0},
      {"<a,1,>", 7, 1},
      {"(a,1,)", 21, 1},
      {"[a,1,]", 20, 0},       // a section without delimiters has no records
      {"{EndofDiskDefaults}", 20, 2},
      {"", 9, 2},              // an empty end tag: an empty line ends the section
      {"", 11, 2},
      {"", 12, 2},
      {"", 4, 0},
      {"{LastMember}", 14, 2},
      {"{EndofDazozErorus}", 8, 2},
  };
  for (const Case& c : cases) {
    OpenWith(std::string(c.line) + "\r\n");
    // A new record for each case, so that nothing parsed earlier can affect the result.
    TextNumber r;
    EXPECT_EQ(r.Read(c.section), c.result) << "'" << c.line << "' in section " << c.section;
    CloseRecordStream(GetRecordStream());
  }
  // A caller-given opening that is missing is an error as well.
  OpenWith("a,1,>\r\n");
  TextNumber r;
  EXPECT_EQ(r.Read("<", ",", ">", "{End}"), 0);
}

TEST_F(RecordFileTest, TruncatedFilesAreReadErrors) {
  // Sections 9 and 11 have an empty end tag. The end of the file also yields no text, and must not
  // be taken for the empty line that closes such a section.
  for (int section : {4, 9, 11}) {
    std::string rec = section == 9 ? "<a,1,>" : "[a,1,]";
    // For sections 9 and 11 the begin tag is empty too, so the file starts with an empty line,
    // which the ReadRecordLine below takes off.
    OpenWith(GetSectionTag(static_cast<short>(section), 0) + "\r\n" + rec + "\r\n");
    std::string line;
    ReadRecordLine(line);
    TextNumber r;
    EXPECT_EQ(r.Read(section), 1) << section;
    EXPECT_EQ(r.Read(section), 0) << section;  // the file ends inside the section
    CloseRecordStream(GetRecordStream());
  }
}

// GetSectionTag and WriteSectionTag do not agree for every code. Code 11 has empty tags when asked
// for but writes {VERSION} and {EndofVersion}, and code 17 has tags but writes none. The spelling
// differs between sections ("Endof", "EndOf", "SymbolsPointers" with "EndofSymbolPointers") and is
// part of the file format, so it must not be made uniform.
TEST_F(RecordFileTest, SectionTags) {
  struct Case {
    int code;
    const char* begin;  // of GetSectionTag
    const char* end;
    const char* written;  // begin tag WriteSectionTag writes, null when none
  };
  const Case cases[] = {
      {0, "{Segments}", "{EndofSegments}", "{Segments}"},
      {1, "{Gotos}", "{EndofGotos}", "{Gotos}"},
      {2, "{GotoBlocks}", "{EndofGotoBlocks}", "{GotoBlocks}"},
      {3, "{DazozErorus}", "{EndofDazozErorus}", "{DazozErorus}"},
      {4, "{Pages}", "{EndofPages}", "{Pages}"},
      {5, "{Program}", "{EndofProgram}", "{Program}"},
      {6, "{Symbols}", "{EndofSymbols}", "{Symbols}"},
      {7, "{SymbolsPointers}", "{EndofSymbolPointers}", "{SymbolsPointers}"},
      {8, "{DazozErorus}", "{EndofDazozErorus}", "{DazozErorus}"},
      {9, "", "", nullptr},
      {10, "{FileHeader}", "{EndofFileHeader}", "{FileHeader}"},
      {11, "", "", "{VERSION}"},
      {12, "", "", nullptr},
      {13, "{Structures}", "{EndofStructures}", "{Structures}"},
      {14, "{Members}", "{LastMember}", "{Members}"},
      {15, "{VoiceSegment}", "{EndOfVoiceSegment}", "{VoiceSegment}"},
      {16, "{VoiceSegItem}", "{EndOfVoiceSegItem}", "{VoiceSegItem}"},
      {17, "{VoiceSegItem}", "{EndOfVoiceSegItem}", nullptr},
      {18, "{DLLs}", "{EndOfDLLs}", "{DLLs}"},
      {19, "{CustomDazozerorus}", "{EndOfCustomDazozerorus}", "{CustomDazozerorus}"},
      {20, "{DiskDefaults}", "{EndofDiskDefaults}", "{DiskDefaults}"},
      {21, "{VerifyTables}", "{EndofVerifyTables}", "{VerifyTables}"},
      {22, "{TextNotes}", "{EndOfTextNotes}", "{TextNotes}"},
      {23, "{CommentSection}", "{EndOfCommentSection}", "{CommentSection}"},
      {24, "", "", nullptr},
      {-1, "", "", nullptr},
  };
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  std::string expected;
  for (const Case& c : cases) {
    short code = static_cast<short>(c.code);
    EXPECT_EQ(GetSectionTag(code, 0), c.begin) << c.code;
    EXPECT_EQ(GetSectionTag(code, 1), c.end) << c.code;
    EXPECT_EQ(WriteSectionTag(code, 0), c.written != nullptr ? 1 : 0) << c.code;
    // The 5 shows that a non-zero second argument other than 1 also selects the end tag.
    EXPECT_EQ(WriteSectionTag(code, 5), c.written != nullptr ? 1 : 0) << c.code;
    if (c.written != nullptr) {
      expected += std::string(c.written) + "\r\n";
      expected += (c.code == 11 ? std::string("{EndofVersion}") : std::string(c.end)) + "\r\n";
    }
  }
  ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
  EXPECT_EQ(ReadFile(m_path), expected);
}

// Numbers in records are written and read in the C locale even when the
// process runs in one with a decimal comma (which would also split a field).
TEST_F(RecordFileTest, NumbersUnderADecimalCommaLocale) {
  // Both kinds of real number are written with six decimals and a "d" after them, as 0.1f gives
  // "0.100000d". Reading is wider: it also takes exponents, more digits and a number without the
  // "d".
  struct Reals : AbstrRecord {
    Reals() {
      Add(new DOUBLE_Field("Rate"));
      Add(new FLOAT_Field("Gain"));
      Add(new LONG_Field("Count"));
    }
  };
  ftest::ScopedCommaLocale comma;
  Reals r;
  double rate = 1.5;
  float gain = 0.1f;
  int32_t count = -1234567;
  r.GetField(0)->SetValue(&rate);
  r.GetField(1)->SetValue(&gain);
  r.GetField(2)->SetValue(&count);
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  EXPECT_EQ(r.Write(4), 1);
  ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
  EXPECT_EQ(ReadFile(m_path), "[1.500000d,0.100000d,-1234567,]\r\n");

  OpenWith("[2.25d,1e-07d,42,]\r\n[0.3333333333333333d,-2.5,7,]\r\n");
  Reals back;
  ASSERT_EQ(back.Read(4), 1);
  EXPECT_EQ(static_cast<DOUBLE_Field*>(back.GetField(0))->Get(), 2.25);
  EXPECT_EQ(static_cast<FLOAT_Field*>(back.GetField(1))->Get(), 1e-7f);
  EXPECT_EQ(static_cast<LONG_Field*>(back.GetField(2))->Get(), 42);
  ASSERT_EQ(back.Read(4), 1);
  // Sixteen digits are enough here to give back exactly the same double as 1.0 / 3, so an exact
  // comparison is right.
  EXPECT_EQ(static_cast<DOUBLE_Field*>(back.GetField(0))->Get(), 1.0 / 3);
  EXPECT_EQ(static_cast<FLOAT_Field*>(back.GetField(1))->Get(), -2.5f);
}

// A save keeps the old file's access rights, gives a new file the usual
// ones, and leaves the process's umask alone.
TEST_F(RecordFileTest, SaveKeepsTheFilesMode) {
  WriteFile(m_path, "old\r\n");
  ASSERT_EQ(chmod(m_path.c_str(), 0640), 0);
  // umask returns the previous mask as it sets the new one; it is kept for the end of the test.
  mode_t mask = umask(027);
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  EXPECT_EQ(WriteRecordLine("new"), 1);
  // The mask can be read just by setting it. Setting 027 again leaves it unchanged and returns
  // what was in force during the save.
  EXPECT_EQ(umask(027), 027);  // unchanged while the save is open
  ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
  struct stat st;
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::string fresh = m_dir + "fresh.txt";
  ASSERT_NE(OpenRecordStream(2, fresh.c_str()), nullptr);
  ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  // 0666 without the bits of 027 is 0640: the group loses writing and the others lose everything.
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less the umask
  umask(mask);
  EXPECT_EQ(ReadFile(m_path), "new\r\n");
}

// Codes without delimiters, such as 20, 23 and the unknown 99, get empty texts and a width of 0.
// The separator is empty along with the opening, so an empty opening marks a section that cannot
// hold records.
TEST(Delimiters, BySectionCode) {
  struct Case {
    int code;
    const char* open;
    const char* close;
    int width;
  };
  const Case cases[] = {
      {3, "[", "]", 640},  {7, "<", ">", 128},  {9, "<", ">", 128},  {14, "<", ">", 128},
      {16, "<", ">", 128}, {17, "<", ">", 128}, {12, "(", ")", 128}, {15, "(", ")", 128},
      {21, "(", ")", 128}, {20, "", "", 0},     {23, "", "", 0},     {99, "", "", 0},
      {0, "[", "]", 128},  {4, "[", "]", 128},  {19, "[", "]", 128}, {22, "[", "]", 128},
  };
  for (const Case& c : cases) {
    delimiter d(c.code);
    EXPECT_EQ(d.Opening, c.open) << c.code;
    EXPECT_EQ(d.Closing, c.close) << c.code;
    EXPECT_EQ(d.Separator, *c.open ? "," : "") << c.code;
    EXPECT_EQ(d.Width, c.width) << c.code;
  }
  TextNumber r;
  std::string dir = ftest::MakeTempDir("delim");
  ASSERT_NE(OpenRecordStream(2, (dir + "x").c_str()), nullptr);
  // A refused record is not a failure of the stream: Write gives 0, yet the close below still
  // succeeds and leaves an empty file.
  EXPECT_EQ(r.Write(20), 0);  // nothing written
  EXPECT_EQ(CloseRecordStream(GetRecordStream()), 1);
  EXPECT_EQ(ReadFile(dir + "x"), "");
}

// An open can fail for a missing file, a missing folder, a mode other than 1 or 2, or a folder in
// place of the file. Linux lets a folder be opened for reading and fails at the first read, so
// that refusal must come from the open function. None of the failures may leave a current stream
// behind.
TEST_F(RecordFileTest, FailedOpensAndWritesAreReported) {
  EXPECT_EQ(OpenRecordStream(1, (m_dir + "missing.txt").c_str()), nullptr);
  EXPECT_EQ(OpenRecordStream(2, (m_dir + "no/such/folder/x.txt").c_str()), nullptr);
  EXPECT_EQ(OpenRecordStream(3, m_path.c_str()), nullptr);
  EXPECT_EQ(OpenRecordStream(1, m_dir.c_str()), nullptr);  // a folder
  EXPECT_EQ(GetRecordStream(), nullptr);

  // A write that the file system refuses: the good file stays as it was.
  WriteFile(m_path, "good contents\r\n");
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default this signal ends the process when a file grows past the limit. Ignored, it lets the
  // write fail with an error that the stream can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // The soft limit alone is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  TextNumber r;
  r.Set("some text", 1);
  int ok = 1;
  // Each line takes 16 bytes, so 2000 lines would be 32000, far past the limit of 4096. Whether a
  // Write saw the refusal is not tested, since buffered lines may fail later; the close has to
  // report it in either case.
  for (int i = 0; i < 2000 && ok; ++i) ok = r.Write(4);
  int closed = CloseRecordStream(GetRecordStream());
  // Restored before anything else is written, so that the limit and the ignored signal do not
  // reach the test output or later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(ReadFile(m_path), "good contents\r\n");
}

// A long file's lines all arrive in order, and a write the file refuses is
// seen at a line written soon after the limit, not only when the stream is
// closed.
TEST_F(RecordFileTest, LongStreamsKeepEveryLineAndSeeARefusalSoon) {
  std::string expected;
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  for (int i = 0; i < 60000; ++i) {
    // The number shows the order, and the filler of 0 to 36 characters varies the length so that
    // lines meet the edges of a buffer at different places.
    const std::string line = "[" + std::to_string(i) + "," + std::string(static_cast<std::size_t>(i % 37), 'x') + ",]";
    ASSERT_EQ(WriteRecordLine(line), 1) << i;
    expected += line + "\r\n";
  }
  ASSERT_EQ(CloseRecordStream(GetRecordStream()), 1);
  EXPECT_EQ(ReadFile(m_path), expected);

  WriteFile(m_path, "good contents\r\n");
  ASSERT_NE(OpenRecordStream(2, m_path.c_str()), nullptr);
  constexpr std::size_t kLimit = 400 * 1024;
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = kLimit;
  setrlimit(RLIMIT_FSIZE, &small);
  // 98 characters and the line ending make 100 bytes a line, which keeps the count below easy to
  // follow.
  const std::string line(98, 'y');
  // Counts the lines that were accepted. The loop stops at the first refusal, or at four times the
  // limit if none comes.
  std::size_t written = 0;
  while (written < 4 * kLimit && WriteRecordLine(line) == 1) written += line.size() + 2;
  const int closed = CloseRecordStream(GetRecordStream());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  // The refusal may lag behind the limit by what is buffered: 409600 + 102400 + 8192 gives 520192
  // bytes. A larger buffer in the stream would need a wider margin here.
  EXPECT_LT(written, kLimit + kLimit / 4 + 8192) << "the refusal was seen late";
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(ReadFile(m_path), "good contents\r\n");
}

TEST(RecordStreams, CallerStreamAndNoStream) {
  std::string dir = ftest::MakeTempDir("own");
  // This stream lives on the stack, so closing it must not free it. The close still takes it out
  // of use as the current stream.
  KXRecordStream own;
  ASSERT_TRUE(own.Open(2, (dir + "own.txt").c_str()));
  EXPECT_EQ(SetRecordStream(&own), 0);
  EXPECT_EQ(GetRecordStream(), &own);
  EXPECT_EQ(WriteRecordLine("line"), 1);
  EXPECT_EQ(CloseRecordStream(&own), 1);
  EXPECT_EQ(GetRecordStream(), nullptr);
  EXPECT_EQ(ReadFile(dir + "own.txt"), "line\r\n");
  // Reading and writing without a stream each raise an assertion. This collects them, and both
  // calls must still return 0, with the line emptied.
  ftest::ScopedExpectAssert expect;
  std::string line = "x";
  EXPECT_EQ(ReadRecordLine(line), 0);
  EXPECT_EQ(line, "");
  EXPECT_EQ(WriteRecordLine("y"), 0);
  EXPECT_EQ(expect.Seen().size(), 2u);
}

TEST(RecordMemory, LayoutCopyAndCompare) {
  struct Rec : AbstrRecord {
    Rec() {
      Add(new UCHAR_Field("u"));
      Add(new SHORT_Field("s"));
      Add(new STRING_Field("t", 5));
      Add(new LONG_Field("l"));
    }
  } r;
  // The fields lie one after another without padding: 1 + 2 + 5 + 4 bytes.
  EXPECT_EQ(r.GetWidth(), 12);
  // Numbers are stored with the low byte first: 0x34, 0x12 is 0x1234, or 4660, and the last four
  // bytes are 0x12345678, or 305419896.
  const BYTE mem[12] = {7, 0x34, 0x12, 'a', 'b', 'c', 0, 0, 0x78, 0x56, 0x34, 0x12};
  r.LoadFromMemory(mem);
  EXPECT_EQ(r.FindField("s")->ToText(), "4660");
  EXPECT_EQ(r.FindField("t")->ToText(), "abc");
  EXPECT_EQ(r.FindField("l")->ToText(), "305419896");
  EXPECT_EQ(r.FindField("missing"), nullptr);
  BYTE out[14];
  // The buffer is two bytes longer than the record and filled with a marker, so a write past the
  // twelfth byte is seen.
  memset(out, 0xEE, sizeof out);
  r.StoreToMemory(out);
  EXPECT_EQ(memcmp(out, mem, 12), 0);
  EXPECT_EQ(out[12], 0xEE);

  AbstrRecord copy(r);
  EXPECT_EQ(copy.GetFieldCount(), 4);
  EXPECT_TRUE(copy == r);
  // Changing the copy must make the two differ. If they shared their fields, the change would
  // reach both and they would stay equal.
  int32_t v = 1;
  copy.GetField(3)->SetValue(&v);
  EXPECT_FALSE(copy == r);
  copy = r;
  EXPECT_TRUE(copy == r);

  wintest::Reset();
  wintest::ExpectBox("ERROR", "Cannot copy record. Size is not the same!", IDOK);
  TextNumber small;
  small.Set("keep", 3);
  // The assignment made for TextNumber takes just another TextNumber; the reference reaches the
  // one of AbstrRecord, which accepts a record of other fields and has to refuse it itself.
  AbstrRecord& base = small;
  base = r;  // four fields into two: refused
  EXPECT_EQ(small.Text(), "keep");
  EXPECT_EQ(wintest::Verify(), "");
  r.RemoveAllFields();
  EXPECT_EQ(r.GetFieldCount(), 0);
  EXPECT_EQ(r.GetWidth(), 0);
}

// The log is written to the current folder under a fixed name. Each test therefore moves into a
// folder of its own, so that it finds its own entries alone, and moves back at the end.
class LoadSaveLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    m_saved = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    m_dir = ftest::MakeTempDir("log");
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    kxdetail::ResetLoadSaveLogCount();
    wintest::Reset();
  }
  void TearDown() override {
    EXPECT_EQ(wintest::Verify(), "");
    // A test may have set a prompt that is a local object; it is gone by now, so the pointer must
    // not stay in use.
    SetLoadSavePrompt(nullptr);
    ASSERT_EQ(chdir(m_saved.c_str()), 0);
  }
  // getline removes the line feed and leaves the carriage return, which is why the pattern for an
  // entry ends in one.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_dir + "qrblslog.txt"));
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
  }
  std::string m_saved;
  std::string m_dir;
};

TEST_F(LoadSaveLogTest, AtMost49EntriesARunAndEveryProblemAsked) {
  for (int i = 1; i <= 48; ++i) {
    // Mode 1 continues without asking. It is set anew for each call because the function gets its
    // address and may change it.
    WORD mode = 1;
    EXPECT_EQ(LogLoadSaveError(&mode, ("problem " + std::to_string(i)).c_str(), i), 1);
  }
  WORD ask = 0;
  wintest::ExpectBox("LOAD AND SAVE ERROR", "Load and Save Error!!\n\nproblem 49", IDOK);
  EXPECT_EQ(LogLoadSaveError(&ask, "problem 49", 49), 1);
  // The 50th problem is over the limit of the log but is still asked about, and Cancel still makes
  // the result 0. The log keeps 49 lines.
  wintest::ExpectBox("LOAD AND SAVE ERROR", "Load and Save Error!!\n\nproblem 50", IDCANCEL);
  EXPECT_EQ(LogLoadSaveError(&ask, "problem 50", 50), 0);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 49u);
  // An entry is the date, the time, the number given by the caller and the text. The whole line
  // must match, so nothing may follow the carriage return.
  std::regex entry(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d (-?\d+) (.*)\r)");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, entry)) << lines[i];
    EXPECT_EQ(m[1], std::to_string(i + 1));
    EXPECT_EQ(m[2], "problem " + std::to_string(i + 1));
  }
}

TEST_F(LoadSaveLogTest, WarnModes) {
  struct Case {
    WORD mode;
    int box;  // 0: no box expected
    int result;
    WORD modeAfter;
  };
  // Modes 1 and 3 answer by themselves and stay as they are. Modes 0 and 2 ask, and mode 2 comes
  // back as 0, so the answer of the user shows in the result and not in the mode.
  const Case cases[] = {
      {1, 0, 1, 1},        // continue without asking
      {3, 0, 0, 3},        // stop without asking
      {0, IDOK, 1, 0},     // asked: Continue
      {2, IDCANCEL, 0, 0}, // asked: Abort
  };
  for (const Case& c : cases) {
    wintest::Reset();
    if (c.box != 0) wintest::ExpectBox("LOAD AND SAVE ERROR", "", c.box);
    WORD mode = c.mode;
    EXPECT_EQ(LogLoadSaveError(&mode, "bad line", -5), c.result) << c.mode;
    EXPECT_EQ(mode, c.modeAfter) << c.mode;
    EXPECT_EQ(wintest::BoxesSeen().size(), c.box != 0 ? 1u : 0u) << c.mode;
    EXPECT_EQ(wintest::Verify(), "");
  }
  // One entry for each of the four cases: the mode decides about asking, not about logging.
  EXPECT_EQ(LogLines().size(), 4u);
  EXPECT_NE(LogLines()[0].find(" -5 bad line"), std::string::npos);

  // The window half's dialog stands in through the prompt interface.
  struct Ticked : KXLoadSavePrompt {
    int Ask(WORD* mode, const char* message) override {
      seen = message;
      *mode = 1;  // "do not display further warnings"
      return 1;
    }
    std::string seen;
  } dialog;
  SetLoadSavePrompt(&dialog);
  WORD mode = 0;
  EXPECT_EQ(LogLoadSaveError(&mode, "first", 3), 1);
  EXPECT_EQ(dialog.seen, "Load and Save Error!!\n\nfirst");
  // The prompt wrote through the pointer to the caller's variable. That is what keeps the next
  // call quiet, so a caller must pass the same variable for the whole load or save.
  EXPECT_EQ(mode, 1);
  // Emptied so that a text found after the next call could have come from that call alone.
  dialog.seen.clear();
  EXPECT_EQ(LogLoadSaveError(&mode, "second", 3), 1);
  EXPECT_EQ(dialog.seen, "");  // not asked again
  EXPECT_EQ(LogLoadSaveError(nullptr, "no warn mode", 3), 1);  // asked, nothing to crash on
  EXPECT_EQ(dialog.seen, "Load and Save Error!!\n\nno warn mode");
  // Far longer than a usual message, to show that the entry is not built in a buffer that cuts it.
  std::string longText(600, 'L');
  WORD quiet = 1;
  LogLoadSaveError(&quiet, longText.c_str(), 1);
  EXPECT_NE(LogLines().back().find(longText), std::string::npos);  // nothing cut
}

TEST_F(LoadSaveLogTest, UnwritableLogIsSkippedAndStillAsks) {
  // A folder cannot be opened for writing, so the log fails even when the test runs with full
  // rights. The result must then still come from the answer to the box.
  ASSERT_EQ(mkdir((m_dir + "qrblslog.txt").c_str(), 0700), 0);  // a folder in its place
  WORD mode = 0;
  wintest::ExpectBox("LOAD AND SAVE ERROR", "", IDOK);
  EXPECT_EQ(LogLoadSaveError(&mode, "x", 1), 1);
}

}  // namespace
