// Image lists and the icon transforms.
#include <kx/imagelist.h>
#include <kx/kxassert.h>

#include <chrono>
#include <thread>

// Wraps common controls image lists and draws or rebuilds their images scaled, embossed or faded.
// DrawEx and CreateTransformed render an image into a colour bitmap C and a mask M, and Transform
// turns these into C2 and M2. The result goes into a list: for good in CreateTransformed, for the
// length of one draw in DrawEx. The list's background colour doubles as the mask colour, so it
// must be set before images are rendered. Transform styles have their own bit layout, which is
// translated for the bitmap classes.
HINSTANCE KXImageList::m_hResourceInstance = nullptr;
KXImageListEx* g_pDazozEroruImages = nullptr;
KXImageListEx* g_pScaledDazozEroruImages = nullptr;

namespace {

KXDrawExFrameObserver g_frameObserver = nullptr;

struct MemDC {
  KXDC dc;
  KXBitmap* holder = nullptr;
  explicit MemDC(KXBitmap* b) {
    dc.CreateCompatibleDC(nullptr);
    holder = dc.SelectObject(b);
  }
  ~MemDC() { dc.SelectObject(holder); }
};

// Stretch bits of a transform style and the bitmap copy's stretch values.
DWORD StretchValue(DWORD style) {
  // The first match wins: 0x40 and 0x80 together give 0x100.
  if (style & 0x40) return 0x100;
  if (style & 0x80) return 0x200;
  if (style & 0x100) return 0x40;
  if (style & 0x200) return 0x80;
  return 0;
}

// Fade bits and the mask styles they map to; 0 none, -1 more than one.
long FadeValue(DWORD style) {
  // The two tables are paired by index: 0x1000 is entry 2 and gives 0x08.
  static const DWORD kBits[] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
  static const DWORD kMask[] = {0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
  long v = 0;
  int n = 0;
  for (int i = 0; i < 6; ++i)
    if (style & kBits[i]) {
      v = long(kMask[i]);
      ++n;
    }
  return n > 1 ? -1 : v;
}

}  // namespace

KXDrawExFrameObserver KXSetDrawExFrameObserver(KXDrawExFrameObserver observer) {
  KXDrawExFrameObserver old = g_frameObserver;
  g_frameObserver = observer;
  return old;
}

// --- KXImageList --------------------------------------------------------------

KXImageList::~KXImageList() {
  if (m_hImageList) ImageList_Destroy(m_hImageList);
}

BOOL KXImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL KXImageList::Load(UINT id, int cx, int grow, COLORREF mask) {
  // A larger id would be cut to 16 bits and name another resource.
  KX_ASSERT(id <= 0xFFFF);
  m_hImageList = ImageList_LoadImageA(m_hResourceInstance, MAKEINTRESOURCEA(WORD(id)), cx, grow, mask, IMAGE_BITMAP,
                                      LR_DEFAULTCOLOR);
  KX_ASSERT(m_hImageList != nullptr);
  return m_hImageList != nullptr;
}

int KXImageList::Add(KXBitmapColor* image, KXBitmapBW* mask) {
  return ImageList_Add(m_hImageList, image ? image->m_hObject : nullptr, mask ? mask->m_hObject : nullptr);
}

BOOL KXImageList::Draw(KXDC* pDC, int i, int x, int y, UINT style) {
  return ImageList_Draw(m_hImageList, i, pDC->m_hDC, x, y, style);
}

COLORREF KXImageList::SetBkColor(COLORREF c) { return ImageList_SetBkColor(m_hImageList, c); }
COLORREF KXImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
BOOL KXImageList::GetImageInfo(int i, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, i, info); }
BOOL KXImageList::Remove(int i) { return ImageList_Remove(m_hImageList, i); }
int KXImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

// --- KXImageListEx --------------------------------------------------------------

KXImageListEx::~KXImageListEx() = default;

BOOL KXImageListEx::Create(int cx, int cy, UINT flags, int initial, int grow) {
  m_nWidth = cx;
  m_nHeight = cy;
  // DrawEx appends an image for a moment, so the list must be able to grow even if the caller asks
  // for 0.
  return KXImageList::Create(cx, cy, flags, initial, grow + 1);
}

BOOL KXImageListEx::Load(UINT id, int cx, int grow, COLORREF mask) {
  BOOL ok = KXImageList::Load(id, cx, grow + 1, mask);
  if (!ok) return FALSE;
  // Drawing with style 0 paints transparent pixels in the background colour, which is how
  // GetImageBitmap yields pixels that CreateMask can recognise.
  SetBkColor(mask);
  m_nWidth = cx;
  // The images' height, without drawing the whole list into one bitmap.
  int width = 0, height = 0;
  if (GetImageCount() > 0 && ImageList_GetIconSize(m_hImageList, &width, &height)) m_nHeight = height;
  return TRUE;
}

void KXImageListEx::GetImageSize(SIZE* s) const {
  s->cx = m_nWidth;
  s->cy = m_nHeight;
}

void KXImageListEx::GetImageBitmap(KXBitmapColor* b, int i, UINT style) {
  MemDC m(b);
  Draw(&m.dc, i, 0, 0, style);
}

void KXImageListEx::GetMaskBitmap(KXBitmapBW* b, int i) {
  MemDC m(b);
  Draw(&m.dc, i, 0, 0, ILD_MASK);
}

// Stretches, embosses and fades, in that order, each step working on what the last one left in C2
// and M2. C and M are only read, so DrawEx can call it for frame after frame without the effects
// adding up.
void KXImageListEx::Transform(KXDC* pDC, DWORD style, const SIZE* srcSize, const SIZE* dstSize, KXBitmapColor* C,
                              KXBitmapBW* M, KXBitmapColor* C2, KXBitmapBW* M2, COLORREF c1, COLORREF c2) {
  DWORD stretch = StretchValue(style);
  bool stretched = false, embossed = false;
  if (stretch) {
    KX_ASSERT(dstSize != nullptr);
    if (!dstSize) return;
    // The scaled image may cover just a part of C2; the rest has to be the mask colour.
    C2->FillColor(GetRValue(C2->m_crMask), GetGValue(C2->m_crMask), GetBValue(C2->m_crMask));
    RECT d{0, 0, dstSize->cx, dstSize->cy};
    C2->CopyFrom(C, stretch, &d, nullptr);
    // Embossing makes its own mask from C2 below, so the stretched one is not needed then.
    if (!(style & 0x02)) M2->CopyFrom(M, stretch, &d, nullptr);
    stretched = true;
  }
  if (style & 0x02) {
    if (!stretched) C2->CopyFrom(C, 1, nullptr, nullptr);
    // CopyFrom builds the embossed picture in a separate bitmap, as it needs source and target at
    // once. T starts without a mask colour and takes that of C2.
    KXBitmapColor T;
    T.CreateCompatibleBitmap(pDC, srcSize->cx, srcSize->cy, COLORREF(-1));
    T.SetShadeColors(c1, c2);
    // Shadow down (0x04 wins) or up, right (0x10) or left; none without either.
    DWORD emboss = 0x02;
    // Style 0x16 becomes 0x02 | 0x04 | 0x10; style 0x0A becomes 0x02 | 0x08 | 0x20, up and left.
    if (style & 0x0C) emboss |= ((style & 0x04) ? 0x04 : 0x08) | ((style & 0x10) ? 0x10 : 0x20);
    T.CopyFrom(C2, emboss, nullptr, nullptr);
    C2->CopyFrom(&T, 1, nullptr, nullptr);
    // The embossed picture has fewer opaque pixels than the original, so the mask is taken anew
    // from its mask colour.
    M2->CreateMask(C2, 1);
    embossed = true;
  }
  long fade = FadeValue(style);
  KX_ASSERT(fade != -1);
  if (fade > 0) {
    // With no earlier step C2 and M2 are still unset, or hold the previous frame.
    if (!stretched && !embossed) {
      C2->CopyFrom(C, 1, nullptr, nullptr);
      M2->CopyFrom(M, 1, nullptr, nullptr);
    }
    // CreateMask selects source and target together, so the faded mask cannot be made in M2
    // itself.
    KXBitmapBW F;
    F.CreateBitmap(srcSize->cx, srcSize->cy, nullptr);
    F.CreateMask(M2, DWORD(fade));
    M2->CopyFrom(&F, 1, nullptr, nullptr);
  }
}

BOOL KXImageListEx::DrawEx(KXDC* pDC, int i, int x, int y, UINT drawStyle, DWORD style, const SIZE* dstSize,
                           COLORREF c1, COLORREF c2, DWORD delay) {
  if (style == 0) return Draw(pDC, i, x, y, drawStyle);
  SIZE S{m_nWidth, m_nHeight};
  COLORREF bk = GetBkColor();
  KXBitmapColor C;
  C.CreateCompatibleBitmap(pDC, S.cx, S.cy, bk);
  // C becomes one flat colour while M still comes from the image, so the frames show its
  // silhouette in c1.
  if (style & 0x20000)
    C.FillColor(GetRValue(c1), GetGValue(c1), GetBValue(c1));
  else
    GetImageBitmap(&C, i, 0);
  KXBitmapBW M;
  M.CreateBitmap(S.cx, S.cy, nullptr);
  GetMaskBitmap(&M, i);
  KXBitmapColor C2;
  C2.CreateCompatibleBitmap(pDC, S.cx, S.cy, C.m_crMask);
  KXBitmapBW M2;
  M2.CreateBitmap(S.cx, S.cy, nullptr);
  // White is transparent, so the part a smaller scaled mask does not cover stays invisible.
  M2.Fill(TRUE);
  if (dstSize) KX_ASSERT(dstSize->cx <= S.cx && dstSize->cy <= S.cy);
  auto frame = [&](DWORD s) {
    Transform(pDC, s, &S, dstSize, &C, &M, &C2, &M2, c1, c2);
    // A frame the list would not take is skipped: removing index -1 would
    // empty the whole list.
    int at = Add(&C2, &M2);
    if (at < 0) return;
    Draw(pDC, at, x, y, drawStyle);
    // The frame was added at the end, so removing it leaves the other indices unchanged.
    Remove(at);
    if (g_frameObserver) g_frameObserver(s, pDC);
  };
  if (style & (0x10000 | 0x20000)) {
    // The loops supply the fade bit; a second one from the caller would make FadeValue return -1
    // and no fade would happen.
    KX_ASSERT(FadeValue(style) == 0);
    if (style & 0x10000) {
      for (DWORD f : {0x01000u, 0x02000u, 0x04000u, 0x08000u}) {
        // The animation bits are removed and one fade bit is put in, so each frame is an ordinary
        // transform.
        frame((style & ~DWORD(0x30000)) | f);
        if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      }
      // The last step draws the untouched image over the faded frames.
      Draw(pDC, i, x, y, drawStyle);
    } else {
      KX_ASSERT(!(style & 0x02));
      for (DWORD f : {0x00800u, 0x01000u, 0x02000u, 0x04000u, 0x08000u}) {
        frame((style & ~DWORD(0x30000)) | f);
        if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      }
    }
  } else {
    frame(style);
  }
  return TRUE;
}

BOOL KXImageListEx::CreateTransformed(KXImageListEx* src, DWORD style, const SIZE* dstSize, COLORREF c1,
                                      COLORREF c2) {
  if (!src || !dstSize) return FALSE;
  KXWnd* desktop = KXWnd::GetDesktopWindow();
  KXDC* dc = desktop->GetDC();
  int n = src->GetImageCount();
  BOOL ok = Create(dstSize->cx, dstSize->cy, ILC_MASK, n, n);
  if (ok) {
    // Must come before the loop, which reads this colour back as the mask colour of C.
    SetBkColor(src->GetBkColor());
    SIZE S{src->m_nWidth, src->m_nHeight};
    for (int i = 0; i < n; ++i) {
      KXBitmapColor C, C2;
      C.CreateCompatibleBitmap(dc, S.cx, S.cy, GetBkColor());
      src->GetImageBitmap(&C, i, 0);
      KXBitmapBW M, M2;
      M.CreateBitmap(S.cx, S.cy, nullptr);
      src->GetMaskBitmap(&M, i);
      C2.CreateCompatibleBitmap(dc, dstSize->cx, dstSize->cy, C.m_crMask);
      M2.CreateBitmap(dstSize->cx, dstSize->cy, nullptr);
      Transform(dc, style, &S, dstSize, &C, &M, &C2, &M2, c1, c2);
      Add(&C2, &M2);
    }
  }
  desktop->ReleaseDC(dc);
  return ok;
}

void CreateDazozEroruImageLists() {
  if (!g_pDazozEroruImages) {
    g_pDazozEroruImages = new KXImageListEx;
    if (g_pDazozEroruImages->Load(1000, 40, 50, 0xFF00FF)) g_pDazozEroruImages->SetBkColor(0xFF00FF);
  }
  // The scaled list is built from the first one, so the order matters. A list that exists is kept,
  // which makes further calls harmless.
  if (!g_pScaledDazozEroruImages) {
    g_pScaledDazozEroruImages = new KXImageListEx;
    SIZE s{40, 40};
    // 0x80 asks for a halftone stretch: StretchValue maps it to 0x200, which StretchOf turns into
    // HALFTONE.
    g_pScaledDazozEroruImages->CreateTransformed(g_pDazozEroruImages, 0x80, &s, COLORREF(-1), COLORREF(-1));
  }
}
