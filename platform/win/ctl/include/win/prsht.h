// Property sheets: a dialog with a tab per page and OK, Cancel and Apply.
// A page's dialog is made from its template the first time it is shown;
// its procedure then gets WM_INITDIALOG with the address of its
// PROPSHEETPAGEA. Pages hear of changes through WM_NOTIFY with a PSHNOTIFY:
// changing pages sends PSN_KILLACTIVE to the page being left (a nonzero
// DWLP_MSGRESULT keeps it) and then PSN_SETACTIVE to the new one; OK and
// Apply send PSN_KILLACTIVE to the current page and then PSN_APPLY to every
// page made so far, in page order (PSNRET_INVALID or
// PSNRET_INVALID_NOCHANGEPAGE stops there); Cancel sends PSN_QUERYCANCEL to
// the current page (nonzero keeps the sheet open) and then PSN_RESET to
// every page made. Under scripted answers a modal sheet is the dialog
// "PropertySheet" of <win/dlgtesthook.h>.
//
// A wizard (PSH_WIZARD) shows one page at a time without tabs, with the
// buttons Back (ID_WIZBACK), Next (ID_WIZNEXT) or Finish (ID_WIZFINISH, in
// Next's place), Cancel and, with PSH_HASHELP, Help; Enter presses Next or
// Finish. PSM_SETWIZBUTTONS (lParam: PSWIZB_ flags) sets which are enabled
// and whether Finish shows. Back and Next send PSN_WIZBACK / PSN_WIZNEXT to
// the current page (DWLP_MSGRESULT 0: the previous / next page; -1: stay;
// else the template id of the page to go to), then change pages as a tab
// change does (PSN_KILLACTIVE may refuse). Finish sends PSN_WIZFINISH
// (nonzero keeps the wizard open) and ends the sheet with 1.
#pragma once
#include <win/types.h>
#include <win/user.h>
#include <win/commctrl.h>
#include <win/dialog.h>

DECLARE_HANDLE(HPROPSHEETPAGE);
struct _PROPSHEETPAGEA;
typedef UINT (*LPFNPSPCALLBACKA)(HWND, UINT, struct _PROPSHEETPAGEA*);
typedef int (*PFNPROPSHEETCALLBACK)(HWND, UINT, LPARAM);

typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;  // name or MAKEINTRESOURCE id
  HICON hIcon;
  LPCSTR pszTitle;     // with PSP_USETITLE; else the template's caption
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA, PROPSHEETPAGE;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;

#define PSP_DEFAULT 0x0000
#define PSP_USETITLE 0x0008
#define PSP_HASHELP 0x0020
#define PSP_USECALLBACK 0x0080

typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
  LPCPROPSHEETPAGEA ppsp;   // with PSH_PROPSHEETPAGE
  HPROPSHEETPAGE* phpage;   // otherwise
  PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA, PROPSHEETHEADER;
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;

#define PSH_DEFAULT 0x0000
#define PSH_WIZARD 0x0020
#define PSH_PROPTITLE 0x0001
#define PSH_PROPSHEETPAGE 0x0008
#define PSH_HASHELP 0x0200
#define PSH_MODELESS 0x0400
#define PSH_NOAPPLYNOW 0x0080
#define PSH_USECALLBACK 0x0100
// The sheet callback (PSH_USECALLBACK) hears PSCB_INITIALIZED once the sheet's
// window exists, before its first page is made.
#define PSCB_INITIALIZED 1

#define ID_PSRESTARTWINDOWS 0x2
#define ID_APPLY_NOW 0x3021
#define IDC_PSTAB 0x3020

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Modal: 1 when OK or Apply went through, 0 for Cancel, -1 on failure.
// Modeless (PSH_MODELESS): the sheet's window.
INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
#define CreatePropertySheetPage CreatePropertySheetPageA
#define PropertySheet PropertySheetA
