/*
 * Draws the parts of a page and answers the mouse over them: a block with its branch lines and
 * output stubs, and a line's segments, joints and target label. The rectangles come from the pane
 * in logical units; blocks and labels measure their text again at each drawing and correct their
 * own bounds. Stubs, segments and joints also register with a second model object, the block or
 * the goto, so that a notice about either one finds them. Edits by double-click are bracketed by
 * notices to all windows, which can destroy the very view that handles the click.
 */
#include <view/displayobjects.h>
#include <view/editchild.h>
#include <view/viewhost.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/icons.h>
#include <flow/program.h>
#include <flow/textnote.h>

#include <kx/named.h>
#include <kx/uihelp.h>
#include <kxmodel/qrb.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "named_sets.h"

namespace {

EditChild* Editor(ObjectChild* pane) { return dynamic_cast<EditChild*>(pane); }

// Selects a pen for the life of the scope.
class UsePen {
 public:
  // The pen stays the caller's: the destructor only puts the previous one back, so the pen must
  // live longer than the scope.
  UsePen(HDC dc, HPEN pen) : dc_(dc), old_(SelectObject(dc, pen)) {}
  ~UsePen() { SelectObject(dc_, old_); }
  UsePen(const UsePen&) = delete;
  UsePen& operator=(const UsePen&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The pane font selected while a display object draws or measures.
class UseFont {
 public:
  // A null font leaves the context as it is, and the null old_ then tells the destructor that
  // there is nothing to restore.
  UseFont(HDC dc, FontObject* f) : dc_(dc), old_(f ? SelectObject(dc, f->m_hFont) : nullptr) {}
  ~UseFont() {
    if (old_) SelectObject(dc_, old_);
  }
  UseFont(const UseFont&) = delete;
  UseFont& operator=(const UseFont&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Text widths of the labels, measured once per text and font.
int TextWidth(HDC dc, HFONT font, const std::string& text) {
  // The caller must already have this font selected in dc: the handle serves only as part of the
  // key, while the measuring uses whatever the context holds. Callers therefore pass
  // CurrentFont(dc).
  struct Key {
    HFONT font;
    std::string text;
    bool operator==(const Key& o) const { return font == o.font && text == o.text; }
  };
  struct Hash {
    size_t operator()(const Key& k) const { return std::hash<std::string>()(k.text) ^ size_t(k.font); }
  };
  static std::unordered_map<Key, int, Hash> cache;
  if (text.empty()) return 0;
  Key k{font, text};
  auto it = cache.find(k);
  if (it != cache.end()) return it->second;
  SIZE sz{0, 0};
  GetTextExtentPoint32A(dc, text.data(), int(text.size()), &sz);
  cache.emplace(std::move(k), int(sz.cx));
  return int(sz.cx);
}

HFONT CurrentFont(HDC dc) { return HFONT(GetCurrentObject(dc, OBJ_FONT)); }

// Icons drawn from a cache of bitmaps made at the size they show.
void DrawIcon(HDC dc, BitmapObject* bmp, const RECT& r, int zoom) {
  // The rectangle is logical, but the cached bitmap is made in the pixels it will cover: a 32 unit
  // icon at 35 % gives MulDiv(32, 35, 100) = 11 pixels. The lower limit of 1 keeps a tiny icon
  // from asking for an empty bitmap. If no scaled bitmap can be had, the original is stretched
  // instead.
  if (!bmp) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  int dw = std::max(1, MulDiv(w, zoom, 100)), dh = std::max(1, MulDiv(h, zoom, 100));
  HBITMAP scaled = bmp->GetScaled(dw, dh);
  if (!scaled) {
    DrawStretchedBitmap(dc, bmp, &r, 0);
    return;
  }
  // One memory context serves all icons. The bitmap must be deselected after the copy, because GDI
  // lets a bitmap be selected into one context at a time and will not delete it while it is
  // selected.
  static HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, scaled);
  StretchBlt(dc, r.left, r.top, w, h, mem, 0, 0, dw, dh, SRCCOPY);
  SelectObject(mem, old);
}

// The block's own type name wins over the one in its info. The result is never null, so callers
// may pass it straight to strlen and strcmp.
const char* TypeNameOf(const flow::DazozEroru* b) {
  if (const char* t = b->GetTypeName()) return t;
  const DazozEroruInfo* info = b->GetInfo();
  return info && info->Name ? info->Name : "";
}

// A null goto counts as not stubbed, so a caller that goes on to use the goto has to test the
// pointer as well.
bool IsStubbed(const flow::Goto* g) { return g && g->TestFlags(flow::kStubbed | flow::kLabelStub); }

}  // namespace

namespace kxview {

// Gives the first line of a description, cut at the carriage return or after 127 characters; null
// gives an empty string. The buffer is shared, so the text holds until the next call.
const char* BlockHoverText(const char* description) {
  static char buf[128];
  buf[0] = 0;
  if (!description) return buf;
  size_t n = 0;
  while (description[n] && description[n] != '\r' && n < sizeof buf - 1) ++n;
  memcpy(buf, description, n);
  buf[n] = 0;
  return buf;
}

// Flattens a note to one line without changing its length. At a line feed both it and the
// character before it become blanks, which swallows the carriage return of a Windows line end:
// "a\r\nb" becomes "a", two blanks, "b". The pointer holds until the next call.
const char* NoteHoverText(const char* text) {
  static std::string buf;
  buf = text ? text : "";
  for (size_t i = 0; i < buf.size(); ++i) {
    if (buf[i] == '\t') buf[i] = ' ';
    if (buf[i] == '\n') {
      buf[i] = ' ';
      if (i > 0) buf[i - 1] = ' ';
    }
  }
  return buf.c_str();
}

}  // namespace kxview

// --- DazozEroruObject --------------------------------------------------------------

DazozEroruObject::DazozEroruObject(ObjectChild* pane, flow::DazozEroru* block, const RECT& bounds)
    : DisplayObject(pane, block, bounds) {
  // The layout runs in the constructor because CreateBlockViews reads the icon rectangle right
  // afterwards to place the outputs. The font must be selected first, since Layout measures with
  // the context's current font.
  HDC dc = pane->MeasureDC();
  UseFont f(dc, pane->GetFont());
  Layout(dc);
}

flow::DazozEroru* DazozEroruObject::Block() const { return static_cast<flow::DazozEroru*>(m_pModel); }

void DazozEroruObject::Layout(HDC dc) {
  EditChild* e = Editor(m_pPane);
  // The fallback measures 10, 2 and 32 apply when the pane is not an EditChild. Each row below
  // starts at the bottom of the one above plus the gap, so name, icon and type must be placed in
  // this order.
  const int L = e ? e->LineHeight() : 10, G = e ? e->Gap() : 2, S = e ? e->IconWidth() : 32;
  flow::DazozEroru* b = Block();
  HFONT font = CurrentFont(dc);
  RECT outer{m_rcBounds.left, m_rcBounds.top, m_rcBounds.right, m_rcBounds.top + L};
  CenterRect(&outer, TextWidth(dc, font, b->GetName()) + 2, 0, &m_rcName);
  outer = RECT{m_rcBounds.left, m_rcName.bottom + G, m_rcBounds.right, m_rcName.bottom + G + S};
  CenterRect(&outer, S, 0, &m_rcIcon);
  // A long name stops short of the output column (it is written clipped),
  // narrowed around the icon's centre as it was centred.
  if (e) {
    // The column is measured from the icon's right edge, so the icon has to be placed already;
    // INT_MAX means no outputs and no limit. With the icon at 100 to 132 the centre is 116; a
    // column at 150 and a name reaching 170 give half = max(16, 33) = 33, and the name runs from
    // 83 to 149. It never gets narrower than the icon.
    const int column = e->OutputColumnLeft(b, m_rcIcon);
    const int centre = (m_rcIcon.left + m_rcIcon.right) / 2;
    if (column != INT_MAX && m_rcName.right > column - 1) {
      const int half = std::max(S / 2, column - 1 - centre);
      m_rcName.left = centre - half;
      m_rcName.right = centre + half;
    }
  }
  outer = RECT{m_rcBounds.left, m_rcIcon.bottom + G, m_rcBounds.right, m_rcIcon.bottom + G + L};
  CenterRect(&outer, TextWidth(dc, font, TypeNameOf(b)) + 2, 0, &m_rcType);
  // The three rows share one centre, so the one that starts furthest left is also the widest, and
  // its sides become the block's bounds. The next Layout centres within these bounds and so keeps
  // the same axis.
  const RECT* least = &m_rcName;
  if (m_rcIcon.left < least->left) least = &m_rcIcon;
  if (m_rcType.left < least->left) least = &m_rcType;
  m_rcBounds.left = least->left;
  m_rcBounds.right = least->right;
}

void DazozEroruObject::Draw(HDC dc, const PrintPlacement*, const RECT*) {
  // Laying out again at each drawing picks up a name, type or font that changed since the view was
  // made. It must follow the font selection.
  UseFont font(dc, m_pPane->GetFont());
  Layout(dc);
  flow::DazozEroru* b = Block();
  int oldMode, oldBk = 0;
  COLORREF oldText;
  bool opaque = true;
  COLORREF bk = 0;
  // The order decides which mark shows: a current block that is also marked or selected gets the
  // current colour, and a marked one hides its selection. With none of the three the text is drawn
  // transparently and the background colour is left untouched, so it is restored only in the
  // opaque case.
  if (b->flags & flow::kCurrentMark)
    bk = kxview::BrushColor("dazozeroru_current", RGB(0, 128, 0));
  else if (b->flags & flow::kMarked)
    bk = kxview::BrushColor("dazozeroru_breakpoint", RGB(255, 0, 0));
  else if (m_pPane->IsSelected(b))
    bk = GetSysColor(COLOR_ACTIVECAPTION);
  else
    opaque = false;
  if (opaque) {
    oldMode = SetBkMode(dc, OPAQUE);
    oldBk = int(SetBkColor(dc, bk));
    oldText = SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  } else {
    oldMode = SetBkMode(dc, TRANSPARENT);
    oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  }
  const char* name = b->GetName();
  // Clipped because Layout may have made the rectangle narrower than the text. The offset of 1
  // centres the text in a rectangle measured 2 wider than it.
  ExtTextOutA(dc, m_rcName.left + 1, m_rcName.top, ETO_CLIPPED, &m_rcName, name, UINT(strlen(name)), nullptr);
  const char* type = TypeNameOf(b);
  TextOutA(dc, m_rcType.left + 1, m_rcType.top, type, int(strlen(type)));
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
  if (opaque) SetBkColor(dc, COLORREF(oldBk));
  if (flow::DazozEroruIcon* icon = b->GetIcon()) DrawIcon(dc, icon->GetBitmap(), m_rcIcon, m_pPane->GetZoom());
  // The icon's frame: grey when the block is finished, pink when not. The
  // block's finished test runs for each drawing (and keeps its answer in the
  // model), so the frame follows the gotos the user has drawn since.
  b->UpdateFinishedState();
  UsePen pen(dc, kxview::PenOr(b->IsFinished() ? "gray_frame" : "pink_frame", BLACK_PEN));
  const RECT& r = m_rcIcon;
  POINT frame[5] = {{r.right, r.top}, {r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
  Polyline(dc, frame, 5);
}

// The bounds serve as a quick rejection; after that one of the three parts must be met, so the
// empty corners beside the icon do not count as the block. ContainsPoint follows the same rule,
// but through PtInRect, which leaves out the right and bottom edges.
int DazozEroruObject::IntersectsRect(const RECT& r) const {
  return RectsMeet(m_rcBounds, r) && (RectsMeet(m_rcName, r) || RectsMeet(m_rcIcon, r) || RectsMeet(m_rcType, r));
}

int DazozEroruObject::ContainsPoint(int x, int y) const {
  POINT p{x, y};
  return PtInRect(&m_rcIcon, p) || PtInRect(&m_rcName, p) || PtInRect(&m_rcType, p);
}

const char* DazozEroruObject::GetHoverText() {
  if (dynamic_cast<flow::GotoBlock*>(m_pPane->Selection().First()))
    return "Click to connect selected output to this Block.";
  return kxview::BlockHoverText(Block()->GetDescription());
}

int DazozEroruObject::OnMouse(int x, int y, int event) {
  flow::DazozEroru* b = Block();
  // Captures the block and not this view: notice 3 takes the views of the block and its outgoing
  // lines away, perhaps including this one. UpdateGotos runs between the two notices so that
  // notice 4 builds views for the new set of gotos. Without a change a plain redraw is enough.
  auto edit = [b]() {
    bool changed = false;
    b->EditProperties(changed);
    if (changed) {
      kxview::NotifyAllWindows(b, 3, 2);
      b->UpdateGotos(false, true, false);
      kxview::NotifyAllWindows(b, 4, 2);
    } else {
      kxview::NotifyAllWindows(b, 1, 0);
    }
    return 1;
  };
  switch (event) {
    case kMouseLeftDblClk: return edit();
    case kMouseCtrlLeftDblClk:
      if (b->GetType() == flow::kPageCallType) {
        flow::Program* prog = b->GetProgram();
        flow::Page* page = prog ? prog->FindPage(TypeNameOf(b)) : nullptr;
        // FindPage's answer must also match the type name exactly, in case too. If it does not, or
        // no window can show the page, the double-click opens the block's properties instead.
        if (page && strcmp(page->GetName(), TypeNameOf(b)) == 0 && kxview::Host().ShowPage(page)) return 1;
        return edit();
      }
      if (b->GetType() == flow::kCustomType) return qrbOpenCustomPB(TypeNameOf(b));
      return edit();
    case kMouseRightDblClk: return 1;
    default: (void)x, (void)y; return 0;
  }
}

// --- BranchObject ------------------------------------------------------------------

BranchObject::BranchObject(ObjectChild* pane, flow::DazozEroru* block, const RECT& bounds, POINT start,
                           const std::vector<POINT>& ends)
    : DisplayObject(pane, block, bounds), m_ptStart(start), m_ends(ends) {}

void BranchObject::Draw(HDC dc, const PrintPlacement* pl, const RECT*) {
  if (m_ends.empty()) return;
  // When printing, everything shifts by a fixed amount: placement values 10, 20, 100, 80 give dx =
  // 100 / 2 - 10 = 40 and dy = 80 / 2 - 20 = 20. On the screen the shift is 0.
  int dx = 0, dy = 0;
  if (pl) {
    dx = pl->values[2] / 2 - pl->values[0];
    dy = pl->values[3] / 2 - pl->values[1];
  }
  const int sx = m_ptStart.x + dx, sy = m_ptStart.y + dy;
  // The x of the vertical trunk, halfway between icon and stubs: bounds from 132 to 150 put it at
  // 141.
  const int m = m_rcBounds.left + (m_rcBounds.right - m_rcBounds.left) / 2 + dx;
  const POINT e0{m_ends.front().x + dx, m_ends.front().y + dy}, en{m_ends.back().x + dx, m_ends.back().y + dy};
  // The three system-colour pens, made once for the run.
  static const HPEN F = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  static const HPEN H = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  static const HPEN D = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, D);
  auto line = [dc](HPEN pen, int x1, int y1, int x2, int y2) {
    SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  };
  // Draws one horizontal stroke per output from the trunk to its stub. LineTo leaves out its last
  // pixel, so an extra of 1 makes the stroke cover the end point's own x.
  auto each = [&](HPEN pen, int fromX, int ofs, int extra) {
    for (const POINT& p : m_ends) line(pen, fromX, p.y + dy + ofs, p.x + dx + extra, p.y + dy + ofs);
  };
  // The order matters, as later strokes paint over earlier ones. Highlight and face strokes of an
  // inner arm cross the trunk's shadow at m + 1 and open it, so the arm looks joined to the trunk;
  // the last shadow stroke closes the trunk's lower end.
  line(D, sx + 1, sy + 1, m - 1, sy + 1);
  line(D, m + 1, e0.y + 1, m + 1, en.y - 1);
  each(D, m + 1, 1, 1);
  line(H, sx + 1, sy - 1, m - 1, sy - 1);
  line(H, m - 1, e0.y - 2, m - 1, en.y + 2);
  each(H, m + 1, -1, 1);
  line(F, sx + 1, sy - 2, m - 1, sy - 2);
  line(F, m - 2, e0.y - 2, m - 2, en.y + 2);
  line(F, m - 2, e0.y - 2, m + 1, e0.y - 2);
  each(F, m + 1, -2, 1);
  line(F, sx + 1, sy, m - 2, sy);
  line(F, m, e0.y, m, en.y);
  each(F, m, 0, 0);
  line(D, m - 2, en.y + 1, m + 1, en.y + 1);
  SelectObject(dc, old);
}

// --- GotoBlockObject ---------------------------------------------------------------

GotoBlockObject::GotoBlockObject(ObjectChild* pane, flow::GotoBlock* stub, const RECT& bounds, flow::DazozEroru* block)
    : DisplayObject(pane, stub, bounds), m_pBlock(block) {
  // Registering with the block too lets a notice about the block reach its stubs; Represents
  // answers for both objects to match. The destructor must undo this, as the base class takes only
  // the stub's own registration back.
  if (m_pBlock) m_pBlock->AddDisplayObject(this);
}

GotoBlockObject::~GotoBlockObject() {
  if (m_pBlock) m_pBlock->RemoveDisplayObject(this);
}

flow::GotoBlock* GotoBlockObject::Stub() const { return static_cast<flow::GotoBlock*>(m_pModel); }

int GotoBlockObject::Represents(UIObject* obj) const { return obj == m_pModel || obj == m_pBlock; }

void GotoBlockObject::Draw(HDC dc, const PrintPlacement*, const RECT* clip) {
  flow::GotoBlock* stub = Stub();
  bool selected = m_pPane->IsSelected(stub);
  if (IsSquare()) {
    FillRect(dc, &m_rcBounds,
             kxview::BrushOr(selected ? "selected_gotoblock" : "normal_gotoblock", selected ? WHITE_BRUSH : BLACK_BRUSH));
    return;
  }
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // Either of the bits 0x1 and 0x10 gives the plain button face; with neither the stub is hatched.
  // A stub without a block counts as 1 and stays plain.
  unsigned status = m_pBlock ? qrbSDOIsOutputOptionalApplicable(m_pBlock->GetType(), m_pBlock->GetModelHandle(),
                                                                stub->GetLabel())
                             : 1u;
  if (status & (0x1 | 0x10)) {
    FillRect(dc, &m_rcBounds, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    // A required output without a goto: magenta hatch on button face.
    static HBITMAP hatch = [] {
      const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
      return CreateBitmap(8, 8, 1, 1, rows);
    }();
    static const HBRUSH br = CreatePatternBrush(hatch);
    // A monochrome pattern brush takes its two colours from the context's text and background
    // colours at the moment of filling, so both are set before FillRect and put back after it.
    COLORREF oldText = SetTextColor(dc, RGB(255, 0, 255));
    COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &m_rcBounds, br);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
  }
  static const HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  static const HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  // The first pen draws the bottom and right edges, the second goes on from the top right corner
  // along the top and left. Swapping them makes a selected stub look pressed in.
  HPEN first = selected ? light : shadow, second = selected ? shadow : light;
  const RECT& r = m_rcBounds;
  HGDIOBJ old = SelectObject(dc, first);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.right, r.bottom - 1);
  LineTo(dc, r.right, r.top);
  SelectObject(dc, second);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.left, r.bottom - 1);
  SelectObject(dc, old);
  if (stub->HasLabel()) {
    EditChild* e = Editor(m_pPane);
    UseFont font(dc, m_pPane->GetFont());
    COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // With right alignment the x passed to ExtTextOutA is where the label ends, so a short label
    // sits against the right edge, less the margin.
    UINT oldAlign = SetTextAlign(dc, TA_RIGHT | TA_TOP);
    RECT cr = r;
    if (clip) IntersectRect(&cr, &r, clip);
    const char* label = stub->GetLabel();
    ExtTextOutA(dc, r.right - (e ? e->TextMargin() : 2), r.top, ETO_CLIPPED, &cr, label, UINT(strlen(label)), nullptr);
    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldText);
  }
  SetBkMode(dc, oldMode);
}

const char* GotoBlockObject::GetHoverText() {
  if (m_pPane->Selection().First() == m_pModel) return "Select Block to connect to.";
  return "Click to connect this output to a Block.";
}

// --- LineSegmentObject -------------------------------------------------------------

LineSegmentObject::LineSegmentObject(ObjectChild* pane, flow::Segment* seg, const RECT& bounds, bool horizontal)
    : DisplayObject(pane, seg, bounds), m_pGoto(seg->GetGoto()), m_bHorizontal(horizontal) {
  if (m_pGoto) m_pGoto->AddDisplayObject(this);
}

LineSegmentObject::~LineSegmentObject() {
  if (m_pGoto) m_pGoto->RemoveDisplayObject(this);
}

flow::Segment* LineSegmentObject::Seg() const { return static_cast<flow::Segment*>(m_pModel); }

int LineSegmentObject::Represents(UIObject* obj) const { return obj == m_pModel || obj == m_pGoto; }

void LineSegmentObject::Draw(HDC dc, const PrintPlacement*, const RECT*) {
  // While a drag is on, the selected line goes back to its ordinary pen. That is why
  // EditChild::OnDragMove and OnDragEnd ask for it to be redrawn.
  bool selected = m_pPane->IsSelected(m_pGoto) && m_pPane->GetMouseMode() != kMouseDragging;
  const char* name = selected ? "selected_goto" : IsStubbed(m_pGoto) ? "stub_goto" : "normal_goto";
  UsePen pen(dc, kxview::PenOr(name, BLACK_PEN));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  const RECT& r = m_rcBounds;
  if (m_bHorizontal) {
    // The rectangle is wider than the line so that it can be hit; the line itself runs along its
    // middle, as SegmentRect laid it out.
    int y = r.top + (r.bottom - r.top) / 2;
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, r.right + (selected ? 0 : 1), y);
  } else {
    int x = r.left + (r.right - r.left) / 2;
    MoveToEx(dc, x, r.top, nullptr);
    LineTo(dc, x, r.bottom);
  }
  SetBkMode(dc, oldMode);
}

int LineSegmentObject::OnMouse(int x, int y, int event) {
  if (event != kMouseLeftDblClk || IsStubbed(m_pGoto) || !m_pPane->ReClick() || !m_pGoto) return 0;
  int px, py;
  m_pPane->ScaleToPage(x, y, px, py);
  // Everything needed later is copied to locals, and the point is converted while the pane can
  // still be reached, because notice 5 destroys this view. No member may be used after it. Notice
  // 6 builds views for the new set of segments.
  flow::Goto* g = m_pGoto;
  flow::Segment* s = Seg();
  kxview::NotifyAllWindows(g, 5, 0);  // this object is gone now
  g->SplitSegment(s, px, py);
  kxview::NotifyAllWindows(g, 6, 0);
  kxview::Host().SetStatusText(nullptr, false);
  return 1;
}

const char* LineSegmentObject::GetHoverText() {
  // A line that is not selected, or is a stub, tells where it leads. A selected one explains the
  // next click, and says nothing when several objects are selected.
  if (!m_pPane->IsSelected(m_pGoto) || IsStubbed(m_pGoto)) {
    static char buf[600];
    flow::DazozEroru* t = m_pGoto ? m_pGoto->GetTarget() : nullptr;
    snprintf(buf, sizeof buf, "Connected to: %s / %s", t ? TypeNameOf(t) : "", t ? t->GetName() : "");
    return buf;
  }
  if (m_pPane->ReClick()) return "Double click to break line into separate segments for rerouting.";
  if (m_pPane->Selection().Count() == 1)
    return "Click again to break line into smaller lines or drag line to manually reroute.";
  return nullptr;
}

const char* LineSegmentObject::GetClickText() {
  if (IsStubbed(m_pGoto)) return nullptr;
  if (m_pPane->ReClick()) return "Double click to break line into separate segments for rerouting.";
  return "Click again to break line into smaller lines or drag line to manually reroute.";
}

bool LineSegmentObject::GetLineFacts(LineFacts& f) const {
  if (!m_pGoto) return false;
  const flow::Segment* s = Seg();
  f.source = m_pGoto->GetBlock();
  f.target = m_pGoto->GetTarget();
  f.pending = m_pGoto->IsReroutePending();
  f.arrival = s->IsArrival();
  f.fromX = s->from_x, f.fromY = s->from_y, f.toX = s->to_x, f.toY = s->to_y;
  return true;
}

// --- LineBlockObject ---------------------------------------------------------------

LineBlockObject::LineBlockObject(ObjectChild* pane, flow::Segment* seg, const RECT& bounds)
    : DisplayObject(pane, seg, bounds), m_pGoto(seg->GetGoto()) {
  if (m_pGoto) m_pGoto->AddDisplayObject(this);
}

LineBlockObject::~LineBlockObject() {
  if (m_pGoto) m_pGoto->RemoveDisplayObject(this);
}

int LineBlockObject::Represents(UIObject* obj) const { return obj == m_pModel || obj == m_pGoto; }

void LineBlockObject::Draw(HDC dc, const PrintPlacement*, const RECT*) {
  // The joint shows only on a selected line that was clicked again and is not being dragged. It
  // keeps its rectangle at other times, and OnMouse makes the same tests so that an invisible
  // joint does not act.
  if (!m_pPane->IsSelected(m_pGoto) || IsStubbed(m_pGoto) || !m_pPane->ReClick() ||
      m_pPane->GetMouseMode() == kMouseDragging)
    return;
  FillRect(dc, &m_rcBounds, kxview::BrushOr("goto_line_block", BLACK_BRUSH));
}

int LineBlockObject::OnMouse(int, int, int event) {
  if (event != kMouseLeftDblClk || !m_pPane->ReClick() || IsStubbed(m_pGoto) || !m_pGoto) return 0;
  flow::Goto* g = m_pGoto;
  flow::Segment* s = static_cast<flow::Segment*>(m_pModel);
  kxview::NotifyAllWindows(g, 5, 0);
  g->JoinSegment(s);
  kxview::NotifyAllWindows(g, 6, 0);
  kxview::Host().SetStatusText(nullptr, false);
  return 1;
}

const char* LineBlockObject::GetHoverText() {
  if (!m_pPane->IsSelected(m_pGoto) || IsStubbed(m_pGoto)) return nullptr;
  if (m_pPane->ReClick()) return "Double click to remove break and join line segments.";
  if (m_pPane->Selection().Count() == 1) return "Click again to add/remove line segments for rerouting.";
  return nullptr;
}

const char* LineBlockObject::GetClickText() {
  if (IsStubbed(m_pGoto)) return nullptr;
  if (m_pPane->ReClick()) return "Double click to remove break and join line segments.";
  return "Click again to break line into smaller lines or drag line to manually reroute.";
}

// --- LineLabelObject ---------------------------------------------------------------

LineLabelObject::LineLabelObject(ObjectChild* pane, flow::Goto* g, const RECT& bounds)
    : DisplayObject(pane, g, bounds) {}

void LineLabelObject::Draw(HDC dc, const PrintPlacement*, const RECT* clip) {
  auto* g = static_cast<flow::Goto*>(m_pModel);
  flow::DazozEroru* t = g->GetTarget();
  const char* name = t ? t->GetName() : "";
  UseFont font(dc, m_pPane->GetFont());
  // The label's width follows the target's present name, which may have changed since the view was
  // made; the background is filled to the new width.
  m_rcBounds.right = m_rcBounds.left + TextWidth(dc, CurrentFont(dc), name);
  FillRect(dc, &m_rcBounds, kxview::BrushOr("goto_label_background", WHITE_BRUSH));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT cr = m_rcBounds;
  UINT opts = ETO_CLIPPED;
  // If the clip misses the label, IntersectRect empties cr and the text is clipped away
  // altogether. If it meets it, the common part is also filled with the context's background
  // colour.
  if (clip && IntersectRect(&cr, &m_rcBounds, clip)) opts |= ETO_OPAQUE;
  ExtTextOutA(dc, m_rcBounds.left, m_rcBounds.top, opts, &cr, name, UINT(strlen(name)), nullptr);
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
}

bool LineLabelObject::GetLineFacts(LineFacts& f) const {
  // The model here is the goto itself. A label has no segment, so the arrival flag and the end
  // points in the facts stay as the caller had them.
  auto* g = static_cast<const flow::Goto*>(m_pModel);
  f.source = g->GetBlock();
  f.target = g->GetTarget();
  f.pending = g->IsReroutePending();
  return true;
}
