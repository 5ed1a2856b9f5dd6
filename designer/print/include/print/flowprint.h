// Printing a page's flow: a second, invisible page editor builds the page's
// display objects measured with a font made for the printer; the flow is cut
// into printer pages lettered by row and numbered by column, each with its
// header line, and printed on the platform's printer as the job
// "Application flow". Also the printer services of the frame: the printer's
// device context for measuring, the printer set-up, the printed page's size
// for the page grid, and the release of the printer at shutdown.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include <view/editchild.h>

#include <print/tiles.h>

class FontObject;
class Grid;
class PaneLayers;

namespace kxbuf {
class PrintState;
}

namespace print {

// The name of the print job.
inline constexpr const char* kJobName = "Application flow";
// The option bit of "Print Frame": a border around the printed flow.
inline constexpr unsigned kOptPrintFrame = 0x200;

// The print view: a page editor that never shows, measuring and drawing in
// printer dots with the print font.
class PrintEdit : public EditChild {
 public:
  // Keeps the view font and makes the job's printer device context.
  PrintEdit(kxbuf::PrintState& job, flow::Program* program, flow::Page* page, PaneLayers* screen_layers,
            Grid* screen_grid);
  ~PrintEdit() override;

  LRESULT DrawFlags() override { return 28; }
  FontObject* GetFont() override;
  // Texts are measured on the printer they are printed on.
  HDC MeasureDC() override { return m_hPrinter ? m_hPrinter : EditChild::MeasureDC(); }
  void Rebuild() override {}
  const void* GetObjectList() override { return nullptr; }

  // The page's views in this view's own layers, laid out with its metrics,
  // after the screen page view's layers and grid were emptied. Notes
  // without text (or only blanks) get no view. False (after message 49 or
  // 50) when the views could not be made.
  bool BuildPrintObjects(PaneLayers* screen_layers, Grid* screen_grid);

  // The page loop of a job that has begun: the tiles printed, each a printer
  // page with its header.
  std::vector<Tile> PrintFlowPages();
  // One printer page: the objects meeting the tile, moved onto the paper's
  // drawing area. True when at least one was drawn.
  bool PrintFlowTile(const RECT& tile, int dy, int dx, int w, int h);
  void PrintPageHeader(const RECT& band, int column, int row);

  HDC PrinterDC() const { return m_hPrinter; }
  kxbuf::PrintState& Job() { return m_job; }
  // The header band above the flow on each printer page (one line).
  int HeaderBandHeight() const { return HeaderBand(LineHeight()); }

 private:
  // The view's objects sorted by the tiles they meet, per layer (a tile's
  // key: its column and row from 0).
  static long long TileKey(long column, long row) { return (static_cast<long long>(row) << 32) | column; }
  void SortIntoTiles(const std::vector<Tile>& tiles, int w, int h);
  std::unordered_map<long long, std::vector<std::vector<DisplayObject*>>> m_tileObjects;

  kxbuf::PrintState& m_job;
  PaneLayers* m_pScreenLayers;
  Grid* m_pScreenGrid;
  FontObject* m_pViewFont;
  std::unique_ptr<FontObject> m_pPrintFont;
  HDC m_hPrinter;
};

// Page::PrintFlow: prints the page of its program (the frame's window owns
// the job). The screen page view's display objects, when given, are emptied
// (its owner builds them again). "" when the job ran or the print state
// refused it; else the message shown ("Error allocating memory for print
// job.").
std::string PrintPageFlow(HWND frame, flow::Page& page, EditChild* screen);

// The Print Flow command on the page view of an application window: the
// in-place note edit ended, the page printed, the view built again, and the
// application's modified flag as it was before (printing alone never marks
// it modified). "" on success, else the message shown.
std::string PrintFlowCommand(HWND frame, EditChild& screen);

// The printer's device context for measuring (null without a printer).
HDC GetPrinterDC(HWND frame);
// The printer set-up dialog; true when a printer was chosen.
bool ShowPrintSetup(HWND frame);
// Releases the kept printer (when the main frame closes).
void ReleasePrinter(HWND frame);
// The size of one printed page in page units of the editor's font, from the
// printer (asked afresh when refresh is set); false, both 0, without one.
bool GetPrintedPageSize(HWND frame, EditChild& editor, int& columns, int& rows, bool refresh);
// The same for the page editors' font (their layout's), for a frame that
// answers the page views' question of the printable page size.
bool GetPrintedPageSize(HWND frame, int& columns, int& rows, bool refresh);

}  // namespace print
