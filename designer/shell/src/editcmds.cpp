// The Edit commands on the selection of the active page view.
#include <clip/clipboard.h>
#include <clip/cliphost.h>
#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/messages.h>
#include <flow/program.h>
#include <flow/textnote.h>
#include <kx/fault.h>
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <kxmodel/qrb.h>
#include <shell/dialogs.h>
#include <shell/frame.h>
#include <shell/framecmds.h>
#include <shell/globals.h>
#include <shell/settings.h>
#include <view/editchild.h>
#include <view/mdi.h>
#include <view/textnoteview.h>

#include <cstdio>
#include <cstring>

namespace kxshell {

namespace {

using flow::DazozEroru;
using flow::Goto;
using flow::KXTextUI;
using flow::UIObject;

// The refusal message for each edit operation on one block type.
struct ProtectedRow {
  int type;
  UINT del, cut, copy, rename;
};
// The blocks every page keeps: their edits are refused with these messages.
constexpr ProtectedRow kProtected[] = {
    {142, 43, 69, 76, 25},  // Start Block
    {396, 72, 66, 77, 74},  // End Block
    {401, 71, 68, 79, 75},  // Continue Block
    {408, 70, 67, 78, 73},  // Rotary Dial Block
};

// Casts only when isA() equals the class id; null and objects of other classes give null.
DazozEroru* AsBlock(UIObject* o) {
  return o && o->isA() == flow::kDazozEroruClass ? static_cast<DazozEroru*>(o) : nullptr;
}
KXTextUI* AsNote(UIObject* o) { return o && o->isA() == flow::kTextNoteClass ? static_cast<KXTextUI*>(o) : nullptr; }
Goto* AsGoto(UIObject* o) { return o && o->isA() == flow::kGotoClass ? static_cast<Goto*>(o) : nullptr; }

bool OptionOn(DWORD bit) { return flow::Host().IsOptionOn(unsigned(bit)); }

// A refusal through the fault handler, as the model's refusals are shown.
void ReportRefusal(UINT msgId) {
  KXArgList msg(msgId);
  if (KXFaultHandlerObj* h = GetFaultHandler())
    h->Report(0x20000, KXSEV_WARNING, KXBTN_OK, KXANS_OK, &msg, nullptr, 0, __FILE__, __LINE__);
}

void Notify(UIObject* o, int action, int detail) { flow::Host().NotifyAllWindows(o, action, detail); }

// The in-place note edit control of the view, or null.
HWND NoteEditControl(CommandTarget& t) {
  // While a note is being edited, Delete, Cut, Copy and Paste go to this control and not to the
  // selection.
  KXTextUI* note = t.view ? t.view->EditedNote() : nullptr;
  return note ? kxview::NoteEditWindow(note->Base()) : nullptr;
}

// Sent straight to the control, so the key has been handled on return. The key-up value has the
// previous-state and transition bits set and a repeat count of 1, as for a real release.
void SendKey(HWND edit, UINT vk) {
  ::SendMessageA(edit, WM_KEYDOWN, vk, 0);
  ::SendMessageA(edit, WM_KEYUP, vk, LPARAM(0xC0000001));
}

void EndEdit(CommandTarget& t) {
  if (t.view && t.view->EditedNote()) t.view->EndNoteEdit();
}

// Null when the view has no parent of this class; callers test for it.
UIMDIChild* WindowOf(CommandTarget& t) { return t.view ? dynamic_cast<UIMDIChild*>(t.view->GetParent()) : nullptr; }

// Without a frame in the target, the host's main window gets the notice.
void ModelChanged(CommandTarget& t) {
  HWND frame = t.frame ? t.frame->HWindow : flow::Host().MainWindow();
  if (frame) ::SendMessageA(frame, UM_MODELCHANGED_NOTICE, 0, 1);
}

// Exactly one block selected: the block, else messages 23 and 24.
DazozEroru* SingleBlock(CommandTarget& t) {
  // Needs a view, so PageCommandGuard must have passed. The kind is tested before the count: a
  // note as first object gives message 23 even if several objects are selected.
  auto& sel = t.view->Selection();
  DazozEroru* block = AsBlock(sel.First());
  if (!block) {
    MessageBoxId(23, "Error!", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (sel.Count() > 1) {
    MessageBoxId(24, "Error!", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  return block;
}

// Blocks and notes of the selection for Cut and Copy; refused blocks are
// reported (and, for Cut, deselected).
struct Gathered {
  std::vector<DazozEroru*> blocks;
  std::vector<KXTextUI*> notes;
  // Tells a selection whose blocks were refused from one that held nothing to cut or copy.
  bool refused = false;
};
Gathered Gather(CommandTarget& t, EditOp op) {
  Gathered g;
  // A copy, because DeselectObject changes the selection during the loop.
  const std::vector<UIObject*> items = t.view->Selection().Items();
  for (UIObject* o : items) {
    if (DazozEroru* b = AsBlock(o)) {
      if (UINT msg = ProtectedBlockMessage(b->GetType(), op)) {
        ReportRefusal(msg);
        // Out of the selection, the block is not reported a second time by the CmDelete that
        // follows in CmCut.
        if (op == EditOp::Cut) t.view->DeselectObject(b, 0);
        g.refused = true;
      } else {
        g.blocks.push_back(b);
      }
    } else if (KXTextUI* n = AsNote(o)) {
      g.notes.push_back(n);
    }
  }
  return g;
}

}  // namespace

void RecalcAllWindows() {
  for (UIMDIChild* w : UIMDIChild::OpenWindows()) w->RecalcPaneMetrics();
}

void RebuildAllWindows() {
  for (UIMDIChild* w : UIMDIChild::OpenWindows()) w->RebuildPanes();
}

// Returns 0 when the type is not protected, so callers use the result as a condition. Type 142
// with Cut gives 69.
UINT ProtectedBlockMessage(int type, EditOp op) {
  for (const ProtectedRow& r : kProtected)
    if (r.type == type) switch (op) {
        case EditOp::Delete: return r.del;
        case EditOp::Cut: return r.cut;
        case EditOp::Copy: return r.copy;
        case EditOp::Rename: return r.rename;
      }
  return 0;
}

// Call this first in a command: after true, t.view is set. No edit window gives a status text and
// a beep, a window without a view gives message 19. With endEdit an open note edit is closed
// before the command runs.
bool PageCommandGuard(CommandTarget& t, UINT statusId, bool endEdit) {
  if (!t.hasEditWindow) {
    if (t.frame) t.frame->SetStatusTextId(statusId, true);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
  }
  if (!t.view) {
    MessageBoxId(19, "Error!", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (endEdit) EndEdit(t);
  return true;
}

void CmDelete(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  if (HWND edit = NoteEditControl(t)) {
    SendKey(edit, VK_DELETE);
    return;
  }
  // A copy, since deleting objects can change the selection while the loop runs.
  const std::vector<UIObject*> items = t.view->Selection().Items();
  bool asked = false;
  for (UIObject* o : items) {
    // Asks once, before the first deletion, so that answering No leaves the whole selection
    // untouched. An empty selection asks nothing.
    if (!asked) {
      asked = true;
      if (OptionOn(kOptConfirmDeletes) && MessageBoxId(64, "Delete", MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    }
    bool changed = false;
    if (DazozEroru* b = AsBlock(o)) {
      // A protected block is reported and skipped, and the rest of the selection is still deleted.
      // One that merely fails CanDelete is skipped without a message.
      if (!b->CanDelete() || ProtectedBlockMessage(b->GetType(), EditOp::Delete)) {
        if (UINT msg = ProtectedBlockMessage(b->GetType(), EditOp::Delete)) ReportRefusal(msg);
        continue;
      }
      // The windows are notified while the object still exists.
      Notify(b, 3, 3);
      t.page->DeleteDazozEroru(b);
      changed = true;
    } else if (KXTextUI* n = AsNote(o)) {
      Notify(n, 3, 3);
      t.page->DeleteTextNote(n);
      changed = true;
    } else if (Goto* g = AsGoto(o)) {
      Notify(g, 3, 0);
      // A line that is not shown stays, and no change is signalled for it.
      if (Goto::GotoIsShown(*g)) {
        g->GetBlock()->DeleteGoto(g);
        changed = true;
      }
    } else if (o && o->isA() == flow::kGotoBlockClass) {
      ::MessageBeep(MB_ICONEXCLAMATION);
    }
    if (changed) ModelChanged(t);
  }
}

// Copies first and deletes afterwards, by handing the remaining selection to CmDelete.
void CmCut(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  if (HWND edit = NoteEditControl(t)) {
    ::SendMessageA(edit, WM_CUT, 0, 0);
    return;
  }
  Gathered g = Gather(t, EditOp::Cut);
  if (g.blocks.empty() && g.notes.empty()) {
    if (!g.refused) {
      MessageBoxF("You must select the blocks you wish to cut.", nullptr, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // The refused blocks are no longer selected; what is left, such as lines, is deleted without
    // touching the clipboard.
    CmDelete(t);
    return;
  }
  if (!t.clipboard) return;
  t.clipboard->Clear();
  clip::Services().SetBlocksOnClipboard();
  int failed = 0;
  if (!g.blocks.empty()) failed = t.clipboard->CopyBlocks(g.blocks, t.page);
  if (failed) clip::ReportClipboardFailure(failed);
  if (!g.notes.empty() && !failed) failed = t.clipboard->CopyTextNotes(g.notes, t.page, int(g.blocks.size()));
  // A nonzero code from either copy keeps the page as it is, so nothing is lost that is not on the
  // clipboard.
  if (!failed) CmDelete(t);
}

void CmCopy(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  if (HWND edit = NoteEditControl(t)) {
    ::SendMessageA(edit, WM_COPY, 0, 0);
    return;
  }
  Gathered g = Gather(t, EditOp::Copy);
  // If blocks were refused, their messages have already been shown and no further one is needed.
  // Refused blocks do not stop the others from being copied.
  if (g.blocks.empty() && g.notes.empty()) {
    if (!g.refused)
      MessageBoxF("You must select the dazozerorus you wish to copy!", nullptr, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!t.clipboard) return;
  t.clipboard->Clear();
  clip::Services().SetBlocksOnClipboard();
  if (!g.blocks.empty())
    if (const int rc = t.clipboard->CopyBlocks(g.blocks, t.page)) clip::ReportClipboardFailure(rc);
  if (!g.notes.empty()) t.clipboard->CopyTextNotes(g.notes, t.page, int(g.blocks.size()));
}

// Checks that pasting is possible and then only arms the placement; nothing is added to the page
// here.
void CmPaste(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  if (HWND edit = NoteEditControl(t)) {
    ::SendMessageA(edit, WM_PASTE, 0, 0);
    return;
  }
  if (!t.clipboard || t.clipboard->IsEmpty()) {
    MessageBoxF("The clipboard is empty!", "Error!", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (!qrbCanIPaste(0)) {
    MessageBoxF("The last cut/copy operation was not a dazozeroru!", "Error!", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::string refusal = t.clipboard->PasteRefusal(*t.page);
  if (!refusal.empty()) {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    MessageBoxF("%s", "Error!", MB_OK | MB_ICONEXCLAMATION, refusal.c_str());
    return;
  }
  if (OptionOn(kOptConfirmDeletes) && MessageBoxId(65, "Paste", MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
  t.view->ClearSelection();
  // The next click on the page places the pasted objects (the pane holds
  // the mouse and shows the cross until then).
  t.view->BeginPastePlacement();
}

void CmCancelPaste(CommandTarget& t) {
  // Does nothing unless the view is waiting for the placing click.
  if (t.view && t.view->GetMouseMode() == kMousePastePlacement) t.view->PasteAt(0, 0, 2);
}

void CmRename(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  DazozEroru* block = SingleBlock(t);
  if (!block) return;
  if (UINT msg = ProtectedBlockMessage(block->GetType(), EditOp::Rename)) {
    ReportRefusal(msg);
    return;
  }
  // On a verification page this type cannot be renamed, although kProtected does not cover that
  // case.
  if (block->GetType() == flow::kVerifyEndType && t.page->GetKind() == flow::Page::kVerification) {
    MessageBoxId(26, "Error!", MB_OK | MB_ICONSTOP);
    return;
  }
  char caption[80] = {};
  // At most 50 characters of the name are used: with the 13 before them that makes 63, which fits
  // the 80.
  std::snprintf(caption, sizeof caption, "Rename Block %.50s", block->GetName());
  char name[TNamePBDialog::kBufferSize + 1] = {};
  std::snprintf(name, sizeof name, "%s", block->GetName());
  // The dialog comes back with the name as last entered as long as Rename fails and sets again.
  // Success, cancelling or a failure without again ends the loop.
  for (;;) {
    TNamePBDialog dlg(t.frame, name, caption, true);
    const int result = dlg.Execute();
    if (result == -1 && !dlg.TemplateFound()) {
      MessageBoxId(27, "Error!", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (result != IDOK) return;
    int again = 0;
    if (block->Rename(name, again)) {
      if (UIMDIChild* w = WindowOf(t)) w->RebuildPanes();
      return;
    }
    if (!again) return;
  }
}

void CmBlockProperties(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  DazozEroru* block = SingleBlock(t);
  if (!block) return;
  bool differ = false;
  block->EditProperties(differ);
  UIMDIChild* w = WindowOf(t);
  if (!w) return;
  // When differ is set, the lines are updated between two notices, so the panes hear of the block
  // before and after. Otherwise one notice is enough.
  if (differ) {
    w->NotifyPanes(block, 3, 2);
    block->UpdateGotos(false, false, false);
    w->NotifyPanes(block, 4, 2);
  } else {
    w->NotifyPanes(block, 1, 0);
  }
}

void CmOutputs(CommandTarget& t, UINT id) {
  if (!PageCommandGuard(t, 33, true)) return;
  DazozEroru* block = SingleBlock(t);
  if (!block) return;
  const std::vector<flow::GotoBlock*> stubs = block->GotoBlocks();
  if (id == CM_OUTPUTS_SHOWALL || id == CM_OUTPUTS_HIDEALL) {
    for (flow::GotoBlock* gb : stubs) gb->shown = id == CM_OUTPUTS_SHOWALL;
  } else if (id >= CM_OUTPUT_FIRST && id <= CM_OUTPUT_LAST) {
    // The command id counts from CM_OUTPUT_FIRST, so CM_OUTPUT_FIRST + 2 toggles the third output.
    // An index the block does not have is ignored.
    const size_t index = id - CM_OUTPUT_FIRST;
    if (index >= stubs.size()) return;
    stubs[index]->shown = !stubs[index]->shown;
  } else {
    return;
  }
  Notify(block, 3, 2);
  Notify(block, 4, 2);
  // The position stays the same; the call runs the block's own move handling after the outputs
  // have changed.
  block->MoveTo(block->GetX(), block->GetY());
  Notify(block, 2, 0);
  t.view->RerouteMarkedGotos();
  if (t.frame) ::UpdateWindow(t.frame->HWindow);
  ::InvalidateRect(t.view->HWindow, nullptr, TRUE);
  ::UpdateWindow(t.view->HWindow);
}

void CmRerouteLine(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  bool found = false;
  for (UIObject* o : t.view->Selection().Items())
    if (Goto* g = AsGoto(o)) {
      // The mark of a hand-made route is removed before the line is queued. All lines are marked
      // first and then rerouted in one call.
      g->ClearFlags(flow::kHandRouted);
      g->MarkForReroute();
      found = true;
    }
  if (found) t.view->RerouteMarkedGotos();
  else MessageBoxId(20, "Error!", MB_OK | MB_ICONEXCLAMATION);
}

void CmStubLine(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  // Only the first object has to be a line; others in the selection that are not lines are passed
  // over.
  if (!AsGoto(t.view->Selection().First())) {
    MessageBoxId(20, "Error!", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::vector<UIObject*> items = t.view->Selection().Items();
  for (UIObject* o : items)
    if (Goto* g = AsGoto(o)) {
      // A toggle for each line: if either stub flag is set, both are cleared, whichever style the
      // option now asks for. Otherwise the option picks the one to set.
      if (g->TestFlags(flow::kStubbed | flow::kLabelStub)) g->ClearFlags(flow::kStubbed | flow::kLabelStub);
      else g->SetFlags(OptionOn(kOptLabelStubGotos) ? flow::kLabelStub : flow::kStubbed);
      g->MarkForReroute();
      g->ClearFlags(flow::kHandRouted);
      Notify(g, 2, 0);
    }
}

void CmCreateTextNote(CommandTarget& t) {
  if (!PageCommandGuard(t, 33, true)) return;
  // The next drag on the page outlines the new note.
  t.view->BeginTextNotePlacement();
}

void CmEditTextNote(CommandTarget& t) {
  if (!PageCommandGuard(t)) return;
  auto& sel = t.view->Selection();
  KXTextUI* note = sel.Count() == 1 ? AsNote(sel.First()) : nullptr;
  // Several objects, or one that is not a note, end the command without a message.
  if (!note) return;
  t.view->BeginNoteEdit(note);
}

void CmTextNoteFont(CommandTarget& t) {
  if (!PageCommandGuard(t, 33, true)) return;
  std::vector<KXTextUI*> notes;
  for (UIObject* o : t.view->Selection().Items())
    if (KXTextUI* n = AsNote(o)) notes.push_back(n);
  // The first note's font is the starting point of the font dialog, so it has to exist.
  if (notes.empty() || !notes.front()->GetFont()) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  FontObject* chosen = notes.front()->GetFont()->Choose(t.frame ? t.frame->HWindow : nullptr);
  if (!chosen) return;
  for (KXTextUI* n : notes) {
    // A new font object for each note, since chosen is deleted below and must not be shared.
    n->SetFont(new FontObject("", chosen->m_pszFace, chosen->m_nRequestedHeight, chosen->m_nWeight,
                              chosen->m_bItalic, nullptr));
    n->SetModified();
  }
  delete chosen;
  RebuildAllWindows();
  if (t.program) t.program->SetModified();
}

}  // namespace kxshell
