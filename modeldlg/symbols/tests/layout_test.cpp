// Every template of this group: opened, no two controls overlap and no text
// is wider than its control.
#include "sentence_fixture.h"

#include <win/dlgtesthook.h>

#include <modeldlg/basedlg.h>

#include "../../forms/tests/form_checks.h"

namespace {

// Runs one check for each dialog template named in the list at the end. A scripted handler
// examines the opened dialog for layout problems and presses Cancel, which lets Execute return;
// the findings are compared afterwards.
class TemplateLayout : public symtest::SentenceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TemplateLayout, NothingOverlapsOrIsCut) {
  wintest::ResetDialogs();
  // Stays in place if the handler does not run, so a dialog that fails to open fails the
  // comparison with the empty string.
  std::string problems = "not opened";
  wintest::ExpectDialog(GetParam(), [&](HWND dlg) {
    problems = formtest::LayoutProblems(dlg);
    wintest::PressButton(dlg, IDCANCEL);
  });
  TBaseDialog dlg(nullptr, GetParam());
  ASSERT_TRUE(dlg.TemplateFound());
  dlg.Execute();
  EXPECT_EQ(problems, "") << GetParam();
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

INSTANTIATE_TEST_SUITE_P(Symbols, TemplateLayout,
                         ::testing::Values("DIALOG_END_PAGE", "DIALOG_VIEWDESC", "VS_VS2", "VS_VS1", "DIALOG_SENTNAME",
                                           "DIALOG_STRUCTEDIT", "DIALOG_STRUCT", "DIALOG_STRUCTNAME", "DIALOG_RESIZE",
                                           "DIALOG_MAKEVAR", "DIALOG_SETUP", "DIALOG_SETUP_BOOLEAN"));

}  // namespace
