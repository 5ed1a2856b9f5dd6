// The systems file: any bytes are read without a crash, and what is read is
// what a small model of the format reads: the same systems, every field
// alike, and the same lines kept unread. Written and read again, the text
// gives the same systems and keeps every unread line byte for byte, so a
// dropped line or a lost system fails. All in memory: no file, no sync.
#include <corvala/cp1252.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "systemsfile.h"

namespace {

// The model. Lines end at LF, one CR before it dropped; the first line must
// be the header (an empty text is an empty file); empty lines are ignored;
// a line is a system when it has nine tab-separated fields, its texts use
// only the escapes \\ \t \r \n, its numbers are 1 to 6 digits in range
// (connection 1-2, level 0-2, port 0-65535), its name is a file name (not
// empty, no NUL or other control character, none of / \ : * ?, no "..",
// at most 255 characters) and no earlier system has that name, compared
// without regard to case. Any other line is kept as it is.
struct Model {
  bool readable = true;
  std::vector<CSystemInfo> systems;
  std::vector<std::string> kept;
  std::vector<int> keptAt;
};

bool ModelText(std::string_view f, std::string& out) {
  out.clear();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '\\') {
      out += f[i];
      continue;
    }
    if (i + 1 == f.size()) return false;
    char e = f[++i];
    if (e == '\\') out += '\\';
    else if (e == 't') out += '\t';
    else if (e == 'r') out += '\r';
    else if (e == 'n') out += '\n';
    else return false;
  }
  return true;
}

bool ModelNumber(std::string_view f, int hi, int lo, int& out) {
  if (f.empty() || f.size() > 6) return false;
  out = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return out >= lo && out <= hi;
}

bool ModelName(const std::string& n) {
  if (n.empty() || n.size() > 255 || n == "." || n.find("..") != std::string::npos) return false;
  for (unsigned char c : n)
    if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?') return false;
  // The names of devices, whatever the case, trailing blanks or extension.
  std::string base = n.substr(0, n.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* d : {"CON", "PRN", "AUX", "NUL", "CLOCK$"})
    if (base == d) return false;
  if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' && base[3] <= '9')
    return false;
  return true;
}

Model Read(std::string_view text) {
  Model m;
  std::vector<std::string_view> lines;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string_view l = text.substr(p, e - p);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    p = e + 1;
  }
  if (lines.empty()) return m;
  if (lines[0] != "CorvalaSystems 1") {
    m.readable = false;
    return m;
  }
  for (size_t n = 1; n < lines.size(); ++n) {
    std::string_view l = lines[n];
    if (l.empty()) continue;
    std::vector<std::string_view> f;
    for (size_t p = 0;;) {
      size_t t = l.find('\t', p);
      f.push_back(l.substr(p, t == std::string_view::npos ? std::string_view::npos : t - p));
      if (t == std::string_view::npos) break;
      p = t + 1;
    }
    CSystemInfo s;
    bool ok = f.size() == 9 && ModelText(f[0], s.m_name) && ModelText(f[1], s.m_serverAddress) &&
              ModelNumber(f[2], 2, 1, s.m_connectionType) && ModelText(f[3], s.m_contact) &&
              ModelText(f[4], s.m_location) && ModelText(f[5], s.m_comments) &&
              ModelText(f[6], s.m_phonebookEntry) && ModelNumber(f[7], 2, 0, s.m_sslLevel) &&
              ModelNumber(f[8], 65535, 0, s.m_sslPort) && ModelName(s.m_name);
    for (const CSystemInfo& o : m.systems)
      if (ok && cp1252::IEquals(o.m_name, s.m_name)) ok = false;
    if (ok) {
      m.systems.push_back(s);
    } else {
      m.kept.emplace_back(l);
      m.keptAt.push_back(static_cast<int>(n) + 1);
    }
  }
  return m;
}

void RequireSame(const systemsfile::Contents& c, const Model& m, bool numbers) {
  FUZZ_REQUIRE(c.unreadable.empty() == m.readable, "the text read as readable as the model reads it");
  std::vector<CSystemInfo> systems;
  std::vector<std::string> kept;
  for (const systemsfile::Line& l : c.lines) {
    FUZZ_REQUIRE(!l.removed, "no line removed by reading");
    if (l.isSystem) systems.push_back(l.system);
    else kept.push_back(l.raw);
  }
  FUZZ_REQUIRE(systems.size() == m.systems.size(), "as many systems as the model reads");
  for (size_t i = 0; i < systems.size(); ++i) FUZZ_REQUIRE(systems[i] == m.systems[i], "the model's systems, in order");
  FUZZ_REQUIRE(kept == m.kept, "the lines the model keeps unread, byte for byte");
  FUZZ_REQUIRE(c.skipped.size() == m.keptAt.size() && c.why.size() == m.keptAt.size(),
               "every unread line reported");
  if (numbers) FUZZ_REQUIRE(c.skipped == m.keptAt, "unread lines reported by their numbers");
  FUZZ_REQUIRE(c.index.size() == systems.size(), "every system in the name index");
  for (const auto& [key, at] : c.index)
    FUZZ_REQUIRE(at < c.lines.size() && c.lines[at].isSystem && systemsfile::Folded(c.lines[at].system.m_name) == key,
                 "the name index points at its system");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  systemsfile::Contents first = systemsfile::Parse(text);
  Model model = Read(text);
  RequireSame(first, model, true);
  if (!first.unreadable.empty()) return 0;
  // Written and read again: the same systems and the same kept lines (their
  // numbers change, as empty lines are not written).
  std::string written = systemsfile::Format(first.lines);
  systemsfile::Contents second = systemsfile::Parse(written);
  RequireSame(second, model, false);
  FUZZ_REQUIRE(systemsfile::Format(second.lines) == written, "a written file is written again as it is");
  return 0;
}
