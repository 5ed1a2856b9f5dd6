// Lock/unlock rounds of one application entry on a private directory server
// over loopback: each round is a granted lock and an unlock, as a client's
// open and close of an application make them.
#include <server/serverroot.h>
#include <server/wendrel.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Each byte becomes one wide character, so only ASCII text comes through intact. The caller frees
// the result with SysFreeString.
BSTR B(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

struct Server {
  std::string root;
  ILDAPBean* bean = nullptr;
  bool ok = false;
  // Every early return leaves ok false, so the benchmark is skipped rather than timed without a
  // server.
  Server() {
    char tmpl[] = "/tmp/lockbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    root = tmpl;
    wendrel::InitOptions o;
    o.adminPassword = "bench password";
    o.registerRoot = false;
    std::string why;
    if (!wendrel::InitRoot(root, o, &why) || !wendrel::StartRoot(root, &why)) {
      std::fprintf(stderr, "server: %s\n", why.c_str());
      return;
    }
    // The component is loaded into this process (CLSCTX_INPROC_SERVER), so it shares the
    // environment set here before it is created.
    setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
    CLSID id;
    if (FAILED(CLSIDFromProgID(L"Wendrel.LDAPBean", &id)) ||
        FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_ILDAPBean, reinterpret_cast<void**>(&bean))))
      return;
    BSTR server = B("127.0.0.1"), empty = B(""), uid = B(o.adminUser), loc = B("2"), pw = B(o.adminPassword);
    HRESULT hr = bean->Login(1, server, 389, 636, empty, empty, uid, loc, pw, empty, 1, empty, empty);
    BSTR dn = B("appid=1001+customerid=1,o=Wendrel"),
         values = B("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~lockinguser~{value}~1000~{attrib}~"
                    "appname~{value}~Bench"),
         out = nullptr;
    bean->Add(empty, dn, values, &out);  // created locked
    SysFreeString(out);
    for (BSTR s : {server, empty, uid, loc, pw, dn, values}) SysFreeString(s);
    ok = SUCCEEDED(hr);
  }
  // The client is released before the server it logged in to is stopped. An empty root means
  // mkdtemp failed and there is nothing to delete.
  ~Server() {
    if (bean) bean->Release();
    wendrel::StopRoot(root, nullptr);
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
};

void BM_LockUnlockRound(benchmark::State& state) {
  // The library may call this function several times to find an iteration count that fills
  // MinTime. Each call starts and removes its own server, outside the timed loop.
  Server s;
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  BSTR base = B(""), ctx = B(""),
       lockFilter = B("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC)(lockinguser=1000))"),
       unlockFilter = B("(&(objectclass=APPLICATION)(apppreviousvernum=65535))");
  // The entry was added locked, so it is freed here for the first timed lock.
  s.bean->Lock(base, 2, 1, 1001, unlockFilter, 1, ctx);
  for (auto _ : state) {
    s.bean->Lock(base, 2, 1, 1001, lockFilter, 0, ctx);    // granted: reported as 60775
    if (FAILED(s.bean->Lock(base, 2, 1, 1001, unlockFilter, 1, ctx))) {
      state.SkipWithError("unlock failed");
      break;
    }
  }
  // One item is a lock with its unlock, so the rate counts rounds, not calls.
  state.SetItemsProcessed(state.iterations());
  for (BSTR b : {base, ctx, lockFilter, unlockFilter}) SysFreeString(b);
}
// Real time, because the directory server works in another process and this thread's CPU time
// would leave out the wait for it.
BENCHMARK(BM_LockUnlockRound)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
