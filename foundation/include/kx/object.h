// KXObject, the root of the foundation's classes, and the small containers
// of object pointers and 16-bit words built on it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <new>
#include <windows.h>

#include <kx/cstring.h>

class KXObject {
 public:
  KXObject() = default;
  KXObject(const KXObject& other);  // a programming error (asserted)
  KXObject& operator=(const KXObject&) = default;
  virtual ~KXObject();
  virtual void Reserved() {}
  // Exists for containers that compare elements; a programming error.
  BOOL operator==(const KXObject& other) const;
};

// The growable vector under the arrays: lower bound 0, 11 initial slots,
// growth in steps of 2 at least (see Grow). Unused slots hold zero.
template <class T>
class KXVectorImp {
 public:
  explicit KXVectorImp(int nInitial = 11, int nDelta = 2) : m_nDelta(nDelta) { Resize(nInitial); }
  ~KXVectorImp() { delete[] m_pData; }
  KXVectorImp(const KXVectorImp&) = delete;
  KXVectorImp& operator=(const KXVectorImp&) = delete;

  int Count() const { return m_nCount; }
  int Capacity() const { return m_nCapacity; }
  T& operator[](int i) { return m_pData[i]; }
  const T& operator[](int i) const { return m_pData[i]; }

  // Inserts t before index i (i may lie past the end: the gap is zero).
  // Returns 0 when the vector cannot grow.
  int AddAt(const T& t, int i) {
    if (i < 0) return 0;
    if (i >= m_nCapacity && !Grow(static_cast<long long>(i) + 1)) return 0;
    if (m_nCount >= m_nCapacity && !Grow(static_cast<long long>(m_nCapacity) + 1)) return 0;
    if (i > m_nCount) m_nCount = i;
    for (int j = m_nCount; j > i; --j) m_pData[j] = m_pData[j - 1];
    m_pData[i] = t;
    ++m_nCount;
    return 1;
  }
  // Takes out the element at i; the later ones move down one place.
  void Detach(int i) {
    if (i < 0 || i >= m_nCount) return;
    for (int j = i; j < m_nCount - 1; ++j) m_pData[j] = m_pData[j + 1];
    --m_nCount;
    m_pData[m_nCount] = T();
  }
  void Flush() {
    for (int j = 0; j < m_nCount; ++j) m_pData[j] = T();
    m_nCount = 0;
  }

 private:
  T* m_pData = nullptr;
  int m_nCount = 0;
  int m_nCapacity = 0;
  int m_nDelta;

  // The new capacity is the old one plus the shortfall rounded up to a
  // multiple of the growth step; from kGeometricFrom slots on, plus half the
  // old capacity (rounded up the same way) when that is more. Small vectors
  // grow by the step, as they always have, and long ones geometrically, so
  // that appending stays amortised constant time (a fixed step copied the
  // whole vector every few appends).
  static constexpr int kGeometricFrom = 16;
  bool Grow(long long nNeeded) {
    if (nNeeded <= m_nCapacity) return true;
    const long long step = m_nDelta > 0 ? m_nDelta : 1;
    long long shortfall = nNeeded - m_nCapacity;
    if (m_nCapacity >= kGeometricFrom) shortfall = std::max(shortfall, static_cast<long long>(m_nCapacity) / 2);
    shortfall = (shortfall + step - 1) / step * step;
    long long nNew = m_nCapacity + shortfall;
    if (nNew > kMaxCapacity) nNew = std::max<long long>(nNeeded, kMaxCapacity);
    if (nNew > kMaxCapacity) return false;
    return Resize(static_cast<int>(nNew));
  }
  static constexpr long long kMaxCapacity = 0x3fffffff;
  bool Resize(int nNew) {
    T* p = new (std::nothrow) T[static_cast<size_t>(nNew)]();
    if (p == nullptr) return false;
    for (int j = 0; j < m_nCount; ++j) p[j] = m_pData[j];
    delete[] m_pData;
    m_pData = p;
    m_nCapacity = nNew;
    return true;
  }
};

// Array of object pointers; it never deletes its elements.
class KXObArray : public KXObject {
 public:
  KXObArray();
  ~KXObArray() override;
  KXObArray(const KXObArray&) = delete;
  KXObArray& operator=(const KXObArray&) = delete;

  int GetSize() const;
  KXObject* GetAt(int nIndex) const;           // null for a bad index
  KXObject* SetAt(int nIndex, KXObject* pObj);  // returns pObj; null for a bad index
  int Add(KXObject* pObj);                      // nonzero on success
  int InsertAt(int nIndex, KXObject* pObj);
  int InsertAt(int nIndex, KXObject* pObj, int nCount);
  void RemoveAt(int nIndex, int nCount = 1);
  void RemoveAll();
  int GetCapacity() const;

 protected:
  KXVectorImp<KXObject*>* m_pArray;
};

// First-in first-out queue on KXObArray.
class KXObQueue : public KXObArray {
 public:
  KXObQueue();
  void AddTail(KXObject* pObj);
  KXObject* RemoveHead();  // null when empty (asserted)
  BOOL IsEmpty() const { return m_nLast < 0; }

 private:
  int m_nLast;
};

// Array of 16-bit words.
class KXWordArray : public KXObject {
 public:
  KXWordArray();
  ~KXWordArray() override;
  KXWordArray(const KXWordArray&) = delete;
  KXWordArray& operator=(const KXWordArray&) = delete;

  int GetSize() const;
  WORD GetAt(int nIndex) const;  // 0 for a bad index
  void SetAt(int nIndex, WORD w);
  int InsertAt(int nIndex, WORD w);  // past the end: the gap is filled with 0
  int InsertAt(int nIndex, WORD w, int nCount);
  int Add(WORD w);
  void RemoveAt(int nIndex, int nCount = 1);
  int GetCapacity() const;

 private:
  KXVectorImp<WORD>* m_pArray;
};

// Map from a 16-bit key to an object pointer: pairs in insertion order,
// searched linearly. The map owns its pairs, never the values. A position
// is a 1-based pair number; 0 means none.
class KXMapWordToOb : public KXObArray {
 public:
  class ImplPair : public KXObject {
   public:
    ImplPair(WORD k, KXObject* v) : key(k), value(v) {}
    WORD key;
    KXObject* value;
  };

  explicit KXMapWordToOb(int nHashSize = 17);  // the size is not used
  ~KXMapWordToOb() override;

  int GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return GetSize() == 0; }
  BOOL Lookup(WORD key, KXObject*& rValue) const;
  void SetAt(WORD key, KXObject* newValue);
  BOOL RemoveKey(WORD key);
  void RemoveAll();
  int GetStartPosition() const { return GetSize() > 0 ? 1 : 0; }
  void GetNextAssoc(int& rPosition, WORD& rKey, KXObject*& rValue) const;

 private:
  int IndexOf(WORD key) const;
};

// A sample object holding one string.
class KXTestObject : public KXObject {
 public:
  explicit KXTestObject(const CString& s) : m_str(s) {}
  CString GetString() const { return m_str; }

 private:
  CString m_str;
};

// One clipboard item, 279 bytes with a fixed layout (it crosses from the
// model library to the designer).
#pragma pack(push, 1)
struct TClipInfo {
  char Name[128];
  int16_t Kind;
  int16_t PageLocal;
  int16_t Dependent;
  int16_t Skip;
  int16_t UseExisting;
  char NewName[128];
  int32_t Scope;
  int32_t Reserved;
  int32_t SentenceNumber;
  uint8_t Flag;

  TClipInfo(const char* name, int16_t kind, int16_t dependent, const char* newName,
            int32_t sentenceNumber, int32_t scope, int32_t reserved);
  bool operator==(const TClipInfo& other) const;
};
#pragma pack(pop)
static_assert(sizeof(TClipInfo) == 279, "TClipInfo is 279 bytes");
