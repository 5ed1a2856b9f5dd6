/*
 * Checks the number conversions in cnum, the cp1252 code page, the little-endian reader and
 * writer, and atomic file saving. The conversion and byte tests work from literal values in
 * memory, while the file tests use fixed names in one scratch folder and so clear or overwrite
 * what an earlier run left. Several tests change state of the whole process, such as the locale,
 * the umask or the file size limit, and put it back so that later tests are not affected.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>
#include <corvala/cnum.h>
#include <corvala/cp1252.h>

namespace {

// The scratch folder is "base" under CORVALA_TEST_WORK, or under /tmp when that is unset. It is
// not emptied between runs.
std::string Work() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  std::string d = std::string(w ? w : "/tmp") + "/base";
  cvfs::MakeDirs(d);
  return d;
}

// Runs a body under a locale with a decimal comma, which must be installed
// (scripts/test generates de_DE.UTF-8); restores the C locale afterwards.
struct CommaLocale {
  // setlocale returns null and changes nothing when the locale is not installed, so the test must
  // check ok before relying on the comma.
  CommaLocale() { ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr; }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool ok;
};

// The whole text must be a number: leading or trailing blanks, "inf", "nan" and hexadecimal
// doubles are refused. Overflow ("1e999") is an error, but underflow ("1e-999") is accepted as 0.
TEST(CNum, ParsesWholeTextsOnly) {
  struct Row { const char* text; bool ok; double value; } rows[] = {
      {"1.5", true, 1.5},     {"-2e3", true, -2000}, {"+.5", true, 0.5}, {"5.", true, 5},
      {"1,5", false, 0},      {" 1.5", false, 0},    {"1.5 ", false, 0}, {"", false, 0},
      {"inf", false, 0},      {"nan", false, 0},     {"1e999", false, 0}, {"1e-999", true, 0},
      {"0x10", false, 0},     {"-", false, 0},       {".", false, 0},
  };
  for (const Row& r : rows) {
    // Starts at -1 so that an accepted text with the value 0 fails the check if the parser never
    // wrote its result.
    double v = -1;
    EXPECT_EQ(cnum::ParseDouble(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
  }
  long long i = 0;
  // The lowest 64-bit value fits although its digits without the sign do not: the same digits as a
  // positive number are one past the maximum and are refused below.
  EXPECT_TRUE(cnum::ParseInt("-9223372036854775808", i));
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_FALSE(cnum::ParseInt("9223372036854775808", i));
  EXPECT_TRUE(cnum::ParseInt("0x1F", i, 16));
  EXPECT_EQ(i, 31);
  EXPECT_FALSE(cnum::ParseInt("12a", i));
  EXPECT_FALSE(cnum::ParseInt("--1", i));
  unsigned long long u = 0;
  // strtoull would accept "-1" and wrap it to the largest value; ParseUInt must refuse it.
  EXPECT_FALSE(cnum::ParseUInt("-1", u));
  EXPECT_TRUE(cnum::ParseUInt("18446744073709551615", u));
}

// ScanDouble returns how many characters it used, leading blanks included: "  12.5abc" gives 2 + 4
// = 6. An exponent without digits is left out, so "1e+" uses 1. When nothing matches the count is
// 0 and the value is set to 0.
TEST(CNum, ScansPrefixesLikeStrtod) {
  struct Row { const char* text; size_t used; double value; } rows[] = {
      {"  12.5abc", 6, 12.5}, {"1e", 1, 1}, {"1e+", 1, 1}, {"-.5e-1x", 6, -0.05}, {"abc", 0, 0}, {"+", 0, 0},
  };
  for (const Row& r : rows) {
    double v = -1;
    EXPECT_EQ(cnum::ScanDouble(r.text, v), r.used) << r.text;
    EXPECT_DOUBLE_EQ(v, r.value) << r.text;
  }
  long long i = 0;
  bool over = false;
  EXPECT_EQ(cnum::ScanInt(" -42,", i), 4u);
  EXPECT_EQ(i, -42);
  // All twenty digits are consumed even though the value overflows; the result stops at the
  // maximum and the flag reports it.
  EXPECT_EQ(cnum::ScanInt("99999999999999999999 ", i, 10, &over), 20u);
  EXPECT_TRUE(over);
  EXPECT_EQ(i, INT64_MAX);
  EXPECT_EQ(cnum::ScanInt("0x", i, 16), 1u);  // the "0", as strtol reads it
  EXPECT_EQ(cnum::ScanInt("0xff", i, 16), 4u);
  EXPECT_EQ(i, 255);
}

TEST(CNum, FormatsAndRoundTrips) {
  EXPECT_EQ(cnum::FormatFixed(1.5), "1.500000");
  // -0.125 is exact in binary, so this is a true tie between -0.12 and -0.13.
  EXPECT_EQ(cnum::FormatFixed(-0.125, 2), "-0.12");  // round half to even, as printf
  EXPECT_EQ(cnum::FormatShortest(0.1), "0.1");
  EXPECT_EQ(cnum::FormatGeneral(1234567.0, 3), "1.23e+06");
  EXPECT_EQ(cnum::FormatInt(-7), "-7");
  EXPECT_EQ(cnum::FormatUInt(255, 16, true), "FF");
  // 1e300 has 301 digits before the point, so the output must not be limited to a short buffer.
  EXPECT_EQ(cnum::FormatFixed(1e300, 0).size(), 301u);
  // Includes the smallest subnormal and the lowest finite double, where a lost digit would show.
  for (double d : {0.1, 1.0 / 3, 6.02214076e23, 5e-324, -1.7976931348623157e308}) {
    double back = 0;
    ASSERT_TRUE(cnum::ParseDouble(cnum::FormatShortest(d), back)) << d;
    // Exact equality on purpose: EXPECT_DOUBLE_EQ would let a result a few units in the last place
    // away pass.
    EXPECT_EQ(back, d);
  }
}

TEST(CNum, IgnoresTheProcessLocale) {
  // Declared first so that its destructor restores the C locale even when an ASSERT below leaves
  // the test early.
  CommaLocale loc;
  ASSERT_TRUE(loc.ok) << "the de_DE.UTF-8 locale is not installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale really is in force
  double v = 0;
  EXPECT_TRUE(cnum::ParseDouble("1.5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(cnum::ParseDouble("1,5", v));
  EXPECT_EQ(cnum::FormatFixed(1.5), "1.500000");
  EXPECT_EQ(cnum::FormatShortest(2.25), "2.25");
}

TEST(Cp1252, MapsEveryByteBothWays) {
  // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in cp1252; here they map to the
  // code point of the same number, which lets all 256 bytes survive the round trip below.
  struct Row { unsigned char byte; char32_t cp; } rows[] = {
      {0x80, 0x20AC}, {0x8C, 0x0152}, {0x9F, 0x0178}, {0x81, 0x81}, {0x8D, 0x8D},
      {0x8F, 0x8F},   {0x90, 0x90},   {0x9D, 0x9D},   {0xA0, 0xA0}, {0xFF, 0xFF}, {0x41, 0x41},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cp1252::ToUnicode(r.byte), r.cp) << int(r.byte);
    EXPECT_EQ(cp1252::FromUnicode(r.cp), r.byte) << int(r.byte);
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(cp1252::FromUnicode(cp1252::ToUnicode(static_cast<unsigned char>(b))), b);
  EXPECT_EQ(cp1252::FromUnicode(0x0100), -1);
  EXPECT_EQ(cp1252::FromUnicode(0x80), -1);  // U+0080 has no byte: 0x80 is the euro sign
}

TEST(Cp1252, ConvertsTextsAndReportsLoss) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  // Starts as true, so the lossless conversion has to clear it itself.
  bool lossy = true;
  EXPECT_EQ(cp1252::FromUtf8(cp1252::ToUtf8(all), '?', &lossy), all);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(cp1252::ToUtf8("\x80\x8C"), "\xE2\x82\xAC\xC5\x92");
  // The literal is split because "\x80b" would be read as one longer hex escape.
  EXPECT_EQ(cp1252::FromUtf8("a\xC4\x80" "b", '?', &lossy), "a?b");  // U+0100
  EXPECT_TRUE(lossy);
  // Seven malformed bytes give seven question marks: replacement goes byte by byte, not once per
  // broken sequence.
  EXPECT_EQ(cp1252::FromUtf8("\xC0\xAF\xED\xA0\x80\xE2\x82", '?'), "???????");  // overlong, surrogate, cut
  EXPECT_EQ(cp1252::ToLower(0x8C), 0x9C);
  EXPECT_EQ(cp1252::ToUpper(0xFF), 0x9F);
  // 0xD7 is the multiplication sign. It lies among the capital letters, where a plain offset of
  // 0x20 would turn it into the division sign.
  EXPECT_EQ(cp1252::ToLower(0xD7), 0xD7);
  EXPECT_TRUE(cp1252::IEquals("\xC9t\x8A", "\xE9T\x9A"));
}

TEST(Bytes, ReaderRefusesWhatIsNotThere) {
  const unsigned char img[7] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'x'};
  le::Reader r(img, sizeof img);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.U32(), 0x12345678u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.U16(), 0);  // one byte left
  EXPECT_FALSE(r.ok());
  // One byte is still unread and would satisfy U8, but after the failed U16 each read gives 0.
  EXPECT_EQ(r.U8(), 0);  // failure is sticky
  le::Reader t(img, sizeof img);
  char text[8];
  t.Seek(6);
  // Only one byte remains at offset 6, so the two-byte field fails and the buffer is left as an
  // empty string.
  t.Text(text, 2);
  EXPECT_FALSE(t.ok());
  EXPECT_STREQ(text, "");
  le::Reader s(img, sizeof img);
  s.Seek(8);
  EXPECT_FALSE(s.ok());
}

TEST(Bytes, WriterPutsFieldsInOrder) {
  std::vector<unsigned char> out;
  le::Writer w(out);
  w.U16(0xBEEF);
  w.U32(0xFFFFFFFE);
  // The field is four bytes wide including its null, so "abcdef" is cut to "abc".
  w.Text("abcdef", 4);
  w.U64(1);
  // 2 + 4 + 4 + 8 bytes without padding, which puts the fields at offsets 0, 2, 6 and 10.
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(le::Get16(out.data()), 0xBEEF);
  EXPECT_EQ(le::GetS32(out.data() + 2), -2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data() + 6), 4), std::string("abc\0", 4));
  EXPECT_EQ(le::Get64(out.data() + 10), 1u);
}

// Both ways of committing replace the file whole or not at all; the one
// without syncs only leaves the disk writes to the system.
TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  using Sync = cvfs::AtomicFile::Sync;
  for (Sync sync : {Sync::Durable, Sync::NoSync}) {
    SCOPED_TRACE(sync == Sync::Durable ? "durable" : "without syncs");
    std::string d = Work(), target = d + (sync == Sync::Durable ? "/saved.txt" : "/derived.txt");
    unlink(target.c_str());
    ASSERT_TRUE(cvfs::WriteFileAtomic(target, "old"));
    chmod(target.c_str(), 0640);
    {
      cvfs::AtomicFile f(sync);
      ASSERT_TRUE(f.Open(target));
      f.Write("half");
      // Dropped without Commit: the old file stays, no temporary is left.
    }
    std::string back;
    ASSERT_TRUE(cvfs::ReadWholeFile(target, back));
    EXPECT_EQ(back, "old");
    cvfs::AtomicFile f(sync);
    ASSERT_TRUE(f.Open(target));
    // The name is taken before Commit so that the check below can show the temporary is gone.
    std::string temp = f.temp();
    ASSERT_TRUE(f.Write("new"));
    ASSERT_TRUE(f.Commit());
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    ASSERT_TRUE(cvfs::ReadWholeFile(target, back));
    EXPECT_EQ(back, "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions kept
    EXPECT_FALSE(cvfs::WriteFileAtomic(d + "/missing/x.txt", "x"));
    EXPECT_FALSE(cvfs::WriteFileAtomic(d, "x"));  // a folder is not replaced
  }
}

TEST(AtomicFile, NewFilesTakeTheUmask) {
  std::string target = Work() + "/fresh.txt";
  unlink(target.c_str());
  // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The old umask is restored
  // before the first assertion, so a failure cannot leak it into other tests.
  mode_t old = umask(027);
  bool ok = cvfs::WriteFileAtomic(target, "x");
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A private save has exactly the asked permissions, whatever the umask or
// the permissions of the file it replaces.
TEST(AtomicFile, APrivateSaveIsPrivate) {
  std::string target = Work() + "/private.txt";
  unlink(target.c_str());
  mode_t old = umask(0);
  ASSERT_TRUE(cvfs::WriteFileAtomic(target, "a", 0600));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Loosened on purpose: a save without a mode would keep 0644, while the explicit 0600 must win.
  chmod(target.c_str(), 0644);
  ASSERT_TRUE(cvfs::WriteFileAtomic(target, "b", 0600));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Lowers the file size limit so that a 100000-byte save fails partway, then checks that both ways
// of saving report it and the old content survives.
TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
  std::string target = Work() + "/capped.txt";
  ASSERT_TRUE(cvfs::WriteFileAtomic(target, "keep me"));
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit cap = old;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  cap.rlim_cur = 4096;
  // By default this signal ends the process; ignored, the oversized write fails with an error
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &cap);
  bool ok = cvfs::WriteFileAtomic(target, std::string(100000, 'x'));
  // without syncs the failure is still found (by the flush) and reported
  cvfs::AtomicFile unsynced(cvfs::AtomicFile::Sync::NoSync);
  bool openedUnsynced = unsynced.Open(target);
  // The result of Write is not checked, because it is Commit that has to report the failure.
  unsynced.Write(std::string(100000, 'x'));
  bool okUnsynced = unsynced.Commit();
  // Restored before the assertions, so that a failing one cannot leave the limit in force.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(openedUnsynced);
  EXPECT_FALSE(okUnsynced);
  std::string back;
  ASSERT_TRUE(cvfs::ReadWholeFile(target, back));
  EXPECT_EQ(back, "keep me");
}

}  // namespace
