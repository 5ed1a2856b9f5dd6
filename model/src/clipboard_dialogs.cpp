/*
 * Runs two modal dialogs over the model clipboard: one settles name conflicts with a target
 * program, the other lists the clipboard's items. RunNameConflicts keeps a Conflicts struct on its
 * stack and hands its address through DialogBoxParamA to WM_INITDIALOG, which stores it in
 * DWLP_USER so that later commands reach the same state. Fill collects the conflicts, Resolve and
 * Rename write each decision into the clipboard item itself and lower the shared count, and Done
 * closes with IDOK once that count is zero. ConflictLine and ContentsLine build the tab-separated
 * list text from the item and both programs.
 */
#include <kxmodel/clipboard_dialogs.h>

#include <cstdio>
#include <cstring>

#include <win/controls.h>
#include <win/dialog.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/user.h>

#include <kxmodel/messages.h>
#include <kxmodel/types.h>

#include <kxdlg_ids.h>

// Numbers below kBuiltinTypeCount index TypeNames directly; other numbers, negative ones too, are
// looked up as structures. A null program or an unknown number ends as "User Defined".
std::string ClipTypeName(TProgram* program, int type) {
  if (type >= 0 && type < kBuiltinTypeCount) return TypeNames[type];
  const StructDef* def = program ? program->FindStructDef(type) : nullptr;
  return def ? def->Name : "User Defined";
}

namespace {

// A symbol wins over a structure definition of the same name. A name that is neither gives an
// empty text, which leaves its column in the conflict line blank.
std::string Described(TProgram* p, const char* name) {
  if (const Symbol* s = FindAnySymbol(p, name)) return std::string(s->Name) + "(" + ClipTypeName(p, s->Type) + ")";
  if (p->FindStructDefByName(name)) return std::string(name) + "(Structure Defn)";
  return {};
}

bool IsPage(const Symbol* s) { return s && (s->Type == TYPE_DIREZEDEVO || s->Type == TYPE_VERIFICATIONBLOCK); }

// Resolve and Rename ask this before they write a decision, so changing an item that was already
// settled does not lower the count a second time.
bool Resolved(const TClipInfo* i) { return i->Skip || i->UseExisting || i->NewName[0]; }

// A list box line number is used directly as the index into list, so the box has to keep insertion
// order; a sorted list box would attach decisions to the wrong items.
struct Conflicts {
  TQrbClipboard* clip;
  TProgram* target;
  int page_mode;
  char* buffer;
  int size;
  int unresolved = 0;
  char new_name[kClipNameSize] = {};
  std::vector<TClipInfo*> list;
  HWND dlg = nullptr;

  HWND List() const { return GetDlgItem(dlg, IDC_CLIP_LIST); }
  int Current() const { return static_cast<int>(SendMessageA(List(), LB_GETCURSEL, 0, 0)); }
  TClipInfo* Item(int line) const {
    return line >= 0 && line < static_cast<int>(list.size()) ? list[line] : nullptr;
  }

  std::string Line(TClipInfo* item) const {
    return ConflictLine(*clip, target, item, page_mode != 0, new_name);
  }

  void Fill() {
    if (page_mode) {
      clip->AddIfNameTaken(list, target, buffer);
      unresolved = 1;
    } else {
      unresolved = clip->CollectNameConflicts(list, target);
    }
    INT tabs[2] = {154, 302};
    SendMessageA(List(), LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
    // The limit covers what is typed; Rename may still put a page name in front, which is why it
    // checks the full length again.
    SendDlgItemMessageA(dlg, IDC_CONFLICT_NEWNAME, EM_LIMITTEXT, 31, 0);
    for (TClipInfo* i : list) SendMessageA(List(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line(i).c_str()));
    if (!list.empty()) {
      SendMessageA(List(), LB_SETCURSEL, 0, 0);
      SetButtons();
      SetFocus(List());
    }
  }

  void SetButtons() {
    TClipInfo* item = Item(Current());
    if (!item) return;
    const Symbol* mine = FindAnySymbol(clip->Program(), item->Name);
    const Symbol* theirs = FindAnySymbol(target, item->Name);
    // Using the target's symbol needs the same name and type on both sides, a dependent item, and
    // no page on either side.
    const bool existing = mine && theirs && mine->Type == theirs->Type && item->Dependent && !IsPage(mine) &&
                          !IsPage(theirs);
    EnableWindow(GetDlgItem(dlg, IDC_CONFLICT_EXISTING), existing);
    // A dependent item cannot be skipped; it has to be renamed or matched to an existing symbol.
    EnableWindow(GetDlgItem(dlg, IDC_CONFLICT_SKIP), !item->Dependent);
    if (!item->Skip && !item->UseExisting) {
      const char* shown = item->NewName[0] ? item->NewName : item->Name;
      // Only the part after the first '$' is offered for editing, so "Menu$Key" shows "Key";
      // Rename adds the target's page name itself where one is needed.
      if (const char* d = std::strchr(shown, '$')) shown = d + 1;
      SetDlgItemTextA(dlg, IDC_CONFLICT_NEWNAME, shown);
    }
  }

  // A list box has no message to replace a line, hence delete and insert at the same index.
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons are refreshed by hand after moving to the
  // next line.
  void After(int line, TClipInfo* item) {
    SendMessageA(List(), LB_DELETESTRING, line, 0);
    SendMessageA(List(), LB_INSERTSTRING, line, reinterpret_cast<LPARAM>(Line(item).c_str()));
    const int count = static_cast<int>(SendMessageA(List(), LB_GETCOUNT, 0, 0));
    SendMessageA(List(), LB_SETCURSEL, line + 1 < count ? line + 1 : line, 0);
    SetButtons();
    SetFocus(List());
    Symbol* page = clip->Program()->FindSymbol(item->Name, TYPE_DIREZEDEVO);
    if (page) clip->SetPageNewName(item);
  }

  void Resolve(bool skip) {
    const int line = Current();
    TClipInfo* item = Item(line);
    if (!item) return;
    if (!Resolved(item)) --unresolved;
    item->Skip = skip ? 1 : 0;
    item->UseExisting = skip ? 0 : 1;
    After(line, item);
  }

  void Rename() {
    const int line = Current();
    TClipInfo* item = Item(line);
    if (!item) return;
    char text[kClipNameSize] = {};
    GetDlgItemTextA(dlg, IDC_CONFLICT_NEWNAME, text, sizeof text);
    // Oversized on purpose: a page name and text that are too long together stay too long here and
    // fail the length check, instead of being cut to a different valid name.
    char candidate[kClipNameSize * 2 + 2];
    if (!target->OnMain && target->PastePageMode == 0 && target->CurrentPageName)
      std::snprintf(candidate, sizeof candidate, "%s$%s", target->CurrentPageName, text);
    else
      std::snprintf(candidate, sizeof candidate, "%s", text);
    if (std::strlen(candidate) >= kClipNameSize || target->CheckNewName(candidate, 140, '_') ||
        clip->NameUsedInClipboard(candidate)) {
      MessageBoxA(dlg, "Name is in use or invalid!", "Error", MB_OK | MB_ICONSTOP);
      SetFocus(GetDlgItem(dlg, IDC_CONFLICT_NEWNAME));
      return;
    }
    if (!Resolved(item)) --unresolved;
    // The candidate is shorter than both fields (checked above).
    std::memcpy(item->NewName, candidate, std::strlen(candidate) + 1);
    // Kept apart from the item because page mode shows this name in the list and Done returns it
    // to the caller.
    std::memcpy(new_name, candidate, std::strlen(candidate) + 1);
    item->Skip = 0;
    item->UseExisting = 0;
    After(line, item);
  }

  void Done() {
    if (unresolved != 0) {
      MessageBoxA(dlg, "There are still unresolved conflicts.", "Warning!", MB_OK | MB_ICONSTOP);
      return;
    }
    // The caller's buffer is written on this path alone, so cancelling leaves it as it was.
    // Decisions sit in the clipboard items and are not undone by cancelling.
    if (page_mode && buffer && size > 0) std::snprintf(buffer, static_cast<std::size_t>(size), "%s", new_name);
    EndDialog(dlg, IDOK);
  }
};

INT_PTR CALLBACK ConflictsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Conflicts*>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      self = reinterpret_cast<Conflicts*>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      self->dlg = dlg;
      self->Fill();
      // FALSE tells the dialog manager to leave the focus where Fill put it.
      return FALSE;
    case WM_COMMAND:
      // Messages can arrive before WM_INITDIALOG, while DWLP_USER is still zero.
      if (!self) return FALSE;
      switch (LOWORD(wp)) {
        case IDOK: self->Done(); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case IDC_CONFLICT_SKIP: self->Resolve(true); return TRUE;
        case IDC_CONFLICT_EXISTING: self->Resolve(false); return TRUE;
        case IDC_CONFLICT_RENAME: self->Rename(); return TRUE;
        case IDC_MODEL_HELP: OpenModelHelp(dlg, ModelHelpID("Name Conflicts")); return TRUE;
        case IDC_CLIP_LIST:
          if (HIWORD(wp) == LBN_SELCHANGE) self->SetButtons();
          return TRUE;
        default: return FALSE;
      }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK ContentsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      HWND list = GetDlgItem(dlg, IDC_CLIP_LIST);
      INT tabs[2] = {167, 233};
      SendMessageA(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
      if (TQrbClipboard* clip = ModelClipboard())
        for (const TClipInfo* i : clip->Items()) {
          const std::string line = ContentsLine(*clip, i);
          // ContentsLine answers an invisible symbol with an empty text, which keeps it out of the
          // list.
          if (!line.empty()) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      if (LOWORD(wp) == IDC_MODEL_HELP) {
        OpenModelHelp(dlg, ModelHelpID("Clipboard Contents"));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::string ConflictLine(TQrbClipboard& clip, TProgram* target, TClipInfo* item, bool page_mode,
                         const char* page_new_name) {
  std::string line = Described(clip.Program(), item->Name);
  line += "\t";
  // What it clashes with: its target name as it was before any renaming.
  char saved[kClipNameSize];
  // NewName is blanked for one call so that MakeTargetName builds the unrenamed target name. It
  // must be put back before the tests below, which read it to tell a renamed item from an open
  // one.
  std::memcpy(saved, item->NewName, sizeof saved);
  item->NewName[0] = 0;
  char name[kClipNameSize + 8];
  clip.MakeTargetName(item->Name, name, sizeof name, target);
  std::memcpy(item->NewName, saved, sizeof saved);
  line += Described(target, name);
  line += "\t";
  // The order matters: Resolve leaves an earlier NewName in place, so Skip and UseExisting have to
  // be tested before it.
  if (item->Skip) {
    line += "Don't Copy";
  } else if (item->UseExisting) {
    line += "Use Existing Symbol";
  } else if (!item->NewName[0]) {
    line += "Unresolved Conflict";
  } else if (page_mode) {
    line += std::string("Rename object to ") + (page_new_name ? page_new_name : "");
  } else {
    clip.MakeTargetName(item->Name, name, sizeof name, target);
    line += std::string("Rename object to ") + name;
  }
  return line;
}

std::string ContentsLine(TQrbClipboard& clip, const TClipInfo* item) {
  TProgram* p = clip.Program();
  std::string line;
  int refs = 0;
  if (const Symbol* s = FindAnySymbol(p, item->Name)) {
    if (s->Invisible) return {};
    line = std::string(s->Name) + "(" + ClipTypeName(p, s->Type) + ")\t";
    refs = s->RefCnt;
  } else if (const StructDef* d = p->FindStructDefByName(item->Name)) {
    line = std::string(item->Name) + "(Structure Defn)\t";
    refs = d->RefCnt;
  }
  line += item->Dependent ? "Dependent" : "Not Dependent";
  line += "\t" + std::to_string(refs);
  return line;
}

INT_PTR RunNameConflicts(HWND parent, TProgram* target, int page_mode, char* name_buffer, int size) {
  TQrbClipboard* clip = ModelClipboard();
  // Without a clipboard or target no dialog opens and the result reads as a cancel.
  if (!clip || !target) return IDCANCEL;
  Conflicts state{clip, target, page_mode, name_buffer, size, 0, {}, {}, nullptr};
  if (page_mode && name_buffer) std::snprintf(state.new_name, sizeof state.new_name, "%s", name_buffer);
  return DialogBoxParamA(ModelDialogModule(), "DIALOG_CONFLICTS", parent, ConflictsProc,
                         reinterpret_cast<LPARAM>(&state));
}

INT_PTR RunClipContents(HWND parent) {
  return DialogBoxParamA(ModelDialogModule(), "DIALOG_CLIPBOARD", parent, ContentsProc, 0);
}
