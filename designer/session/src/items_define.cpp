// Define Voice Items and Define Fax Items: the application record the item
// list dialogs edit, its item lists those of the open application.
#include <session/items.h>
#include <session/userapp.h>

#include "report.h"

#include <algorithm>
#include <vector>

namespace {

// The application's record as the item dialogs see it: its voice and fax
// item fields are the application's own lists; what the dialog added or
// removed is made or removed on commit.
class ItemListsRecord : public KXSoftRecMem {
 public:
  explicit ItemListsRecord(KXUserAppItems& items) : KXSoftRecMem(22004), m_Items(items) {}
  void* GetFieldMem(WORD wFieldID) override {
    if (wFieldID == 25251) return &m_Items.VoiceItems();
    if (wFieldID == 25252) return &m_Items.FaxItems();
    return KXSoftRecMem::GetFieldMem(wFieldID);
  }
  void StoreField(WORD wFieldID) override {
    if (wFieldID != 25251 && wFieldID != 25252) {
      KXSoftRecMem::StoreField(wFieldID);
      return;
    }
    KXObArray& list = m_Items.List(wFieldID == 25252);
    std::vector<KXObject*> before;
    for (int i = 0; i < list.GetSize(); ++i) before.push_back(list.GetAt(i));
    KXRecArray* view = KXFieldValue(wFieldID, this).GetRecArray();
    if (view) view->CommitChanges();
    // Records the dialog removed are gone from the list: they are deleted.
    for (KXObject* r : before) {
      bool kept = false;
      for (int i = 0; i < list.GetSize() && !kept; ++i) kept = list.GetAt(i) == r;
      if (!kept) delete r;
    }
  }

 private:
  KXUserAppItems& m_Items;
};

}  // namespace

int KXItemSession::Define(bool fax) {
  KXUserAppItems* items = CurrentOrTell(fax ? 8022 : 8021);
  if (!items) return -1;
  ItemListsRecord record(*items);
  struct Edited {
    KXSoftRec*& slot;
    ~Edited() { slot = nullptr; }
  } edited{m_pEdited = &record};
  record.RunSoftDlg(fax ? 14505 : 14501, fax ? 11040 : 11030);
  return 0;
}

int KXItemSession::DefineVoiceItems() { return Define(false); }
int KXItemSession::DefineFaxItems() { return Define(true); }
