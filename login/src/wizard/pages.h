// The sheet and the four pages of the system wizard.
#pragma once
#include <kxinfostructs/kxinfostructs.h>
#include <kxtoolkit/kxtoolkit.h>
#include <kxwizard/kxwizard.h>
#include <mfc/afxdlgs.h>

#include <string>

// What every page carries beside its framework page.
class CWizardPage {
 public:
  virtual ~CWizardPage() = default;
  virtual void Load(const CSystemInfo& record) = 0;
  // Checks the page and writes its fields; nonzero when accepted.
  virtual int Store(CSystemInfo& record) = 0;
  // Paints the library's side picture over the placeholder control.
  virtual void DrawBitmap(mfc::CWnd* page, HDC dc, UINT bitmapId, int placeholderId);
  int m_visited = 0;
};

class CWizardSheet;

// The common frame of the pages: activation, help and the side picture.
class CWizardPageBase : public mfc::CPropertyPage, public CWizardPage {
 public:
  CWizardPageBase(UINT templateId, int placeholder, UINT helpContext, DWORD buttons);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;
  BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  CWizardSheet* Sheet() const;
  void OpenHelp();

 protected:
  // The page's own activation work.
  virtual void Activated() {}
  void ShowMessage(UINT id, UINT icon = 0);
  void Focus(int id);
  void Enable(int id, bool on);
  // Reads the fields into the members when the page is open; false when a
  // field is refused.
  bool ReadFields();
  // Shows the message and puts the focus on the control; 0.
  int Refuse(UINT message, int focusId, UINT icon = 0);

 private:
  int placeholder_;
  UINT helpContext_;
  DWORD buttons_;
};

class CPage1 : public CWizardPageBase {
 public:
  CPage1();
  void Load(const CSystemInfo& record) override;
  int Store(CSystemInfo& record) override;
  int m_choice = 0;  // 0 LAN, 1 dial-up
  mfc::CString m_entry;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  LRESULT OnWizardNext() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  void Activated() override { SetStates(); }

 private:
  void SetStates();
  void FillEntries();
  void RefreshEntries();
  // The phonebook entries were added to or edited.
  void EntriesEdited();
  // The dial-up service's latest error in a message box.
  void RasError(UINT icon);
  int Check();
  mfc::CComboBox m_entries;
  CRAS m_ras;
};

class CPage2 : public CWizardPageBase {
 public:
  CPage2();
  void Load(const CSystemInfo& record) override;
  int Store(CSystemInfo& record) override;
  mfc::CString m_server, m_found, m_contact, m_location;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  LRESULT OnWizardNext() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  void Activated() override { SetStates(); }

 private:
  bool IsLan() const;
  void SetStates();
  void Verify();
  int Check();
};

class CPage3 : public CWizardPageBase {
 public:
  CPage3();
  void Load(const CSystemInfo& record) override;
  int Store(CSystemInfo& record) override;
  mfc::CString m_name, m_comments;

 protected:
  void DoDataExchange(mfc::CDataExchange* dx) override;
  void Activated() override;
};

class CPage4 : public CWizardPageBase {
 public:
  CPage4();
  void Load(const CSystemInfo& record) override;
  int Store(CSystemInfo& record) override;
  int m_choice = 0;
  mfc::CString m_port;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  LRESULT OnWizardNext() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;

 private:
  void SetStates();
  int Check();
};

class CWizardSheet : public mfc::CPropertySheet {
 public:
  CWizardSheet(const char* title, const CSystemInfo& record, SystemFinishCheck check, void* data);
  CSystemInfo m_record;
  CPage1 m_page1;
  CPage2 m_page2;
  CPage3 m_page3;
  CPage4 m_page4;
  SystemFinishCheck m_check;
  void* m_data;

 protected:
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
};
