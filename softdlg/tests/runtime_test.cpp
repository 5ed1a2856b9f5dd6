// The soft dialog at run time through the catalogue's own dialogs: plain
// edits, check boxes with record-set cells, keyed combo boxes, radio groups,
// edits with up-down controls, reactions, input checks with their messages
// and the focus, page switches, help, and definitions that are broken.
#include "dlgsupport.h"

#include <win/controls.h>

namespace softtest {
namespace {

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

class Runtime : public DlgTest {
 protected:
  // Runs a block's sheet; `fill` gets the sheet and presses its buttons.
  int Sheet(BlockRecord& b, std::function<void(HWND sheet)> fill) {
    wintest::ExpectDialog("PropertySheet", fill);
    return b.rec->EditProperties();
  }
  std::unique_ptr<BlockRecord> Block(WORD id) {
    auto b = MakeBlockRecord(id);
    if (id == 23003) {  // a restriction list, which the record requires
      KXFieldValue(28026, b->rec.get()).SetInt32(5);
      EXPECT_TRUE(b->rec->Commit());
    }
    return b;
  }
};

// Auto Save Options (record 22809, template 10015): check box 101, edit 103
// with up-down 102 from 1 to 60 (field 25403).
TEST_F(Runtime, AnUpDownEditKeepsItsFieldInRange) {
  struct Case {
    long stored;
    std::string shown;
    long after;
  } cases[] = {{0, "1", 1}, {75, "60", 60}, {30, "30", 30}};
  for (const Case& c : cases) {
    ListRecord rec(22809);
    KXFieldValue(25403, &rec).SetInt32(c.stored);  // held, not committed: out of range values fail the checks
    long during = 0;
    wintest::ExpectDialog("#10015", [&](HWND dlg) {
      EXPECT_EQ(ItemText(dlg, 103), c.shown) << c.stored;
      during = KXFieldValue(25403, &rec).GetInt32();
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(KXRunSoftDialog(14520, &rec, 11163), IDCANCEL);
    EXPECT_EQ(during, c.after) << "the field follows the range while the dialog is open";
  }
}

TEST_F(Runtime, AnUpDownEditStoresTheNumberItsTextStartsWith) {
  ListRecord rec(22809);
  KXFieldValue(25403, &rec).SetInt32(10);
  ASSERT_TRUE(rec.Commit());
  ExpectMessage("The save interval must be between 1 and 60 minutes.");
  wintest::ExpectDialog("#10015", [&](HWND dlg) {
    wintest::TypeText(dlg, 103, "");
    EXPECT_EQ(KXFieldValue(25403, &rec).GetInt32(), 0) << "an empty edit stores 0";
    wintest::PressButton(dlg, IDOK);  // refused by the record's check
    wintest::TypeText(dlg, 103, "12abc");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(KXRunSoftDialog(14520, &rec, 11163), IDOK);
  EXPECT_EQ(KXFieldValue(25403, &rec).GetInt32(), 12);
}

TEST_F(Runtime, ACheckBoxEnablesTheItemsItsReactionsName) {
  ListRecord rec(22809);
  KXFieldValue(25403, &rec).SetInt32(5);
  ASSERT_TRUE(rec.Commit());
  wintest::ExpectDialog("#10015", [&](HWND dlg) {
    EXPECT_FALSE(Checked(dlg, 101));
    EXPECT_FALSE(Enabled(dlg, 103)) << "the cleared box disabled the group at the start";
    EXPECT_FALSE(Enabled(dlg, 102));
    wintest::PressButton(dlg, 101);
    EXPECT_TRUE(Enabled(dlg, 103));
    EXPECT_TRUE(Enabled(dlg, 102));
    wintest::PressButton(dlg, 9);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(KXRunSoftDialog(14520, &rec, 11163), IDOK);
  EXPECT_EQ(KXFieldValue(25402, &rec).GetInt32(), 1);
  EXPECT_EQ(host.Calls("help"), (std::vector<std::string>{"help 11163"}));
  EXPECT_EQ(host.Calls("detach").size(), 1u) << "closing detaches the view";
}

// Thru-Dial (record 23003): radio buttons 304, 305, 306 for field 28022;
// 305 and 306 disable the group 1304 (307 to 312).
TEST_F(Runtime, ARadioGroupShowsAndStoresTheIndexOfItsButton) {
  auto b = Block(23003);
  KXFieldValue(28022, b->rec.get()).SetInt16(1);
  ASSERT_TRUE(b->rec->Commit());
  EXPECT_EQ(Sheet(*b,
                  [](HWND sheet) {
                    HWND page = CurrentPage(sheet);
                    EXPECT_FALSE(Checked(page, 304));
                    EXPECT_TRUE(Checked(page, 305));
                    EXPECT_FALSE(Enabled(page, 307)) << "the reaction of the button shown ran";
                    wintest::PressButton(page, 304);
                    EXPECT_TRUE(Enabled(page, 307) || Enabled(page, 309));
                    wintest::PressButton(page, 306);
                    wintest::PressButton(sheet, IDOK);
                  }),
            1);
  EXPECT_EQ(KXFieldValue(28022, b->rec.get()).GetInt16(), 2);
}

// Time Control (record 23006): edits 3001 to 3010 for time fields.
TEST_F(Runtime, AnInvalidTimeIsRefusedWithItsMessageAndTheFocusOnItsEdit) {
  auto b = Block(23006);
  ExpectMessage("Times must be entered in the format HH:MM\n(hours 0-23, minutes 0-59).");
  EXPECT_EQ(Sheet(*b,
                  [&](HWND sheet) {
                    HWND page = CurrentPage(sheet);
                    wintest::TypeText(page, 3002, "17:00");
                    wintest::TypeText(page, 3001, "25:00");
                    EXPECT_EQ(std::string(KXFieldValue(28081, b->rec.get()).GetText()), "") << "stored empty meanwhile";
                    wintest::PressButton(sheet, IDOK);
                    EXPECT_EQ(GetFocus(), GetDlgItem(page, 3001));
                    wintest::TypeText(page, 3001, "08:00");
                    wintest::PressButton(sheet, IDOK);
                  }),
            1);
  EXPECT_EQ(std::string(KXFieldValue(28081, b->rec.get()).GetText()), "08:00");
  EXPECT_EQ(std::string(KXFieldValue(28082, b->rec.get()).GetText()), "17:00");
}

// Day Control (record 23012): check box 301 for field 28071, also the
// "Visible" cell of the output named "Holiday".
TEST_F(Runtime, ACheckBoxWithACellLinkShowsOrHidesItsOutput) {
  auto b = Block(23012);
  auto holiday = [&]() {
    KXRecArray outputs(*KXFieldValue(28115, b->rec.get()).GetRecArray());
    int k = KXSoftRecSet::FindRecordByText(28111, "Holiday", outputs);
    return k < 0 ? -1 : KXFieldValue(28114, outputs.GetAt(k)).GetInt16();
  };
  EXPECT_EQ(Sheet(*b,
                  [&](HWND sheet) {
                    HWND page = CurrentPage(sheet);
                    wintest::PressButton(page, 301);
                    EXPECT_EQ(holiday(), 1);
                    wintest::PressButton(page, 301);
                    EXPECT_EQ(holiday(), 0);
                    wintest::PressButton(page, 301);
                    wintest::PressButton(sheet, IDOK);
                  }),
            1);
  EXPECT_EQ(KXFieldValue(28071, b->rec.get()).GetInt16(), 1);
}

// The second page of every block (dialog 15003): the list view 301 of the
// block's outputs, one row an output, with the name, the connection and the
// visibility as its columns.
TEST_F(Runtime, AListViewShowsARowForEachRecordOfItsField) {
  auto b = Block(23012);
  b->model.outputs = {{"Holiday", "Closed", 0x1000}, {"Monday", "<not connected>", 0}};
  b->block.stubs = {TRUE, TRUE};
  Sheet(*b, [&](HWND sheet) {
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    HWND list = GetDlgItem(CurrentPage(sheet), 301);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Holiday", "Monday"}));
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Closed", "<not connected>"}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"Yes", "No"}));
    char heading[64] = {};
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT;
    col.pszText = heading;
    col.cchTextMax = sizeof heading;
    SendMessageA(list, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    EXPECT_EQ(std::string(heading), static_cast<const char*>(KXLoadSoftString(28111))) << "the heading is the field's name";
    wintest::PressButton(sheet, IDCANCEL);
  });
}

// Menu (record 23001): the check box 304 enables the no-response picker
// (310, 311, 312) with its up-down and recording buttons.
TEST_F(Runtime, ADisabledPickerKeepsItsButtonDisabled) {
  AddVoiceItem("Main menu", 1);
  auto b = Block(23001);
  Sheet(*b, [](HWND sheet) {
    HWND page = CurrentPage(sheet);
    EXPECT_FALSE(Enabled(page, 310));
    EXPECT_FALSE(Enabled(page, 312)) << "its button too";
    wintest::PressButton(page, 304);
    EXPECT_TRUE(Enabled(page, 310));
    EXPECT_TRUE(Enabled(page, 312)) << "the new-item entry is chosen";
    wintest::PressButton(page, 304);
    EXPECT_FALSE(Enabled(page, 312));
    wintest::PressButton(sheet, IDCANCEL);
  });
}

// Language Select (record 23005): combo 301 keyed by the language id over
// the server's languages (list 2313).
TEST_F(Runtime, AKeyedComboShowsTheRecordOfItsKeyAndStoresTheChosenKey) {
  for (const auto& language : {std::pair{3L, "English"}, std::pair{7L, "French"}})
    AddListEntry(server.get(), 25353, 22806, [&](KXSoftRec& r) {
      KXFieldValue(25374, &r).SetInt32(language.first);
      KXFieldValue(25376, &r).SetText(language.second);
    });
  struct Case {
    short stored;
    int shown;
    int choice;
    short after;
  } cases[] = {{7, 1, 0, 3}, {99, -1, 1, 7}};
  for (const Case& c : cases) {
    auto b = Block(23005);
    KXFieldValue(28121, b->rec.get()).SetInt16(c.stored);
    ASSERT_TRUE(b->rec->Commit());
    Sheet(*b, [&](HWND sheet) {
      HWND page = CurrentPage(sheet);
      EXPECT_EQ(ComboEntries(GetDlgItem(page, 301)), (std::vector<std::string>{"English", "French"}));
      EXPECT_EQ(ComboSel(GetDlgItem(page, 301)), c.shown) << c.stored;
      wintest::ChooseItem(page, 301, c.choice);
      wintest::PressButton(sheet, IDOK);
    });
    EXPECT_EQ(KXFieldValue(28121, b->rec.get()).GetInt16(), c.after);
  }
}

// Call Transfer (record 23007): edit 307 on the first page, help 10210.
TEST_F(Runtime, APageShownAgainShowsTheEditsMadeAndHelpNamesItsContext) {
  auto b = Block(23007);
  Sheet(*b, [&](HWND sheet) {
    wintest::TypeText(CurrentPage(sheet), 307, "555");
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
    EXPECT_EQ(ItemText(CurrentPage(sheet), 307), "555");
    wintest::PressButton(sheet, IDHELP);
    wintest::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(host.Calls("attach").size(), 3u) << "the first page twice, the second once";
  EXPECT_EQ(host.Calls("help"), (std::vector<std::string>{"help 10210"}));
  EXPECT_EQ(std::string(KXFieldValue(28053, b->rec.get()).GetText()), "1") << "Cancel drops the edit";
}

TEST_F(Runtime, ABrokenDefinitionIsReportedAndTheDialogStillCloses) {
  ListRecord rec(22801);
  // Reported when the dialog starts and again when it closes.
  wintest::ExpectBox("", "", IDOK);
  wintest::ExpectBox("", "", IDOK);
  wintest::ExpectDialog("#10009", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(KXRunSoftDialog(14990, &rec, 1), IDCANCEL);
  for (const auto& box : wintest::BoxesSeen())
    EXPECT_NE(box.text.find("control 2001 of unknown kind 0x4099"), std::string::npos) << box.text;
}

}  // namespace
}  // namespace softtest
