// The records the data generator fills (see tools/gen_model_data.py).
#pragma once

#include <cstdint>
#include <kxedit/pbv.h>

namespace modeldata {

struct BuiltinMemberSource {
  const char* Name;
  const char* TypeName;
  std::int16_t Size;  // *STRING size, else 1
  std::int16_t Number;
};

struct BuiltinStructSource {
  const char* Name;
  std::int16_t Type;
  std::int16_t Total;  // byte total of the members
  std::int16_t MemberCount;
  const BuiltinMemberSource* Members;  // ended by an empty name
};

struct ModelTableSource {
  const PBV* Rows;        // ended by the end row
  int RowCount;
  const std::int16_t* Arguments;  // argument layout
};

struct DoneCodeSource {
  const char* Label;
  int Code;
  int Type;  // -1: any type
};

// One exit pair (code, row) of a type.
struct ExitPairSource {
  int Type;  // -1 ends the list
  int Code;
  int Row;
};

struct CatalogueSource {
  const char* InternalName;
  const char* DisplayName;
  const char* Group;
  std::uint16_t TableId;  // 0: model-held rows
  int ModelTable;         // index into kModelTables, -1 for editor-library rows
  int FormKind;
  const char* FormClass;  // factory class, null when none
  const char* DialogName; // null when none
  const char* BitmapName; // "" when none
};

extern const BuiltinStructSource kBuiltinStructSource[40];
extern const ModelTableSource kModelTables[99];
extern const DoneCodeSource kExitDoneCodes[];
extern const ExitPairSource kExitEnds[];   // pairs appended to a type's exits
extern const ExitPairSource kExitLists[];  // a type's whole exit list
extern const CatalogueSource kCatalogueSource[417];

// Sizes of the built-in types 0..63: of the data-type record (kNoTypeRecord
// for a type without one) and of a value.
inline constexpr std::int16_t kNoTypeRecord = -32768;
extern const std::int16_t kTypeStoredSize[64];
extern const std::int16_t kTypeValueSize[64];
extern const char* const kBuiltinReservedWords[];
extern const int kBuiltinReservedWordCount;

}  // namespace modeldata
