// GDI: objects, device contexts, drawing, text, bitmaps, DIBs and blits.
// Every DC draws into a QImage pixel by pixel with the Windows rules (ROP2
// and ROP3 codes, end point of lines excluded, right and bottom edges of
// rectangles excluded); text and wide shapes are rasterised by Qt first and
// then combined the same way.
#include "uiimpl.h"

#include <win/devcaps.h>
#include <win/uiqt.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace winui {

namespace {

// Holds the GDI objects and device contexts in two tables keyed by handle, and carries out the
// drawing calls on them. A call finds its DC, maps logical coordinates to device pixels, limits
// the work to the clip region and combines pen, brush, text or source pixels into the target: a
// window's image, the desktop image or the selected bitmap. It then reports the changed rectangle
// so that a window can be shown. The table owns the objects while DCs hold plain handles, so
// deleting a selected object waits until ReapPending finds it free. InitStock must have run before
// stock handles are used.
struct GdiState {
  std::map<uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::map<uintptr_t, std::unique_ptr<DC>> dcs;
  // Handles start far above the small integers that BrushOf takes for system colours.
  uintptr_t nextObj = 0x100000;
  uintptr_t nextDc = 0x800000;
  HGDIOBJ stock[18] = {};
  HBRUSH sysBrush[32] = {};
  HBITMAP monoStock = nullptr;
};

GdiState& G() {
  // The state is allocated once and not freed, so destructors that run at program exit can still
  // resolve handles.
  static GdiState* g = new GdiState;
  return *g;
}

const QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255);

// Sets the alpha byte so that pixels can be compared with qRgb constants, which are opaque.
inline QRgb Rgb24(QRgb p) { return p | 0xFF000000u; }

// The sixteen standard colours (index order of a 4-bit device bitmap).
const QRgb kVga[16] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                       qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                       qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                       qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// Picks the entry with the smallest squared distance. Between black and white, (127, 127, 127) is
// 48387 from black and 49152 from white, so it becomes black.
int Nearest(const QRgb* pal, int n, QRgb c) {
  int best = 0;
  // Minus one marks that no entry has been measured yet, so the first one is taken whatever its
  // distance.
  long bestD = -1;
  for (int i = 0; i < n; ++i) {
    long dr = qRed(pal[i]) - qRed(c), dg = qGreen(pal[i]) - qGreen(c), db = qBlue(pal[i]) - qBlue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// 8-bit device bitmaps use a 6x6x6 colour cube followed by greys.
QRgb Pal8(int i) {
  // The first 216 entries count blue fastest and red slowest; 215 splits into 5, 5, 5 and is
  // white.
  if (i < 216) return qRgb((i / 36) * 51, ((i / 6) % 6) * 51, (i % 6) * 51);
  int g = (i - 216) * 255 / 39;
  return qRgb(g, g, g);
}
// Returns a position inside the colour cube. Pure red gives 280 / 51 = 5 for red and 0 for the
// others, so the index is 180, which Pal8 turns back into (255, 0, 0).
int Index8(QRgb c) {
  return (qRed(c) + 25) / 51 * 36 + (qGreen(c) + 25) / 51 * 6 + (qBlue(c) + 25) / 51;
}

// Combines a pen or brush pixel with the destination bit by bit. The inversions also set bits
// above the colour, which the mask in the return statement removes. With R2_XORPEN and white, a
// second pass restores the first, which DrawFocusRect depends on.
QRgb Rop2(int rop, QRgb pen, QRgb dst) {
  uint32_t P = pen & 0xFFFFFF, D = dst & 0xFFFFFF, r;
  switch (rop) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(P | D); break;
    case R2_MASKNOTPEN: r = ~P & D; break;
    case R2_NOTCOPYPEN: r = ~P; break;
    case R2_MASKPENNOT: r = P & ~D; break;
    case R2_NOT: r = ~D; break;
    case R2_XORPEN: r = P ^ D; break;
    case R2_NOTMASKPEN: r = ~(P & D); break;
    case R2_MASKPEN: r = P & D; break;
    case R2_NOTXORPEN: r = ~(P ^ D); break;
    case R2_NOP: r = D; break;
    case R2_MERGENOTPEN: r = ~P | D; break;
    case R2_MERGEPENNOT: r = P | ~D; break;
    case R2_MERGEPEN: r = P | D; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    // R2_COPYPEN has no case of its own and ends here along with unknown codes: the pen replaces
    // the destination.
    default: r = P; break;
  }
  return 0xFF000000u | (r & 0xFFFFFF);
}

// Treats the ROP code as a truth table. Bit i gives the result where the pattern, source and
// destination bits spell i as 4P + 2S + D. SRCCOPY has code 0xCC, bits 2, 3, 6 and 7, which are
// the four combinations with the source bit set, so the result is the source.
QRgb Rop3(BYTE code, QRgb p, QRgb s, QRgb d) {
  uint32_t P = p & 0xFFFFFF, S = s & 0xFFFFFF, D = d & 0xFFFFFF, r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    // t has a one at the bit positions where the three inputs form exactly combination i.
    uint32_t t = ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    r |= t;
  }
  return 0xFF000000u | (r & 0xFFFFFF);
}

// Compares the table entries that differ only in the source bit. For PATCOPY, 0xF0, the shifted
// code is 0x3C, the XOR is 0xCC and the mask leaves 0, so no source is needed; for SRCCOPY the
// result is 0x33.
bool UsesSource(BYTE c) { return ((c >> 2) ^ c) & 0x33; }
// The same test for the pattern bit, four places apart: 0xF0 gives 0x0F, so the pattern matters,
// while 0xCC gives 0.
bool UsesPattern(BYTE c) { return ((c >> 4) ^ c) & 0x0F; }

// Issues the next handle value from the counter of its kind. The counters only go up, so a deleted
// object's handle is not handed to a new object, and a stale handle fails its lookup.
HGDIOBJ MakeHandle(bool dc) {
  uintptr_t& n = dc ? G().nextDc : G().nextObj;
  uintptr_t v = n;
  n += 4;
  return reinterpret_cast<HGDIOBJ>(v);
}

// Tells whether a DC still refers to the object. Saved states count as well, because RestoreDC can
// make them current again.
bool SelectedAnywhere(HGDIOBJ h) {
  for (auto& [k, dc] : G().dcs) {
    auto in = [h](const DcState& s) {
      return s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h;
    };
    if (in(dc->st)) return true;
    for (auto& s : dc->saved)
      if (in(s)) return true;
  }
  return false;
}

// Handles whose deletion DeleteObject has accepted but put off because a DC still selects them.
std::vector<HGDIOBJ>& PendingDeletes() {
  static std::vector<HGDIOBJ>* v = new std::vector<HGDIOBJ>;
  return *v;
}

// Deletes the waiting objects that are no longer selected. It has to follow each step that can
// drop a selection, as in SelectObject, SelectPalette, RestoreDC and DeleteDC; otherwise such
// objects would stay in the table.
void ReapPending() {
  auto& v = PendingDeletes();
  for (auto it = v.begin(); it != v.end();) {
    if (!SelectedAnywhere(*it)) {
      G().objects.erase(reinterpret_cast<uintptr_t>(*it));
      // erase returns the next position, so the iterator is not advanced a second time.
      it = v.erase(it);
    } else {
      ++it;
    }
  }
}

void InitStock();

}  // namespace

// Finds an object by handle, or null for an unknown or already deleted one. The stock objects are
// created on the way, so their handles resolve from the first lookup on.
GdiObject* GdiFromHandle(HGDIOBJ h) {
  InitStock();
  auto it = G().objects.find(reinterpret_cast<uintptr_t>(h));
  return it == G().objects.end() ? nullptr : it->second.get();
}

// Takes ownership of the object, gives it a handle and stores it. The table keeps a pointer to the
// object, so its address stays the same until the entry is erased; NewBitmap relies on this.
HGDIOBJ GdiRegister(std::unique_ptr<GdiObject> obj) {
  HGDIOBJ h = MakeHandle(false);
  obj->handle = h;
  G().objects[reinterpret_cast<uintptr_t>(h)] = std::move(obj);
  return h;
}

Bitmap* NewBitmap(int w, int h, int bpp) {
  // Besides the limit on each side, the area may not exceed 2 to the 26th pixels, which is 8192 by
  // 8192. The product is formed in 64 bits so that it cannot overflow before the comparison.
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || int64_t(w) * h > (int64_t(1) << 26)) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->bpp = bpp;
  // The image is 32 bits deep whatever bpp says. The declared depth matters when bits are read or
  // written and for the black-and-white rule of monochrome bitmaps.
  b->image = QImage(w, h, QImage::Format_RGB32);
  if (b->image.isNull()) return nullptr;
  b->image.fill(kBlack);
  // The plain pointer is taken before the move, which leaves b empty.
  Bitmap* raw = b.get();
  GdiRegister(std::move(b));
  return raw;
}

// Looks up a colour by its COLOR_ index, so the order of the table matters. It has 25 entries, the
// same number as the brushes made in InitStock. An index outside it gives 0, which is black.
COLORREF SysColor(int i) {
  static const COLORREF c[] = {
      RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225)};
  if (i < 0 || i >= int(sizeof c / sizeof c[0])) return 0;
  return c[i];
}

namespace {

void InitStock() {
  // The flag makes later calls cheap, so functions that need a stock handle can call this without
  // checking first.
  static bool done = false;
  if (done) return;
  done = true;
  auto brush = [](COLORREF c, int style) {
    auto b = std::make_unique<Brush>();
    b->color = c;
    b->style = style;
    // The stock mark makes DeleteObject report success and leave the object in place, since its
    // handle is shared by the whole program.
    b->stock = true;
    return GdiRegister(std::move(b));
  };
  auto pen = [](COLORREF c, int style) {
    auto p = std::make_unique<Pen>();
    p->color = c;
    p->style = style;
    p->stock = true;
    return GdiRegister(std::move(p));
  };
  auto font = [](const char* face, int h, int w) {
    auto f = std::make_unique<Font>();
    f->lf.lfHeight = h;
    f->lf.lfWeight = w;
    strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
    f->stock = true;
    return GdiRegister(std::move(f));
  };
  G().stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), BS_SOLID);
  G().stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), BS_SOLID);
  G().stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), BS_SOLID);
  G().stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), BS_SOLID);
  G().stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), BS_SOLID);
  G().stock[NULL_BRUSH] = brush(0, BS_NULL);
  G().stock[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
  G().stock[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
  G().stock[NULL_PEN] = pen(0, PS_NULL);
  G().stock[OEM_FIXED_FONT] = font("Courier New", 12, 400);
  G().stock[ANSI_FIXED_FONT] = font("Courier New", 13, 400);
  G().stock[ANSI_VAR_FONT] = font("MS Sans Serif", 13, 400);
  G().stock[SYSTEM_FONT] = font("System", 16, 700);
  // Both indexes share one font object.
  G().stock[DEVICE_DEFAULT_FONT] = G().stock[SYSTEM_FONT];
  G().stock[SYSTEM_FIXED_FONT] = font("Courier New", 15, 400);
  // The negative height asks for a character height of 11, while the positive ones above are cell
  // heights; Realise treats the two differently.
  G().stock[DEFAULT_GUI_FONT] = font("MS Shell Dlg", -11, 400);
  {
    auto p = std::make_unique<Palette>();
    p->stock = true;
    for (int i = 0; i < 16; ++i) {
      // Entry 8 is left out here and inserted after the loop, so the first sixteen entries end up
      // in the order of kVga. Black entries then fill the palette up to twenty.
      if (i == 8) continue;
      p->entries.push_back(PALETTEENTRY{BYTE(qRed(kVga[i])), BYTE(qGreen(kVga[i])), BYTE(qBlue(kVga[i])), 0});
    }
    p->entries.insert(p->entries.begin() + 8, PALETTEENTRY{128, 128, 128, 0});
    while (p->entries.size() < 20) p->entries.push_back(PALETTEENTRY{0, 0, 0, 0});
    G().stock[DEFAULT_PALETTE] = GdiRegister(std::move(p));
  }
  {
    // The 1x1 monochrome bitmap that a new memory DC has selected, and that CreateBitmap returns
    // for an empty size.
    auto b = std::make_unique<Bitmap>();
    b->bpp = 1;
    b->stock = true;
    b->image = QImage(1, 1, QImage::Format_RGB32);
    b->image.fill(kBlack);
    G().monoStock = static_cast<HBITMAP>(GdiRegister(std::move(b)));
  }
  for (int i = 0; i < 25; ++i) {
    auto b = std::make_unique<Brush>();
    b->color = SysColor(i);
    // A brush with sysColor set takes its colour from SysColor when it paints, not from its own
    // color field.
    b->sysColor = i;
    b->stock = true;
    G().sysBrush[i] = static_cast<HBRUSH>(GdiRegister(std::move(b)));
  }
}

// Resolves a brush argument that may be a system colour index plus one instead of a handle, as
// FillRect callers may pass: 6 stands for COLOR_WINDOW, index 5.
Brush* BrushOf(HBRUSH h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v >= 1 && v <= 26) return GdiAs<Brush>(GetSysColorBrush(int(v) - 1), GdiKind::Brush);
  return GdiAs<Brush>(h, GdiKind::Brush);
}

// The attributes of a new DC. The stock objects must exist first, or the handles copied here would
// be null.
DcState DefaultState() {
  InitStock();
  DcState s;
  s.pen = G().stock[BLACK_PEN];
  s.brush = G().stock[WHITE_BRUSH];
  s.font = G().stock[SYSTEM_FONT];
  s.palette = G().stock[DEFAULT_PALETTE];
  s.bitmap = nullptr;
  return s;
}

// Creates a DC and stores it in the table, which owns it until DeleteDC. A memory DC starts with
// the 1x1 stock bitmap selected, so it has a target to draw on from the beginning.
HDC NewDc(DcKind kind, HWND hwnd) {
  auto dc = std::make_unique<DC>();
  dc->kind = kind;
  dc->hwnd = hwnd;
  dc->st = DefaultState();
  if (kind == DcKind::Memory) {
    dc->st.bitmap = G().monoStock;
  }
  HDC h = static_cast<HDC>(MakeHandle(true));
  dc->handle = h;
  G().dcs[reinterpret_cast<uintptr_t>(h)] = std::move(dc);
  return h;
}

}  // namespace

// Finds a DC by handle, or null if it is unknown or has been deleted. DCs live in their own table,
// so GdiFromHandle does not find them.
DC* DcFromHandle(HDC h) {
  auto it = G().dcs.find(reinterpret_cast<uintptr_t>(h));
  return it == G().dcs.end() ? nullptr : it->second.get();
}

// Finds the image that the DC draws on. It is looked up afresh on each call because the window may
// be gone or another bitmap selected; null means there is nothing to draw on, which callers have
// to check.
QImage* DC::target() {
  switch (kind) {
    case DcKind::Window: {
      Wnd* w = WndFromHandle(hwnd);
      return w ? &w->image : nullptr;
    }
    case DcKind::Desktop: return &DesktopImage();
    case DcKind::Memory: {
      Bitmap* b = GdiAs<Bitmap>(st.bitmap, GdiKind::Bitmap);
      return b ? &b->image : nullptr;
    }
  }
  return nullptr;
}

// Tells whether pixels must be reduced to black and white, which applies when a memory DC has a
// monochrome bitmap selected.
bool DC::monoTarget() {
  if (kind != DcKind::Memory) return false;
  Bitmap* b = GdiAs<Bitmap>(st.bitmap, GdiKind::Bitmap);
  return b && b->mono();
}

// Passes the changed rectangle, in device pixels, to the window behind the DC. A bitmap in a
// memory DC has nothing on screen to refresh.
void DC::changed(const QRect& r) {
  if (kind == DcKind::Window)
    if (Wnd* w = WndFromHandle(hwnd)) ShowChanged(w, r);
}

QRegion DC::clipRegion() {
  QImage* t = target();
  if (!t) return QRegion();
  // Starting from the image bounds means that a pixel inside the result is also inside the image,
  // so the drawing loops index scan lines without a further check.
  QRegion r(t->rect());
  // A locked window (and its children) takes drawing only from DCs asked
  // for with DCX_LOCKWINDOWUPDATE.
  if (kind == DcKind::Window && !(flags & DCX_LOCKWINDOWUPDATE))
    if (HWND lock = LockedWindow(); lock && (lock == hwnd || IsChild(lock, hwnd))) return QRegion();
  // The paint clip limits a DC made for painting, and the clip chosen by the program narrows it
  // further; neither can widen the other.
  if (paintDC) r &= paintClip;
  if (st.hasClip) r &= st.clip;
  return r;
}

// --- coordinates -------------------------------------------------------------

namespace {
long Scale(long v, long num, long den) {
  if (den == 0) return 0;
  // The product is formed in long long before the division. For 5 * 96 / 254 it is 480, and adding
  // half the divisor gives 607 / 254 = 2; minus 5 gives minus 2, the mirror image.
  long long p = (long long)v * num;
  // Round half away from zero, as the original mapping does.
  long long q = p >= 0 ? (p + std::llabs(den) / 2) / den : (p - std::llabs(den) / 2) / den;
  return long(q);
}
}  // namespace

// Maps a logical point to a device pixel: subtract the window origin, scale by viewport extent
// over window extent, add the viewport origin. In MM_LOMETRIC with zero origins, (254, 254)
// becomes (96, -96), because that mode's vertical viewport extent is negative.
QPoint ToDevice(DC* dc, int x, int y) {
  const DcState& s = dc->st;
  long dx = Scale(x - s.winOrg.x, s.vpExt.cx, s.winExt.cx) + s.vpOrg.x;
  long dy = Scale(y - s.winOrg.y, s.vpExt.cy, s.winExt.cy) + s.vpOrg.y;
  return QPoint(int(dx), int(dy));
}

QRect LogicalToDevice(DC* dc, int l, int t, int r, int b) {
  QPoint a = ToDevice(dc, l, t), c = ToDevice(dc, r, b);
  // A mapping that flips an axis swaps the corners, so they are put in order here. The far edges
  // stay excluded: x from 2 to 5 gives a width of 3 and covers pixels 2, 3 and 4.
  int x0 = std::min(a.x(), c.x()), x1 = std::max(a.x(), c.x());
  int y0 = std::min(a.y(), c.y()), y1 = std::max(a.y(), c.y());
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

namespace {
// The inverse of ToDevice, with the extents exchanged. Both directions round, so a point may not
// come back exactly when the scale is not one to one.
QPoint ToLogical(DC* dc, int x, int y) {
  const DcState& s = dc->st;
  long lx = Scale(x - s.vpOrg.x, s.winExt.cx, s.vpExt.cx) + s.winOrg.x;
  long ly = Scale(y - s.vpOrg.y, s.winExt.cy, s.vpExt.cy) + s.winOrg.y;
  return QPoint(int(lx), int(ly));
}
// Scales a size instead of a position: no origin is involved and the sign of the extents is
// dropped. The lower bound of 1 keeps the division away from zero.
int ScaleY(DC* dc, int v) { return int(std::lround(double(v) * std::abs(dc->st.vpExt.cy) / std::max(1, std::abs(int(dc->st.winExt.cy))))); }
int ScaleX(DC* dc, int v) { return int(std::lround(double(v) * std::abs(dc->st.vpExt.cx) / std::max(1, std::abs(int(dc->st.winExt.cx))))); }
}  // namespace

// --- pixel primitives ------------------------------------------------------------

QRgb BrushPixel(DC* dc, Brush* b, int x, int y, bool monoDest) {
  // A missing brush counts as white.
  if (!b) return kWhite;
  if (b->style == BS_PATTERN && !b->pattern.isNull()) {
    int w = b->pattern.width(), h = b->pattern.height();
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again: 3 pixels left of the origin with a width of 8 gives column 5. The
    // origin is in device pixels, like x and y.
    int px = ((x - dc->st.brushOrg.x) % w + w) % w, py = ((y - dc->st.brushOrg.y) % h + h) % h;
    QRgb p = b->pattern.pixel(px, py);
    // On a colour target a monochrome pattern carries no colours of its own: set pixels take the
    // DC's background colour and clear ones its text colour, both read at the time of painting.
    if (b->monoPattern && !monoDest) return Rgb24((p & 0xFFFFFF) ? ToRgb(dc->st.bkColor) : ToRgb(dc->st.textColor));
    return monoDest ? MonoOf(p) : Rgb24(p);
  }
  COLORREF c = b->sysColor >= 0 ? SysColor(b->sysColor) : b->color;
  QRgb p = ToRgb(c);
  return monoDest ? MonoOf(p) : p;
}

// Fills a rectangle given in device pixels. The caller supplies the raster operation, so FillRect
// can paint plainly while Rectangle passes the one set on the DC. Nothing happens for a null brush
// pointer or a BS_NULL brush.
void FillRectPixels(DC* dc, const QRect& r, Brush* brush, int rop2) {
  QImage* t = dc->target();
  if (!t || !brush || brush->style == BS_NULL) return;
  bool mono = dc->monoTarget();
  QRegion clip = dc->clipRegion() & r;
  for (const QRect& c : clip) {
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      for (int x = c.left(); x <= c.right(); ++x) {
        QRgb p = BrushPixel(dc, brush, x, y, mono);
        line[x] = rop2 == R2_COPYPEN ? Rgb24(p) : Rop2(rop2, p, line[x]);
        // A raster operation can give a colour that is neither black nor white, so the result is
        // reduced once more before it stays in a monochrome bitmap.
        if (mono) line[x] = MonoOf(line[x]);
      }
    }
  }
  dc->changed(clip.boundingRect());
}

namespace {

QRgb PenColor(DC* dc, Pen* pen) {
  QRgb p = ToRgb(pen ? pen->color : 0);
  // On a monochrome target the pen becomes black or white before the raster operation sees it.
  return dc->monoTarget() ? MonoOf(p) : p;
}

// Combines one device pixel through the raster operation. The clip must come from the DC's
// clipRegion, since the test against it is also what keeps the write inside the image. The caller
// reports the changed area.
void Plot(DC* dc, QImage* t, const QRegion& clip, int x, int y, QRgb color, int rop2, bool mono) {
  if (!clip.contains(QPoint(x, y))) return;
  QRgb* px = reinterpret_cast<QRgb*>(t->scanLine(y)) + x;
  *px = Rop2(rop2, color, *px);
  if (mono) *px = MonoOf(*px);
  (void)dc;
}

// A coverage mask of part of the target: the shape's bounds only.
struct Mask {
  QImage img;
  QPoint origin;
};

Mask NewMask(DC* dc, const QRectF& bounds, int margin) {
  QImage* t = dc->target();
  // The margin leaves room for the pen's width, and one more pixel covers rounding. Cutting the
  // result to the target keeps the mask small for a huge shape.
  QRect r = bounds.toAlignedRect().adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1) & t->rect();
  Mask m;
  m.origin = r.topLeft();
  // A shape wholly outside the target would leave an empty image, which a QPainter cannot draw on,
  // so the mask is at least one pixel in size.
  m.img = QImage(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_ARGB32);
  m.img.fill(Qt::transparent);
  return m;
}

// Combines a coverage mask (any alpha > 127) into the target: each covered
// pixel takes colorAt(x, y) through ROP2.
template <class ColorAt>
void ApplyMask(DC* dc, const Mask& mask, ColorAt colorAt, int rop2) {
  QImage* t = dc->target();
  if (!t) return;
  bool mono = dc->monoTarget();
  QRect area(mask.origin, mask.img.size());
  // Limiting the loop to both the clip and the mask area keeps the mask row and the target row
  // within bounds.
  QRegion clip = dc->clipRegion() & area;
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      const QRgb* m = reinterpret_cast<const QRgb*>(mask.img.constScanLine(y - mask.origin.y()));
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      for (int x = c.left(); x <= c.right(); ++x) {
        if (qAlpha(m[x - mask.origin.x()]) <= 127) continue;
        QRgb v = Rop2(rop2, colorAt(x, y), line[x]);
        line[x] = mono ? MonoOf(v) : v;
      }
    }
  dc->changed(area);
}

// Draws a line between two device points. A pen of one device pixel is plotted step by step with
// exact Windows pixels; a wider one goes through a Qt mask. The pen width is logical and is scaled
// first, so a pen of width 1 can become wide under a magnifying mapping.
void Line(DC* dc, QPoint a, QPoint b) {
  Pen* pen = GdiAs<Pen>(dc->st.pen, GdiKind::Pen);
  QImage* t = dc->target();
  if (!t || !pen || pen->style == PS_NULL) return;
  QRgb color = PenColor(dc, pen);
  int width = std::max(1, ScaleX(dc, pen->width));
  if (width <= 1) {
    bool mono = dc->monoTarget();
    QRegion clip = dc->clipRegion();
    int x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // The running error of the Bresenham method. From (0, 0) to (4, 2), dx is 4, dy is -2 and err
    // starts at 2; the loop plots (0, 0), (1, 1), (2, 1) and (3, 2) and stops on reaching (4, 2).
    int err = dx + dy;
    int step = 0;
    static const int kDash[] = {18, 6}, kDot[] = {3, 3};
    // The loop ends before the last point is plotted. Joined segments therefore do not touch their
    // common point twice, which would cancel it under an XOR operation, and a line of no length
    // draws nothing.
    while (!(x0 == x1 && y0 == y1)) {
      bool on = true;
      // The pattern counts steps from the start of this line: 18 pixels on and 6 off, so pixels 0
      // to 17 show and 18 to 23 do not. It begins anew for each segment of a polyline.
      if (pen->style == PS_DASH) on = step % (kDash[0] + kDash[1]) < kDash[0];
      if (pen->style == PS_DOT) on = step % (kDot[0] + kDot[1]) < kDot[0];
      if (on) Plot(dc, t, clip, x0, y0, color, dc->st.rop2, mono);
      ++step;
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
    // The rectangle is normalised because the line may run left or up, and widened so that both
    // end points lie inside it.
    QRect r = QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
    dc->changed(r);
    return;
  }
  Mask m = NewMask(dc, QRectF(a, b).normalized(), width);
  QPainter p(&m.img);
  p.translate(-m.origin);
  p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The mask records where the line goes; the pen's colour comes in through ApplyMask, so the
  // raster operation is applied once to each covered pixel.
  p.drawLine(a, b);
  p.end();
  ApplyMask(dc, m, [color](int, int) { return color; }, dc->st.rop2);
}

// Paints the inside with the brush and then, if stroke is set, the outline with the pen on top.
// Each pass has its own mask and its own run of the raster operation. Polygon passes false and
// draws its edges with Line, so that thin edges follow the Windows pixel rule.
void FillAndStroke(DC* dc, const QPainterPath& path, bool stroke) {
  QImage* t = dc->target();
  if (!t) return;
  Brush* br = GdiAs<Brush>(dc->st.brush, GdiKind::Brush);
  bool mono = dc->monoTarget();
  if (br && br->style != BS_NULL) {
    Mask m = NewMask(dc, path.boundingRect(), 0);
    QPainter p(&m.img);
    p.translate(-m.origin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
    p.end();
    // The black painted in the mask is only coverage. The real colour is asked for pixel by pixel,
    // which lets pattern brushes keep their alignment.
    ApplyMask(dc, m, [dc, br, mono](int x, int y) { return BrushPixel(dc, br, x, y, mono); }, dc->st.rop2);
  }
  Pen* pen = GdiAs<Pen>(dc->st.pen, GdiKind::Pen);
  if (stroke && pen && pen->style != PS_NULL) {
    int w = std::max(1, ScaleX(dc, pen->width));
    // The mask is enlarged by the pen width because an outline extends to both sides of the path.
    Mask m = NewMask(dc, path.boundingRect(), w);
    QPainter p(&m.img);
    p.translate(-m.origin);
    p.setPen(QPen(Qt::black, w));
    p.drawPath(path);
    p.end();
    QRgb color = PenColor(dc, pen);
    ApplyMask(dc, m, [color](int, int) { return color; }, dc->st.rop2);
  }
}

}  // namespace

// --- text -------------------------------------------------------------------------

namespace {

// Turns text in the Western Windows code page into Unicode. The bytes from 0x80 to 0x9F differ
// from Latin-1 and go through the table, so 0x80 becomes 0x20AC; other bytes keep their value.
QString FromCp1252(const char* s, int n) {
  static const char16_t hi[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  QString r;
  r.reserve(n);
  for (int i = 0; i < n; ++i) {
    // Without the unsigned cast, bytes above 0x7F would be negative where char is signed and would
    // miss the table test.
    unsigned char c = (unsigned char)s[i];
    r.append(c >= 0x80 && c < 0xA0 ? QChar(hi[c - 0x80]) : QChar(c));
  }
  return r;
}

// Maps the classic Windows faces, compared without regard to case, to Liberation fonts, whose
// widths match Arial, Times New Roman and Courier New. An empty or null name gets the sans face; a
// name not listed is passed on unchanged for Qt to resolve.
QString MapFace(const char* face) {
  std::string f;
  for (const char* p = face; p && *p; ++p) f += char(tolower((unsigned char)*p));
  if (f.empty() || f == "ms sans serif" || f == "helv" || f == "helvetica" || f == "arial" ||
      f == "ms shell dlg" || f == "ms shell dlg 2" || f == "system" || f == "small fonts" ||
      f == "tahoma" || f == "verdana")
    return QStringLiteral("Liberation Sans");
  if (f == "times new roman" || f == "tms rmn" || f == "times" || f == "ms serif")
    return QStringLiteral("Liberation Serif");
  if (f == "courier new" || f == "courier" || f == "fixedsys" || f == "terminal" || f == "lucida console")
    return QStringLiteral("Liberation Mono");
  return QString::fromLatin1(face);
}

// The font as realised on this DC (heights in device pixels).
QFont Realise(DC* dc, Font* f) {
  QFont q(MapFace(f->lf.lfFaceName));
  int h = ScaleY(dc, f->lf.lfHeight < 0 ? -f->lf.lfHeight : f->lf.lfHeight);
  // Height zero asks for a default size, taken as 13 device pixels whatever the mapping.
  if (f->lf.lfHeight == 0) h = 13;
  q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch));
  q.setHintingPreference(QFont::PreferFullHinting);
  // Zero means no preference and becomes normal weight, 400; other values are brought into the
  // range from 100 to 900.
  int weight = f->lf.lfWeight <= 0 ? 400 : std::clamp<int>(f->lf.lfWeight, 100, 900);
  q.setWeight(QFont::Weight(weight));
  q.setItalic(f->lf.lfItalic);
  q.setUnderline(f->lf.lfUnderline);
  q.setStrikeOut(f->lf.lfStrikeOut);
  if (f->lf.lfHeight > 0) {
    // A positive height is the cell height: ascent plus descent.
    QFont probe = q;
    // The font is measured at 100 pixels to find the ratio of cell height to size. If ascent plus
    // descent is 115 there, a requested cell of 16 gives 1600 / 115, rounded to 14 pixels.
    probe.setPixelSize(100);
    QFontMetricsF fm(probe);
    double cell = fm.ascent() + fm.descent();
    int px = cell > 0 ? int(std::lround(h * 100.0 / cell)) : h;
    q.setPixelSize(std::max(1, px));
  } else {
    q.setPixelSize(std::max(1, h));
  }
  return q;
}

// Falls back to the system font when the selected handle no longer names a font, so callers can
// use the result without a null check.
Font* CurrentFont(DC* dc) {
  Font* f = GdiAs<Font>(dc->st.font, GdiKind::Font);
  if (!f) f = GdiAs<Font>(G().stock[SYSTEM_FONT], GdiKind::Font);
  return f;
}

// Font measures in device pixels; functions that report them to a program convert them to logical
// units first.
struct Metrics {
  int ascent, descent, height, internalLeading, externalLeading, ave, max;
};

Metrics MetricsOf(DC* dc, Font* f) {
  QFont q = Realise(dc, f);
  QFontMetrics fm(q);
  Metrics m;
  m.ascent = fm.ascent();
  m.descent = fm.descent();
  m.height = m.ascent + m.descent;
  int em = q.pixelSize();
  // The part of the cell above the nominal font size, not allowed to fall below zero.
  m.internalLeading = std::max(0, m.height - em);
  m.externalLeading = std::max(0, fm.leading());
  m.ave = fm.averageCharWidth();
  m.max = fm.maxWidth();
  return m;
}

int TextWidth(DC* dc, Font* f, const QString& s) {
  QFontMetrics fm(Realise(dc, f));
  return fm.horizontalAdvance(s);
}

// Draws text with its top-left corner at device (x, y).
void DrawTextAt(DC* dc, int x, int y, const QString& s, const QRect* clipTo, bool opaque) {
  QImage* t = dc->target();
  if (!t) return;
  Font* f = CurrentFont(dc);
  QFont q = Realise(dc, f);
  bool mono = dc->monoTarget();
  // Smoothed edges would be grey and would be forced to black or white later, leaving ragged
  // letters, so smoothing is turned off for monochrome targets.
  if (mono) q.setStyleStrategy(QFont::NoAntialias);
  QFontMetrics fm(q);
  QRect box(x, y, fm.horizontalAdvance(s), fm.ascent() + fm.descent());
  QRegion clip = dc->clipRegion();
  if (clipTo) clip &= *clipTo;
  if (opaque) {
    // The background is written directly, without a raster operation, and before the painter is
    // opened on the same image.
    QRgb bk = mono ? MonoOf(ToRgb(dc->st.bkColor)) : ToRgb(dc->st.bkColor);
    for (const QRect& c : clip & box) {
      for (int yy = c.top(); yy <= c.bottom(); ++yy) {
        QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(yy));
        for (int xx = c.left(); xx <= c.right(); ++xx) line[xx] = bk;
      }
    }
  }
  QPainter p(t);
  p.setClipRegion(clip);
  p.setFont(q);
  QRgb tc = mono ? MonoOf(ToRgb(dc->st.textColor)) : ToRgb(dc->st.textColor);
  p.setPen(QColor(tc));
  // Qt places text by its baseline, so the ascent is added to the top edge.
  p.drawText(QPoint(x, y + fm.ascent()), s);
  // The painter must be finished before the pixels are read and written directly below.
  p.end();
  if (mono) {
    for (const QRect& c : clip & box)
      for (int yy = c.top(); yy <= c.bottom(); ++yy) {
        QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(yy));
        for (int xx = c.left(); xx <= c.right(); ++xx) line[xx] = MonoOf(line[xx]);
      }
  }
  // Letters can reach slightly past their advance width, for instance in italics, so the reported
  // area is two pixels larger on each side.
  dc->changed(box.adjusted(-2, -2, 2, 2));
}

}  // namespace

}  // namespace winui

using namespace winui;

// --- device contexts ---------------------------------------------------------------

HDC GetDCEx(HWND h, HRGN rgn, DWORD flags) {
  EnsureApp();
  InitStock();
  // No window means the desktop, as with GetDC(nullptr).
  if (!h || IsDesktop(h)) return NewDc(DcKind::Desktop, nullptr);
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  // Such a class keeps one DC per window. It is made on first use and returned again later, so
  // colours, fonts and origins set by the program persist between calls.
  if (w->cls->wc.style & (CS_OWNDC | CS_CLASSDC)) {
    if (!w->ownDc) {
      w->ownDc = NewDc(DcKind::Window, h);
      // This mark makes ReleaseDC leave the DC alive.
      DcFromHandle(w->ownDc)->ownDC = true;
    }
    return w->ownDc;
  }
  HDC dc = NewDc(DcKind::Window, h);
  DcFromHandle(dc)->flags = flags;
  if (Region* r = GdiAs<Region>(rgn, GdiKind::Region)) {
    DC* d = DcFromHandle(dc);
    if (flags & DCX_INTERSECTRGN) {
      d->st.hasClip = true;
      d->st.clip = r->rgn;
    } else if (flags & DCX_EXCLUDERGN) {
      d->st.hasClip = true;
      // Excluding needs something to subtract from, so it starts with the whole target. The region
      // is copied in both branches, and the DC does not depend on its handle afterwards.
      d->st.clip = QRegion(d->target() ? d->target()->rect() : QRect()) - r->rgn;
    }
  }
  return dc;
}

HDC GetDC(HWND h) { return GetDCEx(h, nullptr, 0); }
HDC GetWindowDC(HWND h) { return GetDCEx(h, nullptr, DCX_WINDOW); }

// Gives back a DC from GetDC or GetDCEx. An ordinary one is destroyed, a window's own DC stays,
// and a memory DC is refused because it has to go through DeleteDC.
int ReleaseDC(HWND h, HDC hdc) {
  DC* d = DcFromHandle(hdc);
  if (!d || d->kind == DcKind::Memory) return 0;
  if (d->ownDC) return 1;
  (void)h;
  DeleteDC(hdc);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  if (!d) return nullptr;
  return d->kind == DcKind::Desktop ? GetDesktopWindow() : d->hwnd;
}

// The DC passed in plays no part. The new one holds the monochrome stock bitmap, so a bitmap made
// compatible with it is monochrome too; programs pass the original DC to get colour.
HDC CreateCompatibleDC(HDC) {
  EnsureApp();
  InitStock();
  return NewDc(DcKind::Memory, nullptr);
}

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  if (driver && strcasecmp(driver, "DISPLAY") == 0) return GetDC(nullptr);
  return nullptr;
}

// Removes a DC and undoes its ties in order: bitmaps are released, the window forgets its own DC,
// the entry is erased, and objects waiting for this DC are deleted last.
BOOL DeleteDC(HDC hdc) {
  auto it = G().dcs.find(reinterpret_cast<uintptr_t>(hdc));
  if (it == G().dcs.end()) return FALSE;
  // A bitmap still marked as selected could neither be deleted nor selected into another DC. The
  // saved states are cleared in the same way below.
  if (Bitmap* b = GdiAs<Bitmap>(it->second->st.bitmap, GdiKind::Bitmap)) b->selectedInto = nullptr;
  for (auto& s : it->second->saved)
    if (Bitmap* b = GdiAs<Bitmap>(s.bitmap, GdiKind::Bitmap)) b->selectedInto = nullptr;
  if (it->second->ownDC)
    if (Wnd* w = WndFromHandle(it->second->hwnd); w && w->ownDc == hdc) w->ownDc = nullptr;
  G().dcs.erase(it);
  ReapPending();
  return TRUE;
}

int SaveDC(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  if (!d) return 0;
  d->saved.push_back(d->st);
  // The returned depth is the number that RestoreDC accepts to come back to this state; the first
  // save gives 1.
  return int(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || d->saved.empty()) return FALSE;
  // A negative number counts back from the latest save and a positive one names a level. With
  // three saved states, -1 gives index 2 and 2 gives index 1. Going back too far wraps to a huge
  // unsigned value, which the test below rejects.
  size_t idx = n < 0 ? d->saved.size() - size_t(-n) : size_t(n - 1);
  if (n == 0 || idx >= d->saved.size()) return FALSE;
  HGDIOBJ oldBmp = d->st.bitmap;
  d->st = d->saved[idx];
  // The restored state and those saved after it are discarded, so a level can be restored once.
  d->saved.resize(idx);
  // The mark on the bitmaps has to follow the selection, since SelectObject and DeleteObject
  // decide by it.
  if (oldBmp != d->st.bitmap) {
    if (Bitmap* b = GdiAs<Bitmap>(oldBmp, GdiKind::Bitmap)) b->selectedInto = nullptr;
    if (Bitmap* b = GdiAs<Bitmap>(d->st.bitmap, GdiKind::Bitmap)) b->selectedInto = hdc;
  }
  ReapPending();
  return TRUE;
}

namespace {
winui::DeviceCapsHook g_capsHook = nullptr;
}

// Installs a hook that can answer GetDeviceCaps in place of the built-in values, and returns the
// former one so that the caller can chain to it or put it back.
winui::DeviceCapsHook winui::SetDeviceCapsHook(DeviceCapsHook hook) {
  DeviceCapsHook old = g_capsHook;
  g_capsHook = hook;
  return old;
}

int GetDeviceCaps(HDC hdc, int i) {
  int v = 0;
  // The hook is asked first; its value counts only if it returns true, otherwise the standard
  // answer follows. A null DC skips it.
  if (hdc && g_capsHook && g_capsHook(hdc, i, &v)) return v;
  switch (i) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    // Millimetres at 96 pixels an inch, since 25.4 / 96 equals 254 / 960: a width of 1920 pixels
    // gives 508.
    case HORZSIZE: return GetSystemMetrics(SM_CXSCREEN) * 254 / 960;
    case VERTSIZE: return GetSystemMetrics(SM_CYSCREEN) * 254 / 960;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
  }
}

// --- objects ---------------------------------------------------------------------------

HGDIOBJ GetStockObject(int i) {
  InitStock();
  if (i < 0 || i >= int(sizeof G().stock / sizeof G().stock[0])) return nullptr;
  return G().stock[i];
}

HBRUSH GetSysColorBrush(int i) {
  InitStock();
  // The limit is the number of brushes made by InitStock, not the larger size of the array.
  if (i < 0 || i >= 25) return nullptr;
  return G().sysBrush[i];
}

DWORD GetSysColor(int i) { return SysColor(i); }

// Puts an object into the slot for its kind and returns what was there, which the caller normally
// selects again when done. Regions and bitmaps follow rules of their own below.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DC* d = DcFromHandle(hdc);
  GdiObject* o = GdiFromHandle(h);
  if (!d || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case GdiKind::Pen: old = d->st.pen; d->st.pen = h; break;
    case GdiKind::Brush: old = d->st.brush; d->st.brush = h; break;
    case GdiKind::Font: old = d->st.font; d->st.font = h; break;
    case GdiKind::Palette: old = d->st.palette; d->st.palette = h; break;
    case GdiKind::Region: {
      // A region is copied into the clip, not held by handle, so the result is a region kind code
      // and not an object to select back.
      SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(uintptr_t(SIMPLEREGION));
    }
    case GdiKind::Bitmap: {
      if (d->kind != DcKind::Memory) return nullptr;
      auto* b = static_cast<Bitmap*>(o);
      // A bitmap can be selected into one DC at a time. The stock bitmap is exempt, because new
      // memory DCs share it.
      if (b->selectedInto && b->selectedInto != hdc && !b->stock) return nullptr;
      old = d->st.bitmap;
      if (Bitmap* ob = GdiAs<Bitmap>(old, GdiKind::Bitmap)) ob->selectedInto = nullptr;
      d->st.bitmap = h;
      if (!b->stock) b->selectedInto = hdc;
      // The old clip was measured in pixels of the former bitmap, so it does not carry over to the
      // new one.
      d->st.hasClip = false;
      break;
    }
  }
  // The object just replaced may have been waiting for its deletion.
  ReapPending();
  return old;
}

// Deletes an object unless something still needs it. Stock objects stay but report success, a
// bitmap selected into a DC is refused, and another selected object is put on the waiting list and
// reported as deleted.
BOOL DeleteObject(HGDIOBJ h) {
  GdiObject* o = GdiFromHandle(h);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->kind == GdiKind::Bitmap && static_cast<Bitmap*>(o)->selectedInto) return FALSE;
  if (SelectedAnywhere(h)) {
    // Deleted once no DC selects it any more.
    auto& v = PendingDeletes();
    // A second delete of the same handle must not list it twice.
    if (std::find(v.begin(), v.end(), h) == v.end()) v.push_back(h);
    return TRUE;
  }
  G().objects.erase(reinterpret_cast<uintptr_t>(h));
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DC* d = DcFromHandle(hdc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->st.pen;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_FONT: return d->st.font;
    case OBJ_BITMAP: return d->st.bitmap;
    case OBJ_PAL: return d->st.palette;
    default: return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ h) {
  // DCs are in a separate table, so they are tried before the objects.
  if (DC* d = DcFromHandle(static_cast<HDC>(h))) return d->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  GdiObject* o = GdiFromHandle(h);
  if (!o) return 0;
  switch (o->kind) {
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Palette: return OBJ_PAL;
    case GdiKind::Region: return OBJ_REGION;
  }
  return 0;
}

int GetObjectA(HANDLE h, int c, LPVOID pv) {
  GdiObject* o = GdiFromHandle(h);
  if (!o) return 0;
  // Follows the GetObject convention: without a buffer it returns the size needed, otherwise it
  // copies at most c bytes and returns how many.
  auto copy = [&](const void* src, int size) {
    if (!pv) return size;
    int n = std::min(c, size);
    if (n <= 0) return 0;
    memcpy(pv, src, size_t(n));
    return n;
  };
  switch (o->kind) {
    case GdiKind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      BITMAP bm{0, b->image.width(), b->image.height(), b->widthBytes(), WORD(b->planes), WORD(b->bpp), nullptr};
      return copy(&bm, sizeof bm);
    }
    case GdiKind::Pen: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
      return copy(&lp, sizeof lp);
    }
    case GdiKind::Brush: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb{UINT(b->style), b->sysColor >= 0 ? SysColor(b->sysColor) : b->color, 0};
      return copy(&lb, sizeof lb);
    }
    case GdiKind::Font: return copy(&static_cast<Font*>(o)->lf, sizeof(LOGFONTA));
    case GdiKind::Palette: {
      // For a palette the answer is the number of entries, not the entries themselves.
      WORD n = WORD(static_cast<Palette*>(o)->entries.size());
      return copy(&n, sizeof n);
    }
    case GdiKind::Region: return 0;
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  InitStock();
  auto p = std::make_unique<Pen>();
  p->style = style;
  // Width 0 asks for the thinnest line, which is stored as 1.
  p->width = std::max(1, width);
  p->color = color;
  return static_cast<HPEN>(GdiRegister(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  InitStock();
  auto b = std::make_unique<Brush>();
  b->color = color;
  return static_cast<HBRUSH>(GdiRegister(std::move(b)));
}

HBRUSH CreateHatchBrush(int, COLORREF color) { return CreateSolidBrush(color); }

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  Bitmap* bm = GdiAs<Bitmap>(hbm, GdiKind::Bitmap);
  if (!bm) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_PATTERN;
  // The pixels are copied, so the program may change or delete the bitmap while the brush lives
  // on.
  b->pattern = bm->image.copy();
  b->monoPattern = bm->mono();
  return static_cast<HBRUSH>(GdiRegister(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  // For a pattern brush the hatch field carries the bitmap handle.
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  return CreateSolidBrush(lb->lbColor);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  // The old origin goes out before the new one is stored, here as in the other functions with an
  // old parameter.
  if (old) *old = d->st.brushOrg;
  d->st.brushOrg = POINT{x, y};
  return TRUE;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  InitStock();
  auto f = std::make_unique<Font>();
  f->lf = *lf;
  // The caller's array may lack a terminator, and MapFace reads up to one.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(GdiRegister(std::move(f)));
}

HFONT CreateFontA(int h, int w, int esc, int orient, int weight, DWORD italic, DWORD underline,
                  DWORD strike, DWORD charset, DWORD outp, DWORD clip, DWORD quality, DWORD pitch,
                  LPCSTR face) {
  LOGFONTA lf{};
  lf.lfHeight = h;
  lf.lfWidth = w;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strike);
  lf.lfCharSet = BYTE(charset);
  lf.lfOutPrecision = BYTE(outp);
  lf.lfClipPrecision = BYTE(clip);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch);
  // strncpy may leave out the terminator, but the structure starts zeroed and the last byte is not
  // written.
  if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// --- attributes -------------------------------------------------------------------------

#define DC_ATTR(getter, setter, field, type)  \
  type setter(HDC hdc, type v) {              \
    DC* d = DcFromHandle(hdc);                \
    if (!d) return 0;                         \
    type old = type(d->st.field);             \
    d->st.field = v;                          \
    return old;                               \
  }                                           \
  type getter(HDC hdc) {                      \
    DC* d = DcFromHandle(hdc);                \
    return d ? type(d->st.field) : type(0);   \
  }

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DC* d = DcFromHandle(hdc);
  // CLR_INVALID cannot be mistaken for a colour, whereas 0 would mean black.
  if (!d) return CLR_INVALID;
  COLORREF o = d->st.textColor;
  d->st.textColor = c;
  return o;
}
COLORREF GetTextColor(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  return d ? d->st.textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DC* d = DcFromHandle(hdc);
  if (!d) return CLR_INVALID;
  COLORREF o = d->st.bkColor;
  d->st.bkColor = c;
  return o;
}
COLORREF GetBkColor(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  return d ? d->st.bkColor : CLR_INVALID;
}
// Each line defines a setter that returns the former value and a getter; both give 0 for an
// unknown DC.
DC_ATTR(GetBkMode, SetBkMode, bkMode, int)
DC_ATTR(GetROP2, SetROP2, rop2, int)
DC_ATTR(GetStretchBltMode, SetStretchBltMode, stretchMode, int)
DC_ATTR(GetTextAlign, SetTextAlign, textAlign, UINT)

COLORREF GetPixel(HDC hdc, int x, int y) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return CLR_INVALID;
  QPoint p = ToDevice(d, x, y);
  // Reading is limited by the image alone, whereas SetPixel also respects the clip region.
  if (!d->target()->rect().contains(p)) return CLR_INVALID;
  return FromRgb(d->target()->pixel(p));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return CLR_INVALID;
  QPoint p = ToDevice(d, x, y);
  if (!d->clipRegion().contains(p)) return CLR_INVALID;
  QRgb v = d->monoTarget() ? MonoOf(ToRgb(c)) : ToRgb(c);
  d->target()->setPixel(p, v);
  d->changed(QRect(p, QSize(1, 1)));
  // Returns the colour really stored, which on a monochrome bitmap may differ from the one asked
  // for.
  return FromRgb(v);
}

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
  DC* d = DcFromHandle(hdc);
  if (d && d->monoTarget()) return FromRgb(MonoOf(ToRgb(c)));
  return c & 0xFFFFFF;
}

// --- coordinates ------------------------------------------------------------------------------

int SetMapMode(HDC hdc, int mode) {
  DC* d = DcFromHandle(hdc);
  if (!d) return 0;
  int old = d->st.mapMode;
  d->st.mapMode = mode;
  // The fixed metric and English modes pair logical units with device pixels, both taken over one
  // inch. The negative vertical extent makes y grow upwards.
  auto set = [&](int we, int ve) {
    d->st.winExt = SIZE{we, we};
    d->st.vpExt = SIZE{ve, -ve};
  };
  switch (mode) {
    case MM_TEXT:
      d->st.winExt = SIZE{1, 1};
      d->st.vpExt = SIZE{1, 1};
      break;
    // An inch is 254 tenths of a millimetre and 96 pixels, so 254 logical units cover 96 pixels.
    // The modes below follow the same plan, with 1440 twips to the inch in the last.
    case MM_LOMETRIC: set(254, 96); break;
    case MM_HIMETRIC: set(2540, 96); break;
    case MM_LOENGLISH: set(100, 96); break;
    case MM_HIENGLISH: set(1000, 96); break;
    case MM_TWIPS: set(1440, 96); break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC && old != MM_TEXT) break;
      break;
    // An unknown mode leaves the old one in force.
    default: d->st.mapMode = old; return 0;
  }
  return old;
}

int GetMapMode(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  return d ? d->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.winOrg;
  d->st.winOrg = POINT{x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  *p = d->st.winOrg;
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.vpOrg;
  d->st.vpOrg = POINT{x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  *p = d->st.vpOrg;
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.vpOrg;
  // The offset is in device pixels, because the viewport origin is added after scaling.
  d->st.vpOrg.x += x;
  d->st.vpOrg.y += y;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.winOrg;
  // The window origin is in logical units and is subtracted before scaling, so raising it moves
  // the drawing the other way.
  d->st.winOrg.x += x;
  d->st.winOrg.y += y;
  return TRUE;
}
namespace {
// In MM_ISOTROPIC it reduces the viewport extent of the axis with the larger scale and keeps its
// sign. With a window of 100 by 100 and a viewport of 200 by 100 the scales are 2 and 1, so the
// viewport becomes 100 by 100. The extents must not be zero, which the two callers ensure.
void Isotropic(DC* d) {
  if (d->st.mapMode != MM_ISOTROPIC) return;
  // Keep one logical unit the same size on both axes (the smaller scale wins).
  double sx = double(d->st.vpExt.cx) / d->st.winExt.cx, sy = double(d->st.vpExt.cy) / d->st.winExt.cy;
  if (std::abs(sx) > std::abs(sy))
    d->st.vpExt.cx = LONG(std::lround(d->st.winExt.cx * std::abs(sy) * (sx < 0 ? -1 : 1)));
  else
    d->st.vpExt.cy = LONG(std::lround(d->st.winExt.cy * std::abs(sx) * (sy < 0 ? -1 : 1)));
}
}  // namespace
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.winExt;
  // In the modes with fixed extents the call succeeds without changing anything.
  if (d->st.mapMode != MM_ISOTROPIC && d->st.mapMode != MM_ANISOTROPIC) return TRUE;
  // The window extents are divisors in ToDevice, so zero is refused.
  if (x == 0 || y == 0) return FALSE;
  d->st.winExt = SIZE{x, y};
  Isotropic(d);
  return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, LPSIZE s) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s) return FALSE;
  *s = d->st.winExt;
  return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.vpExt;
  if (d->st.mapMode != MM_ISOTROPIC && d->st.mapMode != MM_ANISOTROPIC) return TRUE;
  // ToLogical divides by the viewport extents, so they may not be zero either.
  if (x == 0 || y == 0) return FALSE;
  d->st.vpExt = SIZE{x, y};
  // The result depends on the window extent in force now, so in MM_ISOTROPIC the window extent
  // should be set before the viewport extent.
  Isotropic(d);
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, LPSIZE s) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s) return FALSE;
  *s = d->st.vpExt;
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  // The points are converted in place.
  for (int i = 0; i < n; ++i) {
    QPoint q = ToLogical(d, p[i].x, p[i].y);
    p[i] = POINT{q.x(), q.y()};
  }
  return TRUE;
}
BOOL LPtoDP(HDC hdc, LPPOINT p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  for (int i = 0; i < n; ++i) {
    QPoint q = ToDevice(d, p[i].x, p[i].y);
    p[i] = POINT{q.x(), q.y()};
  }
  return TRUE;
}

// --- clipping and regions ------------------------------------------------------------------

namespace {
// Sorts a region into the three result codes of the clipping functions: empty, one rectangle, or
// more than one.
int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

// Narrows the program's clip by a logical rectangle. The clip is kept in device pixels, so later
// changes of the mapping do not move it.
int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return ERROR;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  // Without a clip there is nothing to narrow, so it begins as the whole target.
  if (!d->st.hasClip) {
    d->st.hasClip = true;
    d->st.clip = QRegion(d->target()->rect());
  }
  d->st.clip &= dr;
  // The answer describes what can really be drawn on, including the paint clip and a locked
  // window, not just the clip set here.
  return RegionKind(d->clipRegion());
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return ERROR;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  if (!d->st.hasClip) {
    d->st.hasClip = true;
    d->st.clip = QRegion(d->target()->rect());
  }
  // A hole in the middle splits the clip into several rectangles, and the result is then normally
  // COMPLEXREGION.
  d->st.clip -= dr;
  return RegionKind(d->clipRegion());
}

// Replaces the program's clip with a copy of the region, so the handle may be deleted afterwards.
// Regions are taken in device pixels without mapping. A null handle removes the clip.
int SelectClipRgn(HDC hdc, HRGN h) {
  DC* d = DcFromHandle(hdc);
  if (!d) return ERROR;
  if (!h) {
    d->st.hasClip = false;
    d->st.clip = QRegion();
    return RegionKind(d->clipRegion());
  }
  Region* r = GdiAs<Region>(h, GdiKind::Region);
  if (!r) return ERROR;
  d->st.hasClip = true;
  d->st.clip = r->rgn;
  return RegionKind(d->clipRegion());
}

int GetClipBox(HDC hdc, LPRECT r) {
  DC* d = DcFromHandle(hdc);
  if (!d || !r) return ERROR;
  QRegion c = d->clipRegion();
  QRect b = c.boundingRect();
  if (c.isEmpty()) {
    *r = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // QRect's right and bottom are the last pixels inside, hence the added one. The corners are
  // sorted afterwards, because a flipped axis exchanges them.
  QPoint a = ToLogical(d, b.left(), b.top()), e = ToLogical(d, b.right() + 1, b.bottom() + 1);
  *r = RECT{std::min(a.x(), e.x()), std::min(a.y(), e.y()), std::max(a.x(), e.x()), std::max(a.y(), e.y())};
  return RegionKind(c);
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  auto r = std::make_unique<Region>();
  // The corners may come in either order, and the far edges are excluded: 0 to 10 covers pixels 0
  // to 9. Equal coordinates make the rectangle invalid, which leaves the region empty.
  QRect q = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
  if (q.isValid()) r->rgn = QRegion(q);
  return static_cast<HRGN>(GdiRegister(std::move(r)));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

// Writes into an existing destination region. The second source is needed except for RGN_COPY, and
// the destination may be one of the sources, because the result is complete before it is assigned.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Region* d = GdiAs<Region>(dst, GdiKind::Region);
  Region* ra = GdiAs<Region>(a, GdiKind::Region);
  Region* rb = GdiAs<Region>(b, GdiKind::Region);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  switch (mode) {
    case RGN_AND: d->rgn = ra->rgn & rb->rgn; break;
    case RGN_OR: d->rgn = ra->rgn | rb->rgn; break;
    case RGN_XOR: d->rgn = ra->rgn ^ rb->rgn; break;
    case RGN_DIFF: d->rgn = ra->rgn - rb->rgn; break;
    case RGN_COPY: d->rgn = ra->rgn; break;
    default: return ERROR;
  }
  return RegionKind(d->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  Region* r = GdiAs<Region>(h, GdiKind::Region);
  return r && r->rgn.contains(QPoint(x, y));
}

int GetRgnBox(HRGN h, LPRECT out) {
  Region* r = GdiAs<Region>(h, GdiKind::Region);
  if (!r || !out) return ERROR;
  QRect b = r->rgn.boundingRect();
  *out = r->rgn.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionKind(r->rgn);
}

// --- drawing --------------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.pos;
  // The position is kept in logical units and mapped when a line is drawn, so a change of mapping
  // in between moves the starting point.
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p) return FALSE;
  *p = d->st.pos;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  Line(d, ToDevice(d, d->st.pos.x, d->st.pos.y), ToDevice(d, x, y));
  // The end point is not drawn, but it becomes the start of the next line, which then draws it.
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p || n < 2) return FALSE;
  // The segments are drawn from the array alone; the current position is neither used nor moved.
  for (int i = 1; i < n; ++i) Line(d, ToDevice(d, p[i - 1].x, p[i - 1].y), ToDevice(d, p[i].x, p[i].y));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* p, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !p || n < 2) return FALSE;
  QPainterPath path;
  QPolygon poly;
  for (int i = 0; i < n; ++i) poly << ToDevice(d, p[i].x, p[i].y);
  path.addPolygon(poly);
  path.closeSubpath();
  // Qt fills a path by the odd-even rule unless told otherwise, so areas that overlap twice stay
  // empty.
  FillAndStroke(d, path, false);
  // The remainder leads the last point back to the first, which closes the outline.
  for (int i = 0; i < n; ++i) Line(d, poly[i], poly[(i + 1) % n]);
  return TRUE;
}

// Draws the frame inside the rectangle and fills what remains. With a pen of 1 in a 10 by 10
// rectangle the brush covers the inner 8 by 8; a null pen has width 0, so the brush covers the
// whole.
BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  if (dr.width() <= 0 || dr.height() <= 0) return TRUE;
  Pen* pen = GdiAs<Pen>(d->st.pen, GdiKind::Pen);
  int pw = (pen && pen->style != PS_NULL) ? std::max(1, ScaleX(d, pen->width)) : 0;
  Brush* br = GdiAs<Brush>(d->st.brush, GdiKind::Brush);
  QRect inner = dr.adjusted(pw, pw, -pw, -pw);
  if (br && inner.isValid()) FillRectPixels(d, inner, br, d->st.rop2);
  if (pw > 0) {
    QImage* t = d->target();
    QRgb color = PenColor(d, pen);
    bool mono = d->monoTarget();
    QRegion clip = d->clipRegion();
    // The frame is the rectangle minus the inside. As a region it holds a corner pixel once, so
    // raster operations such as XOR do not cancel there. When the pen is too wide for an inside,
    // the frame takes the whole rectangle.
    QRegion frame = QRegion(dr) - QRegion(inner.isValid() ? inner : QRect());
    for (const QRect& c : frame)
      for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x) Plot(d, t, clip, x, y, color, d->st.rop2, mono);
    d->changed(dr);
  }
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  QPainterPath path;
  // Moving the edge in by half a pixel puts the centre of a thin outline on pixel centres, so it
  // stays inside the rectangle.
  path.addEllipse(QRectF(dr).adjusted(0.5, 0.5, -0.5, -0.5));
  FillAndStroke(d, path, true);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, l, t, r, b);
  QPainterPath path;
  // Windows gives the full width and height of the corner ellipse and Qt wants radii, hence the
  // halves.
  path.addRoundedRect(QRectF(dr).adjusted(0.5, 0.5, -0.5, -0.5), ScaleX(d, w) / 2.0, ScaleY(d, h) / 2.0);
  FillAndStroke(d, path, true);
  return TRUE;
}

// Fills a logical rectangle with plain copying, whatever raster operation is set on the DC. Thanks
// to BrushOf, a system colour index plus one works as the brush.
int FillRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  DC* d = DcFromHandle(hdc);
  Brush* br = BrushOf(hbr);
  if (!d || !r || !br) return 0;
  FillRectPixels(d, LogicalToDevice(d, r->left, r->top, r->right, r->bottom), br, R2_COPYPEN);
  return 1;
}

// Draws four sides, one device pixel thick under whatever mapping is set. The corners are painted
// twice, which does no harm because the brush is copied and not combined.
int FrameRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  DC* d = DcFromHandle(hdc);
  Brush* br = BrushOf(hbr);
  if (!d || !r || !br) return 0;
  QRect dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  if (dr.isEmpty()) return 1;
  FillRectPixels(d, QRect(dr.left(), dr.top(), dr.width(), 1), br, R2_COPYPEN);
  FillRectPixels(d, QRect(dr.left(), dr.bottom(), dr.width(), 1), br, R2_COPYPEN);
  FillRectPixels(d, QRect(dr.left(), dr.top(), 1, dr.height()), br, R2_COPYPEN);
  FillRectPixels(d, QRect(dr.right(), dr.top(), 1, dr.height()), br, R2_COPYPEN);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* r) {
  if (!r) return FALSE;
  // Inverting the destination twice restores it, so the same call removes the effect.
  return PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

// Draws a dotted frame by XOR with white, so a second call with the same rectangle takes it away
// again. Every other pixel is touched, counted from the top-left corner.
BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  DC* d = DcFromHandle(hdc);
  if (!d || !r || !d->target()) return FALSE;
  QRect dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  QImage* t = d->target();
  QRegion clip = d->clipRegion();
  bool mono = d->monoTarget();
  for (int x = dr.left(); x <= dr.right(); ++x)
    if (((x - dr.left()) & 1) == 0) {
      Plot(d, t, clip, x, dr.top(), kWhite, R2_XORPEN, mono);
      Plot(d, t, clip, x, dr.bottom(), kWhite, R2_XORPEN, mono);
    }
  // The vertical sides leave out the first and last rows, which the horizontal sides have already
  // handled; a corner inverted twice would vanish.
  for (int y = dr.top() + 1; y < dr.bottom(); ++y)
    if (((y - dr.top()) & 1) == 0) {
      Plot(d, t, clip, dr.left(), y, kWhite, R2_XORPEN, mono);
      Plot(d, t, clip, dr.right(), y, kWhite, R2_XORPEN, mono);
    }
  d->changed(dr);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return FALSE;
  // The rectangle is put in order by the mapping, so a negative width or height covers the area on
  // the other side of the starting point.
  QRect dr = LogicalToDevice(d, x, y, x + w, y + h);
  // The third byte of the operation is its truth table: PATCOPY is 0x00F00021 and gives 0xF0.
  BYTE code = BYTE(rop >> 16);
  Brush* br = GdiAs<Brush>(d->st.brush, GdiKind::Brush);
  QImage* t = d->target();
  bool mono = d->monoTarget();
  QRegion clip = d->clipRegion() & dr;
  for (const QRect& c : clip)
    for (int yy = c.top(); yy <= c.bottom(); ++yy) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(yy));
      for (int xx = c.left(); xx <= c.right(); ++xx) {
        QRgb p = (br && br->style != BS_NULL) ? BrushPixel(d, br, xx, yy, mono) : kWhite;
        // The source is given as 0, since this call has none; operations that depend on one belong
        // in BitBlt.
        line[xx] = Rop3(code, p, 0, line[xx]);
        if (mono) line[xx] = MonoOf(line[xx]);
      }
    }
  d->changed(dr);
  return TRUE;
}

// --- text -------------------------------------------------------------------------------------

namespace {
// Places a string according to the DC's alignment flags and hands it to DrawTextAt. Alignment is
// worked out in device pixels, after the reference point has been mapped.
void TextAt(DC* d, int x, int y, const QString& s, const QRect* clipTo, bool opaque) {
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  int w = TextWidth(d, f, s);
  UINT a = d->st.textAlign;
  // With TA_UPDATECP the current position is used, and the x and y arguments are ignored.
  QPoint p = (a & TA_UPDATECP) ? ToDevice(d, d->st.pos.x, d->st.pos.y) : ToDevice(d, x, y);
  int dx = p.x(), dy = p.y();
  // TA_CENTER contains the bit of TA_RIGHT, so the whole value is compared, and tested first.
  // TA_BASELINE and TA_BOTTOM are related in the same way below.
  if ((a & TA_CENTER) == TA_CENTER)
    dx -= w / 2;
  else if (a & TA_RIGHT)
    dx -= w;
  if ((a & TA_BASELINE) == TA_BASELINE)
    dy -= m.ascent;
  else if (a & TA_BOTTOM)
    dy -= m.height;
  DrawTextAt(d, dx, dy, s, clipTo, opaque);
  if (a & TA_UPDATECP) {
    // The position moves to the far end of the text, to the left for right-aligned text, so the
    // next string continues there. It is stored in logical units.
    QPoint l = ToLogical(d, p.x() + ((a & TA_RIGHT) ? -w : w), p.y());
    d->st.pos.x = l.x();
  }
}
}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR s, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s || n < 0) return FALSE;
  // The background box is painted when the DC's mode is OPAQUE.
  TextAt(d, x, y, FromCp1252(s, n), nullptr, d->st.bkMode == OPAQUE);
  return TRUE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT opt, const RECT* r, LPCSTR s, UINT n, const INT* dx) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  (void)dx;
  QRect dr;
  if (r) dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  if ((opt & ETO_OPAQUE) && r) {
    // A brush on the stack is enough here, because the fill takes a pointer and needs no handle.
    Brush tmp;
    tmp.color = d->st.bkColor;
    FillRectPixels(d, dr, &tmp, R2_COPYPEN);
  }
  // When ETO_OPAQUE has already painted the rectangle, the text's own background box is left out.
  if (s && n)
    TextAt(d, x, y, FromCp1252(s, int(n)), (opt & ETO_CLIPPED) && r ? &dr : nullptr,
           d->st.bkMode == OPAQUE && !(opt & ETO_OPAQUE));
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  DC* d = DcFromHandle(hdc);
  if (!d || !tm) return FALSE;
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  memset(tm, 0, sizeof *tm);
  // Metrics are in logical units of the DC.
  auto ly = [&](int v) { return int(std::lround(double(v) * std::abs(d->st.winExt.cy) / std::max(1, std::abs(int(d->st.vpExt.cy))))); };
  // The reverse of ScaleX: device pixels back to logical units, with the same guard against a zero
  // divisor.
  auto lx = [&](int v) { return int(std::lround(double(v) * std::abs(d->st.winExt.cx) / std::max(1, std::abs(int(d->st.vpExt.cx))))); };
  tm->tmHeight = ly(m.height);
  tm->tmAscent = ly(m.ascent);
  tm->tmDescent = ly(m.descent);
  tm->tmInternalLeading = ly(m.internalLeading);
  tm->tmExternalLeading = ly(m.externalLeading);
  tm->tmAveCharWidth = lx(m.ave);
  tm->tmMaxCharWidth = lx(m.max);
  // A weight of zero is reported as normal, the weight that Realise uses for it.
  tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  QString fam = MapFace(f->lf.lfFaceName);
  // The added bit marks a font of variable pitch; despite its name, TMPF_FIXED_PITCH is set when
  // the pitch is not fixed.
  tm->tmPitchAndFamily = BYTE(fam.contains("Mono") ? FF_MODERN : (fam.contains("Serif") ? FF_ROMAN | 1 : FF_SWISS | 1));
  tm->tmCharSet = f->lf.lfCharSet;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR s, int n, LPSIZE sz) {
  DC* d = DcFromHandle(hdc);
  if (!d || !sz || n < 0 || (n > 0 && !s)) return FALSE;
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  // An empty string has width 0 but still reports the height of the font, and its pointer may be
  // null.
  int w = n ? TextWidth(d, f, FromCp1252(s, n)) : 0;
  sz->cx = LONG(std::lround(double(w) * std::abs(d->st.winExt.cx) / std::max(1, std::abs(int(d->st.vpExt.cx)))));
  sz->cy = LONG(std::lround(double(m.height) * std::abs(d->st.winExt.cy) / std::max(1, std::abs(int(d->st.vpExt.cy)))));
  return TRUE;
}
BOOL GetTextExtentPointA(HDC hdc, LPCSTR s, int n, LPSIZE sz) { return GetTextExtentPoint32A(hdc, s, n, sz); }

int GetTextFaceA(HDC hdc, int c, LPSTR name) {
  DC* d = DcFromHandle(hdc);
  if (!d) return 0;
  Font* f = CurrentFont(d);
  int len = int(strlen(f->lf.lfFaceName));
  // Without a buffer the result counts the terminator, as a size to allocate; with one, the return
  // value below leaves it out.
  if (!name) return len + 1;
  if (c <= 0) return 0;
  // The name is cut to leave room for the terminator.
  int n = std::min(len, c - 1);
  memcpy(name, f->lf.lfFaceName, size_t(n));
  name[n] = 0;
  return n;
}

namespace {

// Expands tabs to the next multiple of the tab width (in pixels).
QString ExpandTabs(const QString& s, int tabPx, const QFontMetrics& fm) {
  QString out;
  int x = 0;
  for (QChar c : s) {
    if (c == '\t') {
      // A tab moves on to the next stop even when it already stands on one: with stops 40 apart,
      // 50 goes to 80 and 80 goes to 120.
      int next = tabPx > 0 ? (x / tabPx + 1) * tabPx : x;
      while (x < next) {
        out += ' ';
        int sp = fm.horizontalAdvance(' ');
        // A space without width would keep this loop from ending.
        if (sp <= 0) break;
        x += sp;
      }
    } else {
      out += c;
      x += fm.horizontalAdvance(c);
    }
  }
  return out;
}

}  // namespace

// Lays out the text as lines, measures them, and then either stores the size in r for DT_CALCRECT
// or draws them. Layout is done in device pixels while the height returned is logical. The line
// steps come in a fixed order: prefixes are removed, tabs expanded and words wrapped, so widths
// are measured on the text as drawn.
int DrawTextExA(HDC hdc, LPSTR text, int n, LPRECT r, UINT fmt, LPDRAWTEXTPARAMS params) {
  DC* d = DcFromHandle(hdc);
  if (!d || !text || !r) return 0;
  if (n < 0) n = int(strlen(text));
  QString s = FromCp1252(text, n);
  Font* f = CurrentFont(d);
  QFont q = Realise(d, f);
  QFontMetrics fm(q);
  Metrics m = MetricsOf(d, f);
  int lineH = m.height + ((fmt & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  // Prefix characters: "&x" underlines x (drawn without the underline here), "&&" is "&".
  if (!(fmt & DT_NOPREFIX)) {
    QString o;
    for (int i = 0; i < s.size(); ++i) {
      if (s[i] == '&' && i + 1 < s.size()) {
        // Skipping the first ampersand and appending what follows handles both cases: "&File"
        // gives "File" and "a&&b" gives "a&b". A lone one at the end is dropped.
        ++i;
      } else if (s[i] == '&') {
        continue;
      }
      o += s[i];
    }
    s = o;
  }
  // With DT_TABSTOP the second byte of the format holds the tab width in characters, so 0x0480
  // means 4. A length in params takes precedence.
  int tabChars = (fmt & DT_TABSTOP) ? int((fmt >> 8) & 0xFF) : 8;
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  int tabPx = tabChars * m.ave;
  QRect dr = LogicalToDevice(d, r->left, r->top, r->right, r->bottom);
  int width = dr.width();
  std::vector<QString> lines;
  if (fmt & DT_SINGLELINE) {
    QString one = s;
    // A single line shows line breaks as spaces.
    one.replace('\r', ' ').replace('\n', ' ');
    lines.push_back((fmt & DT_EXPANDTABS) ? ExpandTabs(one, tabPx, fm) : one);
  } else {
    QString norm = s;
    // Pairs are replaced before single carriage returns; otherwise one Windows line end would
    // count as two.
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
    const QStringList paras = norm.split('\n');
    for (const QString& para0 : paras) {
      QString para = (fmt & DT_EXPANDTABS) ? ExpandTabs(para0, tabPx, fm) : para0;
      if (!(fmt & DT_WORDBREAK)) {
        lines.push_back(para);
        continue;
      }
      // Break at spaces so that each line fits; a word wider than the
      // rectangle stays whole on its own line.
      QString cur;
      int i = 0;
      while (i < para.size()) {
        int j = i;
        while (j < para.size() && para[j] != ' ') ++j;
        QString word = para.mid(i, j - i);
        QString trial = cur.isEmpty() ? word : cur + ' ' + word;
        // A word is added while the line with it still fits. With a width of 50 and two words of
        // 30, the first stays as the line and the second starts a new one. An empty line takes its
        // word without the test, so a word that is too wide cannot loop forever.
        if (!cur.isEmpty() && fm.horizontalAdvance(trial) > width) {
          lines.push_back(cur);
          cur = word;
        } else {
          cur = trial;
        }
        i = j;
        while (i < para.size() && para[i] == ' ') ++i;
        if (i > j && i == para.size() && !cur.isEmpty()) break;
      }
      // Stores the last, unfinished line; an empty paragraph adds a blank line this way.
      lines.push_back(cur);
    }
  }
  int maxW = 0;
  for (auto& l : lines) maxW = std::max(maxW, fm.horizontalAdvance(l));
  int totalH = int(lines.size()) * lineH;
  auto toLogicalH = [&](int v) {
    return int(std::lround(double(v) * std::abs(d->st.winExt.cy) / std::max(1, std::abs(int(d->st.vpExt.cy)))));
  };
  // Only measures. The top-left corner of r stays, the right edge follows the widest line and the
  // bottom the number of lines.
  if (fmt & DT_CALCRECT) {
    int lw = int(std::lround(double(maxW) * std::abs(d->st.winExt.cx) / std::max(1, std::abs(int(d->st.vpExt.cx)))));
    if ((fmt & DT_SINGLELINE) || !(fmt & DT_WORDBREAK) || lw > r->right - r->left)
      r->right = r->left + lw;
    else if (fmt & DT_WORDBREAK)
      r->right = r->left + lw;
    r->bottom = r->top + toLogicalH(totalH);
    return toLogicalH(totalH);
  }
  int y = dr.top();
  if (fmt & DT_SINGLELINE) {
    // Vertical placement applies to single lines; wrapped or multi-line text starts at the top.
    if (fmt & DT_VCENTER) y = dr.top() + (dr.height() - lineH) / 2;
    else if (fmt & DT_BOTTOM) y = dr.bottom() + 1 - lineH;
  }
  bool opaque = d->st.bkMode == OPAQUE;
  for (auto& l : lines) {
    int w = fm.horizontalAdvance(l);
    int x = dr.left();
    if (fmt & DT_CENTER) x = dr.left() + (width - w) / 2;
    else if (fmt & DT_RIGHT) x = dr.left() + width - w;
    // The lines are cut to the rectangle unless DT_NOCLIP is given.
    DrawTextAt(d, x, y, l, (fmt & DT_NOCLIP) ? nullptr : &dr, opaque);
    y += lineH;
  }
  return toLogicalH(totalH);
}

int DrawTextA(HDC hdc, LPCSTR text, int n, LPRECT r, UINT fmt) {
  // The cast is acceptable because DrawTextExA reads the text and does not write to it.
  return DrawTextExA(hdc, const_cast<LPSTR>(text), n, r, fmt, nullptr);
}

// Splits the string at its tabs, draws each piece with TextOutA and moves cx to the next stop.
// Stops count from origin, so a program can draw a line in several calls and keep its columns.
LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const INT* tabs, int origin) {
  DC* d = DcFromHandle(hdc);
  if (!d || !s || n < 0) return 0;
  Font* f = CurrentFont(d);
  Metrics m = MetricsOf(d, f);
  QFontMetrics fm(Realise(d, f));
  int cx = x;
  int start = 0;
  int tabIndex = 0;
  for (int i = 0; i <= n; ++i) {
    // The end of the string is treated like a tab, so the last piece is drawn as well.
    if (i == n || s[i] == '\t') {
      QString part = FromCp1252(s + start, i - start);
      TextOutA(hdc, cx, y, s + start, i - start);
      cx += fm.horizontalAdvance(part);
      if (i < n) {
        int next;
        if (nTabs <= 0 || !tabs) {
          int step = 8 * m.ave;
          next = origin + ((cx - origin) / step + 1) * step;
        } else if (nTabs == 1) {
          int step = std::max(1, tabs[0]);
          // A single stop is repeated as a step: with origin 0 and step 40, position 50 moves to
          // 80.
          next = origin + ((cx - origin) / step + 1) * step;
        } else {
          while (tabIndex < nTabs && origin + tabs[tabIndex] <= cx) ++tabIndex;
          // With several stops, the first one beyond the position is taken; after the last, a tab
          // is worth one space.
          next = tabIndex < nTabs ? origin + tabs[tabIndex] : cx + fm.horizontalAdvance(' ');
        }
        cx = next;
      }
      start = i + 1;
    }
  }
  // Packs the advance into the low word and the text height into the high word.
  return MAKELONG(WORD(cx - x), WORD(m.height));
}

// --- bitmaps ---------------------------------------------------------------------------------

namespace {

// Fills the bitmap's image from packed rows in its declared depth, top row first. CreateBitmap and
// SetBitmapBits pass the size of a complete bitmap, so there the stop at an incomplete row does
// not come into play.
void WriteBits(Bitmap* b, const BYTE* bits, size_t size) {
  int w = b->image.width(), h = b->image.height();
  size_t stride = size_t(b->widthBytes());
  for (int y = 0; y < h; ++y) {
    if ((size_t(y) + 1) * stride > size) break;
    const BYTE* row = bits + size_t(y) * stride;
    QRgb* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      switch (b->bpp) {
        // The leftmost pixel is the highest bit: 0x80 lights pixel 0 and 0x01 pixel 7.
        case 1: line[x] = (row[x / 8] & (0x80 >> (x % 8))) ? kWhite : kBlack; break;
        case 4: line[x] = kVga[(row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: line[x] = Pal8(row[x]); break;
        case 16: {
          // The low byte comes first, so the bytes 0x1F, 0x00 make 0x001F, which is full blue.
          WORD v = WORD(row[2 * x] | (row[2 * x + 1] << 8));
          line[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
          break;
        }
        case 24: line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: line[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
    }
  }
}

// Packs the image into rows of the declared depth. Depths below 24 bits lose colour detail: 4-bit
// pixels take the nearest standard colour and 8-bit pixels a place in the colour cube.
void ReadBits(const Bitmap* b, BYTE* bits, size_t size) {
  int w = b->image.width(), h = b->image.height();
  size_t stride = size_t(b->widthBytes());
  for (int y = 0; y < h; ++y) {
    if ((size_t(y) + 1) * stride > size) break;
    BYTE* row = bits + size_t(y) * stride;
    // Pixels of 1 and 4 bits are ORed in, so the row must start at zero; padding bytes come out as
    // zero too.
    memset(row, 0, stride);
    const QRgb* line = reinterpret_cast<const QRgb*>(b->image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      QRgb p = line[x];
      switch (b->bpp) {
        case 1:
          // Device bitmaps set the bit for whatever is not pure black, even a very dark grey.
          if (p & 0xFFFFFF) row[x / 8] |= BYTE(0x80 >> (x % 8));
          break;
        case 4: row[x / 2] |= BYTE(Nearest(kVga, 16, p) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = BYTE(Index8(p)); break;
        case 16: {
          WORD v = WORD(((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3));
          row[2 * x] = BYTE(v);
          row[2 * x + 1] = BYTE(v >> 8);
          break;
        }
        case 24:
          row[3 * x] = BYTE(qBlue(p));
          row[3 * x + 1] = BYTE(qGreen(p));
          row[3 * x + 2] = BYTE(qRed(p));
          break;
        default:
          row[4 * x] = BYTE(qBlue(p));
          row[4 * x + 1] = BYTE(qGreen(p));
          row[4 * x + 2] = BYTE(qRed(p));
          row[4 * x + 3] = 0;
          break;
      }
    }
  }
}

// Brings a requested depth to one that the row functions handle. Two planes of 8 bits arrive as 16
// and stay; a depth of 15 becomes 32.
int NormalBpp(int bpp) {
  switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: return bpp;
    default: return bpp <= 1 ? 1 : 32;
  }
}

}  // namespace

// Creates a bitmap, black unless bits are given. The bits must cover the whole bitmap in the depth
// chosen here, because the size handed to WriteBits is worked out from the new bitmap and not from
// the caller.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  EnsureApp();
  InitStock();
  if (w == 0 || h == 0) return G().monoStock;
  int depth = NormalBpp(int(planes * bpp));
  Bitmap* b = NewBitmap(w, std::abs(h), depth);
  if (!b) return nullptr;
  if (bits) WriteBits(b, static_cast<const BYTE*>(bits), size_t(b->widthBytes()) * size_t(b->image.height()));
  return static_cast<HBITMAP>(b->handle);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  DC* d = DcFromHandle(hdc);
  if (!d) return nullptr;
  if (w == 0 || h == 0) return CreateBitmap(0, 0, 1, 1, nullptr);
  // The depth follows the DC's present target, so the same call gives different results before and
  // after a colour bitmap is selected into a memory DC.
  Bitmap* b = NewBitmap(w, h, d->monoTarget() ? 1 : 32);
  return b ? static_cast<HBITMAP>(b->handle) : nullptr;
}

LONG GetBitmapBits(HBITMAP h, LONG cb, LPVOID out) {
  Bitmap* b = GdiAs<Bitmap>(h, GdiKind::Bitmap);
  if (!b || cb <= 0 || !out) return 0;
  size_t total = size_t(b->widthBytes()) * size_t(b->image.height());
  size_t n = std::min(total, size_t(cb));
  std::vector<BYTE> tmp(total);
  ReadBits(b, tmp.data(), total);
  // Copies the part the caller has room for; the count returned is in bytes.
  memcpy(out, tmp.data(), n);
  return LONG(n);
}

LONG SetBitmapBits(HBITMAP h, DWORD cb, const void* bits) {
  Bitmap* b = GdiAs<Bitmap>(h, GdiKind::Bitmap);
  if (!b || !bits) return 0;
  size_t total = size_t(b->widthBytes()) * size_t(b->image.height());
  std::vector<BYTE> tmp(total);
  // With fewer bytes than the bitmap holds, the rest of the buffer must contain the present
  // pixels, or writing it back would blacken them.
  ReadBits(b, tmp.data(), total);
  size_t n = std::min(total, size_t(cb));
  memcpy(tmp.data(), bits, n);
  WriteBits(b, tmp.data(), total);
  return LONG(n);
}

namespace {

// A parsed device-independent image (any supported depth) as RGB32.
struct Dib {
  int width = 0, height = 0, bpp = 0;
  // True when the first row in memory is the top of the picture, which a negative height in the
  // header announces.
  bool topDown = false;
  // Filled for depths up to 8 bits; deeper pixels carry their colours themselves.
  std::vector<QRgb> colors;
  size_t stride = 0;
};

// Reads the header into a Dib and, if asked, gives the distance from the header to pixels that
// follow it directly. It does not look at the pixels, so callers have to check that these are long
// enough.
bool ParseHeader(const BITMAPINFO* bmi, UINT usage, Dib* out, size_t* headerBytes) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return false;
  // Bit masks make sense for 16 and 32 bits; the run-length formats are refused.
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 32 || h.biBitCount == 16)))
    return false;
  if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 || h.biHeight > 32767) return false;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
  }
  out->width = h.biWidth;
  out->height = std::abs(h.biHeight);
  out->topDown = h.biHeight < 0;
  out->bpp = h.biBitCount;
  // Row length rounded up to a multiple of four bytes: 5 pixels of 1 bit give 36 / 32 = 1 word, so
  // 4 bytes.
  out->stride = ((size_t(out->width) * out->bpp + 31) / 32) * 4;
  size_t ncolors = 0;
  if (out->bpp <= 8) {
    ncolors = h.biClrUsed ? std::min<size_t>(h.biClrUsed, size_t(1) << out->bpp) : (size_t(1) << out->bpp);
    const RGBQUAD* q = bmi->bmiColors;
    // The table is found through the header's own size, so longer header versions work as well.
    const BYTE* base = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    for (size_t i = 0; i < ncolors; ++i) {
      if (usage == DIB_PAL_COLORS) {
        out->colors.push_back(kVga[i % 16]);
      } else {
        const BYTE* e = base + 4 * i;
        out->colors.push_back(qRgb(e[2], e[1], e[0]));
      }
    }
    (void)q;
  }
  size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
  // Palette tables hold 2-byte indexes where colour tables hold 4-byte entries.
  if (headerBytes) *headerBytes = h.biSize + masks + ncolors * (usage == DIB_PAL_COLORS ? 2 : 4);
  return true;
}

QRgb DibPixel(const Dib& d, const BYTE* row, int x) {
  switch (d.bpp) {
    case 1: {
      int i = (row[x / 8] >> (7 - x % 8)) & 1;
      // An index beyond a short table falls back to white or black here, and to black for the
      // deeper formats.
      return size_t(i) < d.colors.size() ? d.colors[size_t(i)] : (i ? kWhite : kBlack);
    }
    case 4: {
      int i = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
      return size_t(i) < d.colors.size() ? d.colors[size_t(i)] : kBlack;
    }
    case 8: return size_t(row[x]) < d.colors.size() ? d.colors[row[x]] : kBlack;
    case 16: {
      WORD v = WORD(row[2 * x] | (row[2 * x + 1] << 8));
      return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    case 24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
  }
}

// Rows [start, start + lines) of the image (counted from the bottom for a
// bottom-up image) into dest, which has the image's size.
int DibToImage(const Dib& d, const BYTE* bits, size_t avail, UINT start, UINT lines, QImage* dest) {
  int done = 0;
  for (UINT k = 0; k < lines; ++k) {
    size_t src = size_t(k);
    // A row is read only if it lies completely within avail. Together with the height test below,
    // this bounds both the source and the destination.
    if ((src + 1) * d.stride > avail) break;
    int scan = int(start + k);  // scan line number of the DIB
    if (scan >= d.height) break;
    int y = d.topDown ? scan : d.height - 1 - scan;
    const BYTE* row = bits + src * d.stride;
    QRgb* line = reinterpret_cast<QRgb*>(dest->scanLine(y));
    for (int x = 0; x < d.width; ++x) line[x] = DibPixel(d, row, x);
    ++done;
  }
  return done;
}

// The colour table that GetDIBits writes out. It must agree with the way the pixels are indexed:
// kVga for 4 bits and the order of Pal8 for 8. Deeper formats get an empty table.
std::vector<QRgb> StandardColors(int bpp) {
  std::vector<QRgb> c;
  if (bpp == 1) c = {kBlack, kWhite};
  if (bpp == 4) c.assign(kVga, kVga + 16);
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) c.push_back(Pal8(i));
  return c;
}

}  // namespace

// Copies rows of a bitmap out as a DIB, or fills in the header when bits is null. Programs usually
// call it twice, first to learn biSizeImage and then with a buffer of that size.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  Bitmap* b = GdiAs<Bitmap>(hbm, GdiKind::Bitmap);
  if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  (void)hdc;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  // A zero bit count means the caller wants to know the format: the header is filled from the
  // bitmap and no colour table is written.
  if (!bits && h.biBitCount == 0) {
    // Describe the bitmap.
    h.biWidth = b->image.width();
    h.biHeight = b->image.height();
    h.biPlanes = 1;
    h.biBitCount = WORD(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4 * size_t(h.biHeight));
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return 1;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (h.biCompression != BI_RGB) return 0;
  int w = b->image.width(), ht = b->image.height();
  if (h.biWidth != 0 && h.biWidth != w) {
    // The caller's width decides the row layout; it must be the bitmap's.
    if (bits) return 0;
  }
  bool topDown = h.biHeight < 0;
  h.biWidth = w;
  // The caller's row order is kept while the height itself is taken from the bitmap.
  h.biHeight = topDown ? -ht : ht;
  h.biPlanes = 1;
  size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  h.biSizeImage = DWORD(stride * size_t(ht));
  std::vector<QRgb> colors = StandardColors(bpp);
  if (bpp <= 8) {
    for (size_t i = 0; i < colors.size(); ++i) {
      if (usage == DIB_PAL_COLORS) {
        reinterpret_cast<WORD*>(bmi->bmiColors)[i] = WORD(i);
      } else {
        bmi->bmiColors[i] = RGBQUAD{BYTE(qBlue(colors[i])), BYTE(qGreen(colors[i])), BYTE(qRed(colors[i])), 0};
      }
    }
    h.biClrUsed = 0;
  }
  if (!bits) return int(std::min<UINT>(lines, UINT(ht)));
  int done = 0;
  auto* out = static_cast<BYTE*>(bits);
  for (UINT k = 0; k < lines; ++k) {
    int scan = int(start + k);
    if (scan >= ht) break;
    // Row 0 of the output is the line named by start, counted from the bottom unless the caller
    // asked for top-down rows.
    int y = topDown ? scan : ht - 1 - scan;
    BYTE* row = out + size_t(k) * stride;
    memset(row, 0, stride);
    const QRgb* line = reinterpret_cast<const QRgb*>(b->image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      QRgb p = line[x];
      switch (bpp) {
        case 1:
          // A DIB takes the nearer of black and white, so dark grey stays black here although
          // ReadBits would make it white.
          if (Nearest(colors.data(), 2, p)) row[x / 8] |= BYTE(0x80 >> (x % 8));
          break;
        case 4: row[x / 2] |= BYTE(Nearest(colors.data(), 16, p) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = BYTE(Index8(p)); break;
        case 16: {
          WORD v = WORD(((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3));
          row[2 * x] = BYTE(v);
          row[2 * x + 1] = BYTE(v >> 8);
          break;
        }
        case 24:
          row[3 * x] = BYTE(qBlue(p));
          row[3 * x + 1] = BYTE(qGreen(p));
          row[3 * x + 2] = BYTE(qRed(p));
          break;
        default:
          row[4 * x] = BYTE(qBlue(p));
          row[4 * x + 1] = BYTE(qGreen(p));
          row[4 * x + 2] = BYTE(qRed(p));
          break;
      }
    }
    ++done;
  }
  return done;
}

// Copies DIB rows into an existing bitmap and returns how many were read. A DIB of the bitmap's
// own size goes straight into its image; another size passes through a temporary image.
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  Bitmap* b = GdiAs<Bitmap>(hbm, GdiKind::Bitmap);
  Dib d;
  if (!b || !bits || !ParseHeader(bmi, usage, &d, nullptr)) return 0;
  (void)hdc;
  if (d.width != b->image.width() || d.height != b->image.height()) {
    // Rows of another size land at the top-left corner, clipped.
    QImage tmp(d.width, d.height, QImage::Format_RGB32);
    tmp.fill(kBlack);
    int n = DibToImage(d, static_cast<const BYTE*>(bits), d.stride * lines, start, lines, &tmp);
    QPainter p(&b->image);
    p.drawImage(0, 0, tmp);
    // The painter has to let go of the image before its pixels are changed one by one.
    p.end();
    if (b->mono())
      for (int y = 0; y < b->image.height(); ++y)
        for (int x = 0; x < b->image.width(); ++x) b->image.setPixel(x, y, MonoOf(b->image.pixel(x, y)));
    return n;
  }
  int n = DibToImage(d, static_cast<const BYTE*>(bits), d.stride * lines, start, lines, &b->image);
  if (b->mono())
    for (int y = 0; y < b->image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
      for (int x = 0; x < b->image.width(); ++x) line[x] = MonoOf(line[x]);
    }
  return n;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage) {
  if (!bmih) return nullptr;
  DC* d = DcFromHandle(hdc);
  int w = bmih->biWidth, h = std::abs(bmih->biHeight);
  Bitmap* b = NewBitmap(w, h, d && d->monoTarget() ? 1 : 32);
  if (!b) return nullptr;
  HBITMAP hb = static_cast<HBITMAP>(b->handle);
  // Without CBM_INIT the new bitmap stays black.
  if ((init & CBM_INIT) && bits && bmi) SetDIBits(hdc, hb, 0, UINT(h), bits, bmi, usage);
  return hb;
}

namespace {

// The source pixels of a blit, already in the destination's form.
struct Source {
  const QImage* img = nullptr;
  bool mono = false;
  // The source DC's background colour, which decides what becomes white when colour is copied to
  // monochrome.
  COLORREF bk = 0xFFFFFF;
};

// Applies the Windows rule for mixed depths. Colour to monochrome: pixels equal to the source's
// background turn white and the others black. Monochrome to colour: set pixels take the
// destination's background colour and clear ones its text colour. Programs build transparency
// masks this way.
QRgb Convert(const Source& s, QRgb p, bool monoDest, DC* dest) {
  if (monoDest && !s.mono) return (Rgb24(p) == Rgb24(ToRgb(s.bk))) ? kWhite : kBlack;
  if (!monoDest && s.mono) return (p & 0xFFFFFF) ? ToRgb(dest->st.bkColor) : ToRgb(dest->st.textColor);
  return Rgb24(p);
}

// Reduces the source pixels that fall on one destination pixel to a single colour. AND keeps dark
// details, OR keeps light ones, and HALFTONE averages. The list must hold at least one pixel.
QRgb Combine(int mode, const std::vector<QRgb>& v) {
  if (v.size() == 1) return v[0];
  switch (mode) {
    case BLACKONWHITE: {
      uint32_t r = 0xFFFFFF;
      for (QRgb p : v) r &= p;
      return 0xFF000000u | r;
    }
    case WHITEONBLACK: {
      uint32_t r = 0;
      for (QRgb p : v) r |= p;
      return 0xFF000000u | (r & 0xFFFFFF);
    }
    case HALFTONE: {
      long R = 0, Gg = 0, B = 0;
      for (QRgb p : v) {
        R += qRed(p);
        Gg += qGreen(p);
        B += qBlue(p);
      }
      long n = long(v.size());
      // Half the count is added to round: 0 and 255 give 256 / 2 = 128.
      return qRgb(int((R + n / 2) / n), int((Gg + n / 2) / n), int((B + n / 2) / n));
    }
    default: return v[0];
  }
}

// Stretches (or copies) src into the device rectangle dr of dest with a ROP3.
void Blit(DC* dest, const QRect& dr, bool mirrorX, bool mirrorY, const Source* src, const QRect& sr, DWORD rop,
          int stretchMode) {
  QImage* t = dest->target();
  if (!t || dr.isEmpty()) return;
  BYTE code = BYTE(rop >> 16);
  bool useS = UsesSource(code) && src && src->img;
  bool useP = UsesPattern(code);
  bool mono = dest->monoTarget();
  Brush* br = GdiAs<Brush>(dest->st.brush, GdiKind::Brush);
  QImage srcCopy;
  const QImage* simg = useS ? src->img : nullptr;
  // Source and destination may be the same image, as when a window scrolls its contents. Reading
  // from a copy keeps the loop from picking up pixels it has already overwritten.
  if (simg == t) {
    srcCopy = t->copy();
    simg = &srcCopy;
  }
  QRegion clip = dest->clipRegion() & dr;
  int dw = dr.width(), dh = dr.height(), sw = sr.width(), sh = sr.height();
  std::vector<QRgb> samples;
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      int iy = y - dr.top();
      // A mirrored axis counts from the far edge; the destination is still visited in normal
      // order.
      if (mirrorY) iy = dh - 1 - iy;
      for (int x = c.left(); x <= c.right(); ++x) {
        int ix = x - dr.left();
        if (mirrorX) ix = dw - 1 - ix;
        QRgb S = 0, P = 0;
        if (useS) {
          // Source span that maps onto this destination pixel.
          int sx0 = sr.left() + int(int64_t(ix) * sw / dw), sx1 = sr.left() + int(int64_t(ix + 1) * sw / dw);
          int sy0 = sr.top() + int(int64_t(iy) * sh / dh), sy1 = sr.top() + int(int64_t(iy + 1) * sh / dh);
          // When enlarging, a span can come out empty: with 2 source pixels over 4, the first
          // destination pixel gets 0 to 0, which is widened to pixel 0. When shrinking 4 to 2, the
          // second gets pixels 2 and 3.
          if (sx1 <= sx0) sx1 = sx0 + 1;
          if (sy1 <= sy0) sy1 = sy0 + 1;
          samples.clear();
          // COLORONCOLOR drops the surplus pixels, and without shrinking there is a single one, so
          // the first sample is enough.
          bool one = stretchMode == COLORONCOLOR || (sw <= dw && sh <= dh);
          for (int yy = sy0; yy < sy1; ++yy) {
            for (int xx = sx0; xx < sx1; ++xx) {
              // Places outside the source image count as black, so a source rectangle may extend
              // past its edges.
              QRgb v = (xx >= 0 && yy >= 0 && xx < simg->width() && yy < simg->height()) ? simg->pixel(xx, yy) : kBlack;
              // Samples are brought to the destination's form before they are combined.
              samples.push_back(Convert(*src, v, mono, dest));
              if (one) break;
            }
            if (one) break;
          }
          S = Combine(stretchMode, samples);
        }
        if (useP) P = (br && br->style != BS_NULL) ? BrushPixel(dest, br, x, y, mono) : kBlack;
        QRgb r = Rop3(code, P, S, line[x]);
        line[x] = mono ? MonoOf(r) : r;
      }
    }
  dest->changed(dr);
}

}  // namespace

// Copies between two DCs with separate mappings. Both rectangles are put in order first, and the
// mirroring lost by this is kept in two flags. The source DC may be missing if the operation does
// not use it.
BOOL StretchBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop) {
  DC* d = DcFromHandle(hdcDest);
  if (!d) return FALSE;
  DC* s = DcFromHandle(hdcSrc);
  BYTE code = BYTE(rop >> 16);
  if (UsesSource(code) && (!s || !s->target())) return FALSE;
  QPoint a = ToDevice(d, xd, yd), b = ToDevice(d, xd + wd, yd + hd);
  bool mx = (b.x() < a.x()), my = (b.y() < a.y());
  QRect dr(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  Source src;
  QRect sr;
  if (s) {
    QPoint sa = ToDevice(s, xs, ys), sb = ToDevice(s, xs + ws, ys + hs);
    // Mirroring on both sides cancels out.
    if (sb.x() < sa.x()) mx = !mx;
    if (sb.y() < sa.y()) my = !my;
    sr = QRect(QPoint(std::min(sa.x(), sb.x()), std::min(sa.y(), sb.y())), QSize(std::abs(sb.x() - sa.x()), std::abs(sb.y() - sa.y())));
    src.img = s->target();
    src.mono = s->monoTarget();
    src.bk = s->st.bkColor;
    // An empty source leaves nothing to copy, and returning here also keeps Blit from sampling a
    // span of zero size.
    if (sr.isEmpty() && UsesSource(code)) return TRUE;
  }
  Blit(d, dr, mx, my, s ? &src : nullptr, sr, rop, d->st.stretchMode);
  return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int x1, int y1, DWORD rop) {
  // The same logical size is used on both sides, so pixels are stretched only if the two mappings
  // differ.
  return StretchBlt(hdc, x, y, w, h, src, x1, y1, w, h, rop);
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  DC* d = DcFromHandle(hdc);
  Dib dib;
  if (!d || !bits || !ParseHeader(bmi, usage, &dib, nullptr)) return 0;
  QImage img(dib.width, dib.height, QImage::Format_RGB32);
  img.fill(kBlack);
  // The whole DIB is decoded to 32 bits first, so the blit itself does not need to know the
  // format.
  DibToImage(dib, static_cast<const BYTE*>(bits), dib.stride * size_t(dib.height), 0, UINT(dib.height), &img);
  // Source coordinates of a DIB count from its bottom-left corner when bottom-up.
  int top = dib.topDown ? ys : dib.height - ys - hs;
  Source src;
  src.img = &img;
  src.mono = false;
  QPoint a = ToDevice(d, xd, yd), b = ToDevice(d, xd + wd, yd + hd);
  // Mirrored if just one of the two sides runs backwards.
  bool mx = (b.x() < a.x()) != (ws < 0), my = (b.y() < a.y()) != (hs < 0);
  QRect dr(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
  QRect sr(std::min(xs, xs + ws), std::min(top, top + hs), std::abs(ws), std::abs(hs));
  if (sr.isEmpty()) return 0;
  Blit(d, dr, mx, my, &src, sr, rop, d->st.stretchMode);
  return std::abs(hs);
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  (void)start;
  (void)lines;
  // Uses one size for source and destination, in other words a stretch with factor one.
  return StretchDIBits(hdc, xd, yd, int(w), int(h), xs, ys, int(w), int(h), bits, bmi, usage, SRCCOPY);
}

// Reads a bitmap resource, checks its measures against the resource size and builds a bitmap from
// it. Null is returned when a step fails, before a bitmap has been made.
HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name) {
  HRSRC r = FindResourceA(inst, name, RT_BITMAP);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(inst, r);
  const BYTE* data = static_cast<const BYTE*>(LockResource(g));
  DWORD size = SizeofResource(inst, r);
  if (!data || size < 14 + sizeof(BITMAPINFOHEADER)) return nullptr;
  size_t off = 0;
  DWORD offBits = 0;
  if (data[0] == 'B' && data[1] == 'M') {
    offBits = DWORD(data[10] | (data[11] << 8) | (data[12] << 16) | (DWORD(data[13]) << 24));
    off = 14;
  }
  // The header is read field by field (little-endian).
  auto u32 = [&](size_t o) { return DWORD(data[o] | (data[o + 1] << 8) | (data[o + 2] << 16) | (DWORD(data[o + 3]) << 24)); };
  auto u16 = [&](size_t o) { return WORD(data[o] | (data[o + 1] << 8)); };
  if (off + sizeof(BITMAPINFOHEADER) > size) return nullptr;
  DWORD hsize = u32(off);
  // The header has to be at least the 40-byte form, since the fields read below lie within it.
  if (hsize < 40 || off + hsize > size) return nullptr;
  // Room for the header and 256 colours, the most that an 8-bit image can have; ncolors is capped
  // accordingly.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
  BITMAPINFOHEADER hdr{};
  // Longer headers are cut to the basic form, and ParseHeader looks for the colours right behind
  // that size.
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = LONG(u32(off + 4));
  hdr.biHeight = LONG(u32(off + 8));
  hdr.biPlanes = u16(off + 12);
  hdr.biBitCount = u16(off + 14);
  hdr.biCompression = u32(off + 16);
  hdr.biSizeImage = u32(off + 20);
  hdr.biClrUsed = u32(off + 32);
  memcpy(info.data(), &hdr, sizeof hdr);
  size_t ncolors = hdr.biBitCount <= 8 ? (hdr.biClrUsed ? std::min<size_t>(hdr.biClrUsed, size_t(1) << hdr.biBitCount) : size_t(1) << hdr.biBitCount) : 0;
  size_t ctab = off + hsize;
  if (ctab + ncolors * 4 > size) return nullptr;
  memcpy(info.data() + sizeof hdr, data + ctab, ncolors * 4);
  Dib dib;
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  if (!ParseHeader(bmi, DIB_RGB_COLORS, &dib, nullptr)) return nullptr;
  size_t bitsAt = offBits ? offBits : ctab + ncolors * 4;
  // The order of the two tests matters: once bitsAt is known not to exceed size, the subtraction
  // cannot wrap.
  if (bitsAt > size || dib.stride * size_t(dib.height) > size - bitsAt) return nullptr;
  // A two-colour black-and-white image becomes a monochrome bitmap.
  bool mono = dib.bpp == 1 && dib.colors.size() == 2 && Rgb24(dib.colors[0]) == kBlack && Rgb24(dib.colors[1]) == kWhite;
  EnsureApp();
  InitStock();
  // Other images become 32-bit bitmaps whatever their depth, so their table colours are kept
  // exactly.
  Bitmap* b = NewBitmap(dib.width, dib.height, mono ? 1 : 32);
  if (!b) return nullptr;
  DibToImage(dib, data + bitsAt, size - bitsAt, 0, UINT(dib.height), &b->image);
  return static_cast<HBITMAP>(b->handle);
}

// --- palettes -------------------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 4096) return nullptr;
  auto p = std::make_unique<Palette>();
  // The entries are copied, so the caller's structure is free afterwards.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(GdiRegister(std::move(p)));
}

// The same 256 colours that 8-bit bitmaps use, so an index means the same colour in both.
HPALETTE CreateHalftonePalette(HDC) {
  auto p = std::make_unique<Palette>();
  for (int i = 0; i < 256; ++i) {
    QRgb c = Pal8(i);
    p->entries.push_back(PALETTEENTRY{BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c)), 0});
  }
  return static_cast<HPALETTE>(GdiRegister(std::move(p)));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE h, BOOL) {
  DC* d = DcFromHandle(hdc);
  if (!d || !GdiAs<Palette>(h, GdiKind::Palette)) return nullptr;
  HGDIOBJ old = d->st.palette;
  // The palette is recorded for GetCurrentObject and for restoring it later; drawing here works in
  // direct colour and does not consult it.
  d->st.palette = h;
  ReapPending();
  return static_cast<HPALETTE>(old);
}

// Zero says that no entries had to be remapped, since there is no hardware palette; an unknown DC
// gives GDI_ERROR's value.
UINT RealizePalette(HDC hdc) { return DcFromHandle(hdc) ? 0 : UINT(-1); }

UINT GetPaletteEntries(HPALETTE h, UINT start, UINT n, LPPALETTEENTRY out) {
  Palette* p = GdiAs<Palette>(h, GdiKind::Palette);
  if (!p) return 0;
  // A null buffer asks for the number of entries.
  if (!out) return UINT(p->entries.size());
  UINT k = 0;
  // Stops at the end of the palette, so a request beyond it returns fewer entries, or none.
  for (; k < n && start + k < p->entries.size(); ++k) out[k] = p->entries[start + k];
  return k;
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, LPPALETTEENTRY) { return 0; }

UINT GetDIBColorTable(HDC hdc, UINT start, UINT n, RGBQUAD* out) {
  (void)hdc;
  (void)start;
  (void)n;
  (void)out;
  return 0;
}

BOOL UnrealizeObject(HGDIOBJ h) { return GdiFromHandle(h) != nullptr; }
BOOL GdiFlush() { return TRUE; }

namespace winui {
// Lends out the bitmap's image for reading. The pointer is good while the bitmap exists and must
// not be kept beyond DeleteObject.
const QImage* BitmapImage(HBITMAP h) {
  Bitmap* b = GdiAs<Bitmap>(h, GdiKind::Bitmap);
  return b ? &b->image : nullptr;
}
}  // namespace winui
