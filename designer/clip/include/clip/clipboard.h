// The designer's clipboard: one hidden program over the model's clipboard
// program. Copying puts designer twins of the copied blocks, pages, gotos
// and notes into it while the model copies their meaning; pasting lets the
// model paste first, then builds the designer's objects in the target for
// what the model pasted, under the names the model gives them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <flow/program.h>

namespace flow {
class DazozEroru;
class KXTextUI;
class UIObject;
}  // namespace flow

namespace clip {

// The view a paste selects its objects in (the page view).
class PasteView {
 public:
  virtual ~PasteView();
  virtual void SelectPasted(flow::UIObject* object) = 0;
  // The imports and restriction lists of the clipboard go into the target
  // application, after its items and before the blocks that name them.
  virtual void PasteLinks() {}
};

// The library file of a page a block calls: the called name with its
// extension (after the last '.') replaced by ".RLL", or ".RLL" appended.
std::string LibraryFileOf(const char* called);

class ClipboardProgram : public flow::Program {
 public:
  static constexpr const char* kPageName = "Clipboard";

  ClipboardProgram();
  ~ClipboardProgram() override;

  // 0, or the first error of the model's copy.
  int CopyBlocks(const std::vector<flow::DazozEroru*>& blocks, flow::Page* page);
  int CopyTextNotes(const std::vector<flow::KXTextUI*>& notes, flow::Page* page, int after_blocks);
  int CopyPage(flow::Page* page, flow::Page* from);
  int CopyGotos(flow::Page* page);
  // The target program is the page's program and current in the model.
  int Paste(flow::Page* page, PasteView* view);
  int PastePage(flow::Page* target, const char* clip_page, flow::Page* paste_page,
                std::vector<flow::DazozEroru*>& pasted);
  int PasteTextNotes(flow::Page* page, PasteView* view);
  int Clear();

  // Nothing to paste: no copy made, or a clipboard page without blocks and
  // notes.
  bool IsEmpty() const;
  // The refusal of a paste into the page before anything changes: the
  // message box text, or "" when the paste may go on.
  std::string PasteRefusal(const flow::Page& page) const;

  flow::Page* ClipPage() const { return clip_page_; }
  std::int32_t source_id = -1;
  std::int32_t paste_x = 0, paste_y = 0;
  std::int32_t top = 0, left = 0;
  std::int16_t end_block = 0;

 private:
  void TakeCorner(int x, int y, bool& first);
  void ImportLibraryOf(const char* called);
  // The block made in the target for the clipboard's block b.
  flow::DazozEroru* MakePasted(flow::Page* target, flow::DazozEroru* b, const char* name, int x, int y);
  flow::Page* clip_page_ = nullptr;
  // Block information the clipboard's blocks point at.
  std::vector<std::unique_ptr<DazozEroruInfo>> infos_;
  flow::Program* source_ = nullptr;
};

// The paste of the page view: the clipboard's name clashes in the target are
// asked (cancel: 2, nothing pasted), then the blocks and the notes are
// pasted at the paste position. 0 on success, else the model's error.
int PasteFromClipboard(ClipboardProgram& clipboard, flow::Page* page, PasteView* view);

// Tells the user that the model refused a copy or a paste: the model's
// message of the error, or its number when it has none.
void ReportClipboardFailure(int rc);

}  // namespace clip
