// The server record: the server's lists read once into soft records.
#include <session/serverrec.h>

#include <softdlg/softbase.h>

#include "report.h"
#include "serverlists.h"
#include <session/items_pump.h>

#include <algorithm>
#include <strings.h>
#include <string>

namespace {

// The order matters: the constructor inserts each text at its index here, so a prompt's place in
// this array is its place in the prompt list, with or without a server.
const char* const kStandardPrompts[] = {
    "<beep>",
    "<beep> Selection not recognized",
    "<beep> Please make another choice",
    "Please try again",
    "For help, press star",
    "For more information, press star",
    "Transferring to an attendant",
    "<beep> No operator is available",
    "Please contact your administrator",
    "<beep> That number is busy, try later",
    "<beep> Number cannot be reached",
    "<beep> Your call cannot be completed",
    "<beep> Invalid password",
    "<beep> Invalid password, try again",
    "<beep> Invalid password, transferring",
    "Maximum fax selections reached",
    "Goodbye",
};

// Application entries (22004) need their own class because they can hold record lists that their
// destructor must delete; the other types use the plain memory record.
KXSoftRec* NewRecord(WORD type) { return type == 22004 ? new KXAppEntryRec : new KXSoftRecMem(type); }

// Commits the view of a record-set field into the record's own list; the
// records the list no longer holds go to `removed` (a view may still show
// them until the record goes).
void CommitList(KXSoftRec& rec, WORD field, std::vector<KXObject*>& removed) {
  KXRecArray* view = KXFieldValue(field, &rec).GetRecArray();
  SOFT_CHECK(view != nullptr, "field %u has no records", field);
  auto* cell = static_cast<KXObArray*>(rec.GetFieldMem(field));
  // A view that did not start from this record's own array has nothing to commit into it.
  if (view->GetInitialArray() != cell) return;
  // The pointers must be noted before CommitChanges, since afterwards the dropped records can no
  // longer be found through the list.
  std::vector<KXObject*> before;
  for (int i = 0; i < cell->GetSize(); ++i) before.push_back(cell->GetAt(i));
  SOFT_CHECK(view->CommitChanges(), "the records of field %u were not kept", field);
  // If the list held A, B, C and now holds A, C, D, only B goes to removed; D is new and belongs
  // to the list. The search is by pointer, not by content.
  for (KXObject* r : before) {
    bool kept = false;
    for (int i = 0; i < cell->GetSize() && !kept; ++i) kept = cell->GetAt(i) == r;
    if (!kept) removed.push_back(r);
  }
}

// Emptying the array after the deletes leaves no dangling pointers in it; the array itself stays
// with its record.
void DeleteList(KXObArray& list) {
  for (int i = 0; i < list.GetSize(); ++i) delete list.GetAt(i);
  list.RemoveAll();
}

void SetText(KXSoftRec* r, WORD field, const std::string& text) { KXFieldValue(field, r).SetText(CString(text.c_str())); }
void SetInt(KXSoftRec* r, WORD field, long v) { KXFieldValue(field, r).SetInt32(v); }

// The new record belongs to the caller until it is inserted in the applications list, whose
// records the server record's destructor deletes.
KXSoftRec* AppRecord(const kxsession::AppRow& a) {
  KXSoftRec* r = NewRecord(22004);
  SetText(r, 25256, a.name);
  SetInt(r, 25255, a.id);
  SetInt(r, 25281, a.volumeId);
  SetInt(r, 25276, a.modificationNumber);
  SetText(r, 25257, a.description);
  SetText(r, 25258, a.lockingPc);
  SetText(r, 25259, a.lockingUser);
  r->Commit();
  return r;
}

void Report(UINT msgId) { kxsession::Tell(msgId, KXSEV_WARNING); }

}  // namespace

// Fills every list but the applications, which stay empty until LoadFilesToDisplay or
// LoadFilesToPump runs. A list that can't be read stays empty and the construction goes on; the
// mode decides whether the user is told.
KXServerRec::KXServerRec(int fileListMode, bool localMode)
    : KXSoftRecDataLink(22803), m_nMode(fileListMode), m_bLocal(localMode) {
  KXObArray& prompts = List(kPrompts);
  for (int i = 0; i < int(std::size(kStandardPrompts)); ++i) {
    KXSoftRec* r = NewRecord(22804);
    SetText(r, 25370, kStandardPrompts[i]);
    prompts.InsertAt(i, r);
  }
  if (m_bLocal) {
    // No server: the designer's own volume is the only one.
    KXSoftRec* r = NewRecord(22808);
    SetInt(r, 25400, 1);
    SetText(r, 25401, "1");
    List(kVolumes).Add(r);
  } else {
    std::vector<kxsession::ResPermRow> lists;
    if (kxsession::ReadResPermLists(lists) == 0) {
      // Set only on success, so the Find methods can return -1 at once for a list that was not
      // read.
      m_bResPermLoaded = true;
      for (const auto& l : lists) {
        KXSoftRec* r = NewRecord(22805);
        SetInt(r, 25371, l.listId);
        SetText(r, 25372, l.name);
        List(kResPerms).Add(r);
      }
    } else if (m_nMode == -1) {
      Report(8070);
    }
    std::vector<kxsession::LanguageRow> languages;
    if (kxsession::ReadLanguages(languages) == 0) {
      m_bLanguagesLoaded = true;
      for (const auto& l : languages) {
        KXSoftRec* r = NewRecord(22806);
        SetInt(r, 25373, l.globalId);
        SetInt(r, 25374, l.localId);
        SetInt(r, 25375, l.customerId);
        SetText(r, 25376, l.name);
        SetInt(r, 25377, l.modificationNumber);
        List(kLanguages).Add(r);
      }
    } else if (m_nMode == -1) {
      Report(8069);
    }
    std::vector<kxsession::VolumeRow> volumes;
    if (kxsession::ReadVolumes(volumes) == 0) {
      for (const auto& v : volumes) {
        KXSoftRec* r = NewRecord(22808);
        SetInt(r, 25400, v.id);
        SetText(r, 25401, v.name);
        List(kVolumes).Add(r);
      }
    } else if (m_nMode != -1 && m_nMode < 2300) {
      // Modes other than -1 and below 2300 report this, the reverse of the two lists above: mode 5
      // warns about volumes, while mode -1 warns only about restriction lists and languages.
      Report(8068);
    }
    std::vector<kxsession::VoiceFormRow> forms;
    // A failure here is not reported in any mode; the list of voice forms just stays empty.
    if (kxsession::ReadVoiceForms(forms)) {
      for (size_t i = 0; i < forms.size(); ++i) {
        KXSoftRec* r = NewRecord(22810);
        SetText(r, 25501, forms[i].id);
        SetText(r, 25502, forms[i].title);
        List(kVoiceForms).InsertAt(int(i), r);
      }
    }
  }
  Commit();
}

KXServerRec::~KXServerRec() {
  for (WORD f : {kApplications, kPrompts, kResPerms, kLanguages, kVolumes, kVoiceForms}) DeleteList(List(f));
  // CommitList put the records dropped from the lists here, so the loop above no longer reaches
  // them and they are freed now.
  for (KXObject* r : m_Removed) delete r;
}

// The qualified call goes straight to the base class's storage, past this class's own GetFieldMem
// and its check of field ids.
KXObArray& KXServerRec::List(WORD wFieldID) { return *static_cast<KXObArray*>(KXSoftRecMem::GetFieldMem(wFieldID)); }

KXObArray& KXServerRec::Applications() { return List(kApplications); }

void* KXServerRec::GetFieldMem(WORD wFieldID) {
  switch (wFieldID) {
    case kApplications:
    case kPrompts:
    case kResPerms:
    case kLanguages:
    case kVolumes:
    case kVoiceForms: return KXSoftRecMem::GetFieldMem(wFieldID);
    default: SOFT_FAIL("the server record has no field %u", wFieldID);
  }
}

void KXServerRec::StoreField(WORD wFieldID) {
  switch (wFieldID) {
    // The applications are the only list whose changes are committed; storing one of the five
    // below leaves the record's list as it was.
    case kApplications: break;
    case kPrompts:
    case kResPerms:
    case kLanguages:
    case kVolumes:
    case kVoiceForms: return;  // read from the server only
    default: SOFT_FAIL("the server record has no field %u", wFieldID);
  }
  CommitList(*this, wFieldID, m_Removed);
}

KXAppEntryRec::~KXAppEntryRec() {
  KXMultiLineStatement* d = GetDef()->GetDataSection();
  // Finds the record's fields through its definition: the first fixed parameter of each LIST_CORE
  // statement is taken as a field id, and only array fields hold records to delete. Without a data
  // section the loop does not run.
  for (int i = 0; d && i < d->GetNbStatements(LIST_CORE); ++i) {
    const WORD f = d->GetStatement(LIST_CORE, i)->GetFixedParam(0);
    if (GetFieldMemRep(f) == MR_OBARRAY) DeleteList(*static_cast<KXObArray*>(KXSoftRecMem::GetFieldMem(f)));
  }
  for (KXObject* r : m_Removed) delete r;
}

void KXAppEntryRec::StoreField(WORD wFieldID) {
  // Only array fields need the removed records kept for the destructor; other fields are stored by
  // the base class.
  if (GetFieldMemRep(wFieldID) != MR_OBARRAY) {
    KXSoftRecMem::StoreField(wFieldID);
    return;
  }
  CommitList(*this, wFieldID, m_Removed);
}

void KXServerRec::LoadFilesToDisplay(int currentAppId) {
  // Without a server the client library lists the work folder's
  // applications.
  DiscardFieldValues();  // no view of the lists outlives the load
  std::vector<kxsession::AppRow> rows;
  int status;
  {
    // The block ends before the status check, so the old cursor is back by the time Report shows
    // its message.
    kxsession::WaitCursor wait;
    status = kxsession::ReadApplications(m_nMode, currentAppId, rows);
  }
  if (status != 0) {
    Report(8067);
    return;
  }
  KXObArray& list = Applications();
  // The rows go in at 0, 1, 2 and so on, ahead of what the list already holds: rows A and B put
  // into a list with X give A, B, X.
  for (size_t i = 0; i < rows.size(); ++i) list.InsertAt(int(i), AppRecord(rows[i]));
  Commit();
}

void KXServerRec::LoadFilesToPump(int start) {
  DiscardFieldValues();
  KXObArray& list = Applications();
  if (m_bLocal) {
    // The work folder's applications all carry the one local id: they are
    // told apart by name.
    std::vector<kxsession::AppRow> rows;
    if (kxsession::ReadApplications(1, 0, rows) != 0) {
      Report(8067);
      return;
    }
    // The insert position is clamped to the list, while the rows are still read from start on:
    // with start 5 and 3 records listed, row 5 goes in at position 3.
    int at = std::min(std::max(start, 0), list.GetSize());
    for (size_t i = size_t(std::max(start, 0)); i < rows.size(); ++i) {
      bool listed = false;
      // The name test ignores case and also sees the records this loop has just inserted, so a
      // name that comes twice in the rows is added once.
      for (int k = 0; k < list.GetSize() && !listed; ++k)
        listed = ::strcasecmp(static_cast<const char*>(KXFieldValue(25256, static_cast<KXSoftRec*>(list.GetAt(k))).GetText()),
                              rows[i].name.c_str()) == 0;
      // The position moves on only after an insert, which keeps the new records together in the
      // order of the rows.
      if (!listed) list.InsertAt(at++, AppRecord(rows[i]));
    }
    Commit();
    return;
  }
  // What the list holds now, as the batch reader compares it.
  std::vector<kxsession::AppListRow> rows;
  for (int i = 0; i < list.GetSize(); ++i) {
    kxsession::AppListRow r;
    r.customerId = 1;
    r.appId = int(KXFieldValue(25255, static_cast<KXSoftRec*>(list.GetAt(i))).GetInt32());
    rows.push_back(r);
  }
  // The size before the call is the only way to tell how many rows were added, so it must be taken
  // first.
  const size_t before = rows.size();
  if (kxsession::LoadFilesToPump(rows, start, 0) != 0) return;  // reported
  // The added rows are taken as one block starting here, and they go into the list at the same
  // indexes. With 10 rows before, start 4 and 13 after, rows 4, 5 and 6 are new.
  const size_t at = std::min(size_t(std::max(start, 0)), before);
  for (size_t i = at; i < at + (rows.size() - before); ++i) {
    const kxsession::AppListRow& r = rows[i];
    // The lock names are not set, so records added this way show no holder.
    kxsession::AppRow a;
    a.id = r.appId;
    a.volumeId = r.volumeId;
    a.modificationNumber = r.modificationNumber;
    a.name = r.name;
    a.description = r.description;
    list.InsertAt(int(i), AppRecord(a));
  }
  Commit();
}

// Gives the position in the list, not an id, and the first match if an id comes twice. A result of
// -1 means either that the list was not read or that the id is not in it.
int KXServerRec::FindResPermList(long listId) {
  if (!m_bResPermLoaded) return -1;
  KXObArray& list = List(kResPerms);
  for (int i = 0; i < list.GetSize(); ++i)
    if (KXFieldValue(25371, static_cast<KXSoftRec*>(list.GetAt(i))).GetInt32() == listId) return i;
  return -1;
}

// Matches the local language id in field 25374; the global id in 25373 is a different number and
// must not be passed here. The result follows the same rules as FindResPermList.
int KXServerRec::FindLanguage(int localLanguageId) {
  if (!m_bLanguagesLoaded) return -1;
  KXObArray& list = List(kLanguages);
  for (int i = 0; i < list.GetSize(); ++i)
    if (KXFieldValue(25374, static_cast<KXSoftRec*>(list.GetAt(i))).GetInt32() == localLanguageId) return i;
  return -1;
}
