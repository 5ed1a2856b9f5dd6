/*
 * Runs a pane that shows model objects as display objects, with its selection, zoom, scrolling,
 * painting and mouse handling. WindowProc passes messages to handlers that steer by m_nMouseMode:
 * a press selects, a move past the threshold starts a drag, and the release drops it or ends a
 * band. All panes share one DragRecord and one BandList, so a pane that goes takes itself out of
 * both. Input comes in client pixels, is mapped to logical units through the window's own DC, and
 * is scaled to page units by the font's size.
 */
#include <view/editchild.h>
#include <view/mdi.h>
#include <view/objectchild.h>
#include <view/textnoteview.h>
#include <view/units.h>
#include <view/viewhost.h>

#include <clip/clipboard.h>
#include <clip/cliphost.h>
#include <clip/conflict.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <flow/textnote.h>

#include <kx/uihelp.h>
#include <kxmodel/qrb.h>

#include <algorithm>
#include <climits>
#include <typeinfo>

#include "named_sets.h"

// --- shared parts --------------------------------------------------------------

DragRecord& TheDragRecord() {
  // One record serves every pane, because a drag begun in one pane may be dropped in another.
  static DragRecord d;
  return d;
}

// Null and objects already in the list are ignored, so an object is held once and Detach needs to
// erase one entry only. The owner repaints the object through UpdateObject's action 1.
void SelectedList::Add(UIObject* o) {
  if (!o || Has(o)) return;
  m_items.push_back(o);
  if (m_pOwner) m_pOwner->UpdateObject(o, 1, 0);
}

// The entry is erased before the owner is told, so whatever the update does already sees the
// object as unselected.
void SelectedList::Detach(UIObject* o, int) {
  auto it = std::find(m_items.begin(), m_items.end(), o);
  if (it == m_items.end()) return;
  m_items.erase(it);
  if (m_pOwner) m_pOwner->UpdateObject(o, 1, 0);
}

// Each round detaches the front entry, which shortens the list by one, so the loop ends and every
// object gets its repaint.
void SelectedList::Flush(int del) {
  while (!m_items.empty()) Detach(m_items.front(), del);
}

bool SelectedList::Has(const UIObject* o) const { return std::find(m_items.begin(), m_items.end(), o) != m_items.end(); }

PaneLayers::PaneLayers(int count) : m_layers(size_t(count)) {
  for (auto& l : m_layers) l.reserve(50);
}
// The layers own their display objects: FlushAll deletes them, and other holders of the pointers
// must let go first.
PaneLayers::~PaneLayers() { FlushAll(); }
void PaneLayers::FlushAll() {
  for (auto& l : m_layers) {
    for (DisplayObject* d : l) delete d;
    l.clear();
  }
}

// The null brush keeps the inside of the rectangle untouched; only the outline is drawn with the
// pen DrawOne has selected.
void RectBandObject::Draw(HDC dc) const {
  HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, old);
}
void LineBandObject::Draw(HDC dc) const {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

BandList& BandList::Instance() {
  static BandList b;
  return b;
}

// Black with R2_NOTXORPEN inverts the pixels under the band, so drawing the same band a second
// time restores the screen. The DC keeps its state between calls, hence the old pen and mode are
// put back.
void BandList::DrawOne(const BandObject& b) {
  if (!m_pOwner || !m_pOwner->IsWindow()) return;
  HDC dc = m_pOwner->MeasureDC();
  int old = SetROP2(dc, R2_NOTXORPEN);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  b.Draw(dc);
  SelectObject(dc, oldPen);
  SetROP2(dc, old);
}

// Toggles all bands: it draws them when they are hidden and erases them when they are shown.
void BandList::DrawAll() {
  for (auto& b : m_bands) DrawOne(*b);
}

// A second call for the same pane keeps its bands and its reference point; another pane's bands
// are erased and dropped first.
void BandList::Begin(ObjectChild* pane, int x, int y) {
  if (m_pOwner == pane && pane) return;
  Clear();
  m_pOwner = pane;
  m_nX = x;
  m_nY = y;
}

// While the list is shown only the new band is drawn, since drawing the others again would erase
// them.
void BandList::AddRect(const RECT& r) {
  m_bands.push_back(std::make_unique<RectBandObject>(r));
  if (m_bShown) DrawOne(*m_bands.back());
}
void BandList::AddLine(int x1, int y1, int x2, int y2) {
  m_bands.push_back(std::make_unique<LineBandObject>(x1, y1, x2, y2));
  if (m_bShown) DrawOne(*m_bands.back());
}

// The early return matters: drawing is a toggle, so showing bands already shown would wipe them
// out.
void BandList::Show(bool on) {
  if (on == m_bShown) return;
  DrawAll();
  m_bShown = on;
}

// The bands are erased at the old place, shifted by the distance from the last point, and drawn
// again if they were shown. From 100,50 to 110,45 each band moves by 10 and -5, and 110,45 becomes
// the next reference.
void BandList::MoveTo(int x, int y) {
  bool was = m_bShown;
  Show(false);
  for (auto& b : m_bands) b->Move(x - m_nX, y - m_nY);
  if (was) Show(true);
  m_nX = x;
  m_nY = y;
}

// Hiding comes first, because erasing still needs both the bands and the owner's DC.
void BandList::Clear() {
  Show(false);
  m_bands.clear();
  m_pOwner = nullptr;
}

// The distance from the grabbed object's anchor corner to the point where the drag began: a start
// at x 130 on an anchor with left 100 gives dx 30. Without a grabbed view both are 0.
void GetDragGrabOffset(const DragRecord& drag, int& dx, int& dy) {
  dx = dy = 0;
  if (!drag.grabbed) return;
  const RECT* a = drag.grabbed->GetAnchorRect();
  dx = drag.startX - a->left;
  dy = drag.startY - a->top;
}

// --- ObjectChild ---------------------------------------------------------------

ObjectChild::ObjectChild(TWindow* parent, const PaneLayout* layout, int x, int y, int w, int h)
    : ChildWindow(parent, layout, x, y, w, h),
      m_pLayers(std::make_unique<PaneLayers>()),
      m_selection(this),
      m_grid(this, 240, 120) {
  // In a constructor no override of a derived class would run, and the qualified name makes that
  // plain.
  ObjectChild::ComputeMetrics();
}

// The shared band list and drag record must not keep a pointer to a pane that is gone. The grid is
// emptied before the layers, as it holds pointers to the display objects the layers delete.
ObjectChild::~ObjectChild() {
  if (BandList::Instance().Owner() == this) BandList::Instance().Clear();
  if (TheDragRecord().source == this) TheDragRecord() = DragRecord{};
  m_grid.Clear();
  m_pLayers.reset();
}

// CS_OWNDC gives each window a DC that keeps its mapping between calls, which ApplyMapping and the
// point conversions rely on. Without CS_DBLCLKS no double click message would arrive.
void ObjectChild::GetWindowClass(WNDCLASSA& wc) {
  ChildWindow::GetWindowClass(wc);
  wc.style = CS_DBLCLKS | CS_OWNDC;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
}

// The scales are the font's character height and average width in 1024ths: a height of 16 gives
// 16384. Without a font 8 stands in for both, so neither scale is left unset.
void ObjectChild::ComputeMetrics() {
  FontObject* f = GetFont();
  m_nVScale = (f ? f->m_nCharHeight : 8) * 1024;
  m_nHScale = (f ? f->m_nAveCharWidth : 8) * 1024;
}

// Horizontal values go by the character width and vertical ones by its height, so x and y must not
// be swapped between these helpers.
int ObjectChild::ScaleXToView(int v) const { return kxview::ScaleToView(v, m_nHScale); }
int ObjectChild::ScaleYToView(int v) const { return kxview::ScaleToView(v, m_nVScale); }
int ObjectChild::ScaleXToPage(int v) const { return kxview::ScaleToPage(v, m_nHScale); }
int ObjectChild::ScaleYToPage(int v) const { return kxview::ScaleToPage(v, m_nVScale); }
void ObjectChild::ScaleToView(int px, int py, int& lx, int& ly) const {
  lx = ScaleXToView(px);
  ly = ScaleYToView(py);
}
void ObjectChild::ScaleToPage(int lx, int ly, int& px, int& py) const {
  px = ScaleXToPage(lx);
  py = ScaleYToPage(ly);
}
RECT ObjectChild::RectToPage(const RECT& r) const {
  return RECT{ScaleXToPage(r.left), ScaleYToPage(r.top), ScaleXToPage(r.right), ScaleYToPage(r.bottom)};
}
RECT ObjectChild::RectToView(const RECT& r) const {
  return RECT{ScaleXToView(r.left), ScaleYToView(r.top), ScaleXToView(r.right), ScaleYToView(r.bottom)};
}
// The grid is laid in page units, so the point goes to the page, is snapped there and comes back
// to view units.
void ObjectChild::SnapViewPoint(int& x, int& y) const {
  int px, py;
  ScaleToPage(x, y, px, py);
  kxview::SnapToGrid(px, py);
  ScaleToView(px, py, x, y);
}

// A private DC needs no ReleaseDC. Without a window, one memory DC made on first use serves all
// panes and is kept, so conversions still have a DC to work with.
HDC ObjectChild::MeasureDC() {
  if (HWindow) return ::GetDC(HWindow);  // the class's own DC: it keeps the mapping
  static HDC screen = CreateCompatibleDC(nullptr);
  return screen;
}

// Must run after every change of zoom or origin. With zoom 150, 100 logical units take 150 pixels;
// with origin x 200, logical x 300 lands on pixel (300 - 200) * 150 / 100 = 150. The map mode is
// set first, because the extents are ignored in the fixed modes.
void ObjectChild::ApplyMapping() {
  if (!HWindow) return;
  HDC dc = MeasureDC();
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, m_nZoom, m_nZoom, nullptr);
  SetWindowOrgEx(dc, m_nOriginX, m_nOriginY, nullptr);
}

void ObjectChild::DeviceToLogical(POINT* pts, int n) { DPtoLP(MeasureDC(), pts, n); }
void ObjectChild::LogicalToDevice(POINT* pts, int n) { LPtoDP(MeasureDC(), pts, n); }

// The pane takes ownership of the view here. The layer number is clamped into range and the grid
// receives the same pointer, so layers and grid must always be changed together.
void ObjectChild::AddDisplayObject(DisplayObject* d, int invalidate) {
  if (!d) return;
  int layer = std::clamp(d->GetLayer(), 0, PaneLayers::kLayers - 1);
  (*m_pLayers)[layer].push_back(d);
  m_grid.Insert(d);
  if (invalidate) InvalidateObject(d);
}

int ObjectChild::IndexInLayer(int layer, const DisplayObject* d) const {
  // From the end: the views taken out are most often the ones made last (a
  // goto laid out again, a block moved once more).
  const auto& l = (*m_pLayers)[layer];
  auto it = std::find(l.rbegin(), l.rend(), d);
  // The reverse iterator is turned back into a forward index: in a layer of five, the last view
  // gives 5 - 1 = 4 and the first gives 1 - 1 = 0. A view that is not there gives -1.
  return it == l.rend() ? -1 : int(l.rend() - it) - 1;
}

// The view is searched in the layer it names now, so its layer must be the one it was added with.
// A view that is not found is left alone and not deleted.
void ObjectChild::RemoveDisplayObject(DisplayObject* d, int invalidate) {
  if (!d) return;
  int layer = std::clamp(d->GetLayer(), 0, PaneLayers::kLayers - 1);
  const int index = IndexInLayer(layer, d);
  if (index < 0) return;
  RemoveDisplayObjectAt(layer, index, invalidate);
}

// Takes the view out of the layer and the grid, then clears the pressed and grabbed pointers that
// may still name it. The delete comes last, because the repaint still reads the view's bounds. The
// index must be valid.
void ObjectChild::RemoveDisplayObjectAt(int layer, int index, int invalidate) {
  auto& l = (*m_pLayers)[layer];
  DisplayObject* d = l[size_t(index)];
  l.erase(l.begin() + index);
  m_grid.Remove(d);
  if (invalidate) InvalidateObject(d);
  if (m_pPressed == d) m_pPressed = nullptr;
  if (TheDragRecord().grabbed == d) TheDragRecord().grabbed = nullptr;
  delete d;
}

// Everything that points at a view is emptied before FlushAll deletes the views. The rest of the
// drag record stays, and no repaint is asked for.
void ObjectChild::ClearDisplayObjects() {
  m_grid.Clear();
  m_pPressed = nullptr;
  if (TheDragRecord().source == this) TheDragRecord().grabbed = nullptr;
  m_pLayers->FlushAll();
}

int ObjectChild::ObjectCount() {
  int n = 0;
  for (int i = 0; i < m_pLayers->Count(); ++i) n += int((*m_pLayers)[i].size());
  return n;
}

// The bounds are logical and the window wants pixels. The corners are put in order and widened by
// two pixels on each side, so bounds mapped to 10..50 repaint 8..52 and cover edges drawn just
// outside them.
void ObjectChild::InvalidateObject(const DisplayObject* d) {
  if (!HWindow || !d) return;
  POINT p[2] = {{d->m_rcBounds.left, d->m_rcBounds.top}, {d->m_rcBounds.right, d->m_rcBounds.bottom}};
  LogicalToDevice(p, 2);
  RECT r{std::min(p[0].x, p[1].x) - 2, std::min(p[0].y, p[1].y) - 2, std::max(p[0].x, p[1].x) + 2,
         std::max(p[0].y, p[1].y) + 2};
  ::InvalidateRect(HWindow, &r, TRUE);
}

// Gives the object's first view of the wanted class; a null pane accepts a view in any pane.
DisplayObject* ObjectChild::FindView(UIObject* obj, int displayClass, const ObjectChild* pane) {
  if (!obj) return nullptr;
  for (DisplayObject* d : obj->DisplayObjects())
    if (d->isA() == displayClass && (!pane || d->m_pPane == pane)) return d;
  return nullptr;
}

// A pane without objects leaves the left above the right and the top above the bottom, so the
// caller must test for that before using the extent.
void ObjectChild::GetObjectsExtent(int& l, int& t, int& r, int& b) {
  l = t = INT_MAX;
  r = b = INT_MIN + 1;
  for (int i = 0; i < m_pLayers->Count(); ++i)
    for (DisplayObject* d : (*m_pLayers)[i]) {
      l = std::min<int>(l, d->m_rcBounds.left);
      t = std::min<int>(t, d->m_rcBounds.top);
      r = std::max<int>(r, d->m_rcBounds.right);
      b = std::max<int>(b, d->m_rcBounds.bottom);
    }
}

// The commands are refreshed after the list is empty, so that they are judged by the new
// selection.
void ObjectChild::ClearSelection() {
  m_selection.Flush();
  m_nReClick = 0;
  kxview::Host().RefreshCommands();
}

// The clamp keeps the zoom from reaching 0, which would make the viewport extent in ApplyMapping
// useless.
void ObjectChild::SetZoom(int percent, int step) {
  m_nZoom = std::clamp(percent, 1, 1000);
  m_nZoomStep = step;
  ApplyMapping();
  if (HWindow) Invalidate(true);
}

int ObjectChild::NormalizeZoom() { return kxview::NormalizeZoom(m_nZoom, m_nZoomStep); }

void ObjectChild::SetScrollBar(ScrollBar* bar, bool vertical) {
  if (vertical)
    m_pVBar = bar;
  else
    m_pHBar = bar;
}

// The page is the number of whole lines in the client area: a height of 400 with a line unit of 16
// gives 25, and a unit of 0 gives 1. The unit is kept, because ScrollTo multiplies the bar's
// position by it.
void ObjectChild::SetScrollRange(ScrollBar* bar, int lineUnit, int lineCount) {
  if (!bar) return;
  RECT cr{0, 0, 0, 0};
  if (HWindow) ::GetClientRect(HWindow, &cr);
  int page;
  if (bar->IsVertical()) {
    m_nVLine = lineUnit;
    page = lineUnit ? (cr.bottom - cr.top) / lineUnit : 1;
  } else {
    m_nHLine = lineUnit;
    page = lineUnit ? (cr.right - cr.left) / lineUnit : 1;
  }
  bar->SetScrollRange(0, lineCount, 1, page);
}

int ObjectChild::GetVScrollPos() const { return m_pVBar ? m_pVBar->GetPos() : 0; }
int ObjectChild::GetHScrollPos() const { return m_pHBar ? m_pHBar->GetPos() : 0; }

// Bar 0 is the vertical one. Unit 6 goes to the start, 7 to the end, 5 moves by a page and any
// other by one line; direction 2 goes back and 3 forward. From position 3, a page of 10 back gives
// -7, clamped to 0. Only the bar moves here; the caller follows with ScrollTo.
void ObjectChild::ScrollBy(int bar, int direction, int unit) {
  ScrollBar* b = bar == 0 ? m_pVBar : m_pHBar;
  if (!b) return;
  int pos = b->GetPos();
  if (unit == 6) {
    pos = 0;
  } else if (unit == 7) {
    pos = b->GetMax();
  } else {
    int by = unit == 5 ? std::max(1, b->GetPageStep()) : 1;
    if (direction == 2) pos -= by;
    if (direction == 3) pos += by;
  }
  b->SetPos(std::clamp(pos, 0, b->GetMax()));
}

// The position counts lines: 5 with a line unit of 16 puts the origin at 80. A note being edited
// is closed first, since its editor is a window and would not move with the mapping.
void ObjectChild::ScrollTo(int position, bool horizontal) {
  if (m_nMouseMode == kMouseNoteEdit) EndInPlaceEdit();
  if (horizontal)
    m_nOriginX = position * m_nHLine;
  else
    m_nOriginY = position * m_nVLine;
  ApplyMapping();
  if (HWindow) Invalidate(true);
}

// Scrolls one line for each mouse move made outside the window, unless the pointer is on its way
// back. Points are compared in screen coordinates, which scrolling does not shift.
void ObjectChild::AutoScroll(int x, int y) {
  POINT s{x, y};
  if (HWindow) ::ClientToScreen(HWindow, &s);
  bool left = s.x < m_ptLastDrag.x, right = s.x > m_ptLastDrag.x;
  bool up = s.y < m_ptLastDrag.y, down = s.y > m_ptLastDrag.y;
  // Stored before the return below, so that moves inside the window also refresh the point the
  // next direction is judged by.
  m_ptLastDrag = s;
  RECT wr{0, 0, 0, 0};
  if (HWindow) ::GetWindowRect(HWindow, &wr);
  if (PtInRect(&wr, s)) return;
  // Past the bottom edge a move upwards does not scroll, but one that keeps its height or goes
  // further down does. The other three edges work alike.
  if (s.y >= wr.bottom && !up && m_pVBar) {
    ScrollBy(0, 3, 4);
    ScrollTo(m_pVBar->GetPos(), false);
  } else if (s.y < wr.top && !down && m_pVBar) {
    ScrollBy(0, 2, 4);
    ScrollTo(m_pVBar->GetPos(), false);
  }
  if (s.x >= wr.right && !left && m_pHBar) {
    ScrollBy(1, 3, 4);
    ScrollTo(m_pHBar->GetPos(), true);
  } else if (s.x < wr.left && !right && m_pHBar) {
    ScrollBy(1, 2, 4);
    ScrollTo(m_pHBar->GetPos(), true);
  }
}

// Only a block's view in this pane counts: an object without one is neither scrolled to nor
// selected.
void ObjectChild::EnsureVisible(UIObject* obj, int select) {
  DisplayObject* v = FindView(obj, kDazozEroruObjectId, this);
  if (!v) return;
  RECT cr{0, 0, 0, 0};
  if (HWindow) ::GetClientRect(HWindow, &cr);
  // The visible area in logical units.
  POINT c[2] = {{cr.left, cr.top}, {cr.right, cr.bottom}};
  DeviceToLogical(c, 2);
  const RECT& b = v->m_rcBounds;
  bool inside = b.left >= c[0].x && b.top >= c[0].y && b.right <= c[1].x && b.bottom <= c[1].y;
  if (!inside) {
    int visW = c[1].x - c[0].x, visH = c[1].y - c[0].y;
    int w = b.right - b.left, h = b.bottom - b.top;
    // Centres the view: with 800 units visible, a block 100 wide at 1000 gives 1000 - (800 - 100)
    // / 2 = 650. Near the page's start the origin stops at 0.
    m_nOriginX = std::max<int>(0, b.left - (visW - w) / 2);
    m_nOriginY = std::max<int>(0, b.top - (visH - h) / 2);
    ApplyMapping();
    // The bars count whole lines while the origin keeps its exact value: 650 with a line unit of
    // 16 sets the bar to 40. A unit still at 0 is skipped to avoid the division.
    if (m_pHBar && m_nHLine) m_pHBar->SetPos(m_nOriginX / m_nHLine);
    if (m_pVBar && m_nVLine) m_pVBar->SetPos(m_nOriginY / m_nVLine);
    if (select) SelectObject(obj, 1, 1);
    if (HWindow) Invalidate(true);
  } else if (select) {
    SelectObject(obj, 1, 1);
  }
}

// The object knows its views (its own and those that stand for it through a
// second list, a goto's segments or a block's output stubs): only those of
// this pane are looked up in their layer.
void ObjectChild::RemoveViews(UIObject* obj, bool deselect, bool) {
  bool removed = false;
  // A copy is walked, because removing a view may change the object's own list.
  const std::vector<DisplayObject*> views = obj->DisplayObjects();
  for (DisplayObject* d : views) {
    const auto& now = obj->DisplayObjects();
    // The pointer is looked up in the current list before it is followed: an earlier removal may
    // have taken this view along.
    if (std::find(now.begin(), now.end(), d) == now.end() || d->m_pPane != this) continue;
    int layer = std::clamp(d->GetLayer(), 0, PaneLayers::kLayers - 1);
    const int index = IndexInLayer(layer, d);
    if (index < 0) continue;
    // Read now, because the view is deleted on the next line and its model is still needed for the
    // deselection.
    UIObject* own = d->m_pModel;
    RemoveDisplayObjectAt(layer, index, 1);
    removed = true;
    if (deselect && own != obj) DeselectObject(own, 1);
  }
  if (deselect && removed) DeselectObject(obj, 1);
  // The second-click mark survives only while exactly one object is still selected.
  if (removed) m_nReClick = m_nReClick && m_selection.Count() == 1 ? m_nReClick : 0;
}

// Action 1 repaints the object's views here, 2 makes them again, 3 removes them and deselects, 5
// removes them but keeps the selection, and 4 and 6 make a view. Other actions do nothing.
void ObjectChild::UpdateObject(UIObject* obj, int action, int) {
  if (!obj) return;
  switch (action) {
    case 1:
      // Its own views and those that stand for it through a second list.
      for (DisplayObject* d : obj->DisplayObjects())
        if (d->m_pPane == this) InvalidateObject(d);
      break;
    case 2: {
      // The count before and after tells whether the object had a view in this pane; one that had
      // none is not given one by an update.
      size_t before = size_t(ObjectCount());
      RemoveViews(obj, false, true);
      if (size_t(ObjectCount()) != before) CreateObjectView(obj, 1);
      break;
    }
    case 3: RemoveViews(obj, true, false); break;
    case 4: CreateObjectView(obj, 0); break;
    case 5: RemoveViews(obj, false, true); break;
    case 6: CreateObjectView(obj, 1); break;
    default: break;
  }
}

// Returns 1 when the object ends up selected and 0 when it does not. An event other than 1 changes
// nothing.
int ObjectChild::SelectObject(UIObject* obj, int replace, int event) {
  if (event != 1 || !obj) return 0;
  UIObject* first = m_selection.First();
  auto isBlock = [](const UIObject* o) { return dynamic_cast<const flow::DazozEroru*>(o) != nullptr; };
  auto isNote = [](const UIObject* o) { return dynamic_cast<const flow::KXTextUI*>(o) != nullptr; };
  bool keep = false;
  // What is selected may stay when the new object has the same exact type as the first and the
  // pane allows several, or when one is a block and the other a note. In other cases the old
  // selection goes before the new object is looked at further.
  if (first) {
    if (MultiSelect() && typeid(*obj) == typeid(*first)) keep = true;
    else if ((isBlock(obj) && isNote(first)) || (isNote(obj) && isBlock(first))) keep = true;
  }
  if (!keep) ClearSelection();
  // Tested after the clearing above, so clicking an object that cannot be selected may still empty
  // the selection.
  if (!obj->CanSelect()) return 0;
  // Without replace a selected object is toggled off, as a Shift click does. With replace the
  // whole selection stays, so that pressing one of several selected objects can drag them all; on
  // a single one the press counts as a second click.
  if (m_selection.Has(obj)) {
    if (!replace) {
      DeselectObject(obj, 1);
      return 0;
    }
    if (m_selection.Count() == 1) {
      m_nReClick = 1;
      UpdateObject(obj, 1, 0);
    }
    return 1;
  }
  if (replace) ClearSelection();
  // A second object is about to join: the first loses its second-click mark and is repainted to
  // show it.
  if (m_selection.Count() == 1) {
    m_nReClick = 0;
    UpdateObject(m_selection.First(), 1, 0);
  }
  m_selection.Add(obj);
  return 1;
}

void ObjectChild::DeselectObject(UIObject* obj, int) { m_selection.Detach(obj); }

// Takes blocks and notes whose anchor lies wholly inside the rectangle, unlike the mouse band,
// which takes what it touches. Returns how many were newly selected.
int ObjectChild::SelectInRect(const RECT& r) {
  int n = 0;
  // Hits are gathered first and selected after the walk, so selecting cannot disturb the grid
  // while it is being read.
  std::vector<UIObject*> hits;
  m_grid.ForEachInRect(r, [&](DisplayObject* d) {
    if (!d->IsBlockObject() && d->isA() != kTextDObjId) return;
    const RECT* a = d->GetAnchorRect();
    if (a->left >= r.left && a->right <= r.right && a->top >= r.top && a->bottom <= r.bottom) hits.push_back(d->m_pModel);
  });
  for (UIObject* o : hits)
    if (!IsSelected(o) && SelectObject(o, 0, 1)) ++n;
  kxview::Host().RefreshCommands();
  return n;
}

void ObjectChild::Paint(HDC dc, const RECT& clip) {
  const PrintPlacement none{{0, 0, 0, 0}};
  int drawn = 0;
  // A small rectangle is drawn from the grid's cells; a larger one too while
  // its cells are fewer than the page's objects (the grid gives the same
  // objects, in layer order), so that a repaint of the visible part of a
  // large page visits only what is there. Otherwise every layer is walked.
  std::size_t objects = 0;
  for (int layer = 0; layer < PaneLayers::kLayers; ++layer) objects += (*m_pLayers)[layer].size();
  // With 300 objects, a clip that walks 100 cells uses the grid, since 200 is below 300; one that
  // walks 150 cells does not, unless its span is below 5.
  if (m_grid.CellSpan(clip) < 5 || m_grid.CellsWalked(clip) * 2 < objects) {
    m_grid.ForEachInRect(clip, [&](DisplayObject* d) {
      d->Draw(dc, &none, nullptr);
      ++drawn;
    });
    m_nLastVisited = drawn;
  } else {
    for (int layer = 0; layer < PaneLayers::kLayers; ++layer)
      for (DisplayObject* d : (*m_pLayers)[layer])
        if (d->IntersectsRect(clip)) {
          d->Draw(dc, &none, nullptr);
          ++drawn;
        }
    m_nLastVisited = int(objects);
  }
  m_nLastDrawn = drawn;
}

// BeginPaint gives the window's own DC, so the mapping set by ApplyMapping already holds and the
// update rectangle can be turned into logical units.
void ObjectChild::PaintMessage() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(HWindow, &ps);
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  POINT p[2] = {{ps.rcPaint.left, ps.rcPaint.top}, {ps.rcPaint.right, ps.rcPaint.bottom}};
  DPtoLP(dc, p, 2);
  // The extra unit covers what rounding loses: at zoom 300, pixel 100 falls at logical 33.3, which
  // becomes 33, and the edge is moved to 34.
  RECT clip{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x) + 1,
            std::max(p[0].y, p[1].y) + 1};
  Paint(dc, clip);
  ++m_nPaints;
  ::SetCursor(old ? old : ::LoadCursorA(nullptr, IDC_ARROW));
  ::EndPaint(HWindow, &ps);
}

// --- mouse -----------------------------------------------------------------------

int DragRecord::Count() const { return selection ? selection->Count() : 0; }

namespace {

POINT Logical(ObjectChild* c, int x, int y) {
  POINT p{x, y};
  c->DeviceToLogical(&p, 1);
  return p;
}

bool IsBlock(const UIObject* o) { return dynamic_cast<const flow::DazozEroru*>(o) != nullptr; }
bool IsNote(const UIObject* o) { return dynamic_cast<const flow::KXTextUI*>(o) != nullptr; }
bool IsStub(const UIObject* o) { return dynamic_cast<const flow::GotoBlock*>(o) != nullptr; }

void SetArrow() { ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW)); }

// The application window that holds a pane.
UIMDIChild* OwnerOf(const ObjectChild* pane) {
  if (!pane || !pane->HWindow) return nullptr;
  for (UIMDIChild* c : UIMDIChild::OpenWindows())
    if (c->HWindow && ::IsChild(c->HWindow, pane->HWindow)) return c;
  return nullptr;
}
HWND WindowOf(const ObjectChild* pane) {
  UIMDIChild* c = OwnerOf(pane);
  return c ? c->HWindow : nullptr;
}

// UIMDIFrame::ActivateEditWindow: the pane's application window is made the
// active one of its MDI client and brought to the front.
void BringToFront(const ObjectChild* pane) {
  // PasteAt looks for the active MDI window, so a paste into another window depends on this
  // activation. A pane outside any application window is left as it is.
  HWND w = WindowOf(pane);
  if (!w) return;
  if (HWND client = ::GetParent(w)) ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w), 0);
  ::BringWindowToTop(w);
}

// Selects what a paste made, in the pane it is pasted into.
class PasteSelect : public clip::PasteView {
 public:
  PasteSelect(ObjectChild* pane, kxview::FrameHost* frame) : pane_(pane), frame_(frame) {}
  void SelectPasted(flow::UIObject* object) override {
    // Passing 0 for replace lets the pasted blocks and notes gather in one selection instead of
    // each driving out the last.
    if (pane_ && object) pane_->SelectObject(object, 0, 1);
  }
  void PasteLinks() override {
    if (frame_) frame_->PasteClipboardItems();
  }

 private:
  ObjectChild* pane_;
  kxview::FrameHost* frame_;
};

}  // namespace

// Only the window directly under the point counts, so a pane covered there by another window is
// not found, and anything that is not a pane gives null.
ObjectChild* ObjectChild::PaneAtScreenPoint(POINT screen) {
  HWND h = ::WindowFromPoint(screen);
  return h ? dynamic_cast<ObjectChild*>(TWindow::FromHandle(h)) : nullptr;
}

void ObjectChild::Capture() {
  if (HWindow) ::SetCapture(HWindow);
}

// Gives the capture up only when this pane holds it, so a capture taken by another window is not
// broken.
void ObjectChild::Release() {
  if (HWindow && ::GetCapture() == HWindow) ::ReleaseCapture();
}

void ObjectChild::ShowStatus(const char* text) { kxview::Host().SetStatusText(text, false); }

void ObjectChild::ShowHoverAt(POINT p) {
  DisplayObject* hit = HitTest(p.x, p.y);
  ShowStatus(hit ? hit->GetHoverText() : nullptr);
}

// The band runs from the anchor to the pointer in logical units with its edges in order: an anchor
// at 100,100 and a pointer at 40,60 give 40,60,100,100. Clearing the undrawn flag tells the
// release that the mouse has moved.
void ObjectChild::TrackBand(POINT to) {
  m_rcBand = RECT{std::min(m_ptBandAnchor.x, to.x), std::min(m_ptBandAnchor.y, to.y),
                  std::max(m_ptBandAnchor.x, to.x), std::max(m_ptBandAnchor.y, to.y)};
  BandList& b = BandList::Instance();
  b.Clear();  // erases the old outline
  b.Begin(this, m_ptBandAnchor.x, m_ptBandAnchor.y);
  b.AddRect(m_rcBand);
  b.Show(true);
  m_bBandUndrawn = false;
}

void ObjectChild::EraseBand() {
  // The list is shared, so bands that belong to another pane are left alone.
  if (BandList::Instance().Owner() == this) BandList::Instance().Clear();
}

// While a note is edited the pane holds the capture and gets the editor's mouse messages. Those
// inside the editor are mapped to its coordinates and sent on; false means the point was outside
// or no note is edited, and the caller decides what follows.
bool ObjectChild::ForwardToNoteEdit(UINT msg, UINT keys, int x, int y) {
  flow::KXTextUI* note = GetEditedTextNote();
  if (!note || !kxview::IsInNoteEdit(note->Base(), x, y)) return false;
  HWND edit = kxview::NoteEditWindow(note->Base());
  POINT p{x, y};
  ::MapWindowPoints(HWindow, edit, &p, 1);
  ::SendMessageA(edit, msg, keys, LPARAM((p.y << 16) | (p.x & 0xFFFF)));
  return true;
}

void ObjectChild::BeginPastePlacement() {
  // The capture brings the next click here even when it falls on another pane, which is how a
  // paste can go into a different window.
  Capture();
  ::SetCursor(::LoadCursorA(nullptr, IDC_CROSS));
  m_nMouseMode = kMousePastePlace;
}

void ObjectChild::BeginTextNotePlacement() {
  Capture();
  ::SetCursor(::LoadCursorA(nullptr, IDC_CROSS));
  m_nMouseMode = kMouseNotePlace;
}

// The edited note is the first selected object, so a selection made during the edit must keep it
// first.
flow::KXTextUI* ObjectChild::GetEditedTextNote() {
  if (m_nMouseMode != kMouseNoteEdit) return nullptr;
  return dynamic_cast<flow::KXTextUI*>(m_selection.First());
}

void ObjectChild::EndTextNoteEdit() {
  // The pane is idle before the capture goes and the edit is closed, so messages caused by either
  // are not taken for the editor's.
  m_nMouseMode = kMouseIdle;
  Release();
  EndInPlaceEdit();  // the text and rectangle go to the note, its views are made again
  // Set again in case closing the edit changed the mode.
  m_nMouseMode = kMouseIdle;
  ClearSelection();
}

// Does nothing unless this pane is dragging, so it may be called at any time. The mode and the
// image flag are reset before the frame is told.
void ObjectChild::CancelDrag() {
  if (m_nMouseMode != kMouseDragging) return;
  Release();
  m_nMouseMode = kMouseIdle;
  DragRecord& d = TheDragRecord();
  bool image = m_bImageDrag;
  m_bImageDrag = false;
  if (d.selection) {
    // An outline is simply erased. An image belongs to the frame, which is told to end the drag
    // with true for cancelled; a drop passes false.
    if (!image) {
      BandList::Instance().Clear();
    } else if (kxview::FrameHost* f = kxview::Frame()) {
      POINT s{0, 0};
      ::GetCursorPos(&s);
      f->EndDrag(s, true);
    }
  }
  if (kxview::FrameHost* f = kxview::Frame()) f->ClearPaletteDragging();
}

// The record keeps its source after a drag has ended; CancelDrag's test of the mode makes the call
// do nothing then.
void ObjectChild::CancelDragInProgress() {
  // The record's source is a live pane (a pane going clears it).
  if (ObjectChild* source = TheDragRecord().source) source->CancelDrag();
}

// Asks the pane under the pointer what it would do with the drag: 0 refuses it, 1 shows an outline
// but takes no drop, 2 takes both. The result is 0 only for a refused drop, which EvLButtonUp
// hands to the source's OnDragEnd.
int ObjectChild::DispatchDrag(bool drop, int x, int y) {
  DragRecord& d = TheDragRecord();
  POINT s{x, y};
  if (HWindow) ::ClientToScreen(HWindow, &s);
  ObjectChild* target = PaneAtScreenPoint(s);
  int cx = x, cy = y;
  // The point is in this pane's client pixels, so for another pane it goes through the screen into
  // that one's pixels.
  if (target && target != this) {
    POINT c = s;
    ::ScreenToClient(target->HWindow, &c);
    cx = c.x, cy = c.y;
  }
  int mode = target ? target->GetDragMode(&d, cx, cy) : 0;
  BandList& bands = BandList::Instance();
  switch (mode) {
    case 0:
      bands.Clear();
      if (!drop) return 1;
      MessageBeep(MB_ICONEXCLAMATION);
      return 0;
    case 1:
      if (!drop) {
        target->OutlineAt(&d, &bands, cx, cy);
        return 1;
      }
      bands.Clear();
      MessageBeep(MB_ICONEXCLAMATION);
      return 0;
    case 2:
      if (!drop) {
        target->OutlineAt(&d, &bands, cx, cy);
        return 1;
      }
      // The outline is erased before the drop changes the page: its second drawing restores only
      // pixels that are still as they were.
      bands.Clear();
      BringToFront(target);
      target->DropAt(&d, cx, cy);
      return 1;
    default: return 1;
  }
}

void ObjectChild::StartDrag(UINT keys, int x, int y) {
  (void)keys;
  DisplayObject* pressed = m_pPressed;
  ShowStatus(pressed->GetDragText());
  BandList::Instance().Clear();
  m_nMouseMode = kMouseDragging;
  m_bImageDrag = false;
  POINT p = Logical(this, x, y);
  DragRecord& d = TheDragRecord();
  // The start is the point where the mouse passed the threshold, in logical units, and not where
  // the button went down. The record points at this pane's selection and does not copy it.
  d = DragRecord{this, pressed, pressed->m_pModel, int(p.x), int(p.y), &m_selection};
  OnDragMove(&d);
  if (IsStub(d.object)) {
    // Outputs are connected by clicking, never dragged.
    Release();
    m_nMouseMode = kMouseIdle;
    m_selection.Flush();
    kxview::Host().RefreshCommands();
    return;
  }
  // A single block is carried as an image by the frame; several objects, or a note, travel as
  // outlines through DispatchDrag.
  if (IsBlock(d.object) && m_selection.Count() < 2) {
    Capture();
    POINT at{x, y};
    // Snapping works in logical units, so the point goes there and back to pixels before it is
    // turned into a screen point for the image.
    if (flow::Host().IsOptionOn(kxview::kOptSnapToGrid)) {
      POINT l = Logical(this, x, y);
      int sx = l.x, sy = l.y;
      SnapViewPoint(sx, sy);
      at = POINT{sx, sy};
      LogicalToDevice(&at, 1);
    }
    ::ClientToScreen(HWindow, &at);
    kxview::FrameHost* f = kxview::Frame();
    auto* block = static_cast<flow::DazozEroru*>(d.object);
    m_bImageDrag = f && f->BeginBlockDrag(block->GetType(), at);
    // Without the frame's image drag the block travels as an outline.
    if (m_bImageDrag) return;
  }
  DispatchDrag(false, x, y);
}

// A click means something different in each mode. Placement and note editing are dealt with first,
// and only what falls through is a plain press that selects, starts a band or prepares a drag.
void ObjectChild::EvLButtonDown(UINT keys, int x, int y) {
  POINT p = Logical(this, x, y);
  if (m_nMouseMode == kMousePastePlace) {
    POINT s{x, y};
    ::ClientToScreen(HWindow, &s);
    ObjectChild* target = PaneAtScreenPoint(s);
    // Answer 2 cancels the paste and 1 carries it out. A click outside a page pane or a refusal by
    // the clipboard leaves it at 2, so PasteAt still releases the mouse and ends the mode.
    int answer = 2;
    POINT at{0, 0};
    if (target && target->GetPaneId() == kPagePane && target->GetPage()) {
      BringToFront(target);
      kxview::FrameHost* f = kxview::Frame();
      clip::ClipboardProgram* c = f ? f->Clipboard() : nullptr;
      std::string refusal = c ? c->PasteRefusal(*target->GetPage()) : std::string("The clipboard is empty!");
      if (!refusal.empty()) {
        MessageBoxF("%s", "", MB_ICONEXCLAMATION, refusal.c_str());
      } else {
        // The point is given in the target's logical units, because PasteAt works on the window
        // just brought to the front.
        at = s;
        ::ScreenToClient(target->HWindow, &at);
        target->DeviceToLogical(&at, 1);
        answer = 1;
      }
    }
    PasteAt(at.x, at.y, answer);
    return;
  }
  if (m_nMouseMode == kMouseNoteEdit) {
    // A click in the editor is the editor's. One outside closes the edit and then goes on as an
    // ordinary click.
    if (ForwardToNoteEdit(WM_LBUTTONDOWN, keys, x, y)) return;
    EndTextNoteEdit();
  }
  if (IsPageEditor()) CloseOpenNoteEdits();
  if (m_nMouseMode == kMouseNotePlace) {
    // A note cannot begin left of or above the page's origin; such a click ends the placement.
    if (p.x < 0 || p.y < 0) {
      Release();
      SetArrow();
      m_nMouseMode = kMouseIdle;
      return;
    }
    m_nMouseMode = kMouseNoteOutline;
    ClearSelection();
    m_ptBandAnchor = p;
    m_bBandUndrawn = true;
    TrackBand(POINT{p.x + 1, p.y + 1});
    m_bBandUndrawn = false;
    Capture();
    return;
  }
  // Any other mode still set here is left from a gesture that did not finish; it is dropped before
  // the new press.
  if (m_nMouseMode != kMouseIdle) {
    Release();
    m_nMouseMode = kMouseIdle;
  }
  if (HWindow) ::SetFocus(HWindow);
  DisplayObject* hit = HitTest(p.x, p.y);
  if (!hit) {
    ShowStatus(nullptr);
    // A Shift click that misses everything keeps the selection, so building up a group is not lost
    // to a slip.
    if (keys & MK_SHIFT) return;
    ClearSelection();
    if (IsPageEditor()) {
      // Nothing is drawn yet: the flag stays set until the first move, and a release before that
      // selects nothing.
      m_nMouseMode = kMouseBanding;
      m_ptBandAnchor = p;
      m_rcBand = RECT{p.x, p.y, p.x, p.y};
      m_bBandUndrawn = true;
      Capture();
    }
    return;
  }
  // A result other than 0 means the view has dealt with the press itself, so it neither selects
  // nor drags.
  if (hit->OnMouse(p.x, p.y, kMouseLeftDown) != 0) return;
  UIObject* model = hit->m_pModel;
  // Shift passes 0 for replace, which adds the object or takes it out; a result of 0 leaves
  // nothing to drag.
  if (!SelectObject(model, (keys & MK_SHIFT) ? 0 : 1, 1)) return;
  ShowStatus(hit->GetClickText());
  if (model->CanDrag()) {
    m_nMouseMode = kMousePressed;
    m_pPressed = hit;
    m_ptPress = POINT{x, y};
    Capture();
  }
}

void ObjectChild::EvMouseMove(UINT keys, int x, int y) {
  POINT p = Logical(this, x, y);
  switch (m_nMouseMode) {
    case kMouseIdle: ShowHoverAt(p); break;
    case kMousePressed:
      if (!m_pPressed) break;
      // The distance is measured in client pixels, so zoom does not change it, and passing it
      // along one axis is enough.
      if (std::abs(x - m_ptPress.x) < kDragThreshold && std::abs(y - m_ptPress.y) < kDragThreshold) break;
      StartDrag(keys, x, y);
      break;
    case kMouseDragging: {
      kxview::FrameHost* f = kxview::Frame();
      if (f && m_bImageDrag) {
        POINT s{x, y};
        ::ClientToScreen(HWindow, &s);
        f->DragMove(keys, s, this);
      } else {
        // Scrolling comes first, so the outline is placed with the new origin.
        AutoScroll(x, y);
        DispatchDrag(false, x, y);
      }
      break;
    }
    case kMouseBanding:
    case kMouseNoteOutline: TrackBand(p); break;
    case kMouseNoteEdit: ForwardToNoteEdit(WM_MOUSEMOVE, keys, x, y); break;
    default: break;
  }
}

void ObjectChild::EvLButtonUp(UINT keys, int x, int y) {
  POINT p = Logical(this, x, y);
  switch (m_nMouseMode) {
    case kMouseIdle: ShowHoverAt(p); break;
    case kMousePressed:
      Release();
      m_nMouseMode = kMouseIdle;
      m_pPressed = nullptr;
      break;
    case kMouseDragging: {
      // The gesture is over before the drop runs, so whatever the drop opens or sends finds the
      // pane idle and the mouse free.
      Release();
      m_nMouseMode = kMouseIdle;
      m_pPressed = nullptr;
      DragRecord& d = TheDragRecord();
      kxview::FrameHost* f = kxview::Frame();
      if (f && m_bImageDrag) {
        m_bImageDrag = false;
        POINT s{x, y};
        ::ClientToScreen(HWindow, &s);
        f->EndDrag(s, false);  // the page view under the point gets UM_PALETTE_DROP
      } else {
        // The drop may remove views and so change the shared record; the source is told with the
        // record as it was.
        DragRecord copy = d;
        int done = DispatchDrag(true, x, y);
        if (copy.source) copy.source->OnDragEnd(&copy, done == 0);
      }
      break;
    }
    case kMouseBanding: {
      Release();
      m_nMouseMode = kMouseIdle;
      if (m_bBandUndrawn) break;
      EraseBand();
      std::vector<UIObject*> hits;
      // Layer 0 is searched for notes and layer 1 for blocks. Touching the band is enough, and
      // hits are gathered first so that selecting does not run during the walk.
      for (int layer = 0; layer < 2; ++layer)
        for (DisplayObject* d : (*m_pLayers)[layer]) {
          bool fits = layer == 0 ? d->isA() == kTextDObjId : d->isA() == kDazozEroruObjectId;
          if (fits && d->IntersectsRect(m_rcBand)) hits.push_back(d->m_pModel);
        }
      for (UIObject* o : hits)
        if (!IsSelected(o)) SelectObject(o, 0, 1);
      kxview::Host().RefreshCommands();
      break;
    }
    case kMouseNoteOutline: {
      Release();
      SetArrow();
      m_nMouseMode = kMouseIdle;
      EraseBand();
      flow::KXTextUI* note = CreateTextNote();
      // Without a view there is nothing to open an editor on, and the pane stays idle.
      if (!note || note->DisplayObjects().empty()) break;
      ClearSelection();
      // Selection and mode are set before the editor opens, since GetEditedTextNote depends on
      // both.
      SelectObject(note, 1, 1);
      m_nMouseMode = kMouseNoteEdit;
      kxview::Host().RefreshCommands();
      Capture();
      // The editor is opened by handing the newest view a double click, the same way a user opens
      // an existing note.
      note->DisplayObjects().back()->OnMouse(0, 0, kMouseLeftDblClk);
      // The editor's own click took the capture for a moment: the pane keeps
      // the gesture's clicks, so that one outside the note ends the edit.
      if (m_nMouseMode == kMouseNoteEdit) Capture();
      break;
    }
    case kMouseNoteEdit: ForwardToNoteEdit(WM_LBUTTONUP, keys, x, y); break;
    default: break;
  }
}

void ObjectChild::EvLButtonDblClk(UINT keys, int x, int y) {
  if (m_nMouseMode == kMouseNoteEdit && ForwardToNoteEdit(WM_LBUTTONDBLCLK, keys, x, y)) return;
  POINT p = Logical(this, x, y);
  DisplayObject* hit = HitTest(p.x, p.y);
  if (!hit) return;
  // A note is made the only selected object and the mode is set before its view gets the double
  // click, so the editor it opens is already known to the pane.
  if (hit->isA() == kTextDObjId) {
    ClearSelection();
    SelectObject(hit->m_pModel, 1, 1);
    m_nMouseMode = kMouseNoteEdit;
    kxview::Host().RefreshCommands();
    Capture();
  }
  // The view may leave the pane while it answers: its texts are read first.
  const char* click = hit->GetClickText();
  std::string text = click ? click : "";
  if (hit->OnMouse(p.x, p.y, (keys & MK_CONTROL) ? kMouseCtrlLeftDblClk : kMouseLeftDblClk) == 0)
    ShowStatus(click ? text.c_str() : nullptr);
}

void ObjectChild::OpenContextMenu(DisplayObject* hit, UINT keys, POINT p, int x, int y) {
  // An output stub has no menu, and while one is selected no other is opened either.
  if (IsStub(m_selection.First())) return;
  kxview::FrameHost* f = kxview::Frame();
  POINT s{x, y};
  ::ClientToScreen(HWindow, &s);
  if (!hit) {
    if (f) f->TrackContextMenu(nullptr, s);
    return;
  }
  UIObject* model = hit->m_pModel;
  // Only blocks and notes go further, because the cast to a block below relies on this test.
  bool block = hit->isA() == kDazozEroruObjectId && IsBlock(model);
  bool note = hit->isA() == kTextDObjId;
  if (!block && !note) return;
  // The view sees the press as a left click first; if it deals with it, no menu opens.
  if (hit->OnMouse(p.x, p.y, kMouseLeftDown) != 0) return;
  SelectObject(model, (keys & MK_SHIFT) ? 0 : 1, 1);
  // The frame gets the block, or null for a note and for the empty page.
  if (f) f->TrackContextMenu(block ? static_cast<flow::DazozEroru*>(model) : nullptr, s);
}

void ObjectChild::EvRButtonDown(UINT keys, int x, int y) {
  POINT p = Logical(this, x, y);
  // A right click during a band is ignored, so the left button's release still finishes it.
  if (m_nMouseMode == kMouseBanding) return;
  if (m_nMouseMode == kMousePastePlace) {
    PasteAt(p.x, p.y, 2);
    return;
  }
  if (IsPageEditor() && m_nMouseMode != kMouseNoteEdit) CloseOpenNoteEdits();
  // The right button gives up a note that is being placed and erases its outline.
  if (m_nMouseMode == kMouseNotePlace || m_nMouseMode == kMouseNoteOutline) {
    Release();
    SetArrow();
    EraseBand();
    m_nMouseMode = kMouseIdle;
    ClearSelection();
    return;
  }
  if (m_nMouseMode == kMouseNoteEdit) {
    if (ForwardToNoteEdit(WM_RBUTTONDOWN, keys, x, y)) return;
    EndTextNoteEdit();
  } else {
    Release();
    m_nMouseMode = kMouseIdle;
  }
  DisplayObject* hit = HitTest(p.x, p.y);
  OpenContextMenu(hit, keys, p, x, y);
  // The menu's command may have changed the page: hit again.
  hit = HitTest(p.x, p.y);
  if (hit && hit->OnMouse(p.x, p.y, kMouseRightDown) == 0) SelectObject(hit->m_pModel, (keys & MK_SHIFT) ? 0 : 1, 2);
}

void ObjectChild::EvRButtonDblClk(UINT, int x, int y) {
  POINT p = Logical(this, x, y);
  if (DisplayObject* hit = HitTest(p.x, p.y)) hit->OnMouse(p.x, p.y, kMouseRightDblClk);
}

// Pastes at a logical point into the active window's editor when answer is 1; any other answer
// only ends the placement. Returns 0 when it was called off by the answer, 1 when there is nowhere
// to paste or the user cancelled, and otherwise the clipboard's result.
int ObjectChild::PasteAt(int x, int y, int answer) {
  // The application window is the active one of the MDI client.
  UIMDIChild* window = nullptr;
  if (HWND w = WindowOf(this))
    if (HWND client = ::GetParent(w)) {
      HWND active = HWND(::SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
      for (UIMDIChild* c : UIMDIChild::OpenWindows())
        if (c->HWindow == active) window = c;
    }
  // The mouse is freed before the conflict questions are asked, which need it themselves.
  Release();
  m_nMouseMode = kMouseIdle;
  EditChild* pane = window ? window->FindPane<EditChild>() : nullptr;
  kxview::FrameHost* f = kxview::Frame();
  clip::ClipboardProgram* clipboard = f ? f->Clipboard() : nullptr;
  if (answer != 1 || !pane || !clipboard || !pane->GetPage()) {
    SetArrow();
    return answer == 1 ? 1 : 0;
  }
  // Snapped in view units first, then scaled, because the clipboard takes its paste point in page
  // units.
  if (flow::Host().IsOptionOn(kxview::kOptSnapToGrid)) pane->SnapViewPoint(x, y);
  int px, py;
  pane->ScaleToPage(x, y, px, py);
  ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  flow::Page* page = pane->GetPage();
  flow::Program* program = page->GetProgram();
  clipboard->paste_x = px;
  clipboard->paste_y = py;
  PasteSelect select(pane, f);
  // Conflicts asked, the items and the links pasted, then the blocks and
  // the notes: 2 when the user cancelled or the items failed (told).
  const int rc = clip::PasteFromClipboard(*clipboard, page, &select);
  SetArrow();
  // A cancelled paste returns before anything is rebuilt. Other failures are told to the user, yet
  // the panes are still rebuilt.
  if (rc == 2) return 1;
  if (rc != 0) clip::ReportClipboardFailure(rc);
  window->RebuildPanes();
  f->SetPaletteProgram(nullptr);
  if (program) program->OnContentsChanged();
  // Gives the palette its program back after the change was announced; it is null when the page
  // has none.
  f->SetPaletteProgram(program);
  return rc;
}

// Changes the sender's point in place, so the dragged image follows the grid. With snapping off,
// or without a point, nothing is changed.
LRESULT ObjectChild::PaletteDragOver(POINT* client) {
  if (!client || !flow::Host().IsOptionOn(kxview::kOptSnapToGrid)) return 0;
  POINT p = *client;
  DeviceToLogical(&p, 1);
  int x = p.x, y = p.y;
  SnapViewPoint(x, y);
  p = POINT{x, y};
  LogicalToDevice(&p, 1);
  *client = p;
  return 0;
}

// The pane under the point takes the drop, whichever pane got the message. With an icon a new
// block is made there; without one the objects of the drag record are moved.
LRESULT ObjectChild::PaletteDrop(flow::DazozEroruIcon* icon, POINT screen) {
  ObjectChild* target = PaneAtScreenPoint(screen);
  if (!target) {
    MessageBeep(0);
    return 0;
  }
  POINT at = screen;
  ::ScreenToClient(target->HWindow, &at);
  target->DeviceToLogical(&at, 1);
  BringToFront(target);
  auto* editor = dynamic_cast<EditChild*>(target);
  if (icon) {
    if (!editor) {
      MessageBeep(0);
      return 0;
    }
    // The new block is selected (the icon stays in the palette).
    if (flow::DazozEroru* b = editor->AddBlockFromIcon(icon, at.x, at.y)) target->SelectObject(b, 1, 1);
    return 0;
  }
  DragRecord& d = TheDragRecord();
  // Moving needs an editor as target and a block or a note as the dragged object; anything else
  // only beeps.
  if (editor && (IsBlock(d.object) || IsNote(d.object))) {
    // The grabbed object's anchor lands where the image's corner is (the
    // frame's drag snapped the point over the page already).
    editor->MoveSelection(&d, at.x, at.y);
  } else {
    MessageBeep(MB_ICONEXCLAMATION);
  }
  return 0;
}

LRESULT ObjectChild::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The macros keep the sign: with the mouse captured, points left of or above the client area are
  // negative.
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  switch (msg) {
    case WM_PAINT: PaintMessage(); return 0;
    case WM_LBUTTONDOWN: EvLButtonDown(UINT(wp), x, y); return 0;
    case WM_LBUTTONUP: EvLButtonUp(UINT(wp), x, y); return 0;
    case WM_LBUTTONDBLCLK: EvLButtonDblClk(UINT(wp), x, y); return 0;
    case WM_RBUTTONDOWN: EvRButtonDown(UINT(wp), x, y); return 0;
    case WM_RBUTTONDBLCLK: EvRButtonDblClk(UINT(wp), x, y); return 0;
    case WM_MOUSEMOVE: EvMouseMove(UINT(wp), x, y); return 0;
    case UM_PALETTE_DRAGOVER: return PaletteDragOver(reinterpret_cast<POINT*>(lp));
    case UM_PALETTE_DROP:
      return PaletteDrop(reinterpret_cast<flow::DazozEroruIcon*>(wp),
                         POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    // The base class handles the creation first, because ApplyMapping does nothing while the pane
    // has no window.
    case WM_CREATE: {
      LRESULT r = ChildWindow::WindowProc(msg, wp, lp);
      ApplyMapping();
      return r;
    }
    default: return ChildWindow::WindowProc(msg, wp, lp);
  }
}
