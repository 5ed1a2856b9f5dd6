// Page, logical and zoom arithmetic of the page views.
#include <gtest/gtest.h>

#include <climits>

#include <view/units.h>

namespace {

// A view value is page * scale / 8192, so 9 at 5120 is 5.625 and rounds to 6. Negatives are not
// mirrored: -8 is exactly -5 but is expected as -4.
TEST(Units, PageAndLogicalUnitsThroughTheFontScale) {
  // Average width 5 and character height 11: scales 5 x 1024 and 11 x 1024.
  struct Case {
    int page, scale, view;
  } cases[] = {
      {8, 5120, 5},     {16, 5120, 10},   {9, 5120, 6},      {-8, 5120, -4},  {0, 5120, 0},
      {8, 11264, 11},   {100, 11264, 138}, {250 * 8, 5120, 1250},
      // Far outside the page: clamped instead of overflowing.
      {INT_MAX, 5120, 32767}, {INT_MIN, 5120, -32768}, {2000000000, 11264, 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(kxview::ScaleToView(c.page, c.scale), c.view) << c.page << " " << c.scale;
  // The view value is limited to 32767 before scaling back, so 40000 gives 32767 * 8192 / 5120 =
  // 52427. A zero scale gives 0 rather than a division by zero.
  struct Back {
    int view, scale, page;
  } back[] = {
      {5, 5120, 8}, {10, 5120, 16}, {11, 11264, 8}, {0, 5120, 0}, {-5, 5120, -7},
      {40000, 5120, 52427}, {7, 0, 0},
  };
  for (const Back& b : back) EXPECT_EQ(kxview::ScaleToPage(b.view, b.scale), b.page) << b.view << " " << b.scale;
}

TEST(Units, SnapToTheDropGrid) {
  // The grid is 34 by 17, cut toward zero: -50 becomes -34, not -68.
  struct Case {
    int x, y, sx, sy;
  } cases[] = {{0, 0, 0, 0}, {33, 16, 0, 0}, {34, 17, 34, 17}, {100, 50, 68, 34}, {-50, -20, -34, -17}};
  for (const Case& c : cases) {
    int x = c.x, y = c.y;
    kxview::SnapToGrid(x, y);
    EXPECT_EQ(x, c.sx);
    EXPECT_EQ(y, c.sy);
  }
}

TEST(Zoom, StepsAndNormalizing) {
  const int steps[] = {35, 37, 40, 44, 49, 55, 62, 70, 79, 89, 100};
  for (int n = 1; n <= kxview::kZoomSteps; ++n) EXPECT_EQ(kxview::ZoomOfStep(n), steps[n - 1]) << n;
  // With step 0 the percent goes up from the truncated midpoint: (89 + 100) / 2 is 94, so 93
  // becomes 89 and 94 becomes 100. A preset step keeps 45, yet 150 and 20 are still clamped.
  struct Case {
    int percent, step;
    int wantPercent, wantStep;
  } cases[] = {
      {45, 0, 44, 4}, {47, 0, 49, 5}, {36, 0, 37, 2}, {30, 0, 35, 1},  {150, 0, 100, 11},
      {45, 7, 45, 7},  // a step already set: nothing changes
      {35, 0, 35, 1}, {100, 0, 100, 11}, {99, 0, 100, 11}, {93, 0, 89, 10}, {94, 0, 100, 11},
      {62, 0, 62, 7}, {150, 4, 100, 11}, {20, 9, 35, 1},
  };
  for (const Case& c : cases) {
    int p = c.percent, s = c.step;
    EXPECT_EQ(kxview::NormalizeZoom(p, s), c.wantStep) << c.percent << " " << c.step;
    EXPECT_EQ(p, c.wantPercent) << c.percent << " " << c.step;
    EXPECT_EQ(s, c.wantStep);
  }
}

}  // namespace
