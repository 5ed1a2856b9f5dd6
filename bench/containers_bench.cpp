// Appends to the foundation's containers: a pointer array and a word array
// filled from empty one element at a time, as readers of long lists do.
#include <kx/object.h>

#include <benchmark/benchmark.h>

namespace {

void BM_ObArrayAppend(benchmark::State& state) {
  KXObject item;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    KXObArray a;
    for (int i = 0; i < n; ++i) a.Add(&item);
    benchmark::DoNotOptimize(a.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObArrayAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WordArrayAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    KXWordArray w;
    for (int i = 0; i < n; ++i) w.Add(static_cast<WORD>(i));
    benchmark::DoNotOptimize(w.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WordArrayAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
