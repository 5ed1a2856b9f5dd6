// The designer's main window: a multiple-document frame with the tool box
// along its top and the status line along its bottom, which keeps the
// application windows, the status texts and check marks, and dispatches
// every menu, tool-bar and accelerator command through its command table.
#pragma once
#include <owl/mdi.h>

#include <clip/clipboard_owner.h>
#include <shell/dragwnd.h>
#include <shell/iconbox.h>
#include <shell/recent.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIApp;
class EditMDI;
class PaletteMDI;
class EditChild;
namespace flow {
class Program;
class Page;
class Icons;
}  // namespace flow

// The status line pane as the frame uses it.
class UIStatusPane {
 public:
  virtual ~UIStatusPane() = default;
  virtual TWindow* Window() = 0;
  // Level 3 is urgent; a lower level does not replace a higher one.
  virtual void SetText(int level, const char* text, bool now) = 0;
  virtual void Show(bool on) = 0;
  virtual bool IsShown() const = 0;
  // Takes its strip from the bottom of the rectangle when shown.
  virtual void Layout(RECT& r) = 0;
};
using UIStatusPaneMaker = std::function<UIStatusPane*(TWindow* frame)>;

class UIMDIFrame : public TMDIFrame {
 public:
  UIMDIFrame(TMDIClient& client, TModule* module, UIApp& app, const UIStatusPaneMaker& statusMaker);
  ~UIMDIFrame() override;

  const char* GetClassName() override { return "UIFRAME"; }
  void GetWindowClass(WNDCLASSA& wc) override;
  void SetupWindow() override;
  bool CanClose() override;
  // The palette goes first; a refused close brings it back.
  void EvClose() override;
  bool Find(TEventInfo& ev) override;

  // Status line.
  void SetStatusText(const char* text, bool urgent);
  void SetStatusTextId(UINT id, bool urgent);
  UIStatusPane* StatusLine() { return m_pStatusLine.get(); }
  IconBoxChild* ToolBox() { return m_pIconBox; }

  // Menu bar.
  HMENU FindCommandSubMenu(UINT id);
  void CheckMenuCommand(UINT id, UINT flags);
  int IsMenuCommandChecked(UINT id);

  // Recent applications (the File menu's last items).
  kxshell::RecentList& Recent() { return m_Recent; }
  void AddRecentProgram(const char* entry) { m_Recent.Add(entry); }

  // The designer's clipboard program, made at set-up for the whole run.
  clip::ClipboardProgram* Clipboard() { return m_pClipboard; }

  // The printed-page size cache of the page grid (0: not computed).
  void ResetPrintedPageSize() { m_PrintedPage = {0, 0}; }

  // The application accelerators.
  void SetAccelerators(HACCEL h) { HAccel = h; }

  // Application windows, newest first. A window on the page of the
  // program, titled by the application's file name; null when it could
  // not be made.
  EditMDI* CreateEditWindow(flow::Program* program, flow::Page* page, const char* title);
  // Opens the window of an application just opened or made: its Main page.
  EditMDI* ShowApplication(flow::Program* program);
  // The program files of the session manager's applications. Open: the
  // application of the program file in a window (the one already showing
  // that file, or a new one on the program read from it, which becomes the
  // current program); 0 shown, 1 not (the reader said why). Save: the
  // program (the active window's when null) to its file, the working folder
  // set at the first save of the run, a name asked for an untitled one and a
  // read-only file refused; 1 written, 0 not.
  int OpenProgramFile(const char* path);
  int SaveProgramFile(flow::Program* program = nullptr);
  // Brings a window on the page to the front, or opens one.
  EditMDI* ShowPage(flow::Page* page);
  // Each application window's caption: its application's file name
  // without folder and extension, with " *" while the application is
  // modified.
  void UpdateWindowTitles();
  static std::string WindowTitle(const flow::Program* program);
  // Forgets a closing window; the program's other windows are renumbered.
  void RemoveEditWindow(EditMDI* window);
  // Closes every window of the program (the last one closes the
  // application through the session manager); false when one stays open.
  bool CloseProgramWindows(flow::Program* program);
  void ActivateEditWindow(EditMDI* window);
  // The active application window, its program and page pane; null when
  // the active document window is none of them.
  EditMDI* ActiveEditMDI() const;
  const std::vector<EditMDI*>& EditWindows() const { return m_Windows; }
  int OpenWindowCount(const flow::Program* program) const;
  // The program and page of the active application window.
  flow::Program* CurrentProgram() const { return m_pCurrentProgram; }
  flow::Page* CurrentPage() const { return m_pCurrentPage; }
  void SetCurrentProgram(flow::Program* program);
  void SetCurrentPage(flow::Page* page) { m_pCurrentPage = page; }
  // The block palette: the frame's companion with the palette manager and
  // the drag service, and the palette object that fills the tabbed list.
  KXMainFrame* Companion() const { return m_pMainFrame.get(); }
  KXTabPaletteMgr* PaletteManager() const { return m_pPaletteManager.get(); }
  PaletteMDI* BlockPalette() const { return m_pPalette; }
  // The palette object over an icon set (never shown as a window), titled
  // "Blocks" for the current set and "Old DazozErorus" for another; the
  // current one becomes the frame's block palette and fills the tabs.
  PaletteMDI* CreatePaletteWindow(flow::Icons* icons, bool current);
  void RemovePaletteWindow(PaletteMDI* palette);
  // The palette's block icons at the size a page shows them at the zoom
  // (40 pixels at 100 %), its tabs refilled on the tab shown; nothing while
  // the palette is closed.
  void RescalePaletteIcons(int zoom);
  // The page view of the active application window, its in-place note
  // edit ended; null without one.
  EditChild* ActivePageView();

  // The model's notifications about a program (codes 1, 6, 8, 10, 11) and
  // the show-block request ("page$block" and its action).
  LRESULT ProgramNotification(int code, LPARAM lp);
  LRESULT ShowBlockReference(WPARAM wp, LPARAM lp);

  // While the frame asks its windows whether it may close.
  bool IsClosing() const { return m_bClosing; }

  // Menu hints: the status text a menu selection shows (empty: cleared).
  std::string MenuHint(UINT item, UINT flags, HMENU menu);

 private:
  LRESULT EvRelayout(WPARAM, LPARAM);
  LRESULT EvModelNotification(WPARAM, LPARAM);
  LRESULT EvShowBlock(WPARAM, LPARAM);
  LRESULT EvBusyText(WPARAM, LPARAM);
  LRESULT EvArrange(WPARAM, LPARAM);
  LRESULT EvAnswerZero(WPARAM, LPARAM);
  LRESULT EvGetActivePageView(WPARAM, LPARAM);
  LRESULT EvSelectGroup(WPARAM, LPARAM);
  LRESULT EvGetMinMaxInfo(WPARAM, LPARAM);
  LRESULT EvFrameSize(WPARAM, LPARAM);
  LRESULT EvMenuSelect(WPARAM, LPARAM);
  LRESULT EvNcMouseMove(WPARAM, LPARAM);
  LRESULT EvActivate(WPARAM, LPARAM);
  LRESULT EvActivateApp(WPARAM, LPARAM);
  LRESULT EvInitMenuPopup(WPARAM, LPARAM);
  LRESULT EvTimer(WPARAM, LPARAM);
  LRESULT EvDestroy(WPARAM, LPARAM);

  // Page commands stop here when no application window is active.
  bool PageCommandGuard(UINT statusId = 33);
  void CmPageCommand();
  void CmZoomCommand();
  void CmToolBar();
  void CmPageGrid();
  void CmConfirmDeletes();
  void CmPrintFrame();
  void CmAutoName();
  void CmDiagnostics(UINT id);
  void CmLogLevel(UINT id);
  void CmTile();
  void CmCascade();
  void CmExit();
  void ToggleOption(DWORD bit, UINT id);
  void WritePlacement();
  std::vector<flow::Program*> ProgramsWithHandle(void* handle) const;

  UIApp& m_App;
  IconBoxChild* m_pIconBox;                     // a child of the frame
  std::unique_ptr<UIStatusPane> m_pStatusLine;  // its window a child of the frame
  kxshell::RecentList m_Recent;
  clip::ClipboardProgram* m_pClipboard = nullptr;  // owned
  std::vector<EditMDI*> m_Windows;  // the application windows, newest first
  flow::Program* m_pCurrentProgram = nullptr;
  flow::Page* m_pCurrentPage = nullptr;
  bool m_bClosing = false;
  // While the frame makes its children, their layout waits for the one at
  // the end of it.
  bool m_bHoldLayout = false;
  std::unique_ptr<KXMainFrame> m_pMainFrame;
  std::unique_ptr<KXTabPaletteMgr> m_pPaletteManager;
  PaletteMDI* m_pPalette = nullptr;  // a child object of the MDI client
  struct {
    int width, height;
  } m_PrintedPage{0, 0};
};
