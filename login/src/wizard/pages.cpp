// The four pages of the system wizard.
#include "pages.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <win/help.h>
#include <win/process.h>
#include <win/setup.h>

#include <algorithm>
#include <cstring>

#include "wizres.h"

namespace {

constexpr const char* kNameRefused = "\\/:*?\"<>|";

std::string Text(const mfc::CString& s) { return static_cast<const char*>(s); }

bool IsDottedIPv4(const std::string& s) {
  in_addr a{};
  return !s.empty() && ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// A signed decimal number read from the start of the text; text without
// leading digits reads as 0. Values beyond the int range are clamped.
long long LeadingNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    // Stopping just past a billion keeps v within long long however many digits follow, and the
    // result is still far above the port limit it is compared with.
    if (v > 1000000000LL) break;
  }
  return neg ? -v : v;
}

}  // namespace

// --- the common frame ----------------------------------------------------------------

void CWizardPage::DrawBitmap(mfc::CWnd* page, HDC dc, UINT bitmapId, int placeholderId) {
  HWND ph = ::GetDlgItem(page->m_hWnd, placeholderId);
  if (!ph) return;
  HBITMAP bmp = ::LoadBitmapA(mfc::AfxFindResourceHandle(MAKEINTRESOURCEA(bitmapId), RT_BITMAP),
                              MAKEINTRESOURCEA(bitmapId));
  if (!bmp) return;
  RECT r;
  ::GetWindowRect(ph, &r);
  // GetWindowRect gives screen coordinates, while BitBlt draws in the page's client coordinates.
  // The picture is copied unscaled, so the placeholder's size decides how much of it shows.
  page->ScreenToClient(&r);
  HDC mem = ::CreateCompatibleDC(dc);
  // The old object is selected back before the cleanup, because a bitmap still selected into a
  // device context cannot be deleted.
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::DeleteObject(bmp);
}

CWizardPageBase::CWizardPageBase(UINT templateId, int placeholder, UINT helpContext, DWORD buttons)
    : CPropertyPage(templateId), placeholder_(placeholder), helpContext_(helpContext), buttons_(buttons) {}

BOOL CWizardPageBase::OnInitDialog() {
  BOOL r = CPropertyPage::OnInitDialog();
  // The placeholder only marks where the picture goes.
  if (HWND ph = ::GetDlgItem(m_hWnd, placeholder_)) ::ShowWindow(ph, SW_HIDE);
  return r;
}

// The cast relies on these pages being added only to a CWizardSheet, as its constructor does.
// Without a sheet the result is null, which IsLan and CPage3::Activated test for.
CWizardSheet* CWizardPageBase::Sheet() const { return static_cast<CWizardSheet*>(GetSheet()); }

// Runs each time the page comes to the front. The buttons are set only in wizard mode, since the
// same pages also serve a tabbed sheet. m_visited stays set from then on; pages 2 and 3 use it in
// Store to leave the record alone when the user never opened them.
BOOL CWizardPageBase::OnSetActive() {
  if (CPropertySheet* s = GetSheet(); s && s->IsWizard()) s->SetWizardButtons(buttons_);
  m_visited = 1;
  Activated();
  return CPropertyPage::OnSetActive();
}

BOOL CWizardPageBase::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lp);
  if (hdr && hdr->code == PSN_HELP) {
    OpenHelp();
    *result = 0;
    return TRUE;
  }
  return CPropertyPage::OnNotify(wp, lp, result);
}

// WM_PAINT is answered here in full. BeginPaint also validates the damaged area; without it
// Windows would keep sending the message.
BOOL CWizardPageBase::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    DrawBitmap(this, dc, IDB_WIZARD, placeholder_);
    ::EndPaint(m_hWnd, &ps);
    *result = 0;
    return TRUE;
  }
  if (msg == WM_HELP) {
    OpenHelp();
    *result = TRUE;
    return TRUE;
  }
  return CPropertyPage::OnWndMsg(msg, wp, lp, result);
}

// HelpDir is joined to the file name without a separator, so the value has to end with one. If it
// cannot be read, WinHelp gets the bare file name. The part after ">" names the help window.
void CWizardPageBase::OpenHelp() {
  CRegistryKey key(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, KEY_READ);
  std::string dir;
  if (!key.GetValue("HelpDir", dir)) dir.clear();
  std::string file = dir + "kxdesk.hlp>proc4";
  ::WinHelpA(m_hWnd, file.c_str(), HELP_CONTEXT, helpContext_);
}

void CWizardPageBase::ShowMessage(UINT id, UINT icon) {
  mfc::CString text;
  text.LoadString(id);
  mfc::AfxMessageBox(text, MB_OK | icon);
}

void CWizardPageBase::Focus(int id) {
  if (mfc::CWnd* w = GetDlgItem(id)) w->SetFocus();
}

void CWizardPageBase::Enable(int id, bool on) {
  if (mfc::CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// Without a window there are no fields to read and the members stand as they are, which counts as
// success. With one, UpdateData runs DoDataExchange and fails when a length check refuses a field.
bool CWizardPageBase::ReadFields() { return !m_hWnd || UpdateData(TRUE); }

int CWizardPageBase::Refuse(UINT message, int focusId, UINT icon) {
  ShowMessage(message, icon);
  Focus(focusId);
  return 0;
}

// --- page 1: connection --------------------------------------------------------------

CPage1::CPage1() : CWizardPageBase(IDD_PAGE1, IDC_PICTURE1, 20001, PSWIZB_NEXT) {}

// A connection type other than kLan selects dial-up. Store writes m_choice + 1, so LAN is saved as
// 1 and dial-up as 2.
void CPage1::Load(const CSystemInfo& r) {
  m_choice = r.m_connectionType == CSystemInfo::kLan ? 0 : 1;
  m_entry = r.m_phonebookEntry.c_str();
}

// DDX_Control attaches m_entries to the combo box; FillEntries and RefreshEntries do nothing until
// that has happened.
void CPage1::DoDataExchange(mfc::CDataExchange* dx) {
  CWizardPageBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_ENTRIES, m_entries);
  DDX_Radio(dx, IDC_LAN, m_choice);
  DDX_CBString(dx, IDC_ENTRIES, m_entry);
}

// Asks the controls and not m_choice or m_entry, because a click changes the controls at once and
// the members follow only at the next UpdateData.
void CPage1::SetStates() {
  if (!m_hWnd) return;
  bool dial = IsDlgButtonChecked(IDC_DIALUP) == BST_CHECKED;
  mfc::CString entry;
  GetDlgItemText(IDC_ENTRIES, entry);
  Enable(IDC_ENTRIES, dial);
  Enable(IDC_NEW_ENTRY, dial);
  Enable(IDC_ENTRY_PROPS, dial && !entry.IsEmpty());
}

BOOL CPage1::OnInitDialog() {
  CWizardPageBase::OnInitDialog();
  SetStates();
  FillEntries();
  // Filling the list may change the selected entry, on which the properties button depends, so the
  // states are worked out again.
  SetStates();
  return TRUE;
}

void CPage1::FillEntries() {
  mfc::CComboBox* list = &m_entries;
  if (!list->m_hWnd) return;
  list->ResetContent();
  bool dial = m_choice == 1;
  if (!m_ras.Initialize()) {
    // A LAN system needs no dial-up service, so a failure is reported only when dial-up is chosen.
    if (dial) RasError(MB_ICONERROR);
    return;
  }
  std::vector<std::string> names;
  if (!m_ras.EnumEntries(names)) {
    if (dial) RasError(MB_ICONINFORMATION);
    return;
  }
  for (const std::string& n : names) list->AddString(n.c_str());
  if (list->GetCount() > 0) list->SetCurSel(0);
  if (dial) {
    // FindStringExact ignores case, so the text is read back and compared exactly. With "Office"
    // in the list and "office" in the record, the first entry stays selected.
    int at = list->FindStringExact(-1, m_entry);
    if (at >= 0) {
      mfc::CString found;
      list->GetLBText(at, found);
      if (found == m_entry) list->SetCurSel(at);
    }
  }
}

// Rebuilds the list after a phonebook change and selects the first name that was not there before,
// which also finds a renamed entry: {A, C} becoming {A, B, C} picks index 1. With nothing new the
// old index is kept, or the first entry is taken if there was no selection. If the names cannot be
// read, the list stays as it was.
void CPage1::RefreshEntries() {
  mfc::CComboBox* list = &m_entries;
  if (!list->m_hWnd) return;
  std::vector<std::string> before;
  for (int i = 0; i < list->GetCount(); ++i) {
    mfc::CString s;
    list->GetLBText(i, s);
    before.push_back(Text(s));
  }
  int sel = list->GetCurSel();
  std::vector<std::string> names;
  if (!m_ras.EnumEntries(names)) return;
  list->ResetContent();
  for (const std::string& n : names) list->AddString(n.c_str());
  int pick = -1;
  for (int i = 0; i < list->GetCount() && pick < 0; ++i) {
    mfc::CString s;
    list->GetLBText(i, s);
    if (std::find(before.begin(), before.end(), Text(s)) == before.end()) pick = i;
  }
  if (pick < 0) pick = sel;
  if (pick < 0 && list->GetCount() > 0) pick = 0;
  list->SetCurSel(pick);
}

void CPage1::RasError(UINT icon) { mfc::AfxMessageBox(m_ras.GetLatestErrorText().c_str(), MB_OK | icon); }

void CPage1::EntriesEdited() {
  UpdateData(FALSE);
  RefreshEntries();
  SetStates();
}

BOOL CPage1::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp), code = HIWORD(wp);
  if ((id == IDC_LAN || id == IDC_DIALUP) && code == BN_CLICKED) {
    SetStates();
  } else if (id == IDC_ENTRIES && code == CBN_SELCHANGE) {
    SetStates();
  } else if (id == IDC_NEW_ENTRY && code == BN_CLICKED) {
    mfc::CWnd* owner = GetSheet();
    if (m_ras.CreatePhonebookEntry(owner ? owner->m_hWnd : m_hWnd)) {
      EntriesEdited();
    } else {
      RasError(MB_ICONINFORMATION);
    }
    return TRUE;
  } else if (id == IDC_ENTRY_PROPS && code == BN_CLICKED) {
    mfc::CString entry;
    GetDlgItemText(IDC_ENTRIES, entry);
    if (entry.IsEmpty()) {
      Refuse(IDS_BAD_DIALUP, IDC_ENTRIES, MB_ICONINFORMATION);
    } else if (m_ras.EditPhonebookEntry(m_hWnd, entry)) {
      EntriesEdited();
    } else {
      RasError(MB_ICONINFORMATION);
    }
    return TRUE;
  }
  return CWizardPageBase::OnCommand(wp, lp);
}

// Dial-up needs an entry that the dial-up service can look up, so a name it no longer knows is
// stopped here. Initialize is called again because Check must not depend on FillEntries having run
// or succeeded.
int CPage1::Check() {
  if (!ReadFields()) return 0;
  if (m_choice == 0) return 1;
  if (m_entry.IsEmpty()) {
    ShowMessage(IDS_BAD_DIALUP, MB_ICONINFORMATION);
    return 0;
  }
  if (!m_ras.Initialize()) {
    RasError(MB_ICONERROR);
    return 0;
  }
  if (!m_ras.GetEntryProperties(m_entry)) {
    RasError(MB_ICONINFORMATION);
    return 0;
  }
  return 1;
}

// -1 keeps the wizard on this page; 0 lets it move on.
LRESULT CPage1::OnWizardNext() { return (!m_visited || Check()) ? 0 : -1; }

int CPage1::Store(CSystemInfo& r) {
  if (!Check()) return 0;
  r.m_connectionType = m_choice + 1;
  r.m_phonebookEntry = Text(m_entry);
  return 1;
}

// --- page 2: address and details -----------------------------------------------------

CPage2::CPage2() : CWizardPageBase(IDD_PAGE2, IDC_PICTURE2, 20002, PSWIZB_BACK | PSWIZB_NEXT) {}

void CPage2::Load(const CSystemInfo& r) {
  m_server = r.m_serverAddress.c_str();
  m_contact = r.m_contact.c_str();
  m_location = r.m_location.c_str();
}

// Each DDV call must directly follow the DDX call of its field, because a failed check puts the
// focus on the control handled last.
void CPage2::DoDataExchange(mfc::CDataExchange* dx) {
  CWizardPageBase::DoDataExchange(dx);
  DDX_Text(dx, IDC_SERVER, m_server);
  DDV_MaxChars(dx, m_server, 64);
  DDX_Text(dx, IDC_FOUND, m_found);
  DDX_Text(dx, IDC_CONTACT, m_contact);
  DDV_MaxChars(dx, m_contact, 32);
  DDX_Text(dx, IDC_SYSLOCATION, m_location);
  DDV_MaxChars(dx, m_location, 32);
}

bool CPage2::IsLan() const {
  CWizardSheet* s = Sheet();
  if (!s) return true;
  // The first page's current choice when it is open, else its member.
  if (s->m_page1.m_hWnd) return s->m_page1.IsDlgButtonChecked(IDC_DIALUP) != BST_CHECKED;
  return s->m_page1.m_choice == 0;
}

BOOL CPage2::OnInitDialog() {
  CWizardPageBase::OnInitDialog();
  Enable(IDC_VERIFY, false);
  Enable(IDC_FOUND, false);
  return TRUE;
}

void CPage2::SetStates() {
  if (!m_hWnd) return;
  mfc::CString server;
  GetDlgItemText(IDC_SERVER, server);
  bool on = !server.IsEmpty() && IsLan();
  Enable(IDC_VERIFY, on);
  Enable(IDC_FOUND, on);
}

BOOL CPage2::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp), code = HIWORD(wp);
  if (id == IDC_SERVER && code == EN_CHANGE) {
    SetDlgItemText(IDC_FOUND, "");
    // The found text belongs to the server text it was looked up for. If it stayed, Store could
    // save the previous server's address for the new one.
    m_found.Empty();
    SetStates();
    return TRUE;
  }
  if (id == IDC_VERIFY && code == BN_CLICKED) {
    UpdateData(TRUE);
    Verify();
    return TRUE;
  }
  return CWizardPageBase::OnCommand(wp, lp);
}

// Looks up whichever half is missing: a dotted address gives its host name, a name gives its IPv4
// address. The result goes to m_found and the field. An empty result shows a message but refuses
// nothing by itself.
void CPage2::Verify() {
  mfc::CWaitCursor wait;
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 0), &data) != 0) {
    ShowMessage(IDS_NO_SOCKETS);
    return;
  }
  std::string server = Text(m_server);
  std::string found;
  bool dotted = IsDottedIPv4(server);
  if (dotted) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, server.c_str(), &sa.sin_addr);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the call fail when no name is known; otherwise it would hand back the
    // address as text and look like a success.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0)
      found = host;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(server.c_str(), nullptr, &hints, &res) == 0 && res) {
      auto* a = reinterpret_cast<sockaddr_in*>(res->ai_addr);
      auto* b = reinterpret_cast<unsigned char*>(&a->sin_addr);
      char text[16];
      std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
      found = text;
    }
    if (res) ::freeaddrinfo(res);
  }
  ::WSACleanup();
  m_found = found.c_str();
  SetDlgItemText(IDC_FOUND, m_found);
  if (found.empty()) ShowMessage(dotted ? IDS_NO_HOSTNAME : IDS_NO_ADDRESS);
  Focus(IDC_SERVER);
}

// Dial-up takes only a dotted address: "alpha" passes for LAN and is refused for dial-up.
int CPage2::Check() {
  if (!m_visited) return 1;
  if (!ReadFields()) return 0;
  int refusal = 0;
  if (m_server.IsEmpty())
    refusal = IDS_BAD_SERVER;
  else if (!IsLan() && !IsDottedIPv4(Text(m_server)))
    refusal = IDS_DIALUP_IP;
  return refusal ? Refuse(refusal, IDC_SERVER) : 1;
}

LRESULT CPage2::OnWizardNext() {
  UpdateData(TRUE);
  // Check does not look at the outcome of Verify, so an unknown host is reported and the wizard
  // still moves on.
  if (IsLan() && !m_server.IsEmpty()) Verify();
  return Check() ? 0 : -1;
}

int CPage2::Store(CSystemInfo& r) {
  if (!m_visited) return 1;
  if (!Check()) return 0;
  std::string server = Text(m_server);
  if (!IsLan() || IsDottedIPv4(server)) {
    r.m_serverAddress = server;
  } else {
    // A tabbed sheet never runs OnWizardNext, and editing the server clears m_found, so the lookup
    // may still be due.
    if (m_found.IsEmpty()) Verify();
    r.m_serverAddress = m_found.IsEmpty() ? server : Text(m_found);
  }
  r.m_contact = Text(m_contact);
  r.m_location = Text(m_location);
  return 1;
}

// --- page 3: name and comments -------------------------------------------------------

CPage3::CPage3() : CWizardPageBase(IDD_PAGE3, IDC_PICTURE3, 20003, PSWIZB_BACK | PSWIZB_NEXT) {}

void CPage3::Load(const CSystemInfo& r) {
  m_name = r.m_name.c_str();
  m_comments = r.m_comments.c_str();
}

void CPage3::DoDataExchange(mfc::CDataExchange* dx) {
  CWizardPageBase::DoDataExchange(dx);
  DDX_Text(dx, IDC_SYSNAME, m_name);
  DDV_MaxChars(dx, m_name, 32);
  DDX_Text(dx, IDC_COMMENTS, m_comments);
  DDV_MaxChars(dx, m_comments, 512);
}

// Suggests the server text of page 2 while the name field is blank, so a typed name survives going
// back and forth. The open page's control is preferred to its member, which may lag behind it.
void CPage3::Activated() {
  mfc::CString name;
  GetDlgItemText(IDC_SYSNAME, name);
  if (!name.IsEmpty()) return;
  CWizardSheet* s = Sheet();
  mfc::CString server;
  if (s && s->m_page2.m_hWnd)
    s->m_page2.GetDlgItemText(IDC_SERVER, server);
  else if (s)
    server = s->m_page2.m_server;
  m_name = server;
  SetDlgItemText(IDC_SYSNAME, server);
}

// This page has no check on Next, so a bad name is first refused here, when the sheet finishes.
int CPage3::Store(CSystemInfo& r) {
  if (!m_visited) return 1;
  if (!ReadFields()) return 0;
  int refusal = 0;
  std::string name = Text(m_name);
  if (name.empty())
    refusal = IDS_BAD_NAME;
  else if (name.find_first_of(kNameRefused) != std::string::npos)
    refusal = IDS_NAME_CHARS;
  else {
    // A name also names the system's certificate folder.
    std::string why;
    if (!winpath::IsSafeName(name.c_str(), &why)) refusal = IDS_NAME_CHARS;
  }
  if (refusal) return Refuse(refusal, IDC_SYSNAME);
  r.m_name = name;
  r.m_comments = Text(m_comments);
  return 1;
}

// --- page 4: SSL ---------------------------------------------------------------------

CPage4::CPage4() : CWizardPageBase(IDD_PAGE4, IDC_PICTURE1, 20001, PSWIZB_BACK | PSWIZB_FINISH) {}

void CPage4::Load(const CSystemInfo& r) {
  // The value becomes the index of one of three radio buttons, so a record holding 7 shows as 2
  // and one holding -1 as 0.
  m_choice = std::clamp(r.m_sslLevel, 0, 2);
  m_port.Format("%d", r.m_sslPort);
}

void CPage4::DoDataExchange(mfc::CDataExchange* dx) {
  CWizardPageBase::DoDataExchange(dx);
  DDX_Radio(dx, IDC_SSL_NEVER, m_choice);
  DDX_Text(dx, IDC_SSL_PORT, m_port);
  DDV_MaxChars(dx, m_port, 5);
}

BOOL CPage4::OnInitDialog() {
  CWizardPageBase::OnInitDialog();
  SetStates();
  return TRUE;
}

void CPage4::SetStates() {
  if (!m_hWnd) return;
  Enable(IDC_SSL_PORT, IsDlgButtonChecked(IDC_SSL_NEVER) != BST_CHECKED);
}

BOOL CPage4::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp), code = HIWORD(wp);
  if ((id == IDC_SSL_NEVER || id == IDC_SSL_ALWAYS || id == IDC_SSL_LOGIN) && code == BN_CLICKED) {
    SetStates();
  }
  return CWizardPageBase::OnCommand(wp, lp);
}

int CPage4::Check() {
  if (!m_visited) return 1;
  if (!ReadFields()) return 0;
  if (m_choice == 0) return 1;
  int refusal = 0;
  if (m_port.IsEmpty()) {
    refusal = IDS_PORT_BLANK;
  } else {
    long long v = LeadingNumber(Text(m_port));
    // The field allows five characters, so "99999" and "-1" can be typed and are caught here.
    if (v < 0 || v > 65535) refusal = IDS_PORT_RANGE;
  }
  return refusal ? Refuse(refusal, IDC_SSL_PORT) : 1;
}

LRESULT CPage4::OnWizardNext() { return Check() ? 0 : -1; }

int CPage4::Store(CSystemInfo& r) {
  if (!Check()) return 0;
  r.m_sslLevel = m_choice;
  long long v = LeadingNumber(Text(m_port));
  // With choice 0 Check never looked at the port, so the range is tested again; "99999" then
  // leaves the record's port unchanged.
  if (v >= 0 && v <= 65535) r.m_sslPort = static_cast<int>(v);
  return 1;
}
