// The bitmap button and the tool bar.
#include <kx/bitbutton.h>
#include <kx/imagelist.h>
#include <kx/kxassert.h>

#include <cstring>

// Runs a push or toggle button window, and enables a tool bar's buttons in step with their
// commands. Each button keeps a heap-allocated BitButtonState in its window's user data from
// WM_CREATE to WM_DESTROY, and painting, mouse handling and the tool bar work from its flags. A
// press or release changes the up and down flags, repaints at once and then reports to the parent
// through WM_COMMAND. The tool bar sends the button no message to enable it: it changes
// BBS_DISABLED in that shared state and repaints.
const int KXToolBar::kCommands[12] = {4130, 4138, 4139, 4140, 4142, 4143, 4135, 4165, 4141, 4202, 4174, 4221};

namespace {

bool g_bCaptured = false;  // one button at a time holds the mouse

// UpdateWindow paints before it returns, so the new look is on screen before a following Notify
// hands control to the parent.
void Repaint(HWND h) {
  ::InvalidateRect(h, nullptr, TRUE);
  ::UpdateWindow(h);
}

// SendMessage runs the parent's handler before it returns, and that handler may destroy the button
// and its state. Callers therefore touch nothing of the state after this call.
void Notify(HWND h, int code) {
  HWND parent = ::GetParent(h);
  if (parent) ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), code), 0);
}

bool Inside(HWND h, LPARAM lp) {
  RECT r;
  ::GetClientRect(h, &r);
  // While the mouse is captured the pointer can be left of or above the client area, so the
  // coordinates must be read as signed.
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  return ::PtInRect(&r, p);
}

// Keeps exactly one of the two bits set, which painting and BM_SETSTATE rely on; BBS_DISABLED
// stays as it was.
void SetUpDown(BitButtonState* s, bool down) {
  s->flags &= ~DWORD(BBS_UP | BBS_DOWN);
  s->flags |= down ? BBS_DOWN : BBS_UP;
}

// For a toggle button: the image field as a 16-colour bitmap, with its first
// light-grey palette entry turned mid grey.
void MakeDownImage(BitButtonState* s) {
  // Here the field is read as a bitmap handle; a value that is no bitmap ends the work and
  // secondImage stays null.
  HBITMAP src = reinterpret_cast<HBITMAP>(static_cast<intptr_t>(s->image));
  if (::GetObjectType(src) != OBJ_BITMAP) return;
  BITMAP bm{};
  ::GetObjectA(src, sizeof bm, &bm);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[16];
  } bi{};
  bi.h.biSize = sizeof bi.h;
  bi.h.biWidth = bm.bmWidth;
  bi.h.biHeight = bm.bmHeight;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 4;
  // DIB rows are padded to 32 bits: a width of 18 gives 72 bits, (72 + 31) / 32 = 3 words, so 12
  // bytes.
  size_t stride = ((size_t(bm.bmWidth) * 4 + 31) / 32) * 4;
  BYTE* bits = new BYTE[stride * size_t(bm.bmHeight)]();
  HDC screen = ::GetDC(nullptr);
  if (::GetDIBits(screen, src, 0, UINT(bm.bmHeight), bits, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS)) {
    for (auto& q : bi.pal) {
      auto grey = [](BYTE v) { return v == 191 || v == 192; };
      if (grey(q.rgbRed) && grey(q.rgbGreen) && grey(q.rgbBlue)) {
        // Changing the entry recolours the pixels that use this index without touching the bits.
        q = RGBQUAD{128, 128, 128, 0};
        break;
      }
    }
    // The state owns this bitmap; WM_DESTROY deletes it.
    s->secondImage = ::CreateDIBitmap(screen, &bi.h, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  }
  ::ReleaseDC(nullptr, screen);
  delete[] bits;
}

void Fill(HDC dc, int l, int t, int r, int b, int stock) {
  RECT rc{l, t, r, b};
  ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(stock)));
}

void DrawLabel(HWND h, HDC dc, BitButtonState* s, int dx, int dy) {
  if (!s->font) return;
  char text[80];
  int n = ::GetWindowTextA(h, text, sizeof text);
  RECT r = s->labelRect;
  ::OffsetRect(&r, dx, dy);
  HGDIOBJ old = ::SelectObject(dc, s->font);
  int mode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF tc = ::SetTextColor(dc, RGB(0, 0, 0));
  ::DrawTextA(dc, text, n, &r, DT_SINGLELINE | DT_NOCLIP | DT_LEFT | DT_TOP);
  ::SetTextColor(dc, tc);
  ::SetBkMode(dc, mode);
  ::SelectObject(dc, old);
}

void DrawImage(HDC dc, BitButtonState* s, int dx, int dy, int image) {
  KXImageListEx list;
  if (!list.Load(BITBUTTON_IMAGE_STRIP, 16, 10, 0xC0C0C0)) return;
  RECT r = s->imageRect;
  ::OffsetRect(&r, dx, dy);
  // Centres a 16 by 15 image: a rectangle from 2 to 34 gives x = 2 + (32 - 16) / 2 = 10.
  int x = r.left + (r.right - r.left - 16) / 2;
  int y = r.top + (r.bottom - r.top - 15) / 2;
  KXDC wrap;
  wrap.m_hDC = dc;
  // 0x16 is emboss (0x02) with the shadow down (0x04) and right (0x10). The -1 colours keep the
  // default shades, and the delay has no effect, as only the animated styles wait.
  if (s->flags & BBS_DISABLED)
    list.DrawEx(&wrap, image, x, y, ILD_TRANSPARENT, 0x16, nullptr, COLORREF(-1), COLORREF(-1), 50);
  else
    list.Draw(&wrap, image, x, y, ILD_TRANSPARENT);
}

void Paint(HWND h, BitButtonState* s) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT c;
  ::GetClientRect(h, &c);
  int L = c.left, T = c.top, R = c.right, B = c.bottom;
  bool toggle = ::GetWindowLongA(h, GWL_STYLE) & BBS_TOGGLE;
  int off = 0;
  // In the raised and the pushed state only the edges are drawn, since the class brush has erased
  // the face. A later strip covers an earlier one where they meet at a corner.
  if (s->flags & BBS_UP) {
    Fill(dc, R - 1, T, R, B, BLACK_BRUSH);
    Fill(dc, L, B - 1, R, B, BLACK_BRUSH);
    Fill(dc, R - 2, T, R - 1, B - 1, GRAY_BRUSH);
    Fill(dc, L, B - 2, R - 1, B - 1, GRAY_BRUSH);
    Fill(dc, L, T, L + 1, B - 1, WHITE_BRUSH);
    Fill(dc, L, T, R - 1, T + 1, WHITE_BRUSH);
  } else if (toggle) {
    Fill(dc, L, T, R, B, GRAY_BRUSH);
    Fill(dc, L, T, L + 2, B, BLACK_BRUSH);
    Fill(dc, L, T, R, T + 2, BLACK_BRUSH);
    Fill(dc, R - 1, T + 1, R, B, WHITE_BRUSH);
    Fill(dc, L + 1, B - 1, R, B, WHITE_BRUSH);
    off = 1;
  } else {
    Fill(dc, R - 2, T, R, B, WHITE_BRUSH);
    Fill(dc, L, B - 2, R, B, WHITE_BRUSH);
    Fill(dc, L, T, L + 1, B - 1, GRAY_BRUSH);
    Fill(dc, L, T, R - 1, T + 1, GRAY_BRUSH);
    off = 2;
  }
  DrawLabel(h, dc, s, off, off);
  // A down toggle button shows its strip image too: the second image is a
  // bitmap, not an index of the strip.
  DrawImage(dc, s, off, off, s->image);
  ::EndPaint(h, &ps);
}

}  // namespace

// Null until WM_CREATE stores the state and again after WM_DESTROY, so callers must test the
// result.
BitButtonState* BitButtonGetState(HWND h) {
  return reinterpret_cast<BitButtonState*>(::GetWindowLongPtrA(h, GWLP_USERDATA));
}

// Splits the client area, less a 2 pixel border, at the given tenths of its width, 0 meaning half.
// A client width of 104 leaves 2 to 102, so W is 100 and 0 tenths puts the image's right and the
// label's left edge at 52.
void BitButtonLayout(HWND h, BitButtonState* s, int tenths) {
  float p = tenths ? float(tenths) * 0.1f : 0.5f;
  RECT in;
  ::GetClientRect(h, &in);
  ::InflateRect(&in, -2, -2);
  int W = in.right - in.left;
  s->imageRect = in;
  s->imageRect.right = LONG(float(in.right) - (1.0f - p) * float(W));
  s->labelRect = in;
  s->labelRect.left = LONG(float(in.left) + float(W) * p);
  char text[80];
  int n = ::GetWindowTextA(h, text, sizeof text);
  HDC dc = ::GetDC(h);
  RECT m = s->labelRect;
  // DT_CALCRECT sets the bottom from the text height and draws nothing. The label then moves down
  // by half the spare room: 12 for a text 16 high in 40.
  m.bottom = m.top;
  ::DrawTextA(dc, text, n, &m, DT_WORDBREAK | DT_CALCRECT);
  ::ReleaseDC(h, dc);
  int textH = m.bottom - m.top;
  s->labelRect.top += ((s->labelRect.bottom - s->labelRect.top) - textH) / 2;
}

BOOL BitButtonInit() { return TRUE; }

ATOM RegisterBitButtonClass() {
  WNDCLASSA wc{};
  // CS_DBLCLKS turns the second press of a quick pair into WM_LBUTTONDBLCLK, so the window
  // procedure must treat that message as a press or lose the click.
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = BitButtonWndProc;
  wc.cbWndExtra = 2;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "BITBUTTON";
  return ::RegisterClassA(&wc);
}

LRESULT CALLBACK BitButtonWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  BitButtonState* s = BitButtonGetState(h);
  bool toggle = ::GetWindowLongA(h, GWL_STYLE) & BBS_TOGGLE;
  switch (m) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      auto* params = cs ? static_cast<const BitButtonParams*>(cs->lpCreateParams) : nullptr;
      s = new BitButtonState{};
      ::SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
      s->image = params ? params->image : 0;
      s->flags = BBS_UP;
      // The font is borrowed: WM_DESTROY does not delete it.
      s->font = params && params->font ? params->font : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
      BitButtonLayout(h, s, params ? int(params->tenths) : 0);
      if (toggle) MakeDownImage(s);
      break;
    }
    case WM_DESTROY:
      if (s) {
        if (s->secondImage) ::DeleteObject(s->secondImage);
        delete s;
        ::SetWindowLongPtrA(h, GWLP_USERDATA, 0);
      }
      break;
    case WM_PAINT:
      if (s) {
        Paint(h, s);
        return 0;
      }
      break;
    case BM_GETSTATE: return s && (s->flags & BBS_DOWN) ? 1 : 0;
    case BM_SETSTATE: {
      if (!s) return 0;
      bool down = wp != 0;
      // Nothing to repaint if the state is already right. No path here notifies the parent, so the
      // parent may send this message from its own handler.
      if (down ? (s->flags & BBS_DOWN) : (s->flags & BBS_UP)) return 1;
      SetUpDown(s, down);
      Repaint(h);
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!s || (s->flags & BBS_DISABLED)) break;
      if (toggle) {
        // A toggle flips on the press itself and takes no capture, so the release that follows is
        // ignored.
        bool wasDown = s->flags & BBS_DOWN;
        SetUpDown(s, !wasDown);
        Repaint(h);
        Notify(h, wasDown ? BBN_UP : BBN_DOWN);
      } else {
        SetUpDown(s, true);
        Repaint(h);
        g_bCaptured = true;
        ::SetCapture(h);
      }
      break;
    case WM_MOUSEMOVE:
      if (!s) break;
      // With no press being tracked a move is just a hover; otherwise the button follows the
      // pointer, up outside and down inside, and repaints only on a change.
      if (!g_bCaptured) {
        Notify(h, BBN_HOVER);
      } else if (!(s->flags & BBS_DISABLED) && ::GetCapture() == h) {
        bool in = Inside(h, lp);
        if (in && (s->flags & BBS_UP)) {
          SetUpDown(s, true);
          Repaint(h);
        } else if (!in && (s->flags & BBS_DOWN)) {
          SetUpDown(s, false);
          Repaint(h);
        }
      }
      break;
    case WM_LBUTTONUP:
      if (!s || !g_bCaptured || ::GetCapture() != h) break;
      // A button disabled while it holds the capture still lets it go, so
      // that no window keeps the mouse; it only sends nothing.
      if (s->flags & BBS_DISABLED) {
        g_bCaptured = false;
        ::ReleaseCapture();
        break;
      }
      if (s->flags & BBS_DOWN) {
        SetUpDown(s, false);
        Repaint(h);
      }
      // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns. Both come
      // before the click is reported, so a dialog opened by the parent gets the mouse.
      g_bCaptured = false;
      ::ReleaseCapture();
      if (Inside(h, lp)) Notify(h, BBN_CLICKED);
      break;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so no release will arrive here to clear the flag.
      if (s && ::GetCapture() != h && g_bCaptured && reinterpret_cast<HWND>(lp) != h) g_bCaptured = false;
      break;
    default: break;
  }
  return ::DefWindowProcA(h, m, wp, lp);
}

// --- KXToolBar ------------------------------------------------------------------

void KXToolBar::UpdateCommands() {
  for (int id : kCommands) UpdateButton(id);
}

void KXToolBar::UpdateButton(int id) {
  // Comparing with 1 reduces the answer to 0 or 1, so it can be compared with IsButtonEnabled; an
  // unchanged button is not repainted.
  BOOL enabled = IsCommandEnabled(id) == 1;
  if (enabled == IsButtonEnabled(id)) return;
  SetButtonEnabled(id, enabled);
  HWND b = GetButton(id);
  KX_ASSERT(::IsWindow(b));
  if (::IsWindow(b)) Repaint(b);
}

BOOL KXToolBar::IsButtonEnabled(int id) {
  BitButtonState* s = BitButtonGetState(GetButton(id));
  return s && !(s->flags & BBS_DISABLED);
}

// Changes the flag alone: the window stays enabled for Windows and still gets mouse messages, and
// the caller must repaint.
void KXToolBar::SetButtonEnabled(int id, BOOL enabled) {
  BitButtonState* s = BitButtonGetState(GetButton(id));
  if (!s) return;
  if (enabled)
    s->flags &= ~DWORD(BBS_DISABLED);
  else
    s->flags |= BBS_DISABLED;
}

HWND KXToolBar::GetButton(int id) {
  HWND b = ::GetDlgItem(GetOwnerHandle(), WORD(id));
  KX_ASSERT(::IsWindow(b));
  return b;
}

HWND KXToolBar::GetOwnerHandle() {
  // The callback, when set, wins over the stored handle.
  HWND h = m_ownerHandle ? m_ownerHandle() : m_hOwner;
  KX_ASSERT(::IsWindow(h) && h != nullptr);
  return h;
}
