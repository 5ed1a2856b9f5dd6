// Listing applications through the paging exports against a local server:
// 5,000 applications, a server size limit of 500 entries a search.
#include "clientfixture.h"

#include <kxclient/kxclient.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kApps = 5000;

struct Server {
  std::unique_ptr<wdtest::TempRoot> root;
  bool ok = false;
  Server() {
    root = std::make_unique<wdtest::TempRoot>(500, 256);
    if (!root->ok()) {
      std::fprintf(stderr, "server: %s\n", root->error().c_str());
      return;
    }
    kxtest::MakeProgramDir("bench");
    ILDAPBean* b = wdtest::LoginBean();
    if (!b) return;
    for (int i = 0; i < kApps; ++i) {
      std::string n = std::to_string(10000 + i);
      wdtest::Bstr ctx(""), dn("appprofid=" + n + "+customerid=1+appvernum=1,o=Wendrel"),
          v("objectClass~{value}~APPPROFILE~{attrib}~appprofid~{value}~" + n +
            "~{attrib}~customerid~{value}~1~{attrib}~appvernum~{value}~1~{attrib}~appname~{value}~Application " + n +
            "~{attrib}~appdescr~{value}~a benchmark application~{attrib}~lockingpc~{value}~~{attrib}~lockinguser~{"
            "value}~~{attrib}~lockingdatetime~{value}~0~{attrib}~volumeid~{value}~1~{attrib}~importable~{value}~0~{"
            "attrib}~compiledok~{value}~1~{attrib}~visible~{value}~1"),
          r;
      if (FAILED(b->Add(ctx, dn, v, r.out()))) {
        b->Release();
        return;
      }
    }
    b->Release();
    std::string c = kxtest::ContextOf();
    ok = KXInitCorvala(0, 1, 0, "credential", "system", "127.0.0.1", 0, wdtest::kAdmin, 0, 0, c.c_str(), "2", 636,
                       0) == 0;
  }
  ~Server() {
    KXTermCorvala();
  }
};

void BM_ListApplications(benchmark::State& state) {
  static Server server;
  if (!server.ok) {
    state.SkipWithError("no server");
    return;
  }
  size_t entries = 0;
  for (auto _ : state) {
    KXAppListEntry* list = nullptr;
    if (KXFilesToDisplay(&list, 1, 1, 0) != 0) {
      state.SkipWithError("list failed");
      break;
    }
    size_t n = 0;
    while (list[n].customerid && list[n].appid) ++n;
    KXFreeAllocatedMemory(list);
    if (n != size_t(kApps)) {
      state.SkipWithError("incomplete list");
      break;
    }
    entries += n;
  }
  state.counters["entries/s"] = benchmark::Counter(double(entries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListApplications)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
