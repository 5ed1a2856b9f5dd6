// The Define Voice Sentence dialog and the sentence name dialog.
#include <modeldlg/sentdlg.h>

#include <cstdio>
#include <cstring>

#include <windows.h>
#include <win/controls.h>

#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/symtree.h>

#include <kxmodel/clipboard.h>
#include <kxmodel/clipboard_dialogs.h>

#include <modeldlg/pageiface.h>
#include <modeldlg/sentedit.h>
#include <modeldlg/sentence.h>
#include "symutil.h"

namespace {

using symutil::AllScopes;
using symutil::Stop;

// Lists the voice sentences of the program and lets the user pick, add, edit, delete, rename,
// copy, paste or search them. Sentences of scope 1 or 2 are named "page$name", and those of scope
// 2 also have a row in the page interface that must follow the symbol. The selected line of the
// list box is the shared state: most commands read the name from it, then change symbol and list
// together and refresh the comments. TSentName checks a name and updates the row before TSent
// changes the symbol. The pick travels through PickedRef of the calling form.
constexpr std::size_t kCommentsLimit = 65536;



// Gives the page-local part, the form in which interface rows are addressed: "Page1$Hello" gives
// "Hello", and a name without '$' comes back whole. The result points into the argument and lives
// no longer than it.
const char* AfterDollar(const char* name) {
  const char* d = std::strchr(name, '$');
  return d ? d + 1 : name;
}

// A name without '$' is visible everywhere; a prefixed one just on its own page, and not from the
// main level.
bool VisibleFromCurrentPage(const TProgram* p, const Symbol* s) {
  const char* d = std::strchr(s->Name, '$');
  if (!d) return true;
  if (p->OnMain || !p->CurrentPageName) return false;
  const std::size_t n = static_cast<std::size_t>(d - s->Name);
  // Both length and bytes must match. Comparing five bytes alone would let "Page1$Hello" pass on
  // page "Page10".
  return std::strlen(p->CurrentPageName) == n && std::strncmp(p->CurrentPageName, s->Name, n) == 0;
}

}  // namespace

// Joins the component comments, one line per component. A component without a comment still gives
// an empty line, so the later ones keep their position.
std::string SentenceCommentsText(const Symbol* sentence) {
  if (!sentence) return {};
  std::string out;
  // This running size is an allowance larger than the text itself: two comments of 10 characters
  // count 6 + 2 * (6 + 10 + 4) = 46, while the text has 24. The limit below is tested against the
  // allowance.
  std::size_t size = 6;
  bool any = false;
  for (auto* c = static_cast<const SentenceComponent*>(sentence->Variable); c; c = c->Next) {
    size += 6;
    if (c->Comment) {
      any = true;
      size += std::strlen(c->Comment) + 4;
      out += c->Comment;
    }
    out += "\r\n";
  }
  // Without this, a sentence with no comments at all would yield a run of empty lines instead of
  // an empty text.
  if (!any) return {};
  if (size >= kCommentsLimit) return "Comment is Too Large to Display";
  return out;
}

// TSentName ---------------------------------------------------------------

TSentName::TSentName(TWindow* parent, const char* resource, std::int16_t* scope, int rename, char* name,
                     const char* caption)
    : TBaseDialog(parent, resource), scope_(scope), rename_(rename), name_(name), caption_(caption ? caption : "") {
  if (rename_ && name_) {
    // CanClose finds the interface row by this copy, apart from the caller's buffer, which
    // receives the new name.
    old_name_ = name_;
    if (old_name_.size() > 127) old_name_.resize(127);
  }
}

bool TSentName::EvInitDialog(HWND focus) {
  TBaseDialog::EvInitDialog(focus);
  TProgram* p = ActiveProgram();
  const int scope = scope_ ? *scope_ : 0;
  // The button is set even when a rename disables all three, because CanClose reads the scope back
  // from the buttons.
  const int checked = scope == 1 ? kSentLocal : scope == 2 ? kSentParameter : kSentGlobal;
  ::CheckRadioButton(HWindow, kSentGlobal, kSentLocal, checked);
  // The two page scopes need a current page, so they are not offered on the main level.
  const bool on_main = !p || p->OnMain;
  if (on_main || rename_) {
    ::EnableWindow(::GetDlgItem(HWindow, kSentLocal), FALSE);
    ::EnableWindow(::GetDlgItem(HWindow, kSentParameter), FALSE);
  }
  if (rename_) ::EnableWindow(::GetDlgItem(HWindow, kSentGlobal), FALSE);
  if (!caption_.empty()) ::SetWindowTextA(HWindow, caption_.c_str());
  ::SendDlgItemMessageA(HWindow, kSentNameEdit, EM_LIMITTEXT, 30, 0);
  if (rename_ && name_) ::SetDlgItemTextA(HWindow, kSentNameEdit, name_);
  SetHelpID("Create Voice Sentence");
  return true;
}

bool TSentName::CanClose() {
  TProgram* p = ActiveProgram();
  if (!p) return false;
  // Holds the 30 characters the edit field admits and the terminator.
  char typed[31] = {};
  ::GetDlgItemTextA(HWindow, kSentNameEdit, typed, sizeof typed);
  int scope = 0;
  if (::IsDlgButtonChecked(HWindow, kSentLocal) == BST_CHECKED) scope = 1;
  else if (::IsDlgButtonChecked(HWindow, kSentParameter) == BST_CHECKED) scope = 2;
  char full[kSentNameSize];
  if ((scope == 1 || scope == 2) && p->CurrentPageName)
    std::snprintf(full, sizeof full, "%s$%s", p->CurrentPageName, typed);
  else
    std::snprintf(full, sizeof full, "%s", typed);
  // The full name is checked before the page interface is touched, so a rejected name changes no
  // row.
  if (const int rc = p->CheckNewName(full, 30, '_')) {
    Stop(HWindow, ModelErrorText(rc));
    return false;
  }
  if (scope == 2) {
    PageInterfaceCursor c;
    InitPageInterface(&c, p->CurrentPage, p);
    if (!c.TablePtr) {
      Stop(HWindow, ModelErrorText(-180));
      return false;
    }
    int rc = 0;
    // Rows are addressed by page-local names, so the typed text is used here and not the prefixed
    // one. A rename adds no row and skips the limit check.
    if (rename_) {
      rc = RenamePageInterfaceRow(&c, AfterDollar(old_name_.c_str()), typed);
    } else if (CountPageParameters(&c) >= kMaxPageParameters) {
      rc = -181;
    } else {
      rc = AddPageInterfaceRow(&c, typed, TYPE_VOICESENTENCE, 0, 0);
    }
    if (rc) {
      Stop(HWindow, ModelErrorText(rc));
      return false;
    }
  }
  // The results are handed over once nothing can be refused any more; until then the caller's name
  // and scope stay unchanged.
  if (name_) std::snprintf(name_, kSentNameSize, "%s", full);
  if (scope_) *scope_ = static_cast<std::int16_t>(scope);
  return TBaseDialog::CanClose();
}

// TSent -------------------------------------------------------------------

TSent::TSent(TWindow* parent, const char* resource, TGenericForm* caller)
    : TGenericForm(parent, resource), caller_(caller) {}

// Expects the full name including the page prefix, as the list shows it. The AllScopes object is
// still alive while FindSymbol runs.
Symbol* TSent::Find(const std::string& name) const {
  TProgram* p = Program();
  if (!p) return nullptr;
  AllScopes all(p);
  return p->FindSymbol(name.c_str(), TYPE_VOICESENTENCE);
}

void TSent::AddLine(const Symbol* s, bool select) {
  HWND list = ::GetDlgItem(HWindow, kSentList);
  std::string line = s->Name;
  // The tab is more than layout: SelectedName recognises a parameter by it and cuts the line there
  // to get the name back.
  if (s->Scope == 2) line += "\t[Parameter]";
  // The returned index is used for the selection, since a sorted list box may insert the line
  // anywhere. Failures come back negative.
  const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  if (select && at >= 0) ::SendMessageA(list, LB_SETCURSEL, at, 0);
}

void TSent::Fill() {
  TProgram* p = Program();
  ::SendDlgItemMessageA(HWindow, kSentList, LB_RESETCONTENT, 0, 0);
  if (!p) return;
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
    // Sentences that are deleted, invisible or of another page stay out of the list.
    if (s->Deleted || s->Invisible || !VisibleFromCurrentPage(p, s)) return;
    AddLine(s, false);
  });
}

void TSent::EnableEditing(bool on) {
  // These three act on an existing sentence; adding and pasting remain possible with an empty
  // list.
  for (int id : {kSentEdit, kSentDelete, kSentRename}) ::EnableWindow(::GetDlgItem(HWindow, id), on);
}

void TSent::SelectCurrent(const char* name) {
  HWND list = ::GetDlgItem(HWindow, kSentList);
  const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  int found = -1;
  for (int i = 0; name && name[0] && i < n && found < 0; ++i) {
    char line[256] = {};
    // LB_GETTEXT takes no buffer size, so the length is asked for first and lines that would not
    // fit are skipped.
    if (::SendMessageA(list, LB_GETTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof line)) continue;
    ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    if (char* tab = std::strchr(line, '\t')) *tab = 0;
    if (std::strcmp(line, name) == 0) found = i;
  }
  // An unknown or missing name falls back to the first line. With an empty list found stays -1,
  // which clears the selection.
  if (found < 0 && n > 0) found = 0;
  ::SendMessageA(list, LB_SETCURSEL, found, 0);
  EnableEditing(n > 0);
}

// Returns false without a selection. The parameter flag may be left out by callers that treat both
// kinds alike.
bool TSent::SelectedName(std::string* name, bool* parameter) const {
  HWND list = ::GetDlgItem(HWindow, kSentList);
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  char line[256] = {};
  if (::SendMessageA(list, LB_GETTEXTLEN, sel, 0) >= static_cast<LRESULT>(sizeof line)) return false;
  ::SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(line));
  char* tab = std::strchr(line, '\t');
  if (parameter) *parameter = tab != nullptr;
  if (tab) *tab = 0;
  *name = line;
  return !name->empty();
}

void TSent::ShowComments() {
  std::string name;
  bool parameter = false;
  std::string text;
  // For a parameter, or with no selection, text stays empty and so clears what an earlier
  // selection showed.
  if (SelectedName(&name, &parameter) && !parameter) text = SentenceCommentsText(Find(name));
  ::SetDlgItemTextA(HWindow, kSentComments, text.c_str());
}

// Works on the selected line, not on a name, so the caller must have the line concerned selected.
// Deleting it leaves nothing selected; select_first then moves to the top line.
void TSent::RemoveSelectedLine(bool select_first) {
  HWND list = ::GetDlgItem(HWindow, kSentList);
  const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (sel >= 0) ::SendMessageA(list, LB_DELETESTRING, sel, 0);
  const LRESULT n = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
  if (select_first && n > 0) ::SendMessageA(list, LB_SETCURSEL, 0, 0);
  EnableEditing(n > 0);
}

bool TSent::EvInitDialog(HWND focus) {
  TGenericForm::EvInitDialog(focus);
  // The caller's reference works both ways: it gives the sentence to preselect, and CanClose
  // stores the pick in it.
  const Symbol* current = caller_ ? caller_->PickedRef.Sym : nullptr;
  if (current) {
    char caption[128];
    std::snprintf(caption, sizeof caption, "Voice Sentence / ( %s )", current->Name);
    ::SetWindowTextA(HWindow, caption);
  } else {
    ::SetWindowTextA(HWindow, "Voice Sentence Select");
  }
  SetHelpID("Voice Sentence Select");
  INT tab = 146;
  ::SendDlgItemMessageA(HWindow, kSentList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  ::SendDlgItemMessageA(HWindow, kSentSearchText, EM_LIMITTEXT, 128, 0);
  Fill();
  SelectCurrent(current ? current->Name : nullptr);
  ShowComments();
  ::SetFocus(::GetDlgItem(HWindow, kSentList));
  // False tells the dialog manager that the focus has already been set and should not move to the
  // default control.
  return false;
}

void TSent::Add() {
  TProgram* p = Program();
  if (!p) return;
  std::int16_t scope = 0;
  name_[0] = 0;
  TSentName ask(this, "DIALOG_SENTNAME", &scope, 0, name_, nullptr);
  if (ask.Execute() != IDOK) return;
  Symbol proto;
  Symbol* s = nullptr;
  if (SymbolInit(&proto, name_, 1, TYPE_VOICESENTENCE, 1, 0, scope, 0, 0)) s = p->InsertSymbol(proto, TYPE_VOICESENTENCE, 1);
  if (!s) {
    Stop(HWindow, ModelErrorText(-102));
    return;
  }
  // The new line is selected, which RemoveSelectedLine relies on if the edit below gives up.
  AddLine(s, true);
  // A parameter has no content to edit here. For the others an edit result of 0 undoes the
  // addition, in the list and in the program.
  if (scope != 2) {
    edit_result_ = static_cast<std::int16_t>(EditVoiceSentence(this, s->Name));
    if (edit_result_ == 0) {
      RemoveSelectedLine(true);
      AllScopes all(p);
      p->DeleteSymbol(s->Name, TYPE_VOICESENTENCE);
    }
  }
  EnableEditing(::SendDlgItemMessageA(HWindow, kSentList, LB_GETCOUNT, 0, 0) > 0);
  ShowComments();
}

void TSent::Edit() {
  std::string name;
  bool parameter = false;
  if (!SelectedName(&name, &parameter)) {
    Stop(HWindow, ModelErrorText(-119));
    return;
  }
  // A parameter can be listed, renamed or deleted on this page but not edited.
  if (parameter) {
    Stop(HWindow, ModelErrorText(-138));
    return;
  }
  edit_result_ = static_cast<std::int16_t>(EditVoiceSentence(this, name.c_str()));
  // As after adding, a result of 0 means the sentence does not stay: its line and its symbol are
  // removed.
  if (edit_result_ == 0) {
    RemoveSelectedLine(true);
    TProgram* p = Program();
    AllScopes all(p);
    if (p) p->DeleteSymbol(name.c_str(), TYPE_VOICESENTENCE);
  }
  ShowComments();
}

void TSent::Delete() {
  TProgram* p = Program();
  std::string name;
  bool parameter = false;
  if (!p || !SelectedName(&name, &parameter)) {
    Stop(HWindow, ModelErrorText(-119));
    return;
  }
  Symbol* s = Find(name);
  if (!s) return;
  // A sentence that is still referenced, or marked as not deletable, is refused before the user is
  // asked.
  if (s->RefCnt > 0 || !s->CanDelete) {
    Stop(HWindow, ModelErrorText(-118));
    return;
  }
  char question[128];
  std::snprintf(question, sizeof question, "Delete %s ?", name.c_str());
  if (ModelMessageBox(HWindow, question, "", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  // The scope is read now because s is not used again after ClearVoiceSentence.
  const bool is_parameter = s->Scope == 2;
  if (const int rc = ClearVoiceSentence(p, name.c_str())) {
    Stop(HWindow, ModelErrorText(rc));
    return;
  }
  // The interface row goes after the sentence has been cleared, so a failed clear leaves the row
  // in place.
  if (is_parameter) {
    PageInterfaceCursor c;
    InitPageInterface(&c, p->CurrentPage, p);
    if (const int rc = DeletePageInterfaceRow(&c, AfterDollar(name.c_str()))) Stop(HWindow, ModelErrorText(rc));
  }
  RemoveSelectedLine(true);
  ShowComments();
}

void TSent::Rename() {
  TProgram* p = Program();
  std::string name;
  if (!p || !SelectedName(&name)) {
    Stop(HWindow, ModelErrorText(-119));
    return;
  }
  Symbol* s = Find(name);
  if (!s) return;
  std::int16_t scope = s->Scope;
  // name_ carries the old page-local name into the dialog and the new full name out of it; name
  // keeps the old full name for the undo below.
  std::snprintf(name_, sizeof name_, "%s", AfterDollar(name.c_str()));
  char caption[128];
  std::snprintf(caption, sizeof caption, "Renaming %s.", name.c_str());
  TSentName ask(this, "DIALOG_SENTNAME", &scope, 1, name_, caption);
  if (ask.Execute() != IDOK) return;
  if (p->RenameSymbol(s, name_) != 0) {
    // The interface row the name dialog renamed goes back to its old name.
    if (s->Scope == 2) {
      PageInterfaceCursor c;
      InitPageInterface(&c, p->CurrentPage, p);
      RenamePageInterfaceRow(&c, AfterDollar(name_), AfterDollar(name.c_str()));
    }
    return;
  }
  // No line is selected here because AddLine selects the renamed one at its new place.
  RemoveSelectedLine(false);
  AddLine(s, true);
  EnableEditing(true);
  ShowComments();
}

void TSent::Copy() {
  TProgram* p = Program();
  std::string name;
  if (!p || !SelectedName(&name)) {
    Stop(HWindow, "Select the voice sentences you wish to copy.");
    return;
  }
  TQrbClipboard* clip = ModelClipboard();
  Symbol* s = Find(name);
  if (!clip || !s) return;
  // The clipboard is emptied once the sentence has been found, so a failed copy keeps the earlier
  // contents.
  clip->Empty();
  clip->SourceSequence = p->SequenceNumber;
  // Paste accepts the clipboard just when it finds this same type, 3.
  clip->ClipType = 3;
  clip->CopySymbol(s, s->Name, p, clip->Program(), 0);
}

void TSent::Paste() {
  TProgram* p = Program();
  TQrbClipboard* clip = ModelClipboard();
  if (!p || !clip) return;
  if (clip->Items().empty()) {
    Stop(HWindow, "The Clipboard Is Empty!", "Error");
    return;
  }
  if (clip->ClipType != 3) {
    Stop(HWindow, "The Last Cut/Copy Operation Was Not A Voice Sentence!", "Error");
    return;
  }
  std::vector<TClipInfo*> conflicts;
  const int n = clip->CollectNameConflicts(conflicts, p);
  // The conflict dialog appears when names collide, and leaving it without OK pastes nothing.
  if (n == 0 || RunNameConflicts(HWindow, p, 0, nullptr, 0) == IDOK) {
    clip->Paste(p, 0);
    clip->FixPageParms(0, 0);
    RefreshBlockTree(p->Trees[TYPE_DAZOZERORU], p);
    // The paste may have brought in several names, so the list is rebuilt rather than extended.
    Fill();
    SelectCurrent(nullptr);
    ShowComments();
  }
}

void TSent::Search() {
  TProgram* p = Program();
  if (!p) return;
  char text[64] = {};
  ::GetDlgItemTextA(HWindow, kSentSearchText, text, sizeof text);
  ::SendDlgItemMessageA(HWindow, kSentList, LB_RESETCONTENT, 0, 0);
  // Hits replace the whole list, and without any hit SelectCurrent disables the editing buttons. A
  // later Fill, as after a paste, brings the full list back.
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [&](Symbol* s) {
    if (s->Deleted || !SentenceCommentContains(s, text)) return;
    ::SendDlgItemMessageA(HWindow, kSentList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->Name));
  });
  SelectCurrent(nullptr);
  ShowComments();
  ::SetFocus(::GetDlgItem(HWindow, kSentList));
}

LRESULT TSent::EvCommand(UINT id, HWND ctl, UINT notify) {
  if (id == kSentList) {
    if (notify == LBN_SELCHANGE) ShowComments();
    if (notify == LBN_DBLCLK) {
      TProgram* p = Program();
      // Opened from the program's own window the dialog serves for editing, so a double click
      // edits; opened from another form it picks the sentence and closes.
      if (p && Parent && Parent->GetHandle() == p->Window) Edit();
      else CloseWindow(IDOK);
    }
    return 0;
  }
  if (notify != BN_CLICKED) return TGenericForm::EvCommand(id, ctl, notify);
  switch (id) {
    case kSentAdd: Add(); return 0;
    case kSentEdit: Edit(); return 0;
    case kSentDelete: Delete(); return 0;
    case kSentRename: Rename(); return 0;
    case kSentCopy: Copy(); return 0;
    case kSentPaste: Paste(); return 0;
    case kSentSearch: Search(); return 0;
    default: return TGenericForm::EvCommand(id, ctl, notify);
  }
}

bool TSent::CanClose() {
  // A caller that needs no selection lets the dialog close even with an empty list, and its
  // reference is left alone.
  if (caller_ && caller_->NoSelectionNeeded) return TGenericForm::CanClose();
  std::string name;
  if (!SelectedName(&name)) {
    Stop(HWindow, ModelErrorText(-119));
    return false;
  }
  if (caller_) caller_->PickedRef.Sym = Find(name);
  return TGenericForm::CanClose();
}

Symbol* PickVoiceSentence(TProgram* p, TWindow* parent, const char* text) {
  if (!p) return nullptr;
  // This form is not shown; it just carries the reference that TSent reads on opening and writes
  // on closing.
  TGenericForm caller(parent, "FAKE");
  {
    AllScopes all(p);
    caller.PickedRef.Sym = text && text[0] ? p->FindSymbol(text, TYPE_VOICESENTENCE) : nullptr;
  }
  caller.NoSelectionNeeded = 0;
  TSent dlg(parent, "VS_VS1", &caller);
  // The result is not tested: after a cancel the reference still holds the sentence found for
  // text, or null, and that is returned.
  dlg.Execute();
  Symbol* chosen = caller.PickedRef.Sym;
  // The symbol belongs to the program, so the reference is cleared before the temporary form is
  // destroyed.
  caller.PickedRef.Sym = nullptr;
  return chosen;
}
