// The start-up window.
#include <owl/splash.h>

#include <algorithm>

namespace {
constexpr int kTextHeight = 20;
constexpr int kGaugeHeight = 14;
constexpr UINT_PTR kTimer = 1;
}  // namespace

TSplashWindow::TSplashWindow(HBITMAP picture, int width, int height, unsigned style, UINT timeOut, const char* title,
                             TModule* module)
    : TWindow(static_cast<TWindow*>(nullptr), title, module), picture_(picture), style_(style), timeOut_(timeOut) {
  int w = std::max(1, width), h = std::max(1, height);
  BITMAP bm{};
  if ((style & ShrinkToFit) && picture && GetObjectA(picture, sizeof bm, &bm)) {
    w = std::min(w, int(bm.bmWidth));
    h = std::min(h, int(bm.bmHeight));
  }
  if (style & MakeStatic) h += kTextHeight;
  if (style & MakeGauge) h += kGaugeHeight;
  Attr.Style = WS_POPUP | WS_VISIBLE | WS_BORDER;
  Attr.W = w;  // a top-level window's frame lies outside its client area here
  Attr.H = h;
  Attr.X = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - Attr.W) / 2);
  Attr.Y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - Attr.H) / 2);
}

TSplashWindow::~TSplashWindow() {
  if (HWindow) KillTimer(HWindow, kTimer);
}

bool TSplashWindow::Create() {
  if (!TWindow::Create()) return false;
  if (timeOut_) SetTimer(HWindow, kTimer, timeOut_, nullptr);
  UpdateWindow(HWindow);
  return true;
}

TRect TSplashWindow::GaugeRect() const {
  if (!(style_ & MakeGauge)) return TRect();
  TRect c = GetClientRect();
  return TRect(c.left + 4, c.bottom - kGaugeHeight + 2, c.right - 4, c.bottom - 2);
}

TRect TSplashWindow::TextRect() const {
  if (!(style_ & MakeStatic)) return TRect();
  TRect c = GetClientRect();
  int bottom = c.bottom - ((style_ & MakeGauge) ? kGaugeHeight : 0);
  return TRect(c.left + 4, bottom - kTextHeight, c.right - 4, bottom);
}

TRect TSplashWindow::PictureRect() const {
  TRect c = GetClientRect();
  c.bottom -= ((style_ & MakeStatic) ? kTextHeight : 0) + ((style_ & MakeGauge) ? kGaugeHeight : 0);
  return c;
}

void TSplashWindow::SetText(const char* text) {
  text_ = text ? text : "";
  if (HWindow) {
    TRect r = TextRect();
    InvalidateRect(HWindow, &r, TRUE);
    UpdateWindow(HWindow);
  }
}

void TSplashWindow::SetPercent(int percent) {
  percent_ = std::clamp(percent, 0, 100);
  if (HWindow) {
    TRect r = GaugeRect();
    InvalidateRect(HWindow, &r, TRUE);
    UpdateWindow(HWindow);
  }
}

void TSplashWindow::Paint(HDC dc) {
  TRect all = GetClientRect();
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  TRect pic = PictureRect();
  BITMAP bm{};
  if (picture_ && GetObjectA(picture_, sizeof bm, &bm)) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, picture_);
    StretchBlt(dc, pic.left, pic.top, pic.Width(), pic.Height(), mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  if (style_ & MakeStatic) {
    TRect t = TextRect();
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text_.c_str(), int(text_.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (style_ & MakeGauge) {
    TRect g = GaugeRect();
    FrameRect(dc, &g, GetSysColorBrush(COLOR_WINDOWTEXT));
    TRect fill(g.left + 1, g.top + 1, g.left + 1 + (g.Width() - 2) * percent_ / 100, g.bottom - 1);
    if (fill.Width() > 0) FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
}

bool TSplashWindow::Find(TEventInfo& ev) {
  switch (ev.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(HWindow, &ps);
      Paint(dc);
      EndPaint(HWindow, &ps);
      ev.Result = 0;
      return true;
    }
    case WM_ERASEBKGND: ev.Result = 1; return true;
    case WM_TIMER:
      if (ev.WParam == kTimer) {
        KillTimer(HWindow, kTimer);
        Destroy();
        ev.Result = 0;
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
      if (style_ & CaptureMouse) {
        Destroy();
        ev.Result = 0;
        return true;
      }
      return false;
    default: return TWindow::Find(ev);
  }
}
