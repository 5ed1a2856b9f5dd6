// Every template of the forms, opened as it stands in the dialog module: no
// two controls overlap, no text is wider than its control, nothing is cut.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <owl/dialog.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>

#include <modeldlg/basedlg.h>

#include "form_checks.h"

namespace {

// The generated templates, read from their script, and the hand-laid ones.
std::vector<std::string> TemplateNames() {
  std::vector<std::string> names = {"DIALOG_MSG",          "DIALOG_ENTRY",        "DIALOG_PARM2",
                                    "DIALOG_FILEPARMS",    "DIALOG_ENTRYPARMS",   "RZ_VCE_ENTDIG_KPARM",
                                    "RZ_VCE_ENTDIG_SPARM", "RZ_VCE_VCEMNU_SPARM", "RZ_VCE_ENTDIG_PARM",
                                    "RZ_VCE_VCEMNU_KPARM", "QEMBA_VOICE_FILE",    "QEMBA_FAX_FILE",
                                    "QEMBA_VF_EDIT",       "QEMBA_FI_EDIT",       "QEMBA_VF_IMPORT",
                                    "DIALOG_PATH"};
  std::ifstream in(FORMS_TEMPLATES_RC);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" DIALOG ");
    if (at != std::string::npos && line[0] != ' ' && line[0] != '/') names.push_back(line.substr(0, at));
  }
  return names;
}

TEST(FormTemplates, EveryTemplateIsLaidOutCleanly) {
  wintest::Reset();
  wintest::ResetDialogs();
  const std::vector<std::string> names = TemplateNames();
  ASSERT_GT(names.size(), 100u) << "the generated templates were not found";
  for (const std::string& name : names) {
    TDialog dialog(nullptr, name.c_str(), ModelDialogsModule());
    std::string problems = "not opened";
    wintest::ExpectDialog(name, [&](HWND dlg) {
      problems = formtest::LayoutProblems(dlg);
      wintest::PressButton(dlg, IDCANCEL);
    });
    dialog.Execute();
    EXPECT_EQ(problems, "") << name;
  }
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace
