// The clipboard program's making and ending for its owner (the main frame),
// without the flow document's headers.
#pragma once

namespace clip {
class ClipboardProgram;
// The one clipboard program of the run; null when it could not be made.
ClipboardProgram* MakeClipboardProgram();
void DestroyClipboardProgram(ClipboardProgram* clipboard);
// Its model twin (the model's clipboard program).
void* ClipboardModelProgram(const ClipboardProgram* clipboard);
}  // namespace clip
