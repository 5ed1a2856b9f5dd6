// Page interface rows, call slots and exit maps.
#include <kxmodel/pageiface.h>

#include <corvala/textcopy.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <kxmodel/catalogue.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/symtree.h>


namespace {

// Filled by BuildPageExitMap as (code, row) pairs and handed out directly, so each build
// overwrites the map an earlier caller may still hold.
std::int16_t g_exit_map[kExitMapPairs * 2];

int RowCount(const PBV* t) {
  int n = 0;
  while (t && t[n].Name[0]) ++n;
  return n;
}

bool IsExit(const PBV& r) { return r.GotoStrs != nullptr; }

// Must run after rows are moved or copied: a copied exit row still points at the name in its old
// place, so GotoStrs is set again to the row's own Name. Offsets follow the index, so row 2 gets
// kPageSlotBase + 36.
void Renumber(PBV* t) {
  for (int r = 0; t && t[r].Name[0]; ++r) {
    t[r].FieldOffset = static_cast<std::int16_t>(kPageSlotBase + 18 * r);
    if (t[r].GotoStrs) t[r].GotoStrs = t[r].Name;
  }
}

// The insertion index of a new row by the adding rule; *same set when the
// stopping row has the name.
int InsertionIndex(const PBV* t, const char* name, bool exit, bool* same) {
  const int n = RowCount(t);
  int i = 0;
  // Parameters come before exits. With parameters A and C and the exit Done, a new parameter B
  // gets index 1, while a new exit Abort skips both parameters and gets 2.
  if (exit)
    while (i < n && !IsExit(t[i])) ++i;
  while (i < n && (exit || !IsExit(t[i])) && NameCompare(t[i].Name, name) < 0) ++i;
  *same = i < n && (exit ? IsExit(t[i]) : !IsExit(t[i])) && NameCompare(t[i].Name, name) == 0;
  return i;
}

void FillParameterRow(PBV& r, const char* name, int type, int size) {
  r = PBV{};
  ctext::CopyBounded(r.Name, PageLocalName(name));
  r.UIElement = PBV_EDIT;
  r.FieldRepresentation = 3;
  r.ScalarType = static_cast<std::int16_t>(type);
  r.NumRadioInArray = type == TYPE_VOICESENTENCE ? 1 : 0;
  if (type == TYPE_STRING) r.StrSize = static_cast<std::int16_t>(size);
  if (type == TYPE_STRING || type == TYPE_DATESTRING) {
    // Bit n of Allowed1 stands for type n, so this mask admits types 6 and 20; the one below
    // admits 1 to 5 and 19.
    r.Allowed1 = 0x100040;
  } else if ((type >= TYPE_CHARACTER && type <= TYPE_NUMBER) || type == TYPE_DATENUMBER) {
    r.Allowed1 = 0x8003E;
  } else if (type >= 0 && type < 32) {
    r.Allowed1 = 1u << type;
  } else if (type == TYPE_VSENTENCEVAR) {
    r.Allowed2 = 0x4008;
  } else if (type >= 32 && type < 64) {
    // Types from 32 up use the second mask: type 40 sets bit 8, 0x100. The special cases must be
    // tested before these general ranges, which would otherwise catch them.
    r.Allowed2 = 1u << (type - 32);
  } else if (type >= kFirstUserStructType) {
    r.AddStructs = 1;
    r.StructNum = static_cast<std::int16_t>(type);
  }
}

void FillExitRow(PBV& r, const char* name) {
  r = PBV{};
  ctext::CopyBounded(r.Name, name);
  r.UIElement = PBV_EDIT;
  r.FieldRepresentation = 2;
  r.ScalarType = 3;
  r.Allowed2 = 4;
  // A non-null GotoStrs is what makes the row an exit for IsExit.
  r.GotoStrs = r.Name;
}

// The result can still be null when no program is active, so callers test it before use.
TProgram* Prog(const PageInterfaceCursor* c) { return c->Program ? c->Program : ActiveProgram(); }

void PagesChanged(const PageInterfaceCursor* c) {
  TProgram* p = Prog(c);
  if (!p || !c->Page) return;
  // The notice lives on the stack, so its address is valid only until this function returns.
  qrbPageKindNotice notice{p, c->Page->Type == TYPE_VERIFICATIONBLOCK ? 2 : 1};
  SendModelNotification(p->Window, qrbNotifyPagesChanged, &notice);
}

void BlockChanged(TProgram* p, PBInstance* inst) {
  qrbBlockNotice notice{p, inst};
  SendModelNotification(p->Window, qrbNotifyBlockChanged, &notice);
}

// Runs f on each live block that calls the cursor's page. A call is known by its type and by a
// Comment that equals the page name exactly, which is why RequalifyPageBlocks must keep Comments
// in step with a page's new name.
template <typename F>
void ForEachCall(const PageInterfaceCursor* c, Symbol* tree, F&& f) {
  if (!c->Page) return;
  const char* page = c->Page->Name;
  VisitPostOrder(tree, [&](Symbol* s) {
    if (s->Deleted || !s->Variable) return;
    auto* inst = static_cast<PBInstance*>(s->Variable);
    if (inst->FuncType != kDirezEdevoCallType || !inst->Comment || std::strcmp(inst->Comment, page) != 0) return;
    f(inst);
  });
}

// Uses the same offset formula as Renumber, so slot r of a call holds the argument or exit of
// table row r.
SymbolRef* Slot(PBInstance* inst, int r) { return InstanceSlot(inst, kPageSlotBase + 18 * r); }

bool ValidRow(int r) { return r >= 0 && r < kPageSlotCount; }

void StoreTable(PageInterfaceCursor* c, PBV* table) {
  PBV* old = c->Table;
  // The empty table is shared between pages and must not be freed. Rows still needed from the old
  // table have to be copied before this point.
  if (old && old != EmptyInterfaceTable()) std::free(old);
  c->Table = table;
  // The page record is updated along with the cursor; otherwise it would keep pointing at the
  // freed table.
  if (c->TablePtr) *c->TablePtr = table;
}

}  // namespace

// "Menu$Amount" gives "Amount"; a name without '$' comes back whole. The result points into the
// argument and lives no longer than it.
const char* PageLocalName(const char* name) {
  const char* d = std::strchr(name, '$');
  return d ? d + 1 : name;
}

void InitPageInterface(PageInterfaceCursor* c, Symbol* page, TProgram* program) {
  if (!c || !page) return;
  c->Program = program ? program : ActiveProgram();
  c->Page = page;
  c->Exit = 0;
  auto* rec = static_cast<PageRecord*>(page->Variable);
  // A page without a record leaves TablePtr and Table null, so adding, deleting and renaming rows
  // all return -180. Table is a copy of the record's pointer: set the cursor up again if the table
  // was replaced by other means.
  c->TablePtr = rec ? &rec->Interface : nullptr;
  c->Table = rec ? const_cast<PBV*>(static_cast<const PBV*>(rec->Interface)) : nullptr;
}

// A negative type adds an exit, any other a parameter. A name already taken gives -179 for an exit
// and -180 for a parameter; other refusals give -180, and a failed allocation -102.
int AddPageInterfaceRow(PageInterfaceCursor* c, const char* name, int type, int size, int slot_mode) {
  if (!c || !c->TablePtr || !name || !name[0]) return -180;
  const bool exit = type < 0;
  c->Exit = exit ? 1 : 0;
  bool same = false;
  const int i = InsertionIndex(c->Table, exit ? name : PageLocalName(name), exit, &same);
  if (same) return exit ? -179 : -180;
  const int n = RowCount(c->Table);
  // Each row needs a slot in the calls, so a table that already has kPageSlotCount rows takes no
  // more.
  if (n + 1 >= kPageSlotCount + 1) return -180;
  // Room for the old rows, the new one and the closing row. The old table stays untouched until
  // this succeeds, so a failure changes nothing.
  auto* t = static_cast<PBV*>(std::calloc(static_cast<std::size_t>(n + 2), sizeof(PBV)));
  if (!t) return -102;
  for (int r = 0; r < i; ++r) t[r] = c->Table[r];
  if (exit) FillExitRow(t[i], name);
  else FillParameterRow(t[i], name, type, size);
  for (int r = i; r < n; ++r) t[r + 1] = c->Table[r];
  // t[n + 1] stays the zeroed closing row.
  Renumber(t);
  // The new table is in place before the notice goes out, so a receiver that reads the page sees
  // the new rows. The calls' slots are shifted after that, with the same index i.
  StoreTable(c, t);
  PagesChanged(c);
  TProgram* p = Prog(c);
  if (p) InsertDirezEdevoSlot(c, p->Trees[TYPE_DAZOZERORU], i, slot_mode);
  return 0;
}

// Matches names exactly with strcmp, unlike InsertionIndex, which uses NameCompare. Returns -1 for
// a missing table or name.
int FindPageInterfaceRow(const PageInterfaceCursor* c, const char* name) {
  if (!c || !name) return -1;
  for (int r = 0; c->Table && c->Table[r].Name[0]; ++r)
    if (std::strcmp(c->Table[r].Name, name) == 0) return r;
  return -1;
}

int DeletePageInterfaceRow(PageInterfaceCursor* c, const char* name) {
  const int i = FindPageInterfaceRow(c, name);
  if (i < 0) return -180;
  // Read before the row is overwritten; DeleteDirezEdevoSlot uses it to decide whether the calls
  // are notified.
  c->Exit = IsExit(c->Table[i]) ? 1 : 0;
  const int n = RowCount(c->Table);
  // The last step copies the closing row down, so the shortened table still ends properly.
  for (int r = i; r < n; ++r) c->Table[r] = c->Table[r + 1];
  Renumber(c->Table);
  PagesChanged(c);
  TProgram* p = Prog(c);
  if (p) DeleteDirezEdevoSlot(c, p->Trees[TYPE_DAZOZERORU], i);
  return 0;
}

int RenamePageInterfaceRow(PageInterfaceCursor* c, const char* old_name, const char* new_name) {
  if (!c || !old_name || !new_name || !new_name[0]) return -180;
  // The row being renamed is searched too, so giving a row its present name is refused as taken.
  const int taken = FindPageInterfaceRow(c, new_name);
  if (taken >= 0) return IsExit(c->Table[taken]) ? -179 : -180;
  const int k = FindPageInterfaceRow(c, old_name);
  if (k < 0) return -180;
  // The name must leave room for its closing zero; a longer one is refused before the table
  // changes.
  if (std::strlen(new_name) >= sizeof(PBV{}.Name)) return -180;
  const bool exit = IsExit(c->Table[k]);
  c->Exit = exit ? 1 : 0;
  PBV row = c->Table[k];
  const int n = RowCount(c->Table);
  // The row is taken out first so that InsertionIndex sees an ordered table without it. Renaming A
  // to D in A, C, E leaves C, E, gives j = 1, and ends as C, D, E with k = 0.
  for (int r = k; r < n; ++r) c->Table[r] = c->Table[r + 1];
  bool same = false;
  const int j = InsertionIndex(c->Table, new_name, exit, &same);
  for (int r = n - 1; r > j; --r) c->Table[r] = c->Table[r - 1];
  ctext::CopyBounded(row.Name, new_name);
  c->Table[j] = row;
  c->Table[n] = PBV{};
  Renumber(c->Table);
  PagesChanged(c);
  TProgram* p = Prog(c);
  // j was counted with row k removed, and MoveDirezEdevoSlot likewise removes before it inserts,
  // so rows and slots end in the same order.
  if (p) MoveDirezEdevoSlot(c, p->Trees[TYPE_DAZOZERORU], k, j);
  return 0;
}

// An unknown name changes nothing and also returns 0. No notice is sent.
int SetPageParameterSize(PageInterfaceCursor* c, const char* name, int size) {
  const int i = FindPageInterfaceRow(c, name);
  if (i >= 0) c->Table[i].StrSize = static_cast<std::int16_t>(size);
  return 0;
}

int CountPageExits(const PageInterfaceCursor* c) {
  int n = 0;
  for (int r = 0; c && c->Table && c->Table[r].Name[0]; ++r) n += IsExit(c->Table[r]) ? 1 : 0;
  return n;
}

int CountPageParameters(const PageInterfaceCursor* c) {
  int n = 0;
  for (int r = 0; c && c->Table && c->Table[r].Name[0]; ++r) n += IsExit(c->Table[r]) ? 0 : 1;
  return n;
}

const PBV* GetPageInterface(const char* page_name) {
  TProgram* p = ActiveProgram();
  if (!p || !page_name) return nullptr;
  const int saved = p->ScopedLookup;
  // Scoped lookup is off for both searches and put back before the return. A TYPE_DIREZEDEVO page
  // wins over a verification block of the same name.
  p->ScopedLookup = 0;
  Symbol* page = p->FindSymbol(page_name, TYPE_DIREZEDEVO);
  if (!page) page = p->FindSymbol(page_name, TYPE_VERIFICATIONBLOCK);
  p->ScopedLookup = saved;
  const auto* rec = page ? static_cast<const PageRecord*>(page->Variable) : nullptr;
  // This is the page's own table, not a copy: callers must not free it, and it is good only until
  // the table is replaced.
  return rec ? static_cast<const PBV*>(rec->Interface) : nullptr;
}

void InsertDirezEdevoSlot(PageInterfaceCursor* c, Symbol* tree, int row, int slot_mode) {
  if (!c || !ValidRow(row)) return;
  TProgram* p = Prog(c);
  ForEachCall(c, tree, [&](PBInstance* inst) {
    // Mode 2 leaves the slots as they are and only notifies the calls, and that just for an exit.
    if (slot_mode != 2) {
      SymbolRef* last = Slot(inst, kPageSlotCount - 1);
      // The content pushed out of the last slot is released.
      if (last && p) {
        p->CountSymbolRef(last, 0);
        ReleaseSymbolRefData(*last);
      }
      // Runs downwards so that each slot is read before it is overwritten. With slots a, b, c, d
      // and row 1, d is released and the result is a, empty, b, c.
      for (int r = kPageSlotCount - 1; r > row; --r) {
        SymbolRef* to = Slot(inst, r);
        SymbolRef* from = Slot(inst, r - 1);
        if (to && from) *to = *from;
      }
      // Cleared without a release, because the old content now belongs to the next slot, or was
      // released above if this is the last one.
      if (SymbolRef* at = Slot(inst, row)) *at = SymbolRef{};
    }
    if (c->Exit && p) BlockChanged(p, inst);
  });
}

void DeleteDirezEdevoSlot(PageInterfaceCursor* c, Symbol* tree, int row) {
  if (!c || !ValidRow(row)) return;
  TProgram* p = Prog(c);
  ForEachCall(c, tree, [&](PBInstance* inst) {
    if (SymbolRef* at = Slot(inst, row)) {
      if (at->SymbolPtr && p) p->CountSymbolRef(at, 0);
      ReleaseSymbolRefData(*at);
    }
    // Runs upwards, closing the gap: a, b, c, d without row 1 becomes a, c, d and an empty slot.
    for (int r = row; r < kPageSlotCount - 1; ++r) {
      SymbolRef* to = Slot(inst, r);
      SymbolRef* from = Slot(inst, r + 1);
      if (to && from) *to = *from;
    }
    // The last slot keeps its content, now held once more above it: the
    // copy below is given up, not released.
    if (SymbolRef* last = Slot(inst, kPageSlotCount - 1)) *last = SymbolRef{};
    if (c->Exit && p) BlockChanged(p, inst);
  });
}

void MoveDirezEdevoSlot(PageInterfaceCursor* c, Symbol* tree, int from, int to) {
  if (!c || !ValidRow(from) || !ValidRow(to)) return;
  TProgram* p = Prog(c);
  ForEachCall(c, tree, [&](PBInstance* inst) {
    SymbolRef* f = Slot(inst, from);
    if (!f) return;
    // A plain copy carries the reference across the shifts. Nothing is released or counted, since
    // every reference still has one owner at the end.
    const SymbolRef saved = *f;
    for (int r = from; r < kPageSlotCount - 1; ++r) *Slot(inst, r) = *Slot(inst, r + 1);
    // From 0 to 2, slots a, b, c, d become b, c, d, d after the first loop and b, c, a, d once the
    // saved one is stored.
    for (int r = kPageSlotCount - 1; r > to; --r) *Slot(inst, r) = *Slot(inst, r - 1);
    *Slot(inst, to) = saved;
    if (c->Exit && p) BlockChanged(p, inst);
  });
}

void RedrawDirezEdevoCalls(PageInterfaceCursor* c, Symbol* tree) {
  TProgram* p = Prog(c);
  if (!c || !p) return;
  ForEachCall(c, tree, [&](PBInstance* inst) { BlockChanged(p, inst); });
}

const std::int16_t* BuildPageExitMap(const char* page_name) {
  int n = 0;
  auto put = [&](int code, int row) {
    // A pair that does not fit is dropped whole, so code and row stay together and the array is
    // not overrun.
    if (n + 2 > kExitMapPairs * 2) return;
    g_exit_map[n++] = static_cast<std::int16_t>(code);
    g_exit_map[n++] = static_cast<std::int16_t>(row);
  };
  put(kArgValue, kArgListEnd);
  const PBV* t = GetPageInterface(page_name);
  TProgram* p = ActiveProgram();
  bool verify = false;
  if (p && page_name) {
    const int saved = p->ScopedLookup;
    p->ScopedLookup = 0;
    // Mirrors the search order of GetPageInterface, so the codes are chosen for the same page
    // whose rows are read.
    verify = p->FindSymbol(page_name, TYPE_DIREZEDEVO) == nullptr &&
             p->FindSymbol(page_name, TYPE_VERIFICATIONBLOCK) != nullptr;
    p->ScopedLookup = saved;
  }
  const bool library = page_name && std::strchr(page_name, '.');
  int code = 100;
  bool first = true;
  for (int r = 0; t && t[r].Name[0]; ++r) {
    if (!IsExit(t[r])) continue;
    int this_code;
    if (verify) {
      // A verification block's codes depend on the exit's name, not on its place in the table.
      this_code = std::strcmp(t[r].Name, "Success") == 0 ? 100 : std::strcmp(t[r].Name, "Failure") == 0 ? 101 : 102;
    } else if (first) {
      // The first exit is 100 even for a library page, whose name has a '.'; its later exits take
      // the code kept in StrSize.
      this_code = 100;
    } else if (library) {
      this_code = t[r].StrSize;
    } else {
      // Other exits count up from the one before: 100, 101, 102.
      this_code = code + 1;
    }
    code = this_code;
    first = false;
    // The row is the table index, parameters included: after two parameters the first exits give
    // (100, 2) and (101, 3).
    put(this_code, r);
  }
  for (int shared : kPageCallSharedExits) put(shared, 0);
  put(kArgValue, kArgListEnd);
  return g_exit_map;
}

namespace {

struct RestoredRow {
  std::string name;  // the row's name: a parameter's local name, an exit's
  // Null marks an exit. The symbol is only borrowed from the program's trees.
  const Symbol* parameter = nullptr;
};

bool ByRowName(const RestoredRow& a, const RestoredRow& b) {
  return NameCompare(a.name.c_str(), b.name.c_str()) < 0;
}

// Where a page is to get its rows back: its page record, without a table.
bool NeedsRows(const Symbol* page) {
  const auto* rec = static_cast<const PageRecord*>(page->Variable);
  // A null pointer and the shared empty table both count as having no rows; a page with its own
  // table is left alone.
  return !page->Deleted && rec && (!rec->Interface || rec->Interface == EmptyInterfaceTable());
}

struct PageRows {
  std::vector<RestoredRow> parameters, exits;
};

// The rows of every page that needs them, by page name, in one pass over
// the program's symbols: parameters then exits, each part in name order.
std::map<std::string, PageRows> RowsOfPages(TProgram* p, const std::map<std::string, Symbol*>& pages) {
  std::map<std::string, PageRows> out;
  // Takes the page from the part before '$', so "Menu$Amount" belongs to "Menu". An entry is made
  // only on a match, so a page for which nothing is found does not appear in the result.
  auto page_of = [&](const char* name) -> PageRows* {
    const char* d = std::strchr(name, '$');
    if (!d) return nullptr;
    const std::string page(name, d);
    return pages.count(page) ? &out[page] : nullptr;
  };
  auto visit_parameters = [&](Symbol* tree) {
    VisitPostOrder(tree, [&](Symbol* s) {
      // Only symbols of scope 2 become parameters.
      if (s->Deleted || s->Scope != 2) return;
      if (PageRows* rows = page_of(s->Name)) rows->parameters.push_back({PageLocalName(s->Name), s});
    });
  };
  for (int t = 0; t < kBuiltinTypeCount; ++t)
    if (t != TYPE_DAZOZERORU && t != TYPE_DIREZEDEVO && t != TYPE_VERIFICATIONBLOCK) visit_parameters(p->Trees[t]);
  for (StructDef* d = p->Structures ? p->Structures->First : nullptr; d; d = d->NextDef) visit_parameters(d->VarTree);
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    const auto* inst = static_cast<const PBInstance*>(s->Variable);
    if (s->Deleted || !inst || inst->FuncType != kEndBlockType) return;
    // An End Block supplies an exit named by its Comment, or by its own local name when the
    // Comment is empty.
    if (PageRows* rows = page_of(inst->Name))
      rows->exits.push_back({inst->Comment && inst->Comment[0] ? inst->Comment : PageLocalName(inst->Name), nullptr});
  });
  // Rows come in by type and tree; sorting restores the name order that InsertionIndex relies on.
  // Equal names keep the order in which they were found.
  for (auto& [name, rows] : out) {
    std::stable_sort(rows.parameters.begin(), rows.parameters.end(), ByRowName);
    std::stable_sort(rows.exits.begin(), rows.exits.end(), ByRowName);
  }
  return out;
}

}  // namespace

int RestorePageInterfaces(TProgram* p) {
  if (!p) return 0;
  std::map<std::string, Symbol*> pages;
  for (const int kind : {TYPE_DIREZEDEVO, TYPE_VERIFICATIONBLOCK})
    VisitPostOrder(p->Trees[kind], [&](Symbol* page) {
      // emplace keeps the first entry, so a TYPE_DIREZEDEVO page wins over a verification block of
      // the same name.
      if (NeedsRows(page)) pages.emplace(page->Name, page);
    });
  if (pages.empty()) return 0;
  for (auto& [name, found] : RowsOfPages(p, pages)) {
    std::vector<RestoredRow> rows = std::move(found.parameters);
    rows.insert(rows.end(), found.exits.begin(), found.exits.end());
    if (rows.empty()) continue;
    // Exits stand at the end, so they are the first to be cut when there are more rows than slots.
    if (rows.size() > static_cast<std::size_t>(kPageSlotCount)) rows.resize(kPageSlotCount);
    auto* t = static_cast<PBV*>(std::calloc(rows.size() + 1, sizeof(PBV)));
    // Pages handled before the failure keep their restored tables.
    if (!t) return kErrOutOfMemory;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (const Symbol* s = rows[i].parameter)
        FillParameterRow(t[i], s->Name, s->Type, s->Size);
      else
        FillExitRow(t[i], rows[i].name.c_str());
    }
    Renumber(t);
    // Nothing needs freeing here: NeedsRows let in only pages whose table was null or the shared
    // empty one.
    static_cast<PageRecord*>(pages.at(name)->Variable)->Interface = t;
  }
  return 0;
}

void ReleasePageInterface(Symbol* page) {
  if (!page || !page->Variable) return;
  auto* rec = static_cast<PageRecord*>(page->Variable);
  if (rec->Interface && rec->Interface != EmptyInterfaceTable()) std::free(const_cast<void*>(rec->Interface));
  // Pointing back to the shared table makes a second call harmless and lets rows be added again.
  rec->Interface = EmptyInterfaceTable();
}

void RequalifyPageBlocks(TProgram* p, const char* old_page, const char* new_page) {
  if (!p || !old_page || !new_page) return;
  // The '$' is part of the prefix, so renaming "Menu" leaves a block "Menu2$Done" alone, while
  // "Menu$Done" becomes "Main$Done" for the new page "Main".
  const std::string old_prefix = std::string(old_page) + "$";
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    if (!s->Variable) return;
    auto* inst = static_cast<PBInstance*>(s->Variable);
    if (std::strncmp(inst->Name, old_prefix.c_str(), old_prefix.size()) == 0) {
      const std::string renamed = std::string(new_page) + "$" + (inst->Name + old_prefix.size());
      // A name the field cannot hold is left as it was.
      if (renamed.size() < sizeof inst->Name) std::memcpy(inst->Name, renamed.c_str(), renamed.size() + 1);
    }
    // Tested apart from the name, since a block can lie in one page and call another, or do both
    // with the same page.
    if (inst->Comment && std::strcmp(inst->Comment, old_page) == 0) {
      char* copy = static_cast<char*>(std::calloc(kCommentSize, 1));
      std::free(inst->Comment);
      inst->Comment = copy;
      // The zeroed buffer and the limit of kCommentSize - 1 keep the text closed even when the
      // name is cut.
      if (copy) std::strncpy(copy, new_page, kCommentSize - 1);
    }
  });
}
