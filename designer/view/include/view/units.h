// The three coordinate systems of a page view and the zoom steps.
//
// Page units are what flow objects store: an eighth of the pane font's
// average character width across and an eighth of its character height
// down. Logical units are what display objects keep and draw in (one pixel
// at 100 %). The conversions work through 64-bit products and clamp their
// results to the view's coordinate space, so that a coordinate read from a
// damaged file can neither overflow nor place an object millions of cells
// away.
#pragma once

namespace kxview {

// The logical coordinate space of a page view: what GDI's 16-bit
// coordinates hold. The largest page (250 scroll lines of 50 units plus the
// margins) lies well inside it.
constexpr int kViewCoordMin = -32768;
constexpr int kViewCoordMax = 32767;

// Page units -> logical units: (v x scale + 4096) / 8192, truncating toward
// zero, where scale is the font measure x 1024.
int ScaleToView(int v, int scale);
// Logical units -> page units: (v x 8192 + scale / 2) / scale, truncating
// toward zero; a scale of 0 gives 0.
int ScaleToPage(int v, int scale);

// The drop grid: 34 page units across, 17 down.
constexpr int kDropGridX = 34;
constexpr int kDropGridY = 17;
void SnapToGrid(int& x, int& y);

// Zoom steps 1..11: 35 plus the sum of 2..n percent, 35 % to 100 %.
constexpr int kZoomSteps = 11;
constexpr int kZoomMin = 35;
constexpr int kZoomMax = 100;
int ZoomOfStep(int step);
// Brings a percentage onto the steps (see the page view); returns the step.
// With a step already set (not 0) nothing changes.
int NormalizeZoom(int& percent, int& step);

}  // namespace kxview
