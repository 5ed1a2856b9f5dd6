// Built-in data types 0..63: names, structure flags, stored and value sizes,
// and the per-type heads of the value conversion rules.
#pragma once

#include <cstdint>

// The built-in types by name (TYPE_STRING and so on), generated from the
// model's data with the tables below.
#include <kxmodel/builtintypes.h>

inline constexpr int kBuiltinTypeCount = 64;
inline constexpr int kFirstUserStructType = 100;
inline constexpr int kLibraryKind = 65;  // symbol kind of imported block libraries
inline constexpr int kHeaderKind = 66;   // symbol kind of imported header files

extern const char* const TypeNames[kBuiltinTypeCount];
extern const std::uint8_t StructureFlags[kBuiltinTypeCount];

// A value conversion rule of older program files; its contents belong to the
// program-file code, which registers the rules at load.
struct TypeConversionRule {
  TypeConversionRule* Next;
  double Version;  // the version the rule converts from
  void* Data;      // the rule's own data
};

struct DataTypeRecord {
  std::int16_t TypeNumber;
  std::int16_t StoredSize;
  TypeConversionRule* ConversionRules;
};

// 1 for every type of 100 and above, else the structure flag of 0..63; 0 for
// negative numbers and 64..99.
int IsStructureType(int type);
// True when the type has a data-type record (0..63 except 30 and 31).
bool HasDataTypeRecord(int type);
// Stored size of the type's record; 0 for a type without a record.
int StoredSize(int type);
TypeConversionRule* ConversionRules(int type);
const DataTypeRecord* FindDataTypeRecord(int type);
// Links the rule into the type's list: ahead of the first rule whose version
// is equal or higher. Returns false (and links nothing) for a type without a
// record or a null rule.
bool RegisterTypeConversion(TypeConversionRule* rule, int type, void* data);

// Value size column of 0..63; 0 for any other number.
int ValueSize(int type);
// Size of a scalar value: 1 for 1; 2 for 2, 53; 4 for 3, 4, 19, 21; 8 for 5;
// 15 for 20; 5 for 35; else 0.
int ScalarSize(int type);
