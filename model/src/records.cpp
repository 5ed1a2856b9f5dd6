/*
 * Converts symbols, references and block instances to and from fixed-size little-endian byte
 * images, and manages the memory of instances and their private tables. Pointers are never stored:
 * an image holds a 0 or 1 in their place, and the readers hand these marks back so that the caller
 * can attach the data. An instance keeps plain values in Data and references in slots found by
 * offset, and a layout tells which part of the parameter image is which. InstanceSlot also marks
 * the instance for an index of unresolved names, so instances must be released through
 * DeleteInstance, which takes them out of it. The built-in structure definitions are built on
 * first use and need LinkBuiltInStructMembers before they can be walked.
 */
#include <kxmodel/records.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <corvala/bytes.h>
#include <kxedit/param_layout.h>
#include <kxedit/pbv.h>
#include <kxmodel/types.h>

#include "model_data.h"

// Copies the value pointer, not the value, so afterwards both symbols point to the same memory and
// only one of them may free it. Fields not listed, such as Header, keep what dst had.
void CopySymbolData(Symbol& dst, const Symbol& src) {
  std::memcpy(dst.Name, src.Name, sizeof dst.Name);
  dst.Size = src.Size;
  dst.Type = src.Type;
  dst.IsStructType = src.IsStructType;
  dst.Invisible = src.Invisible;
  dst.CanDelete = src.CanDelete;
  dst.RefCnt = src.RefCnt;
  dst.NotInCode = src.NotInCode;
  dst.Deleted = src.Deleted;
  dst.Variable = src.Variable;
  dst.Scope = src.Scope;
  dst.ArraySize = src.ArraySize;
  dst.IsConst = src.IsConst;
}

// The offsets must match those in ReadSymbolImage. Bytes without a field, such as the first eight,
// stay zero from the memset.
void WriteSymbolImage(const Symbol& s, unsigned char* out) {
  std::memset(out, 0, kSymbolImageSize);
  le::Put16(out + 8, s.Header);
  le::PutText(out + 10, s.Name, kSymbolNameSize);
  le::Put16(out + 42, s.Size);
  le::Put16(out + 44, s.Type);
  le::Put16(out + 46, s.IsStructType);
  le::Put16(out + 48, s.Invisible);
  le::Put16(out + 50, s.CanDelete);
  le::Put16(out + 52, s.RefCnt);
  le::Put32(out + 54, s.NotInCode);
  le::Put16(out + 58, s.Deleted);
  // An address means nothing in another run, so only the presence of a value is recorded.
  le::Put32(out + 60, s.Variable ? 1 : 0);
  le::Put16(out + 64, s.Scope);
  le::Put16(out + 66, s.ArraySize);
  le::Put16(out + 68, s.IsConst);
}

// WalkLayout steps from one reference to the next by the image size. With a different slot size,
// the references after the first in a run would be read from the wrong place.
static_assert(kSymbolRefImageSize == paramlayout::kSlotSize, "a reference slot is one image");

// The symbol is wiped first, so it must not own a value at that point. A short image leaves it
// zeroed and returns false. Variable stays null even when has_value is true; attaching the value
// is up to the caller.
bool ReadSymbolImage(std::span<const unsigned char> image, Symbol& s, bool* has_value) {
  std::memset(&s, 0, sizeof s);
  if (has_value) *has_value = false;
  if (image.size() < static_cast<std::size_t>(kSymbolImageSize)) return false;
  const unsigned char* in = image.data();
  s.Header = le::Get16(in + 8);
  le::GetText(in + 10, s.Name, kSymbolNameSize);
  s.Size = le::GetS16(in + 42);
  s.Type = le::GetS16(in + 44);
  s.IsStructType = le::GetS16(in + 46);
  s.Invisible = le::GetS16(in + 48);
  s.CanDelete = le::GetS16(in + 50);
  s.RefCnt = le::GetS16(in + 52);
  s.NotInCode = static_cast<std::int32_t>(le::Get32(in + 54));
  s.Deleted = le::GetS16(in + 58);
  if (has_value) *has_value = le::Get32(in + 60) != 0;
  s.Scope = le::GetS16(in + 64);
  s.ArraySize = le::GetS16(in + 66);
  s.IsConst = le::GetS16(in + 68);
  return true;
}

// The fields are packed without padding and end at byte 18, so they are put one by one instead of
// copying the record.
void WriteSymbolRefImage(const SymbolRef& r, unsigned char* out) {
  le::Put32(out + 0, r.SymbolPtr ? 1 : 0);
  le::Put16(out + 4, r.StructMemNum);
  le::Put32(out + 6, r.ConstPtr ? 1 : 0);
  le::Put16(out + 10, r.ConstType);
  le::Put32(out + 12, r.ArrayIndex ? 1 : 0);
  le::Put16(out + 16, r.Struct2MemNum);
}

// Overwrites r without freeing what it held, so release it first if it owns data. The three
// pointers stay null and only the marks tell which were set.
bool ReadSymbolRefImage(std::span<const unsigned char> image, SymbolRef& r, SymbolRefMarks* marks) {
  r = SymbolRef{};
  if (marks) *marks = SymbolRefMarks{};
  if (image.size() < static_cast<std::size_t>(kSymbolRefImageSize)) return false;
  const unsigned char* in = image.data();
  r.StructMemNum = le::GetS16(in + 4);
  r.ConstType = le::GetS16(in + 10);
  r.Struct2MemNum = le::GetS16(in + 16);
  if (marks) {
    marks->SymbolPtr = le::Get32(in) != 0;
    marks->ConstPtr = le::Get32(in + 6) != 0;
    marks->ArrayIndex = le::Get32(in + 12) != 0;
  }
  return true;
}

// Frees the constant and the index, which is a reference of its own and may hold further data. The
// symbol is left alone because it belongs to the program. Clearing r at the end makes a second
// call do nothing.
void ReleaseSymbolRefData(SymbolRef& r) {
  std::free(r.ConstPtr);
  if (r.ArrayIndex) {
    ReleaseSymbolRefData(*r.ArrayIndex);
    std::free(r.ArrayIndex);
  }
  r = SymbolRef{};
}

// Built-in structure definitions.
namespace {

// The definitions lie in one array, which lets IsBuiltinStructDef decide by address.
struct BuiltinChain {
  StructDef defs[40];
  StructMember* members[40];
  bool linked = false;
};

// Gives -1 for an unknown name. Chain stores that as the member's type, and it then sets no bit in
// either mask.
int TypeByName(const char* name) {
  for (int t = 0; t < kBuiltinTypeCount; ++t)
    if (std::strcmp(TypeNames[t], name) == 0) return t;
  return -1;
}

// Built once, on the first call, and kept until the program ends. The links are not set here:
// NextDef would point into the local c, which may be copied on return, so linking waits until the
// chain has its final place.
BuiltinChain& Chain() {
  static BuiltinChain chain = [] {
    BuiltinChain c{};
    for (int i = 0; i < 40; ++i) {
      const modeldata::BuiltinStructSource& src = modeldata::kBuiltinStructSource[i];
      StructDef& d = c.defs[i];
      std::memset(&d, 0, sizeof d);
      // The record was zeroed just before, so copying one byte less than the size keeps the name
      // terminated.
      std::strncpy(d.Name, src.Name, kStructNameSize - 1);
      d.TypeNum = src.Type;
      d.CantDelete = 1;
      d.MembersAreInvisible = 0;
      d.NextStructMemNum = 1;
      // The extra zeroed element also gives a structure without members a valid array.
      c.members[i] = new StructMember[src.MemberCount + 1]();
      for (int m = 0; m < src.MemberCount; ++m) {
        StructMember& mem = c.members[i][m];
        std::strncpy(mem.Name, src.Members[m].Name, kStructNameSize - 1);
        mem.ElemNum = src.Members[m].Number;
        mem.Type = static_cast<std::int16_t>(TypeByName(src.Members[m].TypeName));
        mem.Size = src.Members[m].Size;
        // One bit per member type, split at 32: type 5 sets bit 5 of Allowed1, and type 34 sets
        // bit 2 of Allowed2.
        if (mem.Type >= 0 && mem.Type < 32)
          d.Allowed1 |= 1u << mem.Type;
        else if (mem.Type >= 32)
          d.Allowed2 |= 1u << (mem.Type - 32);
      }
    }
    return c;
  }();
  return chain;
}

}  // namespace

// Writes all the links afresh and returns the head of the list, so calling it again gives the same
// chain. Before the first call FstMem and NextDef are null.
StructDef* LinkBuiltInStructMembers() {
  BuiltinChain& c = Chain();
  for (int i = 0; i < 40; ++i) {
    const int n = modeldata::kBuiltinStructSource[i].MemberCount;
    for (int m = 0; m < n; ++m) c.members[i][m].Next = m + 1 < n ? &c.members[i][m + 1] : nullptr;
    c.defs[i].FstMem = n ? c.members[i] : nullptr;
    c.defs[i].NextDef = i + 1 < 40 ? &c.defs[i + 1] : nullptr;
  }
  c.linked = true;
  return &c.defs[0];
}

int BuiltinStructCount() { return 40; }
// Works before linking too, but the definition then shows no members.
StructDef* BuiltinStructAt(int i) { return i >= 0 && i < 40 ? &Chain().defs[i] : nullptr; }
int BuiltinStructDataTotal(int i) {
  return i >= 0 && i < 40 ? modeldata::kBuiltinStructSource[i].Total : 0;
}
// Goes by address, so a copy of a built-in definition does not count as one.
bool IsBuiltinStructDef(const StructDef* def) {
  const BuiltinChain& c = Chain();
  return def >= &c.defs[0] && def < &c.defs[40];
}

StructMember* FindStructMember(const StructDef* def, int number) {
  for (StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next)
    if (m->ElemNum == number) return m;
  return nullptr;
}

// Instances.
namespace {

// Which instances hold which names as unresolved text, so that creating a
// block need not look at every other block. Every change to a slot goes
// through InstanceSlot, which marks the instance; marked instances are
// looked at again before the next question.
struct UnresolvedTextIndex {
  // Instances whose slots may have changed since the last Refresh.
  std::unordered_set<PBInstance*> touched;
  PBInstance* last = nullptr;  // the last one marked, to skip repeats cheaply
  // The names last counted for each instance, kept so that Unindex can take back exactly those.
  std::unordered_map<PBInstance*, std::vector<std::string>> names_of;
  // Counts slots, not instances. An entry is erased when it reaches zero, so its mere presence
  // answers the question.
  std::unordered_map<std::string, int> count_of;

  void Touch(PBInstance* inst) {
    if (inst == last) return;
    touched.insert(inst);
    last = inst;
  }
  // A name held in two slots is listed twice and so is taken off twice.
  void Unindex(PBInstance* inst) {
    auto it = names_of.find(inst);
    if (it == names_of.end()) return;
    for (const std::string& n : it->second)
      if (auto c = count_of.find(n); c != count_of.end() && --c->second == 0) count_of.erase(c);
    names_of.erase(it);
  }
  // Must run before the instance is deleted, or the next Refresh would read freed memory.
  void Forget(PBInstance* inst) {
    touched.erase(inst);
    if (last == inst) last = nullptr;
    Unindex(inst);
  }
  // Slots are read here and not in Touch, because Touch runs before the caller has written through
  // the pointer it gets. For the same reason a slot pointer kept across a Refresh must be asked
  // for again before writing, or the change goes unseen.
  void Refresh() {
    for (PBInstance* inst : touched) {
      // The old names go first, so that an instance looked at again is not counted twice.
      Unindex(inst);
      std::vector<std::string> names;
      for (int i = 0; i < inst->SlotCount && i < kMaxInstanceSlots; ++i) {
        const SymbolRef& r = inst->Slots[i].Ref;
        // Unresolved text is a constant of type 0 or string in a slot without a symbol.
        if (r.SymbolPtr || !r.ConstPtr || (r.ConstType != 0 && r.ConstType != TYPE_STRING)) continue;
        const char* text = static_cast<const char*>(r.ConstPtr);
        const std::size_t n = strnlen(text, kSymbolNameSize);
        // Text that fills the whole name size has no room for a terminator and cannot be a
        // symbol's name.
        if (n == 0 || n == static_cast<std::size_t>(kSymbolNameSize)) continue;
        names.emplace_back(text, n);
        ++count_of[names.back()];
      }
      if (!names.empty()) names_of.emplace(inst, std::move(names));
    }
    touched.clear();
    // Has to be reset together with the set. Otherwise Touch would skip the same instance next
    // time and its change would be lost.
    last = nullptr;
  }
};

// Never destroyed: instances are still deleted while the library unloads.
UnresolvedTextIndex& TextIndex() {
  static auto* index = new UnresolvedTextIndex;
  return *index;
}

}  // namespace

bool AnyInstanceHoldsUnresolvedText(const char* name) {
  if (!name || !name[0]) return false;
  UnresolvedTextIndex& index = TextIndex();
  index.Refresh();
  return index.count_of.count(name) != 0;
}

// Finds the slot for an offset or makes an empty one. Null means that the offset does not fit the
// parameter area or that all slots are taken. Use FindInstanceSlot to look without creating.
SymbolRef* InstanceSlot(PBInstance* inst, int offset) {
  if (!inst || offset < 0 || offset + kSymbolRefImageSize > kParamDataSize) return nullptr;
  TextIndex().Touch(inst);
  // Slots are mostly asked for in the order they were made: the last one
  // given and the one after it are tried first.
  for (int i = inst->SlotLast, k = 0; k < 2; ++i, ++k)
    if (i >= 0 && i < inst->SlotCount && i < kMaxInstanceSlots && inst->Slots[i].Offset == offset) {
      inst->SlotLast = static_cast<std::int16_t>(i);
      return &inst->Slots[i].Ref;
    }
  // They are made in rising offset order: one above every offset held
  // needs no search.
  int top = inst->SlotTop;
  // SlotTop is one above the highest offset held, and counts only while SlotTopCount still equals
  // SlotCount. With offsets 0, 20 and 40 held it is 41: a request for 60 skips the search, while
  // one for 30 searches all three, finds nothing and leaves the top at 41.
  if (inst->SlotTopCount != inst->SlotCount || offset < top) {
    top = 0;
    for (int i = 0; i < inst->SlotCount; ++i) {
      if (inst->Slots[i].Offset == offset) {
        inst->SlotLast = static_cast<std::int16_t>(i);
        return &inst->Slots[i].Ref;
      }
      top = std::max(top, inst->Slots[i].Offset + 1);
    }
  }
  if (inst->SlotCount >= kMaxInstanceSlots) return nullptr;
  PBInstance::Slot& s = inst->Slots[inst->SlotCount++];
  s.Offset = static_cast<std::int16_t>(offset);
  s.Ref = SymbolRef{};
  inst->SlotTop = static_cast<std::int16_t>(std::max(top, offset + 1));
  inst->SlotTopCount = inst->SlotCount;
  inst->SlotLast = static_cast<std::int16_t>(inst->SlotCount - 1);
  return &s.Ref;
}

// Neither makes a slot nor marks the instance. Null means that nothing has been put at this offset
// yet.
const SymbolRef* FindInstanceSlot(const PBInstance* inst, int offset) {
  if (!inst) return nullptr;
  for (int i = 0; i < inst->SlotCount; ++i)
    if (inst->Slots[i].Offset == offset) return &inst->Slots[i].Ref;
  return nullptr;
}

// Points to two bytes in little-endian order, which may be unaligned; ReadInstanceWord and
// WriteInstanceWord do the conversion.
unsigned char* InstanceWord(PBInstance* inst, int offset) {
  if (!inst || offset < 0 || offset + 2 > kParamDataSize) return nullptr;
  return inst->Data + offset;
}

// An offset outside the area reads as 0, the same as a cleared word.
std::int16_t ReadInstanceWord(const PBInstance* inst, int offset) {
  if (!inst || offset < 0 || offset + 2 > kParamDataSize) return 0;
  return le::GetS16(inst->Data + offset);
}

void WriteInstanceWord(PBInstance* inst, int offset, std::int16_t v) {
  if (!inst || offset < 0 || offset + 2 > kParamDataSize) return;
  le::Put16(inst->Data + offset, static_cast<std::uint16_t>(v));
}

const SymbolRef* RowSlot(const PBInstance* inst, const PBV& row) { return FindInstanceSlot(inst, row.FieldOffset); }

std::int16_t RowWord(const PBInstance* inst, const PBV& row) { return ReadInstanceWord(inst, row.FieldOffset); }

// A symbol takes precedence: a slot holding both a symbol and a constant counts as a reference.
bool SlotHoldsConstant(const SymbolRef* slot) { return slot && slot->ConstPtr && !slot->SymbolPtr; }

bool SlotHoldsReference(const SymbolRef* slot) { return slot && slot->SymbolPtr; }

PBInstance* NewInstance() {
  PBInstance* p = new (std::nothrow) PBInstance;
  // All zero is the valid empty state: no slots, no comment, no private table, and a slot top that
  // agrees with the count.
  if (p) std::memset(p, 0, sizeof *p);
  return p;
}

// Releases what the instance owns but does not unhook it, so the caller must clear any pointer
// that still leads to it.
void DeleteInstance(PBInstance* inst) {
  if (!inst) return;
  TextIndex().Forget(inst);
  for (int i = 0; i < inst->SlotCount && i < kMaxInstanceSlots; ++i) ReleaseSymbolRefData(inst->Slots[i].Ref);
  std::free(inst->Comment);
  DeletePrivateTable(inst->Tab);
  delete inst;
}

void WriteInstanceHeaderImage(const PBInstance& inst, unsigned char* out) {
  std::memset(out, 0, kInstanceHeaderSize);
  le::PutText(out, inst.Name, kSymbolNameSize);
  le::Put16(out + 32, inst.FuncType);
  le::Put16(out + 34, inst.Page);
  le::Put16(out + 36, inst.X);
  le::Put16(out + 38, inst.Y);
  le::Put16(out + 40, inst.Finished);
  le::Put16(out + 42, inst.Selected);
  le::Put16(out + 44, inst.JustGotosLeft);
  le::Put16(out + 46, inst.Res3);
  le::Put32(out + 48, inst.Comment ? 1 : 0);
  // The place of the Next link, which is not stored; the reader sets it to null.
  le::Put32(out + 52, 0);
  le::Put16(out + 56, inst.SelectedGoto);
  le::Put16(out + 58, inst.NumGotos);
  le::Put16(out + 60, inst.LineMask);
  std::memcpy(out + 62, inst.Reserved, 72);
}

// A short image leaves the instance and has_comment untouched. Comment itself is not set; the mark
// only says that there was one.
bool ReadInstanceHeaderImage(std::span<const unsigned char> image, PBInstance& inst, bool* has_comment) {
  if (image.size() < static_cast<std::size_t>(kInstanceHeaderSize)) return false;
  const unsigned char* in = image.data();
  le::GetText(in, inst.Name, kSymbolNameSize);
  inst.FuncType = le::GetS16(in + 32);
  inst.Page = le::GetS16(in + 34);
  inst.X = le::GetS16(in + 36);
  inst.Y = le::GetS16(in + 38);
  inst.Finished = le::GetS16(in + 40);
  inst.Selected = le::GetS16(in + 42);
  inst.JustGotosLeft = le::GetS16(in + 44);
  inst.Res3 = le::GetS16(in + 46);
  if (has_comment) *has_comment = le::Get32(in + 48) != 0;
  inst.Next = nullptr;
  inst.SelectedGoto = le::GetS16(in + 56);
  inst.NumGotos = le::GetS16(in + 58);
  inst.LineMask = le::GetS16(in + 60);
  std::memcpy(inst.Reserved, in + 62, 72);
  return true;
}

// Returns null for a missing table or lack of memory.
PrivateTable* NewPrivateTable(const PBV* table) {
  if (!table) return nullptr;
  int n = 0;
  while (table[n].Name[0]) ++n;
  PrivateTable* t = new (std::nothrow) PrivateTable{};
  if (!t) return nullptr;
  t->Rows = new (std::nothrow) PBV[n + 1];
  if (!t->Rows) {
    delete t;
    return nullptr;
  }
  // The end row is copied too, since searches stop at its empty name: five rows make six copies
  // and a Count of 5.
  for (int i = 0; i <= n; ++i) t->Rows[i] = table[i];
  t->Count = n;
  return t;
}

// Each part is released the way it was made: the texts and their list with free, the rows with
// delete[].
void DeletePrivateTable(PrivateTable* t) {
  if (!t) return;
  for (int i = 0; i < t->TextCount; ++i) std::free(t->Texts[i]);
  std::free(t->Texts);
  delete[] t->Rows;
  delete t;
}

// Gives a zeroed text that lives as long as the table and is freed with it. The size has to
// include the terminator.
char* PrivateTableText(PrivateTable* t, std::size_t size) {
  // The result goes into a separate variable because a failed realloc leaves the old list valid
  // and still needed.
  char** grown = static_cast<char**>(std::realloc(t->Texts, sizeof(char*) * (t->TextCount + 1)));
  if (!grown) return nullptr;
  t->Texts = grown;
  char* text = static_cast<char*>(std::calloc(1, size));
  if (!text) return nullptr;
  // Counted only once the text exists, so a failure above leaves the table consistent.
  t->Texts[t->TextCount++] = text;
  return text;
}

namespace {
// Walks a layout, calling plain(offset, count) and slot(offset) for what
// fits the area; false when a triple had to be skipped.
template <typename Plain, typename SlotFn>
bool WalkLayout(const std::int16_t* layout, Plain plain, SlotFn slot) {
  bool ok = true;
  // A layout is a row of triples (kind, offset, count) ended by kind 0, with at most 64 read. For
  // kind 1 the count is in bytes, for kind 2 in references: {1, 0, 4, 2, 4, 2, 0} calls plain(0,
  // 4), then slot(4) and slot(4 + kSymbolRefImageSize). A triple that does not fit is skipped and
  // the rest still run.
  for (int i = 0; layout && layout[i] != 0 && i < 3 * 64; i += 3) {
    const int kind = layout[i], offset = layout[i + 1], count = layout[i + 2];
    if (kind == 1) {
      if (offset < 0 || count < 0 || offset + count > kParamDataSize) {
        ok = false;
        continue;
      }
      plain(offset, count);
    } else if (kind == 2) {
      if (offset < 0 || count < 0 || offset + kSymbolRefImageSize * count > kParamDataSize) {
        ok = false;
        continue;
      }
      for (int k = 0; k < count; ++k) slot(offset + kSymbolRefImageSize * k);
    }
  }
  return ok;
}
}  // namespace

// Bytes the layout does not cover are written as zero. False means that a triple was skipped,
// though the rest of the image is filled.
bool WriteParameterImage(const PBInstance& inst, const std::int16_t* layout, unsigned char* out) {
  std::memset(out, 0, kParamDataSize);
  return WalkLayout(
      layout, [&](int offset, int count) { std::memcpy(out + offset, inst.Data + offset, count); },
      [&](int offset) {
        const SymbolRef* r = FindInstanceSlot(&inst, offset);
        // A slot that was never made is written as an empty reference, so writing does not add
        // slots to the instance.
        const SymbolRef empty{};
        WriteSymbolRefImage(r ? *r : empty, out + offset);
      });
}

// Meant for an instance whose slots own nothing yet, since references are overwritten without
// being released. The marks array, if given, needs room for kMaxInstanceSlots entries, filled in
// layout order.
bool ReadParameterImage(std::span<const unsigned char> image, const std::int16_t* layout,
                        PBInstance& inst, SymbolRefMarks* marks) {
  if (image.size() < static_cast<std::size_t>(kParamDataSize)) return false;
  const unsigned char* in = image.data();
  int n = 0;
  return WalkLayout(
      layout, [&](int offset, int count) { std::memcpy(inst.Data + offset, in + offset, count); },
      [&](int offset) {
        SymbolRef* r = InstanceSlot(&inst, offset);
        SymbolRefMarks m;
        if (r) ReadSymbolRefImage(image.subspan(offset, kSymbolRefImageSize), *r, &m);
        if (marks && n < kMaxInstanceSlots) marks[n] = m;
        // Counts on even when no slot could be made, so that marks keep their position in the
        // layout.
        ++n;
      });
}
