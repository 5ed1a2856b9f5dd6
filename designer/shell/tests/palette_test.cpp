// The block palette of the designer started offscreen: docked at the left
// of the MDI client with a tab per shown group and the group's blocks as
// icons; floating and docking again with the place kept in the settings;
// closed and opened again; the drag service delivering a dropped block icon
// to the page pane of the window that was topmost when the drag began; and
// the full-screen switch giving back the exact placement.
#include <kx/imagelist.h>
#include <kxdesk_ids.h>
#include <shell/dragwnd.h>
#include <shell/palette.h>
#include <win/dlgtesthook.h>

#include <vector>

#include "appwindows.h"
#include "windowprobe.h"

namespace {

// What the page pane received of the drag service.
struct Received {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Received> g_received;
WNDPROC g_pageProc = nullptr;

LRESULT CALLBACK RecordingPageProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == UM_PALETTE_DROP || m == UM_PALETTE_DRAGOVER)
    g_received.push_back({m, wp, m == UM_PALETTE_DRAGOVER && lp ? MAKELPARAM(reinterpret_cast<POINT*>(lp)->x,
                                                                             reinterpret_cast<POINT*>(lp)->y)
                                                                : lp});
  // The drop's item is a stand-in here: the pane's own handling, which makes
  // a block of a real icon, is not run.
  if (m == UM_PALETTE_DROP) return 0;
  return ::CallWindowProcA(g_pageProc, h, m, wp, lp);
}

class Palette : public AppWindows {
 protected:
  KXTabPaletteMgr* Manager() { return frame->PaletteManager(); }
  KXInTabWnd* Tabs() { return frame->Companion()->GetInTabWnd(); }
  RECT MDIClientRect() {
    RECT r;
    GetWindowRect(frame->GetClientWindow()->HWindow, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(frame->HWindow, &tl);
    return RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
  }
};

TEST(PaletteImages, EachBlockTypeHasItsImageAndAnyOtherTheLast) {
  const struct {
    int type, image;
  } cases[] = {{393, 0}, {394, 1}, {401, 2}, {409, 11}, {142, 19}, {416, 24}, {289, 25}, {0, 25}, {999, 25}, {-1, 25}};
  for (const auto& c : cases) EXPECT_EQ(PaletteImageOfType(c.type), c.image) << c.type;
}

TEST_F(Palette, OpensDockedWithATabPerShownGroupAndItsBlocks) {
  Start();
  ASSERT_TRUE(Manager()->IsOpen());
  EXPECT_FALSE(Manager()->IsFloating());
  KXDragWnd* strip = Manager()->Palette();
  ASSERT_NE(strip, nullptr);
  RECT r;
  GetWindowRect(strip->m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 213);
  const RECT mdi = MDIClientRect();
  EXPECT_EQ(mdi.left, 213) << "the MDI client starts right of the docked palette";
  EXPECT_EQ(r.bottom - r.top, mdi.bottom - mdi.top);

  KXInTabWnd* tabs = Tabs();
  ASSERT_NE(tabs, nullptr);
  ASSERT_GT(tabs->TabCount(), 1);
  EXPECT_NE(tabs->TabText(0), "Loading...");
  PaletteMDI* palette = frame->BlockPalette();
  ASSERT_NE(palette, nullptr);
  // The tabs are the shown groups of the group pane, in order.
  std::vector<flow::GroupIcon*> shown;
  for (flow::GroupIcon* g : palette->GroupPane()->GetObjectList())
    if (windowprobe::IsShown(g)) shown.push_back(g);
  ASSERT_EQ(int(shown.size()), tabs->TabCount());
  for (int i = 0; i < tabs->TabCount(); ++i) {
    EXPECT_EQ(tabs->TabData(i), shown[size_t(i)]) << i;
    EXPECT_EQ(tabs->TabText(i), windowprobe::GroupName(shown[size_t(i)])) << i;
  }
  // The list shows the blocks of the selected tab's group, each with the
  // image of its type.
  auto expectListShows = [&](int tab) {
    const std::vector<flow::DazozEroruIcon*> icons = windowprobe::IconsOf(shown[size_t(tab)]);
    ASSERT_EQ(tabs->ItemCount(), int(icons.size())) << "tab " << tab;
    for (int i = 0; i < tabs->ItemCount(); ++i) {
      EXPECT_EQ(tabs->ItemData(i), icons[size_t(i)]);
      EXPECT_EQ(tabs->ItemImage(i), PaletteImageOfType(windowprobe::TypeOf(icons[size_t(i)])));
      EXPECT_FALSE(tabs->ItemText(i).empty());
    }
  };
  EXPECT_EQ(tabs->GetCurrentTab(), 0);
  expectListShows(0);
  // The user picks another tab.
  const int other = tabs->TabCount() - 1;
  TabCtrl_SetCurSel(tabs->TabHandle(), other);
  tabs->OnTabSelChange();
  expectListShows(other);
  EXPECT_EQ(palette->GroupPane()->CurrentGroup(), shown[size_t(other)]);
}

TEST_F(Palette, FloatsAndDocksWithItsPlaceKeptInTheSettings) {
  Start();
  ASSERT_TRUE(Manager()->IsOpen());
  Manager()->ToggleDocked();
  ASSERT_TRUE(Manager()->IsFloating());
  ASSERT_TRUE(Manager()->IsOpen());
  RECT r;
  GetWindowRect(Manager()->Palette()->m_hWnd, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.right - r.left, 526);
  EXPECT_EQ(r.bottom - r.top, 244);
  EXPECT_EQ(MDIClientRect().left, 0) << "the client gets the strip back";
  ASSERT_NE(Tabs(), nullptr);
  EXPECT_GT(Tabs()->TabCount(), 1) << "the tabs moved with the list";
  EXPECT_EQ(Setting("Floating"), "1");

  // Moved and sized by the user: kept.
  MoveWindow(Manager()->Palette()->m_hWnd, 120, 90, 600, 300, TRUE);
  Manager()->OnPaletteSized(600, 300);
  Manager()->WriteSettings();
  EXPECT_EQ(Setting("Floating Width"), "600");
  EXPECT_EQ(Setting("Floating Height"), "300");

  // Closed and started again: it comes back floating where it was.
  ASSERT_TRUE(frame->CanClose());
  frame->EvClose();
  app.reset();
  Start();
  ASSERT_TRUE(Manager()->IsOpen());
  EXPECT_TRUE(Manager()->IsFloating());
  EXPECT_EQ(Manager()->FloatingSize().cx, 600);
  EXPECT_EQ(Manager()->FloatingSize().cy, 300);

  Manager()->ToggleDocked();
  EXPECT_FALSE(Manager()->IsFloating());
  EXPECT_EQ(MDIClientRect().left, 213);
  EXPECT_EQ(Setting("Floating"), "0");
}

TEST_F(Palette, ClosedAndOpenedAgainItIsFilledAgain) {
  Start();
  Manager()->DestroyPalette();
  EXPECT_FALSE(Manager()->IsOpen());
  EXPECT_EQ(frame->Companion()->GetInTabWnd(), nullptr);
  EXPECT_EQ(MDIClientRect().left, 0);
  // Groups change while it is closed: nothing to fill.
  frame->BlockPalette()->SetProgram(nullptr);
  Manager()->CreatePalette();
  frame->BlockPalette()->FillPaletteTabs();
  ASSERT_NE(Tabs(), nullptr);
  EXPECT_GT(Tabs()->TabCount(), 1);
  EXPECT_GT(Tabs()->ItemCount(), 0);
  EXPECT_EQ(MDIClientRect().left, 213);
}

// The application's own groups stand behind three standard ones: without
// an application they show no blocks.
TEST_F(Palette, TheApplicationsGroupsWithoutAnApplicationShowNoBlocks) {
  Start();
  PaletteMDI* palette = frame->BlockPalette();
  const struct {
    const char* name;
    bool custom;
    int pageKind;
  } cases[] = {{"Custom", true, 0}, {"DirezEdevos", false, 1}, {"Verification Blocks", false, 2}};
  for (const auto& c : cases) {
    std::unique_ptr<flow::GroupIcon, void (*)(flow::GroupIcon*)> group(windowprobe::MakeGroup(c.name),
                                                                       windowprobe::DeleteGroup);
    palette->SelectGroup(group.get());
    EXPECT_EQ(palette->ShowsCustom(), c.custom) << c.name;
    EXPECT_EQ(palette->ShownPageGroupKind(), c.pageKind) << c.name;
    EXPECT_EQ(palette->BlockPane()->IconList(), nullptr) << c.name;
    EXPECT_EQ(Tabs()->ItemCount(), 0) << c.name;
    palette->GroupPane()->SetCurrentGroup(nullptr);
  }
  // A group of blocks shows its own.
  flow::GroupIcon* plain = nullptr;
  for (flow::GroupIcon* g : palette->GroupPane()->GetObjectList())
    if (windowprobe::IsShown(g) && !windowprobe::IconsOf(g).empty()) plain = g;
  ASSERT_NE(plain, nullptr);
  palette->SelectGroup(plain);
  EXPECT_EQ(palette->ShownPageGroupKind(), 0);
  EXPECT_EQ(Tabs()->ItemCount(), int(windowprobe::IconsOf(plain).size()));
}

// The application's Verification Blocks group (its verification pages as
// blocks) is the page group the palette shows as kind 2.
// The tab the user chose stays chosen when an application is made and
// when blocks are pasted (both give the palette its application again).
TEST_F(Palette, TheChosenTabStaysAfterNewAndPaste) {
  Start();
  KXInTabWnd* tabs = Tabs();
  ASSERT_NE(tabs, nullptr);
  PaletteMDI* palette = frame->BlockPalette();
  ASSERT_NE(palette, nullptr);
  // A tab other than the one an application's palette starts with.
  const std::vector<flow::GroupIcon*> groups = palette->GroupPane()->GetObjectList();
  ASSERT_GE(groups.size(), 3u);
  int other = -1;
  for (int i = 0; i < tabs->TabCount() && other < 0; ++i)
    if (tabs->TabData(i) != groups[2]) other = i;
  ASSERT_GE(other, 0);
  TabCtrl_SetCurSel(tabs->TabHandle(), other);
  tabs->OnTabSelChange();
  flow::GroupIcon* chosen = palette->GroupPane()->CurrentGroup();
  EditMDI* w = nullptr;
  KXUserApp* app = NewShown("Lambda", 2410, w);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(palette->GroupPane()->CurrentGroup(), chosen) << "after New";
  EXPECT_EQ(Tabs()->GetCurrentTab(), other);
  // A paste hands the palette no application and then the one pasted into.
  palette->SetProgram(nullptr);
  palette->SetProgram(app->GetProgram());
  EXPECT_EQ(palette->GroupPane()->CurrentGroup(), chosen) << "after Paste";
  EXPECT_EQ(Tabs()->GetCurrentTab(), other);
}

TEST_F(Palette, TheApplicationsVerificationBlocksGroupShowsItsPages) {
  Start();
  EditMDI* w = nullptr;
  KXUserApp* kappa = NewShown("Kappa", 2400, w);
  ASSERT_NE(kappa, nullptr);
  flow::Program* program = kappa->GetProgram();
  ASSERT_NE(windowprobe::AddPage(program, "CheckPin", 2), nullptr);
  flow::GroupIcon* group = windowprobe::LoadVerificationGroup(program);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(windowprobe::GroupName(group), "Verification Blocks");
  PaletteMDI* palette = frame->BlockPalette();
  palette->SetProgram(program);
  palette->SelectGroup(group);
  EXPECT_EQ(palette->ShownPageGroupKind(), 2);
  ASSERT_EQ(Tabs()->ItemCount(), 1);
  EXPECT_EQ(Tabs()->ItemText(0), "CheckPin");
}

// A palette object over the obsolete icon set is titled "Old DazozErorus"
// and holds that set's groups; the block palette stays the frame's and the
// tabs stay its groups.
TEST_F(Palette, ThePaletteObjectOfTheObsoleteSetLeavesTheBlockPaletteInPlace) {
  Start();
  PaletteMDI* blocks = frame->BlockPalette();
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ(blocks->Title, "Blocks");
  const int tabCount = Tabs()->TabCount();
  flow::Icons* obsolete = windowprobe::ObsoleteIcons();
  ASSERT_NE(obsolete, nullptr);
  PaletteMDI* old = frame->CreatePaletteWindow(obsolete, false);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->Title, "Old DazozErorus");
  EXPECT_EQ(old->IconSet(), obsolete);
  EXPECT_EQ(old->GroupPane()->GetObjectList(), windowprobe::GroupsOf(obsolete));
  EXPECT_EQ(frame->BlockPalette(), blocks);
  ASSERT_EQ(Tabs()->TabCount(), tabCount);
  for (int i = 0; i < tabCount; ++i) EXPECT_NE(Tabs()->TabText(i), "Loading...");
  EXPECT_GT(Tabs()->ItemCount(), 0);
}

// The palette's icons take the size the page shows its blocks at (zoom x 40
// / 100 pixels): after each zoom command, a cancelled Set Zoom too, and
// when another window comes forward; the tab shown stays. The application
// keeps the zoom for its next opening.
TEST_F(Palette, ItsIconsTakeTheSizeOfThePagesBlocks) {
  Start();
  EditMDI* w = nullptr;
  KXUserApp* iota = NewShown("Iota", 2300, w);
  ASSERT_NE(iota, nullptr);
  KXInTabWnd* tabs = Tabs();
  ASSERT_NE(tabs, nullptr);
  const int tab = tabs->TabCount() - 1;
  TabCtrl_SetCurSel(tabs->TabHandle(), tab);
  tabs->OnTabSelChange();
  const int items = tabs->ItemCount();
  ASSERT_GT(items, 0);
  auto side = [&] {
    EXPECT_EQ(HIMAGELIST(SendMessageA(tabs->ListHandle(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0)),
              g_pScaledDazozEroruImages->m_hImageList)
        << "the list shows the scaled icons";
    EXPECT_EQ(g_pScaledDazozEroruImages->GetImageCount(), g_pDazozEroruImages->GetImageCount());
    return g_pScaledDazozEroruImages->m_nWidth;
  };
  EXPECT_EQ(side(), 40);
  auto command = [&](UINT id) { SendMessageA(frame->HWindow, WM_COMMAND, id, 0); };
  command(CM_ZOOMOUT);
  EditChild* view = w->ActivePageChild();
  ASSERT_EQ(view->GetZoom(), 89);
  EXPECT_EQ(side(), 35);
  EXPECT_EQ(tabs->GetCurrentTab(), tab);
  EXPECT_EQ(tabs->ItemCount(), items);
  EXPECT_EQ(windowprobe::StoredZoom(iota->GetProgram()), 89);
  command(CM_ZOOMNORMAL);
  EXPECT_EQ(side(), 40);

  // Set Zoom cancelled: the icons are made again at the page's zoom.
  frame->RescalePaletteIcons(50);
  ASSERT_EQ(side(), 20);
  wintest::ExpectDialog("SCALE", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  command(CM_SETZOOM);
  EXPECT_EQ(view->GetZoom(), 100);
  EXPECT_EQ(side(), 40);

  // Another application's window at its own zoom comes forward, then the
  // first one again.
  EditMDI* other = nullptr;
  ASSERT_NE(NewShown("Kappa", 2301, other), nullptr);
  command(CM_ZOOMOUT);
  command(CM_ZOOMOUT);
  ASSERT_EQ(other->ActivePageChild()->GetZoom(), 79);
  EXPECT_EQ(side(), 31);
  frame->ActivateEditWindow(w);
  EXPECT_EQ(side(), 40);
  frame->ActivateEditWindow(other);
  EXPECT_EQ(side(), 31);
}

// An icon dropped on the page pane of the window that was topmost when the
// drag began reaches that pane with the icon and the last drag point; on
// anything else it is refused.
TEST_F(Palette, ADroppedIconReachesThePagePaneUnderIt) {
  Start();
  EditMDI* w = nullptr;
  ASSERT_NE(NewShown("Zeta", 2100, w), nullptr);
  HWND pane = w->ActivePageChild()->HWindow;
  g_received.clear();
  g_pageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(pane, GWLP_WNDPROC, LONG_PTR(&RecordingPageProc)));
  ASSERT_NE(g_pageProc, nullptr);

  RECT pr;
  GetWindowRect(pane, &pr);
  KXMainFrame* companion = frame->Companion();
  int dummy = 0;
  const POINT hot{0, 0};
  companion->BeginDrag(nullptr, pr.left + 5, pr.top + 5, &dummy, &hot, 1);
  EXPECT_EQ(companion->DragSourceChild(), w->HWindow);
  companion->DragMove(0, pr.left + 60, pr.top + 70, nullptr);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].msg, UINT(UM_PALETTE_DRAGOVER));
  const POINT drop = companion->LastDragPoint();
  companion->EndDrag(pr.left + 60, pr.top + 70, TRUE);
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[1].msg, UINT(UM_PALETTE_DROP));
  EXPECT_EQ(g_received[1].wp, WPARAM(&dummy));
  EXPECT_EQ(GET_X_LPARAM(g_received[1].lp), drop.x);
  EXPECT_EQ(GET_Y_LPARAM(g_received[1].lp), drop.y);

  // Let go over the palette itself: nothing reaches the page.
  companion->BeginDrag(nullptr, pr.left + 5, pr.top + 5, &dummy, &hot, 1);
  RECT strip;
  GetWindowRect(Manager()->Palette()->m_hWnd, &strip);
  companion->EndDrag(strip.left + 20, strip.top + 40, TRUE);
  EXPECT_EQ(g_received.size(), 2u);
  // Let go beside every page without quiet: only the beep, no message.
  companion->BeginDrag(nullptr, pr.left + 5, pr.top + 5, &dummy, &hot, 1);
  companion->EndDrag(strip.left + 20, strip.top + 40, FALSE);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(g_received.size(), 2u);
  SetWindowLongPtrA(pane, GWLP_WNDPROC, LONG_PTR(g_pageProc));
}

TEST_F(Palette, LeavingFullScreenGivesBackTheExactPlacement) {
  Start();
  HWND h = frame->HWindow;
  MoveWindow(h, 40, 30, 900, 700, TRUE);
  ShowWindow(h, SW_SHOWMAXIMIZED);
  WINDOWPLACEMENT before{};
  before.length = sizeof before;
  GetWindowPlacement(h, &before);
  KXMainFrame* companion = frame->Companion();
  companion->ToggleFullScreen();
  EXPECT_TRUE(companion->IsFullScreen());
  EXPECT_EQ(app->Commands().IsChecked(CM_FULLSCREEN), 1);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, companion->FullScreenRect().left);
  EXPECT_EQ(r.right - r.left, companion->FullScreenRect().right - companion->FullScreenRect().left);
  companion->ToggleFullScreen();
  EXPECT_FALSE(companion->IsFullScreen());
  WINDOWPLACEMENT after{};
  after.length = sizeof after;
  GetWindowPlacement(h, &after);
  EXPECT_EQ(after.showCmd, before.showCmd);
  EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
}

}  // namespace
