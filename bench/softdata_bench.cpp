// Soft data objects: loading and building every definition the designer
// carries, and reading and writing every field of a 10,000-record array.
#include <benchmark/benchmark.h>
#include <softdlg/host_stub.h>
#include <softdlg/softrec.h>

#include <memory>
#include <vector>

namespace {

using Host = KXSoftHostStub;

Host g_host;
struct Init {
  Init() { KXSoftObj::Initialize(&g_host); }
} g_init;

std::vector<int> Range(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> ids;
  for (auto [a, b] : ranges)
    for (int i = a; i <= b; ++i) ids.push_back(i);
  return ids;
}

const std::vector<int> kRecords = Range({{22001, 22004}, {22801, 22810}, {23001, 23027}});
const std::vector<int> kDialogs = Range({{14501, 14520}, {15001, 15003}, {15101, 15113}, {15115, 15115}});
const std::vector<int> kSheets = Range({{18001, 18002}, {19001, 19002}, {19101, 19126}});

void BM_LoadEveryDefinition(benchmark::State& state) {
  for (auto _ : state) {
    for (int id : kRecords) KXSoftRecDef::Put(KXSoftRecDef::Get(static_cast<WORD>(id)));
    for (int id : kDialogs) KXReleaseDef(KXSoftDlgDef::Create(static_cast<WORD>(id)));
    for (int id : kSheets) KXReleaseDef(KXSoftPropSheetDef::Create(static_cast<WORD>(id)));
  }
  state.counters["definitions"] = static_cast<double>(kRecords.size() + kDialogs.size() + kSheets.size());
}
BENCHMARK(BM_LoadEveryDefinition)->Unit(benchmark::kMillisecond);

// 10,000 records of 22806 (four numbers and a text) in a record set, read
// through a view: every field read and written once per record. The range
// argument picks the fields: 0 all, 1 the numbers, 2 the text.
void BM_FieldAccess(benchmark::State& state) {
  constexpr int kCount = 10000;
  const WORD numbers[] = {25373, 25374, 25375, 25377};
  const int which = static_cast<int>(state.range(0));
  KXObArray set;
  std::vector<std::unique_ptr<KXSoftRecMem>> records;
  for (int i = 0; i < kCount; ++i) {
    records.push_back(std::make_unique<KXSoftRecMem>(22806));
    KXFieldValue(25376, records.back().get()).SetText("English");
    records.back()->Commit();
    set.Add(records.back().get());
  }
  KXRecArray view(&set);
  for (int i = 0; i < kCount; ++i) view.GetAt(i);  // the working copies
  const CString texts[2] = {"Deutsch", "English"};
  long sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      KXSoftRec* r = view.GetAt(i);
      if (which != 2) {
        for (WORD f : numbers) {
          KXFieldValue v(f, r);
          sum += v.GetInt32();
          v.SetInt32(i);
        }
      }
      if (which != 1) {
        KXFieldValue t(25376, r);
        sum += t.GetText().GetLength();
        t.SetText(texts[i & 1]);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  // Each field is read once and written once.
  const double fields = which == 0 ? 5 : which == 1 ? 4 : 1;
  const double accesses = static_cast<double>(state.iterations()) * kCount * fields * 2;
  state.counters["ns_per_access"] = benchmark::Counter(accesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FieldAccess)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
