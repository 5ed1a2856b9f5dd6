// The main frame and its command table.
#include <corvala/cnum.h>
#include <kx/imagelist.h>
#include <kx/kxassert.h>
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <print/flowprint.h>
#include <shell/editmdi.h>
#include <shell/frame.h>
#include <shell/framecmds.h>
#include <shell/palette.h>
#include <shell/globals.h>
#include <shell/messages.h>
#include <shell/settings.h>
#include <shell/uiapp.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "framehost.h"

namespace {

// The Options popups rebuilt when they open.
struct LevelItem {
  // Runs the designer's main window: it sets up the bars, client area and palette, lays them out
  // and routes messages and commands. Find offers a menu command to RunFrameCommand first, then to
  // the response table, the level lists and the page commands, and at last to the base class.
  // Layout requests go through UM_RELAYOUT, which is held back during SetupWindow. m_Windows lists
  // the application windows, newest first; CreateEditWindow adds a window and the window's
  // destructor has it removed. An option command changes the stored bit and the menu's check mark
  // together.
  const char* text;
  UINT id;
  // What the application object stores and compares: a diagnostics constant in the first list, 1
  // to 3 in the log list.
  DWORD value;
};
constexpr LevelItem kDiagItems[] = {
    {"None", CM_DIAG_NONE, kxshell::kDiagNone},
    {"Low", CM_DIAG_LOW, kxshell::kDiagLow},
    {"Medium", CM_DIAG_MEDIUM, kxshell::kDiagMedium},
    {"High", CM_DIAG_HIGH, kxshell::kDiagHigh},
};
constexpr LevelItem kLogItems[] = {
    {"Low", CM_LOG_LOW, 1},
    {"Medium", CM_LOG_MEDIUM, 2},
    {"High", CM_LOG_HIGH, 3},
};

// The hint of the menu bar's popup at a position. The hint strings 2448 to
// 2456 follow an older menu bar (File, Edit, View, Define, a combined editing
// menu, Debugger, Options, Window, Help); each popup of this one takes the
// string that describes it.
UINT PopupHintId(int position) {
  // Indexed by position, so Options at 3 takes 2454 and Define at 4 takes 2451. 2452 and 2453
  // describe popups this bar does not have. A position outside the table gives 0.
  static const UINT ids[] = {2448, 2449, 2450, 2454, 2451, 2455, 2456};
  return position >= 0 && position < int(std::size(ids)) ? ids[position] : 0;
}

void EmptyMenu(HMENU m) {
  while (::GetMenuItemCount(m) > 0) ::DeleteMenu(m, 0, MF_BYPOSITION);
}

// The response table: window messages and commands.
using Entry = TResponseEntry<UIMDIFrame>;

}  // namespace

UIMDIFrame::UIMDIFrame(TMDIClient& client, TModule* module, UIApp& app, const UIStatusPaneMaker& statusMaker)
    : TMDIFrame(kxshell::ProductName(), "MAINMENU", client, module), m_App(app) {
  Attr.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // The status line is optional and is tested wherever it is used. The icon box below is used
  // without a test, so it must exist from here on.
  if (statusMaker) m_pStatusLine.reset(statusMaker(this));
  m_pIconBox = new IconBoxChild(this, kxshell::MainToolBox());
  m_pMainFrame = std::make_unique<KXMainFrame>();
  m_Recent.Read();
  RegisterBitButtonClass();
}

// An EditMDI reaches the frame through its pointer when it is destroyed, so the windows are
// detached before the frame takes itself apart.
UIMDIFrame::~UIMDIFrame() {
  // The windows outlive the frame object by a moment (the window library
  // deletes them with it).
  for (EditMDI* w : m_Windows) w->DetachFrame();
  delete m_pPalette;  // forgets itself
  // The palette windows go before the frame's own window.
  if (m_pMainFrame) m_pMainFrame->m_pPaletteManager = nullptr;
  // The manager was built on the main frame object, which also held its bare pointer. So that
  // pointer is cleared first, then the manager goes, then the main frame.
  m_pPaletteManager.reset();
  m_pMainFrame.reset();
  m_Recent.Write();
  clip::DestroyClipboardProgram(m_pClipboard);
}

void UIMDIFrame::GetWindowClass(WNDCLASSA& wc) {
  TMDIFrame::GetWindowClass(wc);
  wc.hIcon = ::LoadIconA(Module ? Module->GetInstance() : nullptr, "QRBICON");
}

void UIMDIFrame::SetupWindow() {
  ResetPrintedPageSize();
  // The menu bar, the tool box, the status line, the client and the palette
  // are laid out once, when they are all there.
  m_bHoldLayout = true;
  // The base call comes first because Attach below needs the handles of the frame and of its
  // client.
  TMDIFrame::SetupWindow();
  KX_ASSERT(m_pMainFrame != nullptr);
  KX_ASSERT(::IsWindow(HWindow));
  m_pMainFrame->Attach(HWindow, GetClientWindow() ? GetClientWindow()->HWindow : nullptr);
  m_pPaletteManager = std::make_unique<KXTabPaletteMgr>(m_pMainFrame.get());
  m_pMainFrame->m_pPaletteManager = m_pPaletteManager.get();
  m_pPaletteManager->CreatePalette();
  if (m_App.IsOptionOn(kxshell::kOptStatusLine) && m_pStatusLine) {
    m_pStatusLine->Show(true);
    CheckMenuCommand(CM_STATUSLINE, MF_CHECKED);
  }
  if (m_App.IsOptionOn(kxshell::kOptToolBar)) {
    CheckMenuCommand(CM_TOOLBAR, MF_CHECKED);
    m_pIconBox->Show(true);
  } else {
    m_pIconBox->Show(false);
  }
  const struct {
    UINT id;
    DWORD bit;
  } checks[] = {{CM_SMARTROUTING, kxshell::kOptSmartRouting}, {CM_LABELSTUBS, kxshell::kOptLabelStubGotos},
                {CM_CONFIRMDELETES, kxshell::kOptConfirmDeletes}, {CM_AUTONAME, kxshell::kOptAutoName},
                {CM_OLDVARTYPES, kxshell::kOptOldVariableTypes}, {CM_SNAPTOGRID, kxshell::kOptSnapToGrid},
                {CM_PAGEGRID, kxshell::kOptPrintGrid}, {CM_PRINTFRAME, kxshell::kOptPrintFrame}};
  // Only options that are on are marked; the other items keep the state the menu resource gave
  // them.
  for (const auto& c : checks)
    if (m_App.IsOptionOn(c.bit)) CheckMenuCommand(c.id, MF_CHECKED);
  m_Recent.SetMenu(::GetSubMenu(::GetMenu(HWindow), 0));
  m_Recent.Add(nullptr);
  if (!m_pClipboard) m_pClipboard = clip::MakeClipboardProgram();
  m_App.RefreshCommands();
  // Relayout requests that came in while the flag was set were dropped; the one sent below makes
  // up for them.
  m_bHoldLayout = false;
  ::SendMessageA(HWindow, UM_RELAYOUT, 0, 0);
}

void UIMDIFrame::WritePlacement() {
  WINDOWPLACEMENT wp{};
  // GetWindowPlacement expects the length to be filled in before the call.
  wp.length = sizeof wp;
  // 0 is SW_HIDE: the placement of a hidden window is not kept.
  if (!::GetWindowPlacement(HWindow, &wp) || wp.showCmd == 0) return;
  auto put = [](const char* key, long v) {
    WritePrivateProfileStringA(kxshell::kMainSection, key, cnum::FormatInt(v).c_str(), kxshell::kSettingsFile);
  };
  // The normal position is the restored rectangle even while the window is maximised or minimised,
  // so the state is written separately as WinState.
  put("left", wp.rcNormalPosition.left);
  put("top", wp.rcNormalPosition.top);
  put("right", wp.rcNormalPosition.right);
  put("bottom", wp.rcNormalPosition.bottom);
  put("WinState", long(wp.showCmd));
}

// The placement and the zoom are written before anyone is asked, so they are kept even when the
// close is refused.
bool UIMDIFrame::CanClose() {
  WritePlacement();
  // The zoom of the active page view; without one the guard's status text.
  if (PageCommandGuard())
    if (EditChild* view = ActivePageView())
      WritePrivateProfileStringA(kxshell::kMainSection, "Zoom Level", cnum::FormatInt(view->GetZoom()).c_str(),
                                 kxshell::kSettingsFile);
  // While this is set, EditMDI::CanClose brings its window forward before it asks. It is reset
  // whatever the answer, because after a refusal the frame goes on working.
  m_bClosing = true;
  const bool may = TMDIFrame::CanClose();
  m_bClosing = false;
  print::ReleasePrinter(HWindow);
  return may;
}

void UIMDIFrame::EvClose() {
  KX_ASSERT(m_pMainFrame != nullptr && m_pPaletteManager != nullptr);
  if (m_pPaletteManager) m_pPaletteManager->OnFrameClose();
  CloseWindow();
  // A window that still exists here means the close was refused, so the palette is created again
  // and its tabs are filled.
  if (HWindow && ::IsWindow(HWindow) && m_pPaletteManager) {
    m_pPaletteManager->CreatePalette();
    if (m_pPalette) m_pPalette->FillPaletteTabs();
  }
}

PaletteMDI* UIMDIFrame::CreatePaletteWindow(flow::Icons* icons, bool current) {
  TMDIClient* client = GetClientWindow();
  if (!client) return nullptr;
  // The MDI client's object owns it.
  auto* palette = new PaletteMDI(*client, &g_LayoutTable.kinds[0], icons, current ? "Blocks" : "Old DazozErorus", Module);
  if (current) {
    // The old palette goes before the new pointer is stored: RemovePaletteWindow clears m_pPalette
    // only while it still names the palette that leaves. Deleting null does nothing.
    delete m_pPalette;
    m_pPalette = palette;
    // A program may have become current before there was a palette; it is handed over now.
    if (m_pCurrentProgram) m_pPalette->SetProgram(m_pCurrentProgram);
    m_pPalette->FillPaletteTabs();
  }
  // Another object leaves the tabs alone: filling them again would add the
  // block palette's groups a second time.
  return palette;
}

void UIMDIFrame::RemovePaletteWindow(PaletteMDI* palette) {
  // A palette of the old blocks is not the one kept here, so its removal leaves the pointer alone.
  if (m_pPalette == palette) m_pPalette = nullptr;
}

void UIMDIFrame::RescalePaletteIcons(int zoom) {
  KXInTabWnd* tabs = m_pMainFrame ? m_pMainFrame->GetInTabWnd() : nullptr;
  if (!tabs || !tabs->m_hWnd) return;
  // The list shows the unscaled icons while their scaled copy is replaced.
  tabs->BeginImageListChange();
  delete g_pScaledDazozEroruImages;
  g_pScaledDazozEroruImages = new KXImageListEx;
  // Icons are 40 pixels at zoom 100, so zoom 50 gives 20 and zoom 150 gives 60. Zoom 2 would come
  // out as 0 after the integer division and is raised to 1.
  const int side = std::max(1, zoom * 40 / 100);
  const SIZE size{side, side};
  g_pScaledDazozEroruImages->CreateTransformed(g_pDazozEroruImages, 0x80, &size, COLORREF(-1), COLORREF(-1));
  tabs->EndImageListChange();
  // The tabs are filled again for the new icon size, and the tab that was open is selected once
  // more.
  if (m_pPalette) m_pPalette->FillPaletteTabsAndSelect(tabs->GetCurrentTab());
}

// More than a lookup: a note being edited in place is finished first, so callers do not work on a
// view in the middle of an edit.
EditChild* UIMDIFrame::ActivePageView() {
  EditMDI* w = ActiveEditMDI();
  EditChild* view = w ? w->ActivePageChild() : nullptr;
  if (view && view->GetMouseMode() == kMouseNoteEdit) view->EndInPlaceEdit();
  return view;
}

EditMDI* UIMDIFrame::CreateEditWindow(flow::Program* program, flow::Page* page, const char* title) {
  TMDIClient* client = GetClientWindow();
  if (!client || !client->HWindow || !program || !page) return nullptr;
  auto* w = new EditMDI(*client, &g_LayoutTable.kinds[1], program, page, title, Module);
  // Put in front and before Create. The front place keeps the list newest first, and if Create
  // fails, the destructor finds the window in the list and removes it.
  m_Windows.insert(m_Windows.begin(), w);
  if (!w->Create()) {
    delete w;  // forgets itself
    return nullptr;
  }
  // Shown maximised (the MDI client maximises its children).
  ::SendMessageA(client->HWindow, WM_MDIMAXIMIZE, WPARAM(w->HWindow), 0);
  // The panes are built after the maximising, when the window has the size they have to fill.
  w->RebuildPanes();
  UpdateWindowTitles();
  ActivateEditWindow(w);
  return w;
}

// Called from the window's destructor. A window that is not in the list is ignored.
void UIMDIFrame::RemoveEditWindow(EditMDI* window) {
  auto it = std::find(m_Windows.begin(), m_Windows.end(), window);
  if (it == m_Windows.end()) return;
  m_Windows.erase(it);
  // The leaving window is already off the list but its object can still be read. Its program may
  // be gone, so that pointer is only compared.
  for (EditMDI* w : m_Windows)
    if (w->GetProgram() == window->GetProgram()) w->RenumberAfterClose(window->Number());
  // Another active window sets the current page by its own activation, so the pointer is cleared
  // only when there is none.
  if (m_pCurrentPage == window->GetPage() && !ActiveEditMDI()) m_pCurrentPage = nullptr;
  UpdateWindowTitles();
}

bool UIMDIFrame::CloseProgramWindows(flow::Program* program) {
  // The windows are collected first, because destroying one changes m_Windows.
  std::vector<EditMDI*> windows;
  for (EditMDI* w : m_Windows)
    if (w->GetProgram() == program) windows.push_back(w);
  for (EditMDI* w : windows) {
    // The first refusal ends the loop, and windows closed before it stay closed. EditMDI::CanClose
    // closes the application itself only at the program's last window.
    if (!w->CanClose()) return false;
    w->Destroy();
  }
  return true;
}

// The activation is sent and not posted, so the switch is finished before the active window is
// looked up and the palette icons are scaled to its zoom.
void UIMDIFrame::ActivateEditWindow(EditMDI* window) {
  TMDIClient* client = GetClientWindow();
  if (!window || !window->HWindow || !client || !client->HWindow) return;
  ::SendMessageA(client->HWindow, WM_MDIACTIVATE, WPARAM(window->HWindow), 0);
  // The palette's icons take the size of the blocks on the page now shown.
  EditMDI* active = ActiveEditMDI();
  if (!active) {
    SetStatusTextId(33, true);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  EditChild* view = active->ActivePageChild();
  if (!view) {
    MessageBoxId(19, "Error!", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  RescalePaletteIcons(view->GetZoom());
}

EditMDI* UIMDIFrame::ActiveEditMDI() const {
  TMDIClient* client = GetClientWindow();
  TMDIChild* active = client && client->HWindow ? client->GetActiveMDIChild() : nullptr;
  // Palette windows are children of the same client. Comparing with the list tells them apart, so
  // an active palette gives null.
  for (EditMDI* w : m_Windows)
    if (w == active) return w;
  return nullptr;
}

int UIMDIFrame::OpenWindowCount(const flow::Program* program) const {
  return int(std::count_if(m_Windows.begin(), m_Windows.end(),
                           [program](const EditMDI* w) { return w->GetProgram() == program; }));
}

void UIMDIFrame::SetCurrentProgram(flow::Program* program) {
  // Done before the comparison below, so passing null clears the page even when there was no
  // current program.
  if (!program) m_pCurrentPage = nullptr;
  if (program == m_pCurrentProgram) return;
  m_pCurrentProgram = program;
  // Reached only on a real change, which spares the palette a rebuild each time a window of the
  // same program is activated.
  if (m_pPalette) {
    m_pPalette->SetProgram(program);
    m_pPalette->RebuildPanes();
  }
}

void UIMDIFrame::SetStatusText(const char* text, bool urgent) {
  if (!m_pStatusLine) return;
  m_pStatusLine->SetText(urgent ? 3 : 0, text, urgent);
}

void UIMDIFrame::SetStatusTextId(UINT id, bool urgent) {
  char text[129] = {};
  HWND active = ::GetActiveWindow();
  // The string comes from the module that owns the active window. When this thread has no active
  // window, or no module is found, the frame's own module is used.
  HINSTANCE inst = active ? GetWindowInstance(active) : nullptr;
  if (!inst && Module) inst = Module->GetInstance();
  // An id without a string leaves the present status text standing.
  if (::LoadStringA(inst, id, text, sizeof text) <= 0) return;
  SetStatusText(text, urgent);
}

HMENU UIMDIFrame::FindCommandSubMenu(UINT id) {
  HMENU bar = ::GetMenu(HWindow);
  if (!bar) return nullptr;
  for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i) {
    HMENU sub = ::GetSubMenu(bar, i);
    // GetMenuState searches nested popups too, so a command deeper down is found through its popup
    // on the bar. It returns -1 for a command that is not there.
    if (sub && ::GetMenuState(sub, id, MF_BYCOMMAND) != UINT(-1)) return sub;
  }
  return nullptr;
}

void UIMDIFrame::CheckMenuCommand(UINT id, UINT flags) {
  if (HMENU sub = FindCommandSubMenu(id)) ::CheckMenuItem(sub, id, flags | MF_BYCOMMAND);
}

int UIMDIFrame::IsMenuCommandChecked(UINT id) {
  HMENU sub = FindCommandSubMenu(id);
  // The null test has to come first: GetMenuState answers -1 for a missing item, and that value
  // has the MF_CHECKED bit set.
  return sub && (::GetMenuState(sub, id, MF_BYCOMMAND) & MF_CHECKED) ? 1 : 0;
}

std::string UIMDIFrame::MenuHint(UINT item, UINT flags, HMENU menu) {
  if (flags == 0xFFFF && !menu) return {};  // the menu closed
  char text[129] = {};
  HINSTANCE inst = Module ? Module->GetInstance() : nullptr;
  if (flags & MF_POPUP) {
    HMENU bar = ::GetMenu(HWindow);
    for (int n = 0, count = bar ? ::GetMenuItemCount(bar) : 0; n < count; ++n)
      if (::GetSubMenu(bar, n) == menu) {
        if (::LoadStringA(inst, PopupHintId(n), text, sizeof text) > 0) return text;
        return {};
      }
    return {};
  }
  if (flags & MF_SEPARATOR) return {};
  // The hint is cut at 128 characters, and an item without a string gets an empty hint.
  if (::LoadStringA(inst, item, text, sizeof text) > 0) return text;
  return {};
}

// Refuses with a status text and a beep when no application window is active. Callers go on only
// when it answers true.
bool UIMDIFrame::PageCommandGuard(UINT statusId) {
  if (!ActiveEditMDI()) {
    SetStatusTextId(statusId, true);
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

void UIMDIFrame::CmPageCommand() { PageCommandGuard(33); }
void UIMDIFrame::CmZoomCommand() { PageCommandGuard(34); }

void UIMDIFrame::ToggleOption(DWORD bit, UINT id) {
  // The new state is worked out once and used for both the stored bit and the check mark, so the
  // two agree.
  const bool on = !m_App.IsOptionOn(bit);
  m_App.SetOption(bit, on);
  CheckMenuCommand(id, on ? MF_CHECKED : MF_UNCHECKED);
}

void UIMDIFrame::CmToolBar() {
  ToggleOption(kxshell::kOptToolBar, CM_TOOLBAR);
  m_pIconBox->Show(m_App.IsOptionOn(kxshell::kOptToolBar));
}

void UIMDIFrame::CmPageGrid() { ToggleOption(kxshell::kOptPrintGrid, CM_PAGEGRID); }
void UIMDIFrame::CmConfirmDeletes() { ToggleOption(kxshell::kOptConfirmDeletes, CM_CONFIRMDELETES); }
void UIMDIFrame::CmPrintFrame() { ToggleOption(kxshell::kOptPrintFrame, CM_PRINTFRAME); }
void UIMDIFrame::CmAutoName() { ToggleOption(kxshell::kOptAutoName, CM_AUTONAME); }

// Only the level is stored here. The check marks follow when EvInitMenuPopup rebuilds the popup,
// and CmLogLevel works the same way.
void UIMDIFrame::CmDiagnostics(UINT id) {
  for (const LevelItem& item : kDiagItems)
    if (item.id == id) m_App.SetDiagLevel(item.value);
}

void UIMDIFrame::CmLogLevel(UINT id) {
  for (const LevelItem& item : kLogItems)
    if (item.id == id) m_App.SetLogLevel(int(item.value));
}

void UIMDIFrame::CmTile() { ::SendMessageA(HWindow, UM_ARRANGE, 0, 0); }
void UIMDIFrame::CmCascade() { ::SendMessageA(HWindow, UM_ARRANGE, 1, 0); }
// Posted and not sent, so the menu command has returned before the close begins.
void UIMDIFrame::CmExit() { ::PostMessageA(HWindow, WM_CLOSE, 0, 0); }

LRESULT UIMDIFrame::EvRelayout(WPARAM, LPARAM) {
  KX_ASSERT(::IsWindow(HWindow));
  // SetupWindow sets this until all the parts exist, and then sends one relayout itself.
  if (m_bHoldLayout) return 0;
  TRect t = GetUsableClientRect();
  RECT r = t;
  // The rectangle shrinks as it goes: the status line takes its part, then the icon box, and the
  // client window gets what is left. Changing the order changes who gets the corners.
  if (m_pStatusLine) m_pStatusLine->Layout(r);
  m_pIconBox->Layout(r);
  TMDIClient* client = GetClientWindow();
  if (client && client->HWindow && !::IsIconic(client->HWindow))
    ::SetWindowPos(client->HWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  // A docked palette takes its strip at the left.
  if (m_pMainFrame && client && client->HWindow) m_pMainFrame->m_hWndMDIClient = client->HWindow;
  if (m_pPaletteManager) m_pPaletteManager->FitToFrame(r.right - r.left, r.bottom - r.top);
  if (client && client->HWindow) {
    ::InvalidateRect(client->HWindow, nullptr, TRUE);
    ::UpdateWindow(client->HWindow);
  }
  return 0;
}

LRESULT UIMDIFrame::EvModelNotification(WPARAM code, LPARAM lp) {
  // Build and status notices are answered here and need no open program. For the status text lp is
  // the text itself; the other codes carry a record that ProgramNotification reads.
  switch (int(code)) {
    case kNotifyBuildStarted:
      ChangeCursor(3, 0, 0);
      break;
    case kNotifyBuildFinished:
      ChangeCursor(2, 0, 0);
      break;
    case kNotifyStatusText:
      if (m_pStatusLine) m_pStatusLine->SetText(0, reinterpret_cast<const char*>(lp), true);
      break;
    default:
      // Block, page-list, show-page and page-parameter notices concern the
      // programs of the application windows.
      return ProgramNotification(int(code), lp);
  }
  return 0;
}

LRESULT UIMDIFrame::EvShowBlock(WPARAM wp, LPARAM lp) { return ShowBlockReference(wp, lp); }

LRESULT UIMDIFrame::EvBusyText(WPARAM, LPARAM lp) {
  const char* text = reinterpret_cast<const char*>(lp);
  // A text that starts with an apostrophe leaves the cursor alone. Other texts, and a null one,
  // set the same cursor as the start of a build.
  if (!(text && text[0] == '\'')) ChangeCursor(3, 0, 0);
  return 0;
}

LRESULT UIMDIFrame::EvArrange(WPARAM wp, LPARAM) {
  TMDIClient* client = GetClientWindow();
  if (!client || !client->HWindow) return 0;
  // 0 tiles and 1 cascades, as CmTile and CmCascade send them; other values do nothing. Disabled
  // children are left out of both.
  if (wp == 0) ::SendMessageA(client->HWindow, WM_MDITILE, MDITILE_HORIZONTAL | MDITILE_SKIPDISABLED, 0);
  else if (wp == 1) ::SendMessageA(client->HWindow, WM_MDICASCADE, MDITILE_SKIPDISABLED, 0);
  return 0;
}

LRESULT UIMDIFrame::EvAnswerZero(WPARAM, LPARAM) { return 0; }

// The view's pointer travels as the message result. Asking for it also ends an in-place note edit,
// as ActivePageView does.
LRESULT UIMDIFrame::EvGetActivePageView(WPARAM, LPARAM) { return LRESULT(ActivePageView()); }

LRESULT UIMDIFrame::EvSelectGroup(WPARAM wp, LPARAM lp) {
  KX_ASSERT(lp != 0);
  // With wp 1 the group is also marked in the palette's group pane, if there is one. The selection
  // below is made for other values too.
  if (lp && m_pPalette && wp == 1 && m_pPalette->GroupPane())
    m_pPalette->GroupPane()->SetChosenGroup(reinterpret_cast<flow::GroupIcon*>(lp));
  if (lp && m_pPalette) m_pPalette->SelectGroup(reinterpret_cast<flow::GroupIcon*>(lp));
  return 0;
}

LRESULT UIMDIFrame::EvGetMinMaxInfo(WPARAM, LPARAM lp) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lp);
  if (!info || !m_pMainFrame || !m_pMainFrame->IsFullScreen()) return DefaultProcessing();
  const RECT& r = m_pMainFrame->FullScreenRect();
  info->ptMaxSize = POINT{r.right - r.left, r.bottom - r.top};
  // The track size is raised along with the maximum size, because Windows would otherwise hold the
  // window to its default limit.
  info->ptMaxTrackSize = info->ptMaxSize;
  return 0;
}

LRESULT UIMDIFrame::EvFrameSize(WPARAM wp, LPARAM lp) {
  // The size of a minimised window is not kept, so Attr holds the last usable one. The relayout
  // below is sent either way.
  if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) {
    Attr.W = LOWORD(lp);
    Attr.H = HIWORD(lp);
  }
  ::SendMessageA(HWindow, UM_RELAYOUT, 0, 0);
  return 0;
}

LRESULT UIMDIFrame::EvMenuSelect(WPARAM wp, LPARAM lp) {
  std::string hint = MenuHint(LOWORD(wp), HIWORD(wp), reinterpret_cast<HMENU>(lp));
  SetStatusText(hint.empty() ? nullptr : hint.c_str(), false);
  return 0;
}

LRESULT UIMDIFrame::EvNcMouseMove(WPARAM, LPARAM) {
  SetStatusText(nullptr, false);
  return 0;
}

// A drag in progress ends when the designer loses the activation.
LRESULT UIMDIFrame::EvActivate(WPARAM wp, LPARAM) {
  if (LOWORD(wp) == WA_INACTIVE) ObjectChild::CancelDragInProgress();
  return DefaultProcessing();
}

LRESULT UIMDIFrame::EvActivateApp(WPARAM wp, LPARAM) {
  if (!wp) ObjectChild::CancelDragInProgress();
  return DefaultProcessing();
}

// The Edit menu's "Hide/Show Outputs" popup: the submenu of the menu that
// starts with Cut.
namespace {
bool IsOutputsPopup(HWND frame, HMENU popup) {
  HMENU bar = frame ? ::GetMenu(frame) : nullptr;
  for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
    HMENU menu = ::GetSubMenu(bar, i);
    if (!menu || ::GetMenuItemID(menu, 0) != CM_CUT) continue;
    // GetSubMenu gives null for a plain item, so only an item that opens this very popup matches.
    for (int j = 0; j < ::GetMenuItemCount(menu); ++j)
      if (::GetSubMenu(menu, j) == popup) return true;
  }
  return false;
}

}  // namespace

LRESULT UIMDIFrame::EvInitMenuPopup(WPARAM wp, LPARAM lp) {
  if (HIWORD(lp)) return 0;  // the system menu
  HMENU popup = reinterpret_cast<HMENU>(wp);
  // The position counts within the parent menu, and several menus can have a popup at the same
  // place. That is why the branches below also compare the first item's command.
  const int pos = LOWORD(lp);
  const UINT first = ::GetMenuItemCount(popup) > 0 ? ::GetMenuItemID(popup, 0) : UINT(-1);
  if (IsOutputsPopup(HWindow, popup)) {
    // Emptied and built anew at each opening, so the items follow the present selection. Without a
    // suitable block one grey line is added, which keeps the popup from being empty.
    EmptyMenu(popup);
    // The outputs of the one block selected in the active page view.
    if (!kxshell::framehost::BuildSelectedOutputsMenu(popup, *this))
      ::AppendMenuA(popup, MF_STRING | MF_DISABLED | MF_GRAYED, CM_OUTPUT_FIRST, "(No block selected)");
  } else if (pos == 4 && first == CM_DIAG_NONE) {
    // The list starts with CM_DIAG_NONE, so the rebuilt popup is recognised again at its next
    // opening. The log list keeps the same rule with CM_LOG_LOW.
    EmptyMenu(popup);
    for (const LevelItem& item : kDiagItems)
      ::AppendMenuA(popup, MF_STRING | (m_App.TestDiagLevel(item.value) ? MF_CHECKED : MF_UNCHECKED), item.id,
                    item.text);
  } else if (pos == 5 && first == CM_LOG_LOW) {
    EmptyMenu(popup);
    for (const LevelItem& item : kLogItems)
      ::AppendMenuA(popup, MF_STRING | (m_App.IsLogLevel(int(item.value)) ? MF_CHECKED : MF_UNCHECKED), item.id,
                    item.text);
  }
  return 0;
}

LRESULT UIMDIFrame::EvTimer(WPARAM id, LPARAM) {
  // Timer 7 is the session manager's auto-save; other ids are not the frame's.
  if (id == kAutoSaveTimer)
    if (KXSession* session = m_App.Session()) session->OnAutoSaveTimer();
  return 0;
}

LRESULT UIMDIFrame::EvDestroy(WPARAM, LPARAM) {
  ::PostQuitMessage(0);
  // The quit message only ends the message loop later; the base class still gets to handle the
  // destruction now.
  return DefaultProcessing();
}

// Decides who handles a message, in a fixed order where the first taker wins. Commands count only
// with LParam 0, which leaves out notifications from controls, since those carry the control's
// handle.
bool UIMDIFrame::Find(TEventInfo& ev) {
  // The File, Edit, View, Options, Define and Help commands.
  if (ev.Msg == WM_COMMAND && ev.LParam == 0 && kxshell::RunFrameCommand(*this, ev.Id)) {
    // Whatever the command did or refused, the menu and tool bar show the
    // states as they are now.
    if (HWindow && !IsClosing()) m_App.RefreshCommands();
    return true;
  }
  // A row with a message number uses the last member as its handler; a row with 0 there is a
  // command and uses the one before it.
  static const Entry table[] = {
      {UM_RELAYOUT, 0, nullptr, &UIMDIFrame::EvRelayout},
      {UM_MODELNOTIFICATION, 0, nullptr, &UIMDIFrame::EvModelNotification},
      {UM_SHOWBLOCK, 0, nullptr, &UIMDIFrame::EvShowBlock},
      {UM_BUSYTEXT, 0, nullptr, &UIMDIFrame::EvBusyText},
      {UM_ARRANGE, 0, nullptr, &UIMDIFrame::EvArrange},
      {UM_GETDRAWFLAGS, 0, nullptr, &UIMDIFrame::EvAnswerZero},
      {UM_MODELCHANGED_NOTICE, 0, nullptr, &UIMDIFrame::EvAnswerZero},
      {UM_GETACTIVEPAGEVIEW, 0, nullptr, &UIMDIFrame::EvGetActivePageView},
      {UM_SELECTGROUP, 0, nullptr, &UIMDIFrame::EvSelectGroup},
      {WM_GETMINMAXINFO, 0, nullptr, &UIMDIFrame::EvGetMinMaxInfo},
      {WM_SIZE, 0, nullptr, &UIMDIFrame::EvFrameSize},
      {WM_MENUSELECT, 0, nullptr, &UIMDIFrame::EvMenuSelect},
      {WM_NCMOUSEMOVE, 0, nullptr, &UIMDIFrame::EvNcMouseMove},
      {WM_ACTIVATE, 0, nullptr, &UIMDIFrame::EvActivate},
      {WM_ACTIVATEAPP, 0, nullptr, &UIMDIFrame::EvActivateApp},
      {WM_INITMENUPOPUP, 0, nullptr, &UIMDIFrame::EvInitMenuPopup},
      {WM_TIMER, 0, nullptr, &UIMDIFrame::EvTimer},
      {WM_DESTROY, 0, nullptr, &UIMDIFrame::EvDestroy},
      {0, CM_TOOLBAR, &UIMDIFrame::CmToolBar, nullptr},
      {0, CM_PAGEGRID, &UIMDIFrame::CmPageGrid, nullptr},
      {0, CM_CONFIRMDELETES, &UIMDIFrame::CmConfirmDeletes, nullptr},
      {0, CM_PRINTFRAME, &UIMDIFrame::CmPrintFrame, nullptr},
      {0, CM_AUTONAME, &UIMDIFrame::CmAutoName, nullptr},
      {0, CM_TILE, &UIMDIFrame::CmTile, nullptr},
      {0, CM_CASCADE, &UIMDIFrame::CmCascade, nullptr},
      {0, CM_EXIT, &UIMDIFrame::CmExit, nullptr},
      {0, CM_ZOOMNORMAL, &UIMDIFrame::CmZoomCommand, nullptr},
      {0, CM_SETZOOM, &UIMDIFrame::CmZoomCommand, nullptr},
  };
  if (FindInTable(this, table, ev)) return true;
  if (ev.Msg == WM_COMMAND && ev.LParam == 0) {
    const UINT id = ev.Id;
    // These ids are not in the table because their handlers take the id, which the command
    // handlers there do not.
    for (const LevelItem& item : kDiagItems)
      if (item.id == id) {
        CmDiagnostics(id);
        return true;
      }
    for (const LevelItem& item : kLogItems)
      if (item.id == id) {
        CmLogLevel(id);
        return true;
      }
    // The page commands need an application window.
    static const UINT pageCommands[] = {CM_ZOOMIN, CM_ZOOMOUT, CM_PAGEUP, CM_PAGEDOWN, CM_PAGELEFT, CM_PAGERIGHT,
                                        CM_LINEUP, CM_LINEDOWN, CM_LINELEFT, CM_LINERIGHT, CM_SCROLLHOME,
                                        CM_SCROLLTOP, CM_VOICEITEMS, CM_FAXITEMS, CM_PRINTFLOW,
                                        CM_PRINTBLOCKDETAILS, CM_PRINTVOICEFAX};
    // The voice, fax and detail print commands arrive here when SessionItemCommand answers false,
    // so that the guard can say that an application window is needed.
    for (UINT p : pageCommands)
      if (p == id) {
        CmPageCommand();
        return true;
      }
  }
  return TMDIFrame::Find(ev);
}
