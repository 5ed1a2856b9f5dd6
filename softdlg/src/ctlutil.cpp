/*
 * Wraps list view messages for the dialog controls: image lists, columns, cell texts, selection
 * and row order. The row functions depend on each row's item parameter holding a record pointer,
 * which KXItemParam returns and KXCompareRows casts back.
 */
#include "ctlutil.h"

#include <win/commctrl.h>

void KXSetImageList(HWND hList, WORD wBitmapID, int nWhich) {
  HIMAGELIST images = ImageList_LoadImageA(KXSoftObj::GetResourceInstance(), MAKEINTRESOURCEA(wBitmapID), 16, 0,
                                           RGB(255, 0, 255), IMAGE_BITMAP, 0);
  HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
      SendMessageA(hList, LVM_SETIMAGELIST, static_cast<WPARAM>(nWhich), reinterpret_cast<LPARAM>(images)));
  // The list view hands back the image list it had before, which is destroyed here because nothing
  // else in this function keeps it.
  if (old != nullptr && old != images) ImageList_Destroy(old);
}

void KXInsertColumn(HWND hList, int nColumn, const char* pszHeading, int nFormat, int nWidth) {
  LVCOLUMNA c{};
  c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  // Column 0 shows the item's own text; the others are tied to the sub-item of the same number.
  if (nColumn > 0) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = nColumn;
  }
  c.fmt = nFormat;
  c.cx = nWidth;
  c.pszText = const_cast<char*>(pszHeading);
  SendMessageA(hList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(nColumn), reinterpret_cast<LPARAM>(&c));
}

void KXSetSubItemText(HWND hList, int nItem, int nSub, const char* pszText) {
  LVITEMA item{};
  item.iSubItem = nSub;
  item.pszText = const_cast<char*>(pszText);
  SendMessageA(hList, LVM_SETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

std::vector<int> KXSelectedItems(HWND hList) {
  std::vector<int> out;
  int i = -1;
  // Starting at -1 includes row 0 in the search; each call looks after row i, and -1 ends the
  // loop.
  while ((i = static_cast<int>(SendMessageA(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0)
    out.push_back(i);
  return out;
}

LPARAM KXItemParam(HWND hList, int nItem) {
  // Zeroed first, so a failed request returns 0.
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  SendMessageA(hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

int CALLBACK KXCompareRows(LPARAM lRec1, LPARAM lRec2, LPARAM lSort) {
  auto* a = reinterpret_cast<KXSoftRec*>(lRec1);
  auto* b = reinterpret_cast<KXSoftRec*>(lRec2);
  WORD field = LOWORD(lSort);
  BOOL ascending = HIWORD(lSort) != 0;
  if (a == nullptr || b == nullptr) return 0;
  int c = 0;
  // Compared as text, id 10 would come before 9.
  if (field == 25255 || field == 25301 || field == 25321) {
    long x = KXFieldValue(field, a).GetInt32(), y = KXFieldValue(field, b).GetInt32();
    c = x < y ? -1 : (x > y ? 1 : 0);
  } else {
    c = lstrcmpA(KXFieldValue(field, a).GetText(), KXFieldValue(field, b).GetText());
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Reversing the sign gives descending order; equal rows stay 0.
  return ascending ? c : -c;
}

CString KXFieldText(WORD wFieldID, KXSoftRec* pRec) {
  KXFieldValue v(wFieldID, pRec);
  // The flag's own value first: the text is then made from it.
  if (pRec->GetFieldType(wFieldID) == NT_BOOL) v.GetInt32();
  return v.GetText();
}
