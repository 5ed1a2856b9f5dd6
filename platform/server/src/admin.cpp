// "Wendrel.AOSClient_ConfigWizard": the administration service. Requests run
// as the user of the context id given to Connect.
#include <server/serverroot.h>
#include <server/wendrel.h>

#include "bean_internal.h"
#include "contexts.h"
#include "serverdir.h"
#include "session.h"
#include "util.h"

#include <corvala/atomicfile.h>
#include <ldap.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wendrel {

bool Session::Open(const std::string& ctxIn, std::string* error) {
  Close();
  refused_ = false;
  util::IgnoreBrokenPipes();
  if (!ReadRootInfo(FindServerRoot(), info_, error)) return false;
  if (info_.ldapPort <= 0) {
    if (error) *error = "the server is not running";
    return false;
  }
  std::string ctx = ctxIn;
  while (!ctx.empty() && ctx.back() == ' ') ctx.pop_back();
  std::string dn, secret;
  if (!ctx.empty()) {
    size_t colon = ctx.rfind(':');
    if (colon == std::string::npos || colon == 0 || ctx.size() - colon - 1 != 32 ||
        ctx.find_first_of(",+=\"\\<>;#") < colon) {
      if (error) *error = "not a context id";
      return false;
    }
    dn = "userid=" + ctx.substr(0, colon) + "," + info_.suffix;
    secret = ctx.substr(colon + 1);
  }
  std::string uri = "ldap://" + info_.host + ":" + std::to_string(info_.ldapPort);
  int rc = ldap_initialize(&ld_, uri.c_str());
  if (rc != LDAP_SUCCESS) {
    if (error) *error = ldap_err2string(rc);
    ld_ = nullptr;
    return false;
  }
  int v3 = LDAP_VERSION3;
  ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &v3);
  timeval tv{5, 0};
  ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &tv);
  berval cred{ber_len_t(secret.size()), secret.data()};
  rc = ldap_sasl_bind_s(ld_, dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    refused_ = rc == LDAP_INVALID_CREDENTIALS;
    if (error) *error = std::string("the login was refused: ") + ldap_err2string(rc);
    Close();
    return false;
  }
  if (!dn.empty()) {
    // The context must be live: its use is recorded (by the server, when it
    // is due), an ended one removed.
    LDAP* srv = nullptr;
    rc = UseContext(ld_, [&] { return srv ? srv : (srv = ServerConnect(info_, nullptr)); }, dn,
                    util::HashSecret(secret), info_.contextIdleSeconds);
    if (srv) ldap_unbind_ext_s(srv, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
      refused_ = true;
      if (error) *error = "the login was refused: the login context has ended";
      Close();
      return false;
    }
  }
  userDn_ = dn;
  hash_ = dn.empty() ? std::string() : util::HashSecret(secret);
  return true;
}

bool Session::Live() {
  if (!ld_) return false;
  if (userDn_.empty()) return true;
  LDAP* srv = nullptr;
  int rc = UseContext(ld_, [&] { return srv ? srv : (srv = ServerConnect(info_, nullptr)); }, userDn_, hash_,
                      info_.contextIdleSeconds);
  if (srv) ldap_unbind_ext_s(srv, nullptr, nullptr);
  if (rc == LDAP_SUCCESS) return true;
  Close();  // the context ended: nothing more is done with it
  return false;
}

void Session::Close() {
  if (ld_) ldap_unbind_ext_s(ld_, nullptr, nullptr);
  ld_ = nullptr;
  userDn_.clear();
  hash_.clear();
}

namespace {

const wchar_t* kSource = L"Wendrel.AOSClient_ConfigWizard";

HRESULT Fail(LONG code, const std::string& text) {
  std::wstring d = std::to_wstring(code) + L"#" + util::Wide(text);
  return ComSetError(E_FAIL, kSource, d.c_str());
}

class Keycode : public ComObject<Keycode, IKeycode> {
 public:
  explicit Keycode(SHORT type) : type_(type) {}
  bool Supports(REFIID riid) const { return riid == IID_IKeycode; }
  HRESULT SwitchType(SHORT* t) override { return t ? (*t = type_, S_OK) : E_POINTER; }

 private:
  SHORT type_;
};

struct MsgFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};

class ConfigWizard : public ComObject<ConfigWizard, IConfigWizard> {
 public:
  bool Supports(REFIID riid) const { return riid == IID_IConfigWizard; }

  // A context the directory no longer knows still connects, anonymously:
  // the service answers, and what needs the user's login refuses.
  HRESULT Connect(BSTR contextId, BSTR, BSTR) override {
    std::string why;
    if (session_.Open(util::Utf8(contextId), &why)) return S_OK;
    if (session_.refused() && session_.Open("", &why)) return S_OK;
    return Fail(1, why);
  }

  HRESULT GetLdapSuffix(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    RootInfo info;
    std::string why;
    if (!ReadRootInfo(FindServerRoot(), info, &why)) return Fail(1, why);
    *out = util::Bstr(info.suffix);
    return S_OK;
  }

  // The next application id from the counter entry, advanced by the server
  // alone (users read it and cannot write it): a compare-and-swap (delete
  // the value read, add its successor) in one modify, retried when another
  // request took the value first. A counter that is missing or holds no
  // usable value is made again past the largest id in use.
  HRESULT GetUnusedAppID(BSTR, BSTR, LONG type, LONG* appId) override {
    if (!appId) return E_POINTER;
    if (type < 0) return Fail(3, "the type must not be negative");
    if (HRESULT hr = UserRefusal(); FAILED(hr)) return hr;
    std::string why;
    LDAP* ld = ServerConnect(session_.info(), &why);
    if (!ld) return Fail(LDAP_UNAVAILABLE, why);
    struct Unbind {
      LDAP* ld;
      ~Unbind() { ldap_unbind_ext_s(ld, nullptr, nullptr); }
    } unbind{ld};
    std::string dn = "cn=appid," + session_.info().suffix;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      char* attrs[] = {const_cast<char*>("nextappid"), nullptr};
      LDAPMessage* res = nullptr;
      int rc = ldap_search_ext_s(ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=WDCOUNTER)", attrs, 0, nullptr,
                                 nullptr, nullptr, 1, &res);
      std::unique_ptr<LDAPMessage, MsgFree> hold(res);
      if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT)
        return Fail(rc, std::string("the application id counter cannot be read: ") + ldap_err2string(rc));
      LDAPMessage* e = rc == LDAP_SUCCESS && res ? ldap_first_entry(ld, res) : nullptr;
      std::string cur;
      if (e) {
        berval** bv = ldap_get_values_len(ld, e, "nextappid");
        cur = bv && bv[0] && !bv[1] ? std::string(bv[0]->bv_val, bv[0]->bv_len) : "";
        ldap_value_free_len(bv);
      }
      int id = util::ToInt(cur, -1);
      if (!e || id <= 0 || id == 0x7FFFFFFF || cur != std::to_string(id)) {
        int r = RemakeCounter(ld, dn, e != nullptr, cur);
        if (r != LDAP_SUCCESS && r != LDAP_NO_SUCH_ATTRIBUTE && r != LDAP_TYPE_OR_VALUE_EXISTS &&
            r != LDAP_CONSTRAINT_VIOLATION)  // those: another request mended it first
          return Fail(r, std::string("the application id counter is not valid: ") + ldap_err2string(r));
        continue;
      }
      std::string nxt = std::to_string(id + 1);
      berval oldv{ber_len_t(cur.size()), cur.data()}, newv{ber_len_t(nxt.size()), nxt.data()};
      berval* oldl[] = {&oldv, nullptr};
      berval* newl[] = {&newv, nullptr};
      LDAPMod del{LDAP_MOD_DELETE | LDAP_MOD_BVALUES, const_cast<char*>("nextappid"), {nullptr}};
      del.mod_bvalues = oldl;
      LDAPMod add{LDAP_MOD_ADD | LDAP_MOD_BVALUES, const_cast<char*>("nextappid"), {nullptr}};
      add.mod_bvalues = newl;
      LDAPMod* mods[] = {&del, &add, nullptr};
      rc = ldap_modify_ext_s(ld, dn.c_str(), mods, nullptr, nullptr);
      if (rc == LDAP_NO_SUCH_ATTRIBUTE) continue;  // taken meanwhile
      if (rc != LDAP_SUCCESS) return Fail(rc, std::string("the application id counter: ") + ldap_err2string(rc));
      if (InUse(ld, id)) continue;
      *appId = id;
      return S_OK;
    }
    return Fail(LDAP_BUSY, "no application id could be allocated");
  }

  HRESULT GetKeycode(BSTR, BSTR, IKeycode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT hr = UserRefusal(); FAILED(hr)) return hr;
    RootInfo info;
    SHORT type = ReadRootInfo(session_.info().root, info, nullptr) ? SHORT(info.switchType) : SHORT(1);
    return Keycode::CreateInstance(IID_IKeycode, reinterpret_cast<void**>(out), type);
  }

  HRESULT StartVersionManager(BSTR, BSTR, LONG, LONG) override {
    if (HRESULT hr = UserRefusal(); FAILED(hr)) return hr;
    return S_OK;  // versions are kept by the directory's own operations
  }

  // Removes the application versions marked deleted, with their links. The
  // server does it: only a version's lock holder marks it (the directory
  // checks that), and the links of a deleted application have no holder left.
  HRESULT CleanUpDeleted(BSTR, BSTR, LONG) override {
    if (HRESULT hr = UserRefusal(); FAILED(hr)) return hr;
    std::string why;
    LDAP* ld = ServerConnect(session_.info(), &why);
    if (!ld) return Fail(LDAP_UNAVAILABLE, why);
    struct Unbind {
      LDAP* ld;
      ~Unbind() { ldap_unbind_ext_s(ld, nullptr, nullptr); }
    } unbind{ld};
    const std::string& suffix = session_.info().suffix;
    char* attrs[] = {const_cast<char*>("appprofid"), const_cast<char*>("customerid"),
                     const_cast<char*>("appvernum"), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(ld, suffix.c_str(), LDAP_SCOPE_SUBTREE, "(&(objectClass=APPPROFILE)(appdeleted=1))",
                               attrs, 0, nullptr, nullptr, nullptr, 0, &res);
    std::unique_ptr<LDAPMessage, MsgFree> hold(res);
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) return Fail(rc, ldap_err2string(rc));
    for (LDAPMessage* e = res ? ldap_first_entry(ld, res) : nullptr; e; e = ldap_next_entry(ld, e)) {
      auto one = [&](const char* name) {
        berval** bv = ldap_get_values_len(ld, e, name);
        std::string v = bv && bv[0] ? std::string(bv[0]->bv_val, bv[0]->bv_len) : "";
        ldap_value_free_len(bv);
        return util::ToInt(v, -1);
      };
      int app = one("appprofid"), cust = one("customerid"), ver = one("appvernum");
      if (app < 0 || cust < 0 || ver < 0) continue;
      std::string a = std::to_string(app), c = std::to_string(cust), v = std::to_string(ver);
      DeleteAll(ld, "(&(objectClass=APPIMP)(appimpid=" + a + ")(customerid=" + c + ")(appvernum=" + v + "))");
      DeleteAll(ld, "(&(objectClass=APPRPL)(apprplid=" + a + ")(customerid=" + c + ")(appvernum=" + v + "))");
      char* dn = ldap_get_dn(ld, e);
      if (dn) ldap_delete_ext_s(ld, dn, nullptr, nullptr);
      ldap_memfree(dn);
    }
    return S_OK;
  }

 private:
  // Requests that need a user's login: refused without one, and once the
  // context connected with has ended (its Logout, the idle time).
  HRESULT UserRefusal() {
    if (!session_.user()) return Fail(2, "not connected with a user's login");
    if (!session_.Live()) return Fail(2, "the login context has ended");
    return S_OK;
  }

  bool InUse(LDAP* ld, int id) {
    std::string f = "(|(&(objectClass=APPLICATION)(appid=" + std::to_string(id) +
                    "))(&(objectClass=APPPROFILE)(appprofid=" + std::to_string(id) + ")))";
    char* attrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(ld, session_.info().suffix.c_str(), LDAP_SCOPE_SUBTREE, f.c_str(), attrs, 0, nullptr,
                               nullptr, nullptr, 1, &res);
    std::unique_ptr<LDAPMessage, MsgFree> hold(res);
    return (rc == LDAP_SUCCESS || rc == LDAP_SIZELIMIT_EXCEEDED) && res && ldap_count_entries(ld, res) > 0;
  }

  // The counter made again (as the server): the first id past every
  // application and profile there is, and never below the first id a new
  // root hands out. Two requests doing it at once agree on the value; the
  // compare-and-swap after it sorts out who gets which id.
  int RemakeCounter(LDAP* ld, const std::string& dn, bool exists, std::string bad) {
    long next = 1001;
    char* attrs[] = {const_cast<char*>("appid"), const_cast<char*>("appprofid"), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(ld, session_.info().suffix.c_str(), LDAP_SCOPE_SUBTREE,
                               "(|(objectClass=APPLICATION)(objectClass=APPPROFILE))", attrs, 0, nullptr, nullptr,
                               nullptr, 0, &res);
    std::unique_ptr<LDAPMessage, MsgFree> hold(res);
    if (rc != LDAP_SUCCESS) return rc;
    for (LDAPMessage* e = ldap_first_entry(ld, res); e; e = ldap_next_entry(ld, e))
      for (const char* name : {"appid", "appprofid"}) {
        berval** bv = ldap_get_values_len(ld, e, name);
        for (int i = 0; bv && bv[i]; ++i)
          next = std::max(next, long(util::ToInt(std::string(bv[i]->bv_val, bv[i]->bv_len), 0)) + 1);
        ldap_value_free_len(bv);
      }
    if (next >= 0x7FFFFFFF) return LDAP_UNWILLING_TO_PERFORM;  // every id is used up
    std::string v = std::to_string(next);
    berval val{ber_len_t(v.size()), v.data()};
    berval* vals[] = {&val, nullptr};
    LDAPMod set{LDAP_MOD_ADD | LDAP_MOD_BVALUES, const_cast<char*>("nextappid"), {nullptr}};
    set.mod_bvalues = vals;
    if (exists) {  // the bad value swapped for the new one, or the new one added where none is
      berval old{ber_len_t(bad.size()), bad.data()};
      berval* olds[] = {&old, nullptr};
      LDAPMod del{LDAP_MOD_DELETE | LDAP_MOD_BVALUES, const_cast<char*>("nextappid"), {nullptr}};
      del.mod_bvalues = olds;
      LDAPMod* swap[] = {&del, &set, nullptr};
      LDAPMod* fill[] = {&set, nullptr};
      return ldap_modify_ext_s(ld, dn.c_str(), bad.empty() ? fill : swap, nullptr, nullptr);
    }
    char* classes[] = {const_cast<char*>("WDCOUNTER"), nullptr};
    char* cn[] = {const_cast<char*>("appid"), nullptr};
    LDAPMod oc{LDAP_MOD_ADD, const_cast<char*>("objectClass"), {classes}};
    LDAPMod name{LDAP_MOD_ADD, const_cast<char*>("cn"), {cn}};
    LDAPMod* mods[] = {&oc, &name, &set, nullptr};
    rc = ldap_add_ext_s(ld, dn.c_str(), mods, nullptr, nullptr);
    return rc == LDAP_ALREADY_EXISTS ? LDAP_SUCCESS : rc;  // another request made it first
  }

  void DeleteAll(LDAP* ld, const std::string& filter) {
    char* attrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
    LDAPMessage* res = nullptr;
    ldap_search_ext_s(ld, session_.info().suffix.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), attrs, 0, nullptr,
                      nullptr, nullptr, 0, &res);
    std::unique_ptr<LDAPMessage, MsgFree> hold(res);
    for (LDAPMessage* e = res ? ldap_first_entry(ld, res) : nullptr; e; e = ldap_next_entry(ld, e)) {
      char* dn = ldap_get_dn(ld, e);
      if (dn) ldap_delete_ext_s(ld, dn, nullptr, nullptr);
      ldap_memfree(dn);
    }
  }

  Session session_;
};

}  // namespace

HRESULT CreateConfigWizard(REFIID riid, void** ppv) { return ConfigWizard::CreateInstance(riid, ppv); }

}  // namespace wendrel
