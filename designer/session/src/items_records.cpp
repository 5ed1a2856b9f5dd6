// Used restriction/permission lists bound to their list symbols, and the
// read-only records of a program's functions, voice sentences and their
// components.
#include <kxmodel/progfile.h>
#include <kxmodel/records.h>
#include <session/items_records.h>

#include "items_model.h"

#include <cstdlib>
#include <cstring>

namespace kxitems {
// The function is the part before the first '$': "Greet$Hello" gives "Greet". A name without '$',
// or a null one, belongs to "Main".
CString FunctionOf(const char* sentenceName) {
  const char* name = sentenceName ? sentenceName : "";
  const char* dollar = std::strchr(name, '$');
  if (!dollar) return CString("Main");
  return CString(std::string(name, size_t(dollar - name)).c_str());
}
}  // namespace kxitems

using namespace kxitems;

namespace {
// The arrays hold bare pointers, so the records are deleted one by one before the array is
// emptied.
void DeleteRecords(KXObArray& list) {
  for (int i = 0; i < list.GetSize(); ++i) delete list.GetAt(i);
  list.RemoveAll();
}
}  // namespace

// ---- used restriction/permission lists ------------------------------------------

KXResPermItem::KXResPermItem() : KXSoftRecDataLink(kResPermRecord) {}

// Fills the fields from an existing list symbol. One without a value shows 0 for id and count, and
// a null symbol leaves the record unbound.
KXResPermItem::KXResPermItem(Symbol* symbol) : KXSoftRecDataLink(kResPermRecord), m_pSymbol(symbol) {
  if (!symbol) return;
  KXFieldValue(kResPermName, this).SetText(symbol->Name);
  const ListValue* v = Value();
  KXFieldValue(kResPermListId, this).SetInt32(v ? v->listId : 0);
  KXFieldValue(kResPermCount, this).SetInt32(v ? v->count : 0);
  KXFieldValue(kResPermConnected, this).SetInt32(0);
}

KXResPermItem::~KXResPermItem() = default;

// The model keeps the value as an untyped pointer. The result is null for an unbound record and
// for a symbol without a value, so callers test it.
ListValue* KXResPermItem::Value() const {
  return m_pSymbol ? static_cast<ListValue*>(m_pSymbol->Variable) : nullptr;
}

void KXResPermItem::LoadFields(WORD wFieldID) { KXSoftRecDataLink::LoadFields(wFieldID); }

void* KXResPermItem::GetFieldMem(WORD wFieldID) {
  LoadField(wFieldID);
  return KXSoftRecDataLink::GetFieldMem(wFieldID);
}

// The base class stores the field first; a bound record then copies it on to the symbol and its
// value. An unbound record keeps the change to itself until CreateLinkedObject reads it.
void KXResPermItem::StoreField(WORD wFieldID) {
  KXSoftRecDataLink::StoreField(wFieldID);
  if (!m_pSymbol) return;
  ListValue* v = Value();
  if (wFieldID == kResPermListId) {
    if (!v) return;
    v->listId = std::int32_t(KXFieldValue(wFieldID, this).GetInt32());
    // The scope has room for only the low 16 bits of the list id, so an id of 70000 gives a scope
    // of 4464 while the value keeps it whole.
    m_pSymbol->Scope = std::int16_t(v->listId & 0xFFFF);
  } else if (wFieldID == kResPermCount) {
    const long count = KXFieldValue(wFieldID, this).GetInt32();
    // The reference count is set even if the symbol has no value to hold the count.
    m_pSymbol->RefCnt = std::int16_t(count & 0xFFFF);
    if (v) v->count = std::int32_t(count);
  } else if (wFieldID == kResPermName) {
    // The name is written over the symbol's, within its room.
    const CString& name = KXFieldValue(wFieldID, this).GetText();
    std::strncpy(m_pSymbol->Name, name, sizeof m_pSymbol->Name - 1);
    // strncpy writes no terminating zero when the name fills its room, so one is set here.
    m_pSymbol->Name[sizeof m_pSymbol->Name - 1] = 0;
  }
}

// Makes the model's symbol for an unbound record. A record already bound gives 0, as a failure
// does; one marked as connected gives 1 with nothing created.
int KXResPermItem::CreateLinkedObject() {
  if (m_pSymbol) return 0;
  if (KXFieldValue(kResPermConnected, this).GetInt32()) return 1;
  // calloc leaves the members not set below at zero, and pairs with the free in
  // DeleteLinkedObject.
  auto* value = static_cast<ListValue*>(std::calloc(1, sizeof(ListValue)));
  if (!value) return 0;
  const long listId = KXFieldValue(kResPermListId, this).GetInt32();
  value->listId = std::int32_t(listId);
  value->count = 1;
  Symbol* symbol = nullptr;
  if (!AddListSymbol(symbol, KXFieldValue(kResPermName, this).GetText(), int(listId & 0xFFFF), value)) {
    // No symbol took the value (a list of that name is there already): it
    // is freed and the record stays unbound.
    std::free(value);
    return 0;
  }
  // One use is recorded both here and in the value's count, and the two have to agree.
  symbol->RefCnt = 1;
  m_pSymbol = symbol;
  return 1;
}

int KXResPermItem::DeleteLinkedObject() {
  if (!m_pSymbol) return 0;
  if (KXFieldValue(kResPermConnected, this).GetInt32()) return 1;
  m_pSymbol->RefCnt = 0;
  // The value is freed and its pointer cleared first, so the symbol doesn't point at freed memory
  // while it is deleted by name.
  std::free(m_pSymbol->Variable);
  m_pSymbol->Variable = nullptr;
  DeleteListSymbol(m_pSymbol->Name);
  return 1;
}

// ---- a sentence's components -----------------------------------------------------

KXSegment::KXSegment(const SentenceElement* component) : KXSoftRecDataLink(kSegmentRecord), m_pComponent(component) {
  if (!component) return;
  // The type's text is found by offset: type 3 uses the string numbered kSegmentTypeText + 3.
  KXFieldValue(kSegmentType, this).SetText(KXLoadSoftString(kSegmentTypeText + UINT(component->Type)));
  std::string file;
  // The path is either a variable, shown as the model formats it, or fixed text that may fill its
  // array without a terminating zero.
  if (component->PathVar)
    file = ReferenceText(const_cast<SymbolRef*>(&component->PathRef));
  else
    file.assign(component->PathText, strnlen(component->PathText, sizeof component->PathText));
  KXFieldValue(kSegmentFile, this).SetText(file.c_str());
  KXFieldValue(kSegmentDescription, this).SetText(component->Comment ? component->Comment : "");
  Commit();
}

KXSegment::~KXSegment() = default;
void KXSegment::LoadFields(WORD wFieldID) { KXSoftRecDataLink::LoadFields(wFieldID); }
void KXSegment::StoreField(WORD wFieldID) { KXSoftRecDataLink::StoreField(wFieldID); }

// ---- voice sentences ---------------------------------------------------------------

KXSentence::KXSentence(Symbol* symbol) : KXSoftRecDataLink(kSentenceRecord), m_pSymbol(symbol) {
  if (!symbol) return;
  // The components are read on first use, not while the fields are set.
  m_bListed = true;
  const char* dollar = std::strchr(symbol->Name, '$');
  // Only the part after the first '$' is shown: "Greet$Hello" appears as "Hello", and a name
  // without '$' appears whole.
  KXFieldValue(kSentenceName, this).SetText(dollar ? dollar + 1 : symbol->Name);
  KXFieldValue(kSentenceScope, this).SetText(KXLoadSoftString(kScopeText + UINT(symbol->Scope)));
  Commit();
  m_bListed = false;
}

KXSentence::~KXSentence() { DeleteRecords(m_Segments); }

void KXSentence::LoadFields(WORD wFieldID) {
  KXSoftRecDataLink::LoadFields(wFieldID);
  if (m_bListed || !m_pSymbol) return;
  // Set before the loop, so that a load started while the segments are being made doesn't list
  // them a second time.
  m_bListed = true;
  // The symbol's value is the first component, and the others follow through Next.
  for (const auto* c = static_cast<const SentenceElement*>(m_pSymbol->Variable); c; c = c->Next)
    m_Segments.Add(new KXSegment(c));
}

void KXSentence::StoreField(WORD wFieldID) { KXSoftRecDataLink::StoreField(wFieldID); }

void* KXSentence::GetFieldMem(WORD wFieldID) {
  // Loading comes first because it fills the segment list whose address may be returned below.
  LoadField(wFieldID);
  if (wFieldID == kSentenceSegments) return &m_Segments;
  return KXSoftRecDataLink::GetFieldMem(wFieldID);
}

// ---- functions -----------------------------------------------------------------------

KXUserFunc::KXUserFunc(flow::Page* page) : KXSoftRecDataLink(kFunctionRecord), m_pPage(page) {
  // The sentences are read on first use, not while the name is set.
  m_bListed = true;
  KXFieldValue(kFunctionName, this).SetText(PageName(page).c_str());
  Commit();
  // From here on the next load reads the sentences.
  m_bListed = false;
}

KXUserFunc::~KXUserFunc() { DeleteRecords(m_Sentences); }

void KXUserFunc::LoadFields(WORD wFieldID) {
  KXSoftRecDataLink::LoadFields(wFieldID);
  if (m_bListed) return;
  m_bListed = true;
  // The name as stored: a field read from here would be made while the
  // field that asked for the load is being made.
  const CString name = *static_cast<CString*>(KXSoftRecDataLink::GetFieldMem(kFunctionName));
  // The symbols come from the active program, so the function's own program must be active at the
  // first load. A function named "Main" also collects the sentences whose names have no '$'.
  for (Symbol* s : SentenceSymbols())
    if (s && FunctionOf(s->Name) == name) m_Sentences.Add(new KXSentence(s));
}

void KXUserFunc::StoreField(WORD wFieldID) { KXSoftRecDataLink::StoreField(wFieldID); }

void* KXUserFunc::GetFieldMem(WORD wFieldID) {
  LoadField(wFieldID);
  // The sentence list is a member of this object and not a stored field, so its address is given
  // directly. It is valid only as long as the record.
  if (wFieldID == kFunctionSentences) return &m_Sentences;
  return KXSoftRecDataLink::GetFieldMem(wFieldID);
}
