// Shared helpers of the window-half tests: assertion capture and the bitmap
// module.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <win/testhook.h>

#include <kx/bitmap.h>
#include <kx/imagelist.h>
#include <kx/kxassert.h>

#include <string>
#include <vector>

inline std::vector<std::string>& Asserts() {
  static std::vector<std::string> v;
  return v;
}

inline void CaptureAssert(const char* cond, const char*, int) { Asserts().push_back(cond); }

// Loads kxbmp (beside the test program) as the module of bitmaps and image lists.
inline HINSTANCE BitmapModule() {
  static HINSTANCE h = ::LoadLibraryA("kxbmp");
  KXImageList::m_hResourceInstance = h;
  KXSetBitmapResourceInstance(h);
  return h;
}

class KxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Asserts().clear();
    old_ = KXSetAssertHandler(CaptureAssert);
    wintest::Reset();
  }
  void TearDown() override {
    KXSetAssertHandler(old_);
    EXPECT_EQ(wintest::Verify(), "");
  }
  // Runs queued messages until none is left.
  static void Drain() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
  }
  KXAssertHandler old_ = nullptr;
};

// A plain top-level window to be the parent of the windows under test.
inline HWND PlainParent(WNDPROC proc = ::DefWindowProcA) {
  static int n = 0;
  std::string cls = "KxTestParent" + std::to_string(n++);
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = cls.c_str();
  ::RegisterClassA(&wc);
  return ::CreateWindowExA(0, cls.c_str(), "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           ::GetModuleHandleA(nullptr), nullptr);
}
