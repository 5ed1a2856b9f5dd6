// The designer's named fonts, brushes and pens, built from the foundation's
// tables on first use and kept for the run.
#pragma once
#include <kx/named.h>

namespace kxview {
FontObject* FindFont(const char* name);
BrushObject* FindBrush(const char* name);
PenObject* FindPen(const char* name);
HPEN PenOr(const char* name, int stockPen);
HBRUSH BrushOr(const char* name, int stockBrush);
COLORREF BrushColor(const char* name, COLORREF fallback);
}  // namespace kxview
