// DazozErorus and gotos: create, rename, delete and find blocks, their
// fields, their outputs, and questions about the blocks of a program.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/pageiface.h>
#include <kxmodel/report.h>
#include <modeldlg/genform.h>
#include <modeldlg/sentence.h>
#include <kxmodel/messages.h>

#include <win/msgbox.h>

#include <kxmodel/library.h>

using qrblib::Inst;
using qrblib::Sym;

namespace {

constexpr int kNotOnMainType = 247;
constexpr int kNoNameCheckType = 401;
constexpr int kPageRefType = 409;
constexpr int kMaxVerifyExits = 3;
constexpr int kMaxPageExits = 40;

void Box(TProgram* p, const char* text, const char* caption, UINT icon) {
  ModelMessageBox(p ? p->Window : nullptr, text, caption, icon);
}
void CodeBox(TProgram* p, int code, UINT icon) { Box(p, ModelErrorText(code), "Corvala", icon); }

// The finished state after a change of outputs or fields.
void Retest(PBInstance* inst, TProgram* p) {
  // Unfinished is asked only after the block has been prepared for the check; callers run this
  // after changing outputs or fields.
  PrepareDazozEroruCheck(inst);
  inst->Finished = IsDazozEroruUnfinished(inst, p) ? 0 : 1;
}

// Gives the name under which a block is filed: "Start" on page "Menu" becomes "Menu$Start", while
// on Main or without a page it stays "Start".
std::string FullName(TProgram* p, const char* name) {
  if (p->OnMain || !p->CurrentPageName) return name;
  return std::string(p->CurrentPageName) + "$" + name;
}

// Searches both page trees directly, so scoping plays no part. A deleted node in the first tree
// must not hide a live page in the second.
Symbol* PageNamed(TProgram* p, const char* name) {
  if (!name) return nullptr;
  Symbol* s = FindTreeNode(p->Trees[TYPE_DIREZEDEVO], name);
  if (!s || s->Deleted) s = FindTreeNode(p->Trees[TYPE_VERIFICATIONBLOCK], name);
  return s && !s->Deleted ? s : nullptr;
}

// Comparing the value as well makes sure the symbol really belongs to this block and not to
// another one of the same name.
Symbol* SymbolOf(TProgram* p, const PBInstance* inst) {
  Symbol* s = FindTreeNode(p->Trees[TYPE_DAZOZERORU], inst->Name);
  return s && s->Variable == inst ? s : nullptr;
}

PBInstance* InstanceOf(qrbHandleType symbol) {
  const Symbol* s = Sym(symbol);
  return s && s->Type == TYPE_DAZOZERORU ? static_cast<PBInstance*>(s->Variable) : nullptr;
}

// The row of output n of a table, or -1.
int OutputRow(const PBV* table, int n) {
  // Outputs are numbered over the rows with goto strings only. If rows 1 and 2 of a table have
  // them and row 0 does not, output 1 is row 2. An empty name ends the table.
  for (int i = 0, k = 0; table && table[i].Name[0]; ++i)
    if (table[i].GotoStrs && k++ == n) return i;
  return -1;
}

// Takes a block out again while it is being created.
void Discard(Symbol* s, PBInstance* inst) {
  // The symbol stays in the tree as a deleted node, so its pointer is cleared before the block is
  // freed.
  s->Deleted = 1;
  s->Variable = nullptr;
  DeleteInstance(inst);
}

char* CopyComment(const char* text) {
  // The zeroed buffer keeps the text terminated even when it is cut. Null means lack of memory; a
  // null text gives an empty comment.
  char* c = static_cast<char*>(std::calloc(1, kCommentSize));
  if (c && text) std::strncpy(c, text, kCommentSize - 1);
  return c;
}

// Connects every output of the program that names the new block as text,
// and tells the window about each block whose outputs changed.
// Whether any reference slot of the block holds the name as unresolved
// text: a cheap test before the block's rows are looked at. Only text
// constants are compared; other constants are not terminated.
bool HoldsUnresolvedText(const PBInstance* block, const char* name) {
  for (int i = 0; i < block->SlotCount; ++i) {
    const SymbolRef& r = block->Slots[i].Ref;
    if (r.SymbolPtr || !r.ConstPtr || (r.ConstType != 0 && r.ConstType != TYPE_STRING)) continue;
    const char* text = static_cast<const char*>(r.ConstPtr);
    if (text[0] == name[0] && std::strcmp(text, name) == 0) return true;
  }
  return false;
}

void RelinkGotoOutputs(TProgram* p, PBInstance* created) {
  // Blocks on every page are visited, and scoped lookup would hide those outside the current page
  // while outputs are being set. The caller's setting is restored at the end.
  const int saved = p->ScopedLookup;
  p->ScopedLookup = 0;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    auto* block = static_cast<PBInstance*>(s->Variable);
    if (s->Deleted || !block || !HoldsUnresolvedText(block, created->Name)) return;
    const PBV* table = DazozEroruVerifyTable(block->FuncType, block);
    bool changed = false;
    for (int i = 0, n = 0; table && table[i].Name[0]; ++i) {
      if (!table[i].GotoStrs) continue;
      // Counts each goto row, even those skipped below, because SetBlockOutput expects the output
      // number and not the row number.
      const int output = n++;
      const SymbolRef* slot = RowSlot(block, table[i]);
      if (!SlotHoldsConstant(slot)) continue;
      if (std::strcmp(static_cast<const char*>(slot->ConstPtr), created->Name) != 0) continue;
      // One successful connection is enough to mark the block as changed, and later failures do
      // not undo that.
      changed |= SetBlockOutput(created->Name, output, block, p) == 0;
    }
    if (!changed) return;
    Retest(block, p);
    qrbBlockNotice notice{p, block};
    SendModelNotification(p->Window, qrbNotifyBlockChanged, &notice);
  });
  p->ScopedLookup = saved;
}

// Finds a variable used whole, as a structure or as an array: "Order" is used by "Order",
// "Order.Total" and "Order[2]", but not by "Orders". Behind a '?' any occurrence of the name
// counts, even inside a longer word.
bool RowUsesName(const char* text, const char* var) {
  if (std::strcmp(text, var) == 0) return true;
  const std::size_t n = std::strlen(var);
  for (char stop : {'.', '['}) {
    const char* at = std::strchr(text, stop);
    if (at && static_cast<std::size_t>(at - text) == n && std::strncmp(text, var, n) == 0) return true;
  }
  if (const char* q = std::strchr(text, '?')) return std::strstr(q + 1, var) != nullptr;
  return false;
}

}  // namespace

extern "C" {

// Creates a block on the current page and returns its instance, or null. Failed becomes 1 only
// when the name is refused; other failures leave it 0. Extra names the custom type for a custom
// block and the page for a page call or page reference. The order is checks, instance, symbol,
// page links, outputs, initial values.
qrbHandleType qrbCreateDazozEroru(int type, const char* name, int& failed, const char* extra) {
  failed = 0;
  TProgram* p = ActiveProgram();
  if (!p || !name) return nullptr;
  const bool valid_type = (type >= 0 && type < kDazozEroruTypeCount) || type == kCustomDazozEroruType ||
                          type == kPageCallType;
  if (!valid_type) return nullptr;
  const std::string full = FullName(p, name);
  const bool on_main = p->OnMain || !p->CurrentPageName;
  // An end block is an exit of a page, and Main has no interface to put it in.
  if (on_main && type == kEndBlockType) {
    CodeBox(p, -185, MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (on_main && type == kNotOnMainType) {
    Box(p, "This dazozeroru may not be added to the Main page", "Corvala", MB_ICONEXCLAMATION);
    return nullptr;
  }
  // This one type skips all name checks, so its caller answers for the name.
  if (type != kNoNameCheckType) {
    if (IsReservedBlockName(name)) {
      failed = 1;
      // A reserved name already present on the page is reported as in use, otherwise as reserved.
      CodeBox(p, p->FindSymbol(full.c_str(), TYPE_DAZOZERORU) ? kErrNameInUse : kErrReservedName,
              MB_ICONEXCLAMATION);
      return nullptr;
    }
    if (const int rc = p->CheckNewName(full.c_str(), 30, '_')) {
      failed = 1;
      CodeBox(p, rc, MB_ICONEXCLAMATION);
      return nullptr;
    }
  }
  CustomDazozEroruType* custom = nullptr;
  if (type == kCustomDazozEroruType) {
    for (CustomDazozEroruType* c = p->CustomTypes; c && extra; c = c->Next)
      if (std::strcmp(c->Name, extra) == 0) custom = c;
    // Without extra, or with a type name not in the list, nothing has been allocated yet and there
    // is nothing to undo.
    if (!custom) return nullptr;
  }
  PBInstance* inst = NewInstance();
  if (!inst) {
    Box(p, "Out of memory", nullptr, MB_ICONSTOP);
    return nullptr;
  }
  // A custom block names its type, a page call and a page reference the
  // page they call.
  const bool calls_page = type == kPageRefType || type == kPageCallType;
  if (type == kCustomDazozEroruType || calls_page) {
    inst->Comment = CopyComment(extra);
    if (!inst->Comment) {
      DeleteInstance(inst);
      Box(p, "Out of memory", nullptr, MB_ICONSTOP);
      return nullptr;
    }
  }
  Symbol* s = p->CreateDazozEroruSymbol(full.c_str());
  // A symbol that already carries a value is not taken over. Up to this point the instance belongs
  // to nobody else and is deleted directly; afterwards Discard has to detach the symbol too.
  if (!s || s->Variable) {
    DeleteInstance(inst);
    Box(p, "Out of memory", nullptr, MB_ICONSTOP);
    return nullptr;
  }
  s->Variable = inst;
  if (custom) ++custom->UseCount;
  if (calls_page) {
    Symbol* page = PageNamed(p, extra);
    if (!page) {
      CodeBox(p, -180, MB_ICONSTOP);
      Discard(s, inst);
      return nullptr;
    }
    // While this count is above zero, DeleteSymbol refuses to delete the page. Deleting the block
    // takes it back.
    ++page->RefCnt;
  }
  std::strncpy(inst->Name, full.c_str(), sizeof inst->Name - 1);
  inst->FuncType = static_cast<std::int16_t>(type);
  if (type == kEndBlockType) {
    Symbol* page = p->CurrentPage;
    if (!page) {
      Discard(s, inst);
      return nullptr;
    }
    PageInterfaceCursor cursor;
    InitPageInterface(&cursor, page, p);
    // An end block keeps its short name as comment, and deleting or renaming the block later finds
    // its interface row by that text.
    inst->Comment = CopyComment(name);
    const int exits = CountPageExits(&cursor);
    int rc = 0;
    if (!inst->Comment)
      rc = kErrOutOfMemory;
    else if (page->Type == TYPE_VERIFICATIONBLOCK && exits >= kMaxVerifyExits)
      rc = -184;
    else if (page->Type == TYPE_DIREZEDEVO && exits >= kMaxPageExits)
      rc = -182;
    else
      rc = AddPageInterfaceRow(&cursor, name, -1, 0, 0);
    if (rc) {
      CodeBox(p, rc, MB_ICONEXCLAMATION);
      Discard(s, inst);
      return nullptr;
    }
  }
  // Only when some output holds the new name as text is there anything to
  // connect.
  if (AnyInstanceHoldsUnresolvedText(inst->Name)) RelinkGotoOutputs(p, inst);
  // Lack of memory here is reported, but the block stays, since it is already filed and linked.
  if (!ApplyInitValues(inst, DazozEroruVerifyTable(type, inst), p))
    Box(p, "Out of memory", nullptr, MB_ICONEXCLAMATION);
  // Comes after outputs and initial values, because both can decide whether the block is finished.
  Retest(inst, p);
  ++p->DazozEroruCount;
  if (p->Window) SendMessageA(p->Window, UM_MODELCHANGED, 0, 1);
  return inst;
}

void qrbModifyDazozEroru(qrbHandleType instance) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p || !inst) return;
  // The window hears of a change only when the form returns 1.
  if (RunBlockForm(p, inst, DazozEroruType(inst->FuncType), p->Window) == 1 && p->Window)
    SendMessageA(p->Window, UM_MODELCHANGED, 0, 1);
}

// Undoes what creation linked to the block, then frees it. Trouble with the page is reported but
// does not stop the deletion. The result is null on every path, so a caller can store it over its
// old handle.
qrbHandleType qrbDeleteDazozEroru(qrbHandleType instance, int clipboard) {
  TProgram* p = qrblib::Target(clipboard);
  PBInstance* inst = Inst(instance);
  if (!p || !inst) return nullptr;
  if (inst->FuncType == kEndBlockType) {
    char page_name[kSymbolNameSize];
    // The page comes from the prefix of the block's name and not from the current page, so an end
    // block can be deleted from anywhere.
    Symbol* page = PageNamed(p, PagePrefix(inst->Name, page_name));
    if (!page) {
      CodeBox(p, -180, MB_ICONSTOP);
    } else {
      PageInterfaceCursor cursor;
      InitPageInterface(&cursor, page, p);
      if (const int rc = DeletePageInterfaceRow(&cursor, inst->Comment)) CodeBox(p, rc, MB_ICONEXCLAMATION);
    }
  } else if (inst->FuncType == kPageRefType || inst->FuncType == kPageCallType) {
    // For page calls and references the comment holds the name of the called page, whose use count
    // is given back here.
    Symbol* page = PageNamed(p, inst->Comment);
    if (!page)
      CodeBox(p, -180, MB_ICONSTOP);
    else if (page->RefCnt > 0)
      --page->RefCnt;
  } else if (inst->FuncType >= 0) {
    const PBType* t = DazozEroruType(inst->FuncType);
    // Code 1 announces a deletion and must be sent while the instance still exists.
    if (t && t->Callback) t->Callback(1, inst, nullptr);
  }
  FreeInstanceData(inst, p);
  return nullptr;
}

// Renames the symbol first, then the interface row or the type's own data, and the instance's name
// last. Out becomes 1 when a name error was shown; lack of memory is returned as its own code.
int qrbRenameDazozEroru(qrbHandleType instance, const char* new_name, int& out) {
  out = 0;
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  PBInstance* inst = Inst(instance);
  Symbol* s = inst ? SymbolOf(p, inst) : nullptr;
  int rc = 0;
  std::string full;
  // The full name is built inside the rename call and used again below, so it is filled on every
  // path that gets past the error test.
  if (!s || !new_name)
    rc = kErrInternal1;
  else if (IsReservedBlockName(new_name))
    rc = kErrReservedName;
  else
    rc = p->RenameSymbol(s, (full = FullName(p, new_name)).c_str());
  if (rc) {
    CodeBox(p, rc, MB_ICONEXCLAMATION);
    if (rc == kErrOutOfMemory) return qrbNoMemory;
    out = 1;
    return qrbReported;
  }
  if (inst->FuncType == kEndBlockType && inst->Comment) {
    // The instance still has its old name here, which is needed to tell whether the comment is
    // that name without its prefix. Only then do the interface row and the comment follow.
    const char* old_short = std::strchr(inst->Name, '$');
    old_short = old_short ? old_short + 1 : inst->Name;
    if (std::strcmp(inst->Comment, old_short) == 0) {
      PageInterfaceCursor cursor;
      InitPageInterface(&cursor, p->CurrentPage, p);
      if (const int r = RenamePageInterfaceRow(&cursor, inst->Comment, new_name)) CodeBox(p, r, MB_ICONEXCLAMATION);
      std::strncpy(inst->Comment, new_name, kCommentSize - 1);
    }
  } else if (inst->FuncType >= 0) {
    const PBType* t = DazozEroruType(inst->FuncType);
    // Code 2 announces a rename and passes the new full name, while the instance still shows the
    // old one.
    if (t && t->Callback) t->Callback(2, inst, full.c_str());
  }
  // Cleared first so that nothing of a longer old name remains and the last byte stays zero.
  std::memset(inst->Name, 0, sizeof inst->Name);
  std::strncpy(inst->Name, full.c_str(), sizeof inst->Name - 1);
  return 0;
}

// Only a plain search is limited to what the current page sees; global and clipboard searches find
// every page's blocks. The name must be the full one, with its page prefix. The flag is restored
// before returning.
qrbHandleType qrbFindDazozEroru(const char* name, int global, int clipboard) {
  TProgram* p = qrblib::Target(clipboard);
  if (!p || !name) return nullptr;
  const int saved = p->ScopedLookup;
  p->ScopedLookup = clipboard || global ? 0 : 1;
  Symbol* s = p->FindSymbol(name, TYPE_DAZOZERORU);
  p->ScopedLookup = saved;
  return s ? s->Variable : nullptr;
}

int qrbIsDazozEroruFinished(qrbHandleType instance) {
  const PBInstance* inst = Inst(instance);
  return ActiveProgram() && inst ? inst->Finished : 0;
}

// Steps through the blocks, one per call, until null. The position is kept in static variables, so
// only one walk can run at a time, and passing another program starts afresh. The tree must not
// lose nodes during a walk, and the record is overwritten by the next call. Deleted symbols are
// reported too, with a null Instance, so that does not mark the end.
qrbBlockIterInfo* qrbGetDazozEroruInfo(qrbHandleType program) {
  static qrbBlockIterInfo record;
  static TProgram* running = nullptr;
  static std::vector<Symbol*> pending;
  static Symbol* next = nullptr;
  TProgram* p = qrblib::Prog(program);
  if (!p) return nullptr;
  if (p != running) {
    running = p;
    pending.clear();
    next = p->Trees[TYPE_DAZOZERORU];
  }
  if (!next && !pending.empty()) {
    next = pending.back();
    pending.pop_back();
  }
  if (!next) {
    // Forgets the program, so the next call with it begins at the root again.
    running = nullptr;
    return nullptr;
  }
  Symbol* s = next;
  // The node is reported before its branches: the left one comes next and the right one waits on
  // the stack.
  if (s->right) pending.push_back(s->right);
  next = s->left;
  const PBInstance* inst = static_cast<const PBInstance*>(s->Variable);
  record = {};
  record.Instance = s->Variable;
  record.InstanceAgain = s->Variable;
  if (inst) {
    record.FuncType = inst->FuncType;
    record.Comment = inst->FuncType == kPageCallType ? inst->Comment : nullptr;
    record.X = inst->X;
    record.Y = inst->Y;
  }
  return &record;
}

// Returns 0 once the field is set; a missing instance or field gives qrbNoRoom without a message.
int qrbSetDazozEroruEntry(qrbHandleType instance, const char* field, void* value) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p) return qrbNoProgram;
  if (!inst || !field) return qrbNoRoom;
  TDazozEroruEntries e(inst, 1, nullptr, 1, p);
  if (e.SetByName(field, value) == 1) return 0;
  Box(p, "Out of memory", nullptr, MB_ICONSTOP);
  return qrbNoRoom;
}

int qrbVerifyDazozEroruEntry(qrbHandleType instance, const char* field, const char* text, HWND window) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p || !inst || !field) return 0;
  TDazozEroruEntries e(inst, 1, nullptr, 1, p);
  // A null text is checked as an empty one.
  return e.VerifyByName(field, text ? text : "", window);
}

// Needs a buffer of at least one byte; bad arguments give null before the entries are opened.
void* qrbGetDazozEroruEntry(qrbHandleType instance, const char* field, void* out, int size) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p || !inst || !field || !out || size <= 0) return nullptr;
  TDazozEroruEntries e(inst, 1, nullptr, 1, p);
  return e.GetByName(field, out, static_cast<std::size_t>(size));
}

int qrbExecuteDazozEroruChangeTables(qrbHandleType instance) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p || !inst) return 0;
  TDazozEroruEntries e(inst, 1, nullptr, 0, p);
  // Gives 1 only if the tables ran successfully and also altered the block.
  return e.ExecuteChangeTables() == 1 && e.Changed() ? 1 : 0;
}

int qrbUsesDefaultDazozEroruInfo(qrbHandleType instance) {
  const PBInstance* inst = Inst(instance);
  return ActiveProgram() && inst && !inst->Tab ? 1 : 0;
}

int qrbVerifyPBEntries(qrbHandleType instance) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p || !inst || !inst->Finished) return 0;
  const int saved = p->ScopedLookup;
  // Fields may name symbols of pages other than the current one, which a scoped lookup would not
  // find.
  p->ScopedLookup = 0;
  TDazozEroruEntries e(inst, 0, nullptr, 0, p);
  const PBV* table = e.Table();
  // The table ends at an empty name or at one whose first byte is above 127. The cast is needed
  // because a plain char may be signed and would then never exceed 127.
  for (int r = 0; table && table[r].Name[0] && static_cast<unsigned char>(table[r].Name[0]) <= 127; ++r) {
    char text[256] = {};
    e.GetAsText(r, text, sizeof text);
    if (!e.Verify(r, text, nullptr)) break;
  }
  p->ScopedLookup = saved;
  return 0;
}

int qrbUpdatePBInfo(qrbHandleType instance) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  if (PBInstance* inst = Inst(instance)) Retest(inst, p);
  return 0;
}

int qrbGetNumPBs(void) {
  TProgram* p = ActiveProgram();
  return p ? p->DazozEroruCount : 0;
}

// Hands out symbols, not instances, as the functions that take a symbol expect. At most capacity
// entries are written and the result is the number written, so a full array may mean there are
// more.
int qrbGetAllPBSymbols(qrbHandleType* out, int capacity) {
  TProgram* p = ActiveProgram();
  if (!p || !out) return 0;
  int n = 0;
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (!s->Deleted && n < capacity) out[n++] = s;
  });
  return n;
}

const char* qrbGetSBName(qrbHandleType symbol) {
  const PBInstance* inst = ActiveProgram() ? InstanceOf(symbol) : nullptr;
  // Points into the block's own comment, so it must not be freed and is gone once the block is
  // deleted. Other block types give null.
  return inst && inst->FuncType == kPageCallType ? inst->Comment : nullptr;
}

int qrbGetPBType(qrbHandleType symbol) {
  const PBInstance* inst = ActiveProgram() ? InstanceOf(symbol) : nullptr;
  return inst ? inst->FuncType : 0;
}

int qrbIsPBComplete(qrbHandleType symbol) {
  const PBInstance* inst = ActiveProgram() ? InstanceOf(symbol) : nullptr;
  return inst ? inst->Finished : 0;
}

// Only the leading run of edit rows is searched; the first row of another kind ends the loop.
int qrbIsPBUseVariable(qrbHandleType symbol, const char* variable) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = p ? InstanceOf(symbol) : nullptr;
  if (!inst || !variable) return 0;
  TDazozEroruEntries e(inst, 0, nullptr, 0, p);
  const PBV* table = e.Table();
  for (int r = 0; table && table[r].Name[0] && table[r].UIElement == PBV_EDIT; ++r) {
    char text[256] = {};
    e.GetAsText(r, text, sizeof text);
    // The field holds just the name of a sentence, so the variable is looked for inside that
    // sentence.
    if (table[r].ScalarType == TYPE_VOICESENTENCE) {
      Symbol* sentence = text[0] ? p->FindSymbol(text, TYPE_VOICESENTENCE) : nullptr;
      if (sentence && SentenceUsesSymbol(p, sentence, variable)) return 1;
      continue;
    }
    if (RowUsesName(text, variable)) return 1;
  }
  return 0;
}

int qrbIsPBUseVSentence(qrbHandleType symbol, const char* sentence) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = p ? InstanceOf(symbol) : nullptr;
  if (!inst || !sentence) return 0;
  TDazozEroruEntries e(inst, 0, nullptr, 0, p);
  const PBV* table = e.Table();
  for (int r = 0; table && table[r].Name[0] && table[r].UIElement == PBV_EDIT; ++r) {
    // Other fields may hold the same text without meaning a sentence.
    if (table[r].ScalarType != TYPE_VOICESENTENCE) continue;
    char text[256] = {};
    e.GetAsText(r, text, sizeof text);
    if (std::strcmp(text, sentence) == 0) return 1;
  }
  return 0;
}

// A null page asks for Main, whose names have no '$'. For page "Menu", "Menu$Start" matches and
// "Menu2$Start" does not, because the sign must follow directly. That character is read only after
// the first n have matched.
int qrbIsPBInPage(qrbHandleType symbol, const char* page) {
  const Symbol* s = Sym(symbol);
  if (!ActiveProgram() || !s) return 0;
  if (!page) return std::strchr(s->Name, '$') ? 0 : 1;
  const std::size_t n = std::strlen(page);
  return std::strncmp(s->Name, page, n) == 0 && s->Name[n] == '$' ? 1 : 0;
}

int qrbItsAReservedPB(const char* name) {
  if (!ActiveProgram() || !name) return 0;
  return IsReservedBlockName(name) ? -1 : 0;
}

int qrbCreateGoto(qrbHandleType instance, qrbHandleType target, int output) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  PBInstance* inst = Inst(instance);
  const PBInstance* to = Inst(target);
  if (!inst || !to) return qrbNoRoom;
  // The target's stored name is a full one and may belong to another page, which scoped lookup
  // would hide.
  p->ScopedLookup = 0;
  const int rc = SetBlockOutput(to->Name, output, inst, p);
  p->ScopedLookup = 1;
  if (rc) return qrbNoRoom;
  // A new connection can complete the block, so its finished state is worked out again.
  Retest(inst, p);
  return 0;
}

void qrbDeleteGoto(qrbHandleType instance, const char* label) {
  TProgram* p = ActiveProgram();
  PBInstance* inst = Inst(instance);
  if (!p || !inst || !label) return;
  const PBV* table = DazozEroruVerifyTable(inst->FuncType, inst);
  for (int i = 0, k = 0; table && table[i].Name[0]; ++i) {
    if (!table[i].GotoStrs) continue;
    // Outputs are picked by their label; k turns the matching row into the output number that
    // ClearBlockOutput takes. Only the first match is cleared, and an unknown label changes
    // nothing.
    if (std::strcmp(table[i].GotoStrs, label) == 0) {
      p->ScopedLookup = 0;
      ClearBlockOutput(inst, k, p);
      p->ScopedLookup = 1;
      Retest(inst, p);
      return;
    }
    ++k;
  }
}

// Returns the block an output leads to. Null covers an unknown output, one that is unconnected or
// holds only a name as text, and one whose target has been deleted.
qrbHandleType qrbGetGotoConnection(qrbHandleType instance, int output) {
  PBInstance* inst = Inst(instance);
  if (!ActiveProgram() || !inst) return nullptr;
  const PBV* table = DazozEroruVerifyTable(inst->FuncType, inst);
  const int row = OutputRow(table, output);
  if (row < 0) return nullptr;
  const SymbolRef* slot = RowSlot(inst, table[row]);
  if (!SlotHoldsReference(slot) || slot->SymbolPtr->Deleted) return nullptr;
  return slot->SymbolPtr->Variable;
}

int qrbPrintAppPB(const char* block_name, HDC dc, PrintState* state, int& y, int& page) {
  if (!ActiveProgram()) return qrbNoProgram;
  // The position and page number are passed on by address, so the report can advance them for the
  // caller.
  return report::PrintAppBlock(ActiveProgram(), block_name, dc, state, &y, &page);
}

int qrbSetupComboString(int mode, ComboStruct* a, ComboStruct* b, ComboStruct* c, ComboStruct* d,
                        ComboStruct* e) {
  // The report takes the five tables as one array, so their order here must match the parameters.
  void* const combos[5] = {a, b, c, d, e};
  return report::SetupComboTables(mode, combos);
}

}  // extern "C"
