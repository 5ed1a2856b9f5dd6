/*
 * Plain arithmetic for printing a flow on sheets: it splits the drawing into tiles of one size,
 * makes the header text of a sheet and converts a printer page into flow units. FlowTiles returns
 * tiles row by row, left to right, numbered from 1, and PageHeader relies on that numbering for
 * its letter. Nothing is kept between calls, so their order is free.
 */
#include <print/tiles.h>

#include <algorithm>
#include <cstdio>

namespace print {

std::vector<Tile> FlowTiles(const std::vector<RECT>& objects, int width, int height) {
  std::vector<Tile> tiles;
  if (width <= 0 || height <= 0) return tiles;
  long xm = width, ym = height;
  if (!objects.empty()) {
    // Starting from the first object, not from 0, lets objects wholly left of or above the origin
    // give no tiles.
    xm = objects.front().right;
    ym = objects.front().bottom;
    for (const RECT& r : objects) {
      xm = std::max<long>(xm, r.right);
      ym = std::max<long>(ym, r.bottom);
    }
  }
  // Tiles from 0, 0 up to the limits; an object marks the tiles it meets.
  const long columns = xm > 0 ? (xm + width - 1) / width : 0;
  const long rows = ym > 0 ? (ym + height - 1) / height : 0;
  std::vector<bool> used(static_cast<size_t>(columns * rows), false);
  for (const RECT& r : objects) {
    if (r.right <= r.left || r.bottom <= r.top || r.right <= 0 || r.bottom <= 0) continue;
    // Right edges are exclusive: at width 100, an object from 60 to 100 marks column 0 only, one
    // from 60 to 101 columns 0 and 1.
    const long c0 = std::max(0L, long(r.left) / width), c1 = std::min(columns - 1, (long(r.right) - 1) / width);
    const long r0 = std::max(0L, long(r.top) / height), r1 = std::min(rows - 1, (long(r.bottom) - 1) / height);
    for (long row = r0; row <= r1; ++row)
      for (long col = c0; col <= c1; ++col) used[static_cast<size_t>(row * columns + col)] = true;
  }
  for (long row = 0; row < rows; ++row)
    for (long col = 0; col < columns; ++col) {
      if (!used[static_cast<size_t>(row * columns + col)]) continue;
      const long x = col * width, y = row * height;
      tiles.push_back(Tile{static_cast<int>(col + 1), static_cast<int>(row + 1),
                           RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + width),
                                static_cast<LONG>(y + height)}});
    }
  return tiles;
}

std::string PageHeader(const char* program, const char* page, int column, int row) {
  char text[400];
  // Row 27 starts again at A.
  const char letter = static_cast<char>('A' + (row - 1) % 26);
  std::snprintf(text, sizeof text, "%s (%s)     Page %c-%d", program ? program : "", page ? page : "", letter,
                column);
  return text;
}

void PrintedPageSize(int w0, int h0, int dx, int dy, int char_width, int char_height, int& columns, int& rows) {
  columns = rows = 0;
  if (char_width <= 0 || char_height <= 0) return;
  // Eight units a character, rounded to nearest: 102 dots at width 7 give 1639 / 14 = 117.
  columns = (16 * (w0 - dx) + char_width) / (2 * char_width);
  rows = (16 * (h0 - char_height - dy) + char_height) / (2 * char_height);
}

}  // namespace print
