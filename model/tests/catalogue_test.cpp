#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <win/testhook.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>

namespace {

int Rows(const PBV* t) {
  int n = 0;
  while (t && t[n].Name[0]) ++n;
  return n;
}

TEST(Catalogue, EveryTypeHasItsRecord) {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBType* r = DazozEroruType(t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type, t);
    EXPECT_NE(r->InternalName, nullptr);
    EXPECT_STREQ(r->Text, "");
    EXPECT_NE(r->ArgumentLayout, nullptr) << t;
    EXPECT_EQ(r->Value, 0);
  }
  EXPECT_EQ(DazozEroruType(417), nullptr);
  EXPECT_EQ(DazozEroruType(-1), nullptr);
  EXPECT_STREQ(DazozEroruDisplayName(0), "Menu");
  EXPECT_STREQ(DazozEroruInternalName(11), "KXGAM_FILE_OPENFILE");
  EXPECT_STREQ(DazozEroruDisplayName(416), "Voice Form");
}

TEST(Catalogue, PaletteGroups) {
  std::map<std::string, std::set<int>> groups;
  for (int t = 0; t < kDazozEroruTypeCount; ++t) groups[DazozEroruType(t)->PaletteGroup].insert(t);
  EXPECT_EQ(groups["Sys"].size(), 29u);
  EXPECT_EQ(groups["vB"].size(), 11u);
  EXPECT_EQ(groups["vS"].size(), 8u);
  EXPECT_EQ(groups["Sys"], (std::set<int>{142, 208, 209, 210, 211, 212, 217, 218, 219, 220, 221, 222, 224,
                                          225, 227, 228, 234, 235, 236, 237, 238, 239, 240, 241, 242,
                                          396, 401, 408, 409}));
  EXPECT_EQ(groups["vS"], (std::set<int>{397, 399, 404, 407, 412, 414, 415, 416}));
  EXPECT_STREQ(DazozEroruType(251)->PaletteGroup, "INVISIBLE");
  EXPECT_STREQ(DazozEroruType(10)->BitmapName, "");
}

TEST(Catalogue, TableKindsAndLayouts) {
  std::map<int, int> kinds;
  int standard = 0, model_held = 0;
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBType* r = DazozEroruType(t);
    ++kinds[r->TableKind];
    if (r->InstanceLayout == kStandardLayout) ++standard;
    if (r->InstanceLayout == kModelHeldLayout) ++model_held;
  }
  EXPECT_EQ(kinds[11], 274);  // 273 standard, type 152 fax cover
  EXPECT_EQ(kinds[10], 140);
  EXPECT_EQ(kinds[2], 1);
  EXPECT_EQ(kinds[3], 1);
  EXPECT_EQ(kinds[0], 1);
  EXPECT_EQ(standard, 273);
  EXPECT_EQ(model_held, 140);
  EXPECT_EQ(DazozEroruType(1)->InstanceLayout, kMessageLayout);
  EXPECT_EQ(DazozEroruType(2)->InstanceLayout, kEntryLayout);
  EXPECT_EQ(DazozEroruType(152)->InstanceLayout, kFaxCoverLayout);
  EXPECT_EQ(DazozEroruType(181)->InstanceLayout, kEmptyLayout);
  EXPECT_EQ(DazozEroruType(273)->TableKind, 11);
  EXPECT_EQ(DazozEroruType(273)->TableId, 0);
  EXPECT_EQ(DazozEroruType(283)->TableKind, 10);
  EXPECT_NE(DazozEroruType(283)->TableId, 0);
  EXPECT_EQ(DazozEroruType(3)->TableId, 0);
  EXPECT_EQ(DazozEroruType(3)->VerifyTable, ModelHeldTable(3));
  EXPECT_EQ(DazozEroruType(7)->TableId, 5071);
}

TEST(Catalogue, EditorLibraryTablesArriveById) {
  const PBType* t7 = DazozEroruType(7);
  if (!t7->VerifyTable) GTEST_SKIP() << "the editor library's tables are not linked";
  EXPECT_EQ(Rows(t7->VerifyTable), 11);
  EXPECT_EQ(Rows(DazozEroruType(396)->VerifyTable), 0);
  EXPECT_EQ(ComboTableEntry(3).Display, nullptr);
  EXPECT_EQ(ComboTableEntry(3).Names, nullptr);
  EXPECT_NE(ComboTableEntry(10).Display, nullptr);
  EXPECT_NE(ComboTableEntry(10).Names, nullptr);
}

TEST(Catalogue, FormsHooksAndOutputLabels) {
  EXPECT_STREQ(DazozEroruFormClass(1), "TMsgForm");
  EXPECT_STREQ(DazozEroruFormClass(218), "TListenForm");
  EXPECT_EQ(DazozEroruFormClass(163), nullptr);
  EXPECT_EQ(DazozEroruType(163)->FormKind, 0);
  EXPECT_STREQ(DazozEroruType(163)->DialogName, "");
  EXPECT_STREQ(DazozEroruType(1)->DialogName, "DIALOG_MSG");
  EXPECT_STREQ(DazozEroruOutputLabel(9, 1), "Got Char*");
  EXPECT_STREQ(DazozEroruOutputLabel(9, 2), "No Char*");
  EXPECT_STREQ(DazozEroruOutputLabel(0, 1), "");
  EXPECT_STREQ(DazozEroruOutputLabel(5, 1), "Completed*");
  EXPECT_STREQ(DazozEroruOutputLabel(5, 2), "Failed*");
  EXPECT_STREQ(DazozEroruOutputLabel(180, 2), "Invalid*");
}

// Every model-held table has the row count the catalogue data gives as
// "model, N"; shared tables are one table.
TEST(Catalogue, ModelHeldTablesMatchTheCatalogueCounts) {
  std::ifstream in("data/catalogue.tsv");
  ASSERT_TRUE(in) << "run from the model source folder";
  std::string line;
  int model_types = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    std::string no, internal, display, group, rows;
    std::getline(cols, no, '\t');
    std::getline(cols, internal, '\t');
    std::getline(cols, display, '\t');
    std::getline(cols, group, '\t');
    std::getline(cols, rows, '\t');
    const int t = std::stoi(no);
    EXPECT_STREQ(DazozEroruType(t)->InternalName, internal.c_str());
    if (rows.rfind("model, ", 0) == 0) {
      ++model_types;
      ASSERT_NE(ModelHeldTable(t), nullptr) << t;
      EXPECT_EQ(Rows(ModelHeldTable(t)), std::stoi(rows.substr(7))) << t;
    } else {
      EXPECT_EQ(ModelHeldTable(t), nullptr) << t;
    }
  }
  EXPECT_EQ(model_types, 139);
  int total = 0;
  for (int i = 0; i < ModelHeldTableCount(); ++i) total += ModelHeldTableRows(i);
  EXPECT_EQ(ModelHeldTableCount(), 99);
  EXPECT_EQ(total, 522);
  const PBV* shared = ModelHeldTable(38);
  for (int t : {39, 42, 52, 53, 59, 60, 69, 71, 73, 78, 79, 80, 81, 82, 90, 91, 92, 93, 96})
    EXPECT_EQ(ModelHeldTable(t), shared) << t;
  for (int t : {126, 181, 247, 273, 289}) EXPECT_EQ(Rows(ModelHeldTable(t)), 0) << t;
}

TEST(Catalogue, ModelHeldRowsFollowTheLayout) {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBV* rows = ModelHeldTable(t);
    if (!rows || t == 1 || t == 2) continue;
    int edits = 0, checks = 0, radios = 0;
    for (int i = 0; rows[i].Name[0]; ++i) {
      const PBV& r = rows[i];
      SCOPED_TRACE(std::to_string(t) + " " + r.Name);
      switch (r.UIElement) {
        case PBV_CHECKBOX: EXPECT_EQ(r.FieldOffset, 2 * checks++); break;
        case PBV_RADIO: EXPECT_EQ(r.FieldOffset, 474 + 2 * radios++); break;
        default: EXPECT_EQ(r.FieldOffset, 24 + 18 * edits++); break;
      }
      if (r.GotoStrs) {
        EXPECT_EQ(r.Allowed2, 4u);
        EXPECT_EQ(r.CanFieldBeWrong, 1);
      }
      EXPECT_LE(r.FieldOffset, 480);
    }
    EXPECT_LE(edits, 25);
  }
  // The record block's offsets that its finished test reads.
  const PBV* rec = ModelHeldTable(3);
  EXPECT_EQ(rec[3].FieldOffset, 78);
  EXPECT_STREQ(rec[22].Name, "Menu Supervision");
  EXPECT_EQ(rec[22].FieldOffset, 2);
  // The entry block: non-radio rows from 4, its radio group at 2.
  const PBV* entry = ModelHeldTable(2);
  EXPECT_EQ(entry[0].FieldOffset, 4);
  EXPECT_EQ(entry[1].FieldOffset, 2);
  EXPECT_EQ(entry[2].FieldOffset, 22);
  EXPECT_EQ(entry[17].FieldOffset, 292);
  const PBV* msg = ModelHeldTable(1);
  EXPECT_EQ(msg[3].FieldOffset, 58);
  EXPECT_STREQ(msg[3].GotoStrs, "User Terminates");
}

TEST(Catalogue, ArgumentLayoutsEndTwice) {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const std::int16_t* a = DazozEroruType(t)->ArgumentLayout;
    int ends = 0;
    for (int i = 0; ends < 2 && i < 400; i += 2)
      if (a[i + 1] == -101) ++ends;
    EXPECT_EQ(ends, 2) << t;
  }
  // A lone "Goto" exit jumps; other exits compare Done.
  const std::int16_t* clear = DazozEroruType(25)->ArgumentLayout;
  EXPECT_EQ(clear[0], 0);
  EXPECT_EQ(clear[1], -101);
  EXPECT_EQ(clear[2], -100);
  EXPECT_EQ(clear[3], 0);
  EXPECT_EQ(ExitDoneCode("Not Found"), 16);
  EXPECT_EQ(ExitDoneCode("Nobody"), -1);
}

TEST(ReservedWords, BuiltInAndDefinedNames) {
  struct Case {
    const char* name;
    int reserved;
  } cases[] = {{"VMenu", -1}, {"VMENU", -1}, {"bVEntry", -1}, {"bVENTRY", -1}, {"BVENTRY", 0},
               {"goto", -1},  {"string", -1}, {"DS_7", -1},   {"MBKey4", -1},  {"MBKey5", 0},
               {"__x", -1},   {"_x", 0},      {"Goto", 0},    {"KXGAM_FILE_OPENFILE", -1}};
  for (const Case& c : cases) EXPECT_EQ(IsReservedWord(c.name), c.reserved) << c.name;
  EXPECT_EQ(IsReservedBlockName("Sales$HUNGUP"), -1);
  EXPECT_EQ(IsReservedBlockName("Continue"), -1);
  EXPECT_EQ(IsReservedBlockName("continue"), 0);
  // Sorted by the one name order.
  for (int i = 1; i < ReservedWordCount(); ++i)
    ASSERT_LE(NameCompare(ReservedWordAt(i - 1), ReservedWordAt(i)), 0) << i;
  EXPECT_EQ(ReservedWordCount(), 210 + 2 * 417);
}

// Runs last in this program: it fills the table to its limit.
TEST(ReservedWords, ZFullTableRefusesFurtherDefinitions) {
  static const char* const kFiller = "zzFiller";
  while (ReservedWordCount() + 2 < kMaxReservedWords) ASSERT_TRUE(AppendReservedWord(kFiller));
  wintest::Reset();
  wintest::ExpectBox("", "Internal Error:  Too many reserverd words.", 1);
  PBType* t = MutableDazozEroruType(5);
  const PBType saved = *t;
  ReservedHolder holder{};
  DefineDazozEroru(&holder, 5, "TOffHookAgain", saved.DisplayName, saved.PaletteGroup, "", 10,
                   saved.VerifyTable, 0, saved.InstanceLayout, saved.ArgumentLayout, 1, saved.DialogName,
                   saved.BitmapName, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_STREQ(t->InternalName, "TOffHookAgain");  // the type is still defined
  EXPECT_EQ(IsReservedWord("TOffHookAgain"), 0);
  EXPECT_EQ(IsReservedWord("TOFFHOOKAGAIN"), 0);
  *t = saved;
}

}  // namespace
