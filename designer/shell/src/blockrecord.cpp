// A block's parameter record.
#include <shell/wiring.h>
#include <softdlg/pbvrec.h>
#include <softdlg/softbase.h>

#include "blockrecord.h"

namespace kxshell::blockrec {

namespace {

class View : public KXBlockView {
 public:
  explicit View(BlockAccess& b) : block_(b) {}
  const char* GetDescription() override { return block_.Description(); }
  void SetDescription(const char* text) override { block_.SetDescription(text); }
  BOOL IsOutputStubVisible(int n) override { return block_.StubShown(n) ? TRUE : FALSE; }

 private:
  BlockAccess& block_;
};

struct Record {
  Record(BlockAccess& b, void* handle, int type, KXModelSDO& model = ModelSDO())
      : view(b), rec(WORD(RecordIdOfType(type)), &view, static_cast<qrbHandleType*>(handle), type, &model) {}
  View view;
  KXSoftRecPBV rec;
};

}  // namespace

int RecordIdOfType(int type) {
  static const struct {
    int type, record;
  } table[] = {{393, 23002}, {394, 23007}, {395, 23012}, {396, 23022}, {397, 23009}, {398, 23016}, {399, 23017},
               {400, 23019}, {401, 23023}, {402, 23001}, {403, 23005}, {404, 23020}, {405, 23003}, {406, 23006},
               {407, 23018}, {408, 23014}, {142, 23013}, {409, 23015}, {410, 23008}, {411, 23010}, {412, 23011},
               {413, 23004}, {414, 23021}, {415, 23025}, {416, 23026}};
  for (const auto& row : table)
    if (row.type == type) return row.record;
  return 23027;
}

int UpdateFinishedState(BlockAccess& block, void* handle, int type) {
  // A field the record cannot read (no value for it yet) leaves the block
  // unfinished; it never ends the designer.
  try {
    Record r(block, handle, type);
    return r.rec.UpdateFinishedState();
  } catch (const KXSoftError&) {
    ModelSDO().SetIconFinished(static_cast<qrbHandleType*>(handle), 0);
    return 0;
  }
}

void ReleaseReferences(BlockAccess& block, void* handle, int type) {
  try {
    Record r(block, handle, type);
    r.rec.ReleaseItemRefs();
    r.rec.ReleaseResPermRefs();
  } catch (const KXSoftError&) {
    // Nothing held that could be read: nothing to give back.
  }
}

bool EditProperties(BlockAccess& block, void* handle, int type) {
  return EditProperties(block, handle, type, ModelSDO());
}

bool EditProperties(BlockAccess& block, void* handle, int type, KXModelSDO& model) {
  // A form that cannot be read or shown ends the command, never the
  // designer: the user is told, and the block keeps what it had.
  try {
    Record r(block, handle, type, model);
    return r.rec.EditProperties() == 1;
  } catch (KXException& e) {
    if (!e.IsMsgShown()) e.ShowMessage();
    return false;
  }
}

}  // namespace kxshell::blockrec
