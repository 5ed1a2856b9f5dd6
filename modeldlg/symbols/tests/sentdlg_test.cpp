// The Define Voice Sentence dialog and the sentence name dialog, driven
// through the scripted answers.
#include "sentence_fixture.h"
#include "dialog_util.h"


#include <modeldlg/pageiface.h>
#include <modeldlg/sentdlg.h>
#include <modeldlg/sentedit.h>

#include <kxmodel/clipboard.h>

using symtest::Enabled;
using symtest::ItemText;
using symtest::ListBoxLines;

namespace {
// Exercises the sentence list dialog together with the name dialog and the editor it opens.
// Selected reads the marked list line, or gives an empty string when none is marked. Run plays the
// form that opens TSent: it passes a current sentence in and returns the one the dialog leaves
// there. A test's filler acts while the dialog is open, and a box or nested dialog has to be
// announced before the button that raises it is pressed. TearDown then checks that the script was
// used up.
std::string Selected(HWND dlg) {
  const LRESULT sel = SendDlgItemMessageA(dlg, kSentList, LB_GETCURSEL, 0, 0);
  if (sel < 0) return {};
  char line[256] = {};
  SendDlgItemMessageA(dlg, kSentList, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(line));
  return line;
}
}  // namespace

namespace {

class SentDialogTest : public symtest::SentenceTest {
 protected:
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    // The clipboard is reached through a global function and outlives a test, so a symbol copied
    // by one test must not be found by the next.
    if (ModelClipboard()) ModelClipboard()->Empty();
    for (int kind : {TYPE_DIREZEDEVO, TYPE_VERIFICATIONBLOCK})
      VisitPostOrder(P()->Trees[kind], [](Symbol* s) { ReleasePageInterface(s); });
    symtest::SentenceTest::TearDown();
  }
  Symbol* Page(const char* name) {
    Symbol* s = Find(name, TYPE_DIREZEDEVO);
    // An existing page is reused, so a test may call Page and then OnPage with the same name.
    if (!s) {
      EXPECT_EQ(P()->CreateSymbol(s, name, TYPE_DIREZEDEVO, 1, 1, 0, 0, 0, 0), 0) << name;
    }
    return s;
  }
  void OnPage(const char* name) { P()->SetCurrentPage(Page(name)); }
  // Runs TSent for a caller whose current sentence is current; the caller's
  // sentence afterwards.
  Symbol* Run(Symbol* current, const wintest::DialogFiller& fill, int no_pick = 0) {
    TGenericForm caller(nullptr, "FAKE");
    caller.PickedRef.Sym = current;
    caller.NoSelectionNeeded = no_pick;
    wintest::ExpectDialog("VS_VS1", fill);
    TSent dlg(nullptr, "VS_VS1", &caller);
    dlg.Execute();
    Symbol* s = caller.PickedRef.Sym;
    // The symbol belongs to the program, so the caller lets go of it before it is destroyed at the
    // end of this function.
    caller.PickedRef.Sym = nullptr;
    return s;
  }
  // Fills TSentName when it comes.
  // refused: Done is expected to keep the dialog open; Cancel then.
  static void ExpectName(const char* name, int scope_button, bool refused = false) {
    // Captures by value, because the filler runs after ExpectName has returned. Only the pointer
    // to the name is copied, so pass a string that lives on, such as a literal.
    wintest::ExpectDialog("DIALOG_SENTNAME", [=](HWND d) {
      if (scope_button) wintest::PressButton(d, scope_button);
      wintest::TypeText(d, kSentNameEdit, name);
      wintest::PressButton(d, IDOK);
      if (refused) wintest::PressButton(d, IDCANCEL);
    });
  }
  Symbol* WithComment(const char* name, const char* comment) {
    Symbol* s = Sentence(name);
    Append(s, Component(0, "_PR_SYSTEM", nullptr, "1", false, comment));
    return s;
  }
};

}  // namespace

TEST_F(SentDialogTest, PagesShowTheirOwnSentencesAndNewLocalSentencesGetThePrefix) {
  OnPage("Main");
  WithComment("Global1", "one");
  Symbol* mine = nullptr;
  std::vector<std::string> lines;
  Run(nullptr, [&](HWND dlg) {
    wintest::ExpectDialog("DIALOG_SENTNAME", [](HWND d) {
      EXPECT_TRUE(Enabled(d, kSentGlobal));
      EXPECT_FALSE(Enabled(d, kSentLocal)) << "only global sentences on Main";
      EXPECT_FALSE(Enabled(d, kSentParameter));
      wintest::PressButton(d, IDCANCEL);
    });
    wintest::PressButton(dlg, kSentAdd);
    lines = ListBoxLines(dlg, kSentList);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"Global1"}));

  OnPage("Sales");
  Run(nullptr, [&](HWND dlg) {
    // One press of Add leads through the name dialog and then the editor, so both are announced
    // first. The leading quote in the prompt marks literal text, not a variable's name.
    ExpectName("Hello", kSentLocal);
    wintest::ExpectDialog("VS_VS2", [](HWND ed) {
      symtest::ChooseText(ed, kVsKind, "Text to Speech");
      wintest::TypeText(ed, kVsPrompt, "'Hello caller");
      wintest::PressButton(ed, kVsInsert);
      wintest::PressButton(ed, IDOK);
    });
    wintest::PressButton(dlg, kSentAdd);
    lines = ListBoxLines(dlg, kSentList);
    EXPECT_EQ(Selected(dlg), "Sales$Hello");
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"Global1", "Sales$Hello"}));
  mine = Find("Sales$Hello", TYPE_VOICESENTENCE);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Scope, 1);
  EXPECT_EQ(ComponentCount(List(mine)), 1);

  // On another page Sales$Hello is hidden while the global sentence stays listed.
  OnPage("Orders");
  Run(nullptr, [&](HWND dlg) {
    lines = ListBoxLines(dlg, kSentList);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"Global1"}));
}

TEST_F(SentDialogTest, AddThenCancelInTheEditorRemovesTheNewSentence) {
  OnPage("Main");
  Run(nullptr, [&](HWND dlg) {
    ExpectName("Brief", 0);
    // VS2 is given only a name, so the sentence must already exist when the editor opens.
    // Cancelling while it is still empty has to take it away again, from the list and from the
    // program.
    wintest::ExpectDialog("VS_VS2", [](HWND ed) { wintest::PressButton(ed, IDCANCEL); });
    wintest::PressButton(dlg, kSentAdd);
    EXPECT_TRUE(ListBoxLines(dlg, kSentList).empty());
    EXPECT_FALSE(Enabled(dlg, kSentEdit));
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(Find("Brief", TYPE_VOICESENTENCE), nullptr);
}

TEST_F(SentDialogTest, DeleteRefusesUsedSentencesAndAsksFirst) {
  OnPage("Main");
  Symbol* used = WithComment("Used", "x");
  // A count above zero stands for a use elsewhere in the program: Delete then refuses outright,
  // without the question Spare gets. It is put back to 0 at the end, since no block really refers
  // to the sentence.
  used->RefCnt = 1;
  WithComment("Spare", "y");
  Run(used, [&](HWND dlg) {
    EXPECT_EQ(Selected(dlg), "Used");
    wintest::ExpectBox("", "Can not delete this Voice Sentence because it is in use", IDOK);
    wintest::PressButton(dlg, kSentDelete);
    EXPECT_EQ(ListBoxLines(dlg, kSentList).size(), 2u);
    wintest::ChooseItem(dlg, kSentList, symtest::ListIndexOf(dlg, kSentList, "Spare"));
    wintest::ExpectBox("", "Delete Spare ?", IDCANCEL);
    wintest::PressButton(dlg, kSentDelete);
    EXPECT_EQ(ListBoxLines(dlg, kSentList).size(), 2u);
    wintest::ExpectBox("", "Delete Spare ?", IDOK);
    wintest::PressButton(dlg, kSentDelete);
    EXPECT_EQ(ListBoxLines(dlg, kSentList), (std::vector<std::string>{"Used"}));
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(Find("Spare", TYPE_VOICESENTENCE), nullptr);
  EXPECT_NE(Find("Used", TYPE_VOICESENTENCE), nullptr);
  used->RefCnt = 0;
}

TEST_F(SentDialogTest, ParameterSentencesUseThePageInterfaceUpToTen) {
  Symbol* page = Page("Calc");
  OnPage("Calc");
  PageInterfaceCursor c;
  InitPageInterface(&c, page);
  // Nine integer parameters leave room for one more, because the limit of ten counts variables and
  // sentences together. Tenth fits, Eleventh is refused.
  for (int i = 0; i < 9; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "v%d", i);
    ASSERT_EQ(AddPageInterfaceRow(&c, name, TYPE_INTEGER, 0, 0), 0);
  }
  std::vector<std::string> lines;
  Run(nullptr, [&](HWND dlg) {
    // No editor is announced here: a parameter sentence gets a row in the page interface, and its
    // comments stay empty.
    ExpectName("Tenth", kSentParameter);
    wintest::PressButton(dlg, kSentAdd);
    EXPECT_EQ(Selected(dlg), "Calc$Tenth\t[Parameter]");
    EXPECT_EQ(ItemText(dlg, kSentComments), "");
    // This box appears inside the name dialog announced after it. Boxes and dialogs are matched
    // separately, so the order matters only within each kind.
    wintest::ExpectBox("", "A maximum of 10 variables and voice sentences may be set on DirezEdevo call", IDOK);
    ExpectName("Eleventh", kSentParameter, true);
    wintest::PressButton(dlg, kSentAdd);
    lines = ListBoxLines(dlg, kSentList);
    // The parameter cannot be edited; deleting it removes its row.
    wintest::ChooseItem(dlg, kSentList, symtest::ListIndexOf(dlg, kSentList, "Calc$Tenth"));
    wintest::ExpectBox("", "You can not set up this structure or symbol type", IDOK);
    wintest::PressButton(dlg, kSentEdit);
    wintest::ExpectBox("", "Delete Calc$Tenth ?", IDOK);
    wintest::PressButton(dlg, kSentDelete);
    wintest::PressButton(dlg, IDCANCEL);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"Calc$Tenth\t[Parameter]"}));
  // Opened again, since the dialog changed the rows without c. The nine integers remain and
  // Tenth's row is gone.
  InitPageInterface(&c, page);
  EXPECT_EQ(CountPageParameters(&c), 9);
  EXPECT_EQ(FindPageInterfaceRow(&c, "Tenth"), -1);
  EXPECT_EQ(Find("Calc$Eleventh", TYPE_VOICESENTENCE), nullptr);
}

TEST_F(SentDialogTest, RenameChecksTheNameAndKeepsTheSentence) {
  OnPage("Main");
  Symbol* s = WithComment("Greeting", "hi");
  Run(s, [&](HWND dlg) {
    wintest::ExpectBox("", "The specified name is either invalid or currently in use.", IDOK);
    wintest::ExpectDialog("DIALOG_SENTNAME", [](HWND d) {
      char caption[64] = {};
      GetWindowTextA(d, caption, sizeof caption);
      EXPECT_STREQ(caption, "Renaming Greeting.");
      EXPECT_EQ(ItemText(d, kSentNameEdit), "Greeting");
      EXPECT_FALSE(Enabled(d, kSentGlobal));
      // Done with the name unchanged counts as a clash with the sentence itself, so the dialog
      // stays open until a free name is typed.
      wintest::PressButton(d, IDOK);  // its own name is in use
      EXPECT_TRUE(IsWindow(d));
      wintest::TypeText(d, kSentNameEdit, "Welcome");
      wintest::PressButton(d, IDOK);
    });
    wintest::PressButton(dlg, kSentRename);
    EXPECT_EQ(ListBoxLines(dlg, kSentList), (std::vector<std::string>{"Welcome"}));
    wintest::PressButton(dlg, IDOK);
  });
  // The same symbol carries the new name, so pointers to it stay valid and its component is kept.
  EXPECT_STREQ(s->Name, "Welcome");
  EXPECT_EQ(ComponentCount(List(s)), 1);
}

TEST_F(SentDialogTest, SearchFindsCommentsWithoutRegardToCase) {
  OnPage("Main");
  WithComment("Alpha", "PLEASE HOLD");
  WithComment("Beta", "goodbye");
  Symbol* chosen = Run(nullptr, [&](HWND dlg) {
    wintest::TypeText(dlg, kSentSearchText, "hold");
    // Search narrows the list to the match and selects it, so Done returns Alpha with no click in
    // the list.
    wintest::PressButton(dlg, kSentSearch);
    EXPECT_EQ(ListBoxLines(dlg, kSentList), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(ItemText(dlg, kSentComments), "PLEASE HOLD\r\n");
    wintest::PressButton(dlg, IDOK);
  });
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->Name, "Alpha");
}

TEST_F(SentDialogTest, DoneNeedsASelectionUnlessNoPick) {
  OnPage("Main");
  EXPECT_EQ(Run(nullptr,
                [&](HWND dlg) {
                  wintest::ExpectBox("", "No Voice Sentence selected", IDOK);
                  wintest::PressButton(dlg, IDOK);
                  EXPECT_TRUE(IsWindow(dlg));
                  wintest::PressButton(dlg, IDCANCEL);
                }),
            nullptr);
  // With NoSelectionNeeded set, Done closes without a box and the caller's sentence stays null.
  EXPECT_EQ(Run(nullptr, [&](HWND dlg) { wintest::PressButton(dlg, IDOK); }, 1), nullptr);
}

TEST_F(SentDialogTest, PasteNeedsSentencesOnTheClipboard) {
  OnPage("Main");
  ASSERT_NE(ModelClipboard(), nullptr);
  ModelClipboard()->Empty();
  Run(nullptr, [&](HWND dlg) {
    wintest::ExpectBox("Error", "The Clipboard Is Empty!", IDOK);
    wintest::PressButton(dlg, kSentPaste);
    Var("Copied", TYPE_INTEGER);
    // An integer variable goes on the clipboard so that it is no longer empty, and the second
    // refusal must come from the kind of its content.
    ModelClipboard()->ClipType = 4;
    ModelClipboard()->CopySymbol(Find("Copied", TYPE_INTEGER), "Copied", P(), ModelClipboard()->Program(), 0);
    wintest::ExpectBox("Error", "The Last Cut/Copy Operation Was Not A Voice Sentence!", IDOK);
    wintest::PressButton(dlg, kSentPaste);
    wintest::ExpectBox("", "Select the voice sentences you wish to copy.", IDOK);
    wintest::PressButton(dlg, kSentCopy);
    wintest::PressButton(dlg, IDCANCEL);
  });
}

TEST_F(SentDialogTest, CommentsShowPerComponentAndTooLargeOnes) {
  Symbol* s = Sentence("Long");
  Append(s, Component(0, "_PR_SYSTEM", nullptr, "1", false, "first"));
  Append(s, Component(0, "_PR_SYSTEM", nullptr, "2"));
  Append(s, Component(0, "_PR_SYSTEM", nullptr, "3", false, "third"));
  // A component adds its comment and a line end even when it has no comment, so the second one
  // leaves a blank line and the lines stay in step with the components.
  EXPECT_EQ(SentenceCommentsText(s), "first\r\n\r\nthird\r\n");
  Symbol* big = Sentence("Big");
  // 4 x 20000 = 80000 characters are too many to display, and the notice then replaces the whole
  // text, not just the excess.
  const std::string chunk(20000, 'x');
  for (int i = 0; i < 4; ++i) Append(big, Component(0, "_PR_SYSTEM", nullptr, "1", false, chunk.c_str()));
  EXPECT_EQ(SentenceCommentsText(big), "Comment is Too Large to Display");
  EXPECT_EQ(SentenceCommentsText(Sentence("Empty")), "");
}

TEST_F(SentDialogTest, PickExportReturnsTheChosenSentenceOrTheNamedOneAfterCancel) {
  OnPage("Main");
  Symbol* a = WithComment("Aa", "x");
  Symbol* b = WithComment("Bb", "y");
  wintest::ExpectDialog("VS_VS1", [](HWND dlg) {
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Voice Sentence / ( Aa )");
    EXPECT_EQ(Selected(dlg), "Aa");
    wintest::ChooseItem(dlg, kSentList, 1);
    wintest::PressButton(dlg, IDOK);
  });
  // Done returns the picked symbol. After Cancel the call falls back to the sentence it was given
  // by name, and to nullptr when that name is unknown.
  EXPECT_EQ(qrbPickVoiceSentence(nullptr, "Aa"), b);
  wintest::ExpectDialog("VS_VS1", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(qrbPickVoiceSentence(nullptr, "Aa"), a);
  wintest::ExpectDialog("VS_VS1", [](HWND dlg) { wintest::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(qrbPickVoiceSentence(nullptr, "Nobody"), nullptr);
}
