// The exported wizard class, the sheet and the library's start.
#include <kxtoolkit/kxtoolkit.h>
#include <kxwizard/kxwizard.h>
#include <win/setup.h>

#include "pages.h"

namespace {
class CWizardApp : public mfc::CWinApp {
 public:
  CWizardApp() : CWinApp("Corvala") {}
};
CWizardApp theWizardApp;
mfc::AFX_EXTENSION_MODULE gWizardModule;
mfc::CDynLinkLibrary* gWizardLink = nullptr;  // stays in the chain for the life of the process

constexpr UINT kFinishCommand = ID_WIZFINISH;  // 12325
}  // namespace

// Chains the library's resources into the process once; later calls get the same link back.
mfc::CDynLinkLibrary* InitKXSWizard() {
  if (gWizardLink) return gWizardLink;
  mfc::AfxInitExtensionModule(gWizardModule, mfc::AfxGetStaticModuleState()->m_hCurrentInstanceHandle);
  gWizardLink = new mfc::CDynLinkLibrary(gWizardModule);
  return gWizardLink;
}

using mfc::CObject;
IMPLEMENT_DYNCREATE(CSystemWizard, CObject)

CSystemWizard::CSystemWizard() = default;
CSystemWizard::~CSystemWizard() = default;

void CSystemWizard::SetHelpPath() {
  CRegistryKey key(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, KEY_READ);
  std::string dir;
  if (!key.GetValue("HelpDir", dir)) dir.clear();
  m_strHelpPath.Format("%s%s", dir.c_str(), "kxdesk.hlp");
}

// The sheet works on its own copy, so the caller's record changes only after DoModal ends without
// Cancel or failure; 0 means it is untouched. An empty record is walked through as a wizard, an
// existing one opens as tabs.
int CSystemWizard::Edit(CSystemInfo& record, SystemFinishCheck check, void* data) {
  AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
  SetHelpPath();
  std::string title = record.IsEmpty() ? "[New system]" : record.m_name;
  CWizardSheet sheet(title.c_str(), record, check, data);
  if (record.IsEmpty()) sheet.SetWizardMode();
  INT_PTR rc = sheet.DoModal();
  if (rc == IDCANCEL || rc < 0) return 0;
  record = sheet.m_record;
  return 1;
}

CWizardSheet::CWizardSheet(const char* title, const CSystemInfo& record, SystemFinishCheck check, void* data)
    : CPropertySheet(title, nullptr), m_check(check), m_data(data) {
  m_page1.Load(record);
  AddPage(&m_page1);
  m_page2.Load(record);
  AddPage(&m_page2);
  m_page3.Load(record);
  AddPage(&m_page3);
  m_page4.Load(record);
  AddPage(&m_page4);
  m_record = record;
  m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
}

// Finish and OK store the pages in order before the base class may close the sheet. The first
// refusal brings its page to the front, and returning TRUE keeps the sheet open. Fields of earlier
// pages are then already in m_record, but the next attempt writes them again.
BOOL CWizardSheet::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp);
  if (id == kFinishCommand || id == IDOK) {
    CWizardPageBase* pages[] = {&m_page1, &m_page2, &m_page3, &m_page4};
    for (CWizardPageBase* p : pages) {
      if (!p->Store(m_record)) {
        SetActivePage(p);
        return TRUE;
      }
    }
    // The caller's check sees the record with all pages stored and can still hold the sheet open.
    if (m_check && !m_check(m_data, &m_record)) return TRUE;
  }
  return CPropertySheet::OnCommand(wp, lp);
}
