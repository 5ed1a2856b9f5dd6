/*
 * Exercises the program model through its public calls and pins down exact results: error codes,
 * field values, byte offsets and reference counts. Most tests build a ProgramFixture, add
 * variables, pages, structures or blocks to its program, and then read the symbols, slots or
 * counters back. The image tests work on bare instances instead, writing them to byte buffers and
 * reading them into fresh ones. Several tests change state outside their own program, namely the
 * QRB environment variable, the active program and the dialog module hooks, so the order of
 * construction, checks and restoring matters there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <win/testhook.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/entries.h>
#include <kxmodel/program.h>
#include <kxmodel/progfile.h>
#include <kxmodel/types.h>

#include "test_util.h"

namespace {

// One expected row: a symbol is looked up by name and type together, and the remaining fields are
// compared with what that lookup returns.
struct SysVar {
  const char* name;
  int type;
  int size;
  int not_in_code;
  // True when the symbol must already have storage behind its Variable pointer once the program is
  // built; false when that pointer must still be null.
  bool value;
};

// Expected state of a freshly built program. A system variable added to or dropped from the model
// needs its row changed here, along with the literal 48 used in the tests below.
const SysVar kSystemVariables[] = {
    {"Error", 2, 1, 1, false}, {"Done", 2, 1, 1, false}, {"LastConf", 2, 1, 1, false},
    {"VRIndex", 2, 1, 1, false}, {"GotFile", 2, 1, 1, false}, {"TermSilence", 2, 1, 1, false},
    {"RecLength", 3, 1, 1, false}, {"RecTime", 3, 1, 1, false}, {"SaveErr", 2, 1, 1, false},
    {"MsgsHeard", 2, 1, 1, false}, {"Line", 2, 1, 1, false}, {"Time", 19, 1, 1, false},
    {"TermKey", 6, 2, 1, false}, {"VRDigString", 6, 64, 1, false}, {"VRSpellString", 6, 64, 1, false},
    {"CallState", 3, 1, 1, false}, {"CurBody", 59, 1, 0, true}, {"CurMessage", 60, 1, 0, true},
    {"CurMailbox", 61, 1, 0, true}, {"DefPlayParm", 42, 1, 0, true}, {"DefPlayKParm", 57, 1, 0, true},
    {"DefKEntryParm", 9, 1, 0, true}, {"DefSEntryParm", 10, 1, 0, true}, {"DefSMenuParm", 24, 1, 0, true},
    {"DefPlaySParm", 58, 1, 0, true}, {"CurAddress", 55, 1, 0, true}, {"DefOEntryParm", 11, 1, 0, false},
    {"DefOMenuParm", 25, 1, 0, false}, {"DefKMenuParm", 23, 1, 0, false}, {"DefFaxSessInfo", 26, 1, 0, true},
    {"DefSRResult", 27, 1, 0, true}, {"DefAddrFParm", 56, 1, 0, true}, {"DefToneParm", 54, 1, 0, true},
    {"DefRecVoiceParm", 50, 1, 0, true}, {"LangPlayed", 2, 1, 1, false}, {"KeyPressed", 53, 1, 1, false},
    {"_PR_SYSTEM", 6, 48, 0, true}, {"_PR_USER", 6, 48, 0, true}, {"_PR_DATABASE1", 6, 48, 0, true},
    {"_PR_DATABASE2", 6, 48, 0, true}, {"_PR_DATABASE3", 6, 48, 0, true}, {"_PR_DATABASE4", 6, 48, 0, true},
    {"_PR_DATABASE5", 6, 48, 0, true}, {"_PR_DATABASE6", 6, 48, 0, true}, {"_PR_DATABASE7", 6, 48, 0, true},
    {"_PR_DATABASE8", 6, 48, 0, true}, {"_PR_DATABASE9", 6, 48, 0, true}, {"TTSError", 2, 1, 1, false},
};

// Sums the live symbols of types 0 to 63. User structure types are numbered from 100, so variables
// of those types are not part of the result.
int LiveSymbols(TProgram& p) {
  int n = 0;
  for (int t = 0; t < 64; ++t) n += p.CountLiveSymbols(t);
  return n;
}

// Copies the bytes out rather than casting the pointer, because the records hold 32-bit values at
// offsets that are not multiples of four, such as 2 in DefToneParm and 22 in DefRecVoiceParm.
std::int32_t Int32At(const void* value, int offset) {
  std::int32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(value) + offset, 4);
  return v;
}
std::int16_t Int16At(const void* value, int offset) {
  std::int16_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(value) + offset, 2);
  return v;
}

TEST(SystemVariables, ANewProgramHasExactlyTheFortyEight) {
  unsetenv("QRB");
  ProgramFixture f;
  TProgram& p = *f.program;
  EXPECT_EQ(p.ConstructionStatus, 0);
  // Ties the table to the count below: with 48 distinct rows all found and 48 live symbols, there
  // is no room for an extra symbol among the counted types.
  ASSERT_EQ(sizeof kSystemVariables / sizeof kSystemVariables[0], 48u);
  EXPECT_EQ(LiveSymbols(p), 48);
  for (const SysVar& v : kSystemVariables) {
    SCOPED_TRACE(v.name);
    Symbol* s = p.FindSymbol(v.name, v.type);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Size, v.size);
    EXPECT_EQ(s->NotInCode, v.not_in_code);
    EXPECT_EQ(s->CanDelete, 0);
    EXPECT_EQ(s->Variable != nullptr, v.value);
    // The expected flag comes from the name: the _PR_ path variables are the invisible ones, and
    // the other rows must be visible.
    EXPECT_EQ(s->Invisible, std::strncmp(v.name, "_PR_", 4) == 0 ? 1 : 0);
    EXPECT_EQ(s->IsStructType, IsStructureType(v.type));
  }
  EXPECT_EQ(Int16At(p.FindSymbol("CurBody", 59)->Variable, 12), 1);  // Level
  const void* play = p.FindSymbol("DefPlayParm", 42)->Variable;
  EXPECT_EQ(Int32At(play, 0), 10000);
  EXPECT_EQ(Int32At(play, 4), 10000);
  EXPECT_EQ(Int32At(play, 8), 2000);
  EXPECT_EQ(Int32At(play, 12), 2000);
  EXPECT_EQ(Int32At(p.FindSymbol("DefPlayKParm", 57)->Variable, 0), -1);
  EXPECT_EQ(Int16At(p.FindSymbol("DefPlayKParm", 57)->Variable, 32), 1);  // ClearTypeAhead
  EXPECT_EQ(Int32At(p.FindSymbol("DefKEntryParm", 9)->Variable, 0), -1);
  const void* tone = p.FindSymbol("DefToneParm", 54)->Variable;
  EXPECT_EQ(Int32At(tone, 2), -2049);
  EXPECT_EQ(Int32At(tone, 10), 2048);
  const void* addr = p.FindSymbol("DefAddrFParm", 56)->Variable;
  // Covers fifteen consecutive 16-bit fields, at byte offsets 0 to 28.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Int16At(addr, 2 * i), 1);
  const void* rec = p.FindSymbol("DefRecVoiceParm", 50)->Variable;
  EXPECT_EQ(Int32At(rec, 0), -1);
  EXPECT_EQ(Int16At(rec, 12), 1);      // ClearTypeAhead
  EXPECT_EQ(Int16At(rec, 14), 1);      // AllowIntPrompt
  EXPECT_EQ(Int16At(rec, 18), 1);      // PlayTone
  EXPECT_EQ(Int16At(rec, 20), 100);    // WarnThrshld
  EXPECT_EQ(Int32At(rec, 22), 2000);   // WarnToneLength
  EXPECT_EQ(Int16At(rec, 26), 1);      // TermOnSilence
  EXPECT_EQ(Int32At(rec, 28), 60000);  // TrmSilenceTime
  const unsigned char* msg = static_cast<const unsigned char*>(p.FindSymbol("CurMessage", 60)->Variable);
  // ASSERT stops at the first byte that is not zero, where EXPECT could report up to 699 failures
  // for one bad record.
  for (int i = 0; i < 699; ++i) ASSERT_EQ(msg[i], 0);
  EXPECT_STREQ(static_cast<const char*>(p.FindSymbol("_PR_SYSTEM", 6)->Variable), "\\QRB\\VOICE\\");
  EXPECT_STREQ(static_cast<const char*>(p.FindSymbol("_PR_USER", 6)->Variable), "\\QRB\\UVOICE\\");
  EXPECT_STREQ(static_cast<const char*>(p.FindSymbol("_PR_DATABASE3", 6)->Variable), "\\QRB\\PRMT\\");
}

TEST(SystemVariables, PromptPathsFollowTheRuntimeRoot) {
  setenv("QRB", "D:\\RT", 1);
  {
    ProgramFixture f;
    EXPECT_STREQ(static_cast<const char*>(f.program->FindSymbol("_PR_DATABASE3", 6)->Variable),
                 "D:\\RT\\PRMT\\");
    EXPECT_STREQ(static_cast<const char*>(f.program->FindSymbol("_PR_SYSTEM", 6)->Variable),
                 "D:\\RT\\VOICE\\");
  }
  // A root too long for the 48-byte variables is refused, never cut.
  const std::string long_root = "C:\\" + std::string(40, 'R');
  setenv("QRB", long_root.c_str(), 1);
  wintest::Reset();
  // The box is raised during construction, so the expectation has to be registered before the
  // fixture is created and verified after it is gone.
  wintest::ExpectBox("Corvala", "The specified directory or file is too long; directories <= 47, files <= 12",
                     1);
  {
    ProgramFixture f;
    EXPECT_EQ(f.program->ConstructionStatus, -121);
    // The refusal is reported through ConstructionStatus and costs the path variable, but other
    // system variables such as TTSError are still created.
    EXPECT_EQ(f.program->FindSymbol("_PR_USER", 6), nullptr);
    EXPECT_NE(f.program->FindSymbol("TTSError", 2), nullptr);
  }
  EXPECT_EQ(wintest::Verify(), "");
  unsetenv("QRB");
}

TEST(SystemVariables, AReadProgramGainsOnlyTheMissingOnes) {
  ProgramFixture f;
  TProgram& p = *f.program;
  p.Clear();
  // Clear removes the system variables and also leaves ScopedLookup at 0, so the value a new
  // program has is put back before symbols are added.
  p.ScopedLookup = 1;
  Symbol* err = AddVariable(p, "Error", 2);
  // A system variable normally has CanDelete 0. Setting it to 1 marks this symbol, so the check
  // below can tell that it was kept as it was and not made anew.
  err->CanDelete = 1;
  Symbol* dig = AddVariable(p, "VRDigString", 6, 64);
  dig->NotInCode = 0;
  Symbol* mail = AddVariable(p, "DefMail", 44);
  ASSERT_TRUE(err && dig && mail);
  // Expected to keep Error and VRDigString, put NotInCode of the latter back to 1, remove DefMail
  // and add the other 46, which brings the count to 48 again.
  EXPECT_EQ(p.CreateSystemVariables(), 0);
  EXPECT_EQ(p.FindSymbol("Error", 2), err);
  EXPECT_EQ(err->CanDelete, 1);
  EXPECT_EQ(dig->NotInCode, 1);
  EXPECT_EQ(p.FindSymbol("DefMail", 44), nullptr);
  EXPECT_EQ(LiveSymbols(p), 48);
}

TEST(ProgramObject, ConstructionState) {
  // Peeking does not use up a number: the first program built afterwards gets exactly this value
  // and the second gets the one after it.
  const std::uint32_t next = PeekProgramSequence();
  // The last argument is the quiet flag. With 0 the program makes itself the active one, so after
  // both constructions b is active.
  TProgram* a = new TProgram(nullptr, nullptr, nullptr, 0);
  TProgram* b = new TProgram(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(a->SequenceNumber, next);
  EXPECT_EQ(b->SequenceNumber, next + 1);
  EXPECT_EQ(ActiveProgram(), b);
  EXPECT_EQ(a->OnMain, 1);
  EXPECT_EQ(a->CurrentPage, nullptr);
  EXPECT_EQ(a->ScopedLookup, 1);
  EXPECT_EQ(a->VarPickMode, 1);
  EXPECT_EQ(a->Structures->NextType, 100);
  // These path texts begin with a single quote, unlike the values of the _PR_ variables, which
  // hold the bare path.
  EXPECT_STREQ(static_cast<const char*>(a->PromptPath.ConstPtr), "'\\QRB\\PRMT\\");
  EXPECT_STREQ(a->VoiceIndexPathText, "'\\QRB\\VOICE\\SYS.IDX");
  EXPECT_STREQ(a->UserVoicePathText, "'\\QRB\\UVOICE\\");
  EXPECT_STREQ(a->VoicePathText, "'\\QRB\\VOICE\\");
  // Destroying an inactive program leaves the active one active.
  delete a;
  EXPECT_EQ(ActiveProgram(), b);
  // The current custom type list is the field inside the active program itself, so the returned
  // address is valid only while that program lives.
  EXPECT_EQ(CurrentCustomTypes(), &b->CustomTypes);
  delete b;
  EXPECT_EQ(ActiveProgram(), nullptr);
  // A quiet program is not activated and has no system variables.
  TProgram quiet(nullptr, nullptr, nullptr, 1);
  // Both programs built before are gone, so a null result here shows that constructing the quiet
  // one did not make it active.
  EXPECT_EQ(ActiveProgram(), nullptr);
  EXPECT_EQ(LiveSymbols(quiet), 0);
}

// Every program, quiet or not, makes its own dialog module object through
// the installed maker and frees it when it is destroyed; a failed load
// leaves the program without one.
TEST(ProgramObject, EachProgramOwnsItsDialogModuleObject) {
  // The hooks are lambdas without captures, and those can still reach function-local statics,
  // which is why the counter and the switch are static.
  static int live = 0;
  static bool fail = false;
  // Statics keep their values when a test is repeated in one process, so both are set again on
  // entry.
  live = 0;
  fail = false;
  SetDialogModuleHooks(
      []() -> void* {
        if (fail) return nullptr;
        ++live;
        return new int(live);
      },
      [](void* m) {
        --live;
        delete static_cast<int*>(m);
      });
  {
    TProgram loud(nullptr, nullptr, nullptr, 0);
    TProgram quiet(nullptr, nullptr, nullptr, 1);
    EXPECT_NE(loud.DialogModule, nullptr);
    EXPECT_NE(quiet.DialogModule, nullptr);
    EXPECT_NE(loud.DialogModule, quiet.DialogModule);
    EXPECT_EQ(live, 2);
    // The switch is read when the maker runs, so it affects the third program and leaves the two
    // existing modules alone.
    fail = true;
    TProgram without(nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(without.DialogModule, nullptr);
  }
  // Two modules were made and two freed. The program without a module must not reach the freeing
  // hook either, or the count would end at -1.
  EXPECT_EQ(live, 0);
  // The hooks are removed only after the block has ended, because the programs inside need the
  // freeing hook in their destructors.
  SetDialogModuleHooks(nullptr, nullptr);
}

// A deleted sentence gives back the uses its references counted and frees
// its parts; a page frees the interface table it owns. (The sanitizer's leak
// check sees what is not freed.)
TEST(ProgramObject, DeletingSentencesAndPagesFreesWhatTheyOwn) {
  ProgramFixture f;
  TProgram& p = *f.program;
  Symbol* item = AddVariable(p, "Greeting", TYPE_STRING, 20);
  ASSERT_NE(item, nullptr);
  Symbol* sentence = AddVariable(p, "Hello", TYPE_VOICESENTENCE);
  ASSERT_NE(sentence, nullptr);
  // AddVariable already gave the sentence storage. It is released here because the pointer is
  // about to be replaced by an element built by hand.
  std::free(sentence->Variable);
  auto* e = static_cast<SentenceElement*>(std::calloc(1, sizeof(SentenceElement)));
  auto* part = static_cast<SentencePart*>(std::calloc(1, sizeof(SentencePart)));
  e->Parts = part;
  e->Comment = static_cast<char*>(std::calloc(8, 1));
  e->PathVar = 1;
  p.ScopedLookup = 0;
  p.ParseSymbolRef("Greeting", &e->PathRef, &kAllKinds, nullptr);
  ASSERT_EQ(e->PathRef.SymbolPtr, item);
  // Counts one use of Greeting for the reference stored in the element. Deleting the sentence has
  // to give back exactly this use.
  p.CountSymbolRef(&e->PathRef, 1);
  // From here the symbol owns the element with its part and its comment, so the test must not free
  // them itself.
  sentence->Variable = e;
  // Taken after the count was raised, so the check measures what the deletion changes and does not
  // depend on the absolute number.
  const int uses = item->RefCnt;
  EXPECT_EQ(p.DeleteSymbol("Hello", TYPE_VOICESENTENCE), 0);
  EXPECT_EQ(item->RefCnt, uses - 1);

  Symbol* page = nullptr;
  ASSERT_EQ(p.CreateSymbol(page, "Lookup", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0);
  static_cast<PageRecord*>(page->Variable)->Interface = std::calloc(3, sizeof(PBV));
  Symbol* other = nullptr;
  ASSERT_EQ(p.CreateSymbol(other, "Other", TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0);
  // A second page with its own table covers the other way out: it is never deleted by name and
  // must be freed by the program's destructor.
  static_cast<PageRecord*>(other->Variable)->Interface = std::calloc(3, sizeof(PBV));
  EXPECT_EQ(p.DeleteSymbol("Lookup", TYPE_DIREZEDEVO), 0);
  // "Other" goes with the program.
}

TEST(ProgramObject, ClearFreesEverything) {
  ProgramFixture f;
  TProgram& p = *f.program;
  StructDef* d = p.CreateStructDef("Order", 0, 0, 0);
  p.AppendStructMember(d, "Qty", 3, 1);
  ASSERT_NE(AddVariable(p, "o", d->TypeNum), nullptr);
  ASSERT_NE(AddBlock(p, "B1", 5), nullptr);
  // The program takes over this buffer. Clear has to release it and reset the pointer, or the
  // destructor would meet a stale one.
  p.DllText = static_cast<char*>(std::malloc(4));
  p.Clear();
  EXPECT_EQ(p.ScopedLookup, 0);
  EXPECT_EQ(p.DazozEroruCount, 0);
  EXPECT_EQ(p.Structures->NextType, 100);
  // Clearing leaves the structure list usable: a built-in definition heads it again, while Order
  // is gone.
  EXPECT_STREQ(p.Structures->First->Name, "bMail");
  EXPECT_EQ(LiveSymbols(p), 0);
  EXPECT_EQ(p.DllText, nullptr);
  // Type numbers start over after Clear, so a type number kept from before would now name a
  // different structure.
  EXPECT_EQ(p.CreateStructDef("Again", 0, 0, 0)->TypeNum, 100);
}

TEST(ProgramObject, PagesAndTheirRecords) {
  ProgramFixture f;
  TProgram& p = *f.program;
  Symbol* main = nullptr;
  ASSERT_EQ(p.CreateSymbol(main, "Main", 41, 1, 0, 1, 0, 0, 0), 0);
  ASSERT_NE(main, nullptr);
  auto* rec = static_cast<PageRecord*>(main->Variable);
  ASSERT_NE(rec, nullptr);
  // A new page points to the common empty table returned by EmptyInterfaceTable and has no table
  // of its own yet, so code must tell the two apart before freeing.
  EXPECT_EQ(rec->Interface, EmptyInterfaceTable());
  Symbol* spaced = nullptr;
  EXPECT_EQ(p.CreateSymbol(spaced, "Sub page", 41, 1, 0, 0, 0, 0, 2), 0);  // not checked
  Symbol* vb = nullptr;
  // With 0 as the last argument the space in the name is refused, while the page above passed with
  // 2. The output pointer stays null, so it can be used again for the valid call.
  EXPECT_EQ(p.CreateSymbol(vb, "Bad name", 43, 1, 0, 0, 0, 0, 0), -103);
  EXPECT_EQ(vb, nullptr);
  EXPECT_EQ(p.CreateSymbol(vb, "Check", 43, 1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(static_cast<PageRecord*>(vb->Variable)->PageType, 0);
}

// Gives the block tests a program under the short name p. Members are initialised in order of
// declaration, so f must stay above p, which is bound to its program.
struct BlockFixture : ::testing::Test {
  ProgramFixture f;
  TProgram& p = *f.program;
};

TEST_F(BlockFixture, DeletingABlockClearsTheGotosLeadingToIt) {
  // Type 25 ("Clear Screen") has one exit "Goto" at 24.
  PBInstance* target = AddBlock(p, "T", 25);
  PBInstance* a = AddBlock(p, "A", 25);
  PBInstance* b = AddBlock(p, "B", 25);
  ASSERT_TRUE(target && a && b);
  // The target is given by name, and each goto set this way counts one use of T's symbol: two
  // sources make a RefCnt of 2.
  ASSERT_EQ(SetBlockOutput("T", 0, a, &p), 0);
  ASSERT_EQ(SetBlockOutput("T", 0, b, &p), 0);
  Symbol* ts = p.FindSymbol("T", 34);
  EXPECT_EQ(ts->RefCnt, 2);
  EXPECT_EQ(p.DazozEroruCount, 3);
  // Freeing the target must also reach into A and B, which are not passed in: their gotos are
  // emptied and both uses of T are returned.
  FreeInstanceData(target, &p);
  EXPECT_EQ(ts->RefCnt, 0);
  EXPECT_EQ(ts->Deleted, 1);
  EXPECT_EQ(ts->Variable, nullptr);
  for (PBInstance* block : {a, b}) {
    // The slot itself stays in the block and only its content is cleared. Comparing the written
    // image checks all its fields at once, without listing them.
    const SymbolRef* slot = FindInstanceSlot(block, 24);
    ASSERT_NE(slot, nullptr);
    unsigned char img[kSymbolRefImageSize];
    WriteSymbolRefImage(*slot, img);
    for (unsigned char c : img) EXPECT_EQ(c, 0);
  }
  EXPECT_EQ(p.DazozEroruCount, 2);
  // The lookup mode must be the same after the release as before it, since later name lookups
  // depend on it.
  EXPECT_EQ(p.ScopedLookup, 1);
}

TEST_F(BlockFixture, ABlockWithoutTableIsStillReleased) {
  PBInstance* call = AddBlock(p, "Call", kPageCallType);  // no page interface: no table
  call->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  std::strcpy(call->Comment, "Sub");
  // Asserted first because the test is about the path where no table exists. With a table the
  // release below would prove nothing about it.
  ASSERT_EQ(DazozEroruVerifyTable(kPageCallType, call), nullptr);
  Symbol* s = p.FindSymbol("Call", 34);
  FreeInstanceData(call, &p);
  EXPECT_EQ(s->Deleted, 1);
  EXPECT_EQ(s->Variable, nullptr);
  EXPECT_EQ(p.DazozEroruCount, 0);
}

TEST_F(BlockFixture, FreeingACustomBlockReleasesOneUseOfItsType) {
  auto* custom = new CustomDazozEroruType{};
  std::strcpy(custom->Name, "Mine");
  // Two uses let the test tell one release from a reset: after one block is freed the count must
  // be 1, not 0.
  custom->UseCount = 2;
  p.CustomTypes = custom;
  PBInstance* c = AddBlock(p, "C", kCustomDazozEroruType);
  c->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  // The block is linked to its custom type by name, through the comment text, so this must match
  // custom->Name for the use to be returned.
  std::strcpy(c->Comment, "Mine");
  EXPECT_EQ(DazozEroruVerifyTable(kCustomDazozEroruType, c), CustomDazozEroruTable());
  FreeInstanceData(c, &p);
  EXPECT_EQ(custom->UseCount, 1);
}

TEST_F(BlockFixture, APrivateTableWinsForEveryType) {
  // Without a private table these types resolve differently: custom blocks get a common table, and
  // a page call can get none. With Tab set, all three must return its rows.
  for (int type : {kCustomDazozEroruType, kPageCallType, 25}) {
    PBInstance inst{};
    inst.FuncType = static_cast<std::int16_t>(type);
    inst.Tab = NewPrivateTable(CustomDazozEroruTable());
    EXPECT_EQ(DazozEroruVerifyTable(type, &inst), inst.Tab->Rows);
    // The instance lives on the stack and its table was made by hand, so the table has to be
    // deleted by hand as well.
    DeletePrivateTable(inst.Tab);
  }
  EXPECT_EQ(InstanceLayoutOf(kPageCallType), kStandardLayout);
  EXPECT_EQ(InstanceLayoutOf(kCustomDazozEroruType), kModelHeldLayout);
  EXPECT_EQ(PageExitMap(kCustomDazozEroruType, nullptr), nullptr);
}

TEST(InstanceImage, HeaderFieldsAtTheirOffsets) {
  PBInstance* inst = NewInstance();
  std::strcpy(inst->Name, "Sales$Menu");
  // A negative type checks the 16-bit two's complement form: -101 is 0xFF9B, stored low byte
  // first, so 0x9B is at offset 32 and 0xFF at 33.
  inst->FuncType = -101;
  inst->X = 300;
  inst->Y = -2;
  inst->Finished = 1;
  inst->LineMask = 0x0102;
  inst->Comment = static_cast<char*>(std::calloc(kCommentSize, 1));
  unsigned char img[kInstanceHeaderSize];
  WriteInstanceHeaderImage(*inst, img);
  EXPECT_STREQ(reinterpret_cast<char*>(img), "Sales$Menu");
  EXPECT_EQ(img[32], 0x9B);
  EXPECT_EQ(img[33], 0xFF);
  // Shift binds tighter than or, so this joins the two bytes low first: 300 is 0x012C, that is 44
  // + 1 * 256.
  EXPECT_EQ(img[36] | img[37] << 8, 300);
  EXPECT_EQ(img[38], 0xFE);
  EXPECT_EQ(img[40], 1);
  EXPECT_EQ(img[48], 1);
  EXPECT_EQ(img[60], 2);
  EXPECT_EQ(img[61], 1);
  PBInstance back{};
  bool has_comment = false;
  // The image records that a comment exists but carries no text. The reader reports this through
  // the flag and leaves Comment null for the caller to fill.
  ReadInstanceHeaderImage(img, back, &has_comment);
  EXPECT_TRUE(has_comment);
  EXPECT_EQ(back.Comment, nullptr);
  EXPECT_EQ(back.FuncType, -101);
  EXPECT_EQ(back.Y, -2);
  // Slots beyond the parameter data are refused.
  EXPECT_EQ(InstanceSlot(inst, 1020 - 17), nullptr);
  EXPECT_NE(InstanceSlot(inst, 1020 - 18), nullptr);
  EXPECT_EQ(InstanceSlot(inst, -1), nullptr);
  DeleteInstance(inst);
}

}  // namespace

namespace {

// The first character is skipped whatever it is. "v1.07" is read as 1.07 and selects 6.07, while
// "1.07" loses its 1, is read as .07 and falls to the 8.05 default, as empty and null releases do.
TEST(ReleaseDefinitions, TheVersionFoundFromTheSecondCharacter) {
  struct Case {
    const char* release;
    const char* text;
    int mode;
  } cases[] = {{"v1.07", "QRBV6.07", 2}, {"1.07", "QRBV8.05", 1}, {"v2.01", "QRBV8.05", 1},
               {"v1.06", "QRBV5.06", 2}, {"v1.00", "QRBV5.06", 2}, {"x3.5", "QRBV8.05", 1},
               {"", "QRBV8.05", 1},      {nullptr, "QRBV8.05", 1}};
  for (const Case& c : cases) {
    const ReleaseDefinitions d = ChooseReleaseDefinitions(c.release);
    EXPECT_STREQ(d.VersionText, c.text) << (c.release ? c.release : "(null)");
    EXPECT_EQ(d.Mode, c.mode);
  }
  // 6.07 has no exact binary form, so the comparison needs the float literal; the double 6.07 is a
  // different value.
  EXPECT_EQ(ChooseReleaseDefinitions("v1.07").Version, 6.07f);
  EXPECT_EQ(ChooseReleaseDefinitions("v2.0").Version, 8.05f);
}

// Callback for ListMembersOfKinds. The context is the vector passed as its last argument, and the
// name is copied into a string, so it need not outlive the call.
void Collect(void* context, const char* name) { static_cast<std::vector<std::string>*>(context)->push_back(name); }

TEST(StructureLists, MembersOfWantedKinds) {
  ProgramFixture f;
  TProgram& p = *f.program;
  StructDef* d = p.CreateStructDef("Mix", 0, 0, 0);
  p.AppendStructMember(d, "Count", 3, 1);
  p.AppendStructMember(d, "Text", 6, 10);
  p.AppendStructMember(d, "Mail", 8, 1);    // has integer members
  p.AppendStructMember(d, "Body", 59, 1);   // has integer members too
  p.AppendStructMember(d, "Handle", 22, 1); // a structure type without definition
  std::vector<std::string> names;
  // Bit n of word one asks for type n, so this asks for integers, type 3.
  const std::uint32_t integers[2] = {1u << 3, 0};
  ListMembersOfKinds(p, d, integers, Collect, &names);
  // A member of a wanted type is listed by its plain name. A structure that merely contains one
  // gives two entries, "@Mail" then "Mail". Handle has no definition to search and is listed
  // whatever is asked for.
  EXPECT_EQ(names, (std::vector<std::string>{"Count", "@Mail", "Mail", "@Body", "Body", "Handle"}));
  names.clear();
  const std::uint32_t mails[2] = {1u << 8, 0};
  ListMembersOfKinds(p, d, mails, Collect, &names);
  // Mail now matches by its own type, so there is no "@Mail" entry, and Body drops out because
  // nothing inside it is of type 8.
  EXPECT_EQ(names, (std::vector<std::string>{"Mail", "Handle"}));
}

// Word two stands for every type from 32 up: bit n mod 32, user structures
// (types 100 and above) included.
TEST(StructureLists, MembersOfUserStructureTypes) {
  ProgramFixture f;
  TProgram& p = *f.program;
  StructDef* inner = p.CreateStructDef("Inner", 0, 0, 0);
  ASSERT_NE(inner, nullptr);
  ASSERT_GE(inner->TypeNum, 100);
  p.AppendStructMember(inner, "Queue", 3, 1);
  StructDef* outer = p.CreateStructDef("Outer", 0, 0, 0);
  p.AppendStructMember(outer, "Flag", 53, 1);
  p.AppendStructMember(outer, "In", inner->TypeNum, 1);
  std::vector<std::string> names;
  // For type 100 this is bit 100 % 32 = 4 of word two. Type 36 would share that bit, so the mask
  // cannot tell such types apart.
  const std::uint32_t inners[2] = {0, 1u << (inner->TypeNum % 32)};
  ListMembersOfKinds(p, outer, inners, Collect, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"In"}));
  names.clear();
  const std::uint32_t flags_and_integers[2] = {1u << 3, 1u << (53 - 32)};
  ListMembersOfKinds(p, outer, flags_and_integers, Collect, &names);
  // Flag matches through bit 53 - 32 = 21. The bit of In's own type is not set, so In is listed
  // because of the integer Queue inside it, which is why "@In" comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"Flag", "@In", "In"}));
}

}  // namespace

namespace {

TEST(InstanceImage, ParameterDataByLayout) {
  PBInstance* inst = NewInstance();
  WriteInstanceWord(inst, 0, 0x1234);
  WriteInstanceWord(inst, 22, 7);  // inside the first slot: not plain data of this layout
  Symbol s{};
  // Slots of this layout start at 24 and are 18 bytes apart, so 42 is slot 1, matching marks[1]
  // further down.
  SymbolRef* slot = InstanceSlot(inst, 24 + 18);
  slot->SymbolPtr = &s;
  slot->StructMemNum = 3;
  unsigned char img[kParamDataSize];
  ASSERT_TRUE(WriteParameterImage(*inst, kModelHeldLayout, img));
  EXPECT_EQ(img[0], 0x34);
  EXPECT_EQ(img[1], 0x12);
  EXPECT_EQ(img[22], 7);  // plain bytes 0..23
  EXPECT_EQ(img[42], 1);  // slot 1's symbol mark
  EXPECT_EQ(img[46], 3);
  // The buffer was not initialised, so a zero here shows that the writer fills unused places too.
  EXPECT_EQ(img[600], 0);
  PBInstance* back = NewInstance();
  SymbolRefMarks marks[kMaxInstanceSlots];
  ASSERT_TRUE(ReadParameterImage(img, kModelHeldLayout, *back, marks));
  EXPECT_EQ(ReadInstanceWord(back, 0), 0x1234);
  // A pointer cannot be stored in an image. The reader reports through the marks which slots had a
  // symbol and leaves SymbolPtr null, so the caller must resolve it.
  EXPECT_TRUE(marks[1].SymbolPtr);
  EXPECT_FALSE(marks[0].SymbolPtr);
  EXPECT_EQ(FindInstanceSlot(back, 42)->StructMemNum, 3);
  EXPECT_EQ(FindInstanceSlot(back, 42)->SymbolPtr, nullptr);
  // A layout that leaves the area is refused where it would.
  const std::int16_t bad[] = {1, 1000, 40, 2, 1010, 2, 0, 0, 0};
  EXPECT_FALSE(WriteParameterImage(*inst, bad, img));
  // The slot must not point to the local symbol s any more when the instance is deleted.
  slot->SymbolPtr = nullptr;
  DeleteInstance(inst);
  DeleteInstance(back);
}

// Whatever order slots are asked for in, each offset has one slot, given
// again on every later ask, also after the slot records were rewritten.
TEST(InstanceImage, EachOffsetHasOneSlotInAnyOrder) {
  const std::vector<std::vector<int>> orders = {
      {24, 42, 60, 78},              // rising, as the file reader asks
      {78, 60, 42, 24},              // falling
      {42, 24, 78, 24, 42, 60, 60},  // mixed, with repeats
      {24, 24, 24},
  };
  for (const std::vector<int>& order : orders) {
    PBInstance* inst = NewInstance();
    std::vector<std::pair<int, SymbolRef*>> given;
    for (int off : order) {
      SymbolRef* r = InstanceSlot(inst, off);
      ASSERT_NE(r, nullptr);
      // Checks both directions against all earlier answers: equal offsets give the same pointer
      // and different offsets different ones. In the mixed order, the fourth ask, 24, must return
      // the second answer.
      for (const auto& [o, p] : given) EXPECT_EQ(o == off, p == r) << "offset " << off;
      given.emplace_back(off, r);
    }
    std::vector<int> distinct(order);
    // std::unique removes only neighbouring duplicates, hence the sort. The mixed order makes
    // seven requests but has four distinct offsets, so four slots are expected.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(inst->SlotCount, static_cast<int>(distinct.size()));
    for (const auto& [o, p] : given) {
      EXPECT_EQ(InstanceSlot(inst, o), p);
      EXPECT_EQ(FindInstanceSlot(inst, o), p);
    }
    // A copy finds its own slots; slot records emptied by hand start again.
    auto* copy = new PBInstance(*inst);
    for (const auto& [o, p] : given) {
      SymbolRef* mine = InstanceSlot(copy, o);
      // The slots lie inside the instance, so the copy's slot must be at the same distance from
      // its own start. A pointer carried over from the original would fail here.
      EXPECT_EQ(reinterpret_cast<char*>(mine) - reinterpret_cast<char*>(copy),
                reinterpret_cast<char*>(p) - reinterpret_cast<char*>(inst));
    }
    EXPECT_EQ(copy->SlotCount, inst->SlotCount);
    copy->SlotCount = 0;
    // The plain copy duplicated the owning pointers. They are cleared so that deleting the copy
    // does not free what the original still holds.
    copy->Comment = nullptr;
    copy->Tab = nullptr;
    DeleteInstance(copy);
    inst->SlotCount = 0;
    SymbolRef* fresh = InstanceSlot(inst, order.front());
    EXPECT_EQ(inst->SlotCount, 1);
    // With the count at 0 the old records no longer apply, so the next request must take the first
    // record again, whatever offset it held before.
    EXPECT_EQ(fresh, &inst->Slots[0].Ref);
    inst->SlotCount = 0;
    DeleteInstance(inst);
  }
}

}  // namespace

namespace {

// Names looked up across every kind: found under the name they were filed
// or renamed to, in their own tree, and not under any other.
TEST(ProgramObject, NamesFoundAcrossKindsAfterFilingAndRenaming) {
  ProgramFixture f;
  TProgram& p = *f.program;
  p.ScopedLookup = 0;
  Symbol* count = AddVariable(p, "Count", TYPE_INTEGER);
  Symbol* label = AddVariable(p, "Label", TYPE_STRING, 20);
  ASSERT_TRUE(count && label);
  EXPECT_EQ(p.FindSymbolOfKinds("Count", kAllKinds), count);
  EXPECT_EQ(p.FindSymbolOfKinds("Label", kAllKinds), label);
  // Names are matched exactly, in letter case and over the whole length, and a null name finds
  // nothing.
  EXPECT_EQ(p.FindSymbolOfKinds("count", kAllKinds), nullptr);
  EXPECT_EQ(p.FindSymbolOfKinds("Counter", kAllKinds), nullptr);
  EXPECT_EQ(p.FindSymbolOfKinds(nullptr, kAllKinds), nullptr);
  // Renaming has to refile the symbol as well as change its text, or a lookup would still find it
  // under the old name.
  ASSERT_EQ(p.RenameSymbol(count, "Total"), 0);
  EXPECT_EQ(p.FindSymbolOfKinds("Total", kAllKinds), count);
  EXPECT_EQ(p.FindSymbolOfKinds("Count", kAllKinds), nullptr);
  // A deleted name can be filed again and is found as the new symbol.
  Symbol* again = AddVariable(p, "Count", TYPE_INTEGER);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(p.FindSymbolOfKinds("Count", kAllKinds), again);
  EXPECT_EQ(AddVariable(p, "Count", TYPE_INTEGER), nullptr);  // live: refused
  // Many names: each found, none of a near miss.
  char name[32];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "v%d", i);
    ASSERT_NE(AddVariable(p, name, TYPE_INTEGER), nullptr);
  }
  // Runs as a separate loop so that every lookup meets the full set of names. The near misses
  // differ from the stored names in the first letter alone.
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "v%d", i);
    ASSERT_NE(p.FindSymbolOfKinds(name, kAllKinds), nullptr) << name;
    std::snprintf(name, sizeof name, "w%d", i);
    EXPECT_EQ(p.FindSymbolOfKinds(name, kAllKinds), nullptr) << name;
  }
}

TEST(ProgramObject, APageNameTooLongForItsFieldIsRefused) {
  ProgramFixture f;
  Symbol* page = nullptr;
  EXPECT_EQ(f.program->CreateSymbol(page, "A page name much longer than 31 chars", 41, 1, 0, 0, 0, 0, 0), -148);
  EXPECT_EQ(page, nullptr);
  // The name has 37 characters where 31 fit. It must be refused before the symbol is filed, so no
  // page may be left behind.
  EXPECT_EQ(f.program->CountLiveSymbols(41), 0);
}

// Readers take the image with its size: one byte short is refused and
// nothing is read from it.
TEST(Images, ReadersRefuseAShortImage) {
  std::vector<unsigned char> full(kParamDataSize, 0x11);
  Symbol s{};
  bool has_value = true;
  EXPECT_TRUE(ReadSymbolImage(std::span(full).first(kSymbolImageSize), s, &has_value));
  // Uses the same s that was just filled with 0x11 bytes, so the zeros below show that a refused
  // read also resets its outputs and does not leave the earlier values.
  EXPECT_FALSE(ReadSymbolImage(std::span(full).first(kSymbolImageSize - 1), s, &has_value));
  EXPECT_EQ(s.Size, 0);
  EXPECT_FALSE(has_value);

  SymbolRef r{};
  SymbolRefMarks marks;
  EXPECT_TRUE(ReadSymbolRefImage(std::span(full).first(kSymbolRefImageSize), r, &marks));
  EXPECT_TRUE(marks.SymbolPtr);
  EXPECT_FALSE(ReadSymbolRefImage(std::span(full).first(kSymbolRefImageSize - 1), r, &marks));
  EXPECT_EQ(r.StructMemNum, 0);
  EXPECT_FALSE(marks.SymbolPtr);

  PBInstance* inst = NewInstance();
  ASSERT_NE(inst, nullptr);
  EXPECT_FALSE(ReadInstanceHeaderImage(std::span(full).first(kInstanceHeaderSize - 1), *inst, nullptr));
  EXPECT_EQ(inst->FuncType, 0);
  EXPECT_TRUE(ReadInstanceHeaderImage(std::span(full).first(kInstanceHeaderSize), *inst, nullptr));
  // Both bytes of the 16-bit field are 0x11, which gives 0x1111.
  EXPECT_EQ(inst->FuncType, 0x1111);
  PBInstance* data = NewInstance();
  ASSERT_NE(data, nullptr);
  // The short image is tried first on a fresh instance, so the zeros show that no data was copied
  // and no slot was created before the size was refused.
  EXPECT_FALSE(ReadParameterImage(std::span(full).first(kParamDataSize - 1), kModelHeldLayout, *data, nullptr));
  EXPECT_EQ(data->Data[0], 0);
  EXPECT_EQ(data->SlotCount, 0);
  EXPECT_TRUE(ReadParameterImage(full, kModelHeldLayout, *data, nullptr));
  EXPECT_EQ(data->Data[0], 0x11);
  DeleteInstance(inst);
  DeleteInstance(data);
}

}  // namespace
