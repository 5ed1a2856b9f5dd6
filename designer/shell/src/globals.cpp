// The designer's process-wide drawing objects.
#include <shell/globals.h>

#include <cstring>

#include <view/viewhost.h>

namespace kxshell {

namespace {
// Keeps one set of drawing objects and the product name for the whole process. Brushes and pens
// are built from their tables on first use and kept from then on, while the fonts stay null until
// a caller sets them.
Fonts* g_fonts = nullptr;
char g_productName[80] = "Corvala";
}  // namespace

Brushes& NamedBrushes() {
  static Brushes* brushes = new Brushes(g_BrushTable);
  return *brushes;
}

Pens& NamedPens() {
  static Pens* pens = [] {
    // The width goes into the table first, because the pens are built from it.
    SetDividerPenWidth(g_PenTable);
    return new Pens(g_PenTable);
  }();
  return *pens;
}

Fonts* NamedFonts() { return g_fonts; }
// The views draw with the same set.
void SetNamedFonts(Fonts* fonts) {
  g_fonts = fonts;
  kxview::UseFonts(fonts);
}

const char* ProductName() { return g_productName; }
void SetProductName(const char* name) {
  std::strncpy(g_productName, name ? name : "", sizeof g_productName - 1);
  // strncpy adds no terminator when the name has 79 characters or more.
  g_productName[sizeof g_productName - 1] = '\0';
}

}  // namespace kxshell
