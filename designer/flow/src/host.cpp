/*
 * Keeps one process-wide host pointer and lends out a model-only fallback while none is set, so
 * Host() works before the shell is wired. SetFlowHost takes no ownership: it swaps the pointer,
 * deletes nothing and returns the old one, null if the fallback was in use, so a caller can put it
 * back.
 */
#include <flow/host.h>

#include <memory>

#include <flow/dazozeroru.h>
#include <flow/icons.h>

namespace flow {

FlowHost::~FlowHost() = default;

namespace {

// The host before the shell installs its own: the model alone, no windows.
class ModelOnlyHost : public FlowHost {
 public:
  HWND MainWindow() override { return nullptr; }
  void ModifiedChanged(Program&) override {}
  void NotifyAllWindows(UIObject*, int, int) override {}
  bool IsOptionOn(unsigned) override { return false; }
  const char* ServerVersionText() override { return ""; }
  Icons* CurrentIcons() override {
    // FromModel gives null when memory runs out; current_ then stays empty and the next call tries
    // again.
    if (!current_) current_.reset(Icons::FromModel(0, 1));
    return current_.get();
  }
  Icons* ObsoleteIcons() override {
    if (!obsolete_) obsolete_.reset(Icons::FromModel(1, 1));
    return obsolete_.get();
  }
  BitmapObject* GetBitmap(const char*) override { return nullptr; }
  void UpdateFinishedState(DazozEroru& block) override {
    if (block.GetModelHandle()) qrbUpdatePBInfo(block.GetModelHandle());
  }
  void ReleaseReferences(DazozEroru&) override {}
  bool EditProperties(DazozEroru&) override { return false; }

 private:
  std::unique_ptr<Icons> current_, obsolete_;
};

ModelOnlyHost& Fallback() {
  static ModelOnlyHost host;
  return host;
}
FlowHost* g_host = nullptr;

}  // namespace

FlowHost& Host() { return g_host ? *g_host : Fallback(); }

FlowHost* SetFlowHost(FlowHost* host) {
  FlowHost* old = g_host;
  g_host = host;
  return old;
}

bool IsFlowHostWired() { return g_host != nullptr; }

}  // namespace flow
