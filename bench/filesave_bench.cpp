// File Save of a 500-, 2,000- and 8,000-block application in the designer
// kxdesk makes, in local mode: the whole command as the menu sends it to the
// main frame (the session manager's save, the work file written), beside the
// program file's write alone, and beside a crash-safe write of the same bytes
// (a temporary file synced and renamed over the target, as the save does),
// which is what the command cannot be faster than.
#include <benchmark/benchmark.h>

#include <corvala/paths.h>
#include <kxdesk_ids.h>
#include <shell/appsession.h>
#include <shell/desktop.h>
#include <shell/uiapp.h>

#include <corvala/atomicfile.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "sessionfixture.h"

namespace flow {
class Program;
}
int WriteProgramCopy(flow::Program* program, const char* path);

namespace {

struct Designer {
  // The client library's local mode keeps its applications where the
  // test fixture's root says.
  std::unique_ptr<kxsessiontest::ServerRoot> root = std::make_unique<kxsessiontest::ServerRoot>();
  std::unique_ptr<UIApp> app;
  UIMDIFrame* frame = nullptr;
  KXDeskSession* session = nullptr;
  std::map<int, KXUserApp*> benches;  // by their block counts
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
    session = dynamic_cast<KXDeskSession*>(app->Session());
    ok = frame && session;
  }
  // The application of that many blocks, made at its first use and then the
  // current one.
  KXUserApp* Bench(int blocks) {
    KXUserApp*& a = benches[blocks];
    if (!a) {
      const std::string name = "Bench" + std::to_string(blocks);
      a = session->NewApplicationWindow(name.c_str(), 1500 + int(benches.size()));
      if (!a) return nullptr;
      for (int i = 0; i < blocks; ++i) {
        const std::string block = "B" + std::to_string(i);
        if (!kxsessiontest::AddBlock(*a, i % 2 ? 393 : 394, block.c_str(), 60 * (i % 50), 60 * (i / 50))) return nullptr;
      }
    }
    ::SendMessageA(frame->HWindow, WM_COMMAND, CM_SAVEPROGRAM, 0);  // current and saved once
    return a;
  }
};

// Made at its first use, ended in main while the toolkit is still there.
std::unique_ptr<Designer>& SharedSlot() {
  static std::unique_ptr<Designer> d;
  return d;
}

Designer& Shared() {
  std::unique_ptr<Designer>& d = SharedSlot();
  if (!d) d = std::make_unique<Designer>();
  return *d;
}

void BM_FileSaveCommand(benchmark::State& state) {
  Designer& d = Shared();
  KXUserApp* bench = d.ok ? d.Bench(int(state.range(0))) : nullptr;
  if (!bench) {
    state.SkipWithError("no designer");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    bench->SetModified();
    state.ResumeTiming();
    ::SendMessageA(d.frame->HWindow, WM_COMMAND, CM_SAVEPROGRAM, 0);
    if (bench->IsModified()) {
      state.SkipWithError("not saved");
      return;
    }
  }
}

void BM_ProgramFileWriteAlone(benchmark::State& state) {
  Designer& d = Shared();
  KXUserApp* bench = d.ok ? d.Bench(int(state.range(0))) : nullptr;
  if (!bench) {
    state.SkipWithError("no designer");
    return;
  }
  const std::string path = bench->GetWorkFilePath() + ".copy";
  for (auto _ : state)
    if (WriteProgramCopy(bench->GetProgram(), path.c_str()) != 1) {
      state.SkipWithError("write failed");
      return;
    }
}

// The saved work file's bytes written again, crash-safe.
void BM_CrashSafeWriteOfTheSameBytes(benchmark::State& state) {
  Designer& d = Shared();
  KXUserApp* bench = d.ok ? d.Bench(int(state.range(0))) : nullptr;
  if (!bench) {
    state.SkipWithError("no designer");
    return;
  }
  std::ifstream in(bench->GetWorkFilePath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str(), path = bench->GetWorkFilePath() + ".same";
  if (text.empty()) {
    state.SkipWithError("no work file");
    return;
  }
  for (auto _ : state) {
    cvfs::AtomicFile f;
    if (!f.Open(path) || !f.Write(text) || !f.Commit()) {
      state.SkipWithError("write failed");
      return;
    }
  }
  state.counters["bytes"] = double(text.size());
}

BENCHMARK(BM_FileSaveCommand)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ProgramFileWriteAlone)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CrashSafeWriteOfTheSameBytes)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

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
  SharedSlot().reset();
  const std::string clean = "rm -rf '" + home + "'";
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
