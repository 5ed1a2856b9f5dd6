// Voice-sentence components: kinds and names, databases, prompt numbers,
// list operations with their reference counts, and the cross-program copy
// and comparison of sentence values.
#include "sentence_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

#include <corvala/paths.h>
#include <win/profile.h>
#include <win/controls.h>
#include <win/dlgtesthook.h>
#include <win/user.h>

#include <kxdlg_ids.h>

using symtest::SentenceTest;

namespace {

// Puts two user-defined types into QUERBALT.INI and loads them for as long as the object lives.
// The destructor takes out both the ini section and the loaded table, so a test that runs
// afterwards doesn't start with these types.
struct IniTypes {
  IniTypes() {
    const char* sec = "User Defined Multimedia Sentence Types";
    WritePrivateProfileStringA(sec, "Number of User Defined Types", "2", "QUERBALT.INI");
    WritePrivateProfileStringA(sec, "User Defined Media 1", "voice", "QUERBALT.INI");
    WritePrivateProfileStringA(sec, "User Defined Name 1", "Spanish Date", "QUERBALT.INI");
    WritePrivateProfileStringA(sec, "User Defined Language Table 1", "7", "QUERBALT.INI");
    // Only the media is written for the second type. The test below expects its name to come out
    // as "User Defined" and its language table as 1.
    WritePrivateProfileStringA(sec, "User Defined Media 2", "Fax", "QUERBALT.INI");
    // Name and language table 2 left to their defaults.
    LoadUserDefinedSentenceTypes();
  }
  ~IniTypes() {
    // A null key name deletes the whole section, so the count and every numbered key go in one
    // call.
    WritePrivateProfileStringA("User Defined Multimedia Sentence Types", nullptr, nullptr, "QUERBALT.INI");
    FreeUserDefinedSentenceTypes();
  }
};

}  // namespace

TEST(SentenceKinds, NamesAndLookupsIncludingUserDefinedTypes) {
  IniTypes ini;
  int n = 0;
  const UserSentenceType* t = UserSentenceTypes(&n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(t[0].MediaFlag, 0) << "\"voice\" is Voice without regard to case";
  EXPECT_STREQ(t[0].Name, "Spanish Date");
  EXPECT_EQ(t[0].LanguageTable, 7);
  EXPECT_EQ(t[1].MediaFlag, 1);
  EXPECT_STREQ(t[1].Name, "User Defined");
  EXPECT_EQ(t[1].LanguageTable, 1);

  // A user-defined kind is 100 plus its language table, not its position: "Spanish Date" is the
  // first entry but has table 7, hence 107, and the second entry has table 1, hence 101. Text from
  // the tab onwards is ignored in the match, case is not, and an unknown or empty name gives -1.
  struct ByName { const char* text; int kind; } by_name[] = {
      {"Recording", 0}, {"Integer, 0 = 'No'\tmore text", 10}, {"Text to Speech Comment", 35},
      {"Spanish Date", 107}, {"User Defined", 101}, {".", 1}, {"recording", -1}, {"", -1}};
  for (const auto& c : by_name) EXPECT_EQ(ComponentKindByName(c.text), c.kind) << c.text;

  // A kind without a name is written as a number. Above 100 the base is taken off first, so 150,
  // which no loaded type has, gives "50", while 36 and -1 are written as they are.
  struct ByKind { int kind; const char* name; } by_kind[] = {
      {0, "Recording"}, {16, "Time"}, {33, "Text to Speech"}, {107, "Spanish Date"}, {150, "50"},
      // Outside the table and below the user-defined range: never read past it.
      {36, "36"}, {56, "56"}, {-1, "-1"}, {-30000, "-30000"}};
  for (const auto& c : by_kind) {
    char out[128];
    ComponentKindName(c.kind, out, sizeof out);
    EXPECT_STREQ(out, c.name) << c.kind;
  }
  EXPECT_TRUE(IsOfferedKind(0));
  EXPECT_FALSE(IsOfferedKind(1));
  EXPECT_FALSE(IsOfferedKind(17));
  EXPECT_FALSE(IsOfferedKind(36));
  EXPECT_FALSE(IsOfferedKind(-1));
}

// A missing, negative or non-numeric count must load nothing, even though a name for type 1 is
// present in the section.
TEST(SentenceKinds, IniWithoutCountOrWithBadCountGivesNoTypes) {
  const char* sec = "User Defined Multimedia Sentence Types";
  // The cast gives the three list elements one common type, since a bare nullptr beside string
  // literals would not let the list's type be deduced. Written as a value, null removes the key,
  // which makes the "no count" case.
  for (const char* count : {static_cast<const char*>(nullptr), "-4", "abc"}) {
    WritePrivateProfileStringA(sec, "Number of User Defined Types", count, "QUERBALT.INI");
    WritePrivateProfileStringA(sec, "User Defined Name 1", "X", "QUERBALT.INI");
    EXPECT_EQ(LoadUserDefinedSentenceTypes(), 0) << (count ? count : "(none)");
    // Starts at -1 so that the check for 0 proves the call writes the count even when it returns
    // null.
    int n = -1;
    EXPECT_EQ(UserSentenceTypes(&n), nullptr);
    EXPECT_EQ(n, 0);
  }
  WritePrivateProfileStringA(sec, nullptr, nullptr, "QUERBALT.INI");
}

// The variable name and the display name of a database share one position. Lookups are exact, so
// "user" in lower case finds nothing, and a position outside the table gives null instead of
// reading past it.
TEST(SentenceKinds, DatabasesMapByPosition) {
  EXPECT_STREQ(DatabaseDisplayName("_PR_USER"), "USER");
  EXPECT_STREQ(DatabaseDisplayName("_PR_DATABASE9"), "DATABASE9");
  EXPECT_STREQ(DatabaseVariableName("SYSTEM"), "_PR_SYSTEM");
  EXPECT_EQ(DatabaseDisplayName("_PR_DATABASE10"), nullptr);
  EXPECT_EQ(DatabaseVariableName("user"), nullptr);
  EXPECT_EQ(PromptDatabaseName(11), nullptr);
  EXPECT_EQ(PromptDatabaseVariable(-1), nullptr);
}

// Each case puts one component into a sentence, scans the program and looks at the highest number
// of one database. Numbers start at 999 and only a larger one raises them: "0500" is 500 and
// leaves 999, "2000abc" counts its leading digits as 2000, and a number too large for 32 bits
// stops at UINT32_MAX.
TEST_F(SentenceTest, ScanPromptNumbersRaisesOnlyFromLiteralPromptsOfPromptKinds) {
  Var("Amount", TYPE_NUMBER);
  StringVar("FileName", "x");
  struct Case {
    int kind;
    const char* db;
    const char* prompt;
    bool var;
    int database;
    std::uint32_t expected;
  } cases[] = {
      {0, "_PR_USER", "1234", false, 1, 1234},
      {0, "_PR_USER", "0500", false, 1, 999},
      {34, "_PR_DATABASE3", "2000abc", false, 4, 2000},
      {0, "_PR_USER", "FileName", true, 1, 999},
      {2, "_PR_SYSTEM", "5000", false, 0, 999},  // a number kind's prompt is a value
      {0, "_PR_USER", "99999999999999", false, 1, UINT32_MAX},
  };
  for (const Case& c : cases) {
    // The highest numbers outlive a scan. Without the reset, the 1234 of the first case would
    // still stand for database 1 when the second case expects 999.
    ResetPromptNumbers();
    Symbol* s = Sentence("Scan");
    Append(s, Component(c.kind, c.db, nullptr, c.prompt, c.var));
    ScanPromptNumbers(P());
    EXPECT_EQ(HighestPromptNumbers()[c.database], c.expected) << c.prompt;
    // A prompt may raise only the database its component names, so the others must still have
    // their starting value.
    for (int i = 0; i < kPromptDatabaseCount; ++i) {
      if (i != c.database) {
        EXPECT_EQ(HighestPromptNumbers()[i], 999u);
      }
    }
    // Clearing deletes the sentence, so the next round can create "Scan" again and its scan
    // doesn't meet this round's component.
    EXPECT_EQ(ClearVoiceSentence(P(), "Scan"), 0);
  }
  // Leaves the shared numbers at their start for the tests that follow.
  ResetPromptNumbers();
}

// Positions count from 0, and inserting at the current length appends. The list grows as 7, then 2
// 7, then 2 7 9, then 2 4 7 9. An empty list takes any of these positions as the first, which is
// why 7 works at the start, but with four entries 5 is refused.
TEST_F(SentenceTest, InsertAndRemoveKeepPositionsAndRefuseOutOfRange) {
  SentenceComponent* list = nullptr;
  auto kinds = [&] {
    std::string s;
    for (SentenceComponent* c = list; c; c = c->Next) s += std::to_string(c->Type) + " ";
    return s;
  };
  ASSERT_TRUE(InsertComponent(7, &list, Component(7, "_PR_SYSTEM", nullptr, "1")));  // empty list: first
  ASSERT_TRUE(InsertComponent(0, &list, Component(2, "_PR_SYSTEM", nullptr, "1")));
  ASSERT_TRUE(InsertComponent(2, &list, Component(9, "_PR_SYSTEM", nullptr, "1")));
  ASSERT_TRUE(InsertComponent(1, &list, Component(4, "_PR_SYSTEM", nullptr, "1")));
  EXPECT_EQ(kinds(), "2 4 7 9 ");
  for (int bad : {5, -1}) {
    // A refused component isn't taken over by the list. The caller still owns it and has to
    // release it, which also gives back its count on _PR_SYSTEM.
    SentenceComponent* c = Component(11, "_PR_SYSTEM", nullptr, "1");
    EXPECT_FALSE(InsertComponent(bad, &list, c)) << bad;
    ReleaseComponent(c, P());
  }
  EXPECT_EQ(kinds(), "2 4 7 9 ");
  EXPECT_EQ(ComponentAt(3, list)->Type, 9);
  EXPECT_EQ(ComponentAt(4, list), nullptr);
  EXPECT_EQ(ComponentAt(-1, list), nullptr);
  // Removing at a position outside the list does nothing.
  RemoveComponent(5, &list, P());
  RemoveComponent(-1, &list, P());
  EXPECT_EQ(kinds(), "2 4 7 9 ");
  RemoveComponent(1, &list, P());
  RemoveComponent(0, &list, P());
  EXPECT_EQ(kinds(), "7 9 ");
  // Six components counted _PR_SYSTEM: four inserted and two refused. Two were released after the
  // refusal and two removed from the list, so 2 remain.
  EXPECT_EQ(Find("_PR_SYSTEM", TYPE_STRING)->RefCnt, 2);
  RemoveAllComponents(&list, P());
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Find("_PR_SYSTEM", TYPE_STRING)->RefCnt, 0);
}

// CopyComponentList copies within one program and counts each reference it duplicates. The counts
// therefore double after the copy and return to their old values once the copy is removed.
TEST_F(SentenceTest, CopyCountsEveryReferenceOnceMoreAndRemovalReleasesThem) {
  Var("Amount", TYPE_NUMBER);
  Symbol* text = StringVar("Greeting", "hello");
  Symbol* s = Sentence("Copied");
  // This component gets a comment, a second prompt and a media value, because the copy treats the
  // three differently: the comment is duplicated, the second prompt is dropped and the media goes
  // back to 0.
  SentenceComponent* first = Component(2, "_PR_SYSTEM", nullptr, "Amount", true, "money");
  ComponentPrompt* second = NewComponentPrompt();
  std::snprintf(second->ItemText, sizeof second->ItemText, "extra");
  AddComponentPrompt(first, second);
  first->Media = 3;
  Append(s, first);
  // Location and prompt both refer to Greeting, so this single component accounts for two counts
  // on it, and for four once it is copied.
  Append(s, Component(33, "Greeting", nullptr, "Greeting", true));
  Symbol* amount = Find("Amount", TYPE_NUMBER);
  Symbol* sys = Find("_PR_SYSTEM", TYPE_STRING);
  ASSERT_EQ(amount->RefCnt, 1);
  ASSERT_EQ(text->RefCnt, 2);

  SentenceComponent* copy = nullptr;
  ASSERT_EQ(CopyComponentList(List(s), &copy, P()), 0);
  EXPECT_EQ(amount->RefCnt, 2);
  EXPECT_EQ(sys->RefCnt, 2);
  EXPECT_EQ(text->RefCnt, 4);
  ASSERT_EQ(ComponentCount(copy), 2);
  EXPECT_STREQ(copy->Comment, "money");
  // The comment must be separate memory, since each list frees its own when it is removed.
  EXPECT_NE(copy->Comment, first->Comment);
  EXPECT_EQ(copy->Media, 0) << "media starts at 0";
  ASSERT_NE(copy->Parts, nullptr);
  EXPECT_EQ(copy->Parts->Next, nullptr) << "one prompt record from the first";
  EXPECT_EQ(copy->Parts->ItemRef.SymbolPtr, amount);

  RemoveAllComponents(&copy, P());
  EXPECT_EQ(amount->RefCnt, 1);
  EXPECT_EQ(sys->RefCnt, 1);
  EXPECT_EQ(text->RefCnt, 2);

  // A pointer that is neither null nor valid shows that copying an empty list sets the result to
  // null rather than leaving it untouched.
  SentenceComponent* empty = reinterpret_cast<SentenceComponent*>(1);
  EXPECT_EQ(CopyComponentList(nullptr, &empty, P()), 0);
  EXPECT_EQ(empty, nullptr);
}

// The refusals come before anything is freed: -147 for a name that isn't found, -109 for a
// sentence still in use and -110 for one that can't be deleted. Only a clear that returns 0
// releases the components.
TEST_F(SentenceTest, ClearVoiceSentenceRefusesUsedAndFixedSentences) {
  EXPECT_EQ(ClearVoiceSentence(P(), "Missing"), -147);
  Symbol* used = Sentence("Used");
  Append(used, Component(0, "_PR_USER", nullptr, "1500"));
  // Set by hand to stand for a user of the sentence. It goes back to 0 below so that the same
  // sentence can then be cleared.
  used->RefCnt = 1;
  EXPECT_EQ(ClearVoiceSentence(P(), "Used"), -109);
  EXPECT_EQ(ComponentCount(List(used)), 1) << "every component kept";
  used->RefCnt = 0;
  Symbol* fixed = Sentence("Fixed");
  fixed->CanDelete = 0;
  EXPECT_EQ(ClearVoiceSentence(P(), "Fixed"), -110);
  Symbol* user = Find("_PR_USER", TYPE_STRING);
  // Still 1, so the refused attempt did not release the component's reference to the database.
  EXPECT_EQ(user->RefCnt, 1);
  EXPECT_EQ(ClearVoiceSentence(P(), "Used"), 0);
  // The symbol is marked as deleted and stays readable through the old pointer, while lookups by
  // name no longer return it.
  EXPECT_EQ(used->Deleted, 1);
  EXPECT_EQ(used->Variable, nullptr);
  EXPECT_EQ(user->RefCnt, 0);
  EXPECT_EQ(ClearVoiceSentence(P(), "Used"), -147) << "a deleted sentence is not found";
}

// A variable is found whether it is the location or the prompt, but only by its full name, so
// "Amoun" doesn't match. The comment search accepts part of the text and ignores case. A null
// sentence gives 0.
TEST_F(SentenceTest, UsesSymbolAndCommentSearch) {
  Var("Amount", TYPE_NUMBER);
  Var("Idx", TYPE_SMALLINTEGER);
  Symbol* s = Sentence("Search");
  Append(s, Component(2, "_PR_SYSTEM", nullptr, "Amount", true, "Say The AMOUNT"));
  EXPECT_EQ(SentenceUsesSymbol(P(), s, "Amount"), 1);
  EXPECT_EQ(SentenceUsesSymbol(P(), s, "_PR_SYSTEM"), 1);
  EXPECT_EQ(SentenceUsesSymbol(P(), s, "Amoun"), 0);
  EXPECT_EQ(SentenceUsesSymbol(P(), s, "Idx"), 0);
  EXPECT_EQ(SentenceCommentContains(s, "the amount"), 1);
  EXPECT_EQ(SentenceCommentContains(s, "total"), 0);
  EXPECT_EQ(SentenceCommentContains(nullptr, "x"), 0);
}

// The library's exports see a variable used through a block's voice
// sentence, and a sentence's comment texts.
TEST_F(SentenceTest, TheExportsLookThroughASentence) {
  qrbCreatePage("Main", 1, 0);
  Var("Count", TYPE_NUMBER);
  Symbol* s = Sentence("Greeting");
  Append(s, Component(2, "_PR_SYSTEM", nullptr, "Count", true, "say hello"));
  qrbHandleType block = Block(393, "Welcome");
  // The block holds only the sentence's name. To find Count, the export has to go from the block
  // to the sentence of that name and on to its component's prompt.
  ASSERT_EQ(qrbSetDazozEroruEntry(block, "Custom voice file", const_cast<char*>("Greeting")), 0);
  qrbHandleType syms[2] = {};
  ASSERT_EQ(qrbGetAllPBSymbols(syms, 2), 1);
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Count"), 1);
  EXPECT_EQ(qrbIsPBUseVariable(syms[0], "Other"), 0);
  EXPECT_EQ(qrbIsTextInVSentence(s, "hello"), 1);
  EXPECT_EQ(qrbIsTextInVSentence(s, "bye"), 0);
}

// Through the clipboard: a sentence copied with its value brings the
// variable it uses, arrives in another program with its reference counted
// there and equal to the original; pasted again, the equal ones are used.
TEST_F(SentenceTest, TheClipboardCopiesASentenceWithItsValue) {
  Var("Amount", TYPE_NUMBER);
  Symbol* s = Sentence("Offer");
  Append(s, Component(2, "_PR_SYSTEM", nullptr, "Amount", true, "price"));
  TProgram* source = P();
  qrbEmptyClipboard();
  ASSERT_EQ(qrbSetClipType(1), 0);
  ASSERT_EQ(qrbAddSymToClipboard("Offer"), 0);

  qrbHandleType other = qrbAddProgram(nullptr, 0);
  ASSERT_NE(other, nullptr);
  // Adding a program makes it the active one, so the target is read only now, and the source had
  // to be saved beforehand.
  TProgram* target = ActiveProgram();
  EXPECT_EQ(qrbResolveNameConflicts(), 0);
  EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);
  // Turns scoped lookup off for the searches below, as the fixture's Find does. It isn't restored
  // because this program is removed at the end.
  target->ScopedLookup = 0;
  Symbol* pasted = target->FindSymbol("Offer", TYPE_VOICESENTENCE);
  Symbol* amount = target->FindSymbol("Amount", TYPE_NUMBER);
  ASSERT_NE(pasted, nullptr);
  ASSERT_NE(amount, nullptr);
  ASSERT_NE(pasted->Variable, nullptr);
  EXPECT_EQ(SentenceValuesDiffer(List(s), source, List(pasted), target), 0);
  // The prompt must point at the target's own Amount. A pointer into the source program would
  // dangle once that program is gone.
  EXPECT_EQ(static_cast<SentenceComponent*>(pasted->Variable)->Parts->ItemRef.SymbolPtr, amount);
  EXPECT_EQ(amount->RefCnt, 1);

  // Pasted again into the same program: the equal sentence and variable are
  // offered for use and used.
  wintest::ExpectDialog("DIALOG_CONFLICTS", [](HWND dlg) {
    const int n = static_cast<int>(SendDlgItemMessageA(dlg, IDC_CLIP_LIST, LB_GETCOUNT, 0, 0));
    EXPECT_GE(n, 1);
    // Every conflict in the list is answered with the existing symbol. The button has to be
    // enabled for each one, as the pasted values equal those already there.
    for (int i = 0; i < n; ++i) {
      wintest::ChooseItem(dlg, IDC_CLIP_LIST, i);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_CONFLICT_EXISTING))) << i;
      wintest::PressButton(dlg, IDC_CONFLICT_EXISTING);
    }
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(qrbResolveNameConflicts(), 0);
  EXPECT_EQ(qrbPasteDazozerorus(0, 0), 0);
  EXPECT_EQ(target->FindSymbol("Offer", TYPE_VOICESENTENCE), pasted);
  // The second paste used the sentence already there, so no second reference to Amount was
  // counted.
  EXPECT_EQ(amount->RefCnt, 1);
  qrbEmptyClipboard();
  qrbRemoveProgram(other);
  // TearDown frees the sentences of the active program, so the fixture's own program has to be
  // active again by then.
  SetActiveProgram(source);
}

// Two programs with variables of the same names: a value copied from one
// into the other refers to the other's variables and counts there.
TEST_F(SentenceTest, CrossProgramCopyResolvesInTargetAndComparesEqual) {
  Var("Amount", TYPE_NUMBER);
  Symbol* s = Sentence("Offer");
  Append(s, Component(2, "_PR_SYSTEM", nullptr, "Amount", true, "price"));
  // The second component has an extra empty prompt record and a media value. CopySentenceValue
  // must keep both, unlike CopyComponentList.
  SentenceComponent* c2 = Component(0, "_PR_USER", nullptr, "1500");
  AddComponentPrompt(c2, NewComponentPrompt());
  c2->Media = 3;
  Append(s, c2);
  TProgram* source = P();

  qrbHandleType other = qrbAddProgram(nullptr, 0);
  ASSERT_NE(other, nullptr);
  TProgram* target = ActiveProgram();
  ASSERT_NE(target, source);
  SentenceComponent* copy = nullptr;
  // The location _PR_SYSTEM exists in the new program but the prompt's variable doesn't. The copy
  // fails as a whole: the result stays null and no count is left on the location.
  EXPECT_EQ(CopySentenceValue(List(s), source, target, &copy), -127) << "Amount is missing in the target";
  EXPECT_EQ(copy, nullptr);
  Symbol* tsys = target->FindSymbol("_PR_SYSTEM", TYPE_STRING);
  EXPECT_EQ(tsys->RefCnt, 0) << "nothing stays counted after a failed copy";

  Symbol* tamount = nullptr;
  ASSERT_EQ(target->CreateSymbol(tamount, "Amount", TYPE_NUMBER, 1, 1, 0, 0, 0, 0), 0);
  ASSERT_EQ(CopySentenceValue(List(s), source, target, &copy), 0);
  EXPECT_EQ(copy->Parts->ItemRef.SymbolPtr, tamount);
  EXPECT_EQ(copy->PathRef.SymbolPtr, tsys);
  EXPECT_EQ(tamount->RefCnt, 1);
  ASSERT_NE(copy->Next->Parts, nullptr);
  EXPECT_NE(copy->Next->Parts->Next, nullptr) << "all prompt records copied";
  EXPECT_EQ(copy->Next->Media, 3);
  EXPECT_EQ(SentenceValuesDiffer(List(s), source, copy, target), 0);

  // Each kind of difference is seen.
  using Change = void (*)(SentenceComponent*);
  // Each function changes one thing in a fresh copy, so a difference can come only from that
  // field. The last one changes the second prompt record, which shows that the comparison follows
  // the prompts to their end.
  Change changes[] = {
      [](SentenceComponent* c) { c->Type = 3; },
      [](SentenceComponent* c) { std::free(c->Comment); c->Comment = nullptr; },
      [](SentenceComponent* c) { std::snprintf(c->Next->Parts->ItemText, 128, "1501"); },
      [](SentenceComponent* c) { c->Next->Media = 0; },
      [](SentenceComponent* c) { c->Next->Parts->Next->Len = 4; },
  };
  for (Change change : changes) {
    SentenceComponent* again = nullptr;
    ASSERT_EQ(CopySentenceValue(List(s), source, target, &again), 0);
    change(again);
    EXPECT_EQ(SentenceValuesDiffer(List(s), source, again, target), 1);
    RemoveAllComponents(&again, target);
  }
  EXPECT_EQ(SentenceValuesDiffer(List(s), source, copy->Next, target), 1) << "a shorter list differs";
  // Two empty values are equal.
  EXPECT_EQ(SentenceValuesDiffer(nullptr, source, nullptr, target), 0);

  RemoveAllComponents(&copy, target);
  EXPECT_EQ(tamount->RefCnt, 0);
  EXPECT_EQ(tsys->RefCnt, 0);
  qrbRemoveProgram(other);
  SetActiveProgram(source);
}

// A line has four columns parted by tabs: kind, database, prompt, and the size and time of the
// file that a literal names. The last column stays empty when there is no such file or the prompt
// is a variable.
TEST_F(SentenceTest, ComponentLinesShowColumnsAndTheFileOfALiteral) {
  // The database directory as a program holds it, and where it is here.
  const std::string win = "C:\\VSP\\";
  const std::string dir = winpath::DriveRoot('c') + "/VSP/";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "1500") << "12345";
  // 2001-03-04 00:05 local time: the year shows as 01, hour 0 as 12 am.
  std::tm tm{};
  // Years count from 1900 and months from 0, so 101 and 2 mean March 2001.
  tm.tm_year = 101;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 0;
  tm.tm_min = 5;
  // A negative value lets mktime work out whether daylight saving applies, so the local time reads
  // back as 12:05 am in any zone.
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  utimbuf times{when, when};
  ASSERT_EQ(utime((dir + "1500").c_str(), &times), 0);
  std::ofstream(dir + "speech.txt") << "x";
  tm.tm_hour = 13;
  tm.tm_min = 30;
  const std::time_t pm = std::mktime(&tm);
  utimbuf pm_times{pm, pm};
  ASSERT_EQ(utime((dir + "speech.txt").c_str(), &pm_times), 0);

  // The database variable holds the directory. The literal prompt "1500" is therefore looked up as
  // C:\VSP\1500, whose five bytes and set time fill the last column.
  std::snprintf(static_cast<char*>(Find("_PR_USER", TYPE_STRING)->Variable), 48, "%s", win.c_str());
  Var("Amount", TYPE_NUMBER);
  Symbol* said = StringVar("Said", "Hello there");
  Symbol* empty = StringVar("Nothing", "");
  // Leaves the variable without a value. A speech prompt normally shows its variable's text in
  // quotes, as with Said, and here falls back to the bare name.
  std::free(empty->Variable);
  empty->Variable = nullptr;
  (void)said;

  struct Case {
    SentenceComponent* c;
    const char* line;
  } cases[] = {
      {Component(0, "_PR_USER", nullptr, "1500"), "Recording\tUSER\t\"1500\"\t5   03/04/01 12:05 am"},
      {Component(0, "_PR_USER", nullptr, "1501"), "Recording\tUSER\t\"1501\"\t"},
      {Component(2, "_PR_SYSTEM", nullptr, "Amount", true), "Decimal Number\tSYSTEM\tAmount\t"},
      {Component(33, nullptr, "Good morning", "Good morning"), "Text to Speech\t\t\"Good morning\"\t"},
      {Component(33, "Said", nullptr, "Said", true), "Text to Speech\t\t\"Hello there\"\t"},
      {Component(33, "Nothing", nullptr, "Nothing", true), "Text to Speech\t\tNothing\t"},
      {Component(32, nullptr, (win + "speech.txt").c_str(), nullptr),
       nullptr},  // filled below: the path itself is the column
  };
  for (const Case& c : cases) {
    char line[600];
    ComponentLine(P(), c.c, line, sizeof line);
    if (c.line) {
      EXPECT_STREQ(line, c.line);
    } else {
      const std::string want = "Full Path\t\t\"" + win + "speech.txt\"\t1   03/04/01 01:30 pm";
      EXPECT_EQ(std::string(line), want);
    }
    // The components were never put into a sentence, so the loop has to free each one and give
    // back its counts.
    ReleaseComponent(c.c, P());
  }
}
