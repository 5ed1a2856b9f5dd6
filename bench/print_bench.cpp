// Print Flow of a 2,000-block page to PDF: the page loop over the
// platform's PDF printer with 2,000 named boxes laid out as the page editor
// lays out blocks (rows of 20, 240 by 120 apart).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <win/print.h>

#include <kxbuf/printstate.h>
#include <print/flowprint.h>

namespace {

struct Blocks : print::FlowSource {
  std::vector<RECT> rects;
  std::vector<std::string> names;
  std::vector<RECT> ObjectRects() override { return rects; }
  void DrawTile(HDC dc, const RECT& tile, int dx, int dy) override {
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT& r = rects[i];
      if (r.right <= tile.left || r.left >= tile.right || r.bottom <= tile.top || r.top >= tile.bottom) continue;
      Rectangle(dc, r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
      TextOutA(dc, r.left + dx + 2, r.bottom + dy + 2, names[i].c_str(), static_cast<int>(names[i].size()));
    }
  }
};

void BM_PrintFlow2000Blocks(benchmark::State& state) {
  const auto pdf = std::filesystem::temp_directory_path() / "bench_printflow.pdf";
  WriteProfileStringA("windows", "device", ("Bench PDF,winspool," + pdf.string()).c_str());
  Blocks flow;
  for (int i = 0; i < 2000; ++i) {
    const int x = (i % 20) * 240 / 4, y = (i / 20) * 120 / 4;  // 96 dots an inch: a quarter of page units
    flow.rects.push_back(RECT{x, y, x + 40, y + 20});
    flow.names.push_back("Block" + std::to_string(i + 1));
  }
  size_t pages = 0;
  for (auto _ : state) {
    kxbuf::PrintState job(nullptr);
    if (!job.begin_job("Application flow")) {
      state.SkipWithError("no printer");
      break;
    }
    pages = print::PrintFlowPages(job, flow, "Bench.ed", "Main", nullptr, 20, false).size();
    job.end_job();
  }
  state.counters["pages"] = static_cast<double>(pages);
  WriteProfileStringA("windows", "device", nullptr);
  std::filesystem::remove(pdf);
}
BENCHMARK(BM_PrintFlow2000Blocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
