// The goto-line router on a page of stand-in display objects (page and
// logical units the same, so that the rectangles are easy to read).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <view/display.h>
#include <view/grid.h>
#include <view/router.h>

namespace {

using kxview::RouteEnd;
using kxview::RouteStep;

// A block, stub or branch: the router counts it as a block met.
class Obstacle : public DisplayObject {
 public:
  Obstacle(int id, const RECT& r, LineFacts f = {}) : DisplayObject(nullptr, nullptr, r), id_(id), facts_(f) {}
  int isA() const override { return id_; }
  bool GetLineFacts(LineFacts& f) const override {
    f = facts_;
    return id_ == kLineSegmentObjectId || id_ == kLineLabelObjectId;
  }

 private:
  int id_;
  LineFacts facts_;
};

class Space : public kxview::RouteSpace {
 public:
  RECT RoutePageToView(const RECT& page) const override { return page; }
  Grid& RouteGrid() override { return grid; }
  bool RoutePump() override {
    ++pumps;
    return pumps != escapeAtPump;
  }
  void RouteProgress() override { ++dots; }
  Grid grid{nullptr, 240, 120};
  int pumps = 0, dots = 0, escapeAtPump = -1;
};

// Any non-null pointers stand for the blocks.
const flow::DazozEroru* const kSource = reinterpret_cast<const flow::DazozEroru*>(0x1000);
const flow::DazozEroru* const kTarget = reinterpret_cast<const flow::DazozEroru*>(0x2000);
const flow::DazozEroru* const kOther = reinterpret_cast<const flow::DazozEroru*>(0x3000);

class RouterTest : public ::testing::Test {
 protected:
  void TearDown() override { kxview::ReleaseRouterMemory(); }
  Obstacle* Put(int id, RECT r, LineFacts f = {}) {
    objects_.push_back(std::make_unique<Obstacle>(id, r, f));
    space_.grid.Insert(objects_.back().get());
    return objects_.back().get();
  }
  // A segment of another goto, its bounds 2 across its line.
  Obstacle* Line(int fx, int fy, int tx, int ty, const flow::DazozEroru* target, bool arrival = false) {
    LineFacts f;
    f.source = kOther;
    f.target = target;
    f.arrival = arrival;
    f.fromX = fx, f.fromY = fy, f.toX = tx, f.toY = ty;
    RECT r = fy == ty ? RECT{std::min(fx, tx), fy - 2, std::max(fx, tx), fy + 2}
                      : RECT{fx - 2, std::min(fy, ty), fx + 2, std::max(fy, ty)};
    return Put(kLineSegmentObjectId, r, f);
  }
  RouteEnd Route(int a, int b, int c, int d, RECT target = {}) {
    kxview::RouteQuery q;
    q.source = kSource;
    q.target = kTarget;
    q.a = a, q.b = b, q.c = c, q.d = d;
    q.targetRect = target.right ? target : RECT{c, d - 20, c + 40, d + 20};
    return kxview::RouteGotoLine(q, space_, steps_);
  }
  // True when no leg of the found line passes through the rectangle.
  bool Avoids(const RECT& r, int a, int b) const {
    POINT p{a, b};
    for (const RouteStep& s : steps_) {
      RECT leg{std::min<LONG>(p.x, s.x), std::min<LONG>(p.y, s.y), std::max<LONG>(p.x, s.x) + 1,
               std::max<LONG>(p.y, s.y) + 1};
      if (RectsMeet(leg, r)) return false;
      p = POINT{s.x, s.y};
    }
    return true;
  }
  Space space_;
  std::vector<std::unique_ptr<Obstacle>> objects_;
  std::vector<RouteStep> steps_;
};

TEST_F(RouterTest, AClearLineGoesStraightAndEndsOnTheGoal) {
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  ASSERT_FALSE(steps_.empty());
  EXPECT_EQ(steps_.back().x, 600);
  EXPECT_EQ(steps_.back().y, 100);
  // Coarse steps far away, fine near, each ending on the goal's column when
  // it would pass within a step of it.
  EXPECT_EQ(steps_.front().x, 40);
  for (const RouteStep& s : steps_) EXPECT_EQ(s.y, 100);
  kxview::MergeRuns(steps_);
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].x, 600);
  // The start itself: found at once with no steps.
  ASSERT_EQ(Route(50, 50, 50, 50), RouteEnd::kFound);
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(kxview::LastRouteExpansions(), 1);
}

TEST_F(RouterTest, ABlockInTheWayIsGoneAround) {
  // A block as a page holds it: 256 page units across, 48 down.
  RECT block{200, 76, 456, 124};
  Put(kDazozEroruObjectId, block);
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  EXPECT_LT(kxview::LastRouteExpansions(), 1000);
  EXPECT_TRUE(Avoids(block, 0, 100));
  EXPECT_EQ(steps_.back().x, 600);
  EXPECT_EQ(steps_.back().y, 100);
  kxview::MergeRuns(steps_);
  // Around: right, off the row, past the block, back, on to the goal.
  EXPECT_GE(steps_.size(), 3u);
  for (size_t i = 1; i < steps_.size(); ++i) EXPECT_NE(steps_[i].dir, steps_[i - 1].dir);
  // Stubs and branches are blocks too; a label of a goto of this block is
  // not, for a horizontal step.
  for (int id : {kGotoBlockObjectId, kBranchObjectId}) {
    space_.grid.Clear();
    objects_.clear();
    Put(id, block);
    ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
    EXPECT_TRUE(Avoids(block, 0, 100)) << id;
  }
  space_.grid.Clear();
  objects_.clear();
  LineFacts own;
  own.source = kSource;
  Put(kLineLabelObjectId, RECT{250, 95, 350, 105}, own);
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  kxview::MergeRuns(steps_);
  EXPECT_EQ(steps_.size(), 1u);
}

TEST_F(RouterTest, LinesToOtherTargetsAreCrossedRatherThanFollowed) {
  // A line of another target along the row: the route leaves the row.
  Line(20, 100, 580, 100, kOther);
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  kxview::MergeRuns(steps_);
  EXPECT_GT(steps_.size(), 1u);
  // A line to the same target in the same direction is joined: the step
  // jumps to its end.
  space_.grid.Clear();
  objects_.clear();
  Line(20, 100, 500, 100, kTarget);
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  ASSERT_FALSE(steps_.empty());
  EXPECT_EQ(steps_.front().x, 500);
  // ... but never its arrival segment.
  space_.grid.Clear();
  objects_.clear();
  Line(20, 100, 500, 100, kTarget, true);
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  EXPECT_EQ(steps_.front().x, 40);
  // A crossing costs one: a wall of crossings does not turn the line back.
  space_.grid.Clear();
  objects_.clear();
  for (int x = 100; x < 600; x += 50) Line(x, 0, x, 400, kOther);
  ASSERT_EQ(Route(0, 100, 600, 100), RouteEnd::kFound);
  kxview::MergeRuns(steps_);
  EXPECT_EQ(steps_.size(), 1u);
}

TEST_F(RouterTest, LimitsPumpsAndEscape) {
  // The limit: twice the distance, between 250 and 1000 expansions.
  struct Case {
    int a, b, c, d, limit;
  } cases[] = {{0, 0, 10, 0, 250}, {0, 0, 600, 0, 1000}, {0, 0, 100, 60, 320}, {0, 0, 3000, 3000, 1000}};
  // A field of blocks over everything makes every way dear, so the search
  // runs until its limit.
  for (int x = -400; x < 3400; x += 60)
    for (int y = -400; y < 3400; y += 30) Put(kDazozEroruObjectId, RECT{x, y, x + 50, y + 25});
  for (const Case& c : cases) {
    space_.pumps = space_.dots = 0;
    RouteEnd e = Route(c.a, c.b, c.c, c.d);
    int n = kxview::LastRouteExpansions();
    EXPECT_LE(n, c.limit + 1) << c.c;
    if (e == RouteEnd::kLimit) {
      EXPECT_EQ(n, c.limit + 1) << c.c;
      // Pumped before the first expansion and every 201 after.
      EXPECT_EQ(space_.pumps, 1 + c.limit / 201) << c.c;
      EXPECT_EQ(space_.dots, space_.pumps);
    } else {
      EXPECT_EQ(e, RouteEnd::kFound) << c.c;
    }
  }
  // Escape at the second look ends a long search.
  space_.pumps = 0;
  space_.escapeAtPump = 2;
  EXPECT_EQ(Route(0, 0, 3000, 3000), RouteEnd::kCancelled);
  EXPECT_EQ(kxview::LastRouteExpansions(), 201);
  space_.pumps = 0;
  space_.escapeAtPump = 1;
  EXPECT_EQ(Route(0, 0, 3000, 3000), RouteEnd::kCancelled);
  EXPECT_EQ(kxview::LastRouteExpansions(), 0);
}

// A crowded page: blocks on a lattice with gaps, lines of other targets
// across it and lines to the target along it. Each search finds the line it
// found before (as the designer lays them out in files users keep), and a
// search's answer does not depend on the searches made before it.
TEST_F(RouterTest, ACrowdedPageGivesTheSameLinesInAnyOrder) {
  for (int x = 0; x < 2400; x += 300)
    for (int y = 0; y < 1200; y += 150)
      if ((x / 300 + y / 150) % 3 != 1) Put(kDazozEroruObjectId, RECT{x + 40, y + 40, x + 200, y + 90});
  for (int y = 120; y < 1200; y += 300) Line(0, y, 2300, y, kOther);
  for (int x = 250; x < 2400; x += 600) Line(x, 0, x, 1150, kOther);
  Line(1000, 610, 1700, 610, kTarget);
  Line(1700, 610, 1700, 700, kTarget);
  Line(1700, 700, 1800, 700, kTarget, true);
  struct Case {
    int a, b, c, d;
    RouteEnd end;
    int expansions;
    std::vector<RouteStep> merged;
  };
  std::vector<Case> cases = {
      {0, 100, 1800, 700, RouteEnd::kFound, 154, {{1800, 100, kxview::kDirRight}, {1800, 700, kxview::kDirDown}}},
      {2300, 1100, 1800, 700, RouteEnd::kFound, 284, {{2300, 1040, kxview::kDirUp}, {1800, 1040, kxview::kDirLeft}, {1800, 700, kxview::kDirUp}}},
      {100, 1000, 2200, 60, RouteEnd::kLimit, 1001, {}},
      {1300, 300, 1320, 310, RouteEnd::kFound, 3, {{1320, 300, kxview::kDirRight}, {1320, 310, kxview::kDirDown}}},
      {0, 0, 2300, 1150, RouteEnd::kFound, 199, {{0, 1150, kxview::kDirDown}, {2300, 1150, kxview::kDirRight}}},
      {600, 600, 1650, 650, RouteEnd::kLimit, 1001, {}},
      {2200, 100, 200, 1050, RouteEnd::kLimit, 1001, {}},
      {900, 130, 960, 1100, RouteEnd::kFound, 75, {{900, 1100, kxview::kDirDown}, {960, 1100, kxview::kDirRight}}},
      {940, 610, 1800, 700, RouteEnd::kFound, 43, {{1800, 610, kxview::kDirRight}, {1800, 700, kxview::kDirDown}}},
      {700, 460, 1800, 700, RouteEnd::kFound, 51, {{1800, 460, kxview::kDirRight}, {1800, 700, kxview::kDirDown}}},
      {1500, 1000, 1400, 200, RouteEnd::kLimit, 1001, {}},
  };
  auto run = [&](const Case& c, const char* pass) {
    ASSERT_EQ(Route(c.a, c.b, c.c, c.d), c.end) << pass << " " << c.a << "," << c.b;
    EXPECT_EQ(kxview::LastRouteExpansions(), c.expansions) << pass << " " << c.a << "," << c.b;
    kxview::MergeRuns(steps_);
    ASSERT_EQ(steps_.size(), c.merged.size()) << pass << " " << c.a << "," << c.b;
    for (size_t i = 0; i < steps_.size(); ++i) {
      EXPECT_EQ(steps_[i].x, c.merged[i].x) << pass << " " << c.a << "," << c.b << " step " << i;
      EXPECT_EQ(steps_[i].y, c.merged[i].y) << pass << " " << c.a << "," << c.b << " step " << i;
      EXPECT_EQ(steps_[i].dir, c.merged[i].dir) << pass << " " << c.a << "," << c.b << " step " << i;
    }
  };
  for (const Case& c : cases) run(c, "forward");
  for (auto it = cases.rbegin(); it != cases.rend(); ++it) run(*it, "backward");
  // And once more after the router's memory was given back.
  kxview::ReleaseRouterMemory();
  run(cases.front(), "fresh");
}

TEST_F(RouterTest, PoolChainsBlocksAndResets) {
  kxview::RouterPool pool;
  ASSERT_TRUE(pool.ok());
  EXPECT_EQ(pool.BlockCount(), 1u);
  size_t n = 0;
  for (; n < 2000; ++n) ASSERT_NE(pool.Allocate(40), nullptr);
  // 2000 x (40 + 8) bytes in blocks of 32,767.
  EXPECT_EQ(pool.BlockCount(), size_t(2000 * 48 / 32767 + 1));
  pool.Reset();
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.Allocate(100000), nullptr);  // larger than a block
}

TEST(RouteMerge, OnePointPerStraightRun) {
  using kxview::kDirDown;
  using kxview::kDirRight;
  std::vector<RouteStep> s = {{40, 0, kDirRight}, {80, 0, kDirRight}, {80, 20, kDirDown},
                              {80, 40, kDirDown}, {120, 40, kDirRight}};
  kxview::MergeRuns(s);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].x, 80);
  EXPECT_EQ(s[0].y, 0);
  EXPECT_EQ(s[1].y, 40);
  EXPECT_EQ(s[2].x, 120);
}

}  // namespace
