// The command line, the launch channel's hidden fields, the one running copy
// and the splash reader.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <shell/cmdline.h>
#include <shell/desktop.h>
#include <shell/startup.h>

#include <cstring>
#include <string>

namespace {

using kxshell::CommandLine;
using kxshell::ParseCommandLine;

// The line the login writes (fields 12 and 14 hidden).
const char* kLaunched =
    "Corvala : Main hall : Lab : 0 : 127.0.0.1 : 0 : 0 : 0 : 4711 : 0 : 1 : 1 : * : 2 : * : 636 : 0 : 10000001";

// Fields count from 0, and a separator ends each one. The line's last item, 10000001, has none
// after it, so field 17 reads as empty although the text is there.
TEST(CommandLineTest, FieldsAreReadAsTheLoginWritesThem) {
  CommandLine l = ParseCommandLine(kLaunched);
  EXPECT_FALSE(l.localMode);
  EXPECT_EQ(l.Text(0), "Corvala");
  EXPECT_EQ(l.Text(1), "Main hall") << "blanks inside a field are kept";
  EXPECT_EQ(l.Text(2), "Lab");
  EXPECT_EQ(l.Text(4), "127.0.0.1");
  EXPECT_EQ(l.Text(8), "4711");
  EXPECT_EQ(l.Number(10), 1);
  EXPECT_EQ(l.Text(12), "*");
  EXPECT_EQ(l.Text(13), "2");
  EXPECT_EQ(l.Number(15), 636);
  EXPECT_EQ(l.Number(16), 0);
  EXPECT_EQ(l.Text(17), "") << "no separator follows the last field";
}

TEST(CommandLineTest, EdgeCases) {
  // Only a line of no characters at all means local mode; the three blanks below already count as
  // a launch line with empty fields.
  EXPECT_TRUE(ParseCommandLine("").localMode);
  CommandLine blanks = ParseCommandLine("   ");
  EXPECT_FALSE(blanks.localMode) << "a line of blanks is not local mode";
  EXPECT_EQ(blanks.Text(0), "");
  // Field 2 loses its text "sys" because no separator closes it, while field 3 lies past the end
  // of the line; both read as empty rather than failing.
  CommandLine cut = ParseCommandLine("Corvala : loc : sys");
  EXPECT_EQ(cut.Text(1), "loc");
  EXPECT_EQ(cut.Text(2), "") << "an item without a separator after it is empty";
  EXPECT_EQ(cut.Text(3), "");
  // Number skips leading blanks, takes a sign and stops at the first character that is no digit,
  // so " -42x" gives -42 and "abc" gives 0. 99999999999 does not fit 32 bits and is held at the
  // largest int instead of wrapping.
  CommandLine numbers = ParseCommandLine("C :  -42x : +7 : abc : 99999999999 : x : ");
  EXPECT_EQ(numbers.Number(1), -42);
  EXPECT_EQ(numbers.Number(2), 7);
  EXPECT_EQ(numbers.Number(3), 0);
  EXPECT_EQ(numbers.Number(4), 0x7FFFFFFF) << "saturates";
}

TEST(CommandLineTest, HiddenFieldsComeFromTheChannel) {
  CommandLine l = ParseCommandLine(kLaunched);
  // The arguments run against the field order: the first text goes to field 14, the second to
  // field 12. The last argument tells whether there was a channel.
  EXPECT_TRUE(kxshell::FillHiddenFields(l, "ctx-1", "pw=enc", true));
  EXPECT_EQ(l.Text(12), "pw=enc");
  EXPECT_EQ(l.Text(14), "ctx-1");
  CommandLine missing = ParseCommandLine(kLaunched);
  EXPECT_FALSE(kxshell::FillHiddenFields(missing, "", "", false)) << "hidden fields but no channel";
  EXPECT_EQ(missing.Text(12), "") << "the placeholder is never used as a value";
  CommandLine local = ParseCommandLine("");
  // A local line has no hidden fields to fill, so the lack of a channel is no failure here.
  EXPECT_TRUE(kxshell::FillHiddenFields(local, "", "", false));
  // Refused then with the session's own text, from the program's strings.
  EXPECT_EQ(kxshell::SessionRefusalText(), "Server not available.Please check connection.");
}

TEST(CommandLineTest, ArgumentsAreJoinedByBlanks) {
  // The first entry, the program's name, is counted in the 8 but left out of the joined line. The
  // empty argument still gets its blanks on both sides, which gives the two blanks between the
  // colons.
  const char* argv[] = {"kxdesk", "Corvala", ":", "Main hall", ":", "", ":", "x"};
  EXPECT_EQ(kxshell::JoinArguments(8, const_cast<char**>(argv)), "Corvala : Main hall :  : x");
  CommandLine l = ParseCommandLine(kxshell::JoinArguments(8, const_cast<char**>(argv)));
  EXPECT_EQ(l.Text(1), "Main hall");
  EXPECT_EQ(l.Text(2), "") << "an empty argument stays an empty field";
}

TEST(StartupEvent, TheSecondClaimIsRefused) {
  // Starts as true so that the first claim has to write false itself for the check to pass.
  bool already = true;
  HANDLE first = kxshell::ClaimStartupEvent(&already);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(already);
  HANDLE second = kxshell::ClaimStartupEvent(&already);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(already);
  // The refused claim returned no handle, so this is the only one to close. A handle still held
  // from the second claim would keep the event alive and the third claim would be refused.
  CloseHandle(first);
  HANDLE again = kxshell::ClaimStartupEvent(&already);
  EXPECT_FALSE(already) << "a closed event can be claimed again";
  CloseHandle(again);
}

// A 4 x 2 24-bit bitmap file, rows padded to 12 bytes.
std::string Bmp(int32_t w = 4, int32_t h = 2, uint16_t bpp = 24, uint32_t offBits = 54, uint32_t compression = 0,
                size_t cut = 0) {
  // 54 bytes are the 14-byte file header and the 40-byte info header. No colour table is written,
  // and fields not set below stay zero.
  std::string f(54, '\0');
  auto put32 = [&f](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto put16 = [&f](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  f[0] = 'B';
  f[1] = 'M';
  put32(10, offBits);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  put16(26, 1);
  put16(28, bpp);
  put32(30, compression);
  // Rows are rounded up to whole 32-bit words: 4 pixels of 24 bits are 96 bits, (96 + 31) / 32 = 3
  // words, so 12 bytes. A width of zero or less gives no row bytes.
  const size_t stride = ((size_t(w > 0 ? w : 0) * bpp + 31) / 32) * 4;
  // A negative height marks rows stored top down, so its absolute value counts the rows: -2 still
  // writes two.
  f += std::string(stride * size_t(h < 0 ? -h : h), '\x7f');
  if (cut) f.resize(f.size() - cut);
  return f;
}

TEST(SplashReader, ReadsAGoodFileAndRefusesBrokenOnes) {
  const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/splash";
  ASSERT_TRUE(cvfs::MakeDirs(dir));
  struct {
    const char* what;
    std::string data;
    bool ok;
  } cases[] = {
      {"a good bitmap", Bmp(), true},
      {"rows stored top down", Bmp(4, -2), true},
      {"the last row cut short", Bmp(4, 2, 24, 54, 0, 1), false},
      {"pixel rows placed past the end", Bmp(4, 2, 24, 4000), false},
      {"a zero width", Bmp(0, 2), false},
      {"a width beyond reason", Bmp(100000, 1), false},
      {"compressed rows", Bmp(4, 2, 8, 54 + 1024, 1), false},
      {"an unknown depth", Bmp(4, 2, 7), false},
      {"a header alone", Bmp().substr(0, 30), false},
      {"not a bitmap", std::string("GIF89a") + std::string(80, '\0'), false},
      {"an empty file", std::string(), false},
  };
  for (auto& c : cases) {
    const std::string path = dir + "/case.bmp";
    ASSERT_TRUE(cvfs::WriteFileAtomic(path, c.data));
    kxshell::DibFile dib;
    std::string error;
    EXPECT_EQ(kxshell::ReadDibFile(path, dib, &error), c.ok) << c.what << ": " << error;
    if (c.ok) {
      // Both good files hold two rows of 12 bytes, hence 24. The height is reported as positive 2
      // for the top-down file as well.
      EXPECT_EQ(dib.width, 4) << c.what;
      EXPECT_EQ(dib.height, 2) << c.what;
      EXPECT_EQ(dib.bits.size(), 24u) << c.what;
    } else {
      // A refused file must leave a message and no pixels, so a caller never sees half-read bits.
      EXPECT_FALSE(error.empty()) << c.what;
      EXPECT_TRUE(dib.bits.empty()) << c.what;
    }
  }
  kxshell::DibFile dib;
  std::string error;
  EXPECT_FALSE(kxshell::ReadDibFile(dir + "/none.bmp", dib, &error));
}

}  // namespace
