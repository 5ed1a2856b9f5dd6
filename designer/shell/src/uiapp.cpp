// The application object: start-up, settings and shutdown.
#include <kx/fault.h>
#include <kx/imagelist.h>
#include <kx/kxassert.h>
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <shell/editmdi.h>
#include <shell/globals.h>
#include <shell/palette.h>
#include <shell/iconbox.h>
#include <shell/messages.h>
#include <shell/startup.h>
#include <shell/framecmds.h>
#include <shell/uiapp.h>
#include <shell/wiring.h>

#include "flowhost.h"
#include "modelcalls.h"
#include "viewparts.h"
#include <softdlg/softobj.h>
#include <win/controls.h>

#include <cstring>

namespace {
// Set by the constructor and cleared at the end of the destructor, so callbacks that fire while
// the frame and session are torn down still find their application. The free functions below treat
// null as no designer running.
UIApp* g_app = nullptr;

// The module of a loaded resource library, loading it when needed.
HINSTANCE ResourceModule(const char* name) {
  HINSTANCE h = ::GetModuleHandleA(name);
  return h ? h : ::LoadLibraryA(name);
}
}  // namespace

UIApp* UIApp::Current() { return g_app; }

// A field added to KXCommandContext has to be compared here too: RefreshCommands would take a
// change in it alone for no change and leave the old menu states on show.
bool UIApp::SameStates(const KXCommandContext& a, const KXCommandContext& b) {
  return a.paletteShown == b.paletteShown && a.fullScreen == b.fullScreen && a.hasCurrentApp == b.hasCurrentApp &&
         a.complete == b.complete && a.exported == b.exported && a.importCount == b.importCount &&
         a.selectionKind == b.selectionKind && a.selectionCount == b.selectionCount &&
         a.editingTextNote == b.editingTextNote && a.blockClipboardEmpty == b.blockClipboardEmpty;
}

UIMDIFrame* kxshell::DesignerFrame() { return g_app ? g_app->GetMainFrame() : nullptr; }
KXAppWindowHost* kxshell::AppWindowHost() {
  return g_app ? dynamic_cast<KXAppWindowHost*>(g_app->Session()) : nullptr;
}
void kxshell::RefreshDesignerCommands() {
  if (g_app) g_app->RefreshCommands();
}

// The modules are loaded here because InitInstance begins with WireLibraries, which passes
// BitmapModule() on to the libraries. A module that fails to load is reported in a box, and
// construction goes on.
UIApp::UIApp(const char* name, const kxshell::CommandLine& line, Parts parts, TSplashWindow* splash)
    : TApplication(name), m_Line(line), m_Parts(std::move(parts)), m_pSplash(splash) {
  g_app = this;
  HINSTANCE dialogs = ResourceModule("kxdlg.dll");
  if (!dialogs) {
    ::MessageBoxA(nullptr, "Unable to load application dialog module.", "Error", MB_OK | MB_ICONSTOP);
  } else {
    // A dialog whose template names an unregistered window class cannot be created, so the control
    // classes come before the module is put to use.
    winctl::RegisterControlClasses();
    m_pDialogModule = std::make_unique<TModule>("kxdlg.dll", dialogs);
  }
  m_hBitmapModule = ResourceModule("kxbmp.dll");
  if (!m_hBitmapModule) ::MessageBoxA(nullptr, "Unable to load application bitmap module.", "Error!", MB_OK);
  m_pBitmapModule = std::make_unique<TModule>("kxbmp.dll", m_hBitmapModule);
}

UIApp::~UIApp() {
  // Set once InitInstance has read the settings and fonts. Without this test a start that failed
  // in WireLibraries would overwrite the stored settings with values that were never read.
  if (m_bStarted) {
    kxshell::WriteSettings(m_Settings);
    if (Fonts* fonts = kxshell::NamedFonts()) kxshell::WriteUserFonts(*fonts);
    delete kxshell::NamedFonts();
    kxshell::SetNamedFonts(nullptr);
    kxshell::WriteUserDefinedExample();
  }
  kxshell::RemoveViewHost();
  kxshell::flowhost::Remove();
  // The menu object works on the menu bar of the frame's window, so it lets go before that window
  // is destroyed.
  if (m_pMainMenu) m_pMainMenu->Detach();
  m_pMainMenu.reset();
  if (MainWindow) {
    delete MainWindow;
    MainWindow = nullptr;
  }
  m_pClient = nullptr;  // a child of the frame, gone with it
  if (m_pSession) {
    // The session ends after the frame, while GetMainFrame() already returns null. The fault
    // handler and the soft objects point into it, so both pointers are cleared before it is freed;
    // a fault handler set by someone else stays.
    m_pSession->TermSession();
    if (GetFaultHandler() == dynamic_cast<KXFaultHandlerObj*>(m_pSession.get())) SetFaultHandler(nullptr);
    KXSoftObj::Initialize(nullptr);
    m_pSession.reset();
  }
  if (m_bStarted) kxshell::model::FreeUserDefined();
  KXCmdView::SetCmdHandler(nullptr);
  kxshell::UnwireLibraries();
  if (g_app == this) g_app = nullptr;
}

void UIApp::SetOption(DWORD bits, bool on) {
  if (on) m_Settings.options |= bits;
  else m_Settings.options &= ~bits;
}

UIMDIFrame* UIApp::GetMainFrame() const { return dynamic_cast<UIMDIFrame*>(MainWindow); }

void UIApp::Progress(int percent) {
  if (!m_pSplash || !m_pSplash->IsWindow()) return;
  // The message loop is not running yet during start-up, so the paint is forced here instead of
  // waiting for it.
  m_pSplash->SetPercent(percent);
  ::UpdateWindow(m_pSplash->HWindow);
}

void UIApp::InitMainWindow() {
  // The frame's constructor takes the client by reference, so the client is made first; m_pClient
  // just borrows it.
  m_pClient = kxshell::MakeMDIClient(this);
  SetMainWindow(new UIMDIFrame(*m_pClient, this, *this, m_Parts.makeStatusLine));
}

void UIApp::ApplyPlacement() {
  HWND h = MainWindow->HWindow;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  ::GetWindowPlacement(h, &wp);
  const char* ini = kxshell::kSettingsFile;
  const char* main = kxshell::kMainSection;
  RECT& r = wp.rcNormalPosition;
  const RECT made = r;
  // The profile call returns an unsigned number. The cast through int brings back a negative edge,
  // such as -8 stored for a window left of the main screen, which arrives as 4294967288.
  r.left = LONG(int(GetPrivateProfileIntA(main, "left", r.left, ini)));
  r.top = LONG(int(GetPrivateProfileIntA(main, "top", r.top, ini)));
  r.right = LONG(int(GetPrivateProfileIntA(main, "right", r.right, ini)));
  r.bottom = LONG(int(GetPrivateProfileIntA(main, "bottom", r.bottom, ini)));
  UINT state = GetPrivateProfileIntA(main, "WinState", wp.showCmd ? wp.showCmd : SW_SHOWNORMAL, ini);
  // A frame closed while minimised opens maximised.
  if (state == SW_SHOWMINIMIZED) state = SW_SHOWMAXIMIZED;
  wp.showCmd = state;
  // A frame made where it is to be is only shown: placing it again would lay
  // out its children again at the same size.
  if (std::memcmp(&made, &r, sizeof r) != 0 || ::IsZoomed(h)) ::SetWindowPlacement(h, &wp);
  ::ShowWindow(h, int(state));
  ::UpdateWindow(h);
}

// Builds the application in an order that later steps rely on. An early return undoes nothing: the
// destructor tests what exists and takes down that much.
int UIApp::InitInstance() {
  if (!kxshell::WireLibraries(*this)) return kxshell::kExitWiring;
  Progress(55);

  // ReadUserFonts works on this object, so it has to exist first; likewise the option test below
  // needs m_Settings filled.
  kxshell::SetNamedFonts(new Fonts(g_FontTable));
  m_Settings = kxshell::ReadSettings();
  if (IsOptionOn(kxshell::kOptOldVariableTypes)) kxshell::model::ToggleBackTypes();
  kxshell::ReadUserFonts(*kxshell::NamedFonts());
  kxshell::model::LoadUserDefined();
  m_bStarted = true;

  KXCmdView::SetCmdHandler(&m_Commands);
  if (m_Parts.makeSession) m_pSession = m_Parts.makeSession(*this);
  if (!m_pSession) return kxshell::kExitSession;
  if (auto* fault = dynamic_cast<KXFaultHandlerObj*>(m_pSession.get())) SetFaultHandler(fault);
  KXSoftObj::Initialize(m_pSession->GetSoftHost());

  InitMainWindow();
  if (!MainWindow) return kxshell::kExitNoMainWindow;
  MainWindow->SetFlag(wfMainWindow);
  if (!MainWindow->Create()) return kxshell::kExitNoMainWindow;
  ApplyPlacement();

  if (UIMDIFrame* frame = GetMainFrame()) {
    frame->SetAccelerators(LoadAccelerators("KEYS"));
    // The frame exists by now, so the session can show messages over it. A non-zero status is a
    // refusal, which Run turns into a normal exit.
    if (int status = m_pSession->InitSession(m_Line, GetLogLevel(), GetLogInterval()); status != 0)
      return kxshell::kExitSessionRefused;
    if (!m_pSession->IsLocalMode()) {
      std::string caption = std::string(kxshell::model::ProductName()) + " - " + m_pSession->GetSessionTitle();
      frame->SetCaption(caption.c_str());
    }
    kxshell::model::SetNotificationMessage(UM_MODELNOTIFICATION);
    kxshell::flowhost::Parts flow;
    // These callbacks look the frame up when called, not now, so they give null or do nothing once
    // it is gone. They hold this, so the destructor removes both hosts.
    flow.mainWindow = [this] { return GetMainFrame() ? GetMainFrame()->HWindow : HWND(nullptr); };
    flow.isOptionOn = [this](unsigned bit) { return IsOptionOn(bit); };
    flow.serverVersion = [this] { return m_pSession ? m_pSession->GetServerVersion() : std::string(); };
    flow.modifiedChanged = [this] {
      RefreshCommands();
      if (UIMDIFrame* f = GetMainFrame()) f->UpdateWindowTitles();
    };
    // The current and obsolete palettes of the model, as icon sets.
    kxshell::flowhost::Install(flow, m_pSession->CheckServerVersion());
    kxshell::ViewParts view;
    view.setStatusText = [this](const char* text, bool urgent) {
      if (UIMDIFrame* f = GetMainFrame()) f->SetStatusText(text, urgent);
    };
    view.refreshCommands = [this] { RefreshCommands(); };
    view.showPage = [this](flow::Page* page) { return GetMainFrame() && GetMainFrame()->ShowPage(page); };
    kxshell::InstallViewHost(view);
    // The block icons are made once the window is up: the palette's list
    // shows them only when its tabs are filled, just below.
    CreateDazozEroruImageLists();
    if (KXTabPaletteMgr* palette = frame->PaletteManager())
      if (KXInTabWnd* tabs = palette->TabWnd()) tabs->UsePaletteImages();
    // The block palette object over the model's icons fills the palette.
    kxshell::MakeBlockPalette(*frame);
    m_pSession->RecoverApplications();
    RefreshCommands();
    frame->SetStatusText(nullptr, false);
  }
  Progress(100);
  return kxshell::kExitOk;
}

int UIApp::Run() {
  int status = InitInstance();
  if (status == kxshell::kExitSessionRefused) return kxshell::kExitOk;
  if (status != kxshell::kExitOk) return status;
  return MessageLoop();
}

void UIApp::RefreshCommands() {
  KXCommandContext c;
  if (m_pSession) m_pSession->FillCommandContext(c);
  UIMDIFrame* frame = GetMainFrame();
  kxshell::FillSelectionContext(c, frame);
  // What the palette itself says replaces the session's value: a session reporting false still
  // gives a checked item while the palette is open.
  if (frame && frame->PaletteManager()) c.paletteShown = frame->PaletteManager()->IsOpen();
  if (frame && frame->Companion()) c.fullScreen = frame->Companion()->IsFullScreen();
  // Unchanged states are not shown again: a program read block by block
  // asks at every block, and the menu bar is rebuilt each time it is shown.
  if (m_bStatesShown && SameStates(c, m_ShownStates) && m_pMainMenu) return;
  m_ShownStates = c;
  // Stays false while the frame has no window, so an equal state is not skipped on the next call
  // and the menus get filled then.
  m_bStatesShown = frame && frame->HWindow;
  m_Commands.UpdateCommandStates(c);
  if (!m_pMainMenu && frame && frame->HWindow) {
    m_pMainMenu = std::make_unique<KXMainMenu>();
    m_pMainMenu->Attach(::GetMenu(frame->HWindow));
  }
  if (m_pMainMenu) m_pMainMenu->UpdateCommands();
  if (frame && frame->HWindow) ::DrawMenuBar(frame->HWindow);
  KXToolBar* toolBar = IconBoxChild::SessionToolBar();
  KX_ASSERT(toolBar != nullptr);
  if (toolBar && frame && frame->ToolBox() && frame->ToolBox()->HWindow) toolBar->UpdateCommands();
}
