// The status line pane of the main frame.
#include <shell/frame.h>

namespace kxshell {
// The page views' status line pane; none until that pane is built.
UIStatusPaneMaker DefaultStatusLine() { return {}; }
}  // namespace kxshell
