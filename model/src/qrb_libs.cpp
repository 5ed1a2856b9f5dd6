/*
 * Brings libraries and shared header files into a program, refreshes them and takes them out
 * again. A library becomes a library symbol plus page symbols, filed from the pages its file
 * offers. A header is read into a scratch program, from which its structures and then its
 * constants are merged; constants rely on their structures being there already. Importing all
 * headers ends by deleting or converting what no header renewed. The active program and
 * ScopedLookup are shared state, so code that changes them for a step puts the old values back
 * afterwards.
 */
#include "qrb_libs.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>

#include <win/msgbox.h>

#include <corvala/paths.h>

#include <kxmodel/codes.h>
#include <kxmodel/messages.h>
#include <kxmodel/progfile.h>
#include <kxmodel/types.h>

namespace {
// Makes p active for the length of a scope.
struct ActiveScope {
  // Initialised before the constructor body runs, so it holds the program that was active before
  // p.
  TProgram* previous = ActiveProgram();
  explicit ActiveScope(TProgram* p) { SetActiveProgram(p); }
  ~ActiveScope() { SetActiveProgram(previous); }
};

// With a log the error becomes a line and sets ErrorWritten; without one it is a message box, the
// only case that uses caption and icon.
void ReportError(TProgram* p, ImportLog* log, const std::string& text, const char* caption, UINT icon) {
  if (log && log->Log) {
    *log->Log << "ERROR: " << text << "\n";
    log->ErrorWritten = 1;
  } else {
    ModelMessageBox(p ? p->Window : nullptr, text.c_str(), caption, icon);
  }
}

// The single %s takes the header's name in ReadHeaderFile.
const char kMissingInclude[] =
    "SERIOUS WARNING: Could not find include file: %s. Include file elements will become program native!!!";
}  // namespace

// The pointers refer to the names inside the symbols. Callers that go on to change the tree copy
// them into strings first.
void CollectLiveNames(Symbol* tree, std::vector<const char*>& out) {
  VisitPostOrder(tree, [&](Symbol* s) {
    if (!s->Deleted) out.push_back(s->Name);
  });
}

// Accepts a letter or underscore, then letters, digits, underscores and dots, so "SHOP.MAIN"
// passes and "1SHOP" does not. Only ASCII letters count, whatever the locale. Returns 0 or an
// error code.
int CheckLibraryPageName(const char* name) {
  if (!name || !name[0]) return kErrBadName;
  const auto letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0]) && name[0] != '_') return kErrBadName;
  for (const char* p = name + 1; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.') return kErrBadName;
  }
  if (std::strlen(name) > kSymbolNameSize - 2) return kErrNameTooLong;
  return 0;
}

std::string LibraryImportFailureText(const char* name) {
  return std::string("Error importing application.  Imported application '") + (name ? name : "") +
         "' will not be accessible.";
}

namespace {
// A library named by its file ("NAME.ID.RLL", as a page call's library is
// found) is the library before the extension.
bool HasFileExtension(const char* name) {
  // Needs at least one character before the extension: "SHOP.rll" qualifies, ".RLL" alone does
  // not.
  const std::size_t n = std::strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".RLL") == 0;
}
std::string LibraryNameOf(const char* name) {
  std::string s = name;
  if (HasFileExtension(name)) s.resize(s.size() - 4);
  return s;
}
}  // namespace

// Changes the caller's name in place: upper case, extension cut off. Returns that buffer when the
// library is already filed, the page symbol's own name when it is newly filed, and null on
// failure, so the caller must not free the result.
char* ImportLibrary(TProgram* program, char* name, ImportLog* log) {
  if (!program || !name) return nullptr;
  for (char* c = name; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  if (HasFileExtension(name)) name[std::strlen(name) - 4] = '\0';
  ActiveScope scope(program);
  const int scoped = program->ScopedLookup;
  program->ScopedLookup = 0;
  Symbol* existing = program->FindSymbol(name, kLibraryKind);
  // A library already filed is left alone and its file is not read; ImportAllLibraries does the
  // refreshing.
  if (existing) {
    program->ScopedLookup = scoped;
    return name;
  }
  // Shared exit for the failures below. ScopedLookup is put back before the report, because a
  // message box may be on screen for some time.
  auto fail = [&]() -> char* {
    program->ScopedLookup = scoped;
    const std::string text = LibraryImportFailureText(name);
    ReportError(program, log, text, "Corvala", MB_ICONWARNING);
    return nullptr;
  };
  if (CheckLibraryPageName(name)) return fail();
  // The pages the library's file offers; a library whose file is not here
  // (yet) is filed without them, a damaged file files nothing.
  std::vector<LibraryPage> pages;
  // Read before any symbol is created, so a damaged file leaves nothing to undo.
  if (LoadLibraryPages(name, pages) == kLibraryFileDamaged) return fail();
  Symbol* lib = nullptr;
  if (program->CreateSymbol(lib, name, kLibraryKind, 1, 1, 0, 0, 0, 0) || !lib) return fail();
  Symbol* page = program->FindSymbol(name, TYPE_DIREZEDEVO);
  // The library needs a page of its own name as well. When that page cannot be made the library
  // symbol is deleted again, so that a later import does not take it for filed.
  if (!page && (program->CreateSymbol(page, name, TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2) || !page)) {
    program->DeleteSymbol(name, kLibraryKind);
    return fail();
  }
  FileLibraryPages(program, name, pages);
  program->ScopedLookup = scoped;
  return page->Name;
}

// Returns 1 when every library is in order, else 0. Failures are reported one by one; only a log
// without Unconditional stops at the first.
int ImportAllLibraries(TProgram* program, ImportLog* log) {
  if (!program) return 0;
  std::vector<std::string> names;
  {
    std::vector<const char*> live;
    CollectLiveNames(program->Libraries, live);
    // Copied because filing pages below changes the program's symbols while the names are still
    // needed.
    for (const char* n : live) names.emplace_back(n);
  }
  int result = 1;
  for (std::string& n : names) {
    char buf[kSymbolNameSize * 4];
    std::snprintf(buf, sizeof buf, "%s", n.c_str());
    // A listed library whose page is gone is filed again.
    const int scoped = program->ScopedLookup;
    program->ScopedLookup = 0;
    Symbol* page = program->FindSymbol(buf, TYPE_DIREZEDEVO);
    program->ScopedLookup = scoped;
    bool ok = true;
    if (!page) {
      ActiveScope scope(program);
      program->ScopedLookup = 0;
      // The name is checked first, so no symbol is created under a bad one.
      ok = CheckLibraryPageName(buf) == 0 &&
           program->CreateSymbol(page, buf, TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2) == 0 && page;
      program->ScopedLookup = scoped;
      if (!ok) ReportError(program, log, LibraryImportFailureText(buf), "Corvala", MB_ICONWARNING);
    }
    // The library's pages as its file offers them now.
    std::vector<LibraryPage> pages;
    // A library that has just failed is treated as having no file, so neither branch below runs
    // and it is not reported twice.
    const int state = ok ? LoadLibraryPages(buf, pages) : kLibraryFileMissing;
    if (state == kLibraryFileDamaged) {
      ok = false;
      ReportError(program, log, LibraryImportFailureText(buf), "Corvala", MB_ICONWARNING);
    } else if (state == kLibraryFileRead) {
      ActiveScope scope(program);
      FileLibraryPages(program, buf, pages);
    }
    if (!ok) {
      result = 0;
      if (log && log->Log && !log->Unconditional) break;
    }
  }
  return result;
}

// Returns 0 in every case, also when there was no such library. Pages are touched only after the
// library symbol itself has been deleted.
int RemoveLibrary(TProgram* program, const char* file_or_name) {
  if (!program || !file_or_name) return 0;
  const std::string library = LibraryNameOf(file_or_name);
  const char* name = library.c_str();
  const int scoped = program->ScopedLookup;
  program->ScopedLookup = 0;
  if (program->DeleteSymbol(name, kLibraryKind) == 0) {
    const std::size_t n = std::strlen(name);
    // The library's own page and its pages ("NAME.ID.PAGE"); another library
    // whose name merely begins the same way keeps its pages.
    VisitPostOrder(program->Trees[TYPE_DIREZEDEVO], [&](Symbol* s) {
      // Only a first filter: for "SHOP" it also lets "SHOP2.MAIN" through, and the next test sorts
      // that out.
      if (s->Deleted || std::strncmp(s->Name, name, n) != 0) return;
      // The removed library's symbol is already gone, so a page for which a library is still found
      // belongs to another one and stays.
      if (LibraryOfPage(program, s->Name) || program->FindSymbol(s->Name, kLibraryKind)) return;
      // Marked and not unlinked, since the tree is being walked. The value is freed here and the
      // pointer cleared, so nothing reaches the freed record through the symbol.
      s->Deleted = 1;
      FreePageValue(static_cast<PageRecord*>(s->Variable));  // with its interface rows
      s->Variable = nullptr;
    });
  }
  program->ScopedLookup = scoped;
  return 0;
}

// Returns 1 when the library's own page or one of its pages has a use count above 0. The dot test
// keeps names apart: for "SHOP", "SHOP.MAIN" counts and "SHOP2.MAIN" does not.
int LibraryInUse(TProgram* program, const char* file_or_name) {
  if (!program || !file_or_name) return 0;
  const std::string library = LibraryNameOf(file_or_name);
  const char* name = library.c_str();
  int used = 0;
  VisitPostOrder(program->Trees[TYPE_DIREZEDEVO], [&](Symbol* s) {
    if (s->Deleted || s->RefCnt <= 0) return;
    // The library's own page (called by an imported-application block) or
    // one of its pages (called by a page call).
    const std::size_t n = std::strlen(name);
    if (strcasecmp(s->Name, name) == 0 || (strncasecmp(s->Name, name, n) == 0 && s->Name[n] == '.')) used = 1;
  });
  return used;
}

// Tries the name as given, then the UPROG directory below the QRB environment variable, or
// \QRB\UPROG when that is unset. An unsafe name or a file that cannot be opened gives an empty
// string.
std::string FindHeaderFile(const char* name) {
  if (!winpath::IsSafeName(name)) return {};
  std::string local = winpath::ToLocal(name);
  if (std::ifstream(local).good()) return local;
  const std::string qrb = cvfs::EnvOr("QRB", "");
  const std::string dir = qrb.empty() ? std::string("\\QRB\\UPROG") : qrb + "\\UPROG";
  std::string joined;
  if (!winpath::JoinChecked(dir, name, joined)) return {};
  local = winpath::ToLocal(joined.c_str());
  if (std::ifstream(local).good()) return local;
  return {};
}

// Returns 0 when the contents were read, 1 when the file or its end-of-comment line is missing,
// and -10 when the program text fails to read. Each failure is reported here.
int ReadHeaderFile(TProgram* program, const char* name, ImportLog* log) {
  const std::string path = FindHeaderFile(name);
  std::ifstream in;
  if (!path.empty()) in.open(path, std::ios::binary);
  bool found_end = false;
  std::string line;
  while (in && std::getline(in, line)) {
    // The file is opened in binary mode, so the carriage return is still there and would spoil the
    // comparison with the marker.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "{EndOfCommentSection}") {
      found_end = true;
      break;
    }
  }
  // Covers a missing file too: a stream that was never opened fails on the first getline, so the
  // marker is not found.
  if (!found_end) {
    char text[512];
    std::snprintf(text, sizeof text, kMissingInclude, name ? name : "");
    if (log && log->Log) {
      *log->Log << text << "\n";
      log->ErrorWritten = 1;
    } else {
      ModelMessageBox(program ? program->Window : nullptr, text, "Error", MB_ICONEXCLAMATION);
    }
    return 1;
  }
  // The program text after the comment section, read without questions.
  const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int rc = in.bad() ? kProgReadFailure : 0;
  if (!rc) {
    StringLineSource src(rest);
    rc = ReadProgramContents(program, &src, &src, 1);
  }
  if (rc) {
    ReportError(program, log, ModelErrorText(rc), "Corvala", MB_ICONEXCLAMATION);
    return -10;
  }
  return 0;
}

// Header merging.
namespace {

constexpr int kMaxMembersInUse = 100;

// The scratch program active, unscoped, for one header; cleared after.
struct Scratch {
  // Saved before the scratch program is made active. Whatever was read into the scratch is gone
  // when this object ends, so results must be copied out before that.
  TProgram* previous = ActiveProgram();
  TProgram* scratch;
  explicit Scratch(TProgram* s) : scratch(s) {
    SetActiveProgram(s);
    s->ScopedLookup = 0;
  }
  ~Scratch() {
    scratch->Clear();
    // Clear leaves the scratch without them and the next header expects them; they are made while
    // the scratch is still active.
    scratch->CreateSystemVariables();
    scratch->ScopedLookup = 1;
    SetActiveProgram(previous);
  }
};

// Looks names up unscoped for the length of a block. It restores the saved value and not a fixed
// 1, so nested uses work.
struct Unscope {
  TProgram* p;
  int saved;
  explicit Unscope(TProgram* program) : p(program), saved(program->ScopedLookup) { p->ScopedLookup = 0; }
  ~Unscope() { p->ScopedLookup = saved; }
};

// The pattern must hold exactly one %s; the result is cut at 511 characters.
std::string Format(const char* pattern, const char* name) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, name);
  return text;
}

void Problem(TProgram* p, ImportLog* log, const std::string& text) {
  ReportError(p, log, text, "Corvala", MB_ICONSTOP);
}

// MergeConstant writes 1; a 2 still there after all headers are merged marks a constant that no
// header supplied.
bool IsHeaderConstant(const Symbol* s) { return s->IsConst == 1 || s->IsConst == 2; }

// Every tree of constants: kinds 0..63 but voice sentences, then the
// variables of each structure type.
template <typename F>
void ForEachConstantTree(TProgram* p, F&& f) {
  for (int t = 0; t < kBuiltinTypeCount; ++t)
    if (t != TYPE_VOICESENTENCE) f(p->Trees[t]);
  for (StructDef* d = p->Structures->First; d; d = d->NextDef) f(d->VarTree);
}

void FreeMembers(StructMember* m) {
  while (m) {
    // Next is read before the member is deleted. Comment is released with free and the member with
    // delete, each matching how it must be allocated.
    StructMember* next = m->Next;
    std::free(m->Comment);
    delete m;
    m = next;
  }
}

// Returns 0 when deleted, -112 while the definition is used and -1 when there is none of that
// name.
int DeleteStructDef(TProgram* p, const char* name) {
  // Walks the links and not the nodes, so the first definition is unlinked in the same way as a
  // later one.
  for (StructDef** link = &p->Structures->First; *link; link = &(*link)->NextDef) {
    StructDef* d = *link;
    if (NameCompare(d->Name, name) != 0) continue;
    if (d->RefCnt > 0) return -112;
    *link = d->NextDef;
    FreeTree(&d->VarTree);
    FreeMembers(d->FstMem);
    delete d;
    return 0;
  }
  return -1;
}

// Rebuilds def's members from the header's: members in use keep their
// counts and numbers; new ones are numbered after the highest.
bool RebuildMembers(StructDef* def, const StructDef* from) {
  // The old list stays in place until the new one is complete, so running out of memory leaves def
  // unchanged. Example: old members A (1, in use) and B (2, unused), header members C and A. The
  // highest is 2, so C gets 3, A keeps 1 and the next number is 4.
  StructMember* old = def->FstMem;
  int highest = 0;
  for (const StructMember* m = old; m; m = m->Next) highest = std::max<int>(highest, m->ElemNum);
  StructMember* first = nullptr;
  StructMember** tail = &first;
  for (const StructMember* h = from->FstMem; h; h = h->Next) {
    auto* m = new (std::nothrow) StructMember{};
    if (!m) {
      FreeMembers(first);
      return false;
    }
    std::memcpy(m->Name, h->Name, sizeof m->Name);
    m->Type = h->Type;
    m->Size = h->Size;
    const StructMember* kept = nullptr;
    for (const StructMember* o = old; o && !kept; o = o->Next)
      if (o->RefCnt > 0 && std::strcmp(o->Name, h->Name) == 0) kept = o;
    m->ElemNum = static_cast<std::int16_t>(kept ? kept->ElemNum : ++highest);
    m->RefCnt = kept ? kept->RefCnt : 0;
    *tail = m;
    tail = &m->Next;
  }
  FreeMembers(old);
  def->FstMem = first;
  def->NextStructMemNum = static_cast<std::int16_t>(highest + 1);
  // Marks the definition as renewed; ImportAllHeadersInto settles those still at 2.
  def->FromHeader = 1;
  return true;
}

// Creates a structure the program lacks, or rebuilds one that came from a header. A structure of
// the program's own is never replaced, and a refused merge changes nothing.
void MergeStructure(TProgram* p, const StructDef* def, ImportLog* log) {
  StructDef* mine = p->FindStructDefByName(def->Name);
  if (!mine) {
    // No structure has the name, but a symbol of another kind may.
    if (FindAnySymbolUnscoped(p, def->Name)) {
      Problem(p, log, Format("Couldn't import structure definition %s from header file due to conflict with "
                             "existing program native symbol.",
                             def->Name));
      return;
    }
    StructDef* made = p->CreateStructDef(def->Name, def->CantDelete, def->MembersAreInvisible, 1);
    if (!made || !RebuildMembers(made, def)) return;
    made->RefCnt = 0;
    return;
  }
  if (!mine->FromHeader) {
    Problem(p, log, Format("Couldn't import structure definition %s from header file due to conflict with existing "
                           "program native symbol.",
                           def->Name));
    return;
  }
  int in_use = 0;
  for (const StructMember* m = mine->FstMem; m; m = m->Next) in_use += m->RefCnt > 0 ? 1 : 0;
  if (in_use > kMaxMembersInUse) {
    Problem(p, log, Format("Couldn't import structure definition %s from header file. Too many members changed.",
                           def->Name));
    return;
  }
  // Blocks may refer to the members in use, so each must be in the header with the same name and
  // type. Unused members may change or vanish.
  for (const StructMember* m = mine->FstMem; m; m = m->Next) {
    if (m->RefCnt <= 0) continue;
    bool found = false;
    for (const StructMember* h = def->FstMem; h && !found; h = h->Next)
      found = std::strcmp(h->Name, m->Name) == 0 && h->Type == m->Type;
    if (!found) {
      Problem(p, log, Format("Couldn't import structure definition %s from header file. New structure does not "
                             "have members in use in existing program.",
                             def->Name));
      return;
    }
  }
  RebuildMembers(mine, def);
}

// Replaces a header constant of the same name and type, its use count carried over, or adds a new
// one. Symbols that are not header constants are never replaced.
void MergeConstant(TProgram* p, TProgram* scratch, const Symbol* c, ImportLog* log) {
  const std::string conflict =
      Format("Couldn't import constant %s from header file due to conflict with existing symbol.", c->Name);
  int kept = 0;
  int type = c->Type;
  // A user structure's type number belongs to one program: it may be 70 in the scratch and 72
  // here. The name links the two, which is why structures are merged first.
  if (type >= kFirstUserStructType) {
    const StructDef* def = scratch->FindStructDef(type);
    StructDef* mine = def ? p->FindStructDefByName(def->Name) : nullptr;
    if (!mine) {
      Problem(p, log, conflict);
      return;
    }
    type = mine->TypeNum;
  }
  if (Symbol* same = p->FindSymbol(c->Name, type)) {
    if (!IsHeaderConstant(same)) {
      Problem(p, log, conflict);
      return;
    }
    // The count is set aside and zeroed so that the uses do not stand in the way of the deletion.
    // It goes into the new symbol, or back into the old one if the deletion fails.
    kept = same->RefCnt;
    same->RefCnt = 0;
    same->CanDelete = 1;
    if (p->DeleteSymbol(c->Name, type)) {
      same->RefCnt = static_cast<std::int16_t>(kept);
      Problem(p, log, conflict);
      return;
    }
  }
  // The name may also exist under another type. An unused header constant gives way; a used one
  // stays, since its uses rely on its type.
  if (Symbol* other = p->FindSymbolOfKinds(c->Name, kAllKinds)) {
    if (!IsHeaderConstant(other)) {
      Problem(p, log, conflict);
      return;
    }
    if (other->RefCnt > 0) {
      Problem(p, log, Format("Couldn't import constant %s from header file due to conflict with another header "
                             "import.",
                             c->Name));
      return;
    }
    other->CanDelete = 1;
    p->DeleteSymbol(other->Name, other->Type);
  }
  Symbol proto;
  CopySymbolData(proto, *c);
  // The copy must not share tree links or value storage with the scratch symbol, which is cleared
  // after the header.
  proto.left = proto.right = nullptr;
  proto.Variable = nullptr;
  proto.Type = static_cast<std::int16_t>(type);
  proto.RefCnt = static_cast<std::int16_t>(kept);
  proto.CanDelete = 0;
  proto.IsConst = 1;
  Symbol* made = p->InsertSymbol(proto, type, 1);
  if (!made) {
    Problem(p, log, ModelErrorText(kErrOutOfMemory));
    return;
  }
  if (c->Variable) {
    // Measured by the scratch's type number, because c belongs to the scratch. An array multiplies
    // it: 10 elements of 4 bytes copy 40.
    int n = c->Type >= kFirstUserStructType ? scratch->TypeSize(c->Type) : SymbolValueSize(c);
    if (c->ArraySize > 1) n *= c->ArraySize;
    if (n > 0) {
      made->Variable = std::calloc(1, n);
      if (made->Variable) std::memcpy(made->Variable, c->Variable, n);
    }
  }
}

// Returns copies, because the Headers tree changes during the imports.
std::vector<std::string> ListedHeaders(TProgram* p) {
  std::vector<const char*> names;
  CollectLiveNames(p->Headers, names);
  return {names.begin(), names.end()};
}

// A stale constant or structure that is used: it becomes the program's own,
// or with a conditional log an error line.
bool SettleUsed(TProgram* p, ImportLog* log, const char* what, const char* name) {
  // A log without Unconditional refuses the conversion and returns false; otherwise the text is
  // reported and the caller clears the header mark.
  if (log && log->Log && !log->Unconditional) {
    *log->Log << "ERROR: " << what << " " << name << " could not be found in a header file.\n";
    log->ErrorWritten = 1;
    return false;
  }
  const std::string text = Format((std::string(what) +
                                   " %s is being converted to a program native symbol.  A match for it could not be "
                                   "found in any include file and it is needed in this program")
                                      .c_str(),
                                  name);
  if (log && log->Log)
    *log->Log << text << "\n";
  else
    ModelMessageBox(p->Window, text.c_str(), "Corvala", MB_ICONSTOP);
  return true;
}

}  // namespace

Symbol* FindAnySymbolUnscoped(TProgram* p, const char* name) {
  Unscope u(p);
  return p->FindSymbolOfKinds(name, kAllKinds);
}

// Returns 0 only when the header could not be read. Conflicts over single structures or constants
// are reported and skipped, and the result is still 1.
int ImportHeaderInto(TProgram* program, TProgram* scratch, const char* name, ImportLog* log) {
  {
    // The inner block ends the scratch program's turn, restoring the active program before the
    // header symbol is filed.
    Scratch scope(scratch);
    if (ReadHeaderFile(scratch, name, log) != 0) return 0;
    Unscope u(program);
    for (const StructDef* d = scratch->Structures->First; d; d = d->NextDef)
      if (d->TypeNum >= kFirstUserStructType) MergeStructure(program, d, log);
    ForEachConstantTree(scratch, [&](Symbol* root) {
      VisitPostOrder(root, [&](Symbol* s) {
        if (s->IsConst != 0 && !s->Deleted) MergeConstant(program, scratch, s, log);
      });
    });
  }
  Unscope u(program);
  // A header that is imported again keeps its one entry.
  if (!program->FindSymbol(name, kHeaderKind)) {
    Symbol* h = nullptr;
    program->CreateSymbol(h, name, kHeaderKind, 1, 1, 0, 0, 0, 0);
  }
  return 1;
}

// Merges every listed header, then settles the constants and structures still marked 2. Returns 0
// when a header or a settlement fails under a log without Unconditional, else 1.
int ImportAllHeadersInto(TProgram* program, TProgram* scratch, ImportLog* log) {
  const std::vector<std::string> headers = ListedHeaders(program);
  int result = 1;
  for (const std::string& h : headers) {
    if (ImportHeaderInto(program, scratch, h.c_str(), log)) continue;
    if (log && log->Log) {
      log->ErrorWritten = 1;
      if (!log->Unconditional) return 0;
    } else {
      Unscope u(program);
      if (Symbol* s = program->FindSymbol(h.c_str(), kHeaderKind)) {
        // Without a log, an unreadable header is dropped from the list, and what came from it is
        // settled below.
        s->Deleted = 1;
      }
    }
  }
  if (headers.empty()) return result;
  Unscope u(program);
  // Gathered first, because deleting symbols during the walk would change the trees being walked.
  std::vector<Symbol*> stale;
  ForEachConstantTree(program, [&](Symbol* root) {
    VisitPostOrder(root, [&](Symbol* s) {
      if (s->IsConst == 2 && !s->Deleted) stale.push_back(s);
    });
  });
  for (Symbol* s : stale) {
    s->CanDelete = 1;
    if (s->RefCnt == 0) {
      program->DeleteSymbol(s->Name, s->Type);
    } else if (SettleUsed(program, log, "Constant", s->Name)) {
      s->IsConst = 0;
    } else {
      result = 0;
    }
  }
  // Names are gathered because DeleteStructDef unlinks and frees nodes of the list this loop
  // follows.
  std::vector<std::string> unused;
  for (StructDef* d = program->Structures->First; d; d = d->NextDef) {
    if (d->FromHeader != 2 || d->TypeNum < kFirstUserStructType) continue;
    if (d->RefCnt > 0) {
      if (SettleUsed(program, log, "Structure", d->Name))
        d->FromHeader = 0;
      else
        result = 0;
    } else {
      unused.emplace_back(d->Name);
    }
  }
  for (const std::string& n : unused) DeleteStructDef(program, n.c_str());
  return result;
}

// Returns 0 when removed, 1 when something from the header is still used, and 2 when the header is
// not listed or cannot be read. All use checks come before the first deletion, so 1 leaves the
// program as it was.
int RemoveHeaderFrom(TProgram* program, TProgram* scratch, const char* name) {
  {
    Unscope u(program);
    if (!program->FindSymbol(name, kHeaderKind)) return 2;
  }
  std::vector<std::string> defs;
  std::vector<std::pair<std::string, int>> constants;
  {
    Scratch scope(scratch);
    ImportLog quiet;
    if (ReadHeaderFile(scratch, name, &quiet) != 0) return 2;
    for (const StructDef* d = scratch->Structures->First; d; d = d->NextDef)
      if (d->TypeNum >= kFirstUserStructType) defs.emplace_back(d->Name);
    ForEachConstantTree(scratch, [&](Symbol* root) {
      VisitPostOrder(root, [&](Symbol* s) {
        if (s->IsConst == 0 || s->Deleted) return;
        int type = s->Type;
        if (type >= kFirstUserStructType) {
          const StructDef* d = scratch->FindStructDef(type);
          const StructDef* mine = d ? program->FindStructDefByName(d->Name) : nullptr;
          // -1 marks a constant whose structure the program does not have; the loops below pass it
          // over.
          type = mine ? mine->TypeNum : -1;
        }
        constants.emplace_back(s->Name, type);
      });
    });
  }
  Unscope u(program);
  for (const std::string& d : defs) {
    const StructDef* mine = program->FindStructDefByName(d.c_str());
    if (mine && mine->FromHeader && mine->RefCnt > 0) return 1;
  }
  for (const auto& [n, type] : constants) {
    const Symbol* s = type < 0 ? nullptr : program->FindSymbol(n.c_str(), type);
    if (s && IsHeaderConstant(s) && s->RefCnt > 0) return 1;
  }
  // Constants go before structures: those of a structure type live in that definition's VarTree,
  // which DeleteStructDef frees.
  for (const auto& [n, type] : constants) {
    Symbol* s = type < 0 ? nullptr : program->FindSymbol(n.c_str(), type);
    if (!s || !IsHeaderConstant(s)) continue;
    s->CanDelete = 1;
    program->DeleteSymbol(n.c_str(), type);
  }
  for (const std::string& d : defs) {
    const StructDef* mine = program->FindStructDefByName(d.c_str());
    // A structure of the same name that is the program's own has FromHeader 0 and stays.
    if (mine && mine->FromHeader) DeleteStructDef(program, d.c_str());
  }
  if (Symbol* h = program->FindSymbol(name, kHeaderKind)) {
    h->CanDelete = 1;
    program->DeleteSymbol(name, kHeaderKind);
  }
  return 0;
}
