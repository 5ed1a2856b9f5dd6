// User-interface helpers.
#include <kx/named.h>
#include <kx/uihelp.h>
#include <kx/uihost.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Gathers the layout arithmetic, drawing helpers, message pumping and message boxes shared by the
// windows. Layout functions turn offsets that may be negative into rectangles inside a parent,
// without touching any window. The message box functions format their arguments in ShowV, those
// taking a string id loading the format through ShowIdV first, and end in Show. The box title is
// this constant, whatever caption the caller passes.
const char kCaption[] = "Corvala";
// Applies to the loaded format and again to the finished text; anything longer is cut off.
const int kTextRoom = 128;  // 127 characters and the terminator

// A child's size is used as it is. For other windows the frame and caption are taken off, since
// panes are placed inside them: a width of 640 with a 4-pixel frame leaves 632.
void ParentSize(const KXWindowAttr* parent, int* pw, int* ph) {
  *pw = parent->W;
  *ph = parent->H;
  if (!(parent->Style & WS_CHILD)) {
    *pw -= 2 * ::GetSystemMetrics(SM_CXFRAME);
    *ph -= ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) + 2 * ::GetSystemMetrics(SM_CYBORDER);
  }
}

int Show(HWND owner, const char* text, UINT type) { return ::MessageBoxA(owner, text, kCaption, type); }

// A null format shows an empty box. The list is consumed here, so the caller must not read from ap
// again before va_end.
int ShowV(HWND owner, const char* format, UINT type, va_list ap) {
  char text[kTextRoom];
  vsnprintf(text, sizeof text, format ? format : "", ap);
  return Show(owner, text, type);
}

// Returns -1 without showing anything when the string cannot be loaded, which differs from the 0
// of a failed MessageBoxA.
int ShowIdV(HWND owner, HINSTANCE module, UINT id, UINT type, va_list ap) {
  char format[kTextRoom];
  if (::LoadStringA(module, id, format, sizeof format) <= 0) return -1;
  return ShowV(owner, format, type, ap);
}

// GetActiveWindow sees just the calling thread's windows. With none active the result is null, and
// LoadStringA then searches the program itself.
HINSTANCE ActiveModule() {
  HWND a = ::GetActiveWindow();
  return a ? reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(a, GWLP_HINSTANCE)) : nullptr;
}

}  // namespace

// Negative positions count from the far edge if the matching flag is set. Sizes of zero or less
// then stretch to that edge, less the given margin. With a parent 600 wide, x -200 and PANE_RIGHT
// give X = 400; width -4 and PANE_TO_RIGHT give -4 + 600 - 400 = 196.
void GetPaneRect(int* x, int* y, int* w, int* h, const KXWindowAttr* parent, const PaneLayout* p) {
  int pw, ph;
  ParentSize(parent, &pw, &ph);
  int X = p->x, Y = p->y;
  if (X < 0 && (p->flags & PANE_RIGHT)) X += pw;
  if (Y < 0 && (p->flags & PANE_BOTTOM)) Y += ph;
  // Uses the resolved X, not p->x, so the position must be worked out first.
  int W = (p->width <= 0 && (p->flags & PANE_TO_RIGHT)) ? p->width + pw - X : p->width;
  int H = (p->height <= 0 && (p->flags & PANE_TO_BOTTOM)) ? p->height + ph - Y : p->height;
  *x = X;
  *y = Y;
  *w = W;
  *h = H;
}

void PlacePane(KXWindowAttr* out, const KXWindowAttr* parent, const PaneLayout* p) {
  GetPaneRect(&out->X, &out->Y, &out->W, &out->H, parent, p);
}

// Here the sign alone decides, without flags. In a client area 800 wide, x -300 gives X = 500, and
// width 0 gives 800 + 0 - 500 = 300, reaching the right edge.
void PlaceWindow(KXWindowAttr* out, const KXWindowAttr* client, const WindowLayout* l) {
  int pw = client->W, ph = client->H;
  out->X = l->x < 0 ? pw + l->x : l->x;
  out->Y = l->y < 0 ? ph + l->y : l->y;
  out->W = l->width > 0 ? l->width : pw + l->width - out->X;
  out->H = l->height > 0 ? l->height : ph + l->height - out->Y;
}

// Returns the first pane with this id, as a pointer into the layout table, or null. At most five
// panes of a window are looked at, even if its count says more.
const PaneLayout* FindPaneLayout(WORD id) {
  for (int k = 0; k < g_LayoutTable.count; ++k) {
    const WindowLayout& w = g_LayoutTable.kinds[k];
    for (int i = 0; i < w.paneCount && i < 5; ++i)
      if (w.panes[i].id == id) return &w.panes[i];
  }
  return nullptr;
}

// Shrinks outer evenly on both sides. A size of 0, or one not smaller than outer, leaves that axis
// at full extent. A span of 100 with width 40 gives dx = 30, so 30 to 70; a span of 101 also gives
// 30, and the result is 41 wide.
BOOL CenterRect(const RECT* outer, int width, int height, RECT* out) {
  int ow = outer->right - outer->left, oh = outer->bottom - outer->top;
  int dx = (width != 0 && width < ow) ? (ow - width) / 2 : 0;
  int dy = (height != 0 && height < oh) ? (oh - height) / 2 : 0;
  // out may be the same rectangle as outer, which is why the extents were read beforehand.
  if (out != outer) *out = *outer;
  return ::InflateRect(out, -dx, -dy);
}

// Draws n nested one-pixel rings, light at the top and left, dark at the bottom and right. The
// strips shorten by i at their ends so that the two colors meet on a diagonal, and dark is painted
// last, so it takes the shared corner pixels.
void DrawBevelFrame(HDC dc, HBRUSH light, HBRUSH dark, const RECT* r, int n) {
  int L = r->left, T = r->top, R = r->right, B = r->bottom;
  for (int i = 0; i < n; ++i) {
    RECT a{L, T + i, R - i, T + i + 1}, b{L + i, T, L + i + 1, B - i};
    RECT c{R - i - 1, T + i, R - i, B}, d{L + i, B - i - 1, R, B - i};
    ::FillRect(dc, &a, light);
    ::FillRect(dc, &b, light);
    ::FillRect(dc, &c, dark);
    ::FillRect(dc, &d, dark);
  }
}

void DrawStretchedBitmap(HDC dc, BitmapObject* icon, const RECT* target, int) {
  // A bitmap that never loaded is not drawn.
  if (!icon || !icon->m_entries[0].hBitmap || !target) return;
  HBITMAP bm = icon->m_entries[0].hBitmap;
  HDC screen = ::GetDC(nullptr);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } bi{};
  // With the bit count still 0, the first GetDIBits call fills in just the header: size, depth and
  // image bytes.
  bi.h.biSize = sizeof bi.h;
  ::GetDIBits(screen, bm, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  // A biClrUsed of 0 means the full table for the depth: 16 colors at 4 bits, 256 at 8. Deeper
  // bitmaps have no table and skip the palette.
  int used = bi.h.biBitCount <= 8 ? (bi.h.biClrUsed ? int(bi.h.biClrUsed) : 1 << bi.h.biBitCount) : 0;
  HPALETTE pal = nullptr, oldPal = nullptr;
  // The header now holds a bit count, so the same call also fetches the color table.
  if (used > 0) {
    ::GetDIBits(screen, bm, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(used);
    auto* lp = static_cast<LOGPALETTE*>(calloc(1, bytes));
    if (lp) {
      lp->palVersion = 0x300;
      lp->palNumEntries = WORD(used);
      for (int i = 0; i < used; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{bi.colors[i].rgbRed, bi.colors[i].rgbGreen, bi.colors[i].rgbBlue, 0};
      pal = ::CreatePalette(lp);
      free(lp);
    }
    if (pal) {
      oldPal = ::SelectPalette(dc, pal, TRUE);
      ::RealizePalette(dc);
    }
  }
  if (bi.h.biSizeImage) {
    BYTE* bits = new BYTE[bi.h.biSizeImage]();
    int w = bi.h.biWidth, h = bi.h.biHeight;
    if (::GetDIBits(screen, bm, 0, UINT(h), bits, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS))
      ::StretchDIBits(dc, target->left, target->top, target->right - target->left, target->bottom - target->top, 0, 0,
                      w, h, bits, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, SRCCOPY);
    delete[] bits;
  }
  // The old palette goes back first, because a palette must not be deleted while it is selected
  // into a DC.
  if (pal) {
    ::SelectPalette(dc, oldPal, TRUE);
    ::RealizePalette(dc);
    ::DeleteObject(pal);
  }
  ::ReleaseDC(nullptr, screen);
}

void ShowStatusMessage(const char* text, BOOL urgent) {
  if (kxui::GetHost().setStatusText) kxui::GetHost().setStatusText(text, urgent);
  if (urgent) ::MessageBeep(0x30);
}

int ChangeCursor(int, int, int) { return 1; }

// Finds where to split a label in two: at a space, or at a capital that follows a small letter,
// nearest the middle. The result points into label, at the space itself if that was chosen. It is
// null unless both parts are longer than m.
const char* FindLabelBreak(const char* label, int m) {
  if (!label) return nullptr;
  int n = int(strlen(label));
  int mid = n / 2;
  int best = -1, bestD = 0;
  for (int i = 1; i < n; ++i) {
    // The character functions need unsigned values; a plain char above 127 could be negative.
    unsigned char c = (unsigned char)label[i], prev = (unsigned char)label[i - 1];
    bool cand = c == ' ' || (isupper(c) && islower(prev));
    if (!cand) continue;
    int d = std::abs(i - mid);
    // On a tie the later position wins. In "ab c de" (n = 7, mid = 3) the spaces at 2 and 4 are
    // equally near, so 4 is taken; with m = 2 the parts of 4 and 3 both pass, with m = 3 the
    // second does not.
    if (best < 0 || d <= bestD) {
      best = i;
      bestD = d;
    }
  }
  if (best < 0 || !(best > m && n - best > m)) return nullptr;
  return label + best;
}

void DisableMainWindow(BOOL disable) {
  HWND h = kxui::MainWindow();
  if (h) ::EnableWindow(h, !disable);
}

// Empties the thread's message queue during long work and returns FALSE if Escape was pressed
// meanwhile. The key is still dispatched. Handlers run inside this call, so the caller's state
// must allow for reentry.
BOOL PumpWaitingMessages() {
  static HWND s_main = nullptr;
  static bool s_taken = false;
  // The main window is looked up on the first call and kept for the rest of the run.
  if (!s_taken) {
    s_taken = true;
    s_main = kxui::MainWindow();
  }
  DWORD thread = s_main ? ::GetWindowThreadProcessId(s_main, nullptr) : ::GetWindowThreadProcessId(nullptr, nullptr);
  BOOL result = TRUE;
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit message belongs to the application's own loop: put it back.
      ::PostQuitMessage(int(msg.wParam));
      break;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE &&
        (!s_main || ::GetWindowThreadProcessId(msg.hwnd, nullptr) == thread))
      result = FALSE;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return result;
}

int MessageBoxF(const char* format, const char* caption, UINT type, ...) {
  (void)caption;
  va_list ap;
  va_start(ap, type);
  int r = ShowV(kxui::MainWindow(), format, type, ap);
  va_end(ap);
  return r;
}

int MessageBoxWndF(HWND owner, const char* format, const char* caption, UINT type, ...) {
  (void)caption;
  va_list ap;
  va_start(ap, type);
  int r = ShowV(owner, format, type, ap);
  va_end(ap);
  return r;
}

int MessageBoxId(UINT id, const char* caption, UINT type, ...) {
  (void)caption;
  va_list ap;
  va_start(ap, type);
  int r = ShowIdV(kxui::MainWindow(), ActiveModule(), id, type, ap);
  va_end(ap);
  return r;
}

int MessageBoxWndId(HWND owner, UINT id, const char* caption, UINT type, ...) {
  (void)caption;
  va_list ap;
  va_start(ap, type);
  int r = ShowIdV(owner, ActiveModule(), id, type, ap);
  va_end(ap);
  return r;
}

int MessageBoxModuleId(HWND owner, HINSTANCE module, UINT id, const char* caption, UINT type, ...) {
  (void)caption;
  va_list ap;
  va_start(ap, type);
  // A null module falls back to the active window's, as in the functions without a module
  // argument.
  int r = ShowIdV(owner, module ? module : ActiveModule(), id, type, ap);
  va_end(ap);
  return r;
}
