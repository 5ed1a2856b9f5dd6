// Symbols, variables and structures: create, delete, count and look up the
// symbols of the active program, keep reference counts, read a variable's
// type, size and value address, and open the variable dialogs.
#include <cstdlib>
#include <cstring>
#include <string>

#include <kxmodel/constants.h>
#include <kxmodel/report.h>
#include <modeldlg/sentdlg.h>
#include <modeldlg/sentence.h>
#include <modeldlg/structdlg.h>
#include <modeldlg/varpick.h>
#include <modeldlg/vflist.h>
#include <modeldlg/vsprint.h>
#include <kxmodel/messages.h>

#include <win/msgbox.h>

#include <kxmodel/library.h>

using qrblib::Sym;

namespace {

// Turns the model's error codes into the library's results. Three different clashes become one
// code, and a code not listed here counts as a bad name.
int MapCreateCode(int rc) {
  switch (rc) {
    case 0: return 0;
    case kErrCustomTypeExists:
    case kErrNameInUse:
    case kErrStructExists: return qrbNameClash;
    case kErrReservedName: return qrbReservedWord;
    case kErrOutOfMemory: return qrbNoMemory;
    default: return qrbBadName;
  }
}

// Codes other than the two refusals of RemoveSymbol come out as unresolved.
int MapRemoveCode(int rc) {
  switch (rc) {
    case 0: return 0;
    case kErrVariableInUse: return qrbInUse;
    case kErrNotDeletable: return qrbNotDeletable;
    default: return qrbUnresolved;
  }
}

// Returns a model error code, which callers pass through MapRemoveCode. The force flag overrides
// only the CanDelete mark: a symbol still referenced is refused even then.
int RemoveSymbol(TProgram* p, Symbol* s, int force, int show_errors) {
  int rc = 0;
  if (s->RefCnt != 0)
    rc = kErrVariableInUse;
  else if (!s->CanDelete && !force)
    rc = kErrNotDeletable;
  if (rc) {
    if (show_errors) ModelMessageBox(p->Window, ModelErrorText(rc), "Corvala", MB_ICONEXCLAMATION);
    return rc;
  }
  // The symbol is only marked and stays in its tree, so walks over a tree have to test Deleted.
  // Its value pointer is cleared because the record can still be reached.
  s->Deleted = 1;
  std::free(s->Variable);
  s->Variable = nullptr;
  // A variable of a user structure type holds one count on the definition. It is given back here,
  // and the test keeps the count from going below zero.
  if (s->Type >= kFirstUserStructType)
    if (StructDef* def = p->FindStructDef(s->Type))
      if (def->RefCnt > 0) --def->RefCnt;
  if ((s->Type == TYPE_DIREZEDEVO || s->Type == TYPE_VERIFICATIONBLOCK) && !s->Invisible) {
    qrbPageKindNotice notice{p, s->Type == TYPE_DIREZEDEVO ? 1 : 2};
    SendModelNotification(p->Window, qrbNotifyPagesChanged, &notice);
  }
  return 0;
}

// Offset of a member path ("a.b") inside a structure value, -1 when a name
// does not resolve.
int MemberOffset(TProgram* p, int type, const char* path) {
  // Each pass adds the sizes of the members before the one named, then goes on in that member's
  // type. For "a.b", where one 4-byte member precedes a and b comes first in its own structure,
  // the first pass gives 4 and the second adds nothing, so the result is 4.
  int offset = 0;
  std::string rest = path;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string name = rest.substr(0, dot);
    // Without a further dot the rest becomes empty, which ends the loop after this name.
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    const StructDef* def = p->FindStructDef(type);
    if (!def) return -1;
    const StructMember* m = def->FstMem;
    for (; m && std::strcmp(m->Name, name.c_str()) != 0; m = m->Next) {
      int size = 0;
      // AddStructSize adds to the number it is given, so size has to start at 0 for each member.
      if (m->Type >= kFirstUserStructType || IsStructureType(m->Type)) {
        p->AddStructSize(p->FindStructDef(m->Type), &size);
      } else {
        size = MemberValueSize(m);
      }
      offset += size * (m->ElemNum > 1 ? m->ElemNum : 1);
    }
    if (!m) return -1;
    type = m->Type;
  }
  return offset;
}

// One shared result for both info functions. Each filled answer overwrites the one before, so a
// caller must copy what it wants to keep and must not free it.
qrbVariableInfo g_info;
char g_info_text[256];

// Returns null for a reference with neither symbol nor constant, leaving the previous answer as it
// was. The text, when given, is the reference as typed and is used to find a member path.
qrbVariableInfo* FillInfo(TProgram* p, SymbolRef* ref, const char* text) {
  if (!ref->SymbolPtr && !ref->ConstPtr) return nullptr;
  g_info = {};
  g_info_text[0] = '\0';
  g_info.Text = g_info_text;
  if (!ref->SymbolPtr) {
    if (ref->ConstType == 0 || ref->ConstType == TYPE_STRING) {
      std::strncpy(g_info_text, static_cast<const char*>(ref->ConstPtr), sizeof g_info_text - 1);
    } else {
      p->FormatSymbolRef(g_info_text, sizeof g_info_text, ref);
    }
    // A constant has no symbol behind it: size and reference count are reported as -1, and the
    // address stays null.
    g_info.Type = ref->ConstType;
    g_info.Size = -1;
    g_info.RefCnt = -1;
    return &g_info;
  }
  p->FormatSymbolRef(g_info_text, sizeof g_info_text, ref);
  int size = 0;
  g_info.Type = static_cast<std::int16_t>(p->SymbolRefType(ref, &size));
  g_info.Size = static_cast<std::int16_t>(size);
  g_info.RefCnt = ref->SymbolPtr->RefCnt;
  if (ref->SymbolPtr->Variable) {
    // Without typed text the member path is taken from the formatted name. A path that does not
    // resolve leaves Address null while the other fields are still filled.
    const char* dot = text ? std::strchr(text, '.') : std::strchr(g_info_text, '.');
    int offset = 0;
    if (dot) offset = MemberOffset(p, ref->SymbolPtr->Type, dot + 1);
    if (offset >= 0) g_info.Address = static_cast<char*>(ref->SymbolPtr->Variable) + offset;
  }
  return &g_info;
}

// Both keep their constant and index data between calls. That data is released just before the
// next use, so results that point into them last until then.
SymbolRef g_parsed;
SymbolRef g_picked;

void ParseInto(TProgram* p, const char* text, SymbolRef* ref, const SymbolKindMask* kinds) {
  // Has to come before the reference is cleared, or the old constant and index would leak.
  ReleaseSymbolRefData(*ref);
  *ref = {};
  p->ParseSymbolRef(text, ref, kinds, nullptr);
}

}  // namespace

// Builds the set of kinds a picker may offer, one bit per kind: 0 to 31 in Kinds1, from 32 on in
// Kinds2. The values -1 and 16 are compared whole and are not flag bits, so 17 takes the last
// branch, where only its lowest bit has an effect and kinds 6 and 20 are chosen.
SymbolKindMask SelectVariableKinds(int flags, long mask, long mask2) {
  SymbolKindMask kinds{};
  if (flags == -1) {
    kinds.Kinds1 = static_cast<std::uint32_t>(mask);
    kinds.Kinds2 = static_cast<std::uint32_t>(mask2);
  } else if (flags == 16) {
    // Allows everything except kind 0 and the six kinds cleared in the next mask. Kind 40, for
    // example, is bit 8 of Kinds2.
    kinds.Kinds1 = ~1u;
    kinds.Kinds2 = ~((1u << (33 - 32)) | (1u << (34 - 32)) | (1u << (35 - 32)) | (1u << (40 - 32)) |
                     (1u << (41 - 32)) | (1u << (43 - 32)));
    kinds.StructMode = -1;
    kinds.StructArg = -1;
  } else {
    if (flags & 1) kinds.Kinds1 |= (1u << 6) | (1u << 20);
    // 0x3E sets bits 1 to 5, that is kinds 1 to 5.
    if (flags & 2) kinds.Kinds1 |= 0x3Eu;
    if (flags & 8) kinds.Kinds1 |= (1u << 19) | (1u << 20);
    if (flags & 4) kinds.Kinds2 |= 1u << (34 - 32);
  }
  return kinds;
}

extern "C" {

// Scope comes before the two flags here but after them in CreateSymbol. The new symbol is not
// handed back; 0 means success.
int qrbAddVariable(const char* name, int kind, int size, int scope, int can_delete, int invisible) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  Symbol* out = nullptr;
  return MapCreateCode(p->CreateSymbol(out, name, kind, size, can_delete, invisible, scope, 0, 0));
}

// Success is 1 here, the reverse of qrbAddVariable, and out is left alone on failure. The symbol
// takes over value, which removal later releases with free, so it must be null or come from malloc
// or calloc.
int qrbAddSymbol(qrbHandleType& out, const char* name, int kind, int size, int scope, int can_delete,
                 int invisible, void* value) {
  TProgram* p = ActiveProgram();
  Symbol proto;
  if (!p || !SymbolInit(&proto, name, size, kind, can_delete, invisible, scope, 0, 0)) return 0;
  SymbolSetIsStructType(&proto, kind);
  Symbol* s = p->InsertSymbol(proto, kind, 1);
  if (!s) return 0;
  s->Variable = value;
  out = s;
  return 1;
}

// The result is 1 whatever happened, even without an active program.
int qrbDeleteSymbol(const char* name, int kind) {
  if (TProgram* p = ActiveProgram()) p->DeleteSymbol(name, kind);
  return 1;
}

int qrbDeleteVariable(SymbolRef* reference, int force) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  if (!reference || !reference->SymbolPtr) return qrbUnresolved;
  return MapRemoveCode(RemoveSymbol(p, reference->SymbolPtr, force, 0));
}

int qrbDeleteVariableText(const char* reference, int force) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  if (!reference) return qrbUnresolved;
  SymbolRef ref{};
  p->ParseSymbolRef(reference, &ref, &kAllKinds, nullptr);
  // Taken out before the release, which clears the whole reference. The symbol belongs to the
  // program and outlives it.
  Symbol* s = ref.SymbolPtr;
  ReleaseSymbolRefData(ref);
  if (!s) return qrbUnresolved;
  return MapRemoveCode(RemoveSymbol(p, s, force, 0));
}

void qrbReferenceVariableRef(SymbolRef* reference, int add) {
  TProgram* p = ActiveProgram();
  if (p && reference && reference->SymbolPtr) p->CountSymbolRef(reference, add);
}

void qrbReferenceVariable(const char* reference, int add) {
  TProgram* p = ActiveProgram();
  if (!p || !reference) return;
  // Here -1 raises the count of the named symbol by one, directly on the symbol. Other values go
  // through the parsed reference and CountSymbolRef.
  if (add == -1) {
    if (Symbol* s = p->FindSymbolOfKinds(reference, kAllKinds)) ++s->RefCnt;
    return;
  }
  SymbolRef ref{};
  p->ParseSymbolRef(reference, &ref, &kAllKinds, nullptr);
  if (ref.SymbolPtr) p->CountSymbolRef(&ref, add);
  ReleaseSymbolRefData(ref);
}

qrbVariableInfo* qrbGetVariableInfo(SymbolRef* reference) {
  TProgram* p = ActiveProgram();
  if (!p || !reference) return nullptr;
  return FillInfo(p, reference, nullptr);
}

qrbVariableInfo* qrbGetVariableInfoText(const char* reference, int strip) {
  TProgram* p = ActiveProgram();
  if (!p || !reference) return nullptr;
  ParseInto(p, reference, &g_parsed, &kAllKinds);
  qrbVariableInfo* info = FillInfo(p, &g_parsed, reference);
  if (!info) return nullptr;
  // Moves the address to the element asked for. Indexes start at 1, so the address already fits
  // [1]; "x[3]" with 4-byte elements adds (3 - 1) * 4 = 8.
  if (const char* open = std::strchr(reference, '[')) {
    const long n = std::strtol(open + 1, nullptr, 10);
    if (n >= 2 && info->Address && g_parsed.SymbolPtr) {
      const int type = info->Type;
      // Structures are summed from their definition and strings take the size just reported, since
      // neither has one fixed width for its type.
      int elem = 0;
      if (type >= kFirstUserStructType)
        p->AddStructSize(p->FindStructDef(type), &elem);
      else
        elem = type == TYPE_STRING ? info->Size : ValueSize(type);
      const Symbol* s = g_parsed.SymbolPtr;
      // The element must lie inside the symbol's value.
      if (n <= s->ArraySize || s->ArraySize == 0)
        info->Address = static_cast<char*>(info->Address) + (n - 1) * elem;
    }
  }
  if (strip && g_parsed.SymbolPtr && g_parsed.SymbolPtr->Scope == 2)
    if (const char* last = std::strrchr(g_info_text, '$'))
      std::memmove(g_info_text, last + 1, std::strlen(last + 1) + 1);
  return info;
}

int qrbSetupVariable(const char* reference, const char* value) {
  TProgram* p = ActiveProgram();
  if (!p || !reference || !value) return 0;
  SymbolRef ref{};
  p->ParseSymbolRef(reference, &ref, &kAllKinds, nullptr);
  Symbol* s = ref.SymbolPtr;
  int size = 0;
  // Type and size are read while the reference is still whole; the release on the next line clears
  // it.
  const int type = s ? p->SymbolRefType(&ref, &size) : 0;
  ReleaseSymbolRefData(ref);
  if (!s) return 0;
  const int bytes = type == TYPE_STRING ? size : ValueSize(type);
  if (bytes <= 0) return 0;
  if (!s->Variable) {
    // Made on first use, and large enough for both the symbol's whole value and the bytes about to
    // be written.
    s->Variable = std::calloc(1, static_cast<std::size_t>(SymbolValueSize(s) > bytes ? SymbolValueSize(s) : bytes));
    if (!s->Variable) return 0;
  }
  ParseConstant(value, s->Variable, type, bytes, 1);
  return 1;
}

// Errors are shown here, and the caller gets qrbReported so that it need not show them again. Only
// a missing program or lack of memory has a code of its own.
int qrbRenameVoiceFaxItem(qrbHandleType item, const char* new_name) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  Symbol* s = Sym(item);
  int rc = 0;
  std::string full;
  if (!s || !new_name) {
    rc = kErrInternal1;
  } else if (IsReservedBlockName(new_name) || IsReservedWord(new_name)) {
    rc = kErrReservedName;
  } else {
    // Off the main page the name is made local to the current page. The limit of 30 covers the
    // whole name: on page "Menu" the prefix "Menu$" takes 5, leaving 25.
    full = p->OnMain || !p->CurrentPageName ? std::string(new_name)
                                             : std::string(p->CurrentPageName) + "$" + new_name;
    rc = full.size() > 30 ? kErrNameTooLong : p->RenameSymbol(s, full.c_str());
  }
  if (!rc) return 0;
  ModelMessageBox(p->Window, ModelErrorText(rc), "Corvala", MB_ICONEXCLAMATION);
  return rc == kErrOutOfMemory ? qrbNoMemory : qrbReported;
}

const char* qrbGetSymbolName(qrbHandleType symbol) {
  const Symbol* s = Sym(symbol);
  return s ? s->Name : nullptr;
}

// Passes on the code of CheckNewName unmapped. Without a program the answer is 0.
int qrbIsNameInUse(const char* name) {
  TProgram* p = ActiveProgram();
  return p ? p->CheckNewName(name, 140, '_') : 0;
}

qrbHandleType qrbFindSymbol(const char* name) {
  TProgram* p = ActiveProgram();
  return p && name ? p->FindSymbolOfKinds(name, kAllKinds) : nullptr;
}

// Fills at most capacity handles and returns how many were stored. Invisible symbols are included
// here, while qrbGetTreeSize leaves them out, so the two numbers can differ.
int qrbGetATypeOfSymbols(qrbHandleType* out, short kind, int capacity) {
  TProgram* p = ActiveProgram();
  // Trees is indexed by built-in kind only; variables of user structures are filed under their
  // definitions.
  if (!p || !out || kind < 0 || kind >= kBuiltinTypeCount) return 0;
  int n = 0;
  VisitPostOrder(p->Trees[kind], [&](Symbol* s) {
    if (!s->Deleted && n < capacity) out[n++] = s;
  });
  return n;
}

int qrbGetTreeSize(short kind) {
  TProgram* p = ActiveProgram();
  if (!p || kind < 0 || kind >= kBuiltinTypeCount) return 0;
  int n = 0;
  VisitPostOrder(p->Trees[kind], [&](Symbol* s) {
    if (!s->Deleted && !s->Invisible) ++n;
  });
  return n;
}

int qrbIsTextInVSentence(qrbHandleType sentence, const char* text) {
  Symbol* s = Sym(sentence);
  if (!ActiveProgram() || !s || !text) return 0;
  return SentenceCommentContains(s, text) ? 1 : 0;
}

// Without a window this opens the item list and returns null. Otherwise the result points to the
// library's own reference, which the caller must not free and which the next call with a window
// replaces.
SymbolRef* qrbSelectVariable(const char* text, int flags, long mask, long mask2, HWND window) {
  TProgram* p = ActiveProgram();
  if (!p) return nullptr;
  if (!window) {
    RunFaxItemList(p);
    return nullptr;
  }
  const SymbolKindMask kinds = SelectVariableKinds(flags, mask, mask2);
  ReleaseSymbolRefData(g_picked);
  g_picked = {};
  // The text given fills the reference first, so the picker is handed it as its starting value.
  if (text) p->ParseSymbolRef(text, &g_picked, &kinds, nullptr);
  if (RunVariablePicker(p, window, kinds, &g_picked) != 1) return nullptr;
  return &g_picked;
}

void qrbDefineVariableCommand(void) {
  TProgram* p = ActiveProgram();
  if (p) RunFaxItemList(p);
}

void qrbDefineStructureCommand(void) {
  TProgram* p = ActiveProgram();
  if (p) RunStructureEditor(p);
}

int qrbDefineVoiceSentenceCommand(void) {
  TProgram* p = ActiveProgram();
  if (p) RunVoiceFileList(p);
  return 0;
}

qrbHandleType qrbPickVoiceSentence(TWindow* parent, const char* name) {
  TProgram* p = ActiveProgram();
  return p ? PickVoiceSentence(p, parent, name) : nullptr;
}

void qrbPrintVoiceSentenceCommand(void) {
  TProgram* p = ActiveProgram();
  if (p) PrintVoiceSentences(p);
}

void qrbPrintPBInfoCommand(void) {
  TProgram* p = ActiveProgram();
  if (p) report::PrintBlockInfoReport(p);
}

}  // extern "C"
