// The MDI client and the default frame and child procedures.
#include "ctlimpl.h"

#include <win/mdi.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs MDI client windows: a Client record for each holds its children, the active one and the
// maximised state, from which the window menu and the frame's caption are rebuilt. Registrar
// registers the window class, and ClientProc makes the record on WM_CREATE, drops it on
// WM_NCDESTROY and carries out the WM_MDI messages between. DefFrameProcA, DefMDIChildProcA and
// TranslateMDISysAccel turn frame, child and key messages into work on the same record. Messages
// sent on the way can run window procedures that destroy windows, which is why handles are pruned
// or tested with IsWindow again.
struct Client {
  HMENU windowMenu = nullptr;
  // Child i has the id firstId + i, both as its window id and as its command in the window menu.
  UINT firstId = 0;
  std::vector<HWND> children;  // creation order
  HWND active = nullptr;
  // Belongs to the client, not to one child: when another child is activated, the maximised state
  // passes to it.
  bool maximized = false;
  // Where a maximised child goes back to, in client coordinates.
  std::map<HWND, RECT> restore;
  int listed = 0;  // entries this client added to the window menu (with the separator)
  std::string frameText;  // the frame's own caption, without the maximised child's
};

// A std::map leaves its other entries in place when one is added or erased, so a Client pointer
// holds until its own window's record goes.
std::map<HWND, Client>& Clients() {
  static std::map<HWND, Client> m;
  return m;
}

// Null tells callers that the window is no live MDI client; the frame and child procedures then
// act as for an ordinary window.
Client* ClientOf(HWND h) {
  auto it = Clients().find(h);
  return it == Clients().end() ? nullptr : &it->second;
}

// Drops only dead handles; the ids, the window menu and the saved rectangles stay as they are.
void Prune(Client* c) {
  c->children.erase(std::remove_if(c->children.begin(), c->children.end(), [](HWND h) { return !IsWindow(h); }),
                    c->children.end());
  if (c->active && !IsWindow(c->active)) c->active = nullptr;
}

void UpdateWindowMenu(Client* c) {
  if (!c->windowMenu || !IsMenu(c->windowMenu)) return;
  // Our entries are taken off the end of the menu by position, so they must be the last ones in
  // it.
  for (; c->listed > 0; --c->listed) {
    int n = GetMenuItemCount(c->windowMenu);
    if (n <= 0) break;
    DeleteMenu(c->windowMenu, UINT(n - 1), MF_BYPOSITION);
  }
  c->listed = 0;
  if (c->children.empty()) return;
  AppendMenuA(c->windowMenu, MF_SEPARATOR, 0, nullptr);
  ++c->listed;
  // Lists nine children at most, one for each digit that can serve as an access key: the first is
  // shown as "&1 title".
  for (size_t i = 0; i < c->children.size() && i < 9; ++i) {
    char title[256] = "";
    GetWindowTextA(c->children[i], title, sizeof title);
    std::string t = "&" + std::to_string(i + 1) + " " + title;
    AppendMenuA(c->windowMenu, MF_STRING | (c->children[i] == c->active ? MF_CHECKED : 0),
                c->firstId + UINT(i), t.c_str());
    ++c->listed;
  }
}

// The frame's caption: its own text, followed by " - [title]" with the
// title of the active child while that child is maximised.
void UpdateFrameText(HWND client, Client* c) {
  HWND frame = GetParent(client);
  if (!IsWindow(frame)) return;
  std::string text = c->frameText;
  if (c->maximized && c->active && IsWindow(c->active)) {
    char title[256] = "";
    GetWindowTextA(c->active, title, sizeof title);
    // "Desk" with child "a.txt" becomes "Desk - [a.txt]"; an empty frame caption gives "[a.txt]".
    text += (text.empty() ? "[" : " - [") + std::string(title) + "]";
  }
  const int n = GetWindowTextLengthA(frame);
  std::string now(size_t(n) + 1, '\0');
  GetWindowTextA(frame, now.data(), n + 1);
  now.resize(size_t(n));
  // Goes straight to the default procedure. Through DefFrameProcA the joined caption would be
  // stored as the frame's own text, and the title would be added to it again.
  if (now != text) DefWindowProcA(frame, WM_SETTEXT, 0, LPARAM(text.c_str()));
}

RECT ClientArea(HWND client) {
  RECT r{};
  GetClientRect(client, &r);
  return r;
}

void Maximize(HWND client, Client* c, HWND child) {
  if (!IsWindow(child)) return;
  RECT wr;
  GetWindowRect(child, &wr);
  POINT tl{wr.left, wr.top};
  // MoveWindow places a child relative to its parent, so the screen position is converted before
  // it is saved.
  ScreenToClient(client, &tl);
  // A child that is already zoomed and has a saved rectangle keeps it; otherwise the full client
  // area would replace its normal place.
  if (!c->restore.count(child) || !IsZoomed(child))
    c->restore[child] = RECT{tl.x, tl.y, tl.x + (wr.right - wr.left), tl.y + (wr.bottom - wr.top)};
  RECT a = ClientArea(client);
  MoveWindow(child, a.left, a.top, a.right - a.left, a.bottom - a.top, TRUE);
  c->maximized = true;
  SendMessageA(child, WM_NCACTIVATE, TRUE, 0);  // the caption offers Restore now
  UpdateFrameText(client, c);
}

// Leaves c->maximized to the caller, since Activate restores one child only to maximise the next.
void Restore(Client* c, HWND child) {
  auto it = c->restore.find(child);
  if (it == c->restore.end() || !IsWindow(child)) return;
  // Copied out first, because the erase ends the entry.
  RECT r = it->second;
  c->restore.erase(it);
  MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// A null child means that none is active; a window that is not in the list is ignored.
void Activate(HWND client, Client* c, HWND child) {
  Prune(c);
  if (child && std::find(c->children.begin(), c->children.end(), child) == c->children.end()) return;
  // Setting focus or order below can bring WM_CHILDACTIVATE back here. As c->active is set before
  // any message goes out, that second call ends at this test.
  if (child == c->active) return;
  HWND old = c->active;
  c->active = child;
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    // Both children get the message with the same arguments: wp loses the activation, lp gains it.
    SendMessageA(old, WM_MDIACTIVATE, WPARAM(old), LPARAM(child));
    if (c->maximized && child) {
      Restore(c, old);
      Maximize(client, c, child);
    }
  }
  if (child && IsWindow(child)) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(child, WM_MDIACTIVATE, WPARAM(old), LPARAM(child));
    // A handler may have destroyed the child by now. Focus already on a control inside the child
    // is left there.
    if (IsWindow(child) && GetFocus() != child && !IsChild(child, GetFocus())) SetFocus(child);
  }
  if (!child) c->maximized = false;
  UpdateWindowMenu(c);
  UpdateFrameText(client, c);
}

// Takes a child out of the record and picks the next active one. It may run twice for one child,
// from WM_MDIDESTROY and then from WM_PARENTNOTIFY; the second call finds nothing and returns.
void Remove(HWND client, Client* c, HWND child) {
  auto it = std::find(c->children.begin(), c->children.end(), child);
  if (it == c->children.end()) return;
  size_t pos = size_t(it - c->children.begin());
  c->children.erase(it);
  c->restore.erase(child);
  bool wasMax = c->maximized;
  if (c->active == child) {
    c->active = nullptr;
    // The child that moves into the gap comes next, or the last one: from A, B, C, removing B
    // gives C and removing C gives B.
    HWND next = c->children.empty() ? nullptr : c->children[std::min(pos, c->children.size() - 1)];
    c->maximized = wasMax && next;
    if (next) {
      c->active = next;
      if (c->maximized) Maximize(client, c, next);
      SendMessageA(next, WM_MDIACTIVATE, 0, LPARAM(next));
    }
  }
  // Ids follow the creation order.
  for (size_t i = 0; i < c->children.size(); ++i)
    SetWindowLongPtrA(c->children[i], GWLP_ID, LONG_PTR(c->firstId + i));
  // Has to follow the new numbering, as the menu commands are built from the same positions.
  UpdateWindowMenu(c);
  UpdateFrameText(client, c);
}

// Hidden and minimised children are left out of any arrangement.
std::vector<HWND> Arrangeable(Client* c, bool skipDisabled) {
  std::vector<HWND> v;
  for (HWND h : c->children)
    if (IsWindowVisible(h) && !IsIconic(h) && (!skipDisabled || IsWindowEnabled(h))) v.push_back(h);
  return v;
}

void Cascade(HWND client, Client* c) {
  if (c->maximized && c->active) Restore(c, c->active);
  c->maximized = false;
  UpdateFrameText(client, c);
  RECT a = ClientArea(client);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  auto v = Arrangeable(c, false);
  int n = int(v.size());
  // Leaves room for all the steps: in a width of 800 with step 30, five windows are 800 - 120 =
  // 680 wide, and the last one ends at the right edge.
  int w = std::max(40, (a.right - a.left) - step * (n - 1));
  int h = std::max(40, (a.bottom - a.top) - step * (n - 1));
  // Each window lies over the one before it, so that every caption shows;
  // the active one comes last, in front.
  auto act = std::find(v.begin(), v.end(), c->active);
  // Moves the active child to the end and keeps the order of the rest: A, B, C with B active
  // becomes A, C, B.
  if (act != v.end()) std::rotate(act, act + 1, v.end());
  for (int i = 0; i < n; ++i) {
    MoveWindow(v[size_t(i)], a.left + i * step, a.top + i * step, w, h, TRUE);
    SetWindowPos(v[size_t(i)], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (c->active) SetWindowPos(c->active, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void Tile(HWND client, Client* c, UINT how) {
  if (c->maximized && c->active) Restore(c, c->active);
  c->maximized = false;
  UpdateFrameText(client, c);
  RECT a = ClientArea(client);
  auto v = Arrangeable(c, how & MDITILE_SKIPDISABLED);
  int n = int(v.size());
  // Nothing to arrange; going on would divide by zero rows.
  if (!n) return;
  int cols, rows;
  if (how & MDITILE_HORIZONTAL) {
    cols = 1;
    rows = n;
  } else {
    // The grid is near square and filled column by column: five windows give 3 columns and 2 rows,
    // so the columns hold 2, 2 and 1.
    cols = int(std::ceil(std::sqrt(double(n))));
    rows = (n + cols - 1) / cols;
  }
  int W = a.right - a.left, H = a.bottom - a.top;
  for (int i = 0; i < n; ++i) {
    int col = i / rows, row = i % rows;
    int inCol = std::min(rows, n - col * rows);  // the last column may hold fewer
    // Multiplying before dividing makes neighbours share an edge and leaves no gap: a width of 100
    // in three columns has edges at 0, 33, 66 and 100.
    int x = a.left + W * col / cols, x2 = a.left + W * (col + 1) / cols;
    int y = a.top + H * row / inCol, y2 = a.top + H * (row + 1) / inCol;
    MoveWindow(v[size_t(i)], x, y, x2 - x, y2 - y, TRUE);
  }
}

LRESULT ClientProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Client* c = ClientOf(h);
  switch (m) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // Creates the record; messages that come before this find none and go to the default
      // procedure.
      Client& nc = Clients()[h];
      if (cs && cs->lpCreateParams) {
        auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        nc.windowMenu = ccs->hWindowMenu;
        nc.firstId = ccs->idFirstChild;
      }
      if (HWND frame = GetParent(h)) {
        // The caption the frame has now is taken as its own text, without any child's title.
        char text[512] = "";
        GetWindowTextA(frame, text, sizeof text);
        nc.frameText = text;
      }
      return 0;
    }
    case WM_NCDESTROY: Clients().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: break;
  }
  if (!c) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_MDICREATE: {
      auto* mcs = reinterpret_cast<MDICREATESTRUCTA*>(lp);
      if (!mcs || !mcs->szClass) return 0;
      Prune(c);
      DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION | WS_THICKFRAME |
                    WS_MINIMIZEBOX | WS_MAXIMIZEBOX | (mcs->style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE |
                                                                     WS_HSCROLL | WS_VSCROLL | WS_DISABLED));
      // With this client style the caller's style bits are taken as given; otherwise only the few
      // masked above are.
      if (GetWindowLongA(h, GWL_STYLE) & MDIS_ALLCHILDSTYLES) style = WS_CHILD | mcs->style;
      RECT a = ClientArea(h);
      int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
      // The offset of default positions starts again after eight children.
      int k = int(c->children.size() % 8);
      int x = mcs->x == CW_USEDEFAULT ? k * step : mcs->x;
      // A default x decides for y as well, and a default cx for cy.
      int y = mcs->x == CW_USEDEFAULT ? k * step : mcs->y;
      int cx = mcs->cx == CW_USEDEFAULT ? std::max(60, (a.right - a.left) * 3 / 4) : mcs->cx;
      int cy = mcs->cx == CW_USEDEFAULT ? std::max(60, (a.bottom - a.top) * 3 / 4) : mcs->cy;
      UINT id = c->firstId + UINT(c->children.size());
      HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style | WS_VISIBLE, x, y, cx, cy, h,
                                   reinterpret_cast<HMENU>(UINT_PTR(id)), reinterpret_cast<HINSTANCE>(mcs->hOwner),
                                   mcs);
      if (!child) return 0;
      // The child's creation handlers have run and may have destroyed the client, so the old
      // pointer cannot be trusted and the record is looked up again.
      c = ClientOf(h);
      if (!c) return LRESULT(child);
      c->children.push_back(child);
      // Read before Activate. The first child has no predecessor to take the maximised state from,
      // so it is maximised explicitly.
      bool max = c->maximized || (mcs->style & WS_MAXIMIZE);
      Activate(h, c, child);
      if (max) Maximize(h, c, child);
      return LRESULT(child);
    }
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wp);
      if (std::find(c->children.begin(), c->children.end(), child) == c->children.end()) return 0;
      // Taken out before it is destroyed, so that the next child is already active when the window
      // goes.
      Remove(h, c, child);
      DestroyWindow(child);
      return 0;
    }
    case WM_PARENTNOTIFY:
      // Catches children destroyed without WM_MDIDESTROY.
      if (LOWORD(wp) == WM_DESTROY) Remove(h, c, reinterpret_cast<HWND>(lp));
      return 0;
    case WM_MDIACTIVATE: Activate(h, c, reinterpret_cast<HWND>(wp)); return 0;
    case WM_MDIGETACTIVE:
      Prune(c);
      if (lp) *reinterpret_cast<BOOL*>(lp) = c->maximized && c->active;
      return LRESULT(c->active);
    case WM_MDINEXT: {
      Prune(c);
      if (c->children.size() < 2) return 0;
      HWND from = wp ? reinterpret_cast<HWND>(wp) : c->active;
      auto it = std::find(c->children.begin(), c->children.end(), from);
      size_t i = it == c->children.end() ? 0 : size_t(it - c->children.begin());
      size_t n = c->children.size();
      // Adding n - 1 steps back without going below zero in unsigned numbers: from 0 of three, (0
      // + 2) % 3 = 2.
      Activate(h, c, c->children[lp ? (i + n - 1) % n : (i + 1) % n]);
      return 0;
    }
    case WM_MDIMAXIMIZE: {
      HWND child = reinterpret_cast<HWND>(wp);
      // Activated first; the call does nothing when the child is active already, and Maximize runs
      // either way.
      Activate(h, c, child);
      Maximize(h, c, child);
      return 0;
    }
    case WM_MDIRESTORE:
      Restore(c, reinterpret_cast<HWND>(wp));
      c->maximized = false;
      UpdateFrameText(h, c);
      return 0;
    case WM_MDITILE: Tile(h, c, UINT(wp)); return TRUE;
    case WM_MDICASCADE: Cascade(h, c); return TRUE;
    case WM_MDIICONARRANGE: return 0;
    case WM_MDISETMENU: {
      HWND frame = GetParent(h);
      HMENU old = GetMenu(frame);
      // A null menu in either argument leaves that menu as it is.
      if (wp) {
        SetMenu(frame, reinterpret_cast<HMENU>(wp));
        c->listed = 0;  // a new menu has no entries of ours
      }
      if (lp) {
        if (c->windowMenu != reinterpret_cast<HMENU>(lp)) {
          UpdateWindowMenu(c);  // keeps the old one as it was
          c->listed = 0;
        }
        c->windowMenu = reinterpret_cast<HMENU>(lp);
      }
      UpdateWindowMenu(c);
      return LRESULT(old);
    }
    case WM_SIZE:
      if (c->maximized && c->active) {
        // Keeps the maximised child filling the client area when the frame is resized.
        RECT a = ClientArea(h);
        MoveWindow(c->active, a.left, a.top, a.right - a.left, a.bottom - a.top, TRUE);
      }
      return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

struct Registrar {
  // Runs when the static object below is initialised, so the class is registered before main
  // creates windows.
  Registrar() {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = ClientProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
    wc.lpszClassName = WC_MDICLIENTA;
    RegisterClassA(&wc);
  }
} registrar;

}  // namespace

LRESULT DefFrameProcA(HWND frame, HWND client, UINT m, WPARAM wp, LPARAM lp) {
  Client* c = ClientOf(client);
  switch (m) {
    case WM_COMMAND:
      // A zero high word and a zero lp mark a menu command; notifications from controls carry a
      // window handle in lp.
      if (c && HIWORD(wp) == 0 && lp == 0) {
        Prune(c);
        UINT id = LOWORD(wp);
        // With firstId 100 and three children, 100 to 102 activate a child, and other ids go on to
        // the default procedure.
        if (id >= c->firstId && id < c->firstId + c->children.size()) {
          Activate(client, c, c->children[id - c->firstId]);
          return 0;
        }
      }
      break;
    case WM_SIZE:
      if (client && IsWindow(client)) {
        RECT r;
        GetClientRect(frame, &r);
        // The client starts below the menu bar; the height is held at zero or more when the frame
        // is too low for it.
        r.top += winctl::MenuBarHeight(frame);
        MoveWindow(client, 0, r.top, r.right, std::max(0, int(r.bottom - r.top)), TRUE);
      }
      return 0;
    case WM_SETFOCUS:
      if (client && IsWindow(client)) SetFocus(client);
      return 0;
    case WM_SETTEXT:
      // The frame's own caption; a maximised child's title is shown after it.
      if (c) {
        c->frameText = lp ? reinterpret_cast<const char*>(lp) : "";
        UpdateFrameText(client, c);
        return TRUE;
      }
      break;
    default: break;
  }
  return DefWindowProcA(frame, m, wp, lp);
}

LRESULT DefMDIChildProcA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  HWND client = GetParent(h);
  Client* c = ClientOf(client);
  switch (m) {
    case WM_CHILDACTIVATE:
      if (c) Activate(client, c, h);
      return 0;
    case WM_CLOSE:
      if (c) {
        // The client destroys the child, so that its record is updated first.
        SendMessageA(client, WM_MDIDESTROY, WPARAM(h), 0);
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if (!c) break;
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      switch (wp & 0xFFF0) {
        case SC_MAXIMIZE: SendMessageA(client, WM_MDIMAXIMIZE, WPARAM(h), 0); return 0;
        case SC_RESTORE: SendMessageA(client, WM_MDIRESTORE, WPARAM(h), 0); return 0;
        case SC_NEXTWINDOW: SendMessageA(client, WM_MDINEXT, WPARAM(h), 0); return 0;
        case SC_PREVWINDOW: SendMessageA(client, WM_MDINEXT, WPARAM(h), 1); return 0;
        // Sent as WM_CLOSE to the child's own procedure, which can then refuse to close.
        case SC_CLOSE: SendMessageA(h, WM_CLOSE, 0, 0); return 0;
        default: break;
      }
      break;
    case WM_SETTEXT: {
      // The text is stored first, since the menu and the caption read it back from the window.
      LRESULT r = DefWindowProcA(h, m, wp, lp);
      if (c) {
        UpdateWindowMenu(c);
        if (h == c->active) UpdateFrameText(client, c);
      }
      return r;
    }
    default: break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// For the message loop: TRUE means the key was used up and the message should not be dispatched.
// Ctrl+F4 closes the active child, Ctrl+F6 goes to the next one, and with Shift to the previous
// one.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  Client* c = ClientOf(client);
  if (!c || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  if (!(winctl::KeyModifiers() & FCONTROL)) return FALSE;
  Prune(c);
  if (!c->active) return FALSE;
  if (msg->wParam == VK_F4) {
    SendMessageA(c->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  if (msg->wParam == VK_F6) {
    SendMessageA(client, WM_MDINEXT, WPARAM(c->active), (winctl::KeyModifiers() & FSHIFT) ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}
