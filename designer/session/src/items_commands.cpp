// The session manager's item commands: new items and their checks, adding
// and deleting on the server, recording and importing, the spoken name, use
// counts, and the external functions of the soft dialogs that reach them.
#include <session/items.h>
#include <session/userapp.h>
#include <session/winapp.h>
#include <shell/settings.h>
#include <shell/uiapp.h>
#include <win/commdlg.h>

#include "items_model.h"
#include "items_server.h"
#include "report.h"

#include <vector>

using namespace kxitems;

namespace {
// Set by the constructor and read through Instance(). If a second session is constructed it takes
// the pointer over, which is why the destructor compares before clearing.
KXItemSession* g_items = nullptr;

// The message of a failed recording or import: the full-storage ones, the
// format one for status 71 (0: none), else the operation's own.
UINT TransferMessage(int status, UINT format, UINT other) {
  switch (status) {
    case kDiskFull: return 8063;
    case kDatabaseFull: return 8064;
    case kMessageStoreFull: return 8065;
    // Status 71 has its own text only when the caller passes one. Record passes 0 and so gets its
    // general message, while a WAV import passes 8110 and a TIFF import 8106.
    case kMediaFormat: return format ? format : other;
    default: return other;
  }
}

// Copies what the server calls need out of a voice or fax record. The two kinds keep the same data
// under different field ids, so the flag must match the record. The record must not be null; the
// callers here check that first.
ServerItem ItemOf(KXSoftRec* rec, bool fax, int type) {
  const ItemFields& f = fax ? FaxFields() : VoiceFields();
  ServerItem item;
  item.id = KXFieldValue(f.id, rec).GetInt16();
  item.type = type;
  item.name = static_cast<const char*>(KXFieldValue(f.name, rec).GetText());
  item.description = static_cast<const char*>(KXFieldValue(f.description, rec).GetText());
  return item;
}
}  // namespace

namespace kxitems {

// Returns the chosen path, or an empty string both when the user cancels and when the dialog
// fails, so callers treat empty as "nothing to import". The room includes the terminating zero: a
// capacity of 260 takes a path of at most 259 characters.
std::string AskImportFile(bool tiff, size_t capacity) {
  // A capacity of 0 still gets one byte, so that the dialog has a valid buffer. The leading zero
  // makes it open without a preset file name.
  std::vector<char> file(capacity > 0 ? capacity : 1, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = ::GetActiveWindow();
  // The filter list must end in two zeros: the last one written here and the one the literal adds
  // itself.
  ofn.lpstrFilter = tiff ? "TIF File (*.TIF)\0*.tif\0" : "WAV File (*.WAV)\0*.wav\0";
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrTitle = tiff ? "Import fax item" : "Import voice item";
  ofn.lpstrDefExt = tiff ? "TIF" : "WAV";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // The extended error is 0 after a plain cancel, so the message below appears only for a path
  // that did not fit.
  if (::GetOpenFileNameA(&ofn)) return std::string(file.data());
  // A path longer than the room is refused whole: a cut one could name
  // another file.
  if (::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) kxsession::Tell(8128, KXSEV_WARNING);
  return "";
}

}  // namespace kxitems

KXItemSession::KXItemSession(KXWinApp& session) : m_Session(session) { g_items = this; }

KXItemSession::~KXItemSession() {
  DropClipApp();
  // The item lists are destroyed while Instance() still returns this object; the pointer is reset
  // last.
  m_Items.clear();
  if (g_items == this) g_items = nullptr;
}

KXItemSession* KXItemSession::Instance() { return g_items; }

// The lists are keyed by the application's address, so an entry must go before the application
// does. Otherwise it would stay behind under an address that another application may get.
void KXItemSession::Forget(KXUserApp* app) { m_Items.erase(app); }

KXUserApp* KXItemSession::Current() { return m_Session.CurrentUserApp(); }

// Builds an application's item lists on first use and again when its program is no longer the one
// they were loaded from. The reference returned is good only until Forget drops the entry or a
// later call finds another program.
KXUserAppItems& KXItemSession::ItemsOf(KXUserApp& app) {
  Lists& slot = m_Items[&app];
  const void* program = app.GetProgram();
  if (!slot.items || slot.program != program) {
    slot.items = std::make_unique<KXUserAppItems>(app);
    slot.program = program;
    slot.items->LoadItems(0);
    slot.items->LoadItems(1);
  }
  // This runs for lists already loaded too: the symbol functions work on the model's active
  // program, which another application may have changed since.
  ActivateProgram(app);
  return *slot.items;
}

KXUserAppItems* KXItemSession::CurrentItems() {
  KXUserApp* app = Current();
  return app ? &ItemsOf(*app) : nullptr;
}

// Each command passes its own message number, so the warning says what could not be done without
// an open application.
KXUserAppItems* KXItemSession::CurrentOrTell(UINT message) {
  KXUserAppItems* items = CurrentItems();
  if (!items) kxsession::Tell(message, KXSEV_WARNING);
  return items;
}

// ---- new items and their checks ----------------------------------------------

KXSoftRec* KXItemSession::NewVoiceItem() {
  KXUserAppItems* items = CurrentItems();
  return items ? items->NewVoiceItemRecord() : nullptr;
}
KXSoftRec* KXItemSession::NewFaxItem() {
  KXUserAppItems* items = CurrentItems();
  return items ? items->NewFaxItemRecord() : nullptr;
}

// Without an open application the answer is false, "not used". The Check methods answer the other
// way in that case and report nothing as free.
bool KXItemSession::IsVoiceItemIdUsed(int id) {
  KXUserAppItems* items = CurrentItems();
  return items && items->HasVoiceItem(id);
}
bool KXItemSession::IsFaxItemIdUsed(int id) {
  KXUserAppItems* items = CurrentItems();
  return items && items->HasFaxItem(id);
}

// Tests name and id separately, so a dialog can mark each wrong entry. With a free name and a
// taken id, nameFree gets TRUE, idFree gets FALSE and the result is FALSE. The name is tested
// against the names in the model, the id only against items of the same kind. Either pointer may
// be null.
BOOL KXItemSession::CheckNameAndId(bool fax, const CString& name, int id, BOOL* nameFree, BOOL* idFree) {
  // This has to come before IsNameInUse, because it also activates the application's program,
  // whose names are the ones to test.
  KXUserAppItems* items = CurrentItems();
  const BOOL n = items && !IsNameInUse(name) ? TRUE : FALSE;
  const BOOL i = items && !items->FindItem(fax, id) ? TRUE : FALSE;
  if (nameFree) *nameFree = n;
  if (idFree) *idFree = i;
  return n && i;
}
BOOL KXItemSession::CheckVoiceItemNameAndId(const CString& name, int id, BOOL* nameFree, BOOL* idFree) {
  return CheckNameAndId(false, name, id, nameFree, idFree);
}
BOOL KXItemSession::CheckFaxItemNameAndId(const CString& name, int id, BOOL* nameFree, BOOL* idFree) {
  return CheckNameAndId(true, name, id, nameFree, idFree);
}
BOOL KXItemSession::CheckVoiceItem(KXSoftRec* item, BOOL* nameFree, BOOL* idFree) {
  return CheckVoiceItemNameAndId(KXFieldValue(kVoiceName, item).GetText(), KXFieldValue(kVoiceId, item).GetInt16(),
                                 nameFree, idFree);
}
BOOL KXItemSession::CheckFaxItem(KXSoftRec* item, BOOL* nameFree, BOOL* idFree) {
  return CheckFaxItemNameAndId(KXFieldValue(kFaxName, item).GetText(), KXFieldValue(kFaxId, item).GetInt16(),
                               nameFree, idFree);
}

// ---- on the server -------------------------------------------------------------

int KXItemSession::AddVoiceItemOnServer(const char* name, int id, const char* description) {
  KXUserAppItems* items = CurrentOrTell(8014);
  // Any nonzero result of the item lists becomes -1, the same value as for no open application;
  // the other three server commands do likewise.
  return items && items->AddVoiceItemOnServer(name, id, description) == 0 ? 0 : -1;
}
int KXItemSession::DeleteVoiceItemOnServer(const char* name, int id, const char* description) {
  KXUserAppItems* items = CurrentOrTell(8015);
  return items && items->DeleteVoiceItemOnServer(name, id, description) == 0 ? 0 : -1;
}
int KXItemSession::AddFaxItemOnServer(const char* name, int id, const char* description) {
  KXUserAppItems* items = CurrentOrTell(8016);
  return items && items->AddFaxItemOnServer(name, id, description) == 0 ? 0 : -1;
}
int KXItemSession::DeleteFaxItemOnServer(const char* name, int id, const char* description) {
  KXUserAppItems* items = CurrentOrTell(8017);
  return items && items->DeleteFaxItemOnServer(name, id, description) == 0 ? 0 : -1;
}

// The four use count methods do nothing when no application is open, and give no message.
void KXItemSession::AddVoiceItemRef(int id) {
  if (KXUserAppItems* items = CurrentItems()) items->ChangeVoiceItemUse(id, true);
}
void KXItemSession::ReleaseVoiceItemRef(int id) {
  if (KXUserAppItems* items = CurrentItems()) items->ChangeVoiceItemUse(id, false);
}
void KXItemSession::AddFaxItemRef(int id) {
  if (KXUserAppItems* items = CurrentItems()) items->ChangeFaxItemUse(id, true);
}
void KXItemSession::ReleaseFaxItemRef(int id) {
  if (KXUserAppItems* items = CurrentItems()) items->ChangeFaxItemUse(id, false);
}

// ---- recording and import --------------------------------------------------------

int KXItemSession::Record(bool fax, KXSoftRec* item) {
  // This check also covers the use of app below: CurrentOrTell gives lists only when there is a
  // current application. The result is -1 if nothing was started, 1 if the recording failed and
  // was reported, and 0 if it was made.
  if (!CurrentOrTell(8018) || !item) return -1;
  KXUserApp* app = Current();
  int status;
  {
    // The inner scope ends the wait cursor before a message can come up.
    kxsession::WaitCursor wait;
    status = RecordItem(app->Id(), ItemOf(item, fax, fax ? kFaxType : kVoiceType));
  }
  if (status != 0) {
    // A fax item's confirmation has one message for every failure.
    kxsession::Tell(fax ? 8032 : TransferMessage(status, 0, 8032), KXSEV_WARNING);
    return 1;
  }
  // Only a completed recording marks the application as changed.
  app->SetModified();
  return 0;
}

int KXItemSession::RecordVoiceItem(KXSoftRec* item) { return Record(false, item); }
int KXItemSession::RecordFaxConfirmation(KXSoftRec* item) { return Record(true, item); }

int KXItemSession::Import(bool fax, bool confirmation, KXSoftRec* item) {
  // A fax item's confirmation is sound, so it is imported from a WAV file although its record is a
  // fax record. Only the fax itself is a TIFF.
  const bool tiff = fax && !confirmation;
  if (!CurrentOrTell(tiff ? 8020 : 8019) || !item) return -1;
  const std::string path = AskImportFile(tiff);
  if (path.empty()) return -1;
  return ImportFrom(fax, confirmation, item, path);
}

// The part of an import that follows the choice of a file. It tests the application and the record
// itself, so it doesn't rely on Import having done so.
int KXItemSession::ImportFrom(bool fax, bool confirmation, KXSoftRec* item, const std::string& path) {
  const bool tiff = fax && !confirmation;
  KXUserApp* app = Current();
  if (!app || !item) return -1;
  // The type follows the record and not the file: a confirmation is sent with the fax type, though
  // through ImportWav.
  const ServerItem server = ItemOf(item, fax, fax ? kFaxType : kVoiceType);
  int status;
  {
    kxsession::WaitCursor wait;
    status = tiff ? ImportTiff(app->Id(), server, path) : ImportWav(app->Id(), server, path);
  }
  if (status != 0) {
    // For a TIFF, a full disk gives 8063, a wrong format 8106 and any other failure 8034.
    kxsession::Tell(tiff ? TransferMessage(status, 8106, 8034) : TransferMessage(status, 8110, 8033), KXSEV_WARNING);
    return 1;
  }
  app->SetModified();
  return 0;
}

int KXItemSession::ImportVoiceItem(KXSoftRec* item) { return Import(false, false, item); }
int KXItemSession::ImportFaxItem(KXSoftRec* item) { return Import(true, false, item); }
int KXItemSession::ImportFaxConfirmation(KXSoftRec* item) { return Import(true, true, item); }

int KXItemSession::DeleteFaxConfirmation(KXSoftRec* item) {
  KXUserAppItems* items = CurrentOrTell(8017);
  if (!items || !item) return -1;
  UIApp* ui = UIApp::Current();
  // The question is put only when the option for confirming deletions is on. A refusal returns 1,
  // which keeps it apart from the -1 of a failure.
  if (ui && ui->IsOptionOn(kxshell::kOptConfirmDeletes) && !kxsession::AskYes(8113, "", false)) return 1;
  return items->DeleteFaxConfirmationOnServer(*item) == 0 ? 0 : -1;
}

int KXItemSession::SpokenName(bool import) {
  KXUserAppItems* items = CurrentOrTell(import ? 8019 : 8018);
  if (!items) return -1;
  std::string path;
  // The file is asked for before the item is made, so that cancelling leaves no new spoken name
  // item behind.
  if (import && (path = AskImportFile(false)).empty()) return -1;
  KXUserApp& app = items->App();
  // The item the recording goes to is made first.
  if (!items->IsSpokenNameRecorded() && !items->CreateSpokenNameItem()) return 1;
  ServerItem item;
  // The spoken name has one fixed id and no record of its own to read, so the server item is
  // filled in by hand.
  item.id = kSpokenNameId;
  item.type = kVoiceType;
  int status;
  {
    kxsession::WaitCursor wait;
    status = import ? ImportWav(app.Id(), item, path) : RecordItem(app.Id(), item);
  }
  if (status != 0) {
    kxsession::Tell(import ? TransferMessage(status, 8110, 8033) : 8032, KXSEV_WARNING);
    return 1;
  }
  app.SetModified();
  return 0;
}

int KXItemSession::RecordSpokenName() { return SpokenName(false); }
int KXItemSession::ImportSpokenName() { return SpokenName(true); }

