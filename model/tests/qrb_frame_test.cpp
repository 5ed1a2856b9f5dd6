// The library frame: constants, the exported variables, the clipboard's
// program and the "no program" value of every guarded export.
#include <dlfcn.h>

#include <functional>
#include <string>

#include "qrb_fixture.h"

namespace {

using qrbtest::QrbTest;

// Uses TEST rather than the fixture, since these exports answer without a program having been
// added by the test.
TEST(QrbFrame, ConstantExports) {
  EXPECT_EQ(qrbGetVersion(), 512);
  EXPECT_EQ(qrbMaxDazozEroruType(), 417);
  EXPECT_EQ(qrbCustomDazozEroruType(), -100);
  EXPECT_STREQ(qrbGetVoiceType(), "Rhetorex");
  EXPECT_EQ(qrbIsNameUsed("Anything", 3), 0);
  EXPECT_STREQ(qrbGetDazozEroruName(2), "VEntry");
  EXPECT_STREQ(qrbGetDazozEroruName(393), "Announcement");
  const char* name = qrbGetProductName();
  EXPECT_STREQ(name, "Corvala");
  // Compares the pointers, not the texts: both calls must return the same storage instead of a new
  // copy for each call.
  EXPECT_EQ(qrbGetProductName(), name);
  EXPECT_EQ(qrbSetNotificationMessage(2025), 2025u);
}

// The starting value depends on what ran before in the process, so only the alternation is
// checked. From 0 the calls return 0, 1, 0; from 1 they return 1, 0, 1.
TEST(QrbFrame, ToggleBackTypesAlternates) {
  const int first = qrbToggleBackTypes();
  ASSERT_TRUE(first == 0 || first == 1);
  EXPECT_EQ(qrbToggleBackTypes(), 1 - first);
  EXPECT_EQ(qrbToggleBackTypes(), first);
  // One more toggle after 1, 0, 1 makes 0 the last value returned in both cases, so the test
  // leaves the same state behind whatever it started from.
  if (first == 1) qrbToggleBackTypes();
}

// The exported names differ from the C++ names of the variables. The test looks each one up as a
// string in the running process and compares addresses, so a renamed export gives null and a
// second copy of the variable gives another address; both fail.
TEST(QrbFrame, VariablesKeepTheirExportedNames) {
  const struct {
    const char* name;
    std::int32_t* var;
  } rows[] = {{"_UnconditionalBuild", &qrbUnconditionalBuild},
              {"_appErrorExists", &qrbAppErrorExists},
              {"_clbFailure", &qrbClbFailure},
              {"_IgnoreVoiceSentenceError", &qrbIgnoreVoiceSentenceError}};
  for (const auto& r : rows) EXPECT_EQ(dlsym(RTLD_DEFAULT, r.name), r.var) << r.name;
}

// A second argument of 1 asks for the clipboard's program. It is made once: another add returns
// the same handle, and a remove reports 0 but leaves it in place, so the add after it finds it
// again.
TEST(QrbFrame, ClipboardProgramOutlivesRemove) {
  qrbHandleType clip = qrbAddProgram(nullptr, 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(qrbAddProgram(nullptr, 1), clip);
  EXPECT_EQ(qrbRemoveProgram(clip), 0);
  EXPECT_EQ(qrbAddProgram(nullptr, 1), clip);
  // The clipboard program lives for the process: each run uses new names.
  static int run = 0;
  ++run;
  // The first run creates ClipPage1 and renames it to ClipPage1x, the second uses ClipPage2 and
  // ClipPage2x. A fixed name would meet the page left by the previous run if the test is repeated
  // in one process.
  const std::string name = "ClipPage" + std::to_string(run);
  const std::string renamed = name + "x";
  // The last argument of 1 sends the call to the clipboard's program, so the test doesn't activate
  // any program before creating or renaming the page.
  qrbHandleType page = qrbCreatePage(name.c_str(), 1, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(qrbGetSymbolName(page), name.c_str());
  qrbRenamePage(page, renamed.c_str(), 1, 1);
  EXPECT_STREQ(qrbGetSymbolName(page), renamed.c_str());
}

// Needs the fixture's program: without an active one qrbIsNameInUse returns 0 even for "while", as
// the table of the next test shows. Two leading underscores are reserved, one is not, and a
// leading digit has its own code, -103.
TEST_F(QrbTest, ReservedNames) {
  const struct {
    const char* name;
    int code;
  } rows[] = {{"__x", -149}, {"_x", 0}, {"while", -149}, {"HandleErr", -149},
              {"goto", -149}, {"Fresh_Name", 0}, {"9lives", -103}};
  for (const auto& r : rows) EXPECT_EQ(qrbIsNameInUse(r.name), r.code) << r.name;
}

// Builds a small program, makes no program active, calls the guarded exports and compares each
// result with its fixed value. Then it activates the program again and checks that the page, the
// block and the reference count are as before. The handles stay valid throughout, since the
// program is only inactive, not removed.
TEST(QrbFrame, NoProgramValues) {
  qrbHandleType p = qrbAddProgram(nullptr, 0);
  ASSERT_NE(p, nullptr);
  int failed = 0;
  int out = 0;
  qrbHandleType page = qrbCreatePage("Main", 1, 0);
  qrbHandleType block = qrbCreateDazozEroru(5, "B1", failed, nullptr);
  ASSERT_NE(block, nullptr);
  qrbHandleType syms[4] = {};
  // The block is the only symbol counted here; the page is not. The handle now in syms[0] is
  // passed to several of the calls below.
  ASSERT_EQ(qrbGetAllPBSymbols(syms, 4), 1);
  // From here until p is activated again there is no current program, though p and all it holds
  // still exist.
  qrbActivateProgram(nullptr);
  char* names[4] = {};
  char text[32] = {};
  DazozEroruInfo info{};
  // The lambdas bring different signatures to one type; pointer results become 0 for null and 1
  // otherwise. The value for "no program" is not uniform: -3 for many calls that report a status,
  // 0 for lookups and counts, 1 for the two builds, 255 for a symbol type and 65535 for the
  // optional output. A new guarded export needs its own value here.
  const struct {
    const char* what;
    std::function<long long()> call;
    long long none;
  } rows[] = {
      {"qrbReadProgram", [] { return qrbReadProgram(nullptr, nullptr, 0, nullptr); }, -3},
      {"qrbWriteProgram", [] { return qrbWriteProgram(nullptr, nullptr, 0); }, -3},
      {"qrbCreatePage", [] { return (long long)(qrbCreatePage("X", 1, 0) != nullptr); }, 0},
      {"qrbFindPage", [] { return (long long)(qrbFindPage("Main") != nullptr); }, 0},
      {"qrbGetAllPageNames", [&] { return qrbGetAllPageNames(names, 4); }, 0},
      {"qrbCreateDazozEroru", [&] { return (long long)(qrbCreateDazozEroru(5, "B2", failed, nullptr) != nullptr); }, 0},
      {"qrbRenameDazozEroru", [&] { return qrbRenameDazozEroru(block, "B3", out); }, -3},
      {"qrbFindDazozEroru", [] { return (long long)(qrbFindDazozEroru("B1", 1, 0) != nullptr); }, 0},
      {"qrbDeleteDazozEroru", [&] { return (long long)(qrbDeleteDazozEroru(block, 0) != nullptr); }, 0},
      {"qrbIsDazozEroruFinished", [&] { return qrbIsDazozEroruFinished(block); }, 0},
      {"qrbSetDazozEroruEntry", [&] { return qrbSetDazozEroruEntry(block, "Goto", (void*)"B1"); }, -3},
      {"qrbGetDazozEroruEntry", [&] { return (long long)(qrbGetDazozEroruEntry(block, "Goto", text, 32) != nullptr); }, 0},
      {"qrbExecuteDazozEroruChangeTables", [&] { return qrbExecuteDazozEroruChangeTables(block); }, 0},
      {"qrbUsesDefaultDazozEroruInfo", [&] { return qrbUsesDefaultDazozEroruInfo(block); }, 0},
      {"qrbUpdatePBInfo", [&] { return qrbUpdatePBInfo(block); }, -3},
      {"qrbCreateGoto", [&] { return qrbCreateGoto(block, block, 0); }, -3},
      {"qrbGetGotoConnection", [&] { return (long long)(qrbGetGotoConnection(block, 0) != nullptr); }, 0},
      {"qrbItsAReservedPB", [] { return qrbItsAReservedPB("ERROR"); }, 0},
      {"qrbAddVariable", [] { return qrbAddVariable("V", 3, 1, 0, 1, 0); }, -3},
      {"qrbDeleteVariable", [] { return qrbDeleteVariable(nullptr, 0); }, -3},
      {"qrbDeleteVariableText", [] { return qrbDeleteVariableText("V", 0); }, -3},
      {"qrbGetVariableInfoText", [] { return (long long)(qrbGetVariableInfoText("V", 0) != nullptr); }, 0},
      {"qrbSetupVariable", [] { return qrbSetupVariable("V", "1"); }, 0},
      {"qrbRenameVoiceFaxItem", [] { return qrbRenameVoiceFaxItem(nullptr, "X"); }, -3},
      {"qrbSelectVariable", [] { return (long long)(qrbSelectVariable("V", 1, 0, 0, nullptr) != nullptr); }, 0},
      {"qrbPickVoiceSentence", [] { return (long long)(qrbPickVoiceSentence(nullptr, "") != nullptr); }, 0},
      {"qrbBuildProgram", [] { return qrbBuildProgram("a.run", 0, 0, 0, nullptr, 0, 0, 0); }, 1},
      {"qrbBuildLibrary", [] { return qrbBuildLibrary("a.rll", 0, nullptr, 0, 0, 0); }, 1},
      {"qrbSDOGetSymbolOffset", [] { return qrbSDOGetSymbolOffset(2, "Number Of Digits"); }, 0},
      {"qrbSDOGetSymbolType", [] { return qrbSDOGetSymbolType(2, "Number Of Digits"); }, 255},
      {"qrbSDOGetSymbolPtr", [&] { return (long long)(qrbSDOGetSymbolPtr(2, "Verification", block, 2) != nullptr); }, 0},
      {"qrbSDOAllocateMem", [&] { return (long long)(qrbSDOAllocateMem(2, "Number Of Digits", block, 4) != nullptr); }, 0},
      {"qrbSDOGetOutputDataName", [&] { return (long long)(qrbSDOGetOutputDataName(2, 0, block) != nullptr); }, 0},
      {"qrbSDOGetOutputDataConnection", [&] { return (long long)(qrbSDOGetOutputDataConnection(5, 0, block) != nullptr); }, 0},
      {"qrbSDOGetOutputDataRequired", [&] { return (long long)(qrbSDOGetOutputDataRequired(5, 0, block) != nullptr); }, 0},
      {"qrbSDOIsOutputOptionalApplicable", [&] { return qrbSDOIsOutputOptionalApplicable(5, block, "Goto"); }, 65535},
      {"qrbSDOIsPBUnfinished", [&] { return qrbSDOIsPBUnfinished(block, 1); }, 0},
      {"qrbGetDazozEroruInfoOfInstance", [&] { return (long long)(qrbGetDazozEroruInfoOfInstance(block, &info) != nullptr); }, 0},
      {"qrbGetNumPBs", [] { return qrbGetNumPBs(); }, 0},
      {"qrbGetAllPBSymbols", [&] { return qrbGetAllPBSymbols(syms, 4); }, 0},
      {"qrbGetATypeOfSymbols", [&] { return qrbGetATypeOfSymbols(syms, 34, 4); }, 0},
      {"qrbGetTreeSize", [] { return qrbGetTreeSize(34); }, 0},
      {"qrbIsNameInUse", [] { return qrbIsNameInUse("while"); }, 0},
      {"qrbFindSymbol", [] { return (long long)(qrbFindSymbol("B1") != nullptr); }, 0},
      {"qrbVerifyDazozEroruEntry", [&] { return qrbVerifyDazozEroruEntry(block, "Goto", "B1", nullptr); }, 0},
      {"qrbVerifyPBEntries", [&] { return qrbVerifyPBEntries(block); }, 0},
      {"qrbGetSBName", [&] { return (long long)(qrbGetSBName(syms[0]) != nullptr); }, 0},
      {"qrbGetPBType", [&] { return qrbGetPBType(syms[0]); }, 0},
      {"qrbIsPBComplete", [&] { return qrbIsPBComplete(syms[0]); }, 0},
      {"qrbIsPBUseVariable", [&] { return qrbIsPBUseVariable(syms[0], "B1"); }, 0},
      {"qrbIsPBUseVSentence", [&] { return qrbIsPBUseVSentence(syms[0], "B1"); }, 0},
      {"qrbIsPBInPage", [&] { return qrbIsPBInPage(syms[0], nullptr); }, 0},
      {"qrbPrintAppPB", [&] { int y = 0, pg = 0; return qrbPrintAppPB("B1", nullptr, nullptr, y, pg); }, -3},
  };
  // The rows run in table order and share their arguments. qrbGetAllPBSymbols and
  // qrbGetATypeOfSymbols receive syms before later rows use syms[0], so without a program they
  // must leave the array alone. The name printed on failure tells which export broke.
  for (const auto& r : rows) EXPECT_EQ(r.call(), r.none) << r.what;
  // Exports without a result change nothing.
  qrbRenamePage(page, "Renamed", 1, 0);
  // These calls get real handles, so one that skipped its guard would leave a trace for the checks
  // at the end: a missing page, a finished block or a changed count.
  qrbRemovePage(page, 0);
  qrbActivatePage(nullptr);
  qrbModifyDazozEroru(block);
  qrbDeleteGoto(block, "Goto");
  qrbSDOSetIconFinished(block, 1);
  qrbSDOSetOutputDataRequired(5, 0, block, 1);
  // The count of B1 is 0, so a call that took effect would bring it to -1; the check of RefCnt
  // below would show that.
  qrbReferenceVariable("B1", -1);
  qrbDefineStructureCommand();
  // Nothing above changed the program.
  qrbActivateProgram(p);
  // Finding B1 under its old name and handle shows that neither the rename to B3 nor the delete in
  // the table took effect.
  EXPECT_EQ(qrbFindDazozEroru("B1", 1, 0), block);
  // Still one block, so B2 was not created. The same call returned 0 in the table, which shows
  // that the 0 came from the missing program and not from an empty one.
  EXPECT_EQ(qrbGetNumPBs(), 1);
  // Both qrbAddVariable and qrbSetupVariable were called for V without a program; neither may have
  // made it.
  EXPECT_EQ(qrbFindSymbol("V"), nullptr);
  EXPECT_STREQ(qrbGetSymbolName(page), "Main");
  EXPECT_EQ(qrbFindPage("Main"), page);
  EXPECT_EQ(qrbIsDazozEroruFinished(block), 0);
  // With the program active the answer is 1, against 0 in the table, so this export really does
  // depend on the active program.
  EXPECT_EQ(qrbUsesDefaultDazozEroruInfo(block), 1);
  EXPECT_EQ(qrbGetVariableInfoText("B1", 0)->RefCnt, 0);
  // There is no fixture here to clean up, so the test removes the program it added.
  qrbRemoveProgram(p);
}

}  // namespace
