// Structure schema records: the field order, widths and text forms of every
// class, the line images, the class choice by level, and the save and load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <corvala/bytes.h>
#include <kx/records.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/schema.h>
#include <kxmodel/types.h>
#include <kxedit/pbv.h>

#include "../src/schema_table.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Line(const char* cls, const Bytes& value) {
  AbstrRecord r;
  EXPECT_TRUE(BuildSchemaRecord(cls, r));
  r.LoadFromMemory(value.data());
  std::string out;
  StringLineSink sink(out);
  EXPECT_EQ(WriteStructRecord(r, &sink), 1);
  return out.substr(0, out.size() - 2);
}

Bytes Back(const char* cls, const std::string& line, int* rc = nullptr) {
  AbstrRecord r;
  BuildSchemaRecord(cls, r);
  StringLineSource src(line);
  const int got = ReadStructRecord(r, &src);
  if (rc) *rc = got;
  Bytes v(SchemaWidth(cls), 0xEE);
  r.StoreToMemory(v.data());
  return v;
}

TEST(Schema, EveryClassWritesAndReadsItsFieldsInPlace) {
  for (int i = 0; i < schema::kClassCount; ++i) {
    const schema::SchemaClass& c = schema::kClasses[i];
    SCOPED_TRACE(c.Name);
    AbstrRecord r;
    ASSERT_TRUE(BuildSchemaRecord(c.Name, r));
    EXPECT_EQ(r.GetWidth(), c.Width);
    // A value with every byte set, texts ending in a comma, a zero and junk.
    Bytes v(c.Width);
    int off = 0;
    for (const schema::SchemaField* f = c.Fields; f->Name; ++f) {
      const int w = f->Kind == schema::kString ? f->Length
                    : f->Kind == schema::kShort ? 2 : f->Kind == schema::kUChar ? 1 : f->Kind == schema::kDouble ? 8 : 4;
      if (f->Kind == schema::kString) {
        const char* t = "a,b";
        std::memset(v.data() + off, 0, w);
        std::memcpy(v.data() + off, t, std::min<int>(w - 1, 3));
      } else if (f->Kind == schema::kDouble) {
        double d = -2.5;
        std::memcpy(v.data() + off, &d, 8);
      } else if (f->Kind == schema::kFloat) {
        float d = 0.75f;
        std::memcpy(v.data() + off, &d, 4);
      } else {
        for (int k = 0; k < w; ++k) v[off + k] = static_cast<unsigned char>(0x81 + off + k);
      }
      off += w;
    }
    ASSERT_EQ(off, c.Width);
    const std::string line = Line(c.Name, v);
    int rc = 0;
    EXPECT_EQ(Back(c.Name, line, &rc), v) << line;
    EXPECT_EQ(rc, 1);
  }
}

TEST(Schema, LineImages) {
  Bytes menu(24, 0);
  le::Put16(menu.data(), 1);
  le::Put16(menu.data() + 2, 2);
  le::Put16(menu.data() + 4, 3);
  le::Put32(menu.data() + 6, 70000);  // at an odd-for-its-width offset, no gap
  le::Put16(menu.data() + 22, 9);
  EXPECT_EQ(Line("KXvls_Menu", menu), "<1,2,3,70000,0,0,0,0,0,0,9,>");
  Bytes dl(SchemaWidth("KXvls_DL"), 0);
  std::memcpy(dl.data(), "1234", 4);
  le::Put32(dl.data() + 16, 7);
  std::memcpy(dl.data() + 20, "5678", 4);
  EXPECT_EQ(Line("KXvls_DL", dl), "<1234,7,5678,>");
  // One-byte month and year are unsigned.
  Bytes stats(SchemaWidth("KXvls_ApStatsType"), 0);
  AbstrRecord r;
  BuildSchemaRecord("KXvls_ApStatsType", r);
  int month_off = 0;
  for (int i = 0; i < r.GetFieldCount(); ++i) {
    if (std::strcmp(r.GetField(i)->GetName(), "Month") == 0) break;
    month_off += r.GetField(i)->GetWidth();
  }
  stats[month_off] = 255;
  EXPECT_EQ(Line("KXvls_ApStatsType", stats).rfind("<255,0,", 0), 0u);
  // "NoMatch", a short line and a line without its closing.
  int rc = -1;
  Back("KXvls_Menu", "NoMatch", &rc);
  EXPECT_EQ(rc, 2);
  Back("KXvls_Menu", "<1,2,3,>", &rc);
  EXPECT_EQ(rc, 0);
  Back("KXvls_Menu", "<1,2,3,70000,0,0,0,0,0,0,9,", &rc);
  EXPECT_EQ(rc, 0);
}

TEST(Schema, ClassByLevel) {
  struct Case {
    int type, level;
    const char* cls;
  } cases[] = {
      {55, 1, "KXvls_AddrType"},   {55, 5, "KXvls_AddrType2"}, {55, 17, "KXvls_AddrType6"},
      {59, 12, "KXvls_MsgBdyType4"}, {59, 13, "KXvls_MsgBdyType5"}, {60, 3, "KXvls_MsgStType2"},
      {28, 13, "KXvls_HeaderType"}, {28, 14, "KXvls_HeaderType2"}, {12, 1, "KXvls_Menu"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ReadSchemaClass(c.type, c.level), c.cls) << c.type << " " << c.level;
  EXPECT_STREQ(WrittenSchemaClass(55), "KXvls_AddrType6");
  EXPECT_STREQ(WrittenSchemaClass(41), "KXvls_PageType");
  EXPECT_EQ(WrittenSchemaClass(7), nullptr);
  struct Level {
    double v;
    int level;
  } levels[] = {{1.4, 1}, {3.08, 1}, {3.1, 3}, {3.09, 4}, {4.02, 5}, {4.03, 6}, {4.06, 9}, {4.08, 9},
                {4.1, 10}, {4.1907, 11}, {5.06, 12}, {6.07, 12}, {8.01, 13}, {8.04, 16}, {8.05, 17}, {7.0, -1}};
  for (const Level& l : levels) EXPECT_EQ(StructureLevelFor(l.v, -1), l.level) << l.v;
}

TEST(Schema, SaveAndLoad) {
  WORD warn = 1;
  // A menu value saved and loaded at the current level.
  Bytes menu(24, 0);
  le::Put16(menu.data() + 22, 4);
  std::string out;
  StringLineSink sink(out);
  ASSERT_EQ(SaveStructureValue(12, menu.data(), menu.size(), "DefMenu", &sink, &warn), 0);
  EXPECT_EQ(out, "<0,0,0,0,0,0,0,0,0,0,4,>\r\n");
  Bytes loaded(24, 0xEE);
  void* p = loaded.data();
  SetStructureVersionLevel(17);
  StringLineSource src(out);
  ASSERT_EQ(LoadStructureValue(12, &p, loaded.size(), "DefMenu", &src, &warn), 0);
  EXPECT_EQ(loaded, menu);
  // Refusals: a size that is not the record's, types without a record.
  WORD stop = 3;
  EXPECT_EQ(SaveStructureValue(12, menu.data(), 20, "DefMenu", &sink, &stop), kProgUserAbort);
  EXPECT_EQ(SaveStructureValue(7, menu.data(), 24, "Db", &sink, &stop), kProgUserAbort);
  // An older AddrParm layout loads into the current one by field name.
  SetStructureVersionLevel(1);
  Bytes old(SchemaWidth("KXvls_AddrType"), 0);
  std::memcpy(old.data() + 4, "box1", 4);  // Mailbox, after the 4-byte AddressType
  const std::string old_line = Line("KXvls_AddrType", old) + "\r\n";
  Bytes cur(SchemaWidth("KXvls_AddrType6"), 0xEE);
  void* q = cur.data();
  StringLineSource src2(old_line);
  ASSERT_EQ(LoadStructureValue(55, &q, cur.size(), "Addr", &src2, &warn), 0);
  AbstrRecord r;
  BuildSchemaRecord("KXvls_AddrType6", r);
  r.LoadFromMemory(cur.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(r.GetField(1)->GetValue()), "box1");
  EXPECT_EQ(cur.back(), 0);  // members the old layout lacks are cleared
  SetStructureVersionLevel(17);
  // A page value without a table: its type word travels, no table follows.
  PageRecord page{nullptr, 2};
  std::string pline;
  StringLineSink psink(pline);
  ASSERT_EQ(SaveStructureValue(41, &page, 6, "Sub", &psink, &warn), 0);
  EXPECT_EQ(pline, "<0,2,>\r\n");
  PageRecord back{reinterpret_cast<const void*>(0x1), 0};
  void* pb = &back;
  StringLineSource psrc(pline);
  ASSERT_EQ(LoadStructureValue(41, &pb, 6, "Sub", &psrc, &warn), 0);
  EXPECT_EQ(back.PageType, 2);
  EXPECT_EQ(back.Interface, nullptr);
}

// A page's interface table follows its record, row by row in the stored
// row image's field order, ended by an empty row.
TEST(Schema, PageInterfaceTableFollowsThePageRecord) {
  WORD warn = 1;
  PBV rows[3] = {};
  std::strcpy(rows[0].Name, "Input");
  rows[0].UIElement = PBV_EDIT;
  rows[0].FieldRepresentation = PBV_EITHER;
  rows[0].ScalarType = 3;
  rows[0].FieldOffset = 80;
  rows[0].Allowed1 = 62;
  rows[0].MaxValRange = 1.5;
  std::strcpy(rows[1].Name, "Done, then");
  rows[1].UIElement = PBV_EDIT;
  rows[1].FieldOffset = 98;
  rows[1].GotoStrs = rows[1].Name;
  PageRecord page{rows, 3};
  std::string out;
  StringLineSink sink(out);
  ASSERT_EQ(SaveStructureValue(43, &page, 6, "Check", &sink, &warn), 0);
  // Every field after the name of an empty row: 14 small numbers, the two
  // range doubles, 11 more.
  std::string zeros;
  for (int i = 0; i < 14; ++i) zeros += "0,";
  zeros += "0.000000d,0.000000d,";
  for (int i = 0; i < 11; ++i) zeros += "0,";
  zeros += ">\r\n";
  EXPECT_EQ(out.substr(0, out.find("\r\n") + 2), "<1,3,>\r\n");
  EXPECT_NE(out.find("<Input,3,3,3,0,0,0,80,62,0,0,0,0,0,0,0.000000d,1.500000d,0,0,0,0,0,0,0,0,0,0,0,>\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("<Done~, then,3,0,0,0,0,0,98,0,0,0,0,0,0,0,0.000000d,0.000000d,0,0,0,0,0,1,0,0,0,0,0,>\r\n"),
            std::string::npos);
  EXPECT_EQ(out.substr(out.size() - zeros.size() - 2), "<," + zeros);

  PageRecord back{nullptr, 0};
  void* pb = &back;
  StringLineSource src(out);
  ASSERT_EQ(LoadStructureValue(43, &pb, 6, "Check", &src, &warn), 0);
  EXPECT_EQ(back.PageType, 3);
  const auto* got = static_cast<const PBV*>(back.Interface);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got[0].Name, "Input");
  EXPECT_EQ(got[0].FieldOffset, 80);
  EXPECT_EQ(got[0].Allowed1, 62u);
  EXPECT_EQ(got[0].MaxValRange, 1.5);
  EXPECT_EQ(got[0].GotoStrs, nullptr);
  EXPECT_STREQ(got[1].Name, "Done, then");
  EXPECT_EQ(got[1].GotoStrs, got[1].Name);
  EXPECT_EQ(got[2].Name[0], 0);
  std::free(const_cast<void*>(back.Interface));

  // A table cut short, and one longer than a page table holds.
  WORD stop = 3;
  const std::string cut = out.substr(0, out.find(">\r\n", out.find("<Input")) + 3);
  PageRecord c{nullptr, 0};
  void* pc = &c;
  StringLineSource csrc(cut);
  EXPECT_EQ(LoadStructureValue(43, &pc, 6, "Check", &csrc, &stop), kProgUserAbort);
  EXPECT_EQ(c.Interface, nullptr);
  std::string many = "<1,0,>\r\n";
  for (int i = 0; i < 60; ++i) many += "<R" + std::to_string(i) + "," + zeros;
  many += "<," + zeros;
  PageRecord m{nullptr, 0};
  void* pm = &m;
  StringLineSource msrc(many);
  ASSERT_EQ(LoadStructureValue(41, &pm, 6, "Many", &msrc, &warn), 0);
  const auto* mrows = static_cast<const PBV*>(m.Interface);
  ASSERT_NE(mrows, nullptr);
  EXPECT_STREQ(mrows[49].Name, "R49");
  EXPECT_EQ(mrows[50].Name[0], 0);
  std::free(const_cast<void*>(m.Interface));
}

// "bProgramRecord" values are 408 bytes: the 360-byte record covers their
// first 360, the rest is cleared on loading; other sizes are refused.
TEST(Schema, ProgramRecordValuesTakeTheRecordOverTheirFirstBytes) {
  WORD warn = 1, stop = 3;
  Bytes v(408, 0);
  std::memcpy(v.data(), "Main", 4);
  le::Put32(v.data() + 320, 77);  // Misc1, after the nine texts
  std::memset(v.data() + 360, 0x5A, 48);
  std::string out;
  StringLineSink sink(out);
  ASSERT_EQ(SaveStructureValue(17, v.data(), v.size(), "Prog", &sink, &warn), 0);
  EXPECT_EQ(out.rfind("<Main,", 0), 0u);
  Bytes back(408, 0xEE);
  void* p = back.data();
  StringLineSource src(out);
  ASSERT_EQ(LoadStructureValue(17, &p, back.size(), "Prog", &src, &warn), 0);
  EXPECT_EQ(std::memcmp(back.data(), v.data(), 360), 0);
  EXPECT_EQ(Bytes(back.begin() + 360, back.end()), Bytes(48, 0));
  EXPECT_EQ(SaveStructureValue(17, v.data(), 350, "Prog", &sink, &stop), kProgUserAbort);
}

// The classes made from built-in definitions: member k in field k, the
// type's stored size in all.
TEST(Schema, ClassesMadeFromBuiltInDefinitions) {
  struct Case {
    const char* cls;
    int type;
    const char* first;
  } cases[] = {
      {"KXvls_ENTKPARM", 9, nullptr},  {"KXvls_ENTSPARM", 10, nullptr},   {"KXvls_MENUSPARM", 24, nullptr},
      {"KXvls_PathType", 39, "CurrentVersion"}, {"KXvls_DelayType", 48, nullptr}, {"KXvls_AlarmType", 63, nullptr},
      {"KXvls_Mail1Type", 8, nullptr}, {"KXvls_MENUKPARM", 23, "MenuKParm"},
  };
  for (const Case& k : cases) {
    EXPECT_STREQ(WrittenSchemaClass(k.type), k.cls) << k.cls;
    EXPECT_STREQ(ReadSchemaClass(k.type, 1), k.cls) << k.cls;
    EXPECT_EQ(SchemaWidth(k.cls), StoredSize(k.type)) << k.cls;
    if (k.first) {
      AbstrRecord r;
      ASSERT_TRUE(BuildSchemaRecord(k.cls, r));
      EXPECT_STREQ(r.GetField(0)->GetName(), k.first) << k.cls;
    }
  }
}

}  // namespace
