// The systems file: any bytes are read without a crash; what was read is
// written and read again to the same systems.
#include <kxinfostructs/kxinfostructs.h>

#include <corvala/atomicfile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"

namespace {
std::vector<CSystemInfo> All(const CSystemsRepository& store) {
  std::vector<CSystemInfo> out;
  store.ForEach(&out, [](void* d, const CSystemInfo& s, void*) { static_cast<std::vector<CSystemInfo>*>(d)->push_back(s); },
                nullptr);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = CSystemsRepository(CSystemInfo::kCorvala).Path();
  if (!cvfs::WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  std::vector<CSystemInfo> first;
  {
    CSystemsRepository store(CSystemInfo::kCorvala);
    first = All(store);
    if (!store.Loaded()) return 0;
    FUZZ_REQUIRE(store.Write(), "the systems read can be written");
  }
  CSystemsRepository again(CSystemInfo::kCorvala);
  std::vector<CSystemInfo> second = All(again);
  FUZZ_REQUIRE(again.Loaded() && again.GetLastErrorText().empty(), "a written file reads without complaint");
  FUZZ_REQUIRE(first.size() == second.size(), "the same number of systems");
  for (size_t i = 0; i < first.size(); ++i) FUZZ_REQUIRE(first[i] == second[i], "the same systems");
  return 0;
}
