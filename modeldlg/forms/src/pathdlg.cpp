// The directory chooser.
#include <modeldlg/pathdlg.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <corvala/paths.h>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/user.h>

namespace {

namespace fs = std::filesystem;

bool IsPattern(const std::string& part) { return part.find_first_of("*?") != std::string::npos; }

// The directory part of a path that may end in a pattern: "C:\a\*.*" is
// "C:\a"; a drive alone becomes its root.
std::string DirectoryOf(std::string path) {
  while (!path.empty() && (path.back() == ' ')) path.pop_back();
  const size_t cut = path.find_last_of("\\/");
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  // Only the last component is tested for wildcards. A bare "*.*" gives an empty string, which
  // List takes to mean the directory already shown.
  if (IsPattern(last)) path = cut == std::string::npos ? "" : path.substr(0, cut);
  // "C:\*.*" is cut to "C:" and gets its backslash back here. The loop below stops at three
  // characters so that it does not strip the root again.
  if (path.size() == 2 && path[1] == ':') path += '\\';
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// "C:\a\b" gives "C:\a". For "C:\a" the last backslash is at index 2, so the root "C:\" is kept
// whole.
std::string ParentOf(const std::string& dir) {
  const size_t cut = dir.find_last_of('\\');
  if (cut == std::string::npos) return dir;
  if (cut <= 2) return dir.substr(0, 3);  // "C:\"
  return dir.substr(0, cut);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

}  // namespace

// Target is the caller's buffer, not a copy. It must outlive the dialog and hold kPathSize bytes,
// because CanClose writes the result there.
TPathDialog::TPathDialog(TWindow* parent, const char* name, char* target) : TGenericForm(parent, name), Target(target) {}

void TPathDialog::SetupWindow() {
  TGenericForm::SetupWindow();
  CopyBounded(WorkPath, Target ? Target : "");
  if (!List()) {
    CopyBounded(WorkPath, "*.*");
    List();
  }
}

// Fills the list box from WorkPath. Every failure returns before the list box or shown_ is
// touched, so the previous listing stays usable.
bool TPathDialog::List() {
  std::string dir = DirectoryOf(WorkPath);
  if (dir.empty()) dir = shown_;
  if (dir.size() < 2 || dir[1] != ':' || !std::isalpha(static_cast<unsigned char>(dir[0]))) return false;
  std::error_code ec;
  const fs::path local = winpath::ToLocal(dir.c_str());
  if (!fs::is_directory(local, ec)) return false;
  std::vector<std::string> subdirs;
  for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // A separate error code is used for each entry, so one that cannot be examined is skipped
    // without ending the scan through ec.
    if (it->is_directory(kind)) subdirs.push_back(it->path().filename().string());
  }
  if (ec) return false;
  std::sort(subdirs.begin(), subdirs.end());
  HWND list = GetDlgItem(HWindow, kListId);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  dir[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0])));
  // A root such as "C:\" is exactly three characters long and has no parent to offer.
  if (dir.size() > 3) ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
  for (const std::string& d : subdirs) {
    const std::string entry = "[" + d + "]";
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  const fs::path drives = fs::path(winpath::DataDir()) / "drives";
  // A drive is listed when a directory named with its lowercase letter exists under "drives"; "c"
  // appears as "[-c-]".
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::error_code dc;
    if (!fs::is_directory(drives / std::string(1, letter), dc)) continue;
    const std::string entry = std::string("[-") + letter + "-]";
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  shown_ = dir;
  SetDlgItemTextA(HWindow, kShownId, shown_.c_str());
  return true;
}

// Turns the selected entry into a new WorkPath but does not list it; the double-click handler
// calls List for that.
void TPathDialog::TakeSelection() {
  HWND list = GetDlgItem(HWindow, kListId);
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  const LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
  // LB_GETCURSEL returns LB_ERR, which is -1, when nothing is selected.
  if (sel < 0 || sel >= count) return;
  const LRESULT len = ::SendMessageA(list, LB_GETTEXTLEN, WPARAM(sel), 0);
  if (len <= 2 || len >= kPathSize) return;
  // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra byte,
  // which is trimmed off afterwards.
  std::string entry(static_cast<size_t>(len) + 1, '\0');
  ::SendMessageA(list, LB_GETTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(entry.data()));
  entry.resize(std::strlen(entry.c_str()));
  if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') return;
  const std::string inner = entry.substr(1, entry.size() - 2);
  std::string next;
  if (inner == "..")
    next = ParentOf(shown_);
  else if (inner.size() == 3 && inner[0] == '-' && inner[2] == '-')
    next = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(inner[1])))) + ":\\";
  else
    next = Join(shown_, inner);
  // The pattern is added for DirectoryOf to strip again: "C:\a" is stored as "C:\a\*.*" and List
  // reads it back as "C:\a".
  CopyBounded(WorkPath, Join(next, "*.*").c_str());
}

void TPathDialog::ListNotify(UINT notify) {
  switch (notify) {
    case LBN_SELCHANGE: TakeSelection(); break;
    case LBN_DBLCLK:
      TakeSelection();
      if (!List()) {
        // If the chosen directory cannot be listed, the bare pattern makes List fall back to
        // shown_.
        CopyBounded(WorkPath, "*.*");
        List();
      }
      break;
    // An index of -1 removes the selection when the list loses focus.
    case LBN_KILLFOCUS: SendDlgItemMessageA(HWindow, kListId, LB_SETCURSEL, WPARAM(-1), 0); break;
    default: break;
  }
}

LRESULT TPathDialog::EvCommand(UINT id, HWND ctl, UINT notify) {
  if (id == UINT(kListId)) ListNotify(notify);
  return TGenericForm::EvCommand(id, ctl, notify);
}

bool TPathDialog::CanClose() {
  char text[kPathSize] = {};
  // The result is the text of the control that List fills, so an entry that was selected but not
  // opened does not count.
  GetDlgItemTextA(HWindow, kShownId, text, sizeof text);
  if (Target) CopyBounded(Target, kPathSize, text);
  return true;
}

// The path is both the starting directory and the result. A null path returns 0 without showing
// the dialog, and 1 is returned only for IDOK.
int BrowseForDirectory(TWindow* parent, char* path) {
  if (!path) return 0;
  TPathDialog dialog(parent, "DIALOG_PATH", path);
  return dialog.Execute() == IDOK ? 1 : 0;
}
