// The page editor on a real page of the model, in the small test host.
#include <climits>
#include "viewtest.h"

#include <view/router.h>
#include <view/units.h>

#include <set>

namespace {

using viewtest::AddBlock;
using viewtest::ViewTest;

class EditorTest : public ViewTest {};

// Whether a laid-out line runs through the rectangle (a block's).
bool Crosses(const flow::Goto& line, const RECT& r) {
  for (int i = 0; i < line.SegmentCount(); ++i) {
    const flow::Segment* s = line.SegmentAt(i);
    RECT seg{std::min(s->from_x, s->to_x), std::min(s->from_y, s->to_y), std::max(s->from_x, s->to_x) + 1,
             std::max(s->from_y, s->to_y) + 1};
    if (RectsMeet(seg, r)) return true;
  }
  return false;
}

TEST_F(EditorTest, BuildMakesTheViewsOfBlocksStubsBranchesAndLines) {
  flow::DazozEroru* a = AddBlock(main_, 393, "Greeting", 100, 100);
  flow::DazozEroru* one = AddBlock(main_, 403, "Lang", 600, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "Second", 1200, 300);
  ASSERT_NE(a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false), nullptr);
  ASSERT_NE(one->CreateGoto(b, one->GotoBlockAt(0)->GetLabel(), false), nullptr);
  EditChild* e = Open();
  EXPECT_EQ(Count(e, kDazozEroruObjectId), 3);
  EXPECT_EQ(Count(e, kBranchObjectId), 3);
  EXPECT_EQ(Count(e, kGotoBlockObjectId), a->CountShownOutputs() + one->CountShownOutputs() + b->CountShownOutputs());
  // Every line is laid out: one segment view and one joint per segment.
  int segs = 0;
  for (flow::DazozEroru* x : {a, one})
    for (flow::Goto* g : x->Gotos()) {
      EXPECT_FALSE(g->IsReroutePending());
      EXPECT_GE(g->SegmentCount(), 3);
      segs += g->SegmentCount();
    }
  EXPECT_EQ(Count(e, kLineSegmentObjectId), segs);
  EXPECT_EQ(Count(e, kLineBlockObjectId), segs);

  // The single output: a small odd square centred on the icon's middle.
  auto* stub = ViewOf<GotoBlockObject>(e, one->GotoBlockAt(0), kGotoBlockObjectId);
  ASSERT_NE(stub, nullptr);
  EXPECT_TRUE(stub->IsSquare());
  EXPECT_EQ((stub->m_rcBounds.right - stub->m_rcBounds.left) % 2, 1);
  // Several outputs: labelled boxes one line apart, the middle branch
  // straight when the count is odd.
  auto* view = ViewOf<DazozEroruObject>(e, a, kDazozEroruObjectId);
  ASSERT_NE(view, nullptr);
  auto* branch = static_cast<BranchObject*>(ObjectChild::FindView(a, kBranchObjectId, e));
  ASSERT_NE(branch, nullptr);
  int n = a->CountShownOutputs();
  ASSERT_EQ(int(branch->Ends().size()), n);
  if (n > 1) {
    auto* s0 = ViewOf<GotoBlockObject>(e, a->GotoBlockAt(0), kGotoBlockObjectId);
    auto* s1 = ViewOf<GotoBlockObject>(e, a->GotoBlockAt(1), kGotoBlockObjectId);
    ASSERT_TRUE(s0 && s1);
    EXPECT_FALSE(s0->IsSquare());
    EXPECT_EQ(s1->m_rcBounds.top - s0->m_rcBounds.top, s0->m_rcBounds.bottom - s0->m_rcBounds.top);
    if (n % 2) {
      EXPECT_EQ(branch->Ends()[size_t(n / 2)].y, branch->Start().y);
    }
  }
  // The block's bounds follow the block rectangle of its position.
  int x, y;
  e->ScaleToView(100, 100, x, y);
  EXPECT_EQ(view->m_rcBounds.top, e->BlockRectAt(x, y).top);
  EXPECT_EQ(view->IconRect().right - view->IconRect().left, e->IconWidth());
}

// A long block name (the longest the model takes, in wide letters) is written clipped short of the block's output column;
// a short one keeps its text width.
TEST_F(EditorTest, ALongBlockNameStopsShortOfTheOutputColumn) {
  flow::DazozEroru* a = AddBlock(main_, 393, "WWWWWWWWWWWWWWW", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "Short", 1200, 100);
  EditChild* e = Open();
  for (flow::DazozEroru* x : {a, b}) {
    auto* view = ViewOf<DazozEroruObject>(e, x, kDazozEroruObjectId);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(x->CountShownOutputs(), 0);
    int column = INT_MAX;
    for (flow::GotoBlock* gb : x->GotoBlocks())
      if (auto* s = ViewOf<GotoBlockObject>(e, gb, kGotoBlockObjectId)) column = std::min<int>(column, s->m_rcBounds.left);
    ASSERT_NE(column, INT_MAX);
    EXPECT_LT(view->NameRect().right, column) << x->GetName();
    const int centre = (view->IconRect().left + view->IconRect().right) / 2;
    EXPECT_LE(std::abs((view->NameRect().left + view->NameRect().right) / 2 - centre), 1) << x->GetName();
  }
  auto* vb = ViewOf<DazozEroruObject>(e, b, kDazozEroruObjectId);
  HDC dc = e->MeasureDC();
  HGDIOBJ old = SelectObject(dc, e->GetFont()->m_hFont);
  SIZE sz{};
  GetTextExtentPoint32A(dc, "Short", 5, &sz);
  SelectObject(dc, old);
  EXPECT_EQ(vb->NameRect().right - vb->NameRect().left, sz.cx + 2);
}

TEST_F(EditorTest, ClicksHitTheTopmostViewQuickly) {
  flow::DazozEroru* a = AddBlock(main_, 393, "Greeting", 100, 100);
  EditChild* e = Open();
  auto* view = ViewOf<DazozEroruObject>(e, a, kDazozEroruObjectId);
  ASSERT_NE(view, nullptr);
  const RECT& icon = view->IconRect();
  EXPECT_EQ(e->HitTest(icon.left + 3, icon.top + 3), view);
  EXPECT_EQ(e->HitTest(icon.right + 500, icon.top), nullptr);
  // A click selects; a click on empty page clears.
  POINT p{icon.left + 3, icon.top + 3};
  e->LogicalToDevice(&p, 1);
  SendMessageA(e->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(e->HWindow, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  EXPECT_TRUE(e->IsSelected(a));
  EXPECT_EQ(e->Selection().Count(), 1);
}

TEST_F(EditorTest, ZoomStepsMapLogicalUnitsToPixels) {
  AddBlock(main_, 393, "Greeting", 100, 100);
  EditChild* e = Open();
  for (int step = 1; step <= kxview::kZoomSteps; ++step) {
    e->SetZoom(kxview::ZoomOfStep(step), step);
    POINT p{1000, 500};
    e->LogicalToDevice(&p, 1);
    EXPECT_EQ(p.x, 10 * kxview::ZoomOfStep(step)) << step;
    EXPECT_EQ(p.y, 5 * kxview::ZoomOfStep(step)) << step;
  }
  for (int step = kxview::kZoomSteps; step >= 1; --step) {
    e->SetZoom(kxview::ZoomOfStep(step), step);
    EXPECT_EQ(e->NormalizeZoom(), step);
  }
  e->SetZoom(47, 0);
  EXPECT_EQ(e->NormalizeZoom(), 5);
  EXPECT_EQ(e->GetZoom(), 49);
}

TEST_F(EditorTest, EnsureVisibleCentresABlockAndLeavesGotosAlone) {
  flow::DazozEroru* nearBlock = AddBlock(main_, 393, "Near", 50, 50);
  flow::DazozEroru* farBlock = AddBlock(main_, 393, "Far", 14000, 6000);
  flow::Goto* g = nearBlock->CreateGoto(farBlock, nearBlock->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  EditChild* e = Open();
  e->EnsureVisible(g, 0);
  EXPECT_EQ(e->Origin().x, 0);
  EXPECT_EQ(e->Origin().y, 0);
  e->EnsureVisible(farBlock, 1);
  auto* v = ViewOf<DazozEroruObject>(e, farBlock, kDazozEroruObjectId);
  ASSERT_NE(v, nullptr);
  RECT cr;
  GetClientRect(e->HWindow, &cr);
  POINT c{v->m_rcBounds.left + (v->m_rcBounds.right - v->m_rcBounds.left) / 2, 0};
  e->LogicalToDevice(&c, 1);
  EXPECT_NEAR(c.x, cr.right / 2, 2) << e->Origin().x << " " << v->m_rcBounds.left << "-" << v->m_rcBounds.right << " " << cr.right;
  EXPECT_GT(e->Origin().x, 0);
  EXPECT_EQ(e->GetHScrollPos(), e->Origin().x / e->HLineUnit());
  EXPECT_TRUE(e->IsSelected(farBlock));
  // Near the origin: never scrolled below 0.
  e->EnsureVisible(nearBlock, 0);
  EXPECT_GE(e->Origin().x, 0);
  EXPECT_GE(e->Origin().y, 0);
}

TEST_F(EditorTest, RubberBandSelectsTheBlocksInsideIt) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 400, 100);
  flow::DazozEroru* c = AddBlock(main_, 393, "C", 2000, 100);
  EditChild* e = Open();
  auto* vb = ViewOf<DazozEroruObject>(e, b, kDazozEroruObjectId);
  ASSERT_NE(vb, nullptr);
  POINT from{1, 1}, to{vb->IconRect().right + 5, vb->IconRect().bottom + 5};
  e->LogicalToDevice(&from, 1);
  e->LogicalToDevice(&to, 1);
  SendMessageA(e->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessageA(e->HWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, to.y));
  EXPECT_EQ(BandList::Instance().Owner(), e);
  SendMessageA(e->HWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  SendMessageA(e->HWindow, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  EXPECT_EQ(BandList::Instance().Owner(), nullptr);
  EXPECT_TRUE(e->IsSelected(a));
  EXPECT_TRUE(e->IsSelected(b));
  EXPECT_FALSE(e->IsSelected(c));
}

TEST_F(EditorTest, MovingASelectionPastTheLeftEdgeLandsTheLeftmostAt20) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 200);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 300, 260);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  EditChild* e = Open();
  e->SelectObject(a, 1, 1);
  e->SelectObject(b, 0, 1);
  ASSERT_EQ(e->Selection().Count(), 2);
  auto* va = ViewOf<DazozEroruObject>(e, a, kDazozEroruObjectId);
  DragRecord drag{e, va, a, va->IconRect().left, va->IconRect().top};
  // Dropped so that A would land at x = -30 (page units).
  int lx, ly;
  e->ScaleToView(-30, 200, lx, ly);
  e->MoveSelection(&drag, lx, ly);
  EXPECT_EQ(a->GetX(), 20);
  EXPECT_EQ(b->GetX(), 220);
  EXPECT_EQ(b->GetY() - a->GetY(), 60);
  // The views followed and the line was laid out again.
  auto* moved = ViewOf<DazozEroruObject>(e, a, kDazozEroruObjectId);
  ASSERT_NE(moved, nullptr);
  int x, y;
  e->ScaleToView(20, a->GetY(), x, y);
  EXPECT_EQ(moved->m_rcBounds.top, e->BlockRectAt(x, y).top);
  EXPECT_FALSE(g->IsReroutePending());
  EXPECT_GT(Count(e, kLineSegmentObjectId), 0);
  EXPECT_TRUE(e->IsSelected(a));
}

TEST_F(EditorTest, ClickingABlockWithAnOutputSelectedConnectsIt) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 600, 300);
  EditChild* e = Open();
  flow::GotoBlock* stub = a->GotoBlockAt(0);
  ASSERT_EQ(e->SelectObject(stub, 1, 1), 1);
  EXPECT_EQ(e->SelectObject(b, 1, 1), 0);
  flow::Goto* g = a->FindGoto(stub->GetLabel());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetTarget(), b);
  EXPECT_EQ(e->Selection().Count(), 0);
  EXPECT_GT(Count(e, kLineSegmentObjectId), 0);
  // Again on the same block: only rerouted; with the right button a stub.
  e->SelectObject(stub, 1, 1);
  host_.options |= kxview::kOptLabelStubs;
  e->SelectObject(b, 1, 2);
  EXPECT_EQ(a->FindGoto(stub->GetLabel()), g);
  EXPECT_TRUE(g->TestFlags(flow::kLabelStub));
  EXPECT_EQ(g->SegmentCount(), 1);
  EXPECT_EQ(Count(e, kLineLabelObjectId), 1);
}

TEST_F(EditorTest, SelectionRules) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 400, 100);
  flow::DazozEroru* c = AddBlock(main_, 393, "C", 700, 100);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  EditChild* e = Open();
  e->SelectObject(a, 1, 1);
  e->SelectObject(b, 0, 1);
  e->SelectObject(c, 0, 1);
  EXPECT_EQ(e->Selection().Count(), 3);
  // A click on one of several keeps them all; Shift on a selected one drops it.
  e->SelectObject(b, 1, 1);
  EXPECT_EQ(e->Selection().Count(), 3);
  e->SelectObject(b, 0, 1);
  EXPECT_EQ(e->Selection().Count(), 2);
  EXPECT_FALSE(e->IsSelected(b));
  // A note joins blocks; a goto's segment replaces them with the goto.
  auto* note = e->CreateTextNoteAt(RECT{10, 400, 200, 480});
  ASSERT_NE(note, nullptr);
  e->SelectObject(note, 0, 1);
  EXPECT_EQ(e->Selection().Count(), 3);
  ASSERT_GT(g->SegmentCount(), 0);
  e->SelectObject(g->SegmentAt(0), 0, 1);
  EXPECT_EQ(e->Selection().Count(), 1);
  EXPECT_TRUE(e->IsSelected(g));
  // Clicking the only selected goto again: the re-click state.
  e->SelectObject(g, 1, 1);
  EXPECT_EQ(e->ReClick(), 1);
}

TEST_F(EditorTest, SmartRoutingGoesAroundABlockAndFallsBackOnEscape) {
  host_.options = kxview::kOptSmartRouting;
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 200);
  flow::DazozEroru* mid = AddBlock(main_, 393, "Middle", 500, 200);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 900, 200);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  auto* status = new StatusLineChild(frame_.get());
  ASSERT_TRUE(status->Create());
  EditChild* e = Open();
  const RECT m = e->BlockRect(*mid);
  auto crosses = [&m](const flow::Goto& line) { return Crosses(line, m); };
  EXPECT_FALSE(crosses(*g));
  EXPECT_EQ(status->Level(), 0);
  EXPECT_STREQ(status->Text(), "");
  // Lines are laid out again as the editor does it: views out, routed, in.
  auto reroute = [&] {
    g->MarkForReroute();
    kxview::NotifyAllWindows(g, 2, 0);
  };
  // The plain layout would run straight through the middle block.
  host_.options = 0;
  reroute();
  EXPECT_TRUE(crosses(*g));
  // Escape waiting when the router starts: the plain layout. A timer's or a
  // command's message waits until the router is done; other keys go nowhere.
  host_.options = kxview::kOptSmartRouting;
  PostMessageA(frame_->HWindow, WM_USER + 77, 0, 0);
  PostMessageA(e->HWindow, WM_KEYDOWN, 'A', 0x001E0001);
  PostMessageA(e->HWindow, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  reroute();
  EXPECT_TRUE(crosses(*g));
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, frame_->HWindow, WM_USER + 77, WM_USER + 77, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_TRUE(IsWindowEnabled(frame_->HWindow));
  Drain();
  // Routed again, around.
  reroute();
  EXPECT_FALSE(crosses(*g));
}

// A page's build lays out every line of the page as one batch: the main
// window stays disabled through it and is enabled after, and the program's
// change is told once instead of at every segment of every line.
// Opening a page draws the lines whose segments it holds (those of the file)
// as they are: nothing is rerouted and the application is not changed.
TEST_F(EditorTest, AnOpenedPageDrawsItsStoredLinesAndIsNotChanged) {
  flow::DazozEroru* a = AddBlock(main_, 393, "Greeting", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "Second", 900, 500);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  // A line the user laid out by hand, as the file gives it back.
  g->DeleteSegments();
  g->AddSegment(880, 520, 900, 520);
  g->AddSegment(880, 40, 880, 520);
  g->AddSegment(150, 40, 880, 40);
  g->ClearFlags(flow::kReroute);
  program_->ClearModified();
  host_.modifiedNotices = 0;
  EditChild* e = Open();
  ASSERT_EQ(g->SegmentCount(), 3);
  EXPECT_EQ(g->SegmentAt(1)->from_x, 880);
  EXPECT_EQ(g->SegmentAt(2)->from_y, 40);
  EXPECT_EQ(Count(e, kLineSegmentObjectId), 3);
  EXPECT_FALSE(program_->IsModified());
  EXPECT_EQ(host_.modifiedNotices, 0);
}

TEST_F(EditorTest, ABuildRoutesAllItsLinesAsOneBatch) {
  host_.options = kxview::kOptSmartRouting;
  std::vector<flow::DazozEroru*> chain;
  for (int i = 0; i < 12; ++i)
    chain.push_back(AddBlock(main_, 393, ("A" + std::to_string(i)).c_str(), 100 + 300 * (i % 4), 100 + 300 * (i / 4)));
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    ASSERT_NE(chain[i]->CreateGoto(chain[i + 1], chain[i]->GotoBlockAt(0)->GetLabel(), false), nullptr);
  program_->ClearModified();
  host_.modifiedNotices = 0;
  EditChild* e = Open();
  int segments = 0;
  for (flow::DazozEroru* b : chain)
    for (flow::Goto* g : b->Gotos()) {
      EXPECT_FALSE(g->IsReroutePending());
      segments += g->SegmentCount();
    }
  EXPECT_EQ(Count(e, kLineSegmentObjectId), segments);
  EXPECT_GT(segments, 11);
  EXPECT_TRUE(program_->IsModified());
  EXPECT_EQ(host_.modifiedNotices, 1);
  EXPECT_TRUE(IsWindowEnabled(frame_->HWindow));
}

// An Escape typed before a page's build is seen by the build's first line,
// which takes the plain layout through the block in its way; the other line
// is routed around its block.
TEST_F(EditorTest, EscapeBeforeABuildGivesItsFirstLineThePlainLayout) {
  host_.options = kxview::kOptSmartRouting;
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 200);
  flow::DazozEroru* m1 = AddBlock(main_, 393, "M1", 500, 200);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 900, 200);
  flow::DazozEroru* c = AddBlock(main_, 393, "C", 100, 500);
  flow::DazozEroru* m2 = AddBlock(main_, 393, "M2", 500, 500);
  flow::DazozEroru* d = AddBlock(main_, 393, "D", 900, 500);
  flow::Goto* first = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  flow::Goto* second = c->CreateGoto(d, c->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_TRUE(first && second);
  PostMessageA(frame_->HWindow, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  EditChild* e = Open();
  // (Either line may be the build's first.)
  EXPECT_NE(Crosses(*first, e->BlockRect(*m1)), Crosses(*second, e->BlockRect(*m2)));
  EXPECT_TRUE(IsWindowEnabled(frame_->HWindow));
}

// A repaint of the visible part of a large page draws what meets the window,
// in layer order, and looks at little more than that: not at every object of
// the page.
TEST_F(EditorTest, ARepaintLooksOnlyAtWhatTheWindowShows) {
  constexpr int kCols = 30, kRows = 20;
  std::vector<flow::DazozEroru*> blocks;
  for (int i = 0; i < kCols * kRows; ++i)
    blocks.push_back(AddBlock(main_, 393, ("P" + std::to_string(i)).c_str(), 60 + (i % kCols) * 420,
                              60 + (i / kCols) * 240));
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    if ((i + 1) % kCols == 0) continue;
    ASSERT_NE(blocks[i]->CreateGoto(blocks[i + 1], blocks[i]->GotoBlockAt(0)->GetLabel(), false), nullptr);
  }
  EditChild* e = Open();
  int objects = 0;
  for (int l = 0; l < PaneLayers::kLayers; ++l) objects += int(e->Layers()[l].size());
  for (bool scrolled : {false, true}) {
    if (scrolled) {
      e->ScrollTo(40, true);
      e->ScrollTo(30, false);
    }
    InvalidateRect(e->HWindow, nullptr, TRUE);
    UpdateWindow(e->HWindow);
    RECT cr;
    GetClientRect(e->HWindow, &cr);
    POINT p[2] = {{cr.left, cr.top}, {cr.right, cr.bottom}};
    e->DeviceToLogical(p, 2);
    const RECT clip{p[0].x, p[0].y, p[1].x + 1, p[1].y + 1};
    int meets = 0;
    for (int l = 0; l < PaneLayers::kLayers; ++l)
      for (DisplayObject* d : e->Layers()[l]) meets += d->IntersectsRect(clip);
    EXPECT_GT(meets, 0) << "scrolled " << scrolled;
    EXPECT_EQ(e->LastPaintDrawn(), meets) << "scrolled " << scrolled;
    EXPECT_LT(e->LastPaintVisited(), objects / 4) << "scrolled " << scrolled;
  }
}

TEST_F(EditorTest, MovingABlockAcrossAnUnrelatedLineReroutesItWithSmartRouting) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 200);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 900, 200);
  flow::DazozEroru* c = AddBlock(main_, 393, "C", 500, 600);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  EditChild* e = Open();
  for (unsigned opts : {0u, unsigned(kxview::kOptSmartRouting)}) {
    host_.options = opts;
    // Lay the line out plainly, then move C onto its middle.
    host_.options = 0;
    g->MarkForReroute();
    kxview::NotifyAllWindows(g, 2, 0);
    host_.options = opts;
    std::string before;
    for (int i = 0; i < g->SegmentCount(); ++i) before += std::to_string(g->SegmentAt(i)->from_y) + ",";
    e->SelectObject(c, 1, 1);
    auto* vc = ViewOf<DazozEroruObject>(e, c, kDazozEroruObjectId);
    DragRecord drag{e, vc, c, vc->IconRect().left, vc->IconRect().top};
    int lx, ly;
    e->ScaleToView(480, g->SegmentAt(g->SegmentCount() / 2)->from_y - 20, lx, ly);
    e->MoveSelection(&drag, lx, ly);
    std::string after;
    for (int i = 0; i < g->SegmentCount(); ++i) after += std::to_string(g->SegmentAt(i)->from_y) + ",";
    if (opts) {
      EXPECT_NE(before, after);
    } else {
      EXPECT_EQ(before, after);
    }
    c->MoveTo(500, 600);
    kxview::NotifyAllWindows(c, 2, 0);
  }
}

TEST_F(EditorTest, ResizingTheWindowPlacesThePanes) {
  EditChild* e = Open();
  ASSERT_NE(window_, nullptr);
  // Client 400 x 300: the editor 386 x 286 and the bars beside and below it.
  RECT wr, cr;
  GetWindowRect(window_->HWindow, &wr);
  GetClientRect(window_->HWindow, &cr);
  int extraW = (wr.right - wr.left) - cr.right, extraH = (wr.bottom - wr.top) - cr.bottom;
  SetWindowPos(window_->HWindow, nullptr, 0, 0, 400 + extraW, 300 + extraH, SWP_NOZORDER | SWP_NOMOVE);
  RECT er;
  GetWindowRect(e->HWindow, &er);
  EXPECT_EQ(er.right - er.left, 386);
  EXPECT_EQ(er.bottom - er.top, 286);
  ScrollBar* v = nullptr;
  ScrollBar* h = nullptr;
  for (ChildWindow* p : window_->Panes())
    if (auto* s = dynamic_cast<ScrollBar*>(p)) (s->IsVertical() ? v : h) = s;
  ASSERT_TRUE(v && h);
  RECT vr, hr;
  GetWindowRect(v->HWindow, &vr);
  GetWindowRect(h->HWindow, &hr);
  POINT vtl{vr.left, vr.top}, htl{hr.left, hr.top};
  ScreenToClient(window_->HWindow, &vtl);
  ScreenToClient(window_->HWindow, &htl);
  EXPECT_EQ(vtl.x, 386);
  EXPECT_EQ(vr.bottom - vr.top, 286);
  EXPECT_EQ(htl.y, 286);
  EXPECT_EQ(hr.right - hr.left, 386);
  EXPECT_EQ(window_->FindPaneByType(typeid(Divider)), nullptr);
  EXPECT_EQ(window_->FindPane<EditChild>(), e);
  EXPECT_EQ(e->VBar(), v);
  EXPECT_EQ(e->HBar(), h);
}

// An edit that leaves the note's frame alone keeps its rectangle at every
// zoom (the way to the screen and back rounds).
TEST_F(EditorTest, ANoteKeepsItsRectangleThroughAnEditAtAnyZoom) {
  EditChild* e = Open();
  flow::KXTextUI* note = e->CreateTextNoteAt(RECT{41, 43, 243, 127});
  ASSERT_NE(note, nullptr);
  int l0, r0, t0, b0;
  note->GetRect(l0, r0, t0, b0);
  for (int zoom : {79, 47, 133, 100}) {
    SCOPED_TRACE(zoom);
    e->SetZoom(zoom, 0);
    e->BeginNoteEdit(note);
    HWND edit = kxview::NoteEditWindow(note->Base());
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "Press\t1\tfor  sales");
    e->EndNoteEdit();
    int l, r, t, b;
    note->GetRect(l, r, t, b);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
    EXPECT_EQ(t, t0);
    EXPECT_EQ(b, b0);
    EXPECT_STREQ(note->GetText(), "Press\t1\tfor  sales");
  }
}

TEST_F(EditorTest, NotesAreEditedInPlace) {
  EditChild* e = Open();
  flow::KXTextUI* note = e->CreateTextNoteAt(RECT{40, 40, 240, 120});
  ASSERT_NE(note, nullptr);
  auto* v = ViewOf<KXTextDObj>(e, note, kTextDObjId);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetLayer(), 0);
  EXPECT_EQ(v->OnMouse(50, 50, kMouseLeftDblClk), 1);
  EXPECT_EQ(e->EditedNote(), note);
  EXPECT_EQ(e->GetMouseMode(), kMouseNoteEdit);
  EXPECT_EQ(ViewOf<KXTextDObj>(e, note, kTextDObjId), nullptr);
  HWND edit = kxview::NoteEditWindow(note->Base());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & WS_THICKFRAME);
  SetWindowTextA(edit, "Call the\r\nnight desk");
  // Dragged to almost nothing: at least four frame widths and heights.
  SetWindowPos(edit, nullptr, 0, 0, 3, 3, SWP_NOZORDER | SWP_NOMOVE);
  e->EndNoteEdit();
  EXPECT_STREQ(note->GetText(), "Call the\r\nnight desk");
  v = ViewOf<KXTextDObj>(e, note, kTextDObjId);
  ASSERT_NE(v, nullptr);
  POINT p[2] = {{v->m_rcBounds.left, v->m_rcBounds.top}, {v->m_rcBounds.right, v->m_rcBounds.bottom}};
  e->LogicalToDevice(p, 2);
  EXPECT_GE(p[1].x - p[0].x, 4 * GetSystemMetrics(SM_CXFRAME) - 2);
  EXPECT_GE(p[1].y - p[0].y, 4 * GetSystemMetrics(SM_CYFRAME) - 2);
  EXPECT_STREQ(v->GetHoverText(), "Call the  night desk");
}

TEST(HoverTexts, BlockDescriptionsAreCutAtTheFirstReturnAnd127) {
  EXPECT_STREQ(kxview::BlockHoverText(nullptr), "");
  EXPECT_STREQ(kxview::BlockHoverText("\rNext"), "");
  EXPECT_STREQ(kxview::BlockHoverText("Greets\r\nthe caller"), "Greets");
  std::string longText(200, 'x');
  EXPECT_EQ(strlen(kxview::BlockHoverText(longText.c_str())), 127u);
  EXPECT_STREQ(kxview::NoteHoverText("a\tb\r\nc"), "a b  c");
}

}  // namespace
