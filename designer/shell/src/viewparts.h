// The page views' parts in the shell's frame.
#pragma once
#include <owl/mdi.h>

#include <shell/frame.h>

#include <functional>

namespace flow {
class Page;
}

namespace kxshell {

// The status line pane of the main frame.
UIStatusPaneMaker DefaultStatusLine();
// The frame's MDI client.
TMDIClient* MakeMDIClient(TModule* module);

struct ViewParts {
  std::function<void(const char*, bool)> setStatusText;
  std::function<void()> refreshCommands;
  std::function<bool(flow::Page*)> showPage;
};
void InstallViewHost(const ViewParts& parts);
void RemoveViewHost();

}  // namespace kxshell
