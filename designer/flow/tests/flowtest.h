// A fresh designer program for each test, built on the model-only host, and
// the check that every message box was scripted.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <win/testhook.h>

#include <filesystem>
#include <memory>
#include <string>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <flow/textnote.h>

namespace flowtest {

inline const DazozEroruInfo* InfoOf(int type) {
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(type);
  return icon ? icon->GetInfo() : nullptr;
}

inline flow::DazozEroru* AddBlock(flow::Page* page, int type, const char* name, int x = 100, int y = 100) {
  page->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(type);
  int refused = -1;
  auto* b = new flow::DazozEroru(page, name, icon ? icon->GetInfo() : nullptr, icon, x, y, refused);
  EXPECT_NE(b->GetModelHandle(), nullptr) << type << " " << name;
  EXPECT_EQ(refused, 0);
  page->AddDazozEroru(b);
  return b;
}

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::Reset();
    program_ = std::make_unique<flow::Program>("test.ed", false);
    ASSERT_NE(program_->GetModelHandle(), nullptr);
    program_->Activate();
    main_ = new flow::Page(program_.get(), "Main", flow::Page::kMain, false);
    ASSERT_NE(main_->GetModelHandle(), nullptr);
    program_->AddPage(main_);
  }
  void TearDown() override {
    program_.reset();
    EXPECT_EQ(wintest::Verify(), "");
  }

  std::unique_ptr<flow::Program> program_;
  flow::Page* main_ = nullptr;
};

// A flow test run in a folder of its own, its working folder while it runs
// (the load/save log goes there); the folder goes at the end.
class FlowTestInFolder : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    static int n = 0;
    dir_ = ::testing::TempDir() + "/flow_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ASSERT_TRUE(std::filesystem::create_directories(dir_));
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
    FlowTest::TearDown();
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  std::filesystem::path old_cwd_;
};

// Page measures for layouts: a block's view is 40 by 40 at its position; the
// output anchor lies on the right edge at a height by output ordinal.
class FakeView : public flow::RouteView {
 public:
  void GetOutputAnchor(const flow::Goto& g, int& x, int& y, int& w) override {
    const flow::DazozEroru* b = g.GetBlock();
    const DazozEroruOutput* o = b->FindOutput(g.GetLabel());
    x = b->GetX() + 45;
    y = b->GetY() + 10 + 8 * (o ? o->Ordinal - 5 : 0);
    w = 5;
  }
  void GetBlockEntry(const flow::DazozEroru& b, int& x, int& y, int& c1, int& c2) override {
    x = b.GetX();
    y = b.GetY() + 20;
    c1 = clear1;
    c2 = 0;
  }
  RECT BlockRect(const flow::DazozEroru& b) override {
    return RECT{b.GetX(), b.GetY(), b.GetX() + 40, b.GetY() + 40};
  }
  int clear1 = 0;
};

// The segments of a goto as "fx,fy>tx,ty" joined by blanks, arrival first.
inline std::string Shape(const flow::Goto& g) {
  std::string out;
  for (int i = 0; i < g.SegmentCount(); ++i) {
    const flow::Segment* s = g.SegmentAt(i);
    if (!out.empty()) out += ' ';
    out += std::to_string(s->from_x) + "," + std::to_string(s->from_y) + ">" + std::to_string(s->to_x) + "," +
           std::to_string(s->to_y);
  }
  return out;
}

}  // namespace flowtest
