// Named fonts, brushes, pens and bitmaps.
#include <kx/bitmap.h>
#include <kx/kxassert.h>
#include <kx/named.h>
#include <kx/uihelp.h>
#include <kx/uihost.h>

#if __has_include(<win/commdlg.h>)
#include <win/commdlg.h>
// Keeps the fonts, brushes, pens and bitmaps that drawing code looks up by name. Containers are
// filled from tables ending in a null row, and each wrapper deletes its GDI handle when destroyed,
// so a handle must not outlive its object. Font metrics are filled on first read, and bitmaps are
// loaded on first request and then keep a few scaled copies. A resource that fails to load is
// reported but its object stays in the container, so callers must expect null handles.
#define KX_HAVE_FONT_DIALOG 1
#endif

#include <cstring>

namespace {

// Returns a new[] copy that the caller must delete[], or null for null. The n + 1 bytes include
// the terminator.
char* Copy(const char* s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char* r = new char[n + 1];
  memcpy(r, s, n + 1);
  return r;
}

// 26 capitals and 26 small letters: the count of 52 passed to the extent call and used as divisor
// in Measure must change with this string.
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

// --- fonts -------------------------------------------------------------------

void FontObject::Make(const char* face, int height, int weight, BYTE italic, HDC hdc) {
  // The face is copied because the argument may point into a LOGFONTA on the caller's stack, as in
  // the copying constructor and Choose.
  m_pszFace = Copy(face);
  m_hFont = ::CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  // A screen font is measured when one of its sizes is first read: most of
  // the named fonts are not drawn before the main window is up. A device's
  // font is measured now, while the device is there.
  if (m_hFont && hdc) Measure(hdc);
}

// Fills the metrics by selecting the font into hdc, or into a temporary desktop DC when hdc is
// null. It is const because reading a metric can trigger it.
void FontObject::Measure(HDC hdc) const {
  // Set before the handle check, so a font that was never created is not tried again on each read.
  m_bMeasured = true;
  if (!m_hFont) return;
  HWND desktop = nullptr;
  HDC dc = hdc;
  if (!dc) {
    desktop = ::GetDesktopWindow();
    dc = ::GetDC(desktop);
  }
  // The previous font is selected back before the DC is released; a caller's DC must come back
  // unchanged.
  HGDIOBJ old = ::SelectObject(dc, m_hFont);
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  SIZE sz{};
  ::GetTextExtentPoint32A(dc, kLetters, 52, &sz);
  ::SelectObject(dc, old);
  if (!hdc) ::ReleaseDC(desktop, dc);
  // Height without the internal leading: a cell of 14 with a leading of 3 gives 11, matching a
  // requested height of -11.
  m_nCharHeight.m_nValue = tm.tmHeight - tm.tmInternalLeading;
  // Integer division cuts the average: an extent of 320 over 52 letters gives 6.
  m_nAveCharWidth.m_nValue = sz.cx / 52;
  m_nInternalLeading.m_nValue = tm.tmInternalLeading;
  m_nWeight.m_nValue = tm.tmWeight;
}

// Reading a metric as an int is what triggers the delayed measurement. Measure writes m_nValue of
// this same object, so the value must be returned after the call.
FontMetric::operator int() const {
  if (!m_pFont->m_bMeasured) m_pFont->Measure(nullptr);
  return m_nValue;
}

FontObject::FontObject(const char* name, const char* face, int height, int weight, BYTE italic, HDC hdc) {
  // Negative heights ask for a character height, so -8 is the smallest size allowed. -7 becomes -8
  // and -11 stays; zero and positive heights also become -8.
  if (height >= -7) height = -8;
  m_pszName = Copy(name);
  Make(face, height, weight, italic, hdc);
  m_nRequestedHeight = height;
  m_bItalic = italic;
}

FontObject::FontObject(const char* name, const FontObject& other) {
  m_pszName = Copy(name);
  // The copy is rebuilt from the logical font, so it owns a separate handle and both objects can
  // be destroyed independently. Passing no DC means it is measured on the screen when first read.
  LOGFONTA lf{};
  ::GetObjectA(other.m_hFont, sizeof lf, &lf);
  Make(lf.lfFaceName, lf.lfHeight, lf.lfWeight, lf.lfItalic, nullptr);
  m_nRequestedHeight = other.m_nRequestedHeight;
  m_bItalic = other.m_bItalic;
}

FontObject::~FontObject() {
  delete[] m_pszName;
  delete[] m_pszFace;
  if (m_hFont) ::DeleteObject(m_hFont);
}

// Returns a new font under the same name, which the caller owns, or null when the dialog is
// cancelled or not available. This object stays as it was; passing the result to Fonts::Add with
// replace set to 1 swaps it in.
FontObject* FontObject::Choose(HWND owner) const {
#ifdef KX_HAVE_FONT_DIALOG
  LOGFONTA lf{};
  ::GetObjectA(m_hFont, sizeof lf, &lf);
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  cf.Flags = 0x10441;
  if (!::ChooseFontA(&cf)) return nullptr;
  // Goes through the constructor that limits the height, so a tiny size picked in the dialog is
  // raised to -8.
  return new FontObject(m_pszName, lf.lfFaceName, lf.lfHeight, lf.lfWeight, lf.lfItalic, nullptr);
#else
  (void)owner;
  return nullptr;
#endif
}

Fonts::Fonts(const FontTableRow* t) : OwningArray<FontObject>(5, 5) {
  // The font table ends at a null face, unlike the brush and pen tables, which end at a null name.
  for (; t && t->face; ++t) {
    auto* f = new FontObject(t->name, t->face, t->height, t->weight, 0, nullptr);
    if (!f->m_hFont) MessageBoxF("Unable to create font %s", nullptr, 48, t->name);
    // The qualified call appends directly, without the replacement search of Fonts::Add.
    OwningArray<FontObject>::Add(f);
  }
}

void Fonts::Add(FontObject* font, int replace) {
  if (replace == 1 && font && font->m_pszName) {
    // Looks for an older font of the same name. The pointer comparison keeps the font being added
    // from being destroyed as its own predecessor.
    for (int i = 0; i < GetItemsInContainer(); ++i)
      if (m_items[size_t(i)] != font && m_items[size_t(i)]->m_pszName &&
          strcmp(m_items[size_t(i)]->m_pszName, font->m_pszName) == 0) {
        // Destroying a font invalidates pointers that an earlier Find returned, so callers should
        // look the name up again after a replacement.
        Destroy(i);
        break;
      }
  }
  OwningArray<FontObject>::Add(font);
}

FontObject* Fonts::Find(const char* name) const {
  for (FontObject* f : m_items)
    if (name && f->m_pszName && strcmp(f->m_pszName, name) == 0) return f;
  return nullptr;
}

// --- brushes and pens ----------------------------------------------------------------

BrushObject::~BrushObject() {
  if (m_hBrush) ::DeleteObject(m_hBrush);
}

PenObject::~PenObject() {
  if (m_hPen) ::DeleteObject(m_hPen);
}

Brushes::Brushes(const BrushTableRow* t) : OwningArray<BrushObject>(10, 5) {
  for (; t && t->name; ++t) {
    // The color is stored next to the handle. The name is the table's own pointer, not a copy made
    // here.
    auto* b = new BrushObject(::CreateSolidBrush(t->color), t->color, t->name);
    if (!b->m_hBrush) MessageBoxF("Unable to create brush %s", nullptr, 48, t->name);
    Add(b);
  }
}

BrushObject* Brushes::Find(const char* name) const {
  for (BrushObject* b : m_items)
    if (name && strcmp(b->m_pszName, name) == 0) return b;
  return nullptr;
}

Pens::Pens(const PenTableRow* t) : OwningArray<PenObject>(10, 5) {
  for (; t && t->name; ++t) {
    auto* p = new PenObject(::CreatePen(t->style, t->width, t->color), t->name);
    if (!p->m_hPen) MessageBoxF("Unable to create pen %s", nullptr, 48, t->name);
    Add(p);
  }
}

PenObject* Pens::Find(const char* name) const {
  for (PenObject* p : m_items)
    if (name && strcmp(p->m_pszName, name) == 0) return p;
  return nullptr;
}

// Has to run before Pens is built from the table, because each pen takes its width at creation.
// The name must match the table row exactly.
void SetDividerPenWidth(PenTableRow* t) {
  for (; t && t->name; ++t)
    if (strcmp(t->name, "divider") == 0) t->width = SHORT(::GetSystemMetrics(SM_CYBORDER));
}

// --- bitmaps ----------------------------------------------------------------------------

BitmapObject::BitmapObject(const char* name) {
  m_pszName = Copy(name);
  if (!name) return;
  HBITMAP h = ::LoadBitmapA(::GetModuleHandleA(nullptr), name);
  // The program's own resources win; the host's bitmap module is tried only when the name is not
  // found there.
  if (!h && kxui::GetHost().bitmapModule) h = ::LoadBitmapA(kxui::GetHost().bitmapModule, name);
  if (!h) {
    MessageBoxF("Error loading bitmap %s", nullptr, 0, name);
    return;
  }
  BITMAP bm{};
  if (!::GetObjectA(h, sizeof bm, &bm)) {
    MessageBoxF("Can not access bitmap for icon %s", nullptr, 48, name);
    ::DeleteObject(h);
    return;
  }
  // Slot 0 holds the original at its natural size and is the source of every scaled copy.
  m_entries[0] = Entry{h, bm.bmWidth, bm.bmHeight};
}

BitmapObject::~BitmapObject() {
  delete[] m_pszName;
  for (auto& e : m_entries)
    if (e.hBitmap) ::DeleteObject(e.hBitmap);
}

// The returned handle still belongs to this object. Asking for the natural size returns the
// original itself. A scaled handle may be deleted by a later request, so it should be used at once
// and not stored.
HBITMAP BitmapObject::GetScaled(int w, int h) {
  for (auto& e : m_entries)
    if (e.hBitmap && e.width == w && e.height == h) return e.hBitmap;
  return MakeScaledCopy(w, h);
}

HBITMAP BitmapObject::MakeScaledCopy(int w, int h) {
  // A bitmap that never loaded is not stretched.
  if (!m_entries[0].hBitmap || w <= 0 || h <= 0) return nullptr;
  int next = m_nLast + 1;
  // Slots 1 to 4 are reused in turn: after 4, next becomes 5 and wraps to 1. Slot 0 is skipped
  // because losing the original would end all scaling.
  if (next > 4) next = 1;
  Entry& e = m_entries[next];
  if (e.hBitmap) ::DeleteObject(e.hBitmap);
  e = Entry{};
  HDC src = ::CreateCompatibleDC(nullptr);
  HDC dst = ::CreateCompatibleDC(nullptr);
  HGDIOBJ oldSrc = ::SelectObject(src, m_entries[0].hBitmap);
  // Made from src after the original was selected into it, so the copy gets the original's color
  // format. A fresh memory DC would yield a monochrome bitmap.
  HBITMAP copy = ::CreateCompatibleBitmap(src, w, h);
  if (copy) {
    HGDIOBJ oldDst = ::SelectObject(dst, copy);
    ::StretchBlt(dst, 0, 0, w, h, src, 0, 0, m_entries[0].width, m_entries[0].height, SRCCOPY);
    ::SelectObject(dst, oldDst);
    e = Entry{copy, w, h};
    // Moves on only after success, so a failed copy leaves the same slot next in line.
    m_nLast = next;
  }
  ::SelectObject(src, oldSrc);
  ::DeleteDC(src);
  ::DeleteDC(dst);
  return copy;
}

BitmapObject* BitmapList::Get(const char* name) {
  for (BitmapObject* b : m_items)
    if (name && b->m_pszName && strcmp(b->m_pszName, name) == 0) return b;
  // An object is kept even when its bitmap failed to load, so the error box for a name is not
  // repeated on later requests.
  auto* b = new BitmapObject(name);
  Add(b);
  return b;
}
