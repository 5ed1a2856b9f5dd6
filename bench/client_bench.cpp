// Listing applications through the paging exports against a local server:
// 1,000 to 20,000 applications, a server size limit of 500 entries a search;
// beside it, in the same run, ldapsearch (a whole process) reading the same
// entries as the same user in pages of the size limit, which is what the directory
// itself takes to hand them out.
#include "clientfixture.h"

#include <kxclient/kxclient.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <memory>

namespace {

// A directory server filled with the given number of applications, and the client session opened
// on it. Every early return in the constructor leaves ok false, so callers test ok and report the
// text printed to stderr as the cause.
struct Server {
  std::unique_ptr<wdtest::TempRoot> root;
  bool ok = false;
  int apps = 0;
  explicit Server(int kApps) : apps(kApps) {
    // The 500 is the size limit of one search, so a listing of 1,000 entries can't come back in a
    // single page.
    root = std::make_unique<wdtest::TempRoot>(500, 256);
    if (!root->ok()) {
      std::fprintf(stderr, "server: %s\n", root->error().c_str());
      return;
    }
    kxtest::MakeProgramDir("bench");
    ILDAPBean* b = wdtest::LoginBean();
    if (!b) return;
    // Numbers start at 10000, so 20,000 applications run from 10000 to 29999 and every entry has
    // an id of five digits and the same length.
    for (int i = 0; i < kApps; ++i) {
      std::string n = std::to_string(10000 + i);
      // Name and value pairs are joined with the {attrib} and {value} marks. Customer 1 and
      // visible 1 are what both the listing call and the ldapsearch filter ask for, so changing
      // them here would make both counts fall short.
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
  // The body runs before the members are destroyed, so the session ends while the server's root
  // still exists. It also runs when the constructor returned early with ok false.
  ~Server() {
    KXTermCorvala();
  }
};

// One server at a time: the last size asked for.
Server& ServerOf(int apps) {
  static std::unique_ptr<Server> s;
  if (!s || s->apps != apps) {
    // The old server goes first. Otherwise its destructor would run after the new one's
    // KXInitCorvala and its KXTermCorvala would end the session just opened.
    s.reset();
    s = std::make_unique<Server>(apps);
  }
  return *s;
}

void BM_ListApplications(benchmark::State& state) {
  const int kApps = int(state.range(0));
  Server& server = ServerOf(kApps);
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
    // An entry with a zero customerid or appid ends the list. The count is taken before the list
    // is freed, and the free comes before the check so that a short list is released too.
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

void BM_LdapsearchPeer(benchmark::State& state) {
  const int kApps = int(state.range(0));
  Server& server = ServerOf(kApps);
  if (!server.ok) {
    state.SkipWithError("no server");
    return;
  }
  wendrel::RootInfo info = server.root->Info();
  // The shell pipeline prints one number, the count of "dn:" lines, which is one for each entry
  // read. The page size of 500 has to match the server's limit for the comparison to be fair.
  const std::string command =
      "ldapsearch -LLL -x -H ldap://127.0.0.1:" + std::to_string(info.ldapPort) + " -D uid=" + wdtest::kAdmin + "," +
      info.suffix + " -w '" + wdtest::kPassword + "' -b " + info.suffix +
      " -s one -E pr=500/noprompt '(&(objectclass=APPPROFILE)(customerid=1)(visible=1))'"
      " appprofid customerid appname appdescr lockingpc lockinguser lockingdatetime volumeid importable compiledok"
      " appvernum 2>/tmp/bench_ldapsearch.err | grep -c '^dn:'";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    int n = 0;
    // A pipe that did not open or gave no number becomes -1, which can't equal the wanted count
    // and so ends in the error below.
    if (!p || std::fscanf(p, "%d", &n) != 1) n = -1;
    if (p) pclose(p);
    if (n != kApps) {
      state.SkipWithError(("ldapsearch read " + std::to_string(n)).c_str());
      break;
    }
  }
}

// The two benchmarks of a size stand next to each other because ServerOf keeps just the last size;
// grouping them by function would fill each server twice. Real time is used since ldapsearch
// spends its time in a child process, which this process's CPU time leaves out.
BENCHMARK(BM_ListApplications)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LdapsearchPeer)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ListApplications)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_LdapsearchPeer)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_ListApplications)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();
BENCHMARK(BM_LdapsearchPeer)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
