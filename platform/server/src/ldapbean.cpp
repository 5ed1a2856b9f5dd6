// "Wendrel.LDAPBean": the directory object, over libldap.
//
// Login binds to the root's directory server (ldaps when SSL is on, the
// server's certificate checked against the certificate database given). A
// user's login makes a context: a random secret whose hash is added to the
// user's userPassword values, so that "userid:secret" binds as that user
// from any process until Logout removes it.
//
// Applications (DN appid=A+customerid=C): the server's own operations run
// here, each resting on one atomic directory operation:
//   lock    one modify that adds the holder's own DN to the single-valued
//           applockowner (the directory refuses a second holder, and its
//           ACL lets a user add or delete only its own DN);
//   unlock  one modify that deletes the holder's DN;
//   add     one add of the entry, holder set (refused when it exists);
//   commit  a modify by the holder (the ACL refuses anyone else).
// A granted lock, add or commit is reported as a failure whose error list
// holds 60775 and one record per returned value (attribute name, Text1 value).
#include <server/serverroot.h>
#include <server/valuetext.h>
#include <server/wendrel.h>

#include "bean_internal.h"
#include "contexts.h"
#include "requests.h"
#include "serverdir.h"
#include "util.h"

#include <corvala/atomicfile.h>
#include <corvala/paths.h>

#include <fcntl.h>
#include <ldap.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wendrel {

namespace {

const int kNoVersion = 65535;
const int kFirstVersion = 50100;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- error objects
class DirError : public ComObject<DirError, IDirError> {
 public:
  explicit DirError(const ErrorRecord& r) : r_(r) {}
  bool Supports(REFIID riid) const { return riid == IID_IDirError; }
  HRESULT Code(LONG* v) override { return v ? (*v = r_.code, S_OK) : E_POINTER; }
  HRESULT Level(LONG* v) override { return v ? (*v = r_.level, S_OK) : E_POINTER; }
  HRESULT Attribute(BSTR* t) override { return Out(r_.attribute, t); }
  HRESULT Text1(BSTR* t) override { return Out(r_.text1, t); }
  HRESULT Text2(BSTR* t) override { return Out(r_.text2, t); }

 private:
  static HRESULT Out(const std::string& s, BSTR* t) {
    if (!t) return E_POINTER;
    *t = util::Bstr(s);
    return S_OK;
  }
  ErrorRecord r_;
};

class DirErrorList : public ComObject<DirErrorList, IDirErrorList> {
 public:
  explicit DirErrorList(std::vector<ErrorRecord> e) : e_(std::move(e)) {}
  bool Supports(REFIID riid) const { return riid == IID_IDirErrorList; }
  HRESULT Count(LONG* n) override { return n ? (*n = LONG(e_.size()), S_OK) : E_POINTER; }
  HRESULT Item(LONG i, IDirError** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (i < 0 || size_t(i) >= e_.size()) return E_INVALIDARG;
    return DirError::CreateInstance(IID_IDirError, reinterpret_cast<void**>(out), e_[size_t(i)]);
  }

 private:
  std::vector<ErrorRecord> e_;
};

struct LdapFree {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using MsgPtr = std::unique_ptr<LDAPMessage, LdapFree>;

// The attribute names of a DN's first RDN, in lower case, and their values.
bool FirstRdn(const std::string& dn, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  LDAPDN parsed = nullptr;
  if (ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || !parsed || !parsed[0]) {
    if (parsed) ldap_dnfree(parsed);
    return false;
  }
  for (int i = 0; parsed[0][i]; ++i) {
    LDAPAVA* ava = parsed[0][i];
    std::string name = Lower(std::string(ava->la_attr.bv_val, ava->la_attr.bv_len));
    if (name == "uid") name = "userid";  // the directory's own name for it
    out.emplace_back(name, std::string(ava->la_value.bv_val, ava->la_value.bv_len));
  }
  ldap_dnfree(parsed);
  return true;
}

// The object class a name's key attributes stand for.
std::string ClassForRdn(const std::vector<std::pair<std::string, std::string>>& rdn) {
  std::vector<std::string> keys;
  for (auto& [k, v] : rdn) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  struct Row {
    const char* cls;
    std::vector<std::string> keys;  // sorted
  };
  static const Row rows[] = {
      {"APPLICATION", {"appid", "customerid"}},
      {"APPSERVICE", {"appid", "sysserviceid"}},
      {"APPPROFILE", {"appprofid", "appvernum", "customerid"}},
      {"APPIMP", {"appimpid", "appvernum", "customerid", "impedappid", "impedcustid"}},
      {"APPRPL", {"apprplid", "appvernum", "customerid", "rplid"}},
      {"MMFSRECORD", {"mmfsfileid", "mmfsrecid", "mmfsrectype"}},
      {"MMFSFILE", {"mmfsfileid"}},
      {"APPSERVICEPROFILE", {"appid", "customerid", "serviceacdn"}},
      {"LOCALLANGUAGE", {"locallangid"}},
      {"RESTRICTIONPERMISSION", {"rplid"}},
      {"VFPROFILE", {"vfid"}},
      {"WENDRELUSER", {"userid"}},
      {"NETWLOCATION", {"locationid"}},
      {"MMFSVOLUME", {"volumeid"}},
      {"WDMSPECIALUSER", {"specialuserid"}},
      {"SECURITYPROF", {"secprofid"}},
  };
  for (auto& r : rows)
    if (r.keys == keys) return r.cls;
  return "";
}

}  // namespace

// ---- the bean
class LdapBean : public ComObject<LdapBean, ILDAPBean> {
 public:
  ~LdapBean() override {
    Disconnect();
    if (srv_) GiveBackServerConnection(srvInfo_, srv_);
  }
  bool Supports(REFIID riid) const { return riid == IID_ILDAPBean; }

  HRESULT Login(LONG, BSTR server, LONG port, LONG sslPort, BSTR certDb, BSTR suffix, BSTR userId,
                BSTR locationId, BSTR password, BSTR contextId, LONG, BSTR version, BSTR) override {
    errors_.clear();
    results_.clear();
    next_ = 0;
    Disconnect();
    std::string why;
    RootInfo info;
    if (!ReadRootInfo(FindServerRoot(), info, &why)) return Error(kWdNotLoggedIn, why);
    host_ = util::Utf8(server);
    while (!host_.empty() && host_.back() == ' ') host_.pop_back();
    if (host_.empty()) host_ = info.host;
    port_ = (port == 389 || port <= 0) ? info.ldapPort : int(port);
    sslPort_ = (sslPort == 636 || sslPort <= 0) ? info.ldapsPort : int(sslPort);
    certDb_ = util::Utf8(certDb);
    suffix_ = util::Utf8(suffix);
    if (suffix_.empty()) suffix_ = info.suffix;
    root_ = info.root;
    dbSizeMb_ = info.dbSizeMb;
    sizeLimit_ = info.sizeLimit;
    idle_ = info.contextIdleSeconds;
    userDn_.clear();
    secret_.clear();
    contextId_.clear();
    record_.clear();
    std::string ctx = util::Utf8(contextId), user = util::Utf8(userId), loc = util::Utf8(locationId),
                pw = util::Utf8(password);
    while (!ctx.empty() && ctx.back() == ' ') ctx.pop_back();
    if (!ctx.empty()) {
      std::string dn, secret;
      if (!SplitContext(ctx, dn, secret)) return Error(LDAP_INVALID_CREDENTIALS, "not a context id");
      userDn_ = dn;
      secret_ = secret;
      contextId_ = ctx;
      if (!Conn()) {  // binds, then the context must be live
        contextId_.clear();
        return E_FAIL;
      }
      return S_OK;
    }
    if (user.empty()) {  // anonymous
      if (!Conn()) return E_FAIL;
      return S_OK;
    }
    if (pw.empty()) return Error(LDAP_INVALID_CREDENTIALS, "an empty password");
    // The user's entry, found anonymously by mailbox number and location (a
    // new connection is anonymous: it needs no bind first).
    if (!Connected(false)) return E_FAIL;
    std::string filter = "(&(objectClass=WENDRELUSER)(usermailboxnum=" + EscapeFilterValue(user) +
                         ")(locationid=" + EscapeFilterValue(loc.empty() ? "2" : loc) + "))";
    char* noAttrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(ld_, suffix_.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), noAttrs, 0, nullptr,
                               nullptr, nullptr, 2, &res);
    MsgPtr hold(res);
    if (rc < 0) {
      // The server could not be reached (or spoken to): said as a bind says it.
      LdapError(ld_, rc);
      Disconnect();
      return E_FAIL;
    }
    if (rc != LDAP_SUCCESS || ldap_count_entries(ld_, res) != 1) {
      Disconnect();
      return Error(LDAP_INVALID_CREDENTIALS, "Invalid credentials");
    }
    char* dn = ldap_get_dn(ld_, ldap_first_entry(ld_, res));
    std::string userDn = dn ? dn : "";
    ldap_memfree(dn);
    std::vector<std::pair<std::string, std::string>> rdn;
    if (!FirstRdn(userDn, rdn) || rdn.size() != 1 || rdn[0].first != "userid") {
      Disconnect();
      return Error(LDAP_INVALID_CREDENTIALS, "Invalid credentials");
    }
    // The user's bind; beside it the server reads the lowest designer
    // version it takes (which anyone may read) and the user's contexts and
    // account state (which the user may read too). All sent at once: one
    // round trip. (Without the server's connection the version is read as
    // the user, which the directory holds until the bind is done.)
    std::string noServer;
    LDAP* srv = ServerOrWhy(noServer);
    Batch batch;
    const size_t bindAt = batch.Bind(ld_, userDn, pw);
    const size_t floorAt = batch.Search(srv ? srv : ld_, "sysserviceid=3," + suffix_, LDAP_SCOPE_BASE,
                                        "(objectClass=*)", {"wdminclientver"}, 1);
    const size_t contextsAt = srv ? AskContextEntry(batch, srv, userDn, true) : 0;
    batch.Wait();
    const std::vector<std::string> floors = ValuesOf(batch, floorAt, "wdminclientver");
    const ContextEntry contexts = srv ? TakeContextEntry(batch, contextsAt) : ContextEntry{};
    if (batch.Code(bindAt) != LDAP_SUCCESS) {
      LdapErrorText(batch.Code(bindAt), batch.Diagnostic(bindAt));
      Disconnect();
      return E_FAIL;
    }
    std::string floor = floors.empty() ? std::string() : floors[0];
    if (!floor.empty() && util::Utf8(version) < floor) {
      Disconnect();
      return Error(kWdClientNotSupported, "this designer version is not supported", floor);
    }
    // (Without the server's answer the state is read as the user.)
    int state = contexts.found ? StateOf(contexts.states) : AccountState(userDn);
    if (state == 1) {
      Disconnect();
      return Error(kWdAccountLocked, "the account is locked");
    }
    // A new context.
    std::string secret = util::RandomHex(16);
    if (!srv) {
      Error(LDAP_UNAVAILABLE, noServer);
      Disconnect();
      return E_FAIL;
    }
    rc = AddContext(srv, userDn, util::HashSecret(secret), idle_, contexts, &record_);
    if (rc != LDAP_SUCCESS) {
      LdapError(srv, rc);
      Disconnect();
      return E_FAIL;
    }
    userDn_ = userDn;
    secret_ = secret;
    contextId_ = rdn[0].second + ":" + secret;
    if (state == 2) return Error(kWdPasswordExpired, "the password has expired");
    if (state == 3) return Error(kWdPasswordExpiring, "the password expires soon");
    return S_OK;
  }

  HRESULT GetContextID(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = util::Bstr(contextId_);
    return S_OK;
  }

  HRESULT Logout(BSTR contextId) override {
    errors_.clear();
    std::string ctx = util::Utf8(contextId), dn, secret;
    if (ctx.empty()) return S_OK;
    if (!SplitContext(ctx, dn, secret)) return Error(LDAP_INVALID_CREDENTIALS, "not a context id");
    // Only the holder of the secret can end a context: bind with it (this
    // object's own context it proved at its login).
    bool own = ctx == contextId_ && ld_ && !secret_.empty();
    LDAP* ld = own ? nullptr : Open(false);
    if (!own && !ld) return E_FAIL;
    HRESULT hr = S_OK;
    if (!own && !BindOn(ld, dn, secret)) {
      hr = E_FAIL;
    } else {
      LDAP* srv = Server();
      const std::string hash = util::HashSecret(secret);
      int rc = !srv ? LDAP_UNAVAILABLE
               : own && !record_.empty() ? RemoveContext(srv, dn, hash, record_)
                                         : RemoveContext(srv, dn, hash);
      if (!srv) hr = E_FAIL;
      else if (rc != LDAP_SUCCESS) hr = LdapError(srv, rc);
    }
    if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
    if (ctx == contextId_) {
      Disconnect();
      contextId_.clear();
      secret_.clear();
      userDn_.clear();
      record_.clear();
    }
    return hr;
  }

  HRESULT SetSSL(LONG on) override {
    bool want = on != 0;
    if (want != ssl_) {
      ssl_ = want;
      if (ld_) Disconnect();  // the next request connects the other way
    }
    return S_OK;
  }

  HRESULT GetServerVersion(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    errors_.clear();
    if (!Conn()) return E_FAIL;
    std::vector<std::vector<std::vector<std::string>>> rows;
    int rc = SearchRows("(&(objectClass=SYSTEMSERVICEPROF)(sysserviceid=3))", {"vernum"}, "", rows);
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    *out = util::Bstr(rows.empty() || rows[0][0].empty() ? std::string() : rows[0][0][0]);
    return S_OK;
  }

  HRESULT Search(BSTR base, LONG scope, BSTR filter, BSTR attributes, LONG, BSTR sortAttribute, LONG,
                 BSTR) override {
    errors_.clear();
    results_.clear();
    next_ = 0;
    if (!Conn()) return E_FAIL;
    std::string b = util::Utf8(base);
    if (b.empty()) b = suffix_;
    if (scope < 0 || scope > 2) return Error(LDAP_PARAM_ERROR, "scope must be 0, 1 or 2");
    std::vector<std::string> attrs;
    std::string list = util::Utf8(attributes);
    for (size_t pos = 0; pos <= list.size();) {
      size_t comma = list.find(',', pos);
      std::string a = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      while (!a.empty() && a.front() == ' ') a.erase(0, 1);
      while (!a.empty() && a.back() == ' ') a.pop_back();
      if (!a.empty()) attrs.push_back(a);
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    std::vector<std::vector<std::vector<std::string>>> rows;
    const std::string f = util::Utf8(filter), sort = util::Utf8(sortAttribute);
    int rc = SortedPage(b, int(scope), f, attrs, sort, rows);
    if (rc == kNotAPage) rc = SearchRaw(b, int(scope), f, attrs, sort, rows);
    for (auto& r : rows) results_.push_back(FormatValueText(r));
    if (rc == LDAP_SUCCESS) return S_OK;
    return LdapError(ld_, rc);  // code 4 keeps the entries so far
  }

  HRESULT GetNext(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = next_ < results_.size() ? util::Bstr(results_[next_++]) : nullptr;
    return S_OK;
  }

  HRESULT Add(BSTR, BSTR dnIn, BSTR values, BSTR* result) override {
    errors_.clear();
    if (result) *result = nullptr;
    std::string dn = util::Utf8(dnIn);
    std::vector<AttrValues> pieces;
    std::vector<std::pair<std::string, std::string>> rdn;
    std::string why;
    if (!ParseValueString(util::Utf8(values), pieces, &why)) return Error(kWdBadValueString, why);
    if (!FirstRdn(dn, rdn)) return Error(LDAP_INVALID_DN_SYNTAX, "not a distinguished name: " + dn);
    if (!Conn()) return E_FAIL;
    std::string cls = ClassForRdn(rdn);
    if (cls == "APPLICATION") return AppCreate(rdn, pieces);
    if (cls == "APPPROFILE") KeepFilePathsCanonical(pieces);
    bool hasClass = false;
    for (auto& p : pieces) {
      std::string n = Lower(p.name);
      if (n == "objectclass") hasClass = true;
      if (n == "applockowner") return Error(LDAP_INSUFFICIENT_ACCESS, "locks are taken with Lock");
      if (n == "userpassword")  // stored only as a salted hash
        for (auto& v : p.values) v = util::HashPassword(v);
    }
    if (!hasClass) {
      if (cls.empty()) return Error(LDAP_OBJECT_CLASS_VIOLATION, "no object class for the name " + dn);
      pieces.insert(pieces.begin(), AttrValues{"objectClass", {cls}});
    }
    for (auto& [k, v] : rdn) {
      bool present = false;
      for (auto& p : pieces)
        if (Lower(p.name) == k) present = true;
      if (!present) pieces.push_back(AttrValues{k, {v}});
    }
    std::vector<AttrValues> kept;
    if (HRESULT hr = TakeAccountPieces(cls, pieces, kept); FAILED(hr)) return hr;
    int rc = AddEntry(dn, pieces);
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    if (!kept.empty()) {
      rc = ReplaceAttrs(dn, kept, Server());
      if (rc == LDAP_SUCCESS) rc = KeepAdministrators(dn, kept);
      if (rc != LDAP_SUCCESS) {
        LdapError(srv_, rc);
        ldap_delete_ext_s(ld_, dn.c_str(), nullptr, nullptr);  // not half a user
        return E_FAIL;
      }
    }
    if (result) *result = util::Bstr(dn);
    return S_OK;
  }

  HRESULT Modify(BSTR dnIn, BSTR values, BSTR) override {
    errors_.clear();
    std::string dn = util::Utf8(dnIn);
    std::vector<AttrValues> pieces;
    std::vector<std::pair<std::string, std::string>> rdn;
    std::string why;
    if (!ParseValueString(util::Utf8(values), pieces, &why)) return Error(kWdBadValueString, why);
    if (!FirstRdn(dn, rdn)) return Error(LDAP_INVALID_DN_SYNTAX, "not a distinguished name: " + dn);
    if (!Conn()) return E_FAIL;
    std::string cls = ClassForRdn(rdn);
    if (cls == "APPLICATION") return AppCommit(rdn, pieces);
    if ((cls == "MMFSRECORD" || cls == "MMFSFILE") && !Value(pieces, "destmmfsfileid").empty())
      return CopyRecords(pieces, cls == "MMFSRECORD");
    if (cls == "WENDRELUSER" && pieces.size() == 1 && Lower(pieces[0].name) == "usermailboxpsswd")
      return ChangePassword(dn, pieces[0]);
    if (cls == "APPPROFILE") KeepFilePathsCanonical(pieces);
    for (auto& p : pieces) {
      std::string n = Lower(p.name);
      if (n == "userpassword" || n == "applockowner" || n == "objectclass")
        return Error(LDAP_INSUFFICIENT_ACCESS, "the attribute " + p.name + " is not written this way");
    }
    std::vector<AttrValues> kept;
    if (HRESULT hr = TakeAccountPieces(cls, pieces, kept); FAILED(hr)) return hr;
    int rc = pieces.empty() ? LDAP_SUCCESS : ReplaceAttrs(dn, pieces);
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    if (!kept.empty()) {
      rc = ReplaceAttrs(dn, kept, Server());
      if (rc == LDAP_SUCCESS) rc = KeepAdministrators(dn, kept);
      if (rc != LDAP_SUCCESS) return srv_ ? LdapError(srv_, rc) : E_FAIL;
    }
    if (cls == "APPPROFILE") {
      // A changed working version is not handed to the next lock holder.
      int cust = 0, app = 0;
      for (auto& [k, v] : rdn) {
        if (k == "appprofid") app = util::ToInt(v);
        if (k == "customerid") cust = util::ToInt(v);
      }
      ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_REPLACE, "appdirty", {"1"}}});
    }
    return S_OK;
  }

  HRESULT Delete(BSTR dnIn, BSTR) override {
    errors_.clear();
    std::string dn = util::Utf8(dnIn);
    std::vector<std::pair<std::string, std::string>> rdn;
    if (!FirstRdn(dn, rdn)) return Error(LDAP_INVALID_DN_SYNTAX, "not a distinguished name: " + dn);
    if (!Conn()) return E_FAIL;
    int rc = ldap_delete_ext_s(ld_, dn.c_str(), nullptr, nullptr);
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    if (ClassForRdn(rdn) == "MMFSRECORD") {
      std::string file, id, type;
      for (auto& [k, v] : rdn) (k == "mmfsfileid" ? file : k == "mmfsrecid" ? id : type) = v;
      std::string path;
      if (RecordPath(file, util::ToInt(id, -1), util::ToInt(type, 0), path)) unlink(path.c_str());
    }
    if (ClassForRdn(rdn) == "APPLICATION") {
      // Its versions go with it: marked (by the server, the holder's delete
      // done), removed by the clean-up.
      int cust = 0, app = 0;
      for (auto& [k, v] : rdn) (k == "appid" ? app : cust) = util::ToInt(v);
      MarkVersionsDeleted(cust, app, -1);
    }
    return S_OK;
  }

  HRESULT GetLastError(IDirErrorList** out) override {
    if (!out) return E_POINTER;
    return DirErrorList::CreateInstance(IID_IDirErrorList, reinterpret_cast<void**>(out), errors_);
  }

  HRESULT Lock(BSTR, LONG, LONG customerId, LONG appId, BSTR filter, LONG unlock, BSTR) override {
    errors_.clear();
    results_.clear();
    next_ = 0;
    if (!Connected()) return E_FAIL;
    // The context's check and the application's entry: one round trip.
    Batch batch;
    const bool live = NeedsLive();
    const size_t contextAt = live ? AskContextEntry(batch, ld_, userDn_) : 0;
    const size_t appAt = AskApp(batch, int(customerId), int(appId));
    batch.Wait();
    const AppEntry entry = TakeApp(batch, appAt);
    if (live) {
      const ContextEntry read = TakeContextEntry(batch, contextAt);
      if (!LiveAsRead(read)) return E_FAIL;
    }
    if (userDn_.empty()) return Error(kWdNotLoggedIn, "locks need a user's login");
    std::vector<std::pair<std::string, std::string>> terms;
    std::string why;
    if (!ParseEqualityTerms(util::Utf8(filter), terms, &why)) return Error(kWdBadFilter, why);
    return unlock ? AppUnlock(int(customerId), int(appId), entry) : AppLock(int(customerId), int(appId), terms, entry);
  }

 private:
  // ---- connection
  bool SplitContext(const std::string& ctx, std::string& dn, std::string& secret) {
    size_t colon = ctx.rfind(':');
    if (colon == std::string::npos || colon == 0 || ctx.size() - colon - 1 != 32) return false;
    std::string uid = ctx.substr(0, colon);
    if (uid.find_first_of(",+=\"\\<>;#") != std::string::npos) return false;
    dn = "uid=" + uid + "," + suffix_;  // the form the directory gives a stored DN
    secret = ctx.substr(colon + 1);
    return true;
  }

  void Disconnect() {
    DropListing();
    if (ld_) ldap_unbind_ext_s(ld_, nullptr, nullptr);
    ld_ = nullptr;
  }

  // A new connection in the current transport; null (error recorded) on failure.
  LDAP* Open(bool useSsl) {
    util::IgnoreBrokenPipes();
    std::string uri = (useSsl ? "ldaps://" : "ldap://") + host_ + ":" + std::to_string(useSsl ? sslPort_ : port_);
    LDAP* ld = nullptr;
    int rc = ldap_initialize(&ld, uri.c_str());
    if (rc != LDAP_SUCCESS) {
      Error(rc, ldap_err2string(rc), uri);
      return nullptr;
    }
    int v3 = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
    timeval tv{5, 0};
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &tv);
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (useSsl) {
      std::string caFile, why;
      bool temporary = false;
      if (!CertificateFile(caFile, temporary, why)) {
        ldap_unbind_ext_s(ld, nullptr, nullptr);
        Error(LDAP_CONNECT_ERROR, "SSL: " + why);
        return nullptr;
      }
      int demand = LDAP_OPT_X_TLS_DEMAND, zero = 0;
      ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
      ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.c_str());
      rc = ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &zero);
      if (temporary) unlink(caFile.c_str());
      if (rc != LDAP_SUCCESS) {
        ldap_unbind_ext_s(ld, nullptr, nullptr);
        Error(LDAP_CONNECT_ERROR, "SSL: the certificates could not be loaded");
        return nullptr;
      }
    }
    return ld;
  }

  bool BindOn(LDAP* ld, const std::string& dn, const std::string& pw) {
    berval cred{ber_len_t(pw.size()), const_cast<char*>(pw.data())};
    int rc = ldap_sasl_bind_s(ld, dn.empty() ? nullptr : dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr,
                              nullptr);
    if (rc != LDAP_SUCCESS) {
      LdapError(ld, rc);
      return false;
    }
    return true;
  }

  bool Bind(const std::string& dn, const std::string& pw) {
    if (!BindOn(ld_, dn, pw)) {
      Disconnect();
      return false;
    }
    return true;
  }

  // The connection for the next request, bound as the context's user.
  bool Conn() { return Connected() && Live(); }
  // The same without the context's check; an anonymous one is bound only
  // when `bindAnonymously`.
  bool Connected(bool bindAnonymously = true) {
    if (!ld_) {
      if (port_ == 0 && sslPort_ == 0) {
        Error(kWdNotLoggedIn, "not logged in");
        return false;
      }
      ld_ = Open(ssl_);
      if (!ld_) return false;
      if (userDn_.empty() ? bindAnonymously && !Bind("", "") : !Bind(userDn_, secret_)) return false;
    }
    return true;
  }
  bool NeedsLive() const { return !contextId_.empty() && !secret_.empty(); }

  // A login context ends at its Logout (by any object or process) and after
  // the root's idle time without use: checked at every request (its use
  // recorded at most every refresh time); an ended one ends this login too.
  bool Live() {
    if (!NeedsLive()) return true;
    Batch batch;
    const size_t at = AskContextEntry(batch, ld_, userDn_);
    batch.Wait();
    const ContextEntry read = TakeContextEntry(batch, at);
    return LiveAsRead(read);
  }
  // The same with the user entry's contexts as read on the user's connection.
  bool LiveAsRead(const ContextEntry& read) {
    if (!NeedsLive()) return true;
    if (UseContext(read, [this] { return Server(); }, userDn_, util::HashSecret(secret_), idle_, &record_) !=
        LDAP_SUCCESS) {
      Disconnect();
      contextId_.clear();
      secret_.clear();
      userDn_.clear();
      record_.clear();
      port_ = sslPort_ = 0;  // no quiet fall back to an anonymous login
      Error(LDAP_INVALID_CREDENTIALS, "the login context has ended");
      return false;
    }
    return true;
  }

  // The server's own connection, for what the access rules leave to the
  // server alone; null (error recorded) when it cannot be had.
  LDAP* Server() {
    std::string why;
    if (!ServerOrWhy(why)) Error(LDAP_UNAVAILABLE, why);
    return srv_;
  }
  // The same without the error recorded: why it cannot be had in `why`.
  LDAP* ServerOrWhy(std::string& why) {
    if (srv_) return srv_;
    RootInfo info;
    if (ReadRootInfo(root_.empty() ? FindServerRoot() : root_, info, &why) &&
        (srv_ = TakeServerConnection(info, &why)))
      srvInfo_ = info;
    return srv_;
  }

  // True when the logged-in user is an administrator: its own entry under
  // the suffix, a WENDRELUSER with isadministrator 1.
  bool CallerIsAdministrator() {
    LDAP* srv = Server();
    if (!srv || userDn_.empty()) return false;
    char* noAttrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(srv, userDn_.c_str(), LDAP_SCOPE_BASE, "(&(objectClass=WENDRELUSER)(isadministrator=1))",
                               noAttrs, 0, nullptr, nullptr, nullptr, 1, &res);
    MsgPtr hold(res);
    std::vector<std::pair<std::string, std::string>> rdn;
    return rc == LDAP_SUCCESS && res && ldap_count_entries(srv, res) == 1 && FirstRdn(userDn_, rdn) &&
           rdn.size() == 1 && rdn[0].first == "userid";
  }

  // The CA certificates to trust, as one PEM file: the database given may be
  // a PEM file, a folder of PEM files, or an NSS database folder (cert9.db).
  bool CertificateFile(std::string& file, bool& temporary, std::string& why) {
    if (certDb_.empty()) return (why = "no certificate database was given", false);
    struct stat st{};
    if (stat(certDb_.c_str(), &st) != 0) return (why = "no certificate database at " + certDb_, false);
    if (S_ISREG(st.st_mode)) return (file = certDb_, true);
    std::string pem, out;
    if (access((certDb_ + "/cert9.db").c_str(), R_OK) == 0) {
      if (util::Run({"certutil", "-L", "-d", "sql:" + certDb_}, "", &out) != 0)
        return (why = "certutil could not read " + certDb_, false);
      // Lines: nickname, blanks, trust flags; skip the two header lines.
      size_t pos = 0;
      int line = 0;
      while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string l = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (++line <= 3 || l.empty()) continue;
        size_t end = l.find_last_not_of(' ');
        size_t flagsAt = l.find_last_of(' ', end);
        if (flagsAt == std::string::npos) continue;
        std::string flags = l.substr(flagsAt + 1), nick = l.substr(0, flagsAt);
        while (!nick.empty() && nick.back() == ' ') nick.pop_back();
        if (nick.empty() || flags.find_first_of("PC") == std::string::npos) continue;
        std::string one;
        if (util::Run({"certutil", "-L", "-d", "sql:" + certDb_, "-n", nick, "-a"}, "", &one) == 0) pem += one;
      }
    } else {
      std::string list;
      util::Run({"find", certDb_, "-maxdepth", "1", "-type", "f", "(", "-name", "*.pem", "-o", "-name", "*.cer",
                 "-o", "-name", "*.crt", ")"},
                "", &list);
      size_t pos = 0;
      while (pos < list.size()) {
        size_t nl = list.find('\n', pos);
        std::string f = list.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? list.size() : nl + 1;
        std::string text;
        if (!f.empty() && cvfs::ReadWholeFile(f, text)) pem += text + "\n";
      }
    }
    if (pem.find("BEGIN CERTIFICATE") == std::string::npos)
      return (why = "no trusted certificate in " + certDb_, false);
    char tmpl[] = "/tmp/wendrel-ca-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return (why = "cannot write a temporary file", false);
    bool ok = write(fd, pem.data(), pem.size()) == ssize_t(pem.size());
    close(fd);
    if (!ok) {
      unlink(tmpl);
      return (why = "cannot write a temporary file", false);
    }
    file = tmpl;
    temporary = true;
    return true;
  }

  // ---- errors
  HRESULT Error(LONG code, const std::string& text1, const std::string& text2 = "", const std::string& attr = "") {
    errors_.push_back(ErrorRecord{code, 1, attr, text1, text2});
    return E_FAIL;
  }

  HRESULT LdapError(LDAP* ld, int rc) {
    char* diag = nullptr;
    if (ld) ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diag);
    std::string d = diag ? diag : "";
    ldap_memfree(diag);
    return LdapErrorText(rc, d);
  }
  // The same with the answer's diagnostic text given.
  HRESULT LdapErrorText(int rc, const std::string& d) {
    Error(rc, ldap_err2string(rc), d);
    if (rc == LDAP_OTHER) {
      // A store that failed: the database at its size limit, or the disk full.
      struct stat st{};
      struct statvfs fs{};
      if (dbSizeMb_ > 0 && stat((root_ + "/db/data.mdb").c_str(), &st) == 0 &&
          st.st_size >= int64_t(dbSizeMb_) * 1024 * 1024 * 9 / 10)
        Error(kWdDatabaseFull, "the directory's database is full", d);
      else if (statvfs((root_ + "/db").c_str(), &fs) == 0 && uint64_t(fs.f_bavail) * fs.f_frsize < (4u << 20))
        Error(kWdDiskFull, "the server's disk is full", d);
    }
    return E_FAIL;
  }

  // ---- directory helpers
  // Searches; each entry gives one list of values per requested attribute.
  int SearchRaw(const std::string& base, int scope, const std::string& filter, const std::vector<std::string>& attrs,
                const std::string& sort, std::vector<std::vector<std::vector<std::string>>>& rows) {
    LDAPControl* sortCtl = nullptr;
    LDAPControl* ctls[2] = {nullptr, nullptr};
    if (!sort.empty()) {
      LDAPSortKey key{const_cast<char*>(sort.c_str()), nullptr, 0};
      LDAPSortKey* keys[] = {&key, nullptr};
      int rc = ldap_create_sort_control(ld_, keys, 1, &sortCtl);
      if (rc != LDAP_SUCCESS) return rc;
      ctls[0] = sortCtl;
    }
    int rc = SearchRaw(base, scope, filter, attrs, sortCtl ? ctls : nullptr, rows, nullptr);
    if (sortCtl) ldap_control_free(sortCtl);
    return rc;
  }
  // The same with the request's controls given; the answer's controls in
  // *returned when asked (the caller frees them).
  int SearchRaw(const std::string& base, int scope, const std::string& filter, const std::vector<std::string>& attrs,
                LDAPControl** ctls, std::vector<std::vector<std::vector<std::string>>>& rows,
                LDAPControl*** returned) {
    rows.clear();
    std::vector<char*> a;
    for (auto& s : attrs) a.push_back(const_cast<char*>(s.c_str()));
    if (attrs.empty()) a.push_back(const_cast<char*>(LDAP_NO_ATTRS));
    a.push_back(nullptr);
    LDAPMessage* res = nullptr;
    timeval tv{30, 0};
    int rc = ldap_search_ext_s(ld_, base.c_str(), scope, filter.empty() ? nullptr : filter.c_str(), a.data(), 0,
                               ctls, nullptr, &tv, 0, &res);
    MsgPtr hold(res);
    if (res && returned) {
      int err = LDAP_SUCCESS;
      ldap_parse_result(ld_, res, &err, nullptr, nullptr, nullptr, returned, 0);
    }
    RowsOf(ld_, res, attrs, rows);
    return rc;
  }
  // A search answer's entries, each one list of values per attribute.
  static void RowsOf(LDAP* ld, LDAPMessage* res, const std::vector<std::string>& attrs,
                     std::vector<std::vector<std::vector<std::string>>>& rows) {
    if (!res) return;
    for (LDAPMessage* e = ldap_first_entry(ld, res); e; e = ldap_next_entry(ld, e)) {
      std::vector<std::vector<std::string>> row;
      for (auto& name : attrs) {
        std::vector<std::string> vals;
        berval** bv = ldap_get_values_len(ld, e, name.c_str());
        // The directory names "userid" by its short name "uid".
        if (!bv && Lower(name) == "userid") bv = ldap_get_values_len(ld, e, "uid");
        for (int i = 0; bv && bv[i]; ++i) vals.emplace_back(bv[i]->bv_val, bv[i]->bv_len);
        ldap_value_free_len(bv);
        row.push_back(std::move(vals));
      }
      rows.push_back(std::move(row));
    }
  }

  // ---- sorted lists read page by page
  // The client reads a sorted list in pages of the size limit: the first
  // search stops at the limit (code 4) and each next one asks again for the
  // entries above the last key it took, (!(key<=last)). Searched again in
  // full each time, such a list costs the square of its length; the bean
  // serves it instead as one paged, sorted search of the directory, which
  // sorts it once and keeps its place: a search with a sort key and no key
  // condition starts it, the next one that asks for the entries above the
  // last key handed out, with the same filter otherwise, goes on with it.
  // Any other search ends it. Each page holds at most the size limit and
  // ends with code 4 while entries follow, as a search at the limit does.
  static constexpr int kNotAPage = -1000;
  struct Listing {
    LDAP* ld = nullptr;  // the connection the directory keeps its place on
    std::string base, filter, sort, lastKey;
    int scope = 0;
    std::vector<std::string> attrs;
    berval* cookie = nullptr;
  };

  static std::string Lowered(std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  }

  // The filter without its one condition (!(sort<=K)) at the top of an AND
  // (K in key); false when it has none.
  static bool SplitKeyCondition(const std::string& filter, const std::string& sort, std::string& rest,
                                std::string& key) {
    const std::string lower = Lowered(filter), head = "(!(" + Lowered(sort) + "<=";
    size_t at = lower.find(head);
    if (at == std::string::npos || lower.find(head, at + 1) != std::string::npos) return false;
    if (lower.compare(0, 2, "(&") != 0 || lower.back() != ')') return false;
    size_t end = lower.find("))", at + head.size());
    if (end == std::string::npos) return false;
    key = filter.substr(at + head.size(), end - at - head.size());
    if (key.empty() || key.find_first_of("()*\\") != std::string::npos) return false;
    // At the AND's own level: every parenthesis before it is closed but the AND's.
    int depth = 0;
    for (size_t i = 0; i < at; ++i) depth += filter[i] == '(' ? 1 : filter[i] == ')' ? -1 : 0;
    if (depth != 1) return false;
    rest = filter.substr(0, at) + filter.substr(end + 2);
    return true;
  }

  void DropListing() {
    if (listing_.cookie) {
      // A page size of 0 tells the directory the rest is not wanted.
      // (The same search again, with the list's place.)
      if (listing_.ld && listing_.ld == ld_) {
        LDAPSortKey sk{const_cast<char*>(listing_.sort.c_str()), nullptr, 0};
        LDAPSortKey* keys[] = {&sk, nullptr};
        LDAPControl* sortCtl = nullptr;
        LDAPControl* paged = nullptr;
        // (libldap makes no control of page size 0: it is encoded here.)
        berval value{0, nullptr};
        if (BerElement* ber = ber_alloc_t(LBER_USE_DER)) {
          if (ber_printf(ber, "{iO}", ber_int_t(0), listing_.cookie) != -1) ber_flatten2(ber, &value, 1);
          ber_free(ber, 1);
        }
        if (value.bv_val && ldap_create_sort_control(ld_, keys, 1, &sortCtl) == LDAP_SUCCESS &&
            ldap_control_create(LDAP_CONTROL_PAGEDRESULTS, 1, &value, 1, &paged) == LDAP_SUCCESS) {
          LDAPControl* ctls[] = {sortCtl, paged, nullptr};
          std::vector<std::vector<std::vector<std::string>>> none;
          SearchSorted(listing_.base, listing_.scope, listing_.filter, listing_.attrs, ctls, none, nullptr);
        }
        if (sortCtl) ldap_control_free(sortCtl);
        if (paged) ldap_control_free(paged);
        ber_memfree(value.bv_val);
      }
      ber_bvfree(listing_.cookie);
    }
    listing_ = Listing{};
  }

  // A request of a sorted list's page. The directory's sort overlay may
  // still be letting go of the page before when the next one comes at once,
  // and then says it is busy: such a request is made again a moment later.
  int SearchSorted(const std::string& base, int scope, const std::string& filter, const std::vector<std::string>& attrs,
                   LDAPControl** ctls, std::vector<std::vector<std::vector<std::string>>>& rows,
                   LDAPControl*** returned) {
    for (int attempt = 1;; ++attempt) {
      int rc = SearchRaw(base, scope, filter, attrs, ctls, rows, returned);
      if (rc != LDAP_BUSY || attempt == 20) return rc;
      if (returned && *returned) {
        ldap_controls_free(*returned);
        *returned = nullptr;
      }
      ::usleep(useconds_t(5000 * attempt));  // at most about a second in all
    }
  }

  // One page of a sorted list (see above), or kNotAPage for a search that is
  // none (searched as it is).
  int SortedPage(const std::string& base, int scope, const std::string& filter, const std::vector<std::string>& attrs,
                 const std::string& sort, std::vector<std::vector<std::vector<std::string>>>& rows) {
    rows.clear();
    size_t keyAt = attrs.size();
    for (size_t i = 0; i < attrs.size(); ++i)
      if (Lowered(attrs[i]) == Lowered(sort)) keyAt = i;
    std::string rest, key;
    const bool next = !sort.empty() && SplitKeyCondition(filter, sort, rest, key);
    const bool goesOn = next && listing_.cookie && listing_.ld == ld_ && listing_.base == base &&
                        listing_.scope == scope && listing_.filter == rest && listing_.sort == sort &&
                        listing_.attrs == attrs && listing_.lastKey == key;
    if (!goesOn) DropListing();
    if (sort.empty() || keyAt == attrs.size() || sizeLimit_ < 1 || (next && !goesOn)) return kNotAPage;
    if (!goesOn) {
      listing_.ld = ld_;
      listing_.base = base;
      listing_.scope = scope;
      listing_.filter = filter;
      listing_.sort = sort;
      listing_.attrs = attrs;
    }
    LDAPSortKey sk{const_cast<char*>(sort.c_str()), nullptr, 0};
    LDAPSortKey* keys[] = {&sk, nullptr};
    LDAPControl* sortCtl = nullptr;
    LDAPControl* paged = nullptr;
    int rc = ldap_create_sort_control(ld_, keys, 1, &sortCtl);
    if (rc == LDAP_SUCCESS) rc = ldap_create_page_control(ld_, ber_int_t(sizeLimit_), listing_.cookie, 1, &paged);
    if (rc != LDAP_SUCCESS) {
      if (sortCtl) ldap_control_free(sortCtl);
      DropListing();
      return kNotAPage;
    }
    LDAPControl* ctls[] = {sortCtl, paged, nullptr};
    LDAPControl** returned = nullptr;
    rc = SearchSorted(listing_.base, scope, listing_.filter, attrs, ctls, rows, &returned);
    ldap_control_free(sortCtl);
    ldap_control_free(paged);
    berval* cookie = nullptr;
    if (rc == LDAP_SUCCESS && returned)
      if (LDAPControl* pr = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
        ber_int_t estimate = 0;
        cookie = static_cast<berval*>(ber_memcalloc(1, sizeof(berval)));
        if (cookie && ldap_parse_pageresponse_control(ld_, pr, &estimate, cookie) != LDAP_SUCCESS) {
          ber_bvfree(cookie);
          cookie = nullptr;
        }
      }
    ldap_controls_free(returned);
    if (rc != LDAP_SUCCESS) {
      // Refused as a paged search (or failed): the rest is given up and the
      // list searched as it is.
      if (cookie) ber_bvfree(cookie);
      DropListing();
      rows.clear();
      return kNotAPage;
    }
    if (listing_.cookie) ber_bvfree(listing_.cookie);
    listing_.cookie = nullptr;
    if (!cookie || !cookie->bv_len || rows.empty() || rows.back()[keyAt].empty()) {
      // The last page: the directory has let the list go.
      if (cookie) ber_bvfree(cookie);
      DropListing();
      return LDAP_SUCCESS;
    }
    listing_.cookie = cookie;
    listing_.lastKey = rows.back()[keyAt][0];
    // More follow: the page ends as a search at the size limit does.
    return LDAP_SIZELIMIT_EXCEEDED;
  }

  // The first value of each attribute (empty when missing).
  int SearchRows(const std::string& filter, const std::vector<std::string>& attrs, const std::string& sort,
                 std::vector<std::vector<std::vector<std::string>>>& rows) {
    return SearchRaw(suffix_, LDAP_SCOPE_SUBTREE, filter, attrs, sort, rows);
  }

  int AddEntry(const std::string& dn, const std::vector<AttrValues>& pieces, LDAP* ld = nullptr) {
    std::vector<LDAPMod> mods(pieces.size());
    std::vector<std::vector<berval>> bvs(pieces.size());
    std::vector<std::vector<berval*>> ptrs(pieces.size());
    std::vector<LDAPMod*> list;
    for (size_t i = 0; i < pieces.size(); ++i) {
      for (auto& v : pieces[i].values) bvs[i].push_back(berval{ber_len_t(v.size()), const_cast<char*>(v.data())});
      for (auto& b : bvs[i]) ptrs[i].push_back(&b);
      ptrs[i].push_back(nullptr);
      mods[i].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
      mods[i].mod_type = const_cast<char*>(pieces[i].name.c_str());
      mods[i].mod_bvalues = ptrs[i].data();
      list.push_back(&mods[i]);
    }
    list.push_back(nullptr);
    return ldap_add_ext_s(ld ? ld : ld_, dn.c_str(), list.data(), nullptr, nullptr);
  }

  struct Op {
    int op;
    std::string name;
    std::vector<std::string> values;
  };
  // A modify's list of changes, for libldap (the ops are kept).
  class Mods {
   public:
    explicit Mods(std::vector<Op> ops) : ops_(std::move(ops)), mods_(ops_.size()), bvs_(ops_.size()), ptrs_(ops_.size()) {
      for (size_t i = 0; i < ops_.size(); ++i) {
        for (auto& v : ops_[i].values) bvs_[i].push_back(berval{ber_len_t(v.size()), const_cast<char*>(v.data())});
        for (auto& b : bvs_[i]) ptrs_[i].push_back(&b);
        ptrs_[i].push_back(nullptr);
        mods_[i].mod_op = ops_[i].op | LDAP_MOD_BVALUES;
        mods_[i].mod_type = const_cast<char*>(ops_[i].name.c_str());
        mods_[i].mod_bvalues = ptrs_[i].data();
        list_.push_back(&mods_[i]);
      }
      list_.push_back(nullptr);
    }
    Mods(const Mods&) = delete;
    Mods& operator=(const Mods&) = delete;
    LDAPMod** List() { return list_.data(); }

   private:
    std::vector<Op> ops_;
    std::vector<LDAPMod> mods_;
    std::vector<std::vector<berval>> bvs_;
    std::vector<std::vector<berval*>> ptrs_;
    std::vector<LDAPMod*> list_;
  };
  int ModifyOps(const std::string& dn, const std::vector<Op>& ops, LDAP* ld = nullptr) {
    Mods mods(ops);
    return ldap_modify_ext_s(ld ? ld : ld_, dn.c_str(), mods.List(), nullptr, nullptr);
  }

  int ReplaceAttrs(const std::string& dn, const std::vector<AttrValues>& pieces, LDAP* ld = nullptr) {
    std::vector<Op> ops;
    for (auto& p : pieces) ops.push_back(Op{LDAP_MOD_REPLACE, p.name, p.values});
    if (ld == nullptr && !ld_) return LDAP_UNAVAILABLE;
    return ModifyOps(dn, ops, ld);
  }

  // The administrators' group follows a user's isadministrator.
  int KeepAdministrators(const std::string& dn, const std::vector<AttrValues>& kept) {
    for (auto& p : kept) {
      if (Lower(p.name) != "isadministrator") continue;
      bool yes = !p.values.empty() && p.values[0] == "1";
      int rc = ModifyOps(AdministratorsDn(suffix_), {Op{yes ? LDAP_MOD_ADD : LDAP_MOD_DELETE, "member", {dn}}}, srv_);
      if (rc != LDAP_SUCCESS && rc != LDAP_TYPE_OR_VALUE_EXISTS && rc != LDAP_NO_SUCH_ATTRIBUTE) return rc;
    }
    return LDAP_SUCCESS;
  }

  // A user account's administrator flag and state are the server's to write:
  // it writes them for an administrator (moved from `pieces` to `kept`) and
  // refuses them to anyone else; the server's own records are no one's.
  HRESULT TakeAccountPieces(const std::string& cls, std::vector<AttrValues>& pieces, std::vector<AttrValues>& kept) {
    kept.clear();
    std::vector<AttrValues> rest;
    for (auto& p : pieces) {
      std::string n = Lower(p.name);
      if (n == "wdcontext" || n == "wdpsswdhistory")
        return Error(LDAP_INSUFFICIENT_ACCESS, "the attribute " + p.name + " is kept by the server");
      if (cls == "WENDRELUSER" && (n == "isadministrator" || n == "wduserstate")) kept.push_back(p);
      else rest.push_back(p);
    }
    if (!kept.empty() && !CallerIsAdministrator())
      return Error(LDAP_INSUFFICIENT_ACCESS, "only an administrator sets an account's " + kept[0].name);
    pieces = std::move(rest);
    return S_OK;
  }

  // The values of one attribute of one entry (none when it cannot be read).
  std::vector<std::string> EntryValues(LDAP* ld, const std::string& dn, const char* attr) {
    char* attrs[] = {const_cast<char*>(attr), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr, nullptr,
                               nullptr, 1, &res);
    MsgPtr hold(res);
    std::vector<std::string> out;
    if (rc != LDAP_SUCCESS || !res || !ldap_first_entry(ld, res)) return out;
    berval** bv = ldap_get_values_len(ld, ldap_first_entry(ld, res), attr);
    for (int i = 0; bv && bv[i]; ++i) out.emplace_back(bv[i]->bv_val, bv[i]->bv_len);
    ldap_value_free_len(bv);
    return out;
  }
  // The same from a search of a batch, its entry's values of `attr`.
  static std::vector<std::string> ValuesOf(const Batch& batch, size_t at, const char* attr) {
    LDAP* ld = batch.Connection(at);
    LDAPMessage* res = batch.Result(at);
    std::vector<std::string> out;
    if (batch.Code(at) != LDAP_SUCCESS || !res || !ldap_first_entry(ld, res)) return out;
    berval** bv = ldap_get_values_len(ld, ldap_first_entry(ld, res), attr);
    for (int i = 0; bv && bv[i]; ++i) out.emplace_back(bv[i]->bv_val, bv[i]->bv_len);
    ldap_value_free_len(bv);
    return out;
  }

  // The password policy of the security profiles: -1 when there is none,
  // else the largest minpsswdlen (0 when none is given).
  int PolicyMinLength(LDAP* ld) {
    char* attrs[] = {const_cast<char*>("minpsswdlen"), nullptr};
    LDAPMessage* res = nullptr;
    int rc = ldap_search_ext_s(ld, suffix_.c_str(), LDAP_SCOPE_SUBTREE, "(objectClass=SECURITYPROF)", attrs, 0,
                               nullptr, nullptr, nullptr, 0, &res);
    MsgPtr hold(res);
    if ((rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) || !res || !ldap_first_entry(ld, res)) return -1;
    int least = 0;
    for (LDAPMessage* e = ldap_first_entry(ld, res); e; e = ldap_next_entry(ld, e)) {
      berval** bv = ldap_get_values_len(ld, e, "minpsswdlen");
      if (bv && bv[0]) least = std::max(least, util::ToInt(std::string(bv[0]->bv_val, bv[0]->bv_len)));
      ldap_value_free_len(bv);
    }
    return least;
  }

  // A policy refusal of a new password (0 when it passes).
  static LONG TrivialPassword(const std::string& pw, const std::string& mailbox) {
    if (!mailbox.empty() && pw == mailbox) return kWdPasswordIsMailbox;
    if (pw.size() < 2) return 0;
    bool same = true, up = true, down = true;
    for (size_t i = 1; i < pw.size(); ++i) {
      int d = static_cast<unsigned char>(pw[i]) - static_cast<unsigned char>(pw[i - 1]);
      same = same && d == 0;
      up = up && d == 1;
      down = down && d == -1;
    }
    if (same) return kWdPasswordRepeated;
    if (up || down) return kWdPasswordSequence;
    return 0;
  }

  // History values are "<sequence> <hash>", the highest sequence the newest.
  static long HistorySequence(const std::string& v) { return util::ToInt(v.substr(0, v.find(' ')), 0); }
  static std::string HistoryHash(const std::string& v) {
    size_t sp = v.find(' ');
    return sp == std::string::npos ? std::string() : v.substr(sp + 1);
  }

  // The account state the user's own entry holds (0 when none).
  int AccountState(const std::string& dn) { return StateOf(EntryValues(ld_, dn, "wduserstate")); }
  static int StateOf(const std::vector<std::string>& v) {
    return !v.empty() && v[0].size() == 1 && v[0][0] >= '0' && v[0][0] <= '9' ? v[0][0] - '0' : 0;
  }

  // Password change: "new~{mv}~current". The current one must bind; the stored
  // password value is then swapped for the new one in one modify, keeping the
  // contexts' values.
  HRESULT ChangePassword(const std::string& dn, const AttrValues& piece) {
    if (piece.values.size() != 2 || piece.values[0].empty())
      return Error(kWdBadValueString, "usermailboxpsswd takes the new and the current password");
    const std::string &fresh = piece.values[0], &current = piece.values[1];
    LDAP* check = Open(ssl_);
    if (!check) return E_FAIL;
    bool ok = BindOn(check, dn, current);
    std::vector<std::string> old;
    // The user proved the current password; the server reads and makes the change.
    LDAP* srv = ok ? Server() : nullptr;
    if (ok && !srv) ok = false;
    if (ok) {
      for (auto& v : EntryValues(srv, dn, "userPassword"))
        if (v.rfind("{SSHA256}", 0) == 0) old.push_back(v);  // contexts are {SHA256}
      // A context's secret binds too: the current password must be one of
      // the passwords themselves, so a context cannot take the account.
      if (std::none_of(old.begin(), old.end(), [&](const std::string& v) { return util::MatchesHash(current, v); })) {
        ldap_unbind_ext_s(check, nullptr, nullptr);
        return Error(LDAP_INVALID_CREDENTIALS, "the current password is not right", "", "usermailboxpsswd");
      }
      std::vector<std::string> history = EntryValues(srv, dn, "wdpsswdhistory");
      LONG refusal = 0;
      int least = PolicyMinLength(check);
      if (least >= 0) {
        std::vector<std::string> mailbox = EntryValues(check, dn, "usermailboxnum");
        if (fresh.size() < size_t(least)) refusal = kWdPasswordTooShort;
        if (!refusal) refusal = TrivialPassword(fresh, mailbox.empty() ? std::string() : mailbox[0]);
        for (auto& v : old)
          if (!refusal && util::MatchesHash(fresh, v)) refusal = kWdPasswordReused;
        for (auto& v : history)
          if (!refusal && util::MatchesHash(fresh, HistoryHash(v))) refusal = kWdPasswordReused;
      }
      if (refusal) {
        ldap_unbind_ext_s(check, nullptr, nullptr);
        static const std::map<LONG, const char*> kWhy = {
            {kWdPasswordTooShort, "the new password is too short"},
            {kWdPasswordIsMailbox, "the new password is the mailbox number"},
            {kWdPasswordRepeated, "the new password repeats one character"},
            {kWdPasswordSequence, "the new password is a run of consecutive characters"},
            {kWdPasswordReused, "the new password was used before"}};
        return Error(refusal, kWhy.at(refusal), "", "usermailboxpsswd");
      }
      std::vector<Op> ops;
      for (auto& v : old) ops.push_back(Op{LDAP_MOD_DELETE, "userPassword", {v}});
      ops.push_back(Op{LDAP_MOD_ADD, "userPassword", {util::HashPassword(fresh)}});
      // The replaced passwords join the history, which keeps the newest.
      std::sort(history.begin(), history.end(),
                [](const std::string& a, const std::string& b) { return HistorySequence(a) > HistorySequence(b); });
      long seq = history.empty() ? 0 : HistorySequence(history.front());
      std::vector<std::string> added;
      for (auto& v : old) added.push_back(std::to_string(++seq) + " " + v);
      size_t kept = added.size() >= size_t(kWdPasswordHistory) ? 0 : size_t(kWdPasswordHistory) - added.size();
      for (size_t i = kept; i < history.size(); ++i)
        ops.push_back(Op{LDAP_MOD_DELETE, "wdpsswdhistory", {history[i]}});
      if (added.size() > size_t(kWdPasswordHistory)) added.erase(added.begin(), added.end() - kWdPasswordHistory);
      if (!added.empty()) ops.push_back(Op{LDAP_MOD_ADD, "wdpsswdhistory", added});
      LDAP* keep = ld_;
      ld_ = check;
      bool expired = AccountState(dn) == 2;
      ld_ = keep;
      if (expired) ops.push_back(Op{LDAP_MOD_DELETE, "wduserstate", {}});
      int rc = ModifyOps(dn, ops, srv);
      if (rc != LDAP_SUCCESS) {
        LdapError(srv, rc);
        ok = false;
      }
    }
    ldap_unbind_ext_s(check, nullptr, nullptr);
    return ok ? S_OK : E_FAIL;
  }

  // ---- applications
  std::string AppDn(int cust, int app) {
    return "appid=" + std::to_string(app) + "+customerid=" + std::to_string(cust) + "," + suffix_;
  }
  std::string ProfileDn(int cust, int app, int ver) {
    return "appprofid=" + std::to_string(app) + "+customerid=" + std::to_string(cust) +
           "+appvernum=" + std::to_string(ver) + "," + suffix_;
  }
  static std::string DesignPath(int cust, int app, int ver) {
    return "d:\\tavrin\\apps\\" + std::to_string(cust) + "_" + std::to_string(app) + "_" + std::to_string(ver) +
           ".ed";
  }
  static std::string Now() { return std::to_string(long(std::time(nullptr))); }

  // The user id of a user's directory name ("userid=1000,o=..." gives
  // "1000"): who holds a lock is shown as the directory knows the holder,
  // never as a client's session names itself.
  static std::string UserIdOf(const std::string& dn) {
    std::vector<std::pair<std::string, std::string>> rdn;
    return FirstRdn(dn, rdn) && rdn.size() == 1 ? rdn[0].second : std::string();
  }
  // Who holds an application's lock, for a refusal: the lock's own value,
  // which only the server reads for others.
  std::string HolderOf(int cust, int app) {
    LDAP* srv = Server();
    std::vector<std::string> v = srv ? EntryValues(srv, AppDn(cust, app), "applockowner") : std::vector<std::string>();
    return v.empty() ? std::string() : UserIdOf(v[0]);
  }

  HRESULT Grant(const std::vector<std::pair<std::string, std::string>>& values) {
    errors_.push_back(ErrorRecord{kWdGranted, 3, "", "granted", ""});
    for (auto& [k, v] : values) errors_.push_back(ErrorRecord{kWdGranted, 3, k, v, ""});
    return E_FAIL;
  }

  // The APPLICATION entry's values (empty when missing), as read.
  struct AppEntry {
    bool found = false;  // false when it does not exist or could not be read
    int rc = LDAP_SUCCESS;
    std::string diagnostic;
    std::map<std::string, std::string> values;
  };
  size_t AskApp(Batch& batch, int cust, int app) {
    static const std::vector<std::string> attrs = {"appvernum", "appworkvernum", "appnextvernum", "applockowner",
                                                   "lockingpc", "lockinguser", "volumeid", "appname", "appdirty"};
    return batch.Search(ld_, AppDn(cust, app), LDAP_SCOPE_BASE, "(objectClass=APPLICATION)", attrs, 1);
  }
  static AppEntry TakeApp(const Batch& batch, size_t at) {
    static const char* const attrs[] = {"appvernum", "appworkvernum", "appnextvernum", "applockowner", "lockingpc",
                                        "lockinguser", "volumeid", "appname", "appdirty"};
    AppEntry out;
    out.rc = batch.Code(at);
    out.diagnostic = batch.Diagnostic(at);
    LDAP* ld = batch.Connection(at);
    LDAPMessage* res = batch.Result(at);
    LDAPMessage* e = out.rc == LDAP_SUCCESS && res ? ldap_first_entry(ld, res) : nullptr;
    if (!e) return out;
    out.found = true;
    for (const char* name : attrs) {
      berval** bv = ldap_get_values_len(ld, e, name);
      out.values[name] = bv && bv[0] ? std::string(bv[0]->bv_val, bv[0]->bv_len) : "";
      ldap_value_free_len(bv);
    }
    return out;
  }
  // The same read at once; false when it does not exist.
  bool ReadApp(int cust, int app, std::map<std::string, std::string>& out, int* rcOut) {
    Batch batch;
    const size_t at = AskApp(batch, cust, app);
    batch.Wait();
    AppEntry entry = TakeApp(batch, at);
    if (rcOut) *rcOut = entry.rc;
    if (!entry.found) return false;
    out = std::move(entry.values);
    return true;
  }

  // A copy of a profile version (or a fresh profile) as version `ver`, hidden.
  int MakeVersion(int cust, int app, int from, int ver, const std::map<std::string, std::string>& set) {
    static const std::vector<std::string> attrs = {
        "appmediatype", "importable", "compiledok", "appdescr", "appname", "spokennamerecorded", "appspokenname",
        "verffaxnum", "verffaxnummodifiable", "verfcontactid", "updatepsswdneeded", "updatepsswd",
        "mntadnthrudial", "comfprmtmodifiable", "volumeid", "runfilepath", "rllfilepath", "misafilepath",
        "modnum"};
    std::map<std::string, std::string> values;
    if (from >= 0) {
      std::vector<std::vector<std::vector<std::string>>> rows;
      int rc = SearchRaw(ProfileDn(cust, app, from), LDAP_SCOPE_BASE, "(objectClass=APPPROFILE)", attrs, "", rows);
      if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) return rc;
      if (!rows.empty())
        for (size_t i = 0; i < attrs.size(); ++i)
          if (!rows[0][i].empty()) values[attrs[i]] = rows[0][i][0];
    }
    for (auto& [k, v] : set) values[k] = v;
    values["visible"] = "0";
    values["apppreviousvernum"] = std::to_string(from >= 0 ? from : kNoVersion);
    values["edfilepath"] = DesignPath(cust, app, ver);
    if (!values.count("misafilepath")) values["misafilepath"] = "M" + std::to_string(cust) + "_" + std::to_string(app);
    // The run and library files of the application live beside its designs.
    const std::string files = "d:\\tavrin\\apps\\" + std::to_string(cust) + "_" + std::to_string(app);
    if (!values.count("runfilepath")) values["runfilepath"] = files + ".run";
    if (!values.count("rllfilepath")) values["rllfilepath"] = files + ".rll";
    if (!values.count("modnum")) values["modnum"] = "0";
    std::vector<AttrValues> pieces = {{"objectClass", {"APPPROFILE"}},
                                      {"appprofid", {std::to_string(app)}},
                                      {"customerid", {std::to_string(cust)}},
                                      {"appvernum", {std::to_string(ver)}}};
    for (auto& [k, v] : values) pieces.push_back(AttrValues{k, {v}});
    return AddEntry(ProfileDn(cust, app, ver), pieces);
  }

  // Marks versions deleted, as the server: after the holder's own unlock,
  // commit or delete, which the directory checked.
  void MarkVersionsDeleted(int cust, int app, int ver) {
    LDAP* srv = Server();
    if (!srv) return;
    std::string f = "(&(objectClass=APPPROFILE)(appprofid=" + std::to_string(app) + ")(customerid=" +
                    std::to_string(cust) + ")" + (ver >= 0 ? "(appvernum=" + std::to_string(ver) + ")" : "") + ")";
    std::vector<std::vector<std::vector<std::string>>> rows;
    SearchRows(f, {"appvernum"}, "", rows);
    for (auto& r : rows)
      if (!r[0].empty())
        ModifyOps(ProfileDn(cust, app, util::ToInt(r[0][0])),
                  {Op{LDAP_MOD_REPLACE, "appdeleted", {"1"}}, Op{LDAP_MOD_REPLACE, "visible", {"0"}}}, srv);
  }

  // MakeVersion over a hidden copy left by a lock or commit that ended
  // before the application's entry named it: that copy goes first.
  int RemakeVersion(int cust, int app, int from, int ver, const std::map<std::string, std::string>& set) {
    int rc = MakeVersion(cust, app, from, ver, set);
    if (rc != LDAP_ALREADY_EXISTS) return rc;
    LDAP* srv = Server();
    if (!srv) return rc;
    rc = ldap_delete_ext_s(srv, ProfileDn(cust, app, ver).c_str(), nullptr, nullptr);
    return rc == LDAP_SUCCESS ? MakeVersion(cust, app, from, ver, set) : rc;
  }

  // After the commit's own modify, as the server: the committed version
  // shown and the one it replaces deleted. Both may be done again.
  int ShowCommitted(int cust, int app, int committed, int replaced) {
    LDAP* srv = Server();
    if (!srv) return LDAP_SERVER_DOWN;
    int rc = ModifyOps(ProfileDn(cust, app, committed), {Op{LDAP_MOD_REPLACE, "visible", {"1"}}}, srv);
    if (rc != LDAP_SUCCESS) return rc;
    if (replaced >= 0 && replaced != kNoVersion && replaced != committed) MarkVersionsDeleted(cust, app, replaced);
    return LDAP_SUCCESS;
  }

  // The first reads of FinishCutCommit, asked beforehand in a batch: the
  // current version's profile (when there is one) and the working one's.
  // They are read as the server, which repairs what they find (the holder
  // may read all of them too: the same values).
  struct CutRead {
    bool asked = false;
    size_t at = 0;
    int rc = LDAP_SUCCESS;
    std::string diagnostic;
    std::vector<std::vector<std::vector<std::string>>> rows;
  };
  struct CutReads {
    bool asked = false;
    CutRead cur, work;
  };
  static const std::vector<std::string>& CurAttrs() {
    static const std::vector<std::string> a = {"visible", "apppreviousvernum"};
    return a;
  }
  static const std::vector<std::string>& WorkAttrs() {
    static const std::vector<std::string> a = {"appvernum"};
    return a;
  }
  void AskCut(Batch& batch, int cust, int app, const std::map<std::string, std::string>& a, CutReads& cut) {
    const int cur = util::ToInt(a.count("appvernum") ? a.at("appvernum") : "", kNoVersion);
    const int work = util::ToInt(a.count("appworkvernum") ? a.at("appworkvernum") : "", -1);
    if (work < 0) return;
    std::string why;
    LDAP* reader = ServerOrWhy(why);
    if (!reader) reader = ld_;
    const timeval tv{30, 0};
    cut.asked = true;
    if (cur != kNoVersion) {
      cut.cur.asked = true;
      cut.cur.at = batch.Search(reader, ProfileDn(cust, app, cur), LDAP_SCOPE_BASE, "(objectClass=APPPROFILE)",
                                CurAttrs(), 0, &tv);
    }
    cut.work.asked = true;
    cut.work.at = batch.Search(reader, ProfileDn(cust, app, work), LDAP_SCOPE_BASE, "(objectClass=APPPROFILE)",
                               WorkAttrs(), 0, &tv);
  }
  static void TakeCut(const Batch& batch, CutReads& cut) {
    for (CutRead* r : {&cut.cur, &cut.work}) {
      if (!r->asked) continue;
      r->rc = batch.Code(r->at);
      r->diagnostic = batch.Diagnostic(r->at);
      RowsOf(batch.Connection(r->at), batch.Result(r->at), r == &cut.cur ? CurAttrs() : WorkAttrs(), r->rows);
    }
  }
  // One of those reads: as asked beforehand (the connection's last result
  // then set to it, as the read itself would have left it), else now.
  int CutSearch(const CutRead* pre, const std::string& dn, const std::vector<std::string>& attrs,
                std::vector<std::vector<std::vector<std::string>>>& rows) {
    if (!pre || !pre->asked) return SearchRaw(dn, LDAP_SCOPE_BASE, "(objectClass=APPPROFILE)", attrs, "", rows);
    rows = pre->rows;
    int rc = pre->rc;
    ldap_set_option(ld_, LDAP_OPT_RESULT_CODE, &rc);
    ldap_set_option(ld_, LDAP_OPT_DIAGNOSTIC_MESSAGE, pre->diagnostic.empty() ? nullptr : pre->diagnostic.c_str());
    return rc;
  }

  // A commit cut short by the end of the process that made it (between its
  // modify of the application's entry and the last step after it) is
  // finished: the committed version shown, the one before it deleted, the
  // working version the entry names made when it is missing (so too the
  // first version of a create cut short). `a` is the application's entry as
  // read; nothing happens when nothing was cut.
  int FinishCutCommit(int cust, int app, const std::map<std::string, std::string>& a, const CutReads* pre = nullptr) {
    const int cur = util::ToInt(a.count("appvernum") ? a.at("appvernum") : "", kNoVersion);
    const int work = util::ToInt(a.count("appworkvernum") ? a.at("appworkvernum") : "", -1);
    auto value = [&](const char* name) { return a.count(name) ? a.at(name) : std::string(); };
    if (work < 0) return LDAP_SUCCESS;
    if (cur == kNoVersion) {
      // Never committed: a create that ended before its first version.
      std::vector<std::vector<std::vector<std::string>>> first;
      int rc = CutSearch(pre ? &pre->work : nullptr, ProfileDn(cust, app, work), WorkAttrs(), first);
      if (rc == LDAP_SUCCESS && !first.empty()) return LDAP_SUCCESS;
      if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) return rc;
      const std::string vol = value("volumeid");
      return MakeVersion(cust, app, -1, work,
                         {{"appname", value("appname")}, {"volumeid", vol.empty() ? "1" : vol},
                          {"lockingpc", value("lockingpc")}, {"lockinguser", value("lockinguser")},
                          {"lockingdatetime", Now()}});
    }
    std::vector<std::vector<std::vector<std::string>>> rows;
    int rc = CutSearch(pre ? &pre->cur : nullptr, ProfileDn(cust, app, cur), CurAttrs(), rows);
    if (rc == LDAP_NO_SUCH_OBJECT || (rc == LDAP_SUCCESS && rows.empty())) return LDAP_SUCCESS;
    if (rc != LDAP_SUCCESS) return rc;
    const bool shown = !rows[0][0].empty() && rows[0][0][0] == "1";
    const int replaced = rows[0][1].empty() ? kNoVersion : util::ToInt(rows[0][1][0], kNoVersion);
    std::vector<std::vector<std::vector<std::string>>> working;
    rc = CutSearch(pre ? &pre->work : nullptr, ProfileDn(cust, app, work), WorkAttrs(), working);
    const bool workExists = rc == LDAP_SUCCESS && !working.empty();
    if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) return rc;
    // The version the commit replaced: deleted by the last step after it.
    bool replacedLeft = false;
    if (replaced != kNoVersion && replaced != cur) {
      std::vector<std::vector<std::vector<std::string>>> old;
      rc = SearchRaw(ProfileDn(cust, app, replaced), LDAP_SCOPE_BASE, "(objectClass=APPPROFILE)", {"appdeleted"}, "",
                     old);
      if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) return rc;
      replacedLeft = rc == LDAP_SUCCESS && !old.empty() && (old[0][0].empty() || old[0][0][0] != "1");
    }
    if (shown && workExists && !replacedLeft) return LDAP_SUCCESS;
    if (!shown || replacedLeft) {
      rc = ShowCommitted(cust, app, cur, replaced);
      if (rc != LDAP_SUCCESS) return rc;
    }
    if (workExists) return LDAP_SUCCESS;
    return MakeVersion(cust, app, cur, work,
                       {{"lockingpc", value("lockingpc")}, {"lockinguser", value("lockinguser")},
                        {"lockingdatetime", Now()}});
  }

  // A profile's run and library file paths are kept in the server's one
  // spelling of them, so the file area finds every profile that names a
  // file, however a client spelled it. A path the file area would refuse
  // stays as given (nothing can be written through it).
  static void KeepFilePathsCanonical(std::vector<AttrValues>& pieces) {
    for (auto& p : pieces) {
      std::string n = Lower(p.name);
      if (n != "runfilepath" && n != "rllfilepath") continue;
      for (auto& v : p.values)
        if (std::string canon; CanonicalServerPath(v, canon)) v = canon;
    }
  }

  static std::string Value(const std::vector<AttrValues>& pieces, const std::string& name) {
    for (auto& p : pieces)
      if (Lower(p.name) == name && !p.values.empty()) return p.values[0];
    return "";
  }

  HRESULT AppCreate(const std::vector<std::pair<std::string, std::string>>& rdn, const std::vector<AttrValues>& pieces) {
    int cust = 0, app = 0;
    for (auto& [k, v] : rdn) (k == "appid" ? app : cust) = util::ToInt(v, -1);
    if (cust <= 0 || app <= 0) return Error(LDAP_INVALID_DN_SYNTAX, "application ids must be positive");
    int ver = kFirstVersion;
    RootInfo info;
    if (ReadRootInfo(root_, info, nullptr) && info.appLimit > 0) {
      char* noAttrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
      LDAPMessage* res = nullptr;
      int rc = ldap_search_ext_s(ld_, suffix_.c_str(), LDAP_SCOPE_SUBTREE, "(objectClass=APPLICATION)", noAttrs, 0,
                                 nullptr, nullptr, nullptr, info.appLimit, &res);
      MsgPtr hold(res);
      if (rc == LDAP_SIZELIMIT_EXCEEDED || (res && ldap_count_entries(ld_, res) >= info.appLimit))
        return Error(kWdApplicationLimit, "the server's application limit is reached");
    }
    std::string pc = Value(pieces, "lockingpc"), user = UserIdOf(userDn_), vol = Value(pieces, "volumeid"),
                name = Value(pieces, "appname");
    std::vector<AttrValues> entry = {{"objectClass", {"APPLICATION"}},
                                     {"appid", {std::to_string(app)}},
                                     {"customerid", {std::to_string(cust)}},
                                     {"applockowner", {userDn_}},
                                     {"lockingpc", {pc}},
                                     {"lockinguser", {user}},
                                     {"lockingdatetime", {Now()}},
                                     {"volumeid", {vol.empty() ? "1" : vol}},
                                     {"appname", {name}},
                                     {"appvernum", {std::to_string(kNoVersion)}},
                                     {"appworkvernum", {std::to_string(ver)}},
                                     {"appnextvernum", {std::to_string(ver + 1)}}};
    int rc = AddEntry(AppDn(cust, app), entry);  // atomic: refused when it exists
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    rc = MakeVersion(cust, app, -1, ver,
                     {{"appname", name}, {"volumeid", vol.empty() ? "1" : vol}, {"lockingpc", pc},
                      {"lockinguser", user}, {"lockingdatetime", Now()}});
    if (rc != LDAP_SUCCESS) {
      LdapError(ld_, rc);
      ldap_delete_ext_s(ld_, AppDn(cust, app).c_str(), nullptr, nullptr);
      return E_FAIL;
    }
    return Grant({{"currentedfilepath", ""}, {"newedfilepath", DesignPath(cust, app, ver)},
                  {"appvernum", std::to_string(ver)}});
  }

  HRESULT AppLock(int cust, int app, const std::vector<std::pair<std::string, std::string>>& terms,
                  const AppEntry& entry) {
    std::string pc, user, vol;
    for (auto& [k, v] : terms) {
      std::string n = Lower(k);
      if (n == "lockingpc") pc = v;
      else if (n == "volumeid") vol = v;
    }
    user = UserIdOf(userDn_);
    int rc = entry.rc;
    if (!entry.found) {
      if (rc == LDAP_SUCCESS || rc == LDAP_NO_SUCH_OBJECT) return Error(kWdNoSuchApplication, "no such application");
      return LdapErrorText(rc, entry.diagnostic);
    }
    std::map<std::string, std::string> a = entry.values;
    CutReads cut;
    bool mine = !a["applockowner"].empty() && Lower(a["applockowner"]) == Lower(userDn_);
    if (!mine) {
      // The compare-and-swap: the add fails when anyone holds the lock.
      rc = ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_ADD, "applockowner", {userDn_}}});
      if (rc == LDAP_CONSTRAINT_VIOLATION || rc == LDAP_TYPE_OR_VALUE_EXISTS || rc == LDAP_INSUFFICIENT_ACCESS) {
        LdapError(ld_, rc);
        return Error(kWdLockedByOther, "the application is locked by another user", HolderOf(cust, app));
      }
      if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
      // Then, as the holder, who holds it and where; beside it the reads
      // that find a commit cut short (the holder's alone to finish).
      Batch batch;
      Mods who({Op{LDAP_MOD_REPLACE, "lockingpc", {pc}}, Op{LDAP_MOD_REPLACE, "lockinguser", {user}},
                Op{LDAP_MOD_REPLACE, "lockingdatetime", {Now()}}});
      const size_t whoAt = batch.Modify(ld_, AppDn(cust, app), who.List());
      AskCut(batch, cust, app, a, cut);
      batch.Wait();
      TakeCut(batch, cut);
      rc = batch.Code(whoAt);
      if (rc != LDAP_SUCCESS) {
        LdapErrorText(rc, batch.Diagnostic(whoAt));
        ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_DELETE, "applockowner", {userDn_}}});
        return E_FAIL;
      }
    }
    rc = FinishCutCommit(cust, app, a, cut.asked ? &cut : nullptr);
    if (rc != LDAP_SUCCESS) {
      LdapError(ld_, rc);
      if (!mine) ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_DELETE, "applockowner", {userDn_}}});
      return E_FAIL;
    }
    int cur = util::ToInt(a["appvernum"], kNoVersion);
    int work = util::ToInt(a["appworkvernum"], -1);
    if (work < 0) {
      // A new working version copied from the current one.
      work = util::ToInt(a["appnextvernum"], kFirstVersion);
      rc = RemakeVersion(cust, app, cur == kNoVersion ? -1 : cur, work,
                       {{"lockingpc", pc}, {"lockinguser", user}, {"lockingdatetime", Now()}});
      if (rc == LDAP_SUCCESS)
        rc = ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_REPLACE, "appworkvernum", {std::to_string(work)}},
                                          Op{LDAP_MOD_REPLACE, "appnextvernum", {std::to_string(work + 1)}},
                                          Op{LDAP_MOD_REPLACE, "appdirty", {}}});
      if (rc != LDAP_SUCCESS) {
        LdapError(ld_, rc);
        if (!mine) ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_DELETE, "applockowner", {userDn_}}});
        return E_FAIL;
      }
    }
    std::string current = cur == kNoVersion ? "" : DesignPath(cust, app, cur);
    results_.push_back(FormatValueText({{DesignPath(cust, app, work)}, {current}}));
    return Grant({{"currentedfilepath", current}, {"newedfilepath", DesignPath(cust, app, work)},
                  {"appvernum", std::to_string(work)}});
  }

  HRESULT AppUnlock(int cust, int app, const AppEntry& entry) {
    int rc = entry.rc;
    if (!entry.found) {
      if (rc == LDAP_SUCCESS || rc == LDAP_NO_SUCH_OBJECT) return Error(kWdNoSuchApplication, "no such application");
      return LdapErrorText(rc, entry.diagnostic);
    }
    std::map<std::string, std::string> a = entry.values;
    // An unchanged working version waits for the next holder; a changed one
    // (its edits not committed) goes.
    int work = util::ToInt(a["appworkvernum"], -1);
    bool dropWork = work >= 0 && a["appdirty"] == "1";
    // One modify: deleting the holder's own DN fails for anyone else.
    std::vector<Op> ops = {Op{LDAP_MOD_DELETE, "applockowner", {userDn_}},
                           Op{LDAP_MOD_REPLACE, "lockingpc", {""}},
                           Op{LDAP_MOD_REPLACE, "lockinguser", {""}}};
    if (dropWork) {
      ops.push_back(Op{LDAP_MOD_DELETE, "appworkvernum", {}});
      ops.push_back(Op{LDAP_MOD_REPLACE, "appdirty", {}});
    }
    rc = ModifyOps(AppDn(cust, app), ops);
    if (rc != LDAP_SUCCESS) {
      LdapError(ld_, rc);
      if (rc == LDAP_NO_SUCH_ATTRIBUTE || rc == LDAP_INSUFFICIENT_ACCESS)
        Error(kWdLockedByOther, "the application is not locked by this user", HolderOf(cust, app));
      return E_FAIL;
    }
    if (dropWork) MarkVersionsDeleted(cust, app, work);
    return S_OK;
  }

  HRESULT AppCommit(const std::vector<std::pair<std::string, std::string>>& rdn, const std::vector<AttrValues>& pieces) {
    int cust = 0, app = 0;
    for (auto& [k, v] : rdn) (k == "appid" ? app : cust) = util::ToInt(v, -1);
    std::map<std::string, std::string> a;
    int rc = 0;
    if (!ReadApp(cust, app, a, &rc)) {
      if (rc == LDAP_SUCCESS || rc == LDAP_NO_SUCH_OBJECT) return Error(kWdNoSuchApplication, "no such application");
      return LdapError(ld_, rc);
    }
    if (Lower(a["applockowner"]) != Lower(userDn_))
      return Error(kWdLockedByOther, "only the holder of the lock commits", HolderOf(cust, app));
    int cur = util::ToInt(a["appvernum"], kNoVersion);
    int work = util::ToInt(a["appworkvernum"], -1);
    if (work < 0) return Error(kWdNoSuchApplication, "no working version to commit");
    if (int healed = FinishCutCommit(cust, app, a); healed != LDAP_SUCCESS) return LdapError(ld_, healed);
    cur = util::ToInt(a["appvernum"], kNoVersion);
    int next = util::ToInt(a["appnextvernum"], work + 1);
    // The next working version first: a refused commit leaves the versions
    // as they were (the copy goes again).
    rc = RemakeVersion(cust, app, work, next,
                       {{"lockingpc", Value(pieces, "lockingpc")}, {"lockinguser", UserIdOf(userDn_)},
                        {"lockingdatetime", Now()}});
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    // The holder's modify moves the versions on (the commit itself); the
    // directory refuses it to anyone else.
    rc = ModifyOps(AppDn(cust, app), {Op{LDAP_MOD_REPLACE, "appvernum", {std::to_string(work)}},
                                      Op{LDAP_MOD_REPLACE, "appworkvernum", {std::to_string(next)}},
                                      Op{LDAP_MOD_REPLACE, "appnextvernum", {std::to_string(next + 1)}},
                                      Op{LDAP_MOD_REPLACE, "lockingpc", {Value(pieces, "lockingpc")}},
                                      Op{LDAP_MOD_REPLACE, "lockinguser", {UserIdOf(userDn_)}},
                                      Op{LDAP_MOD_REPLACE, "lockingdatetime", {Now()}},
                                      Op{LDAP_MOD_REPLACE, "appdirty", {}}});
    if (rc != LDAP_SUCCESS) {
      LdapError(ld_, rc);
      if (LDAP* srv = Server()) ldap_delete_ext_s(srv, ProfileDn(cust, app, next).c_str(), nullptr, nullptr);
      return E_FAIL;
    }
    // Then what the server does after it (again at the next lock or commit
    // when this process ends first).
    rc = ShowCommitted(cust, app, work, cur);
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    return Grant({{"currentedfilepath", DesignPath(cust, app, work)}, {"newedfilepath", DesignPath(cust, app, next)},
                  {"appvernum", std::to_string(next)}});
  }

  // ---- multimedia records
  // The file of a record: mmfs/<file id>/R<id>.voice (type 14) or .fax (15).
  bool RecordPath(const std::string& file, int id, int type, std::string& out) {
    if (root_.empty() || id < 0 || !winpath::IsSafeName(file.c_str())) return false;
    out = root_ + "/mmfs/" + file + "/R" + std::to_string(id) + (type == 15 ? ".fax" : ".voice");
    return true;
  }

  // Copies (or, with operation 24, moves) records to another multimedia
  // file: one record (mmfsrecid to destmmfsrecid) or every record of the file.
  HRESULT CopyRecords(const std::vector<AttrValues>& pieces, bool one) {
    std::string src = Value(pieces, "mmfsfileid"), dst = Value(pieces, "destmmfsfileid");
    int srcId = util::ToInt(Value(pieces, "mmfsrecid"), -1), dstId = util::ToInt(Value(pieces, "destmmfsrecid"), -1);
    bool move = util::ToInt(Value(pieces, "mmfsoperationtype"), 0) == 24;
    if (!winpath::IsSafeName(src.c_str()) || !winpath::IsSafeName(dst.c_str()))
      return Error(LDAP_INVALID_DN_SYNTAX, "not a multimedia file id");
    if (one && (srcId < 0 || srcId > 65535 || dstId < 0 || dstId > 65535))
      return Error(LDAP_CONSTRAINT_VIOLATION, "record ids are 0 to 65535");
    std::string f = "(&(objectClass=MMFSRECORD)(mmfsfileid=" + EscapeFilterValue(src) + ")" +
                    (one ? "(mmfsrecid=" + std::to_string(srcId) + ")" : std::string()) + ")";
    std::vector<std::vector<std::vector<std::string>>> rows;
    int rc = SearchRows(f, {"mmfsrecid", "mmfsrectype"}, "", rows);
    if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
    if (rows.empty() && one) return Error(LDAP_NO_SUCH_OBJECT, "no such record in " + src);
    for (auto& r : rows) {
      if (r[0].empty() || r[1].empty()) continue;
      int id = util::ToInt(r[0][0], -1), type = util::ToInt(r[1][0], 0), to = one ? dstId : id;
      auto dn = [&](const std::string& file, int rec) {
        return "mmfsfileid=" + file + "+mmfsrecid=" + std::to_string(rec) + "+mmfsrectype=" + std::to_string(type) +
               "," + suffix_;
      };
      const std::vector<AttrValues> source = {{"objectClass", {"MMFSRECORD"}},
                                              {"mmfsfileid", {src}},
                                              {"mmfsrecid", {std::to_string(id)}},
                                              {"mmfsrectype", {std::to_string(type)}},
                                              {"mmfsoperationtype", {"0"}}};
      // A move first takes the record from its file: the directory lets only
      // whoever may change that file (its application's lock holder) delete
      // it, and a refusal leaves both files as they were.
      if (move) {
        rc = ldap_delete_ext_s(ld_, dn(src, id).c_str(), nullptr, nullptr);
        if (rc != LDAP_SUCCESS) return LdapError(ld_, rc);
      }
      auto putBack = [&] {
        if (move) AddEntry(dn(src, id), source);
      };
      if (dn(dst, to) != dn(src, id)) {
        rc = ldap_delete_ext_s(ld_, dn(dst, to).c_str(), nullptr, nullptr);  // a record of that id is replaced
        if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) {
          LdapError(ld_, rc);
          putBack();
          return E_FAIL;
        }
      }
      rc = AddEntry(dn(dst, to), {{"objectClass", {"MMFSRECORD"}},
                                  {"mmfsfileid", {dst}},
                                  {"mmfsrecid", {std::to_string(to)}},
                                  {"mmfsrectype", {std::to_string(type)}},
                                  {"mmfsoperationtype", {"0"}}});
      if (rc != LDAP_SUCCESS) {
        LdapError(ld_, rc);
        putBack();
        return E_FAIL;
      }
      std::string from, into;
      int in = -1, err = 0;
      if (RecordPath(src, id, type, from) && RecordPath(dst, to, type, into) &&
          (in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) >= 0) {
        cvfs::MakeDirs(into.substr(0, into.rfind('/')));
        util::RemoveDeadTemporaries(into);
        bool ok = util::CopyAtomic(in, into, err);
        close(in);
        if (!ok) {
          putBack();
          return Error(err == ENOSPC ? kWdMessageStoreFull : LDAP_OTHER, "the record could not be copied");
        }
      }
      if (move && !from.empty() && from != into) unlink(from.c_str());
    }
    return S_OK;
  }

  LDAP* ld_ = nullptr;
  LDAP* srv_ = nullptr;  // the server's own connection, taken when first needed
  RootInfo srvInfo_;     // the server it is of
  bool ssl_ = false;
  std::string host_, certDb_, suffix_, userDn_, secret_, contextId_, root_;
  std::string record_;  // this login's context record as last seen or written
  int port_ = 0, sslPort_ = 0, dbSizeMb_ = 0, sizeLimit_ = 500;
  Listing listing_;
  long idle_ = 43200;  // the context's idle time
  std::vector<std::string> results_;
  size_t next_ = 0;
  std::vector<ErrorRecord> errors_;
};

HRESULT CreateLdapBean(REFIID riid, void** ppv) { return LdapBean::CreateInstance(riid, ppv); }

}  // namespace wendrel
