// The settings in "QUERBALT.INI": options, levels, user fonts, the example
// of the user-defined sentence types and the recent-application list.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <gtest/gtest.h>
#include <kxdesk_ids.h>
#include <shell/recent.h>
#include <shell/settings.h>

#include <cstdio>
#include <string>

namespace {

using namespace kxshell;

// Each test begins without a settings file: SetUp makes the folder and removes what an earlier
// test wrote. Put and Get go through the profile functions, so a test can check the stored text
// apart from what the settings code reads.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cvfs::MakeDirs(winpath::ConfigDir()));
    std::remove(Path().c_str());
  }
  static std::string Path() { return winpath::ConfigDir() + "/QUERBALT.INI"; }
  static void Put(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, kSettingsFile);
  }
  static std::string Get(const char* section, const char* key) {
    char buf[256] = {};
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, kSettingsFile);
    return buf;
  }
};

TEST_F(SettingsFile, MissingKeysGiveTheDefaults) {
  Settings s = ReadSettings();
  EXPECT_EQ(s.options, DWORD(kOptSmartRouting | kOptStatusLine | kOptToolBar | kOptLabelStubGotos | kOptSnapToGrid |
                             kOptPrintGrid | kOptPrintFrame));
  EXPECT_EQ(s.diagMask, DWORD(kDiagMedium));
  EXPECT_EQ(s.logLevel, 3);
  EXPECT_EQ(s.logInterval, 0);
}

TEST_F(SettingsFile, OnlyTrueInAnyCaseTurnsAnOptionOn) {
  struct {
    const char* value;
    bool on;
  } cases[] = {{"TRUE", true}, {"true", true}, {"True", true}, {"FALSE", false}, {"1", false},
               {"yes", false}, {"", false}, {"TRUE!", false}};
  // The two options have opposite defaults: Auto Name is off and Tool Bar is on when the key is
  // missing. Checking both shows that a value such as "yes" or an empty one turns an option off
  // instead of leaving its default.
  for (auto& c : cases) {
    Put("Main", "Auto Name", c.value);
    Put("Main", "Tool Bar", c.value);
    Settings s = ReadSettings();
    EXPECT_EQ((s.options & kOptAutoName) != 0, c.on) << "\"" << c.value << "\"";
    EXPECT_EQ((s.options & kOptToolBar) != 0, c.on) << "\"" << c.value << "\"";
  }
}

TEST_F(SettingsFile, WrittenSettingsReadBackTheSame) {
  for (DWORD options : {DWORD(0), DWORD(0x7FD), DWORD(kOptAutoName | kOptOldVariableTypes)}) {
    Settings s;
    s.options = options;
    s.diagMask = kDiagHigh;
    s.logLevel = 1;
    s.logInterval = 15;
    WriteSettings(s);
    Settings back = ReadSettings();
    EXPECT_EQ(back.options, options);
    EXPECT_EQ(back.diagMask, DWORD(kDiagHigh));
    EXPECT_EQ(back.logLevel, 1);
    EXPECT_EQ(back.logInterval, 15);
  }
  // The file now holds the last round's options, Auto Name and Old Variable Types, so one key
  // reads FALSE and the other TRUE.
  EXPECT_EQ(Get("Main", "Confirm PB Deletes"), "FALSE");
  EXPECT_EQ(Get("Main", "Old Variable Types"), "TRUE");
}

TEST_F(SettingsFile, UserFontsReplaceTheBuiltInOnesOnlyWithAFace) {
  Put("Edit", "Font Size", "-20");  // no face: the built-in font stays
  Put("Palette", "Font Typeface", "Courier");
  Put("Palette", "Font Size", "-14");
  Put("Palette", "Font Weight", "700");
  Put("Palette", "Font Italic", "1");
  Fonts fonts(g_FontTable);
  ReadUserFonts(fonts);
  ASSERT_NE(fonts.Find("dazozeroru_label"), nullptr);
  EXPECT_STREQ(fonts.Find("dazozeroru_label")->m_pszFace, "arial");
  const FontObject* icon = fonts.Find("icon_label");
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->m_pszFace, "Courier");
  EXPECT_EQ(icon->m_nWeight, 700);
  EXPECT_EQ(icon->m_bItalic, 1);

  WriteUserFonts(fonts);
  // The second table starts from the built-in fonts again, so the Courier face and weight 700 of
  // icon_label can come only from what WriteUserFonts stored.
  Fonts again(g_FontTable);
  ReadUserFonts(again);
  for (const char* name : {"dazozeroru_label", "icon_label", "default_textnotes"}) {
    const FontObject* a = fonts.Find(name);
    const FontObject* b = again.Find(name);
    ASSERT_TRUE(a && b) << name;
    EXPECT_STREQ(a->m_pszFace, b->m_pszFace) << name;
    EXPECT_EQ(a->m_nCharHeight, b->m_nCharHeight) << name;
    EXPECT_EQ(a->m_nWeight, b->m_nWeight) << name;
    EXPECT_EQ(a->m_bItalic, b->m_bItalic) << name;
  }
}

// A size or weight the section leaves out comes from the built-in font of
// that name; one that is there, even empty, is read as it stands.
TEST_F(SettingsFile, AUserFontTakesWhatItsSectionLeavesOutFromTheBuiltInFont) {
  struct Case {
    const char* size;    // null: no key
    const char* weight;  // null: no key
    int requested;       // the height the font is made with
    int weight_out;
  } cases[] = {
      {nullptr, nullptr, -11, 400},  // the built-in icon_label: -11, 400
      {"-14", nullptr, -14, 400},
      {nullptr, "700", -11, 700},
      {"", "", -8, 400},  // an empty size reads 0, which makes the smallest font; weight 0 is the normal one
  };
  const Fonts built(g_FontTable);
  ASSERT_NE(built.Find("icon_label"), nullptr);
  EXPECT_EQ(built.Find("icon_label")->m_nCharHeight, 11);
  for (const Case& c : cases) {
    // Without a fresh file the keys of the round before would remain: the third case, which gives
    // no size, would read -14 from the second instead of falling back to -11.
    std::remove(Path().c_str());
    Put("Palette", "Font Typeface", "arial");
    if (c.size) Put("Palette", "Font Size", c.size);
    if (c.weight) Put("Palette", "Font Weight", c.weight);
    Fonts fonts(g_FontTable);
    ReadUserFonts(fonts);
    const FontObject* f = fonts.Find("icon_label");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_nRequestedHeight, c.requested) << (c.size ? c.size : "no size");
    // The requested height is negative and the character height is the same number without the
    // sign: -14 gives 14.
    EXPECT_EQ(f->m_nCharHeight, -c.requested) << (c.size ? c.size : "no size");
    EXPECT_EQ(f->m_nWeight, c.weight_out) << (c.weight ? c.weight : "no weight");
  }
}

TEST_F(SettingsFile, TheSentenceTypeExampleIsWrittenOnlyWithoutTypes) {
  const char* section = "User Defined Multimedia Sentence Types";
  WriteUserDefinedExample();
  EXPECT_EQ(Get(section, "Number of User Defined Types"), "0");
  EXPECT_EQ(Get(section, "User Defined Media 1"), "Voice");
  EXPECT_EQ(Get(section, "User Defined Name 1"), "Example");
  EXPECT_EQ(Get(section, "User Defined Language Table 1"), "12");
  Put(section, "Number of User Defined Types", "3");
  Put(section, "User Defined Name 1", "Mine");
  // The count is now 3, so this second call must write nothing. Had it written the example again,
  // "Mine" would have become "Example" and the count 0.
  WriteUserDefinedExample();
  EXPECT_EQ(Get(section, "Number of User Defined Types"), "3");
  EXPECT_EQ(Get(section, "User Defined Name 1"), "Mine");
}

// The labels of a menu's items, in order.
std::vector<std::string> Labels(HMENU m) {
  std::vector<std::string> out;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    char text[160] = {};
    GetMenuStringA(m, UINT(i), text, sizeof text, MF_BYPOSITION);
    // A separator is told by its state and listed as "-", so the expected lists also show where it
    // stands.
    out.push_back((GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) ? "-" : text);
  }
  return out;
}

TEST_F(SettingsFile, RecentListBuildsMovesAndRemovesItsItems) {
  const char* s = "Corvala Past Programs Opened";
  Put(s, "Last Opened 1", "Alpha|1001|0");
  Put(s, "Last Opened 2", "Beta|1002|0");
  RecentList r;
  r.Read();
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, CM_EXIT, "E&xit");
  r.SetMenu(menu);
  // Adding null puts in no new entry but builds the menu items from the entries already read. An
  // entry such as "Alpha|1001|0" shows just the part before the first bar, after its number.
  r.Add(nullptr);
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"E&xit", "-", "&1 Alpha", "&2 Beta"}));
  r.Add("Gamma|1003|0");
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"E&xit", "-", "&1 Gamma", "&2 Alpha", "&3 Beta"}));
  // Beta is in the list already, so it moves to the top and the list stays at three entries
  // instead of holding it twice.
  r.Add("Beta|1002|0");
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"E&xit", "-", "&1 Beta", "&2 Gamma", "&3 Alpha"}));
  // Remove answers 1 for an entry it found and 0 for one it didn't, and the items left are
  // numbered anew.
  EXPECT_EQ(r.Remove("Gamma|1003|0"), 1);
  EXPECT_EQ(r.Remove("Nothing"), 0);
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"E&xit", "-", "&1 Beta", "&2 Alpha"}));
  // Twelve additions to a list of ten push out Beta and Alpha, then App0 and App1. App11 ends up
  // first and App2 tenth, where the label puts the mnemonic on the 0 of "10".
  for (int i = 0; i < 12; ++i) r.Add(("App" + std::to_string(i)).c_str());
  EXPECT_EQ(r.Shown(), 10);
  EXPECT_EQ(Labels(menu).back(), "1&0 App2");
  r.Write();
  RecentList back;
  back.Read();
  // Entries are counted from 1, and the list read back must hold the same full texts in the same
  // order.
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(back.Entry(n), r.Entry(n)) << n;
  DestroyMenu(menu);
}

TEST_F(SettingsFile, RecentCapacityIsClampedAndZeroShowsNothing) {
  const char* s = "Corvala Past Programs Opened";
  // A capacity above ten is cut to 10 and a negative one raised to 0, while 4 is within the range
  // and stays.
  for (auto [value, want] : {std::pair{"15", 10}, {"-3", 0}, {"4", 4}}) {
    Put(s, "Number of Past Programs Opened", value);
    RecentList r;
    r.Read();
    EXPECT_EQ(r.Capacity(), want) << value;
  }
  Put(s, "Number of Past Programs Opened", "0");
  Put(s, "Last Opened 1", "Kept|1|0");
  RecentList r;
  r.Read();
  HMENU menu = CreatePopupMenu();
  r.SetMenu(menu);
  r.Add(nullptr);
  // With a capacity of 0 the new entry is not shown, and it doesn't displace the stored one
  // either: "Kept|1|0" is still the first text after Write.
  r.Add("New|2|0");
  EXPECT_EQ(GetMenuItemCount(menu), 0) << "no entries and no separator";
  r.Write();
  EXPECT_EQ(Get(s, "Last Opened 1"), "Kept|1|0") << "the texts are written back unchanged";
  // The menu belongs to no window, so nothing else would free it.
  DestroyMenu(menu);
}

}  // namespace
