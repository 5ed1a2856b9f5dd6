// Menus, accelerators and the key path of hosted widgets.
#include "fixture.h"
#include "ctltest_ids.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

using ctltest::Commands;
using ctltest::Log;

// These tests drive menus and accelerator tables through the Win32 calls and check them from two
// sides: what the menu calls report, and which messages a recorder window notes down. Log() holds
// the messages in order and Commands() the command ids, so a test clears the log before a step it
// wants to look at alone. Commands that travel through the queue need Pump() before they can be
// read. Where a frame has a menu, its Qt menu bar is checked against the same HMENU, and
// DrawMenuBar carries later changes over to it.
class MenuTest : public ctltest::Test {};

TEST_F(MenuTest, TemplateMenuHasItsItemsAndStates) {
  HMENU m = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDM_FRAME));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 2);
  HMENU file = GetSubMenu(m, 0), edit = GetSubMenu(m, 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 0), UINT(IDM_OPEN));
  EXPECT_EQ(GetMenuItemID(m, 0), UINT(-1));  // a popup
  EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
  char text[64];
  // The search by command goes down from the bar into its popups. The length leaves out the
  // closing null: four characters of "Cu&t", the tab and six of "Ctrl+X" make 11.
  EXPECT_EQ(GetMenuStringA(m, IDM_CUT, text, sizeof text, MF_BYCOMMAND), 11);
  EXPECT_STREQ(text, "Cu&t\tCtrl+X");
  EXPECT_TRUE(GetMenuState(edit, IDM_GREY, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(m, IDM_CUT, MF_BYCOMMAND) & MF_GRAYED);
  // UINT(-1) has all bits set, so testing a flag on the state of a missing item would seem to
  // succeed; compare with -1 first.
  EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), UINT(-1));
  EXPECT_TRUE(DestroyMenu(m));
  // Destroying the bar destroys its popups too, so the handle from GetSubMenu is dead from here
  // on.
  EXPECT_FALSE(IsMenu(file));
  EXPECT_EQ(LoadMenuA(nullptr, "NoSuchMenu"), nullptr);
}

TEST_F(MenuTest, RunTimeEditing) {
  HMENU bar = CreateMenu(), pop = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(pop, MF_STRING, 10, "Ten"));
  ASSERT_TRUE(AppendMenuA(pop, MF_STRING, 30, "Thirty"));
  ASSERT_TRUE(InsertMenuA(pop, 30, MF_BYCOMMAND | MF_STRING, 20, "Twenty"));  // before 30
  ASSERT_TRUE(InsertMenuA(pop, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, UINT_PTR(pop), "&Pop"));
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(pop); ++i) ids.push_back(GetMenuItemID(pop, i));
  // The separator put in at position 0 answers with id 0; 20 went in before 30 although it was
  // added last.
  EXPECT_EQ(ids, (std::vector<UINT>{0, 10, 20, 30}));

  // Previous states come back; by command the submenus are searched.
  EXPECT_EQ(EnableMenuItem(bar, 20, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(bar, 20, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
  EXPECT_TRUE(GetMenuState(pop, 10, MF_BYCOMMAND) & MF_CHECKED);
  // MF_ENABLED is 0, so a previous state of 0 is a normal answer and only -1 means that the item
  // was not found.
  EXPECT_EQ(EnableMenuItem(bar, 99, MF_BYCOMMAND), -1);

  // The id changes along with the text, so the item must be looked up as 31 afterwards.
  ASSERT_TRUE(ModifyMenuA(pop, 30, MF_BYCOMMAND | MF_STRING, 31, "Thirty-one"));
  char t[32];
  GetMenuStringA(pop, 31, t, sizeof t, MF_BYCOMMAND);
  EXPECT_STREQ(t, "Thirty-one");

  // RemoveMenu keeps a submenu alive, DeleteMenu destroys it.
  HMENU sub = CreatePopupMenu();
  AppendMenuA(bar, MF_POPUP, UINT_PTR(sub), "&Sub");
  // Position 1 is the new popup, as "&Pop" holds position 0. Once removed it belongs to no menu
  // until it is appended again below.
  ASSERT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  AppendMenuA(bar, MF_POPUP, UINT_PTR(sub), "&Sub");
  ASSERT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(DeleteMenu(bar, 5, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  DestroyMenu(bar);
}

TEST_F(MenuTest, FrameMenuDispatchesCommandsAndIgnoresGreyedItems) {
  HWND frame = ctltest::MakeRecorder();
  ASSERT_NE(frame, nullptr);
  HMENU m = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDM_FRAME));
  ASSERT_TRUE(SetMenu(frame, m));
  EXPECT_EQ(GetMenu(frame), m);
  EXPECT_GT(winctl::MenuBarHeight(frame), 0);

  // One call per outcome: the enabled item is sent and gives true, the greyed one gives false and
  // leaves no command behind.
  EXPECT_TRUE(winctl::ChooseMenuCommand(frame, IDM_SAVE));
  EXPECT_FALSE(winctl::ChooseMenuCommand(frame, IDM_GREY));
  EXPECT_EQ(Commands(), std::vector<UINT>{IDM_SAVE});
  // The popup was initialised before the command.
  ASSERT_GE(Log().size(), 3u);
  // The indexes count from the start of the log, so a message recorded earlier in this test would
  // shift them.
  EXPECT_EQ(Log()[0].msg, UINT(WM_INITMENU));
  EXPECT_EQ(Log()[1].msg, UINT(WM_INITMENUPOPUP));
  EXPECT_EQ(reinterpret_cast<HMENU>(Log()[1].wp), GetSubMenu(m, 0));

  // The Qt menu bar's actions send the same commands through the queue.
  Log().clear();
  QMenuBar* qbar = winui::WidgetOf(frame)->findChild<QMenuBar*>();
  ASSERT_NE(qbar, nullptr);
  ASSERT_EQ(qbar->actions().size(), 2);
  QMenu* fileMenu = qbar->actions()[0]->menu();
  ASSERT_NE(fileMenu, nullptr);
  EXPECT_EQ(fileMenu->actions()[0]->text(), QStringLiteral("&Open..."));
  fileMenu->actions()[0]->trigger();
  QMenu* editMenu = qbar->actions()[1]->menu();
  EXPECT_FALSE(editMenu->actions()[1]->isEnabled());
  // The triggered command is still waiting in the queue; without this the list would be empty.
  ctltest::Pump();
  EXPECT_EQ(Commands(), std::vector<UINT>{IDM_OPEN});

  // Drawn again over unchanged menus, the bar keeps the actions it has.
  QAction* kept = qbar->actions()[1];
  DrawMenuBar(frame);
  ASSERT_EQ(qbar->actions().size(), 2);
  // Pointers are compared because rebuilt actions would have equal texts and pass a check on
  // those.
  EXPECT_EQ(qbar->actions()[1], kept);

  // A state changed at run time shows after DrawMenuBar.
  EnableMenuItem(m, IDM_GREY, MF_BYCOMMAND | MF_ENABLED);
  DrawMenuBar(frame);
  qbar = winui::WidgetOf(frame)->findChild<QMenuBar*>();
  EXPECT_TRUE(qbar->actions()[1]->menu()->actions()[1]->isEnabled());
  // So does a changed text.
  ModifyMenuA(m, IDM_GREY, MF_BYCOMMAND | MF_STRING, IDM_GREY, "&Renamed");
  DrawMenuBar(frame);
  EXPECT_EQ(qbar->actions()[1]->menu()->actions()[1]->text(), QStringLiteral("&Renamed"));
  // The menu set on a window goes with the window, so there is no DestroyMenu here.
  DestroyWindow(frame);
}

// Keys typed into a hosted edit control of a frame with an accelerator table.
struct KeyCase {
  const char* name;
  int qtKey;
  Qt::KeyboardModifiers mods;
  // What the key event carries as text; for Ctrl+X that is the control character 0x18, which is
  // 24, the place of X in the alphabet.
  const char* text;
  std::vector<UINT> commands;  // sent to the frame
  bool typed;                  // the key reached the edit control
};

class AccelTest : public ctltest::Test, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AccelTest, KeyTranslatesOrTypes) {
  const KeyCase& k = GetParam();
  HWND frame = ctltest::MakeRecorder();
  // For a child window the menu argument is its control id, here 7.
  HWND edit = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, frame,
                              HMENU(7), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetMenu(frame, LoadMenuA(nullptr, MAKEINTRESOURCEA(IDM_FRAME)));
  HACCEL acc = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDA_FRAME));
  ASSERT_NE(acc, nullptr);
  // The table belongs to the frame while the key goes to the edit control inside it, so the test
  // covers the way from child to frame.
  winctl::SetWindowAccelerators(frame, acc);
  // Creating the control and setting the menu may have been recorded; only what the key causes
  // should count.
  Log().clear();
  QKeyEvent ev(QEvent::KeyPress, k.qtKey, k.mods, QString::fromLatin1(k.text));
  QCoreApplication::sendEvent(winui::InnerWidgetOf(edit), &ev);
  std::vector<UINT> cmds;
  // Typing makes the edit control notify its parent by WM_COMMAND as well, with its own handle in
  // lp, so those entries are left out.
  for (const auto& s : Log())
    if (s.msg == WM_COMMAND && s.lp == 0) {  // not a control's notification
      cmds.push_back(LOWORD(s.wp));
      EXPECT_EQ(HIWORD(s.wp), 1) << "accelerator commands carry 1 in the high word";
    }
  EXPECT_EQ(cmds, k.commands);
  // The control starts empty, so any length above zero means that the key was typed into it.
  EXPECT_EQ(GetWindowTextLengthA(edit) > 0, k.typed);
  DestroyWindow(frame);
  DestroyAcceleratorTable(acc);
}

// PlainX shows that a key without an entry still types. The F5 entry belongs to a greyed item and
// sends nothing, and Ctrl+O without Shift shows that the modifiers must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Keys, AccelTest,
    ::testing::Values(KeyCase{"CtrlX", Qt::Key_X, Qt::ControlModifier, "\x18", {IDM_CUT}, false},
                      KeyCase{"PlainX", Qt::Key_X, Qt::NoModifier, "x", {}, true},
                      KeyCase{"GreyedF5", Qt::Key_F5, Qt::NoModifier, "", {}, false},
                      KeyCase{"CtrlShiftO", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, "", {IDM_OPEN},
                              false},
                      KeyCase{"CtrlOWithoutShift", Qt::Key_O, Qt::ControlModifier, "", {}, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(MenuTest, AcceleratorTablesRoundTripAndRejectBadInput) {
  ACCEL a[] = {{FVIRTKEY | FCONTROL, 'C', 1}, {0, 'q', 2}};
  HACCEL h = CreateAcceleratorTableA(a, 2);
  ASSERT_NE(h, nullptr);
  // Without a buffer the call only counts the entries, which tells a caller how much room to
  // provide.
  EXPECT_EQ(CopyAcceleratorTableA(h, nullptr, 0), 2);
  ACCEL out[2]{};
  EXPECT_EQ(CopyAcceleratorTableA(h, out, 2), 2);
  EXPECT_EQ(out[1].key, 'q');
  EXPECT_EQ(CreateAcceleratorTableA(nullptr, 3), nullptr);
  EXPECT_EQ(CreateAcceleratorTableA(a, 0), nullptr);

  // A character entry answers WM_CHAR; the window has no menu, so no state check.
  HWND w = ctltest::MakeRecorder();
  MSG chr{w, WM_CHAR, 'q', 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateAcceleratorA(w, h, &chr));
  // A key-up is no trigger, even for a key that is in the table.
  MSG up{w, WM_KEYUP, 'C', 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateAcceleratorA(w, h, &up));
  EXPECT_FALSE(TranslateAcceleratorA(w, h, nullptr));
  // Of the three calls so far only the WM_CHAR one sent a command, the 2 of the 'q' entry.
  EXPECT_EQ(Commands(), std::vector<UINT>{2});
  EXPECT_TRUE(DestroyAcceleratorTable(h));
  EXPECT_FALSE(TranslateAcceleratorA(w, h, &chr));
  EXPECT_EQ(LoadAcceleratorsA(nullptr, "Missing"), nullptr);
  DestroyWindow(w);
}

TEST_F(MenuTest, ScriptedPopupMenuChoice) {
  HWND w = ctltest::MakeRecorder();
  HMENU p = CreatePopupMenu();
  AppendMenuA(p, MF_STRING, 41, "A");
  AppendMenuA(p, MF_STRING | MF_GRAYED, 42, "B");
  // The choice has to be set before TrackPopupMenu, which would otherwise wait for a user.
  wintest::ExpectPopupMenu(41);
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 5, 5, 0, w, nullptr), 41);
  wintest::ExpectPopupMenu(42);  // greyed: no choice
  EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 5, 5, 0, w, nullptr), 0);
  wintest::ExpectPopupMenu(41);
  EXPECT_TRUE(TrackPopupMenu(p, 0, 5, 5, 0, w, nullptr));
  ctltest::Pump();
  // With TPM_RETURNCMD the id is only returned. The single 41 comes from the last call, which had
  // no such flag.
  EXPECT_EQ(Commands(), std::vector<UINT>{41});
  DestroyMenu(p);
  DestroyWindow(w);
}

}  // namespace
