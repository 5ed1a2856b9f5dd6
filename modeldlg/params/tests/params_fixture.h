// The fixture of the params group's dialog tests: a program without system
// variables made active, the scripted-answer hooks emptied before and
// checked after, and readers of a dialog's controls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <windows.h>

#include <kxmodel/program.h>

namespace paramstest {

// A fresh program, made active by its constructor; the program active before
// is made active again after the test.
struct ProgramTest : ::testing::Test {
  void SetUp() override {
    saved_ = ActiveProgram();
    program_ = new TProgram(nullptr, nullptr, nullptr, 1);
  }
  void TearDown() override {
    delete program_;
    SetActiveProgram(saved_);
  }
  TProgram* program_ = nullptr;
  TProgram* saved_ = nullptr;
};

struct DialogTest : ::testing::Test {
  TProgram* made = new TProgram(nullptr, nullptr, nullptr, 1);
  TProgram& program = *made;
  ~DialogTest() override { delete made; }
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
    SetActiveProgram(made);
  }
  void TearDown() override {
    SetActiveProgram(nullptr);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  static std::string Text(HWND dlg, int id) {
    char buf[300] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
  }
  static bool On(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
  static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; }
};

}  // namespace paramstest
