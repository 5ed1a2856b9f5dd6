// Structure schema records and the structure-value save and load.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <corvala/bytes.h>

#include <kx/records.h>

#include <kxedit/pbv.h>

#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/schema.h>

#include "schema_table.h"

namespace {

// LoadStructureValue picks the layout to read by this level, while SaveStructureValue never looks
// at it. It starts at 17, the highest level StructureLevelFor returns from its own tests.
int g_level = 17;

const schema::SchemaClass* FindClass(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < schema::kClassCount; ++i)
    if (std::strcmp(schema::kClasses[i].Name, name) == 0) return &schema::kClasses[i];
  return nullptr;
}

// An unused slot holds -1, so callers must pass a real type number; -1 would match a class with a
// free slot.
bool HasType(const schema::SchemaClass& c, int type) { return c.Types[0] == type || c.Types[1] == type; }

// Fields are added in table order, and LoadStructureValue relies on that order when it sums widths
// into offsets.
void BuildFields(const schema::SchemaField* fields, AbstrRecord& r) {
  for (const schema::SchemaField* f = fields; f->Name; ++f) {
    switch (f->Kind) {
      case schema::kShort: r.Add(new SHORT_Field(f->Name)); break;
      case schema::kLong: r.Add(new LONG_Field(f->Name)); break;
      case schema::kUChar: r.Add(new UCHAR_Field(f->Name)); break;
      case schema::kBool: r.Add(new BOOL_Field(f->Name)); break;
      case schema::kFloat: r.Add(new FLOAT_Field(f->Name)); break;
      case schema::kDouble: r.Add(new DOUBLE_Field(f->Name)); break;
      case schema::kString: r.Add(new STRING_Field(f->Name, static_cast<WORD>(f->Length))); break;
    }
  }
}

void Build(const schema::SchemaClass& c, AbstrRecord& r) { BuildFields(c.Fields, r); }

// "bProgramRecord" values are 408 bytes; its record covers the first 360.
constexpr int kProgRecType = 17;
constexpr std::size_t kProgRecValueSize = 408;

bool WidthFits(const schema::SchemaClass& c, int type, std::size_t size) {
  // Only the low 16 bits of the size count: 65736 is compared as 200.
  const std::size_t s = size & 0xFFFF;
  return static_cast<std::size_t>(c.Width) == s || (type == kProgRecType && s == kProgRecValueSize);
}

// A page's interface table follows its record: one line per row, then the
// end row. Rows past kMaxPageRows are read and dropped.
constexpr int kMaxPageRows = 50;

// Precondition: the row array ends with a row whose Name is empty, since nothing else stops the
// loop. That end row is written too, from an all-zero image, and ReadPageTable stops at its zero
// first byte.
bool WritePageTable(const PBV* rows, ProgLineSink* out) {
  for (int i = 0;; ++i) {
    const bool end = !rows[i].Name[0];
    unsigned char image[kPBVImageSize] = {};
    if (!end) WritePBVImage(rows[i], image);
    AbstrRecord r;
    BuildFields(schema::kPageRowFields, r);
    r.LoadFromMemory(image);
    if (!WriteStructRecord(r, out)) return false;
    if (end) return true;
  }
}

PBV* ReadPageTable(ProgLineSource* in) {
  // One zeroed row more than the limit, so even a table of 50 rows keeps the empty Name that
  // WritePageTable stops at. The caller owns the block and releases it with free.
  PBV* rows = static_cast<PBV*>(std::calloc(kMaxPageRows + 1, sizeof(PBV)));
  if (!rows) return nullptr;
  for (int n = 0;;) {
    AbstrRecord r;
    BuildFields(schema::kPageRowFields, r);
    // A "NoMatch" line (result 2) also fails here, and the rows read so far are given up.
    if (ReadStructRecord(r, in) != 1) {
      std::free(rows);
      return nullptr;
    }
    unsigned char image[kPBVImageSize] = {};
    r.StoreToMemory(image);
    if (!image[0]) return rows;
    // The loop goes on without storing, so that the surplus lines and the end row are still
    // consumed and the source stands after the table.
    if (n >= kMaxPageRows) continue;
    PBVPointerSlots marks;
    ReadPBVImage(image, rows[n], &marks);
    // An exit row's label is its name, as in the raw page tables.
    if (marks.GotoStrs) rows[n].GotoStrs = rows[n].Name;
    ++n;
  }
}

// Finds the layout that saves use for a type; loads use the same one as the layout of the value in
// memory. The first match in table order wins.
const schema::SchemaClass* Written(int type) {
  for (int i = 0; i < schema::kClassCount; ++i)
    if (schema::kClasses[i].Written && HasType(schema::kClasses[i], type)) return &schema::kClasses[i];
  return nullptr;
}

const schema::SchemaClass* ForLevel(int type, int level) {
  for (int i = 0; i < schema::kClassCount; ++i) {
    const schema::SchemaClass& c = schema::kClasses[i];
    // A LevelLow of 0 keeps a class out of loading altogether; otherwise both ends of the range
    // are included.
    if (HasType(c, type) && c.LevelLow && level >= c.LevelLow && level <= c.LevelHigh) return &c;
  }
  return nullptr;
}

// Decimal versions such as 4.03 have no exact binary form, so they are matched within 1e-9.
bool Near(double v, double x) { return v > x - 1e-9 && v < x + 1e-9; }

// Returns 0 when LogLoadSaveError answers 1, the same result as success. A caller that gets 0 from
// a save or load therefore can't tell a completed value from a failure that was passed over.
int Ask(WORD* warn, const char* name, const char* tail) {
  const std::string text = std::string(name ? name : "") + "\n" + tail;
  return LogLoadSaveError(warn, text.c_str(), 17) == 1 ? 0 : kProgUserAbort;
}

}  // namespace

// The tests run from low to high and their order matters: 3.1 must be caught as level 3 before the
// wider range below 4.01 turns it into 4, as it does 3.2.
int StructureLevelFor(double v, int previous) {
  if (v <= 3.08 + 1e-9) return 1;
  if (Near(v, 3.1)) return 3;
  if (v < 4.01 - 1e-9) return 4;
  if (v < 4.03 - 1e-9) return 5;
  if (Near(v, 4.03)) return 6;
  if (Near(v, 4.04)) return 7;
  if (Near(v, 4.05)) return 8;
  if (Near(v, 4.06) || (v >= 4.07 - 1e-9 && v < 4.09 - 1e-9)) return 9;
  if (v >= 4.09 - 1e-9 && v < 4.1907 - 1e-9) return 10;
  if (v >= 4.1907 - 1e-9 && v < 5.02 - 1e-9) return 11;
  if (v >= 5.02 - 1e-9 && v <= 6.07 + 1e-9) return 12;
  if (v >= 8.01 - 1e-9 && v < 8.02 - 1e-9) return 13;
  if (v >= 8.02 - 1e-9 && v < 8.03 - 1e-9) return 14;
  if (v >= 8.03 - 1e-9 && v < 8.04 - 1e-9) return 15;
  if (v >= 8.04 - 1e-9 && v < 8.05 - 1e-9) return 16;
  if (v >= 8.05 - 1e-9) return 17;
  // Versions in the gaps keep the caller's level: 7.0 lies above 6.07 and below 8.01, so it ends
  // here.
  return previous;
}
// Set this before loading values. The level isn't checked; one that no class covers sends
// LoadStructureValue to its "Load Error" question.
void SetStructureVersionLevel(int level) { g_level = level; }
int StructureVersionLevel() { return g_level; }

// An unknown or null name returns false and leaves the record as it was.
bool BuildSchemaRecord(const char* class_name, AbstrRecord& record) {
  const schema::SchemaClass* c = FindClass(class_name);
  if (!c) return false;
  Build(*c, record);
  return true;
}

const char* WrittenSchemaClass(int type) {
  const schema::SchemaClass* c = Written(type);
  return c ? c->Name : nullptr;
}
const char* ReadSchemaClass(int type, int level) {
  const schema::SchemaClass* c = ForLevel(type, level);
  return c ? c->Name : nullptr;
}
int SchemaWidth(const char* class_name) {
  const schema::SchemaClass* c = FindClass(class_name);
  return c ? c->Width : 0;
}

int WriteStructRecord(AbstrRecord& record, ProgLineSink* out) {
  // The delimiter set must be the one ReadStructRecord uses, or written lines won't parse again.
  delimiter d(17);
  return out && out->WriteLine(record.MakeLine(d.Opening, d.Separator, d.Closing)) ? 1 : 0;
}

// Returns 1 for a parsed record, 2 when the line is "NoMatch", and 0 for a null source, no further
// line or a line that doesn't parse. With 2 the line is consumed but the record isn't filled.
int ReadStructRecord(AbstrRecord& record, ProgLineSource* in) {
  std::string line;
  if (!in || !in->ReadLine(line)) return 0;
  if (line == "NoMatch") return 2;
  delimiter d(17);
  return record.ParseLine(line, d.Opening, d.Separator, d.Closing) == 1 ? 1 : 0;
}

// Writes one record line from the value, then for a page with a table its rows. A page goes
// through named fields because its PageRecord holds a pointer, which has no place in the file.
int SaveStructureValue(int type, const void* value, std::size_t size, const char* name, ProgLineSink* out,
                       WORD* warn) {
  const schema::SchemaClass* c =
      type == TYPE_DBINFO || type == TYPE_NAMEBUFF || type == TYPE_FAXREQUEST ? nullptr : Written(type);
  const bool page = type == TYPE_DIREZEDEVO || type == TYPE_VERIFICATIONBLOCK;
  // The value must be as wide as the record (pages: their 4-byte image).
  if (!c || !value || (!page && !WidthFits(*c, type, size)))
    return Ask(warn, name, "Save Error.\nContinue?");
  AbstrRecord r;
  Build(*c, r);
  const PBV* table = nullptr;
  if (page) {
    // The page's image: whether it has a table, and its type word.
    const auto* rec = static_cast<const PageRecord*>(value);
    table = static_cast<const PBV*>(rec->Interface);
    const std::int16_t has_table = table ? 1 : 0;
    // The flag tells the load whether row lines follow, so it must agree with the WritePageTable
    // call below.
    if (AbstrField* f = r.FindField("TablePtr")) f->SetValue(&has_table);
    if (AbstrField* f = r.FindField("Type")) f->SetValue(&rec->PageType);
  } else {
    r.LoadFromMemory(value);
  }
  if (!WriteStructRecord(r, out)) return Ask(warn, name, "Save Error.\nContinue?");
  if (table && !WritePageTable(table, out)) return Ask(warn, name, "Save Error.\nContinue?");
  return 0;
}

// Reads a record in the layout of the current level and stores it in the layout that saves write.
// The caller supplies the buffer at *value; nothing is allocated here except a page's interface
// table.
int LoadStructureValue(int type, void** value, std::size_t size, const char* name, ProgLineSource* in,
                       WORD* warn) {
  const bool page = type == TYPE_DIREZEDEVO || type == TYPE_VERIFICATIONBLOCK;
  const schema::SchemaClass* c = type == TYPE_DBINFO || type == TYPE_FAXREQUEST ? nullptr : ForLevel(type, g_level);
  const schema::SchemaClass* newest = c ? Written(type) : nullptr;
  if (!c || !value || !*value || !newest) return Ask(warn, name, "Load Error.\nContinue?");
  // The size is checked against the newest layout, not the one in the file, because the buffer
  // receives the newest.
  if (!page && !WidthFits(*newest, type, size)) return Ask(warn, name, "Load Error.\nContinue?");
  AbstrRecord r;
  Build(*c, r);
  if (ReadStructRecord(r, in) != 1) return Ask(warn, name, "Load Error.\nContinue?");
  if (page) {
    // The page value: the stored type word goes to the type, the table
    // pointer is cleared.
    auto* rec = static_cast<PageRecord*>(*value);
    AbstrField* f = r.FindField("Type");
    // The old pointer isn't freed, so a table the page already owned must be released by the
    // caller first.
    rec->Interface = nullptr;
    if (f) std::memcpy(&rec->PageType, f->GetValue(), 2);
    AbstrField* t = r.FindField("TablePtr");
    std::int16_t has_table = 0;
    if (t) std::memcpy(&has_table, t->GetValue(), 2);
    if (has_table) {
      rec->Interface = ReadPageTable(in);
      if (!rec->Interface) return Ask(warn, name, "Load Error.\nContinue?");
    }
    return 0;
  }
  auto* dst = static_cast<unsigned char*>(*value);
  // Clears the whole value, including the bytes past the record that the store below doesn't
  // reach.
  if (type == kProgRecType) std::memset(dst, 0, size & 0xFFFF);
  if (c == newest) {
    r.StoreToMemory(dst);
  } else {
    // An older layout: each field goes to the member of the same name in the
    // current layout (cut to its width); members the old one lacks are 0.
    std::vector<unsigned char> old(c->Width);
    r.StoreToMemory(old.data());
    std::memset(dst, 0, newest->Width);
    // Longs, bools and floats take 4 bytes. Members lie back to back without padding, so a short,
    // a short and a long start at 0, 2 and 4.
    auto width = [](const schema::SchemaField& f) {
      switch (f.Kind) {
        case schema::kShort: return 2;
        case schema::kUChar: return 1;
        case schema::kDouble: return 8;
        case schema::kString: return f.Length;
        default: return 4;
      }
    };
    int off_old = 0;
    for (const schema::SchemaField* f = c->Fields; f->Name; off_old += width(*f), ++f) {
      int off_new = 0;
      // The offset moves in the loop header, so the continue below still steps past a member that
      // doesn't match.
      for (const schema::SchemaField* g = newest->Fields; g->Name; off_new += width(*g), ++g) {
        if (std::strcmp(f->Name, g->Name) != 0) continue;
        // The smaller width protects both buffers: a 2-byte short going to a 4-byte long copies 2
        // bytes, and the other 2 stay zero from the memset.
        const int n = width(*f) < width(*g) ? width(*f) : width(*g);
        std::memcpy(dst + off_new, old.data() + off_old, n);
        // A longer old text may have been cut in mid-string, so the last byte is forced to be the
        // terminator.
        if (g->Kind == schema::kString) dst[off_new + width(*g) - 1] = 0;
        break;
      }
    }
  }
  // For levels below 16 a nonzero WarnThrshld is replaced by 80, while zero stays zero: 100
  // becomes 80. The walk uses the newest layout because dst is already in it.
  if (type == TYPE_RECORDVOICEPARMS && g_level < 16) {
    int off = 0;
    for (const schema::SchemaField* g = newest->Fields; g->Name; ++g) {
      const int w = g->Kind == schema::kShort ? 2 : g->Kind == schema::kUChar ? 1 : g->Kind == schema::kDouble ? 8
                    : g->Kind == schema::kString ? g->Length : 4;
      if (std::strcmp(g->Name, "WarnThrshld") == 0) {
        if (w == 2 && le::Get16(dst + off)) le::Put16(dst + off, 80);
        if (w == 4 && le::Get32(dst + off)) le::Put32(dst + off, 80);
      }
      off += w;
    }
  }
  return 0;
}
