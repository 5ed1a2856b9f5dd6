// The File commands' program-file side: an application's program file
// shown in a window and saved from one.
#include <corvala/paths.h>
#include <flow/program.h>
#include <flow/progfile.h>
#include <kxdesk_ids.h>
#include <kxmodel/qrb.h>
#include <shell/dialogs.h>
#include <shell/editmdi.h>
#include <shell/frame.h>
#include <shell/framecmds.h>
#include <view/editchild.h>
#include <view/mdi.h>

#include <cstdlib>
#include <cstring>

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

// A file set to read only: its attribute says so, whoever the user is.
bool ExistsReadOnly(const char* path) {
  const DWORD attrs = ::GetFileAttributesA(winpath::ToLocal(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) != 0;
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

// The frame's program-file operations ------------------------------------

int UIMDIFrame::OpenProgramFile(const char* path) {
  if (!path || !*path) return 1;
  flow::Page* page = nullptr;
  bool shown = false;
  for (EditMDI* w : m_Windows)
    if (flow::Program* p = w->GetProgram(); p && p->GetName() && std::strcmp(p->GetName(), path) == 0) {
      SetCurrentProgram(p);
      page = p->FindPage("Main");
      shown = true;
      break;
    }
  if (!shown) {
    flow::Program* program = flow::ReadProgramFile(path);
    if (!program) {
      // The reader said why; the application shown before is the model's
      // active one again.
      if (EditMDI* active = ActiveEditMDI(); active && active->GetProgram()) active->GetProgram()->Activate();
      return 1;
    }
    if (HWindow) ::SetFocus(HWindow);
    if (!CreateEditWindow(program, program->GetMainPage(), WindowTitle(program).c_str())) {
      delete program;
      return 1;
    }
    program->ClearModified();
    qrbImportAllRLLs(program->GetModelHandle(), nullptr);
    program->LoadLibraryGroups();
    SetCurrentProgram(program);
    page = program->FindPage("Main");
  }
  if (page)
    for (EditMDI* w : m_Windows)
      if (w->GetPage() == page) {
        ActivateEditWindow(w);
        break;
      }
  return 0;
}

int UIMDIFrame::SaveProgramFile(flow::Program* program) {
  kxshell::CommandTarget t = kxshell::FrameTarget(*this);
  if (program && program != t.program) {
    // An application's program saved from the session manager whether its
    // window is the active one or not (or has no window yet).
    t.program = program;
    t.hasEditWindow = true;
    t.view = nullptr;
    for (EditMDI* w : m_Windows)
      if (w->GetProgram() == program) {
        t.view = w->ActivePageChild();
        break;
      }
  }
  return kxshell::SaveProgramFile(t);
}
