// The model through its exports: a 2,000-block program made block by block
// (pages, blocks, gotos between them, a variable used by each block), all
// of it copied to the clipboard and pasted into a second program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <kxmodel/catalogue.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>

namespace {

// FindShape picks a block type from the verify tables, CreateProgram builds a program from it,
// CopyAll puts its blocks on the clipboard and Paste adds them to another program. The benchmarks
// time these steps alone or together, and the removal of programs inside the loops is not timed.
// The exports work on the active program and page, so CopyAll and Paste activate theirs first.
constexpr int kPages = 10;

// A block type with an exit and a field that takes an integer variable.
struct Shape {
  int type = -1;
  std::string field;
};
Shape FindShape() {
  for (int t = 0; t < kDazozEroruTypeCount; ++t) {
    const PBV* table = DazozEroruVerifyTable(t, nullptr);
    bool exit = false;
    Shape s{t};
    for (int i = 0; table && table[i].Name[0]; ++i) {
      const PBV& r = table[i];
      exit = exit || r.GotoStrs;
      // Bit 3 of Allowed1 stands for the variable type 3 that CreateProgram adds, so 8 passes and
      // 4 does not. The first matching field is kept.
      if (!r.GotoStrs && r.UIElement == PBV_EDIT && r.FieldRepresentation == PBV_VARIABLE &&
          ((r.Allowed1 >> 3) & 1) && s.field.empty())
        s.field = r.Name;
    }
    // The lowest type number with both an exit and such a field wins.
    if (exit && !s.field.empty()) return s;
  }
  return {};
}

struct Made {
  qrbHandleType program;
  // The index matches pages. Names of blocks that were refused are left out, so CopyAll does not
  // ask for them.
  std::vector<std::vector<std::string>> names;  // per page
  std::vector<qrbHandleType> pages;
};

Made CreateProgram(const Shape& shape, int blocks) {
  Made m{qrbAddProgram(nullptr, 0), {}, {}};
  // Blocks are split evenly: 2000 gives 200 a page. A remainder is dropped, so 505 makes 500
  // blocks.
  const int per_page = blocks / kPages;
  char name[32], var[32];
  for (int pg = 0; pg < kPages; ++pg) {
    std::snprintf(name, sizeof name, "Page%d", pg);
    m.pages.push_back(qrbCreatePage(name, 1, 0));
    m.names.emplace_back();
    qrbHandleType previous = nullptr;
    for (int b = 0; b < per_page; ++b) {
      std::snprintf(var, sizeof var, "v%d_%d", pg, b);
      qrbAddVariable(var, 3, 1, 0, 1, 0);
      std::snprintf(name, sizeof name, "P%dB%d", pg, b);
      int failed = 0;
      qrbHandleType block = qrbCreateDazozEroru(shape.type, name, failed, nullptr);
      // previous is left as it was, so the next block made is linked to the last good one.
      if (!block) continue;
      qrbSetDazozEroruEntry(block, shape.field.c_str(), var);
      if (previous) qrbCreateGoto(previous, block, 0);
      previous = block;
      m.names.back().emplace_back(name);
    }
  }
  return m;
}

void CopyAll(const Made& m) {
  qrbActivateProgram(m.program);
  qrbEmptyClipboard();
  qrbSetClipType(1);
  for (std::size_t pg = 0; pg < m.pages.size(); ++pg) {
    // The copy call takes a block name alone, so the page that holds it must be active.
    qrbActivatePage(m.pages[pg]);
    for (const std::string& n : m.names[pg]) qrbCopyDazozerorus(n.c_str());
  }
}

void Paste(qrbHandleType into) {
  qrbActivateProgram(into);
  qrbResolveNameConflicts();
  qrbPasteDazozerorus(0, 0);
}

void BM_Create(benchmark::State& state) {
  const Shape shape = FindShape();
  for (auto _ : state) {
    Made m = CreateProgram(shape, static_cast<int>(state.range(0)));
    state.PauseTiming();
    qrbRemoveProgram(m.program);
    state.ResumeTiming();
  }
}

void BM_CopyAndPaste(benchmark::State& state) {
  const Shape shape = FindShape();
  Made m = CreateProgram(shape, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CopyAll(m);
    // A new target each round keeps the blocks pasted before from piling up in it.
    qrbHandleType second = qrbAddProgram(nullptr, 0);
    Paste(second);
    state.PauseTiming();
    qrbRemoveProgram(second);
    state.ResumeTiming();
  }
  qrbRemoveProgram(m.program);
}

void BM_CreateCopyPaste(benchmark::State& state) {
  const Shape shape = FindShape();
  for (auto _ : state) {
    Made m = CreateProgram(shape, static_cast<int>(state.range(0)));
    CopyAll(m);
    qrbHandleType second = qrbAddProgram(nullptr, 0);
    Paste(second);
    state.PauseTiming();
    qrbRemoveProgram(second);
    qrbRemoveProgram(m.program);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_Create)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAndPaste)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateCopyPaste)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
