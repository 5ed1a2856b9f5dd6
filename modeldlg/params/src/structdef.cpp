/*
 * Creates, edits, lists and measures structure definitions, each with a linked list of members.
 * AddStructMember and DeleteStructMemberAt change that list through the position functions and
 * then update the two-word set of types kept in the definition. Offsets and total size are sums of
 * member sizes in list order, without padding, so reordering members changes the layout. Public
 * functions that take a program use the active one when given null; lookups by type turn to the
 * built-in definitions only if there is no program at all.
 */
#include <modeldlg/structdef.h>

#include <corvala/textcopy.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <windows.h>

#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>
#include <modeldlg/paramform.h>

namespace {

TProgram* Use(TProgram* p) { return p ? p : ActiveProgram(); }

// The set spreads over two words: type 40 becomes bit 8 of the second. Negative types and those
// past the built-in range have no bit and are ignored.
void SetTypeBit(std::uint32_t set[2], int type) {
  if (type >= 0 && type < 32)
    set[0] |= 1u << type;
  else if (type >= 32 && type < kBuiltinTypeCount)
    set[1] |= 1u << (type - 32);
}

const StructDef* BuiltinDefOfType(int type) {
  for (int i = 0; i < BuiltinStructCount(); ++i)
    if (const StructDef* d = BuiltinStructAt(i); d && d->TypeNum == type) return d;
  return nullptr;
}

// When a program is given its answer is final; a null from it does not lead to a second search
// among the built-ins.
const StructDef* DefOfType(int type, TProgram* p) {
  if (p) return p->FindStructDef(type);
  return BuiltinDefOfType(type);
}

}  // namespace

StructDef* CreateStructDef(const char* name, int cant_delete, int members_invisible, TProgram* program,
                           int from_header) {
  TProgram* p = Use(program);
  if (!p || !p->Structures) return nullptr;
  char bounded[kStructNameSize];
  // Cuts the name to the stored length before the program sees it.
  ctext::CopyBounded(bounded, name);
  return p->CreateStructDef(bounded, cant_delete, members_invisible, from_header);
}

// Frees the whole chain from m onward, so a single member must be detached first. Comments come
// from the malloc family and members from new, hence the two ways of freeing.
void FreeStructMembers(StructMember* m) {
  while (m) {
    StructMember* next = m->Next;
    std::free(m->Comment);
    delete m;
    m = next;
  }
}

// Returns 0 when deleted, -1 when there is no such definition or program, and -112 when it is
// still referenced or built in. Walking by link pointer lets the first definition be unlinked like
// any other.
int DeleteStructDef(const char* name, TProgram* program) {
  TProgram* p = Use(program);
  if (!p || !p->Structures || !name) return -1;
  for (StructDef** link = &p->Structures->First; *link; link = &(*link)->NextDef) {
    StructDef* d = *link;
    if (NameCompare(d->Name, name) != 0) continue;
    if (d->RefCnt != 0) return -112;
    if (IsBuiltinStructDef(d)) return -112;  // shared by every program
    *link = d->NextDef;
    // Values are freed while the tree nodes still exist, and the pointers are cleared so that
    // freeing the tree can't meet a stale one.
    VisitPostOrder(d->VarTree, [](Symbol* s) {
      std::free(s->Variable);
      s->Variable = nullptr;
    });
    FreeTree(&d->VarTree);
    FreeStructMembers(d->FstMem);
    delete d;
    return 0;
  }
  return -1;
}

// The member comes back unlinked and belongs to the caller until it is inserted. Its element
// number is taken from a counter that only rises, so it stays distinct from list position after
// deletions.
StructMember* StructDefNewMember(const char* name, int type, int size, StructDef* def) {
  if (!def) return nullptr;
  auto* m = new (std::nothrow) StructMember{};
  if (!m) return nullptr;
  ctext::CopyBounded(m->Name, kStructNameSize, name);
  m->ElemNum = def->NextStructMemNum++;
  m->Type = static_cast<std::int16_t>(type);
  // Only strings keep a byte size here; other types store 1, and their real size comes from
  // ValueSize.
  m->Size = static_cast<std::int16_t>(type == TYPE_STRING ? size : 1);
  return m;
}

// Position counts from 0, and the member lands in front of it: in A, B, C position 2 gives A, B,
// new, C. A position equal to the length appends, and a larger one fails. On failure the list is
// unchanged and the caller still owns the member.
int InsertStructMemberBefore(int position, StructMember** head, StructMember* member) {
  if (!head || !member) return -1;
  if (!*head || position <= 0) {
    if (position < 0 && *head) return -1;
    member->Next = *head;
    *head = member;
    return 0;
  }
  StructMember* prev = *head;
  for (int i = 0; i < position - 1 && prev; ++i) prev = prev->Next;
  if (!prev) return -1;
  member->Next = prev->Next;
  prev->Next = member;
  return 0;
}

// Inserts behind the given position: in A, B position 0 gives A, new, B. An empty list accepts any
// position, even a negative one, which AddStructMember relies on.
int InsertStructMember(int position, StructMember** head, StructMember* member) {
  if (!head || !member) return -1;
  if (!*head) {
    member->Next = nullptr;
    *head = member;
    return 0;
  }
  if (position < 0) return -1;
  StructMember* at = *head;
  for (int i = 0; i < position && at; ++i) at = at->Next;
  if (!at) return -1;
  member->Next = at->Next;
  at->Next = member;
  return 0;
}

int RemoveStructMember(int position, StructMember** head) {
  if (!head || !*head || position < 0) return -1;
  StructMember** link = head;
  for (int i = 0; i < position && *link; ++i) link = &(*link)->Next;
  if (!*link) return -1;
  StructMember* gone = *link;
  *link = gone->Next;
  // Cut off from its successors first; otherwise FreeStructMembers would free the rest of the list
  // too.
  gone->Next = nullptr;
  FreeStructMembers(gone);
  return 0;
}

StructMember* StructDefMemberAt(int n, const StructDef* def) {
  if (!def || n < 0) return nullptr;
  StructMember* m = def->FstMem;
  for (int i = 0; i < n && m; ++i) m = m->Next;
  return m;
}

// Adds the type itself and, for a built-in structure, the types of its direct members; structures
// nested deeper are not opened.
int CollectStructTypes(std::uint32_t set[2], int type) {
  if (type < 0) return -1;
  SetTypeBit(set, type);
  if (type < kBuiltinTypeCount && IsStructureType(type))
    if (const StructDef* d = BuiltinDefOfType(type))
      for (const StructMember* m = d->FstMem; m; m = m->Next)
        if (m->Type < kFirstUserStructType) SetTypeBit(set, m->Type);
  return 0;
}

// Must run after the member has left the list. The bit stays set while any remaining member has
// the same type.
int UncollectStructType(std::uint32_t set[2], int type, const StructMember* first_remaining) {
  if (type < 0) return -1;
  for (const StructMember* m = first_remaining; m; m = m->Next)
    if (m->Type == type) return 0;
  if (type < 32)
    set[0] &= ~(1u << type);
  else if (type < kBuiltinTypeCount)
    set[1] &= ~(1u << (type - 32));
  return 0;
}

StructMember* AddStructMember(StructDef* def, const char* name, int type, int size) {
  StructMember* m = StructDefNewMember(name, type, size, def);
  if (!m) return nullptr;
  int count = 0;
  for (const StructMember* k = def->FstMem; k; k = k->Next) ++count;
  // Position count - 1 is the last member, so the new one goes to the end; with no members it is
  // -1, which an empty list accepts.
  InsertStructMember(count - 1, &def->FstMem, m);
  std::uint32_t set[2] = {def->Allowed1, def->Allowed2};
  CollectStructTypes(set, type);
  def->Allowed1 = set[0];
  def->Allowed2 = set[1];
  return m;
}

int DeleteStructMemberAt(StructDef* def, int position) {
  StructMember* m = StructDefMemberAt(position, def);
  if (!m) return -1;
  // Read now, because removal frees the member and the type is still needed to update the set.
  const int type = m->Type;
  if (RemoveStructMember(position, &def->FstMem) != 0) return -1;
  std::uint32_t set[2] = {def->Allowed1, def->Allowed2};
  UncollectStructType(set, type, def->FstMem);
  def->Allowed1 = set[0];
  def->Allowed2 = set[1];
  return 0;
}

// Position is padded to three digits, so 7 shows as "007". Types outside the built-in range show
// as "?", and long lines are cut to the buffer.
void FormatStructMemberLine(const StructMember* member, int position, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  if (!member) return;
  const char* type_name =
      member->Type >= 0 && member->Type < kBuiltinTypeCount ? BuiltinTypeNames[member->Type] : "?";
  std::snprintf(buffer, size, "%03d: %s %s %d", position, member->Name, type_name, member->Size);
}

void ListStructMembers(const StructDef* def, HWND list_box) {
  // Shown positions start at 1, while StructDefMemberAt and the delete function count from 0.
  int position = 1;
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next, ++position) {
    char line[96];
    FormatStructMemberLine(m, position, line, sizeof line);
    SendMessageA(list_box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
}

// Definitions marked as not deletable are left out of the list.
void ListStructDefNames(const StructDef* first, HWND list_box) {
  for (const StructDef* d = first; d; d = d->NextDef)
    if (d->CantDelete == 0) SendMessageA(list_box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->Name));
}

int StructMemberSize(const StructMember* m) {
  if (!m) return 0;
  return m->Type == TYPE_STRING ? m->Size : ValueSize(m->Type);
}

// Resolves "A" or "A.B" to a byte offset by adding the sizes of the members before it. If A
// follows 6 bytes and B lies 8 bytes into A's type, the result is 14. Anything after a second dot
// is ignored, and the second name counts only when the first member is a built-in structure.
// Unknown names give -1 and leave the output member null.
int StructDefMemberOffset(const StructDef* def, const char* path, StructMember** member_out,
                          TProgram* program) {
  if (member_out) *member_out = nullptr;
  if (!def || !path) return -1;
  char first[140] = {}, second[140] = {};
  const char* dot = std::strchr(path, '.');
  std::size_t n = dot ? static_cast<std::size_t>(dot - path) : std::strlen(path);
  if (n == 0) return -1;
  // Longer name parts are cut to 139 characters, and the zeroed buffers supply the terminator.
  if (n > sizeof first - 1) n = sizeof first - 1;
  std::memcpy(first, path, n);
  if (dot) {
    const char* rest = dot + 1;
    const char* end = std::strchr(rest, '.');
    std::size_t k = end ? static_cast<std::size_t>(end - rest) : std::strlen(rest);
    if (k > sizeof second - 1) k = sizeof second - 1;
    std::memcpy(second, rest, k);
  }
  TProgram* p = Use(program);
  int offset = 0;
  StructMember* found = nullptr;
  for (StructMember* m = def->FstMem; m; m = m->Next) {
    if (NameCompare(m->Name, first) == 0) {
      found = m;
      break;
    }
    offset += StructMemberSize(m);
  }
  if (!found) return -1;
  if (second[0] && found->Type >= 0 && found->Type < kBuiltinTypeCount && IsStructureType(found->Type)) {
    const StructDef* sub = DefOfType(found->Type, p);
    if (!sub) return -1;
    StructMember* inner = nullptr;
    const int more = StructDefMemberOffset(sub, second, &inner, p);
    if (more < 0) return -1;
    offset += more;
    found = inner;
  }
  if (member_out) *member_out = found;
  return offset;
}

// Gives 0 for a null definition or one without members.
int StructDefTotalSize(const StructDef* def) {
  int total = 0;
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next) total += StructMemberSize(m);
  return total;
}

StructMember* FindStructMember(int type, int elem_num, TProgram* program) {
  TProgram* p = Use(program);
  const StructDef* def = p ? p->FindStructDef(type) : BuiltinDefOfType(type);
  return def ? FindStructMember(def, elem_num) : nullptr;
}

// Returns the stored element number, not the position in the list. An unknown type gives -1, while
// a known type without such a member gives 0, so callers must tell the two apart.
int StructMemberNum(int type, const char* member_name, TProgram* program) {
  TProgram* p = Use(program);
  const StructDef* def = p ? p->FindStructDef(type) : BuiltinDefOfType(type);
  if (!def) return -1;
  for (const StructMember* m = def->FstMem; m; m = m->Next)
    if (member_name && NameCompare(m->Name, member_name) == 0) return m->ElemNum;
  return 0;
}
