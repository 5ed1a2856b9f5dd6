// Property sheets and pages of the framework.
#include <mfc/afxdlgs.h>

#include <algorithm>

namespace mfc {

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {
// The sheet whose window the next sheet callback binds.
thread_local CPropertySheet* tSheet = nullptr;
}  // namespace

// --- pages --------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  // Without a caption id the title stays empty, and Describe leaves the title to the dialog
  // template.
  if (captionId) m_strCaption.LoadString(captionId);
}

CPropertyPage::CPropertyPage(LPCSTR templateName, UINT captionId) : CDialog(templateName) {
  if (captionId) m_strCaption.LoadString(captionId);
}

// Rebuilds the record from the page's present state just before the system reads it. The template
// and title pointers lead into the page object, so the page must stay alive, with its caption
// unchanged, while the record is used.
void CPropertyPage::Describe() {
  m_psp = PROPSHEETPAGEA{};
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = m_strCaption.IsEmpty() ? PSP_DEFAULT : PSP_USETITLE;
  m_psp.hInstance = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  m_psp.pszTemplate = m_lpszTemplateName;
  m_psp.pszTitle = m_strCaption.IsEmpty() ? nullptr : LPCSTR(m_strCaption);
  m_psp.pfnDlgProc = &CPropertyPage::PageProc;
  m_psp.lParam = LPARAM(this);
}

INT_PTR CPropertyPage::PageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // For a page, lp is the page record and not the bare parameter, so the object is one step
    // further in, in the lParam that Describe stored.
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lp);
    auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
    if (!page) return TRUE;
    page->m_bDlgProc = true;
    page->m_bModal = false;
    page->Attach(h);
    return page->OnInitDialog();
  }
  return AfxDlgProc(h, msg, wp, lp);
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
// Leaving a page saves and checks its fields; a refused field keeps the user on the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::SetModified(BOOL changed) {
  if (HWND sheet = m_hWnd ? ::GetParent(m_hWnd) : nullptr)
    ::SendMessageA(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, WPARAM(m_hWnd), 0);
}

// Translates the sheet's notifications into virtual calls and their results into the sheet's
// codes. AfxDlgProc then stores *result in DWLP_MSGRESULT, where the sheet reads it. Notifications
// from other windows go on to the message map.
BOOL CPropertyPage::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
  auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
  if (n->hdr.hwndFrom == ::GetParent(m_hWnd)) {
    switch (n->hdr.code) {
      // -1 tells the sheet not to activate this page and to move on to another.
      case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; return TRUE;
      // The sense is reversed here: TRUE tells the sheet to stay on the page. PSN_QUERYCANCEL and
      // PSN_WIZFINISH likewise use TRUE to refuse.
      case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return TRUE;
      // A refused apply keeps the sheet open with its current page.
      case PSN_APPLY: *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
      case PSN_RESET: OnReset(); *result = 0; return TRUE;
      case PSN_QUERYCANCEL: *result = OnQueryCancel() ? FALSE : TRUE; return TRUE;
      // Back and Next pass the handler's value on unchanged: 0 moves on, and -1 stays on the page.
      case PSN_WIZBACK: *result = OnWizardBack(); return TRUE;
      case PSN_WIZNEXT: *result = OnWizardNext(); return TRUE;
      case PSN_WIZFINISH: *result = OnWizardFinish() ? FALSE : TRUE; return TRUE;
      // Runs the page's handler for a click on IDHELP, if its message map has one.
      case PSN_HELP: OnCmdMsg(IDHELP, 0); *result = 0; return TRUE;
      default: break;
    }
  }
  return CDialog::OnNotify(wp, lp, result);
}

BOOL CPropertyPage::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp);
  // lp is 0 when no control window sent the command. A real button with one of these ids passes
  // its handle and goes on to the message map.
  if ((id == IDOK || id == IDCANCEL) && lp == 0) {
    // Enter and Escape in a page act on the sheet, never end the page alone.
    if (HWND sheet = ::GetParent(m_hWnd)) ::SendMessageA(sheet, WM_COMMAND, wp, 0);
    return TRUE;
  }
  // Calls CWnd and skips CDialog::OnCommand, which would run OnOK or OnCancel for these ids on the
  // page itself.
  if (CWnd::OnCommand(wp, lp)) return TRUE;
  return FALSE;
}

// --- sheets -------------------------------------------------------------------------

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), m_strCaption(caption), start_(selectPage) {
  m_psh.dwSize = sizeof m_psh;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), start_(selectPage) {
  m_psh.dwSize = sizeof m_psh;
  m_strCaption.LoadString(captionId);
}

CPropertySheet::~CPropertySheet() = default;

// Null and repeated pages are ignored. The sheet stores a plain pointer and does not own the page,
// so the page must outlive its use here.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
  page->m_pSheet = this;
  pages_.push_back(page);
  // An open sheet gets the page at once; otherwise DoModal describes it along with the others.
  if (m_hWnd) {
    page->Describe();
    if (HPROPSHEETPAGE hp = ::CreatePropertySheetPageA(&page->m_psp)) SendMessage(PSM_ADDPAGE, 0, LPARAM(hp));
  }
}

// Only unlinks the page from this object's list; the page object is not deleted.
void CPropertySheet::RemovePage(CPropertyPage* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  (*it)->m_pSheet = nullptr;
  pages_.erase(it);
}

// An index out of range becomes null, which the other overload does not find, so nothing happens.
void CPropertySheet::RemovePage(int index) { RemovePage(GetPage(index)); }

CPropertyPage* CPropertySheet::GetPage(int i) const {
  return i >= 0 && i < GetPageCount() ? pages_[size_t(i)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : int(it - pages_.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  // Before the sheet has a window, the active page is the one it will open on.
  if (!m_hWnd) return GetPage(int(start_));
  HWND h = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
  // Pages are matched by window handle. A page that has not been shown has no window yet, so null
  // handles are skipped.
  for (CPropertyPage* p : pages_)
    if (p->m_hWnd && p->m_hWnd == h) return p;
  return nullptr;
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd) return int(start_);
  return GetPageIndex(GetActivePage());
}

// Valid indexes run from 0 to the page count less one: with three pages, 3 is refused. Without a
// window the choice is kept in start_ for the next DoModal.
BOOL CPropertySheet::SetActivePage(int i) {
  if (i < 0 || i >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    start_ = UINT(i);
    return TRUE;
  }
  return SendMessage(PSM_SETCURSEL, WPARAM(i)) != 0;
}

// A page that is not in this sheet has index -1, which the other overload refuses.
BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetTitle(LPCSTR title, UINT style) {
  m_strCaption = title;
  // Kept in m_psh, so a title style set before the sheet opens still reaches the header that
  // DoModal builds.
  if (style & PSH_PROPTITLE)
    m_psh.dwFlags |= PSH_PROPTITLE;
  else
    m_psh.dwFlags &= ~DWORD(PSH_PROPTITLE);
  if (m_hWnd) SendMessage(PSM_SETTITLEA, style, LPARAM(LPCSTR(m_strCaption)));
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  if (m_hWnd) SendMessage(PSM_SETWIZBUTTONS, 0, LPARAM(flags));
}

// The callback receives no pointer of ours, so DoModal leaves the sheet in tSheet. It is cleared
// on first use, so this window is bound once and a later callback cannot bind the same sheet
// again.
int CPropertySheet::SheetCallback(HWND h, UINT msg, LPARAM) {
  CPropertySheet* s = tSheet;
  if (msg != PSCB_INITIALIZED || !s) return 0;
  tSheet = nullptr;
  s->SubclassWindow(h);
  return 0;
}

INT_PTR CPropertySheet::DoModal() {
  if (m_hWnd || pages_.empty()) return -1;
  std::vector<PROPSHEETPAGEA> psp;
  for (CPropertyPage* p : pages_) {
    // Each record is copied into one contiguous array, the form that PSH_PROPSHEETPAGE requires.
    p->Describe();
    psp.push_back(p->m_psp);
  }
  // Works on a copy, so values for this run, such as the parent and the page array, do not stay in
  // m_psh.
  PROPSHEETHEADERA h = m_psh;
  h.dwSize = sizeof h;
  // PSH_MODELESS is removed because the code below relies on PropertySheetA returning only after
  // the sheet has closed.
  h.dwFlags = (m_psh.dwFlags & ~DWORD(PSH_MODELESS)) | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  h.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
  h.hInstance = AfxGetResourceHandle();
  h.pszCaption = m_strCaption;
  h.nPages = UINT(psp.size());
  h.nStartPage = start_;
  h.ppsp = psp.data();
  h.pfnCallback = &CPropertySheet::SheetCallback;
  // Saved and put back so that a sheet opened while another is still being set up does not lose
  // the outer one.
  CPropertySheet* prev = tSheet;
  tSheet = this;
  INT_PTR r = ::PropertySheetA(&h);
  tSheet = prev;
  Detach();
  // Unbinds the pages as well, so the same objects can be shown again.
  for (CPropertyPage* p : pages_) p->Detach();
  // Below 0 is a failure, 0 is a cancel, and anything above 0 counts as accepted. A wizard reports
  // that as ID_WIZFINISH.
  if (r < 0) return -1;
  if (r == 0) return IDCANCEL;
  return IsWizard() ? ID_WIZFINISH : IDOK;
}

}  // namespace mfc
