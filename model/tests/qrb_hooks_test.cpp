// The exports over the library's own parts and its host: the program file
// reader and writer, the editor windows, the page interface of End Blocks and
// the forms.
#include <fstream>
#include <sstream>

#include <kx/records.h>
#include <kxmodel/host.h>
#include <kxmodel/records.h>

#include <win/dlgtesthook.h>

#include "qrb_fixture.h"

namespace {

using qrbtest::Notices;
using qrbtest::QrbTest;
using qrbtest::QrbWindowTest;

// Editor windows that exist only as records; counts what was closed and
// whether the program still had its old page then.
struct EditorHost : KXModelHost {
  int closes = 0;
  bool page_there_at_close = false;
  // Only its address matters: it gives the library a window value that isn't null, and nothing
  // reads the number behind it.
  int token = 0;
  bool MakeEditorWindow(HWND, const char*, char**, std::int32_t*, void** window, int) override {
    *window = &token;
    // Reports success, so the library treats the editor as open and later asks for it to be
    // closed.
    return true;
  }
  void ShowEditorWindow(void*) override {}
  void UpdateEditorBuffer(void*) override {}
  void MoveEditorToLine(void*, int) override {}
  void CloseEditorWindow(void*) override {
    ++closes;
    // The lookup works on the active program and has to happen during the call; afterwards the
    // page is gone in either case. A further close would overwrite the answer, so the tests open
    // one editor each.
    page_there_at_close = qrbFindPage("Old") != nullptr;
  }
  bool EncryptPassword(const char*, unsigned char[8]) override { return false; }
};

class QrbHookTest : public QrbTest {
 protected:
  // The host is installed before the base class adds the program, so the program never runs with
  // the previous host.
  void SetUp() override {
    previous_ = qrbModelHost();
    qrbSetModelHost(&host_);
    QrbTest::SetUp();
  }
  void TearDown() override {
    // The base class removes the program, and removing one closes its editors through the host.
    // Only after that may the previous host return; host_ is a member and must not stay installed
    // beyond the fixture.
    QrbTest::TearDown();
    qrbSetModelHost(previous_);
  }
  // The program file text of a program with one page of that name.
  std::string ProgramWithPage(const char* name) {
    // The page is written from a program of its own, so program_ doesn't contain it and finding it
    // there later proves that it came from the file.
    qrbHandleType other = qrbAddProgram(nullptr, 0);
    qrbActivateProgram(other);
    qrbCreatePage(name, 1, 0);
    KXRecordStream out;
    EXPECT_TRUE(out.Open(2, path_.c_str()));
    FILE* marker = stdin;  // the writer only tests its file for null
    EXPECT_EQ(qrbWriteProgram(marker, &out, 1), 0);
    // Closed before the path is returned, since the caller opens the same file for reading.
    EXPECT_TRUE(out.Close());
    qrbRemoveProgram(other);
    qrbActivateProgram(program_);
    return path_;
  }
  EditorHost host_;
  KXModelHost* previous_ = nullptr;
  std::string path_ = std::string(getenv("CORVALA_TEST_WORK") ? getenv("CORVALA_TEST_WORK") : "/tmp") +
                      "/qrb_hooks_program.txt";
};

// Reading replaces the contents of the active program. An editor still open on the old contents
// must be closed while the old page exists, so the host records whether it could still find Old at
// the close.
TEST_F(QrbHookTest, ReadClosesEditorsBeforeClearing) {
  const std::string path = ProgramWithPage("FromFile");
  qrbCreatePage("Old", 1, 0);
  qrbDefineDLLProtoCommand();
  KXRecordStream in;
  ASSERT_TRUE(in.Open(1, path.c_str()));
  EXPECT_EQ(qrbReadProgram(stdin, &in, 1, nullptr), 0);
  EXPECT_EQ(host_.closes, 1);
  EXPECT_TRUE(host_.page_there_at_close);
  EXPECT_EQ(qrbFindPage("Old"), nullptr);
  EXPECT_NE(qrbFindPage("FromFile"), nullptr);
}

TEST_F(QrbHookTest, ReadResults) {
  {
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before it is opened for reading.
    std::ofstream(path_, std::ios::binary) << "not a program file\r\n";
  }
  KXRecordStream in;
  ASSERT_TRUE(in.Open(1, path_.c_str()));
  wintest::ExpectBox("", "", IDOK);
  EXPECT_EQ(qrbReadProgram(stdin, &in, 1, nullptr), qrbFileError);
  // The failure is reported by the return value and the message box; the error flag that the
  // fixture cleared stays 0.
  EXPECT_EQ(qrbAppErrorExists, 0);
}

TEST_F(QrbHookTest, RemovingAProgramClosesItsEditors) {
  qrbHandleType other = qrbAddProgram(nullptr, 0);
  // The page, the editor and the host's lookup of Old all go to the active program, so the other
  // one has to be active before it is filled and removed.
  qrbActivateProgram(other);
  qrbCreatePage("Old", 1, 0);
  qrbDefineDLLProtoCommand();
  EXPECT_EQ(qrbRemoveProgram(other), 0);
  EXPECT_EQ(host_.closes, 1);
  EXPECT_TRUE(host_.page_there_at_close);
  qrbActivateProgram(program_);
}

TEST_F(QrbHookTest, EndBlocksAndTheirPageExits) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  // A page of type 2 takes the three End Blocks made here and refuses a fourth. The refusal is a
  // message and a null handle while failed stays 0, so a caller has to test the handle. Renaming
  // one of the three is still allowed.
  qrbCreatePage("Check", 2, 0);
  qrbHandleType yes = Block(181, "Yes");
  Block(181, "No");
  Block(181, "Maybe");
  int failed = 0;
  wintest::ExpectBox("Corvala", "End Block DazozErorus may not be added or deleted on verify DirezEdevo", IDOK);
  EXPECT_EQ(qrbCreateDazozEroru(181, "Fourth", failed, nullptr), nullptr);
  EXPECT_EQ(failed, 0);
  int out = 0;
  EXPECT_EQ(qrbRenameDazozEroru(yes, "Sure", out), 0);
  EXPECT_EQ(qrbDeleteDazozEroru(yes, 0), nullptr);

  qrbCreatePage("Sub", 1, 0);
  // Fills the page exactly to its limit; Block checks that each of the 40 is created, so the
  // refusal of Exit41 is due to the count alone.
  for (int i = 1; i <= 40; ++i) Block(181, ("Exit" + std::to_string(i)).c_str());
  wintest::ExpectBox("Corvala", "A maximum of 40 End Block DazozErorus are allowed in a DirezEdevo", IDOK);
  EXPECT_EQ(qrbCreateDazozEroru(181, "Exit41", failed, nullptr), nullptr);
  (void)main;
}

// The first half checks how flags become bit sets of symbol kinds: -1 passes the caller's two
// masks through, 2 gives 0x3E, which is kinds 1 to 5, and 4 selects a bit of the second word. Only
// 16 sets the struct mode. The second half runs the picker with scripted dialogs.
TEST_F(QrbHookTest, VariablePickerGetsTheKindFilterOfItsFlags) {
  const struct {
    int flags;
    long mask, mask2;
    std::uint32_t kinds1, kinds2;
    int struct_mode;
  } rows[] = {
      {-1, 0x12, 0x34, 0x12u, 0x34u, 0},
      {1, 0, 0, (1u << 6) | (1u << 20), 0, 0},
      {2, 0, 0, 0x3Eu, 0, 0},
      {8, 0, 0, (1u << 19) | (1u << 20), 0, 0},
      {4, 0, 0, 0, 1u << 2, 0},
      {16, 0, 0, ~1u, ~((1u << 1) | (1u << 2) | (1u << 3) | (1u << 8) | (1u << 9) | (1u << 11)), -1},
  };
  for (const auto& r : rows) {
    const SymbolKindMask kinds = SelectVariableKinds(r.flags, r.mask, r.mask2);
    EXPECT_EQ(kinds.Kinds1, r.kinds1) << r.flags;
    EXPECT_EQ(kinds.Kinds2, r.kinds2) << r.flags;
    EXPECT_EQ(kinds.StructMode, r.struct_mode) << r.flags;
  }
  // The picker itself: cancelled, nothing; chosen, one static reference.
  wintest::ResetDialogs();
  qrbCreatePage("Main", 1, 0);
  qrbHandleType count = nullptr;
  // Count has type 3, and bit 3 is in the 0x3E that flag 2 selects, so the picker lists it.
  ASSERT_EQ(qrbAddSymbol(count, "Count", 3, 0, 0, 1, 0, nullptr), 1);
  HWND window = qrbtest::MakeRecordingWindow();
  wintest::ExpectDialog("DIALOG_VAR", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(qrbSelectVariable(nullptr, 2, 0, 0, window), nullptr);
  const auto choose = [](HWND dlg) {
    // Starting at -1 searches the list from the top. The result is negative if no entry begins
    // with the text, hence the check before the item is chosen.
    const auto at = SendDlgItemMessageA(dlg, 176, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>("Count"));
    ASSERT_GE(at, 0);
    wintest::ChooseItem(dlg, 176, static_cast<int>(at));
    wintest::PressButton(dlg, IDOK);
  };
  wintest::ExpectDialog("DIALOG_VAR", choose);
  SymbolRef* chosen = qrbSelectVariable(nullptr, 2, 0, 0, window);
  ASSERT_NE(chosen, nullptr);
  wintest::ExpectDialog("DIALOG_VAR", choose);
  EXPECT_EQ(qrbSelectVariable(nullptr, 2, 0, 0, window), chosen);
  // Without a window the fax document list opens instead.
  wintest::ExpectDialog("QEMBA_FAX_FILE", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(qrbSelectVariable(nullptr, 2, 0, 0, nullptr), nullptr);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
  DestroyWindow(window);
}

TEST_F(QrbWindowTest, PropertyFormEndingWithOkTellsTheWindow) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType b = Block(5, "Form");
  // Drops what the setup, the page and the block may have sent, so the counts below belong to the
  // form alone.
  Notices().clear();
  wintest::ResetDialogs();
  wintest::ExpectDialog("", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  qrbModifyDazozEroru(b);
  EXPECT_TRUE(Notices().empty());
  wintest::ExpectDialog("", [](HWND dlg) { wintest::PressButton(dlg, IDOK); });
  qrbModifyDazozEroru(b);
  // The one notice comes from the form closed with OK; the cancelled one left the list empty. It
  // arrives as UM_MODELCHANGED, not under the message number set for the other notifications.
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].message, UM_MODELCHANGED);
  EXPECT_EQ(wintest::VerifyDialogs(), "");
}

}  // namespace
