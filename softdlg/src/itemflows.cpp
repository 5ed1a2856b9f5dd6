/*
 * Holds the dialog loops and list view helpers that work on one item record at a time. The loops
 * show a dialog, test the entered name or id against the application and repeat until the input
 * passes or the user cancels. The list helpers expect each row's lParam to be a record pointer.
 */
#include "itemflows.h"

#include "ctlutil.h"
#include "report.h"

KXSoftHost* KXApp() {
  KXSoftHost* app = KXSoftObj::GetWinApp();
  SOFT_CHECK(app != nullptr, "the soft objects are not initialised");
  return app;
}

void KXCheckItem(BOOL bVoice, KXSoftRec* pItem, BOOL& bNameFree, BOOL& bIdFree) {
  bNameFree = bIdFree = TRUE;
  if (bVoice)
    KXApp()->CheckVoiceItem(pItem, &bNameFree, &bIdFree);
  else
    KXApp()->CheckFaxItem(pItem, &bNameFree, &bIdFree);
}

bool KXRunNewItemDialog(BOOL bVoice, KXSoftRec* pItem, UINT nNameTaken) {
  for (;;) {
    if (pItem->RunSoftDlg(bVoice ? 14502 : 14506, bVoice ? 11050 : 11070) != IDOK) return false;
    BOOL nameFree, idFree;
    KXCheckItem(bVoice, pItem, nameFree, idFree);
    if (nameFree && idFree) return true;
    // If both clash, only the name is reported; the id message, 8046 for voice or 8048 for fax,
    // waits for a round in which the name is free.
    KXSoftReport(!nameFree ? nNameTaken : (bVoice ? 8046 : 8048), {});
  }
}

bool KXRunRecordItemDialog(BOOL bVoice, KXSoftRec* pItem) {
  BOOL nameFree, idFree;
  KXCheckItem(bVoice, pItem, nameFree, idFree);
  // The test works in reverse here: a name and id that are both still free mean the item was not
  // created, so there is nothing to record.
  if (nameFree && idFree) return false;
  pItem->RunSoftDlg(bVoice ? 14503 : 14507, bVoice ? 11055 : 11075);
  return true;
}

bool KXRunEditItemDialog(BOOL bVoice, KXSoftRec* pItem, WORD wNameField) {
  // Read before the dialog can change the record and kept through all retries, so returning to the
  // original name is accepted although the item itself occupies it.
  CString oldName = KXFieldValue(wNameField, pItem).GetText();
  for (;;) {
    if (pItem->RunSoftDlg(bVoice ? 14504 : 14508, bVoice ? 11060 : 11080) != IDOK) return false;
    CString newName = KXFieldValue(wNameField, pItem).GetText();
    BOOL nameFree = TRUE, idFree = TRUE;
    if (bVoice)
      KXApp()->CheckVoiceItemNameAndId(newName, 1000, &nameFree, &idFree);
    else
      KXApp()->CheckFaxItemNameAndId(newName, 1000, &nameFree, &idFree);
    if (nameFree || newName == oldName) return true;
    KXSoftReport(bVoice ? 8047 : 8049, {});
  }
}

void KXAnswerDispInfo(HWND hList, NMLVDISPINFOA* pInfo, WORD wField, CString& text) {
  auto* rec = reinterpret_cast<KXSoftRec*>(pInfo->item.lParam);
  if (rec == nullptr) rec = reinterpret_cast<KXSoftRec*>(KXItemParam(hList, pInfo->item.iItem));
  if (rec == nullptr) return;
  text = KXFieldText(wField, rec);
  // lstrcpynA counts the terminator, so a cchTextMax of 10 takes at most 9 characters. The
  // callback marker is no buffer and must not be written to.
  if (pInfo->item.pszText != nullptr && pInfo->item.pszText != LPSTR_TEXTCALLBACKA && pInfo->item.cchTextMax > 0)
    lstrcpynA(pInfo->item.pszText, text, pInfo->item.cchTextMax);
}

void KXToggleSortColumn(int nColumn, int& nSortColumn, int& nAscending) {
  // From column 1 ascending, a click on 1 gives 0, the next click on 1 gives 1, and a click on
  // column 2 starts at 1.
  nAscending = nColumn == nSortColumn && nAscending == 1 ? 0 : 1;
  nSortColumn = nColumn;
}

void KXSortRows(HWND hList, WORD wField, int nAscending) {
  // The field travels in the low word and the order in the high word: field 25301 ascending is
  // 0x000162D5. The list view hands this value to KXCompareRows with two rows' lParams.
  SendMessageA(hList, LVM_SORTITEMS, static_cast<WPARAM>(MAKELPARAM(wField, nAscending)),
               reinterpret_cast<LPARAM>(&KXCompareRows));
}
