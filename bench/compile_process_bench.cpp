// Benchmark: the console compiler as a user runs it, a whole process writing
// the run and the debug file, on generated IVR-shaped programs of 50,000 and
// 150,000 lines, beside Lua compiling the line-for-line twin of each program
// (lua5.4 with assert(loadfile(...)), and luajit -b as the stretch).
//
//   bench_compile_process                      all benchmarks
//   bench_compile_process --generate DIR N     writes DIR/ivrN.wkl, DIR/ivrN.lua
//                                              and DIR/include/ (empty system files)
//
// Each run reports lines per second (Mlines_per_s), the child's peak resident
// memory (peak_rss_MB, from wait4) and, for kxcomp, the run file's size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compile_ivr_gen.h"

// POSIX leaves the declaration of environ to the program; Run copies it for the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The directory is made on the first call and its name kept for later ones. The process id in the
// name keeps parallel runs apart.
std::string WorkDir() {
  static std::string dir = [] {
    std::string d = (fs::temp_directory_path() / ("kxcomp_process_bench_" + std::to_string(getpid()))).string();
    fs::create_directories(d + "/include");
    return d;
  }();
  return dir;
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even after a short write. Its own result counts
  // too, as buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

// Writes the program of `lines` lines and its twin into `dir`; the base path.
std::string Generate(const std::string& dir, int lines, int* actual) {
  // The two system files are left empty, so that the compile measures the generated program and
  // little else.
  fs::create_directories(dir + "/include");
  WriteFile(dir + "/include/sysinc.wkl", "");
  WriteFile(dir + "/include/sysfuncs.wkl", "");
  kxbench::Twin t = kxbench::GenerateIvrTwin(lines);
  // The name carries the lines asked for, while actual gets the lines written. They differ for
  // small requests: asking for 10 still makes one menu, 57 lines in all, in ivr10.
  std::string base = dir + "/ivr" + std::to_string(lines);
  WriteFile(base + ".wkl", t.wkl);
  WriteFile(base + ".lua", t.lua);
  if (actual) *actual = t.lines;
  return base;
}

// There is one slot for each registered size, split at 100,000 lines. A further size on the same
// side of that line would get the program made first, so adding one needs another slot.
const std::string& Program(int lines, int* actual) {
  static std::string bases[2];
  static int counts[2];
  int i = lines > 100000 ? 1 : 0;
  if (bases[i].empty()) bases[i] = Generate(WorkDir(), lines, &counts[i]);
  *actual = counts[i];
  return bases[i];
}

// A status of -1 means the child did not start, could not be waited for or was ended by a signal.
struct Child {
  int status = -1;
  long maxRssKb = 0;
};

// Runs argv with extra environment entries and waits for it.
Child Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> a;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  std::vector<std::string> envCopy;
  for (char** e = environ; *e; ++e) envCopy.emplace_back(*e);
  for (const std::string& s : env) envCopy.push_back(s);
  // Pointers are taken only after envCopy is complete, since a later push_back could move the
  // strings and leave them dangling. Both arrays end with a null pointer, as the spawn call
  // requires.
  std::vector<char*> ev;
  for (std::string& s : envCopy) ev.push_back(s.data());
  ev.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's standard output is thrown away, while its error output still reaches the terminal.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  Child c;
  // The "p" form searches PATH, so a bare name such as lua5.4 works as well as a full path.
  if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), ev.data()) == 0) {
    struct rusage u;
    int st = 0;
    // wait4 gives the usage of this one child. getrusage for children would give the largest of
    // all children so far, and a small program would show the peak of an earlier large one.
    if (wait4(pid, &st, 0, &u) == pid) {
      c.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      c.maxRssKb = u.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// The name goes into a shell command unquoted, so pass plain tool names only.
bool OnPath(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The KXCOMP environment variable takes the place of the path set at build time.
std::string Kxcomp() {
  const char* e = std::getenv("KXCOMP");
  return e ? e : KXCOMP_CONSOLE_PATH;
}

void Report(benchmark::State& state, int lines, long maxRssKb) {
  state.counters["lines"] = lines;
  // In millions: 50,000 lines over 20 rounds make 1.0, which is then divided by the elapsed time.
  state.counters["Mlines_per_s"] =
      benchmark::Counter(double(lines) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = double(maxRssKb) / 1024.0;
}

void BM_Kxcomp(benchmark::State& state) {
  int lines = 0;
  const std::string& base = Program((int)state.range(0), &lines);
  std::string inc = "KXSCE_INCLUDE=" + WorkDir() + "/include";
  long rss = 0;
  for (auto _ : state) {
    Child c = Run({Kxcomp(), base + ".wkl"}, {inc});
    if (c.status != 0) {
      state.SkipWithError(("kxcomp failed with status " + std::to_string(c.status)).c_str());
      return;
    }
    // Keeps the largest peak of the rounds, not the last or the mean.
    rss = std::max(rss, c.maxRssKb);
  }
  Report(state, lines, rss);
  struct stat st;
  // Read after the timing; if the file can't be found, the counter is simply left out.
  if (stat((base + ".run").c_str(), &st) == 0) state.counters["run_file_MB"] = double(st.st_size) / (1024.0 * 1024.0);
}

void BM_Lua54(benchmark::State& state) {
  // Checked before the program is generated, so a missing tool shows as not installed and not as a
  // failed run.
  if (!OnPath("lua5.4")) {
    state.SkipWithError("lua5.4 not installed");
    return;
  }
  int lines = 0;
  const std::string& base = Program((int)state.range(0), &lines);
  // loadfile compiles the chunk without running it and returns nil on a syntax error. The assert
  // turns that into an error, so the process exits with a nonzero status.
  std::string chunk = "assert(loadfile('" + base + ".lua'))";
  long rss = 0;
  for (auto _ : state) {
    Child c = Run({"lua5.4", "-e", chunk}, {});
    if (c.status != 0) {
      state.SkipWithError("lua5.4 failed");
      return;
    }
    rss = std::max(rss, c.maxRssKb);
  }
  Report(state, lines, rss);
}

void BM_LuajitB(benchmark::State& state) {
  if (!OnPath("luajit")) {
    state.SkipWithError("luajit not installed");
    return;
  }
  int lines = 0;
  const std::string& base = Program((int)state.range(0), &lines);
  long rss = 0;
  for (auto _ : state) {
    // Unlike the lua5.4 run, this one also writes its bytecode to a file, so its time includes
    // that output.
    Child c = Run({"luajit", "-b", base + ".lua", base + ".ljbc"}, {});
    if (c.status != 0) {
      state.SkipWithError("luajit -b failed");
      return;
    }
    rss = std::max(rss, c.maxRssKb);
  }
  Report(state, lines, rss);
}

// The work is done in child processes, so the rates have to be taken from real time; this
// process's CPU time would hardly grow.
BENCHMARK(BM_Kxcomp)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lua54)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LuajitB)->Arg(50000)->Arg(150000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Handled before the benchmark library reads the arguments. It returns without the clean-up
  // below, so the files in the given directory stay.
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
    int lines = 0;
    std::string base = Generate(argv[2], std::atoi(argv[3]), &lines);
    std::printf("%s.wkl and %s.lua: %d lines each\n", base.c_str(), base.c_str(), lines);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The form with an error code does not throw, so a directory that can't be removed doesn't fail
  // a finished run.
  fs::remove_all(WorkDir(), ec);
  return 0;
}
