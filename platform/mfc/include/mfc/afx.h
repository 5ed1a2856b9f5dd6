// The framework's core: the root object class with run-time class records,
// module states, exceptions and the object containers (lists and maps of
// object and plain pointers, the growable array). Everything is in namespace
// mfc and brought into the global namespace here.
#pragma once
#include <mfc/afxstr.h>

#include <windows.h>

#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mfc {

class CObject;
class CArchive;
class CDumpContext;
class CWinApp;

// A class's run-time record: its name, size, maker and base.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* (*m_pfnGetBaseClass)();
  // A new object of the class, or null when it cannot be made dynamically.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  static CRuntimeClass classCObject;
  static CRuntimeClass* _GetBaseClass() { return nullptr; }
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;
  BOOL IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                  \
 public:                                             \
  static ::mfc::CRuntimeClass class##class_name;     \
  static ::mfc::CRuntimeClass* _GetBaseClass();      \
  ::mfc::CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static ::mfc::CObject* CreateObject();

#define MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                                        \
  ::mfc::CRuntimeClass* class_name::_GetBaseClass() { return RUNTIME_CLASS(base_class_name); }               \
  ::mfc::CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)), 0xFFFF, pfnNew, \
                                                        &class_name::_GetBaseClass};                          \
  ::mfc::CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                   \
  ::mfc::CObject* class_name::CreateObject() { return new class_name; } \
  MFC_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

// --- exceptions ----------------------------------------------------------------

class CException : public CObject {
 public:
  // Deletes an exception caught by pointer.
  void Delete() { delete this; }
};
// Thrown by a failed data exchange after the user has been told.
class CUserException : public CException {};
class CMemoryException : public CException {};
[[noreturn]] void AfxThrowUserException();

// --- module states ---------------------------------------------------------------

// The state of one module (the program or a library): its application object,
// its instance and the module its resources are looked up in first.
struct AFX_MODULE_STATE {
  CWinApp* m_pCurrentWinApp = nullptr;
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  LPCSTR m_lpszCurrentAppName = nullptr;
  BOOL m_bDLL = FALSE;
  // Set by the module's own part of the framework: runs the application's
  // InitInstance once, the first time the state is entered, and its
  // ExitInstance when the module goes away.
  void (*m_pfnStartApp)() = nullptr;
  bool m_bAppStarted = false;
};

// The state in effect on this thread: the one the innermost
// AFX_MAINTAIN_STATE2 set, else the process's (the main program's).
AFX_MODULE_STATE* AfxGetModuleState();
// The process's state: the main program's when it has one.
AFX_MODULE_STATE* AfxGetProcessModuleState();
void AfxSetProcessModuleState(AFX_MODULE_STATE* s);
// Defined in each module by the framework's module part (mfc_module, linked
// into every program and library built on the framework): that module's own
// state.
AFX_MODULE_STATE* AfxGetStaticModuleState() __attribute__((visibility("hidden")));

// Switches the thread to a module's state for the guard's lifetime.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* s);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  AFX_MODULE_STATE* old_;
};
#define AFX_MANAGE_STATE(p) ::mfc::AFX_MAINTAIN_STATE2 _ctlState(p)

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE h);

// Extension libraries: their resources join the resource chain.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& m, HMODULE h);
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& m, BOOL all = FALSE);

class CDynLinkLibrary : public CObject {
 public:
  // Joins the library's resources to the chain for the object's lifetime.
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& m);
  ~CDynLinkLibrary() override;
  HMODULE m_hModule;
  HMODULE m_hResource;
};

// The module whose resources hold `name` of `type`: the current module's
// resource module, then every extension library in the order they joined,
// then the main program; the current resource module when none has it.
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
// The same for string `id`.
HINSTANCE AfxFindStringResourceHandle(UINT id);

// --- containers ------------------------------------------------------------------

struct __POSITION {};
typedef __POSITION* POSITION;

namespace detail {
// A list of pointers; POSITION is the address of an element's node.
template <class T>
class PtrList {
 public:
  explicit PtrList(INT_PTR = 10) {}
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  INT_PTR GetCount() const { return INT_PTR(items_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return items_.empty(); }
  T& GetHead() { return items_.front(); }
  T GetHead() const { return items_.front(); }
  T& GetTail() { return items_.back(); }
  T GetTail() const { return items_.back(); }
  T RemoveHead() {
    T v = items_.front();
    items_.pop_front();
    return v;
  }
  T RemoveTail() {
    T v = items_.back();
    items_.pop_back();
    return v;
  }
  POSITION AddHead(T v) { return Pos(items_.insert(items_.begin(), v)); }
  POSITION AddTail(T v) { return Pos(items_.insert(items_.end(), v)); }
  void RemoveAll() { items_.clear(); }
  POSITION GetHeadPosition() const { return items_.empty() ? nullptr : Pos(items_.begin()); }
  POSITION GetTailPosition() const { return items_.empty() ? nullptr : Pos(std::prev(items_.end())); }
  T& GetNext(POSITION& p) {
    auto it = It(p);
    T& v = *it;
    ++it;
    p = it == items_.end() ? nullptr : Pos(it);
    return v;
  }
  T& GetPrev(POSITION& p) {
    auto it = It(p);
    T& v = *it;
    p = it == items_.begin() ? nullptr : Pos(std::prev(it));
    return v;
  }
  T& GetAt(POSITION p) { return *It(p); }
  void SetAt(POSITION p, T v) { *It(p) = v; }
  void RemoveAt(POSITION p) { items_.erase(It(p)); }
  POSITION InsertBefore(POSITION p, T v) { return Pos(items_.insert(p ? It(p) : items_.begin(), v)); }
  POSITION InsertAfter(POSITION p, T v) { return Pos(items_.insert(p ? std::next(It(p)) : items_.end(), v)); }
  // The first element equal to v after `after` (null: from the head).
  POSITION Find(T v, POSITION after = nullptr) const {
    auto it = after ? std::next(It(after)) : items_.begin();
    for (; it != items_.end(); ++it)
      if (*it == v) return Pos(it);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR i) const {
    if (i < 0 || i >= GetCount()) return nullptr;
    auto it = items_.begin();
    std::advance(it, i);
    return Pos(it);
  }

 private:
  using Items = std::list<T>;
  // A node is found again by its element's address.
  static POSITION Pos(typename Items::const_iterator it) {
    return reinterpret_cast<POSITION>(const_cast<T*>(&*it));
  }
  typename Items::iterator It(POSITION p) const {
    auto& items = const_cast<Items&>(items_);
    for (auto it = items.begin(); it != items.end(); ++it)
      if (reinterpret_cast<POSITION>(&*it) == p) return it;
    return items.end();
  }
  Items items_;
};

// A map from text keys; iteration follows insertion order. POSITION is the
// address of an entry.
template <class V>
class StringMap {
 public:
  explicit StringMap(INT_PTR = 10) {}
  StringMap(const StringMap&) = delete;
  StringMap& operator=(const StringMap&) = delete;
  INT_PTR GetCount() const { return INT_PTR(entries_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return entries_.empty(); }
  BOOL Lookup(LPCSTR key, V& out) const {
    auto it = index_.find(key ? key : "");
    if (it == index_.end()) return FALSE;
    out = it->second->second;
    return TRUE;
  }
  V& operator[](LPCSTR key) {
    std::string k = key ? key : "";
    auto it = index_.find(k);
    if (it != index_.end()) return it->second->second;
    entries_.emplace_back(k, V{});
    index_[k] = std::prev(entries_.end());
    return entries_.back().second;
  }
  void SetAt(LPCSTR key, V v) { (*this)[key] = v; }
  BOOL RemoveKey(LPCSTR key) {
    auto it = index_.find(key ? key : "");
    if (it == index_.end()) return FALSE;
    entries_.erase(it->second);
    index_.erase(it);
    return TRUE;
  }
  void RemoveAll() {
    entries_.clear();
    index_.clear();
  }
  POSITION GetStartPosition() const {
    return entries_.empty() ? nullptr : reinterpret_cast<POSITION>(const_cast<Entry*>(&entries_.front()));
  }
  void GetNextAssoc(POSITION& p, CString& key, V& value) const {
    auto* e = reinterpret_cast<Entry*>(p);
    key = e->first.c_str();
    value = e->second;
    auto it = std::next(index_.at(e->first));
    p = it == entries_.end() ? nullptr : reinterpret_cast<POSITION>(const_cast<Entry*>(&*it));
  }

 private:
  using Entry = std::pair<std::string, V>;
  std::list<Entry> entries_;
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};
}  // namespace detail

// Lists of object and plain pointers; they never own what they point to.
class CObList : public CObject, public detail::PtrList<CObject*> {
 public:
  explicit CObList(INT_PTR blockSize = 10) : PtrList(blockSize) {}
};
class CPtrList : public CObject, public detail::PtrList<void*> {
 public:
  explicit CPtrList(INT_PTR blockSize = 10) : PtrList(blockSize) {}
};
class CStringList : public CObject, public detail::PtrList<CString> {
 public:
  explicit CStringList(INT_PTR blockSize = 10) : PtrList(blockSize) {}
};
class CMapStringToPtr : public CObject, public detail::StringMap<void*> {
 public:
  explicit CMapStringToPtr(INT_PTR blockSize = 10) : StringMap(blockSize) {}
};
class CMapStringToOb : public CObject, public detail::StringMap<CObject*> {
 public:
  explicit CMapStringToOb(INT_PTR blockSize = 10) : StringMap(blockSize) {}
};
class CMapStringToString : public CObject, public detail::StringMap<CString> {
 public:
  explicit CMapStringToString(INT_PTR blockSize = 10) : StringMap(blockSize) {}
};

// A growable array of values; SetSize's grow-by is the step its storage grows.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  INT_PTR GetSize() const { return INT_PTR(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return v_.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  void SetSize(INT_PTR n, INT_PTR growBy = -1) {
    if (growBy > 0) grow_ = growBy;
    Reserve(n < 0 ? 0 : size_t(n));
    v_.resize(n < 0 ? 0 : size_t(n));
  }
  void RemoveAll() { v_.clear(); }
  const TYPE& GetAt(INT_PTR i) const { return v_.at(size_t(i)); }
  TYPE& GetAt(INT_PTR i) { return v_.at(size_t(i)); }
  TYPE& ElementAt(INT_PTR i) { return v_.at(size_t(i)); }
  void SetAt(INT_PTR i, ARG_TYPE x) { v_.at(size_t(i)) = x; }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return GetAt(i); }
  INT_PTR Add(ARG_TYPE x) {
    Reserve(v_.size() + 1);
    v_.push_back(x);
    return GetSize() - 1;
  }
  void InsertAt(INT_PTR i, ARG_TYPE x, INT_PTR count = 1) {
    Reserve(v_.size() + size_t(count));
    v_.insert(v_.begin() + i, size_t(count), x);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) { v_.erase(v_.begin() + i, v_.begin() + i + count); }
  TYPE* GetData() { return v_.data(); }
  const TYPE* GetData() const { return v_.data(); }

 private:
  void Reserve(size_t n) {
    if (n <= v_.capacity()) return;
    size_t step = grow_ > 0 ? size_t(grow_) : (v_.size() < 4 ? 4 : v_.size() / 2);
    size_t cap = v_.capacity();
    while (cap < n) cap += step;
    v_.reserve(cap);
  }
  std::vector<TYPE> v_;
  INT_PTR grow_ = 0;
};
class CStringArray : public CArray<CString, LPCSTR> {};

}  // namespace mfc

using mfc::AFX_EXTENSION_MODULE;
using mfc::AFX_MAINTAIN_STATE2;
using mfc::AFX_MODULE_STATE;
using mfc::AfxFindResourceHandle;
using mfc::AfxFindStringResourceHandle;
using mfc::AfxGetInstanceHandle;
using mfc::AfxGetModuleState;
using mfc::AfxGetResourceHandle;
using mfc::AfxGetStaticModuleState;
using mfc::AfxInitExtensionModule;
using mfc::AfxSetResourceHandle;
using mfc::AfxTermExtensionModule;
using mfc::AfxThrowUserException;
using mfc::CArray;
using mfc::CDynLinkLibrary;
using mfc::CException;
using mfc::CMapStringToOb;
using mfc::CMapStringToPtr;
using mfc::CMapStringToString;
using mfc::CMemoryException;
using mfc::CObject;
using mfc::CObList;
using mfc::CPtrList;
using mfc::CRuntimeClass;
using mfc::CString;
using mfc::CStringArray;
using mfc::CStringList;
using mfc::CUserException;
using mfc::POSITION;
