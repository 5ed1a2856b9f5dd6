// Soft-data access to block values through the interface.
#include "qrb_fixture.h"

#include <cstring>

#include <kxmodel/entries.h>
#include <kxmodel/library.h>

namespace {

using qrbtest::QrbTest;

constexpr int kDigits = 2;
constexpr int kAnnounce = 393;  // optional key outputs, each with its check box

TEST_F(QrbTest, FieldLookups) {
  const struct {
    const char* field;
    int offset;
    int type;
  } rows[] = {{"Number Of Digits", 4, 3}, {"Verification", 2, 2}, {"Digits Entered (String)", 58, 6},
              {"Main Voice Sentence", 112, 35}, {"Goto on Valid Digs", 202, 34}, {"Missing", 0, 255}};
  for (const auto& r : rows) {
    EXPECT_EQ(qrbSDOGetSymbolOffset(kDigits, r.field), r.offset) << r.field;
    EXPECT_EQ(qrbSDOGetSymbolType(kDigits, r.field), r.type) << r.field;
  }
  const char* labels[] = {"Valid", "Wrong Answer", "Abort", "No Answer"};
  for (int n = 0; n < 4; ++n) EXPECT_STREQ(qrbSDOGetOutputDataName(kDigits, n, nullptr), labels[n]);
  EXPECT_EQ(qrbSDOGetOutputDataName(kDigits, 4, nullptr), nullptr);
}

TEST_F(QrbTest, ValueMemory) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType d = Block(kDigits, "Digits");
  const struct {
    const char* field;
    int size;
  } rows[] = {{"Number Of Digits", 4}, {"Verify Range Min Val", 8}, {"Digits Entered (String)", 16},
              // A voice row keeps the item number as text: "3000" and its end.
              {"Main Voice Sentence", 5}};
  for (const auto& r : rows) {
    const int offset = qrbSDOGetSymbolOffset(kDigits, r.field);
    void* mem = qrbSDOAllocateMem(kDigits, r.field, d, offset);
    ASSERT_NE(mem, nullptr) << r.field;
    // Every byte of the size is there and zeroed (the sanitizer checks the size).
    const unsigned char* bytes = static_cast<const unsigned char*>(mem);
    for (int i = 0; i < r.size; ++i) EXPECT_EQ(bytes[i], 0) << r.field;
    EXPECT_EQ(qrbSDOGetSymbolPtr(kDigits, r.field, d, offset), mem) << r.field;
    // A second allocation replaces the first.
    void* again = qrbSDOAllocateMem(kDigits, r.field, d, offset);
    EXPECT_EQ(qrbSDOGetSymbolPtr(kDigits, r.field, d, offset), again);
  }
  // A radio group's value lies in the block's data.
  auto* radio = static_cast<std::int16_t*>(qrbSDOGetSymbolPtr(kDigits, "Verification", d, 2));
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(qrbSDOAllocateMem(kDigits, "Verification", d, 2), nullptr);
}

// A name that is not a variable yet is kept as its text; a number row hands
// no buffer out for it, which would be read as a number past its end.
TEST_F(QrbTest, AnUnresolvedNameIsNoNumber) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType d = Block(kDigits, "Digits");
  const struct {
    const char* field;
    int row;
    bool text;
  } rows[] = {{"Digits Entered (Number)", 5, false}, {"Digits Entered (String)", 4, true}};
  for (const auto& r : rows) {
    TDazozEroruEntries e(qrblib::Inst(d), 0, nullptr, 0, nullptr);
    ASSERT_EQ(e.SetFromText(r.row, "7"), 1) << r.field;
    void* mem = qrbSDOGetSymbolPtr(kDigits, r.field, d, qrbSDOGetSymbolOffset(kDigits, r.field));
    if (r.text) {
      ASSERT_NE(mem, nullptr) << r.field;
      EXPECT_STREQ(static_cast<const char*>(mem), "7");
    } else {
      EXPECT_EQ(mem, nullptr) << r.field;
    }
  }
}

TEST_F(QrbTest, OutputsRequiredAndOptional) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType a = Block(kAnnounce, "Announce");
  qrbHandleType target = Block(6, "Bye");
  EXPECT_EQ(qrbUsesDefaultDazozEroruInfo(a), 1);
  char* required = qrbSDOGetOutputDataRequired(kAnnounce, 0, a);
  ASSERT_NE(required, nullptr);
  EXPECT_EQ(qrbUsesDefaultDazozEroruInfo(a), 0);
  EXPECT_EQ(*required, 0);  // "Done" must be connected
  qrbSDOSetOutputDataRequired(kAnnounce, 0, a, 1);
  EXPECT_EQ(*required, 1);
  EXPECT_EQ(qrbSDOGetOutputDataRequired(kAnnounce, 99, a), nullptr);

  // "1-9 (Menu key)" is optional, controlled by "Accept menu keys (1-9)".
  EXPECT_EQ(qrbSDOIsOutputOptionalApplicable(kAnnounce, a, "1-9 (Menu key)"), 0x0001);
  ASSERT_EQ(qrbCreateGoto(a, target, 1), 0);
  EXPECT_EQ(qrbSDOIsOutputOptionalApplicable(kAnnounce, a, "1-9 (Menu key)"), 0x0011);
  auto* accept = static_cast<std::int16_t*>(
      qrbSDOGetSymbolPtr(kAnnounce, "Accept menu keys (1-9)", a, qrbSDOGetSymbolOffset(kAnnounce, "Accept menu keys (1-9)")));
  ASSERT_NE(accept, nullptr);
  *accept = 1;
  EXPECT_EQ(qrbSDOIsOutputOptionalApplicable(kAnnounce, a, "1-9 (Menu key)"), 0x1011);
  EXPECT_EQ(qrbSDOIsOutputOptionalApplicable(kAnnounce, a, "No such output"), 0);
  qrbSDOSetIconFinished(a, 1);
  EXPECT_EQ(qrbIsDazozEroruFinished(a), 1);
  qrbSDOSetIconFinished(a, 0);
  EXPECT_EQ(qrbIsDazozEroruFinished(a), 0);
}

}  // namespace
