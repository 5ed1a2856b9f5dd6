// The pane that shows display objects: six layers and a page grid, the
// conversions between page, logical and device units, zoom, scrolling,
// painting and the selection; and the parts all page views share.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include <view/display.h>
#include <view/grid.h>
#include <view/panes.h>

namespace flow {
class KXTextUI;
class DazozEroruIcon;
}  // namespace flow
class SelectedList;

// The shared record of a drag in progress (the page views' drag code and the
// main frame's). It stays filled after a drag; only a new drag overwrites it.
struct DragRecord {
  ObjectChild* source = nullptr;   // the pane the drag began in
  DisplayObject* grabbed = nullptr;
  UIObject* object = nullptr;      // the grabbed model object
  int startX = 0, startY = 0;      // logical point where the drag began
  const SelectedList* selection = nullptr;  // the source pane's selection
  // The number of objects dragged (the source's selection).
  int Count() const;
};
// The one drag record of the process.
DragRecord& TheDragRecord();

// The page view's selection: model objects, not owned; adding or removing
// one repaints its views in the owning pane.
class SelectedList {
 public:
  explicit SelectedList(ObjectChild* owner) : m_pOwner(owner) {}
  void Add(UIObject* o);
  void Detach(UIObject* o, int del = 0);
  void Flush(int del = 0);
  bool Has(const UIObject* o) const;
  int Count() const { return int(m_items.size()); }
  UIObject* First() const { return m_items.empty() ? nullptr : m_items.front(); }
  const std::vector<UIObject*>& Items() const { return m_items; }

 private:
  ObjectChild* m_pOwner;
  std::vector<UIObject*> m_items;
};

// Six arrays of display objects by layer, owning them.
class PaneLayers {
 public:
  static constexpr int kLayers = 6;
  explicit PaneLayers(int count = kLayers);
  ~PaneLayers();
  void FlushAll();
  std::vector<DisplayObject*>& operator[](int i) { return m_layers[size_t(i)]; }
  int Count() const { return int(m_layers.size()); }

 private:
  std::vector<std::vector<DisplayObject*>> m_layers;
};

// Outlines drawn with the inverting pen mix on their owner pane's window:
// drawing one twice erases it.
struct BandObject {
  virtual ~BandObject() = default;
  virtual void Draw(HDC dc) const = 0;
  virtual void Move(int dx, int dy) = 0;
};
struct RectBandObject : BandObject {
  RectBandObject(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
  void Draw(HDC dc) const override;
  void Move(int dx, int dy) override { left += dx, right += dx, top += dy, bottom += dy; }
  int left, top, right, bottom;
};
struct LineBandObject : BandObject {
  LineBandObject(int a, int b, int c, int d) : x1(a), y1(b), x2(c), y2(d) {}
  void Draw(HDC dc) const override;
  void Move(int dx, int dy) override { x1 += dx, x2 += dx, y1 += dy, y2 += dy; }
  int x1, y1, x2, y2;
};

class BandList {
 public:
  static BandList& Instance();
  void Begin(ObjectChild* pane, int x, int y);
  void AddRect(const RECT& r);
  void AddLine(int x1, int y1, int x2, int y2);
  void Show(bool on);
  void MoveTo(int x, int y);
  void Clear();
  ObjectChild* Owner() const { return m_pOwner; }
  bool IsShown() const { return m_bShown; }
  const std::vector<std::unique_ptr<BandObject>>& Bands() const { return m_bands; }

 private:
  void DrawAll();
  void DrawOne(const BandObject& b);
  ObjectChild* m_pOwner = nullptr;
  int m_nX = 0, m_nY = 0;
  bool m_bShown = false;
  std::vector<std::unique_ptr<BandObject>> m_bands;
};

void GetDragGrabOffset(const DragRecord& drag, int& dx, int& dy);

// Mouse modes of a page view.
enum MouseMode : int {
  kMouseIdle = 0,
  kMousePressed = 1,      // pressed on a draggable object, no drag yet
  kMouseDragging = 2,
  kMouseBanding = 3,      // rubber band
  kMousePastePlace = 4,   // the next left click places the clipboard
  kMouseNotePlace = 5,    // the next left press starts a note outline
  kMouseNoteOutline = 6,  // drawing a note outline
  kMouseNoteEdit = 7,     // editing a note in place
};
// A press becomes a drag once the mouse moved this far (device units) in x
// or in y.
constexpr int kDragThreshold = 4;

class ObjectChild : public ChildWindow {
 public:
  ObjectChild(TWindow* parent, const PaneLayout* layout, int x, int y, int w, int h);
  ~ObjectChild() override;

  const char* GetClassName() override { return "UIOBJECTCHILD"; }
  void GetWindowClass(WNDCLASSA& wc) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LRESULT DrawFlags() override { return 12; }
  bool OnPrinter() { return (IsWindow() ? SendMessage(UM_GETDRAWFLAGS) : DrawFlags()) & kDrawOnPrinter; }

  // ChildWindow
  void SetScrollBar(ScrollBar* bar, bool vertical) override;
  void ScrollTo(int position, bool horizontal) override;
  void Rebuild() override { BuildDisplayObjects(); }
  void UpdateObject(UIObject* obj, int action, int detail) override;
  void EnsureVisible(UIObject* obj, int select) override;
  void ComputeMetrics() override;

  // Added operations.
  virtual flow::KXTextUI* CreateTextNote() { return nullptr; }
  // Ends in-place editing (scrolling and clicks elsewhere end it).
  virtual void EndInPlaceEdit() {}
  virtual void CreateObjectView(UIObject*, int /*invalidate*/) {}
  virtual void EvLButtonDown(UINT keys, int x, int y);
  virtual void EvLButtonUp(UINT keys, int x, int y);
  virtual void EvLButtonDblClk(UINT keys, int x, int y);
  virtual void EvRButtonDown(UINT keys, int x, int y);
  virtual void EvRButtonDblClk(UINT keys, int x, int y);
  virtual void EvMouseMove(UINT keys, int x, int y);
  virtual int SelectObject(UIObject* obj, int replace, int event);
  virtual void DeselectObject(UIObject* obj, int flag);
  virtual int MultiSelect() { return 0; }
  virtual DisplayObject* CreateDisplayObject(UIObject*, const RECT&) { return nullptr; }
  // Exactly a page editor (not a print view): rubber bands and notes.
  virtual bool IsPageEditor() const { return false; }
  // Closes the in-place editor of a note left open (its text and rectangle
  // are kept) and clears the selection.
  virtual void CloseOpenNoteEdits() {}

  // Operations of the frame's commands and of the drags.
  void BeginPastePlacement();
  void BeginTextNotePlacement();
  flow::KXTextUI* GetEditedTextNote();
  void CancelDrag();
  // The frame's: the drag of whichever pane drags now ends.
  static void CancelDragInProgress();
  // Pastes the clipboard at the logical point of the active application
  // window's page (answer 1) or cancels the placement (any other answer);
  // the paste's result, 1 when cancelled by the user, 0 when not pasted.
  int PasteAt(int x, int y, int answer);
  void EndTextNoteEdit();
  // The outline (not dropping) or the drop of the drag record's objects at
  // the client point: 1 done, 0 refused.
  int DispatchDrag(bool drop, int x, int y);
  // The page view under a screen point, if any.
  static ObjectChild* PaneAtScreenPoint(POINT screen);
  LRESULT PaletteDragOver(POINT* client);
  LRESULT PaletteDrop(flow::DazozEroruIcon* icon, POINT screen);
  virtual const void* GetObjectList() { return nullptr; }
  virtual void Paint(HDC dc, const RECT& logicalClip);

  // Units.
  void ScaleToView(int px, int py, int& lx, int& ly) const;
  void ScaleToPage(int lx, int ly, int& px, int& py) const;
  int ScaleXToView(int v) const;
  int ScaleYToView(int v) const;
  int ScaleXToPage(int v) const;
  int ScaleYToPage(int v) const;
  RECT RectToPage(const RECT& r) const;
  RECT RectToView(const RECT& r) const;
  void SnapViewPoint(int& x, int& y) const;
  void DeviceToLogical(POINT* pts, int n);
  void LogicalToDevice(POINT* pts, int n);

  // Display objects.
  void AddDisplayObject(DisplayObject* d, int invalidate = 0);
  void RemoveDisplayObject(DisplayObject* d, int invalidate);
  void RemoveDisplayObjectAt(int layer, int index, int invalidate);
  // The view's place in its layer, or -1.
  int IndexInLayer(int layer, const DisplayObject* d) const;
  void ClearDisplayObjects();
  void InvalidateObject(const DisplayObject* d);
  DisplayObject* HitTest(int x, int y) { return m_grid.QueryPoint(x, y); }
  DisplayObject* NextObjectInRect(const RECT& r) { return m_grid.QueryRectUnique(r); }
  static DisplayObject* FindView(UIObject* obj, int displayClass, const ObjectChild* pane = nullptr);
  void GetObjectsExtent(int& l, int& t, int& r, int& b);
  int ObjectCount();

  // Selection.
  int IsSelected(const UIObject* obj) const { return m_selection.Has(obj); }
  void ClearSelection();
  SelectedList& Selection() { return m_selection; }
  int ReClick() const { return m_nReClick; }
  int GetMouseMode() const { return m_nMouseMode; }
  void SetMouseMode(int m) { m_nMouseMode = m; }

  // Zoom and scrolling.
  void SetZoom(int percent, int step);
  int NormalizeZoom();
  int GetZoom() const { return m_nZoom; }
  int GetZoomStep() const { return m_nZoomStep; }
  void ScrollBy(int bar, int direction, int unit);
  int GetVScrollPos() const;
  int GetHScrollPos() const;
  void SetScrollRange(ScrollBar* bar, int lineUnit, int lineCount);
  void AutoScroll(int x, int y);
  POINT Origin() const { return POINT{m_nOriginX, m_nOriginY}; }
  ScrollBar* VBar() const { return m_pVBar; }
  ScrollBar* HBar() const { return m_pHBar; }
  int VLineUnit() const { return m_nVLine; }
  int HLineUnit() const { return m_nHLine; }

  // Rubber band selection of the objects inside a logical rectangle.
  int SelectInRect(const RECT& r);

  Grid& GetGrid() { return m_grid; }
  PaneLayers& Layers() { return *m_pLayers; }
  // The device context of the pane (its own, mapping kept), or the
  // printer's while printing (the print view's own).
  virtual HDC MeasureDC();
  void ApplyMapping();
  // Paint passes so far (tests).
  int PaintCount() const { return m_nPaints; }
  int LastPaintDrawn() const { return m_nLastDrawn; }
  // The display objects the last paint looked at (drawn or not).
  int LastPaintVisited() const { return m_nLastVisited; }

 protected:
  void RemoveViews(UIObject* obj, bool deselect, bool keepSelection);
  void Capture();
  void Release();
  // XOR-tracks the band or note outline from the anchor to the point.
  void TrackBand(POINT to);
  void EraseBand();
  void ShowStatus(const char* text);
  void ShowHoverAt(POINT logical);
  void StartDrag(UINT keys, int x, int y);
  void OpenContextMenu(DisplayObject* hit, UINT keys, POINT logical, int x, int y);
  // Sends a mouse message on to the edit control of the note being edited
  // when the client point lies in it; true when it did.
  bool ForwardToNoteEdit(UINT msg, UINT keys, int x, int y);
  bool m_bBandUndrawn = false;
  bool m_bImageDrag = false;  // the drag is the frame's image drag
  DisplayObject* m_pPressed = nullptr;
  POINT m_ptPress{0, 0};
  POINT m_ptBandAnchor{0, 0};
  POINT m_ptLastDrag{0, 0};
  RECT m_rcBand{0, 0, 0, 0};

  std::unique_ptr<PaneLayers> m_pLayers;
  SelectedList m_selection;
  int m_nReClick = 0;
  int m_nZoom = 100;
  int m_nZoomStep = 11;
  int m_nVScale = 0;
  int m_nHScale = 0;
  int m_nOriginX = 0, m_nOriginY = 0;
  ScrollBar* m_pVBar = nullptr;
  ScrollBar* m_pHBar = nullptr;
  int m_nVLine = 0, m_nHLine = 0;
  int m_nMouseMode = kMouseIdle;
  Grid m_grid;
  int m_nPaints = 0;
  int m_nLastDrawn = 0;
  int m_nLastVisited = 0;

 private:
  void PaintMessage();
};
