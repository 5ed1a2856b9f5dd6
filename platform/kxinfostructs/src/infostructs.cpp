// Login records and the systems store.
#include <kxinfostructs/kxinfostructs.h>

#include "systemsfile.h"

#include <corvala/atomicfile.h>
#include <corvala/cp1252.h>
#include <corvala/paths.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

void InitKXInfoStructs() {}

CLoginData::CLoginData(const char* userId, const char* password, const char* location)
    : m_userId(userId ? userId : ""), m_password(password ? password : ""),
      m_location(location ? location : "") {}

CLoginData::~CLoginData() {
  // The password does not outlive the record in memory.
  std::fill(m_password.begin(), m_password.end(), '\0');
}

CSystemInfo::~CSystemInfo() = default;

int CSystemInfo::IsEmpty() const { return m_name.empty() && m_serverAddress.empty(); }

// Compares every field exactly, so names that differ only in case are different here, although the
// store treats them as the same system.
int CSystemInfo::operator!=(const CSystemInfo& o) const {
  return m_name != o.m_name || m_serverAddress != o.m_serverAddress ||
         m_connectionType != o.m_connectionType || m_contact != o.m_contact ||
         m_location != o.m_location || m_comments != o.m_comments ||
         m_phonebookEntry != o.m_phonebookEntry || m_sslLevel != o.m_sslLevel ||
         m_sslPort != o.m_sslPort;
}

namespace {

constexpr size_t kFields = 9;

// Escapes the characters that separate fields and lines, and the backslash itself, so that a line
// can be split at raw tabs. A tab inside a comment is written as a backslash and a t.
std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\t': o += "\\t"; break;
      case '\r': o += "\\r"; break;
      case '\n': o += "\\n"; break;
      default: o += c;
    }
  }
  return o;
}

// Reverses Escape. An unknown escape or a lone backslash at the end fails; o then holds only the
// part decoded so far.
bool Unescape(std::string_view s, std::string& o) {
  o.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      o += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\': o += '\\'; break;
      case 't': o += '\t'; break;
      case 'r': o += '\r'; break;
      case 'n': o += '\n'; break;
      default: return false;
    }
  }
  return true;
}

bool ReadInt(std::string_view s, int lo, int hi, int& out) {
  // Six digits at most keep v within 999999, so it cannot overflow. Signs and spaces fail in the
  // loop, and leading zeros are accepted: "000636" gives 636.
  if (s.empty() || s.size() > 6) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// Orders names by their lower-case code page 1252 bytes, compared unsigned so that accented
// letters sort after ASCII. When one name starts the other, the shorter comes first.
bool FoldedLess(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = cp1252::ToLower(static_cast<unsigned char>(a[i]));
    unsigned char y = cp1252::ToLower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Reads one line of the file into a system; false and why not when it holds
// none.
bool ParseLine(std::string_view line, CSystemInfo& s, std::string& why) {
  std::string_view f[kFields];
  size_t n = 0, i = 0;
  for (;;) {
    size_t t = line.find('\t', i);
    // Fields past the ninth are counted but not stored, so the message can give the true number.
    if (n < kFields) f[n] = line.substr(i, t == std::string_view::npos ? std::string_view::npos : t - i);
    ++n;
    if (t == std::string_view::npos) break;
    i = t + 1;
  }
  if (n != kFields) {
    why = "it has " + std::to_string(n) + " fields, not " + std::to_string(kFields);
    return false;
  }
  if (!Unescape(f[0], s.m_name) || !Unescape(f[1], s.m_serverAddress) || !Unescape(f[3], s.m_contact) ||
      !Unescape(f[4], s.m_location) || !Unescape(f[5], s.m_comments) || !Unescape(f[6], s.m_phonebookEntry)) {
    why = "a field holds a backslash that starts no known escape";
    return false;
  }
  if (!ReadInt(f[2], 1, 2, s.m_connectionType) || !ReadInt(f[7], 0, 2, s.m_sslLevel) ||
      !ReadInt(f[8], 0, 65535, s.m_sslPort)) {
    why = "the connection type, SSL level or SSL port is not a number in its range";
    return false;
  }
  // The same check that Set makes, so a line is accepted only if its record could also have been
  // stored through Set.
  why = systemsfile::RecordProblem(s);
  return why.empty();
}

// Moves an unreadable file to the first free name "<path>.unreadable",
// "<path>.unreadable-2", ...; never over another file. The name taken in
// `aside`; false with errno when the file cannot be moved.
bool SetAside(const std::string& path, std::string& aside) {
  for (int n = 1; n <= 1000; ++n) {
    aside = path + ".unreadable" + (n == 1 ? std::string() : "-" + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: take a name nothing has.
    struct stat st;
    if (::lstat(aside.c_str(), &st) == 0) continue;
    return ::rename(path.c_str(), aside.c_str()) == 0;
  }
  // The caller reads errno for its message, so running out of names must set one.
  errno = EEXIST;
  return false;
}

}  // namespace

namespace systemsfile {

// Gives the key form used by the index: "Main" and "MAIN" both become "main".
std::string Folded(std::string_view name) {
  std::string o(name);
  for (char& c : o) c = static_cast<char>(cp1252::ToLower(static_cast<unsigned char>(c)));
  return o;
}

std::string RecordProblem(const CSystemInfo& r) {
  if (r.m_name.empty()) return "A system needs a name.";
  std::string why;
  // IsSafeName gets a C string and would see only the part before a NUL, so that is checked first.
  if (r.m_name.find('\0') != std::string::npos)
    why = "the name holds a NUL character";
  else
    winpath::IsSafeName(r.m_name.c_str(), &why);
  if (!why.empty()) return "The system name '" + r.m_name.substr(0, r.m_name.find('\0')) + "' cannot be used: " + why;
  if (r.m_connectionType < 1 || r.m_connectionType > 2 || r.m_sslLevel < 0 || r.m_sslLevel > 2 ||
      r.m_sslPort < 0 || r.m_sslPort > 65535)
    return "The system '" + r.m_name + "' has a value out of range.";
  return "";
}

// Splits the file into lines, the first of which must be the header. Each later non-empty line
// becomes either a system with an index entry or a raw line noted in skipped and why. Those two
// vectors grow together, so entry i of one belongs to entry i of the other. Empty data gives empty
// contents and no error.
Contents Parse(std::string_view data) {
  Contents c;
  // A system's record is copied, not moved, when the vector grows: room for
  // every line first.
  const size_t lines = static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1;
  c.lines.reserve(lines);
  c.index.reserve(lines);
  size_t pos = 0;
  int lineNo = 0;
  bool headerSeen = false;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!headerSeen) {
      if (line != kHeader) {
        c.unreadable = "its first line is not \"" + std::string(kHeader) + "\"";
        c.lines.clear();
        return c;
      }
      headerSeen = true;
      continue;
    }
    // Empty lines are counted in lineNo but not kept, so the next Format drops them.
    if (line.empty()) continue;
    Line l;
    std::string why;
    if (ParseLine(line, l.system, why)) {
      // The index entry names the slot that the push below fills. For a repeated folded name
      // emplace changes nothing, so the first system wins and the later line is kept raw.
      auto [it, fresh] = c.index.emplace(Folded(l.system.m_name), c.lines.size());
      if (fresh) {
        c.lines.push_back(std::move(l));
        continue;
      }
      why = "a system named '" + c.lines[it->second].system.m_name + "' comes before it";
    }
    // A failed parse may have filled some fields, and a repeated name all of them; the reset
    // leaves raw as the only content.
    l.system = CSystemInfo();
    l.isSystem = false;
    l.raw = line;
    c.lines.push_back(std::move(l));
    c.skipped.push_back(lineNo);
    c.why.push_back(std::move(why));
  }
  return c;
}

// Writes the lines in stored order, with kept raw lines in place among the systems. The field
// order must match what ParseLine expects.
std::string Format(const std::vector<Line>& lines) {
  std::string data = std::string(kHeader) + "\n";
  for (const Line& l : lines) {
    if (l.removed) continue;
    if (!l.isSystem) {
      // A kept line that ends in CR gets a CR LF, so that it reads back
      // with that CR.
      data += l.raw;
      data += !l.raw.empty() && l.raw.back() == '\r' ? "\r\n" : "\n";
      continue;
    }
    const CSystemInfo& s = l.system;
    data += Escape(s.m_name) + '\t' + Escape(s.m_serverAddress) + '\t' + std::to_string(s.m_connectionType) + '\t' +
            Escape(s.m_contact) + '\t' + Escape(s.m_location) + '\t' + Escape(s.m_comments) + '\t' +
            Escape(s.m_phonebookEntry) + '\t' + std::to_string(s.m_sslLevel) + '\t' + std::to_string(s.m_sslPort) +
            '\n';
  }
  return data;
}

}  // namespace systemsfile

CSystemsRepository::CSystemsRepository(int kind) {
  m_path = winpath::ConfigDir() + "/systems" + std::to_string(kind) + ".txt";
  Load();
}

void CSystemsRepository::Load() {
  std::string data;
  if (!cvfs::ReadWholeFile(m_path, data)) {
    // No file yet is a normal start: the store is empty and Write creates the file.
    if (errno == ENOENT) return;
    // A non-empty m_unreadable is what makes the first Write set the file aside; the store itself
    // stays empty.
    m_unreadable = std::strerror(errno);
    m_error = "The systems file " + m_path + " cannot be read (" + m_unreadable +
              "); it will be set aside, not overwritten, when systems are saved.";
    return;
  }
  systemsfile::Contents c = systemsfile::Parse(data);
  if (!c.unreadable.empty()) {
    m_unreadable = c.unreadable;
    m_error = "The systems file " + m_path + " is not one this program reads (" + m_unreadable +
              "); it will be set aside, not overwritten, when systems are saved.";
    return;
  }
  m_lines = std::move(c.lines);
  m_index = std::move(c.index);
  m_skipped = std::move(c.skipped);
  // Every skipped line is reported; it stays in the file as it was.
  for (size_t i = 0; i < m_skipped.size(); ++i) {
    if (i) m_error += '\n';
    m_error += m_path + ": line " + std::to_string(m_skipped[i]) + " was skipped and stays in the file as it is: " +
               c.why[i];
  }
}

CSystemsRepository::~CSystemsRepository() = default;

// Expects that the folded name is not in the index: emplace would keep the old entry and the new
// line could not be found. The size is taken before the push, so it is the new line's position.
void CSystemsRepository::Add(const CSystemInfo& system) {
  m_index.emplace(systemsfile::Folded(system.m_name), m_lines.size());
  systemsfile::Line l;
  l.system = system;
  m_lines.push_back(std::move(l));
}

int CSystemsRepository::Find(const char* name) const {
  if (!name) return -1;
  auto it = m_index.find(systemsfile::Folded(name));
  return it == m_index.end() ? -1 : static_cast<int>(it->second);
}

// Sorts pointers, not records. They point into m_lines, so fn must not add systems during the
// walk, as growth would move the records.
void CSystemsRepository::ForEach(void* data, ForEachFn fn, void* data2) const {
  if (!fn) return;
  std::vector<const CSystemInfo*> order;
  order.reserve(m_index.size());
  for (const systemsfile::Line& l : m_lines)
    if (l.isSystem && !l.removed) order.push_back(&l.system);
  std::sort(order.begin(), order.end(),
            [](const CSystemInfo* a, const CSystemInfo* b) { return FoldedLess(a->m_name, b->m_name); });
  for (const CSystemInfo* s : order) fn(data, *s, data2);
}

int CSystemsRepository::GetByName(const char* name, CSystemInfo& out) const {
  int i = Find(name);
  if (i < 0) {
    m_error = std::string("No system is named '") + (name ? name : "") + "'.";
    return 0;
  }
  out = m_lines[static_cast<size_t>(i)].system;
  m_editing = out.m_name;
  return 1;
}

int CSystemsRepository::Set(const CSystemInfo& record) {
  std::string why = systemsfile::RecordProblem(record);
  if (!why.empty()) {
    m_error = why;
    return 0;
  }
  // Replacing a record needs no change to the index, because the old and new names fold to the
  // same key.
  int i = Find(record.m_name.c_str());
  if (i < 0)
    Add(record);
  else
    m_lines[static_cast<size_t>(i)].system = record;
  return 1;
}

int CSystemsRepository::DeleteByName(const char* name) {
  int i = Find(name);
  if (i < 0) {
    m_error = std::string("No system is named '") + (name ? name : "") + "'.";
    return 0;
  }
  // The line is only marked, since erasing it would shift the positions held in m_index. Format
  // leaves it out, and a later Set of that name adds a new line.
  m_lines[static_cast<size_t>(i)].removed = true;
  m_index.erase(systemsfile::Folded(name));
  return 1;
}

// An unreadable file is moved away before anything is written. If that fails, nothing is saved and
// m_unreadable stays set, so the next call tries again.
int CSystemsRepository::Write() {
  std::string keptAs;
  if (!m_unreadable.empty()) {
    std::string aside;
    if (SetAside(m_path, aside)) {
      keptAs = "The systems file " + m_path + " could not be read (" + m_unreadable + "); it was kept as " + aside;
    } else if (errno != ENOENT) {  // gone meanwhile: nothing to keep
      m_error = "The systems file " + m_path + " cannot be read (" + m_unreadable + ") and cannot be set aside (" +
                std::strerror(errno) + "); nothing was saved.";
      return 0;
    }
    // Cleared before the write, because the old file is already gone from m_path: if the write
    // fails, a retry must not try to move it again.
    m_unreadable.clear();
  }
  std::string data = systemsfile::Format(m_lines);
  if (!cvfs::WriteFileAtomic(m_path, data)) {
    m_error = (keptAs.empty() ? "The systems file " + m_path : keptAs + ", and a new one") +
              " cannot be written: " + std::strerror(errno);
    return 0;
  }
  m_error = keptAs.empty() ? std::string() : keptAs + ", and a new one was saved.";
  return 1;
}

int CSystemsRepository::IsNotExist(void* store, const CSystemInfo* record) {
  auto* self = static_cast<CSystemsRepository*>(store);
  if (!self || !record) return 0;
  int i = self->Find(record->m_name.c_str());
  if (i < 0) return 1;
  // After GetByName found "Main", a record named "MAIN" passes; one that matches a different
  // stored system is refused.
  if (!self->m_editing.empty() && cp1252::IEquals(self->m_editing, record->m_name)) return 1;
  self->m_error = "A system named '" + record->m_name + "' exists already.";
  return 0;
}
