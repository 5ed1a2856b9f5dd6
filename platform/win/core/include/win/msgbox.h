// Message boxes. The window library (win_ui) shows them with Qt through the
// presenter it registers when it loads. With CORVALA_SCRIPTED_ANSWERS=1 in
// the environment, or once a test has called wintest::ExpectBox, no box is
// shown: answers come from the script of <win/testhook.h>. With neither a
// presenter nor a script, MessageBoxA writes the text to stderr and returns
// 0 with ERROR_NOT_SUPPORTED.
#pragma once
#include <win/types.h>

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Shows the box and returns the button pressed (IDOK .. IDNO, IDTRYAGAIN,
// IDCONTINUE); closing the box answers IDCANCEL, or IDOK when the box has no
// Cancel button. Null text or caption is shown as "" and "Error".
// MB_SYSTEMMODAL and MB_TASKMODAL make the box application-modal and on top.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId);
#define MessageBox MessageBoxA
#define MessageBoxEx MessageBoxExA
// 0xFFFFFFFF and the MB_ICON* values; a system beep.
BOOL MessageBeep(UINT uType);

namespace winmsgbox {
// The window half sets this so that a box gets its owner window (a
// QWidget*, returned as void*); without it boxes have no owner.
using OwnerResolver = void* (*)(HWND);
void SetOwnerResolver(OwnerResolver resolver);

// Shows boxes for MessageBoxA: `owner` is the resolved owner (or null),
// text and caption are Windows-1252; returns the button pressed.
struct Presenter {
  int (*show)(void* owner, const char* text, const char* caption, UINT type);
  void (*beep)();
};
// Registers the presenter (null removes it); it must outlive its use.
void SetPresenter(const Presenter* presenter);
}  // namespace winmsgbox
