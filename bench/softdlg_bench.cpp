// Soft dialogs: how long the lists of the item picker, the item list editor
// and the application chooser take to open over 5,000 entries. Each
// iteration opens the dialog modally (answered through the scripted-answer
// hook) and times it up to the moment it is shown filled, then cancels it.
#include <benchmark/benchmark.h>
#include <softdlg/host_stub.h>
#include <softdlg/pbvrec.h>
#include <softdlg/softdlg.h>
#include <win/dlgtesthook.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 5000;

// A block's parameters, each a zeroed buffer of its own.
class Model : public KXModelSDO {
 public:
  // Gives each name its own offset, in the order first asked for: 136, then 154, then 172. A name
  // asked for again gets the same one.
  int GetSymbolOffset(int, const char* name) override { return 136 + 18 * Index(name); }
  char GetSymbolType(int, const char*) override { return 6; }
  // Shares its buffer with AllocateMem: both look it up by name alone, so what is written through
  // one is seen through the other.
  KXParamMem GetSymbolPtr(int, const char* name, qrbHandleType*, int) override { return Buffer(name); }
  KXParamMem AllocateMem(int, const char* name, qrbHandleType*, int) override { return Buffer(name); }
  // Nothing to free: buffers_ owns the memory until the model goes.
  void FreeMem(void*) override {}
  const char* GetOutputDataName(int, int, qrbHandleType*) override { return nullptr; }
  const char* GetOutputDataConnection(int, int, qrbHandleType*) override { return nullptr; }
  short IsOutputOptionalApplicable(int, qrbHandleType*, const char*) override { return 0; }
  void SetIconFinished(qrbHandleType*, int) override {}

 private:
  int Index(const std::string& name) {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    // The size is taken before the insertion, so the numbers start at 0.
    int i = static_cast<int>(names_.size());
    names_[name] = i;
    return i;
  }
  KXParamMem Buffer(const std::string& name) {
    std::vector<char>& b = buffers_[name];
    // Only a new entry is empty. A buffer is never resized afterwards and map nodes do not move,
    // so pointers handed out stay valid as long as the model.
    if (b.empty()) b.assign(32, 0);
    return {b.data(), b.size()};
  }
  std::map<std::string, int> names_;
  std::map<std::string, std::vector<char>> buffers_;
};

class Host : public KXSoftHostStub {
 public:
  // Maps a record set id to the record and field that hold its list. World fills 25251 and 25350;
  // for other ids than those tested here, out is left as it came.
  void GetRecordSet(WORD id, KXFieldValue& out) override {
    if (id == 2302) out.SetSoftRec(app).SetFieldID(25251);
    if (id >= 2305 && id <= 2310) out.SetSoftRec(server).SetFieldID(25350);
    if (id == 2316) out.SetSoftRec(server).SetFieldID(25287);
    if (id == 2303) out.SetSoftRec(app).SetFieldID(25252);
  }
  int RunPropertySheet(WORD s, KXSoftRec* rec) override { return KXRunSoftPropSheet(s, rec); }
  KXSoftRec* GetCurrentUserApp() override { return app; }
  // Borrowed from World, which sets both before a dialog opens.
  KXSoftRec* app = nullptr;
  KXSoftRec* server = nullptr;
};

Host g_host;

// A record whose list field holds `n` records made by `make`.
template <class Make>
std::vector<std::unique_ptr<KXSoftRec>> FillList(KXSoftRec* owner, WORD field, int n, Make make) {
  // The returned vector owns the records while the cell keeps plain pointers, so the caller must
  // empty the cell before dropping the vector. Moving the vector leaves the records where they
  // are.
  std::vector<std::unique_ptr<KXSoftRec>> records;
  auto* cell = static_cast<KXObArray*>(owner->GetFieldMem(field));
  for (int i = 1; i <= n; ++i) {
    records.push_back(make(i));
    cell->Add(records.back().get());
  }
  return records;
}

struct World {
  World() {
    // The last argument 0 keeps a value already in the environment, so a caller can choose another
    // platform, for example to see the dialogs.
    setenv("CORVALA_SCRIPTED_ANSWERS", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The host is installed before the first record is created.
    KXSoftObj::Initialize(&g_host);
    app = std::make_unique<KXSoftRecMem>(22004);
    server = std::make_unique<KXSoftRecMem>(22803);
    g_host.app = app.get();
    g_host.server = server.get();
    char name[32];
    items = FillList(app.get(), 25251, kEntries, [&](int i) {
      auto r = std::make_unique<KXSoftRecMem>(22801);
      std::snprintf(name, sizeof name, "Item %04d", kEntries + 1 - i);  // listed in reverse, sorted on opening
      KXFieldValue(25300, r.get()).SetText(name);
      // Numbers run from 1 to 3000 and start again: i = 3000 gives 3000, i = 3001 gives 1 and i =
      // 5000 gives 2000.
      KXFieldValue(25301, r.get()).SetInt16(static_cast<short>(1 + (i - 1) % 3000));
      r->Commit();
      return r;
    });
    apps = FillList(server.get(), 25350, kEntries, [&](int i) {
      auto r = std::make_unique<KXSoftRecMem>(22004);
      std::snprintf(name, sizeof name, "App %04d", i);
      KXFieldValue(25256, r.get()).SetText(name);
      KXFieldValue(25255, r.get()).SetInt32(i);
      r->Commit();
      return r;
    });
    block = std::make_unique<KXSoftRecPBV>(23007, nullptr, nullptr, 0, &model);
  }
  ~World() {
    // The lists' records are ours: the cells only refer to them.
    for (WORD f : {25251}) static_cast<KXObArray*>(app->GetFieldMem(f))->RemoveAll();
    // The vectors are declared after the owners and so destroyed first; without emptying, the
    // lists would point to deleted records.
    static_cast<KXObArray*>(server->GetFieldMem(25350))->RemoveAll();
    // Reset by hand so that the block goes while its model and the host are still in place.
    block.reset();
    KXSoftObj::Initialize(nullptr);
  }
  Model model;
  std::unique_ptr<KXSoftRecMem> app, server;
  std::vector<std::unique_ptr<KXSoftRec>> items, apps;
  std::unique_ptr<KXSoftRecPBV> block;
};

// Built on first use and shared by the three benchmarks. It is made after g_host, so it is
// destroyed before it.
World& TheWorld() {
  static World w;
  return w;
}

// Times `open` up to the moment the dialog named `name` is shown.
template <class Open>
void TimeOpening(benchmark::State& state, const char* name, Open open) {
  // Builds the 10,000 records before the clock starts, so the first iteration does not pay for
  // them.
  TheWorld();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    // Set up before open() because a modal dialog blocks until it is closed. The handler runs
    // inside that call, while start and seconds are still in scope.
    wintest::ExpectDialog(name, [&](HWND dlg) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Pressed after the time is taken, so closing is not counted; it also ends the modal loop
      // and lets open() return.
      wintest::PressButton(dlg, IDCANCEL);
    });
    open();
    state.SetIterationTime(seconds);
  }
  wintest::ResetDialogs();
  state.counters["entries"] = kEntries;
}

void BM_ItemPickerOpens(benchmark::State& state) {
  TimeOpening(state, "PropertySheet", [] { TheWorld().block->EditProperties(); });
}
// Manual time makes the library use the seconds passed to SetIterationTime instead of the whole
// iteration.
BENCHMARK(BM_ItemPickerOpens)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ItemListOpens(benchmark::State& state) {
  TimeOpening(state, "#10004", [] { KXRunSoftDialog(14501, TheWorld().app.get(), 1); });
}
BENCHMARK(BM_ItemListOpens)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ApplicationChooserOpens(benchmark::State& state) {
  TimeOpening(state, "#10001", [] {
    // A fresh record for each opening, created within the measured time. The 5,000 applications
    // are in World's server record, not in this one.
    KXSoftRecMem choice(22803);
    KXRunSoftDialog(14512, &choice, 1);
  });
}
BENCHMARK(BM_ApplicationChooserOpens)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
