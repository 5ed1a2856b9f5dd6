// Dialogs of the framework.
#include <owl/dialog.h>

// Runs template dialogs, modal or modeless, through one dialog procedure that ties each window to
// its object. WM_INITDIALOG carries the object in lParam, where it is attached and set up; later
// messages find it by handle and go through OwlDispatch. Execute sets modal_ before the window
// exists, because Destroy chooses between EndDialog and DestroyWindow by it.
TDialog::TDialog(TWindow* parent, LPCSTR resId, TModule* module) : TWindow(parent, nullptr, module) {
  SetFlag(wfDialog);
  // A template name is copied so that resId_ stays valid after the caller's string is gone; an
  // integer id is no pointer to text and is kept as it is.
  if (resId && !IS_INTRESOURCE(resId)) {
    resName_ = resId;
    resId_ = resName_.c_str();
  } else {
    resId_ = resId;
  }
}

INT_PTR TDialog::DlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    auto* d = reinterpret_cast<TDialog*>(lp);
    if (!d) return TRUE;
    d->Attach(h);
    d->SetupWindow();  // binds the controls made for its items
    return d->EvInitDialog(reinterpret_cast<HWND>(wp)) ? TRUE : FALSE;
  }
  TWindow* w = TWindow::FromHandle(h);
  if (!w) return FALSE;
  bool unhandled = false;
  LRESULT r = OwlDispatch(w, m, wp, lp, &unhandled);
  if (unhandled) return FALSE;
  // The dialog manager takes a message's result from DWLP_MSGRESULT, while TRUE only says it was
  // handled. The handler may have destroyed the window, hence the test.
  if (::IsWindow(h)) SetWindowLongPtrA(h, DWLP_MSGRESULT, r);
  return TRUE;
}

int TDialog::Execute() {
  modal_ = true;
  INT_PTR r = DialogBoxParamA(Module ? Module->GetInstance() : nullptr, resId_, Parent ? Parent->HWindow : nullptr,
                              DlgProc, LPARAM(this));
  if (HWindow) Detach();
  modal_ = false;
  return int(r);
}

bool TDialog::Create() {
  if (HWindow) return true;
  modal_ = false;
  HWND h = CreateDialogParamA(Module ? Module->GetInstance() : nullptr, resId_, Parent ? Parent->HWindow : nullptr,
                              DlgProc, LPARAM(this));
  return h != nullptr;
}

bool TDialog::EvInitDialog(HWND) { return true; }

void TDialog::CloseWindow(int retVal) {
  if (!CanClose()) return;
  Destroy(retVal);
}

void TDialog::Destroy(int retVal) {
  if (!HWindow) return;
  for (TWindow* c : Children) c->CleanupWindow();
  CleanupWindow();
  if (modal_)
    EndDialog(HWindow, retVal);
  else
    DestroyWindow(HWindow);
}

bool TDialog::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && (ev.Id == IDOK || ev.Id == IDCANCEL) && HIWORD(ev.WParam) == BN_CLICKED) {
    if (ev.Id == IDOK)
      CmOk();
    else
      CmCancel();
    ev.Result = 0;
    return true;
  }
  return TWindow::Find(ev);
}

void TDialog::CmOk() { CloseWindow(IDOK); }
void TDialog::CmCancel() { Destroy(IDCANCEL); }
