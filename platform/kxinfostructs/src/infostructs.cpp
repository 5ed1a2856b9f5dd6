// Login records and the systems store.
#include <kxinfostructs/kxinfostructs.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <strings.h>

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

int CSystemInfo::operator!=(const CSystemInfo& o) const {
  return m_name != o.m_name || m_serverAddress != o.m_serverAddress ||
         m_connectionType != o.m_connectionType || m_contact != o.m_contact ||
         m_location != o.m_location || m_comments != o.m_comments ||
         m_phonebookEntry != o.m_phonebookEntry || m_sslLevel != o.m_sslLevel ||
         m_sslPort != o.m_sslPort;
}

namespace {

// The file: a first line "CorvalaSystems 1", then one line per system with
// nine fields separated by tabs; backslash, tab, CR and LF inside a field are
// written \\, \t, \r and \n.
constexpr const char* kHeader = "CorvalaSystems 1";
constexpr size_t kFields = 9;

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

bool Unescape(const std::string& s, std::string& o) {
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

bool ReadInt(const std::string& s, int lo, int hi, int& out) {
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

bool SameName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

}  // namespace

CSystemsRepository::CSystemsRepository(int kind) {
  m_path = winpath::ConfigDir() + "/systems" + std::to_string(kind) + ".txt";
  std::string data;
  if (!cvfs::ReadWholeFile(m_path, data)) {
    m_loaded = errno == ENOENT;
    if (!m_loaded) m_error = "The systems file " + m_path + " cannot be read: " + std::strerror(errno);
    return;
  }
  size_t pos = 0;
  int lineNo = 0;
  bool headerSeen = false;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!headerSeen) {
      if (line != kHeader) {
        m_error = m_path + " is not a systems file";
        return;
      }
      headerSeen = true;
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> f;
    size_t i = 0;
    for (;;) {
      size_t t = line.find('\t', i);
      f.push_back(line.substr(i, t == std::string::npos ? std::string::npos : t - i));
      if (t == std::string::npos) break;
      i = t + 1;
    }
    CSystemInfo s;
    bool ok = f.size() == kFields && Unescape(f[0], s.m_name) && Unescape(f[1], s.m_serverAddress) &&
              ReadInt(f[2], 1, 2, s.m_connectionType) && Unescape(f[3], s.m_contact) &&
              Unescape(f[4], s.m_location) && Unescape(f[5], s.m_comments) &&
              Unescape(f[6], s.m_phonebookEntry) && ReadInt(f[7], 0, 2, s.m_sslLevel) &&
              ReadInt(f[8], 0, 65535, s.m_sslPort) && !s.m_name.empty() &&
              Find(s.m_name.c_str()) < 0;
    if (!ok) {
      // A damaged line is skipped and reported; the others stay usable.
      m_error = m_path + ": line " + std::to_string(lineNo) + " is not a valid system and was skipped";
      continue;
    }
    m_systems.push_back(s);
  }
  m_loaded = true;
}

CSystemsRepository::~CSystemsRepository() = default;

int CSystemsRepository::Find(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_systems.size(); ++i)
    if (SameName(m_systems[i].m_name, name)) return static_cast<int>(i);
  return -1;
}

void CSystemsRepository::ForEach(void* data, ForEachFn fn, void* data2) const {
  if (!fn) return;
  std::vector<const CSystemInfo*> order;
  for (const CSystemInfo& s : m_systems) order.push_back(&s);
  std::sort(order.begin(), order.end(), [](const CSystemInfo* a, const CSystemInfo* b) {
    return ::strcasecmp(a->m_name.c_str(), b->m_name.c_str()) < 0;
  });
  for (const CSystemInfo* s : order) fn(data, *s, data2);
}

int CSystemsRepository::GetByName(const char* name, CSystemInfo& out) const {
  int i = Find(name);
  if (i < 0) {
    m_error = std::string("No system is named '") + (name ? name : "") + "'.";
    return 0;
  }
  out = m_systems[static_cast<size_t>(i)];
  m_editing = out.m_name;
  return 1;
}

int CSystemsRepository::Set(const CSystemInfo& record) {
  std::string why;
  if (record.m_name.empty()) {
    m_error = "A system needs a name.";
    return 0;
  }
  if (!winpath::IsSafeName(record.m_name.c_str(), &why)) {
    m_error = "The system name '" + record.m_name + "' cannot be used: " + why;
    return 0;
  }
  if (record.m_connectionType < 1 || record.m_connectionType > 2 || record.m_sslLevel < 0 ||
      record.m_sslLevel > 2 || record.m_sslPort < 0 || record.m_sslPort > 65535) {
    m_error = "The system '" + record.m_name + "' has a value out of range.";
    return 0;
  }
  int i = Find(record.m_name.c_str());
  if (i < 0)
    m_systems.push_back(record);
  else
    m_systems[static_cast<size_t>(i)] = record;
  return 1;
}

int CSystemsRepository::DeleteByName(const char* name) {
  int i = Find(name);
  if (i < 0) {
    m_error = std::string("No system is named '") + (name ? name : "") + "'.";
    return 0;
  }
  m_systems.erase(m_systems.begin() + i);
  return 1;
}

int CSystemsRepository::Write() {
  std::string data = std::string(kHeader) + "\n";
  for (const CSystemInfo& s : m_systems) {
    data += Escape(s.m_name) + '\t' + Escape(s.m_serverAddress) + '\t' +
            std::to_string(s.m_connectionType) + '\t' + Escape(s.m_contact) + '\t' +
            Escape(s.m_location) + '\t' + Escape(s.m_comments) + '\t' +
            Escape(s.m_phonebookEntry) + '\t' + std::to_string(s.m_sslLevel) + '\t' +
            std::to_string(s.m_sslPort) + '\n';
  }
  if (!cvfs::WriteFileAtomic(m_path, data)) {
    m_error = "The systems file " + m_path + " cannot be written: " + std::strerror(errno);
    return 0;
  }
  return 1;
}

int CSystemsRepository::IsNotExist(void* store, const CSystemInfo* record) {
  auto* self = static_cast<CSystemsRepository*>(store);
  if (!self || !record) return 0;
  int i = self->Find(record->m_name.c_str());
  if (i < 0) return 1;
  if (!self->m_editing.empty() && SameName(self->m_editing, record->m_name.c_str())) return 1;
  self->m_error = "A system named '" + record->m_name + "' exists already.";
  return 0;
}
