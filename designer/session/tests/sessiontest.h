// The fixture of the session manager's tests: a server root of the test's
// own with its two users, and the designer's session manager on it.
#pragma once
#include "sessionfixture.h"

#include <session/winapp.h>
#include <win/testhook.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<kxsessiontest::ServerRoot>();
    ASSERT_TRUE(root_->ok()) << root_->error();
    wintest::Reset();
  }
  void TearDown() override {
    if (app_) {
      app_->TermSession();
      SetFaultHandler(nullptr);
      app_.reset();
    }
    EXPECT_EQ(wintest::Verify(), "");
    root_.reset();
  }
  KXWinApp& StartAs(const std::string& user, const std::string& password) {
    return Start(kxsessiontest::LineFor(user, password));
  }
  // A designer started without a server (an empty line).
  KXWinApp& StartLocal() { return Start(""); }
  KXWinApp& Start(const std::string& line) {
    if (app_) {
      app_->TermSession();
      SetFaultHandler(nullptr);
    }
    app_ = std::make_unique<KXWinApp>(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
    SetFaultHandler(app_.get());
    EXPECT_EQ(app_->InitSession(kxshell::ParseCommandLine(line), 3, 0), 0);
    return *app_;
  }
  const std::string& prog() const { return root_->prog(); }

  // An application made with one block (when named), saved on the server
  // and closed: its id, or 0 when a step failed.
  int SavedApplication(KXWinApp& a, const char* name, const char* block = nullptr) {
    KXUserApp* app = a.NewApplication(name, 0);
    if (!app) return 0;
    const int id = app->Id();
    if (block && !kxsessiontest::AddBlock(*app, 393, block, 100, 100)) return 0;
    return a.SaveApplication(*app, 1) == 0 && a.CloseApplication(*app) == 0 ? id : 0;
  }

  std::unique_ptr<kxsessiontest::ServerRoot> root_;
  std::unique_ptr<KXWinApp> app_;
};

