// Opening the login's systems store over a file of many systems, as the
// login dialog does when it fills its list.
#include <kxinfostructs/kxinfostructs.h>

#include <corvala/atomicfile.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Each iteration builds a fresh store and looks up the first system, so construction and lookup
// are timed together, while writing the file stays outside the loop.
void BM_SystemsLoad(benchmark::State& state) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char tmpl[] = "/tmp/systemsbench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string home = tmpl;
  // Set before Path() is called, so that the store's configuration folder is the temporary one.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  std::string path = CSystemsRepository(CSystemInfo::kCorvala).Path();
  std::string text = "CorvalaSystems 1\n";
  char line[128];
  for (long i = 0; i < state.range(0); ++i) {
    // Zero padding makes i = 0 give sys0000000, the name looked up below.
    std::snprintf(line, sizeof line, "sys%07ld\thost.example\t1\tc\tl\tcomment\tpb\t0\t636\n", i);
    text += line;
  }
  if (!cvfs::WriteFileAtomic(path, text)) {
    state.SkipWithError("the systems file cannot be written");
    return;
  }
  for (auto _ : state) {
    CSystemsRepository store(CSystemInfo::kCorvala);
    CSystemInfo s;
    benchmark::DoNotOptimize(store.GetByName("sys0000000", s));
  }
  // Counts lines, so the rate reads as systems per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::remove(path.c_str());
  std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_SystemsLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
