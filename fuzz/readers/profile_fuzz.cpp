// Fuzz target: the profile (INI) reader over an arbitrary file. The input is
// written to a file in a temporary folder and read back through the section,
// key and value calls: nothing crashes, every listed key can be read, reading
// the same thing twice gives the same answer, and every list and value is
// the one a small model of the format gives. Then a key is written and read
// back, and the rest of the file reads as before.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <corvala/cp1252.h>
#include <windows.h>

#include "fuzz_check.h"

namespace {

// The format: lines end at LF (a CR before it is dropped); blanks are spaces
// and tabs; a line starting with '[' names a section up to the first ']' (or
// the line's end), trimmed; a line starting with ';' is a comment; any other
// line with '=' is a key (trimmed) and its value (trimmed, quotes kept);
// other lines are ignored. Names compare without regard to case; a section
// is the first one of its name, a key the first of its name in it; a value
// read loses one pair of matching quotes (" or ') around it.
struct ModelEntry {
  std::string key, value;
};
struct ModelSection {
  std::string name;
  std::vector<ModelEntry> entries;
};

std::string ModelTrim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::vector<ModelSection> Model(const std::string& text) {
  std::vector<ModelSection> out;
  bool inSection = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    std::string line = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? text.size() : j + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = ModelTrim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      out.push_back({ModelTrim(t.substr(1, t.find(']') == std::string::npos ? std::string::npos : t.find(']') - 1)), {}});
      inSection = true;
    } else if (t.find('=') != std::string::npos && inSection) {
      size_t eq = t.find('=');
      out.back().entries.push_back({ModelTrim(t.substr(0, eq)), ModelTrim(t.substr(eq + 1))});
    }
  }
  return out;
}

const ModelSection* ModelFind(const std::vector<ModelSection>& m, const std::string& name) {
  for (const ModelSection& s : m)
    if (cp1252::IEquals(s.name, name)) return &s;
  return nullptr;
}

std::string ModelValue(const ModelSection& s, const std::string& key, bool* found) {
  for (const ModelEntry& e : s.entries)
    if (cp1252::IEquals(e.key, key)) {
      *found = true;
      const std::string& v = e.value;
      if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
      return v;
    }
  *found = false;
  return "";
}

// A list as the list calls return it: each text and its zero, then a zero.
std::vector<char> RawList(const std::vector<std::string>& items) {
  std::vector<char> raw;
  for (const std::string& t : items) {
    raw.insert(raw.end(), t.begin(), t.end());
    raw.push_back(0);
  }
  raw.push_back(0);
  return raw;
}

std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

std::string g_dir;
std::string g_file;

void RemoveWorkFolder() {
  std::remove(g_file.c_str());
  rmdir(g_dir.c_str());
}

// Splits a zero-terminated list (ended by an empty text) into its texts.
std::vector<std::string> SplitList(const std::vector<char>& buf, DWORD n) {
  std::vector<std::string> out;
  for (DWORD p = 0; p < n && buf[p];) {
    out.emplace_back(&buf[p]);
    p += static_cast<DWORD>(out.back().size()) + 1;
  }
  return out;
}

std::string Value(const char* section, const char* key, DWORD size, DWORD* n) {
  std::vector<char> buf(size + 1, '\x7F');
  *n = GetPrivateProfileStringA(section, key, "\x01none", buf.data(), size, g_file.c_str());
  FUZZ_REQUIRE(buf[size] == '\x7F', "nothing written past the buffer");
  FUZZ_REQUIRE(*n < size, "a count inside the buffer");
  FUZZ_REQUIRE(buf[*n] == 0, "a terminated value");
  return std::string(buf.data(), *n);
}

// A list call (sections, keys or lines), with its checks.
std::vector<std::string> List(const char* section, bool lines, DWORD size, std::vector<char>* raw) {
  std::vector<char> buf(size + 1, '\x7F');
  DWORD n = lines ? GetPrivateProfileSectionA(section, buf.data(), size, g_file.c_str())
                  : GetPrivateProfileStringA(section, nullptr, "", buf.data(), size, g_file.c_str());
  FUZZ_REQUIRE(buf[size] == '\x7F', "nothing written past the buffer");
  FUZZ_REQUIRE(n < size, "a list count inside the buffer");
  // Whole: terminated texts and a final zero; cut: n is size - 2, ending in two zeros.
  FUZZ_REQUIRE(buf[n] == 0 && (n == 0 || buf[n - 1] == 0 || (n + 2 == size && buf[n + 1] == 0)),
               "a list of terminated texts ended by a zero");
  if (raw) raw->assign(buf.begin(), buf.begin() + n + 1);
  return SplitList(buf, n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* work = std::getenv("CORVALA_TEST_WORK");
  std::string pattern = std::string(work && *work ? work : "/tmp") + "/profile_fuzz.XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = dir.data();
  g_file = g_dir + "/FUZZ.INI";
  std::atexit(RemoveWorkFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Lists this long are never cut, so every listed name is whole.
  const DWORD whole = static_cast<DWORD>(size) + 16;
  // A name with a zero byte in it is listed as two names.
  const bool plain = std::memchr(data, 0, size) == nullptr;
  std::vector<char> rawSections;
  std::vector<std::string> sections = List(nullptr, false, whole, &rawSections);
  std::vector<char> again;
  List(nullptr, false, whole, &again);
  FUZZ_REQUIRE(again == rawSections, "the same section list twice");
  // Small buffers cut the lists without overrunning them.
  for (DWORD small : {1u, 2u, 3u, 7u}) List(nullptr, false, small, nullptr);

  const std::vector<ModelSection> model = Model(std::string(reinterpret_cast<const char*>(data), size));
  if (plain) {
    std::vector<std::string> names;
    for (const ModelSection& m : model) names.push_back(m.name);
    FUZZ_REQUIRE(rawSections == RawList(names), "the sections the model lists");
  }
  size_t checked = 0;
  for (const std::string& section : sections) {
    if (++checked > 16) break;
    std::vector<char> rawKeys, rawKeysAgain;
    std::vector<std::string> keys = List(section.c_str(), false, whole, &rawKeys);
    List(section.c_str(), false, whole, &rawKeysAgain);
    FUZZ_REQUIRE(rawKeys == rawKeysAgain, "the same key list twice");
    std::vector<char> rawLines, rawLinesAgain;
    List(section.c_str(), true, whole, &rawLines);
    List(section.c_str(), true, whole, &rawLinesAgain);
    FUZZ_REQUIRE(rawLines == rawLinesAgain, "the same section lines twice");
    List(section.c_str(), true, 5, nullptr);
    const ModelSection* ms = ModelFind(model, section);
    if (plain) {
      FUZZ_REQUIRE(ms != nullptr, "a listed section in the model");
      std::vector<std::string> modelKeys, modelLines;
      for (const ModelEntry& e : ms->entries) {
        modelKeys.push_back(e.key);
        modelLines.push_back(e.key + "=" + e.value);
      }
      FUZZ_REQUIRE(rawKeys == RawList(modelKeys), "the keys the model lists");
      FUZZ_REQUIRE(rawLines == RawList(modelLines), "the section lines the model gives");
    }
    size_t keyCount = 0;
    for (const std::string& key : keys) {
      if (++keyCount > 16) break;
      DWORD n1, n2, n3;
      std::string v1 = Value(section.c_str(), key.c_str(), whole, &n1);
      const bool found = GetLastError() == ERROR_SUCCESS;
      std::string v2 = Value(section.c_str(), key.c_str(), whole, &n2);
      FUZZ_REQUIRE(v1 == v2, "the same value for the same key twice");
      FUZZ_REQUIRE(found || !plain, "a listed key to be found");
      if (plain) {
        bool inModel = false;
        std::string mv = ModelValue(*ms, key, &inModel);
        FUZZ_REQUIRE(inModel && mv == v1, "the value the model gives");
      }
      std::string cut = Value(section.c_str(), key.c_str(), 4, &n3);
      FUZZ_REQUIRE(v1.compare(0, cut.size(), cut) == 0 && cut.size() == std::min<size_t>(v1.size(), 3),
                   "a cut value to be the value's start");
      (void)GetPrivateProfileIntA(section.c_str(), key.c_str(), -7, g_file.c_str());
    }
  }
  // A key that is missing gives the default without its trailing blanks.
  char buf[32];
  DWORD n = GetPrivateProfileStringA("\x02no such section", "k", "dflt  ", buf, sizeof buf, g_file.c_str());
  FUZZ_REQUIRE(n == 4 && std::strcmp(buf, "dflt") == 0, "the default for a missing section");
  if (!plain) return 0;

  // The writer: a key named and valued from the input's first line, in the
  // first listed section (or a new one). Refused names change nothing.
  std::string first(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
  first = first.substr(0, first.find_first_of("\r\n"));
  size_t cut = first.size() / 2;
  std::string key = first.substr(0, cut), value = first.substr(cut);
  std::string section = sections.empty() ? std::string("fuzz") : sections[0];
  // Names are looked up trimmed, as they are written: the key keeps its
  // blanks, and after two leading blanks the section name is padded too.
  if (first.size() > 1 && first[0] == ' ' && first[1] == ' ') section = " " + section + " ";
  std::string before = ReadFile(g_file);
  BOOL wrote = WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), g_file.c_str());
  std::string after = ReadFile(g_file);
  const std::string trimmedKey = ModelTrim(key);
  const bool nameOk = !trimmedKey.empty() && key.find('=') == std::string::npos && trimmedKey[0] != '[' &&
                      trimmedKey[0] != ';' &&
                      section.find_first_of("]\r\n") == std::string::npos;
  FUZZ_REQUIRE(!!wrote == nameOk, "a key written exactly when its names are allowed");
  if (!wrote) {
    FUZZ_REQUIRE(after == before, "a refused write to leave the file alone");
    return 0;
  }
  std::vector<ModelSection> changed = Model(after);
  const ModelSection* target = ModelFind(changed, ModelTrim(section));
  FUZZ_REQUIRE(target != nullptr, "the written section in the file");
  bool present = false;
  std::string expect = ModelValue(*target, trimmedKey, &present);
  std::vector<char> back(after.size() + 16);
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01none", back.data(), static_cast<DWORD>(back.size()),
                           g_file.c_str());
  FUZZ_REQUIRE(present && expect == back.data(), "the written key read back as the model reads it");
  std::string trimmed = ModelTrim(value);
  if (!(trimmed.size() >= 2 && (trimmed[0] == '"' || trimmed[0] == '\'') && trimmed.back() == trimmed[0]))
    FUZZ_REQUIRE(std::string(back.data()) == trimmed, "the written value read back trimmed");
  // Every other section and key reads as before.
  for (const ModelSection& m : model) {
    const ModelSection* now = ModelFind(changed, m.name);
    FUZZ_REQUIRE(now != nullptr, "every section kept by a write");
    if (cp1252::IEquals(m.name, ModelTrim(section))) continue;
    if (ModelFind(model, m.name) != &m) continue;  // a later section of the same name is never read
    FUZZ_REQUIRE(now->entries.size() == m.entries.size(), "the keys of other sections kept by a write");
    for (size_t k = 0; k < m.entries.size(); ++k)
      FUZZ_REQUIRE(now->entries[k].key == m.entries[k].key && now->entries[k].value == m.entries[k].value,
                   "the keys of other sections kept by a write");
  }
  return 0;
}
