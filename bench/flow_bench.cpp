// The designer program file: writing and reading a program of N blocks on
// two pages, two gotos a block and three segments a goto (2,000 blocks give
// 4,000 gotos and 12,000 segments), at 500 and 2,000 blocks to show how the
// time grows with the program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include <corvala/atomicfile.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/progfile.h>
#include <flow/program.h>

namespace {

// The directory is made once, at the first call; the process id keeps simultaneous runs apart.
std::string Dir() {
  static const std::string d = [] {
    std::string p = "/tmp/flow_bench_" + std::to_string(::getpid());
    cvfs::MakeDirs(p);
    return p;
  }();
  return d;
}

std::unique_ptr<flow::Program> Build(int blocks) {
  auto program = std::make_unique<flow::Program>("bench.ed", false);
  program->Activate();
  flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(393);
  flow::Page* pages[2] = {new flow::Page(program.get(), "Main", flow::Page::kMain, false),
                          new flow::Page(program.get(), "Sales", flow::Page::kDirezEdevo, false)};
  for (flow::Page* p : pages) program->AddPage(p);
  std::vector<flow::DazozEroru*> made[2];
  for (int i = 0; i < blocks; ++i) {
    // Even blocks go to Main and odd ones to Sales. Positions come from the overall index, 40 to a
    // row: block 41 lands on Sales at x 120, y 80.
    flow::Page* page = pages[i % 2];
    page->Activate();
    int refused = 0;
    const std::string name = "Block" + std::to_string(i);
    auto* b = new flow::DazozEroru(page, name.c_str(), icon->GetInfo(), icon, (i % 40) * 120, (i / 40) * 80, refused);
    page->AddDazozEroru(b);
    made[i % 2].push_back(b);
  }
  for (int side = 0; side < 2; ++side) {
    pages[side]->Activate();
    auto& list = made[side];
    for (std::size_t i = 0; i < list.size(); ++i)
      for (const char* label : {"Done", "1-9 (Menu key)"}) {
        // "Done" leads to the next block of the same page and the other label to the one after,
        // wrapping at the end. With 250 blocks on a page, block 249 leads to 0 and 1.
        flow::Goto* g = list[i]->CreateGoto(list[(i + 1 + (label[0] == '1')) % list.size()], label, false);
        if (!g) continue;
        g->ClearFlags(flow::kReroute);
        const int x = list[i]->GetX(), y = list[i]->GetY();
        // The segments run from the far end back to the block, each ending where the one before it
        // starts. They depend on the source block alone, not on where the target lies.
        g->AddSegment(x + 100, y + 40, x + 110, y + 40);
        g->AddSegment(x + 100, y + 10, x + 100, y + 40);
        g->AddSegment(x + 45, y + 10, x + 100, y + 10);
      }
  }
  return program;
}

// Each iteration overwrites the same file; its size is read once after the loop and stands for
// every write.
void BM_WriteProgramFile(benchmark::State& state) {
  auto program = Build(static_cast<int>(state.range(0)));
  const std::string path = Dir() + "/write.ed";
  for (auto _ : state)
    if (flow::WriteProgramFile(path.c_str(), program.get()) != 1) state.SkipWithError("save failed");
  std::string bytes;
  cvfs::ReadWholeFile(path, bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadProgramFile(benchmark::State& state) {
  const std::string path = Dir() + "/read.ed";
  {
    // The scope ends the built program before reading is timed.
    auto program = Build(static_cast<int>(state.range(0)));
    if (flow::WriteProgramFile(path.c_str(), program.get()) != 1) state.SkipWithError("save failed");
  }
  std::string bytes;
  cvfs::ReadWholeFile(path, bytes);
  for (auto _ : state) {
    // The reader hands over a raw pointer that the caller has to delete.
    std::unique_ptr<flow::Program> p(flow::ReadProgramFile(path.c_str()));
    if (!p) state.SkipWithError("read failed");
    state.PauseTiming();
    // Reset by hand while the clock is stopped; left to the end of the scope, the program's
    // destruction would be timed.
    p.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Four times the blocks, so a linear cost shows as about four times the time.
BENCHMARK(BM_WriteProgramFile)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProgramFile)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
