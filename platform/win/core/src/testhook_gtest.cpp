// Linked into every test program that uses the platform: after each test, a
// message box that was not scripted, or a scripted one that never came,
// fails that test with the box's text.
#include <gtest/gtest.h>
#include <win/testhook.h>

namespace {

class ScriptedBoxCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { wintest::Reset(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::string problems = wintest::Verify();
    if (!problems.empty()) ADD_FAILURE() << "message boxes: " << problems;
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScriptedBoxCheck);
  return true;
}();

}  // namespace
