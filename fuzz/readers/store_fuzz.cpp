// Fuzz target: the registry store's parser over an arbitrary store file. A
// refused file says which line is wrong; an accepted one is written in the
// store's form, which must parse again to the same tree and write to the
// same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "store.h"

namespace {

// A copy of a tree made of plain fields only.
struct Node {
  std::string name;
  std::vector<winimpl::RegValue> values;
  std::vector<Node> children;
  bool operator==(const Node& o) const {
    if (name != o.name || values.size() != o.values.size() || children != o.children) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i].name != o.values[i].name || values[i].type != o.values[i].type ||
          values[i].data != o.values[i].data)
        return false;
    return true;
  }
};

Node Copy(const winimpl::RegKey& k) {
  Node n{k.name, k.values, {}};
  for (const auto& c : k.children) n.children.push_back(Copy(*c));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  winimpl::RegKey root;
  std::string error;
  if (!winimpl::ParseRegistry(text, root, &error)) {
    FUZZ_REQUIRE(error.rfind("line ", 0) == 0, "a refused store to name its line");
    return 0;
  }
  std::string written = winimpl::SerializeRegistry(root);
  winimpl::RegKey again;
  std::string error2;
  FUZZ_REQUIRE(winimpl::ParseRegistry(written, again, &error2), "a written store to parse again");
  FUZZ_REQUIRE(Copy(again) == Copy(root), "the same tree after a round trip");
  FUZZ_REQUIRE(winimpl::SerializeRegistry(again) == written, "the same text when written twice");
  return 0;
}
