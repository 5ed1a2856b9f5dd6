// Benchmark: compiling a generated 50,000-line block-script source.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kxcomp.h"

namespace {

constexpr int kLines = 50000;

// Declarations, then functions of assignments, conditions, loops, labels
// and calls, until the source has kLines lines.
// Concatenation by appending (GCC 12 warns falsely on chained operator+).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  // The fold below appends the parts from left to right. A part must be something
  // std::string::append takes alone, so numbers go through std::to_string first.
  std::string s;
  (s.append(parts), ...);
  return s;
}

std::string GenerateSource(int* lines) {
  std::string s;
  int n = 0;
  // Counts one line for each call, so the text passed must hold no line break. Text added to s
  // directly has to be counted by hand, as is done for the prototypes and function bodies.
  auto line = [&](const std::string& t) {
    s += t;
    s += '\n';
    ++n;
  };
  line("structdefs:");
  line("  R {");
  line("    integer i");
  line("    string(16) t");
  line("  }");
  line("variables:");
  for (int i = 0; i < 200; ++i) line(Cat("  integer v", std::to_string(i), " := ", std::to_string(i)));
  line("  structure R r");
  line("  integer arr[10]");
  line("  string(32) text := \"hello\"");
  line("  number x := 1.5");
  int functions = 0;
  // Kept apart from s because the number of prototypes is known only once the function count has
  // been worked out. These are the 3 lines in the later "3 + count".
  std::string defs = "funcdefs:\n  start integer main()\n  integer helper(integer a, integer b)\n";
  std::string body;
  int bodyLines = 0;
  const int perFunction = 400;
  // each function body: perFunction lines
  std::string fbody;
  int k = 0;
  // Makes 396 lines, one for each k, and every case must add exactly one. The name, the two braces
  // and the return bring a function to 400.
  while (k < perFunction - 4) {
    // Spreads the operands over the 200 variables: k = 10 gives v10 and v73.
    std::string a = Cat("v", std::to_string(k % 200)), b = Cat("v", std::to_string((k * 7 + 3) % 200));
    switch (k % 8) {
      case 0: fbody += Cat("  ", a, " := ", b, " + 3 * ", a, "\n"); break;
      case 1: fbody += Cat("  if (", a, " < ", b, ") { ", a, " := ", b, " }\n"); break;
      case 2: fbody += Cat("  arr[3] := ", a, " - 1\n"); break;
      case 3: fbody += Cat("  r.i := arr[2] + ", b, "\n"); break;
      case 4: fbody += Cat("  helper(", a, ", 5)\n"); break;
      case 5: fbody += Cat("  x := x * 2.5 + ", a, "\n"); break;
      // The @ stands for the function's number, filled in for each copy of the body. In function 3
      // the first label becomes L3_6$$, so labels differ between functions.
      case 6: fbody += Cat("L@", std::to_string(k), "$$:\n"); break;
      case 7: fbody += "  text := \"abc\"\n"; break;
    }
    ++k;
  }
  int used = n + 4 + 4;  // funcdefs header, helper, functions: and helper body
  // With 210 lines so far, 49,782 remain. At 401 lines for a function and its prototype that is
  // room for 124, so the cap of 120 decides, and padding comments make up the other 1,658 lines at
  // the end.
  int remaining = kLines - used;
  int count = 0;
  while (remaining >= perFunction + 1 && count < 120) {
    ++count;
    remaining -= perFunction + 1;
  }
  for (int i = 0; i < count; ++i) defs += Cat("  integer f", std::to_string(i), "()\n");
  s += defs;
  n += 3 + count;
  line("functions:");
  line("main");
  line("{");
  line("  return 0");
  line("}");
  for (int i = 0; i < count; ++i) {
    line(Cat("f", std::to_string(i)));
    std::string b = fbody;
    // The search goes on from the place just replaced, which is enough because the inserted text
    // holds no @.
    for (size_t at = b.find('@'); at != std::string::npos; at = b.find('@', at))
      b.replace(at, 1, std::to_string(i) + "_");
    s += Cat("{\n", b, "  return 1\n}\n");
    n += 1 + (perFunction - 4) + 2;
  }
  line("helper");
  line("{");
  line("  return a + b");
  line("}");
  while (n < kLines) line("# padding comment line");
  (void)functions;
  (void)body;
  (void)bodyLines;
  *lines = n;
  return s;
}

// The peak of the whole process in kilobytes, as Linux reports it. It never falls, so it includes
// generating the source and anything run earlier.
long PeakRssKb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_Compile50kLines(benchmark::State& state) {
  KxInitCompiler();
  int lines = 0;
  std::string src = GenerateSource(&lines);
  // The process id keeps runs at the same time from writing each other's files.
  std::string path = "/tmp/kxcomp_bench_" + std::to_string(getpid()) + ".wkl";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(src.data(), 1, src.size(), f);
  std::fclose(f);
  std::string out = "/tmp/kxcomp_bench_" + std::to_string(getpid()) + ".TMP";
  for (auto _ : state) {
    // KxCompile takes a writable name, so each round passes a fresh copy and out stays good for
    // the removal at the end.
    std::string o = out;
    char* list[] = {path.data(), const_cast<char*>("")};
    int r = KxCompile(o.data(), const_cast<char*>(""), list, 0, 1, 1, 0);
    if (r != 0) {
      state.SkipWithError(("compile failed with " + std::to_string(r)).c_str());
      break;
    }
  }
  state.counters["lines"] = lines;
  state.counters["lines_per_second"] =
      benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1024.0;
  // A failed compile leaves the loop by break and not by return, so both files are removed in that
  // case too.
  std::remove(path.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_Compile50kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
