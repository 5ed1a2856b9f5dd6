/*
 * Answers size, structure and conversion questions about numeric type codes from per-type tables,
 * with one mutable record per built-in type built on first use. The record lookups pass through
 * FindDataTypeRecord, so a code out of range or without a record gives null there, and 0 or null
 * from the accessors above it. Registered conversion rules are chained into these shared records.
 */
#include <kxmodel/types.h>

#include "model_data.h"

namespace {

using modeldata::kNoTypeRecord;
using modeldata::kTypeStoredSize;
using modeldata::kTypeValueSize;

struct RecordTable {
  DataTypeRecord records[kBuiltinTypeCount];
  RecordTable() {
    for (int t = 0; t < kBuiltinTypeCount; ++t) {
      records[t].TypeNumber = static_cast<std::int16_t>(t);
      records[t].StoredSize = kTypeStoredSize[t] == kNoTypeRecord ? 0 : kTypeStoredSize[t];
      records[t].ConversionRules = nullptr;
    }
  }
};

RecordTable& Records() {
  static RecordTable table;
  return table;
}

}  // namespace

int IsStructureType(int type) {
  if (type >= kFirstUserStructType) return 1;
  if (type < 0 || type >= kBuiltinTypeCount) return 0;
  return StructureFlags[type];
}

bool HasDataTypeRecord(int type) {
  return type >= 0 && type < kBuiltinTypeCount && kTypeStoredSize[type] != kNoTypeRecord;
}

const DataTypeRecord* FindDataTypeRecord(int type) {
  return HasDataTypeRecord(type) ? &Records().records[type] : nullptr;
}

int StoredSize(int type) {
  const DataTypeRecord* r = FindDataTypeRecord(type);
  return r ? r->StoredSize : 0;
}

TypeConversionRule* ConversionRules(int type) {
  const DataTypeRecord* r = FindDataTypeRecord(type);
  return r ? r->ConversionRules : nullptr;
}

// Keeps the type's list in ascending Version: with 1 and 3 registered, a 2 goes between them, and
// an equal Version goes in front of the earlier rule. The rule itself is linked in, not copied, so
// it must stay alive while lookups can reach it.
bool RegisterTypeConversion(TypeConversionRule* rule, int type, void* data) {
  if (!rule || !HasDataTypeRecord(type)) return false;
  rule->Data = data;
  TypeConversionRule** slot = &Records().records[type].ConversionRules;
  while (*slot && (*slot)->Version < rule->Version) slot = &(*slot)->Next;
  rule->Next = *slot;
  *slot = rule;
  return true;
}

int ValueSize(int type) {
  if (type < 0 || type >= kBuiltinTypeCount) return 0;
  return kTypeValueSize[type];
}

int ScalarSize(int type) {
  switch (type) {
    case TYPE_CHARACTER: return 1;
    case TYPE_SMALLINTEGER: case TYPE_BOOLEAN: return 2;
    case TYPE_INTEGER: case TYPE_SMALLNUMBER: case TYPE_DATENUMBER: case TYPE_MAILBOX: return 4;
    case TYPE_NUMBER: return 8;
    case TYPE_DATESTRING: return 15;
    case TYPE_VOICESENTENCE: return 5;
    default: return 0;
  }
}
