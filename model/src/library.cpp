// The model library's load steps that belong to its data core: the
// catalogue is defined and the reserved words sorted before any program.
#include <kxmodel/catalogue.h>

namespace {
struct LibraryLoad {
  LibraryLoad() { EnsureCatalogue(); }
} g_load;
}  // namespace
