// The framework's part in each module (program or library): the module's
// own state. Built into every module that uses the framework, with hidden
// visibility, so that each module resolves AfxGetStaticModuleState to its
// own copy.
#include <mfc/afxwin.h>

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <string>

namespace mfc {
namespace {

void ExitApp() {
  AFX_MODULE_STATE* s = AfxGetStaticModuleState();
  if (s->m_pCurrentWinApp && s->m_bAppStarted) {
    AFX_MAINTAIN_STATE2 guard(s);
    s->m_pCurrentWinApp->ExitInstance();
  }
  s->m_bAppStarted = false;
}

// Runs the application's InitInstance once; its ExitInstance runs when the
// module goes away (registered after the application object was made, so it
// runs before the object's destructor).
void StartApp() {
  AFX_MODULE_STATE* s = AfxGetStaticModuleState();
  if (s->m_bAppStarted || !s->m_pCurrentWinApp) return;
  s->m_bAppStarted = true;
  std::atexit(ExitApp);
  s->m_pCurrentWinApp->InitInstance();
}

AFX_MODULE_STATE* MakeState() {
  auto* s = new AFX_MODULE_STATE;
  Dl_info info{};
  struct link_map* lm = nullptr;
  static const int anchor = 0;
  bool isMain = true;
  HINSTANCE h = nullptr;
  if (dladdr1(&anchor, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) && lm && lm->l_name &&
      *lm->l_name) {
    isMain = false;
    std::string path = lm->l_name;
    h = ::GetModuleHandleA(path.substr(path.rfind('/') + 1).c_str());
  } else {
    h = ::GetModuleHandleA(nullptr);
  }
  s->m_hCurrentInstanceHandle = h;
  s->m_hCurrentResourceHandle = h;
  s->m_bDLL = isMain ? FALSE : TRUE;
  s->m_pfnStartApp = &StartApp;
  if (isMain) AfxSetProcessModuleState(s);
  return s;
}

}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE* state = MakeState();
  return state;
}

}  // namespace mfc
