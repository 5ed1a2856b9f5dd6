// Helpers of the dialog-half tests: a top-level window that records the
// messages it gets, and Qt event pumping.
#pragma once
#include <windows.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>
#include <win/uiqt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctltest {

struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

inline std::vector<Seen>& Log() {
  static std::vector<Seen> v;
  return v;
}

inline LRESULT RecorderProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND || m == WM_INITMENUPOPUP || m == WM_MENUSELECT || m == WM_INITMENU || m == WM_NOTIFY ||
      m == WM_VSCROLL || m >= 0xC000)
    Log().push_back(Seen{m, wp, lp});
  return DefWindowProcA(h, m, wp, lp);
}

// A visible top-level window of class "CtlRecorder".
inline HWND MakeRecorder(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "CtlRecorder";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "CtlRecorder", "Recorder", style, 10, 10, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
}

// Commands the recorder got, in order (low word of wParam).
inline std::vector<UINT> Commands() {
  std::vector<UINT> out;
  for (const Seen& s : Log())
    if (s.msg == WM_COMMAND) out.push_back(LOWORD(s.wp));
  return out;
}

inline void Pump() {
  winui::ProcessQtEvents();
  MSG m;
  for (int i = 0; i < 200 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

class Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    wintest::Reset();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    Pump();
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    EXPECT_EQ(wintest::Verify(), "");
  }
};

}  // namespace ctltest
