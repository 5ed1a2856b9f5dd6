// The up-down control and its buddy.
#include "fixture.h"

#include <QToolButton>
#include <QWidget>

namespace {

// Drives one up-down control and its edit buddy through a single sequence: creation, a click,
// typed text, then a reversed range. Each step starts from the position and buddy text the
// previous one left, so the order matters.
class UpDownTest : public ctltest::Test {};

void Click(HWND ud, int which) {
  auto buttons = winui::InnerWidgetOf(ud)->findChildren<QToolButton*>();
  // A failed ASSERT only leaves this helper; the calling test carries on.
  ASSERT_EQ(buttons.size(), 2);
  buttons[which]->click();  // 0: up, 1: down
}

TEST_F(UpDownTest, StepsShowInTheBuddyAndNotifyTheParent) {
  HWND parent = ctltest::MakeRecorder();
  HWND buddy = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 100, 20, parent, HMENU(5),
                               nullptr, nullptr);
  // Upper limit 1500, lower 0, start 999.
  HWND ud = CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_WRAP, 0, 0, 16, 20,
                                parent, 6, nullptr, buddy, 1500, 0, 999);
  ASSERT_NE(ud, nullptr);
  char cls[32];
  GetClassNameA(ud, cls, sizeof cls);
  EXPECT_STREQ(cls, UPDOWN_CLASSA);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(ud, UDM_GETBUDDY, 0, 0)), buddy);
  RECT b, u;
  GetWindowRect(buddy, &b);
  GetWindowRect(ud, &u);
  EXPECT_EQ(u.left, b.right) << "placed at the buddy's right edge";
  char text[32];
  GetWindowTextA(buddy, text, sizeof text);
  EXPECT_STREQ(text, "999");
  // Drops what creation logged, so only the click's messages are compared.
  ctltest::Log().clear();
  Click(ud, 0);
  GetWindowTextA(buddy, text, sizeof text);
  EXPECT_STREQ(text, "1,000");
  std::vector<UINT> msgs;
  for (auto& s : ctltest::Log())
    if (s.msg == WM_NOTIFY || s.msg == WM_VSCROLL) msgs.push_back(s.msg);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_NOTIFY, WM_VSCROLL, WM_VSCROLL}));
  BOOL err = TRUE;
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, LPARAM(&err)), 1000);
  EXPECT_FALSE(err);
  // Typed text becomes the position; text that is no number in range is an error.
  SetWindowTextA(buddy, "1,500");
  // 1500 is the upper limit, so UDS_WRAP takes the step up to 0.
  Click(ud, 0);  // wraps
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, LPARAM(&err)), 0);
  SetWindowTextA(buddy, "abc");
  SendMessageA(ud, UDM_GETPOS32, 0, LPARAM(&err));
  EXPECT_TRUE(err);
  // The buddy still holds "abc"; UDM_GETPOS reports that error in its high word.
  EXPECT_EQ(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 1);
  // Ranges: 16-bit upper/lower pairs and 32-bit ones; positions are clamped.
  SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(10, 20));
  // The low word is the upper limit, so this range is reversed: upper 10, lower 20.
  EXPECT_EQ(SendMessageA(ud, UDM_GETRANGE, 0, 0), MAKELONG(10, 20));
  SendMessageA(ud, UDM_SETPOS32, 0, 99);
  // 99 lies beyond both limits and is clamped to the nearer, 20.
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 20);
  Click(ud, 0);  // towards the upper end (10)
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 19);
  DestroyWindow(parent);
}

}  // namespace
