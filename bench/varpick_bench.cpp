// The variable picker over a program with 5,000 variables: opening the
// dialog (list filled, first line shown, closed again) and filtering the
// variables for a field.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <win/dlgtesthook.h>
#include <windows.h>

#include <kxmodel/program.h>
#include <modeldlg/structdef.h>
#include <modeldlg/varpick.h>

namespace {

constexpr int kVariables = 5000;

// Builds the program once and makes it the active one before anything is added. The structure is
// defined before the loop because the structured variables need the type number it was given.
TProgram* MakeProgram() {
  auto* p = new TProgram(nullptr, nullptr, nullptr, 1);
  SetActiveProgram(p);
  StructDef* rec = CreateStructDef("Rec", 0, 0, p);
  AddStructMember(rec, "Count", 3, 1);
  AddStructMember(rec, "Flag", 53, 1);
  for (int i = 0; i < kVariables; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Var%05d", i);
    int type = 3, size = 1, array = 0;
    // The last digit of i chooses the kind, so 5,000 variables give 1,000 strings, 500 integer
    // arrays, 500 structured, 500 of type 2 and 2,500 plain integers. Var00012, for example, has
    // remainder 2 and becomes an array of 8.
    switch (i % 10) {
      case 0: case 1: type = 6; size = 40; break;   // strings
      case 2: array = 8; break;                      // integer arrays
      case 3: type = rec->TypeNum; size = 6; break;  // structured
      case 4: type = 2; break;
      default: break;
    }
    Symbol proto;
    SymbolInit(&proto, name, size, type, 1, 0, 0, array, 0);
    SymbolSetIsStructType(&proto, type);
    p->InsertSymbol(proto, type, 1);
  }
  return p;
}

// The first call builds the program and later calls return the same one, so the benchmarks share
// it and must leave it unchanged.
TProgram* Program() {
  static TProgram* p = MakeProgram();
  return p;
}

const PickFilterRecord kEverything{0xFFFFFFFFu, 0xFFFFFFFFu, -1, 0, 0, 0};
// Bit 3 stands for type 3, the type MakeProgram gives its integers.
const PickFilterRecord kIntegers{1u << 3, 0, 0, 0, 0, 0};

void Open(benchmark::State& state, const PickFilterRecord& filter) {
  // Called for its effect: the active program must exist before the first picker opens, and
  // building it stays out of the timing.
  Program();
  int lines = 0;
  for (auto _ : state) {
    TGenericForm owner(nullptr, "FAKE");
    owner.PickFilter = filter;
    TVarPick picker(nullptr, "DIALOG_VAR", &owner, 1, 0);
    // The handler is registered before Execute, which runs the dialog until the handler has
    // counted the lines and pressed Cancel. Without it, nothing here would close the dialog.
    wintest::ExpectDialog("DIALOG_VAR", [&](HWND dlg) {
      lines = static_cast<int>(SendDlgItemMessageA(dlg, kVarPickList, LB_GETCOUNT, 0, 0));
      wintest::PressButton(dlg, IDCANCEL);
    });
    picker.Execute();
  }
  state.counters["lines"] = lines;
}

void BM_OpenEverything(benchmark::State& state) { Open(state, kEverything); }
void BM_OpenIntegers(benchmark::State& state) { Open(state, kIntegers); }

void Filter(benchmark::State& state, const PickFilterRecord& filter) {
  TProgram* p = Program();
  std::vector<VarPickLine> lines;
  for (auto _ : state) {
    // clear keeps the vector's capacity, so later iterations mostly measure the filtering and not
    // the growth of the vector.
    lines.clear();
    CollectVarPickLines(p, filter, 0, lines);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

void BM_FilterEverything(benchmark::State& state) { Filter(state, kEverything); }
void BM_FilterIntegers(benchmark::State& state) { Filter(state, kIntegers); }

}  // namespace

BENCHMARK(BM_OpenEverything)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterEverything)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterIntegers)->Unit(benchmark::kMillisecond);

// The environment is set before QApplication is made, because Qt picks its platform there. A
// platform already chosen by the caller is kept. Qt gets its own static argument list, which must
// outlive the application, and the real arguments go to the benchmark library.
int main(int argc, char** argv) {
  setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int qargc = 1;
  static char name[] = "varpick_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
