// The voice/fax item list editor of the Define Voice Items and Define Fax
// Items dialogs: its list, the buttons that follow the selection, and Add,
// Edit, Delete, Copy and Paste.
#include "dlgsupport.h"
#include "modelworld.h"

namespace softtest {
namespace {

// Template 10004: list view 101, Add 103, Edit 104, Delete 105, Copy 106,
// Paste 107, label 102.
constexpr int kList = 101, kAdd = 103, kEdit = 104, kDelete = 105, kCopy = 106, kPaste = 107;

// Each test scripts a dialog that then runs for real: Run queues the script, opens the editor and
// returns after the script's OK has closed it. Checks inside `fill` see live controls; checks
// after Run see what the record kept.
class ItemEditor : public DlgTest {
 protected:
  // Runs the voice (or fax) item dialog over the current application.
  // `nested` queues the dialogs the editor opens.
  int Run(std::function<void(HWND dlg, HWND list)> fill, bool fax = false, std::function<void()> nested = {}) {
    // Queued before the dialog runs, since KXRunSoftDialog doesn't return until it is closed.
    // `fill` may capture a test's locals by reference because it is used up within this call.
    wintest::ExpectDialog("#10004", [=](HWND dlg) {
      fill(dlg, GetDlgItem(dlg, kList));
      wintest::PressButton(dlg, IDOK);
    });
    // Comes after the editor's own script, because the editor opens first and these dialogs open
    // from it.
    if (nested) nested();
    return KXRunSoftDialog(fax ? 14505 : 14501, app.get(), 11000);
  }
  // The values make the orders differ. Ids 10, 2, 9 sort as 2, 9, 10 by number but as 10, 2, 9 by
  // text; the lower-case "alpha" would come last by character code; and the stored order matches
  // neither sort. Only alpha is in use.
  void Fill() {
    AddVoiceItem("Gamma", 10);
    AddVoiceItem("alpha", 2, true);
    AddVoiceItem("Beta", 9);
  }
};

TEST_F(ItemEditor, ListsTheItemsByNameAndTitlesItself) {
  Fill();
  Run([](HWND dlg, HWND list) {
    EXPECT_EQ(Text(dlg), "Define voice items");
    EXPECT_EQ(ItemText(dlg, 102), "Voice items");
    // The editor opens sorted by name, so in the tests using Fill row 0 is alpha, row 1 Beta and
    // row 2 Gamma.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"alpha", "Beta", "Gamma"})) << "the system's word order";
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"2", "9", "10"}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"Yes", "No", "No"}));
    for (int b : {kEdit, kDelete, kCopy, kPaste}) EXPECT_FALSE(Enabled(dlg, b)) << b;
    EXPECT_TRUE(Enabled(dlg, kAdd));
  });
}

// Edit needs exactly one row, Copy at least one, and Delete at least one with none of them in use.
TEST_F(ItemEditor, ButtonsFollowTheSelection) {
  Fill();
  struct Case {
    const char* name;
    std::vector<int> rows;
    bool edit, del, copy;
  } cases[] = {
      {"one item", {1}, true, true, true},
      {"two items", {1, 2}, false, true, true},
      {"an item in use", {0}, true, false, true},
      {"an item in use among others", {1, 0}, false, false, true},
      {"nothing", {}, false, false, false},
  };
  Run([&](HWND dlg, HWND list) {
    // All cases share one open dialog, so the last one also shows the buttons going off again.
    for (const Case& c : cases) {
      SelectRows(list, c.rows);
      EXPECT_EQ(Enabled(dlg, kEdit), c.edit) << c.name;
      EXPECT_EQ(Enabled(dlg, kDelete), c.del) << c.name;
      EXPECT_EQ(Enabled(dlg, kCopy), c.copy) << c.name;
    }
  });
}

TEST_F(ItemEditor, ColumnClicksSortByTextOrNumberAndTurnTheOrder) {
  Fill();
  Run([](HWND dlg, HWND list) {
    struct Step {
      int column;
      std::vector<std::string> names;
    } steps[] = {
        {0, {"Gamma", "Beta", "alpha"}},  // the name column again: descending
        {1, {"alpha", "Beta", "Gamma"}},  // ids 2, 9, 10 as numbers
        {1, {"Gamma", "Beta", "alpha"}},
        {2, {"Gamma", "Beta", "alpha"}},  // "No", "No", "Yes"
    };
    // The steps build on each other: a click on the column already sorted by turns the order, and
    // a click on another starts ascending. In the last step Gamma and Beta tie on "No" and are
    // expected in the order the step before left.
    for (const Step& s : steps) {
      ClickColumn(list, s.column);
      EXPECT_EQ(Column(list, 0), s.names) << "column " << s.column;
    }
  });
}

TEST_F(ItemEditor, DeletingSelectedItemsAsksNothingAndCommitsOnce) {
  Fill();
  int commits = 0;
  Run([&](HWND dlg, HWND list) {
    SelectRows(list, {1, 2});
    // Counted around the button press alone, as Fill has already committed three times.
    int before = app->commits;
    wintest::PressButton(dlg, kDelete);
    commits = app->commits - before;
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"alpha"}));
    EXPECT_TRUE(SelectedRows(list).empty());
    EXPECT_FALSE(Enabled(dlg, kDelete));
    EXPECT_FALSE(Enabled(dlg, kEdit));
  });
  // Read after the dialog closed, so this checks the record and not just the list view.
  EXPECT_EQ(Names(app.get(), 25251, 25300), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(commits, 1);
}

TEST_F(ItemEditor, CopyPutsTheSelectionOnTheClipboardAndDisablesPaste) {
  Fill();
  host.voiceClipboardEmpty = FALSE;
  Run([&](HWND dlg, HWND list) {
    EXPECT_TRUE(Enabled(dlg, kPaste)) << "items of another application are on the clipboard";
    SelectRows(list, {0, 2});
    wintest::PressButton(dlg, kCopy);
    EXPECT_FALSE(Enabled(dlg, kPaste));
  });
  // Only the first item's call carries "clear": clearing again at Gamma would lose alpha.
  EXPECT_EQ(host.Calls("clip "), (std::vector<std::string>{"clip voice alpha clear reset", "clip voice Gamma reset"}));
}

// Paste needs items of the list's own kind, no blocks beside them, and a clipboard filled by
// another application. The second to fifth cases each break one of these.
TEST_F(ItemEditor, PasteIsOfferedOnlyForItemsOfAnotherApplication) {
  struct Case {
    const char* name;
    BOOL voiceEmpty, faxEmpty, blocksEmpty, fromCurrent;
    bool fax, enabled;
  } cases[] = {
      {"voice items of another application", FALSE, TRUE, TRUE, FALSE, false, true},
      {"nothing on the clipboard", TRUE, TRUE, TRUE, FALSE, false, false},
      {"items of this application", FALSE, TRUE, TRUE, TRUE, false, false},
      {"blocks on the clipboard too", FALSE, TRUE, FALSE, FALSE, false, false},
      {"only fax items, for the voice list", TRUE, FALSE, TRUE, FALSE, false, false},
      {"fax items, for the fax list", TRUE, FALSE, TRUE, FALSE, true, true},
  };
  for (const Case& c : cases) {
    // Set before Run, so each case opens a new dialog that finds the clipboard in this state.
    host.voiceClipboardEmpty = c.voiceEmpty;
    host.faxClipboardEmpty = c.faxEmpty;
    host.blockClipboardEmpty = c.blocksEmpty;
    host.clipboardFromCurrentApp = c.fromCurrent;
    Run([&](HWND dlg, HWND) { EXPECT_EQ(Enabled(dlg, kPaste), c.enabled) << c.name; }, c.fax);
  }
}

TEST_F(ItemEditor, PasteWithoutConflictsPastesWithoutAsking) {
  host.voiceClipboardEmpty = FALSE;
  Run([&](HWND dlg, HWND) {
    // Goes straight into the record while the editor is open on an empty list, so the row checked
    // below shows that the editor lists the record's items after a paste.
    AddVoiceItem("Pasted", 4);  // what the application's paste brings
    wintest::PressButton(dlg, kPaste);
    EXPECT_EQ(Column(GetDlgItem(dlg, kList), 0), (std::vector<std::string>{"Pasted"}));
  });
  EXPECT_EQ(host.Calls("paste"), (std::vector<std::string>{"paste voice"}));
  EXPECT_TRUE(host.Calls("resolve").empty());
}

TEST_F(ItemEditor, APasteWhoseConflictsAreCancelledPastesNothing) {
  // The destructor drops the programs on any way out of the test, so the conflict can't reach a
  // later one.
  struct Programs {
    ~Programs() { DropPrograms(); }
  } programs;
  MakeNameConflict("Greeting");
  host.voiceClipboardEmpty = FALSE;
  struct Case {
    int answer;
    std::vector<std::string> calls;
  } cases[] = {{0, {"resolve"}}, {1, {"resolve", "paste voice"}}};
  for (const Case& c : cases) {
    // The host's log runs on across dialogs; without this the second case would also count the
    // first one's "resolve".
    host.calls.clear();
    host.resolveAnswer = c.answer;
    Run([&](HWND dlg, HWND) { wintest::PressButton(dlg, kPaste); });
    std::vector<std::string> seen = host.Calls("resolve");
    for (const std::string& p : host.Calls("paste")) seen.push_back(p);
    EXPECT_EQ(seen, c.calls) << "answer " << c.answer;
  }
}

TEST_F(ItemEditor, AddingAnItemWithATakenNameWarnsAndReopensItsDialog) {
  Fill();
  // Makes "Main" a taken name although no voice item has it.
  host.programNames = {"Main"};
  ExpectMessage("The specified name is either invalid or currently in use.");
  Run([&](HWND dlg, HWND list) {
    wintest::PressButton(dlg, kAdd);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"alpha", "Beta", "Delta", "Gamma"}));
    // Row 2 is Delta in the sorted list. Ids 2, 9 and 10 are taken, which leaves 1 as the lowest.
    EXPECT_EQ(Column(list, 1)[2], "1") << "the lowest free id";
  }, false, [] {
    // The scripts follow the order of events: "Main" is refused with the warning, the same dialog
    // returns for "Delta", and then 10010 opens for the accepted item.
    wintest::ExpectDialog("#10009", [](HWND dlg) {
      wintest::TypeText(dlg, 2002, "Main");
      wintest::PressButton(dlg, IDOK);
    });
    wintest::ExpectDialog("#10009", [](HWND dlg) {
      wintest::TypeText(dlg, 2002, "Delta");
      wintest::PressButton(dlg, IDOK);
    });
    wintest::ExpectDialog("#10010", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
  });
  EXPECT_EQ(Names(app.get(), 25251, 25300), (std::vector<std::string>{"Gamma", "alpha", "Beta", "Delta"}));
}

TEST_F(ItemEditor, EditingRenamesTheChosenItemAndCancelChangesNothing) {
  Fill();
  Run([&](HWND dlg, HWND list) {
    SelectRows(list, {1});  // Beta
    wintest::PressButton(dlg, kEdit);
    // The list is sorted again after the rename: the item moves from row 1 to row 2.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"alpha", "Gamma", "Omega"}));
    SelectRows(list, {0});
    wintest::PressButton(dlg, kEdit);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"alpha", "Gamma", "Omega"}));
  }, false, [] {
    wintest::ExpectDialog("#10011", [](HWND dlg) {
      EXPECT_EQ(ItemText(dlg, 2002), "Beta");
      wintest::TypeText(dlg, 2002, "Omega");
      wintest::PressButton(dlg, IDOK);
    });
    wintest::ExpectDialog("#10011", [](HWND dlg) {
      wintest::TypeText(dlg, 2002, "Dropped");
      wintest::PressButton(dlg, IDCANCEL);
    });
  });
  // The record keeps Omega in Beta's old place, third, and the cancelled "Dropped" appears
  // nowhere.
  EXPECT_EQ(Names(app.get(), 25251, 25300), (std::vector<std::string>{"Gamma", "alpha", "Omega"}));
}

TEST_F(ItemEditor, FaxItemsHaveTheirOwnColumns) {
  AddFaxItem("Order form", 5, true);
  Run([](HWND dlg, HWND list) {
    EXPECT_EQ(Text(dlg), "Define fax items");
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Order form"}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"Yes"}));
  }, true);
}

TEST_F(ItemEditor, ListsOfNoneOneAndManyItems) {
  for (int n : {0, 1, 5000}) {
    SCOPED_TRACE(n);
    // The passes share one application record, and each non-empty pass leaves n - 1 items behind.
    ClearList(app.get(), 25251);
    AddVoiceItems(n);
    Run([&](HWND dlg, HWND list) {
      // A failed ASSERT returns from this lambda only; Run still presses OK, so the dialog closes.
      ASSERT_EQ(RowCount(list), n);
      if (n == 0) return;
      EXPECT_EQ(Column(list, 0).back(), n == 1 ? "Item 0001" : "Item 5000");
      SelectRows(list, {0});
      wintest::PressButton(dlg, kDelete);
      // With 5000 items, "Item 0001" and "Item 3001" both have id 1, yet deleting the first row
      // must remove a single item.
      EXPECT_EQ(RowCount(list), n - 1);
    });
    EXPECT_EQ(Names(app.get(), 25251, 25300).size(), static_cast<size_t>(n > 0 ? n - 1 : 0));
  }
}

}  // namespace
}  // namespace softtest
