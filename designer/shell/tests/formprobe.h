// What the block form tests read and do of the flow document, kept apart
// from the session manager's headers (the model's and the soft objects'
// headers name a block handle differently).
#pragma once
#include <string>
#include <vector>

#include <win/types.h>

class KXUserApp;
class EditChild;

namespace formprobe {
// Every output of the named block of Main led to the other named block by
// goto lines of the design; the number of outputs joined (-1: a block is
// missing).
int JoinEveryOutput(KXUserApp& app, const char* from, const char* to);
// The block types the palette shows, tab by tab, in palette order.
std::vector<int> PaletteTypes();
// The type's display name in the palette.
std::string TypeName(int type);
// What the pane shows at a client point: "block <name>", "object <kind>" or
// "nothing".
std::string WhatIsAt(EditChild* pane, POINT client);
}  // namespace formprobe
