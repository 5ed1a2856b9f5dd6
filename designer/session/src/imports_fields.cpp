// A block's list field through its values record.
#include "imports_fields.h"

#include <shell/wiring.h>
#include <softdlg/pbvrec.h>
#include <softdlg/softrec.h>

#include <string>

namespace kxsession {

namespace {

// The record reads the description through the view; nothing is written.
class ReadOnlyView : public KXBlockView {
 public:
  explicit ReadOnlyView(const char* description) : text_(description ? description : "") {}
  const char* GetDescription() override { return text_.c_str(); }
  void SetDescription(const char*) override {}
  BOOL IsOutputStubVisible(int) override { return TRUE; }

 private:
  std::string text_;
};

}  // namespace

long ReadBlockListField(void* handle, int type, std::uint16_t record, std::uint16_t field, bool int16,
                        const char* description, long fallback) {
  if (!handle || !KXSoftObj::GetWinApp()) return fallback;
  try {
    ReadOnlyView view(description);
    KXSoftRecPBV rec(record, &view, static_cast<qrbHandleType*>(handle), type, &kxshell::ModelSDO());
    KXFieldValue value(field, &rec);
    return int16 ? static_cast<long>(value.GetInt16()) : value.GetInt32();
  } catch (...) {
    // A record the definitions do not describe: the block names nothing.
    return fallback;
  }
}

}  // namespace kxsession
