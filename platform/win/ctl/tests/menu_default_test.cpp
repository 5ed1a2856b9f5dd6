// The default item of a menu.
#include "fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

class MenuDefaultTest : public ctltest::Test {};

TEST_F(MenuDefaultTest, OneDefaultByCommandOrPositionShownBold) {
  HMENU bar = CreateMenu();
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 101, "&Open");
  AppendMenuA(pop, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(pop, MF_STRING, 102, "&Properties");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(pop), "&Block");
  EXPECT_EQ(GetMenuDefaultItem(pop, FALSE, 0), UINT(-1));

  ASSERT_TRUE(SetMenuDefaultItem(pop, 102, FALSE));
  EXPECT_EQ(GetMenuDefaultItem(pop, FALSE, 0), 102u);
  EXPECT_EQ(GetMenuDefaultItem(pop, TRUE, 0), 2u);
  // A second default replaces the first; by position works the same.
  ASSERT_TRUE(SetMenuDefaultItem(pop, 0, TRUE));
  EXPECT_EQ(GetMenuDefaultItem(pop, FALSE, 0), 101u);
  // Items that are not there, and separators, are refused and change nothing.
  EXPECT_FALSE(SetMenuDefaultItem(pop, 999, FALSE));
  EXPECT_FALSE(SetMenuDefaultItem(pop, 1, TRUE));
  EXPECT_FALSE(SetMenuDefaultItem(pop, 7, TRUE));
  EXPECT_FALSE(SetMenuDefaultItem(reinterpret_cast<HMENU>(0x12345), 0, TRUE));
  EXPECT_EQ(GetMenuDefaultItem(pop, FALSE, 0), 101u);

  HWND frame = ctltest::MakeRecorder();
  ASSERT_TRUE(SetMenu(frame, bar));
  QMenuBar* qbar = winui::WidgetOf(frame)->findChild<QMenuBar*>();
  ASSERT_NE(qbar, nullptr);
  QMenu* q = qbar->actions()[0]->menu();
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->actions().size(), 3);
  EXPECT_TRUE(q->actions()[0]->font().bold());
  EXPECT_FALSE(q->actions()[2]->font().bold());

  // -1 clears it.
  ASSERT_TRUE(SetMenuDefaultItem(pop, UINT(-1), FALSE));
  EXPECT_EQ(GetMenuDefaultItem(pop, TRUE, 0), UINT(-1));
  DestroyWindow(frame);
}

}  // namespace
