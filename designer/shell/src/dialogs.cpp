// The designer's dialogs.
#include <corvala/cnum.h>
#include <corvala/paths.h>
#include <kx/paths.h>
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <kxedit/kxedit.h>
#include <shell/dialogs.h>
#include <shell/uiapp.h>
#include <win/help.h>

#include <algorithm>
#include <cstring>

namespace kxshell {

namespace {

// Runs the designer's modal dialogs and writes what the user entered into buffers the caller owns.
// TBaseDialog finds the template, centres the window and answers the Help button; the derived
// dialogs fill their controls in SetupWindow and check the entry in CmOk. A dialog closes with OK
// only when its CmOk reaches the base class's, so returning earlier keeps it open. Callers should
// go by the result of Execute and not by the buffer.
bool HasTemplate(TModule* module, const char* name) {
  return module && module->GetInstance() && name && ::FindResourceA(module->GetInstance(), name, RT_DIALOG);
}

// The designer program's module: the application object's, or the running
// program's when there is none (tests).
TModule* DesignerModule() {
  if (TApplication* app = TApplication::Current()) return app;
  // Made on first use and kept, so the pointers handed out stay valid.
  static TModule program("kxdesk", ::GetModuleHandleA(nullptr));
  return &program;
}

TModule* DialogModule() {
  if (UIApp* app = UIApp::Current()) return app->DialogModule();
  return nullptr;
}

std::string ItemText(HWND dlg, int id, int maxChars) {
  // One character more than asked for, as the call also writes a terminator; the resize then drops
  // it and any unused space.
  std::string buf(size_t(maxChars) + 1, '\0');
  const int n = ::GetDlgItemTextA(dlg, id, buf.data(), maxChars + 1);
  buf.resize(size_t(std::max(n, 0)));
  return buf;
}

bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

// Centres the dialog over its owner, or over its parent if it has no owner. Where that would put
// any edge off the primary screen, it is centred on the screen instead. On a 1024 by 768 screen, a
// dialog 400 wide over an owner at 800 that is 200 wide would start at 700 and end at 1100, so it
// goes to 312.
void CentreOverParent(HWND dialog) {
  RECT r{};
  if (!::GetWindowRect(dialog, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  int x = (sw - w) / 2, y = (sh - h) / 2;
  HWND owner = ::GetWindow(dialog, GW_OWNER);
  if (!owner) owner = ::GetParent(dialog);
  RECT o{};
  if (owner && ::GetWindowRect(owner, &o)) {
    const int ox = o.left + ((o.right - o.left) - w) / 2;
    const int oy = o.top + ((o.bottom - o.top) - h) / 2;
    if (ox >= 0 && oy >= 0 && ox + w <= sw && oy + h <= sh) x = ox, y = oy;
  }
  ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool OpenDesignerHelp(HWND owner, int helpId) {
  char dir[MAX_PATH] = {};
  GetHelpDir(dir);
  const std::string path = std::string(dir) + kDesignerHelp;
  // An id of 0 stands for no topic and opens the help file's index.
  const BOOL ok = helpId ? ::WinHelpA(owner, path.c_str(), HELP_CONTEXT, ULONG_PTR(helpId))
                         : ::WinHelpA(owner, path.c_str(), HELP_INDEX, 0);
  if (!ok) MessageBoxWndF(owner, "Could not load WinHelp program.", nullptr, MB_OK | MB_ICONEXCLAMATION);
  return ok != FALSE;
}

// TBaseDialog ------------------------------------------------------------

TBaseDialog::TBaseDialog(TWindow* parent, const char* name) : TDialog(parent, name, DesignerModule()) {
  // The program's own template wins over one of the same name in the dialog module. If neither has
  // it, the user is told here and m_bFound keeps Execute from running.
  if (HasTemplate(DesignerModule(), name)) {
    Module = DesignerModule();
    m_bFound = true;
  } else if (HasTemplate(DialogModule(), name)) {
    Module = DialogModule();
    m_bFound = true;
  } else {
    ::MessageBoxA(parent ? parent->HWindow : nullptr, "Unable to load dialog.", "Error", MB_OK | MB_ICONEXCLAMATION);
  }
}

void TBaseDialog::GetWindowClass(WNDCLASSA& wc) {
  TDialog::GetWindowClass(wc);
  // Keeps the window class local to the module that registers it, so equal class names in other
  // modules do not clash.
  wc.style &= ~UINT(CS_GLOBALCLASS);
}

// Returns -1 without a template, which callers comparing with IDOK treat like a cancelled dialog.
int TBaseDialog::Execute() { return m_bFound ? TDialog::Execute() : -1; }

int TBaseDialog::SetHelpID(const char* key) {
  // FindHelpID is given a writable copy, never the caller's constant text.
  std::string copy = key ? key : "";
  m_nHelpId = copy.empty() ? 0 : FindHelpID(copy.data());
  return m_nHelpId;
}

void TBaseDialog::CmHelp() { OpenDesignerHelp(HWindow, m_nHelpId); }

void TBaseDialog::SetupWindow() {
  TDialog::SetupWindow();
  CentreOverParent(HWindow);
}

bool TBaseDialog::Find(TEventInfo& ev) {
  // Caught ahead of the normal lookup, so each derived dialog with this button gets help without
  // handling it. A derived Find must pass on what it does not handle.
  if (ev.Msg == WM_COMMAND && ev.Id == IDC_HELP && HIWORD(ev.WParam) == BN_CLICKED) {
    CmHelp();
    ev.Result = 0;
    return true;
  }
  return TDialog::Find(ev);
}

// TNamePBDialog ----------------------------------------------------------

std::string TNamePBDialog::CleanName(const std::string& typed) {
  // Cut to length first, so the result always fits the caller's buffer with its terminator. Blanks
  // at the ends go and inner spaces become underscores: "  my block " gives "my_block". A name of
  // blanks alone comes out empty.
  std::string s = typed.substr(0, kBufferSize - 1);
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

TNamePBDialog::TNamePBDialog(TWindow* parent, char* name, const char* caption, bool rename)
    : TBaseDialog(parent, "NAMEPB"), m_pName(name) {
  Title = caption ? caption : "";
  SetHelpID(rename ? "Rename block" : "Add block");
}

void TNamePBDialog::SetupWindow() {
  TBaseDialog::SetupWindow();
  if (!Title.empty()) ::SetWindowTextA(HWindow, Title.c_str());
  ::SendDlgItemMessageA(HWindow, IDC_NAMEPB_NAME, EM_LIMITTEXT, kBufferSize, 0);
  ::SetDlgItemTextA(HWindow, IDC_NAMEPB_NAME, m_pName ? m_pName : "");
  CentreOverParent(HWindow);
}

void TNamePBDialog::CmOk() {
  const std::string name = CleanName(ItemText(HWindow, IDC_NAMEPB_NAME, kBufferSize - 1));
  // The caller's buffer must hold kBufferSize characters, since the name may fill all but the last
  // with text.
  if (m_pName) {
    std::memcpy(m_pName, name.c_str(), name.size());
    m_pName[name.size()] = '\0';
  }
  TBaseDialog::CmOk();
}

// TScaleDialog -----------------------------------------------------------

bool TScaleDialog::ParseZoom(const std::string& text, int* percent) {
  // Four characters are just enough for the longest valid entry, "100%".
  if (text.empty() || text.size() > 4) return false;
  if (text[0] < '0' || text[0] > '9') return false;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // After the digits only a single closing percent sign may follow: "75%" passes, while "7 5" and
  // "75%%" do not.
  if (digits < text.size() && !(text[digits] == '%' && digits + 1 == text.size())) return false;
  long long value = 0;
  if (!cnum::ParseInt(text.substr(0, digits), value)) return false;
  // Both limits are allowed: 35 and 100 pass, 34 and 101 do not.
  if (value < 35 || value > 100) return false;
  if (percent) *percent = int(value);
  return true;
}

TScaleDialog::TScaleDialog(TWindow* parent, int* percent) : TBaseDialog(parent, "SCALE"), m_pPercent(percent) {
  SetHelpID("View Options");
}

void TScaleDialog::SetupWindow() {
  TBaseDialog::SetupWindow();
  for (const char* entry : {"50", "60", "70", "80", "90", "100"})
    ::SendDlgItemMessageA(HWindow, IDC_SCALE_NEW, CB_ADDSTRING, 0, LPARAM(entry));
  // Without a value from the caller the dialog starts at 100.
  const std::string current = cnum::FormatInt(m_pPercent ? *m_pPercent : 100).substr(0, 10);
  ::SetDlgItemTextA(HWindow, IDC_SCALE_CURRENT, current.c_str());
  ::SetDlgItemTextA(HWindow, IDC_SCALE_NEW, current.c_str());
}

bool TScaleDialog::Find(TEventInfo& ev) {
  // This notice arrives before the combo box has updated its own edit field, so the text is
  // fetched from the list by index.
  if (ev.Msg == WM_COMMAND && ev.Id == IDC_SCALE_NEW && HIWORD(ev.WParam) == CBN_SELCHANGE) {
    // The chosen entry goes into the edit field at once.
    HWND combo = ::GetDlgItem(HWindow, IDC_SCALE_NEW);
    const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at >= 0) {
      char text[16] = {};
      ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(at), LPARAM(text));
      ::SetWindowTextA(combo, text);
    }
    ev.Result = 0;
    return true;
  }
  return TBaseDialog::Find(ev);
}

void TScaleDialog::CmOk() {
  // Reads more than ParseZoom accepts, so that an overlong entry is refused and not cut into a
  // valid one: "100%x" read at four characters would pass as "100%".
  const std::string text = ItemText(HWindow, IDC_SCALE_NEW, 15);
  int value = 0;
  if (!ParseZoom(text, &value)) {
    MessageBox("     Invalid Entry  \n    Please try again", nullptr, MB_OK);
    // The dialog stays open and the caller's value is untouched.
    return;
  }
  if (m_pPercent) *m_pPercent = value;
  TBaseDialog::CmOk();
}

// TSaveProgramDialog -----------------------------------------------------

bool TSaveProgramDialog::IsAllowedName(const std::string& name) {
  // Refusing the dot also means that a typed name cannot bring its own extension; SaveAsDialog
  // adds that later.
  if (name.empty() || name.find_first_of("\"*+,./:;<=>?\\|") != std::string::npos) return false;
  return winpath::IsSafeName(name.c_str());
}

TSaveProgramDialog::TSaveProgramDialog(TWindow* parent, char* name)
    : TBaseDialog(parent, "SAVEAS"), m_pName(name) {
  // The caller gets an empty name if the dialog is cancelled before any OK.
  if (m_pName) m_pName[0] = '\0';
  SetHelpID("Save Application");
}

void TSaveProgramDialog::SetupWindow() {
  TBaseDialog::SetupWindow();
  ::SendDlgItemMessageA(HWindow, IDC_SAVEAS_NAME, EM_LIMITTEXT, kNameChars, 0);
  FillList();
}

void TSaveProgramDialog::FillList() {
  HWND list = ::GetDlgItem(HWindow, IDC_SAVEAS_LIST);
  // One tab stop, in dialog units, lines the descriptions up in a column behind the names.
  int stop = 76;
  ::SendMessageA(list, LB_SETTABSTOPS, 1, LPARAM(&stop));
  char path[MAX_PATH] = {};
  for (int more = FindFirstEdFile(path); more; more = FindNextEdFile(path)) {
    std::string file = path;
    const size_t slash = file.find_last_of("\\/");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // FillList cuts the last three characters by count, without comparing them with the extension.
    if (name.size() > 3) name.resize(name.size() - 3);  // ".ed"
    char description[KX_DESCRIPTION_MAX + 1] = {};
    ReadAppDescription(name.c_str(), description);
    std::string line = name;
    line += '\t';
    line += description;
    ::SendMessageA(list, LB_ADDSTRING, 0, LPARAM(line.c_str()));
  }
}

bool TSaveProgramDialog::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && ev.Id == IDC_SAVEAS_LIST && HIWORD(ev.WParam) == LBN_DBLCLK) {
    HWND list = ::GetDlgItem(HWindow, IDC_SAVEAS_LIST);
    const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at >= 0) {
      const LRESULT len = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(at), 0);
      // The extra character leaves room for the terminator that the list box writes.
      std::string text(size_t(std::max<LRESULT>(len, 0)) + 1, '\0');
      ::SendMessageA(list, LB_GETTEXT, WPARAM(at), LPARAM(text.data()));
      // The length is given because the set itself contains a zero character, at which a plain
      // literal would end. "demo", a tab and "Test" give "demo".
      text = text.substr(0, text.find_first_of(std::string("\t\0", 2)));
      ::SetDlgItemTextA(HWindow, IDC_SAVEAS_NAME, text.substr(0, kNameChars).c_str());
    }
    ev.Result = 0;
    return true;
  }
  return TBaseDialog::Find(ev);
}

void TSaveProgramDialog::CmOk() {
  const std::string name = ItemText(HWindow, IDC_SAVEAS_NAME, kNameChars);
  const std::string description = ItemText(HWindow, IDC_SAVEAS_DESCRIPTION, kDescriptionChars);
  if (m_pName) {
    // Written before the checks below, so the buffer can hold a name that was then refused. It
    // needs room for kNameChars characters and a terminator.
    std::memcpy(m_pName, name.c_str(), name.size());
    m_pName[name.size()] = '\0';
  }
  if (!IsAllowedName(name)) {
    ::MessageBoxA(HWindow, "Invalid filename.", nullptr, MB_OK | MB_ICONSTOP);
    return;
  }
  if (DscFileExists(name.c_str())) {
    switch (::MessageBoxA(HWindow, "That file already exists. Do you wish to overwrite it?", "Warning",
                          MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
      case IDNO: return;
      // The old files go first, so that the new description file does not end up beside remains of
      // the old application.
      case IDYES: DeleteAppFiles(name.c_str()); break;
      default: TBaseDialog::CmOk(); return;  // accepted as it is: nothing deleted or written
    }
  }
  if (!CreateDscFile(name.c_str(), description.c_str())) {
    ::MessageBoxA(HWindow, "Could not create the file.", nullptr, MB_OK | MB_ICONSTOP);
    return;
  }
  TBaseDialog::CmOk();
}

// The name must not be null, and its buffer needs four more characters than kNameChars, for the
// extension and the terminator. On 0 nothing has been appended.
int SaveAsDialog(char* name) {
  TWindow* parent = nullptr;
  if (UIApp* app = UIApp::Current()) parent = app->GetMainFrame();
  TSaveProgramDialog dlg(parent, name);
  if (dlg.Execute() != IDOK) return 0;
  std::strcat(name, ".ed");
  return 1;
}

// TAboutDialog -----------------------------------------------------------

TAboutDialog::TAboutDialog(TWindow* parent) : TDialog(parent, "ABOUT", DesignerModule()) {}

void TAboutDialog::SetupWindow() {
  TDialog::SetupWindow();
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, KX_REGISTRY_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char build[33] = {};
    // One byte less than the buffer, because a registry string may be stored without a terminator;
    // the last byte is set to zero below.
    DWORD size = 32, type = 0;
    if (::RegQueryValueExA(key, "Corvala Version", nullptr, &type, reinterpret_cast<BYTE*>(build), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
      build[0] = '\0';
    build[32] = '\0';
    ::RegCloseKey(key);
    // If the key exists but the value is missing or not a string, the build is left blank. Without
    // the key the template's own text stays.
    const std::string line = std::string("Corvala for Wendrel (Build ") + build + ")";
    ::SetDlgItemTextA(HWindow, IDC_ABOUT_BUILD, line.substr(0, 128).c_str());
  }
  // The program's icon and the maker's logo, from the program's bitmaps.
  HINSTANCE inst = DesignerModule()->GetInstance();
  struct Picture {
    int id;
    const char* bitmap;
  } pictures[] = {{IDC_ABOUT_PICTURE, "QRBPICTURE"}, {IDC_ABOUT_LOGO, "LOGO"}};
  for (const Picture& p : pictures)
    if (HBITMAP b = ::LoadBitmapA(inst, p.bitmap)) {
      // The static control does not take over the bitmap, so the dialog keeps the handle until its
      // destructor.
      m_Bitmaps.push_back(b);
      ::SendDlgItemMessageA(HWindow, p.id, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(b));
    }
  // Called here because this dialog derives from TDialog directly and so misses the centring of
  // TBaseDialog.
  CentreOverParent(HWindow);
}

TAboutDialog::~TAboutDialog() {
  // By now the controls that showed the bitmaps must no longer need them.
  for (HBITMAP b : m_Bitmaps) ::DeleteObject(b);
}

}  // namespace kxshell
