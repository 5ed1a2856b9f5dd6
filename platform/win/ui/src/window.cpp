// Windows, classes, the message queue, timers, capture and cursors on Qt.
#include "uiimpl.h"

#include <win/uiqt.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

// Implements the window half of a Win32-style API on Qt: each window handle maps to a Wnd record
// whose client pixels live in a QImage and are shown by a HostWidget. Nearly everything shares the
// single State returned by S(), which holds windows, classes, the posted-message queue, timers,
// focus, capture and activation. Qt events enter through HostWidget, become posted messages, and
// leave through GetMessageA or PeekMessageA and DispatchMessageA to the window procedure; sent
// messages call the procedure directly. Procedures can destroy windows at almost any point, so
// code that sends a message either holds a shared_ptr from WndPtr or checks IsWindow afterwards.
// Widgets of dead windows are parked and deleted later, when no Qt mouse, key or geometry handler
// is running.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CLASS_HAS_WINDOWS 1412L

namespace winui {

// --- Qt application ----------------------------------------------------

void* BoxOwner(HWND h);

// Safe to call repeatedly: the owner resolver is installed once, and a QApplication is created
// only if the process has none yet.
void EnsureApp() {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    winmsgbox::SetOwnerResolver(BoxOwner);
  }
  if (QCoreApplication::instance()) return;
  // QApplication keeps references to argc and argv for its whole life, so these must be static
  // rather than locals.
  static int argc = 1;
  static char name[] = "corvala";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

namespace {

// A timer that only marks itself due. The timeout lambda holds a raw pointer to this struct, so qt
// must be deleted before the struct is freed, and the struct must not move; State therefore stores
// it behind a unique_ptr.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  TIMERPROC proc;
  QTimer* qt;
  // Several timeouts before the message is fetched collapse into this one flag, so a slow window
  // gets one WM_TIMER and not a backlog.
  bool due = false;
};

struct State {
  // Owns the windows. A handle is valid exactly as long as it has an entry here, and the other
  // handle lists and fields below are weak references that SendNcDestroy clears.
  std::map<uintptr_t, std::shared_ptr<Wnd>> windows;
  std::vector<HWND> topLevels;  // creation order
  // Handles are table keys, not pointers. They grow by 4 from here and are not reused, and they
  // start above the desktop's fixed handle.
  uintptr_t nextHandle = 0x1000;
  std::vector<std::unique_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  std::deque<MSG> queue;
  // Guards the queue alone, because other threads may post; the rest of the state has no lock.
  std::mutex queueLock;
  // A pending quit is a flag and not a queue entry, so that TakeMessage can deliver it after the
  // posted messages that match.
  bool quit = false;
  int quitCode = 0;
  std::vector<std::unique_ptr<Timer>> timers;
  UINT_PTR nextTimerId = 1;
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND locked = nullptr;
  HCURSOR cursor = nullptr;
  int cursorShow = 0;
  // Widgets of destroyed windows waiting for ClearGraveyard. QPointer turns null if Qt has already
  // deleted the widget together with its parent widget, which prevents a second delete.
  std::vector<QPointer<QWidget>> graveyard;
  // Greater than zero while a HostWidget mouse, key or geometry handler is on the stack.
  int qtHandlerDepth = 0;
  // The last message taken from the posted queue; GetMessagePos and GetMessageTime read it.
  // Made-up quit, paint and timer messages do not change it.
  MSG last{};
  std::map<std::string, UINT> registeredMessages;
  UINT nextRegistered = 0xC000;
  QImage desktop;
  QPoint lastMouse{0, 0};
  // Set when the State is first built, so the first thread to call S() counts as the UI thread.
  std::thread::id uiThread = std::this_thread::get_id();
};

State& S() {
  static State* s = new State;  // lives to process end: windows may outlive statics
  return *s;
}

const HWND kDesktop = reinterpret_cast<HWND>(uintptr_t(0x10));

// Milliseconds since the first call, not since system start. The cast to 32 bits makes it wrap
// after about 49.7 days, so compare times by unsigned subtraction.
DWORD Tick() {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return DWORD(t.elapsed());
}

std::string Lower(const char* s) {
  std::string r = s ? s : "";
  // tolower is undefined for negative arguments, hence the cast to unsigned char for bytes above
  // 0x7F.
  for (char& c : r) c = char(tolower((unsigned char)c));
  return r;
}

// Looks a class up either by atom, when the pointer is really a small integer, or by name without
// regard to case. The returned pointer stays valid until the class is unregistered.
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

int Metric(int i) { return GetSystemMetrics(i); }

// Computes the frame insets from the styles; the first matching style sets the border width. A
// WS_THICKFRAME window with a caption gets b = 4 and top = 4 + 19 = 23, so {4, 23, 4, 4};
// WS_EX_CLIENTEDGE adds 2 on every side, giving {6, 25, 6, 6}.
RECT NonClient(DWORD style, DWORD exStyle) {
  int b = 0;
  if (style & WS_THICKFRAME)
    b = Metric(SM_CXFRAME);
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) ||
           (exStyle & WS_EX_DLGMODALFRAME))
    b = Metric(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    b = Metric(SM_CXBORDER);
  int top = b;
  if ((style & WS_CAPTION) == WS_CAPTION) top += Metric(SM_CYCAPTION);
  int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  return RECT{b + edge, top + edge, b + edge, b + edge};
}

}  // namespace

// --- the widget of a window ----------------------------------------------

class HostWidget : public QWidget {
 public:
  HostWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd_(h) {
    // Tells Qt not to clear the background first, since paintEvent covers the widget with the
    // window's own image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held, and WM_MOUSEMOVE would be
    // missing for plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
  }
  HWND hwnd() const { return hwnd_; }
  // True while SyncWidget sets the geometry, so that the resulting move and resize events are not
  // taken for changes made by the user.
  bool syncing = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    Wnd* w = WndFromHandle(hwnd_);
    QPainter p(this);
    if (!w) return;
    RECT nc = w->nc;
    if (parentWidget() && (nc.left || nc.top)) {
      QRect all = rect();
      p.fillRect(all, QColor(ToRgb(SysColor(COLOR_BTNFACE))));
      if (w->style & WS_BORDER) {
        p.setPen(Qt::black);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so it is shrunk by one to stay inside the widget.
        p.drawRect(all.adjusted(0, 0, -1, -1));
      }
      if (w->exStyle & WS_EX_CLIENTEDGE) {
        // The sunken edge is two pixels wide and hugs the client area. With insets of 2 and a 100
        // by 50 client, this is a 104 by 54 rectangle starting at 0,0.
        QRect in = QRect(nc.left - 2, nc.top - 2, w->clientW() + 4, w->clientH() + 4);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(in.topLeft(), in.topRight());
        p.drawLine(in.topLeft(), in.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(in.bottomLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomRight());
      }
    }
    int ox = parentWidget() ? nc.left : 0, oy = parentWidget() ? nc.top : 0;
    p.drawImage(ox, oy, w->image);
  }
  void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 2); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, 3); }
  void keyPressEvent(QKeyEvent* e) override { key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
  void closeEvent(QCloseEvent* e) override {
    // Refusing the event keeps Qt from hiding the widget by itself. The posted WM_CLOSE lets the
    // window procedure decide, and the default procedure then calls DestroyWindow.
    e->ignore();
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
  }
  void moveEvent(QMoveEvent*) override { geometryFromQt(); }
  void resizeEvent(QResizeEvent*) override { geometryFromQt(); }

 private:
  void geometryFromQt();
  void mouse(QMouseEvent* e, int kind);
  void key(QKeyEvent* e, bool down);
  HWND hwnd_;
};

namespace {

UINT KeyFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  UINT f = 0;
  if (b & Qt::LeftButton) f |= MK_LBUTTON;
  if (b & Qt::RightButton) f |= MK_RBUTTON;
  if (b & Qt::MiddleButton) f |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) f |= MK_SHIFT;
  if (m & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

// Counts nested Qt handlers by scope, so that early returns also restore the count. While it is
// above zero, ClearGraveyard deletes nothing, since the widget to delete may be the one whose
// handler is still running.
struct QtDepth {
  QtDepth() { ++S().qtHandlerDepth; }
  ~QtDepth() { --S().qtHandlerDepth; }
};

// Maps a Qt key, or failing that the single ASCII character it produced, to a virtual key. The
// result 0 means unknown, and HostWidget::key then posts nothing.
UINT VkFromQt(int key, const QString& text) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return UINT(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: break;
  }
  if (text.size() == 1) {
    QChar c = text.at(0).toUpper();
    if (c.unicode() < 0x80) return c.unicode();
  }
  return 0;
}

}  // namespace

// Carries a move or resize made through Qt, such as dragging the frame, into the window model.
// Children are ignored because their position comes from wr and not from Qt.
void HostWidget::geometryFromQt() {
  if (syncing) return;
  Wnd* w = WndFromHandle(hwnd_);
  if (!w || parentWidget() || w->destroyed) return;
  QRect g = geometry();
  // The widget shows the client area only, so the insets are added back to get the window
  // rectangle that wr stores.
  RECT nr{g.left() - w->nc.left, g.top() - w->nc.top, g.left() + g.width() + w->nc.right,
          g.top() + g.height() + w->nc.bottom};
  // Qt may also report geometry that SyncWidget set earlier. Stopping when nothing differs avoids
  // needless position messages and a loop between the two sides.
  if (memcmp(&nr, &w->wr, sizeof nr) == 0) return;
  QtDepth d;
  SetWindowPos(hwnd_, nullptr, nr.left, nr.top, nr.right - nr.left, nr.bottom - nr.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Turns a Qt mouse event into a posted message; kind is 0 for press, 1 for release, 2 for double
// click and 3 for move. The target is the capture window if there is one, otherwise the window
// under the pointer, which need not be the one whose widget got the event.
void HostWidget::mouse(QMouseEvent* e, int kind) {
  QtDepth d;
  QPoint g = e->globalPosition().toPoint();
  S().lastMouse = g;
  HWND target = S().capture;
  if (!target) target = WindowFromPoint(POINT{g.x(), g.y()});
  // With no window of ours at the point, the event goes to the window whose widget received it.
  if (!target || IsDesktop(target)) target = hwnd_;
  Wnd* w = WndFromHandle(target);
  if (!w) return;
  Qt::MouseButton b = e->button();
  UINT msg = WM_MOUSEMOVE;
  if (kind != 3) {
    int base = b == Qt::LeftButton ? WM_LBUTTONDOWN
               : b == Qt::RightButton ? WM_RBUTTONDOWN
               : b == Qt::MiddleButton ? WM_MBUTTONDOWN
                                       : 0;
    if (!base) return;
    if (kind == 0) msg = UINT(base);
    // Down, up and double-click codes are consecutive for each button, so the left button gives
    // 0x201, 0x202 and 0x203. Without CS_DBLCLKS the second press is reported as an ordinary
    // press.
    if (kind == 1) msg = UINT(base + 1);
    if (kind == 2) msg = (w->cls->wc.style & CS_DBLCLKS) ? UINT(base + 2) : UINT(base);
  }
  LRESULT hit = HTCLIENT;
  // Hit testing and the cursor query are sent at once and skipped during capture, when hit stays
  // HTCLIENT. Either message may destroy the target, hence the checks after each.
  if (!S().capture) {
    hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(g.x(), g.y()));
    if (!IsWindow(target)) return;
    SendMessageA(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(hit, msg));
    if (!IsWindow(target)) return;
  }
  UINT flags = KeyFlags(e->buttons(), e->modifiers());
  if (hit != HTCLIENT && !S().capture) {
    // The non-client codes lie in the same order as the client ones, so shifting by the difference
    // is enough: 0x201 - 0x200 + 0xA0 = 0xA1. These messages carry the hit code and screen
    // coordinates, while client messages carry key flags and client coordinates.
    PostMessageA(target, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(g.x(), g.y()));
    return;
  }
  POINT pt{g.x(), g.y()};
  ScreenToClient(target, &pt);
  PostMessageA(target, msg, flags, MAKELPARAM(pt.x, pt.y));
}

// Posts the key to the focus window, or to this window if none has the focus. Holding Alt selects
// the WM_SYSKEY variants.
void HostWidget::key(QKeyEvent* e, bool down) {
  QtDepth d;
  UINT vk = VkFromQt(e->key(), e->text());
  if (!vk) return;
  HWND target = S().focus && IsWindow(S().focus) ? S().focus : hwnd_;
  // The character the key produced travels in the scan-code byte, so that
  // TranslateMessage can turn it into WM_CHAR.
  unsigned ch = 0;
  QByteArray l1 = e->text().toLatin1();
  if (l1.size() == 1) ch = (unsigned char)l1[0];
  // The low word is a repeat count of 1. Pressing "a" gives 0x00610001, and TranslateMessage reads
  // the 0x61 back out of bits 16 to 23.
  LPARAM lp = 1 | (LPARAM(ch) << 16);
  // Bits 30 and 31 mark a key that was down before and is now being released.
  if (!down) lp |= LPARAM(0xC0000000u);
  bool alt = e->modifiers() & Qt::AltModifier;
  PostMessageA(target, down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP),
               vk, lp);
}

// --- handle tables --------------------------------------------------------

std::shared_ptr<Wnd> WndPtr(HWND h) {
  auto it = S().windows.find(reinterpret_cast<uintptr_t>(h));
  if (it == S().windows.end()) return nullptr;
  return it->second;
}

// The raw pointer is good only until the window is destroyed, so it must not be kept across a sent
// message unless something else holds the record. A null or desktop handle gives null, as neither
// is in the table.
Wnd* WndFromHandle(HWND h) {
  auto it = S().windows.find(reinterpret_cast<uintptr_t>(h));
  return it == S().windows.end() ? nullptr : it->second.get();
}

bool IsDesktop(HWND h) { return h == kDesktop; }
HWND LockedWindow() { return S().locked && IsWindow(S().locked) ? S().locked : nullptr; }

// Made on first use with the screen size of that moment and filled with the desktop background
// colour; later calls return the same image.
QImage& DesktopImage() {
  if (S().desktop.isNull()) {
    S().desktop = QImage(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                         QImage::Format_RGB32);
    S().desktop.fill(ToRgb(SysColor(COLOR_BACKGROUND)));
  }
  return S().desktop;
}

// Adds up window position and insets along the parent chain. A child at (10, 20) with insets of 2
// in a frameless top-level window at (40, 40) has its client origin at (52, 62).
QPoint ClientOriginOnScreen(Wnd* w) {
  QPoint p(w->wr.left + w->nc.left, w->wr.top + w->nc.top);
  HWND par = w->parent;
  while (Wnd* pw = WndFromHandle(par)) {
    p += QPoint(pw->wr.left + pw->nc.left, pw->wr.top + pw->nc.top);
    par = pw->parent;
  }
  return p;
}

// Schedules a Qt repaint of a client rectangle. A child's widget includes the frame, so the
// rectangle moves by the insets; a top-level widget starts at the client area.
void ShowChanged(Wnd* w, const QRect& r) {
  if (!w->widget) return;
  if (w->widget->parentWidget())
    w->widget->update(r.translated(w->nc.left, w->nc.top));
  else
    w->widget->update(r);
}

// Fits the client image to the client size, keeping the old pixels at the top left and filling new
// space with white. Does nothing when the size already matches.
void ResizeImage(Wnd* w) {
  int cw = std::max(0, w->clientW()), ch = std::max(0, w->clientH());
  if (w->image.width() == cw && w->image.height() == ch) return;
  // A zero-sized QImage is null and cannot be painted on, so the image is at least one pixel each
  // way even for an empty client area.
  QImage n(std::max(cw, 1), std::max(ch, 1), QImage::Format_RGB32);
  n.fill(qRgb(255, 255, 255));
  if (!w->image.isNull()) {
    QPainter p(&n);
    p.drawImage(0, 0, w->image);
  }
  if (cw == 0 || ch == 0) n = QImage(std::max(cw, 1), std::max(ch, 1), QImage::Format_RGB32);
  w->image = n;
}

namespace {

// A window is visible only if it and every ancestor have their own flag set. Null, or a parent
// that is no longer in the table, counts as not visible.
bool ReallyVisible(Wnd* w) {
  while (w) {
    if (!w->visibleFlag) return false;
    if (!w->parent) return true;
    w = WndFromHandle(w->parent);
  }
  return false;
}

// Pushes the model's rectangle to Qt, the opposite direction to HostWidget::geometryFromQt. A
// child's rectangle is already in its parent's client coordinates; a top-level widget is placed at
// the client part of wr and kept at least one pixel in size.
void SyncWidget(Wnd* w) {
  if (!w->widget) return;
  w->widget->syncing = true;
  if (w->widget->parentWidget()) {
    w->widget->setGeometry(w->wr.left, w->wr.top, std::max<int>(0, w->wr.right - w->wr.left),
                           std::max<int>(0, w->wr.bottom - w->wr.top));
  } else {
    w->widget->setGeometry(w->wr.left + w->nc.left, w->wr.top + w->nc.top, std::max(1, w->clientW()),
                           std::max(1, w->clientH()));
  }
  if (w->inner) w->inner->setGeometry(0, 0, std::max(0, w->clientW()), std::max(0, w->clientH()));
  w->widget->syncing = false;
}

// Hides the widget and defers its deletion, since the window may be dying inside that widget's own
// event handler.
void Bury(Wnd* w) {
  if (w->widget) {
    w->widget->hide();
    S().graveyard.push_back(w->widget.data());
  }
}

void ClearGraveyard() {
  if (S().qtHandlerDepth > 0) return;
  // The list is taken out first, so anything buried while these widgets are being deleted lands in
  // a fresh list and does not disturb the loop.
  auto g = std::move(S().graveyard);
  S().graveyard.clear();
  for (auto& p : g)
    if (p) delete p.data();
}

// The procedure and handle are read before the call, because the handler may replace the
// procedure. A window without one gets the default handling.
LRESULT CallProc(Wnd* w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC p = w->proc;
  HWND h = w->h;
  return p ? p(h, msg, wp, lp) : DefWindowProcA(h, msg, wp, lp);
}

// Deletes the QTimer before its Timer record, as the timeout lambda points into that record.
void KillWindowTimers(HWND h) {
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end();) {
    if ((*it)->hwnd == h) {
      delete (*it)->qt;
      it = ts.erase(it);
    } else {
      ++it;
    }
  }
}

// First pass of destruction: WM_DESTROY goes to the parent before its children. With parent P and
// child C, the two passes send WM_DESTROY to P, then C, and after that WM_NCDESTROY to C, then P.
void SendDestroy(HWND h) {
  auto keep = WndPtr(h);
  if (!keep) return;
  // Set before the message, so that a DestroyWindow call from the WM_DESTROY handler returns at
  // once instead of starting over.
  keep->destroyed = true;
  SendMessageA(h, WM_DESTROY, 0, 0);
  // Iterates over a copy, because handlers may destroy or reparent children while the loop runs.
  auto kids = keep->children;
  for (HWND c : kids) SendDestroy(c);
}

// Second pass: children first, then the window's last message, after which each reference to the
// handle is removed from the shared state. The handle remains valid during WM_NCDESTROY and stops
// being valid when the table entry is erased at the end.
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
  {
    std::lock_guard<std::mutex> g(S().queueLock);
    auto& q = S().queue;
    // Messages still queued for this window are dropped, so they cannot be fetched for a handle
    // that no longer exists.
    q.erase(std::remove_if(q.begin(), q.end(), [h](const MSG& m) { return m.hwnd == h; }), q.end());
  }
  Bury(keep.get());
  S().windows.erase(reinterpret_cast<uintptr_t>(h));
}

// Moves activation and tells the old window first, then the new one. The default WM_ACTIVATE
// handling then sets the focus.
void Activate(HWND h) {
  HWND old = S().active;
  if (old == h) return;
  // Stored before any message is sent, so a handler asking for the active window sees the new one,
  // and a nested call for the same window returns at once.
  S().active = h;
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(h));
  }
  // The old window's handlers may have destroyed the new one, so it is checked again.
  if (h && IsWindow(h)) {
    SendMessageA(h, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(h, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
  }
}

}  // namespace

// --- classes --------------------------------------------------------------

ATOM RegisterSystemClass(const char* name, WNDPROC proc, UINT style, int wndExtra, HBRUSH bg) {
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
  if (WndClass* c = FindClass(name)) c->system = true;
  return a;
}

}  // namespace winui

using namespace winui;

// Validates and copies a class. Names are unique without regard to case, and the returned atom
// works in place of the name in later lookups.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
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
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? "" : wc->lpszClassName;
  c->wc = *wc;
  // The caller's strings need not outlive this call: the name is copied into the class and the
  // pointer dropped, and a menu name is kept only if it is an integer resource id.
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName : nullptr;
  c->clsExtra.assign(size_t(wc->cbClsExtra), 0);
  c->atom = S().nextAtom++;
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

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  WndClass* c = FindClass(name);
  if (!c || c->system) return FALSE;
  // Windows hold a raw pointer to their class, so a class in use must stay.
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
  // Points into the class record, so the string is valid only until the class is unregistered. An
  // integer name is handed back as given.
  out->lpszClassName = IS_INTRESOURCE(name) ? name : c->name.c_str();
  return TRUE;
}

int GetClassNameA(HWND h, LPSTR buf, int n) {
  Wnd* w = WndFromHandle(h);
  if (!w || !buf || n <= 0) return 0;
  std::string s = w->cls->name;
  // A class registered under an integer has no name and is reported by its atom: 0xC000 becomes
  // "#49152". With a buffer of 4 bytes the caller gets "#49", and the return value is 3.
  if (s.empty()) s = "#" + std::to_string(w->cls->atom);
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
  // Indexes from zero up address the class's extra bytes, four at a time with the low byte first.
  // All four must fit, otherwise the call fails with an error code and 0.
  if (i >= 0 && size_t(i) + 4 <= w->cls->clsExtra.size()) {
    DWORD v = 0;
    for (int k = 0; k < 4; ++k) v |= DWORD(w->cls->clsExtra[size_t(i + k)]) << (8 * k);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Changes the class shared by its windows. Style, brush and cursor are read from the class when
// needed and so act on existing windows too; each window copied the procedure at creation, so a
// new one reaches only windows made later.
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
  // A child needs an existing parent. A top-level window may have none, but a parent handle that
  // is given and unknown is refused just below.
  if ((style & WS_CHILD) && !pw) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (parent && !pw) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto w = std::make_shared<Wnd>();
  w->h = reinterpret_cast<HWND>(S().nextHandle);
  S().nextHandle += 4;
  HWND h = w->h;
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // WS_VISIBLE is never kept in style; visibleFlag holds it and GetLong puts it back into the
  // value callers see. The window starts hidden, and ShowWindow at the end makes it visible.
  w->style = style & ~WS_VISIBLE;
  // A window that is neither child nor popup always gets a caption, whatever the caller passed.
  if (!(style & (WS_CHILD | WS_POPUP))) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
  w->exStyle = ex;
  w->inst = inst;
  w->extra.assign(size_t(cls->wc.cbWndExtra), 0);
  w->text = name ? name : "";
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child window the menu argument is its control id.
    w->id = LONG_PTR(menu);
  } else {
    // The owner of a top-level window is the top-level ancestor of the given parent.
    HWND o = parent;
    while (Wnd* ow = WndFromHandle(o)) {
      if (!ow->parent) break;
      o = ow->parent;
    }
    w->owner = o;
  }
  // A default x also replaces y, except for a popup that gives its own y. For an overlapped
  // window, x = CW_USEDEFAULT with y = 5 ends at (40, 40). A default width replaces the height in
  // the same way.
  if (x == CW_USEDEFAULT) {
    x = (style & WS_CHILD) ? 0 : 40;
    if (y == CW_USEDEFAULT || !(style & WS_POPUP)) y = (style & WS_CHILD) ? 0 : 40;
  }
  if (cx == CW_USEDEFAULT) {
    cx = (style & WS_CHILD) ? 0 : 640;
    cy = (style & WS_CHILD) ? 0 : 480;
  }
  w->wr = RECT{x, y, x + std::max(0, cx), y + std::max(0, cy)};
  w->nc = NonClient(w->style, ex);
  // Entered in the table and the parent's list before the first message, because the procedure may
  // already use the handle while handling it.
  S().windows[reinterpret_cast<uintptr_t>(h)] = w;
  if (pw)
    pw->children.push_back(h);
  else
    S().topLevels.push_back(h);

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

  // Undoes a refused creation. Only a refusal from WM_CREATE sends WM_DESTROY first; after a
  // refused WM_NCCREATE the window gets WM_NCDESTROY alone.
  auto fail = [&](bool sendDestroy) -> HWND {
    if (!IsWindow(h)) return nullptr;
    if (sendDestroy) SendDestroy(h);
    SendNcDestroy(h);
    return nullptr;
  };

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
  // The procedure shrinks the window rectangle to the client rectangle, and the differences become
  // the insets. A window at {10, 10, 110, 60} answered with {12, 12, 108, 58} has insets of 2 and
  // a 96 by 46 client. This replaces the estimate from NonClient.
  NCCALCSIZE_PARAMS ncp{};
  ncp.rgrc[0] = w->wr;
  SendMessageA(h, WM_NCCALCSIZE, FALSE, LPARAM(&ncp.rgrc[0]));
  if (!IsWindow(h)) return nullptr;
  RECT c = ncp.rgrc[0];
  w->nc = RECT{c.left - w->wr.left, c.top - w->wr.top, w->wr.right - c.right, w->wr.bottom - c.bottom};
  ResizeImage(w.get());
  w->image.fill(qRgb(255, 255, 255));

  // The widget: a child of the parent's widget, or a top-level widget.
  QWidget* host = pw ? static_cast<QWidget*>(pw->inner ? pw->inner.data() : pw->widget.data()) : nullptr;
  if (pw && !host) host = pw->widget;
  w->widget = new HostWidget(h, host);
  if (!pw) {
    w->widget->setWindowTitle(QString::fromLatin1(w->text.c_str()));
    if (style & WS_POPUP) w->widget->setWindowFlag(Qt::FramelessWindowHint, true);
  }
  // Sized once before the factory runs, so that it sees a host of the right size, and again
  // afterwards to lay out the inner widget it returned.
  SyncWidget(w.get());
  if (cls->factory) {
    w->inner = cls->factory(h, w->widget);
    SyncWidget(w.get());
  }
  if (style & WS_DISABLED) w->widget->setEnabled(false);

  if (SendMessageA(h, WM_CREATE, 0, LPARAM(&cs)) == -1) return fail(true);
  if (!IsWindow(h)) return nullptr;
  w->created = true;
  // A SetWindowPos during WM_CREATE may already have led the default procedure to send WM_SIZE,
  // which sets sizeSent; the first size and move are then not sent again.
  if (!w->sizeSent) {
    w->sizeSent = true;
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientW(), w->clientH()));
    if (!IsWindow(h)) return nullptr;
    QPoint o = pw ? QPoint(w->wr.left + w->nc.left, w->wr.top + w->nc.top) : ClientOriginOnScreen(w.get());
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(o.x(), o.y()));
    if (!IsWindow(h)) return nullptr;
  }
  if ((style & WS_CHILD) && !(ex & WS_EX_NOPARENTNOTIFY))
    SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, w->id), LPARAM(h));
  if (!IsWindow(h)) return nullptr;
  // Shown last, so that children made in WM_CREATE exist before the window first appears.
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  if (!IsWindow(h)) return nullptr;
  return h;
}

// Destroys owned windows, then sends the two destruction passes over the window and its children.
// Calling it on a window already being destroyed succeeds without doing anything.
BOOL DestroyWindow(HWND h) {
  auto w = WndPtr(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->destroyed) return TRUE;
  // Owned windows go first.
  std::vector<HWND> owned;
  // Collected before destroying, since each DestroyWindow removes entries from topLevels and would
  // upset the iteration.
  for (HWND t : S().topLevels)
    if (Wnd* tw = WndFromHandle(t); tw && tw->owner == h) owned.push_back(t);
  for (HWND o : owned) DestroyWindow(o);
  if (S().capture == h || IsChild(h, S().capture)) ReleaseCapture();
  if (w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && IsWindow(w->parent))
    SendMessageA(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, w->id), LPARAM(h));
  if (w->visibleFlag) {
    w->visibleFlag = false;
    if (w->widget) w->widget->hide();
  }
  if (S().active == h) {
    // Cleared before the message, so the handler no longer finds the dying window active.
    S().active = nullptr;
    SendMessageA(h, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  SendDestroy(h);
  SendNcDestroy(h);
  return TRUE;
}

// True until SendNcDestroy erases the entry, and so still true while WM_DESTROY and WM_NCDESTROY
// are handled. The desktop counts as a window although it has no Wnd.
BOOL IsWindow(HWND h) {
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
// Reads n bytes of the window's extra memory, low byte first. Four bytes are sign-extended, so FF
// FF FF FF gives -1; two bytes are zero-extended to 65535. An index whose bytes do not all fit
// sets the error and gives 0.
LONG_PTR ExtraGet(Wnd* w, int i, int n) {
  if (i < 0 || size_t(i) + size_t(n) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  uint64_t v = 0;
  for (int k = 0; k < n; ++k) v |= uint64_t(w->extra[size_t(i + k)]) << (8 * k);
  if (n == 4) return LONG_PTR(int32_t(uint32_t(v)));
  if (n == 2) return LONG_PTR(uint16_t(v));
  return LONG_PTR(v);
}
// Returns the previous value, writing nothing if the range does not fit. The value 0x12345678 is
// stored as 78 56 34 12.
LONG_PTR ExtraSet(Wnd* w, int i, int n, LONG_PTR val) {
  LONG_PTR old = ExtraGet(w, i, n);
  if (i < 0 || size_t(i) + size_t(n) > w->extra.size()) return 0;
  for (int k = 0; k < n; ++k) w->extra[size_t(i + k)] = BYTE(uint64_t(val) >> (8 * k));
  return old;
}

// Shared by the Long and LongPtr getters. The named indexes return whole fields whatever n is;
// other indexes go to the extra bytes, where n matters.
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
  // Read before the change, since callers that replace the procedure need the old one to pass to
  // CallWindowProcA.
  LONG_PTR old = GetLong(h, i, n);
  switch (i) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(v); break;
    case GWL_HINSTANCE: w->inst = reinterpret_cast<HINSTANCE>(v); break;
    // Changes the owner only; moving a window to another parent is the work of SetParent.
    case GWL_HWNDPARENT: w->owner = reinterpret_cast<HWND>(v); break;
    case GWL_STYLE: {
      DWORD ns = DWORD(v);
      bool vis = ns & WS_VISIBLE;
      w->style = ns & ~WS_VISIBLE;
      if (w->widget) w->widget->setEnabled(!(ns & WS_DISABLED));
      // A changed WS_VISIBLE bit shows or hides the window through ShowWindow, so the usual
      // messages are sent. SW_SHOWNA keeps a style change from activating it.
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
// Works on the extra bytes only, so negative indexes fail in ExtraGet with an error and 0.
WORD GetWindowWord(HWND h, int i) {
  Wnd* w = WndFromHandle(h);
  return w ? WORD(ExtraGet(w, i, 2)) : 0;
}
WORD SetWindowWord(HWND h, int i, WORD v) {
  Wnd* w = WndFromHandle(h);
  return w ? WORD(ExtraSet(w, i, 2, v)) : 0;
}

BOOL SetPropA(HWND h, LPCSTR k, HANDLE d) {
  Wnd* w = WndFromHandle(h);
  if (!w || !k) return FALSE;
  // Integer keys are stored as "#" and the number, so the integer 5 and the string "#5" name the
  // same property. String keys ignore case.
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
  // Terminated first, so the caller has a valid string even if the window is missing or its
  // procedure ignores WM_GETTEXT.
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
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return w->owner;
}

// Moves a window between child lists or to the top level. Returns the old parent, or the desktop
// for a former top-level window; null means the move was refused.
HWND SetParent(HWND h, HWND np) {
  Wnd* w = WndFromHandle(h);
  if (IsDesktop(np)) np = nullptr;
  Wnd* p = WndFromHandle(np);
  // Refuses a window as its own parent and a parent from among its own descendants, as the loops
  // that climb the parent chain would then never end.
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
    bool vis = w->visibleFlag;
    w->widget->setParent(p ? static_cast<QWidget*>(p->widget.data()) : nullptr);
    SyncWidget(w);
    // QWidget::setParent hides the widget, so its visibility is restored from the flag taken
    // before.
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
  // Siblings are the parent's children, or the top-level list when there is no parent.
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
  // Follows owners from the root up. CreateWindowExA has already reduced an owner to a top-level
  // window, so parents are not climbed again here.
  if (flags == GA_ROOTOWNER)
    while (WndFromHandle(w->owner)) w = WndFromHandle(w->owner);
  return w->h;
}

HWND GetTopWindow(HWND h) {
  if (!h || IsDesktop(h)) return S().topLevels.empty() ? nullptr : S().topLevels.back();
  return GetWindow(h, GW_CHILD);
}

// Searches direct children only and returns the first with this id.
HWND GetDlgItem(HWND h, int id) {
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (Wnd* cw = WndFromHandle(c); cw && int(cw->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND h) {
  Wnd* w = WndFromHandle(h);
  return w ? int(w->id) : 0;
}

// True for descendants at any depth, but not for the window itself, and false for a null parent.
BOOL IsChild(HWND parent, HWND h) {
  Wnd* w = WndFromHandle(h);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = WndFromHandle(w->parent);
  }
  return FALSE;
}

// Visits all descendants, each window before its own children, until the callback returns FALSE.
// It walks a copy and skips handles that the callback has destroyed in the meantime.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  Wnd* w = WndFromHandle(parent);
  if (!w || !fn) return FALSE;
  auto kids = w->children;
  for (HWND c : kids) {
    if (!IsWindow(c)) continue;
    if (!fn(c, lp)) return FALSE;
    // The nested call also returns FALSE when c has been destroyed, which must not end the
    // enumeration. It counts as a stop only if c still exists and has children.
    if (!EnumChildWindows(c, fn, lp) && WndFromHandle(c) && !WndFromHandle(c)->children.empty())
      return FALSE;
  }
  return TRUE;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND FindWindowA(LPCSTR cls, LPCSTR name) {
  WndClass* c = cls ? FindClass(cls) : nullptr;
  // An unknown class name finds nothing, rather than being treated as no filter. The title
  // comparison just below is exact, including case.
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

// --- geometry ------------------------------------------------------------------

int GetSystemMetrics(int i) {
  switch (i) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
      EnsureApp();
      QScreen* s = QGuiApplication::primaryScreen();
      return s ? s->geometry().width() : 1024;
    }
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: {
      EnsureApp();
      QScreen* s = QGuiApplication::primaryScreen();
      return s ? s->geometry().height() : 768;
    }
    case SM_CXVSCROLL:
    case SM_CXHSCROLL: return 16;
    case SM_CYHSCROLL:
    case SM_CYVSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    default: return 0;
  }
}

// Grows a client rectangle to a window rectangle. With WS_CAPTION, WS_THICKFRAME and a menu, {0,
// 0, 640, 480} becomes {-4, -42, 644, 484}, where 42 is the top inset of 23 plus the menu's 19.
BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD ex) {
  if (!r) return FALSE;
  RECT nc = NonClient(style, ex);
  r->left -= nc.left;
  r->top -= nc.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  r->right += nc.right;
  r->bottom += nc.bottom;
  return TRUE;
}
BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL GetWindowRect(HWND h, LPRECT r) {
  if (!r) return FALSE;
  if (IsDesktop(h)) {
    *r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QPoint o(0, 0);
  // A child's wr is relative to its parent's client area, so the parent's client origin is added
  // to get screen coordinates.
  if (Wnd* p = WndFromHandle(w->parent)) o = ClientOriginOnScreen(p);
  *r = RECT{w->wr.left + o.x(), w->wr.top + o.y(), w->wr.right + o.x(), w->wr.bottom + o.y()};
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT r) {
  if (!r) return FALSE;
  if (IsDesktop(h)) return GetWindowRect(h, r);
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  *r = RECT{0, 0, std::max(0, w->clientW()), std::max(0, w->clientH())};
  return TRUE;
}

// The central path for moving, sizing and restacking. It offers the change to the procedure,
// updates wr, the image and the update region, then the widget, and reports the result with
// WM_WINDOWPOSCHANGED.
BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  // With SWP_NOMOVE or SWP_NOSIZE the caller's numbers are meaningless, so the current ones are
  // filled in; the rectangle below can then be built from wp in all cases.
  if (flags & SWP_NOMOVE) {
    wp.x = w->wr.left;
    wp.y = w->wr.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->wr.right - w->wr.left;
    wp.cy = w->wr.bottom - w->wr.top;
  }
  // The procedure may edit wp here, and the position, size and flags used from here on come from
  // the edited structure.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(h, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
  if (!IsWindow(h)) return FALSE;
  int oldW = w->clientW(), oldH = w->clientH();
  w->wr = RECT{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
  if (!(wp.flags & SWP_NOZORDER) && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    std::vector<HWND>* sib = &S().topLevels;
    if (Wnd* p = WndFromHandle(w->parent)) sib = &p->children;
    auto it = std::find(sib->begin(), sib->end(), h);
    if (it != sib->end()) {
      sib->erase(it);
      if (after == HWND_BOTTOM)
        sib->push_back(h);
      else if (after == HWND_TOP || !after)
        sib->insert(sib->begin(), h);
      else {
        auto a = std::find(sib->begin(), sib->end(), after);
        sib->insert(a == sib->end() ? sib->end() : a + 1, h);
      }
      if (w->widget) {
        if (after == HWND_BOTTOM) w->widget->lower(); else w->widget->raise();
      }
    }
  }
  ResizeImage(w);
  if (w->clientW() != oldW || w->clientH() != oldH) {
    UINT cs = w->cls->wc.style;
    // A class that asks for a full redraw on this kind of size change gets everything invalidated.
    // Otherwise only the gained area is: growing from 100 by 50 to 120 by 50 adds the strip from x
    // = 100 to 119.
    if ((cs & CS_HREDRAW && w->clientW() != oldW) || (cs & CS_VREDRAW && w->clientH() != oldH))
      InvalidateRect(h, nullptr, TRUE);
    else {
      QRegion add = QRegion(0, 0, w->clientW(), w->clientH()) - QRegion(0, 0, oldW, oldH);
      if (!add.isEmpty()) {
        w->update += add;
        w->erase = true;
      }
    }
  }
  SyncWidget(w);
  if (wp.flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOWNA);
  if (wp.flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  // The default procedure turns this into WM_MOVE and WM_SIZE according to the flags, so a
  // procedure that keeps the message for itself receives neither.
  SendMessageA(h, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
  BOOL r = SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
  if (r && repaint) InvalidateRect(h, nullptr, TRUE);
  return r;
}

BOOL ScreenToClient(HWND h, LPPOINT p) {
  if (!p) return FALSE;
  if (IsDesktop(h)) return TRUE;
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QPoint o = ClientOriginOnScreen(w);
  p->x -= o.x();
  p->y -= o.y();
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p) {
  if (!p) return FALSE;
  if (IsDesktop(h)) return TRUE;
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QPoint o = ClientOriginOnScreen(w);
  p->x += o.x();
  p->y += o.y();
  return TRUE;
}

// Shifts points by the difference of the two client origins. A null or desktop handle means screen
// coordinates, with origin 0,0. The shift is also returned, x in the low word and y in the high
// word.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  QPoint a(0, 0), b(0, 0);
  if (Wnd* f = WndFromHandle(from)) a = ClientOriginOnScreen(f);
  if (Wnd* t = WndFromHandle(to)) b = ClientOriginOnScreen(t);
  QPoint d = a - b;
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += d.x();
    pts[i].y += d.y();
  }
  return MAKELONG(WORD(d.x()), WORD(d.y()));
}

namespace {
// Descends to the innermost visible child at the point. Siblings are tried from the end of the
// list, so the later one wins where they overlap, and right and bottom edges lie outside.
HWND HitChild(HWND h, QPoint screen) {
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd* c = WndFromHandle(*it);
    if (!c || !c->visibleFlag) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (screen.x() >= r.left && screen.x() < r.right && screen.y() >= r.top && screen.y() < r.bottom)
      return HitChild(*it, screen);
  }
  return h;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  QPoint s(pt.x, pt.y);
  for (auto it = S().topLevels.rbegin(); it != S().topLevels.rend(); ++it) {
    Wnd* w = WndFromHandle(*it);
    if (!w || !w->visibleFlag) continue;
    RECT r;
    GetWindowRect(*it, &r);
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return HitChild(*it, s);
  }
  return kDesktop;
}

// Takes client coordinates of the parent and tests direct children only, hidden ones included. A
// point in no child gives the parent, and a point outside the client area gives null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Wnd* w = WndFromHandle(parent);
  if (!w) return nullptr;
  if (pt.x < 0 || pt.y < 0 || pt.x >= w->clientW() || pt.y >= w->clientH()) return nullptr;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd* c = WndFromHandle(*it);
    if (c && pt.x >= c->wr.left && pt.x < c->wr.right && pt.y >= c->wr.top && pt.y < c->wr.bottom)
      return *it;
  }
  return parent;
}

BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// --- state -----------------------------------------------------------------------

BOOL ShowWindow(HWND h, int cmd) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w) return FALSE;
  BOOL was = w->visibleFlag;
  bool show = cmd != SW_HIDE;
  if (bool(was) != show) {
    SendMessageA(h, WM_SHOWWINDOW, show, 0);
    if (!IsWindow(h)) return was;
    w->visibleFlag = show;
    if (w->widget) w->widget->setVisible(show);
    if (show) InvalidateRect(h, nullptr, TRUE);
    // Flagged as neither moved nor sized, so the default procedure sends no WM_MOVE or WM_SIZE for
    // a mere change of visibility.
    WINDOWPOS wp{h, nullptr, w->wr.left, w->wr.top, w->wr.right - w->wr.left, w->wr.bottom - w->wr.top,
                 UINT(SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW))};
    SendMessageA(h, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    if (!IsWindow(h)) return was;
  }
  // Only top-level windows are activated, and not for the commands that ask to show without
  // activating.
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

// Returns whether the window was disabled before, not whether the call worked.
BOOL EnableWindow(HWND h, BOOL enable) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (bool(wasDisabled) == !enable) return wasDisabled;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  if (w->widget) w->widget->setEnabled(enable);
  if (!enable) {
    // A disabled window must not go on receiving keys or captured mouse input, so focus in it or
    // in a descendant is dropped, and its capture too, before it hears of the change.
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
  // Changed between the two messages, so GetFocus still gives the old window during WM_KILLFOCUS
  // and the new one during WM_SETFOCUS.
  S().focus = h;
  if (h) {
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
  // Activation belongs to top-level windows, so a child stands for its root.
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

// --- painting -----------------------------------------------------------------------

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  if (!h) {
    for (HWND t : S().topLevels) InvalidateRect(t, r, erase);
    return TRUE;
  }
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QRect all(0, 0, std::max(0, w->clientW()), std::max(0, w->clientH()));
  // RECT excludes its right and bottom edges while a QRect built from two corners includes them,
  // hence the minus one. The result is clipped to the client area.
  QRect q = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) & all : all;
  if (!q.isEmpty()) w->update += q;
  if (erase) w->erase = true;
  return TRUE;
}

BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  Region* r = GdiAs<Region>(rgn, GdiKind::Region);
  if (!r) return InvalidateRect(h, nullptr, erase);
  w->update += r->rgn & QRect(0, 0, w->clientW(), w->clientH());
  if (erase) w->erase = true;
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* r) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  if (!r)
    w->update = QRegion();
  else
    w->update -= QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1));
  // The erase request lasts as long as any part is still waiting to be painted.
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT r, BOOL erase) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  QRect b = w->update.boundingRect();
  if (r) *r = w->update.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  (void)erase;
  return !w->update.isEmpty();
}

// Paints at once instead of waiting for the queue, the window first and then its descendants.
// Hidden windows keep their update region until they are shown.
BOOL UpdateWindow(HWND h) {
  auto keep = WndPtr(h);
  Wnd* w = keep.get();
  if (!w) return FALSE;
  if (!w->update.isEmpty() && ReallyVisible(w)) SendMessageA(h, WM_PAINT, 0, 0);
  auto kids = w->children;
  for (HWND c : kids) UpdateWindow(c);
  return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* r, HRGN rgn, UINT flags) {
  if (!IsWindow(h)) return FALSE;
  if (flags & RDW_INVALIDATE) {
    if (rgn)
      InvalidateRgn(h, rgn, flags & RDW_ERASE);
    else
      InvalidateRect(h, r, flags & RDW_ERASE);
    if (flags & RDW_ALLCHILDREN)
      if (Wnd* w = WndFromHandle(h))
        for (HWND c : w->children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & RDW_VALIDATE) ValidateRect(h, r);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(h);
  return TRUE;
}

// Only one window can be locked at a time: a lock on a second one fails until a call with null
// releases the first.
BOOL LockWindowUpdate(HWND h) {
  if (h && S().locked && S().locked != h && IsWindow(S().locked)) return FALSE;
  if (h && !IsWindow(h)) return FALSE;
  HWND old = S().locked;
  S().locked = h;
  // What was drawn away while locked is painted again.
  if (!h && old && IsWindow(old)) RedrawWindow(old, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return TRUE;
}

// Starts a paint pass: moves the update region into the DC as its paint clip and has the
// background erased if that was asked for.
HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Wnd* w = WndFromHandle(h);
  if (!w || !ps) return nullptr;
  HDC dc = GetDCEx(h, nullptr, 0);
  DC* d = DcFromHandle(dc);
  QRegion upd = w->update;
  bool erase = w->erase;
  // Emptied before any drawing or message, so an area invalidated while painting is kept for
  // another WM_PAINT rather than lost.
  w->update = QRegion();
  w->erase = false;
  QRect b = upd.boundingRect();
  if (d) {
    d->paintDC = true;
    d->paintClip = upd.isEmpty() ? QRegion() : upd;
  }
  memset(ps, 0, sizeof *ps);
  ps->hdc = dc;
  ps->rcPaint = upd.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  ps->fErase = FALSE;
  // Sent only after the DC has its paint clip. A zero answer means nothing was erased, and fErase
  // then tells the caller to do it.
  if (erase) ps->fErase = SendMessageA(h, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  DC* d = DcFromHandle(ps->hdc);
  if (d) {
    // Reset before the release, because a DC that is kept for its window would otherwise carry
    // this pass's clip into its next use.
    d->paintDC = false;
    d->paintClip = QRegion();
  }
  ReleaseDC(h, ps->hdc);
  return TRUE;
}

// Shifts pixels inside the client image and marks the uncovered part for painting. For a 100 by
// 100 area and dy = -10, rows 90 to 99 are exposed. Parts already waiting for paint shift along
// with the pixels.
BOOL ScrollWindow(HWND h, int dx, int dy, const RECT* r, const RECT* clip) {
  Wnd* w = WndFromHandle(h);
  if (!w) return FALSE;
  // Source and target overlap in the same image, so the drawing reads from a copy.
  QImage copy = w->image.copy();
  QRect area = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) : w->image.rect();
  QPainter p(&w->image);
  p.setClipRect(clip ? QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1)) : area);
  p.drawImage(area.topLeft() + QPoint(dx, dy), copy, area);
  p.end();
  QRegion exposed = QRegion(area) - QRegion(area.translated(dx, dy));
  w->update = w->update.translated(dx, dy) + exposed;
  w->erase = true;
  // Children move only when the whole client area scrolls. Their rectangles and widgets are
  // shifted directly, without position messages.
  if (!r)
    for (HWND c : w->children)
      if (Wnd* cw = WndFromHandle(c)) {
        OffsetRect(&cw->wr, dx, dy);
        SyncWidget(cw);
      }
  ShowChanged(w, w->image.rect());
  return TRUE;
}

// --- default procedure -----------------------------------------------------------------

LRESULT DefWindowProcA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Wnd* w = WndFromHandle(h);
  if (!w) return 0;
  switch (m) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r) {
        RECT nc = NonClient(w->style, w->exStyle);
        if (!w->parent) nc = RECT{0, 0, 0, 0};  // top-level frames belong to Qt
        r->left += nc.left;
        r->top += nc.top;
        r->right -= nc.right;
        r->bottom -= nc.bottom;
        // A window smaller than its frame gets an empty client area rather than a negative one.
        if (r->right < r->left) r->right = r->left;
        if (r->bottom < r->top) r->bottom = r->top;
      }
      return 0;
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT wr;
      GetWindowRect(h, &wr);
      if (!PtInRect(&wr, p)) return HTNOWHERE;
      ScreenToClient(h, &p);
      if (p.x >= 0 && p.y >= 0 && p.x < w->clientW() && p.y < w->clientH()) return HTCLIENT;
      // Any point inside the window but outside its client area is reported as border, without
      // telling caption from edges.
      return HTBORDER;
    }
    case WM_SETCURSOR: {
      // The parent is asked first, up to the root, and a TRUE answer from it ends the search; only
      // then does the class cursor apply.
      if (w->parent && IsWindow(w->parent) && SendMessageA(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
      short hit = short(LOWORD(lp));
      if (hit == HTCLIENT && w->cls->wc.hCursor) {
        SetCursor(w->cls->wc.hCursor);
        return TRUE;
      }
      if (hit != HTCLIENT && !w->parent) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls->wc.hbrBackground;
      if (!br) return 0;
      // Small values are not handles but a system colour index plus one, so that index 0 can be
      // told from no brush: 16 means colour 15.
      if (uintptr_t(br) <= 31) br = GetSysColorBrush(int(uintptr_t(br)) - 1);
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning and ending a paint is what clears the update region; without it TakeMessage
      // would report the same WM_PAINT again and again.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* p = reinterpret_cast<WINDOWPOS*>(lp);
      if (p && !(p->flags & SWP_NOMOVE)) {
        QPoint o = w->parent ? QPoint(w->wr.left + w->nc.left, w->wr.top + w->nc.top) : ClientOriginOnScreen(w);
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(o.x(), o.y()));
      }
      // The WM_MOVE handler just called may have destroyed the window, hence the check. sizeSent
      // tells CreateWindowExA that the first WM_SIZE has already gone out.
      if (p && !(p->flags & SWP_NOSIZE) && IsWindow(h)) {
        w->sizeSent = true;
        SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->clientW(), w->clientH()));
      }
      return 0;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lp);
      int n = int(wp);
      if (!buf || n <= 0) return 0;
      // Leaves room for the terminator: a text of 10 characters read into an 8-byte buffer gives 7
      // characters and returns 7.
      int len = std::min<int>(int(w->text.size()), n - 1);
      memcpy(buf, w->text.data(), size_t(len));
      buf[len] = 0;
      return len;
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_SETTEXT: {
      auto* s = reinterpret_cast<const char*>(lp);
      w->text = s ? s : "";
      if (w->widget && !w->parent) w->widget->setWindowTitle(QString::fromLatin1(w->text.c_str()));
      return TRUE;
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return LRESULT(w->font);
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_DISABLED)) SetFocus(h);
      return 0;
    case WM_MOUSEACTIVATE: return 1;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison, as the system uses them
      // internally.
      if ((wp & 0xFFF0) == 0xF060) SendMessageA(h, WM_CLOSE, 0, 0);
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return LRESULT(GetSysColorBrush(m == WM_CTLCOLOREDIT || m == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_BTNFACE));
    default: return 0;
  }
}

// --- messages -------------------------------------------------------------------------

LRESULT SendMessageA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (h == HWND_BROADCAST) {
    // A copy, as handlers may create or destroy top-level windows during the broadcast.
    auto tl = S().topLevels;
    for (HWND t : tl) SendMessageA(t, m, wp, lp);
    return 0;
  }
  auto keep = WndPtr(h);
  if (!keep) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallProc(keep.get(), m, wp, lp);
}

BOOL PostMessageA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (h && h != HWND_BROADCAST && !IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG msg{h, m, wp, lp, Tick(), POINT{S().lastMouse.x(), S().lastMouse.y()}};
  {
    std::lock_guard<std::mutex> g(S().queueLock);
    S().queue.push_back(msg);
  }
  // The UI thread may be asleep in GetMessageA waiting for Qt events, and a push to our own queue
  // would not wake it.
  if (std::this_thread::get_id() != S().uiThread)
    if (auto* d = QAbstractEventDispatcher::instance(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr))
      d->wakeUp();
  return TRUE;
}

BOOL PostThreadMessageA(DWORD, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(nullptr, m, wp, lp); }

void PostQuitMessage(int code) {
  S().quit = true;
  S().quitCode = code;
}

namespace {

// Filters by window, including its descendants, and by message range; 0 to 0 means no range limit.
// Messages posted to no window pass only when no window filter is given.
bool Matches(const MSG& m, HWND h, UINT lo, UINT hi) {
  if (h && m.hwnd != h && !IsChild(h, m.hwnd)) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Finds the next window to paint, a parent before its children, so that children are drawn after
// what lies behind them.
bool FindPaint(HWND filter, HWND root, HWND* out) {
  Wnd* w = WndFromHandle(root);
  if (!w) return false;
  if (!w->update.isEmpty() && ReallyVisible(w) && (!filter || filter == root || IsChild(filter, root))) {
    *out = root;
    return true;
  }
  for (HWND c : w->children)
    if (FindPaint(filter, c, out)) return true;
  return false;
}

// Picks the next message by priority: posted messages, then quit, then painting, then timers.
// Constant posting can therefore delay paints and timers.
bool TakeMessage(LPMSG out, HWND h, UINT lo, UINT hi, bool remove) {
  {
    std::lock_guard<std::mutex> g(S().queueLock);
    auto& q = S().queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (!Matches(*it, h, lo, hi)) continue;
      *out = *it;
      if (remove) q.erase(it);
      S().last = *out;
      return true;
    }
  }
  // Quit ignores the window filter but respects the message range, and is cleared only when it is
  // removed, so a peek leaves it pending.
  if (S().quit && ((lo == 0 && hi == 0) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *out = MSG{nullptr, WM_QUIT, WPARAM(S().quitCode), 0, Tick(), POINT{0, 0}};
    if (remove) S().quit = false;
    return true;
  }
  if ((lo == 0 && hi == 0) || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    for (HWND t : S().topLevels) {
      HWND p = nullptr;
      if (FindPaint(h, t, &p)) {
        *out = MSG{p, WM_PAINT, 0, 0, Tick(), POINT{0, 0}};
        return true;
      }
    }
  }
  if ((lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    for (auto& t : S().timers) {
      if (!t->due) continue;
      if (h && t->hwnd != h && !IsChild(h, t->hwnd)) continue;
      *out = MSG{t->hwnd, WM_TIMER, t->id, LPARAM(t->proc), Tick(), POINT{0, 0}};
      if (remove) t->due = false;
      return true;
    }
  }
  return false;
}

}  // namespace

BOOL PeekMessageA(LPMSG msg, HWND h, UINT lo, UINT hi, UINT flags) {
  if (!msg) return FALSE;
  EnsureApp();
  ClearGraveyard();
  // Qt input is turned into queue entries by running Qt's events here. PM_NOYIELD skips that while
  // messages are waiting, but an empty queue still lets Qt run.
  if (!(flags & PM_NOYIELD) || S().queue.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return TakeMessage(msg, h, lo, hi, flags & PM_REMOVE) ? TRUE : FALSE;
}

// Lets Qt deliver what it has, looks for a message, and sleeps only if there is none; a Qt event
// or the wake-up from PostMessageA ends the sleep and the loop looks again. Returns FALSE for
// WM_QUIT, which ends the usual message loop, and -1 for a null pointer.
BOOL GetMessageA(LPMSG msg, HWND h, UINT lo, UINT hi) {
  if (!msg) return -1;
  EnsureApp();
  for (;;) {
    ClearGraveyard();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (TakeMessage(msg, h, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
}

BOOL WaitMessage() {
  EnsureApp();
  MSG m;
  if (TakeMessage(&m, nullptr, 0, 0, false)) return TRUE;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  return TRUE;
}

// Posts the character that belongs to a key-down message. Keys from HostWidget::key carry it in
// lParam; for others it is worked out from the virtual key, where an unshifted "A" gives 65 + 32 =
// 97.
BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  unsigned ch = (DWORD(m->lParam) >> 16) & 0xFF;
  if (!ch) {
    UINT vk = UINT(m->wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (vk >= 'A' && vk <= 'Z')
      ch = shift ? vk : vk + 32;
    else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE ||
             vk == VK_BACK || vk == VK_TAB)
      ch = vk;
  }
  if (!ch) return FALSE;
  // Posted before the lock is taken, because PostMessageA locks the same mutex and std::mutex is
  // not recursive.
  PostMessageA(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, m->lParam);
  // The character must come right after its key: move it to the front.
  std::lock_guard<std::mutex> g(S().queueLock);
  auto& q = S().queue;
  MSG c = q.back();
  q.pop_back();
  q.push_front(c);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* m) {
  if (!m) return 0;
  // A timer with a callback goes straight to it and not to the window procedure, so it also works
  // for timers without a window.
  if (m->message == WM_TIMER && m->lParam) {
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, Tick());
    return 0;
  }
  if (!m->hwnd) return 0;
  LRESULT r = SendMessageA(m->hwnd, m->message, m->wParam, m->lParam);
  if (m->message == WM_PAINT) {
    // A window that leaves its update region would be painted forever;
    // as on Windows the default handling validates it.
    if (Wnd* w = WndFromHandle(m->hwnd); w && !w->update.isEmpty() && !w->proc) ValidateRect(m->hwnd, nullptr);
  }
  return r;
}

BOOL InSendMessage() { return FALSE; }
DWORD GetMessagePos() { return DWORD(MAKELONG(S().last.pt.x, S().last.pt.y)); }
LONG GetMessageTime() { return LONG(S().last.time); }

// The same text, ignoring case, always gives the same number within the process: the first string
// gets 0xC000, the next new one 0xC001.
UINT RegisterWindowMessageA(LPCSTR s) {
  if (!s) return 0;
  std::string k = Lower(s);
  auto& m = S().registeredMessages;
  auto it = m.find(k);
  if (it != m.end()) return it->second;
  UINT v = S().nextRegistered++;
  m[k] = v;
  return v;
}

// --- timers ------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
  EnsureApp();
  if (h && !IsWindow(h)) return 0;
  if (!h) id = S().nextTimerId++;
  for (auto& t : S().timers)
    if (t->hwnd == h && t->id == id) {
      t->proc = proc;
      // Intervals below 10 ms are raised to 10, so an interval of 0 does not flood the loop.
      t->qt->start(int(std::max<UINT>(ms, 10)));
      // A tick that is due but not yet fetched belongs to the old interval and is dropped.
      t->due = false;
      return h ? 1 : id;
    }
  auto t = std::make_unique<Timer>();
  t->hwnd = h;
  t->id = id;
  t->proc = proc;
  t->qt = new QTimer;
  Timer* raw = t.get();
  // The raw pointer stays valid because the Timer sits on the heap however the vector grows, and
  // each removal deletes the QTimer first.
  QObject::connect(t->qt, &QTimer::timeout, [raw] { raw->due = true; });
  t->qt->start(int(std::max<UINT>(ms, 10)));
  S().timers.push_back(std::move(t));
  return h ? 1 : id;
}

// A tick that was due but not fetched disappears with the timer, so no WM_TIMER is made for it
// afterwards.
BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& ts = S().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it)
    if ((*it)->hwnd == h && (*it)->id == id) {
      delete (*it)->qt;
      ts.erase(it);
      return TRUE;
    }
  return FALSE;
}

// --- mouse, keyboard, cursors ----------------------------------------------------------------

HWND SetCapture(HWND h) {
  HWND old = S().capture;
  if (h && !IsWindow(h)) return old;
  if (old == h) return old;
  S().capture = h;
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, LPARAM(h));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = S().capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
  // release and does not recurse.
  S().capture = nullptr;
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture && IsWindow(S().capture) ? S().capture : nullptr; }

namespace {
struct CursorDef {
  uintptr_t id;
  Qt::CursorShape shape;
};
const CursorDef kCursors[] = {
    {32512, Qt::ArrowCursor},   {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},   {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
    {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor}, {32645, Qt::SizeVerCursor},
    {32646, Qt::SizeAllCursor}, {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
    {32650, Qt::BusyCursor},
};
// Standard cursor handles are small fixed values: id - 32000.
HCURSOR CursorHandle(uintptr_t id) { return reinterpret_cast<HCURSOR>(id - 32000 + 0x100); }
const CursorDef* CursorOf(HCURSOR c) {
  uintptr_t v = reinterpret_cast<uintptr_t>(c);
  for (auto& d : kCursors)
    if (v == d.id - 32000 + 0x100) return &d;
  return nullptr;
}
}  // namespace

HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  for (auto& d : kCursors)
    if (d.id == id) return CursorHandle(id);
  (void)inst;
  return nullptr;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name) - 32000 + 0x400);
}

// Remembers the cursor and applies it to the widget of the capture window, or else the one under
// the last known mouse position. Null hides the pointer, and a handle not in the table shows the
// arrow.
HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = S().cursor;
  S().cursor = c;
  if (!QCoreApplication::instance()) return old;
  const CursorDef* d = CursorOf(c);
  Qt::CursorShape shape = c ? (d ? d->shape : Qt::ArrowCursor) : Qt::BlankCursor;
  HWND h = S().capture ? S().capture : WindowFromPoint(POINT{S().lastMouse.x(), S().lastMouse.y()});
  if (Wnd* w = WndFromHandle(h); w && w->widget) w->widget->setCursor(QCursor(shape));
  return old;
}

HCURSOR GetCursor() { return S().cursor; }
// Reports the position of the last mouse event, or the one last given to SetCursorPos, without
// asking Qt.
BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  *p = POINT{S().lastMouse.x(), S().lastMouse.y()};
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  S().lastMouse = QPoint(x, y);
  return TRUE;
}
int ShowCursor(BOOL show) { return show ? ++S().cursorShow : --S().cursorShow; }
BOOL DestroyCursor(HCURSOR) { return TRUE; }
BOOL DestroyIcon(HICON) { return TRUE; }

// Knows only the modifiers and the three mouse buttons; other keys read as up. A pressed key sets
// the top bit, which makes the SHORT negative, as TranslateMessage tests.
SHORT GetKeyState(int vk) {
  if (!QCoreApplication::instance()) return 0;
  Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  Qt::MouseButtons b = QGuiApplication::mouseButtons();
  bool down = false;
  switch (vk) {
    case VK_SHIFT: down = m & Qt::ShiftModifier; break;
    case VK_CONTROL: down = m & Qt::ControlModifier; break;
    case VK_MENU: down = m & Qt::AltModifier; break;
    case VK_LBUTTON: down = b & Qt::LeftButton; break;
    case VK_RBUTTON: down = b & Qt::RightButton; break;
    case VK_MBUTTON: down = b & Qt::MiddleButton; break;
    default: break;
  }
  return down ? SHORT(0x8000) : 0;
}
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

UINT GetDoubleClickTime() { return 500; }

BOOL DragDetect(HWND h, POINT pt) {
  // Tracks the mouse until it leaves the drag rectangle (TRUE) or the button
  // is released (FALSE).
  if (!IsWindow(h)) return FALSE;
  // The limits must be exceeded and not just reached: with 4 pixels, a move by 4 is still a click
  // and a move by 5 is a drag.
  int dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  for (;;) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      // Ends the loop even if the release never arrived here as a message.
      if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return FALSE;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      continue;
    }
    if (m.message == WM_LBUTTONUP) return FALSE;
    if (m.message == WM_MOUSEMOVE) {
      POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      // The move may have been posted to another window, so its coordinates are brought into those
      // of h before they are compared with pt.
      MapWindowPoints(m.hwnd, h, &p, 1);
      if (std::abs(p.x - pt.x) > dx || std::abs(p.y - pt.y) > dy) return TRUE;
    }
  }
}

// --- rectangles -------------------------------------------------------------------------------

BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// A null, zero-sized or inverted rectangle counts as empty.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// The left and top edges belong to the rectangle, the right and bottom edges do not, so adjoining
// rectangles never share a point.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Built in a local, so that d may be the same rectangle as a or b. Rectangles that only touch,
  // such as {0, 0, 10, 10} and {10, 0, 20, 10}, have no width in common: d is zeroed and the
  // result is FALSE.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(d);
    return FALSE;
  }
  *d = r;
  return TRUE;
}
// An empty rectangle adds nothing, so its coordinates do not stretch the result. If both are
// empty, d receives a copy of b and the call returns FALSE.
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *d = *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// --- the Qt side for the controls still to come ---------------------------------------------------

namespace winui {

// The resolver that EnsureApp installs for message boxes: it gives the top-level widget around a
// window, or null when there is none.
void* BoxOwner(HWND h) {
  Wnd* w = WndFromHandle(h);
  if (!w || !w->widget) return nullptr;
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

// Climbs from any Qt widget, such as a class-supplied inner one, to the nearest HostWidget and
// returns its window, or null outside our windows.
HWND WindowOfWidget(const QWidget* q) {
  while (q) {
    if (auto* hw = dynamic_cast<const HostWidget*>(q)) return hw->hwnd();
    q = q->parentWidget();
  }
  return nullptr;
}

// Affects windows created afterwards, since CreateWindowExA is where the factory is called. The
// class must already be registered.
BOOL SetClassWidgetFactory(LPCSTR className, WidgetFactory f) {
  WndClass* c = FindClass(className);
  if (!c) return FALSE;
  c->factory = f;
  return TRUE;
}

// The image belongs to the window, so the pointer must not be kept beyond the window's life.
const QImage* ClientImage(HWND h) {
  if (IsDesktop(h)) return &DesktopImage();
  Wnd* w = WndFromHandle(h);
  return w ? &w->image : nullptr;
}

// Runs Qt's pending events without fetching any message; input that arrives meanwhile waits in the
// queue for the next GetMessageA or PeekMessageA.
void ProcessQtEvents() {
  EnsureApp();
  ClearGraveyard();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace winui
