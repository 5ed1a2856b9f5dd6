#include "blockformprobe.h"

#include <shell/wiring.h>
#include <softdlg/host.h>

#include "blockrecord.h"

namespace blockformprobe {

namespace {

class Access : public kxshell::blockrec::BlockAccess {
 public:
  explicit Access(std::string& d) : description_(d) {}
  // The pointer leads into the caller's string, so a later SetDescription can invalidate it.
  const char* Description() override { return description_.c_str(); }
  // A null text clears the description, because a std::string cannot be assigned from a null
  // pointer.
  void SetDescription(const char* text) override { description_ = text ? text : ""; }
  bool StubShown(int) override { return true; }

 private:
  std::string& description_;
};

// The model's own exports, but as a model that holds no value for any field
// and gives no buffer for one.
class NoBuffers : public KXModelSDO {
 public:
  explicit NoBuffers(KXModelSDO& m) : m_(m) {}
  int GetSymbolOffset(int t, const char* n) override { return m_.GetSymbolOffset(t, n); }
  char GetSymbolType(int t, const char* n) override { return m_.GetSymbolType(t, n); }
  KXParamMem GetSymbolPtr(int, const char*, qrbHandleType*, int) override { return KXParamMem{}; }
  KXParamMem AllocateMem(int, const char*, qrbHandleType*, int) override { return KXParamMem{}; }
  // Still forwarded, although AllocateMem here never hands out memory.
  void FreeMem(void* p) override { m_.FreeMem(p); }
  const char* GetOutputDataName(int t, int n, qrbHandleType* b) override { return m_.GetOutputDataName(t, n, b); }
  const char* GetOutputDataConnection(int t, int n, qrbHandleType* b) override {
    return m_.GetOutputDataConnection(t, n, b);
  }
  short IsOutputOptionalApplicable(int t, qrbHandleType* b, const char* l) override {
    return m_.IsOutputOptionalApplicable(t, b, l);
  }
  void SetIconFinished(qrbHandleType* b, int f) override { m_.SetIconFinished(b, f); }

 private:
  KXModelSDO& m_;
};

}  // namespace

bool EditWithoutValueBuffers(void* handle, int type, std::string& description) {
  Access access(description);
  NoBuffers model(kxshell::ModelSDO());
  return kxshell::blockrec::EditProperties(access, handle, type, model);
}

}  // namespace blockformprobe
