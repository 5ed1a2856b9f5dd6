// The model library's load and unload steps and its library-wide state.
#include <fstream>

#include <owl/module.h>
#include <win/controls.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/user.h>

#include <kx/fault.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/host.h>
#include <kxmodel/messages.h>

#include <kxmodel/clipboard_dialogs.h>
#include <kxmodel/library.h>
#include <modeldlg/genform.h>
#include <modeldlg/vardlg.h>
#include <modeldlg/varpick.h>

namespace {

void SendToWindow(HWND window, UINT message, WPARAM code, LPARAM record) {
  if (window) SendMessageA(window, message, code, record);
}

// Each program's object for the dialog resource module, which stays loaded
// for the life of the process.
void* MakeDialogModule() {
  HINSTANCE inst = ModelDialogModule();
  if (!inst) {
    MessageBoxA(nullptr, "Unable to load application dialog module", "Corvala", MB_ICONSTOP);
    return nullptr;
  }
  winctl::RegisterControlClasses();
  return new TModule("kxdlg.dll", inst);
}

void FreeDialogModule(void* module) { delete static_cast<TModule*>(module); }

struct Library {
  TModule* module = nullptr;
  TQrbClipboard* clipboard = nullptr;
  KXFaultHandlerObj* fault = nullptr;
  TWindow* dialog_parent = nullptr;
  int status = 0;
  int back_types = 0;

  Library() {
    EnsureCatalogue();  // defines the catalogue and sorts the reserved words
    SetModelNotifySender(SendToWindow);
    winctl::RegisterControlClasses();
    SetDialogModuleHooks(MakeDialogModule, FreeDialogModule);
    // The library's dialogs, wired to each other here and nowhere else.
    InstallVariablePicker();
    InstallVariableCommands();
    InstallBlockFormHooks();
    // What the library reaches up for: the editor library's windows and the
    // client library's encoder until a program passes its own host.
    qrbSetModelHost(&StandardModelHost());
    module = new TModule("qrbDLL", GetModuleHandleA("kxmodel"));
    if (!module->Status()) {
      delete module;
      module = nullptr;
      status = -1;
    }
    clipboard = CreateModelClipboard(module);
    fault = new KXFaultHandlerObj();
    SetFaultHandler(fault);
  }
  ~Library() {
    DestroyModelClipboard();
    SetDialogModuleHooks(nullptr, nullptr);
    delete module;
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

// The library is set up when it is loaded.
struct LoadAtStart {
  LoadAtStart() { Lib(); }
} g_load;

}  // namespace

namespace qrblib {

TModule* ModelModule() { return Lib().module; }
int LoadStatus() { return Lib().status; }
TQrbClipboard* Clipboard() { return Lib().clipboard; }
TProgram* ClipboardProgram() { return Lib().clipboard ? Lib().clipboard->Program() : nullptr; }
TProgram* Target(int clipboard) { return clipboard ? ClipboardProgram() : ActiveProgram(); }
TWindow* DialogParent() { return Lib().dialog_parent; }
void SetDialogParent(TWindow* parent) { Lib().dialog_parent = parent; }
int BackTypes() { return Lib().back_types; }
int ToggleBackTypes() {
  Library& l = Lib();
  l.back_types = l.back_types == 1 ? 0 : 1;
  return l.back_types;
}

void LogError(std::ofstream* log, const char* text) {
  if (log) *log << "ERROR: " << text << "\n";
  qrbAppErrorExists = 1;
  qrbClbFailure = 1;
}

}  // namespace qrblib
