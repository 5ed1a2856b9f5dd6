// The designer as kxdesk makes it, started offscreen on a server root of
// the test's own (its program folder holds the work files).
#pragma once
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <shell/appsession.h>
#include <shell/desktop.h>
#include <shell/editmdi.h>
#include <shell/uiapp.h>
#include <win/testhook.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sessionfixture.h"

class AppWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<kxsessiontest::ServerRoot>();
    ASSERT_TRUE(root->ok()) << root->error();
    ASSERT_TRUE(cvfs::MakeDirs(winpath::ConfigDir()));
    std::remove((winpath::ConfigDir() + "/QUERBALT.INI").c_str());
    wintest::Reset();
  }
  void TearDown() override {
    app.reset();
    EXPECT_EQ(wintest::Verify(), "");
    root.reset();
  }
  // The designer as kxdesk makes it, on the command line given (empty:
  // without a server).
  void Start(const std::string& line = "") {
    UIApp::Parts parts = kxshell::DesignerParts();
    parts.makeSession = kxshell::MakeSessionManager;
    app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(line), parts);
    ASSERT_EQ(app->InitInstance(), 0);
    frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    session = dynamic_cast<KXDeskSession*>(app->Session());
    ASSERT_NE(session, nullptr) << "kxdesk's session manager hosts the application windows";
    ASSERT_EQ(kxshell::AppWindowHost(), session);
  }
  // File New with its window: the application and its active window.
  KXUserApp* NewShown(const std::string& name, int id, EditMDI*& window) {
    KXUserApp* made = session->NewApplicationWindow(name, id);
    window = frame->ActiveEditMDI();
    EXPECT_NE(made, nullptr) << name;
    EXPECT_NE(window, nullptr) << name;
    return made && window ? made : nullptr;
  }
  static std::string Title(TWindow* w) {
    char text[256] = {};
    GetWindowTextA(w->HWindow, text, sizeof text);
    return text;
  }
  // The user closes the window with its close box.
  static void CloseByUser(EditMDI* w) { SendMessageA(w->HWindow, WM_CLOSE, 0, 0); }
  // A value of the palette's settings.
  static std::string Setting(const char* key) {
    char buf[64] = {};
    GetPrivateProfileStringA("Palette", key, "<none>", buf, sizeof buf, "QUERBALT.INI");
    return buf;
  }
  bool IsOpen(EditMDI* w) const {
    for (EditMDI* e : frame->EditWindows())
      if (e == w) return true;
    return false;
  }

  std::unique_ptr<kxsessiontest::ServerRoot> root;
  std::unique_ptr<UIApp> app;
  UIMDIFrame* frame = nullptr;
  KXDeskSession* session = nullptr;
};
