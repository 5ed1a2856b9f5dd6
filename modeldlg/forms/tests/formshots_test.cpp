// Pictures of forms of ten block families, saved as PNG under the test's
// work folder (screens/), for a look at their layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/uiqt.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <modeldlg/genform.h>
#include <kxmodel/program.h>
#include <modeldlg/entryparm.h>
#include <modeldlg/genform.h>

#include "../../../model/tests/test_util.h"
#include "form_checks.h"

namespace {

struct Shot {
  int type;
  const char* family;
};

// Kinds 1, 3 and 4 and the record, multi-message and table-driven forms,
// with edits in two columns, check boxes, combo boxes and radio groups.
const Shot kShots[] = {
    {0, "menu"},       {3, "record"},  {21, "multimessage"}, {130, "region"}, {1, "message"},
    {2, "digitentry"}, {27, "assign"}, {163, "sqlconnect"},  {393, "announce"}, {87, "lockcurrent"},
};

TEST(FormPictures, TenFamiliesAreSavedAndTidy) {
  const char* work = std::getenv("CORVALA_TEST_WORK");
  const std::filesystem::path dir = std::filesystem::path(work ? work : ".") / "screens";
  std::filesystem::create_directories(dir);
  ProgramFixture fixture;
  SetActiveProgram(fixture.program);
  wintest::Reset();
  wintest::ResetDialogs();
  for (const Shot& shot : kShots) {
    const PBType* type = DazozEroruType(shot.type);
    ASSERT_NE(type, nullptr);
    PBInstance* block = AddBlock(*fixture.program, shot.family, shot.type);
    ASSERT_NE(block, nullptr);
    ApplyInitValues(block, DazozEroruVerifyTable(shot.type, block), fixture.program);
    const std::filesystem::path file = dir / (std::to_string(shot.type) + "_" + shot.family + ".png");
    std::string problems;
    bool saved = false;
    wintest::ExpectDialog(BlockFormTemplate(type), [&](HWND dlg) {
      problems = formtest::LayoutProblems(dlg);
      ShowWindow(dlg, SW_SHOW);
      winui::ProcessQtEvents();
      if (QWidget* w = winui::WidgetOf(dlg)) saved = w->grab().toImage().save(QString::fromStdString(file.string()));
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(RunBlockForm(fixture.program, block, type, nullptr), 0);
    EXPECT_TRUE(saved) << file;
    EXPECT_EQ(problems, "") << shot.family;
  }
  // The play-key grid of the record-edit parameters, beside them.
  unsigned char record[Parm2Form::kRecordSize] = {};
  wintest::ExpectDialog("DIALOG_PARM2", [&](HWND dlg) {
    ShowWindow(dlg, SW_SHOW);
    winui::ProcessQtEvents();
    if (QWidget* w = winui::WidgetOf(dlg)) w->grab().toImage().save(QString::fromStdString((dir / "playkeys.png").string()));
    EXPECT_EQ(formtest::LayoutProblems(dlg), "");
    wintest::PressButton(dlg, IDCANCEL);
  });
  RunPlayKeyDefinitions(nullptr, record);
  SetActiveProgram(nullptr);
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace
