/*
 * Checks the block-type catalogue, its row tables and the reserved-word table against values
 * written out by hand and against rules that tie the tables together. Many checks walk types 0 to
 * 416 through DazozEroruType and compare a record with its rows, instance layout and argument
 * layout. Tests that need the editor library's tables skip themselves when a type served by it has
 * no VerifyTable. The reserved words live in one table that outlasts a test, so the fixture that
 * fills it also puts the words and type 5 back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <win/testhook.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>

namespace {

// Counts the rows before the end row, which is marked by an empty Name. A null table counts as 0,
// so a caller that must tell a missing table from an empty one has to test the pointer itself.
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
  // The valid numbers are 0 to 416; 417 is the first one past the end, and both sides of the range
  // must give null rather than a neighbouring record.
  EXPECT_EQ(DazozEroruType(417), nullptr);
  EXPECT_EQ(DazozEroruType(-1), nullptr);
  EXPECT_STREQ(DazozEroruDisplayName(0), "Menu");
  EXPECT_STREQ(DazozEroruInternalName(11), "KXGAM_FILE_OPENFILE");
  EXPECT_STREQ(DazozEroruDisplayName(416), "Voice Form");
}

TEST(Catalogue, PaletteGroups) {
  std::map<std::string, std::set<int>> groups;
  // Grouping by the record's own text means a misspelt group shows up as a wrong size here, since
  // its type lands under another key.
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
  // The five kind counts add up to 274 + 140 + 1 + 1 + 1 = 417, so no type can carry a further
  // kind unnoticed.
  EXPECT_EQ(kinds[11], 274);  // 273 standard, type 152 fax cover
  EXPECT_EQ(kinds[10], 140);
  EXPECT_EQ(kinds[2], 1);
  EXPECT_EQ(kinds[3], 1);
  EXPECT_EQ(kinds[0], 1);
  // The 273 standard and 140 model-held layouts leave four of the 417 types, which are 1, 2, 152
  // and 181, checked one by one below.
  EXPECT_EQ(standard, 273);
  EXPECT_EQ(model_held, 140);
  EXPECT_EQ(DazozEroruType(1)->InstanceLayout, kMessageLayout);
  EXPECT_EQ(DazozEroruType(2)->InstanceLayout, kEntryLayout);
  EXPECT_EQ(DazozEroruType(152)->InstanceLayout, kFaxCoverLayout);
  EXPECT_EQ(DazozEroruType(181)->InstanceLayout, kEmptyLayout);
  EXPECT_EQ(DazozEroruType(273)->TableKind, 11);
  // TableKind does not tell whether TableId is set: type 273 has kind 11 with id 0, while type 283
  // has kind 10 with an id.
  EXPECT_EQ(DazozEroruType(273)->TableId, 0);
  EXPECT_EQ(DazozEroruType(283)->TableKind, 10);
  EXPECT_NE(DazozEroruType(283)->TableId, 0);
  EXPECT_EQ(DazozEroruType(3)->TableId, 0);
  // Compares pointers, so the record must refer to the model-held table itself and not to an equal
  // copy of it.
  EXPECT_EQ(DazozEroruType(3)->VerifyTable, ModelHeldTable(3));
  EXPECT_EQ(DazozEroruType(7)->TableId, 5071);
}

TEST(Catalogue, EditorLibraryTablesArriveById) {
  const PBType* t7 = DazozEroruType(7);
  if (!t7->VerifyTable) GTEST_SKIP() << "the editor library's tables are not linked";
  EXPECT_EQ(Rows(t7->VerifyTable), 11);
  EXPECT_EQ(Rows(DazozEroruType(396)->VerifyTable), 0);
  // An entry without a combo table is still returned; it has both pointers null, as entry 3 shows,
  // while entry 10 has both set.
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
  // Outputs are numbered from 1 here. Type 9 has the exit rows Got Char and No Char, and they come
  // back as outputs 1 and 2 with an asterisk appended; type 0 has an empty label for output 1.
  EXPECT_STREQ(DazozEroruOutputLabel(9, 1), "Got Char*");
  EXPECT_STREQ(DazozEroruOutputLabel(9, 2), "No Char*");
  EXPECT_STREQ(DazozEroruOutputLabel(0, 1), "");
  EXPECT_STREQ(DazozEroruOutputLabel(5, 1), "Completed*");
  EXPECT_STREQ(DazozEroruOutputLabel(5, 2), "Failed*");
  EXPECT_STREQ(DazozEroruOutputLabel(180, 2), "Invalid*");
}

// Catalogue rows copied by hand from the reference tables, from the middle and the
// end of the catalogue: number, internal, display, group, editor-library id
// (0 with model-held rows, whose count follows), form kind and class,
// dialog, bitmap ("" for "-").
TEST(Catalogue, RowsCopiedByHand) {
  // A zero table_id makes the loop expect a model-held table with model_rows rows, and any other
  // id makes it expect none. A null form_class makes no claim, so such a row skips the class
  // check.
  struct Row {
    int type;
    const char* internal;
    const char* display;
    const char* group;
    int table_id;
    int model_rows;
    int form;
    const char* form_class;
    const char* dialog;
    const char* bitmap;
  } rows[] = {
      {67, "bMMBDelete", "MMBDelete", "bMMB", 0, 2, 1, nullptr, "DIALOG_1_1", ""},
      {70, "bMDLGetFstMember", "MDLGetFstMember", "bMDL", 0, 5, 1, nullptr, "DIALOG_3_2", ""},
      {148, "VParmSet", "Set Voice Parms", "bM", 5103, 0, 4, nullptr, "DIALOG_C8_8", "SETVCEPARMS"},
      {152, "XFaxAddCover", "Add Fax Cover", "bP", 5004, 0, 4, nullptr, "DIALOG_FAXCOVER", "ADDFAXCV"},
      {181, "PEndBlock", "End Block", "P", 0, 0, 0, "TEndPageDialog", "", "ENDPAGE"},
      {208, "CWrtSerialPort", "Write to Serial", "Sys", 5056, 0, 4, nullptr, "DIALOG_SERIALPORT_WRT",
       "WRITETOSERIAL"},
      {246, "UBeginErrProcess", "Begin Error", "E", 0, 1, 1, nullptr, "DIALOG_0_1", "UENDERRPROCESS"},
      {300, "OSetApplicationStatus", "Set App Status", "bNotSup2", 5161, 0, 1, nullptr, "DIALOG_1_1",
       "SetApplicationStatus"},
      {409, "QEMBA_vS_IMPORT", "Imported Application", "Sys", 10287, 0, 4, nullptr, "", "QEMBA_IMPORTEDAPP"},
      {415, "QEMBA_vS_SRTRAINING", "Custom Commands", "vS", 10293, 0, 4, nullptr, "", "QEMBA_SRTRAINING"},
      {416, "QEMBA_vS_VOICEFORM", "Voice Form", "vS", 10298, 0, 4, nullptr, "", "QEMBA_VOICEFORM"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const PBType* t = DazozEroruType(r.type);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->InternalName, r.internal);
    EXPECT_STREQ(t->DisplayName, r.display);
    EXPECT_STREQ(t->PaletteGroup, r.group);
    EXPECT_EQ(t->TableId, r.table_id);
    EXPECT_EQ(t->FormKind, r.form);
    if (r.form_class) {
      EXPECT_STREQ(DazozEroruFormClass(r.type), r.form_class);
    }
    EXPECT_STREQ(t->DialogName, r.dialog);
    EXPECT_STREQ(t->BitmapName, r.bitmap);
    if (r.table_id == 0) {
      // Type 181 shows why the pointer is asserted before the count: its table has 0 rows but must
      // exist, and Rows would give 0 for null as well.
      ASSERT_NE(ModelHeldTable(r.type), nullptr);
      EXPECT_EQ(Rows(ModelHeldTable(r.type)), r.model_rows);
    } else {
      EXPECT_EQ(ModelHeldTable(r.type), nullptr);
    }
  }
}

// Model-held rows copied by hand from the reference tables (middle and end of the
// tables): label, exit label (null for none), control kind and the offset
// the model-held layout gives.
TEST(Catalogue, ModelHeldRowsCopiedByHand) {
  struct Row {
    const char* label;
    const char* exit;
    int kind;
    // Byte offset in the instance data. Edit rows count up from 24 in steps of 18 and checkboxes
    // from 0 in steps of 2, separately, so Don't Wait for Key has 0 although four edit rows
    // precede it.
    int offset;
  };
  struct Case {
    int type;
    std::vector<Row> rows;
  } cases[] = {
      {9, {{"Character Variable", nullptr, PBV_EDIT, 24}, {"Screen Region (0 - 49)", nullptr, PBV_EDIT, 42},
           {"Goto On Got Char", "Got Char", PBV_EDIT, 60}, {"Goto On No Char", "No Char", PBV_EDIT, 78},
           {"Don't Wait for Key", nullptr, PBV_CHECKBOX, 0}, {"Echo Key", nullptr, PBV_CHECKBOX, 2}}},
      {70, {{"Database Info Variable", nullptr, PBV_EDIT, 24}, {"MB Owner ID", nullptr, PBV_EDIT, 42},
            {"Distribution List Number", nullptr, PBV_EDIT, 60}, {"Goto if Found", "Found", PBV_EDIT, 78},
            {"Goto if Not Found", "Not Found", PBV_EDIT, 96}}},
      {145, {{"Database Info Variable", nullptr, PBV_EDIT, 24}, {"Variable for DB Record", nullptr, PBV_EDIT, 42},
             {"Variable for Key Info", nullptr, PBV_EDIT, 60}, {"Database File", nullptr, PBV_EDIT, 78},
             {"Index File", nullptr, PBV_EDIT, 96}, {"Tag Name", nullptr, PBV_EDIT, 114},
             {"Goto", "Goto", PBV_EDIT, 132}}},
      {146, {{"Database Info Variable", nullptr, PBV_EDIT, 24}, {"Variable for Key Info", nullptr, PBV_EDIT, 42},
             {"Tag Name", nullptr, PBV_EDIT, 60}, {"Goto", "Goto", PBV_EDIT, 78}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const PBV* t = ModelHeldTable(c.type);
    ASSERT_NE(t, nullptr);
    // Asserted, not expected, because the loop below indexes the table by the hand-copied rows and
    // would run past the end of a shorter one.
    ASSERT_EQ(Rows(t), static_cast<int>(c.rows.size()));
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      SCOPED_TRACE(c.rows[i].label);
      EXPECT_STREQ(t[i].Name, c.rows[i].label);
      if (c.rows[i].exit)
        EXPECT_STREQ(t[i].GotoStrs, c.rows[i].exit);
      else
        EXPECT_EQ(t[i].GotoStrs, nullptr);
      EXPECT_EQ(t[i].UIElement, c.rows[i].kind);
      EXPECT_EQ(t[i].FieldOffset, c.rows[i].offset);
    }
  }
  // Type 143 ends with its two exits after ten fields.
  const PBV* t143 = ModelHeldTable(143);
  ASSERT_EQ(Rows(t143), 12);
  EXPECT_STREQ(t143[9].Name, "Handle if From10");
  EXPECT_STREQ(t143[10].GotoStrs, "Found Last PB");
  EXPECT_STREQ(t143[11].Name, "Goto Otherwise");
  EXPECT_STREQ(t143[11].GotoStrs, "Else");
  // The twelfth edit row has index 11, which gives 24 + 198 = 222.
  EXPECT_EQ(t143[11].FieldOffset, 24 + 18 * 11);
}

// Shared tables are one table; the counts over the whole catalogue.
TEST(Catalogue, ModelHeldTableCounts) {
  int model_types = 0;
  // A set of pointers, so types that share a table count once: 139 types use 99 tables, and the
  // row total of 522 counts a shared table's rows a single time.
  std::set<const PBV*> distinct;
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    if (const PBV* rows = ModelHeldTable(t)) {
      ++model_types;
      distinct.insert(rows);
    }
  }
  EXPECT_EQ(model_types, 139);
  EXPECT_EQ(distinct.size(), 99u);
  int total = 0;
  for (const PBV* rows : distinct) total += Rows(rows);
  EXPECT_EQ(total, 522);
  const PBV* shared = ModelHeldTable(38);
  for (int t : {39, 42, 52, 53, 59, 60, 69, 71, 73, 78, 79, 80, 81, 82, 90, 91, 92, 93, 96})
    EXPECT_EQ(ModelHeldTable(t), shared) << t;
  for (int t : {126, 181, 247, 273, 289}) EXPECT_EQ(Rows(ModelHeldTable(t)), 0) << t;
}

// Recomputes the offsets from the row order alone. The three kinds have counters of their own, so
// a checkbox between two edit rows does not move the second one: edit rows get 24, 42, 60,
// checkboxes 0, 2, 4 and radios 474, 476.
TEST(Catalogue, ModelHeldRowsFollowTheLayout) {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBV* rows = ModelHeldTable(t);
    // Types 1 and 2 have layouts of their own, which the checks after the loop cover.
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
        // Bit 2 of Allowed2 stands for type 34, as that mask begins at type 32. A row with exit
        // text must accept that type and no other from this mask.
        EXPECT_EQ(r.Allowed2, 4u);
        EXPECT_EQ(r.CanFieldBeWrong, 1);
      }
      // The last place that fits is the fourth radio, 474 + 2 x 3 = 480.
      EXPECT_LE(r.FieldOffset, 480);
    }
    // Twenty-five slots of 18 bytes from 24 end at 24 + 450 = 474, just where the radios begin, so
    // a further edit row would overlap them.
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
  // The radio at row 1 takes no slot, so row 2 has the second one, 4 + 18 = 22, and row 17 the
  // seventeenth, 4 + 18 x 16 = 292.
  EXPECT_EQ(entry[2].FieldOffset, 22);
  EXPECT_EQ(entry[17].FieldOffset, 292);
  const PBV* msg = ModelHeldTable(1);
  // The fourth row lies at 4 + 18 x 3 = 58.
  EXPECT_EQ(msg[3].FieldOffset, 58);
  EXPECT_STREQ(msg[3].GotoStrs, "User Terminates");
}

// What the program file keeps of a block is what its layout names: the words
// of the plain-byte ranges and one slot per row at the slot offset + 18 x i.
// A row whose value lies elsewhere would lose it on every save.
bool WordKept(const std::int16_t* layout, int offset) {
  // A layout is a list of triples, kind, offset and length, ended by kind 0; kind 1 is a
  // plain-byte range. An odd length is rounded down, since words are kept: a range of 5 bytes at
  // 10 keeps 10 to 13, so a word at 12 passes and one at 13 does not.
  for (int i = 0; layout[i] != 0; i += 3)
    if (layout[i] == 1 && offset >= layout[i + 1] && offset + 2 <= layout[i + 1] + layout[i + 2] / 2 * 2)
      return true;
  return false;
}

// Kind 2 gives the offset of the first slot. With slots from 24, offset 60 is 36 bytes in, hence
// slot 2, and is kept when the table has at least three rows; offset 61 falls between slot starts
// and is refused.
bool SlotKept(const std::int16_t* layout, int offset, int rows) {
  for (int i = 0; layout[i] != 0; i += 3) {
    const int d = offset - layout[i + 1];
    if (layout[i] == 2 && d >= 0 && d % 18 == 0 && d / 18 < rows) return true;
  }
  return false;
}

TEST(Catalogue, EveryRowValueLiesWhereTheLayoutKeepsIt) {
  if (!DazozEroruType(7)->VerifyTable) GTEST_SKIP() << "the editor library's tables are not linked";
  struct Owner {
    int type;
    const PBV* rows;
    const std::int16_t* layout;
  };
  // The custom block table belongs to no catalogue number, so -100 merely labels it in the failure
  // trace.
  std::vector<Owner> owners{{-100, CustomDazozEroruTable(), kModelHeldLayout}};
  for (int t = 0; t < kDazozEroruTypeCount; ++t)
    owners.push_back({t, DazozEroruType(t)->VerifyTable, DazozEroruType(t)->InstanceLayout});
  for (const Owner& o : owners) {
    // The slot limit is the count of all the rows, checkboxes and radios included, because the
    // layout keeps one slot per row whatever its kind.
    const int n = Rows(o.rows);
    for (int i = 0; i < n; ++i) {
      const PBV& r = o.rows[i];
      SCOPED_TRACE(std::to_string(o.type) + " " + r.Name);
      if (r.UIElement == PBV_CHECKBOX || r.UIElement == PBV_RADIO)
        EXPECT_TRUE(WordKept(o.layout, r.FieldOffset)) << r.FieldOffset;
      else
        EXPECT_TRUE(SlotKept(o.layout, r.FieldOffset, n)) << r.FieldOffset;
    }
  }
}

// The "Object Var" table is one table in the editor library, laid out for the
// standard data; the two owners whose data has the model-held layout get the
// same rows placed for theirs.
TEST(Catalogue, SharedObjectTableFollowsEachOwnersLayout) {
  const PBV* shared = DazozEroruType(293)->VerifyTable;
  if (!shared) GTEST_SKIP() << "the editor library's tables are not linked";
  // The second row follows the first by one slot of 18: 80 and 98 in the standard data, 24 and 42
  // in the model-held data.
  struct Case {
    int type;
    int var_offset;
    int goto_offset;
  } cases[] = {{293, 80, 98}, {337, 24, 42}, {338, 24, 42}, {339, 80, 98}, {340, 80, 98}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const PBV* rows = DazozEroruType(c.type)->VerifyTable;
    ASSERT_EQ(Rows(rows), 2);
    EXPECT_STREQ(rows[0].Name, "Object Var");
    EXPECT_STREQ(rows[1].Name, "Goto");
    EXPECT_EQ(rows[0].FieldOffset, c.var_offset);
    EXPECT_EQ(rows[1].FieldOffset, c.goto_offset);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(rows[i].UIElement, shared[i].UIElement);
      EXPECT_EQ(rows[i].ScalarType, shared[i].ScalarType);
      EXPECT_EQ(rows[i].Allowed1, shared[i].Allowed1);
      EXPECT_EQ(rows[i].Allowed2, shared[i].Allowed2);
      EXPECT_EQ(rows[i].CanFieldBeBlank, shared[i].CanFieldBeBlank);
      // The exit text is compared by address, so the placed rows must point at the shared table's
      // own strings.
      EXPECT_EQ(rows[i].GotoStrs, shared[i].GotoStrs);
      EXPECT_EQ(rows[i].GotoNotOnIcon, shared[i].GotoNotOnIcon);
    }
    EXPECT_EQ(rows[2].Name[0], 0);
  }
  EXPECT_EQ(DazozEroruType(337)->TableId, 5163);
  EXPECT_EQ(DazozEroruType(338)->TableId, 5164);
  // An owner with the standard layout gets the shared table itself, not a copy of its rows.
  EXPECT_EQ(DazozEroruType(339)->VerifyTable, shared);
}

TEST(Catalogue, ArgumentLayoutsEndTwice) {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const std::int16_t* a = DazozEroruType(t)->ArgumentLayout;
    int ends = 0;
    // The layout is read in pairs, and a second number of -101 ends a part: first the arguments,
    // then the exits. The bound of 400 stops the walk in a layout that lacks its second end, and
    // the count then fails.
    for (int i = 0; ends < 2 && i < 400; i += 2)
      if (a[i + 1] == -101) ++ends;
    EXPECT_EQ(ends, 2) << t;
  }
  // A lone "Goto" exit jumps; other exits compare Done.
  const std::int16_t* clear = DazozEroruType(25)->ArgumentLayout;
  // The pair 0, -101 ends the argument part at once, so this type passes none; the next pair, -100
  // and 0, is the exit part's jump for row 0.
  EXPECT_EQ(clear[0], 0);
  EXPECT_EQ(clear[1], -101);
  EXPECT_EQ(clear[2], -100);
  EXPECT_EQ(clear[3], 0);
  EXPECT_EQ(ExitDoneCode("Not Found"), 16);
  EXPECT_EQ(ExitDoneCode("Nobody"), -1);
}

TEST(ReservedWords, BuiltInAndDefinedNames) {
  // The answer is -1 for a reserved word and 0 otherwise, and letter case counts. bVEntry is
  // reserved as written and with its name in capitals, bVENTRY, but BVENTRY is not.
  struct Case {
    const char* name;
    int reserved;
  } cases[] = {{"VMenu", -1}, {"VMENU", -1}, {"bVEntry", -1}, {"bVENTRY", -1}, {"BVENTRY", 0},
               {"goto", -1},  {"string", -1}, {"DS_7", -1},   {"MBKey4", -1},  {"MBKey5", 0},
               {"__x", -1},   {"_x", 0},      {"Goto", 0},    {"KXGAM_FILE_OPENFILE", -1}};
  for (const Case& c : cases) EXPECT_EQ(IsReservedWord(c.name), c.reserved) << c.name;
  // A block name is judged by what follows its page prefix, so Sales$HUNGUP is refused like the
  // bare word.
  EXPECT_EQ(IsReservedBlockName("Sales$HUNGUP"), -1);
  EXPECT_EQ(IsReservedBlockName("Continue"), -1);
  EXPECT_EQ(IsReservedBlockName("continue"), 0);
  // Sorted by the one name order.
  for (int i = 1; i < ReservedWordCount(); ++i)
    ASSERT_LE(NameCompare(ReservedWordAt(i - 1), ReservedWordAt(i)), 0) << i;
  // Each of the 417 types brings two words, its internal name and the form in capitals, on top of
  // 210 others: 210 + 834 = 1044.
  EXPECT_EQ(ReservedWordCount(), 210 + 2 * 417);
}

// Fills the table to its limit and empties it again, whatever the test's end.
class FullReservedTable : public ::testing::Test {
 protected:
  static constexpr const char* kFiller = "zzFiller";
  void SetUp() override {
    EnsureCatalogue();  // the catalogue's own words first
    saved_count_ = ReservedWordCount();
    // A copy of the whole record, since the tests redefine type 5 in place and TearDown assigns
    // this copy back.
    saved_type_ = *MutableDazozEroruType(5);
  }
  void TearDown() override {
    *MutableDazozEroruType(5) = saved_type_;
    // One call has to take out all the fillers, however many a test added; the count check after
    // it fails if one stays behind.
    RemoveAppendedReservedWord(kFiller);
    EXPECT_EQ(ReservedWordCount(), saved_count_);
    wintest::Reset();
  }
  int saved_count_ = 0;
  PBType saved_type_{};
};

// The loop stops at 2046. A definition adds two words and is refused when the count would reach
// the limit, here 2046 + 2 = 2048, while the next test starts at 2045, ends at 2047 and succeeds.
TEST_F(FullReservedTable, RefusesFurtherDefinitions) {
  while (ReservedWordCount() + 2 < kMaxReservedWords) ASSERT_TRUE(AppendReservedWord(kFiller));
  EXPECT_EQ(ReservedWordCount(), 2046);
  wintest::Reset();
  // The text must match the message letter for letter, its spelling included.
  wintest::ExpectBox("", "Internal Error:  Too many reserverd words.", 1);
  PBType* t = MutableDazozEroruType(5);
  ReservedHolder holder{};
  DefineDazozEroru(&holder, 5, "TOffHookAgain", saved_type_.DisplayName, saved_type_.PaletteGroup, "",
                   10, saved_type_.VerifyTable, 0, saved_type_.InstanceLayout,
                   saved_type_.ArgumentLayout, 1, saved_type_.DialogName, saved_type_.BitmapName,
                   nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_STREQ(t->InternalName, "TOffHookAgain");  // the type is still defined
  // Neither form is reserved after the refusal: a definition adds both words or none.
  EXPECT_EQ(IsReservedWord("TOffHookAgain"), 0);
  EXPECT_EQ(IsReservedWord("TOFFHOOKAGAIN"), 0);
  FreeReservedCopy(&holder, 0);
}

// One word below the limit a definition still reserves both names.
TEST_F(FullReservedTable, DefinitionJustBelowTheLimitReservesItsNames) {
  while (ReservedWordCount() + 3 < kMaxReservedWords) ASSERT_TRUE(AppendReservedWord(kFiller));
  EXPECT_EQ(ReservedWordCount(), 2045);
  static const char* const kInternal = "TOffHookAgain";
  ReservedHolder holder{};
  DefineDazozEroru(&holder, 5, kInternal, saved_type_.DisplayName, saved_type_.PaletteGroup, "",
                   10, saved_type_.VerifyTable, 0, saved_type_.InstanceLayout,
                   saved_type_.ArgumentLayout, 1, saved_type_.DialogName, saved_type_.BitmapName,
                   nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(ReservedWordCount(), 2047);
  EXPECT_EQ(IsReservedWord("TOffHookAgain"), -1);
  EXPECT_EQ(IsReservedWord("TOFFHOOKAGAIN"), -1);
  // The definition added the name as given and the capitals copy kept in the holder. Both must go
  // before the holder's copy is freed, or the table would still refer to freed text and TearDown's
  // count would be off.
  RemoveAppendedReservedWord(kInternal);
  RemoveAppendedReservedWord(holder.Copy);
  FreeReservedCopy(&holder, 0);
}

// The exit pairs (code, row) of a type's argument layout.
std::vector<std::pair<int, int>> ExitPairs(int type) {
  // Skips the argument part up to its -101 pair, steps over that pair and collects until the next
  // one. For 0, -101, -100, 0, and an end pair, the result is the single pair (-100, 0).
  const std::int16_t* a = DazozEroruType(type)->ArgumentLayout;
  int i = 0;
  while (a[i + 1] != -101) i += 2;
  std::vector<std::pair<int, int>> out;
  for (i += 2; a[i + 1] != -101; i += 2) out.emplace_back(a[i], a[i + 1]);
  return out;
}

TEST(Catalogue, ExitsCompareTheirOwnDoneCodes) {
  if (!DazozEroruType(7)->VerifyTable) GTEST_SKIP() << "the editor library's tables are not linked";
  // Each exit pair by its code and the exit label of its row ("" for the End
  // return and the menu choices, which name no exit row).
  using Exits = std::vector<std::pair<int, std::string>>;
  struct Case {
    int type;
    Exits exits;
  } cases[] = {
      {25, {{-100, "Goto"}}},       // a lone exit jumps
      {400, {{-100, "Success"}}},   // also when its label has a Done name elsewhere
      {397, {{137, "Success"}, {138, ""}}},  // the block set's own name, then its End return
      {394, {{121, "Success"}, {122, "Failed"}, {123, "Busy"}, {124, ""}}},
      {406, {{160, "Inside"}, {161, "Outside"}, {162, ""}}},
      {402, {{-277, ""}}},          // the menu's key exits are written as one
      {30, {{7, "End of File"}, {-100, "Goto"}}},  // a "Goto" beside others jumps after their tests
      {3, {{10, "Silence"}, {0, "Finished Rec"}, {15, "Max Rec Len"}, {6, "No Answer"},
           {5, "Wrong Answer"}, {9, "Max Menu Answer"}, {1, "Hangup"}}},
      {17, {{2, "User Terminates"}, {-1, "Max Num Keys"}, {21, "Timeout"}, {41, "Fax Machine"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const PBV* rows = DazozEroruType(c.type)->VerifyTable;
    Exits got;
    for (const auto& [code, row] : ExitPairs(c.type)) {
      // These codes stand for a block's End return, and the row in such a pair is not an exit row.
      // The label is therefore left blank instead of being taken from whatever row the number
      // points at.
      const bool end_return = std::set<int>{105, 108, 111, 118, 124, 127, 136, 138, 140, 142, 144, 154,
                                            157, 159, 162, 164, 166, 168}
                                  .count(code) != 0;
      const char* label = rows[row].GotoStrs;
      got.emplace_back(code, end_return || code == -277 || !label ? "" : label);
    }
    EXPECT_EQ(got, c.exits);
  }
  // A label keeps its meaning elsewhere; the block set's own name wins for its types.
  EXPECT_EQ(ExitDoneCodeFor(405, "Success"), 100);
  EXPECT_EQ(ExitDoneCodeFor(13, "Success"), 0);
  EXPECT_EQ(ExitDoneCodeFor(395, "Holiday"), 135);
  EXPECT_EQ(ExitDoneCodeFor(387, "Holiday"), 72);
  EXPECT_EQ(ExitDoneCodeFor(393, "Done"), 117);
  // Done has a code for type 393 alone among these checks; the lookup without a type does not know
  // the word and gives -1.
  EXPECT_EQ(ExitDoneCode("Done"), -1);
  EXPECT_EQ(ExitDoneCodeFor(17, "Timeout"), 21);
  // The menu's keys compare the menu-choice names, 1 to 9, 0, star and number sign.
  const Exits menu_keys = {{85, "1"}, {86, "2"}, {93, "9"}, {94, "0"}, {95, "*"}, {96, "#"}};
  for (const auto& [code, label] : menu_keys) EXPECT_EQ(ExitDoneCodeFor(0, label.c_str()), code) << label;
  // The key names have codes when asked for with the menu's type 0, not in the general lookup.
  EXPECT_EQ(ExitDoneCode("1"), -1);
}

}  // namespace
