// Goto line layouts and the user's segment edits.
#include "flowtest.h"

namespace {

using flowtest::AddBlock;
using flowtest::FakeView;
using flowtest::FlowTest;
using flowtest::Shape;

class GotoLineTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    from_ = AddBlock(main_, 393, "From", 100, 100);  // anchor (145, 110), exit base 5
    to_ = AddBlock(main_, 393, "To", 400, 300);      // entry (400, 320)
  }
  flow::Goto* Connect(const char* label = "Done") {
    flow::Goto* g = from_->CreateGoto(to_, label, false);
    EXPECT_NE(g, nullptr);
    return g;
  }
  FakeView view_;
  flow::DazozEroru* from_ = nullptr;
  flow::DazozEroru* to_ = nullptr;
};

// A layout that gives the line it had changes nothing: the program stays
// unmodified; one that moves the line marks it.
TEST_F(GotoLineTest, ARerouteGivingTheSameSegmentsChangesNothing) {
  flow::Goto* g = Connect();
  g->GetSegments(view_);
  const std::string shape = Shape(*g);
  program_->ClearModified();
  g->MarkForReroute();
  g->GetSegments(view_);
  EXPECT_EQ(Shape(*g), shape);
  EXPECT_FALSE(program_->IsModified());
  to_->MoveTo(20, 300);
  program_->ClearModified();
  g->GetSegments(view_);
  EXPECT_NE(Shape(*g), shape);
  EXPECT_TRUE(program_->IsModified());
}

TEST_F(GotoLineTest, PlainLayouts) {
  flow::Goto* g = Connect();
  ASSERT_TRUE(g->IsReroutePending());
  g->GetSegments(view_);
  EXPECT_FALSE(g->IsReroutePending());
  // To the right: a Z through the midpoint, arrival first, exit last.
  EXPECT_EQ(Shape(*g), "390,320>400,320 275,320>390,320 275,110>275,320 160,110>275,110 145,110>160,110");
  EXPECT_TRUE(g->SegmentAt(0)->IsArrival());
  EXPECT_EQ(g->SegmentAt(0)->Direction(), flow::kRight);
  EXPECT_EQ(g->SegmentAt(2)->Direction(), flow::kDown);

  // To the left, the target below: a U between the blocks.
  to_->MoveTo(20, 300);
  EXPECT_TRUE(g->IsReroutePending());
  g->GetSegments(view_);
  EXPECT_EQ(Shape(*g), "10,320>20,320 10,220>10,320 160,220>10,220 160,110>160,220 145,110>160,110");

  // Side by side: below both blocks.
  to_->MoveTo(20, 110);
  g->Route(view_);
  EXPECT_EQ(Shape(*g), "10,130>20,130 10,160>10,130 160,160>10,160 160,110>160,160 145,110>160,110");

  // A single shown output just left of a close target: short exit and lead.
  flow::DazozEroru* one = AddBlock(main_, 403, "Lang", 600, 100);  // anchor (645, 110)
  flow::DazozEroru* close_by = AddBlock(main_, 393, "Near", 670, 95);  // entry (670, 115)
  flow::Goto* s = one->CreateGoto(close_by, "Done", false);
  ASSERT_NE(s, nullptr);
  view_.clear1 = 30;
  s->Route(view_);
  ASSERT_GE(s->SegmentCount(), 2);
  EXPECT_EQ(s->SegmentAt(s->SegmentCount() - 1)->to_x, 645 + 5 + 4);
  EXPECT_EQ(s->SegmentAt(0)->from_x, 670 - 10);
}

TEST_F(GotoLineTest, StubsHiddenOutputsAndHandRouting) {
  flow::Goto* g = Connect();
  g->SetFlags(flow::kStubbed);
  g->Route(view_);
  EXPECT_EQ(Shape(*g), "145,110>168,110");

  g->ClearFlags(flow::kStubbed);
  g->Route(view_);
  ASSERT_EQ(g->SegmentCount(), 5);
  // Moving a middle segment: a perpendicular neighbour follows, a parallel
  // one gets a connector.
  g->MoveSegment(g->SegmentAt(2), 300, 0);
  EXPECT_TRUE(g->TestFlags(flow::kHandRouted));
  EXPECT_EQ(Shape(*g), "390,320>400,320 300,320>390,320 300,110>300,320 160,110>300,110 145,110>160,110");
  // Moving both blocks by the same amount keeps the hand-made shape.
  from_->MoveTo(110, 120);
  to_->MoveTo(410, 320);
  g->GetSegments(view_);
  EXPECT_EQ(Shape(*g), "400,340>410,340 310,340>400,340 310,130>310,340 170,130>310,130 155,130>170,130");
  EXPECT_TRUE(g->TestFlags(flow::kHandRouted));

  g->MoveSegment(g->SegmentAt(0), 0, 0);  // refused: the arrival segment
  EXPECT_EQ(g->SegmentAt(0)->from_x, 400);

  // An output that is not shown has no segments.
  from_->FindGotoBlock("Done")->shown = false;
  g->Route(view_);
  EXPECT_EQ(g->SegmentCount(), 0);
}

TEST_F(GotoLineTest, SplitAndJoin) {
  flow::Goto* g = Connect();
  g->Route(view_);
  const std::string whole = Shape(*g);
  flow::Segment* down = g->SegmentAt(2);  // 275,110 > 275,320
  g->SplitSegment(down, 999, 200);
  EXPECT_EQ(Shape(*g),
            "390,320>400,320 275,320>390,320 275,200>275,320 275,110>275,200 160,110>275,110 145,110>160,110");
  EXPECT_TRUE(g->TestFlags(flow::kHandRouted));
  // Joining the upper half with the lower half.
  g->JoinSegment(g->SegmentAt(3));
  EXPECT_EQ(Shape(*g), whole);
  // Across a zero-length segment, which goes.
  g->SplitSegment(g->SegmentAt(2), 0, 200);
  g->AddSegment(275, 200, 275, 200, 3);
  ASSERT_EQ(g->SegmentCount(), 7);
  g->JoinSegment(g->SegmentAt(4));
  EXPECT_EQ(Shape(*g), whole);
  // A perpendicular neighbour refuses.
  const std::string before = Shape(*g);
  g->JoinSegment(g->SegmentAt(2));
  EXPECT_EQ(Shape(*g), before);
}

}  // namespace

namespace {

// The windows' part of the remove notice: every view of the object goes,
// leaving the object's list as a view does.
class RemovingHost : public flow::FlowHost {
 public:
  explicit RemovingHost(flow::FlowHost& base) : base_(base) {}
  HWND MainWindow() override { return base_.MainWindow(); }
  void ModifiedChanged(flow::Program& p) override { base_.ModifiedChanged(p); }
  void NotifyAllWindows(flow::UIObject* object, int action, int) override {
    if (action != flow::UIObject::kNoticeRemoveViews) return;
    removed.push_back(object);
    while (!object->DisplayObjects().empty()) object->RemoveDisplayObject(object->DisplayObjects().front());
  }
  bool IsOptionOn(unsigned bit) override { return base_.IsOptionOn(bit); }
  const char* ServerVersionText() override { return base_.ServerVersionText(); }
  flow::Icons* CurrentIcons() override { return base_.CurrentIcons(); }
  flow::Icons* ObsoleteIcons() override { return base_.ObsoleteIcons(); }
  BitmapObject* GetBitmap(const char* name) override { return base_.GetBitmap(name); }
  void UpdateFinishedState(flow::DazozEroru& b) override { base_.UpdateFinishedState(b); }
  void ReleaseReferences(flow::DazozEroru& b) override { base_.ReleaseReferences(b); }
  bool EditProperties(flow::DazozEroru& b) override { return base_.EditProperties(b); }
  std::vector<flow::UIObject*> removed;

 private:
  flow::FlowHost& base_;
};

// Rerouting replaces a goto's segments; a segment a view still shows has
// its views removed before it goes, one without views goes quietly.
TEST_F(GotoLineTest, SegmentsThatGoHaveTheirViewsRemovedFirst) {
  RemovingHost host(flow::Host());
  flow::FlowHost* previous = flow::SetFlowHost(&host);
  flow::Goto* g = Connect();
  g->Route(view_);
  ASSERT_GE(g->SegmentCount(), 2);
  flow::Segment* shown = g->SegmentAt(0);
  // Views are the window's objects; the list only holds their addresses.
  int view_a = 0, view_b = 0;
  shown->AddDisplayObject(reinterpret_cast<DisplayObject*>(&view_a));
  shown->AddDisplayObject(reinterpret_cast<DisplayObject*>(&view_b));
  to_->MoveTo(20, 300);
  g->Route(view_);
  ASSERT_EQ(host.removed.size(), 1u);
  EXPECT_EQ(host.removed[0], shown);
  // Deleting the block takes its gotos: none has views left, nothing more.
  main_->DeleteDazozEroru(from_);
  EXPECT_EQ(host.removed.size(), 1u);
  flow::SetFlowHost(previous);
}

}  // namespace
