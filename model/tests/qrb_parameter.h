// A parameter variable of the current page, made as a user makes it: the
// variable dialog's Add, an integer with the parameter button.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>

#include <kxmodel/qrb.h>

namespace qrbtest {

inline void AddParameterThroughDialog(const char* name) {
  constexpr int kVarPickAdd = 137, kMakeTypes = 186, kMakeName = 187, kMakeParameter = 191;
  wintest::ExpectDialog("DIALOG_VAR", [=](HWND dlg) {
    wintest::ExpectDialog("DIALOG_MAKEVAR", [=](HWND d) {
      const LRESULT i = SendDlgItemMessageA(d, kMakeTypes, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>("integer"));
      ASSERT_GE(i, 0);
      wintest::ChooseItem(d, kMakeTypes, static_cast<int>(i));
      wintest::PressButton(d, kMakeParameter);
      wintest::TypeText(d, kMakeName, name);
      wintest::PressButton(d, IDOK);
    });
    wintest::PressButton(dlg, kVarPickAdd);
    wintest::PressButton(dlg, IDCANCEL);
  });
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  qrbSelectVariable(nullptr, 2, 0, 0, owner);
  DestroyWindow(owner);
}

}  // namespace qrbtest
