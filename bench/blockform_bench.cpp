// Opening and closing the run-time-built property form of a block with
// 41 parameter rows (the fax cover block: edits, check boxes, combo boxes
// and radio groups with their change rules), and of the 39-row menu block.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>

#include <win/dlgtesthook.h>
#include <windows.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <modeldlg/genform.h>
#include <kxmodel/program.h>
#include <modeldlg/genform.h>

namespace {

// Everything but the form itself is set up once, outside the timed loop: the program, its one
// block of the given type and that block's initial values. Each round then times RunBlockForm from
// opening to its return after Cancel.
void Open(benchmark::State& state, int type) {
  TProgram program(nullptr, nullptr, nullptr, 1);
  SetActiveProgram(&program);
  Symbol* s = program.CreateDazozEroruSymbol("Sample");
  PBInstance* block = NewInstance();
  std::strcpy(block->Name, "Sample");
  block->FuncType = static_cast<std::int16_t>(type);
  s->Variable = block;
  ApplyInitValues(block, DazozEroruVerifyTable(type, block), &program);
  const PBType* t = DazozEroruType(type);
  const std::string name = BlockFormTemplate(t);
  int rows = 0;
  for (auto _ : state) {
    // The answer must be in place before RunBlockForm brings the form up. It resets rows first, so
    // the counter holds one form's direct child windows and not a sum over the rounds.
    wintest::ExpectDialog(name, [&](HWND dlg) {
      rows = 0;
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++rows;
      wintest::PressButton(dlg, IDCANCEL);
    });
    RunBlockForm(&program, block, t, nullptr);
  }
  state.counters["controls"] = rows;
  // The program is a local of this function, so the active pointer is cleared before it goes out
  // of scope and would dangle.
  SetActiveProgram(nullptr);
}

void BM_OpenFaxCoverForm(benchmark::State& state) { Open(state, 152); }
void BM_OpenMenuForm(benchmark::State& state) { Open(state, 0); }

}  // namespace

BENCHMARK(BM_OpenFaxCoverForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMenuForm)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps a reference to the count and the array for its whole life. It gets a set of
  // its own, so the benchmark's flags stay out of Qt's parsing.
  static int qargc = 1;
  static char name[] = "blockform_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
