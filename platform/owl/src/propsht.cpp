// Property sheets and pages of the framework.
#include <owl/propsht.h>

#include <algorithm>

namespace {
// The sheet whose window the next sheet callback binds.
thread_local TPropertySheet* tSheet = nullptr;
}  // namespace

// Wraps PropertySheetA so that the sheet and its pages act as framework objects. Pages join the
// sheet in their constructor and leave it in their destructor. Run describes the pages, puts the
// sheet in tSheet and calls PropertySheetA, during which SheetCallback takes the sheet from there
// and binds its window. PageProc binds each page through its lParam, and WindowProc then turns the
// sheet's notifications into virtual calls.
TPropertySheet::TPropertySheet(TWindow* parent, const char* title, unsigned startPage, bool isWizard, DWORD flags,
                               TModule* module)
    : TWindow(static_cast<TWindow*>(nullptr), title, module ? module : parent ? parent->GetModule() : nullptr),
      owner_(parent),
      start_(startPage),
      flags_(flags) {
  (void)isWizard;  // the sheets here are never wizards
  Attr.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}

// Each page's destructor calls RemovePage, so the list shrinks with every delete and the loop
// ends; an iterator over pages_ would be invalidated.
TPropertySheet::~TPropertySheet() {
  while (!pages_.empty()) delete pages_.back();
}

void TPropertySheet::RemovePage(TPropertyPage* p) { pages_.erase(std::remove(pages_.begin(), pages_.end(), p), pages_.end()); }

int TPropertySheet::SheetCallback(HWND h, UINT msg, LPARAM) {
  TPropertySheet* s = tSheet;
  if (msg != PSCB_INITIALIZED || !s) return 0;
  // Cleared at once, so that a later callback cannot bind this object to a second window.
  tSheet = nullptr;
  // The sheet's window runs under the framework; its own procedure is the default.
  s->DefaultProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(OwlStdWndProc)));
  s->Attach(h);
  s->SetupWindow();
  return 0;
}

int TPropertySheet::Run(bool modal) {
  // An open sheet cannot be run again, and one without pages has nothing to show; both give -1.
  if (HWindow || pages_.empty()) return -1;
  std::vector<PROPSHEETPAGEA> psp;
  for (TPropertyPage* p : pages_) psp.push_back(p->Describe());
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  h.dwFlags = flags_ | PSH_PROPSHEETPAGE | PSH_USECALLBACK | (modal ? 0 : PSH_MODELESS);
  h.hwndParent = owner_ ? owner_->HWindow : nullptr;
  h.hInstance = Module ? Module->GetInstance() : nullptr;
  h.pszCaption = Title.c_str();
  h.nPages = UINT(psp.size());
  h.nStartPage = start_;
  h.ppsp = psp.data();
  h.pfnCallback = &TPropertySheet::SheetCallback;
  // The former value is put back after the call, so a sheet started while another is still waiting
  // for its callback does not lose that one's entry.
  TPropertySheet* prev = tSheet;
  tSheet = this;
  modal_ = modal;
  INT_PTR r = PropertySheetA(&h);
  tSheet = prev;
  if (modal) {
    // A modal sheet's window is finished when the call returns. Unbinding it clears the way for
    // another Execute, which Run would refuse while HWindow is set.
    if (HWindow) Detach();
    return int(r);
  }
  return r > 0 ? 1 : -1;
}

int TPropertySheet::Execute() { return Run(true); }

// A sheet that is already open counts as success, without making a second window.
bool TPropertySheet::Create() { return HWindow || Run(false) == 1; }

void TPropertySheet::Destroy(int retVal) {
  if (!HWindow) return;
  CleanupWindow();
  if (modal_)
    ::EndDialog(HWindow, retVal);
  else
    ::DestroyWindow(HWindow);
}

TPropertyPage::TPropertyPage(TPropertySheet* sheet, LPCSTR resId, const char* title, DWORD flags, TModule* module)
    : TDialog(nullptr, resId, module ? module : sheet ? sheet->GetModule() : nullptr),
      sheet_(sheet),
      title_(title ? title : ""),
      hasTitle_(title != nullptr),
      flags_(flags) {
  if (sheet_) sheet_->AddPage(this);
}

TPropertyPage::~TPropertyPage() {
  if (sheet_) sheet_->RemovePage(this);
}

PROPSHEETPAGEA TPropertyPage::Describe() {
  PROPSHEETPAGEA p{};
  p.dwSize = sizeof p;
  p.dwFlags = flags_ | (hasTitle_ ? PSP_USETITLE : 0);
  p.hInstance = Module ? Module->GetInstance() : nullptr;
  p.pszTemplate = GetResId();
  p.pszTitle = hasTitle_ ? title_.c_str() : nullptr;
  p.pfnDlgProc = &TPropertyPage::PageProc;
  p.lParam = LPARAM(this);
  return p;
}

INT_PTR TPropertyPage::PageProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    // For a page, lParam of WM_INITDIALOG points to its PROPSHEETPAGEA and not to the object, so
    // the procedure of plain dialogs cannot serve here. Describe stored the object in that
    // structure's lParam.
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lp);
    auto* page = psp ? reinterpret_cast<TPropertyPage*>(psp->lParam) : nullptr;
    if (!page) return TRUE;
    page->Attach(h);
    page->SetupWindow();
    return page->EvInitDialog(reinterpret_cast<HWND>(wp)) ? TRUE : FALSE;
  }
  TWindow* w = TWindow::FromHandle(h);
  if (!w) return FALSE;
  bool unhandled = false;
  LRESULT r = OwlDispatch(w, m, wp, lp, &unhandled);
  if (unhandled) return FALSE;
  // The sheet reads the answer to a PSN_ notification from DWLP_MSGRESULT, so values such as
  // PSNRET_INVALID reach it only this way.
  if (::IsWindow(h)) SetWindowLongPtrA(h, DWLP_MSGRESULT, r);
  return TRUE;
}

LRESULT TPropertyPage::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY && lp) {
    auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
    // Controls in the page send WM_NOTIFY too. Only the header is read until the sender proves to
    // be the sheet; other notifications go on to the dialog's handling.
    bool fromSheet = ::GetParent(HWindow) == n->hdr.hwndFrom;
    if (fromSheet) {
      switch (n->hdr.code) {
        case PSN_SETACTIVE: return SetActive(*n);
        case PSN_KILLACTIVE: return KillActive(*n) ? TRUE : FALSE;
        case PSN_APPLY: return Apply(*n);
        case PSN_QUERYCANCEL: return QueryCancel(*n) ? TRUE : FALSE;
        case PSN_RESET: Reset(*n); return 0;
        case PSN_HELP: Help(*n); return 0;
        default: break;
      }
    }
  }
  // A zero lParam limits this to commands without a control handle; a real button on the page with
  // one of these ids still reaches the dialog's handling.
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) && HIWORD(wp) == BN_CLICKED && lp == 0) {
    // Enter and Escape in a page act on the sheet, never end the page alone.
    if (HWND sheet = ::GetParent(HWindow)) ::SendMessageA(sheet, WM_COMMAND, wp, 0);
    return 0;
  }
  return TDialog::WindowProc(msg, wp, lp);
}

int TPropertyPage::SetActive(PSHNOTIFY&) { return 0; }
bool TPropertyPage::KillActive(PSHNOTIFY&) { return false; }
int TPropertyPage::Apply(PSHNOTIFY&) { return PSNRET_NOERROR; }
bool TPropertyPage::QueryCancel(PSHNOTIFY&) { return false; }
void TPropertyPage::Reset(PSHNOTIFY&) {}
void TPropertyPage::Help(PSHNOTIFY&) {}

void TPropertyPage::SetChanged(bool changed) {
  // Does nothing before the page's window exists, which for a page not yet shown means the change
  // is not recorded.
  if (HWND sheet = HWindow ? ::GetParent(HWindow) : nullptr)
    ::SendMessageA(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, WPARAM(HWindow), 0);
}
