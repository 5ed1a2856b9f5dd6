// The window wrapper, its binding table and dispatch, and the DC wrappers.
#include <kx/bitmap.h>
#include <kx/kxassert.h>
#include <kx/wnd.h>

#include <vector>

// Connects window handles to KXWnd objects and turns messages into virtual handler calls. CreateEx
// leaves the object in this pending pointer, WndProc binds it to the handle on the first message,
// and Dispatch then calls its handlers until WM_NCDESTROY removes the binding. Device contexts are
// wrapped in KXDC, which deletes a context only when it created it. The pending pointer and the
// binding table are shared by all windows and have no locking, so windows should be created and
// used on one thread.
KXWnd* KXWndImpl::m_pNextWndToConnect = nullptr;
KXWnd* KXWndImpl::m_pDesktopWindow = nullptr;

namespace {

// Taken from the parent in KXWnd::CreateEx and read through GetInstanceHandle. It is null until
// the first such call.
HINSTANCE g_hCreationInstance = nullptr;

// Handles and objects in binding order. A binding is removed when its window
// is destroyed or its object deleted, so a handle that comes back later can
// never reach a deleted object; the table grows past its first ten entries.
struct Binding {
  HWND hWnd;
  // Not owned: removing a binding leaves the object alone.
  KXWnd* pWnd;
};
std::vector<Binding>& Table() {
  // Allocated once and never freed, so window objects destroyed while the program exits can still
  // call Unbind.
  static std::vector<Binding>* t = [] {
    auto* v = new std::vector<Binding>;
    v->reserve(10);
    return v;
  }();
  return *t;
}

KXWnd* Lookup(HWND h) {
  for (const Binding& b : Table())
    if (b.hWnd == h) return b.pWnd;
  return nullptr;
}

void Unbind(KXWnd* w) {
  auto& t = Table();
  // The index stays put after an erase, because the next binding slides into the freed position.
  for (size_t i = 0; i < t.size();)
    if (t[i].pWnd == w)
      t.erase(t.begin() + long(i));
    else
      ++i;
}

// Packs the low 16 bits of each value, the reverse of the decoding in Dispatch: -5 is stored as
// 0xFFFB and reads back as -5.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

namespace kxwnd {
KXWnd* BoundObject(HWND h) { return Lookup(h); }
int BindingCount() { return int(Table().size()); }
}  // namespace kxwnd

// --- KXDC ----------------------------------------------------------------

KXDC::KXDC() = default;

KXDC::~KXDC() {
  KX_ASSERT(m_hDC != nullptr);
  // A holder never deletes what it holds.
  if (m_pBitmapHolder) {
    // The held object belongs to whoever selected it, so the handle is cleared before the holder's
    // destructor could delete it.
    m_pBitmapHolder->ClearHandle();
    delete m_pBitmapHolder;
  }
  if (m_pBrushHolder) {
    m_pBrushHolder->m_hObject = nullptr;
    delete m_pBrushHolder;
  }
  // Contexts from GetDC or BeginPaint are not owned and must be released by their own calls.
  if (m_hDC && m_bOwned) ::DeleteDC(m_hDC);
}

// Accepts just a null pDC, meaning a memory DC compatible with the screen, and works once per
// object. The result is owned and deleted by the destructor.
BOOL KXDC::CreateCompatibleDC(KXDC* pDC) {
  KX_ASSERT(pDC == nullptr);
  KX_ASSERT(m_hDC == nullptr);
  if (pDC || m_hDC) return FALSE;
  m_hDC = ::CreateCompatibleDC(nullptr);
  KX_ASSERT(m_hDC != nullptr);
  m_bOwned = m_hDC != nullptr;
  return m_hDC != nullptr;
}

COLORREF KXDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
COLORREF KXDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }

// Returns the previously selected bitmap in a holder owned by this DC. Each call reuses that
// holder, so its content changes with the next selection. Passing it straight back restores the
// old bitmap, since its handle is read before being overwritten.
KXBitmap* KXDC::SelectObject(KXBitmap* pBitmap) {
  HGDIOBJ old = ::SelectObject(m_hDC, pBitmap->m_hObject);
  if (!m_pBitmapHolder) m_pBitmapHolder = new KXBitmap;
  m_pBitmapHolder->m_hObject = static_cast<HBITMAP>(old);
  return m_pBitmapHolder;
}

// Works like the bitmap version, with a separate holder, so selecting a brush does not disturb the
// saved bitmap.
KXBrush* KXDC::SelectObject(KXBrush* pBrush) {
  HGDIOBJ old = ::SelectObject(m_hDC, pBrush->m_hObject);
  if (!m_pBrushHolder) m_pBrushHolder = new KXBrush;
  m_pBrushHolder->m_hObject = static_cast<HBRUSH>(old);
  return m_pBrushHolder;
}

KXPaintDC::KXPaintDC(KXWnd* pWnd) : m_pWnd(pWnd), m_ps{} {
  KX_ASSERT(pWnd && pWnd->m_hWnd);
  if (pWnd && pWnd->m_hWnd) m_hDC = ::BeginPaint(pWnd->m_hWnd, &m_ps);
}

// Runs before the base destructor, while m_hDC is still set. If the window was destroyed during
// painting, m_hWnd is null and EndPaint is skipped.
KXPaintDC::~KXPaintDC() {
  if (m_pWnd && m_pWnd->m_hWnd && m_hDC) ::EndPaint(m_pWnd->m_hWnd, &m_ps);
}

KXBrush::~KXBrush() {
  if (m_hObject) ::DeleteObject(m_hObject);
}

BOOL KXBrush::CreatePatternBrush(KXBitmap* pBitmap) {
  m_hObject = ::CreatePatternBrush(pBitmap->m_hObject);
  KX_ASSERT(m_hObject != nullptr);
  return m_hObject != nullptr;
}

// --- KXWnd -------------------------------------------------------------------

KXWndImpl::~KXWndImpl() {
  if (m_pDC) {
    ::ReleaseDC(m_pWnd ? m_pWnd->m_hWnd : nullptr, m_pDC->m_hDC);
    delete m_pDC;
  }
}

KXWnd::KXWnd() : m_pImpl(new KXWndImpl(this)) {}

KXWnd::~KXWnd() {
  // The window should be gone before its object; WM_NCDESTROY or DestroyWindow clears the handle.
  KX_ASSERT(m_hWnd == nullptr);
  Unbind(this);
  // An object deleted while still pending must not be bound by the next window's first message.
  if (KXWndImpl::m_pNextWndToConnect == this) KXWndImpl::m_pNextWndToConnect = nullptr;
  delete m_pImpl;
}

BOOL KXWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hwndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  // Creations may nest, because WndProc clears the pointer on the first message: a child can be
  // created from OnCreate. A second creation before that would overwrite the pending object.
  KX_ASSERT(m_pImpl->m_pNextWndToConnect==0);
  KX_ASSERT(::IsWindow(hwndParent));
  // Set before the system call, since the window's first messages arrive while CreateWindowExA is
  // still running.
  KXWndImpl::m_pNextWndToConnect = this;
  g_hCreationInstance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(hwndParent, GWLP_HINSTANCE));
  HWND h = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth, nHeight, hwndParent,
                             nIDorHMenu, g_hCreationInstance, lpParam);
  // Nothing may stay pending: not after a failure, nor for a class with its
  // own window procedure, which never binds.
  if (KXWndImpl::m_pNextWndToConnect == this) KXWndImpl::m_pNextWndToConnect = nullptr;
  if (!h) return FALSE;
  // A class with its own procedure, such as a system control, never passes through WndProc, so its
  // handle is stored here. For the others WndProc has already stored it.
  if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(h, GWLP_WNDPROC)) != &KXWnd::WndProc) {
    m_hWnd = h;
  } else {
    KX_ASSERT(h == m_hWnd);
  }
  return TRUE;
}

LRESULT CALLBACK KXWnd::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  KXWnd* w = Lookup(hWnd);
  if (!w) {
    KXWnd* pending = KXWndImpl::m_pNextWndToConnect;
    // For windows with a sizing frame WM_GETMINMAXINFO arrives before WM_NCCREATE, so either one
    // may be the first and do the binding.
    if ((message == WM_NCCREATE || message == WM_GETMINMAXINFO) && pending) {
      pending->m_hWnd = hWnd;
      KXWndImpl::m_pNextWndToConnect = nullptr;
      Table().push_back(Binding{hWnd, pending});
      w = pending;
    } else {
      KX_ASSERT(0 && "message for an unbound window");
      return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
  }
  KX_ASSERT(w->m_hWnd != nullptr);
  return w->m_pImpl->Dispatch(hWnd, message, wParam, lParam);
}

// Decodes the message for the bound object and calls its virtual handler. Messages without a
// handler go to DefWindowProcA, whose result must be returned unchanged.
LRESULT KXWndImpl::Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  KXWnd* w = m_pWnd;
  // Mouse coordinates are signed 16-bit values (negative while captured).
  int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_CREATE: {
      // The handler's result goes back to Windows: -1 from OnCreate makes the creation fail.
      LRESULT r = w->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
      KX_ASSERT(r == 0);
      return r;
    }
    case WM_SIZE: w->OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_PAINT: w->OnPaint(); return 0;
    case WM_CLOSE: w->OnClose(); return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<LPNMHDR>(lParam);
      // Two notifications have handlers here; other codes take the default path. New ones need
      // their own test before it.
      if (hdr && hdr->code == TCN_SELCHANGE) {
        w->OnTabSelChange();
        return 0;
      }
      if (hdr && hdr->code == LVN_BEGINDRAG) {
        w->OnBeginDrag(hdr);
        return 0;
      }
      return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    case WM_NCDESTROY: {
      // This is a window's last message. Default processing comes first, while the handle is still
      // bound; afterwards the object is detached and may be deleted or used for a new window.
      LRESULT r = ::DefWindowProcA(hWnd, message, wParam, lParam);
      KX_ASSERT(r == 0);
      Unbind(w);
      w->m_hWnd = nullptr;
      return r;
    }
    case WM_NCHITTEST: return w->OnNcHitTest(x, y);
    case WM_MOUSEMOVE: w->OnMouseMove(UINT(wParam), x, y); return 0;
    case WM_LBUTTONDOWN: w->OnLButtonDown(UINT(wParam), x, y); return 0;
    case WM_LBUTTONUP: w->OnLButtonUp(UINT(wParam), x, y); return 0;
    case WM_LBUTTONDBLCLK: w->OnLButtonDblClk(UINT(wParam), x, y); return 0;
    case UM_PALETTE_ADDITEM: w->OnPaletteAddItem(lParam); return 0;
    case UM_PALETTE_CLEARITEMS: w->OnPaletteClearItems(); return 0;
    case UM_PALETTE_ADDTAB: w->OnPaletteAddTab(wParam, lParam); return 0;
    case UM_PALETTE_SELECTTAB: w->OnPaletteSelectTab(wParam); return 0;
    case UM_PALETTE_CLEAR: w->OnPaletteClear(); return 0;
    default: return ::DefWindowProcA(hWnd, message, wParam, lParam);
  }
}

BOOL KXWnd::DestroyWindow() {
  KX_ASSERT(m_hWnd != nullptr);
  if (!m_hWnd) return FALSE;
  // Sends WM_NCDESTROY before returning, which already detaches a bound window. The two lines
  // below repeat it for windows with their own procedure, which Dispatch never sees.
  BOOL r = ::DestroyWindow(m_hWnd);
  Unbind(this);
  m_hWnd = nullptr;
  return r;
}

// The base handlers pack their arguments again and call DefWindowProcA, so an override can call
// the base to keep the standard behavior. For WM_CLOSE that behavior destroys the window.
void KXWnd::OnClose() { ::DefWindowProcA(m_hWnd, WM_CLOSE, 0, 0); }
LRESULT KXWnd::OnCreate(LPCREATESTRUCT pcs) { return ::DefWindowProcA(m_hWnd, WM_CREATE, 0, LPARAM(pcs)); }
void KXWnd::OnReserved(int) {}
void KXWnd::OnLButtonDown(UINT keys, int x, int y) { ::DefWindowProcA(m_hWnd, WM_LBUTTONDOWN, keys, Point(x, y)); }
void KXWnd::OnLButtonDblClk(UINT keys, int x, int y) { ::DefWindowProcA(m_hWnd, WM_LBUTTONDBLCLK, keys, Point(x, y)); }
void KXWnd::OnLButtonUp(UINT keys, int x, int y) { ::DefWindowProcA(m_hWnd, WM_LBUTTONUP, keys, Point(x, y)); }
void KXWnd::OnMouseMove(UINT keys, int x, int y) { ::DefWindowProcA(m_hWnd, WM_MOUSEMOVE, keys, Point(x, y)); }
// These are screen coordinates, while the other mouse handlers receive client coordinates.
LRESULT KXWnd::OnNcHitTest(int x, int y) { return ::DefWindowProcA(m_hWnd, WM_NCHITTEST, 0, Point(x, y)); }
void KXWnd::OnPaint() { ::DefWindowProcA(m_hWnd, WM_PAINT, 0, 0); }
void KXWnd::OnSize(UINT type, int cx, int cy) { ::DefWindowProcA(m_hWnd, WM_SIZE, type, Point(cx, cy)); }
// This handler and those below assert because a window that receives such messages is expected to
// override them.
void KXWnd::OnBeginDrag(LPNMHDR pnmh) {
  KX_ASSERT(0);
  ::DefWindowProcA(m_hWnd, WM_NOTIFY, 0, LPARAM(pnmh));
}
void KXWnd::OnTabSelChange() { KX_ASSERT(0); }
void KXWnd::OnPaletteAddItem(LPARAM lParam) {
  KX_ASSERT(0);
  ::DefWindowProcA(m_hWnd, UM_PALETTE_ADDITEM, 0, lParam);
}
void KXWnd::OnPaletteClearItems() {
  KX_ASSERT(0);
  ::DefWindowProcA(m_hWnd, UM_PALETTE_CLEARITEMS, 0, 0);
}
void KXWnd::OnPaletteAddTab(WPARAM wParam, LPARAM lParam) {
  KX_ASSERT(0);
  ::DefWindowProcA(m_hWnd, UM_PALETTE_ADDTAB, wParam, lParam);
}
void KXWnd::OnPaletteSelectTab(WPARAM wParam) {
  KX_ASSERT(0);
  ::DefWindowProcA(m_hWnd, UM_PALETTE_SELECTTAB, wParam, 0);
}
void KXWnd::OnPaletteClear() {
  KX_ASSERT(0);
  ::DefWindowProcA(m_hWnd, UM_PALETTE_CLEAR, 0, 0);
}

HINSTANCE KXWnd::GetInstanceHandle() { return g_hCreationInstance; }

// The wrapper is made on first use and shared afterwards. It is not in the binding table, and
// callers must not delete it.
KXWnd* KXWnd::GetDesktopWindow() {
  if (!KXWndImpl::m_pDesktopWindow) {
    auto* w = new KXWnd;
    w->m_hWnd = ::GetDesktopWindow();
    KX_ASSERT(::IsWindow(w->m_hWnd));
    KXWndImpl::m_pDesktopWindow = w;
  }
  return KXWndImpl::m_pDesktopWindow;
}

void KXWnd::GetWindowRect(RECT* pRect) const {
  KX_ASSERT(m_hWnd != nullptr);
  ::GetWindowRect(m_hWnd, pRect);
}

void KXWnd::GetClientRect(RECT* pRect) const {
  KX_ASSERT(m_hWnd != nullptr);
  ::GetClientRect(m_hWnd, pRect);
}

// Windows allows one locked window at a time, so each successful lock should soon be followed by
// UnlockWindowUpdate.
BOOL KXWnd::LockWindowUpdate() {
  KX_ASSERT(m_hWnd != nullptr);
  return ::LockWindowUpdate(m_hWnd);
}

void KXWnd::UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }

BOOL KXWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

BOOL KXWnd::MoveWindow(const RECT* r, BOOL bRepaint) {
  return ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
}

BOOL KXWnd::SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT nFlags) {
  // Callers must pass SWP_NOZORDER, with which Windows ignores the after argument.
  KX_ASSERT(nFlags & SWP_NOZORDER);
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

void KXWnd::ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
void KXWnd::ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
void KXWnd::ScreenToClient(RECT* r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r->right));
}

void KXWnd::SetParent(KXWnd* p) {
  KX_ASSERT(p && p->m_hWnd);
  if (p && p->m_hWnd) ::SetParent(m_hWnd, p->m_hWnd);
}

void KXWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }

// DCX_CACHE acts as the marker that makes GetDCEx take the plain ::GetDC route.
KXDC* KXWnd::GetDC() { return GetDCEx(nullptr, DCX_CACHE); }

// Each window keeps one wrapper. Until ReleaseDC, further calls return that same wrapper whatever
// flags they pass, so nested users share its selected objects and colors. The region argument is
// not used.
KXDC* KXWnd::GetDCEx(HRGN, DWORD flags) {
  if (!m_pImpl->m_pDC) {
    HDC h = (flags == DCX_CACHE) ? ::GetDC(m_hWnd) : ::GetDCEx(m_hWnd, nullptr, flags);
    if (!h) return nullptr;
    m_pImpl->m_pDC = new KXDC;
    m_pImpl->m_pDC->m_hDC = h;
  }
  return m_pImpl->m_pDC;
}

// Once the window's own wrapper has been released, the pointer is dead and the next GetDC makes a
// new one. For any other KXDC just the handle is released, and the object stays with the caller.
int KXWnd::ReleaseDC(KXDC* pDC) {
  if (!pDC) return 0;
  int r = ::ReleaseDC(m_hWnd, pDC->m_hDC);
  if (pDC == m_pImpl->m_pDC) {
    // The wrapper only borrowed the device context: deleting it leaves the
    // (already released) context alone.
    delete pDC;
    m_pImpl->m_pDC = nullptr;
  }
  return r;
}

LRESULT KXWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  KX_ASSERT(m_hWnd != nullptr);
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
