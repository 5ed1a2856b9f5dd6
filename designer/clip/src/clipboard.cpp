/*
 * Copies designer blocks, pages, gotos and notes into a hidden clipboard program, and builds new
 * objects from it in a target page. For a block the model acts first; the designer then looks up
 * by name the handle the model made and constructs its twin over it. The copy records the source
 * program's id and the top left corner of what was taken, and the paste uses that corner to shift
 * blocks and notes to the paste position. Model calls work on the current program and page, so the
 * Activate calls are part of the order. A paste runs through clashes, items, links, blocks and
 * notes.
 */
#include <clip/clipboard.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <kx/fault.h>
#include <kx/named.h>
#include <kx/uihelp.h>
#include <kxmodel/messages.h>

#include <clip/cliphost.h>
#include <clip/clipboard_owner.h>
#include <clip/conflict.h>
#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/textnote.h>

namespace clip {

PasteView::~PasteView() = default;

namespace {

constexpr int kMsgImportOfItself = 8107;
constexpr int kNameSize = 260;

// The buffer starts zeroed, so a call that writes nothing gives "". Callers decide what that
// means: a page keeps its old name, while Paste and PastePage leave out a block.
std::string NewNameOf(const char* name) {
  char out[kNameSize] = {};
  qrbWhatIsNewName(name, out, sizeof out);
  return out;
}

// The part after "$" of a qualified name.
std::string BlockPart(const std::string& name) {
  // Splits at the first "$": "Orders$Ask" gives "Ask", and a name without "$" comes back whole.
  const auto d = name.find('$');
  return d == std::string::npos ? name : name.substr(d + 1);
}

}  // namespace

// The library file of a called page: its name with the extension ".RLL"
// (the extension follows the last '.': "Lib.V2.DAT" is "Lib.V2.RLL").
std::string LibraryFileOf(const char* called) {
  // A null name gives just ".RLL"; "Lib" has no dot and gives "Lib.RLL".
  std::string s = called ? called : "";
  const auto dot = s.rfind('.');
  if (dot != std::string::npos) s.erase(dot);
  return s + ".RLL";
}

namespace {

// A block whose information and icon belong to its program's own groups
// (libraries, pages, custom types): a copy of it outside that program keeps
// texts of its own and the palette's icon of its type.
bool InfoOfItsProgram(int type) {
  return type == flow::kImportedType || type == flow::kPageCallType || type == flow::kCustomType;
}

// Null when the host has no current icon set.
flow::DazozEroruIcon* PaletteIcon(int type) {
  flow::Icons* icons = flow::Host().CurrentIcons();
  return icons ? icons->FindIcon(type) : nullptr;
}

// Hands the block's present information back to it through TakeOwnInfo, with the icon chosen by
// type. A block without information is left as it is.
void MakeInfoOwn(flow::DazozEroru& made) {
  if (!made.GetInfo()) return;
  made.TakeOwnInfo(*made.GetInfo(), InfoOfItsProgram(made.GetType()) ? PaletteIcon(made.GetType()) : made.GetIcon());
}

// The name a page call calls: its type name, else its information's name.
const char* CalledPageOf(const flow::DazozEroru& b) {
  // Null when the block has neither a type name nor information.
  if (b.GetTypeName()) return b.GetTypeName();
  return b.GetInfo() ? b.GetInfo()->Name : nullptr;
}

// Each copied note gets a font object of its own, built from the source's name and settings. Null
// means no font, or that the allocation failed.
FontObject* CopyFont(const FontObject* font) {
  if (!font) return nullptr;
  return new (std::nothrow) FontObject(font->m_pszName ? font->m_pszName : "", *font);
}

// Moves all four edges by dx and dy, so the size stays the same. The note is not yet in the page's
// list: the caller must add it, after testing for the null of a failed allocation.
flow::KXTextUI* CopyNote(const flow::KXTextUI& note, flow::Page* page, int dx, int dy) {
  int l, r, t, b;
  note.GetRect(l, r, t, b);
  auto* made = new (std::nothrow) flow::KXTextUI(page, l + dx, r + dx, t + dy, b + dy, CopyFont(note.GetFont()));
  if (made) made->SetText(note.GetText());
  return made;
}

// The program's library groups hold an icon of that library.
bool HasLibrary(const flow::Program& program, const std::string& library) {
  // The comparison is exact, case included, so the name must have the form LibraryFileOf gives.
  // Icons without a name are passed over.
  for (flow::GroupIcon* g : program.LibraryGroups())
    for (flow::DazozEroruIcon* icon : g->IconsInGroup())
      if (icon->GetName() && library == icon->GetName()) return true;
  return false;
}

// The block takes the other's description and output bits and, with
// gotoblocks set, its GotoBlocks' shown flags.
void TakeLook(flow::DazozEroru& made, const flow::DazozEroru& b, bool gotoblocks) {
  // GotoBlocks are paired by position, not by name; where the copy has none at a position, the
  // source's flag is dropped.
  if (gotoblocks) {
    int i = 0;
    for (flow::GotoBlock* gb : b.GotoBlocks()) {
      if (flow::GotoBlock* mine = made.GotoBlockAt(i)) mine->shown = gb->shown;
      ++i;
    }
  }
  made.SetDescription(b.GetDescription());
  std::memcpy(made.visible, b.visible, sizeof made.visible);
  std::memcpy(made.expanded, b.expanded, sizeof made.expanded);
}

}  // namespace

// The clipboard page is made once and kept in clip_page_. Clear empties it but does not delete it,
// so the pointer holds for the program's whole life.
ClipboardProgram::ClipboardProgram() : flow::Program(kPageName, true) {
  clip_page_ = new flow::Page(this, kPageName, flow::Page::kMain, true);
  AddPage(clip_page_);
  ClearModified();
}

ClipboardProgram::~ClipboardProgram() {
  // The blocks go before the information they point at.
  id_ = -1;
  // Deleting the pages in the body is early enough: infos_ is a member and is destroyed only after
  // the body has ended.
  for (flow::Page* p : Pages()) DeletePage(p);
}

// Left and top are tracked apart, so the corner need not belong to one object: objects at (40, 90)
// and (70, 20) give left 40 and top 20. The first object overwrites whatever an earlier copy left
// behind.
void ClipboardProgram::TakeCorner(int x, int y, bool& first) {
  if (first || x < left) left = x;
  if (first || y < top) top = y;
  first = false;
}

// The import goes into the clipboard program, so that one is made current for it and the source
// program again afterwards. CopyBlocks must have set source_ before this runs. A library already
// in the groups is not imported twice.
void ClipboardProgram::ImportLibraryOf(const char* called) {
  Activate();
  std::string file = LibraryFileOf(called);
  if (!HasLibrary(*this, file)) {
    std::vector<char> name(file.begin(), file.end());
    name.push_back(0);
    if (const char* stored = qrbImportRLL(GetModelHandle(), name.data(), nullptr)) FillLibraryGroup(stored);
  }
  if (source_) source_->Activate();
}

// Works in two passes: the pages and libraries that the blocks call come first, then the blocks
// themselves, and last the gotos between them. The first model error ends the copy and is
// returned; what was copied until then stays until Clear.
int ClipboardProgram::CopyBlocks(const std::vector<flow::DazozEroru*>& selected, flow::Page* page) {
  if (!page || !page->GetProgram()) return 1;
  source_ = page->GetProgram();
  source_id = source_->GetId();
  // The model copies from its current program and page: another
  // application may be current there (the one last pasted into).
  source_->Activate();
  page->Activate();
  std::vector<flow::DazozEroru*> blocks = selected;
  // The page's End block takes part in every copy.
  if (flow::DazozEroru* end = page->FindDazozEroru("End"))
    if (std::find(blocks.begin(), blocks.end(), end) == blocks.end()) blocks.push_back(end);

  for (flow::DazozEroru* b : blocks) {
    if (b->GetType() != flow::kPageCallType) continue;
    const char* called = CalledPageOf(*b);
    // A called page found in the source program is copied whole; one not found there is taken to
    // come from a library.
    if (flow::Page* p = source_->FindPage(called)) {
      if (const int rc = CopyPage(p, page)) return rc;
    } else {
      ImportLibraryOf(called);
      // The call needs its library's import in the application it is pasted
      // into: the import goes with the copy (the library is the page's name
      // up to its last '.').
      if (called) {
        std::string library = called;
        // "Sales.Entry" hands over "Sales"; a name without a dot hands over nothing.
        if (const auto dot = library.rfind('.'); dot != std::string::npos) {
          library.erase(dot);
          Services().CopyImportToClipboard(library.c_str());
        }
      }
    }
  }
  // The library imports above switch programs, so the page is made current again before the model
  // copies its blocks.
  page->Activate();

  bool first = true;
  for (flow::DazozEroru* b : blocks) {
    // Only ever set here and reset by Clear; PasteRefusal reads it to keep such a block out of
    // Main and verification pages.
    if (b->GetType() == flow::kVerifyEndType) end_block = 1;
    TakeCorner(b->GetX(), b->GetY(), first);
    char called[kNameSize] = {};
    // The model can name a further page that goes with this block. It is copied before the block,
    // and this page is then made current again.
    if (qrbCheckForSuperVerInCopy(b->GetName(), called, sizeof called) && called[0])
      if (flow::Page* p = source_->FindPage(called)) {
        if (const int rc = CopyPage(p, page)) return rc;
        page->Activate();
      }
    // The clipboard block gets a copy of the information, so it does not point at the source
    // block's.
    auto info = std::make_unique<DazozEroruInfo>(b->GetInfo() ? *b->GetInfo() : flow::ObsoletedInfo());
    qrbSetClipType(1);
    if (const int rc = qrbCopyDazozerorus(b->GetName())) return rc;
    // The handle is looked up by the qualified name first and by the bare name second. If neither
    // finds a block, no designer twin is made and the copy goes on.
    qrbHandleType handle = qrbFindDazozEroru(b->QualifiedName().c_str(), 1, 1);
    if (!handle) handle = qrbFindDazozEroru(b->GetName(), 1, 1);
    if (!handle) continue;
    int refused = 0;
    auto* made = new flow::DazozEroru(clip_page_, b->GetName(), info.get(), b->GetIcon(), b->GetX(), b->GetY(),
                                      refused, handle, true, nullptr);
    // Moving the unique_ptr does not move the information itself, so the pointer given to the
    // block stays good until infos_ is cleared.
    infos_.push_back(std::move(info));
    TakeLook(*made, *b, true);
    made->SetTypeName(b->GetTypeName());
    // Points the name at the copy's type name instead of the one carried over from the source;
    // SetTypeName must have run first.
    if (b->GetTypeName()) infos_.back()->Name = made->GetTypeName();
    if (InfoOfItsProgram(b->GetType())) MakeInfoOwn(*made);
    clip_page_->AddDazozEroru(made);
    if (b->GetModelHandle()) Services().CopyItemsToClipboard(*b);
    if (b->GetType() == flow::kImportedType && b->GetTypeName()) Services().CopyImportToClipboard(b->GetTypeName());
  }
  // Gotos wait until now because a goto is copied only when its target block is in the clipboard
  // too.
  CopyGotos(page);
  ClearModified();
  return 0;
}

// With after_blocks 0 the notes are a copy of their own: they start a new corner and set the
// source id. Otherwise they widen the corner CopyBlocks began, so blocks and notes share one
// offset when pasted.
int ClipboardProgram::CopyTextNotes(const std::vector<flow::KXTextUI*>& notes, flow::Page* page, int after_blocks) {
  bool first = after_blocks == 0;
  if (!after_blocks && page && page->GetProgram()) {
    source_id = page->GetProgram()->GetId();
    qrbSetClipType(1);
  }
  for (flow::KXTextUI* n : notes) {
    int l, r, t, b;
    n->GetRect(l, r, t, b);
    TakeCorner(l, t, first);
    if (flow::KXTextUI* made = CopyNote(*n, clip_page_, 0, 0)) clip_page_->AddTextNote(made);
  }
  ClearModified();
  return 0;
}

// Copies a whole page with its notes, and first the pages its blocks call. A page already in the
// clipboard counts as success. On success the page given as from is current again at the end.
int ClipboardProgram::CopyPage(flow::Page* page, flow::Page* from) {
  if (!page) return 1;
  if (FindPage(page->GetName())) return 0;
  flow::Program* source = page->GetProgram();
  qrbPageToCopy(page->GetName(), 1);
  Activate();
  // The page object is made while the clipboard program is current; the source is then made
  // current again for the model's copy.
  auto* copy = new flow::Page(this, page->GetName(), page->GetKind(), true);
  if (source) source->Activate();
  qrbSetClipType(2);
  // The copy is not in the page list yet, so deleting it is all the undoing needed.
  if (const int rc = qrbAddSymToClipboard(page->GetName())) {
    delete copy;
    return rc;
  }
  // Added before its blocks are walked, so that pages calling each other end the recursion: when A
  // calls B and B calls A, the second request for A finds it here.
  AddPage(copy);
  page->Activate();
  for (flow::DazozEroru* b : page->Blocks()) {
    if (b->GetType() == flow::kPageCallType) {
      const char* called = CalledPageOf(*b);
      if (flow::Page* p = source ? source->FindPage(called) : nullptr) {
        if (!FindPage(called))
          if (const int rc = CopyPage(p, page)) return rc;
      } else {
        ImportLibraryOf(called);
      }
      page->Activate();
    }
    const std::string qualified = std::string(page->GetName()) + "$" + b->GetName();
    char called[kNameSize] = {};
    if (qrbCheckForSuperVerInCopy(qualified.c_str(), called, sizeof called) && called[0])
      if (flow::Page* p = source ? source->FindPage(called) : nullptr) {
        if (const int rc = CopyPage(p, page)) return rc;
        page->Activate();
      }
    if (const int rc = qrbCopyDazozerorus(qualified.c_str())) return rc;
    // The model may have stored the block under another name, so the lookup uses that name and
    // falls back to the qualified one.
    std::string name = NewNameOf(qualified.c_str());
    if (name.empty()) name = qualified;
    qrbHandleType handle = qrbFindDazozEroru(name.c_str(), 1, 1);
    if (!handle) continue;
    auto info = std::make_unique<DazozEroruInfo>(b->GetInfo() ? *b->GetInfo() : flow::ObsoletedInfo());
    qrbGetDazozEroruInfoOfInstance(handle, info.get());
    int refused = 0;
    auto* made = new flow::DazozEroru(copy, b->GetName(), info.get(), b->GetIcon(), b->GetX(), b->GetY(), refused,
                                      handle, true, nullptr);
    infos_.push_back(std::move(info));
    TakeLook(*made, *b, false);
    made->SetTypeName(b->GetTypeName());
    if (InfoOfItsProgram(b->GetType())) MakeInfoOwn(*made);
    copy->AddDazozEroru(made);
  }
  for (flow::KXTextUI* n : page->TextNotes())
    if (flow::KXTextUI* made = CopyNote(*n, copy, 0, 0)) copy->AddTextNote(made);
  if (from) from->Activate();
  ClearModified();
  return 0;
}

// Pairs each clipboard page with its source page and each block with its source by name. Only
// gotos whose target lies on the same clipboard page are kept: copying A and B out of A to B to C
// keeps A to B and drops B to C.
int ClipboardProgram::CopyGotos(flow::Page* page) {
  for (flow::Page* p : Pages()) {
    flow::Page* src = p == clip_page_ ? page : (source_ ? source_->FindPage(p->GetName()) : nullptr);
    if (!src) continue;
    for (flow::DazozEroru* b : p->Blocks()) {
      flow::DazozEroru* from = src->FindDazozEroru(b->GetName());
      if (!from || from->GetType() == flow::kPageCallType) continue;
      for (flow::Goto* g : from->Gotos()) {
        if (!g->GetTarget()) continue;
        flow::DazozEroru* to = p->FindDazozEroru(g->GetTarget()->GetName());
        if (!to) continue;
        auto* copy = new (std::nothrow) flow::Goto(*g);
        if (!copy) continue;
        // Every copy carries the group flag while in the clipboard; Paste clears it where the
        // pasted block's output is no group output.
        copy->SetFlags(flow::kGroupGoto);
        copy->SetTarget(to);
        b->AddGoto(copy);
      }
    }
  }
  return 0;
}

// Needs the model's paste to be done, since it only looks up the block the model made. Null means
// the model has none of that name. The caller adds the result to the page.
flow::DazozEroru* ClipboardProgram::MakePasted(flow::Page* target, flow::DazozEroru* b, const char* name, int x,
                                                int y) {
  // Blocks of a main page go by their bare name, "Ask"; those of other pages are qualified,
  // "Orders$Ask".
  const std::string model_name =
      target->GetKind() == flow::Page::kMain ? std::string(name) : std::string(target->GetName()) + "$" + name;
  qrbHandleType handle = qrbFindDazozEroru(model_name.c_str(), 1, 0);
  if (!handle) return nullptr;
  const DazozEroruInfo& from = b->GetInfo() ? *b->GetInfo() : flow::ObsoletedInfo();
  // Starts from the clipboard's information, lets the model fill in the pasted instance's, then
  // puts the clipboard's outputs and their count back together. This is a local, so the block must
  // take its own copy before the return.
  DazozEroruInfo info(from);
  qrbGetDazozEroruInfoOfInstance(handle, &info);
  std::memcpy(info.Outputs, from.Outputs, sizeof info.Outputs);
  info.OutputCount = from.OutputCount;
  int refused = 0;
  auto* made = new flow::DazozEroru(target, name, &info, b->GetIcon(), x, y, refused, handle, false, nullptr);
  // The pasted block keeps nothing of the clipboard's: the clipboard is
  // emptied and its source closed while the block lives on.
  made->TakeOwnInfo(info, b->GetIcon());
  TakeLook(*made, *b, true);
  if (b->GetType() == flow::kPageCallType && b->GetTypeName()) {
    // The call follows its page when that was renamed, but only if the target really has a page of
    // the new name; otherwise the old name stays.
    const std::string renamed = NewNameOf(b->GetTypeName());
    flow::Program* program = target->GetProgram();
    if (!renamed.empty() && program && program->FindPage(renamed.c_str()))
      made->SetTypeName(renamed.c_str());
    else
      made->SetTypeName(b->GetTypeName());
    made->UpdateInfo(false);
  } else if (b->GetTypeName()) {
    made->SetTypeName(b->GetTypeName());
    // An import or a custom type takes the target's icon of it, when the
    // target has one.
    if (InfoOfItsProgram(b->GetType())) made->UpdateInfo(false);
  }
  return made;
}

// Pages and libraries must exist before the model pastes; designer blocks follow, then item
// references, and gotos last, when both ends exist. Only a failure of the model's own paste is
// undone here.
int ClipboardProgram::Paste(flow::Page* page, PasteView* view) {
  if (!page || !page->GetProgram()) return 1;
  flow::Program* target = page->GetProgram();
  // Pages the paste brings.
  std::vector<flow::Page*> created;
  for (flow::Page* p : Pages()) {
    if (p == clip_page_) continue;
    std::string name = NewNameOf(p->GetName());
    if (name.empty()) name = p->GetName();
    if (target->FindPage(name.c_str()) || !qrbIsSuperBeingPasted(p->GetName())) continue;
    auto* made = new flow::Page(target, name.c_str(), p->GetKind(), false);
    target->AddPage(made);
    // Only pages made here are noted, so undoing a failed paste cannot delete a page the target
    // already had. The list of imported libraries works the same way.
    created.push_back(made);
  }
  // Libraries the copied blocks call.
  std::vector<std::string> imported;
  for (flow::GroupIcon* g : LibraryGroups()) {
    for (flow::DazozEroruIcon* icon : g->IconsInGroup()) {
      // The group's library icons; its page icons name no library.
      if (icon->GetInfo() && icon->GetInfo()->Type != flow::kImportedType) continue;
      std::string lib = icon->GetName() ? icon->GetName() : "";
      if (lib.empty() || HasLibrary(*target, lib)) continue;
      std::vector<char> buf(lib.begin(), lib.end());
      buf.push_back(0);
      if (const char* stored = qrbImportRLL(target->GetModelHandle(), buf.data(), nullptr)) {
        imported.emplace_back(stored);
        target->FillLibraryGroup(stored);
      }
    }
  }
  // The model pastes into the current page, so the paste page is made current directly before.
  page->Activate();
  const int app_id = Services().ApplicationId(*target);
  if (const int rc = qrbPasteDazozerorus(0, app_id)) {
    // The target stays as it was: the pages and the libraries the paste
    // brought go again.
    for (flow::Page* p : created) target->DeletePage(p);
    for (const std::string& lib : imported) qrbRemoveRLL(target->GetModelHandle(), lib.c_str());
    if (!imported.empty()) target->RefillLibraryGroup();
    page->Activate();
    return rc;
  }
  // Collects the blocks this paste makes. The reference and goto steps below work from this list,
  // so blocks already in the target get no gotos from the clipboard.
  std::vector<flow::DazozEroru*> pasted;
  for (flow::Page* p : Pages()) {
    if (p == clip_page_ || !qrbIsSuperBeingPasted(p->GetName())) continue;
    std::string name = NewNameOf(p->GetName());
    if (name.empty()) name = p->GetName();
    flow::Page* into = target->FindPage(name.c_str());
    if (!into) continue;
    if (const int rc = PastePage(into, p->GetName(), page, pasted)) return rc;
  }
  page->Activate();
  // An import's type name ends in its application id. The leading dot makes the match exact: for
  // id 12, "Sales.12" ends in ".12" but "Sales.112" does not.
  const std::string own_import = "." + std::to_string(app_id);
  for (flow::DazozEroru* b : clip_page_->Blocks()) {
    // Keeps the blocks' places relative to each other: with paste_x 200 and left 40, a block at 70
    // lands at 230.
    const int x = paste_x + b->GetX() - left;
    const int y = paste_y + b->GetY() - top;
    const std::string name = BlockPart(NewNameOf(b->GetName()));
    if (name.empty()) continue;
    if (b->GetType() == flow::kImportedType && b->GetTypeName()) {
      const std::string t = b->GetTypeName();
      if (t.size() >= own_import.size() && t.compare(t.size() - own_import.size(), own_import.size(), own_import) == 0) {
        // An application cannot import itself: the user is warned, this block gets no designer
        // object, and the rest of the paste goes on.
        if (KXFaultHandlerObj* h = GetFaultHandler()) {
          const std::string id = std::to_string(app_id);
          KXArgList msg(kMsgImportOfItself, id.c_str());
          h->Report(0x20000, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
        }
        continue;
      }
    }
    flow::DazozEroru* made = MakePasted(page, b, name.c_str(), x, y);
    if (!made) continue;
    page->AddDazozEroru(made);
    pasted.push_back(made);
    if (view) view->SelectPasted(made);
  }
  // Runs over the blocks of all pasted pages. Imports are referenced by their type name, other
  // blocks are updated through their model handle.
  for (flow::DazozEroru* made : pasted) {
    if (!made->GetModelHandle()) continue;
    Services().AddItemRefs(*made);
    if (made->GetType() == flow::kImportedType && made->GetTypeName())
      qrbReferenceVariable(made->GetTypeName(), -1);
    else
      qrbUpdatePBInfo(made->GetModelHandle());
  }
  // Gotos between pasted blocks.
  for (flow::Page* p : Pages()) {
    // Blocks of the clipboard page map to the paste page, those of other pages to the target's
    // page under its new name.
    flow::Page* into = page;
    if (p != clip_page_) {
      if (!qrbIsSuperBeingPasted(p->GetName())) continue;
      std::string name = NewNameOf(p->GetName());
      if (name.empty()) name = p->GetName();
      into = target->FindPage(name.c_str());
      if (!into) continue;
    }
    for (flow::DazozEroru* b : p->Blocks()) {
      if (b->GetType() == flow::kPageCallType) continue;
      const std::string qualified = p == clip_page_ ? b->GetName() : std::string(p->GetName()) + "$" + b->GetName();
      const std::string rname = BlockPart(NewNameOf(qualified.c_str()));
      flow::DazozEroru* r = rname.empty() ? nullptr : into->FindDazozEroru(rname.c_str());
      // A block of that name may have been in the target before; only blocks made by this paste
      // are given gotos.
      if (!r || std::find(pasted.begin(), pasted.end(), r) == pasted.end()) continue;
      for (flow::Goto* g : b->Gotos()) {
        // A label that already has a goto on the pasted block is left alone, so no label gets a
        // second one.
        if (!g->GetTarget() || r->FindGoto(g->GetLabel())) continue;
        std::string tname = g->GetTarget()->GetName();
        // End keeps its name instead of being looked up as renamed, so such a goto joins the End
        // block of the page pasted into.
        if (tname != "End") {
          const std::string tq = p == clip_page_ ? tname : std::string(p->GetName()) + "$" + tname;
          tname = BlockPart(NewNameOf(tq.c_str()));
        }
        flow::DazozEroru* to = tname.empty() ? nullptr : into->FindDazozEroru(tname.c_str());
        if (!to) continue;
        auto* copy = new (std::nothrow) flow::Goto(*g);
        if (!copy) continue;
        const DazozEroruOutput* o = r->FindOutput(g->GetLabel());
        if (!o || !(o->Flags & flow::kGroupOutput)) copy->ClearFlags(flow::kGroupGoto);
        copy->SetTarget(to);
        r->AddGoto(copy);
      }
      r->UpdateGotos(false, false, false);
    }
  }
  return 0;
}

// Fills a page that Paste has made or found. Blocks and notes keep their coordinates, since the
// page is copied whole and the paste offset concerns only the clipboard page. The paste page's
// program is current again on success.
int ClipboardProgram::PastePage(flow::Page* target, const char* clip_page, flow::Page* paste_page,
                                std::vector<flow::DazozEroru*>& pasted) {
  target->Activate();
  flow::Page* from = FindPage(clip_page);
  if (!from) return 1;
  std::string page_name = NewNameOf(clip_page);
  if (page_name.empty()) page_name = clip_page;
  for (flow::DazozEroru* b : from->Blocks()) {
    const std::string qualified = page_name + "$" + b->GetName();
    const std::string name = BlockPart(NewNameOf(qualified.c_str()));
    if (name.empty()) continue;
    flow::DazozEroru* made = MakePasted(target, b, name.c_str(), b->GetX(), b->GetY());
    if (!made) continue;
    target->AddDazozEroru(made);
    pasted.push_back(made);
  }
  for (flow::KXTextUI* n : from->TextNotes())
    if (flow::KXTextUI* made = CopyNote(*n, target, 0, 0)) target->AddTextNote(made);
  if (paste_page && paste_page->GetProgram()) paste_page->GetProgram()->Activate();
  return 0;
}

// Uses the same offset as the blocks in Paste, so notes keep their place beside them. Only the
// clipboard page's notes are handled; those of other pages went in with PastePage.
int ClipboardProgram::PasteTextNotes(flow::Page* page, PasteView* view) {
  if (!page) return 0;
  for (flow::KXTextUI* n : clip_page_->TextNotes()) {
    flow::KXTextUI* made = CopyNote(*n, page, paste_x - left, paste_y - top);
    if (!made) continue;
    page->AddTextNote(made);
    if (view) view->SelectPasted(made);
  }
  return 0;
}

int ClipboardProgram::Clear() {
  // The copied gotos go first, while nothing asks the model's clipboard
  // blocks any more: dropping them with their blocks would re-test blocks
  // the model has already freed.
  for (flow::Page* p : Pages())
    for (flow::DazozEroru* b : p->Blocks())
      for (flow::Goto* g : b->Gotos()) b->DeleteGoto(g);
  qrbEmptyClipboard();
  // The clipboard page loses its contents but stays, as clip_page_ points at it; the other pages
  // are deleted whole.
  for (flow::DazozEroru* b : clip_page_->Blocks()) clip_page_->DeleteDazozEroru(b);
  for (flow::KXTextUI* n : clip_page_->TextNotes()) clip_page_->DeleteTextNote(n);
  for (flow::Page* p : Pages())
    if (p != clip_page_) DeletePage(p);
  LoadLibraryGroups();
  // Must follow the deletion of the blocks, which point into this information.
  infos_.clear();
  // Makes IsEmpty true. The corner needs no reset, because the next copy's first object sets it
  // anew.
  source_id = -1;
  end_block = 0;
  source_ = nullptr;
  ClearModified();
  return 0;
}

// Copied pages alone do not count: only the clipboard page's blocks and notes are looked at.
bool ClipboardProgram::IsEmpty() const {
  return source_id == -1 || (clip_page_->BlockCount() == 0 && clip_page_->TextNotes().empty());
}

// The first test that applies gives the text. Page kinds other than main and verification accept
// an End block.
std::string ClipboardProgram::PasteRefusal(const flow::Page& page) const {
  if (IsEmpty()) return "The clipboard is empty!";
  if (!qrbCanIPaste(0)) return "The last cut/copy operation was not a dazozeroru!";
  if (end_block && page.GetKind() == flow::Page::kMain)
    return "The clipboard contains an End Block, which cannot be added to Main.";
  if (end_block && page.GetKind() == flow::Page::kVerification)
    return "The clipboard contains an End Block, which cannot be added to verification blocks.";
  return "";
}

void ReportClipboardFailure(int rc) {
  const char* text = ModelErrorText(rc);
  // The model's text goes through "%s", so a percent sign in it is not read as a format.
  if (text && *text)
    MessageBoxF("%s", "Error!", MB_OK | MB_ICONEXCLAMATION, text);
  else
    MessageBoxF("The clipboard operation failed (error %d).", "Error!", MB_OK | MB_ICONEXCLAMATION, rc);
}

// Returns 2 when the item paste fails as well as when the user cancels; in both cases no block has
// been pasted. Notes follow only when the blocks went in without error.
int PasteFromClipboard(ClipboardProgram& clipboard, flow::Page* page, PasteView* view) {
  if (!page || !page->GetProgram()) return 1;
  page->GetProgram()->Activate();
  page->Activate();
  TIListImp<TClipInfo> conflicts;
  const int n = qrbGetAllNameConflicts(conflicts);
  // The resolver writes the user's choices into the entries of this same list, which PasteItems
  // then carries out.
  if (n > 0) {
    TConflictResolveObj resolver(conflicts, clipboard.source_id, *page->GetProgram());
    if (resolver.ResolveAll() != 1) return 2;
  }
  if (Services().PasteItems(conflicts) == 1) return 2;
  if (view) view->PasteLinks();
  const int rc = clipboard.Paste(page, view);
  if (rc == 0) clipboard.PasteTextNotes(page, view);
  return rc;
}

}  // namespace clip

namespace clip {
// The caller owns the result and ends it with DestroyClipboardProgram, which accepts null.
ClipboardProgram* MakeClipboardProgram() { return new (std::nothrow) ClipboardProgram(); }
void DestroyClipboardProgram(ClipboardProgram* clipboard) { delete clipboard; }
void* ClipboardModelProgram(const ClipboardProgram* clipboard) {
  return clipboard ? clipboard->GetModelHandle() : nullptr;
}
}  // namespace clip
