// Conversion of the voice sentences of older programs: database slots,
// obsolete kinds, split prompts, the log and the offer to open it.
#include "sentence_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <win/testhook.h>
#include <windows.h>


#include <modeldlg/vsconvert.h>

namespace fs = std::filesystem;

namespace {

// Builds voice sentences in a fresh program, converts them and checks the rewritten components,
// reference counts, log text and message boxes. The components come from the fixture's helpers,
// which make counted references, so the counts checked afterwards show what the conversion took
// and released. The log goes to a folder made for the running test, and message boxes are answered
// from a script that has to be set before the run. Tests that need an exact box text or another
// folder prepare the context themselves: InitVSConversion, then LogDirectory, then
// RunVSConversion.
const char* kQuestion = "Log file VS_CVT.LOG contains voice sentence conversion infomation.  "
                        "Would you like to view this file now?";

// A file that cannot be opened reads as an empty text, so a missing log shows up as a failed
// comparison.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sets an environment variable for one test and puts the old value back.
struct EnvVar {
  std::string name;
  std::string old;
  // Tells a variable that was unset from one that was set but empty; the destructor unsets the
  // first and restores the second.
  bool had;
  EnvVar(const char* n, const char* value) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    // Copied before setenv runs, because the pointer from getenv may not survive a change of the
    // same variable.
    if (o) old = o;
    if (value) setenv(n, value, 1);
    else unsetenv(n);
  }
  ~EnvVar() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

class ConvertTest : public symtest::SentenceTest {
 protected:
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    dir_ = fs::path(symtest::Work()) / ("cvt_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A log left by an earlier run would push the new one to a numbered name, and Log() would then
    // read the old text.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Runs the conversion with the log in this test's folder.
  int Convert(int answer = IDNO) {
    VSConversion c;
    InitVSConversion(&c, P());
    c.LogDirectory = dir_.string();
    // An answer of 0 scripts no box, for runs that have nothing to log; any other value is the
    // button that answers the offer to view the log.
    if (answer) wintest::ExpectBox("", "", answer);
    return RunVSConversion(&c);
  }
  std::string Log(const char* name = "VS_CVT.LOG") { return ReadAll(dir_ / name); }
  // Points into the variable's own storage, so a value to be compared across a conversion has to
  // be copied first. The variable must exist, as the result of Find is used unchecked.
  const char* Value(const char* var) { return static_cast<const char*>(Find(var, TYPE_STRING)->Variable); }
  fs::path dir_;
};

}  // namespace

TEST_F(ConvertTest, ProgramOnTheSystemDirectoryOnlyWritesNoLogAndAsksNothing) {
  Symbol* s = Sentence("Plain");
  Append(s, Component(0, "_PR_SYSTEM", nullptr, "100"));
  Append(s, Component(33, nullptr, "Hello", "Hello"));
  EXPECT_EQ(Convert(0), 0);
  // The log file is made only when there is something to report, so the folder stays empty and no
  // offer follows.
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_TRUE(wintest::BoxesSeen().empty());
  EXPECT_STREQ(List(s)->Next->PathText, "Hello") << "a direct kind's text stays";
  EXPECT_EQ(List(s)->Next->PathVar, 0);
}

TEST_F(ConvertTest, LiteralPathsTakeDatabasesAndTheEleventhFallsBackToSystem) {
  Symbol* s = Sentence("Paths");
  Append(s, Component(0, nullptr, "c:\\old\\one\\", "1"));
  Append(s, Component(0, nullptr, "C:\\OLD\\ONE\\", "2"));  // same path, other case
  for (int i = 2; i <= 10; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "c:\\dir%d\\", i);
    Append(s, Component(0, nullptr, path, "3"));
  }
  Append(s, Component(7, nullptr, "c:\\eleventh\\", "4"));
  EXPECT_EQ(Convert(), 0);

  SentenceComponent* c = List(s);
  EXPECT_EQ(c->PathRef.SymbolPtr, Find("_PR_USER", TYPE_STRING));
  EXPECT_EQ(c->Next->PathRef.SymbolPtr, Find("_PR_USER", TYPE_STRING)) << "one database for one path";
  EXPECT_STREQ(Value("_PR_USER"), "C:\\OLD\\ONE\\");
  EXPECT_STREQ(Value("_PR_DATABASE1"), "C:\\DIR2\\");
  EXPECT_STREQ(Value("_PR_DATABASE9"), "C:\\DIR10\\");
  // The index counts from 0: two spellings of one path, nine numbered folders and this one make
  // twelve components.
  SentenceComponent* last = ComponentAt(11, c);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->PathRef.SymbolPtr, Find("_PR_SYSTEM", TYPE_STRING));
  // Only the fallback is logged, with the path as it was typed; paths that got a database leave no
  // line, although their stored values are in upper case.
  EXPECT_EQ(Log(), "Voice Sentence Paths:  Path c:\\eleventh\\ replace by SYSTEM prompt database.\n");
  for (SentenceComponent* x = c; x; x = x->Next) EXPECT_EQ(x->PathVar, 1);
  EXPECT_EQ(Find("_PR_USER", TYPE_STRING)->RefCnt, 2);
  EXPECT_EQ(Find("_PR_SYSTEM", TYPE_STRING)->RefCnt, 1);
}

TEST_F(ConvertTest, PathTooLongForTheDatabaseVariableFallsBackToSystem) {
  Symbol* s = Sentence("Long");
  // 3 + 60 + 1 = 64 characters, more than the database variable can hold. A slot is still free
  // here, so the length alone causes the fallback.
  const std::string path = "c:\\" + std::string(60, 'a') + "\\";
  Append(s, Component(0, nullptr, path.c_str(), "1"));
  const std::string before = Value("_PR_USER");
  EXPECT_EQ(Convert(), 0);
  EXPECT_EQ(List(s)->PathRef.SymbolPtr, Find("_PR_SYSTEM", TYPE_STRING));
  EXPECT_EQ(std::string(Value("_PR_USER")), before) << "nothing written past the value";
  EXPECT_EQ(Log(), "Voice Sentence Long:  Path " + path + " replace by SYSTEM prompt database.\n");
}

TEST_F(ConvertTest, VariableDirectoriesBecomeDatabasesWithWarnings) {
  StringVar("MyDir", "c:\\mine\\");
  StringVar("Other", "c:\\other\\");
  Symbol* s = Sentence("Vars");
  Append(s, Component(0, "MyDir", nullptr, "1", false, "old comment"));
  // The second use of MyDir shares the slot of the first instead of taking another, so Other gets
  // _PR_DATABASE1. The log still has a line for each component, hence the repeated text.
  Append(s, Component(9, "MyDir", nullptr, "2"));
  Append(s, Component(0, "Other", nullptr, "3"));
  EXPECT_EQ(Convert(), 0);
  SentenceComponent* c = List(s);
  EXPECT_EQ(c->PathRef.SymbolPtr, Find("_PR_USER", TYPE_STRING));
  EXPECT_EQ(c->Next->PathRef.SymbolPtr, Find("_PR_USER", TYPE_STRING));
  EXPECT_EQ(c->Next->Next->PathRef.SymbolPtr, Find("_PR_DATABASE1", TYPE_STRING));
  // The warning replaces the old comment; it is not added to it.
  EXPECT_STREQ(c->Comment, "<Warning:  reference to variable MyDir changed to prompt database _PR_USER.> ");
  EXPECT_EQ(Find("MyDir", TYPE_STRING)->RefCnt, 0) << "the old reference released";
  EXPECT_EQ(Find("_PR_USER", TYPE_STRING)->RefCnt, 2);
  EXPECT_EQ(Log(),
            "Voice Sentence Vars:  Variable MyDir converted to prompt database variable _PR_USER.\n\n"
            "Voice Sentence Vars:  Variable MyDir converted to prompt database variable _PR_USER.\n\n"
            "Voice Sentence Vars:  Variable Other converted to prompt database variable _PR_DATABASE1.\n\n");
}

TEST_F(ConvertTest, VariableWithoutAFreeSlotGoesToSystemWithAnError) {
  Symbol* s = Sentence("Full");
  for (int i = 1; i <= 10; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "c:\\d%d\\", i);
    Append(s, Component(0, nullptr, path, "1"));
  }
  // The ten literal paths have used up the free slots, so this variable falls back to _PR_SYSTEM,
  // with an error in the component's comment as well as a log line.
  StringVar("Late", "c:\\late\\");
  Append(s, Component(0, "Late", nullptr, "1"));
  EXPECT_EQ(Convert(), 0);
  SentenceComponent* last = ComponentAt(10, List(s));
  EXPECT_EQ(last->PathRef.SymbolPtr, Find("_PR_SYSTEM", TYPE_STRING));
  EXPECT_STREQ(last->Comment, "<Error:  reference to variable Late changed to system prompt database.>");
  EXPECT_EQ(Log(), "Voice Sentence Full:  Prompt directory variable Late replaced with SYSTEM prompt database.\n");
}

TEST_F(ConvertTest, ObsoleteKindsAreReplacedWithAWarning) {
  // Kind 1 becomes 0, and the others drop by 15: 17 gives 2, 20 gives 5 and 31 gives 16.
  struct Case {
    int old_kind, new_kind;
    const char* old_name;
  } cases[] = {{1, 0, "IndexVoice"}, {17, 2, "IndexNumber"}, {20, 5, "IndexNumber3"}, {31, 16, "IndexTime"}};
  for (const Case& k : cases) {
    Symbol* s = Sentence("Old");
    Append(s, Component(k.old_kind, "_PR_SYSTEM", nullptr, "1", false, "gone"));
    // Each round expects its log under the plain name, which is used only while no such file
    // exists.
    fs::remove(dir_ / "VS_CVT.LOG");
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(List(s)->Type, k.new_kind);
    EXPECT_EQ(std::string(List(s)->Comment),
              std::string("<Conversion warning:  the original type (") + k.old_name + ") is no longer supported.>");
    char name[64];
    ComponentKindName(k.new_kind, name, sizeof name);
    EXPECT_EQ(Log(), std::string("Voice Sentence Old:  Component of type ") + k.old_name + " converted to type " +
                         name + ".\n");
    // Frees the name, since the next round creates a sentence called Old again.
    EXPECT_EQ(ClearVoiceSentence(P(), "Old"), 0);
  }
}

TEST_F(ConvertTest, ComponentWithThreePromptsIsSplitAndFullPathGetsItsPrompt) {
  Var("Amount", TYPE_NUMBER);
  Symbol* s = Sentence("Split");
  SentenceComponent* c = Component(2, "_PR_SYSTEM", nullptr, "1", false, "same");
  ComponentPrompt* b = NewComponentPrompt();
  b->ItemVar = 1;
  ASSERT_TRUE(MakeCountedRef(P(), "Amount", &b->ItemRef, kAllKinds));
  AddComponentPrompt(c, b);
  ComponentPrompt* d = NewComponentPrompt();
  std::snprintf(d->ItemText, sizeof d->ItemText, "3");
  AddComponentPrompt(c, d);
  // Set along with the comment so that the checks can see both copied to every component of the
  // split.
  c->Media = 3;
  Append(s, c);
  Append(s, Component(32, nullptr, "c:\\x\\file.vox", nullptr));
  // Splitting and filling in a prompt are not logged, so no box is scripted.
  EXPECT_EQ(Convert(0), 0);
  SentenceComponent* x = List(s);
  ASSERT_EQ(ComponentCount(x), 4);
  // The middle prompt is the variable Amount, held as a reference, so its literal text is empty.
  const char* prompts[] = {"1", "", "3"};
  for (int i = 0; i < 3; ++i, x = x->Next) {
    EXPECT_EQ(x->Type, 2);
    EXPECT_STREQ(x->Comment, "same");
    EXPECT_EQ(x->Media, 3);
    ASSERT_NE(x->Parts, nullptr);
    EXPECT_EQ(x->Parts->Next, nullptr);
    EXPECT_STREQ(x->Parts->ItemText, prompts[i]);
    EXPECT_EQ(x->PathRef.SymbolPtr, Find("_PR_SYSTEM", TYPE_STRING));
  }
  // One directory reference became three, as each new component counts its own. Amount stays at 1
  // because its prompt still appears in just one component.
  EXPECT_EQ(Find("_PR_SYSTEM", TYPE_STRING)->RefCnt, 3);
  EXPECT_EQ(Find("Amount", TYPE_NUMBER)->RefCnt, 1);
  // The loop has left x on the fourth component, the kind 32 one. It was added without a prompt
  // and receives its path text as one.
  ASSERT_NE(x->Parts, nullptr);
  EXPECT_STREQ(x->Parts->ItemText, "c:\\x\\file.vox");
  EXPECT_STREQ(x->PathText, "c:\\x\\file.vox");
}

TEST_F(ConvertTest, LogNamesFollowTheSequence) {
  std::ofstream(dir_ / "VS_CVT.LOG") << "old";
  for (int i = 0; i < 3; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "VS_CVT%.2d.LOG", i);
    // Only 00 and 01 are created. With the plain name taken too, VS_CVT02.LOG is the first free
    // name.
    if (i < 2) std::ofstream(dir_ / n) << "old";
  }
  Symbol* s = Sentence("Seq");
  Append(s, Component(1, "_PR_SYSTEM", nullptr, "1"));
  wintest::ExpectBox("", "Log file VS_CVT02.LOG contains voice sentence conversion infomation.  "
                         "Would you like to view this file now?", IDNO);
  VSConversion c;
  InitVSConversion(&c, P());
  c.LogDirectory = dir_.string();
  EXPECT_EQ(RunVSConversion(&c), 0);
  EXPECT_EQ(ReadAll(dir_ / "VS_CVT.LOG"), "old");
  EXPECT_NE(Log("VS_CVT02.LOG").find("IndexVoice"), std::string::npos);
  EXPECT_EQ(wintest::BoxesSeen().at(0).type & (MB_YESNO | MB_ICONQUESTION), unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(wintest::BoxesSeen().at(0).caption, "");
}

TEST_F(ConvertTest, LogDirectoryThatCannotBeWrittenRunsWithoutALog) {
  Symbol* s = Sentence("NoLog");
  Append(s, Component(17, "_PR_SYSTEM", nullptr, "1"));
  VSConversion c;
  InitVSConversion(&c, P());
  // This folder is not created, so the log cannot be opened; the kinds must still be converted,
  // and without a log there is nothing to offer.
  c.LogDirectory = (dir_ / "missing").string();
  EXPECT_EQ(RunVSConversion(&c), 0);
  EXPECT_EQ(List(s)->Type, 2);
  EXPECT_TRUE(wintest::BoxesSeen().empty());
}

// Yes opens the log in $VISUAL (words split, the file one argument, no
// shell); a missing editor gives the error box.
TEST_F(ConvertTest, YesOpensTheLogInTheUsersEditor) {
  const fs::path out = dir_ / "args.txt";
  const fs::path script = dir_ / "editor.sh";
  {
    std::ofstream sh(script);
    // The arguments go to a .part file that is then renamed. The wait below tests only that
    // args.txt exists, and the rename keeps it from seeing a half-written file.
    sh << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << ".part' && mv '" << out.string() << ".part' '"
       << out.string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  Symbol* s = Sentence("Edit");
  Append(s, Component(17, "_PR_SYSTEM", nullptr, "1"));
  {
    EnvVar visual("VISUAL", (script.string() + " --wait").c_str());
    wintest::ExpectBox("", kQuestion, IDYES);
    VSConversion c;
    InitVSConversion(&c, P());
    c.LogDirectory = dir_.string();
    EXPECT_EQ(RunVSConversion(&c), 0);
  }
  // The editor runs on its own; wait for what it wrote.
  for (int i = 0; i < 6000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The option arrives as an argument of its own, which shows the split of $VISUAL, and the log
  // path follows as a single one.
  EXPECT_EQ(ReadAll(out), "--wait\n" + (dir_ / "VS_CVT.LOG").string() + "\n");

  // Without this the second run would log to VS_CVT00.LOG, and both expected box texts name
  // VS_CVT.LOG.
  fs::remove(dir_ / "VS_CVT.LOG");
  // The first component is already kind 2 after the first run, so a new obsolete one is needed to
  // produce a log again.
  Append(s, Component(18, "_PR_SYSTEM", nullptr, "1"));
  {
    EnvVar visual("VISUAL", (dir_ / "no-such-editor").string().c_str());
    wintest::ExpectBox("", kQuestion, IDYES);
    // Scripted after the question, in the order the boxes appear: the Yes comes first, then the
    // failed start is reported. The conversion still returns 0.
    wintest::ExpectBox("Error!", "Unable to start notepad.  Please view the file VS_CVT.LOG using your favorite editor.",
                       IDOK);
    VSConversion c;
    InitVSConversion(&c, P());
    c.LogDirectory = dir_.string();
    EXPECT_EQ(RunVSConversion(&c), 0);
  }
}

TEST_F(ConvertTest, TheModelReadConvertsOlderSentences) {
  Symbol* s = Sentence("Hooked");
  // A system directory gives nothing to log. That matters here because this call takes no log
  // folder and would write to the current one.
  Append(s, Component(0, "_PR_SYSTEM", nullptr, "100"));
  EXPECT_EQ(ConvertVoiceSentences(P()), 0);
  EXPECT_EQ(List(s)->PathRef.SymbolPtr, Find("_PR_SYSTEM", TYPE_STRING));
}
