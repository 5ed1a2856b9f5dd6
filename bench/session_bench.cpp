// Opening and saving a 2,000-block application through the session manager
// against a local server root: the open fetches the work file from the
// server, reads it into the designer's objects and writes it back; the save
// writes the work file and sends it; the complete save also generates and
// compiles the run file and sends it with the design.
#include "sessionfixture.h"

#include <session/winapp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/stat.h>
#include <memory>
#include <string>

namespace {

constexpr int kBlocks = 2000;

struct Fixture {
  std::unique_ptr<kxsessiontest::ServerRoot> root;
  std::unique_ptr<KXWinApp> app;
  int id = 0, chainId = 0;
  bool ok = false, chain = false;
  Fixture() {
    root = std::make_unique<kxsessiontest::ServerRoot>();
    if (!root->ok()) {
      std::fprintf(stderr, "server: %s\n", root->error().c_str());
      return;
    }
    app = std::make_unique<KXWinApp>(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
    if (app->InitSession(kxshell::ParseCommandLine(kxsessiontest::LineFor("2001", "a pass")), 0, 0) != 0) return;
    KXUserApp* a = app->NewApplication("Bench", 0);
    if (!a) return;
    id = a->Id();
    for (int i = 0; i < kBlocks; ++i) {
      const std::string name = "B" + std::to_string(i);
      if (!kxsessiontest::AddBlock(*a, i % 2 ? 393 : 394, name.c_str(), 60 * (i % 50), 60 * (i / 50))) return;
    }
    ok = app->SaveApplication(*a, 1) == 0 && app->CloseApplication(*a) == 0;
    // A complete one: Begin -> Quit and 1,998 more ends of the program.
    KXUserApp* c = app->NewApplication("Chain", 0);
    if (!c) return;
    chainId = c->Id();
    chain = kxsessiontest::MakeComplete(*c, kBlocks - 2) && app->SaveApplication(*c, 1) == 0 &&
            app->CloseApplication(*c) == 0;
  }
  ~Fixture() {
    if (app) app->TermSession();
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_OpenApplication(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no application");
    return;
  }
  for (auto _ : state) {
    KXUserApp* a = f.app->OpenApplication("Bench", f.id);
    if (!a) {
      state.SkipWithError("open failed");
      return;
    }
    state.PauseTiming();
    f.app->CloseApplication(*a);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenApplication)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveApplication(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("no application");
    return;
  }
  KXUserApp* a = f.app->OpenApplication("Bench", f.id);
  if (!a) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    a->SetModified();
    if (f.app->SaveApplication(*a, 1) != 0) {
      state.SkipWithError("save failed");
      break;
    }
  }
  f.app->CloseApplication(*a);
}
BENCHMARK(BM_SaveApplication)->Unit(benchmark::kMillisecond)->Iterations(5);

// Save complete: the work file written, the run file generated and compiled,
// both sent and the application marked complete on the server.
void BM_SaveComplete(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.chain) {
    state.SkipWithError("no complete application");
    return;
  }
  KXUserApp* a = f.app->OpenApplication("Chain", f.chainId);
  if (!a || !a->IsComplete()) {
    state.SkipWithError("open failed or not complete");
    return;
  }
  for (auto _ : state) {
    a->SetModified();
    if (f.app->SaveApplication(*a, 1) != 0 || !kxsessiontest::ProfileOf(*a).complete ||
        !kxsessiontest::Exists(a->GetRunFilePath())) {
      state.SkipWithError("save failed");
      break;
    }
  }
  struct stat st{};
  if (::stat(a->GetRunFilePath().c_str(), &st) == 0) state.counters["run_bytes"] = double(st.st_size);
  f.app->CloseApplication(*a);
}
BENCHMARK(BM_SaveComplete)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
