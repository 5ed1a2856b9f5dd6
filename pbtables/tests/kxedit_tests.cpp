// Tests of the editor library's verify tables, combo lists, help ids and the
// parameter-row image.
#include <kxedit/kxedit.h>
#include <kxedit/pbv.h>
#include <kxedit/tables.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <cstring>
#include <span>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// These tests hold the editor library to hand-written expectations. An id goes through
// AssignPtrsInDLL1, which yields a verify table or a combo list, and kxedit::TableEntries supplies
// the full set of tables for the sweeps over all rows. A table is an array of PBV rows closed by a
// row with an empty Name, so row counts, byte sizes and label searches all depend on that end row.
// The later tests turn rows into fixed-layout byte images and back, where pointers are reduced to
// marks. The tests share constant data but no changing state, so they can run in any order.
struct IdOwner {
  int id;
  // Owners may repeat: 10283 and 10294 both belong to 405, and 10280 and 10297 both to 402. The
  // pairs can therefore be looked up by id but not by owner.
  int owner;
};

// Verify-table ids and the block types that own them.
const IdOwner kOwners[] = {
    {5001, 149}, {5002, 150}, {5003, 151}, {5004, 152}, {5005, 158}, {5006, 160}, {5007, 154},
    {5008, 159}, {5009, 157}, {5010, 162}, {5011, 161}, {5012, 163}, {5013, 164}, {5014, 165},
    {5015, 166}, {5016, 167}, {5017, 168}, {5018, 169}, {5019, 170}, {5020, 171}, {5021, 172},
    {5022, 173}, {5023, 174}, {5024, 175}, {5025, 176}, {5026, 177}, {5027, 180}, {5028, 178},
    {5029, 179}, {5030, 183}, {5031, 182}, {5032, 184}, {5033, 185}, {5034, 186}, {5035, 187},
    {5036, 188}, {5037, 189}, {5038, 190}, {5039, 191}, {5040, 192}, {5041, 193}, {5043, 195},
    {5044, 196}, {5045, 197}, {5046, 198}, {5047, 199}, {5048, 200}, {5049, 201}, {5050, 202},
    {5051, 203}, {5052, 204}, {5053, 205}, {5054, 206}, {5055, 207}, {5056, 208}, {5057, 209},
    {5058, 210}, {5059, 211}, {5060, 212}, {5061, 213}, {5062, 214}, {5063, 215}, {5064, 216},
    {5065, 17}, {5066, 217}, {5067, 219}, {5068, 220}, {5069, 221}, {5070, 222}, {5071, 7},
    {5072, 13}, {5073, 14}, {5074, 218}, {5075, 127}, {5076, 22}, {5077, 0}, {5078, 223},
    {5079, 121}, {5080, 224}, {5081, 225}, {5082, 226}, {5083, 227}, {5084, 228}, {5085, 229},
    {5086, 133}, {5087, 230}, {5088, 231}, {5089, 232}, {5090, 233}, {5091, 234}, {5092, 235},
    {5093, 236}, {5094, 237}, {5095, 238}, {5096, 239}, {5097, 240}, {5098, 241}, {5099, 242},
    {5100, 134}, {5101, 243}, {5102, 244}, {5103, 148}, {5104, 147}, {5105, 153}, {5106, 245},
    {5107, 156}, {5108, 248}, {5109, 249}, {5110, 250}, {5111, 251}, {5112, 252}, {5113, 253},
    {5114, 254}, {5115, 255}, {5116, 256}, {5117, 257}, {5118, 258}, {5119, 259}, {5120, 260},
    {5121, 261}, {5122, 262}, {5123, 263}, {5124, 264}, {5125, 265}, {5126, 266}, {5128, 267},
    {5129, 268}, {5130, 269}, {5131, 270}, {5132, 271}, {5133, 272}, {5135, 274}, {5136, 275},
    {5137, 276}, {5138, 277}, {5139, 278}, {5140, 279}, {5141, 280}, {5142, 281}, {5143, 282},
    {5144, 283}, {5145, 284}, {5146, 285}, {5147, 286}, {5148, 194}, {5149, 287}, {5150, 288},
    {5151, 290}, {5152, 291}, {5153, 292}, {5154, 293}, {5155, 294}, {5156, 295}, {5157, 296},
    {5158, 297}, {5159, 298}, {5160, 299}, {5161, 300}, {5162, 336}, {5163, 337}, {5164, 338},
    {5165, 339}, {5166, 340}, {5168, 301}, {5169, 302}, {5170, 303}, {5171, 304}, {5172, 305},
    {5173, 306}, {5174, 307}, {5175, 308}, {5176, 309}, {5177, 310}, {5178, 311}, {5179, 312},
    {5180, 313}, {5181, 314}, {5182, 315}, {5183, 316}, {5184, 317}, {5185, 318}, {5186, 319},
    {5187, 320}, {5188, 321}, {5189, 322}, {5190, 323}, {5191, 324}, {5192, 325}, {5193, 326},
    {5194, 327}, {5195, 328}, {5196, 100}, {5197, 102}, {5198, 329}, {5199, 330}, {5200, 331},
    {5201, 332}, {5202, 333}, {5203, 334}, {5204, 335}, {5205, 341}, {5206, 342}, {5207, 343},
    {5208, 344}, {5209, 345}, {5210, 346}, {5211, 347}, {5212, 348}, {5213, 349}, {5214, 350},
    {5215, 351}, {5216, 352}, {5217, 353}, {5218, 354}, {5219, 355}, {5220, 356}, {5221, 357},
    {5222, 358}, {5223, 359}, {5224, 11}, {5225, 12}, {5226, 360}, {5227, 361}, {5228, 362},
    {5229, 363}, {5230, 364}, {5231, 365}, {5232, 366}, {5233, 367}, {5234, 368}, {5235, 369},
    {5236, 370}, {5237, 371}, {5238, 372}, {5239, 373}, {5240, 374}, {5241, 375}, {5242, 376},
    {5243, 377}, {5244, 378}, {5245, 379}, {5246, 380}, {5247, 381}, {5248, 382}, {5249, 383},
    {5250, 384}, {5251, 385}, {5252, 386}, {5253, 387}, {5254, 388}, {5255, 389}, {5256, 390},
    {5257, 391}, {5258, 392}, {10271, 393}, {10272, 394}, {10273, 395}, {10274, 396}, {10275, 397},
    {10276, 398}, {10277, 399}, {10278, 400}, {10279, 401}, {10280, 402}, {10281, 403},
    {10282, 404}, {10283, 405}, {10284, 406}, {10285, 407}, {10286, 408}, {10287, 409},
    {10288, 410}, {10289, 411}, {10290, 412}, {10291, 413}, {10292, 414}, {10293, 415},
    {10294, 405}, {10295, 411}, {10296, 413}, {10297, 402}, {10298, 416},
};

// Ids that have a table but no owning type.
const int kUnowned[] = {5042, 5167, 5259, 5260, 5261, 5262, 5263, 5264,
                        5265, 5266, 5267, 5268, 5269, 5270};

// Fetches a table when the reported size is of no interest. The id is narrowed to short, so it
// must fit that range, and the result is null for an id without a table.
const PBV* Table(int id) {
  short size = -7;
  return static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(id), &size));
}

// Tests the pointer and not the text, so a row whose exit label is an empty string still counts as
// an exit. The Goto row of table 5177 is such a row.
bool IsExit(const PBV& r) { return r.GotoStrs != nullptr; }

// ---------------------------------------------------------------------------
// Ids, owners and counts

TEST(VerifyTableIds, EveryOwnedIdGivesItsTableAndOwner) {
  // Checks two routes to the same facts: the lookup by id gives the table and its size, while the
  // entry list gives the owner.
  std::map<int, int> owner;
  for (const auto& e : kxedit::TableEntries()) owner[e.id] = e.owner;
  for (const IdOwner& o : kOwners) {
    SCOPED_TRACE(o.id);
    // No table can have a size of -7, so a lookup that forgets to write the size fails the
    // comparison below.
    short size = -7;
    const void* p = AssignPtrsInDLL1(static_cast<short>(o.id), &size);
    ASSERT_NE(p, nullptr);
    int rows = 0;
    while (static_cast<const PBV*>(p)[rows].Name[0] != '\0') ++rows;
    // The reported size includes the end row at 102 bytes a row. A table with 11 labelled rows
    // gives 102 * 12 = 1224.
    EXPECT_EQ(size, 102 * (rows + 1));
    // This must come before the subscript, which would insert a missing id with owner 0. Owner 0
    // is a real value here, used by id 5077.
    ASSERT_TRUE(owner.count(o.id));
    EXPECT_EQ(owner[o.id], o.owner);
  }
  for (int id : kUnowned) {
    SCOPED_TRACE(id);
    EXPECT_NE(Table(id), nullptr);
    // Tables without an owner are listed with -1. A missing id makes at() throw, which fails the
    // test instead of adding an entry.
    EXPECT_EQ(owner.at(id), -1);
  }
}

// Catches a table, row or id that was added or dropped without updating the expectations. Tables
// are told apart by address, so ids that share one add it once.
TEST(VerifyTableIds, CountsOfIdsTablesAndRows) {
  std::set<const PBV*> distinct;
  std::size_t ids = 0, largest = 0;
  for (const auto& e : kxedit::TableEntries()) {
    ++ids;
    distinct.insert(e.table);
  }
  std::size_t rows = 0;
  for (const PBV* t : distinct) {
    rows += VerifyTableRowCount(t);
    largest = std::max(largest, VerifyTableRowCount(t));
  }
  EXPECT_EQ(ids, 296u);
  // Ties the entry list to the two hand-written lists, so an extra entry cannot go unnoticed by
  // the test above, which looks up just the listed ids.
  EXPECT_EQ(std::size(kOwners) + std::size(kUnowned), 296u);
  // The five groups in the next test account for the gap to 296: they save 2 + 2 + 1 + 2 + 5 = 12
  // tables.
  EXPECT_EQ(distinct.size(), 284u);
  EXPECT_EQ(rows, 1854u);
  // The limit has to equal the largest table exactly, so growing that table means raising
  // kMaxPBVRows as well.
  EXPECT_EQ(largest, kMaxPBVRows);
  EXPECT_EQ(VerifyTableRowCount(Table(5004)), 41u);
}

// Compares addresses, not contents: two equal copies of a table would fail here and would also
// change the distinct count above.
TEST(VerifyTableIds, SharedIdsGiveTheSameTable) {
  const std::vector<std::vector<int>> groups = {
      {5013, 5024, 5026}, {5014, 5019, 5021}, {5015, 5016},
      {5020, 5022, 5108}, {5154, 5163, 5164, 5165, 5166, 5167}};
  std::set<const PBV*> seen;
  for (const auto& g : groups) {
    const PBV* first = Table(g[0]);
    ASSERT_NE(first, nullptr);
    for (int id : g) EXPECT_EQ(Table(id), first) << id;
    // insert reports false when the address is already present, which would mean that two groups
    // had collapsed into one table.
    EXPECT_TRUE(seen.insert(first).second) << "groups must not share with each other";
  }
  const PBV* object = Table(5154);
  ASSERT_EQ(VerifyTableRowCount(object), 2u);
  EXPECT_STREQ(object[0].Name, "Object Var");
  EXPECT_STREQ(object[1].Name, "Goto");
  EXPECT_STREQ(object[1].GotoStrs, "Goto");
}

// An id can be known and still have no rows. Its table is then a single end row of 102 bytes,
// unlike an unknown id, which gives null.
TEST(VerifyTableIds, TablesWithoutRowsAreTheEndRowAlone) {
  for (int id : {10274, 10279}) {
    short size = -7;
    const auto* t = static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(id), &size));
    ASSERT_NE(t, nullptr) << id;
    EXPECT_EQ(size, 102) << id;
    EXPECT_EQ(t[0].Name[0], '\0');
    EXPECT_EQ(GetTabSize(t), 102);
    EXPECT_EQ(VerifyTableFindRow(t, "Goto"), -1);
  }
}

// A failed lookup must leave the caller's size as it was, so callers have to judge success by the
// returned pointer.
TEST(VerifyTableIds, IdsWithoutTableGiveNullAndLeaveSize) {
  // The ids sit in gaps and at edges: 2 to 4 and 1002 to 1004 among the combo ids, 70 and 1070
  // just past them, 5127 and 5134 inside the table range, 5271, 10270 and 10299 beside it, and
  // both limits of short.
  const int ids[] = {0, -1, 2, 3, 4, 70, 999, 1000, 1002, 1003, 1004, 1070, 4999, 5000,
                     5127, 5134, 5271, 7000, 10270, 10299, 32767, -32768};
  for (int id : ids) {
    short size = 1234;
    EXPECT_EQ(AssignPtrsInDLL1(static_cast<short>(id), &size), nullptr) << id;
    EXPECT_EQ(size, 1234) << id;
  }
  // A null size pointer is tolerated for tables.
  EXPECT_NE(AssignPtrsInDLL1(5071, nullptr), nullptr);
  EXPECT_EQ(kxedit::FindVerifyTable(5127), nullptr);
}

// Ids 1 to 69 select display lists and the same number plus 1000 selects the matching constant
// names. Neither kind writes a size, so a caller can't tell a list's length from that argument.
TEST(VerifyTableIds, ComboIdsGiveListsWithoutTouchingSize) {
  for (int id = 1; id <= 69; ++id) {
    // Numbers 2, 3 and 4 have no list of either kind, and the lookup has to return null for both.
    const bool none = id >= 2 && id <= 4;
    short size = 55;
    const void* shown = AssignPtrsInDLL1(static_cast<short>(id), &size);
    const void* names = AssignPtrsInDLL1(static_cast<short>(1000 + id), &size);
    EXPECT_EQ(shown == nullptr, none) << id;
    EXPECT_EQ(names == nullptr, none) << id;
    // Pointer equality shows that both routes lead to the same array; for the missing lists it
    // compares null with null.
    EXPECT_EQ(shown, static_cast<const void*>(kxedit::ComboDisplayList(id)));
    EXPECT_EQ(names, static_cast<const void*>(kxedit::ComboConstantList(id)));
    EXPECT_EQ(size, 55);
  }
}

// Rows copied by hand from the reference tables, from the middle and the end of the
// id range: label, exit label (null for none) and control kind, and the byte
// size the id reports.
TEST(VerifyTableIds, RowsCopiedByHand) {
  struct Row {
    const char* label;
    const char* exit;
    int kind;
  };
  struct Case {
    int id;
    // Follows from the number of rows: three rows and the end row give 4 * 102 = 408 for table
    // 5069.
    short size;
    std::vector<Row> rows;
  } cases[] = {
      {5069, 408, {{"Park Extension", nullptr, PBV_EDIT}, {"Next DazozEroru", "Goto", PBV_EDIT},
                   {"Pickup From", nullptr, PBV_RADIO}}},
      {5150, 714, {{"Voice File Or Sentence", nullptr, PBV_EDIT}, {"Returned File Time", nullptr, PBV_EDIT},
                   {"Goto", "Goto", PBV_EDIT}, {"Use Last Voice File", nullptr, PBV_CHECKBOX},
                   {"Prompt Database", nullptr, PBV_COMBO}, {"Data Type", nullptr, PBV_RADIO}}},
      {10272, 714, {{"Prompt to play before transfer", nullptr, PBV_EDIT},
                    {"Extension number for transfer", nullptr, PBV_EDIT}, {"Success", "Success", PBV_EDIT},
                    {"Failed", "Failed", PBV_EDIT}, {"Transfer to", nullptr, PBV_RADIO},
                    {"Busy", "Busy", PBV_EDIT}}},
      {10287, 306, {{"End", "End", PBV_EDIT}, {"Continue", "Continue", PBV_EDIT}}},
      {10296, 714, {{"Fax Item", nullptr, PBV_EDIT}, {"Attendant", "0 (Attendant)", PBV_EDIT},
                    {"Allow transfer to an attendant", nullptr, PBV_CHECKBOX}, {"Done", "Done", PBV_EDIT},
                    {"Max Selections", "Max Selections", PBV_EDIT}, {"No Response", "No response", PBV_EDIT}}},
      {10298, 306, {{"Voice Form ID", nullptr, PBV_EDIT}, {"Next block", "Success", PBV_EDIT}}},
  };
  // Each table is compared in row order from index 0, so moving a row fails the test even if its
  // contents stay the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    short size = -7;
    const auto* t = static_cast<const PBV*>(AssignPtrsInDLL1(static_cast<short>(c.id), &size));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(GetTabSize(t), c.size);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      SCOPED_TRACE(c.rows[i].label);
      EXPECT_STREQ(t[i].Name, c.rows[i].label);
      if (c.rows[i].exit)
        EXPECT_STREQ(t[i].GotoStrs, c.rows[i].exit);
      else
        EXPECT_EQ(t[i].GotoStrs, nullptr);
      EXPECT_EQ(t[i].UIElement, c.rows[i].kind);
    }
    EXPECT_EQ(t[c.rows.size()].Name[0], '\0');  // then the end row
  }
}

// ---------------------------------------------------------------------------
// Every row is well formed

struct Layout {
  // Byte ranges inside a block's value area, one pair for each control group. The first number is
  // included and the second is one past the end.
  int checkFrom, checkTo, editFrom, editTo, radioFrom, radioTo;
};
// With 2 bytes for a check box or radio group and 18 for an edit or combo field, this leaves room
// for 40 check boxes, 50 edit slots and 20 radio groups.
constexpr Layout kStandard{0, 80, 80, 980, 980, 1020};
// The smaller layout holds 24 / 2 = 12 check boxes, 450 / 18 = 25 edit slots and 12 / 2 = 6 radio
// groups.
constexpr Layout kModelHeld{0, 24, 24, 474, 474, 486};

// Walks each distinct table once and checks every row against the rules for its control kind. A
// new row has to satisfy these rules before any test aimed at its own table matters.
TEST(VerifyTableRows, EveryRowHasLabelKindOffsetAndConsistentValueKind) {
  // Types whose blocks use the model-held instance layout.
  const std::set<int> modelHeldTypes = {283, 298, 300};
  std::set<const PBV*> done;
  // Collects the furthest slot end over all tables. Sixteen radio groups of 2 bytes from offset
  // 980 end at 980 + 32 = 1012.
  int highestEnd = 0;
  for (const auto& e : kxedit::TableEntries()) {
    if (!done.insert(e.table).second) continue;
    // A shared table is visited under the first id that names it, whose owner may not be the
    // telling one. All entries for the table are therefore searched for an owner with the
    // model-held layout.
    bool modelHeld = false;
    for (const auto& o : kxedit::TableEntries())
      if (o.table == e.table && modelHeldTypes.count(o.owner)) modelHeld = true;
    const Layout& lay = modelHeld ? kModelHeld : kStandard;
    const std::size_t rows = VerifyTableRowCount(e.table);
    // One flag for each byte up to the end of the standard layout, fresh for each table because
    // offsets are relative to a single block.
    std::vector<bool> used(1020, false);
    for (std::size_t i = 0; i < rows; ++i) {
      const PBV& r = e.table[i];
      SCOPED_TRACE(testing::Message() << "table " << e.id << " row " << i << " \"" << r.Name << "\"");
      // A label and its terminator must fit the 32 bytes that the row image gives them.
      ASSERT_LT(std::strlen(r.Name), 32u);
      EXPECT_NE(r.Name[0], '\0');
      int slot = 0, from = 0, to = 0;
      // Picks the slot width and the permitted range from the control kind. Edit and combo fields
      // share one area, so they also compete for the same slots.
      switch (r.UIElement) {
        case PBV_CHECKBOX: slot = 2; from = lay.checkFrom; to = lay.checkTo; break;
        case PBV_RADIO: slot = 2; from = lay.radioFrom; to = lay.radioTo; break;
        case PBV_EDIT:
        case PBV_COMBO: slot = 18; from = lay.editFrom; to = lay.editTo; break;
        // The continue applies to the row loop, so a row of unknown kind is reported and skipped
        // before its zero slot width is used.
        default: ADD_FAILURE() << "control kind " << int(r.UIElement); continue;
      }
      EXPECT_GE(r.FieldOffset, from);
      EXPECT_LE(r.FieldOffset + slot, to);
      // These two are assertions because the offsets index the byte flags below; going on with a
      // bad one would read outside the vector.
      ASSERT_GE(r.FieldOffset, 0);
      ASSERT_LE(r.FieldOffset + slot, 1020);
      highestEnd = std::max(highestEnd, r.FieldOffset + slot);
      if (slot == 18) {
        // Edit slots lie on an 18-byte grid. In the standard layout offset 98 is slot (98 - 80) /
        // 18 = 1, which a row at index 1 or later may use.
        EXPECT_EQ((r.FieldOffset - lay.editFrom) % 18, 0);
        // The program file stores one reference per row from the first slot on.
        EXPECT_LE((r.FieldOffset - lay.editFrom) / 18, static_cast<int>(i));
      } else {
        EXPECT_EQ(r.FieldOffset % 2, 0);
      }
      // Marks each byte of the slot and remembers whether an earlier row had already taken it, so
      // partial overlaps are found as well as equal offsets.
      bool overlaps = false;
      for (int b = r.FieldOffset; b < r.FieldOffset + slot; ++b) {
        overlaps = overlaps || used[b];
        used[b] = true;
      }
      EXPECT_FALSE(overlaps) << "value slot overlaps another row's";
      EXPECT_EQ(r.ControlIndex, 0);
      // Exit rows follow one fixed pattern and skip the value checks. Their ControlPtr is left
      // unchecked here because some of them carry a mark in it, as table 10271 does.
      if (IsExit(r)) {
        EXPECT_EQ(r.UIElement, PBV_EDIT);
        EXPECT_EQ(r.FieldRepresentation, PBV_VARIABLE);
        EXPECT_EQ(r.ScalarType, 34);
        EXPECT_EQ(r.Allowed2, 4u);
        EXPECT_EQ(r.CanFieldBeWrong, 1);
        EXPECT_EQ(r.GrayTab, nullptr);
        continue;
      }
      EXPECT_EQ(r.ControlPtr, nullptr);
      switch (r.UIElement) {
        case PBV_CHECKBOX:
        case PBV_RADIO:
          EXPECT_EQ(r.FieldRepresentation, PBV_CONSTANT);
          EXPECT_EQ(r.ScalarType, 2);
          ASSERT_NE(r.InitValue, nullptr);
          // A radio row needs a nonzero NumRadioInArray, while a check box must have no
          // RadioNames.
          if (r.UIElement == PBV_RADIO) {
            EXPECT_NE(r.NumRadioInArray, 0);
          } else {
            EXPECT_EQ(r.RadioNames, nullptr);
          }
          break;
        // For a combo row NumRadioInArray is the number of its combo list, not a count. The
        // initial value must be a display text of that list that has a constant name.
        case PBV_COMBO: {
          EXPECT_EQ(r.FieldRepresentation, PBV_CONSTANT);
          const char* const* list = kxedit::ComboDisplayList(r.NumRadioInArray);
          ASSERT_NE(list, nullptr) << "combo list " << int(r.NumRadioInArray);
          ASSERT_NE(r.InitValue, nullptr);
          EXPECT_NE(kxedit::ComboConstantFor(r.NumRadioInArray, r.InitValue), nullptr);
          EXPECT_LT(std::strlen(r.InitValue), 48u);
          break;
        }
        // Only edit rows get here, since an unknown kind has already left the loop body. They may
        // take a constant, a variable or both, and the checks depend on which.
        default:
          EXPECT_GE(r.FieldRepresentation, PBV_CONSTANT);
          EXPECT_LE(r.FieldRepresentation, PBV_EITHER);
          if (r.FieldRepresentation != PBV_CONSTANT) {
            EXPECT_TRUE(r.Allowed1 || r.Allowed2 || r.AddStructs || r.StructNum)
                << "a variable row must accept some kind";
          }
          // Type 6 needs a positive StrSize as soon as a constant may be entered; rows that accept
          // variables alone are exempt.
          if (r.ScalarType == 6 && r.FieldRepresentation != PBV_VARIABLE) {
            EXPECT_GT(r.StrSize, 0);
          }
          // The limits mean something only when range checking is on, and equal limits are
          // allowed.
          if (r.NeedItBeInRange) {
            EXPECT_LE(r.MinValRange, r.MaxValRange);
          }
          EXPECT_EQ(r.RadioNames, nullptr);
          break;
      }
    }
    // The end row is not all zero: it has fixed kind, type and flag values. Code that looks for
    // the end must test the empty label, not compare with a blank row.
    EXPECT_EQ(e.table[rows].Name[0], '\0');
    EXPECT_EQ(e.table[rows].UIElement, 3);
    EXPECT_EQ(e.table[rows].FieldRepresentation, 2);
    EXPECT_EQ(e.table[rows].ScalarType, 3);
    EXPECT_EQ(e.table[rows].Allowed2, 4u);
    EXPECT_EQ(e.table[rows].CanFieldBeWrong, 1);
  }
  // The sixteen radio groups of the key-assignment table reach furthest.
  EXPECT_EQ(highestEnd, 1012);
}

// Lookup compares labels byte for byte, so case, double blanks and trailing blanks all count. An
// empty name gives -1 and must not match the end row, whose label is empty too.
TEST(VerifyTableRows, LabelsAreKeptExactlyAndDuplicatesFindTheFirst) {
  struct Case {
    int id;
    const char* name;
    int row;
  };
  const Case cases[] = {
      {5003, "Left", 0},          {5003, "Center", 3},        {5003, "Goto", 9},
      {5003, "left", -1},         {5114, "Vocabulary  Module ID", 0},
      {5114, "Vocabulary Module ID", -1},                     {5182, "Message Number ", 0},
      {5182, "Message Number", -1},                           {5189, "Goto ", 0},
      {5103, " ", 0},             {5027, "^", 9},             {5071, "Wait Forever", 7},
      {5071, "", -1},             {5071, nullptr, -1},
  };
  for (const Case& c : cases) {
    // The null name is swapped for a word because a null char pointer must not be sent to a
    // stream.
    EXPECT_EQ(VerifyTableFindRow(Table(c.id), c.name), c.row) << c.id << " " << (c.name ? c.name : "null");
  }
  EXPECT_EQ(VerifyTableFindRow(nullptr, "Goto"), -1);
  // Exit labels keep their trailing blanks; an empty label is an exit all the same.
  const PBV* rec = Table(5085);
  EXPECT_STREQ(rec[VerifyTableFindRow(rec, "Hangup With Recording")].GotoStrs, "Hangup ");
  const PBV* copy = Table(5177);
  const PBV& gotoRow = copy[VerifyTableFindRow(copy, "Goto")];
  // Needed beside the text check: a null pointer would mean no exit at all, whereas the empty
  // string is an exit with an empty label.
  ASSERT_NE(gotoRow.GotoStrs, nullptr);
  EXPECT_STREQ(gotoRow.GotoStrs, "");
}

// ControlPtr holds the number 1 as a mark in these rows, not an address, so it must not be
// dereferenced. An exit without the mark has null.
TEST(VerifyTableRows, RunTimeFormExitsNextToTheirCheckBoxCarryTheControlMark) {
  const PBV* t = Table(10271);
  const int exitRow = VerifyTableFindRow(t, "Menu key (1-9)");
  ASSERT_GE(exitRow, 0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t[exitRow].ControlPtr), 1u);
  EXPECT_EQ(t[exitRow + 1].UIElement, PBV_CHECKBOX);
  EXPECT_EQ(t[VerifyTableFindRow(t, "Done playing")].ControlPtr, nullptr);
}

// ---------------------------------------------------------------------------
// Table 5071, member by member

TEST(WaitForCallTable, RowsMatchMemberByMember) {
  // Numbers are held as plain int or unsigned, so a failed comparison prints a number and not a
  // character for the narrow members.
  struct Row {
    const char* name;
    int ui, rep, type, offset;
    unsigned a1, a2;
    int strSize;
    const char* exitLabel;
    int flags, blank, wrong, inRange;
    const char* init;
    // Records just whether a change table is attached; the contents are compared in
    // ChangeTablesMatch.
    bool gray;
  };
  // The position in this list is the row index that the change tables refer to. Edit slots run as
  // 80 + 18 * index, so No Answer at index 6 has 188, and the check boxes start again at 0 in
  // steps of 2.
  const Row rows[] = {
      {"Timeout (mSeconds)", 3, 3, 3, 80, 62, 0, 0, nullptr, 1, 0, 1, 1, "'-1", false},
      {"DNIS/ANI/DID/PBX/Called Party", 3, 2, 6, 98, 1048640, 0, 32, nullptr, 1, 1, 0, 0, nullptr, false},
      {"Calling Party (if Available)", 3, 2, 6, 116, 1048640, 0, 32, nullptr, 1, 1, 0, 0, nullptr, false},
      {"Got Call", 3, 2, 34, 134, 0, 4, 0, "Call", 16, 0, 1, 0, nullptr, false},
      {"Timeout", 3, 2, 34, 152, 0, 4, 0, "Timeout", 7, 1, 1, 0, nullptr, false},
      {"Busy", 3, 2, 34, 170, 0, 4, 0, "Busy", 1, 1, 1, 0, nullptr, false},
      {"No Answer", 3, 2, 34, 188, 0, 4, 0, "No Answer", 1, 1, 1, 0, nullptr, false},
      {"Wait Forever", 1, 1, 2, 0, 0, 0, 0, nullptr, 1, 0, 0, 0, "1", true},
      {"Answer Call When Received", 1, 1, 2, 2, 0, 0, 0, nullptr, 1, 0, 0, 0, "1", false},
      {"Get Incoming Call Information", 1, 1, 2, 4, 0, 0, 0, nullptr, 1, 0, 0, 0, "0", true},
      {"Process Call Fwd Busy/No Answer", 1, 1, 2, 6, 0, 0, 0, nullptr, 1, 0, 0, 0, "0", true},
  };
  short size = 0;
  const auto* t = static_cast<const PBV*>(AssignPtrsInDLL1(5071, &size));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(size, 1224);
  EXPECT_EQ(GetTabSize(t), 1224);
  // The counts must agree before the loop, which uses one index for both arrays.
  ASSERT_EQ(VerifyTableRowCount(t), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& x = rows[i];
    const PBV& r = t[i];
    SCOPED_TRACE(x.name);
    EXPECT_STREQ(r.Name, x.name);
    EXPECT_EQ(r.UIElement, x.ui);
    EXPECT_EQ(r.FieldRepresentation, x.rep);
    EXPECT_EQ(r.ScalarType, x.type);
    EXPECT_EQ(r.FieldOffset, x.offset);
    EXPECT_EQ(r.Allowed1, x.a1);
    EXPECT_EQ(r.Allowed2, x.a2);
    EXPECT_EQ(r.StrSize, x.strSize);
    if (x.exitLabel) {
      EXPECT_STREQ(r.GotoStrs, x.exitLabel);
    } else {
      EXPECT_EQ(r.GotoStrs, nullptr);
    }
    EXPECT_EQ(r.GotoNotOnIcon, x.flags);
    EXPECT_EQ(r.CanFieldBeBlank, x.blank);
    EXPECT_EQ(r.CanFieldBeWrong, x.wrong);
    EXPECT_EQ(r.NeedItBeInRange, x.inRange);
    if (x.init) {
      EXPECT_STREQ(r.InitValue, x.init);
    } else {
      EXPECT_EQ(r.InitValue, nullptr);
    }
    EXPECT_EQ(r.GrayTab != nullptr, x.gray);
    if (r.UIElement == PBV_CHECKBOX) {
      EXPECT_EQ(r.RadioCheckBase, 1);
    }
  }
  // The first row has range checking on, and its lower limit of -1 admits the -1 in its initial
  // text.
  EXPECT_EQ(t[0].MinValRange, -1.0);
  EXPECT_EQ(t[0].MaxValRange, 2147483647.0);
}

// One expected action: target row, value kind, value text, control state,
// blank rule, change mask and new exit flags.
struct Act {
  // The row is an index into the table that owns the change table, so inserting a row there means
  // renumbering the actions.
  int row, kind;
  const char* value;
  int state, blank, mask, exitFlags;
};

// Compares one condition and its actions in order. The action list has no stored length and ends
// at an entry whose Row is -1.
void ExpectCondition(const ChangeCondition& c, const char* value, const std::vector<Act>& acts) {
  SCOPED_TRACE(value);
  EXPECT_NE(c.Test, 0);
  // A Test of -1 closes the array of conditions, so a real condition may not use it.
  EXPECT_NE(c.Test, -1);
  EXPECT_STREQ(c.ValueText, value);
  std::size_t n = 0;
  for (; c.Actions[n].Row != -1; ++n) {
    // Stops before acts is read past its end when the table has more actions than expected. The
    // assertion leaves this helper only, so the calling test goes on to its next condition.
    ASSERT_LT(n, acts.size());
    const ChangeAction& a = c.Actions[n];
    const Act& x = acts[n];
    SCOPED_TRACE(x.row);
    EXPECT_EQ(a.Row, x.row);
    EXPECT_EQ(a.ValueKind, x.kind);
    EXPECT_STREQ(a.ValueText, x.value);
    EXPECT_EQ(a.ControlState, x.state);
    EXPECT_EQ(a.BlankRule, x.blank);
    EXPECT_EQ(a.ChangeMask, x.mask);
    EXPECT_EQ(a.GotoNotOnIcon, x.exitFlags);
    EXPECT_STREQ(a.Caption, "^");
  }
  // Catches the opposite case, a table with fewer actions than expected, which the loop alone
  // would accept.
  EXPECT_EQ(n, acts.size());
}

// Follows the three check boxes that have change tables, at rows 7, 9 and 10. In all of them the
// actions with change mask 32 are those aimed at the exit rows 4, 5 and 6.
TEST(WaitForCallTable, ChangeTablesMatch) {
  const PBV* t = Table(5071);
  const ChangeCondition* a = t[7].GrayTab;
  ASSERT_NE(a, nullptr);
  ExpectCondition(a[0], "0", {{0, 0, "^", 0, 0, 0, 0}, {4, 0, "^", 0, 0, 32, 6}});
  // The box starts at "1", and the action for row 4 repeats what that row starts with: blank rule
  // 1 and exit flags 7. With "0" the flags become 6.
  ExpectCondition(a[1], "1", {{0, 3, "'-1", 1, 0, 0, 0}, {4, 0, "^", 1, 1, 32, 7}});
  EXPECT_EQ(a[2].Test, -1);

  const ChangeCondition* b = t[9].GrayTab;
  ASSERT_NE(b, nullptr);
  // Row 10 is both a target here and the owner of its own change table. This condition sets it to
  // "0", and its own "0" condition gives rows 5 and 6 the same states as this one.
  ExpectCondition(b[0], "0", {{1, 0, "^", 1, 1, 0, 0}, {2, 0, "^", 1, 1, 0, 0},
                              {5, 0, "^", 1, 1, 32, 1}, {6, 0, "^", 1, 1, 32, 1},
                              {10, 1, "0", 1, 1, 0, 0}});
  ExpectCondition(b[1], "1", {{1, 0, "^", 0, 0, 0, 0}, {2, 0, "^", 0, -1, 0, 0},
                              {10, 0, "^", 0, -1, 0, 0}});
  EXPECT_EQ(b[2].Test, -1);

  const ChangeCondition* c = t[10].GrayTab;
  ASSERT_NE(c, nullptr);
  ExpectCondition(c[0], "0", {{5, 0, "^", 1, 1, 32, 1}, {6, 0, "^", 1, 1, 32, 1}});
  ExpectCondition(c[1], "1", {{5, 0, "^", 0, 0, 32, 0}, {6, 0, "^", 0, 0, 32, 0}});
  EXPECT_EQ(c[2].Test, -1);
}

// ---------------------------------------------------------------------------
// Table sizes

TEST(TableSize, CountsRowsUpToTheEndRow) {
  // The vector value-initializes its rows, so the fourth has an empty label and serves as the end
  // row without being filled in.
  std::vector<PBV> privateCopy(4);
  std::strcpy(privateCopy[0].Name, "A");
  std::strcpy(privateCopy[1].Name, "B");
  std::strcpy(privateCopy[2].Name, "C");
  // Three labelled rows and the end row: 4 * 102 = 408.
  EXPECT_EQ(GetTabSize(privateCopy.data()), 408);
  EXPECT_EQ(VerifyTableByteSize(privateCopy.data()), 408u);
  // Starting at the end row counts as an empty table of 102 bytes, whereas null gives 0. A caller
  // can tell the two apart by the size.
  EXPECT_EQ(GetTabSize(reinterpret_cast<const char*>(privateCopy.data() + 3)), 102);
  EXPECT_EQ(GetTabSize(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(VerifyTableByteSize(nullptr), 0u);
  EXPECT_EQ(VerifyTableRowCount(nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Visibility flags and help ids

TEST(Visibility, FlagsByTypeNumber) {
  // The cases sit on both sides of each change: 122 gives 1 and 123 gives 0, 244 gives 1 and 245
  // gives -1. Negative and extreme numbers also give -1.
  const std::pair<int, int> cases[] = {
      {0, 1},    {5, 1},    {122, 1},  {123, 0},  {135, 0},   {142, 0},   {154, 0},
      {244, 1},  {245, -1}, {300, -1}, {416, -1}, {417, -1},  {-1, -1},   {INT_MIN, -1},
      {INT_MAX, -1}};
  for (const auto& [code, flag] : cases) EXPECT_EQ(IsPBVisible(code), flag) << code;
}

// The name must match over its full length, so "Men" and "Menus" both miss "Menu". A result of 0
// means no help id, and two names may share one id, as with 11110.
TEST(HelpIds, FirstLetterExactRestWithoutCase) {
  struct Case {
    const char* name;
    int id;
  };
  const Case cases[] = {
      {"Start", 10092},      {"START", 10092},           {"start", 0},
      {"Menu", 10120},       {"MENU", 10120},            {"menu", 0},
      {"Menus", 0},          {"Men", 0},                 {"Obsolete", 11170},
      {"", 0},               {"Libraries", 11110},       {"Import Application", 11110},
      {"IMPORT application", 11110},                     {"import Application", 0},
      {"Idential Item Conflict", 11162},                 {"Identical Item Conflict", 0},
      {"Thru-Dial", 10160},  {"ThruDial", 0},            {"Imported Application", 10104},
      {"End", 10090},        {"Auto Save Options", 11163},
  };
  for (const Case& c : cases) {
    // The call is given a writable buffer through the non-const data(), which a string literal
    // could not supply.
    std::string copy = c.name;
    EXPECT_EQ(FindHelpID(copy.data()), c.id) << '"' << c.name << '"';
  }
  EXPECT_EQ(FindHelpID(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Combo lists

TEST(ComboLists, DisplayAndConstantCounts) {
  struct Counts {
    int id;
    // The lengths are kept apart because the two lists need not match: list 1 has 82 texts for 81
    // names, and list 47 has 48 texts for 53 names.
    std::size_t display, names;
  };
  const Counts counts[] = {
      {1, 82, 81}, {5, 17, 17}, {6, 7, 7}, {7, 5, 5}, {8, 9, 9}, {9, 2, 2}, {10, 2, 2}, {11, 16, 16},
      {12, 7, 7}, {13, 8, 8}, {14, 14, 14}, {15, 14, 14}, {16, 6, 6}, {17, 12, 12}, {18, 9, 9},
      {19, 12, 12}, {20, 9, 9}, {21, 11, 11}, {22, 8, 8}, {23, 4, 4}, {24, 9, 9}, {25, 4, 4},
      {26, 5, 5}, {27, 3, 3}, {28, 2, 2}, {29, 4, 4}, {30, 10, 10}, {31, 9, 9}, {32, 9, 9},
      {33, 12, 12}, {34, 5, 5}, {35, 72, 72}, {36, 2, 2}, {37, 11, 11}, {38, 5, 5}, {39, 19, 19},
      {40, 5, 5}, {41, 5, 5}, {42, 7, 7}, {43, 2, 2}, {44, 3, 3}, {45, 3, 3}, {46, 2, 2},
      {47, 48, 53}, {48, 11, 11}, {49, 11, 11}, {50, 5, 5}, {51, 2, 2}, {52, 13, 13}, {53, 3, 3},
      {54, 2, 2}, {55, 12, 12}, {56, 12, 12}, {57, 8, 8}, {58, 10, 10}, {59, 20, 20}, {60, 3, 3},
      {61, 18, 18}, {62, 23, 23}, {63, 2, 2}, {64, 3, 3}, {65, 6, 6}, {66, 4, 4}, {67, 2, 2},
      {68, 2, 2}, {69, 3, 3},
  };
  // Numbers 1 to 69 without 2, 3 and 4 leave 66 lists, which guards against a line lost from the
  // table above.
  ASSERT_EQ(std::size(counts), 66u);
  for (const Counts& c : counts) {
    EXPECT_EQ(kxedit::ComboListLength(kxedit::ComboDisplayList(c.id)), c.display) << c.id;
    EXPECT_EQ(kxedit::ComboListLength(kxedit::ComboConstantList(c.id)), c.names) << c.id;
  }
  for (int id : {0, 2, 3, 4, 70, -1}) {
    EXPECT_EQ(kxedit::ComboDisplayList(id), nullptr) << id;
    EXPECT_EQ(kxedit::ComboConstantList(id), nullptr) << id;
  }
}

TEST(ComboLists, SampledPairs) {
  struct Pair {
    int id;
    const char* display;
    const char* name;  // null: no constant name
  };
  // Covers ordinary pairs and each way to get null: different case, text that is not in the list,
  // a text without a constant name, and a list number that has no list.
  const Pair pairs[] = {
      {10, "Fine", "FAX_MODE_FINE"},
      {10, "fine", nullptr},
      {10, "Coarse", nullptr},
      {48, "ALL EVENTS", "-1"},
      {48, "DEFAULT EVENTS", "EVENT_USEREVENT"},
      {48, "USER EVENT", "EVENT_DEFAULT"},
      {1, "NONE_SELECTED", "NONE_SELECTED"},
      {1, "QRBP_DIGITMODE", "QRBP_SILENCETIME"},
      {1, "QRBP_SILENCETIME", "QRBP_INTERDIGDLY"},
      {1, "P_VPP_REC_CUE_TONE_GAIN", nullptr},
      {35, "FLD-", "FUNCTIONKEY_FLDM"},
      {35, "FLD+", "FUNCTIONKEY_FLDP"},
      {35, "PGUP", "FUNCTIONKEY_PGUP"},
      {35, "None", "FUNCTIONKEY_NONE"},
      {47, "Restore Saved Done Code", "LastDone"},
      {47, "INITSIL", "D_INITSIL"},
      {5, "March 1, '95", "FAX_DATEFMT_MONTHDYY"},
      {31, "Determine for U.S. #", "DIAL_PFX_US"},
      {49, "SYSTEM", "_PR_SYSTEM"},
      {62, "Ring-back Parameters", "CC_RINGBACK_PROP"},
      {39, "ID_EC_PREBUF", "ID_EC_PREBUF"},
      {3, "None", nullptr},
      {99, "None", nullptr},
  };
  for (const Pair& p : pairs) {
    const char* got = kxedit::ComboConstantFor(p.id, p.display);
    if (p.name) {
      EXPECT_STREQ(got, p.name) << p.id << " " << p.display;
    } else {
      EXPECT_EQ(got, nullptr) << p.id << " " << p.display;
    }
  }
  EXPECT_EQ(kxedit::ComboConstantFor(10, nullptr), nullptr);
  // List 47's last five names have no display text.
  const char* const* names47 = kxedit::ComboConstantList(47);
  // With 48 display texts the first unpaired name is at index 48 and the last of the 53 is at 52.
  // Index 53 holds the empty string that ends the list and is not counted in its length.
  EXPECT_STREQ(names47[48], "D_FULL");
  EXPECT_STREQ(names47[52], "D_NOMATCHFOUND");
  EXPECT_STREQ(names47[53], "");
}

// ---------------------------------------------------------------------------
// The 102-byte row image

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
double LeDouble(const unsigned char* p) {
  std::uint64_t v = 0;
  // Starts with the last byte, which is the most significant, and shifts it up as the lower ones
  // follow. The bits are then copied into a double without any numeric conversion.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Fills the row with values that expose layout mistakes: negative numbers, multi-byte values whose
// bytes differ, and a non-null pointer in each pointer member. The pointed-to data is static
// because the returned row outlives the call.
PBV SampleRow() {
  static const char label[] = "Label";
  static const char init[] = "'12";
  static const char radios[] = "One|Two";
  static const ChangeCondition gray[] = {{-1, nullptr, nullptr}};
  static int control;
  PBV r{};
  std::strcpy(r.Name, "Sample Row");
  r.UIElement = 3;
  r.FieldRepresentation = 2;
  // As 16 bits this is 65536 - 300 = 65236, or 0xFED4, so it shows a lost sign as well as swapped
  // bytes.
  r.ScalarType = -300;
  r.ControlPtr = &control;
  r.NumRadioInArray = -3;
  r.RadioCheckBase = 200;
  r.FieldOffset = 0x1234;
  r.Allowed1 = 0x89ABCDEFu;
  r.Allowed2 = 0x01020304u;
  r.AddStructs = -1;
  r.StructNum = 0x0506;
  r.WholeArray = 2;
  r.MinNumber = 99;
  r.StrSize = 0x7F01;
  r.MinValRange = -1.5;
  r.MaxValRange = std::numeric_limits<double>::infinity();
  r.NeedItBeInRange = 1;
  r.SpecialRange = 11;
  r.CanFieldBeBlank = 1;
  r.CanFieldBeWrong = 1;
  r.SkipMe = 1;
  r.GotoStrs = label;
  r.GotoNotOnIcon = 30;
  r.GrayTab = gray;
  r.ControlIndex = -2;
  r.InitValue = init;
  r.RadioNames = radios;
  return r;
}

// Fixes the stored format: members are packed without padding, numbers have the low byte first,
// and a pointer takes four bytes. Moving a member would make existing images unreadable.
TEST(RowImage, FieldsLandAtTheirOffsets) {
  unsigned char img[kPBVImageSize];
  // The fill makes any byte that the writer leaves untouched stand out, including those after the
  // short label.
  std::memset(img, 0xEE, sizeof img);
  WritePBVImage(SampleRow(), img);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img)), "Sample Row");
  for (int i = 10; i < 32; ++i) EXPECT_EQ(img[i], 0) << i;
  EXPECT_EQ(img[32], 3);
  EXPECT_EQ(img[33], 2);
  EXPECT_EQ(Le16(img + 34), 0xFED4);  // -300
  // A non-null pointer is written as 1 rather than as its address, so the image does not depend on
  // where things lie in memory.
  EXPECT_EQ(Le32(img + 36), 1u);
  EXPECT_EQ(img[40], 0xFD);
  EXPECT_EQ(img[41], 200);
  EXPECT_EQ(img[42], 0x34);
  EXPECT_EQ(img[43], 0x12);
  EXPECT_EQ(Le32(img + 44), 0x89ABCDEFu);
  EXPECT_EQ(Le32(img + 48), 0x01020304u);
  EXPECT_EQ(Le16(img + 52), 0xFFFF);
  EXPECT_EQ(Le16(img + 54), 0x0506);
  EXPECT_EQ(Le16(img + 56), 2);
  EXPECT_EQ(Le16(img + 58), 99);
  EXPECT_EQ(Le16(img + 60), 0x7F01);
  // The doubles start at 62 and 70, which are not multiples of 8, so they have to be read as bytes
  // and not through a double pointer.
  EXPECT_EQ(LeDouble(img + 62), -1.5);
  EXPECT_TRUE(std::isinf(LeDouble(img + 70)));
  EXPECT_EQ(img[78], 1);
  EXPECT_EQ(img[79], 11);
  EXPECT_EQ(img[80], 1);
  EXPECT_EQ(img[81], 1);
  EXPECT_EQ(img[82], 1);
  EXPECT_EQ(Le32(img + 83), 1u);
  EXPECT_EQ(img[87], 30);
  EXPECT_EQ(Le32(img + 88), 1u);
  EXPECT_EQ(Le16(img + 92), 0xFFFE);
  EXPECT_EQ(Le32(img + 94), 1u);
  // The last slot covers bytes 98 to 101 and so ends exactly at the 102 bytes of the image.
  EXPECT_EQ(Le32(img + 98), 1u);

  PBV empty{};
  // The buffer still holds the sample row, so all-zero bytes prove that the writer overwrites the
  // whole image.
  WritePBVImage(empty, img);
  for (std::size_t i = 0; i < kPBVImageSize; ++i) EXPECT_EQ(img[i], 0) << i;
}

// The reader takes the image with its size: one byte short is refused and
// leaves an empty row.
TEST(RowImage, ShortImageIsRefused) {
  unsigned char img[kPBVImageSize];
  WritePBVImage(SampleRow(), img);
  PBV out;
  PBVPointerSlots slots;
  EXPECT_FALSE(ReadPBVImage(std::span<const unsigned char>(img, kPBVImageSize - 1), out, &slots));
  EXPECT_EQ(out.Name[0], '\0');
  EXPECT_EQ(out.ScalarType, 0);
  EXPECT_EQ(slots.GotoStrs, 0u);
  // The same bytes at full length are accepted into the same row, so the earlier refusal came from
  // the size and leaves nothing behind that blocks a later read.
  EXPECT_TRUE(ReadPBVImage(img, out, &slots));
  EXPECT_STREQ(out.Name, SampleRow().Name);
}

// Values return unchanged, but the text and table pointers come back null. Their raw stored
// numbers are available in the slots argument alone.
TEST(RowImage, RoundTripKeepsValuesAndNeverFollowsPointerSlots) {
  const PBV in = SampleRow();
  unsigned char img[kPBVImageSize];
  WritePBVImage(in, img);
  // Stored pointer slots of another process: read back, never followed.
  img[83] = 0xEF; img[84] = 0xBE; img[85] = 0xAD; img[86] = 0xDE;
  PBV out;
  PBVPointerSlots slots;
  ReadPBVImage(img, out, &slots);
  EXPECT_STREQ(out.Name, in.Name);
  EXPECT_EQ(out.ScalarType, in.ScalarType);
  EXPECT_EQ(out.NumRadioInArray, in.NumRadioInArray);
  EXPECT_EQ(out.RadioCheckBase, in.RadioCheckBase);
  EXPECT_EQ(out.FieldOffset, in.FieldOffset);
  EXPECT_EQ(out.Allowed1, in.Allowed1);
  EXPECT_EQ(out.Allowed2, in.Allowed2);
  EXPECT_EQ(out.AddStructs, in.AddStructs);
  EXPECT_EQ(out.StructNum, in.StructNum);
  EXPECT_EQ(out.WholeArray, in.WholeArray);
  EXPECT_EQ(out.MinNumber, in.MinNumber);
  EXPECT_EQ(out.StrSize, in.StrSize);
  EXPECT_EQ(out.MinValRange, in.MinValRange);
  EXPECT_EQ(out.MaxValRange, in.MaxValRange);
  EXPECT_EQ(out.SpecialRange, in.SpecialRange);
  EXPECT_EQ(out.GotoNotOnIcon, in.GotoNotOnIcon);
  EXPECT_EQ(out.ControlIndex, in.ControlIndex);
  EXPECT_EQ(out.GotoStrs, nullptr);
  EXPECT_EQ(out.GrayTab, nullptr);
  EXPECT_EQ(out.InitValue, nullptr);
  EXPECT_EQ(out.RadioNames, nullptr);
  // ControlPtr differs from the other pointers: the reader puts its stored 1 back in the row,
  // because that mark has a meaning of its own.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(out.ControlPtr), 1u);
  // The four bytes EF BE AD DE, low byte first, read as 0xDEADBEEF. The row itself still has null
  // in GotoStrs.
  EXPECT_EQ(slots.GotoStrs, 0xDEADBEEFu);
  EXPECT_EQ(slots.ControlPtr, 1u);
  EXPECT_EQ(slots.InitValue, 1u);
  ReadPBVImage(img, out, nullptr);  // slots are optional
}

// Both directions have to end the label within its 32 bytes, whatever the source holds, so later
// string calls stay inside the member.
TEST(RowImage, LabelsAreAlwaysTerminated) {
  PBV full{};
  std::memset(full.Name, 'x', sizeof full.Name);  // no terminator in memory
  unsigned char img[kPBVImageSize];
  WritePBVImage(full, img);
  // The writer gives up the last character for the terminator: 31 letters remain and byte 31 is
  // zero.
  EXPECT_EQ(img[31], 0);
  EXPECT_EQ(img[30], 'x');

  std::memset(img, 'y', sizeof img);  // unterminated label in a stored image
  PBV out;
  ReadPBVImage(img, out, nullptr);
  // The reader does the same with a stored label that fills its field. The other members hold
  // meaningless numbers here and are not looked at.
  EXPECT_EQ(std::strlen(out.Name), 31u);
}

TEST(RowImage, EveryBuiltInRowSurvivesARoundTrip) {
  std::set<const PBV*> done;
  for (const auto& e : kxedit::TableEntries()) {
    if (!done.insert(e.table).second) continue;
    // The upper bound is included so that the end row, with its own nonzero members, makes the
    // trip as well.
    for (std::size_t i = 0; i <= VerifyTableRowCount(e.table); ++i) {
      unsigned char a[kPBVImageSize], b[kPBVImageSize];
      WritePBVImage(e.table[i], a);
      PBV back;
      ReadPBVImage(a, back, nullptr);
      // The reader returns these four as null, which would be written as 0 where the first image
      // has 1. ControlPtr needs no such repair because its mark is read back.
      back.GotoStrs = e.table[i].GotoStrs;
      back.GrayTab = e.table[i].GrayTab;
      back.InitValue = e.table[i].InitValue;
      back.RadioNames = e.table[i].RadioNames;
      WritePBVImage(back, b);
      // Comparing the images covers every stored byte, including the exact bits of the range
      // limits, without listing the members.
      ASSERT_EQ(std::memcmp(a, b, kPBVImageSize), 0) << e.id << " row " << i;
    }
  }
}

}  // namespace
