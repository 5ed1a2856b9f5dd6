// Command targets, windows bound to handles, the application and drawing.
#include <mfc/afxwin.h>

#include <map>
#include <memory>

#ifndef ICON_BIG
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

namespace mfc {

// --- message maps -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map holds only the end marker and has no base getter, so FindEntry stops here.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived class's map first and then each base, so the first match overrides
// inherited entries. Commands and notifications must match the code and lie within the id range,
// both ends included: an entry for 100 to 105 takes 103. Other messages match by number alone.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT msg, UINT code, UINT id) const {
  for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e && e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != msg) continue;
      if (msg == WM_COMMAND || msg == WM_NOTIFY) {
        if (e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
      } else {
        return e;
      }
    }
  }
  return nullptr;
}

// Runs a command handler without arguments. FALSE means that no map has an entry, and the caller
// may try something else.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, UINT(code), id);
  if (!e) return FALSE;
  (this->*e->pfn)();
  return TRUE;
}

// --- handle binding -----------------------------------------------------------------

namespace {
const char kProp[] = "MfcWindowObject";
// Objects made for handles the framework does not own; dropped once their
// window is gone. They never call into the window layer when they go (also
// at exit, when it may be gone already).
struct TempDeleter {
  void operator()(CWnd* w) const {
    // With the handle cleared, Detach in the CWnd destructor returns before it calls any window
    // function.
    w->m_hWnd = nullptr;
    delete w;
  }
};
// Kept per thread, so wrappers are never shared between threads.
thread_local std::map<HWND, std::unique_ptr<CWnd, TempDeleter>> tTemporary;

void DropDeadTemporaries() {
  for (auto it = tTemporary.begin(); it != tTemporary.end();) {
    if (!::IsWindow(it->first)) {
      it = tTemporary.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

CWnd::~CWnd() { Detach(); }

// Finds the object through the property that Attach sets on the window. Temporary wrappers set no
// property, so they are not found here.
CWnd* CWnd::FromHandlePermanent(HWND h) {
  if (!h || !::IsWindow(h)) return nullptr;
  return static_cast<CWnd*>(::GetPropA(h, kProp));
}

// Prefers the bound object and otherwise makes or reuses a plain wrapper. Don't keep the pointer:
// once its window is gone, a later FromHandle call on this thread may delete the wrapper.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  // Done before the lookup, so wrappers of destroyed windows do not pile up.
  DropDeadTemporaries();
  auto& slot = tTemporary[h];
  if (!slot) {
    slot.reset(new CWnd);
    // Set directly and not through Attach, so the window stays free for a real object to bind
    // later.
    slot->m_hWnd = h;
  }
  return slot.get();
}

// One object binds one window at a time. The property set here is the link by which AfxWndProc and
// AfxDlgProc find the object.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd) return FALSE;
  m_hWnd = h;
  ::SetPropA(h, kProp, this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  // The property is removed only if it still names this object, so another object's binding
  // survives.
  if (::IsWindow(h) && ::GetPropA(h, kProp) == this) {
    ::RemovePropA(h, kProp);
    // The old procedure goes back only while ours is the one installed. If someone has subclassed
    // the window since, theirs stays in place.
    if (m_pfnSuper && WNDPROC(::GetWindowLongPtrA(h, GWLP_WNDPROC)) == AfxWndProc)
      ::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(m_pfnSuper));
  }
  m_pfnSuper = nullptr;
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
  // A window that already has an object is refused, since a second Attach would overwrite the
  // first object's property.
  if (!h || !::IsWindow(h) || m_hWnd || FromHandlePermanent(h)) return FALSE;
  // Bound before the procedure is swapped, so AfxWndProc finds the object from its first message
  // on.
  Attach(h);
  m_pfnSuper = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(AfxWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id)));
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

// --- message handling ---------------------------------------------------------------

LRESULT AfxCallWndProc(CWnd* w, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // A handler can cause further messages to the same window, so the outer message's fields are
  // saved and put back. Default() depends on them to know which message is being handled.
  UINT om = w->m_curMsg;
  WPARAM ow = w->m_curWp;
  LPARAM ol = w->m_curLp;
  bool ou = w->m_bUnhandled;
  w->m_curMsg = msg;
  w->m_curWp = wp;
  w->m_curLp = lp;
  w->m_bUnhandled = false;
  LRESULT r = w->WindowProc(msg, wp, lp);
  if (msg == WM_NCDESTROY && w->m_hWnd == h) {
    // The window is gone: the object lets go of it (and may delete itself).
    bool unhandled = w->m_bUnhandled;
    w->Detach();
    // The fields are restored before PostNcDestroy because that call may delete the object; this
    // branch does not read w afterwards.
    w->m_curMsg = om;
    w->m_curWp = ow;
    w->m_curLp = ol;
    w->m_bUnhandled = unhandled;
    w->PostNcDestroy();
    return r;
  }
  w->m_curMsg = om;
  w->m_curWp = ow;
  w->m_curLp = ol;
  // For a dialog procedure the flag is this call's answer, and AfxDlgProc reads it right after;
  // for other windows the outer value returns.
  if (!w->m_bDlgProc) w->m_bUnhandled = ou;
  return r;
}

LRESULT AfxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* w = CWnd::FromHandlePermanent(h);
  if (!w) return ::DefWindowProcA(h, msg, wp, lp);
  return AfxCallWndProc(w, h, msg, wp, lp);
}

// Follows the dialog procedure's contract: FALSE asks the dialog manager for its default handling,
// while TRUE means handled, with the real result placed in DWLP_MSGRESULT.
INT_PTR AfxDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* w = CWnd::FromHandlePermanent(h);
  if (!w) return FALSE;
  bool ou = w->m_bUnhandled;
  w->m_bUnhandled = false;
  LRESULT r = AfxCallWndProc(w, h, msg, wp, lp);
  bool unhandled = w->m_bUnhandled;
  w->m_bUnhandled = ou;
  if (unhandled) return FALSE;
  // The handler may have destroyed the window, so it is checked before the result is stored.
  if (::IsWindow(h)) ::SetWindowLongPtrA(h, DWLP_MSGRESULT, r);
  return TRUE;
}

// The message map has first say; only what it leaves goes to the default procedure.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = 0;
  if (OnWndMsg(msg, wp, lp, &r)) return r;
  return DefWindowProc(msg, wp, lp);
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  // Commands and notifications go through their own virtual functions, so classes such as CDialog
  // and CPropertyPage can step in before or after the map.
  if (msg == WM_COMMAND) return OnCommand(wp, lp);
  if (msg == WM_NOTIFY) return lp ? OnNotify(wp, lp, result) : FALSE;
  const AFX_MSGMAP_ENTRY* e = FindEntry(msg, 0, 0);
  if (!e) return FALSE;
  // pfn is stored under one general type, and nSig tells its real one. A signature not listed here
  // counts as unhandled and goes to the default procedure.
  switch (e->nSig) {
    case AfxSig_vv: (this->*e->pfn)(); return TRUE;
    case AfxSig_lwl:
      *result = (this->*AfxPmsgTo<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(e->pfn))(wp, lp);
      return TRUE;
    default: return FALSE;
  }
}

BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
  (void)lp;
  // The low word is the id and the high word the code: 0x00030065 means id 101 with code 3.
  return OnCmdMsg(LOWORD(wp), HIWORD(wp));
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lp, LRESULT* result) {
  auto* n = reinterpret_cast<NMHDR*>(lp);
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, n->code, UINT(n->idFrom));
  // A tool named by its window is asked for under id 0.
  if (!e && n->code == TTN_NEEDTEXTA) e = FindEntry(WM_NOTIFY, n->code, 0);
  if (!e) return FALSE;
  // This kind of handler returns nothing and always counts as handled. The BOOL kind below decides
  // by its return value whether handling goes on.
  if (e->nSig == AfxSig_vNMHDRpl) {
    (this->*AfxPmsgTo<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(n, result);
    return TRUE;
  }
  if (e->nSig == AfxSig_bwNMHDRpl)
    return (this->*AfxPmsgTo<BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(e->pfn))(UINT(n->idFrom), n,
                                                                                           result);
  return FALSE;
}

// Repeats the default handling for the message now in progress, with its original arguments. It
// makes sense only inside a handler, while AfxCallWndProc holds those fields.
LRESULT CWnd::Default() { return DefWindowProc(m_curMsg, m_curWp, m_curLp); }

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // A subclassed window falls back to the procedure it had before, which keeps a control's
  // built-in behaviour.
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wp, lp);
  if (m_bDlgProc) {
    m_bUnhandled = true;
    return 0;
  }
  return ::DefWindowProcA(m_hWnd, msg, wp, lp);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::DoDataExchange(CDataExchange*) {}

// Runs the derived class's DoDataExchange in one direction. The first refused field throws and
// ends the exchange, so fields handled before it keep their new values and later ones are
// untouched. Only CUserException is caught; others pass to the caller.
BOOL CWnd::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

// --- window calls -------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::GetWindowText(CString& out) const {
  // The reported length can be more than what is copied, so ReleaseBuffer runs afterwards. The
  // extra 1 covers the terminator, which falls on the string's own.
  int n = ::GetWindowTextLengthA(m_hWnd);
  char* p = out.GetBufferSetLength(n);
  ::GetWindowTextA(m_hWnd, p, n + 1);
  out.ReleaseBuffer();
}

// A missing control gives an empty string and 0, the same as an empty control.
int CWnd::GetDlgItemText(int id, CString& out) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  if (!c) {
    out.Empty();
    return 0;
  }
  FromHandle(c)->GetWindowText(out);
  return out.GetLength();
}

// Tries each id from first to last inclusive; 0 means that none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
  return 0;
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }

void CWnd::ScreenToClient(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // m_hWnd is not cleared here; for a bound window, AfxCallWndProc does that on WM_NCDESTROY.
  return ::DestroyWindow(m_hWnd);
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, LPARAM(icon)));
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return ::MessageBoxA(m_hWnd, text ? text : "", caption ? caption : AfxGetAppName(), type);
}

BOOL CWnd::EnableToolTips(BOOL enable) { return ::EnableChildToolTips(m_hWnd, enable); }

void CComboBox::GetLBText(int i, CString& out) const {
  // The length leaves out the terminator and is negative for an invalid index, which gives an
  // empty string.
  int n = GetLBTextLen(i);
  if (n < 0) {
    out.Empty();
    return;
  }
  char* p = out.GetBufferSetLength(n);
  SendMessage(CB_GETLBTEXT, WPARAM(i), LPARAM(p));
  out.ReleaseBuffer();
}

void CListBox::GetText(int i, CString& out) const {
  int n = int(SendMessage(LB_GETTEXTLEN, WPARAM(i)));
  if (n < 0) {
    out.Empty();
    return;
  }
  char* p = out.GetBufferSetLength(n);
  SendMessage(LB_GETTEXT, WPARAM(i), LPARAM(p));
  out.ReleaseBuffer();
}

// --- the application ----------------------------------------------------------------

CWinApp::CWinApp(LPCSTR name, AFX_MODULE_STATE* state) : name_(name ? name : ""), state_(state) {
  // Points into the object's own copy of the name, so the caller's text need not last.
  m_pszAppName = name ? name_.c_str() : nullptr;
  // Registering here lets AfxGetApp find the application and lets the first AFX_MAINTAIN_STATE2
  // start it.
  if (state_) {
    state_->m_pCurrentWinApp = this;
    state_->m_lpszCurrentAppName = m_pszAppName;
    m_hInstance = state_->m_hCurrentInstanceHandle;
  }
}

CWinApp::~CWinApp() {
  // Only its own registration is cleared, so an application registered later stays in place.
  if (state_ && state_->m_pCurrentWinApp == this) {
    state_->m_pCurrentWinApp = nullptr;
    state_->m_lpszCurrentAppName = nullptr;
  }
}

int CWinApp::Run() {
  MSG msg;
  for (;;) {
    BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error; both end the loop.
    if (got <= 0) return ExitInstance();
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

HICON CWinApp::LoadIcon(UINT id) const {
  // RT_GROUP_ICON is the type that LoadIconA itself looks up, so the search must use it to find
  // the right module.
  return ::LoadIconA(AfxFindResourceHandle(MAKEINTRESOURCEA(id), RT_GROUP_ICON), MAKEINTRESOURCEA(id));
}

void CWinApp::BeginWaitCursor() {
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  // Calls may nest: only the outermost one saves the cursor, since an inner one would save the
  // wait cursor itself.
  if (waits_++ == 0) saved_ = old;
}
void CWinApp::EndWaitCursor() {
  // Only the call that matches the first BeginWaitCursor restores the cursor; surplus calls do
  // nothing.
  if (waits_ > 0 && --waits_ == 0) ::SetCursor(saved_);
}

// The answer depends on the thread's current module state, so a library must set its own with
// AFX_MAINTAIN_STATE2 to get its own application.
CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }
LPCSTR AfxGetAppName() {
  LPCSTR n = AfxGetModuleState()->m_lpszCurrentAppName;
  return n ? n : "";
}
CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  // GetActiveWindow sees only this thread's windows; with none active, the main window is the
  // owner, if there is one.
  HWND owner = ::GetActiveWindow();
  if (!owner)
    if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
  return ::MessageBoxA(owner, text ? text : "", AfxGetAppName(), type);
}

int AfxMessageBox(UINT id, UINT type, UINT helpId) {
  CString s;
  s.LoadString(id);
  return AfxMessageBox(s, type, helpId ? helpId : id);
}

// Each object keeps the cursor it replaced, so nested ones restore correctly when destroyed in
// reverse order.
CWaitCursor::CWaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { ::SetCursor(old_); }
// Shows the wait cursor again after something else, such as a message box, has changed it; old_ is
// left as it was.
void CWaitCursor::Restore() { ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT)); }

// --- drawing ------------------------------------------------------------------------

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL r = ::DeleteObject(m_hObject);
  // The handle is dropped even if the deletion fails.
  m_hObject = nullptr;
  return r;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  // The old bitmap goes first, so a failed load leaves the object empty.
  DeleteObject();
  LPCSTR name = MAKEINTRESOURCEA(id);
  m_hObject = ::LoadBitmapA(AfxFindResourceHandle(name, RT_BITMAP), name);
  return m_hObject != nullptr;
}

// Deletes only a context that this object created; an attached one belongs to someone else.
CDC::~CDC() {
  if (owned_) DeleteDC();
}
BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  owned_ = m_hDC != nullptr;
  return owned_;
}
BOOL CDC::Attach(HDC h) {
  if (m_hDC || !h) return FALSE;
  m_hDC = h;
  owned_ = false;
  return TRUE;
}
HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  owned_ = false;
  return h;
}
BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  BOOL r = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  owned_ = false;
  return r;
}
// Returns the object selected before. Select it back before deleting the new one, because a GDI
// object should not be deleted while it is selected.
HGDIOBJ CDC::SelectObject(CGdiObject* o) { return ::SelectObject(m_hDC, o ? o->m_hObject : nullptr); }
BOOL CDC::BitBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, rop);
}

// The context is attached and not owned, because EndPaint must give it back, not DeleteDC. Make
// this object only while handling WM_PAINT.
CPaintDC::CPaintDC(CWnd* w) : hwnd_(w ? w->m_hWnd : nullptr) { Attach(::BeginPaint(hwnd_, &m_ps)); }
CPaintDC::~CPaintDC() {
  // Lets go first, so the base destructor finds no context left to delete.
  Detach();
  ::EndPaint(hwnd_, &m_ps);
}

}  // namespace mfc
