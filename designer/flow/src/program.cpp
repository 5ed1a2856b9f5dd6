/*
 * Keeps the design-side tree of programs, pages, blocks and text notes in step with the qrb model,
 * which it reaches through handles. A Program owns its pages and palette groups, and a Page owns
 * its blocks and notes. Edits go through the add and delete methods, which set the owner, update
 * the list and report the change by way of SetModified. Destructors first set id_ to -1, and other
 * methods take that value as the sign that an object is going away. Library and page groups are
 * rebuilt from lists the model supplies, and replaced library groups are kept until the program
 * ends because blocks may still show them.
 */
#include <flow/program.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/textnote.h>

#include "messages.h"

namespace flow {

// ---- Program ----

std::vector<Page*> Program::Pages() const { return pages_.itemsAs<Page>(); }
std::vector<GroupIcon*> Program::LibraryGroups() const { return libraries_.itemsAs<GroupIcon>(); }
std::vector<DazozEroru*> Page::Blocks() const { return blocks_.itemsAs<DazozEroru>(); }
DazozEroru* Page::BlockOf(bids::Object* o) { return static_cast<DazozEroru*>(o); }
std::vector<KXTextUI*> Page::TextNotes() const { return notes_.itemsAs<KXTextUI>(); }

Program::Program() {
  libraries_.ownsElements(true);
  retired_groups_.ownsElements(true);
  pages_.ownsElements(true);
}

Program::Program(const char* name, bool clipboard) : Program() {
  name_ = name ? name : "";
  model_ = qrbAddProgram(Host().MainWindow(), clipboard ? 1 : 0);
}

Program::~Program() {
  // Pages destroyed by the flush below see -1 here and skip their own qrbRemovePage;
  // qrbRemoveProgram then removes the model side in one call.
  id_ = -1;
  pages_.flush(bids::DeleteType::Delete);
  if (model_) qrbRemoveProgram(model_);
  // The groups go after the pages, because blocks on those pages may still show their icons.
  libraries_.flush(bids::DeleteType::Delete);
  retired_groups_.flush(bids::DeleteType::Delete);
  delete custom_;
  delete direzedevo_;
  delete verification_;
}

void Program::SetModified() {
  modified_ = true;
  TellModifiedChanged();
}

void Program::ClearModified() {
  modified_ = false;
  TellModifiedChanged();
}

// While notices are held, any number of changes collapses into one pending flag: three SetModified
// calls under a hold give one ModifiedChanged at the release.
void Program::TellModifiedChanged() {
  if (notices_held_ > 0)
    notice_pending_ = true;
  else
    Host().ModifiedChanged(*this);
}

void Program::ReleaseModifiedNotices() {
  // The zero test comes first so that a release without a hold cannot drive the count negative.
  // With two holds, the first release leaves 1 and returns; the second reaches 0 and sends the
  // notice if one is pending.
  if (notices_held_ == 0 || --notices_held_ > 0 || !notice_pending_) return;
  notice_pending_ = false;
  Host().ModifiedChanged(*this);
}

void Program::Activate() { qrbActivateProgram(model_); }

void Program::AddPage(Page* page) {
  if (!page) return;
  page->owner_ = this;
  pages_.add(page);
  SetModified();
}

void Program::DeletePage(Page* page) {
  if (pages_.detach(page, bids::DeleteType::Delete)) SetModified();
}

// Unlike DeletePage, this leaves the page alive without an owner and does not mark the program
// modified.
void Program::DetachPage(Page* page) {
  if (pages_.detach(page)) page->owner_ = nullptr;
}

Page* Program::FindPage(const char* name) const {
  if (!name) return nullptr;
  for (bids::List::Iterator it(pages_); it; it++) {
    auto* p = static_cast<Page*>(it.current());
    if (p->name_ == name) return p;
  }
  return nullptr;
}

Page* Program::GetMainPage() const {
  for (bids::List::Iterator it(pages_); it; it++) {
    auto* p = static_cast<Page*>(it.current());
    if (p->kind_ == Page::kMain) return p;
  }
  return nullptr;
}

DazozEroru* Program::FindDazozEroruByHandle(qrbHandleType handle) const {
  for (bids::List::Iterator it(pages_); it; it++)
    if (DazozEroru* b = static_cast<Page*>(it.current())->FindDazozEroruByHandle(handle)) return b;
  return nullptr;
}

// A program without pages counts as finished, as does a page without blocks.
bool Program::AreBlocksFinished() const {
  for (bids::List::Iterator it(pages_); it; it++)
    if (!static_cast<Page*>(it.current())->AreDazozErorusFinished()) return false;
  return true;
}

void Program::RefreshBlocksOfType(int type) {
  for (bids::List::Iterator it(pages_); it; it++) {
    auto* p = static_cast<Page*>(it.current());
    // An id of -1 marks a page in destruction, whose blocks must not be touched.
    if (p->PeekId() != -1) p->RefreshBlocksOfType(type);
  }
}

void Program::LoadLibraryGroups() {
  // The groups leave the list but stay alive while blocks may show them.
  for (GroupIcon* g : libraries_.itemsAs<GroupIcon>()) {
    libraries_.detach(g);
    retired_groups_.add(g);
  }
  TIListImp<char> names;
  qrbGetRLList(model_, names);
  // With no names the loop does not run, so no group is created and the palette has no library
  // group.
  for (TIListIteratorImp<char> it(names); it; it++) FillLibraryGroup(it.Current());
  RefreshBlocksOfType(kPageCallType);
}

namespace {
const char kLibraryGroupName[] = "Imported Applications";
const char kLibraryGroupBitmap[] = "RLL";

// The information of the imported-block type in the current icon set.
const DazozEroruInfo* ImportedInfo() {
  // Null when there is no icon set or it lacks the type; FillGroup then falls back on a blank
  // information that carries just the type number.
  Icons* icons = Host().CurrentIcons();
  DazozEroruIcon* icon = icons ? icons->FindIcon(kImportedType) : nullptr;
  return icon ? icon->GetInfo() : nullptr;
}

void FillGroup(Program& program, GroupIcon& group) {
  // Clearing first lets the function run repeatedly on the same group without doubling its icons.
  group.ClearIcons();
  TIListImp<char> names;
  qrbGetRLList(program.GetModelHandle(), names);
  const DazozEroruInfo* base = ImportedInfo();
  DazozEroruInfo blank{};
  blank.Type = kImportedType;
  for (TIListIteratorImp<char> it(names); it; it++) {
    if (!group.AddOwnIcon(base ? *base : blank, it.Current())) {
      ShowFlowMessage(kMsgIconMemory, MB_ICONEXCLAMATION);
      break;
    }
    // Then the pages the library offers, each a page call of its own.
    const std::string file = std::string(it.Current()) + ".RLL";
    PaletteGroup* pages = qrbGetRLLPageDazozErorus(program.GetModelHandle(), file.c_str());
    if (!pages) continue;
    // The array ends at the first entry without a name or at qrbGroupItems, whichever comes first.
    for (int i = 0; i < qrbGroupItems && pages->Items[i].Name; ++i)
      if (!group.AddOwnIcon(pages->Items[i], pages->Items[i].Name)) {
        ShowFlowMessage(kMsgIconMemory, MB_ICONEXCLAMATION);
        // This leaves just the page loop: the array is still freed below and the next library is
        // tried.
        break;
      }
    // This array belongs to the caller, unlike the const one that LoadPageGroups gets from
    // qrbGetPageDazozErorus and does not free.
    std::free(pages);
  }
}
}  // namespace

void Program::LoadPageGroups() {
  if (!model_) return;
  for (const int which : {1, 2}) {
    const PaletteGroup* from = qrbGetPageDazozErorus(model_, which);
    if (!from) continue;
    // A reference to the member pointer, so that a group created below is stored in the program
    // and found again on the next call.
    GroupIcon*& slot = which == 1 ? direzedevo_ : verification_;
    if (!slot) {
      slot = new (std::nothrow) GroupIcon(from->Name, from->Caption, from->Bitmap, false);
      if (!slot) {
        ShowFlowMessage(kMsgGroupIconMemory, MB_OK);
        continue;
      }
    }
    // Unchanged pages keep their icons.
    const std::vector<DazozEroruIcon*> icons = slot->IconsInGroup();
    int count = 0;
    while (count < qrbGroupItems && from->Items[count].Name) ++count;
    // The comparison goes by position, so reordered pages count as changed. Three icons against
    // four items differ at once, and the loop is skipped. A missing output label on either side
    // also forces a refill.
    bool same = static_cast<int>(icons.size()) == count;
    for (int i = 0; same && i < count; ++i) {
      const DazozEroruInfo* had = icons[static_cast<std::size_t>(i)]->GetInfo();
      const DazozEroruInfo& now = from->Items[i];
      same = had && std::strcmp(had->Name, now.Name) == 0 && had->OutputCount == now.OutputCount;
      for (int o = 0; same && o < now.OutputCount && o < qrbMaxOutputs; ++o)
        same = had->Outputs[o].Label && now.Outputs[o].Label && std::strcmp(had->Outputs[o].Label, now.Outputs[o].Label) == 0;
    }
    if (same) continue;
    slot->ClearIcons();
    // The list adds at its head: the last page first, so that the icons
    // come in the pages' order.
    for (int i = count - 1; i >= 0; --i)
      if (!slot->AddOwnIcon(from->Items[i], from->Items[i].Name)) {
        // Filling runs backwards, so a failure loses the earlier pages: of five items, a failure
        // at index 2 leaves 3 and 4.
        ShowFlowMessage(kMsgIconMemory, MB_ICONEXCLAMATION);
        break;
      }
  }
}

// The name serves as a null check; FillGroup reads the whole library list itself and puts all
// libraries into the one group.
void Program::FillLibraryGroup(const char* library) {
  if (!library) return;
  if (libraries_.isEmpty()) {
    auto* g = new (std::nothrow) GroupIcon(kLibraryGroupName, kLibraryGroupName, kLibraryGroupBitmap, false);
    if (!g) {
      ShowFlowMessage(kMsgLibraryGroupMemory, MB_OK);
      return;
    }
    libraries_.add(g);
  }
  FillGroup(*this, *static_cast<GroupIcon*>(libraries_.peekHead()));
}

void Program::RefillLibraryGroup() {
  auto* g = static_cast<GroupIcon*>(libraries_.peekHead());
  if (!g) return;
  FillGroup(*this, *g);
  // An emptied group is retired and not deleted, for the same reason as in LoadLibraryGroups.
  if (g->IconsInGroup().empty()) {
    libraries_.detach(g);
    retired_groups_.add(g);
  }
}

GroupIcon* Program::FindLibraryGroup(const char* name) const {
  if (!name) return nullptr;
  for (bids::List::Iterator it(libraries_); it; it++) {
    auto* g = static_cast<GroupIcon*>(it.current());
    if (!g->GetName()) return nullptr;
    if (std::strcmp(g->GetName(), name) == 0) return g;
  }
  return nullptr;
}

// ---- Page ----

Page::Page() {
  blocks_.ownsElements(true);
  notes_.ownsElements(true);
}

Page::Page(Program* program, const char* name, int kind, bool clipboard) : Page() {
  owner_ = program;
  name_ = name ? name : "";
  kind_ = kind;
  clipboard_ = clipboard ? 1 : 0;
  // Two kinds share model type 1, so the kind cannot be recovered from the model type.
  const int model_type = (kind == kMain || kind == kDirezEdevo) ? 1 : kind == kVerification ? 2 : 0;
  model_ = qrbCreatePage(name_.c_str(), model_type, clipboard_);
}

Page::~Page() {
  id_ = -1;
  // With the members gone, HasBlock answers false for every block while the blocks are being
  // destroyed.
  members_.clear();
  blocks_.flush(bids::DeleteType::Delete);
  notes_.flush(bids::DeleteType::Delete);
  Program* p = GetProgram();
  // The model page is removed singly only while the program lives on; a program in destruction
  // removes its whole model itself.
  if (model_ && p && p->PeekId() != -1) qrbRemovePage(model_, clipboard_);
}

void Page::Activate() { qrbActivatePage(model_); }

void Page::AddDazozEroru(DazozEroru* block) {
  if (!block) return;
  block->owner_ = this;
  blocks_.add(block);
  // The number grows with each addition and is not reused after a deletion; SortInPageOrder
  // depends on it.
  members_[block] = ++added_;
  SetModified();
}

void Page::DeleteDazozEroru(DazozEroru* block) {
  if (!block || !HasBlock(block)) return;
  // A copy, because dropping gotos can change the block's incoming ones during the loop.
  const std::vector<Goto*> incoming = block->Incoming();
  for (Goto* g : incoming)
    if (DazozEroru* from = g->GetBlock(); from && HasBlock(from)) from->DropGoto(g);
  // Erased after the gotos are dropped, since a goto from the block to itself still needs HasBlock
  // to be true, and before the deletion, so that no key to a dead block remains.
  members_.erase(block);
  blocks_.detach(block, bids::DeleteType::Delete);
  SetModified();
}


void Page::AddTextNote(KXTextUI* note) {
  if (!note) return;
  note->SetOwner(this);
  notes_.add(note);
  SetModified();
}

void Page::DeleteTextNote(KXTextUI* note) {
  if (notes_.detach(note, bids::DeleteType::Delete)) SetModified();
}

DazozEroru* Page::FindDazozEroru(const char* name) const {
  if (!name) return nullptr;
  for (bids::List::Iterator it(blocks_); it; it++) {
    auto* b = static_cast<DazozEroru*>(it.current());
    if (std::strcmp(b->GetName(), name) == 0) return b;
  }
  return nullptr;
}

DazozEroru* Page::FindDazozEroruByHandle(qrbHandleType handle) const {
  for (bids::List::Iterator it(blocks_); it; it++) {
    auto* b = static_cast<DazozEroru*>(it.current());
    if (b->GetModelHandle() == handle) return b;
  }
  return nullptr;
}

// Compares the pointer without following it, so it can be asked about a block that no longer
// exists.
bool Page::HasBlock(const DazozEroru* b) const { return members_.count(b) != 0; }

bool Page::AreDazozErorusFinished() const {
  for (bids::List::Iterator it(blocks_); it; it++)
    if (!qrbIsDazozEroruFinished(static_cast<DazozEroru*>(it.current())->GetModelHandle())) return false;
  return true;
}

// Covers gotos in both directions. For a block on another page, just the gotos that come from this
// page's blocks are marked.
void Page::MarkGotosForReroute(DazozEroru* block) {
  if (!block) return;
  if (HasBlock(block)) block->ForEachGoto([](Goto* g) { g->MarkForReroute(); });
  for (Goto* g : block->Incoming())
    if (HasBlock(g->GetBlock())) g->MarkForReroute();
}

// Sorts the newest addition first, drops blocks of other pages and removes duplicates. With A
// added before B, the input A, B, A gives B, A; equal pairs are adjacent after the sort, as
// std::unique requires.
void Page::SortInPageOrder(std::vector<DazozEroru*>& blocks) const {
  std::vector<std::pair<std::uint64_t, DazozEroru*>> keyed;
  keyed.reserve(blocks.size());
  for (DazozEroru* b : blocks)
    if (auto it = members_.find(b); it != members_.end()) keyed.emplace_back(it->second, b);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  blocks.clear();
  for (const auto& k : keyed) blocks.push_back(k.second);
}

void Page::RefreshBlocksOfType(int type) {
  for (bids::List::Iterator it(blocks_); it; it++) {
    auto* b = static_cast<DazozEroru*>(it.current());
    if (b->PeekId() != -1 && b->GetType() == type) b->UpdateInfo(false);
  }
}

}  // namespace flow
