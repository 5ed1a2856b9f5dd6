// List-view and tab-control wrappers.
#include <kx/kxassert.h>
#include <kx/listtab.h>

#include <cstring>

// Puts small wrappers over the list-view and tab controls, where each operation becomes a Win32
// call or control message on m_hWnd. Creation has to come first, because it stores the handle the
// other methods use. The instance handle comes from GetInstanceHandle, which the base window's
// CreateEx fills in, so an ordinary window is normally created before these controls.
BOOL KXListCtrl::CreateEx(DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h, HWND parent,
                          HMENU id, LPVOID param) {
  m_hWnd = ::CreateWindowExA(ex, cls, name, style, x, y, w, h, parent, id, GetInstanceHandle(), param);
  return TRUE;
}

// A null list detaches the control's current image list; the return value is the list that was set
// before.
HIMAGELIST KXListCtrl::SetImageList(KXImageList* list, int kind) {
  return ListView_SetImageList(m_hWnd, list ? list->m_hImageList : nullptr, kind);
}

int KXListCtrl::InsertItem(int index, LPCSTR text, int image) {
  KX_ASSERT(m_hWnd != nullptr);
  // -1 is also what the control itself returns when an insertion fails.
  if (!m_hWnd) return -1;
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = index;
  it.iSubItem = 0;
  it.pszText = const_cast<LPSTR>(text);
  it.cchTextMax = text ? int(strlen(text)) : 0;
  it.iImage = image;
  return ListView_InsertItem(m_hWnd, &it);
}

BOOL KXTabCtrl::Create(DWORD style, const RECT& r, KXWnd* parent, UINT id) {
  ::InitCommonControls();
  KX_ASSERT(parent && parent->m_hWnd);
  if (!parent || !parent->m_hWnd) return FALSE;
  // The rectangle holds edges, so left 10 and right 110 give a width of 100.
  m_hWnd = ::CreateWindowExA(0, WC_TABCONTROLA, "Tab Ctrl", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetInstanceHandle(),
                             nullptr);
  return ::IsWindow(m_hWnd) && m_hWnd != nullptr;
}

void KXTabCtrl::AdjustRect(BOOL larger, RECT* r) { TabCtrl_AdjustRect(m_hWnd, larger, r); }

int KXTabCtrl::InsertItem(int index, TCITEMA* item) { return TabCtrl_InsertItem(m_hWnd, index, item); }
