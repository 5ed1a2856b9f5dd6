/*
 * Finds, reads, creates and deletes an application's files in a work folder named in the registry,
 * with subfolders for exports and for voice and fax items. Public calls check a given name, build
 * the full path from WorkDir and return 1 or 0, leaving an error code for some failures. The .ed
 * and .rll listings share one search handle, so starting one ends the other, and several
 * description calls end it too. Many calls also change the process's current directory and leave
 * it at the work folder.
 */
#include <kx/paths.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include <corvala/atomicfile.h>
#include <string_view>
#include <kx/kxassert.h>

namespace {

// The one file search of this deliverable.
HANDLE g_search = INVALID_HANDLE_VALUE;
// Says which listing owns g_search, so that a "next" call cannot continue a search of the other
// kind.
enum class SearchKind { None, Ed, Rll } g_searchKind = SearchKind::None;

void EndSearch() {
  if (g_search != INVALID_HANDLE_VALUE) FindClose(g_search);
  g_search = INVALID_HANDLE_VALUE;
  g_searchKind = SearchKind::None;
}

// Output buffers must hold MAX_PATH bytes; longer text is cut to MAX_PATH - 1 characters and a
// zero. A null buffer is skipped.
void Copy260(char* out, const std::string& s) {
  if (out == nullptr) return;
  lstrcpynA(out, s.c_str(), MAX_PATH);
}

// Reads one string value of the key. 1 read, 0 value missing, -1 key missing
// (with the registry status in *status).
int ReadValue(const char* name, char* out, LONG* status) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, KX_REGISTRY_KEY, 0, KEY_READ, &key);
  if (status != nullptr) *status = rc;
  // Leaves out untouched, so callers such as WorkDir set it to empty beforehand.
  if (rc != ERROR_SUCCESS) return -1;
  char buf[MAX_PATH];
  DWORD size = sizeof buf;
  DWORD type = 0;
  rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
  LONG closed = RegCloseKey(key);
  // From here the status is that of closing the key; a missing value shows in the result 0 and an
  // empty out.
  if (status != nullptr) *status = closed;
  // A value too long for buf also counts as missing. Variables in a REG_EXPAND_SZ text are not
  // expanded.
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    if (out != nullptr) out[0] = '\0';
    return 0;
  }
  // Registry strings may lack their zero, so one is added after the data, or in the last byte when
  // the buffer is full.
  buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
  buf[sizeof buf - 1] = '\0';
  Copy260(out, buf);
  return 1;
}

bool EndsWithSeparator(const std::string& s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// The work folder with a trailing separator: "ProgDir", else the default.
std::string WorkDir() {
  char dir[MAX_PATH] = "";
  // The default is returned as it stands, so KX_DEFAULT_PROGDIR must end with a separator: callers
  // append file names directly.
  if (GetProgDir(dir) != 1 || dir[0] == '\0') return KX_DEFAULT_PROGDIR;
  std::string s = dir;
  if (!EndsWithSeparator(s)) s += '\\';
  return s;
}

std::string SubDir(const char* sub) { return WorkDir() + sub + "\\"; }

// Run this before a caller's name is joined to a folder; a refusal leaves ERROR_INVALID_NAME.
bool CheckName(const char* name) {
  if (winpath::IsSafeName(name)) return true;
  SetLastError(ERROR_INVALID_NAME);
  return false;
}

// The folder of an item's description: "Voice\" for names that start with
// a lower-case v, else "Fax\".
std::string ItemDir(const char* item) { return SubDir(item[0] == 'v' ? "Voice" : "Fax"); }

// The first line of a file, at most KX_DESCRIPTION_MAX characters, without
// its line break; stops at a zero byte. False when the file cannot be read.
bool ReadFirstLine(const std::string& windowsPath, char* out) {
  if (out != nullptr) out[0] = '\0';
  FILE* f = fopen(winpath::ToLocal(windowsPath.c_str()).c_str(), "rb");
  if (f == nullptr) return false;
  std::string line;
  int c;
  // The length is tested before fgetc, so the line stops at the limit; out needs
  // KX_DESCRIPTION_MAX + 1 bytes.
  while (line.size() < KX_DESCRIPTION_MAX && (c = fgetc(f)) != EOF && c != '\n' && c != '\0')
    line += static_cast<char>(c);
  fclose(f);
  // Drops the carriage return of a Windows line end: "abc\r\n" gives "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (out != nullptr) memcpy(out, line.c_str(), line.size() + 1);
  return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // write may take just part of the data or be interrupted by a signal, so the loop goes on with
    // the rest.
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Creates the file only when it does not exist and writes the text with its
// terminating zero; a failed write removes the partial file.
bool CreateNewFile(const std::string& windowsPath, const char* text) {
  std::string local = winpath::ToLocal(windowsPath.c_str());
  // O_EXCL makes the existence test and the creation one step, so an existing file is not altered
  // and the unlink below can hit just the file created here.
  int fd = open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ERROR_PATH_NOT_FOUND);
    return false;
  }
  const char* t = text != nullptr ? text : "";
  // "hi" is stored as 3 bytes, a null text as a single zero. Write, fsync and close must all
  // succeed.
  bool ok = WriteAll(fd, t, strlen(t) + 1) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(local.c_str());
    SetLastError(ERROR_WRITE_FAULT);
  }
  return ok;
}

// Replaces the file with one holding the text and its zero, atomically and
// with the old file's access rights.
bool WriteReplacing(const std::string& windowsPath, const char* text) {
  std::string local = winpath::ToLocal(windowsPath.c_str());
  const char* t = text != nullptr ? text : "";
  // The length is given explicitly because a string_view made from t alone would leave out the
  // zero.
  if (!cvfs::WriteFileAtomic(local, std::string_view(t, strlen(t) + 1))) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

bool FileExists(const std::string& windowsPath) {
  DWORD a = GetFileAttributesA(windowsPath.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The next normal file of the current search, or false at its end.
bool NextFile(WIN32_FIND_DATAA& fd, bool first) {
  // With first set, fd already holds the entry from FindFirstFileA and is tested before the search
  // advances. Folders are skipped.
  if (g_search == INVALID_HANDLE_VALUE) return false;
  if (!first && !FindNextFileA(g_search, &fd)) return false;
  while (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    if (!FindNextFileA(g_search, &fd)) return false;
  return true;
}

std::string CutAtDot(const char* name) {
  std::string s = name;
  size_t dot = s.find('.');
  return dot == std::string::npos ? s : s.substr(0, dot);
}

// Shared end of both .rll calls. Not found closes the search and empties the outputs. Otherwise
// the description comes from the .dsc file in the work folder, not in "Export\"; without one it
// stays empty and the result is still 1.
int ExportResult(bool found, const WIN32_FIND_DATAA& fd, char* name, char* description) {
  if (!found) {
    EndSearch();
    if (name != nullptr) name[0] = '\0';
    if (description != nullptr) description[0] = '\0';
    return 0;
  }
  std::string base = CutAtDot(fd.cFileName);
  Copy260(name, base);
  if (description != nullptr) description[0] = '\0';
  if (winpath::IsSafeName(base.c_str())) ReadFirstLine(WorkDir() + base + ".dsc", description);
  return 1;
}

}  // namespace

int GetProgDir(char* pszDir) { return ReadValue("ProgDir", pszDir, nullptr) == 1 ? 1 : 0; }

LONG GetIncludeDir(char* pszDir) {
  LONG status = 0;
  ReadValue("IncludeDir", pszDir, &status);
  return status;
}

void GetHelpDir(char* pszDir) { ReadValue("HelpDir", pszDir, nullptr); }

// Starts a new listing and returns the first full path. The current directory stays at the work
// folder.
int FindFirstEdFile(char* pszPath) {
  EndSearch();
  std::string work = WorkDir();
  SetCurrentDirectoryA(work.c_str());
  WIN32_FIND_DATAA fd;
  g_search = FindFirstFileA((work + "*.ed").c_str(), &fd);
  g_searchKind = SearchKind::Ed;
  if (!NextFile(fd, true)) {
    EndSearch();
    Copy260(pszPath, "");
    return 0;
  }
  Copy260(pszPath, work + fd.cFileName);
  return 1;
}

int FindNextEdFile(char* pszPath) {
  WIN32_FIND_DATAA fd;
  // Without a running .ed search this ends whatever search is open, an .rll one included.
  if (g_searchKind != SearchKind::Ed || !NextFile(fd, false)) {
    EndSearch();
    Copy260(pszPath, "");
    return 0;
  }
  Copy260(pszPath, WorkDir() + fd.cFileName);
  return 1;
}

// Fails when the description already exists; it does not replace it.
int CreateDscFile(const char* pszName, const char* pszText) {
  if (!CheckName(pszName)) return 0;
  std::string work = WorkDir();
  SetCurrentDirectoryA(work.c_str());
  return CreateNewFile(work + pszName + ".dsc", pszText) ? 1 : 0;
}

int DscFileExists(const char* pszName) {
  // Ends a running listing, so do not call this between "first" and "next" calls.
  EndSearch();
  if (!CheckName(pszName)) return 0;
  std::string work = WorkDir();
  SetCurrentDirectoryA(work.c_str());
  return FileExists(work + pszName + ".dsc") ? 1 : 0;
}

// Deletes "<base>.<extension>" for every single extension, compared without
// regard to case; files of other names that merely begin the same way (such
// as "<base>.old.ed", another application's) are kept.
int ReadAppDescription(const char* pszName, char* pszDescription) {
  // Reads the first line of the name's .dsc file in the work folder; deletes nothing.
  if (pszDescription != nullptr) pszDescription[0] = '\0';
  if (!CheckName(pszName)) return 0;
  return ReadFirstLine(WorkDir() + pszName + ".dsc", pszDescription) ? 1 : 0;
}

// Just the base name of pszPath counts; its folder is ignored in favour of the work folder. For
// "bill.ed" the files bill.ed and bill.dsc go, while bill.old.ed stays.
void DeleteAppFiles(const char* pszPath) {
  if (pszPath == nullptr) return;
  char fname[_MAX_FNAME] = "";
  _splitpath(pszPath, nullptr, nullptr, fname, nullptr);
  if (!CheckName(fname)) return;
  std::string work = WorkDir();
  std::string prefix = std::string(fname) + ".";
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((work + prefix + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> victims;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = fd.cFileName;
    if (name.size() <= prefix.size()) continue;
    // Checked again because a wildcard search can also match a file by its short name.
    if (strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
    if (name.find('.', prefix.size()) != std::string::npos) continue;
    victims.push_back(name);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // Deleting waits until the search is closed, so the folder does not change while it is being
  // listed.
  for (const std::string& v : victims) DeleteFileA((work + v).c_str());
}

int CreateExportRll(const char* pszName) {
  if (pszName == nullptr) return 0;
  std::string base = CutAtDot(pszName);
  if (!CheckName(base.c_str())) return 0;
  std::string work = WorkDir();
  // Without an "Export\" folder nothing is copied: a template in whatever
  // folder happens to be current must not become a library there.
  BOOL ok = SetCurrentDirectoryA((work + "Export\\").c_str()) &&
            CopyFileA("rll.tpl", (base + ".rll").c_str(), TRUE);
  // Goes to the work folder whether or not the copy worked. The TRUE above makes CopyFileA refuse
  // an existing library.
  SetCurrentDirectoryA(work.c_str());
  return ok ? 1 : 0;
}

int GetExportRllPath(const char* pszLibrary, char* pszPath) {
  if (pszPath == nullptr) return 0;
  pszPath[0] = '\0';
  if (pszLibrary == nullptr) return 0;
  // Takes what follows the last dot, unlike CutAtDot: "app.fax" gives "Export\fax.rll" under the
  // work folder. A name ending in a dot is refused.
  const char* dot = std::strrchr(pszLibrary, '.');
  const std::string base = dot ? dot + 1 : pszLibrary;
  if (base.empty() || !CheckName(base.c_str())) return 0;
  const std::string path = WorkDir() + "Export\\" + base + ".rll";
  // A path that does not fit is refused rather than cut. Whether the file exists is not tested.
  if (path.size() >= MAX_PATH) return 0;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return 1;
}

int FindFirstExportRll(char* pszName, char* pszDescription) {
  EndSearch();
  std::string work = WorkDir();
  SetCurrentDirectoryA((work + "Export\\").c_str());
  WIN32_FIND_DATAA fd;
  g_search = FindFirstFileA((work + "Export\\*.rll").c_str(), &fd);
  g_searchKind = SearchKind::Rll;
  SetCurrentDirectoryA(work.c_str());
  return ExportResult(NextFile(fd, true), fd, pszName, pszDescription);
}

int FindNextExportRll(char* pszName, char* pszDescription) {
  WIN32_FIND_DATAA fd;
  // fd stays unset when the kind does not match; ExportResult reads it just when found is true.
  bool found = g_searchKind == SearchKind::Rll && NextFile(fd, false);
  return ExportResult(found, fd, pszName, pszDescription);
}

int ReadItemDescription(const char* pszItem, char* pszDescription) {
  EndSearch();
  if (pszDescription != nullptr) pszDescription[0] = '\0';
  // Must come before ItemDir, which reads the first character: "vip" goes to "Voice\", "Vip" to
  // "Fax\".
  if (!CheckName(pszItem)) return 0;
  std::string work = WorkDir();
  std::string folder = ItemDir(pszItem);
  SetCurrentDirectoryA(folder.c_str());
  bool ok = ReadFirstLine(folder + pszItem + ".dsc", pszDescription);
  SetCurrentDirectoryA(work.c_str());
  return ok ? 1 : 0;
}

// Replaces an earlier description; UpdateItemDescription is the variant that requires one.
int WriteItemDescription(const char* pszItem, const char* pszText) {
  EndSearch();
  if (!CheckName(pszItem)) return 0;
  std::string work = WorkDir();
  std::string folder = ItemDir(pszItem);
  SetCurrentDirectoryA(folder.c_str());
  bool ok = WriteReplacing(folder + pszItem + ".dsc", pszText);
  SetCurrentDirectoryA(work.c_str());
  return ok ? 1 : 0;
}

int UpdateItemDescription(const char* pszItem, const char* pszText) {
  EndSearch();
  if (!CheckName(pszItem)) return 0;
  if (!FileExists(ItemDir(pszItem) + pszItem + ".dsc")) return 0;
  return WriteItemDescription(pszItem, pszText);
}

// Unlike the read and write calls, leaves a running search open. The result of the deletion is not
// reported.
void DeleteItemDescription(const char* pszItem) {
  if (!CheckName(pszItem)) return;
  std::string work = WorkDir();
  std::string folder = ItemDir(pszItem);
  SetCurrentDirectoryA(folder.c_str());
  DeleteFileA((folder + pszItem + ".dsc").c_str());
  SetCurrentDirectoryA(work.c_str());
}
