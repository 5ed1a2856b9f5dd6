// Symbol dictionary, system segment and type descriptors.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace kxc {

State::State() { InitTables(*this); }

State::~State() { DictClear(*this); }

int kKindDescriptorFree(const std::string& d);

// Frees what the entry owns: its member list, its values and the initialiser elements. It does not
// follow next, so deleting one entry leaves its siblings alone, and def is only borrowed from the
// struct definition that owns it.
Entry::~Entry() {
  FreeList(list);
  FreeList(values);
  if (init)
    for (Entry* e : init->elems) FreeList(e);
}

Entry* NewEntry() { return new Entry(); }

// The link is read before the delete because the node is gone afterwards. Nested lists are freed
// by recursion through the destructor.
void FreeList(Entry* e) {
  while (e) {
    Entry* n = e->next;
    delete e;
    e = n;
  }
}

// Copies the descriptive fields only. next, list, values and init are not carried over, so the two
// entries never free the same children; def is shared, so the definition must outlive the copy.
Entry* CopyEntry(const Entry* src) {
  Entry* e = new Entry();
  e->name = src->name;
  e->kind = src->kind;
  e->segment = src->segment;
  e->offset = src->offset;
  e->size = src->size;
  e->flags = src->flags;
  e->count = src->count;
  e->elemKind = src->elemKind;
  e->elemSize = src->elemSize;
  e->def = src->def;
  return e;
}

int SetName(Entry* e, std::string_view name) {
  if ((int)name.size() > kMaxName) return E_VariableNameTooLong;
  e->name.assign(name);
  return 0;
}

// Linear probing from the hashed slot. Masking works only while the slot count is a power of two,
// and the loop ends only because Insert always leaves some slots empty.
Entry* NameTable::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
    Entry* e = slots_[i];
    if (!e) return nullptr;
    if (e->name == name) return e;
  }
}

bool NameTable::Insert(Entry* e) {
  // Keeps the table at most 70% full. With 64 slots the 45th insert gives 450 > 448 and doubles it
  // to 128; an empty table starts at 64.
  if ((count_ + 1) * 10 > slots_.size() * 7) Grow(std::max<size_t>(64, slots_.size() * 2));
  size_t mask = slots_.size() - 1;
  size_t i = Hash(e->name) & mask;
  for (; slots_[i]; i = (i + 1) & mask)
    if (slots_[i]->name == e->name) return false;
  slots_[i] = e;
  ++count_;
  return true;
}

// Doubles from 64 until the entries fit the same 70% limit: 100 entries need 256 slots, since 128
// * 7 = 896 is below 1000. It never shrinks the table.
void NameTable::Reserve(size_t entries) {
  size_t slots = 64;
  while (slots * 7 < entries * 10) slots *= 2;
  if (slots > slots_.size()) Grow(slots);
}

void NameTable::Grow(size_t slots) {
  std::vector<Entry*> old;
  old.swap(slots_);
  slots_.assign(slots, nullptr);
  size_t mask = slots - 1;
  for (Entry* e : old) {
    if (!e) continue;
    // Every slot index depends on the mask, so all entries must be placed anew. Names are already
    // unique here, so no comparison is needed.
    size_t i = Hash(e->name) & mask;
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = e;
  }
}

// Drops the pointers without deleting the entries; DictClear collects them first for that reason.
void NameTable::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

// On success the dictionary owns the entry; on an error the caller still does and must delete it.
// The name must not change after insertion, because it decides the slot.
int DictInsert(State& cs, Entry* e) {
  if (e->name.empty()) {
    // "~_" and the counter as 36 decimal digits with leading zeros
    char buf[38];
    buf[0] = '~';
    buf[1] = '_';
    unsigned long long n = cs.anonCounter++;
    // Digits are filled from the right, so a counter of 12 gives "~_", 34 zeros and "12".
    for (int i = 37; i >= 2; --i) {
      buf[i] = char('0' + n % 10);
      n /= 10;
    }
    e->name.assign(buf, sizeof buf);
  }
  if ((int)e->name.size() > kMaxName) return E_VariableNameTooLong;
  if (!cs.dict.Insert(e)) return E_IdentifierAlreadyDefined;
  return 0;
}

int DictFind(State& cs, std::string_view name, Entry** out) {
  Entry* e = cs.dict.Find(name);
  if (!e) return E_IdentifierNotFound;
  *out = e;
  return 0;
}

int FindMember(Entry* head, std::string_view name, Entry** out) {
  for (Entry* e = head; e; e = e->next)
    if (e->name == name) {
      *out = e;
      return 0;
    }
  return E_IdentifierNotFound;
}

// On success the owner's destructor frees the member. Members are kept in the order they are
// added, which is the order Describe later emits them.
int AddMember(Entry* owner, Entry* m) {
  switch (owner->kind) {
    case K_DLL: case K_FUNCTION: case K_DLL32: case K_WINDLL: case K_IMPORT:
    case K_DLLROOT: case K_STRUCTDEF: case K_LIBRARY:
      break;
    default:
      return E_CompilerErrorType1Code8;
  }
  // Walking the address of each link lets an empty list and a tail append share the same code.
  Entry** p = &owner->list;
  while (*p) {
    if ((*p)->name == m->name) return E_IdentifierDeclaredPreviouslyDefined;
    p = &(*p)->next;
  }
  m->next = nullptr;
  *p = m;
  return 0;
}

// Searches the current function's list, then the dictionary, then the list of the "dll" entry, so
// a local name hides a global one. Read *out only when 0 is returned, since a rejected upper-case
// match may already have been stored there.
int LookupName(State& cs, std::string_view name, Entry** out) {
  if (cs.currentFunction && FindMember(cs.currentFunction->list, name, out) == 0) return 0;
  int r = DictFind(cs, name, out);
  if (r != E_IdentifierNotFound) return r;
  Entry* root;
  if (DictFind(cs, "dll", &root) != 0) return E_IdentifierNotFound;
  if (FindMember(root->list, name, out) == 0) return 0;
  // A library is entered under its name in upper case and named as written.
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper != name && FindMember(root->list, upper, out) == 0 && (*out)->kind == K_LIBRARY) return 0;
  return E_IdentifierNotFound;
}

namespace {

bool ParseIndexText(std::string_view s, long* v) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  long x = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    x = x * 10 + (s[i] - '0');
    // Clamping after each digit keeps a long digit string from overflowing.
    if (x > 1000000) x = 1000000;
  }
  *v = neg ? -x : x;
  return true;
}

}  // namespace

// Walks a path such as a[3].b, adding offsets while the segment stays that of the first name. If a
// is at 100 with 5 elements in 60 bytes and b lies at 4, the result is 100 + 2 * 12 + 4 = 128. The
// outputs are written only on success.
int ResolveQualifiedName(State& cs, std::string_view text, uint16_t* seg, uint16_t* off, int* kind, int* size) {
  size_t i = text.find_first_of(".[");
  if (i == std::string_view::npos) i = text.size();
  if (i > (size_t)kMaxCombinedName) return E_VariableNameTooLong;
  Entry* cur;
  KX_TRY(LookupName(cs, text.substr(0, i), &cur));
  uint16_t s = (uint16_t)cur->segment;
  uint32_t o = cur->offset;
  int k = cur->kind;
  int sz = cur->size;
  while (i < text.size()) {
    if (text[i] == '[') {
      size_t j = text.find(']', i + 1);
      if (j == std::string_view::npos) return E_RightSquareBracketExpected;
      std::string_view sub = text.substr(i + 1, j - i - 1);
      if (cur->kind != K_ARRAY && cur->kind != K_STRUCTARRAY) return E_AttemptUseSubscriptNonArrayVariable;
      if (sub.size() > 31) return E_ConstantArraySubscriptExpectedButNon;
      long v;
      if (!ParseIndexText(sub, &v)) return E_ConstantArraySubscriptExpectedButNon;
      int n = cur->count;
      // Subscripts run from 1 to count. The two failures have separate codes: above the count is
      // too large, zero or negative is out of bounds.
      if (v > n) return E_ArraySubscriptTooLarge;
      if (v < 1) return E_ArraySubscriptOutBounds;
      int esz = n ? cur->size / n : 0;
      o += (uint32_t)(v - 1) * esz;
      sz = esz;
      i = j + 1;
      if (i >= text.size()) {
        // The path ends on an element, so report the element's kind rather than the array's.
        k = cur->kind == K_ARRAY ? (int)cur->elemKind : (int)K_STRUCT;
        break;
      }
      // Only a member may follow a bracket, so a[1][2] is rejected here.
      if (text[i] != '.') return E_InvalidDataAfterRightBracket;
      if (cur->kind != K_STRUCTARRAY) return E_AttemptAccessStructureFieldNonStructure;
    }
    // member part
    size_t j = text.find_first_of(".[", i + 1);
    if (j == std::string_view::npos) j = text.size();
    std::string_view name = text.substr(i + 1, j - i - 1);
    if (name.size() > (size_t)kMaxCombinedName) return E_VariableNameTooLong;
    Entry* def;
    if (cur->kind == K_STRUCT || cur->kind == K_STRUCTARRAY)
      def = cur->def;
    else
      return E_AttemptAccessStructureFieldNonStructure;
    if (!def) return E_AttemptAccessStructureFieldNonStructure;
    Entry* m;
    KX_TRY(FindMember(def->list, name, &m));
    // Member offsets count from the start of their structure, so they add to the base reached so
    // far.
    o += m->offset;
    cur = m;
    k = m->kind;
    sz = m->size;
    i = j;
  }
  *seg = s;
  *off = (uint16_t)o;
  *kind = k;
  *size = sz;
  return 0;
}

void DictClear(State& cs) {
  std::vector<Entry*> all;
  all.reserve(cs.dict.size());
  // The pointers are gathered before the table is emptied, so it never holds deleted entries.
  cs.dict.ForEach([&](Entry* e) { all.push_back(e); });
  cs.dict.Clear();
  for (Entry* e : all) delete e;
  cs.loose.clear();
  cs.anonCounter = 0;
  cs.constants.clear();
  cs.constants.shrink_to_fit();
  cs.constPool.Clear();
}

// ---- system segment ------------------------------------------------------------

namespace {

struct SysVar {
  const char* name;
  int kind;
  int size;
};

// The order fixes the layout: each offset is the sum of the sizes before it, putting CurrGotoLabel
// at 24 and the end at 42.
const SysVar kSystemVars[] = {
    {"Line", K_SMALLINT, 2},       {"Error", K_SMALLINT, 2},     {"Time", K_DATENUMBER, 4},
    {"SysInfo", K_REALADDR, 4},    {"EventLabel", K_LABELVAR, 4}, {"CurrLabel", K_LABELVAR, 4},
    {"LastLabel", K_LABELVAR, 4},  {"CurrGotoLabel", K_LABELVAR, 4}, {"LastGotoLabel", K_LABELVAR, 4},
    {"LastEvent", K_INTEGER, 4},   {"TargetLabel", K_LABELVAR, 4}, {"HandleErr", K_SMALLINT, 2},
};

const SysVar kProgramRecord[] = {
    {"ProgID", K_STRING, 32},      {"ProgPath", K_STRING, 48},    {"ProgComment", K_STRING, 48},
    {"StatPath", K_STRING, 48},    {"StatMonths", K_SMALLINT, 2}, {"HangupSecs", K_SMALLINT, 2},
    {"Enabled", K_SMALLINT, 2},    {"MiscString1", K_STRING, 32}, {"MiscString2", K_STRING, 32},
    {"MiscPath1", K_STRING, 48},   {"MiscPath2", K_STRING, 48},   {"MiscInteger1", K_INTEGER, 4},
    {"MiscInteger2", K_INTEGER, 4},
};

// Must equal the sum of the sizes in kProgramRecord; BuildSystemSegment checks this and fails if
// they differ.
constexpr int kProgramRecordSize = 350;
constexpr int kMinSystemSegment = 468;

}  // namespace

// Lays out segment 2, which must still be empty. Entries inserted before a failure stay with the
// dictionary; only the rejected one is deleted.
int BuildSystemSegment(State& cs) {
  cs.exports.clear();
  if (cs.seg[2].size != 0) return E_CompilerErrorType1Code16;
  int sum = 0;
  for (const SysVar& v : kSystemVars) {
    Entry* e = NewEntry();
    e->name = v.name;
    e->kind = (int16_t)v.kind;
    e->size = (uint16_t)v.size;
    e->segment = 2;
    e->offset = (uint16_t)sum;
    if (std::strcmp(v.name, "HandleErr") == 0) e->raw = 1;
    sum += v.size;
    if (int r = DictInsert(cs, e)) { delete e; return r; }
  }
  Entry* rec = NewEntry();
  rec->name = "ProgramRecord";
  rec->kind = K_STRUCTDEF;
  rec->size = kProgramRecordSize;
  rec->segment = 2;
  // The definition takes no space, so sum is not advanced and ProgramInfo gets the same offset,
  // 42.
  rec->offset = (uint16_t)sum;
  if (int r = DictInsert(cs, rec)) { delete rec; return r; }
  int msum = 0;
  for (const SysVar& m : kProgramRecord) {
    Entry* e = NewEntry();
    e->name = m.name;
    e->kind = (int16_t)m.kind;
    e->size = (uint16_t)m.size;
    // Relative to the record, not the segment: ProgramInfo.StatMonths resolves to 42 + 176 = 218.
    e->offset = (uint16_t)msum;
    msum += m.size;
    if (int r = AddMember(rec, e)) { delete e; return r; }
  }
  if (msum != rec->size) return E_CompilerErrorType1Code15;
  Entry* info = NewEntry();
  info->name = "ProgramInfo";
  info->kind = K_STRUCT;
  info->def = rec;
  info->size = rec->size;
  info->segment = 2;
  info->offset = (uint16_t)sum;
  sum += info->size;
  if (int r = DictInsert(cs, info)) { delete info; return r; }
  // Left without a name so that DictInsert generates one. It sits just past ProgramInfo, at 392.
  Entry* nameless = NewEntry();
  nameless->kind = K_LABELVAR;
  nameless->segment = 2;
  nameless->offset = (uint16_t)sum;
  if (int r = DictInsert(cs, nameless)) { delete nameless; return r; }
  // The variables end at 392, so the minimum of 468 applies.
  cs.seg[2].size = (uint16_t)(sum < kMinSystemSegment + 1 ? kMinSystemSegment : sum);
  Entry* cg;
  KX_TRY(DictFind(cs, "CurrGotoLabel", &cg));
  cs.currGotoSeg = (uint16_t)cg->segment;
  cs.currGotoOff = cg->offset;
  // Checks only that these names exist; the entries found are not used.
  for (const char* n : {"EventLabel", "CurrLabel", "LastLabel", "LastGotoLabel"}) {
    Entry* x;
    KX_TRY(DictFind(cs, n, &x));
  }
  return 0;
}

// Returns -1 for a kind that has no letter, which Describe turns into an invalid parameter type
// error.
int KindTypeLetter(int kind) {
  switch (kind) {
    case 1: case 15: case 19: case 25: case 27: return 'P';
    case 4: return 'c';
    case 6: return 'd';
    case 7: return 'D';
    case 10: return 'F';
    case 12: return 'f';
    case 17: return 'I';
    case 18: case 22: case 26: return 'S';
    case 21: return 'i';
    default: return -1;
  }
}

namespace {

// Flattens an entry into three-byte records: type letter, then size with the low byte first, so
// 300 is stored as 0x2C, 0x01. Structures add no record of their own, only those of their members,
// and the depth limit bounds the recursion.
int Describe(const Entry* e, std::string& d, int depth) {
  if (depth > 64) return E_StringConstantTooLong;
  auto add = [&](int kind, int size) -> int {
    if (kKindDescriptorFree(d) < 3) return E_StringConstantTooLong;
    int l = KindTypeLetter(kind);
    if (l < 0) return E_InvalidTypeFunctionParameter;
    d.push_back(char(l));
    d.push_back(char(size & 0xFF));
    d.push_back(char((size >> 8) & 0xFF));
    return 0;
  };
  switch (e->kind) {
    case K_ARRAY: {
      // Checks room for the whole array first, so an oversized one fails before anything is
      // appended.
      if (kKindDescriptorFree(d) < 3 * e->count) return E_StringConstantTooLong;
      if (KindTypeLetter(e->elemKind) < 0) return E_InvalidTypeFunctionParameter;
      for (int i = 0; i < e->count; ++i) KX_TRY(add(e->elemKind, e->elemSize));
      return 0;
    }
    case K_STRUCTARRAY:
      for (int i = 0; i < e->count; ++i)
        for (const Entry* m = e->def ? e->def->list : nullptr; m; m = m->next) KX_TRY(Describe(m, d, depth + 1));
      return 0;
    case K_STRUCT:
      for (const Entry* m = e->def ? e->def->list : nullptr; m; m = m->next) KX_TRY(Describe(m, d, depth + 1));
      return 0;
    default:
      return add(e->kind, e->size);
  }
}

}  // namespace

int kKindDescriptorFree(const std::string& d) { return kDescriptorBytes - (int)d.size(); }

// A DLL entry is described by its parameters in list order, any other entry by itself. The size
// includes the closing zero, so two simple parameters give 7 bytes.
int BuildTypeDescriptor(State& cs, Entry* e, uint16_t* seg, uint16_t* off, int* size) {
  std::string d;
  if (e->kind == K_DLL || e->kind == K_DLL32 || e->kind == K_WINDLL) {
    for (Entry* p = e->list; p; p = p->next) KX_TRY(Describe(p, d, 0));
  } else {
    KX_TRY(Describe(e, d, 0));
  }
  d.push_back('\0');
  *size = (int)d.size();
  return AddDataConst(cs, d.data(), d.size(), *size, seg, off);
}

// Builds a single record in the same layout from the current token, so it must run before the
// lexer moves on. A string of 5 characters gives 'S', 5, 0, 0.
int ConstantTypeDescriptor(State& cs, uint16_t* seg, uint16_t* off) {
  char letter;
  int sz;
  switch (cs.lx.token) {
    case T_CHARCONST: letter = 'c'; sz = 4; break;
    case T_FLOATCONST: letter = 'F'; sz = 8; break;
    case T_INTCONST: letter = 'I'; sz = 4; break;
    default: letter = 'S'; sz = (int)cs.lx.text.size(); break;
  }
  const char d[4] = {letter, char(sz & 0xFF), char((sz >> 8) & 0xFF), '\0'};
  return AddDataConst(cs, d, 4, 4, seg, off);
}

// Reserves size bytes but records only len of them. The bytes are copied into the pool, so callers
// may pass local buffers.
int AddDataConst(State& cs, const void* bytes, size_t len, int size, uint16_t* seg, uint16_t* off) {
  if (len > (size_t)size) return kErrConstArea;
  KX_TRY(AllocateData(cs, size, seg, off));
  cs.constants.push_back({*seg, *off, (uint32_t)len, cs.constPool.Add(bytes, len)});
  return 0;
}

// Returned pointers stay valid until the pool is cleared, because blocks are never resized;
// growing the vector moves only their owners.
const char* BytePool::Add(const void* bytes, size_t len) {
  if (len > kBlock) {  // larger than a block: a block of its own
    blocks_.emplace_back(new char[len]);
    std::memcpy(blocks_.back().get(), bytes, len);
    used_ = kBlock;  // the next bytes start a new block
    return blocks_.back().get();
  }
  if (blocks_.empty() || used_ + len > kBlock) {  // an empty constant may come first
    blocks_.emplace_back(new char[kBlock]);
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  if (len) std::memcpy(p, bytes, len);
  used_ += len;
  return p;
}

}  // namespace kxc
