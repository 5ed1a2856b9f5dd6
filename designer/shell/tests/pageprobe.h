// What the page mouse tests read of a page view and its blocks, kept apart
// from the session manager's headers (the model's and the soft objects'
// headers name a block handle differently).
#pragma once
#include <win/types.h>

#include <string>
#include <vector>

class EditChild;
namespace clip {
class ClipboardProgram;
}
namespace flow {
class Page;
class DazozEroruIcon;
}  // namespace flow

namespace pageprobe {
// The palette icon of the block type among the current blocks, or null.
flow::DazozEroruIcon* PaletteIcon(int type);
// The page's block names, in page order, without the Start and End blocks
// every application has.
std::vector<std::string> BlockNames(const flow::Page* page);
// The named block's place in page units; false without it.
bool BlockPlace(const flow::Page* page, const char* name, POINT& at);
// The client point of the middle of the named block's icon in the pane.
POINT IconCentre(EditChild* pane, const char* name);
// The page point under a client point of the pane.
POINT PageAt(EditChild* pane, POINT client);
// The gotos leaving the named block.
int GotoCount(const flow::Page* page, const char* name);
int Zoom(EditChild* pane);
// The client point of the middle of the block's n-th output stub.
POINT StubCentre(EditChild* pane, const char* name, int n);
bool IsEmpty(const clip::ClipboardProgram* clipboard);
}  // namespace pageprobe
