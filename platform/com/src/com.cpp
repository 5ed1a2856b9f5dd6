// COM subset: BSTR, VARIANT, error information, activation.
#include <com/com.h>
#include <corvala/cp1252.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

// Ids are compared byte for byte, so a module and its callers have to agree on these exact values.
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// Takes exactly 38 characters: two braces, four dashes and 32 hex digits of either case. The
// length is tested before t[37] is read, and out is written only once every digit has been
// accepted.
bool ComGuidFromString(const char* t, GUID* out) {
  if (!t || !out || std::strlen(t) != 38 || t[0] != '{' || t[37] != '}') return false;
  static const int dash[] = {9, 14, 19, 24};
  for (int d : dash)
    if (t[d] != '-') return false;
  // Reads n hex digits from pos into v and fails at the first other character; "4E" gives 4 * 16 +
  // 14 = 78.
  auto hex = [&](int pos, int n, uint64_t& v) {
    v = 0;
    for (int i = 0; i < n; ++i) {
      char c = t[pos + i];
      int x = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (x < 0) return false;
      v = v * 16 + x;
    }
    return true;
  };
  uint64_t v;
  GUID g;
  if (!hex(1, 8, v)) return false;
  g.Data1 = uint32_t(v);
  if (!hex(10, 4, v)) return false;
  g.Data2 = uint16_t(v);
  if (!hex(15, 4, v)) return false;
  g.Data3 = uint16_t(v);
  // Where each byte of Data4 starts: two before the dash at 24, six after it.
  static const int pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(pos[i], 2, v)) return false;
    g.Data4[i] = uint8_t(v);
  }
  *out = g;
  return true;
}

// Writes upper-case digits; the buffer of 39 holds the 38 characters and the closing zero.
void ComGuidToString(REFGUID g, char out[39]) {
  std::snprintf(out, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
}

// ---- BSTR: a 32-bit byte count in front of the text.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Refuses lengths whose byte count would come near the 31-bit limit, before any size is
  // computed.
  if (length > (0x7FFFFFFFu / sizeof(OLECHAR)) - 16) return nullptr;
  // The block is an 8-byte count, the text and one closing zero. With a 4-byte OLECHAR, length 3
  // takes 8 + 4 * 4 = 24 bytes and stores a count of 12, which leaves out the zero.
  size_t bytes = sizeof(uint64_t) + (size_t(length) + 1) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return nullptr;
  uint64_t n = uint64_t(length) * sizeof(OLECHAR);
  std::memcpy(block, &n, sizeof n);
  // Callers get the address behind the count, so a BSTR may be freed only through SysFreeString,
  // which steps back to the start of the block.
  BSTR s = reinterpret_cast<BSTR>(block + sizeof(uint64_t));
  if (text)
    std::memcpy(s, text, size_t(length) * sizeof(OLECHAR));
  else
    std::memset(s, 0, size_t(length) * sizeof(OLECHAR));
  s[length] = 0;
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, UINT(std::wcslen(text)));
}

void SysFreeString(BSTR s) {
  if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(uint64_t));
}

// Reads the stored count instead of looking for a zero, so embedded zeros are included.
UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  uint64_t n;
  std::memcpy(&n, reinterpret_cast<unsigned char*>(s) - sizeof(uint64_t), sizeof n);
  return UINT(n / sizeof(OLECHAR));
}

BSTR ComBstrFromAnsi(const char* text) {
  std::wstring w;
  // A null text becomes an empty BSTR here, whereas SysAllocString returns null for null. The cast
  // to unsigned char keeps bytes from 0x80 up from turning negative where char is signed.
  for (const char* p = text ? text : ""; *p; ++p)
    w.push_back(wchar_t(cp1252::ToUnicode(static_cast<unsigned char>(*p))));
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

std::string ComAnsiFromWide(const OLECHAR* text) {
  std::string out;
  // Stops at the first zero, so text behind an embedded zero is left out.
  for (const OLECHAR* p = text ? text : L""; *p; ++p) {
    int b = cp1252::FromUnicode(char32_t(*p));
    out.push_back(b < 0 ? '?' : char(b));
  }
  return out;
}

// ---- VARIANT
void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
      if (v->pdispVal) v->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    default: break;
  }
  // Resetting to VT_EMPTY makes a second clear harmless: nothing is freed or released twice.
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Without this, clearing dest would destroy the very value being copied.
  if (dest == src) return S_OK;
  // The copy is completed in tmp before dest is touched, so a failed allocation leaves dest as it
  // was. Text is duplicated with its full length; an object is shared and gains a reference.
  VARIANT tmp = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!tmp.bstrVal) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal) {
    src->pdispVal->AddRef();
  } else if (src->vt == VT_UNKNOWN && src->punkVal) {
    src->punkVal->AddRef();
  }
  // Comes after the AddRef because dest may hold the last other reference to the same object.
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

// ---- error information
namespace {

// Starts with no references, so the creator must call AddRef before passing it on. The private
// destructor leaves Release as the way to end it.
class ErrorInfo final : public IErrorInfo {
 public:
  ErrorInfo(const wchar_t* source, const wchar_t* description)
      : source_(source ? source : L""), description_(description ? description : L"") {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppv = static_cast<IErrorInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetGUID(GUID* g) override {
    if (!g) return E_POINTER;
    *g = GUID_NULL;
    return S_OK;
  }
  HRESULT GetSource(BSTR* s) override { return Out(source_, s); }
  HRESULT GetDescription(BSTR* s) override { return Out(description_, s); }
  HRESULT GetHelpFile(BSTR* s) override { return Out(L"", s); }
  HRESULT GetHelpContext(DWORD* c) override {
    if (!c) return E_POINTER;
    *c = 0;
    return S_OK;
  }

 private:
  ~ErrorInfo() = default;
  // Gives the caller a new BSTR to free; an empty text still yields a non-null one, so null means
  // that memory ran out.
  static HRESULT Out(const std::wstring& t, BSTR* s) {
    if (!s) return E_POINTER;
    *s = SysAllocStringLen(t.data(), UINT(t.size()));
    return *s ? S_OK : E_OUTOFMEMORY;
  }
  std::atomic<ULONG> refs_{0};
  std::wstring source_, description_;
};

struct ThreadError {
  IErrorInfo* info = nullptr;
  // Drops an error nobody fetched when its thread ends.
  ~ThreadError() {
    if (info) info->Release();
  }
};
thread_local ThreadError t_error;
thread_local int t_initCount = 0;

}  // namespace

HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = t_error.info;
  t_error.info = nullptr;
  return *info ? S_OK : S_FALSE;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // AddRef goes first so that setting the object already held can't delete it in between.
  if (info) info->AddRef();
  if (t_error.info) t_error.info->Release();
  t_error.info = info;
  return S_OK;
}

HRESULT ComSetError(HRESULT hr, const wchar_t* source, const wchar_t* description) {
  auto* e = new (std::nothrow) ErrorInfo(source, description);
  if (e) {
    // The count goes to 1 here, to 2 in SetErrorInfo and back to 1 with Release, which leaves the
    // thread's slot as sole owner. hr is returned even if the object could not be made.
    e->AddRef();
    SetErrorInfo(0, e);
    e->Release();
  }
  return hr;
}

// ---- activation
HRESULT CoInitializeEx(LPVOID, DWORD) { return t_initCount++ == 0 ? S_OK : S_FALSE; }
HRESULT CoInitialize(LPVOID r) { return CoInitializeEx(r, COINIT_APARTMENTTHREADED); }
void CoUninitialize() {
  if (t_initCount > 0) --t_initCount;
}
HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*) {
  return S_OK;
}

namespace {

struct ClassEntry {
  CLSID clsid;
  ComCreateFn create;
};

// One mutex guards both maps. It isn't recursive, so nobody may hold it while running code that
// could register a class.
struct Registry {
  std::mutex mutex;
  std::map<std::wstring, ClassEntry> byProgId;  // key: lower case
  std::map<std::string, bool> modulesTried;
};

Registry& Reg() {
  static Registry* r = new Registry;  // lives to process end; modules register from static init
  return *r;
}

// Folds only A to Z, whatever the locale; null gives an empty key.
std::wstring Lower(const wchar_t* s) {
  std::wstring out;
  for (; s && *s; ++s) out.push_back((*s >= L'A' && *s <= L'Z') ? *s - L'A' + L'a' : *s);
  return out;
}

// The in-process server modules this system knows, by identifier prefix.
struct KnownModule {
  const wchar_t* prefix;
  const char* file;
};
const KnownModule kKnownModules[] = {
    {L"wendrel.", "libwendrel.so"},
};

// Asks the loader which file holds this very function and cuts its path at the last slash; without
// a slash the current folder is used.
std::string ThisModuleDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModuleDir), &info) && info.dli_fname) {
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) return p.substr(0, slash);
  }
  return ".";
}

// Expects a key already in lower case, as the prefixes are. Each module file is tried once per
// process, whether or not it loads.
void LoadModuleFor(const std::wstring& key) {
  for (const auto& m : kKnownModules) {
    if (key.compare(0, std::wcslen(m.prefix), m.prefix) != 0) continue;
    {
      std::lock_guard<std::mutex> lock(Reg().mutex);
      if (Reg().modulesTried[m.file]) return;
      Reg().modulesTried[m.file] = true;
    }
    std::string dirs = "";
    if (const char* env = std::getenv("CORVALA_COM_PATH"); env && *env) dirs = std::string(env) + ":";
    dirs += ThisModuleDir();
    size_t start = 0;
    while (start <= dirs.size()) {
      // Folders from the environment come first, then this library's own. Empty pieces are
      // skipped: "/a::/b" tries /a, then /b.
      size_t colon = dirs.find(':', start);
      std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!dir.empty()) {
        std::string path = dir + "/" + m.file;
        // The handle is dropped and the module never closed, so the create functions it registered
        // stay callable.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) return;  // registers from its static init
      }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return;
  }
}

bool Find(const std::wstring& key, ClassEntry& out) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  auto it = Reg().byProgId.find(key);
  if (it == Reg().byProgId.end()) return false;
  // Copied under the lock, as a later registration may overwrite the entry.
  out = it->second;
  return true;
}

}  // namespace

void CoRegisterInprocClass(const wchar_t* progId, REFCLSID clsid, ComCreateFn create) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  Reg().byProgId[Lower(progId)] = ClassEntry{clsid, create};
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::wstring key = Lower(progId);
  ClassEntry e;
  // A miss may only mean that the module isn't loaded yet, so the lookup is repeated after
  // loading.
  if (!Find(key, e)) {
    LoadModuleFor(key);
    if (!Find(key, e)) return CO_E_CLASSSTRING;
  }
  *clsid = e.clsid;
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Any in-process bit is enough: CLSCTX_ALL (0x17) passes, CLSCTX_LOCAL_SERVER (0x4) alone does
  // not.
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  ComCreateFn create = nullptr;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    // The map is keyed by identifier, so a class id needs a full scan; if several identifiers
    // share it, the last in key order wins.
    for (auto& [k, e] : Reg().byProgId)
      if (e.clsid == clsid) create = e.create;
  }
  if (!create) return REGDB_E_CLASSNOTREG;
  // Called without the lock, so a constructor may itself register or activate classes.
  return create(riid, ppv);
}
