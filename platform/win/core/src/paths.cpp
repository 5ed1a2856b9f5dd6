// Folders of the system, the Windows path mapping, checked names and the
// file helpers the other services share.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <win/files.h>

#include "internal.h"

namespace winimpl {

// Turns Windows paths into local ones and supplies the folders and file helpers that go with it.
// ToLocal picks a root from the form of the path, and Split and Resolve then build the result
// component by component, asking the file system for a name that differs in case alone. Drive
// roots lie under DataDir, which is read from the environment through EnvOr, where an empty
// variable counts as unset. IsSafeName and JoinChecked vet a single file name before it is joined
// to a folder.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string cur;
  size_t i = 0;
  if (path[0] == '/') { cur = "/"; i = 1; }
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (!part.empty()) {
      if (!cur.empty() && cur.back() != '/') cur += '/';
      cur += part;
      if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    i = j + 1;
  }
  struct stat st;
  // mkdir reports EEXIST for a plain file too, so the result is settled by this check.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the read error is saved for the caller.
      int e = errno;
      close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file sits in the target's folder because rename can't cross file systems. For
  // "/x" dir is empty and the name starts with "/.x.tmp".
  std::string tmp = dir + "/." + base + ".tmpXXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced, else the usual ones.
  struct stat st;
  mode_t mode = 0666;
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  else { mode_t mask = umask(0); umask(mask); mode &= ~mask; }
  // mkstemp creates the file with mode 0600, so the mode has to be set; with umask 022 a new file
  // gets 0644.
  fchmod(fd, mode);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      unlink(name.data());
      errno = e;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so that after a crash the name does not lead to a
  // half-written file.
  if (fsync(fd) != 0 || close(fd) != 0) {
    int e = errno;
    unlink(name.data());
    errno = e;
    return false;
  }
  if (rename(name.data(), path.c_str()) != 0) {
    int e = errno;
    unlink(name.data());
    errno = e;
    return false;
  }
  return true;
}

// Waits until the lock is free. If opening or locking fails, fd_ is -1 and the object exists
// without holding the lock.
FileLock::FileLock(const std::string& lockPath) {
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// An executable directly under the root gives an empty string, which still works for callers that
// append "/" and a name. Without a path the result is ".".
std::string ProgramDir() {
  std::string p = ProgramPath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

}  // namespace winimpl

namespace winpath {

using winimpl::EnvOr;

// With HOME=/home/u and no XDG_CONFIG_HOME this is /home/u/.config/corvala. The path is returned
// even when the folder could not be created.
std::string ConfigDir() {
  std::string d = EnvOr("XDG_CONFIG_HOME", EnvOr("HOME", "/tmp") + "/.config") + "/corvala";
  winimpl::MakeDirs(d);
  return d;
}

std::string DataDir() {
  std::string d = EnvOr("XDG_DATA_HOME", EnvOr("HOME", "/tmp") + "/.local/share") + "/corvala";
  winimpl::MakeDirs(d);
  return d;
}

std::string DriveRoot(char drive) {
  char d = static_cast<char>(winimpl::ToLower1252(static_cast<unsigned char>(drive)));
  std::string root = DataDir() + "/drives/" + std::string(1, d);
  if (d >= 'a' && d <= 'z') winimpl::MakeDirs(root);  // a drive's root always exists
  return root;
}

namespace {

bool IsWindowsForm(const std::string& s) {
  return s.find('\\') != std::string::npos ||
         (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0])));
}

// Finds `name` in `dir` without regard to case; empty when absent.
std::string FindFolded(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::vector<std::string> hits;
  while (dirent* e = readdir(d))
    if (winimpl::IEquals(e->d_name, name)) hits.emplace_back(e->d_name);
  closedir(d);
  if (hits.empty()) return {};
  // Several names can differ in case alone, and readdir has no fixed order; sorting makes the
  // choice repeatable. "README" wins over "readme".
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

// Joins components onto a base, resolving "." and ".." (never above the
// base) and each missing component without regard to case.
std::string Resolve(const std::string& base, const std::vector<std::string>& parts, bool clamp) {
  std::vector<std::string> out;
  for (const std::string& p : parts) {
    if (p.empty() || p == ".") continue;
    // With clamp, ".." at the top is dropped, so C:\..\..\x stays inside the drive's root. Without
    // it, ".." is kept and left to the system, which honours symbolic links.
    if (p == ".." && clamp) {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(p);
  }
  std::string cur = base;
  for (const std::string& p : out) {
    std::string next = cur.empty() ? p : (cur == "/" ? "/" + p : cur + "/" + p);
    struct stat st;
    // An exact name wins over a folded one. If neither exists the spelling given is kept, so paths
    // of files still to be created work. lstat lets a dangling link count as present.
    if (p != ".." && lstat(next.c_str(), &st) != 0) {
      std::string folded = FindFolded(cur, p);
      if (!folded.empty()) next = cur.empty() ? folded : (cur == "/" ? "/" + folded : cur + "/" + folded);
    }
    cur = next;
  }
  return cur;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    parts.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

bool IsNulDevice(const std::string& slashed) {
  size_t slash = slashed.rfind('/');
  std::string last = winimpl::Lower(slash == std::string::npos ? slashed : slashed.substr(slash + 1));
  // Covers "c:nul", where no slash parts the drive from the name.
  if (last.size() >= 2 && last[1] == ':' && slash == std::string::npos) last = last.substr(2);
  return last == "nul" || last.rfind("nul.", 0) == 0;
}

}  // namespace

std::string ToLocal(const char* windowsPath) {
  if (!windowsPath) return {};
  std::string s = windowsPath;
  // Has to be read before the backslashes are replaced: "/etc" is a local path, while "\etc"
  // belongs to drive C.
  bool localAbsolute = !s.empty() && s[0] == '/';
  std::replace(s.begin(), s.end(), '\\', '/');
  if (s.empty()) return s;
  if (IsNulDevice(s)) return "/dev/null";
  // Resolve drops a closing slash, so it is noted here and put back at the end.
  bool trailing = s.size() > 1 && s.back() == '/';
  std::string result;
  if (localAbsolute) {
    result = Resolve("/", Split(s.substr(1)), false);
  } else if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    // C:foo and C:\foo give the same result, as no current folder is kept per drive.
    result = Resolve(DriveRoot(s[0]), Split(s.substr(2)), true);
  } else if (s.rfind("//", 0) == 0) {
    // Must come before the test for one leading slash, which this form passes too. \\server\share
    // becomes drives/unc/server/share under DataDir.
    result = Resolve(DataDir() + "/drives/unc", Split(s.substr(2)), true);
  } else if (s[0] == '/') {
    result = Resolve(DriveRoot('c'), Split(s.substr(1)), true);
  } else {
    std::string r = Resolve("", Split(s), false);
    result = r.empty() ? std::string(".") : r;
  }
  if (trailing && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

std::string RuntimeDir() {
  const char* q = std::getenv("QRB");
  if (q && *q) {
    std::string v = q;
    // A value in local form is taken as written, without the case-insensitive search.
    std::string local = IsWindowsForm(v) ? ToLocal(v.c_str()) : v;
    while (local.size() > 1 && local.back() == '/') local.pop_back();
    return local;
  }
  return DataDir();
}

std::string IncludeDir() {
  const char* k = std::getenv("KXSCE_INCLUDE");
  if (k && *k) {
    std::string v = k;
    std::string local = IsWindowsForm(v) ? ToLocal(v.c_str()) : v;
    while (local.size() > 1 && local.back() == '/') local.pop_back();
    return local;
  }
  return RuntimeDir() + "/include";
}

bool IsSafeName(const char* name, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!name || !*name) return fail("The name is empty.");
  std::string n = name;
  if (n.size() > 255) return fail("The name \"" + n.substr(0, 40) + "...\" is longer than 255 characters.");
  // ".." is refused anywhere, so "a..b" fails as well.
  if (n == "." || n.find("..") != std::string::npos)
    return fail("The name \"" + n + "\" must not contain \"..\".");
  for (unsigned char c : n) {
    if (c < 32 || c == 127) return fail("The name \"" + n + "\" contains a control character.");
    if (c == '/' || c == '\\' || c == ':')
      return fail("The name \"" + n + "\" must not contain a folder separator ('/', '\\' or ':').");
    if (c == '*' || c == '?') return fail("The name \"" + n + "\" must not contain a wildcard ('*' or '?').");
  }
  if (error) error->clear();
  return true;
}

bool JoinChecked(const std::string& windowsDir, const char* name, std::string& out, std::string* error) {
  if (!IsSafeName(name, error)) return false;
  out = windowsDir;
  // C:\data and a.txt give C:\data\a.txt; an empty folder gives the bare name.
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return true;
}

namespace {
bool MatchFrom(const unsigned char* p, const unsigned char* n) {
  // Iterative matching with one backtrack point for the last '*'.
  const unsigned char* star = nullptr;
  const unsigned char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = ++p;
      resume = n;
    } else if (*p == '?' || (*p && winimpl::ToLower1252(*p) == winimpl::ToLower1252(*n))) {
      ++p;
      ++n;
    } else if (star) {
      // Lets the last '*' take one more character and tries again. Pattern "*ab" on "aab": 'b'
      // fails against the second 'a', so matching restarts there and succeeds.
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}
}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  std::string pat = pattern;
  if (pat == "*" || pat == "*.*") return true;
  auto m = [](const std::string& p, const char* n) {
    return MatchFrom(reinterpret_cast<const unsigned char*>(p.c_str()),
                     reinterpret_cast<const unsigned char*>(n));
  };
  if (m(pat, name)) return true;
  // Patterns ending in ".*" or "." get a second try for names without a dot: "read*.*" on "readme"
  // is retried as "read*".
  bool noDot = std::strchr(name, '.') == nullptr;
  // "name.*" also matches "name"; "name." matches only "name".
  if (noDot && pat.size() >= 2 && pat.compare(pat.size() - 2, 2, ".*") == 0 && m(pat.substr(0, pat.size() - 2), name))
    return true;
  if (noDot && !pat.empty() && pat.back() == '.' && m(pat.substr(0, pat.size() - 1), name)) return true;
  return false;
}

}  // namespace winpath
