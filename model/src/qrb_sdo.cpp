// Soft-data access: the designer's soft records read and write a block's
// parameter data field by field through the rows of its type's table.
#include <cstdlib>
#include <cstring>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>

#include <win/msgbox.h>

#include <kxmodel/library.h>

#include "progfile_internal.h"

using qrblib::Inst;

namespace {

// Gives null for a type with no entry, and the row searches below treat that as an empty table.
const PBV* TypeTable(int type) {
  const PBType* t = DazozEroruType(type);
  return t ? t->VerifyTable : nullptr;
}

// Rows end at the first empty name, so no count is needed. The compare is exact in case, and the
// first matching row wins.
const PBV* FieldRow(int type, const char* field) {
  const PBV* table = TypeTable(type);
  for (int i = 0; table && field && table[i].Name[0]; ++i)
    if (std::strcmp(table[i].Name, field) == 0) return &table[i];
  return nullptr;
}

// Only rows with GotoStrs count as outputs, numbered from 0. If rows 1 and 3 of a table are
// outputs, n = 1 passes row 1 while k is 0 and returns 3.
int OutputRow(const PBV* table, int n) {
  for (int i = 0, k = 0; table && table[i].Name[0]; ++i)
    if (table[i].GotoStrs && k++ == n) return i;
  return -1;
}

// The block's private table, made from its type's table on first use.
PrivateTable* PrivateOf(PBInstance* inst, int type) {
  // The copy lets one block change its rows without touching other blocks of the type. It stays
  // null for an unknown type, so callers check the result.
  if (!inst->Tab) inst->Tab = NewPrivateTable(TypeTable(type));
  return inst->Tab;
}

}  // namespace

extern "C" {

// A result of 0 means no such field or no active program, but a field at the start of the data
// area gives 0 as well.
int qrbSDOGetSymbolOffset(int type, const char* field) {
  const PBV* r = ActiveProgram() ? FieldRow(type, field) : nullptr;
  return r ? r->FieldOffset : 0;
}

// The type is cut to its low byte, and 255 stands for no such field or no active program.
unsigned char qrbSDOGetSymbolType(int type, const char* field) {
  const PBV* r = ActiveProgram() ? FieldRow(type, field) : nullptr;
  return r ? static_cast<unsigned char>(r->ScalarType & 0xFF) : 255;
}

// The row only decides where the value lives: check boxes and radio buttons in the block's data
// words, edit fields in the constant of a slot. The place itself comes from the caller's offset. A
// slot that was never made gives null and is not created here.
void* qrbSDOGetSymbolPtr(int type, const char* field, qrbHandleType instance, int offset) {
  PBInstance* inst = Inst(instance);
  const PBV* r = ActiveProgram() && inst ? FieldRow(type, field) : nullptr;
  if (!r) return nullptr;
  if (r->UIElement == PBV_CHECKBOX || r->UIElement == PBV_RADIO) return InstanceWord(inst, offset);
  if (r->UIElement == PBV_EDIT) {
    const SymbolRef* slot = FindInstanceSlot(inst, offset);
    if (!slot) return nullptr;
    // A name typed where a number goes (kept until it is resolved) is text,
    // not a number of the row's width.
    if (slot->ConstType == 0 && !progfile::IsTextConstant(r->ScalarType)) return nullptr;
    return slot->ConstPtr;
  }
  return nullptr;
}

void* qrbSDOAllocateMem(int type, const char* field, qrbHandleType instance, int offset) {
  PBInstance* inst = Inst(instance);
  const PBV* r = ActiveProgram() && inst ? FieldRow(type, field) : nullptr;
  if (!r || r->UIElement != PBV_EDIT) return nullptr;
  // The buffer a typed constant of the row gets: five bytes of text for the
  // item number of a voice row, whose type has no value size of its own.
  const int size = ConstantBufferSize(*r);
  if (size <= 0) return nullptr;
  // Unlike the read path, this makes the slot when the block has none yet.
  SymbolRef* slot = InstanceSlot(inst, offset);
  if (!slot) return nullptr;
  void* mem = std::calloc(1, static_cast<std::size_t>(size));
  if (!mem) return nullptr;
  // A value made before is replaced, not leaked.
  std::free(slot->ConstPtr);
  // The slot now owns the buffer, which is released with free, so it must come from the malloc
  // family. A pointer fetched earlier for this slot is dead from here on.
  slot->ConstPtr = mem;
  slot->ConstType = r->ScalarType;
  return mem;
}

const char* qrbSDOGetOutputDataName(int type, int output, qrbHandleType) {
  if (!ActiveProgram()) return nullptr;
  const PBV* table = TypeTable(type);
  const int row = OutputRow(table, output);
  return row < 0 ? nullptr : table[row].GotoStrs;
}

// Null means no program, block or such output. An output that exists but leads nowhere gives the
// fixed text instead.
const char* qrbSDOGetOutputDataConnection(int type, int output, qrbHandleType instance) {
  PBInstance* inst = Inst(instance);
  if (!ActiveProgram() || !inst) return nullptr;
  const PBV* table = TypeTable(type);
  const int row = OutputRow(table, output);
  if (row < 0) return nullptr;
  const SymbolRef* slot = FindInstanceSlot(inst, table[row].FieldOffset);
  return slot && slot->SymbolPtr ? slot->SymbolPtr->Name : "<not connected>";
}

// The pointer leads into the block's private table, so writing through it changes this block only.
// It lasts as long as that table.
char* qrbSDOGetOutputDataRequired(int type, int output, qrbHandleType instance) {
  PBInstance* inst = Inst(instance);
  if (!ActiveProgram() || !inst) return nullptr;
  PrivateTable* t = PrivateOf(inst, type);
  if (!t) return nullptr;
  const int row = OutputRow(t->Rows, output);
  return row < 0 ? nullptr : reinterpret_cast<char*>(&t->Rows[row].CanFieldBeBlank);
}

// Acts only on a private table that already exists. Asking for the flag or for the output's bits
// is what makes one.
void qrbSDOSetOutputDataRequired(int type, int output, qrbHandleType instance, char value) {
  PBInstance* inst = Inst(instance);
  if (!ActiveProgram() || !inst || !inst->Tab) return;
  const int row = OutputRow(inst->Tab->Rows, output);
  if (row >= 0) inst->Tab->Rows[row].CanFieldBeBlank = static_cast<std::uint8_t>(value);
}

int qrbSDOIsPBUnfinished(qrbHandleType instance, int complete) {
  PBInstance* inst = Inst(instance);
  TProgram* p = ActiveProgram();
  if (!p || !inst) return 0;
  inst->JustGotosLeft = static_cast<std::int16_t>(complete);
  return IsDazozEroruUnfinished(inst, p);
}

// Result bits: 0x1000 unless the check box in the next row is off, 0x0010 when connected, 0x0001
// when it may stay blank. A connected output that may be blank gives 0x1011 with the box ticked
// and 0x0011 with it clear. Without a program the result is 65535.
unsigned short qrbSDOIsOutputOptionalApplicable(int type, qrbHandleType instance, const char* label) {
  PBInstance* inst = Inst(instance);
  if (!ActiveProgram()) return 65535;
  if (!inst || !label) return 0;
  PrivateTable* t = PrivateOf(inst, type);
  if (!t) return 0;
  const PBV* rows = t->Rows;
  for (int i = 0; rows[i].Name[0]; ++i) {
    if (!rows[i].GotoStrs || std::strcmp(rows[i].GotoStrs, label) != 0) continue;
    unsigned short bits = 0x1000;
    // The private table includes its end row, so looking one row ahead stays inside it. The name
    // test keeps the end row from being taken for a check box.
    if (rows[i].ControlPtr && rows[i + 1].Name[0] && rows[i + 1].UIElement == PBV_CHECKBOX &&
        ReadInstanceWord(inst, rows[i + 1].FieldOffset) == 0)
      bits = 0;
    const SymbolRef* slot = FindInstanceSlot(inst, rows[i].FieldOffset);
    if (slot && slot->SymbolPtr) bits |= 0x0010;
    if (rows[i].CanFieldBeBlank) bits |= 0x0001;
    return bits;
  }
  return 0;
}

void qrbSDOSetIconFinished(qrbHandleType instance, int value) {
  PBInstance* inst = Inst(instance);
  if (ActiveProgram() && inst) inst->Finished = static_cast<std::int16_t>(value);
}

}  // extern "C"
