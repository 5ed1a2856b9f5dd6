// Programs and pages through the interface.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qrb_fixture.h"

namespace {

using qrbtest::NoticeCodes;
using qrbtest::Notices;
using qrbtest::QrbTest;
using qrbtest::QrbWindowTest;

TEST(QrbPrograms, AddActivateRemove) {
  qrbHandleType a = qrbAddProgram(nullptr, 0);
  qrbHandleType b = qrbAddProgram(nullptr, 0);
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);
  // b is active: its pages are not a's.
  ASSERT_NE(qrbCreatePage("OnlyInB", 1, 0), nullptr);
  // Adding a program makes it active, and page lookups go to the active program alone, so a page
  // made in b cannot be found while a is active.
  EXPECT_EQ(qrbActivateProgram(a), 0);
  EXPECT_EQ(qrbFindPage("OnlyInB"), nullptr);
  EXPECT_EQ(qrbActivateProgram(b), 0);
  EXPECT_NE(qrbFindPage("OnlyInB"), nullptr);
  // Removing an inactive program keeps the active one.
  EXPECT_EQ(qrbRemoveProgram(a), 0);
  EXPECT_NE(qrbFindPage("OnlyInB"), nullptr);
  // Removing the active one leaves none.
  EXPECT_EQ(qrbRemoveProgram(b), 0);
  // These arguments would add an ordinary integer if a program were active, so qrbNoProgram shows
  // that removing b did not make some other program current.
  EXPECT_EQ(qrbAddVariable("V", 3, 1, 0, 1, 0), qrbNoProgram);
  EXPECT_EQ(qrbRemoveProgram(nullptr), 0);
}

// Without a file the reader and writer fail as a failed file does: reported
// once, in a box or in the log.
TEST_F(QrbTest, ReadAndWriteFailWithoutAFile) {
  wintest::ExpectBox("", "The (.ED) file is corrupt or invalid", IDOK);
  EXPECT_EQ(qrbReadProgram(nullptr, nullptr, 0, nullptr), qrbFileError);
  // Reporting in a box leaves this flag at 0; the log route further down sets it to 1, together
  // with qrbClbFailure.
  EXPECT_EQ(qrbAppErrorExists, 0);

  const std::string path = std::string(getenv("CORVALA_TEST_WORK") ? getenv("CORVALA_TEST_WORK") : "/tmp") +
                            "/qrb_read_log.txt";
  {
    // The inner block closes the stream, so the text is flushed to disk before the file is opened
    // for reading.
    std::ofstream log(path);
    EXPECT_EQ(qrbReadProgram(nullptr, nullptr, 0, &log), qrbFileError);
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // Comparing the whole file also catches a second report, since another line would make the text
  // differ.
  EXPECT_EQ(text.str(), "ERROR: The (.ED) file is corrupt or invalid\n");
  EXPECT_EQ(qrbAppErrorExists, 1);
  EXPECT_EQ(qrbClbFailure, 1);

  wintest::ExpectBox("", "Error writing file, check to see if disk is full or busy", IDOK);
  EXPECT_EQ(qrbWriteProgram(nullptr, nullptr, 0), qrbFileError);
}

TEST_F(QrbWindowTest, CreatePagesAndTheirNotifications) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  ASSERT_NE(main, nullptr);
  // Creating Main sends no notice. The two pages made after it send code 6 each, with page_kind
  // equal to the second argument of qrbCreatePage.
  EXPECT_TRUE(NoticeCodes().empty());
  ASSERT_NE(qrbCreatePage("Sub", 1, 0), nullptr);
  ASSERT_NE(qrbCreatePage("Check", 2, 0), nullptr);
  ASSERT_EQ(NoticeCodes(), (std::vector<int>{6, 6}));
  EXPECT_EQ(Notices()[0].page_kind, 1);
  EXPECT_EQ(Notices()[1].page_kind, 2);
  EXPECT_EQ(qrbCreatePage("Other", 3, 0), nullptr);
  EXPECT_EQ(qrbCreatePage(nullptr, 1, 0), nullptr);

  // DirezEdevo page names are not checked; Verification Block names are.
  EXPECT_NE(qrbCreatePage("With Space", 1, 0), nullptr);
  wintest::ExpectBox("Corvala", "", IDOK);
  EXPECT_EQ(qrbCreatePage("Bad Name", 2, 0), nullptr);
  wintest::ExpectBox("Corvala", "", IDOK);
  // This name has 31 characters and is refused; the next has 30 and is accepted, which fixes the
  // limit from both sides.
  EXPECT_EQ(qrbCreatePage("V234567890123456789012345678901", 2, 0), nullptr);
  EXPECT_NE(qrbCreatePage("V23456789012345678901234567890", 2, 0), nullptr);

  EXPECT_EQ(qrbFindPage("Sub"), qrbFindPage("Sub"));
  EXPECT_NE(qrbFindPage("Check"), nullptr);
  EXPECT_EQ(qrbFindPage("Nowhere"), nullptr);
  EXPECT_EQ(qrbFindPage(nullptr), nullptr);
}

TEST_F(QrbTest, PageTypesAndNames) {
  qrbCreatePage("Main", 1, 0);
  qrbCreatePage("Beta", 1, 0);
  qrbCreatePage("Alpha", 1, 0);
  qrbCreatePage("Verify", 2, 0);
  // A page of kind 1 starts with type 0, and setting returns the type now stored. Pages of kind 2
  // and missing pages share the answer -1, so a caller cannot tell the two apart.
  EXPECT_EQ(qrbGetPageType(program_, "Beta"), 0);
  EXPECT_EQ(qrbSetPageType(program_, "Beta", 7), 7);
  EXPECT_EQ(qrbGetPageType(program_, "Beta"), 7);
  EXPECT_EQ(qrbGetPageType(program_, "Verify"), -1);
  EXPECT_EQ(qrbSetPageType(program_, "Verify", 3), -1);
  EXPECT_EQ(qrbGetPageType(program_, "Missing"), -1);

  char* names[8] = {};
  EXPECT_EQ(qrbGetAllPageNames(names, 0), 0);
  // Only as many as the caller has room for.
  char* two[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(qrbGetAllPageNames(two, 2), 2);
  EXPECT_EQ(two[2], nullptr);
  // Four pages exist but three names come back: Verify, of kind 2, is left out.
  ASSERT_EQ(qrbGetAllPageNames(names, 8), 3);
  std::vector<std::string> got(names, names + 3);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Alpha", "Beta", "Main"}));
}

TEST_F(QrbTest, RenamePageRenamesWhatIsLocalToIt) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  qrbHandleType sales = qrbCreatePage("Sales", 1, 0);
  ASSERT_EQ(qrbAddVariable("Sales$Count", 3, 1, 2, 1, 0), 0);
  ASSERT_NE(Block(5, "Menu"), nullptr);
  // SalesTax begins with the same letters as Sales. A rename that compared the prefix without its
  // $ would also change SalesTax$Count.
  qrbHandleType tax = qrbCreatePage("SalesTax", 1, 0);
  ASSERT_EQ(qrbAddVariable("SalesTax$Count", 3, 1, 2, 1, 0), 0);
  qrbActivatePage(main);
  qrbRenamePage(sales, "Orders", 1, 0);
  EXPECT_STREQ(qrbGetSymbolName(sales), "Orders");
  // The current page is left as it was.
  EXPECT_EQ(qrbFindSymbol("Orders$Count"), nullptr);
  // The handle from creation still stands for the page after the rename. Its variables are found
  // while it is the current page, hence the activation before each group of lookups.
  qrbActivatePage(sales);
  EXPECT_NE(qrbFindSymbol("Orders$Count"), nullptr);
  EXPECT_EQ(qrbFindSymbol("Sales$Count"), nullptr);
  qrbActivatePage(tax);
  EXPECT_NE(qrbFindSymbol("SalesTax$Count"), nullptr);
  // SalesTax is current here, yet the block on Orders is found: unlike the variable, it can be
  // looked up by its full name from another page.
  qrbHandleType menu = qrbFindDazozEroru("Orders$Menu", 1, 0);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Sales$Menu", 1, 0), nullptr);
  // The instance carries the new name too.
  EXPECT_STREQ(static_cast<const char*>(menu), "Orders$Menu");
  (void)main;
}

TEST_F(QrbTest, RenamePageLeavesProgramAsItWasWhenAStepFails) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  qrbHandleType page = qrbCreatePage("P", 1, 0);
  // P$ + 28 characters fits; a longer page name would make it too long.
  ASSERT_EQ(qrbAddVariable("P$Abcdefghijklmnopqrstuvwxyz12", 3, 1, 2, 1, 0), 0);
  ASSERT_NE(Block(5, "Go"), nullptr);
  qrbActivatePage(main);
  // P$ plus 28 characters makes 30; Longer$ plus 28 would make 35. The variable cannot take the
  // new prefix, so page, variable and block must all keep their old names.
  qrbRenamePage(page, "Longer", 1, 0);
  EXPECT_STREQ(qrbGetSymbolName(page), "P");
  qrbActivatePage(page);
  EXPECT_NE(qrbFindSymbol("P$Abcdefghijklmnopqrstuvwxyz12"), nullptr);
  EXPECT_NE(qrbFindDazozEroru("P$Go", 1, 0), nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Longer$Go", 1, 0), nullptr);
  EXPECT_EQ(qrbFindPage("Longer"), nullptr);
}

TEST_F(QrbTest, RemovePageDeletesItsSymbolsAndTheGotosToThem) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  qrbHandleType start = Block(5, "Begin");
  qrbHandleType sub = qrbCreatePage("Sub", 1, 0);
  ASSERT_EQ(qrbAddVariable("Sub$Count", 3, 1, 2, 1, 0), 0);
  qrbHandleType inner = Block(6, "Hangup");
  ASSERT_EQ(qrbCreateGoto(start, inner, 0), 0);
  ASSERT_EQ(qrbGetGotoConnection(start, 0), inner);
  const int blocks = qrbGetNumPBs();
  qrbActivatePage(main);
  qrbRemovePage(sub, 1);  // the clipboard flag changes nothing
  EXPECT_EQ(qrbFindPage("Sub"), sub);
  qrbRemovePage(sub, 0);
  EXPECT_EQ(qrbFindPage("Sub"), nullptr);
  EXPECT_EQ(qrbFindSymbol("Sub$Count"), nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Sub$Hangup", 1, 0), nullptr);
  // The block on Main survives the removal of its target; its output goes back to unconnected.
  EXPECT_EQ(qrbGetGotoConnection(start, 0), nullptr);
  EXPECT_EQ(qrbGetNumPBs(), blocks - 1);
  // The name can be used again.
  EXPECT_NE(qrbCreatePage("Sub", 1, 0), nullptr);
}

TEST_F(QrbTest, PageInUse) {
  qrbHandleType page = qrbCreatePage("Lib", 1, 0);
  EXPECT_EQ(qrbPageInUse(page), 0);
  qrbCreatePage("Main", 1, 0);
  // The third argument makes this block refer to page Lib. That reference turns the answer from 0
  // to 1, and deleting the block takes it back to 0.
  ASSERT_NE(Block(409, "Ref", "Lib"), nullptr);
  EXPECT_EQ(qrbPageInUse(page), 1);
  qrbDeleteDazozEroru(qrbFindDazozEroru("Ref", 1, 0), 0);
  EXPECT_EQ(qrbPageInUse(page), 0);
}

}  // namespace

namespace {

TEST_F(QrbWindowTest, RenameAndRemoveTellTheWindow) {
  qrbHandleType main = qrbCreatePage("Main", 1, 0);
  qrbHandleType sub = qrbCreatePage("Sub", 1, 0);
  qrbHandleType check = qrbCreatePage("Check", 2, 0);
  qrbActivatePage(main);
  Notices().clear();
  qrbRenamePage(sub, "Sub2", 1, 0);
  qrbRenamePage(check, "Check2", 2, 0);
  // A refused rename sends nothing.
  qrbRenamePage(sub, "Check2", 1, 0);
  qrbRemovePage(check, 0);
  qrbRemovePage(main, 0);  // Invisible: no notice
  // Five calls give three notices, in call order: the rename of Sub (kind 1), the rename of Check
  // (kind 2) and its removal (kind 2).
  ASSERT_EQ(NoticeCodes(), (std::vector<int>{6, 6, 6}));
  EXPECT_EQ(Notices()[0].page_kind, 1);
  EXPECT_EQ(Notices()[1].page_kind, 2);
  EXPECT_EQ(Notices()[2].page_kind, 2);
}

TEST_F(QrbWindowTest, NotificationMessageZeroIsStillSent) {
  // Zero is a message number like any other here, not a way to switch notices off.
  qrbSetNotificationMessage(0);
  qrbCreatePage("Sub", 1, 0);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].message, 0u);
  EXPECT_EQ(Notices()[0].code, 6u);
  qrbSetNotificationMessage(qrbtest::kNotifyMessage);
}

}  // namespace
