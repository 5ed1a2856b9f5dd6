// The login dialog and the relogin dialog.
#pragma once
#include <kxinfostructs/kxinfostructs.h>
#include <mfc/afxwin.h>

#include <map>
#include <string>

// The pseudo-entry of the system list for a system still to be added.
extern const char* const kNewSystem;

class CLoginDlg : public mfc::CDialog {
 public:
  explicit CLoginDlg(mfc::CWnd* parent = nullptr);
  ~CLoginDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  void OnAddEditSystem();
  void OnDeleteSystem();
  void OnSelChange();
  void OnTextChange();
  void OnLoginOK();
  void OnLoginCancel();
  void OnHelpButton();
  // The text of a control's tooltip: the string of its control id.
  BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
  BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  DECLARE_MESSAGE_MAP()

 private:
  void FillSystemList();
  void UpdateSelection();
  void UpdateOKButton();
  std::string SelectedName() const;

  // The SSL level of every listed system, by its name in the list.
  std::map<std::string, int> m_sslLevels;

  mfc::CButton m_btnAddEdit;
  mfc::CComboBox m_cbSystems;
  mfc::CString m_strPassword;
  mfc::CString m_strUserId;
  mfc::CString m_strBuildVersion;
  mfc::CString m_strLocation;
  HICON m_hIcon = nullptr;
  HBITMAP m_hBitmap = nullptr;
  std::string m_strTip;  // the tooltip text last asked for
};

class CReloginDlg : public mfc::CDialog {
 public:
  CReloginDlg(const char* userId, const char* customerId, const char* systemName,
              const char* serverAddress, const char* locationId, int sslLevel, int sslPort,
              mfc::CWnd* parent = nullptr);
  ~CReloginDlg() override;

  mfc::CString m_strPassword;
  CSystemInfo m_system;
  mfc::CString m_strUserId;
  mfc::CString m_strCustomerId;
  std::string m_locationId;
  std::string m_contextId;
  std::string m_encodedPassword;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  void OnPasswordChange();
  void OnReloginOK();
  void OnReloginCancel();
  DECLARE_MESSAGE_MAP()

 private:
  HICON m_hIcon = nullptr;
};
