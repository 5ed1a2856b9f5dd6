/*
 * Checks exception texts, message argument lists and the fault handler that turns a severity,
 * button set and default answer into a message box and an answer code. Boxes are scripted through
 * wintest: ExpectBox queues what should appear and which button is pressed, BoxesSeen holds the
 * styles used, and Verify reports any mismatch. A report with a message or a log is therefore
 * preceded by its expectations in the order the boxes open. Misuse is checked by counting the
 * assertions a ScopedExpectAssert records.
 */
#include <gtest/gtest.h>
#include <kx/except.h>
#include <kx/fault.h>
#include <win/testhook.h>

#include <cstdint>
#include <string>

#include "test_support.h"

namespace {

// Clears the box script before each test and checks it afterwards, so an expected box that never
// opened fails the test even without a check in its body.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override { wintest::Reset(); }
  void TearDown() override { EXPECT_EQ(wintest::Verify(), ""); }
};

using ExceptionTest = BoxTest;

TEST_F(ExceptionTest, SystemExceptionText) {
  // This kind carries a ready text and no message number, so GetDescr gives 0.
  KXXSystem x(CString("Disk is gone"), CString("io.cpp"), 42);
  EXPECT_EQ(x.GetDescr(), 0);
  EXPECT_STREQ(x.GetMessage(), "Disk is gone");
  CString text;
  x.GetErrorMessage(text);
  EXPECT_STREQ(text, "Disk is gone\"\n\nFile: \"io.cpp\"\nLine: 42");
}

// The shown mark belongs to one object: showing e sets it, a copy of e starts without it and may
// be shown once more, and showing e again raises an assertion.
TEST_F(ExceptionTest, CopiesStartUnshownAndShowOnce) {
  try {
    throw KXXMem(0, CString("mem.cpp"), 7);
  } catch (KXException& e) {
    CString text;
    e.GetErrorMessage(text);
    EXPECT_STREQ(text, "Error# 0\n\n\nDEBUG info:\n\n   File: \"mem.cpp\"\n   Line: 7");
    // The box has to carry the same text that GetErrorMessage produced.
    wintest::ExpectBox("Exception", std::string(text), IDOK);
    e.ShowMessage();
    EXPECT_TRUE(e.IsMsgShown());
    ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
    EXPECT_EQ(wintest::BoxesSeen()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    KXException copy(e);
    EXPECT_FALSE(copy.IsMsgShown());
    wintest::ExpectBox("Exception", "", IDOK);
    copy.ShowMessage();
    ftest::ScopedExpectAssert expect;
    wintest::ExpectBox("Exception", "", IDOK);
    e.ShowMessage();  // a second time: a programming error
    EXPECT_EQ(expect.Seen().size(), 1u);
  }
}

TEST_F(ExceptionTest, BadThrowSitesAreProgrammingErrors) {
  ftest::ScopedExpectAssert expect;
  // An empty file name and a line of 0 are each refused as a throw site, one assertion per object.
  KXException a(1, CString(""), 5);
  KXException b(1, CString("f.cpp"), 0);
  EXPECT_EQ(expect.Seen().size(), 2u);
}

#if FOUNDATION_TEST_HAS_STRINGS
TEST_F(ExceptionTest, TextOfAnId) {
  try {
    // Unlike number 0, which leaves the line after "Error#" blank, 8003 has an entry in the string
    // table and its text fills that line.
    throw KXXMem(8003, CString("alloc.cpp"), 120);
  } catch (const KXException& e) {  // caught as the base: the same text
    CString text;
    e.GetErrorMessage(text);
    EXPECT_STREQ(text,
                 "Error# 8003\nTest failure text\n\nDEBUG info:\n\n"
                 "   File: \"alloc.cpp\"\n   Line: 120");
  }
}

TEST(ArgListTest, InsertsTexts) {
  KXArgList one(8005, "prog.qrb");
  EXPECT_EQ(one.GetMsgId(), 8005u);
  EXPECT_STREQ(one.GetText(), "Cannot open prog.qrb.");
  KXArgList two(8006, CString("a"), "b");
  EXPECT_STREQ(two.GetText(), "Move a to b?");
  ftest::ScopedExpectAssert expect;
  // An id without a text still yields something to show, "Message" and the number, besides the one
  // assertion.
  KXArgList missing(7777);
  EXPECT_STREQ(missing.GetText(), "Message 7777");
  EXPECT_EQ(expect.Seen().size(), 1u);
}

using FaultTest = BoxTest;

// Every severity, button set and default answer gives the style of the
// tables; every button of every set maps to its answer code.
TEST_F(FaultTest, SeverityButtonsAndDefaults) {
  // Indexed by severity, 0 to 4; 2 and 4 share the information icon.
  const UINT icons[] = {MB_ICONHAND, MB_ICONEXCLAMATION, MB_ICONINFORMATION, MB_ICONQUESTION,
                        MB_ICONINFORMATION};
  struct Set {
    UINT type;
    std::vector<int> buttons;  // box results, in order
    int second;                // default answer that makes button 2 the default, -1 none
    int third;
  };
  // Indexed by the button set code, 0 to 5. The last two numbers are answer codes, not positions:
  // for yes, no and cancel, a default of 4 (no) selects button 2 and 1 (cancel) selects button 3.
  const Set sets[] = {
      {MB_OK, {IDOK}, -1, -1},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, 1, -1},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, 1, -1},
      {MB_YESNO, {IDYES, IDNO}, 4, -1},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 4, 1},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 2, 6},
  };
  auto answerOf = [](int result) {
    switch (result) {
      case IDOK: return 0;
      case IDCANCEL: return 1;
      case IDRETRY: return 2;
      case IDYES: return 3;
      case IDNO: return 4;
      case IDABORT: return 5;
      default: return 6;
    }
  };
  KXFaultHandlerObj handler;
  // Five severities, seven defaults and the 13 buttons of all sets together make 455 boxes.
  for (int severity = 0; severity <= 4; ++severity) {
    for (int buttons = 0; buttons <= 5; ++buttons) {
      const Set& set = sets[buttons];
      for (int def = 0; def <= 6; ++def) {
        // A default that is not in the set falls back to the first button; -1 can never match
        // because def starts at 0.
        UINT defButton = def == set.second  ? MB_DEFBUTTON2
                         : def == set.third ? MB_DEFBUTTON3
                                            : MB_DEFBUTTON1;
        for (int pressed : set.buttons) {
          // Each round needs an empty record, since the checks below read box 0 and expect exactly
          // one.
          wintest::Reset();
          wintest::ExpectBox("TestProgram", "Cannot open x.", pressed);
          KXArgList msg(8005, "x");
          int answer = handler.Report(1, severity, buttons, def, &msg, nullptr, 0, "f.cpp", 9);
          ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
          UINT type = wintest::BoxesSeen()[0].type;
          std::string where = "severity " + std::to_string(severity) + " buttons " +
                              std::to_string(buttons) + " default " + std::to_string(def);
          // The style packs icon, button set and default button into one number, so each mask
          // isolates one part to show which went wrong.
          EXPECT_EQ(type & MB_ICONMASK, icons[severity]) << where;
          EXPECT_EQ(type & MB_TYPEMASK, set.type) << where;
          EXPECT_EQ(type & MB_DEFMASK, defButton) << where;
          EXPECT_EQ(answer, answerOf(pressed)) << where;
          // Verified in every round because the Reset of the next one would wipe out an unmet
          // expectation.
          EXPECT_EQ(wintest::Verify(), "") << where;
        }
      }
    }
  }
}

TEST_F(FaultTest, CaptionLogBoxAndNoMessage) {
  KXFaultHandlerObj handler;
  handler.SetCaption("before");
  // With neither message nor log no box opens and the answer is 0, but the caption is still
  // refreshed and replaces "before".
  EXPECT_EQ(handler.Report(1, 0, 0, 0, nullptr, nullptr, 0, "f.cpp", 1), 0);
  EXPECT_STREQ(handler.GetCaption(), "TestProgram");  // only the caption changed
  EXPECT_TRUE(wintest::BoxesSeen().empty());

  KXArgList log(8005, "log.txt");
  wintest::ExpectBox("Output Log Message",
                     "Cause:\t256\nSeverity:\t1\nLog:\tCannot open log.txt.\nAction:\t0\n"
                     "File:\tsrc.cpp\nLine:\t77",
                     IDOK);
  EXPECT_EQ(handler.Report(256, 1, 0, 0, nullptr, &log, 0, "src.cpp", 77), 0);
  ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
  // The log box shows the stop icon although the reported severity is 1, which would give an
  // exclamation mark in a message box.
  EXPECT_EQ(wintest::BoxesSeen()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
  EXPECT_NE(wintest::BoxesSeen()[0].type & MB_SYSTEMMODAL, 0u);

  // A designer-style handler puts the open application's name in the caption.
  struct AppHandler : KXFaultHandlerObj {
    // Report calls this virtual method before opening its box, so the caption can follow the state
    // of the program at that moment.
    void UpdateCaption() override {
      CString c;
      c.FormatMessage(8001u, "Sales");
      SetCaption(c);
    }
  } app;
  wintest::ExpectBox("Sales - TestProgram", "", IDYES);
  KXArgList q(8006, "a", "b");
  EXPECT_EQ(app.Report(1, 3, 3, 4, &q, nullptr, 0, "f.cpp", 1), 3);
}

TEST_F(FaultTest, OutOfRangeArgumentsFallBackToStopAndOk) {
  KXFaultHandlerObj handler;
  ftest::ScopedExpectAssert expect;
  // One bad value discards both: {-1, 2} has a valid button set, yet the box still gets just the
  // stop icon and OK.
  const int bad[][2] = {{5, 0}, {0, 6}, {-1, 2}};
  for (const auto& b : bad) {
    wintest::Reset();
    wintest::ExpectBox("", "", IDOK);
    KXArgList msg(8005, "x");
    EXPECT_EQ(handler.Report(1, b[0], b[1], 0, &msg, nullptr, 0, "f.cpp", 1), 0);
    ASSERT_EQ(wintest::BoxesSeen().size(), 1u);
    EXPECT_EQ(wintest::BoxesSeen()[0].type, static_cast<UINT>(MB_ICONHAND | MB_OK));
  }
  EXPECT_EQ(expect.Seen().size(), 3u);
  wintest::Reset();
}
#endif

TEST(FaultHandlerTest, ModuleHandlerAndParent) {
  KXFaultHandlerObj* old = GetFaultHandler();
  KXFaultHandlerObj mine;
  SetFaultHandler(&mine);
  EXPECT_EQ(GetFaultHandler(), &mine);
  // The handler is held as a pointer to a local object, so the old one must be back before mine is
  // destroyed.
  SetFaultHandler(old);
  EXPECT_EQ(mine.GetParent(), nullptr);
  // The designer hands over its main window; a window handle must fit.
  HWND main = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7f0012345678ULL));
  // The value takes 47 bits, so a parent kept in 32 bits would come back changed.
  mine.SetParent(main);
  EXPECT_EQ(mine.GetParent(), main);
  ftest::ScopedExpectAssert expect;
  mine.SetParent(nullptr);
  EXPECT_EQ(expect.Seen().size(), 1u);
}

#if FOUNDATION_TEST_HAS_STRINGS
// Both boxes of a report ask for the active window as their owner.
TEST_F(FaultTest, BoxesAreOwnedByTheActiveWindow) {
  // Static, because a lambda that captures nothing can still count in it, as the plain function
  // pointer requires. It is zeroed below since it outlives one run of the test.
  static int asked;
  asked = 0;
  KXSetActiveWindowSource([]() -> HWND {
    ++asked;
    return nullptr;
  });
  KXFaultHandlerObj handler;
  KXArgList msg(8005, "x");
  KXArgList log(8005, "y");
  wintest::ExpectBox("", "Cannot open x.", IDOK);
  wintest::ExpectBox("Output Log Message", "", IDOK);
  EXPECT_EQ(handler.Report(1, 2, 0, 0, &msg, &log, 0, "f.cpp", 1), 0);
  // The source is set for the whole process, so it is removed here to keep later tests from
  // calling this lambda.
  KXSetActiveWindowSource(nullptr);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(wintest::BoxesSeen().size(), 2u);
}
#endif

}  // namespace
