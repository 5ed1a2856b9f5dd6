// Every soft dialog and property sheet of the designer opens from its
// definition over a record of its type, shows the record, and keeps an edit
// on OK and drops it on Cancel.
#include "dlgsupport.h"

#include <win/controls.h>

#include <map>
#include <set>

namespace softtest {
namespace {

// An item of a page that a user can change: an edit bound to a text or
// number field, or a check box.
struct Target {
  // The id of the control to change. Zero means no target was found, and ExpectKept then returns
  // without checking anything.
  int item = 0;
  WORD field = 0;
  bool check = false;
  // The record's value before the change, as text. For a check box it is the stored number in
  // decimal, so an unset one normally gives "0".
  std::string before;
};

// Walks the definition's data links in order and fills `t` with the first control a user could
// change, checking on the way that it shows the record's value. With `checks` false it takes only
// writable edits, with true only check boxes. When it returns false, `t` is left as it was.
bool FindTarget(HWND page, WORD dialogID, KXSoftRec* rec, Target& t, bool checks) {
  KXSoftDlgDef* def = KXSoftDlgDef::Create(dialogID);
  // Releases the definition on each way out of the function, including the two returns inside the
  // loop.
  struct Release {
    KXSoftDlgDef* d;
    ~Release() { KXReleaseDef(d); }
  } release{def};
  KXMultiLineStatement* links = def->GetDataLinkSection();
  for (int i = 0; links != nullptr && i < links->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* link = links->GetStatement(LIST_CORE, i);
    // A data link holds the control id as its first fixed parameter and the record field as its
    // second.
    WORD item = link->GetFixedParam(0), field = link->GetFixedParam(1);
    HWND h = GetDlgItem(page, item);
    // This reads the control's own WS_VISIBLE bit. IsWindowVisible would also ask whether all its
    // parents are visible, which is a different question.
    if (h == nullptr || !IsWindowEnabled(h) || !(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE)) continue;
    // Stays null for a control that has a data link but no statement of its own; the tests below
    // then treat it as an ordinary control.
    KXStatement* ctl = def->GetSoftControlSection() ? def->FindControlStatement(item) : nullptr;
    // A group's link stands for several buttons, so there is no single control to type into or
    // click. PressEveryRadio deals with the radio groups.
    if (ctl != nullptr && ctl->GetType() == ST_GROUPCTRL) continue;
    WORD type = rec->GetFieldType(field);
    // The three field types are those for which the typed "7" is a valid value that reads back as
    // the same text.
    if (!checks && CompareClassName(h, "edit") == 0 && !(GetWindowLongA(h, GWL_STYLE) & ES_READONLY) &&
        (type == NT_TEXT || type == NT_INT16 || type == NT_INT32)) {
      std::string shown = static_cast<const char*>(KXFieldValue(field, rec).GetText());
      // Both bits of 0x8002 have to be set, hence the comparison with the mask itself. A control
      // with that style is expected to be empty when its field holds 0.
      if (ctl != nullptr && (ctl->GetStyle() & 0x8002) == 0x8002 && shown == "0") shown.clear();
      EXPECT_EQ(Text(h), shown) << "item " << item << " shows field " << field;
      // The old value is read from the record again because `shown` may have been cleared: a field
      // of 0 shown as an empty edit must still compare as "0" after Cancel.
      t = {item, field, false, static_cast<const char*>(KXFieldValue(field, rec).GetText())};
      return true;
    }
    if (checks && CompareClassName(h, "button") == 0 && (GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
      // Compares truth values, so a field holding any number other than 0 counts as checked.
      EXPECT_EQ(SendMessageA(h, BM_GETCHECK, 0, 0) != 0, KXFieldValue(field, rec).GetInt16() != 0)
          << "item " << item << " shows field " << field;
      t = {item, field, true, std::to_string(KXFieldValue(field, rec).GetInt16())};
      return true;
    }
  }
  return false;
}

// Makes the one edit of a run. ExpectKept relies on "7" being the whole text of the edit
// afterwards, not an addition to the old text.
void Change(HWND page, const Target& t) {
  if (t.check)
    wintest::PressButton(page, t.item);
  else
    wintest::TypeText(page, t.item, "7");
}

// Runs after the dialog has closed and looks only at the record, so it tells whether the edit
// travelled from the control into the field.
void ExpectKept(KXSoftRec* rec, const Target& t, bool ok, const std::string& what) {
  if (t.item == 0) return;
  if (t.check) {
    std::string now = std::to_string(KXFieldValue(t.field, rec).GetInt16());
    // The click toggles the box, so after OK it is enough that the number differs from the old
    // one; the test does not fix which number stands for a set box.
    if (ok)
      EXPECT_NE(now, t.before) << what << ": OK keeps the click on item " << t.item;
    else
      EXPECT_EQ(now, t.before) << what << ": Cancel drops the click on item " << t.item;
    return;
  }
  std::string now = static_cast<const char*>(KXFieldValue(t.field, rec).GetText());
  EXPECT_EQ(now, ok ? "7" : t.before) << what << ": item " << t.item << " field " << t.field;
}

// Every radio group of the dialog: a click on each of its enabled buttons
// leaves that button the only one set, whatever stands between them.
void PressEveryRadio(HWND page, WORD dialogID) {
  KXSoftDlgDef* def = KXSoftDlgDef::Create(dialogID);
  struct Release {
    KXSoftDlgDef* d;
    ~Release() { KXReleaseDef(d); }
  } release{def};
  KXMultiLineStatement* controls = def->GetSoftControlSection();
  for (int i = 0; controls != nullptr && i < controls->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* s = controls->GetStatement(LIST_CORE, i);
    // A group's second fixed parameter tells its kind; groups of another kind are passed over,
    // since their buttons need not exclude each other.
    if (s->GetType() != ST_GROUPCTRL || s->GetFixedParam(1) != SK_RADIO) continue;
    auto* group = static_cast<KXMultiLineStatement*>(s);
    // All ids are gathered before the first click because each click is followed by a look at the
    // whole group, disabled buttons included.
    std::vector<WORD> buttons;
    for (int k = 0; k < group->GetNbStatements(LIST_CORE); ++k)
      buttons.push_back(group->GetStatement(LIST_CORE, k)->GetFixedParam(0));
    for (WORD b : buttons) {
      HWND h = GetDlgItem(page, b);
      if (h == nullptr || !IsWindowEnabled(h)) continue;
      wintest::PressButton(page, b);
      // With three buttons and a click on the second, the expected states are unchecked, checked,
      // unchecked. A button that was skipped above is still expected to be unchecked here.
      for (WORD o : buttons)
        EXPECT_EQ(IsDlgButtonChecked(page, o), UINT(o == b ? BST_CHECKED : BST_UNCHECKED))
            << "dialog " << dialogID << " group " << s->GetFixedParam(0) << ": button " << o << " after a click on " << b;
    }
  }
}

// The id a record definition's references give after `word`, 0 when none.
WORD RefOf(const softdef::Definition& d, const std::string& word) {
  // Only the line that starts at "refs:" is searched, so the same word in a later section cannot
  // match. For the word "sheet " and a line with "sheet 19103", the result is 19103; stoi stops at
  // the first character that is no digit.
  size_t refs = d.text.find("refs:");
  if (refs == std::string::npos) return 0;
  std::string line = d.text.substr(refs, d.text.find('\n', refs) - refs);
  size_t at = line.find(word);
  return at == std::string::npos ? 0 : static_cast<WORD>(std::stoi(line.substr(at + word.size())));
}

// Gives the template number from which the tests build the name ExpectDialog waits for: dialog
// 14501 uses template 10004 and is awaited as "#10004". The number is copied out before the
// definition is released.
WORD TemplateOf(WORD dialogID) {
  KXSoftDlgDef* def = KXSoftDlgDef::Create(dialogID);
  WORD t = def->GetTemplateID();
  KXReleaseDef(def);
  return t;
}

// Fixture that fills the server with one entry of several kinds, so that the dialogs have
// something to list and the presets below have something to refer to.
class Catalogue : public DlgTest {
 protected:
  void SetUp() override {
    DlgTest::SetUp();
    // The numbers given here are used again in Preset: voice item 2, fax item 3, list 5 and form
    // "F1". Change them in both places, or the presets name entries that do not exist.
    AddVoiceItem("Alpha", 2);
    AddFaxItem("Fax one", 3);
    AddApplication("Sales", 12, 1);
    AddVolume(1);
    AddListEntry(server.get(), 25352, 22805, [](KXSoftRec& r) {
      KXFieldValue(25371, &r).SetInt32(5);
      KXFieldValue(25372, &r).SetText("Staff");
    });
    AddListEntry(server.get(), 25288, 22810, [](KXSoftRec& r) {
      KXFieldValue(25501, &r).SetText("F1");
      KXFieldValue(25502, &r).SetText("Form one");
    });
  }
  // The record a standalone dialog edits.
  std::unique_ptr<KXSoftRec> StandaloneRecord(WORD dialogID) {
    // Maps a dialog to the type of its record. An id that is not listed gives null, which the
    // callers take to mean that the dialog has no record of its own.
    static const std::map<WORD, WORD> types = {{14502, 22801}, {14503, 22801}, {14504, 22801}, {14506, 22802},
                                               {14507, 22802}, {14508, 22802}, {14509, 22803}, {14510, 22803},
                                               {14511, 22803}, {14512, 22803}, {14513, 22803}, {14514, 22803},
                                               {14515, 22803}, {14520, 22809}};
    auto it = types.find(dialogID);
    if (it == types.end()) return nullptr;
    auto rec = std::make_unique<ListRecord>(it->second);
    // Three of the types get a number before the commit; a record of type 22803 is committed with
    // its defaults.
    if (it->second == 22801) KXFieldValue(25301, rec.get()).SetInt16(1);
    if (it->second == 22802) KXFieldValue(25321, rec.get()).SetInt16(1);
    if (it->second == 22809) KXFieldValue(25403, rec.get()).SetInt32(5);
    EXPECT_TRUE(rec->Commit());
    return rec;
  }
  // Values a block of that type holds once it is set up, where the
  // defaults would not pass the record's checks.
  void Preset(WORD recordID, KXSoftRec* rec) {
    // A type without a case returns at once, so the commit at the end runs only for records that
    // were changed here.
    switch (recordID) {
      case 23002:  // the announcement's voice item, played once
        KXFieldValue(28011, rec).SetInt16(2);
        KXFieldValue(28018, rec).SetInt32(1);
        break;
      case 23006:  // one time range
        KXFieldValue(28081, rec).SetText("08:00");
        KXFieldValue(28082, rec).SetText("17:00");
        break;
      case 23008:  // one date range
        KXFieldValue(28091, rec).SetText("1/1");
        KXFieldValue(28092, rec).SetText("12/31");
        break;
      case 23003: KXFieldValue(28026, rec).SetInt32(5); break;   // a restriction list
      case 23004: KXFieldValue(28031, rec).SetInt16(3); break;   // the fax item
      case 23010:                                                // one password enabled
        KXFieldValue(28132, rec).SetInt16(1);
        KXFieldValue(28130, rec).SetText("7");  // what the test types into the entry
        KXFieldValue(28131, rec).SetText("7");
        KXFieldValue(28146, rec).SetInt32(3);
        break;
      case 23026: KXFieldValue(28155, rec).SetText("F1"); break;  // a voice form
      default: return;
    }
    EXPECT_TRUE(rec->Commit()) << "preset of record " << recordID;
  }
  void RunSheet(WORD recordID, WORD sheet, const std::vector<WORD>& dialogs, bool ok, const std::string& what);
  // The sheets' pages a test runs: each record with a sheet, and its pages.
  std::vector<std::pair<const softdef::Definition*, std::vector<WORD>>> Sheets() {
    std::vector<std::pair<const softdef::Definition*, std::vector<WORD>>> out;
    for (const softdef::Definition& d : AllDefinitions()) {
      // Records numbered 24000 and above are left out of the sheet runs, as are those whose
      // references name no sheet.
      if (d.kind != softdef::Kind::Record || d.id >= 24000) continue;
      WORD sheet = RefOf(d, "sheet ");
      if (sheet == 0) continue;
      KXSoftPropSheetDef* sdef = KXSoftPropSheetDef::Create(sheet);
      std::vector<WORD> dialogs;
      for (int p = 0; p < sdef->GetPageCount(); ++p) dialogs.push_back(sdef->GetPageDialogID(p));
      KXReleaseDef(sdef);
      // The pointer refers to the element in the list from AllDefinitions, not to a copy, so that
      // list has to outlive the returned vector.
      out.emplace_back(&d, dialogs);
    }
    return out;
  }
  bool radios_ = false;  // RunSheet clicks the radio buttons instead of changing a field
};

TEST_F(Catalogue, EverySheetOpensShowsItsRecordAndKeepsOrDropsAnEdit) {
  // Collects the pages of all sheets, so that the second loop can pick out the dialogs that no
  // sheet shows.
  std::set<WORD> pages;
  int sheets = 0;
  for (const auto& entry : Sheets()) {
    const softdef::Definition& d = *entry.first;
    const std::vector<WORD>& dialogs = entry.second;
    const WORD sheet = RefOf(d, "sheet ");
    ++sheets;
    pages.insert(dialogs.begin(), dialogs.end());
    for (bool ok : {true, false}) {
      std::string what = "sheet " + std::to_string(sheet) + " of record " + std::to_string(d.id) + (ok ? " OK" : " Cancel");
      SCOPED_TRACE(what);
      // An exception from the sheet comes back as text and fails this one comparison; the loop
      // then goes on to the next sheet.
      EXPECT_EQ(ErrorOf([&] { RunSheet(d.id, sheet, dialogs, ok, what); }), "");
    }
  }
  // Without this, an empty result from Sheets would let the test pass with nothing opened.
  EXPECT_GT(sheets, 0);
  // Every dialog is a page of a sheet or a dialog of its own below.
  for (const softdef::Definition& d : AllDefinitions()) {
    // Dialogs 14501 and 14505 are run over the fixture's `app` in the tests below, so
    // StandaloneRecord has no entry for them.
    if (d.kind != softdef::Kind::Dialog || pages.count(d.id) || d.id == 14501 || d.id == 14505) continue;
    EXPECT_NE(StandaloneRecord(d.id), nullptr) << "dialog " << d.id << " is opened by no test";
  }
}

// Opens the sheet of one record, makes one edit or clicks through the radio buttons, closes it
// with OK or Cancel and checks the record. Records 22004 and 22803 are the fixture's own objects,
// so an edit kept by an OK run is still there in the Cancel run; FindTarget reads the old value
// anew each time.
void Catalogue::RunSheet(WORD recordID, WORD sheet, const std::vector<WORD>& dialogs, bool ok, const std::string& what) {
  {
    {
      std::unique_ptr<BlockRecord> block;
      KXSoftRec* rec = nullptr;
      if (recordID == 22004) {
        rec = app.get();
      } else if (recordID == 22803) {
        rec = server.get();
      } else {
        block = MakeBlockRecord(recordID);
        rec = block->rec.get();
        Preset(recordID, rec);
      }
      Target t;
      std::string caption;
      // The handler is registered before EditProperties is called, because that call returns only
      // once the handler has pressed a button.
      wintest::ExpectDialog("PropertySheet", [&](HWND h) {
        caption = Text(h);
        bool found = false;
        for (size_t p = 0; radios_ && p < dialogs.size(); ++p) {
          // A property sheet creates a page when it is first shown, so the page has to be selected
          // before its window is asked for.
          SendMessageA(h, PSM_SETCURSEL, p, 0);
          PressEveryRadio(reinterpret_cast<HWND>(SendMessageA(h, PSM_GETCURRENTPAGEHWND, 0, 0)), dialogs[p]);
        }
        // The first round looks for an edit on every page, the second for a check box. A check box
        // on the first page is thus used only when no page has a suitable edit.
        for (bool checks : {false, true}) {
          if (radios_) break;
          for (size_t p = 0; p < dialogs.size() && !found; ++p) {
            SendMessageA(h, PSM_SETCURSEL, p, 0);
            HWND page = reinterpret_cast<HWND>(SendMessageA(h, PSM_GETCURRENTPAGEHWND, 0, 0));
            ASSERT_NE(page, nullptr);
            if (FindTarget(page, dialogs[p], rec, t, checks)) {
              Change(page, t);
              found = true;
            }
          }
        }
        wintest::PressButton(h, ok ? IDOK : IDCANCEL);
      });
      EXPECT_EQ(rec->EditProperties(), ok ? 1 : 0);
      EXPECT_EQ(caption, static_cast<const char*>(KXLoadSoftString(recordID))) << "the sheet is named after its record";
      // After a radio run `t` still has item 0, so this call checks nothing.
      ExpectKept(rec, t, ok, what);
    }
  }
}

TEST_F(Catalogue, ARadioButtonClickedIsTheOnlyOneOfItsGroupSet) {
  radios_ = true;
  for (const auto& entry : Sheets()) {
    const softdef::Definition* d = entry.first;
    const std::vector<WORD>& dialogs = entry.second;
    const std::string what = "record " + std::to_string(d->id);
    SCOPED_TRACE(what);
    EXPECT_EQ(ErrorOf([&] { RunSheet(d->id, RefOf(*d, "sheet "), dialogs, false, what); }), "");
  }
  for (const softdef::Definition& d : AllDefinitions()) {
    if (d.kind != softdef::Kind::Dialog || d.id >= 15000) continue;
    std::unique_ptr<KXSoftRec> own = StandaloneRecord(d.id);
    // `own` is null for the two dialogs that edit the application. For the others it keeps the
    // record alive until the dialog has closed.
    KXSoftRec* rec = d.id == 14501 || d.id == 14505 ? app.get() : own.get();
    if (rec == nullptr) continue;
    wintest::ExpectDialog("#" + std::to_string(TemplateOf(d.id)), [&](HWND dlg) {
      PressEveryRadio(dlg, d.id);
      wintest::PressButton(dlg, IDCANCEL);
    });
    EXPECT_EQ(KXRunSoftDialog(d.id, rec, 1), IDCANCEL);
  }
}

TEST_F(Catalogue, EveryDialogOfItsOwnOpensShowsItsRecordAndKeepsOrDropsAnEdit) {
  std::vector<WORD> dialogs;
  for (const softdef::Definition& d : AllDefinitions())
    if (d.kind == softdef::Kind::Dialog && d.id < 15000) dialogs.push_back(d.id);
  for (WORD id : dialogs) {
    for (bool ok : {true, false}) {
      std::string what = "dialog " + std::to_string(id) + (ok ? " OK" : " Cancel");
      SCOPED_TRACE(what);
      // A new record for each pass keeps the value stored by OK out of the Cancel pass.
      std::unique_ptr<KXSoftRec> own = StandaloneRecord(id);
      KXSoftRec* rec = id == 14501 || id == 14505 ? app.get() : own.get();
      if (rec == nullptr) continue;  // a page of a sheet
      Target t;
      wintest::ExpectDialog("#" + std::to_string(TemplateOf(id)), [&](HWND dlg) {
        // The check box search runs only when no edit was found. With neither, the dialog is just
        // opened and closed, and ExpectKept has nothing to compare.
        if (FindTarget(dlg, id, rec, t, false) || FindTarget(dlg, id, rec, t, true)) Change(dlg, t);
        wintest::PressButton(dlg, ok ? IDOK : IDCANCEL);
      });
      EXPECT_EQ(KXRunSoftDialog(id, rec, 1), ok ? IDOK : IDCANCEL);
      ExpectKept(rec, t, ok, what);
      EXPECT_EQ(host.attached, nullptr) << "closing detaches the view";
    }
  }
}

}  // namespace
}  // namespace softtest
