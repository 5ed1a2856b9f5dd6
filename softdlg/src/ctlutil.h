// Small helpers over the windows of dialog items.
#pragma once
#include <softdlg/softrec.h>

#include <vector>

CString KXWindowText(HWND h);
// Loads the bitmap of the definition module as an image list of 16-pixel
// images with magenta as mask colour and gives it to the list view.
void KXSetImageList(HWND hList, WORD wBitmapID, int nWhich);
void KXInsertColumn(HWND hList, int nColumn, const char* pszHeading, int nFormat, int nWidth);
void KXSetSubItemText(HWND hList, int nItem, int nSub, const char* pszText);
// The items of a list view in list order whose state has LVIS_SELECTED.
std::vector<int> KXSelectedItems(HWND hList);
LPARAM KXItemParam(HWND hList, int nItem);
// The list view's order of two rows' records: the sort parameter holds the
// field in its low word and 1 for ascending in its high word; the id fields
// compare as numbers, every other field as text.
int CALLBACK KXCompareRows(LPARAM lRec1, LPARAM lRec2, LPARAM lSort);
// The text of a field as a list shows it; a flag reads "Yes" or "No" however
// it is stored.
CString KXFieldText(WORD wFieldID, KXSoftRec* pRec);
