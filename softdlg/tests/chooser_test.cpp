// The application chooser of the file dialogs: what each dialog shows, what
// a choice writes into the dialog's record, sorting, double clicks, focus
// and the entries the server delivers later.
#include "dlgsupport.h"

#include <win/controls.h>

namespace softtest {
namespace {

// Template 10001 (10003 for the locks): list 2008, name edit 102 and its
// label 101, id edit 2009 and its label 103, volume combo 105 and its label
// 104.
constexpr int kList = 2008, kName = 102, kNameLabel = 101, kId = 2009, kIdLabel = 103, kVolume = 105, kVolumeLabel = 104;
constexpr WORD kOpen = 14512, kNew = 14511, kLocks = 14515;

// Fixture with three applications on the server and one record, `choice`, which the dialog under
// test edits and Chosen reads back.
class Chooser : public DlgTest {
 protected:
  void SetUp() override {
    DlgTest::SetUp();
    // Names and ids are picked so that the kind of sorting shows: a case-sensitive sort would put
    // "alpha" after "Gamma", and ids sorted as text would run 100, 12, 9.
    AddApplication("Beta", 9, 1);
    AddApplication("alpha", 12, 2);
    AddApplication("Gamma", 100, 3);
    AddVolume(1);
    AddVolume(2);
    AddVolume(3);
    choice = std::make_unique<ListRecord>(22803);
  }
  void TearDown() override {
    // The record goes before the base class takes its own objects down.
    choice.reset();
    DlgTest::TearDown();
  }
  // Runs the dialog; `fill` acts as the user, then OK is pressed unless
  // `press` is false (the user closed it already).
  int Run(WORD dialog, std::function<void(HWND dlg, HWND list)> fill, bool press = true) {
    WORD tpl = dialog == kLocks ? 10003 : 10001;
    // The handler takes copies of `fill` and `press`. It runs while KXRunSoftDialog below is still
    // busy, and the dialog's result becomes the result of Run.
    wintest::ExpectDialog("#" + std::to_string(tpl), [=](HWND dlg) {
      fill(dlg, GetDlgItem(dlg, kList));
      if (press) wintest::PressButton(dlg, IDOK);
    });
    return KXRunSoftDialog(dialog, choice.get(), 11000);
  }
  // The application the dialog wrote: name, id, volume.
  std::vector<std::string> Chosen() {
    // Empty when nothing was stored. Otherwise one record is expected, with its numbers read as
    // text, so id 12 comes back as "12".
    KXRecArray records(*KXFieldValue(25350, choice.get()).GetRecArray());
    if (records.GetSize() == 0) return {};
    EXPECT_EQ(records.GetSize(), 1);
    KXSoftRec* r = records.GetRecord(0);
    return {static_cast<const char*>(KXFieldValue(25256, r).GetText()), static_cast<const char*>(KXFieldValue(25255, r).GetText()),
            static_cast<const char*>(KXFieldValue(25281, r).GetText())};
  }
  std::unique_ptr<ListRecord> choice;
};

TEST_F(Chooser, EachDialogShowsTheEditsItNeeds) {
  struct Case {
    const char* name;
    WORD dialog;
    bool nameShown, idShown, volumeShown;
    std::string caption;
  } cases[] = {
      {"new application", kNew, true, true, true, "New"},
      {"open", kOpen, true, false, false, "Open"},
      {"locks", kLocks, false, false, false, "Locks"},
  };
  // The order of the cases matters, because the reload calls checked after the loop are expected
  // in the same order, one for each dialog opened.
  for (const Case& c : cases) {
    Run(c.dialog, [&](HWND dlg, HWND list) {
      EXPECT_EQ(Text(dlg), c.caption) << c.name;
      // Until a column is clicked, the rows stand in the order in which SetUp added them.
      EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Beta", "alpha", "Gamma"})) << c.name << ": the server's order";
      EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"9", "12", "100"})) << c.name;
      EXPECT_EQ(Visible(dlg, kName), c.nameShown) << c.name;
      EXPECT_EQ(Visible(dlg, kNameLabel), c.nameShown) << c.name;
      EXPECT_EQ(Visible(dlg, kId), c.idShown) << c.name;
      EXPECT_EQ(Visible(dlg, kIdLabel), c.idShown) << c.name;
      EXPECT_EQ(Visible(dlg, kVolume), c.volumeShown) << c.name;
      EXPECT_EQ(Visible(dlg, kVolumeLabel), c.volumeShown) << c.name;
    });
  }
  EXPECT_EQ(host.Calls("reload"), (std::vector<std::string>{"reload 2305", "reload 2306", "reload 2310"}));
}

TEST_F(Chooser, OpeningSeveralApplicationsNamesThemAll) {
  Run(kOpen, [](HWND dlg, HWND list) {
    SelectRows(list, {0, 2});
    // Each chosen name is put in quotes and followed by a blank, the last one too.
    EXPECT_EQ(ItemText(dlg, kName), "\"Beta\" \"Gamma\" ");
  });
  // The joined names are stored as a single record, whose id and volume stay -1.
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"\"Beta\" \"Gamma\" ", "-1", "-1"}));
}

TEST_F(Chooser, ANewApplicationTakesTheTypedNameIdAndVolume) {
  struct Case {
    const char* id;
    int volume;
    std::vector<std::string> stored;
  } cases[] = {{"1234", 0, {"Sales", "1234", "1"}}, {"abc", 1, {"Sales", "0", "2"}}};
  // An id that is no number is stored as 0. The volume is given as a position in the combo, so
  // position 1 stores volume "2".
  for (const Case& c : cases) {
    Run(kNew, [&](HWND dlg, HWND) {
      EXPECT_EQ(ComboEntries(GetDlgItem(dlg, kVolume)), (std::vector<std::string>{"1", "2", "3"}));
      wintest::TypeText(dlg, kName, "Sales");
      wintest::TypeText(dlg, kId, c.id);
      wintest::ChooseItem(dlg, kVolume, c.volume);
      Leave(dlg, kId);
    });
    EXPECT_EQ(Chosen(), c.stored) << c.id;
  }
}

TEST_F(Chooser, ChoosingAnApplicationShowsItAndAPresetIsShownAtTheStart) {
  {
    KXRecArray preset(*KXFieldValue(25350, choice.get()).GetRecArray());
    KXSoftRecMem app(22004);
    KXFieldValue(25256, &app).SetText("Preset");
    KXFieldValue(25255, &app).SetInt32(77);
    KXFieldValue(25281, &app).SetInt32(2);
    // The changed array is written back and committed before the dialog opens, and the block ends
    // before Run, so the dialog depends on none of these locals.
    preset.Add(app);
    KXFieldValue(25350, choice.get()).SetRecArray(preset);
    ASSERT_TRUE(choice->Commit());
  }
  Run(kNew, [](HWND dlg, HWND list) {
    EXPECT_EQ(ItemText(dlg, kName), "Preset");
    EXPECT_EQ(ItemText(dlg, kId), "77");
    // Volume 2 stands at position 1 of the entries 1, 2, 3. The row chosen next is also on volume
    // 2, so the position stays the same.
    EXPECT_EQ(ComboSel(GetDlgItem(dlg, kVolume)), 1);
    SelectRows(list, {1});
    EXPECT_EQ(ItemText(dlg, kName), "alpha");
    EXPECT_EQ(ItemText(dlg, kId), "12");
    EXPECT_EQ(ComboSel(GetDlgItem(dlg, kVolume)), 1);
  });
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"alpha", "12", "2"}));
}

TEST_F(Chooser, TheLocksDialogOnlyShowsTheList) {
  Run(kLocks, [](HWND dlg, HWND list) {
    SelectRows(list, {1});
    DoubleClick(list);
    // Pending messages are handled first, so a dialog that closed on the double click would be
    // noticed.
    Pump();
    EXPECT_TRUE(IsWindowVisible(dlg) || IsWindow(dlg)) << "a double click does nothing here";
  });
  // A row was selected and OK was pressed, yet the record stays empty.
  EXPECT_TRUE(Chosen().empty()) << "nothing is ever stored";
}

TEST_F(Chooser, ColumnClicksSortAscendingThenDescending) {
  Run(kOpen, [](HWND, HWND list) {
    struct Step {
      int column;
      std::vector<std::string> names;
    } steps[] = {
        {0, {"alpha", "Beta", "Gamma"}},
        {0, {"Gamma", "Beta", "alpha"}},
        {1, {"Beta", "alpha", "Gamma"}},  // ids 9, 12, 100 as numbers
        {1, {"Gamma", "alpha", "Beta"}},
        {2, {"Beta", "alpha", "Gamma"}},  // volumes 1, 2, 3
    };
    // The steps build on each other in one dialog: a second click on the same column reverses the
    // order, and a click on another column starts ascending again.
    for (const Step& s : steps) {
      ClickColumn(list, s.column);
      EXPECT_EQ(Column(list, 0), s.names) << "column " << s.column;
    }
  });
}

TEST_F(Chooser, ADoubleClickOnOneApplicationOpensIt) {
  // OK is not pressed here, so the IDOK result can only come from the double click.
  EXPECT_EQ(Run(kOpen,
                [](HWND, HWND list) {
                  SelectRows(list, {2});
                  DoubleClick(list);
                  Pump();
                },
                false),
            IDOK);
  // Opening stores just the name; the id 100 shown in the list is not carried over.
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"Gamma", "-1", "-1"}));
}

TEST_F(Chooser, FocusingTheNameClearsTheListSelection) {
  Run(kOpen, [](HWND dlg, HWND list) {
    SelectRows(list, {1});
    Focus(dlg, kName);
    EXPECT_TRUE(SelectedRows(list).empty());
  });
}

TEST_F(Chooser, EntriesTheServerDeliversLaterAreAppended) {
  Run(kOpen, [&](HWND dlg, HWND list) {
    EXPECT_EQ(host.attached, dlg) << "the view is attached to the dialog";
    // Clearing the attached view stands for the time when none is there; the message sent next
    // must then cause no pump call.
    host.attached = nullptr;
    SendMessageA(dlg, KX_WM_MOREFILES, 0, 3);
    EXPECT_TRUE(host.Calls("pump").empty()) << "not while no view is attached";
    // The view is put back before the second message, which is the one expected to fetch the new
    // entry. The 3 it carries is the number of rows already shown, and "Delta" becomes the row at
    // index 3.
    host.attached = dlg;
    AddApplication("Delta", 7, 1);
    SendMessageA(dlg, KX_WM_MOREFILES, 0, 3);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Beta", "alpha", "Gamma", "Delta"}));
  });
  EXPECT_EQ(host.Calls("pump"), (std::vector<std::string>{"pump 2306 from 3"}));
}

TEST_F(Chooser, ListsOfNoneOneAndManyApplications) {
  // The empty list comes first, while `choice` has not been written by any run.
  for (int n : {0, 1, 5000}) {
    SCOPED_TRACE(n);
    // Removes the three applications from SetUp, so the row count equals `n` exactly.
    ClearList(server.get(), 25350);
    AddApplications(n);
    Run(kOpen, [&](HWND dlg, HWND list) {
      ASSERT_EQ(RowCount(list), n);
      if (n == 0) return;
      SelectRows(list, {n - 1});
      // Rows count from 0 and names from 1, so the last of 5000 rows, index 4999, is "App 5000".
      EXPECT_EQ(ItemText(dlg, kName), n == 1 ? "App 0001" : "App 5000");
    });
    EXPECT_EQ(Chosen().empty(), n == 0);
  }
}

}  // namespace
}  // namespace softtest
