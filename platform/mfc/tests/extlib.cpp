// A library on the framework with its own application object and resources,
// joined to the resource chain as an extension library.
#include <mfc/afxwin.h>

#include "mfctest_ids.h"

namespace {
class CLibApp : public CWinApp {
 public:
  CLibApp() : CWinApp("Library") {}
};
CLibApp theLibApp;

AFX_EXTENSION_MODULE gExt;
CDynLinkLibrary* gLink = nullptr;  // stays in the chain for the life of the process
}  // namespace

extern "C" __attribute__((visibility("default"))) void ExtJoinChain() {
  static bool joined = false;
  if (joined) return;
  joined = true;
  AfxInitExtensionModule(gExt, AfxGetStaticModuleState()->m_hCurrentInstanceHandle);
  gLink = new CDynLinkLibrary(gExt);
}

// Called as an export of the library: inside, the library's own state.
extern "C" __attribute__((visibility("default"))) const char* ExtAppName() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetAppName();
}

extern "C" __attribute__((visibility("default"))) int ExtMessage() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxMessageBox(IDS_EXT_ONLY, MB_OK);
}
