// Program diagnostics over a designer program of 10,000 blocks on two pages:
// a chain from Begin through both pages, every third block with a second
// goto of an output switched off, a loop back from the end into the called
// page's half, and orphan blocks no goto reaches. Measured: building the graph from the program, the loop search
// and the unreachable search, as the build's diagnostics run them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>

#include <session/diagnostics.h>

namespace {

std::unique_ptr<flow::Program> Build(int blocks) {
  auto program = std::make_unique<flow::Program>("diag.ed", false);
  program->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(393);
  flow::Page* pages[2] = {new flow::Page(program.get(), "Main", flow::Page::kMain, false),
                          new flow::Page(program.get(), "Sales", flow::Page::kDirezEdevo, false)};
  for (flow::Page* p : pages) program->AddPage(p);
  std::vector<flow::DazozEroru*> made;
  const int half = blocks / 2;
  char name[32];
  for (int i = 0; i < blocks; ++i) {
    flow::Page* page = pages[i < half ? 0 : 1];
    page->Activate();
    int refused = 0;
    // The called page's first block carries the name of Main's last: one
    // node, so the chain goes on across the pages. Every 997th block is an
    // orphan that leads into the chain.
    if (i == 0)
      std::snprintf(name, sizeof name, "Begin");
    else if (i % 997 == 500)
      std::snprintf(name, sizeof name, "Orphan%d", i);
    else
      std::snprintf(name, sizeof name, "Block%d", i == half ? i - 1 : i);
    auto* b = new flow::DazozEroru(page, name, icon->GetInfo(), icon, (i % 40) * 120, (i / 40) * 80, refused);
    page->AddDazozEroru(b);
    made.push_back(b);
  }
  const int n = static_cast<int>(made.size());
  auto at = [&](int i) { return made[static_cast<size_t>(i)]; };
  for (int i = 0; i + 1 < n; ++i) {
    if (i + 1 == half) continue;  // Main's last block ends Main's chain
    at(i)->GetPage()->Activate();
    const int next = (i + 1) % 997 == 500 ? i + 2 : i + 1;  // the chain passes the orphans by
    if (next < n && next != half) at(i)->CreateGoto(at(next), "Done", false);
    // A goto of an output switched off: no edge, but asked for.
    if (i % 3 == 0 && i + 2 < n && i + 2 != half) at(i)->CreateGoto(at(i + 2), "1-9 (Menu key)", false);
  }
  at(n - 1)->GetPage()->Activate();
  at(n - 1)->CreateGoto(at(n * 3 / 4), "Done", false);
  return program;
}

void BM_Diagnostics(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  std::unique_ptr<flow::Program> program = Build(blocks);
  size_t loops = 0, unreachable = 0;
  for (auto _ : state) {
    KXBlockGraph graph(*program);
    graph.FindLoops();
    graph.FindUnreachable();
    loops = graph.Loops().size();
    unreachable = graph.Unreachable().size();
    benchmark::DoNotOptimize(loops);
  }
  state.counters["loops"] = static_cast<double>(loops);
  state.counters["unreachable"] = static_cast<double>(unreachable);
}
BENCHMARK(BM_Diagnostics)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
