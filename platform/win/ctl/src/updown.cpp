// The up-down control over two Qt arrow buttons.
#include "ctlimpl.h"

#include <win/updown.h>

#include <QBoxLayout>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <map>

namespace {

// Implements the up-down control as a record per window plus two Qt buttons. A button click or
// arrow key runs Step, which reads the buddy's text, asks the parent through UDN_DELTAPOS, stores
// and shows the new position, and then reports it as a scroll message. The record exists from
// WM_CREATE to WM_NCDESTROY, and the code looks it up by handle because a parent's handler may
// destroy the control. The lower limit may be numerically greater than the upper one, so
// comparisons sort the two first.
struct UpDown {
  int lower = 100, upper = 0;  // the Windows default: 100 at the bottom, 0 at the top
  int pos = 0;
  HWND buddy = nullptr;
};

std::map<HWND, UpDown>& All() {
  static std::map<HWND, UpDown> m;
  return m;
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongA(h, GWL_STYLE)); }

std::string Format(int v, bool thousands) {
  // Widening before the negation keeps the smallest int from overflowing. Commas are inserted from
  // the right: 1234567 becomes 1234,567 and then 1,234,567.
  std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : static_cast<long long>(v));
  if (thousands)
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), 1, ',');
  return (v < 0 ? "-" : "") + digits;
}

void ShowInBuddy(HWND h, const UpDown& u) {
  if (!(StyleOf(h) & UDS_SETBUDDYINT) || !IsWindow(u.buddy)) return;
  SetWindowTextA(u.buddy, Format(u.pos, !(StyleOf(h) & UDS_NOTHOUSANDS)).c_str());
}

// The position as the buddy's text gives it; false when it is no number in range.
bool ReadBuddy(HWND h, UpDown& u) {
  // Without a buddy that shows the number, the stored position is the answer and counts as read.
  if (!(StyleOf(h) & UDS_SETBUDDYINT) || !IsWindow(u.buddy)) return true;
  char buf[64] = "";
  GetWindowTextA(u.buddy, buf, sizeof buf);
  std::string s;
  // Commas and blanks are skipped, so the "1,234" written by Format reads back as 1234.
  for (const char* p = buf; *p; ++p)
    if (*p != ',' && *p != ' ') s.push_back(*p);
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // A leftover character, as in "12a", or a lone minus sign makes the read fail. On failure u.pos
  // keeps its last value.
  if (!end || *end) return false;
  int lo = std::min(u.lower, u.upper), hi = std::max(u.lower, u.upper);
  if (v < lo || v > hi) return false;
  u.pos = int(v);
  return true;
}

// std::clamp needs its bounds in order, and the default limits are 100 and 0.
int Clamp(const UpDown& u, int v) { return std::clamp(v, std::min(u.lower, u.upper), std::max(u.lower, u.upper)); }

void Step(HWND h, bool up) {
  auto it = All().find(h);
  if (it == All().end() || !IsWindowEnabled(h)) return;
  UpDown& u = it->second;
  ReadBuddy(h, u);
  // Up means towards the upper limit. With the default limits, 100 below and 0 above, up therefore
  // subtracts 1.
  int dir = u.upper >= u.lower ? 1 : -1;
  int delta = up ? dir : -dir;
  NMUPDOWN nm{};
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID(h));
  nm.hdr.code = UDN_DELTAPOS;
  nm.iPos = u.pos;
  nm.iDelta = delta;
  HWND parent = GetParent(h);
  // A nonzero answer from the parent forbids the step; the parent may also change nm.iDelta, which
  // is used below.
  if (SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm))) return;
  // The parent may have destroyed the control or changed its position during the send, so the
  // record is looked up again.
  it = All().find(h);
  if (it == All().end()) return;
  UpDown& v = it->second;
  int lo = std::min(v.lower, v.upper), hi = std::max(v.lower, v.upper);
  int next = v.pos + nm.iDelta;
  if (next < lo || next > hi) {
    if (!(StyleOf(h) & UDS_WRAP)) {
      // A step past the end stops at the limit: 98 plus 5 gives 100 in a range of 0 to 100. If
      // that is no move, nothing is reported.
      next = Clamp(v, next);
      if (next == v.pos) return;
    } else {
      next = next < lo ? hi : lo;
    }
  }
  v.pos = next;
  ShowInBuddy(h, v);
  UINT msg = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // The message has room for the low 16 bits of the position; UDM_GETPOS32 gives the full value.
  SendMessageA(parent, msg, MAKEWPARAM(SB_THUMBPOSITION, UINT(next) & 0xFFFF), LPARAM(h));
  SendMessageA(parent, msg, MAKEWPARAM(SB_ENDSCROLL, UINT(next) & 0xFFFF), LPARAM(h));
}

void PlaceAtBuddy(HWND h, UpDown& u) {
  DWORD st = StyleOf(h);
  if (!IsWindow(u.buddy) || !(st & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT br, mr;
  GetWindowRect(u.buddy, &br);
  GetWindowRect(h, &mr);
  HWND parent = GetParent(h);
  POINT tl{br.left, br.top};
  ScreenToClient(parent, &tl);
  int w = mr.right - mr.left, bw = br.right - br.left, bh = br.bottom - br.top;
  // An own width that is zero or does not fit inside the buddy is replaced by half the buddy's
  // width, between 1 and 16. A buddy 100 wide then gives up 16 and keeps 84.
  if (w <= 0 || w >= bw) w = std::max(1, std::min(16, bw / 2));
  if (st & UDS_ALIGNRIGHT) {
    MoveWindow(u.buddy, tl.x, tl.y, bw - w, bh, TRUE);
    MoveWindow(h, tl.x + bw - w, tl.y, w, bh, TRUE);
  } else {
    MoveWindow(u.buddy, tl.x + w, tl.y, bw - w, bh, TRUE);
    MoveWindow(h, tl.x, tl.y, w, bh, TRUE);
  }
}

QWidget* MakeUpDown(HWND h, QWidget* host) {
  auto* w = new QWidget(host);
  bool horz = StyleOf(h) & UDS_HORZ;
  QBoxLayout* l = horz ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto* up = new QToolButton(w);
  auto* down = new QToolButton(w);
  up->setArrowType(horz ? Qt::RightArrow : Qt::UpArrow);
  down->setArrowType(horz ? Qt::LeftArrow : Qt::DownArrow);
  // Auto-repeat makes a held button emit clicked again and again, so each repeat is a full Step.
  up->setAutoRepeat(true);
  down->setAutoRepeat(true);
  up->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  down->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (horz) {
    l->addWidget(down);
    l->addWidget(up);
  } else {
    l->addWidget(up);
    l->addWidget(down);
  }
  // The handle is captured, not the record, so a click after destruction finds no entry and does
  // nothing.
  QObject::connect(up, &QToolButton::clicked, w, [h]() { Step(h, true); });
  QObject::connect(down, &QToolButton::clicked, w, [h]() { Step(h, false); });
  return w;
}

LRESULT UpDownProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) {
    UpDown& u = All()[h];
    if (StyleOf(h) & UDS_AUTOBUDDY) {
      // The automatic buddy is the window just before this one in the sibling order.
      HWND prev = GetWindow(h, GW_HWNDPREV);
      if (prev) {
        u.buddy = prev;
        PlaceAtBuddy(h, u);
      }
    }
    return 0;
  }
  if (m == WM_NCDESTROY) {
    All().erase(h);
    return DefWindowProcA(h, m, wp, lp);
  }
  auto it = All().find(h);
  if (it == All().end()) return DefWindowProcA(h, m, wp, lp);
  UpDown& u = it->second;
  switch (m) {
    case UDM_SETRANGE:
      // The upper limit is the low word and the lower limit the high word, both signed.
      // UDM_SETRANGE32 takes them as lParam and wParam.
      u.upper = short(LOWORD(lp));
      u.lower = short(HIWORD(lp));
      u.pos = Clamp(u, u.pos);
      return 0;
    case UDM_GETRANGE: return LRESULT((DWORD(u.upper) & 0xFFFF) | ((DWORD(u.lower) & 0xFFFF) << 16));
    case UDM_SETRANGE32:
      u.lower = int(wp);
      u.upper = int(lp);
      u.pos = Clamp(u, u.pos);
      return 0;
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int*>(wp) = u.lower;
      if (lp) *reinterpret_cast<int*>(lp) = u.upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = u.pos;
      u.pos = Clamp(u, m == UDM_SETPOS ? int(short(LOWORD(lp))) : int(lp));
      ShowInBuddy(h, u);
      return m == UDM_SETPOS ? LRESULT(short(old)) : LRESULT(old);
    }
    case UDM_GETPOS: {
      bool ok = ReadBuddy(h, u);
      // A nonzero high word marks a buddy text that is no number in range; the low word then holds
      // the last good position.
      return LRESULT((DWORD(u.pos) & 0xFFFF) | (ok ? 0u : 0x10000u));
    }
    case UDM_GETPOS32: {
      bool ok = ReadBuddy(h, u);
      if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
      return u.pos;
    }
    case UDM_SETBUDDY: {
      HWND old = u.buddy;
      u.buddy = reinterpret_cast<HWND>(wp);
      PlaceAtBuddy(h, u);
      return LRESULT(old);
    }
    case UDM_GETBUDDY: return LRESULT(u.buddy);
    case UDM_SETBASE: return wp == 10 ? 10 : 0;
    case UDM_GETBASE: return 10;
    case WM_KEYDOWN:
      if (wp == VK_UP || wp == VK_RIGHT) Step(h, true);
      if (wp == VK_DOWN || wp == VK_LEFT) Step(h, false);
      return 0;
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// The static object registers the class and its widget factory during program start, before main.
struct Registrar {
  Registrar() {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = UpDownProc;
    wc.lpszClassName = UPDOWN_CLASSA;
    RegisterClassA(&wc);
    winui::SetClassWidgetFactory(UPDOWN_CLASSA, MakeUpDown);
  }
} registrar;

}  // namespace

HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE inst, HWND buddy,
                         int upper, int lower, int pos) {
  HWND h = CreateWindowExA(0, UPDOWN_CLASSA, "", style, x, y, cx, cy, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                           inst, nullptr);
  if (!h) return nullptr;
  // The range goes first, since the position would otherwise be clamped to the default 0 to 100.
  // The buddy precedes the position so that it receives the first text.
  SendMessageA(h, UDM_SETRANGE32, WPARAM(lower), LPARAM(upper));
  if (buddy) SendMessageA(h, UDM_SETBUDDY, WPARAM(buddy), 0);
  SendMessageA(h, UDM_SETPOS32, 0, LPARAM(pos));
  return h;
}
