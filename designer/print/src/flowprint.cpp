#include <print/flowprint.h>

#include <string>

#include <kxbuf/printstate.h>

#include <print/tiles.h>

namespace print {

FlowSource::~FlowSource() = default;

std::vector<Tile> PrintFlowPages(kxbuf::PrintState& job, FlowSource& flow, const char* program, const char* page, HFONT font,
                   int header_band, bool frame) {
  HDC dc = job.get_printer_dc(0);
  std::vector<Tile> printed;
  if (!dc) return printed;
  const int w0 = GetDeviceCaps(dc, HORZRES), h0 = GetDeviceCaps(dc, VERTRES);
  const int dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  const int w = TileWidth(w0, dx), h = TileHeight(h0, dy, header_band);
  const std::vector<Tile> tiles = FlowTiles(flow.ObjectRects(), w, h);
  bool first = true;
  for (const Tile& t : tiles) {
    // The job's first page is open; every further one starts here.
    if (!first && !job.new_page()) break;
    first = false;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, dx / 2, dy / 2, w + dx / 2, h + dy / 2);
    flow.DrawTile(dc, t.rect, dx / 2 - t.rect.left, dy / 2 - t.rect.top);
    RestoreDC(dc, saved);
    if (frame) {
      RECT area{dx / 2, dy / 2, w + dx / 2, h + dy / 2};
      FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    const std::string text = PageHeader(program, page, t.column, t.row);
    RECT band{dx / 2, dy / 4, w, dy / 4 + header_band};
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), -1, &band, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    printed.push_back(t);
  }
  if (old_font) SelectObject(dc, old_font);
  return printed;
}

}  // namespace print
