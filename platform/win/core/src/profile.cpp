// Profile (INI) files.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>
#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <win/errors.h>
#include <win/files.h>
#include <win/profile.h>

#include "internal.h"

using winimpl::IEquals;

namespace {

// Takes off blanks and tabs only; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Takes off one pair of equal quotes, so "'a'" becomes 'a'. A single quote character is too short
// to be a pair and stays.
std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

using winimpl::FileSeen;

// Guards the caches of both ProfilePath and Load. It is not recursive, so neither may be called
// while it is held.
std::mutex& CacheMutex() {
  static auto* m = new std::mutex;
  return *m;
}

// The local path of a profile file name. A name without a folder is the
// settings folder's file of that name in any case; the folder's names are
// listed again only when it has changed.
std::string ProfilePath(LPCSTR fileName) {
  std::string name = fileName ? fileName : "WIN.INI";
  if (name.find_first_of("\\/:") != std::string::npos) return winpath::ToLocal(name.c_str());
  std::string dir = winpath::ConfigDir();
  struct Listing {
    FileSeen seen;
    std::vector<std::string> names;
  };
  static auto* listings = new std::map<std::string, Listing>;
  struct stat st;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> guard(CacheMutex());
    Listing& l = (*listings)[dir];
    // The names are copied out, so that the search below runs without the mutex.
    if (FileSeen::Stat(dir, st) && l.seen.Same(st)) {
      names = l.names;
    } else if (DIR* d = opendir(dir.c_str())) {
      // Taken before the names are read, so that a change made during the listing shows as a
      // change at the next call.
      const bool stated = FileSeen::Stat(dir, st);
      while (dirent* e = readdir(d)) names.push_back(e->d_name);
      closedir(d);
      l.names = names;
      if (stated) l.seen.Take(st);
      else l.seen.valid = false;
    } else {
      l.seen.valid = false;
    }
  }
  // Several names may differ only in case, and readdir has no fixed order. Taking the first by
  // byte value keeps the choice stable: "App.ini" wins over "app.ini". Without a match the name is
  // used as given, which lets a writer create the file.
  std::string hit;
  for (const std::string& n : names)
    if (IEquals(n, name) && (hit.empty() || std::strcmp(n.c_str(), hit.c_str()) < 0)) hit = n;
  if (!hit.empty()) name = hit;
  return dir + "/" + name;
}

// One line of the file. Only text is written back, so a changed name or value must be put into
// text as well. Comments, blank lines and lines without "=" have both flags false and survive a
// rewrite through text.
struct Line {
  std::string text;
  // Parsed form.
  bool section = false;
  bool entry = false;
  std::string name;   // section or key name
  std::string value;  // trimmed, quotes kept
};

std::vector<Line> ParseLines(const std::string& data) {
  std::vector<Line> lines;
  size_t i = 0;
  while (i < data.size()) {
    // The last line may lack a line end, and a final line end does not add an empty line: "a\n"
    // gives one line.
    size_t j = data.find('\n', i);
    std::string t = data.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? data.size() : j + 1;
    if (!t.empty() && t.back() == '\r') t.pop_back();
    Line l;
    l.text = t;
    std::string s = Trim(t);
    if (!s.empty() && s[0] == '[') {
      // Without a closing bracket the rest of the line is the name, so "[abc" opens section abc.
      // Text behind the bracket is ignored.
      size_t close = s.find(']');
      l.section = true;
      l.name = Trim(s.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!s.empty() && s[0] != ';') {
      // The first "=" divides the line: "a=b=c" has the name a and the value b=c.
      size_t eq = s.find('=');
      if (eq != std::string::npos) {
        l.entry = true;
        l.name = Trim(s.substr(0, eq));
        l.value = Trim(s.substr(eq + 1));
      }
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

// The file's lines; a file read before and not changed since is not read
// and parsed again (the designer reads its settings a key at a time).
bool Load(const std::string& path, std::vector<Line>& lines) {
  struct Parsed {
    FileSeen seen;
    std::vector<Line> lines;
  };
  static auto* files = new std::map<std::string, Parsed>;
  struct stat st;
  // On failure lines is left alone. The write functions then look at errno to tell a file that
  // does not exist yet from one that cannot be read.
  if (!FileSeen::Stat(path, st)) return false;
  std::lock_guard<std::mutex> guard(CacheMutex());
  Parsed& p = (*files)[path];
  if (p.seen.Same(st)) {
    // Callers get a copy, so their edits do not reach the cache even when the write fails
    // afterwards.
    lines = p.lines;
    return true;
  }
  std::string data;
  if (!winimpl::ReadWholeFile(path, data)) {
    p.seen.valid = false;
    return false;
  }
  lines = ParseLines(data);
  // The times read before the contents: a change while reading shows as a
  // change at the next read.
  p.lines = lines;
  p.seen.Take(st);
  return true;
}

// Index range [begin, end) of the section's body; false when absent.
// Names are compared trimmed, as the file's own names are read trimmed.
bool FindSection(const std::vector<Line>& lines, const std::string& section, size_t& header, size_t& end) {
  std::string name = Trim(section);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].section || !IEquals(lines[i].name, name)) continue;
    header = i;
    end = i + 1;
    while (end < lines.size() && !lines[end].section) ++end;
    return true;
  }
  return false;
}

// The result counts the characters without the final zero. "abcdef" with size 4 stores "abc" and
// returns 3.
DWORD CopyText(const std::string& s, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of zero-terminated texts with a final zero; cut to fit.
DWORD CopyList(const std::vector<std::string>& items, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  // The items "a" and "bc" take 5 characters with their zeros, plus 1 for the end of the list.
  // With size 6 all is copied and the result is 5.
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = 0;
    // An empty list still gets two zeros where they fit, for readers that look for a double zero.
    if (all.empty() && size > 1) out[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  // Cut lists keep room for two zeros. In the example above, size 5 copies "a", its zero and "b",
  // and returns 3.
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

// Each line ends with CR LF, whatever line ends the file had before.
std::string Serialize(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) out += l.text + "\r\n";
  return out;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// One lock file serves all profile files; both write functions take it before they load, so that
// reading, changing and writing belong together.
std::string LockPath() { return winpath::ConfigDir() + "/.profile.lock"; }

}  // namespace

// A null section lists the section names and a null key lists the keys of the section, both
// through CopyList. Otherwise the first matching key wins.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size,
                               LPCSTR fileName) {
  std::vector<Line> lines;
  bool loaded = Load(ProfilePath(fileName), lines);
  if (!section) {
    std::vector<std::string> names;
    for (const Line& l : lines)
      if (l.section) names.push_back(l.name);
    return CopyList(names, out, size);
  }
  size_t header = 0, end = 0;
  bool found = loaded && FindSection(lines, section, header, end);
  if (!key) {
    std::vector<std::string> keys;
    if (found)
      for (size_t i = header + 1; i < end; ++i)
        if (lines[i].entry) keys.push_back(lines[i].name);
    return CopyList(keys, out, size);
  }
  if (found)
    for (size_t i = header + 1; i < end; ++i)
      if (lines[i].entry && IEquals(lines[i].name, Trim(key))) {
        // The last error tells a value that was found, even an empty one, from the default used
        // below.
        SetLastError(ERROR_SUCCESS);
        return CopyText(Unquote(lines[i].value), out, size);
      }
  std::string d = def ? def : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyText(d, out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR fileName) {
  char buf[64];
  // A marker as default tells a missing key from one whose text is no number: the first gives def,
  // the second 0.
  const char kMissing[] = "\x01missing";
  GetPrivateProfileStringA(section, key, kMissing, buf, sizeof buf, fileName);
  if (std::strcmp(buf, kMissing) == 0) return static_cast<UINT>(def);
  // An optional '-', then decimal digits or "0x" and hex digits, as far as
  // they go; the value is taken modulo 2^32.
  std::string_view t(buf);
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.remove_prefix(1);
  int base = 10;
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  // Reading stops at the first other character, so "12abc" gives 12.
  size_t digits = 0;
  while (digits < t.size() && (base == 16 ? std::isxdigit(static_cast<unsigned char>(t[digits]))
                                          : t[digits] >= '0' && t[digits] <= '9'))
    ++digits;
  // Eight digits at a time, so that any run of them wraps as it would
  // digit by digit.
  unsigned long long v = 0;
  for (size_t at = 0; at < digits; at += 8) {
    std::string_view chunk = t.substr(at, std::min<size_t>(8, digits - at));
    unsigned long long part = 0, scale = 1;
    cnum::ParseUInt(chunk, part, base);
    for (size_t k = 0; k < chunk.size(); ++k) scale *= static_cast<unsigned>(base);
    // "4294967297" is read as 42949672 and 97: 42949672 * 100 + 97 is 2^32 + 1, which leaves 1. v
    // must be cut to 32 bits in each round: the scale is at most 16^8 = 2^32, so the sum just fits
    // into 64 bits.
    v = (v * scale + part) & 0xFFFFFFFFULL;
  }
  UINT r = static_cast<UINT>(v & 0xFFFFFFFFULL);
  // Unsigned subtraction gives the two's complement, so "-5" returns 4294967291, which is -5 as an
  // INT.
  return neg ? static_cast<UINT>(0u - r) : r;
}

// A null value deletes the key and a null key deletes the whole section; deleting what is not
// there succeeds without a write.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) {
    if (!key && !value) return TRUE;  // flush request: writes are never cached
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A line break or bracket in a name, or a line break in a value, would
  // make new keys or sections appear in the file.
  if (HasLineBreak(section) || std::strchr(section, ']') || HasLineBreak(key) || HasLineBreak(value) ||
      (key && (std::strchr(key, '=') || Trim(key).empty() || Trim(key)[0] == '[' || Trim(key)[0] == ';'))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Taken before Load, so that a change by another writer using the lock is not lost between
  // reading and writing.
  winimpl::FileLock lock(LockPath());
  std::string path = ProfilePath(fileName);
  std::vector<Line> lines;
  // A file that does not exist is no error: the work goes on with no lines, and the write creates
  // it.
  if (!Load(path, lines) && errno != ENOENT) {
    SetLastError(winimpl::ErrorFromErrno(errno));
    return FALSE;
  }
  size_t header = 0, end = 0;
  bool found = FindSection(lines, section, header, end);
  if (!key) {
    if (!found) return TRUE;
    // Takes the header and all lines up to the next section, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else {
    size_t at = 0;
    bool hasKey = false;
    if (found)
      for (size_t i = header + 1; i < end; ++i)
        if (lines[i].entry && IEquals(lines[i].name, Trim(key))) {
          at = i;
          hasKey = true;
          break;
        }
    if (!value) {
      if (!hasKey) return TRUE;
      lines.erase(lines.begin() + static_cast<long>(at));
    } else if (hasKey && lines[at].value == value) {
      return TRUE;  // already so: the file is not written again
    } else {
      Line l;
      l.entry = true;
      // An existing key keeps the spelling it has in the file, even when the caller's differs in
      // case.
      l.name = hasKey ? lines[at].name : Trim(key);
      l.value = value;
      l.text = l.name + "=" + value;
      if (hasKey) {
        lines[at] = l;
      } else if (found) {
        // Steps back over blank lines at the section's end. With the header at 0, keys at 1 and 2,
        // a blank at 3 and the next header at 4, the key goes in at 3 and the blank still
        // separates the sections.
        size_t insert = end;
        while (insert > header + 1 && Trim(lines[insert - 1].text).empty()) --insert;
        lines.insert(lines.begin() + static_cast<long>(insert), l);
      } else {
        Line h;
        h.section = true;
        h.name = Trim(section);
        h.text = "[" + h.name + "]";
        lines.push_back(h);
        lines.push_back(l);
      }
    }
  }
  if (!cvfs::WriteFileAtomic(path, Serialize(lines))) {
    SetLastError(winimpl::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// Entries come out as name=value with the blanks around both parts removed; quotes stay, unlike in
// GetPrivateProfileStringA. Comments are left out, and a missing file or section gives an empty
// list.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR out, DWORD size, LPCSTR fileName) {
  std::vector<Line> lines;
  std::vector<std::string> items;
  size_t header = 0, end = 0;
  if (section && Load(ProfilePath(fileName), lines) && FindSection(lines, section, header, end))
    for (size_t i = header + 1; i < end; ++i)
      if (lines[i].entry) items.push_back(lines[i].name + "=" + lines[i].value);
  return CopyList(items, out, size);
}

// Replaces the whole body of a section. text is a run of zero-terminated lines ended by an empty
// one, and it is checked completely before the lock is taken.
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR text, LPCSTR fileName) {
  if (!section || HasLineBreak(section) || std::strchr(section, ']')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Line> body;
  if (text)
    for (const char* p = text; *p; p += std::strlen(p) + 1) {
      // A line that begins with "[" would read back as a new section.
      if (HasLineBreak(p) || Trim(p).rfind('[', 0) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      std::vector<Line> one = ParseLines(p);
      body.insert(body.end(), one.begin(), one.end());
    }
  winimpl::FileLock lock(LockPath());
  std::string path = ProfilePath(fileName);
  std::vector<Line> lines;
  if (!Load(path, lines) && errno != ENOENT) {
    SetLastError(winimpl::ErrorFromErrno(errno));
    return FALSE;
  }
  size_t header = 0, end = 0;
  if (FindSection(lines, section, header, end)) {
    // The header line stays as it is. With a null text body is empty, so this empties an existing
    // section, while a missing one is not created.
    lines.erase(lines.begin() + static_cast<long>(header) + 1, lines.begin() + static_cast<long>(end));
    lines.insert(lines.begin() + static_cast<long>(header) + 1, body.begin(), body.end());
  } else if (text) {
    Line h;
    h.section = true;
    h.name = Trim(section);
    h.text = "[" + h.name + "]";
    lines.push_back(h);
    lines.insert(lines.end(), body.begin(), body.end());
  } else {
    return TRUE;
  }
  if (!cvfs::WriteFileAtomic(path, Serialize(lines))) {
    SetLastError(winimpl::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// "WIN.INI" has no folder, so ProfilePath looks for it in the settings folder.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size) {
  return GetPrivateProfileStringA(section, key, def, out, size, "WIN.INI");
}
UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT def) {
  return GetPrivateProfileIntA(section, key, def, "WIN.INI");
}
BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileStringA(section, key, value, "WIN.INI");
}
