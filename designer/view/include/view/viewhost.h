// What the page views need of the designer's frame above them. The view
// library answers everything it can itself (status texts go to the status
// line, changes reach every open document window); the shell installs a host
// for the rest at start-up (command states, opening a page's window, the
// printable page size).
#pragma once
#include <windows.h>

namespace flow {
class Page;
class UIObject;
}  // namespace flow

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

ViewHost& Host();
ViewHost* SetViewHost(ViewHost* host);
bool IsViewHostWired();

// UIMDIFrame::NotifyAllWindows: every open document window's panes follow
// the change of the object.
void NotifyAllWindows(flow::UIObject* object, int action, int detail);

}  // namespace kxview
