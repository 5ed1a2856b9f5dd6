// The application window and its close.
#include <flow/program.h>
#include <kx/uihelp.h>
#include <shell/editmdi.h>
#include <shell/frame.h>
#include <win/files.h>

#include <cstdio>

namespace {
UIMDIFrame* Frame() { return kxshell::DesignerFrame(); }
KXAppWindowHost* AppHost() { return kxshell::AppWindowHost(); }
}  // namespace

const char* kxshell::ProgramFileName(const flow::Program& program) { return program.GetName(); }

EditMDI::EditMDI(TMDIClient& client, const WindowLayout* layout, flow::Program* program, flow::Page* page,
                 const char* title, TModule* module)
    : UIMDIChild(client, layout, title, module), m_pFrame(Frame()), m_pProgram(program), m_pPage(page),
      m_nWindow(1) {
  if (m_pFrame) m_nWindow = m_pFrame->OpenWindowCount(program) + 1;
  if (program) ++program->open_windows;
  if (!layout) return;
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
  if (!m_bApplicationClosed && m_pProgram && m_pProgram->open_windows > 0) --m_pProgram->open_windows;
  UIMDIFrame* frame = m_pFrame;
  // (After the application closed the program is gone: it is only compared.)
  if (frame) {
    if (frame->OpenWindowCount(m_pProgram) <= 1 && frame->CurrentProgram() == m_pProgram)
      frame->SetCurrentProgram(nullptr);
    frame->RemoveEditWindow(this);
  }
}

std::string EditMDI::SaveQuestion(const char* programName) {
  char name[MAX_PATH] = {};
  _splitpath(programName ? programName : "", nullptr, nullptr, name, nullptr);
  char text[160];
  std::snprintf(text, sizeof text, "Save changes to %.120s?", name);
  return text;
}

bool EditMDI::CanClose() {
  UIMDIFrame* frame = m_pFrame;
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
  if (host->CloseApplication(*m_pProgram) != 0) {
    RebuildPanes();
    return false;
  }
  // Nothing of the window may reach the deleted program any more.
  m_bApplicationClosed = true;
  m_pEditor = nullptr;
  DeletePanes();
  return true;
}

LRESULT EditMDI::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MDIACTIVATE && !m_bApplicationClosed) {
    HWND deactivated = reinterpret_cast<HWND>(wp);
    HWND activated = reinterpret_cast<HWND>(lp);
    if (activated == HWindow && HWindow) {
      if (m_pProgram) m_pProgram->Activate();
      if (m_pPage) m_pPage->Activate();
      if (m_pFrame) {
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
  if (static_cast<flow::ProgramObject*>(object)->GetPage() != m_pPage) return;
  if (object == m_pPage) {
    // The page goes away: so does its window (the application stays open).
    if (action == 3) Destroy();
    else RebuildPanes();
    return;
  }
  UIMDIChild::NotifyPanes(object, action, detail);
}

void EditMDI::RenumberAfterClose(int closed) {
  if (m_nWindow > closed) --m_nWindow;
}

// The frame's part that reads the program.
EditMDI* UIMDIFrame::ShowApplication(flow::Program* program) {
  if (!program) return nullptr;
  flow::Page* main = program->GetMainPage();
  return main ? ShowPage(main) : nullptr;
}

EditMDI* UIMDIFrame::ShowPage(flow::Page* page) {
  if (!page || !page->GetProgram()) return nullptr;
  for (EditMDI* w : m_Windows)
    if (w->GetPage() == page) {
      ActivateEditWindow(w);
      return w;
    }
  return CreateEditWindow(page->GetProgram(), page, WindowTitle(page->GetProgram()).c_str());
}

std::string UIMDIFrame::WindowTitle(const flow::Program* program) {
  char name[MAX_PATH] = {};
  _splitpath(program && program->GetName() ? program->GetName() : "", nullptr, nullptr, name, nullptr);
  return std::string(name) + (program && program->IsModified() ? " *" : "");
}

void UIMDIFrame::UpdateWindowTitles() {
  for (EditMDI* w : m_Windows) {
    if (!w->HWindow) continue;
    const std::string title = WindowTitle(w->GetProgram());
    char now[MAX_PATH] = {};
    ::GetWindowTextA(w->HWindow, now, sizeof now);
    if (title != now) ::SetWindowTextA(w->HWindow, title.c_str());
  }
}
