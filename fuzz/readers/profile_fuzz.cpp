// Fuzz target: the profile (INI) reader over an arbitrary file. The input is
// written to a file in a temporary folder and read back through the section,
// key and value calls: nothing crashes, every listed key can be read, and
// reading the same thing twice gives the same answer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

#include "fuzz_check.h"

namespace {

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
    size_t keyCount = 0;
    for (const std::string& key : keys) {
      if (++keyCount > 16) break;
      DWORD n1, n2, n3;
      std::string v1 = Value(section.c_str(), key.c_str(), whole, &n1);
      const bool found = GetLastError() == ERROR_SUCCESS;
      std::string v2 = Value(section.c_str(), key.c_str(), whole, &n2);
      FUZZ_REQUIRE(v1 == v2, "the same value for the same key twice");
      FUZZ_REQUIRE(found || !plain, "a listed key to be found");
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
  return 0;
}
