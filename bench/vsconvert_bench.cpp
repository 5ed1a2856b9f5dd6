// The conversion of an older program's voice sentences: 1,000 sentences with
// literal and variable directories, obsolete kinds and several prompts per
// component, converted with the log written.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <kxmodel/program.h>
#include <kxmodel/qrb.h>
#include <kxmodel/symtree.h>
#include <modeldlg/vsconvert.h>

namespace {

// Message boxes are answered by the platform's scripted answers (No).
const bool g_scripted = [] {
  // Runs during static initialisation, before the main that BENCHMARK_MAIN supplies. The last
  // argument 0 keeps a platform that is already set, while the scripted answers are forced on.
  setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}();

constexpr int kSentences = 1000;

// Gives each sentence three components of three prompts, 9,000 prompts in all. OldDir is created
// first because every third component refers to it by name.
void AddOldSentences(TProgram* p) {
  Symbol* dir = nullptr;
  p->CreateSymbol(dir, "OldDir", TYPE_STRING, 48, 1, 0, 0, 0, 0);
  dir->Variable = std::calloc(48, 1);
  std::snprintf(static_cast<char*>(dir->Variable), 48, "c:\\old\\");
  for (int i = 0; i < kSentences; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Old%04d", i);
    Symbol* s = nullptr;
    p->CreateSymbol(s, name, TYPE_VOICESENTENCE, 1, 1, 0, 0, 0, 0);
    // tail points at the link to fill next: first the symbol's own Variable, then each component's
    // Next. Components are thus appended in order with no special case for the first.
    SentenceComponent** tail = reinterpret_cast<SentenceComponent**>(&s->Variable);
    for (int k = 0; k < 3; ++k) {
      SentenceComponent* c = NewSentenceComponent();
      // The second component's type runs from 17 to 31: sentence 20 gets 17 + 5 = 22, and its
      // literal directories end in set6.
      c->Type = static_cast<std::int16_t>(k == 0 ? 1 : k == 1 ? 17 + i % 15 : 0);
      if (k == 2) {
        c->PathVar = 1;
        MakeCountedRef(p, "OldDir", &c->PathRef, kAllKinds);
      } else {
        std::snprintf(c->PathText, sizeof c->PathText, "c:\\prompts\\set%d\\", i % 14);
      }
      for (int n = 0; n < 3; ++n) {
        ComponentPrompt* pr = NewComponentPrompt();
        std::snprintf(pr->ItemText, sizeof pr->ItemText, "%d", 1000 + n);
        AddComponentPrompt(c, pr);
      }
      *tail = c;
      tail = &c->Next;
    }
  }
}

// Runs while the program still exists, since RemoveAllComponents takes it. That call works on a
// local copy of the list pointer, so Variable is cleared separately and no symbol keeps a pointer
// to freed components.
void FreeSentences(TProgram* p) {
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [p](Symbol* s) {
    auto* list = static_cast<SentenceComponent*>(s->Variable);
    RemoveAllComponents(&list, p);
    s->Variable = nullptr;
  });
}

// Only RunVSConversion is timed. Each iteration gets a new program with unconverted sentences and
// no earlier log, so no run starts from the result of another.
void BM_ConvertOldSentences(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvala_vsconvert_bench";
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(dir / "VS_CVT.LOG");
    qrbHandleType h = qrbAddProgram(nullptr, 0);
    TProgram* p = ActiveProgram();
    AddOldSentences(p);
    VSConversion c;
    InitVSConversion(&c, p);
    // Set after InitVSConversion and before the run, so the log goes to the folder that is cleared
    // above.
    c.LogDirectory = dir.string();
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunVSConversion(&c));
    state.PauseTiming();
    FreeSentences(p);
    qrbRemoveProgram(h);
    // The timer must be running again when the next iteration pauses it.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSentences);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConvertOldSentences)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
