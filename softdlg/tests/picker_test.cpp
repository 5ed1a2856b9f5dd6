// The voice/fax item picker in the property sheets of blocks: what it lists
// and selects for a stored value, what a choice stores, and the flows that
// create and edit items.
#include "dlgsupport.h"

namespace softtest {
namespace {

// Call Transfer (record 23007): one voice picker of style 0x801D on its
// first page, combo 301, id display 302, button 303, bound to field 28051.
// Menu (record 23001): pickers 0x8015 on 301 (field 28001), 0x8011 on 310
// (28004) and 0x8019 on 319 (28007).
// Announcement (record 23002): a picker of style 0x8011 on 305 (field 28011).
constexpr WORD kTransfer = 23007, kMenu = 23001, kAnnouncement = 23002;

// The pickers are children of the page, while OK and Cancel belong to the sheet, so the tests need
// both handles.
HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Drives the property sheets through handlers. A handler registered with ExpectDialog runs while
// EditProperties is showing the sheet, so handlers and expected messages have to be in place
// before EditProperties is called.
class Picker : public DlgTest {
 protected:
  // Opens the block's sheet, runs `fill` on its first page, then presses
  // `button`; the sheet's end code.
  int Run(BlockRecord& b, std::function<void(HWND page)> fill, int button = IDOK) {
    KXSoftRec& rec = *b.rec;
    wintest::ExpectDialog("PropertySheet", [=](HWND sheet) {
      fill(CurrentPage(sheet));
      wintest::PressButton(sheet, button);
      // A choice the sheet refuses would leave it open and EditProperties waiting, so the sheet is
      // then cancelled.
      if (IsWindow(sheet)) wintest::PressButton(sheet, IDCANCEL);
    });
    return rec.EditProperties();
  }
  short Value(BlockRecord& b, WORD field) { return KXFieldValue(field, b.rec.get()).GetInt16(); }
  // A block's record with one field set.
  std::unique_ptr<BlockRecord> Block(WORD record, WORD field = 0, short value = 0) {
    auto b = MakeBlockRecord(record);
    if (field != 0 && value != 0) {  // 0 is what a new block holds
      // Committed before the sheet opens, so that the picker starts from a stored value and Cancel
      // has something to keep.
      KXFieldValue(field, b->rec.get()).SetInt16(value);
      EXPECT_TRUE(b->rec->Commit());
    }
    return b;
  }
};

// Beta is added first and has the lower id, yet Alpha precedes it in the expected lists: the order
// is by name. For 0x801D three special entries come before the items, so item 7, Beta, is at index
// 4. The value 5000 stands for the default prompt; 0x8015 does not list that entry and falls on
// the new-item entry, as 0 does in 0x8011, which lists no entry for "none".
TEST_F(Picker, ListsSpecialEntriesThenItemsByNameAndSelectsTheStoredValue) {
  AddVoiceItem("Beta", 7);
  AddVoiceItem("Alpha", 12);
  struct Case {
    const char* name;
    WORD record, field;
    int combo, idDisplay, button;
    short value;
    std::vector<std::string> entries;
    int selected;
    std::string id, buttonText;
    bool buttonEnabled;
  } cases[] = {
      {"an item of 0x801D", kTransfer, 28051, 301, 302, 303, 7,
       {"<none>", "<default system prompt>", "<new voice item>", "Alpha", "Beta"}, 4, "7", "&Edit...", true},
      {"the default prompt of 0x8019 without <none>", kMenu, 28007, 319, 320, 321, 5000,
       {"<default system prompt>", "<new voice item>", "Alpha", "Beta"}, 0, "", "&Edit...", false},
      {"no item of 0x8015", kMenu, 28001, 301, 302, 303, 0, {"<none>", "<new voice item>", "Alpha", "Beta"}, 0, "",
       "&Edit...", false},
      {"5000 in 0x8015 lands on the new-item entry", kMenu, 28001, 301, 302, 303, 5000,
       {"<none>", "<new voice item>", "Alpha", "Beta"}, 1, "", "&New...", true},
      {"no item in 0x8011, whose only special entry is the new item", kAnnouncement, 28011, 305, 306, 307, 0,
       {"<new voice item>", "Alpha", "Beta"}, 0, "", "&New...", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rec = Block(c.record, c.field, c.value);
    Run(*rec, [&](HWND page) {
      HWND combo = GetDlgItem(page, c.combo);
      EXPECT_EQ(ComboEntries(combo), c.entries);
      EXPECT_EQ(ComboSel(combo), c.selected);
      // The id shows only for a real item, and the button is enabled only where there is something
      // to edit or create.
      EXPECT_EQ(ItemText(page, c.idDisplay), c.id);
      EXPECT_EQ(ItemText(page, c.button), c.buttonText);
      EXPECT_EQ(Enabled(page, c.button), c.buttonEnabled);
    }, IDCANCEL);
    EXPECT_EQ(Value(*rec, c.field), c.value) << "Cancel keeps the value";
  }
}

TEST_F(Picker, AChoiceStoresTheItemIdOrTheSpecialValue) {
  AddVoiceItem("Beta", 7);
  AddVoiceItem("Alpha", 12);
  struct Case {
    const char* name;
    WORD record, field;
    int combo, idDisplay;
    int choice;
    short stored;
    std::string id;
  } cases[] = {
      {"an item", kTransfer, 28051, 301, 302, 3, 12, "12"},
      {"<none>", kTransfer, 28051, 301, 302, 0, 0, ""},
      {"<default system prompt>", kTransfer, 28051, 301, 302, 1, 5000, ""},
      {"<default system prompt> without <none>", kMenu, 28007, 319, 320, 0, 5000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from item 7, so the stored result can only come from the choice: index 3 follows the
    // three special entries and is Alpha, id 12.
    auto rec = Block(c.record, c.field, 7);
    EXPECT_EQ(Run(*rec, [&](HWND page) {
                wintest::ChooseItem(page, c.combo, c.choice);
                EXPECT_EQ(ItemText(page, c.idDisplay), c.id);
              }),
              1);
    EXPECT_EQ(Value(*rec, c.field), c.stored);
  }
}

TEST_F(Picker, TheNewItemEntryCannotBeLeftChosen) {
  auto rec = Block(kTransfer);
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    wintest::ChooseItem(page, 301, 2);
    EXPECT_EQ(ItemText(page, 303), "&New...");
    // This OK is refused with the one message expected below. The handler goes on in the same open
    // sheet, and the second OK, with the first entry chosen, stores 0.
    wintest::PressButton(sheet, IDOK);
    EXPECT_TRUE(IsWindow(sheet)) << "the sheet stays open";
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 301)) << "the picker has the focus";
    wintest::ChooseItem(page, 301, 0);
    wintest::PressButton(sheet, IDOK);
  });
  ExpectMessage("A voice item cannot be left as '<new voice item>'");
  EXPECT_EQ(rec->rec->EditProperties(), 1);
  EXPECT_EQ(Value(*rec, 28051), 0);
}

TEST_F(Picker, CreatingAnItemAddsItToTheApplicationAndChoosesIt) {
  AddVoiceItem("Alpha", 1);
  host.programNames = {"Main"};
  auto rec = Block(kTransfer);
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    wintest::ChooseItem(page, 301, 2);
    // This press returns only after the four item dialogs below have run, since they are shown
    // from within it. Gamma then sits behind the three special entries and Alpha, at index 4.
    wintest::PressButton(page, 303);
    EXPECT_EQ(ComboEntries(GetDlgItem(page, 301)),
              (std::vector<std::string>{"<none>", "<default system prompt>", "<new voice item>", "Alpha", "Gamma"}));
    EXPECT_EQ(ComboSel(GetDlgItem(page, 301)), 4);
    EXPECT_EQ(ItemText(page, 302), "2");
    wintest::PressButton(sheet, IDOK);
  });
  // The item's dialog: a name the program uses, then an id the application
  // uses, then a free one; then the dialog that records the new item.
  wintest::ExpectDialog("#10009", [](HWND dlg) {
    EXPECT_EQ(ItemText(dlg, 2001), "2") << "the lowest free id";
    wintest::TypeText(dlg, 2002, "Main");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("#10009", [](HWND dlg) {
    EXPECT_EQ(ItemText(dlg, 2002), "Main") << "shown again with the values entered";
    wintest::TypeText(dlg, 2002, "Gamma");
    wintest::TypeText(dlg, 2001, "1");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("#10009", [](HWND dlg) {
    wintest::TypeText(dlg, 2001, "2");
    wintest::PressButton(dlg, IDOK);
  });
  // Cancelling the dialog that records does not undo the new item, which stays in the application
  // and chosen.
  wintest::ExpectDialog("#10010", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  ExpectMessage("The specified voice item name is either invalid or currently in use.");
  ExpectMessage("The specified voice item ID is either invalid or currently in use.");
  EXPECT_EQ(rec->rec->EditProperties(), 1);
  EXPECT_EQ(Value(*rec, 28051), 2);
  EXPECT_EQ(Names(app.get(), 25251, 25300), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(host.Calls("dlg "), (std::vector<std::string>{"dlg 14502/11050", "dlg 14502/11050", "dlg 14502/11050",
                                                          "dlg 14503/11055"}));
}

// The block held item 1 before. Giving up the new item does not bring that choice back: the picker
// falls to its first entry and OK stores 0.
TEST_F(Picker, CancellingTheNewItemStoresNoItem) {
  AddVoiceItem("Alpha", 1);
  auto rec = Block(kTransfer, 28051, 1);
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    wintest::ChooseItem(page, 301, 2);
    wintest::PressButton(page, 303);
    EXPECT_EQ(ComboSel(GetDlgItem(page, 301)), 0) << "<none> after the refresh";
    wintest::PressButton(sheet, IDOK);
  });
  wintest::ExpectDialog("#10009", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(rec->rec->EditProperties(), 1);
  EXPECT_EQ(Value(*rec, 28051), 0);
  EXPECT_EQ(Names(app.get(), 25251, 25300), (std::vector<std::string>{"Alpha"}));
}

// Three presses of the button open four dialogs, as the second press shows the dialog again after
// the taken name. Alpha is itself among programNames, yet it is accepted for the item that already
// bears it.
TEST_F(Picker, EditingAnItemRenamesItUnlessTheNameIsTaken) {
  AddVoiceItem("Alpha", 1);
  AddVoiceItem("Beta", 2);
  host.programNames = {"Main", "Alpha"};
  auto rec = Block(kTransfer, 28051, 1);
  wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    EXPECT_EQ(ItemText(page, 303), "&Edit...");
    wintest::PressButton(page, 303);  // kept its own name: no warning
    wintest::PressButton(page, 303);  // a taken name, then a free one
    EXPECT_EQ(ComboEntries(GetDlgItem(page, 301)),
              (std::vector<std::string>{"<none>", "<default system prompt>", "<new voice item>", "Beta", "Omega"}));
    // The rename moves the item from index 3 to 4, behind Beta, so the selection has to follow the
    // item and not the index.
    EXPECT_EQ(ComboSel(GetDlgItem(page, 301)), 4) << "the renamed item stays chosen";
    wintest::PressButton(page, 303);  // cancelled: nothing written
    wintest::PressButton(sheet, IDOK);
  });
  wintest::ExpectDialog("#10011", [](HWND dlg) {
    EXPECT_EQ(ItemText(dlg, 2002), "Alpha");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("#10011", [](HWND dlg) {
    wintest::TypeText(dlg, 2002, "Main");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("#10011", [](HWND dlg) {
    wintest::TypeText(dlg, 2002, "Omega");
    wintest::PressButton(dlg, IDOK);
  });
  wintest::ExpectDialog("#10011", [](HWND dlg) {
    wintest::TypeText(dlg, 2002, "Dropped");
    wintest::PressButton(dlg, IDCANCEL);
  });
  ExpectMessage("The specified voice item name is either invalid or currently in use.");
  EXPECT_EQ(rec->rec->EditProperties(), 1);
  // The application's list keeps the order in which the items were added; the combo sorts by name.
  // The rename leaves id 1, and with it the stored field, as it was.
  EXPECT_EQ(Names(app.get(), 25251, 25300), (std::vector<std::string>{"Omega", "Beta"}));
  EXPECT_EQ(Value(*rec, 28051), 1);
}

TEST_F(Picker, ListsOfNoneOneAndManyItems) {
  for (int n : {0, 1, 5000}) {
    SCOPED_TRACE(n);
    // The application lasts across the loop, so the items of the previous round are removed first.
    ClearList(app.get(), 25251);
    AddVoiceItems(n);
    auto rec = Block(kTransfer);
    Run(*rec, [&](HWND page) {
      std::vector<std::string> entries = ComboEntries(GetDlgItem(page, 301));
      // A failed ASSERT leaves only this lambda, so Run still closes the sheet.
      ASSERT_EQ(entries.size(), static_cast<size_t>(3 + n));
      if (n > 0) {
        // Numbers are padded to four digits, so that sorting by name equals sorting by number up
        // to 5000.
        EXPECT_EQ(entries[3], "Item 0001");
        EXPECT_EQ(entries.back(), n == 1 ? "Item 0001" : "Item 5000");
        // Index 3 is the first item, so 3 + 2999 = 3002 picks item 3000. With no items nothing is
        // chosen and the field keeps 0.
        wintest::ChooseItem(page, 301, n == 1 ? 3 : 3 + 2999);
      }
    });
    EXPECT_EQ(Value(*rec, 28051), n == 0 ? 0 : (n == 1 ? 1 : 3000));
  }
}

}  // namespace
}  // namespace softtest
