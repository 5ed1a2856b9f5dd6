/*
 * Looks up the designer's fonts, brushes and pens by name, each set held in a function-local
 * static built from its table on first use. A font set given to UseFonts is searched instead of
 * the built one, and the lookups with a fallback answer an unknown name with the caller's stock
 * object or colour.
 */
#include "named_sets.h"

#include <view/viewhost.h>

#include <memory>

namespace kxview {

namespace {
// Each set is made when it is first asked for: a window class's brush makes
// no fonts.
Fonts& BuiltFonts() {
  static Fonts fonts{g_FontTable};
  return fonts;
}
Brushes& BuiltBrushes() {
  static Brushes brushes{g_BrushTable};
  return brushes;
}
Pens& BuiltPens() {
  static Pens pens{g_PenTable};
  return pens;
}
}  // namespace

namespace {
Fonts* g_fonts = nullptr;
}  // namespace

// The set is borrowed, not owned; null brings the built fonts back.
void UseFonts(Fonts* fonts) { g_fonts = fonts; }

FontObject* FindFont(const char* name) { return g_fonts ? g_fonts->Find(name) : BuiltFonts().Find(name); }
BrushObject* FindBrush(const char* name) { return BuiltBrushes().Find(name); }
PenObject* FindPen(const char* name) { return BuiltPens().Find(name); }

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
