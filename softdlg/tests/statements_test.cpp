// Statements, sections, the walk over active statements, and conditions.
#include "support.h"

namespace softtest {
namespace {

using Words = std::vector<uint16_t>;

// A section read from words that start with its token.
template <class Section>
struct Read {
  // The section is read once, here. The buffer stays a member declared before the section, so it
  // outlives it: members are destroyed in reverse order.
  explicit Read(const Words& w) : bytes(Bytes(w)) {
    KXResNav nav(bytes.data(), static_cast<DWORD>(bytes.size()));
    section.Read(nav);
  }
  KXStatement* At(int i) { return section.GetStatement(LIST_CORE, i); }
  std::vector<unsigned char> bytes;
  Section section;
};

// The ids of the message statements the walk visits, in order.
std::vector<int> Walk(KXMultiLineStatement& s, KXSoftRec* rec) {
  std::vector<int> seen;
  KXStatementPos* pos = nullptr;
  // FindFirst needs pos to be null and puts a new cursor there. The walk sets pos back to null at
  // its end, so a full walk leaves the caller no cursor to delete. Index 1 is the id that Msg
  // sets, as counting starts after the token.
  for (s.FindFirst(LIST_CORE, rec, pos, TRUE); pos != nullptr; s.FindNext(LIST_CORE, rec, pos))
    seen.push_back(s.GetStatementAt(LIST_CORE, pos)->GetFixedParam(1));
  return seen;
}

Words Msg(uint16_t id) { return {0x3103, 0x8000, id, 0x8400}; }
Words Cat(std::initializer_list<Words> parts) {
  Words w;
  for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}

TEST(Statements, OptionalWordsByStyleBit) {
  // Style 0x8015 has three low bits set but two words follow it: 11 belongs to 0x0010 and 12 to
  // 0x0004, the higher bit first, and 0x0001 brings no word.
  Read<KXDataSection> d({0x1002, 1, 0x3203, 5, 1, 0x8015, 11, 12, 0x3203, 6, 1, 0x8005, 21, 2});
  EXPECT_EQ(d.At(0)->GetOptionalParamByStyle(0x8004), 12);
  EXPECT_EQ(d.At(0)->GetOptionalParamByStyle(0x8010), 11);
  EXPECT_EQ(d.At(1)->GetOptionalParamByStyle(0x8004), 21);
  Read<KXSoftControlSection> c({0x1007, 1, 0x3206, 5, 0x4006, 0x8004, 1, 2, 3, 0x3206, 6, 0x4004, 0x8001, 30,
                                0x3206, 7, 0x4004, 0x8000, 2});
  EXPECT_EQ(c.At(0)->GetOptionalParamByStyle(0x8004), 3);
  EXPECT_EQ(c.At(1)->GetOptionalParamByStyle(0x8100), 30);
  // An edit without the limit bit has no optional word to read.
  EXPECT_EQ(c.At(2)->GetNbOptionalHeld(), 0);
  EXPECT_NE(ErrorOf([&] { c.At(2)->GetOptionalParam(0); }).find("has no optional word 0"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { c.At(2)->GetOptionalParamByStyle(0x8004); }).find("no optional word for style bit"),
            std::string::npos);
}

TEST(Statements, SameAsComparesThisStatementsWords) {
  Read<KXNotificationSection> n({0x1008, 0x2301, 2010, 1028, 1, 2});
  KXStatement* first = n.section.GetStatement(LIST_FIRSTLINE, 0);
  KXProbeStatement probe;
  probe.SetParam(0, 0x2301);
  probe.SetParam(1, 2010);
  probe.SetParam(2, 1028);
  EXPECT_TRUE(first->IsSameAs(probe));
  probe.SetParam(2, 1029);
  EXPECT_FALSE(first->IsSameAs(probe));
}

TEST(Statements, AnExtensionAmongFirstLinesGoesToTheBlock) {
  std::vector<unsigned char> b = Bytes({0x3002, 32000, 0x8000});
  KXResNav nav(b.data(), static_cast<DWORD>(b.size()));
  KXNotificationSection s;
  s.ReadStatement(0x3002, LIST_FIRSTLINE, nav);
  // LIST_FIRSTLINE was asked for, but the token 0x3002 decides: the statement must land in the
  // core list.
  EXPECT_EQ(s.GetNbStatements(LIST_FIRSTLINE), 0);
  EXPECT_EQ(s.GetNbStatements(LIST_CORE), 1);
}

class Conditions : public SoftTest {
 protected:
  // The base installs the host first, so the record is created, and in TearDown deleted, while the
  // host is there.
  void SetUp() override {
    SoftTest::SetUp();
    rec = std::make_unique<KXSoftRecMem>(24101);
  }
  void TearDown() override {
    rec.reset();
    for (auto* r : entries) delete r;
    list.reset();
    SoftTest::TearDown();
  }
  // Wraps one condition in a section, with a message for it to govern, and evaluates it against
  // rec. cond must start with 0x3001, because the cast is unchecked. Reading and evaluating both
  // happen in this call, so ErrorOf around it catches errors from either.
  int Eval(Words cond) {
    Read<KXVerificationSection> s(Cat({{0x1004, 1}, cond, Msg(9), {2}}));
    return static_cast<KXCondStatement*>(s.At(0))->Evaluate(rec.get());
  }
  KXFieldValue F(WORD id) { return KXFieldValue(id, rec.get()); }
  // A list of records 24102 in the set field of another record.
  void MakeList(std::initializer_list<std::pair<const char*, long>> rows) {
    list = std::make_unique<KXSoftRecMem>(24101);
    auto* cell = static_cast<KXObArray*>(list->GetFieldMem(24205));
    for (auto& row : rows) {
      auto* e = new KXSoftRecMem(24102);
      KXFieldValue(24212, e).SetText(row.first);
      KXFieldValue(24213, e).SetInt32(row.second);
      ASSERT_TRUE(e->Commit());
      cell->Add(e);
      entries.push_back(e);
    }
    // The host keeps a plain pointer, so the list has to live as long as conditions look up set
    // 2317.
    host.recordSets[2317] = {list.get(), 24205};
  }
  std::unique_ptr<KXSoftRecMem> rec, list;
  std::vector<KXSoftRec*> entries;
};

TEST_F(Conditions, NumberTests) {
  // Bit 0x0001 inverts a test: 0x8300 with 4 holds for 4 and 5, and 0x8301 with 1 holds for 0 but
  // not for 1. So 0x8011 with 1 and 5 holds outside the range, for 0 and 6, while 0x8020 leaves
  // out both ends and holds for 2. 0x8500 takes a field id and compares with that field's value.
  struct Case {
    WORD field;
    WORD style;
    Words ops;
    long value;
    int result;
  } cases[] = {
      {24201, 0x8301, {1}, 0, 1},    {24201, 0x8301, {1}, -5, 1},   {24201, 0x8301, {1}, 1, 0},
      {24201, 0x8301, {1}, 3000, 0}, {24202, 0x8200, {3000}, 3001, 1}, {24202, 0x8200, {3000}, 3000, 0},
      {24202, 0x8011, {1, 5}, 0, 1}, {24202, 0x8011, {1, 5}, 6, 1}, {24202, 0x8011, {1, 5}, 1, 0},
      {24202, 0x8011, {1, 5}, 3, 0}, {24202, 0x8011, {1, 5}, 5, 0}, {24202, 0x8020, {1, 5}, 1, 0},
      {24202, 0x8020, {1, 5}, 5, 0}, {24202, 0x8020, {1, 5}, 2, 1}, {24201, 0x8100, {0}, 0, 1},
      {24201, 0x8100, {0}, 1, 0},    {24201, 0x8100, {0xFFFF}, -1, 1}, {24202, 0x8100, {0xFFFF}, 65535, 1},
      {24202, 0x8100, {0xFFFF}, -1, 0}, {24201, 0x8300, {4}, 4, 1}, {24201, 0x8300, {4}, 5, 1},
      {24201, 0x8300, {4}, 3, 0},    {24204, 0x8100, {1}, 1, 1},    {24204, 0x8101, {1}, 0, 1},
      {24201, 0x8500, {24207}, 8, 1}, {24201, 0x8500, {24207}, 7, 0},
  };
  F(24207).SetInt16(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " " << std::hex << c.style << std::dec << " " << c.value);
    // The operand 0xFFFF equals -1 in field 24201 but 65535 in 24202, so each value is stored at a
    // width that keeps the two apart.
    if (c.field == 24201) F(24201).SetInt16(static_cast<short>(c.value));
    else F(c.field).SetInt32(c.value);
    Words w = {0x3001, c.field, c.style};
    w.insert(w.end(), c.ops.begin(), c.ops.end());
    EXPECT_EQ(Eval(w), c.result);
  }
}

TEST_F(Conditions, TextTests) {
  // The operands below are field ids, so this field supplies the text to compare with; "abC"
  // differs from it, as case counts.
  F(24206).SetText("abc");
  struct Case {
    WORD style;
    Words ops;
    const char* text;
    int result;
  } cases[] = {
      {0x8501, {24206}, "abC", 1}, {0x8501, {24206}, "abc", 0}, {0x8040, {}, "", 1}, {0x8040, {}, "x", 0},
      {0x8041, {}, "x", 1},        {0x8041, {}, "", 0},         {0x8600, {24206}, "abd", 1},
      {0x8010, {24206, 24206}, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << c.text);
    F(24203).SetText(c.text);
    Words w = {0x3001, 24203, c.style};
    w.insert(w.end(), c.ops.begin(), c.ops.end());
    // Both bounds are the same field, so they do not ascend; the row's result is not compared.
    if (c.style == 0x8010) {
      EXPECT_NE(ErrorOf([&] { Eval(w); }).find("not ascending"), std::string::npos);
    } else {
      EXPECT_EQ(Eval(w), c.result);
    }
  }
}

TEST_F(Conditions, PasswordLengthFailsClosedWhenTheLimitCannotBeAsked) {
  struct Case {
    int limit;
    bool known;
    BOOL local;
    const char* text;
    int result;
  } cases[] = {
      {4, true, FALSE, "abc", 1},  {4, true, FALSE, "abcd", 0}, {4, true, FALSE, "abcde", 0},
      {0, true, FALSE, "", 0},     {4, true, TRUE, "a", 0},     {4, false, FALSE, "abcdefgh", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Result 1 means too short, as "abc" is for 4. If the host cannot tell the limit, even eight
    // characters give 1, while local mode gives 0 for a single one.
    host.minPassword = c.limit;
    host.minPasswordKnown = c.known;
    host.localMode = c.local;
    F(24203).SetText(c.text);
    EXPECT_EQ(Eval({0x3001, 24203, 0x8B01}), c.result);
  }
}

TEST_F(Conditions, AbsentFromListComparesKeysOfTheirOwnType) {
  MakeList({{"Alice", 11}, {"Bob", 12}});
  F(24203).SetText("Bob");
  // 1 means absent. The operands are the record set and the field of its rows to search; case
  // counts, so "Bob" is found and "bob" is not.
  EXPECT_EQ(Eval({0x3001, 24203, 0x8002, 2317, 24212}), 0);
  F(24203).SetText("bob");
  EXPECT_EQ(Eval({0x3001, 24203, 0x8002, 2317, 24212}), 1);
  // A number against text keys is compared as text: 11 is neither name.
  F(24201).SetInt16(11);
  EXPECT_EQ(Eval({0x3001, 24201, 0x8002, 2317, 24212}), 1);
  F(24202).SetInt32(12);
  EXPECT_EQ(Eval({0x3001, 24202, 0x8002, 2317, 24213}), 0);
  F(24202).SetInt32(13);
  EXPECT_EQ(Eval({0x3001, 24202, 0x8002, 2317, 24213}), 1);
}

TEST_F(Conditions, TestsThatCannotBeMadeAreErrors) {
  F(24204).SetInt32(1);
  // Equality works on this field in NumberTests, but the greater test is refused.
  EXPECT_NE(ErrorOf([&] { Eval({0x3001, 24204, 0x8200, 1}); }).find("greater test on field 24204"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Eval({0x3001, 24201, 0x8001, 1}); }).find("selects no test"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Eval({0x3001, 24201, 0x8080, 1}); }).find("reserved test"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Eval({0x3001, 24201, 0x8020, 5, 1}); }).find("not ascending"), std::string::npos);
}

class Walks : public Conditions {};

TEST_F(Walks, ActiveStatementsFollowTheConditions) {
  F(24201).SetInt16(1);
  // With the field at 1 these two have fixed outcomes, so what a walk visits depends on the
  // block's structure alone.
  Words yes = {0x3001, 24201, 0x8100, 1};  // holds
  Words no = {0x3001, 24201, 0x8100, 2};   // does not hold
  // A condition without a block governs one statement: no, Msg(1), Msg(2) visits 2. In a block, 4
  // starts the part visited when the condition fails and 3 the part visited when it holds, so the
  // last row skips message 1 and visits 2.
  struct Case {
    Words block;
    std::vector<int> seen;
  } cases[] = {
      {Cat({Msg(1), Msg(2), Msg(3)}), {1, 2, 3}},
      {Cat({no, Msg(1)}), {}},
      {Cat({no, Msg(1), Msg(2)}), {2}},
      {Cat({yes, Msg(1), Msg(2)}), {1, 2}},
      {Cat({no, {1}, Msg(1), {4}, Msg(2), Msg(3), {2}, Msg(4)}), {2, 3, 4}},
      {Cat({yes, {1, 4}, Msg(1), {2}, Msg(2)}), {2}},
      {Cat({yes, {1}, no, Msg(1), no, Msg(2), {2}, Msg(3)}), {3}},
      {Cat({yes, {1}, yes, {1}, Msg(1), {3}, Msg(2), {2}, Msg(3), {2}, Msg(4)}), {1, 2, 3, 4}},
      {Cat({Msg(5), yes, {1, 4}, Msg(1), {3}, Msg(2), {2}}), {5, 2}},
  };
  for (const Case& c : cases) {
    Read<KXVerificationSection> s(Cat({{0x1004, 1}, c.block, {2}}));
    EXPECT_EQ(Walk(s.section, rec.get()), c.seen);
  }
}

TEST_F(Walks, AWalkLeftEarlyDeletesItsCursor) {
  Read<KXVerificationSection> s(Cat({{0x1004, 1}, Msg(1), Msg(2), {2}}));
  KXStatementPos* pos = nullptr;
  ASSERT_NE(s.section.FindFirst(LIST_CORE, rec.get(), pos, TRUE), nullptr);
  // A second start over a live cursor is refused. The cursor stays with the caller, who must
  // delete it because the walk did not reach its end.
  EXPECT_NE(ErrorOf([&] { s.section.FindFirst(LIST_CORE, rec.get(), pos, TRUE); }).find("over one that exists"),
            std::string::npos);
  delete pos;
}

}  // namespace
}  // namespace softtest
