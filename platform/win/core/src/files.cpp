// File search, copy, move, delete, folders, attributes and temporary files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <win/files.h>
#include <win/text.h>

#include "internal.h"

using winimpl::ErrorFromErrno;

namespace {

// One match with the status it had when the search began; later changes to the file do not show.
struct FindEntry {
  std::string name;
  struct stat st;
};

// What a search handle stands for: the complete, sorted list of matches, taken once by
// FindFirstFileA and then only read by FindNextFileA.
struct FindState : winimpl::Object {
  FindState() : Object(Kind::Find) {}
  std::vector<FindEntry> entries;
  // Index of the entry to hand out next; equal to the size of entries when the search is used up.
  size_t next = 0;
};

// The added seconds lie between 1601 and 1970, so Unix time 0 gives 116444736000000000. A time
// before 1970 wraps in the unsigned cast and wraps back in the sum, so dates from 1601 on come out
// right.
void ToFileTime(const timespec& ts, FILETIME& ft) {
  // 100-ns intervals since 1601-01-01.
  unsigned long long v = (static_cast<unsigned long long>(ts.tv_sec) + 11644473600ULL) * 10000000ULL +
                         static_cast<unsigned long long>(ts.tv_nsec) / 100;
  ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
}

// Read-only follows the owner's write bit alone, whoever runs the program: a file of mode 0444
// gives ARCHIVE | READONLY.
DWORD Attributes(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

void Fill(const FindEntry& e, WIN32_FIND_DATAA& d) {
  // Clears the fields that are not set below, so no stale data of the caller remains in them.
  std::memset(&d, 0, sizeof d);
  d.dwFileAttributes = Attributes(e.st);
  ToFileTime(e.st.st_ctim, d.ftCreationTime);
  ToFileTime(e.st.st_atim, d.ftLastAccessTime);
  ToFileTime(e.st.st_mtim, d.ftLastWriteTime);
  // Folders report size 0, not the size of their directory data. A file of 5 GiB (0x140000000)
  // splits into high 1 and low 0x40000000.
  unsigned long long size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<unsigned long long>(e.st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  lstrcpynA(d.cFileName, e.name.c_str(), MAX_PATH);
}

// Splits a Windows path into its folder (with the separator) and last part.
void SplitLast(const std::string& path, std::string& dir, std::string& last) {
  size_t cut = path.find_last_of("\\/");
  // A drive without a separator ends at its colon: "C:*.txt" gives the folder "C:" and the last
  // part "*.txt".
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  if (cut == std::string::npos) {
    dir.clear();
    last = path;
  } else {
    dir = path.substr(0, cut + 1);
    last = path.substr(cut + 1);
  }
}

// lstat does not follow links, so a dangling link counts as existing and its name as taken. Any
// lstat error counts as absent.
bool Exists(const std::string& local) {
  struct stat st;
  return lstat(local.c_str(), &st) == 0;
}

// Lets a function set the error and return in one statement; the false becomes FALSE in those that
// return BOOL.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool HasWildcard(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

}  // namespace

// Reads the whole folder at once, keeps the names that match the last part of the pattern, sorts
// them and delivers the first. Wildcards are matched in the last part only; the folder part is
// taken literally by opendir.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data || !*pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string dir, last;
  SplitLast(pattern, dir, last);
  std::string localDir = dir.empty() ? std::string(".") : winpath::ToLocal(dir.c_str());
  if (last.empty()) last.assign(1, '*');  // "dir\" lists nothing on Windows; be lenient
  DIR* d = opendir(localDir.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto* state = new FindState;
  while (dirent* e = readdir(d)) {
    if (!winpath::WildcardMatch(last.c_str(), e->d_name)) continue;
    // A name that cannot fit cFileName is left out, since a cut name would not open the file.
    if (std::strlen(e->d_name) >= MAX_PATH) continue;
    FindEntry fe;
    fe.name = e->d_name;
    // The root is replaced by an empty text so that its entries get one slash: "/etc", not
    // "//etc".
    std::string full = (localDir == "/" ? "" : localDir) + "/" + fe.name;
    if (stat(full.c_str(), &fe.st) != 0) continue;  // dangling link
    state->entries.push_back(std::move(fe));
  }
  closedir(d);
  // readdir has no defined order. Names that differ only in case compare equal in lstrcmpiA, so
  // their bytes decide; "A.txt" and "a.txt" thus come in the same order each time.
  std::sort(state->entries.begin(), state->entries.end(), [](const FindEntry& a, const FindEntry& b) {
    int c = lstrcmpiA(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  // No handle exists yet, so the state must be deleted here.
  if (state->entries.empty()) {
    delete state;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Fill(state->entries[0], *data);
  // Entry 0 has just been delivered, so FindNextFileA goes on with entry 1.
  state->next = 1;
  SetLastError(ERROR_SUCCESS);
  return winimpl::AddHandle(state);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  auto* state = winimpl::Lookup<FindState>(h, winimpl::Object::Kind::Find);
  if (!state || !data) return Fail(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  // The index stays put here, so further calls give the same answer; callers tell the normal end
  // from a failure by this error code.
  if (state->next >= state->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  Fill(state->entries[state->next++], *data);
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  // The kind is checked first so that a handle of another kind is not closed by mistake.
  if (!winimpl::Lookup<FindState>(h, winimpl::Object::Kind::Find)) return FALSE;
  return CloseHandle(h);
}

// Reads the source into memory completely, then takes one of two ways: replacing the target, or
// creating it only if the name is still free.
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  std::string src = winpath::ToLocal(from), dst = winpath::ToLocal(to);
  if (HasWildcard(from) || HasWildcard(to)) return Fail(ERROR_INVALID_NAME);
  struct stat st;
  if (stat(src.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // An early answer that saves reading the file; the link call further down makes the binding
  // decision.
  if (failIfExists && Exists(dst)) return Fail(ERROR_FILE_EXISTS);
  std::string data;
  if (!winimpl::ReadWholeFile(src, data)) return Fail(ErrorFromErrno(errno));
  if (!failIfExists) {
    if (!cvfs::WriteFileAtomic(dst, data)) return Fail(ErrorFromErrno(errno));
    return TRUE;
  }
  // Write beside the target, then link it into place: fails if it appeared.
  cvfs::AtomicFile file;
  if (!file.Open(dst)) return Fail(ErrorFromErrno(errno));
  int err = 0;
  // In this chain each step runs only if the ones before succeeded. The comma expression saves
  // errno at the failing step, before Abort can change it, and yields false.
  bool ok = fchmod(fileno(file.stream()), st.st_mode & 0777) == 0 || (err = errno, false);
  ok = ok && (file.Write(data) || (err = errno, false));
  // Must come before fsync, which only covers what has already left the stdio buffer.
  ok = ok && (std::fflush(file.stream()) == 0 || (err = errno, false));
  ok = ok && (fsync(fileno(file.stream())) == 0 || (err = errno, false));
  // link refuses an existing name with EEXIST, where rename would replace it, so a target that
  // appeared since the check above is kept.
  ok = ok && (link(file.temp().c_str(), dst.c_str()) == 0 || (err = errno, false));
  file.Abort();  // the temporary name goes; a linked copy stays as the target
  if (!ok) return Fail(err == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(err));
  // Finds the folder whose new entry is to be synced: "/a/b" gives "/a", "/b" gives "/" and "b"
  // gives ".".
  size_t slash = dst.find_last_of('/');
  cvfs::SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : dst.substr(0, slash));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  if (HasWildcard(path)) return Fail(ERROR_INVALID_NAME);
  std::string local = winpath::ToLocal(path);
  // With enough rights, unlink would remove the device node itself.
  if (local == "/dev/null") return Fail(ERROR_ACCESS_DENIED);
  struct stat st;
  // lstat looks at the link itself, so a link to a folder passes the next test and is removed like
  // a file, its target untouched.
  if (lstat(local.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(local.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  if (HasWildcard(from) || HasWildcard(to)) return Fail(ERROR_INVALID_NAME);
  std::string src = winpath::ToLocal(from), dst = winpath::ToLocal(to);
  if (!Exists(src)) return Fail(ERROR_FILE_NOT_FOUND);
  if (Exists(dst)) return Fail(ERROR_ALREADY_EXISTS);
  // RENAME_NOREPLACE makes the check and the rename one step; a plain rename would silently
  // replace a target created after the Exists test.
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (errno != EXDEV) return Fail(ErrorFromErrno(errno));
  // Another file system: copy, then remove the original.
  if (!CopyFileA(from, to, TRUE)) return FALSE;
  // The original goes only after the copy is in place, so a failure on the way leaves at least one
  // complete file. Folders do not get here, because CopyFileA refuses them.
  if (unlink(src.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path || !*path) return Fail(ERROR_INVALID_PARAMETER);
  if (HasWildcard(path)) return Fail(ERROR_INVALID_NAME);
  std::string local = winpath::ToLocal(path);
  while (local.size() > 1 && local.back() == '/') local.pop_back();
  // Creates the last folder only; a missing parent shows as ENOENT and is reported as a path
  // error. The umask narrows the mode.
  if (mkdir(local.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(ErrorFromErrno(errno));
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  std::string local = winpath::ToLocal(path);
  // rmdir removes only an empty folder.
  if (rmdir(local.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(winpath::ToLocal(path).c_str(), &st) != 0) {
    // ENOTDIR means that a file stands where the path needs a folder, as in "a.txt\b".
    SetLastError(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return Attributes(st);
}

// Only the read-only bit has an effect; other attributes are accepted and ignored. Setting it
// takes write permission from everyone, clearing it gives it back to the owner alone: 0664 becomes
// 0444 and then 0644.
BOOL SetFileAttributesA(LPCSTR path, DWORD attrs) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  std::string local = winpath::ToLocal(path);
  struct stat st;
  if (stat(local.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
  mode_t mode = st.st_mode & 07777;
  if (attrs & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(0222);
  else mode |= S_IWUSR;
  if (chmod(local.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) {
    SetLastError(ErrorFromErrno(errno));
    return 0;
  }
  DWORD n = static_cast<DWORD>(std::strlen(buf));
  // Too small a buffer gives the size needed with the zero, success the length without it: for
  // "/tmp" a size of 4 returns 5, a size of 5 copies and returns 4. A result below size therefore
  // means success.
  if (!buffer || size <= n) return n + 1;
  std::memcpy(buffer, buf, n + 1);
  return n;
}

// The current folder belongs to the whole process, so this changes what relative paths mean in
// every thread.
BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || !*path) return Fail(ERROR_INVALID_PARAMETER);
  if (chdir(winpath::ToLocal(path).c_str()) != 0)
    return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  std::string t = winimpl::EnvOr("TMPDIR", "/tmp");
  // The closing slash lets callers append a file name directly.
  if (t.back() != '/') t += '/';
  DWORD n = static_cast<DWORD>(t.size());
  if (!buffer || size <= n) return n + 1;
  std::memcpy(buffer, t.c_str(), n + 1);
  return n;
}

namespace winfile {
// Leaves an empty file behind, which reserves the name; the caller has to delete it.
bool CreateTempFile(const char* folder, const char* prefix, std::string* path) {
  std::string dir;
  if (folder && *folder) {
    dir = winpath::ToLocal(folder);
  } else {
    char buf[4096];
    GetTempPathA(sizeof buf, buf);
    dir = buf;
  }
  std::string pre = prefix ? prefix : "";
  if (!pre.empty() && !winpath::IsSafeName(pre.c_str())) return Fail(ERROR_INVALID_NAME);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::string tmpl = dir + pre + "XXXXXX";
  // mkstemp writes the chosen name over the six X, which must come last, so it needs a writable,
  // zero-terminated copy.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  int fd = mkstemp(name.data());  // new file, mode 0600, never an existing one
  if (fd < 0) return Fail(ErrorFromErrno(errno));
  close(fd);
  if (path) *path = name.data();
  return true;
}
}  // namespace winfile

namespace {
// Copies the range [begin, end), cut to max - 1 characters and terminated. A null out skips that
// part; max must be at least 1.
void CopyPart(char* out, size_t max, const char* begin, const char* end) {
  if (!out) return;
  size_t n = std::min(static_cast<size_t>(end - begin), max - 1);
  std::memcpy(out, begin, n);
  out[n] = 0;
}
}  // namespace

// "C:\a.b\c.tar.gz" splits into "C:", "\a.b\", "c.tar" and ".gz". Each output may be null; the
// others must have room for their _MAX_ size.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (!path) path = "";
  const char* p = path;
  const char* end = path + std::strlen(path);
  if (end - p >= 2 && p[1] == ':') {
    CopyPart(drive, _MAX_DRIVE, p, p + 2);
    p += 2;
  } else {
    // An empty range, so the drive becomes an empty text instead of staying unset.
    CopyPart(drive, _MAX_DRIVE, p, p);
  }
  const char* lastSep = nullptr;
  for (const char* q = p; q < end; ++q)
    if (*q == '\\' || *q == '/') lastSep = q;
  const char* nameStart = lastSep ? lastSep + 1 : p;
  CopyPart(dir, _MAX_DIR, p, nameStart);
  // Searched only behind the last separator, so a dot in a folder name starts no extension. A name
  // like ".profile" is all extension.
  const char* dot = nullptr;
  for (const char* q = nameStart; q < end; ++q)
    if (*q == '.') dot = q;
  if (!dot) dot = end;
  CopyPart(fname, _MAX_FNAME, nameStart, dot);
  CopyPart(ext, _MAX_EXT, dot, end);
}

// Joins the parts and adds a missing colon, backslash or dot: "C", "a", "f", "txt" give
// "C:a\f.txt". Null or empty parts are left out.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  if (!path) return;
  std::string s;
  if (drive && *drive) {
    // Only the letter is used, so "C" and "C:" do the same.
    s += drive[0];
    s += ':';
  }
  if (dir && *dir) {
    s += dir;
    if (s.back() != '\\' && s.back() != '/') s += '\\';
  }
  if (fname) s += fname;
  if (ext && *ext) {
    if (*ext != '.') s += '.';
    s += ext;
  }
  // path needs room for _MAX_PATH characters; a longer result is cut to leave space for the zero.
  if (s.size() >= _MAX_PATH) s.resize(_MAX_PATH - 1);
  std::memcpy(path, s.c_str(), s.size() + 1);
}
