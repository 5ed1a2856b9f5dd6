/*
 * Keeps a program's symbols, user structures and naming rules. A symbol is filed by name in an AVL
 * tree chosen by its type, and deleting it only marks the node, so the name can be filed again
 * later in the same node. Creation runs the name checks first, then inserts, then attaches a
 * value; renaming checks the same way and leaves a deleted node under the old name. A small bit
 * filter over names lets a search across kinds give up before any tree is walked. Lookups depend
 * on shared state: the active program, the current page and the ScopedLookup flag decide what
 * FindSymbol can see.
 */
#include <kxmodel/program.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <win/msgbox.h>
#include <win/process.h>

#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/codes.h>
#include <kxmodel/constants.h>
#include <kxmodel/convert.h>
#include <kxmodel/messages.h>
#include <kxmodel/progfile.h>

#include <corvala/bytes.h>

#include <kxcomp.h>

namespace {

TProgram* g_active = nullptr;
// Points at the CustomTypes field inside a program, not at a list entry, so it follows later
// changes of the list head.
CustomDazozEroruType** g_current_custom = nullptr;
std::uint32_t g_sequence = 1;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bounded copy into a fixed field; false (and dst untouched) when it does not fit.
bool CopyField(char* dst, std::size_t width, const char* src) {
  const std::size_t n = std::strlen(src);
  if (n + 1 > width) return false;
  std::memcpy(dst, src, n + 1);
  return true;
}

// Passed by address from CreateSymbol's stack. Kind is 1 for TYPE_DIREZEDEVO and 2 for
// TYPE_VERIFICATIONBLOCK.
struct PageKindNotice {
  TProgram* Program;
  int Kind;
};

}  // namespace

TProgram* ActiveProgram() { return g_active; }
// Moves both globals together, so the custom type list belongs to the active program; null clears
// both.
void SetActiveProgram(TProgram* p) {
  g_active = p;
  g_current_custom = p ? &p->CustomTypes : nullptr;
}
CustomDazozEroruType** CurrentCustomTypes() { return g_current_custom; }
std::uint32_t PeekProgramSequence() { return g_sequence; }

// Clears the symbol before looking at the name, so after a false return the symbol holds only its
// header. The integer arguments are narrowed to 16 bits.
bool SymbolInit(Symbol* s, const char* name, int size, int type, int can_delete, int invisible,
                int scope, int array_size, int is_const) {
  std::memset(s, 0, sizeof *s);
  s->Header = kNewSymbolHeader;
  if (!name || !CopyField(s->Name, sizeof s->Name, name)) return false;
  s->Size = static_cast<std::int16_t>(size);
  s->Type = static_cast<std::int16_t>(type);
  s->CanDelete = static_cast<std::int16_t>(can_delete);
  s->Invisible = static_cast<std::int16_t>(invisible);
  s->Scope = static_cast<std::int16_t>(scope);
  s->ArraySize = static_cast<std::int16_t>(array_size);
  s->IsConst = static_cast<std::int16_t>(is_const);
  return true;
}

// User types count as structures by number alone; the built-in ones are asked of IsStructureType.
void SymbolSetIsStructType(Symbol* s, int type) {
  s->IsStructType = static_cast<std::int16_t>(type >= kFirstUserStructType ? 1 : IsStructureType(type));
}

// Strings vary in length, so their size comes from the symbol itself; other types have a size
// fixed by type.
int SymbolValueSize(const Symbol* s) { return s->Type == TYPE_STRING ? s->Size : ValueSize(s->Type); }
int MemberValueSize(const StructMember* m) { return m->Type == TYPE_STRING ? m->Size : ValueSize(m->Type); }

// Construction and destruction.
namespace {
DialogModuleMakerFn g_make_dialog_module = nullptr;
DialogModuleFreeFn g_free_dialog_module = nullptr;
}  // namespace

void SetDialogModuleHooks(DialogModuleMakerFn make, DialogModuleFreeFn free) {
  g_make_dialog_module = make;
  g_free_dialog_module = free;
}

bool DialogModuleHooksSet() { return g_make_dialog_module && g_free_dialog_module; }

// A quiet program does not become the active one and gets no system variables, but
// g_current_custom moves to it all the same. The window is kept only when there is a parent.
TProgram::TProgram(void* parent, HWND window, void* model_module, int quiet) {
  CustomTypes = nullptr;
  if (g_make_dialog_module) DialogModule = g_make_dialog_module();
  Parent = parent;
  Window = parent ? window : nullptr;
  ModelModule = model_module;
  SequenceNumber = g_sequence++;
  if (!quiet) g_active = this;
  g_current_custom = &CustomTypes;
  // The list starts with the built-in members already linked, and its first new definition will be
  // numbered kFirstUserStructType.
  Structures = new StructureList{LinkBuiltInStructMembers(), kFirstUserStructType};
  CopyField(PromptPathText, sizeof PromptPathText, "'\\QRB\\PRMT\\");
  CopyField(UserVoicePathText, sizeof UserVoicePathText, "'\\QRB\\UVOICE\\");
  CopyField(VoiceIndexPathText, sizeof VoiceIndexPathText, "'\\QRB\\VOICE\\SYS.IDX");
  CopyField(VoicePathText, sizeof VoicePathText, "'\\QRB\\VOICE\\");
  // These references point into the object's own text fields, so they are valid only as long as
  // the program stays at its address.
  PromptPath.ConstPtr = PromptPathText;
  UserVoicePath.ConstPtr = UserVoicePathText;
  VoiceIndexPath.ConstPtr = VoiceIndexPathText;
  VoicePath.ConstPtr = VoicePathText;
  if (!quiet) {
    // A failed creation of system variables is kept in ConstructionStatus, since a constructor
    // returns nothing; the compiler is then not initialised.
    ConstructionStatus = CreateSystemVariables();
    if (ConstructionStatus)
      ModelMessageBox(Window, ModelErrorText(ConstructionStatus), "Corvala", MB_ICONEXCLAMATION);
    else
      KxInitCompiler();
  }
}

// Makes itself active while it clears, so code reached from Clear that asks for the active program
// gets this one. The earlier active program is put back afterwards, or null if that was this
// program.
TProgram::~TProgram() {
  TProgram* previous = g_active;
  SetActiveProgram(this);
  Destroying = 1;
  Clear();
  SetActiveProgram(previous == this ? nullptr : previous);
  std::free(CustomGroup);
  for (void* g : PageGroups) std::free(g);
  // Structures must outlive Clear, because TreeOf and FindStructDef read the list for user types.
  delete Structures;
  if (DialogModule && g_free_dialog_module) g_free_dialog_module(DialogModule);
}

void TProgram::SetCurrentPage(Symbol* page) {
  CurrentPage = page;
  // Borrows the name inside the symbol instead of copying it, so the page symbol has to stay alive
  // while it is current. No page means a null name and OnMain 0.
  CurrentPageName = page ? page->Name : nullptr;
  OnMain = page && std::strcmp(page->Name, "Main") == 0 ? 1 : 0;
}

// Trees.
Symbol** TProgram::TreeOf(int type) {
  // Built-in types index an array of trees, libraries and headers have one tree each, and a user
  // structure carries the tree of its own variables. Callers must handle null for an unknown type.
  if (type >= 0 && type < kBuiltinTypeCount) return &Trees[type];
  if (type == kLibraryKind) return &Libraries;
  if (type == kHeaderKind) return &Headers;
  if (type >= kFirstUserStructType) {
    StructDef* def = FindStructDef(type);
    return def ? &def->VarTree : nullptr;
  }
  return nullptr;
}

namespace {
// The two filter bits of a name (FNV-1a over the bytes a symbol can hold;
// names equal there share their bits).
std::pair<std::uint32_t, std::uint32_t> NameBits(const char* name) {
  std::uint64_t h = 14695981039346656037ull;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  for (int i = 0; i < kSymbolNameSize && p[i]; ++i) h = (h ^ p[i]) * 1099511628211ull;
  // Takes two separate 16-bit slices of the hash, so both numbers lie in 0 to 65535 and index a
  // filter of 65536 bits.
  return {static_cast<std::uint32_t>(h & 0xFFFF), static_cast<std::uint32_t>((h >> 40) & 0xFFFF)};
}
}  // namespace

// Must run for every name put in a tree, or FindSymbolOfKinds would miss it. The upper bits pick
// the 64-bit word and the low six the bit: 130 is word 2, bit 2.
void TProgram::NoteName(const char* name) {
  const auto [a, b] = NameBits(name);
  name_filter_[a >> 6] |= 1ull << (a & 63);
  name_filter_[b >> 6] |= 1ull << (b & 63);
}

// False proves the name was never noted. True only means it may be there, because other names can
// share the bits and DeleteSymbol leaves them set.
bool TProgram::MayHoldName(const char* name) const {
  const auto [a, b] = NameBits(name);
  return (name_filter_[a >> 6] >> (a & 63) & 1) && (name_filter_[b >> 6] >> (b & 63) & 1);
}

// Returns the filed node, or null for an unknown type, a live symbol of the same name, or lack of
// memory. The prototype is copied, so the caller may keep it on the stack.
Symbol* TProgram::InsertSymbol(const Symbol& prototype, int type, int count_use) {
  Symbol** root = TreeOf(type);
  if (!root) return nullptr;
  NoteName(prototype.Name);
  Symbol* node = NewSymbolNode();
  if (node) {
    // One walk down the tree: the new node goes in unless the name is filed.
    CopySymbolData(*node, prototype);
    // A non-null result is the node already holding the name; the new node was not linked in and
    // can be freed at once.
    if (Symbol* existing = AvlInsertOrFind(root, node)) {
      DeleteSymbolNode(node);
      node = existing;
      // A live symbol of that name is already filed: refuse rather than hand
      // back a node that is not in the tree.
      if (!node->Deleted) return nullptr;
      // A deleted node of that name is refilled where it stands, so the tree keeps its shape.
      CopySymbolData(*node, prototype);
      node->Deleted = 0;
    }
  } else {
    // Out of memory: a deleted node of that name can still be taken again.
    node = FindTreeNode(*root, prototype.Name);
    if (!node || !node->Deleted) return nullptr;
    CopySymbolData(*node, prototype);
    node->Deleted = 0;
  }
  // Counts the variable as a user of its structure; DeleteSymbol takes the count back.
  if (prototype.IsStructType && count_use) {
    if (StructDef* def = FindStructDef(type)) ++def->RefCnt;
  }
  return node;
}

// Finds a live symbol of one type. Deleted nodes count as absent, and with ScopedLookup on so do
// symbols the current page cannot see.
Symbol* TProgram::FindSymbol(const char* name, int type) {
  if (!name) return nullptr;
  Symbol** root = TreeOf(type);
  if (!root) return nullptr;
  Symbol* s = FindTreeNode(*root, name);
  if (!s || s->Deleted) return nullptr;
  if (ScopedLookup && !IsVisibleOnCurrentPage(s)) return nullptr;
  return s;
}

// A name with '$' belongs to the page before the sign: "Menu$Start" is visible only while page
// "Menu" is current and never on Main. A name without '$' is visible everywhere, except that a
// TYPE_DAZOZERORU symbol is seen only on Main.
bool TProgram::IsVisibleOnCurrentPage(const Symbol* s) const {
  const char* dollar = std::strchr(s->Name, '$');
  if (dollar) {
    if (OnMain || !CurrentPageName) return false;
    const std::size_t n = static_cast<std::size_t>(dollar - s->Name);
    return std::strlen(CurrentPageName) == n && std::memcmp(CurrentPageName, s->Name, n) == 0;
  }
  return !(s->Type == TYPE_DAZOZERORU && !OnMain);
}

// Two 32-bit words cover the types 100 to 163: type 131 is bit 31 of Kinds1 and type 132 is bit 0
// of Kinds2. Types outside that range are never in the set.
bool IsStructTypeInSet(int type, const SymbolKindMask& mask) {
  if (type < 100 || type > 163) return false;
  return type < 132 ? (mask.Kinds1 >> (type - 100)) & 1 : (mask.Kinds2 >> (type - 132)) & 1;
}

// Searches user structures first, as StructMode directs, then the built-in types whose bits are
// set, and returns the first hit. FindSymbol does the lookups, so scoping applies here too.
Symbol* TProgram::FindSymbolOfKinds(const char* name, const SymbolKindMask& mask) {
  if (!name || !MayHoldName(name)) return nullptr;
  // Mode -1 tries every user type number given out so far, mode 1 the single type in StructArg.
  if (mask.StructMode == -1) {
    for (int t = kFirstUserStructType; t < Structures->NextType; ++t)
      if (Symbol* s = FindSymbol(name, t)) return s;
  } else if (mask.StructMode == 1) {
    if (Symbol* s = FindSymbol(name, mask.StructArg)) return s;
  } else if (mask.StructMode == 2) {
    // Mode 2 accepts a structure that is in the type set or whose total size equals StructArg.
    for (StructDef* d = Structures->First; d; d = d->NextDef) {
      int total = 0;
      AddStructSize(d, &total);
      if (IsStructTypeInSet(d->TypeNum, mask) || total == mask.StructArg)
        if (Symbol* s = FindSymbol(name, d->TypeNum)) return s;
    }
  }
  for (int t = 0; t < kBuiltinTypeCount; ++t) {
    // Here the same two words are read from type 0 up, so in mode 2 bit 5 of Kinds1 stands both
    // for built-in type 5 and for structure type 105.
    const bool on = t < 32 ? (mask.Kinds1 >> t) & 1 : (mask.Kinds2 >> (t - 32)) & 1;
    if (on)
      if (Symbol* s = FindSymbol(name, t)) return s;
  }
  return nullptr;
}

// Keeps the symbol at its address, so pointers to it stay good, and leaves a deleted copy under
// the old name. All refusals and the one allocation come before the first change, so an error
// leaves the tree as it was.
int TProgram::RenameSymbol(Symbol* s, const char* new_name) {
  if (int rc = CheckNewName(new_name, 30, '_')) return rc;
  // A name the field cannot hold is refused before anything changes.
  if (std::strlen(new_name) >= sizeof s->Name) return kErrNameTooLong;
  Symbol** root = TreeOf(s->Type);
  if (!root) return kErrInternal1;
  // Looks in the tree directly because the check above goes through FindSymbol, which hides
  // symbols of other pages while ScopedLookup is on.
  Symbol* other = FindTreeNode(*root, new_name);
  if (other && !other->Deleted) return kErrNameInUse;  // filed but not visible from here
  Symbol* tomb = NewSymbolNode();
  if (!tomb) return kErrOutOfMemory;
  CopySymbolData(*tomb, *s);
  tomb->Deleted = 1;
  // The value stays with the renamed symbol; a second pointer to it in the deleted copy could lead
  // to a double free.
  tomb->Variable = nullptr;
  // The copy takes the symbol's place before the name changes. Changing the key of a node still in
  // the tree would break its order.
  ReplaceNode(root, tomb, s);
  CopyField(s->Name, sizeof s->Name, new_name);
  NoteName(s->Name);
  // A deleted node already holds the new name, so the symbol takes over its place and that node is
  // freed.
  if (other) {
    ReplaceNode(root, s, other);
    DeleteSymbolNode(other);
  } else {
    AvlInsert(root, s);
  }
  return 0;
}

// Frees the value but keeps the node in the tree, marked deleted, for InsertSymbol to refill. A
// name not found or not visible gives -1; a symbol still referenced or not deletable is left
// alone.
int TProgram::DeleteSymbol(const char* name, int type) {
  Symbol* s = FindSymbol(name, type);
  if (!s) return -1;
  if (s->RefCnt > 0) return kErrVariableInUse;
  if (!s->CanDelete) return kErrNotDeletable;
  s->Deleted = 1;
  // The kind of value decides how it is freed: sentences and pages own further data, other values
  // are a single block from the C heap.
  if (s->Type == TYPE_VOICESENTENCE)
    ReleaseSentenceValue(this, static_cast<SentenceElement*>(s->Variable));
  else if (s->Type == TYPE_DIREZEDEVO || s->Type == TYPE_VERIFICATIONBLOCK)
    FreePageValue(static_cast<PageRecord*>(s->Variable));
  else
    std::free(s->Variable);
  s->Variable = nullptr;
  // Undoes the count made in InsertSymbol; the test against zero keeps it from going negative for
  // variables inserted without counting.
  if (s->Type >= kFirstUserStructType)
    if (StructDef* def = FindStructDef(s->Type))
      if (def->RefCnt > 0) --def->RefCnt;
  return 0;
}

Symbol* TProgram::CreateDazozEroruSymbol(const char* name) {
  Symbol proto;
  if (!SymbolInit(&proto, name, 1, TYPE_DAZOZERORU, 0, 0, 0, 0, 0)) return nullptr;
  return InsertSymbol(proto, TYPE_DAZOZERORU, 1);
}

Symbol* TProgram::FindBlockSymbol(const char* name) { return FindSymbol(name, TYPE_DAZOZERORU); }

// Creates a symbol and, for the two page kinds, its page record. The result is 0 or an error code,
// and out is set only on success.
int TProgram::CreateSymbol(Symbol*& out, const char* name, int kind, int size, int can_delete,
                           int invisible, int scope, int show_errors, int page_type) {
  out = nullptr;
  auto fail = [&](int rc) {
    if (show_errors) ModelMessageBox(Window, ModelErrorText(rc), "Corvala", MB_ICONEXCLAMATION);
    return rc;
  };
  // Names of TYPE_DIREZEDEVO symbols are not checked here, so the caller has to see to them.
  // Libraries, headers and page type 2 may contain a '.' where the others may contain '_'.
  if (kind != TYPE_DIREZEDEVO) {
    const char extra = kind == kLibraryKind || kind == kHeaderKind || page_type == 2 ? '.' : '_';
    if (int rc = CheckNewName(name, page_type == 2 ? 86 : 30, extra)) return fail(rc);
  }
  Symbol proto;
  // A name the 32-byte field cannot hold is refused as too long.
  if (!SymbolInit(&proto, name, size, kind, can_delete, invisible, scope, 0, 0)) return fail(kErrNameTooLong);
  SymbolSetIsStructType(&proto, kind);
  Symbol* s = InsertSymbol(proto, kind, 1);
  if (!s) return kErrOutOfMemory;
  if (kind == TYPE_DIREZEDEVO || kind == TYPE_VERIFICATIONBLOCK) {
    PageRecord* page = static_cast<PageRecord*>(std::calloc(1, sizeof(PageRecord)));
    if (!page) {
      // The symbol is already filed by now, so it is marked deleted instead of being left live
      // without a page record.
      s->Deleted = 1;
      return fail(kErrOutOfMemory);
    }
    page->Interface = EmptyInterfaceTable();
    page->PageType = static_cast<std::int16_t>(page_type);
    s->Variable = page;
    out = s;
    if (!page->Interface) return 0;
    // Invisible pages are created without telling the window.
    if (!invisible) {
      PageKindNotice notice{this, kind == TYPE_DIREZEDEVO ? 1 : 2};
      SendModelNotification(Window, 6, &notice);
    }
    return 0;
  }
  out = s;
  return 0;
}

// Deleted nodes remain in the trees, so they are skipped in the count. Kinds outside the built-in
// range give 0.
int TProgram::CountLiveSymbols(int kind) {
  if (kind < 0 || kind >= kBuiltinTypeCount) return 0;
  int n = 0;
  VisitPostOrder(Trees[kind], [&](Symbol* s) { n += s->Deleted ? 0 : 1; });
  return n;
}

// Name checks.
int IsReservedWord(const char* name) {
  if (!name) return 0;
  // Two leading underscores reserve a name whatever follows; other names are looked up in the
  // table.
  if (name[0] == '_' && name[1] == '_') return -1;
  return IsInReservedTable(name) ? -1 : 0;
}

int IsReservedBlockName(const char* name) {
  if (!name) return 0;
  // Only the part after the page prefix counts, so "Menu$ERROR" is reserved just like "ERROR". The
  // comparison is case-sensitive.
  if (const char* d = std::strchr(name, '$')) name = d + 1;
  static const char* const kNames[] = {"HUNGUP", "ERROR", "TONE", "STOPPED", "SILENCE", "Continue"};
  for (const char* n : kNames)
    if (std::strcmp(name, n) == 0) return -1;
  return 0;
}

// Checks the form of a name, then reserved words, structures and custom types, and returns 0 or
// the first error met. Symbols of the same name are left to CheckNewName. The extra argument is
// one more character allowed after the first.
int TProgram::CheckIdentifier(const char* name, int max_length, char extra) {
  if (!name || !name[0] || (name[0] == '_' && !name[1])) return kErrBadName;
  if (!IsLetter(name[0]) && name[0] != '_') return kErrBadName;
  const char* checked = name;
  for (int i = 1; name[i]; ++i) {
    const char c = name[i];
    // On Main a '$' falls through to the character test below and is refused unless it is the
    // extra character.
    if (c == '$' && !OnMain) {
      // The prefix must equal the start of the current page's name.
      if (!CurrentPageName || std::strncmp(CurrentPageName, name, i) != 0) return kErrBadName;
      // With scoped lookup the later tests see only the short name: for "Menu$Start" on page
      // "Menu" the length limit applies to "Start".
      if (ScopedLookup) checked = name + i + 1;
      continue;
    }
    if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != extra) return kErrBadName;
  }
  // Catches a prefix with nothing behind it, such as "Menu$".
  if (!checked[0]) return kErrBadName;
  if (std::strlen(checked) > static_cast<std::size_t>(max_length)) return kErrNameTooLong;
  if (IsReservedWord(checked)) return kErrReservedName;
  // A reserved block name is refused only when a block of that name is already visible, so the
  // first one can still be created.
  if (IsReservedBlockName(checked) && FindSymbol(name, TYPE_DAZOZERORU)) return kErrReservedName;
  if (FindStructDefByName(checked)) return kErrStructExists;
  for (CustomDazozEroruType* c = CustomTypes; c; c = c->Next)
    if (NameCompare(c->Name, checked) == 0) return kErrCustomTypeExists;
  return 0;
}

int TProgram::CheckNewName(const char* name, int max_length, char extra) {
  if (int rc = CheckIdentifier(name, max_length, extra)) return rc;
  return FindSymbolOfKinds(name, kAllKinds) ? kErrNameInUse : 0;
}

// Structure names take no extra character and no page prefix, and stop at 29 characters. They must
// also differ from visible symbols, custom types and other structures.
int TProgram::CheckStructName(const char* name) {
  if (!name || !name[0] || (name[0] == '_' && !name[1])) return kErrBadStructName;
  if (!IsLetter(name[0]) && name[0] != '_') return kErrBadStructName;
  for (const char* p = name + 1; *p; ++p)
    if (!IsLetter(*p) && !IsDigit(*p) && *p != '_') return kErrBadStructName;
  if (std::strlen(name) > 29) return kErrStructNameTooLong;
  if (IsReservedWord(name) || IsReservedBlockName(name)) return kErrReservedName;
  for (CustomDazozEroruType* c = CustomTypes; c; c = c->Next)
    if (NameCompare(c->Name, name) == 0) return kErrCustomTypeExists;
  if (FindStructDefByName(name)) return kErrStructExists;
  if (FindSymbolOfKinds(name, kAllKinds)) return kErrNameInUse;
  return 0;
}

// A member name has to be unique only within its own structure; with a null def that test is
// skipped.
int CheckMemberName(const char* name, const StructDef* def) {
  if (!name || !name[0] || (name[0] == '_' && !name[1])) return kErrBadMemberName;
  if (!IsLetter(name[0]) && name[0] != '_') return kErrBadMemberName;
  for (const char* p = name + 1; *p; ++p)
    if (!IsLetter(*p) && !IsDigit(*p) && *p != '_') return kErrBadMemberName;
  if (std::strlen(name) > 29) return kErrMemberNameTooLong;
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next)
    if (NameCompare(m->Name, name) == 0) return kErrMemberNameInUse;
  if (IsReservedWord(name)) return kErrReservedName;
  return 0;
}

// Structure list.
StructDef* TProgram::FindStructDef(int type) {
  for (StructDef* d = Structures->First; d; d = d->NextDef)
    if (d->TypeNum == type) return d;
  return nullptr;
}

StructDef* TProgram::FindStructDefByName(const char* name) {
  if (!name) return nullptr;
  // The word sort holds two names equal only when they are the same bytes.
  for (StructDef* d = Structures->First; d; d = d->NextDef)
    if (std::strcmp(d->Name, name) == 0) return d;
  return nullptr;
}

// Tests only that the old name exists and the new one fits; CheckStructName has to be called
// beforehand. Variables refer to the definition by number, so they need no change.
int TProgram::RenameStructDef(const char* old_name, const char* new_name) {
  StructDef* d = FindStructDefByName(old_name);
  if (!d || !CopyField(d->Name, sizeof d->Name, new_name)) return 1;
  return 0;
}

// Skips the first character without looking at it, so "@Order" looks up "Order". Null when the
// symbol is not found or its type has no definition.
StructDef* TProgram::StructDefOfRef(const char* text) {
  if (!text || !text[0]) return nullptr;
  Symbol* s = FindSymbolOfKinds(text + 1, kAllKinds);
  return s ? FindStructDef(s->Type) : nullptr;
}

// Adds to total, which the caller must set to zero first. Nested user structures are followed,
// while built-in types, structures among them, count with their value size.
void TProgram::AddStructSize(const StructDef* def, int* total) {
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next) {
    if (m->Type >= kBuiltinTypeCount) {
      // A structure that directly contains itself is not entered again, which would otherwise
      // recurse without end. A member of an unknown type adds nothing.
      if (StructDef* sub = FindStructDef(m->Type); sub && sub != def) AddStructSize(sub, total);
    } else {
      *total += MemberValueSize(m);
    }
  }
}

// Only sets bits, so the caller clears the set first. The layout is the one IsStructTypeInSet
// reads, which is why types outside 100 to 163 are passed over.
void TProgram::StructTypesOfSize(std::uint32_t set[2], int size) {
  for (StructDef* d = Structures->First; d; d = d->NextDef) {
    if (d->TypeNum <= 99 || d->TypeNum > 163) continue;
    int total = 0;
    AddStructSize(d, &total);
    if (total != size) continue;
    if (d->TypeNum < 132)
      set[0] |= 1u << (d->TypeNum - 100);
    else
      set[1] |= 1u << (d->TypeNum - 132);
  }
}

// The list owns the new definition and puts it at the front, so searches meet the newest first. A
// name that does not fit returns null before a type number is used up.
StructDef* TProgram::CreateStructDef(const char* name, int cant_delete, int members_invisible,
                                     int from_header) {
  StructDef* d = new (std::nothrow) StructDef;
  if (!d) return nullptr;
  std::memset(d, 0, sizeof *d);
  if (!name || !CopyField(d->Name, sizeof d->Name, name)) {
    delete d;
    return nullptr;
  }
  d->CantDelete = static_cast<std::int16_t>(cant_delete);
  d->MembersAreInvisible = static_cast<std::int16_t>(members_invisible);
  d->FromHeader = static_cast<std::int16_t>(from_header);
  d->NextStructMemNum = 1;
  d->TypeNum = Structures->NextType++;
  d->NextDef = Structures->First;
  // Linking comes last, when the definition is complete.
  Structures->First = d;
  return d;
}

// The structure owns the new member. Only strings keep the given size; other members get 1 and
// take their real size from the type.
StructMember* TProgram::AppendStructMember(StructDef* def, const char* name, int type, int size) {
  StructMember* m = new (std::nothrow) StructMember;
  if (!m) return nullptr;
  std::memset(m, 0, sizeof *m);
  if (!name || !CopyField(m->Name, sizeof m->Name, name)) {
    delete m;
    return nullptr;
  }
  m->ElemNum = def->NextStructMemNum++;
  m->Type = static_cast<std::int16_t>(type);
  m->Size = static_cast<std::int16_t>(type == TYPE_STRING ? size : 1);
  // Members are added at the end, so the list stays in the order of ElemNum.
  StructMember** tail = &def->FstMem;
  while (*tail) tail = &(*tail)->Next;
  *tail = m;
  // Notes which built-in types occur in the structure, 0 to 31 in the first word and 32 to 63 in
  // the second. Nested user structures leave no mark.
  if (type >= 0 && type < 32)
    def->Allowed1 |= 1u << type;
  else if (type >= 32 && type < 64)
    def->Allowed2 |= 1u << (type - 32);
  return m;
}

// The table must have kBuiltinTypeCount entries in type order. Built-in names are tried first and
// so win over a user structure of the same name.
int TProgram::TypeNumberByName(const char* name, const char* const* table) {
  if (!name) return -1;
  for (int t = 0; t < kBuiltinTypeCount; ++t)
    if (NameCompare(table[t], name) == 0) return t;
  for (StructDef* d = Structures->First; d; d = d->NextDef)
    if (NameCompare(d->Name, name) == 0) return d->TypeNum;
  return -1;
}

// Sizes.
namespace {
// Sums the members, entering nested structures of both kinds. The depth limit ends the recursion
// for structures that contain each other; beyond it, or without a definition, ValueSize answers.
int TypeSizeAt(TProgram* p, int type, int depth) {
  if (!IsStructureType(type)) return ScalarSize(type);
  StructDef* def = p->FindStructDef(type);
  if (!def || depth > 8) return ValueSize(type);
  int total = 0;
  for (const StructMember* m = def->FstMem; m; m = m->Next) {
    if (m->Type == TYPE_STRING)
      total += m->Size;
    else if (IsStructureType(m->Type))
      total += TypeSizeAt(p, m->Type, depth + 1);
    else
      total += ScalarSize(m->Type);
  }
  return total;
}
}  // namespace

int TProgram::TypeSize(int type) { return TypeSizeAt(this, type, 0); }

// The buffer must hold at least TypeSize(type) bytes for user structures, since only built-in
// types are limited to their value size below.
void TProgram::ClearValue(void* value, int type) {
  if (!value) return;
  unsigned char* v = static_cast<unsigned char*>(value);
  if (type == 1 || type == 6 || type == 20) v[0] = 0;
  int n = TypeSize(type);
  // A built-in structure whose members add up to more than its value keeps
  // the clearing within the value.
  if (type >= 0 && type < kBuiltinTypeCount && n > ValueSize(type)) n = ValueSize(type);
  if (n > 0) std::memset(v, 0, n);
}

// Text helpers.
int SplitDottedName(const char* text, char* part1, char* part2, char* part3) {
  char* parts[3] = {part1, part2, part3};
  char buf[140];
  std::size_t n = 0;
  // Works on a cut copy of at most 139 characters, so the caller's text is not changed.
  for (; text && text[n] && n < 139; ++n) buf[n] = text[n];
  buf[n] = 0;
  int count = 0;
  char* p = buf;
  while (*p && count < 3) {
    char* dot = std::strchr(p, '.');
    if (dot) *dot = 0;
    // Empty parts are skipped without being counted: "a..b" gives two parts. Of "a.b.c.d" the
    // first three are kept. A null output pointer still counts its part but receives nothing.
    if (*p) {
      if (parts[count]) std::strcpy(parts[count], p);
      ++count;
    }
    if (!dot) break;
    p = dot + 1;
  }
  return count;
}

// The output needs room for kSymbolNameSize bytes. "Menu$Start" gives "Menu"; without a '$' the
// buffer is emptied and the result is null.
char* PagePrefix(const char* name, char* out) {
  out[0] = 0;
  const char* d = name ? std::strchr(name, '$') : nullptr;
  if (!d) return nullptr;
  std::size_t n = static_cast<std::size_t>(d - name);
  if (n > kSymbolNameSize - 1) n = kSymbolNameSize - 1;
  std::memcpy(out, name, n);
  out[n] = 0;
  return out;
}

// The tree is ordered by name, not by scope, so both branches must be searched. A negative
// sentence number accepts the first node of the scope.
Symbol* FindScopedSymbol(Symbol* node, int scope, int sentence_number) {
  if (!node) return nullptr;
  if (node->Scope == scope) {
    if (sentence_number < 0) return node;
    if (node->Variable && SentenceNumberOf(node->Variable) == sentence_number) return node;
  }
  if (Symbol* s = FindScopedSymbol(node->left, scope, sentence_number)) return s;
  return FindScopedSymbol(node->right, scope, sentence_number);
}

// Release definitions.
namespace {
// The text must first occur right after one leading character, so "V2.0" matches "2.0" but "2.0"
// and "V12.0" do not.
bool FoundFromSecond(const char* release, const char* what) {
  if (!release || !release[0]) return false;
  const char* hit = std::strstr(release, what);
  return hit == release + 1;
}
}  // namespace

ReleaseDefinitions ChooseReleaseDefinitions(const char* release) {
  if (FoundFromSecond(release, "2.0")) return {"QRBV8.05", kCurrentFileVersion, 1};
  // Has to be tested before "1.0", which also matches "V1.07" and would choose 5.06. Unknown and
  // empty releases get the current definitions.
  if (FoundFromSecond(release, "1.07")) return {"QRBV6.07", 6.07f, 2};
  if (FoundFromSecond(release, "1.06") || FoundFromSecond(release, "1.0")) return {"QRBV5.06", 5.06f, 2};
  return {"QRBV8.05", kCurrentFileVersion, 1};
}

ReleaseDefinitions UpdateDazozEroruDefinitions(const char* release) {
  const ReleaseDefinitions d = ChooseReleaseDefinitions(release);
  // The program writer and the block-script generator both write for the
  // release chosen here.
  SetWriterTarget(d.Version, d.Mode);
  codegen::Generator().TargetVersion = d.Version;
  // Mode 2 marks the older releases; only block types that have older definitions are rewritten
  // for the chosen version.
  if (d.Mode == 2)
    for (int t = 0; t < kDazozEroruTypeCount; ++t)
      if (DazozEroruType(t)->OlderDefinitions) ApplyOlderDefinition(t, d.Version);
  return d;
}

// Reports member names through the sink, in list order. A nested structure holding a wanted type
// is reported twice, as "@Name" and then "Name".
void ListMembersOfKinds(TProgram& program, const StructDef* def, const std::uint32_t set[2],
                        MemberNameSink add, void* context) {
  // Word two stands for every type from 32 up, user structures included.
  auto wanted = [&](int type) {
    if (type < 0) return false;
    // Types above 63 wrap round within the second word: type 101 tests bit 5, the same bit as type
    // 37.
    return type < 32 ? ((set[0] >> type) & 1) != 0 : ((set[1] >> (type % 32)) & 1) != 0;
  };
  for (const StructMember* m = def ? def->FstMem : nullptr; m; m = m->Next) {
    if (!IsStructureType(m->Type)) {
      if (wanted(m->Type)) add(context, m->Name);
      continue;
    }
    const StructDef* sub = program.FindStructDef(m->Type);
    // A structure whose definition cannot be found is listed anyway.
    if (!sub) {
      add(context, m->Name);
      continue;
    }
    bool has_wanted = false;
    for (const StructMember* k = sub->FstMem; k && !has_wanted; k = k->Next) has_wanted = wanted(k->Type);
    if (has_wanted) {
      // This buffer is gone after the block, so the sink must copy the text if it keeps it.
      char at[kStructNameSize + 1];
      std::snprintf(at, sizeof at, "@%s", m->Name);
      add(context, at);
      add(context, m->Name);
    } else if (wanted(m->Type)) {
      add(context, m->Name);
    }
  }
}
