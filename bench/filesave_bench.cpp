// File Save of a 2,000-block application in the designer kxdesk makes, in
// local mode: the whole command as the menu sends it to the main frame
// (the session manager's save, the work file written), beside the program
// file's write alone, which is what the command cannot be faster than.
#include <benchmark/benchmark.h>

#include <corvala/paths.h>
#include <kxdesk_ids.h>
#include <shell/appsession.h>
#include <shell/desktop.h>
#include <shell/uiapp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sessionfixture.h"

namespace flow {
class Program;
}
int WriteProgramCopy(flow::Program* program, const char* path);

namespace {

constexpr int kBlocks = 2000;

struct Designer {
  // The client library's local mode keeps its applications where the
  // test fixture's root says.
  std::unique_ptr<kxsessiontest::ServerRoot> root = std::make_unique<kxsessiontest::ServerRoot>();
  std::unique_ptr<UIApp> app;
  UIMDIFrame* frame = nullptr;
  KXUserApp* bench = nullptr;
  bool ok = false;
  Designer() {
    UIApp::Parts parts = kxshell::DesignerParts();
    parts.makeSession = kxshell::MakeSessionManager;
    app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(""), parts);
    if (const int rc = app->InitInstance(); rc != 0) {
      std::fprintf(stderr, "the designer did not start: %d\n", rc);
      return;
    }
    frame = app->GetMainFrame();
    auto* session = dynamic_cast<KXDeskSession*>(app->Session());
    if (!frame || !session) return;
    bench = session->NewApplicationWindow("Bench", 1500);
    if (!bench) {
      std::fprintf(stderr, "no application\n");
      return;
    }
    for (int i = 0; i < kBlocks; ++i) {
      const std::string name = "B" + std::to_string(i);
      if (!kxsessiontest::AddBlock(*bench, i % 2 ? 393 : 394, name.c_str(), 60 * (i % 50), 60 * (i / 50))) return;
    }
    ok = true;
  }
};

Designer& Shared() {
  static Designer d;
  return d;
}

void BM_FileSaveCommand(benchmark::State& state) {
  Designer& d = Shared();
  if (!d.ok) {
    state.SkipWithError("no designer");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    d.bench->SetModified();
    state.ResumeTiming();
    ::SendMessageA(d.frame->HWindow, WM_COMMAND, CM_SAVEPROGRAM, 0);
    if (d.bench->IsModified()) {
      state.SkipWithError("not saved");
      return;
    }
  }
}
BENCHMARK(BM_FileSaveCommand)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProgramFileWriteAlone(benchmark::State& state) {
  Designer& d = Shared();
  if (!d.ok) {
    state.SkipWithError("no designer");
    return;
  }
  const std::string path = d.bench->GetWorkFilePath() + ".copy";
  for (auto _ : state)
    if (WriteProgramCopy(d.bench->GetProgram(), path.c_str()) != 1) {
      state.SkipWithError("write failed");
      return;
    }
}
BENCHMARK(BM_ProgramFileWriteAlone)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // The designer of a user of its own, offscreen, its boxes answered.
  char dir[] = "/tmp/filesave-bench-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  const std::string home = dir;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string clean = "rm -rf '" + home + "'";
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
