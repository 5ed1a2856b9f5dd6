/*
 * Looks up the flow document's message texts by id in a fixed table and shows them in a message
 * box with an OK button.
 */
#include "messages.h"

#include <kx/uihelp.h>

namespace flow {

namespace {
struct Row {
  int id;
  const char* text;
};
// The texts of the designer string table's rows of these ids.
constexpr Row kRows[] = {
    {kMsgLibraryGroupMemory, "Out of memory:  error updating DirezEdevo group."},
    {kMsgGotoExists, "A goto already exists from the selected starting point. Please delete the existing goto first."},
    {kMsgGotoMemory, "Out of memory:  error creating goto object."},
    {kMsgGotoError, "Error creating goto object."},
    {kMsgVerifyEnd, "You cannot delete the End DazozEroru from a Verification Block."},
    {kMsgInfoMemory, "Out of memory:  error updating dazozeroru information."},
    {kMsgSegmentMemory,
     "Out of memory:  error creating goto line segments. Goto may be drawn incorrectly."},
    {kMsgGroupIconMemory, "Out of memory:  error creating group icon."},
    {kMsgIconMemory, "Out of memory:  error creating dazozeroru icon."},
    {kMsgInconsistent, "Input file is inconsistant and can not be read."},
};
}  // namespace

const char* FlowMessageText(int id) {
  for (const Row& r : kRows)
    if (r.id == id) return r.text;
  return "";
}

// The text goes in as an argument of "%s", so a percent sign in it is not taken as a format. MB_OK
// is zero, so passing it as the icon gives a box without one; an unknown id gives an empty box.
int ShowFlowMessage(int id, UINT icon) { return MessageBoxF("%s", nullptr, MB_OK | icon, FlowMessageText(id)); }

}  // namespace flow
