// Mouse, keyboard and cursors: Qt's input events as window messages,
// capture, standard cursors and key state.
#include "gdiimpl.h"
#include "wndimpl.h"

#include <corvala/bytes.h>

#include <win/qtext.h>

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace winui {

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

// The key of the numeric keypad (0 for another key): its own virtual keys,
// so that accelerators such as keypad plus tell it from the main keyboard.
UINT KeypadVk(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT(VK_NUMPAD0 + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    default: return 0;
  }
}

}  // namespace

namespace {
void ActivateChildUnder(HWND target) {
  for (HWND h = target; Wnd* w = WndFromHandle(h); h = w->parent) {
    if (!(w->exStyle & WS_EX_MDICHILD) || !(w->style & WS_CHILD)) continue;
    LRESULT ma = SendMessageA(target, WM_MOUSEACTIVATE, WPARAM(GetAncestor(h, GA_ROOT)), 0);
    if (ma == 3 || ma == 4 || !IsWindow(h)) return;  // no activation asked
    SendMessageA(h, WM_CHILDACTIVATE, 0, 0);
    return;
  }
}
}  // namespace

void HostWidget::mouse(QMouseEvent* e, int kind) {
  QtDepth d;
  QPoint g = e->globalPosition().toPoint();
  S().lastMouse = g;
  HWND target = S().capture;
  // The window system chose the top-level window under the mouse; the
  // window inside it is the one in front at that point.
  if (!target) target = WindowInTopLevelAt(GetAncestor(hwnd_, GA_ROOT), POINT{g.x(), g.y()});
  if (!target || IsDesktop(target)) target = hwnd_;
  Wnd* w = WndFromHandle(target);
  if (!w) return;
  Qt::MouseButton b = e->button();
  UINT msg = WM_MOUSEMOVE;
  if (kind != 3) {
    int base = b == Qt::LeftButton     ? WM_LBUTTONDOWN
               : b == Qt::RightButton  ? WM_RBUTTONDOWN
               : b == Qt::MiddleButton ? WM_MBUTTONDOWN
                                       : 0;
    if (!base) return;
    if (kind == 0) msg = UINT(base);
    if (kind == 1) msg = UINT(base + 1);
    if (kind == 2) msg = (w->cls->wc.style & CS_DBLCLKS) ? UINT(base + 2) : UINT(base);
  }
  // A press inside a child window of an MDI client brings that child to
  // the front and makes it the active one first.
  if (kind == 0 || kind == 2) {
    ActivateChildUnder(target);
    if (!(w = WndFromHandle(target))) return;
  }
  LRESULT hit = HTCLIENT;
  if (!S().capture) {
    hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(g.x(), g.y()));
    if (!IsWindow(target)) return;
    SendMessageA(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(hit, msg));
    if (!IsWindow(target)) return;
  }
  UINT flags = KeyFlags(e->buttons(), e->modifiers());
  if (hit != HTCLIENT && !S().capture) {
    if (kind == 2 && msg != WM_MOUSEMOVE && (msg - WM_LBUTTONDOWN) % 3 == 0) msg += 2;  // the frame knows double clicks
    PostInput(target, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(g.x(), g.y()), e->modifiers());
    return;
  }
  POINT pt{g.x(), g.y()};
  ScreenToClient(target, &pt);
  PostInput(target, msg, flags, MAKELPARAM(pt.x, pt.y), e->modifiers());
}

void HostWidget::key(QKeyEvent* e, bool down) {
  QtDepth d;
  // The character the key produced travels in the scan-code byte, so that
  // TranslateMessage can turn it into WM_CHAR.
  unsigned ch = 0;
  std::string text = wintext::FromQt(e->text(), 0);
  if (text.size() == 1) ch = static_cast<unsigned char>(text[0]);
  UINT vk = (e->modifiers() & Qt::KeypadModifier) ? KeypadVk(e->key()) : 0;
  if (!vk) vk = VkFromQt(e->key(), e->text());
  // A character without a key of its own (such as the euro sign).
  if (!vk && ch) vk = VK_PACKET;
  if (!vk) return;
  HWND target = S().focus && IsWindow(S().focus) ? S().focus : hwnd_;
  LPARAM lp = 1 | (LPARAM(ch) << 16);
  if (!down) lp |= LPARAM(0xC0000000u);
  bool alt = e->modifiers() & Qt::AltModifier;
  PostInput(target, down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP), vk, lp,
            HeldWith(e));
}

// The modifiers held with a key: a modifier's own press or release counts.
Qt::KeyboardModifiers HeldWith(const QKeyEvent* e) {
  Qt::KeyboardModifiers held = e->modifiers();
  const Qt::KeyboardModifier own = e->key() == Qt::Key_Shift     ? Qt::ShiftModifier
                                   : e->key() == Qt::Key_Control ? Qt::ControlModifier
                                   : e->key() == Qt::Key_Alt     ? Qt::AltModifier
                                                                 : Qt::NoModifier;
  if (own != Qt::NoModifier) held.setFlag(own, e->type() == QEvent::KeyPress);
  return held;
}

void NoteKeyEvent(const QKeyEvent* e) {
  if (e) S().heldKeys = KeysOf(HeldWith(e));
}

}  // namespace winui

using namespace winui;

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
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
    {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},
    {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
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

namespace {
// Icons loaded from a module's resources: one handle per module and name.
struct LoadedIcon {
  HINSTANCE module;
  std::string name;
  QIcon icon;
};
std::vector<LoadedIcon>& LoadedIcons() {
  static std::vector<LoadedIcon> v;
  return v;
}
constexpr uintptr_t kFirstLoadedIcon = 0x20000;
std::string IconKey(LPCSTR name) {
  return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
}

// The first image of an icon file whose entry is a device-independent
// bitmap (colour rows, then the one-bit transparency rows), read here
// without an image-format plug-in; false for anything else (a PNG entry),
// which the caller hands to Qt's readers.
bool ReadIconBitmap(const uchar* data, size_t size, QImage* out) {
  le::Reader dir(data, size);
  if (dir.U16() != 0 || dir.U16() != 1 || dir.U16() == 0) return false;
  dir.Skip(8);  // width, height, colours, reserved, planes, bit count
  const DWORD bytes = dir.U32(), offset = dir.U32();
  if (!dir.ok() || offset >= size || bytes > size - offset || bytes < sizeof(BITMAPINFOHEADER)) return false;
  // The header and its colour table, copied to aligned storage.
  std::vector<DWORD> copy((bytes + 3) / 4, 0);
  std::memcpy(copy.data(), data + offset, bytes);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(copy.data());
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biHeight <= 0 || (h.biHeight & 1))
    return false;
  if (h.biBitCount <= 8 && (h.biClrUsed > (1u << h.biBitCount))) return false;
  const size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : size_t(1) << h.biBitCount) : 0;
  if (h.biSize + colours * 4 > bytes) return false;
  h.biHeight /= 2;  // the colour rows; the mask rows follow them
  Dib d;
  size_t header = 0;
  if (!ParseHeader(bmi, DIB_RGB_COLORS, &d, &header) || header > bytes) return false;
  const size_t maskStride = ((size_t(d.width) + 31) / 32) * 4;
  const size_t colourBytes = d.stride * size_t(d.height);
  if (colourBytes + maskStride * size_t(d.height) > bytes - header) return false;
  const BYTE* bits = data + offset + header;
  QImage image(d.width, d.height, QImage::Format_ARGB32);
  if (image.isNull() || DibToImage(d, bits, colourBytes, 0, UINT(d.height), &image) != d.height) return false;
  const BYTE* mask = bits + colourBytes;
  bool alpha = false;
  if (d.bpp == 32)
    for (int y = 0; y < d.height && !alpha; ++y)
      for (int x = 0; x < d.width && !alpha; ++x) alpha = bits[size_t(y) * d.stride + size_t(x) * 4 + 3] != 0;
  for (int y = 0; y < d.height; ++y) {
    // Rows run from the bottom up, as the colour rows do.
    const BYTE* colourRow = bits + size_t(d.height - 1 - y) * d.stride;
    const BYTE* maskRow = mask + size_t(d.height - 1 - y) * maskStride;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < d.width; ++x) {
      if (alpha) {
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), colourRow[size_t(x) * 4 + 3]);
      } else if (maskRow[x / 8] & (0x80 >> (x % 8))) {
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 0);
      }
    }
  }
  *out = image;
  return true;
}
}  // namespace

HICON LoadIconA(HINSTANCE inst, LPCSTR name) {
  if (!name) return nullptr;
  // The stock icons.
  if (IS_INTRESOURCE(name) && reinterpret_cast<uintptr_t>(name) >= 32000 && reinterpret_cast<uintptr_t>(name) < 33000)
    return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name) - 32000 + 0x400);
  // An icon of the module: its resource holds the icon file.
  const std::string key = IconKey(name);
  auto& loaded = LoadedIcons();
  for (size_t i = 0; i < loaded.size(); ++i)
    if (loaded[i].module == inst && loaded[i].name == key) return reinterpret_cast<HICON>(kFirstLoadedIcon + i);
  HRSRC r = FindResourceA(inst, name, MAKEINTRESOURCEA(3));
  if (!r) return nullptr;
  const void* data = LockResource(LoadResource(inst, r));
  const DWORD size = SizeofResource(inst, r);
  if (!data || size == 0) return nullptr;
  // An icon may be loaded before any window is made (a window class's icon):
  // the picture needs the application.
  EnsureApp();
  QImage image;
  if (!ReadIconBitmap(static_cast<const uchar*>(data), size, &image) &&
      !image.loadFromData(static_cast<const uchar*>(data), int(size), "ICO") &&
      !image.loadFromData(static_cast<const uchar*>(data), int(size)))
    return nullptr;
  loaded.push_back({inst, key, QIcon(QPixmap::fromImage(image))});
  return reinterpret_cast<HICON>(kFirstLoadedIcon + loaded.size() - 1);
}

QIcon IconOfHandle(HICON icon) {
  const uintptr_t h = reinterpret_cast<uintptr_t>(icon);
  const auto& loaded = LoadedIcons();
  if (h < kFirstLoadedIcon || h - kFirstLoadedIcon >= loaded.size()) return QIcon();
  return loaded[h - kFirstLoadedIcon].icon;
}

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

namespace {
SHORT KeyState(int vk, bool now) {
  if (!QCoreApplication::instance()) return 0;
  // The keys as they were when the last input message was typed, or as
  // they are now before any came (and for GetAsyncKeyState).
  Qt::KeyboardModifiers m = !now && S().heldKeys != Queued::kNoKeys ? Qt::KeyboardModifiers::fromInt(int(S().heldKeys))
                                                                    : QGuiApplication::queryKeyboardModifiers();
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
}  // namespace

SHORT GetKeyState(int vk) { return KeyState(vk, false); }
SHORT GetAsyncKeyState(int vk) { return KeyState(vk, true); }

UINT GetDoubleClickTime() { return 500; }

BOOL DragDetect(HWND h, POINT pt) {
  // Tracks the mouse until it leaves the drag rectangle (TRUE) or the button
  // is released (FALSE).
  if (!IsWindow(h)) return FALSE;
  int dx = GetSystemMetrics(SM_CXDRAG), dy = GetSystemMetrics(SM_CYDRAG);
  for (;;) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return FALSE;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      continue;
    }
    if (m.message == WM_LBUTTONUP) return FALSE;
    if (m.message == WM_MOUSEMOVE) {
      POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      MapWindowPoints(m.hwnd, h, &p, 1);
      if (std::abs(p.x - pt.x) > dx || std::abs(p.y - pt.y) > dy) return TRUE;
    }
  }
}
