// WinHelp: the help file opens at its topic in the layer's own help viewer.
// A name may end in ">window" (the window to show it in), which is not part
// of the file's name. FALSE when the file is missing, so that the caller can
// tell the user; a context the file has no topic for shows a note.
#pragma once
#include <string>
#include <vector>
#include <win/types.h>

#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_SETCONTENTS 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FORCEFILE 0x0009L
#define HELP_KEY 0x0101L
#define HELP_COMMAND 0x0102L
#define HELP_PARTIALKEY 0x0105L
#define HELP_FINDER 0x000BL

BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
#define WinHelp WinHelpA

namespace winhelp {
struct Request {
  std::string file;     // as given
  UINT command;
  ULONG_PTR data;       // the context id for HELP_CONTEXT
  bool fileFound;
};
// Every request since the last Clear, in order.
const std::vector<Request>& Requests();
void ClearRequests();
// The text the viewer shows now (the last topic opened).
std::string ShownText();
}  // namespace winhelp
