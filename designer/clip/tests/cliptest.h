// Two applications and the clipboard between them: the source of each test's
// copy (program_ with page Main) and the target of its paste (other_), the
// clipboard program, a view that records what a paste selects, and the
// module's fault handler that answers through the scripted message boxes.
#pragma once
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <kx/fault.h>
#include <win/dlgtesthook.h>

#include <clip/clipboard.h>
#include <clip/cliphost.h>
#include <clip/conflict.h>

#include "flowtest.h"

namespace cliptest {

struct RecordingView : clip::PasteView {
  void SelectPasted(flow::UIObject* o) override { selected.push_back(o); }
  std::vector<flow::UIObject*> selected;
};

class ClipTest : public flowtest::FlowTest {
 protected:
  void SetUp() override {
    flowtest::FlowTest::SetUp();
    wintest::ResetDialogs();
    previous_handler_ = GetFaultHandler();
    SetFaultHandler(&handler_);
    other_ = std::make_unique<flow::Program>("other.ed", false);
    other_->Activate();
    other_main_ = new flow::Page(other_.get(), "Main", flow::Page::kMain, false);
    other_->AddPage(other_main_);
    clip_ = std::make_unique<clip::ClipboardProgram>();
    program_->Activate();
  }
  void TearDown() override {
    clip_.reset();
    qrbEmptyClipboard();
    other_.reset();
    SetFaultHandler(previous_handler_);
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    flowtest::FlowTest::TearDown();
  }

  // The page view's paste: conflicts asked, blocks and notes pasted.
  int PasteInto(flow::Page* page, int x, int y) {
    clip_->paste_x = x;
    clip_->paste_y = y;
    view_.selected.clear();
    const int rc = clip::PasteFromClipboard(*clip_, page, &view_);
    program_->Activate();
    return rc;
  }

  // A block calling the page (type -101).
  flow::DazozEroru* CallPage(flow::Page* on, const char* called, const char* name, int x, int y) {
    return MakeBlock(on, flow::kPageCallType, called, name, x, y);
  }
  // A block of a type no palette offers, made in the model.
  flow::DazozEroru* MakeBlock(flow::Page* on, int type, const char* info_name, const char* name, int x, int y) {
    DazozEroruInfo& info = infos_.emplace_back();
    info.Type = static_cast<std::int16_t>(type);
    info.Name = info_name;
    on->Activate();
    int refused = 0;
    auto* b = new flow::DazozEroru(on, name, &info, nullptr, x, y, refused);
    if (!b->GetModelHandle()) {
      delete b;
      return nullptr;
    }
    on->AddDazozEroru(b);
    return b;
  }

  flow::KXTextUI* AddNote(flow::Page* on, const char* text, int left, int top) {
    auto* n = new flow::KXTextUI(on, left, left + 120, top, top + 40, nullptr);
    n->SetText(text);
    on->AddTextNote(n);
    return n;
  }

  // The target's blocks as the model lists them: name, type and position.
  std::string ModelBlocks() {
    std::string out;
    while (qrbBlockIterInfo* i = qrbGetDazozEroruInfo(other_->GetModelHandle())) {
      if (!i->Instance) continue;  // a deleted block's symbol
      out += static_cast<const char*>(i->Instance);
      out += ":" + std::to_string(i->FuncType) + " ";
    }
    return out;
  }

  std::unique_ptr<flow::Program> other_;
  flow::Page* other_main_ = nullptr;
  std::unique_ptr<clip::ClipboardProgram> clip_;
  RecordingView view_;
  std::deque<DazozEroruInfo> infos_;
  KXFaultHandlerObj handler_;
  KXFaultHandlerObj* previous_handler_ = nullptr;
};

}  // namespace cliptest
