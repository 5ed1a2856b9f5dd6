// The page loop of a printed flow on the platform's printer: each printer
// page that shows part of the flow is drawn with a half-inch margin and gets
// its header line.
#pragma once
#include <vector>

#include <windows.h>

#include <print/tiles.h>

namespace kxbuf {
class PrintState;
}

namespace print {

// What a printed flow is made of: the rectangles of its objects and their
// drawing, in view units (one unit a printer dot while printing).
class FlowSource {
 public:
  virtual ~FlowSource();
  virtual std::vector<RECT> ObjectRects() = 0;
  // Draws the objects that meet the tile, each moved by (dx, dy).
  virtual void DrawTile(HDC dc, const RECT& tile, int dx, int dy) = 0;
};

// The pages of one job that has begun: the header names the program and
// the page, in the font (null: the printer's). Returns the tiles printed,
// one a printer page.
std::vector<Tile> PrintFlowPages(kxbuf::PrintState& job, FlowSource& flow, const char* program, const char* page, HFONT font,
                   int header_band, bool frame);

}  // namespace print
