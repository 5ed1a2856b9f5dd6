/*
 * Converts between page and view coordinates and maps zoom percentages to steps, clamping results
 * to their ranges.
 */
#include <view/units.h>

#include <algorithm>
#include <cstdint>

namespace kxview {

namespace {
int ClampView(int64_t v) { return int(std::clamp<int64_t>(v, kViewCoordMin, kViewCoordMax)); }
}  // namespace

// A scale of 8192 is one to one. Adding 4096 rounds positive halves up: 3 at scale 4096 is 1.5 and
// gives 2.
int ScaleToView(int v, int scale) { return ClampView((int64_t(v) * scale + 4096) / 8192); }

int ScaleToPage(int v, int scale) {
  if (scale == 0) return 0;
  int64_t r = (int64_t(ClampView(v)) * 8192 + scale / 2) / scale;
  return int(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

void SnapToGrid(int& x, int& y) {
  x = kDropGridX * (x / kDropGridX);
  y = kDropGridY * (y / kDropGridY);
}

int ZoomOfStep(int step) {
  step = std::clamp(step, 1, kZoomSteps);
  int p = kZoomMin;
  for (int k = 2; k <= step; ++k) p += k;
  return p;
}

int NormalizeZoom(int& percent, int& step) {
  if (percent > kZoomMax) {
    percent = kZoomMax;
    step = kZoomSteps;
    return step;
  }
  if (percent <= kZoomMin) {
    percent = kZoomMin;
    step = 1;
    return step;
  }
  // A step already set wins, and percent is left alone.
  if (step != 0) return step;
  for (int n = kZoomSteps; n >= 1; --n) {
    int p = ZoomOfStep(n);
    if (p > percent) continue;
    if (p == percent) {
      // The gap above step n is n + 1, and from half of it the next step is taken: 47 is past 44 +
      // 2, so step 4 becomes 5 and percent 49.
      step = n;
    } else if (n < kZoomSteps && percent >= p + (n + 1) / 2) {
      step = n + 1;
    } else {
      step = n;
    }
    percent = ZoomOfStep(step);
    return step;
  }
  step = 1;
  percent = kZoomMin;
  return step;
}

}  // namespace kxview
