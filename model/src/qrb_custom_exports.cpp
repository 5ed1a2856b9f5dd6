// The custom DazozEroru and DLL definition exports and the "Custom
// DazozErorus" dialog.
#include <kxmodel/qrb.h>

#include <cstdio>
#include <cstring>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/msgbox.h>
#include <win/user.h>

#include <kxmodel/messages.h>

#include <kxdlg_ids.h>
#include <kxmodel/clipboard_dialogs.h>
#include "qrb_custom.h"

namespace {

// Shown both by the dialog's Setup button and by the exports below, while the program's custom
// type editor is open.
constexpr int kEditorOpen = -172;
constexpr int kSelectType = -105;
constexpr int kTypeInUse = -170;

// The list box answers LB_ERR, which is -1, when no row is selected, so callers treat a negative
// index as no choice.
int Selected(HWND dlg) {
  return static_cast<int>(SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_GETCURSEL, 0, 0));
}

// An empty result stands for no selection and for a text that would not fit. The length is asked
// for first because LB_GETTEXT copies without a size limit.
std::string SelectedName(HWND dlg) {
  const int i = Selected(dlg);
  if (i < 0) return {};
  char name[kSymbolNameSize * 4] = {};
  const LRESULT n = SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_GETTEXTLEN, i, 0);
  if (n < 0 || n >= static_cast<LRESULT>(sizeof name)) return {};
  SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
  return name;
}

void Stop(HWND dlg, int code) { MessageBoxA(dlg, ModelErrorText(code), nullptr, MB_OK | MB_ICONSTOP); }

// AddCustomDazozEroruType does the checking; on a non-zero code the typed name stays in the field
// so that it can be corrected.
void Add(HWND dlg, TProgram* p) {
  char name[129] = {};
  GetDlgItemTextA(dlg, IDC_ADDPB_NAME, name, sizeof name);
  if (int rc = AddCustomDazozEroruType(&p->CustomTypes, name, p)) {
    Stop(dlg, rc);
    return;
  }
  // LB_ADDSTRING returns the index where the row landed, which in a sorted list box need not be
  // the last, so that index is the one selected.
  const LRESULT at = SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_SETCURSEL, at, 0);
  SetDlgItemTextA(dlg, IDC_ADDPB_NAME, "");
}

// The use count is tested before the question, so a type in use is refused without asking. The
// record goes first and the row after it; the selection has not moved since the name was read.
void Delete(HWND dlg, TProgram* p) {
  const std::string name = SelectedName(dlg);
  CustomDazozEroruType* t = name.empty() ? nullptr : FindCustomDazozEroruType(p->CustomTypes, name.c_str());
  if (!t) {
    Stop(dlg, kSelectType);
    return;
  }
  if (t->UseCount != 0) {
    Stop(dlg, kTypeInUse);
    return;
  }
  char question[96];
  std::snprintf(question, sizeof question, "Delete %s ?", name.c_str());
  if (MessageBoxA(dlg, question, nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  RemoveCustomDazozEroruType(&p->CustomTypes, name.c_str());
  SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_DELETESTRING, Selected(dlg), 0);
  SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_SETCURSEL, 0, 0);
}

// Only records the choice and closes the dialog. The editor is opened by
// qrbCustomDazozEroruCommand once DialogBoxParamA has returned.
void Setup(HWND dlg, TProgram* p) {
  if (p->CustomEditorOpen) {
    Stop(dlg, kEditorOpen);
    return;
  }
  const std::string name = SelectedName(dlg);
  CustomDazozEroruType* t = name.empty() ? nullptr : FindCustomDazozEroruType(p->CustomTypes, name.c_str());
  if (!t) {
    Stop(dlg, kSelectType);
    return;
  }
  SetCustomTypeBeingEdited(t);
  EndDialog(dlg, 1);
}

INT_PTR CALLBACK AddPBProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // DWLP_USER holds the program from WM_INITDIALOG on; earlier messages read null here, hence the
  // test under WM_COMMAND.
  auto* p = reinterpret_cast<TProgram*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      p = reinterpret_cast<TProgram*>(lp);
      SetWindowTextA(dlg, "Custom DazozErorus");
      for (const CustomDazozEroruType* t = p->CustomTypes; t; t = t->Next)
        SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t->Name));
      SendDlgItemMessageA(dlg, IDC_ADDPB_LIST, LB_SETCURSEL, 0, 0);
      return TRUE;
    case WM_COMMAND:
      if (!p) return FALSE;
      switch (LOWORD(wp)) {
        case IDC_ADDPB_ADD: Add(dlg, p); return TRUE;
        case IDC_ADDPB_DELETE: Delete(dlg, p); return TRUE;
        case IDC_ADDPB_SETUP: Setup(dlg, p); return TRUE;
        case IDC_MODEL_HELP: OpenModelHelp(dlg, ModelHelpID("Custom DazozErorus")); return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(dlg, LOWORD(wp)); return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

extern "C" {

void qrbCustomDazozEroruCommand(void) {
  TProgram* p = ActiveProgram();
  if (!p) return;
  if (p->CustomEditorOpen) {
    ModelMessageBox(p->Window, ModelErrorText(kEditorOpen), "Corvala", MB_ICONEXCLAMATION);
    return;
  }
  // Cleared before the dialog runs, since the pointer is process-wide: a type left from an earlier
  // edit would otherwise open the editor even after Cancel.
  SetCustomTypeBeingEdited(nullptr);
  DialogBoxParamA(ModelDialogModule(), "DIALOG_ADDPB", p->Window, AddPBProc, reinterpret_cast<LPARAM>(p));
  if (CustomTypeBeingEdited()) OpenCustomDazozEroruEditor(p, 0);
}

// Opens the editor for a named type without the dialog. Gives 0 with no program or list, an editor
// already open or an unknown name, else what the editor call returns.
int qrbOpenCustomPB(const char* name) {
  TProgram* p = ActiveProgram();
  CustomDazozEroruType** list = CurrentCustomTypes();
  if (!p || !list) return 0;
  if (p->CustomEditorOpen) {
    ModelMessageBox(nullptr, ModelErrorText(kEditorOpen), nullptr, MB_ICONSTOP);
    return 0;
  }
  CustomDazozEroruType* t = FindCustomDazozEroruType(*list, name);
  if (!t) return 0;
  SetCustomTypeBeingEdited(t);
  return OpenCustomDazozEroruEditor(p, 0);
}

void qrbDefineDLLProtoCommand(void) {
  TProgram* p = ActiveProgram();
  if (!p) return;
  // An open DLL editor is shown again rather than reported as an error.
  if (p->DllEditorOpen) {
    ShowEditorWindow(p->DllEditor);
    return;
  }
  OpenDllEditor(p, 0);
}

}  // extern "C"
