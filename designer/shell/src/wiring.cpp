// The services the libraries below the designer leave to it, installed at
// start-up and removed at shutdown.
#include <kx/bitmap.h>
#include <kx/fault.h>
#include <kx/imagelist.h>
#include <kx/records.h>
#include <kx/uihost.h>
#include <kxbuf/printstate.h>
#include <kxdesk_ids.h>
#include <shell/uiapp.h>
#include <shell/session.h>
#include <shell/wiring.h>
#include <view/viewhost.h>

#include <string>

#include "framehost.h"
#include "modelcalls.h"

namespace kxshell {

namespace {

HWND MainWindow() {
  // Looked up at each call: the libraries are wired before the frame is made, so a handle taken
  // then would be null for good.
  UIApp* app = UIApp::Current();
  UIMDIFrame* frame = app ? app->GetMainFrame() : nullptr;
  return frame ? frame->HWindow : nullptr;
}

void StatusText(const char* text, BOOL urgent) {
  UIApp* app = UIApp::Current();
  if (UIMDIFrame* frame = app ? app->GetMainFrame() : nullptr) frame->SetStatusText(text, urgent != 0);
}

HWND ActiveWindow() { return ::GetActiveWindow(); }

// Where a print went, on the status line.
void PrintedTo(HWND, const char* output) {
  if (!output || !*output) return;
  StatusText((std::string("Printed to ") + output).c_str(), TRUE);
}

// The load/save question: the dialog "QEMBA_LS_MSG".
struct LoadSaveState {
  WORD* warnMode;
  const char* message;
};

INT_PTR CALLBACK LoadSaveProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored the pointer, since a dialog gets messages before that one;
  // hence the test in the check box branch.
  auto* s = reinterpret_cast<LoadSaveState*>(::GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<LoadSaveState*>(lp);
      ::SetWindowLongPtrA(dlg, DWLP_USER, lp);
      *s->warnMode = 0;
      ::SetDlgItemTextA(dlg, IDC_LSMSG_TEXT, s->message);
      ::CheckDlgButton(dlg, IDC_LSMSG_NOWARN, BST_UNCHECKED);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDC_LSMSG_NOWARN:
          // The answer starts at 0 with the box clear, so flipping it per click keeps both in
          // step: one click gives 1, a second gives 0 again.
          if (s) *s->warnMode = *s->warnMode == 0 ? 1 : 0;
          return TRUE;
        case IDOK:
          ::EndDialog(dlg, 1);
          return TRUE;
        case IDCANCEL:
          ::EndDialog(dlg, 2);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      ::EndDialog(dlg, 2);
      return TRUE;
    default:
      return FALSE;
  }
}

class LoadSaveDialog : public KXLoadSavePrompt {
 public:
  int Ask(WORD* pWarnMode, const char* pszMessage) override {
    WORD scratch = 0;
    // The state lives on this stack frame, which is enough because the dialog is modal. A caller
    // with no warn pointer has its answer put in scratch and dropped.
    LoadSaveState s{pWarnMode ? pWarnMode : &scratch, pszMessage ? pszMessage : ""};
    INT_PTR r = ::DialogBoxParamA(::GetModuleHandleA(nullptr), "QEMBA_LS_MSG", nullptr, LoadSaveProc,
                                  reinterpret_cast<LPARAM>(&s));
    // A dialog that could not be made returns neither 1 nor 2 and counts as cancelled.
    return r == 1 ? 1 : 2;
  }
};

LoadSaveDialog& LoadSavePrompt() {
  // Static, so the address given to SetLoadSavePrompt outlasts WireLibraries.
  static LoadSaveDialog prompt;
  return prompt;
}

// The soft objects' access to block parameters, over the qrbSDO exports.
void* Plain(qrbHandleType* block) { return block; }

class ModelSDOExports : public KXModelSDO {
 public:
  int GetSymbolOffset(int type, const char* name) override { return model::SdoSymbolOffset(type, name); }
  char GetSymbolType(int type, const char* name) override { return model::SdoSymbolType(type, name); }
  KXParamMem GetSymbolPtr(int type, const char* name, qrbHandleType* block, int offset) override {
    return Mem(model::SdoSymbolPtr(type, name, Plain(block), offset), type, name);
  }
  KXParamMem AllocateMem(int type, const char* name, qrbHandleType* block, int offset) override {
    return Mem(model::SdoAllocateMem(type, name, Plain(block), offset), type, name);
  }
  // The model owns the value buffers: AllocateMem frees the one it replaces,
  // so an old buffer handed back here is not freed a second time.
  void FreeMem(void*) override {}
  const char* GetOutputDataName(int type, int n, qrbHandleType* block) override {
    return model::SdoOutputName(type, n, Plain(block));
  }
  const char* GetOutputDataConnection(int type, int n, qrbHandleType* block) override {
    return model::SdoOutputConnection(type, n, Plain(block));
  }
  short IsOutputOptionalApplicable(int type, qrbHandleType* block, const char* label) override {
    return short(model::SdoOutputApplicable(type, Plain(block), label));
  }
  void SetIconFinished(qrbHandleType* block, int finished) override {
    model::SdoSetIconFinished(Plain(block), finished);
  }

 private:
  static KXParamMem Mem(void* p, int type, const char* name) {
    KXParamMem m;
    m.pData = p;
    // A null address is given size 0, so nobody reads a length that has no memory behind it.
    m.nSize = p ? model::SdoValueSize(type, name) : 0;
    return m;
  }
};

}  // namespace

KXModelSDO& ModelSDO() {
  static ModelSDOExports sdo;
  return sdo;
}

bool WireLibraries(UIApp& app) {
  // The result is kept, not returned at once, so the other hosts are wired even if the model's
  // editors fail; the caller gets false at the end.
  const bool modelWired = model::InstallEditorsAndEncoder(nullptr);
  kxui::Host host;
  host.mainWindow = MainWindow;
  host.setStatusText = StatusText;
  host.bitmapModule = app.BitmapModule();
  kxui::SetHost(host);
  KXSetBitmapResourceInstance(app.BitmapModule());
  KXImageList::m_hResourceInstance = app.BitmapModule();
  KXSetActiveWindowSource(ActiveWindow);
  SetLoadSavePrompt(&LoadSavePrompt());
  kxbuf::PrintState::SetJobNotice(PrintedTo);
  framehost::Parts frame;
  // The callbacks hold a reference to the application, so UnwireLibraries has to run before it
  // goes; the destructor sees to that.
  frame.frame = [&app] { return app.GetMainFrame(); };
  // The voice and fax items go through the clipboard's host with the
  // answers to their clashes; the imports and used lists through the
  // session manager.
  frame.pasteLinks = [&app] {
    if (app.Session()) app.Session()->PasteClipboardLinks();
  };
  framehost::Install(frame);
  // Asks the page views themselves whether the installation reached them. Without the host
  // start-up stops here, and InitInstance returns kExitWiring.
  if (!kxview::IsFrameHostWired()) {
    ::MessageBoxA(nullptr, "The page views have no frame to drag, paste and open menus through.", "Error",
                  MB_OK | MB_ICONSTOP);
    return false;
  }
  return modelWired;
}

void UnwireLibraries() {
  // Takes back each service WireLibraries set, in the same order. A service added there needs its
  // line here, or a library could keep a pointer into an application that is gone. The destructor
  // calls this even when InitInstance was not run, so the removals have to bear having nothing
  // installed.
  model::RemoveEditorsAndEncoder();
  kxui::SetHost(kxui::Host{});
  KXSetBitmapResourceInstance(nullptr);
  KXImageList::m_hResourceInstance = nullptr;
  KXSetActiveWindowSource(nullptr);
  SetLoadSavePrompt(nullptr);
  kxbuf::PrintState::SetJobNotice(nullptr);
  framehost::Remove();
}

}  // namespace kxshell
