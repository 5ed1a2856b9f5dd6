// Voice and fax item records bound to their symbols, and the item lists of
// an open application with their operations on the server.
#include <kxmodel/progfile.h>
#include <kxmodel/records.h>
#include <session/items.h>
#include <session/userapp.h>
#include <session/winapp.h>

#include "items_model.h"
#include "items_server.h"
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kxitems {

// Keeps a voice or fax item alike in three places: the record's fields, a program symbol whose
// Variable holds a chain of sentence elements, and the server. The two field tables let one record
// class serve both kinds. A new item enters through KXUserAppItems::Insert, which has the record
// make its symbol and then add itself on the server; later field stores are passed on to the
// symbol. LoadItems goes the other way and builds records from symbols that exist already. Both
// activate the program before they touch its symbols.
const ItemFields& VoiceFields() {
  static const ItemFields f{kVoiceRecord, kVoiceName, kVoiceId, kVoiceDescription,
                            kVoiceInUse,  kVoiceConnected, kVoicePasteMode, kVoiceMedia};
  return f;
}
const ItemFields& FaxFields() {
  static const ItemFields f{kFaxRecord, kFaxName, kFaxId, kFaxDescription,
                            kFaxInUse,  kFaxConnected, kFaxPasteMode, kFaxMedia};
  return f;
}

namespace {
// Null text becomes an allocated empty string, so a null result means only that memory ran out.
// The copy comes from malloc because the functions below release comments with free.
char* CopyText(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) return nullptr;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}
// The copy is made before the old comment is freed, so a failed allocation keeps the old text, and
// the new text may even point into the old comment.
void ReplaceComment(SentenceElement* e, const char* text) {
  if (!e) return;
  char* copy = CopyText(text);
  if (!copy) return;
  std::free(e->Comment);
  e->Comment = copy;
}
// Next is not followed: whoever frees a fax pair must pass first->Next before first.
void FreeElement(SentenceElement* e) {
  if (!e) return;
  std::free(e->Comment);
  std::free(e);
}
// calloc leaves Next null, so the element ends its chain until a caller links another. The caller
// gets an element with a comment or null.
SentenceElement* NewElement(int media, const char* comment) {
  auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
  if (!e) return nullptr;
  e->Media = std::int16_t(media);
  e->Comment = CopyText(comment);
  if (!e->Comment) {
    std::free(e);
    return nullptr;
  }
  return e;
}
SentenceElement* ValueOf(const Symbol* s) { return s ? static_cast<SentenceElement*>(s->Variable) : nullptr; }
}  // namespace

}  // namespace kxitems

using namespace kxitems;

// ---- the records -------------------------------------------------------------

KXItemRec::KXItemRec(const ItemFields& fields, Symbol* symbol)
    : KXSoftRecDataLink(fields.record), m_Fields(fields), m_pSymbol(symbol) {
  if (!symbol) return;
  SentenceElement* first = ValueOf(symbol);
  KXFieldValue(m_Fields.name, this).SetText(symbol->Name);
  KXFieldValue(m_Fields.id, this).SetInt16(symbol->Scope);
  KXFieldValue(m_Fields.description, this).SetText(first && first->Comment ? first->Comment : "");
  KXFieldValue(m_Fields.connected, this).SetInt32(0);
  KXFieldValue(m_Fields.pasteMode, this).SetInt32(0);
}

KXItemRec::~KXItemRec() = default;

CString KXItemRec::Name() { return KXFieldValue(m_Fields.name, this).GetText(); }
short KXItemRec::Id() { return KXFieldValue(m_Fields.id, this).GetInt16(); }
CString KXItemRec::Description() { return KXFieldValue(m_Fields.description, this).GetText(); }

void KXItemRec::LoadFields(WORD wFieldID) {
  // In-use is worked out from the symbol's reference count at each load: 1 for a positive count, 0
  // otherwise and for a record without a symbol.
  if (wFieldID == m_Fields.inUse) m_nInUse = m_pSymbol && m_pSymbol->RefCnt > 0 ? 1 : 0;
  KXSoftRecDataLink::LoadFields(wFieldID);
}

void* KXItemRec::GetFieldMem(WORD wFieldID) {
  LoadField(wFieldID);
  if (wFieldID == m_Fields.inUse) return &m_nInUse;
  return KXSoftRecDataLink::GetFieldMem(wFieldID);
}

void KXItemRec::StoreField(WORD wFieldID) {
  // The base stores the value first, because the code below reads it back through KXFieldValue
  // before passing it to the symbol.
  KXSoftRecDataLink::StoreField(wFieldID);
  if (!m_pSymbol) return;
  SentenceElement* first = ValueOf(m_pSymbol);
  if (wFieldID == m_Fields.name) {
    const CString& name = KXFieldValue(wFieldID, this).GetText();
    if (std::strcmp(name, m_pSymbol->Name) != 0) RenameItemSymbol(m_pSymbol, name);
  } else if (wFieldID == m_Fields.id) {
    m_pSymbol->Scope = KXFieldValue(wFieldID, this).GetInt16();
  } else if (wFieldID == m_Fields.description) {
    ReplaceComment(first, KXFieldValue(wFieldID, this).GetText());
  } else if (IsFax() && wFieldID == kFaxConfirmation) {
    ReplaceComment(first ? first->Next : nullptr, KXFieldValue(wFieldID, this).GetText());
  }
}

// A voice item gets one element holding the description; a fax gets a second one, linked behind
// it, holding the confirmation. On false, the user has been told and value is unchanged.
bool KXItemRec::MakeValue(void*& value) {
  // Every block is had before anything is linked: nothing is left half made.
  SentenceElement* first = NewElement(m_Fields.media, Description());
  SentenceElement* second = IsFax() ? NewElement(kFaxMedia, KXFieldValue(kFaxConfirmation, this).GetText()) : nullptr;
  if (!first || (IsFax() && !second)) {
    FreeElement(first);
    FreeElement(second);
    kxsession::Tell(8003, KXSEV_STOP);
    return false;
  }
  first->Next = second;
  value = first;
  return true;
}

void KXItemRec::RemoveSymbol() {
  if (!m_pSymbol) return;
  SentenceElement* first = ValueOf(m_pSymbol);
  if (first) {
    FreeElement(first->Next);
    FreeElement(first);
  }
  // Cleared before the symbol is deleted, so that the deletion cannot reach the freed elements.
  m_pSymbol->Variable = nullptr;
  DeleteItemSymbol(m_pSymbol->Name);
}

// The steps run so that each can be undone: check name and id, build the value, add the symbol,
// and ask the server last. A server failure takes the symbol away again. Returns 1 on success and
// 0 on failure.
int KXItemRec::CreateLinkedObject() {
  const UINT failure = IsFax() ? 8030 : 8028;
  if (m_pSymbol) {
    kxsession::Tell(failure, KXSEV_WARNING);
    return 0;
  }
  // A connected record counts as done and gets no symbol.
  if (KXFieldValue(m_Fields.connected, this).GetInt32()) return 1;
  KXItemSession* items = KXItemSession::Instance();
  BOOL nameFree = FALSE, idFree = FALSE;
  if (!items || !(IsFax() ? items->CheckFaxItem(this, &nameFree, &idFree) : items->CheckVoiceItem(this, &nameFree, &idFree))) {
    kxsession::Tell(failure, KXSEV_WARNING);
    return 0;
  }
  void* value = nullptr;
  if (!MakeValue(value)) return 0;
  const CString name = Name();
  const short id = Id();
  Symbol* symbol = nullptr;
  if (!AddItemSymbol(symbol, name, id, value)) {
    kxsession::Tell(failure, KXSEV_WARNING);
    // The value did not get an owner, so it is freed here, the second element first because it is
    // reached through the first.
    auto* first = static_cast<SentenceElement*>(value);
    FreeElement(first->Next);
    FreeElement(first);
    return 0;
  }
  m_pSymbol = symbol;
  // In paste mode KXItemSession::Paste has already had the server copy the item, so only the
  // symbol is made.
  if (!KXFieldValue(m_Fields.pasteMode, this).GetInt32()) {
    const CString description = Description();
    const int rc = IsFax() ? items->AddFaxItemOnServer(name, id, description)
                           : items->AddVoiceItemOnServer(name, id, description);
    if (rc != 0) {
      RemoveSymbol();
      m_pSymbol = nullptr;
      return 0;
    }
  }
  return 1;
}

int KXItemRec::DeleteLinkedObject() {
  if (!m_pSymbol) {
    kxsession::Tell(IsFax() ? 8031 : 8029, KXSEV_WARNING);
    return 0;
  }
  if (KXFieldValue(m_Fields.connected, this).GetInt32()) return 1;
  KXItemSession* items = KXItemSession::Instance();
  if (!items) return 0;
  const CString name = Name(), description = Description();
  // The server is asked before the symbol goes: if it refuses, the program keeps an item that the
  // server still holds.
  const int rc = IsFax() ? items->DeleteFaxItemOnServer(name, Id(), description)
                         : items->DeleteVoiceItemOnServer(name, Id(), description);
  if (rc != 0) return 0;
  RemoveSymbol();
  return 1;
}

// The count stops at zero, so a surplus release changes nothing. From 2, one release leaves 1 and
// "Yes", the next leaves 0 and "No".
void KXItemRec::ChangeUseCount(bool more) {
  if (!m_pSymbol) return;
  if (more)
    ++m_pSymbol->RefCnt;
  else if (m_pSymbol->RefCnt > 0)
    --m_pSymbol->RefCnt;
  m_nInUse = m_pSymbol->RefCnt > 0 ? 1 : 0;
  KXFieldValue(m_Fields.inUse, this).SetText(m_nInUse ? "Yes" : "No");
}

KXVoiceItem::KXVoiceItem(Symbol* symbol) : KXItemRec(VoiceFields(), symbol) {
  if (symbol) Commit();
}

KXFaxItem::KXFaxItem(Symbol* symbol) : KXItemRec(FaxFields(), symbol) {
  if (!symbol) return;
  SentenceElement* first = ValueOf(symbol);
  // An item made before fax items had a confirmation gets an empty one.
  if (first && !first->Next) first->Next = NewElement(kFaxMedia, "");
  // The missing element was added to the symbol's own value, not just to this record. If it could
  // not be allocated, the confirmation reads as empty.
  SentenceElement* second = first ? first->Next : nullptr;
  KXFieldValue(kFaxConfirmation, this).SetText(second && second->Comment ? second->Comment : "");
  Commit();
}

CString KXFaxItem::Confirmation() { return KXFieldValue(kFaxConfirmation, this).GetText(); }

// ---- the item lists of an application ----------------------------------------

KXUserAppItems::KXUserAppItems(KXUserApp& app) : m_App(app) {
  m_bSpokenName = SpokenNameRecorded(app);
  m_SpokenName = SpokenNameText(app);
}

KXUserAppItems::~KXUserAppItems() {
  for (KXObArray* list : {&m_Voice, &m_Fax}) {
    for (int i = 0; i < list->GetSize(); ++i) delete list->GetAt(i);
    list->RemoveAll();
  }
}

void KXUserAppItems::Saved() {
  m_App.Save(0);
  m_App.SetModified();
}

// Carries out one item operation and saves the application on success. A nonzero status is
// returned without saving, after a message: one of three for a full store, otherwise the caller's
// `failure`.
int KXUserAppItems::OnServer(int operation, int type, int id, const char* name, const char* description,
                             UINT failure) {
  ServerItem item;
  // The mask sends a negative short as an unsigned 16-bit id: -1 becomes 65535.
  item.id = id & 0xFFFF;
  item.type = type;
  item.name = name ? name : "";
  item.description = description ? description : "";
  int status;
  {
    kxsession::WaitCursor wait;
    status = ManipulateItem(m_App.Id(), operation, item);
  }
  if (status != 0) {
    kxsession::Tell(status == kDiskFull         ? 8063
                    : status == kDatabaseFull   ? 8064
                    : status == kMessageStoreFull ? 8065
                                                : failure,
                    KXSEV_WARNING);
    return status;
  }
  Saved();
  return 0;
}

int KXUserAppItems::AddVoiceItemOnServer(const char* name, int id, const char* description) {
  // The server keeps the first 100 characters of a voice item's description.
  const std::string text = std::string(description ? description : "").substr(0, 100);
  return OnServer(kAdd, kVoiceType, id, name, text.c_str(), 8028);
}
int KXUserAppItems::DeleteVoiceItemOnServer(const char* name, int id, const char* description) {
  return OnServer(kDelete, kVoiceType, id, name, description, 8029);
}
int KXUserAppItems::AddFaxItemOnServer(const char* name, int id, const char* description) {
  return OnServer(kAdd, kFaxType, id, name, description, 8030);
}
int KXUserAppItems::DeleteFaxItemOnServer(const char* name, int id, const char* description) {
  return OnServer(kDelete, kFaxType, id, name, description, 8031);
}
int KXUserAppItems::DeleteFaxConfirmationOnServer(KXSoftRec& fax) {
  return OnServer(kDeleteConfirmation, kFaxType, KXFieldValue(kFaxId, &fax).GetInt16(),
                  KXFieldValue(kFaxName, &fax).GetText(), KXFieldValue(kFaxDescription, &fax).GetText(), 8031);
}

// The spoken name gets no record or symbol here; the flag and path are set only once the server
// has added it.
bool KXUserAppItems::CreateSpokenNameItem() {
  if (OnServer(kAdd, kVoiceType, kSpokenNameId, "Spoken name", "Spoken name", 8028) != 0) return false;
  m_bSpokenName = true;
  m_SpokenName = MultimediaPath(m_App) + "_R" + std::to_string(int(kSpokenNameId));
  return true;
}

// Takes ownership of the item whatever the outcome: on failure it is deleted, so the caller must
// not use the pointer after false.
bool KXUserAppItems::Insert(KXItemRec* item) {
  if (!item) return false;
  ActivateProgram(m_App);
  if (!item->CreateLinkedObject()) {
    delete item;
    return false;
  }
  List(item->IsFax()).Add(item);
  return true;
}

KXItemRec* KXUserAppItems::FindItem(bool fax, int id) const {
  const KXObArray& list = fax ? m_Fax : m_Voice;
  for (int i = 0; i < list.GetSize(); ++i) {
    auto* r = static_cast<KXItemRec*>(list.GetAt(i));
    if (r && r->Id() == id) return r;
  }
  return nullptr;
}

bool KXUserAppItems::HasVoiceItem(int id) const { return FindItem(false, id) != nullptr; }
bool KXUserAppItems::HasFaxItem(int id) const { return FindItem(true, id) != nullptr; }

// Finds the lowest free id from 1 by walking the sorted ids: with 1, 2 and 4 the candidate rises
// to 3 and stops at 4. Duplicates and ids below 1 are passed over, and an empty list gives 1. A
// field other than kVoiceId selects the fax list.
int KXUserAppItems::GetNextItemId(WORD wFieldID) const {
  const KXObArray& list = wFieldID == kVoiceId ? m_Voice : m_Fax;
  std::vector<int> ids;
  for (int i = 0; i < list.GetSize(); ++i) ids.push_back(static_cast<KXItemRec*>(list.GetAt(i))->Id());
  std::sort(ids.begin(), ids.end());
  int candidate = 1;
  for (int id : ids) {
    if (candidate < id) break;
    if (candidate == id) ++candidate;
  }
  return candidate;
}

// The id is only proposed. Nothing reserves it until an item with it is in the list, so two calls
// in a row give the same number.
KXSoftRec* KXUserAppItems::NewVoiceItemRecord() const {
  KXSoftRec* r = KXSoftRec::Create(kVoiceRecord, 0);
  if (r) KXFieldValue(kVoiceId, r).SetInt16(short(GetNextVoiceItemId()));
  return r;
}
KXSoftRec* KXUserAppItems::NewFaxItemRecord() const {
  KXSoftRec* r = KXSoftRec::Create(kFaxRecord, 0);
  if (r) KXFieldValue(kFaxId, r).SetInt16(short(GetNextFaxItemId()));
  return r;
}

void KXUserAppItems::ChangeVoiceItemUse(int id, bool more) {
  if (KXItemRec* r = FindItem(false, id)) r->ChangeUseCount(more);
}
void KXUserAppItems::ChangeFaxItemUse(int id, bool more) {
  if (KXItemRec* r = FindItem(true, id)) r->ChangeUseCount(more);
}

// Kind 0 loads voice items, other values fax items. Records are appended without clearing the
// list, so a repeated call would list the items twice.
void KXUserAppItems::LoadItems(int kind) {
  if (!m_App.GetProgram()) return;
  ActivateProgram(m_App);
  const int media = kind == 0 ? kVoiceMedia : kFaxMedia;
  for (Symbol* s : SentenceSymbols()) {
    // A sentence without a value is no item: it is passed over, and the
    // items after it are still listed.
    if (!s || !s->Variable || s->Deleted || s->NotInCode) continue;
    if (ValueOf(s)->Media != media) continue;
    if (kind == 0)
      m_Voice.Add(new KXVoiceItem(s));
    else
      m_Fax.Add(new KXFaxItem(s));
  }
}
