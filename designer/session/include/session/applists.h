// An open application as the soft dialogs see its lists (record 22004): its
// functions (25250), voice items (25251), fax items (25252) and used
// restriction/permission lists (25286) as record sets. The item fields are
// the application's own item lists: what a dialog adds to or removes from
// them is made or removed (on the model and the server) when the record is
// committed. The functions and the used lists are shown, never changed.
#pragma once
#include <softdlg/softrec.h>

#include <vector>

class KXUserApp;
class KXUserAppItems;

class KXAppListsRec : public KXSoftRecMem {
 public:
  static constexpr WORD kFunctions = 25250, kVoiceItems = 25251, kFaxItems = 25252, kUsedResPerms = 25286;

  KXAppListsRec(KXUserApp& app, KXUserAppItems& items);
  ~KXAppListsRec() override;

  void* GetFieldMem(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;

  KXUserApp& App() const { return m_App; }
  KXUserAppItems& Items() const { return m_Items; }
  // Drops what was read of the lists (and edits not committed); with
  // shownLists the functions and the used lists are read afresh too, their
  // earlier records kept alive with the record (a dialog may still show
  // them).
  void Reload(bool shownLists);

 private:
  void Retire(KXObArray& list);

  KXUserApp& m_App;
  KXUserAppItems& m_Items;
  KXObArray m_Functions, m_UsedResPerms;
  std::vector<KXObject*> m_Retired;
};
