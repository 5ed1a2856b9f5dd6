// The item clipboard: voice and fax items copied from one application with
// its blocks and pasted into another, with the user's conflict choices, the
// items renumbered and the clipboard's blocks made to name the new ids.
#include <kx/object.h>
#include <kxmodel/records.h>
#include <session/items.h>
#include <session/userapp.h>
#include <session/winapp.h>
#include <shell/wiring.h>
#include <softdlg/pbvrec.h>

#include "items_model.h"
#include "items_server.h"
#include "report.h"

#include <cstring>

namespace kxshell::blockrec {
// The id of the block type's property-record definition (the shell's table).
int RecordIdOfType(int type);
}  // namespace kxshell::blockrec

using namespace kxitems;

namespace {

// Carries voice and fax items between applications through record copies in m_Clip and a separate
// clipboard program. Copying marks each record connected, which keeps it from making a symbol.
// Pasting clears that mark, settles clashes from the user's choices or by picking a free id, has
// the server copy the item, and only then makes the symbol and lists the record. When an id
// changes on the way, the clipboard's symbols and blocks are renumbered to match. The remaining
// methods answer questions about the current application or hand a block's copying to its values
// record.
enum Choice { kNeither = 0, kSkip = 1, kReplace = 2 };

// The block as its values record sees it.
class BlockView : public KXBlockView {
 public:
  // Only a reference is kept, so the block must outlive the view; a description set through the
  // view goes straight into the block.
  explicit BlockView(ItemBlock& b) : block_(b) {}
  const char* GetDescription() override { return block_.Description(); }
  void SetDescription(const char* text) override { block_.SetDescription(text); }
  BOOL IsOutputStubVisible(int n) override { return block_.StubShown(n) ? TRUE : FALSE; }

 private:
  ItemBlock& block_;
};

KXItemRec* MakeItem(bool fax) {
  if (fax) return new KXFaxItem();
  return new KXVoiceItem();
}

void Empty(KXObArray& list) {
  for (int i = 0; i < list.GetSize(); ++i) delete list.GetAt(i);
  list.RemoveAll();
}

}  // namespace

// f is not called when the record cannot be built, and if f itself throws KXSoftError, changes it
// made before that stay. The caller is not told either way; exceptions of other types pass
// through.
void kxitems::WithBlockValues(ItemBlock& block, const std::function<void(KXSoftRecPBV&)>& f) {
  const int type = block.Type();
  BlockView view(block);
  try {
    KXSoftRecPBV rec(WORD(kxshell::blockrec::RecordIdOfType(type)), &view,
                     static_cast<qrbHandleType*>(block.Handle()), type, &kxshell::ModelSDO());
    f(rec);
  } catch (const KXSoftError&) {
    // A block whose parameters its record cannot read (a value the model
    // keeps in another form) is passed over: the copy or paste of the
    // other blocks goes on.
  }
}

void KXItemSession::DropClipApp() {
  Empty(m_Clip.voice);
  Empty(m_Clip.fax);
  m_Clip.exists = false;
  m_Clip.name.clear();
  m_Clip.id = 0;
}

int KXItemSession::ClipItemCount(bool fax) const { return (fax ? m_Clip.fax : m_Clip.voice).GetSize(); }

int KXItemSession::ClearClipboard() {
  DropClipApp();
  m_Session.LinksClipboard().Clear();
  m_bBlocks = m_bVoice = m_bFax = m_bImports = m_bResPerms = false;
  ClearClipProgram(m_pClipProgram);
  return 0;
}

int KXItemSession::SetBlocksOnClipboard() {
  ClearClipboard();
  // Set after the clearing, which resets this flag along with the others.
  m_bBlocks = true;
  return 0;
}

bool KXItemSession::IsClipboardFromCurrentApp() {
  if (!(m_bBlocks || m_bVoice || m_bFax || m_bImports) || !m_Clip.exists) return false;
  KXUserApp* app = Current();
  if (!app) return false;
  // Applications are told apart by name in local mode and by id otherwise; CopyToClipboard uses
  // the same test to notice a new source.
  if (m_Session.IsLocalMode()) return app->Name() == m_Clip.name;
  return app->Id() == m_Clip.id;
}

// With a kind given, id 0 means a search by name; media -1 searches both lists by name whatever
// the id. A null or empty name matches nothing, so Paste can pass "" when it asks about an id.
bool KXItemSession::FindClipboardItem(int media, int id, const char* name) {
  if (!m_Clip.exists) return false;
  auto find = [&](KXObArray& list, bool byName) {
    for (int i = 0; i < list.GetSize(); ++i) {
      auto* r = static_cast<KXItemRec*>(list.GetAt(i));
      if (byName ? (name && *name && std::strcmp(r->Name(), name) == 0) : r->Id() == id) return true;
    }
    return false;
  };
  if (media == kVoiceMedia) return find(m_Clip.voice, id == 0);
  if (media == kFaxMedia) return find(m_Clip.fax, id == 0);
  if (media == -1) return find(m_Clip.voice, true) || find(m_Clip.fax, true);
  return false;
}

int KXItemSession::CopyToClipboard(KXItemRec* item, bool clearFirst, bool resetInUse) {
  KXUserApp* app = Current();
  if (!app || !item) return 0;
  ItemsOf(*app);
  if (clearFirst) {
    ClearClipboard();
  } else if (m_Clip.exists && (m_Session.IsLocalMode() ? m_Clip.name != app->Name() : m_Clip.id != app->Id())) {
    // Items of another application are never pasted as this one's: the item
    // clipboard starts again with the new source.
    DropClipApp();
    m_bVoice = m_bFax = m_bImports = m_bResPerms = false;
  }
  const bool fax = item->IsFax();
  (fax ? m_bFax : m_bVoice) = true;
  if (!m_Clip.exists) {
    m_Clip.exists = true;
    m_Clip.name = app->Name();
  }
  m_Clip.id = app->Id();
  KXItemRec* copy = MakeItem(fax);
  copy->Assign(*item);
  // Connected makes CreateLinkedObject return before it adds a symbol or asks the server, so the
  // clipboard copy stays a plain record.
  KXFieldValue(copy->Fields().connected, copy).SetInt32(1);
  KXFieldValue inUse(copy->Fields().inUse, copy);
  if (resetInUse && inUse.GetInt32()) inUse.SetInt32(0);
  copy->Commit();
  (fax ? m_Clip.fax : m_Clip.voice).Add(copy);
  AddSymbolToClipboard(copy->Name());
  return 0;
}

// Assigning to a local KXVoiceItem gives the general record the kind that picks its list.
// CopyToClipboard puts a copy of its own on the clipboard, so the local one may go. The item must
// not be null.
int KXItemSession::CopyVoiceItemToClipboard(KXSoftRec* item, bool clearFirst, bool resetInUse) {
  KXVoiceItem copy;
  copy.Assign(*item);
  return CopyToClipboard(&copy, clearFirst, resetInUse);
}
int KXItemSession::CopyFaxItemToClipboard(KXSoftRec* item, bool clearFirst, bool resetInUse) {
  KXFaxItem copy;
  copy.Assign(*item);
  return CopyToClipboard(&copy, clearFirst, resetInUse);
}
// Returns 0 when the item was copied and also when no such item exists, so the result does not
// tell them apart.
int KXItemSession::CopyVoiceItemIdToClipboard(int id, bool clearFirst, bool resetInUse) {
  KXUserAppItems* items = CurrentItems();
  KXItemRec* item = items ? items->FindItem(false, id) : nullptr;
  return item ? CopyToClipboard(item, clearFirst, resetInUse) : 0;
}
int KXItemSession::CopyFaxItemIdToClipboard(int id, bool clearFirst, bool resetInUse) {
  KXUserAppItems* items = CurrentItems();
  KXItemRec* item = items ? items->FindItem(true, id) : nullptr;
  return item ? CopyToClipboard(item, clearFirst, resetInUse) : 0;
}

// An entry applies only if kind, name and original id all match. Skip is tested before replace,
// and both leave the copy as it is. Otherwise the new name and id are taken over: for id 5 and
// newId 9 the copy gets 9, and so do the clipboard's references to 5. kNeither also covers an item
// without an entry.
int KXItemSession::ApplyPasteChoice(KXItemRec& copy, TIListImp<TClipInfo>& conflicts) {
  const int media = copy.Fields().media;
  const CString name = copy.Name();
  const int id = copy.Id();
  for (const PasteEntry& e : ItemEntries(conflicts)) {
    if (e.media != media || e.name != static_cast<const char*>(name) || e.id != id) continue;
    if (e.skip) return kSkip;
    if (e.replace) return kReplace;
    if (!e.newName.empty()) KXFieldValue(copy.Fields().name, &copy).SetText(e.newName.c_str());
    if (e.newId > 0) {
      KXFieldValue(copy.Fields().id, &copy).SetInt16(short(e.newId));
      RenumberItemRefs(copy.IsFax(), short(id), short(e.newId));
    }
    copy.Commit();
    return kNeither;
  }
  return kNeither;
}

void KXItemSession::RenumberItemRefs(bool fax, short oldId, short newId) {
  // The blocks name the item through its symbol on the clipboard, and
  // through their item fields.
  RenumberClipSymbols(m_pClipProgram, fax ? kFaxMedia : kVoiceMedia, oldId, newId);
  ForEachClipBlock(m_pClipProgram, [&](ItemBlock& block) {
    WithBlockValues(block, [&](KXSoftRecPBV& rec) {
      if (fax)
        rec.ReplaceFaxItemID(oldId, newId);
      else
        rec.ReplaceVoiceItemID(oldId, newId);
    });
  });
  // The work above was on the clipboard's program, so the application's program is made active
  // again before Paste goes on to create symbols.
  if (KXUserApp* app = Current()) ActivateProgram(*app);
}

// Returns -1 when there is no application or nothing of this kind to paste, 1 at the first failure
// and 0 otherwise. Pasting into the source application does nothing and gives 0. Items pasted
// before a failure stay.
int KXItemSession::Paste(bool fax, TIListImp<TClipInfo>& conflicts) {
  if (!(fax ? m_bFax : m_bVoice)) return -1;
  KXUserApp* app = Current();
  if (!app || !m_Clip.exists) return -1;
  if (IsClipboardFromCurrentApp()) return 0;
  KXUserAppItems& items = ItemsOf(*app);
  KXObArray& source = fax ? m_Clip.fax : m_Clip.voice;
  const ItemFields& f = fax ? FaxFields() : VoiceFields();
  for (int i = 0; i < source.GetSize(); ++i) {
    auto* clipItem = static_cast<KXItemRec*>(source.GetAt(i));
    std::unique_ptr<KXItemRec> copy(MakeItem(fax));
    copy->Assign(*clipItem);
    // Paste mode stops CreateLinkedObject from adding an item that CopyItem has put on the server;
    // clearing connected lets it make the symbol at all.
    KXFieldValue(f.pasteMode, copy.get()).SetInt32(1);
    KXFieldValue(f.connected, copy.get()).SetInt32(0);
    const int choice = ApplyPasteChoice(*copy, conflicts);
    if (choice == kSkip) continue;
    if (choice == kNeither && items.FindItem(fax, copy->Id())) {
      // An id that no clash answered but the application holds already
      // (the names differ): the item takes the lowest id free in the
      // application and on the clipboard, so the application's own item and
      // its recording stay as they are and no block is renumbered twice.
      const short oldId = short(copy->Id());
      // With 1, 2 and 3 in the application and 2 and 4 on the clipboard, the clashing 2 becomes 5:
      // the application holds 1 to 3 and the clipboard holds 4.
      short newId = 1;
      while (items.FindItem(fax, newId) || FindClipboardItem(fax ? kFaxMedia : kVoiceMedia, newId, "")) ++newId;
      KXFieldValue(f.id, copy.get()).SetInt16(newId);
      copy->Commit();
      RenumberItemRefs(fax, oldId, newId);
    }
    ServerItem from, to;
    // The source is described from the clipboard's record, because the copy's name and id may have
    // been changed above.
    from.id = clipItem->Id();
    from.type = to.type = fax ? kFaxType : kVoiceType;
    from.name = static_cast<const char*>(clipItem->Name());
    from.description = static_cast<const char*>(clipItem->Description());
    to.id = copy->Id();
    to.name = static_cast<const char*>(copy->Name());
    to.description = static_cast<const char*>(copy->Description());
    int status;
    {
      kxsession::WaitCursor wait;
      status = CopyItem(m_Clip.id, from, app->Id(), to);
    }
    if (status != 0) {
      kxsession::Tell(status == kDiskFull         ? 8063
                      : status == kDatabaseFull   ? 8064
                      : status == kMessageStoreFull ? 8065
                      : fax                       ? 8030
                                                  : 8028,
                      KXSEV_WARNING);
      return 1;
    }
    // The application keeps its own record, found by id, and that record takes over the copy's
    // fields. The copy is not listed; unique_ptr frees it.
    if (choice == kReplace) {
      if (KXItemRec* existing = items.FindItem(fax, copy->Id())) {
        existing->Assign(*copy);
        existing->Commit();
      }
      continue;
    }
    copy->Commit();
    // The symbol is made for the pasted item; the server has its recording
    // already.
    if (!copy->CreateLinkedObject()) return 1;
    // From here the list owns the record; on the earlier exits the unique_ptr frees it.
    items.List(fax).Add(copy.release());
  }
  return 0;
}

int KXItemSession::PasteVoiceItems(TIListImp<TClipInfo>& conflicts) { return Paste(false, conflicts); }
int KXItemSession::PasteFaxItems(TIListImp<TClipInfo>& conflicts) { return Paste(true, conflicts); }

// A failed voice paste stops before the fax items. -1 is treated like success, so a clipboard
// without items gives 0.
int KXItemSession::PasteItems(TIListImp<TClipInfo>& conflicts) {
  // Voice items first, then fax items; either list may be empty (-1).
  if (PasteVoiceItems(conflicts) == 1) return 1;
  return PasteFaxItems(conflicts) == 1 ? 1 : 0;
}

// ---- what the clipboard asks ----------------------------------------------------

bool KXItemSession::IsItemIdUsed(int media, int id) {
  if (media == kVoiceMedia) return IsVoiceItemIdUsed(id);
  if (media == kFaxMedia) return IsFaxItemIdUsed(id);
  return false;
}

// Name and id must belong to the same item: it is looked up by kind and id, then its name is
// compared exactly, case included.
bool KXItemSession::IsItemSymbol(const char* name, int media, int id) {
  KXUserAppItems* items = CurrentItems();
  if (!items || !name || (media != kVoiceMedia && media != kFaxMedia)) return false;
  KXItemRec* item = items->FindItem(media == kFaxMedia, id);
  return item && std::strcmp(item->Name(), name) == 0;
}

// Both calls share one record, and a KXSoftError from the first skips the second as well.
void KXItemSession::CopyBlockItems(ItemBlock& block) {
  WithBlockValues(block, [](KXSoftRecPBV& rec) {
    rec.CopyItemsToClipboard();
    rec.CopyResPermsToClipboard();
  });
}

void KXItemSession::CopyImport(const char* import) {
  if (KXUserApp* app = Current()) m_Session.LinksClipboard().CopyImport(app->Links(), import);
}

int KXItemSession::CopyResPermList(long id, int clear) {
  KXUserApp* app = Current();
  if (!app) return 0;
  return m_Session.LinksClipboard().CopyResPermList(app->Links(), static_cast<int>(id), clear != 0);
}

void KXItemSession::AddBlockItemRefs(ItemBlock& block) {
  WithBlockValues(block, [](KXSoftRecPBV& rec) { rec.AddItemRefs(); });
}

const void* KXItemSession::CurrentProgram() {
  KXUserApp* app = Current();
  return app ? static_cast<const void*>(app->GetProgram()) : nullptr;
}

// 0 stands for no current application.
int KXItemSession::CurrentAppId() {
  KXUserApp* app = Current();
  return app ? app->Id() : 0;
}
