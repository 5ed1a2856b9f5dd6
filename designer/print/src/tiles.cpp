#include <print/tiles.h>

#include <algorithm>
#include <cstdio>

namespace print {

namespace {
bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

std::vector<Tile> FlowTiles(const std::vector<RECT>& objects, int width, int height) {
  std::vector<Tile> tiles;
  if (width <= 0 || height <= 0) return tiles;
  long xm = width, ym = height;
  if (!objects.empty()) {
    xm = objects.front().right;
    ym = objects.front().bottom;
    for (const RECT& r : objects) {
      xm = std::max<long>(xm, r.right);
      ym = std::max<long>(ym, r.bottom);
    }
  }
  int column = 1, row = 1;
  long x = 0, y = 0;
  while (x < xm && y < ym) {
    const RECT tile{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                    static_cast<LONG>(y + height)};
    if (std::any_of(objects.begin(), objects.end(), [&](const RECT& r) { return Overlaps(r, tile); }))
      tiles.push_back(Tile{column, row, tile});
    x += width;
    ++column;
    if (x >= xm) {
      x = 0;
      y += height;
      column = 1;
      ++row;
    }
  }
  return tiles;
}

std::string PageHeader(const char* program, const char* page, int column, int row) {
  char text[400];
  const char letter = static_cast<char>('A' + (row - 1) % 26);
  std::snprintf(text, sizeof text, "%s (%s)     Page %c-%d", program ? program : "", page ? page : "", letter,
                column);
  return text;
}

void PrintedPageSize(int w0, int h0, int dx, int dy, int char_width, int char_height, int& columns, int& rows) {
  columns = rows = 0;
  if (char_width <= 0 || char_height <= 0) return;
  columns = (16 * (w0 - dx) + char_width) / (2 * char_width);
  rows = (16 * (h0 - char_height - dy) + char_height) / (2 * char_height);
}

}  // namespace print
