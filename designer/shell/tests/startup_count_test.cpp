// How often the designer's start-up lays out the frame's children before
// the main window is shown: once, when the menu bar, tool box, status line,
// client and palette are all there; a frame made where its placement puts
// it is not placed again.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <shell/desktop.h>
#include <shell/frame.h>
#include <shell/messages.h>
#include <shell/uiapp.h>

#include <cstdio>
#include <memory>

namespace {

// The program's own status line, counting the layouts the frame asks of it
// once it is on, while the frame is hidden and once it is shown.
class CountingStatus : public UIStatusPane {
 public:
  CountingStatus(UIStatusPane* real, TWindow* frame) : real_(real), frame_(frame) {}
  TWindow* Window() override { return real_->Window(); }
  void SetText(int level, const char* text, bool now) override { real_->SetText(level, text, now); }
  void Show(bool on) override { real_->Show(on); }
  bool IsShown() const override { return real_->IsShown(); }
  void Layout(RECT& r) override {
    if (!real_->IsShown()) {
      // Before the line is on there is nothing to place.
    } else if (frame_->HWindow && ::IsWindowVisible(frame_->HWindow)) {
      ++shown;
    } else {
      ++hidden;
    }
    real_->Layout(r);
  }
  int hidden = 0;
  int shown = 0;

 private:
  std::unique_ptr<UIStatusPane> real_;
  TWindow* frame_;
};

TEST(DesignerStartCount, TheFrameLaysOutItsChildrenOnceBeforeItIsShown) {
  ASSERT_TRUE(cvfs::MakeDirs(winpath::ConfigDir()));
  std::remove((winpath::ConfigDir() + "/QUERBALT.INI").c_str());
  CountingStatus* status = nullptr;
  UIApp::Parts parts = kxshell::DesignerParts();
  const UIStatusPaneMaker real = parts.makeStatusLine;
  parts.makeStatusLine = [&](TWindow* frame) {
    status = new CountingStatus(real(frame), frame);
    return status;
  };
  UIApp app("Corvala", kxshell::ParseCommandLine(""), parts);
  ASSERT_EQ(app.InitInstance(), 0);
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(status->IsShown()) << "the status line is on by default";
  EXPECT_EQ(status->hidden, 1);
  // Shown, the frame still lays out its children when asked.
  const int before = status->shown;
  ::SendMessageA(app.GetMainFrame()->HWindow, UM_RELAYOUT, 0, 0);
  EXPECT_EQ(status->shown, before + 1);
}

}  // namespace
