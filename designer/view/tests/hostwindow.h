// The small host that drives a page editor until the designer's shell
// does: the flow's host with option bits of the caller's choosing and
// changes fanned out to the open windows, and an application window whose
// page pane is the editor. Used by the tests and the benchmark.
#pragma once
#include <windows.h>

#include <flow/host.h>

#include <owl/mdi.h>

#include <view/editchild.h>
#include <view/mdi.h>
#include <view/viewhost.h>

namespace viewhost {

// The flow's host for the tests: the model-only host with option bits of
// the test's choosing, and changes fanned out to the open windows.
class Host : public flow::FlowHost {
 public:
  Host() {
    prev_ = flow::SetFlowHost(nullptr);
    base_ = &flow::Host();  // the model-only host
    flow::SetFlowHost(this);
  }
  ~Host() override { flow::SetFlowHost(prev_); }
  HWND MainWindow() override { return main; }
  void ModifiedChanged(flow::Program& p) override {
    ++modifiedNotices;
    base_->ModifiedChanged(p);
  }
  void NotifyAllWindows(flow::UIObject* o, int a, int f) override { kxview::NotifyAllWindows(o, a, f); }
  bool IsOptionOn(unsigned bit) override { return (options & bit) != 0; }
  const char* ServerVersionText() override { return base_->ServerVersionText(); }
  flow::Icons* CurrentIcons() override { return base_->CurrentIcons(); }
  flow::Icons* ObsoleteIcons() override { return base_->ObsoleteIcons(); }
  BitmapObject* GetBitmap(const char* name) override { return base_->GetBitmap(name); }
  void UpdateFinishedState(flow::DazozEroru& b) override { base_->UpdateFinishedState(b); }
  void ReleaseReferences(flow::DazozEroru& b) override { base_->ReleaseReferences(b); }
  bool EditProperties(flow::DazozEroru& b) override { return base_->EditProperties(b); }
  unsigned options = 0;
  HWND main = nullptr;
  int modifiedNotices = 0;

 private:
  flow::FlowHost* base_ = nullptr;
  flow::FlowHost* prev_ = nullptr;
};

// The application window of the tests: the layout's page editor and its
// two scroll bars.
class PageWindow : public UIMDIChild {
 public:
  PageWindow(TMDIClient& client, flow::Program* program, flow::Page* page)
      : UIMDIChild(client, &g_LayoutTable.kinds[1], "test.ed - Main") {
    const PaneLayout* pl = &m_pLayout->panes[0];
    int x, y, w, h;
    PaneRect(pl, x, y, w, h);
    editor = new EditChild(this, pl, program, page, x, y, w, h);
    AddPane(editor);
  }
  EditChild* editor;
};

}  // namespace viewhost
