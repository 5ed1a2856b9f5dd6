// Dialogs from templates and the data exchange between members and controls.
#include <mfc/afxwin.h>

#include <corvala/cnum.h>

namespace mfc {

// The framework's own texts for refused input.
namespace {
const char kEnterInteger[] = "Please enter an integer.";
const char kEnterPositive[] = "Please enter a positive integer.";
const char kTooLong[] = "Enter no more than %d characters.";
const char kIntRange[] = "Please enter an integer between %d and %d.";
const char kUIntRange[] = "Please enter an integer between %u and %u.";
}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog() = default;

// The numeric id travels inside the name pointer, as the resource functions expect, and also
// serves as the help id.
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_pParentWnd(parent), m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_nIDHelp(templateId) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
  // A real name is copied into m_name, so the caller's buffer need not last. An integer id packed
  // in the pointer must not be read as text and is stored as it is.
  if (templateName && !IS_INTRESOURCE(templateName)) {
    m_name = templateName;
    m_lpszTemplateName = m_name.c_str();
  } else {
    m_lpszTemplateName = templateName;
  }
}

namespace {
// Binds the dialog object on WM_INITDIALOG, then runs it as a dialog procedure.
INT_PTR DialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // lp is the object that DoModal or Create passed as the creation parameter. Messages that arrive
  // before this one find no bound object, and AfxDlgProc answers FALSE for them.
  if (msg == WM_INITDIALOG) {
    auto* d = reinterpret_cast<CDialog*>(lp);
    if (!d) return TRUE;
    d->Attach(h);
    // This result goes to the dialog manager directly, not through DWLP_MSGRESULT: TRUE lets it
    // set the default focus.
    return d->OnInitDialog();
  }
  return AfxDlgProc(h, msg, wp, lp);
}
}  // namespace

// Returns -1 if the object already has a window or no template was given; otherwise the value
// passed to EndDialog, or the system's own failure value.
INT_PTR CDialog::DoModal() {
  if (m_hWnd || !m_lpszTemplateName) return -1;
  // With this flag AfxCallWndProc leaves m_bUnhandled as the handler set it, and AfxDlgProc reads
  // it to choose its answer.
  m_bDlgProc = true;
  m_bModal = true;
  HINSTANCE inst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
  INT_PTR r = ::DialogBoxParamA(inst, m_lpszTemplateName, parent, DialogProc, LPARAM(this));
  // Does nothing if WM_NCDESTROY has already unbound the window. Either way m_hWnd ends up null,
  // which the next DoModal requires.
  Detach();
  m_bModal = false;
  return r;
}

// Returns as soon as the window exists. The window holds a pointer to this object, so the object
// must stay alive as long as the two are bound.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) return FALSE;
  m_lpszTemplateName = MAKEINTRESOURCEA(templateId);
  m_pParentWnd = parent;
  m_bDlgProc = true;
  m_bModal = false;
  HINSTANCE inst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
  return ::CreateDialogParamA(inst, m_lpszTemplateName, parent ? parent->m_hWnd : nullptr, DialogProc,
                              LPARAM(this)) != nullptr;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// If a field is refused, UpdateData returns FALSE after the user has been told, and the dialog
// stays open.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// For a modal dialog, result becomes DoModal's return value. A modeless one is destroyed and
// result is dropped.
void CDialog::EndDialog(int result) {
  if (!m_hWnd) return;
  if (m_bModal)
    ::EndDialog(m_hWnd, result);
  else
    ::DestroyWindow(m_hWnd);
}

void CDialog::GotoDlgCtrl(CWnd* ctl) {
  // The final 1 says that wParam is a window handle, not a next/previous flag. Going through the
  // dialog manager keeps the default button in step with the focus, which a bare SetFocus would
  // not do.
  if (ctl && ctl->m_hWnd) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, WPARAM(ctl->m_hWnd), 1);
}

BOOL CDialog::OnCommand(WPARAM wp, LPARAM lp) {
  // The message map comes first, so a derived class can take IDOK or IDCANCEL with an entry of its
  // own.
  if (CWnd::OnCommand(wp, lp)) return TRUE;
  UINT id = LOWORD(wp), code = HIWORD(wp);
  if (code == BN_CLICKED || code == 0) {
    if (id == IDOK) {
      OnOK();
      return TRUE;
    }
    if (id == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The dialog manager does the rest.
  if (!m_pfnSuper) {
    // AfxDlgProc turns this flag into FALSE, which tells the dialog manager to do its default
    // work.
    m_bUnhandled = true;
    return 0;
  }
  return CWnd::DefWindowProc(msg, wp, lp);
}

// --- data exchange ------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  // Remembered so that Fail can return to this control and DDV_MaxChars can limit it. A DDV call
  // must therefore follow the DDX call of the same field.
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears it.
  m_bEditLastControl = TRUE;
  return h;
}

// Never returns: each path throws, and CWnd::UpdateData catches the exception and returns FALSE.
// Code after a call to Fail or Refuse runs only for accepted input.
void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) AfxThrowUserException();  // a load never fails on its own
  // Refuse has run a message box by this point, and its message loop may have let the control be
  // destroyed.
  if (m_hWndLastControl && ::IsWindow(m_hWndLastControl)) {
    ::SendMessageA(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, WPARAM(m_hWndLastControl), 1);
    // Selects the whole text, so that typing replaces the refused input.
    if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

namespace {
CString TextOf(HWND h) {
  CString s;
  CWnd::FromHandle(h)->GetWindowText(s);
  return s;
}

// The message comes first because Fail throws; the focus moves to the field once the box is
// closed.
void Refuse(CDataExchange* dx, const CString& text) {
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}
}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = TextOf(h);
  else
    ::SetWindowTextA(h, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    ::SetWindowTextA(h, cnum::FormatInt(value).c_str());
    return;
  }
  CString t = TextOf(h);
  t.Trim();
  long long v = 0;
  // Parsing into a wider type lets the range test catch what an int cannot hold: 3000000000 fits
  // in v but exceeds INT32_MAX and is refused. Refuse throws, so value keeps its old content.
  if (!cnum::ParseInt(t.str(), v) || v < INT32_MIN || v > INT32_MAX) Refuse(dx, kEnterInteger);
  value = int(v);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    ::SetWindowTextA(h, cnum::FormatUInt(value).c_str());
    return;
  }
  CString t = TextOf(h);
  t.Trim();
  unsigned long long v = 0;
  // The same pattern for unsigned input: 4294967295 is the largest number accepted, and 4294967296
  // is refused.
  if (!cnum::ParseUInt(t.str(), v) || v > UINT32_MAX) Refuse(dx, kEnterPositive);
  value = UINT(v);
}

// A three-state box can also give 2 (BST_INDETERMINATE), so value is not limited to 0 and 1.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = int(::SendMessageA(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(h, BM_SETCHECK, WPARAM(value), 0);
}

namespace {
bool IsRadio(HWND h) {
  char cls[16] = {};
  ::GetClassNameA(h, cls, sizeof cls);
  // The class is checked first because the low style bits hold a button type only for buttons; in
  // other classes they mean something else.
  if (lstrcmpiA(cls, "Button") != 0) return false;
  LONG t = ::GetWindowLongA(h, GWL_STYLE) & 0x0F;
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}
}  // namespace

// value is the position within the group, counted from 0, where id names the first button. If the
// third button is checked, saving gives 2; if none is, it gives -1. Loading -1 clears the whole
// group. The walk follows window order and ends at the first window that is not a radio button.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (!first) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int i = 0;
  for (HWND h = first; h && IsRadio(h); h = ::GetWindow(h, GW_HWNDNEXT), ++i) {
    // WS_GROUP marks the start of the next group. The first button is exempt because it normally
    // carries the style itself.
    if (h != first && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = i;
    } else {
      ::SendMessageA(h, BM_SETCHECK, i == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

// -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = int(::SendMessageA(h, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(h, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareCtrl(id);
  // The low two style bits hold the combo box kind. A drop-down list has no edit field, so its
  // text is read from the selected item and set by selecting an item that begins with value.
  bool list = (::GetWindowLongA(h, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST;
  if (dx->m_bSaveAndValidate) {
    if (!list) {
      value = TextOf(h);
      return;
    }
    int sel = int(::SendMessageA(h, CB_GETCURSEL, 0, 0));
    // Cleared first, so that no selection gives an empty string.
    value.Empty();
    if (sel >= 0) static_cast<CComboBox*>(CWnd::FromHandle(h))->GetLBText(sel, value);
  } else if (list) {
    ::SendMessageA(h, CB_SELECTSTRING, WPARAM(-1), LPARAM(LPCSTR(value)));
  } else {
    ::SetWindowTextA(h, value);
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = int(::SendMessageA(h, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(h, LB_SETCURSEL, WPARAM(index), 0);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Subclassing happens on the first exchange only; later UpdateData calls leave the bound control
  // alone.
  if (control.m_hWnd) return;
  HWND h = dx->PrepareCtrl(id);
  if (!h || !control.SubclassWindow(h)) AfxThrowUserException();  // a template without the control
}

// Works on both sides: a load limits how much can be typed into the last edit control, and a save
// checks the length, since text set by the program is not held to that limit.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_hWndLastControl && dx->m_bEditLastControl)
      ::SendMessageA(dx->m_hWndLastControl, EM_LIMITTEXT, WPARAM(count), 0);
    return;
  }
  if (value.GetLength() > count) {
    CString t;
    t.Format(kTooLong, count);
    Refuse(dx, t);
  }
}

// Both bounds are allowed: with 1 and 10, a value of 10 passes and 0 is refused. It checks the
// member, so the DDX call that fills it must come first.
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString t;
  t.Format(kIntRange, min, max);
  Refuse(dx, t);
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString t;
  t.Format(kUIntRange, min, max);
  Refuse(dx, t);
}

}  // namespace mfc
