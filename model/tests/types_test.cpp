/*
 * Compares the built-in types and structures with tables written out by hand, then tests the size,
 * lookup and clearing functions that rely on them. kTypes is checked row by row against the type
 * functions, and kStructs is walked in step with the program's chain of definitions, so its order
 * matters. A type's value size and the sum of its members are separate figures that can differ,
 * which is why both tables exist and why ClearValue has a test of its own. User structures are
 * numbered from 100.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <kxmodel/program.h>
#include <kxmodel/types.h>

#include "test_util.h"

namespace {

// Expected facts for one type. The number doubles as the index into TypeNames. Stored and value
// sizes are kept apart because they can differ: type 22 stores 12 bytes with a value size of 0,
// type 23 stores 4 with a value size of 2.
struct TypeRow {
  int number;
  const char* name;
  int stored;  // -32768: no data-type record
  int value;
  int structure;
};

// Marks a missing record. It has to lie outside the real stored sizes, which include 0 and -1.
constexpr int kNone = -32768;
const TypeRow kTypes[] = {
    {0, "struct", 0, 0, 1}, {1, "character", 1, 1, 0}, {2, "smallinteger", 2, 2, 0},
    {3, "integer", 4, 4, 0}, {4, "smallnumber", 4, 4, 0}, {5, "*NUMBER", 8, 8, 0},
    {6, "*STRING", 0, 0, 0}, {7, "bDBInfo", 260, 260, 1}, {8, "bMail", 164, 164, 1},
    {9, "EntryKParm", 38, 38, 1}, {10, "EntrySParm", 16, 16, 1}, {11, "EntryParm", 4, 4, 0},
    {12, "bMenuParms", 24, 24, 1}, {13, "bMessageParms", 12, 12, 1}, {14, "bEntryParms", 139, 139, 1},
    {15, "RecordParms", 36, 36, 1}, {16, "bMultiMailParms", 50, 50, 1},
    {17, "bProgramRecord", 408, 408, 1}, {18, "bApStats", 26, 26, 1}, {19, "datenumber", 4, 4, 0},
    {20, "datestring", 15, 15, 0}, {21, "bMailBox", 4, 4, 1}, {22, "bFileHandle", 12, 0, 1},
    {23, "MenuKParm", 4, 2, 0}, {24, "MenuSParm", 18, 18, 1}, {25, "MenuParm", 4, 4, 0},
    {26, "FaxSessInfoParm", 41, 41, 1}, {27, "SRResultParm", 228, 228, 1},
    {28, "HeaderStruct", 549, 549, 1}, {29, "bDistList", 36, 36, 1}, {30, "bFaxDocument", kNone, 0, 0},
    {31, "bOLEInfo", kNone, 0, 1}, {32, "bNameBuff", 640, 640, 1}, {33, "label", -1, 0, 0},
    {34, "DazozEroru", -1, 0, 0}, {35, "VoiceSentence", -1, 0, 0}, {36, "bFileParms", 28, 28, 1},
    {37, "bMailParms", 28, 28, 1}, {38, "bLogFile", -1, 0, 1}, {39, "PathStruct", 816, 816, 1},
    {40, "bSQLInfo", 356, 356, 1}, {41, "DirezEdevo", 6, 6, 0}, {42, "PlayParms", 18, 18, 1},
    {43, "Verification Block", 6, 6, 0}, {44, "bMail", 231, 231, 1}, {45, "bMailBox", 451, 451, 1},
    {46, "VSentenceVar", 0, 0, 1}, {47, "bRecordEditParms", 146, 146, 1}, {48, "DelayParms", 450, 450, 1},
    {49, "ErrDelayParms", 426, 426, 1}, {50, "RecordVoiceParms", 40, 40, 1},
    {51, "bVREntryParms", 14, 14, 1}, {52, "bFaxRequest", 761, 761, 1}, {53, "boolean", 2, 2, 0},
    {54, "ToneParms", 18, 18, 1}, {55, "AddrParm", 1521, 1521, 1}, {56, "AddrFParm", 30, 30, 1},
    {57, "PlayKParm", 58, 58, 1}, {58, "PlaySParm", 24, 24, 1}, {59, "BodyStruct", 22, 22, 1},
    {60, "MsgStruct", 699, 699, 1}, {61, "MbxStruct", 293, 293, 1}, {62, "CallInfoStruct", 400, 400, 1},
    {63, "AlarmStruct", 448, 448, 1},
};

TEST(BuiltinTypes, EveryTypeHasItsNameFlagAndSizes) {
  ASSERT_EQ(sizeof kTypes / sizeof kTypes[0], 64u);
  for (const TypeRow& t : kTypes) {
    SCOPED_TRACE(t.number);
    EXPECT_STREQ(TypeNames[t.number], t.name);
    EXPECT_EQ(IsStructureType(t.number), t.structure);
    EXPECT_EQ(ValueSize(t.number), t.value);
    // Types 30 and 31 have no record, so the stored size and the record pointer are looked at only
    // for the others.
    EXPECT_EQ(HasDataTypeRecord(t.number), t.stored != kNone);
    if (t.stored != kNone) {
      EXPECT_EQ(StoredSize(t.number), t.stored);
      EXPECT_EQ(FindDataTypeRecord(t.number)->TypeNumber, t.number);
    }
  }
}

TEST(BuiltinTypes, StructureFlagOutsideTheTable) {
  // 100 and 163 count as structures by number alone, as no definition is created here. 64 and -1
  // lie just outside the table and must give 0 instead of reading past it.
  EXPECT_EQ(IsStructureType(100), 1);
  EXPECT_EQ(IsStructureType(163), 1);
  EXPECT_EQ(IsStructureType(64), 0);
  EXPECT_EQ(IsStructureType(-1), 0);
  EXPECT_EQ(ValueSize(64), 0);
  EXPECT_EQ(ValueSize(-1), 0);
}

TEST(BuiltinTypes, NameToNumberAndBack) {
  ProgramFixture f;
  TProgram& p = *f.program;
  for (const TypeRow& t : kTypes) {
    const int n = p.TypeNumberByName(t.name, TypeNames);
    // Two pairs share a name: the lower number wins.
    const int want = t.number == 44 ? 8 : t.number == 45 ? 21 : t.number;
    EXPECT_EQ(n, want) << t.name;
  }
  // Matching is case-sensitive, and -1 means not found. The 0 expected for "bMailBoxDef" below is
  // therefore a real result: that definition carries type number 0.
  EXPECT_EQ(p.TypeNumberByName("Boolean", TypeNames), -1);
  EXPECT_EQ(p.TypeNumberByName("MsgStruct", TypeNames), 60);   // the type name
  EXPECT_EQ(p.TypeNumberByName("bMailBoxDef", TypeNames), 0);  // a built-in definition's name
  StructDef* user = p.CreateStructDef("Order", 0, 0, 0);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(p.TypeNumberByName("Order", TypeNames), 100);
  // A user structure named like a built-in type is never found by that name.
  ASSERT_NE(p.CreateStructDef("integer", 0, 0, 0), nullptr);
  EXPECT_EQ(p.TypeNumberByName("integer", TypeNames), 3);
}

TEST(BuiltinTypes, ConversionRulesOrderedByVersionLaterFirstAmongEqual) {
  TypeConversionRule a{nullptr, 5.0, nullptr}, b{nullptr, 3.0, nullptr}, c{nullptr, 5.0, nullptr};
  // The values do not matter; the three variables only supply distinct addresses for the Data
  // check.
  int da = 1, db = 2, dc = 3;
  ASSERT_TRUE(RegisterTypeConversion(&a, 40, &da));
  ASSERT_TRUE(RegisterTypeConversion(&b, 40, &db));
  ASSERT_TRUE(RegisterTypeConversion(&c, 40, &dc));
  TypeConversionRule* r = ConversionRules(40);
  // a stands alone at first, b goes before it because 3.0 is below 5.0, and c, equal to a but
  // registered later, goes between them: b, c, a. The rules themselves are linked, not copies, so
  // their addresses can be compared.
  ASSERT_EQ(r, &b);
  EXPECT_EQ(r->Next, &c);
  EXPECT_EQ(r->Next->Next, &a);
  EXPECT_EQ(c.Data, &dc);
  TypeConversionRule d{nullptr, 1.0, nullptr};
  // Type 30 has no data-type record to hang a rule on, so registration fails.
  EXPECT_FALSE(RegisterTypeConversion(&d, 30, nullptr));  // no record
}

// Expected facts for one definition. The total is the sum of the member sizes and need not equal
// the type's value size: ProgramRecord adds up to 350 against 408, ApStats to 28 against 26.
struct StructRow {
  const char* name;
  int type;
  int members;
  int total;
};

const StructRow kStructs[] = {
    {"bMail", 8, 11, 164}, {"bMailBoxDef", 0, 48, 472}, {"HeaderStruct", 28, 10, 549},
    {"bDistList", 29, 3, 36}, {"bIDNameBuff", 32, 20, 640}, {"ProgramRecord", 17, 13, 350},
    {"LogFile", 38, 17, 124}, {"PathStruct", 39, 10, 816}, {"ApStats", 18, 8, 28},
    {"Mail", 44, 19, 231}, {"MailBox", 45, 19, 451}, {"FaxRequest", 52, 40, 761},
    {"EntryParm", 14, 24, 139}, {"FileParm", 36, 8, 28}, {"MailParm", 37, 8, 28},
    {"MenuParm", 12, 11, 24}, {"MsgParm", 13, 5, 12}, {"MulMailParm", 16, 15, 50},
    {"PlayParm", 42, 5, 18}, {"ToneParm", 54, 5, 18}, {"RecEditParm", 47, 47, 146},
    {"RecordParm", 15, 20, 70}, {"RecVoiceParm", 50, 14, 40}, {"VRecParm", 51, 6, 14},
    {"AddrFParm", 56, 15, 30}, {"AddrParm", 55, 17, 1521}, {"PlayKParm", 57, 15, 58},
    {"PlaySParm", 58, 10, 24}, {"BodyStruct", 59, 7, 22}, {"MsgStruct", 60, 42, 699},
    {"MbxStruct", 61, 15, 293}, {"CallInfoStruct", 62, 9, 400}, {"EntryKStruct", 9, 11, 38},
    {"EntrySParm", 10, 6, 16}, {"MenuSParm", 24, 7, 18}, {"DelayStruct", 48, 42, 450},
    {"ErrDelayStruct", 49, 36, 426}, {"FaxSessInfoParm", 26, 6, 41}, {"SRResultParm", 27, 15, 228},
    {"AlarmStruct", 63, 6, 448},
};

TEST(BuiltinStructures, FortyDefinitionsInChainOrderWithTheirMembers) {
  ProgramFixture f;
  TProgram& p = *f.program;
  ASSERT_EQ(sizeof kStructs / sizeof kStructs[0], 40u);
  StructDef* d = p.Structures->First;
  for (const StructRow& want : kStructs) {
    ASSERT_NE(d, nullptr) << want.name;
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(d->Name, want.name);
    EXPECT_EQ(d->TypeNum, want.type);
    EXPECT_EQ(d->CantDelete, 1);
    EXPECT_EQ(d->MembersAreInvisible, 0);
    // Member numbers start at 1 and rise by one, except at the two members below, where the
    // expected number is moved forward over a gap. Inserting or reordering members shifts the
    // numbers and fails here.
    int count = 0, total = 0, expect_num = 1;
    for (StructMember* m = d->FstMem; m; m = m->Next) {
      ++count;
      if (std::strcmp(d->Name, "Mail") == 0 && std::strcmp(m->Name, "HowSent") == 0) expect_num = 18;
      if (std::strcmp(d->Name, "MenuParm") == 0 && std::strcmp(m->Name, "NoRepPrompt") == 0) expect_num = 12;
      EXPECT_EQ(m->ElemNum, expect_num++) << m->Name;
      total += MemberValueSize(m);
    }
    EXPECT_EQ(count, want.members);
    EXPECT_EQ(total, want.total);
    // AddStructSize adds to the counter it is given, so it must start at 0. It has to reach the
    // same total as the member loop.
    int added = 0;
    p.AddStructSize(d, &added);
    EXPECT_EQ(added, want.total);
    d = d->NextDef;
  }
  // The chain must end after the fortieth definition; an extra one would show up here.
  EXPECT_EQ(d, nullptr);
}

TEST(BuiltinStructures, LookupsAndTheParticularMembers) {
  ProgramFixture f;
  TProgram& p = *f.program;
  EXPECT_STREQ(p.FindStructDef(0)->Name, "bMailBoxDef");
  StructDef* msg = p.FindStructDef(60);
  ASSERT_NE(msg, nullptr);
  EXPECT_STREQ(msg->Name, "MsgStruct");
  EXPECT_STREQ(FindStructMember(p.FindStructDef(44), 18)->Name, "HowSent");
  // Number 17 is the gap before HowSent, so the search has to go by ElemNum and not by position.
  EXPECT_EQ(FindStructMember(p.FindStructDef(44), 17), nullptr);
  // The trailing blank belongs to the stored name, here and in the next check.
  EXPECT_STREQ(FindStructMember(msg, 38)->Name, "TextRead ");
  EXPECT_STREQ(FindStructMember(p.FindStructDef(9), 4)->Name, "TermAndSave ");
  // Relinking at a second program changes nothing.
  ProgramFixture g;
  // Both programs are alive here and share one set of built-in definitions, so pointers into it
  // stay equal across programs.
  EXPECT_EQ(g.program->Structures->First, p.Structures->First);
  EXPECT_EQ(p.FindStructDef(60), msg);
}

TEST(TypeSizes, ScalarStructureAndUserSizes) {
  ProgramFixture f;
  TProgram& p = *f.program;
  EXPECT_EQ(p.TypeSize(8), 164);
  // Type 11 has a value size of 4, yet TypeSize gives 0, so the two functions are not
  // interchangeable.
  EXPECT_EQ(p.TypeSize(11), 0);
  EXPECT_EQ(p.TypeSize(3), 4);
  EXPECT_EQ(p.TypeSize(22), 0);  // a structure without definition: its value size
  StructDef* d = p.CreateStructDef("Pair", 0, 0, 0);
  ASSERT_NE(p.AppendStructMember(d, "Text", 6, 20), nullptr);
  ASSERT_NE(p.AppendStructMember(d, "Mail", 8, 1), nullptr);
  // The 20 bytes of the string member plus 164 for the nested type 8 make 184.
  EXPECT_EQ(p.TypeSize(d->TypeNum), 184);
  // ScalarSize gives 5 for type 35, where ValueSize gives 0.
  EXPECT_EQ(ScalarSize(35), 5);
  EXPECT_EQ(ScalarSize(20), 15);
}

TEST(TypeSizes, ClearValueStaysInsideTheValue) {
  ProgramFixture f;
  TProgram& p = *f.program;
  // The cases cover both directions of the mismatch. The members of type 18 add up to 28 and those
  // of type 15 to 70, more than their values of 26 and 36, while those of type 17 reach only 350
  // of 408.
  struct Case {
    int type;
    int value_size;
  } cases[] = {{18, 26}, {15, 36}, {17, 408}, {8, 164}, {3, 4}, {20, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Larger than the biggest value, 408, so that bytes remain behind each value to show an
    // overrun.
    unsigned char buf[512];
    std::memset(buf, 0xAB, sizeof buf);
    p.ClearValue(buf, c.type);
    // The smaller size is what must be zero. For type 17 that is bytes 0 to 349; bytes 350 to 407
    // are not checked, and from 408 on the fill must be intact.
    const int cleared = p.TypeSize(c.type) < c.value_size ? p.TypeSize(c.type) : c.value_size;
    for (int i = 0; i < cleared; ++i) ASSERT_EQ(buf[i], 0) << i;
    for (int i = c.value_size; i < 512; ++i) ASSERT_EQ(buf[i], 0xAB) << i;
  }
  char s[4] = {'x', 'y', 'z', 0};
  // Type 6 has no fixed size, so clearing it only writes a zero at the start and leaves the
  // remaining characters.
  p.ClearValue(s, 6);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 'y');
}

}  // namespace
