// The designer's process-wide drawing objects: the named brushes and pens
// (made before the program's entry runs), the named fonts (made at start-up)
// and the product name.
#pragma once
#include <kx/named.h>

namespace kxshell {
Brushes& NamedBrushes();
Pens& NamedPens();
// Null before start-up builds it and after shutdown deletes it.
Fonts* NamedFonts();
void SetNamedFonts(Fonts* fonts);
// The model library's product name, copied at start-up (at most 79 characters).
const char* ProductName();
void SetProductName(const char* name);
}  // namespace kxshell
