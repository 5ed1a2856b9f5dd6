// Run-time classes, module states and the resource chain.
#include <mfc/afxwin.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace mfc {

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, &CObject::_GetBaseClass};
CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

// Compares descriptor addresses, starting with this class itself, so a class counts as derived
// from itself. A missing base getter, or one that returns null, ends the walk with FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
    if (c == base) return TRUE;
  return FALSE;
}

// Thrown by pointer, so whoever catches it must free it; CWnd::UpdateData does so with Delete().
void AfxThrowUserException() { throw new CUserException; }

namespace {
// Null means that no guard is active on this thread, and lookups fall back to the process state.
thread_local AFX_MODULE_STATE* tCurrent = nullptr;
AFX_MODULE_STATE* gProcess = nullptr;
// A state for processes whose program has no part of the framework.
AFX_MODULE_STATE gEmpty;

std::mutex gChainMutex;
std::vector<CDynLinkLibrary*>& Chain() {
  static std::vector<CDynLinkLibrary*> c;
  return c;
}
}  // namespace

AFX_MODULE_STATE* AfxGetProcessModuleState() { return gProcess ? gProcess : &gEmpty; }
// The first state set stays for the life of the process; later calls change nothing.
void AfxSetProcessModuleState(AFX_MODULE_STATE* s) {
  if (!gProcess) gProcess = s;
}
AFX_MODULE_STATE* AfxGetModuleState() { return tCurrent ? tCurrent : AfxGetProcessModuleState(); }

// old_ is taken before the null test, so the destructor restores correctly even when s is null and
// nothing was switched.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* s) : old_(tCurrent) {
  if (!s) return;
  tCurrent = s;
  // The first entry into a module starts its application. tCurrent is already s by then, so
  // InitInstance sees its own module's handles. StartApp sets m_bAppStarted before it calls
  // InitInstance, so a guard made inside that call does not start it again.
  if (s->m_pCurrentWinApp && !s->m_bAppStarted && s->m_pfnStartApp) s->m_pfnStartApp();
}
// Guards must end in reverse order on the thread that made them, as locals do, or an outdated
// state becomes current.
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { tCurrent = old_; }

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE h) { AfxGetModuleState()->m_hCurrentResourceHandle = h; }

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& m, HMODULE h) {
  m.hModule = h;
  m.hResource = h;
  m.bInitialized = TRUE;
  return TRUE;
}
// Unlinks the module's libraries and clears their handles, so a CDynLinkLibrary that outlives this
// call holds no stale module. Its destructor then finds nothing left to remove.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& m, BOOL) {
  std::lock_guard<std::mutex> lock(gChainMutex);
  auto& c = Chain();
  for (auto it = c.begin(); it != c.end();)
    if ((*it)->m_hModule == m.hModule) {
      (*it)->m_hModule = (*it)->m_hResource = nullptr;
      it = c.erase(it);
    } else {
      ++it;
    }
  m.bInitialized = FALSE;
}

// The handles are copied here, so AfxInitExtensionModule must have filled m first. The chain keeps
// a plain pointer and does not own the object.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& m) : m_hModule(m.hModule), m_hResource(m.hResource) {
  std::lock_guard<std::mutex> lock(gChainMutex);
  Chain().push_back(this);
}
CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard<std::mutex> lock(gChainMutex);
  auto& c = Chain();
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

namespace {
// Looks in the current resource module, then in the extension libraries in the order they were
// made, then in the process's module. If none has the resource, the current handle comes back and
// the caller's own load reports the failure.
template <class Has>
HINSTANCE FindIn(Has has) {
  HINSTANCE cur = AfxGetModuleState()->m_hCurrentResourceHandle;
  if (has(cur)) return cur;
  std::vector<HMODULE> libs;
  {
    // Only the handles are copied under the lock, so has() can call the resource functions without
    // holding it.
    std::lock_guard<std::mutex> lock(gChainMutex);
    for (CDynLinkLibrary* l : Chain()) libs.push_back(l->m_hResource);
  }
  for (HMODULE h : libs)
    if (h && has(h)) return h;
  HINSTANCE app = AfxGetProcessModuleState()->m_hCurrentResourceHandle;
  if (has(app)) return app;
  return cur;
}
}  // namespace

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
  return FindIn([&](HINSTANCE h) { return ::FindResourceA(h, name, type) != nullptr; });
}
HINSTANCE AfxFindStringResourceHandle(UINT id) {
  return FindIn([&](HINSTANCE h) {
    LPCSTR text = nullptr;
    // With a buffer size of 0, LoadStringA stores a pointer to the resource text and returns its
    // length, so nothing is copied. An empty string has length 0 and counts as not found.
    return ::LoadStringA(h, id, reinterpret_cast<LPSTR>(&text), 0) > 0;
  });
}

}  // namespace mfc
