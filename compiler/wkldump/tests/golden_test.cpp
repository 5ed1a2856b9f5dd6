// Expected-output images: the text format, and every golden program's
// expected bytes passing the validator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "wkldump.h"

namespace {

namespace fs = std::filesystem;

// Upper and lower case digits, tabs and line ends are all accepted, and text after # is dropped. A
// masked byte still takes its slot, as 0 in bytes and true in masked, so both vectors stay in step
// and later offsets are right.
TEST(HexImage, ReadsBytesMasksAndComments) {
  wkldump::HexImage img = wkldump::ParseHexImage("# header\n52 23 ?? 0a # tail\n\tFF\n");
  ASSERT_EQ(img.error, "");
  EXPECT_EQ(img.bytes, (std::vector<std::uint8_t>{0x52, 0x23, 0x00, 0x0A, 0xFF}));
  EXPECT_EQ(img.masked, (std::vector<bool>{false, false, true, false, false}));
}

TEST(HexImage, RefusesMalformedTokens) {
  struct Case { const char* text; const char* error; };
  for (const Case& c : {Case{"52 2", "line 1: \"2\""}, Case{"52\n5g", "line 2: \"5g\""},
                        Case{"523", "\"523\""}, Case{"?", "\"?\""}}) {
    wkldump::HexImage img = wkldump::ParseHexImage(c.text);
    EXPECT_NE(img.error.find(c.error), std::string::npos) << c.text << ": " << img.error;
  }
}

// The masked middle byte matches 9 and 0 alike. A wrong last byte is reported by its zero-based
// offset, 2, and an input of another length gets a length message.
TEST(HexImage, ComparesAllButMaskedBytes) {
  wkldump::HexImage img = wkldump::ParseHexImage("01 ?? 03");
  struct Case { std::vector<std::uint8_t> actual; const char* result; };
  for (const Case& c : {Case{{1, 9, 3}, ""}, Case{{1, 0, 3}, ""},
                        Case{{1, 9, 4}, "byte 2 (0x2): expected 03, got 04"},
                        Case{{1, 9}, "length 2, expected 3"},
                        Case{{1, 9, 3, 0}, "length 4, expected 3"}})
    EXPECT_EQ(wkldump::CompareWithImage(img, c.actual), c.result);
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string GoldenDir() {
  const char* dir = std::getenv("CORVALA_GOLDEN_DIR");
  return dir ? dir : "../tests/golden";
}

TEST(GoldenPrograms, EveryExpectedOutputIsValid) {
  const std::string dir = GoldenDir();
  int programs = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // The suffix has 11 characters; the size test comes first because substr would otherwise get a
    // wrapped start position.
    if (name.size() < 11 || name.substr(name.size() - 11) != ".expect.hex") continue;
    SCOPED_TRACE(name);
    wkldump::HexImage img = wkldump::ParseHexImage(ReadText(entry.path()));
    ASSERT_EQ(img.error, "");
    bool debug = name.size() > 15 && name.substr(name.size() - 15) == ".dbg.expect.hex";
    std::optional<wkldump::Kind> kind = wkldump::DetectKind(img.bytes);
    // This must stop the test, since the lines below dereference kind.
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(*kind == wkldump::Kind::Debug, debug);
    wkldump::Result r = wkldump::Validate(img.bytes, *kind);
    EXPECT_TRUE(r.Valid()) << r.Text() << wkldump::Dump(img.bytes, *kind);
    if (!debug) {
      ++programs;
      // The time stamp, and only it, is masked.
      for (std::size_t i = 0; i < img.masked.size(); ++i)
        EXPECT_EQ(img.masked[i], i >= 6 && i < 10) << "byte " << i;
      // Strips the suffix to find the source: flow.expect.hex needs flow.wkl beside it.
      EXPECT_TRUE(fs::exists(fs::path(dir) / (name.substr(0, name.size() - 11) + ".wkl")));
    }
  }
  // Without a minimum, a directory with no matching files would pass.
  EXPECT_GE(programs, 6);
}

// The console program: the listing on standard output, exit status 0 for a
// valid file, 1 for an invalid one, 2 when it cannot read the file.
TEST(WkldumpProgram, ExitStatusFollowsValidity) {
  const char* exe = std::getenv("WKLDUMP_EXE");
  if (!exe) GTEST_SKIP() << "WKLDUMP_EXE not set";
  const char* work = std::getenv("CORVALA_TEST_WORK");
  fs::path base = work ? fs::path(work) : fs::temp_directory_path();
  wkldump::HexImage img =
      wkldump::ParseHexImage(ReadText(fs::path(GoldenDir()) / "flow.expect.hex"));
  ASSERT_EQ(img.error, "");
  ASSERT_GT(img.bytes.size(), 16u);
  // The ofstream is a temporary, so it is flushed and closed before the path is returned and the
  // program reads the file.
  auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::path p = base / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  };
  std::vector<std::uint8_t> broken = img.bytes;
  // Cutting 3 bytes leaves the last part of the file incomplete.
  broken.resize(broken.size() - 3);
  struct Case { fs::path file; int status; const char* text; };
  // The empty text of the missing file matches any output, so that case checks only the status.
  for (const Case& c : {Case{write("good.run", img.bytes), 0, "valid"},
                        Case{write("broken.run", broken), 1, "error(s):"},
                        Case{base / "missing.run", 2, ""}}) {
    fs::path out = base / "wkldump.out";
    // The quotes keep paths with spaces whole, and 2>&1 puts error output into the same file for
    // the failure message.
    std::string cmd = std::string("\"") + exe + "\" \"" + c.file.string() + "\" > \"" +
                      out.string() + "\" 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << cmd;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << cmd;
    EXPECT_NE(ReadText(out).find(c.text), std::string::npos) << ReadText(out);
  }
}

}  // namespace
