// The voice sentence editor, driven through the scripted answers: every
// component kind built and stored, the prompt checks, the prompt numbers,
// Done and Cancel with their reference counts, and the comments.
#include "sentence_fixture.h"
#include "dialog_util.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <win/testhook.h>

#include <corvala/paths.h>
#include <modeldlg/sentedit.h>
#include <modeldlg/viewdesc.h>

namespace fs = std::filesystem;
using symtest::ChooseText;
using symtest::Enabled;
using symtest::ItemText;

namespace {

// Opens the editor on a sentence named in Edit, drives it through the window's controls, then
// compares the stored components, the reference counts of their variables, the prompt numbers and
// the description files. The editor works on a copy that counts its references too, so Done has to
// release the old list and Cancel the copy. Edit's result comes out 1 where the sentence is left
// with components and 0 where it is left empty. Prompts refer to the variables that SetUp creates,
// and recordings to its fresh USER folder.
class EditorTest : public symtest::SentenceTest {
 protected:
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    wintest::ResetDialogs();
    // The highest prompt numbers are kept outside the fixture and would carry over from one test
    // to the next, so they are reset here and again in TearDown.
    ResetPromptNumbers();
    // The USER database in a folder of its own.
    win_ = "C:\\EDT\\";
    dir_ = winpath::DriveRoot('c') + "/EDT";
    // A file left from an earlier run would change the next free number and the generated
    // comments, so the folder is emptied first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // win_ and dir_ name the same folder, one as the editor sees it and one for the test's own
    // file calls. Writing the path into _PR_USER makes it the USER database; it must fit the 48
    // bytes given.
    std::snprintf(static_cast<char*>(Find("_PR_USER", TYPE_STRING)->Variable), 48, "%s", win_.c_str());
    amount_ = Var("Amount", TYPE_NUMBER);
    name_ = StringVar("CallerName", "Pat");
    when_ = Var("When", TYPE_DATESTRING);
  }
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    ResetPromptNumbers();
    symtest::SentenceTest::TearDown();
  }
  // Runs the editor on a sentence; the result it gives.
  int Edit(const char* sentence, const wintest::DialogFiller& fill, int* rc = nullptr) {
    // Starts at a value neither outcome uses, so a run that stores no result shows up.
    std::int16_t result = -1;
    wintest::ExpectDialog("VS_VS2", fill);
    VS2 dlg(nullptr, "VS_VS2", &result, sentence);
    const int r = dlg.Execute();
    if (rc) *rc = r;
    return result;
  }
  static void Add(HWND dlg, const char* kind, const char* prompt, const char* db = nullptr,
                  const char* comment = nullptr) {
    // The kind goes first, since choosing it enables fields and can switch the database: Money,
    // for one, changes it to SYSTEM. A null argument leaves its field as the kind set it, as for
    // the comment kind, whose prompt is disabled.
    ChooseText(dlg, kVsKind, kind);
    if (db) ChooseText(dlg, kVsDatabase, db);
    if (prompt) wintest::TypeText(dlg, kVsPrompt, prompt);
    if (comment) wintest::TypeText(dlg, kVsComment, comment);
    wintest::PressButton(dlg, kVsInsert);
  }
  std::string win_, dir_;
  Symbol* amount_ = nullptr;
  Symbol* name_ = nullptr;
  Symbol* when_ = nullptr;
};

}  // namespace

TEST_F(EditorTest, EveryKindIsBuiltAndStoredOnDone) {
  const char* sec = "User Defined Multimedia Sentence Types";
  WritePrivateProfileStringA(sec, "Number of User Defined Types", "1", "QUERBALT.INI");
  WritePrivateProfileStringA(sec, "User Defined Name 1", "Spanish Money", "QUERBALT.INI");
  WritePrivateProfileStringA(sec, "User Defined Language Table 1", "7", "QUERBALT.INI");
  // The profile entries must be in place before this call. Language table 7 turns up as kind 107,
  // that is 100 + 7.
  LoadUserDefinedSentenceTypes();
  Symbol* s = Sentence("Everything");
  struct Step {
    const char* kind;
    const char* prompt;
    int type;
    // How the prompt is read: a bare variable name is stored as a reference, a bare number as
    // text, and a leading quote marks literal text and is not stored. So Amount is a reference, 42
    // stays "42" and '0042 becomes "0042".
    bool reference;
    const char* stored;
  } steps[] = {
      {"Recording", "1500", 0, false, "1500"},
      {"Decimal Number", "12.5", 2, false, "12.5"},
      {"Number, 1 Decimal", "Amount", 3, true, "Amount"},
      {"Number, 2 Decimal", "'3.25", 4, false, "3.25"},
      {"Number, 3 Decimal", "1", 5, false, "1"},
      {"Number, 4 Decimal", "2", 6, false, "2"},
      {"Digits", "'0042", 7, false, "0042"},
      {"Letters or Digits", "'A1B2", 8, false, "A1B2"},
      {"Integer", "42", 9, false, "42"},
      {"Integer, 0 = 'No'", "0", 10, false, "0"},
      {"Money", "19.99", 11, false, "19.99"},
      {"Weekday", "When", 12, true, "When"},
      {"Month", "'20010304120000", 13, false, "20010304120000"},
      {"Year", "When", 14, true, "When"},
      {"Day of Month", "When", 15, true, "When"},
      {"Time", "When", 16, true, "When"},
      {"Full Path", "'C:\\EDT\\intro.vox", 32, false, "C:\\EDT\\intro.vox"},
      {"Text to Speech", "CallerName", 33, true, "CallerName"},
      {"Text to Speech File", "'2000", 34, false, "2000"},
      {"Text to Speech Comment", nullptr, 35, false, "Use Comment"},
      {"Spanish Money", "5", 107, false, "5"},
  };
  const int rc = Edit("Everything", [&](HWND dlg) {
    for (const Step& st : steps) Add(dlg, st.kind, st.prompt, st.type == 0 ? "USER" : nullptr, "note");
    // One line for each of the 21 components plus the blank last line: 22.
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), std::size(steps) + 1);
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).back(), " ");
    symtest::SaveShot(dlg, "voice_sentence_editor");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(rc, 1);
  const SentenceComponent* c = List(s);
  for (const Step& st : steps) {
    ASSERT_NE(c, nullptr) << st.kind;
    EXPECT_EQ(c->Type, st.type) << st.kind;
    ASSERT_NE(c->Parts, nullptr) << st.kind;
    EXPECT_EQ(c->Parts->Next, nullptr);
    EXPECT_EQ(c->Parts->ItemVar, st.reference ? 1 : 0) << st.kind;
    if (st.reference) EXPECT_STREQ(c->Parts->ItemRef.SymbolPtr->Name, st.stored) << st.kind;
    else EXPECT_STREQ(c->Parts->ItemText, st.stored) << st.kind;
    EXPECT_STREQ(c->Comment, "note");
    // For a direct kind the prompt is itself the location, so path and part hold the same text or
    // variable. The other kinds locate their prompt through a database variable: USER for kinds 0
    // and 34, SYSTEM for the rest.
    if (IsDirectKind(st.type)) {
      EXPECT_EQ(c->PathVar, st.reference ? 1 : 0) << st.kind;
      if (!st.reference) {
        EXPECT_STREQ(c->PathText, st.stored) << st.kind;
      }
    } else {
      ASSERT_EQ(c->PathVar, 1) << st.kind;
      EXPECT_STREQ(c->PathRef.SymbolPtr->Name, st.type == 0 || st.type == 34 ? "_PR_USER" : "_PR_SYSTEM") << st.kind;
    }
    c = c->Next;
  }
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(amount_->RefCnt, 1);
  // Weekday, Year, Day of Month and Time each refer to When, while Month was given a literal date
  // and adds nothing.
  EXPECT_EQ(when_->RefCnt, 4);
  EXPECT_EQ(name_->RefCnt, 2) << "location and prompt of the text to speak";
  EXPECT_EQ(HighestPromptNumbers()[1], 1500u) << "a quoted prompt reads as 0";
  EXPECT_EQ(ItemText(nullptr, 0), "");
  // The comments went beside the prompt files of the USER database.
  std::ifstream desc(dir_ + "/1500.dsc");
  std::string text;
  std::getline(desc, text);
  EXPECT_EQ(text, "note");
  // A null key deletes the whole section, so later tests do not find the user type; the loaded
  // list is freed separately.
  WritePrivateProfileStringA(sec, nullptr, nullptr, "QUERBALT.INI");
  FreeUserDefinedSentenceTypes();
}

TEST_F(EditorTest, PromptChecksRefuseWithTheModelsTexts) {
  Sentence("Checks");
  // A blank prompt is called incomplete, while an unknown name or a variable whose type does not
  // suit the kind is called invalid: CallerName is a plain string, not a date for Month, and
  // Amount is a number, not a string to speak.
  struct Case {
    const char* kind;
    const char* prompt;
    const char* message;
  } cases[] = {
      {"Decimal Number", "   ", "You must completely specify the voice sentence phrase before inserting or updating"},
      {"Month", "CallerName", "Prompt definition is invalid or does not exist"},
      {"Decimal Number", "Nobody", "Prompt definition is invalid or does not exist"},
      {"Text to Speech", "Amount", "Prompt definition is invalid or does not exist"},
      {"Digits", "'12a", nullptr},
  };
  Edit("Checks", [&](HWND dlg) {
    for (const Case& c : cases) {
      wintest::ExpectBox("", c.message ? c.message : "", IDOK);
      Add(dlg, c.kind, c.prompt);
      EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), 1u) << c.prompt << ": nothing added";
    }
    wintest::PressButton(dlg, IDCANCEL);
  });
  for (const wintest::BoxSeen& b : wintest::BoxesSeen()) EXPECT_EQ(b.type & MB_ICONMASK, UINT(MB_ICONSTOP));
  // The refused Amount prompt must not leave a reference behind.
  EXPECT_EQ(amount_->RefCnt, 0);
}

TEST_F(EditorTest, PromptNumbersAndNextNumberSkipExistingFiles) {
  Sentence("Numbers");
  // After 1500 the next number would be 1501; that file and 1502 exist, so the search moves on to
  // 1503. The SYSTEM entry still stands at 999 and gives 1000, so each database counts on its own.
  for (const char* f : {"1501", "1502"}) std::ofstream(dir_ + "/" + f) << "x";
  Edit("Numbers", [&](HWND dlg) {
    Add(dlg, "Recording", "1500", "USER");
    EXPECT_EQ(HighestPromptNumbers()[1], 1500u);
    EXPECT_EQ(HighestPromptNumbers()[0], 999u);
    wintest::PressButton(dlg, kVsNextNumber);
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "1503");
    ChooseText(dlg, kVsDatabase, "SYSTEM");
    wintest::PressButton(dlg, kVsNextNumber);
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "1000");
    // Record/Listen wants a number.
    wintest::TypeText(dlg, kVsPrompt, "'menu");
    wintest::ExpectBox("", "Please choose a valid number for this prompt.", IDOK);
    wintest::PressButton(dlg, kVsRecord);
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(EditorTest, KindsEnableTheirFieldsAndCommentOnlyStoresUseComment) {
  Symbol* s = Sentence("Enabling");
  Edit("Enabling", [&](HWND dlg) {
    EXPECT_EQ(ItemText(dlg, kVsKind), "Recording");
    EXPECT_EQ(ItemText(dlg, kVsDatabase), "USER");
    EXPECT_FALSE(Enabled(dlg, kVsDelete));
    EXPECT_TRUE(Enabled(dlg, kVsNextNumber));
    ChooseText(dlg, kVsKind, "Money");
    EXPECT_FALSE(Enabled(dlg, kVsNextNumber));
    EXPECT_FALSE(Enabled(dlg, kVsFiles));
    EXPECT_EQ(ItemText(dlg, kVsDatabase), "SYSTEM");
    ChooseText(dlg, kVsKind, "Full Path");
    EXPECT_FALSE(Enabled(dlg, kVsDatabase));
    EXPECT_FALSE(Enabled(dlg, kVsSetupDatabases));
    EXPECT_TRUE(Enabled(dlg, kVsPrompt));
    ChooseText(dlg, kVsKind, "Text to Speech Comment");
    EXPECT_FALSE(Enabled(dlg, kVsPrompt));
    EXPECT_FALSE(Enabled(dlg, kVsPick));
    EXPECT_FALSE(Enabled(dlg, kVsGenerate));
    // Here the text to speak is the comment, so the editor fills in the prompt and locks it.
    // Insert clears the comment for the next component but must leave this prompt, which the user
    // could not type again.
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "'Use Comment");
    wintest::TypeText(dlg, kVsComment, "Welcome to the service");
    wintest::PressButton(dlg, kVsInsert);
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "'Use Comment") << "kept for kind 35";
    EXPECT_EQ(ItemText(dlg, kVsComment), "");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_NE(List(s), nullptr);
  EXPECT_STREQ(List(s)->PathText, "Use Comment");
  EXPECT_STREQ(List(s)->Parts->ItemText, "Use Comment");
  EXPECT_STREQ(List(s)->Comment, "Welcome to the service");
}

TEST_F(EditorTest, ReplaceDeleteAndSelectionsOutsideTheList) {
  Symbol* s = Sentence("Edits");
  // Amount is counted once for the stored sentence, and the editor's copy brings it to 2.
  // Replacing the first component in the copy releases one, and Done drops the old list with the
  // other, down to 0.
  Append(s, Component(2, "_PR_SYSTEM", nullptr, "Amount", true, "first"));
  Append(s, Component(9, "_PR_SYSTEM", nullptr, "7"));
  Edit("Edits", [&](HWND dlg) {
    EXPECT_EQ(amount_->RefCnt, 2) << "the working copy counts once more";
    // Loading a component shows it.
    wintest::ChooseItem(dlg, kVsList, 0);
    EXPECT_EQ(ItemText(dlg, kVsKind), "Decimal Number");
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "Amount");
    EXPECT_EQ(ItemText(dlg, kVsComment), "first");
    EXPECT_TRUE(Enabled(dlg, kVsDelete));
    // Replace on the blank line inserts.
    wintest::ChooseItem(dlg, kVsList, 2);
    ChooseText(dlg, kVsKind, "Integer");
    wintest::TypeText(dlg, kVsPrompt, "8");
    wintest::PressButton(dlg, kVsReplace);
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), 4u);
    // Replace of the first component.
    wintest::ChooseItem(dlg, kVsList, 0);
    ChooseText(dlg, kVsKind, "Money");
    wintest::TypeText(dlg, kVsPrompt, "3");
    wintest::PressButton(dlg, kVsReplace);
    EXPECT_EQ(amount_->RefCnt, 1) << "the replaced reference released";
    // With no line selected, Delete removes nothing and Replace only adds.
    SendDlgItemMessageA(dlg, kVsList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    wintest::PressButton(dlg, kVsDelete);
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), 4u);
    wintest::TypeText(dlg, kVsPrompt, "4");
    wintest::PressButton(dlg, kVsReplace);
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), 5u);
    wintest::ChooseItem(dlg, kVsList, 1);
    wintest::PressButton(dlg, kVsDelete);
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), 4u);
    wintest::PressButton(dlg, IDOK);
  });
  std::vector<int> kinds;
  for (const SentenceComponent* c = List(s); c; c = c->Next) kinds.push_back(c->Type);
  EXPECT_EQ(kinds, (std::vector<int>{11, 9, 11}));
  EXPECT_EQ(amount_->RefCnt, 0);
}

TEST_F(EditorTest, CancelRestoresTheSentenceAndItsCounts) {
  Symbol* s = Sentence("Kept");
  Append(s, Component(2, "_PR_SYSTEM", nullptr, "Amount", true));
  // One component is added and the original one deleted, so Cancel has to undo changes in both
  // directions to come back to a count of 1.
  const int result = Edit("Kept", [&](HWND dlg) {
    Add(dlg, "Decimal Number", "Amount");
    wintest::ChooseItem(dlg, kVsList, 0);
    wintest::PressButton(dlg, kVsDelete);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ComponentCount(List(s)), 1);
  EXPECT_EQ(amount_->RefCnt, 1);
  Sentence("Fresh");
  EXPECT_EQ(Edit("Fresh", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); }), 0);
}

// Done on an emptied sentence: refused while the sentence is used (and
// nothing is freed twice when the user then cancels); else the question.
TEST_F(EditorTest, DoneOnAnEmptySentence) {
  Symbol* used = Sentence("Used");
  Append(used, Component(2, "_PR_SYSTEM", nullptr, "Amount", true));
  // The count marks the sentence as used, which rules out deletion, so Done can only refuse. Two
  // boxes are announced for the two presses of Done.
  used->RefCnt = 1;
  EXPECT_EQ(Edit("Used", [&](HWND dlg) {
              wintest::ChooseItem(dlg, kVsList, 0);
              wintest::PressButton(dlg, kVsDelete);
              const char* refused = "Can not exit from an empty Voice Sentence; also, the Voice Sentence can not be "
                                    "deleted because it is being referenced";
              wintest::ExpectBox("", refused, IDOK);
              wintest::ExpectBox("", refused, IDOK);
              wintest::PressButton(dlg, IDOK);
              EXPECT_TRUE(IsWindow(dlg));
              wintest::PressButton(dlg, IDOK);  // refused again
              wintest::PressButton(dlg, IDCANCEL);
            }),
            1);
  ASSERT_EQ(ComponentCount(List(used)), 1) << "the sentence kept its component";
  EXPECT_EQ(amount_->RefCnt, 1);
  // No longer in use, the same sentence now gets the question: No keeps the editor open, Yes
  // empties the list and releases Amount.
  used->RefCnt = 0;

  const char* question = "You must have at least one prompt; Do you wish to delete it?";
  EXPECT_EQ(Edit("Used", [&](HWND dlg) {
              wintest::ChooseItem(dlg, kVsList, 0);
              wintest::PressButton(dlg, kVsDelete);
              wintest::ExpectBox("", question, IDNO);
              wintest::PressButton(dlg, IDOK);
              EXPECT_TRUE(IsWindow(dlg));
              wintest::ExpectBox("", question, IDYES);
              wintest::PressButton(dlg, IDOK);
            }),
            0);
  // The symbol itself can still be read; the editor has dropped its components and reports 0.
  EXPECT_EQ(List(used), nullptr);
  EXPECT_EQ(amount_->RefCnt, 0);
  const std::vector<wintest::BoxSeen>& boxes = wintest::BoxesSeen();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.back().type & (MB_YESNO | MB_ICONMASK), UINT(MB_YESNO | MB_ICONQUESTION));
}

TEST_F(EditorTest, FaxItemStaysAFaxItem) {
  Symbol* fax = Sentence("FaxItem");
  // Kind 32 takes a full path, so location and part carry the same text. Media 3 is set on this
  // component alone; the one added in the editor has to take it over.
  SentenceComponent* c = Component(32, nullptr, "C:\\EDT\\cover.tif", "C:\\EDT\\cover.tif");
  c->Media = 3;
  Append(fax, c);
  Edit("FaxItem", [&](HWND dlg) {
    Add(dlg, "Full Path", "'C:\\EDT\\page2.tif");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(ComponentCount(List(fax)), 2);
  for (const SentenceComponent* x = List(fax); x; x = x->Next) EXPECT_EQ(x->Media, 3);
}

TEST_F(EditorTest, GenerateCommentByKindFromDescriptionsAndItsErrors) {
  Sentence("Comments");
  // 600 characters are more than a comment takes over: 501 arrive. The reader also has to find the
  // extension in upper case, while the editor's own files use .dsc.
  std::ofstream(dir_ + "/1500.DSC") << std::string(600, 'c');
  // 1234 has no description file and gets the generic text, while 1500 gets its file's text.
  // Prompts appear as typed, so 'greet keeps its leading quote.
  struct Case {
    const char* kind;
    const char* prompt;
    const char* db;
    std::string comment;
  } cases[] = {
      {"Recording", "1234", "USER", "<Play speech from Database \"USER\" in File \"1234\">"},
      {"Recording", "1500", "USER", std::string(501, 'c')},
      {"Text to Speech File", "'greet", "DATABASE3", "<Speak text from Database \"DATABASE3\" in File \"'greet\">"},
      {"Decimal Number", "Amount", nullptr, "<Play \"Amount\" as a Floating Point Number>"},
      {"Number, 2 Decimal", "2", nullptr, "<Play \"2\" as a Floating Point Number with 2 Decimals>"},
      {"Integer, 0 = 'No'", "1", nullptr, "<Play \"1\" as an Integer Number; (0 = 'No')>"},
      {"Weekday", "When", nullptr, "<Play Day of the Week from \"When\">"},
      {"Time", "When", nullptr, "<Play the Time from \"When\">"},
      {"Full Path", "'C:\\EDT\\none.vox", nullptr, "<Play speech from File \"'C:\\EDT\\none.vox\">"},
      {"Text to Speech", "CallerName", nullptr, "<Speak text from \"CallerName\">"},
  };
  Edit("Comments", [&](HWND dlg) {
    for (const Case& c : cases) {
      ChooseText(dlg, kVsKind, c.kind);
      if (c.db) ChooseText(dlg, kVsDatabase, c.db);
      wintest::TypeText(dlg, kVsPrompt, c.prompt);
      wintest::PressButton(dlg, kVsGenerate);
      EXPECT_EQ(ItemText(dlg, kVsComment), c.comment) << c.kind << " " << c.prompt;
    }
    ChooseText(dlg, kVsKind, "Money");
    wintest::TypeText(dlg, kVsPrompt, "");
    wintest::ExpectBox("", "Unable to generate Comment: You must completely specify the voice sentence phrase "
                           "before inserting or updating", IDOK);
    wintest::PressButton(dlg, kVsGenerate);
    wintest::PressButton(dlg, IDCANCEL);
  });
  // The user defined number is the kind less 100: 107 gives 7.
  EXPECT_EQ(GeneratedComment(107, "5", nullptr), "<Play \"5\" as user defined type 7>");
}

TEST_F(EditorTest, FilesTakesTheChosenFileAndItsDescription) {
  Sentence("Chosen");
  std::ofstream(dir_ + "/1700") << "x";
  std::ofstream(dir_ + "/1700.DSC") << "Main menu";
  std::ofstream(dir_ + "/hello.vox") << "x";
  Edit("Chosen", [&](HWND dlg) {
    wintest::ExpectDialog("DIALOG_VIEWDESC", [](HWND view) {
      wintest::ChooseItem(view, kViewDescList, symtest::ListIndexOf(view, kViewDescList, "1700"));
      wintest::PressButton(view, IDOK);
    });
    wintest::PressButton(dlg, kVsFiles);
    // A file name that is a number goes into the prompt as it is, while hello.vox below gets a
    // leading quote so that it is read as text and not as a variable's name.
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "1700");
    EXPECT_EQ(ItemText(dlg, kVsComment), "Main menu");
    wintest::ExpectDialog("DIALOG_VIEWDESC", [](HWND view) {
      wintest::ChooseItem(view, kViewDescList, symtest::ListIndexOf(view, kViewDescList, "hello.vox"));
      wintest::PressButton(view, IDOK);
    });
    wintest::PressButton(dlg, kVsFiles);
    EXPECT_EQ(ItemText(dlg, kVsPrompt), "'hello.vox");
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(EditorTest, DescriptionOfAnInsertStaysInsideTheDatabaseFolder) {
  Sentence("Outside");
  Edit("Outside", [&](HWND dlg) {
    // A recording's prompt never holds a folder; a text file's may, and its
    // description is then not written.
    wintest::ExpectBox("", "Prompt definition is invalid or does not exist", IDOK);
    Add(dlg, "Recording", "'..\\escape", "USER", "text");
    Add(dlg, "Text to Speech File", "'..\\escape", "USER", "text");
    Add(dlg, "Text to Speech File", "'sub\\inner", "USER", "text");
    EXPECT_EQ(symtest::ListBoxLines(dlg, kVsList).size(), 3u);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_FALSE(fs::exists(winpath::DriveRoot('c') + "/escape.dsc"));
  EXPECT_FALSE(fs::exists(dir_ + "/sub"));
  EXPECT_TRUE(fs::is_empty(dir_));
}
