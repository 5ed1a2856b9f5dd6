// The voice file and fax item lists and the item dialog.
#include <modeldlg/vflist.h>

#include <cstring>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/msgbox.h>
#include <win/user.h>

#include <kx/paths.h>

#include <kxmodel/constants.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

using namespace vfids;

namespace {

// Keeps the voice file and fax item lists and the dialog that creates or edits one item. Both
// lists draw on the program's TYPE_VOICESENTENCE symbols and tell them apart by the first letter
// of the name, which the rows leave out. TVFList passes name and description buffers to TVFEdit,
// whose CanClose fills them once its checks pass, so the list reads them after Execute has
// returned IDOK. The symbol and its description are stored separately, and the list brings its
// rows into line after changing them. A picked symbol goes back to the calling form through
// Owner->PickedRef.
constexpr int kIdLimit = 9;
constexpr int kDescriptionLimit = 60;
constexpr int kStatusLimit = 4;
constexpr int kRowSize = 512;

int Stop(HWND owner, const char* text) { return ModelMessageBox(owner, text, "", MB_OK | MB_ICONSTOP); }

void SetLimit(HWND dlg, int id, int limit) { SendDlgItemMessageA(dlg, id, EM_LIMITTEXT, WPARAM(limit), 0); }

std::string Description(const char* name) {
  char text[KX_DESCRIPTION_MAX + 2] = {};
  // A failed read may leave something in the buffer, so the text is emptied again and the item
  // simply shows no description.
  if (!ReadItemDescription(name, text)) text[0] = '\0';
  return text;
}

}  // namespace

// TVFList ----------------------------------------------------------------

TVFList::TVFList(TWindow* parent, const char* name, TGenericForm* owner) : TGenericForm(parent, name), Owner(owner) {
  // An exact match with QEMBA_VOICE_FILE makes a voice list; any other name, null included, makes
  // a fax list. The null test must come first because strcmp needs a valid pointer.
  IsFax = !(name && std::strcmp(name, "QEMBA_VOICE_FILE") == 0);
  List = new TListBox(this, kList);
}

// Edit and Delete act on the selected row, so they are switched off when the list has none.
void TVFList::EnableItemButtons(bool on) {
  EnableWindow(GetDlgItem(HWindow, kDelete), on ? TRUE : FALSE);
  EnableWindow(GetDlgItem(HWindow, kEdit), on ? TRUE : FALSE);
}

void TVFList::SetupWindow() {
  const char* title = IsFax ? "Fax Item List" : "Voice File List";
  TGenericForm::SetupWindow();
  SetWindowTextA(HWindow, title);
  // A symbol already picked in the owner turns the OK caption into "Done" and gets its row
  // selected below.
  const bool has_item = Owner && Owner->PickedRef.Sym;
  SetDlgItemTextA(HWindow, IDOK, has_item ? "Done" : "Select");
  SetHelpID(title);
  const int stops[] = {52, 212, 276};
  // A row has up to four columns split by tabs, hence three stops. They are counted in dialog
  // template units, not pixels.
  List->SendMessage(LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(stops));
  if (TProgram* p = Program()) {
    VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
      // Voice and fax items share this tree, so the prefix test keeps the other kind out. Rows are
      // added unselected because the selection is settled after the loop.
      if (!s->Deleted && !s->Invisible && s->Name[0] == Prefix()) AddRow(s->Name, false);
    });
  }
  if (has_item) {
    // The + 1 drops the prefix letter, since rows begin with the bare ID. The whole first column
    // is compared, so a wanted "12" does not stop at a row for "123".
    const std::string wanted = Owner->PickedRef.Sym->Name + 1;
    const int n = List->GetCount();
    for (int i = 0; i < n; ++i) {
      const std::string row = List->GetString(i);
      if (row.substr(0, row.find('\t')) == wanted) {
        List->SetSelIndex(i);
        break;
      }
    }
  }
  // No row is selected when nothing was picked or the picked symbol has no row. The first row then
  // takes the selection, or the item buttons go off if the list is empty.
  if (List->GetSelIndex() < 0) {
    if (List->GetCount() > 0)
      List->SetSelIndex(0);
    else
      EnableItemButtons(false);
  }
  ::SetFocus(List->GetHandle());
}

// Takes the full name with its prefix letter. The text before the first tab must stay the ID,
// because SelectedId, RemoveRow and the preselection in SetupWindow read it back from there.
void TVFList::AddRow(const char* name, bool select) {
  if (!name || !name[0]) return;
  const std::string description = Description(name);
  char row[kRowSize];
  if (IsFax)
    std::snprintf(row, sizeof row, "%s\t%s\t%s\t%s", name + 1, description.c_str(), "No", "No");
  else
    std::snprintf(row, sizeof row, "%s\t%s\t%s", name + 1, description.c_str(), "No");
  // The list box reports where it put the row, which need not be the end; a negative result means
  // the row was not added and there is nothing to select.
  const int at = List->AddString(row);
  if (select) {
    // The list may have been empty until now, with Edit and Delete switched off.
    EnableItemButtons(true);
    if (at >= 0) List->SetSelIndex(at);
  }
}

// Gives the ID without its prefix letter, or an empty string when no row is selected; callers test
// for that.
std::string TVFList::SelectedId() {
  const int sel = List->GetSelIndex();
  if (sel < 0 || sel >= List->GetCount()) return {};
  const std::string row = List->GetString(sel);
  return row.substr(0, row.find('\t'));
}

// Removes the first row with this ID, then selects the first remaining row or switches the item
// buttons off. EditItem follows it with AddRow, which switches them on again if the edited row was
// the sole one.
void TVFList::RemoveRow(const std::string& id) {
  const int n = List->GetCount();
  for (int i = 0; i < n; ++i) {
    const std::string row = List->GetString(i);
    if (row.substr(0, row.find('\t')) == id) {
      List->SendMessage(LB_DELETESTRING, WPARAM(i));
      break;
    }
  }
  if (List->GetCount() > 0)
    List->SetSelIndex(0);
  else
    EnableItemButtons(false);
}

void TVFList::New() {
  // The empty name is what tells TVFEdit to create an item rather than edit one.
  char name[TVFEdit::kNameSize] = {};
  char description[TVFEdit::kDescriptionSize] = {};
  TVFEdit edit(this, name, description, IsFax);
  if (edit.Execute() != IDOK) return;
  TProgram* p = Program();
  Symbol proto{};
  // Stays null if there is no program, if SymbolInit refuses the name or if the insertion fails;
  // all three end in the same out-of-memory message.
  Symbol* made = nullptr;
  if (p && SymbolInit(&proto, name, 1, TYPE_VOICESENTENCE, 1, 0, 0, 0, 0))
    made = p->InsertSymbol(proto, TYPE_VOICESENTENCE, 0);
  if (!made) {
    Stop(HWindow, ModelErrorText(kErrOutOfMemory));
    return;
  }
  // A failure here is reported but does not undo the symbol, so the row is still added. AddRow
  // reads the description back and so shows what was stored.
  if (!WriteItemDescription(name, description)) Stop(HWindow, "Failed to create description file.");
  AddRow(name, true);
}

void TVFList::EditItem() {
  const std::string id = SelectedId();
  if (id.empty()) {
    Stop(HWindow, "No Voice Sentence selected");
    return;
  }
  char name[TVFEdit::kNameSize] = {};
  char description[TVFEdit::kDescriptionSize] = {};
  // Rebuilds the full symbol name from the row's ID: prefix letter first, digits after it. The
  // non-empty name puts TVFEdit into edit mode.
  name[0] = Prefix();
  CopyBounded(name + 1, sizeof name - 1, id.c_str());
  CopyBounded(description, Description(name).c_str());
  TVFEdit edit(this, name, description, IsFax);
  if (edit.Execute() != IDOK) return;
  if (!UpdateItemDescription(name, description)) Stop(HWindow, "Failed to update description file.");
  // The ID is locked during an edit, so the symbol stays as it is; the row is replaced because it
  // carries the description, and the new one is selected.
  RemoveRow(id);
  AddRow(name, true);
}

void TVFList::DeleteItem() {
  const std::string id = SelectedId();
  if (id.empty()) {
    Stop(HWindow, "No Voice Sentence selected");
    return;
  }
  const std::string name = std::string(1, Prefix()) + id;
  TProgram* p = Program();
  Symbol* s = p ? p->FindSymbol(name.c_str(), TYPE_VOICESENTENCE) : nullptr;
  if (!s) return;
  // A symbol that is still referenced, or whose CanDelete is 0, is refused before the user is
  // asked anything.
  if (s->RefCnt != 0 || s->CanDelete == 0) {
    Stop(HWindow, "Can not delete this Voice Sentence because it is in use");
    return;
  }
  char question[128];
  std::snprintf(question, sizeof question, "Are you sure you want to delete %s?", id.c_str());
  if (ModelMessageBox(HWindow, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // Reached only with a symbol found through p, so p is not null here.
  p->DeleteSymbol(name.c_str(), TYPE_VOICESENTENCE);
  DeleteItemDescription(name.c_str());
  RemoveRow(id);
}

// With NoSelectionNeeded set, the list closes without touching PickedRef. Otherwise a row must be
// selected, and its symbol replaces the owner's earlier pick; the symbol is null if the look-up
// finds none.
bool TVFList::CanClose() {
  if (Owner && Owner->NoSelectionNeeded) return true;
  const std::string id = SelectedId();
  if (id.empty()) {
    Stop(HWindow, "No Voice Sentence selected");
    return false;
  }
  TProgram* p = Program();
  const std::string name = std::string(1, Prefix()) + id;
  if (Owner) {
    Owner->ClearPickedRef();
    Owner->PickedRef.Sym = p ? p->FindSymbol(name.c_str(), TYPE_VOICESENTENCE) : nullptr;
  }
  return true;
}

bool TVFList::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND) {
    const UINT code = HIWORD(ev.WParam);
    switch (ev.Id) {
      case kNew: New(); return true;
      case kEdit: EditItem(); return true;
      case kDelete: DeleteItem(); return true;
      case 403: case 404: case kSpare: case 142: return true;
      case kList:
        // When the list hangs directly under the program's main window, as RunList arranges, a
        // double click edits the item. Under any other parent it accepts the selection and closes.
        if (code == LBN_DBLCLK) {
          TProgram* p = Program();
          if (p && GetParent() && GetParent()->GetHandle() == p->Window)
            EditItem();
          else
            CloseWindow(IDOK);
        }
        return true;
      default: break;
    }
  }
  return TGenericForm::Find(ev);
}

// TVFEdit ----------------------------------------------------------------

TVFEdit::TVFEdit(TWindow* parent, char* name, char* description, int is_fax)
    : TBaseDialog(parent, is_fax ? "QEMBA_FI_EDIT" : "QEMBA_VF_EDIT"), IsFax(is_fax), Name(name),
      Description(description) {}

void TVFEdit::SetupWindow() {
  TBaseDialog::SetupWindow();
  // An empty or null name means a new item; this decides the caption, whether the ID can be typed
  // and whether CanClose checks the name.
  Creating = !Name || !Name[0];
  const char* caption = IsFax ? (Creating ? "Create Fax Item" : "Edit Fax Item")
                              : (Creating ? "Create Voice File" : "Edit Voice File");
  SetWindowTextA(HWindow, caption);
  SetDlgItemTextA(HWindow, 501, IsFax ? "Fax Item ID" : "Voice File ID");
  SetDlgItemTextA(HWindow, 502, "Description");
  SetDlgItemTextA(HWindow, 503, IsFax ? "Confirmation prompt recorded" : "File recorded");
  SetDlgItemTextA(HWindow, kRecordButton, "Record voice...");
  SetLimit(HWindow, kIdField, kIdLimit);
  SetLimit(HWindow, kDescriptionField, kDescriptionLimit);
  SetLimit(HWindow, kRecordedField, kStatusLimit);
  SetDlgItemTextA(HWindow, kRecordedField, "No");
  EnableWindow(GetDlgItem(HWindow, kRecordedField), FALSE);
  if (IsFax) {
    SetDlgItemTextA(HWindow, 504, "Fax imported");
    SetDlgItemTextA(HWindow, kImportButton, "Import fax...");
    SetLimit(HWindow, kImportedField, kStatusLimit);
    SetDlgItemTextA(HWindow, kImportedField, "No");
    EnableWindow(GetDlgItem(HWindow, kImportedField), FALSE);
  }
  // An existing item shows its ID without the prefix letter and locked. The description is
  // selected from 0 to -1, that is, whole, so typing replaces it.
  if (!Creating) {
    SetDlgItemTextA(HWindow, kIdField, Name + 1);
    EnableWindow(GetDlgItem(HWindow, kIdField), FALSE);
    SetDlgItemTextA(HWindow, kDescriptionField, Description ? Description : "");
    SendDlgItemMessageA(HWindow, kDescriptionField, EM_SETSEL, 0, -1);
  }
  SetHelpID(caption);
}

// The caller's buffers are written after the last check, so a refused entry leaves them as they
// were.
bool TVFEdit::CanClose() {
  char id[kIdLimit] = {};
  GetDlgItemTextA(HWindow, kIdField, id, 9);  // at most 8 characters
  if (!id[0]) {
    ModelMessageBox(HWindow, "ID must not be blank.", "", MB_OK | MB_ICONSTOP);
    return false;
  }
  if (CheckDigits(id) != 0) {
    ModelMessageBox(HWindow, "ID must be numeric.", "", MB_OK | MB_ICONSTOP);
    return false;
  }
  char name[kNameSize] = {};
  // The letter keeps the two kinds apart: ID 12 becomes "f12" for a fax item and "v12" for a voice
  // file, so both can exist.
  name[0] = IsFax ? 'f' : 'v';
  CopyBounded(name + 1, sizeof name - 1, id);
  // An edited item's name is already in the program, so the check for new names applies to
  // creation alone. A result of 0 means accepted.
  if (Creating) {
    TProgram* p = ActiveProgram();
    if (const int rc = p ? p->CheckNewName(name, 30, '_') : 0) {
      ModelMessageBox(HWindow, ModelErrorText(rc), "", MB_OK | MB_ICONSTOP);
      return false;
    }
  }
  if (Name) CopyBounded(Name, kNameSize, name);
  char text[kDescriptionSize] = {};
  GetDlgItemTextA(HWindow, kDescriptionField, text, kDescriptionLimit);  // at most 59 characters
  if (Description) CopyBounded(Description, kDescriptionSize, text);
  return true;
}

bool TVFEdit::Find(TEventInfo& ev) {
  if (ev.Msg == WM_COMMAND && (ev.Id == UINT(kRecordButton) || ev.Id == UINT(kImportButton)) &&
      HIWORD(ev.WParam) == BN_CLICKED) {
    TDialog notice(this, "QEMBA_VF_IMPORT", ModelDialogsModule());
    notice.Execute();
    return true;
  }
  return TBaseDialog::Find(ev);
}

// The library's commands --------------------------------------------------

namespace {
// Runs the list on its own, without a form that wants a pick. The "FAKE" owner exists to carry
// NoSelectionNeeded, which lets the list close with nothing selected, and it is declared before
// the list so that it outlives it.
void RunList(TProgram* p, const char* name) {
  if (!p) return;
  TGenericForm owner(nullptr, "FAKE");
  owner.ClearPickedRef();
  owner.NoSelectionNeeded = 1;
  // Wraps the main window so that the list's parent has the handle p->Window, which Find compares
  // on a double click.
  TWindow parent(p->Window);
  TVFList list(p->Window ? &parent : nullptr, name, &owner);
  list.Execute();
}
}  // namespace

void RunVoiceFileList(TProgram* program) { RunList(program, "QEMBA_VOICE_FILE"); }
void RunFaxItemList(TProgram* program) { RunList(program, "QEMBA_FAX_FILE"); }
