/*
 * Holds the client's session with the LDAP directory and turns search results into C arrays for
 * callers. Init fetches the suffix through CAOS, logs in and stores the context id that the
 * requests send. Add, Search, Modify and Delete run through Request and WithRetry, which can
 * rebuild the session and repeat the call. A search leaves its entries in the COM object, and
 * GetNext takes them out one at a time until an empty text marks the end. List queries build on
 * this with ReadList for paging and HandOut for the array, and LogDirectoryErrors fills the error
 * list that the Find methods look through.
 */
#include "cldap.h"

#include "caos.h"
#include "clientlog.h"
#include "profile.h"
#include "state.h"

#include <kxlogin/certdb.h>
#include <win/files.h>
#include <win/registry.h>

#include <corvala/paths.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>

namespace kxc {
namespace {
CLDAP* g_ldap = nullptr;
// While this is on, the language, volume, permission and application lists are built from fixed
// values or from the program folder, without a directory request.
bool g_local = false;
// The last resort of WithRetry. A return of 0 means the login worked and the failed call is worth
// one more try.
ReloginFn g_relogin = nullptr;
}  // namespace

bool LocalMode() { return g_local; }
void SetLocalMode(bool on) { g_local = on; }
void SetReloginHook(ReloginFn fn) { g_relogin = fn; }

// Escapes a value for use in a distinguished name. Some characters need a backslash anywhere, '#'
// only in front, and a space only at either end: "#1, Main" becomes "\#1\, Main". Without this a
// comma in a name would start a new part of the DN.
std::string DnValue(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' || c == '=' ||
                   (i == 0 && (c == '#' || c == ' ')) || (i + 1 == v.size() && c == ' ');
    if (special) out += '\\';
    out += c;
  }
  return out;
}

// Joins the pairs with '+' into one multi-valued first part, in the order given: appid 5 and
// customerid 1 give "appid=5+customerid=1," and then the suffix. Only the values are escaped, so
// the keys must be plain attribute names. The suffix is the one Init fetched, so Init has to come
// first.
std::string MakeDn(std::initializer_list<std::pair<const char*, std::string>> keys) {
  std::string dn;
  for (auto& [k, v] : keys) {
    if (!dn.empty()) dn += '+';
    dn += k;
    dn += '=';
    dn += DnValue(v);
  }
  CLDAP* l = CLDAP::GetInstance();
  return dn + "," + (l ? l->GetSuffix() : std::string());
}

// Accepts only a full path on a drive, with no step that could lead elsewhere. Doubled backslashes
// are collapsed first, so "C:\\Apps" and "C:\Apps" are judged alike.
bool IsAllowedServerPath(const std::string& raw) {
  std::string p;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') continue;
    p += raw[i];
  }
  // "C:\" is the shortest path that passes; "C:Apps" and a share such as "\\host\x" are refused.
  // The length test comes first so that the three characters can be read, and the cast is needed
  // because isalpha is undefined for negative values.
  if (p.size() < 3 || !std::isalpha(static_cast<unsigned char>(p[0])) || p[1] != ':' || p[2] != '\\') return false;
  for (unsigned char c : p)
    if (c < 32 || c == 127 || c == '/') return false;
  // Checks the parts between backslashes, starting after the drive. An empty part, as after a
  // trailing backslash, is allowed.
  size_t start = 3;
  while (start <= p.size()) {
    size_t end = p.find('\\', start);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(start, end - start);
    // Windows ignores dots and spaces at the end of a name, so a part made of nothing else, such
    // as "...", is refused like "..", while "a." passes. A further colon is refused because it
    // would name a stream of a file.
    std::string trimmed = part;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '.')) trimmed.pop_back();
    if (part == ".." || part == "." || (trimmed.empty() && !part.empty()) || part.find(':') != std::string::npos)
      return false;
    start = end + 1;
  }
  return true;
}

CLDAP::CLDAP() { Create(); }

// An exception does not reach whoever asked for the instance; bean_ is left empty instead, and the
// methods test it before use.
void CLDAP::Create() {
  try {
    CreateByProgId<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean, bean_);
  } catch (...) {
    WriteClientLog(1, "Failed to instantiate CLDAP object, hr = %x", unsigned(E_FAIL));
    bean_.reset();
  }
}

// Ends the server session, and does so only when a context id is held, so an object that never
// logged in sends nothing.
CLDAP::~CLDAP() {
  if (bean_ && !contextId_.empty()) {
    Bstr ctx(contextId_);
    bean_->Logout(ctx);
  }
}

CLDAP* CLDAP::GetInstance() {
  if (!g_ldap) g_ldap = new CLDAP;
  return g_ldap;
}

// Runs the destructor and with it the logout. Pointers from GetInstance are invalid afterwards.
void CLDAP::ReleaseInstance() {
  delete g_ldap;
  g_ldap = nullptr;
}

// The certificates a secure login installed: the login's database, which
// it keeps in the settings folder rather than in the program folder.
std::string CLDAP::GetCertDBPath() const { return CertificateDatabaseDir(); }

// A null argument keeps the stored value, which lets ReInit log in again with the earlier server,
// user and location. The steps depend on each other: store the values, switch SSL on, fetch the
// suffix, log in, take over the new context id, then settle SSL for the rest of the session.
HRESULT CLDAP::Init(const char* contextId, const char* server, const char* userId, const char* locationId,
                    const char* version, const char* clientAddress) {
  if (!bean_) {
    WriteClientLog(1, "CLDAP::Init, CLDAP object doesn't exist!\n");
    return E_FAIL;
  }
  if (contextId) {
    // A new context id replaces the session, so the old one is logged out first. ReInit empties
    // contextId_ beforehand to skip this.
    if (!contextId_.empty()) {
      Bstr old(contextId_);
      bean_->Logout(old);
    }
    contextId_ = contextId;
  }
  if (server) server_ = server;
  if (userId) userId_ = userId;
  if (locationId) locationId_ = locationId;
  if (version) version_ = version;
  if (clientAddress) clientAddress_ = clientAddress;
  // The log gets a placeholder, as the context id stands for the session.
  WriteClientLog(3, "CLDAP::Init, ContextID: %s\n", kHidden);
  std::string certDb;
  if (sslLevel_ > 0) {
    certDb = GetCertDBPath();
    bean_->SetSSL(1);
  }
  // The login and every search base need the suffix. server_ is already stored here, because
  // GetLdapSuffix asks this object for the name when CAOS has none.
  if (CAOS::GetInstance()->GetLdapSuffix(suffix_) != 0) {
    WriteClientLog(1, "CLDAP::Init to retrieve LDAP suffix from AOS\n");
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  if (contextId_.empty()) {
    WriteClientLog(1, "CLDAP::Init No Context ID specified!\n");
    // Does not return at once, so that the SSL setting below is still put back.
    hr = E_FAIL;
  } else {
    WriteClientLog(1, "CLDAP::Init Login Info: SSL Port: %d, SSL Level: %d, CertDBPath: %s\n", sslPort_, sslLevel_,
                   certDb.c_str());
    try {
      Bstr bServer(server_), bCert(certDb), bSuffix(suffix_), bUser(userId_), bLoc(locationId_), bPw(" "),
          bCtx(contextId_), bVer(version_), bAddr(clientAddress_);
      hr = bean_->Login(1, bServer, 389, sslPort_, bCert, bSuffix, bUser, bLoc, bPw, bCtx, 1, bVer, bAddr);
      if (FAILED(hr)) WriteClientLog(1, "CLDAP::Init failed, hr=%x\n", unsigned(hr));
    } catch (...) {
      WriteClientLog(1, "CLDAP::Init, CLDAP COM threw exception!\n");
      hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
      // The id given to Login is replaced by the one the directory object reports. It is cleared
      // first so that a failed GetContextID leaves no outdated id for later requests or the
      // destructor's logout.
      contextId_.clear();
      try {
        Bstr ctx;
        hr = bean_->GetContextID(ctx.out());
        if (FAILED(hr))
          WriteClientLog(1, "CLDAP::Init failed to get context ID from LDAP COM, hr=%x\n", unsigned(hr));
        else
          contextId_ = ctx.str();
      } catch (...) {
        WriteClientLog(1, "CLDAP::GetContextID, CLDAP COM threw exception!\n");
        hr = E_FAIL;
      }
    }
  }
  // Level 1 keeps SSL on for the requests that follow; a higher level uses it for the login alone,
  // and level 0 runs without it.
  if (sslLevel_ != 1) bean_->SetSSL(0);
  return hr;
}

// Swaps in a fresh COM object and logs in with the stored values. With a null `contextId` the
// present id is used again. If no object can be created, contextId_ keeps its value but bean_ is
// gone, and requests fail until a later ReInit succeeds.
HRESULT CLDAP::ReInit(const char* contextId) {
  WriteClientLog(3, "CLDAP::ReInit\n");
  bean_.reset();
  HRESULT hr;
  try {
    hr = CreateByProgId<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean, bean_);
  } catch (...) {
    WriteClientLog(1, "CLDAP::ReInit Failed to instantiate CLDAP object, hr = %x", unsigned(E_FAIL));
    return E_FAIL;
  }
  if (FAILED(hr)) return hr;
  // The old object's context stays valid at the server; only a new one replaces it.
  std::string keep = contextId_;
  // `keep` has to be a copy: Init gets a pointer into it and assigns to contextId_ while reading
  // from there.
  contextId_.clear();
  return Init(contextId ? contextId : keep.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs `call` up to three times: as it is, after a ReInit, and after the relogin hook. Any failure
// code leads here, not just a lost connection, so `call` must bear being repeated. The result is
// that of the last attempt made.
template <class Call>
HRESULT CLDAP::WithRetry(bool retry, Call call) {
  HRESULT hr = call();
  if (SUCCEEDED(hr) || !retry) return hr;
  // When the server does not even answer a ping, a new login is pointless and the first error is
  // returned.
  if (CAOS::GetInstance()->Ping() != 0) return hr;
  if (SUCCEEDED(ReInit(nullptr))) {
    HRESULT again = call();
    if (SUCCEEDED(again)) return again;
    hr = again;
  }
  // Also reached when ReInit itself failed; hr then still holds the first error, which is returned
  // if the hook is missing or does not succeed.
  if (g_relogin && g_relogin() == 0) hr = call();
  return hr;
}

// The shared frame of the directory requests. The retries deal with returned failures only; an
// exception leaves WithRetry at once, is logged with `threwLine` and becomes E_FAIL.
template <class Call>
HRESULT CLDAP::Request(const char* noObjectLine, const char* threwLine, bool retry, Call call) {
  if (!bean_) {
    WriteClientLog(1, "%s", noObjectLine);
    return E_FAIL;
  }
  try {
    // bean_ is tested again before each attempt because ReInit drops the object and may fail to
    // get a new one.
    return WithRetry(retry, [&]() -> HRESULT { return bean_ ? call() : E_FAIL; });
  } catch (...) {
    WriteClientLog(1, "%s", threwLine);
    return E_FAIL;
  }
}

HRESULT CLDAP::Add(const std::string& dn, const std::string& values, bool retry) {
  return Request("CLDAP::Add, CLDAP object doesn't exist!", "CLDAP::Add, CLDAP COM threw exception!\n", retry,
                 [&]() -> HRESULT {
                   // Built inside the lambda so that a repeat after ReInit sends the new context
                   // id instead of the expired one. The other requests do the same.
                   Bstr ctx(contextId_), bdn(dn), bval(values), result;
                   return bean_->Add(ctx, bdn, bval, result.out());
                 });
}

// Success means that the search ran, not that something was found; the entries are read with
// GetNext afterwards.
HRESULT CLDAP::Search(const CLdapFilter& filter, const CAttrList& attrs, bool retry, const char* sortAttribute) {
  return Request("CLDAP::Search, CLDAP object doesn't exist!\n", "CLDAP::Search, CLDAP COM threw exception!\n", retry,
                 [&]() -> HRESULT {
                   Bstr base(suffix_), f(filter.text()), a(attrs.text()), sort(sortAttribute ? sortAttribute : ""),
                       ctx(contextId_);
                   return bean_->Search(base, 2, f, a, 0, sort, 0, ctx);
                 });
}

// Success with an empty `text` marks the end of the results, so callers must test both. It has no
// retry, since an object renewed by ReInit has run no search to read from.
HRESULT CLDAP::GetNext(std::string& text) {
  text.clear();
  if (!bean_) {
    WriteClientLog(1, "CLDAP::GetNext, CLDAP object doesn't exist!");
    return E_FAIL;
  }
  try {
    Bstr v;
    HRESULT hr = bean_->GetNext(v.out());
    if (SUCCEEDED(hr)) text = v.str();
    return hr;
  } catch (...) {
    WriteClientLog(1, "CLDAP::GetNext, CLDAP COM threw exception!\n");
    return E_FAIL;
  }
}

HRESULT CLDAP::Modify(const std::string& dn, const std::string& values, bool retry) {
  return Request("CLDAP::Modify CLDAP object doesn't exist!", "CLDAP::Modify, CLDAP COM threw exception!\n", retry,
                 [&]() -> HRESULT {
                   Bstr bdn(dn), bval(values), ctx(contextId_);
                   return bean_->Modify(bdn, bval, ctx);
                 });
}

HRESULT CLDAP::Delete(const std::string& dn, bool retry) {
  return Request("CLDAP::Delete, CLDAP object doesn't exist!", "CLDAP::Delete, CLDAP COM threw exception!\n", retry,
                 [&]() -> HRESULT {
                   Bstr bdn(dn), ctx(contextId_);
                   return bean_->Delete(bdn, ctx);
                 });
}

// Locks the application and reads back one entry with two values, the new path first and the old
// one second. Success with no entry leaves both paths as they were, so the caller should empty
// them beforehand.
HRESULT CLDAP::Lock(int customerId, int appId, const CLdapFilter& filter, std::string& newPath,
                    std::string& oldPath) {
  if (!bean_) {
    WriteClientLog(1, "CLDAP::Lock, CLDAP object doesn't exist!");
    return E_FAIL;
  }
  HRESULT hr;
  try {
    Bstr base(suffix_), f(filter.text()), ctx(contextId_);
    hr = bean_->Lock(base, 2, customerId, appId, f, 0, ctx);
  } catch (...) {
    WriteClientLog(1, "CLDAP::Lock, CLDAP COM threw exception!\n");
    return E_FAIL;
  }
  if (FAILED(hr)) return hr;
  std::string text;
  hr = GetNext(text);
  if (FAILED(hr)) {
    WriteClientLog(1, "CLDAP::Lock, Could not retrieve NewEDPath + OldEDPath");
    return hr;
  }
  if (text.empty()) return S_OK;
  WriteClientLog(3, "CLDAP::Lock, Returned -> %s\n", text.c_str());
  std::string a, b;
  // Both values go to locals first, so that an entry with only one of them changes neither output.
  if (NextValue(text, a) && NextValue(text, b)) {
    newPath = a;
    oldPath = b;
    WriteClientLog(3, "CLDAP::Lock, Successfully parsed LDAP search results -> NewEDPath:%s  OldEDPath:%s",
                   a.c_str(), b.c_str());
    return S_OK;
  }
  WriteClientLog(1, "CLDAP::Lock, Could not parse LDAP search results for NewEDPath + OldEDPath");
  return E_FAIL;
}

HRESULT CLDAP::Unlock(int customerId, int appId, const CLdapFilter& filter) {
  if (!bean_) {
    WriteClientLog(1, "CLDAP::Unlock, CLDAP object doesn't exist!");
    return E_FAIL;
  }
  try {
    Bstr base(suffix_), f(filter.text()), ctx(contextId_);
    // The same server call as in Lock; the 1 in place of 0 makes it release the lock. No paths are
    // read back.
    return bean_->Lock(base, 2, customerId, appId, f, 1, ctx);
  } catch (...) {
    WriteClientLog(1, "CLDAP::Unlock, CLDAP COM threw exception!\n");
    return E_FAIL;
  }
}

// Replaces the error list with the errors of the latest failure, logging each one. It must run
// before another request if those errors matter, and it also drops what RecordError added. A null
// `module` only changes the wording of the lines.
void CLDAP::LogDirectoryErrors(const char* module) {
  errors_.clear();
  if (!bean_) return;
  ComPtr<IDirErrorList> list;
  HRESULT hr;
  try {
    hr = bean_->GetLastError(list.out());
  } catch (...) {
    WriteClientLog(1, "CLDAP::GetLastError, CLDAP COM threw exception!\n");
    return;
  }
  if (FAILED(hr) || !list) return;
  LONG count = 0;
  if (FAILED(list->Count(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    DirectoryError e;
    // Clears the fixed text fields too, so an item that cannot be fetched is still listed, as an
    // entry with code 0 and empty texts.
    std::memset(&e, 0, sizeof e);
    ComPtr<IDirError> item;
    list->Item(i, item.out());
    if (item) {
      LONG code = 0, level = 0;
      Bstr attr, t1, t2;
      item->Code(&code);
      item->Level(&level);
      item->Attribute(attr.out());
      item->Text1(t1.out());
      item->Text2(t2.out());
      e.code = code;
      e.level = level;
      std::string a = attr.str(), s1 = t1.str(), s2 = t2.str();
      if (module)
        WriteClientLog(1, "Module: %.200s Code: %d, Level:%d, Attribute:%.63s, Text1:%.255s, Text2:%.255s.\n", module,
                       int(code), int(level), a.c_str(), s1.c_str(), s2.c_str());
      else
        WriteClientLog(1, "LDAP COM Error: Code: %d, Level:%d, Attribute:%.63s, Text1:%.255s, Text2:%.255s.\n",
                       int(code), int(level), a.c_str(), s1.c_str(), s2.c_str());
      CopyField(e.attribute, sizeof e.attribute, a);
      CopyField(e.text1, sizeof e.text1, s1);
      CopyField(e.text2, sizeof e.text2, s2);
    }
    errors_.push_back(e);
  }
}

// Adds to the list without clearing it. The attribute stays empty, so such an entry is found by
// its code, not by an attribute name.
void CLDAP::RecordError(int32_t code, const std::string& text) {
  DirectoryError e;
  std::memset(&e, 0, sizeof e);
  e.code = code;
  CopyField(e.text1, sizeof e.text1, text);
  errors_.push_back(e);
}

// The first match wins, and `out` is left alone when there is none.
bool CLDAP::FindErrorByCode(int32_t code, DirectoryError* out) const {
  if (!out) return false;
  for (const auto& e : errors_)
    if (e.code == code) {
      *out = e;
      return true;
    }
  return false;
}

bool CLDAP::FindErrorByAttribute(const char* name, DirectoryError* out) const {
  if (!out || !name) return false;
  for (const auto& e : errors_)
    if (std::strcmp(e.attribute, name) == 0) {
      *out = e;
      return true;
    }
  return false;
}

// ---- list queries

namespace {

// Copies the list into a calloc array with one zeroed entry more, so three languages take four
// entries. The list functions return no count, so that last entry is what shows the end, and an
// empty list still yields a valid array. T must be plain data, since it is copied with memcpy. The
// caller owns the array.
template <class T>
int HandOut(const std::vector<T>& entries, T** out) {
  T* array = static_cast<T*>(std::calloc(entries.size() + 1, sizeof(T)));
  if (!array) return KX_LIST_ALLOC;
  if (!entries.empty()) std::memcpy(array, entries.data(), entries.size() * sizeof(T));
  *out = array;
  return 0;
}

}  // namespace

// The counterpart of HandOut: arrays from the list functions come from calloc and must be released
// here, not with delete. Null is accepted.
int CLDAP::FreeList(void* array) {
  std::free(array);
  return 0;
}

namespace {
// The most pages one list query reads; each page must move the key on.
constexpr int kMaxPages = 100000;
}  // namespace

// Reads all entries of a query, page by page if needed. When a search with a sort key hits the
// size limit, the entries it did bring are read and the next filter asks for those beyond them.
// With a limit of 500, 1200 entries take three pages: 500, 500 and 200, the last one without an
// error. `entry` returns true when it moved the key on. Paging callers pass `retry` false, as a
// size limit would otherwise set off the reconnect steps in WithRetry.
int CLDAP::ReadList(const char* module, const CAttrList& attrs, bool retry, const char* sortKey,
                    const std::function<CLdapFilter(int page)>& filter,
                    const std::function<bool(std::string&)>& entry) {
  for (int page = 0;; ++page) {
    bool more = false;
    if (FAILED(Search(filter(page), attrs, retry, sortKey ? sortKey : ""))) {
      // Has to come before FindErrorByCode, which looks through the list filled here.
      LogDirectoryErrors(module);
      DirectoryError e;
      if (!sortKey || !FindErrorByCode(kWdSizeLimit, &e)) return KX_DIR_SEARCH;
      more = true;
    }
    bool moved = false;
    for (;;) {
      std::string text;
      if (FAILED(GetNext(text))) return KX_DIR_SEARCH;
      if (text.empty()) break;
      if (entry(text)) moved = true;
    }
    if (!more) return 0;
    // A size-limit page that brought nothing new would repeat itself.
    if (!moved || page + 1 >= kMaxPages) return KX_DIR_SEARCH;
  }
}

int CLDAP::RetrieveLanguageList(KXLanguageEntry** out) {
  std::vector<KXLanguageEntry> list;
  if (LocalMode()) {
    const struct {
      int id;
      const char* name;
    } fixed[] = {{3, "English"}, {5, "French"}, {7, "Polish"}};
    for (auto& f : fixed) {
      KXLanguageEntry e{};
      e.vpromptlangid = e.locallangid = f.id;
      e.customerid = 1;
      CopyField(e.locallangname, 31, f.name);
      e.modnum = 1;
      list.push_back(e);
    }
    return HandOut(list, out);
  }
  CAttrList attrs;
  // The values of an entry arrive without names, in the order asked for, so this order must match
  // the NextValue calls below. The same goes for the other lists.
  attrs.Add({"vpromptlangid", "locallangid", "customerid", "locallangname", "modnum"});
  int rc = ReadList(
      "CLDAP::RetrieveLanguageList", attrs, true, nullptr,
      [](int) {
        CLdapFilter filter("LOCALLANGUAGE");
        filter.AddCondition("customerid", 1, kEq);
        filter.AddCondition("vpromptlangid", 1, kGe);
        return filter;
      },
      [&](std::string& text) {
        KXLanguageEntry e{};
        std::string name;
        // The chain stops at the first value that is missing or unreadable; that entry is skipped
        // and the query goes on.
        if (!(NextValue(text, e.vpromptlangid) && NextValue(text, e.locallangid) && NextValue(text, e.customerid) &&
              NextValue(text, name) && NextValue(text, e.modnum)))
          return false;
        CopyField(e.locallangname, 31, name);
        list.push_back(e);
        return true;
      });
  return rc ? rc : HandOut(list, out);
}

// Takes the number from a volume value: "MM_F12" gives 12 from the text after "_F". Without that
// mark the first character is dropped, so "F3" gives 3, and an empty value stays empty instead of
// failing in substr.
static KXVolumeEntry VolumeFromValue(const std::string& value) {
  KXVolumeEntry e{};
  size_t at = value.find("_F");
  std::string text = at == std::string::npos ? (value.empty() ? "" : value.substr(1)) : value.substr(at + 2);
  e.volumenum = LeadingInt(text);
  CopyField(e.volumetext, 5, text);
  return e;
}

int CLDAP::RetrieveVolumeList(KXVolumeEntry** out) {
  std::vector<KXVolumeEntry> list;
  if (LocalMode()) {
    for (int v : {1, 2, 11}) {
      KXVolumeEntry e{};
      e.volumenum = v;
      CopyField(e.volumetext, 5, std::to_string(v));
      list.push_back(e);
    }
    return HandOut(list, out);
  }
  CAttrList attrs;
  attrs.Add({"volumenum"});
  // There is no sort key, so a result over the size limit fails as a whole instead of being paged.
  int rc = ReadList(
      "CLDAP::RetrieveVolumeList", attrs, true, nullptr, [](int) { return CLdapFilter("MMFSVOLUME"); },
      [&](std::string& text) {
        std::string all, one;
        if (!NextValue(text, all)) return false;
        // The values of one attribute stay joined by the multi-value separator.
        while (NextMultiValue(all, one)) list.push_back(VolumeFromValue(one));
        return true;
      });
  return rc ? rc : HandOut(list, out);
}

int CLDAP::RetrieveResPermList(KXResPermEntry** out) {
  std::vector<KXResPermEntry> list;
  if (LocalMode()) {
    const struct {
      int id;
      const char* name;
    } fixed[] = {{6, "RPL 1"}, {4, "RPL 2"}};
    for (auto& f : fixed) {
      KXResPermEntry e{};
      e.rplid = f.id;
      CopyField(e.rplname, 27, f.name);
      list.push_back(e);
    }
    return HandOut(list, out);
  }
  CAttrList attrs;
  attrs.Add({"rplname", "rplid"});
  int rc = ReadList(
      "CLDAP::RetrieveResPermList", attrs, true, nullptr,
      [](int) { return CLdapFilter("RESTRICTIONPERMISSION"); },
      [&](std::string& text) {
        KXResPermEntry e{};
        std::string name;
        if (!(NextValue(text, name) && NextValue(text, e.rplid))) return false;
        CopyField(e.rplname, 27, name);
        list.push_back(e);
        return true;
      });
  return rc ? rc : HandOut(list, out);
}

// Lists the visible profiles of a customer. Mode 4 keeps the importable ones other than `appId`,
// mode 5 those that are locked now, and other modes keep all. In local mode the list comes from
// the .ed files in the program folder, and mode and ids play no part.
int CLDAP::RetrieveApplicationList(KXAppListEntry** out, int mode, int customerId, int appId) {
  std::vector<KXAppListEntry> list;
  if (LocalMode()) {
    std::string dir;
    int rc = ReadProgDir(dir);
    if (rc) return rc;
    std::string local = winpath::ToLocal(dir.c_str());
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*.ed").c_str(), &fd);
    // A folder without matching files gives an empty list and success, not an error.
    if (h != INVALID_HANDLE_VALUE) {
      do {
        // In a do-while loop this jumps to the condition, so FindNextFileA still moves on.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = fd.cFileName;
        // Cuts at the last dot only: "Menu.v2.ed" becomes "Menu.v2".
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
        KXAppListEntry e{};
        e.customerid = 1;
        e.appid = 1;
        CopyField(e.appname, sizeof e.appname, name);
        e.volumeid = 1;
        list.push_back(e);
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    return HandOut(list, out);
  }
  CAttrList attrs;
  attrs.Add({"appprofid", "customerid", "appname", "appdescr", "lockingpc", "lockinguser", "lockingdatetime",
             "volumeid", "importable", "compiledok", "appvernum"});
  // Set once a second page is asked for. From then on an entry must lie above lastKey, which rises
  // with every entry taken, so the code relies on the server's sorting by appprofid.
  bool havePagingKey = false;
  int32_t lastKey = 0;
  int rc = ReadList(
      "CLDAP::RetrieveApplicationList", attrs, false, "appprofid",
      [&](int page) {
        CLdapFilter filter("APPPROFILE");
        filter.AddCondition("customerid", customerId, kEq);
        filter.AddCondition("visible", 1, kEq);
        if (page > 0) {
          havePagingKey = true;
          // LDAP filters have no plain "greater than", so the next page is asked for as "not less
          // than or equal" to the last key.
          filter.AddCondition("appprofid", lastKey, kNotLe);
        }
        if (mode == 4) {
          filter.AddCondition("importable", 1, kEq);
          filter.AddCondition("appprofid", appId, kNe);
        } else if (mode == 5) {
          filter.AddTextCondition("lockinguser", "", kNe);
        }
        return filter;
      },
      [&](std::string& text) {
        KXAppListEntry e{};
        std::string name, descr, pc, user;
        time_t when = 0;
        int32_t importable = 0, compiled = 0, version = 0;
        if (!(NextValue(text, e.appid) && NextValue(text, e.customerid) && NextValue(text, name) &&
              NextValue(text, descr) && NextValue(text, pc) && NextValue(text, user) && NextTimeValue(text, when) &&
              NextValue(text, e.volumeid) && NextValue(text, importable) && NextValue(text, compiled) &&
              NextValue(text, version)))
          return false;
        // A page repeats nothing at or below the key it was asked from.
        if (havePagingKey && e.appid <= lastKey) return false;
        CopyField(e.appname, sizeof e.appname, name);
        CopyField(e.appdescr, sizeof e.appdescr, descr);
        CopyField(e.lockingpc, sizeof e.lockingpc, pc);
        CopyField(e.lockinguser, sizeof e.lockinguser, user);
        e.lockingdatetime = LocalTime(when);
        e.modnum = 0;
        list.push_back(e);
        lastKey = e.appid;
        return true;
      });
  // The profile search above also matches former holders, so the list is narrowed in a second
  // query. That query starts after ReadList has read the first to its end, because both use the
  // same COM object.
  if (rc == 0 && mode == 5) rc = KeepLocked(customerId, list);
  return rc ? rc : HandOut(list, out);
}

// The locked ones of a list of profiles, with who holds them: a profile
// keeps the name of its last holder, the application entry only the
// current one (the unlock clears it).
int CLDAP::KeepLocked(int customerId, std::vector<KXAppListEntry>& list) {
  // Current holders by application id, as station and user. It is filled completely before the
  // list is compared with it.
  std::map<int32_t, std::pair<std::string, std::string>> held;
  CAttrList attrs;
  attrs.Add({"appid", "lockingpc", "lockinguser"});
  int32_t lastKey = 0;
  int rc = ReadList(
      "CLDAP::KeepLocked", attrs, false, "appid",
      [&](int page) {
        CLdapFilter filter("APPLICATION");
        filter.AddCondition("customerid", customerId, kEq);
        filter.AddTextCondition("lockinguser", "", kNe);
        if (page > 0) filter.AddCondition("appid", lastKey, kNotLe);
        return filter;
      },
      [&](std::string& text) {
        int32_t id = 0;
        std::string pc, user;
        if (!(NextValue(text, id) && NextValue(text, pc) && NextValue(text, user))) return false;
        // An entry without a user is not a lock, but its id still moves the paging key on.
        if (!user.empty()) held[id] = {pc, user};
        lastKey = id;
        return true;
      });
  if (rc) return rc;
  std::vector<KXAppListEntry> kept;
  for (KXAppListEntry& e : list) {
    auto it = held.find(e.appid);
    // Profiles without a current holder are dropped; the others keep their order and get the
    // holder's names from the application entry.
    if (it == held.end()) continue;
    CopyField(e.lockingpc, sizeof e.lockingpc, it->second.first);
    CopyField(e.lockinguser, sizeof e.lockinguser, it->second.second);
    kept.push_back(e);
  }
  // Swapped in at the end, so a failed query leaves the caller's list as it was.
  list.swap(kept);
  return 0;
}

// `out` must point to an initialised pointer, as its value is read at once. An array it still
// holds is not released here; the pointer is simply overwritten.
int CLDAP::RetrieveVoiceFormList(KXVoiceFormEntry** out) {
  if (*out) WriteClientLog(2, "CLDAP::RetrieveVoiceFormList Passed pointer is not NULL.memory leak is possible.\n ");
  std::vector<KXVoiceFormEntry> list;
  CAttrList attrs;
  attrs.Add({"vfid", "vftitle", "vfdescription"});
  std::string lastId;
  int rc = ReadList(
      "CLDAP::RetrieveVoiceFormList", attrs, false, "vfid",
      [&](int) {
        CLdapFilter filter("VFPROFILE");
        filter.AddTextCondition("vfid", lastId, kNotLe);
        filter.AddCondition("vfcomplete", 1, kEq);
        filter.AddCondition("vfavailable", 1, kEq);
        return filter;
      },
      [&](std::string& text) {
        std::string id, title, descr;
        // The results are ignored on purpose: a missing description is acceptable, and a missing
        // id or title is caught by the test below.
        NextValue(text, id);
        NextValue(text, title);
        NextValue(text, descr);
        if (id.empty() || title.empty()) {
          WriteClientLog(2,
                         "CLDAP::RetrieveVoiceFormList: Some of the Critical Voice Form Profile fields are empty.\n "
                         "\t VFProfile: ID:%s, Title: %s",
                         id.c_str(), title.c_str());
          return false;
        }
        KXVoiceFormEntry e{};
        // vfid is a fixed-width field: a shorter id is followed by zeros, while one that fills it
        // has no terminator. Readers must go by the field's size.
        size_t n = std::min<size_t>(id.size(), sizeof e.vfid);
        std::memcpy(e.vfid, id.data(), n);
        CopyField(e.vftitle, sizeof e.vftitle, title);
        CopyField(e.vfdescription, sizeof e.vfdescription, descr);
        list.push_back(e);
        // Compared before lastId is overwritten. A page that brings back just the last id counts
        // as no progress, which lets ReadList stop.
        bool moved = id != lastId;
        lastId = id;
        return moved;
      });
  if (rc) return rc;
  *out = nullptr;
  return HandOut(list, out);
}

// Runs a search and reads its first entry, leaving any others unread. An empty `text` with result
// 0 means that nothing matched. A failed search returns `refused`, so each caller can use its own
// code, and a failed read returns KX_FAILED.
int CLDAP::FirstResult(const CLdapFilter& filter, std::initializer_list<const char*> attributes, const char* module,
                       int refused, std::string& text) {
  CAttrList attrs;
  attrs.Add(attributes);
  if (FAILED(Search(filter, attrs, true))) {
    LogDirectoryErrors(module);
    return refused;
  }
  return FAILED(GetNext(text)) ? KX_FAILED : 0;
}

// Finds out whether other applications import this one and whether a service is assigned to it,
// with one search for each. `state` is set only after both have worked, so an error leaves it
// unchanged.
int CLDAP::RetrieveInUseState(int customerId, int appId, KXState& state) {
  CLdapFilter imp("APPIMP");
  imp.AddCondition("impedappid", appId, kEq);
  imp.AddCondition("impedcustid", customerId, kEq);
  std::string text;
  int rc = FirstResult(imp, {"appimpid"}, "CLDAP::RetrieveInUseState (AppImp)", KX_DIR_SEARCH, text);
  if (rc) return rc;
  // The mere presence of an entry is the answer; the attribute asked for is not looked at.
  bool imported = !text.empty();
  CLdapFilter svc("APPSERVICEPROFILE");
  svc.AddCondition("appid", appId, kEq);
  svc.AddCondition("customerid", customerId, kEq);
  rc = FirstResult(svc, {"serviceacdn"}, "CLDAP::RetrieveInUseState (AppServiceProfile)", KX_DIR_SEARCH, text);
  if (rc) return rc;
  bool assigned = !text.empty();
  state.SetUsage(imported && assigned ? ImportedAndAssigned : imported ? Imported : assigned ? Assigned : NotInUse);
  return 0;
}

// One search of the existence query: found, and the id and version taken.
int CLDAP::FindProfile(const CLdapFilter& filter, const char* module, bool& found, int& id, int& version) {
  std::string text;
  int rc = FirstResult(filter, {"appprofid", "appvernum"}, module, KX_IMPORT_QUERY, text);
  if (rc) return rc;
  found = !text.empty();
  if (found) {
    // A value missing from the entry stays -1. When nothing is found, the caller's `id` and
    // `version` are not touched.
    int32_t a = -1, v = -1;
    NextValue(text, a);
    NextValue(text, v);
    id = a;
    version = v;
  }
  return 0;
}

// Tells an import whether its id, its name or both are taken, by searching for each separately.
// For id 12 named "Menu": if profile 12 is "Menu", both exist and `version` is set; if 12 is
// "Sales", the id is in use, wherever "Menu" may be; if only 14 is "Menu", the name is in use.
// `version` is left alone in all cases but the first.
int CLDAP::QueryApplicationExists(int customerId, int appId, int& version, const char* name) {
  int idById = -1, verById = -1, idByName = -1, verByName = -1;
  bool foundId = false, foundName = false;
  CLdapFilter byId("APPPROFILE");
  byId.AddCondition("appprofid", appId, kEq);
  byId.AddCondition("customerid", customerId, kEq);
  byId.AddCondition("visible", 1, kEq);
  int rc = FindProfile(byId, "CLDAP::QueryApplicationExists (Id)", foundId, idById, verById);
  if (rc) return rc;
  CLdapFilter byName("APPPROFILE");
  byName.AddCondition("customerid", customerId, kEq);
  byName.AddTextCondition("appname", name ? name : "", kEq);
  byName.AddCondition("visible", 1, kEq);
  rc = FindProfile(byName, "CLDAP::QueryApplicationExists (Name)", foundName, idByName, verByName);
  if (rc) return rc;
  if (!foundId && !foundName) return KX_NO_APPLICATION;
  if (foundId && !foundName) return KX_ID_IN_USE;
  if (!foundId) return KX_NAME_IN_USE;
  // Both searches found something, and equal id and version mean that it is the same profile.
  // Otherwise id and name belong to different ones, and the id conflict is reported.
  if (idById == idByName && verById == verByName) {
    version = verById;
    return KX_ID_AND_NAME_EXIST;
  }
  return KX_ID_IN_USE;
}

}  // namespace kxc
