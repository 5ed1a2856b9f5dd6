/*
 * Keeps the fields of a record as cached values between their storage and the code that edits
 * them. KXFieldValue is the accessor; it finds a KXVirtualField through GetVirtualField, which
 * falls back to the parent record, and that field holds up to one KXValue per native type, made on
 * first use. Commit runs Verify, then StoreChangedFields moves changed fields to the parent if
 * there is one, or else to the storage named by GetFieldMem, and drops the cache. KXSoftRecMem
 * supplies that storage from its own cells, and KXSoftRecSet is the value type that holds a list
 * of records.
 */
#include <softdlg/softrec.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

#include "report.h"

// ---- virtual fields ---------------------------------------------------------------

KXVirtualField::KXVirtualField(KXSoftRec* pRec, WORD wFieldID)
    : m_wFieldID(wFieldID), m_wType(pRec->GetFieldType(wFieldID)), m_pSoftRec(pRec) {}

// The field owns every value in its slots; empty slots are null, which delete accepts.
KXVirtualField::~KXVirtualField() {
  for (KXValue* v : m_pByType) delete v;
}

// The value entered first is the source from which GetValue converts the other types.
KXValue* KXVirtualField::FirstValue() const { return m_wFirstType != NT_NONE ? m_pByType[m_wFirstType] : nullptr; }

// Takes ownership of pValue. The slot index is the type, so it must lie below 8, the size of the
// array, and a taken slot is refused because overwriting it would leak the old value.
void KXVirtualField::Enter(WORD wType, KXValue* pValue) {
  SOFT_CHECK(wType > NT_NONE && wType < 8 && m_pByType[wType] == nullptr, "a second value of type %u", wType);
  m_pByType[wType] = pValue;
  if (m_wFirstType == NT_NONE) m_wFirstType = wType;
}

// Only a record without a parent reads storage; a child record gets its values by Assign instead.
// Month-and-day and time values cannot be made here directly: the field must first hold another
// value, normally its text, from which GetValue converts.
KXValue* KXVirtualField::MakeFromStorage(WORD wType) const {
  SOFT_CHECK(m_pSoftRec->GetParent() == nullptr, "a record with a parent never reads storage (field %u)", m_wFieldID);
  SOFT_CHECK(wType != NT_MONTHANDDAY && wType != NT_TIME, "field %u is read as text first", m_wFieldID);
  WORD rep = m_pSoftRec->GetFieldMemRep(m_wFieldID);
  void* mem = m_pSoftRec->GetFieldMem(m_wFieldID);
  return KXValue::FromStorage(wType, mem, rep);
}

// Looks in the slot for the type, then converts the first value, and reads storage only if the
// field is still empty. For example, if the text was read first, a later call for NT_INT16 makes a
// default number and assigns the text to it. The result stays owned by the field.
KXValue* KXVirtualField::GetValue(WORD wType) {
  SOFT_CHECK(wType > NT_NONE && wType < 8, "no value of type %u", wType);
  if (m_pByType[wType] != nullptr) return m_pByType[wType];
  std::unique_ptr<KXValue> v;
  if (KXValue* first = FirstValue()) {
    v.reset(KXValue::MakeDefault(wType));
    v->Assign(*first);
  } else {
    v.reset(MakeFromStorage(wType));
  }
  // The unique_ptr keeps ownership until Enter has succeeded, so a failure there does not leak the
  // value.
  Enter(wType, v.get());
  return v.release();
}

// The casts in these getters rely on each slot holding a value of exactly the type that indexes
// it.
KXInt16* KXVirtualField::GetInt16Value() { return static_cast<KXInt16*>(GetValue(NT_INT16)); }
KXInt32* KXVirtualField::GetInt32Value() { return static_cast<KXInt32*>(GetValue(NT_INT32)); }
KXText* KXVirtualField::GetTextValue() { return static_cast<KXText*>(GetValue(NT_TEXT)); }
KXBool* KXVirtualField::GetBoolValue() { return static_cast<KXBool*>(GetValue(NT_BOOL)); }
KXSoftRecSet* KXVirtualField::GetRecSetValue() { return static_cast<KXSoftRecSet*>(GetValue(NT_RECORDSET)); }

void KXVirtualField::MarkChanged() {
  m_bChanged = TRUE;
  // The record needs the mark too, because KXSoftRec::Verify skips its checks on an unmodified
  // record.
  m_pSoftRec->SetModified(TRUE);
}

// Makes sure there is at least one value for a setter to write to, since ForEachValue passes over
// empty slots. A field that already has a value of some other type gets no new slot.
void KXVirtualField::EnsureForWrite(WORD wType) {
  MarkChanged();
  if (!HasValue()) {
    std::unique_ptr<KXValue> v(MakeFromStorage(wType));
    Enter(wType, v.get());
    v.release();
  }
}

namespace {
// Every value of a field (the map holds one per native type).
template <class F>
void ForEachValue(KXValue* const (&byType)[8], F f) {
  for (KXValue* v : byType)
    if (v != nullptr) f(v);
}
}  // namespace

// Writes the number into every cached type, so that no view goes stale. If only the text is
// cached, SetInt32(7) changes the text alone, and a later GetInt32Value converts from it. The
// other setters work the same way.
void KXVirtualField::SetInt32(const long& n) {
  EnsureForWrite(NT_INT32);
  ForEachValue(m_pByType, [&](KXValue* v) { v->SetInt32(n); });
}
void KXVirtualField::SetInt16(const short& n) {
  EnsureForWrite(NT_INT16);
  ForEachValue(m_pByType, [&](KXValue* v) { v->SetInt16(n); });
}
void KXVirtualField::SetText(const CString& t) {
  EnsureForWrite(NT_TEXT);
  ForEachValue(m_pByType, [&](KXValue* v) { v->SetText(t); });
}
void KXVirtualField::SetRecArray(const KXRecArray& records) {
  EnsureForWrite(NT_RECORDSET);
  ForEachValue(m_pByType, [&](KXValue* v) { v->SetRecArray(records); });
}

void KXVirtualField::Assign(const KXVirtualField& source) {
  MarkChanged();
  std::unique_ptr<KXValue> temp;
  // The value of the field's own type is the one it holds; a view of
  // another type may have lost what a text held (a text that is no number).
  KXValue* src = source.m_wType > NT_NONE && source.m_wType < 8 && source.m_pByType[source.m_wType]
                     ? source.m_pByType[source.m_wType]
                     : source.FirstValue();
  // The source was never read, so its value is taken straight from storage into a temporary,
  // without filling the source's cache. The types listed are those that MakeFromStorage can
  // produce in one step.
  if (src == nullptr) {
    WORD t = source.m_wType;
    SOFT_CHECK(t == NT_INT16 || t == NT_INT32 || t == NT_TEXT || t == NT_BOOL || t == NT_RECORDSET,
               "field %u of type %u must be read before it is copied", source.m_wFieldID, t);
    temp.reset(source.MakeFromStorage(t));
    src = temp.get();
  }
  // An empty target starts from a default of its own type and does not touch storage. This is what
  // lets a child record receive a field, since MakeFromStorage refuses records with a parent.
  if (!HasValue()) {
    std::unique_ptr<KXValue> v(KXValue::MakeDefault(m_wType));
    v->Assign(*src);
    Enter(m_wType, v.get());
    v.release();
  } else {
    ForEachValue(m_pByType, [&](KXValue* v) { v->Assign(*src); });
  }
}

// ---- field accessor ------------------------------------------------------------------

KXVirtualField* KXFieldValue::Field() const {
  SOFT_CHECK(m_pSoftRec != nullptr, "field accessor %u is bound to no record", m_wFieldID);
  // Passing 0 lets the lookup end at a parent's field when the record has none of its own.
  return m_pSoftRec->GetVirtualField(m_wFieldID, 0);
}

// The reference points into a value the field owns. Writing through it would bypass the changed
// mark and the other cached types, and it must not be kept past DeleteFields, which a successful
// Commit runs. Boolean fields are read through their own value type.
long& KXFieldValue::GetInt32() const {
  KXVirtualField* f = Field();
  if (f->GetNativeType() == NT_BOOL) return f->GetBoolValue()->GetInt32();
  return f->GetInt32Value()->GetInt32();
}
short& KXFieldValue::GetInt16() const { return Field()->GetInt16Value()->GetInt16(); }
CString& KXFieldValue::GetText() const { return Field()->GetTextValue()->GetText(); }
KXRecArray* KXFieldValue::GetRecArray() const { return Field()->GetRecSetValue()->GetRecArray(); }
// The setters reach the field through Field(), so on a child record without its own copy they
// write to the parent's field at once. Use operator= to give the child a copy of its own.
KXFieldValue KXFieldValue::SetInt32(long v) { Field()->SetInt32(v); return *this; }
KXFieldValue KXFieldValue::SetInt16(short v) { Field()->SetInt16(v); return *this; }
KXFieldValue KXFieldValue::SetText(CString t) { Field()->SetText(t); return *this; }
KXFieldValue KXFieldValue::SetRecArray(const KXRecArray& r) { Field()->SetRecArray(r); return *this; }

// Copies the field's value; the accessor stays bound to its own record and field.
KXFieldValue KXFieldValue::operator=(const KXFieldValue& source) {
  SOFT_CHECK(m_pSoftRec != nullptr && source.m_pSoftRec != nullptr, "field copy between unbound accessors");
  // The source is looked up before the target is created. If both name the same field of a child
  // that has no copy yet, this finds the parent's field; in the other order it would find the new,
  // empty one.
  KXVirtualField* from = source.m_pSoftRec->GetVirtualField(source.m_wFieldID, 0);
  m_pSoftRec->GetVirtualField(m_wFieldID, 1)->Assign(*from);
  return *this;
}

// With no text on either side, the type of the left field decides how both are read. As text, "07"
// and "7" differ, even if one of them comes from a number field.
BOOL KXFieldValue::operator==(const KXFieldValue& other) const {
  WORD t = Field()->GetNativeType();
  // A text on either side is compared as text.
  if (t == NT_TEXT || other.Field()->GetNativeType() == NT_TEXT) return lstrcmpA(GetText(), other.GetText()) == 0;
  switch (t) {
    case NT_INT16: return GetInt16() == other.GetInt16();
    case NT_INT32: return GetInt32() == other.GetInt32();
    default: SOFT_FAIL("fields of type %u cannot be compared", t);
  }
}

// Here only the left field's type counts: a number on the left is compared as a number even with a
// text on the right, unlike in operator==.
BOOL KXFieldValue::operator<(const KXFieldValue& other) const {
  switch (Field()->GetNativeType()) {
    case NT_INT16: return GetInt16() < other.GetInt16();
    case NT_INT32: return GetInt32() < other.GetInt32();
    case NT_TEXT: return lstrcmpA(GetText(), other.GetText()) < 0;
    default: SOFT_FAIL("fields of type %u cannot be ordered", Field()->GetNativeType());
  }
}

// Only month-and-day and time fields have a format to check; other types pass unchanged. The
// caller's text is normalised in place once it has been found valid.
BOOL KXFieldValue::Validate(CString& text, int nQuiet) const {
  SOFT_CHECK(m_pSoftRec != nullptr, "field accessor %u is bound to no record", m_wFieldID);
  WORD t = m_pSoftRec->GetFieldType(m_wFieldID);
  if (t == NT_MONTHANDDAY) {
    if (!KXMonthAndDay::ValidateText(text, nQuiet)) return FALSE;
    KXMonthAndDay::NormalizeText(text);
  } else if (t == NT_TIME) {
    if (!KXTime::ValidateText(text, nQuiet)) return FALSE;
    KXTime::NormalizeText(text);
  }
  return TRUE;
}

// ---- records --------------------------------------------------------------------------

KXSoftRec::KXSoftRec(WORD wRecordID) : m_pSoftRecDef(KXSoftRecDef::Get(wRecordID)) {}

// A record owns its parent, so deleting a child deletes the whole chain above it. Values not yet
// committed are lost. The definition fetched by Get in the constructor is handed back last.
KXSoftRec::~KXSoftRec() {
  DeleteFields();
  delete m_pParentSoftRec;
  KXSoftRecDef::Put(m_pSoftRecDef);
}

// The map owns the fields, while m_FieldIndex only repeats the pointers for lookup. Both must be
// emptied together, or GetVirtualField would return deleted fields.
void KXSoftRec::DeleteFields() {
  for (int pos = m_pFieldMap.GetStartPosition(); pos != 0;) {
    WORD key;
    KXObject* v;
    m_pFieldMap.GetNextAssoc(pos, key, v);
    delete v;
  }
  m_pFieldMap.RemoveAll();
  m_FieldIndex.clear();
}

void KXSoftRec::SetParent(KXSoftRec* pParent) {
  // Setting the same parent again must do nothing, as the code below would delete it and then keep
  // the dead pointer.
  if (pParent == m_pParentSoftRec) return;
  delete m_pParentSoftRec;
  m_pParentSoftRec = pParent;
}

WORD KXSoftRec::GetID() const { return m_pSoftRecDef->GetID(); }

WORD KXSoftRec::GetFieldType(WORD wFieldID) const {
  return m_pSoftRecDef->GetFieldStatement(wFieldID)->GetFixedParam(1);
}

// Storage bits in the field's style take precedence; without them the type picks a default. A type
// with no case below must therefore name its storage in the style.
WORD KXSoftRec::GetFieldMemRep(WORD wFieldID) const {
  KXStatement* s = m_pSoftRecDef->GetFieldStatement(wFieldID);
  WORD style = s->GetStyle();
  WORD bits = style & 0x0760;
  if (bits != 0) {
    // Clearing the lowest set bit must leave zero if just one is set: 0x0040 & 0x003F is 0, but
    // 0x0060 & 0x005F leaves 0x0040 and fails.
    SOFT_CHECK((bits & (bits - 1)) == 0, "field %u chooses more than one storage (style 0x%04X)", wFieldID, style);
    return style & 0x8760;
  }
  switch (s->GetFixedParam(1)) {
    case NT_INT16: return MR_INT16;
    case NT_INT32: return MR_INT32;
    case NT_TEXT: return MR_STRING;
    case NT_BOOL: return MR_BOOL;
    case NT_RECORDSET: return MR_OBARRAY;
    default: SOFT_FAIL("field %u of type %u has no storage", wFieldID, s->GetFixedParam(1));
  }
}

// The base class has no storage of its own: this call fails, the size below is 0 and records
// cannot be copied. Derived classes that keep data override what they support, as KXSoftRecMem
// does.
void* KXSoftRec::GetFieldMem(WORD wFieldID) { SOFT_FAIL("record %u keeps no storage (field %u)", GetID(), wFieldID); }
size_t KXSoftRec::GetFieldMemSize(WORD) { return 0; }
KXSoftRec& KXSoftRec::Assign(const KXSoftRec& other) { SOFT_FAIL("records of type %u cannot be copied", GetID()); }

// Writes the cached value to storage in the representation GetFieldMemRep gives, converting on the
// way. The numbers go through memcpy, so the target needs no particular alignment.
void KXSoftRec::StoreField(WORD wFieldID) {
  void* mem = GetFieldMem(wFieldID);
  SOFT_CHECK(mem != nullptr, "field %u has no storage", wFieldID);
  WORD rep = GetFieldMemRep(wFieldID);
  KXFieldValue v(wFieldID, this);
  switch (rep) {
    case MR_CHAR: {
      // The text is cut to the storage, which always keeps its terminator.
      size_t size = GetFieldMemSize(wFieldID);
      SOFT_CHECK(size > 0, "the storage size of field %u is not known", wFieldID);
      const CString& t = v.GetText();
      size_t n = static_cast<size_t>(t.GetLength());
      // One byte is reserved for the terminator: with a size of 8, a text of 10 characters is cut
      // to 7 and the zero goes to index 7.
      if (n > size - 1) n = size - 1;
      std::memcpy(mem, static_cast<const char*>(t), n);
      static_cast<char*>(mem)[n] = 0;
      break;
    }
    case MR_INT32: {
      int32_t n = static_cast<int32_t>(v.GetInt32());
      std::memcpy(mem, &n, sizeof n);
      break;
    }
    case MR_INT16: {
      int16_t n = v.GetInt16();
      std::memcpy(mem, &n, sizeof n);
      break;
    }
    case MR_BOOL: {
      const char* t = v.GetText();
      // "Yes" gives 1, "No" and "0" give 0, and a text such as "2" gives 1.
      int32_t n = std::strcmp(t, "Yes") == 0 ? 1 : (std::strcmp(t, "No") == 0 || std::strcmp(t, "0") == 0) ? 0 : 1;
      std::memcpy(mem, &n, sizeof n);
      break;
    }
    case MR_STRING: *static_cast<CString*>(mem) = v.GetText(); break;
    default: SOFT_FAIL("field %u cannot be stored as 0x%04X", wFieldID, rep);
  }
}

// Searches the record's own fields first, then the parent unless nOwn is set, and creates an empty
// field only when neither applies. The new field has no value until someone reads or writes it.
KXVirtualField* KXSoftRec::GetVirtualField(WORD wFieldID, int nOwn) {
  for (const auto& e : m_FieldIndex)
    if (e.first == wFieldID) return e.second;
  if (m_pParentSoftRec != nullptr && !nOwn) return m_pParentSoftRec->GetVirtualField(wFieldID, 0);
  auto* f = new (std::nothrow) KXVirtualField(this, wFieldID);
  if (f == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  m_pFieldMap.SetAt(wFieldID, f);
  m_FieldIndex.emplace_back(wFieldID, f);
  return f;
}

void KXSoftRec::DiscardFieldValues() { DeleteFields(); }

// The ids are gathered first and looked up again one by one, so no map position is held while
// StoreField or Assign runs.
void KXSoftRec::StoreChangedFields() {
  std::vector<WORD> ids;
  for (int pos = m_pFieldMap.GetStartPosition(); pos != 0;) {
    WORD key;
    KXObject* v;
    m_pFieldMap.GetNextAssoc(pos, key, v);
    ids.push_back(key);
  }
  for (WORD id : ids) {
    if (id == 28115) continue;
    KXObject* o = nullptr;
    if (!m_pFieldMap.Lookup(id, o)) continue;
    auto* f = static_cast<KXVirtualField*>(o);
    if (!f->HasValue() || !f->IsChanged()) continue;
    if (m_pParentSoftRec != nullptr) {
      // The change moves up one level only: nOwn is 1, so the parent gets a field of its own,
      // marked as changed, which waits for the parent's Commit.
      m_pParentSoftRec->GetVirtualField(id, 1)->Assign(*f);
    } else {
      StoreField(id);
    }
  }
  // Unchanged values are dropped too, so the next read starts afresh from the parent or from
  // storage.
  DeleteFields();
}

// When a check fails, nothing is stored and the edited values stay cached, so the user can correct
// them and commit again.
BOOL KXSoftRec::Commit() {
  if (!Verify(0)) return FALSE;
  StoreChangedFields();
  return TRUE;
}

// Without nAsItem the caller gets a memory record, or null if its allocation fails, so the result
// needs a check. Otherwise the host application makes the record.
KXSoftRec* KXSoftRec::Create(WORD wRecordID, int nAsItem) {
  if (!nAsItem) {
    auto* r = new (std::nothrow) KXSoftRecMem(wRecordID);
    return r;
  }
  KXSoftHost* app = GetWinApp();
  SOFT_CHECK(app != nullptr, "the soft objects are not initialised");
  return app->CreateItemRecord(wRecordID);
}

int KXSoftRec::RunSoftDlg(WORD wSoftDlgID, WORD wHelpID) {
  if (wSoftDlgID == 0) {
    wSoftDlgID = m_pSoftRecDef->GetSoftDlgID();
    wHelpID = m_pSoftRecDef->GetSoftDlgHelpID();
  } else {
    SOFT_CHECK(wHelpID != 0, "soft dialog %u opened without a help id", wSoftDlgID);
  }
  KXSoftHost* app = GetWinApp();
  SOFT_CHECK(app != nullptr, "the soft objects are not initialised");
  // Marked before the dialog opens, so that Verify runs its checks even if no field is changed.
  m_bModified = TRUE;
  return app->RunSoftDlg(wSoftDlgID, this, wHelpID);
}

int KXSoftRec::EditProperties() {
  WORD sheet = m_pSoftRecDef->GetPropSheetID();
  KXSoftHost* app = GetWinApp();
  SOFT_CHECK(app != nullptr, "the soft objects are not initialised");
  m_bModified = TRUE;
  return app->RunPropertySheet(sheet, this);
}

// ---- verification ------------------------------------------------------------------------

namespace {
// Frees the search position on each way out of the loop, including the early returns and failures.
// It refers to the caller's pointer, so it sees the position FindFirst set after the guard was
// built.
struct PosGuard {
  KXStatementPos*& p;
  ~PosGuard() {
    delete p;
    p = nullptr;
  }
};
CString Quoted(UINT id) { return CString("\"") + KXLoadSoftString(id) + "\" "; }
CString Num(long v) {
  CString s;
  s.Format("%ld", v);
  return s;
}
}  // namespace

// Each message box statement that the search yields stands for a failed check. In quiet mode the
// first one ends the search with FALSE and shows nothing. Otherwise the message is shown, and the
// section's style decides whether it also stops the commit.
BOOL KXSoftRec::Verify(int nQuiet) {
  if (!m_bModified) return TRUE;
  KXObArray* sections = m_pSoftRecDef->GetSections(SEC_VERIFICATION);
  if (sections == nullptr) return TRUE;
  for (int i = 0; i < sections->GetSize(); ++i) {
    auto* section = static_cast<KXMultiLineStatement*>(sections->GetAt(i));
    WORD style = section->FindStatementByType(LIST_FIRSTLINE, ST_STYLE)->GetFixedParam(0);
    KXStatementPos* pos = nullptr;
    PosGuard guard{pos};
    for (section->FindFirst(LIST_CORE, this, pos, TRUE); pos != nullptr; section->FindNext(LIST_CORE, this, pos)) {
      KXStatement* s = section->GetStatementAt(LIST_CORE, pos);
      SOFT_CHECK(s->GetType() == ST_MSGBOX, "statement 0x%04X among the checks of record %u", s->GetType(), GetID());
      if (nQuiet) return FALSE;
      ShowVerificationMessage(s, pos, section);
      // A section of style 0x2201 fails at its first message; sections of another style show
      // theirs and the search goes on.
      if (style == 0x2201) return FALSE;
    }
  }
  return TRUE;
}

// Reports one failed check, either with a text composed from the condition that led to it or with
// the message's own text. The position's outer index leads back to that condition, whose first
// fixed parameter is the field being checked.
int KXSoftRec::ShowVerificationMessage(KXStatement* pMsg, KXStatementPos* pPos, KXMultiLineStatement* pSection) {
  KXStatement* top = pSection->GetStatement(LIST_CORE, pPos->m_nIndex);
  SOFT_CHECK(top->GetType() == ST_COND, "a message outside a condition in record %u", GetID());
  WORD f = top->GetFixedParam(0);
  WORD S = top->GetStyle();
  WORD ms = pMsg->GetStyle();
  if (SoftStyleHas(ms, 0x0800)) return 0;
  if (SoftStyleHas(ms, 0x0008)) {
    CString text = KXLoadSoftString(1542) + Quoted(f);
    // When bit 0x200 is set, bit 0x001 chooses between 1545 and 1546 further down, so it is left
    // out of the choice here.
    text += KXLoadSoftString(SoftStyleHas(S, 0x001) && !SoftStyleHas(S, 0x200) ? 1544 : 1543);
    if (SoftStyleHas(S, 0x300)) {
      if (SoftStyleHas(S, 0x200)) {
        text += KXLoadSoftString(SoftStyleHas(S, 0x001) ? 1545 : 1546);
        if (SoftStyleHas(S, 0x100)) text += KXLoadSoftString(1547);
      } else {
        text += KXLoadSoftString(1548);
      }
      SOFT_CHECK(GetFieldType(f) == NT_TEXT, "a composed comparison needs a text field, not field %u", f);
      if (SoftStyleHas(S, 0x400)) {
        text += KXLoadSoftString(1552) + Quoted(top->GetOptionalParam(0));
      } else {
        text += KXLoadSoftString(top->GetOptionalParam(0));
      }
    }
    if (SoftStyleHas(S, 0x040)) text += KXLoadSoftString(1549);
    if (SoftStyleHas(S, 0x030)) {
      text += KXLoadSoftString(SoftStyleHas(S, 0x010) ? 1550 : 1551);
      text += " [";
      WORD t = GetFieldType(f);
      if (t == NT_INT16 || t == NT_INT32) {
        // The cast to short restores the sign of a limit: 65535 is shown as -1. For text fields
        // the two limits are string ids instead.
        text += Num(static_cast<short>(top->GetOptionalParam(0))) + ", " + Num(static_cast<short>(top->GetOptionalParam(1)));
      } else if (t == NT_TEXT) {
        text += KXLoadSoftString(top->GetOptionalParam(0)) + ", " + KXLoadSoftString(top->GetOptionalParam(1));
      } else {
        SOFT_FAIL("a composed range needs a number or text field, not field %u", f);
      }
      text += "]";
    }
    return KXSoftReport(8072, {text});
  }
  UINT id = pMsg->GetFixedParam(1);
  if (SoftStyleHas(ms, 0x0400)) return KXSoftReport(id, {});
  // The message may name a field other than the one in the condition. A field id also serves as
  // the string id of the field's name, which is why it can be passed to KXLoadSoftString.
  WORD field = SoftStyleHas(ms, 0x0100) ? pMsg->GetOptionalParamByStyle(0x8100) : f;
  switch (ms & 0x0007) {
    case 0: return 0;
    case 1: return KXSoftReport(id, {KXLoadSoftString(field)});
    case 2: return KXSoftReport(id, {KXFieldValue(field, this).GetText()});
    case 3: return KXSoftReport(id, {KXLoadSoftString(field), KXFieldValue(field, this).GetText()});
    default: return KXSoftReport(id, {CString()});
  }
}

// ---- memory records ---------------------------------------------------------------------

KXSoftRecMem::~KXSoftRecMem() {
  // The cells are kept as void pointers, so each must be deleted as the type LoadFields allocated
  // for that representation; the two switches have to stay in step.
  for (size_t i = 0; i < m_Cells.size(); ++i) {
    void* c = m_Cells[i];
    switch (m_Reps[i]) {
      case MR_INT32:
      case MR_BOOL: delete static_cast<int32_t*>(c); break;
      case MR_INT16: delete static_cast<int16_t*>(c); break;
      case MR_STRING: delete static_cast<CString*>(c); break;
      case MR_OBARRAY: delete static_cast<KXObArray*>(c); break;
      default: break;
    }
  }
}

// Makes cells for all fields of the definition on the first call and returns at once on later
// ones. Cells, ids and representations lie at the same index in three vectors, so they must be
// added together.
void KXSoftRecMem::LoadFields(WORD) {
  if (m_bLoaded) return;
  m_bLoaded = true;
  KXMultiLineStatement* d = m_pSoftRecDef->GetDataSection();
  int n = d ? d->GetNbStatements(LIST_CORE) : 0;
  for (int i = 0; i < n; ++i) {
    KXStatement* s = d->GetStatement(LIST_CORE, i);
    SOFT_CHECK(s->GetType() == ST_FIELD, "statement 0x%04X among the fields of record %u", s->GetType(), GetID());
    WORD id = s->GetFixedParam(0);
    WORD rep = GetFieldMemRep(id);
    void* cell = nullptr;
    switch (rep) {
      case MR_INT32:
      case MR_BOOL: cell = new int32_t(0); break;
      case MR_INT16: cell = new int16_t(0); break;
      case MR_STRING: cell = new CString(); break;
      case MR_OBARRAY: cell = new KXObArray(); break;
      default: SOFT_FAIL("a memory record cannot keep field %u as 0x%04X", id, rep);
    }
    m_Cells.push_back(cell);
    m_FieldIDs.push_back(id);
    m_Reps.push_back(rep);
    ++m_nCount;
  }
}

// LoadField goes first because the vectors are empty until the cells exist. The vectors hold
// pointers, so a returned address stays good when they grow.
void* KXSoftRecMem::GetFieldMem(WORD wFieldID) {
  LoadField(wFieldID);
  for (size_t i = 0; i < m_FieldIDs.size(); ++i)
    if (m_FieldIDs[i] == wFieldID) return m_Cells[i];
  SOFT_FAIL("record %u has no cell for field %u", GetID(), wFieldID);
}

// Copies field by field through the accessors, so the values land in this record's cache as
// changes and reach its cells only with a Commit. Both records must share one definition, whose
// field list drives the loop.
KXSoftRec& KXSoftRecMem::Assign(const KXSoftRec& other) {
  SOFT_CHECK(other.GetID() == GetID(), "record %u cannot take the fields of record %u", GetID(), other.GetID());
  KXMultiLineStatement* d = m_pSoftRecDef->GetDataSection();
  int n = d ? d->GetNbStatements(LIST_CORE) : 0;
  // Reading a field may create its cached object in the source, so the source cannot stay const.
  auto* src = const_cast<KXSoftRec*>(&other);
  for (int i = 0; i < n; ++i) {
    WORD id = d->GetStatement(LIST_CORE, i)->GetFixedParam(0);
    KXFieldValue(id, this) = KXFieldValue(id, src);
  }
  return *this;
}

// ---- record sets ------------------------------------------------------------------------

KXSoftRecSet::KXSoftRecSet() : m_pRecordArray(new KXRecArray(nullptr)) {}
KXSoftRecSet::KXSoftRecSet(KXObArray* pInitial) : m_pRecordArray(new KXRecArray(pInitial)) {}
KXSoftRecSet::~KXSoftRecSet() { delete m_pRecordArray; }

KXValue& KXSoftRecSet::Assign(const KXValue& source) {
  SOFT_CHECK(source.GetType() == NT_RECORDSET, "a record set takes only records, not type %u", source.GetType());
  return SetRecArray(*const_cast<KXValue&>(source).GetRecArray());
}
// Replaces the contents of the array this set owns; the array object itself stays the same.
KXValue& KXSoftRecSet::SetRecArray(const KXRecArray& records) {
  *m_pRecordArray = records;
  return *this;
}

// Returns the index of the first match or -1. The record's field stands on the left of the
// comparison, so its type decides how numbers are compared.
int KXSoftRecSet::FindRecord(WORD wFieldID, const KXFieldValue& value, KXRecArray& records) {
  for (int i = 0; i < records.GetSize(); ++i)
    if (KXFieldValue(wFieldID, records.GetAt(i)) == value) return i;
  return -1;
}
int KXSoftRecSet::FindSortedRecord(WORD wFieldID, const KXFieldValue& value, KXSortRecArray& records) {
  for (int i = 0; i < records.GetSize(); ++i)
    if (KXFieldValue(wFieldID, records.GetAt(i)) == value) return i;
  return -1;
}
int KXSoftRecSet::FindRecordByInt32(WORD wFieldID, long nValue, KXRecArray& records) {
  for (int i = 0; i < records.GetSize(); ++i)
    if (KXFieldValue(wFieldID, records.GetAt(i)).GetInt32() == nValue) return i;
  return -1;
}
// Compares the bytes exactly with strcmp, whereas FindRecord compares texts with lstrcmpA, which
// follows the user's locale.
int KXSoftRecSet::FindRecordByText(WORD wFieldID, CString text, KXRecArray& records) {
  for (int i = 0; i < records.GetSize(); ++i)
    if (std::strcmp(KXFieldValue(wFieldID, records.GetAt(i)).GetText(), text) == 0) return i;
  return -1;
}
int KXSoftRecSet::FindRecordByStringID(WORD wFieldID, WORD wStringID, KXRecArray& records) {
  // The type check below looks at the first record, so an empty list has to leave here. That one
  // record speaks for the whole list.
  if (records.GetSize() == 0) return -1;
  if (records.GetAt(0)->GetFieldType(wFieldID) != NT_TEXT) return -1;
  return FindRecordByText(wFieldID, KXLoadSoftString(wStringID), records);
}
