#include "named_sets.h"

#include <view/viewhost.h>

#include <memory>

namespace kxview {

namespace {
struct Sets {
  Fonts fonts{g_FontTable};
  Brushes brushes{g_BrushTable};
  Pens pens{g_PenTable};
};
Sets& S() {
  static Sets s;
  return s;
}
}  // namespace

namespace {
Fonts* g_fonts = nullptr;
}  // namespace

void UseFonts(Fonts* fonts) { g_fonts = fonts; }

FontObject* FindFont(const char* name) { return g_fonts ? g_fonts->Find(name) : S().fonts.Find(name); }
BrushObject* FindBrush(const char* name) { return S().brushes.Find(name); }
PenObject* FindPen(const char* name) { return S().pens.Find(name); }

HPEN PenOr(const char* name, int stockPen) {
  PenObject* p = FindPen(name);
  return p ? p->m_hPen : HPEN(GetStockObject(stockPen));
}
HBRUSH BrushOr(const char* name, int stockBrush) {
  BrushObject* b = FindBrush(name);
  return b ? b->m_hBrush : HBRUSH(GetStockObject(stockBrush));
}
COLORREF BrushColor(const char* name, COLORREF fallback) {
  BrushObject* b = FindBrush(name);
  return b ? b->m_crColor : fallback;
}

}  // namespace kxview
