// The page grid: cells, layers, the two rectangle walks and point hits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <view/display.h>
#include <view/grid.h>

namespace {

class Box : public DisplayObject {
 public:
  Box(const RECT& r, int layer) : DisplayObject(nullptr, nullptr, r), layer_(layer) {}
  int GetLayer() const override { return layer_; }

 private:
  int layer_;
};

class GridTest : public ::testing::Test {
 protected:
  Box* Add(RECT r, int layer = 1) {
    boxes_.push_back(std::make_unique<Box>(r, layer));
    grid_.Insert(boxes_.back().get());
    return boxes_.back().get();
  }
  std::vector<DisplayObject*> Walk(const RECT& r, bool unique) {
    std::vector<DisplayObject*> out;
    for (DisplayObject* o; (o = unique ? grid_.QueryRectUnique(r) : grid_.QueryRect(r)) != nullptr;) {
      out.push_back(o);
      if (out.size() > 100) break;
    }
    return out;
  }
  Grid grid_{nullptr, 240, 120};
  std::vector<std::unique_ptr<Box>> boxes_;
};

TEST_F(GridTest, AnObjectOverTwoCellsIsReportedPerCellOrOnce) {
  Box* wide = Add({200, 10, 300, 50});  // columns 0 and 1
  Box* small = Add({20, 20, 40, 40});
  RECT all{0, 0, 479, 119};
  std::vector<DisplayObject*> per = Walk(all, false);
  EXPECT_EQ(per.size(), 3u);
  EXPECT_EQ(std::count(per.begin(), per.end(), wide), 2);
  std::vector<DisplayObject*> once = Walk(all, true);
  EXPECT_EQ(once.size(), 2u);
  EXPECT_EQ(std::count(once.begin(), once.end(), wide), 1);
  EXPECT_EQ(std::count(once.begin(), once.end(), small), 1);
  // Only what meets the rectangle.
  EXPECT_EQ(Walk({250, 0, 260, 5}, true).size(), 0u);
  EXPECT_EQ(Walk({250, 0, 260, 20}, true), (std::vector<DisplayObject*>{wide}));
  // The router's walk: a step across the cells' border meets the wide box
  // in both cells, the small one once.
  auto each = [&](bool per_cell) {
    std::vector<DisplayObject*> out;
    RECT step{30, 28, 250, 32};
    if (per_cell) grid_.ForEachInRectPerCell(step, [&](DisplayObject* o) { out.push_back(o); });
    else grid_.ForEachInRect(step, [&](DisplayObject* o) { out.push_back(o); });
    return out;
  };
  const std::vector<DisplayObject*> counted = each(true);
  EXPECT_EQ(std::count(counted.begin(), counted.end(), wide), 2);
  EXPECT_EQ(counted.size(), 3u);
  EXPECT_EQ(each(false).size(), 2u);
}

TEST_F(GridTest, WalksReportLayerOrderAndStartOverWhenDone) {
  Box* top = Add({10, 10, 50, 50}, 5);
  Box* low = Add({10, 10, 50, 50}, 0);
  Box* mid = Add({10, 10, 50, 50}, 1);
  RECT r{0, 0, 100, 100};
  EXPECT_EQ(Walk(r, false), (std::vector<DisplayObject*>{low, mid, top}));
  EXPECT_EQ(Walk(r, true), (std::vector<DisplayObject*>{low, mid, top}));
  // An empty area: null at once, and the same rectangle starts over.
  RECT empty{1000, 1000, 1100, 1100};
  EXPECT_EQ(grid_.QueryRect(empty), nullptr);
  Box* late = Add({1010, 1010, 1020, 1020});
  EXPECT_EQ(grid_.QueryRect(empty), late);
  EXPECT_EQ(grid_.QueryRect(empty), nullptr);
  // A walk abandoned for another rectangle does not leak into the next.
  EXPECT_EQ(grid_.QueryRect(r), low);
  EXPECT_EQ(grid_.QueryRect(empty), late);
  EXPECT_EQ(Walk(r, false).size(), 3u);
}

TEST_F(GridTest, PointHitsTheTopmostAndWithinALayerTheEarlier) {
  EXPECT_EQ(grid_.QueryPoint(5, 5), nullptr);
  Box* first = Add({0, 0, 100, 100}, 1);
  Box* second = Add({0, 0, 100, 100}, 1);
  EXPECT_EQ(grid_.QueryPoint(50, 50), first);
  Box* upper = Add({40, 40, 60, 60}, 4);
  EXPECT_EQ(grid_.QueryPoint(50, 50), upper);
  EXPECT_EQ(grid_.QueryPoint(70, 70), first);
  EXPECT_EQ(grid_.QueryPoint(100, 100), first);  // edges belong to the object
  EXPECT_EQ(grid_.QueryPoint(101, 50), nullptr);
  (void)second;
  // Between -239 and 0 lies column 0.
  Box* neg = Add({-200, 5, -100, 30}, 1);
  EXPECT_EQ(grid_.QueryPoint(-150, 10), neg);
  EXPECT_EQ(grid_.CellSpan({-239, 0, 239, 119}), 0);
  EXPECT_EQ(grid_.CellSpan({0, 0, 480, 240}), 4);
}

TEST_F(GridTest, RemoveTakesTheObjectFromTheCellsItWasEnteredIn) {
  Box* b = Add({10, 10, 50, 50});
  Box* other = Add({10, 10, 50, 50});
  // The rectangle changed without the object leaving first: it still leaves
  // every cell it was entered in, so no cell keeps a dead object.
  b->SetBounds(RECT{600, 300, 700, 400});
  grid_.Remove(b);
  EXPECT_EQ(Walk({0, 0, 1000, 1000}, true), (std::vector<DisplayObject*>{other}));
  grid_.Remove(b);  // twice is harmless
  grid_.Insert(b);
  EXPECT_EQ(grid_.QueryPoint(650, 350), b);
  // Removing during a walk keeps the walk on the objects left.
  Box* third = Add({20, 20, 30, 30});
  RECT r{0, 0, 100, 100};
  DisplayObject* firstOut = grid_.QueryRect(r);
  grid_.Remove(firstOut == other ? third : other);
  std::vector<DisplayObject*> rest;
  for (DisplayObject* o; (o = grid_.QueryRect(r)) != nullptr;) rest.push_back(o);
  EXPECT_EQ(rest.size(), 0u);
}

TEST_F(GridTest, DamagedRectanglesAreClampedToTheLimits) {
  grid_.SetLimits({0, 0, 14750, 14250});
  Box* huge = Add({-2000000000, -2000000000, 2000000000, 2000000000});
  // (14750 / 240 + 1) x (14250 / 120 + 1) cells at most.
  EXPECT_LE(grid_.CellCount(), size_t((14750 / 240 + 1) * (14250 / 120 + 1)));
  EXPECT_EQ(grid_.QueryPoint(7000, 7000), huge);
  EXPECT_EQ(grid_.QueryPoint(-5000, -5000), huge);  // outside: the edge cell, the object's own test
  grid_.Remove(huge);
  EXPECT_EQ(grid_.QueryPoint(7000, 7000), nullptr);
}

}  // namespace
