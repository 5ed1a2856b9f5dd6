// The File menu's application commands through the application dialogs: the
// choice of a dialog checked and looked up on the server's list, then New,
// Open, Save As, Delete, Import, Remove Import and Locks on it; and the
// server's lists as the soft dialogs' record sets.
#include <session/applists.h>
#include <session/serverrec.h>
#include <session/userapp_rec.h>
#include <session/winapp.h>

#include <corvala/cnum.h>
#include <shell/recent.h>
#include <softdlg/softbase.h>

#include "report.h"
#include "serverside.h"

#include <strings.h>

#include <algorithm>
#include <string>

namespace {

// Turns what the user picks or types in an application dialog into checked identities for the
// commands that take a name, id and volume. RunApplicationDialog is the centre: it shows a dialog
// over a fresh server record, resolves typed names on the server's list, validates, and fills one
// application record or the list of a target server record. The commands then work on those
// results. The soft dialogs read their lists through GetRecordSet, mostly from one cached server
// record that keeps its mode and contents until ReleaseServerRec drops it, so a fresh read needs a
// release first.
constexpr WORD kName = 25256, kId = 25255, kVolume = 25281, kModification = 25276;

// The list source ids of the application dialogs and the file-list mode
// each reads the server's applications with.
int ModeOfListSource(WORD source) {
  switch (source) {
    case 2305: return 2;
    case 2306: return 1;
    case 2307: return 6;
    case 2308: return 3;
    case 2309: return 4;
    case 2310: return 5;
    // 0 means the source is not one of the application lists; ReloadRecordSet and LoadFilesToPump
    // return at once on it.
    default: return 0;
  }
}

std::string NameOf(KXSoftRec* r) { return static_cast<const char*>(KXFieldValue(kName, r).GetText()); }
int IdOf(KXSoftRec* r) { return int(KXFieldValue(kId, r).GetInt32()); }
int VolumeOf(KXSoftRec* r) { return int(KXFieldValue(kVolume, r).GetInt32()); }

// Fills the fields without committing them. A caller that hands the record itself back, as
// RunApplicationDialog does with its target, must commit it afterwards.
void SetIdentity(KXSoftRec* r, const std::string& name, int id, int volume) {
  KXFieldValue(kName, r).SetText(CString(name.c_str()));
  KXFieldValue(kId, r).SetInt32(id);
  KXFieldValue(kVolume, r).SetInt32(volume);
}

// Cuts blanks, tabs and line ends off both ends. For two spaces, "Demo" and a tab, b is 2 and the
// last kept index 5, so 5 - 2 + 1 = 4 characters stay. A text of blanks alone returns early, since
// substr from npos would throw.
std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The chosen applications of a server record, as plain identities.
struct Chosen {
  std::string name;
  int id = 0, volume = 0, modification = 0;
};
// Copies the values out, so a caller can loop over the result without touching the record again. A
// missing list gives an empty vector.
std::vector<Chosen> ChosenOf(KXServerRec& rec) {
  std::vector<Chosen> out;
  KXRecArray* list = KXFieldValue(KXServerRec::kApplications, &rec).GetRecArray();
  for (int i = 0; list && i < list->GetSize(); ++i) {
    KXSoftRec* r = list->Peek(i);
    out.push_back({NameOf(r), IdOf(r), VolumeOf(r), int(KXFieldValue(kModification, r).GetInt32())});
  }
  return out;
}

}  // namespace

// The deleters are defined here because the header only declares KXServerRec and KXSoftRec; delete
// needs the full types to run their destructors.
void KXWinApp::ServerRecDeleter::operator()(KXServerRec* rec) const { delete rec; }
void KXWinApp::SoftRecDeleter::operator()(KXSoftRec* rec) const { delete rec; }

// ---- the server's lists for the soft dialogs ---------------------------------

KXSoftRec* KXWinApp::CreateItemRecord(WORD wRecordID) {
  if (wRecordID == 22004) return new KXAppEntryRec;
  return KXLocalSession::CreateItemRecord(wRecordID);
}

// The mode counts only when a record has to be made. If ReloadRecordSet(2306) made the cached one
// in mode 1, a later GetServerRec(-1) returns that same record, still in mode 1.
KXServerRec* KXWinApp::GetServerRec(int fileListMode) {
  if (!m_pServerRec) m_pServerRec.reset(new KXServerRec(fileListMode, IsLocalMode()));
  return m_pServerRec.get();
}

// Deletes the cached record, so a pointer taken from GetServerRec earlier must not be used after
// this call.
void KXWinApp::ReleaseServerRec() { m_pServerRec.reset(); }

KXSoftRec* KXWinApp::GetCurrentUserApp() {
  if (!m_pCurrent) {
    m_pListsRec.reset();
    return nullptr;
  }
  // Made again when another application became current or its item lists
  // were read again.
  KXUserAppItems& items = m_Items.ItemsOf(*m_pCurrent);
  // The static_cast relies on this method storing nothing but a KXAppListsRec in m_pListsRec;
  // whoever puts another type there breaks it.
  auto* held = static_cast<KXAppListsRec*>(m_pListsRec.get());
  if (!held || &held->App() != m_pCurrent || &held->Items() != &items) {
    // The old lists record is destroyed before the new one is built, so the two never exist side
    // by side.
    m_pListsRec.reset();
    m_pListsRec.reset(new KXAppListsRec(*m_pCurrent, items));
  }
  return m_pListsRec.get();
}

void KXWinApp::GetRecordSet(WORD wListSourceID, KXFieldValue& out) {
  WORD field = 0;
  int mode = -1;
  switch (wListSourceID) {
    case 2301:
    case 2302:
    case 2303:
    case 2315: {
      // The current application's own lists; without one the lists are
      // those of no application and stay empty.
      auto* lists = dynamic_cast<KXAppListsRec*>(GetSoftHost()->GetCurrentUserApp());
      KXSoftRec* rec = lists;
      if (!lists) {
        // The empty record is made once and then kept, and it stays separate from m_pListsRec,
        // which GetCurrentUserApp clears when no application is current.
        if (!m_pEmptyApp) m_pEmptyApp.reset(new KXAppEntryRec);
        rec = m_pEmptyApp.get();
      } else {
        // Read afresh: the lists may have changed since a dialog last read
        // them (Define Voice Items, another block's picker).
        lists->Reload(wListSourceID == 2301 || wListSourceID == 2315);
      }
      const WORD fields[] = {KXAppListsRec::kFunctions, KXAppListsRec::kVoiceItems, KXAppListsRec::kFaxItems};
      // The array is indexed by the source's distance from 2301: 2302 gives index 1, the voice
      // items. 2315 must be picked out first, as its index would be 14, far past the three
      // entries.
      out.SetSoftRec(rec).SetFieldID(wListSourceID == 2315 ? KXAppListsRec::kUsedResPerms
                                                           : fields[wListSourceID - 2301]);
      return;
    }
    case 2305:
    case 2306:
    case 2307:
    case 2308:
    case 2309:
    case 2310:
      field = KXServerRec::kApplications;
      mode = ModeOfListSource(wListSourceID);
      break;
    case 2311: field = KXServerRec::kPrompts; break;
    case 2312: field = KXServerRec::kResPerms; break;
    case 2313: field = KXServerRec::kLanguages; break;
    case 2316: field = KXServerRec::kVolumes; break;
    case 2317: field = KXServerRec::kVoiceForms; break;
    case 2314:
      // The current application's imports, as application records.
      if (!m_pCurrent) return;
      out.SetSoftRec(ImportsRecord()).SetFieldID(25253);
      return;
    default: SOFT_FAIL("%u is no list source", unsigned(wListSourceID));
  }
  // For the prompts, lists, languages, volumes and voice forms the mode is still -1 here. It
  // matters only if this call is the one that makes the cached record.
  out.SetSoftRec(GetServerRec(mode)).SetFieldID(field);
}

void KXWinApp::ReloadRecordSet(WORD wListSourceID) {
  const int mode = ModeOfListSource(wListSourceID);
  if (mode == 0) return;
  // Without the release, GetServerRec would return the old record in its old mode. The new one is
  // read in this source's mode, for the current application's id or 0 for none.
  ReleaseServerRec();
  GetServerRec(mode)->LoadFilesToDisplay(m_pCurrent ? m_pCurrent->Id() : 0);
}

void KXWinApp::LoadFilesToPump(WORD wListSourceID, int nStart) {
  if (ModeOfListSource(wListSourceID) == 0) return;
  // Works on the cached record, whatever its mode, so that a later batch adds to the list the
  // earlier ones filled.
  GetServerRec(-1)->LoadFilesToPump(nStart);
}

KXListLookup KXWinApp::FindResPermList(long nListID) {
  KXServerRec* rec = GetServerRec(-1);
  // FindResPermList answers -1 both for an absent list and for lists that were never read, so the
  // loaded flag has to be asked first to tell NotLoaded from Absent.
  if (!rec->ResPermListsLoaded()) return KXListLookup::NotLoaded;
  return rec->FindResPermList(nListID) >= 0 ? KXListLookup::Found : KXListLookup::Absent;
}

KXListLookup KXWinApp::FindLanguage(int nLanguageID) {
  KXServerRec* rec = GetServerRec(-1);
  if (!rec->LanguagesLoaded()) return KXListLookup::NotLoaded;
  return rec->FindLanguage(nLanguageID) >= 0 ? KXListLookup::Found : KXListLookup::Absent;
}

// ---- the block records' services on the used lists and languages -------------

namespace {
// Passes the missing current application on as a null pointer, so the kxsession functions answer
// for that case and the methods below need no check of their own.
KXAppLinks* LinksOf(KXUserApp* app) { return app ? &app->Links() : nullptr; }
}  // namespace

int KXWinApp::AddResPermRef(long nListID) {
  const int rc = kxsession::AddResPermRef(LinksOf(m_pCurrent), int(nListID));
  // The commands' states are refreshed only when the call succeeded; another status goes back to
  // the block record unchanged.
  if (rc == 0) RefreshCommands();
  return rc;
}

int KXWinApp::ReleaseResPermRef(long nListID) {
  const int rc = kxsession::ReleaseResPermRef(LinksOf(m_pCurrent), int(nListID));
  if (rc == 0) RefreshCommands();
  return rc;
}

int KXWinApp::UpdateResPermUsage() {
  int rc;
  {
    // The inner scope ends the wait cursor before the commands are refreshed.
    kxsession::WaitCursor wait;
    rc = kxsession::UpdateResPermUsage(LinksOf(m_pCurrent));
  }
  if (rc == 0) RefreshCommands();
  return rc;
}

void KXWinApp::VerifyLanguages() {
  if (kxsession::VerifyLanguages(LinksOf(m_pCurrent)) == 0) RefreshCommands();
}

// ---- the application dialogs ---------------------------------------------------

void KXWinApp::PrepareNewApplicationRecord(KXServerRec& rec) {
  int id = 1000;
  {
    kxsession::WaitCursor wait;
    // In local mode the id stays 1000, the lowest that ValidateApplicationChoice accepts. When the
    // server gives no free id, the list stays empty and the dialog runs without a prepared entry.
    if (!IsLocalMode() && !kxsession::UnusedId(id)) return;
  }
  KXFieldValue field(KXServerRec::kApplications, &rec);
  // The list is edited as a copy; the new entry reaches the record only through SetRecArray and
  // the commit below. A list that already holds something is left alone.
  KXRecArray list(*field.GetRecArray());
  if (list.GetSize() != 0) return;
  KXAppEntryRec entry;
  SetIdentity(&entry, "", id, 1);
  list.Add(entry);
  field.SetRecArray(list);
  rec.Commit();
}

int KXWinApp::ValidateApplicationChoice(bool checkId, bool checkName, KXSoftRec& entry) {
  const int id = IdOf(&entry);
  const std::string name = NameOf(&entry);
  // The record gets 0 in place of the "not found" mark -1, while the local id keeps -1 for the
  // checks below.
  if (id == -1) KXFieldValue(kId, &entry).SetInt32(0);
  // Both ends are valid: 1000 and 49999 pass, 999 and 50000 are refused with 8004.
  if (checkId && (id < 1000 || id > 49999)) {
    kxsession::Tell(8004, KXSEV_WARNING);
    return 0;
  }
  // Reached after the id check, so one entry is told at most one refusal. A name that was not
  // found on the list gives 8005 with the name, an empty one 8006.
  if (checkName && (id == -1 || name.empty())) {
    if (!name.empty())
      kxsession::Tell(8005, KXSEV_WARNING, name);
    else
      kxsession::Tell(8006, KXSEV_WARNING);
    return 0;
  }
  return 1;
}

int KXWinApp::SplitApplicationNames(const std::string& text, KXRecArray& list) {
  int made = 0;
  std::string name;
  // Closes the name gathered so far. A piece that is empty or only spaces makes no entry, which
  // drops the gaps between quoted names; other pieces keep their spaces.
  auto add = [&] {
    if (name.find_first_not_of(' ') != std::string::npos) {
      KXAppEntryRec entry;
      KXFieldValue(kName, &entry).SetText(CString(name.c_str()));
      list.Add(entry);
      ++made;
    }
    name.clear();
  };
  // Each quote ends a piece, whether it opens or closes a name. The text "One" "Two", quotes
  // included, gives the pieces nothing, One, a space and Two: two entries.
  for (char c : text) {
    if (c == '"')
      add();
    else
      name += c;
  }
  // Text without a closing quote still has its last piece pending. Plain text such as My App is
  // added here as one entry, inner space included.
  if (!text.empty() && text.back() != '"') add();
  return made;
}

// Each round shows the dialog anew, and a refused choice starts the next one. Looking up, checking
// and filling the target happen only after OK, so a caller must take 0 as "no choice", even though
// an earlier refused round may have emptied the target list.
int KXWinApp::RunApplicationDialog(WORD dialogId, WORD helpId, bool prepareNew, bool checkId, bool checkName,
                                   KXSoftRec* targetApp, KXServerRec* targetRec) {
  std::unique_ptr<KXServerRec> dialogRec;
  for (;;) {
    dialogRec = std::make_unique<KXServerRec>(-1, IsLocalMode());
    if (prepareNew) PrepareNewApplicationRecord(*dialogRec);
    const int answer = dialogRec->RunSoftDlg(dialogId, helpId);
    if (answer == IDCANCEL) return 0;
    // An answer other than OK or Cancel shows the dialog again, as does an OK that leaves the list
    // empty.
    if (answer != IDOK) continue;
    if (!checkId && !checkName) return 1;  // the list is only shown

    std::vector<Chosen> chosen = ChosenOf(*dialogRec);
    if (chosen.empty()) continue;
    const Chosen first = chosen[0];
    // Id -1 marks an entry whose name is typed text, possibly several quoted names. Only the first
    // entry of the dialog's list is used.
    const bool typed = first.id == -1;

    // The whole list of the server, to look typed names up in.
    ReleaseServerRec();
    // The release before this makes the lookup start from a new record, not from a cached list
    // that may be partial or out of date. Index 0 asks for the list from its beginning.
    KXServerRec* lookup = GetServerRec(-1);
    lookup->LoadFilesToPump(0);

    // Made in local mode because it is only a holder for the candidates: its own lists are not
    // asked of the server.
    KXServerRec candidates(-1, true);
    KXFieldValue field(KXServerRec::kApplications, &candidates);
    KXRecArray list(*field.GetRecArray());
    if (typed) {
      SplitApplicationNames(first.name, list);
      KXObArray& known = lookup->Applications();
      for (int i = 0; i < list.GetSize(); ++i) {
        KXSoftRec* c = list.GetAt(i);
        const std::string name = NameOf(c);
        // -1 stays for a name the list does not have, and ValidateApplicationChoice refuses it
        // when names are checked. With Alpha listed as 1200 and Beta not listed, Alpha gets 1200,
        // Beta stays -1, and the whole choice is refused.
        int id = -1, volume = -1;
        for (int k = 0; k < known.GetSize(); ++k) {
          auto* r = static_cast<KXSoftRec*>(known.GetAt(k));
          // Upper and lower case count as equal and the first match wins. The candidate takes over
          // id, volume and modification number, but its name stays as typed.
          if (::strcasecmp(NameOf(r).c_str(), name.c_str()) == 0) {
            id = IdOf(r);
            volume = VolumeOf(r);
            KXFieldValue(kModification, c).SetInt32(KXFieldValue(kModification, r).GetInt32());
            break;
          }
        }
        KXFieldValue(kId, c).SetInt32(id);
        KXFieldValue(kVolume, c).SetInt32(volume);
      }
    } else {
      KXAppEntryRec entry;
      SetIdentity(&entry, Trimmed(first.name), first.id, first.volume);
      KXFieldValue(kModification, &entry).SetInt32(first.modification);
      list.Add(entry);
    }

    if (targetRec) {
      // All or nothing: the loop stops at the first refused entry, so one message is told and no
      // part of the choice reaches the target.
      bool passed = list.GetSize() > 0;
      for (int i = 0; passed && i < list.GetSize(); ++i) passed = ValidateApplicationChoice(checkId, checkName, *list.GetAt(i)) == 1;
      KXFieldValue target(KXServerRec::kApplications, targetRec);
      KXRecArray into(*target.GetRecArray());
      while (into.GetSize() > 0) into.RemoveAt(0);
      if (passed)
        for (int i = 0; i < list.GetSize(); ++i) into.Add(*list.GetAt(i));
      // Written back after a refusal too, so the target list is then empty and holds nothing from
      // an earlier call.
      target.SetRecArray(into);
      targetRec->Commit();
      if (passed) return 1;
      continue;
    }
    if (targetApp) {
      if (list.GetSize() == 0) continue;
      KXSoftRec* c = list.GetAt(0);
      if (ValidateApplicationChoice(checkId, checkName, *c) != 1) continue;
      // The target takes only the first candidate, and of it the name, id and volume; the
      // modification number is not passed on.
      SetIdentity(targetApp, NameOf(c), IdOf(c), VolumeOf(c));
      targetApp->Commit();
      return 1;
    }
    return 1;
  }
}

// ---- the commands ------------------------------------------------------------------

namespace {

// An application identity a dialog chose into a plain application record.
struct Target {
  // Handed to RunApplicationDialog as its target record; the methods read the values back after
  // the dialog has committed them.
  KXAppEntryRec rec;
  std::string Name() { return NameOf(&rec); }
  int Id() { return IdOf(&rec); }
  int Volume() { return VolumeOf(&rec); }
};

}  // namespace

int KXWinApp::NewApplication() {
  std::unique_ptr<Target> t;
  for (;;) {
    t = std::make_unique<Target>();
    if (!RunApplicationDialog(14511, 11112, true, true, true, &t->rec, nullptr)) return -1;
    // ValidateApplicationChoice only asks for a name that is not empty, so whether it can name a
    // work file is checked here. A refusal brings the dialog back with a new Target.
    if (kxsession::IsFileNameText(t->Name())) break;
    kxsession::Tell(8121, KXSEV_WARNING);
  }
  KXUserApp* app = NewApplication(t->Name(), t->Id(), t->Volume() > 0 ? t->Volume() : 1);
  if (!app) return 1;
  // An application that could not be shown is closed again, so it gets no recent entry and app
  // must not be used after a false.
  if (!ShowOpenedApplication(*app)) return 1;
  AddRecentEntry(kxshell::RecentList::MakeEntry(app->Name(), app->Id(), app->VolumeId()));
  RefreshCommands();
  return 0;
}

int KXWinApp::OpenApplication(const char* recentText) {
  if (recentText) {
    const std::string text = recentText;
    std::string name = text;
    long long id = 1, volume = 0;
    const size_t first = text.find('|');
    if (first != std::string::npos) {
      name = text.substr(0, first);
      const size_t second = text.find('|', first + 1);
      const std::string idText = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
      // The text "Demo|1200|2" gives id 1200 and volume 2; "Demo" alone keeps id 1 and volume 0,
      // as does a part that is no number. Parsing into long long with a range check keeps the
      // later int casts from cutting a value.
      if (!cnum::ParseInt(idText, id) || id < INT32_MIN || id > INT32_MAX) id = 1;
      if (second != std::string::npos) {
        const std::string rest = text.substr(second + 1);
        if (!cnum::ParseInt(rest.substr(0, rest.find('|')), volume) || volume < INT32_MIN || volume > INT32_MAX) volume = 0;
      }
    }
    // Looked up before the name check and before the server is asked, so an application already
    // open here is not opened twice.
    if (KXUserApp* open = FindUserAppByName(name)) {
      // Already open here: it becomes the current one.
      SetCurrentUserApp(open);
      ShowOpenedApplication(*open);
      return 0;
    }
    if (!kxsession::IsFileNameText(name)) {
      kxsession::Tell(8121, KXSEV_WARNING);
      return 1;
    }
    KXUserApp* app = OpenApplication(name, int(id), int(volume));
    if (!app || !ShowOpenedApplication(*app)) return 1;
    RefreshCommands();
    return 0;
  }
  KXServerRec chosen(-1, IsLocalMode());
  if (!RunApplicationDialog(14512, 11120, false, false, true, nullptr, &chosen)) return -1;
  for (const Chosen& c : ChosenOf(chosen)) {
    // Asked for each entry in turn, so a name listed twice is opened once and merely shown the
    // second time.
    if (KXUserApp* open = FindUserAppByName(c.name)) {
      SetCurrentUserApp(open);
      ShowOpenedApplication(*open);
      continue;
    }
    KXUserApp* app = OpenApplication(c.name, c.id, c.volume);
    // Stops at the first failure; the applications opened before it stay open and keep their
    // recent entries.
    if (!app || !ShowOpenedApplication(*app)) return 1;
    AddRecentEntry(kxshell::RecentList::MakeEntry(app->Name(), app->Id(), app->VolumeId()));
  }
  RefreshCommands();
  return 0;
}

int KXWinApp::SaveApplicationAs() {
  KXUserApp* app = m_pCurrent;
  if (!app) {
    kxsession::Tell(8008, KXSEV_WARNING);
    return -1;
  }
  if (app->IsExported() && !app->IsComplete()) {
    kxsession::Tell(8023, KXSEV_WARNING);
    return -1;
  }
  Target t;
  for (;;) {
    if (!RunApplicationDialog(14509, 11130, true, true, true, &t.rec, nullptr)) return -1;
    if (!kxsession::IsFileNameText(t.Name())) {
      kxsession::Tell(8121, KXSEV_WARNING);
      continue;
    }
    // Either match is enough: an id or a name in use by an application open here sends the user
    // back to the dialog.
    if (FindUserAppById(t.Id()) || FindUserAppByName(t.Name())) {
      KXArgList msg(8024);
      // Cancel is the answer when there is no fault handler to ask, so the loop ends instead of
      // running on without a question. OK means choosing again, not going ahead.
      int answer = KXANS_CANCEL;
      if (KXFaultHandlerObj* h = GetFaultHandler())
        answer = h->Report(0, KXSEV_WARNING, KXBTN_OKCANCEL, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
      if (answer != KXANS_OK) return -1;
      continue;
    }
    break;
  }
  AddRecentEntry(kxshell::RecentList::MakeEntry(t.Name(), t.Id(), t.Volume()));
  SaveApplicationAs(*app, t.Name(), t.Id(), t.Volume() > 0 ? t.Volume() : 1);
  RefreshCommands();
  return 0;
}

int KXWinApp::DeleteApplications() {
  KXServerRec chosen(-1, IsLocalMode());
  if (!RunApplicationDialog(14514, 11131, false, false, true, nullptr, &chosen)) return -1;
  // Read once, so the same setting holds for all applications of this command.
  const bool confirm = ConfirmDeletes();
  for (const Chosen& c : ChosenOf(chosen))
    if (DeleteApplication(c.name, c.id, c.modification, confirm) != 0) return 1;
  ReleaseServerRec();  // the list read before holds the deleted ones
  RefreshCommands();
  return 0;
}

int KXWinApp::ShowLocks() {
  // With both checks off the dialog only shows its list: OK returns at once, without a lookup or a
  // target.
  RunApplicationDialog(14515, 11135, false, false, false, nullptr, nullptr);
  RefreshCommands();
  return 0;
}

// ---- properties and imports ------------------------------------------------------

KXSoftRec* KXWinApp::ImportsRecord() {
  // Made from the current application's imports when a dialog first asks
  // for them; kept while that dialog may show them.
  if (m_pImportsRec) return m_pImportsRec.get();
  // The record is kept even when it stays empty for lack of a current application, so it must be
  // reset before imports are shown afresh; RemoveImports does that.
  m_pImportsRec.reset(new KXAppEntryRec);
  if (!m_pCurrent) return m_pImportsRec.get();
  KXFieldValue field(25253, m_pImportsRec.get());
  KXRecArray list(*field.GetRecArray());
  for (const KXImportRec& import : m_pCurrent->Links().Imports()) {
    KXAppEntryRec entry;
    // An import is listed by its name and id; the volume is set to 1 for each.
    SetIdentity(&entry, import.name, import.id, 1);
    list.Add(entry);
  }
  field.SetRecArray(list);
  m_pImportsRec->Commit();
  return m_pImportsRec.get();
}

int KXWinApp::EditApplicationProperties() {
  KXUserApp* app = m_pCurrent;
  if (!app) {
    kxsession::Tell(8009, KXSEV_WARNING);
    return -1;
  }
  // Held over the sheet as well as the sending, since EditAndSend does both; an auto-save tick in
  // between is skipped.
  Busy busy(*this);
  KXUserAppRec rec(*app);
  rec.EditAndSend();
  RefreshCommands();
  return 0;
}

int KXWinApp::EditAutoSaveOptions() {
  // Kept for the end, where the timer is stopped only if auto-save was on before.
  const AutoSaveSettings before = ReadAutoSaveSettings();
  KXSoftRecMem rec(22809);
  KXFieldValue(25402, &rec).SetInt32(before.enabled ? 1 : 0);
  KXFieldValue(25403, &rec).SetInt32(before.minutes);
  rec.Commit();
  if (rec.RunSoftDlg(14520, 11163) == IDCANCEL) return 0;
  const bool enabled = KXFieldValue(25402, &rec).GetInt32() != 0;
  // The record's checks kept the dialog open for an interval outside 1-60.
  const int minutes = std::clamp(int(KXFieldValue(25403, &rec).GetInt32()), 1, 60);
  ::WritePrivateProfileStringA("Main", "Auto Save Enabled", enabled ? "TRUE" : "FALSE", "QUERBALT.INI");
  ::WritePrivateProfileStringA("Main", "Auto Save Interval", std::to_string(minutes).c_str(), "QUERBALT.INI");
  HWND main = GetMainWindow();
  // SetTimer with the same window and id replaces a running timer, so a new interval counts from
  // now: 10 minutes are 600000 ms. With no application open, no timer is started here.
  if (enabled && !m_UserApps.empty() && main)
    ::SetTimer(main, kAutoSaveTimer, UINT(minutes) * 60000u, nullptr);
  else if (!enabled && before.enabled && main)
    ::KillTimer(main, kAutoSaveTimer);
  RefreshCommands();
  return 0;
}

int KXWinApp::ImportApplications() {
  KXUserApp* app = m_pCurrent;
  if (!app) {
    kxsession::Tell(8010, KXSEV_WARNING);
    return -1;
  }
  KXServerRec chosen(-1, IsLocalMode());
  if (!RunApplicationDialog(14510, 11110, false, false, true, nullptr, &chosen)) return -1;
  // Taken only after the dialog has closed; it covers the calls that change the links.
  Busy busy(*this);
  for (const Chosen& c : ChosenOf(chosen)) {
    kxsession::WaitCursor wait;
    // A refused import does not stop the loop; the remaining choices are still tried.
    app->Links().AddImport(KXImportRec{c.name, c.id});  // tells its own refusals
  }
  RefreshCommands();
  return 0;
}

int KXWinApp::RemoveImports() {
  KXUserApp* app = m_pCurrent;
  if (!app) {
    kxsession::Tell(8012, KXSEV_WARNING);
    return -1;
  }
  KXServerRec chosen(-1, IsLocalMode());
  // Dropped before the dialog so that list source 2314 is built from the imports as they are now,
  // and again after it, because the removals below would leave it out of date.
  m_pImportsRec.reset();
  const int done = RunApplicationDialog(14513, 11111, false, false, true, nullptr, &chosen);
  m_pImportsRec.reset();
  if (!done) return -1;
  Busy busy(*this);
  for (const Chosen& c : ChosenOf(chosen)) {
    kxsession::WaitCursor wait;
    // Imports are removed by id alone; the name served only to find and check the choice.
    app->Links().RemoveImport(c.id);  // tells its own refusals
  }
  RefreshCommands();
  return 0;
}
