// GDI objects and device contexts: the handle tables, stock objects, pens,
// brushes, fonts, selection and deletion, DC state and attributes, palettes.
#include "gdiimpl.h"

#include <win/devcaps.h>
#include <win/uiqt.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace winui {

GdiState& G() {
  static GdiState* g = new GdiState;
  return *g;
}

// Handles are counters that only go up by 4, one for DCs and one for objects. A value is not given
// out twice, so a handle kept after deletion misses in its table instead of reaching a newer
// object.
HGDIOBJ MakeHandle(bool dc) {
  uintptr_t& n = dc ? G().nextDc : G().nextObj;
  uintptr_t v = n;
  n += 4;
  return reinterpret_cast<HGDIOBJ>(v);
}

// Looks through the current state and every saved state of all DCs. The saved ones count because
// RestoreDC can bring their handles back.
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

std::vector<HGDIOBJ>& PendingDeletes() {
  static std::vector<HGDIOBJ>* v = new std::vector<HGDIOBJ>;
  return *v;
}

// Frees the objects DeleteObject had to put off, once no state names them. It has to run after
// anything that drops a selection, as SelectObject, SelectPalette, RestoreDC and DeleteDC do.
void ReapPending() {
  auto& v = PendingDeletes();
  for (auto it = v.begin(); it != v.end();) {
    if (!SelectedAnywhere(*it)) {
      G().objects.erase(reinterpret_cast<uintptr_t>(*it));
      G().ForgetFound();
      it = v.erase(it);
    } else {
      ++it;
    }
  }
}

void InitStock();

// Finds an object through a small cache of eight slots before the map. The slots hold raw
// pointers, so each change of G().objects is followed by ForgetFound(). An unknown handle gives
// nullptr.
GdiObject* GdiFromHandle(HGDIOBJ h) {
  InitStock();
  GdiState& g = G();
  const uintptr_t key = reinterpret_cast<uintptr_t>(h);
  // Handles are 4 apart, so the two low bits say nothing and are shifted out; 0x104 and 0x108 take
  // slots 1 and 2, while 0x124 takes slot 1 again and pushes 0x104 out.
  GdiState::Found& f = g.found[(key >> 2) & 7];
  if (key && f.key == key) return f.object;
  auto it = g.objects.find(key);
  if (it == g.objects.end()) return nullptr;
  f = GdiState::Found{key, it->second.get()};
  return f.object;
}

HGDIOBJ GdiRegister(std::unique_ptr<GdiObject> obj) {
  HGDIOBJ h = MakeHandle(false);
  obj->handle = h;
  G().objects[reinterpret_cast<uintptr_t>(h)] = std::move(obj);
  G().ForgetFound();
  return h;
}

Bitmap* NewBitmap(int w, int h, int bpp) {
  // Each side is at most 32767 and the area at most 2^26 pixels, multiplied in 64 bits: 8192 by
  // 8192 just passes, 32767 by 2049 does not.
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || int64_t(w) * h > (int64_t(1) << 26)) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->bpp = bpp;
  b->image = QImage(w, h, QImage::Format_RGB32);
  if (b->image.isNull()) return nullptr;
  b->image.fill(kBlack);
  Bitmap* raw = b.get();
  GdiRegister(std::move(b));
  return raw;
}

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

void InitStock() {
  static bool done = false;
  if (done) return;
  done = true;
  auto brush = [](COLORREF c, int style) {
    auto b = std::make_unique<Brush>();
    b->color = c;
    b->style = style;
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
  G().stock[DEVICE_DEFAULT_FONT] = G().stock[SYSTEM_FONT];
  G().stock[SYSTEM_FIXED_FONT] = font("Courier New", 15, 400);
  G().stock[DEFAULT_GUI_FONT] = font("MS Shell Dlg", -11, 400);
  {
    auto p = std::make_unique<Palette>();
    p->stock = true;
    for (int i = 0; i < 16; ++i) {
      // Entry 8 is left out here and put in by hand below as 128, 128, 128; the 15 copied entries
      // plus that one make 16, and black fills the rest up to 20.
      if (i == 8) continue;
      p->entries.push_back(PALETTEENTRY{BYTE(qRed(kVga[i])), BYTE(qGreen(kVga[i])), BYTE(qBlue(kVga[i])), 0});
    }
    p->entries.insert(p->entries.begin() + 8, PALETTEENTRY{128, 128, 128, 0});
    while (p->entries.size() < 20) p->entries.push_back(PALETTEENTRY{0, 0, 0, 0});
    G().stock[DEFAULT_PALETTE] = GdiRegister(std::move(p));
  }
  {
    auto b = std::make_unique<Bitmap>();
    b->bpp = 1;
    b->stock = true;
    b->image = QImage(1, 1, QImage::Format_RGB32);
    b->image.fill(kBlack);
    // One pixel, one bit deep: what a memory DC holds until a bitmap is selected. Being stock, it
    // can be in many DCs at once.
    G().monoStock = static_cast<HBITMAP>(GdiRegister(std::move(b)));
  }
  for (int i = 0; i < 25; ++i) {
    auto b = std::make_unique<Brush>();
    b->color = SysColor(i);
    b->sysColor = i;
    b->stock = true;
    G().sysBrush[i] = static_cast<HBRUSH>(GdiRegister(std::move(b)));
  }
}

Brush* BrushOf(HBRUSH h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // A brush argument may be a system colour index plus one instead of a handle: 6 means index 5,
  // the white window colour.
  if (v >= 1 && v <= 26) return GdiAs<Brush>(GetSysColorBrush(int(v) - 1), GdiKind::Brush);
  return GdiAs<Brush>(h, GdiKind::Brush);
}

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

// Makes a DC with the default state and puts it in the table, which owns it. A memory DC gets the
// stock mono bitmap, so that it has a target at once.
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
  G().lastDcKey = 0;
  G().lastDc = nullptr;
  return h;
}


// Keeps the last DC found, so repeated calls on one DC skip the map. Key 0 means the cache is
// empty, and DeleteDC must clear it or the pointer would outlive the DC.
DC* DcFromHandle(HDC h) {
  GdiState& g = G();
  const uintptr_t key = reinterpret_cast<uintptr_t>(h);
  if (key && key == g.lastDcKey) return g.lastDc;
  auto it = g.dcs.find(key);
  if (it == g.dcs.end()) return nullptr;
  g.lastDcKey = key;
  g.lastDc = it->second.get();
  return g.lastDc;
}

// Looked up at each call and not stored, since a memory DC can get another bitmap and a window can
// go. Nullptr means there is nothing to draw on.
QImage* DC::target() {
  switch (kind) {
    case DcKind::Window: {
      Wnd* w = WndFromHandle(hwnd);
      return w ? WindowTarget(w) : nullptr;
    }
    case DcKind::Desktop: return &DesktopImage();
    case DcKind::Memory: {
      Bitmap* b = GdiAs<Bitmap>(st.bitmap, GdiKind::Bitmap);
      return b ? &b->image : nullptr;
    }
  }
  return nullptr;
}

bool DC::monoTarget() {
  if (kind != DcKind::Memory) return false;
  Bitmap* b = GdiAs<Bitmap>(st.bitmap, GdiKind::Bitmap);
  return b && b->mono();
}

namespace {
DC* g_painterDc = nullptr;  // the one DC that keeps a text painter
}  // namespace

DC::~DC() {
  // The painter must be closed while the DC's members still exist, and g_painterDc must not be
  // left pointing at it.
  if (g_painterDc == this) ReleaseTextPainter();
}

// Ends the painter before painterKeep is let go, so that what painterKeep holds outlasts the
// painting. Does nothing when no painter is open.
void ReleaseTextPainter() {
  DC* d = g_painterDc;
  if (!d) return;
  g_painterDc = nullptr;
  if (d->painter) d->painter->end();
  d->painter.reset();
  d->painterBits = nullptr;
  d->painterKeep.reset();
}

// Gives a painter that stays open between calls, for a window's paint DC only. Any other DC closes
// the one held and gets nullptr, as also happens when begin() fails, so the caller must be ready
// to do without.
QPainter* TextPainter(DC* dc, QImage* t) {
  if (!(dc->paintDC && dc->kind == DcKind::Window)) {
    ReleaseTextPainter();
    return nullptr;
  }
  // The bits are compared as well as the image, since a QImage can get a new buffer, by assignment
  // or detaching, at the same address. constBits() itself does not detach.
  if (g_painterDc == dc && dc->painter && dc->painter->device() == t && dc->painterBits == t->constBits())
    return dc->painter.get();
  ReleaseTextPainter();
  dc->painterKeep = WndPtr(dc->hwnd);
  dc->painter = std::make_unique<QPainter>();
  if (!dc->painter->begin(t)) {
    dc->painter.reset();
    dc->painterKeep.reset();
    return nullptr;
  }
  dc->painterBits = t->constBits();
  g_painterDc = dc;
  return dc->painter.get();
}

// Takes drawn areas in device pixels. Desktop changes are passed on and memory DCs need nothing.
// For a window the area is cut to target and clip, then gathered in dirty by a paint DC or shown
// right away.
void DC::changed(const QRect& r) {
  if (kind == DcKind::Desktop) DesktopChanged(r);
  if (kind != DcKind::Window) return;
  QRect c = r;
  if (QImage* t = target()) c &= t->rect();
  if (st.hasClip) c &= st.clip.boundingRect();
  if (paintDC) c &= paintClip.boundingRect();
  if (c.isEmpty()) return;
  if (paintDC) {
    dirty |= c;
    return;
  }
  if (Wnd* w = WndFromHandle(hwnd)) ShowChanged(w, c);
}

// Gives the drawable part of the target in device pixels: the whole image, cut by the paint clip
// and the selected clip. Drawing code relies on it not reaching past the target. It is empty when
// there is no target or the window is locked.
QRegion DC::clipRegion() {
  QImage* t = target();
  if (!t) return QRegion();
  // A locked window (and its children) takes drawing only from DCs asked
  // for with DCX_LOCKWINDOWUPDATE.
  if (kind == DcKind::Window && !(flags & DCX_LOCKWINDOWUPDATE))
    if (HWND lock = LockedWindow(); lock && (lock == hwnd || IsChild(lock, hwnd))) return QRegion();
  // The region is made again only when what it is made of changed (regions
  // compare by their shared data first).
  ClipCache& c = clipCache;
  // The lock test stands ahead of this, so a lock takes effect even while the cache is valid. The
  // size is compared along with the pointer because an image can be replaced in place by one of
  // another size.
  if (c.valid && c.target == t && c.size == t->size() && c.paintDC == paintDC && c.hasClip == st.hasClip &&
      (!paintDC || c.paintClip == paintClip) && (!st.hasClip || c.clip == st.clip))
    return c.region;
  QRegion r(t->rect());
  if (paintDC) r &= paintClip;
  if (st.hasClip) r &= st.clip;
  c = ClipCache{true, t, t->size(), paintDC, st.hasClip, paintClip, st.clip, r};
  return r;
}

}  // namespace winui

using namespace winui;

// --- device contexts ---------------------------------------------------------------

HDC GetDCEx(HWND h, HRGN rgn, DWORD flags) {
  EnsureApp();
  InitStock();
  if (!h || IsDesktop(h)) return NewDc(DcKind::Desktop, nullptr);
  Wnd* w = WndFromHandle(h);
  if (!w) return nullptr;
  // A window of these classes keeps one DC, made on first use. State set in it lasts from one call
  // to the next, and flags and rgn have no part in it.
  if (w->cls->wc.style & (CS_OWNDC | CS_CLASSDC)) {
    if (!w->ownDc) {
      w->ownDc = NewDc(DcKind::Window, h);
      DcFromHandle(w->ownDc)->ownDC = true;
    }
    return w->ownDc;
  }
  HDC dc = NewDc(DcKind::Window, h);
  DcFromHandle(dc)->flags = flags;
  // An intersect region becomes the clip as it is; an exclude region becomes the whole target less
  // the region.
  if (Region* r = GdiAs<Region>(rgn, GdiKind::Region)) {
    DC* d = DcFromHandle(dc);
    if (flags & DCX_INTERSECTRGN) {
      d->st.hasClip = true;
      d->st.clip = r->rgn;
    } else if (flags & DCX_EXCLUDERGN) {
      d->st.hasClip = true;
      d->st.clip = QRegion(d->target() ? d->target()->rect() : QRect()) - r->rgn;
    }
  }
  return dc;
}

HDC GetDC(HWND h) { return GetDCEx(h, nullptr, 0); }
HDC GetWindowDC(HWND h) { return GetDCEx(h, nullptr, DCX_WINDOW); }

int ReleaseDC(HWND h, HDC hdc) {
  DC* d = DcFromHandle(hdc);
  // Memory DCs belong to DeleteDC, so they are refused here. An own DC is reported as released but
  // stays, with its state; others are deleted.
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

HDC CreateCompatibleDC(HDC) {
  EnsureApp();
  InitStock();
  return NewDc(DcKind::Memory, nullptr);
}

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  if (driver && strcasecmp(driver, "DISPLAY") == 0) return GetDC(nullptr);
  return nullptr;
}

// Undoes the DC's links first: bitmaps it holds, in saved states too, become free to select
// elsewhere, and a window's ownDc is cleared. Then the DC is erased and the DcFromHandle cache
// emptied. ReapPending comes last, as only now do the DC's selections stop counting.
BOOL DeleteDC(HDC hdc) {
  auto it = G().dcs.find(reinterpret_cast<uintptr_t>(hdc));
  if (it == G().dcs.end()) return FALSE;
  if (Bitmap* b = GdiAs<Bitmap>(it->second->st.bitmap, GdiKind::Bitmap)) b->selectedInto = nullptr;
  for (auto& s : it->second->saved)
    if (Bitmap* b = GdiAs<Bitmap>(s.bitmap, GdiKind::Bitmap)) b->selectedInto = nullptr;
  if (it->second->ownDC)
    if (Wnd* w = WndFromHandle(it->second->hwnd); w && w->ownDc == hdc) w->ownDc = nullptr;
  G().dcs.erase(it);
  G().lastDcKey = 0;
  G().lastDc = nullptr;
  ReapPending();
  return TRUE;
}

int SaveDC(HDC hdc) {
  DC* d = DcFromHandle(hdc);
  if (!d) return 0;
  d->saved.push_back(d->st);
  // The depth, counted from 1, is also the number RestoreDC takes to come back to this state.
  return int(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
  DC* d = DcFromHandle(hdc);
  if (!d || d->saved.empty()) return FALSE;
  // With three states saved, -1 gives index 2, the latest, and 1 gives index 0. Going too far
  // back, as -4 does, wraps to a huge size_t that the next test rejects.
  size_t idx = n < 0 ? d->saved.size() - size_t(-n) : size_t(n - 1);
  if (n == 0 || idx >= d->saved.size()) return FALSE;
  HGDIOBJ oldBmp = d->st.bitmap;
  d->st = d->saved[idx];
  d->saved.resize(idx);
  // A bitmap records which DC holds it, so a restore that swaps bitmaps has to move the mark as
  // well.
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

// Returns the hook that was set before, so a caller can put it back or call on to it. Null removes
// the hook.
winui::DeviceCapsHook winui::SetDeviceCapsHook(DeviceCapsHook hook) {
  DeviceCapsHook old = g_capsHook;
  g_capsHook = hook;
  return old;
}

int GetDeviceCaps(HDC hdc, int i) {
  int v = 0;
  if (hdc && g_capsHook && g_capsHook(hdc, i, &v)) return v;
  switch (i) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    // Millimetres at 96 pixels an inch: 1920 * 254 / 960 is 508. Whole-number division rounds
    // down, so 1080 gives 285, not 285.75.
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
  if (i < 0 || i >= 25) return nullptr;
  return G().sysBrush[i];
}

DWORD GetSysColor(int i) { return SysColor(i); }

// Puts h into the slot for its kind and returns the handle that was there. If that one was waiting
// for deletion, ReapPending may free it here, and the returned handle then finds nothing.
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
      SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(uintptr_t(SIMPLEREGION));
    }
    case GdiKind::Bitmap: {
      if (d->kind != DcKind::Memory) return nullptr;
      auto* b = static_cast<Bitmap*>(o);
      // A bitmap can be in one DC at a time, so a second DC is refused; the stock bitmap is exempt
      // and is not marked.
      if (b->selectedInto && b->selectedInto != hdc && !b->stock) return nullptr;
      old = d->st.bitmap;
      // Clears the old mark before setting the new one. In the other order, selecting the bitmap
      // already held would leave it unmarked.
      if (Bitmap* ob = GdiAs<Bitmap>(old, GdiKind::Bitmap)) ob->selectedInto = nullptr;
      d->st.bitmap = h;
      if (!b->stock) b->selectedInto = hdc;
      d->st.hasClip = false;
      break;
    }
  }
  ReapPending();
  return old;
}

BOOL DeleteObject(HGDIOBJ h) {
  GdiObject* o = GdiFromHandle(h);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  // A bitmap marked as held is refused, whereas a pen, brush, font or palette in use is queued and
  // goes when the last DC lets go of it. Until then its handle still works.
  if (o->kind == GdiKind::Bitmap && static_cast<Bitmap*>(o)->selectedInto) return FALSE;
  if (SelectedAnywhere(h)) {
    // Deleted once no DC selects it any more.
    auto& v = PendingDeletes();
    if (std::find(v.begin(), v.end(), h) == v.end()) v.push_back(h);
    return TRUE;
  }
  G().objects.erase(reinterpret_cast<uintptr_t>(h));
  G().ForgetFound();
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
  auto copy = [&](const void* src, int size) {
    // With no buffer the full size is returned, so a caller can ask for it first. Otherwise at
    // most c bytes are copied and the number copied is returned; c of 0 or less copies nothing.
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
  // A deep copy: the bitmap can be changed or deleted afterwards without touching the brush.
  b->pattern = bm->image.copy();
  b->monoPattern = bm->mono();
  return static_cast<HBRUSH>(GdiRegister(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  // The stock brush is handed out, so DeleteObject on the result leaves it in place.
  if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  return CreateSolidBrush(lb->lbColor);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* d = DcFromHandle(hdc);
  if (!d) return FALSE;
  if (old) *old = d->st.brushOrg;
  d->st.brushOrg = POINT{x, y};
  return TRUE;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  InitStock();
  auto f = std::make_unique<Font>();
  f->lf = *lf;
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
  // The structure is zeroed and at most LF_FACESIZE - 1 bytes are copied, so even a name cut short
  // stays terminated.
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
// Each line makes a setter that returns the former value and a getter. A bad handle gives 0 from
// both, and setters store the value without checking it.
DC_ATTR(GetBkMode, SetBkMode, bkMode, int)
DC_ATTR(GetROP2, SetROP2, rop2, int)
DC_ATTR(GetStretchBltMode, SetStretchBltMode, stretchMode, int)
DC_ATTR(GetTextAlign, SetTextAlign, textAlign, UINT)

COLORREF GetPixel(HDC hdc, int x, int y) {
  DC* d = DcFromHandle(hdc);
  if (!d || !d->target()) return CLR_INVALID;
  QPoint p = ToDevice(d, x, y);
  // A read need only be within the target; the clip is not asked, unlike in SetPixel.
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
  // The colour really stored, which on a mono target is black or white and may differ from c.
  return FromRgb(v);
}

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
  DC* d = DcFromHandle(hdc);
  if (d && d->monoTarget()) return FromRgb(MonoOf(ToRgb(c)));
  return c & 0xFFFFFF;
}

// --- palettes -------------------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 4096) return nullptr;
  auto p = std::make_unique<Palette>();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(GdiRegister(std::move(p)));
}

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
  d->st.palette = h;
  ReapPending();
  return static_cast<HPALETTE>(old);
}

// No entries are remapped, so a valid DC gives 0; a bad handle gives UINT(-1), the GDI_ERROR
// value.
UINT RealizePalette(HDC hdc) { return DcFromHandle(hdc) ? 0 : UINT(-1); }

// Without out, returns the number of entries. Otherwise it stops at the end of the palette: start
// 14 and n 10 on a palette of 20 copy entries 14 to 19 and return 6.
UINT GetPaletteEntries(HPALETTE h, UINT start, UINT n, LPPALETTEENTRY out) {
  Palette* p = GdiAs<Palette>(h, GdiKind::Palette);
  if (!p) return 0;
  if (!out) return UINT(p->entries.size());
  UINT k = 0;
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

