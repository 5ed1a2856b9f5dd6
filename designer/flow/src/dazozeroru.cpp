/*
 * Implements the blocks of a flow page and the lines that leave them, kept in step with a twin in
 * the qrb model. A block's info lists its outputs; from that list come the visibility bits, one
 * GotoBlock per output and the label lookups that gotos rely on. CreateGoto and DeleteGoto change
 * lines at the user's side, while UpdateGotos compares the lines with the model's connections and
 * repairs or merely reports differences. A group output stands for its member outputs: its own
 * goto has no model connection, the members carry them. The info is borrowed from an icon unless
 * kPrivateInfo is set, and then the block must free it.
 */
#include <flow/dazozeroru.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <flow/gotoline.h>
#include <flow/messages.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>

#include "messages.h"

namespace flow {

namespace {

DazozEroruInfo MakeObsoletedInfo() {
  DazozEroruInfo info{};
  info.Name = "Obsoleted";
  info.Name2 = "Obseleted";
  info.Bitmap = "OBSOLETED";
  info.OutputCount = 0;
  info.Type = kObsoleteType;
  return info;
}

// Caps the count at qrbMaxOutputs so that loops over Outputs stay inside the array even if an info
// claims more. A null info counts as having no outputs.
int OutputCount(const DazozEroruInfo* info) {
  if (!info) return 0;
  return info->OutputCount > qrbMaxOutputs ? qrbMaxOutputs : info->OutputCount;
}

// Does nothing while there is no main window. SendMessage returns only after the window has
// handled the message, so callers must be in a consistent state before they call.
void SendToMain(unsigned message, WPARAM wp, LPARAM lp) {
  if (HWND main = Host().MainWindow()) ::SendMessageA(main, message, wp, lp);
}

// ExitGroup 0 means "in no group", so group 0 has no members. The group output itself and implicit
// outputs carry the group's number too but do not count as members.
bool IsMember(const DazozEroruOutput& o, int group) {
  return !(o.Flags & (kGroupOutput | kImplicitOutput)) && o.ExitGroup == group && group != 0;
}
}  // namespace

// One shared instance for the whole process, also used as the fallback when a block has no info.
// It must never be freed through a block, which holds as long as kPrivateInfo is not set for it.
const DazozEroruInfo& ObsoletedInfo() {
  static const DazozEroruInfo info = MakeObsoletedInfo();
  return info;
}

DazozEroruIcon* ObsoletedIcon() {
  static DazozEroruIcon icon(&ObsoletedInfo());
  return &icon;
}

// ---- GotoBlock ----

GotoBlock::GotoBlock(DazozEroru* block, const char* label) : ProgramObject(block) { SetLabel(label); }

// Keeps "no label" apart from an empty label: the text is empty in both cases, but FindGotoBlock
// and OutputsChanged skip or reject a block without a label.
void GotoBlock::SetLabel(const char* label) {
  has_label_ = label != nullptr;
  label_ = label ? label : "";
}

DazozEroru* GotoBlock::GetBlock() const { return static_cast<DazozEroru*>(owner_); }
Program* GotoBlock::GetProgram() const { return owner_ ? owner_->GetProgram() : nullptr; }
Page* GotoBlock::GetPage() const { return owner_ ? owner_->GetPage() : nullptr; }

// ---- DazozEroru ----

std::vector<Goto*> DazozEroru::Gotos() const { return gotos_.itemsAs<Goto>(); }
Goto* DazozEroru::GotoOf(bids::Object* o) { return static_cast<Goto*>(o); }

DazozEroru::DazozEroru() {
  gotos_.ownsElements(true);
  gotoblocks_.ownsElements(true);
}

// The order matters: the info must be set before visibility is computed, and the goto blocks copy
// their shown state from those bits. A given handle is adopted as the model twin; without one a
// twin is created. If creation fails, model_ stays null and the constructor returns early, so a
// caller has to check the handle and refused.
DazozEroru::DazozEroru(Page* page, const char* name, const DazozEroruInfo* info, DazozEroruIcon* icon, int x,
                       int y, int& refused, qrbHandleType handle, bool no_twin, const bids::Array* saved)
    : DazozEroru() {
  owner_ = page;
  name_ = name ? name : "";
  if (!info) info = &ObsoletedInfo();
  type_ = info->Type;
  info_ = info;
  icon_ = icon;
  x_ = x;
  y_ = y;
  // Blocks of these types keep the type name, because UpdateInfo finds the info of an imported
  // block again by that name rather than by its type number.
  if ((type_ < -99 || type_ == kImportedType) && info->Name) SetTypeName(info->Name);
  no_twin_ = no_twin ? 1 : 0;
  if (!no_twin) ResetOutputVisibility();
  CreateGotoBlocks();
  refused = 0;
  if (handle) {
    model_ = handle;
  } else {
    model_ = qrbCreateDazozEroru(type_, name_.c_str(), refused, info->Name);
    if (!model_) return;
    UpdateFinishedState();
  }
  // Saved goto blocks are matched by position, not by label. With saved outputs {shown, hidden}
  // and three outputs now, the third has no counterpart and becomes hidden. Without a saved array
  // each one is shown.
  for (int i = 0; i <= gotoblocks_.lastElementIndex(); ++i) {
    GotoBlock* gb = GotoBlockAt(i);
    if (!gb) continue;
    const auto* old = saved ? static_cast<const GotoBlock*>(saved->objectAt(i)) : nullptr;
    gb->shown = saved ? (old && old->shown) : true;
  }
}

// Incoming lines are unhooked first, including a line from this block to itself, so that Unlist no
// longer reaches into incoming_. The own gotos must go before the model block, since each goto's
// destructor still uses this block's model handle to remove its connection. The model is left
// alone when the program's id is -1 or the block was made without a twin.
DazozEroru::~DazozEroru() {
  // Lines still ending here keep their target as they were; they are no
  // longer listed anywhere.
  for (Goto* g : incoming_) g->listed_at_ = nullptr;
  incoming_.clear();
  if (flags & kCurrentMark) SendToMain(UM_SHOWBLOCK, static_cast<WPARAM>(-1), 0);
  id_ = -1;
  Program* p = GetProgram();
  const bool remove_twin = model_ && p && p->PeekId() != -1 && !no_twin_;
  if (remove_twin) Host().ReleaseReferences(*this);
  gotos_.flush(bids::DeleteType::Delete);
  gotoblocks_.flush(bids::DeleteType::Delete);
  if (remove_twin) qrbDeleteDazozEroru(model_, 0);
  FreePrivateInfo();
}

Page* DazozEroru::GetPage() const { return static_cast<Page*>(owner_); }
Program* DazozEroru::GetProgram() const { return owner_ ? owner_->GetProgram() : nullptr; }

// A private copy is always the block's own, whatever its type: a custom
// type below the page call's keeps the copy its information was read into.
void DazozEroru::FreePrivateInfo() {
  // The flag decides ownership, so it must be cleared together with the pointer; otherwise the
  // next SetInfo would delete a borrowed info. own_text_ goes too, because the private copy's
  // strings may point into it.
  if (flags & kPrivateInfo) {
    delete info_;
    info_ = nullptr;
  }
  flags &= ~kPrivateInfo;
  own_text_.reset();
}

// Makes a deep copy that does not depend on the source's strings. The copy is complete before
// SetInfo frees the old info, so the source may even be the block's present private info. On lack
// of memory the block keeps what it had.
void DazozEroru::TakeOwnInfo(const DazozEroruInfo& info, DazozEroruIcon* icon) {
  auto* copy = new (std::nothrow) DazozEroruInfo(info);
  auto text = std::unique_ptr<OwnText>(new (std::nothrow) OwnText);
  if (!copy || !text) {
    delete copy;
    ShowFlowMessage(kMsgInfoMemory, MB_OK);
    return;
  }
  // Copies one string into OwnText and points the info at that copy. OwnText lives on the heap and
  // only its unique_ptr is moved later, so these pointers stay valid.
  const auto keep = [](std::string& into, const char*& text_of) {
    if (!text_of) return;
    into = text_of;
    text_of = into.c_str();
  };
  keep(text->name, copy->Name);
  keep(text->name2, copy->Name2);
  keep(text->bitmap, copy->Bitmap);
  // Entries past the count carry nothing.
  for (int i = 0; i < qrbMaxOutputs; ++i)
    if (i < copy->OutputCount) keep(text->labels[i], copy->Outputs[i].Label);
    else copy->Outputs[i].Label = nullptr;
  // SetInfo clears kPrivateInfo and own_text_, so both can be set only after it. Setting them
  // earlier would have SetInfo drop the new texts and delete the wrong ownership state.
  SetInfo(copy, icon ? icon : ObsoletedIcon());
  flags |= kPrivateInfo;
  own_text_ = std::move(text);
}

// Takes info as borrowed; a caller that hands over a private copy has to set kPrivateInfo
// afterwards.
void DazozEroru::SetInfo(const DazozEroruInfo* info, DazozEroruIcon* icon) {
  FreePrivateInfo();
  info_ = info;
  icon_ = icon;
}

// Block "Calc" on the main page gives "Calc"; on a page "Sub" of another kind it gives "Sub$Calc".
std::string DazozEroru::QualifiedName() const {
  const Page* page = GetPage();
  if (page && page->GetKind() != Page::kMain) return std::string(page->GetName()) + "$" + name_;
  return name_;
}

void DazozEroru::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  if (Page* page = GetPage()) page->MarkGotosForReroute(this);
  SetModified();
}

// The model decides first: the name here changes only when the model returns 0, so the two cannot
// drift apart on a refused name.
bool DazozEroru::Rename(const char* name, int& keep) {
  if (!name) return false;
  if (qrbRenameDazozEroru(model_, name, keep) != 0) return false;
  name_ = name;
  SetModified();
  SendToMain(UM_MODELCHANGED, 0, 1);
  return true;
}

// The last step only checks: changed tells whether the lines now disagree with the model, and no
// line is touched here. It runs even when the dialog reported no edit.
bool DazozEroru::EditProperties(bool& changed) {
  if (Host().EditProperties(*this)) {
    SetModified();
    UpdateFinishedState();
    Host().NotifyAllWindows(this, 3, 2);
    Host().NotifyAllWindows(this, 4, 2);
  }
  changed = UpdateGotos(true, true, false);
  return changed;
}

void DazozEroru::SetDescription(const char* text) {
  has_description_ = text != nullptr;
  description_ = text ? text : "";
}

void DazozEroru::SetTypeName(const char* text) {
  has_type_name_ = text != nullptr;
  type_name_ = text ? text : "";
}

bool DazozEroru::IsFinished() const { return qrbIsDazozEroruFinished(model_) != 0; }

// Not a pure query: it shows a message when it refuses a verification end. On a verification page
// at least two such ends must remain, so with two present deletion is refused and with three it is
// allowed.
bool DazozEroru::CanDelete() const {
  switch (type_) {
    case kBeginType:
    case kEndType:
    case 401:
    case 408:
      return false;
    default:
      break;
  }
  const Page* page = GetPage();
  if (type_ == kVerifyEndType && page && page->GetKind() == Page::kVerification) {
    int ends = 0;
    for (DazozEroru* b : page->Blocks())
      if (b->GetType() == kVerifyEndType) ++ends;
    if (ends < 3) {
      ShowFlowMessage(kMsgVerifyEnd, MB_ICONSTOP);
      return false;
    }
  }
  return true;
}

const DazozEroruOutput* DazozEroru::FindOutput(const char* label) const {
  if (!label) return nullptr;
  for (int i = 0; i < OutputCount(info_); ++i) {
    const DazozEroruOutput& o = info_->Outputs[i];
    if (o.Label && std::strcmp(o.Label, label) == 0) return &o;
  }
  return nullptr;
}

// Entries without a label are passed over even if their ordinal matches.
const DazozEroruOutput* DazozEroru::OutputByOrdinal(int ordinal) const {
  for (int i = 0; i < OutputCount(info_); ++i)
    if (info_->Outputs[i].Ordinal == ordinal && info_->Outputs[i].Label) return &info_->Outputs[i];
  return nullptr;
}

// Translates a position in Outputs into the model's output index, which leaves group outputs out.
// With outputs {A, group G, B}, B is at position 2 but has model index 1. The entry must point
// into this block's own Outputs, since the position comes from pointer distance. UpdateGotos
// counts the same way, and the two must agree.
int DazozEroru::OutputIndexOf(const DazozEroruOutput* entry) const {
  if (!info_ || !entry) return -1;
  const int at = static_cast<int>(entry - info_->Outputs);
  if (at < 0 || at >= OutputCount(info_)) return -1;
  int n = 0;
  for (int i = 0; i < at; ++i)
    if (!(info_->Outputs[i].Flags & kGroupOutput)) ++n;
  return n;
}

Goto* DazozEroru::FindGoto(const char* label) const {
  if (!label) return nullptr;
  for (bids::List::Iterator it(gotos_); it; it++) {
    auto* g = static_cast<Goto*>(it.current());
    if (std::strcmp(g->GetLabel(), label) == 0) return g;
  }
  return nullptr;
}

GotoBlock* DazozEroru::FindGotoBlock(const char* label) const {
  if (!label) return nullptr;
  for (int i = 0; i <= gotoblocks_.lastElementIndex(); ++i) {
    GotoBlock* gb = GotoBlockAt(i);
    if (gb && gb->HasLabel() && std::strcmp(gb->GetLabel(), label) == 0) return gb;
  }
  return nullptr;
}

std::vector<GotoBlock*> DazozEroru::GotoBlocks() const {
  std::vector<GotoBlock*> out;
  for (int i = 0; i <= gotoblocks_.lastElementIndex(); ++i)
    if (GotoBlock* gb = GotoBlockAt(i)) out.push_back(gb);
  return out;
}

// Both sides must agree: the model's status needs bit 0x1000, and the goto block of that label
// must be marked shown. Goto::LayOut draws no line for an output that fails this.
bool DazozEroru::IsOutputShown(const char* label) const {
  const unsigned short status = qrbSDOIsOutputOptionalApplicable(type_, model_, label);
  if (!(status & 0x1000)) return false;
  const GotoBlock* gb = FindGotoBlock(label);
  return gb && gb->shown;
}

int DazozEroru::CountShownOutputs() const {
  int n = 0;
  for (int i = 0; i < OutputCount(info_); ++i)
    if (info_->Outputs[i].Label && IsOutputShown(info_->Outputs[i].Label)) ++n;
  return n;
}

// Starts with groups collapsed: group outputs and outputs outside a group are visible, members are
// not, and implicit outputs get no bit.
void DazozEroru::ResetOutputVisibility() {
  std::memset(visible, 0, sizeof visible);
  std::memset(expanded, 0, sizeof expanded);
  for (int i = 0; i < OutputCount(info_); ++i) {
    const DazozEroruOutput& o = info_->Outputs[i];
    if (o.Flags & kImplicitOutput) continue;
    if ((o.Flags & kGroupOutput) || o.ExitGroup == 0) SetVisibleBit(o.Ordinal, true);
  }
}

// Builds one goto block per output, in the same order, which the constructor and OutputsChanged
// depend on. Running out of memory ends the list early rather than leaving a gap.
void DazozEroru::CreateGotoBlocks() {
  gotoblocks_.flush(bids::DeleteType::Delete);
  for (int i = 0; i < OutputCount(info_); ++i) {
    const DazozEroruOutput& o = info_->Outputs[i];
    auto* gb = new (std::nothrow) GotoBlock(this, o.Label);
    if (!gb || !gotoblocks_.add(gb)) {
      delete gb;
      ShowFlowMessage(kMsgGotoMemory, MB_OK);
      break;
    }
    // shown is copied from the visible bit at this moment; the "Rotary" output is shown whatever
    // its bit says.
    gb->shown = VisibleBit(o.Ordinal) || (o.Label && std::strcmp(o.Label, "Rotary") == 0);
  }
  for (Goto* g : Gotos()) g->MarkForReroute();
}

// Compares by position, so a mere change in order counts as changed. So does an output without a
// label.
bool DazozEroru::OutputsChanged() const {
  const int n = OutputCount(info_);
  if (static_cast<int>(gotoblocks_.getItemsInContainer()) != n) return true;
  for (int i = 0; i < n; ++i) {
    const GotoBlock* gb = GotoBlockAt(i);
    const char* label = info_->Outputs[i].Label;
    if (!gb || !gb->HasLabel() || !label || std::strcmp(gb->GetLabel(), label) != 0) return true;
  }
  return false;
}

namespace {
DazozEroruIcon* SearchGroup(const GroupIcon* group, const char* name) {
  if (!group || !name) return nullptr;
  for (DazozEroruIcon* icon : group->IconsInGroup())
    if (icon->GetInfo() && icon->GetInfo()->Name && std::strcmp(icon->GetInfo()->Name, name) == 0) return icon;
  return nullptr;
}
}  // namespace

// Page calls, custom blocks and imported blocks borrow their info from an icon found by type name.
// The other types ask the model, which writes into a private copy. reset takes effect only on that
// second path.
void DazozEroru::UpdateInfo(bool reset) {
  Program* program = GetProgram();
  const char* tname = GetTypeName();
  if (type_ == kPageCallType || type_ == kCustomType) {
    DazozEroruIcon* found = nullptr;
    if (program && type_ == kPageCallType) {
      auto search = [&] {
        DazozEroruIcon* icon = SearchGroup(program->DirezEdevoGroup(), tname);
        if (!icon) icon = SearchGroup(program->VerificationGroup(), tname);
        return icon;
      };
      // Page and verification groups come first, then a single reload of them, and the library
      // groups last, so an equal name in a library never hides a page of the program.
      found = search();
      // A page made since the groups were last filled.
      if (!found && tname && *tname) {
        program->LoadPageGroups();
        found = search();
      }
      if (!found)
        for (GroupIcon* g : program->LibraryGroups())
          if ((found = SearchGroup(g, tname))) break;
    } else if (program) {
      found = SearchGroup(program->CustomGroup(), tname);
    }
    // If nothing matches, the block falls back to the shared obsolete info, so info_ never stays
    // tied to an icon that was not found again.
    if (found)
      SetInfo(found->GetInfo(), found);
    else
      SetInfo(&ObsoletedInfo(), ObsoletedIcon());
    return;
  }
  if (type_ == kImportedType) {
    const std::vector<GroupIcon*> libs = program ? program->LibraryGroups() : std::vector<GroupIcon*>{};
    // Only the first library group is searched. Without a match the block keeps its present info,
    // unlike page calls and custom blocks.
    if (DazozEroruIcon* found = SearchGroup(libs.empty() ? nullptr : libs.front(), tname))
      SetInfo(found->GetInfo(), found);
    return;
  }
  // The model writes through info_ below, and the const_cast is acceptable only because the block
  // owns the copy. Writing into a borrowed info would change it for the icon and each block that
  // shares it. info_ is set directly so that icon_ stays as it is.
  if (!(flags & kPrivateInfo)) {
    auto* copy = new (std::nothrow) DazozEroruInfo(info_ ? *info_ : ObsoletedInfo());
    if (!copy) {
      ShowFlowMessage(kMsgInfoMemory, MB_OK);
      return;
    }
    info_ = copy;
    flags |= kPrivateInfo;
  }
  if (model_) qrbGetDazozEroruInfoOfInstance(model_, const_cast<DazozEroruInfo*>(info_));
  if (reset) ResetOutputVisibility();
}

void DazozEroru::UpdateFinishedState() { Host().UpdateFinishedState(*this); }

// The Goto constructor connects the line in the model and reports failure by leaving the target
// null. Such a goto is deleted before it enters gotos_, and with no target its destructor removes
// nothing from the model. Relist must follow the add, because a goto is listed at its target only
// once its block holds it.
Goto* DazozEroru::MakeGoto(const DazozEroruOutput* entry, DazozEroru* target, bool no_model, bool& failed) {
  failed = false;
  auto* g = new (std::nothrow) Goto(entry, this, target, no_model);
  if (!g) {
    ShowFlowMessage(kMsgGotoMemory, MB_OK);
    failed = true;
    return nullptr;
  }
  if (!g->GetTarget()) {
    ShowFlowMessage(kMsgGotoError, MB_ICONEXCLAMATION);
    delete g;
    failed = true;
    return nullptr;
  }
  gotos_.add(g);
  g->Relist();
  SetModified();
  return g;
}

// Returns null if the output already has a goto, is unknown, or there is no target. no_model is
// for connections the model already has.
Goto* DazozEroru::CreateGoto(DazozEroru* target, const char* label, bool no_model) {
  if (FindGoto(label)) {
    ShowFlowMessage(kMsgGotoExists, MB_ICONEXCLAMATION);
    return nullptr;
  }
  const DazozEroruOutput* entry = FindOutput(label);
  if (!entry || !target) return nullptr;
  bool failed = false;
  // For a group output, members without a goto are connected to the same target first, and the
  // group's own goto comes last. If a member fails, those made before it remain and the group gets
  // no goto.
  if (entry->Flags & kGroupOutput) {
    for (int i = 0; i < OutputCount(info_); ++i) {
      const DazozEroruOutput& m = info_->Outputs[i];
      if (!IsMember(m, entry->ExitGroup) || FindGoto(m.Label)) continue;
      MakeGoto(&m, target, no_model, failed);
      if (failed) return nullptr;
    }
  }
  Goto* g = MakeGoto(entry, target, no_model, failed);
  if (!g) return nullptr;
  SendToMain(UM_MODELCHANGED, 0, 1);
  return g;
}

// Deleting a group's goto also deletes the gotos of its members, implicit outputs included. The
// loop skips group outputs, so g itself is still alive for the final detach.
void DazozEroru::DeleteGoto(Goto* g) {
  if (!g || !gotos_.hasMember(g)) return;
  const DazozEroruOutput* entry = FindOutput(g->GetLabel());
  if (entry && (entry->Flags & kGroupOutput)) {
    for (int i = 0; i < OutputCount(info_); ++i) {
      const DazozEroruOutput& m = info_->Outputs[i];
      if (m.Flags & kGroupOutput || m.ExitGroup != entry->ExitGroup) continue;
      if (Goto* member = FindGoto(m.Label)) gotos_.detach(member, bids::DeleteType::Delete);
    }
  }
  gotos_.detach(g, bids::DeleteType::Delete);
  SetModified();
}

// Removes just this one goto, without its group, and refreshes the finished state. The detach
// doubles as the membership test, so a foreign goto is left alone.
void DazozEroru::DropGoto(Goto* g) {
  if (!g || !gotos_.detach(g, bids::DeleteType::Delete)) return;
  UpdateFinishedState();
  SetModified();
}

// Takes ownership. The owner must be set and the goto added before Relist, which asks the owner
// whether it holds the goto.
void DazozEroru::AddGoto(Goto* g) {
  if (!g) return;
  g->SetOwner(this);
  gotos_.add(g);
  g->Relist();
}

bool DazozEroru::HasGoto(const Goto* g) const { return gotos_.hasMember(g); }


void DazozEroru::AddGotoBlock(GotoBlock* gb) {
  if (!gb) return;
  gb->SetOwner(this);
  if (!gotoblocks_.add(gb)) delete gb;
}

// With check_only it returns true at the first difference and alters nothing. Otherwise it drops
// lines whose output is gone, aligns the rest with the model, then looks at collapsed groups. It
// walks a copy of the goto list, so dropping entries while looping is fine.
bool DazozEroru::UpdateGotos(bool check_only, bool expand, bool stub_new) {
  bool changed = false;
  // Gotos whose output is gone.
  for (Goto* g : Gotos()) {
    if (FindOutput(g->GetLabel())) continue;
    if (check_only) return true;
    // Clearing the target first keeps the goto's destructor from calling qrbDeleteGoto: the model
    // is the reference here and must not be changed by the repair.
    g->SetTarget(nullptr);
    DropGoto(g);
    changed = true;
  }
  // The model's connections.
  Page* page = GetPage();
  // n is the model's output index and advances for each non-group output, labelled or not.
  // Skipping the count for an unlabelled one would shift the later connections.
  int n = -1;
  for (int i = 0; i < OutputCount(info_); ++i) {
    const DazozEroruOutput& o = info_->Outputs[i];
    if (o.Flags & kGroupOutput) continue;
    ++n;
    if (!o.Label) continue;
    qrbHandleType conn = qrbGetGotoConnection(model_, n);
    if (Goto* g = FindGoto(o.Label)) {
      qrbHandleType now = g->GetTarget() ? g->GetTarget()->GetModelHandle() : nullptr;
      if (now == conn) continue;
      if (check_only) return true;
      g->SetTarget(nullptr);
      DropGoto(g);
      changed = true;
    }
    DazozEroru* to = conn && page ? page->FindDazozEroruByHandle(conn) : nullptr;
    if (!to) continue;
    if (check_only) return true;
    // The connection exists in the model already, hence no_model; connecting again is not wanted.
    if (Goto* made = CreateGoto(to, o.Label, true)) {
      changed = true;
      if (stub_new) {
        made->SetFlags(kLabelStub);
        if (std::strcmp(o.Label, "Rotary") != 0) made->SetFlags(kHidden);
      }
    }
  }
  // Groups that are not expanded: their members must lead where the group
  // output leads.
  for (int i = 0; i < OutputCount(info_); ++i) {
    const DazozEroruOutput& o = info_->Outputs[i];
    if (!(o.Flags & kGroupOutput) || ExpandedBit(o.Ordinal)) continue;
    const Goto* group_goto = FindGoto(o.Label);
    for (int j = 0; j < OutputCount(info_); ++j) {
      const DazozEroruOutput& m = info_->Outputs[j];
      if (!IsMember(m, o.ExitGroup)) continue;
      const Goto* mg = FindGoto(m.Label);
      // Equal means both have no goto or both lead to the same block. If the group leads to X and
      // one member to Y, the collapsed form can no longer show the truth, and one such member is
      // enough to treat the whole group.
      const bool same = (!mg && !group_goto) || (mg && group_goto && mg->GetTarget() == group_goto->GetTarget());
      if (same) continue;
      if (check_only) return true;
      if (expand)
        ExpandOutputGroup(o.ExitGroup);
      else
        for (Goto* g : Gotos()) g->MarkForReroute();
      changed = true;
      break;
    }
  }
  if (changed) SetModified();
  return changed;
}

// Swaps the group output for its members in the visible bits. Implicit outputs of the group stay
// as they are.
void DazozEroru::ExpandOutputGroup(int group) {
  for (int i = 0; i < OutputCount(info_); ++i) {
    const DazozEroruOutput& o = info_->Outputs[i];
    if (o.ExitGroup != group) continue;
    if (o.Flags & kGroupOutput) {
      SetExpandedBit(o.Ordinal, true);
      SetVisibleBit(o.Ordinal, false);
    } else if (!(o.Flags & kImplicitOutput)) {
      SetVisibleBit(o.Ordinal, true);
    }
  }
  for (Goto* g : Gotos()) g->MarkForReroute();
}

}  // namespace flow
