// Print Flow of a 2,000-block page to PDF as the Print Flow command runs it:
// the print view builds the page's display objects with the printer's font
// (every goto routed again), the page loop prints the printer pages on the
// platform's PDF printer, and the page view on screen builds its own again.
// Blocks lie on the page editor's lattice (rows of 50, 420 by 120 page units
// apart), each with gotos to the blocks right of and below it. Beside it,
// the print job alone (the print view's build and its page loop) and the
// screen view's own build, which the command repeats.
#include <benchmark/benchmark.h>
#include <windows.h>
#include <win/print.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/program.h>

#include <owl/mdi.h>

#include <kxbuf/printstate.h>
#include <print/flowprint.h>

#include "hostwindow.h"

namespace {

constexpr int kBlocks = 2000, kColumns = 50;

struct World {
  TModule app{"print_bench", nullptr};
  UIMDIClient* client = nullptr;
  std::unique_ptr<TMDIFrame> frame;
  viewhost::Host host;
  std::unique_ptr<flow::Program> program;
  flow::Page* page = nullptr;
  viewhost::PageWindow* window = nullptr;
  std::filesystem::path pdf = std::filesystem::temp_directory_path() / "bench_printflow.pdf";

  World() {
    host.options = kxview::kOptSmartRouting;
    WriteProfileStringA("windows", "device", ("Bench PDF,winspool," + pdf.string()).c_str());
    client = new UIMDIClient(&app);
    frame = std::make_unique<TMDIFrame>("Corvala", nullptr, *client, &app);
    frame->Attr.X = frame->Attr.Y = 0;
    frame->Attr.W = 1200;
    frame->Attr.H = 900;
    frame->Create();
    host.main = frame->HWindow;
    program = std::make_unique<flow::Program>("bench.ed", false);
    program->Activate();
    page = new flow::Page(program.get(), "Main", flow::Page::kMain, false);
    program->AddPage(page);
    page->Activate();
    flow::DazozEroruIcon* icon = flow::Host().CurrentIcons()->FindIcon(402);
    std::vector<flow::DazozEroru*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "Blk%04d", i);
      int refused = 0;
      auto* b = new flow::DazozEroru(page, n, icon->GetInfo(), icon, 60 + (i % kColumns) * 420,
                                     60 + (i / kColumns) * 120, refused);
      page->AddDazozEroru(b);
      blocks.push_back(b);
    }
    for (int i = 0; i < kBlocks; ++i) {
      std::vector<flow::GotoBlock*> outs = blocks[size_t(i)]->GotoBlocks();
      const int right = (i % kColumns) + 1 < kColumns ? i + 1 : i - 1;
      const int down = i + kColumns < kBlocks ? i + kColumns : i - kColumns;
      if (outs.size() >= 2) {
        blocks[size_t(i)]->CreateGoto(blocks[size_t(right)], outs[0]->GetLabel(), false);
        blocks[size_t(i)]->CreateGoto(blocks[size_t(down)], outs[1]->GetLabel(), false);
      }
    }
    window = new viewhost::PageWindow(*client, program.get(), page);
    window->Create();
    window->RebuildPanes();
  }
  ~World() {
    // The page window and its views go before the program they show.
    if (window && window->IsWindow()) window->Destroy();
    window = nullptr;
    program.reset();
    frame.reset();
    WriteProfileStringA("windows", "device", nullptr);
    std::filesystem::remove(pdf);
  }
};

// Made after the application object and ended before it.
std::unique_ptr<World> g_world;
World& W() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

void BM_PrintFlowCommand(benchmark::State& state) {
  World& w = W();
  for (auto _ : state) {
    if (!print::PrintFlowCommand(w.frame->HWindow, *w.window->editor).empty()) {
      state.SkipWithError("print failed");
      break;
    }
  }
}

void BM_PrintJobOnly(benchmark::State& state) {
  World& w = W();
  EditChild* screen = w.window->editor;
  size_t pages = 0;
  for (auto _ : state) {
    kxbuf::PrintState job(w.frame->HWindow);
    // The screen view's display objects go first, as in the command.
    print::PrintEdit view(job, w.program.get(), w.page, &screen->Layers(), &screen->GetGrid());
    if (!job.begin_job(print::kJobName)) {
      state.SkipWithError("no printer");
      break;
    }
    pages = view.PrintFlowPages().size();
    job.end_job();
    state.PauseTiming();
    screen->BuildDisplayObjects();
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_ScreenBuild(benchmark::State& state) {
  World& w = W();
  for (auto _ : state) w.window->editor->BuildDisplayObjects();
}

BENCHMARK(BM_PrintFlowCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintJobOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScreenBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  static int qargc = 1;
  static char name[] = "print_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  W();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_world.reset();
  return 0;
}
