/*
 * Keeps one process-wide pointer to the clipboard services and falls back to a local host that
 * finds and pastes nothing, so callers of Services() need no null check. SetClipHost() returns the
 * former pointer, which a caller passes back later to restore it.
 */
#include <clip/cliphost.h>

#include <flow/program.h>

namespace clip {

ClipHost::~ClipHost() = default;

namespace {

// A designer without a server: the clipboard holds blocks and notes only.
class LocalClipHost : public ClipHost {
 public:
  bool IsClipboardFromCurrentApp(const flow::Program& target, int source_id) override {
    return source_id != -1 && const_cast<flow::Program&>(target).GetId() == source_id;
  }
  bool FindClipboardItem(int, int, const char*) override { return false; }
  bool IsItemIdUsed(int, int) override { return false; }
  bool IsItemSymbol(const char*, int, int) override { return false; }
  void CopyItemsToClipboard(flow::DazozEroru&) override {}
  void CopyImportToClipboard(const char*) override {}
  void AddItemRefs(flow::DazozEroru&) override {}
  int ApplicationId(const flow::Program& program) override { return program.app.appprofid; }
  int PasteItems(TIListImp<TClipInfo>&) override { return 0; }
  void SetBlocksOnClipboard() override {}
};

LocalClipHost& Local() {
  static LocalClipHost host;
  return host;
}
ClipHost* g_host = nullptr;

}  // namespace

ClipHost& Services() { return g_host ? *g_host : Local(); }

// The host is only stored, not deleted here, so it must stay alive until another pointer, or null,
// replaces it.
ClipHost* SetClipHost(ClipHost* host) {
  ClipHost* old = g_host;
  g_host = host;
  return old;
}

bool IsClipHostWired() { return g_host != nullptr; }

}  // namespace clip
