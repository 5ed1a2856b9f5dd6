// Define Voice Items and Define Fax Items: the application record the item
// list dialogs edit, its item lists those of the open application.
#include <session/applists.h>
#include <session/items.h>
#include <session/userapp.h>

#include "report.h"

int KXItemSession::Define(bool fax) {
  KXUserAppItems* items = CurrentOrTell(fax ? 8022 : 8021);
  if (!items) return -1;
  KXAppListsRec record(items->App(), *items);
  struct Edited {
    KXSoftRec*& slot;
    ~Edited() { slot = nullptr; }
  } edited{m_pEdited = &record};
  record.RunSoftDlg(fax ? 14505 : 14501, fax ? 11040 : 11030);
  return 0;
}

int KXItemSession::DefineVoiceItems() { return Define(false); }
int KXItemSession::DefineFaxItems() { return Define(true); }
