// Multiple-document interface: the "MDICLIENT" class that holds the child
// windows of a frame, and the default procedures of frames and children.
// The client keeps its children in creation order; the window menu, when
// one is given, lists them ("&1 title", ...) with the active one checked.
#pragma once
#include <win/types.h>
#include <win/user.h>

#define WC_MDICLIENTA "MDICLIENT"

typedef struct tagCLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

typedef struct tagMDICREATESTRUCTA {
  LPCSTR szClass;
  LPCSTR szTitle;
  HANDLE hOwner;  // the instance
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA, MDICREATESTRUCT;

#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002
#define MDIS_ALLCHILDSTYLES 0x0001

LRESULT DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define DefFrameProc DefFrameProcA
#define DefMDIChildProc DefMDIChildProcA
// Ctrl+F4 closes the active child, Ctrl+F6 moves to the next one.
BOOL TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg);
