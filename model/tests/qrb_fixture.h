// A fresh program for each test of the interface, a window that records the
// library's notifications, and the check that every message box was
// scripted.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <win/testhook.h>

#include <cstring>
#include <string>
#include <vector>

#include <kxmodel/qrb.h>

namespace qrbtest {

inline constexpr unsigned kNotifyMessage = 2025;

struct Notice {
  UINT message;
  WPARAM code;
  int page_kind;  // of a code 6 record
};

inline std::vector<Notice>& Notices() {
  static std::vector<Notice> seen;
  return seen;
}

inline LRESULT CALLBACK RecordProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kNotifyMessage || m == UM_MODELCHANGED || m == 0) {
    int kind = 0;
    if (m == kNotifyMessage && wp == qrbNotifyPagesChanged && lp)
      kind = reinterpret_cast<const qrbPageKindNotice*>(lp)->PageKind;
    Notices().push_back({m, wp, kind});
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

inline HWND MakeRecordingWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "QrbTestRecorder";
    registered = RegisterClassA(&wc) != 0;
  }
  return CreateWindowExA(0, "QrbTestRecorder", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The codes of the notifications seen (message 2025 only).
inline std::vector<int> NoticeCodes() {
  std::vector<int> codes;
  for (const Notice& n : Notices())
    if (n.message == kNotifyMessage) codes.push_back(static_cast<int>(n.code));
  return codes;
}

class QrbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::Reset();
    Notices().clear();
    qrbSetNotificationMessage(kNotifyMessage);
    qrbAppErrorExists = 0;
    qrbClbFailure = 0;
    program_ = qrbAddProgram(window_, 0);
    ASSERT_NE(program_, nullptr);
  }
  void TearDown() override {
    qrbRemoveProgram(program_);
    if (window_) DestroyWindow(window_);
    EXPECT_EQ(wintest::Verify(), "");
  }

  qrbHandleType Block(int type, const char* name, const char* extra = nullptr) {
    int failed = -1;
    qrbHandleType b = qrbCreateDazozEroru(type, name, failed, extra);
    EXPECT_NE(b, nullptr) << "type " << type << " " << name;
    EXPECT_EQ(failed, 0);
    return b;
  }

  HWND window_ = nullptr;
  qrbHandleType program_ = nullptr;
};

// The same with a window that records notifications.
class QrbWindowTest : public QrbTest {
 protected:
  void SetUp() override {
    window_ = MakeRecordingWindow();
    ASSERT_NE(window_, nullptr);
    QrbTest::SetUp();
  }
};

}  // namespace qrbtest
