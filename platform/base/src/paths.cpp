// Folders of the system, the Windows path mapping and checked names.
#include <corvala/paths.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <corvala/atomicfile.h>
#include <corvala/cp1252.h>

namespace cvfs {

// A variable that is set but empty counts as unset, so the fallback is used in both cases.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

// Reads the link /proc/self/exe. readlink writes no terminating null, so the string is built from
// the returned length; a failed read gives an empty path, which ProgramDir turns into ".".
std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramDir() {
  std::string p = ProgramPath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

}  // namespace cvfs

namespace winpath {

using cvfs::EnvOr;

namespace {
// Each char passes through unsigned char because bytes from 0x80 up are negative where char is
// signed, and the cp1252 table is indexed by byte value.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(cp1252::ToLower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// With neither XDG_CONFIG_HOME nor HOME set this is /tmp/.config/corvala. The folder is created on
// the way, so callers can open files in it directly.
std::string ConfigDir() {
  std::string d = EnvOr("XDG_CONFIG_HOME", EnvOr("HOME", "/tmp") + "/.config") + "/corvala";
  cvfs::MakeDirs(d);
  return d;
}

std::string DataDir() {
  std::string d = EnvOr("XDG_DATA_HOME", EnvOr("HOME", "/tmp") + "/.local/share") + "/corvala";
  cvfs::MakeDirs(d);
  return d;
}

// The letter is lowered first, so "C:" and "c:" share the one folder drives/c under DataDir.
std::string DriveRoot(char drive) {
  char d = static_cast<char>(cp1252::ToLower(static_cast<unsigned char>(drive)));
  std::string root = DataDir() + "/drives/" + std::string(1, d);
  if (d >= 'a' && d <= 'z') cvfs::MakeDirs(root);  // a drive's root always exists
  return root;
}

namespace {

// Any backslash, or a letter followed by a colon, marks the Windows form. RuntimeDir and
// IncludeDir use this to leave plain local paths as they were given.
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
    if (cp1252::IEquals(e->d_name, name)) hits.emplace_back(e->d_name);
  closedir(d);
  if (hits.empty()) return {};
  // readdir gives no fixed order, so the hits are sorted to make the choice repeatable: with both
  // "Readme" and "README" present, "README" comes first by byte value.
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

// Joins components onto a base, resolving "." and ".." (never above the
// base) and each missing component without regard to case.
std::string Resolve(const std::string& base, const std::vector<std::string>& parts, bool clamp) {
  // With clamp, ".." is resolved on the text alone and is dropped once nothing is left to pop:
  // "Foo", "..", "..", "bar" under a drive root gives root/bar. Without clamp ".." stays in the
  // path, for the file system to follow.
  std::vector<std::string> out;
  for (const std::string& p : parts) {
    if (p.empty() || p == ".") continue;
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
    // An exact name wins over a folded one, and lstat lets a dangling link count as present. A
    // component found in neither way keeps the caller's spelling, so a path to a file yet to be
    // created still comes out usable.
    if (p != ".." && lstat(next.c_str(), &st) != 0) {
      std::string folded = FindFolded(cur, p);
      if (!folded.empty()) next = cur.empty() ? folded : (cur == "/" ? "/" + folded : cur + "/" + folded);
    }
    cur = next;
  }
  return cur;
}

// Empty parts are kept: "a//b" gives "a", "", "b", and empty input gives one empty part. Resolve
// skips them, so doubled or trailing slashes do no harm there.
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

// Expects backslashes already turned to slashes. Only the last component counts, in any case and
// with any extension: "c:/dir/Nul.txt" matches, and so does "c:nul", whose drive prefix is cut off
// first.
bool IsNulDevice(const std::string& slashed) {
  size_t slash = slashed.rfind('/');
  std::string last = Lower(slash == std::string::npos ? slashed : slashed.substr(slash + 1));
  if (last.size() >= 2 && last[1] == ':' && slash == std::string::npos) last = last.substr(2);
  return last == "nul" || last.rfind("nul.", 0) == 0;
}

}  // namespace

// Maps a Windows path to a local one. Drive, UNC and rooted forms land under DataDir()/drives and
// cannot climb out with ".."; a path that starts with a real '/' is taken as local already.
std::string ToLocal(const char* windowsPath) {
  if (!windowsPath) return {};
  std::string s = windowsPath;
  // Must be read before the backslashes are replaced; afterwards "\foo" on drive C and the local
  // "/foo" would look the same.
  bool localAbsolute = !s.empty() && s[0] == '/';
  std::replace(s.begin(), s.end(), '\\', '/');
  if (s.empty()) return s;
  if (IsNulDevice(s)) return "/dev/null";
  bool trailing = s.size() > 1 && s.back() == '/';
  std::string result;
  if (localAbsolute) {
    result = Resolve("/", Split(s.substr(1)), false);
  } else if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
    // What follows the colon is taken from the drive's root, so "C:foo" and "C:\foo" give the same
    // path.
    result = Resolve(DriveRoot(s[0]), Split(s.substr(2)), true);
  } else if (s.rfind("//", 0) == 0) {
    // This test has to precede the single-slash one, which would also accept it. "\\srv\share\f"
    // becomes drives/unc/srv/share/f.
    result = Resolve(DataDir() + "/drives/unc", Split(s.substr(2)), true);
  } else if (s[0] == '/') {
    result = Resolve(DriveRoot('c'), Split(s.substr(1)), true);
  } else {
    std::string r = Resolve("", Split(s), false);
    result = r.empty() ? std::string(".") : r;
  }
  // Split and Resolve lose a final slash, so it is put back for callers that append a file name to
  // the result.
  if (trailing && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

// QRB overrides DataDir when it is not empty. Trailing slashes are stripped down to a lone "/", so
// that callers can append "/include" and the like.
std::string RuntimeDir() {
  const char* q = std::getenv("QRB");
  if (q && *q) {
    std::string v = q;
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

// Accepts a single file name, not a path. On refusal the reason goes to error; on success error is
// cleared. error may be null.
bool IsSafeName(const char* name, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!name || !*name) return fail("The name is empty.");
  std::string n = name;
  if (n.size() > 255) return fail("The name \"" + n.substr(0, 40) + "...\" is longer than 255 characters.");
  // ".." is refused anywhere in the name, so "a..b" fails too.
  if (n == "." || n.find("..") != std::string::npos)
    return fail("The name \"" + n + "\" must not contain \"..\".");
  // The unsigned type matters: as signed chars, bytes from 0x80 up would compare below 32 and
  // accented letters would be taken for control characters.
  for (unsigned char c : n) {
    if (c < 32 || c == 127) return fail("The name \"" + n + "\" contains a control character.");
    if (c == '/' || c == '\\' || c == ':')
      return fail("The name \"" + n + "\" must not contain a folder separator ('/', '\\' or ':').");
    if (c == '*' || c == '?') return fail("The name \"" + n + "\" must not contain a wildcard ('*' or '?').");
  }
  // A device's name names the device whatever the folder or extension
  // ("NUL" is the null device here too).
  {
    // The name is cut at its first dot and trailing spaces are dropped, so "nul .txt" is compared
    // as "NUL".
    std::string base = n.substr(0, n.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    bool device = false;
    for (const char* d : kDevices) device = device || base == d;
    // Covers COM1 to COM9 and LPT1 to LPT9; "COM10" has five characters and stays an ordinary
    // name.
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
        base[3] <= '9')
      device = true;
    if (device) return fail("The name \"" + n + "\" is the name of a device.");
  }
  if (error) error->clear();
  return true;
}

// The name is checked before out is touched, so a refusal leaves out as it was. An empty folder
// yields the bare name, and a separator is added only where the folder lacks one.
bool JoinChecked(const std::string& windowsDir, const char* name, std::string& out, std::string* error) {
  if (!IsSafeName(name, error)) return false;
  out = windowsDir;
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += name;
  return true;
}

namespace {
// Example: "a*bc" against "abbc". After the star, "b" matches but "c" meets the second "b", so the
// pattern returns to "bc" and the name resumes one character later, where both run out together.
// One backtrack point is enough because a later star can absorb whatever an earlier one could have
// taken.
bool MatchFrom(const unsigned char* p, const unsigned char* n) {
  // Iterative matching with one backtrack point for the last '*'.
  const unsigned char* star = nullptr;
  const unsigned char* resume = nullptr;
  while (*n) {
    // Tested before the literal comparison, so that a '*' in the name cannot use up the pattern's
    // star. The star first matches nothing and grows by one character on each retry.
    if (*p == '*') {
      star = ++p;
      resume = n;
    } else if (*p == '?' || (*p && cp1252::ToLower(*p) == cp1252::ToLower(*n))) {
      ++p;
      ++n;
    } else if (star) {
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
  // "*.*" is answered here because the plain matcher would demand a dot in the name.
  if (pat == "*" || pat == "*.*") return true;
  auto m = [](const std::string& p, const char* n) {
    return MatchFrom(reinterpret_cast<const unsigned char*>(p.c_str()),
                     reinterpret_cast<const unsigned char*>(n));
  };
  if (m(pat, name)) return true;
  bool noDot = std::strchr(name, '.') == nullptr;
  // "name.*" also matches "name"; "name." matches only "name".
  if (noDot && pat.size() >= 2 && pat.compare(pat.size() - 2, 2, ".*") == 0 && m(pat.substr(0, pat.size() - 2), name))
    return true;
  // For example "read*." accepts "readme" but not "read.me".
  if (noDot && !pat.empty() && pat.back() == '.' && m(pat.substr(0, pat.size() - 1), name)) return true;
  return false;
}

}  // namespace winpath
