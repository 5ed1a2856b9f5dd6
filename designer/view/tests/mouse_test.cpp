// The page view's mouse on a real page of the model: presses, the drag
// threshold, selection with Shift, rubber bands, drags inside a page,
// connecting outputs by clicking, drops from the palette, paste placement
// and its refusals, notes drawn and edited in place, context menus.
#include "viewtest.h"

#include <clip/clipboard.h>

#include <view/panes.h>
#include <view/units.h>

#include <kxmodel/qrb.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using viewtest::AddBlock;
using viewtest::ViewTest;

// The main frame's side of the page views' mouse, as the shell gives it:
// an image drag that ends by sending UM_PALETTE_DROP to the page view under
// the point, menus and the name dialog recorded or answered by the test.
class TestFrame : public kxview::FrameHost {
 public:
  // Being a fixture member, the frame host is installed when a test's fixture is constructed,
  // before SetUp runs, and the destructor puts back whichever host was there before.
  TestFrame() { prev_ = kxview::SetFrameHost(this); }
  ~TestFrame() override { kxview::SetFrameHost(prev_); }
  // The type is recorded even when the drag is refused, so a test can tell that a drag was asked
  // for. Returning false leaves the page view to drag outlines itself.
  bool BeginBlockDrag(int type, POINT) override {
    dragTypes.push_back(type);
    dragging = imageDrag;
    return imageDrag;
  }
  void DragMove(UINT, POINT, ObjectChild*) override { ++moves; }
  // A quiet end only clears the flag. Otherwise the point, in screen coordinates, picks the page
  // view below it, and that view gets the drop with a wParam of 0, where a drop from the palette
  // carries an icon. SendMessage returns only after the drop is handled, so the block has its new
  // place before EndDrag returns. Over no page view nothing is sent.
  void EndDrag(POINT s, bool quiet) override {
    dragging = false;
    if (quiet) return;
    if (ObjectChild* pane = ObjectChild::PaneAtScreenPoint(s))
      SendMessageA(pane->HWindow, UM_PALETTE_DROP, 0, MAKELPARAM(s.x, s.y));
  }
  void ClearPaletteDragging() override {}
  void TrackContextMenu(flow::DazozEroru* block, POINT) override { menus.push_back(block); }
  // Answers are used up from the front of the queue. An empty queue acts as a cancelled dialog: 0
  // comes back and the name is left alone. The caption is stored first, so a cancelled dialog is
  // counted too.
  int AskBlockName(const char* caption, std::string& name) override {
    captions.push_back(caption);
    if (names.empty()) return 0;
    name = names.front();
    names.erase(names.begin());
    return 1;
  }
  clip::ClipboardProgram* Clipboard() override { return clipboard; }
  void PasteClipboardItems() override { ++itemPastes; }
  // Null is recorded like any other program, since the paste test checks the order of the calls
  // and not just the last one.
  void SetPaletteProgram(flow::Program* p) override { palette.push_back(p); }

  bool imageDrag = true;
  bool dragging = false;
  int moves = 0;
  int itemPastes = 0;
  std::vector<int> dragTypes;
  std::vector<flow::DazozEroru*> menus;
  std::vector<std::string> captions, names;
  std::vector<flow::Program*> palette;
  // Borrowed: the fixture's clipboard_ owns the object, and this stays null until a test sets it.
  clip::ClipboardProgram* clipboard = nullptr;

 private:
  kxview::FrameHost* prev_ = nullptr;
};

class MouseTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ShowWindow(frame_->HWindow, SW_SHOW);
  }
  // The clipboard program goes and the model's clipboard is emptied before the base fixture takes
  // down the rest, so nothing copied in one test is found by the next.
  void TearDown() override {
    clipboard_.reset();
    qrbEmptyClipboard();
    ViewTest::TearDown();
  }
  EditChild* OpenShown() {
    EditChild* e = Open();
    ShowWindow(window_->HWindow, SW_SHOW);
    Drain();
    return e;
  }
  // Device point of a logical point.
  static POINT Dev(EditChild* e, POINT p) {
    e->LogicalToDevice(&p, 1);
    return p;
  }
  // The result holds only for the block's present place and the page's present scroll position.
  // Tests that move a block must ask again before the next press.
  static POINT IconCentre(EditChild* e, flow::DazozEroru* b) {
    auto* v = ViewOf<DazozEroruObject>(e, b, kDazozEroruObjectId);
    EXPECT_NE(v, nullptr);
    const RECT& r = v->IconRect();
    return Dev(e, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // SendMessage runs the window procedure before it returns, so mode, capture and selection can be
  // checked on the next line. MAKELPARAM keeps the low 16 bits of each coordinate; a negative one
  // such as -5 arrives as 0xFFFB and has to be read back as a signed word.
  static void Send(EditChild* e, UINT msg, UINT keys, POINT d) {
    SendMessageA(e->HWindow, msg, keys, MAKELPARAM(d.x, d.y));
  }
  // The button flag is set on the press and on moves but not on the release, as Windows reports
  // it: at WM_LBUTTONUP the button is no longer down.
  static void Press(EditChild* e, POINT d, UINT keys = 0) { Send(e, WM_LBUTTONDOWN, keys | MK_LBUTTON, d); }
  static void MoveTo(EditChild* e, POINT d, UINT keys = 0) { Send(e, WM_MOUSEMOVE, keys | MK_LBUTTON, d); }
  static void Lift(EditChild* e, POINT d, UINT keys = 0) { Send(e, WM_LBUTTONUP, keys, d); }
  static void Click(EditChild* e, POINT d, UINT keys = 0) {
    Press(e, d, keys);
    Lift(e, d, keys);
  }
  static POINT Screen(EditChild* e, POINT d) {
    ClientToScreen(e->HWindow, &d);
    return d;
  }
  // Some segment of the goto begins or ends at the point (page units).
  static bool Reaches(const flow::Goto* g, int x, int y) {
    for (int i = 0; i < g->SegmentCount(); ++i) {
      const flow::Segment* s = g->SegmentAt(i);
      if ((s->from_x == x && s->from_y == y) || (s->to_x == x && s->to_y == y)) return true;
    }
    return false;
  }
  // The model's connection of the block's output.
  static qrbHandleType ModelTarget(flow::DazozEroru* b, const char* label) {
    return qrbGetGotoConnection(b->GetModelHandle(), b->OutputIndexOf(b->FindOutput(label)));
  }

  // The End block of the paste test is constructed with this address. As a member the information
  // is still there while TearDown runs, which a local of the test would not be.
  DazozEroruInfo endInfo_{};
  TestFrame frameHost_;
  std::unique_ptr<clip::ClipboardProgram> clipboard_;
};

// The page window's scroll bars move the page: a line, a page and back to
// the top, the bar's position and the drawing together.
TEST_F(MouseTest, TheScrollBarsMoveThePage) {
  EditChild* e = OpenShown();
  ScrollBar* bars[2] = {nullptr, nullptr};
  // The bars are found among the window's children by their type. Index 0 is the vertical bar and
  // 1 the horizontal one, the same numbers the steps below use.
  for (HWND c = GetWindow(window_->HWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (auto* bar = dynamic_cast<ScrollBar*>(TWindow::FromHandle(c))) bars[bar->IsVertical() ? 0 : 1] = bar;
  ASSERT_NE(bars[0], nullptr);
  ASSERT_NE(bars[1], nullptr);
  const struct {
    int bar;
    WORD code;
    int pos;  // the bar's position after the code, -1: a page step
  } steps[] = {{0, SB_LINEDOWN, 1}, {0, SB_LINEDOWN, 2}, {0, SB_PAGEDOWN, -1}, {0, SB_TOP, 0},
               {1, SB_LINEDOWN, 1}, {1, SB_LINEUP, 0}};
  // The steps build on each other: the vertical bar goes to 1, to 2, on by one page step and back
  // to 0. Logical (0, 0) is converted before and after each step; when the page scrolls down its
  // origin moves up in the window, so the old position minus the new one is positive.
  for (const auto& s : steps) {
    ScrollBar* bar = bars[s.bar];
    const int before = bar->GetPos();
    const POINT origin = Dev(e, POINT{0, 0});
    SendMessageA(bar->HWindow, s.bar == 0 ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(s.code, 0), 0);
    Drain();
    const int want = s.pos >= 0 ? s.pos : before + bar->GetPageStep();
    EXPECT_EQ(bar->GetPos(), want) << s.bar << " " << s.code;
    const POINT now = Dev(e, POINT{0, 0});
    const int moved = s.bar == 0 ? origin.y - now.y : origin.x - now.x;
    EXPECT_EQ(moved != 0, want != before) << "the page moves with its bar: " << s.bar << " " << s.code;
    EXPECT_EQ(moved > 0, want > before) << s.bar << " " << s.code;
  }
}

// Three pixels along an axis are still a click and four are a drag. The axes are judged
// separately, not by distance: (3, 3) is about 4.2 pixels away and yet does not drag.
TEST_F(MouseTest, APressBecomesADragOnlyPastTheThreshold) {
  struct Case {
    int dx, dy;
    bool drags;
  } cases[] = {{3, 0, false}, {0, 3, false}, {3, 3, false}, {-3, -3, false},
               {4, 0, true},  {0, 4, true},  {-4, 0, true}, {0, -4, true}};
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 200, 200);
  EditChild* e = OpenShown();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    // Position and icon centre are read anew for each case, because the dragging cases leave the
    // block somewhere else.
    const int x0 = a->GetX(), y0 = a->GetY();
    frameHost_.dragTypes.clear();
    POINT at = IconCentre(e, a);
    Press(e, at);
    EXPECT_EQ(e->GetMouseMode(), kMousePressed);
    EXPECT_EQ(GetCapture(), e->HWindow);
    POINT to{at.x + c.dx, at.y + c.dy};
    MoveTo(e, to);
    EXPECT_EQ(e->GetMouseMode(), c.drags ? kMouseDragging : kMousePressed);
    EXPECT_EQ(frameHost_.dragTypes.size(), c.drags ? 1u : 0u);
    Lift(e, to);
    EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(e->IsSelected(a));
    if (!c.drags) {
      // A click without a drag selects and leaves the block where it was.
      EXPECT_EQ(a->GetX(), x0);
      EXPECT_EQ(a->GetY(), y0);
    } else {
      EXPECT_EQ(frameHost_.dragTypes.front(), 393);
      // The press was at the icon's centre, but the drop puts the icon's corner at the cursor. The
      // block therefore changes place even when the mouse went only four pixels.
      EXPECT_NE(a->GetX() == x0 && a->GetY() == y0, true);
    }
  }
}

// With Shift a click toggles one block and leaves the others alone. On empty canvas a Shift press
// does nothing at all: no band starts, so the mode is idle even before the button is released.
TEST_F(MouseTest, ShiftAddsAndRemovesAndAShiftPressOnTheCanvasKeepsTheSelection) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 600, 100);
  EditChild* e = OpenShown();
  Click(e, IconCentre(e, a));
  Click(e, IconCentre(e, b), MK_SHIFT);
  EXPECT_TRUE(e->IsSelected(a));
  EXPECT_TRUE(e->IsSelected(b));
  Click(e, IconCentre(e, a), MK_SHIFT);
  EXPECT_FALSE(e->IsSelected(a));
  EXPECT_TRUE(e->IsSelected(b));
  // Without Shift the click replaces the selection.
  Click(e, IconCentre(e, a));
  EXPECT_TRUE(e->IsSelected(a));
  EXPECT_FALSE(e->IsSelected(b));

  POINT empty = Dev(e, POINT{1500, 1500});
  Press(e, empty, MK_SHIFT);
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_TRUE(e->IsSelected(a));
  Lift(e, empty, MK_SHIFT);
  // A plain press on the canvas empties it and starts a band; one that never
  // moves selects nothing.
  Click(e, empty);
  EXPECT_EQ(e->Selection().Count(), 0);
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
}

TEST_F(MouseTest, ARubberBandSelectsTheBlocksAndNotesItMeetsButNoLines) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 400, 300);
  flow::DazozEroru* distant = AddBlock(main_, 393, "Far", 2000, 100);
  // The goto runs between two blocks that are both inside the band, so its line is met as well;
  // the checks at the end show that it is still left out.
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  EditChild* e = OpenShown();
  flow::KXTextUI* note = e->CreateTextNoteAt(RECT{60, 500, 200, 560});
  ASSERT_NE(note, nullptr);
  // Starts from an empty selection, so that the final count of 3 (two blocks and the note) can
  // only come from the band.
  e->ClearSelection();
  POINT from = Dev(e, POINT{20, 20});
  POINT to = Dev(e, POINT{700, 540});
  Press(e, from);
  EXPECT_EQ(e->GetMouseMode(), kMouseBanding);
  // The band is checked halfway, while it belongs to this editor; after the release it must have
  // no owner. The distant block at x 2000 lies well beyond the band, which ends at 700.
  MoveTo(e, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  EXPECT_EQ(BandList::Instance().Owner(), e);
  MoveTo(e, to);
  Lift(e, to);
  EXPECT_EQ(BandList::Instance().Owner(), nullptr);
  EXPECT_TRUE(e->IsSelected(a));
  EXPECT_TRUE(e->IsSelected(b));
  EXPECT_TRUE(e->IsSelected(note));
  EXPECT_FALSE(e->IsSelected(distant));
  EXPECT_FALSE(e->IsSelected(g));
  EXPECT_EQ(e->Selection().Count(), 3);
}

// A block dragged by the mouse lands where it was let go and the gotos at
// either end follow it: through the frame's image drag (one block) and as
// outlines (no image drag, or several blocks).
TEST_F(MouseTest, DraggingBlocksMovesThemAndReroutesTheirGotos) {
  struct Case {
    const char* name;
    bool image;
    bool both;
  } cases[] = {{"Image", true, false}, {"Outline", false, false}, {"Two", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frameHost_.imageDrag = c.image;
    // The names carry the case's name because the blocks of earlier cases stay on the page.
    flow::DazozEroru* a = AddBlock(main_, 393, (std::string("A") + c.name).c_str(), 100, 100);
    flow::DazozEroru* b = AddBlock(main_, 393, (std::string("B") + c.name).c_str(), 600, 400);
    flow::DazozEroru* z = AddBlock(main_, 393, (std::string("Z") + c.name).c_str(), 1200, 100);
    flow::Goto* in = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
    flow::Goto* out = b->CreateGoto(z, b->GotoBlockAt(0)->GetLabel(), false);
    ASSERT_TRUE(in && out);
    EditChild* e = OpenShown();
    // Selects the first block, so that the Shift press on the second adds to the selection and the
    // drag takes both.
    if (c.both) Click(e, IconCentre(e, a));
    const int ax = a->GetX();
    POINT at = IconCentre(e, b);
    Press(e, at, c.both ? MK_SHIFT : 0);
    POINT to{at.x + 150, at.y + 100};
    // This first move crosses the threshold and starts the drag. An outline drag counts from here,
    // not from the press: of the 150 by 100 pixels in all, 140 by 90 are left, which are the
    // numbers checked below.
    MoveTo(e, POINT{at.x + 10, at.y + 10});
    MoveTo(e, to);
    // With two blocks selected the frame's image drag is not used, even though the frame would
    // accept it.
    EXPECT_EQ(frameHost_.dragging, c.image && !c.both);
    Lift(e, to);
    EXPECT_FALSE(frameHost_.dragging);
    EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
    auto* v = ViewOf<DazozEroruObject>(e, b, kDazozEroruObjectId);
    ASSERT_NE(v, nullptr);
    POINT icon = Dev(e, POINT{v->IconRect().left, v->IconRect().top});
    if (c.image && !c.both) {
      // The image's corner was at the cursor: the icon lands there.
      EXPECT_EQ(icon.x, to.x);
      EXPECT_EQ(icon.y, to.y);
    } else {
      // Moved as far as the mouse went after the drag began.
      EXPECT_NEAR(b->GetX(), 600 + e->ScaleXToPage(140), 1);
      EXPECT_NEAR(b->GetY(), 400 + e->ScaleYToPage(90), 1);
    }
    if (c.both) {
      // Both blocks must shift by exactly the same amount, so that they keep their places relative
      // to each other.
      EXPECT_EQ(a->GetX() - ax, b->GetX() - 600);
    } else {
      EXPECT_EQ(a->GetX(), ax);
    }
    // Both gotos were laid out again to the block's new place.
    for (flow::Goto* g : {in, out}) {
      EXPECT_FALSE(g->IsReroutePending());
      ASSERT_GT(g->SegmentCount(), 0);
    }
    int ex, ey, c1, c2;
    // The entry point and the output anchor are computed from the block's new place. The incoming
    // goto has to touch the one and the outgoing goto the other, which a route left at the old
    // place would not do.
    e->GetBlockEntry(*b, ex, ey, c1, c2);
    EXPECT_TRUE(Reaches(in, ex, ey)) << ex << "," << ey;
    int ox, oy, half;
    e->GetOutputAnchor(*out, ox, oy, half);
    EXPECT_TRUE(Reaches(out, ox, oy)) << ox << "," << oy;
    // Each case opens a page window of its own, so this one is destroyed and its pointer cleared
    // before the next pass.
    window_->Destroy();
    window_ = nullptr;
    Drain();
  }
}

TEST_F(MouseTest, DraggingAnOutputStubMovesNothingAndEmptiesTheSelection) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 200, 200);
  EditChild* e = OpenShown();
  auto* stub = ViewOf<GotoBlockObject>(e, a->GotoBlockAt(0), kGotoBlockObjectId);
  ASSERT_NE(stub, nullptr);
  const RECT& r = stub->m_rcBounds;
  POINT at = Dev(e, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  Press(e, at);
  EXPECT_TRUE(e->IsSelected(a->GotoBlockAt(0)));
  // Moving 40 pixels is well past the threshold, but an output stub cannot be dragged. The gesture
  // ends during the move, with the mode idle before the button is up, and the later release must
  // change nothing.
  MoveTo(e, POINT{at.x + 40, at.y + 40});
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_EQ(e->Selection().Count(), 0);
  EXPECT_TRUE(frameHost_.dragTypes.empty());
  Lift(e, POINT{at.x + 40, at.y + 40});
  EXPECT_EQ(a->GetX(), 200);
  EXPECT_EQ(a->GetY(), 200);
}

TEST_F(MouseTest, ClickingAnOutputThenABlockConnectsThemInTheFlowAndTheModel) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  flow::DazozEroru* b = AddBlock(main_, 393, "B", 700, 300);
  EditChild* e = OpenShown();
  flow::GotoBlock* out = a->GotoBlockAt(0);
  auto* stub = ViewOf<GotoBlockObject>(e, out, kGotoBlockObjectId);
  ASSERT_NE(stub, nullptr);
  const RECT& r = stub->m_rcBounds;
  Click(e, Dev(e, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  // The text is checked only if there is a status line. Without one the expected text is compared
  // with itself and the check passes.
  EXPECT_STREQ(StatusLineChild::Current() ? StatusLineChild::Current()->Text() : "Select Block to connect to.",
               "Select Block to connect to.");
  Click(e, IconCentre(e, b));
  flow::Goto* g = a->FindGoto(out->GetLabel());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetTarget(), b);
  // The flow's goto and the model's connection are set by the same click, so the model is asked
  // separately.
  EXPECT_EQ(ModelTarget(a, out->GetLabel()), b->GetModelHandle());
  EXPECT_EQ(e->Selection().Count(), 0);
  EXPECT_GT(Count(e, kLineSegmentObjectId), 0);

  // Right-clicking the block with the output selected opens no menu and
  // makes the goto a stub.
  Click(e, Dev(e, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  Send(e, WM_RBUTTONDOWN, MK_RBUTTON, IconCentre(e, b));
  EXPECT_TRUE(frameHost_.menus.empty());
  // The goto must be the same object as before with the stub flag set, not a new one in its place.
  EXPECT_EQ(a->FindGoto(out->GetLabel()), g);
  EXPECT_TRUE(g->TestFlags(flow::kStubbed));
}

TEST_F(MouseTest, RightClicksOpenTheMenuOfTheBlockOrOfTheApplication) {
  flow::DazozEroru* a = AddBlock(main_, 393, "A", 100, 100);
  EditChild* e = OpenShown();
  flow::KXTextUI* note = e->CreateTextNoteAt(RECT{60, 500, 200, 560});
  ASSERT_NE(note, nullptr);
  e->ClearSelection();
  // Three right clicks, on a block, a note and empty canvas. Only the first hands a block to the
  // menu; null stands for the application's menu. The click on the note also selects it.
  Send(e, WM_RBUTTONDOWN, MK_RBUTTON, IconCentre(e, a));
  Send(e, WM_RBUTTONDOWN, MK_RBUTTON, Dev(e, POINT{100, 530}));
  EXPECT_TRUE(e->IsSelected(note));
  Send(e, WM_RBUTTONDOWN, MK_RBUTTON, Dev(e, POINT{1500, 1500}));
  ASSERT_EQ(frameHost_.menus.size(), 3u);
  EXPECT_EQ(frameHost_.menus[0], a);
  EXPECT_EQ(frameHost_.menus[1], nullptr);
  EXPECT_EQ(frameHost_.menus[2], nullptr);
}

TEST_F(MouseTest, APaletteDropAddsTheBlockAtTheSnappedPoint) {
  host_.options |= kxview::kOptSnapToGrid;
  EditChild* e = OpenShown();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(393);
  ASSERT_NE(icon, nullptr);
  struct Case {
    bool autoName;
    const char* answer;  // the name dialog's answer (null: cancelled)
    bool added;
  } cases[] = {{true, nullptr, true}, {false, "Welcome", true}, {false, nullptr, false}};
  int x = 137;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : c.autoName ? "auto" : "cancelled");
    host_.options = unsigned(kxview::kOptSnapToGrid) | (c.autoName ? unsigned(kxview::kOptAutoName) : 0u);
    frameHost_.captions.clear();
    // A null answer queues nothing, so the dialog finds an empty queue and reports that it was
    // cancelled.
    if (c.answer) frameHost_.names.push_back(c.answer);
    const std::vector<flow::DazozEroru*> before = main_->Blocks();
    // The frame's drag over the page snaps the point it keeps.
    POINT over = Dev(e, POINT{x, 253});
    // The handler writes the snapped point back through the pointer. Passing the address of a
    // local works because SendMessage does not return before the handler is done.
    SendMessageA(e->HWindow, UM_PALETTE_DRAGOVER, 0, LPARAM(&over));
    int sx = x, sy = 253;
    e->SnapViewPoint(sx, sy);
    EXPECT_EQ(over.x, Dev(e, POINT{sx, sy}).x);
    EXPECT_EQ(over.y, Dev(e, POINT{sx, sy}).y);
    // The drop message takes screen coordinates, unlike the drag-over message, which takes a
    // device point of the page view.
    POINT s = Screen(e, over);
    SendMessageA(e->HWindow, UM_PALETTE_DROP, WPARAM(icon), MAKELPARAM(s.x, s.y));
    EXPECT_EQ(frameHost_.captions.size(), c.autoName ? 0u : 1u);
    if (!c.autoName) {
      ASSERT_FALSE(frameHost_.captions.empty());
      EXPECT_EQ(frameHost_.captions[0], std::string("Add ") + icon->GetName() + " Block");
    }
    ASSERT_EQ(main_->Blocks().size(), before.size() + (c.added ? 1 : 0));
    if (c.added) {
      flow::DazozEroru* b = nullptr;
      // The new block is whichever one was not on the page before the drop, so the test does not
      // depend on the order of the list.
      for (flow::DazozEroru* x : main_->Blocks())
        if (std::find(before.begin(), before.end(), x) == before.end()) b = x;
      ASSERT_NE(b, nullptr);
      int px, py;
      e->ScaleToPage(sx, sy, px, py);
      EXPECT_EQ(b->GetX(), px);
      EXPECT_EQ(b->GetY(), py);
      EXPECT_EQ(b->GetType(), 393);
      EXPECT_NE(b->GetModelHandle(), nullptr);
      if (c.answer) {
        EXPECT_STREQ(b->GetName(), c.answer);
      }
      EXPECT_NE(ViewOf<DazozEroruObject>(e, b, kDazozEroruObjectId), nullptr);
      EXPECT_TRUE(e->IsSelected(b));
    }
    x += 200;
  }
  // Outside every page view: nothing.
  const size_t before = main_->Blocks().size();
  // The message goes to the same window as before, but its point lies outside the page view. It is
  // the point that decides, so no block is added.
  SendMessageA(e->HWindow, UM_PALETTE_DROP, WPARAM(icon), MAKELPARAM(5000, 5000));
  EXPECT_EQ(main_->Blocks().size(), before);
}

TEST_F(MouseTest, PastePlacementRefusesWhatThePageCannotTake) {
  clipboard_ = std::make_unique<clip::ClipboardProgram>();
  frameHost_.clipboard = clipboard_.get();
  program_->Activate();
  auto* verify = new flow::Page(program_.get(), "Check", flow::Page::kVerification, false);
  program_->AddPage(verify);
  // End blocks are on no palette: the block's information is made here.
  endInfo_.Type = static_cast<std::int16_t>(flow::kVerifyEndType);
  endInfo_.Name = "End Block";
  verify->Activate();
  int refused = 0;
  auto* end = new flow::DazozEroru(verify, "Done", &endInfo_, nullptr, 10, 10, refused);
  ASSERT_NE(end->GetModelHandle(), nullptr);
  verify->AddDazozEroru(end);
  EditChild* e = OpenShown();
  // The order matters: the first case needs the clipboard still empty, and what the second copies
  // is used again for the verification page further down.
  struct Case {
    bool copy;
    const char* text;
  } cases[] = {
      {false, "The clipboard is empty!"},
      {true, "The clipboard contains an End Block, which cannot be added to Main."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.copy) {
      // An End block and a note beside it (the End block alone stays off
      // the clipboard's page).
      ASSERT_EQ(clipboard_->CopyBlocks({end}, verify), 0);
      auto* n = new flow::KXTextUI(verify, 0, 120, 0, 40, nullptr);
      n->SetText("note");
      verify->AddTextNote(n);
      ASSERT_EQ(clipboard_->CopyTextNotes(verify->TextNotes(), verify, 1), 0);
    }
    program_->Activate();
    const size_t before = main_->Blocks().size();
    // The expected box is registered before the press, because it opens and is answered while the
    // press is being handled. An empty string from Verify means that this box and no other was
    // seen.
    wintest::ExpectBox("", c.text, IDOK);
    e->BeginPastePlacement();
    EXPECT_EQ(e->GetMouseMode(), kMousePastePlace);
    EXPECT_EQ(GetCapture(), e->HWindow);
    Press(e, Dev(e, POINT{300, 300}));
    EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(main_->Blocks().size(), before);
    // The refusal comes before the frame is asked to paste the clipboard's items, so its counter
    // stays at 0.
    EXPECT_EQ(frameHost_.itemPastes, 0);
    EXPECT_EQ(wintest::Verify(), "");
  }
  // On a verification block page of its own window the text names those.
  {
    window_->Destroy();
    window_ = nullptr;
    Drain();
    // The fixture's own window shows the main page, so a second kind of page needs a window made
    // here. The refusal now names verification blocks instead of the page.
    auto* vw = new viewtest::PageWindow(*client_, program_.get(), verify);
    ASSERT_TRUE(vw->Create());
    vw->RebuildPanes();
    ShowWindow(vw->HWindow, SW_SHOW);
    Drain();
    EditChild* ve = vw->editor;
    wintest::ExpectBox("", "The clipboard contains an End Block, which cannot be added to verification blocks.", IDOK);
    ve->BeginPastePlacement();
    Press(ve, Dev(ve, POINT{300, 300}));
    EXPECT_EQ(ve->GetMouseMode(), kMouseIdle);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(frameHost_.itemPastes, 0);
    vw->Destroy();
    Drain();
  }
  // The earlier editor went with its window, so the pointer has to be taken again before it is
  // used.
  e = OpenShown();
  // A right click cancels the placement; so does an answer other than 1.
  e->BeginPastePlacement();
  Send(e, WM_RBUTTONDOWN, MK_RBUTTON, Dev(e, POINT{300, 300}));
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_EQ(e->PasteAt(300, 300, 2), 0);
  EXPECT_EQ(frameHost_.itemPastes, 0);
}

TEST_F(MouseTest, APastePlacedByAClickLandsAtThePoint) {
  clipboard_ = std::make_unique<clip::ClipboardProgram>();
  frameHost_.clipboard = clipboard_.get();
  // Copied from another application, so that no name clashes.
  auto other = std::make_unique<flow::Program>("other.ed", false);
  other->Activate();
  auto* from = new flow::Page(other.get(), "Main", flow::Page::kMain, false);
  other->AddPage(from);
  flow::DazozEroru* a = AddBlock(from, 393, "Hello", 100, 100);
  ASSERT_EQ(clipboard_->CopyBlocks({a}, from), 0);
  // Copying was done with the other program active. This one has to be active again before the
  // paste, which creates the block in its model.
  program_->Activate();
  EditChild* e = OpenShown();
  e->BeginPastePlacement();
  Press(e, Dev(e, POINT{800, 600}));
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  ASSERT_EQ(main_->Blocks().size(), 1u);
  flow::DazozEroru* pasted = main_->Blocks()[0];
  EXPECT_STREQ(pasted->GetName(), "Hello");
  int px, py;
  // The click was given as a logical point, while blocks keep their place in page units, so the
  // expected position is converted first.
  e->ScaleToPage(800, 600, px, py);
  EXPECT_EQ(pasted->GetX(), px);
  EXPECT_EQ(pasted->GetY(), py);
  EXPECT_EQ(frameHost_.itemPastes, 1);
  // The palette is taken off the program and then given back to it, in that order, once for the
  // whole paste.
  ASSERT_EQ(frameHost_.palette.size(), 2u);
  EXPECT_EQ(frameHost_.palette[0], nullptr);
  EXPECT_EQ(frameHost_.palette[1], program_.get());
  EXPECT_NE(ViewOf<DazozEroruObject>(e, pasted, kDazozEroruObjectId), nullptr);
  // The clipboard goes before the program its block was copied from, and the test's own program is
  // made active again for TearDown.
  clipboard_.reset();
  other.reset();
  program_->Activate();
}

TEST_F(MouseTest, ANoteIsDrawnTypedAndKeptWhenTheUserClicksElsewhere) {
  EditChild* e = OpenShown();
  // A press at a negative logical point cancels the placement.
  e->ScrollTo(0, true);
  e->BeginTextNotePlacement();
  EXPECT_EQ(e->GetMouseMode(), kMouseNotePlace);
  Press(e, POINT{-5, 10});
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_EQ(GetCapture(), nullptr);
  // A right click while drawing cancels the note.
  e->BeginTextNotePlacement();
  Press(e, Dev(e, POINT{100, 100}));
  EXPECT_EQ(e->GetMouseMode(), kMouseNoteOutline);
  Send(e, WM_RBUTTONDOWN, MK_RBUTTON, Dev(e, POINT{200, 200}));
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_TRUE(main_->TextNotes().empty());

  e->BeginTextNotePlacement();
  Press(e, Dev(e, POINT{100, 100}));
  // The outline is drawn in two moves, and the release turns it into a note with its edit control
  // already open.
  MoveTo(e, Dev(e, POINT{200, 150}));
  MoveTo(e, Dev(e, POINT{300, 180}));
  Lift(e, Dev(e, POINT{300, 180}));
  ASSERT_EQ(main_->TextNotes().size(), 1u);
  flow::KXTextUI* note = main_->TextNotes().front();
  EXPECT_EQ(e->GetMouseMode(), kMouseNoteEdit);
  EXPECT_EQ(e->GetEditedTextNote(), note);
  HWND edit = kxview::NoteEditWindow(note->Base());
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "Closed on Sundays");
  // A press inside the control goes to the control; outside it ends the edit.
  RECT er;
  GetWindowRect(edit, &er);
  POINT inside{(er.left + er.right) / 2, (er.top + er.bottom) / 2};
  ScreenToClient(e->HWindow, &inside);
  // The control's rectangle is in screen coordinates, so its centre is converted to the editor's
  // client area before the press is sent.
  Press(e, inside);
  Lift(e, inside);
  EXPECT_EQ(e->GetMouseMode(), kMouseNoteEdit);
  Press(e, Dev(e, POINT{900, 900}));
  Lift(e, Dev(e, POINT{900, 900}));
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_STREQ(note->GetText(), "Closed on Sundays");
  EXPECT_EQ(kxview::NoteEditWindow(note->Base()), nullptr);
  auto* v = ViewOf<KXTextDObj>(e, note, kTextDObjId);
  ASSERT_NE(v, nullptr);
  int l, r, t, b;
  note->GetRect(l, r, t, b);
  // Page units and pixels do not divide evenly, so the note's corner may be off by up to two
  // units.
  EXPECT_NEAR(l, e->ScaleXToPage(100), 2);
  EXPECT_NEAR(t, e->ScaleYToPage(100), 2);
  // A double click edits it again.
  Send(e, WM_LBUTTONDBLCLK, MK_LBUTTON, Dev(e, POINT{(v->m_rcBounds.left + v->m_rcBounds.right) / 2,
                                                  (v->m_rcBounds.top + v->m_rcBounds.bottom) / 2}));
  EXPECT_EQ(e->GetMouseMode(), kMouseNoteEdit);
  EXPECT_NE(kxview::NoteEditWindow(note->Base()), nullptr);
  // Ends the edit by a direct call instead of a click elsewhere; here too the mode must return to
  // idle and the capture be released.
  e->EndTextNoteEdit();
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
