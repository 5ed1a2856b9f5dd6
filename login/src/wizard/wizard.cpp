// The wizard library's start.
#include <kxwizard/kxwizard.h>
#include <mfc/afxwin.h>

namespace {
class CWizardApp : public mfc::CWinApp {
 public:
  CWizardApp() : CWinApp("Corvala") {}
};
CWizardApp theWizardApp;
mfc::AFX_EXTENSION_MODULE gWizardModule;
mfc::CDynLinkLibrary* gWizardLink = nullptr;  // stays in the chain for the life of the process
}  // namespace

void InitKXSWizard() {
  static bool done = false;
  if (done) return;
  done = true;
  mfc::AfxInitExtensionModule(gWizardModule, mfc::AfxGetStaticModuleState()->m_hCurrentInstanceHandle);
  gWizardLink = new mfc::CDynLinkLibrary(gWizardModule);
}
