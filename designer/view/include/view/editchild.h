// The page editor: the pane that shows one page of one program and edits it.
#pragma once
#include <windows.h>

#include <vector>

#include <flow/gotoline.h>

#include <view/objectchild.h>
#include <view/router.h>
#include <view/textnoteview.h>

namespace flow {
class Program;
class Page;
class DazozEroru;
class Goto;
class KXTextUI;
class DazozEroruIcon;
}  // namespace flow

class DazozEroruObject;

class EditChild : public ObjectChild, public flow::RouteView, public kxview::RouteSpace {
 public:
  EditChild(TWindow* parent, const PaneLayout* layout, flow::Program* program, flow::Page* page, int x, int y, int w,
            int h);
  ~EditChild() override;

  void SetupWindow() override;
  void Paint(HDC dc, const RECT& logicalClip) override;
  void BuildDisplayObjects() override;
  void Rebuild() override {}
  void UpdateObject(UIObject* obj, int action, int detail) override;
  void ComputeMetrics() override;
  int GetDragMode(DragRecord* drag, int x, int y) override;
  void OnDragMove(DragRecord* drag) override;
  void OnDragEnd(DragRecord* drag, int refused) override;
  void DropAt(DragRecord* drag, int x, int y) override;
  void OutlineAt(DragRecord* drag, BandList* bands, int x, int y) override;
  flow::Page* GetPage() override { return m_pPage; }
  int GetPaneId() override { return kPagePane; }
  flow::KXTextUI* CreateTextNote() override;
  // A note in the outline (logical units), as when the user finished one.
  flow::KXTextUI* CreateTextNoteAt(const RECT& outline) {
    m_rcBand = outline;
    return CreateTextNote();
  }
  // Ends the in-place edit of a note: its text and rectangle are kept.
  void EndNoteEdit();
  void EndInPlaceEdit() override { EndNoteEdit(); }
  flow::KXTextUI* EditedNote() const { return m_pEditedNote; }
  // The next build asks the printer for the page grid's size afresh (after
  // Print Setup).
  void AskPrinterAgain() { m_nGridQuery = 1; }
  void BeginNoteEdit(flow::KXTextUI* note);
  void CreateObjectView(UIObject* obj, int invalidate) override;
  int SelectObject(UIObject* obj, int replace, int event) override;
  int MultiSelect() override { return 1; }

  // Views of one block, goto or note.
  bool CreateBlockViews(flow::DazozEroru* block, int invalidate);
  bool CreateGotoViews(flow::Goto* g, int invalidate);
  bool CreateTextNoteView(flow::KXTextUI* note, int invalidate);
  RECT BlockRectAt(int x, int y) const;
  std::vector<RECT> LayoutOutputs(flow::DazozEroru* block, const RECT& icon);
  // The left edge of the block's output column beside its icon (view
  // units); INT_MAX when no output is shown.
  int OutputColumnLeft(flow::DazozEroru* block, const RECT& icon);
  void LayoutBranches(const RECT& icon, const std::vector<RECT>& stubs, RECT& bounds, POINT& start,
                      std::vector<POINT>& ends);
  RECT SegmentRect(int fx, int fy, int tx, int ty) const;
  RECT JointRect(int fx, int fy, int tx, int ty, int direction) const;

  // Editing.
  void MoveSelection(DragRecord* drag, int x, int y);
  // Lays out again every goto of the page that waits for a new route.
  void RerouteMarkedGotos();
  // The same for the gotos that leave or reach the moved blocks.
  void RerouteGotosOf(const std::vector<flow::DazozEroru*>& moved);
  void RerouteGotosUnderBlock(flow::DazozEroru* block);
  void RerouteSegmentTo(DragRecord* drag, int x, int y);
  // A block of the icon's type at the logical point, named by the given
  // name, or (null) as the user answers the name dialog.
  flow::DazozEroru* AddBlockAt(flow::DazozEroruIcon* icon, int x, int y, const char* name);
  // A block dropped from the tabbed palette: named by the icon with Auto
  // Name, else as the user answers.
  flow::DazozEroru* AddBlockFromIcon(flow::DazozEroruIcon* icon, int x, int y);
  bool IsPageEditor() const override;
  void CloseOpenNoteEdits() override;
  void OutlineSelection(DragRecord* drag, int x, int y);
  void OutlineNewBlock(int x, int y);
  void OutlineSegmentMove(DragRecord* drag, int x, int y);

  // flow::RouteView: the measures of a goto line, page units.
  void GetOutputAnchor(const flow::Goto& g, int& x, int& y, int& exitBase) override;
  void GetBlockEntry(const flow::DazozEroru& block, int& x, int& y, int& clear1, int& clear2) override;
  RECT BlockRect(const flow::DazozEroru& block) override;

  // kxview::RouteSpace.
  RECT RoutePageToView(const RECT& page) const override { return RectToView(page); }
  Grid& RouteGrid() override { return m_grid; }
  bool RoutePump() override;
  void RouteProgress() override;

  // Metrics (logical units).
  int IconWidth() const { return m_nIconW; }
  int IconHeight() const { return m_nIconH; }
  int LabelWidth() const { return m_nLabelW; }
  int LineHeight() const { return m_nLineH; }
  int OutputOffset() const { return m_nOutputOffset; }
  int Gap() const { return m_nGap; }
  int TextMargin() const { return m_nTextMargin; }
  int PageWidth() const { return m_nPageW; }
  int PageHeight() const { return m_nPageH; }
  int GridX() const { return m_nGridX; }
  int GridY() const { return m_nGridY; }
  flow::Program* GetProgram() const { return m_pProgram; }

 private:
  // Notifies the waiting gotos of the blocks, stubs first, block by block.
  void RerouteWaitingGotos(const std::vector<flow::DazozEroru*>& blocks);
  void RemoveGotoViewsOf(UIObject* obj);
  flow::DazozEroru* AddNamedBlock(flow::DazozEroruIcon* icon, int x, int y, const char* name, bool autoName);
  int m_nPageH = 0, m_nPageW = 0;
  flow::Program* m_pProgram;
  flow::Page* m_pPage;
  int m_nGridQuery = 2;
  int m_nIconW = 0, m_nIconH = 0, m_nLabelW = 0, m_nLineH = 0, m_nOutputOffset = 0, m_nGap = 0, m_nTextMargin = 0;
  int m_nGridX = 0, m_nGridY = 0;
  flow::KXTextUI* m_pEditedNote = nullptr;
  // The edited note's rectangle on the screen when its edit began.
  RECT m_rcEditStart{0, 0, 0, 0};
};

namespace kxview {
// Option bits of the designer's settings the page editor reads.
enum OptionBit : unsigned {
  kOptSmartRouting = 0x1,
  kOptLabelStubs = 0x10,
  kOptSnapToGrid = 0x20,
  kOptPageGrid = 0x100,
  kOptAutoName = 0x400,
};
// Lets waiting paint messages and the Escape key through, nothing else (no
// timer, command or other input reaches the editor while a line is being
// routed); false when Escape was pressed.
bool PumpRouterMessages();
// The pump as a search calls it: in a batch only when a while has passed
// since the last pump, otherwise every time.
bool PumpDuringSearch();
// Whether the status line shows the router's progress at once (a single
// line) or at the next pump (a batch).
bool ShowRouteProgressNow();
// How many pumps have run (the count a batch's cost is checked by).
int RouterPumpCount();
// Routing of many lines of a program at once (a page's build): the main
// window stays disabled for the whole batch, the messages are looked at and
// the status line painted only when a while has passed since the last pump,
// and the program's change is told once at the end, instead of all three
// once per line.
class RouteBatch {
 public:
  explicit RouteBatch(flow::Program* program);
  ~RouteBatch();
  RouteBatch(const RouteBatch&) = delete;
  RouteBatch& operator=(const RouteBatch&) = delete;

 private:
  flow::Program* program_;
  bool disabled_ = false;
};
// The router behind the flow's Smart Routing (installed by every page
// editor; the flow falls back to the plain layout without it).
flow::SmartRouter& PageRouter();
}  // namespace kxview
