// The build of an application that calls 50 pages of 5 imported block
// libraries (10 pages each, two exits a page), beside the same application
// calling 50 pages of its own: generation and compile through the model's
// build export, as File > Save complete runs it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <corvala/paths.h>
#include <kx/paths.h>
#include <kxmodel/qrb.h>

namespace fs = std::filesystem;

namespace {

// Make prepares one World on first use and both benchmarks share it. It builds the libraries to
// files, copies them to the path GetExportRllPath gives, and then makes two programs with the same
// chain of calls, one through imported names and one through its own pages. Build times the
// program build together with the activation before it. The calls that make pages and blocks take
// no program handle, so they rely on the program activated before them.
constexpr int kLibraries = 5;
constexpr int kPagesPerLibrary = 10;

struct World {
  std::string dir;
  qrbHandleType imported = nullptr;  // calls the libraries' pages
  qrbHandleType own = nullptr;       // calls pages of its own
  // Cleared when a library fails to build or import; Build then reports an error instead of
  // timing.
  bool ok = true;
};

qrbHandleType Block(int type, const char* name, const char* extra = nullptr) {
  int failed = 0;
  return qrbCreateDazozEroru(type, name, failed, extra);
}

// A page with the exits Bye and Hello.
void AddPage(const char* name) {
  qrbCreatePage(name, 1, 0);
  Block(181, "Hello");
  Block(181, "Bye");
}

// Main: Begin, then one call after the other (first exit to the next call,
// second to Quit).
void AddCalls(qrbHandleType program, const std::vector<std::string>& called) {
  qrbActivateProgram(program);
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  qrbActivatePage(main);
  qrbHandleType previous = Block(142, "Begin");
  qrbHandleType quit = Block(126, "Quit");
  // Begin leads to Call0 and exit 0 of a call to the next one, while exit 1 goes to Quit. With 50
  // calls that makes 101 gotos, counting the one after the loop that takes Call49 to Quit; an
  // empty list links Begin straight to Quit.
  for (std::size_t i = 0; i < called.size(); ++i) {
    const std::string name = "Call" + std::to_string(i);
    qrbHandleType call = Block(-101, name.c_str(), called[i].c_str());
    qrbCreateGoto(previous, call, 0);
    qrbCreateGoto(call, quit, 1);
    previous = call;
  }
  qrbCreateGoto(previous, quit, 0);
}

World& Make() {
  static World w;
  static bool made = false;
  if (made) return w;
  // Set before the work, so a setup that failed is not tried again by the next benchmark.
  made = true;
  char tmpl[] = "/tmp/kxlibbench.XXXXXX";
  w.dir = mkdtemp(tmpl);
  setenv("XDG_CONFIG_HOME", (w.dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (w.dir + "/data").c_str(), 1);
  setenv("KXSCE_INCLUDE", CODEGEN_BENCH_INCLUDES, 1);
  std::vector<std::string> library_pages, own_pages;
  for (int l = 0; l < kLibraries; ++l) {
    const int id = 4001 + l;
    qrbHandleType lib = qrbAddProgram(nullptr, 0);
    qrbActivateProgram(lib);
    qrbCreatePage("Main", 1, 0);
    Block(142, "Begin");
    for (int p = 0; p < kPagesPerLibrary; ++p) AddPage(("Page" + std::to_string(p)).c_str());
    const std::string path = w.dir + "/LIB" + std::to_string(id) + ".qrb";
    if (qrbBuildLibrary(path.c_str(), 0, nullptr, 0, 0, 0) != 0) w.ok = false;
    char exported[MAX_PATH] = "";
    GetExportRllPath(std::to_string(id).c_str(), exported);
    const std::string local = winpath::ToLocal(exported);
    // copy_file does not make missing directories, so the parent has to exist first.
    fs::create_directories(fs::path(local).parent_path());
    fs::copy_file(w.dir + "/LIB" + std::to_string(id) + ".rll", local, fs::copy_options::overwrite_existing);
    qrbRemoveProgram(lib);
  }
  w.imported = qrbAddProgram(nullptr, 0);
  qrbActivateProgram(w.imported);
  for (int l = 0; l < kLibraries; ++l) {
    char name[32];
    std::snprintf(name, sizeof name, "Lib%d.%d", l, 4001 + l);
    const char* stored = qrbImportRLL(w.imported, name, nullptr);
    if (!stored) w.ok = false;
    // The prefix is the name the import returned, not the one asked for. A null becomes an empty
    // prefix, since std::string must not be built from null.
    for (int p = 0; p < kPagesPerLibrary; ++p) library_pages.push_back(std::string(stored ? stored : "") + ".Page" + std::to_string(p));
  }
  AddCalls(w.imported, library_pages);
  w.own = qrbAddProgram(nullptr, 0);
  qrbActivateProgram(w.own);
  for (int p = 0; p < kLibraries * kPagesPerLibrary; ++p) {
    own_pages.push_back("Page" + std::to_string(p));
    AddPage(own_pages.back().c_str());
  }
  AddCalls(w.own, own_pages);
  return w;
}

void Build(benchmark::State& state, bool imported) {
  World& w = Make();
  if (!w.ok) {
    state.SkipWithError("the libraries could not be made");
    return;
  }
  qrbHandleType program = imported ? w.imported : w.own;
  const std::string path = w.dir + (imported ? "/ALPHA.qrb" : "/OWN.qrb");
  for (auto _ : state) {
    // Make leaves the own program active and qrbBuildProgram takes no handle, so without this the
    // imported run would build the wrong program.
    qrbActivateProgram(program);
    if (qrbBuildProgram(path.c_str(), 1, 3002, 0, nullptr, 0, 0, 0) != 0) {
      state.SkipWithError("build failed");
      return;
    }
  }
}

void BM_BuildCalling50PagesOf5Libraries(benchmark::State& state) { Build(state, true); }
void BM_BuildCalling50PagesOfItsOwn(benchmark::State& state) { Build(state, false); }

BENCHMARK(BM_BuildCalling50PagesOf5Libraries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCalling50PagesOfItsOwn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
