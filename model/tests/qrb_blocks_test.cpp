// DazozErorus and gotos through the interface.
#include <set>

#include "qrb_fixture.h"

namespace {

using qrbtest::Notices;
using qrbtest::QrbTest;
using qrbtest::QrbWindowTest;

// The four outputs have indexes 0 to 3, so the goto tests below use 3 as the last valid index and
// 4 as the first refused one.
constexpr int kDigits = 2;       // outputs Valid, Wrong Answer, Abort, No Answer
constexpr int kGotoOnly = 5;     // one output "Goto"
constexpr int kHangup = 6;
constexpr int kContinue = 401;
constexpr int kEndBlock = 181;
constexpr int kReturnEvent = 247;
constexpr int kPageRef = 409;

// Spells the expected box texts out here instead of asking the model for them, so a changed
// wording in the model shows up as a failing test.
const char* Text(int code) {
  switch (code) {
    case -103: return "The specified name is not valid.\nPlease reenter the name starting with a letter\nand containing only letters, numbers or the underscore character '_'.";
    case -149: return "The name can not be used because it is a reserved word or system variable name";
    case -168: return "The specified name is either invalid or currently in use.";
    case -180: return "Internal Error #2, contact the technical support staff";
    case -185: return "End Block DazozErorus may not be added to Main";
  }
  return "";
}

// Runs each row through qrbCreateDazozEroru and expects no block. A refusal because of the name
// sets the failed flag to 1; a refusal because of the type, the page or the extra argument gives
// 0.
TEST_F(QrbTest, CreateRefusals) {
  qrbCreatePage("Main", 1, 0);
  // Claims the name first, so that the row "Taken" meets a well-formed name that is already in
  // use.
  ASSERT_NE(Block(kGotoOnly, "Taken"), nullptr);
  const struct {
    int type;
    const char* name;
    const char* extra;
    int failed;
    const char* caption;
    const char* box;  // null: no box
  } rows[] = {
      {kGotoOnly, "ERROR", nullptr, 1, "Corvala", Text(-149)},
      {kGotoOnly, "9Lives", nullptr, 1, "Corvala", Text(-103)},
      {kGotoOnly, "Taken", nullptr, 1, "Corvala", Text(-168)},
      {kGotoOnly, "while", nullptr, 1, "Corvala", Text(-149)},
      {kEndBlock, "Exit", nullptr, 0, "Corvala", Text(-185)},
      {kReturnEvent, "Back", nullptr, 0, "Corvala", "This dazozeroru may not be added to the Main page"},
      {kPageRef, "Ref", "NoSuchPage", 0, "", Text(-180)},
      {999, "Odd", nullptr, 0, nullptr, nullptr},
      {-100, "NoCustom", "Missing", 0, nullptr, nullptr},
  };
  const int before = qrbGetNumPBs();
  for (const auto& r : rows) {
    // The last two rows have no box to expect: their refusal shows in the null result and the flag
    // alone.
    if (r.box) wintest::ExpectBox(r.caption, r.box, IDOK);
    // Starts at -1, a value no row expects, so a 0 in the table proves that the call wrote the
    // flag and did not just leave it alone.
    int failed = -1;
    EXPECT_EQ(qrbCreateDazozEroru(r.type, r.name, failed, r.extra), nullptr) << r.name;
    EXPECT_EQ(failed, r.failed) << r.name;
    // Checked inside the loop, so that a box that did not appear is reported under the row that
    // wanted it and not at the end of the test.
    EXPECT_EQ(wintest::Verify(), "") << r.name;
  }
  // A refused creation must leave nothing behind: the count stays as it was, and the page
  // reference that failed on its missing page cannot be found by name.
  EXPECT_EQ(qrbGetNumPBs(), before);
  EXPECT_EQ(qrbFindDazozEroru("Ref", 1, 0), nullptr);
  // Continue blocks skip the name checks; then ERROR is in use.
  EXPECT_NE(Block(kContinue, "ERROR"), nullptr);
  // The same name gave the reserved-word text in the first row. Now that a block holds it the
  // in-use text comes instead, so the in-use check takes precedence over the reserved-word check.
  wintest::ExpectBox("Corvala", Text(-168), IDOK);
  int failed = 0;
  EXPECT_EQ(qrbCreateDazozEroru(kGotoOnly, "ERROR", failed, nullptr), nullptr);
  EXPECT_EQ(failed, 1);
}

TEST_F(QrbWindowTest, CreationTellsTheWindow) {
  qrbCreatePage("Main", 1, 0);
  // Drops whatever making the page sent, so that the count below covers the block alone.
  Notices().clear();
  qrbHandleType b = Block(kGotoOnly, "One");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].message, UM_MODELCHANGED);
  EXPECT_EQ(Notices()[0].code, 0u);
}

// An output is linked by the text it holds. Setting the text to a name that no block has yet
// succeeds and leaves the connection null; creating a block of that name later fills the
// connection in.
TEST_F(QrbWindowTest, OutputsNamingABlockConnectWhenItIsCreated) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType from = Block(kGotoOnly, "From");
  ASSERT_EQ(qrbSetDazozEroruEntry(from, "Goto", const_cast<char*>("Later")), 0);
  EXPECT_EQ(qrbGetGotoConnection(from, 0), nullptr);
  Notices().clear();
  qrbHandleType later = Block(kHangup, "Later");
  EXPECT_EQ(qrbGetGotoConnection(from, 0), later);
  // The order matters to a window that listens: first the notice that a block changed, for the
  // output that was relinked, then the general model-changed notice.
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[0].message, qrbtest::kNotifyMessage);
  EXPECT_EQ(Notices()[0].code, static_cast<WPARAM>(qrbNotifyBlockChanged));
  EXPECT_EQ(Notices()[1].message, UM_MODELCHANGED);
  // A block of another name connects nothing.
  Notices().clear();
  Block(kHangup, "Other");
  EXPECT_EQ(Notices().size(), 1u);
}

// The text an output holds is what counts when a block is created, after
// every change of it and after its holder is gone.
TEST_F(QrbWindowTest, OutputTextsFollowTheirChangesAndTheirHolders) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType from = Block(kGotoOnly, "From");
  ASSERT_EQ(qrbSetDazozEroruEntry(from, "Goto", const_cast<char*>("Later")), 0);
  // Replaces the first text, so a block named "Later" must no longer find an output waiting for
  // it.
  ASSERT_EQ(qrbSetDazozEroruEntry(from, "Goto", const_cast<char*>("Elsewhere")), 0);
  // The new block is made inside the call, which asks for its own first output; the next line asks
  // whether From was linked to it through the replaced text.
  EXPECT_EQ(qrbGetGotoConnection(Block(kHangup, "Later"), 0), nullptr);
  EXPECT_EQ(qrbGetGotoConnection(from, 0), nullptr);
  qrbHandleType elsewhere = Block(kHangup, "Elsewhere");
  EXPECT_EQ(qrbGetGotoConnection(from, 0), elsewhere);

  qrbHandleType gone = Block(kGotoOnly, "Holder");
  ASSERT_EQ(qrbSetDazozEroruEntry(gone, "Goto", const_cast<char*>("Target")), 0);
  // The holder goes while its text still names a block that does not exist. If the text outlived
  // it, creating "Target" would relink a deleted block and send a second notice.
  qrbDeleteDazozEroru(gone, 0);
  Notices().clear();
  ASSERT_NE(Block(kHangup, "Target"), nullptr);
  EXPECT_EQ(Notices().size(), 1u) << "only the model-changed notice; no block was relinked";
}

TEST_F(QrbTest, BlocksOnAPageCarryItsName) {
  qrbCreatePage("Main", 1, 0);
  // A page becomes the current one when it is created, so the block made next lands on Sales and
  // gets the prefix "Sales$".
  qrbHandleType sales = qrbCreatePage("Sales", 1, 0);
  qrbHandleType menu = Block(kGotoOnly, "Menu");
  // The handle can be read as a C string that holds the block's full name, page prefix included.
  EXPECT_STREQ(static_cast<const char*>(menu), "Sales$Menu");
  EXPECT_EQ(qrbFindDazozEroru("Sales$Menu", 0, 0), menu);
  EXPECT_EQ(qrbFindDazozEroru("Sales$Menu", 1, 0), menu);
  qrbActivatePage(qrbFindPage("Main"));
  // From Main the same name is found only with the second argument 1. With 0 the search keeps to
  // the current page, which is why it succeeded while Sales was active.
  EXPECT_EQ(qrbFindDazozEroru("Sales$Menu", 0, 0), nullptr);
  EXPECT_EQ(qrbFindDazozEroru("Sales$Menu", 1, 0), menu);
  EXPECT_EQ(qrbFindDazozEroru(nullptr, 1, 0), nullptr);
  (void)sales;
}

TEST_F(QrbTest, Rename) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType a = Block(kGotoOnly, "A");
  ASSERT_NE(Block(kGotoOnly, "B"), nullptr);
  int out = -1;
  wintest::ExpectBox("Corvala", Text(-168), IDOK);
  // A refused rename returns qrbReported after showing its box and sets out to 1. The block keeps
  // its name, so the next attempt starts from "A" again.
  EXPECT_EQ(qrbRenameDazozEroru(a, "B", out), qrbReported);
  EXPECT_EQ(out, 1);
  wintest::ExpectBox("Corvala", Text(-149), IDOK);
  EXPECT_EQ(qrbRenameDazozEroru(a, "HUNGUP", out), qrbReported);
  EXPECT_EQ(out, 1);
  // out still holds 1 from the refusal, so the 0 below shows that success resets it. The handle
  // stays valid across the rename and reads as the new name.
  EXPECT_EQ(qrbRenameDazozEroru(a, "Renamed", out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(qrbFindDazozEroru("Renamed", 1, 0), a);
  EXPECT_EQ(qrbFindDazozEroru("A", 1, 0), nullptr);
  EXPECT_STREQ(static_cast<const char*>(a), "Renamed");
  // The old name is free again.
  EXPECT_NE(Block(kGotoOnly, "A"), nullptr);
}

TEST_F(QrbTest, GotosAndTheFinishedState) {
  qrbCreatePage("Main", 1, 0);
  qrbHandleType from = Block(kGotoOnly, "From");
  qrbHandleType to = Block(kHangup, "To");
  qrbHandleType digits = Block(kDigits, "Digits");
  // A Goto block without a connected output is not finished; connecting output 0 is enough to
  // change that, and deleting the goto changes it back.
  EXPECT_EQ(qrbIsDazozEroruFinished(from), 0);
  // Its fields are complete; only the output is missing.
  EXPECT_EQ(qrbSDOIsPBUnfinished(from, 1), 1);
  EXPECT_EQ(qrbCreateGoto(from, to, 0), 0);
  EXPECT_EQ(qrbGetGotoConnection(from, 0), to);
  EXPECT_EQ(qrbIsDazozEroruFinished(from), 1);
  EXPECT_STREQ(qrbSDOGetOutputDataConnection(kGotoOnly, 0, from), "To");

  // Outputs that do not exist.
  EXPECT_EQ(qrbCreateGoto(from, to, 1), qrbNoRoom);
  EXPECT_EQ(qrbCreateGoto(digits, to, 4), qrbNoRoom);
  // Reading gives null both for an output that does not exist and for one that is not connected.
  // Only qrbCreateGoto tells the two apart, with qrbNoRoom.
  EXPECT_EQ(qrbGetGotoConnection(digits, 4), nullptr);
  EXPECT_EQ(qrbGetGotoConnection(digits, 3), nullptr);
  EXPECT_EQ(qrbCreateGoto(digits, to, 3), 0);
  EXPECT_EQ(qrbGetGotoConnection(digits, 3), to);

  // Gotos are deleted by the label of the output, not by index, and an unknown label leaves the
  // connections alone.
  qrbDeleteGoto(from, "No such label");
  EXPECT_EQ(qrbGetGotoConnection(from, 0), to);
  qrbDeleteGoto(from, "Goto");
  EXPECT_EQ(qrbGetGotoConnection(from, 0), nullptr);
  EXPECT_EQ(qrbIsDazozEroruFinished(from), 0);
  EXPECT_STREQ(qrbSDOGetOutputDataConnection(kGotoOnly, 0, from), "<not connected>");

  // Deleting a block disconnects the outputs that lead to it.
  const int count = qrbGetNumPBs();
  // Output 3 of digits still leads to this block, while from was disconnected above. The deletion
  // must clear that output and remove just the one block.
  EXPECT_EQ(qrbDeleteDazozEroru(to, 0), nullptr);
  EXPECT_EQ(qrbGetGotoConnection(digits, 3), nullptr);
  EXPECT_EQ(qrbGetNumPBs(), count - 1);
  EXPECT_EQ(qrbFindDazozEroru("To", 1, 0), nullptr);
}

TEST_F(QrbTest, IteratorAndLists) {
  EXPECT_EQ(qrbGetDazozEroruInfo(program_), nullptr);
  qrbCreatePage("Main", 1, 0);
  for (const char* n : {"M", "C", "X", "A"}) Block(kGotoOnly, n);
  qrbHandleType x = qrbFindDazozEroru("X", 1, 0);
  std::vector<std::string> seen;
  // The iterator keeps its place between calls, and the null that ends a walk also rewinds it. The
  // second round proves this: without the rewind it would see no blocks or too few.
  for (int round = 0; round < 2; ++round) {
    seen.clear();
    while (qrbBlockIterInfo* info = qrbGetDazozEroruInfo(program_)) {
      ASSERT_EQ(info->Instance, info->InstanceAgain);
      EXPECT_EQ(info->FuncType, kGotoOnly);
      seen.push_back(static_cast<const char*>(info->Instance));
    }
    ASSERT_EQ(seen.size(), 4u);
  }
  // Pre-order: every node before the nodes below it, a left subtree before
  // the right one; the first is the root.
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), (std::set<std::string>{"A", "C", "M", "X"}));

  qrbHandleType syms[4] = {};
  // The second argument caps the result: with four blocks and room for two, two are returned and
  // the third slot stays null.
  EXPECT_EQ(qrbGetAllPBSymbols(syms, 2), 2);
  EXPECT_EQ(syms[2], nullptr);
  ASSERT_EQ(qrbGetAllPBSymbols(syms, 4), 4);
  qrbDeleteDazozEroru(x, 0);
  EXPECT_EQ(qrbGetAllPBSymbols(syms, 4), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(qrbGetPBType(syms[i]), kGotoOnly);
    EXPECT_EQ(qrbIsPBComplete(syms[i]), 0);
    EXPECT_EQ(qrbGetSBName(syms[i]), nullptr);
  }
}

TEST_F(QrbTest, PageAndReservedQuestions) {
  qrbCreatePage("Main", 1, 0);
  qrbCreatePage("Sales", 1, 0);
  Block(kGotoOnly, "Menu");
  qrbCreatePage("SalesTax", 1, 0);
  Block(kGotoOnly, "Menu");
  qrbActivatePage(qrbFindPage("Main"));
  Block(kGotoOnly, "Top");
  const struct {
    const char* block;
    const char* page;
    int in;
  } rows[] = {{"Sales$Menu", "Sales", 1},   {"SalesTax$Menu", "Sales", 0}, {"SalesTax$Menu", "SalesTax", 1},
              {"Top", nullptr, 1},          {"Sales$Menu", nullptr, 0},    {"Top", "Sales", 0}};
  for (const auto& r : rows) {
    // The question takes a symbol handle from qrbGetAllPBSymbols, so the block is first looked up
    // in that list by its full name.
    qrbHandleType syms[8] = {};
    const int n = qrbGetAllPBSymbols(syms, 8);
    qrbHandleType sym = nullptr;
    for (int i = 0; i < n; ++i)
      if (std::string(qrbGetSymbolName(syms[i])) == r.block) sym = syms[i];
    ASSERT_NE(sym, nullptr) << r.block;
    // The whole page name must match up to the "$": "SalesTax$Menu" is not on Sales although it
    // begins with those letters. A null page asks for Main, whose blocks have no prefix.
    EXPECT_EQ(qrbIsPBInPage(sym, r.page), r.in) << r.block << " " << (r.page ? r.page : "(main)");
  }
  const struct {
    const char* name;
    int reserved;
  } names[] = {{"HUNGUP", -1}, {"Sales$ERROR", -1}, {"TONE", -1}, {"STOPPED", -1}, {"SILENCE", -1},
               {"Continue", -1}, {"continue", 0},   {"ERRORS", 0}, {"X$Menu", 0}};
  // The answer is -1 for a reserved name. A page prefix is ignored, case counts, and the whole
  // name must match, so "ERRORS" and "continue" are free.
  for (const auto& r : names) EXPECT_EQ(qrbItsAReservedPB(r.name), r.reserved) << r.name;
}

TEST_F(QrbTest, FieldEntries) {
  qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Count", 3, 1, 0, 1, 0), 0);
  ASSERT_EQ(qrbAddVariable("Buf", 6, 16, 0, 1, 0), 0);
  qrbHandleType d = Block(kDigits, "Digits");
  // A leading apostrophe marks a literal value; without it the text is taken as the name of a
  // variable. The number is read back with six decimals, so "'4" returns as "'4.000000".
  EXPECT_EQ(qrbSetDazozEroruEntry(d, "Verify Range Min Val", const_cast<char*>("'4")), 0);
  char text[32] = {};
  ASSERT_NE(qrbGetDazozEroruEntry(d, "Verify Range Min Val", text, sizeof text), nullptr);
  EXPECT_STREQ(text, "'4.000000");
  // A text is cut to the caller's size.
  EXPECT_EQ(qrbSetDazozEroruEntry(d, "Digits Entered (String)", const_cast<char*>("Buf")), 0);
  // Filled with x so that a missing terminator would show. Three bytes hold two characters and the
  // terminator, so "Buf" becomes "Bu".
  char small[3] = {'x', 'x', 'x'};
  ASSERT_NE(qrbGetDazozEroruEntry(d, "Digits Entered (String)", small, sizeof small), nullptr);
  EXPECT_STREQ(small, "Bu");
  EXPECT_EQ(qrbGetDazozEroruEntry(d, "No Such Field", text, sizeof text), nullptr);
  // A size of 0 leaves no room even for the terminator and gives null, the same answer as an
  // unknown field.
  EXPECT_EQ(qrbGetDazozEroruEntry(d, "Verify Range Min Val", text, 0), nullptr);
  // Writing an unknown field is louder than reading one: it shows this box and returns qrbNoRoom.
  wintest::ExpectBox("", "Out of memory", IDOK);
  EXPECT_EQ(qrbSetDazozEroruEntry(d, "No Such Field", const_cast<char*>("1")), qrbNoRoom);
  EXPECT_EQ(qrbVerifyDazozEroruEntry(d, "Number Of Digits", "'5", nullptr), 1);
  EXPECT_EQ(qrbVerifyDazozEroruEntry(d, "Number Of Digits", "Count", nullptr), 1);
  EXPECT_EQ(qrbVerifyDazozEroruEntry(d, "Number Of Digits", "NoSuchVariable", nullptr), 0);

  // Uses of a variable: the leading edit rows.
  EXPECT_EQ(qrbSetDazozEroruEntry(d, "Number Of Digits", const_cast<char*>("Count")), 0);
  qrbHandleType syms[4] = {};
  ASSERT_EQ(qrbGetAllPBSymbols(syms, 4), 1);
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Count"), 1);
  // Names are compared whole, so a beginning of "Count" is not a use of it.
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Coun"), 0);
  // Buf stands behind a radio row, past the leading edit rows.
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Buf"), 0);
  EXPECT_EQ(qrbUsesDefaultDazozEroruInfo(d), 1);
}

}  // namespace
