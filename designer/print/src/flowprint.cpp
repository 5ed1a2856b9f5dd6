/*
 * Prints one page of a flow on as many printer pages as it needs, and answers the editor's
 * questions about the printer. PrintPageFlow opens the job and makes a PrintEdit, an editor view
 * that draws on the printer's device context. Its PrintFlowPages sets up the coordinates, swaps in
 * printer fonts, builds the views afresh, cuts them into tiles and draws each tile with its
 * header. The order matters: fonts come before the views that are measured with them, and views go
 * before the fonts do. PrintFlowCommand wraps this for a screen editor and puts the editor's views
 * and the program's modified flag back afterwards.
 */
#include <print/flowprint.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include <kx/named.h>
#include <kx/uihelp.h>
#include <kxbuf/printstate.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/program.h>
#include <flow/textnote.h>

#include <view/grid.h>
#include <view/objectchild.h>

#include <print/tiles.h>

namespace print {

namespace {

constexpr int kMsgNoPage = 50;
constexpr int kMsgNoViews = 49;
constexpr const char* kNoMemory = "Error allocating memory for print job.";

// The screen's dots per inch down.
int ScreenDpiY() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // The result is a divisor in PrinterFont, so it must never be zero.
  return dpi > 0 ? dpi : 96;
}

// A font for the printer with the same face, weight and italic flag and a
// height scaled from the screen's dots per inch to the printer's.
FontObject* PrinterFont(const FontObject& screen, int height, int dy, int sy, HDC printer) {
  // A height of 16 at 96 dots an inch becomes 100 at 600, and a negative height keeps its sign.
  // Null when memory runs out, so callers test the result.
  return new (std::nothrow)
      FontObject(screen.m_pszName ? screen.m_pszName : "", screen.m_pszFace ? screen.m_pszFace : "",
                 MulDiv(height, dy, sy), screen.m_nWeight, screen.m_bItalic, printer);
}

// Null and empty texts count as blank. The cast is needed because isspace is undefined for
// negative char values.
bool IsBlank(const char* text) {
  for (const char* c = text; c && *c; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c))) return false;
  return true;
}

// The text notes of the page in printer fonts for the life of the scope,
// then in fonts of the sizes they had.
class NoteFonts {
 public:
  NoteFonts(flow::Page* page, int dy, int sy, HDC printer) {
    if (!page) return;
    for (flow::KXTextUI* n : page->TextNotes()) {
      const FontObject* f = n->GetFont();
      if (!f) continue;
      // Both fonts are made before the note is touched, so if either fails the note simply keeps
      // its screen font and is not listed for restoring.
      FontObject* kept = new (std::nothrow) FontObject(f->m_pszName ? f->m_pszName : "", *f);
      FontObject* print = PrinterFont(*f, f->m_nRequestedHeight, dy, sy, printer);
      if (!kept || !print) {
        delete kept;
        delete print;
        continue;
      }
      saved_.push_back({n, kept});
      n->SetFont(print);
      // Printing thus marks notes as changed although the user changed nothing, which is why
      // PrintFlowCommand saves and restores the program's modified flag.
      n->SetModified();
    }
  }
  ~NoteFonts() {
    for (const Saved& s : saved_) s.note->SetFont(s.font);
  }
  NoteFonts(const NoteFonts&) = delete;
  NoteFonts& operator=(const NoteFonts&) = delete;

 private:
  struct Saved {
    flow::KXTextUI* note;
    FontObject* font;
  };
  std::vector<Saved> saved_;
};

// The named brush of the printed flow's frame.
HBRUSH FrameBrush() {
  // Built on the first call and kept for later ones. Without the named brush the stock black one
  // serves.
  static Brushes brushes(g_BrushTable);
  BrushObject* b = brushes.Find("dazozeroru_border");
  return b ? b->m_hBrush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

}  // namespace

// The view font is read through ChildWindow's GetFont because this class's own override would
// return m_pViewFont, the very member being set.
PrintEdit::PrintEdit(kxbuf::PrintState& job, flow::Program* program, flow::Page* page, PaneLayers* screen_layers,
                     Grid* screen_grid)
    : EditChild(nullptr, FindPaneLayout(kPagePane), program, page, 0, 0, 0, 0),
      m_job(job),
      m_pScreenLayers(screen_layers),
      m_pScreenGrid(screen_grid),
      m_pViewFont(ChildWindow::GetFont()),
      m_hPrinter(job.make_printer_dc(0)) {}

PrintEdit::~PrintEdit() {
  // The views go while the print font they draw with is still there.
  ClearDisplayObjects();
}

// The answer changes whenever m_pPrintFont is set or reset, so PrintFlowPages calls ComputeMetrics
// after both.
FontObject* PrintEdit::GetFont() { return m_pPrintFont ? m_pPrintFont.get() : m_pViewFont; }

bool PrintEdit::BuildPrintObjects(PaneLayers* screen_layers, Grid* screen_grid) {
  flow::Page* page = GetPage();
  if (!page) {
    MessageBoxId(kMsgNoPage, "", MB_ICONEXCLAMATION);
    return false;
  }
  // The screen editor's grid and layers are emptied too. They stay so until its
  // BuildDisplayObjects runs, which PrintFlowCommand sees to.
  if (screen_grid) screen_grid->Clear();
  if (screen_layers) screen_layers->FlushAll();
  ClearDisplayObjects();
  bool ok = true;
  for (flow::KXTextUI* n : page->TextNotes())
    if (!IsBlank(n->GetText())) ok = ok && CreateTextNoteView(n, 0);
  const std::vector<flow::DazozEroru*> blocks = page->Blocks();
  for (flow::DazozEroru* b : blocks) ok = ok && CreateBlockViews(b, 0);
  // Every block's own gotos and those ending at it are rerouted: all the
  // page's gotos, marked in one pass.
  for (flow::DazozEroru* b : blocks)
    for (flow::Goto* g : b->Gotos()) g->MarkForReroute();
  // Gotos still waiting for a reroute get their views only after all the others have theirs.
  std::vector<flow::Goto*> deferred;
  for (flow::DazozEroru* b : blocks) {
    if (!ok) break;
    for (flow::Goto* g : b->Gotos()) {
      if (g->IsReroutePending())
        deferred.push_back(g);
      else
        ok = ok && CreateGotoViews(g, 0);
    }
  }
  for (flow::Goto* g : deferred) {
    if (!ok) break;
    ok = CreateGotoViews(g, 0);
  }
  if (!ok) MessageBoxId(kMsgNoViews, "", MB_ICONEXCLAMATION);
  return ok;
}

// Returns the tiles that were really printed, in print order; the list is empty when the context,
// a font or the views could not be had.
std::vector<Tile> PrintEdit::PrintFlowPages() {
  std::vector<Tile> printed;
  HDC dc = m_hPrinter;
  if (!dc || !m_pViewFont) return printed;
  const int w0 = GetDeviceCaps(dc, HORZRES), h0 = GetDeviceCaps(dc, VERTRES);
  const int dy = GetDeviceCaps(dc, LOGPIXELSY), dx = GetDeviceCaps(dc, LOGPIXELSX);
  const int saved = SaveDC(dc);
  // The extents take effect only in a mode such as this one, so it is set first. Equal extents
  // make one unit one printer dot, while the window origin stays free to move from tile to tile.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 1000, 1000, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  const int sy = ScreenDpiY();

  m_pPrintFont.reset(PrinterFont(*m_pViewFont, -m_pViewFont->m_nCharHeight, dy, sy, dc));
  if (!m_pPrintFont || !m_pPrintFont->m_hFont) {
    m_pPrintFont.reset();
    RestoreDC(dc, saved);
    return printed;
  }
  HGDIOBJ old_font = ::SelectObject(dc, m_pPrintFont->m_hFont);
  ComputeMetrics();
  {
    NoteFonts notes(GetPage(), dy, sy, dc);
    if (BuildPrintObjects(m_pScreenLayers, m_pScreenGrid)) {
      const int hb = HeaderBandHeight();
      // On a page of 4960 by 7016 dots at 600 dots an inch with a header band of 100, a tile is
      // 4360 wide and 7016 - 700 = 6316 high.
      const int w = TileWidth(w0, dx), h = TileHeight(h0, dy, hb);
      std::vector<RECT> rects;
      for (int l = 0; l < Layers().Count(); ++l)
        for (DisplayObject* d : Layers()[l]) rects.push_back(d->Bounds());
      const std::vector<Tile> tiles = FlowTiles(rects, w, h);
      SortIntoTiles(tiles, w, h);
      bool open = true;  // the job's first page is open
      for (const Tile& t : tiles) {
        // A refused page ends the printing; the tiles done so far are still returned.
        if (!open && !m_job.new_page()) break;
        open = false;
        if (!PrintFlowTile(t.rect, dy, dx, w, h)) continue;
        // PrintFlowTile leaves the origin at its tile, but the header is placed in page
        // coordinates. At 600 dots an inch with a band of 100 it runs from 150 to 250 down, and
        // the flow starts at 300.
        SetWindowOrgEx(dc, 0, 0, nullptr);
        PrintPageHeader(RECT{dx / 2, dy / 4, w, dy / 4 + hb}, t.column, t.row);
        m_job.end_page();
        printed.push_back(t);
      }
    }
    // The views go before the notes take their screen fonts again.
    m_tileObjects.clear();
    ClearDisplayObjects();
  }
  ::SelectObject(dc, old_font);
  // Only now that the old font is selected again, since GDI should not be asked to delete a font
  // still selected in a device context.
  m_pPrintFont.reset();
  RestoreDC(dc, saved);
  ComputeMetrics();
  return printed;
}

// Draws the part of the flow inside the tile and tells whether any object met it. With a tile
// starting at 4360 and 600 dots an inch the origin becomes 4060, so the tile's left edge lands at
// dot 300. The moved origin is left for the caller to reset.
bool PrintEdit::PrintFlowTile(const RECT& tile, int dy, int dx, int w, int h) {
  HDC dc = m_hPrinter;
  // The flow's tile shows on the paper's drawing area, half an inch from
  // the left and top edges: the window origin moves the objects there.
  SetWindowOrgEx(dc, tile.left - dx / 2, tile.top - dy / 2, nullptr);
  const PrintPlacement none{{0, 0, 0, 0}};
  // The objects of the tile, layer by layer: sorted into tiles by the page
  // loop, else all of the view's.
  const auto sorted = w > 0 && h > 0 ? m_tileObjects.find(TileKey(tile.left / w, tile.top / h))
                                     : m_tileObjects.end();
  bool drew = false;
  for (int l = 0; l < Layers().Count(); ++l) {
    const std::vector<DisplayObject*>& objects =
        sorted != m_tileObjects.end() ? sorted->second[size_t(l)] : Layers()[l];
    if (objects.empty()) continue;
    // Intersecting can only shrink the clip region, so it is saved and restored around each layer.
    // The clip cuts objects that cross a tile's edge, whose other part appears on the neighbouring
    // page.
    const int clip = SaveDC(dc);
    IntersectClipRect(dc, tile.left, tile.top, tile.left + w, tile.top + h);
    for (DisplayObject* d : objects) {
      if (!RectsMeet(d->Bounds(), tile)) continue;
      d->Draw(dc, &none, &tile);
      drew = true;
    }
    RestoreDC(dc, clip);
  }
  if (drew && flow::Host().IsOptionOn(kOptPrintFrame)) {
    RECT area{tile.left, tile.top, tile.left + w, tile.top + h};
    FrameRect(dc, &area, FrameBrush());
  }
  return drew;
}

// Gives each tile its own lists of objects, one per layer and in layer order, so that
// PrintFlowTile need not search the whole flow for every page. The lists only borrow the views and
// must be cleared before these are destroyed.
void PrintEdit::SortIntoTiles(const std::vector<Tile>& tiles, int w, int h) {
  m_tileObjects.clear();
  if (w <= 0 || h <= 0) return;
  for (const Tile& t : tiles)
    m_tileObjects[TileKey(t.column - 1, t.row - 1)].resize(size_t(Layers().Count()));
  for (int l = 0; l < Layers().Count(); ++l)
    for (DisplayObject* d : Layers()[l]) {
      const RECT& r = d->Bounds();
      if (r.right <= r.left || r.bottom <= r.top || r.right <= 0 || r.bottom <= 0) continue;
      // Right and bottom edges are exclusive, hence the minus one: with tiles 4360 wide, an object
      // from 4300 to 4360 falls in column 0 only, one reaching 4361 in columns 0 and 1. Parts left
      // of or above the origin count from tile 0.
      for (long row = std::max(0L, long(r.top) / h); row <= (long(r.bottom) - 1) / h; ++row)
        for (long col = std::max(0L, long(r.left) / w); col <= (long(r.right) - 1) / w; ++col) {
          auto it = m_tileObjects.find(TileKey(col, row));
          if (it != m_tileObjects.end()) it->second[size_t(l)].push_back(d);
        }
    }
}

void PrintEdit::PrintPageHeader(const RECT& band, int column, int row) {
  HDC dc = m_hPrinter;
  flow::Program* program = GetProgram();
  flow::Page* page = GetPage();
  const std::string text =
      PageHeader(program ? program->GetName() : "", page ? page->GetName() : "", column, row);
  HGDIOBJ old = m_pPrintFont ? ::SelectObject(dc, m_pPrintFont->m_hFont) : nullptr;
  const int mode = SetBkMode(dc, TRANSPARENT);
  RECT r = band;
  // DT_NOPREFIX lets an ampersand in a program or page name print as itself.
  DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SetBkMode(dc, mode);
  if (old) ::SelectObject(dc, old);
}

// Only a failed allocation gives a text; a refused job also returns the empty string. The screen
// editor may be null.
std::string PrintPageFlow(HWND frame, flow::Page& page, EditChild* screen) {
  // Declared before the view, so it outlives the view that refers to it.
  kxbuf::PrintState job(frame);
  std::unique_ptr<PrintEdit> view(new (std::nothrow) PrintEdit(
      job, page.GetProgram(), &page, screen ? &screen->Layers() : nullptr, screen ? &screen->GetGrid() : nullptr));
  if (!view) {
    MessageBoxF(kNoMemory, "", MB_ICONEXCLAMATION);
    return kNoMemory;
  }
  if (job.status() == 0 && job.begin_job(kJobName)) {
    view->PrintFlowPages();
    job.end_job();
  }
  return "";
}

std::string PrintFlowCommand(HWND frame, EditChild& screen) {
  flow::Page* page = screen.GetPage();
  flow::Program* program = screen.GetProgram();
  if (!page || !program) return "";
  screen.EndNoteEdit();
  // Read after the note edit has ended and before printing touches the notes, so that only changes
  // made by printing are undone below.
  const bool modified = program->IsModified();
  const std::string result = PrintPageFlow(frame, *page, &screen);
  screen.BuildDisplayObjects();
  if (!modified) program->ClearModified();
  return result;
}

HDC GetPrinterDC(HWND frame) {
  kxbuf::PrintState state(frame);
  return state.get_printer_dc(0);
}

bool ShowPrintSetup(HWND frame) {
  kxbuf::PrintState state(frame);
  return state.setup() != 0;
}

void ReleasePrinter(HWND frame) {
  kxbuf::PrintState state(frame);
  state.cleanup(0);
}

bool GetPrintedPageSize(HWND frame, EditChild& editor, int& columns, int& rows, bool refresh) {
  columns = rows = 0;
  kxbuf::PrintState state(frame);
  HDC dc = state.get_printer_dc(refresh ? 2 : 1);
  FontObject* view_font = editor.GetFont();
  if (!dc || !view_font) return false;
  const int dy = GetDeviceCaps(dc, LOGPIXELSY);
  // Scaled just as PrintFlowPages scales its print font, so the measured page agrees with the
  // printed one.
  std::unique_ptr<FontObject> font(PrinterFont(*view_font, -view_font->m_nCharHeight, dy, ScreenDpiY(), dc));
  if (!font || !font->m_hFont) return false;
  PrintedPageSize(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX), dy,
                  font->m_nAveCharWidth, font->m_nCharHeight, columns, rows);
  return columns > 0 && rows > 0;
}

bool GetPrintedPageSize(HWND frame, int& columns, int& rows, bool refresh) {
  // A page editor of no page: it measures with the page editors' font.
  EditChild probe(nullptr, FindPaneLayout(kPagePane), nullptr, nullptr, 0, 0, 0, 0);
  return GetPrintedPageSize(frame, probe, columns, rows, refresh);
}

}  // namespace print
