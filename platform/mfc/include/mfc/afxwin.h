// The framework's windows over the Windows API subset: command targets with
// message maps, windows bound to their handles, the standard controls,
// dialogs from templates with data exchange and validation, the application
// object, message boxes and a few drawing helpers.
#pragma once
#include <mfc/afx.h>

#include <windows.h>

#include <cstring>

namespace mfc {

class CCmdTarget;
class CWnd;
class CDataExchange;

// --- message maps ------------------------------------------------------------------

typedef void (CCmdTarget::*AFX_PMSG)();

enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,     // void ()
  AfxSig_lwl,    // LRESULT (WPARAM, LPARAM)
  AfxSig_vNMHDRpl,   // void (NMHDR*, LRESULT*)
  AfxSig_bwNMHDRpl,  // BOOL (UINT id, NMHDR*, LRESULT*)
};

// Handlers of other signatures are kept as AFX_PMSG and called back with
// their own signature (member pointers of one class have one layout).
template <class F>
AFX_PMSG AfxPmsgFrom(F f) {
  static_assert(sizeof(F) == sizeof(AFX_PMSG));
  AFX_PMSG r;
  std::memcpy(&r, &f, sizeof r);
  return r;
}
template <class F>
F AfxPmsgTo(AFX_PMSG p) {
  static_assert(sizeof(F) == sizeof(AFX_PMSG));
  F r;
  std::memcpy(&r, &p, sizeof r);
  return r;
}

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND, WM_NOTIFY or another message
  UINT nCode;     // the notification code (BN_CLICKED, EN_CHANGE, ...)
  UINT nID;       // the control or command id (first of a range)
  UINT nLastID;
  UINT nSig;
  AFX_PMSG pfn;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                           \
 protected:                                             \
  static const ::mfc::AFX_MSGMAP* GetThisMessageMap();  \
  const ::mfc::AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                \
  const ::mfc::AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }  \
  const ::mfc::AFX_MSGMAP* theClass::GetThisMessageMap() {                                  \
    typedef theClass ThisClass;                                                              \
    typedef baseClass TheBaseClass;                                                          \
    static const ::mfc::AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                        \
  {0, 0, 0, 0, ::mfc::AfxSig_end, nullptr}                                       \
  }                                                                              \
  ;                                                                              \
  static const ::mfc::AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                               &_messageEntries[0]};             \
  return &messageMap;                                                            \
  }

#define MFC_PMSG_VV(fn) static_cast<::mfc::AFX_PMSG>(static_cast<void (ThisClass::*)()>(&ThisClass::fn))
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, UINT(id), UINT(id), ::mfc::AfxSig_vv, MFC_PMSG_VV(fn)},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, UINT(code), UINT(id), UINT(id), ::mfc::AfxSig_vv, MFC_PMSG_VV(fn)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, ::mfc::AfxSig_vv, MFC_PMSG_VV(OnPaint)},
#define ON_MESSAGE(msg, fn)                                                                              \
  {UINT(msg), 0, 0, 0, ::mfc::AfxSig_lwl,                                                               \
   ::mfc::AfxPmsgFrom(static_cast<LRESULT (::mfc::CCmdTarget::*)(WPARAM, LPARAM)>(\
       static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(&ThisClass::fn)))},
#define ON_NOTIFY(code, id, fn)                                                                         \
  {WM_NOTIFY, UINT(code), UINT(id), UINT(id), ::mfc::AfxSig_vNMHDRpl,                                  \
   ::mfc::AfxPmsgFrom(static_cast<void (::mfc::CCmdTarget::*)(NMHDR*, LRESULT*)>(\
       static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(&ThisClass::fn)))},
#define ON_NOTIFY_EX_RANGE(code, id, idLast, fn)                                                            \
  {WM_NOTIFY, UINT(code), UINT(id), UINT(idLast), ::mfc::AfxSig_bwNMHDRpl,                                 \
   ::mfc::AfxPmsgFrom(static_cast<BOOL (::mfc::CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(\
       static_cast<BOOL (ThisClass::*)(UINT, NMHDR*, LRESULT*)>(&ThisClass::fn)))},
#define ON_NOTIFY_EX(code, id, fn) ON_NOTIFY_EX_RANGE(code, id, id, fn)

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  // Runs the message-map entry for a command or control notification (code
  // 0 for menu and accelerator commands); TRUE when one ran.
  virtual BOOL OnCmdMsg(UINT id, int code);
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

 protected:
  // The first entry of the class chain for a message, or null.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT msg, UINT code, UINT id) const;
};

// --- windows ------------------------------------------------------------------------

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }  // NOLINT
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object bound to a handle; a temporary one (valid until the window
  // goes) when the framework made none. Null for a null handle.
  static CWnd* FromHandle(HWND h);
  // The object bound to a handle, or null.
  static CWnd* FromHandlePermanent(HWND h);
  BOOL Attach(HWND h);
  HWND Detach();
  // Binds the object to an existing control and runs its messages through
  // the object first.
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // The message map and the handlers below; TRUE when the message was used.
  virtual BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
  virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
  // What the window's own class does with the current message.
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
  virtual void PostNcDestroy() {}
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual void DoDataExchange(CDataExchange* dx);
  // Moves data between the members and the controls (save: controls to
  // members, with validation). FALSE when a validation failed.
  BOOL UpdateData(BOOL save = TRUE);

  // Handlers the message maps name.
  void OnPaint() { Default(); }

  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const;
  CWnd* GetOwner() const { return GetParent(); }
  void SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text ? text : ""); }
  int GetWindowText(LPSTR buf, int n) const { return ::GetWindowTextA(m_hWnd, buf, n); }
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text ? text : ""); }
  int GetDlgItemText(int id, CString& out) const;
  void SetDlgItemInt(int id, UINT v, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, v, isSigned); }
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, ok, isSigned);
  }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  // The checked button from first to last, or 0.
  int GetCheckedRadioButton(int first, int last) const;
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  CWnd* SetFocus();
  static CWnd* GetFocus();
  LRESULT SendMessage(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageA(m_hWnd, m, wp, lp); }
  BOOL PostMessage(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessageA(m_hWnd, m, wp, lp); }
  LRESULT SendDlgItemMessage(int id, UINT m, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::SendDlgItemMessageA(m_hWnd, id, m, wp, lp);
  }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ScreenToClient(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL DestroyWindow();
  HICON SetIcon(HICON icon, BOOL big);
  // caption null: the application's name.
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  void CenterWindow(CWnd* = nullptr) {}
  // Tooltips for the window's controls: the text of each is asked through
  // the message map (TTN_NEEDTEXT with id 0, the control's handle in
  // idFrom); FALSE without a window.
  BOOL EnableToolTips(BOOL enable = TRUE);
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

 protected:
  friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
  friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  WNDPROC m_pfnSuper = nullptr;  // the subclassed window's own procedure
  bool m_bDlgProc = false;       // runs as a dialog procedure: no default of its own
  bool m_bUnhandled = false;     // the current message went to the default
  UINT m_curMsg = 0;
  WPARAM m_curWp = 0;
  LPARAM m_curLp = 0;
};

LRESULT AfxCallWndProc(CWnd* w, HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT AfxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR AfxDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// --- controls -----------------------------------------------------------------------

class CStatic : public CWnd {};

class CButton : public CWnd {
 public:
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
};

class CEdit : public CWnd {
 public:
  void SetLimitText(UINT n) { SendMessage(EM_LIMITTEXT, n); }
  void LimitText(int n = 0) { SendMessage(EM_LIMITTEXT, WPARAM(n)); }
  void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end)); }
  void SetReadOnly(BOOL ro = TRUE) { SendMessage(EM_SETREADONLY, WPARAM(ro)); }
};

class CComboBox : public CWnd {
 public:
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int i) { return int(SendMessage(CB_SETCURSEL, WPARAM(i))); }
  int AddString(LPCSTR s) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(s))); }
  int InsertString(int i, LPCSTR s) { return int(SendMessage(CB_INSERTSTRING, WPARAM(i), LPARAM(s))); }
  int DeleteString(UINT i) { return int(SendMessage(CB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetLBTextLen(int i) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(i))); }
  int GetLBText(int i, LPSTR buf) const { return int(SendMessage(CB_GETLBTEXT, WPARAM(i), LPARAM(buf))); }
  void GetLBText(int i, CString& out) const;
  // From after `start` (-1: from the top); CB_ERR when none.
  int FindString(int start, LPCSTR s) const { return int(SendMessage(CB_FINDSTRING, WPARAM(start), LPARAM(s))); }
  int FindStringExact(int start, LPCSTR s) const {
    return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(start), LPARAM(s)));
  }
  int SelectString(int start, LPCSTR s) { return int(SendMessage(CB_SELECTSTRING, WPARAM(start), LPARAM(s))); }
  void LimitText(int n) { SendMessage(CB_LIMITTEXT, WPARAM(n)); }
};

class CListBox : public CWnd {
 public:
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int i) { return int(SendMessage(LB_SETCURSEL, WPARAM(i))); }
  int AddString(LPCSTR s) { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(s))); }
  int DeleteString(UINT i) { return int(SendMessage(LB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  void GetText(int i, CString& out) const;
};

// --- data exchange ------------------------------------------------------------------

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  // The control the next validation refers to.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Puts the focus on the prepared control and throws CUserException.
  [[noreturn]] void Fail();
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the group that starts with id (-1: none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Binds a member control object to the dialog's item (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Loading sets the edit control's limit; saving refuses a longer text.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);

// --- dialogs ------------------------------------------------------------------------

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  // The template is found in the resource chain (AfxFindResourceHandle).
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
  CDialog();
  // Runs the dialog modally: the value given to EndDialog, or -1 when it
  // cannot be made.
  virtual INT_PTR DoModal();
  // Makes the dialog modeless.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // After the controls exist: loads the data into them. TRUE lets the dialog
  // manager put the focus on the first control.
  virtual BOOL OnInitDialog();
  // Saves and validates the data, then ends with IDOK.
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  void GotoDlgCtrl(CWnd* ctl);
  void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LPCSTR TemplateName() const { return m_lpszTemplateName; }
  CWnd* m_pParentWnd = nullptr;

 protected:
  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  std::string m_name;
  bool m_bModal = false;
};

// --- the application ------------------------------------------------------------------

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // name null: the application is nameless (message boxes then have an
  // empty caption). The object joins the state of the module that makes it.
  explicit CWinApp(LPCSTR name = nullptr, AFX_MODULE_STATE* state = AfxGetStaticModuleState());
  ~CWinApp() override;
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Runs the message loop until WM_QUIT (programs).
  virtual int Run();
  LPCSTR m_pszAppName;
  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HICON LoadIcon(UINT id) const;
  HCURSOR LoadStandardCursor(LPCSTR id) const { return ::LoadCursorA(nullptr, id); }
  void BeginWaitCursor();
  void EndWaitCursor();

 private:
  std::string name_;
  AFX_MODULE_STATE* state_;
  HCURSOR saved_ = nullptr;
  int waits_ = 0;
};

CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
CWnd* AfxGetMainWnd();
// A message box owned by the active window, with the application's name as
// its caption. Under scripted answers it is answered by the test's script.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The same with the string `id` of the resource chain.
int AfxMessageBox(UINT id, UINT type = MB_OK, UINT helpId = 0);

// The wait cursor for the object's lifetime.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();

 private:
  HCURSOR old_;
};

// --- drawing --------------------------------------------------------------------------

class CGdiObject : public CObject {
 public:
  HGDIOBJ m_hObject = nullptr;
  ~CGdiObject() override { DeleteObject(); }
  BOOL DeleteObject();
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
};

class CBitmap : public CGdiObject {
 public:
  // From the resource chain.
  BOOL LoadBitmap(UINT id);
  // The same, its colours mapped to the current system colours (this layer's
  // bitmaps are shown as they are).
  BOOL LoadMappedBitmap(UINT id) { return LoadBitmap(id); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
};

class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC m_hDC = nullptr;
  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL Attach(HDC h);
  HDC Detach();
  BOOL DeleteDC();
  // Returns the old object's handle.
  HGDIOBJ SelectObject(CGdiObject* o);
  HGDIOBJ SelectObject(HGDIOBJ o) { return ::SelectObject(m_hDC, o); }
  BOOL BitBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, DWORD rop);

 private:
  bool owned_ = false;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* w);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND hwnd_;
};

}  // namespace mfc

using mfc::AfxGetApp;
using mfc::AfxGetAppName;
using mfc::AfxGetMainWnd;
using mfc::AfxMessageBox;
using mfc::AFX_MSGMAP;
using mfc::AFX_MSGMAP_ENTRY;
using mfc::AFX_PMSG;
using mfc::CBitmap;
using mfc::CButton;
using mfc::CCmdTarget;
using mfc::CComboBox;
using mfc::CDataExchange;
using mfc::CDC;
using mfc::CDialog;
using mfc::CEdit;
using mfc::CGdiObject;
using mfc::CListBox;
using mfc::CPaintDC;
using mfc::CStatic;
using mfc::CWaitCursor;
using mfc::CWinApp;
using mfc::CWnd;
using mfc::DDV_MaxChars;
using mfc::DDV_MinMaxInt;
using mfc::DDV_MinMaxUInt;
using mfc::DDX_CBIndex;
using mfc::DDX_CBString;
using mfc::DDX_Check;
using mfc::DDX_Control;
using mfc::DDX_LBIndex;
using mfc::DDX_Radio;
using mfc::DDX_Text;
