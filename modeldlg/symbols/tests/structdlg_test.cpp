// The structure dialogs driven through the scripted answers: structures
// defined, nested, edited, renamed and deleted only while unused.
#include "sentence_fixture.h"
#include "dialog_util.h"

#include <modeldlg/resizedlg.h>
#include <modeldlg/structdef.h>
#include <modeldlg/structdlg.h>

#include <kxmodel/clipboard.h>

using symtest::ItemText;
using symtest::ListBoxLines;

namespace {

// Selects a line by its exact text. The start index -1 searches the whole list, and a text that
// isn't there gives a negative result. The assertion then leaves only this helper, and the caller
// carries on.
void ChooseLine(HWND dlg, int id, const std::string& text) {
  const LRESULT i = SendDlgItemMessageA(dlg, id, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_GE(i, 0) << text;
  wintest::ChooseItem(dlg, id, static_cast<int>(i));
}

// A field added after the selected one (or as the first).
void AddField(HWND dlg, const char* name, const char* type, const char* size = nullptr) {
  ChooseLine(dlg, kFieldTypes, type);
  if (size) wintest::TypeText(dlg, kFieldSize, size);
  wintest::TypeText(dlg, kFieldName, name);
  wintest::PressButton(dlg, kFieldAddAfter);
}

// Dialogs here run to their end inside the call that opens them, so a test queues its answers
// first: a function that fills in a dialog, or the expected text and reply of a message box.
// Nested dialogs are queued from within the outer one's function, just before the button that
// opens them is pressed.
class StructDialogTest : public symtest::SentenceTest {
 protected:
  void SetUp() override {
    symtest::SentenceTest::SetUp();
    wintest::ResetDialogs();
  }
  void TearDown() override {
    // Reports answers that were queued but not used, so a dialog or message that failed to appear
    // fails the test.
    EXPECT_EQ(wintest::VerifyDialogs(), "");
    if (ModelClipboard()) ModelClipboard()->Empty();
    // The base class comes last because it frees the sentences of the program the test worked on.
    symtest::SentenceTest::TearDown();
  }
  // Execute returns only when the structure dialog closes, so every fill function must end by
  // pressing a closing button.
  void Run(const wintest::DialogFiller& fill) {
    wintest::ExpectDialog("DIALOG_STRUCTEDIT", fill);
    TStructEdit dlg(nullptr, "DIALOG_STRUCTEDIT");
    dlg.Execute();
  }
  static void ExpectName(const char* name) {
    // The name is captured by value because the function runs later, when this call has already
    // returned.
    wintest::ExpectDialog("DIALOG_STRUCTNAME", [=](HWND d) {
      wintest::TypeText(d, kStructNameEdit, name);
      wintest::PressButton(d, IDOK);
    });
  }
  StructDef* Def(const char* name) { return P()->FindStructDefByName(name); }
  // Gives each field as name:type:size in list order, for example "Street:6:40". An unknown
  // structure gives an empty list, the same as one without fields.
  std::vector<std::string> Members(const char* name) {
    std::vector<std::string> out;
    if (StructDef* d = Def(name))
      for (StructMember* m = d->FstMem; m; m = m->Next)
        out.push_back(std::string(m->Name) + ":" + std::to_string(m->Type) + ":" + std::to_string(m->Size));
    return out;
  }
};

}  // namespace

// Adding a structure asks for its name first and then opens the field dialog, so both answers are
// queued before the button is pressed.
TEST_F(StructDialogTest, DefineNestedStructuresWithFieldsOfEveryKind) {
  Run([&](HWND dlg) {
    ExpectName("Address");
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      AddField(f, "Street", "*STRING", "40");
      AddField(f, "Zip", "integer");
      wintest::PressButton(f, IDOK);
    });
    wintest::PressButton(dlg, kStructAdd);
    ExpectName("Account");
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      char caption[80] = {};
      GetWindowTextA(f, caption, sizeof caption);
      EXPECT_STREQ(caption, "Edit Structure Fields / Account");
      const char* types[] = {"boolean", "character", "smallinteger", "integer", "smallnumber",
                             "*NUMBER", "datenumber", "datestring", "ToneParms", "Address"};
      int i = 0;
      for (const char* t : types) {
        // The counter also moves on for the skipped type. The loop thus adds f0 to f8, nine
        // fields, and Note makes the ten that are checked below.
        const std::string name = "f" + std::to_string(i++);
        if (std::string(t) == "Address") continue;  // user structures are not offered as field types
        AddField(f, name.c_str(), t);
      }
      AddField(f, "Note", "*STRING", "1000");
      symtest::SaveShot(f, "structure_fields_dialog");
      wintest::PressButton(f, IDOK);
    });
    wintest::PressButton(dlg, kStructAdd);
    // The list is sorted by name: Account comes first although Address was made before it.
    EXPECT_EQ(ListBoxLines(dlg, kStructList), (std::vector<std::string>{"Account", "Address"}));
    symtest::SaveShot(dlg, "structure_dialog");
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(Members("Address"), (std::vector<std::string>{"Street:6:40", "Zip:3:1"}));
  const std::vector<std::string> account = Members("Account");
  ASSERT_EQ(account.size(), 10u);
  EXPECT_EQ(account.front(), "f0:53:1");
  EXPECT_EQ(account.back(), "Note:6:1000");
  // A string takes its declared size and an integer 4 bytes, whatever its size of 1 says.
  EXPECT_EQ(StructDefTotalSize(Def("Address")), 40 + 4);
}

// Cancel drops a new structure even when it already has a field. OK without fields asks whether to
// delete it: No returns to the open dialog, and Yes closes it and drops the structure.
TEST_F(StructDialogTest, StructuresWithoutFieldsAreNotKept) {
  Run([&](HWND dlg) {
    ExpectName("Escaped");
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      AddField(f, "One", "integer");
      wintest::PressButton(f, IDCANCEL);
    });
    wintest::PressButton(dlg, kStructAdd);
    ExpectName("Empty");
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      const char* q = "You can not have a structure which has no fields. Do you want to delete: Empty ?";
      wintest::ExpectBox("", q, IDNO);
      wintest::PressButton(f, IDOK);
      // The answer No must leave the dialog open, since the second OK below is pressed in the same
      // window.
      EXPECT_TRUE(IsWindow(f));
      wintest::ExpectBox("", q, IDYES);
      wintest::PressButton(f, IDOK);
    });
    wintest::PressButton(dlg, kStructAdd);
    EXPECT_TRUE(ListBoxLines(dlg, kStructList).empty());
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_EQ(Def("Escaped"), nullptr);
  EXPECT_EQ(Def("Empty"), nullptr);
}

TEST_F(StructDialogTest, FieldInputIsChecked) {
  // Made directly in the program, so the test enters the field dialog through Edit instead of Add.
  StructDef* def = CreateStructDef("Checked", 0, 0, P());
  ASSERT_NE(def, nullptr);
  Run([&](HWND dlg) {
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      // Each input breaks one rule and must leave the field list empty. String sizes just outside
      // 2 and 1000 are refused, as is one that isn't a number. The last name has 30 characters,
      // while the one of 29 further down is accepted.
      struct Case {
        const char* name;
        const char* type;
        const char* size;
        const char* message;
      } cases[] = {
          {"Short", "*STRING", "1", "Size is not within the acceptable range (2 - 1000)"},
          {"Long", "*STRING", "1001", "Size is not within the acceptable range (2 - 1000)"},
          {"Text", "*STRING", "abc", "Size is not within the acceptable range (2 - 1000)"},
          {"Bad-Name", "integer", nullptr, "Structure member name contains invalid characters"},
          {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "integer", nullptr,
           "The size for the structure member name is too large; <= 14"},
      };
      for (const Case& c : cases) {
        wintest::ExpectBox("", c.message, IDOK);
        AddField(f, c.name, c.type, c.size);
        EXPECT_TRUE(symtest::ListBoxLines(f, kFieldList).empty()) << c.name;
      }
      // Both ends of the size range are valid.
      AddField(f, "Two", "*STRING", "2");
      AddField(f, "Thousand", "*STRING", "1000");
      AddField(f, "ABCDEFGHIJKLMNOPQRSTUVWXYZABC", "integer");  // 29 characters
      wintest::ExpectBox("", "The structure member name is in use", IDOK);
      // The name alone decides, so a second "Two" is refused although its type differs.
      AddField(f, "Two", "integer");
      // The type list doesn't have to offer this type. The refusal is tested only when the search
      // finds it.
      if (SendDlgItemMessageA(f, kFieldTypes, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>("VSentenceVar")) >= 0) {
        wintest::ExpectBox("", "Voice sentence variables are not yet supported in structures", IDOK);
        AddField(f, "Voice", "VSentenceVar");
      }
      wintest::PressButton(f, IDOK);
    });
    wintest::ChooseItem(dlg, kStructList, 0);
    wintest::PressButton(dlg, kStructEditButton);
    wintest::PressButton(dlg, IDOK);
  });
  // Two, Thousand and the 29-character name. None of the refused fields got in.
  EXPECT_EQ(Members("Checked").size(), 3u);
}

// Adding fields changes the size of a structure, so the values of its variables are allocated anew
// and zeroed. One variable has a value and one has none, to cover both.
TEST_F(StructDialogTest, EditingWarnsOnceAndResizesTheValuesOfItsVariables) {
  StructDef* def = CreateStructDef("Pair", 0, 0, P());
  AddStructMember(def, "A", TYPE_INTEGER, 1);
  Symbol* with = nullptr;
  ASSERT_EQ(P()->CreateSymbol(with, "WithValue", def->TypeNum, 1, 1, 0, 0, 0, 0), 0);
  with->ArraySize = 3;
  // Three array elements of one 4-byte integer each. The 7 in the first byte would show up below
  // if old contents were kept.
  with->Variable = std::calloc(4 * 3, 1);
  static_cast<unsigned char*>(with->Variable)[0] = 7;
  Symbol* without = nullptr;
  ASSERT_EQ(P()->CreateSymbol(without, "NoValue", def->TypeNum, 1, 1, 0, 0, 0, 0), 0);
  Run([&](HWND dlg) {
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      const char* warning = "Warning: editing this structure will erase any setup information for variables of "
                            "this type; Choose YES to cancel the operation";
      // In this message Yes means stop, so the first attempt must leave the single field A.
      wintest::ExpectBox("", warning, IDYES);
      AddField(f, "B", "*NUMBER");
      EXPECT_EQ(symtest::ListBoxLines(f, kFieldList).size(), 1u) << "Yes cancels";
      wintest::ExpectBox("", warning, IDNO);
      AddField(f, "B", "*NUMBER");
      // No message is queued for this field: after one No, the dialog doesn't ask again while it
      // stays open.
      AddField(f, "C", "*STRING", "10");
      EXPECT_EQ(symtest::ListBoxLines(f, kFieldList).size(), 3u) << "asked once";
      wintest::PressButton(f, IDOK);
    });
    wintest::ChooseItem(dlg, kStructList, 0);
    wintest::PressButton(dlg, kStructEditButton);
    wintest::PressButton(dlg, IDOK);
  });
  const int total = StructDefTotalSize(def);
  // An integer, a number and a string of 10 make 22 bytes, so the loop below reads 66 bytes for
  // the three elements.
  EXPECT_EQ(total, 4 + 8 + 10);
  ASSERT_NE(with->Variable, nullptr);
  const auto* v = static_cast<const unsigned char*>(with->Variable);
  for (int i = 0; i < total * 3; ++i) ASSERT_EQ(v[i], 0) << i;
  // A variable without a value isn't given one by the resize.
  EXPECT_EQ(without->Variable, nullptr);
}

// Typed is in use through a variable and Inner through a field of Outer. Both are refused with the
// same message, while Spare has no user and can go.
TEST_F(StructDialogTest, StructuresAreDeletedOnlyWhenUnused) {
  StructDef* inner = CreateStructDef("Inner", 0, 0, P());
  AddStructMember(inner, "X", TYPE_INTEGER, 1);
  StructDef* outer = CreateStructDef("Outer", 0, 0, P());
  AddStructMember(outer, "In", inner->TypeNum, 1);
  StructDef* typed = CreateStructDef("Typed", 0, 0, P());
  AddStructMember(typed, "Y", TYPE_INTEGER, 1);
  Symbol* var = nullptr;
  ASSERT_EQ(P()->CreateSymbol(var, "TypedVar", typed->TypeNum, 1, 1, 0, 0, 0, 0), 0);
  StructDef* spare = CreateStructDef("Spare", 0, 0, P());
  AddStructMember(spare, "Z", TYPE_INTEGER, 1);
  const char* refused = "This structure definition can not be deleted or edited because there are variables of this type";
  Run([&](HWND dlg) {
    for (const char* name : {"Typed", "Inner"}) {
      ChooseLine(dlg, kStructList, name);
      wintest::ExpectBox("", refused, IDOK);
      wintest::PressButton(dlg, kStructDelete);
    }
    ChooseLine(dlg, kStructList, "Spare");
    // Cancel keeps the structure selected and in place, so the next press asks about Spare again.
    wintest::ExpectBox("", "Delete Spare ?", IDCANCEL);
    wintest::PressButton(dlg, kStructDelete);
    wintest::ExpectBox("", "Delete Spare ?", IDOK);
    wintest::PressButton(dlg, kStructDelete);
    EXPECT_EQ(ListBoxLines(dlg, kStructList), (std::vector<std::string>{"Inner", "Outer", "Typed"}));
    // Index -1 clears the selection, which leads to the message asking for one.
    SendDlgItemMessageA(dlg, kStructList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    wintest::ExpectBox("", "You must select a structure definition before performing this operation", IDOK);
    wintest::PressButton(dlg, kStructDelete);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_NE(Def("Inner"), nullptr);
  EXPECT_NE(Def("Typed"), nullptr);
  EXPECT_EQ(Def("Spare"), nullptr);
}

TEST_F(StructDialogTest, RenameAndClipboardMessages) {
  StructDef* def = CreateStructDef("OldName", 0, 0, P());
  AddStructMember(def, "X", TYPE_INTEGER, 1);
  // Makes sure the first paste below meets an empty clipboard, whatever was copied earlier.
  ModelClipboard()->Empty();
  Run([&](HWND dlg) {
    wintest::ChooseItem(dlg, kStructList, 0);
    wintest::ExpectDialog("DIALOG_STRUCTNAME", [](HWND d) {
      char caption[64] = {};
      GetWindowTextA(d, caption, sizeof caption);
      EXPECT_STREQ(caption, "Renaming OldName.");
      // The name in use is refused, even though it is the structure's own, and the dialog stays
      // open. The second OK in the same window then takes NewName.
      wintest::ExpectBox("", "A structure with this name already exists", IDOK);
      wintest::TypeText(d, kStructNameEdit, "OldName");
      wintest::PressButton(d, IDOK);
      wintest::TypeText(d, kStructNameEdit, "NewName");
      wintest::PressButton(d, IDOK);
    });
    wintest::PressButton(dlg, kStructRename);
    EXPECT_EQ(ListBoxLines(dlg, kStructList), (std::vector<std::string>{"NewName"}));
    wintest::ExpectBox("Error", "The Clipboard Is Empty!", IDOK);
    wintest::PressButton(dlg, kStructPaste);
    Var("Plain", TYPE_INTEGER);
    ModelClipboard()->ClipType = 4;
    // Puts a plain variable into the clipboard's own program, so it is no longer empty but doesn't
    // hold a structure either. That leads to the second message.
    ModelClipboard()->CopySymbol(Find("Plain", TYPE_INTEGER), "Plain", P(), ModelClipboard()->Program(), 0);
    wintest::ExpectBox("Error", "The Last Cut/Copy Operation Was Not A Structure Defn!", IDOK);
    wintest::PressButton(dlg, kStructPaste);
    wintest::PressButton(dlg, IDOK);
  });
  EXPECT_NE(Def("NewName"), nullptr);
}

// The editing warning comes before the check of the field's type, so choosing the integer field
// brings up both messages in that order. The later resize of the string field needs no further
// warning.
TEST_F(StructDialogTest, StringMembersAreResizedWithinTheirRange) {
  StructDef* def = CreateStructDef("Sized", 0, 0, P());
  AddStructMember(def, "Text", TYPE_STRING, 10);
  AddStructMember(def, "Count", TYPE_INTEGER, 1);
  Run([&](HWND dlg) {
    wintest::ExpectDialog("DIALOG_STRUCT", [](HWND f) {
      ChooseLine(f, kFieldList, symtest::ListBoxLines(f, kFieldList)[1]);
      wintest::ExpectBox("", "", IDNO);  // the editing warning, once
      wintest::ExpectBox("", "Only String Members Can Be Resized", IDOK);
      wintest::PressButton(f, kFieldResize);
      ChooseLine(f, kFieldList, symtest::ListBoxLines(f, kFieldList)[0]);
      wintest::ExpectDialog("DIALOG_RESIZE", [](HWND r) {
        // The resize dialog starts from the field's present size.
        EXPECT_EQ(ItemText(r, kResizeOldSize), "10");
        // 1001 is one above the limit. The dialog stays open after the message, and 25 is then
        // entered in the same window.
        wintest::ExpectBox("", "Size is not within the acceptable range (2 - 1000)", IDOK);
        wintest::TypeText(r, kResizeNewSize, "1001");
        wintest::PressButton(r, IDOK);
        wintest::TypeText(r, kResizeNewSize, "25");
        wintest::PressButton(r, IDOK);
      });
      wintest::PressButton(f, kFieldResize);
      wintest::PressButton(f, IDOK);
    });
    wintest::ChooseItem(dlg, kStructList, 0);
    wintest::PressButton(dlg, kStructEditButton);
    wintest::PressButton(dlg, IDOK);
  });
  // The accepted size is written to the same definition, so the pointer from before the dialog
  // still shows it.
  EXPECT_EQ(def->FstMem->Size, 25);
}
