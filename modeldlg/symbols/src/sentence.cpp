// Voice-sentence components, kinds, prompt databases and prompt numbers.
#include <modeldlg/sentence.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <corvala/paths.h>
#include <corvala/textcopy.h>
#include <win/profile.h>

#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/symtree.h>
#include "symutil.h"

// Turns voice sentences, held as linked lists of components with linked prompts, into dialog text
// and back, and edits, copies, compares and searches those lists. Two lookup layers feed the
// texts: fixed tables for kinds and databases, and a global array of user types that exists only
// after the profile file has been loaded. References to symbols are made and dropped through a
// counted pair, and go from one program to another as text, because a symbol pointer belongs to
// its own program. Highest prompt numbers per database are kept in a global array that scanning
// can only raise.
const char* const kComponentKindNames[kSentenceKindCount + 1] = {
    "Recording", ".", "Decimal Number", "Number, 1 Decimal", "Number, 2 Decimal", "Number, 3 Decimal",
    "Number, 4 Decimal", "Digits", "Letters or Digits", "Integer", "Integer, 0 = 'No'", "Money", "Weekday",
    "Month", "Year", "Day of Month", "Time", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".",
    ".", ".", "Full Path", "Text to Speech", "Text to Speech File", "Text to Speech Comment", ""};

namespace {

using symutil::AllScopes;

// Runs parallel to kDatabaseVariables: one index must mean the same database in both tables and in
// g_highest, so an entry added or moved here has to be added or moved there too.
const char* const kDatabaseNames[kPromptDatabaseCount] = {
    "SYSTEM", "USER", "DATABASE1", "DATABASE2", "DATABASE3", "DATABASE4",
    "DATABASE5", "DATABASE6", "DATABASE7", "DATABASE8", "DATABASE9"};
const char* const kDatabaseVariables[kPromptDatabaseCount] = {
    "_PR_SYSTEM", "_PR_USER", "_PR_DATABASE1", "_PR_DATABASE2", "_PR_DATABASE3", "_PR_DATABASE4",
    "_PR_DATABASE5", "_PR_DATABASE6", "_PR_DATABASE7", "_PR_DATABASE8", "_PR_DATABASE9"};

constexpr const char* kIniFile = "QUERBALT.INI";
constexpr const char* kIniSection = "User Defined Multimedia Sentence Types";

// Owned here and replaced as a whole by each load. Pointer and count change together, since the
// lookups loop on the count without testing the pointer.
UserSentenceType* g_user_types = nullptr;
int g_user_count = 0;
// Starts at 999 for each database, so an item numbered 12 leaves the mark alone while one numbered
// 1005 raises it to 1005.
std::uint32_t g_highest[kPromptDatabaseCount] = {999, 999, 999, 999, 999, 999, 999, 999, 999, 999, 999};

// Name lookups and formatting see every scope.

void FormatRef(TProgram* p, const SymbolRef& ref, char* out, std::size_t size) {
  // Callers compare or copy the buffer afterwards, so it holds an empty string even when there is
  // no program. The size must be at least 1.
  out[0] = 0;
  if (!p) return;
  AllScopes all(p);
  p->FormatSymbolRef(out, size, const_cast<SymbolRef*>(&ref));
}

// Returns null both for a null text and for failed memory. A caller that must tell these apart
// tests the source text first, as CopyComponent does.
char* DupComment(const char* text) {
  if (!text) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  if (d) std::memcpy(d, text, n);
  return d;
}

// Tries the needle at every start position, ignoring case. An empty needle matches any text, even
// an empty one. The casts to unsigned char are needed because tolower is undefined for negative
// char values.
bool StrCaseContains(const char* hay, const char* needle) {
  const std::size_t n = std::strlen(needle);
  if (!n) return true;
  for (; *hay; ++hay) {
    std::size_t i = 0;
    while (i < n && hay[i] &&
           std::tolower(static_cast<unsigned char>(hay[i])) == std::tolower(static_cast<unsigned char>(needle[i])))
      ++i;
    if (i == n) return true;
  }
  return false;
}

}  // namespace

// A "." in the name table marks a kind number that exists but is not offered, so such a kind is
// refused here although ComponentKindName still writes its dot.
bool IsOfferedKind(int kind) {
  return kind >= 0 && kind < kSentenceKindCount && std::strcmp(kComponentKindNames[kind], ".") != 0;
}

// Built-in names are searched before user types, so a user type called "Money" gives 11, the table
// index, and not its own number. Comparison is case-sensitive, and -1 means no match.
int ComponentKindByName(const char* text) {
  if (!text) return -1;
  char name[256];
  ctext::CopyBounded(name, sizeof name, text);
  // Cutting at the first tab lets a caller pass a whole line made by ComponentLine, whose first
  // column is the kind name.
  if (char* tab = std::strchr(name, '\t')) *tab = 0;
  // The empty string that closes the table ends this loop, so it must stay the last entry.
  for (int k = 0; kComponentKindNames[k][0]; ++k)
    if (std::strcmp(kComponentKindNames[k], name) == 0) return k;
  for (int i = 0; i < g_user_count; ++i)
    if (std::strcmp(g_user_types[i].Name, name) == 0) return kUserKindBase + g_user_types[i].LanguageTable;
  return -1;
}

// Inverse of ComponentKindByName. User kinds are found by language table number, not by array
// position, so when two types share a number the first one supplies the name.
void ComponentKindName(int kind, char* out, std::size_t size) {
  if (!out || !size) return;
  if (kind >= 0 && kind < kSentenceKindCount) {
    ctext::CopyBounded(out, size, kComponentKindNames[kind]);
    return;
  }
  if (kind >= kFirstUserKindLookup) {
    for (int i = 0; i < g_user_count; ++i)
      if (g_user_types[i].LanguageTable == kind - kUserKindBase) {
        ctext::CopyBounded(out, size, g_user_types[i].Name);
        return;
      }
    // No loaded type has this number, for instance before the profile is read, so the language
    // table number is written without the base.
    std::snprintf(out, size, "%d", kind - kUserKindBase);
    return;
  }
  // Outside the table and below the user-defined range: the number itself.
  std::snprintf(out, size, "%d", kind);
}

const char* PromptDatabaseName(int index) {
  return index >= 0 && index < kPromptDatabaseCount ? kDatabaseNames[index] : nullptr;
}
const char* PromptDatabaseVariable(int index) {
  return index >= 0 && index < kPromptDatabaseCount ? kDatabaseVariables[index] : nullptr;
}
// Expects the variable name, such as "_PR_USER", which gives 1. Unknown or null names give -1,
// which the name functions and RaisePromptNumber accept as "no database".
int PromptDatabaseIndex(const char* variable_name) {
  if (!variable_name) return -1;
  for (int i = 0; i < kPromptDatabaseCount; ++i)
    if (std::strcmp(kDatabaseVariables[i], variable_name) == 0) return i;
  return -1;
}
int PromptDatabaseIndexByName(const char* display_name) {
  if (!display_name) return -1;
  for (int i = 0; i < kPromptDatabaseCount; ++i)
    if (std::strcmp(kDatabaseNames[i], display_name) == 0) return i;
  return -1;
}
// Goes from name to index to name: "_PR_DATABASE3" gives 4 and then "DATABASE3". An unknown name
// becomes -1 and then null.
const char* DatabaseDisplayName(const char* variable_name) {
  return PromptDatabaseName(PromptDatabaseIndex(variable_name));
}
const char* DatabaseVariableName(const char* display_name) {
  return PromptDatabaseVariable(PromptDatabaseIndexByName(display_name));
}

// Drops the old array first, so a reload never mixes two sets and any pointer from
// UserSentenceTypes is stale afterwards. Returns the number of types loaded, 0 also when memory
// fails.
int LoadUserDefinedSentenceTypes() {
  FreeUserDefinedSentenceTypes();
  // The profile call returns an unsigned value; the cast to int lets a negative entry show up as
  // negative for the range test.
  const int n = static_cast<int>(GetPrivateProfileIntA(kIniSection, "Number of User Defined Types", 0, kIniFile));
  // A negative or absurd count gives no types rather than a huge table.
  if (n <= 0 || n > 10000) return 0;
  g_user_types = static_cast<UserSentenceType*>(std::calloc(static_cast<std::size_t>(n), sizeof(UserSentenceType)));
  if (!g_user_types) return 0;
  g_user_count = n;
  // Profile keys count from 1 while the array counts from 0, so "User Defined Name 1" fills
  // element 0. Missing keys fall back to Voice, "User Defined" and language table 1.
  for (int i = 1; i <= n; ++i) {
    UserSentenceType& t = g_user_types[i - 1];
    char key[64], media[128];
    std::snprintf(key, sizeof key, "User Defined Media %d", i);
    GetPrivateProfileStringA(kIniSection, key, "Voice", media, sizeof media, kIniFile);
    // Any spelling of "Voice" in upper or lower case gives 0; every other text gives 1.
    t.MediaFlag = strcasecmp(media, "Voice") == 0 ? 0 : 1;
    std::snprintf(key, sizeof key, "User Defined Name %d", i);
    GetPrivateProfileStringA(kIniSection, key, "User Defined", t.Name, sizeof t.Name, kIniFile);
    std::snprintf(key, sizeof key, "User Defined Language Table %d", i);
    t.LanguageTable = static_cast<std::int32_t>(GetPrivateProfileIntA(kIniSection, key, 1, kIniFile));
  }
  return n;
}

// Clearing pointer and count makes a second call harmless and leaves the kind lookups with nothing
// to find.
int FreeUserDefinedSentenceTypes() {
  std::free(g_user_types);
  g_user_types = nullptr;
  g_user_count = 0;
  return 0;
}

// The array stays owned by this module. It may be null with a count of 0, and it lives until the
// next load or free.
const UserSentenceType* UserSentenceTypes(int* count) {
  if (count) *count = g_user_count;
  return g_user_types;
}

std::uint32_t* HighestPromptNumbers() { return g_highest; }

void ResetPromptNumbers() {
  for (std::uint32_t& v : g_highest) v = 999;
}

// Ignores an index outside the table, so the -1 of a failed database lookup can be passed straight
// in. A mark never goes down here; ResetPromptNumbers does that.
void RaisePromptNumber(int database, std::uint32_t n) {
  if (database < 0 || database >= kPromptDatabaseCount) return;
  if (g_highest[database] < n) g_highest[database] = n;
}

// Reads digits up to the first other character: "1005.wav" gives 1005 and "abc" gives 0, which can
// raise no mark.
std::uint32_t LeadingNumber(const char* text) {
  std::uint32_t n = 0;
  if (!text) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const std::uint32_t d = static_cast<std::uint32_t>(*text - '0');
    // Tests before multiplying, so the result stops at the maximum instead of wrapping. With
    // 429496729 read so far, a following 5 still fits as 4294967295, while a 6 returns UINT32_MAX.
    if (n > (UINT32_MAX - d) / 10) return UINT32_MAX;
    n = n * 10 + d;
  }
  return n;
}

// Raises the marks from the sentences in the program but does not reset them first, so earlier
// values survive unless ResetPromptNumbers was called before.
void ScanPromptNumbers(TProgram* p) {
  if (!p) return;
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
    if (s->Deleted) return;
    for (SentenceComponent* c = static_cast<SentenceComponent*>(s->Variable); c; c = c->Next) {
      // Just the first prompt of a component is looked at, and only when it is literal text; an
      // item taken from a variable has no number to read here.
      if (!IsPromptKind(c->Type) || !c->Parts || c->Parts->ItemVar) continue;
      const std::uint32_t n = LeadingNumber(c->Parts->ItemText);
      char db[kSentenceTextSize];
      // Either way db must end up holding a database variable name, since PromptDatabaseIndex
      // compares against those and not against display names.
      if (c->PathVar) FormatRef(p, c->PathRef, db, sizeof db);
      else ctext::CopyBounded(db, sizeof db, c->PathText);
      RaisePromptNumber(PromptDatabaseIndex(db), n);
    }
  });
}

// Zeroed memory is a valid empty component: no next, no prompts, no comment and both text and
// reference unset. Null means out of memory.
SentenceComponent* NewSentenceComponent() {
  return static_cast<SentenceComponent*>(std::calloc(1, sizeof(SentenceComponent)));
}
ComponentPrompt* NewComponentPrompt() { return static_cast<ComponentPrompt*>(std::calloc(1, sizeof(ComponentPrompt))); }

// Positions count from 0. A negative position or one past the end gives null.
SentenceComponent* ComponentAt(int n, SentenceComponent* list) {
  if (n < 0) return nullptr;
  for (; list && n > 0; --n) list = list->Next;
  return list;
}

int ComponentCount(const SentenceComponent* list) {
  int n = 0;
  for (; list; list = list->Next) ++n;
  return n;
}

// On true the list owns the component; on false it is untouched and the caller still owns it. An
// empty list accepts any position from 0 up, while a list of two accepts 0 to 2.
bool InsertComponent(int n, SentenceComponent** list, SentenceComponent* c) {
  if (!list || !c || n < 0) return false;
  if (n == 0 || !*list) {
    c->Next = *list;
    *list = c;
    return true;
  }
  // The new component goes behind its predecessor, so position 2 looks up component 1 and links
  // after it.
  SentenceComponent* after = ComponentAt(n - 1, *list);
  if (!after) return false;
  c->Next = after->Next;
  after->Next = c;
  return true;
}

// Appends by walking to the last link, which keeps prompts in the order they were added. The
// component takes ownership.
void AddComponentPrompt(SentenceComponent* c, ComponentPrompt* prompt) {
  if (!c || !prompt) return;
  ComponentPrompt** tail = &c->Parts;
  while (*tail) tail = &(*tail)->Next;
  *tail = prompt;
}

// Undoes MakeCountedRef. The count is dropped before the data is released, while the reference can
// still say which symbol it counts.
void ReleaseCountedRef(TProgram* p, SymbolRef* ref) {
  if (!ref) return;
  if (p) p->CountSymbolRef(ref, 0);
  ReleaseSymbolRefData(*ref);
  *ref = SymbolRef{};
}

// Overwrites whatever is in the output, so an old reference must be released first. True means the
// reference is counted and needs ReleaseCountedRef later; false leaves it empty and uncounted.
bool MakeCountedRef(TProgram* p, const char* text, SymbolRef* out, const SymbolKindMask& kinds) {
  *out = SymbolRef{};
  if (!p || !text || !text[0]) return false;
  AllScopes all(p);
  p->ParseSymbolRef(text, out, &kinds, nullptr);
  // Parsing can leave data behind without finding a symbol. That data is released here because a
  // caller gets nothing to release on false.
  if (!out->SymbolPtr) {
    ReleaseSymbolRefData(*out);
    *out = SymbolRef{};
    return false;
  }
  p->CountSymbolRef(out, 1);
  return true;
}

void ReleaseComponent(SentenceComponent* c, TProgram* p) { ReleaseSentenceElement(p, c); }

// Walks pointers to links instead of components, so taking out the first one updates the caller's
// head with no special case. The component is unlinked before it is released. Positions past the
// end do nothing.
void RemoveComponent(int n, SentenceComponent** list, TProgram* p) {
  if (!list || n < 0) return;
  SentenceComponent** link = list;
  for (; *link && n > 0; --n) link = &(*link)->Next;
  SentenceComponent* c = *link;
  if (!c) return;
  *link = c->Next;
  ReleaseComponent(c, p);
}

void RemoveAllComponents(SentenceComponent** list, TProgram* p) {
  if (!list) return;
  while (*list) RemoveComponent(0, list, p);
}

namespace {

// Copies a reference of `from` into `to` by its text, counted in `to`.
bool CopyRef(TProgram* from, const SymbolRef& ref, TProgram* to, SymbolRef* out) {
  // Going through text makes the target program look up its own symbol of that name. If it has
  // none, the copy fails instead of pointing into the source program.
  char text[256];
  FormatRef(from, ref, text, sizeof text);
  return MakeCountedRef(to, text, out, kAllKinds);
}

// One component copied; the prompts: all of them, or only the first.
int CopyComponent(const SentenceComponent* s, TProgram* from, TProgram* to, bool all_prompts, bool keep_media,
                  SentenceComponent** out) {
  *out = nullptr;
  SentenceComponent* c = NewSentenceComponent();
  // Failures in this function are -102 for memory and -127 for a reference that cannot be made in
  // the target.
  if (!c) return -102;
  c->Type = s->Type;
  c->PathVar = s->PathVar;
  c->Media = keep_media ? s->Media : 0;
  std::memcpy(c->PathText, s->PathText, sizeof c->PathText);
  c->PathText[sizeof c->PathText - 1] = 0;
  if (s->PathVar && !CopyRef(from, s->PathRef, to, &c->PathRef)) {
    // MakeCountedRef left the reference empty, so the flag is cleared to match before the
    // component is released.
    c->PathVar = 0;
    ReleaseComponent(c, to);
    return -127;
  }
  // A null comment is not a failure; a null copy of an existing comment is.
  if (s->Comment && !(c->Comment = DupComment(s->Comment))) {
    ReleaseComponent(c, to);
    return -102;
  }
  for (const ComponentPrompt* sp = s->Parts; sp; sp = all_prompts ? sp->Next : nullptr) {
    ComponentPrompt* pr = NewComponentPrompt();
    if (!pr) {
      ReleaseComponent(c, to);
      return -102;
    }
    pr->ItemVar = sp->ItemVar;
    std::memcpy(pr->ItemText, sp->ItemText, sizeof pr->ItemText);
    pr->ItemText[sizeof pr->ItemText - 1] = 0;
    pr->LenVar = sp->LenVar;
    pr->Off = sp->Off;
    std::memcpy(pr->OffName, sp->OffName, sizeof pr->OffName);
    pr->OffName[sizeof pr->OffName - 1] = 0;
    pr->OffVar = sp->OffVar;
    pr->Len = sp->Len;
    std::memcpy(pr->LenName, sp->LenName, sizeof pr->LenName);
    pr->LenName[sizeof pr->LenName - 1] = 0;
    // Attached before its reference is made, so releasing the component is enough to clean up if
    // that step fails.
    AddComponentPrompt(c, pr);
    if (sp->ItemVar && !CopyRef(from, sp->ItemRef, to, &pr->ItemRef)) {
      pr->ItemVar = 0;
      ReleaseComponent(c, to);
      return -127;
    }
  }
  *out = c;
  return 0;
}

// Builds the copy in order by keeping the address of the last link. A failure removes what was
// built so far, so the caller gets either the full list or null. An empty source succeeds with
// null.
int CopyList(const SentenceComponent* source, TProgram* from, TProgram* to, bool all_prompts, bool keep_media,
             SentenceComponent** out) {
  *out = nullptr;
  SentenceComponent** tail = out;
  for (const SentenceComponent* s = source; s; s = s->Next) {
    SentenceComponent* c = nullptr;
    if (const int rc = CopyComponent(s, from, to, all_prompts, keep_media, &c)) {
      RemoveAllComponents(out, to);
      return rc;
    }
    *tail = c;
    tail = &c->Next;
  }
  return 0;
}

}  // namespace

// Short copy within one program: it keeps the first prompt of each component and sets Media to 0.
// Use CopySentenceValue when all prompts and media must survive. Every failure is reported as
// -102.
int CopyComponentList(const SentenceComponent* source, SentenceComponent** out, TProgram* p) {
  if (!out) return -102;
  const int rc = CopyList(source, p, p, false, false, out);
  return rc == 0 ? 0 : -102;
}

// Empties the sentence and marks its symbol deleted, but leaves the symbol in the tree. Returns
// -147 if not found, -109 if still referenced and -110 if it may not be deleted; none of these
// change anything.
int ClearVoiceSentence(TProgram* p, const char* name) {
  if (!p || !name) return -147;
  AllScopes all(p);
  Symbol* s = p->FindSymbol(name, TYPE_VOICESENTENCE);
  if (!s) return -147;
  if (s->RefCnt > 0) return -109;
  if (!s->CanDelete) return -110;
  s->Deleted = 1;
  auto* list = static_cast<SentenceComponent*>(s->Variable);
  // Works on a local head pointer, so the symbol's own pointer must be set to null afterwards or
  // it would keep pointing at released components.
  RemoveAllComponents(&list, p);
  s->Variable = nullptr;
  return 0;
}

// Full copy, also between two programs. Each variable used must exist under the same name in the
// target, otherwise the result is -127 and no list.
int CopySentenceValue(const SentenceComponent* source, TProgram* from, TProgram* target, SentenceComponent** out) {
  if (!out) return -102;
  *out = nullptr;
  if (!from || !target) return -127;
  return CopyList(source, from, target, true, true, out);
}

namespace {
// Compares by name because equal references in two programs have different symbol pointers.
bool RefsDiffer(TProgram* pa, const SymbolRef& a, TProgram* pb, const SymbolRef& b) {
  char ta[256], tb[256];
  FormatRef(pa, a, ta, sizeof ta);
  FormatRef(pb, b, tb, sizeof tb);
  return std::strcmp(ta, tb) != 0;
}
bool TextsDiffer(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") != 0; }
}  // namespace

int SentenceValuesDiffer(const SentenceComponent* a, TProgram* pa, const SentenceComponent* b, TProgram* pb) {
  for (; a && b; a = a->Next, b = b->Next) {
    if (a->Type != b->Type || a->PathVar != b->PathVar || a->Media != b->Media) return 1;
    // Compares just the side in use: with PathVar set, a leftover PathText makes no difference.
    // Prompts follow the same rule with ItemVar.
    if (a->PathVar ? RefsDiffer(pa, a->PathRef, pb, b->PathRef) : TextsDiffer(a->PathText, b->PathText)) return 1;
    if (TextsDiffer(a->Comment, b->Comment)) return 1;
    const ComponentPrompt* x = a->Parts;
    const ComponentPrompt* y = b->Parts;
    for (; x && y; x = x->Next, y = y->Next) {
      if (x->ItemVar != y->ItemVar || x->LenVar != y->LenVar || x->OffVar != y->OffVar || x->Off != y->Off ||
          x->Len != y->Len || TextsDiffer(x->OffName, y->OffName) || TextsDiffer(x->LenName, y->LenName))
        return 1;
      if (x->ItemVar ? RefsDiffer(pa, x->ItemRef, pb, y->ItemRef) : TextsDiffer(x->ItemText, y->ItemText)) return 1;
    }
    // One prompt list ended before the other, which counts as a difference even if all shared
    // entries match.
    if (x || y) return 1;
  }
  return a || b ? 1 : 0;
}

namespace {
// Follows array indexes to any depth, so a reference to a[b] uses both a and b.
bool RefNames(const SymbolRef& r, const char* name) {
  if (r.SymbolPtr && std::strcmp(r.SymbolPtr->Name, name) == 0) return true;
  return r.ArrayIndex && RefNames(*r.ArrayIndex, name);
}
}  // namespace

int SentenceUsesSymbol(TProgram*, Symbol* sentence, const char* name) {
  // The type is checked first because Variable is read as a component list, which holds for voice
  // sentences alone.
  if (!sentence || !name || sentence->Type != TYPE_VOICESENTENCE) return 0;
  for (auto* c = static_cast<const SentenceComponent*>(sentence->Variable); c; c = c->Next) {
    if (c->PathVar && RefNames(c->PathRef, name)) return 1;
    for (const ComponentPrompt* pr = c->Parts; pr; pr = pr->Next)
      if (pr->ItemVar && RefNames(pr->ItemRef, name)) return 1;
  }
  return 0;
}

// An empty search text matches any sentence that has at least one comment.
int SentenceCommentContains(Symbol* sentence, const char* text) {
  if (!sentence || !text || sentence->Type != TYPE_VOICESENTENCE) return 0;
  for (auto* c = static_cast<const SentenceComponent*>(sentence->Variable); c; c = c->Next)
    if (c->Comment && StrCaseContains(c->Comment, text)) return 1;
  return 0;
}

// ---- column texts ----

const char* DatabaseDirectory(const SentenceComponent* c) {
  // Returns the value inside the variable, not a copy, so it is good only until that value
  // changes. Anything but a string variable with a value gives an empty text, never null.
  if (!c || !c->PathVar || !c->PathRef.SymbolPtr) return "";
  const Symbol* s = c->PathRef.SymbolPtr;
  return s->Type == TYPE_STRING && s->Variable ? static_cast<const char*>(s->Variable) : "";
}

void ComponentDatabaseText(TProgram* p, const SentenceComponent* c, char* out, std::size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!c || IsDirectKind(c->Type)) return;
  char var[kSentenceTextSize];
  if (c->PathVar) FormatRef(p, c->PathRef, var, sizeof var);
  else ctext::CopyBounded(var, sizeof var, c->PathText);
  ctext::CopyBounded(out, size, DatabaseDisplayName(var));
}

namespace {
// The shown literal, or null when the shown item is a reference.
const char* ShownLiteral(const SentenceComponent* c) {
  if (IsDirectKind(c->Type)) return c->PathVar ? nullptr : c->PathText;
  if (!c->Parts || c->Parts->ItemVar) return nullptr;
  return c->Parts->ItemText;
}
}  // namespace

void ComponentShownText(TProgram* p, const SentenceComponent* c, char* out, std::size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!c) return;
  if (IsDirectKind(c->Type)) {
    if (!c->PathVar) {
      std::snprintf(out, size, "\"%s\"", c->PathText);
      return;
    }
    const Symbol* s = c->PathRef.SymbolPtr;
    // A plain string variable shows its value in quotes. With a member or an index, Variable is
    // not the text of the chosen part, so the reference is shown by name instead.
    if (s && s->Type == TYPE_STRING && s->Variable && !c->PathRef.StructMemNum && !c->PathRef.ArrayIndex) {
      std::snprintf(out, size, "\"%s\"", static_cast<const char*>(s->Variable));
      return;
    }
    FormatRef(p, c->PathRef, out, size);
    return;
  }
  if (!c->Parts) return;
  if (c->Parts->ItemVar) FormatRef(p, c->Parts->ItemRef, out, size);
  else std::snprintf(out, size, "\"%s\"", c->Parts->ItemText);
}

void ComponentFileText(TProgram*, const SentenceComponent* c, char* out, std::size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!c) return;
  const char* lit = ShownLiteral(c);
  if (!lit || !lit[0]) return;
  // Directory and item are joined as they stand, so the separator has to be part of the variable's
  // value. Direct kinds already hold the whole path.
  std::string path = IsDirectKind(c->Type) ? std::string(lit) : std::string(DatabaseDirectory(c)) + lit;
  struct stat st {};
  // The column stays empty for a missing file and for directories or other non-regular entries.
  if (stat(winpath::ToLocal(path.c_str()).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::tm tm{};
  const std::time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  // Turns 24-hour time into 12-hour time: hour 0 becomes 12 am, 12 stays 12 pm and 13 becomes 01
  // pm.
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  std::snprintf(out, size, "%lld   %02d/%02d/%02d %02d:%02d %s", static_cast<long long>(st.st_size), tm.tm_mon + 1,
                tm.tm_mday, tm.tm_year % 100, hour, tm.tm_min, tm.tm_hour >= 12 ? "pm" : "am");
}

void ComponentLine(TProgram* p, const SentenceComponent* c, char* out, std::size_t size) {
  if (!out || !size) return;
  char kind[kSentenceTextSize], db[kSentenceTextSize], shown[300], file[96];
  // A null component still gives a line: the kind column shows -1 and the other three are empty.
  ComponentKindName(c ? c->Type : -1, kind, sizeof kind);
  ComponentDatabaseText(p, c, db, sizeof db);
  ComponentShownText(p, c, shown, sizeof shown);
  ComponentFileText(p, c, file, sizeof file);
  std::snprintf(out, size, "%s\t%s\t%s\t%s", kind, db, shown, file);
}
