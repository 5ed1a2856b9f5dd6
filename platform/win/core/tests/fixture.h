// A clean settings and data tree for each test.
#pragma once
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

class CleanHome : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* work = std::getenv("CORVALA_TEST_WORK");
    ASSERT_NE(work, nullptr) << "run through ctest";
    work_ = work;
    for (const auto& entry : std::filesystem::directory_iterator(work_)) std::filesystem::remove_all(entry);
    std::filesystem::create_directories(work_ / "config");
    std::filesystem::create_directories(work_ / "data");
    oldCwd_ = std::filesystem::current_path();
  }
  void TearDown() override { std::filesystem::current_path(oldCwd_); }
  std::filesystem::path ConfigDir() const { return work_ / "config" / "corvala"; }
  std::filesystem::path DataDir() const { return work_ / "data" / "corvala"; }
  std::filesystem::path work_;
  std::filesystem::path oldCwd_;
};

// The whole process in a locale with a decimal comma (de_DE.UTF-8), as a Qt
// program sets it from its environment, for the object's life. A missing
// locale fails the test instead of letting it pass unrun.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() {
    const char* old = setlocale(LC_ALL, nullptr);
    saved_ = old ? old : "C";
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) {
      ADD_FAILURE() << "the locale de_DE.UTF-8 is missing (scripts/deps.sh generates it)";
      return;
    }
    EXPECT_STREQ(localeconv()->decimal_point, ",");
  }
  ~ScopedCommaLocale() { setlocale(LC_ALL, saved_.c_str()); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

 private:
  std::string saved_;
};
