// The page view's mouse in the designer kxdesk makes, offscreen: a block
// dragged with the frame's image drag, the context menus the frame opens,
// the name of a block dropped from the palette and a paste placed where the
// user clicks.
#include <kxdesk_ids.h>
#include <shell/settings.h>
#include <view/editchild.h>
#include <win/dlgtesthook.h>
#include <win/msgbox.h>

#include "appwindows.h"
#include "pageprobe.h"
#include "windowprobe.h"

namespace {

// The one block type these tests drop; DropIcon looks its icon up in the current palette by this
// number.
constexpr int kAnnounceType = 393;

class PageMouse : public AppWindows {
 protected:
  // Brings up the frame, one application window and its active page pane, and fills the three
  // pointers the tests work through, so it comes first in each test. Snapping is off because the
  // tests compare block places to the exact unit, and a grid would shift them. With autoName false
  // a dropped block asks for its name in a dialog.
  void Open(bool autoName) {
    Start();
    app->SetOption(kxshell::kOptAutoName, autoName);
    app->SetOption(kxshell::kOptSnapToGrid, false);
    app->SetOption(kxshell::kOptConfirmDeletes, false);
    ShowWindow(frame->HWindow, SW_SHOW);
    ASSERT_NE(session->NewApplicationWindow("Mouse", 2200), nullptr);
    window = frame->ActiveEditMDI();
    ASSERT_NE(window, nullptr);
    pane = window->ActivePageChild();
    ASSERT_NE(pane, nullptr);
    page = pane->GetPage();
    ASSERT_NE(page, nullptr);
    Drain();
  }
  // Handles what is already posted to this thread's windows and returns once the queue is empty;
  // it does not wait for later messages.
  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // The point is taken by value, so the caller's client point stays as it was.
  POINT Screen(POINT client) const {
    ClientToScreen(pane->HWindow, &client);
    return client;
  }
  // SendMessage returns after the pane has handled the message, so a test can look at the result
  // on the next line. Drain is still needed for what the handler posts.
  void Send(UINT msg, UINT keys, POINT client) const {
    SendMessageA(pane->HWindow, msg, keys, MAKELPARAM(client.x, client.y));
  }
  // A palette icon let go over the pane at the client point.
  void DropIcon(int type, POINT client) {
    // The drop message carries the icon's pointer and a screen point, unlike the mouse messages of
    // Send, which carry client points.
    flow::DazozEroruIcon* icon = pageprobe::PaletteIcon(type);
    ASSERT_NE(icon, nullptr) << type;
    const POINT s = Screen(client);
    SendMessageA(pane->HWindow, UM_PALETTE_DROP, WPARAM(icon), MAKELPARAM(s.x, s.y));
    Drain();
  }
  // The release is sent without MK_LBUTTON, since Windows reports the buttons as they stand after
  // the event.
  void Click(POINT client, UINT keys = 0) const {
    Send(WM_LBUTTONDOWN, keys | MK_LBUTTON, client);
    Send(WM_LBUTTONUP, keys, client);
  }
  void Command(UINT id) {
    SendMessageA(frame->HWindow, WM_COMMAND, id, 0);
    Drain();
  }
  std::vector<std::string> Names() const { return pageprobe::BlockNames(page); }

  EditMDI* window = nullptr;
  EditChild* pane = nullptr;
  flow::Page* page = nullptr;
};

TEST_F(PageMouse, ABlockDraggedOnThePageTravelsAsItsImageAndMoves) {
  Open(true);
  DropIcon(kAnnounceType, POINT{120, 120});
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u) << "the dropped icon made a block";
  POINT before{};
  ASSERT_TRUE(pageprobe::BlockPlace(page, names[0].c_str(), before));

  const POINT grab = pageprobe::IconCentre(pane, names[0].c_str());
  ASSERT_GE(grab.x, 0);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, grab);
  // The short move of 10 by 5 pixels is enough to start the drag, so the image can be checked
  // before the long move to the place of release.
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{grab.x + 10, grab.y + 5});
  POINT hot{};
  // ImageList_GetDragImage gives null when no image is being dragged, which makes it a probe for
  // the start and the end of the drag.
  EXPECT_NE(ImageList_GetDragImage(nullptr, &hot), nullptr) << "the frame drags the block's image";
  const POINT to{grab.x + 160, grab.y + 90};
  Send(WM_MOUSEMOVE, MK_LBUTTON, to);
  Send(WM_LBUTTONUP, 0, to);
  Drain();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, &hot), nullptr) << "the image went with the drop";

  POINT after{};
  ASSERT_TRUE(pageprobe::BlockPlace(page, names[0].c_str(), after));
  // The block's anchor lands where the image was let go.
  const POINT there = pageprobe::PageAt(pane, to);
  EXPECT_NE(after.x, before.x);
  EXPECT_EQ(after.x, there.x);
  EXPECT_EQ(after.y, there.y);
  EXPECT_EQ(Names(), names) << "moved, not copied";
}

TEST_F(PageMouse, ARightClickOpensTheMenuOfWhatIsUnderIt) {
  Open(true);
  DropIcon(kAnnounceType, POINT{120, 120});
  ASSERT_EQ(Names().size(), 1u);
  const std::string name = Names()[0];
  const POINT block = pageprobe::IconCentre(pane, name.c_str());
  // Far enough right of and below the lone block for the click to miss it.
  const POINT empty{block.x + 250, block.y + 200};
  clip::ClipboardProgram* clipboard = frame->Clipboard();
  ASSERT_NE(clipboard, nullptr);
  ASSERT_TRUE(pageprobe::IsEmpty(clipboard));

  // The application's menu has no Copy: the choice is not taken.
  wintest::ExpectPopupMenu(CM_COPY);
  // The choice is set before the click because the menu opens while the message is being handled.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, empty);
  Drain();
  EXPECT_TRUE(pageprobe::IsEmpty(clipboard));
  const int zoom = pageprobe::Zoom(pane);
  wintest::ExpectPopupMenu(CM_ZOOMOUT);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, empty);
  Drain();
  EXPECT_LT(pageprobe::Zoom(pane), zoom) << "Zoom Out of the application's menu";

  // The block's menu copies the block it was opened on.
  wintest::ExpectPopupMenu(CM_COPY);
  // The icon's centre is worked out anew: Zoom Out has changed the scale, and the point taken
  // before it may no longer lie on the icon.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, pageprobe::IconCentre(pane, name.c_str()));
  Drain();
  EXPECT_FALSE(pageprobe::IsEmpty(clipboard)) << "Copy of the block's menu";
}

TEST_F(PageMouse, WithoutAutoNameADroppedBlockIsNamedByTheUser) {
  // The rows run in order on one page, so each list holds what earlier rows left. The first name's
  // space becomes an underscore; the cancelled second drop adds nothing.
  const struct {
    const char* typed;
    int button;
    std::vector<std::string> names;
  } cases[] = {
      {"Welcome caller", IDOK, {"Welcome_caller"}},
      {"Ignored", IDCANCEL, {"Welcome_caller"}},
  };
  Open(false);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string caption;
    // The handler runs inside DropIcon and writes to caption by reference, so it is set up before
    // the drop and caption is read after it.
    wintest::ExpectDialog("NAMEPB", [&](HWND dlg) {
      char text[128] = {};
      GetWindowTextA(dlg, text, sizeof text);
      caption = text;
      wintest::TypeText(dlg, IDC_NAMEPB_NAME, c.typed);
      wintest::PressButton(dlg, c.button);
    });
    // Drops at x 100, then 250, so the second icon does not land on the first block.
    DropIcon(kAnnounceType, POINT{100 + 150 * n++, 120});
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    // rfind with position 0 can match at the start alone, so this tests that the caption begins
    // with "Add ".
    EXPECT_EQ(caption.rfind("Add ", 0), 0u) << caption;
    EXPECT_EQ(Names(), c.names);
  }
}

TEST_F(PageMouse, PasteAfterCopyPutsTheBlocksWhereTheUserClicks) {
  Open(true);
  DropIcon(kAnnounceType, POINT{100, 100});
  ASSERT_EQ(Names().size(), 1u);
  const std::string original = Names()[0];
  // The click picks the block that Copy is to take.
  Click(pageprobe::IconCentre(pane, original.c_str()));
  Command(CM_COPY);
  ASSERT_FALSE(pageprobe::IsEmpty(frame->Clipboard()));
  Command(CM_PASTE);
  // The copy's name is taken on this page: the default new name is kept.
  wintest::ExpectDialog("DIALOG_CONFLICT1", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
  const POINT at{330, 260};
  // Paste by itself has placed nothing yet; this click puts the copy down and brings up the
  // conflict dialog, which is why the dialog is expected after the Paste command.
  Click(at);
  Drain();
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u) << "the copy joined the page";
  // Either order of the two names will do: the copy is the one that is not the original.
  const std::string& copy = names[0] == original ? names[1] : names[0];
  POINT placed{}, first{};
  ASSERT_TRUE(pageprobe::BlockPlace(page, copy.c_str(), placed));
  ASSERT_TRUE(pageprobe::BlockPlace(page, original.c_str(), first));
  // The click is in client pixels and block places are in page units, so it is converted before
  // comparing.
  const POINT want = pageprobe::PageAt(pane, at);
  EXPECT_EQ(placed.x, want.x);
  EXPECT_EQ(placed.y, want.y);
  EXPECT_NE(first.x, placed.x) << "the original stayed where it was";
}

// Paste placement holds the mouse with the cross cursor until the click;
// Escape's command (Cancel) gives it up and pastes nothing.
TEST_F(PageMouse, PastePlacementHoldsTheMouseUntilTheClickOrCancel) {
  Open(true);
  DropIcon(kAnnounceType, POINT{100, 100});
  ASSERT_EQ(Names().size(), 1u);
  Click(pageprobe::IconCentre(pane, Names()[0].c_str()));
  Command(CM_COPY);
  Command(CM_PASTE);
  EXPECT_EQ(GetCapture(), pane->HWindow) << "the pane keeps the clicks of the placement";
  // Loading a system cursor again gives the same shared handle, so comparing handles is enough.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
  Command(CM_CANCELPASTE);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(pane->GetMouseMode(), kMouseIdle);
  // The same point at which the paste test's click places a copy, here after the placement was
  // given up.
  Click(POINT{330, 260});
  Drain();
  EXPECT_EQ(Names().size(), 1u) << "a click after Cancel pastes nothing";
  // Create Text Note's placement holds the mouse too.
  Command(CM_CREATETEXTNOTE);
  EXPECT_EQ(GetCapture(), pane->HWindow);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
  // The right button ends the note's placement and frees the mouse.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, POINT{330, 260});
  EXPECT_EQ(GetCapture(), nullptr);
}

// The designer losing the activation ends a drag in progress: the image
// goes and the block stays where it was.
TEST_F(PageMouse, ADragEndsWhenTheDesignerIsDeactivated) {
  Open(true);
  DropIcon(kAnnounceType, POINT{120, 120});
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u);
  POINT before{};
  ASSERT_TRUE(pageprobe::BlockPlace(page, names[0].c_str(), before));
  const POINT grab = pageprobe::IconCentre(pane, names[0].c_str());
  Send(WM_LBUTTONDOWN, MK_LBUTTON, grab);
  Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{grab.x + 10, grab.y + 5});
  POINT hot{};
  ASSERT_NE(ImageList_GetDragImage(nullptr, &hot), nullptr);
  // Sent by hand, with FALSE for losing the activation, as no other application really comes
  // forward here.
  SendMessageA(frame->HWindow, WM_ACTIVATEAPP, FALSE, 0);
  Drain();
  EXPECT_EQ(ImageList_GetDragImage(nullptr, &hot), nullptr) << "the image went";
  EXPECT_EQ(pane->GetMouseMode(), kMouseIdle);
  EXPECT_EQ(GetCapture(), nullptr);
  // The late release, at the offset that moves the block in the drag test, must find no drag left
  // to finish.
  Send(WM_LBUTTONUP, 0, POINT{grab.x + 160, grab.y + 90});
  Drain();
  POINT after{};
  ASSERT_TRUE(pageprobe::BlockPlace(page, names[0].c_str(), after));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

}  // namespace
