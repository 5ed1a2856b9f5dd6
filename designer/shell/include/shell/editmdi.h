// The application window: one page of one open application in a page
// editor pane with its two scroll bars. An application may be open in
// several windows, each on its own page; the session manager keeps the
// application (and its program) until its last window has closed.
#pragma once
#include <view/editchild.h>
#include <view/mdi.h>

#include <string>

namespace flow {
class Program;
class Page;
}  // namespace flow
class UIMDIFrame;

// What an application window asks of the session manager that holds its
// application open.
class KXAppWindowHost {
 public:
  virtual ~KXAppWindowHost() = default;
  // Whether the program is one of the session's open applications.
  virtual bool HoldsProgram(const flow::Program& program) const = 0;
  virtual bool IsApplicationModified(const flow::Program& program) const = 0;
  // 0 saved (on the server when there is one); otherwise reported.
  virtual int SaveApplication(flow::Program& program) = 0;
  // Closes the application on the server: 0 closed (the program is
  // deleted then), otherwise refused and reported, the application still
  // open.
  virtual int CloseApplication(flow::Program& program) = 0;
  // The application of the window the user activated becomes current.
  virtual void ActivateApplication(flow::Program& program) = 0;
};

class EditMDI : public UIMDIChild {
 public:
  // The window on the page, with a page editor in the layout's pane 260.
  EditMDI(TMDIClient& client, const WindowLayout* layout, flow::Program* program, flow::Page* page,
          const char* title, TModule* module = nullptr);
  ~EditMDI() override;

  bool CanClose() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // Only objects of this window's page reach the panes; the page itself
  // closes the window (action 3) or rebuilds it.
  void NotifyPanes(UIObject* object, int action, int detail) override;
  // A window numbered above the closed one moves down by one.
  void RenumberAfterClose(int closed);

  flow::Program* GetProgram() const { return m_pProgram; }
  flow::Page* GetPage() const { return m_pPage; }
  int Number() const { return m_nWindow; }
  // The page editor pane of the window (null when it could not be made).
  EditChild* ActivePageChild() const { return m_pEditor; }

  // "Save changes to %.120s?" with the application's file name without
  // folder and extension.
  static std::string SaveQuestion(const char* programName);
  // The frame is going away before its windows.
  void DetachFrame() { m_pFrame = nullptr; }

 private:
  UIMDIFrame* m_pFrame;  // the designer's frame, when the window is one of its
  flow::Program* m_pProgram;
  flow::Page* m_pPage;
  int m_nWindow;
  EditChild* m_pEditor = nullptr;
  // The application was closed by this window's close: the program is gone.
  bool m_bApplicationClosed = false;
};

namespace kxshell {
// What the application windows reach of the application object: its frame,
// its session as the windows' host (null without a session manager of
// applications) and the command states.
UIMDIFrame* DesignerFrame();
KXAppWindowHost* AppWindowHost();
void RefreshDesignerCommands();
// The program's work file as it names it.
const char* ProgramFileName(const flow::Program& program);
}  // namespace kxshell
