// The login dialog and the relogin dialog.
#include "logindlgs.h"

#include <kxwizard/kxwizard.h>
#include <win/help.h>

#include <algorithm>
#include <map>

#include "loginapp.h"
#include "loginutil.h"
#include "logindlg.h"
#include "resource.h"
#include "serverconn.h"

// Logs a user in through one of two modal dialogs. The login dialog lists the stored systems, lets
// the user add, edit or delete them, and on OK connects to the chosen one and starts the designer
// itself. The relogin dialog takes a password for a given user and system and leaves the results
// in its members, from which RunPasswordPrompt copies them. Both log in through ConnectAndLogin.
// UpdateData(TRUE) has to bring typed text into the members before UpdateData(FALSE) writes the
// members back to the controls.
const char* const kNewSystem = "<new system>";

using kxl::LoadText;
using kxl::Wipe;

namespace {

constexpr UINT kHelpContextLogin = 20000;


// Reads the control itself and not the dialog's member, which may be stale until the next
// UpdateData(TRUE).
std::string WindowText(const mfc::CWnd* w, int id) {
  mfc::CString s;
  w->GetDlgItemText(id, s);
  return static_cast<const char*>(s);
}

// Callback for the repository's ForEach. The casts are unchecked: data must point to the combo box
// and levels to the map from system name to SSL level, the way FillSystemList passes them.
void AddName(void* data, const CSystemInfo& system, void* levels) {
  static_cast<mfc::CComboBox*>(data)->AddString(system.m_name.c_str());
  (*static_cast<std::map<std::string, int>*>(levels))[system.m_name] = system.m_sslLevel;
}

// Saves the store; a failure, or a note on a file set aside, goes to the log.
void WriteStore(CSystemsRepository& store) {
  if (!store.Write() || !store.GetLastErrorText().empty()) WriteLoginLog(store.GetLastErrorText().c_str());
}

}  // namespace

// --- login dialog --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLoginDlg, mfc::CDialog)
ON_BN_CLICKED(IDC_ADD_SYSTEM, OnAddEditSystem)
ON_BN_CLICKED(IDC_DELETE_SYSTEM, OnDeleteSystem)
ON_CBN_SELCHANGE(IDC_SYSTEM, OnSelChange)
ON_EN_CHANGE(IDC_USERID, OnTextChange)
ON_EN_CHANGE(IDC_PASSWORD, OnTextChange)
ON_BN_CLICKED(IDC_LOGIN_OK, OnLoginOK)
ON_BN_CLICKED(IDC_LOGIN_CANCEL, OnLoginCancel)
ON_BN_CLICKED(IDC_HELP_LOGIN, OnHelpButton)
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CLoginDlg::CLoginDlg(mfc::CWnd* parent) : CDialog(IDD_LOGIN, parent) {}

CLoginDlg::~CLoginDlg() {
  // The dialog owns the bitmap that OnInitDialog loaded.
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
}

// Runs in both directions, as UpdateData asks. Each length check directly follows the exchange of
// its own field, because a failed check puts the focus on the control exchanged last. A user id of
// 21 characters makes UpdateData(TRUE) return false.
void CLoginDlg::DoDataExchange(mfc::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ADD_SYSTEM, m_btnAddEdit);
  DDX_Control(dx, IDC_SYSTEM, m_cbSystems);
  DDX_Text(dx, IDC_PASSWORD, m_strPassword);
  DDV_MaxChars(dx, m_strPassword, 20);
  DDX_Text(dx, IDC_USERID, m_strUserId);
  DDV_MaxChars(dx, m_strUserId, 20);
  DDX_Text(dx, IDC_BUILD_VERSION, m_strBuildVersion);
  DDX_Text(dx, IDC_LOCATION, m_strLocation);
  DDV_MaxChars(dx, m_strLocation, 30);
}

BOOL CLoginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = mfc::AfxGetApp() ? mfc::AfxGetApp()->LoadIcon(IDI_LOGIN) : nullptr;
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  EnableToolTips(TRUE);
  if (!m_hBitmap)
    m_hBitmap = ::LoadBitmapA(mfc::AfxFindResourceHandle(MAKEINTRESOURCEA(IDB_LOGIN), RT_BITMAP),
                              MAKEINTRESOURCEA(IDB_LOGIN));
  if (m_hBitmap) SendDlgItemMessage(IDC_LOGIN_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_hBitmap));
  UpdateOKButton();
  std::string version;
  CLoginApp::GetCorvalaVersion(version);
  // Only the member is set here; the UpdateData(FALSE) inside FillSystemList brings it to the
  // screen.
  m_strBuildVersion.Format("Build Version: %s", version.c_str());
  FillSystemList();
  // Added after the filling, which empties the list first. It also means that index 0 exists when
  // no system is stored: the selection is then this entry.
  m_cbSystems.AddString(kNewSystem);
  m_cbSystems.SetCurSel(0);
  UpdateSelection();
  return TRUE;
}

BOOL CLoginDlg::OnToolTipText(UINT, NMHDR* hdr, LRESULT* result) {
  auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(hdr);
  if (!tip || !(tip->uFlags & TTF_IDISHWND)) return FALSE;
  // With TTF_IDISHWND set, idFrom is a window handle and not a control id. The control's id then
  // doubles as the id of its tip string.
  const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom));
  if (id <= 0) return FALSE;
  m_strTip = LoadText(unsigned(id));
  if (m_strTip.empty()) return FALSE;
  // The tooltip gets a bare pointer, so the text is kept in a member that outlives this call.
  tip->lpszText = m_strTip.data();
  if (result) *result = 0;
  return TRUE;
}

// Rebuilds the combo box and m_sslLevels together from a freshly opened store, so that a listed
// name has its level at hand. The kNewSystem entry is not part of the store, and callers add it
// again afterwards.
void CLoginDlg::FillSystemList() {
  CSystemsRepository store(CSystemInfo::kCorvala);
  if (!store.GetLastErrorText().empty()) WriteLoginLog(store.GetLastErrorText().c_str());
  m_cbSystems.ResetContent();
  m_sslLevels.clear();
  store.ForEach(&m_cbSystems, AddName, &m_sslLevels);
  UpdateData(FALSE);
}

std::string CLoginDlg::SelectedName() const {
  int sel = m_cbSystems.GetCurSel();
  // No selection counts as the new-system entry, so callers that need a real system can make one
  // comparison.
  if (sel < 0) return kNewSystem;
  mfc::CString s;
  m_cbSystems.GetLBText(sel, s);
  return static_cast<const char*>(s);
}

void CLoginDlg::UpdateOKButton() {
  // Needs a user id, a password and a real system. The texts are read from the controls because
  // this runs on each keystroke, before any UpdateData(TRUE).
  bool ok = !WindowText(this, IDC_USERID).empty() && !WindowText(this, IDC_PASSWORD).empty() &&
            SelectedName() != kNewSystem;
  if (mfc::CWnd* b = GetDlgItem(IDC_LOGIN_OK)) b->EnableWindow(ok);
}

// Brings everything that depends on the selection into line: the caption of the add/edit button,
// the delete button, the OK button and the SSL text. Setting the selection from code sends no
// change notification, so the methods that do so call this themselves.
void CLoginDlg::UpdateSelection() {
  std::string name = SelectedName();
  bool real = name != kNewSystem;
  m_btnAddEdit.SetWindowText(LoadText(real ? IDS_EDIT_SYSTEM : IDS_ADD_SYSTEM).c_str());
  if (mfc::CWnd* d = GetDlgItem(IDC_DELETE_SYSTEM)) d->EnableWindow(real);
  UpdateOKButton();
  if (!real) {
    SetDlgItemText(IDC_SSL_STATUS, "");
    return;
  }
  // The levels of the listed systems, kept when the list was filled: a
  // selection reads no file.
  auto found = m_sslLevels.find(name);
  if (found == m_sslLevels.end()) return;
  // A level other than 0, 1 or 2 leaves this empty text, which clears the line of the system shown
  // before.
  const char* text = "";
  switch (found->second) {
    case 0: text = "Security: SSL disabled"; break;
    case 2: text = "Security: SSL enabled for login and password change only."; break;
    case 1: text = "Security: SSL enabled for all operations."; break;
    default: break;
  }
  SetDlgItemText(IDC_SSL_STATUS, text);
}

void CLoginDlg::OnSelChange() { UpdateSelection(); }
void CLoginDlg::OnTextChange() { UpdateOKButton(); }

void CLoginDlg::OnAddEditSystem() {
  int remembered = m_cbSystems.GetCurSel();
  // Fetches what the user has typed, since FillSystemList writes the members back to the controls
  // and would otherwise restore older text.
  UpdateData(TRUE);
  m_cbSystems.SetCurSel(remembered);
  if (remembered < 0) return;
  std::string name = SelectedName();
  CSystemsRepository store(CSystemInfo::kCorvala);
  CSystemInfo record;
  CSystemWizard wizard;
  if (name != kNewSystem) {
    WriteLoginLog("Modifying system");
    if (!store.GetByName(name.c_str(), record)) return;
    // Keeps the record as stored, because the wizard edits the other one in place and the old name
    // is needed to detect a rename.
    CSystemInfo copy = record;
    if (wizard.Edit(record, &CSystemsRepository::IsNotExist, &store)) {
      if (!store.Set(record)) {
        WriteLoginLog(store.GetLastErrorText().c_str());
        return;
      }
      // A rename stores the new record first and then removes the old one, so a failed Set leaves
      // the old entry alone. "Test" changed to "Prod" deletes "Test"; "Prod" changed to "PROD"
      // differs in case only and deletes nothing.
      if (record != copy && ::strcasecmp(record.m_name.c_str(), copy.m_name.c_str()) != 0)
        store.DeleteByName(copy.m_name.c_str());
    }
  } else {
    WriteLoginLog("Adding system");
    if (!wizard.Edit(record, &CSystemsRepository::IsNotExist, &store)) return;
    if (!store.Set(record)) {
      WriteLoginLog(store.GetLastErrorText().c_str());
      return;
    }
    m_cbSystems.AddString(record.m_name.c_str());
  }
  WriteStore(store);
  FillSystemList();
  UpdateData(FALSE);
  // The search begins after the given index and wraps round. With 2 remembered it starts at entry
  // 2, and with 0 the argument is -1, which means from the top.
  int at = m_cbSystems.FindStringExact(remembered - 1, record.m_name.c_str());
  // If the name is not found, the old position is selected again.
  m_cbSystems.SetCurSel(at >= 0 ? at : remembered);
  // FillSystemList emptied the list, this entry included.
  m_cbSystems.AddString(kNewSystem);
  UpdateOKButton();
  UpdateSelection();
}

void CLoginDlg::OnDeleteSystem() {
  // Saves the typed text in the members, so that the UpdateData(FALSE) further down puts the same
  // text back.
  UpdateData(TRUE);
  int sel = m_cbSystems.GetCurSel();
  std::string name = SelectedName();
  if (sel < 0 || name == kNewSystem) return;
  WriteLoginLog("Deleting system");
  mfc::CString question;
  question.Format(LoadText(IDS_CONFIRM_DELETE).c_str(), name.c_str());
  mfc::CWnd* owner = mfc::AfxGetMainWnd();
  if (::MessageBoxA(owner ? owner->m_hWnd : nullptr, question, "Confirm System Delete",
                    MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
    return;
  CSystemsRepository store(CSystemInfo::kCorvala);
  // If the store does not delete the name, nothing is written and the list keeps its entry.
  if (!store.DeleteByName(name.c_str())) return;
  WriteStore(store);
  // The list has not been refilled since sel was read, so the index still means the same entry.
  m_cbSystems.DeleteString(static_cast<UINT>(sel));
  UpdateData(FALSE);
  int at = m_cbSystems.FindStringExact(sel - 1, kNewSystem);
  // The selection moves to the new-system entry, which is added if the search did not find it; the
  // OK and delete buttons are then disabled.
  if (at < 0) at = m_cbSystems.AddString(kNewSystem);
  m_cbSystems.SetCurSel(at);
  UpdateOKButton();
  UpdateSelection();
}

void CLoginDlg::OnOK() {
  // Enter: the same as the OK button while it is enabled.
  mfc::CWnd* b = GetDlgItem(IDC_LOGIN_OK);
  // The base class version is not called, as it would close the dialog with IDOK without any
  // login.
  if (b && b->IsWindowEnabled()) OnLoginOK();
}

namespace {
// A designer runs while it holds its start-up event; the check leaves the
// event free again at once.
bool DesignerRunning() {
  // Creates the named event or opens the existing one; ERROR_ALREADY_EXISTS tells the two apart.
  // The handle is closed in both cases, so a probe that created the event does not keep it alive.
  HANDLE h = ::CreateEventA(nullptr, FALSE, TRUE, "CorvalaStartupEvent");
  const bool running = h && ::GetLastError() == ERROR_ALREADY_EXISTS;
  if (h) ::CloseHandle(h);
  return running;
}
}  // namespace

// Checks the selection, a running designer, the stored record and the field lengths, in that
// order, before it contacts the server. A failed login keeps the dialog open for another try; a
// successful one closes it and launches the designer with the values that ConnectAndLogin
// returned.
void CLoginDlg::OnLoginOK() {
  std::string name = SelectedName();
  if (name == kNewSystem) return;
  // The designer would refuse to start: the user hears of it here, with the
  // login dialog still open.
  if (DesignerRunning()) {
    ::MessageBoxA(m_hWnd, "Cannot run more than one instance of Corvala.", "Corvala", MB_OK | MB_ICONSTOP);
    return;
  }
  CSystemsRepository store(CSystemInfo::kCorvala);
  CSystemInfo system;
  if (!store.GetByName(name.c_str(), system)) return;
  // False when a field is longer than its limit; the exchange has then already told the user.
  if (!UpdateData(TRUE)) return;
  CLoginData login(m_strUserId, m_strPassword, m_strLocation);
  std::string contextId, locationId, encoded;
  int ok;
  {
    // The block ends the connection and the wait cursor before the dialog is updated or the
    // designer started.
    CServerConnection connection(system, login, "");
    mfc::CWaitCursor wait;
    ok = ConnectAndLogin(connection, contextId, locationId, encoded);
  }
  if (!ok) {
    Wipe(m_strPassword);
    // Writes the wiped member over the password still standing in the edit box.
    UpdateData(FALSE);
    // Stays disabled until the next change of text or selection makes UpdateOKButton decide again.
    if (mfc::CWnd* b = GetDlgItem(IDC_LOGIN_OK)) b->EnableWindow(FALSE);
    return;
  }
  std::string userId = static_cast<const char*>(m_strUserId);
  Wipe(m_strPassword);
  // EndDialog only marks the modal loop to end, so the rest of this method, the launch included,
  // still runs before DoModal returns.
  EndDialog(IDOK);
  LaunchDesigner(system.m_location.c_str(), name.c_str(), system.m_serverAddress.c_str(), userId.c_str(), "1",
                 contextId.c_str(), locationId.c_str(), encoded.c_str(), system.m_sslLevel, system.m_sslPort);
  // Overwritten only now, because the launch reads the text through a pointer.
  std::fill(encoded.begin(), encoded.end(), '\0');
}

void CLoginDlg::OnLoginCancel() { EndDialog(IDCANCEL); }

// Takes F1 before the message map sees it and treats it like the help button; every other message
// goes to the base class.
BOOL CLoginDlg::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_HELP) {  // F1
    OnHelpButton();
    *result = TRUE;
    return TRUE;
  }
  return CDialog::OnWndMsg(msg, wp, lp, result);
}

void CLoginDlg::OnHelpButton() {
  std::string helpDir;
  // Without a help directory in the registry the request is dropped silently.
  if (!ReadDataValue("HelpDir", helpDir)) return;
  std::string file = helpDir + "kxdesk.hlp>proc4";
  ::WinHelpA(m_hWnd, file.c_str(), HELP_CONTEXT, kHelpContextLogin);
}

// --- relogin dialog ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CReloginDlg, mfc::CDialog)
ON_EN_CHANGE(IDC_RELOGIN_PASSWORD, OnPasswordChange)
ON_BN_CLICKED(IDC_RELOGIN_OK, OnReloginOK)
ON_BN_CLICKED(IDC_RELOGIN_CANCEL, OnReloginCancel)
END_MESSAGE_MAP()

CReloginDlg::CReloginDlg(const char* userId, const char* customerId, const char* systemName,
                         const char* serverAddress, const char* locationId, int sslLevel, int sslPort,
                         mfc::CWnd* parent)
    : CDialog(IDD_RELOGIN, parent), m_strUserId(userId), m_strCustomerId(customerId),
      m_locationId(locationId ? locationId : "") {
  // A null name or address becomes an empty text, since assigning null to a std::string is not
  // allowed. The system is put together from the arguments; no repository is read for it.
  m_system.m_name = systemName ? systemName : "";
  m_system.m_serverAddress = serverAddress ? serverAddress : "";
  m_system.m_sslLevel = sslLevel;
  m_system.m_sslPort = sslPort;
}

// Overwrites the password and its encoded form when the dialog object goes away, so
// RunPasswordPrompt has to copy the result while the object still exists.
CReloginDlg::~CReloginDlg() {
  Wipe(m_strPassword);
  std::fill(m_encodedPassword.begin(), m_encodedPassword.end(), '\0');
}

void CReloginDlg::DoDataExchange(mfc::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_RELOGIN_PASSWORD, m_strPassword);
  DDV_MaxChars(dx, m_strPassword, 20);
  DDX_Text(dx, IDC_RELOGIN_USERID, m_strUserId);
}

BOOL CReloginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = mfc::AfxGetApp() ? mfc::AfxGetApp()->LoadIcon(IDI_LOGIN) : nullptr;
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  SetDlgItemText(IDC_RELOGIN_USERID, m_strUserId);
  // Sets the first state of the OK button, which is disabled while the password box is empty.
  OnPasswordChange();
  return TRUE;
}

void CReloginDlg::OnPasswordChange() {
  if (mfc::CWnd* b = GetDlgItem(IDC_RELOGIN_OK))
    b->EnableWindow(!WindowText(this, IDC_RELOGIN_PASSWORD).empty());
}

void CReloginDlg::OnOK() {
  mfc::CWnd* b = GetDlgItem(IDC_RELOGIN_OK);
  // Enter acts only while the button is enabled, and the base class version, which would close the
  // dialog without a login, is not called.
  if (b && b->IsWindowEnabled()) OnReloginOK();
}

// Logs in with the system given to the constructor. On success the results stay in the members and
// the dialog closes with IDOK. On failure the password box and the results are cleared and the
// dialog stays open.
void CReloginDlg::OnReloginOK() {
  if (!UpdateData(TRUE)) return;
  CLoginData login(m_strUserId, m_strPassword, "");
  int ok;
  {
    CServerConnection connection(m_system, login, m_locationId.c_str());
    mfc::CWaitCursor wait;
    ok = ConnectAndLogin(connection, m_contextId, m_locationId, m_encodedPassword);
  }
  if (ok) {
    EndDialog(IDOK);
    return;
  }
  Wipe(m_strPassword);
  UpdateData(FALSE);
  // Typing a new password enables the button again through OnPasswordChange.
  if (mfc::CWnd* b = GetDlgItem(IDC_RELOGIN_OK)) b->EnableWindow(FALSE);
  m_contextId.clear();
  m_locationId.clear();
  m_encodedPassword.clear();
}

void CReloginDlg::OnReloginCancel() { EndDialog(IDCANCEL); }

// --- what the exports run ------------------------------------------------------------

bool RunLoginDialog() {
  CLoginDlg dlg(nullptr);
  return dlg.DoModal() == IDOK;
}

bool RunPasswordPrompt(const std::string& userId, const std::string& customerId,
                       const std::string& systemName, const std::string& serverAddress,
                       const std::string& locationId, int sslLevel, int sslPort, std::string& contextId,
                       std::string& encodedPassword) {
  CReloginDlg dlg(userId.c_str(), customerId.c_str(), systemName.c_str(), serverAddress.c_str(),
                  locationId.c_str(), sslLevel, sslPort, nullptr);
  // A cancelled prompt returns before the outputs are touched, so they are written only after a
  // successful login.
  if (dlg.DoModal() != IDOK) return false;
  contextId = dlg.m_contextId;
  encodedPassword = dlg.m_encodedPassword;
  return true;
}
