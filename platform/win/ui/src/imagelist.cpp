// Image lists and the drag image.
// The images draw with the layer's own GDI.
#include "uiimpl.h"

#include <win/uiqt.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace winui {

namespace {

const QRgb kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255);

// One image list. images and masks run in step, so every change to one is made to the other at the
// same index, and DrawImage indexes both after checking only images. A list without ILC_MASK still
// keeps masks; drawing then ignores them. infoImage and infoMask are strips built on demand by
// ImageList_GetImageInfo and belong to the list.
struct ImageList {
  int cx = 0, cy = 0;
  UINT flags = 0;
  // May be 0, which Reserve treats as steps of one.
  int grow = 1;
  int capacity = 0;
  // CLR_NONE leaves masked pixels showing the destination; a colour here fills them when the
  // caller draws with CLR_DEFAULT.
  COLORREF bk = CLR_NONE;
  std::vector<QImage> images;  // RGB32, cx by cy
  std::vector<QImage> masks;   // RGB32 black (opaque) and white (transparent)
  // Each image with its mask as alpha (0 or 255, so premultiplied is the
  // same), made again when the image or the mask changes.
  std::vector<QImage> drawn;
  // The cache keys of the image and mask that each entry of drawn was made from.
  std::vector<std::pair<qint64, qint64>> drawnOf;
  HBITMAP infoImage = nullptr, infoMask = nullptr;
};

// Owns the lists by handle value. Allocated once and not destroyed, so it stays usable while other
// statics are torn down at exit.
std::map<uintptr_t, std::unique_ptr<ImageList>>& Lists() {
  static auto* m = new std::map<uintptr_t, std::unique_ptr<ImageList>>;
  return *m;
}
// The next handle value. It only goes up, so the handle of a destroyed list is not given to a
// later one and a lookup with it fails.
uintptr_t& NextList() {
  static uintptr_t n = 0x400000;
  return n;
}

// A handle is only a map key and is not dereferenced, so null, stale or foreign values simply give
// null here.
ImageList* ListOf(HIMAGELIST h) {
  auto it = Lists().find(reinterpret_cast<uintptr_t>(h));
  return it == Lists().end() ? nullptr : it->second.get();
}

// Raises the reported capacity in whole growth steps until `more` further images fit: capacity 1,
// grow 4 and six images to add to an empty list give 1, 5, then 9. The vectors manage their own
// memory; this number is what ImageListCapacity reports.
void Reserve(ImageList* l, size_t more) {
  while (size_t(l->capacity) < l->images.size() + more) l->capacity += std::max(1, l->grow);
}

// A black w by h image, which serves both as a blank picture and as a mask that hides nothing.
QImage Opaque(int w, int h) {
  QImage m(w, h, QImage::Format_RGB32);
  m.fill(kBlack);
  return m;
}

// Called after each change to a list's images or size: the strips would otherwise show the old
// contents, since ImageList_GetImageInfo rebuilds them only when infoImage is null. Handles it
// gave out earlier are deleted here, so callers must ask again after a change.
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
    // The signed shift copies the top bit down: 0xFF102030 gives a mask of all ones and takes the
    // source pixel, 0 gives a mask of 0 and keeps the destination.
    QRgb v = in[k], m = QRgb(int32_t(v) >> 31);
    out[k] = (v & m) | (out[k] & ~m);
  }
}

// The alpha copy of image i, from the cache when possible. The reference points into l->drawn, so
// it holds only until that vector is next resized or the entry is remade. i must be a valid index.
const QImage& Drawn(ImageList* l, size_t i) {
  l->drawn.resize(l->images.size());
  // New entries get keys of -1, which do not match a real image, so they are built on first use.
  l->drawnOf.resize(l->images.size(), {-1, -1});
  const QImage& img = l->images[i];
  const QImage& mask = l->masks[i];
  // QImage changes its cache key when its pixels are modified, so comparing keys catches edits. It
  // also catches shifted indexes: after image 0 is removed, the old image 1 sits at 0 with a key
  // that differs from the one stored there.
  std::pair<qint64, qint64> key{img.cacheKey(), mask.cacheKey()};
  if (l->drawnOf[i] != key || l->drawn[i].isNull()) {
    QImage d(img.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
      const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      QRgb* o = reinterpret_cast<QRgb*>(d.scanLine(y));
      // A mask pixel of any colour but black makes the pixel transparent; otherwise the alpha is
      // forced to 255, whatever the image's spare byte held.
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
  // Limiting the loops to this region keeps every write inside the clip and every source offset
  // between 0 and w - 1 or h - 1.
  QRegion clip = dc->clipRegion() & QRect(p, QSize(w, h));
  if (clip.isEmpty()) return;
  // The shortcut handles only plain masked drawing. Mask drawing and blending need the per-pixel
  // loop below, and the size tests make sure each row read holds the whole drawn width.
  if (g_fastDrawing && masked && !(style & (ILD_MASK | ILD_BLEND25 | ILD_BLEND50)) &&
      mask.size() == img.size() && w <= img.width() && h <= img.height() && mask.format() == QImage::Format_RGB32 && img.format() == QImage::Format_RGB32) {
    // The image with its mask as alpha, row by row.
    const QImage& d = Drawn(l, size_t(i));
    bool fillBk = !(bk == CLR_NONE || (style & ILD_TRANSPARENT));
    QRgb bkv = mono ? MonoOf(ToRgb(bk)) : (ToRgb(bk) | 0xFF000000u);
    // Taken once for the whole region, so the image's check for shared data is not repeated for
    // each row.
    uchar* bits = t->bits();
    const qsizetype bpl = t->bytesPerLine();
    for (const QRect& c : clip)
      for (int y = c.top(); y <= c.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * bpl);
        // Shifted left by p.x so that the device x indexes the source directly: with p.x = 100,
        // s[105] is column 5 of the image. Only columns inside the clip may be read through it.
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
  // Rows of opaque 32-bit images that hold the whole drawn area are read as
  // they lie (their pixels opaque, as QImage::pixel gives them); others
  // pixel by pixel.
  auto direct = [w, h](const QImage& q) { return q.format() == QImage::Format_RGB32 && w <= q.width() && h <= q.height(); };
  const bool directImage = direct(img), directMask = direct(mask);
  for (const QRect& c : clip)
    for (int y = c.top(); y <= c.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(t->scanLine(y));
      int sy = y - p.y();
      const QRgb* imageRow = directImage ? reinterpret_cast<const QRgb*>(img.constScanLine(sy)) : nullptr;
      const QRgb* maskRow = directMask && masked ? reinterpret_cast<const QRgb*>(mask.constScanLine(sy)) : nullptr;
      for (int x = c.left(); x <= c.right(); ++x) {
        int sx = x - p.x();
        // An unmasked draw takes black, the opaque mask value, so the code below needs no separate
        // case for it.
        const QRgb maskPixel = !masked ? kBlack : maskRow ? (maskRow[sx] | 0xFF000000u) : mask.pixel(sx, sy);
        bool transparent = masked && (maskPixel & 0xFFFFFF);
        QRgb v;
        if (style & ILD_MASK) {
          QRgb m = maskPixel;
          v = mono ? m : ((m & 0xFFFFFF) ? ToRgb(dc->st.bkColor) : ToRgb(dc->st.textColor));
          if (!mono && (m & 0xFFFFFF) == 0) v = kBlack;
          if (!mono && (m & 0xFFFFFF)) v = kWhite;
        } else if (transparent) {
          if (bk == CLR_NONE || (style & ILD_TRANSPARENT)) continue;
          v = ToRgb(bk);
        } else {
          v = imageRow ? (imageRow[sx] | 0xFF000000u) : img.pixel(sx, sy);
          if ((style & (ILD_BLEND25 | ILD_BLEND50)) && !mono) {
            QRgb hl = ToRgb(SysColor(COLOR_HIGHLIGHT));
            // The mean of each channel with the highlight colour: a red of 200 over a highlight
            // red of 100 gives 150.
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

// The image the drag is painted on: the desktop's for a null or desktop handle, else the window's
// client pixels. Null when the window no longer exists, so callers must check.
QImage* DragTarget(HWND h) {
  if (!h || IsDesktop(h)) return &DesktopImage();
  Wnd* w = WndFromHandle(h);
  return w ? &ClientPixels(w) : nullptr;
}

// Puts back the pixels DragShow saved. It must run before the position, the locked window or the
// list changes, or the image would stay behind on the old target.
void DragHide() {
  DragState& d = Drag();
  if (!d.shown) return;
  // Cleared before the early return below, so a window that has vanished does not leave the drag
  // marked as shown.
  d.shown = false;
  QImage* t = DragTarget(d.lock);
  if (!t || d.saved.isNull()) return;
  // Ends a text painter that may still be open: Qt does not allow two painters on one image at a
  // time.
  ReleaseTextPainter();
  QPainter p(t);
  p.drawImage(d.savedAt, d.saved);
  p.end();
  if (Wnd* w = WndFromHandle(d.lock)) ShowChanged(w, QRect(d.savedAt, d.saved.size()));
}

// Saves what lies beneath and then paints image 0 of the drag list over it. Does nothing if
// already shown, since a second save would capture the drag image itself as background.
void DragShow() {
  DragState& d = Drag();
  ImageList* l = ListOf(d.list);
  if (d.shown || !l || l->images.empty()) return;
  QImage* t = DragTarget(d.lock);
  if (!t) return;
  // Positions are relative to the window rectangle of the locked window.
  QPoint at = d.pos - d.hot;
  // The target image starts at the client area, so the frame is taken off: position (50, 40), hot
  // spot (8, 8) and a frame of 4 left and 23 above give (38, 9).
  if (Wnd* w = WndFromHandle(d.lock)) at -= QPoint(w->nc.left, w->nc.top);
  d.savedAt = at;
  // The copy keeps its full size even where it hangs over the target's edge; when it is drawn
  // back, the painter clips that part.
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

// Returns null for a size outside 1 to 4096 or a negative count. The list starts empty; initial
// only sets the capacity, which is at least 1.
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

// Cuts the bitmap into images of the list's width and returns the index of the first, or -1 if it
// is narrower than one image. Leftover columns are ignored: 40 pixels at a width of 16 give two
// images. Without a mask bitmap the new images are fully opaque.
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

// Like ImageList_Add, but derives the mask from the pixels that match crMask. Without ILC_MASK, or
// with CLR_NONE, nothing is keyed and the images are opaque.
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
    // Rows of the usual 32-bit images are read as they lie; others pixel by pixel.
    const bool direct = img->format() == QImage::Format_RGB32 || img->format() == QImage::Format_ARGB32;
    const bool keyed = (l->flags & ILC_MASK) && crMask != CLR_NONE;
    // Rows the bitmap does not have stay black and opaque, as filled above.
    for (int y = 0; y < std::min(l->cy, img->height()); ++y) {
      // Image k begins k widths into the row: at a width of 16, image 1 starts at column 16.
      const QRgb* from = direct ? reinterpret_cast<const QRgb*>(img->constScanLine(y)) + k * l->cx : nullptr;
      auto* to = reinterpret_cast<QRgb*>(part.scanLine(y));
      auto* maskRow = reinterpret_cast<QRgb*>(mk.scanLine(y));
      for (int x = 0; x < l->cx; ++x) {
        // The alpha byte is set before the comparison, so whatever the bitmap held there plays no
        // part in the match.
        QRgb v = (from ? from[x] : img->pixel(k * l->cx + x, y)) | 0xFF000000u;
        if (keyed && v == key) {
          maskRow[x] = kWhite | 0xFF000000u;
          to[x] = kBlack | 0xFF000000u;
        } else {
          to[x] = v;
        }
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
  // Lets ImageList_Add do the cutting at the end of the list, moves the first result into slot i
  // and cuts the list back to its old length. Further images from a wide bitmap are dropped with
  // it.
  int at = ImageList_Add(h, image, mask);
  if (at < 0) return FALSE;
  l->images[size_t(i)] = l->images[size_t(at)];
  l->masks[size_t(i)] = l->masks[size_t(at)];
  l->images.resize(size_t(at));
  l->masks.resize(size_t(at));
  return TRUE;
}

// An index of -1 empties the list. Otherwise later images move down by one, so indexes callers
// hold beyond i change meaning. The capacity stays as it was.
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

// Growing appends black opaque images to be filled by ImageList_Replace; shrinking drops images
// from the end. Counts above 100000 are refused.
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
  // Stored images must be cx by cy, so those of the old size cannot be kept.
  l->images.clear();
  l->masks.clear();
  DropInfo(l);
  return TRUE;
}

// Gives the strip bitmaps and the place of image i in them: at 16 by 16, image 2 is at {32, 0, 48,
// 16}. The caller must not delete the bitmaps, which serve later calls too.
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
  // Zero or negative extents mean the full size, and larger ones are cut to it: nothing is
  // stretched, so 40 on a 16-pixel image draws 16.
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
  // QImage shares pixel data until one side is written to, so this is cheap and the lists remain
  // independent. The info strips are not copied, because each list deletes its own.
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
  // Without a width the images are taken as square: a 64 by 16 bitmap gives four images of 16.
  if (cx <= 0) cx = img->height();
  int n = std::max(1, img->width() / std::max(1, cx));
  HIMAGELIST h = ImageList_Create(cx, img->height(), (crMask != CLR_NONE ? ILC_MASK : 0) | ILC_COLORDDB, n, grow);
  if (h) {
    if (crMask != CLR_NONE)
      ImageList_AddMasked(h, bm, crMask);
    else
      ImageList_Add(h, bm, nullptr);
  }
  // The list has its own copy of the pixels by now, so the bitmap can go whether or not the list
  // was created.
  DeleteObject(bm);
  return h;
}

// Copies image i into a list of its own, so later changes to h do not affect the drag. Ends a drag
// already running. Nothing is painted until ImageList_DragEnter or ImageList_DragShowNolock.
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
  // Hiding comes before the reset, which discards the saved pixels and the locked window needed to
  // restore the screen.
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
  // Restores the previous window while d.lock still names it.
  DragHide();
  d.lock = lock;
  d.pos = QPoint(x, y);
  d.entered = true;
  DragShow();
  return TRUE;
}

// Only hides the image. The drag list stays, so the drag can enter another window.
BOOL ImageList_DragLeave(HWND) {
  DragState& d = Drag();
  DragHide();
  d.entered = false;
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  DragState& d = Drag();
  if (!d.list) return FALSE;
  // A hidden image stays hidden: the move then only records the position, which the next DragShow
  // uses.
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

// Either pointer may be null. The returned list still belongs to the drag and goes away in
// ImageList_EndDrag; with no drag it is null and both points are (0, 0).
HIMAGELIST ImageList_GetDragImage(POINT* pt, POINT* hot) {
  DragState& d = Drag();
  if (pt) *pt = POINT{d.pos.x(), d.pos.y()};
  if (hot) *hot = POINT{d.hot.x(), d.hot.y()};
  return d.list;
}
