/*
 * Runs the registry calls against a store kept as a text file, registry.txt, in the settings
 * folder. The usual path is to create a key, set values through its handle, close it and read the
 * values back through a newly opened handle. Where a write and a read could share the same mistake
 * and still agree, the tests look at the file itself: its text, its mode bits or the name it was
 * moved to. Other tests pin down the status codes for short buffers, unknown handles, missing
 * names and deleted keys.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <windows.h>

#include "fixture.h"

namespace {

class Registry : public CleanHome {};

const char* kKey = "SOFTWARE\\Tavrin\\Wendrel\\Corvala";

// The store's numbers (value types) are written and read in the C locale
// whatever the process locale.
TEST_F(Registry, StoreUnderADecimalCommaLocale) {
  // Stays in force to the end of the test, so the reads back run under the comma locale as well as
  // the writes.
  ScopedCommaLocale comma;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Locale", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr), 0);
  DWORD big = 1234567;
  ASSERT_EQ(RegSetValueExA(k, "Big", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&big), 4), 0);
  const BYTE raw[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExA(k, "Raw", 0, 1000000, raw, sizeof raw), 0);  // a type past grouping
  RegCloseKey(k);
  // The file is searched directly because a type written with grouping and parsed with grouping
  // would still round-trip through the calls. The type stands between two tabs, so a form such as
  // 1,000,000 would not match.
  std::ifstream in(ConfigDir() / "registry.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\t1000000\t"), std::string::npos) << text;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Locale", 0, KEY_READ, &k), 0);
  DWORD got = 0, type = 0, size = sizeof got;
  ASSERT_EQ(RegQueryValueExA(k, "Big", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), 0);
  EXPECT_EQ(got, big);
  BYTE back[8];
  // The size goes in as the buffer's capacity and comes back as the value's length, here 8 in and
  // 3 out, so it has to be set again before each query.
  size = sizeof back;
  ASSERT_EQ(RegQueryValueExA(k, "Raw", nullptr, &type, back, &size), 0);
  EXPECT_EQ(type, 1000000u);
  EXPECT_EQ(size, 3u);
  RegCloseKey(k);
}

// The store may hold secrets: it is readable by its user alone.
TEST_F(Registry, TheStoreIsPrivateToItsUser) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Private", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr), 0);
  const char text[] = "x";
  // A value is set before the file is examined, so there is a store on disk whose mode can be
  // read.
  ASSERT_EQ(RegSetValueExA(k, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
  RegCloseKey(k);
  struct stat st{};
  ASSERT_EQ(stat((ConfigDir() / "registry.txt").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, RoundTripOfTextAndNumber) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disp), 0);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char* dir = "C:\\Tavrin\\Qemba\\Uprog\\";
  // The length includes the terminating zero, and the store keeps it as given: the query below
  // must return strlen(dir) + 1, not strlen(dir).
  ASSERT_EQ(RegSetValueExA(k, "ProgDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), strlen(dir) + 1), 0);
  DWORD level = 3;
  ASSERT_EQ(RegSetValueExA(k, "Log Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4), 0);
  // A value with characters the store must escape.
  const char odd[] = "tab\there\r\n100% \xE9";
  ASSERT_EQ(RegSetValueExA(k, "Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), sizeof odd), 0);
  RegCloseKey(k);

  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &r), 0);
  char buf[260];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(r, "ProgDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), 0);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, strlen(dir) + 1);
  EXPECT_STREQ(buf, dir);
  DWORD got = 0;
  size = sizeof got;
  ASSERT_EQ(RegQueryValueExA(r, "Log Level", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), 0);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(got, 3u);
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(r, "Odd", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 0);
  EXPECT_STREQ(buf, odd);
  RegCloseKey(r);
  // Another reader of the store file sees the same (nothing is only in memory).
  std::ifstream in(ConfigDir() / "registry.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Qemba"), std::string::npos);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirSpelling) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kKey, &k), 0);
  const char v[] = "x";
  // Two bytes are the letter and its terminating zero.
  ASSERT_EQ(RegSetValueExA(k, "BinDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 2), 0);
  RegCloseKey(k);
  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\TAVRIN\\wendrel\\corvala", 0, KEY_READ, &r), 0);
  char buf[8];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(r, "bindir", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), 0);
  // Writing through another spelling replaces the value, the name keeps its case.
  const char w[] = "y";
  ASSERT_EQ(RegSetValueExA(r, "BINDIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(w), 2), 0);
  char name[32];
  DWORD cch = sizeof name;
  // Reading the name back by index shows the stored spelling, which a query by name could not.
  // Index 0 must still be "BinDir" and index 1 must be past the end, so the write through "BINDIR"
  // added no second value.
  ASSERT_EQ(RegEnumValueA(r, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "BinDir");
  cch = sizeof name;
  EXPECT_EQ(RegEnumValueA(r, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(r);
  // The two roots are separate.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &r), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, SizeRules) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &k), 0);
  const char text[] = "abcdef";
  ASSERT_EQ(RegSetValueExA(k, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
  // "abcdef" takes 7 bytes with its zero. A 6-byte buffer would hold the letters but not the zero,
  // so it is refused like an empty one, and the size then reports the 7 bytes needed.
  struct Case {
    DWORD bufferSize;
    LSTATUS status;
    DWORD sizeAfter;
  } cases[] = {{0, ERROR_MORE_DATA, 7}, {6, ERROR_MORE_DATA, 7}, {7, ERROR_SUCCESS, 7}, {100, ERROR_SUCCESS, 7}};
  for (const Case& c : cases) {
    char buf[100];
    // The fill makes a partial copy visible: after a refused query the first byte must still be
    // '#'.
    memset(buf, '#', sizeof buf);
    DWORD size = c.bufferSize;
    EXPECT_EQ(RegQueryValueExA(k, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), c.status)
        << c.bufferSize;
    EXPECT_EQ(size, c.sizeAfter);
    if (c.status == ERROR_MORE_DATA) {
      EXPECT_EQ(buf[0], '#');  // nothing copied
    }
  }
  // Size query without a buffer.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "Text", nullptr, nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 7u);
  // A DWORD needs four bytes.
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(k, "N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2), ERROR_INVALID_PARAMETER);
  // Missing value, deleting.
  EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Deleting ignores case as well, so "TEXT" removes "Text"; the second delete then finds nothing.
  EXPECT_EQ(RegDeleteValueA(k, "TEXT"), 0);
  EXPECT_EQ(RegQueryValueExA(k, "Text", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(k, "Text"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

TEST_F(Registry, EnumeratesSubKeysInNameOrder) {
  // Created out of order and in mixed case on purpose. Plain byte order would give Beta, Zeta,
  // alpha; the expected order ignores case and gives alpha, Beta, Zeta. The parent key "Systems"
  // comes into being along the way.
  for (const char* name : {"Zeta", "alpha", "Beta"}) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (std::string("Software\\Systems\\") + name).c_str(), &k), 0);
    RegCloseKey(k);
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Systems", 0, KEY_READ, &k), 0);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD cch = sizeof name;
    LSTATUS s = RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (s == ERROR_NO_MORE_ITEMS) break;
    // A status other than success or the end of the list leaves the test here, so an unexpected
    // error cannot keep the loop running.
    ASSERT_EQ(s, 0);
    // On return the count leaves out the terminating zero, unlike the sizes of text values.
    EXPECT_EQ(cch, strlen(name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  // "alpha" needs 6 characters with its zero, so 3 must give ERROR_MORE_DATA.
  char tiny[3];
  DWORD cch = sizeof tiny;
  EXPECT_EQ(RegEnumKeyExA(k, 0, tiny, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Systems"), ERROR_ACCESS_DENIED);  // has sub-keys
  // The path is relative to the open handle. With "Beta" gone the later keys move up, so index 1
  // is now "Zeta"; a caller that deletes while counting upwards would skip keys.
  EXPECT_EQ(RegDeleteKeyA(k, "beta"), 0);
  cch = sizeof tiny;
  char name[64];
  cch = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "Zeta");
  RegCloseKey(k);
}

TEST_F(Registry, BadHandlesAndDamagedStore) {
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(0x1234), "x", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  // A damaged store is set aside, not overwritten, and the registry works on.
  std::filesystem::create_directories(ConfigDir());
  { std::ofstream(ConfigDir() / "registry.txt") << "garbage line\n"; }
  HKEY k = nullptr;
  // Success here shows that the unreadable file does not block new keys; the loop below then looks
  // for the old file under its new name by prefix, as the rest of that name is not fixed.
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\After", &k), 0);
  RegCloseKey(k);
  bool aside = false;
  for (auto& e : std::filesystem::directory_iterator(ConfigDir()))
    if (e.path().filename().string().rfind("registry.txt.damaged-", 0) == 0) aside = true;
  EXPECT_TRUE(aside);
}

TEST_F(Registry, KeyDeletedUnderAnOpenHandle) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Gone", &k), 0);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Gone"), 0);
  DWORD v = 1;
  // An open handle does not keep the key alive, and a write through it must report the deletion
  // instead of bringing the key back. The handle itself still has to be closed.
  EXPECT_EQ(RegSetValueExA(k, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_KEY_DELETED);
  RegCloseKey(k);
}

}  // namespace
