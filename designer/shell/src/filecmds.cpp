// The frame's command dispatch for the File, Edit, View, Options, Define and
// Help menus, and the File commands that need no program file.
#include <clip/clipboard.h>
#include <flow/program.h>
#include <shell/commands.h>
#include <kx/uihelp.h>
#include <print/flowprint.h>
#include <kxdesk_ids.h>
#include <shell/dialogs.h>
#include <shell/frame.h>
#include <shell/editmdi.h>
#include <shell/framecmds.h>
#include <view/editchild.h>
#include <view/mdi.h>

namespace kxshell {

namespace {

// Close: an in-place note edit ends, then the active document window is
// closed the way its system menu closes it (its own save question).
void CmCloseWindow(CommandTarget& t) {
  if (t.view && t.view->EditedNote()) t.view->EndNoteEdit();
  TMDIClient* client = t.frame ? t.frame->GetClientWindow() : nullptr;
  TMDIChild* active = client && client->HWindow ? client->GetActiveMDIChild() : nullptr;
  if (active && active->HWindow) ::SendMessageA(active->HWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// After an application opened: its window shows the page at the zoom the
// application keeps, and the palette's icons follow.
void AfterOpen(UIMDIFrame* frame) {
  if (!frame) return;
  CommandTarget t = FrameTarget(*frame);
  if (!PageCommandGuard(t)) return;
  if (t.program) t.view->SetZoom(t.program->zoom, 1);
  frame->RescalePaletteIcons(t.view->GetZoom());
}

void CmOpen(CommandTarget& t) {
  if (SessionFileCommand(t.session, CM_OPENPROGRAM, nullptr) == 0) AfterOpen(t.frame);
}

// A recent entry: opened through the session manager and moved to the top,
// or, when it cannot be opened, taken off the list.
void CmRecent(CommandTarget& t, UINT id) {
  if (!t.frame) return;
  RecentList& list = t.frame->Recent();
  const int n = int(id - CM_RECENT1) + 1;
  if (n < 1 || n > list.Shown()) return;
  const std::string entry = list.Entry(n);
  if (!t.session || SessionFileCommand(t.session, CM_OPENPROGRAM, entry.c_str()) != 0) {
    list.Remove(entry.c_str());
    return;
  }
  list.Add(entry.c_str());
  AfterOpen(t.frame);
}

// Print Flow: the active page's flow on the printer (the print code says
// itself what went wrong).
void CmPrintFlow(CommandTarget& t) {
  if (!t.frame || !PageCommandGuard(t)) return;
  print::PrintFlowCommand(t.frame->HWindow, *t.view);
}

}  // namespace

void KeepZoom(flow::Program* program, int percent) {
  if (program) program->zoom = percent;
}

CommandTarget FrameTarget(UIMDIFrame& frame) {
  CommandTarget t;
  t.frame = &frame;
  if (EditMDI* w = frame.ActiveEditMDI()) {
    t.hasEditWindow = true;
    t.view = w->ActivePageChild();
    t.program = w->GetProgram();
    t.page = w->GetPage();
  }
  t.clipboard = frame.Clipboard();
  t.session = CurrentSession();
  return t;
}

void FillSelectionContext(KXCommandContext& c, UIMDIFrame* frame) {
  if (!frame) return;
  if (clip::ClipboardProgram* clipboard = frame->Clipboard()) c.blockClipboardEmpty = clipboard->IsEmpty();
  EditMDI* w = frame->ActiveEditMDI();
  EditChild* view = w ? w->ActivePageChild() : nullptr;
  if (!view) return;
  const SelectedList& sel = view->Selection();
  c.selectionCount = sel.Count();
  c.selectionKind = 0;
  if (const flow::UIObject* first = sel.First()) switch (first->isA()) {
      case flow::kDazozEroruClass: c.selectionKind = 1; break;
      case flow::kTextNoteClass: c.selectionKind = 2; break;
      case flow::kGotoClass: c.selectionKind = 3; break;
      default: break;
    }
  c.editingTextNote = view->EditedNote() != nullptr;
}

bool RunFrameCommand(UIMDIFrame& frame, UINT id) {
  CommandTarget t = FrameTarget(frame);
  return RunCommand(t, id);
}

bool RunCommand(CommandTarget& t, UINT id) {
  if (id >= CM_RECENT1 && id <= CM_RECENT10) {
    CmRecent(t, id);
    return true;
  }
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
    case CM_PALETTE: CmPalette(t); return true;
    case CM_FULLSCREEN: CmFullScreen(t); return true;
    case CM_DEFAULTNOTEFONT: CmDefaultNoteFont(t); return true;
    case CM_HELPTOPICS:
    case CM_HELPONCORVALA:
    case CM_USINGHELP:
    case CM_TUTORIAL:
    case CM_ONLINEDOCS:
    case CM_ABOUT: CmHelpCommand(t, id); return true;
    case CM_CLOSEPROGRAM: CmCloseWindow(t); return true;
    case CM_OPENPROGRAM: CmOpen(t); return true;
    case CM_NEWPROGRAM:
    case CM_SAVEPROGRAM:
    case CM_SAVEPROGRAMAS:
    case CM_DELETEAPP:
    case CM_LOCKS:
    case CM_EXPORT:
    case CM_UNDOEXPORT:
    case CM_PROPERTIES:
    case CM_IMPORT:
    case CM_REMOVEIMPORT:
    case CM_AUTOSAVEOPTIONS:
      SessionFileCommand(t.session, id, nullptr);
      return true;
    case CM_PRINTFLOW: CmPrintFlow(t); return true;
    case CM_PRINTSETUP: CmPrintSetup(t); return true;
    case CM_VOICEITEMS:
    case CM_FAXITEMS:
    case CM_PRINTBLOCKDETAILS:
    case CM_PRINTVOICEFAX:
      // A session without applications leaves them to the frame's guard.
      return SessionItemCommand(t.session, id);
    default: return false;
  }
}

}  // namespace kxshell
