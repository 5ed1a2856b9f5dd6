// Fuzz target: the block-script compiler over arbitrary source text.
//
// Every input is compiled twice from a fresh start; both compiles must give
// the same result: the same code and location for an error, the same run and
// debug files (bar the run file's time stamp) for a success. Accepted outputs
// are read back by the independent reader when it is built in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "kxcomp.h"
#ifdef KXCOMP_FUZZ_VALIDATE
#include "wkldump.h"
#endif

#define FUZZ_REQUIRE(cond, what)                                                  \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: expected %s (%s)\n", __FILE__, __LINE__, what, \
                   #cond);                                                        \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

namespace {

// Codes the compiler may return: 0 and its error table.
bool KnownCode(int code) {
  return code == 0 || (code >= 10000 && code <= 10144) || (code >= 10500 && code <= 10536);
}

// A file of this process in the work folder: name.<pid>.ext
std::string WorkFile(const char* name, const char* ext) {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  std::string dir = w ? w : "/tmp";
  return dir + "/" + name + "." + std::to_string(getpid()) + ext;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Outcome {
  int code = -1;
  std::string function, label;
  short line = 0, labelLine = 0;
  std::vector<std::uint8_t> run, dbg;
};

Outcome CompileOnce(const std::string& src, const std::string& out, const std::string& dbg) {
  std::remove(out.c_str());
  std::remove(dbg.c_str());
  std::string path = src;
  char* list[] = {path.data(), const_cast<char*>("")};
  std::string o = out;
  o.resize(o.size() + 8, '\0');
  Outcome r;
  r.code = KxCompile(o.data(), const_cast<char*>(""), list, 0, 1, 1, 1);
  if (r.code) {
    char func[64] = {}, label[64] = {};
    KxGetErrorLocInfo(func, &r.line, label, &r.labelLine);
    r.function = func;
    r.label = label;
    return r;
  }
  r.run = ReadAll(out);
  r.dbg = ReadAll(dbg);
  for (std::size_t i = 6; i < 10 && i < r.run.size(); ++i) r.run[i] = 0;  // the time stamp
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (KxInitCompiler(), true);
  (void)init;
  static const std::string src = WorkFile("fuzz_source", ".wkl");
  static const std::string out = WorkFile("fuzz_output", ".TMP");
  static const std::string dbg = WorkFile("fuzz_output", ".dbg");
  FILE* f = std::fopen(src.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  Outcome first = CompileOnce(src, out, dbg);
  if (!KnownCode(first.code)) {
    std::fprintf(stderr, "compile returned %d, outside the error table\n", first.code);
    std::abort();
  }
  if (first.code) {
    char msg[128];
    KxUErrorMess(first.code, msg, sizeof msg);
    FUZZ_REQUIRE(std::strlen(msg) < sizeof msg, "a terminated message");
  }
  Outcome second = CompileOnce(src, out, dbg);
  FUZZ_REQUIRE(second.code == first.code, "the same result from the same input");
  FUZZ_REQUIRE(second.line == first.line && second.labelLine == first.labelLine &&
                   second.function == first.function && second.label == first.label,
               "the same error location from the same input");
  FUZZ_REQUIRE(second.run == first.run, "the same run file from the same input");
  FUZZ_REQUIRE(second.dbg == first.dbg, "the same debug file from the same input");
  if (first.code == 0) {
    FUZZ_REQUIRE(first.run.size() >= 16, "a run file with its header");
    FUZZ_REQUIRE(!first.dbg.empty(), "a debug file");
#ifdef KXCOMP_FUZZ_VALIDATE
    // every output the compiler accepts must read back as a valid file
    auto kind = first.run[0] == 'L' ? wkldump::Kind::Library : wkldump::Kind::Run;
    auto result = wkldump::Validate(first.run, kind);
    if (!result.Valid()) {
      std::fprintf(stderr, "invalid run file:\n%s\n", result.Text().c_str());
      std::abort();
    }
    auto debug = wkldump::Validate(first.dbg, wkldump::Kind::Debug);
    if (!debug.Valid()) {
      std::fprintf(stderr, "invalid debug file:\n%s\n", debug.Text().c_str());
      std::abort();
    }
#endif
  } else {
    char nul[] = "NUL";
    char* none[] = {const_cast<char*>("")};
    FUZZ_REQUIRE(KxCompile(nul, const_cast<char*>(""), none, 0, 1, 1, 0) == 0, "the reset to succeed");
  }
  return 0;
}
