// Menus and accelerator tables, from templates or built at run time.
//
// A menu bar set on a top-level window shows as a Qt menu bar along the top
// of the window; choosing an item sends WM_INITMENUPOPUP when its popup
// opens, WM_MENUSELECT while items are highlighted and WM_COMMAND with the
// item id. Greyed and disabled items send nothing.
#pragma once
#include <win/types.h>
#include <win/user.h>

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_ENABLED MF_ENABLED

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

// System commands.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// Accelerator flags.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);
// Loads a MENU template of the module (null: the main program); null with
// GetLastError set when it is missing or malformed.
HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
#define LoadMenu LoadMenuA
// uIDNewItem is the item id, or the submenu's HMENU for MF_POPUP.
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
// DeleteMenu destroys a popup's submenu, RemoveMenu keeps it.
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Return the previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED, MF_CHECKED/
// MF_UNCHECKED), or -1 (0xFFFFFFFF) when the item does not exist. By command,
// items of submenus are searched too.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
UINT GetMenuItemID(HMENU hMenu, int nPos);  // -1 for a popup or a bad position
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
#define GetMenuString GetMenuStringA
BOOL SetMenu(HWND hWnd, HMENU hMenu);
HMENU GetMenu(HWND hWnd);
BOOL DrawMenuBar(HWND hWnd);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// The menu's default item (shown bold), by command or by position; -1 clears
// it. GetMenuDefaultItem answers -1 when the menu has none.
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
// Shows the popup at screen point (x, y) and waits for a choice. With
// TPM_RETURNCMD the chosen id is returned (0 for none) and nothing is sent;
// otherwise WM_COMMAND goes to hWnd and the result is nonzero when an item
// was chosen. Under scripted answers the choice comes from
// wintest::ExpectPopupMenu.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* prcRect);

HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName);
// No LoadAccelerators macro: <win/templates.h> has a function of that name.
HACCEL CreateAcceleratorTableA(LPACCEL paccel, int cAccel);
#define CreateAcceleratorTable CreateAcceleratorTableA
BOOL DestroyAcceleratorTable(HACCEL hAccel);
int CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
#define CopyAcceleratorTable CopyAcceleratorTableA
// WM_KEYDOWN / WM_SYSKEYDOWN (virtual-key entries) and WM_CHAR / WM_SYSCHAR
// (character entries) that match an entry send WM_COMMAND (high word 1) to
// hWnd and return nonzero. An entry whose command is a greyed or disabled
// item of the window's menu is swallowed without a command, as on Windows.
int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
#define TranslateAccelerator TranslateAcceleratorA

namespace winctl {
// Key messages that Qt delivers straight to a hosted widget (an edit
// control's text box, a list) are offered to these handlers first, as a
// message loop would with TranslateAccelerator and IsDialogMessage. A handler
// returns true when it used the message; the key is then not typed.
using PreTranslateHandler = bool (*)(MSG* msg);
void AddPreTranslateHandler(PreTranslateHandler h);
void RemovePreTranslateHandler(PreTranslateHandler h);
// Runs the handlers; true when one used the message.
bool PreTranslate(MSG* msg);
// An accelerator table used for every key of a top-level window and its
// children that reaches the layer's pre-translation (0 removes it).
void SetWindowAccelerators(HWND topLevel, HACCEL hAccel);
// Modifier keys of the key event being handled (FSHIFT | FCONTROL | FALT),
// as TranslateAcceleratorA sees them.
UINT KeyModifiers();
// The height the menu bar takes at the top of a top-level window's client
// area (0 without a menu).
int MenuBarHeight(HWND hWnd);
// Chooses a menu bar item as a click would: WM_INITMENUPOPUP for the popups
// on the way, WM_MENUSELECT, then WM_COMMAND unless the item is greyed or
// disabled. Returns whether a command was sent.
bool ChooseMenuCommand(HWND hWnd, UINT id);
}  // namespace winctl
