// A block's parameter record (the soft objects' KXSoftRecPBV) as the flow
// document's host uses it, kept apart from the model's headers (the two name
// a block handle differently).
#pragma once

class KXModelSDO;

namespace kxshell::blockrec {

// What the record asks of the designer's block.
class BlockAccess {
 public:
  virtual ~BlockAccess() = default;
  virtual const char* Description() = 0;
  virtual void SetDescription(const char* text) = 0;
  virtual bool StubShown(int output) = 0;
};

// The id of the block type's property-record definition.
int RecordIdOfType(int type);
// 1 when every output passes, 0 otherwise (the model keeps the result).
int UpdateFinishedState(BlockAccess& block, void* handle, int type);
void ReleaseReferences(BlockAccess& block, void* handle, int type);
// True when the property sheet closed with OK. A record that cannot be read
// or shown is reported in a message box and leaves the block as it was.
bool EditProperties(BlockAccess& block, void* handle, int type);
// The same over the given model parameter exports.
bool EditProperties(BlockAccess& block, void* handle, int type, KXModelSDO& model);

}  // namespace kxshell::blockrec
