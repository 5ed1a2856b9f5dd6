/*
 * Implements arrays of object pointers and of words over KXVectorImp, and builds a queue and a
 * word-keyed map on the pointer array. Index checks come twice, as an assertion and as a plain
 * test, because an assertion handler may return; the plain test then makes the call a harmless
 * no-op or gives null or 0. The map stores each entry as a heap-allocated pair inside the array
 * and deletes the pair when it goes. TClipInfo is a separate record with its own rule for
 * equality.
 */
#include <kx/object.h>

#include <corvala/textcopy.h>

#include <cstring>

#include <kx/kxassert.h>

KXObject::KXObject(const KXObject&) { KX_ASSERT(!"KXObject is not copied"); }

KXObject::~KXObject() = default;

BOOL KXObject::operator==(const KXObject&) const {
  KX_ASSERT(!"KXObject is not compared");
  return TRUE;
}

// ---------------------------------------------------------------------------
// KXObArray

KXObArray::KXObArray() : m_pArray(new KXVectorImp<KXObject*>(11, 2)) {}

KXObArray::~KXObArray() {
  KX_ASSERT(m_pArray != nullptr);
  delete m_pArray;
}

int KXObArray::GetSize() const { return m_pArray->Count(); }

int KXObArray::GetCapacity() const { return m_pArray->Capacity(); }

// Null means a bad index or a stored null pointer; compare with GetSize() to tell them apart.
KXObject* KXObArray::GetAt(int nIndex) const {
  KX_ASSERT(nIndex >= 0 && nIndex < GetSize());
  if (nIndex < 0 || nIndex >= GetSize()) return nullptr;
  return (*m_pArray)[nIndex];
}

// Replaces an existing element and does not grow the array; the pointer that was there is
// overwritten, not deleted.
KXObject* KXObArray::SetAt(int nIndex, KXObject* pObj) {
  KX_ASSERT(nIndex >= 0 && nIndex < GetSize());
  if (nIndex < 0 || nIndex >= GetSize()) return nullptr;
  (*m_pArray)[nIndex] = pObj;
  return pObj;
}

// Appends by inserting at the current size. The result is AddAt's, which callers here test as
// success.
int KXObArray::Add(KXObject* pObj) { return m_pArray->AddAt(pObj, GetSize()); }

int KXObArray::InsertAt(int nIndex, KXObject* pObj) {
  KX_ASSERT(nIndex >= 0);
  return m_pArray->AddAt(pObj, nIndex);
}

int KXObArray::InsertAt(int nIndex, KXObject* pObj, int nCount) {
  KX_ASSERT(nIndex >= 0 && nCount > 0);
  if (nIndex < 0 || nCount <= 0) return 0;
  // Equal copies can all go in at the same index. A failure midway returns 0 but leaves the copies
  // already inserted.
  for (int i = 0; i < nCount; ++i)
    if (!m_pArray->AddAt(pObj, nIndex)) return 0;
  return 1;
}

void KXObArray::RemoveAt(int nIndex, int nCount) {
  KX_ASSERT(nIndex >= 0 && nCount > 0 && nIndex < GetSize() &&
            static_cast<long long>(nIndex) + nCount - 1 < GetSize());
  // All or nothing: a range that runs past the end removes no element. The sum is made in long
  // long so that a huge nCount cannot overflow.
  if (nIndex < 0 || nCount <= 0 || static_cast<long long>(nIndex) + nCount > GetSize()) return;
  // The index stays the same because later elements move down: RemoveAt(2, 3) takes the old
  // elements 2, 3 and 4.
  for (int i = 0; i < nCount; ++i) m_pArray->Detach(nIndex);
}

void KXObArray::RemoveAll() { m_pArray->Flush(); }

// ---------------------------------------------------------------------------
// KXObQueue

KXObQueue::KXObQueue() : m_nLast(-1) {}

// m_nLast is the index of the newest element, -1 when empty. It advances just on success, so it
// stays at GetSize() - 1 while elements come and go through the queue's own methods.
void KXObQueue::AddTail(KXObject* pObj) {
  if (InsertAt(m_nLast + 1, pObj)) ++m_nLast;
}

// Takes the oldest element, at index 0. The object itself is not deleted but handed to the caller.
KXObject* KXObQueue::RemoveHead() {
  KX_ASSERT(!IsEmpty());
  if (IsEmpty()) return nullptr;
  KXObject* pObj = GetAt(0);
  RemoveAt(0, 1);
  --m_nLast;
  return pObj;
}

// ---------------------------------------------------------------------------
// KXWordArray

KXWordArray::KXWordArray() : m_pArray(new KXVectorImp<WORD>(11, 2)) {}

KXWordArray::~KXWordArray() {
  KX_ASSERT(m_pArray != nullptr);
  delete m_pArray;
}

int KXWordArray::GetSize() const { return m_pArray->Count(); }

int KXWordArray::GetCapacity() const { return m_pArray->Capacity(); }

// A bad index gives 0, which a stored word can equal too.
WORD KXWordArray::GetAt(int nIndex) const {
  KX_ASSERT(nIndex >= 0 && nIndex < GetSize());
  if (nIndex < 0 || nIndex >= GetSize()) return 0;
  return (*m_pArray)[nIndex];
}

void KXWordArray::SetAt(int nIndex, WORD w) {
  KX_ASSERT(nIndex >= 0 && nIndex < GetSize());
  if (nIndex < 0 || nIndex >= GetSize()) return;
  (*m_pArray)[nIndex] = w;
}

int KXWordArray::InsertAt(int nIndex, WORD w) {
  KX_ASSERT(nIndex >= 0);
  return m_pArray->AddAt(w, nIndex);
}

int KXWordArray::InsertAt(int nIndex, WORD w, int nCount) {
  KX_ASSERT(nIndex >= 0 && nCount > 0);
  if (nIndex < 0 || nCount <= 0) return 0;
  for (int i = 0; i < nCount; ++i)
    if (!m_pArray->AddAt(w, nIndex)) return 0;
  return 1;
}

int KXWordArray::Add(WORD w) { return m_pArray->AddAt(w, GetSize()); }

void KXWordArray::RemoveAt(int nIndex, int nCount) {
  KX_ASSERT(nIndex >= 0 && nCount > 0 && nIndex < GetSize() &&
            static_cast<long long>(nIndex) + nCount - 1 < GetSize());
  if (nIndex < 0 || nCount <= 0 || static_cast<long long>(nIndex) + nCount > GetSize()) return;
  for (int i = 0; i < nCount; ++i) m_pArray->Detach(nIndex);
}

// ---------------------------------------------------------------------------
// KXMapWordToOb

KXMapWordToOb::KXMapWordToOb(int) {}

// The pairs must be deleted while the base array still exists.
KXMapWordToOb::~KXMapWordToOb() { RemoveAll(); }

// A linear scan. The cast relies on the array holding ImplPair objects, so nothing else may be
// added to it.
int KXMapWordToOb::IndexOf(WORD key) const {
  for (int i = 0; i < GetSize(); ++i) {
    auto* pPair = static_cast<ImplPair*>(KXObArray::GetAt(i));
    KX_ASSERT(pPair != nullptr);
    if (pPair != nullptr && pPair->key == key) return i;
  }
  return -1;
}

// rValue is left untouched when the key is missing; a stored value may be null, so test the
// result.
BOOL KXMapWordToOb::Lookup(WORD key, KXObject*& rValue) const {
  int i = IndexOf(key);
  if (i < 0) return FALSE;
  rValue = static_cast<ImplPair*>(KXObArray::GetAt(i))->value;
  return TRUE;
}

// Looking the key up first keeps keys unique. An existing pair gets the new value, and the old
// value is not deleted.
void KXMapWordToOb::SetAt(WORD key, KXObject* newValue) {
  int i = IndexOf(key);
  if (i >= 0) {
    static_cast<ImplPair*>(KXObArray::GetAt(i))->value = newValue;
    return;
  }
  auto* pPair = new ImplPair(key, newValue);
  if (!Add(pPair)) delete pPair;
}

BOOL KXMapWordToOb::RemoveKey(WORD key) {
  int i = IndexOf(key);
  if (i < 0) return FALSE;
  // Fetched before RemoveAt, after which the index refers to another pair or none.
  KXObject* pPair = KXObArray::GetAt(i);
  RemoveAt(i, 1);
  delete pPair;
  return TRUE;
}

void KXMapWordToOb::RemoveAll() {
  // Runs from the end so that a removal does not shift pairs still to be visited.
  for (int i = GetSize() - 1; i >= 0; --i) {
    KXObject* pPair = KXObArray::GetAt(i);
    RemoveAt(i, 1);
    delete pPair;
  }
}

// Positions count from 1, and 0 means the end: three pairs give 1, 2, 3, then 0. A position out of
// range becomes 0 and leaves key and value unset. Removing a key during the walk shifts later
// pairs down, so one could be skipped.
void KXMapWordToOb::GetNextAssoc(int& rPosition, WORD& rKey, KXObject*& rValue) const {
  KX_ASSERT(rPosition != 0);
  if (rPosition <= 0 || rPosition > GetSize()) {
    rPosition = 0;
    return;
  }
  auto* pPair = static_cast<ImplPair*>(KXObArray::GetAt(rPosition - 1));
  rKey = pPair->key;
  rValue = pPair->value;
  rPosition = rPosition < GetSize() ? rPosition + 1 : 0;
}

// ---------------------------------------------------------------------------
// TClipInfo

TClipInfo::TClipInfo(const char* name, int16_t kind, int16_t dependent, const char* newName,
                     int32_t sentenceNumber, int32_t scope, int32_t reserved)
    : Kind(kind),
      PageLocal(0),
      Dependent(dependent),
      Skip(0),
      UseExisting(0),
      Scope(scope),
      Reserved(reserved),
      SentenceNumber(sentenceNumber),
      Flag(0) {
  ctext::CopyBounded(Name, name);
  ctext::CopyBounded(NewName, newName);
}

// The left side's SentenceNumber decides whether Scope counts: with 3, equal names in scopes 1 and
// 2 differ; with 0 they are equal. The sizeof limit covers a name that fills its array.
bool TClipInfo::operator==(const TClipInfo& other) const {
  bool sameName = strncmp(Name, other.Name, sizeof Name) == 0;
  if (SentenceNumber > 0) return sameName && Scope == other.Scope;
  return sameName;
}
