/*
 * Reads strings, raw data, bitmaps and templates from the program's own resources and from a
 * library loaded at run time. A module handle, or null for the program itself, goes into the
 * string and resource lookups, and a found resource must be loaded and locked before its bytes are
 * read. The wintpl functions turn such blocks into structures, and are also fed blocks built in
 * memory to show which ones they refuse. The ids come from test_ids.h, so the tables here must
 * stay in step with the compiled resources.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <windows.h>

#include "test_ids.h"

namespace {

// Must match the IDS_LONG resource: the alphabet repeated to 300 characters. 300 is 11 * 26 + 14,
// so the last letter is 'n'.
std::string Expected300() {
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(LoadString, PresentMissingAndLong) {
  HINSTANCE main = GetModuleHandleA(nullptr);
  ASSERT_NE(main, nullptr);
  // The size includes the terminator, so 100 leaves room for 99 characters and 1 for none. An id
  // that isn't found expects a return of 0 and a terminator at the start of the buffer.
  struct Case {
    HINSTANCE module;
    UINT id;
    int size;
    std::string expected;
  } cases[] = {
      {nullptr, IDS_GREETING, 64, "Hello, \"world\"\tand\\more"},
      {main, IDS_CAPTION, 64, "Corvala"},
      {main, 8001, 64, "%1 - Corvala"},
      {main, 8003, 64, "Second script"},  // the same block in the program's second script
      {main, IDS_LONG, 512, Expected300()},
      {main, IDS_LONG, 100, Expected300().substr(0, 99)},  // truncated, terminated
      {main, IDS_LONG, 1, ""},
      {main, 2, 64, ""},      // same block as a present id
      {main, 9999, 64, ""},   // no such block
      {main, 70000, 64, ""},  // beyond the 16-bit ids
  };
  for (const Case& c : cases) {
    // The '#' filling makes a missing terminator visible: the text read back would run on into it
    // instead of ending at a lucky zero.
    std::string buf(static_cast<size_t>(c.size), '#');
    int n = LoadStringA(c.module, c.id, buf.data(), c.size);
    EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.id << "/" << c.size;
    EXPECT_EQ(std::string(buf.c_str()), c.expected) << c.id << "/" << c.size;
  }
  // Size 0 hands out a read-only pointer to the text.
  const char* p = nullptr;
  // The buffer argument is here the address of p. The text is then compared by the returned
  // length, so the check doesn't depend on a terminator after it.
  EXPECT_EQ(LoadStringA(main, IDS_CAPTION, reinterpret_cast<LPSTR>(&p), 0), 7);
  EXPECT_EQ(std::string(p, 7), "Corvala");
}

TEST(Resources, FindByIdNameAndType) {
  HMODULE main = GetModuleHandleA(nullptr);
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_DATA), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  HGLOBAL g = LoadResource(main, r);
  ASSERT_NE(g, nullptr);
  const auto* p = static_cast<const unsigned char*>(LockResource(g));
  ASSERT_EQ(SizeofResource(main, r), 10u);  // 1 and 2 as words, a long, two bytes
  // Numbers are stored low byte first: the words 1 and 2, then the long as 0, 0, 1, 0, which is
  // 65536.
  const unsigned char expected[] = {1, 0, 2, 0, 0, 0, 1, 0, 'a', 'b'};
  EXPECT_EQ(std::memcmp(p, expected, sizeof expected), 0);
  FreeResource(g);

  EXPECT_NE(FindResourceA(main, "named", RT_RCDATA), nullptr);  // names ignore case
  // A name that starts with '#' is a decimal id, so this looks up 500.
  EXPECT_NE(FindResourceA(main, "#500", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(main, MAKEINTRESOURCEA(501), RT_RCDATA), nullptr);
  // The two errors tell the cases apart: here the type exists but has no such id, below the type
  // itself isn't found.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(main, MAKEINTRESOURCEA(1), RT_CURSOR), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

  HRSRC b = FindResourceA(main, MAKEINTRESOURCEA(IDB_TEST), RT_BITMAP);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SizeofResource(main, b), 70u);
  // The block begins with 'B', the first letter of the "BM" that opens a bitmap file, so the file
  // header is part of the resource.
  EXPECT_EQ(static_cast<const char*>(LockResource(LoadResource(main, b)))[0], 'B');
  // A handle from elsewhere is refused.
  EXPECT_EQ(LoadResource(main, reinterpret_cast<HRSRC>(&b)), nullptr);
}

TEST(Resources, Templates) {
  wintpl::DialogTemplate d;
  ASSERT_TRUE(wintpl::LoadDialog(nullptr, MAKEINTRESOURCEA(IDD_ABOUT), d));
  EXPECT_EQ(d.caption, "About Corvala");
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.cy, 100);
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.face, "MS Sans Serif");
  EXPECT_EQ(d.style, 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u | 0x40u);
  ASSERT_EQ(d.items.size(), 4u);
  EXPECT_EQ(d.items[0].windowClass, wintpl::NameOrId::Id(wintpl::kClassStatic));
  EXPECT_EQ(d.items[0].id, 0xFFFFu);
  EXPECT_EQ(d.items[0].style, 0x50020000u);  // child, visible, group, left
  EXPECT_EQ(d.items[1].windowClass, wintpl::NameOrId::Id(wintpl::kClassEdit));
  EXPECT_EQ(d.items[1].style, 0x50010080u);  // border removed, auto scroll added
  EXPECT_EQ(d.items[2].text, wintpl::NameOrId::Text("OK"));
  EXPECT_EQ(d.items[2].id, static_cast<DWORD>(IDOK));
  EXPECT_EQ(d.items[3].windowClass, wintpl::NameOrId::Text("BorShade"));
  EXPECT_EQ(d.items[3].style, 0x50008001u);

  wintpl::MenuTemplate m;
  ASSERT_TRUE(wintpl::LoadMenuTemplate(nullptr, MAKEINTRESOURCEA(IDM_MAIN), m));
  ASSERT_EQ(m.items.size(), 1u);
  EXPECT_EQ(m.items[0].text, "&File");
  // Only the popup bit is tested here, so other flags may be set as well; the separator and grayed
  // checks below compare the whole value.
  EXPECT_TRUE(m.items[0].flags & wintpl::kMenuPopup);
  ASSERT_EQ(m.items[0].children.size(), 3u);
  EXPECT_EQ(m.items[0].children[0].text, "&Open...\tCtrl+O");
  EXPECT_EQ(m.items[0].children[0].id, static_cast<DWORD>(IDM_OPEN));
  EXPECT_EQ(m.items[0].children[1].flags, wintpl::kMenuSeparator);
  EXPECT_EQ(m.items[0].children[2].flags, wintpl::kMenuGrayed);

  std::vector<wintpl::AccelEntry> a;
  ASSERT_TRUE(wintpl::LoadAccelerators(nullptr, MAKEINTRESOURCEA(IDA_MAIN), a));
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], (wintpl::AccelEntry{wintpl::kAccelVirtKey | wintpl::kAccelControl, 'O', IDM_OPEN}));
  // X is the 24th letter, which gives the control code 24 with no flags.
  EXPECT_EQ(a[1], (wintpl::AccelEntry{0, 24, IDM_EXIT}));  // ^X is control-X
  EXPECT_EQ(a[2], (wintpl::AccelEntry{wintpl::kAccelVirtKey, 0x70, 9}));

  EXPECT_FALSE(wintpl::LoadDialog(nullptr, MAKEINTRESOURCEA(999), d));
}

TEST(Resources, ParsersRefuseDamagedBlocks) {
  wintpl::DialogTemplate d;
  d.caption = "x";
  d.items.resize(2);
  // Bytes of variable length at the end of the last item; the round trip must bring them back too.
  d.items[1].creationData = {1, 2, 3};
  std::vector<BYTE> bytes = wintpl::WriteDialog(d);
  wintpl::DialogTemplate back;
  // The whole block must parse first, or the failures below would prove nothing about truncation.
  ASSERT_TRUE(wintpl::ParseDialog(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back, d);
  // Every truncation fails cleanly, and so do extra bytes.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    // The lengths run from 0 to one byte short of the whole, so a cut falls at each possible
    // place, inside fields as well as between them.
    EXPECT_FALSE(wintpl::ParseDialog(bytes.data(), n, back, &error)) << n;
    EXPECT_FALSE(error.empty());
  }
  bytes.push_back(0);
  EXPECT_FALSE(wintpl::ParseDialog(bytes.data(), bytes.size(), back));
  // A menu claiming deeper nesting than allowed.
  std::vector<BYTE> deep = {1, 0, 0, 0};
  // Each turn adds ten bytes, which after the four-byte start makes 404 in total. If the parser's
  // nesting limit were raised to 40 or more, this count would have to grow with it.
  for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {1, 0, 0x10, 0, 0, 0, 0, 0, 0, 0});
  wintpl::MenuTemplate m;
  EXPECT_FALSE(wintpl::ParseMenu(deep.data(), deep.size(), m));
}

TEST(Modules, ResourceLibraryBesideTheProgram) {
  // Must come before the load: GetModuleHandleA finds loaded modules only and loads nothing.
  EXPECT_EQ(GetModuleHandleA("win_core_testres"), nullptr);
  // The lookup ignores case and accepts the name with or without ".dll"; the file found on disk is
  // libwin_core_testres.so, as the path check below shows.
  HMODULE h = LoadLibraryA("WIN_CORE_TESTRES.DLL");
  ASSERT_NE(h, nullptr) << GetLastError();
  // This second load adds a reference. That is why two FreeLibrary calls succeed further down and
  // the third fails.
  EXPECT_EQ(LoadLibraryA("win_core_testres"), h);  // the same handle again
  EXPECT_EQ(GetModuleHandleA("win_core_testres.dll"), h);
  char buf[64];
  EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 15);
  EXPECT_STREQ(buf, "from the module");
  // Id 1 exists in both tables, and the lengths 15 and 23 show which module answered.
  EXPECT_EQ(LoadStringA(nullptr, 1, buf, sizeof buf), 23);  // the program's own table
  HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(7), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(7), RT_RCDATA), nullptr);
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
  EXPECT_NE(std::string(path).find("libwin_core_testres.so"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(h));  // more frees than loads
  // Unloaded: its resources are gone, the handle is still recognised.
  EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 0);

  // Names with path parts or a wildcard are refused as invalid. A well-formed name that matches no
  // library gives ERROR_MOD_NOT_FOUND instead.
  const char* refused[] = {"../lib/x", "/usr/lib/libc.so.6", "a\\b", "*", ""};
  for (const char* name : refused) {
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << name;
  }
  EXPECT_EQ(LoadLibraryA("no_such_module"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  EXPECT_NE(std::string(path).find("win_core_tests"), std::string::npos);
}

}  // namespace
