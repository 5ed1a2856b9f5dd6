// A block's property form opened through the shell's block-record path over
// model exports of the test's choosing, kept apart from the model's headers
// (the model's and the soft objects' headers name a block handle
// differently).
#pragma once
#include <string>

namespace blockformprobe {
// Opens the form of the block (its model handle and type) as Block
// Properties does, over the model's exports except that no field has a
// value and none is given a buffer; true when the form closed with OK. The
// description the form read and wrote stays in `description`.
bool EditWithoutValueBuffers(void* handle, int type, std::string& description);
}  // namespace blockformprobe
