// A designer's login and open round against a private directory server over
// loopback, through the server's components as the client calls them: log
// in (a new context), lock the application, read its profile, fetch its
// design file with the context, unlock, log out.
#include <server/serverroot.h>
#include <server/wendrel.h>

#include <corvala/atomicfile.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Meant for ASCII text, as bytes are widened one by one without decoding. The result belongs to
// the caller.
BSTR B(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

// Returns null when the ProgID is unknown or the object cannot be created; otherwise the caller
// holds the reference and must release it. The iid has to be that of I: the cast through void**
// hides a mismatch from the compiler.
template <class I>
I* Make(const wchar_t* progId, const IID& iid) {
  CLSID id;
  I* p = nullptr;
  if (FAILED(CLSIDFromProgID(progId, &id)) ||
      FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p))))
    return nullptr;
  return p;
}

const char* kPassword = "bench password";
// The volume, PC and user are the values the server's constructor writes into the entry; change
// them together.
const char* kLock = "(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC)(lockinguser=1000))";
const char* kUnlock = "(&(objectclass=APPLICATION)(apppreviousvernum=65535))";

// Gives a logged-in bean that the caller logs out and releases, or null with nothing left to
// release. The context id goes to ctx, which is empty when the bean reports none.
ILDAPBean* Login(std::string* ctx) {
  ILDAPBean* bean = Make<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  if (!bean) return nullptr;
  BSTR server = B("127.0.0.1"), empty = B(""), uid = B("1000"), loc = B("2"), pw = B(kPassword), out = nullptr;
  HRESULT hr = bean->Login(1, server, 389, 636, empty, empty, uid, loc, pw, empty, 1, empty, empty);
  // Asked for before hr is tested, so that one loop frees the strings on both outcomes;
  // SysFreeString accepts the null that out may still hold.
  bean->GetContextID(&out);
  std::wstring w = out ? out : L"";
  *ctx = std::string(w.begin(), w.end());
  for (BSTR s : {server, empty, uid, loc, pw, out}) SysFreeString(s);
  if (FAILED(hr)) {
    bean->Release();
    return nullptr;
  }
  return bean;
}

struct Server {
  std::string root;
  bool ok = false;
  Server() {
    char tmpl[] = "/tmp/roundbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    root = tmpl;
    wendrel::InitOptions o;
    o.adminPassword = kPassword;
    o.registerRoot = false;
    std::string why;
    if (!wendrel::InitRoot(root, o, &why) || !wendrel::StartRoot(root, &why)) {
      std::fprintf(stderr, "server: %s\n", why.c_str());
      return;
    }
    setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
    std::string ctx;
    ILDAPBean* bean = Login(&ctx);
    if (!bean) return;
    BSTR dn = B("appid=1001+customerid=1,o=Wendrel"), empty = B(""), out = nullptr,
         values = B("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~lockinguser~{value}~1000~{attrib}~"
                    "appname~{value}~Bench"),
         unlock = B(kUnlock);
    bean->Add(empty, dn, values, &out);  // created locked, version 50100
    SysFreeString(out);
    // Its design file, 64 KB, stored by the holder.
    std::string local = root + "/design.ed";
    // 64 << 10 is 65,536 bytes. The file lies under root, so the destructor removes it with the
    // rest.
    cvfs::WriteFileAtomic(local, std::string(64 << 10, 'd'));
    IFileTransfer* ft = Make<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    // BM_LoginOpenRound fetches this same server path, so the two literals must stay equal.
    BSTR c = B(ctx), tag = B("32"), svc = B("wdfilexfer"), share = B("_WDAOSFile_"), server = B("127.0.0.1"),
         l = B(local), p = B("d:\\tavrin\\apps\\1_1001_50100.ed");
    // The chain stops at the first failure. The file is sent while the application is still
    // locked, and the unlock comes last, so ok also means that the first round finds the
    // application free.
    ok = ft && SUCCEEDED(ft->Connect(c, tag, svc, share, server)) && SUCCEEDED(ft->SendFileToServer(c, empty, l, p)) &&
         SUCCEEDED(bean->Lock(empty, 2, 1, 1001, unlock, 1, empty));
    // The transfer was connected with this context, so it is released before the context is logged
    // out.
    if (ft) ft->Release();
    bean->Logout(c);
    bean->Release();
    for (BSTR s : {dn, empty, values, unlock, c, tag, svc, share, server, l, p}) SysFreeString(s);
  }
  ~Server() {
    wendrel::StopRoot(root, nullptr);
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
};

void BM_LoginOpenRound(benchmark::State& state) {
  // Built anew each time the library calls this function, before the timed loop starts, so the
  // server's start and the 64 KB upload are not measured.
  Server s;
  if (!s.ok) {
    state.SkipWithError("no server");
    return;
  }
  // Strings that stay the same are made once here; a round allocates only those that depend on its
  // login.
  BSTR base = B(""), lock = B(kLock), unlock = B(kUnlock), tag = B("32"), svc = B("wdfilexfer"),
       share = B("_WDAOSFile_"), server = B("127.0.0.1"), design = B("d:\\tavrin\\apps\\1_1001_50100.ed"),
       local = B(s.root + "/fetched.ed"),
       filter = B("(&(objectclass=APPPROFILE)(appprofid=1001)(customerid=1)(appvernum=50100))"),
       attrs = B("appprofid,customerid,appname,appvernum,lockingpc,lockinguser,visible,apppreviousvernum");
  // The whole body is timed, including the creation and release of both components.
  for (auto _ : state) {
    std::string ctx;
    ILDAPBean* bean = Login(&ctx);
    if (!bean) {
      state.SkipWithError("login failed");
      break;
    }
    // Each login has its own context, so this string is made and freed within the round.
    BSTR c = B(ctx), next = nullptr;
    bean->Lock(base, 2, 1, 1001, lock, 0, base);  // granted: reported as 60775
    bean->Search(base, 2, filter, attrs, 0, base, 0, c);
    bean->GetNext(&next);
    IFileTransfer* ft = Make<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
    bool fetched = ft && SUCCEEDED(ft->Connect(c, tag, svc, share, server)) &&
                   SUCCEEDED(ft->SendFileToClient(c, base, design, local));
    if (ft) ft->Release();
    // Done even when the fetch failed, so that a failed round still gives the lock back before it
    // logs out.
    bool unlocked = SUCCEEDED(bean->Lock(base, 2, 1, 1001, unlock, 1, base));
    bean->Logout(c);
    bean->Release();
    SysFreeString(c);
    SysFreeString(next);
    // Tested only after the round has released everything, so leaving the loop here leaks nothing.
    if (!fetched || !unlocked) {
      state.SkipWithError("the round failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  for (BSTR b : {base, lock, unlock, tag, svc, share, server, design, local, filter, attrs}) SysFreeString(b);
}
BENCHMARK(BM_LoginOpenRound)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
