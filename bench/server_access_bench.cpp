// What the directory's access rules cost, side by side with libldap alone on
// the same private server over loopback:
// The designer is a user who is not an administrator.
//   BM_BeanRound         a designer's login, lock, unlock and logout through
//                        the directory object (a new object each round);
//   BM_RawRound          the same four operations over libldap: bind as the
//                        user, add and delete the lock's holder, unbind
//                        (each with the directory server's CPU time a round);
//   BM_RoundsInTurn      the two rounds in turn, their means and ratio;
//   BM_ListAsUser        the designer's search of 5,000 application
//                        profiles (in one: the server's size limit raised) with
//                        the attributes the application list reads: every
//                        entry and attribute passes the rules; beside it
//                        the same as the administrator, and as the
//                        server's own name, which the rules never slow.
#include <server/serverroot.h>
#include <server/wendrel.h>

#include <benchmark/benchmark.h>
#include <ldap.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

BSTR B(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

const char* kPassword = "bench password";
const char* kUserDn = "userid=2001,o=Wendrel";  // a designer, not an administrator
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

bool Login(ILDAPBean* bean, std::string* ctx, const char* user = "2001") {
  BSTR server = B("127.0.0.1"), empty = B(""), uid = B(user), loc = B("2"), pw = B(kPassword), out = nullptr;
  HRESULT hr = bean->Login(1, server, 389, 636, empty, empty, uid, loc, pw, empty, 1, empty, empty);
  bean->GetContextID(&out);
  std::wstring w = out ? out : L"";
  *ctx = std::string(w.begin(), w.end());
  for (BSTR s : {server, empty, uid, loc, pw, out}) SysFreeString(s);
  return SUCCEEDED(hr);
}

LDAP* RawBind(int port, const char* dn = kUserDn, std::string pw = kPassword) {
  LDAP* ld = nullptr;
  if (ldap_initialize(&ld, ("ldap://127.0.0.1:" + std::to_string(port)).c_str()) != LDAP_SUCCESS) return nullptr;
  int v3 = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &v3);
  berval cred{ber_len_t(pw.size()), pw.data()};
  if (ldap_sasl_bind_s(ld, dn, LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr) != LDAP_SUCCESS) {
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
    o.sizeLimit = 10000;  // the whole list in one search
    std::string why;
    if (!wendrel::InitRoot(root, o, &why) || !wendrel::StartRoot(root, &why)) {
      std::fprintf(stderr, "server: %s\n", why.c_str());
      return;
    }
    setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
    wendrel::RootInfo info;
    if (!wendrel::ReadRootInfo(root, info, &why)) return;
    port = info.ldapPort;
    ILDAPBean* admin = NewBean();
    std::string adminCtx;
    if (!admin || !Login(admin, &adminCtx, "1000")) return;
    {
      BSTR e = B(""), udn = B(kUserDn), uv = B(std::string("usermailboxnum~{value}~2001~{attrib}~locationid~{value}~2~{attrib}~"
                                                           "isadministrator~{value}~0~{attrib}~mailboxid~{value}~2001~"
                                                           "{attrib}~userPassword~{value}~") +
                                               kPassword),
           o = nullptr;
      bool added = SUCCEEDED(admin->Add(e, udn, uv, &o));
      for (BSTR x : {e, udn, uv, o}) SysFreeString(x);
      if (!added) return;
    }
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
      ok = SUCCEEDED(admin->Add(empty, pdn, pv, &out));
      SysFreeString(out);
      SysFreeString(pdn);
      SysFreeString(pv);
    }
    BSTR c = B(ctx), ac = B(adminCtx);
    bean->Logout(c);
    bean->Release();
    admin->Logout(ac);
    admin->Release();
    for (BSTR s : {dn, empty, values, unlock, c, ac}) SysFreeString(s);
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

// The CPU time the directory server has used so far, in ms (0 when unknown).
double ServerCpuMs(const std::string& root) {
  std::FILE* f = std::fopen((root + "/run/slapd.pid").c_str(), "r");
  int pid = 0;
  if (!f) return 0;
  if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
  std::fclose(f);
  f = pid > 0 ? std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r") : nullptr;
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long long utime = 0, stime = 0;
  // After the name: state and eleven fields, then utime and stime.
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Whether the last lock was granted (reported as 60775).
bool Granted(ILDAPBean* bean) {
  IDirErrorList* list = nullptr;
  if (FAILED(bean->GetLastError(&list)) || !list) return false;
  LONG n = 0, code = 0;
  IDirError* first = nullptr;
  bool granted = SUCCEEDED(list->Count(&n)) && n > 0 && SUCCEEDED(list->Item(0, &first)) && first &&
                 SUCCEEDED(first->Code(&code)) && code == 60775;
  if (first) first->Release();
  list->Release();
  return granted;
}

// A designer's round through the directory object (a new object each round).
bool BeanRound() {
  static BSTR base = B(""), lock = B("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC)(lockinguser=2001))"),
              unlock = B("(&(objectclass=APPLICATION)(apppreviousvernum=65535))");
  ILDAPBean* bean = NewBean();
  std::string ctx;
  if (!bean || !Login(bean, &ctx)) {
    if (bean) bean->Release();
    return false;
  }
  bean->Lock(base, 2, 1, 1001, lock, 0, base);
  bool locked = Granted(bean);
  bool unlocked = SUCCEEDED(bean->Lock(base, 2, 1, 1001, unlock, 1, base));
  BSTR c = B(ctx);
  bool out = SUCCEEDED(bean->Logout(c));
  SysFreeString(c);
  bean->Release();
  return locked && unlocked && out;
}

// The same four operations over libldap alone.
bool RawRound(int port) {
  LDAP* ld = RawBind(port);
  bool ok = ld && Holder(ld, LDAP_MOD_ADD) == LDAP_SUCCESS && Holder(ld, LDAP_MOD_DELETE) == LDAP_SUCCESS;
  if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
  return ok;
}

// One round after another, with the directory's CPU time per round.
template <typename Round>
void TimeRounds(benchmark::State& state, Round round) {
  Server& s = TheServer();
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  const double cpu = ServerCpuMs(s.root);
  for (auto _ : state)
    if (!round(s)) {
      state.SkipWithError("the round failed");
      break;
    }
  state.counters["server_cpu_ms"] =
      (ServerCpuMs(s.root) - cpu) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_BeanRound(benchmark::State& state) {
  TimeRounds(state, [](Server&) { return BeanRound(); });
}
BENCHMARK(BM_BeanRound)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_RawRound(benchmark::State& state) {
  TimeRounds(state, [](Server& s) { return RawRound(s.port); });
}
BENCHMARK(BM_RawRound)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Both rounds in turn, so that both meet the same load of the machine: the
// mean of each and their ratio.
void BM_RoundsInTurn(benchmark::State& state) {
  Server& s = TheServer();
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double bean = 0, raw = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bool ok = BeanRound();
    const auto t1 = Clock::now();
    ok = RawRound(s.port) && ok;
    const auto t2 = Clock::now();
    if (!ok) {
      state.SkipWithError("a round failed");
      break;
    }
    bean += std::chrono::duration<double, std::milli>(t1 - t0).count();
    raw += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["bean_ms"] = bean / n;
  state.counters["raw_ms"] = raw / n;
  state.counters["ratio"] = raw > 0 ? bean / raw : 0;
}
BENCHMARK(BM_RoundsInTurn)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// The list's searches bound as `who`: the designer, the administrator, or
// the server's own name (which no rule is asked about: the floor).
void List(benchmark::State& state, int who) {
  Server& s = TheServer();
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  std::string secret;
  if (who == 2 && !wendrel::ReadServerSecret(s.root, secret, nullptr)) {
    state.SkipWithError("no secret");
    return;
  }
  LDAP* ld = who == 0 ? RawBind(s.port)
                      : RawBind(s.port, who == 1 ? "userid=1000,o=Wendrel" : "cn=server,o=Wendrel",
                                who == 1 ? std::string(kPassword) : secret);
  const char* attrs[] = {"appprofid", "customerid", "appname", "appdescr", "lockingpc", "lockinguser",
                         "lockingdatetime", "volumeid", "importable", "compiledok", "appvernum", nullptr};
  for (auto _ : state) {
    int n = 0;
    LDAPMessage* res = nullptr;
    if (ldap_search_ext_s(ld, "o=Wendrel", LDAP_SCOPE_SUBTREE, "(&(objectClass=APPPROFILE)(visible=1))",
                          const_cast<char**>(attrs), 0, nullptr, nullptr, nullptr, 0, &res) == LDAP_SUCCESS)
      n = ldap_count_entries(ld, res);
    ldap_msgfree(res);
    if (n != kProfiles) {
      state.SkipWithError("incomplete list");
      break;
    }
  }
  if (ld) ldap_unbind_ext_s(ld, nullptr, nullptr);
}
void BM_ListAsUser(benchmark::State& state) { List(state, 0); }
void BM_ListAsAdministrator(benchmark::State& state) { List(state, 1); }
void BM_ListAsServer(benchmark::State& state) { List(state, 2); }
BENCHMARK(BM_ListAsUser)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ListAsAdministrator)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ListAsServer)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
