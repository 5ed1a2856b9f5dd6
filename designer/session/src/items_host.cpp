/*
 * Passes item requests on to the item session, which holds the state and does the work. Two
 * requests are decided here: a new record is made according to its id, with ids not known here
 * left to the base host, and the current application is the record under edit while an item list
 * dialog runs, otherwise the base host's. Elsewhere at most the arguments are adapted, as where
 * int flags become bool.
 */
#include <session/items.h>
#include <session/items_host.h>
#include <session/items_records.h>

// The records made here are allocated with new and not kept, so whoever asks for one has to take
// it over.
KXSoftRec* KXItemHost::CreateItemRecord(WORD id) {
  if (id == kxitems::kVoiceRecord) return new KXVoiceItem();
  if (id == kxitems::kFaxRecord) return new KXFaxItem();
  if (id == kxitems::kResPermRecord) return new KXResPermItem();
  return m_Base.CreateItemRecord(id);
}

int KXItemHost::RecordVoiceItem(KXSoftRec* rec) { return m_Items.RecordVoiceItem(rec); }
int KXItemHost::ImportVoiceItem(KXSoftRec* rec) { return m_Items.ImportVoiceItem(rec); }
int KXItemHost::ImportFaxItem(KXSoftRec* rec) { return m_Items.ImportFaxItem(rec); }
int KXItemHost::RecordFaxConfirmation(KXSoftRec* rec) { return m_Items.RecordFaxConfirmation(rec); }
int KXItemHost::ImportFaxConfirmation(KXSoftRec* rec) { return m_Items.ImportFaxConfirmation(rec); }
// The record passed in is ignored, because the session always uses the fixed id of the spoken
// name.
int KXItemHost::RecordSpokenName(KXSoftRec*) { return m_Items.RecordSpokenName(); }
int KXItemHost::ImportSpokenName(KXSoftRec*) { return m_Items.ImportSpokenName(); }
int KXItemHost::DeleteFaxConfirmation(KXSoftRec* rec) { return m_Items.DeleteFaxConfirmation(rec); }
void KXItemHost::AddVoiceItemRef(short id) { m_Items.AddVoiceItemRef(id); }
void KXItemHost::ReleaseVoiceItemRef(short id) { m_Items.ReleaseVoiceItemRef(id); }
void KXItemHost::AddFaxItemRef(short id) { m_Items.AddFaxItemRef(id); }
void KXItemHost::ReleaseFaxItemRef(short id) { m_Items.ReleaseFaxItemRef(id); }
// Any nonzero flag counts as set, so 2 works the same as 1.
int KXItemHost::CopyVoiceItemIdToClipboard(short id, int clear, int reset) {
  return m_Items.CopyVoiceItemIdToClipboard(id, clear != 0, reset != 0);
}
int KXItemHost::CopyResPermListToClipboard(long id, int clear) { return m_Items.CopyResPermList(id, clear); }
int KXItemHost::CopyFaxItemIdToClipboard(short id, int clear, int reset) {
  return m_Items.CopyFaxItemIdToClipboard(id, clear != 0, reset != 0);
}
KXSoftRec* KXItemHost::NewVoiceItem() { return m_Items.NewVoiceItem(); }
KXSoftRec* KXItemHost::NewFaxItem() { return m_Items.NewFaxItem(); }
BOOL KXItemHost::CheckVoiceItem(KXSoftRec* item, BOOL* n, BOOL* i) { return m_Items.CheckVoiceItem(item, n, i); }
BOOL KXItemHost::CheckFaxItem(KXSoftRec* item, BOOL* n, BOOL* i) { return m_Items.CheckFaxItem(item, n, i); }
BOOL KXItemHost::CheckVoiceItemNameAndId(CString name, int id, BOOL* n, BOOL* i) {
  return m_Items.CheckVoiceItemNameAndId(name, id, n, i);
}
BOOL KXItemHost::CheckFaxItemNameAndId(CString name, int id, BOOL* n, BOOL* i) {
  return m_Items.CheckFaxItemNameAndId(name, id, n, i);
}
BOOL KXItemHost::IsVoiceClipboardEmpty() { return m_Items.IsVoiceClipboardEmpty(); }
BOOL KXItemHost::IsFaxClipboardEmpty() { return m_Items.IsFaxClipboardEmpty(); }
BOOL KXItemHost::IsBlockClipboardEmpty() { return m_Items.IsBlockClipboardEmpty(); }
BOOL KXItemHost::IsClipboardFromCurrentApp() { return m_Items.IsClipboardFromCurrentApp(); }
int KXItemHost::CopyVoiceItemToClipboard(KXSoftRec* item, BOOL clear, BOOL reset) {
  return m_Items.CopyVoiceItemToClipboard(item, clear, reset);
}
int KXItemHost::CopyFaxItemToClipboard(KXSoftRec* item, BOOL clear, BOOL reset) {
  return m_Items.CopyFaxItemToClipboard(item, clear, reset);
}
int KXItemHost::PasteVoiceItems(TIListImp<TClipInfo>& resolved) { return m_Items.PasteVoiceItems(resolved); }
int KXItemHost::PasteFaxItems(TIListImp<TClipInfo>& resolved) { return m_Items.PasteFaxItems(resolved); }
KXSoftRec* KXItemHost::GetCurrentUserApp() {
  // While an item list dialog runs, the application is the record it edits.
  if (KXSoftRec* edited = m_Items.EditedAppRecord()) return edited;
  // Define clears its pointer to the edited record however it is left. That record lives on
  // Define's stack, so it must not be handed out afterwards.
  return m_Base.GetCurrentUserApp();
}
