// Scroll bar controls, and the scroll data of windows' own bars.
#include "controls_impl.h"

#include <QScrollBar>

#include <algorithm>
#include <map>

namespace winctl::controls {

// Keeps a scroll bar's range, page and position in its Ctl record and mirrors them into a Qt
// slider. Messages to ScrollBarProc change the record, clamp the position and call ShowScroll,
// while a user's action on the slider becomes WM_HSCROLL or WM_VSCROLL to the parent, which has to
// set the position itself. The global calls at the end serve two kinds of bar: SB_CTL is turned
// into a message to the control, and other bars are answered from a map keyed by window and bar.
void ShowScroll(Ctl* c) {
  auto* s = qobject_cast<QScrollBar*>(c->w.data());
  if (!s) return;
  Quiet q(c);
  const QSignalBlocker block(s);
  int page = std::max(c->sbPage, 0);
  int top = std::max(c->sbMin, c->sbMax - std::max(page - 1, 0));
  s->setRange(c->sbMin, top);
  s->setPageStep(std::max(page, 1));
  s->setValue(c->sbPos);
}

int ClampPos(Ctl* c, int pos) {
  // The formula must stay the same as in ShowScroll, or the record and the slider would disagree.
  // With a range of 0 to 99 and a page of 10 the last position is 90.
  int top = std::max(c->sbMin, c->sbMax - std::max(c->sbPage - 1, 0));
  return std::clamp(pos, c->sbMin, top);
}

QWidget* MakeScrollBar(HWND h, QWidget* host) {
  auto* s = new QScrollBar((StyleOf(h) & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
  Ctl* c = Attach(h, Kind::ScrollBar, s);
  ShowScroll(c);
  QObject::connect(s, &QAbstractSlider::actionTriggered, s, [c, s](int action) {
    if (c->programmatic) return;
    // SB_LINEUP is 0, so an action without a code needs a negative mark.
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: break;
    }
    if (code < 0) return;
    // The handle is copied first because the parent may destroy the bar during a send. CtlOf(h) is
    // then null, and neither c nor s may be touched.
    HWND h = c->h;
    UINT msg = (StyleOf(h) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // Qt has already moved the slider position but not yet the value: a line down from 5 gives 6
    // here.
    int pos = s->sliderPosition();
    SendMessageA(GetParent(h), msg, MAKEWPARAM(code, pos), LPARAM(h));
    if (!CtlOf(h)) return;
    SendMessageA(GetParent(h), msg, MAKEWPARAM(SB_ENDSCROLL, 0), LPARAM(h));
    if (!CtlOf(h)) return;
    // The program moves the bar; Qt's own step is undone.
    s->setSliderPosition(c->sbPos);
  });
  return s;
}

LRESULT ScrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  if (!c) return DefWindowProcA(h, m, wp, lp);
  // There is no return here, so both messages still reach DefWindowProcA below.
  if (m == WM_CREATE || m == WM_WINDOWPOSCHANGED) PlaceInner(c);
  switch (m) {
    case SBM_SETPOS: {
      int old = c->sbPos;
      c->sbPos = ClampPos(c, int(wp));
      ShowScroll(c);
      return old;
    }
    case SBM_GETPOS: return c->sbPos;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      c->sbMin = int(wp);
      c->sbMax = int(lp);
      // A reversed pair is swapped, so 10 and 0 become 0 to 10; ClampPos needs the minimum first.
      if (c->sbMax < c->sbMin) std::swap(c->sbMin, c->sbMax);
      int old = c->sbPos;
      c->sbPos = ClampPos(c, c->sbPos);
      ShowScroll(c);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = c->sbMin;
      if (lp) *reinterpret_cast<int*>(lp) = c->sbMax;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return c->sbPos;
      if (si->fMask & SIF_RANGE) {
        c->sbMin = si->nMin;
        c->sbMax = std::max(si->nMin, si->nMax);
      }
      // The page comes after the range because it is capped at the new length, 100 for 0 to 99.
      // The position is clamped last, against both.
      if (si->fMask & SIF_PAGE)
        c->sbPage = int(std::min<UINT>(si->nPage, UINT(c->sbMax - c->sbMin + 1)));
      if (si->fMask & SIF_POS) c->sbPos = si->nPos;
      c->sbPos = ClampPos(c, c->sbPos);
      ShowScroll(c);
      return c->sbPos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = c->sbMin;
        si->nMax = c->sbMax;
      }
      if (si->fMask & SIF_PAGE) si->nPage = UINT(c->sbPage);
      if (si->fMask & SIF_POS) si->nPos = c->sbPos;
      // While the parent handles a scroll message this is the position Qt proposes, in full width;
      // the message itself carries 16 bits of it.
      if (si->fMask & SIF_TRACKPOS) {
        auto* s = qobject_cast<QScrollBar*>(c->w.data());
        si->nTrackPos = s ? s->sliderPosition() : c->sbPos;
      }
      return TRUE;
    }
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

}  // namespace winctl::controls

namespace {

// Scroll data of windows' own bars: kept so that the calls answer
// consistently; the bars themselves belong to the window half.
struct BarData {
  int min = 0, max = 100, page = 0, pos = 0;
};
std::map<std::pair<HWND, int>, BarData>& WindowBars() {
  static std::map<std::pair<HWND, int>, BarData> m;
  return m;
}

}  // namespace

using namespace winctl::controls;

int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si || !IsWindow(h)) return 0;
  if (bar == SB_CTL) return int(SendMessageA(h, SBM_SETSCROLLINFO, WPARAM(redraw), LPARAM(si)));
  // The first use of a window and bar creates the entry with BarData's defaults, 0 to 100 at
  // position 0.
  BarData& d = WindowBars()[{h, bar}];
  if (si->fMask & SIF_RANGE) {
    d.min = si->nMin;
    d.max = std::max(si->nMin, si->nMax);
  }
  if (si->fMask & SIF_PAGE) d.page = int(si->nPage);
  if (si->fMask & SIF_POS) d.pos = si->nPos;
  // With 0 to 100 and a page of 21 the last position is 80. The outer max keeps the clamp valid
  // when the page is longer than the range.
  int top = std::max(d.min, d.max - std::max(d.page - 1, 0));
  d.pos = std::clamp(d.pos, d.min, top);
  return d.pos;
}

BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
  if (!si || !IsWindow(h)) return FALSE;
  if (bar == SB_CTL) return BOOL(SendMessageA(h, SBM_GETSCROLLINFO, 0, LPARAM(si)));
  BarData d = WindowBars()[{h, bar}];
  if (si->fMask & SIF_RANGE) {
    si->nMin = d.min;
    si->nMax = d.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = UINT(d.page);
  if (si->fMask & SIF_POS) si->nPos = d.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = d.pos;
  return TRUE;
}

int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  // The old position is read before the write, and stays 0 if the window is not valid.
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, bar, &old);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(h, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND h, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, lo, hi, 0, 0, 0};
  if (!IsWindow(h)) return FALSE;
  SetScrollInfo(h, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, LPINT lo, LPINT hi) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(h, bar, &si)) return FALSE;
  // Either pointer may be null; on failure both targets are left untouched.
  if (lo) *lo = si.nMin;
  if (hi) *hi = si.nMax;
  return TRUE;
}
