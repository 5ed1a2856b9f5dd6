// Common controls: image lists, the tab control and the list view.
#pragma once
#include <win/types.h>
#include <win/user.h>

// Declares the Win32 common controls interface for image lists, tab controls, list views and
// tooltips. Image lists are worked through functions that take a HIMAGELIST, while tab controls
// and list views are windows driven by messages. The inline TabCtrl_ and ListView_ helpers pack
// their arguments into the two message parameters, send them with SendMessageA and cast the result
// back. Controls report to their owner with notification structures that begin with an NMHDR,
// whose code tells which larger structure follows. Item and column structures carry a mask that
// says which of their fields count, so a field set without its mask bit has no effect.
DECLARE_HANDLE(HIMAGELIST);

typedef struct tagINITCOMMONCONTROLSEX {
  // The caller sets this to sizeof(INITCOMMONCONTROLSEX) before the call; it tells which layout of
  // the structure is passed.
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TAB_CLASSES 0x00000008
// Covers the low eight class bits, so it includes both the list view bit and the tab bit above.
#define ICC_WIN95_CLASSES 0x000000FF
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// Notification codes shared by the controls.
#define NM_FIRST 0U
// Notification codes count down from an unsigned base and wrap: 0U - 2 is 0xFFFFFFFE. Compare them
// as unsigned values. Each control has its own base (LVN_FIRST, TCN_FIRST, TTN_FIRST), so one
// WM_NOTIFY handler can tell them apart by code.
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)

// Image lists.
typedef struct _IMAGEINFO {
  HBITMAP hbmImage;
  HBITMAP hbmMask;
  int Unused1;
  int Unused2;
  // Where the image lies inside hbmImage, which can hold many images of the list.
  RECT rcImage;
} IMAGEINFO, *LPIMAGEINFO;

// The arguments of a draw call gathered in one structure: which image (himl, i), where it goes
// (hdcDst, x, y, cx, cy), which part of it is shown (xBitmap, yBitmap), and how (colours, fStyle,
// dwRop).
typedef struct _IMAGELISTDRAWPARAMS {
  // Set to the size of the structure by the caller.
  DWORD cbSize;
  HIMAGELIST himl;
  int i;
  HDC hdcDst;
  int x;
  int y;
  int cx;
  int cy;
  int xBitmap;
  int yBitmap;
  COLORREF rgbBk;
  COLORREF rgbFg;
  UINT fStyle;
  DWORD dwRop;
} IMAGELISTDRAWPARAMS;

// A real COLORREF keeps its top byte zero, so neither of these two special values can be mistaken
// for a colour.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L
// A separate bit that is combined with one of the colour formats below to ask for a mask bitmap as
// well.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
// The colour formats equal their bits per pixel: 0x04 is 4, 0x10 is 16, 0x18 is 24 and 0x20 is 32.
// They form one field and not separate flags, since ILC_COLOR24 has the bits of both ILC_COLOR8
// and ILC_COLOR16. Mask the field out with 0xFE and compare it whole.
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
// Zero, so it means that no other drawing style is set and cannot be tested with &.
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_BLEND25 0x00000002
#define ILD_BLEND50 0x00000004
// Selected and focused are only other names for the two blend strengths, so drawing code cannot
// tell ILD_SELECTED from ILD_BLEND50.
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
// The IMAGE_ values go in the uType argument of ImageList_LoadImageA and the LR_ bits in its
// uFlags.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_LOADTRANSPARENT 0x0020
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000

// cx and cy are the size of one image. cInitial is the room made at first and cGrow how much is
// added when that runs out; neither limits the number of images.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// cx is the width of one image in the strip, so a bitmap 64 pixels wide loaded with cx 16 gives
// four images. crMask is the colour that becomes transparent.
HIMAGELIST ImageList_LoadImageA(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow, COLORREF crMask,
                                UINT uType, UINT uFlags);
#define ImageList_LoadImage ImageList_LoadImageA
// Fixes the type to a bitmap and the flags to 0. As this is a macro and not a function, its
// address cannot be taken.
#define ImageList_LoadBitmap(hi, lpbmp, cx, cGrow, crMask) ImageList_LoadImageA(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)
// Gives the index of the first image added, or -1 on failure. One bitmap may hold several images
// side by side.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// Takes no mask bitmap: the mask is made from the pixels that have the colour crMask.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
BOOL ImageList_Remove(HIMAGELIST himl, int i);
// Index -1 is the request to empty the list, so a -1 left over from a failed add must not be
// handed to ImageList_Remove.
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);
// Gives back the colour that was set before, so a caller can restore it later.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy,
                      COLORREF rgbBk, COLORREF rgbFg, UINT fStyle);
BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* pimldp);
// Makes a second list with its own handle, which needs its own ImageList_Destroy.
HIMAGELIST ImageList_Duplicate(HIMAGELIST himl);
// Drag images: one drag at a time, shown over the locked window.
BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot);
// Closes what ImageList_BeginDrag opened. The usual order is BeginDrag, DragEnter, a DragMove for
// each mouse move, DragLeave and then EndDrag.
void ImageList_EndDrag();
BOOL ImageList_DragEnter(HWND hwndLock, int x, int y);
BOOL ImageList_DragLeave(HWND hwndLock);
BOOL ImageList_DragMove(int x, int y);
// Hides or shows the drag image without ending the drag, for use around a repaint of what lies
// under it.
BOOL ImageList_DragShowNolock(BOOL fShow);
HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot);

// Tab control.
#define WC_TABCONTROLA "SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLA
// Tabs and a single line are the defaults and have the value zero. Test for the absence of
// TCS_BUTTONS or TCS_MULTILINE instead.
#define TCS_TABS 0x0000
#define TCS_SINGLELINE 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_MULTILINE 0x0200
#define TCS_FIXEDWIDTH 0x0400
#define TCS_FOCUSNEVER 0x8000
// Bits for TCITEMA::mask. They differ from the list view's: 0x0008 is the parameter here but the
// state in LVIF_STATE, so the two families must not be mixed.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
typedef struct tagTCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  // The text to set, or the caller's buffer when an item is read; in that case cchTextMax gives
  // the buffer's size.
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA, TCITEM, *LPTCITEM, TC_ITEM;
// The caller fills in pt in client coordinates; the control fills in flags and returns the tab's
// index, or -1.
typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;
#define TCHT_NOWHERE 0x0001
// Two bits, one for the icon and one for the label, so test with & and not with ==.
#define TCHT_ONITEM 0x0006
// Control messages are numbered from this base, so TCM_HITTEST is 0x130D. List view messages start
// at 0x1000 and do not overlap.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA
#define TCN_FIRST (0U - 550U)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves, when the owner can still refuse by returning TRUE;
// TCN_SELCHANGE comes after the move.
#define TCN_SELCHANGING (TCN_FIRST - 2)
// The position travels in WPARAM, as TCITEMA has no index field. The list view's insert differs:
// there the position is inside the structure.
inline int TabCtrl_InsertItem(HWND h, int i, const TCITEMA* p) { return int(::SendMessageA(h, TCM_INSERTITEMA, WPARAM(i), LPARAM(p))); }
inline int TabCtrl_GetItemCount(HWND h) { return int(::SendMessageA(h, TCM_GETITEMCOUNT, 0, 0)); }
inline int TabCtrl_GetCurSel(HWND h) { return int(::SendMessageA(h, TCM_GETCURSEL, 0, 0)); }
inline int TabCtrl_SetCurSel(HWND h, int i) { return int(::SendMessageA(h, TCM_SETCURSEL, WPARAM(i), 0)); }
inline BOOL TabCtrl_DeleteAllItems(HWND h) { return BOOL(::SendMessageA(h, TCM_DELETEALLITEMS, 0, 0)); }
inline BOOL TabCtrl_DeleteItem(HWND h, int i) { return BOOL(::SendMessageA(h, TCM_DELETEITEM, WPARAM(i), 0)); }
// Changes the rectangle in place. With larger TRUE it goes from the wanted page area to the window
// size that holds it, with FALSE from the window to the page area inside.
inline void TabCtrl_AdjustRect(HWND h, BOOL larger, RECT* p) { ::SendMessageA(h, TCM_ADJUSTRECT, WPARAM(larger), LPARAM(p)); }
inline BOOL TabCtrl_GetItem(HWND h, int i, TCITEMA* p) { return BOOL(::SendMessageA(h, TCM_GETITEMA, WPARAM(i), LPARAM(p))); }
inline BOOL TabCtrl_GetItemRect(HWND h, int i, RECT* p) { return BOOL(::SendMessageA(h, TCM_GETITEMRECT, WPARAM(i), LPARAM(p))); }

// List view: the large-icon form and the report form (columns under a header).
#define WC_LISTVIEWA "SysListView32"
#define WC_LISTVIEW WC_LISTVIEWA
// The four views are values of a two-bit field. LVS_LIST (3) has the bits of both report and small
// icon, so compare (style & LVS_TYPEMASK) with the wanted view.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
#define LVS_ALIGNTOP 0x0000
#define LVS_ALIGNLEFT 0x0800
// Which of the control's image lists is meant, passed as kind to ListView_SetImageList.
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_OVERLAYMASK 0x0F00
// Bits 12 to 15 hold an image index and not flags, so 15 is the highest state image. Index 2 is
// stored as 0x2000.
#define LVIS_STATEIMAGEMASK 0xF000
// State image i (1-based into the state image list; 0 shows none).
#define INDEXTOSTATEIMAGEMASK(i) (UINT(i) << 12)
// Zero puts no condition on the search, so each item matches.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
// Which part of the item is wanted; ListView_GetItemRect passes it through the rectangle's left
// field.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
// Icon, label and state icon together are 0x000E. A hit sets the bit of the part that was hit, so
// test with &.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVA_DEFAULT 0x0000
// A marker and not an address: compare with it before reading pszText as a string. It makes the
// control ask for the text with LVN_GETDISPINFO each time it needs it.
#define LPSTR_TEXTCALLBACKA ((LPSTR)-1L)
typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  // 0 is the item itself, and higher numbers are the further columns of the report view.
  int iSubItem;
  UINT state;
  // Tells which bits of state are meant; bits outside it keep their value.
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  // The owner's own value for the item. The sort callback receives these values, not item indices.
  LPARAM lParam;
  int iIndent;
} LVITEMA, *LPLVITEMA, LVITEM, *LPLVITEM, LV_ITEM;
// pt goes in; flags, iItem and iSubItem come back, with iItem -1 when no item was hit.
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  // Holds LVIF_ bits. For a state change, compare the two states: an item has just been selected
  // when LVIS_SELECTED is in uNewState but not in uOldState.
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW, NM_LISTVIEW;
// Begins with the same fields in the same order as NMLISTVIEW and adds uKeyFlags at the end, so
// code that needs just the shared fields can read either one.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;
typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
} LVCOLUMNA, *LPLVCOLUMNA, LVCOLUMN, *LPLVCOLUMN, LV_COLUMN;
// These mask bits stand for fmt, cx, pszText and iSubItem.
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Left is zero, so mask fmt with this and compare the result; a test with & can never find
// LVCFMT_LEFT.
#define LVCFMT_JUSTIFYMASK 0x0003
// Requests in place of a width: fit the column to its items, or to its header text as well.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
// Goes out asking for the fields named in item.mask; the owner's answer is written into the same
// structure.
typedef struct tagLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
} NMLVDISPINFOA, *LPNMLVDISPINFOA, NMLVDISPINFO, LV_DISPINFO;
typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN, LV_KEYDOWN;
// Sort callback: < 0 when the first item's parameter goes before the second's.
typedef int (CALLBACK* PFNLVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
#define LVM_FIRST 0x1000
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETICONSPACING (LVM_FIRST + 53)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
// The base wraps to 0xFFFFFF9C, and the codes count down from there.
#define LVN_FIRST (0U - 100U)
// Comes before the change, and a TRUE answer prevents it; LVN_ITEMCHANGED comes after and only
// informs.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_GETDISPINFO LVN_GETDISPINFOA
#define LVN_KEYDOWN (LVN_FIRST - 55)
// Returns the list that was set before, so the caller can dispose of it if it owns it.
inline HIMAGELIST ListView_SetImageList(HWND h, HIMAGELIST himl, int kind) { return reinterpret_cast<HIMAGELIST>(::SendMessageA(h, LVM_SETIMAGELIST, WPARAM(kind), LPARAM(himl))); }
// WPARAM is 0 because the position is p->iItem. Use the returned index afterwards, as a sorted
// list may place the item elsewhere.
inline int ListView_InsertItem(HWND h, const LVITEMA* p) { return int(::SendMessageA(h, LVM_INSERTITEMA, 0, LPARAM(p))); }
inline int ListView_GetItemCount(HWND h) { return int(::SendMessageA(h, LVM_GETITEMCOUNT, 0, 0)); }
inline BOOL ListView_DeleteAllItems(HWND h) { return BOOL(::SendMessageA(h, LVM_DELETEALLITEMS, 0, 0)); }
inline BOOL ListView_DeleteItem(HWND h, int i) { return BOOL(::SendMessageA(h, LVM_DELETEITEM, WPARAM(i), 0)); }
// p is both question and answer: iItem, iSubItem and mask say what to read, and the results land
// in the same structure.
inline BOOL ListView_GetItem(HWND h, LVITEMA* p) { return BOOL(::SendMessageA(h, LVM_GETITEMA, 0, LPARAM(p))); }
// The search starts after item i, so -1 begins at the first item. Passing each result back in
// until -1 returns visits the matching items, for example with LVNI_SELECTED.
inline int ListView_GetNextItem(HWND h, int i, UINT flags) { return int(::SendMessageA(h, LVM_GETNEXTITEM, WPARAM(i), MAKELPARAM(flags, 0))); }
inline int ListView_HitTest(HWND h, LVHITTESTINFO* p) { return int(::SendMessageA(h, LVM_HITTEST, 0, LPARAM(p))); }
inline BOOL ListView_Arrange(HWND h, UINT code) { return BOOL(::SendMessageA(h, LVM_ARRANGE, WPARAM(code), 0)); }
inline int ListView_InsertColumn(HWND h, int i, const LVCOLUMNA* p) { return int(::SendMessageA(h, LVM_INSERTCOLUMNA, WPARAM(i), LPARAM(p))); }
inline BOOL ListView_DeleteColumn(HWND h, int i) { return BOOL(::SendMessageA(h, LVM_DELETECOLUMN, WPARAM(i), 0)); }
inline BOOL ListView_GetColumn(HWND h, int i, LVCOLUMNA* p) { return BOOL(::SendMessageA(h, LVM_GETCOLUMNA, WPARAM(i), LPARAM(p))); }
inline BOOL ListView_SetColumn(HWND h, int i, const LVCOLUMNA* p) { return BOOL(::SendMessageA(h, LVM_SETCOLUMNA, WPARAM(i), LPARAM(p))); }
inline int ListView_GetColumnWidth(HWND h, int i) { return int(::SendMessageA(h, LVM_GETCOLUMNWIDTH, WPARAM(i), 0)); }
// Only the low 16 bits of cx are sent. LVSCW_AUTOSIZE (-1) travels as 0xFFFF, so the receiver must
// read that word as signed.
inline BOOL ListView_SetColumnWidth(HWND h, int i, int cx) { return BOOL(::SendMessageA(h, LVM_SETCOLUMNWIDTH, WPARAM(i), MAKELPARAM(cx, 0))); }
inline BOOL ListView_SetItem(HWND h, const LVITEMA* p) { return BOOL(::SendMessageA(h, LVM_SETITEMA, 0, LPARAM(p))); }
inline void ListView_SetItemText(HWND h, int i, int sub, LPSTR text) {
  // The row goes in WPARAM and not in iItem, and mask can stay zero because the message itself
  // says that the text is meant. A local structure is enough, since SendMessageA returns only
  // after the message is handled.
  LVITEMA it{};
  it.iSubItem = sub;
  it.pszText = text;
  ::SendMessageA(h, LVM_SETITEMTEXTA, WPARAM(i), LPARAM(&it));
}
inline void ListView_GetItemText(HWND h, int i, int sub, LPSTR text, int cch) {
  LVITEMA it{};
  it.iSubItem = sub;
  it.pszText = text;
  // The size of the caller's buffer, counting the terminating zero. The message's result is
  // dropped, so the caller learns the length from the text.
  it.cchTextMax = cch;
  ::SendMessageA(h, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&it));
}
// Only the bits in mask change: state 0 with mask LVIS_SELECTED deselects the item and leaves its
// focus alone.
inline void ListView_SetItemState(HWND h, int i, UINT state, UINT mask) {
  LVITEMA it{};
  it.state = state;
  it.stateMask = mask;
  ::SendMessageA(h, LVM_SETITEMSTATE, WPARAM(i), LPARAM(&it));
}
inline UINT ListView_GetItemState(HWND h, int i, UINT mask) { return UINT(::SendMessageA(h, LVM_GETITEMSTATE, WPARAM(i), LPARAM(mask))); }
inline UINT ListView_GetSelectedCount(HWND h) { return UINT(::SendMessageA(h, LVM_GETSELECTEDCOUNT, 0, 0)); }
// The caller's value goes in WPARAM and the function in LPARAM, the reverse of the argument order
// here. That value reaches each comparison as lParamSort.
inline BOOL ListView_SortItems(HWND h, PFNLVCOMPARE f, LPARAM sort) { return BOOL(::SendMessageA(h, LVM_SORTITEMS, WPARAM(sort), reinterpret_cast<LPARAM>(f))); }
inline BOOL ListView_GetItemRect(HWND h, int i, RECT* r, int code) {
  // The left field carries the wanted LVIR_ part to the control, which then overwrites the whole
  // rectangle with the answer. What r held before the call is lost.
  if (r) r->left = code;
  return BOOL(::SendMessageA(h, LVM_GETITEMRECT, WPARAM(i), LPARAM(r)));
}

// An image list of one image, the item's icon and label as the list shows
// them; upperLeft gets the item's top-left corner in the list's client
// coordinates. Null for a bad item.
HIMAGELIST ListView_CreateDragImage(HWND hwnd, int iItem, LPPOINT lpptUpLeft);

// Tooltips: the text of a tool is asked of its owner with WM_NOTIFY
// TTN_NEEDTEXTA. The answer is lpszText (a text, or a string id of hinst
// made with MAKEINTRESOURCE) or else szText.
#define TTN_FIRST (0U - 520U)
#define TTN_NEEDTEXTA (TTN_FIRST - 0)
#define TTN_NEEDTEXT TTN_NEEDTEXTA
// Set in uFlags when the tool's id in hdr.idFrom is a window handle and not a number.
#define TTF_IDISHWND 0x0001
typedef struct tagTOOLTIPTEXTA {
  NMHDR hdr;
  // May hold a string id instead of an address, so check for that before using it as text. A real
  // text must stay valid after the handler returns.
  LPSTR lpszText;
  // Room for 79 characters and the terminating zero. It lies inside the structure, so a text built
  // on the spot can be left here without outliving its buffer.
  char szText[80];
  // The module whose string table is searched when lpszText is an id.
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} TOOLTIPTEXTA, *LPTOOLTIPTEXTA;
typedef TOOLTIPTEXTA TOOLTIPTEXT;
