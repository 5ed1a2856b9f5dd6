// Program diagnostics over a designer program of 10,000 blocks on two pages:
// a chain from Begin with two gotos a block (the next block and the one
// after), a loop back from the end to the middle and a few blocks no goto
// reaches. Measured: building the graph from the program, the loop search
// and the unreachable search, as the build's diagnostics run them.
#include <benchmark/benchmark.h>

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
  for (int i = 0; i < blocks; ++i) {
    flow::Page* page = pages[i * 2 / blocks];
    page->Activate();
    int refused = 0;
    const std::string name = i == 0 ? std::string("Begin") : "Block" + std::to_string(i);
    auto* b = new flow::DazozEroru(page, name.c_str(), icon->GetInfo(), icon, (i % 40) * 120, (i / 40) * 80, refused);
    page->AddDazozEroru(b);
    made.push_back(b);
  }
  const int n = static_cast<int>(made.size());
  for (int i = 0; i + 1 < n; ++i) {
    if (i % 997 == 996) continue;  // the next block is reached only by the goto after
    made[static_cast<size_t>(i)]->GetPage()->Activate();
    // Gotos stay on their page: the two pages meet through the shared name.
    if (made[static_cast<size_t>(i)]->GetPage() == made[static_cast<size_t>(i + 1)]->GetPage())
      made[static_cast<size_t>(i)]->CreateGoto(made[static_cast<size_t>(i + 1)], "Done", false);
    if (i + 2 < n && made[static_cast<size_t>(i)]->GetPage() == made[static_cast<size_t>(i + 2)]->GetPage() &&
        i % 3 == 0)
      made[static_cast<size_t>(i)]->CreateGoto(made[static_cast<size_t>(i + 2)], "1-9 (Menu key)", false);
  }
  made[static_cast<size_t>(n - 1)]->CreateGoto(made[static_cast<size_t>(n * 3 / 4)], "Done", false);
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
