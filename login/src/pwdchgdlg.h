// The password-change dialog: the current password and a new one twice.
#pragma once
#include <mfc/afxwin.h>

class CPwdChgDialog : public mfc::CDialog {
 public:
  CPwdChgDialog(const char* passwordToConfirm, mfc::CWnd* parent);
  ~CPwdChgDialog() override;
  mfc::CString m_strAccepted;  // the new password, after OK

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;

 private:
  mfc::CString m_strReentered;
  mfc::CString m_strNew;
  mfc::CString m_strCurrent;
  HICON m_hIcon = nullptr;
  mfc::CString m_strConfirm;
};
