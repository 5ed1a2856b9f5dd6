/*
 * Runs the MDI client and its child windows, each of which is divided into panes described by a
 * window layout. A child's constructor places the window, creates its scroll bar and divider panes
 * and joins a shared list of open windows, which the destructor leaves. SetupWindow then links
 * scroll bars to the panes they serve, and EvSize refits panes to the new client area. The
 * remaining methods pass a request on to every pane, or look panes up and delete them.
 */
#include <view/mdi.h>
#include <view/panes.h>
#include <view/viewhost.h>

#include <algorithm>

#include <kx/uihost.h>
#include <cstring>

namespace {
std::vector<UIMDIChild*>& Open() {
  static std::vector<UIMDIChild*> v;
  return v;
}
}  // namespace

// Two kinds of message are dealt with during the lookup itself: Result is set and true returned
// without asking the base class. Arrange commands go to the main window, with 0 for tile and 1 for
// cascade, and count as handled even if there is no main window.
bool UIMDIClient::Find(TEventInfo& ev) {
  if (ev.Msg == WM_MOUSEMOVE) {
    kxview::Host().SetStatusText(nullptr, false);
    ev.Result = 0;
    return true;
  }
  if (ev.Msg == WM_COMMAND && (ev.Id == CM_TILECHILDREN || ev.Id == CM_CASCADECHILDREN)) {
    if (HWND main = kxui::MainWindow()) ::SendMessageA(main, UM_ARRANGE, ev.Id == CM_TILECHILDREN ? 0 : 1, 0);
    ev.Result = 0;
    return true;
  }
  return TMDIClient::Find(ev);
}

UIMDIChild::UIMDIChild(TMDIClient& client, const WindowLayout* layout, const char* title, TModule* module)
    : TMDIChild(client, title, nullptr, false, module), m_pLayout(layout) {
  Attr.Style &= ~(WS_HSCROLL | WS_VSCROLL);
  if (title && strcmp(title, "Blocks") == 0)
    Attr.Style &= ~(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  KXWindowAttr clientAttr{WS_CHILD, 0, 0, 0, 0, 0};
  // Before the client has a window, its requested size stands in, or 800 by 600 where that isn't
  // positive.
  if (client.HWindow) {
    RECT r;
    ::GetClientRect(client.HWindow, &r);
    clientAttr.W = r.right;
    clientAttr.H = r.bottom;
  } else {
    clientAttr.W = client.Attr.W > 0 ? client.Attr.W : 800;
    clientAttr.H = client.Attr.H > 0 ? client.Attr.H : 600;
  }
  KXWindowAttr me{Attr.Style, Attr.ExStyle, Attr.X, Attr.Y, Attr.W, Attr.H};
  if (layout) PlaceWindow(&me, &clientAttr, layout);
  Attr.X = me.X, Attr.Y = me.Y, Attr.W = me.W, Attr.H = me.H;
  // PaneRect works from m_size, so it must hold the placed size before the loop below asks for
  // pane rectangles.
  m_size = KXWindowAttr{Attr.Style, Attr.ExStyle, Attr.X, Attr.Y, Attr.W, Attr.H};
  if (layout)
    for (int i = 0; i < layout->paneCount && i < 5; ++i) {
      const PaneLayout* p = &layout->panes[i];
      if (!p->id) continue;
      int x, y, w, h;
      PaneRect(p, x, y, w, h);
      ChildWindow* pane = nullptr;
      switch (p->id) {
        case kHScrollPane: pane = new (std::nothrow) ScrollBar(this, p, false, x, y, w, h); break;
        case kVScrollPane: pane = new (std::nothrow) ScrollBar(this, p, true, x, y, w, h); break;
        case kDividerPane: pane = new (std::nothrow) Divider(this, p, x, y, w, h); break;
        // This continues the for loop, so an entry with another id creates nothing here and raises
        // no message.
        default: continue;
      }
      if (!pane)
        MessageBoxId(30, "", MB_ICONEXCLAMATION, int(p->id));
      else
        AddPane(pane);
    }
  Open().push_back(this);
}

UIMDIChild::~UIMDIChild() {
  auto& v = Open();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// This is the live list. Destroying a child erases it from here, so a loop that closes windows
// should run over a copy.
const std::vector<UIMDIChild*>& UIMDIChild::OpenWindows() { return Open(); }

void UIMDIChild::PaneRect(const PaneLayout* pane, int& x, int& y, int& w, int& h) const {
  GetPaneRect(&x, &y, &w, &h, &m_size, pane);
}

void UIMDIChild::SetupWindow() {
  TMDIChild::SetupWindow();
  // Each scroll bar serves the pane its layout entry names (the panes exist
  // now, whatever order they were made in).
  for (ChildWindow* p : m_panes) {
    auto* bar = dynamic_cast<ScrollBar*>(p);
    if (!bar || !bar->Layout()) continue;
    WORD want = bar->Layout()->parentId;
    // Group, block and page ids need an exact match; any other parentId takes the first pane that
    // isn't a scroll bar. Without a match the bar is left unlinked.
    for (ChildWindow* q : m_panes)
      if (q != p && !dynamic_cast<ScrollBar*>(q) &&
          ((want == kGroupPane || want == kBlockPane || want == kPagePane) ? q->GetPaneId() == want : true)) {
        bar->Serve(q);
        break;
      }
  }
  if (HINSTANCE inst = Module ? Module->GetInstance() : nullptr)
    if (HICON icon = ::LoadIconA(inst, "QRBPAGEICON")) ::SendMessageA(HWindow, WM_SETICON, 0, LPARAM(icon));
}

void UIMDIChild::GetWindowClass(WNDCLASSA& wc) {
  TMDIChild::GetWindowClass(wc);
  if (HINSTANCE inst = Module ? Module->GetInstance() : nullptr)
    if (HICON icon = ::LoadIconA(inst, "QRBPAGEICON")) wc.hIcon = icon;
}

LRESULT UIMDIChild::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == UM_GETDRAWFLAGS) return 2;
  return TMDIChild::WindowProc(msg, wp, lp);
}

void UIMDIChild::EvSize(UINT sizeType, const TSize& size) {
  // Minimizing leaves m_size alone, so panes keep the layout of the last real size.
  if (sizeType == SIZE_RESTORED || sizeType == SIZE_MAXIMIZED) {
    m_size.Style = WS_CHILD;  // a client size: no frame to take off
    m_size.W = size.cx;
    m_size.H = size.cy;
  }
  for (ChildWindow* p : m_panes) {
    if (!p->Layout() || !p->HWindow) continue;
    int x, y, w, h;
    PaneRect(p->Layout(), x, y, w, h);
    RECT r;
    ::GetWindowRect(p->HWindow, &r);
    // Pane rectangles are relative to this window, so the screen position is converted before
    // comparing.
    POINT tl{r.left, r.top};
    ::ScreenToClient(HWindow, &tl);
    // A pane already in place skips both the move and the costly Rebuild.
    if (tl.x == x && tl.y == y && r.right - r.left == w && r.bottom - r.top == h) continue;
    ::SetWindowPos(p->HWindow, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    p->Rebuild();
  }
  TMDIChild::EvSize(sizeType, size);
}

// This and the three methods after it loop over m_panes itself, so a pane must not add or delete
// panes from within the call.
void UIMDIChild::RebuildPanes() {
  for (ChildWindow* p : m_panes) p->BuildDisplayObjects();
}
void UIMDIChild::NotifyPanes(UIObject* object, int action, int detail) {
  for (ChildWindow* p : m_panes) p->UpdateObject(object, action, detail);
}
void UIMDIChild::ScrollPanesTo(UIObject* object, int select) {
  for (ChildWindow* p : m_panes) p->EnsureVisible(object, select);
}
void UIMDIChild::RecalcPaneMetrics() {
  for (ChildWindow* p : m_panes) p->ComputeMetrics();
}

// Matches the exact class only; a pane of a derived class is passed over.
ChildWindow* UIMDIChild::FindPaneByType(const std::type_info& cls) {
  for (ChildWindow* p : m_panes)
    if (typeid(*p) == cls) return p;
  return nullptr;
}

// Returns a copy, which stays steady while m_panes changes, but its pointers dangle once
// DeletePanes has run.
std::vector<ChildWindow*> UIMDIChild::Panes() const { return m_panes; }

// The list is emptied before the first delete, so anything a pane's destructor calls back into
// finds no half-deleted panes.
void UIMDIChild::DeletePanes() {
  std::vector<ChildWindow*> panes;
  panes.swap(m_panes);
  for (ChildWindow* p : panes) delete p;
}
