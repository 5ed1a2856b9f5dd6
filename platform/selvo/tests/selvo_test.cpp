/*
 * Exercises the password check value through its C entry point, with key files written to a
 * scratch folder. The fixture points both environment variables that lead to the server root at
 * that folder before each test and puts them back afterwards. The tests cover which inputs change
 * the value, how the root is found, and what a failed call leaves behind.
 */
#include <selvo.h>

#include <corvala/atomicfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Field = std::array<unsigned char, 8>;

class SelvoTest : public ::testing::Test {
 protected:
  // Each test gets a folder under its own name, emptied first so that files from an earlier run
  // cannot affect it.
  void SetUp() override {
    const char* w = std::getenv("CORVALA_TEST_WORK");
    base_ = fs::path(w ? w : fs::temp_directory_path().string()) / "selvo" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(base_);
    fs::create_directories(base_ / "root");
    fs::create_directories(base_ / "config" / "corvala");
    // An unset variable is saved as an empty string, which TearDown takes as the sign to unset it
    // again.
    saved_ = std::getenv("CORVALA_SERVER_ROOT") ? std::getenv("CORVALA_SERVER_ROOT") : "";
    savedConfig_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("CORVALA_SERVER_ROOT", Root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("CORVALA_SERVER_ROOT"); else setenv("CORVALA_SERVER_ROOT", saved_.c_str(), 1);
    if (savedConfig_.empty()) unsetenv("XDG_CONFIG_HOME"); else setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  }
  std::string Root() const { return (base_ / "root").string(); }
  void SetKey(const std::string& text) { ASSERT_TRUE(cvfs::WriteFileAtomic(Root() + "/selvo.key", text)); }
  static short Encrypt(const char* text, Field& f) {
    // -1 is none of the status values, so a call that never wrote the status would show up.
    short st = -1;
    Selvo_PwdEncrypt(text, f.data(), &st);
    return st;
  }
  fs::path base_;
  std::string saved_, savedConfig_;
};

const char kKeyA[] = "000102030405060708090a0b0c0d0e0f\n";
// Differs from kKeyA in a single bit: the last byte is 1f instead of 0f.
const char kKeyB[] = "000102030405060708090a0b0c0d0e1f\n";

TEST_F(SelvoTest, TheValueDependsOnKeyAndPasswordAndNeverShowsThePassword) {
  SetKey(kKeyA);
  // 12345678 and 123456789 share their first eight bytes, so a value built from only those would
  // collide in the comparison with seen.
  const char* passwords[] = {"", "a", "secret", "secret1", "Secret", "12345678", "123456789", "\xE9t\xE9"};
  std::vector<Field> seen;
  for (const char* pw : passwords) {
    SCOPED_TRACE(pw);
    Field f{}, again{};
    ASSERT_EQ(Encrypt(pw, f), SELVO_OK);
    ASSERT_EQ(Encrypt(pw, again), SELVO_OK);
    EXPECT_EQ(f, again);  // the server compares values: they must be stable
    Field plain{};
    std::memcpy(plain.data(), pw, std::min<size_t>(8, std::strlen(pw)));
    EXPECT_NE(f, plain);
    // Shorter texts are left out: std::search finds an empty one at once, and a single byte can
    // turn up in a hash by chance.
    if (std::strlen(pw) >= 2) {
      EXPECT_EQ(std::search(f.begin(), f.end(), pw, pw + std::strlen(pw)), f.end());
    }
    for (const Field& other : seen) EXPECT_NE(f, other);
    seen.push_back(f);
  }
  // Another key gives other values for every password.
  SetKey(kKeyB);
  for (size_t i = 0; i < std::size(passwords); ++i) {
    Field f{};
    ASSERT_EQ(Encrypt(passwords[i], f), SELVO_OK);
    EXPECT_NE(f, seen[i]) << passwords[i];
  }
}

TEST_F(SelvoTest, TheRootIsFoundThroughTheConfigurationWhenNotInTheEnvironment) {
  SetKey(kKeyA);
  Field direct{}, viaConfig{};
  ASSERT_EQ(Encrypt("pw", direct), SELVO_OK);
  unsetenv("CORVALA_SERVER_ROOT");
  EXPECT_EQ(Encrypt("pw", viaConfig), SELVO_NO_ROOT);
  // The added line end must be stripped for the key path to resolve.
  ASSERT_TRUE(cvfs::WriteFileAtomic((base_ / "config" / "corvala" / "server-root").string(), Root() + "\n"));
  ASSERT_EQ(Encrypt("pw", viaConfig), SELVO_OK);
  EXPECT_EQ(viaConfig, direct);
}

TEST_F(SelvoTest, WithoutAGoodKeyItFailsAndLeavesTheField) {
  struct Case {
    const char* name;
    const char* key;  // null: no key file
    short status;
  } cases[] = {
      {"missing", nullptr, SELVO_NO_KEY},
      {"short", "000102030405060708090a0b0c0d0e\n", SELVO_BAD_KEY},
      {"long", "000102030405060708090a0b0c0d0e0f00\n", SELVO_BAD_KEY},
      {"not hex", "000102030405060708090a0b0c0d0eZZ\n", SELVO_BAD_KEY},
      {"empty", "", SELVO_BAD_KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Root() + "/selvo.key");
    if (c.key) SetKey(c.key);
    Field f;
    f.fill(0xAB);
    EXPECT_EQ(Encrypt("pw", f), c.status);
    Field untouched;
    untouched.fill(0xAB);
    EXPECT_EQ(f, untouched);
  }
  // With a good key in place, only the null arguments can cause the failures below.
  SetKey(kKeyA);
  short st = -1;
  Selvo_PwdEncrypt(nullptr, Field{}.data(), &st);
  EXPECT_EQ(st, SELVO_BAD_ARGUMENT);
  Selvo_PwdEncrypt("pw", nullptr, &st);
  EXPECT_EQ(st, SELVO_BAD_ARGUMENT);
  Selvo_PwdEncrypt("pw", Field{}.data(), nullptr);  // nothing to report to: no crash
}

}  // namespace
