// The designer's application window and block palette on a real X server
// (Xvfb with the xcb platform, started here with -displayfd) driven by real
// X input from xdotool: File New shows the application's Main page, the
// palette shows its groups, a block icon dragged from the palette is
// dropped on the page, the palette is dragged off to float and back to
// dock (its state kept in the settings), and closing the window closes the
// application. Screenshots are kept beside the test's outputs.
#include <kxdesk_ids.h>
#include <shell/dragwnd.h>
#include <shell/palette.h>
#include <shell/settings.h>
#include <view/editchild.h>

#include <win/help.h>
#include <win/uiqt.h>

#include <QMenuBar>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include "appwindows.h"
#include "pageprobe.h"
#include "windowprobe.h"
#include "xdrive.h"

namespace {

xtest::XServer* g_server = nullptr;

// Starts Xvfb before anything of Qt exists and stops it at the end.
class OnXServer : public ::testing::Environment {
 public:
  void SetUp() override {
    g_server = new xtest::XServer;
    if (!g_server->ok()) return;
    setenv("DISPLAY", g_server->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  void TearDown() override {
    delete g_server;
    g_server = nullptr;
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new OnXServer);

// What the page pane received of the palette's drag.
std::vector<std::pair<UINT, WPARAM>> g_received;
WNDPROC g_pageProc = nullptr;
LRESULT CALLBACK RecordingPageProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == UM_PALETTE_DROP || m == UM_PALETTE_DRAGOVER) g_received.emplace_back(m, wp);
  return ::CallWindowProcA(g_pageProc, h, m, wp, lp);
}

class OnX : public AppWindows {
 protected:
  void SetUp() override {
    if (!g_server || !g_server->ok()) GTEST_SKIP() << "Xvfb did not start";
    AppWindows::SetUp();
  }
  static void Pump(int milliseconds = 300) { xtest::PumpMessages(milliseconds); }
  static void X(const std::string& args) { xtest::Xdotool(*g_server, args); }
  static std::string At(POINT p) { return xtest::At(p); }
  // Presses at one point, moves in steps and lets go at another.
  static void Drag(POINT from, POINT to) {
    std::string args = At(from) + " sleep 0.2 mousedown 1 sleep 0.2";
    for (int i = 1; i <= 8; ++i)
      args += At(POINT{from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8}) + " sleep 0.1";
    args += " sleep 0.2 mouseup 1";
    X(args);
  }
  static void Shot(const std::string& name) {
    Pump(200);
    const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
    EXPECT_EQ(std::system(("DISPLAY=" + g_server->Display() + " import -window root '" + dir + "/" + name + "'").c_str()), 0);
  }
  KXTabPaletteMgr* Manager() { return frame->PaletteManager(); }
  static POINT Center(HWND h, int dx = 0, int dy = 0) {
    RECT r;
    GetWindowRect(h, &r);
    return POINT{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2 + dy};
  }
};

TEST_F(OnX, TheRoadFromNewToADroppedBlockAndAFloatedPalette) {
  Start();
  Pump(500);
  // File New through the session manager: the Main page in its window.
  EditMDI* w = nullptr;
  KXUserApp* road = NewShown("Road", 2200, w);
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(windowprobe::PageName(w->GetPage()), "Main");
  Pump(500);
  Shot("kxdesk-new-application.png");
  // The frame's title names the application its maximised window shows.
  const std::string titled =
      xtest::Capture("DISPLAY=" + g_server->Display() + " xdotool search --onlyvisible --name '^Corvala - \\[Road\\]$'");
  EXPECT_FALSE(titled.empty()) << "no frame titled \"Corvala - [Road]\"";

  // The palette is docked at the left with the groups as tabs.
  ASSERT_TRUE(Manager()->IsOpen());
  ASSERT_FALSE(Manager()->IsFloating());
  KXInTabWnd* tabs = frame->Companion()->GetInTabWnd();
  ASSERT_NE(tabs, nullptr);
  ASSERT_GT(tabs->TabCount(), 1);
  ASSERT_GT(tabs->ItemCount(), 0);

  // A block icon dragged from the palette onto the page.
  HWND pane = w->ActivePageChild()->HWindow;
  g_received.clear();
  g_pageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(pane, GWLP_WNDPROC, LONG_PTR(&RecordingPageProc)));
  RECT icon{LVIR_ICON, 0, 0, 0};
  ASSERT_TRUE(SendMessageA(tabs->ListHandle(), LVM_GETITEMRECT, 0, LPARAM(&icon)));
  POINT from{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
  ClientToScreen(tabs->ListHandle(), &from);
  const POINT to = Center(pane);
  void* dragged = tabs->ItemData(0);
  Drag(from, to);
  SetWindowLongPtrA(pane, GWLP_WNDPROC, LONG_PTR(g_pageProc));
  bool over = false, dropped = false;
  for (const auto& [m, wp] : g_received) {
    if (m == UM_PALETTE_DRAGOVER) over = true;
    if (m == UM_PALETTE_DROP) {
      dropped = true;
      EXPECT_EQ(reinterpret_cast<void*>(wp), dragged) << "the dragged block's icon";
    }
  }
  EXPECT_TRUE(over) << "the page was told where the icon is";
  EXPECT_TRUE(dropped) << "the icon was dropped on the page";
  EXPECT_FALSE(tabs->IsDragging());
  Shot("kxdesk-block-dropped.png");

  // The docked palette dragged by its frame into the page area floats.
  KXDragWnd* strip = Manager()->Palette();
  RECT sr;
  GetWindowRect(strip->m_hWnd, &sr);
  const POINT grip{sr.left + 3, sr.top + 60};
  Drag(grip, POINT{grip.x + 500, grip.y + 80});
  EXPECT_TRUE(Manager()->IsFloating()) << "dragged to the right it floats";
  ASSERT_TRUE(Manager()->IsOpen());
  RECT fr;
  GetWindowRect(Manager()->Palette()->m_hWnd, &fr);
  EXPECT_EQ(fr.right - fr.left, Manager()->FloatingSize().cx);
  EXPECT_GT(fr.left, sr.left + 300);
  EXPECT_EQ(Setting("Floating"), "1");
  Shot("kxdesk-palette-floating.png");

  // Taken by its bottom border near the right end (the right border sizes
  // it) and dragged to the frame's left edge, a third of it past the MDI
  // client's left edge: it docks again.
  const POINT caption{fr.right - 40, fr.bottom - 2};
  RECT frameRect;
  GetWindowRect(frame->HWindow, &frameRect);
  Drag(caption, POINT{frameRect.left + 5, caption.y});
  EXPECT_FALSE(Manager()->IsFloating()) << "dragged to the left edge it docks";
  ASSERT_TRUE(Manager()->IsOpen());
  RECT dr;
  GetWindowRect(Manager()->Palette()->m_hWnd, &dr);
  EXPECT_EQ(dr.right - dr.left, Manager()->DockedWidth());
  EXPECT_EQ(Setting("Floating"), "0");
  Shot("kxdesk-palette-docked.png");

  // Closing the window closes the application.
  if (road->IsModified()) wintest::ExpectBox("Corvala", "Save changes to Road?", IDNO);
  SendMessageA(w->HWindow, WM_CLOSE, 0, 0);
  Pump(200);
  EXPECT_EQ(session->FindUserAppByName("Road"), nullptr);
  EXPECT_TRUE(frame->EditWindows().empty());
}

// File New through its dialog (a modal dialog owned by the frame), then a
// click on each palette tab: the list shows that tab's group each time, as
// the frame hears of the tab's change.
TEST_F(OnX, AfterTheNewDialogAClickOnATabShowsItsBlocks) {
  Start();
  Pump(500);
  // The dialog's name typed while it runs, then Return.
  xtest::Process typist({"/bin/sh", "-c",
                         "for i in $(seq 100); do w=$(xdotool search --onlyvisible --name '^New$' | head -1); "
                         "[ -n \"$w\" ] && break; sleep 0.2; done; xdotool windowfocus --sync $w; sleep 0.5; "
                         "xdotool key Tab; xdotool type --delay 20 Tabs; sleep 0.3; xdotool key Return"},
                        {"DISPLAY=" + g_server->Display()});
  // The dialog runs for real here, not answered by the test hook.
  const std::string scripted = cvfs::EnvOr("CORVALA_SCRIPTED_ANSWERS", "");
  setenv("CORVALA_SCRIPTED_ANSWERS", "0", 1);
  PostMessageA(frame->HWindow, WM_COMMAND, CM_NEWPROGRAM, 0);
  const DWORD end = GetTickCount() + 30000;
  while ((typist.Running() || frame->EditWindows().empty()) && GetTickCount() < end) Pump(50);
  setenv("CORVALA_SCRIPTED_ANSWERS", scripted.c_str(), 1);
  Shot("kxdesk-palette-new.png");
  ASSERT_NE(session->FindUserAppByName("Tabs"), nullptr) << "File New made no application";
  Pump(300);

  KXInTabWnd* tabs = frame->Companion()->GetInTabWnd();
  ASSERT_NE(tabs, nullptr);
  ASSERT_GT(tabs->TabCount(), 1);
  auto listShows = [&](int tab) {
    const std::vector<flow::DazozEroruIcon*> icons =
        windowprobe::IconsOf(static_cast<flow::GroupIcon*>(tabs->TabData(tab)));
    if (tabs->ItemCount() != int(icons.size())) return false;
    for (int i = 0; i < tabs->ItemCount(); ++i)
      if (tabs->ItemData(i) != icons[size_t(i)]) return false;
    return true;
  };
  ASSERT_TRUE(listShows(tabs->GetCurrentTab()));
  for (int step = 0; step < 2; ++step) {
    const int other = tabs->GetCurrentTab() == 0 ? 1 : 0;
    RECT r{};
    ASSERT_TRUE(TabCtrl_GetItemRect(tabs->TabHandle(), other, &r));
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tabs->TabHandle(), &at);
    X(At(at) + " sleep 0.2 click 1");
    EXPECT_EQ(tabs->GetCurrentTab(), other);
    EXPECT_TRUE(listShows(other)) << "the list shows the blocks of tab " << tabs->TabText(other);
    EXPECT_EQ(frame->BlockPalette()->GroupPane()->CurrentGroup(), tabs->TabData(other));
    Shot("kxdesk-palette-tab-" + std::to_string(step) + ".png");
  }
}

// On the page with the real mouse and keys: two blocks dragged from the
// palette, one dragged elsewhere, an output clicked and then the other block
// (a goto joins them), both taken in a rubber band and deleted with the
// Delete key, and the page zoomed with the keypad's - and + keys.
TEST_F(OnX, OnThePageBlocksAreDraggedConnectedBandedDeletedAndZoomed) {
  Start();
  app->SetOption(kxshell::kOptAutoName, true);
  app->SetOption(kxshell::kOptSnapToGrid, false);
  app->SetOption(kxshell::kOptConfirmDeletes, false);
  Pump(500);
  ASSERT_NE(session->NewApplicationWindow("Walk", 2300), nullptr);
  EditMDI* w = frame->ActiveEditMDI();
  ASSERT_NE(w, nullptr);
  EditChild* pane = w->ActivePageChild();
  flow::Page* page = w->GetPage();
  Pump(500);
  KXInTabWnd* tabs = frame->Companion()->GetInTabWnd();
  ASSERT_NE(tabs, nullptr);
  ASSERT_GT(tabs->ItemCount(), 0);
  RECT icon{LVIR_ICON, 0, 0, 0};
  ASSERT_TRUE(SendMessageA(tabs->ListHandle(), LVM_GETITEMRECT, 0, LPARAM(&icon)));
  POINT from{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
  ClientToScreen(tabs->ListHandle(), &from);
  auto screen = [&](POINT client) {
    ClientToScreen(pane->HWindow, &client);
    return client;
  };

  Drag(from, screen(POINT{120, 100}));
  Drag(from, screen(POINT{120, 300}));
  std::vector<std::string> names = pageprobe::BlockNames(page);
  ASSERT_EQ(names.size(), 2u) << "each icon let go over the page made a block";
  const std::string a = names[0], b = names[1];
  Shot("kxdesk-page-two-blocks.png");

  POINT before{}, after{};
  ASSERT_TRUE(pageprobe::BlockPlace(page, a.c_str(), before));
  const POINT grab = pageprobe::IconCentre(pane, a.c_str());
  Drag(screen(grab), screen(POINT{grab.x + 220, grab.y + 20}));
  ASSERT_TRUE(pageprobe::BlockPlace(page, a.c_str(), after));
  EXPECT_GT(after.x, before.x + 100) << "the block went where it was dragged";
  EXPECT_EQ(pageprobe::BlockNames(page), names);
  Shot("kxdesk-page-block-moved.png");

  const POINT stub = pageprobe::StubCentre(pane, a.c_str(), 0);
  ASSERT_GE(stub.x, 0) << "the block shows its first output";
  X(At(screen(stub)) + " sleep 0.2 click 1 sleep 0.3" + At(screen(pageprobe::IconCentre(pane, b.c_str()))) +
    " sleep 0.2 click 1");
  EXPECT_GT(pageprobe::GotoCount(page, a.c_str()), 0) << "the output clicked, then the block: a goto";
  Shot("kxdesk-page-goto.png");

  RECT client;
  GetClientRect(pane->HWindow, &client);
  Drag(screen(POINT{4, 4}), screen(POINT{client.right - 8, client.bottom - 8}));
  // The band takes the Start block too (the End block is further down the
  // page), which stays, with its message.
  wintest::ExpectBox("", "You cannot delete the Start Block.", IDOK);
  X("key Delete");
  EXPECT_TRUE(pageprobe::BlockNames(page).empty()) << "both banded blocks deleted";
  POINT kept{};
  EXPECT_TRUE(pageprobe::BlockPlace(page, "Begin", kept));
  EXPECT_TRUE(pageprobe::BlockPlace(page, "End", kept));
  Shot("kxdesk-page-deleted.png");

  const int zoom = pageprobe::Zoom(pane);
  X("key KP_Subtract");
  const int smaller = pageprobe::Zoom(pane);
  EXPECT_LT(smaller, zoom) << "keypad - zooms out";
  X("key KP_Add");
  EXPECT_GT(pageprobe::Zoom(pane), smaller) << "keypad + zooms in";
  Shot("kxdesk-page-zoomed.png");
}


// Two applications driven as a user does: switched by the Window menu and
// by clicks, a block dropped in each, tiled and cascaded (each window with
// its caption), the frame full screen and back with its menu reachable, and
// the Help menu's items, F1 and the Help buttons of Set Zoom and Rename.
TEST_F(OnX, TwoApplicationsSwitchedArrangedFullScreenAndHelped) {
  Start();
  app->SetOption(kxshell::kOptAutoName, true);
  Pump(500);
  EditMDI* wa = nullptr;
  EditMDI* wb = nullptr;
  ASSERT_NE(NewShown("Alpha", 2401, wa), nullptr);
  ASSERT_NE(NewShown("Beta", 2402, wb), nullptr);
  Pump(500);
  HWND client = frame->GetClientWindow()->HWindow;
  auto active = [&] { return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)); };
  const std::string frameId = std::to_string(winui::WidgetOf(frame->HWindow)->winId());
  auto keys = [&](const std::string& k) { X("windowfocus --sync " + frameId + " sleep 0.3 key --delay 150 " + k); };
  ASSERT_EQ(active(), wb->HWindow);
  Shot("walk-two-applications.png");

  // The Window menu switches: 1 Alpha, 2 Beta.
  keys("alt+w 1");
  EXPECT_EQ(active(), wa->HWindow) << "Window > 1 activates Alpha";
  keys("alt+w 2");
  EXPECT_EQ(active(), wb->HWindow) << "Window > 2 activates Beta";
  Shot("walk-window-menu.png");

  // Tiled, a click on each window's page activates it and reaches it.
  keys("alt+w t");
  Pump(300);
  RECT ra, rb;
  GetWindowRect(wa->HWindow, &ra);
  GetWindowRect(wb->HWindow, &rb);
  EXPECT_TRUE(ra.right <= rb.left || rb.right <= ra.left || ra.bottom <= rb.top || rb.bottom <= ra.top)
      << "tiled windows do not overlap";
  Shot("walk-tiled.png");
  KXInTabWnd* tabs = frame->Companion()->GetInTabWnd();
  ASSERT_NE(tabs, nullptr);
  RECT icon{LVIR_ICON, 0, 0, 0};
  ASSERT_TRUE(SendMessageA(tabs->ListHandle(), LVM_GETITEMRECT, 0, LPARAM(&icon)));
  POINT from{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
  ClientToScreen(tabs->ListHandle(), &from);
  for (EditMDI* w : {wa, wb}) {
    EditChild* pane = w->ActivePageChild();
    ASSERT_NE(pane, nullptr);
    const POINT mid = Center(pane->HWindow);
    X(At(mid) + " sleep 0.2 click 1");
    EXPECT_EQ(active(), w->HWindow) << "a click on its page activates " << windowprobe::PageName(w->GetPage());
    EXPECT_EQ(WindowFromPoint(mid), pane->HWindow);
    const size_t before = pageprobe::BlockNames(w->GetPage()).size();
    Drag(from, POINT{mid.x, mid.y - 40});
    EXPECT_EQ(pageprobe::BlockNames(w->GetPage()).size(), before + 1) << "the dropped icon made a block";
  }
  Shot("walk-blocks-dropped.png");

  // Cascaded, the windows overlap with their captions showing; a click on
  // the caption of the one behind brings it to the front.
  keys("alt+w c");
  Pump(300);
  GetWindowRect(wa->HWindow, &ra);
  GetWindowRect(wb->HWindow, &rb);
  EXPECT_NE(ra.left, rb.left) << "cascaded windows are offset";
  HWND back = active() == wa->HWindow ? wb->HWindow : wa->HWindow;
  RECT br;
  GetWindowRect(back, &br);
  Shot("walk-cascaded.png");
  X(At(POINT{br.left + 60, br.top + 12}) + " sleep 0.2 click 1");
  EXPECT_EQ(active(), back) << "a click on its caption activates the window behind";
  EXPECT_EQ(GetTopWindow(client), back);
  // Its caption's maximise button fills the client; the restore button in
  // the same place brings it back.
  GetWindowRect(back, &br);
  X(At(POINT{br.right - 4 - 10 - 18, br.top + 12}) + " sleep 0.2 click 1");
  BOOL maxed = FALSE;
  SendMessageA(client, WM_MDIGETACTIVE, 0, LPARAM(&maxed));
  EXPECT_TRUE(maxed) << "maximised from its caption";
  Shot("walk-maximised.png");
  GetWindowRect(back, &br);
  X(At(POINT{br.right - 4 - 10 - 18, br.top + 12}) + " sleep 0.2 click 1");
  SendMessageA(client, WM_MDIGETACTIVE, 0, LPARAM(&maxed));
  EXPECT_FALSE(maxed) << "restored from its caption";

  // Full screen and back: the menu bar stays on the screen.
  RECT normal;
  GetWindowRect(frame->HWindow, &normal);
  keys("alt+v u");
  EXPECT_TRUE(frame->Companion()->IsFullScreen());
  QMenuBar* bar = winui::WidgetOf(frame->HWindow)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  const QPoint barAt = bar->mapToGlobal(QPoint(0, 0));
  EXPECT_GE(barAt.y(), 0) << "the menu bar is on the screen";
  EXPECT_TRUE(bar->isVisible());
  Shot("walk-full-screen.png");
  keys("alt+v u");
  EXPECT_FALSE(frame->Companion()->IsFullScreen()) << "the menu took the command again";
  RECT again;
  GetWindowRect(frame->HWindow, &again);
  EXPECT_EQ(again.left, normal.left);
  EXPECT_EQ(again.top, normal.top);
  EXPECT_EQ(again.right, normal.right);
  EXPECT_EQ(again.bottom, normal.bottom);
  Shot("walk-full-screen-back.png");

  // Help: each item of the Help menu and F1 open the help file at a topic.
  auto opened = [&](const char* how) {
    SCOPED_TRACE(how);
    ASSERT_FALSE(winhelp::Requests().empty());
    EXPECT_TRUE(winhelp::Requests().back().fileFound) << winhelp::Requests().back().file;
    EXPECT_EQ(winhelp::ShownText().find("is not in this help file"), std::string::npos) << winhelp::ShownText();
  };
  struct Item {
    const char* keys;
    const char* shot;
  } items[] = {{"alt+h h", "walk-help-topics.png"}, {"alt+h c", "walk-help-on-corvala.png"},
               {"alt+h u", "walk-using-help.png"}, {"F1", "walk-help-f1.png"}};
  for (const Item& it : items) {
    winhelp::ClearRequests();
    keys(it.keys);
    opened(it.keys);
    Shot(it.shot);
    WinHelpA(frame->HWindow, nullptr, HELP_QUIT, 0);
    Pump(200);
  }
  // The Help buttons of Set Zoom and Rename (the third tab stop after the
  // first field: OK, Cancel, Help), then Escape.
  const std::string scripted = cvfs::EnvOr("CORVALA_SCRIPTED_ANSWERS", "");
  setenv("CORVALA_SCRIPTED_ANSWERS", "0", 1);
  // Alpha's dropped block, selected with a click, for Rename.
  SendMessageA(client, WM_MDIACTIVATE, WPARAM(wa->HWindow), 0);
  Pump(200);
  const std::vector<std::string> dropped = pageprobe::BlockNames(wa->GetPage());
  ASSERT_FALSE(dropped.empty());
  POINT blockAt = pageprobe::IconCentre(wa->ActivePageChild(), dropped[0].c_str());
  ClientToScreen(wa->ActivePageChild()->HWindow, &blockAt);
  X(At(blockAt) + " sleep 0.2 click 1");
  struct Button {
    UINT command;
    const char* caption;
  } buttons[] = {{CM_SETZOOM, "Set Zoom"}, {CM_RENAME, "Rename"}};
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.caption);
    winhelp::ClearRequests();
    xtest::Process presser(
        {"/bin/sh", "-c",
         std::string("for i in $(seq 100); do w=$(xdotool search --onlyvisible --name '^") + b.caption +
             "' | head -1); [ -n \"$w\" ] && break; sleep 0.2; done; xdotool windowfocus --sync $w; sleep 0.4; "
             "xdotool key --delay 150 Tab Tab Tab space; sleep 1; import -window root '" +
             cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/walk-help-button-" + std::to_string(b.command) +
             ".png'; xdotool windowfocus --sync $w; sleep 0.3; xdotool key Escape"},
        {"DISPLAY=" + g_server->Display()});
    PostMessageA(frame->HWindow, WM_COMMAND, b.command, 0);
    const DWORD end = GetTickCount() + 30000;
    while (presser.Running() && GetTickCount() < end) Pump(50);
    Pump(300);
    opened(b.caption);
    WinHelpA(frame->HWindow, nullptr, HELP_QUIT, 0);
  }
  // File New with the real keys: Alt+A and Alt+F move the focus to the
  // application id and the file name, where the typed text goes.
  {
    xtest::Process typist({"/bin/sh", "-c",
                           "for i in $(seq 100); do w=$(xdotool search --onlyvisible --name '^New$' | head -1); "
                           "[ -n \"$w\" ] && break; sleep 0.2; done; xdotool windowfocus --sync $w; sleep 0.5; "
                           "xdotool key alt+a; sleep 0.2; xdotool type --delay 20 2500; xdotool key alt+f; sleep 0.2; "
                           "xdotool type --delay 20 Mnemo; sleep 0.3; import -window root '" +
                               cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp") + "/walk-new-mnemonics.png'; xdotool key Return"},
                          {"DISPLAY=" + g_server->Display()});
    PostMessageA(frame->HWindow, WM_COMMAND, CM_NEWPROGRAM, 0);
    const DWORD end = GetTickCount() + 30000;
    while ((typist.Running() || !session->FindUserAppByName("Mnemo")) && GetTickCount() < end) Pump(50);
    KXUserApp* made = session->FindUserAppByName("Mnemo");
    ASSERT_NE(made, nullptr) << "the name typed after Alt+F";
    EXPECT_EQ(made->Id(), 2500) << "the id typed after Alt+A";
  }
  setenv("CORVALA_SCRIPTED_ANSWERS", scripted.c_str(), 1);
  Shot("walk-end.png");
}

}  // namespace
