// The list view, in large icons and in report form.
// The control draws itself with the layer's own GDI into its window.
#include "commctrl_impl.h"

#include <win/uiqt.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace winui::commctl {

// Keeps the items, columns, images and colours of a list view per window and turns window messages
// into changes, drawing and notifications to the parent. LvProc offers a message to LvInput,
// LvItemContent, LvItemPlace and LvColumns in turn and handles the rest itself. Positions are
// worked out afresh from the same geometry functions for drawing, hit tests and rectangle queries,
// so these agree. State sits in the map behind Lvs(), set up at WM_NCCREATE and erased at
// WM_NCDESTROY. A notification can run parent code that changes the list or destroys the window,
// so state is often looked up and checked again after one.
struct LvSub {
  std::string text;
  bool callback = false;
};

// A column's place in the vector sets where it is drawn, while sub says which of an item's texts
// it shows. Column 0 shows the label whatever its sub is.
struct LvColumn {
  std::string text;
  int fmt = LVCFMT_LEFT;
  int cx = 0;
  int sub = 0;
};

struct LvItem {
  std::string text;
  // When true the text is left empty and LvText asks the parent for it each time it is needed.
  bool callback = false;
  std::map<int, LvSub> subs;  // by sub-item number, from 1
  int image = 0;
  LPARAM param = 0;
  // Holds the selected and focused bits together with the one-based state image number in the
  // LVIS_STATEIMAGEMASK bits.
  UINT state = 0;
  POINT pos{0, 0};
  // Until this is set, pos is ignored and LvPos derives the cell from the item's index.
  bool placed = false;
};

struct LvData {
  std::vector<LvItem> items;
  // WM_DESTROY destroys these lists unless the window has LVS_SHAREIMAGELISTS, in which case the
  // caller keeps ownership.
  HIMAGELIST normal = nullptr, small = nullptr, stateList = nullptr;
  COLORREF bk = 0xFFFFFF, text = 0, textBk = 0xFFFFFF;
  // Zero means not set, and LvSpacing then derives the value from the icon size.
  int spacingX = 0, spacingY = 0;
  // True from a button press on the list area until the release, the start of a drag or the loss
  // of capture. pressItem is then the item pressed, or -1 for the background.
  bool pressed = false;
  int pressItem = -1;
  POINT pressPt{0, 0};
  std::vector<LvColumn> columns;
  int pressColumn = -1;  // header button held down
  int anchor = -1;       // where a shift range starts
};

// The view type is a number within the masked bits, so it is compared whole: LVS_LIST is 3 and
// contains the bit of LVS_REPORT, which is 1. Views other than report get the icon layout.
bool LvIsReport(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT; }

// Report-form geometry: a header row of the font's height plus 6 (none with
// LVS_NOCOLUMNHEADER), rows of the font's height plus 2 or the tallest small or
// state image, and cells whose text is inset by kLvPad on each side.
constexpr int kLvPad = 6;

// Sizes in pixels. An image size left at zero gives its slot no width, so the label moves left to
// fill it.
struct LvMetrics {
  int header = 0, row = 0;
  SIZE stateImg{0, 0}, smallImg{0, 0};
};

// The control's font must be selected while measuring, or the metrics would be those of the DC's
// default font. With a font height of 13 and 16-pixel small images the header is 19 high and a row
// is max(15, 0, 16) = 16.
LvMetrics LvReportMetrics(HWND h, LvData& d) {
  LvMetrics m;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  int cx = 0, cy = 0;
  if (d.stateList && ImageList_GetIconSize(d.stateList, &cx, &cy)) m.stateImg = SIZE{cx, cy};
  if (d.small && ImageList_GetIconSize(d.small, &cx, &cy)) m.smallImg = SIZE{cx, cy};
  m.header = (GetWindowLongA(h, GWL_STYLE) & LVS_NOCOLUMNHEADER) ? 0 : tm.tmHeight + 6;
  m.row = std::max({int(tm.tmHeight) + 2, int(m.stateImg.cy), int(m.smallImg.cy)});
  return m;
}

// Adds up the widths before column c. A c at or past the end gives the full width of the columns,
// which LvReportRect and LvHit rely on.
int LvColumnLeft(const LvData& d, int c) {
  int x = 0;
  for (int k = 0; k < c && k < int(d.columns.size()); ++k) x += d.columns[size_t(k)].cx;
  return x;
}

// Each column owns its left edge but not its right one. With widths 50 and 70, x = 49 gives 0, x =
// 50 gives 1 and x = 120 gives -1. A column of zero width can't be hit.
int LvColumnAt(const LvData& d, int x) {
  int left = 0;
  for (int k = 0; k < int(d.columns.size()); ++k) {
    int right = left + d.columns[size_t(k)].cx;
    if (x >= left && x < right) return k;
    left = right;
  }
  return -1;
}

// The state image slot, the small icon slot and the label of column 0.
RECT LvReportRect(HWND h, LvData& d, int i, int code) {
  LvMetrics m = LvReportMetrics(h, d);
  // With a header of 19 and rows of 16, item 2 runs from y = 51 to y = 67.
  int top = m.header + i * m.row, bottom = top + m.row;
  int width = LvColumnLeft(d, int(d.columns.size()));
  int col0 = d.columns.empty() ? 0 : d.columns[0].cx;
  int stateRight = m.stateImg.cx;
  int iconRight = stateRight + m.smallImg.cx;
  if (code == LVIR_ICON) return RECT{stateRight, top, iconRight, bottom};
  // If column 0 is narrower than its image slots the label becomes empty instead of having its
  // right edge left of its left edge.
  if (code == LVIR_LABEL) return RECT{iconRight, top, std::max(iconRight, col0), bottom};
  if (code == -1) return RECT{0, top, stateRight, bottom};  // the state image
  return RECT{0, top, width, bottom};
}

std::map<HWND, LvData>& Lvs() {
  // The map is never freed, so it stays usable for messages that come late in process exit.
  // Entries keep their address while others are added, so an LvData reference lasts until its own
  // window is erased. Indexing with an unknown window would add an entry, which is why some
  // callers check count first.
  static auto* m = new std::map<HWND, LvData>;
  return *m;
}

// Without a normal image list the cells are still laid out for 32 by 32 icons.
SIZE LvIcon(LvData& d) {
  int w = 32, ht = 32;
  if (d.normal) ImageList_GetIconSize(d.normal, &w, &ht);
  return SIZE{w, ht};
}

// Icon cells: each side the icon's plus 43 pixels unless set by the caller
// (75 for the standard 32-pixel icons).
SIZE LvSpacing(LvData& d) {
  SIZE ic = LvIcon(d);
  return SIZE{d.spacingX > 0 ? d.spacingX : ic.cx + 43, d.spacingY > 0 ? d.spacingY : ic.cy + 43};
}

// Returns the top left corner of an item's cell. Unplaced icons flow in rows by index: with a
// client width of 320 and cells of 75 there are 4 to a row, so item 5 sits at (75, 75). Because
// this follows the current client width, resizing reflows them. A placed item still uses up its
// index in the flow.
POINT LvPos(HWND h, LvData& d, int i) {
  if (LvIsReport(h)) {
    RECT r = LvReportRect(h, d, i, LVIR_BOUNDS);
    return POINT{r.left, r.top};
  }
  LvItem& it = d.items[size_t(i)];
  if (it.placed) return it.pos;
  RECT cr;
  GetClientRect(h, &cr);
  SIZE sp = LvSpacing(d);
  // The inner limit prevents a division by zero, and the outer one keeps one column when the
  // client area is narrower than a cell.
  int cols = std::max<int>(1, (cr.right - cr.left) / std::max<int>(1, sp.cx));
  return POINT{(i % cols) * sp.cx, (i / cols) * sp.cy};
}

RECT LvRect(HWND h, LvData& d, int i, int code) {
  if (LvIsReport(h)) return LvReportRect(h, d, i, code);
  POINT p = LvPos(h, d, i);
  SIZE sp = LvSpacing(d), ic = LvIcon(d);
  // The icon is centred across the cell, 2 pixels from its top. In a 75-pixel cell a 32-pixel icon
  // starts at (75 - 32) / 2 = 21 and the label starts at y = 36.
  RECT icon{p.x + (sp.cx - ic.cx) / 2, p.y + 2, p.x + (sp.cx - ic.cx) / 2 + ic.cx, p.y + 2 + ic.cy};
  RECT label{p.x + 2, icon.bottom + 2, p.x + sp.cx - 2, p.y + sp.cy - 2};
  if (code == LVIR_ICON) return icon;
  if (code == LVIR_LABEL) return label;
  return RECT{p.x, p.y, p.x + sp.cx, p.y + sp.cy};
}

// Returns the item's index or -1; flags may be null when the caller needs just the index.
int LvHit(HWND h, LvData& d, POINT pt, UINT* flags) {
  if (LvIsReport(h)) {
    LvMetrics m = LvReportMetrics(h, d);
    int width = LvColumnLeft(d, int(d.columns.size()));
    // Points on the header or right of the last column hit nothing, so a report without columns
    // has no item to hit. The row height is checked because the next step divides by it.
    if (pt.y >= m.header && pt.x >= 0 && pt.x < width && m.row > 0) {
      // With a header of 19 and rows of 16, y = 40 gives 21 / 16 = 1, the second item.
      int i = (pt.y - m.header) / m.row;
      if (i < int(d.items.size())) {
        RECT st = LvReportRect(h, d, i, -1), ic = LvReportRect(h, d, i, LVIR_ICON);
        if (flags) *flags = PtInRect(&st, pt) ? LVHT_ONITEMSTATEICON : PtInRect(&ic, pt) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        return i;
      }
    }
    if (flags) *flags = LVHT_NOWHERE;
    return -1;
  }
  // Goes from last to first because later items are painted over earlier ones, so the topmost of
  // two overlapping icons is found.
  for (int i = int(d.items.size()) - 1; i >= 0; --i) {
    RECT ic = LvRect(h, d, i, LVIR_ICON), lb = LvRect(h, d, i, LVIR_LABEL);
    if (PtInRect(&ic, pt)) {
      if (flags) *flags = LVHT_ONITEMICON;
      return i;
    }
    if (PtInRect(&lb, pt)) {
      if (flags) *flags = LVHT_ONITEMLABEL;
      return i;
    }
  }
  if (flags) *flags = LVHT_NOWHERE;
  return -1;
}

// Returns a copy of the label (sub 0) or of a sub-item's text, and an empty string for a sub-item
// never set. The index must be valid. A callback text runs parent code, so after this call
// references to items may be stale and the window may be gone.
std::string LvText(HWND h, int i, int sub = 0) {
  LvData& d = Lvs()[h];
  LvItem& it = d.items[size_t(i)];
  if (sub > 0) {
    auto s = it.subs.find(sub);
    if (s == it.subs.end()) return std::string();
    if (!s->second.callback) return s->second.text;
  } else if (!it.callback) {
    return it.text;
  }
  // Text supplied by the parent on request, into our buffer or one of its own.
  NMLVDISPINFOA di{};
  char buf[260] = {0};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = i;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = it.param;
  Notify(h, LVN_GETDISPINFOA, &di.hdr);
  // Ends the buffer even if the parent filled all 260 bytes without a terminator.
  buf[sizeof buf - 1] = 0;
  // The parent may have pointed pszText at a string of its own. Null and the callback marker are
  // not readable strings, so they count as no text.
  if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA) return std::string();
  return std::string(di.item.pszText);
}

// Changes just the state bits named in mask: state 3 with mask 2 and new state 0 becomes 1. If
// nothing would change, no notification is sent. The parent can refuse the change by returning
// non-zero from LVN_ITEMCHANGING.
void LvChange(HWND h, int i, UINT mask, UINT state) {
  LvData& d = Lvs()[h];
  LvItem& it = d.items[size_t(i)];
  UINT ns = (it.state & ~mask) | (state & mask);
  if (ns == it.state) return;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = it.state;
  nm.uNewState = ns;
  nm.uChanged = LVIF_STATE;
  nm.lParam = it.param;
  if (Notify(h, LVN_ITEMCHANGING, &nm.hdr)) return;
  // The parent has just run, so the window and the index are checked and the item is looked up
  // again instead of using the earlier reference.
  if (!IsWindow(h) || size_t(i) >= Lvs()[h].items.size()) return;
  // Stored before LVN_ITEMCHANGED, so a parent that reads the item in that notification sees the
  // new state.
  Lvs()[h].items[size_t(i)].state = ns;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, LVN_ITEMCHANGED, &nm.hdr);
}

UINT LvAlign(int fmt) {
  // The format can carry other flags beside the alignment, so these are masked off before
  // comparing.
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
  }
}

// Draws the header and then the rows. LvPaint must already have filled the background, selected
// the font and made the text background transparent.
void LvPaintReport(HWND h, HDC dc) {
  LvData& d = Lvs()[h];
  LvMetrics m = LvReportMetrics(h, d);
  // DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX keeps an ampersand in a text
  // from turning into an underline.
  const UINT cell = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, shadow);
  if (m.header > 0) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT cr;
    GetClientRect(h, &cr);
    RECT strip{0, 0, cr.right, m.header};
    FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
    for (int c = 0; c < int(d.columns.size()); ++c) {
      const LvColumn& col = d.columns[size_t(c)];
      int left = LvColumnLeft(d, c);
      RECT tr{left + kLvPad, 0, left + col.cx - kLvPad, m.header};
      DrawTextA(dc, col.text.c_str(), int(col.text.size()), &tr, cell | (c == 0 ? DT_LEFT : LvAlign(col.fmt)));
      MoveToEx(dc, left + col.cx - 1, 0, nullptr);
      LineTo(dc, left + col.cx - 1, m.header);
    }
    MoveToEx(dc, 0, m.header - 1, nullptr);
    LineTo(dc, cr.right, m.header - 1);
  }
  // The pen has to be out of the DC before it is deleted, since GDI objects must not be deleted
  // while selected.
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
  // The count is read again for each row because fetching a callback text may add or remove items.
  for (int i = 0; i < int(Lvs()[h].items.size()); ++i) {
    LvData& dd = Lvs()[h];
    const LvItem& it = dd.items[size_t(i)];
    RECT st = LvReportRect(h, dd, i, -1), ic = LvReportRect(h, dd, i, LVIR_ICON),
         lb = LvReportRect(h, dd, i, LVIR_LABEL);
    // The state image number is one-based, with 0 for none: a state of 0x2000 gives 2, drawn as
    // image 1 of the list.
    UINT stateImage = (it.state & LVIS_STATEIMAGEMASK) >> 12;
    if (dd.stateList && stateImage > 0)
      ImageList_Draw(dd.stateList, int(stateImage) - 1, dc, st.left, st.top + (m.row - m.stateImg.cy) / 2, ILD_TRANSPARENT);
    if (dd.small)
      ImageList_Draw(dd.small, it.image, dc, ic.left, ic.top + (m.row - m.smallImg.cy) / 2, ILD_TRANSPARENT);
    // Copied out before the cells are drawn, since LvText below may run parent code that
    // invalidates the item reference.
    bool sel = it.state & LVIS_SELECTED, focused = it.state & LVIS_FOCUSED;
    for (int c = 0; c < int(dd.columns.size()); ++c) {
      LvData& cd = Lvs()[h];
      if (size_t(i) >= cd.items.size() || size_t(c) >= cd.columns.size()) break;
      // A copy, because the parent may change the columns while supplying the text and col.fmt is
      // still needed afterwards.
      const LvColumn col = cd.columns[size_t(c)];
      int left = LvColumnLeft(cd, c);
      std::string text = LvText(h, i, c == 0 ? 0 : col.sub);
      if (!IsWindow(h)) return;
      RECT box = c == 0 ? lb : RECT{left, lb.top, left + col.cx, lb.bottom};
      // Cells use half the padding on each side, 3 pixels against the header's 6.
      RECT tr{box.left + kLvPad / 2, box.top, box.right - kLvPad / 2, box.bottom};
      // Selection is shown on the label alone; the other columns keep the normal text colour.
      if (c == 0 && sel) {
        FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, cd.text);
      }
      DrawTextA(dc, text.c_str(), int(text.size()), &tr, cell | (c == 0 ? DT_LEFT : LvAlign(col.fmt)));
      if (c == 0 && focused && GetFocus() == h) DrawFocusRect(dc, &box);
    }
  }
}

// Fills the whole client area itself because WM_ERASEBKGND reports the erasing as done without
// drawing anything.
void LvPaint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  LvData& d = Lvs()[h];
  RECT cr;
  GetClientRect(h, &cr);
  HBRUSH bk = CreateSolidBrush(d.bk);
  FillRect(dc, &cr, bk);
  DeleteObject(bk);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  SetBkMode(dc, TRANSPARENT);
  if (LvIsReport(h)) {
    LvPaintReport(h, dc);
    if (IsWindow(h)) SelectObject(dc, oldFont);
    EndPaint(h, &ps);
    return;
  }
  for (int i = 0; i < int(d.items.size()); ++i) {
    RECT ic = LvRect(h, d, i, LVIR_ICON), lb = LvRect(h, d, i, LVIR_LABEL);
    bool sel = d.items[size_t(i)].state & LVIS_SELECTED;
    if (d.normal) ImageList_Draw(d.normal, d.items[size_t(i)].image, dc, ic.left, ic.top, ILD_TRANSPARENT);
    std::string s = LvText(h, i);
    RECT tr = lb;
    // DT_CALCRECT draws nothing: it shrinks or grows tr to the wrapped text, so that the highlight
    // can fit the text and not the whole label area.
    DrawTextA(dc, s.c_str(), int(s.size()), &tr, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    int tw = tr.right - tr.left;
    // Centres the measured box: a text 41 wide in a label 71 wide starts 15 pixels in. The limits
    // here and below keep the box within the label, so a long text is cut off at the cell's
    // bottom.
    tr.left = lb.left + std::max<int>(0, ((lb.right - lb.left) - tw) / 2);
    tr.right = std::min<int>(lb.right, tr.left + tw);
    tr.bottom = std::min(tr.bottom, lb.bottom);
    if (sel) {
      FillRect(dc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, d.text);
    }
    DrawTextA(dc, s.c_str(), int(s.size()), &tr, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// Fills just the fields that the caller's mask asks for.
void LvFill(const LvItem& it, LVITEMA* out, HWND h, int i) {
  // The item's own fields first: asking the parent for text may change the list.
  if (out->mask & LVIF_IMAGE) out->iImage = it.image;
  if (out->mask & LVIF_PARAM) out->lParam = it.param;
  if (out->mask & LVIF_STATE) out->state = it.state & out->stateMask;
  if ((out->mask & LVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    std::string s = LvText(h, i, std::max(0, out->iSubItem));
    // One place is kept for the terminator, so a buffer of 4 receives at most 3 characters.
    size_t n = std::min(s.size(), size_t(out->cchTextMax - 1));
    memcpy(out->pszText, s.data(), n);
    out->pszText[n] = 0;
  }
}

// Sets the text of sub-item sub (0: the label); false for a sub-item with no
// column.
bool LvSetText(LvData& d, int i, int sub, LPCSTR text) {
  LvItem& it = d.items[size_t(i)];
  // The callback marker is a special pointer value and not a string, so it is compared as an
  // address and never read. A null text stores an empty one.
  bool callback = text == LPSTR_TEXTCALLBACKA;
  std::string value = (!callback && text) ? text : "";
  if (sub == 0) {
    it.callback = callback;
    it.text = value;
    return true;
  }
  // A number is accepted if it is a column's position or some column's sub. With two columns whose
  // subs are 0 and 5, sub-items 1 and 5 are accepted and 3 is refused.
  bool named = sub > 0 && sub < int(d.columns.size());
  for (auto& c : d.columns) named = named || (sub > 0 && c.sub == sub);
  if (!named) return false;
  it.subs[sub] = LvSub{value, callback};
  return true;
}

// A stable merge sort that asks only "does b go before a": an inconsistent
// compare function gives some order, never a fault.
void LvMergeSort(std::vector<LvItem>& v, PFNLVCOMPARE f, LPARAM sort) {
  std::vector<LvItem> tmp(v.size());
  // Works bottom up: runs of w sorted items are merged in pairs and w doubles, so 5 items take
  // passes with w = 1, 2 and 4. The limits on mid and hi below handle a short or missing last run.
  for (size_t w = 1; w < v.size(); w *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * w) {
      size_t mid = std::min(lo + w, v.size()), hi = std::min(lo + 2 * w, v.size());
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) {
        // The later run wins only when strictly smaller, so equal items keep their order. The
        // compare function is given the items' param values, not their indexes.
        if (f(v[b].param, v[a].param, sort) < 0)
          tmp[o++] = std::move(v[b++]);
        else
          tmp[o++] = std::move(v[a++]);
      }
      while (a < mid) tmp[o++] = std::move(v[a++]);
      while (b < hi) tmp[o++] = std::move(v[b++]);
    }
    // The merged result becomes the input of the next pass; the moved-from items now in tmp are
    // overwritten there.
    v.swap(tmp);
  }
}

int LvFocused(const LvData& d) {
  for (int k = 0; k < int(d.items.size()); ++k)
    if (d.items[size_t(k)].state & LVIS_FOCUSED) return k;
  return -1;
}

// Selects what a click or a key chose: only `to` (plain), the range from the
// anchor (shift), or toggles `to` (control); `to` gets the focus. Losses come
// before the gain, each with its changing and changed notifications.
void LvSelect(HWND h, int to, bool shift, bool control) {
  bool multi = !(GetWindowLongA(h, GWL_STYLE) & LVS_SINGLESEL);
  // With LVS_SINGLESEL the modifier keys are ignored and each choice is a plain one.
  if (!multi) shift = control = false;
  // Looking up with [] would create an entry for a window that has already been erased.
  if (!Lvs().count(h)) return;
  int count = int(Lvs()[h].items.size());
  if (to >= count) return;
  int anchor = Lvs()[h].anchor;
  // Without a usable anchor the range is the single item chosen.
  if (shift && (anchor < 0 || anchor >= count)) anchor = to;
  if (control) {
    if (to < 0) return;
    int old = LvFocused(Lvs()[h]);
    // The old holder loses the focus first, so that two items are not focused at once.
    if (old >= 0 && old != to) LvChange(h, old, LVIS_FOCUSED, 0);
    if (!IsWindow(h) || to >= int(Lvs()[h].items.size())) return;
    UINT sel = Lvs()[h].items[size_t(to)].state & LVIS_SELECTED;
    LvChange(h, to, LVIS_SELECTED | LVIS_FOCUSED, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED);
    if (IsWindow(h)) Lvs()[h].anchor = to;
    return;
  }
  // With the anchor at 5 and to at 2 the range is 2 to 5.
  int lo = shift ? std::min(anchor, to) : to, hi = shift ? std::max(anchor, to) : to;
  for (int k = 0; IsWindow(h) && k < int(Lvs()[h].items.size()); ++k) {
    // With to at -1, as for a click on the background, no item is spared and the whole selection
    // is cleared.
    if (k >= lo && k <= hi && to >= 0) continue;
    LvChange(h, k, LVIS_SELECTED | LVIS_FOCUSED, 0);
  }
  for (int k = lo; to >= 0 && k <= hi && IsWindow(h) && k < int(Lvs()[h].items.size()); ++k) {
    UINT want = LVIS_SELECTED | (k == to ? LVIS_FOCUSED : 0);
    LvChange(h, k, LVIS_SELECTED | LVIS_FOCUSED, want);
  }
  // A shift choice leaves the anchor alone, so further shift choices extend from the same start:
  // anchor 3, then shift to 6 and shift to 1 selects 1 to 3.
  if (IsWindow(h) && !shift) Lvs()[h].anchor = to;
}

// The mouse and the keys; no value for other messages.
std::optional<LRESULT> LvInput(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      LvData& d = Lvs()[h];
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (LvIsReport(h) && p.y >= 0 && p.y < LvReportMetrics(h, d).header) {
        // The header: a column click when the button comes up over the same column.
        int c = LvColumnAt(d, p.x);
        if (c >= 0 && !(GetWindowLongA(h, GWL_STYLE) & LVS_NOSORTHEADER)) {
          d.pressColumn = c;
          // With the capture the release arrives here even when the pointer has left the window.
          SetCapture(h);
        }
        return 0;
      }
      int i = LvHit(h, d, p, nullptr);
      SetFocus(h);
      if (!IsWindow(h)) return 0;
      if (LvIsReport(h)) {
        // A control click on the background keeps the selection, while a plain one clears it.
        if (i >= 0 || !(wp & MK_CONTROL)) LvSelect(h, i, wp & MK_SHIFT, wp & MK_CONTROL);
      } else {
        // The icon form ignores shift and control: the item clicked becomes the one selected, and
        // a click on the background clears the selection.
        for (int k = 0; k < int(Lvs()[h].items.size()); ++k)
          if (k != i) LvChange(h, k, LVIS_SELECTED | LVIS_FOCUSED, 0);
        if (i >= 0 && IsWindow(h)) LvChange(h, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      if (!IsWindow(h)) return 0;
      // Returns before pressed is set, so the release that follows a double click sends no
      // NM_CLICK.
      if (m == WM_LBUTTONDBLCLK) {
        NMITEMACTIVATE nm{};
        nm.iItem = i;
        nm.ptAction = p;
        Notify(h, NM_DBLCLK, &nm.hdr);
        return 0;
      }
      LvData& dd = Lvs()[h];
      dd.pressed = true;
      dd.pressItem = i;
      dd.pressPt = p;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      LvData& d = Lvs()[h];
      if (!d.pressed) return 0;
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // The pointer has to leave the system's drag distance in either direction, so a slightly
      // unsteady click stays a click.
      if (std::abs(p.x - d.pressPt.x) > GetSystemMetrics(SM_CXDRAG) ||
          std::abs(p.y - d.pressPt.y) > GetSystemMetrics(SM_CYDRAG)) {
        // Cleared first, so that one press starts at most one drag and its release is not also
        // reported as a click.
        d.pressed = false;
        int item = d.pressItem;
        POINT at = d.pressPt;
        ReleaseCapture();
        if (item >= 0) {
          NMLISTVIEW nm{};
          nm.iItem = item;
          nm.ptAction = at;
          nm.lParam = Lvs()[h].items[size_t(item)].param;
          Notify(h, LVN_BEGINDRAG, &nm.hdr);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      LvData& d = Lvs()[h];
      if (d.pressColumn >= 0) {
        // Copied before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED,
        // which resets pressColumn.
        int c = d.pressColumn;
        d.pressColumn = -1;
        ReleaseCapture();
        if (!IsWindow(h) || LvColumnAt(Lvs()[h], GET_X_LPARAM(lp)) != c) return 0;
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = c;
        nm.ptAction = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        Notify(h, LVN_COLUMNCLICK, &nm.hdr);
        return 0;
      }
      if (!d.pressed) return 0;
      d.pressed = false;
      ReleaseCapture();
      NMITEMACTIVATE nm{};
      // Reports the item where the button went down, or -1 for the background, with the point
      // where it came up.
      nm.iItem = Lvs()[h].pressItem;
      nm.ptAction = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      Notify(h, NM_CLICK, &nm.hdr);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (Lvs().count(h)) {
        Lvs()[h].pressed = false;
        Lvs()[h].pressColumn = -1;
      }
      return 0;
    case WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move between its controls.
      if (LvIsReport(h)) return 0x0001 | 0x0080;  // arrows and characters
      break;
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = WORD(wp);
      Notify(h, LVN_KEYDOWN, &kd.hdr);
      // The parent hears of the key first and may have closed the window. In the icon form the
      // notification is all a key does.
      if (!IsWindow(h) || !LvIsReport(h)) return 0;
      LvData& d = Lvs()[h];
      int n = int(d.items.size());
      if (n == 0) return 0;
      int cur = LvFocused(d), to = cur;
      RECT cr;
      GetClientRect(h, &cr);
      LvMetrics m = LvReportMetrics(h, d);
      // One row less than fits, so that a row stays in common between pages: a client height of
      // 200 with a header of 19 and rows of 16 gives 181 / 16 - 1 = 10.
      int page = std::max(1, (cr.bottom - m.header) / std::max(1, m.row) - 1);
      switch (wp) {
        case VK_UP: to = cur < 0 ? 0 : std::max(0, cur - 1); break;
        case VK_DOWN: to = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR: to = std::max(0, (cur < 0 ? 0 : cur) - page); break;
        case VK_NEXT: to = std::min(n - 1, (cur < 0 ? 0 : cur) + page); break;
        default: return 0;
      }
      LvSelect(h, to, GetKeyState(VK_SHIFT) < 0, false);
      return 0;
    }
    default: return std::nullopt;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Adding, removing, reading and changing items and their texts; no value for
// other messages.
std::optional<LRESULT> LvItemContent(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case LVM_GETITEMCOUNT: return LRESULT(Lvs()[h].items.size());
    case LVM_INSERTITEMA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!it || it->iSubItem != 0 || it->iItem < 0) return -1;
      LvData& d = Lvs()[h];
      LvItem n;
      if (it->mask & LVIF_TEXT) {
        if (it->pszText == LPSTR_TEXTCALLBACKA)
          n.callback = true;
        else if (it->pszText)
          n.text = it->pszText;
      }
      if (it->mask & LVIF_IMAGE) n.image = it->iImage;
      if (it->mask & LVIF_PARAM) n.param = it->lParam;
      if (it->mask & LVIF_STATE) n.state = it->state & it->stateMask;
      // An index past the end appends, so callers may pass a large number to add at the end.
      int i = std::min<int>(it->iItem, int(d.items.size()));
      // A sorted list ignores the index asked for. The item goes after those that compare equal,
      // so inserting "b" into a, b, c gives index 2. Labels supplied by callback compare as empty.
      if (GetWindowLongA(h, GWL_STYLE) & LVS_SORTASCENDING) {
        i = 0;
        while (i < int(d.items.size()) && lstrcmpiA(d.items[size_t(i)].text.c_str(), n.text.c_str()) <= 0) ++i;
      }
      d.items.insert(d.items.begin() + i, n);
      InvalidateRect(h, nullptr, TRUE);
      NMLISTVIEW nm{};
      nm.iItem = i;
      nm.lParam = n.param;
      Notify(h, LVN_INSERTITEM, &nm.hdr);
      return i;
    }
    case LVM_DELETEITEM: {
      LvData& d = Lvs()[h];
      // wp is unsigned, so an index of -1 becomes huge and fails here too.
      if (wp >= d.items.size()) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = int(wp);
      nm.lParam = d.items[wp].param;
      // Sent while the item is still in the list, so the parent can read it and release whatever
      // its param refers to.
      Notify(h, LVN_DELETEITEM, &nm.hdr);
      if (!IsWindow(h)) return FALSE;
      LvData& dd = Lvs()[h];
      // The parent may have removed items during the notification, so the index is tested again.
      if (wp < dd.items.size()) dd.items.erase(dd.items.begin() + int(wp));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      LvData& d = Lvs()[h];
      if (d.items.empty()) return TRUE;
      NMLISTVIEW nm{};
      nm.iItem = -1;
      BOOL quiet = BOOL(Notify(h, LVN_DELETEALLITEMS, &nm.hdr));
      if (!IsWindow(h)) return FALSE;
      // A non-zero answer to LVN_DELETEALLITEMS tells the control to skip the notification for
      // each item.
      if (!quiet) {
        for (int i = int(Lvs()[h].items.size()) - 1; i >= 0; --i) {
          NMLISTVIEW one{};
          one.iItem = i;
          one.lParam = Lvs()[h].items[size_t(i)].param;
          Notify(h, LVN_DELETEITEM, &one.hdr);
          if (!IsWindow(h)) return FALSE;
        }
      }
      Lvs()[h].items.clear();
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMA: {
      auto* it = reinterpret_cast<LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || it->iItem < 0 || size_t(it->iItem) >= d.items.size()) return FALSE;
      LvFill(d.items[size_t(it->iItem)], it, h, it->iItem);
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      auto* it = reinterpret_cast<LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || wp >= d.items.size() || !it->pszText || it->cchTextMax <= 0) return 0;
      std::string s = LvText(h, int(wp), std::max(0, it->iSubItem));
      size_t n = std::min(s.size(), size_t(it->cchTextMax - 1));
      memcpy(it->pszText, s.data(), n);
      it->pszText[n] = 0;
      // The length returned is that of the text copied, after any cut and without the terminator.
      return LRESULT(n);
    }
    case LVM_SETITEMA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || it->iItem < 0 || size_t(it->iItem) >= d.items.size()) return FALSE;
      if (it->iSubItem != 0) {
        // A sub-item has only its text.
        if (!(it->mask & LVIF_TEXT) || !LvSetText(d, it->iItem, it->iSubItem, it->pszText)) return FALSE;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      LvItem& x = d.items[size_t(it->iItem)];
      if (it->mask & LVIF_TEXT) LvSetText(d, it->iItem, 0, it->pszText);
      if (it->mask & LVIF_IMAGE) x.image = it->iImage;
      if (it->mask & LVIF_PARAM) x.param = it->lParam;
      InvalidateRect(h, nullptr, TRUE);
      // Done last because LvChange notifies the parent, after which x may no longer refer to a
      // live item.
      if (it->mask & LVIF_STATE) LvChange(h, it->iItem, it->stateMask, it->state);
      return TRUE;
    }
    case LVM_SETITEMTEXTA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || wp >= d.items.size() || !LvSetText(d, int(wp), it->iSubItem, it->pszText)) return FALSE;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    default: return std::nullopt;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Items' states and places; no value for other messages.
std::optional<LRESULT> LvItemPlace(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!it) return FALSE;
      int i = int(wp);
      // An index of -1 applies the change to all items. The count is read again each round since
      // LvChange notifies the parent.
      if (i == -1) {
        for (int k = 0; k < int(Lvs()[h].items.size()); ++k) LvChange(h, k, it->stateMask, it->state);
        return TRUE;
      }
      if (i < 0 || size_t(i) >= Lvs()[h].items.size()) return FALSE;
      LvChange(h, i, it->stateMask, it->state);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      LvData& d = Lvs()[h];
      if (wp >= d.items.size()) return 0;
      return LRESULT(d.items[wp].state & UINT(lp));
    }
    case LVM_GETNEXTITEM: {
      LvData& d = Lvs()[h];
      UINT f = LOWORD(lp);
      // The search starts after the given index, so -1 starts at item 0. An item must meet both
      // conditions when both flags are given.
      for (int i = int(wp) + 1; i < int(d.items.size()); ++i) {
        UINT s = d.items[size_t(i)].state;
        if ((f & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
        if ((f & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      LvData& d = Lvs()[h];
      // On entry r->left holds the code of the part wanted; it is read before the result
      // overwrites the rectangle.
      if (!r || wp >= d.items.size()) return FALSE;
      *r = LvRect(h, d, int(wp), r->left);
      return TRUE;
    }
    case LVM_SETITEMPOSITION: {
      LvData& d = Lvs()[h];
      if (wp >= d.items.size()) return FALSE;
      // The macros keep the sign of the 16-bit halves, so places left of or above the client area
      // survive.
      d.items[wp].pos = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      d.items[wp].placed = true;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      auto* p = reinterpret_cast<POINT*>(lp);
      LvData& d = Lvs()[h];
      if (!p || wp >= d.items.size()) return FALSE;
      *p = LvPos(h, d, int(wp));
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!hi) return -1;
      hi->iItem = LvHit(h, Lvs()[h], hi->pt, &hi->flags);
      hi->iSubItem = 0;
      return hi->iItem;
    }
    default: return std::nullopt;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Report columns; no value for other messages.
std::optional<LRESULT> LvColumns(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case LVM_INSERTCOLUMNA: {
      auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
      LvData& d = Lvs()[h];
      if (!c || int(wp) < 0) return -1;
      int at = std::min<int>(int(wp), int(d.columns.size()));
      LvColumn col;
      // Unless the caller names a sub-item, a column shows the one numbered like its position at
      // insertion.
      col.sub = at;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if ((c->mask & LVCF_TEXT) && c->pszText && c->pszText != LPSTR_TEXTCALLBACKA) col.text = c->pszText;
      if (c->mask & LVCF_SUBITEM) col.sub = std::max(0, c->iSubItem);
      // Columns pushed to the right keep their sub, so their texts move with them, except that
      // whichever column comes first shows the label.
      d.columns.insert(d.columns.begin() + at, col);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      LvData& d = Lvs()[h];
      if (wp >= d.columns.size()) return FALSE;
      // The items' texts for this column stay stored under their number and show again if a column
      // with that sub is added.
      d.columns.erase(d.columns.begin() + int(wp));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      auto* c = reinterpret_cast<LVCOLUMNA*>(lp);
      LvData& d = Lvs()[h];
      if (!c || wp >= d.columns.size()) return FALSE;
      const LvColumn& col = d.columns[wp];
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if (c->mask & LVCF_WIDTH) c->cx = col.cx;
      if (c->mask & LVCF_SUBITEM) c->iSubItem = col.sub;
      if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
        size_t n = std::min(col.text.size(), size_t(c->cchTextMax - 1));
        memcpy(c->pszText, col.text.data(), n);
        c->pszText[n] = 0;
      }
      return TRUE;
    }
    case LVM_SETCOLUMNA: {
      auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
      LvData& d = Lvs()[h];
      if (!c || wp >= d.columns.size()) return FALSE;
      LvColumn& col = d.columns[wp];
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if (c->mask & LVCF_SUBITEM) col.sub = std::max(0, c->iSubItem);
      if (c->mask & LVCF_TEXT) col.text = (c->pszText && c->pszText != LPSTR_TEXTCALLBACKA) ? c->pszText : "";
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      LvData& d = Lvs()[h];
      return wp < d.columns.size() ? d.columns[wp].cx : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      if (wp >= Lvs()[h].columns.size()) return FALSE;
      // The automatic widths are negative numbers in a 16-bit half, so the sign is restored first:
      // 0xFFFF becomes -1, LVSCW_AUTOSIZE.
      int cx = short(LOWORD(lp));
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        // The widest cell of the column (the header's too when asked), padded;
        // the last column with the header rule fills what the others leave.
        HDC dc = GetDC(h);
        HGDIOBJ old = SelectObject(dc, ControlFont(h));
        auto width = [&](const std::string& t) {
          SIZE sz{0, 0};
          GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &sz);
          // A text 40 pixels wide asks for a column of 52.
          return int(sz.cx) + 2 * kLvPad;
        };
        int best = 0;
        // Column 0 is measured by its labels, matching what LvPaintReport draws there.
        int sub = wp == 0 ? 0 : Lvs()[h].columns[wp].sub;
        for (int i = 0; IsWindow(h) && i < int(Lvs()[h].items.size()); ++i) best = std::max(best, width(LvText(h, i, sub)));
        if (!IsWindow(h)) return FALSE;
        LvData& d = Lvs()[h];
        if (wp == 0) {
          LvMetrics m = LvReportMetrics(h, d);
          // The images share column 0 with the label, so their slots are added to its width.
          best += m.stateImg.cx + m.smallImg.cx;
        }
        if (cx == LVSCW_AUTOSIZE_USEHEADER) {
          if (wp >= d.columns.size()) return FALSE;
          best = std::max(best, width(d.columns[wp].text));
          if (wp + 1 == d.columns.size()) {
            RECT cr;
            GetClientRect(h, &cr);
            // With a client width of 300 and 180 pixels of columns before it, the last column gets
            // at least 120.
            best = std::max<int>(best, cr.right - LvColumnLeft(d, int(wp)));
          }
        }
        SelectObject(dc, old);
        ReleaseDC(h, dc);
        cx = best;
      }
      LvData& d = Lvs()[h];
      if (wp >= d.columns.size()) return FALSE;
      d.columns[wp].cx = std::max(0, cx);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    default: return std::nullopt;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// The tests look for the presence of a result, not its value, so a handler's 0 or FALSE still ends
// the search. A handler returns std::nullopt to pass the message on.
LRESULT LvProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (auto r = LvInput(h, m, wp, lp)) return *r;
  if (auto r = LvItemContent(h, m, wp, lp)) return *r;
  if (auto r = LvItemPlace(h, m, wp, lp)) return *r;
  if (auto r = LvColumns(h, m, wp, lp)) return *r;
  switch (m) {
    // Starts from fresh state, replacing an entry that may exist under the same handle value.
    case WM_NCCREATE: Lvs()[h] = LvData(); break;
    case WM_DESTROY: {
      LvData& d = Lvs()[h];
      NMLISTVIEW nm{};
      nm.iItem = -1;
      if (!d.items.empty()) Notify(h, LVN_DELETEALLITEMS, &nm.hdr);
      if (IsWindow(h) && !(GetWindowLongA(h, GWL_STYLE) & LVS_SHAREIMAGELISTS)) {
        LvData& dd = Lvs()[h];
        if (dd.normal) ImageList_Destroy(dd.normal);
        if (dd.small) ImageList_Destroy(dd.small);
        if (dd.stateList) ImageList_Destroy(dd.stateList);
        // Clears the handles, so that messages arriving between here and WM_NCDESTROY don't use
        // destroyed lists.
        dd.normal = dd.small = dd.stateList = nullptr;
      }
      break;
    }
    case WM_NCDESTROY: Lvs().erase(h); break;
    case WM_PAINT: LvPaint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case LVM_SETIMAGELIST: {
      LvData& d = Lvs()[h];
      // A wp other than the normal or small kind selects the state image list.
      HIMAGELIST* slot = wp == LVSIL_NORMAL ? &d.normal : wp == LVSIL_SMALL ? &d.small : &d.stateList;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      // The previous list goes back to the caller and is not destroyed here.
      return LRESULT(old);
    }
    case LVM_GETIMAGELIST: {
      LvData& d = Lvs()[h];
      return LRESULT(wp == LVSIL_NORMAL ? d.normal : wp == LVSIL_SMALL ? d.small : d.stateList);
    }
    case LVM_SORTITEMS: {
      auto f = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!f) return FALSE;
      // The compare function sees a copy; the list takes the order unless it
      // changed meanwhile.
      std::vector<LvItem> v = Lvs()[h].items;
      LvMergeSort(v, f, LPARAM(wp));
      if (!IsWindow(h) || Lvs()[h].items.size() != v.size()) return FALSE;
      Lvs()[h].items = std::move(v);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETSELECTEDCOUNT: {
      UINT n = 0;
      for (auto& it : Lvs()[h].items) n += (it.state & LVIS_SELECTED) ? 1 : 0;
      return LRESULT(n);
    }
    case LVM_ENSUREVISIBLE: return TRUE;
    case LVM_ARRANGE:
      // Sends the icons back to the grid computed by LvPos; the stored places are then ignored.
      for (auto& it : Lvs()[h].items) it.placed = false;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_SETBKCOLOR:
      // LvPaint needs a real colour for its brush, so CLR_NONE is replaced by the system window
      // colour.
      Lvs()[h].bk = COLORREF(lp) == CLR_NONE ? GetSysColor(COLOR_WINDOW) : COLORREF(lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_SETTEXTCOLOR: Lvs()[h].text = COLORREF(lp); return TRUE;
    case LVM_GETTEXTCOLOR: return LRESULT(Lvs()[h].text);
    case LVM_SETTEXTBKCOLOR: Lvs()[h].textBk = COLORREF(lp); return TRUE;
    case LVM_SETICONSPACING: {
      LvData& d = Lvs()[h];
      // Read before the change so that the answer is the spacing in effect, defaults included: 75
      // by 75 for 32-pixel icons with nothing set.
      SIZE old = LvSpacing(d);
      // Zero or a negative half goes back to the default spacing: 0xFFFF reads as -1 and is stored
      // as 0.
      d.spacingX = short(LOWORD(lp)) > 0 ? short(LOWORD(lp)) : 0;
      d.spacingY = short(HIWORD(lp)) > 0 ? short(HIWORD(lp)) : 0;
      InvalidateRect(h, nullptr, TRUE);
      return MAKELONG(old.cx, old.cy);
    }
    default: break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace winui::commctl
