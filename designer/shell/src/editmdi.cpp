// The application window and its close.
#include <flow/dazozeroru.h>
#include <flow/host.h>
#include <flow/program.h>
#include <shell/messages.h>
#include <shell/palette.h>
#include <kx/uihelp.h>
#include <shell/editmdi.h>
#include <shell/frame.h>
#include <win/files.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Binds each application window to one program and one page, and holds the part of the frame that
// finds, opens and titles those windows. Opening runs from ShowApplication through ShowPage to
// CreateEditWindow, so a page that already has a window is activated instead. Closing starts in
// CanClose, which saves, empties the views and closes the application in the session; the
// destructor then takes the window off the frame's list. Both parts rely on that list and on the
// program's open_windows count. Model notices carry a program handle and are passed to the
// programs that match it.
UIMDIFrame* Frame() { return kxshell::DesignerFrame(); }
KXAppWindowHost* AppHost() { return kxshell::AppWindowHost(); }
}  // namespace

const char* kxshell::ProgramFileName(const flow::Program& program) { return program.GetName(); }

EditMDI::EditMDI(TMDIClient& client, const WindowLayout* layout, flow::Program* program, flow::Page* page,
                 const char* title, TModule* module)
    : UIMDIChild(client, layout, title, module), m_pFrame(Frame()), m_pProgram(program), m_pPage(page),
      m_nWindow(1) {
  // CreateEditWindow lists the window after this constructor returns, so the count covers the
  // other windows only: with two already open on the program this one becomes number 3.
  if (m_pFrame) m_nWindow = m_pFrame->OpenWindowCount(program) + 1;
  // The destructor counts this down again, unless the application was closed in between.
  if (program) ++program->open_windows;
  if (!layout) return;
  // At most five panes of the layout are read, and those without the page pane's id are passed
  // over.
  for (int i = 0; i < layout->paneCount && i < 5; ++i) {
    const PaneLayout* p = &layout->panes[i];
    if (p->id != kPagePane) continue;
    int x, y, w, h;
    PaneRect(p, x, y, w, h);
    m_pEditor = new (std::nothrow) EditChild(this, p, program, page, x, y, w, h);
    if (!m_pEditor)
      MessageBoxId(30, "", MB_ICONEXCLAMATION, int(p->id));
    else
      AddPane(m_pEditor);
  }
}

EditMDI::~EditMDI() {
  // The panes go first: their views leave the flow objects while the
  // program still lives.
  m_pEditor = nullptr;
  DeletePanes();
  // The flag is tested first, so a program that CanClose has closed is not read here. The last
  // test keeps the count from going below zero.
  if (!m_bApplicationClosed && m_pProgram && m_pProgram->open_windows > 0) --m_pProgram->open_windows;
  UIMDIFrame* frame = m_pFrame;
  // (After the application closed the program is gone: it is only compared.)
  if (frame) {
    // This window is still listed, so a count of 1 means it is the program's last. After
    // RemoveEditWindow a count of 1 would mean that another window remains, and the current
    // program would be dropped too early.
    if (frame->OpenWindowCount(m_pProgram) <= 1 && frame->CurrentProgram() == m_pProgram)
      frame->SetCurrentProgram(nullptr);
    frame->RemoveEditWindow(this);
    // The commands follow: the window may have been the last.
    if (!frame->IsClosing()) kxshell::RefreshDesignerCommands();
  }
}

// The folder and extension are cut off, so "C:\flows\menu.abc" asks "Save changes to menu?". The
// name is limited to 120 characters: 16 before it, the question mark and the terminator make 138,
// which fits the 160 bytes.
std::string EditMDI::SaveQuestion(const char* programName) {
  char name[MAX_PATH] = {};
  _splitpath(programName ? programName : "", nullptr, nullptr, name, nullptr);
  char text[160];
  std::snprintf(text, sizeof text, "Save changes to %.120s?", name);
  return text;
}

// Answers whether the window may go, and does the closing work on the way. The order matters:
// question, save, views, application. False leaves the window open, also when there is no host or
// no program.
bool EditMDI::CanClose() {
  UIMDIFrame* frame = m_pFrame;
  // While the whole frame closes, the window comes forward so that the question appears over the
  // application it is about.
  if (frame && frame->IsClosing()) frame->ActivateEditWindow(this);
  KXAppWindowHost* host = AppHost();
  if (!host || !m_pProgram) return false;
  // A program the session does not hold has nothing to close there.
  if (!host->HoldsProgram(*m_pProgram)) return true;
  if (host->IsApplicationModified(*m_pProgram)) {
    const std::string question = SaveQuestion(m_pProgram->GetName());
    const int answer = ::MessageBoxA(frame ? frame->HWindow : nullptr, question.c_str(), "Corvala",
                                     MB_YESNOCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL);
    if (answer == IDCANCEL) return false;
    // Yes goes on only when the save returns 0. No falls through, and the application closes
    // without its changes.
    if (answer == IDYES && host->SaveApplication(*m_pProgram) != 0) return false;
  }
  // The application stays open while another of its windows shows it.
  if (frame && frame->OpenWindowCount(m_pProgram) > 1) return true;
  // The views leave the flow objects before the program may go; a close the
  // server refused keeps the application open, and its window with it.
  for (ChildWindow* p : Panes())
    if (auto* view = dynamic_cast<ObjectChild*>(p)) {
      view->ClearSelection();
      view->ClearDisplayObjects();
    }
  // A nonzero answer means the application is still open, so the views emptied above are filled
  // again.
  if (host->CloseApplication(*m_pProgram) != 0) {
    RebuildPanes();
    return false;
  }
  // Nothing of the window may reach the deleted program any more.
  m_bApplicationClosed = true;
  // The flag set above also makes NotifyPanes return at once, keeps WindowProc from following
  // activations and stops the destructor from touching open_windows.
  m_pEditor = nullptr;
  DeletePanes();
  return true;
}

LRESULT EditMDI::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // (A window the frame has left behind while going away is not followed.)
  if (msg == WM_MDIACTIVATE && !m_bApplicationClosed && m_pFrame) {
    HWND deactivated = reinterpret_cast<HWND>(wp);
    HWND activated = reinterpret_cast<HWND>(lp);
    // The message goes to both windows of a switch. The one coming forward makes its program and
    // page current; the one left behind matches neither branch and only refreshes the commands.
    if (activated == HWindow && HWindow) {
      if (m_pProgram) m_pProgram->Activate();
      if (m_pPage) m_pPage->Activate();
      if (m_pFrame) {
        // The program goes before the page, because SetCurrentProgram clears the current page when
        // it is given null.
        m_pFrame->SetCurrentProgram(m_pProgram);
        m_pFrame->SetCurrentPage(m_pPage);
      }
      if (KXAppWindowHost* host = AppHost(); host && m_pProgram && host->HoldsProgram(*m_pProgram))
        host->ActivateApplication(*m_pProgram);
    } else if (deactivated != HWindow) {
      MessageBoxId(32, "", MB_ICONEXCLAMATION);
    }
    kxshell::RefreshDesignerCommands();
  }
  return UIMDIChild::WindowProc(msg, wp, lp);
}

void EditMDI::NotifyPanes(UIObject* object, int action, int detail) {
  if (!object || !object->IsProgramObject() || m_bApplicationClosed) return;
  // The cast relies on the IsProgramObject test above. Objects on other pages stop here, so a
  // change reaches only the window that shows its page.
  if (static_cast<flow::ProgramObject*>(object)->GetPage() != m_pPage) return;
  if (object == m_pPage) {
    // The page goes away: so does its window (the application stays open).
    if (action == 3) Destroy();
    else RebuildPanes();
    return;
  }
  UIMDIChild::NotifyPanes(object, action, detail);
}

// Keeps the numbers of one program's windows without gaps: when window 2 of 3 closes, 3 becomes 2
// and 1 stays.
void EditMDI::RenumberAfterClose(int closed) {
  if (m_nWindow > closed) --m_nWindow;
}

// The frame's part that reads the program.
EditMDI* UIMDIFrame::ShowApplication(flow::Program* program) {
  if (!program) return nullptr;
  flow::Page* main = program->GetMainPage();
  return main ? ShowPage(main) : nullptr;
}

// Null comes back when the page has no program or its window could not be created.
EditMDI* UIMDIFrame::ShowPage(flow::Page* page) {
  if (!page || !page->GetProgram()) return nullptr;
  for (EditMDI* w : m_Windows)
    if (w->GetPage() == page) {
      ActivateEditWindow(w);
      return w;
    }
  return CreateEditWindow(page->GetProgram(), page, WindowTitle(page->GetProgram()).c_str());
}

// A modified "D:\flows\menu.abc" gives "menu *". A null program or name gives an empty title base.
std::string UIMDIFrame::WindowTitle(const flow::Program* program) {
  char name[MAX_PATH] = {};
  _splitpath(program && program->GetName() ? program->GetName() : "", nullptr, nullptr, name, nullptr);
  return std::string(name) + (program && program->IsModified() ? " *" : "");
}

void UIMDIFrame::UpdateWindowTitles() {
  for (EditMDI* w : m_Windows) {
    // CreateEditWindow lists a window before its handle exists, so one without a handle is passed
    // over.
    if (!w->HWindow) continue;
    const std::string title = WindowTitle(w->GetProgram());
    char now[MAX_PATH] = {};
    ::GetWindowTextA(w->HWindow, now, sizeof now);
    if (title != now) ::SetWindowTextA(w->HWindow, title.c_str());
  }
}

std::vector<flow::Program*> UIMDIFrame::ProgramsWithHandle(void* handle) const {
  // Each program once, at its first window (the newest first).
  std::vector<flow::Program*> found;
  for (EditMDI* w : m_Windows) {
    flow::Program* p = w->GetProgram();
    if (!p || p->GetModelHandle() != handle) continue;
    // Without this test a program with two windows would handle the same notice twice.
    if (std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
  }
  return found;
}

LRESULT UIMDIFrame::ProgramNotification(int code, LPARAM lp) {
  // Each case casts lp to the record its code calls for, so null is turned away once for all of
  // them.
  if (!lp) return 0;
  flow::FlowHost& host = flow::Host();
  switch (code) {
    case kNotifyBlockChanged: {
      const auto* n = reinterpret_cast<const qrbBlockNotice*>(lp);
      for (flow::Program* p : ProgramsWithHandle(n->Program)) {
        flow::DazozEroru* b = p->FindDazozEroruByHandle(n->Instance);
        if (!b) continue;
        const bool outputs = b->OutputsChanged();
        // UpdateGotos is asked only when the outputs are unchanged; if it answers false as well,
        // the block is skipped and no window is told.
        if (!outputs && !b->UpdateGotos(true, false, false)) continue;
        // The change is bracketed: action 3 goes out while the block still has its old gotos,
        // action 4 after they are updated.
        host.NotifyAllWindows(b, 3, 2);
        if (outputs) {
          b->CreateGotoBlocks();
          b->ResetOutputVisibility();
        }
        b->UpdateGotos(false, false, false);
        host.NotifyAllWindows(b, 4, 2);
      }
      break;
    }
    case kNotifyBlockDataChanged: {
      const auto* n = reinterpret_cast<const qrbBlockNotice*>(lp);
      for (flow::Program* p : ProgramsWithHandle(n->Program)) {
        flow::DazozEroru* b = p->FindDazozEroruByHandle(n->Instance);
        if (!b) continue;
        host.NotifyAllWindows(b, 3, 2);
        // The block's information is renewed before its outputs are compared. Unlike the case
        // above, this one has no early way out, so the windows are told each time.
        b->UpdateInfo(true);
        if (b->OutputsChanged()) b->CreateGotoBlocks();
        b->UpdateGotos(false, false, false);
        host.NotifyAllWindows(b, 4, 2);
      }
      break;
    }
    case kNotifyPagesChanged: {
      const auto* n = reinterpret_cast<const qrbPageKindNotice*>(lp);
      if (!m_pPalette) break;
      for (flow::Program* p : ProgramsWithHandle(n->Program)) {
        // The program pointer is the same as before, so it is taken away and set again to renew
        // the palette. With several matches the last one stays.
        m_pPalette->SetProgram(nullptr);
        m_pPalette->SetProgram(p);
      }
      break;
    }
    case kNotifyShowPage: {
      const auto* n = reinterpret_cast<const qrbShowPageNotice*>(lp);
      const std::vector<flow::Program*> found = ProgramsWithHandle(n->Program);
      if (found.empty()) break;
      SetCurrentProgram(found.front());
      // One zeroed byte more than the field, so a name that fills the field is still terminated.
      char name[sizeof n->PageName + 1] = {};
      std::memcpy(name, n->PageName, sizeof n->PageName);
      if (flow::Page* page = found.front()->FindPage(name)) ShowPage(page);
      break;
    }
    case kNotifyPageParameters: {
      // A program with two windows is rebuilt once per window.
      const auto* n = reinterpret_cast<const qrbPageKindNotice*>(lp);
      // Runs over a copy, so a change to the window list during loading does not upset the loop.
      for (EditMDI* w : std::vector<EditMDI*>(m_Windows))
        if (w->GetProgram() && w->GetProgram()->GetModelHandle() == n->Program) w->GetProgram()->LoadLibraryGroups();
      break;
    }
    default:
      break;
  }
  return 0;
}

LRESULT UIMDIFrame::ShowBlockReference(WPARAM wp, LPARAM lp) {
  if (int(wp) == -1) return 0;  // the sender's block goes away; no block is marked here
  if (!lp || !m_pCurrentProgram) return 0;
  // "page$block" in 128 bytes, then the action; without a '$' the page is
  // Main.
  char text[129] = {};
  // The 129th byte stays zero and ends a text that fills all 128. The action is copied bytewise
  // because its place after the text need not be aligned.
  std::memcpy(text, reinterpret_cast<const char*>(lp), 128);
  std::int16_t action = 0;
  std::memcpy(&action, reinterpret_cast<const char*>(lp) + 128, sizeof action);
  std::vector<std::string> parts{std::string()};
  for (const char* c = text; *c; ++c) {
    if (*c == '$') parts.emplace_back();
    else parts.back() += *c;
  }
  // The last part is the block and the one before it the page: "Sales$Ask" is block Ask on page
  // Sales, "Ask" alone is on Main, and "a$b$c" is block c on page b.
  const std::string blockName = parts.back();
  const std::string pageName = parts.size() >= 2 ? parts[parts.size() - 2] : std::string("Main");
  flow::Page* page = m_pCurrentProgram->FindPage(pageName.c_str());
  if (!page) return 0;
  EditMDI* w = ShowPage(page);
  flow::DazozEroru* block = page->FindDazozEroru(blockName.c_str());
  // The page is shown even when the block is not found; scrolling needs the block and action 1.
  if (w && block && action == 1) w->ScrollPanesTo(block, 1);
  return 0;
}
