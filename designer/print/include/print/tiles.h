// The layout of a printed flow: the flow is cut into printer pages (tiles)
// from its top left corner, lettered by row and numbered by column, each
// with a header line; and the size of one printed page in page units, for
// the page grid the editor draws.
#pragma once
#include <string>
#include <vector>

#include <windows.h>

namespace print {

// One printer page of the flow: its column (from 1), its row (from 1) and
// the part of the flow it shows, in printer dots.
struct Tile {
  int column;
  int row;
  RECT rect;
};

// The header band above the flow on each printer page: one line of the
// print view's text (its line height metric).
inline int HeaderBand(int line_height) { return line_height; }

// The printed part of a printer page W0 by H0 dots at DX by DY dots an inch:
// half an inch of margin on each side across, and half an inch above and
// below plus the header band down.
inline int TileWidth(int w0, int dx) { return w0 - dx; }
inline int TileHeight(int h0, int dy, int header_band) { return h0 - (dy + header_band); }

// The tiles that show at least one of the objects, in print order (row by
// row, left to right). Tiles start at 0, 0 and reach the right and bottom
// edges of the objects; empty tiles make no page but keep their numbers.
std::vector<Tile> FlowTiles(const std::vector<RECT>& objects, int width, int height);

// "Program (page)     Page A-1": the row's letter ('A' again after 'Z') and
// the column's number.
std::string PageHeader(const char* program, const char* page, int column, int row);

// The size of one printed page in page units (eight to a character width or
// height, rounded), from the printer's size and the print font's average
// character width and character height.
void PrintedPageSize(int w0, int h0, int dx, int dy, int char_width, int char_height, int& columns, int& rows);

}  // namespace print
