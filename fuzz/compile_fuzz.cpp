// Fuzz target: the block-script compiler over arbitrary source text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kxcomp.h"
#ifdef KXCOMP_FUZZ_VALIDATE
#include <fstream>
#include <iterator>
#include <vector>

#include "wkldump.h"
#endif

namespace {

// Codes the compiler may return: 0 and its error table.
bool KnownCode(int code) {
  return code == 0 || (code >= 10000 && code <= 10143) || (code >= 10500 && code <= 10536);
}

std::string WorkFile(const char* name) {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  std::string dir = w ? w : "/tmp";
  return dir + "/" + name + "." + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (KxInitCompiler(), true);
  (void)init;
  static const std::string src = WorkFile("fuzz_source.wkl");
  static const std::string out = WorkFile("fuzz_output.TMP");
  FILE* f = std::fopen(src.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string path = src;
  char* list[] = {path.data(), const_cast<char*>("")};
  std::string o = out;
  o.resize(o.size() + 8, '\0');
  int r = KxCompile(o.data(), const_cast<char*>(""), list, 0, 1, 1, 1);
  if (!KnownCode(r)) {
    std::fprintf(stderr, "compile returned %d, outside the error table\n", r);
    std::abort();
  }
#ifdef KXCOMP_FUZZ_VALIDATE
  // every output the compiler accepts must read back as a valid file
  if (r == 0) {
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2) {
      auto kind = bytes[0] == 'L' ? wkldump::Kind::Library : wkldump::Kind::Run;
      auto result = wkldump::Validate(bytes, kind);
      if (!result.Valid()) {
        std::fprintf(stderr, "invalid output:\n%s\n", result.Text().c_str());
        std::abort();
      }
    }
  }
#endif
  if (r) {
    char func[64], label[64], msg[128];
    short line, labelLine;
    KxGetErrorLocInfo(func, &line, label, &labelLine);
    KxUErrorMess(r, msg, sizeof msg);
    char nul[] = "NUL";
    char* none[] = {const_cast<char*>("")};
    int reset = KxCompile(nul, const_cast<char*>(""), none, 0, 1, 1, 0);
    if (reset != 0) std::abort();
  }
  return 0;
}
