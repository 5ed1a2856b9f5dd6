/*
 * Turns reference text such as name[index].member.member2 into a SymbolRef and back, and derives
 * its type, size and use counts. ParseSymbolRef looks the name up and stores members as element
 * numbers, so the other methods find them again through the struct definition of the symbol's
 * type. An index becomes a nested SymbolRef that holds either a symbol or a constant buffer, and
 * parsing, formatting and counting recurse into it. A null SymbolPtr marks a constant or a
 * reference that did not resolve, so it is tested before the symbol is used.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <corvala/cnum.h>
#include <kxmodel/constants.h>
#include <kxmodel/program.h>

namespace {

constexpr std::size_t kMaxRefText = 140;
constexpr std::size_t kMaxRefName = 86;

// A null definition skips the loop and gives null, so callers can pass the result of FindStructDef
// unchecked.
StructMember* MemberByName(const StructDef* def, const char* name) {
  for (StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next)
    if (NameCompare(m->Name, name) == 0) return m;
  return nullptr;
}

// Stops at zero, so removing a use more often than it was added cannot make the count negative.
void CountOne(std::int16_t& count, int add) {
  if (add)
    ++count;
  else if (count > 0)
    --count;
}

}  // namespace

void TProgram::ParseSymbolRef(const char* text, SymbolRef* out, const SymbolKindMask* kinds, int* type_out) {
  if (type_out) *type_out = -1;
  // The fields are overwritten, not freed, so a ref that still owns an index must be released
  // before it is parsed into again.
  out->StructMemNum = 0;
  out->ConstPtr = nullptr;
  out->ConstType = 0;
  out->ArrayIndex = nullptr;
  out->SymbolPtr = nullptr;
  if (!text) return;

  char copy[kMaxRefText + 1];
  std::size_t n = 0;
  // Longer text is cut at 140 characters. The buffers below have the same size as the copy, which
  // is why the plain strcpy calls fit.
  for (; text[n] && n < kMaxRefText; ++n) copy[n] = text[n];
  copy[n] = 0;

  char name[kMaxRefText + 1] = "";
  char index[kMaxRefText + 1] = "";
  char member[kMaxRefText + 1] = "";
  char member2[kMaxRefText + 1] = "";
  bool has_index = false;
  char* bracket = std::strchr(copy, '[');
  // A bracket with nothing after it is not taken as an index and stays in the text that is split
  // at the dots.
  if (bracket && bracket[1]) {
    has_index = true;
    *bracket = 0;
    std::strcpy(name, copy);
    char* close = std::strchr(bracket + 1, ']');
    if (close) *close = 0;
    std::strcpy(index, bracket + 1);
    if (close) SplitDottedName(close + 1, member, member2, nullptr);
  } else {
    SplitDottedName(copy, name, member, member2);
  }
  if (!name[0]) return;
  if (std::strlen(name) > kMaxRefName) return;

  if (has_index) {
    SymbolRef* idx = static_cast<SymbolRef*>(std::calloc(1, sizeof(SymbolRef)));
    if (!idx) return;
    out->ArrayIndex = idx;
    const SymbolKindMask numbers{0x3E, 0, -1, 0};
    // The index goes through the same parser with its own kind mask, so it may be a symbol with an
    // index of its own.
    ParseSymbolRef(index, idx, &numbers, nullptr);
    if (!idx->SymbolPtr) {
      // An index that is neither a symbol nor accepted by CheckDigits leaves SymbolPtr null, but
      // ArrayIndex stays allocated and belongs to the caller.
      if (CheckDigits(index) != 0) return;
      const std::size_t len = std::strlen(index) + 1;
      // At least 8 bytes, because FormatSymbolRef may read a double from this buffer. The text "7"
      // needs 2 bytes and still gets 8.
      char* buf = static_cast<char*>(std::calloc(len < 8 ? 8 : len, 1));
      if (!buf) return;
      std::memcpy(buf, index, len);
      idx->ConstPtr = buf;
      const int t = ClassifyNumber(index, buf);
      if (t != 0) idx->ConstType = static_cast<std::int16_t>(t);
    }
  }

  // Bounds are checked for constant indexes and start at 1: with an ArraySize of 10, 1 to 10 pass
  // while 0 and 11 clear the symbol. A symbol used as index has no value here and is let through.
  auto check_index = [&]() {
    SymbolRef* idx = out->ArrayIndex;
    if (!out->SymbolPtr || !has_index || !idx || idx->SymbolPtr) return;
    const char* digits = index[0] == '\'' ? index + 1 : index;
    const long v = std::strtol(digits, nullptr, 10);
    if (v < 1 || v > out->SymbolPtr->ArraySize) {
      out->SymbolPtr = nullptr;
      if (type_out) *type_out = -1;
      std::free(idx->ConstPtr);
      idx->ConstPtr = nullptr;
    }
  };
  // A member path is looked up with every kind admitted and is not checked
  // against the array bound, except where a second member is ignored.
  if (member[0]) {
    if (std::strlen(member) > kMaxRefName) return;
    Symbol* s = FindSymbolOfKinds(name, kAllKinds);
    if (!s || !s->IsStructType) return;
    StructMember* m = MemberByName(FindStructDef(s->Type), member);
    if (!m) return;
    out->SymbolPtr = s;
    out->StructMemNum = m->ElemNum;
    if (type_out) *type_out = m->Type;
    if (!member2[0]) {
      out->Struct2MemNum = 0;
      return;
    }
    if (StructDef* def2 = FindStructDef(m->Type)) {
      StructMember* m2 = MemberByName(def2, member2);
      if (!m2) {
        // The symbol and type were already stored for the first member, so both are withdrawn when
        // the second is not found.
        if (type_out) *type_out = -1;
        out->SymbolPtr = nullptr;
        return;
      }
      out->Struct2MemNum = m2->ElemNum;
      if (type_out) *type_out = m2->Type;
      return;
    }
    out->Struct2MemNum = 0;
    check_index();
    return;
  }

  out->SymbolPtr = FindSymbolOfKinds(name, kinds ? *kinds : kAllKinds);
  if (out->SymbolPtr && type_out) *type_out = out->SymbolPtr->Type;
  // Must follow the lookup, since the bound comes from the symbol found.
  check_index();
}

void TProgram::FormatSymbolRef(char* out, std::size_t out_size, SymbolRef* ref) {
  if (!out || out_size == 0) return;
  out[0] = 0;
  if (!ref || !ref->SymbolPtr) return;
  Symbol* s = ref->SymbolPtr;
  if (!s->Name[0]) {
    // Formatting can change the ref: a symbol with an empty name is detached from it.
    ref->SymbolPtr = nullptr;
    return;
  }
  std::snprintf(out, out_size, "%s", s->Name);
  auto append = [&](const char* text) {
    const std::size_t used = std::strlen(out);
    // Text that does not fit is cut at out_size, and nothing is added once the buffer is full.
    if (used + 1 < out_size) std::snprintf(out + used, out_size - used, "%s", text);
  };
  if (s->ArraySize != 0 && ref->ArrayIndex) {
    SymbolRef* idx = ref->ArrayIndex;
    char buf[160] = "";
    if (idx->SymbolPtr) {
      char inner[140];
      FormatSymbolRef(inner, sizeof inner, idx);
      std::snprintf(buf, sizeof buf, "[%s]", inner);
    } else if (idx->ConstPtr) {
      // The stored type decides how many bytes are read from the buffer. A type not listed leaves
      // buf empty, so the reference prints without an index.
      switch (idx->ConstType) {
        case TYPE_SMALLINTEGER: {
          std::int16_t v;
          std::memcpy(&v, idx->ConstPtr, 2);
          std::snprintf(buf, sizeof buf, "[%d]", v);
          break;
        }
        case TYPE_INTEGER: case TYPE_MAILBOX: {
          std::int32_t v;
          std::memcpy(&v, idx->ConstPtr, 4);
          std::snprintf(buf, sizeof buf, "[%ld]", static_cast<long>(v));
          break;
        }
        case TYPE_SMALLNUMBER: {
          float v;
          std::memcpy(&v, idx->ConstPtr, 4);
          std::snprintf(buf, sizeof buf, "[%s]", cnum::FormatGeneral(static_cast<double>(v), 6).c_str());
          break;
        }
        case TYPE_NUMBER: {
          double v;
          std::memcpy(&v, idx->ConstPtr, 8);
          std::snprintf(buf, sizeof buf, "[%s]", cnum::FormatGeneral(v, 6).c_str());
          break;
        }
        default:
          break;
      }
    }
    append(buf);
  }
  if (ref->StructMemNum) {
    StructDef* def = FindStructDef(s->Type);
    StructMember* m = FindStructMember(def, ref->StructMemNum);
    // An unknown member ends the text after the part already written.
    if (!m) return;
    append(".");
    append(m->Name);
    if (IsStructureType(m->Type) && ref->Struct2MemNum > 0) {
      StructMember* m2 = FindStructMember(FindStructDef(m->Type), ref->Struct2MemNum);
      if (!m2) return;
      append(".");
      append(m2->Name);
    }
  }
}

// The ref itself must not be null. A constant gives its ConstType with size 1, and an unknown
// member gives -1, also with size 1. The index plays no part in the result.
int TProgram::SymbolRefType(const SymbolRef* ref, int* size_out) {
  int dummy = 1;
  int& size = size_out ? *size_out : dummy;
  size = 1;
  if (!ref->SymbolPtr) return ref->ConstType;
  const Symbol* s = ref->SymbolPtr;
  if (!ref->StructMemNum) {
    size = s->Size;
    return s->Type;
  }
  StructMember* m = FindStructMember(FindStructDef(s->Type), ref->StructMemNum);
  if (!m) return -1;
  if (ref->Struct2MemNum > 0 && IsStructureType(m->Type)) {
    StructMember* m2 = FindStructMember(FindStructDef(m->Type), ref->Struct2MemNum);
    if (!m2) return -1;
    size = m2->Size;
    return m2->Type;
  }
  size = m->Size;
  return m->Type;
}

// Adding and removing take the same path, so a pair of calls on an unchanged ref balances. With
// two members the count goes to the second one, not to the first. A result of -1 comes after the
// symbol and its index have been counted.
int TProgram::CountSymbolRef(const SymbolRef* ref, int add) {
  if (!ref || ref->ConstPtr || !ref->SymbolPtr) return 0;
  CountOne(ref->SymbolPtr->RefCnt, add);
  // A variable used as an index is in use as well.
  if (ref->ArrayIndex) CountSymbolRef(ref->ArrayIndex, add);
  if (!ref->StructMemNum) return 0;
  StructMember* m = FindStructMember(FindStructDef(ref->SymbolPtr->Type), ref->StructMemNum);
  if (!m) return -1;
  if (!ref->Struct2MemNum) {
    CountOne(m->RefCnt, add);
    return 0;
  }
  if (!IsStructureType(m->Type)) return -1;
  StructMember* m2 = FindStructMember(FindStructDef(m->Type), ref->Struct2MemNum);
  if (!m2) return -1;
  CountOne(m2->RefCnt, add);
  return 0;
}
