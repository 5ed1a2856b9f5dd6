// Private to the window half: the window table, the message queue's state,
// the widget of a window and the helpers the window sources share.
#pragma once
#include "uiimpl.h"

#include <QBrush>
#include <QPainter>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CLASS_HAS_WINDOWS 1412L

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QMoveEvent;
class QPaintEvent;
class QResizeEvent;

namespace winui {

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  TIMERPROC proc;
  QTimer* qt;
  bool due = false;
};

// A message waiting in the queue. Input from the window system carries the
// modifier keys (Qt::KeyboardModifiers) held when it happened; taking it
// from the queue makes them the keys GetKeyState answers with, so a key
// typed while the program was busy is read as it was typed.
struct Queued : MSG {
  static constexpr unsigned kNoKeys = ~0u;
  unsigned keys = kNoKeys;
};

// Everything here belongs to the UI thread, the one that made the first
// window: the layer takes no locks, and other threads may not post.
struct State {
  std::map<uintptr_t, std::shared_ptr<Wnd>> windows;
  // The window found last; forgotten whenever windows changes.
  uintptr_t lastWndKey = 0;
  Wnd* lastWnd = nullptr;
  std::vector<HWND> topLevels;  // creation order
  uintptr_t nextHandle = 0x1000;
  std::vector<std::unique_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  std::deque<Queued> queue;
  unsigned heldKeys = Queued::kNoKeys;  // as of the last input taken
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
  std::vector<QPointer<QWidget>> graveyard;
  int qtHandlerDepth = 0;
  MSG last{};
  std::map<std::string, UINT> registeredMessages;
  UINT nextRegistered = 0xC000;
  QImage desktop;
  QPoint lastMouse{0, 0};
  std::thread::id uiThread = std::this_thread::get_id();
};

State& S();

inline const HWND kDesktop = reinterpret_cast<HWND>(uintptr_t(0x10));

DWORD Tick();
std::string Lower(const char* s);
WndClass* FindClass(LPCSTR name);
RECT NonClient(DWORD style, DWORD exStyle);

// --- the widget of a window ----------------------------------------------

class HostWidget : public QWidget {
 public:
  HostWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd_(h) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
  }
  HWND hwnd() const { return hwnd_; }
  bool syncing = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 2); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, 3); }
  void keyPressEvent(QKeyEvent* e) override { key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent*) override { geometryFromQt(); }
  void resizeEvent(QResizeEvent*) override { geometryFromQt(); }
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void geometryFromQt();
  void mouse(QMouseEvent* e, int kind);
  void key(QKeyEvent* e, bool down);
  HWND hwnd_;
};

// Counts the Qt event handlers running, so that widgets are deleted only
// outside them.
struct QtDepth {
  QtDepth() { ++S().qtHandlerDepth; }
  ~QtDepth() { --S().qtHandlerDepth; }
};

// --- shared by the window sources -------------------------------------------

bool ReallyVisible(Wnd* w);
// Maximises a top-level window over the screen's work area (as its
// WM_GETMINMAXINFO allows), keeping the rectangle it had as its normal
// one, or gives a maximised one its normal rectangle back. Child windows
// and windows already in that state are left alone.
void ZoomTopLevel(HWND h, bool maximise);
void SyncWidget(Wnd* w);
// The window in front at a screen point inside the top-level window `top`
// (where the window system delivered the mouse), or WindowFromPoint's
// answer when the point lies outside it.
HWND WindowInTopLevelAt(HWND top, POINT pt);
// What a window's client shows before its first erase: its class brush
// (white without one).
QBrush ClassBackground(const Wnd* w);
void Bury(Wnd* w);
void ClearGraveyard();
LRESULT CallProc(Wnd* w, UINT msg, WPARAM wp, LPARAM lp);
void KillWindowTimers(HWND h);
void DropQueuedMessages(HWND h);
// Posts input from the window system with the modifier keys held then.
BOOL PostInput(HWND h, UINT m, WPARAM wp, LPARAM lp, Qt::KeyboardModifiers held);
Qt::KeyboardModifiers HeldWith(const QKeyEvent* e);
// The shift, control and alt keys of a modifier set, as the queue keeps them.
inline unsigned KeysOf(Qt::KeyboardModifiers m) {
  return unsigned(m.toInt()) & unsigned(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}
void SendDestroy(HWND h);
void SendNcDestroy(HWND h);
void Activate(HWND h);
void* BoxOwner(HWND h);

// Sizing borders (ncsizing.cpp): the hit code of a frame point of a sizable
// window (HTBORDER for other windows), the cursor of a sizing hit code (null
// for other codes) and the loop that follows the mouse while a border is
// dragged (false when the window or the code is not a sizing one).
LRESULT FrameHitTest(HWND h, POINT screen);
// A captioned child window's title bar: painted over its frame, its parts'
// hit codes (window coordinates; HTNOWHERE outside the bar), what a press
// (or a double click) on one does, and repainting it when the window's
// active state changes.
void PaintCaption(QPainter& p, const Wnd* w);
LRESULT CaptionHitTest(const Wnd* w, int x, int y);
bool CaptionPress(HWND h, LRESULT hit, POINT screen, bool twice);
void RedrawCaption(HWND h);
HCURSOR SizingCursor(int hit);
bool SizingLoop(HWND h, LRESULT hit, POINT start);

}  // namespace winui

// The icon of a handle LoadIconA gave for a module's icon (empty for any
// other handle).
QIcon IconOfHandle(HICON icon);
