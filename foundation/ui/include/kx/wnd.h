// The window wrapper and the device-context and GDI wrappers.
#pragma once
#include <windows.h>

#include <kx/object.h>

class KXBitmap;
class KXBrush;
class KXWnd;
class KXWndImpl;

// Private messages of the library, sent by the designer shell to its tabbed
// palette window.
#define UM_PALETTE_ADDITEM 1225
#define UM_PALETTE_CLEARITEMS 1226
#define UM_PALETTE_ADDTAB 1227
#define UM_PALETTE_SELECTTAB 1228
#define UM_PALETTE_CLEAR 1233

// One device context and the holders of the objects its selections displaced.
class KXDC {
 public:
  KXDC();
  // Deletes the device context when this wrapper made it; a device context
  // that was lent (a window's, a paint pass's) is given back by its lender.
  virtual ~KXDC();
  KXDC(const KXDC&) = delete;
  KXDC& operator=(const KXDC&) = delete;

  virtual BOOL CreateCompatibleDC(KXDC* pDC);
  virtual COLORREF SetBkColor(COLORREF color);
  virtual COLORREF SetTextColor(COLORREF color);
  KXBitmap* SelectObject(KXBitmap* pBitmap);
  KXBrush* SelectObject(KXBrush* pBrush);

  KXBitmap* m_pBitmapHolder = nullptr;
  KXBrush* m_pBrushHolder = nullptr;
  HDC m_hDC = nullptr;

 private:
  bool m_bOwned = false;
};

// The device context of one paint pass of a window.
class KXPaintDC : public KXDC {
 public:
  explicit KXPaintDC(KXWnd* pWnd);
  ~KXPaintDC() override;

  KXWnd* m_pWnd;
  PAINTSTRUCT m_ps;
};

// Common base of the graphics-resource wrappers.
class KXGDIRez {
 public:
  KXGDIRez() = default;
  virtual ~KXGDIRez() = default;
};

// Owns one brush.
class KXBrush {
 public:
  KXBrush() = default;
  ~KXBrush();
  KXBrush(const KXBrush&) = delete;
  KXBrush& operator=(const KXBrush&) = delete;
  BOOL CreatePatternBrush(KXBitmap* pBitmap);

  HBRUSH m_hObject = nullptr;
};

// One window of the user interface in one object. Windows of classes
// registered with KXWnd::WndProc are bound to their object while they are
// created; their messages become calls of the virtual handlers.
class KXWnd : public KXObject {
 public:
  KXWnd();
  ~KXWnd() override;

  virtual BOOL DestroyWindow();
  virtual void OnClose();
  virtual LRESULT OnCreate(LPCREATESTRUCT pcs);
  virtual void OnReserved(int);
  virtual void OnLButtonDown(UINT keys, int x, int y);
  virtual void OnLButtonDblClk(UINT keys, int x, int y);
  virtual void OnLButtonUp(UINT keys, int x, int y);
  virtual void OnMouseMove(UINT keys, int x, int y);
  virtual LRESULT OnNcHitTest(int x, int y);
  virtual void OnPaint();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnBeginDrag(LPNMHDR pnmh);
  virtual void OnTabSelChange();
  virtual void OnPaletteAddItem(LPARAM lParam);
  virtual void OnPaletteClearItems();
  virtual void OnPaletteAddTab(WPARAM wParam, LPARAM lParam);
  virtual void OnPaletteSelectTab(WPARAM wParam);
  virtual void OnPaletteClear();

  // Creates and binds the window. FALSE when the system made no window; no
  // creation is left pending then.
  BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, HWND hwndParent, HMENU nIDorHMenu, LPVOID lpParam);
  static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  static HINSTANCE GetInstanceHandle();
  static KXWnd* GetDesktopWindow();

  void GetWindowRect(RECT* pRect) const;
  void GetClientRect(RECT* pRect) const;
  BOOL LockWindowUpdate();
  static void UnlockWindowUpdate();
  BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  BOOL MoveWindow(const RECT* pRect, BOOL bRepaint = TRUE);
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void ScreenToClient(POINT* pPoint) const;
  void ClientToScreen(POINT* pPoint) const;
  void ScreenToClient(RECT* pRect) const;
  void SetParent(KXWnd* pNewParent);
  void Invalidate(BOOL bErase = TRUE);
  KXDC* GetDC();
  KXDC* GetDCEx(HRGN hrgnClip, DWORD flags);
  int ReleaseDC(KXDC* pDC);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  HWND m_hWnd = nullptr;
  KXWndImpl* m_pImpl = nullptr;
};

// The private part of one KXWnd.
class KXWndImpl {
 public:
  explicit KXWndImpl(KXWnd* pWnd) : m_pWnd(pWnd) {}
  ~KXWndImpl();
  KXWndImpl(const KXWndImpl&) = delete;
  KXWndImpl& operator=(const KXWndImpl&) = delete;

  LRESULT Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  KXWnd* m_pWnd;
  KXDC* m_pDC = nullptr;

  static KXWnd* m_pNextWndToConnect;
  static KXWnd* m_pDesktopWindow;
};

namespace kxwnd {
// The binding table (for tests): the object bound to a handle, or null, and
// the number of live bindings.
KXWnd* BoundObject(HWND hWnd);
int BindingCount();
}  // namespace kxwnd
