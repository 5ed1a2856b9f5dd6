// The block palette's windows, their manager and the main frame's drag
// service and full-screen switch.
#include <corvala/cnum.h>
#include <flow/messages.h>
#include <kx/fault.h>
#include <kx/imagelist.h>
#include <kx/kxassert.h>
#include <shell/dragwnd.h>
#include <shell/editmdi.h>
#include <shell/frame.h>
#include <shell/settings.h>
#include <view/objectchild.h>

#include <algorithm>
#include <cstring>

namespace {

const char* const kInnerClass = "KXInnerWnd Class";
const char* const kPaletteSection = "Palette";

void RefreshCommands() { kxshell::RefreshDesignerCommands(); }

// Decides by the exact, case-sensitive window class name. The 19 passed below leaves room for 18
// characters, so a longer class name is cut but still cannot equal this 13-character one.
bool IsPagePane(HWND h) {
  // Zero-filled, so a null or dead window leaves an empty string and the answer is false.
  char name[20] = {};
  ::GetClassNameA(h, name, 19);
  return std::strcmp(name, "UIOBJECTCHILD") == 0;
}

}  // namespace

// Can be null before the scaled icons exist, so callers test the result before they use it.
KXImageList* PaletteImageList() { return g_pScaledDazozEroruImages; }

// ---------------------------------------------------------------- inner window

KXInnerWnd::~KXInnerWnd() {
  // Names the base version outright, so no override is looked up while the object is being torn
  // down.
  if (m_hWnd) KXWnd::DestroyWindow();
}

BOOL KXInnerWnd::Create(const RECT& r, KXWnd* parent) {
  // The class is registered once per process. A failed registration leaves the flag false, so the
  // next Create tries again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = KXWnd::WndProc;
    wc.hInstance = KXWnd::GetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kInnerClass;
    const ATOM a = ::RegisterClassA(&wc);
    KX_ASSERT(a != 0);
    registered = a != 0;
  }
  return CreateEx(0, kInnerClass, "InnerWnd", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left,
                  r.top, r.right - r.left, r.bottom - r.top, parent->m_hWnd, nullptr, nullptr);
}

// ---------------------------------------------------------------- tabbed list

KXInTabWnd::~KXInTabWnd() {
  // DestroyWindow deletes both controls and nulls the pointers, which turns the two deletes below
  // into no-ops. They matter when the window was already gone but the control objects were not.
  if (m_hWnd) DestroyWindow();
  delete m_pList;
  delete m_pTab;
}

// The tab control has to come first, because the list's rectangle is computed from the tab
// control's display area. Returning 0 lets the creation of the window go on.
LRESULT KXInTabWnd::OnCreate(LPCREATESTRUCT) {
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  ::InflateRect(&r, -2, -2);
  m_pTab = new KXTabCtrl;
  m_pTab->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, this, kTabId);
  // The font is set before any rectangle is computed, since the height of the row of tabs depends
  // on it.
  if (HFONT f = ::CreateFontA(-8, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif"))
    ::SendMessageA(m_pTab->m_hWnd, WM_SETFONT, WPARAM(f), 0);
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char*>("Loading...");
  m_pTab->InsertItem(0, &item);
  m_bPlaceholder = TRUE;
  const RECT lr = ListRect();
  // r is already inset by 2 pixels a side, so a client area 200 wide passes 196, the same value
  // OnSize gets from cx - 4.
  PlaceTab(r.right - r.left, r.bottom - r.top);
  m_pList = new KXListCtrl;
  // LVS_SHAREIMAGELISTS keeps the list view from destroying its image list when it goes. The list
  // is a global that DragMove also measures. For a child window the menu argument carries the
  // control id.
  m_pList->CreateEx(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "ListView",
                    WS_CHILD | WS_VISIBLE | LVS_SINGLESEL | LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE | LVS_ICON, lr.left,
                    lr.top, lr.right - lr.left, lr.bottom - lr.top, m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), nullptr);
  // At start-up the icons are made once the main window is up.
  UsePaletteImages();
  return 0;
}

// Does nothing until both the list window and the scaled icons exist, so it can be called at any
// time and again later.
void KXInTabWnd::UsePaletteImages() {
  if (m_pList && m_pList->m_hWnd && PaletteImageList()) m_pList->SetImageList(PaletteImageList(), LVSIL_NORMAL);
}

// The list lies in the tab control's display area, one pixel wider at the
// left and one lower at the top; the tab control keeps only its row of
// tabs, so that the list, its sibling, gets the mouse and its
// notifications reach this window.
RECT KXInTabWnd::ListRect() {
  RECT r{0, 0, 0, 0};
  // Without a tab control there is no display area to ask for, and the rectangle stays empty.
  if (!m_pTab || !m_pTab->m_hWnd) return r;
  ::GetClientRect(m_hWnd, &r);
  ::InflateRect(&r, -2, -2);
  m_pTab->AdjustRect(FALSE, &r);
  r.left -= 1;
  r.top += 1;
  return r;
}

// Takes the size of the area inside the 2-pixel margin and gives the tab control just the strip
// above its display area. With full.top at 2 and display.top at 25, the control becomes 23 pixels
// high.
void KXInTabWnd::PlaceTab(int width, int height) {
  // The size can be negative when the window is less than 4 pixels wide or high, hence the lower
  // bound of 0.
  RECT full{2, 2, 2 + std::max(0, width), 2 + std::max(0, height)};
  RECT display = full;
  m_pTab->AdjustRect(FALSE, &display);
  ::MoveWindow(m_pTab->m_hWnd, full.left, full.top, full.right - full.left, std::max(0, int(display.top - full.top)),
               TRUE);
}

void KXInTabWnd::OnSize(UINT, int cx, int cy) {
  // A size message can come when there are no controls, before OnCreate has made them or after
  // DestroyWindow has deleted them.
  if (!m_pTab || !m_pTab->m_hWnd) return;
  PlaceTab(cx - 4, cy - 4);
  if (m_pList && m_pList->m_hWnd) {
    const RECT lr = ListRect();
    ::MoveWindow(m_pList->m_hWnd, lr.left, lr.top, lr.right - lr.left, lr.bottom - lr.top, TRUE);
  }
}

// Takes the controls down before their parent window, and clears each handle as soon as its window
// is destroyed, so no object keeps a dead handle. A second call finds null pointers and returns
// FALSE.
BOOL KXInTabWnd::DestroyWindow() {
  if (m_pList && m_pList->m_hWnd) {
    ::DestroyWindow(m_pList->m_hWnd);
    m_pList->m_hWnd = nullptr;
  }
  delete m_pList;
  m_pList = nullptr;
  if (m_pTab && m_pTab->m_hWnd) {
    ::DestroyWindow(m_pTab->m_hWnd);
    m_pTab->m_hWnd = nullptr;
  }
  delete m_pTab;
  m_pTab = nullptr;
  return m_hWnd ? KXInnerWnd::DestroyWindow() : FALSE;
}

// Refuses to close: the base handler is not called and nothing is destroyed. The palette is closed
// through its frame, in KXDragWnd::OnClose.
void KXInTabWnd::OnClose() { ::MessageBeep(MB_OK); }

// lParam is a pointer to a KXPalettePBItem. The item's data pointer becomes the list item's
// lParam, which OnBeginDrag later passes on as the drag data.
void KXInTabWnd::OnPaletteAddItem(LPARAM lParam) {
  auto* item = reinterpret_cast<KXPalettePBItem*>(lParam);
  if (!item || !m_pList || !m_pList->m_hWnd) return;
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  it.iItem = m_nItems;
  it.pszText = const_cast<char*>(item->GetName());
  it.iImage = item->GetImage();
  it.lParam = reinterpret_cast<LPARAM>(item->GetData());
  // The count moves on only when the insert worked, so it remains the index at which the next item
  // is appended.
  if (ListView_InsertItem(m_pList->m_hWnd, &it) >= 0) ++m_nItems;
}

void KXInTabWnd::OnPaletteClearItems() {
  if (m_pList && m_pList->m_hWnd) ListView_DeleteAllItems(m_pList->m_hWnd);
  // Reset even without a list window, so that the next item is added at index 0.
  m_nItems = 0;
}

// wParam is the tab's text and lParam the group pointer that OnTabSelChange sends to the designer
// frame.
void KXInTabWnd::OnPaletteAddTab(WPARAM wParam, LPARAM lParam) {
  if (!m_pTab || !m_pTab->m_hWnd) return;
  if (m_bPlaceholder) {
    TabCtrl_DeleteAllItems(m_pTab->m_hWnd);
    m_nTabs = 0;
    m_bPlaceholder = FALSE;
  }
  TCITEMA item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  // A null text is shown as an empty one.
  item.pszText = const_cast<char*>(reinterpret_cast<const char*>(wParam) ? reinterpret_cast<const char*>(wParam) : "");
  item.lParam = lParam;
  if (m_pTab->InsertItem(m_nTabs, &item) >= 0) ++m_nTabs;
}

// TCM_SETCURSEL sends no TCN_SELCHANGE to the parent, so selecting a tab from code does not come
// back through OnTabSelChange.
void KXInTabWnd::OnPaletteSelectTab(WPARAM wParam) {
  if (m_pTab && m_pTab->m_hWnd) TabCtrl_SetCurSel(m_pTab->m_hWnd, int(wParam));
}

// Empties tabs and items but does not bring the placeholder tab back. If m_bPlaceholder is still
// set, the next OnPaletteAddTab merely clears an already empty control.
void KXInTabWnd::OnPaletteClear() {
  OnPaletteClearItems();
  if (m_pTab && m_pTab->m_hWnd) TabCtrl_DeleteAllItems(m_pTab->m_hWnd);
  m_nTabs = 0;
}

void KXInTabWnd::OnTabSelChange() {
  const int sel = GetCurrentTab();
  // No selection (-1) and a tab without data both give a null group, and then no message is sent.
  void* group = sel >= 0 ? TabData(sel) : nullptr;
  UIMDIFrame* frame = kxshell::DesignerFrame();
  // (1: the user's own choice, kept when the palette's groups change.)
  if (group && frame && frame->HWindow) ::SendMessageA(frame->HWindow, UM_SELECTGROUP, 1, LPARAM(group));
}

// Starts a drag from the list: makes the drag image, takes the mouse and hands the rest to the
// main frame. OnMouseMove and OnLButtonUp carry it on until the button is released.
void KXInTabWnd::OnBeginDrag(LPNMHDR pnmh) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(pnmh);
  KX_ASSERT(m_bDragging == 0);
  UIMDIFrame* frame = kxshell::DesignerFrame();
  KXMainFrame* companion = frame ? frame->Companion() : nullptr;
  if (!nm || !companion || m_bDragging) return;
  ::SendMessageA(frame->HWindow, UM_GETACTIVEPAGEVIEW, 0, 0);
  // The image list library has one drag image at a time, so one that may still be active is ended
  // before the new drag starts.
  ImageList_EndDrag();
  m_bDragging = TRUE;
  POINT upperLeft{0, 0};
  // An image left from an earlier drag is freed before its handle is overwritten.
  if (m_hDragImage) ImageList_Destroy(m_hDragImage);
  // The returned image list belongs to this window, and OnLButtonUp destroys it. upperLeft
  // receives the image's corner in the list's client coordinates.
  m_hDragImage = ListView_CreateDragImage(m_pList->m_hWnd, nm->iItem, &upperLeft);
  ::SetCapture(m_hWnd);
  // Where inside the image the pointer holds it: a press at (50, 40) on an image whose corner is
  // at (30, 25) gives (20, 15).
  POINT hot{nm->ptAction.x - upperLeft.x, nm->ptAction.y - upperLeft.y};
  POINT at = nm->ptAction;
  ::ClientToScreen(m_pList->m_hWnd, &at);
  // Mode 1 is the one for which EndDrag performs a drop; with another mode it just ends the drag
  // image.
  companion->BeginDrag(m_hDragImage, at.x, at.y, ItemData(nm->iItem), &hot, 1);
}

void KXInTabWnd::OnMouseMove(UINT keys, int x, int y) {
  if (!m_bDragging) {
    KXWnd::OnMouseMove(keys, x, y);
    return;
  }
  UIMDIFrame* frame = kxshell::DesignerFrame();
  KXMainFrame* companion = frame ? frame->Companion() : nullptr;
  // With the capture set, x and y are relative to this window wherever the pointer is, and can be
  // negative. The main frame works in screen coordinates.
  POINT p{x, y};
  ::ClientToScreen(m_hWnd, &p);
  // No fallback view is passed, so away from the page's panes DragMove shows the "no" cursor
  // instead of scrolling.
  if (companion) companion->DragMove(keys, p.x, p.y, nullptr);
}

void KXInTabWnd::OnLButtonUp(UINT keys, int x, int y) {
  if (!m_bDragging) {
    KXWnd::OnLButtonUp(keys, x, y);
    return;
  }
  ::ReleaseCapture();
  POINT p{x, y};
  ::ClientToScreen(m_hWnd, &p);
  UIMDIFrame* frame = kxshell::DesignerFrame();
  // The TRUE makes a drop outside the active window end with a beep instead of a reported message.
  if (KXMainFrame* companion = frame ? frame->Companion() : nullptr) companion->EndDrag(p.x, p.y, TRUE);
  m_bDragging = FALSE;
  // The image is freed after EndDrag, which has by then stopped using it for the drag.
  if (m_hDragImage) {
    ImageList_Destroy(m_hDragImage);
    m_hDragImage = nullptr;
  }
}

// First half of a pair with EndImageListChange: stops painting and moves the list over to the
// unscaled images, so it does not refer to the scaled list while that is being exchanged. Without
// the second call the list stays frozen.
void KXInTabWnd::BeginImageListChange() {
  if (!m_pList || !m_pList->m_hWnd) return;
  ::SendMessageA(m_pList->m_hWnd, WM_SETREDRAW, FALSE, 0);
  m_pList->SetImageList(g_pDazozEroruImages, LVSIL_NORMAL);
}

void KXInTabWnd::EndImageListChange() {
  if (!m_pList || !m_pList->m_hWnd) return;
  // The new images go in while painting is still off. Turning it on again does not repaint what
  // was missed, hence the invalidation at the end.
  m_pList->SetImageList(PaletteImageList(), LVSIL_NORMAL);
  ::SendMessageA(m_pList->m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_pList->m_hWnd, nullptr, TRUE);
}

// -1 means that there is no selection or no tab control; OnTabSelChange relies on that.
int KXInTabWnd::GetCurrentTab() { return m_pTab && m_pTab->m_hWnd ? TabCtrl_GetCurSel(m_pTab->m_hWnd) : -1; }
int KXInTabWnd::TabCount() { return m_pTab && m_pTab->m_hWnd ? TabCtrl_GetItemCount(m_pTab->m_hWnd) : 0; }
int KXInTabWnd::ItemCount() { return m_pList && m_pList->m_hWnd ? ListView_GetItemCount(m_pList->m_hWnd) : 0; }

// Text beyond 127 characters is cut off. A bad index or a missing control gives an empty string,
// the same as a tab without text.
std::string KXInTabWnd::TabText(int index) {
  char text[128] = {};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  if (!m_pTab || !m_pTab->m_hWnd || !TabCtrl_GetItem(m_pTab->m_hWnd, index, &item)) return {};
  return text;
}

// Null stands both for a failed lookup and for a tab stored without data.
void* KXInTabWnd::TabData(int index) {
  TCITEMA item{};
  item.mask = TCIF_PARAM;
  if (!m_pTab || !m_pTab->m_hWnd || !TabCtrl_GetItem(m_pTab->m_hWnd, index, &item)) return nullptr;
  return reinterpret_cast<void*>(item.lParam);
}

std::string KXInTabWnd::ItemText(int index) {
  char text[128] = {};
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.iItem = index;
  it.pszText = text;
  it.cchTextMax = sizeof text;
  if (!m_pList || !m_pList->m_hWnd || !ListView_GetItem(m_pList->m_hWnd, &it)) return {};
  return text;
}

// OnBeginDrag reads its drag data here; null again covers both a failed lookup and an item without
// data.
void* KXInTabWnd::ItemData(int index) {
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = index;
  if (!m_pList || !m_pList->m_hWnd || !ListView_GetItem(m_pList->m_hWnd, &it)) return nullptr;
  return reinterpret_cast<void*>(it.lParam);
}

// Returns -1 when the item cannot be read, since 0 is a valid image index.
int KXInTabWnd::ItemImage(int index) {
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = index;
  if (!m_pList || !m_pList->m_hWnd || !ListView_GetItem(m_pList->m_hWnd, &it)) return -1;
  return it.iImage;
}

// ---------------------------------------------------------------- palette frame

KXDragWnd::~KXDragWnd() {
  if (m_hWnd) KXWnd::DestroyWindow();
}

// x and y are screen coordinates when floating and client coordinates of the parent when docked.
// The flag is stored first because InnerRect reads it, and a size message can arrive while
// CreateEx is still running.
BOOL KXDragWnd::Create(const char* title, int x, int y, int width, int height, HWND parent, BOOL floating) {
  m_bFloating = floating;
  const DWORD ex = floating ? (WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE) : 0;
  const DWORD style = floating ? (WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                  WS_SYSMENU | WS_THICKFRAME)
                               : (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  // Floating, it is a window of its own above the desktop (the window layer
  // would make a window with a parent a part of that parent).
  return CreateEx(ex, m_pManager->ClassName(), title, style, x, y, width, height,
                  floating ? ::GetDesktopWindow() : parent, nullptr, nullptr);
}

// The part of the client area left for the inner window. Docked, with 2-pixel system edges, a
// client 120 wide gives left 8 and right 112 - kGrip.
RECT KXDragWnd::InnerRect() {
  RECT r{0, 0, 0, 0};
  if (!m_hWnd) return r;
  ::GetClientRect(m_hWnd, &r);
  // Floating, a border is left to grab the palette by: the window layer
  // draws no caption to press on.
  if (m_bFloating) {
    ::InflateRect(&r, -kFloatBorder, -kFloatBorder);
    return r;
  }
  ::InflateRect(&r, -6, -6);
  // Keeps the strip at the right free, where OnNcHitTest offers the resizing border.
  r.right -= kGrip;
  ::InflateRect(&r, -::GetSystemMetrics(SM_CXEDGE), -::GetSystemMetrics(SM_CYEDGE));
  // A very small docked palette would turn the rectangle inside out; it becomes empty instead.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// DestroyPalette deletes this object, so no member may be touched after the call.
void KXDragWnd::OnClose() { m_pManager->DestroyPalette(); }
// Does not return until the button is released. When the drag changes between docked and floating,
// this object has been replaced and deleted by then.
void KXDragWnd::OnLButtonDown(UINT, int, int) { m_pManager->TrackMove(); }
// The palette is rebuilt in a new frame and this one is deleted, so nothing may follow the call.
void KXDragWnd::OnLButtonDblClk(UINT, int, int) { m_pManager->ToggleDocked(); }

// Reports the caption as client area, so that a press there reaches OnLButtonDown and the
// manager's own tracking instead of the system's window move. x and y are screen coordinates, and
// so are compared with the window rectangle.
LRESULT KXDragWnd::OnNcHitTest(int x, int y) {
  LRESULT hit = KXWnd::OnNcHitTest(x, y);
  if (hit == HTCAPTION) return HTCLIENT;
  if (hit == HTCLIENT) {
    RECT w;
    ::GetWindowRect(m_hWnd, &w);
    // HTRIGHT lets the system do the resizing. The new size comes back through OnSize.
    if (x >= w.right - kGrip) return HTRIGHT;
  }
  return hit;
}

void KXDragWnd::OnPaint() {
  KXPaintDC dc(this);
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  RECT edge = r;
  edge.right += 2;
  ::DrawEdge(dc.m_hDC, &edge, EDGE_RAISED, BF_RIGHT);
  // The sunken edge ends where the grip strip begins and has no left side.
  RECT sunk = r;
  sunk.right -= kGrip;
  ::DrawEdge(dc.m_hDC, &sunk, EDGE_SUNKEN, BF_TOP | BF_RIGHT | BF_BOTTOM);
}

void KXDragWnd::OnSize(UINT, int cx, int cy) { m_pManager->OnPaletteSized(cx, cy); }

// ---------------------------------------------------------------- manager

KXPaletteManager::KXPaletteManager(KXMainFrame* frame) : m_pMainFrame(frame) { ReadSettings(); }

// The inner window is a child of the palette and goes first. Settings are not written here;
// DestroyPalette does that.
KXPaletteManager::~KXPaletteManager() {
  delete m_pInnerWnd;
  delete m_pPalette;
}

// A derived manager must override this. CreatePalette copes with a null result and leaves the
// palette without an inner window.
KXInnerWnd* KXPaletteManager::CreateInnerWnd() {
  KX_ASSERT(0);
  return nullptr;
}

// Registers the class on the first call and keeps the name as the sign that this was done. A
// second manager finds the class already known and reuses it.
const char* KXPaletteManager::ClassName() {
  if (m_strClass.empty()) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = KXWnd::WndProc;
    wc.hInstance = KXWnd::GetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_SIZEALL);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "Palette Class";
    WNDCLASSA known{};
    // ATOM(1) merely marks success for the assertion; the value is not used otherwise.
    const ATOM a = ::GetClassInfoA(wc.hInstance, wc.lpszClassName, &known) ? ATOM(1) : ::RegisterClassA(&wc);
    KX_ASSERT(a != 0);
    m_strClass = wc.lpszClassName;
  }
  return m_strClass.c_str();
}

// The MDI client's rectangle in the main frame's client coordinates, as needed to place its
// siblings. Empty when there is no MDI client.
RECT KXPaletteManager::MDIClientRect() const {
  RECT r{0, 0, 0, 0};
  if (!m_pMainFrame || !m_pMainFrame->m_hWndMDIClient) return r;
  ::GetWindowRect(m_pMainFrame->m_hWndMDIClient, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ::ScreenToClient(m_pMainFrame->m_hWnd, &tl);
  ::ScreenToClient(m_pMainFrame->m_hWnd, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// Sent, not posted, so the frame has handled the message when this returns.
void KXPaletteManager::Relayout() const {
  if (m_pMainFrame && m_pMainFrame->m_hWnd) ::SendMessageA(m_pMainFrame->m_hWnd, UM_RELAYOUT, 0, 0);
}

void KXPaletteManager::PlaceInner() {
  if (!m_pPalette || !m_pInnerWnd || !m_pInnerWnd->m_hWnd) return;
  const RECT r = m_pPalette->InnerRect();
  m_pInnerWnd->MoveWindow(&r, TRUE);
}

// Builds the frame from the stored placement, then either adopts the inner window that
// RecreatePalette kept alive or makes a new one. A second call with the palette open changes
// nothing.
void KXPaletteManager::CreatePalette() {
  KX_ASSERT(m_pPalette == 0);
  if (m_pPalette || !m_pMainFrame || !m_pMainFrame->m_hWnd) return;
  ClassName();
  const RECT mdi = MDIClientRect();
  // Set before the window is created, so that messages handled during creation find the palette.
  m_pPalette = new KXDragWnd(this);
  BOOL made;
  if (m_bFloating) {
    made = m_pPalette->Create("Block palette", m_ptFloat.x, m_ptFloat.y, m_szFloat.cx, m_szFloat.cy,
                              m_pMainFrame->m_hWnd, TRUE);
  } else {
    // Docked, the palette stands at the frame's left edge and takes its top and height from the
    // MDI client; only its width is remembered.
    m_ptDocked = POINT{0, mdi.top};
    m_nDockedHeight = std::max(0, int(mdi.bottom - mdi.top));
    made = m_pPalette->Create("Block palette", m_ptDocked.x, m_ptDocked.y, m_nDockedWidth, m_nDockedHeight,
                              m_pMainFrame->m_hWnd, FALSE);
  }
  // An existing inner window object is kept, so a later attempt can still take it over.
  if (!made) {
    delete m_pPalette;
    m_pPalette = nullptr;
    return;
  }
  const RECT inner = m_pPalette->InnerRect();
  if (m_pInnerWnd && m_pInnerWnd->m_hWnd) {
    ::SetParent(m_pInnerWnd->m_hWnd, m_pPalette->m_hWnd);
    m_pInnerWnd->MoveWindow(&inner, TRUE);
  } else {
    // Here there is no object, or one whose window is gone; such a leftover is replaced.
    delete m_pInnerWnd;
    m_pInnerWnd = CreateInnerWnd();
    if (m_pInnerWnd && !m_pInnerWnd->Create(inner, m_pPalette)) {
      delete m_pInnerWnd;
      m_pInnerWnd = nullptr;
    }
  }
  Relayout();
  RefreshCommands();
}

// Saves the placement, then destroys the inner window before the frame, since destroying the frame
// would take its child windows along.
void KXPaletteManager::DestroyPalette() {
  if (!m_pPalette) return;
  WriteSettings();
  if (m_pInnerWnd) {
    if (m_pInnerWnd->m_hWnd) m_pInnerWnd->DestroyWindow();
    delete m_pInnerWnd;
    m_pInnerWnd = nullptr;
  }
  KXDragWnd* frame = m_pPalette;
  // Cleared before the window goes, so that OnPaletteSized and the other handlers see no palette
  // while it is being destroyed.
  m_pPalette = nullptr;
  if (frame->m_hWnd) frame->DestroyWindow();
  delete frame;
  Relayout();
  RefreshCommands();
}

// Changes between docked and floating by making a new frame, because the two differ in window
// style and parent. The tabs and items survive, as the inner window itself is kept.
void KXPaletteManager::RecreatePalette() {
  if (!m_pPalette) return;
  // The inner window moves to the new frame; the old frame goes after.
  KXDragWnd* old = m_pPalette;
  // Parked on the main frame meanwhile, so it does not hang on the frame that is about to be
  // destroyed.
  if (m_pInnerWnd && m_pInnerWnd->m_hWnd) ::SetParent(m_pInnerWnd->m_hWnd, m_pMainFrame->m_hWnd);
  // CreatePalette asserts that there is no palette and would return without making one.
  m_pPalette = nullptr;
  CreatePalette();
  if (old->m_hWnd) old->DestroyWindow();
  delete old;
  WriteSettings();
  Relayout();
}

// With no palette open only the flag changes, and the next CreatePalette follows it.
void KXPaletteManager::ToggleDocked() {
  m_bFloating = !m_bFloating;
  RecreatePalette();
}

// Three nested rectangles, each a pixel smaller on every side, make an outline 3 pixels thick.
// DrawFocusRect inverts by XOR, so drawing the same rectangle again removes it.
void KXPaletteManager::DrawFrames(const RECT& r) {
  if (!m_pDragDC) return;
  RECT q = r;
  for (int i = 0; i < 3; ++i) {
    ::DrawFocusRect(m_pDragDC->m_hDC, &q);
    ::InflateRect(&q, -1, -1);
  }
}

void KXPaletteManager::DrawOutline(const RECT& r) {
  // Erases the previous outline first. m_bNoOutline says that none is on the screen; erasing then
  // would draw one.
  if (!m_bNoOutline) DrawFrames(m_rcOutline);
  DrawFrames(r);
  m_rcOutline = r;
  m_bNoOutline = false;
}

// Moves the palette in a message loop of its own, with an outline following the pointer, and
// applies the result after the button is released. m_bTracking keeps a second press from starting
// a nested loop.
void KXPaletteManager::TrackMove() {
  if (!m_pPalette || !m_pPalette->m_hWnd || m_bTracking) return;
  m_bTracking = true;
  RECT start;
  ::GetWindowRect(m_pPalette->m_hWnd, &start);
  ::SetCapture(m_pPalette->m_hWnd);
  KXWnd* desktop = KXWnd::GetDesktopWindow();
  // While the desktop is locked, nothing paints beneath the outline. Otherwise the second XOR
  // would leave traces behind. The DC below is asked for with DCX_LOCKWINDOWUPDATE so that it can
  // draw despite the lock.
  desktop->LockWindowUpdate();
  m_pDragDC = desktop->GetDCEx(nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  KX_ASSERT(m_pDragDC != 0);
  m_bNoOutline = true;
  bool moved = false;
  bool first = true;
  POINT last{0, 0};
  m_bMoveFloating = m_bFloating;
  RECT mdiScreen{0, 0, 0, 0};
  if (m_pMainFrame->m_hWndMDIClient) ::GetWindowRect(m_pMainFrame->m_hWndMDIClient, &mdiScreen);

  MSG msg;
  for (;;) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    // WM_QUIT is posted again, so that the application's main loop also sees it and ends.
    if (got <= 0) {
      ::PostQuitMessage(int(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEMOVE) {
      // The macros keep the sign, which positions left of or above the window need.
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ::ClientToScreen(msg.hwnd, &p);
      // The grab offset leads from the pointer to the window's corner: a left edge at 100 and a
      // pointer at 130 give -30. Adding it to a later position yields the new corner.
      if (first) {
        m_nGrabX = start.left - p.x;
        m_nGrabY = start.top - p.y;
        first = false;
      }
      const int width = start.right - start.left;
      RECT outline;
      // Docks when the point a third of the way across the palette is left of the MDI client. With
      // a width of 150 and the client starting at 200, a left edge below 150 docks.
      if (p.x + m_nGrabX + ::MulDiv(width, 1, 3) < mdiScreen.left) {
        outline = RECT{p.x, p.y, p.x + m_nDockedWidth, p.y + (mdiScreen.bottom - mdiScreen.top)};
        m_bMoveFloating = false;
      } else {
        outline = RECT{p.x, p.y, p.x + m_szFloat.cx, p.y + m_szFloat.cy};
        m_bMoveFloating = true;
        // The floating shape may be smaller than the docked one, leaving the pointer outside it. A
        // docked palette grabbed 500 pixels down, with a floating height of 200, changes from -500
        // to -100.
        if (-m_nGrabX > m_szFloat.cx) m_nGrabX = -(m_szFloat.cx / 2);
        if (-m_nGrabY > m_szFloat.cy) m_nGrabY = -(m_szFloat.cy / 2);
      }
      ::OffsetRect(&outline, m_nGrabX, m_nGrabY);
      last = p;
      moved = true;
      // Redrawn only when it has changed, which avoids flicker.
      if (m_bNoOutline || !::EqualRect(&outline, &m_rcOutline)) DrawOutline(outline);
      continue;
    }
    if (msg.message == WM_LBUTTONUP) {
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ::ClientToScreen(msg.hwnd, &p);
      // The release point decides the position, but only after a real move; a plain click leaves
      // the palette where it is.
      if (moved) last = p;
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  // Must come before the unlock, while the screen under the outline is still unchanged.
  if (!m_bNoOutline) {
    DrawFrames(m_rcOutline);  // drawn twice: erased
    m_bNoOutline = true;
  }
  m_bTracking = false;
  ::ReleaseCapture();
  KXWnd::UnlockWindowUpdate();
  desktop->ReleaseDC(m_pDragDC);
  m_pDragDC = nullptr;
  // The loop dispatched other messages, and one of them may have closed the palette.
  if (!moved || !m_pPalette) return;
  const POINT to{last.x + m_nGrabX, last.y + m_nGrabY};
  // Docking needs no position, since CreatePalette computes it. A palette that was docked and
  // stays docked takes neither branch.
  if (m_bMoveFloating != m_bFloating) {
    m_bFloating = m_bMoveFloating;
    if (m_bFloating) m_ptFloat = to;
    RecreatePalette();
  } else if (m_bFloating) {
    m_ptFloat = to;
    ::MoveWindow(m_pPalette->m_hWnd, to.x, to.y, m_szFloat.cx, m_szFloat.cy, TRUE);
    WriteSettings();
  }
}

// Floating, the outer window size is kept, because that is what Create and MoveWindow take.
// Docked, a change of width is passed on to the MDI client beside the palette.
void KXPaletteManager::OnPaletteSized(int width, int height) {
  if (!m_pPalette || !m_pPalette->m_hWnd) return;
  if (m_bFloating) {
    RECT w;
    ::GetWindowRect(m_pPalette->m_hWnd, &w);
    m_szFloat = SIZE{w.right - w.left, w.bottom - w.top};
  } else if (width != m_nDockedWidth || height != m_nDockedHeight) {
    // Widening from 150 to 180 gives dw = 30: the MDI client's left edge goes from 150 to 180 and
    // its width shrinks by 30, so its right edge stays put.
    const int dw = width - m_nDockedWidth;
    m_nDockedWidth = width;
    m_nDockedHeight = height;
    ::InvalidateRect(m_pPalette->m_hWnd, nullptr, TRUE);
    if (dw && m_pMainFrame->m_hWndMDIClient) {
      const RECT mdi = MDIClientRect();
      ::MoveWindow(m_pMainFrame->m_hWndMDIClient, mdi.left + dw, mdi.top, mdi.right - mdi.left - dw,
                   mdi.bottom - mdi.top, TRUE);
    }
  }
  PlaceInner();
}

// Called for a docked palette when the frame changes: the palette keeps its width and the MDI
// client gets what is left of the frame's width, at least 0.
void KXPaletteManager::FitToFrame(int width, int) {
  if (m_bFloating || !m_pPalette || !m_pPalette->m_hWnd || !m_pMainFrame->m_hWndMDIClient) return;
  const RECT mdi = MDIClientRect();
  // Stored before the move, so that the size message it causes finds nothing changed in
  // OnPaletteSized and does not shift the MDI client again.
  m_nDockedHeight = std::max(0, int(mdi.bottom - mdi.top));
  ::InvalidateRect(m_pPalette->m_hWnd, nullptr, TRUE);
  ::MoveWindow(m_pPalette->m_hWnd, 0, mdi.top, m_nDockedWidth, m_nDockedHeight, TRUE);
  ::MoveWindow(m_pMainFrame->m_hWndMDIClient, m_nDockedWidth, mdi.top, std::max(0, width - m_nDockedWidth),
               m_nDockedHeight, TRUE);
  PlaceInner();
}

// Going through DestroyPalette also saves the placement.
void KXPaletteManager::OnFrameClose() { DestroyPalette(); }

// Missing keys fall back to the defaults, so the first start needs no settings file.
void KXPaletteManager::ReadSettings() {
  const char* ini = kxshell::kSettingsFile;
  auto get = [ini](const char* key, int def) { return int(::GetPrivateProfileIntA(kPaletteSection, key, def, ini)); };
  m_bFloating = get("Floating", 0) != 0;
  m_ptFloat = POINT{get("Floating Left", kFloatX), get("Floating Top", kFloatY)};
  // A size too small to hold the list, or larger than any screen, is not
  // taken.
  const int w = get("Floating Width", kFloatWidth), h = get("Floating Height", kFloatHeight);
  m_szFloat = SIZE{w >= 60 && w <= 8192 ? w : kFloatWidth, h >= 60 && h <= 8192 ? h : kFloatHeight};
  const int dw = get("Docked Width", kDockedWidth);
  // An out-of-range size is replaced by the default, so 30 becomes kDockedWidth, whereas an
  // out-of-range position is moved to the nearest limit, so -5000 becomes -4096.
  m_nDockedWidth = dw >= 40 && dw <= 4096 ? dw : kDockedWidth;
  m_ptFloat.x = std::clamp(int(m_ptFloat.x), -4096, 8192);
  m_ptFloat.y = std::clamp(int(m_ptFloat.y), -4096, 8192);
}

// The docked height is not saved, as it is taken from the MDI client each time.
void KXPaletteManager::WriteSettings() const {
  const char* ini = kxshell::kSettingsFile;
  auto put = [ini](const char* key, long v) {
    ::WritePrivateProfileStringA(kPaletteSection, key, cnum::FormatInt(v).c_str(), ini);
  };
  put("Floating", m_bFloating ? 1 : 0);
  put("Floating Left", m_ptFloat.x);
  put("Floating Top", m_ptFloat.y);
  put("Floating Width", m_szFloat.cx);
  put("Floating Height", m_szFloat.cy);
  put("Docked Width", m_nDockedWidth);
}

// ---------------------------------------------------------------- main frame

KXMainFrame::~KXMainFrame() {
  // The frame window is the frame's own: not destroyed here.
  m_hWnd = nullptr;
}

KXInTabWnd* KXMainFrame::GetInTabWnd() const {
  // The cast gives null for a missing manager as well as for one of another kind.
  auto* mgr = dynamic_cast<KXTabPaletteMgr*>(m_pPaletteManager);
  return mgr && mgr->IsOpen() ? mgr->TabWnd() : nullptr;
}

// Starts a drag whose state DragMove and EndDrag use. x and y are screen coordinates, and data is
// handed unchanged to the pane that takes the drop.
void KXMainFrame::BeginDrag(HIMAGELIST image, int x, int y, void* data, const POINT* hotSpot, int mode) {
  m_nDragMode = mode;
  m_pDragData = data;
  m_ptLastDrag = POINT{x, y};
  // The target is fixed here: only panes of the MDI child active at the start can take the drop.
  m_hDragChild = m_hWndMDIClient ? HWND(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  m_ptHotSpot = hotSpot ? *hotSpot : POINT{0, 0};
  m_szDragImage = SIZE{0, 0};
  if (image) {
    IMAGEINFO info{};
    if (ImageList_GetImageInfo(image, 0, &info))
      m_szDragImage = SIZE{info.rcImage.right - info.rcImage.left, info.rcImage.bottom - info.rcImage.top};
    // The null window below makes the image move over the whole screen, in screen coordinates.
    ImageList_BeginDrag(image, 0, m_ptHotSpot.x, m_ptHotSpot.y);
    ImageList_DragEnter(nullptr, x, y);
  }
}

// Tells the pane under the dragged block where the block would land, or else scrolls the fallback
// view or shows the "no" cursor.
void KXMainFrame::DragMove(UINT, int x, int y, ObjectChild* fallback) {
  int iconHalf = 0;
  if (KXImageList* resized = PaletteImageList()) {
    IMAGEINFO info{};
    if (resized->GetImageInfo(0, &info)) iconHalf = (info.rcImage.right - info.rcImage.left) / 2;
  }
  // The left edge of an icon centred in the drag image, at the image's top. With x = 300, a hot
  // spot of 20, an image 64 wide and an icon 32 wide, it is 300 - 20 + 32 - 16 = 296.
  POINT q{x - m_ptHotSpot.x + m_szDragImage.cx / 2 - iconHalf, y - m_ptHotSpot.y};
  HWND under = ::WindowFromPoint(q);
  if (under && m_hDragChild && ::GetParent(under) == m_hDragChild && IsPagePane(under)) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    // In the pane's client coordinates. The message carries a pointer to this local, which is
    // valid only during the send.
    POINT local = q;
    ::ScreenToClient(under, &local);
    ::SendMessageA(under, UM_PALETTE_DRAGOVER, 0, LPARAM(&local));
  } else if (fallback) {
    POINT local = q;
    if (m_hDragChild) ::ScreenToClient(m_hDragChild, &local);
    fallback->AutoScroll(local.x, local.y);
  } else {
    ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
  }
  // Kept in screen coordinates; EndDrag sends this point as the drop position, so the block lands
  // where it was last shown.
  m_ptLastDrag = q;
  ImageList_DragMove(x, y);
}

void KXMainFrame::EndDrag(int x, int y, BOOL quiet) {
  // The drag image is taken away before anything is dropped or reported.
  ImageList_EndDrag();
  const POINT at{x - m_ptHotSpot.x, y - m_ptHotSpot.y};
  HWND under = ::WindowFromPoint(at);
  const int mode = m_nDragMode;
  // Cleared at once, so that a repeated call drops nothing.
  m_nDragMode = 0;
  if (mode != 1) return;
  if (under && m_hDragChild && ::GetParent(under) == m_hDragChild) {
    // The position is packed into two signed 16-bit halves: -5 travels as 0xFFFB, and the receiver
    // has to extend the sign.
    if (IsPagePane(under))
      ::SendMessageA(under, UM_PALETTE_DROP, WPARAM(m_pDragData),
                     MAKELPARAM(WORD(SHORT(m_ptLastDrag.x)), WORD(SHORT(m_ptLastDrag.y))));
    else
      ::MessageBeep(MB_OK);
    return;
  }
  // Only a page of another window is another page: a drop beside every
  // page (the client's background, the frame) creates nothing and beeps.
  if (quiet || !under || !IsPagePane(under)) {
    ::MessageBeep(MB_OK);
    return;
  }
  // Reached when the drop is on a page pane outside the active child and the caller did not ask
  // for quiet.
  KXArgList msg(52);
  if (KXFaultHandlerObj* h = GetFaultHandler()) h->Report(0, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
}

// Saves the window's placement and enlarges it past the screen's edges, or puts the saved
// placement back.
void KXMainFrame::ToggleFullScreen() {
  if (!m_hWnd) return;
  WINDOWPLACEMENT next{};
  if (!m_bFullScreen) {
    m_wpSaved = WINDOWPLACEMENT{};
    // GetWindowPlacement requires the length to be set beforehand.
    m_wpSaved.length = sizeof m_wpSaved;
    ::GetWindowPlacement(m_hWnd, &m_wpSaved);
    if (m_wpSaved.ptMinPosition.x == -1) m_wpSaved.ptMinPosition.x = 0;
    if (m_wpSaved.ptMaxPosition.x == -1) m_wpSaved.ptMaxPosition.x = 0;
    RECT desk;
    ::GetWindowRect(::GetDesktopWindow(), &desk);
    const DWORD style = DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE));
    const DWORD ex = DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
    ::AdjustWindowRectEx(&desk, style, TRUE, ex);
    // The adjusted rectangle puts caption, borders and menu off the screen; this brings the menu
    // back. With a 4-pixel border and 19 for both caption and menu, the top goes from -42 to -23,
    // and the menu starts at 0.
    desk.top += ::GetSystemMetrics(SM_CYMENU);
    m_rcFullScreen = desk;
    next = m_wpSaved;
    // A maximized window would not use the normal rectangle set next.
    next.showCmd = SW_SHOWNORMAL;
    next.rcNormalPosition = desk;
    m_bFullScreen = TRUE;
  } else {
    // The saved show state comes back too, so a window that was maximized is maximized again.
    next = m_wpSaved;
    m_bFullScreen = FALSE;
  }
  // Runs after the flag has changed, so that the commands reflect the new state.
  RefreshCommands();
  ::LockWindowUpdate(m_hWnd);
  if (m_hWndMDIClient) ::SendMessageA(m_hWndMDIClient, WM_SETREDRAW, FALSE, 0);
  ::SetWindowPlacement(m_hWnd, &next);
  ::LockWindowUpdate(nullptr);
  if (m_hWndMDIClient) ::SendMessageA(m_hWndMDIClient, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(nullptr, nullptr, TRUE);
}
