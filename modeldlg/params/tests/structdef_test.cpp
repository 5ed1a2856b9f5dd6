// Structure definitions on a program's structure list: numbering, deletion,
// member chains, used-type sets, offsets, sizes and list lines.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <kxmodel/program.h>
#include <modeldlg/structdef.h>

#include "params_fixture.h"

namespace {

// Checks the operations on structure definitions against a fresh program whose definition list
// starts with the built-in ones. A definition is created at the head of the program's list and
// owns a chain of members linked through Next; tests build that chain and then read it back by
// name, position, number or offset. Members carry two different counts, a position from 0 that
// shifts on removal and a number from 1 that stays, and many checks turn on that difference. The
// two Allowed words of a definition follow the types of its members as they come and go.
class StructDefTest : public paramstest::ProgramTest {
 protected:
  std::vector<std::string> Names(const StructDef* def) {
    std::vector<std::string> out;
    for (const StructMember* m = def->FstMem; m; m = m->Next) out.emplace_back(m->Name);
    return out;
  }
  StructDef* Def(const char* name) { return CreateStructDef(name, 0, 0, program_); }
};

TEST_F(StructDefTest, NewDefinitionsTakeFreshNumbersAndGoFirst) {
  StructDef* a = Def("Alpha");
  StructDef* b = Def("Beta");
  ASSERT_TRUE(a && b);
  // User definitions of a fresh program are numbered from 100 upwards.
  EXPECT_EQ(a->TypeNum, 100);
  EXPECT_EQ(b->TypeNum, 101);
  EXPECT_EQ(program_->Structures->First, b);
  EXPECT_EQ(b->NextDef, a);
  // Member numbers start at 1, which leaves 0 free to mean that no member was found.
  EXPECT_EQ(a->NextStructMemNum, 1);
  // Deleting the oldest (the one furthest down the list) works, and its
  // number is not given out again.
  EXPECT_EQ(DeleteStructDef("Alpha", program_), 0);
  EXPECT_EQ(program_->FindStructDef(100), nullptr);
  StructDef* c = Def("Gamma");
  ASSERT_TRUE(c);
  // Alpha had 100 and Beta has 101. Reusing the freed number would give 100 here, and counting the
  // definitions left would give 101, a duplicate.
  EXPECT_EQ(c->TypeNum, 102);
}

TEST_F(StructDefTest, DeleteRefusesUsedAndUnknownDefinitions) {
  StructDef* a = Def("Used");
  ASSERT_TRUE(a);
  AddStructMember(a, "n", 3, 1);
  // The count is set by hand to play a definition in use; the refusal then has its own code, -112,
  // apart from the -1 for an unknown or null name.
  a->RefCnt = 1;
  EXPECT_EQ(DeleteStructDef("Used", program_), -112);
  EXPECT_EQ(program_->FindStructDefByName("Used"), a);
  EXPECT_EQ(DeleteStructDef("Nowhere", program_), -1);
  EXPECT_EQ(DeleteStructDef(nullptr, program_), -1);
  // A built-in definition is shared by every program and never goes.
  EXPECT_NE(DeleteStructDef("MenuParm", program_), 0);
  EXPECT_NE(program_->FindStructDefByName("MenuParm"), nullptr);
  // With the count back at 0 the same definition can be deleted, although it still has a member.
  a->RefCnt = 0;
  EXPECT_EQ(DeleteStructDef("Used", program_), 0);
}

TEST_F(StructDefTest, OperationsWithoutProgramUseTheActiveOne) {
  SetActiveProgram(program_);
  // The program argument is left out here and in the calls below, so each must reach the active
  // program.
  StructDef* a = CreateStructDef("Active", 0, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(program_->FindStructDefByName("Active"), a);
  EXPECT_EQ(StructMemberNum(a->TypeNum, "x"), 0);
  EXPECT_EQ(DeleteStructDef("Active"), 0);
}

TEST_F(StructDefTest, NamesAreBoundedByTheirFields) {
  const std::string longer(40, 'm');
  StructDef* a = Def(longer.c_str());
  ASSERT_TRUE(a);
  // 29 of the 40 characters are kept, for definitions and members alike.
  EXPECT_EQ(std::strlen(a->Name), 29u);
  StructMember* m = AddStructMember(a, longer.c_str(), 3, 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::strlen(m->Name), 29u);
  EXPECT_EQ(StructDefNewMember("x", 3, 1, nullptr), nullptr);
}

// One insertion into a chain: the chain built beforehand, which of the two calls is made and
// where, and the return code and names expected after it.
struct ChainCase {
  const char* what;
  int members;    // chain before: m0 .. m(members-1)
  bool before;    // InsertStructMemberBefore, else InsertStructMember
  int position;
  int rc;
  std::vector<std::string> after;
};

class ChainTest : public StructDefTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainTest, InsertsAtPosition) {
  const ChainCase& c = GetParam();
  StructDef* d = Def("Chain");
  for (int i = 0; i < c.members; ++i) AddStructMember(d, ("m" + std::to_string(i)).c_str(), 3, 1);
  StructMember* n = StructDefNewMember("new", 2, 1, d);
  // Both calls take the address of the head pointer, since an insertion at the front or into an
  // empty chain has to change it.
  const int rc = c.before ? InsertStructMemberBefore(c.position, &d->FstMem, n)
                          : InsertStructMember(c.position, &d->FstMem, n);
  EXPECT_EQ(rc, c.rc) << c.what;
  EXPECT_EQ(Names(d), c.after) << c.what;
  // A refused member was never linked in and still belongs to the caller; after a success it must
  // not be deleted here, because the chain holds it.
  if (rc != 0) delete n;
}

// For a chain of two, inserting before takes positions 0 to 2, where 2 appends, while inserting
// after takes 0 and 1. An empty chain ignores the position, so 7 and 5 both succeed.
INSTANTIATE_TEST_SUITE_P(
    Positions, ChainTest,
    ::testing::Values(
        ChainCase{"before 0 goes first", 2, true, 0, 0, {"new", "m0", "m1"}},
        ChainCase{"before 1", 2, true, 1, 0, {"m0", "new", "m1"}},
        ChainCase{"before the end", 2, true, 2, 0, {"m0", "m1", "new"}},
        ChainCase{"before past the end", 2, true, 3, -1, {"m0", "m1"}},
        ChainCase{"before, empty chain, any position", 0, true, 7, 0, {"new"}},
        ChainCase{"after 0 goes second", 2, false, 0, 0, {"m0", "new", "m1"}},
        ChainCase{"after the last", 2, false, 1, 0, {"m0", "m1", "new"}},
        ChainCase{"after a missing member", 2, false, 2, -1, {"m0", "m1"}},
        ChainCase{"after, empty chain, any position", 0, false, 5, 0, {"new"}},
        ChainCase{"after a negative position", 1, false, -1, -1, {"m0"}}));

TEST_F(StructDefTest, RemovingKeepsNumbersUniqueAndChecksPositions) {
  StructDef* d = Def("Numbers");
  AddStructMember(d, "one", 3, 1);
  AddStructMember(d, "two", 3, 1);
  EXPECT_EQ(RemoveStructMember(0, &d->FstMem), 0);
  StructMember* three = AddStructMember(d, "three", 3, 1);
  ASSERT_TRUE(three);
  // After the removal one member is left, yet the new one gets 3: numbers come from a running
  // counter, not from the length of the chain, so a stored number cannot come to mean another
  // member.
  EXPECT_EQ(three->ElemNum, 3);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"two", "three"}));
  // Two members are left, so 0 and 1 are the valid positions.
  EXPECT_EQ(RemoveStructMember(2, &d->FstMem), -1);
  EXPECT_EQ(RemoveStructMember(-1, &d->FstMem), -1);
  // Position 1 holds the member with number 3, so the two must not be mixed up.
  EXPECT_EQ(StructDefMemberAt(1, d), three);
  EXPECT_EQ(StructDefMemberAt(2, d), nullptr);
  EXPECT_EQ(StructDefMemberAt(-1, d), nullptr);
  StructMember* empty = nullptr;
  EXPECT_EQ(RemoveStructMember(0, &empty), -1);
  EXPECT_EQ(DeleteStructMemberAt(d, 5), -1);
  EXPECT_EQ(FindStructMember(d->TypeNum, 3, program_), three);
  // Number 1 went with the removed member and finds nothing.
  EXPECT_EQ(FindStructMember(d->TypeNum, 1, program_), nullptr);
  EXPECT_EQ(FindStructMember(999, 1, program_), nullptr);
  EXPECT_EQ(StructMemberNum(d->TypeNum, "three", program_), 3);
  EXPECT_EQ(StructMemberNum(d->TypeNum, "four", program_), 0);
  // An unknown structure gives -1, a known structure without such a member gives 0.
  EXPECT_EQ(StructMemberNum(999, "three", program_), -1);
}

TEST_F(StructDefTest, UsedTypeSetFollowsMembers) {
  StructDef* d = Def("Kinds");
  AddStructMember(d, "n", 3, 1);
  AddStructMember(d, "b1", 53, 1);
  AddStructMember(d, "b2", 53, 1);
  EXPECT_EQ(d->Allowed1, 1u << 3);
  // Types from 32 up go to the second word: 53 - 32 = 21. Type 3 is bit 3 of the first.
  EXPECT_EQ(d->Allowed2, 1u << 21);
  ASSERT_EQ(DeleteStructMemberAt(d, 1), 0);  // one boolean remains
  // The bit must stay while another member of the same type is left.
  EXPECT_EQ(d->Allowed2, 1u << 21);
  ASSERT_EQ(DeleteStructMemberAt(d, 1), 0);
  EXPECT_EQ(d->Allowed2, 0u);
  EXPECT_EQ(d->Allowed1, 1u << 3);

  // A built-in structure member brings the types of its own members; taking
  // it out clears only its own type's bit.
  StructMember* menu = AddStructMember(d, "menu", 12, 1);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(d->Allowed1 & (1u << 12));
  EXPECT_TRUE(d->Allowed1 & (1u << 2));  // MenuParm's smallinteger members
  ASSERT_EQ(DeleteStructMemberAt(d, 1), 0);
  EXPECT_FALSE(d->Allowed1 & (1u << 12));
  EXPECT_TRUE(d->Allowed1 & (1u << 2));

  std::uint32_t set[2] = {0, 0};
  EXPECT_EQ(CollectStructTypes(set, -1), -1);
  EXPECT_EQ(UncollectStructType(set, -4, nullptr), -1);
  EXPECT_EQ(CollectStructTypes(set, 150), 0);  // no bit for a user number
  // Two words of 32 bits cover the numbers 0 to 63, so 150 sets nothing and the call still returns
  // 0.
  EXPECT_EQ(set[0] | set[1], 0u);
}

TEST_F(StructDefTest, OffsetsAndSizes) {
  StructDef* d = Def("Layout");
  // The members lie one after another: 40 bytes of text at 0, 4 of count at 40, 24 of menu at 44
  // and 2 of flag at 68, 70 in all.
  AddStructMember(d, "text", 6, 40);
  AddStructMember(d, "count", 3, 1);
  AddStructMember(d, "menu", 12, 1);
  AddStructMember(d, "flag", 53, 1);
  StructMember* m = nullptr;
  EXPECT_EQ(StructDefMemberOffset(d, "text", &m, program_), 0);
  EXPECT_EQ(StructDefMemberOffset(d, "count", &m, program_), 40);
  EXPECT_EQ(StructDefMemberOffset(d, "menu", &m, program_), 44);
  ASSERT_TRUE(m);
  EXPECT_STREQ(m->Name, "menu");
  // Into the built-in structure: TimeBetween lies 6 bytes into MenuParm.
  EXPECT_EQ(StructDefMemberOffset(d, "menu.TimeBetween", &m, program_), 50);
  ASSERT_TRUE(m);
  // For a dotted name the member handed back is the inner one, not the structure member that holds
  // it.
  EXPECT_STREQ(m->Name, "TimeBetween");
  EXPECT_EQ(StructDefMemberOffset(d, "flag", &m, program_), 68);
  // A second part on a plain member is ignored; names that match nothing.
  EXPECT_EQ(StructDefMemberOffset(d, "count.x", &m, program_), 40);
  EXPECT_EQ(StructDefMemberOffset(d, "menu.Nothing", &m, program_), -1);
  EXPECT_EQ(StructDefMemberOffset(d, "missing", &m, program_), -1);
  // A failed search also clears the pointer, which still held count from the search before.
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(StructDefMemberOffset(d, "", &m, program_), -1);
  EXPECT_EQ(StructDefMemberOffset(d, ".text", &m, program_), -1);
  EXPECT_EQ(StructDefMemberOffset(nullptr, "text", &m, program_), -1);
  EXPECT_EQ(StructDefTotalSize(d), 40 + 4 + 24 + 2);
  EXPECT_EQ(StructDefTotalSize(nullptr), 0);
}

TEST_F(StructDefTest, MemberLinesAndNameLists) {
  StructDef* d = Def("Lines");
  StructMember* s = AddStructMember(d, "Text", 6, 40);
  StructMember* n = AddStructMember(d, "Count", 3, 1);
  char line[64];
  FormatStructMemberLine(s, 1, line, sizeof line);
  // A line is the given number in three digits, the name, the type's name and the size the member
  // was added with.
  EXPECT_STREQ(line, "001: Text *STRING 40");
  FormatStructMemberLine(n, 12, line, sizeof line);
  EXPECT_STREQ(line, "012: Count integer 1");
  n->Type = 77;  // a number from a damaged file
  FormatStructMemberLine(n, 2, line, sizeof line);
  EXPECT_STREQ(line, "002: Count ? 1");
  // Put back because the list box check further down prints this member again.
  n->Type = 3;
  char small[8];
  FormatStructMemberLine(s, 1, small, sizeof small);
  // Eight bytes hold seven characters of the line and the terminator.
  EXPECT_STREQ(small, "001: Te");

  Def("Other");
  HWND list = CreateWindowExA(0, "LISTBOX", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(list);
  ListStructMembers(d, list);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  char text[64] = {};
  // List index 1 is the second member, printed as 002 because the lines count from 1.
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "002: Count integer 1");
  // Emptied so that the next count covers the definition names alone.
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  ListStructDefNames(program_->Structures->First, list);
  // Only the user structures, newest first; built-ins are left out.
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Other");
  DestroyWindow(list);
}

}  // namespace
