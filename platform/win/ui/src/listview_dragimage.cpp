// ListView_CreateDragImage: an image list of one image, the item's icon and
// label as the list shows them, for dragging the item.
#include "uiimpl.h"

#include <algorithm>

// Draws the item into an off-screen bitmap the size of its bounds, then turns that bitmap into a
// masked image list. The icon and label rectangles are shifted by the bounds' corner, so both keep
// the offsets they have in the list. The caller owns the result. Null means a bad window or index,
// no bounds, or a failed image list, and upperLeft is then left untouched.
HIMAGELIST ListView_CreateDragImage(HWND h, int item, LPPOINT upperLeft) {
  if (!IsWindow(h) || item < 0 || item >= ListView_GetItemCount(h)) return nullptr;
  RECT bounds{}, icon{}, label{};
  if (!ListView_GetItemRect(h, item, &bounds, LVIR_BOUNDS)) return nullptr;
  ListView_GetItemRect(h, item, &icon, LVIR_ICON);
  ListView_GetItemRect(h, item, &label, LVIR_LABEL);
  int w = std::max<int>(1, bounds.right - bounds.left), ht = std::max<int>(1, bounds.bottom - bounds.top);
  char text[260] = "";
  LVITEMA it{};
  it.mask = LVIF_IMAGE | LVIF_TEXT;
  it.iItem = item;
  it.pszText = text;
  it.cchTextMax = sizeof text;
  ::SendMessageA(h, LVM_GETITEMA, 0, LPARAM(&it));
  // Every view but LVS_ICON takes the small image list and a one-line label; LVS_ICON centres and
  // wraps its text.
  bool small = (GetWindowLongA(h, GWL_STYLE) & LVS_TYPEMASK) != LVS_ICON;
  HIMAGELIST images = HIMAGELIST(::SendMessageA(h, LVM_GETIMAGELIST, small ? LVSIL_SMALL : LVSIL_NORMAL, 0));

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, ht);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, w, ht};
  // This must be the colour later passed to ImageList_AddMasked, which makes the background
  // transparent.
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  if (images && it.iImage >= 0)
    ImageList_Draw(images, it.iImage, dc, icon.left - bounds.left, icon.top - bounds.top, ILD_NORMAL);
  HFONT font = HFONT(::SendMessageA(h, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT lr{label.left - bounds.left, label.top - bounds.top, label.right - bounds.left, label.bottom - bounds.top};
  DrawTextA(dc, text, -1, &lr, (small ? DT_LEFT | DT_VCENTER | DT_SINGLELINE : DT_CENTER | DT_WORDBREAK) | DT_NOPREFIX);
  if (oldFont) SelectObject(dc, oldFont);
  // The bitmap has to leave the DC before the image list reads it.
  SelectObject(dc, old);
  DeleteDC(dc);

  HIMAGELIST drag = ImageList_Create(w, ht, ILC_COLOR32 | ILC_MASK, 1, 0);
  if (drag && ImageList_AddMasked(drag, bmp, GetSysColor(COLOR_WINDOW)) < 0) {
    ImageList_Destroy(drag);
    drag = nullptr;
  }
  DeleteObject(bmp);
  if (drag && upperLeft) *upperLeft = POINT{bounds.left, bounds.top};
  return drag;
}
