// Bitmap wrappers: a plain bitmap, one with a working copy of its pixels,
// a monochrome mask that can be faded, and a colour bitmap with a mask
// colour whose copy can give the embossed "disabled" look.
#pragma once
#include <windows.h>

class KXDC;

// The module bitmaps are loaded from (the designer's own); null means the
// main program.
HINSTANCE KXBitmapResourceInstance();
void KXSetBitmapResourceInstance(HINSTANCE hInstance);

class KXBitmap {
 public:
  KXBitmap() = default;
  virtual ~KXBitmap();
  KXBitmap(const KXBitmap&) = delete;
  KXBitmap& operator=(const KXBitmap&) = delete;

  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitsPerPixel, const void* lpBits);
  BOOL CreateCompatibleBitmap(KXDC* pDC, int nWidth, int nHeight);
  BOOL LoadBitmap(UINT nIDResource);
  HBITMAP Attach(HBITMAP hBitmap);
  KXBitmap* ClearHandle();
  int GetObject(BITMAP* pBitmap) const;
  int GetWidth() const;
  int GetHeight() const;
  int GetNbBitsPixel() const;
  LONG GetBitmapBits(LONG dwCount, LPVOID lpBits) const;
  LONG SetBitmapBits(DWORD dwCount, const void* lpBits);
  void Draw(KXDC* pDC, int x, int y, int nMode, DWORD dwRop, const RECT* pSrc);

  HBITMAP m_hObject = nullptr;
};

class KXBitmapEx : public KXBitmap {
 public:
  KXBitmapEx() = default;
  ~KXBitmapEx() override;
  virtual void CopyFrom(KXBitmap* pSource, DWORD dwStyle, const RECT* pDest, const RECT* pSrc);

  BYTE* m_pbBits = nullptr;
};

class KXBitmapBW : public KXBitmapEx {
 public:
  KXBitmapBW() = default;
  ~KXBitmapBW() override;

  BOOL CreateBitmap(int nWidth, int nHeight, const void* lpBits);
  BOOL LoadBitmap(UINT nIDResource);
  void CopyFrom(KXBitmap* pSource, DWORD dwStyle, const RECT* pDest, const RECT* pSrc) override;
  void CreateMask(KXBitmap* pSource, DWORD dwStyle);
  LONG GetBitsSize() const;
  BYTE* AllocBits() const;
  void FreeBits(BYTE* pBits) const;
  void ReadBits(BYTE* pBits) const;
  void WriteBits(const BYTE* pBits);
  void LockBits();
  void UnlockBits(BOOL bWriteBack);
  void SetPixel(int nRow, int nColumn, int nValue);
  void Fill(BOOL bWhite);
};

class KXBitmapColor : public KXBitmapEx {
 public:
  KXBitmapColor() = default;
  ~KXBitmapColor() override;

  BOOL CreateCompatibleBitmap(KXDC* pDC, int nWidth, int nHeight, COLORREF crMask);
  BOOL LoadBitmap(UINT nIDResource, COLORREF crMask);
  COLORREF GetMaskColor() const;
  void SetShadeColors(COLORREF crFirst, COLORREF crSecond);
  void FillColor(BYTE red, BYTE green, BYTE blue);
  LONG GetBitsSize() const;
  BYTE* AllocBits() const;
  void FreeBits(BYTE* pBits) const;
  void ReadBits(BYTE* pBits) const;
  void WriteBits(const BYTE* pBits);
  void LockBits();
  void UnlockBits(BOOL bWriteBack);
  // Red, green and blue of the pixel as a colour value.
  COLORREF GetPixel(int nRow, int nColumn) const;
  BOOL IsMaskPixel(int nRow, int nColumn, COLORREF crColor) const;
  int GetLuminance(int nRow, int nColumn) const;
  void CopyFrom(KXBitmap* pSource, DWORD dwStyle, const RECT* pDest, const RECT* pSrc) override;

  COLORREF m_crMask = COLORREF(-1);
  COLORREF m_crShade1 = 0x02808080;
  COLORREF m_crShade2 = 0x02FFFFFF;
};
