// The lists of an open application as one soft record.
#include <session/applists.h>
#include <session/items.h>
#include <session/items_records.h>
#include <session/userapp.h>

#include "applists_model.h"

// The record keeps references to the application and its items, so both must outlive it.
KXAppListsRec::KXAppListsRec(KXUserApp& app, KXUserAppItems& items) : KXSoftRecMem(22004), m_App(app), m_Items(items) {
  Reload(true);
}

KXAppListsRec::~KXAppListsRec() {
  // Edits not committed are dropped before the lists they were made over.
  DiscardFieldValues();
  Retire(m_Functions);
  Retire(m_UsedResPerms);
  for (KXObject* r : m_Retired) delete r;
}

// Moves the records to m_Retired instead of deleting them, so pointers taken from a list before a
// reload stay valid until the destructor frees them.
void KXAppListsRec::Retire(KXObArray& list) {
  for (int i = 0; i < list.GetSize(); ++i) m_Retired.push_back(list.GetAt(i));
  list.RemoveAll();
}

// With shownLists false only the uncommitted field values are dropped; with true the function and
// permission records are also rebuilt from the program's pages and the application's links.
void KXAppListsRec::Reload(bool shownLists) {
  DiscardFieldValues();
  if (!shownLists) return;
  Retire(m_Functions);
  Retire(m_UsedResPerms);
  for (flow::Page* page : kxapplists::PagesOf(m_App)) m_Functions.Add(new KXUserFunc(page));
  for (const KXResPermUse& use : m_App.Links().UsedResPerms()) {
    auto* r = new KXSoftRecMem(kxitems::kResPermRecord);
    KXFieldValue(kxitems::kResPermListId, r).SetInt32(use.listId);
    KXFieldValue(kxitems::kResPermCount, r).SetInt32(use.count);
    KXFieldValue(kxitems::kResPermName, r).SetText(CString(use.Name().c_str()));
    KXFieldValue(kxitems::kResPermConnected, r).SetInt32(use.connected ? 1 : 0);
    r->Commit();
    m_UsedResPerms.Add(r);
  }
}

// Voice and fax items are handed out as the arrays of m_Items themselves, while the functions and
// permissions are this record's own copies.
void* KXAppListsRec::GetFieldMem(WORD wFieldID) {
  switch (wFieldID) {
    case kFunctions: return &m_Functions;
    case kVoiceItems: return &m_Items.VoiceItems();
    case kFaxItems: return &m_Items.FaxItems();
    case kUsedResPerms: return &m_UsedResPerms;
    default: return KXSoftRecMem::GetFieldMem(wFieldID);
  }
}

void KXAppListsRec::StoreField(WORD wFieldID) {
  if (wFieldID == kFunctions || wFieldID == kUsedResPerms) return;  // shown only
  if (wFieldID != kVoiceItems && wFieldID != kFaxItems) {
    KXSoftRecMem::StoreField(wFieldID);
    return;
  }
  KXObArray& list = m_Items.List(wFieldID == kFaxItems);
  // The pointers are noted before the commit changes the list, and comparing afterwards finds the
  // dropped ones. With A, B, C before and A, C after, only B is deleted.
  std::vector<KXObject*> before;
  for (int i = 0; i < list.GetSize(); ++i) before.push_back(list.GetAt(i));
  KXRecArray* view = KXFieldValue(wFieldID, this).GetRecArray();
  if (view && view->GetInitialArray() == &list) view->CommitChanges();
  // Records the dialog removed are gone from the list: they are deleted.
  for (KXObject* r : before) {
    bool kept = false;
    for (int i = 0; i < list.GetSize() && !kept; ++i) kept = list.GetAt(i) == r;
    if (!kept) delete r;
  }
}
