// Description files and the file descriptions dialog.
#include <modeldlg/viewdesc.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include <windows.h>
#include <win/controls.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <kxmodel/messages.h>

#include "symutil.h"

namespace fs = std::filesystem;

namespace {

// Lists the files of one folder with their short descriptions and lets the user edit them. A
// description lives in a neighbouring file with the same base name and the dialog's extension.
// EvInitDialog fills the list with lines of name, tab and first description line, and SelectedName
// later parses the name back out of the selected line, so the list box itself holds the dialog's
// data. Selecting a line loads the edit field, leaving the field saves a changed text, and closing
// copies name and text into the caller's buffer.
constexpr int kEditLimit = 2047;
// Smaller than the edit limit, so a changed text of 500 characters is stored as its first 127.
constexpr std::size_t kSavedDescription = 127;

// The result includes the dot, so extensions compared with it need one too: "a.b.txt" gives
// ".txt", a name without a dot gives "".
std::string Extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string BaseName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The existing entry of a folder with that name in any case, else the name.
std::string OnDisk(const std::string& local_dir, const std::string& name) {
  // The exact spelling is tried first and the folder is scanned only when that fails. If the
  // folder cannot be opened, the loop has no entries and the given name is returned.
  std::error_code ec;
  if (fs::exists(fs::path(local_dir) / name, ec)) return name;
  for (const auto& e : fs::directory_iterator(local_dir, ec)) {
    const std::string n = e.path().filename().string();
    if (SameText(n, name)) return n;
  }
  return name;
}

using symutil::Text;

}  // namespace

std::string LocalDirectory(const char* directory) { return winpath::ToLocal(directory ? directory : ""); }

// The file's own extension is replaced, not extended, so report.txt and report.doc share one
// description file.
std::string DescriptionName(const std::string& file, const std::string& ext) { return BaseName(file) + ext; }

std::string ReadFileStart(const std::string& local_path, std::size_t max_bytes) {
  std::ifstream in(local_path, std::ios::binary);
  if (!in) return {};
  std::string data(max_bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(max_bytes));
  // A file shorter than max_bytes makes the read fail, but gcount still tells how much arrived, so
  // the text is cut to that.
  data.resize(static_cast<std::size_t>(in.gcount()));
  // A text ends at its first zero byte.
  if (const std::size_t z = data.find('\0'); z != std::string::npos) data.resize(z);
  return data;
}

std::string ReadDescription(const std::string& local_dir, const std::string& file, const std::string& ext,
                            std::size_t max_bytes) {
  if (!winpath::IsSafeName(file.c_str())) return {};
  const std::string name = DescriptionName(file, ext);
  // The derived name is checked as well, because ext comes from the caller and becomes part of the
  // path.
  if (!winpath::IsSafeName(name.c_str())) return {};
  return ReadFileStart((fs::path(local_dir) / OnDisk(local_dir, name)).string(), max_bytes);
}

bool WriteDescription(const std::string& local_dir, const std::string& file, const std::string& ext,
                      const std::string& text) {
  if (!winpath::IsSafeName(file.c_str())) return false;
  const std::string name = DescriptionName(file, ext);
  // With an empty ext, a file named "notes" would yield "notes" itself, and the description would
  // overwrite the file it describes.
  if (Extension(name).empty()) return false;
  return WriteFolderFile(local_dir, name, text);
}

bool WriteFolderFile(const std::string& local_dir, const std::string& name, const std::string& text) {
  if (!winpath::IsSafeName(name.c_str())) return false;
  std::error_code ec;
  if (!fs::is_directory(local_dir, ec)) return false;
  // Reusing the spelling found on disk keeps a second file that differs only in case from
  // appearing beside the first.
  const fs::path path = fs::path(local_dir) / OnDisk(local_dir, name);
  // Empty text means no description, so the file is deleted. Removing a file that does not exist
  // sets no error and counts as success.
  if (text.empty()) {
    fs::remove(path, ec);
    return !ec;
  }
  cvfs::AtomicFile out;
  if (!out.Open(path.string())) return false;
  out.Write(text);
  return out.Commit();
}

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() > 255) line.resize(255);
  return line;
}

std::string JoinSoftBreaks(std::string text) {
  // Takes pairs without overlap and keeps the length: the first return becomes a space, the second
  // stays, so "a\r\rb" turns into "a \rb".
  for (std::size_t i = 0; (i = text.find("\r\r", i)) != std::string::npos; i += 2) text[i] = ' ';
  return text;
}

ViewDesc::ViewDesc(TWindow* parent, const char* resource, const char* directory, const char* ext, char* result,
                   std::size_t size)
    : TGenericForm(parent, resource),
      directory_(directory ? directory : ""),
      ext_(ext ? ext : ""),
      local_(LocalDirectory(directory)),
      result_(result),
      size_(size) {
  // The caller sees an empty string if the dialog ends without CanClose filling the buffer. The
  // pointer is kept, so the buffer must outlive the dialog.
  if (result_ && size_) result_[0] = 0;
}

bool ViewDesc::EvInitDialog(HWND focus) {
  TGenericForm::EvInitDialog(focus);
  char caption[600];
  std::snprintf(caption, sizeof caption, "%s / %s", "File Descriptions", directory_.c_str());
  ::SetWindowTextA(HWindow, caption);
  SetHelpID("File Descriptions");
  HWND list = ::GetDlgItem(HWindow, kViewDescList);
  INT tab = 56;
  ::SendMessageA(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  ::SendDlgItemMessageA(HWindow, kViewDescEdit, EM_LIMITTEXT, kEditLimit, 0);
  std::error_code ec;
  // Without a folder the dialog still opens, with an empty list; CanClose then refuses because
  // nothing is selected.
  if (!fs::is_directory(local_, ec)) {
    ModelMessageBox(HWindow, ModelErrorText(-124), "", MB_OK | MB_ICONSTOP);
    return true;
  }
  std::vector<std::string> files, descriptions;
  for (const auto& e : fs::directory_iterator(local_, ec)) {
    std::error_code fe;
    // The separate error code keeps a failure on one entry out of ec; such an entry is skipped.
    if (!e.is_regular_file(fe)) continue;
    const std::string name = e.path().filename().string();
    if (SameText(Extension(name), ext_)) descriptions.push_back(name);
    else files.push_back(name);
  }
  std::set<std::string> listed;
  // Leaves room for the terminating zero of the result buffer. The test for 0 prevents the
  // unsigned subtraction from wrapping to a huge read size.
  const std::size_t keep = size_ > 0 ? size_ - 1 : 0;
  for (const std::string& f : files) {
    const std::string line = f + "\t" + FirstLine(ReadDescription(local_, f, ext_, keep));
    listed.insert(line);
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  // Adds description files under their base name unless the identical line is present. A file
  // "notes" and its description give one line, while "notes.txt" and the same description give
  // two, since the names differ.
  for (const std::string& d : descriptions) {
    const std::string base = BaseName(d);
    const std::string line = base + "\t" + FirstLine(ReadFileStart((fs::path(local_) / d).string(), keep));
    if (listed.count(line)) continue;
    listed.insert(line);
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  if (::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) {
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    // Setting the selection from code sends no LBN_SELCHANGE, so the edit field has to be filled
    // here.
    ShowSelected();
  }
  return true;
}

// On false, *name is untouched. That happens with no selection, where LB_GETCURSEL returns a
// negative value, or with a line that has no tab.
bool ViewDesc::SelectedName(std::string* name) const {
  HWND list = ::GetDlgItem(HWindow, kViewDescList);
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  const LRESULT len = ::SendMessageA(list, LB_GETTEXTLEN, sel, 0);
  if (len < 0) return false;
  std::string line(static_cast<std::size_t>(len) + 1, '\0');
  ::SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(line.data()));
  line.resize(std::strlen(line.c_str()));
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return false;
  *name = line.substr(0, tab);
  return true;
}

// Clears the modify flag after filling the field, so that SaveDescription does not take the loaded
// text for a user's change.
void ViewDesc::ShowSelected() {
  std::string name;
  if (!SelectedName(&name)) return;
  const std::size_t keep = size_ > 0 ? size_ - 1 : 0;
  ::SetDlgItemTextA(HWindow, kViewDescEdit, ReadDescription(local_, name, ext_, keep).c_str());
  ::SendDlgItemMessageA(HWindow, kViewDescEdit, EM_SETMODIFY, FALSE, 0);
}

// Saves under the name selected at this moment, so it has to run before the selection moves to
// another file.
void ViewDesc::SaveDescription() {
  std::string name;
  if (!SelectedName(&name)) return;
  // Only a changed text is saved: leaving the field must not cut a longer
  // description to what is saved.
  HWND edit = ::GetDlgItem(HWindow, kViewDescEdit);
  if (!::SendMessageA(edit, EM_GETMODIFY, 0, 0)) return;
  ::SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
  std::string text = Text(HWindow, kViewDescEdit, kEditLimit);
  if (text.size() > kSavedDescription) text.resize(kSavedDescription);
  // A file that cannot be written or deleted stays as it was.
  WriteDescription(local_, name, ext_, text);
  HWND list = ::GetDlgItem(HWindow, kViewDescList);
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  const std::string line = name + "\t" + text;
  ::SendMessageA(list, LB_DELETESTRING, sel, 0);
  // The line is replaced by deleting and adding it. A sorted list may place it elsewhere, so the
  // selection follows the index returned here.
  const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  ::SendMessageA(list, LB_SETCURSEL, at, 0);
}

LRESULT ViewDesc::EvCommand(UINT id, HWND ctl, UINT notify) {
  if (id == kViewDescList && notify == LBN_SELCHANGE) {
    ShowSelected();
    return 0;
  }
  if (id == kViewDescEdit && notify == EN_KILLFOCUS) {
    SaveDescription();
    return 0;
  }
  if ((id == kViewDescList && notify == LBN_DBLCLK) || (id == kViewDescRecord && notify == BN_CLICKED)) {
    std::string name;
    // Built from the directory as the caller gave it, with a backslash, and not from local_, which
    // serves the file access here.
    if (SelectedName(&name)) listen_path_ = directory_ + "\\" + name;
    return 0;
  }
  return TGenericForm::EvCommand(id, ctl, notify);
}

bool ViewDesc::CanClose() {
  std::string name;
  if (!SelectedName(&name)) {
    ModelMessageBox(HWindow, ModelErrorText(-177), "", MB_OK | MB_ICONSTOP);
    return false;
  }
  // Read straight from the edit field, so the result is not subject to the 127-character cut of
  // the saved description; the size of the caller's buffer limits it instead.
  std::string text = Text(HWindow, kViewDescEdit, kEditLimit);
  const std::string out = name + "\t" + JoinSoftBreaks(text);
  if (result_ && size_) std::snprintf(result_, size_, "%s", out.c_str());
  return TGenericForm::CanClose();
}
