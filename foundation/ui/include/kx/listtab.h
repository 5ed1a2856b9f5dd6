// List-view and tab-control wrappers. The controls keep their own window
// procedures; their notifications reach the parent KXWnd through WM_NOTIFY.
#pragma once
#include <windows.h>

#include <kx/imagelist.h>
#include <kx/wnd.h>

class KXListCtrl : public KXWnd {
 public:
  KXListCtrl() = default;
  ~KXListCtrl() override = default;
  // Creates the window with the creation instance; no binding. TRUE even
  // when no window was made (m_hWnd is then null).
  BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, HWND hwndParent, HMENU nIDorHMenu, LPVOID lpParam);
  HIMAGELIST SetImageList(KXImageList* pImageList, int nKind);
  int InsertItem(int nItem, LPCSTR lpszItem, int nImage);
};

class KXTabCtrl : public KXWnd {
 public:
  KXTabCtrl() = default;
  ~KXTabCtrl() override = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, KXWnd* pParentWnd, UINT nID);
  void AdjustRect(BOOL bLarger, RECT* pRect);
  int InsertItem(int nItem, TCITEMA* pTabCtrlItem);
};
