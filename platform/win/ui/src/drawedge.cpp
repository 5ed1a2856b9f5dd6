// DrawEdge: the two-tone edges of raised, sunken, etched and bumped frames.
#include "uiimpl.h"

namespace {

void Line(HDC dc, int l, int t, int r, int b, int color) {
  RECT x{l, t, r, b};
  if (x.right > x.left && x.bottom > x.top) FillRect(dc, &x, GetSysColorBrush(color));
}

// One ring of the edge, one unit wide, inside rc: top and left in one
// colour, bottom and right in the other; rc shrinks by the sides drawn.
void Ring(HDC dc, RECT& rc, UINT sides, int topLeft, int bottomRight) {
  if (sides & BF_TOP) Line(dc, rc.left, rc.top, rc.right, rc.top + 1, topLeft);
  if (sides & BF_LEFT) Line(dc, rc.left, rc.top, rc.left + 1, rc.bottom, topLeft);
  if (sides & BF_BOTTOM) Line(dc, rc.left, rc.bottom - 1, rc.right, rc.bottom, bottomRight);
  if (sides & BF_RIGHT) Line(dc, rc.right - 1, rc.top, rc.right, rc.bottom, bottomRight);
  if (sides & BF_LEFT) ++rc.left;
  if (sides & BF_TOP) ++rc.top;
  if (sides & BF_RIGHT) --rc.right;
  if (sides & BF_BOTTOM) --rc.bottom;
}

}  // namespace

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  if (!dc || !rect) return FALSE;
  RECT rc = *rect;
  UINT sides = flags & BF_RECT;
  UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (flags & BF_MONO) {
    if (outer || inner) Ring(dc, rc, sides, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  } else if (flags & BF_FLAT) {
    if (outer) Ring(dc, rc, sides, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    if (inner) Ring(dc, rc, sides, COLOR_BTNFACE, COLOR_BTNFACE);
  } else {
    // Raised: light on the top and left; sunken: shadow there. The soft
    // style brightens the outer ring of a raised edge.
    if (outer == BDR_RAISEDOUTER)
      Ring(dc, rc, sides, (flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    else if (outer == BDR_SUNKENOUTER)
      Ring(dc, rc, sides, (flags & BF_SOFT) ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    if (inner == BDR_RAISEDINNER)
      Ring(dc, rc, sides, (flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    else if (inner == BDR_SUNKENINNER)
      Ring(dc, rc, sides, (flags & BF_SOFT) ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  if ((flags & BF_MIDDLE) && rc.right > rc.left && rc.bottom > rc.top)
    FillRect(dc, &rc, GetSysColorBrush((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rect = rc;
  return TRUE;
}
