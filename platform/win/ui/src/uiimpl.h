// Internal model of the window half: windows, classes, GDI objects and DCs.
#pragma once
#include <win/core.h>
#include <win/ui.h>

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;


namespace winui {

class HostWidget;
struct Wnd;

// --- GDI objects ---------------------------------------------------------

enum class GdiKind { Pen, Brush, Font, Bitmap, Palette, Region };

struct GdiObject {
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiKind kind;
  bool stock = false;
  HGDIOBJ handle = nullptr;
};

struct Pen : GdiObject {
  Pen() : GdiObject(GdiKind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Bitmap;

struct Brush : GdiObject {
  Brush() : GdiObject(GdiKind::Brush) {}
  int style = BS_SOLID;
  COLORREF color = 0;
  int sysColor = -1;     // a system-colour brush follows that colour
  QImage pattern;        // BS_PATTERN: RGB32 copy of the bitmap
  bool monoPattern = false;
};

struct RealisedFont;

struct Font : GdiObject {
  Font() : GdiObject(GdiKind::Font) {}
  LOGFONTA lf{};  // fixed once the font is made
  QFont qfont;
  // The font as drawn, by device pixel height and with or without
  // antialiasing (for monochrome targets), made once each.
  std::map<std::pair<int, bool>, std::shared_ptr<const RealisedFont>> realised;
};

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(GdiKind::Bitmap) {}
  QImage image;  // always Format_RGB32; a 1-bit bitmap holds only black and white
  int bpp = 32;  // bits per pixel as created (1, 4, 8, 16, 24 or 32)
  int planes = 1;
  HDC selectedInto = nullptr;
  bool mono() const { return bpp == 1; }
  LONG widthBytes() const { return ((image.width() * bpp + 15) / 16) * 2; }
};

struct Palette : GdiObject {
  Palette() : GdiObject(GdiKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct Region : GdiObject {
  Region() : GdiObject(GdiKind::Region) {}
  QRegion rgn;
};

GdiObject* GdiFromHandle(HGDIOBJ h);
template <class T>
T* GdiAs(HGDIOBJ h, GdiKind k) {
  GdiObject* o = GdiFromHandle(h);
  return (o && o->kind == k) ? static_cast<T*>(o) : nullptr;
}
HGDIOBJ GdiRegister(std::unique_ptr<GdiObject> obj);
Bitmap* NewBitmap(int w, int h, int bpp);  // registered, white (mono) or black (colour)

// Colour helpers: a COLORREF's top byte (palette-relative flags) is ignored.
inline QRgb ToRgb(COLORREF c) {
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF FromRgb(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }
inline QRgb MonoOf(QRgb p) {
  // Nearest of black and white by intensity.
  int lum = (qRed(p) * 30 + qGreen(p) * 59 + qBlue(p) * 11) / 100;
  return lum >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}
COLORREF SysColor(int index);

// --- device contexts ------------------------------------------------------

enum class DcKind { Window, Memory, Desktop };

struct DcState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr, palette = nullptr;
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, stretchMode = BLACKONWHITE, mapMode = MM_TEXT;
  UINT textAlign = 0;
  POINT winOrg{0, 0}, vpOrg{0, 0};
  SIZE winExt{1, 1}, vpExt{1, 1};
  POINT pos{0, 0};
  POINT brushOrg{0, 0};
  bool hasClip = false;
  QRegion clip;  // device coordinates
};

struct DC {
  DcKind kind = DcKind::Memory;
  HDC handle = nullptr;
  HWND hwnd = nullptr;       // window DCs
  bool ownDC = false;        // the class keeps one DC per window
  bool paintDC = false;      // from BeginPaint
  DWORD flags = 0;           // GetDCEx flags
  QRegion paintClip;         // the update region of a paint pass
  QRect dirty;               // drawn in a paint pass, shown at EndPaint
  // Text of a paint pass goes through one painter, begun at the first text
  // and ended with the pass (or when something else paints the image).
  std::unique_ptr<QPainter> painter;
  const uchar* painterBits = nullptr;
  std::shared_ptr<Wnd> painterKeep;  // the window whose image it paints
  ~DC();
  struct ClipCache {
    bool valid = false;
    const QImage* target = nullptr;
    QSize size;
    bool paintDC = false, hasClip = false;
    QRegion paintClip, clip, region;
  } clipCache;
  DcState st;
  std::vector<DcState> saved;
  // The image drawn into (window client image, selected bitmap, desktop).
  QImage* target();
  bool monoTarget();
  // Pixels inside r changed: show them (only what the clip lets through;
  // a paint pass shows its pixels once, at EndPaint).
  void changed(const QRect& r);
  // Clip region in device coordinates (intersection of paint and DC clips).
  QRegion clipRegion();
};

DC* DcFromHandle(HDC h);
// Ends the painter a paint pass keeps for its text, so that another painter
// may begin on the window's image.
void ReleaseTextPainter();

// --- windows --------------------------------------------------------------

using WidgetFactory = QWidget* (*)(HWND hwnd, QWidget* host);

struct WndClass {
  std::string name;
  ATOM atom = 0;
  WNDCLASSEXA wc{};
  std::vector<BYTE> clsExtra;
  WidgetFactory factory = nullptr;
  bool system = false;
};

struct Wnd {
  HWND h = nullptr;
  WndClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  HINSTANCE inst = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::string text;
  std::map<std::string, HANDLE> props;
  RECT wr{};  // window rectangle: parent client coordinates (child) or screen
  RECT nc{};  // non-client insets: left, top, right, bottom
  RECT normal{};  // a maximised top-level window's rectangle to restore
  QImage image;  // client area
  QRegion update;
  bool erase = false;
  bool visibleFlag = false;
  bool destroyed = false;
  bool created = false;
  bool sizeSent = false;
  std::vector<HWND> children;  // creation order
  HDC ownDc = nullptr;
  HFONT font = nullptr;
  QPointer<HostWidget> widget;
  QPointer<QWidget> inner;  // a class-supplied Qt widget
  // A paint pass may draw straight into the top-level widget's backing
  // store where the window shows unobscured (paint.cpp): the image then
  // lags behind until something reads or moves it.
  struct Store {
    qint64 serial = 0;  // the store image drawn into: its serial, bits, size
    const uchar* bits = nullptr;
    const uchar* view = nullptr;  // the client's first pixel in it
    QSize size;
    QPoint at;            // where the client lies in it
    unsigned layout = 0;  // the widget layout it was taken under
    bool holds = false;   // the store shows the image, but for `behind`
    QRegion behind;       // client parts changed in the image, not yet shown
    QRegion ahead;        // client parts drawn in the store, not in the image
  } store;
  bool inStore = false;     // the client's pixels are in the store, not in image
  bool storePass = false;   // a paint pass draws into storeView
  QImage storeView;         // the client's part of the store, during that pass
  int clientW() const { return wr.right - wr.left - nc.left - nc.right; }
  int clientH() const { return wr.bottom - wr.top - nc.top - nc.bottom; }
};

std::shared_ptr<Wnd> WndPtr(HWND h);
Wnd* WndFromHandle(HWND h);
bool IsDesktop(HWND h);
// The window whose drawing is locked (LockWindowUpdate), or null.
HWND LockedWindow();
QImage& DesktopImage();
// Drawing on the desktop changed pixels inside r: the desktop overlay
// (desktop_overlay.cpp) shows what differs from the background.
void DesktopChanged(const QRect& r);
QPoint ClientOriginOnScreen(Wnd* w);
void ShowChanged(Wnd* w, const QRect& clientRect);
// The window's client image up to date: pixels a paint pass left in the
// backing store are brought back first.
QImage& ClientPixels(Wnd* w);
// The image every DC of the window draws into: the store's part during a
// pass that paints there, the client image otherwise.
QImage* WindowTarget(Wnd* w);
// A widget moved, was shown, hidden, restacked or resized (null: any
// widget; `before`: where it was in its parent, when it moved): pixels kept
// only in a backing store are brought back to their images before Qt paints.
void StoreLayoutChanged(QWidget* changed, const QRect& before);
void EnsureApp();
void ResizeImage(Wnd* w);

// Registers a built-in class of the layer (controls).
ATOM RegisterSystemClass(const char* name, WNDPROC proc, UINT style, int wndExtra,
                         HBRUSH background);
void RegisterCommonControlClasses();

// False sends drawing through the general per-pixel paths (tests compare).
extern bool g_fastDrawing;

// Pixel operations used by drawing, blits and the controls.
void FillRectPixels(DC* dc, const QRect& devRect, Brush* brush, int rop2);
QRgb BrushPixel(DC* dc, Brush* brush, int x, int y, bool monoDest);
QRect LogicalToDevice(DC* dc, int l, int t, int r, int b);
QPoint ToDevice(DC* dc, int x, int y);

}  // namespace winui
