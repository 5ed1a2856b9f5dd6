// Property sheets and their pages over the Windows property sheet: the sheet
// object binds to the sheet's window once it exists (before the first page
// is made), so its response table and WindowProc see the sheet's messages;
// each page is a dialog made the first time it is shown, with the PSN_
// notifications turned into virtual calls.
#pragma once
#include <owl/dialog.h>

#include <win/prsht.h>

#include <vector>

class TPropertyPage;

class TPropertySheet : public TWindow {
 public:
  // parent: the owner of the sheet's window (may be set later). The sheet is
  // not one of the parent's children: whoever made it deletes it.
  TPropertySheet(TWindow* parent, const char* title, unsigned startPage = 0, bool isWizard = false,
                 DWORD flags = PSH_DEFAULT, TModule* module = nullptr);
  ~TPropertySheet() override;
  // Runs the sheet modally: 1 after OK (or an Apply that went through), 0 for
  // Cancel, -1 when it cannot be made (no pages, a missing template).
  virtual int Execute();
  // Makes the sheet modeless.
  bool Create() override;
  void Destroy(int retVal = 0) override;
  TWindow* GetOwnerWindow() const { return owner_; }
  void SetOwnerWindow(TWindow* owner) { owner_ = owner; }
  DWORD GetFlags() const { return flags_; }
  int GetPageCount() const { return int(pages_.size()); }
  TPropertyPage* GetPage(int i) const { return i >= 0 && i < GetPageCount() ? pages_[size_t(i)] : nullptr; }
  // The page shown now, or null.
  HWND GetCurrentPageHandle() { return reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND)); }
  bool SelectPage(int i) { return SendMessage(PSM_SETCURSEL, WPARAM(i)) != 0; }
  void PressButton(int button) { SendMessage(PSM_PRESSBUTTON, WPARAM(button)); }

 private:
  friend class TPropertyPage;
  void AddPage(TPropertyPage* p) { pages_.push_back(p); }
  void RemovePage(TPropertyPage* p);
  int Run(bool modal);
  static int SheetCallback(HWND h, UINT msg, LPARAM lp);
  TWindow* owner_;
  unsigned start_;
  DWORD flags_;
  std::vector<TPropertyPage*> pages_;
  bool modal_ = false;
};

class TPropertyPage : public TDialog {
 public:
  // A page of the template resId in the sheet, which owns and deletes it (the
  // page is not a child window object: the sheet makes its window when shown).
  // title: the tab's text (the template's caption when null); flags: PSP_
  // flags such as PSP_HASHELP.
  TPropertyPage(TPropertySheet* sheet, LPCSTR resId, const char* title = nullptr, DWORD flags = PSP_DEFAULT,
                TModule* module = nullptr);
  ~TPropertyPage() override;
  TPropertySheet* GetSheet() const { return sheet_; }
  DWORD GetFlags() const { return flags_; }
  // The page becomes the one shown: 0 accepts.
  virtual int SetActive(PSHNOTIFY& n);
  // The page is being left (also before OK and Apply): true keeps it shown.
  virtual bool KillActive(PSHNOTIFY& n);
  // OK or Apply: PSNRET_NOERROR, or PSNRET_INVALID / PSNRET_INVALID_NOCHANGEPAGE.
  virtual int Apply(PSHNOTIFY& n);
  // Cancel: true keeps the sheet open.
  virtual bool QueryCancel(PSHNOTIFY& n);
  virtual void Reset(PSHNOTIFY& n);
  virtual void Help(PSHNOTIFY& n);
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // Tells the sheet the page has changes (enables Apply).
  void SetChanged(bool changed = true);
  // The page's part of the sheet's PROPSHEETPAGEA list.
  PROPSHEETPAGEA Describe();

 private:
  static INT_PTR PageProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
  TPropertySheet* sheet_;
  std::string title_;
  bool hasTitle_;
  DWORD flags_;
};
