// Points, sizes and rectangles over the Windows structures.
#pragma once
#include <windows.h>

// Gives the Windows point, size and rectangle structures constructors, comparison and small
// arithmetic. The classes add no data, so they go to and from API calls as the plain structures.
// Rectangles are half-open: right and bottom lie just outside, so a width is a plain difference
// and a point on the right edge is not contained.
class TPoint : public POINT {
 public:
  TPoint() { x = y = 0; }
  TPoint(int x_, int y_) {
    x = x_;
    y = y_;
  }
  TPoint(const POINT& p) : POINT(p) {}
  bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
};

class TSize : public SIZE {
 public:
  TSize() { cx = cy = 0; }
  TSize(int w, int h) {
    cx = w;
    cy = h;
  }
  TSize(const SIZE& s) : SIZE(s) {}
  bool operator==(const TSize& o) const { return cx == o.cx && cy == o.cy; }
};

class TRect : public RECT {
 public:
  TRect() { left = top = right = bottom = 0; }
  TRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  TRect(const RECT& r) : RECT(r) {}
  TRect(const TPoint& origin, const TSize& extent)
      : TRect(origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  TSize Size() const { return TSize(Width(), Height()); }
  TPoint TopLeft() const { return TPoint(left, top); }
  TPoint BottomRight() const { return TPoint(right, bottom); }
  // An inverted rectangle, with right below left, counts as empty too.
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(const TPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  TRect& Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  // Both sides move, so the width grows by twice dx: 10..20 with dx 3 becomes 7..23.
  TRect& Inflate(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
    return *this;
  }
  bool operator==(const TRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
