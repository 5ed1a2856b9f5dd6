/*
 * Provides editable views of a record set and writes them back on request. A view lists the
 * records, makes a working copy when GetAt asks for one, and leaves the initial array alone until
 * CommitChanges. Two vectors run in parallel, the records and their cached copies, so an insertion
 * or removal in one must be matched in the other. The sorted view adds an index of positions and
 * leaves the order of the records unchanged.
 */
#include <softdlg/softrec.h>

#include <algorithm>
#include <set>
#include <vector>

// A record that Add made. It belongs to the views until a commit hands it
// to the record-set field; a record added and never committed goes with the
// last view that holds it.
struct KXAddedRecord {
  KXSoftRec* pRec = nullptr;
  bool bCommitted = false;
  ~KXAddedRecord() {
    // After a commit the record set holds this pointer, and deleting the record here would leave
    // it dangling.
    if (!bCommitted) delete pRec;
  }
};

KXRecArray::KXRecArray(KXObArray* pInitial) : m_pObArrayInitial(pInitial) {
  // Without an initial array the view is empty; it can still take records through Add, but
  // CommitChanges refuses it.
  if (pInitial == nullptr) return;
  for (int i = 0; i < pInitial->GetSize(); ++i) {
    auto* r = dynamic_cast<KXSoftRec*>(pInitial->GetAt(i));
    SOFT_CHECK(r != nullptr, "element %d of a record set is not a record", i);
    m_Records.push_back(r);
  }
  m_CopyAt.assign(m_Records.size(), nullptr);
}

// Copies pointers, not records. Working copies that exist now are shared, so an edit through one
// view shows in the other; a copy made later belongs to one view only.
KXRecArray::KXRecArray(const KXRecArray& other)
    : KXObject(), m_pObArrayInitial(other.m_pObArrayInitial), m_Records(other.m_Records), m_Copies(other.m_Copies),
      m_CopyAt(other.m_CopyAt), m_Added(other.m_Added) {}

void KXRecArray::Swap(KXRecArray& other) {
  std::swap(m_pObArrayInitial, other.m_pObArrayInitial);
  m_Records.swap(other.m_Records);
  m_Copies.swap(other.m_Copies);
  m_CopyAt.swap(other.m_CopyAt);
  m_Added.swap(other.m_Added);
}

KXRecArray& KXRecArray::operator=(const KXRecArray& other) {
  if (this == &other) return *this;
  // The copy is built before anything is swapped, so an exception leaves this view as it was. The
  // old contents go away with the local object.
  KXRecArray copy(other);
  Swap(copy);
  return *this;
}

KXSoftRec* KXRecArray::GetRecord(int nIndex) const {
  SOFT_CHECK(nIndex >= 0 && nIndex < GetSize(), "record %d of %d asked for", nIndex, GetSize());
  return m_Records[static_cast<size_t>(nIndex)];
}

KXSoftRec* KXRecArray::Peek(int nIndex) const {
  KXSoftRec* r = GetRecord(nIndex);
  if (KXSoftRec* known = m_CopyAt[static_cast<size_t>(nIndex)]) return known;
  auto found = m_Copies.find(r);
  return found != m_Copies.end() ? found->second.get() : r;
}

KXSoftRec* KXRecArray::GetAt(int nIndex) {
  KXSoftRec* r = GetRecord(nIndex);
  if (KXSoftRec* known = m_CopyAt[static_cast<size_t>(nIndex)]) return known;
  // A record listed twice has a single working copy: after GetAt(0), GetAt(1) on the same record
  // finds it in the map and notes it at index 1.
  auto found = m_Copies.find(r);
  if (found != m_Copies.end()) return m_CopyAt[static_cast<size_t>(nIndex)] = found->second.get();
  KXSoftRec* copy = KXSoftRec::Create(r->GetID(), 0);
  if (copy == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  // Held before Assign runs, so the copy is freed if Assign throws.
  std::shared_ptr<KXSoftRec> held(copy);
  copy->Assign(*r);
  m_Copies.emplace(r, held);
  m_CopyAt[static_cast<size_t>(nIndex)] = copy;
  return copy;
}

void KXRecArray::RemoveAt(int nIndex) {
  // Fetched first because it checks the index and because the pointer is still needed as the map
  // key once the entry is gone.
  KXSoftRec* r = GetRecord(nIndex);
  m_Records.erase(m_Records.begin() + nIndex);
  m_CopyAt.erase(m_CopyAt.begin() + nIndex);
  m_Copies.erase(r);
}

int KXRecArray::Add(const KXSoftRec& rec) {
  KXSoftRec* n = KXSoftRec::Create(rec.GetID(), 1);
  SOFT_CHECK(n != nullptr, "records of type %u cannot be added to a list", rec.GetID());
  auto holder = std::make_shared<KXAddedRecord>();
  // The holder takes the record before Assign, so a failure there cannot leak it.
  holder->pRec = n;
  m_Added.push_back(holder);
  n->Assign(rec);
  m_Records.push_back(n);
  m_CopyAt.push_back(nullptr);
  return GetSize() - 1;
}

// Say the set is A, B; A was opened with GetAt, B removed and C added. A is assigned from its copy
// and committed, B's linked object is deleted, C's is created, and the array becomes A, C. A
// failed step only turns the result to FALSE: the rest still runs and the array is still
// rewritten.
BOOL KXRecArray::CommitChanges() {
  SOFT_CHECK(m_pObArrayInitial != nullptr, "a view without a record set cannot be committed");
  std::set<KXSoftRec*> initial, current(m_Records.begin(), m_Records.end()), copied;
  for (int i = 0; i < m_pObArrayInitial->GetSize(); ++i) initial.insert(static_cast<KXSoftRec*>(m_pObArrayInitial->GetAt(i)));
  BOOL ok = TRUE;
  // Must come first, so that Commit and CreateLinkedObject see the edited values.
  for (auto& c : m_Copies) {
    c.first->Assign(*c.second);
    copied.insert(c.first);
  }
  for (KXSoftRec* r : current)
    if (initial.count(r) && copied.count(r) && !r->Commit()) ok = FALSE;
  for (KXSoftRec* r : initial) {
    if (current.count(r)) continue;
    if (auto* link = dynamic_cast<KXSoftRecDataLink*>(r))
      if (link->DeleteLinkedObject() != 1) ok = FALSE;
  }
  for (KXSoftRec* r : current) {
    if (initial.count(r)) continue;
    if (auto* link = dynamic_cast<KXSoftRecDataLink*>(r))
      if (link->CreateLinkedObject() != 1) ok = FALSE;
  }
  // Pointers obtained from GetAt before the commit may be dead from here on.
  m_Copies.clear();
  m_CopyAt.assign(m_Records.size(), nullptr);
  m_pObArrayInitial->RemoveAll();
  for (KXSoftRec* r : m_Records)
    if (!m_pObArrayInitial->Add(r)) throw KXXMem(0, __FILE__, __LINE__);
  // The added records now belong to the record set.
  for (auto& a : m_Added)
    if (current.count(a->pRec)) a->bCommitted = true;
  return ok;
}

// ---- sorted arrays --------------------------------------------------------------------

KXSortRecArray::~KXSortRecArray() { delete m_pSortedIndex; }

int KXSortRecArray::GetSortedIndex(int nSortedPos) const {
  SOFT_CHECK(nSortedPos >= 0 && nSortedPos < GetSize(), "sorted position %d of %d asked for", nSortedPos, GetSize());
  if (m_pSortedIndex == nullptr) return nSortedPos;
  // Catches records added since the last sort: with 3 sorted and a fourth added, position 3 fails
  // until Sort runs again.
  SOFT_CHECK(nSortedPos < m_pSortedIndex->GetSize(), "sorted position %d was not sorted", nSortedPos);
  int index = m_pSortedIndex->GetAt(nSortedPos);
  SOFT_CHECK(index < GetSize(), "sorted position %d names a removed record", nSortedPos);
  return index;
}

// Hides the base method, which is not virtual: through a KXRecArray reference the index means the
// unsorted position.
KXSoftRec* KXSortRecArray::GetAt(int nSortedPos) { return KXRecArray::GetAt(GetSortedIndex(nSortedPos)); }

void KXSortRecArray::Sort(WORD wFieldID, int nAscending) {
  int n = GetSize();
  // Positions are stored as WORD, whose largest value 65535 still covers 0x10000 records.
  SOFT_CHECK(n <= 0x10000, "%d records are too many to sort", n);
  // The index is built for the records present; a list that has grown or
  // shrunk since gets a fresh one.
  if (m_pSortedIndex != nullptr && m_pSortedIndex->GetSize() != n) {
    delete m_pSortedIndex;
    m_pSortedIndex = nullptr;
  }
  if (m_pSortedIndex == nullptr) {
    m_pSortedIndex = new KXWordArray();
    for (int i = 0; i < n; ++i) m_pSortedIndex->Add(static_cast<WORD>(i));
  }
  std::vector<WORD> order(static_cast<size_t>(n));
  std::vector<KXFieldValue> values;
  values.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Sorting starts from the previous order, so records equal in this field keep the order of the
    // last sort. The values are stored by record index instead, and Peek reads edits without
    // making copies.
    order[static_cast<size_t>(i)] = m_pSortedIndex->GetAt(i);
    values.emplace_back(wFieldID, Peek(i));
  }
  // Descending is the exact reverse of the ascending order, equal records
  // included.
  std::stable_sort(order.begin(), order.end(), [&](WORD a, WORD b) { return values[a] < values[b]; });
  // Keys 5, 5, 3 give 2, 0, 1 ascending and 1, 0, 2 descending.
  if (!nAscending) std::reverse(order.begin(), order.end());
  for (int i = 0; i < n; ++i) m_pSortedIndex->SetAt(i, order[static_cast<size_t>(i)]);}
