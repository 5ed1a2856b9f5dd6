// The flow document's own messages, by their designer string ids, shown in
// the program's message box.
#pragma once
#include <windows.h>

namespace flow {

enum FlowMessageId : int {
  kMsgLibraryGroupMemory = 36,
  kMsgGotoExists = 40,
  kMsgGotoMemory = 41,
  kMsgGotoError = 42,
  kMsgVerifyEnd = 44,
  kMsgInfoMemory = 45,
  kMsgSegmentMemory = 46,
  kMsgGroupIconMemory = 47,
  kMsgIconMemory = 48,
  kMsgInconsistent = 58,
};

// The text of a message id ("" for an unknown id).
const char* FlowMessageText(int id);
// Shows the message with the icon; the button pressed.
int ShowFlowMessage(int id, UINT icon);

}  // namespace flow
