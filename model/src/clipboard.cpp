/*
 * Carries symbols, blocks, sentences, pages and structures between programs by way of a private
 * program that holds the copies. Copying in goes through CopySymbol, which brings along whatever a
 * value refers to and lists each new symbol as an item; Paste walks those items and runs the same
 * routines towards the target. MakeTargetName decides each name on the way. References to blocks
 * are noted as fix-ups and filled in by ResolvePBFixups once the blocks exist, and page interface
 * rows are collected for FixPageParms. Most int results use 0 for success and 1 for failure.
 */
#include <kxmodel/clipboard.h>

#include <corvala/textcopy.h>

#include <kxmodel/progfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <kxmodel/catalogue.h>
#include <kxmodel/pageiface.h>
#include <kxmodel/types.h>

#include "qrb_custom.h"

namespace {

// The page interface of a page of the active program.
int PageParameterCount(Symbol* page) {
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  return CountPageParameters(&c);
}
int AddPageRow(Symbol* page, const char* name, int type, int size, int mode) {
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  return AddPageInterfaceRow(&c, name, type, size, mode);
}

TQrbClipboard* g_clipboard = nullptr;
// At this limit CopySymbol turns a further page parameter into a Scope 1 symbol, while Paste fails
// for one the user copied.
constexpr int kMaxPastedPageParameters = 24;
constexpr int kFaxValueSize = 532;
constexpr int kImportedApplicationType = 409;

// Page-scoped lookup off for a scope.
struct Unscoped {
  TProgram* p;
  int saved;
  // Each instance restores the value it found, so scopes can nest on the same program. A null
  // program is accepted and ignored.
  explicit Unscoped(TProgram* program) : p(program), saved(program ? program->ScopedLookup : 0) {
    if (p) p->ScopedLookup = 0;
  }
  ~Unscoped() {
    if (p) p->ScopedLookup = saved;
  }
};

// The result is at least min_size bytes and zero-filled after the text: "abc" with a minimum of 80
// gives 80 bytes. Block comments depend on this, as PasteInstance later writes a longer text into
// the same buffer. The caller frees it.
char* DupText(const char* s, std::size_t min_size = 0) {
  const std::size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::calloc(n > min_size ? n : min_size, 1));
  if (d) std::memcpy(d, s, n);
  return d;
}

int StructTotalSize(TProgram* p, const StructDef* def) {
  int total = 0;
  p->AddStructSize(def, &total);
  return total;
}

// An ArraySize of 0 marks a single value, so a 4-byte symbol gives 4, and with ArraySize 10 it
// gives 40. An unknown structure gives 0, which callers treat as no usable size.
int ValueBytes(TProgram* p, const Symbol* s) {
  int size;
  if (s->Type >= kFirstUserStructType) {
    const StructDef* def = p->FindStructDef(s->Type);
    size = def ? StructTotalSize(p, def) : 0;
  } else {
    size = SymbolValueSize(s);
  }
  if (s->ArraySize) size *= s->ArraySize;
  return size;
}

int KindOfType(int type) {
  switch (type) {
    case TYPE_FAXDOCUMENT: return kClipFax;
    case TYPE_DAZOZERORU: return kClipBlock;
    case TYPE_VOICESENTENCE: return kClipSentence;
    default: return kClipVariable;
  }
}

// Cuts at the first "$": "Menu$Key" gives "Key", and a name without one comes back whole.
const char* AfterDollar(const char* name) {
  const char* d = std::strchr(name, '$');
  return d ? d + 1 : name;
}

}  // namespace


// Looks past page scoping and through all kinds, then restores the program's lookup mode on
// return.
Symbol* FindAnySymbol(TProgram* program, const char* name) {
  if (!program || !name) return nullptr;
  Unscoped u(program);
  return program->FindSymbolOfKinds(name, kAllKinds);
}

// Comparisons.
int MembersDiffer(const StructMember* a, const StructMember* b, int with_names) {
  if (with_names && NameCompare(a->Name, b->Name) != 0) return 1;
  return a->Type != b->Type || a->Size != b->Size ? 1 : 0;
}

// with_names governs only the name of the structure. Member names are compared in either case, and
// so is their order. A missing definition counts as different.
int StructDefsDiffer(const StructDef* a, const StructDef* b, int with_names) {
  if (!a || !b) return 1;
  if (with_names && NameCompare(a->Name, b->Name) != 0) return 1;
  const StructMember* ma = a->FstMem;
  const StructMember* mb = b->FstMem;
  for (; ma && mb; ma = ma->Next, mb = mb->Next)
    if (MembersDiffer(ma, mb, 1)) return 1;
  return ma || mb ? 1 : 0;
}

namespace {

bool TextsDiffer(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") != 0; }

}  // namespace

// Walks both lists in step and stops at the first difference; a list that ends early also counts
// as different. PathVar and ItemVar say whether the reference or the literal text is meaningful,
// so only that one is compared.
int VoiceSentencesDiffer(const SentenceElement* a, TProgram* pa, const SentenceElement* b, TProgram* pb,
                         int with_names) {
  for (; a && b; a = a->Next, b = b->Next) {
    if (a->Type != b->Type || a->PathVar != b->PathVar) return 1;
    if (a->PathVar ? SymbolRefsDiffer(&a->PathRef, pa, &b->PathRef, pb, with_names) != 0
                   : TextsDiffer(a->PathText, b->PathText))
      return 1;
    const SentencePart* x = a->Parts;
    const SentencePart* y = b->Parts;
    for (; x && y; x = x->Next, y = y->Next) {
      if (x->ItemVar != y->ItemVar || x->LenVar != y->LenVar || x->OffVar != y->OffVar) return 1;
      if (x->ItemVar ? SymbolRefsDiffer(&x->ItemRef, pa, &y->ItemRef, pb, with_names) != 0
                     : TextsDiffer(x->ItemText, y->ItemText))
        return 1;
      if (x->LenVar ? TextsDiffer(x->OffName, y->OffName) : x->Off != y->Off) return 1;
      if (x->OffVar ? TextsDiffer(x->LenName, y->LenName) : x->Len != y->Len) return 1;
    }
    if (x || y) return 1;
  }
  return a || b ? 1 : 0;
}

int SymbolsDiffer(const Symbol* a, TProgram* pa, const Symbol* b, TProgram* pb, int with_names) {
  if (!a || !b) return 1;
  if (with_names && NameCompare(a->Name, b->Name) != 0) return 1;
  // Two invisible symbols count as equal here, before size, type or value is looked at.
  if (a->Invisible && b->Invisible) return 0;
  if (a->Size != b->Size) return 1;
  if (a->Type >= kFirstUserStructType || b->Type >= kFirstUserStructType) {
    if (a->Type < kFirstUserStructType || b->Type < kFirstUserStructType) return 1;
    // Numbers of user structures belong to one program, so the definitions are compared and not
    // the numbers; the same structure may be 70 in one program and 75 in the other.
    if (StructDefsDiffer(pa->FindStructDef(a->Type), pb->FindStructDef(b->Type), 0)) return 1;
  } else if (a->Type != b->Type) {
    return 1;
  }
  if (a->Invisible != b->Invisible || a->CanDelete != b->CanDelete || a->NotInCode != b->NotInCode ||
      a->Deleted != b->Deleted)
    return 1;
  // An ArraySize of 0 and one of 1 both mean a single value and count as equal.
  if (a->ArraySize != b->ArraySize && (a->ArraySize > 1 || b->ArraySize > 1)) return 1;
  if (!a->Variable && !b->Variable) return 0;
  if (!a->Variable || !b->Variable) return 1;
  // For user structures the definition has been compared above; the stored bytes are not.
  if (a->Type >= kBuiltinTypeCount) return 0;
  switch (a->Type) {
    case 0: case 30: case 31: case 38: case 40: case 46: case 54:
      return 0;
    case TYPE_LABEL:
      return std::strcmp(static_cast<const char*>(a->Variable), static_cast<const char*>(b->Variable)) ? 1 : 0;
    case TYPE_DAZOZERORU:
      // Two blocks count as equal by name alone; their slots and position are not looked at.
      return std::strcmp(static_cast<const PBInstance*>(a->Variable)->Name,
                         static_cast<const PBInstance*>(b->Variable)->Name)
                 ? 1
                 : 0;
    case TYPE_VOICESENTENCE:
      return VoiceSentencesDiffer(static_cast<const SentenceElement*>(a->Variable), pa,
                                  static_cast<const SentenceElement*>(b->Variable), pb, with_names);
    case TYPE_DIREZEDEVO: case TYPE_VERIFICATIONBLOCK:
      return std::strcmp(a->Name, b->Name) ? 1 : 0;
    default: {
      // Any other type is compared as raw bytes over the whole array, and a size of 0 counts as
      // equal. The sizes were found equal above, so the length of one side serves for both.
      int n = SymbolValueSize(a);
      if (a->ArraySize > 1) n *= a->ArraySize;
      return n > 0 && std::memcmp(a->Variable, b->Variable, n) ? 1 : 0;
    }
  }
}

int SymbolRefsDiffer(const SymbolRef* a, TProgram* pa, const SymbolRef* b, TProgram* pb, int with_names) {
  // Two null references are equal; one null and one not are different.
  if (!a || !b) return a != b;
  if (a->SymbolPtr || b->SymbolPtr) {
    if (!a->SymbolPtr || !b->SymbolPtr) return 1;
    if (SymbolsDiffer(a->SymbolPtr, pa, b->SymbolPtr, pb, with_names)) return 1;
    // Either both references have an index or neither has; only then is the index compared, by
    // recursion, since it is a reference itself.
    if (!a->ArrayIndex != !b->ArrayIndex) return 1;
    if (a->ArrayIndex && SymbolRefsDiffer(a->ArrayIndex, pa, b->ArrayIndex, pb, with_names)) return 1;
    if (a->StructMemNum != b->StructMemNum) return 1;
    // The second member number has a meaning only below a first member, so it is ignored when
    // StructMemNum is 0.
    return a->StructMemNum > 0 && a->Struct2MemNum != b->Struct2MemNum ? 1 : 0;
  }
  if (a->ConstType != b->ConstType) return 1;
  if (!a->ConstPtr || !b->ConstPtr) return a->ConstPtr != b->ConstPtr;
  if (a->ConstType == TYPE_STRING)
    return std::strcmp(static_cast<const char*>(a->ConstPtr), static_cast<const char*>(b->ConstPtr)) ? 1 : 0;
  const int n = a->ConstType ? pa->TypeSize(a->ConstType) : 0;
  return n > 0 && std::memcmp(a->ConstPtr, b->ConstPtr, n) ? 1 : 0;
}

int CopyStructDef(const StructDef* def, const char* name, TProgram* program) {
  if (!def || !program) return 1;
  StructDef* d = program->CreateStructDef(name, def->CantDelete, def->MembersAreInvisible, def->FromHeader);
  if (!d) return 1;
  d->PutInCurListBox = def->PutInCurListBox;
  d->Allowed1 = def->Allowed1;
  d->Allowed2 = def->Allowed2;
  d->AddStructs = def->AddStructs;
  d->StructNum = def->StructNum;
  d->WholeArray = def->WholeArray;
  d->MinNumber = def->MinNumber;
  d->CheckDefForMem = def->CheckDefForMem;
  // tail points at the link to fill next, so the members keep their order without a special case
  // for the first.
  StructMember** tail = &d->FstMem;
  for (const StructMember* m = def->FstMem; m; m = m->Next) {
    auto* c = new (std::nothrow) StructMember{};
    if (!c) return 1;
    std::memcpy(c->Name, m->Name, sizeof c->Name);
    c->ElemNum = m->ElemNum;
    c->Type = m->Type;
    c->Size = m->Size;
    *tail = c;
    tail = &c->Next;
  }
  // Members keep their numbers, so the counter is taken over as well and a member added later does
  // not reuse one.
  d->NextStructMemNum = def->NextStructMemNum;
  // Uses in the source program do not count here; CopySymbol raises the count for each symbol it
  // makes of this type.
  d->RefCnt = 0;
  return 0;
}

// The clipboard.
TQrbClipboard::TQrbClipboard(void* module) {
  TProgram* previous = ActiveProgram();
  program_ = new TProgram(nullptr, nullptr, module, 0);
  program_->ScopedLookup = 0;
  program_->OnMain = 1;
  // The designer's programs stay active when the clipboard is made later.
  if (previous) SetActiveProgram(previous);
}

TQrbClipboard::~TQrbClipboard() {
  Empty();
  delete program_;
}

int TQrbClipboard::Empty() {
  // Every block goes: no goto needs disconnecting one by one.
  program_->Destroying = 1;
  program_->Clear();
  program_->Destroying = 0;
  program_->ScopedLookup = 0;
  program_->CreateSystemVariables();
  for (TClipInfo* i : items_) delete i;
  for (TClipInfo* i : extra_) delete i;
  // pending_ and by_name_ only repeat pointers owned by fixups_ and items_, so those two are
  // cleared without deleting anything.
  for (TSymbolPFixup* f : fixups_) delete f;
  for (TPageInfo* p : pages_) delete p;
  for (TParmInfo* p : parms_) delete p;
  items_.clear();
  extra_.clear();
  by_name_.clear();
  fixups_.clear();
  pending_.clear();
  pages_.clear();
  parms_.clear();
  ClipType = kClipEmpty;
  program_->SetCurrentPage(nullptr);
  program_->OnMain = 1;
  PageToCopy[0] = 0;
  return 0;
}

// The symbol should already be in the clipboard program, because a sentence's scope and number are
// read from there. Other kinds keep -1 for both.
int TQrbClipboard::AddItem(const char* name, int kind, int dependent) {
  std::int32_t scope = -1, number = -1;
  Symbol* s = program_->FindSymbol(name, TYPE_VOICESENTENCE);
  if (s) {
    scope = s->Scope;
    number = SentenceNumberOf(s->Variable);
  }
  auto* item = new (std::nothrow) TClipInfo(name, static_cast<std::int16_t>(kind),
                                             static_cast<std::int16_t>(dependent), "", number, scope, -1);
  if (!item) return 1;
  // An item is page-local only when a whole page is copied; "Menu$Key" copied by itself is an
  // ordinary item.
  item->PageLocal = ClipType == kClipWholePage && std::strchr(name, '$') ? 1 : 0;
  items_.push_back(item);
  by_name_.emplace(item->Name, item);
  return 0;
}

TClipInfo* TQrbClipboard::FindItem(const char* name, int scope) const {
  if (!name) return nullptr;
  auto [lo, hi] = by_name_.equal_range(name);
  TClipInfo* found = nullptr;
  for (auto it = lo; it != hi; ++it) {
    TClipInfo* i = it->second;
    // Numbered sentences may share a name across scopes, so the scope has to match for them; for
    // other items it is ignored.
    if (i->SentenceNumber > 0 && i->Scope != scope) continue;
    // The first one added wins, as a walk in item order finds it.
    if (!found || std::find(items_.begin(), items_.end(), i) < std::find(items_.begin(), items_.end(), found))
      found = i;
  }
  return found;
}

void TQrbClipboard::AddParmInfo(const char* name, int type, int size) {
  auto* p = new (std::nothrow) TParmInfo{};
  if (!p) return;
  ctext::CopyBounded(p->Name, sizeof p->Name, name);
  p->Type = type;
  p->Size = size;
  parms_.push_back(p);
}

TPageInfo* TQrbClipboard::FindPageInfo(const char* page) const {
  for (TPageInfo* p : pages_)
    if (std::strcmp(p->Name, page) == 0) return p;
  return nullptr;
}

// A page already listed, or a null name, changes nothing. NewName starts out equal to Name, so a
// page that is not renamed needs no special case.
void TQrbClipboard::AddPageInfo(const char* page) {
  if (!page || FindPageInfo(page)) return;
  auto* p = new (std::nothrow) TPageInfo{};
  if (!p) return;
  ctext::CopyBounded(p->Name, sizeof p->Name, page);
  ctext::CopyBounded(p->NewName, sizeof p->NewName, page);
  pages_.push_back(p);
}

void TQrbClipboard::SetPageNewName(const TClipInfo* item) {
  TPageInfo* page = item ? FindPageInfo(item->Name) : nullptr;
  if (!page) return;
  // An empty NewName on the item means the page is not pasted under a new name: its old name is
  // put back and its local items are marked Skip. A new name takes the mark off again.
  const bool renamed = item->NewName[0] != 0;
  ctext::CopyBounded(page->NewName, sizeof page->NewName, renamed ? item->NewName : item->Name);
  const std::size_t n = std::strlen(page->Name);
  for (TClipInfo* i : items_)
    if (i->PageLocal && std::strncmp(i->Name, page->Name, n) == 0) i->Skip = renamed ? 0 : 1;
}

void TQrbClipboard::RenamePageItems(const char* old_page, const char* new_page) {
  if (!old_page || !new_page) return;
  // The "$" belongs to the prefix so that renaming "Old" to "New" turns "Old$Key" into "New$Key"
  // but leaves "Older$Key" alone.
  const std::string prefix = std::string(old_page) + "$";
  const auto renamed = [&](const char* name, char* out, std::size_t size) {
    if (std::strcmp(name, old_page) == 0) {
      ctext::CopyBounded(out, size, new_page);
      return true;
    }
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
    std::snprintf(out, size, "%s$%s", new_page, name + prefix.size());
    return true;
  };
  char name[kClipNameSize];
  // The index is keyed by the item names, which change below, so it is emptied first and rebuilt
  // in the same pass.
  by_name_.clear();
  for (TClipInfo* i : items_) {
    if (renamed(i->Name, name, sizeof name)) std::memcpy(i->Name, name, sizeof name);
    by_name_.emplace(i->Name, i);
  }
  for (TPageInfo* p : pages_)
    if (renamed(p->Name, name, sizeof name)) std::memcpy(p->Name, name, sizeof name);
  if (std::strcmp(PageToCopy, old_page) == 0) ctext::CopyBounded(PageToCopy, sizeof PageToCopy, new_page);
}

// Accepts a page name or the name of something on it: "Menu$Key" is cut to "Menu". Only a page
// item marked Skip gives 0; a page that is not listed counts as being pasted.
int TQrbClipboard::IsPageBeingPasted(const char* name) const {
  char page[kClipNameSize];
  ctext::CopyBounded(page, sizeof page, name);
  if (char* d = std::strchr(page, '$')) *d = 0;
  const TClipInfo* item = FindItem(page);
  return item && item->Skip ? 0 : 1;
}

int TQrbClipboard::NameUsedInClipboard(const char* name) const {
  if (FindClipSymbol(name)) return 1;
  // New names chosen for other items count as taken too, so two items cannot be given the same
  // one.
  for (const TClipInfo* i : items_)
    if (std::strcmp(i->Name, name) == 0 || std::strcmp(i->NewName, name) == 0) return 1;
  return 0;
}

// Returns the first verification page found in the slots; out is written only when the result is
// 1.
int TQrbClipboard::FindCalledVerificationPage(const PBInstance* instance, char* out, std::size_t size) const {
  if (!instance) return 0;
  for (int i = 0; i < instance->SlotCount; ++i) {
    const Symbol* s = instance->Slots[i].Ref.SymbolPtr;
    if (s && s->Type == TYPE_VERIFICATIONBLOCK) {
      ctext::CopyBounded(out, size, s->Name);
      return 1;
    }
  }
  return 0;
}

Symbol* TQrbClipboard::FindClipSymbol(const char* name) const { return FindAnySymbol(program_, name); }

// Splits the name at "$" into page and local part, replaces either as the user's renames and the
// destination require, and joins them again. A block held as "Play" and pasted while the target
// shows page "Help" becomes "Help$Play"; on the main program it stays "Play". The matching item is
// returned, or null when the name is not listed. A page's NewName may be updated on the way.
TClipInfo* TQrbClipboard::MakeTargetName(const char* name, char* out, std::size_t size, TProgram* program) {
  char prefix[kClipNameSize] = {};
  const char* dollar = std::strchr(name, '$');
  std::string local = dollar ? dollar + 1 : name;
  // The size includes the terminator: for "Menu$Key" it is 5, which leaves "Menu".
  if (dollar) ctext::CopyBounded(prefix, std::min<std::size_t>(sizeof prefix, dollar - name + 1), name);
  // Blocks copied without their page are stored under the local name alone, since the page they go
  // to is known only at the paste.
  if (program == program_ && ClipType == kClipBlocks) prefix[0] = 0;
  TClipInfo* item = FindItem(name);
  if (program != program_ && item) {
    TPageInfo* page = prefix[0] ? FindPageInfo(prefix) : nullptr;
    if (page && item->PageLocal) {
      if (item->NewName[0]) local = item->NewName;
      char page_name[kClipNameSize + 8];
      // The page may have been renamed itself, so its name goes through the same rules. The result
      // is stored so that the page record agrees with the names of its contents.
      MakeTargetName(page->Name, page_name, sizeof page_name, program);
      ctext::CopyBounded(page->NewName, sizeof page->NewName, page_name);
      ctext::CopyBounded(prefix, sizeof prefix, page->NewName);
    } else {
      if (item->NewName[0]) local = AfterDollar(item->NewName);
      if (!program->OnMain && program->PastePageMode == 0 && item->Kind == kClipBlock)
        ctext::CopyBounded(prefix, sizeof prefix, program->CurrentPageName);
    }
    const Symbol* s = FindClipSymbol(name);
    // A page-scoped symbol that comes without its page belongs to wherever it lands: no prefix on
    // the main program, the current page's prefix elsewhere.
    if (!item->PageLocal && s && (s->Scope == 1 || s->Scope == 2)) {
      if (program->OnMain)
        prefix[0] = 0;
      else
        ctext::CopyBounded(prefix, sizeof prefix, program->CurrentPageName);
    }
  }
  if (prefix[0])
    std::snprintf(out, size, "%s$%s", prefix, local.c_str());
  else
    ctext::CopyBounded(out, size, local.c_str());
  return item;
}

int TQrbClipboard::AddStructDef(const StructDef* def, TProgram* program, int dependent) {
  TProgram* p = program ? program : program_;
  if (CopyStructDef(def, def->Name, p)) return 1;
  if (p == program_) return AddItem(def->Name, kClipStruct, dependent);
  return 0;
}

// Serves both directions: into the clipboard program, where the new symbol is also listed as an
// item, and out of it into a target. The symbol's structure definition is brought along first,
// then the symbol is inserted and its value copied.
int TQrbClipboard::CopySymbol(const Symbol* symbol, const char* name, TProgram* source, TProgram* target,
                              int dependent) {
  if (!symbol || !source || !target) return 1;
  char final_name[kClipNameSize + 8];
  ctext::CopyBounded(final_name, sizeof final_name, name);
  if (symbol->Type == TYPE_DAZOZERORU && target == program_)
    MakeTargetName(name, final_name, sizeof final_name, target);
  Unscoped us(source), ut(target);
  if (Symbol* existing = target->FindSymbolOfKinds(final_name, kAllKinds)) {
    const TClipInfo* item = FindItem(final_name);
    // A name already taken is not an error, and nothing is copied over it. The use is counted only
    // when the existing symbol is equal or the user chose to keep it.
    if ((item && item->UseExisting) || !SymbolsDiffer(symbol, source, existing, target, 0)) ++existing->RefCnt;
    return 0;
  }
  int type = symbol->Type;
  if (type >= kFirstUserStructType) {
    const StructDef* def = source->FindStructDef(type);
    if (!def) return 1;
    char def_name[kClipNameSize + 8];
    MakeTargetName(def->Name, def_name, sizeof def_name, target);
    // The structure is matched by name and its number read back from the target, because type
    // numbers differ between programs. It is added first when the target lacks it.
    if (!target->FindStructDefByName(def_name)) {
      if (CopyStructDef(def, def_name, target)) return 1;
      if (target == program_) AddItem(def_name, kClipStruct, 1);
    }
    StructDef* tdef = target->FindStructDefByName(def_name);
    if (!tdef) return 1;
    ++tdef->RefCnt;
    type = tdef->TypeNum;
  }
  Symbol proto;
  CopySymbolData(proto, *symbol);
  // The tree links and the value belong to the source symbol; they are cleared so that the two
  // programs do not share them.
  proto.left = proto.right = nullptr;
  proto.Variable = nullptr;
  proto.Type = static_cast<std::int16_t>(type);
  // A name that does not fit fails the copy; cutting it short could make it collide with another.
  if (std::strlen(final_name) >= sizeof proto.Name) return 1;
  std::memcpy(proto.Name, final_name, std::strlen(final_name) + 1);
  if (target != program_ && target->OnMain) {
    const TClipInfo* item = FindItem(symbol->Name);
    // On the main program there is no page to own the symbol, so one that arrives without its page
    // loses its page scope.
    if ((!item || !item->PageLocal) && (proto.Scope == 1 || proto.Scope == 2)) proto.Scope = 0;
  }
  Symbol* made = target->InsertSymbol(proto, type, 0);
  if (!made) return 1;
  if (target == program_) {
    AddItem(final_name, KindOfType(symbol->Type), dependent);
  } else if (made->Scope == 2) {
    // made is already in the tree at this point, so a full interface is answered by lowering the
    // scope and not by undoing the insertion.
    const int count = PageParameterCount(target->CurrentPage);
    if (count >= kMaxPastedPageParameters)
      made->Scope = 1;
    else
      AddParmInfo(final_name, made->Type, made->Size);
  }
  if (CopyValue(made, symbol, final_name, source, target)) {
    // The symbol stays in the tree and is only marked, so a caller that sees 1 still finds an
    // entry under this name.
    made->Deleted = 1;
    return 1;
  }
  made->RefCnt = 0;
  return 0;
}

int TQrbClipboard::CopyValue(Symbol* made, const Symbol* symbol, const char* name, TProgram* source,
                             TProgram* target) {
  if (!symbol->Variable) return 0;
  switch (symbol->Type) {
    case TYPE_FAXDOCUMENT: {
      void* v = std::malloc(kFaxValueSize);
      if (!v) return 1;
      std::memcpy(v, symbol->Variable, kFaxValueSize);
      made->Variable = v;
      return 0;
    }
    case TYPE_DAZOZERORU: {
      PBInstance* inst = nullptr;
      const auto* from = static_cast<const PBInstance*>(symbol->Variable);
      // The direction follows from the source: out of the clipboard the instance is renamed for
      // its target, and into it the instance is taken as it stands.
      const int rc = source == program_ ? PasteInstance(&inst, from, name, target) : CopyInstance(&inst, from, source);
      // Stored even when the copy failed, so a partly filled instance is still reachable from its
      // symbol and can be freed.
      made->Variable = inst;
      return rc;
    }
    case TYPE_VOICESENTENCE: {
      SentenceElement* copy = nullptr;
      const int rc = CopySentence(&copy, static_cast<const SentenceElement*>(symbol->Variable), source, target);
      made->Variable = copy;
      return rc;
    }
    case TYPE_DIREZEDEVO:
    case TYPE_VERIFICATIONBLOCK: {
      auto* page = static_cast<PageRecord*>(std::calloc(1, sizeof(PageRecord)));
      if (!page) return 1;
      // The interface table belongs to the page it came from: the copy starts
      // with an empty one, and the paste adds its rows again (FixPageParms).
      page->PageType = static_cast<const PageRecord*>(symbol->Variable)->PageType;
      page->Interface = EmptyInterfaceTable();
      made->Variable = page;
      return 0;
    }
    default: {
      const int n = ValueBytes(source, symbol);
      // A value without a size is no error here; the symbol just keeps a null Variable. Paste
      // makes its own test before it comes this far.
      if (n <= 0) return 0;
      void* v = std::calloc(1, n);
      if (!v) return 1;
      std::memcpy(v, symbol->Variable, n);
      made->Variable = v;
      return 0;
    }
  }
}

namespace {
int CopyConstant(SymbolRef* out, const SymbolRef* from, TProgram* p) {
  out->ConstType = from->ConstType;
  if (!from->ConstPtr) return 0;
  // Strings and constants of type 0 are copied as text up to their terminator, others by the size
  // of their type. out owns the new memory in either case.
  const int n = from->ConstType == TYPE_STRING || !from->ConstType ? 0 : p->TypeSize(from->ConstType);
  if (n > 0) {
    out->ConstPtr = std::malloc(n);
    if (!out->ConstPtr) return 1;
    std::memcpy(out->ConstPtr, from->ConstPtr, n);
  } else {
    out->ConstPtr = DupText(static_cast<const char*>(from->ConstPtr));
    if (!out->ConstPtr) return 1;
  }
  return 0;
}
}  // namespace

int TQrbClipboard::CopySymbolRef(SymbolRef* out, const SymbolRef* source, TProgram* source_program,
                                 int dependent) {
  *out = SymbolRef{};
  if (!source) return 0;
  const Symbol* s = source->SymbolPtr;
  if (!s) return CopyConstant(out, source, source_program);
  char name[kClipNameSize + 8];
  MakeTargetName(s->Name, name, sizeof name, program_);
  // A block is not copied here, as it may not have arrived yet. The address of the slot is noted
  // with the block's new name, so the slot must not move or be freed before ResolvePBFixups has
  // run.
  if (s->Type == TYPE_DAZOZERORU) {
    auto* f = new (std::nothrow) TSymbolPFixup{out, {}};
    if (!f) return 1;
    ctext::CopyBounded(f->Name, sizeof f->Name, name);
    fixups_.push_back(f);
    pending_.push_back(f);
    return 0;
  }
  if (CopySymbol(s, name, source_program, program_, dependent)) return 1;
  out->SymbolPtr = FindClipSymbol(name);
  if (!out->SymbolPtr) return 1;
  out->StructMemNum = source->StructMemNum;
  if (source->StructMemNum) {
    const StructMember* m = FindStructMember(source_program->FindStructDef(s->Type), source->StructMemNum);
    if (!m) return 1;
    // The member's name travels in ConstPtr because its number may differ in the target's
    // structure; PasteSymbolRef looks it up again by this name.
    out->ConstPtr = DupText(m->Name);
    if (!out->ConstPtr) return 1;
  }
  out->Struct2MemNum = source->Struct2MemNum;
  if (source->ArrayIndex) {
    out->ArrayIndex = new (std::nothrow) SymbolRef{};
    // An index is itself a reference and may have an index of its own, hence the recursion. It is
    // attached before it is filled, so it stays reachable on failure.
    if (!out->ArrayIndex || CopySymbolRef(out->ArrayIndex, source->ArrayIndex, source_program, dependent))
      return 1;
  }
  program_->CountSymbolRef(out, 1);
  return 0;
}

// The way back from CopySymbolRef: names are formed for the target, symbols that are absent there
// are brought over, and blocks again become fix-ups.
int TQrbClipboard::PasteSymbolRef(SymbolRef* out, const SymbolRef* clipped, TProgram* target) {
  *out = SymbolRef{};
  if (!clipped) return 0;
  const Symbol* s = clipped->SymbolPtr;
  if (!s) return CopyConstant(out, clipped, program_);
  char name[kClipNameSize + 8];
  MakeTargetName(s->Name, name, sizeof name, target);
  if (s->Type == TYPE_DAZOZERORU) {
    auto* f = new (std::nothrow) TSymbolPFixup{out, {}};
    if (!f) return 1;
    ctext::CopyBounded(f->Name, sizeof f->Name, name);
    fixups_.push_back(f);
    pending_.push_back(f);
    return 0;
  }
  // When the symbol is already in the target, this call counts the use; a symbol it has to create
  // starts at 0. Paste therefore brings dependent items over first.
  if (CopySymbol(s, name, program_, target, 1)) return 1;
  out->SymbolPtr = FindAnySymbol(target, name);
  if (!out->SymbolPtr) return 1;
  if (clipped->StructMemNum && clipped->ConstPtr) {
    StructDef* def = target->FindStructDef(out->SymbolPtr->Type);
    // The member number is taken from the target: "Len" may be member 3 in the clipboard and
    // member 5 there. If no member has the name, StructMemNum stays 0.
    for (StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next)
      if (std::strcmp(m->Name, static_cast<const char*>(clipped->ConstPtr)) == 0) {
        out->StructMemNum = m->ElemNum;
        ++m->RefCnt;
        break;
      }
  }
  out->Struct2MemNum = clipped->Struct2MemNum;
  if (clipped->ArrayIndex) {
    out->ArrayIndex = new (std::nothrow) SymbolRef{};
    if (!out->ArrayIndex || PasteSymbolRef(out->ArrayIndex, clipped->ArrayIndex, target)) return 1;
  }
  return 0;
}

namespace {
// Copies the plain fields and raw data only. Comment and the reference slots need copies of their
// own, which CopyInstance and PasteInstance make afterwards.
PBInstance* CopyHeader(const PBInstance* from) {
  PBInstance* inst = NewInstance();
  if (!inst) return nullptr;
  std::memcpy(inst->Name, from->Name, sizeof inst->Name);
  inst->FuncType = from->FuncType;
  inst->Page = from->Page;
  inst->X = from->X;
  inst->Y = from->Y;
  inst->Finished = from->Finished;
  inst->Selected = from->Selected;
  inst->JustGotosLeft = from->JustGotosLeft;
  inst->Res3 = from->Res3;
  inst->SelectedGoto = from->SelectedGoto;
  inst->NumGotos = from->NumGotos;
  inst->LineMask = from->LineMask;
  std::memcpy(inst->Reserved, from->Reserved, sizeof inst->Reserved);
  std::memcpy(inst->Data, from->Data, sizeof inst->Data);
  return inst;
}

void SetName(PBInstance* inst, const char* name) { ctext::CopyBounded(inst->Name, sizeof inst->Name, name); }
}  // namespace

int TQrbClipboard::CopySentence(SentenceElement** out, const SentenceElement* value, TProgram* source,
                                TProgram* target) {
  *out = nullptr;
  // The same loop serves both directions; this flag only chooses how the references are
  // translated.
  const bool paste = source == program_;
  auto ref = [&](SymbolRef* to, const SymbolRef* from) {
    return paste ? PasteSymbolRef(to, from, target) : CopySymbolRef(to, from, source, 1);
  };
  SentenceElement** tail = out;
  for (const SentenceElement* e = value; e; e = e->Next) {
    auto* c = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
    if (!c) return 1;
    *tail = c;
    // Each element is linked before it is filled, so after a failure the caller still holds
    // everything allocated so far through out.
    tail = &c->Next;
    c->Type = e->Type;
    c->PathVar = e->PathVar;
    c->Media = e->Media;
    std::memcpy(c->PathText, e->PathText, sizeof c->PathText);
    if (e->Comment && !(c->Comment = DupText(e->Comment))) return 1;
    // The reference is copied only when the path is a variable; otherwise the text copied above is
    // the value and PathRef stays zeroed.
    if (e->PathVar && ref(&c->PathRef, &e->PathRef)) return 1;
    SentencePart** parts = &c->Parts;
    for (const SentencePart* pt = e->Parts; pt; pt = pt->Next) {
      auto* n = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
      if (!n) return 1;
      *parts = n;
      parts = &n->Next;
      n->ItemVar = pt->ItemVar;
      std::memcpy(n->ItemText, pt->ItemText, sizeof n->ItemText);
      n->LenVar = pt->LenVar;
      n->Off = pt->Off;
      std::memcpy(n->OffName, pt->OffName, sizeof n->OffName);
      n->OffVar = pt->OffVar;
      n->Len = pt->Len;
      std::memcpy(n->LenName, pt->LenName, sizeof n->LenName);
      if (pt->ItemVar && ref(&n->ItemRef, &pt->ItemRef)) return 1;
    }
  }
  return 0;
}

// Brings a block into the clipboard with everything its slots refer to. On failure out still
// points at the unfinished instance, which the caller keeps on the symbol.
int TQrbClipboard::CopyInstance(PBInstance** out, const PBInstance* instance, TProgram* source) {
  *out = nullptr;
  PBInstance* inst = CopyHeader(instance);
  if (!inst) return 1;
  *out = inst;
  char name[kClipNameSize + 8];
  MakeTargetName(instance->Name, name, sizeof name, program_);
  SetName(inst, name);
  if (instance->Comment) {
    inst->Comment = DupText(instance->Comment, kCommentSize);
    if (!inst->Comment) return 1;
  }
  for (int i = 0; i < instance->SlotCount; ++i) {
    // Slots are matched by their offset in the instance and not by index, so each reference lands
    // in the field it came from.
    SymbolRef* slot = InstanceSlot(inst, instance->Slots[i].Offset);
    if (!slot || CopySymbolRef(slot, &instance->Slots[i].Ref, source, 1)) return 1;
  }
  if (instance->FuncType == kEndBlockType) AddParmInfo(instance->Name, TYPE_DAZOZERORU, 0);
  // A custom block is tied to its type by the text in Comment. The clipboard keeps its own copy of
  // the type and its code, so the block can still be pasted after the source program has dropped
  // it.
  if (instance->FuncType == kCustomDazozEroruType && instance->Comment &&
      !FindCustomDazozEroruType(program_->CustomTypes, instance->Comment)) {
    const CustomDazozEroruType* from = FindCustomDazozEroruType(source->CustomTypes, instance->Comment);
    if (AddCustomDazozEroruType(&program_->CustomTypes, instance->Comment, program_)) return 1;
    // The code goes to the first type in the list, which relies on AddCustomDazozEroruType putting
    // the new one there.
    if (from && SetCustomTypeCode(program_->CustomTypes, from->Code, nullptr)) return 1;
  }
  ++program_->DazozEroruCount;
  return 0;
}

// Brings a block out of the clipboard under its new name. Two kinds also carry a name in Comment
// that has to follow: an end block gets its own local name, so "Help$Done" gives "Done", and a
// page call gets the new name of the page it calls.
int TQrbClipboard::PasteInstance(PBInstance** out, const PBInstance* clipped, const char* name,
                                 TProgram* target) {
  *out = nullptr;
  PBInstance* inst = CopyHeader(clipped);
  if (!inst) return 1;
  *out = inst;
  SetName(inst, name);
  if (clipped->Comment) {
    inst->Comment = DupText(clipped->Comment, kCommentSize);
    if (!inst->Comment) return 1;
    if (clipped->FuncType == kEndBlockType) {
      ctext::CopyBounded(inst->Comment, kCommentSize, AfterDollar(name));
    } else if (clipped->FuncType == kPageCallType) {
      char page[kClipNameSize + 8];
      MakeTargetName(clipped->Comment, page, sizeof page, target);
      ctext::CopyBounded(inst->Comment, kCommentSize, page);
    }
  }
  for (int i = 0; i < clipped->SlotCount; ++i) {
    SymbolRef* slot = InstanceSlot(inst, clipped->Slots[i].Offset);
    if (!slot || PasteSymbolRef(slot, &clipped->Slots[i].Ref, target)) return 1;
  }
  if (clipped->FuncType == kEndBlockType) AddParmInfo(name, TYPE_DAZOZERORU, 0);
  if (clipped->FuncType == kCustomDazozEroruType && clipped->Comment) {
    // A type the target already has under this name is shared and its use counted; the code held
    // in the clipboard does not replace the target's.
    if (CustomDazozEroruType* t = FindCustomDazozEroruType(target->CustomTypes, clipped->Comment)) {
      ++t->UseCount;
    } else {
      const CustomDazozEroruType* from = FindCustomDazozEroruType(program_->CustomTypes, clipped->Comment);
      if (AddCustomDazozEroruType(&target->CustomTypes, clipped->Comment, target)) return 1;
      target->CustomTypes->UseCount = 1;
      if (from && SetCustomTypeCode(target->CustomTypes, from->Code, nullptr)) return 1;
    }
  }
  ++target->DazozEroruCount;
  return 0;
}

// Copies each structure item that is not skipped, dependent or not, whereas Paste brings only
// dependent ones. A name already in use in the target is left alone.
int TQrbClipboard::PasteStructDefs(TProgram* target) {
  for (TClipInfo* i : items_) {
    if (i->Kind != kClipStruct || i->Skip) continue;
    const StructDef* def = program_->FindStructDefByName(i->Name);
    if (!def) continue;
    char name[kClipNameSize + 8];
    MakeTargetName(i->Name, name, sizeof name, target);
    if (FindAnySymbol(target, name)) continue;
    if (CopyStructDef(def, name, target)) return 1;
  }
  return 0;
}

// Works in three passes: structures, then what the copied items depend on, then the items
// themselves, so that each pass finds what it refers to. It stops at the first failure, and what
// was inserted by then stays in the target. Block references are still open afterwards and
// interface rows only collected; ResolvePBFixups and FixPageParms complete them, and both need the
// lists this call leaves behind.
int TQrbClipboard::Paste(TProgram* target, int application_number) {
  for (TSymbolPFixup* f : fixups_) delete f;
  for (TParmInfo* p : parms_) delete p;
  fixups_.clear();
  pending_.clear();
  parms_.clear();
  // Both programs are searched by full names such as "Menu$Key", so page scoping is off on both
  // sides until the function returns.
  Unscoped ut(target), uc(program_);
  char name[kClipNameSize + 8];
  // Structures.
  for (TClipInfo* i : items_) {
    if (!i->Dependent || i->Kind != kClipStruct) continue;
    const StructDef* def = program_->FindStructDefByName(i->Name);
    if (!def) return 1;
    MakeTargetName(i->Name, name, sizeof name, target);
    const StructDef* there = target->FindStructDefByName(name);
    if (!there || StructDefsDiffer(there, def, 0))
      if (!there && CopyStructDef(def, name, target)) return 1;
  }
  // What the copied items use; sentences after the variables their
  // references name, so that each of those uses is counted on a symbol that
  // is there.
  for (const bool sentences : {false, true})
    for (TClipInfo* i : items_) {
      if (!i->Dependent || i->Kind == kClipStruct || i->Kind == kClipPage) continue;
      if ((i->Kind == kClipSentence) != sentences) continue;
      const Symbol* s = FindClipSymbol(i->Name);
      if (!s) return 1;
      MakeTargetName(i->Name, name, sizeof name, target);
      const Symbol* there = target->FindSymbolOfKinds(name, kAllKinds);
      // Something on a page goes with its page. Other items are copied only when the target has no
      // equal symbol under the new name.
      const bool copy = i->PageLocal ? IsPageBeingPasted(i->Name) != 0
                                     : (!there || SymbolsDiffer(s, program_, there, target, 0));
      if (copy && !i->Skip && !i->UseExisting && CopySymbol(s, name, program_, target, 1)) return 1;
    }
  // What the user copied.
  for (TClipInfo* i : items_) {
    if (i->Skip || i->Kind == kClipPage || i->Dependent) continue;
    if (i->PageLocal && !IsPageBeingPasted(i->Name)) continue;
    const Symbol* s = FindClipSymbol(i->Name);
    if (!s) return 1;
    MakeTargetName(i->Name, name, sizeof name, target);
    // An item whose new name is already present is left out without an error; an item pasted as a
    // dependency in the pass above also ends here.
    if (target->FindSymbolOfKinds(name, kAllKinds)) continue;
    if (s->Type == TYPE_DAZOZERORU && s->Variable) {
      const auto* inst = static_cast<const PBInstance*>(s->Variable);
      if (inst->FuncType == kImportedApplicationType && inst->Comment) {
        const char* dot = std::strrchr(inst->Comment, '.');
        // The number after the last dot is the imported application: with "Sales.12" and
        // application number 12 the block is dropped, so an application does not import itself.
        if (dot && std::atoi(dot + 1) == application_number) continue;
      }
    }
    int type = s->Type;
    if (type >= kFirstUserStructType) {
      const StructDef* def = program_->FindStructDef(type);
      char def_name[kClipNameSize + 8];
      if (!def) return 1;
      MakeTargetName(def->Name, def_name, sizeof def_name, target);
      StructDef* tdef = target->FindStructDefByName(def_name);
      // The structure has to be in the target by now; this pass does not add it and fails instead.
      if (!tdef) return 1;
      ++tdef->RefCnt;
      type = tdef->TypeNum;
    }
    Symbol proto;
    CopySymbolData(proto, *s);
    proto.left = proto.right = nullptr;
    proto.Variable = nullptr;
    proto.Type = static_cast<std::int16_t>(type);
    if (std::strlen(name) >= sizeof proto.Name) return 1;
    std::memcpy(proto.Name, name, std::strlen(name) + 1);
    Symbol* made = target->InsertSymbol(proto, type, 0);
    if (!made) return 1;
    if (s->Variable) {
      // A plain value must have a size here. CopyValue would accept size 0 and leave the symbol
      // without its value, so that case is caught first.
      if (s->Type < kFirstUserStructType && s->Type != TYPE_DAZOZERORU && s->Type != TYPE_FAXDOCUMENT &&
          s->Type != TYPE_VOICESENTENCE && s->Type != TYPE_DIREZEDEVO && s->Type != TYPE_VERIFICATIONBLOCK &&
          ValueBytes(program_, s) < 1) {
        made->Deleted = 1;
        return 1;
      }
      if (CopyValue(made, s, name, program_, target)) {
        if (made->Type == TYPE_DAZOZERORU && made->Variable) {
          auto* inst = static_cast<PBInstance*>(made->Variable);
          // The fix-ups hold addresses inside this instance. They must go before it is freed, or
          // ResolvePBFixups would write into released memory.
          DropFixupsInto(inst);
          FreeInstanceData(inst, target);
        }
        made->Deleted = 1;
        return 1;
      }
    }
    if (made->Scope == 2) {
      const int count = PageParameterCount(target->CurrentPage);
      // made is already in the tree, so it is marked as deleted when the page's interface is full.
      if (count >= kMaxPastedPageParameters) {
        made->Deleted = 1;
        return 1;
      }
      AddParmInfo(name, made->Type, made->Size);
    }
    made->RefCnt = 0;
  }
  return 0;
}

void TQrbClipboard::DropFixupsInto(const PBInstance* inst) {
  const auto* lo = reinterpret_cast<const unsigned char*>(inst);
  const auto* hi = lo + sizeof *inst;
  const auto inside = [&](TSymbolPFixup* f) {
    // A fix-up belongs to the instance when its slot address lies within the instance's own bytes.
    const auto* at = reinterpret_cast<const unsigned char*>(f->Slot);
    return at >= lo && at < hi;
  };
  // pending_ must be filtered first: it shares its objects with fixups_, and the test reads the
  // object that the second pass deletes.
  std::erase_if(pending_, inside);
  std::erase_if(fixups_, [&](TSymbolPFixup* f) {
    if (!inside(f)) return false;
    delete f;
    return true;
  });
}

// Adds a row to a page's interface for each parameter collected while copying or pasting.
// "Menu$Key" becomes row "Key" on page "Menu"; a name whose page is not found goes to the current
// page. Parameters of pages marked Skip are passed over.
int TQrbClipboard::FixPageParms(int from_clipboard, int mode) {
  TProgram* p = from_clipboard ? program_ : ActiveProgram();
  if (!p) return 1;
  Unscoped u(p);
  for (TParmInfo* parm : parms_) {
    char page_name[kClipNameSize];
    ctext::CopyBounded(page_name, sizeof page_name, parm->Name);
    char* dollar = std::strchr(page_name, '$');
    if (dollar) *dollar = 0;
    if (!IsPageBeingPasted(parm->Name)) continue;
    Symbol* page = p->FindSymbol(page_name, TYPE_DIREZEDEVO);
    if (!page) page = p->FindSymbol(page_name, TYPE_VERIFICATIONBLOCK);
    if (!page) page = p->CurrentPage;
    if (!page) continue;
    const char* row = AfterDollar(parm->Name);
    // A block has no value type or size, so its row is added with type -1 and size 0.
    if (parm->Type == TYPE_DAZOZERORU)
      AddPageRow(page, row, -1, 0, mode ? 2 : 0);
    else
      AddPageRow(page, row, parm->Type, parm->Size, mode ? 2 : 0);
  }
  return 0;
}

void TQrbClipboard::ResolvePBFixups(TProgram* program) {
  Unscoped u(program);
  // A fix-up once resolved stays so; the others are tried again each time.
  std::erase_if(pending_, [&](TSymbolPFixup* f) {
    // A block that is still absent leaves the slot null and the fix-up pending, so this can be
    // called again after more blocks have arrived.
    f->Slot->SymbolPtr = program->FindSymbol(f->Name, TYPE_DAZOZERORU);
    return f->Slot->SymbolPtr != nullptr;
  });
}

int TQrbClipboard::AddIfNameTaken(std::vector<TClipInfo*>& list, TProgram* target, const char* name) {
  if (!FindAnySymbol(target, name) && !target->FindStructDefByName(name)) return 0;
  auto* item = new (std::nothrow) TClipInfo(name, 0, 0, "", -1, -1, -1);
  if (!item) return 0;
  // extra_ owns the new item and list only borrows it, so it stays valid until the clipboard is
  // emptied.
  extra_.push_back(item);
  list.push_back(item);
  return 1;
}

int TQrbClipboard::CollectNameConflicts(std::vector<TClipInfo*>& list, TProgram* target) {
  int added = 0;
  Unscoped u(target);
  for (TClipInfo* i : items_) {
    // Choices from an earlier paste are cleared first, because MakeTargetName would otherwise
    // build the name from the old NewName.
    i->NewName[0] = 0;
    i->Skip = 0;
    i->UseExisting = 0;
    // Things on a copied page take their page's name, so a clash is settled by renaming the page
    // and not asked for each of them.
    if (i->PageLocal) continue;
    char name[kClipNameSize + 8];
    MakeTargetName(i->Name, name, sizeof name, target);
    Symbol* there = target->FindSymbolOfKinds(name, kAllKinds);
    const StructDef* there_def = target->FindStructDefByName(name);
    bool conflict = false;
    if (there || there_def) {
      conflict = true;
      // A page that came along only as a dependency and equals the one in the target is skipped
      // without asking. The page the user chose to copy is reported even when it is equal.
      if (i->Dependent && i->Kind == kClipPage && std::strcmp(i->Name, PageToCopy) != 0 && there &&
          !SymbolsDiffer(FindClipSymbol(i->Name), program_, there, target, 1)) {
        i->Skip = 1;
        conflict = false;
      } else if (i->Dependent && i->Kind == kClipStruct &&
                 !StructDefsDiffer(program_->FindStructDefByName(i->Name), target->FindStructDefByName(i->Name),
                                   0)) {
        conflict = false;
      }
    } else if (i->SentenceNumber > 0) {
      // The name may be free while the sentence number is already used in the same scope of the
      // target, which is a conflict as well.
      conflict = FindScopedSymbol(target->Trees[TYPE_VOICESENTENCE], i->Scope, i->SentenceNumber) != nullptr;
    }
    if (conflict) {
      list.push_back(i);
      ++added;
    }
  }
  return added;
}

TQrbClipboard* ModelClipboard() { return g_clipboard; }
TQrbClipboard* CreateModelClipboard(void* module) {
  // Only the first call creates the clipboard; module is ignored while one exists.
  if (!g_clipboard) g_clipboard = new TQrbClipboard(module);
  return g_clipboard;
}
void DestroyModelClipboard() {
  delete g_clipboard;
  // Reset so that CreateModelClipboard can make a new one, and a second call here only deletes
  // null.
  g_clipboard = nullptr;
}
