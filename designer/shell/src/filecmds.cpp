// The File commands' program-file side and the frame's command dispatch for
// the File, Edit, View, Options, Define and Help menus.
#include <corvala/paths.h>
#include <flow/program.h>
#include <flow/progfile.h>
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <kxmodel/qrb.h>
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

bool RunFrameCommand(UIMDIFrame&, CommandTarget& t, UINT id) {
  if (id >= CM_OUTPUT_FIRST && id <= CM_OUTPUTS_HIDEALL) {
    CmOutputs(t, id);
    return true;
  }
  switch (id) {
    case CM_DELETE: CmDelete(t); return true;
    case CM_CUT: CmCut(t); return true;
    case CM_COPY: CmCopy(t); return true;
    case CM_PASTE: CmPaste(t); return true;
    case CM_CANCELPASTE: CmCancelPaste(t); return true;
    case CM_RENAME: CmRename(t); return true;
    case CM_BLOCKPROPERTIES: CmBlockProperties(t); return true;
    case CM_REROUTELINE: CmRerouteLine(t); return true;
    case CM_STUBLINE: CmStubLine(t); return true;
    case CM_CREATETEXTNOTE: CmCreateTextNote(t); return true;
    case CM_EDITTEXTNOTE: CmEditTextNote(t); return true;
    case CM_TEXTNOTEFONT: CmTextNoteFont(t); return true;
    case CM_ZOOMIN:
    case CM_ZOOMOUT:
    case CM_ZOOMNORMAL:
    case CM_SETZOOM: CmZoom(t, id); return true;
    case CM_PAGEUP:
    case CM_PAGEDOWN:
    case CM_PAGELEFT:
    case CM_PAGERIGHT:
    case CM_LINEUP:
    case CM_LINEDOWN:
    case CM_LINELEFT:
    case CM_LINERIGHT:
    case CM_SCROLLHOME:
    case CM_SCROLLTOP: CmScroll(t, id); return true;
    case CM_PAGEGRID: CmPageGrid(t); return true;
    case CM_DEFAULTNOTEFONT: CmDefaultNoteFont(t); return true;
    case CM_HELPTOPICS:
    case CM_HELPONCORVALA:
    case CM_USINGHELP:
    case CM_TUTORIAL:
    case CM_ONLINEDOCS:
    case CM_ABOUT: CmHelpCommand(t, id); return true;
    default: return false;
  }
}

}  // namespace kxshell
