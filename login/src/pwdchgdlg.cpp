// The password-change dialog.
#include "pwdchgdlg.h"

#include <algorithm>

#include "loginutil.h"
#include "resource.h"

using kxl::Wipe;

// Asks for the current password and a new one typed twice, and hands the new one back in
// m_strAccepted. The caller passes in the password known to be current; OnOK pulls the fields over
// with UpdateData and compares them with it. The dialog closes with IDOK only when no check fails,
// so m_strAccepted is to be read after DoModal returned IDOK.
CPwdChgDialog::CPwdChgDialog(const char* passwordToConfirm, mfc::CWnd* parent)
    : CDialog(IDD_PWDCHANGE, parent), m_strConfirm(passwordToConfirm ? passwordToConfirm : "") {}

CPwdChgDialog::~CPwdChgDialog() {
  Wipe(m_strReentered);
  Wipe(m_strNew);
  Wipe(m_strCurrent);
  Wipe(m_strConfirm);
}

BOOL CPwdChgDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = mfc::AfxGetApp() ? mfc::AfxGetApp()->LoadIcon(IDI_LOGIN) : nullptr;
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;
}

void CPwdChgDialog::DoDataExchange(mfc::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_PWD_REENTER, m_strReentered);
  DDX_Text(dx, IDC_PWD_NEW, m_strNew);
  DDX_Text(dx, IDC_PWD_CURRENT, m_strCurrent);
}

void CPwdChgDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  struct Check {
    bool failed;
    const char* text;
    int focus;
  };
  const Check checks[] = {
      {m_strCurrent.IsEmpty(),
       "The current password must be entered before the account password can be changed.", IDC_PWD_CURRENT},
      {m_strCurrent != m_strConfirm, "The old password is not correct.", IDC_PWD_CURRENT},
      {m_strReentered.IsEmpty() || m_strNew.IsEmpty(),
       "The new password must be entered twice before it can be changed.", IDC_PWD_REENTER},
      {m_strNew != m_strReentered, "The two instances of the new password do not match.", IDC_PWD_REENTER},
      {m_strNew == m_strCurrent, "The new and old passwords are the same.", IDC_PWD_NEW},
  };
  // The order of the table decides which message appears: two empty new fields are equal too, but
  // the "entered twice" check comes before the comparisons. After the first failed check the
  // dialog stays open with the focus on that check's field.
  for (const Check& c : checks) {
    if (!c.failed) continue;
    MessageBox(c.text, "Password Change", MB_OK | MB_ICONWARNING);
    if (mfc::CWnd* w = GetDlgItem(c.focus)) GotoDlgCtrl(w);
    return;
  }
  m_strAccepted = m_strReentered;
  EndDialog(IDOK);
}
