// Palette lists through the interface.
#include <cstdlib>

#include "qrb_fixture.h"

namespace {

using qrbtest::QrbTest;

// Owns the groups that qrbGetDazozEroruList puts into the table. Each is one block from malloc,
// and the entries left null are harmless to free.
struct Groups {
  IconInfoTable table[qrbMaxGroups] = {};
  ~Groups() {
    for (IconInfoTable g : table) std::free(g);
  }
  int Count() const {
    // Groups fill the table from the front, so the first null entry ends the count. A full table
    // ends it at qrbMaxGroups.
    int n = 0;
    while (n < qrbMaxGroups && table[n]) ++n;
    return n;
  }
};

int Items(const PaletteGroup* g) {
  // An item without a name marks the end, unless all qrbGroupItems places are taken.
  int n = 0;
  while (n < qrbGroupItems && g->Items[n].Name) ++n;
  return n;
}

TEST(QrbPalette, GroupsNamesCountsAndOrder) {
  Groups g;
  ASSERT_EQ(qrbGetDazozEroruList(g.table, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(g.Count(), 3);
  // The third group is named "System " with a trailing space, which keeps it apart from the first.
  // Its caption has no space.
  const struct {
    const char* name;
    const char* tag;
    const char* caption;
    const char* bitmap;
    int system;
    int items;
  } rows[] = {{"System", "Sys", "System Blocks", "VOICE", 1, 29},
              {"Basic", "vB", "Basic", "QEMBA_BLOCKFOLDER", 0, 11},
              {"System ", "vS", "System", "QEMBA_BLOCKFOLDER", 0, 8}};
  for (int i = 0; i < 3; ++i) {
    const PaletteGroup* group = g.table[i];
    EXPECT_STREQ(group->Name, rows[i].name);
    EXPECT_STREQ(group->Tag, rows[i].tag);
    EXPECT_STREQ(group->Caption, rows[i].caption);
    EXPECT_STREQ(group->Bitmap, rows[i].bitmap);
    EXPECT_EQ(group->System, rows[i].system);
    ASSERT_EQ(Items(group), rows[i].items) << group->Name;
    for (int k = 0; k < rows[i].items; ++k) {
      const DazozEroruInfo& item = group->Items[k];
      EXPECT_STREQ(item.Name, qrbGetDazozEroruName(item.Type));
      // This compares addresses, not text: both fields must point at the same string.
      EXPECT_EQ(item.Name, item.Name2);
      EXPECT_NE(item.Bitmap, nullptr);
      // Each name is compared with the one before it, so the first item is left out. Equal
      // neighbours are allowed.
      if (k) {
        EXPECT_LE(lstrcmpA(group->Items[k - 1].Name, item.Name), 0) << group->Name << " " << k;
      }
    }
  }
  // The Basic group holds the announcement.
  bool found = false;
  for (int k = 0; k < Items(g.table[1]); ++k) found |= g.table[1]->Items[k].Type == 393;
  EXPECT_TRUE(found);
}

// Every item's outputs: an implicit group entry before the first output of
// its group, real outputs numbered from 5 in table order.
TEST(QrbPalette, OutputEntriesFollowTheirRules) {
  // Runs over the items of all groups. An item with an ungrouped output, a group entry for group 1
  // and one output in that group would have the ordinals 5, 1 and 6.
  Groups g;
  ASSERT_EQ(qrbGetDazozEroruList(g.table, 0, 0, 0, 0, 0, 0), 0);
  int outputs = 0;
  for (int i = 0; i < g.Count(); ++i) {
    for (int k = 0; k < Items(g.table[i]); ++k) {
      const DazozEroruInfo& item = g.table[i]->Items[k];
      // The two ASSERTs on counts and groups come before the values are used as array indexes.
      ASSERT_LE(item.OutputCount, qrbMaxOutputs);
      int next = 5;
      // Group 0 means ungrouped and has no entry of its own, so it counts as open from the start.
      bool opened[3] = {true, false, false};
      for (int o = 0; o < item.OutputCount; ++o) {
        const DazozEroruOutput& out = item.Outputs[o];
        ASSERT_NE(out.Label, nullptr);
        ASSERT_LE(out.ExitGroup, 2);
        ++outputs;
        // Bit 1 marks the implicit group entry. Its ordinal is the group number, 1 or 2, so it
        // stays below the real outputs and does not advance next.
        if (out.Flags & 1) {
          EXPECT_EQ(out.Ordinal, out.ExitGroup) << item.Name;
          EXPECT_FALSE(opened[out.ExitGroup]) << item.Name;
          opened[out.ExitGroup] = true;
          continue;
        }
        EXPECT_TRUE(opened[out.ExitGroup]) << item.Name << " " << out.Label;
        EXPECT_EQ(out.Ordinal, next++) << item.Name << " " << out.Label;
      }
    }
  }
  // Without this the test would pass even if no item had an output to check.
  EXPECT_GT(outputs, 0);
}

TEST(QrbPalette, SetOneIsEmpty) {
  Groups g;
  g.table[0] = nullptr;
  // An empty set is not an error: the call returns 0 and fills in no group.
  ASSERT_EQ(qrbGetDazozEroruList(g.table, 1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(g.Count(), 0);
}

TEST(QrbPalette, OutputEntriesOfATable) {
  Groups g;
  ASSERT_EQ(qrbGetDazozEroruList(g.table, 0, 0, 0, 0, 0, 0), 0);
  const DazozEroruInfo* announce = nullptr;
  for (int k = 0; k < Items(g.table[1]); ++k)
    if (g.table[1]->Items[k].Type == 393) announce = &g.table[1]->Items[k];
  // announce points into a group owned by g and is valid only as long as g is.
  ASSERT_NE(announce, nullptr);
  // "Done" (flag 0x10, ungrouped), then the key outputs.
  ASSERT_GE(announce->OutputCount, 5);
  EXPECT_STREQ(announce->Outputs[0].Label, "Done");
  EXPECT_EQ(announce->Outputs[0].Ordinal, 5);
  EXPECT_EQ(announce->Outputs[0].ExitGroup, 0);
  EXPECT_STREQ(announce->Outputs[1].Label, "1-9 (Menu key)");
  EXPECT_EQ(announce->Outputs[1].Ordinal, 6);
}

TEST_F(QrbTest, OutputEntriesOfABlock) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType d = Block(2, "Digits");
  DazozEroruInfo info{};
  // Set beforehand to show that the call fills in the outputs and leaves the caller's Name alone.
  // It also returns the pointer it was given.
  info.Name = "kept";
  ASSERT_EQ(qrbGetDazozEroruInfoOfInstance(d, &info), &info);
  EXPECT_STREQ(info.Name, "kept");
  ASSERT_EQ(info.OutputCount, 4);
  // Flags 2 does not contain bit 1, so all four are real outputs and are numbered from 5 to 8
  // without a gap.
  const struct {
    const char* label;
    int flags;
    int ordinal;
  } rows[] = {{"Valid", 0, 5}, {"Wrong Answer", 2, 6}, {"Abort", 0, 7}, {"No Answer", 2, 8}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(info.Outputs[i].Label, rows[i].label);
    EXPECT_EQ(info.Outputs[i].Flags, rows[i].flags) << rows[i].label;
    EXPECT_EQ(info.Outputs[i].Ordinal, rows[i].ordinal) << rows[i].label;
  }
  // A block whose table has no outputs.
  qrbHandleType c = Block(401, "Cont");
  // info still holds the four outputs of the Digits block, so the call has to set the count back
  // to 0.
  ASSERT_EQ(qrbGetDazozEroruInfoOfInstance(c, &info), &info);
  EXPECT_EQ(info.OutputCount, 0);
}

TEST_F(QrbTest, PageGroups) {
  qrbCreatePage("Main", 1, 0);
  qrbCreatePage("Zeta", 1, 0);
  qrbCreatePage("Alpha", 1, 0);
  qrbCreatePage("Check", 2, 0);
  // which selects pages by the second argument of qrbCreatePage, and 0 takes both kinds. Names are
  // sorted within a kind, not across them: Check follows Zeta. Main is in none of the lists.
  const struct {
    int which;
    std::vector<std::string> names;
  } rows[] = {{1, {"Alpha", "Zeta"}}, {2, {"Check"}}, {0, {"Alpha", "Zeta", "Check"}}};
  for (const auto& r : rows) {
    PaletteGroup* g = qrbGetPageDazozErorus(program_, r.which);
    ASSERT_NE(g, nullptr);
    std::vector<std::string> got;
    for (int k = 0; k < Items(g); ++k) {
      got.push_back(g->Items[k].Name);
      EXPECT_EQ(g->Items[k].Type, -101);
    }
    EXPECT_EQ(got, r.names) << r.which;
  }
  // An unknown selection gives no group at all, while the custom list below is a group with no
  // items.
  EXPECT_EQ(qrbGetPageDazozErorus(program_, 3), nullptr);
  PaletteGroup* custom = qrbGetCustomDazozErorus(program_);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(Items(custom), 0);
}

}  // namespace
