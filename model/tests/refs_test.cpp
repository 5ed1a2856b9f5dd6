/*
 * Checks how the text of a variable reference becomes a SymbolRef and is written back, how
 * references count uses, and how one is laid out in 18 bytes. RefFixture builds a program with
 * plain, array and structure variables; Parse turns text into a reference and Format turns it
 * back. A reference can hold an allocated index and constant, so the tests pass it to
 * ReleaseSymbolRefData when done. Text that does not resolve leaves SymbolPtr null. The last two
 * tests work without a program.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <kxmodel/program.h>

#include "test_util.h"

namespace {

struct RefFixture : ::testing::Test {
  ProgramFixture f;
  // Bound to the program inside f, so f has to be declared first: members are initialised in
  // declaration order.
  TProgram& p = *f.program;
  Symbol* x = nullptr;     // integer array of 5
  Symbol* a = nullptr;     // integer
  Symbol* s = nullptr;     // *STRING of 20
  Symbol* v = nullptr;     // HeaderStruct
  Symbol* arr = nullptr;   // MsgStruct array of 3
  Symbol* u = nullptr;     // user structure with a member of type 8
  StructDef* def = nullptr;
  void SetUp() override {
    x = AddVariable(p, "x", 3, 1, 5);
    a = AddVariable(p, "a", 3);
    s = AddVariable(p, "s", 6, 20);
    v = AddVariable(p, "v", 28);
    arr = AddVariable(p, "arr", 60, 1, 3);
    def = p.CreateStructDef("Wrap", 0, 0, 0);
    p.AppendStructMember(def, "Label", 6, 20);
    p.AppendStructMember(def, "Inner", 8, 1);
    p.AppendStructMember(def, "Flag", 2, 1);
    u = AddVariable(p, "u", def->TypeNum);
    ASSERT_TRUE(x && a && s && v && arr && u);
  }
  // The result of ParseSymbolRef is dropped, so callers judge success by SymbolPtr. The reference
  // starts zeroed and the caller has to release it.
  SymbolRef Parse(const char* text, int* type = nullptr, const SymbolKindMask* mask = &kAllKinds) {
    SymbolRef r{};
    p.ParseSymbolRef(text, &r, mask, type);
    return r;
  }
  std::string Format(SymbolRef& r) {
    char out[200];
    p.FormatSymbolRef(out, sizeof out, &r);
    return out;
  }
};

struct RoundTrip {
  const char* text;
  bool resolves;
  int type;
  const char* formatted;  // null: same as text
};

// Indexes start at 1: x has 5 elements, so 1 to 5 resolve while 0 and 6 do not. An index that is a
// variable, as in x[a], has no value to check here. The blank at the end of "TextRead " belongs to
// the member's name, so the text without it finds nothing.
TEST_F(RefFixture, ParseAndFormatRoundTrips) {
  const RoundTrip cases[] = {
      {"a", true, 3, nullptr},
      {"x[3]", true, 3, nullptr},
      {"x[5]", true, 3, nullptr},  // the last element
      {"x[0]", false, -1, ""},
      {"x[6]", false, -1, ""},
      {"x[a]", true, 3, nullptr},
      {"x[3a]", false, -1, ""},
      {"v.Subject", true, 6, nullptr},
      {"v.Nothing", false, -1, ""},
      {"arr[2].MsgSubject", true, 6, nullptr},
      {"arr[9].MsgSubject", true, 6, nullptr},  // a member path is not checked against the bound
      {"arr[9].TextRead .k", false, -1, ""},    // unless a second member is ignored
      {"arr[3].TextRead .k", true, 53, "arr[3].TextRead "},
      {"arr[2].TextRead ", true, 53, nullptr},
      {"arr[2].TextRead", false, -1, ""},
      {"u.Inner.Queue", true, 3, nullptr},
      {"u.Inner.Nope", false, -1, ""},
      {"u.Flag.k", true, 2, "u.Flag"},  // a scalar member ignores the rest
      {"nothing", false, -1, ""},
      {"", false, -1, ""},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.text);
    // 99 is a type no row expects, so the parser must write the type even when it fails.
    int type = 99;
    SymbolRef r = Parse(c.text, &type);
    EXPECT_EQ(r.SymbolPtr != nullptr, c.resolves);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Format(r), c.formatted ? c.formatted : c.text);
    ReleaseSymbolRefData(r);
  }
}

TEST_F(RefFixture, IndexConstantsAndTheirTypes) {
  Symbol* big = AddVariable(p, "big", 3, 1, 30000);
  ASSERT_NE(big, nullptr);
  SymbolRef r = Parse("x[3]");
  ASSERT_NE(r.ArrayIndex, nullptr);
  EXPECT_EQ(r.ArrayIndex->SymbolPtr, nullptr);
  // A small index is kept as a 16-bit constant of type 2, which is why two bytes are copied out
  // below.
  EXPECT_EQ(r.ArrayIndex->ConstType, 2);
  std::int16_t three;
  std::memcpy(&three, r.ArrayIndex->ConstPtr, 2);
  EXPECT_EQ(three, 3);
  ReleaseSymbolRefData(r);
  // A 32-bit index constant formats with its own width.
  SymbolRef q{};
  q.SymbolPtr = big;
  q.ArrayIndex = static_cast<SymbolRef*>(std::calloc(1, sizeof(SymbolRef)));
  q.ArrayIndex->ConstType = 3;
  q.ArrayIndex->ConstPtr = std::calloc(1, 4);
  // 40000 does not fit in 16 bits; reading two bytes of it would give -25536. It also exceeds the
  // 30000 elements of big, so formatting does not check the bound.
  const std::int32_t v40000 = 40000;
  std::memcpy(q.ArrayIndex->ConstPtr, &v40000, 4);
  EXPECT_EQ(Format(q), "big[40000]");
  ReleaseSymbolRefData(q);
}

TEST_F(RefFixture, NameAndTextLengthLimits) {
  std::string n86(86, 'n'), n87(87, 'n');
  SymbolRef r = Parse((n86 + ".m").c_str());
  EXPECT_EQ(r.SymbolPtr, nullptr);  // too long for a symbol, but parsed as far as the lookup
  ReleaseSymbolRefData(r);
  std::string long_text = "a" + std::string(199, ' ');
  r = Parse(long_text.c_str());
  EXPECT_EQ(r.SymbolPtr, nullptr);
  ReleaseSymbolRefData(r);
  // Only the first 140 characters count: a name followed by a cut-off member.
  std::string text = "v." + std::string(150, 'S');
  // The text has 152 characters; the first 140 are "v." and 138 times S, which names no member of
  // v.
  r = Parse(text.c_str());
  EXPECT_EQ(r.SymbolPtr, nullptr);
  ReleaseSymbolRefData(r);
}

// A member path looks its variable up with every kind admitted; the caller's
// kinds filter plain names only.
TEST_F(RefFixture, MemberReferencesIgnoreTheCallersKinds) {
  // 0x3E sets bits 1 to 5, so the string s, of type 6, falls outside the mask, and so does v, of
  // type 28.
  const SymbolKindMask numbers{0x3E, 0, 0, 0};
  SymbolRef r = Parse("v.VoiceSize", nullptr, &numbers);
  EXPECT_EQ(r.SymbolPtr, v);
  ReleaseSymbolRefData(r);
  int type = 0;
  r = Parse("v.Subject", &type, &numbers);
  EXPECT_EQ(r.SymbolPtr, v);
  EXPECT_EQ(type, 6);
  ReleaseSymbolRefData(r);
  r = Parse("s", nullptr, &numbers);
  EXPECT_EQ(r.SymbolPtr, nullptr);
  ReleaseSymbolRefData(r);
}

TEST_F(RefFixture, TypeAndSizeOfReferences) {
  struct Case {
    const char* text;
    int type;
    int size;
  } cases[] = {{"s", 6, 20}, {"a", 3, 1}, {"v.Subject", 6, 513}, {"u.Label", 6, 20},
               {"u.Inner.MailLoc", 6, 48}, {"u.Inner", 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SymbolRef r = Parse(c.text);
    int size = 0;
    EXPECT_EQ(p.SymbolRefType(&r, &size), c.type);
    // The size is the declared length, not a byte count: the integer a gives 1, the string s gives
    // 20.
    EXPECT_EQ(size, c.size);
    ReleaseSymbolRefData(r);
  }
  SymbolRef k{};
  // A constant without a symbol reports its own ConstType, and the size pointer may be null.
  k.ConstType = 5;
  EXPECT_EQ(p.SymbolRefType(&k, nullptr), 5);
}

TEST_F(RefFixture, CountingSymbolsMembersAndIndexVariables) {
  SymbolRef r = Parse("u.Inner.Queue");
  StructMember* inner = FindStructMember(def, 2);
  StructMember* queue = FindStructMember(p.FindStructDef(8), 7);
  ASSERT_STREQ(queue->Name, "Queue");
  // The structure of type 8 is not made by this test, so its member's count is compared with its
  // earlier value and not with zero.
  const int queue_before = queue->RefCnt;
  EXPECT_EQ(p.CountSymbolRef(&r, 1), 0);
  EXPECT_EQ(u->RefCnt, 1);
  // The path u.Inner.Queue counts the variable and the last member; the member in between is not
  // counted.
  EXPECT_EQ(inner->RefCnt, 0);
  EXPECT_EQ(queue->RefCnt, queue_before + 1);
  EXPECT_EQ(p.CountSymbolRef(&r, 0), 0);
  // One release more than there were uses: the count of u stays at 0 and does not become -1.
  EXPECT_EQ(p.CountSymbolRef(&r, 0), 0);
  EXPECT_EQ(u->RefCnt, 0);
  EXPECT_EQ(queue->RefCnt, queue_before);
  ReleaseSymbolRefData(r);

  // A variable used only as an index is in use.
  SymbolRef idx = Parse("x[a]");
  ASSERT_EQ(idx.ArrayIndex->SymbolPtr, a);
  p.CountSymbolRef(&idx, 1);
  EXPECT_EQ(x->RefCnt, 1);
  EXPECT_EQ(a->RefCnt, 1);
  // The index use alone is enough to refuse the delete.
  EXPECT_EQ(p.DeleteSymbol("a", 3), -109);
  p.CountSymbolRef(&idx, 0);
  EXPECT_EQ(a->RefCnt, 0);
  ReleaseSymbolRefData(idx);

  SymbolRef constant{};
  constant.SymbolPtr = a;
  // With ConstPtr set the reference counts as a constant, so a gains no use although SymbolPtr
  // points to it.
  constant.ConstPtr = std::malloc(4);
  EXPECT_EQ(p.CountSymbolRef(&constant, 1), 0);
  EXPECT_EQ(a->RefCnt, 0);
  ReleaseSymbolRefData(constant);
}

TEST(SymbolRefImage, EighteenBytesWithMarks) {
  SymbolRef r{};
  Symbol s{};
  r.SymbolPtr = &s;
  r.StructMemNum = 0x1234;
  r.ConstType = 6;
  r.Struct2MemNum = -2;
  unsigned char img[kSymbolRefImageSize];
  WriteSymbolRefImage(r, img);
  // A pointer is stored as a mark, 1 for set, and not as an address. Numbers go low byte first:
  // 0x1234 becomes 34 12, and -2 becomes FE FF.
  EXPECT_EQ(img[0], 1);
  EXPECT_EQ(img[4], 0x34);
  EXPECT_EQ(img[5], 0x12);
  EXPECT_EQ(img[6], 0);
  EXPECT_EQ(img[10], 6);
  EXPECT_EQ(img[12], 0);
  EXPECT_EQ(img[16], 0xFE);
  EXPECT_EQ(img[17], 0xFF);
  SymbolRef back{};
  SymbolRefMarks marks;
  ReadSymbolRefImage(img, back, &marks);
  EXPECT_TRUE(marks.SymbolPtr);
  EXPECT_FALSE(marks.ConstPtr);
  // Reading leaves the pointer null and reports through the marks that there was one; linking it
  // again is left to the caller.
  EXPECT_EQ(back.SymbolPtr, nullptr);
  EXPECT_EQ(back.StructMemNum, 0x1234);
  EXPECT_EQ(back.Struct2MemNum, -2);
}

TEST(DottedNames, SplitSkipsEmptyParts) {
  char a[140], b[140], c[140];
  // The empty part between the two dots is skipped and the fourth part, w, is dropped, so the
  // count is 3.
  EXPECT_EQ(SplitDottedName("x..y.z.w", a, b, c), 3);
  EXPECT_STREQ(a, "x");
  EXPECT_STREQ(b, "y");
  EXPECT_STREQ(c, "z");
  EXPECT_EQ(SplitDottedName("", a, b, c), 0);
  char out[kSymbolNameSize];
  EXPECT_EQ(PagePrefix("Sales$x", out), out);
  EXPECT_STREQ(out, "Sales");
  // Without a $ the result is null and the buffer is emptied; it still held "Sales" from the call
  // before.
  EXPECT_EQ(PagePrefix("x", out), nullptr);
  EXPECT_STREQ(out, "");
}

}  // namespace
