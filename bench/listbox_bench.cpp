// A sorted list box (LBS_SORT) and a sorted combo box (CBS_SORT) filled with
// 5,000 names in random order, one LB_ADDSTRING / CB_ADDSTRING each, then
// emptied again; and an unsorted list box filled the same way beside them.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Fill does the work of the three benchmarks: it creates the control inside a hidden owner, sends
// one add message per name, reads the count and empties the control for the next round. The class,
// style and messages are passed together because list and combo boxes use different message
// numbers. main starts Qt and registers the control classes before a benchmark creates a window.
constexpr int kNames = 5000;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    const char* const stems[] = {"Caller", "count", "Total", "menu_choice", "Digits", "retry"};
    for (int i = 0; i < kNames; ++i) {
      char s[48];
      // 7919 shares no factor with 100000, so the 5,000 numbers all differ: i = 1 gives count07919
      // and i = 13 gives count02947.
      std::snprintf(s, sizeof s, "%s%05d\tInteger", stems[i % 6], (i * 7919) % 100000);
      v.emplace_back(s);
    }
    std::mt19937 rng(20260);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }();
  return names;
}

void Fill(benchmark::State& state, const char* cls, DWORD style, UINT add, UINT count, UINT reset) {
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND box = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | style, 0, 0, 300, 200, owner,
                             nullptr, nullptr, nullptr);
  const std::vector<std::string>& names = Names();
  LRESULT n = 0;
  for (auto _ : state) {
    for (const std::string& s : names) SendMessageA(box, add, 0, LPARAM(s.c_str()));
    n = SendMessageA(box, count, 0, 0);
    // Adding and counting are timed, emptying is not; the next round again starts from an empty
    // control.
    state.PauseTiming();
    SendMessageA(box, reset, 0, 0);
    state.ResumeTiming();
  }
  state.counters["items"] = double(n);
  // Destroying the owner destroys the box with it.
  DestroyWindow(owner);
}

void BM_SortedListBox(benchmark::State& state) {
  Fill(state, "LISTBOX", LBS_SORT | LBS_USETABSTOPS, LB_ADDSTRING, LB_GETCOUNT, LB_RESETCONTENT);
}
void BM_UnsortedListBox(benchmark::State& state) {
  Fill(state, "LISTBOX", LBS_USETABSTOPS, LB_ADDSTRING, LB_GETCOUNT, LB_RESETCONTENT);
}
void BM_SortedComboBox(benchmark::State& state) {
  Fill(state, "COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, CB_ADDSTRING, CB_GETCOUNT, CB_RESETCONTENT);
}

}  // namespace

BENCHMARK(BM_SortedListBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsortedListBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedComboBox)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so both have to outlive it.
  static int qargc = 1;
  static char name[] = "listbox_bench";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  winctl::RegisterControlClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
