// The page views' parts the shell puts in its frame: the status line pane,
// the MDI client, and the host through which the views reach the frame.
#include <shell/frame.h>
#include <view/mdi.h>
#include <view/panes.h>
#include <view/viewhost.h>

#include <memory>

#include "viewparts.h"

#include <print/flowprint.h>
#include <shell/editmdi.h>

namespace kxshell {

namespace {

class StatusPane : public UIStatusPane {
 public:
  explicit StatusPane(TWindow* frame) : line_(new StatusLineChild(frame)) {}
  TWindow* Window() override { return line_; }
  void SetText(int level, const char* text, bool now) override { line_->SetText(level, text, now); }
  void Show(bool on) override { line_->Show(on); }
  bool IsShown() const override { return line_->IsShown(); }
  void Layout(RECT& r) override { line_->Layout(r); }

 private:
  StatusLineChild* line_;  // a child of the frame, deleted with it
};

class ShellViewHost : public kxview::ViewHost {
 public:
  explicit ShellViewHost(const ViewParts& parts) : parts_(parts) {}
  void SetStatusText(const char* text, bool urgent) override {
    if (parts_.setStatusText) parts_.setStatusText(text, urgent);
  }
  void RefreshCommands() override {
    if (parts_.refreshCommands) parts_.refreshCommands();
  }
  bool ShowPage(flow::Page* page) override { return parts_.showPage && parts_.showPage(page); }
  // The page grid's page: one printed page of the printer the print layer
  // gives (its default printer until the user sets one up).
  bool PrintablePageSize(int& width, int& height, int query) override {
    UIMDIFrame* frame = DesignerFrame();
    return frame && frame->HWindow && print::GetPrintedPageSize(frame->HWindow, width, height, query != 0);
  }

 private:
  ViewParts parts_;
};

std::unique_ptr<ShellViewHost> g_viewHost;

}  // namespace

UIStatusPaneMaker DefaultStatusLine() {
  return [](TWindow* frame) -> UIStatusPane* { return new StatusPane(frame); };
}

TMDIClient* MakeMDIClient(TModule* module) { return new UIMDIClient(module); }

void InstallViewHost(const ViewParts& parts) {
  g_viewHost = std::make_unique<ShellViewHost>(parts);
  kxview::SetViewHost(g_viewHost.get());
}

void RemoveViewHost() {
  if (!g_viewHost) return;
  kxview::SetViewHost(nullptr);
  g_viewHost.reset();
}

}  // namespace kxshell
