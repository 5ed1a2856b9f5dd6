// The directory's text forms, the client log, the record layouts and the
// state rules, without a server.
#include "clientlog.h"
#include "cldap.h"
#include "dirtext.h"
#include "profile.h"
#include "session.h"
#include "state.h"

#include <kxclient/kxclient.h>

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kxc {
namespace {

// The text is read again after another condition to show that it lands inside the closing
// parenthesis. kNotLe with 42 gives (!(appprofid<=42)), which asks for values above 42, as LDAP
// filters have no plain "greater than".
TEST(Filters, ConditionsAndJoinsReadAsTheServerExpects) {
  CLdapFilter f("APPPROFILE");
  f.AddCondition("customerid", 5, kEq);
  f.AddCondition("visible", 1, kEq);
  EXPECT_EQ(f.text(), "(&(objectclass=APPPROFILE)(customerid=5)(visible=1))");
  f.AddCondition("appprofid", 42, kNotLe);
  EXPECT_EQ(f.text(), "(&(objectclass=APPPROFILE)(customerid=5)(visible=1)(!(appprofid<=42)))");
  struct {
    int op;
    const char* shape;
  } shapes[] = {{kEq, "(a=7)"},       {kNe, "(!(a=7))"},       {kGe, "(a>=7)"},
                {kLe, "(a<=7)"},      {kNotGe, "(!(a>=7))"},   {kNotLe, "(!(a<=7))"}};
  for (auto& s : shapes) {
    CLdapFilter one("X");
    one.AddCondition("a", 7, s.op);
    EXPECT_EQ(one.text(), std::string("(&(objectclass=X)") + s.shape + ")") << s.op;
  }
  // Join(1) starts an "or" and Join(0) an "and". A filter added to a join keeps its own (&...)
  // even around a single condition, and a join with nothing added reads (&).
  CLdapFilter any = CLdapFilter::Join(1);
  any.AddFilter(CLdapFilter("A"));
  any.AddFilter(CLdapFilter("B"));
  EXPECT_EQ(any.text(), "(|(&(objectclass=A))(&(objectclass=B)))");
  EXPECT_EQ(CLdapFilter::Join(0).text(), "(&)");
  // Text values cannot change what the filter asks.
  CLdapFilter t("APPPROFILE");
  // This value tries to close its condition and open another. The star and the two parentheses
  // become \2a, \29 and \28 while the equals sign stays, so the server compares the whole text as
  // one value.
  t.AddTextCondition("appname", "*)(visible=0", kEq);
  EXPECT_EQ(t.text(), "(&(objectclass=APPPROFILE)(appname=\\2a\\29\\28visible=0))");
  CLdapFilter e("APPPROFILE");
  e.AddTextCondition("lockinguser", "", kNe);
  EXPECT_EQ(e.text(), "(&(objectclass=APPPROFILE)(!(lockinguser=)))");
}

TEST(AttrLists, NamesJoinedByCommasUpToTheLimit) {
  CAttrList a;
  a.Add({"a", "b", "c"});
  EXPECT_EQ(a.text(), "a,b,c");
  // A name of 127 characters and its comma take 128. Seven of them give 7 * 128 = 896, so the
  // comma after the seventh is part of the text. The ninth name shows that adding ends at the
  // first one that does not fit.
  std::string longName(127, 'n');
  CAttrList big;
  std::vector<std::string> names(9, longName);
  big.Add({names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(), names[4].c_str(),
           names[5].c_str(), names[6].c_str(), names[7].c_str(), names[8].c_str()});
  // The eighth does not fit with its comma; the seven before stay.
  EXPECT_EQ(big.text().size(), 7 * 128u);
  EXPECT_LE(big.text().size(), CAttrList::kCapacity);
}

TEST(ValueStrings, PiecesAndTheirEscapes) {
  std::string s;
  // The last argument marks the final pair: false leaves a ~{attrib}~ for the next one to follow,
  // true does not.
  AppendAttrValue(s, "volumeid", 3, false);
  AppendAttrValue(s, "appname", "Main", true);
  EXPECT_EQ(s, "volumeid~{value}~3~{attrib}~appname~{value}~Main");
  // A value holding a separator stays one value.
  std::string t;
  // Inside a value ~{ is written as ~{~}, so neither ~{attrib}~ nor ~{value}~ can be found in it;
  // the rest of the marker stays as it is. Without this the text after x would read back as a
  // second pair that sets visible to 1.
  AppendAttrValue(t, "appdescr", "x~{attrib}~visible~{value}~1", true);
  EXPECT_EQ(t, "appdescr~{value}~x~{~}attrib}~visible~{~}value}~1");
}

TEST(ValueTexts, TokensOfEachKind) {
  std::string text = "12~{value}~7";
  int32_t v = 0;
  ASSERT_TRUE(NextValue(text, v));
  EXPECT_EQ(v, 12);
  EXPECT_EQ(text, "7");
  ASSERT_TRUE(NextValue(text, v));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(text, "");
  // With the text used up the call fails and must leave 99 alone, so a caller's default survives.
  // An empty token in front of a separator is different: it counts as a value and reads as 0 in
  // the table below.
  v = 99;
  EXPECT_FALSE(NextValue(text, v));
  EXPECT_EQ(v, 99);

  // Numbers are read leniently: leading spaces and a sign are accepted, reading stops at the first
  // character that is no digit, and no digits mean 0. Values beyond 32 bits stop at the nearest
  // limit, so 99999999999 becomes 2147483647.
  struct {
    const char* token;
    int32_t value;
  } ints[] = {{"  -42x", -42}, {"+5", 5}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
  for (auto& c : ints) {
    std::string t = std::string(c.token) + "~{value}~rest";
    int32_t got = 1;
    if (!*c.token) {
      t = "~{value}~rest";
    }
    ASSERT_TRUE(NextValue(t, got)) << c.token;
    EXPECT_EQ(got, c.value) << c.token;
  }
  // The cut is made at the real separator before the escape is undone; the other way round, the
  // value would end after "a".
  std::string esc = "a~{~}value}~b~{value}~c";
  std::string out;
  ASSERT_TRUE(NextValue(esc, out));
  EXPECT_EQ(out, "a~{value}~b");
  // The form with a size fills the whole buffer: "abcdef" is cut to four bytes with no terminating
  // zero, and "ab" is followed by two zeros. A full buffer is therefore no C string, which is why
  // the test compares by length.
  char buf[4];
  std::memset(buf, 'x', sizeof buf);
  std::string cut = "abcdef";
  ASSERT_TRUE(NextValue(cut, buf, sizeof buf));
  EXPECT_EQ(std::string(buf, 4), "abcd");
  std::string shortText = "ab";
  ASSERT_TRUE(NextValue(shortText, buf, sizeof buf));
  EXPECT_EQ(std::string(buf, 4), std::string("ab\0\0", 4));
  std::string mv = "MMFS_F1~{mv}~MMFS_F12", one;
  ASSERT_TRUE(NextMultiValue(mv, one));
  EXPECT_EQ(one, "MMFS_F1");
  ASSERT_TRUE(NextMultiValue(mv, one));
  EXPECT_EQ(one, "MMFS_F12");
  EXPECT_FALSE(NextMultiValue(mv, one));
}

TEST(Hex, EncodeAndDecode) {
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x7B};
  EXPECT_EQ(HexEncode(bytes, 4), "0AFF007B");
  // out is not initialised, so the empty string shows that a length of 0 still writes the
  // terminator.
  char out[9];
  EXPECT_EQ(HexEncode(bytes, out, 0), 0u);
  EXPECT_STREQ(out, "");
  // n counts characters, not bytes. "0aFF" gives 10 and 255, and the third byte stays 0. "abc"
  // fails for its odd length, yet its first pair has been stored as 0xAB, so a failed call can
  // leave a changed buffer. Empty input returns 0 as well, and C3 A9 covers bytes that are
  // negative where char is signed.
  struct {
    const char* text;
    size_t n;
    int result;
    std::vector<unsigned char> bytes;
  } cases[] = {{"0aFF", 4, 1, {10, 255, 0}}, {"0G", 2, 0, {}},  {"abc", 3, 0, {0xAB}},
               {"", 0, 0, {}},                {"\xC3\xA9", 2, 0, {}}};
  for (auto& c : cases) {
    unsigned char buf[8] = {};
    EXPECT_EQ(HexDecode(c.text, buf, c.n), c.result) << c.text;
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(buf[i], c.bytes[i]) << c.text << " " << i;
  }
}

TEST(ServerPaths, OnlyPathsInsideTheServersDrives) {
  // The refused rows climb with .., also as the last part, name a network share, lack a drive, are
  // empty, hold a second colon or a control character, or have a part made of spaces and a dot.
  // Doubled backslashes between parts are accepted.
  struct {
    const char* path;
    bool allowed;
  } cases[] = {{"d:\\tavrin\\apps\\1_1001_50100.ed", true},
               {"d:\\\\tavrin\\\\apps\\\\x.run", true},
               {"d:\\tavrin\\..\\..\\etc\\passwd", false},
               {"\\\\host\\share\\x", false},
               {"/etc/passwd", false},
               {"", false},
               {"d:\\a\\..", false},
               {"d:\\a\\b:c", false},
               {"d:\\a\x01", false},
               {"d:\\a\\ . \\b", false}};
  for (auto& c : cases) EXPECT_EQ(IsAllowedServerPath(c.path), c.allowed) << c.path;
}

// ---- the client log

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ClientLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs side by side apart, but the tests of one process share the
    // folder and so the same CorvalaLog.txt.
    dir_ = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/log-" + std::to_string(::getpid()) + "/";
    cvfs::MakeDirs(dir_);
  }
  // The log belongs to the process, not to the fixture; left open, it would carry over into the
  // next test.
  void TearDown() override { CloseClientLog(); }
  std::string dir_;
};

TEST_F(ClientLog, LevelsIntervalAndTextAsItStands) {
  OpenClientLog(dir_, 2, 0);
  WriteClientLog(1, "error %d\n", 1);
  WriteClientLog(3, "detail\n");
  // The percent sign arrives in an argument, so it must come out as it is and not be read as a
  // format. Level 2 lets this message and the level 1 message through and drops level 3.
  WriteClientLog(2, "app %s\n", "50% off");
  // Interval 0 flushes on every call: the file holds everything written so far.
  EXPECT_EQ(ReadAll(dir_ + "CorvalaLog.txt"), "Start Logging -> Log Level:2 LogInterval:0\nerror 1\napp 50% off\n");
  CloseClientLog();
  OpenClientLog(dir_, 0, 0);
  EXPECT_FALSE(ClientLogOpen());
  WriteClientLog(1, "nothing\n");
  std::string longText(3000, 'z');
  OpenClientLog(dir_, 1, 0);
  // One message is cut to 1023 characters. The exact size also shows that opening the log again
  // started the file afresh.
  WriteClientLog(1, "%s", longText.c_str());
  EXPECT_EQ(ReadAll(dir_ + "CorvalaLog.txt").size(), std::string("Start Logging -> Log Level:1 LogInterval:0\n").size() + 1023);
}

TEST_F(ClientLog, AnIntervalFlushesOnEveryNthCall) {
  OpenClientLog(dir_, 1, 2);
  // The interval counts calls, not lines written: the opening line is the first, "a" the second,
  // the dropped message the third. If the level were checked before the counter, the third call
  // would not flush.
  std::string head = "Start Logging -> Log Level:1 LogInterval:2\n";
  // The opening line used one of the two calls before the flush.
  WriteClientLog(1, "a\n");
  WriteClientLog(3, "counted, not written\n");  // the third call flushes
  EXPECT_EQ(ReadAll(dir_ + "CorvalaLog.txt"), head + "a\n");
}

// ---- record layouts

TEST(Records, ByteLayoutsOfTheListAndApplicationRecords) {
  // Callers of the exports share these records as plain memory, so a field that moves or gains
  // padding would be misread there without an error.
  EXPECT_EQ(sizeof(KXAppListEntry), 440u);
  EXPECT_EQ(sizeof(KXVoiceFormEntry), 323u);
  EXPECT_EQ(sizeof(KXLanguageEntry), 52u);
  EXPECT_EQ(sizeof(KXResPermEntry), 32u);
  EXPECT_EQ(sizeof(KXVolumeEntry), 12u);
  EXPECT_EQ(sizeof(KXAppRecord), 1016u);
  EXPECT_EQ(sizeof(KXOpenRequest) >= 436u, true);
  // The offsets fix the field lengths too: in the list entry appname runs from 8 to 69, which is
  // 61 bytes, and appdescr from 69 to 325, which is 256.
  struct {
    const char* field;
    size_t offset, expected;
  } offsets[] = {
      {"list appname", offsetof(KXAppListEntry, appname), 8},
      {"list appdescr", offsetof(KXAppListEntry, appdescr), 69},
      {"list lockingpc", offsetof(KXAppListEntry, lockingpc), 325},
      {"list lockinguser", offsetof(KXAppListEntry, lockinguser), 356},
      {"list lockingdatetime", offsetof(KXAppListEntry, lockingdatetime), 396},
      {"list volumeid", offsetof(KXAppListEntry, volumeid), 432},
      {"list modnum", offsetof(KXAppListEntry, modnum), 436},
      {"voice form title", offsetof(KXVoiceFormEntry, vftitle), 6},
      {"voice form description", offsetof(KXVoiceFormEntry, vfdescription), 67},
      {"language name", offsetof(KXLanguageEntry, locallangname), 12},
      {"language modnum", offsetof(KXLanguageEntry, modnum), 48},
      {"restriction list name", offsetof(KXResPermEntry, rplname), 4},
      {"volume text", offsetof(KXVolumeEntry, volumetext), 4},
      {"request appname", offsetof(KXOpenRequest, appname), 8},
      {"request volumeid", offsetof(KXOpenRequest, volumeid), 432},
      {"record appname", offsetof(KXAppRecord, appname), 272},
      {"record spokennamerecorded", offsetof(KXAppRecord, spokennamerecorded), 336},
      {"record verffaxnum", offsetof(KXAppRecord, verffaxnum), 371},
      {"record verffaxnummodifiable", offsetof(KXAppRecord, verffaxnummodifiable), 392},
      {"record updatepsswd", offsetof(KXAppRecord, updatepsswd), 432},
      {"record expansion digits", offsetof(KXAppRecord, expansiondigits), 444},
      {"record enforce dial", offsetof(KXAppRecord, enforcedial), 464},
      {"record lockingpc", offsetof(KXAppRecord, lockingpc), 480},
      {"record lockinguser", offsetof(KXAppRecord, lockinguser), 511},
      {"record lockingdatetime", offsetof(KXAppRecord, lockingdatetime), 552},
      {"record volumeid", offsetof(KXAppRecord, volumeid), 588},
      {"record apppreviousvernum", offsetof(KXAppRecord, apppreviousvernum), 592},
      {"record runfilepath", offsetof(KXAppRecord, runfilepath), 596},
      {"record rllfilepath", offsetof(KXAppRecord, rllfilepath), 697},
      {"record misafilepath", offsetof(KXAppRecord, misafilepath), 798},
      {"record visible", offsetof(KXAppRecord, visible), 900},
      {"record modnum", offsetof(KXAppRecord, modnum), 904},
      {"record design file", offsetof(KXAppRecord, designfilepath), 908},
      {"item name", offsetof(KXItemRecord, name), 4},
  };
  for (auto& o : offsets) EXPECT_EQ(o.offset, o.expected) << o.field;
}

TEST(Profiles, RecordRoundTripAndEquality) {
  KXAppProfile p;
  p.customerid = 1;
  p.appprofid = 1001;
  p.appvernum = 50101;
  p.apppreviousvernum = 50100;
  p.modnum = 4;
  std::strcpy(p.appname, "Alpha");
  std::strcpy(p.runfilepath, "d:\\x.run");
  // Eight raw bytes, copied by count, as strcpy would also write a ninth, the terminator.
  std::memcpy(p.updatepsswd, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  KXAppRecord r{};
  p.ToRecord(r);
  EXPECT_EQ(r.appvernum, 50101);
  EXPECT_EQ(r.apppreviousvernum, 50100);
  EXPECT_EQ(r.modnum, 4);
  EXPECT_STREQ(r.appname, "Alpha");
  KXAppProfile q;
  q.FromRecord(r);
  // The locking time is copied by hand, so the comparison covers the other fields without
  // depending on how the time passes through the record.
  q.lockingdatetime = p.lockingdatetime;
  EXPECT_TRUE(q == p);
  q.appdescr[0] = 'x';
  EXPECT_FALSE(q == p);
  p.spokennamerecorded = 1;
  p.ResetSpokenName();
  EXPECT_STREQ(p.appspokenname, "\\_9999");
}

TEST(Profiles, ParseOfAValueTextNeedsEveryValue) {
  const char* values[] = {"1001", "1", "0", "1", "0", "50101", "descr", "Alpha", "0", "", "", "0", "", "0",
                          "0102030405060708", "0", "0", "1", "d:\\r.run", "", "M1_1001", "1", "pc", "1000", "-1",
                          "50100", "3"};
  // Parse goes by position, so an empty value still needs its separators; the 27 values are joined
  // by 26 of them.
  std::string text;
  for (size_t i = 0; i < std::size(values); ++i) text += std::string(i ? "~{value}~" : "") + values[i];
  KXAppProfile p;
  ASSERT_TRUE(KXAppProfileInterface::Parse(text, p));
  EXPECT_EQ(p.appprofid, 1001);
  EXPECT_EQ(p.importable, 1);
  EXPECT_EQ(p.updatepsswd[7], 8);
  EXPECT_STREQ(p.misafilepath, "M1_1001");
  EXPECT_EQ(p.modnum, 3);
  // A moment close to the start of 1970 still falls in 1969 in time zones west of Greenwich.
  // tm_year counts from 1900, hence 70 or 69.
  EXPECT_EQ(p.lockingdatetime.tm_year == 70 || p.lockingdatetime.tm_year == 69, true);
  KXAppProfile q;
  q.appprofid = 7;
  // Cuts off the last value and leaves 26. Parse must fail without having stored the first one, so
  // q still holds 7.
  EXPECT_FALSE(KXAppProfileInterface::Parse(text.substr(0, text.rfind("~{value}~")), q));
  EXPECT_EQ(q.appprofid, 7);
}

// ---- the state rules, as a table

TEST(StateRules, TheTableAsData) {
  using H = Handler;
  // The expected rows are written out a second time, in the order of kTable, so that a changed
  // cell there shows up here. A wanted change has to be made in both places.
  struct Row {
    int complete, owner, usage;
    const char* name;
    StateCell cells[kRuleOps];
  };
  auto R = [](int n) { return StateCell{H::Refuse, n}; };
  auto F = [](H h) { return StateCell{h, 0}; };
  const Row rows[] = {
      {1, LockedByNone, 3, "LockedByNone+Imported+Assigned",
       {R(2), R(4), F(H::TargetInUse), F(H::CopyOverComplete), R(10), R(12), R(14)}},
      {1, LockedByNone, 1, "LockedByNone+Assigned",
       {R(2), R(4), F(H::TargetInUse), F(H::CopyOverComplete), R(10), R(12), R(14)}},
      {1, LockedByNone, 2, "LockedByNone+Imported",
       {R(2), R(4), F(H::TargetInUse), F(H::CopyOverComplete), R(10), R(12), R(14)}},
      {1, LockedByNone, 0, "LockedByNone+Complete+NotInUse",
       {R(2), R(4), F(H::CopyOverIncompleteFromComplete), F(H::CopyOverComplete), R(10), R(12), R(14)}},
      {0, LockedByNone, 0, "LockedByNone+Incomplete",
       {R(2), R(4), F(H::CopyOverIncomplete), F(H::CopyOverComplete), R(10), R(12), R(14)}},
      {1, LockedByOther, 3, "LockedByOther+Imported+Assigned",
       {R(2), R(4), R(20), F(H::TargetLockedByOther), R(10), R(12), R(14)}},
      {1, LockedByOther, 1, "LockedByOther+Assigned", {R(2), R(4), R(20), F(H::TargetLockedByOther), R(10), R(12), R(14)}},
      {1, LockedByOther, 2, "LockedByOther+Imported", {R(2), R(4), R(20), F(H::TargetLockedByOther), R(10), R(12), R(14)}},
      {1, LockedByOther, 0, "LockedByOther+Complete+NotInUse",
       {R(2), R(4), R(20), F(H::TargetLockedByOther), R(10), R(12), R(14)}},
      {0, LockedByOther, 0, "LockedByOther+Incomplete",
       {R(2), R(4), R(20), F(H::TargetLockedByOther), R(10), R(12), R(14)}},
      {1, LockedByMe, 3, "LockedByMe+Imported+Assigned",
       {R(68), F(H::SaveCompletePlain), R(5), R(7), F(H::ExportSave), R(22), R(23)}},
      {1, LockedByMe, 1, "LockedByMe+Assigned",
       {R(68), F(H::SaveCompletePlain), R(5), R(7), F(H::ExportSave), R(22), F(H::UndoExportSaveComplete)}},
      {0, LockedByMe, 1, "LockedByMe+Assigned",
       {R(68), F(H::SaveCompletePlain), R(5), R(7), F(H::ExportSave), R(22), R(23)}},
      {1, LockedByMe, 2, "LockedByMe+Imported",
       {R(68), F(H::SaveCompletePlain), R(5), R(7), F(H::ExportImported), R(22), R(23)}},
      {1, LockedByMe, 0, "LockedByMe+Complete+NotInUse",
       {F(H::SaveIncompleteFromComplete), F(H::SaveCompletePlain), R(5), R(7), F(H::ExportSave),
        F(H::UndoExportToIncomplete), F(H::UndoExportSaveComplete)}},
      {0, LockedByMe, 0, "LockedByMe+Incomplete",
       {F(H::SaveIncompletePlain), F(H::MakeComplete), R(5), R(7), F(H::ExportIncomplete), F(H::SaveIncompletePlain),
        F(H::UndoExportSaveComplete)}},
  };
  const StateEntry* table = StateTable();
  size_t n = 0;
  while (table[n].state) ++n;
  // Ends the test on a mismatch, because the loop below uses n to index rows as well.
  ASSERT_EQ(n, std::size(rows));
  KXStateBehaviour* rules = KXStateBehaviour::Instance();
  for (size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    EXPECT_STREQ(table[i].name, r.name) << i;
    for (int op = 0; op < kRuleOps; ++op) {
      EXPECT_EQ(table[i].ops[op].handler, r.cells[op].handler) << r.name << " column " << op;
      EXPECT_EQ(table[i].ops[op].code, r.cells[op].code) << r.name << " column " << op;
    }
    // Its state finds it, whatever the exported flag says.
    for (int exported : {0, 1})
      EXPECT_EQ(rules->Lookup(KXState(r.complete, exported, r.owner, r.usage)), &table[i]) << r.name;
  }
  // States without a row: nobody's or another's incomplete application in
  // use, and my own incomplete imported one.
  for (auto s : {KXState(0, 0, LockedByNone, 1), KXState(0, 0, LockedByNone, 3), KXState(0, 0, LockedByOther, 2),
                 KXState(0, 0, LockedByMe, 2), KXState(0, 1, LockedByMe, 3)})
    EXPECT_EQ(rules->Lookup(s), nullptr);
  // Refusals need no application; a target in use says which.
  KXCorvalaApp app;
  KXCorvalaApp* none = &app;
  // Run uses the row that this lookup makes current. Checking for null here keeps a missing row
  // from showing up later as a puzzling KX_NO_STATE_RULE.
  ASSERT_NE(rules->Lookup(KXState(1, 0, LockedByNone, Imported)), nullptr);
  EXPECT_EQ(rules->Run(OpSaveAsIncomplete, *none), KX_TARGET_IMPORTED);
  EXPECT_EQ(rules->Run(OpExport, *none), 10);
  ASSERT_NE(rules->Lookup(KXState(1, 0, LockedByNone, Assigned)), nullptr);
  EXPECT_EQ(rules->Run(OpSaveAsIncomplete, *none), KX_TARGET_IN_USE);
  // Frees the shared instance, so rules must not be used after this; the next Instance call makes
  // a new one with no current row.
  KXStateBehaviour::Destroy();
}

}  // namespace
}  // namespace kxc
