/*
 * Implements child windows: a base pane created from a layout entry, a scroll bar window that
 * wraps a SCROLLBAR control, a bordered divider and a one-line status display. Scrolling reaches
 * ScrollBar as a message from its control; it moves the control, reads the position back and calls
 * the served pane, while the pane reports its own moves through SetPos. The bar looks for its pane
 * in SetupWindow unless Serve ran before. The status line ranks texts by level and is reached
 * through one shared pointer.
 */
#include <view/objectchild.h>
#include <view/panes.h>

#include <algorithm>
#include <cstring>

#include "named_sets.h"

#include <kx/uihost.h>

// --- ChildWindow -------------------------------------------------------------

ChildWindow::ChildWindow(TWindow* parent, const PaneLayout* layout, int x, int y, int w, int h)
    : TWindow(parent, nullptr), m_pLayout(layout) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  // A null layout is allowed: the pane then gets no border and the id 0.
  if (layout && (layout->flags & PANE_BORDER)) Attr.Style |= WS_BORDER;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  Attr.Id = layout ? layout->id : 0;
}

ChildWindow::~ChildWindow() = default;

void ChildWindow::BuildDisplayObjects() {
  if (IsWindow()) Invalidate(true);
}

FontObject* ChildWindow::GetFont() {
  return m_pLayout && m_pLayout->fontName ? kxview::FindFont(m_pLayout->fontName) : nullptr;
}

LRESULT ChildWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == UM_GETDRAWFLAGS) return DrawFlags();
  return TWindow::WindowProc(msg, wp, lp);
}

// --- ScrollBar ---------------------------------------------------------------

ScrollBar::ScrollBar(TWindow* parent, const PaneLayout* layout, bool vertical, int x, int y, int w, int h)
    : ChildWindow(parent, layout, x, y, w, h), m_bVertical(vertical) {
  // The base constructor adds a border when the layout has PANE_BORDER; it is taken off again so
  // that the control fills the window.
  Attr.Style &= ~WS_BORDER;
}

void ScrollBar::SetupWindow() {
  TWindow::SetupWindow();
  RECT r;
  ::GetClientRect(HWindow, &r);
  // The control is a child of this window, so its scroll messages arrive in WindowProc below.
  m_hCtl = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | (m_bVertical ? SBS_VERT : SBS_HORZ), 0, 0,
                           r.right, r.bottom, HWindow, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  // Without the control the window stays but is inert: the other methods test m_hCtl, and no pane
  // is looked up.
  if (!m_hCtl) {
    MessageBoxId(55, "", MB_ICONEXCLAMATION);
    return;
  }
  if (m_pPane) return;
  // The pane it serves: by the target kind of its layout entry.
  if (!Parent || !m_pLayout) return;
  WORD want = m_pLayout->parentId;
  ChildWindow* found = nullptr;
  // Walks the siblings in z-order up to the first match. Group, block and page targets need a pane
  // with that id; for another target the first ChildWindow that is not a ScrollBar is taken.
  for (HWND c = ::GetWindow(Parent->HWindow, GW_CHILD); c && !found; c = ::GetWindow(c, GW_HWNDNEXT)) {
    auto* pane = dynamic_cast<ChildWindow*>(TWindow::FromHandle(c));
    if (!pane || pane == this || dynamic_cast<ScrollBar*>(pane)) continue;
    if (want == kGroupPane || want == kBlockPane || want == kPagePane) {
      if (pane->GetPaneId() == want) found = pane;
    } else {
      found = pane;
    }
  }
  if (found) Serve(found);
}

void ScrollBar::Serve(ChildWindow* pane) {
  m_pPane = pane;
  if (pane) pane->SetScrollBar(this, m_bVertical);
}

void ScrollBar::SetScrollRange(int minimum, int maximum, int, int pageStep) {
  if (!m_hCtl) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = minimum;
  si.nMax = maximum;
  si.nPage = UINT(std::max(1, pageStep));
  SetScrollInfo(m_hCtl, SB_CTL, &si, TRUE);
}

int ScrollBar::GetPos() const { return m_hCtl ? GetScrollPos(m_hCtl, SB_CTL) : 0; }
void ScrollBar::SetPos(int pos) {
  // Set by the pane: it already shows that position.
  m_nLast = pos;
  if (m_hCtl) SetScrollPos(m_hCtl, SB_CTL, pos, TRUE);
  // The control limits the position to its range, so the value read back is the one later moves
  // are compared with.
  m_nLast = GetPos();
}
int ScrollBar::GetMax() const {
  int lo = 0, hi = 0;
  if (m_hCtl) GetScrollRange(m_hCtl, SB_CTL, &lo, &hi);
  return hi;
}
int ScrollBar::GetPageStep() const {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_PAGE;
  if (m_hCtl) GetScrollInfo(m_hCtl, SB_CTL, &si);
  return int(si.nPage);
}

LRESULT ScrollBar::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      if (m_hCtl) ::MoveWindow(m_hCtl, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      int code = LOWORD(wp);
      // Thumb tracking is ignored, so the pane moves when the thumb is let go and not while it is
      // dragged.
      if (!m_pPane || code == SB_THUMBTRACK || code == SB_ENDSCROLL) return 0;
      int pos = GetPos();
      int page = std::max(1, GetPageStep());
      // The range end is inclusive, so this is the last position that still shows a full page: end
      // 99 and page 10 give 90. A range shorter than a page gives 0, which keeps the bounds of the
      // clamp in order.
      int max = std::max(0, GetMax() - page + 1);
      switch (code) {
        case SB_LINEUP: pos -= 1; break;
        case SB_LINEDOWN: pos += 1; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = max; break;
        case SB_THUMBPOSITION: pos = short(HIWORD(wp)); break;
        default: break;
      }
      pos = std::clamp(pos, 0, max);
      // The bar moves first, then the pane follows it (SetPos is the pane's
      // own: it would mark the position as shown already).
      if (m_hCtl) SetScrollPos(m_hCtl, SB_CTL, pos, TRUE);
      pos = GetPos();
      // A bar already at its end reads back the same position, and the pane is not asked to
      // scroll.
      if (pos != m_nLast) {
        m_pPane->ScrollTo(pos, !m_bVertical);
        m_nLast = pos;
      }
      return 0;
    }
    default: return ChildWindow::WindowProc(msg, wp, lp);
  }
}

// --- Divider -----------------------------------------------------------------

Divider::Divider(TWindow* parent, const PaneLayout* layout, int x, int y, int w, int h)
    : ChildWindow(parent, layout, x, y, w, h) {
  Attr.Style |= WS_BORDER;
}

// --- StatusLineChild ---------------------------------------------------------

namespace {
StatusLineChild* g_statusLine = nullptr;
constexpr UINT_PTR kUrgentTimer = 1;
constexpr UINT kUrgentMs = 4000;
constexpr size_t kStatusMax = 255;
}  // namespace

StatusLineChild::StatusLineChild(TWindow* parent) : TWindow(parent, nullptr) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  // The newest status line becomes the current one. The destructor clears the pointer only if it
  // is still its own, so deleting an older line leaves a newer one in place.
  g_statusLine = this;
}

StatusLineChild::~StatusLineChild() {
  if (g_statusLine == this) g_statusLine = nullptr;
}

StatusLineChild* StatusLineChild::Current() { return g_statusLine; }

void StatusLineChild::GetWindowClass(WNDCLASSA& wc) {
  TWindow::GetWindowClass(wc);
  wc.hbrBackground = kxview::BrushOr("status_background", LTGRAY_BRUSH);
  // The size grip sits at the right end: a new width paints the line anew.
  wc.style |= CS_HREDRAW | CS_VREDRAW;
}

void StatusLineChild::SetText(int level, const char* text, bool updateNow) {
  if (level < m_nLevel) return;
  if (!text) text = "";
  // Level 3 keeps lower texts out until the timer drops the level to 0. If no timer can be
  // started, nothing would end that hold, so the text is shown at level 0 instead.
  if (level == 3) {
    if (!HWindow || !::SetTimer(HWindow, kUrgentTimer, kUrgentMs, nullptr)) level = 0;
  }
  m_nLevel = level;
  if (strncmp(m_szText.c_str(), text, 254) != 0) {
    m_szText.assign(text, std::min(strlen(text), kStatusMax));
    if (HWindow) ::InvalidateRect(HWindow, nullptr, TRUE);
  }
  if (updateNow && HWindow) ::UpdateWindow(HWindow);
}

void StatusLineChild::AppendText(int level, const char* text, bool updateNow) {
  if (!text) text = "";
  // The same level extends the text, a higher one replaces it through SetText, and a lower one is
  // dropped.
  if (level == m_nLevel) {
    m_szText += text;
    if (m_szText.size() > kStatusMax) m_szText.resize(kStatusMax);
    if (HWindow) {
      ::InvalidateRect(HWindow, nullptr, FALSE);
      if (updateNow) ::UpdateWindow(HWindow);
    }
  } else if (level > m_nLevel) {
    SetText(level, text, false);
  }
}

void StatusLineChild::Show(bool on) {
  m_bShown = on;
  if (HWindow) ::ShowWindow(HWindow, on ? SW_SHOW : SW_HIDE);
  // The flag must be set before this send, which returns after the main window has handled the
  // message: Layout tests it.
  if (HWND main = kxui::MainWindow()) ::SendMessageA(main, UM_RELAYOUT, 0, 0);
}

int StatusLineChild::LineHeight() {
  FontObject* f = kxview::FindFont("status_line");
  // A character height of 13 with internal leading 3 gives 22. With leading 0 it gives 13, and a
  // GUI font 13 high then raises the result to 16.
  const int line = f ? f->m_nCharHeight + 3 * f->m_nInternalLeading : 16;
  // Never lower than the text it draws at y 3 in the GUI font: fonts whose
  // internal leading is small would cut the text's bottom off.
  int text = 0;
  if (HDC dc = ::GetDC(nullptr)) {
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    if (::GetTextMetricsA(dc, &tm)) text = 3 + tm.tmHeight;
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
  }
  return std::max(line, text);
}

// Takes a strip off the bottom of r and leaves the rest to the caller: with bottom 400 and height
// 22 the line covers 378 to 400 and r.bottom becomes 378.
void StatusLineChild::Layout(RECT& r) {
  if (!m_bShown) return;
  int h = LineHeight();
  if (HWindow) ::SetWindowPos(HWindow, nullptr, r.left, r.bottom - h, r.right - r.left, h, SWP_NOZORDER | SWP_NOACTIVATE);
  r.bottom -= h;
}

void StatusLineChild::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(HWindow, &ps);
  RECT cr;
  ::GetClientRect(HWindow, &cr);
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_nLevel == 3 ? RGB(255, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT));
  FontObject* f = kxview::FindFont("status_line");
  int x = f ? f->m_nAveCharWidth : 4;
  int grip = cr.bottom - cr.top;
  // The text keeps its place; the paint's own clip limits what is drawn.
  RECT tr{x, 3, std::max<LONG>(x, cr.right - grip), cr.bottom};
  ::DrawTextA(dc, m_szText.c_str(), -1, &tr, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  // The size grip in the square at the right end.
  RECT gr{cr.right - grip, cr.top, cr.right, cr.bottom};
  // Marks of 2 by 2 pixels, 4 apart, from the right edge: a grip of 22 gets five, at k 3, 7, 11,
  // 15 and 19.
  for (int k = 3; k < grip; k += 4) {
    RECT d{gr.right - k, gr.bottom - 2, gr.right - k + 2, gr.bottom};
    ::FillRect(dc, &d, ::GetSysColorBrush(COLOR_BTNSHADOW));
  }
  ::SelectObject(dc, oldFont);
  ::EndPaint(HWindow, &ps);
}

LRESULT StatusLineChild::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kUrgentTimer) {
        ::KillTimer(HWindow, kUrgentTimer);
        // The text itself stays on the line, but from now on a text of level 0 can replace it.
        m_nLevel = 0;
        return 0;
      }
      break;
    case WM_PAINT: Paint(); return 0;
    default: break;
  }
  return TWindow::WindowProc(msg, wp, lp);
}
