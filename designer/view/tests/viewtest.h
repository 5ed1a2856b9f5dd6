// A page editor in a small host: an MDI frame with one document window
// whose page pane is the editor, on a fresh program of the model.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <win/testhook.h>

#include <memory>
#include <string>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <flow/textnote.h>

#include <owl/mdi.h>

#include <view/displayobjects.h>
#include <view/editchild.h>
#include <view/mdi.h>
#include <view/panes.h>
#include <view/viewhost.h>

#include "hostwindow.h"

namespace viewtest {

using Host = viewhost::Host;
using PageWindow = viewhost::PageWindow;

inline flow::DazozEroru* AddBlock(flow::Page* page, int type, const char* name, int x, int y) {
  page->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(type);
  int refused = -1;
  auto* b = new flow::DazozEroru(page, name, icon ? icon->GetInfo() : nullptr, icon, x, y, refused);
  // Nonfatal, because gtest's ASSERT macros need a function returning void; a block without a
  // model handle is still added and returned.
  EXPECT_NE(b->GetModelHandle(), nullptr) << type << " " << name;
  page->AddDazozEroru(b);
  return b;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::Reset();
    client_ = new UIMDIClient(&app_);
    frame_ = std::make_unique<TMDIFrame>("Corvala", nullptr, *client_, &app_);
    frame_->Attr.X = 0;
    frame_->Attr.Y = 0;
    frame_->Attr.W = 1100;
    frame_->Attr.H = 850;
    // Fatal, because the next step takes the frame's window handle for the host.
    ASSERT_TRUE(frame_->Create());
    host_.main = frame_->HWindow;
    program_ = std::make_unique<flow::Program>("test.ed", false);
    program_->Activate();
    main_ = new flow::Page(program_.get(), "Main", flow::Page::kMain, false);
    program_->AddPage(main_);
  }
  // The window was built on the program and its page, so it goes before them, and the frame goes
  // last. Draining then handles messages still queued before the final check. gtest also calls
  // this after a skipped or failed SetUp, when these pointers can still be null.
  void TearDown() override {
    if (window_ && window_->IsWindow()) window_->Destroy();
    window_ = nullptr;
    program_.reset();
    frame_.reset();
    Drain();
    kxview::ReleaseRouterMemory();
    EXPECT_EQ(wintest::Verify(), "");
  }
  // Opens the page's window and builds its views.
  EditChild* Open() {
    window_ = new PageWindow(*client_, program_.get(), main_);
    EXPECT_TRUE(window_->Create());
    window_->RebuildPanes();
    Drain();
    return window_->editor;
  }
  static void Drain() {
    MSG m;
    // The cap of 1000 keeps a handler that posts again and again from hanging the test; what is
    // left stays queued.
    for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  template <class T>
  static T* ViewOf(EditChild* e, flow::UIObject* o, int cls) {
    // The cast is unchecked, so cls must be an id whose objects really are of type T.
    return static_cast<T*>(ObjectChild::FindView(o, cls, e));
  }
  static int Count(EditChild* e, int cls) {
    int n = 0;
    // Compares the exact isA() id in each layer, so an object is counted once for every layer list
    // that holds it.
    for (int l = 0; l < PaneLayers::kLayers; ++l)
      for (DisplayObject* d : e->Layers()[l]) n += d->isA() == cls;
    return n;
  }

  // Declared before the frame and so destroyed after it: client and frame are both given its
  // address.
  TModule app_{"kxview_tests", nullptr};
  UIMDIClient* client_ = nullptr;
  std::unique_ptr<TMDIFrame> frame_;
  Host host_;
  std::unique_ptr<flow::Program> program_;
  flow::Page* main_ = nullptr;
  PageWindow* window_ = nullptr;
};

}  // namespace viewtest
