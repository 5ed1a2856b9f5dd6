// The prompt databases dialog.
#include <modeldlg/promptdlg.h>

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include <kxmodel/program.h>
#include <kxmodel/types.h>

namespace {

// The index ties together a database's variable, its directory buffer and its edit and browse
// controls, so the order must not change on its own.
const char* const kVariables[kPromptDatabaseCount] = {
    "_PR_SYSTEM",    "_PR_USER",      "_PR_DATABASE1", "_PR_DATABASE2", "_PR_DATABASE3", "_PR_DATABASE4",
    "_PR_DATABASE5", "_PR_DATABASE6", "_PR_DATABASE7", "_PR_DATABASE8", "_PR_DATABASE9"};

// The first two databases have directories of their own; all others start in the same one.
const char* InitialDirectory(int i) { return i == 0 ? "\\QRB\\VOICE\\" : i == 1 ? "\\QRB\\UVOICE\\" : "\\QRB\\PRMT\\"; }

// Outlives the dialog, and supplies the text for a database whose variable is missing or has no
// value.
char g_dirs[kPromptDatabaseCount][kPromptDirSize];
TPromptDialog::PathBrowser g_browser = nullptr;

// Fills the directories during static initialization, before any dialog can open.
struct FillAtLoad {
  FillAtLoad() { ResetPromptDirectoryBuffer(); }
} g_fill;

// The variable of database i in the active program, or null.
Symbol* DatabaseVariable(int i) {
  TProgram* p = ActiveProgram();
  return p ? p->FindSymbol(kVariables[i], TYPE_STRING) : nullptr;
}

// Keeps the usable size between 1 and kPromptDirSize, so copies based on it fit the local buffers.
int ValueBytes(const Symbol* s) { return s->Size > 0 && s->Size < kPromptDirSize ? s->Size : kPromptDirSize; }

}  // namespace

char (&PromptDirectoryBuffer())[kPromptDatabaseCount][kPromptDirSize] { return g_dirs; }

void ResetPromptDirectoryBuffer() {
  for (int i = 0; i < kPromptDatabaseCount; ++i) CopyBounded(g_dirs[i], InitialDirectory(i));
}

// Drops one backslash when both sides have one: "\QRB\PRMT\" and "\*.*" give "\QRB\PRMT\*.*". Null
// parts count as empty, and the result is cut to the output size.
void JoinDirectoryPattern(const char* dir, const char* pattern, char* out, std::size_t size) {
  if (!out || size == 0) return;
  std::string joined = dir ? dir : "";
  const char* p = pattern ? pattern : "";
  if (!joined.empty() && joined.back() == '\\' && p[0] == '\\') ++p;
  joined += p;
  CopyBounded(out, size, joined.c_str());
}

const char* TPromptDialog::VariableOf(int i) { return i >= 0 && i < kPromptDatabaseCount ? kVariables[i] : ""; }

void TPromptDialog::SetPathBrowser(PathBrowser browser) { g_browser = browser; }
TPromptDialog::PathBrowser TPromptDialog::GetPathBrowser() { return g_browser; }

TPromptDialog::TPromptDialog(TWindow* parent, const char* name) : TGenericForm(parent, name) {
  SetHelpID("Setup Prompt Databases");
}

// Values from the active program replace the shared directories first; then all edit controls are
// filled from the shared buffer.
void TPromptDialog::SetupWindow() {
  TGenericForm::SetupWindow();
  for (int i = 0; i < kPromptDatabaseCount; ++i) {
    if (Symbol* s = DatabaseVariable(i); s && s->Variable) {
      // The spare zero byte ends the text even when the variable fills its whole size without a
      // terminator.
      char text[kPromptDirSize + 1] = {};
      std::memcpy(text, s->Variable, static_cast<std::size_t>(ValueBytes(s)));
      CopyBounded(g_dirs[i], text);
    }
  }
  for (int i = 0; i < kPromptDatabaseCount; ++i) {
    HWND edit = ::GetDlgItem(HWindow, EditOf(i));
    ::SendMessageA(edit, EM_LIMITTEXT, kPromptDirSize - 1, 0);
    ::SetWindowTextA(edit, g_dirs[i]);
  }
}

// The first pass completes the paths in the edit controls, and the second reads them back and
// stores them, so controls, shared buffer and variables agree.
bool TPromptDialog::CanClose() {
  for (int i = 0; i < kPromptDatabaseCount; ++i) {
    char text[kPromptDirSize - 1] = {};  // 46 characters and the terminator
    ::GetDlgItemTextA(HWindow, EditOf(i), text, sizeof text);
    const std::size_t n = std::strlen(text);
    // An empty path stays empty; adding a backslash would turn it into the root directory.
    if (n && text[n - 1] != '\\') {
      std::string with = std::string(text) + "\\";
      ::SetDlgItemTextA(HWindow, EditOf(i), with.c_str());
    }
  }
  for (int i = 0; i < kPromptDatabaseCount; ++i) {
    char text[kPromptDirSize] = {};
    ::GetDlgItemTextA(HWindow, EditOf(i), text, sizeof text);
    // Stored before the variable is looked up, so the entry is kept even without an active
    // program.
    CopyBounded(g_dirs[i], text);
    Symbol* s = DatabaseVariable(i);
    if (!s) continue;
    // The symbol keeps this memory as its value, zeroed so that it starts as an empty string.
    if (!s->Variable) s->Variable = std::calloc(static_cast<std::size_t>(ValueBytes(s)), 1);
    if (s->Variable) CopyBounded(static_cast<char*>(s->Variable), static_cast<std::size_t>(ValueBytes(s)), g_dirs[i]);
  }
  return true;
}

// The browser gets the directory with a file pattern and overwrites that buffer with its choice;
// only a result of 1 changes the control. A browse click is consumed even when no browser is set.
bool TPromptDialog::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && HIWORD(ev.WParam) == BN_CLICKED) {
    for (int i = 0; i < kPromptDatabaseCount; ++i) {
      if (ev.Id != static_cast<UINT>(BrowseOf(i))) continue;
      char dir[kPromptDirSize] = {};
      ::GetDlgItemTextA(HWindow, EditOf(i), dir, sizeof dir);
      char path[kBrowsePathSize] = {};
      JoinDirectoryPattern(dir, "\\*.*", path, sizeof path);
      if (g_browser && g_browser(this, path) == 1) {
        char shown[kPromptDirSize] = {};
        CopyBounded(shown, path);
        ::SetDlgItemTextA(HWindow, EditOf(i), shown);
      }
      return true;
    }
  }
  return TGenericForm::Find(ev);
}
