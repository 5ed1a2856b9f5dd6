// A clean settings and data tree for each test.
#pragma once
#include <gtest/gtest.h>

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
