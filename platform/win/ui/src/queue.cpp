// The message queue: sending, posting, peeking, translating and
// dispatching, and registered messages.
#include "wndimpl.h"

#include <QCoreApplication>

#include <algorithm>

using namespace winui;

// Delivers messages to windows in two ways. Sending runs the window procedure at once through
// CallProc, while posting appends to the single queue in S(), which PeekMessageA, GetMessageA and
// WaitMessage read through TakeMessage. Quit, paint and timer messages are never queued by this
// code: TakeMessage makes them up from the quit flag, the update regions and the timers' due flags
// once no posted message matches. The usual loop takes a message, lets TranslateMessage add a
// character for a key, then has DispatchMessageA send it to its window.
LRESULT SendMessageA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (h == HWND_BROADCAST) {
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

namespace {

BOOL Enqueue(HWND h, UINT m, WPARAM wp, LPARAM lp, unsigned keys) {
  // The window table and the queue belong to the UI thread.
  if (std::this_thread::get_id() != S().uiThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A null handle is let through for thread messages. HWND_BROADCAST is queued as it stands and
  // spreads to the top-level windows when DispatchMessageA sends it.
  if (h && h != HWND_BROADCAST && !IsWindow(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Queued q;
  // Time and mouse position are those of posting, not of the later read.
  static_cast<MSG&>(q) = MSG{h, m, wp, lp, Tick(), POINT{S().lastMouse.x(), S().lastMouse.y()}};
  q.keys = keys;
  S().queue.push_back(q);
  return TRUE;
}

}  // namespace

BOOL PostMessageA(HWND h, UINT m, WPARAM wp, LPARAM lp) { return Enqueue(h, m, wp, lp, Queued::kNoKeys); }

namespace winui {

// Stores the modifiers held at the time of the input, so that S().heldKeys takes that state when
// the message is removed, however late that is.
BOOL PostInput(HWND h, UINT m, WPARAM wp, LPARAM lp, Qt::KeyboardModifiers held) {
  return Enqueue(h, m, wp, lp, KeysOf(held));
}

}  // namespace winui

// The thread id is ignored. The message has no window, so DispatchMessageA drops it and the loop
// has to handle it itself.
BOOL PostThreadMessageA(DWORD, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(nullptr, m, wp, lp); }

// Only raises a flag, so matching posted messages still come out before WM_QUIT. A second call
// before then replaces the exit code.
void PostQuitMessage(int code) {
  S().quit = true;
  S().quitCode = code;
}

namespace winui {

void DropQueuedMessages(HWND h) {
  auto& q = S().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [h](const MSG& m) { return m.hwnd == h; }), q.end());
}

}  // namespace winui

namespace {

// A window filter also admits its descendants. The range is inclusive, and 0 to 0 means no range.
bool Matches(const MSG& m, HWND h, UINT lo, UINT hi) {
  if (h && m.hwnd != h && !IsChild(h, m.hwnd)) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Depth first, a parent before its children. The walk goes on below windows the filter rejects,
// since a match may lie deeper.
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

bool TakeMessage(LPMSG out, HWND h, UINT lo, UINT hi, bool remove) {
  auto& q = S().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!Matches(*it, h, lo, hi)) continue;
    *out = *it;
    if (remove) {
      // Peeking without removal must leave the key state alone. Messages from PostMessageA carry
      // kNoKeys and never change it.
      if (it->keys != Queued::kNoKeys) S().heldKeys = it->keys;
      q.erase(it);
    }
    S().last = *out;
    return true;
  }
  if (S().quit && ((lo == 0 && hi == 0) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *out = MSG{nullptr, WM_QUIT, WPARAM(S().quitCode), 0, Tick(), POINT{0, 0}};
    if (remove) S().quit = false;
    return true;
  }
  // A paint message has nothing to remove: it comes back until the window's update region is
  // emptied, as BeginPaint does.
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
      // A timer stays due after a mere peek, so the same WM_TIMER can still be taken.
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
  if (!(flags & PM_NOYIELD) || S().queue.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return TakeMessage(msg, h, lo, hi, flags & PM_REMOVE) ? TRUE : FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND h, UINT lo, UINT hi) {
  if (!msg) return -1;
  EnsureApp();
  for (;;) {
    ClearGraveyard();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (TakeMessage(msg, h, lo, hi, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    // Sleeps until Qt has an event, then looks again, as that event may have produced no message
    // that fits the filter.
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

BOOL TranslateMessage(const MSG* m) {
  if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
  // A nonzero byte in bits 16 to 23 of lParam is taken as the character itself. Only without one
  // is it worked out from the key: 'A' (65) without shift gives 97, 'a'.
  unsigned ch = (DWORD(m->lParam) >> 16) & 0xFF;
  if (!ch) {
    UINT vk = UINT(m->wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (vk >= 'A' && vk <= 'Z')
      ch = shift ? vk : vk + 32;
    else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK ||
             vk == VK_TAB)
      ch = vk;
  }
  if (!ch) return FALSE;
  if (!PostMessageA(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, m->lParam)) return FALSE;
  // The character must come right after its key: move it to the front.
  auto& q = S().queue;
  // Enqueue appends, so the last entry is the character just posted. Nothing may be queued between
  // the two steps.
  Queued c = q.back();
  q.pop_back();
  q.push_front(c);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* m) {
  if (!m) return 0;
  // A timer with a callback bypasses the window procedure and works without a window.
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

UINT RegisterWindowMessageA(LPCSTR s) {
  if (!s) return 0;
  // Names differing only in case share one number, and registering a name again returns the number
  // it already has.
  std::string k = Lower(s);
  auto& m = S().registeredMessages;
  auto it = m.find(k);
  if (it != m.end()) return it->second;
  UINT v = S().nextRegistered++;
  m[k] = v;
  return v;
}
