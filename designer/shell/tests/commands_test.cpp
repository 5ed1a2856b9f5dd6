// The command states, the menus that show them and the outputs popup.
#include <gtest/gtest.h>
#include <kxdesk_ids.h>
#include <shell/commands.h>

#include <map>
#include <set>
#include <string>

namespace {

// One row of the enable table: a context and the exact set of commands it turns on.
struct Case {
  const char* what;
  KXCommandContext c;
  std::set<int> enabled;  // every other command of the table is disabled
};

// The kinds, as the table's rows use them: 0 nothing, 1 blocks, 2 text notes, 3 a goto line.
// App(2, 1) is thus an application with one text note selected, with every other setting at its
// default.
KXCommandContext App(int kind = 0, int count = 0) {
  KXCommandContext c;
  c.hasCurrentApp = true;
  c.selectionKind = kind;
  c.selectionCount = count;
  return c;
}

// What any current application enables, whatever its selection.
std::set<int> WithApp(std::set<int> more) {
  std::set<int> s = {CM_CLOSEPROGRAM, CM_SAVEPROGRAMAS, CM_IMPORT,   CM_PROPERTIES, CM_PRINTSETUP, CM_PRINTFLOW,
                     CM_PRINTBLOCKDETAILS, CM_PRINTVOICEFAX, CM_CREATETEXTNOTE, CM_VOICEITEMS, CM_FAXITEMS,
                     CM_PALETTE, CM_FULLSCREEN, CM_ZOOMIN, CM_ZOOMOUT, CM_ZOOMNORMAL, CM_SETZOOM, CM_SAVEPROGRAM};
  // Relies on the ids from CM_PAGEUP to CM_SCROLLTOP being consecutive, since every number between
  // them is added. One outside the command table would do no harm, as the test asks only about the
  // table's ids.
  for (int id = CM_PAGEUP; id <= CM_SCROLLTOP; ++id) s.insert(id);
  s.insert(more.begin(), more.end());
  return s;
}

TEST(CommandStates, EnableTableForEachState) {
  KXCommandContext none;
  KXCommandContext noneWithClip;
  // Blocks to paste are not enough on their own: without an application CM_PASTE stays off.
  noneWithClip.blockClipboardEmpty = false;
  KXCommandContext clip = App();
  clip.blockClipboardEmpty = false;
  // The block clipboard keeps its default here, and CM_PASTE is still expected. The same selection
  // without in-place editing expects it off, so the editing flag alone makes the difference.
  KXCommandContext editing = App(2, 1);
  editing.editingTextNote = true;
  KXCommandContext complete = App();
  complete.complete = true;
  KXCommandContext exported = App();
  // An exported application is complete too, yet its row expects CM_UNDOEXPORT in place of
  // CM_EXPORT, so the exported flag has to win over completeness.
  exported.complete = true;
  exported.exported = true;
  KXCommandContext imports = App();
  imports.importCount = 2;
  const Case cases[] = {
      {"no application", none, {CM_PALETTE, CM_FULLSCREEN}},
      {"no application, blocks on the clipboard", noneWithClip, {CM_PALETTE, CM_FULLSCREEN}},
      {"one application, nothing selected", App(), WithApp({})},
      {"blocks on the clipboard", clip, WithApp({CM_PASTE})},
      {"one block", App(1, 1), WithApp({CM_CUT, CM_COPY, CM_DELETE, CM_RENAME, CM_BLOCKPROPERTIES})},
      {"two blocks", App(1, 2), WithApp({CM_CUT, CM_COPY, CM_DELETE})},
      {"one text note", App(2, 1), WithApp({CM_CUT, CM_COPY, CM_DELETE, CM_TEXTNOTEFONT, CM_EDITTEXTNOTE})},
      {"two text notes", App(2, 2), WithApp({CM_CUT, CM_COPY, CM_DELETE, CM_TEXTNOTEFONT})},
      {"a text note edited in place", editing,
       WithApp({CM_CUT, CM_COPY, CM_DELETE, CM_TEXTNOTEFONT, CM_EDITTEXTNOTE, CM_PASTE})},
      {"a goto line", App(3, 1), WithApp({CM_DELETE, CM_REROUTELINE, CM_STUBLINE})},
      {"complete, not exported", complete, WithApp({CM_EXPORT})},
      {"exported", exported, WithApp({CM_UNDOEXPORT})},
      {"with imports", imports, WithApp({CM_REMOVEIMPORT})},
  };
  // One handler serves all rows in turn, so each update must also switch off what the row before
  // enabled. CM_PASTE, on for "blocks on the clipboard", has to be off again for "one block".
  KXCommandHandler h;
  // The loop below asks only about the ids in this list, so a command dropped from it would go
  // unchecked without the count.
  ASSERT_EQ(KXCommandHandler::CommandIds().size(), 41u);
  for (const Case& c : cases) {
    h.UpdateCommandStates(c.c);
    for (WORD id : KXCommandHandler::CommandIds())
      EXPECT_EQ(h.IsEnabled(id), c.enabled.count(id) ? 1 : 0) << c.what << ": command " << id;
  }
}

TEST(CommandStates, OnlyPaletteAndFullScreenAreEverChecked) {
  KXCommandHandler h;
  for (bool palette : {false, true})
    for (bool full : {false, true}) {
      // With a block selected many commands are enabled, which shows that being enabled does not
      // make a command checked.
      KXCommandContext c = App(1, 1);
      c.paletteShown = palette;
      c.fullScreen = full;
      h.UpdateCommandStates(c);
      for (WORD id : KXCommandHandler::CommandIds()) {
        int want = id == CM_PALETTE ? palette : id == CM_FULLSCREEN ? full : 0;
        EXPECT_EQ(h.IsChecked(id), want) << id;
      }
    }
}

TEST(CommandStates, AnIdOutsideTheTableIsOffAndCannotBeSet) {
  KXCommandHandler h;
  // The last three are numbers at the edges: as a 16-bit WORD, -1 would become 65535 and 70000
  // would become 4464, so a lookup that narrows the id first could hit the wrong entry.
  for (int id : {CM_NEWPROGRAM, CM_OPENPROGRAM, CM_EXIT, 0, -1, 70000}) {
    h.SetEnabled(id, 1);
    h.SetChecked(id, 1);
    EXPECT_EQ(h.IsEnabled(id), 0) << id;
    EXPECT_EQ(h.IsChecked(id), 0) << id;
  }
  // Shows that the setter does work for an id of the table, so the zeros above come from the ids
  // and not from a setter without effect.
  h.SetEnabled(CM_SAVEPROGRAM, 1);
  EXPECT_EQ(h.IsEnabled(CM_SAVEPROGRAM), 1);
}

// The items of a popup: id, text, grayed, checked.
struct Item {
  UINT id;
  std::string text;
  bool grayed, checked;
  bool operator==(const Item&) const = default;
};
// Reads the menu back by position, so the order of the entries is compared as well.
std::vector<Item> Items(HMENU m) {
  std::vector<Item> out;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    UINT id = GetMenuItemID(m, i);
    char text[128] = {};
    GetMenuStringA(m, UINT(i), text, sizeof text, MF_BYPOSITION);
    UINT st = GetMenuState(m, UINT(i), MF_BYPOSITION);
    // Separators get one fixed form, so the expected lists need not depend on the id or text the
    // menu reports for them.
    if (st & MF_SEPARATOR) {
      out.push_back({0, "-", false, false});
      continue;
    }
    out.push_back({id, text, (st & MF_GRAYED) != 0, (st & MF_CHECKED) != 0});
  }
  return out;
}
// Lets a failed comparison print the items readably; the flags appear only when set.
std::ostream& operator<<(std::ostream& o, const Item& i) {
  return o << "{" << i.id << " " << i.text << (i.grayed ? " grayed" : "") << (i.checked ? " checked" : "") << "}";
}

KXBlockOutputs Outputs(std::initializer_list<std::tuple<const char*, bool, bool>> rows) {
  KXBlockOutputs b;
  for (auto& [label, shown, applicable] : rows) b.outputs.push_back({label, shown, applicable});
  return b;
}

TEST(GotoMenu, ListsApplicableOutputsWithShowAndHideAll) {
  struct {
    const char* what;
    KXBlockOutputs block;
    // An output's id is 4096 plus its index in the block, not its place in the menu: with C left
    // out, D still gets 4099. Show all is grayed when no output is hidden, and hidden ones count
    // even if not applicable. Hide all is grayed when none is shown.
    std::vector<Item> want;
  } cases[] = {
      {"two outputs, one shown",
       Outputs({{"Yes", true, true}, {"No", false, true}}),
       {{4096, "Yes", false, true}, {4097, "No", false, false}, {0, "-", false, false},
        {4124, "&Show all", false, false}, {4125, "&Hide all", false, false}}},
      {"every output shown", Outputs({{"Yes", true, true}, {"No", true, true}}),
       {{4096, "Yes", false, true}, {4097, "No", false, true}, {0, "-", false, false},
        {4124, "&Show all", true, false}, {4125, "&Hide all", false, false}}},
      {"optional outputs switched off", Outputs({{"Error", false, false}, {"Timeout", false, false}}),
       {{0, "-", false, false}, {4124, "&Show all", false, false}, {4125, "&Hide all", true, false}}},
      {"no outputs", Outputs({}),
       {{UINT(-1), "(No outputs)", true, false}, {0, "-", false, false}, {4124, "&Show all", true, false},
        {4125, "&Hide all", true, false}}},
      {"the third output not applicable",
       Outputs({{"A", false, true}, {"B", false, true}, {"C", false, false}, {"D", true, true}}),
       {{4096, "A", false, false}, {4097, "B", false, false}, {4099, "D", false, true}, {0, "-", false, false},
        {4124, "&Show all", false, false}, {4125, "&Hide all", false, false}}},
  };
  for (auto& c : cases) {
    KXGotoMenu m(&c.block);
    m.CreatePopup();
    m.Build();
    EXPECT_EQ(Items(m.GetHandle()), c.want) << c.what;
  }
}

TEST(GotoMenu, OutputsBeyondTheIdRangeAreNotListed) {
  KXBlockOutputs b;
  // More outputs than there are ids: numbered on from 4096, the output with index 28 would get
  // 4124, the id of Show all.
  for (int i = 0; i < 40; ++i) b.outputs.push_back({"Out" + std::to_string(i), false, true});
  KXGotoMenu m(&b);
  m.CreatePopup();
  m.Build();
  std::vector<Item> items = Items(m.GetHandle());
  // The three extra entries are the separator, Show all and Hide all, which must remain when the
  // list is cut.
  ASSERT_EQ(items.size(), size_t(KXGotoMenu::kMaxListed + 3));
  EXPECT_EQ(items[KXGotoMenu::kMaxListed - 1].id, UINT(CM_OUTPUT_LAST));
  // No output may carry the id of Show all or Hide all, or choosing it would run that command
  // instead.
  for (const Item& i : items) EXPECT_FALSE(i.id >= CM_OUTPUTS_SHOWALL && i.id < CM_OUTPUTS_SHOWALL + 2 && i.text.rfind("Out", 0) == 0);
}

TEST(ContextMenus, ItemsFollowTheHandler) {
  KXCommandHandler h;
  // The menus take their states from this shared handler, so it is set before UpdateCommands is
  // called.
  KXCmdView::SetCmdHandler(&h);
  h.UpdateCommandStates(App(1, 1));
  KXBlockOutputs block = Outputs({{"Next", true, true}});
  KXPBCtxtMenu pb(&block);
  pb.CreatePopup();
  pb.Build();
  pb.UpdateCommands();
  std::vector<Item> items = Items(pb.GetHandle());
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0], (Item{CM_CUT, "Cu&t", false, false}));
  EXPECT_EQ(items[3], (Item{CM_RENAME, "&Rename", false, false}));
  EXPECT_EQ(items[5].text, "Hide/Show Outputs");
  EXPECT_EQ(items[7], (Item{CM_BLOCKPROPERTIES, "P&roperties", false, false}));
  // The entry at position 5 opens the outputs popup, built from the same block as the goto menu
  // and with the same ids.
  HMENU outputs = GetSubMenu(pb.GetHandle(), 5);
  ASSERT_NE(outputs, nullptr);
  EXPECT_EQ(Items(outputs)[0], (Item{4096, "Next", false, true}));

  // The same handler now describes two selected notes; the new menu has to show this state and not
  // the one the first menu saw.
  h.UpdateCommandStates(App(2, 2));
  KXUserAppCtxtMenu page;
  page.CreatePopup();
  page.Build();
  page.UpdateCommands();
  // Keyed by id, so the checks below do not depend on where the items stand in this menu.
  std::map<UINT, bool> grayed;
  for (const Item& i : Items(page.GetHandle())) grayed[i.id] = i.grayed;
  EXPECT_FALSE(grayed[CM_SAVEPROGRAM]);
  EXPECT_TRUE(grayed[CM_PASTE]);
  EXPECT_TRUE(grayed[CM_EDITTEXTNOTE]) << "two notes selected";
  EXPECT_FALSE(grayed[CM_CREATETEXTNOTE]) << "stays enabled in this menu";
  // The handler is a local of this test, so the shared pointer must be cleared before it goes out
  // of scope.
  KXCmdView::SetCmdHandler(nullptr);
}

TEST(KXEditTest, ASecondCreateKeepsTheFirstControl) {
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  KXEdit e;
  RECT r{5, 6, 105, 26};
  ASSERT_TRUE(e.Create(WS_CHILD, r, parent));
  HWND first = e.hwnd;
  // The second call reports success but makes nothing. Its rectangle differs on purpose: a control
  // moved or made anew would sit at 0,0 instead of 5,6.
  EXPECT_TRUE(e.Create(WS_CHILD, RECT{0, 0, 10, 10}, parent));
  EXPECT_EQ(e.hwnd, first);
  RECT in{};
  e.GetRectInParent(&in);
  EXPECT_EQ(in.left, 5);
  EXPECT_EQ(in.top, 6);
  // Destroying the parent destroys its child windows too, so the edit control needs no call of its
  // own.
  DestroyWindow(parent);
}

}  // namespace
