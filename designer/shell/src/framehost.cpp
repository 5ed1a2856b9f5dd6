// The page views' frame host over the main frame and its companion.
#include <clip/clipboard.h>
#include <flow/dazozeroru.h>
#include <flow/program.h>
#include <kx/imagelist.h>
#include <shell/commands.h>
#include <shell/dialogs.h>
#include <shell/frame.h>
#include <shell/palette.h>
#include <shell/editmdi.h>
#include <view/editchild.h>
#include <view/viewhost.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framehost.h"
#include "modelcalls.h"

namespace kxshell::framehost {

namespace {

// The model's status bit of an output that applies to the block as its
// values stand.
constexpr unsigned kOutputApplies = 0x1000;

// Collects the block's outputs in GotoBlocks order, each with its label, its stub state and
// whether it applies. A block without a model handle has nothing to ask, so all its outputs count
// as applicable. Otherwise the status must carry the 0x1000 bit: 0x1002 gives true, 0x0002 gives
// false.
KXBlockOutputs OutputsOf(flow::DazozEroru& block) {
  KXBlockOutputs out;
  void* handle = block.GetModelHandle();
  // The program is made active before the loop asks the model about any output.
  if (flow::Program* program = block.GetProgram()) program->Activate();
  for (flow::GotoBlock* gb : block.GotoBlocks()) {
    KXBlockOutputs::Output o;
    o.label = gb->GetLabel();
    o.stubShown = gb->shown;
    o.applicable = !handle || (model::SdoOutputApplicable(block.GetType(), handle, o.label.c_str()) & kOutputApplies);
    out.outputs.push_back(std::move(o));
  }
  return out;
}

// Opens the menu with its commands' states at the point; its choice goes to
// the owner as a command.
template <class Menu>
void Track(Menu& menu, POINT screen, HWND owner) {
  menu.CreatePopup();
  menu.Build();
  // The states can only be set once Build has made the items, and must be set before TrackPopup
  // shows them.
  menu.UpdateCommands();
  menu.TrackPopup(TPM_RIGHTBUTTON, screen.x, screen.y, owner);
}

}  // namespace

// Every refusal returns before the popup is touched, so the caller can still use it as it was. The
// selection must be a single object whose class is exactly kDazozEroruClass, which is what permits
// the static_cast.
bool BuildSelectedOutputsMenu(HMENU popup, UIMDIFrame& frame) {
  EditMDI* w = frame.ActiveEditMDI();
  EditChild* view = w ? w->ActivePageChild() : nullptr;
  if (!view || view->Selection().Count() != 1) return false;
  flow::UIObject* first = view->Selection().First();
  if (!first || first->isA() != flow::kDazozEroruClass) return false;
  // Declared before the menu, which is given its address, so that it outlives the menu.
  const KXBlockOutputs outputs = OutputsOf(*static_cast<flow::DazozEroru*>(first));
  KXGotoMenu menu(&outputs);
  menu.Attach(popup);
  menu.Build();
  // The popup belongs to the caller, so it is let go before the menu object is destroyed.
  menu.Detach();
  return true;
}

namespace {

// Looks up the frame through parts_.frame on each call instead of keeping the pointer, since the
// frame may not exist yet or may be gone; the calls then do nothing or return false or null. The
// one resource it owns is image_, held from BeginBlockDrag to EndDrag and released at the latest
// by the destructor.
class ShellFrameHost : public kxview::FrameHost {
 public:
  explicit ShellFrameHost(const Parts& parts) : parts_(parts) {}
  ~ShellFrameHost() override { DropImage(); }

  bool BeginBlockDrag(int blockType, POINT screen) override {
    KXMainFrame* companion = Companion();
    KXImageList* scaled = PaletteImageList();
    if (!companion || !scaled || !scaled->m_hImageList) return false;
    const int index = PaletteImageOfType(blockType);
    const int count = ImageList_GetImageCount(scaled->m_hImageList);
    if (index < 0 || index >= count) return false;
    // The frame drags the first image of the list it is given: a copy of
    // the scaled list that keeps only this block's image and mask.
    DropImage();
    image_ = ImageList_Duplicate(scaled->m_hImageList);
    if (!image_) return false;
    // Runs from the end because a removal shifts the later images down. With count 4 and index 1
    // it removes 3, 2 and 0, and the block's image ends up as image 0.
    for (int i = count - 1; i >= 0; --i)
      if (i != index) ImageList_Remove(image_, i);
    companion->BeginDrag(image_, screen.x, screen.y, nullptr, nullptr, 1);
    return true;
  }
  void DragMove(UINT keys, POINT screen, ObjectChild* pane) override {
    if (KXMainFrame* companion = Companion()) companion->DragMove(keys, screen.x, screen.y, pane);
  }
  void EndDrag(POINT screen, bool quiet) override {
    if (KXMainFrame* companion = Companion()) companion->EndDrag(screen.x, screen.y, quiet ? TRUE : FALSE);
    // The list is destroyed only after the companion has ended the drag that was given it. This
    // also runs when the companion is gone, so the image is not leaked.
    DropImage();
  }
  void ClearPaletteDragging() override {
    KXMainFrame* companion = Companion();
    if (KXInTabWnd* tabs = companion ? companion->GetInTabWnd() : nullptr) tabs->SetDragging(FALSE);
  }
  void TrackContextMenu(flow::DazozEroru* block, POINT screen) override {
    UIMDIFrame* frame = Frame();
    if (!frame || !frame->HWindow) return;
    if (block) {
      const KXBlockOutputs outputs = OutputsOf(*block);
      KXPBCtxtMenu menu(&outputs);
      Track(menu, screen, frame->HWindow);
    } else {
      KXUserAppCtxtMenu menu;
      Track(menu, screen, frame->HWindow);
    }
  }
  // Returns 1 when the dialog is confirmed, 0 when it is not, and -1 when it could not run because
  // its template was not found. The name is written only on 1. The dialog edits a fixed buffer, so
  // a longer starting name is cut to kBufferSize characters.
  int AskBlockName(const char* caption, std::string& name) override {
    char buffer[TNamePBDialog::kBufferSize + 1] = {};
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    TNamePBDialog dlg(Frame(), buffer, caption ? caption : "", false);
    const int result = int(dlg.Execute());
    if (result == -1 && !dlg.TemplateFound()) return -1;
    if (result != IDOK) return 0;
    name = buffer;
    return 1;
  }
  clip::ClipboardProgram* Clipboard() override {
    UIMDIFrame* frame = Frame();
    return frame ? frame->Clipboard() : nullptr;
  }
  void PasteClipboardItems() override {
    if (parts_.pasteLinks) parts_.pasteLinks();
  }
  void SetPaletteProgram(flow::Program* program) override {
    UIMDIFrame* frame = Frame();
    if (PaletteMDI* palette = frame ? frame->BlockPalette() : nullptr) palette->SetProgram(program);
  }

 private:
  UIMDIFrame* Frame() const { return parts_.frame ? parts_.frame() : nullptr; }
  KXMainFrame* Companion() const {
    UIMDIFrame* frame = Frame();
    return frame ? frame->Companion() : nullptr;
  }
  void DropImage() {
    if (image_) ImageList_Destroy(image_);
    image_ = nullptr;
  }

  Parts parts_;
  HIMAGELIST image_ = nullptr;  // the block's image while it is dragged
};

std::unique_ptr<ShellFrameHost> g_host;

}  // namespace

void Install(const Parts& parts) {
  g_host = std::make_unique<ShellFrameHost>(parts);
  kxview::SetFrameHost(g_host.get());
}

void Remove() {
  if (!g_host) return;
  // The views' pointer is cleared before the host is freed, so they are not left with a dangling
  // one.
  kxview::SetFrameHost(nullptr);
  g_host.reset();
}

}  // namespace kxshell::framehost
