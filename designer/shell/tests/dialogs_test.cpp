// The designer's own dialog templates are laid out tidily: no two controls
// overlap, no text is wider than its control, nothing is cut by the edge.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialog_util.h"
#include "form_checks.h"

namespace {

INT_PTR CALLBACK Plain(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(DialogTemplates, AreLaidOutTidily) {
  for (const char* name : {"NAMEPB", "SCALE", "SAVEAS", "ABOUT", "QEMBA_LS_MSG", "DIALOG_CONFLICT1",
                           "DIALOG_CONFLICT2"}) {
    HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, Plain, 0);
    ASSERT_NE(dlg, nullptr) << name;
    ShowWindow(dlg, SW_SHOW);
    // The texts the dialogs are given at run time, at their longest.
    if (std::string(name).rfind("DIALOG_CONFLICT", 0) == 0) {
      SetDlgItemTextA(dlg, 100, "The application already contains a voice item called 'Welcome_Message_1' or with ID '3000'");
      SetDlgItemTextA(dlg, 115, "Would you like to change the name and/or ID of the item being pasted?");
      SetDlgItemTextA(dlg, 105, "Replace All");
    }
    if (std::string(name) == "ABOUT") SetDlgItemTextA(dlg, 102, "Corvala for Wendrel (Build 8.05.0000)");
    if (std::string(name) == "SCALE") SetDlgItemTextA(dlg, 204, "100");
    EXPECT_EQ(formtest::LayoutProblems(dlg), "") << name;
    symtest::SaveShot(dlg, std::string("dialog-") + name);
    DestroyWindow(dlg);
  }
}

}  // namespace
