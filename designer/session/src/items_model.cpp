// The model's and the flow document's side of the items.
#include <clip/clipboard.h>
#include <clip/conflict.h>
#include <flow/dazozeroru.h>
#include <flow/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/qrb.h>
#include <kxmodel/records.h>
#include <session/items_cliphost.h>
#include <session/userapp.h>

#include "items_model.h"

#include <cstdio>
#include <cstring>

namespace kxitems {

namespace {
// Adding, deleting and walking symbols all take the kind, so a symbol added under one of these
// must be deleted under the same one.
constexpr int kSentenceKind = 35;
constexpr int kListKind = 21;

// Shows a flow block through the plain ItemBlock interface. It only refers to the block, and the
// wrappers made in this file last for a single call, so a callback must not keep the address of
// one.
class FlowBlock : public ItemBlock {
 public:
  explicit FlowBlock(flow::DazozEroru& b) : block_(b) {}
  void* Handle() override { return block_.GetModelHandle(); }
  int Type() override { return block_.GetType(); }
  const char* Description() override { return block_.GetDescription(); }
  void SetDescription(const char* text) override { block_.SetDescription(text); }
  // A number outside the list or an empty place in it counts as not shown: with two goto blocks, 0
  // and 1 are looked up, while -1 and 2 give false.
  bool StubShown(int n) override {
    flow::GotoBlock* gb = n >= 0 && n < int(block_.GotoBlocks().size()) ? block_.GotoBlockAt(n) : nullptr;
    return gb && gb->shown;
  }

 private:
  flow::DazozEroru& block_;
};
}  // namespace

void ActivateProgram(KXUserApp& app) {
  // An application without a program leaves the model's active program as it was.
  if (flow::Program* p = app.GetProgram()) p->Activate();
}

bool IsProgramOf(const KXUserApp& app, const void* program) { return app.GetProgram() == program; }

// The item's id goes in as the symbol's scope, which is where RenumberClipSymbols later finds it.
// On refusal out is left untouched, so callers must test the result before using it.
bool AddItemSymbol(Symbol*& out, const char* name, int id, void* value) {
  qrbHandleType symbol = nullptr;
  if (!qrbAddSymbol(symbol, name, kSentenceKind, 1, id, 1, 0, value) || !symbol) return false;
  out = static_cast<Symbol*>(symbol);
  return true;
}

void DeleteItemSymbol(const char* name) { qrbDeleteSymbol(name, kSentenceKind); }

void RenameItemSymbol(Symbol* symbol, const char* name) {
  // The name is cut to fit the buffer, leaving room for the terminating zero. It must not be null
  // here, whereas AddListSymbol accepts null as an empty name.
  char buffer[kSymbolNameSize] = {};
  std::snprintf(buffer, sizeof buffer, "%s", name);
  qrbRenameVoiceFaxItem(symbol, buffer);
}

bool IsNameInUse(const char* name) { return qrbIsNameInUse(name) != 0; }

namespace {
std::vector<Symbol*> SymbolsOfKind(int kind) {
  // The count leaves out hidden symbols that the walk returns: the room
  // grows until the walk stops short of it.
  const int n = qrbGetTreeSize(kind);
  // Starts with 16 places more than the count, or with just 16 if the count is zero or negative.
  std::vector<qrbHandleType> symbols(size_t(n > 0 ? n : 0) + 16);
  int got;
  // A completely filled array may mean that more symbols were waiting, so the walk is repeated
  // with twice the room. With a count of 40 there are 56 places; if 56 symbols come back, the next
  // try has 112.
  while ((got = qrbGetATypeOfSymbols(symbols.data(), kind, int(symbols.size()))) == int(symbols.size()))
    symbols.resize(symbols.size() * 2);
  std::vector<Symbol*> out;
  for (int i = 0; i < got; ++i) out.push_back(static_cast<Symbol*>(symbols[size_t(i)]));
  return out;
}
}  // namespace

std::vector<Symbol*> SentenceSymbols() { return SymbolsOfKind(kSentenceKind); }
std::vector<Symbol*> ListSymbols() { return SymbolsOfKind(kListKind); }

void AddSymbolToClipboard(const char* name) { qrbAddSymToClipboard(name); }

bool AddListSymbol(Symbol*& out, const char* name, int scope, void* value) {
  char buffer[kSymbolNameSize] = {};
  std::snprintf(buffer, sizeof buffer, "%s", name ? name : "");
  qrbHandleType symbol = nullptr;
  // Only the low 16 bits of the scope are kept: 70000 is stored as 4464. The caller's value holds
  // the full number.
  if (!qrbAddSymbol(symbol, buffer, kListKind, 1, std::int16_t(scope), 1, 0, value) || !symbol) return false;
  out = static_cast<Symbol*>(symbol);
  return true;
}

void DeleteListSymbol(const char* name) { qrbDeleteSymbol(name, kListKind); }

// The text is copied, so the result doesn't depend on the model's own buffer. Which program is
// active matters, since that program formats the reference.
std::string ReferenceText(SymbolRef* reference) {
  const qrbVariableInfo* info = reference ? qrbGetVariableInfo(reference) : nullptr;
  return info && info->Text ? info->Text : "";
}

std::string PageName(const flow::Page* page) { return page ? page->GetName() : ""; }

namespace {
void EachBlockOf(flow::Program* program, const std::function<void(ItemBlock&)>& f) {
  if (!program) return;
  // The program is still active when this returns; whatever was active before is not restored.
  program->Activate();
  for (flow::Page* page : program->Pages())
    for (flow::DazozEroru* block : page->Blocks()) {
      FlowBlock b(*block);
      f(b);
    }
}
}  // namespace

void ForEachBlock(KXUserApp& app, const std::function<void(ItemBlock&)>& f) { EachBlockOf(app.GetProgram(), f); }

// Voice and fax items may share an id, so the media is compared too: changing voice 5 to 8 leaves
// fax 5 alone. Calls build on one another: after 5 to 6, a call for 6 to 7 also moves the symbol
// just changed. The clipboard program stays active afterwards.
void RenumberClipSymbols(clip::ClipboardProgram* program, int media, int oldId, int newId) {
  if (!program) return;
  program->Activate();
  for (Symbol* s : SentenceSymbols()) {
    const auto* value = s ? static_cast<const SentenceElement*>(s->Variable) : nullptr;
    if (value && value->Media == media && s->Scope == oldId) s->Scope = std::int16_t(newId);
  }
}

void ClearClipProgram(clip::ClipboardProgram* program) {
  if (program) program->Clear();
}

void ForEachClipBlock(clip::ClipboardProgram* program, const std::function<void(ItemBlock&)>& f) {
  EachBlockOf(program, f);
}

std::vector<PasteEntry> ItemEntries(TIListImp<TClipInfo>& conflicts) {
  std::vector<PasteEntry> out;
  for (TIListIteratorImp<TClipInfo> it(conflicts); it; it++) {
    const TClipInfo* e = it.Current();
    // The conflict list can also hold entries that are not items; those are left out of the
    // result.
    if (!clip::IsItemEntry(*e)) continue;
    PasteEntry p;
    p.media = clip::EntryMedia(*e);
    // The names are fixed arrays that need not end in a zero, so the length is limited to the
    // array's size.
    p.name.assign(e->Name, strnlen(e->Name, sizeof e->Name));
    p.id = clip::EntryId(*e);
    p.skip = e->Skip != 0;
    p.replace = clip::EntryReplace(*e) != 0;
    p.newName.assign(e->NewName, strnlen(e->NewName, sizeof e->NewName));
    // The id chosen for the item (the clash entry's new id).
    p.newId = clip::EntryNewId(*e);
    out.push_back(std::move(p));
  }
  return out;
}

// ---- the clipboard's host ----

bool ItemClipHost::IsClipboardFromCurrentApp(const flow::Program& target, int) {
  // Programs are compared by address: a target other than the current application's program gets
  // false whatever the clipboard holds.
  return m_Items.CurrentProgram() == &target && m_Items.FromCurrentApp();
}
bool ItemClipHost::FindClipboardItem(int media, int id, const char* name) {
  return m_Items.FindClipboardItem(media, id, name);
}
bool ItemClipHost::IsItemIdUsed(int media, int id) { return m_Items.IsItemIdUsed(media, id); }
bool ItemClipHost::IsItemSymbol(const char* name, int media, int id) { return m_Items.IsItemSymbol(name, media, id); }
void ItemClipHost::CopyItemsToClipboard(flow::DazozEroru& block) {
  FlowBlock b(block);
  m_Items.CopyBlockItems(b);
}
void ItemClipHost::CopyImportToClipboard(const char* import) {
  if (import) m_Items.CopyImport(import);
}
void ItemClipHost::AddItemRefs(flow::DazozEroru& block) {
  FlowBlock b(block);
  m_Items.AddBlockItemRefs(b);
}
int ItemClipHost::ApplicationId(const flow::Program& program) {
  // An id of 0 means that the program is not the current application's.
  return m_Items.CurrentProgram() == &program ? m_Items.CurrentAppId() : 0;
}

}  // namespace kxitems
