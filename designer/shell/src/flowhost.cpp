// The flow document's host.
#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <kx/named.h>
#include <view/viewhost.h>

#include <memory>

#include "blockrecord.h"
#include "flowhost.h"

namespace kxshell::flowhost {

namespace {

// Answers the flow document's questions from the shell. Install builds one host and registers it;
// its calls then go to the functions in Parts, to the icon sets and bitmaps held here, or through
// a short-lived Block adapter to the blockrec functions. An empty Parts function is allowed and
// gives null, false, an empty text or no action.
class Block : public blockrec::BlockAccess {
 public:
  explicit Block(flow::DazozEroru& b) : block_(b) {}
  const char* Description() override { return block_.GetDescription(); }
  void SetDescription(const char* text) override { block_.SetDescription(text); }
  bool StubShown(int n) override {
    // The index is checked at both ends, so -1 or one past the last goto answers false.
    flow::GotoBlock* gb = n >= 0 && n < int(block_.GotoBlocks().size()) ? block_.GotoBlockAt(n) : nullptr;
    return gb && gb->shown;
  }

 private:
  flow::DazozEroru& block_;
};

class ShellFlowHost : public flow::FlowHost {
 public:
  ShellFlowHost(const Parts& parts, int serverVersionOk)
      : parts_(parts), current_(flow::Icons::FromModel(0, serverVersionOk)), obsolete_(flow::Icons::FromModel(1, 0)) {}
  HWND MainWindow() override { return parts_.mainWindow ? parts_.mainWindow() : nullptr; }
  void ModifiedChanged(flow::Program&) override {
    if (parts_.modifiedChanged) parts_.modifiedChanged();
  }
  void NotifyAllWindows(flow::UIObject* object, int action, int flags) override {
    kxview::NotifyAllWindows(object, action, flags);
  }
  bool IsOptionOn(unsigned bit) override { return parts_.isOptionOn && parts_.isOptionOn(bit); }
  const char* ServerVersionText() override {
    // The text is kept in a member because the caller gets a bare pointer; the next call replaces
    // it.
    version_ = parts_.serverVersion ? parts_.serverVersion() : std::string();
    return version_.c_str();
  }
  flow::Icons* CurrentIcons() override { return current_.get(); }
  flow::Icons* ObsoleteIcons() override { return obsolete_.get(); }
  BitmapObject* GetBitmap(const char* name) override { return name ? bitmaps_.Get(name) : nullptr; }
  void UpdateFinishedState(flow::DazozEroru& block) override {
    // The record functions work by model handle, so a block without one is left alone here and in
    // the next two methods.
    if (!block.GetModelHandle()) return;
    Block b(block);
    blockrec::UpdateFinishedState(b, block.GetModelHandle(), block.GetType());
  }
  void ReleaseReferences(flow::DazozEroru& block) override {
    if (!block.GetModelHandle()) return;
    Block b(block);
    blockrec::ReleaseReferences(b, block.GetModelHandle(), block.GetType());
  }
  bool EditProperties(flow::DazozEroru& block) override {
    if (!block.GetModelHandle()) return false;
    Block b(block);
    return blockrec::EditProperties(b, block.GetModelHandle(), block.GetType());
  }

 private:
  Parts parts_;
  std::unique_ptr<flow::Icons> current_, obsolete_;
  Bitmaps bitmaps_;
  std::string version_;
};

std::unique_ptr<ShellFlowHost> g_host;

}  // namespace

void Install(const Parts& parts, int serverVersionOk) {
  g_host = std::make_unique<ShellFlowHost>(parts, serverVersionOk);
  // The document gets a bare pointer while g_host owns the object, so the host must live until
  // Remove.
  flow::SetFlowHost(g_host.get());
}

void Remove() {
  if (!g_host) return;
  // Unregistered before it is deleted, so no pointer to a dead host stays behind.
  flow::SetFlowHost(nullptr);
  g_host.reset();
}

}  // namespace kxshell::flowhost
