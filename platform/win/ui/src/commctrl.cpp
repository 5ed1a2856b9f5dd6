// Common controls: image lists, the tab control and the list view (large icons
// and report form).
// The controls draw themselves with the layer's own GDI into their windows.
#include "uiimpl.h"

#include <win/uiqt.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace winui {

namespace {

const QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255);

struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 1;
  int capacity = 0;
  COLORREF bk = CLR_NONE;
  std::vector<QImage> images;  // RGB32, cx by cy
  std::vector<QImage> masks;   // RGB32 black (opaque) and white (transparent)
  // Each image with its mask as alpha (0 or 255, so premultiplied is the
  // same), made again when the image or the mask changes.
  std::vector<QImage> drawn;
  std::vector<std::pair<qint64, qint64>> drawnOf;
  HBITMAP infoImage = nullptr, infoMask = nullptr;
};

std::map<uintptr_t, std::unique_ptr<ImageList>>& Lists() {
  static auto* m = new std::map<uintptr_t, std::unique_ptr<ImageList>>;
  return *m;
}
uintptr_t& NextList() {
  static uintptr_t n = 0x400000;
  return n;
}

ImageList* ListOf(HIMAGELIST h) {
  auto it = Lists().find(reinterpret_cast<uintptr_t>(h));
  return it == Lists().end() ? nullptr : it->second.get();
}

void Reserve(ImageList* l, size_t more) {
  while (size_t(l->capacity) < l->images.size() + more) l->capacity += std::max(1, l->grow);
}

QImage Opaque(int w, int h) {
  QImage m(w, h, QImage::Format_RGB32);
  m.fill(kBlack);
  return m;
}

void DropInfo(ImageList* l) {
  if (l->infoImage) DeleteObject(l->infoImage);
  if (l->infoMask) DeleteObject(l->infoMask);
  l->infoImage = l->infoMask = nullptr;
}

// Opaque pixels of a row of the alpha copy replace the destination's, the
// others keep it. Alpha is 0 or 255: its top bit spread over the word is
// the mask. Kept out of line: inlined, the restrict qualifiers are lost and
// the loop is not vectorised.
[[gnu::noinline]] void OverRow(QRgb* __restrict out, const QRgb* __restrict in, int n) {
  for (int k = 0; k < n; ++k) {
    QRgb v = in[k], m = QRgb(int32_t(v) >> 31);
    out[k] = (v & m) | (out[k] & ~m);
  }
}

const QImage& Drawn(ImageList* l, size_t i) {
  l->drawn.resize(l->images.size());
  l->drawnOf.resize(l->images.size(), {-1, -1});
  const QImage& img = l->images[i];
  const QImage& mask = l->masks[i];
  std::pair<qint64, qint64> key{img.cacheKey(), mask.cacheKey()};
  if (l->drawnOf[i] != key || l->drawn[i].isNull()) {
    QImage d(img.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
      const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      QRgb* o = reinterpret_cast<QRgb*>(d.scanLine(y));
      for (int x = 0; x < img.width(); ++x) o[x] = (m[x] & 0xFFFFFF) ? 0u : (s[x] | 0xFF000000u);
    }
    l->drawn[i] = d;
    l->drawnOf[i] = key;
  }
  return l->drawn[i];
}

// Draws image i of the list at device point p of dc: masked pixels keep the
// destination (transparent) or take bk (a colour), and ILD_MASK draws the mask.
void DrawImage(ImageList* l, int i, DC* dc, QPoint p, int w, int h, COLORREF bk, UINT style) {
  QImage* t = dc->target();
  if (!t || i < 0 || size_t(i) >= l->images.size()) return;
  const QImage& img = l->images[size_t(i)];
  const QImage& mask = l->masks[size_t(i)];
  bool mono = dc->monoTarget();
  bool masked = (l->flags & ILC_MASK) && !(style & ILD_IMAGE);
  QRegion clip = dc->clipRegion() & QRect(p, QSize(w, h));
  if (clip.isEmpty()) return;
  if (g_fastDrawing && masked && !(style & (ILD_MASK | ILD_BLEND25 | ILD_BLEND50)) &&
      mask.size() == img.size() && w <= img.width() && h <= img.height() && mask.format() == QImage::Format_RGB32 && img.format() == QImage::Format_RGB32) {
    // The image with its mask as alpha, row by row.
    const QImage& d = Drawn(l, size_t(i));
    bool fillBk = !(bk == CLR_NONE || (style & ILD_TRANSPARENT));
    QRgb bkv = mono ? MonoOf(ToRgb(bk)) : (ToRgb(bk) | 0xFF000000u);
    uchar* bits = t->bits();
    const qsizetype bpl = t->bytesPerLine();
    for (const QRect& c : clip)
      for (int y = c.top(); y <= c.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * bpl);
        const QRgb* s = reinterpret_cast<const QRgb*>(d.constScanLine(y - p.y())) - p.x();
        if (!mono && !fillBk) {
          OverRow(line + c.left(), s + c.left(), c.width());
          continue;
        }
        for (int x = c.left(); x <= c.right(); ++x) {
          QRgb v = s[x];
          if (v >> 24)
            line[x] = mono ? MonoOf(v) : v;
          else if (fillBk)
            line[x] = bkv;
        }
      }
    dc->changed(clip.boundingRect());
    return;
  }
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      int sy = y - p.y();
      for (int x = c.left(); x <= c.right(); ++x) {
        int sx = x - p.x();
        bool transparent = masked && (mask.pixel(sx, sy) & 0xFFFFFF);
        QRgb v;
        if (style & ILD_MASK) {
          QRgb m = masked ? mask.pixel(sx, sy) : kBlack;
          v = mono ? m : ((m & 0xFFFFFF) ? ToRgb(dc->st.bkColor) : ToRgb(dc->st.textColor));
          if (!mono && (m & 0xFFFFFF) == 0) v = kBlack;
          if (!mono && (m & 0xFFFFFF)) v = kWhite;
        } else if (transparent) {
          if (bk == CLR_NONE || (style & ILD_TRANSPARENT)) continue;
          v = ToRgb(bk);
        } else {
          v = img.pixel(sx, sy);
          if ((style & (ILD_BLEND25 | ILD_BLEND50)) && !mono) {
            QRgb hl = ToRgb(SysColor(COLOR_HIGHLIGHT));
            v = qRgb((qRed(v) + qRed(hl)) / 2, (qGreen(v) + qGreen(hl)) / 2, (qBlue(v) + qBlue(hl)) / 2);
          }
        }
        line[x] = mono ? MonoOf(v) : (v | 0xFF000000u);
      }
    }
  dc->changed(QRect(p, QSize(w, h)));
}

// --- drag image --------------------------------------------------------------

struct DragState {
  HIMAGELIST list = nullptr;
  QPoint hot;
  HWND lock = nullptr;
  bool entered = false;
  bool shown = false;
  QPoint pos;
  QImage saved;
  QPoint savedAt;
};
DragState& Drag() {
  static auto* d = new DragState;
  return *d;
}

QImage* DragTarget(HWND h) {
  if (!h || IsDesktop(h)) return &DesktopImage();
  Wnd* w = WndFromHandle(h);
  return w ? &w->image : nullptr;
}

void DragHide() {
  DragState& d = Drag();
  if (!d.shown) return;
  d.shown = false;
  QImage* t = DragTarget(d.lock);
  if (!t || d.saved.isNull()) return;
  ReleaseTextPainter();
  QPainter p(t);
  p.drawImage(d.savedAt, d.saved);
  p.end();
  if (Wnd* w = WndFromHandle(d.lock)) ShowChanged(w, QRect(d.savedAt, d.saved.size()));
}

void DragShow() {
  DragState& d = Drag();
  ImageList* l = ListOf(d.list);
  if (d.shown || !l || l->images.empty()) return;
  QImage* t = DragTarget(d.lock);
  if (!t) return;
  // Positions are relative to the window rectangle of the locked window.
  QPoint at = d.pos - d.hot;
  if (Wnd* w = WndFromHandle(d.lock)) at -= QPoint(w->nc.left, w->nc.top);
  d.savedAt = at;
  d.saved = t->copy(QRect(at, QSize(l->cx, l->cy)));
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < l->cx; ++x) {
      QPoint q = at + QPoint(x, y);
      if (!t->rect().contains(q)) continue;
      if ((l->flags & ILC_MASK) && (l->masks[0].pixel(x, y) & 0xFFFFFF)) continue;
      t->setPixel(q, l->images[0].pixel(x, y));
    }
  d.shown = true;
  if (Wnd* w = WndFromHandle(d.lock)) ShowChanged(w, QRect(at, QSize(l->cx, l->cy)));
}

}  // namespace

int ImageListGrowth(HIMAGELIST h) {
  ImageList* l = ListOf(h);
  return l ? l->grow : -1;
}
int ImageListCapacity(HIMAGELIST h) {
  ImageList* l = ListOf(h);
  return l ? l->capacity : -1;
}

}  // namespace winui

using namespace winui;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096 || initial < 0 || grow < 0) return nullptr;
  auto l = std::make_unique<ImageList>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = grow;
  l->capacity = std::max(initial, 1);
  uintptr_t id = NextList();
  NextList() += 4;
  Lists()[id] = std::move(l);
  return reinterpret_cast<HIMAGELIST>(id);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  auto it = Lists().find(reinterpret_cast<uintptr_t>(h));
  if (it == Lists().end()) return FALSE;
  if (Drag().list == h) ImageList_EndDrag();
  DropInfo(it->second.get());
  Lists().erase(it);
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  ImageList* l = ListOf(h);
  const QImage* img = BitmapImage(image);
  const QImage* m = mask ? BitmapImage(mask) : nullptr;
  if (!l || !img || img->width() < l->cx) return -1;
  int n = img->width() / l->cx;
  Reserve(l, size_t(n));
  int first = int(l->images.size());
  for (int k = 0; k < n; ++k) {
    QImage part(l->cx, l->cy, QImage::Format_RGB32);
    part.fill(kBlack);
    QPainter p(&part);
    p.drawImage(QPoint(0, 0), *img, QRect(k * l->cx, 0, l->cx, l->cy));
    p.end();
    QImage mk = Opaque(l->cx, l->cy);
    if (m) {
      QPainter pm(&mk);
      pm.drawImage(QPoint(0, 0), *m, QRect(k * l->cx, 0, l->cx, l->cy));
      pm.end();
    }
    l->images.push_back(part);
    l->masks.push_back(mk);
  }
  DropInfo(l);
  return first;
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF crMask) {
  ImageList* l = ListOf(h);
  const QImage* img = BitmapImage(image);
  if (!l || !img || img->width() < l->cx) return -1;
  int first = int(l->images.size());
  int n = img->width() / l->cx;
  Reserve(l, size_t(n));
  QRgb key = ToRgb(crMask);
  for (int k = 0; k < n; ++k) {
    QImage part(l->cx, l->cy, QImage::Format_RGB32);
    part.fill(kBlack);
    QImage mk = Opaque(l->cx, l->cy);
    for (int y = 0; y < std::min(l->cy, img->height()); ++y)
      for (int x = 0; x < l->cx; ++x) {
        QRgb v = img->pixel(k * l->cx + x, y) | 0xFF000000u;
        if ((l->flags & ILC_MASK) && crMask != CLR_NONE && v == key) {
          mk.setPixel(x, y, kWhite);
          part.setPixel(x, y, kBlack);
        } else {
          part.setPixel(x, y, v);
        }
      }
    l->images.push_back(part);
    l->masks.push_back(mk);
  }
  DropInfo(l);
  return first;
}

BOOL ImageList_Replace(HIMAGELIST h, int i, HBITMAP image, HBITMAP mask) {
  ImageList* l = ListOf(h);
  if (!l || i < 0 || size_t(i) >= l->images.size()) return FALSE;
  int at = ImageList_Add(h, image, mask);
  if (at < 0) return FALSE;
  l->images[size_t(i)] = l->images[size_t(at)];
  l->masks[size_t(i)] = l->masks[size_t(at)];
  l->images.resize(size_t(at));
  l->masks.resize(size_t(at));
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST h, int i) {
  ImageList* l = ListOf(h);
  if (!l) return FALSE;
  if (i == -1) {
    l->images.clear();
    l->masks.clear();
  } else {
    if (i < 0 || size_t(i) >= l->images.size()) return FALSE;
    l->images.erase(l->images.begin() + i);
    l->masks.erase(l->masks.begin() + i);
  }
  DropInfo(l);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  ImageList* l = ListOf(h);
  return l ? int(l->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST h, UINT n) {
  ImageList* l = ListOf(h);
  if (!l || n > 100000) return FALSE;
  Reserve(l, n > l->images.size() ? n - l->images.size() : 0);
  while (l->images.size() < n) {
    l->images.push_back(Opaque(l->cx, l->cy));
    l->masks.push_back(Opaque(l->cx, l->cy));
  }
  l->images.resize(n);
  l->masks.resize(n);
  DropInfo(l);
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  ImageList* l = ListOf(h);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST h, int cx, int cy) {
  ImageList* l = ListOf(h);
  if (!l || cx <= 0 || cy <= 0) return FALSE;
  l->cx = cx;
  l->cy = cy;
  l->images.clear();
  l->masks.clear();
  DropInfo(l);
  return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST h, int i, IMAGEINFO* info) {
  ImageList* l = ListOf(h);
  if (!l || !info || i < 0 || size_t(i) >= l->images.size()) return FALSE;
  if (!l->infoImage) {
    // The list's images side by side, as one bitmap, and the masks likewise.
    int n = int(l->images.size());
    l->infoImage = CreateBitmap(l->cx * n, l->cy, 1, 32, nullptr);
    l->infoMask = (l->flags & ILC_MASK) ? CreateBitmap(l->cx * n, l->cy, 1, 1, nullptr) : nullptr;
    auto* bi = const_cast<QImage*>(BitmapImage(l->infoImage));
    auto* bm = l->infoMask ? const_cast<QImage*>(BitmapImage(l->infoMask)) : nullptr;
    if (bi) {
      QPainter p(bi);
      for (int k = 0; k < n; ++k) p.drawImage(k * l->cx, 0, l->images[size_t(k)]);
    }
    if (bm) {
      QPainter p(bm);
      for (int k = 0; k < n; ++k) p.drawImage(k * l->cx, 0, l->masks[size_t(k)]);
    }
  }
  info->hbmImage = l->infoImage;
  info->hbmMask = l->infoMask;
  info->Unused1 = info->Unused2 = 0;
  info->rcImage = RECT{i * l->cx, 0, (i + 1) * l->cx, l->cy};
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF c) {
  ImageList* l = ListOf(h);
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = c;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) {
  ImageList* l = ListOf(h);
  return l ? l->bk : CLR_NONE;
}

BOOL ImageList_DrawEx(HIMAGELIST h, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style) {
  ImageList* l = ListOf(h);
  DC* dc = DcFromHandle(hdc);
  if (!l || !dc || i < 0 || size_t(i) >= l->images.size()) return FALSE;
  (void)fg;
  if (bk == CLR_DEFAULT) bk = l->bk;
  int w = dx > 0 ? std::min(dx, l->cx) : l->cx, ht = dy > 0 ? std::min(dy, l->cy) : l->cy;
  DrawImage(l, i, dc, ToDevice(dc, x, y), w, ht, bk, style);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int i, HDC hdc, int x, int y, UINT style) {
  return ImageList_DrawEx(h, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* p) {
  if (!p) return FALSE;
  return ImageList_DrawEx(p->himl, p->i, p->hdcDst, p->x, p->y, p->cx, p->cy, p->rgbBk, p->rgbFg, p->fStyle);
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST h) {
  ImageList* l = ListOf(h);
  if (!l) return nullptr;
  HIMAGELIST n = ImageList_Create(l->cx, l->cy, l->flags, l->capacity, l->grow);
  ImageList* c = ListOf(n);
  c->images = l->images;
  c->masks = l->masks;
  c->bk = l->bk;
  return n;
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE hi, LPCSTR name, int cx, int grow, COLORREF crMask, UINT type, UINT) {
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP bm = LoadBitmapA(hi, name);
  const QImage* img = BitmapImage(bm);
  if (!img) return nullptr;
  if (cx <= 0) cx = img->height();
  int n = std::max(1, img->width() / std::max(1, cx));
  HIMAGELIST h = ImageList_Create(cx, img->height(), (crMask != CLR_NONE ? ILC_MASK : 0) | ILC_COLORDDB, n, grow);
  if (h) {
    if (crMask != CLR_NONE)
      ImageList_AddMasked(h, bm, crMask);
    else
      ImageList_Add(h, bm, nullptr);
  }
  DeleteObject(bm);
  return h;
}

BOOL ImageList_BeginDrag(HIMAGELIST h, int i, int hx, int hy) {
  ImageList* l = ListOf(h);
  if (!l || i < 0 || size_t(i) >= l->images.size()) return FALSE;
  ImageList_EndDrag();
  HIMAGELIST d = ImageList_Create(l->cx, l->cy, l->flags, 1, 0);
  ImageList* dl = ListOf(d);
  dl->images.push_back(l->images[size_t(i)]);
  dl->masks.push_back(l->masks[size_t(i)]);
  Drag().list = d;
  Drag().hot = QPoint(hx, hy);
  return TRUE;
}

void ImageList_EndDrag() {
  DragState& d = Drag();
  DragHide();
  HIMAGELIST l = d.list;
  d = DragState();
  if (l) {
    auto it = Lists().find(reinterpret_cast<uintptr_t>(l));
    if (it != Lists().end()) Lists().erase(it);
  }
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
  DragState& d = Drag();
  if (!d.list) return FALSE;
  DragHide();
  d.lock = lock;
  d.pos = QPoint(x, y);
  d.entered = true;
  DragShow();
  return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
  DragState& d = Drag();
  DragHide();
  d.entered = false;
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  DragState& d = Drag();
  if (!d.list) return FALSE;
  bool was = d.shown;
  DragHide();
  d.pos = QPoint(x, y);
  if (was) DragShow();
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
  DragState& d = Drag();
  if (!d.list) return FALSE;
  if (show)
    DragShow();
  else
    DragHide();
  return TRUE;
}

HIMAGELIST ImageList_GetDragImage(POINT* pt, POINT* hot) {
  DragState& d = Drag();
  if (pt) *pt = POINT{d.pos.x(), d.pos.y()};
  if (hot) *hot = POINT{d.hot.x(), d.hot.y()};
  return d.list;
}

// --- shared helpers of the two controls ---------------------------------------------

namespace winui {
namespace {

LRESULT Notify(HWND h, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = h;
  hdr->idFrom = UINT_PTR(GetDlgCtrlID(h));
  hdr->code = code;
  HWND parent = GetParent(h);
  if (!parent) return 0;
  return SendMessageA(parent, WM_NOTIFY, WPARAM(hdr->idFrom), LPARAM(hdr));
}

HFONT ControlFont(HWND h) {
  HFONT f = reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// --- tab control ---------------------------------------------------------------------

struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabData {
  std::vector<TabItem> items;
  int cur = -1;
  HIMAGELIST images = nullptr;
  std::vector<RECT> rects;
};

std::map<HWND, TabData>& Tabs() {
  static auto* m = new std::map<HWND, TabData>;
  return *m;
}

int TabRowHeight(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  int ih = 0, iw = 0;
  TabData& t = Tabs()[h];
  if (t.images) ImageList_GetIconSize(t.images, &iw, &ih);
  return std::max<int>(tm.tmHeight, ih) + 6;
}

void TabLayout(HWND h) {
  TabData& t = Tabs()[h];
  t.rects.clear();
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  int row = TabRowHeight(h);
  int x = 2;
  int iw = 0, ih = 0;
  if (t.images) ImageList_GetIconSize(t.images, &iw, &ih);
  for (auto& it : t.items) {
    SIZE sz{0, 0};
    GetTextExtentPoint32A(dc, it.text.c_str(), int(it.text.size()), &sz);
    int w = sz.cx + 12 + (it.image >= 0 && t.images ? iw + 4 : 0);
    t.rects.push_back(RECT{x, 2, x + w, 2 + row});
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

void TabPaint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  TabData& t = Tabs()[h];
  TabLayout(h);
  RECT cr;
  GetClientRect(h, &cr);
  FillRect(dc, &cr, GetSysColorBrush(COLOR_BTNFACE));
  int row = TabRowHeight(h);
  RECT panel{cr.left, 2 + row, cr.right, cr.bottom};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
  HBRUSH dark = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  auto strip = [&](int l, int tp, int r, int b, HBRUSH br) {
    RECT s{l, tp, r, b};
    FillRect(dc, &s, br);
  };
  strip(panel.left, panel.top, panel.right - 1, panel.top + 1, white);
  strip(panel.left, panel.top, panel.left + 1, panel.bottom - 1, white);
  strip(panel.right - 1, panel.top, panel.right, panel.bottom, dark);
  strip(panel.right - 2, panel.top + 1, panel.right - 1, panel.bottom - 1, shadow);
  strip(panel.left, panel.bottom - 1, panel.right, panel.bottom, dark);
  strip(panel.left + 1, panel.bottom - 2, panel.right - 1, panel.bottom - 1, shadow);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < t.items.size(); ++i) {
    RECT r = t.rects[i];
    bool sel = int(i) == t.cur;
    if (sel) {
      InflateRect(&r, 2, 0);
      r.top -= 2;
      r.bottom += 1;
      strip(r.left, r.top, r.right, r.bottom, GetSysColorBrush(COLOR_BTNFACE));
    }
    strip(r.left, r.top + 2, r.left + 1, r.bottom, white);
    strip(r.left + 1, r.top + 1, r.left + 2, r.top + 2, white);
    strip(r.left + 2, r.top, r.right - 2, r.top + 1, white);
    strip(r.right - 2, r.top + 1, r.right - 1, r.top + 2, dark);
    strip(r.right - 1, r.top + 2, r.right, r.bottom, dark);
    strip(r.right - 2, r.top + 2, r.right - 1, r.bottom, shadow);
    int x = r.left + 6;
    if (t.images && t.items[i].image >= 0) {
      int iw = 0, ih = 0;
      ImageList_GetIconSize(t.images, &iw, &ih);
      ImageList_Draw(t.images, t.items[i].image, dc, x, r.top + (r.bottom - r.top - ih) / 2, ILD_TRANSPARENT);
      x += iw + 4;
    }
    RECT tr{x, r.top, r.right - 4, r.bottom};
    DrawTextA(dc, t.items[i].text.c_str(), int(t.items[i].text.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

void TabSelect(HWND h, int i, bool notify) {
  TabData& t = Tabs()[h];
  if (i == t.cur) return;
  NMHDR hdr{};
  if (notify && Notify(h, TCN_SELCHANGING, &hdr)) return;
  if (!IsWindow(h)) return;
  Tabs()[h].cur = i;
  InvalidateRect(h, nullptr, TRUE);
  if (notify) Notify(h, TCN_SELCHANGE, &hdr);
}

LRESULT TabProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCCREATE: Tabs()[h] = TabData(); break;
    case WM_NCDESTROY: Tabs().erase(h); break;
    case WM_PAINT: TabPaint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      TabLayout(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      auto& rects = Tabs()[h].rects;
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) {
          TabSelect(h, int(i), true);
          break;
        }
      return 0;
    }
    case TCM_GETITEMCOUNT: return LRESULT(Tabs()[h].items.size());
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return Tabs()[h].cur;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      TabData& t = Tabs()[h];
      int old = t.cur;
      int i = int(wp);
      if (i < 0 || size_t(i) >= t.items.size()) return -1;
      TabSelect(h, i, m == TCM_SETCURFOCUS);
      return old;
    }
    case TCM_INSERTITEMA: {
      auto* it = reinterpret_cast<const TCITEMA*>(lp);
      if (!it) return -1;
      TabData& t = Tabs()[h];
      int i = std::clamp<int>(int(wp), 0, int(t.items.size()));
      TabItem n;
      if ((it->mask & TCIF_TEXT) && it->pszText) n.text = it->pszText;
      if (it->mask & TCIF_IMAGE) n.image = it->iImage;
      if (it->mask & TCIF_PARAM) n.param = it->lParam;
      t.items.insert(t.items.begin() + i, n);
      if (t.cur < 0)
        t.cur = 0;
      else if (i <= t.cur)
        ++t.cur;
      InvalidateRect(h, nullptr, TRUE);
      return i;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
      auto* it = reinterpret_cast<TCITEMA*>(lp);
      TabData& t = Tabs()[h];
      if (!it || wp >= t.items.size()) return FALSE;
      TabItem& ti = t.items[wp];
      if (m == TCM_SETITEMA) {
        if ((it->mask & TCIF_TEXT) && it->pszText) ti.text = it->pszText;
        if (it->mask & TCIF_IMAGE) ti.image = it->iImage;
        if (it->mask & TCIF_PARAM) ti.param = it->lParam;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
          size_t n = std::min(ti.text.size(), size_t(it->cchTextMax - 1));
          memcpy(it->pszText, ti.text.data(), n);
          it->pszText[n] = 0;
        }
        if (it->mask & TCIF_IMAGE) it->iImage = ti.image;
        if (it->mask & TCIF_PARAM) it->lParam = ti.param;
      }
      return TRUE;
    }
    case TCM_DELETEITEM: {
      TabData& t = Tabs()[h];
      if (wp >= t.items.size()) return FALSE;
      t.items.erase(t.items.begin() + int(wp));
      if (int(wp) < t.cur || t.cur >= int(t.items.size())) --t.cur;
      if (t.items.empty()) t.cur = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      TabData& t = Tabs()[h];
      t.items.clear();
      t.cur = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      TabLayout(h);
      auto& rects = Tabs()[h].rects;
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || wp >= rects.size()) return FALSE;
      *r = rects[wp];
      return TRUE;
    }
    case TCM_HITTEST: {
      TabLayout(h);
      auto* hi = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!hi) return -1;
      auto& rects = Tabs()[h].rects;
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], hi->pt)) {
          hi->flags = TCHT_ONITEM;
          return LRESULT(i);
        }
      hi->flags = TCHT_NOWHERE;
      return -1;
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = Tabs()[h].images;
      Tabs()[h].images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(old);
    }
    case TCM_GETIMAGELIST: return LRESULT(Tabs()[h].images);
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      int row = TabRowHeight(h) + 2;
      // The display area lies below the tab row inside a two-pixel frame.
      if (wp) {
        r->left -= 4;
        r->top -= row + 2;
        r->right += 4;
        r->bottom += 4;
      } else {
        r->left += 4;
        r->top += row + 2;
        r->right -= 4;
        r->bottom -= 4;
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// --- list view --------------------------------------------------------------------------

struct LvSub {
  std::string text;
  bool callback = false;
};

struct LvColumn {
  std::string text;
  int fmt = LVCFMT_LEFT;
  int cx = 0;
  int sub = 0;
};

struct LvItem {
  std::string text;
  bool callback = false;
  std::map<int, LvSub> subs;  // by sub-item number, from 1
  int image = 0;
  LPARAM param = 0;
  UINT state = 0;
  POINT pos{0, 0};
  bool placed = false;
};

struct LvData {
  std::vector<LvItem> items;
  HIMAGELIST normal = nullptr, small = nullptr, stateList = nullptr;
  COLORREF bk = 0xFFFFFF, text = 0, textBk = 0xFFFFFF;
  int spacingX = 0, spacingY = 0;
  bool pressed = false;
  int pressItem = -1;
  POINT pressPt{0, 0};
  std::vector<LvColumn> columns;
  int pressColumn = -1;  // header button held down
  int anchor = -1;       // where a shift range starts
};

bool LvIsReport(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT; }

// Report-form geometry: a header row of the font's height plus 6 (none with
// LVS_NOCOLUMNHEADER), rows of the font's height plus 2 or the tallest small or
// state image, and cells whose text is inset by kLvPad on each side.
constexpr int kLvPad = 6;

struct LvMetrics {
  int header = 0, row = 0;
  SIZE stateImg{0, 0}, smallImg{0, 0};
};

LvMetrics LvReportMetrics(HWND h, LvData& d) {
  LvMetrics m;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  int cx = 0, cy = 0;
  if (d.stateList && ImageList_GetIconSize(d.stateList, &cx, &cy)) m.stateImg = SIZE{cx, cy};
  if (d.small && ImageList_GetIconSize(d.small, &cx, &cy)) m.smallImg = SIZE{cx, cy};
  m.header = (GetWindowLongA(h, GWL_STYLE) & LVS_NOCOLUMNHEADER) ? 0 : tm.tmHeight + 6;
  m.row = std::max({int(tm.tmHeight) + 2, int(m.stateImg.cy), int(m.smallImg.cy)});
  return m;
}

int LvColumnLeft(const LvData& d, int c) {
  int x = 0;
  for (int k = 0; k < c && k < int(d.columns.size()); ++k) x += d.columns[size_t(k)].cx;
  return x;
}

int LvColumnAt(const LvData& d, int x) {
  int left = 0;
  for (int k = 0; k < int(d.columns.size()); ++k) {
    int right = left + d.columns[size_t(k)].cx;
    if (x >= left && x < right) return k;
    left = right;
  }
  return -1;
}

// The state image slot, the small icon slot and the label of column 0.
RECT LvReportRect(HWND h, LvData& d, int i, int code) {
  LvMetrics m = LvReportMetrics(h, d);
  int top = m.header + i * m.row, bottom = top + m.row;
  int width = LvColumnLeft(d, int(d.columns.size()));
  int col0 = d.columns.empty() ? 0 : d.columns[0].cx;
  int stateRight = m.stateImg.cx;
  int iconRight = stateRight + m.smallImg.cx;
  if (code == LVIR_ICON) return RECT{stateRight, top, iconRight, bottom};
  if (code == LVIR_LABEL) return RECT{iconRight, top, std::max(iconRight, col0), bottom};
  if (code == -1) return RECT{0, top, stateRight, bottom};  // the state image
  return RECT{0, top, width, bottom};
}

std::map<HWND, LvData>& Lvs() {
  static auto* m = new std::map<HWND, LvData>;
  return *m;
}

SIZE LvIcon(LvData& d) {
  int w = 32, ht = 32;
  if (d.normal) ImageList_GetIconSize(d.normal, &w, &ht);
  return SIZE{w, ht};
}

// Icon cells: each side the icon's plus 43 pixels unless set by the caller
// (75 for the standard 32-pixel icons).
SIZE LvSpacing(LvData& d) {
  SIZE ic = LvIcon(d);
  return SIZE{d.spacingX > 0 ? d.spacingX : ic.cx + 43, d.spacingY > 0 ? d.spacingY : ic.cy + 43};
}

POINT LvPos(HWND h, LvData& d, int i) {
  if (LvIsReport(h)) {
    RECT r = LvReportRect(h, d, i, LVIR_BOUNDS);
    return POINT{r.left, r.top};
  }
  LvItem& it = d.items[size_t(i)];
  if (it.placed) return it.pos;
  RECT cr;
  GetClientRect(h, &cr);
  SIZE sp = LvSpacing(d);
  int cols = std::max<int>(1, (cr.right - cr.left) / std::max<int>(1, sp.cx));
  return POINT{(i % cols) * sp.cx, (i / cols) * sp.cy};
}

RECT LvRect(HWND h, LvData& d, int i, int code) {
  if (LvIsReport(h)) return LvReportRect(h, d, i, code);
  POINT p = LvPos(h, d, i);
  SIZE sp = LvSpacing(d), ic = LvIcon(d);
  RECT icon{p.x + (sp.cx - ic.cx) / 2, p.y + 2, p.x + (sp.cx - ic.cx) / 2 + ic.cx, p.y + 2 + ic.cy};
  RECT label{p.x + 2, icon.bottom + 2, p.x + sp.cx - 2, p.y + sp.cy - 2};
  if (code == LVIR_ICON) return icon;
  if (code == LVIR_LABEL) return label;
  return RECT{p.x, p.y, p.x + sp.cx, p.y + sp.cy};
}

int LvHit(HWND h, LvData& d, POINT pt, UINT* flags) {
  if (LvIsReport(h)) {
    LvMetrics m = LvReportMetrics(h, d);
    int width = LvColumnLeft(d, int(d.columns.size()));
    if (pt.y >= m.header && pt.x >= 0 && pt.x < width && m.row > 0) {
      int i = (pt.y - m.header) / m.row;
      if (i < int(d.items.size())) {
        RECT st = LvReportRect(h, d, i, -1), ic = LvReportRect(h, d, i, LVIR_ICON);
        if (flags) *flags = PtInRect(&st, pt) ? LVHT_ONITEMSTATEICON : PtInRect(&ic, pt) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        return i;
      }
    }
    if (flags) *flags = LVHT_NOWHERE;
    return -1;
  }
  for (int i = int(d.items.size()) - 1; i >= 0; --i) {
    RECT ic = LvRect(h, d, i, LVIR_ICON), lb = LvRect(h, d, i, LVIR_LABEL);
    if (PtInRect(&ic, pt)) {
      if (flags) *flags = LVHT_ONITEMICON;
      return i;
    }
    if (PtInRect(&lb, pt)) {
      if (flags) *flags = LVHT_ONITEMLABEL;
      return i;
    }
  }
  if (flags) *flags = LVHT_NOWHERE;
  return -1;
}

std::string LvText(HWND h, int i, int sub = 0) {
  LvData& d = Lvs()[h];
  LvItem& it = d.items[size_t(i)];
  if (sub > 0) {
    auto s = it.subs.find(sub);
    if (s == it.subs.end()) return std::string();
    if (!s->second.callback) return s->second.text;
  } else if (!it.callback) {
    return it.text;
  }
  // Text supplied by the parent on request, into our buffer or one of its own.
  NMLVDISPINFOA di{};
  char buf[260] = {0};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = i;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = it.param;
  Notify(h, LVN_GETDISPINFOA, &di.hdr);
  buf[sizeof buf - 1] = 0;
  if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA) return std::string();
  return std::string(di.item.pszText);
}

void LvChange(HWND h, int i, UINT mask, UINT state) {
  LvData& d = Lvs()[h];
  LvItem& it = d.items[size_t(i)];
  UINT ns = (it.state & ~mask) | (state & mask);
  if (ns == it.state) return;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = it.state;
  nm.uNewState = ns;
  nm.uChanged = LVIF_STATE;
  nm.lParam = it.param;
  if (Notify(h, LVN_ITEMCHANGING, &nm.hdr)) return;
  if (!IsWindow(h) || size_t(i) >= Lvs()[h].items.size()) return;
  Lvs()[h].items[size_t(i)].state = ns;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, LVN_ITEMCHANGED, &nm.hdr);
}

UINT LvAlign(int fmt) {
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
  }
}

void LvPaintReport(HWND h, HDC dc) {
  LvData& d = Lvs()[h];
  LvMetrics m = LvReportMetrics(h, d);
  const UINT cell = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, shadow);
  if (m.header > 0) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT cr;
    GetClientRect(h, &cr);
    RECT strip{0, 0, cr.right, m.header};
    FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
    for (int c = 0; c < int(d.columns.size()); ++c) {
      const LvColumn& col = d.columns[size_t(c)];
      int left = LvColumnLeft(d, c);
      RECT tr{left + kLvPad, 0, left + col.cx - kLvPad, m.header};
      DrawTextA(dc, col.text.c_str(), int(col.text.size()), &tr, cell | (c == 0 ? DT_LEFT : LvAlign(col.fmt)));
      MoveToEx(dc, left + col.cx - 1, 0, nullptr);
      LineTo(dc, left + col.cx - 1, m.header);
    }
    MoveToEx(dc, 0, m.header - 1, nullptr);
    LineTo(dc, cr.right, m.header - 1);
  }
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
  for (int i = 0; i < int(Lvs()[h].items.size()); ++i) {
    LvData& dd = Lvs()[h];
    const LvItem& it = dd.items[size_t(i)];
    RECT st = LvReportRect(h, dd, i, -1), ic = LvReportRect(h, dd, i, LVIR_ICON),
         lb = LvReportRect(h, dd, i, LVIR_LABEL);
    UINT stateImage = (it.state & LVIS_STATEIMAGEMASK) >> 12;
    if (dd.stateList && stateImage > 0)
      ImageList_Draw(dd.stateList, int(stateImage) - 1, dc, st.left, st.top + (m.row - m.stateImg.cy) / 2, ILD_TRANSPARENT);
    if (dd.small)
      ImageList_Draw(dd.small, it.image, dc, ic.left, ic.top + (m.row - m.smallImg.cy) / 2, ILD_TRANSPARENT);
    bool sel = it.state & LVIS_SELECTED, focused = it.state & LVIS_FOCUSED;
    for (int c = 0; c < int(dd.columns.size()); ++c) {
      LvData& cd = Lvs()[h];
      if (size_t(i) >= cd.items.size() || size_t(c) >= cd.columns.size()) break;
      const LvColumn col = cd.columns[size_t(c)];
      int left = LvColumnLeft(cd, c);
      std::string text = LvText(h, i, c == 0 ? 0 : col.sub);
      if (!IsWindow(h)) return;
      RECT box = c == 0 ? lb : RECT{left, lb.top, left + col.cx, lb.bottom};
      RECT tr{box.left + kLvPad / 2, box.top, box.right - kLvPad / 2, box.bottom};
      if (c == 0 && sel) {
        FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, cd.text);
      }
      DrawTextA(dc, text.c_str(), int(text.size()), &tr, cell | (c == 0 ? DT_LEFT : LvAlign(col.fmt)));
      if (c == 0 && focused && GetFocus() == h) DrawFocusRect(dc, &box);
    }
  }
}

void LvPaint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  LvData& d = Lvs()[h];
  RECT cr;
  GetClientRect(h, &cr);
  HBRUSH bk = CreateSolidBrush(d.bk);
  FillRect(dc, &cr, bk);
  DeleteObject(bk);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  SetBkMode(dc, TRANSPARENT);
  if (LvIsReport(h)) {
    LvPaintReport(h, dc);
    if (IsWindow(h)) SelectObject(dc, oldFont);
    EndPaint(h, &ps);
    return;
  }
  for (int i = 0; i < int(d.items.size()); ++i) {
    RECT ic = LvRect(h, d, i, LVIR_ICON), lb = LvRect(h, d, i, LVIR_LABEL);
    bool sel = d.items[size_t(i)].state & LVIS_SELECTED;
    if (d.normal) ImageList_Draw(d.normal, d.items[size_t(i)].image, dc, ic.left, ic.top, ILD_TRANSPARENT);
    std::string s = LvText(h, i);
    RECT tr = lb;
    DrawTextA(dc, s.c_str(), int(s.size()), &tr, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    int tw = tr.right - tr.left;
    tr.left = lb.left + std::max<int>(0, ((lb.right - lb.left) - tw) / 2);
    tr.right = std::min<int>(lb.right, tr.left + tw);
    tr.bottom = std::min(tr.bottom, lb.bottom);
    if (sel) {
      FillRect(dc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, d.text);
    }
    DrawTextA(dc, s.c_str(), int(s.size()), &tr, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

void LvFill(const LvItem& it, LVITEMA* out, HWND h, int i) {
  // The item's own fields first: asking the parent for text may change the list.
  if (out->mask & LVIF_IMAGE) out->iImage = it.image;
  if (out->mask & LVIF_PARAM) out->lParam = it.param;
  if (out->mask & LVIF_STATE) out->state = it.state & out->stateMask;
  if ((out->mask & LVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
    std::string s = LvText(h, i, std::max(0, out->iSubItem));
    size_t n = std::min(s.size(), size_t(out->cchTextMax - 1));
    memcpy(out->pszText, s.data(), n);
    out->pszText[n] = 0;
  }
}

// Sets the text of sub-item sub (0: the label); false for a sub-item with no
// column.
bool LvSetText(LvData& d, int i, int sub, LPCSTR text) {
  LvItem& it = d.items[size_t(i)];
  bool callback = text == LPSTR_TEXTCALLBACKA;
  std::string value = (!callback && text) ? text : "";
  if (sub == 0) {
    it.callback = callback;
    it.text = value;
    return true;
  }
  bool named = sub > 0 && sub < int(d.columns.size());
  for (auto& c : d.columns) named = named || (sub > 0 && c.sub == sub);
  if (!named) return false;
  it.subs[sub] = LvSub{value, callback};
  return true;
}

// A stable merge sort that asks only "does b go before a": an inconsistent
// compare function gives some order, never a fault.
void LvMergeSort(std::vector<LvItem>& v, PFNLVCOMPARE f, LPARAM sort) {
  std::vector<LvItem> tmp(v.size());
  for (size_t w = 1; w < v.size(); w *= 2) {
    for (size_t lo = 0; lo < v.size(); lo += 2 * w) {
      size_t mid = std::min(lo + w, v.size()), hi = std::min(lo + 2 * w, v.size());
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) {
        if (f(v[b].param, v[a].param, sort) < 0)
          tmp[o++] = std::move(v[b++]);
        else
          tmp[o++] = std::move(v[a++]);
      }
      while (a < mid) tmp[o++] = std::move(v[a++]);
      while (b < hi) tmp[o++] = std::move(v[b++]);
    }
    v.swap(tmp);
  }
}

int LvFocused(const LvData& d) {
  for (int k = 0; k < int(d.items.size()); ++k)
    if (d.items[size_t(k)].state & LVIS_FOCUSED) return k;
  return -1;
}

// Selects what a click or a key chose: only `to` (plain), the range from the
// anchor (shift), or toggles `to` (control); `to` gets the focus. Losses come
// before the gain, each with its changing and changed notifications.
void LvSelect(HWND h, int to, bool shift, bool control) {
  bool multi = !(GetWindowLongA(h, GWL_STYLE) & LVS_SINGLESEL);
  if (!multi) shift = control = false;
  if (!Lvs().count(h)) return;
  int count = int(Lvs()[h].items.size());
  if (to >= count) return;
  int anchor = Lvs()[h].anchor;
  if (shift && (anchor < 0 || anchor >= count)) anchor = to;
  if (control) {
    if (to < 0) return;
    int old = LvFocused(Lvs()[h]);
    if (old >= 0 && old != to) LvChange(h, old, LVIS_FOCUSED, 0);
    if (!IsWindow(h) || to >= int(Lvs()[h].items.size())) return;
    UINT sel = Lvs()[h].items[size_t(to)].state & LVIS_SELECTED;
    LvChange(h, to, LVIS_SELECTED | LVIS_FOCUSED, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED);
    if (IsWindow(h)) Lvs()[h].anchor = to;
    return;
  }
  int lo = shift ? std::min(anchor, to) : to, hi = shift ? std::max(anchor, to) : to;
  for (int k = 0; IsWindow(h) && k < int(Lvs()[h].items.size()); ++k) {
    if (k >= lo && k <= hi && to >= 0) continue;
    LvChange(h, k, LVIS_SELECTED | LVIS_FOCUSED, 0);
  }
  for (int k = lo; to >= 0 && k <= hi && IsWindow(h) && k < int(Lvs()[h].items.size()); ++k) {
    UINT want = LVIS_SELECTED | (k == to ? LVIS_FOCUSED : 0);
    LvChange(h, k, LVIS_SELECTED | LVIS_FOCUSED, want);
  }
  if (IsWindow(h) && !shift) Lvs()[h].anchor = to;
}

LRESULT LvProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCCREATE: Lvs()[h] = LvData(); break;
    case WM_DESTROY: {
      LvData& d = Lvs()[h];
      NMLISTVIEW nm{};
      nm.iItem = -1;
      if (!d.items.empty()) Notify(h, LVN_DELETEALLITEMS, &nm.hdr);
      if (IsWindow(h) && !(GetWindowLongA(h, GWL_STYLE) & LVS_SHAREIMAGELISTS)) {
        LvData& dd = Lvs()[h];
        if (dd.normal) ImageList_Destroy(dd.normal);
        if (dd.small) ImageList_Destroy(dd.small);
        if (dd.stateList) ImageList_Destroy(dd.stateList);
        dd.normal = dd.small = dd.stateList = nullptr;
      }
      break;
    }
    case WM_NCDESTROY: Lvs().erase(h); break;
    case WM_PAINT: LvPaint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      LvData& d = Lvs()[h];
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (LvIsReport(h) && p.y >= 0 && p.y < LvReportMetrics(h, d).header) {
        // The header: a column click when the button comes up over the same column.
        int c = LvColumnAt(d, p.x);
        if (c >= 0 && !(GetWindowLongA(h, GWL_STYLE) & LVS_NOSORTHEADER)) {
          d.pressColumn = c;
          SetCapture(h);
        }
        return 0;
      }
      int i = LvHit(h, d, p, nullptr);
      SetFocus(h);
      if (!IsWindow(h)) return 0;
      if (LvIsReport(h)) {
        if (i >= 0 || !(wp & MK_CONTROL)) LvSelect(h, i, wp & MK_SHIFT, wp & MK_CONTROL);
      } else {
        for (int k = 0; k < int(Lvs()[h].items.size()); ++k)
          if (k != i) LvChange(h, k, LVIS_SELECTED | LVIS_FOCUSED, 0);
        if (i >= 0 && IsWindow(h)) LvChange(h, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      if (!IsWindow(h)) return 0;
      if (m == WM_LBUTTONDBLCLK) {
        NMITEMACTIVATE nm{};
        nm.iItem = i;
        nm.ptAction = p;
        Notify(h, NM_DBLCLK, &nm.hdr);
        return 0;
      }
      LvData& dd = Lvs()[h];
      dd.pressed = true;
      dd.pressItem = i;
      dd.pressPt = p;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      LvData& d = Lvs()[h];
      if (!d.pressed) return 0;
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (std::abs(p.x - d.pressPt.x) > GetSystemMetrics(SM_CXDRAG) ||
          std::abs(p.y - d.pressPt.y) > GetSystemMetrics(SM_CYDRAG)) {
        d.pressed = false;
        int item = d.pressItem;
        POINT at = d.pressPt;
        ReleaseCapture();
        if (item >= 0) {
          NMLISTVIEW nm{};
          nm.iItem = item;
          nm.ptAction = at;
          nm.lParam = Lvs()[h].items[size_t(item)].param;
          Notify(h, LVN_BEGINDRAG, &nm.hdr);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      LvData& d = Lvs()[h];
      if (d.pressColumn >= 0) {
        int c = d.pressColumn;
        d.pressColumn = -1;
        ReleaseCapture();
        if (!IsWindow(h) || LvColumnAt(Lvs()[h], GET_X_LPARAM(lp)) != c) return 0;
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = c;
        nm.ptAction = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        Notify(h, LVN_COLUMNCLICK, &nm.hdr);
        return 0;
      }
      if (!d.pressed) return 0;
      d.pressed = false;
      ReleaseCapture();
      NMITEMACTIVATE nm{};
      nm.iItem = Lvs()[h].pressItem;
      nm.ptAction = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      Notify(h, NM_CLICK, &nm.hdr);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (Lvs().count(h)) {
        Lvs()[h].pressed = false;
        Lvs()[h].pressColumn = -1;
      }
      return 0;
    case WM_GETDLGCODE:
      if (LvIsReport(h)) return 0x0001 | 0x0080;  // arrows and characters
      break;
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = WORD(wp);
      Notify(h, LVN_KEYDOWN, &kd.hdr);
      if (!IsWindow(h) || !LvIsReport(h)) return 0;
      LvData& d = Lvs()[h];
      int n = int(d.items.size());
      if (n == 0) return 0;
      int cur = LvFocused(d), to = cur;
      RECT cr;
      GetClientRect(h, &cr);
      LvMetrics m = LvReportMetrics(h, d);
      int page = std::max(1, (cr.bottom - m.header) / std::max(1, m.row) - 1);
      switch (wp) {
        case VK_UP: to = cur < 0 ? 0 : std::max(0, cur - 1); break;
        case VK_DOWN: to = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR: to = std::max(0, (cur < 0 ? 0 : cur) - page); break;
        case VK_NEXT: to = std::min(n - 1, (cur < 0 ? 0 : cur) + page); break;
        default: return 0;
      }
      LvSelect(h, to, GetKeyState(VK_SHIFT) < 0, false);
      return 0;
    }
    case LVM_SETIMAGELIST: {
      LvData& d = Lvs()[h];
      HIMAGELIST* slot = wp == LVSIL_NORMAL ? &d.normal : wp == LVSIL_SMALL ? &d.small : &d.stateList;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(old);
    }
    case LVM_GETIMAGELIST: {
      LvData& d = Lvs()[h];
      return LRESULT(wp == LVSIL_NORMAL ? d.normal : wp == LVSIL_SMALL ? d.small : d.stateList);
    }
    case LVM_GETITEMCOUNT: return LRESULT(Lvs()[h].items.size());
    case LVM_INSERTITEMA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!it || it->iSubItem != 0 || it->iItem < 0) return -1;
      LvData& d = Lvs()[h];
      LvItem n;
      if (it->mask & LVIF_TEXT) {
        if (it->pszText == LPSTR_TEXTCALLBACKA)
          n.callback = true;
        else if (it->pszText)
          n.text = it->pszText;
      }
      if (it->mask & LVIF_IMAGE) n.image = it->iImage;
      if (it->mask & LVIF_PARAM) n.param = it->lParam;
      if (it->mask & LVIF_STATE) n.state = it->state & it->stateMask;
      int i = std::min<int>(it->iItem, int(d.items.size()));
      if (GetWindowLongA(h, GWL_STYLE) & LVS_SORTASCENDING) {
        i = 0;
        while (i < int(d.items.size()) && lstrcmpiA(d.items[size_t(i)].text.c_str(), n.text.c_str()) <= 0) ++i;
      }
      d.items.insert(d.items.begin() + i, n);
      InvalidateRect(h, nullptr, TRUE);
      NMLISTVIEW nm{};
      nm.iItem = i;
      nm.lParam = n.param;
      Notify(h, LVN_INSERTITEM, &nm.hdr);
      return i;
    }
    case LVM_DELETEITEM: {
      LvData& d = Lvs()[h];
      if (wp >= d.items.size()) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = int(wp);
      nm.lParam = d.items[wp].param;
      Notify(h, LVN_DELETEITEM, &nm.hdr);
      if (!IsWindow(h)) return FALSE;
      LvData& dd = Lvs()[h];
      if (wp < dd.items.size()) dd.items.erase(dd.items.begin() + int(wp));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      LvData& d = Lvs()[h];
      if (d.items.empty()) return TRUE;
      NMLISTVIEW nm{};
      nm.iItem = -1;
      BOOL quiet = BOOL(Notify(h, LVN_DELETEALLITEMS, &nm.hdr));
      if (!IsWindow(h)) return FALSE;
      if (!quiet) {
        for (int i = int(Lvs()[h].items.size()) - 1; i >= 0; --i) {
          NMLISTVIEW one{};
          one.iItem = i;
          one.lParam = Lvs()[h].items[size_t(i)].param;
          Notify(h, LVN_DELETEITEM, &one.hdr);
          if (!IsWindow(h)) return FALSE;
        }
      }
      Lvs()[h].items.clear();
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMA: {
      auto* it = reinterpret_cast<LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || it->iItem < 0 || size_t(it->iItem) >= d.items.size()) return FALSE;
      LvFill(d.items[size_t(it->iItem)], it, h, it->iItem);
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      auto* it = reinterpret_cast<LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || wp >= d.items.size() || !it->pszText || it->cchTextMax <= 0) return 0;
      std::string s = LvText(h, int(wp), std::max(0, it->iSubItem));
      size_t n = std::min(s.size(), size_t(it->cchTextMax - 1));
      memcpy(it->pszText, s.data(), n);
      it->pszText[n] = 0;
      return LRESULT(n);
    }
    case LVM_SETITEMA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || it->iItem < 0 || size_t(it->iItem) >= d.items.size()) return FALSE;
      if (it->iSubItem != 0) {
        // A sub-item has only its text.
        if (!(it->mask & LVIF_TEXT) || !LvSetText(d, it->iItem, it->iSubItem, it->pszText)) return FALSE;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      LvItem& x = d.items[size_t(it->iItem)];
      if (it->mask & LVIF_TEXT) LvSetText(d, it->iItem, 0, it->pszText);
      if (it->mask & LVIF_IMAGE) x.image = it->iImage;
      if (it->mask & LVIF_PARAM) x.param = it->lParam;
      InvalidateRect(h, nullptr, TRUE);
      if (it->mask & LVIF_STATE) LvChange(h, it->iItem, it->stateMask, it->state);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!it) return FALSE;
      int i = int(wp);
      if (i == -1) {
        for (int k = 0; k < int(Lvs()[h].items.size()); ++k) LvChange(h, k, it->stateMask, it->state);
        return TRUE;
      }
      if (i < 0 || size_t(i) >= Lvs()[h].items.size()) return FALSE;
      LvChange(h, i, it->stateMask, it->state);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      LvData& d = Lvs()[h];
      if (wp >= d.items.size()) return 0;
      return LRESULT(d.items[wp].state & UINT(lp));
    }
    case LVM_GETNEXTITEM: {
      LvData& d = Lvs()[h];
      UINT f = LOWORD(lp);
      for (int i = int(wp) + 1; i < int(d.items.size()); ++i) {
        UINT s = d.items[size_t(i)].state;
        if ((f & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
        if ((f & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      LvData& d = Lvs()[h];
      if (!r || wp >= d.items.size()) return FALSE;
      *r = LvRect(h, d, int(wp), r->left);
      return TRUE;
    }
    case LVM_SETITEMPOSITION: {
      LvData& d = Lvs()[h];
      if (wp >= d.items.size()) return FALSE;
      d.items[wp].pos = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      d.items[wp].placed = true;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      auto* p = reinterpret_cast<POINT*>(lp);
      LvData& d = Lvs()[h];
      if (!p || wp >= d.items.size()) return FALSE;
      *p = LvPos(h, d, int(wp));
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!hi) return -1;
      hi->iItem = LvHit(h, Lvs()[h], hi->pt, &hi->flags);
      hi->iSubItem = 0;
      return hi->iItem;
    }
    case LVM_SETITEMTEXTA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lp);
      LvData& d = Lvs()[h];
      if (!it || wp >= d.items.size() || !LvSetText(d, int(wp), it->iSubItem, it->pszText)) return FALSE;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_INSERTCOLUMNA: {
      auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
      LvData& d = Lvs()[h];
      if (!c || int(wp) < 0) return -1;
      int at = std::min<int>(int(wp), int(d.columns.size()));
      LvColumn col;
      col.sub = at;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if ((c->mask & LVCF_TEXT) && c->pszText && c->pszText != LPSTR_TEXTCALLBACKA) col.text = c->pszText;
      if (c->mask & LVCF_SUBITEM) col.sub = std::max(0, c->iSubItem);
      d.columns.insert(d.columns.begin() + at, col);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      LvData& d = Lvs()[h];
      if (wp >= d.columns.size()) return FALSE;
      d.columns.erase(d.columns.begin() + int(wp));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      auto* c = reinterpret_cast<LVCOLUMNA*>(lp);
      LvData& d = Lvs()[h];
      if (!c || wp >= d.columns.size()) return FALSE;
      const LvColumn& col = d.columns[wp];
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if (c->mask & LVCF_WIDTH) c->cx = col.cx;
      if (c->mask & LVCF_SUBITEM) c->iSubItem = col.sub;
      if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
        size_t n = std::min(col.text.size(), size_t(c->cchTextMax - 1));
        memcpy(c->pszText, col.text.data(), n);
        c->pszText[n] = 0;
      }
      return TRUE;
    }
    case LVM_SETCOLUMNA: {
      auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
      LvData& d = Lvs()[h];
      if (!c || wp >= d.columns.size()) return FALSE;
      LvColumn& col = d.columns[wp];
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if (c->mask & LVCF_SUBITEM) col.sub = std::max(0, c->iSubItem);
      if (c->mask & LVCF_TEXT) col.text = (c->pszText && c->pszText != LPSTR_TEXTCALLBACKA) ? c->pszText : "";
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      LvData& d = Lvs()[h];
      return wp < d.columns.size() ? d.columns[wp].cx : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      if (wp >= Lvs()[h].columns.size()) return FALSE;
      int cx = short(LOWORD(lp));
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        // The widest cell of the column (the header's too when asked), padded;
        // the last column with the header rule fills what the others leave.
        HDC dc = GetDC(h);
        HGDIOBJ old = SelectObject(dc, ControlFont(h));
        auto width = [&](const std::string& t) {
          SIZE sz{0, 0};
          GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &sz);
          return int(sz.cx) + 2 * kLvPad;
        };
        int best = 0;
        int sub = wp == 0 ? 0 : Lvs()[h].columns[wp].sub;
        for (int i = 0; IsWindow(h) && i < int(Lvs()[h].items.size()); ++i) best = std::max(best, width(LvText(h, i, sub)));
        if (!IsWindow(h)) return FALSE;
        LvData& d = Lvs()[h];
        if (wp == 0) {
          LvMetrics m = LvReportMetrics(h, d);
          best += m.stateImg.cx + m.smallImg.cx;
        }
        if (cx == LVSCW_AUTOSIZE_USEHEADER) {
          if (wp >= d.columns.size()) return FALSE;
          best = std::max(best, width(d.columns[wp].text));
          if (wp + 1 == d.columns.size()) {
            RECT cr;
            GetClientRect(h, &cr);
            best = std::max<int>(best, cr.right - LvColumnLeft(d, int(wp)));
          }
        }
        SelectObject(dc, old);
        ReleaseDC(h, dc);
        cx = best;
      }
      LvData& d = Lvs()[h];
      if (wp >= d.columns.size()) return FALSE;
      d.columns[wp].cx = std::max(0, cx);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SORTITEMS: {
      auto f = reinterpret_cast<PFNLVCOMPARE>(lp);
      if (!f) return FALSE;
      // The compare function sees a copy; the list takes the order unless it
      // changed meanwhile.
      std::vector<LvItem> v = Lvs()[h].items;
      LvMergeSort(v, f, LPARAM(wp));
      if (!IsWindow(h) || Lvs()[h].items.size() != v.size()) return FALSE;
      Lvs()[h].items = std::move(v);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETSELECTEDCOUNT: {
      UINT n = 0;
      for (auto& it : Lvs()[h].items) n += (it.state & LVIS_SELECTED) ? 1 : 0;
      return LRESULT(n);
    }
    case LVM_ENSUREVISIBLE: return TRUE;
    case LVM_ARRANGE:
      for (auto& it : Lvs()[h].items) it.placed = false;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_SETBKCOLOR:
      Lvs()[h].bk = COLORREF(lp) == CLR_NONE ? GetSysColor(COLOR_WINDOW) : COLORREF(lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_SETTEXTCOLOR: Lvs()[h].text = COLORREF(lp); return TRUE;
    case LVM_GETTEXTCOLOR: return LRESULT(Lvs()[h].text);
    case LVM_SETTEXTBKCOLOR: Lvs()[h].textBk = COLORREF(lp); return TRUE;
    case LVM_SETICONSPACING: {
      LvData& d = Lvs()[h];
      SIZE old = LvSpacing(d);
      d.spacingX = short(LOWORD(lp)) > 0 ? short(LOWORD(lp)) : 0;
      d.spacingY = short(HIWORD(lp)) > 0 ? short(HIWORD(lp)) : 0;
      InvalidateRect(h, nullptr, TRUE);
      return MAKELONG(old.cx, old.cy);
    }
    default: break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

void RegisterCommonControlClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSystemClass(WC_TABCONTROLA, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, nullptr);
  RegisterSystemClass(WC_LISTVIEWA, LvProc, CS_DBLCLKS, 0, nullptr);
}

}  // namespace winui

void InitCommonControls() { winui::RegisterCommonControlClasses(); }
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  winui::RegisterCommonControlClasses();
  return TRUE;
}
