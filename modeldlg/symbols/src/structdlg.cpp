// Edit Structures, Edit Structure Fields and the structure name dialog.
#include <modeldlg/structdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>
#include <win/controls.h>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <kxmodel/types.h>

#include <kxmodel/clipboard.h>
#include <kxmodel/clipboard_dialogs.h>
#include <kxmodel/library.h>

#include <modeldlg/paramform.h>
#include <modeldlg/resizedlg.h>
#include <modeldlg/structdef.h>
#include "symutil.h"

namespace {

using symutil::Stop;
using symutil::Text;
using symutil::WholeNumber;
using symutil::ListText;

// Lets the user list, create, rename, copy, paste and delete structure definitions and edit their
// fields. The list dialog and the field dialog work together through two members of the list
// dialog: Name says which structure is open, and StructureKept tells the caller afterwards whether
// to keep or delete it. The field dialog looks the definition up by that name whenever it needs
// it. Once a change has been confirmed, closing it gives every variable of the structure that had
// a value a fresh zeroed one.
constexpr const char* kNoStructure = "You must select a structure definition before performing this operation";




// A whole number text (blanks around allowed); false otherwise.

// Removes the list's selected line.
void DropSelectedLine(HWND list) {
  ::SendMessageA(list, LB_DELETESTRING, ::SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
}

// Adds a line to the list and selects it.
void AddSelectedLine(HWND list, const char* text) {
  // A sorted list may put the line anywhere, so the index returned by the add is the one to
  // select.
  const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  ::SendMessageA(list, LB_SETCURSEL, at, 0);
}

}  // namespace

std::vector<std::string> StructFieldTypeNames() {
  // The starred names are matched literally by TypeChanged and ReadInput, so "*STRING" must be
  // spelled the same there.
  std::vector<std::string> out = {"boolean",     "character", "smallinteger", "integer",   "smallnumber",
                                  "*NUMBER",     "*STRING",   "datenumber",   "datestring"};
  for (int t = 1; t < kBuiltinTypeCount; ++t) {
    // Built-in types join the list if they are flagged for structures and have a name. Names
    // starting with 'b' also need BackTypes to be on.
    if (!StructureFlags[t]) continue;
    const char* name = BuiltinTypeNames[t];
    if (!name || !name[0]) continue;
    if (name[0] == 'b' && !qrblib::BackTypes()) continue;
    out.push_back(name);
  }
  return out;
}

// TStructName -------------------------------------------------------------

TStructName::TStructName(TWindow* parent, const char* resource, char* result, const char* caption,
                         const char* initial)
    : TBaseDialog(parent, resource), result_(result), caption_(caption ? caption : ""), initial_(initial ? initial : "") {}

bool TStructName::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  if (!caption_.empty()) ::SetWindowTextA(HWindow, caption_.c_str());
  ::SendDlgItemMessageA(HWindow, kStructNameEdit, EM_LIMITTEXT, 30, 0);
  return true;
}

// Returns 0 for an acceptable name and otherwise a model error number; -117 is also used when no
// program is active.
int TStructName::CheckName(const char* name) {
  TProgram* p = ActiveProgram();
  return p ? p->CheckStructName(name) : -117;
}

// A refused name keeps the dialog open and leaves the caller's buffer alone. That buffer must hold
// kStructNameBuffer bytes and outlive the dialog.
bool TStructName::CanClose() {
  const std::string name = Text(HWindow, kStructNameEdit, 30);
  if (const int rc = CheckName(name.c_str())) {
    Stop(HWindow, ModelErrorText(rc));
    return false;
  }
  if (result_) std::snprintf(result_, kStructNameBuffer, "%s", name.c_str());
  return TBaseDialog::CanClose();
}

// TStructEdit -------------------------------------------------------------

TStructEdit::TStructEdit(TWindow* parent, const char* resource) : TBaseDialog(parent, resource) {}

// Rebuilds the list from the active program and leaves nothing selected, which is why callers
// follow it with SelectFirst.
void TStructEdit::Fill() {
  HWND list = ::GetDlgItem(HWindow, kStructList);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  TProgram* p = ActiveProgram();
  // Only user structures are listed.
  for (StructDef* d = p ? p->Structures->First : nullptr; d; d = d->NextDef)
    if (d->TypeNum >= kFirstUserStructType && !d->CantDelete)
      ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->Name));
}

void TStructEdit::SelectFirst() {
  HWND list = ::GetDlgItem(HWindow, kStructList);
  if (::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) ::SendMessageA(list, LB_SETCURSEL, 0, 0);
}

// False means that no line is selected; the name is then empty.
bool TStructEdit::Selected(std::string* name) {
  HWND list = ::GetDlgItem(HWindow, kStructList);
  *name = ListText(list, ::SendMessageA(list, LB_GETCURSEL, 0, 0));
  return !name->empty();
}

// Shared start of Delete, Rename and Copy. It has already told the user when it returns null, so
// callers just return.
TProgram* TStructEdit::SelectedIn(std::string* name) {
  TProgram* p = ActiveProgram();
  if (!p || !Selected(name)) {
    Stop(HWindow, kNoStructure);
    return nullptr;
  }
  return p;
}

bool TStructEdit::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  SetHelpID("Edit Structures");
  Fill();
  SelectFirst();
  return true;
}

// The definition is created before its fields are edited, because the field dialog finds it
// through Name. If it is not kept, both the list line and the definition are taken away again.
void TStructEdit::Add() {
  TProgram* p = ActiveProgram();
  if (!p) return;
  Name[0] = 0;
  TStructName ask(this, "DIALOG_STRUCTNAME", Name, nullptr, nullptr);
  if (ask.Execute() != IDOK) return;
  if (!CreateStructDef(Name, 0, 0, p, 0)) {
    Stop(HWindow, ModelErrorText(-102));
    return;
  }
  HWND list = ::GetDlgItem(HWindow, kStructList);
  AddSelectedLine(list, Name);
  // Set to 0 beforehand, so the new structure stays only if the field dialog sets it to 1 when it
  // closes with fields present.
  StructureKept = 0;
  TStruct fields(this, "DIALOG_STRUCT", 0);
  fields.Execute();
  if (!StructureKept) {
    // Searches the whole list for the exact name, so removal does not depend on which line is
    // selected. A negative result means there is no such line.
    const LRESULT i = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Name));
    if (i >= 0) ::SendMessageA(list, LB_DELETESTRING, i, 0);
    DeleteStructDef(Name, p);
  }
  SelectFirst();
}

void TStructEdit::Edit() {
  std::string name;
  if (!Selected(&name)) {
    Stop(HWindow, kNoStructure);
    return;
  }
  std::snprintf(Name, sizeof Name, "%s", name.c_str());
  // The opposite start value from Add: an existing structure stays unless the field dialog reports
  // that it has no fields left.
  StructureKept = 1;
  TStruct fields(this, "DIALOG_STRUCT", 0);
  fields.Execute();
  if (!StructureKept) {
    DropSelectedLine(::GetDlgItem(HWindow, kStructList));
    DeleteStructDef(Name, ActiveProgram());
    SelectFirst();
  }
}

void TStructEdit::Delete() {
  std::string name;
  TProgram* p = SelectedIn(&name);
  if (!p) return;
  StructDef* def = p->FindStructDefByName(name.c_str());
  if (!def) return;
  // A structure with variables, or one used as a member type, stays.
  bool used_as_member = false;
  // Looks through the members of all other definitions for this type number, as a member does not
  // have to show up in RefCnt. With a structure B that has a member of type A, A can not be
  // deleted.
  for (StructDef* d = p->Structures->First; d && !used_as_member; d = d->NextDef)
    for (StructMember* m = d->FstMem; m; m = m->Next)
      if (d != def && m->Type == def->TypeNum) used_as_member = true;
  if (def->RefCnt || def->CantDelete || used_as_member) {
    Stop(HWindow, "This structure definition can not be deleted or edited because there are variables of this type");
    return;
  }
  char question[80];
  std::snprintf(question, sizeof question, "Delete %s ?", name.c_str());
  if (ModelMessageBox(HWindow, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // The list line goes only after the definition has really been deleted, so list and program stay
  // in step.
  if (DeleteStructDef(name.c_str(), p) != 0) return;
  DropSelectedLine(::GetDlgItem(HWindow, kStructList));
  SelectFirst();
}

void TStructEdit::Rename() {
  std::string name;
  TProgram* p = SelectedIn(&name);
  if (!p) return;
  char caption[64];
  std::snprintf(caption, sizeof caption, "Renaming %s.", name.c_str());
  // The new name goes to a local buffer because the old one is still needed for the rename call.
  char result[kStructNameBuffer] = {};
  TStructName ask(this, "DIALOG_STRUCTNAME", result, caption, name.c_str());
  if (ask.Execute() != IDOK) return;
  if (p->RenameStructDef(name.c_str(), result) != 0) return;
  HWND list = ::GetDlgItem(HWindow, kStructList);
  // Removed and added again instead of changed in place, since the new name may belong at another
  // spot. If the rename is refused, the list keeps its old line.
  DropSelectedLine(list);
  AddSelectedLine(list, result);
}

void TStructEdit::Copy() {
  std::string name;
  TProgram* p = SelectedIn(&name);
  if (!p) return;
  TQrbClipboard* clip = ModelClipboard();
  // Looked up before the clipboard is emptied, so a failed lookup leaves the earlier clipboard
  // contents in place.
  StructDef* def = p->FindStructDefByName(name.c_str());
  if (!clip || !def) return;
  clip->Empty();
  clip->SourceSequence = p->SequenceNumber;
  // Paste tests this type, so it must be set whenever a structure definition is put on the
  // clipboard.
  clip->ClipType = kClipStructDef;
  clip->AddStructDef(def, clip->Program(), 0);
}

void TStructEdit::Paste() {
  TProgram* p = ActiveProgram();
  TQrbClipboard* clip = ModelClipboard();
  if (!p || !clip) return;
  // Emptiness is tested first, so ClipType is judged only when there is something to paste.
  if (clip->Items().empty()) {
    Stop(HWindow, "The Clipboard Is Empty!", "Error");
    return;
  }
  if (clip->ClipType != kClipStructDef) {
    Stop(HWindow, "The Last Cut/Copy Operation Was Not A Structure Defn!", "Error");
    return;
  }
  std::vector<TClipInfo*> conflicts;
  // With no conflicts the dialog is skipped. Otherwise pasting goes on only after the user has
  // closed the conflict dialog with OK.
  if (clip->CollectNameConflicts(conflicts, p) == 0 || RunNameConflicts(HWindow, p, 0, nullptr, 0) == IDOK) {
    clip->PasteStructDefs(p);
    // Pasting can add several definitions at once, so the list is rebuilt instead of extended.
    Fill();
    SelectFirst();
  }
}

LRESULT TStructEdit::EvCommand(UINT id, HWND ctl, UINT notify) {
  // List notifications are handled before the BN_CLICKED test, because a double click arrives with
  // its own code and would otherwise be passed to the base class.
  if (id == kStructList) {
    if (notify == LBN_DBLCLK) Edit();
    return 0;
  }
  if (notify != BN_CLICKED) return TBaseDialog::EvCommand(id, ctl, notify);
  switch (id) {
    case kStructAdd: Add(); return 0;
    case kStructEditButton: Edit(); return 0;
    case kStructDelete: Delete(); return 0;
    case kStructRename: Rename(); return 0;
    case kStructCopy: Copy(); return 0;
    case kStructPaste: Paste(); return 0;
    default: return TBaseDialog::EvCommand(id, ctl, notify);
  }
}

// TStruct -----------------------------------------------------------------

TStruct::TStruct(TStructEdit* parent, const char* resource, int) : TBaseDialog(parent, resource), edit_(parent) {}

// Looks the definition up anew on every call instead of keeping a pointer. The Name in the list
// dialog must therefore stay unchanged while this dialog is open.
StructDef* TStruct::Def() const {
  TProgram* p = ActiveProgram();
  return p && edit_ ? p->FindStructDefByName(edit_->Name) : nullptr;
}

// Selects the given line after rebuilding, or the last one if the number is out of range. With 3
// fields, 1 selects the second, while -1 and 5 both select the third.
void TStruct::Refill(int select) {
  HWND list = ::GetDlgItem(HWindow, kFieldList);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  if (StructDef* def = Def()) ListStructMembers(def, list);
  const LRESULT n = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
  if (n <= 0) return;
  ::SendMessageA(list, LB_SETCURSEL, select >= 0 && select < n ? select : n - 1, 0);
}

bool TStruct::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  char caption[80];
  std::snprintf(caption, sizeof caption, "Edit Structure Fields / %s", edit_ ? edit_->Name : "");
  ::SetWindowTextA(HWindow, caption);
  SetHelpID("Edit Structure Fields");
  HWND types = ::GetDlgItem(HWindow, kFieldTypes);
  for (const std::string& t : StructFieldTypeNames())
    ::SendMessageA(types, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  Refill(-1);
  // A structure without fields has no setup information to lose, so it starts as confirmed and the
  // warning is not shown.
  ChangesConfirmed = ::SendDlgItemMessageA(HWindow, kFieldList, LB_GETCOUNT, 0, 0) > 0 ? 0 : 1;
  ::SendMessageA(types, LB_SETCURSEL, 0, 0);
  ::SetDlgItemTextA(HWindow, kFieldSize, "1");
  ::EnableWindow(::GetDlgItem(HWindow, kFieldSize), FALSE);
  ::SendDlgItemMessageA(HWindow, kFieldName, EM_LIMITTEXT, 127, 0);
  // Selecting a line from code sends no change notification, so TypeChanged does not run and the
  // size field and this flag are set up by hand here.
  StringTypeSelected = 0;
  return true;
}

// StringTypeSelected remembers the previous choice, so the size is reset to 1 only when leaving
// "*STRING". Choosing "*STRING" puts in 64 and lets the user edit it.
void TStruct::TypeChanged() {
  HWND types = ::GetDlgItem(HWindow, kFieldTypes);
  const std::string t = ListText(types, ::SendMessageA(types, LB_GETCURSEL, 0, 0));
  if (t == "*STRING") {
    ::EnableWindow(::GetDlgItem(HWindow, kFieldSize), TRUE);
    ::SetDlgItemTextA(HWindow, kFieldSize, "64");
    StringTypeSelected = 1;
  } else if (StringTypeSelected) {
    ::SetDlgItemTextA(HWindow, kFieldSize, "1");
    ::EnableWindow(::GetDlgItem(HWindow, kFieldSize), FALSE);
    StringTypeSelected = 0;
  }
}

bool TStruct::Confirm() {
  if (ChangesConfirmed) return true;
  const int answer = ModelMessageBox(HWindow,
                                     "Warning: editing this structure will erase any setup information for variables "
                                     "of this type; Choose YES to cancel the operation",
                                     "", MB_YESNO | MB_ICONQUESTION);
  // The question is worded so that YES means stop. Any other answer goes on and is remembered, so
  // the user is not asked again; CanClose later uses the same flag to decide whether values must
  // be rebuilt.
  if (answer == IDYES) return false;
  ChangesConfirmed = 1;
  return true;
}

int TStruct::SelectedPosition() const {
  HWND list = ::GetDlgItem(HWindow, kFieldList);
  const std::string line = ListText(list, ::SendMessageA(list, LB_GETCURSEL, 0, 0));
  if (line.empty()) return -1;
  // Relies on the line starting with the field's number counted from 1: a line starting with 3
  // gives position 2. A line without a number gives -1, the same as no selection.
  return std::atoi(line.c_str()) - 1;
}

// Returns 0 when all four outputs are set. On failure some may already be filled, so they must not
// be used. Negative results are model error numbers, while 1001 is a private code for which
// AddMember has its own message.
int TStruct::ReadInput(std::string* name, int* type, int* size, int* position) {
  StructDef* def = Def();
  TProgram* p = ActiveProgram();
  if (!def || !p) return -102;
  *name = Text(HWindow, kFieldName, 127);
  if (const int rc = CheckMemberName(name->c_str(), def)) return rc;
  HWND types = ::GetDlgItem(HWindow, kFieldTypes);
  const std::string t = ListText(types, ::SendMessageA(types, LB_GETCURSEL, 0, 0));
  if (t.empty()) return -106;
  *type = p->TypeNumberByName(t.c_str(), TypeNames);
  if (*type == TYPE_VSENTENCEVAR) return 1001;
  if (*type < 0) return -106;
  *size = 1;
  if (t == "*STRING") {
    long v = 0;
    // String sizes from 2 to 1000 are accepted; 1, 1001 or a text that is no whole number gives
    // -107. Other types keep size 1.
    if (!WholeNumber(Text(HWindow, kFieldSize, 6), &v) || v < 2 || v > 1000) return -107;
    *size = static_cast<int>(v);
  }
  *position = SelectedPosition();
  // A position is needed only if there is a field to insert next to; the first field goes in
  // without one.
  if (def->FstMem && *position < 0) return -115;
  return 0;
}

// Both add buttons end here. Until the new member is linked it belongs to this function, which
// frees it if the insertion fails.
void TStruct::AddMember(bool after) {
  if (!Confirm()) return;
  std::string name;
  int type = 0, size = 1, position = -1;
  if (const int rc = ReadInput(&name, &type, &size, &position)) {
    Stop(HWindow, rc == 1001 ? "Voice sentence variables are not yet supported in structures" : ModelErrorText(rc));
    return;
  }
  StructDef* def = Def();
  StructMember* m = StructDefNewMember(name.c_str(), type, size, def);
  if (!m) {
    Stop(HWindow, ModelErrorText(-102));
    return;
  }
  // The existing type set goes in as the starting value and is stored back, so types recorded for
  // earlier fields are carried along.
  std::uint32_t set[2] = {def->Allowed1, def->Allowed2};
  CollectStructTypes(set, type);
  def->Allowed1 = set[0];
  def->Allowed2 = set[1];
  int rc = 0;
  // An empty structure takes the member as its head directly, since there is no position to insert
  // before or after.
  if (!def->FstMem) {
    def->FstMem = m;
  } else {
    rc = after ? InsertStructMember(position, &def->FstMem, m) : InsertStructMemberBefore(position, &def->FstMem, m);
  }
  if (rc) {
    FreeStructMembers(m);
    return;
  }
  Refill(-1);
  ::SetDlgItemTextA(HWindow, kFieldName, "");
}

// Tests the selection before asking for confirmation, so no warning appears when nothing is
// chosen. Null means the caller should just return; position and definition are for use only with
// a non-null result.
StructMember* TStruct::ChosenMember(int* position, StructDef** def) {
  *position = SelectedPosition();
  if (*position < 0) {
    Stop(HWindow, ModelErrorText(-115));
    return nullptr;
  }
  if (!Confirm()) return nullptr;
  *def = Def();
  return *def ? StructDefMemberAt(*position, *def) : nullptr;
}

void TStruct::DeleteMember() {
  int position = -1;
  StructDef* def = nullptr;
  StructMember* m = ChosenMember(&position, &def);
  if (!m) return;
  char question[80];
  std::snprintf(question, sizeof question, "Delete %s ?", m->Name);
  if (ModelMessageBox(HWindow, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // A member in use stays, even after the user has agreed to delete it.
  if (m->RefCnt) {
    Stop(HWindow, "Can not delete this structure member because its in use");
    return;
  }
  DeleteStructMemberAt(def, position);
  Refill(-1);
}

void TStruct::ResizeMember() {
  int position = -1;
  StructDef* def = nullptr;
  StructMember* m = ChosenMember(&position, &def);
  if (!m) return;
  if (m->Type != TYPE_STRING) {
    Stop(HWindow, "Only String Members Can Be Resized");
    return;
  }
  TResizeDialog resize(this, nullptr, m);
  // Resizing does not move the field, so its old position is selected again.
  if (resize.Execute() == IDOK) Refill(position);
}

LRESULT TStruct::EvCommand(UINT id, HWND ctl, UINT notify) {
  // Type list notifications are taken first, since a selection change is not BN_CLICKED and would
  // never reach TypeChanged below.
  if (id == kFieldTypes) {
    if (notify == LBN_SELCHANGE) TypeChanged();
    return 0;
  }
  if (notify != BN_CLICKED) return TBaseDialog::EvCommand(id, ctl, notify);
  switch (id) {
    case kFieldAddAfter: AddMember(true); return 0;
    case kFieldAddBefore: AddMember(false); return 0;
    case kFieldDelete: DeleteMember(); return 0;
    case kFieldResize: ResizeMember(); return 0;
    default: return TBaseDialog::EvCommand(id, ctl, notify);
  }
}

// With fields present the dialog may close and the structure is kept. Without fields, closing is
// refused while variables refer to it; otherwise the user must agree to its deletion, which the
// caller then carries out.
bool TStruct::CanClose() {
  StructDef* def = Def();
  TProgram* p = ActiveProgram();
  if (!def || !p) return TBaseDialog::CanClose();
  if (def->FstMem) {
    // After a confirmed edit the old blocks may no longer fit the field layout, so they are
    // replaced by zeroed ones and the variables lose their contents. Variables that had no value
    // are left without one.
    if (ChangesConfirmed) {
      const int total = StructDefTotalSize(def);
      VisitPostOrder(def->VarTree, [&](Symbol* s) {
        if (!s->Variable) return;
        std::free(s->Variable);
        // Sizes of 0 and 1 both mean a single value. With a total of 12 bytes, an array of 5 gets
        // 60 bytes and a plain variable gets 12.
        const int count = s->ArraySize > 1 ? s->ArraySize : 1;
        // A value that cannot be made leaves the variable without one.
        s->Variable = total > 0 ? std::calloc(static_cast<std::size_t>(total) * count, 1) : nullptr;
      });
    }
    if (edit_) edit_->StructureKept = 1;
    return TBaseDialog::CanClose();
  }
  if (def->RefCnt) {
    Stop(HWindow,
         "Can not exit from a structure with no members; also, the structure can not be deleted because it is being "
         "referenced");
    return false;
  }
  char question[120];
  std::snprintf(question, sizeof question, "You can not have a structure which has no fields. Do you want to delete: %s ?",
                def->Name);
  // Any answer but YES keeps the dialog open, so the user can add a field.
  if (ModelMessageBox(HWindow, question, "", MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  // Only reports the decision. The definition is deleted by Add or Edit after this dialog has
  // ended, as it is still looked up by name until then.
  if (edit_) edit_->StructureKept = 0;
  return TBaseDialog::CanClose();
}

void TStruct::CmCancel() {
  // Closing without Done keeps a structure that has fields; an Add's new
  // structure without any is removed by its caller.
  StructDef* def = Def();
  if (edit_ && def && !def->FstMem) edit_->StructureKept = 0;
  TBaseDialog::CmCancel();
}

void RunStructureEditor(TProgram* p) {
  if (!p) return;
  // The program given here supplies just the parent window, and none is used if it has no window.
  // The dialogs themselves work on ActiveProgram().
  TWindow* parent = p->Window ? TWindow::FromHandle(p->Window) : nullptr;
  TStructEdit dlg(parent, "DIALOG_STRUCTEDIT");
  dlg.Execute();
}
