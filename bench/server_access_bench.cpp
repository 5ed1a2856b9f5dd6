// What the directory's access rules cost, side by side with libldap alone on
// the same private server over loopback:
//   BM_BeanRound         a designer's login, lock, unlock and logout through
//                        the directory object (a new object each round);
//   BM_RawRound          the same four operations over libldap: bind as the
//                        user, add and delete the lock's holder, unbind;
//   BM_ListAsUser        a user's paged search of 5,000 application
//                        profiles with the attributes the application list
//                        reads (every entry and attribute passes the rules).
#include <server/serverroot.h>
#include <server/wendrel.h>

#include <benchmark/benchmark.h>
#include <ldap.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

BSTR B(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

const char* kPassword = "bench password";
const char* kUserDn = "userid=1000,o=Wendrel";
const char* kAppDn = "appid=1001+customerid=1,o=Wendrel";
constexpr int kProfiles = 5000;

ILDAPBean* NewBean() {
  CLSID id;
  ILDAPBean* bean = nullptr;
  if (FAILED(CLSIDFromProgID(L"Wendrel.LDAPBean", &id)) ||
      FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_ILDAPBean, reinterpret_cast<void**>(&bean))))
    return nullptr;
  return bean;
}

bool Login(ILDAPBean* bean, std::string* ctx) {
  BSTR server = B("127.0.0.1"), empty = B(""), uid = B("1000"), loc = B("2"), pw = B(kPassword), out = nullptr;
  HRESULT hr = bean->Login(1, server, 389, 636, empty, empty, uid, loc, pw, empty, 1, empty, empty);
  bean->GetContextID(&out);
  std::wstring w = out ? out : L"";
  *ctx = std::string(w.begin(), w.end());
  for (BSTR s : {server, empty, uid, loc, pw, out}) SysFreeString(s);
  return SUCCEEDED(hr);
}

LDAP* RawBind(int port) {
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, ("ldap://127.0.0.1:" + std::to_string(port)).c_str()) != LDAP_SUCCESS) return nullptr;
  int v3 = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
  std::string pw = kPassword;
  berval cred{ber_len_t(pw.size()), pw.data()};
  if (ldap_sasl_bind_s(ld, kUserDn, LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr) != LDAP_SUCCESS) {
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    return nullptr;
  }
  return ld;
}

int Holder(LDAP* ld, int op) {
  char* vals[] = {const_cast<char*>(kUserDn), nullptr};
  LDAPMod mod{op, const_cast<char*>("applockowner"), {vals}};
  LDAPMod* mods[] = {&mod, nullptr};
  return ldap_modify_ext_s(ld, kAppDn, mods, nullptr, nullptr);
}

struct Server {
  std::string root;
  int port = 0;
  bool ok = false;
  Server() {
    char tmpl[] = "/tmp/accessbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    root = tmpl;
    wendrel::InitOptions o;
    o.adminPassword = kPassword;
    o.registerRoot = false;
    o.dbSizeMb = 256;
    std::string why;
    if (!wendrel::InitRoot(root, o, &why) || !wendrel::StartRoot(root, &why)) {
      std::fprintf(stderr, "server: %s\n", why.c_str());
      return;
    }
    setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
    wendrel::RootInfo info;
    if (!wendrel::ReadRootInfo(root, info, &why)) return;
    port = info.ldapPort;
    ILDAPBean* bean = NewBean();
    std::string ctx;
    if (!bean || !Login(bean, &ctx)) return;
    BSTR dn = B(kAppDn), empty = B(""), out = nullptr,
         values = B("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~appname~{value}~Bench"),
         unlock = B("(&(objectclass=APPLICATION)(apppreviousvernum=65535))");
    bean->Add(empty, dn, values, &out);  // created locked
    ok = SUCCEEDED(bean->Lock(empty, 2, 1, 1001, unlock, 1, empty));
    SysFreeString(out);
    for (int i = 0; ok && i < kProfiles; ++i) {
      std::string n = std::to_string(10000 + i);
      BSTR pdn = B("appprofid=" + n + "+customerid=1+appvernum=1,o=Wendrel"),
           pv = B("objectClass~{value}~APPPROFILE~{attrib}~appprofid~{value}~" + n +
                  "~{attrib}~customerid~{value}~1~{attrib}~appvernum~{value}~1~{attrib}~appname~{value}~Application " +
                  n + "~{attrib}~appdescr~{value}~a benchmark application~{attrib}~volumeid~{value}~1~{attrib}~"
                      "importable~{value}~0~{attrib}~compiledok~{value}~1~{attrib}~visible~{value}~1");
      ok = SUCCEEDED(bean->Add(empty, pdn, pv, &out));
      SysFreeString(out);
      SysFreeString(pdn);
      SysFreeString(pv);
    }
    BSTR c = B(ctx);
    bean->Logout(c);
    bean->Release();
    for (BSTR s : {dn, empty, values, unlock, c}) SysFreeString(s);
  }
  ~Server() {
    wendrel::StopRoot(root, nullptr);
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
};

Server& TheServer() {
  static Server s;
  return s;
}

void BM_BeanRound(benchmark::State& state) {
  Server& s = TheServer();
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  BSTR base = B(""), lock = B("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC)(lockinguser=1000))"),
       unlock = B("(&(objectclass=APPLICATION)(apppreviousvernum=65535))");
  for (auto _ : state) {
    ILDAPBean* bean = NewBean();
    std::string ctx;
    if (!bean || !Login(bean, &ctx)) {
      state.SkipWithError("login failed");
      break;
    }
    bean->Lock(base, 2, 1, 1001, lock, 0, base);  // granted: reported as 60775
    bool unlocked = SUCCEEDED(bean->Lock(base, 2, 1, 1001, unlock, 1, base));
    BSTR c = B(ctx);
    bool out = SUCCEEDED(bean->Logout(c));
    SysFreeString(c);
    bean->Release();
    if (!unlocked || !out) {
      state.SkipWithError("the round failed");
      break;
    }
  }
  for (BSTR b : {base, lock, unlock}) SysFreeString(b);
}
BENCHMARK(BM_BeanRound)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_RawRound(benchmark::State& state) {
  Server& s = TheServer();
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  for (auto _ : state) {
    LDAP* ld = RawBind(s.port);
    if (!ld || Holder(ld, LDAP_MOD_ADD) != LDAP_SUCCESS || Holder(ld, LDAP_MOD_DELETE) != LDAP_SUCCESS) {
      if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
      state.SkipWithError("the round failed");
      break;
    }
    ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
}
BENCHMARK(BM_RawRound)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_ListAsUser(benchmark::State& state) {
  Server& s = TheServer();
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  LDAP* ld = RawBind(s.port);
  const char* attrs[] = {"appprofid", "customerid", "appname", "appdescr", "lockingpc", "lockinguser",
                         "lockingdatetime", "volumeid", "importable", "compiledok", "appvernum", nullptr};
  for (auto _ : state) {
    int n = 0;
    berval* cookie = nullptr;
    do {
      LDAPControl* page = nullptr;
      ldap_create_page_control(ld, 500, cookie, 0, &page);
      LDAPControl* server[] = {page, nullptr};
      LDAPMessage* res = nullptr;
      int rc = ldap_search_ext_s(ld, "o=Wendrel", LDAP_SCOPE_SUBTREE, "(&(objectClass=APPPROFILE)(visible=1))",
                                 const_cast<char**>(attrs), 0, server, nullptr, nullptr, 0, &res);
      ldap_control_free(page);
      if (cookie) ber_bvfree(cookie);
      cookie = nullptr;
      if (rc != LDAP_SUCCESS) {
        ldap_msgfree(res);
        break;
      }
      n += ldap_count_entries(ld, res);
      LDAPControl** back = nullptr;
      ldap_parse_result(ld, res, nullptr, nullptr, nullptr, nullptr, &back, 0);
      ber_int_t count = 0;
      if (back) {
        LDAPControl* pr = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, back, nullptr);
        berval c{0, nullptr};
        if (pr && ldap_parse_pageresponse_control(ld, pr, &count, &c) == LDAP_SUCCESS && c.bv_len > 0)
          cookie = ber_bvdup(&c);
        if (c.bv_val) ber_memfree(c.bv_val);
        ldap_controls_free(back);
      }
      ldap_msgfree(res);
    } while (cookie);
    if (n != kProfiles) {
      state.SkipWithError("incomplete list");
      break;
    }
  }
  if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
}
BENCHMARK(BM_ListAsUser)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
