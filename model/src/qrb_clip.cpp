// The clipboard exports.
#include <kxmodel/qrb.h>

#include <cstdio>
#include <cstring>

#include <win/user.h>

#include <kxmodel/types.h>

#include <kxmodel/clipboard.h>
#include <kxmodel/clipboard_dialogs.h>

namespace {

TQrbClipboard* Clip() { return ModelClipboard(); }

// Text that is too long is cut to size - 1 characters and still ends in a zero byte. Null text
// comes out as an empty string, and a null buffer or a size of 0 or less is left untouched.
void CopyOut(char* out, int size, const char* text) {
  if (out && size > 0) std::snprintf(out, static_cast<std::size_t>(size), "%s", text ? text : "");
}

// The full name of a block given on the current page: names with '$' and
// names on Main stand as they are.
void FullBlockName(TProgram* p, const char* name, char* out, std::size_t size) {
  if (p->OnMain || std::strchr(name, '$') || !p->CurrentPageName)
    std::snprintf(out, size, "%s", name);
  else
    std::snprintf(out, size, "%s$%s", p->CurrentPageName, name);
}

HWND DialogParent() {
  TProgram* p = ActiveProgram();
  return p ? p->Window : nullptr;
}

}  // namespace

extern "C" {

int qrbEmptyClipboard(void) {
  if (TQrbClipboard* c = Clip()) c->Empty();
  return 0;
}

int qrbSetClipType(int type) {
  TQrbClipboard* c = Clip();
  if (!c) return 0;
  // The old type is handed back so that a caller can restore it later.
  const int previous = c->ClipType;
  c->ClipType = static_cast<std::int16_t>(type);
  return previous;
}

int qrbPageToCopy(const char* page, short is_new) {
  TQrbClipboard* c = Clip();
  if (!c || !page) return 0;
  if (is_new)
    c->AddPageInfo(page);
  else
    std::snprintf(c->PageToCopy, sizeof c->PageToCopy, "%s", page);
  return 0;
}

int qrbCopyDazozerorus(const char* block_name) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  // The clipboard has a program of its own, so the copy is refused when that program is also the
  // active one; source and target must differ.
  if (!c || !p || !block_name || p == c->Program()) return 1;
  c->Program()->ScopedLookup = 0;
  c->SourceSequence = p->SequenceNumber;
  char full[kClipNameSize + 8];
  FullBlockName(p, block_name, full, sizeof full);
  // The scoped lookup is off only for this search, because full may already carry its page prefix.
  // It is put back before the result is tested, so the early return cannot leave it changed.
  const int scoped = p->ScopedLookup;
  p->ScopedLookup = 0;
  Symbol* block = p->FindSymbol(full, TYPE_DAZOZERORU);
  p->ScopedLookup = scoped;
  if (!block || !block->Variable) return 1;
  const char* page = p->CurrentPageName;
  // Tests the name as the caller gave it, since full may have gained a prefix. On page Valve,
  // "Pump$T1" gives 1; on page Pump it gives 0, and a plain "T1" gives 0 on either.
  const int other_page = std::strchr(block_name, '$') &&
                                 !(page && std::strncmp(block_name, page, std::strlen(page)) == 0)
                             ? 1
                             : 0;
  // A non-zero result from the copy ends the call before the fixups are resolved.
  if (c->CopySymbol(block, full, p, c->Program(), other_page)) return 1;
  c->ResolvePBFixups(c->Program());
  return 0;
}

// Returns -1 when the clipboard, program or name is missing, and otherwise 0 or the first non-zero
// code from a copy step. A page brings its local symbols along; other names are copied as a single
// symbol reference.
int qrbAddSymToClipboard(const char* name) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  if (!c || !p || !name) return -1;
  TProgram* cp = c->Program();
  // The lookup runs in the clipboard's program, not the active one, so the name takes the page
  // route only if its page symbol is already there.
  const bool page = cp->FindSymbol(name, TYPE_DIREZEDEVO) || cp->FindSymbol(name, TYPE_VERIFICATIONBLOCK);
  const int scoped = p->ScopedLookup;
  p->ScopedLookup = 0;
  int rc = 0;
  if (!page) {
    SymbolRef ref{}, out{};
    int type = -1;
    p->ParseSymbolRef(name, &ref, &kAllKinds, &type);
    // Success of the parse is judged by SymbolPtr, which is why both references start out zeroed.
    // Both are released below whether or not the copy worked.
    rc = ref.SymbolPtr ? c->CopySymbolRef(&out, &ref, p, 1) : 1;
    if (out.SymbolPtr) cp->CountSymbolRef(&out, 0);
    ReleaseSymbolRefData(ref);
    ReleaseSymbolRefData(out);
  } else {
    // The '$' belongs to the prefix so that page "Pump" takes "Pump$X" but not "Pump2$X".
    const std::string prefix = std::string(name) + "$";
    auto copy_locals = [&](Symbol* root) {
      VisitPostOrder(root, [&](Symbol* s) {
        // After the first failure rc stays set, so the walk runs on but copies nothing more and
        // the first error code is kept.
        if (!rc && !s->Deleted && s->Scope == 2 && std::strncmp(s->Name, prefix.c_str(), prefix.size()) == 0)
          rc = c->CopySymbol(s, s->Name, p, cp, 1);
      });
    };
    for (Symbol* root : p->Trees) copy_locals(root);
    // Locals can also sit in the variable trees of structure definitions, which p->Trees does not
    // lead to in this loop.
    for (StructDef* d = p->Structures->First; d; d = d->NextDef) copy_locals(d->VarTree);
    // The page itself is listed only after its locals were copied without error.
    if (!rc) rc = c->AddItem(name, kClipPage, 0);
  }
  p->ScopedLookup = scoped;
  return rc;
}

int qrbCanIPaste(int what) {
  TQrbClipboard* c = Clip();
  if (!c) return 0;
  // The conditional covers the whole "or" expression: 0 asks for blocks, 1 for a whole page, and
  // other values give 0.
  return (what == 0 && c->ClipType == kClipBlocks) || (what == 1 && c->ClipType == kClipWholePage) ? 1 : 0;
}

int qrbGetAllNameConflicts(TIListImp<TClipInfo>& list) {
  // Emptied ahead of the null checks, so a call that gives up leaves no old entries. NoDelete
  // matters because the list only borrows the items.
  list.Flush(TShouldDelete::NoDelete);
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  if (!c || !p) return 0;
  std::vector<TClipInfo*> found;
  c->CollectNameConflicts(found, p);
  for (TClipInfo* item : found) list.Add(item);
  return static_cast<int>(list.GetItemsInContainer());
}

// The returned list is static and shared by all callers: the next call refills it, and it must not
// be deleted. Its entries are the clipboard's own item pointers.
TIListImp<TClipInfo>* qrbGetClipboardList(void) {
  TQrbClipboard* c = Clip();
  if (!c) return nullptr;
  // A view of the clipboard's items, made again on every call.
  static TIListImp<TClipInfo> view;
  view.Flush(TShouldDelete::NoDelete);
  for (TClipInfo* item : c->Items()) view.Add(item);
  return &view;
}

int qrbResolveNameConflicts(void) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  if (!c || !p) return 1;
  const int scoped = p->ScopedLookup;
  p->ScopedLookup = 0;
  std::vector<TClipInfo*> list;
  int result = 0;
  // The dialog opens only if there is a conflict. No conflict or OK gives 0; closing it any other
  // way gives 1.
  if (c->CollectNameConflicts(list, p) > 0)
    result = RunNameConflicts(DialogParent(), p, 0, nullptr, 0) == IDOK ? 0 : 1;
  p->ScopedLookup = scoped;
  return result;
}

// Returns 1 if the page name is already taken by a symbol or structure, 0 if it is free or an
// argument is unusable. The dialog edits the caller's buffer, which starts as the page name; if it
// comes back unchanged, it is emptied to signal that no new name was chosen.
int qrbCheckSuperVerBlockForConf(const char* page_name, char** new_name, int size) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  if (!c || !p || !page_name || !new_name || !*new_name || size <= 0) return 0;
  if (!FindAnySymbol(p, page_name) && !p->FindStructDefByName(page_name)) return 0;
  CopyOut(*new_name, size, page_name);
  RunNameConflicts(DialogParent(), p, 1, *new_name, size);
  if (std::strcmp(*new_name, page_name) == 0) (*new_name)[0] = 0;
  return 1;
}

int qrbSetupPasteSuperVerBlock(int mode) {
  if (TProgram* p = ActiveProgram()) p->PastePageMode = mode;
  return 0;
}

int qrbWhatIsNewName(const char* name, char* out, int size) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  CopyOut(out, size, "");
  if (!c || !p || !name) return 0;
  char target[kClipNameSize + 8];
  TClipInfo* item = c->MakeTargetName(name, target, sizeof target, p);
  // For an item that uses the existing symbol, out keeps the empty string set above.
  if (!item || !item->UseExisting) CopyOut(out, size, target);
  return 0;
}

int qrbCheckForSuperVerInCopy(const char* block_name, char* out, int size) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  CopyOut(out, size, "");
  if (!c || !p || !block_name) return 0;
  char full[kClipNameSize + 8];
  FullBlockName(p, block_name, full, sizeof full);
  Symbol* block = FindAnySymbol(p, full);
  // FindAnySymbol is not limited to one kind, so the type must be checked before Variable is cast
  // to PBInstance below.
  if (!block || block->Type != TYPE_DAZOZERORU || !block->Variable) return 0;
  char page[kClipNameSize] = {};
  if (!c->FindCalledVerificationPage(static_cast<PBInstance*>(block->Variable), page, sizeof page)) return 0;
  CopyOut(out, size, page);
  return 1;
}

int qrbIsSuperBeingPasted(const char* page_name) {
  TQrbClipboard* c = Clip();
  if (!c || !page_name) return 1;
  char page[kClipNameSize];
  std::snprintf(page, sizeof page, "%s", page_name);
  // Items are matched by page, so "Pump$T1" is looked up as "Pump". A page that is not on the
  // clipboard counts as being pasted and gives 1.
  if (char* d = std::strchr(page, '$')) *d = 0;
  for (const TClipInfo* i : c->Items())
    if (i->Kind == kClipPage && std::strcmp(i->Name, page) == 0) return i->UseExisting ? 0 : 1;
  return 1;
}

// Pastes first, then adjusts page parameters, resolves fixups and refreshes the block tree, all
// with scoped lookup off. The later steps run even if Paste reports an error, and only the result
// of Paste is returned.
int qrbPasteDazozerorus(int fix, int flag) {
  TQrbClipboard* c = Clip();
  TProgram* p = ActiveProgram();
  if (!c || !p || p == c->Program()) return 1;
  const int scoped = p->ScopedLookup;
  p->ScopedLookup = 0;
  c->Program()->ScopedLookup = 0;
  const int result = c->Paste(p, flag);
  c->FixPageParms(0, fix);
  c->ResolvePBFixups(p);
  RefreshBlockTree(p->Trees[TYPE_DAZOZERORU], p);
  p->ScopedLookup = scoped;
  return result;
}

int qrbUpdateParmsAfterPaste(int from_clipboard) {
  TQrbClipboard* c = Clip();
  return c ? c->FixPageParms(from_clipboard, 0) : 1;
}

int qrbDisplayClipboard(void) {
  return static_cast<int>(RunClipContents(DialogParent()));
}

}  // extern "C"
