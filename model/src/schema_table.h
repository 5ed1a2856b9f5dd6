// The table of structure schema records (schema_table.cpp).
#pragma once

namespace schema {

enum FieldKind { kShort, kLong, kUChar, kBool, kFloat, kDouble, kString };

struct SchemaField {
  const char* Name;  // null ends a class's fields
  FieldKind Kind;
  int Length;  // text fields: length with the terminator
};

struct SchemaClass {
  const char* Name;
  int Types[2];  // type numbers, -1 unused
  bool Written;  // the save writes this class
  int LevelLow, LevelHigh;  // file version levels that read it; 0 0: none
  int Width;
  const SchemaField* Fields;
};

extern const SchemaClass kClasses[];
extern const int kClassCount;
// The fields of one interface-table row after a page record.
extern const SchemaField kPageRowFields[];

}  // namespace schema
