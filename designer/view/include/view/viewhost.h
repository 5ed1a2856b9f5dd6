// What the page views need of the designer's frame above them. The view
// library answers everything it can itself (status texts go to the status
// line, changes reach every open document window); the shell installs a host
// for the rest at start-up (command states, opening a page's window, the
// printable page size).
#pragma once
#include <windows.h>

#include <string>

namespace flow {
class DazozEroru;
class DazozEroruIcon;
class Page;
class Program;
class UIObject;
}  // namespace flow
namespace clip {
class ClipboardProgram;
}
class ObjectChild;
class Fonts;
struct TClipInfo;
template <class T>
class TIListImp;

namespace kxview {

class ViewHost {
 public:
  virtual ~ViewHost();
  // UIMDIFrame::SetStatusText: on the status line, urgent at level 3 (null
  // clears it).
  virtual void SetStatusText(const char* text, bool urgent);
  // KXWinApp::RefreshCommands.
  virtual void RefreshCommands() {}
  // Makes an open window on the page current, or opens one; false when no
  // window could show it.
  virtual bool ShowPage(flow::Page* page);
  // The printable page size in page units, when the frame knows it (the
  // print view computes it otherwise; query: ask the printer afresh).
  virtual bool PrintablePageSize(int& width, int& height, int query);
};

// What the page views' mouse needs of the main frame: the one image drag the
// palette uses too, the context menus, the name dialog of a new block, the
// clipboard and the parts of a paste the session manager does. The shell
// installs one at start-up and refuses to start without it.
class FrameHost {
 public:
  virtual ~FrameHost();
  // KXMainFrame::BeginDrag with the image of a block of this type (the
  // frame's scaled block images), at the screen point, mode 1; false when
  // no image drag could start.
  virtual bool BeginBlockDrag(int blockType, POINT screen) = 0;
  // KXMainFrame::DragMove: the image follows the point (the pane scrolls
  // toward it outside any page view).
  virtual void DragMove(UINT keys, POINT screen, ObjectChild* pane) = 0;
  // KXMainFrame::EndDrag: the image goes and the page view under the point
  // gets UM_PALETTE_DROP.
  virtual void EndDrag(POINT screen, bool quiet) = 0;
  // KXInTabWnd::SetDragging (false) on the tabbed block palette, if any.
  virtual void ClearPaletteDragging() = 0;
  // The block's context menu (null: the application's) at the screen
  // point, owned by the main frame, tracked with the right button.
  virtual void TrackContextMenu(flow::DazozEroru* block, POINT screen) = 0;
  // TNamePBDialog: 1 with the name, 0 cancelled, -1 the dialog could not be
  // made.
  virtual int AskBlockName(const char* caption, std::string& name) = 0;
  // The designer's clipboard program (null when none was made).
  virtual clip::ClipboardProgram* Clipboard() = 0;
  // KXWinApp::PasteImports and PasteResPermLists, before the blocks are
  // pasted (the voice and fax items go just before, through the
  // clipboard's host with the answers to their clashes).
  virtual void PasteClipboardItems() = 0;
  // The palette window's application (null: none).
  virtual void SetPaletteProgram(flow::Program* program) = 0;
};

ViewHost& Host();
ViewHost* SetViewHost(ViewHost* host);
bool IsViewHostWired();
// The installed frame host, or null.
FrameHost* Frame();
FrameHost* SetFrameHost(FrameHost* host);
bool IsFrameHostWired();

// The designer's one set of named fonts, which the user's settings and the
// default note font fill: the shell installs its set at start-up (null
// takes it away again); until then the views use the built-in table's.
void UseFonts(Fonts* fonts);

// UIMDIFrame::NotifyAllWindows: every open document window's panes follow
// the change of the object.
void NotifyAllWindows(flow::UIObject* object, int action, int detail);

}  // namespace kxview
