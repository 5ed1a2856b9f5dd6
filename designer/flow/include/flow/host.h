// What the flow document needs of the designer above it: the main window, the
// window titles and command states after a change of the modified flag, the
// views, the option bits, the server version, the two icon sets and the
// block records of the soft-data layer. The shell installs its host at
// start-up; until then a host that only talks to the model stands in (no
// windows, the icon sets loaded from the model's palette tables).
#pragma once
#include <windows.h>

#include <kxmodel/qrb.h>

class BitmapObject;

namespace flow {

class Program;
class UIObject;
class DazozEroru;
class Icons;

class FlowHost {
 public:
  virtual ~FlowHost();
  // The designer's main window (message target), or null.
  virtual HWND MainWindow() = 0;
  // The modified flag of the program changed: retitle its windows and
  // recompute the command states.
  virtual void ModifiedChanged(Program& program) = 0;
  // UIMDIFrame::NotifyAllWindows (object, action, flags).
  virtual void NotifyAllWindows(UIObject* object, int action, int flags) = 0;
  // UIApp::IsOptionOn (bit); bit 1 is Smart Routing.
  virtual bool IsOptionOn(unsigned bit) = 0;
  // The session's server version text; empty without a server.
  virtual const char* ServerVersionText() = 0;
  // The current and the obsolete icon sets of the application object.
  virtual Icons* CurrentIcons() = 0;
  virtual Icons* ObsoleteIcons() = 0;
  // The named bitmap of the process-wide bitmap list, or null.
  virtual BitmapObject* GetBitmap(const char* name) = 0;
  // The block's parameter record: the finished state, releasing its item and
  // list references, and its property sheet (true: closed with OK).
  virtual void UpdateFinishedState(DazozEroru& block) = 0;
  virtual void ReleaseReferences(DazozEroru& block) = 0;
  virtual bool EditProperties(DazozEroru& block) = 0;
};

// The installed host (never null: the model-only host until one is set).
FlowHost& Host();
// Installs a host; null restores the model-only one. Returns the previous.
FlowHost* SetFlowHost(FlowHost* host);
// Whether a host other than the model-only one is installed.
bool IsFlowHostWired();

}  // namespace flow
