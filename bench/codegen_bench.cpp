// Generation and compile of a 2,000-block program of mixed block types,
// timed separately.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <kxcomp.h>
#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>

namespace {

constexpr int kBlocks = 2000;

// Finds the variable by name and type before making it, so the many rows that ask for the same one
// share a single symbol.
Symbol* Variable(TProgram& p, const char* name, int type, int size) {
  if (Symbol* s = p.FindSymbol(name, type)) return s;
  Symbol proto;
  SymbolInit(&proto, name, size, type, 1, 0, 3, 0, 0);
  SymbolSetIsStructType(&proto, type);
  return p.InsertSymbol(proto, type, 1);
}

// A value every required row accepts: exits to the next block, constants
// by the row's type, else a variable of the first accepted type.
void Fill(TProgram& p, PBInstance* b, const std::string& next) {
  // Rows are visited in table order, and the first rule that fits a row settles it: exit, already
  // filled, constant, type 46, then the lowest accepted type. A row that no rule fits keeps what
  // it had.
  TDazozEroruEntries e(b, 0, nullptr, 0, &p);
  for (int r = 0; r < e.RowCount(); ++r) {
    const PBV& row = e.Table()[r];
    char now[300] = "";
    e.GetAsText(r, now, sizeof now);
    // Exits are set even when they already hold text, which keeps the blocks in one chain.
    if (row.GotoStrs) {
      e.SetFromText(r, next.c_str());
      continue;
    }
    if (row.UIElement != PBV_EDIT || now[0]) continue;
    // A result of 1 from SetFromText settles the row; with any other result the row goes on to the
    // variable rules.
    if (row.FieldRepresentation != PBV_VARIABLE && (row.ScalarType == 3 || row.ScalarType == 2)) {
      if (e.SetFromText(r, "1") == 1) continue;
    }
    // Allowed1 holds the bits of types 0 to 31 and Allowed2 those of 32 to 63, so type 46 is bit
    // 14 of Allowed2. It is tried before the loop and wins over lower types.
    if ((row.Allowed2 >> (46 - 32)) & 1) {
      Variable(p, "VarSent", 46, 1);
      e.SetFromText(r, "VarSent");
      continue;
    }
    // A row accepting types 3 and 6 gets Var3, as the search stops at the first type it can use.
    // The types listed below are passed over even when the row accepts them, and type 6 is the one
    // given a size of 40.
    for (int t = 1; t < 64; ++t) {
      const bool ok = t < 32 ? (row.Allowed1 >> t) & 1 : (row.Allowed2 >> (t - 32)) & 1;
      if (ok && t == 35) {
        Variable(p, "Sentence1", 35, 1);
        e.SetFromText(r, "Sentence1");
        break;
      }
      if (!ok || t == 21 || t == 30 || t == 33 || t == 34 || t == 41 || t == 43) continue;
      const std::string name = "Var" + std::to_string(t);
      Variable(p, name.c_str(), t, t == 6 ? 40 : 1);
      e.SetFromText(r, name.c_str());
      break;
    }
  }
}

// Owns the program object and its temporary directory, and releases both in the destructor, so it
// must not be copied.
struct Program {
  TProgram* p = new TProgram(nullptr, nullptr, nullptr, 0);
  std::string dir;
  Program() {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/cgbenchXXXXXX";
    dir = mkdtemp(tmpl);
    p->ScopedLookup = 0;
    Symbol* page = nullptr;
    p->CreateSymbol(page, "Main", 41, 1, 0, 1, 0, 0, 0);
    // Makes the symbol, hangs a new block on it and applies the type's initial values. A type
    // without a table is left as NewInstance made it.
    auto add = [&](const std::string& name, int type) {
      Symbol* s = p->CreateDazozEroruSymbol(name.c_str());
      PBInstance* inst = NewInstance();
      std::strncpy(inst->Name, name.c_str(), sizeof inst->Name - 1);
      inst->FuncType = static_cast<std::int16_t>(type);
      s->Variable = inst;
      if (const PBV* t = DazozEroruVerifyTable(type, inst)) ApplyInitValues(inst, t, p);
      return inst;
    };
    PBInstance* begin = add("Begin", 142);
    add("Quit", 126);
    // The step comes before the test, so B0 gets type 1 and type 0 is first used after the count
    // wraps round. From 141 the step lands on 142, which is left out, and goes on to 143.
    int type = 0;
    for (int i = 0; i < kBlocks; ++i) {
      // Every block type in turn but those that write no code of their own.
      do type = (type + 1) % kDazozEroruTypeCount;
      while (type == 142 || type == 181 || type == 261 || type == 396 || type == 401 || type == 409);
      PBInstance* b = add("B" + std::to_string(i), type);
      // Exits are given by name, as the next block's symbol does not exist yet. The chain runs B0,
      // B1 and so on to B1999, whose exits go to Quit.
      Fill(*p, b, i + 1 < kBlocks ? "B" + std::to_string(i + 1) : "Quit");
    }
    TDazozEroruEntries(begin, 0, nullptr, 0, p).SetFromText(0, "B0");
  }
  ~Program() {
    delete p;
    // Setting CODEGEN_BENCH_KEEP to any value leaves the generated source and the run file for
    // inspection.
    if (!std::getenv("CODEGEN_BENCH_KEEP")) std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string Source() const { return dir + "/BENCH.wkl"; }
};

// Built on first use and destroyed at exit, so building the 2,000 blocks is not timed and both
// benchmarks work on the same program.
Program& Shared() {
  static Program program;
  return program;
}

void BM_Generate(benchmark::State& state) {
  Program& prog = Shared();
  for (auto _ : state) {
    const int rc = codegen::WriteBlockScriptSource(prog.p, prog.Source().c_str(), 1, 2, 0, nullptr);
    if (rc) state.SkipWithError("generation failed");
  }
  state.counters["blocks"] = kBlocks;
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state) {
  Program& prog = Shared();
  // Written here again, untimed, so that this benchmark also works when a filter leaves
  // BM_Generate out.
  if (codegen::WriteBlockScriptSource(prog.p, prog.Source().c_str(), 1, 2, 0, nullptr)) {
    state.SkipWithError("generation failed");
    return;
  }
  KxInitCompiler();
  std::string inc = std::string(CODEGEN_BENCH_INCLUDES) + "/qembainc.wkl";
  std::string fun = std::string(CODEGEN_BENCH_INCLUDES) + "/qembafunc.wkl";
  std::string src = prog.Source();
  for (auto _ : state) {
    // The generated source stands between the two system files. The calls take writable pointers,
    // hence data() on named strings that outlive the loop.
    char* list[4] = {inc.data(), src.data(), fun.data(), const_cast<char*>("")};
    char out[512];
    std::snprintf(out, sizeof out, "%s/BENCH.run", prog.dir.c_str());
    if (const int e = KxCompileInto(out, sizeof out, list, 1, 1, 0); e != 0) {
      char fn[64] = "", label[64] = "", text[128] = "";
      short line = 0, label_line = 0;
      KxGetErrorLocInfo(fn, &line, label, &label_line);
      KxUErrorMess(e, text, sizeof text);
      static std::string why;
      why = std::string("compile failed: ") + text + " at line " + std::to_string(line) + " after " + label;
      state.SkipWithError(why.c_str());
      char nul[] = "NUL";
      char* none[1] = {const_cast<char*>("")};
      KxCompile(nul, const_cast<char*>(""), none, 0, 1, 1, 0);
      break;
    }
  }
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
