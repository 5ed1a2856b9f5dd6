// The File commands' program-file side: an application's program file
// shown in a window and saved from one.
#include <corvala/paths.h>
#include <flow/program.h>
#include <flow/progfile.h>
#include <kxdesk_ids.h>
#include <shell/dialogs.h>
#include <shell/frame.h>
#include <shell/framecmds.h>
#include <view/editchild.h>
#include <view/mdi.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kxshell {

namespace {

// The first save of a run makes the program folder current.
bool g_workFolderSet = false;

void SetWorkFolderOnce() {
  if (g_workFolderSet) return;
  g_workFolderSet = true;
  const char* qrb = std::getenv("QRB");
  const std::string folder = std::string(qrb && *qrb ? qrb : "\\QRB") + "\\UPROG";
  ::SetCurrentDirectoryA(folder.c_str());
}

bool ExistsReadOnly(const char* path) {
  const std::string local = winpath::ToLocal(path);
  return ::access(local.c_str(), F_OK) == 0 && ::access(local.c_str(), W_OK) != 0;
}

}  // namespace

int SaveProgramFile(CommandTarget& t) {
  if (!t.hasEditWindow || !t.program) {
    if (t.frame) t.frame->SetStatusTextId(33, true);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return 0;
  }
  if (t.view && t.view->EditedNote()) t.view->EndNoteEdit();
  SetWorkFolderOnce();
  flow::Program* program = t.program;
  if (std::strcmp(program->GetName(), "Untitled") == 0) {
    char name[TSaveProgramDialog::kNameChars + 8] = {};
    if (!SaveAsDialog(name)) return 0;
    program->SetName(name);
    for (UIMDIChild* w : UIMDIChild::OpenWindows()) w->RebuildPanes();
  } else if (ExistsReadOnly(program->GetName())) {
    ::MessageBoxA(t.frame ? t.frame->HWindow : nullptr, "Program is set to read only cannot save over.", "Error!",
                  MB_OK | MB_ICONSTOP);
    return 0;
  }
  // The writer reports a failure; the application is still unsaved then.
  if (flow::WriteProgramFile(program->GetName(), program) != 1) {
    program->SetModified();
    return 0;
  }
  return 1;
}

}  // namespace kxshell
