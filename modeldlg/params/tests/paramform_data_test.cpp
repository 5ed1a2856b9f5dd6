// The parameter structures' catalogue, value layout and initial values, the
// built-in type names, and the two kinds of key sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <corvala/bytes.h>

#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <modeldlg/paramform.h>
#include <modeldlg/structdef.h>

#include "params_fixture.h"

namespace {

using ParamDataTest = paramstest::ProgramTest;

TEST_F(ParamDataTest, TypeNamesLookUpTheFirstOfARepeatedName) {
  // A type number is an index into the name table, and the search stops at the first match, so a
  // name listed twice yields its lower number.
  EXPECT_EQ(program_->TypeNumberByName("bMail", BuiltinTypeNames), 8);
  EXPECT_EQ(program_->TypeNumberByName("bMailBox", BuiltinTypeNames), 21);
  EXPECT_EQ(program_->TypeNumberByName("Verification Block", BuiltinTypeNames), 43);
  EXPECT_STREQ(BuiltinTypeNames[0], "struct");
  EXPECT_STREQ(BuiltinTypeNames[63], "AlarmStruct");
  for (int i = 0; i < ParamFormCount(); ++i) {
    const ParamFormInfo& f = ParamFormAt(i);
    // This ties the catalogue to the table: moving an entry of BuiltinTypeNames breaks each
    // catalogue type whose index shifts.
    EXPECT_STREQ(BuiltinTypeNames[f.Type], f.TypeName);
  }
}

TEST_F(ParamDataTest, CatalogueAgreesWithTheBuiltInDefinitions) {
  for (int i = 0; i < ParamFormCount(); ++i) {
    const ParamFormInfo& f = ParamFormAt(i);
    SCOPED_TRACE(f.TypeName);
    // The addresses are compared, not the contents. The lookup must return the catalogue's own
    // entry, which also shows that no type number is listed twice.
    EXPECT_EQ(FindParamForm(f.Type), &f);
    // The plain 32-bit parameters have no definition of their own; a menu
    // keypad value holds 2 bytes of them.
    if (!f.Structure) {
      EXPECT_EQ(program_->FindStructDef(f.Type), nullptr);
      EXPECT_EQ(f.Size, 4);
      // Size and ValueSize differ for type 23 alone: the catalogue says 4 bytes, but its value
      // takes 2.
      EXPECT_EQ(ValueSize(f.Type), f.Type == 23 ? 2 : 4);
      continue;
    }
    EXPECT_EQ(ValueSize(f.Type), f.Size);
    const StructDef* def = program_->FindStructDefByName(f.Structure);
    ASSERT_NE(def, nullptr);
    // The definition is found by name and must carry the catalogue's number, so the two tables
    // agree in both directions.
    EXPECT_EQ(def->TypeNum, f.Type);
  }
  EXPECT_EQ(FindParamForm(3), nullptr);
  // An index outside the catalogue gives the first entry, not null. A loop that ran too far would
  // silently see that entry again, so callers must stop at ParamFormCount.
  EXPECT_EQ(&ParamFormAt(-1), &ParamFormAt(0));
  EXPECT_EQ(&ParamFormAt(ParamFormCount()), &ParamFormAt(0));
}

// Offsets the forms write at, against the member walk of the definitions.
struct OffsetCase {
  const char* structure;
  const char* member;
  // Counted in bytes from the start of the value. A 32-bit member need not lie on a multiple of 4:
  // TimeBetween is at 6, which is why values are read through the le functions and not through a
  // cast pointer.
  int offset;
};

TEST_F(ParamDataTest, FormsWriteAtTheMembersOffsets) {
  const OffsetCase cases[] = {
      {"VRecParm", "NumNoAns", 0},        {"VRecParm", "TimeToWait", 4},     {"VRecParm", "DontRptPrompt", 12},
      {"MenuParm", "TimeBetween", 6},     {"MenuParm", "TossTypeAhead", 20}, {"MenuParm", "NoRepPrompt", 22},
      {"PlayParm", "SkipBackS", 12},      {"PlayParm", "IgnoreFErrors", 16}, {"PlaySParm", "DiscreteFlg", 12},
      {"PlaySParm", "CmdBackwardS", 22},  {"ToneParm", "Accept", 2},         {"ToneParm", "TermKeepMask", 14},
      {"RecordParm", "Abort", 30},        {"RecordParm", "NTimesPlayMenu", 34},
      {"MulMailParm", "User2", 40},       {"MulMailParm", "PlayMail", 44},   {"MulMailParm", "Circular", 48},
      {"MsgParm", "TermMask", 8},         {"RecEditParm", "TermMask", 56},   {"RecEditParm", "MaxPlayMenu", 106},
      {"RecEditParm", "AcceptMask", 130}, {"RecEditParm", "TermKeepMask", 134},
      {"RecEditParm", "WarningToneLag", 140}, {"RecEditParm", "NoRepPrompt", 144},
      {"RecEditParm", "MaskListen", 32},  {"RecEditParm", "SkipType2", 78},
      {"RecVoiceParm", "WarnThrshld", 20}, {"RecVoiceParm", "IgnoreFErrors", 38},
      {"AddrFParm", "AllowLocal", 0},     {"AddrFParm", "LocLocatBroad", 28},
      {"PlayKParm", "KeySkipTop", 4},     {"PlayKParm", "EnableSemiInt", 16},
      {"PlayKParm", "KeyResume", 54},
  };
  for (const OffsetCase& c : cases) {
    const StructDef* def = program_->FindStructDefByName(c.structure);
    ASSERT_NE(def, nullptr) << c.structure;
    // The offset is worked out from the built-in definition, so a member added or resized there
    // fails here before a form writes to the wrong place.
    EXPECT_EQ(StructDefMemberOffset(def, c.member, nullptr, program_), c.offset)
        << c.structure << "." << c.member;
  }
}

TEST_F(ParamDataTest, InitialValuesOfNewValues) {
  unsigned char v[160] = {};
  // Type 12 is the menu structure. Its 32-bit time at offset 6 fills bytes 6 to 9, and the next
  // 16-bit member starts at 10.
  ASSERT_TRUE(InitParamValue(12, v, sizeof v));
  EXPECT_EQ(le::GetS16(v + 2), 3);
  EXPECT_EQ(le::GetS32(v + 6), 4000);
  EXPECT_EQ(le::GetS16(v + 4), 3);
  EXPECT_EQ(le::GetS16(v + 10), 0);

  // The buffer is cleared between types, since the checks for 0 would otherwise read bytes left by
  // the type before.
  std::memset(v, 0, sizeof v);
  ASSERT_TRUE(InitParamValue(51, v, sizeof v));
  EXPECT_EQ(le::GetS16(v + 8), 1);
  EXPECT_EQ(le::GetS16(v + 10), 1);
  EXPECT_EQ(le::GetS16(v + 12), 0);

  std::memset(v, 0, sizeof v);
  ASSERT_TRUE(InitParamValue(54, v, sizeof v));
  // All bits but bit 11 are set here, and the mask at offset 10 holds just that bit, 0x800. A new
  // tone value thus accepts every key except "#", which sits in the other mask.
  EXPECT_EQ(le::Get32(v + 2), 0xFFFFF7FFu);
  EXPECT_EQ(le::Get32(v + 10), 0x800u);

  std::memset(v, 0, sizeof v);
  ASSERT_TRUE(InitParamValue(16, v, sizeof v));
  EXPECT_EQ(le::GetS16(v + 44), 1);

  // With 0xEE in every byte, a text written without its terminator would run on into the filler
  // and fail the string comparison.
  std::memset(v, 0xEE, sizeof v);  // the texts are written with their terminators
  ASSERT_TRUE(InitParamValue(14, v, sizeof v));
  EXPECT_EQ(le::GetS16(v + 14), 3);
  EXPECT_EQ(le::GetS16(v + 16), 3);
  EXPECT_EQ(le::GetS32(v + 18), 4000);
  EXPECT_EQ(le::GetS16(v + 56), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v + 58), "*");
  EXPECT_EQ(v[74], 0);
  // The record-edit structure has a member at offset 144, so 138 bytes cannot hold it and the call
  // is refused.
  EXPECT_FALSE(InitParamValue(14, v, 138));

  std::memset(v, 0, sizeof v);
  // Success means that the type is known and the buffer is large enough. It does not promise that
  // anything other than zero was written.
  ASSERT_TRUE(InitParamValue(47, v, sizeof v));  // a new value stays zero
  for (unsigned char b : v) EXPECT_EQ(b, 0);

  EXPECT_FALSE(InitParamValue(3, v, sizeof v));
  // The last menu member is a 16-bit one at offset 22, so the value ends at 24 and a buffer of 23
  // is one byte short.
  EXPECT_FALSE(InitParamValue(12, v, 23));  // buffer smaller than the value
  EXPECT_FALSE(InitParamValue(12, nullptr, 24));
}

TEST(KeyDigitMask, KeyValuesAndMembership) {
  // A key value is the marker 0x10000 plus one bit for the key. "1" to "9" use bits 1 to 9, then
  // come "0" at 10, "*" at 11, "#" at 12 and the letters from 13, while "D" takes bit 0. An
  // unknown character gives 0, without the marker.
  const struct {
    char key;
    std::uint32_t value;
  } keys[] = {{'1', 0x10002}, {'9', 0x10200}, {'0', 0x10400}, {'*', 0x10800}, {'#', 0x11000},
              {'A', 0x12000}, {'C', 0x18000}, {'D', 0x10001}, {'x', 0}};
  for (const auto& k : keys) EXPECT_EQ(KeyDigitValue(k.key), k.value) << k.key;
  // The marker bit alone holds no key; every key is in the full mask.
  EXPECT_FALSE(KeyInDigitMask(kKeyDigitMarker, '1'));
  for (char k : kGridKeys) EXPECT_TRUE(KeyInDigitMask(kAllKeyDigits, k)) << k;
  EXPECT_TRUE(KeyInDigitMask(0x10001, 'D'));
  // The values of "1" and "D" share the marker: 0x10002 & 0x10001 is 0x10000, not zero. Membership
  // must therefore be decided on the key's own bit.
  EXPECT_FALSE(KeyInDigitMask(0x10001, '1'));
  EXPECT_FALSE(KeyInDigitMask(0x11000, 'x'));
  // Grid columns: "#" is key-map bit 11 and key-digit value 0x11000.
  EXPECT_EQ(GridKeyMapBit(11), 11);
  EXPECT_EQ(GridKeyDigitValue(11), 0x11000u);
  // The grid shows "0" before "*", while the key map has them the other way round. A column number
  // must go through this function before it is used as a bit.
  EXPECT_EQ(GridKeyMapBit(9), 10);   // "0"
  EXPECT_EQ(GridKeyMapBit(10), 9);   // "*"
  // Past the last column the answer is -1, which must be caught before it is used as a shift
  // count.
  EXPECT_EQ(GridKeyMapBit(16), -1);
  EXPECT_EQ(GridKeyDigitValue(-1), 0u);
}

TEST(KeyMapMask, Texts) {
  // Three keys in a row become a range and two are listed, so 0x7 is "1-3" and 0x3 is "1,2". "*"
  // does not join a range: bits 7 to 9 give "8,9,*". A range may run from the letters into the
  // soft keys, as "C-SK1" shows.
  const struct {
    std::uint32_t mask;
    const char* text;
  } cases[] = {
      {0xFFFFFFF, "1-9,*,0,#,A-D,SK1-SK12"},
      {0x3, "1,2"},
      {0x7, "1-3"},
      {(1u << 7) | (1u << 8) | (1u << 9), "8,9,*"},
      {(1u << 14) | (1u << 15) | (1u << 16), "C-SK1"},
      {0, ""},
      {1u << 11, "#"},
      {(1u << 12) | (1u << 13), "A,B"},
      {0xFFFFFFFFu, "1-9,*,0,#,A-D,SK1-SK12"},  // bits 28-31 show nothing
      {(1u << 26) | (1u << 27), "SK11,SK12"},
  };
  // The mask is printed in hex on failure, to match the way masks are written here.
  for (const auto& c : cases) EXPECT_EQ(FormatKeyMask(c.mask), c.text) << std::hex << c.mask;
  // A number without a key gives an empty text and not null, so the result can be used as a string
  // without a check.
  EXPECT_STREQ(KeyMapKeyName(28), "");
  EXPECT_STREQ(KeyMapKeyName(-1), "");
}

TEST(KeyMapMask, AssignmentTakesKeysFromOtherActions) {
  // Ignore set, then three actions; key "5" (bit 4) moves to action 2.
  std::uint32_t masks[4] = {0, 1u << 4, 1u << 4, 1u << 11};
  // Mask 2 is the edited one, so its own bit 4 does not count. The result is 0x810: "5" from mask
  // 1 and "#" from mask 3.
  EXPECT_EQ(OtherKeyMasks(masks, 4, 2), (1u << 4) | (1u << 11));
  ASSERT_TRUE(AssignKeyMasks(masks, 4, 2));
  EXPECT_EQ(masks[1], 0u);
  EXPECT_EQ(masks[2], 1u << 4);
  // The ignore set is rebuilt as the complement of all assigned keys: ~0x810 is 0xFFFFF7EF.
  EXPECT_EQ(masks[0], ~((1u << 4) | (1u << 11)));
  // The complement covers all 32 bits, so the four bits without a key are set as well. The
  // formatted text below does not show them.
  EXPECT_EQ(masks[0] & 0xF0000000u, 0xF0000000u);
  EXPECT_EQ(FormatKeyMask(masks[0]), "1-4,6-9,*,0,A-D,SK1-SK12");
  // An edited mask 0 or a number out of range changes nothing.
  std::uint32_t before[4];
  std::memcpy(before, masks, sizeof masks);
  // Entry 0 is the ignore set, which is derived from the others and cannot be edited itself.
  EXPECT_FALSE(AssignKeyMasks(masks, 4, 0));
  EXPECT_FALSE(AssignKeyMasks(masks, 4, 4));
  EXPECT_FALSE(AssignKeyMasks(nullptr, 4, 1));
  EXPECT_EQ(std::memcmp(before, masks, sizeof masks), 0);
}

TEST(CountBlocks, NameNoBlockUsesCountsZero) {
  HWND w = nullptr;
  qrbHandleType p = qrbAddProgram(w, 0);
  ASSERT_NE(p, nullptr);
  int failed = -1;
  // One real block is created so that the count of 0 comes from a name that no block uses, not
  // from an empty program.
  ASSERT_NE(qrbCreateDazozEroru(1, "Hello", failed, nullptr), nullptr);
  EXPECT_EQ(CountBlocksUsingVariable("NoSuchVariable"), 0);
  EXPECT_EQ(CountBlocksUsingVariable(nullptr), 0);
  // The program is removed again so that its block is not counted by later tests.
  qrbRemoveProgram(p);
}

}  // namespace
