// The clipboard through the interface alone: blocks made, connected and
// given a variable by the exports, copied, and pasted into a second program
// where the variable's name is taken, the conflict renamed in the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/dlgtesthook.h>
#include <win/msgbox.h>
#include <win/testhook.h>
#include <win/user.h>

#include <kxmodel/qrb.h>

#include <kxdlg_ids.h>

namespace {

constexpr int kClearVariable = 16;  // one variable field and the exit "Goto"

struct ClipboardExports : ::testing::Test {
  qrbHandleType a = nullptr, b = nullptr;
  void SetUp() override {
    wintest::Reset();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    qrbEmptyClipboard();
    if (b) qrbRemoveProgram(b);
    if (a) qrbRemoveProgram(a);
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
  qrbHandleType Block(const char* name, const char* variable) {
    int failed = 0;
    qrbHandleType blk = qrbCreateDazozEroru(kClearVariable, name, failed, nullptr);
    EXPECT_NE(blk, nullptr) << name;
    EXPECT_EQ(qrbSetDazozEroruEntry(blk, "Variable", const_cast<char*>(variable)), 0);
    return blk;
  }
  std::string Entry(qrbHandleType blk) {
    char text[64] = {};
    qrbGetDazozEroruEntry(blk, "Variable", text, sizeof text);
    return text;
  }
  // Program a: page Sales with B1 -> B2, both using the integer v; both
  // blocks copied to an emptied clipboard.
  void BuildAndCopySource(qrbHandleType* b1 = nullptr, qrbHandleType* b2 = nullptr) {
    a = qrbAddProgram(nullptr, 0);
    ASSERT_NE(qrbCreatePage("Sales", 1, 0), nullptr);
    ASSERT_EQ(qrbAddVariable("v", 3, 1, 0, 1, 0), 0);
    qrbHandleType first = Block("B1", "v");
    qrbHandleType second = Block("B2", "v");
    ASSERT_EQ(qrbCreateGoto(first, second, 0), 0);
    qrbEmptyClipboard();
    EXPECT_EQ(qrbSetClipType(1), 0);
    EXPECT_EQ(qrbCopyDazozerorus("B1"), 0);
    EXPECT_EQ(qrbCopyDazozerorus("B2"), 0);
    if (b1) *b1 = first;
    if (b2) *b2 = second;
  }
};

TEST_F(ClipboardExports, BlocksPasteIntoAnotherProgramWithTheirGotoAndARenamedVariable) {
  qrbHandleType b1 = nullptr, b2 = nullptr;
  ASSERT_NO_FATAL_FAILURE(BuildAndCopySource(&b1, &b2));
  EXPECT_EQ(qrbCopyDazozerorus("B3"), 1);
  EXPECT_EQ(qrbCanIPaste(0), 1);
  TIListImp<TClipInfo>* items = qrbGetClipboardList();
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->GetItemsInContainer(), 3u);  // the two blocks and their variable

  b = qrbAddProgram(nullptr, 0);
  ASSERT_EQ(qrbAddVariable("v", 6, 20, 0, 1, 0), 0);  // a text of that name
  TIListImp<TClipInfo> conflicts;
  EXPECT_EQ(qrbGetAllNameConflicts(conflicts), 1);
  EXPECT_EQ(conflicts.GetItemsInContainer(), 1u);
  EXPECT_EQ(qrbGetAllNameConflicts(conflicts), 1) << "the list is emptied first";
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    ASSERT_EQ(SendDlgItemMessageA(dlg, IDC_CLIP_LIST, LB_GETCOUNT, 0, 0), 1);
    wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "w");
    wintest::PressButton(dlg, IDC_CONFLICT_RENAME);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(qrbResolveNameConflicts(), 0);
  char name[32];
  qrbWhatIsNewName("v", name, sizeof name);
  EXPECT_STREQ(name, "w");
  EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);

  qrbHandleType p1 = qrbFindDazozEroru("B1", 1, 0);
  qrbHandleType p2 = qrbFindDazozEroru("B2", 1, 0);
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(qrbGetGotoConnection(p1, 0), p2);
  EXPECT_EQ(Entry(p1), "w");
  EXPECT_EQ(Entry(p2), "w");
  EXPECT_EQ(qrbGetNumPBs(), 2);
  EXPECT_NE(qrbIsNameInUse("w"), 0);

  // The source program is as it was.
  qrbActivateProgram(a);
  EXPECT_EQ(qrbGetGotoConnection(b1, 0), b2);
  EXPECT_EQ(Entry(b1), "v");
  EXPECT_EQ(qrbGetNumPBs(), 2);
}

// Each answer of the conflicts dialog, through the exports alone: the source
// has B1 -> B2 on one page, both using the integer v; the target holds one
// clashing name.
struct ConflictCase {
  const char* what;
  bool target_block;    // the target holds a block B1, else an integer v
  int button;           // the answer for the one conflict, or IDCANCEL
  int resolve;          // qrbResolveNameConflicts
  int blocks_after;     // blocks in the target after the paste
  const char* first;    // the pasted block that B2's predecessor became
  const char* variable; // the name the pasted blocks use
};

TEST_F(ClipboardExports, EachConflictAnswerPastesWhatItSays) {
  const ConflictCase cases[] = {
      {"use the target's equal variable", false, IDC_CONFLICT_EXISTING, 0, 2, "B1", "v"},
      {"leave the clashing block out", true, IDC_CONFLICT_SKIP, 0, 2, nullptr, "v"},
      {"rename the clashing block", true, IDC_CONFLICT_RENAME, 0, 3, "B9", "v"},
      {"cancel", true, IDCANCEL, 1, 1, nullptr, nullptr},
  };
  for (const ConflictCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(BuildAndCopySource());

    b = qrbAddProgram(nullptr, 0);
    if (c.target_block) {
      ASSERT_EQ(qrbAddVariable("other", 3, 1, 0, 1, 0), 0);
      Block("B1", "other");
    } else {
      ASSERT_EQ(qrbAddVariable("v", 3, 1, 0, 1, 0), 0);
    }
    const int integers_before = qrbGetTreeSize(3);
    const int button = c.button;
    wintest::ExpectDialog("DIALOG_CONFLICTS", [button](HWND dlg) {
      ASSERT_EQ(SendDlgItemMessageA(dlg, IDC_CLIP_LIST, LB_GETCOUNT, 0, 0), 1);
      if (button == IDC_CONFLICT_RENAME) wintest::TypeText(dlg, IDC_CONFLICT_NEWNAME, "B9");
      wintest::PressButton(dlg, button);
      if (button != IDCANCEL) wintest::PressButton(dlg, IDOK);
    });
    EXPECT_EQ(qrbResolveNameConflicts(), c.resolve);
    if (c.resolve == 0) {
      EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);
    }

    EXPECT_EQ(qrbGetNumPBs(), c.blocks_after);
    if (c.variable) {
      qrbHandleType pasted_b2 = qrbFindDazozEroru("B2", 1, 0);
      ASSERT_NE(pasted_b2, nullptr);
      EXPECT_EQ(Entry(pasted_b2), c.variable);
      if (c.first) {
        qrbHandleType first = qrbFindDazozEroru(c.first, 1, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(qrbGetGotoConnection(first, 0), pasted_b2);
        EXPECT_EQ(Entry(first), c.variable);
      }
      // The equal variable is used, never filed a second time.
      if (!c.target_block) {
        EXPECT_EQ(qrbGetTreeSize(3), integers_before);
      }
    }
    if (c.target_block) {
      // The target's own B1 is untouched.
      qrbHandleType own = qrbFindDazozEroru("B1", 1, 0);
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(Entry(own), "other");
    }
    qrbEmptyClipboard();
    qrbRemoveProgram(b);
    qrbRemoveProgram(a);
    a = b = nullptr;
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
}

TEST_F(ClipboardExports, LibraryAndHeaderListsAreEmptiedAndFilledFromTheProgram) {
  a = qrbAddProgram(nullptr, 0);
  char stale[] = "stale";
  TIListImp<char> libs, headers;
  libs.Add(stale);
  headers.Add(stale);
  qrbGetRLList(a, libs);
  qrbGetHeaderList(a, headers);
  EXPECT_TRUE(libs.IsEmpty());
  EXPECT_TRUE(headers.IsEmpty());
  libs.Add(stale);
  qrbGetRLList(nullptr, libs);
  EXPECT_TRUE(libs.IsEmpty());
}

}  // namespace
