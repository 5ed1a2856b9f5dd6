// The scripted-answer hook of modal dialogs for tests, beside the one of
// message boxes (<win/testhook.h>). A test names the dialog it expects (the
// template's resource name, "#<id>" for an id, or the name of a common dialog)
// and a function that fills it and presses a button. With scripted answers
// on, a modal dialog is made hidden, gets WM_INITDIALOG, then the next
// expectation's function runs on it; the function ends the dialog, normally
// through PressButton. An unexpected dialog is recorded and answers IDCANCEL
// without being made; a dialog the function leaves open is ended with
// IDCANCEL and recorded.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <win/types.h>

namespace wintest {
using DialogFiller = std::function<void(HWND dlg)>;
void ExpectDialog(std::string name, DialogFiller fill);
struct DialogSeen {
  std::string name;
  std::string caption;
  INT_PTR result;
  bool expected;
};
const std::vector<DialogSeen>& DialogsSeen();
// "" if every dialog went to script and every expectation was used, else the
// problems; resets.
std::string VerifyDialogs();
void ResetDialogs();

// Helpers for fillers: a click on the button with that id (BM_CLICK), text
// typed into a control (replacing its text, with the notifications a user's
// typing gives), and a user's choice of a list or combo item.
void PressButton(HWND dlg, int id);
void TypeText(HWND dlg, int id, const char* text);
void ChooseItem(HWND dlg, int id, int index);

// The choice a scripted TrackPopupMenu makes (0: none).
void ExpectPopupMenu(UINT id);
}  // namespace wintest
