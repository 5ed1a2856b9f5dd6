// The server-system wizard library: edits one server system in a property
// sheet of four pages, as a wizard for a new system and as tabs for an
// existing one.
#pragma once
#include <kxinfostructs/kxinfostructs.h>
#include <mfc/afxwin.h>

#if defined(KXWIZARD_BUILD)
#define KXWIZARD_API __attribute__((visibility("default")))
#else
#define KXWIZARD_API
#endif

// The caller's veto at Finish: nonzero lets the sheet close with the record.
typedef int (*SystemFinishCheck)(void* data, const CSystemInfo* record);

class KXWIZARD_API CSystemWizard : public mfc::CObject {
  DECLARE_DYNCREATE(CSystemWizard)
 public:
  CSystemWizard();
  ~CSystemWizard() override;
  // Runs the sheet over a copy of the record; 0 on Cancel (the record
  // untouched), else the record is replaced by the edited one and 1 is
  // returned.
  int Edit(CSystemInfo& record, SystemFinishCheck check, void* data);
  void GetHelpPath(mfc::CString& out) const { out = m_strHelpPath; }

 protected:
  void SetHelpPath();
  mfc::CString m_strHelpPath;
};

// Joins the library's resources to the calling program's resource chain;
// once, when the login library starts (repeated calls do no harm). The link
// object stays in the chain for the life of the process.
KXWIZARD_API mfc::CDynLinkLibrary* InitKXSWizard();
