// Image lists and the icon transforms (stretch, embossed look, fade, fade-in).
#pragma once
#include <windows.h>

#include <kx/bitmap.h>
#include <kx/wnd.h>

class KXImageList : public KXGDIRez {
 public:
  KXImageList() = default;
  ~KXImageList() override;
  KXImageList(const KXImageList&) = delete;
  KXImageList& operator=(const KXImageList&) = delete;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL Load(UINT nID, int cx, int nGrow, COLORREF crMask);
  int Add(KXBitmapColor* pImage, KXBitmapBW* pMask);
  BOOL Draw(KXDC* pDC, int nImage, int x, int y, UINT nStyle);
  COLORREF SetBkColor(COLORREF cr);
  COLORREF GetBkColor() const;
  BOOL GetImageInfo(int nImage, IMAGEINFO* pInfo) const;
  BOOL Remove(int nImage);
  int GetImageCount() const;

  HIMAGELIST m_hImageList = nullptr;
  static HINSTANCE m_hResourceInstance;
};

class KXImageListEx : public KXImageList {
 public:
  KXImageListEx() = default;
  ~KXImageListEx() override;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL Load(UINT nID, int cx, int nGrow, COLORREF crMask);
  void GetImageSize(SIZE* pSize) const;
  void GetImageBitmap(KXBitmapColor* pBitmap, int nImage, UINT nStyle);
  void GetMaskBitmap(KXBitmapBW* pBitmap, int nImage);
  BOOL DrawEx(KXDC* pDC, int nImage, int x, int y, UINT nDrawStyle, DWORD dwTransform, const SIZE* pDestSize,
              COLORREF crFirst, COLORREF crSecond, DWORD dwDelay);
  BOOL CreateTransformed(KXImageListEx* pSource, DWORD dwTransform, const SIZE* pDestSize, COLORREF crFirst,
                         COLORREF crSecond);
  static void Transform(KXDC* pDC, DWORD dwTransform, const SIZE* pSrcSize, const SIZE* pDestSize,
                        KXBitmapColor* pSrc, KXBitmapBW* pSrcMask, KXBitmapColor* pDest, KXBitmapBW* pDestMask,
                        COLORREF crFirst, COLORREF crSecond);

  int m_nWidth = 0;
  int m_nHeight = 0;
};

// Watches the frames of KXImageListEx::DrawEx: called after each transformed
// frame is drawn, with that frame's transform style and the target. Returns
// the previous observer; null for none.
using KXDrawExFrameObserver = void (*)(DWORD dwTransform, KXDC* pDC);
KXDrawExFrameObserver KXSetDrawExFrameObserver(KXDrawExFrameObserver observer);

// The designer's DazozEroru icon lists: the master list and its copy scaled
// for the page view.
extern KXImageListEx* g_pDazozEroruImages;
extern KXImageListEx* g_pScaledDazozEroruImages;
void CreateDazozEroruImageLists();
