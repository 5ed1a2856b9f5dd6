// Property sheets and pages of the framework, tabbed or as a wizard, over the
// Windows property sheet (<win/prsht.h>). The sheet object binds to the
// sheet's window once it exists (before the first page is made), so its
// message map and OnCommand see the sheet's commands first, the wizard's
// Back (ID_WIZBACK), Next (ID_WIZNEXT) and Finish (ID_WIZFINISH) included.
// Under scripted answers a modal sheet or wizard is the dialog
// "PropertySheet" of <win/dlgtesthook.h>.
#pragma once
#include <mfc/afxwin.h>

#include <win/prsht.h>

#include <vector>

namespace mfc {

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  // captionId: a string of the resource chain for the tab (0: the template's
  // caption).
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCSTR templateName, UINT captionId = 0);
  // The page becomes the one shown; FALSE refuses. The first time, the
  // controls have just been loaded by OnInitDialog.
  virtual BOOL OnSetActive();
  // The page is being left (also before OK): saves and validates; FALSE keeps it.
  virtual BOOL OnKillActive();
  // OK or Apply: TRUE accepts (the default runs OnOK, which does nothing).
  virtual BOOL OnApply();
  void OnOK() override {}
  void OnCancel() override {}
  virtual void OnReset() {}
  // Cancel: FALSE keeps the sheet open.
  virtual BOOL OnQueryCancel() { return TRUE; }
  // Back and Next: 0 goes to the neighbouring page, -1 stays, a template id
  // goes to that page.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  // Finish: FALSE keeps the wizard open.
  virtual BOOL OnWizardFinish() { return TRUE; }
  void SetModified(BOOL changed = TRUE);
  // The sheet the page is in, or null.
  CPropertySheet* GetSheet() const { return m_pSheet; }
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  PROPSHEETPAGEA m_psp{};

 private:
  friend class CPropertySheet;
  static INT_PTR PageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  void Describe();
  CPropertySheet* m_pSheet = nullptr;
  CString m_strCaption;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  explicit CPropertySheet(LPCSTR caption = nullptr, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;
  // Pages belong to their owner; the sheet only lists them.
  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return int(pages_.size()); }
  CPropertyPage* GetPage(int i) const;
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int i);
  BOOL SetActivePage(CPropertyPage* page);
  void SetTitle(LPCSTR title, UINT style = 0);
  // Wizard mode (before DoModal): Back, Next and Finish instead of tabs, OK
  // and Apply.
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  // PSWIZB_ flags: which of Back, Next and Finish are enabled; Finish shows
  // in Next's place when PSWIZB_FINISH or PSWIZB_DISABLEDFINISH is given.
  void SetWizardButtons(DWORD flags);
  void PressButton(int button) { SendMessage(PSM_PRESSBUTTON, WPARAM(button)); }
  // Modal: IDOK after OK, ID_WIZFINISH after a wizard's Finish, IDCANCEL
  // after Cancel, -1 when it cannot be made (no pages, a missing template).
  virtual INT_PTR DoModal();
  CWnd* m_pParentWnd;
  // dwFlags may take PSH_NOAPPLYNOW and PSH_HASHELP before DoModal.
  PROPSHEETHEADERA m_psh{};

 private:
  static int SheetCallback(HWND h, UINT msg, LPARAM lp);
  std::vector<CPropertyPage*> pages_;
  CString m_strCaption;
  UINT start_;
};

}  // namespace mfc

using mfc::CPropertyPage;
using mfc::CPropertySheet;
