// What the item picker and the item list editor share: the application
// object, the item dialogs run until their input is accepted, and the
// answer to a list view's request for a cell's text.
#pragma once
#include <softdlg/softdlg.h>
#include <win/commctrl.h>

// The application object; an error when the soft objects have none.
KXSoftHost* KXApp();

// Both tests of a voice or fax item: its name free in the program, its id
// free in the application.
void KXCheckItem(BOOL bVoice, KXSoftRec* pItem, BOOL& bNameFree, BOOL& bIdFree);

// Runs the new item's dialog until its name and id are both free (warning
// nNameTaken, or the id message, and showing it again); false when it is
// cancelled.
bool KXRunNewItemDialog(BOOL bVoice, KXSoftRec* pItem, UINT nNameTaken);
// The item's second dialog, which records or imports its content, when the
// item now exists; whether it ran.
bool KXRunRecordItemDialog(BOOL bVoice, KXSoftRec* pItem);
// Runs the item's edit dialog until its name is free or its own again
// (warning otherwise); false when it is cancelled.
bool KXRunEditItemDialog(BOOL bVoice, KXSoftRec* pItem, WORD wNameField);

// Fills a list view's display-info request with the text of the column's
// field of the row's record; `text` keeps it.
void KXAnswerDispInfo(HWND hList, NMLVDISPINFOA* pInfo, WORD wField, CString& text);

// A click on a column's header: the sorted column clicked again turns the
// order round, another column becomes the sorted one, ascending.
void KXToggleSortColumn(int nColumn, int& nSortColumn, int& nAscending);
// Sorts a list view's rows by the field of their records, ascending (1) or
// descending (0).
void KXSortRows(HWND hList, WORD wField, int nAscending);
