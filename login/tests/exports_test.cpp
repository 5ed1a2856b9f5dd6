// The version and client-address exports and the login log.
#include <gtest/gtest.h>
#include <kxlogin/kxlogin.h>
#include <kxlogin/launchchannel.h>
#include <kxtoolkit/kxtoolkit.h>
#include <win/process.h>
#include <win/setup.h>

#include <corvala/paths.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened reads as empty text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests share one registry value, so TearDown removes it and no version carries over to the
// next test.
class KeyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, &key_), ERROR_SUCCESS);
  }
  void TearDown() override {
    RegDeleteValueA(key_, "Corvala Version");
    RegCloseKey(key_);
  }
  void SetVersion(const char* v) {
    ASSERT_EQ(RegSetValueExA(key_, "Corvala Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(v),
                             static_cast<DWORD>(std::strlen(v) + 1)),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
};

struct CopyCase {
  const char* value;
  int size;
  const char* expect;  // bytes expected at the start of the buffer
  int expectLen;       // how many of them (the zero counted when copied)
};

// The export copies the text with its zero, cut at the given size. "6.2.1" needs 6 of 16 bytes;
// sixteen digits would need 17, so they fill the buffer and no zero follows; "7.0" with size 2
// gives "7.".
TEST_F(KeyFixture, VersionIsCopiedWithAtMostSizeBytes) {
  const CopyCase cases[] = {
      {"6.2.1", 16, "6.2.1", 6},                                // fits with its zero
      {"123456789012345", 16, "123456789012345", 16},          // 15 characters and the zero
      {"1234567890123456", 16, "1234567890123456", 16},        // fills without a zero
      {"7.0", 2, "7.", 2},                                      // cut, no zero
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.value);
    SetVersion(c.value);
    char buf[32];
    // The buffer is larger than every size used, so the filler byte at buf[c.size] shows a write
    // past the limit.
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(KXGetCorvalaVersion(buf, c.size), KX_STATUS_OK);
    EXPECT_EQ(std::string(buf, c.expectLen), std::string(c.expect, c.expectLen));
    EXPECT_EQ(buf[c.size], '#') << "wrote past the size";
  }
}

// The value is written in capitals and must be found all the same; size 4 is three characters and
// the zero. TearDown's delete relies on the same matching.
TEST_F(KeyFixture, VersionNameIsMatchedWithoutCase) {
  const char* v = "5.1";
  ASSERT_EQ(RegSetValueExA(key_, "CORVALA VERSION", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 4),
            ERROR_SUCCESS);
  char buf[16] = {};
  EXPECT_EQ(KXGetCorvalaVersion(buf, sizeof buf), KX_STATUS_OK);
  EXPECT_STREQ(buf, "5.1");
}

// A failed read must leave all 16 bytes alone and put its reason in the log.
TEST_F(KeyFixture, MissingVersionFailsAndLeavesTheBuffer) {
  RegDeleteValueA(key_, "Corvala Version");
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(KXGetCorvalaVersion(buf, sizeof buf), KX_STATUS_FAILED);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'x'));
  std::string log = ReadAll(winpath::ConfigDir() + "/kxlogin.log");
  EXPECT_NE(log.find("CLoginApp::GetCorvalaVersion. Could not read Corvala Version from the registry"),
            std::string::npos);
}

TEST(ExportArguments, NullOrEmptyBuffersAreRefused) {
  EXPECT_EQ(KXGetCorvalaVersion(nullptr, 16), KX_STATUS_FAILED);
  EXPECT_EQ(KXGetClientIP(nullptr, 16), KX_STATUS_FAILED);
  char buf[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(KXGetClientIP(buf, 0), KX_STATUS_FAILED);
  EXPECT_EQ(KXGetClientIP(buf, -5), KX_STATUS_FAILED);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  char out1[64] = "unchanged", out2[64] = "unchanged";
  EXPECT_EQ(KXCorvalaRelogin(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr),
            KX_STATUS_FAILED);
  EXPECT_STREQ(out1, "unchanged");
  EXPECT_STREQ(out2, "unchanged");
}

TEST(ClientAddress, IsThisMachinesDottedAddress) {
  std::string expect = winproc::ClientAddress();
  ASSERT_FALSE(expect.empty());
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(KXGetClientIP(buf, sizeof buf), KX_STATUS_OK);
  EXPECT_STREQ(buf, expect.c_str());
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, buf, &a), 1) << buf;
  // A size smaller than the text gives the cut text without a zero.
  char small[3];
  std::memset(small, '#', sizeof small);
  ASSERT_EQ(KXGetClientIP(small, 2), KX_STATUS_OK);
  EXPECT_EQ(std::string(small, 2), expect.substr(0, 2));
  EXPECT_EQ(small[2], '#');
}

// A line break inside a text must come out as a space, which keeps one entry to one line. A null
// text is accepted.
TEST(LoginLog, AppendsEachTextAsOneLine) {
  ASSERT_EQ(KXLoginLog("first entry"), KX_STATUS_OK);
  ASSERT_EQ(KXLoginLog("second\nline"), KX_STATUS_OK);
  std::string log = ReadAll(winpath::ConfigDir() + "/kxlogin.log");
  EXPECT_NE(log.find("] first entry\n"), std::string::npos);
  EXPECT_NE(log.find("] second line\n"), std::string::npos) << "a line break inside an entry splits it";
  EXPECT_EQ(KXLoginLog(nullptr), KX_STATUS_OK);
}

// The designer's side of the private channel takes two zero-ended texts and
// nothing else, and always closes the pipe and removes the variable.
TEST(LaunchChannel, ReadsTwoTextsOrNothing) {
  struct Case {
    const char* what;
    std::string data;
    bool ok;
  };
  // Texts with zeros inside are built with an explicit length, since a plain literal would end at
  // its first zero: "ctx:1" and "enc" with a zero each make 10 bytes.
  const Case cases[] = {
      {"two texts", std::string("ctx:1\0enc\0", 10), true},
      {"empty texts", std::string("\0\0", 2), true},
      {"one text", std::string("ctx\0", 4), false},
      {"no zero", "ctx", false},
      {"bytes after", std::string("a\0b\0c", 5), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.data.data(), c.data.size()), static_cast<ssize_t>(c.data.size()));
    // Closing the write end lets the reader see the end of the data; it could otherwise wait for
    // more. The data written above fits the pipe's buffer, so that write does not block.
    close(fds[1]);
    setenv(kxlogin::kLaunchChannelEnv, std::to_string(fds[0]).c_str(), 1);
    // The stale texts show that a failed read clears both outputs.
    std::string ctx = "stale", enc = "stale";
    EXPECT_EQ(kxlogin::ReadLaunchChannel(ctx, enc), c.ok);
    EXPECT_EQ(getenv(kxlogin::kLaunchChannelEnv), nullptr);
    // fcntl fails on a closed descriptor, which shows that the reader closed it.
    EXPECT_LT(fcntl(fds[0], F_GETFD), 0) << "the pipe stays open";
    if (c.ok) EXPECT_EQ(ctx + '\0' + enc + '\0', c.data);
    else EXPECT_TRUE(ctx.empty() && enc.empty());
  }
  // Values that must not be taken as the channel: empty, not a number, standard error's 2,
  // negative, too large, and a digit followed by a letter. Each is refused and the variable still
  // removed.
  for (const char* bad : {"", "x", "2", "-5", "99999999999", "7z"}) {
    setenv(kxlogin::kLaunchChannelEnv, bad, 1);
    std::string ctx, enc;
    EXPECT_FALSE(kxlogin::ReadLaunchChannel(ctx, enc)) << bad;
    EXPECT_EQ(getenv(kxlogin::kLaunchChannelEnv), nullptr) << bad;
  }
  unsetenv(kxlogin::kLaunchChannelEnv);
  std::string ctx, enc;
  EXPECT_FALSE(kxlogin::ReadLaunchChannel(ctx, enc));
}

// The launcher shows the login and reports its end in the exit status: a
// login dialog answered with Cancel (as the scripted-answer hook answers an
// unexpected dialog) ends it with 1.
TEST(Launcher, EndsWithTheLoginsResult) {
  std::string launcher = cvfs::EnvOr("KXLOGIN_LAUNCHER", "");
  ASSERT_FALSE(launcher.empty());
  std::string before = ReadAll(winpath::ConfigDir() + "/kxlogin.log");
  int status = std::system((launcher + " 2>/dev/null").c_str());
  // The exit code has meaning only after a normal exit, so a launcher ended by a signal fails
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Only the text added since the start is searched, so an entry from an earlier login cannot
  // satisfy the test. The log must not shrink meanwhile, or substr would throw.
  std::string log = ReadAll(winpath::ConfigDir() + "/kxlogin.log").substr(before.size());
  EXPECT_NE(log.find("] KXCorvalaLogin\n"), std::string::npos) << log;
}

}  // namespace
