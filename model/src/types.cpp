#include <kxmodel/types.h>

const char* const TypeNames[kBuiltinTypeCount] = {
    "struct", "character", "smallinteger", "integer", "smallnumber", "*NUMBER", "*STRING",
    "bDBInfo", "bMail", "EntryKParm", "EntrySParm", "EntryParm", "bMenuParms",
    "bMessageParms", "bEntryParms", "RecordParms", "bMultiMailParms", "bProgramRecord",
    "bApStats", "datenumber", "datestring", "bMailBox", "bFileHandle", "MenuKParm",
    "MenuSParm", "MenuParm", "FaxSessInfoParm", "SRResultParm", "HeaderStruct", "bDistList",
    "bFaxDocument", "bOLEInfo", "bNameBuff", "label", "DazozEroru", "VoiceSentence",
    "bFileParms", "bMailParms", "bLogFile", "PathStruct", "bSQLInfo", "DirezEdevo",
    "PlayParms", "Verification Block", "bMail", "bMailBox", "VSentenceVar",
    "bRecordEditParms", "DelayParms", "ErrDelayParms", "RecordVoiceParms", "bVREntryParms",
    "bFaxRequest", "boolean", "ToneParms", "AddrParm", "AddrFParm", "PlayKParm", "PlaySParm",
    "BodyStruct", "MsgStruct", "MbxStruct", "CallInfoStruct", "AlarmStruct"};

const std::uint8_t StructureFlags[kBuiltinTypeCount] = {
    1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1,
    1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

// Stored size by type; kNoRecord for the two types without a record.
constexpr int kNoRecord = -32768;
constexpr std::int16_t kStored[kBuiltinTypeCount] = {
    0, 1, 2, 4, 4, 8, 0, 260, 164, 38, 16, 4, 24, 12, 139, 36, 50, 408, 26, 4, 15, 4, 12, 4, 18, 4,
    41, 228, 549, 36, kNoRecord, kNoRecord, 640, -1, -1, -1, 28, 28, -1, 816, 356, 6, 18, 6, 231,
    451, 0, 146, 450, 426, 40, 14, 761, 2, 18, 1521, 30, 58, 24, 22, 699, 293, 400, 448};

constexpr std::int16_t kValue[kBuiltinTypeCount] = {
    0, 1, 2, 4, 4, 8, 0, 260, 164, 38, 16, 4, 24, 12, 139, 36, 50, 408, 26, 4, 15, 4, 0, 2, 18, 4,
    41, 228, 549, 36, 0, 0, 640, 0, 0, 0, 28, 28, 0, 816, 356, 6, 18, 6, 231,
    451, 0, 146, 450, 426, 40, 14, 761, 2, 18, 1521, 30, 58, 24, 22, 699, 293, 400, 448};

struct RecordTable {
  DataTypeRecord records[kBuiltinTypeCount];
  RecordTable() {
    for (int t = 0; t < kBuiltinTypeCount; ++t) {
      records[t].TypeNumber = static_cast<std::int16_t>(t);
      records[t].StoredSize = kStored[t] == kNoRecord ? 0 : kStored[t];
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
  return type >= 0 && type < kBuiltinTypeCount && kStored[type] != kNoRecord;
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
  return kValue[type];
}

int ScalarSize(int type) {
  switch (type) {
    case 1: return 1;
    case 2: case 53: return 2;
    case 3: case 4: case 19: case 21: return 4;
    case 5: return 8;
    case 20: return 15;
    case 35: return 5;
    default: return 0;
  }
}
