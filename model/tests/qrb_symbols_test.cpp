// Symbols, variables and references through the interface.

#include "qrb_fixture.h"

namespace {

using qrbtest::QrbTest;

// The rows share one program, so accepted names stay behind for the rows after them: Fresh and the
// 30-character name are really added. Apart from name and kind the arguments are the same for all
// rows.
TEST_F(QrbTest, AddVariableCodes) {
  qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Taken", 3, 1, 0, 1, 0), 0);
  const struct {
    const char* name;
    int kind;
    int code;
  } rows[] = {
      {"Fresh", 3, 0},
      {"Taken", 3, qrbNameClash},
      {"Taken", 6, qrbNameClash},   // in use by a symbol of another kind
      {"bMail", 3, qrbNameClash},   // a structure
      {"while", 3, qrbReservedWord},
      {"__hidden", 3, qrbReservedWord},
      {"9lives", 3, qrbBadName},
      {"has space", 3, qrbBadName},
      {"A234567890123456789012345678901", 3, qrbBadName},  // 31 characters
      {"A23456789012345678901234567890", 3, 0},            // 30
      {nullptr, 3, qrbBadName},
  };
  for (const auto& r : rows) EXPECT_EQ(qrbAddVariable(r.name, r.kind, 1, 0, 1, 0), r.code) << (r.name ? r.name : "null");
}

TEST_F(QrbTest, DeleteVariableCodes) {
  qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Used", 3, 1, 0, 1, 0), 0);
  // The fifth argument is 0 here and 1 for the other two. That is what makes a plain delete of
  // Fixed answer qrbNotDeletable.
  ASSERT_EQ(qrbAddVariable("Fixed", 3, 1, 0, 0, 0), 0);
  ASSERT_EQ(qrbAddVariable("Free", 3, 1, 0, 1, 0), 0);
  qrbReferenceVariable("Used", 1);
  EXPECT_EQ(qrbGetVariableInfoText("Used", 0)->RefCnt, 1);
  EXPECT_EQ(qrbDeleteVariableText("Used", 0), qrbInUse);
  // A second argument of 1 overrides the not-deletable mark, as Fixed shows below, but not the
  // reference count: a variable in use stays.
  EXPECT_EQ(qrbDeleteVariableText("Used", 1), qrbInUse);
  EXPECT_EQ(qrbDeleteVariableText("Fixed", 0), qrbNotDeletable);
  EXPECT_EQ(qrbDeleteVariableText("Fixed", 1), 0);
  EXPECT_EQ(qrbDeleteVariableText("Nothing", 0), qrbUnresolved);
  EXPECT_EQ(qrbDeleteVariable(nullptr, 0), qrbUnresolved);
  EXPECT_EQ(qrbDeleteVariableText("Free", 0), 0);
  EXPECT_EQ(qrbFindSymbol("Free"), nullptr);
  EXPECT_NE(qrbFindSymbol("Used"), nullptr);
  qrbReferenceVariable("Used", 0);
  EXPECT_EQ(qrbDeleteVariableText("Used", 0), 0);
}

TEST_F(QrbTest, ReferenceCountsAndInformation) {
  qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Total", 3, 1, 0, 1, 0), 0);
  ASSERT_EQ(qrbAddVariable("Name", 6, 21, 0, 1, 0), 0);
  // -1 counts a use just as 1 does; 0 is the value that releases one.
  qrbReferenceVariable("Total", -1);
  qrbVariableInfo* info = qrbGetVariableInfoText("Total", 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->RefCnt, 1);
  EXPECT_EQ(info->Type, 3);
  EXPECT_STREQ(info->Text, "Total");
  EXPECT_EQ(qrbSetupVariable("Total", "42"), 1);
  // Setup converts the text to a 32-bit integer. The record is fetched again so that Address is
  // read as it stands after the setup.
  info = qrbGetVariableInfoText("Total", 0);
  ASSERT_NE(info->Address, nullptr);
  EXPECT_EQ(*static_cast<const std::int32_t*>(info->Address), 42);
  EXPECT_EQ(qrbSetupVariable("Missing", "1"), 0);

  info = qrbGetVariableInfoText("Name", 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Type, 6);
  EXPECT_EQ(info->Size, 21);
  EXPECT_EQ(qrbGetVariableInfoText("Nothing", 0), nullptr);
}

TEST_F(QrbTest, CountsListsAndLookups) {
  qrbCreatePage("Main", 1, 0);
  qrbCreatePage("Alpha", 1, 0);
  qrbCreatePage("Beta", 1, 0);
  qrbActivatePage(qrbFindPage("Main"));
  // Main is Invisible: listed by kind, not counted.
  EXPECT_EQ(qrbGetTreeSize(41), 2);
  qrbHandleType pages[4] = {};
  // The listing includes Main and gives 3 where the count above gives 2, so the two numbers need
  // not agree. The last argument limits how many handles are stored, and the result is the number
  // stored.
  EXPECT_EQ(qrbGetATypeOfSymbols(pages, 41, 4), 3);
  EXPECT_EQ(qrbGetATypeOfSymbols(pages, 41, 1), 1);
  EXPECT_EQ(qrbGetATypeOfSymbols(pages, 64, 4), 0);
  EXPECT_EQ(qrbGetATypeOfSymbols(pages, -1, 4), 0);
  EXPECT_EQ(qrbGetTreeSize(64), 0);

  qrbHandleType sym = nullptr;
  EXPECT_EQ(qrbAddSymbol(sym, "Raw", 3, 1, 0, 1, 0, nullptr), 1);
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(qrbFindSymbol("Raw"), sym);
  EXPECT_STREQ(qrbGetSymbolName(sym), "Raw");
  qrbHandleType again = nullptr;
  // qrbAddSymbol answers 1 for success and 0 for a refusal, the reverse of qrbAddVariable, where 0
  // is success.
  EXPECT_EQ(qrbAddSymbol(again, "Raw", 3, 1, 0, 1, 0, nullptr), 0);
  EXPECT_EQ(qrbDeleteSymbol("Raw", 3), 1);
  EXPECT_EQ(qrbFindSymbol("Raw"), nullptr);
  // Deleting a name that is already gone also answers 1, so the result does not tell whether a
  // symbol was removed.
  EXPECT_EQ(qrbDeleteSymbol("Raw", 3), 1);

  // A page name and a structure name give different negative codes; 0 means the name is free.
  EXPECT_EQ(qrbIsNameInUse("Alpha"), -168);
  EXPECT_EQ(qrbIsNameInUse("Gamma"), 0);
  EXPECT_EQ(qrbIsNameInUse("bMail"), -167);
}

TEST_F(QrbTest, RenameVoiceFaxItem) {
  qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Fax1", 30, 1, 0, 1, 0), 0);
  ASSERT_EQ(qrbAddVariable("Fax2", 30, 1, 0, 1, 0), 0);
  qrbHandleType fax = qrbFindSymbol("Fax1");
  ASSERT_NE(fax, nullptr);
  const struct {
    const char* to;
    int code;
    const char* box;
  } rows[] = {
      {"ERROR", qrbReported, "The name can not be used because it is a reserved word or system variable name"},
      {"while", qrbReported, "The name can not be used because it is a reserved word or system variable name"},
      {"Fax2", qrbReported, "The specified name is either invalid or currently in use."},
      {"A234567890123456789012345678901", qrbReported, "The variable name is too long (variables: 15, structure fields: 31)"},
  };
  // All refusals return qrbReported, so the box text is what tells the reasons apart. Verify runs
  // inside the loop so that a missing box is charged to the row that should have shown it.
  for (const auto& r : rows) {
    wintest::ExpectBox("Corvala", r.box, IDOK);
    EXPECT_EQ(qrbRenameVoiceFaxItem(fax, r.to), r.code) << r.to;
    EXPECT_EQ(wintest::Verify(), "") << r.to;
  }
  EXPECT_EQ(qrbRenameVoiceFaxItem(fax, "Cover"), 0);
  // The symbol is renamed in place: the handle taken earlier stays valid, and the old name leads
  // nowhere.
  EXPECT_EQ(qrbFindSymbol("Cover"), fax);
  EXPECT_EQ(qrbFindSymbol("Fax1"), nullptr);
}

TEST_F(QrbTest, DialogsWithoutTheirFormsDoNothing) {
  qrbCreatePage("Main", 1, 0);
  EXPECT_EQ(qrbSelectVariable("X", 1, 0, 0, nullptr), nullptr);
  EXPECT_EQ(qrbPickVoiceSentence(nullptr, ""), nullptr);
  EXPECT_EQ(qrbDefineVoiceSentenceCommand(), 0);
  // These commands return nothing to check; the test is that they come back without waiting for a
  // user.
  qrbDefineVariableCommand();
  qrbDefineStructureCommand();
  qrbPrintVoiceSentenceCommand();
  qrbPrintPBInfoCommand();
  // Without a path both builds report failure and write nothing.
  EXPECT_EQ(qrbBuildProgram(nullptr, 1, 2, 0, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(qrbBuildLibrary(nullptr, 0, nullptr, 0, 0, 0), 1);
}

}  // namespace
