// What the lists record needs of the flow document, in plain types (the
// model's and the soft objects' headers name a block handle differently).
#pragma once
#include <vector>

class KXUserApp;
namespace flow {
class Page;
}

namespace kxapplists {
// The pages of the application's program, in program order (none without
// a program).
std::vector<flow::Page*> PagesOf(const KXUserApp& app);
}  // namespace kxapplists
