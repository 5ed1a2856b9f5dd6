/*
 * Shows and edits one page of a flow program: model objects placed in page units become display
 * objects in logical units, and drags turn back into changes of the model. BuildDisplayObjects
 * fills the pane; afterwards CreateObjectView and UpdateObject follow the notices sent to all
 * windows, whichever pane made the change. Adding or moving a block marks gotos for rerouting and
 * then lays them out. The router asks this pane for stub and icon positions and reads them from
 * the views, so a block's views must exist before its lines are routed.
 */
#include <view/displayobjects.h>
#include <view/editchild.h>
#include <view/textnoteview.h>
#include <view/units.h>
#include <view/viewhost.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <flow/textnote.h>

#include <kx/named.h>
#include <kx/uihelp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <set>

#include "named_sets.h"

namespace {

// The printable area the page grid shows when the frame does not know the
// printer's: a letter page less half-inch margins at 96 pixels an inch, in
// logical units (pixels at 100 %).
constexpr int kDefaultPrintWidth = 720;
// A letter page is 8.5 by 11 inches; less half an inch on each side that is 7.5 x 96 = 720 and 10
// x 96 = 960.
constexpr int kDefaultPrintHeight = 960;
// Scroll bars: 250 lines of 50 logical units; the page is that plus margins.
constexpr int kLineUnit = 50;
constexpr int kLineCount = 250;
// The page is thus 250 x 50 + 2250 = 14750 units wide and 250 x 50 + 1750 = 14250 high.
constexpr int kPageMarginX = 2250;
constexpr int kPageMarginY = 1750;

bool Option(unsigned bit) { return flow::Host().IsOptionOn(bit); }

}  // namespace

EditChild::EditChild(TWindow* parent, const PaneLayout* layout, flow::Program* program, flow::Page* page, int x, int y,
                     int w, int h)
    : ObjectChild(parent, layout, x, y, w, h), m_pProgram(program), m_pPage(page) {
  // A router that is already installed is kept; the page router is just the default.
  if (!flow::GetSmartRouter()) flow::SetSmartRouter(&kxview::PageRouter());
  // While the base class was being constructed its virtual calls could not reach this class, so
  // the editor's own measures are filled in here.
  EditChild::ComputeMetrics();
}

EditChild::~EditChild() {
  // Views go first: they leave the flow objects' lists while those live.
  ClearDisplayObjects();
}

void EditChild::SetupWindow() {
  ObjectChild::SetupWindow();
  // Step 11 is the full size: 35 plus the sum of 2 to 11, which is 65, makes 100 %.
  SetZoom(100, 11);
}

void EditChild::ComputeMetrics() {
  ObjectChild::ComputeMetrics();
  const PaneLayout* l = m_pLayout;
  if (!l) return;
  m_nTextMargin = ScaleXToView(l->view[0]);
  m_nGap = ScaleYToView(l->view[1]);
  m_nIconW = ScaleXToView(l->view[2]);
  (void)ScaleYToView(l->view[3]);
  // The icon is kept square: its height is the scaled width, and the scaled view[3] is not used.
  m_nIconH = m_nIconW;
  m_nLabelW = ScaleXToView(l->view[4]);
  m_nLineH = ScaleYToView(l->view[5]);
  m_nOutputOffset = ScaleXToView(l->view7);
}

void EditChild::Paint(HDC dc, const RECT& clip) {
  // The grid goes down before the base class paints, so the objects lie over it. The test for
  // positive spacing also keeps the loops from running without end, since each one advances by
  // that spacing.
  if (Option(kxview::kOptPageGrid) && m_nGridX > 0 && m_nGridY > 0) {
    HGDIOBJ old = ::SelectObject(dc, kxview::PenOr("page_grid", BLACK_PEN));
    for (int x = m_nGridX; x < m_nPageW; x += m_nGridX) {
      if (x < clip.left - 1 || x > clip.right + 1) continue;
      MoveToEx(dc, x, 0, nullptr);
      LineTo(dc, x, m_nPageH);
    }
    for (int y = m_nGridY; y < m_nPageH; y += m_nGridY) {
      if (y < clip.top - 1 || y > clip.bottom + 1) continue;
      MoveToEx(dc, 0, y, nullptr);
      LineTo(dc, m_nPageW, y);
    }
    ::SelectObject(dc, old);
  }
  ObjectChild::Paint(dc, clip);
}

RECT EditChild::BlockRectAt(int x, int y) const {
  int left = x - (m_nLabelW - m_nIconW) / 2;
  int top = y - (m_nLineH + m_nGap);
  return RECT{left, top, left + m_nLabelW, top + 2 * m_nLineH + m_nIconH + 2 * m_nGap};
}

void EditChild::BuildDisplayObjects() {
  if (!m_pPage) {
    MessageBoxId(50, "", MB_ICONEXCLAMATION);
    return;
  }
  m_nGridX = m_nGridY = 0;
  if (Option(kxview::kOptPageGrid)) {
    int w = 0, h = 0;
    if (kxview::Host().PrintablePageSize(w, h, m_nGridQuery)) {
      m_nGridX = ScaleXToView(w);
      m_nGridY = ScaleYToView(h);
    } else {
      m_nGridX = kDefaultPrintWidth;
      m_nGridY = kDefaultPrintHeight;
    }
  }
  m_nGridQuery = 0;
  ClearDisplayObjects();
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // Once one view cannot be made, ok stops the creation of further ones; the scroll ranges are
  // still set, and the message comes at the end.
  bool ok = true;
  for (flow::KXTextUI* n : m_pPage->TextNotes()) ok = ok && CreateTextNoteView(n, 0);
  std::vector<flow::DazozEroru*> blocks = m_pPage->Blocks();
  for (flow::DazozEroru* b : blocks) ok = ok && CreateBlockViews(b, 0);
  // Lines that need a layout wait until all the blocks have views, because the router takes its
  // anchors from those views.
  std::vector<flow::Goto*> deferred;
  for (flow::DazozEroru* b : blocks) {
    if (!ok) break;
    // A line keeps the segments it has (those read from the file): only
    // one without segments or with a layout pending is laid out.
    for (flow::Goto* g : b->Gotos()) {
      if (g->IsReroutePending() || g->SegmentCount() == 0)
        deferred.push_back(g);
      else
        ok = ok && CreateGotoViews(g, 0);
    }
  }
  SetScrollRange(m_pVBar, kLineUnit, kLineCount);
  SetScrollRange(m_pHBar, kLineUnit, kLineCount);
  m_nVLine = kLineUnit;
  m_nHLine = kLineUnit;
  m_nPageH = m_nVLine * kLineCount + kPageMarginY;
  m_nPageW = m_nHLine * kLineCount + kPageMarginX;
  // Objects may lie up to a page outside the page on any side. Twice the width, 29500, still fits
  // the 16-bit coordinate space.
  m_grid.SetLimits(RECT{-m_nPageW, -m_nPageH, 2 * m_nPageW, 2 * m_nPageH});
  SetCursor(old ? old : LoadCursorA(nullptr, IDC_ARROW));
  // The window is painted before the waiting lines are routed, so that blocks and finished lines
  // are visible during the search. The waiting lines are then added with invalidation.
  if (!OnPrinter() && HWindow) {
    Invalidate(true);
    UpdateWindow(HWindow);
  }
  if (!deferred.empty()) {
    kxview::RouteBatch batch(m_pPage->GetProgram());
    for (flow::Goto* g : deferred) {
      if (!ok) break;
      // Drawing routed lines can remove and recreate others: take each once.
      ok = CreateGotoViews(g, 1);
    }
  }
  if (!ok) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    MessageBoxId(49, "", MB_ICONEXCLAMATION);
  }
}

bool EditChild::CreateBlockViews(flow::DazozEroru* block, int invalidate) {
  if (!block) return false;
  int x, y;
  ScaleToView(block->GetX(), block->GetY(), x, y);
  RECT bounds = BlockRectAt(x, y);
  // The block's view comes first, because its constructor places the icon and both the stubs and
  // the branches are laid out from that. A failure further down returns false and leaves the views
  // already added in the pane.
  auto* view = new (std::nothrow) DazozEroruObject(this, block, bounds);
  if (!view) return false;
  AddDisplayObject(view, invalidate);
  RECT icon = view->IconRect();
  std::vector<RECT> stubs = LayoutOutputs(block, icon);
  size_t k = 0;
  for (flow::GotoBlock* gb : block->GotoBlocks()) {
    // The index k advances for shown outputs only, which pairs each with its rectangle from
    // LayoutOutputs; that function counts the shown ones too.
    if (!block->IsOutputShown(gb->GetLabel()) || k >= stubs.size()) continue;
    auto* s = new (std::nothrow) GotoBlockObject(this, gb, stubs[k++], block);
    if (!s) return false;
    AddDisplayObject(s, invalidate);
  }
  RECT br;
  POINT start;
  std::vector<POINT> ends;
  LayoutBranches(icon, stubs, br, start, ends);
  auto* branch = new (std::nothrow) BranchObject(this, block, br, start, ends);
  if (!branch) return false;
  AddDisplayObject(branch, invalidate);
  return true;
}

int EditChild::OutputColumnLeft(flow::DazozEroru* block, const RECT& icon) {
  int n = block ? block->CountShownOutputs() : 0;
  if (n <= 0) return INT_MAX;
  // One output sits close and more than four sit further out, to leave the branches room: an
  // offset of 24 becomes 12 for one output, stays 24 for two to four and becomes 36 for five.
  int o = m_nOutputOffset;
  if (n == 1) o = o / 2;
  if (n > 4) o = o + o / 2;
  int ax, ay, px, py;
  // The way to page units and back rounds the point to one the model can store, so that lines kept
  // in page units meet it. By the formulas in units.h, with a font measure of 13, y = 100 becomes
  // 62 page units and returns as 101.
  ScaleToPage(icon.right, icon.top + (icon.bottom - icon.top) / 2, px, py);
  ScaleToView(px, py, ax, ay);
  return ax + o;
}

std::vector<RECT> EditChild::LayoutOutputs(flow::DazozEroru* block, const RECT& icon) {
  std::vector<RECT> out;
  int n = block->CountShownOutputs();
  if (n <= 0) return out;
  FontObject* f = GetFont();
  int charH = f ? f->m_nCharHeight : 8;
  int line = charH + (f ? f->m_nInternalLeading : 0);
  int ax, ay, px, py;
  ScaleToPage(icon.right, icon.top + (icon.bottom - icon.top) / 2, px, py);
  ScaleToView(px, py, ax, ay);
  const int left = OutputColumnLeft(block, icon);
  const DazozEroruInfo* info = block->GetInfo();
  // A type with fewer than two outputs gets small unlabelled squares. Their side is made odd so
  // that a middle pixel exists: a character height of 16 gives 8, then 9, from ay - 4 to ay + 5.
  if (!info || info->OutputCount < 2) {
    int s = charH / 2;
    if (s % 2 == 0) ++s;
    for (int i = 0; i < n; ++i) out.push_back(RECT{left, ay - s / 2, left + s, ay - s / 2 + s});
    return out;
  }
  int width = 0;
  HDC dc = MeasureDC();
  HGDIOBJ old = f ? ::SelectObject(dc, f->m_hFont) : nullptr;
  for (flow::GotoBlock* gb : block->GotoBlocks()) {
    if (!block->IsOutputShown(gb->GetLabel())) continue;
    SIZE sz{0, 0};
    const char* label = gb->GetLabel();
    GetTextExtentPoint32A(dc, label, int(strlen(label)), &sz);
    width = std::max<int>(width, sz.cx);
  }
  if (old) ::SelectObject(dc, old);
  width += 2 * m_nTextMargin;
  // The boxes are stacked about the icon's middle. With ay = 100 and line = 14, three outputs have
  // their tops at 79, 93 and 107, the middle one astride ay; four have 72, 86, 100 and 114, with
  // ay on the border between the second and third.
  const int h = (n - 1) / 2;
  std::vector<int> tops(static_cast<size_t>(n));
  int topH = (n % 2) ? ay - line / 2 : ay - line;
  int topNext = (n % 2) ? ay + line / 2 : ay;
  for (int i = 0; i < n; ++i) tops[size_t(i)] = i <= h ? topH - (h - i) * line : topNext + (i - h - 1) * line;
  for (int i = 0; i < n; ++i) out.push_back(RECT{left, tops[size_t(i)], left + width, tops[size_t(i)] + line});
  return out;
}

void EditChild::LayoutBranches(const RECT& icon, const std::vector<RECT>& stubs, RECT& bounds, POINT& start,
                               std::vector<POINT>& ends) {
  ends.clear();
  start = POINT{icon.right, icon.top + (icon.bottom - icon.top) / 2};
  if (stubs.empty()) {
    bounds = RECT{icon.right, start.y, icon.right, start.y};
    return;
  }
  bounds = RECT{icon.right, stubs.front().top, stubs.front().left, stubs.back().bottom};
  const int n = int(stubs.size());
  for (int i = 0; i < n; ++i) {
    const RECT& s = stubs[size_t(i)];
    // The middle output of an odd count takes the start's own y, so that its branch runs perfectly
    // straight; the rounding through page units could move it by a pixel.
    if (n % 2 == 1 && i == (n - 1) / 2) {
      ends.push_back(POINT{s.left, start.y});
      continue;
    }
    int px, py, x, y;
    ScaleToPage(s.left, s.top + (s.bottom - s.top) / 2, px, py);
    ScaleToView(px, py, x, y);
    ends.push_back(POINT{x, y});
  }
}

RECT EditChild::SegmentRect(int fx, int fy, int tx, int ty) const {
  FontObject* f = const_cast<EditChild*>(this)->GetFont();
  int ch = f ? f->m_nCharHeight : 8;
  // The line gets a quarter of the character height on either side, at least 2, to be easy to hit:
  // with a height of 16 a horizontal line at y = 200 gets the rectangle from 196 to 204. Ends with
  // different y are taken as a vertical line at fx.
  int t = ch > 7 ? ch / 4 : 2;
  if (fy == ty) return RECT{std::min(fx, tx), fy - t, std::max(fx, tx), fy + t};
  return RECT{fx - t, std::min(fy, ty), fx + t, std::max(fy, ty)};
}

RECT EditChild::JointRect(int fx, int fy, int tx, int ty, int direction) const {
  FontObject* f = const_cast<EditChild*>(this)->GetFont();
  int ch = f ? f->m_nCharHeight : 8;
  int t = ch > 7 ? ch / 4 : 2;
  int x = tx, y = ty;
  // The joint sits at the end the segment points to. Taking the larger or smaller coordinate by
  // direction gives that end in whichever order the two points are stored; the default case is
  // upward.
  switch (direction) {
    case flow::kRight: x = std::max(fx, tx); break;
    case flow::kDown: y = std::max(fy, ty); break;
    case flow::kLeft: x = std::min(fx, tx); break;
    default: y = std::min(fy, ty); break;
  }
  return RECT{x - t, y - t, x + t, y + t};
}

bool EditChild::CreateGotoViews(flow::Goto* g, int invalidate) {
  // Nothing to show is not a failure: false would stop BuildDisplayObjects and bring up its
  // message.
  if (!g || !flow::Goto::GotoIsShown(*g)) return true;
  g->GetSegments(*this);
  int last = -1;
  RECT joint{};
  for (int i = 0; i < g->SegmentCount(); ++i) {
    flow::Segment* s = g->SegmentAt(i);
    if (!s) continue;
    int fx, fy, tx, ty;
    ScaleToView(s->from_x, s->from_y, fx, fy);
    ScaleToView(s->to_x, s->to_y, tx, ty);
    auto* line = new (std::nothrow) LineSegmentObject(this, s, SegmentRect(fx, fy, tx, ty), fy == ty);
    if (!line) return false;
    AddDisplayObject(line, invalidate);
    joint = JointRect(fx, fy, tx, ty, s->Direction());
    auto* j = new (std::nothrow) LineBlockObject(this, s, joint);
    if (!j) return false;
    AddDisplayObject(j, invalidate);
    last = i;
  }
  // After the loop, joint still holds the last segment's end, and the target's name goes to its
  // right, centred on it: a text height of 13 at cy = 100 runs from 94 to 107. Without segments
  // there is no place for a label.
  if (g->TestFlags(flow::kLabelStub) && last >= 0) {
    flow::DazozEroru* t = g->GetTarget();
    const char* name = t ? t->GetName() : "";
    HDC dc = MeasureDC();
    FontObject* f = GetFont();
    HGDIOBJ old = f ? ::SelectObject(dc, f->m_hFont) : nullptr;
    SIZE sz{0, 0};
    GetTextExtentPoint32A(dc, name, int(strlen(name)), &sz);
    if (old) ::SelectObject(dc, old);
    int cy = joint.top + (joint.bottom - joint.top) / 2;
    RECT r{joint.right, cy - sz.cy / 2, joint.right + sz.cx, cy - sz.cy / 2 + sz.cy};
    auto* label = new (std::nothrow) LineLabelObject(this, g, r);
    if (!label) return false;
    AddDisplayObject(label, invalidate);
  }
  return true;
}

bool EditChild::CreateTextNoteView(flow::KXTextUI* note, int invalidate) {
  if (!note) return false;
  int l, r, t, b;
  // GetRect delivers left, right, top, bottom, whereas RECT is filled as left, top, right, bottom.
  note->GetRect(l, r, t, b);
  auto* v = new (std::nothrow) KXTextDObj(this, note, RectToView(RECT{l, t, r, b}));
  if (!v) return false;
  AddDisplayObject(v, invalidate);
  return true;
}

void EditChild::CreateObjectView(UIObject* obj, int) {
  if (!obj || !obj->IsProgramObject()) return;
  auto* po = static_cast<flow::ProgramObject*>(obj);
  // Notices go to the panes of all open windows, so an object of another page is quietly ignored.
  if (po->GetPage() != m_pPage) return;
  if (auto* b = dynamic_cast<flow::DazozEroru*>(obj)) {
    CreateBlockViews(b, 1);
    if (HWindow) UpdateWindow(HWindow);
  } else if (auto* g = dynamic_cast<flow::Goto*>(obj)) {
    CreateGotoViews(g, 1);
  } else if (auto* n = dynamic_cast<flow::KXTextUI*>(obj)) {
    CreateTextNoteView(n, 1);
    if (HWindow) UpdateWindow(HWindow);
  }
}

void EditChild::UpdateObject(UIObject* obj, int action, int detail) {
  if (!obj) return;
  auto* block = dynamic_cast<flow::DazozEroru*>(obj);
  auto* g = dynamic_cast<flow::Goto*>(obj);
  // The hidden flag must be cleared before the loop over outgoing lines below, since a notice 3
  // for a hidden goto returns early and would leave its views alone.
  if (action == 3 && detail == 3 && block)
    for (flow::Goto* x : block->Gotos()) x->ClearFlags(flow::kHidden);
  if (action == 3 && g && !flow::Goto::GotoIsShown(*g)) return;
  ObjectChild::UpdateObject(obj, action, detail);
  if (g) {
    if (action == 3) g->MarkForReroute();
    // The block's frame tells whether it is finished, which depends on its gotos, so the source
    // block is redrawn when one of its lines goes, comes or is about to be split.
    if ((action == 3 || action == 4 || action == 5) && g->GetBlock()) ObjectChild::UpdateObject(g->GetBlock(), 1, 0);
  }
  if (block && m_pPage && block->GetPage() == m_pPage) {
    // Bit 1 carries the notice on to lines that reach the block, bit 2 to lines that leave it; 3
    // does both. They are passed detail 0, so the recursion ends after one level.
    if (detail & 1)
      for (flow::DazozEroru* b : m_pPage->Blocks())
        for (flow::Goto* x : b->Gotos())
          if (x->GetTarget() == block) UpdateObject(x, action, 0);
    if (detail & 2)
      for (flow::Goto* x : block->Gotos()) UpdateObject(x, action, 0);
  }
}

// --- drags --------------------------------------------------------------------------

int EditChild::GetDragMode(DragRecord* drag, int, int) {
  if (!drag || !drag->object) return 0;
  UIObject* o = drag->object;
  if (dynamic_cast<flow::DazozEroru*>(o) || dynamic_cast<flow::DazozEroruIcon*>(o) || dynamic_cast<flow::KXTextUI*>(o))
    return 2;
  // A line can be dragged only on its own page, and not when it is a stub. Blocks and notes are
  // accepted here; MoveSelection refuses those of another page at the drop.
  if (auto* s = dynamic_cast<flow::Segment*>(o)) {
    flow::Goto* g = s->GetGoto();
    if (g && s->GetPage() == m_pPage && !g->TestFlags(flow::kStubbed | flow::kLabelStub)) return 2;
  }
  return 0;
}

void EditChild::OnDragMove(DragRecord* drag) {
  if (auto* s = drag ? dynamic_cast<flow::Segment*>(drag->object) : nullptr) {
    ObjectChild::UpdateObject(s->GetGoto(), 1, 0);
    if (HWindow) UpdateWindow(HWindow);
  }
}

void EditChild::OnDragEnd(DragRecord* drag, int refused) {
  // An accepted drop has already sent its notices; only after a refused one must the object be
  // redrawn in its normal look.
  if (!refused || !drag || !drag->object) return;
  UIObject* o = drag->object;
  if (auto* s = dynamic_cast<flow::Segment*>(o)) o = s->GetGoto();
  ObjectChild::UpdateObject(o, 1, 0);
  if (HWindow) UpdateWindow(HWindow);
}

namespace {

// What a drag over the editor is: the grabbed object's kind, the raw
// logical point and the point less the grab offset (snapped when asked).
struct DragTarget {
  enum Kind { kNone, kMove, kSegment, kNewBlock } kind = kNone;
  POINT raw{0, 0};
  int x = 0, y = 0;
};

DragTarget TargetOf(EditChild* e, DragRecord* drag, int cx, int cy) {
  DragTarget t;
  if (!drag || !drag->object) return t;
  t.raw = POINT{cx, cy};
  e->DeviceToLogical(&t.raw, 1);
  int dx, dy;
  // Subtracting the grab offset gives the object's corner instead of the mouse point: grabbed 5
  // units inside and held at x = 205, the object starts at 200. Snapping changes x and y but not
  // raw, which the segment drags use.
  GetDragGrabOffset(*drag, dx, dy);
  t.x = t.raw.x - dx;
  t.y = t.raw.y - dy;
  if (Option(kxview::kOptSnapToGrid)) e->SnapViewPoint(t.x, t.y);
  UIObject* o = drag->object;
  if (dynamic_cast<flow::DazozEroru*>(o) || dynamic_cast<flow::KXTextUI*>(o))
    t.kind = DragTarget::kMove;
  else if (dynamic_cast<flow::Segment*>(o))
    t.kind = DragTarget::kSegment;
  else if (dynamic_cast<flow::DazozEroruIcon*>(o))
    t.kind = DragTarget::kNewBlock;
  return t;
}

}  // namespace

void EditChild::OutlineAt(DragRecord* drag, BandList*, int x, int y) {
  if (!drag || !drag->object) return;
  DragTarget t = TargetOf(this, drag, x, y);
  switch (t.kind) {
    case DragTarget::kMove: OutlineSelection(drag, t.x, t.y); break;
    case DragTarget::kSegment: OutlineSegmentMove(drag, t.raw.x, t.raw.y); break;
    case DragTarget::kNewBlock: OutlineNewBlock(t.x, t.y); break;
    default: MessageBeep(0);
  }
}

void EditChild::DropAt(DragRecord* drag, int x, int y) {
  if (!drag || !drag->object) return;
  DragTarget t = TargetOf(this, drag, x, y);
  switch (t.kind) {
    case DragTarget::kMove: MoveSelection(drag, t.x, t.y); break;
    case DragTarget::kSegment: RerouteSegmentTo(drag, t.raw.x, t.raw.y); break;
    case DragTarget::kNewBlock:
      AddBlockAt(static_cast<flow::DazozEroruIcon*>(drag->object), t.x, t.y, nullptr);
      break;
    default: MessageBeep(0);
  }
}

void EditChild::OutlineSelection(DragRecord* drag, int x, int y) {
  BandList& bands = BandList::Instance();
  // The outlines are built on the first call of a drag; as long as this pane owns them, later
  // calls just shift the whole set.
  if (bands.Owner() == this) {
    bands.MoveTo(x, y);
    return;
  }
  bands.Begin(this, x, y);
  const RECT* a = drag && drag->grabbed ? drag->grabbed->GetAnchorRect() : nullptr;
  // All outlines move by the distance of the grabbed object's anchor: anchor at 200 and x at 230
  // shift each by 30. Without a grabbed view the shift is 0.
  int ox = a ? x - a->left : 0, oy = a ? y - a->top : 0;
  for (UIObject* o : m_selection.Items()) {
    if (auto* b = dynamic_cast<flow::DazozEroru*>(o)) {
      if (auto* v = static_cast<DazozEroruObject*>(FindView(b, kDazozEroruObjectId, this))) {
        const RECT& r = v->IconRect();
        bands.AddRect(RECT{r.left + ox, r.top + oy, r.left + ox + m_nIconW, r.top + oy + m_nIconH});
      }
    } else if (auto* n = dynamic_cast<flow::KXTextUI*>(o)) {
      if (DisplayObject* v = FindView(n, kTextDObjId, this)) {
        RECT r = v->m_rcBounds;
        OffsetRect(&r, ox, oy);
        bands.AddRect(r);
      }
    }
  }
  bands.Show(true);
}

void EditChild::OutlineNewBlock(int x, int y) {
  BandList& bands = BandList::Instance();
  if (bands.Owner() == this) {
    bands.MoveTo(x, y);
    return;
  }
  bands.Begin(this, x, y);
  bands.AddRect(RECT{x, y, x + m_nIconW, y + m_nIconH});
  bands.Show(true);
}

void EditChild::OutlineSegmentMove(DragRecord* drag, int px, int py) {
  BandList& bands = BandList::Instance();
  // The shape changes with each mouse move, not just its place, so the outline is built anew. The
  // two ends stay fixed: a vertical segment at x = 100 from y = 50 to 150, dragged to 130, shows
  // as (100,50), (130,50), (130,150), (100,150).
  bands.Clear();
  auto* s = drag ? dynamic_cast<flow::Segment*>(drag->object) : nullptr;
  if (!s) return;
  bands.Begin(this, px, py);
  int x1, y1, x2, y2;
  ScaleToView(s->from_x, s->from_y, x1, y1);
  ScaleToView(s->to_x, s->to_y, x2, y2);
  if (x1 == x2) {
    bands.AddLine(x1, y1, px, y1);
    bands.AddLine(px, y1, px, y2);
    bands.AddLine(px, y2, x2, y2);
  } else {
    bands.AddLine(x1, y1, x1, py);
    bands.AddLine(x1, py, x2, py);
    bands.AddLine(x2, py, x2, y2);
  }
  bands.Show(true);
}

// --- editing --------------------------------------------------------------------------

void EditChild::MoveSelection(DragRecord* drag, int x, int y) {
  if (!drag || !drag->object || !drag->grabbed) return;
  auto* po = dynamic_cast<flow::ProgramObject*>(drag->object);
  if (po && po->GetPage() != m_pPage) {
    MessageBoxId(52, "", MB_ICONEXCLAMATION);
    return;
  }
  const RECT* a = drag->grabbed->GetAnchorRect();
  int dropX, dropY, anchorX, anchorY;
  // Both points are converted before they are subtracted, so the shift is in page units and can be
  // added directly to stored positions.
  ScaleToPage(x, y, dropX, dropY);
  ScaleToPage(a->left, a->top, anchorX, anchorY);
  int dx = dropX - anchorX, dy = dropY - anchorY;
  int minX = 1000, minY = 1000;
  std::vector<flow::DazozEroru*> blocks;
  std::vector<flow::KXTextUI*> notes;
  for (UIObject* o : m_selection.Items()) {
    if (auto* b = dynamic_cast<flow::DazozEroru*>(o)) {
      blocks.push_back(b);
      minX = std::min(minX, b->GetX());
      minY = std::min(minY, b->GetY());
    } else if (auto* n = dynamic_cast<flow::KXTextUI*>(o)) {
      notes.push_back(n);
      int l, r, t, bt;
      n->GetRect(l, r, t, bt);
      minX = std::min(minX, l);
      minY = std::min(minY, t);
    }
  }
  // Keeps the selection on the page. With the leftmost object at 30 and a shift of -40 it would
  // land at -10, so the shift becomes 20 - 30 = -10 and it lands at 20. The one shift applies to
  // the whole selection, so the distances within it are kept.
  if (minX + dx < 1) dx = 20 - minX;
  if (minY + dy < 1) dy = 20 - minY;
  for (flow::DazozEroru* b : blocks) {
    b->MoveTo(b->GetX() + dx, b->GetY() + dy);
    kxview::NotifyAllWindows(b, 2, 0);
  }
  for (flow::KXTextUI* n : notes) {
    int l, r, t, bt;
    n->GetRect(l, r, t, bt);
    n->SetRect(l + dx, r + dx, t + dy, bt + dy);
    kxview::NotifyAllWindows(n, 2, 0);
  }
  // Routing starts after the whole selection has moved, since a line between two moved blocks
  // needs both at their new places. Lines of other blocks that now run under a moved one follow
  // last.
  RerouteGotosOf(blocks);
  for (flow::DazozEroru* b : blocks) RerouteGotosUnderBlock(b);
}

void EditChild::RerouteMarkedGotos() {
  if (!m_pPage) return;
  // Only the blocks with a goto waiting are copied out (a move marks a few).
  std::vector<flow::DazozEroru*> waiting;
  m_pPage->ForEachBlock([&](flow::DazozEroru* b) {
    bool pending = false;
    b->ForEachGoto([&](flow::Goto* g) { pending = pending || g->IsReroutePending(); });
    if (pending) waiting.push_back(b);
  });
  RerouteWaitingGotos(waiting);
}

void EditChild::RerouteGotosOf(const std::vector<flow::DazozEroru*>& moved) {
  if (!m_pPage) return;
  // The lines a move marks leave the moved blocks or reach them: their
  // blocks are found through the blocks' incoming lines, not by a walk of
  // the page, and taken in the page's order as the walk would.
  std::vector<flow::DazozEroru*> from(moved);
  for (flow::DazozEroru* b : moved)
    for (flow::Goto* g : b->Incoming())
      if (g->IsReroutePending()) from.push_back(g->GetBlock());
  // A block can be listed more than once, for instance one with several lines to moved blocks.
  // RerouteWaitingGotos tests each goto's pending state again just before it acts.
  m_pPage->SortInPageOrder(from);
  RerouteWaitingGotos(from);
}

void EditChild::RerouteWaitingGotos(const std::vector<flow::DazozEroru*>& blocks) {
  for (flow::DazozEroru* b : blocks) {
    std::vector<flow::Goto*> gotos = b->Gotos();
    // The first pass takes the waiting stubs, the second the full lines. The list of gotos is a
    // copy, so the notices do not run over the block's own list.
    for (int pass = 0; pass < 2; ++pass)
      for (flow::Goto* g : gotos) {
        bool stub = g->TestFlags(flow::kStubbed | flow::kLabelStub);
        if (g->IsReroutePending() && stub == (pass == 0)) kxview::NotifyAllWindows(g, 2, 0);
      }
  }
}

void EditChild::RerouteGotosUnderBlock(flow::DazozEroru* block) {
  if (!block || !Option(kxview::kOptSmartRouting)) return;
  int x, y;
  ScaleToView(block->GetX(), block->GetY(), x, y);
  RECT r = BlockRectAt(x, y);
  std::vector<flow::Goto*> hit;
  std::set<flow::Goto*> seen;
  // The walk only marks and collects, and the notices follow after it, because a notice 2 updates
  // views that the grid holds. The set drops further segments of the same goto, while the vector
  // keeps the order found. Clearing the hand-routed flag lets the router change a line the user
  // laid, and lines of the block itself are skipped.
  m_grid.ForEachInRect(r, [&](DisplayObject* d) {
    if (d->isA() != kLineSegmentObjectId) return;
    flow::Goto* g = static_cast<LineSegmentObject*>(d)->GotoLine();
    if (!g || g->GetBlock() == block || g->GetTarget() == block) return;
    g->MarkForReroute();
    g->ClearFlags(flow::kHandRouted);
    if (seen.insert(g).second) hit.push_back(g);
  });
  for (flow::Goto* g : hit) kxview::NotifyAllWindows(g, 2, 0);
}

void EditChild::RerouteSegmentTo(DragRecord* drag, int x, int y) {
  auto* s = drag ? dynamic_cast<flow::Segment*>(drag->object) : nullptr;
  if (!s || !s->GetGoto()) return;
  int px, py;
  ScaleToPage(x, y, px, py);
  flow::Goto* g = s->GetGoto();
  g->MoveSegment(s, px, py);
  kxview::NotifyAllWindows(g, 2, 0);
}

flow::DazozEroru* EditChild::AddBlockAt(flow::DazozEroruIcon* icon, int x, int y, const char* name) {
  return AddNamedBlock(icon, x, y, name, false);
}

flow::DazozEroru* EditChild::AddBlockFromIcon(flow::DazozEroruIcon* icon, int x, int y) {
  return AddNamedBlock(icon, x, y, nullptr, Option(kxview::kOptAutoName));
}

// Compares the exact type, so a pane derived from EditChild answers false.
bool EditChild::IsPageEditor() const { return typeid(*this) == typeid(EditChild); }

void EditChild::CloseOpenNoteEdits() {
  // Without an open note edit the selection is left alone.
  if (!m_pEditedNote) return;
  EndNoteEdit();
  ClearSelection();
}

flow::DazozEroru* EditChild::AddNamedBlock(flow::DazozEroruIcon* icon, int x, int y, const char* name,
                                           bool autoName) {
  if (!icon || !m_pPage) return nullptr;
  int px, py;
  ScaleToPage(x, y, px, py);
  char caption[80];
  snprintf(caption, sizeof caption, "Add %.50s Block", icon->GetName() ? icon->GetName() : "");
  std::string tried;
  flow::DazozEroru* b = nullptr;
  // Tries names until the model takes one. A given name gets a single try, a made or typed one may
  // be followed by another; the same name twice in a row ends the loop. Cancelling the dialog or a
  // missing frame host ends it too.
  for (int attempt = 0; !b; ++attempt) {
    std::string use;
    if (name) {
      use = name;
    } else if (autoName) {
      char made[64] = "";
      icon->MakeUniqueName(made);
      use = made;
    } else {
      kxview::FrameHost* f = kxview::Frame();
      int answer = f ? f->AskBlockName(caption, use) : -1;
      if (answer < 0) MessageBoxId(27, "", MB_ICONEXCLAMATION);
      if (answer != 1) return nullptr;
    }
    // A name the model refused once is not offered again.
    if (attempt > 0 && tried == use) break;
    tried = use;
    m_pPage->Activate();
    int refused = 0;
    b = new (std::nothrow) flow::DazozEroru(m_pPage, use.c_str(), icon->GetInfo(), icon, px, py, refused);
    if (!b) {
      MessageBoxId(53, "", MB_ICONEXCLAMATION);
      return nullptr;
    }
    // A refusal means that another name may help, so the loop goes on unless the caller fixed the
    // name. A block that was not refused but has no model handle cannot be helped by a new name,
    // and the call gives up.
    if (refused || !b->GetModelHandle()) {
      bool noTwin = !refused;
      delete b;
      b = nullptr;
      if (noTwin || name) return nullptr;
    }
  }
  if (!b) return nullptr;
  // The block joins the page before the notice that creates its views. Lines under it are rerouted
  // next, and then its views are taken down and rebuilt around UpdateGotos, as after an edit of
  // its properties.
  m_pPage->AddDazozEroru(b);
  kxview::NotifyAllWindows(b, 4, 0);
  RerouteGotosUnderBlock(b);
  kxview::NotifyAllWindows(b, 3, 2);
  b->UpdateGotos(false, false, true);
  kxview::NotifyAllWindows(b, 4, 2);
  return b;
}

int EditChild::SelectObject(UIObject* obj, int replace, int event) {
  // A click on a segment selects its whole goto, so the selection holds gotos and not segments.
  if (auto* s = dynamic_cast<flow::Segment*>(obj)) obj = s->GetGoto();
  auto* block = dynamic_cast<flow::DazozEroru*>(obj);
  if (block && dynamic_cast<flow::GotoBlock*>(m_selection.First())) {
    // With output stubs selected, a click on a block connects them to it instead of selecting it.
    // The list is copied, since the notices and deletions below can change the selection.
    std::vector<UIObject*> stubs = m_selection.Items();
    for (UIObject* o : stubs) {
      auto* gb = dynamic_cast<flow::GotoBlock*>(o);
      if (!gb || !gb->GetBlock()) continue;
      flow::DazozEroru* src = gb->GetBlock();
      const char* label = gb->GetLabel();
      auto stubFlags = [](flow::Goto* g) {
        g->SetFlags(Option(kxview::kOptLabelStubs) ? flow::kLabelStub : flow::kStubbed);
      };
      // An output has one goto, so an old one is dealt with first. A hidden one is left alone; one
      // that already leads to this block is just rerouted, and becomes a full line or, for event
      // 2, a stub. One to another block is replaced, with notice 3 sent while it still exists so
      // that its views can leave it.
      if (flow::Goto* old = src->FindGoto(label)) {
        if (!flow::Goto::GotoIsShown(*old)) continue;
        if (old->GetTarget() == block) {
          old->MarkForReroute();
          old->ClearFlags(flow::kStubbed | flow::kLabelStub);
          if (event == 2) stubFlags(old);
          kxview::NotifyAllWindows(old, 2, 0);
          continue;
        }
        kxview::NotifyAllWindows(old, 3, 0);
        src->DeleteGoto(old);
      }
      if (flow::Goto* g = src->CreateGoto(block, label, false)) {
        if (event == 2) stubFlags(g);
        kxview::NotifyAllWindows(g, 4, 0);
      }
    }
    ClearSelection();
    kxview::Host().RefreshCommands();
    return 0;
  }
  int r = ObjectChild::SelectObject(obj, replace, event);
  kxview::Host().RefreshCommands();
  return r;
}

flow::KXTextUI* EditChild::CreateTextNote() {
  RECT o = m_rcBand;
  // A band drawn past the page's left or top edge is cut off at 0.
  o.left = std::max<LONG>(o.left, 0);
  o.top = std::max<LONG>(o.top, 0);
  RECT p = RectToPage(o);
  FontObject* base = kxview::FindFont("default_textnotes");
  FontObject* font = base ? new (std::nothrow) FontObject("default_textnotes", *base) : nullptr;
  auto* note = new (std::nothrow) flow::KXTextUI(m_pPage, p.left, p.right, p.top, p.bottom, font);
  // The font copy was made for the note and must be freed here if there is no note to take it.
  if (!note) {
    delete font;
    MessageBoxId(53, "", MB_ICONEXCLAMATION);
    return nullptr;
  }
  m_pPage->AddTextNote(note);
  UpdateObject(note, 4, 0);
  return note;
}

// --- router services -------------------------------------------------------------------

void EditChild::GetOutputAnchor(const flow::Goto& g, int& x, int& y, int& exitBase) {
  // All zeros mean that the output has no view in this pane. Otherwise x and y are the stub's
  // centre and exitBase half its width, so x + exitBase lies at its right edge, up to rounding.
  x = y = exitBase = 0;
  flow::DazozEroru* b = g.GetBlock();
  flow::GotoBlock* gb = b ? b->FindGotoBlock(g.GetLabel()) : nullptr;
  DisplayObject* v = gb ? FindView(gb, kGotoBlockObjectId, this) : nullptr;
  if (!v) return;
  const RECT& r = v->m_rcBounds;
  x = ScaleXToPage(r.left + (r.right - r.left) / 2);
  y = ScaleYToPage(r.top + (r.bottom - r.top) / 2);
  exitBase = ScaleXToPage((r.right - r.left) / 2);
}

void EditChild::GetBlockEntry(const flow::DazozEroru& block, int& x, int& y, int& clear1, int& clear2) {
  x = y = clear1 = clear2 = 0;
  auto* v = static_cast<DazozEroruObject*>(FindView(const_cast<flow::DazozEroru*>(&block), kDazozEroruObjectId, this));
  if (!v) return;
  const RECT& icon = v->IconRect();
  x = ScaleXToPage(icon.left);
  y = ScaleYToPage(icon.top + (icon.bottom - icon.top) / 2);
  // How far the name and type text reach out to the left of the icon, which a line arriving at the
  // icon's left side may have to avoid. With the icon at 100 and the name at 83 that is 17 logical
  // units, converted to page units; a text narrower than the icon gives 0.
  clear1 = std::max(0, ScaleXToPage(icon.left - v->NameRect().left));
  clear2 = std::max(0, ScaleXToPage(icon.left - v->TypeRect().left));
  if (clear1 < 1) clear1 = 0;
  if (clear2 < 1) clear2 = 0;
}

RECT EditChild::BlockRect(const flow::DazozEroru& block) {
  int x, y;
  // Computed from the stored position and not from a view, so it works without one, and it spans
  // the full label width however short the name is.
  ScaleToView(block.GetX(), block.GetY(), x, y);
  return RectToPage(BlockRectAt(x, y));
}

bool EditChild::RoutePump() { return kxview::PumpDuringSearch(); }

void EditChild::RouteProgress() {
  if (StatusLineChild* s = StatusLineChild::Current()) s->AppendText(2, ".", kxview::ShowRouteProgressNow());
}
