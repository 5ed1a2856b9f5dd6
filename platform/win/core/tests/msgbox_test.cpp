/*
 * Checks message boxes both with scripted answers and as real boxes in child processes. In this
 * process ExpectBox queues an answer, the MessageBox call takes it, and Verify returns a report of
 * whatever didn't fit, then clears the record. A child shows its box unscripted and passes the
 * answer back as its exit code, or in a file when it has nothing to show a box with.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <win/testhook.h>
#include <windows.h>

namespace {

// The script and the record belong to the process, not to one test. Resetting on both sides keeps
// a leftover expectation from answering a box in another test.
class MessageBoxHook : public ::testing::Test {
 protected:
  void SetUp() override { wintest::Reset(); }
  void TearDown() override { wintest::Reset(); }
};

TEST_F(MessageBoxHook, AnswersQueuedBoxesInOrder) {
  // ExpectBox takes the caption first, MessageBoxA the text first.
  wintest::ExpectBox("Corvala", "Save changes?", IDNO);
  wintest::ExpectBox("", "", IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "Save changes?", "Corvala", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxExA(nullptr, "Disk error", "Copy", MB_RETRYCANCEL | MB_SYSTEMMODAL, 0), IDRETRY);
  ASSERT_EQ(wintest::BoxesSeen().size(), 2u);
  EXPECT_EQ(wintest::BoxesSeen()[1].text, "Disk error");
  // The record keeps the whole type, modality flags included, not just the button set.
  EXPECT_EQ(wintest::BoxesSeen()[1].type, static_cast<UINT>(MB_RETRYCANCEL | MB_SYSTEMMODAL));
  EXPECT_EQ(wintest::Verify(), "");
  EXPECT_TRUE(wintest::BoxesSeen().empty());  // Verify resets
}

TEST_F(MessageBoxHook, UnexpectedBoxIsReportedWithItsText) {
  struct Case {
    UINT type;
    // Without a script the call returns at once: IDOK when OK is the only button, otherwise
    // IDCANCEL, even for MB_YESNO, which has no Cancel button.
    int answer;
  } cases[] = {{MB_OK, IDOK}, {MB_YESNO, IDCANCEL}, {MB_OKCANCEL | MB_ICONSTOP, IDCANCEL}};
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBoxA(nullptr, "Cannot run more than one instance of Corvala.", "Corvala", c.type), c.answer);
    // Verify also clears the record, so the next row's report can't contain this box.
    std::string report = wintest::Verify();
    EXPECT_NE(report.find("unexpected box"), std::string::npos);
    EXPECT_NE(report.find("Cannot run more than one instance of Corvala."), std::string::npos) << report;
  }
}

TEST_F(MessageBoxHook, MismatchedAndUnansweredBoxesFail) {
  wintest::ExpectBox("Corvala", "First", IDOK);
  // The text differs, so the queued IDOK isn't used and the box gets IDCANCEL. The report then has
  // two complaints: the box that came and the one that didn't.
  EXPECT_EQ(MessageBoxA(nullptr, "Other", "Corvala", MB_OKCANCEL), IDCANCEL);
  std::string report = wintest::Verify();
  EXPECT_NE(report.find("\"Other\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"First\" was expected but not shown"), std::string::npos) << report;

  wintest::ExpectBox("", "", IDYES);  // not a button of an OK box
  // The return value is left open here; only the report matters.
  MessageBoxA(nullptr, "Done", "Corvala", MB_OK);
  EXPECT_NE(wintest::Verify().find("not one of its buttons"), std::string::npos);
}

TEST_F(MessageBoxHook, NullTextAndCaption) {
  // A null caption shows as "Error", the Win32 default title.
  wintest::ExpectBox("Error", "", IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
  EXPECT_EQ(wintest::Verify(), "");
}

// The real box, in a child process without the script: the answer is the
// button pressed, the default button follows MB_DEFBUTTONn and Escape
// answers Cancel (OK for a box with only OK).
TEST(MessageBoxShown, ButtonsDefaultsAndEscape) {
  const char* child = std::getenv("CORVALA_CHILD");
  ASSERT_NE(child, nullptr);
  struct Case {
    UINT type;
    const char* action;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONSTOP, "default", IDOK},
      {MB_OK, "escape", IDOK},
      {MB_OKCANCEL, "default", IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, "default", IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, "default", IDNO},
      {MB_YESNOCANCEL | MB_SYSTEMMODAL, "escape", IDCANCEL},
      {MB_YESNOCANCEL, "default", IDYES},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "default", IDIGNORE},
      {MB_RETRYCANCEL, "default", IDRETRY},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION pi{};
    // The first string fills the program name's place, so the child's own arguments start at
    // "box". The type travels as decimal text.
    ASSERT_TRUE(winproc::StartProcess(child, {"child", "box", std::to_string(c.type), c.action}, nullptr, &pi));
    // The limit of 30 seconds turns a box that nobody closes into a failure instead of a hang.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0) << c.type;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(static_cast<int>(code), c.answer) << "type " << c.type << " " << c.action;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}

// The core alone has no presenter: an unscripted box neither waits nor
// crashes; its text goes to stderr and the answer is 0 with an error set.
TEST(MessageBoxShown, WithoutAPresenterTheTextGoesToStderr) {
  const char* child = std::getenv("CORVALA_BARE_CHILD");
  const char* work = std::getenv("CORVALA_TEST_WORK");
  ASSERT_NE(child, nullptr);
  ASSERT_NE(work, nullptr);
  std::string out = (std::filesystem::path(work) / "bare_box.txt").string();
  // Removes the output of an earlier run, which could otherwise pass for this one's.
  std::filesystem::remove(out);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(winproc::StartProcess(child, {"bare_child", out}, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  // Starts at 1 so that a failed query can't look like the expected 0.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // The file holds the child's message line first and then the answer with its error code.
  EXPECT_EQ(text.str(), "corvala: message box \"Corvala\": Disk full\nanswer 0 error " +
                            std::to_string(ERROR_NOT_SUPPORTED) + "\n");
}

}  // namespace
