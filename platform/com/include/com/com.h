// The COM subset the client and login libraries call: HRESULT values, GUIDs,
// IUnknown and IDispatch, BSTR, VARIANT, the thread's error information, and
// in-process activation by programmatic identifier.
//
// Activation: CLSIDFromProgID finds a class that an in-process server module
// registered with CoRegisterInprocClass (below). A programmatic identifier not yet registered is
// looked up in the table of known in-process server modules ("Wendrel." ->
// libwendrel.so); the module is loaded once from the folder of this library
// (or $CORVALA_COM_PATH) and registers its classes when it loads.
//
// Texts: OLECHAR is wchar_t, so wide literals and the C wide-text functions
// work on BSTRs. A BSTR is allocated with its length in front and a zero
// after it; SysFreeString(nullptr) is allowed.
//
// Interfaces derive from IDispatch; their operations stand in the order the
// callers count (three IUnknown slots, four IDispatch slots, then the
// interface's own). Objects are reference counted; Release of the last
// reference deletes the object.
#pragma once
#include <win/types.h>

#include <cstdint>
#include <cstring>

typedef wchar_t OLECHAR;
typedef OLECHAR* BSTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* LPOLESTR;
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;
typedef LONG DISPID;
typedef DWORD LCID;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#ifndef S_OK
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#endif
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x)&0x0000FFFF) | 0x80070000))

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL 0x17
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
extern const GUID GUID_NULL;

// "{8-4-4-4-12}" and back; false for anything else.
bool ComGuidFromString(const char* text, GUID* out);
void ComGuidToString(REFGUID id, char out[39]);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
 protected:
  ~IUnknown() = default;
};
extern const IID IID_IUnknown;

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, UINT* argErr) = 0;
 protected:
  ~IDispatch() = default;
};
extern const IID IID_IDispatch;

// ---- BSTR
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be null: zeros
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
// Texts of this system are Windows-1252; these convert a narrow text to a
// new BSTR and back (the caller frees the BSTR; the narrow form is returned).
BSTR ComBstrFromAnsi(const char* text);
// The narrow (Windows-1252) form of a wide text; characters outside the code
// page become '?'. A null text gives an empty one.
#include <string>
std::string ComAnsiFromWide(const OLECHAR* text);

// ---- VARIANT
enum VARENUM : VARTYPE {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9,
  VT_ERROR = 10, VT_BOOL = 11, VT_UNKNOWN = 13, VT_UI2 = 18, VT_UI4 = 19, VT_INT = 22,
};
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONG lVal;
    SHORT iVal;
    USHORT uiVal;
    ULONG ulVal;
    INT intVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};
typedef VARIANT VARIANTARG;
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);                       // frees a BSTR, releases an object
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);  // deep copy

// ---- error information of the calling thread
struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* file) = 0;
  virtual HRESULT GetHelpContext(DWORD* context) = 0;
 protected:
  ~IErrorInfo() = default;
};
extern const IID IID_IErrorInfo;
// Takes the thread's error information (S_FALSE and null when there is none)
// and clears it, as the caller now owns the reference.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
// Replaces the thread's error information (null clears it); adds a reference.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// A new error information object with this source and description, set for
// the thread; returns `hr` so that a component can `return ComSetError(...)`.
HRESULT ComSetError(HRESULT hr, const wchar_t* source, const wchar_t* description);

// ---- activation
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize();
HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*);
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// A class factory of an in-process server: makes a new object and asks it for
// the interface (the object's reference is then the caller's).
typedef HRESULT (*ComCreateFn)(REFIID riid, void** ppv);
// Registers an in-process class under a programmatic identifier; a later
// registration of the same identifier replaces the earlier one.
void CoRegisterInprocClass(const wchar_t* progId, REFCLSID clsid, ComCreateFn create);

// ---- a reference-counted base for the objects of in-process servers:
// derive from ComObject<Self, Interface>, list the interface ids in
// Supports(), and implement the interface's own operations.
#include <atomic>
#include <new>
template <class Self, class Iface>
class ComObject : public Iface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || static_cast<Self*>(this)->Supports(riid)) {
      *ppv = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** p) override {
    if (p) *p = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Makes a new object and hands out the requested interface.
  template <class... A>
  static HRESULT CreateInstance(REFIID riid, void** ppv, A&&... args) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    Self* obj = new (std::nothrow) Self(static_cast<A&&>(args)...);
    if (!obj) return E_OUTOFMEMORY;
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  }
 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
 private:
  std::atomic<ULONG> refs_{0};
};
