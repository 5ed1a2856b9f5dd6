// The window tree: the Qt application, the window table, classes, creation
// and destruction, window data, relations and window state.
#include "wndimpl.h"

#include <win/qtext.h>
#include <win/uiqt.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace winui {

// --- Qt application ----------------------------------------------------

void EnsureApp() {
  static bool hooked = false;
  // The resolver is installed ahead of the check for an existing application, so it is also set
  // when the host program made its own QApplication.
  if (!hooked) {
    hooked = true;
    winmsgbox::SetOwnerResolver(BoxOwner);
  }
  if (QCoreApplication::instance()) return;
  // QApplication keeps references to argc and argv for its whole life, so they are static and not
  // locals.
  static int argc = 1;
  static char name[] = "corvala";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

State& S() {
  static State* s = new State;  // lives to process end: windows may outlive statics
  return *s;
}

DWORD Tick() {
  // The clock starts on the first call, which therefore returns about 0. The count is in
  // milliseconds and wraps at 2^32, after about 49 days, so compare ticks by unsigned subtraction.
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return DWORD(t.elapsed());
}

// A null pointer gives an empty string. The cast to unsigned char is needed because tolower is
// undefined for negative char values.
std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = char(tolower((unsigned char)c));
  return r;
}

// Accepts either a class atom passed as a small integer or a name, which is matched without regard
// to case, so "EDIT" finds "Edit". The table owns each class through its own pointer, so a result
// stays valid while other classes are added, until this one is unregistered.
WndClass* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM a = ATOM(reinterpret_cast<uintptr_t>(name));
    for (auto& c : S().classes)
      if (c->atom == a) return c.get();
    return nullptr;
  }
  std::string n = Lower(name);
  for (auto& c : S().classes)
    if (Lower(c->name.c_str()) == n) return c.get();
  return nullptr;
}

// --- handle tables --------------------------------------------------------

std::shared_ptr<Wnd> WndPtr(HWND h) {
  // Gives shared ownership. Use it where a Wnd must survive a sent message, since the handler may
  // destroy the window; WndFromHandle only lends a raw pointer.
  auto it = S().windows.find(reinterpret_cast<uintptr_t>(h));
  if (it == S().windows.end()) return nullptr;
  return it->second;
}

Wnd* WndFromHandle(HWND h) {
  State& s = S();
  const uintptr_t key = reinterpret_cast<uintptr_t>(h);
  // A one-entry cache of the last lookup. Key 0 means empty, so a null handle skips it. Code that
  // erases a window must reset both fields, or the stale pointer would be returned for a dead
  // handle.
  if (key && key == s.lastWndKey) return s.lastWnd;
  auto it = s.windows.find(key);
  if (it == s.windows.end()) return nullptr;
  s.lastWndKey = key;
  s.lastWnd = it->second.get();
  return s.lastWnd;
}

bool IsDesktop(HWND h) { return h == kDesktop; }
HWND LockedWindow() { return S().locked && IsWindow(S().locked) ? S().locked : nullptr; }

QImage& DesktopImage() {
  if (S().desktop.isNull()) {
    S().desktop = QImage(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         QImage::Format_RGB32);
    S().desktop.fill(ToRgb(SysColor(COLOR_BACKGROUND)));
  }
  return S().desktop;
}

// The widget is hidden and queued, not deleted, because destruction can run inside one of its own
// Qt handlers. ClearGraveyard does the delete later.
void Bury(Wnd* w) {
  if (w->widget) {
    StoreLayoutChanged(w->widget.data(), QRect());
    w->widget->hide();
    S().graveyard.push_back(w->widget.data());
  }
}

void ClearGraveyard() {
  // While a Qt handler is on the stack, a buried widget may be the one executing, so nothing is
  // deleted until the depth is back to zero.
  if (S().qtHandlerDepth > 0) return;
  // The list is taken out first, so a widget buried while the deletes run goes into a fresh list
  // and does not disturb this loop. Deleting a Qt parent also deletes its child widgets; entries
  // that have gone that way read as null and are skipped.
  auto g = std::move(S().graveyard);
  S().graveyard.clear();
  for (auto& p : g)
    if (p) delete p.data();
}

LRESULT CallProc(Wnd* w, UINT msg, WPARAM wp, LPARAM lp) {
  // Everything needed is read before the call, and w is not touched after it, since the procedure
  // may destroy the window.
  WNDPROC p = w->proc;
  HWND h = w->h;
  return p ? p(h, msg, wp, lp) : DefWindowProcA(h, msg, wp, lp);
}

// First pass of destruction, parent before children. The destroyed flag is set before WM_DESTROY
// so that a DestroyWindow call from the handler returns at once. The child list is copied after
// the message, so children the handler has already destroyed are left out, and the copy is
// unaffected by later changes.
void SendDestroy(HWND h) {
  auto keep = WndPtr(h);
  if (!keep) return;
  keep->destroyed = true;
  SendMessageA(h, WM_DESTROY, 0, 0);
  auto kids = keep->children;
  for (HWND c : kids) SendDestroy(c);
}

// Second pass, children before parent. The window stays in the table until the end, so its handle
// still works during WM_NCDESTROY; only then are timers, capture, focus, list entries and queued
// messages dropped.
void SendNcDestroy(HWND h) {
  auto keep = WndPtr(h);
  if (!keep) return;
  auto kids = keep->children;
  for (HWND c : kids) SendNcDestroy(c);
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  KillWindowTimers(h);
  if (keep->ownDc) {
    DeleteDC(keep->ownDc);
    keep->ownDc = nullptr;
  }
  if (S().capture == h) S().capture = nullptr;
  if (S().focus == h) S().focus = nullptr;
  if (S().active == h) S().active = nullptr;
  if (S().locked == h) S().locked = nullptr;
  if (Wnd* p = WndFromHandle(keep->parent)) {
    auto& v = p->children;
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
  }
  auto& tl = S().topLevels;
  tl.erase(std::remove(tl.begin(), tl.end(), h), tl.end());
  DropQueuedMessages(h);
  Bury(keep.get());
  S().windows.erase(reinterpret_cast<uintptr_t>(h));
  // The lookups above may have cached this window, and keep releases its reference on return, so
  // the cache must be emptied here.
  S().lastWndKey = 0;
  S().lastWnd = nullptr;
}

void Activate(HWND h) {
  HWND old = S().active;
  if (old == h) return;
  // The new state is stored before any message goes out, so handlers that ask for the active
  // window see h, and a nested Activate(h) returns at once. Each handle is tested just before its
  // messages because an earlier handler may have destroyed it.
  S().active = h;
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(h));
  }
  if (h && IsWindow(h)) {
    SendMessageA(h, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(h, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
  }
}

// --- classes --------------------------------------------------------------

ATOM RegisterSystemClass(const char* name, WNDPROC proc, UINT style, int wndExtra, HBRUSH bg) {
  // Registering the same name twice is harmless: the existing atom comes back and the other
  // arguments are ignored.
  if (WndClass* c = FindClass(name)) return c->atom;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = wndExtra;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = bg;
  wc.lpszClassName = name;
  ATOM a = RegisterClassExA(&wc);
  // The system mark makes UnregisterClassA refuse the class.
  if (WndClass* c = FindClass(name)) c->system = true;
  return a;
}

}  // namespace winui

using namespace winui;

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // Each extra byte count must lie in 0 to 40000. The sizes are checked here because they are
  // later used directly to allocate storage.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<WndClass>();
  // The name is copied and the caller's pointers are dropped, since they may not outlive this
  // call. A menu given as an integer resource is kept; one given by a string name is stored as
  // null.
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? "" : wc->lpszClassName;
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName : nullptr;
  c->clsExtra.assign(size_t(wc->cbClsExtra), 0);
  c->atom = S().nextAtom++;
  // The atom is read before the move, which leaves c null.
  ATOM a = c->atom;
  S().classes.push_back(std::move(c));
  return a;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA e{};
  e.cbSize = sizeof e;
  e.style = wc->style;
  e.lpfnWndProc = wc->lpfnWndProc;
  e.cbClsExtra = wc->cbClsExtra;
  e.cbWndExtra = wc->cbWndExtra;
  e.hInstance = wc->hInstance;
  e.hIcon = wc->hIcon;
  e.hCursor = wc->hCursor;
  e.hbrBackground = wc->hbrBackground;
  e.lpszMenuName = wc->lpszMenuName;
  e.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&e);
}

// The instance is ignored. Unknown and system classes fail without setting an error. A class with
// live windows must stay, because each Wnd holds a raw pointer to it.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  WndClass* c = FindClass(name);
  if (!c || c->system) return FALSE;
  for (auto& [k, w] : S().windows)
    if (w->cls == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  auto& v = S().classes;
  v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }), v.end());
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR name, LPWNDCLASSA out) {
  WndClass* c = FindClass(name);
  if (!c || !out) return FALSE;
  out->style = c->wc.style;
  out->lpfnWndProc = c->wc.lpfnWndProc;
  out->cbClsExtra = c->wc.cbClsExtra;
  out->cbWndExtra = c->wc.cbWndExtra;
  out->hInstance = c->wc.hInstance;
  out->hIcon = c->wc.hIcon;
  out->hCursor = c->wc.hCursor;
  out->hbrBackground = c->wc.hbrBackground;
  out->lpszMenuName = c->wc.lpszMenuName;
  // For a lookup by name the result points into the class table, so it is valid only until the
  // class is unregistered.
  out->lpszClassName = IS_INTRESOURCE(name) ? name : c->name.c_str();
  return TRUE;
}

int GetClassNameA(HWND h, LPSTR buf, int n) {
  Wnd* w = WndFromHandle(h);
  if (!w || !buf || n <= 0) return 0;
  std::string s = w->cls->name;
  // A class registered without a string name is reported by its atom, as in "#50000".
  if (s.empty()) s = "#" + std::to_string(w->cls->atom);
  // One byte is kept for the terminator: "Button" with n = 5 gives "Butt" and returns 4.
  int len = std::min<int>(int(s.size()), n - 1);
  memcpy(buf, s.data(), size_t(len));
  buf[len] = 0;
  return len;
}

ULONG_PTR GetClassLongA(HWND h, int i) {
  Wnd* w = WndFromHandle(h);
  if (!w) return 0;
  auto& wc = w->cls->wc;
  switch (i) {
    case GCL_STYLE: return wc.style;
    case GCL_WNDPROC: return ULONG_PTR(wc.lpfnWndProc);
    case GCL_HBRBACKGROUND: return ULONG_PTR(wc.hbrBackground);
    case GCL_HCURSOR: return ULONG_PTR(wc.hCursor);
    case GCL_HICON: return ULONG_PTR(wc.hIcon);
    case GCL_HMODULE: return ULONG_PTR(wc.hInstance);
    case GCL_CBWNDEXTRA: return ULONG_PTR(wc.cbWndExtra);
    case GCL_CBCLSEXTRA: return ULONG_PTR(wc.cbClsExtra);
    default: break;
  }
  // The named indexes are negative; from 0 up, i is a byte offset into the class's extra bytes,
  // read low byte first. With 8 extra bytes, offset 4 is the last that fits, since 5 + 4 exceeds
  // 8. Bytes 78 56 34 12 read as 0x12345678.
  if (i >= 0 && size_t(i) + 4 <= w->cls->clsExtra.size()) {
    DWORD v = 0;
    for (int k = 0; k < 4; ++k) v |= DWORD(w->cls->clsExtra[size_t(i + k)]) << (8 * k);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value. A new window procedure affects only windows created later, because
// each window copies the procedure at creation. The module and the two size indexes can be read
// but not set: they fail the range test below.
ULONG_PTR SetClassLongA(HWND h, int i, LONG_PTR v) {
  Wnd* w = WndFromHandle(h);
  if (!w) return 0;
  ULONG_PTR old = GetClassLongA(h, i);
  auto& wc = w->cls->wc;
  switch (i) {
    case GCL_STYLE: wc.style = UINT(v); return old;
    case GCL_WNDPROC: wc.lpfnWndProc = reinterpret_cast<WNDPROC>(v); return old;
    case GCL_HBRBACKGROUND: wc.hbrBackground = reinterpret_cast<HBRUSH>(v); return old;
    case GCL_HCURSOR: wc.hCursor = reinterpret_cast<HCURSOR>(v); return old;
    case GCL_HICON: wc.hIcon = reinterpret_cast<HICON>(v); return old;
    default: break;
  }
  if (i >= 0 && size_t(i) + 4 <= w->cls->clsExtra.size()) {
    for (int k = 0; k < 4; ++k) w->cls->clsExtra[size_t(i + k)] = BYTE(DWORD(v) >> (8 * k));
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// --- creation and destruction ----------------------------------------------

HWND CreateWindowExA(DWORD ex, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
  // The order matters: widgets need a QApplication, and the common control classes must be
  // registered before the class lookup below can find them.
  EnsureApp();
  RegisterCommonControlClasses();
  ClearGraveyard();
  WndClass* cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (IsDesktop(parent)) parent = nullptr;
  Wnd* pw = WndFromHandle(parent);
  if ((style & WS_CHILD) && !pw) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (parent && !pw) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A window that is not a child is only owned by the parent given: it is a
  // window of its own on the screen, never drawn inside its owner (where a
  // disabled owner, as under a modal dialog it owns, would disable it too).
  if (!(style & WS_CHILD)) pw = nullptr;
  // This local reference keeps the Wnd alive through the messages sent below. The handle may still
  // die in any of them, which is why IsWindow(h) is tested again after each step.
  auto w = std::make_shared<Wnd>();
  w->h = reinterpret_cast<HWND>(S().nextHandle);
  S().nextHandle += 4;
  HWND h = w->h;
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // Visibility is kept in visibleFlag, not in the style. The flag starts off, and ShowWindow turns
  // it on at the end if WS_VISIBLE was asked for.
  w->style = style & ~WS_VISIBLE;
  if (!(style & (WS_CHILD | WS_POPUP))) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
  w->exStyle = ex;
  w->inst = inst;
  w->extra.assign(size_t(cls->wc.cbWndExtra), 0);
  w->text = name ? name : "";
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child window the menu argument carries the control id.
    w->id = LONG_PTR(menu);
  } else {
    // The owner of a top-level window is the top-level ancestor of the given parent.
    HWND o = parent;
    // For example, if a button inside a dialog is given, the dialog becomes the owner. With no
    // parent the loop does not run and the owner stays null.
    while (Wnd* ow = WndFromHandle(o)) {
      if (!ow->parent) break;
      o = ow->parent;
    }
    w->owner = o;
  }
  // A default x also replaces y, except for a popup that gave its own y. An overlapped window with
  // x defaulted and y = 100 thus lands at 40, 40; a child lands at 0, 0.
  if (x == CW_USEDEFAULT) {
    x = (style & WS_CHILD) ? 0 : 40;
    if (y == CW_USEDEFAULT || !(style & WS_POPUP)) y = (style & WS_CHILD) ? 0 : 40;
  }
  // A default width replaces the height as well, whatever was passed.
  if (cx == CW_USEDEFAULT) {
    cx = (style & WS_CHILD) ? 0 : 640;
    cy = (style & WS_CHILD) ? 0 : 480;
  }
  // Negative sizes count as zero. The margins set next are provisional, until WM_NCCALCSIZE gives
  // the real ones.
  w->wr = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
  w->nc = NonClient(w->style, ex);
  // The window enters the table and its parent's list before the first message, since messages are
  // addressed by handle. It also means that destroying the parent from a handler takes this window
  // along.
  S().windows[reinterpret_cast<uintptr_t>(h)] = w;
  S().lastWndKey = 0;
  S().lastWnd = nullptr;
  if (pw)
    pw->children.push_back(h);
  else
    S().topLevels.push_back(h);

  // Used for both WM_NCCREATE and WM_CREATE. It carries the position and size after defaults were
  // resolved, but the style as the caller passed it, WS_VISIBLE included.
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = inst;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.style = LONG(style);
  cs.lpszName = name;
  cs.lpszClass = className;
  cs.dwExStyle = ex;

  // Undoes a refused creation. A window refused at WM_NCCREATE gets only WM_NCDESTROY; one refused
  // at WM_CREATE gets WM_DESTROY first. If the handler has already destroyed the window, nothing
  // is left to do.
  auto fail = [&](bool sendDestroy) -> HWND {
    if (!IsWindow(h)) return nullptr;
    if (sendDestroy) SendDestroy(h);
    SendNcDestroy(h);
    return nullptr;
  };

  // This message comes before WM_NCCREATE, so a window procedure must cope with it before it has
  // seen its creation data.
  if (!(style & WS_CHILD) && (w->style & (WS_THICKFRAME | WS_CAPTION))) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMaxTrackSize = mmi.ptMaxSize;
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    SendMessageA(h, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    if (!IsWindow(h)) return nullptr;
  }
  if (!SendMessageA(h, WM_NCCREATE, 0, LPARAM(&cs))) return fail(false);
  if (!IsWindow(h)) return nullptr;
  NCCALCSIZE_PARAMS ncp{};
  ncp.rgrc[0] = w->wr;
  SendMessageA(h, WM_NCCALCSIZE, FALSE, LPARAM(&ncp.rgrc[0]));
  if (!IsWindow(h)) return nullptr;
  RECT c = ncp.rgrc[0];
  // nc holds the width of the frame on each side, not a rectangle. A window of 40, 40, 680, 520
  // with a client area of 44, 63, 676, 516 gives 4, 23, 4, 4.
  w->nc = RECT{c.left - w->wr.left, c.top - w->wr.top, w->wr.right - c.right, w->wr.bottom - c.bottom};
  ResizeImage(w.get());
  {
    // The inner block ends the painter at once, because Qt allows only one active painter on an
    // image.
    QPainter p(&w->image);
    p.fillRect(w->image.rect(), ClassBackground(w.get()));
  }

  // The widget: a child of the parent's widget, or a top-level widget.
  QWidget* host = pw ? static_cast<QWidget*>(pw->inner ? pw->inner.data() : pw->widget.data()) : nullptr;
  if (pw && !host) host = pw->widget;
  w->widget = new HostWidget(h, host);
  if (!pw) {
    w->widget->setWindowTitle(wintext::ToQt(w->text));
    if (cls->wc.hIcon) w->widget->setWindowIcon(IconOfHandle(cls->wc.hIcon));
    if (style & WS_POPUP) w->widget->setWindowFlag(Qt::FramelessWindowHint, true);
  }
  SyncWidget(w.get());
  // A class with a factory gets a second widget inside the host. The sync is repeated because the
  // first one ran before that widget existed.
  if (cls->factory) {
    w->inner = cls->factory(h, w->widget);
    SyncWidget(w.get());
  }
  if (style & WS_DISABLED) w->widget->setEnabled(false);

  if (SendMessageA(h, WM_CREATE, 0, LPARAM(&cs)) == -1) return fail(true);
  if (!IsWindow(h)) return nullptr;
  w->created = true;
  // WM_SIZE and WM_MOVE are sent here only if the first size was not already reported during
  // creation. The flag is set before sending, so nested calls see it.
  if (!w->sizeSent) {
    w->sizeSent = true;
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientW(), w->clientH()));
    if (!IsWindow(h)) return nullptr;
    // A child reports its client origin relative to its parent, a top-level window relative to the
    // screen.
    QPoint o = pw ? QPoint(w->wr.left + w->nc.left, w->wr.top + w->nc.top) : ClientOriginOnScreen(w.get());
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(o.x(), o.y()));
    if (!IsWindow(h)) return nullptr;
  }
  if ((style & WS_CHILD) && !(ex & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), LPARAM(h));
  if (!IsWindow(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  if (!IsWindow(h)) return nullptr;
  return h;
}

BOOL DestroyWindow(HWND h) {
  auto w = WndPtr(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Reached when a handler destroys a window whose destruction is already under way; returning
  // here stops the recursion.
  if (w->destroyed) return TRUE;
  // Owned windows go first.
  std::vector<HWND> owned;
  // Handles are collected first, because destroying a window removes it from topLevels. Windows
  // owned by the owned ones go in the recursive calls.
  for (HWND t : S().topLevels)
    if (Wnd* tw = WndFromHandle(t); tw && tw->owner == h) owned.push_back(t);
  for (HWND o : owned) DestroyWindow(o);
  if (S().capture == h || IsChild(h, S().capture)) ReleaseCapture();
  if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && IsWindow(w->parent))
    SendMessageA(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), LPARAM(h));
  if (w->visibleFlag) {
    w->visibleFlag = false;
    if (w->widget) {
      StoreLayoutChanged(w->widget.data(), QRect());
      w->widget->hide();
    }
  }
  if (S().active == h) {
    S().active = nullptr;
    SendMessageA(h, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  // Two passes over the tree: every window present gets WM_DESTROY while its children still exist,
  // then the windows are torn down from the leaves up.
  SendDestroy(h);
  SendNcDestroy(h);
  return TRUE;
}

BOOL IsWindow(HWND h) {
  // The desktop counts as a window but is answered without a table lookup, so TRUE here does not
  // promise that WndFromHandle returns a Wnd.
  if (IsDesktop(h)) return TRUE;
  Wnd* w = WndFromHandle(h);
  return w != nullptr;
}

LRESULT CallWindowProcA(WNDPROC p, HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (!p) return 0;
  return p(h, m, wp, lp);
}

// --- window data -------------------------------------------------------------

namespace {
LONG_PTR ExtraGet(Wnd* w, int i, int n) {
  if (i < 0 || size_t(i) + size_t(n) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Bytes are joined low byte first. Four-byte values are sign-extended and two-byte values are
  // not: FF FF FF FF gives -1, while FF FF gives 65535.
  uint64_t v = 0;
  for (int k = 0; k < n; ++k) v |= uint64_t(w->extra[size_t(i + k)]) << (8 * k);
  if (n == 4) return LONG_PTR(int32_t(uint32_t(v)));
  if (n == 2) return LONG_PTR(uint16_t(v));
  return LONG_PTR(v);
}
LONG_PTR ExtraSet(Wnd* w, int i, int n, LONG_PTR val) {
  LONG_PTR old = ExtraGet(w, i, n);
  // The range is tested again because a 0 from ExtraGet may be either a failure or a real old
  // value. The error code was set there.
  if (i < 0 || size_t(i) + size_t(n) > w->extra.size()) return 0;
  for (int k = 0; k < n; ++k) w->extra[size_t(i + k)] = BYTE(uint64_t(val) >> (8 * k));
  return old;
}

// n matters only for the extra bytes. Named indexes return the full LONG_PTR even through
// GetWindowLongA, so pointers are not cut short.
LONG_PTR GetLong(HWND h, int i, int n) {
  Wnd* w = WndFromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (i) {
    case GWL_WNDPROC: return LONG_PTR(w->proc);
    case GWL_HINSTANCE: return LONG_PTR(w->inst);
    case GWL_HWNDPARENT: return LONG_PTR(w->parent ? w->parent : w->owner);
    // The visible bit is merged back in from visibleFlag, since the stored style never takes it
    // from creation or SetLong.
    case GWL_STYLE: return LONG_PTR(LONG(w->style | (w->visibleFlag ? WS_VISIBLE : 0)));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWL_USERDATA: return w->userData;
    case GWL_ID: return w->id;
    default: return ExtraGet(w, i, n);
  }
}

LONG_PTR SetLong(HWND h, int i, int n, LONG_PTR v) {
  Wnd* w = WndFromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = GetLong(h, i, n);
  switch (i) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(v); break;
    case GWL_HINSTANCE: w->inst = reinterpret_cast<HINSTANCE>(v); break;
    case GWL_HWNDPARENT: w->owner = reinterpret_cast<HWND>(v); break;
    case GWL_STYLE: {
      DWORD ns = DWORD(v);
      bool vis = ns & WS_VISIBLE;
      w->style = ns & ~WS_VISIBLE;
      if (w->widget) w->widget->setEnabled(!(ns & WS_DISABLED));
      // A change of the visible bit goes through ShowWindow so that the widget and the messages
      // follow. SW_SHOWNA shows the window without activating it.
      if (vis != w->visibleFlag) ShowWindow(h, vis ? SW_SHOWNA : SW_HIDE);
      break;
    }
    case GWL_EXSTYLE: w->exStyle = DWORD(v); break;
    case GWL_USERDATA: w->userData = v; break;
    case GWL_ID: w->id = v; break;
    default: return ExtraSet(w, i, n, v);
  }
  return old;
}
}  // namespace

LONG_PTR GetWindowLongA(HWND h, int i) { return GetLong(h, i, 4); }
LONG_PTR SetWindowLongA(HWND h, int i, LONG_PTR v) { return SetLong(h, i, 4, v); }
LONG_PTR GetWindowLongPtrA(HWND h, int i) { return GetLong(h, i, 8); }
LONG_PTR SetWindowLongPtrA(HWND h, int i, LONG_PTR v) { return SetLong(h, i, 8, v); }
WORD GetWindowWord(HWND h, int i) {
  Wnd* w = WndFromHandle(h);
  // Reads the extra bytes only; negative named indexes fail here.
  return w ? WORD(ExtraGet(w, i, 2)) : 0;
}
WORD SetWindowWord(HWND h, int i, WORD v) {
  Wnd* w = WndFromHandle(h);
  return w ? WORD(ExtraSet(w, i, 2, v)) : 0;
}

BOOL SetPropA(HWND h, LPCSTR k, HANDLE d) {
  Wnd* w = WndFromHandle(h);
  if (!w || !k) return FALSE;
  // Integer keys become text such as "#12" and names are lowercased, so "Foo" and "FOO" share one
  // entry. GetPropA and RemovePropA must build the key the same way. The handle is only stored:
  // replacing or removing it does not free it.
  w->props[IS_INTRESOURCE(k) ? "#" + std::to_string(uintptr_t(k)) : Lower(k)] = d;
  return TRUE;
}
HANDLE GetPropA(HWND h, LPCSTR k) {
  Wnd* w = WndFromHandle(h);
  if (!w || !k) return nullptr;
  auto it = w->props.find(IS_INTRESOURCE(k) ? "#" + std::to_string(uintptr_t(k)) : Lower(k));
  return it == w->props.end() ? nullptr : it->second;
}
HANDLE RemovePropA(HWND h, LPCSTR k) {
  HANDLE d = GetPropA(h, k);
  if (Wnd* w = WndFromHandle(h); w && k)
    w->props.erase(IS_INTRESOURCE(k) ? "#" + std::to_string(uintptr_t(k)) : Lower(k));
  return d;
}

int GetWindowTextA(HWND h, LPSTR buf, int n) {
  if (!buf || n <= 0) return 0;
  // The buffer is terminated first, so it holds a valid empty string even when the handle is bad.
  buf[0] = 0;
  if (!IsWindow(h)) return 0;
  return int(SendMessageA(h, WM_GETTEXT, WPARAM(n), LPARAM(buf)));
}
int GetWindowTextLengthA(HWND h) { return IsWindow(h) ? int(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0)) : 0; }
BOOL SetWindowTextA(HWND h, LPCSTR s) {
  if (!IsWindow(h)) return FALSE;
  return BOOL(SendMessageA(h, WM_SETTEXT, 0, LPARAM(s)));
}

// --- relations ----------------------------------------------------------------

HWND GetParent(HWND h) {
  // For a window without WS_CHILD this returns the owner, unlike GetAncestor with GA_PARENT, which
  // looks at the real parent only.
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return w->owner;
}

HWND SetParent(HWND h, HWND np) {
  Wnd* w = WndFromHandle(h);
  if (IsDesktop(np)) np = nullptr;
  Wnd* p = WndFromHandle(np);
  // Making a window its own parent, or moving it under one of its descendants, would form a loop
  // that the climbs through parent could never leave.
  if (!w || (np && !p) || h == np || IsChild(h, np)) return nullptr;
  HWND old = w->parent ? w->parent : kDesktop;
  if (Wnd* op = WndFromHandle(w->parent)) {
    auto& v = op->children;
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
  } else {
    auto& tl = S().topLevels;
    tl.erase(std::remove(tl.begin(), tl.end(), h), tl.end());
  }
  w->parent = np;
  if (p) {
    p->children.push_back(h);
    w->style |= WS_CHILD;
  } else {
    S().topLevels.push_back(h);
  }
  if (w->widget) {
    // Qt hides a widget when its parent changes, so the visibility is put back from the flag
    // afterwards.
    bool vis = w->visibleFlag;
    StoreLayoutChanged(w->widget.data(), QRect());
    w->widget->setParent(p ? static_cast<QWidget*>(p->widget.data()) : nullptr);
    SyncWidget(w);
    w->widget->setVisible(vis);
  }
  return old;
}

HWND GetWindow(HWND h, UINT cmd) {
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  const std::vector<HWND>* sib = &S().topLevels;
  // Siblings are the parent's children, or all top-level windows if there is no parent. First,
  // last, next and previous follow the order of that list.
  if (Wnd* p = WndFromHandle(w->parent)) sib = &p->children;
  auto it = std::find(sib->begin(), sib->end(), h);
  if (it == sib->end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return (it + 1) == sib->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib->begin() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetAncestor(HWND h, UINT flags) {
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent ? w->parent : kDesktop;
  while (w->parent) w = WndFromHandle(w->parent);
  // For a button in a dialog owned by a frame, GA_ROOT gives the dialog and GA_ROOTOWNER goes on
  // to the frame.
  if (flags == GA_ROOTOWNER)
    while (WndFromHandle(w->owner)) w = WndFromHandle(w->owner);
  return w->h;
}

HWND GetTopWindow(HWND h) {
  // New windows are added at the back of the list, so the back is taken as the top.
  if (!h || IsDesktop(h)) return S().topLevels.empty() ? nullptr : S().topLevels.back();
  Wnd* w = WndFromHandle(h);
  return !w || w->children.empty() ? nullptr : w->children.back();
}

HWND GetDlgItem(HWND h, int id) {
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  // Searches direct children only; if an id is used twice, the first in the list wins.
  for (HWND c : w->children)
    if (Wnd* cw = WndFromHandle(c); cw && int(cw->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w ? int(w->id) : 0;
}

BOOL IsChild(HWND parent, HWND h) {
  Wnd* w = WndFromHandle(h);
  // Starts from the parent, so a window is not its own child, and owners do not count. A null h
  // gives FALSE, which lets callers pass an empty focus or capture handle.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = WndFromHandle(w->parent);
  }
  return FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  Wnd* w = WndFromHandle(parent);
  if (!w || !fn) return FALSE;
  // The list is copied because the callback may create or destroy windows. Each child is visited
  // before its own descendants.
  auto kids = w->children;
  for (HWND c : kids) {
    if (!IsWindow(c)) continue;
    if (!fn(c, lp)) return FALSE;
    // The recursive call also returns FALSE when the callback has destroyed c. Only if c still
    // exists and has children is FALSE taken to mean that the callback asked to stop.
    if (!EnumChildWindows(c, fn, lp) && WndFromHandle(c) && !WndFromHandle(c)->children.empty())
      return FALSE;
  }
  return TRUE;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND FindWindowA(LPCSTR cls, LPCSTR name) {
  WndClass* c = cls ? FindClass(cls) : nullptr;
  // An unknown class name ends the search; otherwise it would act like a null one, which matches
  // every class. The title must match the stored text exactly, including case.
  if (cls && !c) return nullptr;
  for (HWND t : S().topLevels) {
    Wnd* w = WndFromHandle(t);
    if (!w) continue;
    if (c && w->cls != c) continue;
    if (name && w->text != name) continue;
    return t;
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND h, LPDWORD pid) {
  if (pid) *pid = 1;
  return IsWindow(h) ? 1 : 0;
}

HINSTANCE GetWindowInstance(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w ? w->inst : nullptr;
}

// --- state -----------------------------------------------------------------------

BOOL ShowWindow(HWND h, int cmd) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w) return FALSE;
  BOOL was = w->visibleFlag;
  bool show = cmd != SW_HIDE;
  // A top-level window is maximised, or a maximised one restored, before
  // it is shown (so it appears at its new size).
  if (!w->parent && (cmd == SW_SHOWMAXIMIZED || ((cmd == SW_SHOWNORMAL || cmd == SW_RESTORE) && IsZoomed(h)))) {
    ZoomTopLevel(h, cmd == SW_SHOWMAXIMIZED);
    if (!IsWindow(h)) return was;
  }
  if (bool(was) != show) {
    // WM_SHOWWINDOW goes out before the flag changes, so its handler still sees the old state.
    // Asking for the state the window already has skips this whole block.
    SendMessageA(h, WM_SHOWWINDOW, show, 0);
    if (!IsWindow(h)) return was;
    w->visibleFlag = show;
    if (w->widget) {
      StoreLayoutChanged(w->widget.data(), QRect());
      w->widget->setVisible(show);
    }
    if (show) InvalidateRect(h, nullptr, TRUE);
    WINDOWPOS wp{h, nullptr, w->wr.left, w->wr.top, w->wr.right - w->wr.left, w->wr.bottom - w->wr.top,
                 UINT(SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW))};
    SendMessageA(h, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    if (!IsWindow(h)) return was;
  }
  // This runs even if the window was already visible, so showing a visible top-level window can
  // still activate it. Children and the no-activate commands are left out.
  if (show && !w->parent && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE)
    Activate(h);
  if (!show && S().active == h) Activate(nullptr);
  return was;
}

BOOL IsWindowVisible(HWND h) {
  if (IsDesktop(h)) return TRUE;
  return ReallyVisible(WndFromHandle(h));
}
BOOL IsIconic(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w && (w->style & WS_MINIMIZE);
}
BOOL IsZoomed(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL EnableWindow(HWND h, BOOL enable) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  // True when nothing would change: enabling a window that is not disabled compares false with
  // false and returns without WM_ENABLE. The result is the earlier disabled state, not success.
  if (bool(wasDisabled) == !enable) return wasDisabled;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  if (w->widget) w->widget->setEnabled(enable);
  if (!enable) {
    // A disabled window may not keep the focus, nor may anything inside it.
    if (S().focus == h || IsChild(h, S().focus)) SetFocus(nullptr);
    if (S().capture == h) ReleaseCapture();
  }
  SendMessageA(h, WM_ENABLE, enable, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w && !(w->style & WS_DISABLED);
}

HWND SetFocus(HWND h) {
  if (h && !IsWindow(h)) return nullptr;
  HWND old = S().focus;
  if (old == h) return old;
  if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, WPARAM(h), 0);
  // The switch falls between the two messages: during WM_KILLFOCUS GetFocus still gives the old
  // window, during WM_SETFOCUS the new one. It also precedes the widget's setFocus, so a nested
  // SetFocus(h) returns at once.
  S().focus = h;
  if (h) {
    // Looked up only now, because the WM_KILLFOCUS handler may have destroyed h.
    Wnd* w = WndFromHandle(h);
    if (w && w->widget) w->widget->setFocus();
    SendMessageA(h, WM_SETFOCUS, WPARAM(old), 0);
  }
  return old;
}
HWND GetFocus() { return S().focus && IsWindow(S().focus) ? S().focus : nullptr; }

HWND SetActiveWindow(HWND h) {
  HWND old = S().active;
  if (h && !IsWindow(h)) return nullptr;
  // Activation applies to top-level windows, so a child handle activates its root.
  Activate(h ? GetAncestor(h, GA_ROOT) : nullptr);
  return old;
}
HWND GetActiveWindow() { return S().active && IsWindow(S().active) ? S().active : nullptr; }
BOOL SetForegroundWindow(HWND h) {
  if (!IsWindow(h)) return FALSE;
  SetActiveWindow(h);
  return TRUE;
}
HWND GetForegroundWindow() { return GetActiveWindow(); }

// --- the Qt side for the controls still to come ---------------------------------------------------

namespace winui {

void* BoxOwner(HWND h) {
  Wnd* w = WndFromHandle(h);
  if (!w || !w->widget) return nullptr;
  // The pointer passes through void* as a QWidget*, so it must be cast back to exactly that type.
  return w->widget->window();
}

QWidget* WidgetOf(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w ? static_cast<QWidget*>(w->widget.data()) : nullptr;
}

QWidget* InnerWidgetOf(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w ? w->inner.data() : nullptr;
}

HWND WindowOfWidget(const QWidget* q) {
  // Climbs from any widget, such as one nested inside a control, to the nearest host. A widget
  // outside every host gives null.
  while (q) {
    if (auto* hw = dynamic_cast<const HostWidget*>(q)) return hw->hwnd();
    q = q->parentWidget();
  }
  return nullptr;
}

BOOL SetClassWidgetFactory(LPCSTR className, WidgetFactory f) {
  WndClass* c = FindClass(className);
  if (!c) return FALSE;
  // The factory is consulted only during creation, so windows that already exist keep what they
  // have.
  c->factory = f;
  return TRUE;
}

const QImage* ClientImage(HWND h) {
  if (IsDesktop(h)) return &DesktopImage();
  Wnd* w = WndFromHandle(h);
  return w ? &ClientPixels(w) : nullptr;
}

void ProcessQtEvents() {
  EnsureApp();
  // Buried widgets are deleted before events are handled, so no pending event reaches them. The
  // call below handles what is pending and does not wait for more.
  ClearGraveyard();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace winui
