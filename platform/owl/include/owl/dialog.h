// Dialogs from templates of a module, modal (Execute) or modeless (Create),
// with controls bound to their items by id.
#pragma once
#include <owl/window.h>

#include <string>

class TDialog : public TWindow {
 public:
  // resId: a template name, or MAKEINTRESOURCE of its id.
  TDialog(TWindow* parent, LPCSTR resId, TModule* module = nullptr);
  // Runs the dialog modally; the value given to CloseWindow or Destroy, or
  // -1 when it cannot be made.
  virtual int Execute();
  // Makes the dialog modeless.
  bool Create() override;
  // After the items exist and the bound controls are attached; true lets the
  // dialog manager give the focus to the first control.
  virtual bool EvInitDialog(HWND focus);
  void CloseWindow(int retVal = IDCANCEL) override;
  void Destroy(int retVal = IDCANCEL) override;
  bool Find(TEventInfo& ev) override;
  virtual void CmOk();
  virtual void CmCancel();
  bool IsModal() const { return modal_; }
  LPCSTR GetResId() const { return resId_; }

 private:
  static INT_PTR DlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
  std::string resName_;
  LPCSTR resId_;
  bool modal_ = false;
};
